#include "shell/tab/ShellTab.h"
#include "core/async/Async.h"
#include "shell/IoError.h"
#include "shell/terminal/ScreenTestSupport.h"
#include "shell/terminal/TerminalScreen.h"
#include "support/EventLoop.h"

#include <QThread>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace Tarnwick::Shell;
using Tarnwick::Core::Completion;
using Tarnwick::Test::pumpUntil;
using Tarnwick::Test::run;

namespace {

using Tarnwick::Shell::Terminal::Test::screenText;

// Resumes the awaiting coroutine on a thread of its own, as a network or pool completion would, once
// released: QCoro's task must not finish on another thread before its caller has started awaiting it.
struct ResumeElsewhere {
    std::shared_future<void> release;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        std::thread([handle, release = release] {
            release.wait();
            handle.resume();
        }).detach();
    }
    void await_resume() const noexcept { }
};

// A connection whose sends and resizes can be held in flight and failed on demand.
class FakeConnection : public IShellConnection {
public:
    QCoro::Task<void> sendAsync(QString text, std::stop_token) override
    {
        sends.push_back(text);
        if (holdSends)
            co_await sendGate;
        if (sendFailure)
            std::rethrow_exception(sendFailure);
    }
    QCoro::Task<void> resizeAsync(int columns, int rows, std::stop_token) override
    {
        sizes.emplace_back(columns, rows);
        if (holdResizes)
            co_await resizeGate;
    }
    Completion<void> completion() const override { return done; }
    QCoro::Task<void> disposeAsync() override
    {
        ++disposals;
        done.trySetResult();
        co_return;
    }

    std::vector<QString> sends;
    std::vector<std::pair<int, int>> sizes;
    bool holdSends = false;
    bool holdResizes = false;
    Completion<void> sendGate;
    Completion<void> resizeGate;
    std::exception_ptr sendFailure;
    Completion<void> done;
    int disposals = 0;
};

// Gives its connection once released, recording what the tab handed over.
struct Opener {
    std::shared_ptr<FakeConnection> connection = std::make_shared<FakeConnection>();
    Completion<void> gate;
    bool gated = false;
    std::exception_ptr failure;
    OutputWriter output;
    std::stop_token stop;
    int columns = 0, rows = 0;

    ShellOpener get()
    {
        return [this](int c, int r, OutputWriter out, StatusWriter,
                   std::stop_token s) -> QCoro::Task<std::shared_ptr<IShellConnection>> {
            columns = c;
            rows = r;
            output = out;
            stop = s;
            if (gated)
                co_await gate;
            if (failure)
                std::rethrow_exception(failure);
            std::shared_ptr<IShellConnection> given = connection;
            co_return given;
        };
    }
};

struct Harness {
    Opener opener;
    std::unique_ptr<ShellTab> tab;
    int stateChanges = 0;
    int closeRequests = 0;

    void make(int columns = 120, int rows = 32)
    {
        tab = std::make_unique<ShellTab>(QStringLiteral("Terminal (sh)"), opener.get(), columns, rows);
        QObject::connect(tab.get(), &ShellTab::stateChanged, [this] { ++stateChanges; });
        QObject::connect(tab.get(), &ShellTab::closeRequested, [this] { ++closeRequests; });
    }
    void open()
    {
        make();
        EXPECT_FALSE(tab->shell().has_value());
        run(tab->openAsync());
        ASSERT_EQ(tab->state(), ShellTab::Open);
        EXPECT_FALSE(tab->shell().has_value()) << "only a Cloud Shell connection has a kind";
    }
    QString text() const { return screenText(*tab->screen()); }
    void settle()
    {
        // Lets posted continuations run without waiting for anything in particular.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
};

struct TabFixture : ::testing::Test, Harness { };

const QString closing = QStringLiteral("The shell closed. Press any key to close this tab.");

} // namespace

