#include "Tarnwick.Shell.Desktop/terminal/TerminalView.h"
#include "shell/local/LocalShellConnection.h"
#include "shell/tab/ShellTab.h"
#include "shell/terminal/ScreenTestSupport.h"
#include "shell/terminal/TerminalScreen.h"
#include "support/EventLoop.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(TarnwickShellDesktopPlugin)

using namespace Tarnwick::Shell;
using Tarnwick::Shell::Desktop::Views::TerminalView;
using Tarnwick::Test::pumpUntil;
using Tarnwick::Test::run;

namespace {

using Tarnwick::Shell::Terminal::Test::screenText;

ShellOpener shellRunning(QString script)
{
    return [script](int columns, int rows, OutputWriter output, StatusWriter,
               std::stop_token) -> QCoro::Task<std::shared_ptr<IShellConnection>> {
        co_return LocalShellConnection::start(
            columns, rows, std::move(output), QStringLiteral("/bin/sh"), QStringList {QStringLiteral("-c"), script});
    };
}

// An opener that never opens: the screen is fed by the test.
ShellOpener neverOpens()
{
    return [](int, int, OutputWriter, StatusWriter, std::stop_token) -> QCoro::Task<std::shared_ptr<IShellConnection>> {
        co_return std::shared_ptr<IShellConnection>();
    };
}

// A real window on the offscreen platform holding one terminal view and two window shortcuts.
class TerminalWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool software = [] {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }();
        Q_UNUSED(software);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Tarnwick.Shell.Desktop
            Window {
                id: window
                width: 1000; height: 500; visible: true
                property int bashCount: 0
                property int refreshCount: 0
                property alias terminal: term
                TerminalView { id: term; anchors.fill: parent }
                Shortcut { sequence: "Ctrl+Shift+B"; onActivated: window.bashCount++ }
                Shortcut { sequence: "F5"; onActivated: window.refreshCount++ }
            })",
            QUrl(QStringLiteral("qrc:/TerminalWindowTest.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        view = window->property("terminal").value<TerminalView *>();
        ASSERT_TRUE(view);
        window->requestActivate();
        ASSERT_TRUE(pumpUntil([&] { return window->isExposed() && window->isActive(); }));
    }

    void TearDown() override
    {
        if (view)
            view->setTab(nullptr);
        window.reset();
        if (tab)
            run(tab->disposeAsync());
    }

    void open(ShellOpener opener)
    {
        tab = std::make_unique<ShellTab>(QStringLiteral("t"), std::move(opener), 80, 24);
        view->setTab(tab.get());
        ASSERT_TRUE(pumpUntil([&] { return view->hasActiveFocus(); }));
        if (tab)
            run(tab->openAsync());
    }

    bool shows(const QString &part)
    {
        return pumpUntil([&] { return screenText(*tab->screen()).contains(part); });
    }

    std::string text() { return screenText(*tab->screen()).toStdString(); }

    QPointF pointOf(int row, int column) const
    {
        return QPointF(TerminalView::Margin + column * view->cellWidth(),
            TerminalView::Margin + row * view->cellHeight() + view->cellHeight() / 2);
    }

    void wheel(QPointF at, int angle)
    {
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window.get(), &event);
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    TerminalView *view = nullptr;
    std::unique_ptr<ShellTab> tab;
};

// The shell reads raw bytes and prints them in hexadecimal.
QString hexShell(const QString &setup, int bytes)
{
    return QStringLiteral(
        "stty raw -echo; printf '%1'; echo ready; head -c %2 | od -An -tx1; echo done; cat >/dev/null")
        .arg(setup)
        .arg(bytes);
}

TEST(TerminalViewLayout, GridSizeLeavesTheMarginAndKeepsTheMinimum)
{
    EXPECT_EQ(TerminalView::gridSize(QSizeF(1000, 500), 9, 19), QSize(110, 25));
    EXPECT_EQ(TerminalView::gridSize(QSizeF(20, 10), 9, 19), QSize(2, 1));
}

