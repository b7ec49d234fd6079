// What is left when the program ends: run a small program that ends while process-wide parts
// are in use, then look at what it left behind.
#include "support/EventLoop.h"
#include "support/FakeHttpServer.h"
#include "support/Processes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Tarnwick::Test::FakeHttpServer;
using Tarnwick::Test::processIsGone;
using Tarnwick::Test::pumpUntil;

namespace {

struct Ended {
    bool normally = false;
    int exitCode = -1;
    QByteArray errors;
};

Ended runProbe(const QStringList &arguments, const QTemporaryDir &runtime)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Any warning at all, Qt's own at the end included, aborts the probe.
    environment.insert(QStringLiteral("QT_FATAL_WARNINGS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(TARNWICK_EXIT_PROBE), arguments);
    EXPECT_TRUE(pumpUntil([&] { return probe.state() == QProcess::NotRunning; }));
    return {probe.exitStatus() == QProcess::NormalExit, probe.exitCode(), probe.readAllStandardError()};
}

} // namespace

TEST(ProgramEnd, AnAzStillRunningEndsWithTheProgramAndTakesItsChildren)
{
    QTemporaryDir dir;
    const QString az = dir.filePath(QStringLiteral("az"));
    QFile script(az);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Hangs with a child of its own; "self" is written last, when both are running.
    script.write("#!/bin/sh\nd=$(dirname \"$0\")\nsleep 600 &\necho $! > \"$d/child\"\n"
                 "echo $$ > \"$d/self.tmp\"\nmv \"$d/self.tmp\" \"$d/self\"\nwait\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const Ended ended = runProbe({QStringLiteral("az"), az}, dir);
    EXPECT_TRUE(ended.normally && ended.exitCode == 0) << ended.errors.toStdString();
    const auto pidIn = [&](const char *name) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : pid_t(0);
    };
    const pid_t self = pidIn("self");
    const pid_t child = pidIn("child");
    ASSERT_GT(self, 0);
    ASSERT_GT(child, 0);
    const bool gone = pumpUntil([&] { return processIsGone(self) && processIsGone(child); }, 10000);
    if (!gone) {
        ::kill(-self, SIGKILL);
        ::kill(child, SIGKILL);
    }
    EXPECT_TRUE(gone) << "az or its child outlived the program";
}

TEST(ProgramEnd, TheSharedHttpClientEndsBeforeTheApplication)
{
    // Over TLS, as Cloud Shell is reached; the probe trusts only the system's authorities, so the
    // handshake is refused, but the secure connection's machinery has run.
    // Cloud Shell's client, the Resource Manager's, then the release check's.
    for (const QString &mode : {QStringLiteral("http"), QStringLiteral("arm"), QStringLiteral("update")}) {
        SCOPED_TRACE(mode.toStdString());
        FakeHttpServer server;
        QTemporaryDir runtime;
        const Ended ended = runProbe({mode, server.url().toString()}, runtime);
        EXPECT_EQ(server.connectionCount(), 1);
        EXPECT_TRUE(ended.normally && ended.exitCode == 0) << ended.errors.toStdString();
        EXPECT_TRUE(ended.errors.isEmpty()) << ended.errors.toStdString();
    }
}