TEST_F(TabFixture, KeysTypedWhileOpeningAreSentJoinedOnceOpen)
{
    opener.gated = true;
    make();
    auto opening = tab->openAsync();
    EXPECT_EQ(opener.columns, 120);
    EXPECT_EQ(opener.rows, 32);
    tab->input(QStringLiteral("ec"));
    tab->input(QString());
    tab->input(QStringLiteral("ho\r"));
    opener.gate.trySetResult();
    run(std::move(opening));
    EXPECT_EQ(stateChanges, 1);
    ASSERT_TRUE(pumpUntil([&] { return !opener.connection->sends.empty(); }));
    EXPECT_EQ(opener.connection->sends, std::vector<QString> {QStringLiteral("echo\r")});
}

TEST_F(TabFixture, KeysTypedDuringASendGoOutAsOneSend)
{
    open();
    opener.connection->holdSends = true;
    tab->input(QStringLiteral("a"));
    ASSERT_TRUE(pumpUntil([&] { return opener.connection->sends.size() == 1; }));
    tab->input(QStringLiteral("b"));
    tab->input(QStringLiteral("c"));
    opener.connection->holdSends = false;
    opener.connection->sendGate.trySetResult();
    ASSERT_TRUE(pumpUntil([&] { return opener.connection->sends.size() == 2; }));
    EXPECT_EQ(opener.connection->sends[1], QStringLiteral("bc"));
}

TEST_F(TabFixture, PasteConvertsLineEndsDropsEscapesAndBracketsWhenAsked)
{
    open();
    struct Case {
        QString pasted;
        bool bracketed;
        QString sent;
    };
    const QString esc = QStringLiteral("\x1b");
    const std::vector<Case> cases = {
        {QStringLiteral("a\r\nb\nc"), false, QStringLiteral("a\rb\rc")},
        {QStringLiteral("x") + esc + QStringLiteral("[31my"), false, QStringLiteral("x[31my")},
        {esc + esc, false, QString()},
        {QStringLiteral("ls\n"), true, esc + QStringLiteral("[200~ls\r") + esc + QStringLiteral("[201~")},
    };
    for (const auto &c : cases) {
        tab->screen()->feed(c.bracketed ? QStringLiteral("\x1b[?2004h") : QStringLiteral("\x1b[?2004l"));
        opener.connection->sends.clear();
        tab->paste(c.pasted);
        tab->input(QStringLiteral("|"));
        ASSERT_TRUE(pumpUntil([&] {
            QString all;
            for (auto &s : opener.connection->sends)
                all += s;
            return all.endsWith(QLatin1Char('|'));
        }));
        QString all;
        for (auto &s : opener.connection->sends)
            all += s;
        EXPECT_EQ(all, c.sent + QStringLiteral("|")) << c.pasted.toStdString();
    }
}

TEST_F(TabFixture, ABurstOfResizesDuringOneInFlightSendsOnlyTheLastSize)
{
    open();
    opener.connection->holdResizes = true;
    tab->resize(120, 32); // the current size: nothing
    tab->resize(100, 30);
    ASSERT_TRUE(pumpUntil([&] { return opener.connection->sizes.size() == 1; }));
    tab->resize(90, 20);
    tab->resize(80, 10);
    tab->resize(1, 0);
    opener.connection->holdResizes = false;
    opener.connection->resizeGate.trySetResult();
    ASSERT_TRUE(pumpUntil([&] { return opener.connection->sizes.size() == 2; }));
    settle();
    EXPECT_EQ(opener.connection->sizes, (std::vector<std::pair<int, int>> {{100, 30}, {2, 1}}));
}

TEST_F(TabFixture, AResizeBeforeOpeningIsSentOnceOpen)
{
    opener.gated = true;
    make();
    auto opening = tab->openAsync();
    tab->resize(100, 40);
    opener.gate.trySetResult();
    run(std::move(opening));
    ASSERT_TRUE(pumpUntil([&] { return opener.connection->sizes.size() == 1; }));
    EXPECT_EQ(opener.connection->sizes[0], std::make_pair(100, 40));
}

