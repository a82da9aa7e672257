// Conversions between stored JSON, elements and CRDT documents.
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/line_element.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_table_element.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "crdt/crdt.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::editor;

namespace {

// The result is the writer's normal form, not a copy of the input: a text block's own "text" comes
// back as its first child, and a code block's level as 0. Tests therefore spell out the expected
// string, or compare with the input only where the two forms agree.
std::string roundTrip(const std::string &stored) {
    auto doc = jsonToYDoc(stored);
    return yDocToJsonUtf8(*doc);
}

// Gives the live map inside the document, not a snapshot. Tests change a block through it, and the
// next yDocToJsonUtf8 call sees the change.
std::shared_ptr<crdt::YMap> blockMap(crdt::YDoc &doc, int index) { return doc.getArray()->get(index).as<crdt::YMap>(); }

// A document whose blocks are the given maps, inserted as they are.
std::shared_ptr<crdt::YDoc> docOf(crdt::YValueList blocks) {
    // Skips jsonToYDoc, so maps with missing keys or values of the wrong kind reach the reading
    // side exactly as a test built them.
    auto doc = std::make_shared<crdt::YDoc>();
    doc->getArray()->insert(0, blocks);
    return doc;
}

// Keys are read as Latin-1, so they must stay within that range. Values may be plain ones, a null
// YValue, or shared types such as a YText or YArray.
std::shared_ptr<crdt::YMap> mapOf(std::initializer_list<std::pair<const char *, crdt::YValue>> entries) {
    auto map = std::make_shared<crdt::YMap>();
    for (const auto &[key, value] : entries)
        map->set(QString::fromLatin1(key), value);
    return map;
}

} // namespace

TEST(DocUtils, EmptyInputsGiveAnEmptyDocumentWithClientIdOne) {
    // None of these is an array holding blocks. The object with a "blocks" key shows that only a
    // top-level array counts as a note: its divider is not picked up.
    for (const char *input : {"", "[]", "{}", "null", "{\"blocks\":[{\"type\":\"line\",\"level\":0}]}", "3", "\"text\""}) {
        SCOPED_TRACE(input);
        auto doc = jsonToYDoc(std::string(input));
        EXPECT_EQ(doc->clientId, 1);
        // Checked before getArray() is called, because in Yjs asking for a root type creates it,
        // and the check would then hold for a document that never had one.
        ASSERT_TRUE(doc->share.contains(QStringLiteral("blocks")));
        EXPECT_EQ(doc->getArray()->length, 0);
        EXPECT_EQ(yDocToJsonUtf8(*doc), "[]");
    }
    EXPECT_EQ(jsonToYDoc(QString())->getArray()->length, 0);
}

TEST(DocUtils, RunsAndChildren) {
    // The block's own text "ab" becomes the first run, and the block's colour and bold pass down
    // to the children. A child's own value wins, so "ef" keeps bold false while it still inherits
    // the colour. The colour 4294901760 is above 2147483647, so it does not fit a signed 32-bit
    // integer.
    auto doc = jsonToYDoc(std::string(
        R"([{"type":"text","level":0,"text":"ab","bold":true,"color":4294901760,)"
        R"("children":[{"type":"text","level":0,"text":"猫😀","italic":true},{"type":"text","level":0,"text":"ef","bold":false,"url":"u"}]}])"));
    auto map = blockMap(*doc, 0);
    EXPECT_EQ(crdt::deltaToJson(map->get(QStringLiteral("text")).as<crdt::YText>()->toDelta()),
              Json::parse(R"([{"insert":"ab","attributes":{"color":4294901760,"bold":true}},)"
                          R"({"insert":"猫😀","attributes":{"color":4294901760,"bold":true,"italic":true}},)"
                          R"({"insert":"ef","attributes":{"color":4294901760,"bold":false,"url":"u"}}])"));

    const ElementList elements = yDocToZovElements(*doc);
    // Must stop the test on failure: the next line indexes the list and casts without a check, so
    // a missing block would be undefined behaviour instead of a clear message.
    ASSERT_EQ(elements.size(), 1u);
    const auto &text = static_cast<const ZovTextElement &>(*elements[0]);
    EXPECT_FALSE(text.text.has_value()) << "no own text after the document";
    ASSERT_EQ(text.children.size(), 3u);
    EXPECT_EQ(text.children[0].text, QStringLiteral("ab"));
    EXPECT_EQ(text.children[0].bold, true);
    EXPECT_EQ(text.children[1].text, QStringLiteral("猫😀"));
    EXPECT_EQ(text.children[1].italic, true);
    EXPECT_EQ(text.children[1].bold, true);
    EXPECT_EQ(text.children[1].color, 4294901760);
    EXPECT_EQ(text.children[2].bold, false);
    EXPECT_EQ(text.children[2].url, QStringLiteral("u"));
    // Offsets count UTF-16 units, as QString does: "ab" takes 2, the cat 1 and the emoji 2 (a
    // surrogate pair), so "ef" starts at 5 and the whole text is 5 + 2 = 7 long.
    EXPECT_EQ(text.children[2].offset, 5);
    EXPECT_EQ(text.length, 7);
    EXPECT_FALSE(text.bold.has_value()) << "block-level style is not read back";
}

