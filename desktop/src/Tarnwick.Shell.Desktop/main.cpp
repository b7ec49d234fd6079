// The program's entry: the application, the composition root, the run, and at its end the
// tabs still held, so that no shell outlives the program.
#include "Tarnwick.Shell.Desktop/App.h"

#include <core/Error.h>
#include <core/diagnostics/SecretScrubber.h>
#include <desktop-ui/crash/CrashHandler.h>

#include <QCoro/QCoroTask>
#include <QFont>
#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(TarnwickDesktopPlugin)
Q_IMPORT_QML_PLUGIN(TarnwickShellDesktopPlugin)

namespace {

void printFailure(std::exception_ptr failure)
{
    // Standard error may end up in the session's journal: masked, as in the crash file.
    const QString text = QStringLiteral("Tarnwick Shell could not start: ")
        + Tarnwick::Core::SecretScrubber::scrub(Tarnwick::Core::exceptionMessage(failure)) + QStringLiteral("\n");
    std::fputs(text.toLocal8Bit().constData(), stderr);
}

} // namespace

int main(int argc, char *argv[])
{
    Tarnwick::Shell::Desktop::App::prepareProcess(QStringLiteral(TARNWICK_VERSION));
    QGuiApplication application(argc, argv);
    application.setFont(QFont(QStringLiteral("Inter")));

    std::unique_ptr<Tarnwick::Shell::Desktop::App> app;
    try {
        app = std::make_unique<Tarnwick::Shell::Desktop::App>(application);
    } catch (...) {
        // Once the crash handler is attached, the next start shows what went wrong.
        Tarnwick::Desktop::CrashHandler::onUnhandled(std::current_exception());
        printFailure(std::current_exception());
        return 1;
    }

    const int status = QGuiApplication::exec();

    // Tabs the window let go of without a question (opening or ended ones) still hold their
    // connections; close them before the objects go.
    try {
        QCoro::waitFor(app->mainViewModel()->closeAllAsync());
    } catch (...) {
    }
    app.reset();
    return status;
}
