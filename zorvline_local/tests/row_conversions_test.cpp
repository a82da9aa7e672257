/*
 * Holds the loose readers to exact results: which JSON or database value counts as a flag, an
 * integer, a time or a uuid text, and which counts as none. The two JSON readers run over tables
 * of input and expected result and then over a few SqlValue inputs, so that both sources are read
 * by the same rules. The time and uuid helpers are called directly, with an empty optional going
 * in as well as coming out.
 */
#include "zorvline_local/base_converter.h"
#include "zorvline_local/json_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zorv;

// An empty result means there is no flag to read (null, array, object, blob), which callers can
// tell from false. Among texts just the exact "true" is true, so "TRUE" and "1" are false; a
// number is true when it differs from 0, which takes in NaN.
TEST(JsonUtils, ReadBoolTakesFlagsExactTrueAndNonZeroNumbers) {
    struct Case {
        Json value;
        std::optional<bool> expected;
    } cases[] = {
        {nullptr, std::nullopt},     {true, true},           {false, false},
        {"true", true},              {"TRUE", false},        {"1", false},
        {"", false},                 {0, false},             {2, true},
        {-1, true},                  {0.0, false},           {0.5, true},
        {Json::array(), std::nullopt}, {Json::object(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JsonUtils::readBool(c.value), c.expected) << c.value.dump();
    EXPECT_EQ(JsonUtils::readBool(SqlValue(2)), true);
    EXPECT_EQ(JsonUtils::readBool(SqlValue(QStringLiteral("true"))), true);
    EXPECT_EQ(JsonUtils::readBool(SqlValue()), std::nullopt);
    EXPECT_EQ(JsonUtils::readBool(SqlValue(QByteArray("x"))), std::nullopt);
}

// The whole trimmed text has to be a number, so "12a" gives none. A text beyond the 64-bit range
// gives none too, while the double 1e30 is clamped to the maximum. Fractions are cut towards zero:
// -3.9 gives -3.
TEST(JsonUtils, ReadIntTakesNumbersTextsAndFlags) {
    struct Case {
        Json value;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {nullptr, std::nullopt},
        {12, 12},
        {"12", 12},
        {" -12 ", -12},
        {"+7", 7},
        {"0x1F", 31},
        {"-0x10", -16},
        {"12a", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"1 2", std::nullopt},
        {"--1", std::nullopt},
        {"９", std::nullopt}, // a full-width digit is no digit here
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {true, 1},
        {false, 0},
        {3.9, 3},
        {-3.9, -3},
        {1e30, std::numeric_limits<std::int64_t>::max()},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::uint64_t(18446744073709551615ULL), std::nullopt},
        {Json::array({1}), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JsonUtils::readInt(c.value), c.expected) << c.value.dump();
    EXPECT_EQ(JsonUtils::readInt(SqlValue(QStringLiteral("0x10"))), 16);
    EXPECT_EQ(JsonUtils::readInt(SqlValue(2.5)), 2);
    EXPECT_EQ(JsonUtils::readInt(SqlValue()), std::nullopt);
}

TEST(BaseConverter, ZeroReadsAsNoTimeAndUuidsAreLowerCase) {
    EXPECT_EQ(BaseConverter::intToDateTime(0), std::nullopt);
    EXPECT_EQ(BaseConverter::intToDateTime(std::nullopt), std::nullopt);
    const auto t = BaseConverter::intToDateTime(1700000000123LL);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->millisecondsSinceEpoch(), 1700000000123LL);
    EXPECT_FALSE(t->isUtc());
    // Just 0 stands for no time; -1 is a real time, one millisecond before 1970.
    EXPECT_EQ(BaseConverter::intToDateTime(-1)->millisecondsSinceEpoch(), -1);
    // Before 1970 a fraction of a millisecond rounds down.
    EXPECT_EQ(BaseConverter::dateTimeToInt(Moment::fromMicrosecondsSinceEpoch(-1)), -1);
    // 1999 microseconds round down to 1 millisecond.
    EXPECT_EQ(BaseConverter::dateTimeToInt(Moment::fromMicrosecondsSinceEpoch(1999)), 1);
    EXPECT_EQ(BaseConverter::dateTimeToInt(std::nullopt), std::nullopt);
    // The text is lower-cased without a check of its form: "ABC" is no uuid and still comes
    // through.
    EXPECT_EQ(BaseConverter::stringToUuid(QStringLiteral("ABC")), QStringLiteral("abc"));
    EXPECT_EQ(BaseConverter::stringToUuid(QString()), std::nullopt);
    EXPECT_EQ(BaseConverter::stringToUuid(std::nullopt), std::nullopt);
}
