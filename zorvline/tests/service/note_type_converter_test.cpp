// Note content between rich text, mind maps, Markdown and block-editor JSON,
// through a real rich-text controller, the mind-map document and the block
// editor's Markdown reader; and the note type tests.
#include "fake_maker_server/fake_maker_server.h"
#include "service_fixture.h"
#include "features/files/service/file/file_service.h"
#include "features/files/service/content_file_uuid_extractor.h"
#include "features/note/service/note_type_converter.h"
#include "features/note/service/note_utils.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorvline_shared/outside_json.h"

#include <QBuffer>
#include <QImage>

using namespace zorv;

namespace zorv {

// Reaches the converter's private steps.
class NoteTypeConverterTest : public ServiceTest {
protected:
    // Each TEST_F body is a class derived from this fixture, and C++ friendship does not pass to
    // derived classes. The tests therefore go through these protected forwarders instead of naming
    // the private functions themselves.
    static std::optional<QString> markdownToMindMap(const QString &markdown, const QString &title) {
        return NoteTypeConverter::_markdownToMindMap(markdown, title);
    }
    static std::optional<QString> mindMapToMarkdown(const QString &content) {
        return NoteTypeConverter::_mindMapToMarkdown(content);
    }
    static std::optional<QString> legacyRichTextToMarkdown(const QString &content) {
        return NoteTypeConverter::_legacyRichTextToMarkdown(content);
    }
    // Each node's content with the content of its parent ("" for the root).
    static QStringList tree(const QString &mapJson) {
        // Works in two passes: the first collects content by uuid, the second looks up each
        // parent. A child may therefore stand before its parent in the list. The map needs at
        // least one node, because the first is also checked to be the primary root.
        const auto document = mindmap::MindDocument::fromJson(parseOutsideJson(mapJson));
        QHash<QString, QString> contentOf;
        for (const auto &info : document->nodes)
            contentOf.insert(info->uuid, info->content.value_or(QString()));
        QStringList out;
        for (const auto &info : document->nodes)
            out << (info->parentId ? contentOf.value(*info->parentId) : QStringLiteral("<root>")) + QStringLiteral(" > ") +
                       info->content.value_or(QString());
        EXPECT_EQ(document->primaryRootId, document->nodes.front()->uuid);
        return out;
    }
    // Takes the JSON from a controller rather than a handwritten string, so the tests feed the
    // converter what the editor itself produces.
    static QString richTextOf(const QString &markdown) {
        richtext::ZorvRichTextController controller;
        controller.loadMarkdown(markdown);
        return controller.toJson();
    }
    // A map written by hand: records {uuid, parentId, content} in list order.
    static QString mapOf(const QList<QStringList> &records) {
        // An empty string in a record stands for JSON null: as parentId it marks a root, as
        // content it makes a node without text.
        Json nodes = Json::array();
        for (const QStringList &r : records) {
            Json node = Json::object();
            node["uuid"] = r[0].toStdString();
            node["parentId"] = r[1].isEmpty() ? Json(nullptr) : Json(r[1].toStdString());
            node["content"] = r[2].isEmpty() ? Json(nullptr) : Json(r[2].toStdString());
            nodes.push_back(node);
        }
        // The first record supplies the primary root, so the list must not be empty and the root
        // must come first.
        return QString::fromStdString(Json{{"primaryRootId", records.first()[0].toStdString()}, {"nodes", nodes}}.dump());
    }
};

} // namespace zorv

