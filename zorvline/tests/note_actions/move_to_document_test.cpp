#include "note_actions_fixture.h"

#include "service/space/space_util.h"
#include "view/desktop/note/dialog/move_to_document_controller.h"
#include "view/desktop/note/dialog/move_to_document_dialog.h"
#include "view/desktop/note/dialog/note_dialog_parts.h"
#include "widgets/desktop/desktop_button.h"
#include "widgets/desktop/desktop_dialog.h"
#include "widgets/desktop/desktop_text.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"

using namespace zorv;
using namespace zorv::test::noteactions;
using zorv::test::run;
using zorv::test::noteeditor::paragraphsJson;

namespace {

class MoveToDocumentTest : public NoteActionsTest {
protected:
    ZorvDocRepository repository(const QString &title) {
        ZorvDocRepository r;
        r.title = title;
        r.description = QStringLiteral("说明 ") + title;
        run(docs().createDocRepository(r));
        return r;
    }
    ZorvDocGroup group(const ZorvDocRepository &repo, const QString &title) {
        ZorvDocGroup g;
        g.title = title;
        g.docRepoId = repo.uuid;
        run(docs().createDocGroup(g));
        return g;
    }
    ZorvDocNode node(const ZorvDocGroup &g, std::int64_t order, std::optional<QString> parent = std::nullopt) {
        ZorvDocNode n;
        n.title = QStringLiteral("页 %1").arg(order);
        n.docRepoId = g.docRepoId;
        n.docGroupId = g.uuid;
        n.orderIndex = order;
        n.puuid = parent;
        run(docs().createDocNode(n));
        return n;
    }
    MoveToDocumentDialog *shownDialog() { return kit_test::shownInPopups<MoveToDocumentDialog>(win.window); }
    QList<DesktopSelectableRow *> rows() {
        QList<DesktopSelectableRow *> out;
        if (MoveToDocumentDialog *d = shownDialog())
            for (DesktopSelectableRow *r : d->findChildren<DesktopSelectableRow *>())
                if (r->isVisible())
                    out << r;
        return out;
    }
    DesktopSelectableRow *rowTitled(const QString &title) {
        for (DesktopSelectableRow *r : rows())
            if (r->title() == title)
                return r;
        return nullptr;
    }
    void settle() {
        win.settle();
        zorv::test::pump(60ms);
    }
    // Runs the move with the dialog driven by `drive`, then answers the deletion question.
    void move(const ZorvNote &note, const std::function<void()> &drive, std::optional<bool> deleteAnswer) {
        StoredNoteActions actions(note);
        auto running = actions.moveNoteToDocument(&win.window);
        settle();
        drive();
        settle();
        if (auto *confirm = kit_test::shownInPopups<DesktopConfirmDialog>(win.window)) {
            EXPECT_EQ(confirm->confirmButton()->settings().label, QStringLiteral("删除原笔记"));
            EXPECT_EQ(confirm->cancelButton()->settings().label, QStringLiteral("保留"));
            if (deleteAnswer)
                win.click(*deleteAnswer ? static_cast<QWidget *>(confirm->confirmButton()) : confirm->cancelButton());
            else
                closeDesktopDialog(confirm);
        }
        run(std::move(running));
        settle();
    }
    QList<ZorvDocNode> nodesOf(const ZorvDocGroup &g) { return run(docs().queryDocNodeList(g.uuid)); }

    kit_test::KitWindow win{QSize(1000, 760)};
};

} // namespace

