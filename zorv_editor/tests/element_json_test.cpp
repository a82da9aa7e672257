// The stored block-editor JSON of elements: bytes written, reading rules and failures.
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/line_element.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_table_element.h"
#include "zorv_editor/entity/zov_text_element.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::editor;

namespace {

// Goes through the JSON value tree: toJson builds the tree and dumpElementJson turns it into text.
// The DirectText test below uses this result as the reference for appendJson, which writes text
// without being handed such a tree.
std::string written(const ZovElement &element) { return dumpElementJson(element.toJson()); }

// One stored object read and written back. Objects handed in and stored documents are
// read from different parsers; both must read alike.
std::string reread(const std::string &json) {
    // Stays empty if the document reader throws. The comparison at the end then fails and prints
    // documentError, so a stored object that one reader accepts and the other refuses is reported
    // instead of passing unnoticed.
    std::string fromDocument;
    std::string documentError = "no error";
    try {
        // The brackets make the single object a one-element document, because parseElementsJson
        // takes a list. The same brackets are put round the other reader's result before the two
        // are compared.
        fromDocument = elementsToJson(parseElementsJson("[" + json + "]"));
    } catch (const ElementJsonError &e) {
        // The message is kept and the error goes no further here, so that the object reader below
        // still runs and its outcome can be set against this one.
        documentError = e.what();
    }
    std::string fromObject;
    try {
        fromObject = dumpElementJson(ZovElement::parseJson(decodeElementJson(json))->toJson());
    } catch (const ElementJsonError &e) {
        // Messages are compared just for input that starts with an object. For an input such as
        // [1] the two readers are handed different shapes, [[1]] and [1], so equal wording is not
        // asked for. front() needs a non-empty string, so a stored case must not be empty.
        if (json.front() == '{') {
            EXPECT_EQ(documentError, e.what()) << "the stored-document reader fails alike";
        }
        // Passes the object reader's error on to the calling test: ReadFailures inspects its kind
        // and message, and ReadingRules turns it into a test failure.
        throw;
    }
    EXPECT_EQ("[" + fromObject + "]", fromDocument) << "the stored-document reader reads alike: " << documentError;
    return fromObject;
}

ZovTextElement textRun(const QString &text) { return ZovTextElement(text); }

} // namespace