TEST_F(NoteTypeConverterTest, MarkdownLinesBecomeNodesByLevel) {
    // The title becomes the root. Headings nest by level and list items by indent, but the two do
    // not mix: after "## B", the item "- c" hangs from the root, not from B, and only the indented
    // "- d" goes below c. A plain line returns to the root in the same way. In the last case seven
    // lines give six nodes, since a lone "-" has no text; "- 1.5 kg" loses its dash, and the rest
    // is not taken for a numbered item.
    const struct {
        const char *name;
        QString markdown;
        QStringList expected;
    } cases[] = {
        {"headings and list items", QStringLiteral("# A\n## B\n- c\n  - d"),
         {"<root> > 标题", "标题 > A", "A > B", "标题 > c", "c > d"}},
        {"a heading without a blank", QStringLiteral("#tag"), {"<root> > 标题", "标题 > tag"}},
        {"a numbered item and a blank line", QStringLiteral("1. first\n   \n"), {"<root> > 标题", "标题 > first"}},
        {"a plain line after a heading is its sibling", QStringLiteral("# A\n正文 😀"),
         {"<root> > 标题", "标题 > A", "标题 > 正文 😀"}},
        // A marker counts only before a blank or the line's end.
        {"text that starts like a marker", QStringLiteral("**bold** text\n-5 °C\n1.5 kg\n+1\n- c\n-\n- 1.5 kg"),
         {"<root> > 标题", "标题 > **bold** text", "标题 > -5 °C", "标题 > 1.5 kg", "标题 > +1", "标题 > c",
          "标题 > 1.5 kg"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> map = markdownToMindMap(c.markdown, QStringLiteral("标题"));
        // An ASSERT leaves the whole test, so later cases do not run after a failure here; the
        // next line dereferences the map and needs it.
        ASSERT_TRUE(map);
        EXPECT_EQ(tree(*map), c.expected);
    }
    // Without Markdown there is no map, not even one holding just the title.
    EXPECT_FALSE(markdownToMindMap(QString(), QStringLiteral("t")));
}

TEST_F(NoteTypeConverterTest, NodesBecomeHeadingsDepthFirst) {
    // A node's depth sets its number of # signs: depth mod 6, plus 1. Depth 5 gives six signs, the
    // most Markdown allows, and depth 6 gives one again. In the second case X has text of its own
    // but goes too, because its parent S has none.
    const struct {
        const char *name;
        QString map;
        std::optional<QString> markdown;
    } cases[] = {
        {"children and grandchildren",
         mapOf({{"r", "", "R"}, {"s", "r", "S"}, {"t", "r", "T"}, {"u", "t", "U"}}), QStringLiteral("# R\n## S\n## T\n### U")},
        {"a node without text drops its subtree",
         mapOf({{"r", "", "R"}, {"s", "r", ""}, {"x", "s", "X"}, {"t", "r", "T"}}), QStringLiteral("# R\n## T")},
        {"depth 6 starts again at one #",
         mapOf({{"0", "", "d0"}, {"1", "0", "d1"}, {"2", "1", "d2"}, {"3", "2", "d3"}, {"4", "3", "d4"}, {"5", "4", "d5"},
                {"6", "5", "d6"}}),
         QStringLiteral("# d0\n## d1\n### d2\n#### d3\n##### d4\n###### d5\n# d6")},
        {"not a map", QStringLiteral("[1]"), std::nullopt},
        {"empty", QString(), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Compares optionals, so a conversion that returned an empty string where no value is
        // expected would fail.
        EXPECT_EQ(mindMapToMarkdown(c.map), c.markdown);
    }
}

// A chain synced from another device may be as deep as it likes.
TEST_F(NoteTypeConverterTest, AHundredThousandDeepChainIsWrittenWithoutRecursion) {
    // Deep enough that one call frame per level would be likely to exhaust the stack. The JSON
    // itself stays flat, since nodes name their parent by id, so it is the walk over the tree that
    // is tested and not the parser.
    constexpr int kDepth = 100000;
    QString json = QStringLiteral("{\"primaryRootId\":\"n0\",\"nodes\":[");
    for (int i = 0; i < kDepth; ++i) {
        if (i)
            json += u',';
        // arg() replaces every %1 at once, so one number fills both uuid and content, and the
        // second call fills %2. Node 5 becomes uuid n5, parentId n4, content n5. Node 0 has no
        // parentId and is the root.
        json += i ? QStringLiteral("{\"uuid\":\"n%1\",\"parentId\":\"n%2\",\"content\":\"n%1\"}").arg(i).arg(i - 1)
                  : QStringLiteral("{\"uuid\":\"n0\",\"content\":\"n0\"}");
    }
    json += QStringLiteral("]}");
    const std::optional<QString> markdown = mindMapToMarkdown(json);
    ASSERT_TRUE(markdown);
    const QStringList lines = markdown->split(u'\n');
    // One line per node shows that nothing was dropped on the way down.
    ASSERT_EQ(lines.size(), kDepth);
    EXPECT_EQ(lines[1], QStringLiteral("## n1"));
    // Depth 6 is where the heading level wraps: 6 mod 6 is 0, which gives a single #.
    EXPECT_EQ(lines[6], QStringLiteral("# n6"));
    EXPECT_EQ(lines.last(), QStringLiteral("#### n99999")); // depth 99,999 mod 6 is 3
    // The content reader walks the same chain.
    EXPECT_TRUE(ContentFileUuidExtractor::extractFileUuids(json, QStringLiteral("mindmap")).isEmpty());
}

TEST_F(NoteTypeConverterTest, RichTextToMindMapAndBackThroughARealController) {
    const QString richText = richTextOf(QStringLiteral("# 计划\n\n## 第一步\n\n正文 😀\n"));
    EXPECT_EQ(test::run(NoteTypeConverter::richTextToMarkdown(richText)), QStringLiteral("# 计划\n\n## 第一步\n\n正文 😀"));
    const std::optional<QString> map = test::run(NoteTypeConverter::richTextToMindMap(richText, QStringLiteral("笔记")));
    ASSERT_TRUE(map);
    EXPECT_EQ(tree(*map), (QStringList{"<root> > 笔记", "笔记 > 计划", "计划 > 第一步", "笔记 > 正文 😀"}));

    // The way back does not restore the first note. The title is now the top heading, each heading
    // has moved down one level, and the paragraph has become a heading, because a map keeps only
    // nodes and their depth.
    const std::optional<QString> back = test::run(NoteTypeConverter::mindMapToRichText(*map, spaceId));
    ASSERT_TRUE(back);
    richtext::ZorvRichTextController controller;
    // Loading the result into a fresh controller shows that it is real rich-text JSON before its
    // Markdown is compared.
    ASSERT_TRUE(controller.tryLoadJsonAuto(*back).succeeded());
    EXPECT_EQ(controller.toMarkdown().trimmed(), QStringLiteral("# 笔记\n\n## 计划\n\n### 第一步\n\n## 正文 😀"));

    // The older block array goes through the controller too, and by the legacy path alone.
    editor::ElementList elements;
    elements.push_back(std::make_unique<editor::ZovTextElement>(QStringLiteral("旧格式")));
    const QString legacy = QString::fromStdString(editor::elementsToJson(elements));
    EXPECT_EQ(test::run(NoteTypeConverter::richTextToMarkdown(legacy)), QStringLiteral("旧格式"));
    EXPECT_EQ(legacyRichTextToMarkdown(legacy), QStringLiteral("旧格式"));

    // Covers no text, JSON of the wrong kind, an object with unknown keys, text that is not JSON,
    // and 600 arrays nested in one another. All three conversions must answer each with no value;
    // an exception would fail the test as well.
    for (const QString &nothing : {QString(), QStringLiteral("42"), QStringLiteral("{\"foo\":1}"), QStringLiteral("not json"),
                                   QString(600, u'[') + QString(600, u']')}) {
        // Cut to 20 characters so that the 1200 brackets of the last input do not flood a failure
        // message.
        SCOPED_TRACE(nothing.left(20).toStdString());
        EXPECT_FALSE(test::run(NoteTypeConverter::richTextToMarkdown(nothing)));
        EXPECT_FALSE(test::run(NoteTypeConverter::richTextToMindMap(nothing, QStringLiteral("t"))));
        EXPECT_FALSE(test::run(NoteTypeConverter::mindMapToRichText(nothing, spaceId)));
    }
}

TEST_F(NoteTypeConverterTest, TypeTests) {
    // The two tests match differently. "mind" counts anywhere in the type and in any case, so
    // "xMINDy" passes. For drawing boards, blanks, hyphens and underscores are ignored, but the
    // remainder must match as a whole: "d-r a_w" becomes "draw" and passes, while "drawing" does
    // not.
    const struct {
        const char *type;
        bool mind;
        bool draw;
    } cases[] = {
        {"mind", true, false},     {"MindMap", true, false},  {" mindmap ", true, false}, {"xMINDy", true, false},
        {"draw", false, true},     {" DrawBoard ", false, true}, {"draw_board", false, true}, {"d-r a_w", false, true},
        {"drawing", false, false}, {"richtext", false, false}, {"", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(NoteTypeConverter::isMindMapNote(QString::fromUtf8(c.type)), c.mind);
        EXPECT_EQ(NoteTypeConverter::isDrawBoardNote(QString::fromUtf8(c.type)), c.draw);
    }
}

TEST_F(NoteTypeConverterTest, BlockEditorJsonToMarkdown) {
    // Builds a block array with one text block per string, using the editor's own serializer.
    const auto textArray = [](std::initializer_list<const char *> texts) {
        editor::ElementList elements;
        for (const char *t : texts)
            elements.push_back(std::make_unique<editor::ZovTextElement>(QString::fromUtf8(t)));
        return QString::fromStdString(editor::elementsToJson(elements));
    };
    EXPECT_EQ(test::run(NoteUtils::convertNoteToMarkdown(textArray({"a", "b", "c"}))), QStringLiteral("a\n\nb\n\nc"));
    // An empty block reads as nothing in Markdown and is left out.
    EXPECT_EQ(test::run(NoteUtils::convertNoteToMarkdown(textArray({"a", "", "c"}))), QStringLiteral("a\n\nc"));
    // Callers have several outcomes to handle: valid JSON that is not an array gives an empty
    // string, missing input gives no value, and both broken JSON and an array item that is not a
    // block throw. The converter's richTextToMarkdown() differs, returning no value for unusable
    // text.
    EXPECT_EQ(test::run(NoteUtils::convertNoteToMarkdown(QStringLiteral("{\"a\":1}"))), QString());
    EXPECT_FALSE(test::run(NoteUtils::convertNoteToMarkdown(QString())));
    EXPECT_THROW(test::run(NoteUtils::convertNoteToMarkdown(QStringLiteral("[1"))), std::exception);
    EXPECT_THROW(test::run(NoteUtils::convertNoteToMarkdown(QStringLiteral("[1]"))), std::exception);
}

// What the assistant and MCP clients write into a note and read back out of it: literal
// text stays text, and what the note holds (marks, quotes, nesting, numbers) stays.
TEST_F(NoteTypeConverterTest, MarkdownThroughANoteReadsBackTheSame) {
    // The second text is the normal form, which may differ from the input. Code marks are lost,
    // and the "<" they protected is then escaped so that it stays text. List items are set apart
    // by blank lines, and an underlined heading comes back with a #.
    struct Case {
        const char *markdown;
        const char *back;
    } cases[] = {
        {"2\\*3\\*4 and `git help <commandname>`", "2\\*3\\*4 and git help \\<commandname>"},
        {"*it* **bold** ~~gone~~", "*it* **bold** ~~gone~~"},
        {"> quoted\n\n- a\n  - b\n\n1. one\n2. two", "> quoted\n\n- a\n\n  - b\n\n1. one\n\n2. two"},
        {"Setext\n===\n\n\\# not a heading", "# Setext\n\n\\# not a heading"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.markdown);
        const std::optional<QString> note = test::run(NoteUtils::convertMarkdownToNote(QString::fromUtf8(c.markdown), spaceId));
        ASSERT_TRUE(note);
        // A missing result turns into an empty string, which matches none of the expected texts
        // and so still fails.
        EXPECT_EQ(test::run(NoteUtils::convertNoteToMarkdown(*note)).value_or(QString()).toStdString(), std::string(c.back));
    }
}

TEST_F(NoteTypeConverterTest, MarkdownPicturesFromTheWebBecomeAssetsOfTheSpace) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The picture is encoded in memory because the fake server replies with raw bytes.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    test::FakeMakerServer server(false);
    // Captures the bytes by value, so the handler keeps its own copy for whenever the request
    // arrives.
    server.route("GET", QStringLiteral("pic.png"), [png](const test::FakeRequest &) {
        return test::FakeReply::raw(png, 200, "image/png");
    });
    // The directory is deleted with this object, which therefore has to outlive the conversion.
    // The local picture really exists, so its absence from the note cannot be put down to a
    // missing file.
    QTemporaryDir local;
    const QString localPicture = local.filePath(QStringLiteral("local.png"));
    image.save(localPicture);

    // The file name is appended straight to baseUrl(), which relies on that address ending in a
    // slash.
    const QString markdown = QStringLiteral("# 标题\n\n![图](") + server.baseUrl() + QStringLiteral("pic.png)\n\n![本地](") +
                             localPicture + QStringLiteral(")\n");
    const std::optional<QString> note = test::run(NoteUtils::convertMarkdownToNote(markdown, spaceId));
    ASSERT_TRUE(note);
    const Json elements = parseOutsideJson(*note);
    ASSERT_TRUE(elements.is_array());
    QStringList types;
    QString assetId;
    for (const Json &e : elements) {
        types << QString::fromStdString(e["type"].get<std::string>());
        // The id of the image block is also the key of its file record, which is how the stored
        // asset is looked up below.
        if (e["type"] == "image")
            assetId = QString::fromStdString(e["id"].get<std::string>());
    }
    EXPECT_EQ(types.count(QStringLiteral("image")), 1); // the local file is not taken in
    ASSERT_FALSE(assetId.isEmpty());
    const std::optional<ZorvFileInfo> row = test::run(ZorvFileServiceImpl::getInstance(spaceId).queryFile(assetId));
    ASSERT_TRUE(row);
    // Checks only the start of the path, the space's own assets folder and the asset id, and
    // leaves open what follows the id.
    EXPECT_TRUE(row->path->startsWith(spaceDir.path() + QStringLiteral("/assets/") + assetId));
    EXPECT_FALSE(test::run(NoteUtils::convertMarkdownToNote(QString(), spaceId)));

    // The stored note reads back as Markdown.
    EXPECT_TRUE(test::run(NoteUtils::convertNoteToMarkdown(*note)).value_or(QString()).startsWith(QStringLiteral("# 标题\n")));
}
