// Block maps of elements: entries, their order, and the runs of the CRDT text.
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

// A block map put into a document, so that its entries are applied.
struct IntegratedMap {
    // The holder keeps the document alive for as long as the map is examined. The initialiser runs
    // before the constructor body, which needs the document to insert into.
    std::shared_ptr<crdt::YDoc> doc = std::make_shared<crdt::YDoc>();
    std::shared_ptr<crdt::YMap> map;

    explicit IntegratedMap(std::shared_ptr<crdt::YMap> m) : map(std::move(m)) {
        // Uses the member map, because the parameter m has been moved from and is empty by now.
        // The map is put at the front of the new document's array.
        doc->getArray()->insert(0, {crdt::YValue(map)});
    }
    // Keeps the order in which the map enumerates its entries. The tests compare whole vectors, so
    // an entry added in a different place fails them even when the contents agree.
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto &[key, value] : map->typeMapEnumerateValues())
            out.push_back(key.toStdString());
        return out;
    }
    // Callers use the result without checking it, so the key must name an entry that holds a CRDT
    // text: "text" in a text block, "code" in a code block.
    std::shared_ptr<crdt::YText> text(const char *key = "text") const { return map->get(QString::fromLatin1(key)).as<crdt::YText>(); }
    Json delta(const char *key = "text") const { return crdt::deltaToJson(text(key)->toDelta()); }
};

ZovTextElement ymapRun(const QString &text) { return ZovTextElement(text); }

ZovTextElement ymapFormula(const QString &source) {
    ZovTextElement f(source);
    f.itemType = QStringLiteral("formula");
    // The item type is set after construction, when the length was still counted from the source.
    // Recalculating turns the 3 of "x^2" into the 1 of an embed.
    f.calcLength();
    return f;
}

} // namespace

TEST(ElementYMap, BoldParentGivesItsStyleAndTheFormulaIsOneEmbed) {
    ZovTextElement element(QStringLiteral("ab"), {ymapRun(QStringLiteral("cd")), ymapFormula(QStringLiteral("x^2"))});
    element.bold = true;
    IntegratedMap m(element.getYMap());
    // The parent's own "ab" and the child's "cd" get the same attributes and merge into one run.
    // toString leaves the embed out, giving four characters, while length counts it as one
    // position, giving five.
    EXPECT_EQ(m.text()->toString(), QStringLiteral("abcd"));
    EXPECT_EQ(m.text()->length, 5);
    EXPECT_EQ(m.delta(), Json::parse(R"([{"insert":"abcd","attributes":{"bold":true}},)"
                                     R"({"insert":{"itemType":"formula","text":"x^2"}}])"));
    // Here "text" stands before "bold" because the element has text of its own. In the cases of
    // the next test the element has only children or nothing, and "text" comes last.
    EXPECT_EQ(m.keys(), (std::vector<std::string>{"type", "level", "text", "bold"})) << "own text keeps its place";
}

