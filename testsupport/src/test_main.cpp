#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace zorv::test {
// A test executable may define its own to run under another application class.
__attribute__((weak)) std::unique_ptr<QApplication> createApplication(int &argc, char **argv) {
    return std::make_unique<QApplication>(argc, argv);
}
} // namespace zorv::test

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = zorv::test::createApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zorvline-tests"));
    return RUN_ALL_TESTS();
}
