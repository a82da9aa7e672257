/*
 * Checks the pilot logger in two ways: by capturing what a live Logger emits, and by calling its
 * static formatting functions with a fixed moment so the time prefix can be compared exactly.
 */
#include "test_printers.h"
#include "testsupport/test_support.h"
#include "zorvpilot/utils/logger.h"
#include "zorvline_shared/moment.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace zorv;
using namespace zorv::pilot;

TEST(AgentLogger, DebugIsDroppedOtherLevelsPrintOneTaggedLineEach) {
    zorv::test::LogCapture capture;
    const Logger log(QStringLiteral("AgentImpl"));
    log.debug(QStringLiteral("hidden"));
    log.info(QStringLiteral("启动"));
    log.warn(QStringLiteral("careful"));
    log.error(QStringLiteral("boom"));
    const QStringList lines = capture.lines();
    // The fatal assert ends the test before the indexing below could run past the list; three
    // entries for four calls shows that debug was dropped.
    ASSERT_EQ(lines.size(), 3) << capture.text().toStdString();
    // Live entries carry the current time, so only its shape is matched.
    const QRegularExpression shape(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]\\[(INF|WRN|ERR)\\]\\[AgentImpl\\] "));
    EXPECT_TRUE(shape.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[INF][AgentImpl] 启动")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("[WRN][AgentImpl] careful")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("[ERR][AgentImpl] boom")));
}

TEST(AgentLogger, LineStartsWithTheLocalTimePaddedThenLevelAndTag) {
    // Single-digit parts exercise the zero padding: 9, 5, 3 and 7 ms become 09:05:03.007.
    const Moment morning = Moment::local(2024, 5, 6, 9, 5, 3, 7);
    EXPECT_EQ(Logger::formatLine(morning, LogLevel::info, QStringLiteral("AgentImpl"), QStringLiteral("hello")),
              QStringLiteral("[09:05:03.007][INF][AgentImpl] hello"));
    // A UTC moment is shown in local time as well.
    EXPECT_EQ(Logger::formatLine(morning.toUtc(), LogLevel::error, QStringLiteral("T"), QStringLiteral("x")),
              QStringLiteral("[09:05:03.007][ERR][T] x"));
    EXPECT_EQ(Logger::label(LogLevel::debug), QStringLiteral("DBG"));
    // Ties OFF to the numeric value 4, so renumbering LogLevel breaks this check.
    EXPECT_EQ(Logger::label(static_cast<LogLevel>(4)), QStringLiteral("OFF"));
}

TEST(AgentLogger, ErrorWithAnErrorAndAStackTrace) {
    zorv::test::LogCapture capture;
    const Logger log(QStringLiteral("AgentImpl"));
    // The exception's what() text follows the message after a colon, and the stack trace becomes a
    // separate entry.
    log.error(QStringLiteral("warmup 失败"), std::make_exception_ptr(std::runtime_error("socket closed")),
              QStringLiteral("#0 main\n#1 start"));
    log.error(QStringLiteral("plain"), QStringLiteral("reason"));
    const QStringList lines = capture.lines();
    // Entries are counted, not text rows: two from the first call, its two-row trace staying
    // whole, plus one from the second.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[ERR][AgentImpl] warmup 失败: socket closed")));
    EXPECT_EQ(lines[1], QStringLiteral("#0 main\n#1 start"));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("] plain: reason")));
}