TEST_F(MoveToDocumentTest, ChoosingRepositoryAndGroupWritesATopLevelPageAfterTheLargestOrder) {
    const ZorvDocRepository empty = repository(QStringLiteral("空仓库"));
    const ZorvDocRepository filled = repository(QStringLiteral("产品文档"));
    const ZorvDocGroup fresh = group(filled, QStringLiteral("新分组"));
    const ZorvDocGroup busy = group(filled, QStringLiteral("已有页面"));
    const ZorvDocNode top = node(busy, 3);
    node(busy, 7, top.uuid); // deeper in the tree
    node(busy, 5);

    ZorvNote untitled = storedNote(QStringLiteral("x"), paragraphsJson({QStringLiteral("正文")}));
    untitled.title.reset();
    untitled.tags = QStringLiteral("工作,周报");
    untitled.textContent = QStringLiteral("正文");
    // Step 1 lists both repositories; step 2 of the empty one says so; back and into the other.
    move(untitled, [&] {
        MoveToDocumentDialog *dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->stepIndicator()->step(), 1);
        EXPECT_FALSE(dialog->backButton()->isVisible());
        EXPECT_FALSE(dialog->confirmButton()->isEnabled());
        ASSERT_NE(rowTitled(QStringLiteral("空仓库")), nullptr);
        EXPECT_EQ(rowTitled(QStringLiteral("空仓库"))->subtitleText()->text(), QStringLiteral("说明 空仓库"));
        win.click(rowTitled(QStringLiteral("空仓库")));
        settle();
        EXPECT_EQ(dialog->stepIndicator()->step(), 2);
        QStringList texts;
        for (DesktopText *t : dialog->findChildren<DesktopText *>())
            if (t->isVisible())
                texts << t->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("\"空仓库\" 下暂无文档组"))) << texts.join(u'|').toStdString();
        win.click(dialog->backButton());
        settle();
        win.click(rowTitled(QStringLiteral("产品文档")));
        settle();
        ASSERT_NE(rowTitled(QStringLiteral("新分组")), nullptr);
        win.click(rowTitled(QStringLiteral("新分组")));
        settle();
        EXPECT_TRUE(rowTitled(QStringLiteral("新分组"))->isSelected());
        EXPECT_EQ(rowTitled(QStringLiteral("新分组"))->icon(), QStringLiteral("circle-check"));
        // Back clears the choice: "确定" waits for a group again.
        win.click(dialog->backButton());
        settle();
        EXPECT_FALSE(dialog->moveController()->selectedGroupId.has_value());
        win.click(rowTitled(QStringLiteral("产品文档")));
        settle();
        EXPECT_FALSE(dialog->confirmButton()->isEnabled());
        win.click(rowTitled(QStringLiteral("新分组")));
        settle();
        EXPECT_TRUE(dialog->confirmButton()->isEnabled());
        win.click(dialog->confirmButton());
    }, false);
    const QList<ZorvDocNode> created = nodesOf(fresh);
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].title, QStringLiteral("未命名笔记"));
    EXPECT_EQ(created[0].orderIndex, 1);
    EXPECT_FALSE(created[0].puuid.has_value() && !created[0].puuid->isEmpty());
    EXPECT_EQ(created[0].docNodeType, QStringLiteral("richtext"));
    const std::optional<ZorvDocNodeContent> content = run(docs().queryNodeContent(created[0].uuid));
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(content->docNodeContent, untitled.noteContent);
    EXPECT_EQ(content->tags, QStringLiteral("工作,周报"));
    EXPECT_TRUE(toasts.contains(QStringLiteral("移动成功")));
    EXPECT_TRUE(rowOf(untitled.uuid).has_value()); // "保留"

    // The busy group: after the largest order at any depth; "删除原笔记" removes the note.
    clearRecords();
    const ZorvNote titled = storedNote(QStringLiteral("会议纪要"), paragraphsJson({QStringLiteral("议题")}));
    move(titled, [&] {
        win.click(rowTitled(QStringLiteral("产品文档")));
        settle();
        win.click(rowTitled(QStringLiteral("已有页面")));
        settle();
        win.click(shownDialog()->confirmButton());
    }, true);
    std::optional<std::int64_t> order;
    for (const ZorvDocNode &n : nodesOf(busy))
        if (n.title == QStringLiteral("会议纪要"))
            order = n.orderIndex;
    EXPECT_EQ(order, 8);
    EXPECT_FALSE(rowOf(titled.uuid).has_value());
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("移动成功"), QStringLiteral("原笔记已删除")}));
}

TEST_F(MoveToDocumentTest, AFailedContentWriteTakesTheNewPageAwayAgain) {
    const ZorvDocRepository repo = repository(QStringLiteral("仓库"));
    const ZorvDocGroup g = group(repo, QStringLiteral("分组"));
    const ZorvNote note = storedNote(QStringLiteral("写不进去"), paragraphsJson({QStringLiteral("内容")}));
    const QString path = run(SpaceUtil::getDatabasePath(spaceId));
    std::shared_ptr<SqliteDatabase> db = run(LocalDatabase::getInstance(path));
    run(db->execute(QStringLiteral("CREATE TRIGGER move_refuse_content BEFORE INSERT ON zorv_doc_node_content "
                                   "BEGIN SELECT RAISE(ABORT, '磁盘已满'); END;")));
    move(note, [&] {
        win.click(rowTitled(QStringLiteral("仓库")));
        settle();
        win.click(rowTitled(QStringLiteral("分组")));
        settle();
        win.click(shownDialog()->confirmButton());
    }, std::nullopt);
    EXPECT_TRUE(nodesOf(g).isEmpty());
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.first().startsWith(QStringLiteral("移动失败："))) << toasts.first().toStdString();
    EXPECT_TRUE(toasts.first().contains(QStringLiteral("磁盘已满"))) << toasts.first().toStdString();
    EXPECT_TRUE(rowOf(note.uuid).has_value());
}

TEST_F(MoveToDocumentTest, CancellingOrClosingMovesNothingAndANoteIsNeeded) {
    const ZorvDocRepository repo = repository(QStringLiteral("仓库"));
    const ZorvDocGroup g = group(repo, QStringLiteral("分组"));
    const ZorvNote note = storedNote(QStringLiteral("留下"), paragraphsJson({QStringLiteral("内容")}));
    move(note, [&] { win.click(shownDialog()->cancelButton()); }, std::nullopt);
    move(note, [&] { closeDesktopDialog(shownDialog()); }, std::nullopt);
    EXPECT_TRUE(nodesOf(g).isEmpty());
    EXPECT_TRUE(toasts.isEmpty());

    StoredNoteActions none(std::nullopt);
    run(none.moveNoteToDocument(&win.window));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("笔记不存在")});
    EXPECT_EQ(shownDialog(), nullptr);
}

TEST(MoveToDocumentResponse, ListsComeFromDataOrListEntries) {
    auto response = [](std::optional<Json> data) {
        ZorvResponse r;
        r.code = 200;
        r.data = std::move(data);
        return r;
    };
    const Json two = Json::array({Json{{"a", 1}}, Json{{"a", 2}}});
    EXPECT_EQ(MoveToDocumentController::responseList(response(Json{{"data", two}}), false).size(), 2);
    EXPECT_EQ(MoveToDocumentController::responseList(response(Json{{"list", two}}), false).size(), 2);
    EXPECT_EQ(MoveToDocumentController::responseList(response(Json{{"data", "x"}, {"list", two}}), false).size(), 2);
    EXPECT_TRUE(MoveToDocumentController::responseList(response(std::nullopt), true).isEmpty());
    EXPECT_TRUE(MoveToDocumentController::responseList(response(Json{{"rows", two}}), true).isEmpty());
}
