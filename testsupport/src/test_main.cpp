#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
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

int main(int argc, char **argv) {
    takeTimeZoneArgument(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = zorv::test::createApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zorvline-tests"));
    return RUN_ALL_TESTS();
}