TEST_F(TabFixture, ANormalEndPrintsOnlyTheClosingLineAndTheNextKeyAsksToClose)
{
    open();
    opener.connection->done.trySetResult();
    ASSERT_TRUE(pumpUntil([&] { return tab->state() == ShellTab::Ended; }));
    EXPECT_TRUE(text().contains(closing));
    EXPECT_EQ(text().count(QStringLiteral("The shell")), 1);
    EXPECT_FALSE(tab->error());
    EXPECT_EQ(stateChanges, 2);
    tab->input(QString());
    tab->paste(QStringLiteral("x"));
    EXPECT_EQ(closeRequests, 2);
}

TEST_F(TabFixture, FailuresPrintTheirReasonOnceInPlainRedText)
{
    struct Case {
        const char *name;
        std::function<void(Harness &)> act;
        QString line;
    };
    const std::vector<Case> cases = {
        {"opener fails",
            [](Harness &f) {
                f.opener.failure = std::make_exception_ptr(
                    Tarnwick::Core::Error(QStringLiteral("No shell\x1b[2J here.\nTry again.")));
                f.make();
                run(f.tab->openAsync());
            },
            QStringLiteral("No shell[2J here. Try again.")},
        {"connection lost and a send fails together",
            [](Harness &f) {
                f.open();
                f.opener.connection->sendFailure = std::make_exception_ptr(IoError(QStringLiteral("Broken pipe.")));
                f.tab->input(QStringLiteral("x"));
                f.opener.connection->done.trySetException(std::make_exception_ptr(IoError(QStringLiteral("Gone."))));
            },
            QString()},
    };
    for (const auto &c : cases) {
        Harness f;
        c.act(f);
        ASSERT_TRUE(pumpUntil([&] { return f.tab->state() == ShellTab::Ended; })) << c.name;
        f.settle();
        const QString t = f.text();
        EXPECT_EQ(t.count(closing), 1) << c.name;
        EXPECT_TRUE(f.tab->error()) << c.name;
        if (!c.line.isEmpty())
            EXPECT_TRUE(t.contains(c.line)) << c.name << t.toStdString();
        else
            EXPECT_TRUE(t.contains(QStringLiteral("Could not send to the shell: Broken pipe."))
                || t.contains(QStringLiteral("The connection to the shell was lost: Gone.")))
                << t.toStdString();
    }
}

TEST_F(TabFixture, ClosingLinePrintsInTheNormalCharacterSetWhateverTheShellLeft)
{
    open();
    opener.output(QStringLiteral("\x1b(0\x1b)0\x0e\x1b[7m"));
    opener.connection->done.trySetResult();
    ASSERT_TRUE(pumpUntil([&] { return tab->state() == ShellTab::Ended; }));
    EXPECT_TRUE(text().contains(closing)) << text().toStdString();
}

TEST_F(TabFixture, DisposingWhileOpeningDisposesTheLateConnectionAndPrintsNothing)
{
    opener.gated = true;
    make();
    auto opening = tab->openAsync();
    const QString before = text();
    run(tab->disposeAsync());
    EXPECT_TRUE(opener.stop.stop_requested());
    opener.gate.trySetResult();
    run(std::move(opening));
    EXPECT_EQ(opener.connection->disposals, 1);
    EXPECT_EQ(tab->state(), ShellTab::Ended);
    EXPECT_EQ(stateChanges, 0);
    EXPECT_EQ(text(), before);
}

