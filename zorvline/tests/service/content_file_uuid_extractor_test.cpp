// The content reader of the file scans, over contents written by the rich-text,
// block-editor and mind-map writers: which uuids each stored format gives.
#include "features/files/service/content_file_uuid_extractor.h"
#include "features/files/service/file_manager_service.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/rich_text_document.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Distinct values let a result show which place in the content it came from. The last one has
// capital letters, so that its lower-case form is a different string.
const QString kU1 = QStringLiteral("0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0");
const QString kU2 = QStringLiteral("11111111-2222-4333-8444-555555555555");
const QString kU3 = QStringLiteral("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
const QString kU4 = QStringLiteral("12345678-9abc-4def-8123-456789abcdef");
const QString kUpper = QStringLiteral("ABCDEF01-2345-4678-89AB-CDEF01234567");

// Goes through the real encoder, so the tests read the format that is actually stored and follow
// it when it changes.
QString extractorRichText(std::vector<richtext::BlockPtr> blocks) {
    return richtext::RichTextJsonCodec::encode(*richtext::RichTextDocument::create(1, std::move(blocks)));
}

// The id and the file are separate arguments, so a test can put a uuid in either one and see which
// of them counts.
richtext::BlockPtr extractorImageBlock(const QString &id, const QString &file) {
    richtext::ImageBlockFields fields;
    fields.file = file;
    return richtext::ImageBlockNode::create(id, fields);
}

// The block id is no uuid, so one found in such a document could only come from the text.
richtext::BlockPtr extractorParagraph(const QString &text) {
    return richtext::TextBlockNode::paragraph(QStringLiteral("p"), richtext::InlineList({richtext::TextRun::create(text)}));
}

// Taken by value because the list owns its elements through unique pointers and cannot be copied:
// callers pass a temporary or move theirs in.
QString extractorBlockEditor(editor::ElementList elements) {
    return QString::fromStdString(editor::elementsToJson(elements));
}

template <class... E>
editor::ElementList extractorElements(E... elements) {
    // Filled by pushing one element after another, in argument order. A braced initializer list
    // would not compile, since it copies its items and unique pointers cannot be copied.
    editor::ElementList list;
    (list.push_back(std::make_unique<E>(std::move(elements))), ...);
    return list;
}

// A map whose root holds the title and whose child shows a picture.
mindmap::MindDocument extractorMindMap(const QString &image) {
    mindmap::MindDocument document;
    auto root = std::make_shared<mindmap::MindNodeInfo>();
    root->content = QStringLiteral("根");
    auto child = std::make_shared<mindmap::MindNodeInfo>();
    // This link makes the child part of the root's tree. It also writes the root's uuid into the
    // map a second time, which the expected lists take into account.
    child->parentId = root->uuid;
    child->image = image;
    document.primaryRootId = root->uuid;
    // Root first, then child: the expected results depend on this order.
    document.nodes = {root, child};
    return document;
}

QString extractorText(const mindmap::MindDocument &document) { return QString::fromStdString(document.toJsonText()); }

} // namespace