TEST(DocUtils, FormulaEmbeds) {
    const std::string stored =
        R"([{"type":"text","level":0,"text":"x=","children":[{"type":"text","level":0,"text":"\\frac{1}{2}","itemType":"formula"},)"
        R"({"type":"text","level":0,"text":"!"}]}])";
    auto doc = jsonToYDoc(stored);
    auto text = blockMap(*doc, 0)->get(QStringLiteral("text")).as<crdt::YText>();
    // The formula is a single embedded object that counts as one position, however long its source
    // is: "x=" 2 + formula 1 + "!" 1 = 4.
    EXPECT_EQ(text->length, 4);
    EXPECT_EQ(crdt::deltaToJson(text->toDelta()),
              Json::parse(R"([{"insert":"x="},{"insert":{"itemType":"formula","text":"\\frac{1}{2}"}},{"insert":"!"}])"));
    const auto elements = yDocToZovElements(*doc);
    const auto &element = static_cast<const ZovTextElement &>(*elements[0]);
    ASSERT_EQ(element.children.size(), 3u);
    EXPECT_EQ(element.children[1].itemType, QStringLiteral("formula"));
    EXPECT_EQ(element.children[1].text, QStringLiteral("\\frac{1}{2}"));
    // The element follows the document's count, not the size of its own text. The following "!"
    // therefore starts at 2 + 1 = 3, and positions in elements and in the CRDT text stay the same.
    EXPECT_EQ(element.children[1].length, 1);
    EXPECT_EQ(element.children[2].offset, 3);
    // The embed turns back into an ordinary child with its itemType. Only the block's own "x="
    // moves, into a first child of its own.
    EXPECT_EQ(roundTrip(stored),
              R"([{"type":"text","level":0,"children":[{"type":"text","level":0,"text":"x="},)"
              R"({"type":"text","level":0,"text":"\\frac{1}{2}","itemType":"formula"},{"type":"text","level":0,"text":"!"}]}])");
}

