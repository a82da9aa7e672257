/*
 * Checks the JSON readers for text from outside: parseOutsideJson with its non-throwing form, and
 * the simdjson-based OutsideJsonParser. Both must refuse nesting past the same bound,
 * kOutsideJsonMaxDepth, and the first must report whether a text was too deep or malformed. Small
 * builders make texts of an exact depth, so that tests can stand right at the bound and one level
 * past it. The remaining tests compare values: member order, repeated keys, number kinds, and
 * whether a long text reads as the same text does when short.
 */
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/outside_simdjson.h"

#include "zorvline_shared/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <thread>

using zorv::Json;
using zorv::OutsideJsonError;

namespace {
// A depth of 2 gives [[1]]; the inner text sits inside the last bracket and, being a plain number
// by default, adds no level.
std::string nestedArrays(int depth, const std::string &inner = "1") {
    return std::string(std::size_t(depth), '[') + inner + std::string(std::size_t(depth), ']');
}
std::string nestedObjects(int depth) {
    std::string text;
    // Each level opens with exactly five bytes, which the offset check for objects past the bound
    // relies on.
    for (int i = 0; i < depth; ++i) text += "{\"k\":";
    text += "null";
    text += std::string(std::size_t(depth), '}');
    return text;
}
} // namespace

TEST(OutsideJson, AcceptsNestingUpToTheBoundAndRefusesOnePastIt) {
    const int bound = zorv::kOutsideJsonMaxDepth;
    for (const auto &make : {nestedArrays(bound), nestedObjects(bound)}) {
        const Json value = zorv::parseOutsideJson(std::string_view(make));
        // The accepted value survives the recursive operations callers run on it.
        const Json copy = value;
        EXPECT_EQ(copy.dump(), value.dump());
    }
    for (const auto &make : {nestedArrays(bound + 1), nestedObjects(bound + 1)}) {
        try {
            zorv::parseOutsideJson(std::string_view(make));
            FAIL() << "accepted " << bound + 1 << " levels";
        } catch (const OutsideJsonError &e) {
            EXPECT_EQ(e.kind(), OutsideJsonError::Kind::TooDeep);
            // The error points at the first bracket that goes too deep. With bound levels open
            // before it, that is byte bound for arrays and five times as much for objects, whose
            // text is told apart by its leading brace.
            EXPECT_EQ(e.byteOffset(), make.find('{') == 0 ? std::size_t(bound) * 5 : std::size_t(bound));
        }
    }
}

TEST(OutsideJson, HugeNestingIsRefusedWithoutExhaustingTheStackOnAnyThread) {
    const std::string deep = nestedArrays(200000);
    const std::string deepObjects = nestedObjects(200000);
    // The same checks run on two threads because the stack that recursion could use up differs
    // between them. The error text is asked for once and left out once, as the pointer is
    // optional.
    auto check = [&] {
        std::string error;
        EXPECT_FALSE(zorv::tryParseOutsideJson(std::string_view(deep), &error).has_value());
        EXPECT_NE(error.find("deeper than"), std::string::npos) << error;
        EXPECT_FALSE(zorv::tryParseOutsideJson(std::string_view(deepObjects)).has_value());
        // Unclosed: the bound is hit before the missing ends are noticed.
        const std::string open(200000, '[');
        EXPECT_THROW(zorv::parseOutsideJson(std::string_view(open)), OutsideJsonError);
    };
    check();
    std::thread worker(check); // worker threads have smaller stacks than the main thread
    worker.join();
}

