/*
 * Holds dumpJson to the exact text that the JSON library's own dump() gives for the same value, so
 * the expected escapes need not be spelled out by hand. Mixed values come first, then escaped
 * bytes at shifting positions, then invalid UTF-8, where the exception's message must match as
 * well. appendJson is checked against a literal, since it must keep what the string already holds.
 */
#include "zorvline_shared/json_dump.h"

#include "zorvline_shared/json.h"

#include <gtest/gtest.h>

#include <limits>

using zorv::Json;

TEST(JsonDump, WritesWhatTheLibraryWrites) {
    Json mixed = Json::object();
    mixed["z"] = 1;
    mixed["a"] = Json::array({-1, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max(),
                              0.1, -0.0, 1e300, 2.5, true, false, nullptr});
    mixed["empty"] = Json::object();
    mixed["none"] = Json::array();
    mixed["text"] = std::string("quote\" back\\ slash/ \b\f\n\r\t \x01\x1f\x7f é 中文😀");
    mixed["中文键\"\n"] = std::string(100000, 'x') + "\"" + std::string(3, '\0');
    const Json values[] = {
        mixed, Json(nullptr), Json("plain"), Json(""), Json(42), Json(-42), Json(3.0), Json::binary({1, 2, 3}),
        Json::parse(R"({"nested":[{"a":[[]]},{"b":{"c":"d"}}]})"),
    };
    for (const Json &value : values)
        EXPECT_EQ(zorv::dumpJson(value), value.dump());
    std::string out = "prefix";
    zorv::appendJson(out, Json::array({1, "two"}));
    EXPECT_EQ(out, "prefix[1,\"two\"]");
}

// Long texts are scanned a word of eight bytes at a time: an escaped byte is found wherever it
// falls in a word, next to others or alone, and bytes that merely look close are kept.
TEST(JsonDump, EscapesEveryByteWhereverItFallsInAWord) {
    // The plain marks are neighbours of escaped ones: space follows 0x1f, "!" and "#" surround the
    // quote, "[" and "]" the backslash.
    const std::string marks[] = {std::string(1, '\0'), "\x01", "\n", "\x1f", " ", "!", "\"", "#", "[", "\\", "]",
                                 "\x7f", "é", "中", "😀"};
    for (std::size_t length = 1; length <= 20; ++length)
        for (const std::string &mark : marks)
            for (std::size_t at = 0; at < length; ++at) {
                std::string text(length, 'a');
                // One byte gives way to the whole mark, so a longer mark can straddle two words:
                // with length 8 and at 7, the emoji fills bytes 7 to 10.
                text.replace(at, 1, mark);
                EXPECT_EQ(zorv::dumpJson(Json(text)), Json(text).dump()) << "length " << length << ", at " << at;
            }
    std::string ascii;
    for (int c = 0; c < 128; ++c)
        ascii += char(c);
    // The quote is byte 34, place 2 in its word; shift 3 moves it to byte 37, place 5.
    for (std::size_t shift = 0; shift < 8; ++shift) {
        const std::string text = std::string(shift, 'b') + ascii + ascii;
        EXPECT_EQ(zorv::dumpJson(Json(text)), Json(text).dump()) << "shift " << shift;
    }
}

TEST(JsonDump, RefusesInvalidUtf8AsTheLibraryDoes) {
    // A byte UTF-8 never uses, a sequence cut off by the end, and an encoded surrogate.
    for (const std::string &bad : {std::string("\xff"), std::string("ok \xc3"), std::string("\xed\xa0\x80")}) {
        Json value = Json::object();
        value["k"] = bad;
        std::string expected;
        try {
            (void)value.dump();
        } catch (const Json::type_error &e) {
            expected = e.what();
        }
        ASSERT_FALSE(expected.empty());
        try {
            (void)zorv::dumpJson(value);
            ADD_FAILURE() << "accepted invalid UTF-8";
        } catch (const Json::type_error &e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}
