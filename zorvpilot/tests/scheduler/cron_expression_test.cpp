#include "test_printers.h"
#include "zorvpilot/scheduler/cron_expression.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace zorv;
using namespace zorv::pilot;

namespace {

QString cronParseError(const QString &text) {
    try {
        CronExpression::parse(text);
    } catch (const ScheduleFormatError &e) {
        return QString::fromStdString(e.what());
    }
    return QStringLiteral("<parsed>");
}

QList<int> intRange(int from, int to) {
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out << i;
    return out;
}

QString nextText(const std::optional<Moment> &m) {
    return m ? m->toIso8601String() + QStringLiteral(" (") + QString::number(m->microsecondsSinceEpoch() / 1000000) + u')'
             : QStringLiteral("none");
}

// Runs the rest of a case in a time zone of the machine's zone database (Debian's tzdata, which
// the setup installs), whichever zone the run is in, and puts the run's zone back after it.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char *zone) : _had(std::getenv("TZ") != nullptr), _old(_had ? std::getenv("TZ") : "") {
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZoneScope() {
        if (_had)
            setenv("TZ", _old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TimeZoneScope(const TimeZoneScope &) = delete;
    TimeZoneScope &operator=(const TimeZoneScope &) = delete;

private:
    bool _had;
    std::string _old;
};

} // namespace

TEST(CronExpression, FieldsParseAsTheGrammarSays) {
    struct Case {
        const char *text;
        QList<int> minutes, hours, daysOfMonth, months, daysOfWeek;
    };
    const Case cases[] = {
        {"*/15 9-17 * * 1-5", {0, 15, 30, 45}, intRange(9, 17), intRange(1, 31), intRange(1, 12), intRange(1, 5)},
        {"5/10 * * * *", {5}, intRange(0, 23), intRange(1, 31), intRange(1, 12), intRange(0, 6)},
        {"*/x * * * *", intRange(0, 59), intRange(0, 23), intRange(1, 31), intRange(1, 12), intRange(0, 6)},
        {"-10 * * * *", intRange(0, 10), intRange(0, 23), intRange(1, 31), intRange(1, 12), intRange(0, 6)},
        {"50- * * * *", intRange(50, 59), intRange(0, 23), intRange(1, 31), intRange(1, 12), intRange(0, 6)},
        {"0x1E,+7 0-23/6 1-31/10 2,4 0", {7, 30}, {0, 6, 12, 18}, {1, 11, 21, 31}, {2, 4}, {0}},
        {"  0\t9  1 *  1 ", {0}, {9}, {1}, intRange(1, 12), {1}},
        {"10-20/4 */9999999999999999999 * * *", {10, 14, 18}, intRange(0, 23), intRange(1, 31), intRange(1, 12), intRange(0, 6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const CronExpression cron = CronExpression::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(cron.minutes(), c.minutes);
        EXPECT_EQ(cron.hours(), c.hours);
        EXPECT_EQ(cron.daysOfMonth(), c.daysOfMonth);
        EXPECT_EQ(cron.months(), c.months);
        EXPECT_EQ(cron.daysOfWeek(), c.daysOfWeek);
        EXPECT_TRUE(CronExpression::isValid(QString::fromUtf8(c.text)));
    }
}

TEST(CronExpression, BadExpressionsFailWithTheirMessage) {
    const std::pair<const char *, const char *> cases[] = {
        {"0 0 * * 7", "Cron 星期 值超出范围 [0-6]: 7"},
        {"*/0 * * * *", "Cron 分钟 步长必须 >= 1: */0"},
        {"*/-2 * * * *", "Cron 分钟 步长必须 >= 1: */-2"},
        {"30-10 * * * *", "Cron 分钟 范围无效 [30-10]: 30-10"},
        {"0 20-24 * * *", "Cron 小时 范围无效 [20-24]: 20-24"},
        {"1,,2 * * * *", "Cron 分钟 字段存在空段: 1,,2"},
        {"1, * * * *", "Cron 分钟 字段存在空段: 1,"},
        {"1-2-3 * * * *", "Cron 分钟 字段格式错误: 1-2-3"},
        {"1/2/3 * * * *", "Cron 分钟 字段格式错误: 1/2/3"},
        {"MON * * * *", "Cron 分钟 值超出范围 [0-59]: MON"},
        {"61 * * * *", "Cron 分钟 值超出范围 [0-59]: 61"},
        {"0 0 0 * *", "Cron 日 值超出范围 [1-31]: 0"},
        {"0 0 * 13 *", "Cron 月 值超出范围 [1-12]: 13"},
        {"0 0 * JAN *", "Cron 月 值超出范围 [1-12]: JAN"},
        {"single", "Cron 表达式必须为 5 段，当前 1 段: single"},
        {"", "Cron 表达式必须为 5 段，当前 1 段: "},
        {" 1 2 3 4 5 6", "Cron 表达式必须为 5 段，当前 6 段:  1 2 3 4 5 6"},
    };
    for (const auto &[text, message] : cases) {
        EXPECT_EQ(cronParseError(QString::fromUtf8(text)), QString::fromUtf8(message)) << text;
        EXPECT_FALSE(CronExpression::isValid(QString::fromUtf8(text))) << text;
    }
}

TEST(CronExpression, TextForm) {
    EXPECT_EQ(CronExpression::parse(QStringLiteral("*/15 9-17 * * 1-5")).toString(),
              QStringLiteral("Cron(minutes=[0, 15, 30, 45], hours=[9, 10, 11, 12, 13, 14, 15, 16, 17], "
                             "daysOfMonth={31 values}, months={12 values}, daysOfWeek=[1, 2, 3, 4, 5])"));
    EXPECT_EQ(CronExpression::parse(QStringLiteral("0-9 0-10 * * *")).toString().toStdString(),
              std::string("Cron(minutes=[0, 1, 2, 3, 4, 5, 6, 7, 8, 9], hours={11 values}, daysOfMonth={31 values}, "
                             "months={12 values}, daysOfWeek=[0, 1, 2, 3, 4, 5, 6])"));
}

TEST(CronExpression, NextRunTimes) {
    struct Case {
        const char *expression;
        Moment after;
        std::optional<Moment> expected;
    };
    const Case cases[] = {
        // Friday 17:50 to Monday 09:00.
        {"*/15 9-17 * * 1-5", Moment::local(2024, 3, 1, 17, 50), Moment::local(2024, 3, 4, 9, 0)},
        {"*/15 9-17 * * 1-5", Moment::local(2024, 3, 4, 9, 0), Moment::local(2024, 3, 4, 9, 15)},
        {"* * * * *", Moment::local(2024, 3, 4, 10, 15, 30), Moment::local(2024, 3, 4, 10, 16)},
        {"* * * * *", Moment::local(2024, 3, 4, 10, 59), Moment::local(2024, 3, 4, 11, 0)},
        {"* * * * *", Moment::local(2024, 12, 31, 23, 59, 59, 999, 999), Moment::local(2025, 1, 1, 0, 0)},
        {"0 0 * * 0", Moment::local(2024, 3, 6, 12, 0), Moment::local(2024, 3, 10, 0, 0)},
        // Day of month and day of week must both match.
        {"0 9 1 * 1", Moment::local(2024, 1, 1, 10, 0), Moment::local(2024, 4, 1, 9, 0)},
        {"0 0 29 2 *", Moment::local(2024, 3, 1), Moment::local(2028, 2, 29)},
        // The search ends with the fourth year after `after`: 2100 is no leap year.
        {"0 0 29 2 *", Moment::local(2097, 3, 1), std::nullopt},
        {"0 0 30 2 *", Moment::local(2024, 5, 6, 7, 8), std::nullopt},
        {"59 23 31 12 *", Moment::local(2020, 12, 31, 23, 59), Moment::local(2021, 12, 31, 23, 59)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.expression) + " after " + c.after.toIso8601String().toStdString());
        const CronExpression cron = CronExpression::parse(QString::fromUtf8(c.expression));
        const auto next = cron.next(c.after);
        EXPECT_EQ(nextText(next), nextText(c.expected));
        if (next) {
            EXPECT_FALSE(next->isUtc());
            EXPECT_TRUE(cron.matches(*next));
        }
    }
}

TEST(CronExpression, NoMatchWalksToTheBoundAndGivesNone) {
    const CronExpression cron = CronExpression::parse(QStringLiteral("0 0 30 2 *"));
    const Moment after = Moment::local(2024, 1, 15, 8, 0);
    EXPECT_FALSE(cron.next(after));
    EXPECT_FALSE(cron.nextByMinuteWalk(after)); // about 2.6 million candidates
}

// Across the changes of daylight saving time (this runs in UTC, Asia/Shanghai and
// Europe/Berlin) the search gives what the walk of 60 elapsed seconds per step gives.
TEST(CronExpression, NextEqualsTheMinuteWalkAroundOffsetChanges) {
    const char *expressions[] = {"* * * * *", "30 2 * * *", "0,30 * * * *", "59 1 * * *", "15 3 * * *",
                                 "10 2 * * *", "0 0 * * *", "*/7 1-3 * * *", "0 3 * * 0", "45 23 * * *"};
    const std::int64_t changes[] = {1711846800, 1729990800, 1743296400}; // 2024-03-31, 2024-10-27, 2025-03-30 01:00 UTC
    int compared = 0;
    for (const char *text : expressions) {
        const CronExpression cron = CronExpression::parse(QString::fromUtf8(text));
        for (const std::int64_t change : changes) {
            for (std::int64_t offset = -4 * 3600; offset <= 4 * 3600; offset += 7 * 60 + 13) {
                const Moment after = Moment::fromMicrosecondsSinceEpoch((change + offset) * 1000000 + 250000);
                ASSERT_EQ(nextText(cron.next(after)), nextText(cron.nextByMinuteWalk(after)))
                    << text << " after " << after.toIso8601String().toStdString();
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 600);
}

TEST(CronExpression, NextEqualsTheMinuteWalkForRandomStarts) {
    const char *expressions[] = {"*/15 9-17 * * 1-5", "0 9 * * *", "30 2 * * 0", "0 0 1 * *", "5 4 * * 6",
                                 "0 12 15 * *", "*/20 * * 3,10 *", "0 1-3 * * *", "0 0 * * 1"};
    QRandomGenerator random(20240331);
    for (int i = 0; i < 60; ++i) {
        const char *text = expressions[random.bounded(int(std::size(expressions)))];
        const std::int64_t seconds = 1672531200 + random.bounded(4 * 365 * 86400); // 2023 to 2026
        const Moment after = Moment::fromMicrosecondsSinceEpoch(seconds * 1000000 + random.bounded(1000000));
        const CronExpression cron = CronExpression::parse(QString::fromUtf8(text));
        ASSERT_EQ(nextText(cron.next(after)), nextText(cron.nextByMinuteWalk(after)))
            << text << " after " << after.toIso8601String().toStdString();
    }
}

TEST(CronExpression, DaylightSavingInBerlin) {
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin"))) << "the zone database (tzdata) is missing";
    const TimeZoneScope berlin("Europe/Berlin");
    // 02:30 does not exist on 2024-03-31: the next 02:30 is a day later.
    const CronExpression halfPastTwo = CronExpression::parse(QStringLiteral("30 2 * * *"));
    EXPECT_EQ(*halfPastTwo.next(Moment::local(2024, 3, 31, 1, 0)), Moment::local(2024, 4, 1, 2, 30));
    // On 2024-10-27 the wall clock shows 02:00 to 02:59 twice; after 02:20 summer time
    // the walk reaches 02:10 winter time the same morning, 50 minutes later.
    const CronExpression tenPastTwo = CronExpression::parse(QStringLiteral("10 2 * * *"));
    const Moment summer0220 = Moment::fromMicrosecondsSinceEpoch(std::int64_t(1729988400) * 1000000); // 00:20 UTC
    const auto next = tenPastTwo.next(summer0220);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->microsecondsSinceEpoch() - summer0220.microsecondsSinceEpoch(), std::int64_t(50) * 60 * 1000000);
    EXPECT_EQ(next->hour(), 2);
    EXPECT_EQ(next->minute(), 10);
    EXPECT_EQ(next->timeZoneOffsetSeconds(), 3600);
    // The next minute is counted in elapsed time, also inside the repeated hour and
    // across the missing one.
    const CronExpression everyMinute = CronExpression::parse(QStringLiteral("* * * * *"));
    EXPECT_EQ(everyMinute.next(summer0220.addSeconds(30))->microsecondsSinceEpoch(),
              summer0220.addSeconds(60).microsecondsSinceEpoch());
    const Moment beforeGap = Moment::local(2024, 3, 31, 1, 59, 30);
    EXPECT_EQ(*everyMinute.next(beforeGap), Moment::local(2024, 3, 31, 3, 0));
    EXPECT_EQ(everyMinute.next(beforeGap)->microsecondsSinceEpoch() - beforeGap.microsecondsSinceEpoch(), 30000000);
}

TEST(IsoDuration, LengthsAndMessages) {
    const std::pair<const char *, std::int64_t> valid[] = {
        {"PT1H", 60}, {"P1W", 10080}, {"P1DT12H", 2160}, {"PT90M", 90}, {"P1DT", 1440}, {"  PT1H \n", 60},
        {"P2W3DT4H5M", 2 * 10080 + 3 * 1440 + 4 * 60 + 5}, {"PT99999999999999999999H1M", 1}};
    for (const auto &[text, minutes] : valid) {
        EXPECT_EQ(IsoDuration::parse(QString::fromUtf8(text)).minutes(), minutes) << text;
        EXPECT_TRUE(IsoDuration::isValid(QString::fromUtf8(text)));
    }
    const std::pair<const char *, const char *> invalid[] = {
        {"PT0M", "Duration 必须大于 0: PT0M"},
        {"P", "Duration 必须大于 0: P"},
        {"PT", "Duration 必须大于 0: PT"},
        {"P99999999999999999999W", "Duration 必须大于 0: P99999999999999999999W"},
        {"P9000000000000000W", "Duration 必须大于 0: P9000000000000000W"},
        {"PT30S", "无效的 ISO 8601 Duration: PT30S"},
        {"P1Y", "无效的 ISO 8601 Duration: P1Y"},
        {"pt1h", "无效的 ISO 8601 Duration: pt1h"},
        {"P 1D", "无效的 ISO 8601 Duration: P 1D"},
        {"PT1.5H", "无效的 ISO 8601 Duration: PT1.5H"},
        {"P1M", "无效的 ISO 8601 Duration: P1M"},
        {"PT-1H", "无效的 ISO 8601 Duration: PT-1H"},
        {" PT1S ", "无效的 ISO 8601 Duration:  PT1S "},
    };
    for (const auto &[text, message] : invalid) {
        try {
            IsoDuration::parse(QString::fromUtf8(text));
            ADD_FAILURE() << text << " parsed";
        } catch (const ScheduleFormatError &e) {
            EXPECT_EQ(QString::fromStdString(e.what()), QString::fromUtf8(message));
        }
        EXPECT_FALSE(IsoDuration::isValid(QString::fromUtf8(text)));
    }
}

TEST(IsoDuration, TextFormAndNextAsElapsedTime) {
    const std::pair<const char *, const char *> texts[] = {{"P1W", "1 周"},   {"P2W", "2 周"},    {"P1D", "1 天"},
                                                           {"PT36H", "36 小时"}, {"PT60M", "1 小时"}, {"PT90M", "90 分钟"},
                                                           {"PT45M", "45 分钟"}, {"P1DT1M", "1441 分钟"}};
    for (const auto &[text, shown] : texts)
        EXPECT_EQ(IsoDuration::parse(QString::fromUtf8(text)).toString(), QString::fromUtf8(shown)) << text;
    // One day is 1440 elapsed minutes, also over a change of the clocks.
    const Moment after = Moment::local(2024, 3, 30, 12, 0, 0, 500);
    const Moment next = IsoDuration::parse(QStringLiteral("P1D")).next(after);
    EXPECT_EQ(next.microsecondsSinceEpoch() - after.microsecondsSinceEpoch(), std::int64_t(86400) * 1000000);
    EXPECT_FALSE(next.isUtc());
}
