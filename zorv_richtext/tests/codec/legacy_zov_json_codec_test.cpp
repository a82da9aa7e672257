/*
 * Runs LegacyZovJsonCodec on JSON strings and checks both what it makes of them and how it refuses
 * them. A helper decodes one source and returns the blocks part of the document JSON as text,
 * which the first test compares with exact strings. The second test feeds sources that must throw
 * and compares the message of the exception.
 */
#include "zorv_richtext/codec/legacy_zov_json_codec.h"

#include "zorv_richtext/codec/rich_text_json_codec.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;

namespace {

// The decoded blocks as document JSON.
std::string blocks(const std::string &source) {
    const DocumentPtr document = LegacyZovJsonCodec::decodeUtf8(source);
    // The version is checked here because the returned text holds the blocks alone.
    EXPECT_EQ(document->version(), 1);
    return toJson(*document)["blocks"].dump();
}

} // namespace

// Each source is a list of old elements, and the expected text pins the block type, the attributes
// and the ids they turn into.
TEST(LegacyZovJsonCodec, Elements) {
    struct Case {
        const char *name;
        std::string source;
        std::string expected;
    };
    // Ids follow positions in the source, so skipped entries still count: after a leading 3 the
    // line is legacy-1, and in the table the cell after a 3 is r0-c2. Title levels are limited to
    // 1 to 6, so 9 becomes 6 and 0 becomes 1. Sizes depend on the field: width "640" as text gives
    // 0, height 480.9 is cut to 480, while showWidth "300" is accepted as 300.0. The video's
    // aspect ratio is 1280 / 720. Children take over the parent's colour and add their own marks.
    const std::vector<Case> cases = {
        {"empty", "[]", "[]"},
        {"object root", R"({"blocks":[{"type":"line"}],"x":1})", R"([{"id":"legacy-0","type":"divider"}])"},
        {"non-objects keep positions", R"([3,{"type":"line"}])", R"([{"id":"legacy-1","type":"divider"}])"},
        {"title levels", R"([{"type":"TITLE","level":9,"text":"T"},{"type":"title","level":0}])",
         R"([{"id":"legacy-0","type":"heading","attrs":{"level":6},"content":[{"type":"text","text":"T"}]},)"
         R"({"id":"legacy-1","type":"heading","attrs":{"level":1},"content":[]}])"},
        {"list kinds",
         R"([{"type":"text","itemType":"OLI","text":"a"},{"type":"text","itemType":"bullet","text":"b"},)"
         R"({"type":"text","checked":"0","text":"c"},{"type":"text","attrs":{"level":2},"text":"d"},)"
         R"({"type":"paragraph","itemType":"check"}])",
         R"([{"id":"legacy-0","type":"listItem","attrs":{"listType":"ordered"},"content":[{"type":"text","text":"a"}]},)"
         R"({"id":"legacy-1","type":"listItem","content":[{"type":"text","text":"b"}]},)"
         R"({"id":"legacy-2","type":"listItem","attrs":{"checked":false},"content":[{"type":"text","text":"c"}]},)"
         R"({"id":"legacy-3","type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"d"}]},)"
         R"({"id":"legacy-4","type":"listItem","attrs":{"listType":"task","checked":false},"content":[]}])"},
        {"quotes", R"([{"type":"quote","level":3,"quoted":false},{"type":"quote","level":0},)"
                   R"({"type":"quote","level":0,"itemType":"oli","indent":1,"text":"q"}])",
         R"([{"id":"legacy-0","type":"heading","attrs":{"level":3,"quoted":true},"content":[]},)"
         R"({"id":"legacy-1","type":"paragraph","attrs":{"level":0,"quoted":true},"content":[]},)"
         R"({"id":"legacy-2","type":"listItem","attrs":{"level":0,"indent":1,"listType":"ordered","quoted":true},)"
         R"("content":[{"type":"text","text":"q"}]}])"},
        {"unknown type keeps level", R"([{"type":"note","level":2,"quote":"true"}])",
         R"([{"id":"legacy-0","type":"paragraph","attrs":{"level":2,"quoted":true},"content":[]}])"},
        {"children",
         R"([{"type":"text","text":"a","color":255,"children":[{"itemType":"formula","text":"x^2"},)"
         R"({"text":"b","bold":true},{"itemType":"image","id":"i1"},7]}])",
         R"([{"id":"legacy-0","type":"paragraph","content":[{"type":"text","text":"a","attrs":{"color":255}},)"
         R"({"type":"embed","embedType":"formula","data":{"text":"x^2"},"attrs":{"color":255}},)"
         R"({"type":"text","text":"b","attrs":{"color":255,"bold":true}},)"
         R"({"type":"embed","embedType":"image","data":{"id":"i1","text":null},"attrs":{"color":255}}]}])"},
        {"empty text", R"([{"type":"text","text":""}])", R"([{"id":"legacy-0","type":"paragraph","content":[]}])"},
        {"code kept exactly", R"([{"type":"code","code":"  if (x)\n    y();\n","language":" js "}])",
         R"([{"id":"legacy-0","type":"code","code":"  if (x)\n    y();\n","language":"js"}])"},
        {"image", R"([{"type":"image","src":" a.png ","width":"640","height":480.9,"showWidth":"300"}])",
         R"([{"id":"legacy-0","type":"image","assetId":"","file":"a.png","width":0,"height":480,"showWidth":300.0}])"},
        {"non-finite sizes as text", R"([{"type":"image","showWidth":"inf","showHeight":"nan"}])",
         R"([{"id":"legacy-0","type":"image","assetId":"","width":0,"height":0}])"},
        {"video", R"([{"type":"video","videoId":"v","width":1280,"height":720,"status":"uploaded","name":" N "}])",
         R"([{"id":"legacy-0","type":"video","assetId":"v","title":"N","aspectRatio":1.7777777777777777,)"
         R"("uploadStatus":"uploaded"}])"},
        {"table",
         R"([{"type":"table","alignments":{"x":"center","1":"right"},"rows":[[{"type":"text","text":"a"},3,)"
         R"({"text":"b","alignment":"center"}],"skip"]}])",
         R"([{"id":"legacy-0","type":"table","table":{"rows":[[{"id":"legacy-0-r0-c0","blocks":[{"id":"legacy-0-r0-c0",)"
         R"("type":"paragraph","content":[{"type":"text","text":"a"}]}]},{"id":"legacy-0-r0-c2","blocks":[{"id":)"
         R"("legacy-0-r0-c2","type":"paragraph","attrs":{"alignment":"center"},"content":[{"type":"text","text":"b"}]}],)"
         R"("alignment":"center"}]],)"
         R"("columnAlignments":{"1":"right"}}}])"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(blocks(c.source), c.expected) << c.name;
}

