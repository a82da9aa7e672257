/*
 * Checks how Moment turns instants into text and back, and how its fields follow the zone.
 * Expected instants are written as microseconds since 1970 in UTC, so a parsed text can be
 * compared without a second parser. Tests that involve local time are written to hold in whatever
 * zone the machine runs in: they compare with Moment::local, go to UTC and back, or work from the
 * offset that the moment itself reports.
 */
#include "zorvline_shared/moment.h"

#include <gtest/gtest.h>

using zorv::Moment;

// Milliseconds are written even when zero, and three more digits follow when microseconds are set:
// 120 ms and 7 µs give .120007. Years of up to four digits are padded to four, with a minus sign
// before year 0 (-44 gives -0044); longer ones get a sign and six digits (12345 gives +012345).
TEST(MomentText, RecordFormIsUtcWithMicrosecondsOnlyWhenSet) {
    struct Case {
        Moment m;
        const char *text;
    } cases[] = {
        {Moment::utc(2024, 1, 2, 3, 4, 5), "2024-01-02T03:04:05.000Z"},
        {Moment::utc(2024, 1, 2, 3, 4, 5, 120), "2024-01-02T03:04:05.120Z"},
        {Moment::utc(2024, 1, 2, 3, 4, 5, 120, 7), "2024-01-02T03:04:05.120007Z"},
        {Moment::utc(999, 12, 31), "0999-12-31T00:00:00.000Z"},
        {Moment::utc(12345, 6, 1), "+012345-06-01T00:00:00.000Z"},
        {Moment::utc(-44, 3, 15, 12), "-0044-03-15T12:00:00.000Z"},
        {Moment::utc(-12345, 1, 1), "-012345-01-01T00:00:00.000Z"},
        {Moment::utc(9999, 12, 31, 23, 59, 59, 999, 999), "9999-12-31T23:59:59.999999Z"},
        {Moment::fromMillisecondsSinceEpoch(-1, true), "1969-12-31T23:59:59.999Z"},
        {Moment::fromMicrosecondsSinceEpoch(0, true), "1970-01-01T00:00:00.000Z"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.m.toRecordString(), QString::fromLatin1(c.text));
        // A local moment writes the same instant in its record form.
        EXPECT_EQ(c.m.toLocal().toRecordString(), QString::fromLatin1(c.text));
    }
}

TEST(MomentText, LocalFormHasNoZoneAndFollowsTz) {
    const Moment local = Moment::local(2024, 3, 9, 23, 30, 0, 5);
    EXPECT_EQ(local.toIso8601String(), QStringLiteral("2024-03-09T23:30:00.005"));
    EXPECT_EQ(local.hour(), 23);
    // Going through UTC text and back must give the same local text, whatever offset applies on
    // that day.
    const Moment back = Moment::parse(local.toUtc().toIso8601String()).toLocal();
    EXPECT_EQ(back.toIso8601String(), local.toIso8601String());
}

// An offset is taken away to reach UTC: 03:04:05+08:00 is 28800 seconds less than 03:04:05Z, and
// -0130 is 5400 seconds more. Digits past the sixth are cut, so .123456789 becomes 123456 µs.
TEST(MomentParse, AcceptedForms) {
    struct Case {
        const char *text;
        std::int64_t utcMicros; // for texts with a zone
    } cases[] = {
        {"2024-01-02T03:04:05Z", 1704164645000000},
        {"2024-01-02T03:04:05.1Z", 1704164645100000},
        {"2024-01-02T03:04:05.123456789Z", 1704164645123456},
        {"2024-01-02 03:04:05+08:00", 1704135845000000},
        {"2024-01-02T03:04:05-0130", 1704170045000000},
        {"20240102T030405Z", 1704164645000000},
        {"2024-01-02T03:04Z", 1704164640000000},
    };
    for (const auto &c : cases) {
        auto m = Moment::tryParse(QString::fromLatin1(c.text));
        ASSERT_TRUE(m.has_value()) << c.text;
        EXPECT_TRUE(m->isUtc()) << c.text;
        EXPECT_EQ(m->microsecondsSinceEpoch(), c.utcMicros) << c.text;
    }
}