// Compares exact bytes, so key order, number format and the absence of unset keys are all part of
// the stored format checked here. Changing the order in which an element writes its keys breaks
// these cases even though the JSON would mean the same.
TEST(ElementJson, WrittenBytes) {
    ZovTextElement full(QStringLiteral("标题 😀"));
    full.newLine = true;
    full.type = QStringLiteral("title");
    full.level = 2;
    full.url = QStringLiteral("https://例子.cn/a?b=\"c\"");
    full.indent = 1;
    full.alignment = QStringLiteral("center");
    full.childNote = QStringLiteral("note-1");
    // Both colours are above 2147483647, the largest signed 32-bit value, and must come out as the
    // same positive numbers, not wrapped to negative ones.
    full.color = 4294901760;
    full.background = 4278190335;
    full.bold = true;
    // An optional flag set to false is written as false; a flag that was not set has no key at
    // all. The expected bytes show "italic":false here, while the plain element has no italic key.
    full.italic = false;
    full.lineThrough = true;
    full.underline = false;
    full.remark = true;
    full.itemType = QStringLiteral("check");
    full.checked = true;
    full.children.push_back(textRun(QStringLiteral("子")));
    // The child was added after construction, so the lengths are worked out again. Offsets and
    // lengths are working values: the expected bytes hold neither.
    full.calcLength();

    ZovTableElement table;
    table.alignments = ColumnAlignments{{1, QStringLiteral("center")}};
    // rows is optional, and emplace gives it an empty list to fill. Without this call the rows->
    // below would reach into an unset optional. A table whose rows stay unset is written without
    // the key, as later cases show.
    table.rows.emplace();
    TableRow first;
    first.push_back(std::make_unique<ZovTextElement>(QStringLiteral("a")));
    first.push_back(std::make_unique<ZovImageElement>(QStringLiteral("i"), QStringLiteral("f"), 1, 2));
    TableRow second;
    second.push_back(std::make_unique<ZovTextElement>(QStringLiteral("b")));
    // The cells are held through unique_ptr, so a row cannot be copied and has to be moved in.
    // first and second must not be used after this. The rows hold two cells and one, which shows
    // that no padding is written.
    table.rows->push_back(std::move(first));
    table.rows->push_back(std::move(second));

    ZovTextElement emptyChildren;
    emptyChildren.children.clear();

    struct Case {
        const char *name;
        // A reference, so the table does not own its elements. They are named locals declared
        // before cases and outlive it; a temporary element in the table would need the same care.
        const ZovElement &element;
        std::string expected;
    };
    const ZovTextElement plain;
    const ZovImageElement image(QStringLiteral("a1"), QStringLiteral("/p/a.png"), 640, 480);
    // 300.0 has to be written with its fraction and not as 300, so that a reader can tell a real
    // from an integer. The image above leaves both shown sizes unset, and those are written as
    // null instead of being left out.
    const ZovImageElement shown(QStringLiteral("a1"), QStringLiteral("/p/a.png"), 640, 480, 300.0, 150.5);
    const ZovCodeElement code(QStringLiteral("let x = `1`;\n"), QStringLiteral("javascript"));
    const LineElement line;
    const Case cases[] = {
        {"only type and level", plain, R"({"type":"text","level":0})"},
        {"every text key in order", full,
         R"({"newLine":true,"type":"title","level":2,"url":"https://例子.cn/a?b=\"c\"","indent":1,"alignment":"center",)"
         R"("childNote":"note-1","text":"标题 😀","color":4294901760,"background":4278190335,"bold":true,"italic":false,)"
         R"("lineThrough":true,"underline":false,"remark":true,"itemType":"check","checked":true,)"
         R"("children":[{"type":"text","level":0,"text":"子"}]})"},
        {"no children key for an empty list", emptyChildren, R"({"type":"text","level":0})"},
        {"image with null shown size", image,
         R"({"type":"image","level":0,"id":"a1","file":"/p/a.png","width":640,"height":480,"showWidth":null,"showHeight":null})"},
        {"reals keep a fraction", shown,
         R"({"type":"image","level":0,"id":"a1","file":"/p/a.png","width":640,"height":480,"showWidth":300.0,"showHeight":150.5})"},
        {"code", code, R"({"type":"code","level":0,"code":"let x = `1`;\n","language":"javascript"})"},
        {"table keys and unequal rows", table,
         R"({"type":"table","level":0,"alignments":{"1":"center"},"rows":[[{"type":"text","level":0,"text":"a"},)"
         R"({"type":"image","level":0,"id":"i","file":"f","width":1,"height":2,"showWidth":null,"showHeight":null}],)"
         R"([{"type":"text","level":0,"text":"b"}]]})"},
        {"divider", line, R"({"type":"line","level":0})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(written(c.element), c.expected) << c.name;
}

// Two writers must agree byte for byte: appendJson, which adds text straight to a string, and the
// value tree behind written. A key added to one writer has to be added to the other at the same
// place.
TEST(ElementJson, DirectTextIsTheJsonValueText) {
    const char *stored[] = {
        R"({"newLine":true,"type":"title","level":-2,"url":"u\"\\/","indent":-1,"alignment":"a","childNote":"c","text":"t\u0001\u001f\b\f\n\r\t\u007f😀猫",)"
        R"("color":-1,"background":9223372036854775807,"bold":false,"italic":true,"lineThrough":false,"underline":true,"remark":false,)"
        R"("itemType":"check","checked":false,"children":[{"type":"text","level":0,"text":"x","itemType":"formula"}]})",
        R"({"type":"image","level":0,"id":"i","file":"f","width":-5,"height":0,"showWidth":0.1,"showHeight":1e21})",
        R"({"type":"image","level":0,"showWidth":-0.0,"showHeight":123456789.125})",
        R"({"type":"code","level":0,"code":"\u0000 ``` \"","language":""})",
        R"({"type":"table","level":0,"alignments":{"7":"right","0":"left"},"rows":[[],[{"type":"line","level":0},{"type":"x","level":0,"y":[1,{"z":null}]}]]})",
        R"({"type":"table","level":0})",
        R"({"type":"line","level":0})",
        R"({"type":"widget","level":1,"nested":{"a":[1.5,"\u0002"]}})",
    };
    for (const char *json : stored) {
        const auto element = ZovElement::parseJson(decodeElementJson(json));
        std::string direct;
        element->appendJson(direct);
        // The reference is the element's own tree output and not the stored text, so this test
        // says nothing about whether reading changed a value. The reread helper covers that.
        EXPECT_EQ(direct, written(*element)) << json;
    }
}

TEST(ElementJson, DocumentIsACompactArrayWithRawNonAscii) {
    ElementList elements;
    elements.push_back(std::make_unique<ZovTextElement>(QStringLiteral("中文 🀄 é")));
    elements.push_back(std::make_unique<LineElement>());
    const std::string json = elementsToJson(elements);
    EXPECT_EQ(json, "[{\"type\":\"text\",\"level\":0,\"text\":\"中文 🀄 é\"},{\"type\":\"line\",\"level\":0}]");
    EXPECT_EQ(json.find("\\u"), std::string::npos);
    EXPECT_EQ(elementsToJson(parseElementsJson(json)), json);
    EXPECT_TRUE(parseElementsJson("").empty());
    EXPECT_TRUE(parseElementsJson(R"({"type":"text","level":0})").empty()) << "not a list: no elements";
}

// Covers input that is accepted although it differs from what the editor writes. The expected text
// is what a load followed by a save leaves behind, so a case whose two strings differ marks a
// change that saving makes to a stored document.
TEST(ElementJson, ReadingRules) {
    struct Case {
        const char *name;
        std::string stored;
        std::string expected;
    };
    // Strictness differs by key. A newLine that is not true reads as false, yet "bold":"true" is
    // an error in ReadFailures. Image sizes and levels are cut toward zero, 12.9 to 12 and -3.5 to
    // -3, while an indent of 1.5 is an error there. For a repeated key the last value counts
    // before its kind is checked: "bold":"x" followed by "bold":true reads as true, and column
    // "1":5 followed by "1":"right" raises nothing.
    const Case cases[] = {
        {"newLine true", R"({"newLine":true,"type":"text","level":0})", R"({"newLine":true,"type":"text","level":0})"},
        {"newLine false is never written", R"({"newLine":false,"type":"text","level":0})", R"({"type":"text","level":0})"},
        {"newLine string true reads false", R"({"newLine":"true","type":"text","level":0})", R"({"type":"text","level":0})"},
        {"newLine 1 reads false", R"({"newLine":1,"type":"text","level":0})", R"({"type":"text","level":0})"},
        {"remark and underline both kept", R"({"type":"text","level":0,"text":"r","underline":false,"remark":true})",
         R"({"type":"text","level":0,"text":"r","underline":false,"remark":true})"},
        {"keys come back in stored order",
         R"({"checked":false,"itemType":"li","text":"t","level":1,"type":"quote","indent":2,"newLine":true})",
         R"({"newLine":true,"type":"quote","level":1,"indent":2,"text":"t","itemType":"li","checked":false})"},
        {"empty child list not written", R"({"type":"text","level":0,"children":[]})", R"({"type":"text","level":0})"},
        {"children with empty or no text dropped",
         R"({"type":"text","level":0,"children":[{"type":"text","level":0,"text":""},{"type":"text","level":0,"bold":true},)"
         R"({"type":"text","level":0,"text":"k"}]})",
         R"({"type":"text","level":0,"children":[{"type":"text","level":0,"text":"k"}]})"},
        {"null optional values read as unset", R"({"type":"text","level":0,"url":null,"bold":null,"children":null})",
         R"({"type":"text","level":0})"},
        {"image without id reads 0", R"({"type":"image","level":0})",
         R"({"type":"image","level":0,"id":"0","file":"","width":0,"height":0,"showWidth":null,"showHeight":null})"},
        {"image null id and file", R"({"type":"image","level":0,"id":null,"file":null,"width":null})",
         R"({"type":"image","level":0,"id":"0","file":"","width":0,"height":0,"showWidth":null,"showHeight":null})"},
        {"real width truncated, integer shown size a real",
         R"({"type":"image","level":0,"id":"a","file":"f","width":12.9,"height":-3.5,"showWidth":300,"showHeight":0})",
         R"({"type":"image","level":0,"id":"a","file":"f","width":12,"height":-3,"showWidth":300.0,"showHeight":0.0})"},
        {"real level truncated", R"({"type":"title","level":2.9,"text":"T"})", R"({"type":"title","level":2,"text":"T"})"},
        {"table alignment on column 1", R"({"type":"table","level":0,"alignments":{"1":"center"},"rows":[[{"type":"line","level":0}]]})",
         R"({"type":"table","level":0,"alignments":{"1":"center"},"rows":[[{"type":"line","level":0}]]})"},
        {"alignment keys read as decimal", R"({"type":"table","level":0,"alignments":{"02":"right"," 3":"left"}})",
         R"({"type":"table","level":0,"alignments":{"2":"right","3":"left"}})"},
        {"table without alignments or rows", R"({"type":"table","level":0})", R"({"type":"table","level":0})"},
        {"divider keeps nothing else", R"({"type":"line","level":3,"indent":2,"url":"u"})", R"({"type":"line","level":0})"},
        {"divider needs no level", R"({"type":"line"})", R"({"type":"line","level":0})"},
        {"unknown kind kept whole",
         R"({"type":"video","level":0,"src":"v.mp4","meta":{"w":1.0,"tags":["a",null]},"big":18446744073709551615})",
         R"({"type":"video","level":0,"src":"v.mp4","meta":{"w":1.0,"tags":["a",null]},"big":18446744073709551615})"},
        {"split is not a stored kind", R"({"type":"split","level":0,"x":1})", R"({"type":"split","level":0,"x":1})"},
        {"a repeated key: first place, last value", R"({"type":"text","level":0,"text":"a","bold":"x","text":"b","bold":true})",
         R"({"type":"text","level":0,"text":"b","bold":true})"},
        {"a repeated column", R"({"type":"table","level":0,"alignments":{"1":5,"0":"left","1":"right"}})",
         R"({"type":"table","level":0,"alignments":{"1":"right","0":"left"}})"},
        {"a repeated key inside an unknown kind", R"({"type":"w","level":0,"a":1,"b":{"c":1,"c":-0},"a":2})",
         R"({"type":"w","level":0,"a":2,"b":{"c":0}})"},
        {"an integer past 64 bits reads as a real", R"({"type":"w","level":0,"n":123456789012345678901234})",
         R"({"type":"w","level":0,"n":1.2345678901234569e+23})"},
        {"colours as signed and unsigned 32-bit", R"({"type":"text","level":0,"text":"c","color":-16777216,"background":4294967295})",
         R"({"type":"text","level":0,"text":"c","color":-16777216,"background":4294967295})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            EXPECT_EQ(reread(c.stored), c.expected);
        } catch (const std::exception &e) {
            // An exception becomes a failure of this one case, with its name from SCOPED_TRACE,
            // and the loop goes on to the remaining cases.
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(ElementJson, ReadFailures) {
    struct Case {
        const char *name;
        std::string stored;
        // For nested input this is the innermost key at fault: a child that is a string is blamed
        // on "children", but a child object lacking its level is blamed on "level".
        const char *key; // named by the message
    };
    // Numbers that do not fit must fail and not wrap. 4294967296 is 2^32 and would become level 0
    // if cut to 32 bits; 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit colour, although
    // an unknown kind keeps that same number in ReadingRules.
    const Case cases[] = {
        {"missing type", R"({"level":0})", "type"},
        {"type not a string", R"({"type":5,"level":0})", "type"},
        {"missing level", R"({"type":"text"})", "level"},
        {"level a string", R"({"type":"text","level":"1"})", "level"},
        {"level out of range", R"({"type":"text","level":1e300})", "level"},
        {"level past int", R"({"type":"text","level":4294967296})", "level"},
        {"string under bold", R"({"type":"text","level":0,"bold":"true"})", "bold"},
        {"colour a string", R"({"type":"text","level":0,"color":"red"})", "color"},
        {"colour a real", R"({"type":"text","level":0,"color":1.5})", "color"},
        {"colour past 64 bits", R"({"type":"text","level":0,"color":18446744073709551615})", "color"},
        {"indent a real", R"({"type":"text","level":0,"indent":1.5})", "indent"},
        {"url a number", R"({"type":"text","level":0,"url":1})", "url"},
        {"code without code", R"({"type":"code","level":0,"language":"c"})", "code"},
        {"code without language", R"({"type":"code","level":0,"code":"x"})", "language"},
        {"code null language", R"({"type":"code","level":0,"code":"x","language":null})", "language"},
        {"children not a list", R"({"type":"text","level":0,"children":{}})", "children"},
        {"child not an object", R"({"type":"text","level":0,"children":["x"]})", "children"},
        {"child without level", R"({"type":"text","level":0,"children":[{"type":"text","text":"x"}]})", "level"},
        {"row not a list", R"({"type":"table","level":0,"rows":[{}]})", "rows"},
        {"cell not an object", R"({"type":"table","level":0,"rows":[[1]]})", "rows"},
        {"cell with a bad value", R"({"type":"table","level":0,"rows":[[{"type":"text","level":0,"italic":0}]]})", "italic"},
        {"alignment key not decimal", R"({"type":"table","level":0,"alignments":{"x":"left"}})", "alignments"},
        {"alignment not a string", R"({"type":"table","level":0,"alignments":{"1":2}})", "alignments"},
        {"image id a number", R"({"type":"image","level":0,"id":7})", "id"},
        {"image shown size a string", R"({"type":"image","level":0,"showWidth":"300"})", "showWidth"},
        {"unknown kind without level", R"({"type":"video"})", "level"},
        {"not an object", R"([1])", "element"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            reread(c.stored);
            // Reached when reread returns normally. ADD_FAILURE records the problem without
            // throwing, so the catch below is not entered and the next case still runs.
            ADD_FAILURE() << "read without error";
        } catch (const ElementJsonError &e) {
            // One kind covers a missing key, a wrong type and an out-of-range number alike, so
            // callers can tell these apart by the message and not by the kind.
            EXPECT_EQ(e.kind(), ElementJsonError::Kind::wrongKind);
            // The key is searched for together with its quotes, so that a word such as code or
            // level in the wording of the message does not count as naming the key.
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + c.key + "\""), std::string::npos) << e.what();
        }
    }
}

TEST(ElementJson, LengthsAndChildOffsets) {
    ZovTextElement formula(QStringLiteral("x^2"));
    formula.itemType = QStringLiteral("formula");
    // The constructor already places the children; no calcLength call follows. The own text takes
    // positions 0 and 1, "cd" starts at 2, and the formula starts at 4 and counts as 1 however
    // long its source is, so the total is 2 + 2 + 1 = 5.
    ZovTextElement element(QStringLiteral("ab"), {textRun(QStringLiteral("cd")), formula});
    EXPECT_EQ(element.length, 5);
    ASSERT_EQ(element.children.size(), 2u);
    EXPECT_EQ(element.children[0].offset, 2);
    EXPECT_EQ(element.children[1].offset, 4);
    EXPECT_EQ(element.children[1].length, 1);
    EXPECT_TRUE(element.children[1].isLeafItem());

    // The same read from JSON; an emoji is two positions, an inline image one.
    const auto read = ZovTextElement::fromJson(decodeElementJson(
        R"({"type":"text","level":0,"text":"😀","children":[{"type":"text","level":0,"text":"猫"},)"
        R"({"type":"text","level":0,"text":"pic.png","itemType":"image"},{"type":"text","level":0,"text":"z"}]})"));
    // The emoji takes 2 UTF-16 code units, the Chinese character 1, the image 1 despite its
    // seven-character text, and "z" 1. The sum is 5 and the children start at 2, 3 and 4.
    EXPECT_EQ(read.length, 5);
    EXPECT_EQ(read.children[0].offset, 2);
    EXPECT_EQ(read.children[1].offset, 3);
    EXPECT_EQ(read.children[2].offset, 4);

    // A leaf stops: its own children add nothing.
    ZovTextElement leaf(QStringLiteral("f"), {textRun(QStringLiteral("ignored"))});
    // The item type is set after construction, so the lengths have to be calculated again. As
    // ordinary text this would be 1 + 7 = 8 long; as a formula it is 1. The argument of calcLength
    // becomes the element's own offset.
    leaf.itemType = QStringLiteral("formula");
    EXPECT_EQ(leaf.calcLength(7), 1);
    EXPECT_EQ(leaf.offset, 7);
}

TEST(ElementJson, CopyPropertiesAndImageCopy) {
    ZovTextElement from(QStringLiteral("x"));
    from.offset = 3;
    from.newLine = true;
    from.type = QStringLiteral("quote");
    from.level = 2;
    from.url = QStringLiteral("u");
    from.indent = 1;
    from.alignment = QStringLiteral("right");
    from.childNote = QStringLiteral("n");
    from.checked = true;
    ZovImageElement to(QStringLiteral("i"), QStringLiteral("f"), 1, 2);
    // Source and target are of different classes, a text and an image, so this copies properties
    // that both kinds share. The type is among them: the image object ends up with type "quote".
    to.copyProperties(from);
    EXPECT_EQ(to.offset, 3);
    EXPECT_TRUE(to.newLine);
    EXPECT_EQ(to.type, QStringLiteral("quote"));
    EXPECT_EQ(to.level, 2);
    EXPECT_EQ(to.url, QStringLiteral("u"));
    EXPECT_EQ(to.indent, 1);
    EXPECT_EQ(to.alignment, QStringLiteral("right"));
    EXPECT_EQ(to.childNote, QStringLiteral("n"));
    EXPECT_FALSE(to.checked.has_value()) << "checked is not a copied property";

    ZovImageElement image(QStringLiteral("id"), QStringLiteral("file"), 10, 20, 5.0, std::nullopt, QStringLiteral("note"), true);
    image.indent = 2;
    image.alignment = QStringLiteral("center");
    const ZovImageElement copy = image.copy();
    // The indent, the file and the sizes come through. The expected bytes have no alignment,
    // although the source image was given one, and the note and checked mark passed to the
    // constructor are gone from the copy as well.
    EXPECT_EQ(written(copy),
              R"({"type":"image","level":0,"indent":2,"id":"id","file":"file","width":10,"height":20,"showWidth":5.0,"showHeight":null})");
    EXPECT_FALSE(copy.childNote.has_value());
    EXPECT_FALSE(copy.checked.has_value());
}

TEST(ElementJson, ClonesAreDeep) {
    auto table = std::make_unique<ZovTableElement>();
    table->rows.emplace();
    TableRow row;
    row.push_back(std::make_unique<ZovTextElement>(QStringLiteral("a")));
    table->rows->push_back(std::move(row));
    auto copy = table->clone();
    // The original is changed after cloning. A clone that shared its cells would now show
    // "changed" too. The cast is valid because this cell was created as a ZovTextElement a few
    // lines above.
    static_cast<ZovTextElement &>(*(*table->rows)[0][0]).text = QStringLiteral("changed");
    EXPECT_EQ(written(*copy), R"({"type":"table","level":0,"rows":[[{"type":"text","level":0,"text":"a"}]]})");
}
