#include "testsupport/test_support.h"
#include "testsupport/x_journey.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace zorv::test {
// A test executable may define its own to run under another application class.
__attribute__((weak)) std::unique_ptr<QApplication> createApplication(int &argc, char **argv) {
    return std::make_unique<QApplication>(argc, argv);
}
} // namespace zorv::test

// "--zorv-tz=<zone>" runs the cases in that time zone; UTC when not given.
static void takeTimeZoneArgument(int &argc, char **argv) {
    const char *zone = "UTC";
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--zorv-tz=", 10) == 0)
            zone = argv[i] + 10;
        else
            argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
    setenv("TZ", zone, 1);
    tzset();
}

// "--zorv-child=<name>" runs a helper mode of the executable instead of the tests.
static const char *takeChildArgument(int &argc, char **argv) {
    const char *child = nullptr;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--zorv-child=", 13) == 0)
            child = argv[i] + 13;
        else
            argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
    return child;
}

// ZORV_TEST_OWN_DISPLAY=1 (the real-input cases' launcher sets it) gives the process an X server of
// its own, so that cases whose pointer and keys must reach their own window run beside the others
// instead of alone on the shared display. Kept until the process ends.
static void takeOwnDisplay() {
    if (qEnvironmentVariable("ZORV_TEST_OWN_DISPLAY") != u"1")
        return;
    static zorv::test::XJourneyDisplay own;
    if (!own.start()) {
        std::fprintf(stderr, "no X server of its own could be started; the shared display is used\n");
        return;
    }
    qputenv("DISPLAY", own.display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
}

int main(int argc, char **argv) {
    takeTimeZoneArgument(argc, argv);
    const char *child = takeChildArgument(argc, argv);
    if (child) {
        const std::function<int()> body = zorv::test::ChildMode::find(QString::fromUtf8(child));
        if (!body) {
            std::fprintf(stderr, "no child mode named %s\n", child);
            return 2;
        }
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        auto app = zorv::test::createApplication(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zorvline-tests"));
        return body();
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    takeOwnDisplay();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = zorv::test::createApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zorvline-tests"));
    const int result = RUN_ALL_TESTS();
    // Objects let go of during the last case (network managers and their threads) go before the
    // application. Replies that ended after the last loop first resume what waits on them, so that
    // a coroutine holding its own network manager lets go of it too: a manager left alive keeps its
    // thread running while the process ends.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
