// Prints: the time to draw a full 120 x 32 screen of coloured text; the frames drawn per second
// while a real shell floods coloured output; and the emulator's own feed rate for the same text.
#include "Tarnwick.Shell.Desktop/terminal/TerminalView.h"
#include "shell/local/LocalShellConnection.h"
#include "shell/tab/ShellTab.h"
#include "shell/terminal/TerminalScreen.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <atomic>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(TarnwickShellDesktopPlugin)

using namespace Tarnwick::Shell;
using Tarnwick::Shell::Desktop::Views::TerminalView;

namespace {

class CountingView : public TerminalView {
public:
    void paint(QPainter *painter) override
    {
        TerminalView::paint(painter);
        ++frames;
    }
    void drawInto(QPainter *painter)
    {
        updatePolish();
        TerminalView::paint(painter);
    }
    std::atomic<int> frames {0};
};

QString colouredScreen(int columns, int rows)
{
    QString text;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; column += 8)
            text += QStringLiteral("\x1b[3%1;4%2m%3")
                        .arg((row + column) % 8)
                        .arg((row + column / 8) % 8)
                        .arg(QStringLiteral("word%1  ")
                                 .arg(column % 1000, 3, 10, QLatin1Char('0'))
                                 .left(std::min(8, columns - column)));
        text += QStringLiteral("\x1b[0m");
        if (row + 1 < rows)
            text += QStringLiteral("\r\n");
    }
    return text;
}

void pumpFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);

    const int columns = 120;
    const int rows = 32;
    QQuickWindow window;
    auto *view = new CountingView;
    view->setParentItem(window.contentItem());
    window.resize(int(columns * view->cellWidth() + 2 * TerminalView::Margin + 1),
        int(rows * view->cellHeight() + 2 * TerminalView::Margin + 1));
    view->setSize(window.size());
    window.show();

    // 1. A full screen of coloured text, drawn again and again into an image.
    {
        ShellTab tab(
            QStringLiteral("bench"),
            [](int, int, OutputWriter, StatusWriter, std::stop_token)
                -> QCoro::Task<std::shared_ptr<IShellConnection>> { co_return std::shared_ptr<IShellConnection>(); },
            columns, rows);
        view->setTab(&tab);
        tab.screen()->feed(colouredScreen(columns, rows));
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        const int draws = app.arguments().contains(QStringLiteral("--draw")) ? 3000 : 300;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < draws; ++i)
            view->drawInto(&painter);
        const double perDraw = double(timer.nsecsElapsed()) / draws / 1e6;
        std::printf("full %dx%d coloured screen: %.3f ms per draw (%.0f draws/s)\n", tab.screen()->columns(),
            tab.screen()->rows(), perDraw, 1000.0 / perDraw);
        // "--save FILE" keeps the drawn screen, to look at.
        const int saveAt = app.arguments().indexOf(QStringLiteral("--save"));
        if (saveAt > 0)
            image.save(app.arguments().value(saveAt + 1));
        view->setTab(nullptr);
    }

    // "--draw" stops here, for profiling the drawing.
    if (app.arguments().contains(QStringLiteral("--draw"))) {
        delete view;
        return 0;
    }

    // 2. A real shell flooding coloured output: frames drawn per second and output taken per second.
    const QString floodLine = QStringLiteral("\x1b[31mred \x1b[32mgreen \x1b[34mblue \x1b[1;33mbold yellow "
                                             "\x1b[0mplain text to the end of the line 0123456789");
    {
        const QString script
            = QStringLiteral("yes '%1'")
                  .arg(QString(floodLine).replace(QChar(0x1b), QStringLiteral("'\"$(printf '\\033')\"'")));
        std::atomic<qint64> taken {0};
        ShellTab tab(
            QStringLiteral("flood"),
            [script, &taken](int c, int r, OutputWriter output, StatusWriter,
                std::stop_token) -> QCoro::Task<std::shared_ptr<IShellConnection>> {
                OutputWriter counting = [output, &taken](const QString &text) {
                    taken += text.size();
                    output(text);
                };
                co_return LocalShellConnection::start(
                    c, r, counting, QStringLiteral("/bin/sh"), QStringList {QStringLiteral("-c"), script});
            },
            columns, rows);
        view->setTab(&tab);
        bool opened = false;
        auto opening = [&]() -> QCoro::Task<void> {
            co_await tab.openAsync();
            opened = true;
        }();
        while (!opened)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pumpFor(500);
        view->frames = 0;
        const qint64 before = taken;
        QElapsedTimer timer;
        timer.start();
        pumpFor(3000);
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double frames = view->frames / seconds;
        const double units = (taken - before) / seconds;
        std::printf(
            "shell flood: %.1f frames drawn/s while taking %.2f M UTF-16 units/s of output\n", frames, units / 1e6);
        view->setTab(nullptr);
        QCoro::waitFor(tab.disposeAsync());
    }

    // 3. The emulator alone, fed the same text.
    {
        Terminal::TerminalScreen screen(columns, rows, 10000);
        QString chunk;
        while (chunk.size() < 64 * 1024)
            chunk += floodLine + QStringLiteral("\r\n");
        const int rounds = 200;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < rounds; ++i)
            screen.feed(chunk);
        const double seconds = timer.nsecsElapsed() / 1e9;
        std::printf(
            "emulator feed of the same text: %.2f M UTF-16 units/s\n", double(chunk.size()) * rounds / seconds / 1e6);
    }
    delete view;
    return 0;
}
