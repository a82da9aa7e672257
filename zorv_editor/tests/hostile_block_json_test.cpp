// Stored JSON from peers, imports and the clipboard that the readers must refuse with an error, not a crash.
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/zov_table_element.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "crdt/crdt.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::editor;

namespace {

std::string repeat(const std::string &s, int n) {
    std::string out;
    out.reserve(s.size() * std::size_t(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Text runs nested inside each other's "children", `depth` deep.
std::string nestedChildren(int depth) {
    return "[" + repeat(R"({"type":"text","level":0,"text":"x","children":[)", depth) +
           R"({"type":"text","level":0,"text":"x"})" + repeat("]}", depth) + "]";
}

} // namespace

TEST(HostileBlockJson, BadInputIsAClearError) {
    using Kind = ElementJsonError::Kind;
    struct Case {
        const char *name;
        std::string input;
        Kind kind;
    };
    const Case cases[] = {
        {"not UTF-8", "[{\"type\":\"text\",\"level\":0,\"text\":\"\xff\xfe\"}]", Kind::invalidJson},
        {"overlong UTF-8", "[{\"type\":\"text\",\"level\":0,\"text\":\"\xc0\xaf\"}]", Kind::invalidJson},
        {"UTF-16 text", std::string("[\0{\0]\0", 6), Kind::invalidJson},
        {"lone surrogate escape", R"([{"type":"text","level":0,"text":"\ud800"}])", Kind::invalidJson},
        {"truncated", R"([{"type":"text","level":0,"text":"ab)", Kind::invalidJson},
        {"trailing text", R"([] x)", Kind::invalidJson},
        {"whitespace only", "   ", Kind::invalidJson},
        {"number past the double range", R"([{"type":"image","level":0,"width":1e400}])", Kind::invalidJson},
        {"an entry that is a number", R"([{"type":"line","level":0},1])", Kind::wrongKind},
        {"an entry that is null", R"([null])", Kind::wrongKind},
        {"an entry that is a list", R"([[]])", Kind::wrongKind},
        {"level a string", R"([{"type":"text","level":"0"}])", Kind::wrongKind},
        {"bold a string", R"([{"type":"text","level":0,"bold":"yes"}])", Kind::wrongKind},
        {"children an object", R"([{"type":"text","level":0,"children":{"0":{}}}])", Kind::wrongKind},
        {"10,000 nested lists", repeat("[", 10000) + repeat("]", 10000), Kind::tooDeep},
        {"10,000 nested objects", "[" + repeat(R"({"a":)", 10000) + "1" + repeat("}", 10000) + "]", Kind::tooDeep},
        {"10,000 nested runs", nestedChildren(10000), Kind::tooDeep},
        {"deep value inside an unknown kind", R"([{"type":"x","level":0,"v":)" + repeat("[", 10000) + repeat("]", 10000) + "}]",
         Kind::tooDeep},
        {"unclosed deep nesting", repeat("{\"a\":[", 5000), Kind::tooDeep},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            jsonToYDoc(std::string_view(c.input));
            ADD_FAILURE() << "read without error";
        } catch (const ElementJsonError &e) {
            EXPECT_EQ(int(e.kind()), int(c.kind)) << e.what();
            EXPECT_GT(std::strlen(e.what()), 10u);
        }
        EXPECT_THROW(parseElementsJson(c.input), ElementJsonError);
    }
}

TEST(HostileBlockJson, NestingUpToTheLimitReads) {
    // Brackets inside strings are text, not nesting.
    const std::string brackets = R"([{"type":"text","level":0,"text":")" + repeat("[{", 20000) + R"("}])";
    EXPECT_EQ(parseElementsJson(brackets).size(), 1u);
    const std::string escaped = R"([{"type":"text","level":0,"text":"\"[\\"}])";
    EXPECT_EQ(static_cast<const ZovTextElement &>(*parseElementsJson(escaped)[0]).text, QStringLiteral("\"[\\"));

    // Lists nested exactly to the limit are JSON the reader takes (and then refuses
    // as entries of the wrong kind); one more level is too deep.
    const int limit = kMaxElementJsonNesting;
    try {
        parseElementsJson(repeat("[", limit) + repeat("]", limit));
        ADD_FAILURE();
    } catch (const ElementJsonError &e) {
        EXPECT_EQ(e.kind(), ElementJsonError::Kind::wrongKind);
    }
    try {
        parseElementsJson(repeat("[", limit + 1) + repeat("]", limit + 1));
        ADD_FAILURE();
    } catch (const ElementJsonError &e) {
        EXPECT_EQ(e.kind(), ElementJsonError::Kind::tooDeep);
    }

    // Runs nested as deep as the limit allows read, convert and write back.
    const std::string deep = nestedChildren(limit / 2 - 1);
    const ElementList elements = parseElementsJson(deep);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_TRUE(elementsToJson(elements) == deep);
    auto doc = jsonToYDoc(deep);
    EXPECT_EQ(yDocToJsonUtf8(*doc),
              R"([{"type":"text","level":0,"children":[{"type":"text","level":0,"text":"xx"}]}])")
        << "the block map keeps the first level of runs";
}

TEST(HostileBlockJson, LargeAndUnusualText) {
    // A long run of emoji and CJK, and control characters, survive the round trip.
    const QString longText = QString::fromUtf8("猫😀\u0001\t\"\\").repeated(100000);
    ElementList elements;
    elements.push_back(std::make_unique<ZovTextElement>(longText));
    const std::string stored = elementsToJson(elements);
    auto doc = jsonToYDoc(stored);
    const ElementList back = yDocToZovElements(*doc);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->getText(), longText);