TEST_F(TabFixture, FailuresCausedByDisposalAreNeverReported)
{
    open();
    opener.connection->holdSends = true;
    tab->input(QStringLiteral("x"));
    ASSERT_TRUE(pumpUntil([&] { return opener.connection->sends.size() == 1; }));
    opener.connection->sendFailure = std::make_exception_ptr(IoError(QStringLiteral("The pipe closed.")));
    run(tab->disposeAsync());
    opener.connection->sendGate.trySetResult();
    settle();
    EXPECT_FALSE(text().contains(closing));
    EXPECT_FALSE(text().contains(QStringLiteral("pipe")));
    EXPECT_EQ(stateChanges, 1); // the opening only
    EXPECT_EQ(opener.connection->disposals, 1);
}

TEST_F(TabFixture, RepliesAreAnsweredBeforeAnyTypingAndWritersOutliveTheTab)
{
    open();
    std::thread reading([output = opener.output] { output(QStringLiteral("\x1b[6n")); });
    reading.join();
    ASSERT_TRUE(pumpUntil([&] { return !opener.connection->sends.empty(); }));
    EXPECT_EQ(opener.connection->sends[0], QStringLiteral("\x1b[1;1R"));

    auto output = opener.output;
    run(tab->disposeAsync());
    tab.reset();
    std::thread late([output] { output(QStringLiteral("after the tab\x1b[6n")); });
    late.join();
}

TEST_F(TabFixture, RepliesOwedToAShellThatReadsNothingStayBoundedWhileTypingGoesThrough)
{
    open();
    opener.connection->holdSends = true;
    const QString request = QStringLiteral("\x1b[6n");
    std::thread first([output = opener.output, request] { output(request); });
    first.join();
    ASSERT_TRUE(pumpUntil([&] { return opener.connection->sends.size() == 1; }));

    // About a million and a half units of replies owed while the first send hangs.
    std::thread flood([output = opener.output, request] {
        for (int i = 0; i < 64; ++i)
            output(request.repeated(4096));
    });
    flood.join();
    tab->input(QStringLiteral("k"));
    opener.connection->holdSends = false;
    opener.connection->sendGate.trySetResult();
    ASSERT_TRUE(pumpUntil([&] { return opener.connection->sends.size() == 2; }));
    const QString owed = opener.connection->sends[1];
    // A few hundred kilobytes at most: the oldest replies, then what was typed.
    EXPECT_LE(owed.size() * qsizetype(sizeof(QChar)), 512 * 1024);
    EXPECT_GT(owed.size(), 1000);
    EXPECT_TRUE(owed.startsWith(QStringLiteral("\x1b[1;1R\x1b[1;1R")));
    EXPECT_TRUE(owed.endsWith(QStringLiteral("\x1b[1;1Rk")));
}

TEST_F(TabFixture, EndsRaisedFromAnotherThreadsContinuationArriveOnTheUiThread)
{
    auto connection = std::make_shared<FakeConnection>();
    struct ForeignSend : FakeConnection {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> sending = false;
        QCoro::Task<void> sendAsync(QString, std::stop_token) override
        {
            sending = true;
            co_await ResumeElsewhere {released};
            throw IoError(QStringLiteral("Lost."));
        }
    };
    auto foreign = std::make_shared<ForeignSend>();
    ShellTab tab(
        QStringLiteral("t"),
        [foreign](int, int, OutputWriter, StatusWriter,
            std::stop_token) -> QCoro::Task<std::shared_ptr<IShellConnection>> { co_return foreign; },
        80, 24);
    QThread *raisedOn = nullptr;
    QObject::connect(&tab, &ShellTab::stateChanged, [&] { raisedOn = QThread::currentThread(); });
    run(tab.openAsync());
    tab.input(QStringLiteral("x"));
    // Back in the event loop, the tab awaits the send.
    ASSERT_TRUE(pumpUntil([&] { return foreign->sending.load(); }));
    foreign->release.set_value();
    ASSERT_TRUE(pumpUntil([&] { return tab.state() == ShellTab::Ended; }));
    EXPECT_EQ(raisedOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(screenText(*tab.screen()).contains(QStringLiteral("Could not send to the shell: Lost.")));
}