// The form times are written in is read without the general pattern; its readings and the
// pattern's must be the same, near misses included.
TEST(MomentParse, WrittenFormReadsAsThePatternReadsIt) {
    // Besides -1 for a rejected text, -2 marks one that is accepted but has no zone and so reads
    // as local time. The fraction .0001239 gives 123 µs, not 124, as extra digits are cut and not
    // rounded.
    struct Case {
        const char *text;
        std::int64_t utcMicros; // -1: rejected
    } cases[] = {
        {"2024-03-01T08:00:00.000Z", 1709280000000000},
        {"2024-03-01T08:00:00.000z", 1709280000000000},
        {"2024-03-01 08:00:00.000Z", 1709280000000000},
        {"2024-03-01T08:00:00,250Z", 1709280000250000},
        {"2024-03-01T08:00:00.000123Z", 1709280000000123},
        {"2024-03-01T08:00:00.0001239Z", 1709280000000123},
        {"2024-03-01T08:00:00Z", 1709280000000000},
        {"2024-03-01T08:00:00 Z", 1709280000000000},
        {"2024-03-01T08:00:00.5+01:00", 1709276400500000},
        {"2024-03-01T08:00:00.Z", -1},
        {"2024-03-01T08:00:00.000", -2},
        {"2024-03-01T08:00:0a.000Z", -1},
        {"2024-02-30T08:00:00.000Z", -1},
        {"2024-03-01T24:00:00.000Z", -1},
        {"2024-03-01T08:60:00.000Z", -1},
        {"2024-03-01X08:00:00.000Z", -1},
        {"2024-03-01T08:00:00.000ZZ", -1},
        {"+2024-03-01T08:00:00Z", 1709280000000000},
        {"２０２４-03-01T08:00:00Z", -1},
    };
    for (const auto &c : cases) {
        const auto m = Moment::tryParse(QString::fromUtf8(c.text));
        if (c.utcMicros == -1) {
            EXPECT_FALSE(m.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(m.has_value()) << c.text;
        if (c.utcMicros == -2) {
            EXPECT_FALSE(m->isUtc()) << c.text;
            EXPECT_EQ(*m, Moment::local(2024, 3, 1, 8)) << c.text;
            continue;
        }
        EXPECT_TRUE(m->isUtc()) << c.text;
        EXPECT_EQ(m->microsecondsSinceEpoch(), c.utcMicros) << c.text;
    }
    // What is written reads back as the same time.
    for (std::int64_t us = -2208988800000000; us < 4102444800000000; us += 86399999937) {
        // The step is 63 µs short of a day, so the time of day and the microseconds shift with
        // each round. From 1900 to 2100 this covers times before 1970 as well as fractions of both
        // three and six digits.
        const Moment utc = Moment::fromMicrosecondsSinceEpoch(us, true);
        EXPECT_EQ(Moment::tryParse(utc.toRecordString()), utc) << utc.toRecordString().toStdString();
    }
}

TEST(MomentParse, TextWithoutZoneIsLocal) {
    auto m = Moment::parse(u"2024-06-30T12:00:00");
    EXPECT_FALSE(m.isUtc());
    EXPECT_EQ(m.hour(), 12);
    EXPECT_EQ(m, Moment::local(2024, 6, 30, 12));
    EXPECT_EQ(Moment::parse(u"2024-06-30"), Moment::local(2024, 6, 30));
}

TEST(MomentParse, RejectsBadText) {
    // A date that does not exist, such as 30 February, is refused and not carried over into March.
    // A year alone is too little, and an offset hour needs two digits.
    for (const char *text : {"", "2024", "2024-13-01", "2024-02-30T00:00:00Z", "2024-01-01T25:00:00Z",
                             "2024-01-01T00:00:00ZZ", "yesterday", "2024-01-01T00:00:00+8"}) {
        EXPECT_FALSE(Moment::tryParse(QString::fromLatin1(text)).has_value()) << text;
    }
    EXPECT_THROW(Moment::parse(u"nope"), zorv::MomentFormatError);
    // Building a moment from numbers checks the calendar too, with the same error type as parse:
    // 2023 is no leap year.
    EXPECT_THROW(Moment::utc(2023, 2, 29), zorv::MomentFormatError);
}

TEST(MomentFields, LocalDayFollowsTheZone) {
    // 2024-01-01T20:00Z is still 1 January in UTC but 2 January east of +04:00.
    const Moment m = Moment::utc(2024, 1, 1, 20);
    // Dividing drops part hours, which does no harm here: at +03:30 the local time is 23:30, still
    // the 1st, and at +04:30 it is 00:30 on the 2nd.
    const int offsetHours = m.toLocal().timeZoneOffsetSeconds() / 3600;
    EXPECT_EQ(m.day(), 1);
    EXPECT_EQ(m.toLocal().day(), offsetHours >= 4 ? 2 : 1);
    EXPECT_EQ(m.weekday(), 1); // a Monday
    EXPECT_EQ(Moment::utc(2024, 1, 7).weekday(), 7);
    // One microsecond before 1970 splits by rounding down: millisecond -1 plus 999 µs. Rounding
    // towards zero would give millisecond 0 and a negative remainder.
    EXPECT_EQ(Moment::fromMicrosecondsSinceEpoch(-1, true).microsecond(), 999);
    EXPECT_EQ(Moment::fromMicrosecondsSinceEpoch(-1, true).millisecondsSinceEpoch(), -1);
}