// Three messages tell the failures apart: text that is not JSON, JSON whose root gives no block
// list, and a list with a value of the wrong type inside it.
TEST(LegacyZovJsonCodec, Failures) {
    // A root object needs an array under "blocks", so {"blocks":{}} fails like a missing key does.
    // Wrong types are refused at any depth, as the itemType of 3 in a child shows, although a bare
    // number in place of an element is merely skipped.
    const std::vector<std::pair<std::string, QString>> cases = {
        {"[", QStringLiteral("Source is not valid JSON.")},
        {R"({"blocks":{}})", QStringLiteral("Legacy Zov JSON must be a block list.")},
        {R"({"x":[]})", QStringLiteral("Legacy Zov JSON must be a block list.")},
        {"\"s\"", QStringLiteral("Legacy Zov JSON must be a block list.")},
        {R"([{"type":"text","text":5}])", QStringLiteral("Failed to inflate legacy document.")},
        {R"([{"type":"text","bold":"yes"}])", QStringLiteral("Failed to inflate legacy document.")},
        {R"([{"type":"text","children":[{"itemType":3}]}])", QStringLiteral("Failed to inflate legacy document.")},
        {R"([{"type":"table","alignments":{"1":5}}])", QStringLiteral("Failed to inflate legacy document.")},
    };
    for (const auto &[source, message] : cases) {
        // The try block stands inside the loop so that each source is tested, whatever the one
        // before it did.
        try {
            LegacyZovJsonCodec::decodeUtf8(source);
            // Reached only if the decoder returns normally. Without this line a source that is
            // wrongly accepted would pass unnoticed.
            ADD_FAILURE() << "decoded: " << source;
        } catch (const DocumentDecodeException &e) {
            // Another exception type is not caught here and fails the test, so the codec has to
            // turn inner JSON errors into DocumentDecodeException.
            EXPECT_EQ(e.message(), message) << source;
        }
    }
}
