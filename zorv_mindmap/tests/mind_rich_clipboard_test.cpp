/*
 * Converts mind-map nodes to editor elements and back, then sends whole trees through the system
 * clipboard and checks what a paste gives. RichFixture ties the pieces together: one temporary
 * folder, an asset store that maps ids to paths, and the copy service that both the writing and
 * the reading side use. The clipboard is shared by the whole process, so a test fills it before
 * calling paste() and leaves its content behind for the next one. The coroutines are run to their
 * end by zorv::test::run, which keeps the test bodies sequential.
 */
#include "mindmap_fixtures.h"

#include "testsupport/test_support.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/file_utils.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorv_mindmap/utils/mind_rich_clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <map>

namespace zorv::mindmap::test {
namespace {

using editor::ZovImageElement;
using editor::ZovTextElement;

// Assets over a temporary root; files it is told about are its assets.
class RichTestAssets : public editor::ZorvAssetsFileManager {
public:
    explicit RichTestAssets(QString root) : _root(std::move(root)) {}
    QCoro::Task<QString> getRootDir() override { co_return QString(_root); }
    // The form of the id is checked before the lookup, which gives two different failures: a text
    // that is no uuid, such as a file path, throws, while a well-formed id that was not registered
    // answers nullopt. The function is a coroutine, so the exception reaches the caller when the
    // task is awaited.
    QCoro::Task<std::optional<editor::ZorvAssetsFile>> getFileInfo(QString uuid) override {
        if (!editor::FileUtils::isUuidText(uuid))
            throw editor::AssetPathError("not a uuid");
        const auto it = files.find(uuid);
        if (it == files.end())
            co_return std::nullopt;
        editor::ZorvAssetsFile file;
        file.uuid = uuid;
        file.path = it->second;
        co_return file;
    }
    QCoro::Task<std::optional<QByteArray>> readFile(QString) override { co_return std::nullopt; }
    // Records the path alone and copies no file data; uploading the same uuid again replaces its
    // path.
    QCoro::Task<> uploadFile(QString uuid, QString path) override {
        files[uuid] = path;
        co_return;
    }
    QCoro::Task<std::optional<editor::ZorvAssetsFile>> createFile(QString, QByteArray) override { co_return std::nullopt; }
    std::map<QString, QString> files;

private:
    QString _root;
};

struct RichFixture {
    // Must stay the first member: assets and copies are initialised from its path, and members are
    // destroyed in reverse order, so the folder outlives both.
    QTemporaryDir root;
    RichTestAssets assets{root.path()};
    editor::CopyService copies{root.filePath(QStringLiteral("documents"))};

