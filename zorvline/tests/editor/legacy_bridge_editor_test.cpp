// The block editor behind the legacy bridge: what it reads from stored block-editor JSON,
// the Markdown export's asset addresses, and a note stored in that format opened for real
// (outline, task creation).
#include "note_editor_fixtures.h"

#include "features/task/service/task_service.h"
#include "features/sync/service/server_storage/zorvline_storage.h"
#include "parts/editor/provider/note_task_outline.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_legacy_bridge_editor.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/editor/widget/outline_controller.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"

using namespace zorv;
using namespace zorv::test::noteeditor;

namespace {

// The tests address these blocks by position: 0 is the top heading, 2 is B with the to-dos 3 and 4
// below it, 5 is the picture, 6 is a blank heading and 7 a heading under it. The picture's id
// holds a space and a bracket to exercise the address encoding, and y is indented once so that it
// belongs to x.
const QString kStored = QString::fromUtf8(R"J([
 {"type":"title","level":1,"text":"计划 😀"},
 {"type":"text","level":0,"text":"正文 #标签"},
 {"type":"title","level":2,"text":"B"},
 {"type":"text","level":0,"itemType":"check","checked":true,"text":"x"},
 {"type":"text","level":0,"itemType":"check","indent":1,"text":" y "},
 {"type":"image","level":0,"id":"a b)","file":"/elsewhere/p.png","width":4,"height":3},
 {"type":"title","level":2,"text":"  "},
 {"type":"title","level":3,"text":"under blank"}
])J");

class LegacyBridgeEditorTest : public NoteEditorTest {
protected:
    // The factory is registered through a free function and would outlast the test, so it is
    // cleared here, whether or not the test installed one.
    void TearDown() override {
        setZorvLegacyRichTextBridgeFactory({});
        NoteEditorTest::TearDown();
    }
    // Looked up by the same space id the controller is given, so it sees the tasks created there.
    TaskServiceImpl &tasks() { return TaskServiceImpl::getInstance(spaceId); }
    // The user is supplied as a callback that gives a fixed answer; leaving it out stands for
    // nobody being signed in.
    std::unique_ptr<ZorvLegacyRichTextBridge> bridge(const QString &json, std::optional<QString> user = std::nullopt) {
        ZorvLegacyRichTextBridgeOptions options;
        options.contentJson = json;
        options.spaceId = spaceId;
        return makeLegacyBlockEditorBridge(options, [user] { return user; });
    }
};