TEST_F(TerminalWindow, TypedTextReachesTheShellAndTheViewTellsItsSize)
{
    ASSERT_NO_FATAL_FAILURE(open(shellRunning(QStringLiteral("stty size; exec sh"))));
    const QSize grid = TerminalView::gridSize(QSizeF(1000, 500), view->cellWidth(), view->cellHeight());
    EXPECT_TRUE(shows(QStringLiteral("%1 %2").arg(grid.height()).arg(grid.width()))) << text();
    for (char c : std::string("echo typed$((40+2))"))
        QTest::keyClick(window.get(), c);
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(shows(QStringLiteral("typed42"))) << text();
}

TEST_F(TerminalWindow, UpFollowsTheCursorKeyModeTheShellAskedFor)
{
    ASSERT_NO_FATAL_FAILURE(open(shellRunning(QStringLiteral("stty raw -echo; echo ready; head -c 3 | od -An -tx1; "
                                                             "printf '\\033[?1h'; echo app; head -c 3 | od -An -tx1; "
                                                             "cat >/dev/null"))));
    ASSERT_TRUE(shows(QStringLiteral("ready")));
    QTest::keyClick(window.get(), Qt::Key_Up);
    EXPECT_TRUE(shows(QStringLiteral("1b 5b 41"))) << text();
    ASSERT_TRUE(shows(QStringLiteral("app")));
    ASSERT_TRUE(tab->screen()->applicationCursorKeys());
    QTest::keyClick(window.get(), Qt::Key_Up);
    EXPECT_TRUE(shows(QStringLiteral("1b 4f 41"))) << text();
}

TEST_F(TerminalWindow, F5AndAltLettersGoToTheShellCtrlShiftLettersToTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(open(shellRunning(hexShell(QString(), 7))));
    ASSERT_TRUE(shows(QStringLiteral("ready")));
    QTest::keyClick(window.get(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->property("bashCount").toInt(), 1);
    QTest::keyClick(window.get(), Qt::Key_F5);
    // Alt+x: the escape and the letter once, although the key also carries the letter as text.
    QTest::keyClick(window.get(), Qt::Key_X, Qt::AltModifier);
    EXPECT_TRUE(shows(QStringLiteral("1b 5b 31 35 7e 1b 78"))) << text();
    EXPECT_EQ(window->property("refreshCount").toInt(), 0);
}

TEST_F(TerminalWindow, WheelReportsFollowTheMouseModes)
{
    struct Case {
        const char *setup;
        const char *expected;
        int bytes;
    } cases[] = {
        {"\\033[?1000h\\033[?1006h", "1b 5b 3c 36 34 3b 36 3b 33 4d", 10},
        {"\\033[?1000h", "1b 5b 4d 60 26 23", 6},
        {"\\033[?1049h", "1b 5b 41 1b 5b 41 1b 5b 41", 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        if (tab) {
            view->setTab(nullptr);
            run(tab->disposeAsync());
        }
        ASSERT_NO_FATAL_FAILURE(open(shellRunning(hexShell(QString::fromLatin1(c.setup), c.bytes))));
        ASSERT_TRUE(shows(QStringLiteral("ready")));
        // ("ready" may come before the modes on a slow run: wait for the mode itself.)
        ASSERT_TRUE(pumpUntil([&] { return tab->screen()->mouseMode() != 0 || tab->screen()->alternateScreen(); }));
        wheel(pointOf(2, 5) + QPointF(view->cellWidth() * 0.2, 0), 120);
        EXPECT_TRUE(shows(QString::fromLatin1(c.expected))) << text();
    }
}

TEST_F(TerminalWindow, SelectingAcrossRowsCopiesTailAndHeadAndJoinsWrappedRows)
{
    QTemporaryDir dir;
    // Row 0: "first row" ; row 1: "second row"; then one line long enough to wrap over two rows.
    ASSERT_NO_FATAL_FAILURE(open(shellRunning(
        QStringLiteral("stty -echo; printf '\\033[H\\033[2Jfirst row\\r\\nsecond row\\r\\n'; "
                       "i=0; while [ $i -lt 150 ]; do printf 'w'; i=$((i+1)); done; echo; echo end; cat"))));
    ASSERT_TRUE(shows(QStringLiteral("end")));
    // From the middle of "first" (column 3) to the middle of "second" (column 3).
    QTest::mousePress(window.get(), Qt::LeftButton, {}, pointOf(0, 3).toPoint());
    QTest::mouseMove(window.get(), pointOf(1, 3).toPoint());
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, pointOf(1, 3).toPoint());
    ASSERT_TRUE(view->hasSelection());
    view->copyAsync();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("st row\nsec"));

    // Both rows of the wrapped line, from its first column to past the end of its second row.
    const int columns = tab->screen()->columns();
    ASSERT_LT(columns, 150);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, pointOf(2, 0).toPoint());
    QTest::mouseMove(window.get(), pointOf(3, columns).toPoint());
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, pointOf(3, columns).toPoint());
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString(150, QLatin1Char('w')));
    EXPECT_TRUE(view->hasSelection());

    // Paste goes to the shell (cat echoes it back) and clears the selection.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted!\n"));
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(view->hasSelection());
    EXPECT_TRUE(shows(QStringLiteral("pasted!"))) << text();
}

