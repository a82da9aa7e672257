/*
 * Raises errors in a timer callback, a detached coroutine and a paint event, and checks that the
 * global handlers log them and still call the handlers installed before. The fixture puts counting
 * handlers in place first and installs the global ones over them, so a test can wait on a counter
 * and then read the captured log. Timer and coroutine errors arrive at the uncaught error handler,
 * paint errors at the toolkit hook. The last test needs no event loop and checks the report text
 * directly.
 */
#include "testsupport/test_support.h"
#include "core/utils/global_error_handlers.h"
#include "zorv_ui/toolkit_application.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zorv;

// These tests need the application class that routes escaped errors.
std::unique_ptr<QApplication> zorv::test::createApplication(int &argc, char **argv) {
    return std::make_unique<ui::ToolkitApplication>(argc, argv);
}

namespace {
// Installs the handlers over recording stand-ins for the previous ones, and restores afterwards.
class GlobalHandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counting handlers must be set before installGlobalErrorHandlers, which passes errors
        // on to whatever it finds in place. Each setter returns the handler it replaces, kept for
        // TearDown.
        oldHook = setToolkitErrorHook([this](const ToolkitErrorReport &) { ++previousHookCalls; });
        oldHandler = setUncaughtErrorHandler([this](std::exception_ptr, const QString &) {
            ++previousHandlerCalls;
            return true;
        });
        installGlobalErrorHandlers();
    }
    void TearDown() override {
        // The counting lambdas hold this fixture's address, so they must not stay installed once
        // the test object is gone.
        setToolkitErrorHook(oldHook);
        setUncaughtErrorHandler(oldHandler);
    }
    ToolkitErrorHook oldHook;
    UncaughtErrorHandler oldHandler;
    int previousHookCalls = 0, previousHandlerCalls = 0;
};

class ThrowingWidget : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { throw std::logic_error("paint failed"); }
};
} // namespace

TEST_F(GlobalHandlersTest, ErrorInATimerIsLoggedOnceAndPassedOn) {
    test::LogCapture log;
    QTimer::singleShot(0, [] { throw std::runtime_error("timer failed"); });
    ASSERT_TRUE(test::waitUntil([&] { return previousHandlerCalls == 1; }));
    const QString text = log.text();
    EXPECT_EQ(text.count(QStringLiteral("Uncaught platform error")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("ErrorType: std::runtime_error\nError: timer failed")));
}

TEST_F(GlobalHandlersTest, ErrorEscapingFireAndForgetIsLogged) {
    test::LogCapture log;
    fireAndForget([]() -> QCoro::Task<> {
        // The sleep suspends the task, so fireAndForget has already returned when the error is
        // thrown from the event loop and no caller is left to catch it.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("task failed");
    });
    ASSERT_TRUE(test::waitUntil([&] { return previousHandlerCalls == 1; }));
    EXPECT_TRUE(log.contains(QStringLiteral("[ERROR]")));
    EXPECT_TRUE(log.contains(QStringLiteral("Error: task failed")));
}

TEST_F(GlobalHandlersTest, PaintErrorBecomesAToolkitReport) {
    test::LogCapture log;
    ThrowingWidget w;
    w.resize(50, 50);
    w.show();
    w.repaint();
    // At least one call, not exactly one: show, repaint and the event loop run by the wait may
    // each paint the widget, and every paint throws.
    ASSERT_TRUE(test::waitUntil([&] { return previousHookCalls >= 1; }));
    const QString text = log.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Qt framework error\nExceptionType: std::logic_error\nException: paint failed")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nLibrary: widgets library")));
    EXPECT_TRUE(text.contains(QStringLiteral("Context: while dispatching a Paint event to (anonymous namespace)::ThrowingWidget")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nStackTrace: <no stack trace provided by the report>")));
}

TEST(ToolkitErrorReport, Format) {
    ToolkitErrorReport report;
    report.exception = std::make_exception_ptr(std::runtime_error("x"));
    // With only the exception set, the library and diagnostics lines are left out, but a missing
    // stack trace still gets its placeholder.
    EXPECT_EQ(formatToolkitErrorReport(report),
              QStringLiteral("Qt framework error\nExceptionType: std::runtime_error\nException: x\n"
                             "StackTrace: <no stack trace provided by the report>"));
    // A given stack trace removes the placeholder and is not itself written: "#0" does not occur
    // in the expected text.
    report.stackTrace = QStringLiteral("#0");
    report.library = QStringLiteral("rendering library");
    report.informationCollector = [] {
        // Four entries give three lines: the empty optional is skipped, the first node is trimmed
        // at its ends but keeps its inner line break, the second falls back to "short" because its
        // first text is empty, and the last has nothing to show.
        return std::vector<std::optional<DiagnosticNode>>{
            std::nullopt, DiagnosticNode{QStringLiteral("  multi\nline  "), QStringLiteral("one")},
            DiagnosticNode{QString(), QStringLiteral("short")}, DiagnosticNode{QString(), QString()}};
    };
    EXPECT_EQ(formatToolkitErrorReport(report),
              QStringLiteral("Qt framework error\nExceptionType: std::runtime_error\nException: x\n"
                             "Library: rendering library\nDiagnostics:\nmulti\nline\nshort"));
    // A collector that throws must not lose the report: its error's type and message take the
    // place of the diagnostics.
    report.informationCollector = []() -> std::vector<std::optional<DiagnosticNode>> {
        throw std::runtime_error("collector broke");
    };
    EXPECT_TRUE(formatToolkitErrorReport(report).contains(
        QStringLiteral("Diagnostics:\nFailed to collect diagnostics: std::runtime_error: collector broke")));
}