TEST(LegacyBridgeAssetAddress, JoinsTheHostTheUserAndTheEncodedReference) {
    // The slash after the host is added only when missing. The reference is encoded as a single
    // path segment: in "a b)/../x" the slashes become %2F, so the result stays one name below the
    // user's folder. An absent and an empty user both give an empty address.
    struct Case {
        QString base;
        std::optional<QString> user;
        QString reference;
        QString address;
    } cases[] = {
        {"https://assets.example/", "42", "u-1", "https://assets.example/user_files/42/u-1"},
        {"https://assets.example", "42", "u-1", "https://assets.example/user_files/42/u-1"},
        {"https://assets.example/", "42", "a b)/../x", "https://assets.example/user_files/42/a%20b%29%2F..%2Fx"},
        {"https://assets.example/", "42", "图片", "https://assets.example/user_files/42/%E5%9B%BE%E7%89%87"},
        {"https://assets.example/", std::nullopt, "u-1", ""},
        {"https://assets.example/", "", "u-1", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(legacyBridgeAssetAddress(c.base, c.user, c.reference), c.address) << c.reference.toStdString();
}

TEST_F(LegacyBridgeEditorTest, ReadsTheStoredBlocksAndExportsPicturesOnTheAssetHost) {
    std::unique_ptr<ZorvLegacyRichTextBridge> b = bridge(kStored, QStringLiteral("42"));
    EXPECT_TRUE(b->isTreeBuilt());
    const std::vector<ZorvLegacyRichTextBridge::Block> blocks = b->blocks();
    // The blank heading and the picture count as blocks too. Fatal, because the lines below index
    // into the list.
    ASSERT_EQ(blocks.size(), 8u);
    EXPECT_TRUE(blocks[0].isText);
    EXPECT_EQ(blocks[0].text, QStringLiteral("计划 😀"));
    EXPECT_EQ(blocks[1].text, QStringLiteral("正文 #标签"));
    // A picture keeps its place in the list but carries no text.
    EXPECT_FALSE(blocks[5].isText);
    EXPECT_TRUE(blocks[5].text.isEmpty());
    EXPECT_TRUE(blocks[0].markdown.startsWith(QStringLiteral("# ")));
    // The document goes back out as it came in.
    EXPECT_EQ(Json::parse(b->documentJson().toStdString()).size(), 8u);
    // The id is kept raw in the stored JSON; only the exported address encodes it.
    EXPECT_EQ(Json::parse(b->documentJson().toStdString())[5]["id"], "a b)");

    const QString markdown = b->exportMarkdown();
    EXPECT_TRUE(markdown.contains(ZorvlineStorage::assetsEndpoint() + QStringLiteral("user_files/42/a%20b%29"))) << markdown.toStdString();
    // The stored file path of another device is not what the export names.
    EXPECT_FALSE(markdown.contains(QStringLiteral("/elsewhere/")));
    // Without a signed-in user the reference stays a relative asset path.
    EXPECT_TRUE(bridge(kStored)->exportMarkdown().contains(QStringLiteral("![](assets/a b))")));
}

TEST_F(LegacyBridgeEditorTest, ContentThatIsNoBlockListIsRefusedAndAnEmptyListGivesOneEmptyBlock) {
    // The first input is cut-off JSON, the second is valid JSON whose items are not block objects.
    // Both throw while the bridge is being made, so no half-built one is returned.
    EXPECT_THROW(bridge(QStringLiteral("[{\"type\":\"text\"")), std::exception);
    EXPECT_THROW(bridge(QStringLiteral("[1, 2]")), std::exception);
    std::unique_ptr<ZorvLegacyRichTextBridge> empty = bridge(QStringLiteral("[]"));
    // The built tree holds one empty text block.
    ASSERT_EQ(empty->blocks().size(), 1u);
    EXPECT_TRUE(empty->blocks()[0].isText);
    EXPECT_TRUE(empty->blocks()[0].text.isEmpty());
    // The outline exists even without headings; it just has no roots.
    ASSERT_TRUE(empty->taskOutline());
    EXPECT_TRUE(empty->taskOutline()->roots.empty());
    // Commands on an empty note do nothing harmful.
    empty->jumpToLine(5);
    empty->jumpToLine(-1);
    empty->dispose();
    EXPECT_EQ(empty->outlineSource(), nullptr);
}

// A note stored by the block editor opened by the rich-content controller with the
// registered bridge: the outline shows its headings and a task takes headings and to-dos.
TEST_F(LegacyBridgeEditorTest, ABlockEditorNoteGetsItsOutlineAndBecomesATaskWithItsSteps) {
    // Has to come before the controller is initialized, which gets its bridge from the registered
    // factory.
    installLegacyRichTextBridge();
    const ZorvNote note = storedNote(QStringLiteral("旧笔记"), kStored);
    auto controller = std::make_unique<ZorvRichContentController>(std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId));
    controller->onInit(nullptr, nullptr);
    // onInit only starts the loading; the bootstrap stays null until the content is ready.
    ASSERT_TRUE(test::waitUntil([&] { return controller->richTextBootstrap() != nullptr; }));
    ASSERT_NE(controller->legacyEditController(), nullptr);
    OutlineController *outline = controller->outlineController();
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->outlineRoots.size(), 1u);
    EXPECT_EQ(outline->outlineRoots[0]->block.text, QStringLiteral("计划 😀"));
    // The outline counts two children here, while the task made below gets only B under this
    // heading.
    ASSERT_EQ(outline->outlineRoots[0]->children.size(), 2u);

    std::vector<ZorvTask> shown;
    RichContentControllerUi ui;
    ui.toast = [](const QString &, QWidget *) {};
    // Records the new task instead of showing it. The callback refers to the local list, so it
    // must not stay registered once the test ends.
    ui.showTaskCreated = [&](QWidget *, ZorvTask task) -> QCoro::Task<> {
        shown.push_back(task);
        co_return;
    };
    setRichContentControllerUi(ui);
    QWidget context;
    test::run(controller->createTaskFromContent(&context));
    // Reset before the next assertion, which could leave the test early with the callback still in
    // place.
    setRichContentControllerUi({});
    ASSERT_EQ(shown.size(), 1u);
    const QList<ZorvTaskNode> nodes = test::run(tasks().queryTaskNodeListByTaskId(shown.front().uuid));
    // Names are collected in a pass of their own, since a child may come before its parent in the
    // list.
    QMap<QString, QString> names;
    for (const ZorvTaskNode &n : nodes)
        names[n.uuid] = n.name.value_or(QString());
    QStringList steps;
    // Each step is written as name<parent, with a trailing "!" when completed: the checked x under
    // B gives "x<B!", and the root, having no parent, gives "计划 😀<".
    for (const ZorvTaskNode &n : nodes)
        steps << n.name.value_or(QString()) + u'<' + (n.puuid ? names.value(*n.puuid) : QString()) +
                     (n.isCompleted.value_or(false) ? QStringLiteral("!") : QString());
    // Sorted so that the comparison does not depend on the order of the query. The stored text " y
    // " appears as "y", without its blanks.
    steps.sort();
    // The blank heading drops its subtree; the to-dos hang under B, y under x.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("B<计划 😀"), QStringLiteral("x<B!"), QStringLiteral("y<x"),
                                  QStringLiteral("计划 😀<")}));
    // Destroys the controller before the context widget; left to the end of the scope, the widget,
    // declared later, would go first.
    controller.reset();
}

} // namespace