    // A byte-order mark before the list is skipped.
    EXPECT_EQ(parseElementsJson("\xEF\xBB\xBF[{\"type\":\"line\",\"level\":0}]").size(), 1u);

    // A QString with a lone surrogate is read with the surrogate replaced, not refused.
    QString lone = QStringLiteral(R"([{"type":"text","level":0,"text":"a?b"}])");
    lone[lone.indexOf(QLatin1Char('?'))] = QChar(0xD800);
    auto fromLone = jsonToYDoc(lone);
    EXPECT_EQ(fromLone->getArray()->length, 1);
}

TEST(HostileBlockJson, ObjectsOfManyKeysReadAlikeInBothReadersAndThroughTheBlockMap) {
    // Keys k0..k(n-1); then k0, the middle key and the last key again with new values: each
    // keeps its first place and takes its last value, whether the object is scanned or
    // indexed. The byte-order-mark form goes to the JSON library's reader.
    for (const int n : {3, 31, 32, 33, 40000}) {
        SCOPED_TRACE(n);
        const int middle = n / 2;
        std::string members;
        std::string expected;
        for (int i = 0; i < n; ++i) {
            const std::string key = "\"k" + std::to_string(i) + "\":";
            members += "," + key + std::to_string(i);
            const bool repeated = i == 0 || i == middle || i == n - 1;
            expected += "," + key + (repeated ? "\"again" + std::to_string(i) + "\"" : std::to_string(i));
        }
        for (const int i : {middle, 0, n - 1})
            members += ",\"k" + std::to_string(i) + "\":\"again" + std::to_string(i) + "\"";
        const std::string stored = R"([{"type":"widget","level":0)" + members + "}]";
        const std::string want = R"([{"type":"widget","level":0)" + expected + "}]";

        EXPECT_TRUE(elementsToJson(parseElementsJson(stored)) == want);
        EXPECT_TRUE(elementsToJson(parseElementsJson("\xEF\xBB\xBF" + stored)) == want);
        EXPECT_TRUE(dumpElementJson(ZovElement::parseJson(decodeElementJson(stored).at(0))->toJson()) ==
                    want.substr(1, want.size() - 2));
        EXPECT_TRUE(yDocToJsonUtf8(*jsonToYDoc(std::string_view(stored))) == want);

        // Table column alignments keyed the same way.
        std::string alignments;
        for (int i = 0; i < n; ++i)
            alignments += (i ? ",\"" : "\"") + std::to_string(i) + "\":\"left\"";
        alignments += ",\"" + std::to_string(middle) + "\":\"right\"";
        const std::string table = R"([{"type":"table","level":0,"alignments":{)" + alignments + "}}]";
        for (const std::string &text : {table, "\xEF\xBB\xBF" + table}) {
            const ElementList read = parseElementsJson(text);
            ASSERT_EQ(read.size(), 1u);
            const auto &columns = *static_cast<const ZovTableElement &>(*read[0]).alignments;
            ASSERT_EQ(columns.size(), std::size_t(n));
            EXPECT_EQ(columns.value(middle), QStringLiteral("right"));
            EXPECT_EQ(columns.value(n - 1), QStringLiteral("left"));
            EXPECT_EQ(columns.entries()[std::size_t(middle)].first, middle);
        }
    }
}