    // The ratio is the number of image pixels per shown point; it matters for pasted pictures,
    // where 300 pixels at 2.0 are shown 150 wide.
    MindNodeList paste(double ratio = 1.0) { return zorv::test::run(readRichClipboard(ratio, copies, &assets)); }
};

// Sets the depth by hand, without parents, so that a lone node can stand for any level of a tree.
MindNodePtr richNodeAt(int depth, const QString &content) {
    MindNodePtr node = mmNode(content);
    node->depth = depth;
    return node;
}

TEST(MindRichClipboard, NodesBecomeHeadingsBodyTextAndFormulas) {
    RichFixture fx;
    struct Case {
        int depth;
        int level;
        int indent;
    };
    // Depths 0 to 5 give heading level depth + 1. From depth 6 on the node is body text (level 0),
    // indented by depth - 6, so depth 9 gives indent 3.
    const Case cases[] = {{0, 1, 0}, {2, 3, 0}, {5, 6, 0}, {6, 0, 0}, {7, 0, 1}, {9, 0, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        auto element = zorv::test::run(nodeToElement(richNodeAt(c.depth, QStringLiteral("文字 ✓")), &fx.assets));
        ASSERT_EQ(element->kind(), editor::ElementKind::text);
        const auto &text = static_cast<const ZovTextElement &>(*element);
        EXPECT_EQ(text.level, c.level);
        EXPECT_EQ(text.indent, c.indent);
        EXPECT_EQ(text.itemType, QStringLiteral("text"));
        EXPECT_EQ(text.text, QStringLiteral("文字 ✓"));
    }

    // The node has both a content and a formula. The formula wins and becomes a child of the text
    // element, while the to-do state and the note stay on the element itself.
    MindNodePtr formula = richNodeAt(3, QStringLiteral("ignored"));
    formula->info->formula = QStringLiteral("E=mc^2");
    formula->info->isTodo = true;
    formula->info->isChecked = true;
    formula->info->note = QStringLiteral("n1");
    auto element = zorv::test::run(nodeToElement(formula, &fx.assets));
    const auto &text = static_cast<const ZovTextElement &>(*element);
    EXPECT_EQ(text.itemType, QStringLiteral("check"));
    EXPECT_EQ(text.checked, true);
    EXPECT_EQ(text.childNote, QStringLiteral("n1"));
    ASSERT_EQ(text.children.size(), 1u);
    EXPECT_EQ(text.children[0].itemType, QStringLiteral("formula"));
    EXPECT_EQ(text.children[0].text, QStringLiteral("E=mc^2"));
    // Pasted back it is a text node without a formula.
    MindNodePtr back = elementToNode(*element);
    EXPECT_FALSE(back->info->formula);
    EXPECT_EQ(back->info->isTodo, true);
    EXPECT_EQ(back->info->note, QStringLiteral("n1"));
}

TEST(MindRichClipboard, ImagesNeedAKnownAsset) {
    RichFixture fx;
    // A real uuid is needed here, because getFileInfo throws for other texts.
    const QString id = editor::UuidUtils::v1();
    fx.assets.files[id] = fx.root.filePath(QStringLiteral("a.png"));
    MindNodePtr known = richNodeAt(1, QString());
    known->info->image = id;
    known->info->imageWidth = 320;
    known->info->isChecked = false;
    auto element = zorv::test::run(nodeToElement(known, &fx.assets));
    ASSERT_EQ(element->kind(), editor::ElementKind::image);
    const auto &image = static_cast<const ZovImageElement &>(*element);
    EXPECT_EQ(image.id, id);
    EXPECT_EQ(image.file, fx.root.filePath(QStringLiteral("a.png")));
    EXPECT_EQ(image.width, 320);
    // The node was given a width but no height, and the missing height arrives as 0.
    EXPECT_EQ(image.height, 0);

    // An unknown asset, or an old local path, is left out of the copy.
    MindNodePtr unknown = richNodeAt(1, QString());
    // Well formed but not registered, so the lookup finds nothing; the path set further down fails
    // the uuid test instead. Both must end in a null element, not in an exception.
    unknown->info->image = editor::UuidUtils::v1();
    EXPECT_FALSE(zorv::test::run(nodeToElement(unknown, &fx.assets)));
    unknown->info->image = QStringLiteral("/home/someone/picture.png");
    EXPECT_FALSE(zorv::test::run(nodeToElement(unknown, &fx.assets)));

    // From an element: half the pixel size.
    MindNodePtr node = elementToNode(image);
    EXPECT_EQ(node->info->image, id);
    // The element is 320 pixels wide, so the node is shown at 320 / 2 = 160.
    EXPECT_EQ(node->info->imageShowWidth, 160);
    EXPECT_EQ(node->info->isChecked, false);
}

TEST(MindRichClipboard, CopyAndPasteKeepTheTreeThroughTheCopyCache) {
    RichFixture fx;
    MindFixture map(mmNode(QStringLiteral("Plan"), {mmNode(QStringLiteral("A"), {mmNode(QStringLiteral("A1"))}),
                                                    mmNode(QStringLiteral("B"))}));
    const MindNodePtr b = map.find(QStringLiteral("B"));
    b->info->isTodo = true;
    b->info->isChecked = true;
    // An image node whose asset is unknown. It has no element, so it must vanish from the copy:
    // the text below has no line for it, and the pasted B has no child.
    const MindNodePtr orphanImage = MindNode::create();
    orphanImage->info->image = editor::UuidUtils::v1();
    b->addNodeToChildren(orphanImage);
    zorv::test::run(writeRichClipboard({map.controller->root()}, fx.copies, &fx.assets));
    // One line per node, parents before children, without tabs. The nesting checked after the
    // paste therefore can't have come from this plain text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Plan\nA\nA1\nB\n"));

    const MindNodeList pasted = fx.paste();
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(mmShape(pasted[0]), QStringLiteral("Plan(A(A1),B)"));
    const MindNodePtr todo = pasted[0]->children[1];
    EXPECT_EQ(todo->info->isTodo, true);
    EXPECT_EQ(todo->info->isChecked, true);
    EXPECT_EQ(todo->depth, 1);
    // A pasted node gets a new uuid, since it may land in the same map as its source.
    EXPECT_NE(todo->info->uuid, b->info->uuid);
}

TEST(MindRichClipboard, ToDoParagraphFromTheBlockEditorBecomesAToDoNode) {
    RichFixture fx;
    editor::ElementList elements;
    auto todo = std::make_unique<ZovTextElement>(QStringLiteral("买牛奶"));
    todo->itemType = QStringLiteral("check");
    todo->checked = true;
    elements.push_back(std::move(todo));
    auto open = std::make_unique<ZovTextElement>(QStringLiteral("still open"));
    open->itemType = QStringLiteral("check");
    open->checked = false;
    elements.push_back(std::move(open));
    // The list owns its elements through unique_ptr, so it is moved into the service. The paste
    // below has to use the same service to find the copy again.
    zorv::test::run(fx.copies.copyZovElements(std::move(elements)));
    const MindNodeList pasted = fx.paste();
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(pasted[0]->info->content, QStringLiteral("买牛奶"));
    EXPECT_EQ(pasted[0]->info->isTodo, true);
    EXPECT_EQ(pasted[0]->info->isChecked, true);
    EXPECT_EQ(pasted[1]->info->isChecked, false);
}

TEST(MindRichClipboard, HtmlFromElsewhereNestsByHeadingAndIndent) {
    RichFixture fx;
    // The clipboard takes ownership of the mime data in setMimeData, so the test must not delete
    // it.
    auto *data = new QMimeData;
    // Title is at depth 0, Sub at 1, and the plain paragraphs go below the last heading at 2;
    // indent 1 puts "deeper" one level further, at 3, under p2. The copyid names no cached copy,
    // so the nodes have to be read from the HTML itself.
    data->setHtml(QStringLiteral("<h1>Title</h1><h2>Sub</h2><p>p1</p><p>p2</p><p indent='1'>deeper</p>"
                                 "<body copyid='no-such-copy'></body>"));
    data->setText(QStringLiteral("ignored"));
    QGuiApplication::clipboard()->setMimeData(data);
    const MindNodeList pasted = fx.paste();
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(mmShape(pasted[0]), QStringLiteral("Title(Sub(p1,p2(deeper)))"));
    EXPECT_EQ(pasted[0]->children[0]->children[1]->children[0]->depth, 3);

    // Without HTML the text is read as tab-indented lines.
    QGuiApplication::clipboard()->setText(QStringLiteral("a\n\tb"));
    // setText replaced the whole clipboard content, so the HTML from before can't take part here.
    EXPECT_EQ(mmShape(fx.paste()[0]), QStringLiteral("a(b)"));
}

TEST(MindRichClipboard, PasteboardImageBecomesAnAssetNodeEvenWithText) {
    RichFixture fx;
    QImage picture(300, 150, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    auto *data = new QMimeData;
    data->setImageData(picture);
    data->setText(QStringLiteral("some text"));
    data->setHtml(QStringLiteral("<p>html</p>"));
    QGuiApplication::clipboard()->setMimeData(data);

    // All three formats are on the clipboard and the picture must win. At ratio 2.0 its pixel size
    // stays 300 x 150, while the shown size is halved to 150 x 75.
    const MindNodeList pasted = fx.paste(2.0);
    ASSERT_EQ(pasted.size(), 1u);
    const MindNodeInfo &info = *pasted[0]->info;
    ASSERT_TRUE(info.image);
    // The asset's id, not this device's path to its file.
    EXPECT_TRUE(editor::FileUtils::isUuidText(*info.image)) << info.image->toStdString();
    // In this test only uploadFile adds to this map, so finding the id proves that the picture was
    // stored through it.
    EXPECT_TRUE(fx.assets.files.count(*info.image));
    EXPECT_EQ(info.imageWidth, 300);
    EXPECT_EQ(info.imageHeight, 150);
    EXPECT_EQ(info.imageShowWidth, 150);
    EXPECT_EQ(info.imageShowHeight, 75);
    // It copies back as an image element.
    auto element = zorv::test::run(nodeToElement(pasted[0], &fx.assets));
    ASSERT_TRUE(element);
    EXPECT_EQ(element->kind(), editor::ElementKind::image);
}

TEST(MindRichClipboard, ControllerPastesThroughTheRichFunctions) {
    RichFixture fx;
    MindFixture map(mmNode(QStringLiteral("R"), {mmNode(QStringLiteral("A"))}));
    // The lambdas hold fx by reference; fx is declared before map, so it is still alive when the
    // controller that keeps them is destroyed.
    map.controller->copyFunction = [&](MindNodeList nodes) { return writeRichClipboard(nodes, fx.copies, &fx.assets); };
    map.controller->pasteFunction = [&]() -> QCoro::Task<std::optional<MindNodeList>> {
        MindNodeList nodes = co_await readRichClipboard(1.0, fx.copies, &fx.assets);
        co_return nodes;
    };
    map.select(QStringLiteral("A"));
    zorv::test::run(map.controller->copy());
    zorv::test::run(map.controller->paste());
    // A is still selected after the copy, so its copy is pasted below A itself. Its depth must
    // follow the new parent: the source was at 1, the copy is at 2.
    EXPECT_EQ(map.shape(), QStringLiteral("R(A(A))"));
    EXPECT_EQ(map.controller->root()->children[0]->children[0]->depth, 2);
}

} // namespace
} // namespace zorv::mindmap::test