TEST(DocUtils, ImagesCodeAndDividers) {
    struct Case {
        const char *name;
        std::string stored;
        std::string expected;
    };
    // In both image cases the stored path does not survive. The written file is the id, whether
    // the input held a path or an empty string.
    const Case cases[] = {
        {"file becomes the id, null sizes stay null",
         R"([{"type":"image","level":0,"id":"a1","file":"/home/u/a.png","width":640,"height":480,"showWidth":null,"showHeight":null}])",
         R"([{"type":"image","level":0,"id":"a1","file":"a1","width":640,"height":480,"showWidth":null,"showHeight":null}])"},
        {"shown size, indent and alignment kept",
         R"([{"type":"image","level":0,"indent":1,"alignment":"center","id":"b","file":"","width":10,"height":20,"showWidth":5.0,"showHeight":7.5}])",
         R"([{"type":"image","level":0,"indent":1,"alignment":"center","id":"b","file":"b","width":10,"height":20,"showWidth":5.0,"showHeight":7.5}])"},
        {"empty language stays empty", R"([{"type":"code","level":0,"code":"x","language":""}])",
         R"([{"type":"code","level":0,"code":"x","language":""}])"},
        // The indent places a code block inside a list item.
        {"code loses its level, keeps its indent",
         R"([{"type":"code","level":2,"indent":1,"code":"a\nb","language":"c"}])",
         R"([{"type":"code","level":0,"indent":1,"code":"a\nb","language":"c"}])"},
        {"divider", R"([{"type":"line","level":0}])", R"([{"type":"line","level":0}])"},
        {"a table keeps its indent", R"([{"type":"table","level":0,"indent":2,"alignments":{},"rows":[]}])",
         R"([{"type":"table","level":0,"indent":2,"alignments":{},"rows":[]}])"},
    };
    // Whole strings are compared, not parsed values, so key order, explicit nulls and the number
    // form (5.0, not 5) are part of what is checked.
    for (const auto &c : cases)
        EXPECT_EQ(roundTrip(c.stored), c.expected) << c.name;

    // A code map whose language was set to null, or is missing, reads as "text".
    auto doc = jsonToYDoc(std::string(R"([{"type":"code","level":0,"code":"x","language":"py"}])"));
    // A null value and an absent key are two different states of the map, so each is tried on the
    // same block. Both fall back to "text", while an empty string, as in the cases above, is kept
    // as a real value.
    blockMap(*doc, 0)->set(QStringLiteral("language"), crdt::YValue());
    EXPECT_EQ(yDocToJsonUtf8(*doc), R"([{"type":"code","level":0,"code":"x","language":"text"}])");
    blockMap(*doc, 0)->deleteKey(QStringLiteral("language"));
    EXPECT_EQ(yDocToJsonUtf8(*doc), R"([{"type":"code","level":0,"code":"x","language":"text"}])");
}

TEST(DocUtils, TableAlignmentsAndCells) {
    auto doc = jsonToYDoc(std::string(
        R"([{"type":"table","level":0,"alignments":{"0":"center","2":"right"},"rows":[[{"type":"text","level":0,"text":"a"},)"
        R"({"type":"image","level":0,"indent":3,"alignment":"right","id":"i","file":"/f.png","width":4,"height":5,"showWidth":2.0,"showHeight":null}]]}])"));
    auto map = blockMap(*doc, 0);
    // Column numbers are string keys in the CRDT map, as in the JSON, and become integers only in
    // the element. Column 1 has no entry: unaligned columns are simply absent.
    EXPECT_EQ(map->get(QStringLiteral("alignments")).as<crdt::YMap>()->toJsonMap(), Json::parse(R"({"0":"center","2":"right"})"));

    // Not const, because the table element is changed and updated from the map again further down.
    ElementList elements = yDocToZovElements(*doc);
    auto &table = static_cast<ZovTableElement &>(*elements[0]);
    ASSERT_TRUE(table.alignments);
    EXPECT_EQ(*table.alignments, (ColumnAlignments{{0, QStringLiteral("center")}, {2, QStringLiteral("right")}}));
    const auto &image = static_cast<const ZovImageElement &>(*(*table.rows)[0][1]);
    EXPECT_EQ(image.id, QStringLiteral("i"));
    // The file takes the id for an image in a cell too, as it does for an image block.
    EXPECT_EQ(image.file, QStringLiteral("i"));
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 5);
    EXPECT_EQ(image.showWidth, 2.0);
    EXPECT_FALSE(image.showHeight.has_value());
    EXPECT_FALSE(image.indent.has_value()) << "an image cell loses indent";
    EXPECT_FALSE(image.alignment.has_value()) << "and alignment";

    // A null alignment removes the column from an existing element; others are set.
    auto alignments = map->get(QStringLiteral("alignments")).as<crdt::YMap>();
    alignments->set(QStringLiteral("1"), QStringLiteral("left"));
    alignments->set(QStringLiteral("0"), crdt::YValue());
    // The update merges into the element's alignments instead of replacing them. The map now holds
    // 0 null, 1 left and 2 right. So 1 changes from right to left, 2 is added, 5 stays because the
    // map does not mention it, and the null at 0 leaves no entry.
    table.alignments = ColumnAlignments{{1, QStringLiteral("right")}, {5, QStringLiteral("center")}};
    applyYMapToElement(*map, table);
    EXPECT_EQ(*table.alignments, (ColumnAlignments{{1, QStringLiteral("left")}, {5, QStringLiteral("center")}, {2, QStringLiteral("right")}}));

    // A table map without alignments or rows gives empty ones.
    auto bare = docOf({crdt::YValue(mapOf({{"type", QStringLiteral("table")}}))});
    // The level is missing from the map as well and is written as 0.
    EXPECT_EQ(yDocToJsonUtf8(*bare), R"([{"type":"table","level":0,"alignments":{},"rows":[]}])");
}

