/*
 * Checks the lines LogUtil writes and the text made for a thrown error. Some lines are captured as
 * they are logged and examined for level, time and message; multi-line entries are built directly
 * with formatEntry, where the time is a plain argument and the whole text can be compared.
 * describeException, which gives a type name and a text, is fed exception pointers.
 */
#include "testsupport/test_support.h"
#include "zorvline_shared/log_util.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using zorv::LogUtil;

TEST(LogUtil, LevelNames) {
    // Numbers past ERROR, here 4 and 5, give UNKNOWN instead of failing.
    const std::pair<int, const char *> cases[] = {
        {0, "DEBUG"}, {1, "INFO"}, {2, "WARN"}, {3, "ERROR"}, {4, "UNKNOWN"}, {5, "UNKNOWN"}};
    for (auto [level, name] : cases)
        EXPECT_EQ(LogUtil::levelName(level), QString::fromLatin1(name));
}

TEST(LogUtil, LineFormat) {
    zorv::test::LogCapture capture;
    LogUtil::error(QStringLiteral("boom"));
    LogUtil::log(QStringLiteral("odd"), 5);
    // A level of -1 is dropped while 5 is still written, so four calls leave three lines.
    LogUtil::log(QStringLiteral("hidden"), -1);
    LogUtil::info(QStringLiteral("中文"));
    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), 3);
    // The fraction has three digits or six, and the closing newline belongs to the line.
    static const QRegularExpression line(
        QStringLiteral(R"(^\[ERROR\]\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?\] boom\n$)"));
    EXPECT_TRUE(line.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[UNKNOWN][")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("] 中文\n")));
}

TEST(LogUtil, ErrorAndStackTraceLines) {
    const zorv::ErrorDescription error{QStringLiteral("StateError"), QStringLiteral("bad state")};
    // An absent error or stack trace leaves its lines out, heading included.
    EXPECT_EQ(LogUtil::formatEntry(QStringLiteral("m"), 3, QStringLiteral("T"), error, std::nullopt),
              QStringLiteral("[ERROR][T] m\nErrorType: StateError\nError: bad state\n"));
    EXPECT_EQ(LogUtil::formatEntry(QStringLiteral("m"), 2, QStringLiteral("T"), std::nullopt, QStringLiteral("#0 f")),
              QStringLiteral("[WARN][T] m\nStackTrace:\n#0 f\n"));
}

TEST(LogUtil, DescribesTheRunTimeType) {
    struct CustomFailure : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    auto d = zorv::describeException(std::make_exception_ptr(CustomFailure("oops")));
    EXPECT_TRUE(d.typeName.contains(QStringLiteral("CustomFailure"))) << d.typeName.toStdString();
    EXPECT_EQ(d.text, QStringLiteral("oops"));
    // An int has no what(), so just the type name is checked.
    auto n = zorv::describeException(std::make_exception_ptr(42));
    EXPECT_EQ(n.typeName, QStringLiteral("int"));
}