TEST(OutsideJson, KeepsOrderNumbersAndTextAndReportsSyntaxErrors) {
    const Json value = zorv::parseOutsideJson(QByteArray(
        R"({"z":1,"a":18446744073709551615,"m":-3,"f":1.5,"s":"[[[{\"x\":\"]","e":"中文😀"})"));
    // The member z comes first in the text though a sorts before it, so this fails if members are
    // sorted.
    EXPECT_EQ(value.begin().key(), "z");
    EXPECT_TRUE(value["a"].is_number_unsigned());
    // This is the largest unsigned 64-bit number; read as a double it would lose its last digits.
    EXPECT_EQ(value["a"].get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_TRUE(value["m"].is_number_integer());
    EXPECT_TRUE(value["f"].is_number_float());
    EXPECT_EQ(value["s"], "[[[{\"x\":\"]");
    EXPECT_EQ(value["e"], "中文😀");
    // Brackets inside strings do not count towards the depth.
    const std::string inString = "[\"" + std::string(100000, '[') + "\"]";
    EXPECT_EQ(zorv::parseOutsideJson(std::string_view(inString))[0].get<std::string>().size(), 100000u);

    struct Case { const char *text; };
    // A complete value followed by more text is an error as well, not a value with the rest
    // ignored. All of these must be reported as Syntax, so that callers can tell them from
    // TooDeep.
    for (const Case &c : {Case{""}, Case{"{"}, Case{"[1,]"}, Case{"{\"a\":1} x"}, Case{"nul"}, Case{"\"\\x\""}}) {
        try {
            zorv::parseOutsideJson(std::string_view(c.text));
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const OutsideJsonError &e) {
            EXPECT_EQ(e.kind(), OutsideJsonError::Kind::Syntax) << c.text;
        }
    }
    EXPECT_EQ(zorv::parseOutsideJson(QStringLiteral("[\"é\"]"))[0], "é");
    // The second argument replaces the default bound: [[1]] has two levels, so 1 refuses it and 2
    // accepts it.
    EXPECT_THROW(zorv::parseOutsideJson(std::string_view("[[1]]"), 1), OutsideJsonError);
    EXPECT_EQ(zorv::parseOutsideJson(std::string_view("[[1]]"), 2).dump(), "[[1]]");
}

TEST(OutsideJson, RepeatedKeysKeepTheirFirstPlaceAndLastValueInObjectsOfAnySize) {
    // Keys k0..k(n-1), then k0, the middle and the last key again, inside a nested object
    // too; the library's own reader is the reference where its cost allows.
    for (const int n : {1, 31, 32, 33, 2000, 60000}) {
        SCOPED_TRACE(n);
        std::string members;
        for (int i = 0; i < n; ++i)
            members += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
        // These repeats carry an array where the first occurrence had a number, so the surviving
        // value shows which one won. With n = 1 the three indexes are all 0 and the same key
        // simply comes four times.
        for (const int i : {n / 2, 0, n - 1})
            members += ",\"k" + std::to_string(i) + "\":[\"again\"]";
        // The second outer replaces a whole object by 1 yet keeps its place before after, which
        // leaves two members at the top.
        const std::string text = "{\"outer\":{" + members + "},\"after\":{" + members + "},\"outer\":1}";
        const Json value = zorv::parseOutsideJson(std::string_view(text));
        ASSERT_EQ(value.size(), 2u);
        EXPECT_EQ(value.begin().key(), "outer");
        EXPECT_EQ(value["outer"], 1);
        // Viewed as its underlying sequence of pairs, the object can be indexed by position; its
        // own [] would look up a key and could not show the order.
        const auto &after = static_cast<const Json::object_t::Container &>(value["after"].get_ref<const Json::object_t &>());
        ASSERT_EQ(after.size(), std::size_t(n));
        for (const int i : {0, n / 2, n - 1}) {
            EXPECT_EQ(after[std::size_t(i)].first, "k" + std::to_string(i));
            EXPECT_EQ(after[std::size_t(i)].second, Json::array({"again"}));
        }
        // From 31 keys up, k1 is neither first, middle nor last, so it was not repeated and still
        // has its number. With a single key there is no k1.
        if (n > 2) {
            EXPECT_EQ(after[1].first, "k1");
            EXPECT_EQ(after[1].second, 1);
        }
        if (n <= 2000) {
            EXPECT_EQ(value.dump(), Json::parse(text).dump());
        }
    }
}

TEST(OutsideJsonParser, SimdjsonReadsOutsideDocumentsToTheSameBound) {
    // One parser reads the cases in turn, so a refusal must not spoil the parse after it. In
    // simdjson an element points into the parser's own storage and is valid until that parser's
    // next parse, so root is read right after the parse that filled it.
    zorv::OutsideJsonParser parser;
    const int bound = zorv::kOutsideJsonMaxDepth;
    simdjson::dom::element root;
    struct Case {
        std::string text;
        simdjson::error_code result;
    } cases[] = {
        {"[1]", simdjson::SUCCESS},
        {nestedArrays(bound), simdjson::SUCCESS},
        {nestedObjects(bound), simdjson::SUCCESS},
        {nestedArrays(bound + 1), simdjson::DEPTH_ERROR},
        {nestedObjects(bound + 1), simdjson::DEPTH_ERROR},
        {nestedArrays(1000000), simdjson::DEPTH_ERROR},
        // Past the first allocation, which grows with the text and keeps the bound.
        {"[" + std::string(1 << 20, ' ') + nestedArrays(bound) + "]", simdjson::DEPTH_ERROR},
        {"[1,", simdjson::TAPE_ERROR},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parser.parse(std::string_view(c.text)).get(root), c.result) << c.text.substr(0, 40);
    EXPECT_EQ(parser.parse(std::string_view("{\"a\":[2]}")).get(root), simdjson::SUCCESS);
    EXPECT_EQ(int64_t(root["a"].at(0)), 2);
    const std::string three = nestedArrays(3);
    // Just the result code is used here, since each parser is a temporary that is gone at the end
    // of its line.
    EXPECT_EQ(zorv::OutsideJsonParser(2).parse(three).get(root), simdjson::DEPTH_ERROR);
    EXPECT_EQ(zorv::OutsideJsonParser(3).parse(three).get(root), simdjson::SUCCESS);
}

namespace {
// The same value with the same kinds of numbers all the way down (== takes 5u for 5).
void expectSameJson(const Json &a, const Json &b, const std::string &where) {
    // The type tells signed, unsigned and floating numbers apart, which == does not. A failed
    // ASSERT returns from this call alone, so the caller still goes on to compare the siblings.
    ASSERT_EQ(a.type(), b.type()) << where;
    if (a.is_object()) {
        ASSERT_EQ(a.size(), b.size()) << where;
        // Both objects are walked side by side, so the same members in another order count as a
        // difference.
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
            ASSERT_EQ(x.key(), y.key()) << where;
            expectSameJson(x.value(), y.value(), where + "." + x.key());
        }
    } else if (a.is_array()) {
        ASSERT_EQ(a.size(), b.size()) << where;
        for (std::size_t i = 0; i < a.size(); ++i)
            expectSameJson(a[i], b[i], where + "[" + std::to_string(i) + "]");
    } else {
        EXPECT_EQ(a.dump(), b.dump()) << where;
        // 0.0 and -0.0 compare equal, so the sign bit has to be looked at separately.
        if (a.is_number_float() && a.get<double>() == 0) {
            EXPECT_EQ(std::signbit(a.get<double>()), std::signbit(b.get<double>())) << where;
        }
    }
}
} // namespace

TEST(OutsideJson, LongTextsReadAsTheLibraryReadsThemShort) {
    // Each text short, then long through trailing blanks: the same value, or the same kind of refusal.
    const std::string bound = nestedArrays(zorv::kOutsideJsonMaxDepth);
    const std::string pastBound = nestedArrays(zorv::kOutsideJsonMaxDepth + 1);
    // With 40 members over 35 names, k0 to k4 come twice and end with the values 35 to 39. The
    // object under end repeats a key at a small size.
    std::string manyKeys = "{";
    for (int i = 0; i < 40; ++i)
        manyKeys += "\"k" + std::to_string(i % 35) + "\":" + std::to_string(i) + ",";
    manyKeys += "\"end\":{\"a\":1,\"b\":2,\"a\":[3]}}";
    // Numbers come in pairs on either side of the 64-bit limits, where the kind of number may
    // change. The text with a zero byte is given its length of 4, as the string would otherwise
    // stop before that byte.
    const std::string texts[] = {
        "0", "5", "-5", "-0", "-0.0", "[1,-0]", "{\"a\":-0,\"d\":\"2024-01-05\"}", "[-0e1]", "0.0", "1.5", "1e2", "-1E-2", "18446744073709551615", "18446744073709551616",
        "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809", "1e400",
        "123456789012345678901234567890", "0.1", "2.2250738585072014e-308", "true", "false", "null",
        R"("é\n\/\\\"\u00e9\ud83d\ude00")", "\"\x7f\"", R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")",
        "\"a\x01" "b\"", "\"\xff\"", "\"\xc3\"", "\xEF\xBB\xBF{\"bom\":1}", R"({"a":1,"b":2,"a":3})", manyKeys,
        R"([1,[2,{"x":[]}],{},""])", bound, pastBound, "", "1 2", "[1,]", R"({"a" 1})", "tru", "nul", "[1", "{\"a\":",
        std::string("[1]\0", 4), "01", "1.", "-", "+1", ".5", R"("\x")", "[\"" + std::string(5000, 'x') + "\"]",
    };
    for (const std::string &text : texts) {
        const std::string label = text.substr(0, 30);
        // Blanks after a value are allowed in JSON, so they change the length and nothing else.
        const std::string padded = text + std::string(5000, ' ');
        // At depth 1 nested texts that are fine by default become TooDeep, so refusals for depth
        // are compared on more than the one text past the bound.
        for (const int depth : {zorv::kOutsideJsonMaxDepth, 1}) {
            std::optional<Json> shortValue, longValue;
            std::optional<OutsideJsonError::Kind> shortError, longError;
            std::size_t shortOffset = 0, longOffset = 0;
            try {
                shortValue = zorv::parseOutsideJson(std::string_view(text), depth);
            } catch (const OutsideJsonError &e) {
                shortError = e.kind();
                shortOffset = e.byteOffset();
            }
            try {
                longValue = zorv::parseOutsideJson(std::string_view(padded), depth);
            } catch (const OutsideJsonError &e) {
                longError = e.kind();
                longOffset = e.byteOffset();
            }
            // This must stop the test on a mismatch, because the next step reads both values once
            // the short one exists.
            ASSERT_EQ(shortValue.has_value(), longValue.has_value()) << label << " depth " << depth;
            if (shortValue) {
                expectSameJson(*shortValue, *longValue, label);
            } else {
                EXPECT_EQ(shortError, longError) << label;
                // For syntax errors the kind must agree but the offset may differ; the place where
                // a text became too deep must be the same.
                if (shortError == OutsideJsonError::Kind::TooDeep) {
                    EXPECT_EQ(shortOffset, longOffset) << label;
                }
            }
        }
    }
}