TEST(DocUtils, TableCellsOfOtherKindsKeepTheirKind) {
    // Stored JSON may hold cells of any kind; as text cells a code cell lost its code and an
    // unknown one with a "text" string could not be saved, and the saved note could not be read.
    const std::string stored =
        R"([{"type":"table","level":0,"rows":[[{"type":"code","level":0,"code":"x = 1","language":"py"},{"type":"line","level":0},)"
        R"({"type":"dext","level":0,"text":"99"},{"type":"table","level":0,"rows":[[{"type":"text","level":0,"text":"in"}]]},)"
        R"({"type":"quote","level":0,"text":"q"}]]}])";
    const std::string once = roundTrip(stored);
    // "dext" and "quote" both hold a "text" string but take different paths. The unknown "dext" is
    // kept as it was, while "quote" is handled as a text kind, so its string moves into a child.
    // The inner table goes through the same steps as the outer one and also gains empty
    // alignments.
    EXPECT_EQ(once, R"([{"type":"table","level":0,"alignments":{},"rows":[[{"type":"code","level":0,"code":"x = 1","language":"py"},)"
                    R"({"type":"line","level":0},{"type":"dext","level":0,"text":"99"},)"
                    R"({"type":"table","level":0,"alignments":{},"rows":[[{"type":"text","level":0,"children":[{"type":"text","level":0,"text":"in"}]}]]},)"
                    R"({"type":"quote","level":0,"children":[{"type":"text","level":0,"text":"q"}]}]]}])");
    // The first pass may change the form, but a second must not. Without this a note would keep
    // changing each time it is loaded and saved.
    EXPECT_EQ(roundTrip(once), once);
}

TEST(DocUtils, BlocksOfUnknownKindsTravelUnchanged) {
    const std::string stored =
        R"([{"type":"text","level":0,"text":"a"},{"type":"video","level":0,"src":"v.mp4","meta":{"d":12.0,"t":[true,null]},"poster":null},)"
        R"({"type":"line","level":0}])";
    // The real 12.0 must not turn into 12, and the nulls, nested or not, must not be dropped. Only
    // the neighbouring text block takes its normal form.
    EXPECT_EQ(roundTrip(stored),
              R"([{"type":"text","level":0,"children":[{"type":"text","level":0,"text":"a"}]},)"
              R"({"type":"video","level":0,"src":"v.mp4","meta":{"d":12.0,"t":[true,null]},"poster":null},{"type":"line","level":0}])");

    // Maps without a type, or with a type that is not text, are still left out.
    auto doc = docOf({crdt::YValue(mapOf({{"level", 0}})), crdt::YValue(mapOf({{"type", 5}, {"level", 0}})),
                      crdt::YValue(mapOf({{"type", QStringLiteral("widget")}})),
                      crdt::YValue(mapOf({{"type", QStringLiteral("line")}}))});
    // The "widget" map is left out too, although its type is a string. An unknown kind survives
    // when it came in through jsonToYDoc, not as a bare map with just a type. The divider needs no
    // level; it is written with 0.
    EXPECT_EQ(yDocToJsonUtf8(*doc), R"([{"type":"line","level":0}])");
}

TEST(DocUtils, IntegersOfUnknownKindsKeepTheirExactValue) {
    // Top-level values, the edges of the signed and unsigned ranges, and nested ones.
    for (const char *n : {"18446744073709551615", "9223372036854775808", "9223372036854775807", "-9223372036854775808",
                          "0", "-1", "[18446744073709551615,{\"u\":9223372036854775808}]"}) {
        SCOPED_TRACE(n);
        const std::string stored = std::string(R"([{"type":"widget","level":0,"n":)") + n + "}]";
        // A double has 53 bits of precision, so a detour through one would turn
        // 9223372036854775807 into 9223372036854775808. Values above that do not fit a signed
        // 64-bit integer and need the unsigned form.
        EXPECT_EQ(roundTrip(stored), stored);
        // The same check without a CRDT document, so a failure shows whether the element parser
        // and writer or the document conversion lost the value.
        EXPECT_EQ(elementsToJson(parseElementsJson(stored)), stored);
    }
}