TEST(ElementYMap, TextMapEntries) {
    struct Case {
        const char *name;
        ZovTextElement element;
        std::vector<std::string> keys;
        Json entries; // without "text"
        Json delta;
    };
    auto make = [](auto setup) {
        ZovTextElement e;
        setup(e);
        // The setup functions change children and item types directly, which leaves the lengths
        // from construction out of date. The runs are placed by position, so the lengths are
        // renewed before the map is built.
        e.calcLength();
        return e;
    };
    // A run's attributes come from its own values first and then from the parent's. With parent
    // colour 1 and italic, and child colour 2 and bold false, the run gets colour 2, bold false
    // and italic. A false is passed on as false, not dropped. The parent's remark stays an entry
    // of the map and does not reach the runs.
    const Case cases[] = {
        {"neither text nor children", ZovTextElement(), {"type", "level", "text"}, Json{{"type", "text"}, {"level", 0}},
         Json::array()},
        {"remark true and underline false",
         make([](ZovTextElement &e) {
             e.remark = true;
             e.underline = false;
             e.children.push_back(ymapRun(QStringLiteral("r")));
         }),
         {"type", "level", "underline", "remark", "text"},
         Json{{"type", "text"}, {"level", 0}, {"underline", false}, {"remark", true}},
         Json::parse(R"([{"insert":"r","attributes":{"underline":false}}])")},
        {"a link run carries url, a plain run nothing",
         make([](ZovTextElement &e) {
             auto link = ymapRun(QStringLiteral("链接"));
             link.url = QStringLiteral("https://a.cn");
             e.children = {link, ymapRun(QStringLiteral("后"))};
         }),
         {"type", "level", "text"}, Json{{"type", "text"}, {"level", 0}},
         Json::parse(R"([{"insert":"链接","attributes":{"url":"https://a.cn"}},{"insert":"后"}])")},
        {"base keys first, then the style and item entries",
         make([](ZovTextElement &e) {
             e.newLine = true;
             e.type = QStringLiteral("quote");
             e.level = 1;
             e.url = QStringLiteral("u");
             e.indent = 2;
             e.alignment = QStringLiteral("right");
             e.childNote = QStringLiteral("n");
             e.color = 0xFF112233;
             e.background = 0xFF445566;
             e.italic = true;
             e.lineThrough = false;
             e.itemType = QStringLiteral("check");
             e.checked = false;
         }),
         {"newLine", "type", "level", "url", "indent", "alignment", "childNote", "color", "background", "italic",
          "lineThrough", "itemType", "checked", "text"},
         Json{{"newLine", true}, {"type", "quote"}, {"level", 1}, {"url", "u"}, {"indent", 2}, {"alignment", "right"},
              {"childNote", "n"}, {"color", 0xFF112233}, {"background", 0xFF445566}, {"italic", true},
              {"lineThrough", false}, {"itemType", "check"}, {"checked", false}},
         Json::array()},
        {"a child's own style wins, the rest is the parent's",
         make([](ZovTextElement &e) {
             e.color = 1;
             e.italic = true;
             auto child = ymapRun(QStringLiteral("c"));
             child.color = 2;
             child.bold = false;
             e.children = {child};
         }),
         {"type", "level", "color", "italic", "text"}, Json{{"type", "text"}, {"level", 0}, {"color", 1}, {"italic", true}},
         Json::parse(R"([{"insert":"c","attributes":{"color":2,"bold":false,"italic":true}}])")},
        {"a plain run after a styled one takes no style, emoji and CJK count in code units",
         make([](ZovTextElement &e) {
             auto styled = ymapRun(QStringLiteral("😀猫"));
             styled.bold = true;
             // "😀猫" is 2 + 1 = 3 code units, so "x" goes in at 3, the formula at 4 and "z" at 5.
             // Counting characters instead would put "x" at 2, inside the styled run.
             e.children = {styled, ymapRun(QStringLiteral("x")), ymapFormula(QStringLiteral("y")), ymapRun(QStringLiteral("z"))};
         }),
         {"type", "level", "text"}, Json{{"type", "text"}, {"level", 0}},
         Json::parse(R"([{"insert":"😀猫","attributes":{"bold":true}},{"insert":"x"},)"
                     R"({"insert":{"itemType":"formula","text":"y"}},{"insert":"z"}])")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IntegratedMap m(c.element.getYMap());
        EXPECT_EQ(m.keys(), c.keys);
        Json entries = m.map->toJsonMap();
        // The CRDT text is checked through its delta, which shows attributes and embeds. It is
        // taken out here so that c.entries can list just the plain entries.
        entries.erase("text");
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(m.delta(), c.delta);
    }
}

TEST(ElementYMap, InlineImageRunDoesNotSplitTheNextRun) {
    // An inline image counts as one position in the element, but its run goes into the
    // text as its text; the next run follows it, not lands inside it.
    ZovTextElement image(QStringLiteral("pic.png"));
    image.itemType = QStringLiteral("image");
    // In element positions the image is at 2 with length 1, so "cd" has offset 3. The text
    // receives the seven characters of "pic.png", however, and inserting at 3 would give
    // "abpcdic.png". The insert position has to follow the characters written so far.
    ZovTextElement element(QStringLiteral("ab"), {image, ymapRun(QStringLiteral("cd"))});
    IntegratedMap m(element.getYMap());
    EXPECT_EQ(m.text()->toString(), QStringLiteral("abpic.pngcd"));
}

TEST(ElementYMap, CodeMapHasThreeEntries) {
    ZovCodeElement code(QStringLiteral("print('hi')\n# 注释"), QStringLiteral("python"));
    // Set to show that the level is left out of a code block's map, unlike the maps of texts and
    // images. The expected keys have no "level".
    code.level = 3;
    IntegratedMap m(code.getYMap());
    EXPECT_EQ(m.keys(), (std::vector<std::string>{"type", "code", "language"}));
    // A code block inside a list item also keeps its indent.
    code.indent = 1;
    EXPECT_EQ(IntegratedMap(code.getYMap()).keys(), (std::vector<std::string>{"type", "code", "language", "indent"}));
    EXPECT_EQ(m.map->get(QStringLiteral("type")), crdt::YValue(QStringLiteral("code")));
    EXPECT_EQ(m.text("code")->toString(), code.code);
    EXPECT_EQ(m.map->get(QStringLiteral("language")), crdt::YValue(QStringLiteral("python")));

    // Null strings still produce a text entry, of length 0, so code that looks up "code" in a
    // block finds something to edit.
    IntegratedMap empty(ZovCodeElement(QString(), QString()).getYMap());
    EXPECT_EQ(empty.text("code")->length, 0);
}

TEST(ElementYMap, TableMaps) {
    IntegratedMap bare(ZovTableElement().getYMap());
    // The map holds both containers even when the element has neither, whereas the JSON of the
    // same table leaves both keys out. Edits to the map thus find an array and a map in place.
    EXPECT_EQ(bare.keys(), (std::vector<std::string>{"type", "alignments", "rows"}));
    EXPECT_EQ(bare.map->toJsonMap(), Json::parse(R"({"type":"table","alignments":{},"rows":[]})"));

    ZovTableElement table;
    table.level = 2;
    table.alignments = ColumnAlignments{{2, QStringLiteral("right")}, {0, QStringLiteral("center")}};
    table.rows.emplace();
    TableRow row;
    row.push_back(std::make_unique<ZovTextElement>(QStringLiteral("格")));
    row.push_back(std::make_unique<ZovImageElement>(QStringLiteral("img"), QStringLiteral("/a.png"), 3, 4, 1.5));
    table.rows->push_back(std::move(row));
    // An empty row stays in the map as an empty array, so the indexes of the rows after it would
    // not shift. The table's level of 2 does not appear in the expected map.
    table.rows->push_back(TableRow());
    IntegratedMap m(table.getYMap());
    EXPECT_EQ(m.map->toJsonMap(),
              Json::parse(R"({"type":"table","alignments":{"2":"right","0":"center"},"rows":[[{"type":"text","level":0,"text":"格"},)"
                          R"({"type":"image","level":0,"id":"img","file":"/a.png","width":3,"height":4,"showWidth":1.5,"showHeight":null}],[]]})"));
    auto cells = m.map->get(QStringLiteral("rows")).as<crdt::YArray>()->get(0).as<crdt::YArray>();
    auto imageCell = cells->get(1).as<crdt::YMap>();
    // The lines below go through this pointer, so the test stops here if the cell is not a map.
    ASSERT_TRUE(imageCell);
    std::vector<std::string> imageKeys;
    for (const auto &[key, value] : imageCell->typeMapEnumerateValues())
        imageKeys.push_back(key.toStdString());
    EXPECT_EQ(imageKeys, (std::vector<std::string>{"type", "level", "id", "file", "width", "height", "showWidth", "showHeight"}));
    EXPECT_TRUE(cells->get(0).as<crdt::YMap>()->get(QStringLiteral("text")).as<crdt::YText>()) << "a text cell keeps its CRDT text";
}

TEST(ElementYMap, ImageDividerAndUnknownMapsCopyTheirJson) {
    ZovImageElement image(QStringLiteral("a"), QStringLiteral("/f.png"), 640, 480, 320.0);
    image.indent = 1;
    IntegratedMap imageMap(image.getYMap());
    EXPECT_EQ(imageMap.map->toJsonMap(), image.toJson());
    // The kind is checked apart from the value: a shown size has to remain a real in the map even
    // when it is a whole number such as 320.
    EXPECT_EQ(imageMap.map->get(QStringLiteral("showWidth")).kind(), crdt::YValue::Kind::Double);
    EXPECT_TRUE(imageMap.map->containsKey(QStringLiteral("showHeight"))) << "a null entry is an entry";

    IntegratedMap lineMap(LineElement().getYMap());
    EXPECT_EQ(lineMap.map->toJsonMap(), Json::parse(R"({"type":"line","level":0})"));

    const auto unknown = ZovElement::parseJson(Json::parse(R"({"type":"video","level":0,"src":"v","meta":{"a":[1,2.5]}})"));
    IntegratedMap unknownMap(unknown->getYMap());
    EXPECT_EQ(unknownMap.keys(), (std::vector<std::string>{"type", "level", "src", "meta"}));
    // A kind without a class of its own goes into the map with its nested values intact, including
    // the object in "meta" and the mix of integer and real in its list.
    EXPECT_EQ(unknownMap.map->toJsonMap(), unknown->toJson());
}
