// The main of every test executable: a GUI application on the offscreen platform, so that
// event loops, timers, sockets and Qt Quick items all work in tests.
#include <QGuiApplication>
#include <gtest/gtest.h>

// Tests leave coroutines suspended on purpose (a connection that never answers); their frames
// are not leaks worth failing a run for.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