TEST_F(TerminalWindow, ScrolledBackViewStaysPutWhileOutputArrivesUntilTyping)
{
    QTemporaryDir dir;
    const QString flag = dir.filePath(QStringLiteral("more"));
    ASSERT_NO_FATAL_FAILURE(open(shellRunning(QStringLiteral("stty -echo; seq 1 100; echo first-done; "
                                                             "while [ ! -e '%1' ]; do sleep 0.05; done; "
                                                             "seq 101 110; echo second-done; cat >/dev/null")
                                                  .arg(flag))));
    ASSERT_TRUE(shows(QStringLiteral("first-done")));
    ASSERT_TRUE(pumpUntil([&] { return tab->screen()->scrollbackCount() > 10; }));
    wheel(pointOf(1, 1), 120);
    ASSERT_EQ(view->viewOffset(), 3);
    const QString top = tab->screen()->snapshot(view->viewOffset()).line(0).text(0, 20);

    const int before = tab->screen()->scrollbackCount();
    QFile(flag).open(QIODevice::WriteOnly);
    ASSERT_TRUE(shows(QStringLiteral("second-done")));
    // Eleven more lines went into the scrollback, and the offset grew by as many.
    const int added = tab->screen()->scrollbackCount() - before;
    ASSERT_EQ(added, 11);
    ASSERT_TRUE(pumpUntil([&] { return view->viewOffset() == 3 + added; })) << view->viewOffset();
    EXPECT_EQ(tab->screen()->snapshot(view->viewOffset()).line(0).text(0, 20), top);

    // Shift+Page Up goes back a screen less one row; the wheel down comes forward.
    const int rows = tab->screen()->rows();
    QTest::keyClick(window.get(), Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(view->viewOffset(), std::min(14 + rows - 1, tab->screen()->scrollbackCount()));
    wheel(pointOf(1, 1), -120);
    EXPECT_EQ(view->viewOffset(), std::min(14 + rows - 1, tab->screen()->scrollbackCount()) - 3);

    QTest::keyClick(window.get(), Qt::Key_A);
    EXPECT_EQ(view->viewOffset(), 0);
}

// ---- drawing, from a grab of the real window

class TerminalDrawing : public TerminalWindow {
protected:
    void feed(const QString &text)
    {
        tab = std::make_unique<ShellTab>(QStringLiteral("t"), neverOpens(), 80, 24);
        view->setTab(tab.get());
        tab->screen()->feed(text);
    }

    QImage grab()
    {
        QImage image = window->grabWindow();
        return image.convertToFormat(QImage::Format_RGB32);
    }

    QRect cellRect(int row, int column) const
    {
        return QRectF(TerminalView::Margin + column * view->cellWidth(),
            TerminalView::Margin + row * view->cellHeight(), view->cellWidth(), view->cellHeight())
            .toAlignedRect();
    }

    static bool contains(const QImage &image, QRect rect, QRgb color)
    {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF))
                    return true;
        return false;
    }

    void TearDown() override
    {
        if (view)
            view->setTab(nullptr);
        window.reset();
        tab.reset();
    }
};