TEST(DocUtils, ChildNoteAndRemarkSurviveAnEdit) {
    auto doc = jsonToYDoc(std::string(
        R"([{"newLine":true,"type":"text","level":0,"url":"https://x.cn","childNote":"note-7","text":"ab","bold":true,"remark":true}])"));
    // An edit through the document, as the editor makes one.
    blockMap(*doc, 0)->get(QStringLiteral("text")).as<crdt::YText>()->insert(2, QStringLiteral("c"));
    // The "c" was inserted without attributes at the end of a bold run and takes over that run's
    // formatting, so one run "abc" comes back instead of two. The address and bold are written on
    // the run, while childNote and remark stay on the block.
    EXPECT_EQ(yDocToJsonUtf8(*doc),
              R"([{"type":"text","level":0,"childNote":"note-7","remark":true,)"
              R"("children":[{"type":"text","level":0,"url":"https://x.cn","text":"abc","bold":true}]}])")
        << "newLine, the element's url and its style flags stay unread";
}

TEST(DocUtils, ApplyToExistingElements) {
    // Without "text" the children stay; own text is never touched.
    ZovTextElement element(QStringLiteral("own"), {ZovTextElement(QStringLiteral("kept"))});
    auto doc = docOf({crdt::YValue(mapOf({{"type", QStringLiteral("quote")}, {"level", 2}, {"itemType", QStringLiteral("li")}}))});
    // Applying a map changes the type as well: this element starts as an ordinary text element and
    // ends as a quote.
    applyYMapToElement(*blockMap(*doc, 0), element);
    EXPECT_EQ(element.type, QStringLiteral("quote"));
    EXPECT_EQ(element.level, 2);
    EXPECT_EQ(element.itemType, QStringLiteral("li"));
    ASSERT_EQ(element.children.size(), 1u);
    EXPECT_EQ(element.text, QStringLiteral("own"));

    // A code map whose "code" is no CRDT text leaves the element unchanged.
    ZovCodeElement code(QStringLiteral("before"), QStringLiteral("c"));
    auto codeDoc = docOf({crdt::YValue(mapOf({{"type", QStringLiteral("code")}, {"code", QStringLiteral("plain")}}))});
    // Updating an existing element is more lenient than reading a whole document: here the block
    // is skipped quietly, while WrongKindsInBlockMapsAreErrors expects an exception for a code
    // block without a CRDT text.
    applyYMapToElement(*blockMap(*codeDoc, 0), code);
    EXPECT_EQ(code.code, QStringLiteral("before"));
    EXPECT_EQ(code.language, QStringLiteral("c"));

    // Image elements take indent and alignment only.
    ZovImageElement image(QStringLiteral("i"), QStringLiteral("f"), 1, 2);
    auto imageDoc = docOf({crdt::YValue(mapOf({{"type", QStringLiteral("image")}, {"id", QStringLiteral("other")}, {"indent", 2}}))});
    applyYMapToElement(*blockMap(*imageDoc, 0), image);
    EXPECT_EQ(image.id, QStringLiteral("i"));
    EXPECT_EQ(image.indent, 2);

    // A run's fontSize attribute is read, as an integer or a real.
    auto text = std::make_shared<crdt::YText>();
    text->insert(0, QStringLiteral("a"), crdt::AttributeMap{{QStringLiteral("fontSize"), 18}});
    text->insert(1, QStringLiteral("b"), crdt::AttributeMap{{QStringLiteral("fontSize"), 9.5}});
    // The text has to join a document before it is read. In Yjs a text that stands alone only
    // holds its inserts as pending, so this document is needed although nothing reads it
    // afterwards.
    auto textDoc = docOf({crdt::YValue(mapOf({{"type", QStringLiteral("text")}, {"text", crdt::YValue(text)}}))});
    ZovTextElement sized;
    applyYTextToTextElement(*text, sized);
    ASSERT_EQ(sized.children.size(), 2u);
    EXPECT_EQ(sized.children[0].fontSize, 18.0);
    EXPECT_EQ(sized.children[1].fontSize, 9.5);
}

TEST(DocUtils, ElementsToDocument) {
    ElementList elements;
    elements.push_back(std::make_unique<ZovTextElement>(QStringLiteral("一")));
    elements.push_back(std::make_unique<LineElement>());
    elements.push_back(std::make_unique<ZovCodeElement>(QStringLiteral("x"), QStringLiteral("go")));
    // Converting the same list twice also shows that the elements are not used up by the first
    // conversion.
    auto first = elementsToYDoc(elements);
    auto second = elementsToYDoc(elements);
    EXPECT_NE(first->clientId, second->clientId) << "each new document has its own random client id";
    EXPECT_EQ(first->getArray()->length, 3);
    EXPECT_EQ(yDocToJsonUtf8(*first),
              R"([{"type":"text","level":0,"children":[{"type":"text","level":0,"text":"一"}]},{"type":"line","level":0},)"
              R"({"type":"code","level":0,"code":"x","language":"go"}])");
    // Client ids do not reach the JSON: two documents with different ids give the same text. The
    // QString and UTF-8 writers must agree as well.
    EXPECT_EQ(yDocToJson(*first), QString::fromStdString(yDocToJsonUtf8(*second)));
}

TEST(DocUtils, WrongKindsInBlockMapsAreErrors) {
    struct Case {
        const char *name;
        crdt::YValueList blocks;
    };
    // Starts from a complete image and then overwrites one key, so that key alone can cause the
    // error. A null id stands for a missing one.
    auto imageMap = [](const char *key, crdt::YValue value) {
        auto map = mapOf({{"type", QStringLiteral("image")}, {"id", QStringLiteral("i")}, {"width", 1}, {"height", 1}});
        map->set(QString::fromLatin1(key), value);
        return crdt::YValue(map);
    };
    // Builds the nesting a table needs, an array of rows that each hold an array of cells, with
    // the given map as the only cell.
    auto tableWithCell = [](std::shared_ptr<crdt::YMap> cell) {
        auto row = std::make_shared<crdt::YArray>();
        row->insert(0, {crdt::YValue(cell)});
        auto rows = std::make_shared<crdt::YArray>();
        rows->insert(0, {crdt::YValue(row)});
        return crdt::YValue(mapOf({{"type", QStringLiteral("table")}, {"rows", crdt::YValue(rows)}}));
    };
    auto runWith = [](const char *key, crdt::YValue value) {
        auto text = std::make_shared<crdt::YText>();
        text->insert(0, QStringLiteral("x"), crdt::AttributeMap{{QString::fromLatin1(key), value}});
        return crdt::YValue(mapOf({{"type", QStringLiteral("text")}, {"text", crdt::YValue(text)}}));
    };
    // Nothing is converted to fit: the string "1" is no width or level, true is no size, and 1 is
    // no bold. Cells are stricter than top-level blocks: a block without a type string is left
    // out, but a cell without one is an error.
    const Case cases[] = {
        {"a block that is not a map", {crdt::YValue(7)}},
        {"image width a string", {imageMap("width", QStringLiteral("1"))}},
        {"image id missing", {imageMap("id", crdt::YValue())}},
        {"image shown size a bool", {imageMap("showWidth", true)}},
        {"code without a CRDT text", {crdt::YValue(mapOf({{"type", QStringLiteral("code")}, {"language", QStringLiteral("c")}}))}},
        {"code language a number",
         {crdt::YValue(mapOf({{"type", QStringLiteral("code")}, {"code", crdt::YValue(std::make_shared<crdt::YText>())}, {"language", 5}}))}},
        {"table cell type not a string", {tableWithCell(mapOf({{"type", 3}}))}},
        {"table cell without a type", {tableWithCell(mapOf({{"level", 0}}))}},
        {"text level a string", {crdt::YValue(mapOf({{"type", QStringLiteral("text")}, {"level", QStringLiteral("1")}}))}},
        {"text entry a plain string", {crdt::YValue(mapOf({{"type", QStringLiteral("text")}, {"text", QStringLiteral("s")}}))}},
        {"run colour a string", {runWith("color", QStringLiteral("red"))}},
        {"run bold a number", {runWith("bold", 1)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built outside the expectation, so only an exception from reading can satisfy it; one
        // thrown while building the document would fail the test.
        auto doc = docOf(c.blocks);
        EXPECT_THROW(yDocToJsonUtf8(*doc), ElementJsonError);
    }
}
