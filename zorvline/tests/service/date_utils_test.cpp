/*
 * Checks the Chinese duration texts and the date texts of ZorvDateUtils on plain values, without a
 * space or a database.
 */
#include "core/utils/zorv_date_utils.h"

#include <gtest/gtest.h>

using namespace zorv;

TEST(ZorvDateUtils, FormatDuration) {
    // At most two units appear and the rest is cut, not rounded: 3661000 ms loses its last second,
    // and 5400000 ms with major set gives one hour.
    struct Case {
        std::optional<std::int64_t> ms;
        bool major;
        const char *expected;
    } cases[] = {
        {std::nullopt, false, "0秒"},   {0, false, "0秒"},          {59999, false, "59秒"},
        {60000, false, "1分钟"},        {61000, false, "1分钟1秒"},   {3599000, false, "59分钟59秒"},
        {3600000, false, "1小时"},      {3661000, false, "1小时1分钟"}, {5400000, true, "1小时"},
        {7260000, true, "2小时"},       {-5000, false, "-5秒"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZorvDateUtils::formatDuration(c.ms, c.major), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(ZorvDateUtils, DateTextsUseTheLocalDay) {
    // 20:00 UTC is 04:00 of the next day at UTC+8. The other expectation holds for zones less than
    // four hours ahead of UTC.
    const bool shanghai = qgetenv("TZ") == "Asia/Shanghai";
    EXPECT_EQ(ZorvDateUtils::getDateString(QStringLiteral("2024-03-04T20:00:00Z")),
              shanghai ? QStringLiteral("2024-03-05") : QStringLiteral("2024-03-04"));
    EXPECT_EQ(ZorvDateUtils::getDateString(Moment::local(2024, 3, 5, 9, 7)), QStringLiteral("2024-03-05"));
    EXPECT_EQ(ZorvDateUtils::getDateTimeString(Moment::local(2024, 3, 5, 9, 7)), QStringLiteral("2024-3-5 9:7"));
    EXPECT_EQ(ZorvDateUtils::getDateTimeString(Moment::local(2024, 3, 5, 10, 5)), QStringLiteral("2024-3-5 10:5"));
    EXPECT_EQ(ZorvDateUtils::getDateString(QStringLiteral("no date")), QString());
    EXPECT_FALSE(ZorvDateUtils::toDate(std::int64_t(5)));
    EXPECT_FALSE(ZorvDateUtils::toDate(std::monostate()));
}