TEST_F(TerminalDrawing, InverseUnderlineAndTheCursorsTwoLooks)
{
    // Row 0: an inverse "X"; row 1: underlined blanks; row 2: an underlined word; cursor at row 3.
    feed(QStringLiteral("\x1b[7mX\x1b[0m\r\n\x1b[4m     \x1b[0m\r\n\x1b[4mword\x1b[0m\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return view->hasActiveFocus(); }));
    QImage image = grab();
    const QRect inverse = cellRect(0, 0);
    EXPECT_EQ(image.pixel(inverse.left() + 1, inverse.top() + 1) & 0xFFFFFF, 0xCCCCCCu);
    EXPECT_TRUE(contains(image, inverse.adjusted(1, 1, -1, -1), 0x1E1E1E));

    QRect blanks = cellRect(1, 0).united(cellRect(1, 4));
    for (int y = blanks.top(); y <= blanks.bottom(); ++y)
        for (int x = blanks.left(); x <= blanks.right(); ++x)
            ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, 0x1E1E1Eu) << x << "," << y;

    const QRect word = cellRect(2, 0).united(cellRect(2, 3));
    const int underline = int(word.top() + view->cellHeight() - 1.5);
    for (int column : {0, 1, 2, 3}) {
        const QRect cell = cellRect(2, column);
        EXPECT_TRUE(contains(image, QRect(cell.left(), underline - 1, cell.width(), 3), 0xCCCCCC)) << column;
    }

    // Focused: a filled block at row 3, column 0.
    const QRect cursor = cellRect(3, 0);
    const QPoint middle = cursor.center();
    EXPECT_EQ(image.pixel(middle) & 0xFFFFFF, 0xAEAFADu);

    // Unfocused: only an outline.
    view->setFocus(false);
    ASSERT_TRUE(pumpUntil([&] { return !view->hasActiveFocus(); }));
    image = grab();
    EXPECT_EQ(image.pixel(middle) & 0xFFFFFF, 0x1E1E1Eu);
    EXPECT_EQ(image.pixel(cursor.left(), middle.y()) & 0xFFFFFF, 0xAEAFADu);
}

TEST_F(TerminalDrawing, OutputRedrawsItsRowsAndKeepsTheOthers)
{
    // Inverse cells look light; the cursor block moves from row 1 to row 3 and leaves no trace.
    feed(QStringLiteral("\x1b[7mX\x1b[0m\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return view->hasActiveFocus(); }));
    const QPoint oldCursor = cellRect(1, 0).center();
    ASSERT_TRUE(pumpUntil([&] { return (grab().pixel(oldCursor) & 0xFFFFFF) == 0xAEAFADu; }));

    tab->screen()->feed(QStringLiteral("\x1b[3;1H\x1b[7mY\x1b[0m\r\n"));
    const QPoint newCursor = cellRect(3, 0).center();
    ASSERT_TRUE(pumpUntil([&] { return (grab().pixel(newCursor) & 0xFFFFFF) == 0xAEAFADu; }));
    const QImage image = grab();
    EXPECT_EQ(image.pixel(cellRect(0, 0).topLeft() + QPoint(1, 1)) & 0xFFFFFF, 0xCCCCCCu);
    EXPECT_EQ(image.pixel(cellRect(2, 0).topLeft() + QPoint(1, 1)) & 0xFFFFFF, 0xCCCCCCu);
    EXPECT_EQ(image.pixel(oldCursor) & 0xFFFFFF, 0x1E1E1Eu);
}

TEST_F(TerminalDrawing, SelectAllCoversScrollbackAndScreen)
{
    QString lines;
    for (int i = 1; i <= 30; ++i)
        lines += QStringLiteral("line %1\r\n").arg(i);
    feed(lines);
    view->selectAll();
    EXPECT_TRUE(view->hasSelection());
    const QString copied = view->selectedText();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("line 1\nline 2\n"))) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("line 30\n"))) << copied.toStdString();
    const QImage image = grab();
    // The selection tint (#264F78 at half alpha over the background) on a blank selected cell.
    const QRgb tint = image.pixel(cellRect(0, 20).center());
    EXPECT_GT(qBlue(tint), qRed(tint) + 40) << std::hex << tint;
}

} // namespace