TEST(ContentFileUuidExtractor, EveryStoredFormatGivesTheUuidsThatMayNameFiles) {
    const QString assetPath = QStringLiteral("assets/") + kU1 + u'/' + kU1 + QStringLiteral(".png");
    // The document is kept beside its text because the nodes' own uuids are not fixed constants,
    // and the expected lists have to read them from here.
    const mindmap::MindDocument map = extractorMindMap(QStringLiteral("assets/") + kU3 + QStringLiteral("/a.png"));
    const QString mapText = extractorText(map);

    // Embeds carry maps of any keys: only file-field keys (in lower case) count there.
    Json keyed = Json::object();
    // The two keys get different uuids, so the result tells which key was accepted.
    keyed["ImageURL"] = kU2.toStdString();
    keyed["VideoUrl"] = kU4.toStdString();

    // Each row gives a content, its declared type and the uuids in the order they are met. In the
    // row with sixteen digits, "ffffeeee" stands directly before kU4, and the eight digits next to
    // the dash still count as the uuid's start.
    const struct Case {
        const char *name;
        QString content;
        QString type;
        QStringList expected;
        // Uuids that do occur in the content but must not be reported. Naming them makes a failure
        // say which one slipped through.
        QStringList absent = {};
    } cases[] = {
        {"empty mind map", QString(), QStringLiteral("mindmap"), {}},
        {"MindMap in mixed case reads the map", mapText, QStringLiteral("MindMap"),
         {map.nodes[0]->uuid, map.nodes[1]->uuid, map.nodes[0]->uuid, kU3}},
        {"Markdown text", QStringLiteral("![](") + assetPath + QStringLiteral(")"), QStringLiteral("markdown"), {}},
        {"plain text", QStringLiteral("see ") + kU1, QStringLiteral("plaintext"), {}},
        {"asset path with U1 twice gives it once", extractorRichText({extractorImageBlock(QStringLiteral("b1"), assetPath)}),
         QStringLiteral("richtext"), {kU1}},
        {"a rich-text block id is no legacy id",
         extractorRichText({extractorImageBlock(kU2, QString())}), QStringLiteral("richtext"), {}, {kU2}},
        {"a block-editor image id is one",
         extractorBlockEditor(extractorElements(editor::ZovImageElement(kU2, QStringLiteral("x.png")))),
         QStringLiteral("richtext"), {kU2}},
        {"a block-editor code element is read whole",
         extractorBlockEditor(extractorElements(editor::ZovCodeElement(QStringLiteral("load(\"") + kU3 + "\")"))),
         QStringLiteral("richtext"), {kU3}},
        {"a paragraph's text is no file field", extractorRichText({extractorParagraph(QStringLiteral("id ") + kU3)}),
         QStringLiteral("richtext"), {}, {kU3}},
        {"ImageURL does not count, VideoUrl does",
         extractorRichText({richtext::BlockEmbedNode::create(QStringLiteral("e"), QStringLiteral("web"), keyed)}),
         QStringLiteral("richtext"), {kU4}, {kU2}},
        {"sixteen hex digits before the first dash",
         extractorRichText({extractorImageBlock(QStringLiteral("b"), QStringLiteral("ffffeeee") + kU4)}),
         QStringLiteral("richtext"), {kU4}},
        {"two letter cases give two entries",
         extractorRichText({extractorImageBlock(QStringLiteral("b"), kUpper + u'/' + kUpper.toLower())}),
         QStringLiteral("richtext"), {kUpper, kUpper.toLower()}},
        {"no type: a document with blocks", extractorRichText({extractorImageBlock(QStringLiteral("b"), assetPath)}),
         QString(), {kU1}},
        {"no type: a block array",
         extractorBlockEditor(extractorElements(editor::ZovImageElement(kU2, QString()))), QString(), {kU2}},
        {"no type: a mind map", mapText, QStringLiteral("drawboard"),
         {map.nodes[0]->uuid, map.nodes[1]->uuid, map.nodes[0]->uuid, kU3}},
        {"no type: other JSON", QStringLiteral("{\"file\":\"") + kU1 + "\"}", QStringLiteral("drawboard"), {}},
        {"not JSON", QStringLiteral("{\"file\":\"") + kU1, QStringLiteral("richtext"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList found = ContentFileUuidExtractor::extractFileUuids(c.content, c.type);
        // The expected lists may repeat a uuid as the content does, while the reader reports each
        // once at its first place. Root, child, root, kU3 becomes root, child, kU3. The comparison
        // is case-sensitive, so both spellings of kUpper stay.
        QStringList unique;
        for (const QString &uuid : c.expected)
            if (!unique.contains(uuid))
                unique << uuid;
        EXPECT_EQ(found, unique);
        for (const QString &uuid : c.absent)
            EXPECT_FALSE(found.contains(uuid)) << uuid.toStdString();
    }
}

TEST(ContentFileUuidExtractor, TextElementsAreReadThroughTheirChildrenOnly) {
    editor::ZovTextElement inner(QStringLiteral("text ") + kU1);
    editor::ElementList list;
    auto outer = std::make_unique<editor::ZovTextElement>(QStringLiteral("outer"));
    // The nested element carries kU1 in its text, which must not be reported even though children
    // are visited.
    outer->children.push_back(inner);
    list.push_back(std::move(outer));
    list.push_back(std::make_unique<editor::ZovImageElement>(kU2, QStringLiteral("assets/") + kU3 + "/p.png"));
    // The image gives its id and then the uuid in its source path. The exact comparison also
    // proves that kU1 is absent.
    EXPECT_EQ(ContentFileUuidExtractor::extractFileUuids(extractorBlockEditor(std::move(list)), QStringLiteral("richtext")),
              (QStringList{kU2, kU3}));
}

// Records whose parent is missing stay out of the tree but still name files.
TEST(ContentFileUuidExtractor, MindMapRecordsOutsideTheTreeAreRead) {
    mindmap::MindDocument map = extractorMindMap(QStringLiteral("assets/") + kU3 + QStringLiteral("/a.png"));
    auto orphan = std::make_shared<mindmap::MindNodeInfo>();
    orphan->parentId = QStringLiteral("no-such-parent");
    // The uuid sits in the middle of a node's text, so it is found by searching within the content
    // and not by comparing the whole value.
    orphan->content = QStringLiteral("见 assets/") + kU4 + QStringLiteral("/b.png");
    map.nodes.push_back(orphan);
    const QStringList found = ContentFileUuidExtractor::extractFileUuids(extractorText(map), QStringLiteral("mindmap"));
    EXPECT_TRUE(found.contains(kU3));
    EXPECT_TRUE(found.contains(kU4));
    // The orphan was appended last, so its uuid follows the one from the child's picture. The two
    // checks above matter here, as a missing uuid would have index -1.
    EXPECT_EQ(found.indexOf(kU4) > found.indexOf(kU3), true);
}

TEST(ContentFileUuidExtractor, HostileContentGivesNothingAndNeverThrows) {
    // A valid uuid inside 600 nested arrays. Content this deep is given up as a whole, so even the
    // well-formed uuid is not reported.
    const QString deep = QString(600, u'[') + u'"' + kU1 + u'"' + QString(600, u']');
    EXPECT_TRUE(ContentFileUuidExtractor::extractFileUuids(deep, QStringLiteral("richtext")).isEmpty());
    EXPECT_TRUE(ContentFileUuidExtractor::extractFileUuids(deep, QStringLiteral("mindmap")).isEmpty());
    // Valid JSON with a number where the list of nodes belongs: the wrong kind of value gives an
    // empty result, not an exception.
    EXPECT_TRUE(ContentFileUuidExtractor::extractFileUuids(QStringLiteral("{\"nodes\":5}"), QStringLiteral("mindmap")).isEmpty());
    // CJK and emoji around a uuid in a file field.
    const QString file = QStringLiteral("资料/😀") + kU1 + QStringLiteral("报告.pdf");
    // Non-ASCII characters touch the uuid on both sides. The emoji takes two UTF-16 units, so a
    // reader that counted it as one would cut the uuid in the wrong place.
    EXPECT_EQ(ContentFileUuidExtractor::extractFileUuids(extractorRichText({extractorImageBlock(QStringLiteral("b"), file)}),
                                                         QStringLiteral("richtext")),
              QStringList{kU1});
}

// The direct scan's reader: whole values that are uuids, plus what the content reader finds.
TEST(ContentFileUuidExtractor, TheDirectScanAddsTheContentReadersFinds) {
    const QString assetPath = QStringLiteral("assets/") + kU1 + u'/' + kU1 + QStringLiteral(".png");
    // Here the id is a whole value and the source only contains a uuid, so the row needs both ways
    // of reading. The id comes first, and kU1 appears once although the path names it twice.
    const QString blockArray = extractorBlockEditor(extractorElements(editor::ZovImageElement(kU2, assetPath)));
    // A value counts as a whole only if nothing surrounds the uuid, so a single line end already
    // rules it out. In the last row, values nested in objects and arrays are reached in document
    // order: kU4, then kU3.
    const struct {
        const char *name;
        QString content;
        QString type;
        QStringList expected;
    } cases[] = {
        {"a bare uuid", kU3, QStringLiteral("richtext"), {kU3}},
        {"a bare uuid with a line end", kU3 + u'\n', QStringLiteral("richtext"), {}},
        {"Markdown naming a uuid", QStringLiteral("# t\n") + kU3, QStringLiteral("markdown"), {}},
        {"an image whose src is an asset path", blockArray, QStringLiteral("richtext"), {kU2, kU1}},
        {"a map of whole values", QStringLiteral("{\"a\":{\"b\":[\"") + kU4 + QStringLiteral("\",{\"c\":\"") + kU3 +
                                      QStringLiteral("\"}]}}"),
         QStringLiteral("richtext"), {kU4, kU3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The lists are compared as they stand, without removing repeats first, so both the order
        // and the absence of duplicates are checked.
        EXPECT_EQ(FileManagerServiceImpl::extractFileUuidsFromContent(c.content, c.type), c.expected);
    }
}
