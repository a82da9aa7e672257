#include "../task_items/outside_writers.h"
#include "note_actions_fixture.h"

#include "core/space/space_util.h"
#include "features/note/ui/dialog/move_to_document_controller.h"
#include "features/note/ui/dialog/move_to_document_dialog.h"
#include "features/note/ui/dialog/note_dialog_parts.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"

#include <QApplication>
#include <QKeySequence>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>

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
    DesktopSelectableRow *visibleRowTitled(const QString &title) {
        for (DesktopSelectableRow *r : rows())
            if (r->title() == title)
                return r;
        return nullptr;
    }
    // The lists load while the dialog shows: a row is waited for, not expected at once.
    DesktopSelectableRow *rowTitled(const QString &title) {
        DesktopSelectableRow *row = nullptr;
        zorv::test::waitUntil([&] { return (row = visibleRowTitled(title)) != nullptr; }, kWait);
        return row;
    }
    bool stepIs(int step) {
        return zorv::test::waitUntil([&] {
            MoveToDocumentDialog *d = shownDialog();
            return d && d->stepIndicator()->step() == step;
        }, kWait);
    }
    QStringList visibleTexts() {
        QStringList texts;
        if (MoveToDocumentDialog *d = shownDialog())
            for (DesktopText *t : d->findChildren<DesktopText *>())
                if (t->isVisible())
                    texts << t->text();
        return texts;
    }
    // Clicks a row, failing the case (not crashing) when it never came.
    void clickRow(const QString &title) {
        DesktopSelectableRow *row = rowTitled(title);
        ASSERT_NE(row, nullptr) << title.toStdString();
        win.click(row);
    }
    void settle() { win.settle(); }
    // Runs the move with the dialog driven by `drive`, then answers the deletion question.
    // Every wait has an end: a move that never finishes fails the case.
    // `whileAsked` runs while the deletion question shows.
    void move(const ZorvNote &note, const std::function<void()> &drive, std::optional<bool> deleteAnswer,
              const std::function<void()> &whileAsked = {}) {
        StoredNoteActions actions(note);
        startMove(actions.moveNoteToDocument(&win.window));
        ASSERT_TRUE(zorv::test::waitUntil([&] { return shownDialog() != nullptr || *moveDone; }, kWait));
        drive();
        if (::testing::Test::HasFatalFailure())
            return;
        DesktopConfirmDialog *confirm = nullptr;
        ASSERT_TRUE(zorv::test::waitUntil([&] {
            confirm = kit_test::shownInPopups<DesktopConfirmDialog>(win.window);
            return confirm != nullptr || *moveDone;
        }, kWait)) << "neither the question nor the end of the move came";
        if (confirm) {
            EXPECT_EQ(confirm->confirmButton()->settings().label, QStringLiteral("删除原笔记"));
            EXPECT_EQ(confirm->cancelButton()->settings().label, QStringLiteral("保留"));
            if (whileAsked)
                whileAsked();
            if (deleteAnswer)
                win.click(*deleteAnswer ? static_cast<QWidget *>(confirm->confirmButton()) : confirm->cancelButton());
            else
                closeDesktopDialog(confirm);
        }
        ASSERT_TRUE(zorv::test::waitUntil([&] { return *moveDone; }, kWait)) << "the move did not end";
        settle();
    }
    void startMove(QCoro::Task<> task) {
        finishMove();
        moveDone = std::make_shared<bool>(false);
        moving.emplace([](QCoro::Task<> inner, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await std::move(inner);
            *done = true;
        }(std::move(task), moveDone));
    }
    // A move left running by a failed case: its dialogs are closed and it is let end, so
    // the next case starts with an empty window.
    void finishMove() {
        if (moving && !*moveDone) {
            zorv::test::waitUntil([&] {
                if (auto *confirm = kit_test::shownInPopups<DesktopConfirmDialog>(win.window))
                    closeDesktopDialog(confirm);
                else if (MoveToDocumentDialog *d = shownDialog())
                    closeDesktopDialog(d);
                return *moveDone;
            }, kWait);
        }
        moving.reset();
    }
    void TearDown() override {
        finishMove();
        NoteActionsTest::TearDown();
    }
    QList<ZorvDocNode> nodesOf(const ZorvDocGroup &g) { return run(docs().queryDocNodeList(g.uuid)); }
    // The titles of the rows the dialog shows, sorted.
    QStringList shownTitles() {
        QStringList out;
        for (DesktopSelectableRow *r : rows())
            out << r->title();
        out.sort();
        return out;
    }
    static QStringList sorted(QStringList list) {
        list.sort();
        return list;
    }
    bool showsTitles(const QStringList &expected) {
        return zorv::test::waitUntil([&] { return shownTitles() == sorted(expected); }, kWait);
    }
    // Rows of another device (renamed, deleted or new) merged and announced as the sync receiver does.
    template <class Row>
    void fromAnotherDevice(const QString &kind, QList<Row> changed) {
        QList<Json> rows;
        for (Row &r : changed) {
            r.updateTime = Moment::now().addSeconds(30);
            if (r.deleted)
                r.deleteTime = r.updateTime;
            rows << r.toJson();
        }
        zorv::test::outside::mergeFromAnotherDevice(spaceId, kind, rows);
    }
    template <class Row>
    static Row renamed(Row row, const QString &title) {
        row.title = title;
        return row;
    }
    template <class Row>
    static Row deleted(Row row) {
        row.deleted = true;
        return row;
    }
    // Deleted in the file without a word to the open dialog (as a writer that announces nothing).
    void deleteUnannounced(const QString &table, const QString &uuid) {
        const QString path = run(SpaceUtil::getDatabasePath(spaceId));
        std::shared_ptr<SqliteDatabase> db = run(LocalDatabase::getInstance(path));
        run(db->execute(QStringLiteral("UPDATE %1 SET deleted = 1 WHERE uuid = ?").arg(table), {uuid}));
    }

    // The list that has the keyboard, once it has one.
    NoteDialogRowList *keyboardList() {
        NoteDialogRowList *list = nullptr;
        zorv::test::waitUntil([&] {
            list = qobject_cast<NoteDialogRowList *>(QApplication::focusWidget());
            return list && list->isVisible() && shownDialog() && shownDialog()->isAncestorOf(list);
        }, kWait);
        return list;
    }
    // The title of the row the keyboard is on, once the list holding it has the keyboard.
    QString keyboardRow() {
        NoteDialogRowList *list = keyboardList();
        auto *row = list ? qobject_cast<DesktopSelectableRow *>(list->currentRow()) : nullptr;
        return row ? row->title() : QString();
    }
    bool keyboardRowIs(const QString &title) {
        return zorv::test::waitUntil([&] {
            settle();
            return keyboardRow() == title;
        }, kWait);
    }
    // The keyboard's row is drawn as the keyboard's and shows whole: no view it is in cuts it.
    bool keyboardRowInView() {
        settle();
        NoteDialogRowList *list = keyboardList();
        NoteDialogListRow *row = list ? list->currentRow() : nullptr;
        return row && row->hasKeyboardFocus() && row->visibleRegion().boundingRect() == row->rect();
    }
    // A key to whatever has the keyboard, as the user's would go.
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr) << "nothing has the keyboard";
        QTest::keyClick(to, k, modifiers);
    }
    // Down (or Up) until the keyboard is on the row of that title.
    void walkTo(const QString &title) {
        const QList<DesktopSelectableRow *> shown = rows();
        qsizetype to = -1, from = -1;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (shown[i]->title() == title)
                to = i;
            if (shown[i]->title() == keyboardRow())
                from = i;
        }
        ASSERT_GE(to, 0) << title.toStdString();
        ASSERT_GE(from, 0);
        for (qsizetype i = from; i != to; i += to > from ? 1 : -1)
            key(to > from ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_TRUE(keyboardRowIs(title)) << keyboardRow().toStdString();
    }

    static constexpr std::chrono::milliseconds kWait{10000};
    kit_test::KitWindow win{QSize(1000, 760)};
    std::shared_ptr<bool> moveDone = std::make_shared<bool>(true);
    std::optional<QCoro::Task<>> moving;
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
    ASSERT_TRUE(run(notes().updateNote(untitled)).isSuccess()); // the move takes the note as stored
    untitled = *rowOf(untitled.uuid);
    // Step 1 lists both repositories; step 2 of the empty one says so; back and into the other.
    move(untitled, [&] {
        MoveToDocumentDialog *dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->stepIndicator()->step(), 1);
        EXPECT_FALSE(dialog->backButton()->isVisible());
        EXPECT_FALSE(dialog->confirmButton()->isEnabled());
        DesktopSelectableRow *empty = rowTitled(QStringLiteral("空仓库"));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->subtitleText()->text(), QStringLiteral("说明 空仓库"));
        win.click(empty);
        ASSERT_TRUE(stepIs(2));
        EXPECT_TRUE(zorv::test::waitUntil(
            [&] { return visibleTexts().contains(QStringLiteral("\"空仓库\" 下暂无文档组")); }, kWait))
            << visibleTexts().join(u'|').toStdString();
        win.click(dialog->backButton());
        ASSERT_TRUE(stepIs(1));
        clickRow(QStringLiteral("产品文档"));
        ASSERT_TRUE(stepIs(2));
        clickRow(QStringLiteral("新分组"));
        EXPECT_TRUE(zorv::test::waitUntil([&] {
            DesktopSelectableRow *row = visibleRowTitled(QStringLiteral("新分组"));
            return row && row->isSelected() && row->icon() == u"circle-check";
        }, kWait));
        // Back clears the choice: "确定" waits for a group again.
        win.click(dialog->backButton());
        ASSERT_TRUE(stepIs(1));
        EXPECT_FALSE(dialog->moveController()->selectedGroupId.has_value());
        clickRow(QStringLiteral("产品文档"));
        ASSERT_TRUE(stepIs(2));
        ASSERT_NE(rowTitled(QStringLiteral("新分组")), nullptr);
        EXPECT_FALSE(dialog->confirmButton()->isEnabled());
        clickRow(QStringLiteral("新分组"));
        ASSERT_TRUE(zorv::test::waitUntil([&] { return dialog->confirmButton()->isEnabled(); }, kWait));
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
        clickRow(QStringLiteral("产品文档"));
        clickRow(QStringLiteral("已有页面"));
        ASSERT_TRUE(zorv::test::waitUntil([&] { return shownDialog()->confirmButton()->isEnabled(); }, kWait));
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
        clickRow(QStringLiteral("仓库"));
        clickRow(QStringLiteral("分组"));
        ASSERT_TRUE(zorv::test::waitUntil([&] { return shownDialog()->confirmButton()->isEnabled(); }, kWait));
        win.click(shownDialog()->confirmButton());
    }, std::nullopt);
    EXPECT_TRUE(nodesOf(g).isEmpty());
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.first().startsWith(QStringLiteral("移动失败："))) << toasts.first().toStdString();
    EXPECT_TRUE(toasts.first().contains(QStringLiteral("磁盘已满"))) << toasts.first().toStdString();
    EXPECT_TRUE(rowOf(note.uuid).has_value());
}

// The new page's content is written over the page as it was read, new and empty: another
// device's change merged between its making and the content's write is not written over. A page
// deleted meanwhile stays deleted and the note stays; a content written meanwhile stays as a
// saved version of the page, the note's above it.
TEST_F(MoveToDocumentTest, TheNewPagesContentKeepsAChangeMergedBeforeItsWrite) {
    const ZorvDocRepository repo = repository(QStringLiteral("仓库"));
    const ZorvDocGroup g = group(repo, QStringLiteral("分组"));
    struct Case {
        const char *name;
        bool remove; // else another body is merged
    };
    for (const Case &c : {Case{"a deletion merged", true}, Case{"a body merged", false}}) {
        SCOPED_TRACE(c.name);
        clearRecords();
        const ZorvNote note = storedNote(QStringLiteral("移过去的 ") + QString::fromUtf8(c.name),
                                         paragraphsJson({QStringLiteral("笔记的正文")}));
        std::optional<QString> page;
        DocServiceImpl::setContentWriteGateForTests([&](QString uuid) -> QCoro::Task<> {
            if (page)
                co_return;
            page = uuid;
            const std::optional<ZorvDocNode> made = co_await docs().queryNode(uuid);
            if (!made)
                co_return;
            const Moment later = Moment::now().addSeconds(5);
            if (c.remove) {
                ZorvDocNode gone = *made;
                gone.deleted = true;
                gone.updateTime = gone.deleteTime = later;
                const QList<Json> rows{gone.toJson()};
                co_await docs().mergeRows(ZorvkeepDataType::docNode, rows);
            } else {
                ZorvDocNodeContent other;
                other.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
                other.docNodeId = uuid;
                other.docRepoId = made->docRepoId;
                other.docGroupId = made->docGroupId;
                other.title = made->title;
                other.docNodeType = QStringLiteral("richtext");
                other.docNodeContent = paragraphsJson({QStringLiteral("别处写的正文")});
                other.textContent = QStringLiteral("别处写的正文");
                other.createTime = other.updateTime = later;
                const QList<Json> rows{other.toJson()};
                co_await docs().mergeRows(ZorvkeepDataType::docNodeContent, rows);
            }
        });
        const auto ungate = qScopeGuard([] { DocServiceImpl::setContentWriteGateForTests({}); });
        move(note, [&] {
            clickRow(QStringLiteral("仓库"));
            clickRow(QStringLiteral("分组"));
            ASSERT_TRUE(zorv::test::waitUntil([&] { return shownDialog()->confirmButton()->isEnabled(); }, kWait));
            win.click(shownDialog()->confirmButton());
        }, false);
        DocServiceImpl::setContentWriteGateForTests({});
        ASSERT_TRUE(page);
        EXPECT_TRUE(rowOf(note.uuid).has_value());
        if (c.remove) {
            EXPECT_FALSE(run(docs().queryNode(*page)));
            EXPECT_FALSE(run(docs().queryNodeContent(*page))) << "the content went out live";
            ASSERT_EQ(toasts.size(), 1) << toasts.join(u'|').toStdString();
            EXPECT_TRUE(toasts.first().startsWith(QStringLiteral("移动失败："))) << toasts.first().toStdString();
            continue;
        }
        const std::optional<ZorvDocNodeContent> content = run(docs().queryNodeContent(*page));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->docNodeContent, note.noteContent);
        QStringList kept;
        for (const ZorvDocNodeContentRecord &r : run(docs().queryDocNodeContentRecords(*page)))
            kept << r.textContent.value_or(QString());
        EXPECT_TRUE(kept.contains(QStringLiteral("别处写的正文"))) << kept.join(u'|').toStdString();
        EXPECT_TRUE(toasts.contains(QStringLiteral("移动成功")));
    }
}

// The dialog and the question can stay open for long: another device (through sync), MCP or
// the assistant may change or delete the note meanwhile. The page gets the note as stored when
// the group is chosen, and the original is deleted only while it is still what was moved.
TEST_F(MoveToDocumentTest, TheNoteAsStoredIsMovedAndAnOriginalChangedSinceIsKept) {
    const ZorvDocRepository repo = repository(QStringLiteral("仓库"));
    const ZorvDocGroup g = group(repo, QStringLiteral("分组"));
    const auto choose = [&] {
        clickRow(QStringLiteral("仓库"));
        clickRow(QStringLiteral("分组"));
        ASSERT_TRUE(zorv::test::waitUntil([&] { return shownDialog()->confirmButton()->isEnabled(); }, kWait));
    };
    const auto rewrite = [&](const QString &uuid, const QString &title, const QString &text) {
        std::optional<ZorvNote> stored = rowOf(uuid);
        ASSERT_TRUE(stored.has_value());
        stored->title = title;
        stored->noteContent = paragraphsJson({text});
        stored->textContent = text;
        ASSERT_TRUE(run(notes().updateNote(*stored)).isSuccess());
    };
    const auto pageTitled = [&](const QString &title) -> std::optional<ZorvDocNode> {
        for (const ZorvDocNode &n : nodesOf(g))
            if (n.title == title)
                return n;
        return std::nullopt;
    };

    struct Case {
        const char *name;
        bool changeWhileChoosing, deleteWhileChoosing, changeWhileAsked;
    };
    for (const Case &c : {Case{"changed while the dialog shows", true, false, false},
                          Case{"deleted while the dialog shows", false, true, false},
                          Case{"changed while the question shows", false, false, true}}) {
        SCOPED_TRACE(c.name);
        clearRecords();
        const ZorvNote held = storedNote(QStringLiteral("会议 ") + QString::fromUtf8(c.name),
                                         paragraphsJson({QStringLiteral("旧的正文")}));
        const QString newer = QStringLiteral("别处写的正文 🚀");
        const QString newerTitle = held.title.value_or(QString()) + QStringLiteral(" 改");
        move(held, [&] {
            choose();
            if (c.changeWhileChoosing)
                rewrite(held.uuid, newerTitle, newer);
            if (c.deleteWhileChoosing)
                run(notes().deleteNote({held.uuid}));
            win.click(shownDialog()->confirmButton());
        }, true, [&] {
            if (c.changeWhileAsked)
                rewrite(held.uuid, newerTitle, newer);
        });
        if (c.deleteWhileChoosing) {
            EXPECT_FALSE(pageTitled(held.title.value_or(QString())).has_value());
            EXPECT_EQ(toasts, QStringList{QStringLiteral("笔记不存在")});
            continue;
        }
        const std::optional<ZorvDocNode> page =
            pageTitled(c.changeWhileChoosing ? newerTitle : held.title.value_or(QString()));
        ASSERT_TRUE(page.has_value());
        const std::optional<ZorvDocNodeContent> content = run(docs().queryNodeContent(page->uuid));
        ASSERT_TRUE(content.has_value());
        EXPECT_EQ(content->docNodeContent,
                  paragraphsJson({c.changeWhileChoosing ? newer : QStringLiteral("旧的正文")}));
        const std::optional<ZorvNote> original = rowOf(held.uuid);
        if (c.changeWhileAsked) {
            // The page holds the older text: deleting the note would lose the newer one.
            ASSERT_TRUE(original.has_value());
            EXPECT_EQ(original->textContent, newer);
            EXPECT_EQ(toasts, (QStringList{QStringLiteral("移动成功"), QStringLiteral("原笔记在移动后有新的修改，已保留")}));
        } else {
            EXPECT_FALSE(original.has_value());
            EXPECT_EQ(toasts, (QStringList{QStringLiteral("移动成功"), QStringLiteral("原笔记已删除")}));
        }
    }
}

// What another device changes while the dialog shows (rows merged and announced as the sync
// receiver does) shows in it: renamed, new and deleted repositories in step 1, groups in step 2,
// the chosen group kept while it is stored and dropped (with "确定" off again) once deleted. A
// repository or group deleted after its list was read cannot be chosen: the dialog says so and
// reads the list again; a chosen group deleted before "确定" moves nothing ("文档组不存在").
TEST_F(MoveToDocumentTest, TheOpenDialogFollowsOtherDevicesAndADeletedRowCannotBeChosen) {
    const ZorvDocRepository kept = repository(QStringLiteral("留下的仓库"));
    const ZorvDocRepository target = repository(QStringLiteral("要改名的仓库"));
    const ZorvDocRepository removed = repository(QStringLiteral("那边删的仓库"));
    const ZorvDocGroup first = group(target, QStringLiteral("分组甲"));
    const ZorvDocGroup doomed = group(target, QStringLiteral("那边删的组"));
    const ZorvDocGroup retitled = group(target, QStringLiteral("要改名的组"));
    const ZorvNote note = storedNote(QStringLiteral("会议"), paragraphsJson({QStringLiteral("议题")}));
    move(note, [&] {
        ASSERT_TRUE(showsTitles({QStringLiteral("留下的仓库"), QStringLiteral("要改名的仓库"), QStringLiteral("那边删的仓库")}));
        ZorvDocRepository added;
        added.title = QStringLiteral("那边新建的仓库");
        added.createTime = Moment::now();
        fromAnotherDevice<ZorvDocRepository>(QStringLiteral("docRepository"),
                                             {renamed(target, QStringLiteral("另一台设备改的名 😀")), deleted(removed), added});
        ASSERT_TRUE(showsTitles({QStringLiteral("留下的仓库"), QStringLiteral("另一台设备改的名 😀"), QStringLiteral("那边新建的仓库")}))
            << shownTitles().join(u'|').toStdString();

        deleteUnannounced(QStringLiteral("zorv_doc_repository"), kept.uuid);
        clickRow(QStringLiteral("留下的仓库"));
        ASSERT_TRUE(zorv::test::waitUntil([&] { return toasts.contains(QStringLiteral("该文档仓库已被删除")); }, kWait));
        ASSERT_TRUE(showsTitles({QStringLiteral("另一台设备改的名 😀"), QStringLiteral("那边新建的仓库")}));
        EXPECT_EQ(shownDialog()->stepIndicator()->step(), 1);

        clickRow(QStringLiteral("另一台设备改的名 😀"));
        ASSERT_TRUE(stepIs(2));
        ASSERT_TRUE(showsTitles({QStringLiteral("分组甲"), QStringLiteral("那边删的组"), QStringLiteral("要改名的组")}));
        EXPECT_TRUE(visibleTexts().contains(QStringLiteral("仓库: 另一台设备改的名 😀")));
        clickRow(QStringLiteral("那边删的组"));
        MoveToDocumentDialog *dialog = shownDialog();
        ASSERT_TRUE(zorv::test::waitUntil([&] { return dialog->confirmButton()->isEnabled(); }, kWait));

        // The chosen group deleted over there: gone from the list, "确定" off again.
        ZorvDocGroup newGroup;
        newGroup.title = QStringLiteral("那边新建的组");
        newGroup.docRepoId = target.uuid;
        newGroup.createTime = Moment::now();
        fromAnotherDevice<ZorvDocGroup>(QStringLiteral("docGroup"),
                                        {deleted(doomed), renamed(retitled, QStringLiteral("改过名的组 🚀")), newGroup});
        ASSERT_TRUE(showsTitles({QStringLiteral("分组甲"), QStringLiteral("改过名的组 🚀"), QStringLiteral("那边新建的组")}))
            << shownTitles().join(u'|').toStdString();
        EXPECT_FALSE(dialog->moveController()->selectedGroupId.has_value());
        EXPECT_FALSE(dialog->confirmButton()->isEnabled());

        // A chosen group still stored stays chosen through another device's change.
        clickRow(QStringLiteral("分组甲"));
        ASSERT_TRUE(zorv::test::waitUntil([&] { return dialog->confirmButton()->isEnabled(); }, kWait));
        ZorvDocRepository again = target;
        again.title = QStringLiteral("又改了名");
        fromAnotherDevice<ZorvDocRepository>(QStringLiteral("docRepository"), {again});
        ASSERT_TRUE(zorv::test::waitUntil([&] { return visibleTexts().contains(QStringLiteral("仓库: 又改了名")); }, kWait))
            << visibleTexts().join(u'|').toStdString();
        DesktopSelectableRow *chosen = visibleRowTitled(QStringLiteral("分组甲"));
        ASSERT_NE(chosen, nullptr);
        EXPECT_TRUE(chosen->isSelected());
        EXPECT_EQ(dialog->moveController()->selectedGroupId, first.uuid);
        EXPECT_TRUE(dialog->confirmButton()->isEnabled());

        // A group deleted after the list was read is not chosen; the list is read again.
        ZorvDocGroup stored = *run(docs().queryDocGroup(newGroup.uuid));
        deleteUnannounced(QStringLiteral("zorv_doc_group"), stored.uuid);
        clickRow(QStringLiteral("那边新建的组"));
        ASSERT_TRUE(zorv::test::waitUntil([&] { return toasts.contains(QStringLiteral("该文档组已被删除")); }, kWait));
        ASSERT_TRUE(showsTitles({QStringLiteral("分组甲"), QStringLiteral("改过名的组 🚀")}));
        EXPECT_EQ(dialog->moveController()->selectedGroupId, first.uuid);

        // The chosen group deleted right before "确定": the move answers and writes nothing.
        deleteUnannounced(QStringLiteral("zorv_doc_group"), first.uuid);
        win.click(dialog->confirmButton());
    }, std::nullopt);
    EXPECT_TRUE(toasts.contains(QStringLiteral("文档组不存在"))) << toasts.join(u'|').toStdString();
    EXPECT_FALSE(toasts.contains(QStringLiteral("移动成功")));
    for (const ZorvDocGroup &g : {first, doomed, retitled})
        EXPECT_TRUE(nodesOf(g).isEmpty());
    EXPECT_TRUE(rowOf(note.uuid).has_value());
}

// The repository step 2 shows deleted by another device: the dialog says so and goes back to the
// repositories as stored now; Escape then closes it and nothing moves.
TEST_F(MoveToDocumentTest, TheShownRepositoryDeletedOverThereLeadsBackToTheRepositories) {
    const ZorvDocRepository other = repository(QStringLiteral("另一个仓库"));
    const ZorvDocRepository shown = repository(QStringLiteral("正在看的仓库"));
    const ZorvDocGroup g = group(shown, QStringLiteral("分组"));
    const ZorvNote note = storedNote(QStringLiteral("留下"), paragraphsJson({QStringLiteral("内容")}));
    move(note, [&] {
        clickRow(QStringLiteral("正在看的仓库"));
        ASSERT_TRUE(stepIs(2));
        clickRow(QStringLiteral("分组"));
        MoveToDocumentDialog *dialog = shownDialog();
        ASSERT_TRUE(zorv::test::waitUntil([&] { return dialog->confirmButton()->isEnabled(); }, kWait));
        fromAnotherDevice<ZorvDocRepository>(QStringLiteral("docRepository"), {deleted(shown)});
        ASSERT_TRUE(stepIs(1));
        ASSERT_TRUE(showsTitles({QStringLiteral("另一个仓库")})) << shownTitles().join(u'|').toStdString();
        EXPECT_TRUE(toasts.contains(QStringLiteral("该文档仓库已被删除")));
        EXPECT_FALSE(dialog->moveController()->selectedGroupId.has_value());
        EXPECT_FALSE(dialog->confirmButton()->isEnabled());
        dialog->setFocus();
        QTest::keyClick(dialog, Qt::Key_Escape);
    }, std::nullopt);
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_TRUE(nodesOf(g).isEmpty());
    EXPECT_TRUE(rowOf(note.uuid).has_value());
}

TEST_F(MoveToDocumentTest, CancellingOrClosingMovesNothingAndANoteIsNeeded) {
    const ZorvDocRepository repo = repository(QStringLiteral("仓库"));
    const ZorvDocGroup g = group(repo, QStringLiteral("分组"));
    const ZorvNote note = storedNote(QStringLiteral("留下"), paragraphsJson({QStringLiteral("内容")}));
    move(note, [&] { win.click(shownDialog()->cancelButton()); }, std::nullopt);
    move(note, [&] {
        // Closed while the repositories still load, then once they are shown.
        closeDesktopDialog(shownDialog());
    }, std::nullopt);
    move(note, [&] {
        ASSERT_NE(rowTitled(QStringLiteral("仓库")), nullptr);
        closeDesktopDialog(shownDialog());
    }, std::nullopt);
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

// The dialog by keys alone in a 320 x 320 window: the repositories' list has the keyboard as it
// shows, on its first row; the arrows, Home and End move it, the row kept in view; Enter or Space
// chooses a repository (step 2, the keyboard on its first group) and a group (chosen, the
// keyboard still on it); Tab reaches "确定", which Enter or Space presses. Escape closes the
// dialog with nothing moved.
TEST_F(MoveToDocumentTest, TheDialogIsUsedByKeysAloneInASmallWindow) {
    for (int i = 1; i <= 9; ++i)
        repository(QStringLiteral("仓库 %1").arg(i));
    const ZorvDocRepository target = repository(QStringLiteral("目标仓库"));
    for (int i = 1; i <= 8; ++i)
        group(target, QStringLiteral("分组 %1").arg(i));
    const ZorvDocGroup chosen = group(target, QStringLiteral("目标分组"));
    win.window.resize(320, 320);
    settle();
    for (const Qt::Key choose : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape}) {
        SCOPED_TRACE(QKeySequence(choose).toString().toStdString());
        clearRecords();
        const ZorvNote note = storedNote(QStringLiteral("键盘 ") + QKeySequence(choose).toString(),
                                         paragraphsJson({QStringLiteral("内容")}));
        move(note, [&] {
            ASSERT_NE(rowTitled(QStringLiteral("目标仓库")), nullptr);
            ASSERT_GT(rows().size(), 5);
            EXPECT_LE(shownDialog()->width(), 320);
            const QString first = rows().first()->title(), last = rows().last()->title();
            ASSERT_TRUE(keyboardRowIs(first)) << keyboardRow().toStdString();
            EXPECT_TRUE(keyboardRowInView());
            key(Qt::Key_End);
            ASSERT_TRUE(keyboardRowIs(last));
            EXPECT_TRUE(keyboardRowInView());
            key(Qt::Key_Down); // at the end it stays
            EXPECT_TRUE(keyboardRowIs(last));
            key(Qt::Key_Home);
            ASSERT_TRUE(keyboardRowIs(first));
            EXPECT_TRUE(keyboardRowInView());
            if (choose == Qt::Key_Escape) {
                key(Qt::Key_Down);
                key(Qt::Key_Escape);
                return;
            }
            walkTo(QStringLiteral("目标仓库"));
            EXPECT_TRUE(keyboardRowInView());
            key(choose);
            ASSERT_TRUE(stepIs(2));
            ASSERT_NE(rowTitled(QStringLiteral("目标分组")), nullptr);
            ASSERT_TRUE(keyboardRowIs(rows().first()->title())) << keyboardRow().toStdString();
            key(Qt::Key_End);
            ASSERT_TRUE(keyboardRowIs(rows().last()->title()));
            EXPECT_TRUE(keyboardRowInView());
            walkTo(QStringLiteral("目标分组"));
            EXPECT_TRUE(keyboardRowInView());
            key(choose);
            MoveToDocumentDialog *dialog = shownDialog();
            ASSERT_TRUE(zorv::test::waitUntil([&] { return dialog->confirmButton()->isEnabled(); }, kWait));
            // The list made again for the choice keeps the keyboard on the chosen row.
            ASSERT_TRUE(keyboardRowIs(QStringLiteral("目标分组")));
            EXPECT_TRUE(visibleRowTitled(QStringLiteral("目标分组"))->isSelected());
            EXPECT_TRUE(keyboardRowInView());
            for (int i = 0; i < 6 && QApplication::focusWidget() != dialog->confirmButton(); ++i)
                key(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), dialog->confirmButton());
            key(choose);
        }, false);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(shownDialog(), nullptr);
        bool moved = false;
        for (const ZorvDocNode &n : nodesOf(chosen))
            moved = moved || n.title == note.title;
        EXPECT_EQ(moved, choose != Qt::Key_Escape);
        EXPECT_EQ(toasts.contains(QStringLiteral("移动成功")), choose != Qt::Key_Escape);
    }
}

// Tab from the list goes to the buttons and round to the back button and the list again; the
// back button by Space returns to the repositories with the keyboard on the one left.
TEST_F(MoveToDocumentTest, TabGoesFromTheListToTheButtonsAndBack) {
    const ZorvDocRepository b = repository(QStringLiteral("乙"));
    group(b, QStringLiteral("分组"));
    repository(QStringLiteral("甲")); // newer: listed first
    const ZorvNote note = storedNote(QStringLiteral("留下"), paragraphsJson({QStringLiteral("内容")}));
    move(note, [&] {
        ASSERT_NE(rowTitled(QStringLiteral("乙")), nullptr);
        keyboardList();
        walkTo(QStringLiteral("乙"));
        key(Qt::Key_Return);
        ASSERT_TRUE(stepIs(2));
        ASSERT_TRUE(keyboardRowIs(QStringLiteral("分组")));
        MoveToDocumentDialog *dialog = shownDialog();
        NoteDialogRowList *list = keyboardList();
        key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), dialog->cancelButton()) // "确定" waits for a group
            << QApplication::focusWidget()->metaObject()->className() << " " << QApplication::focusWidget()->objectName().toStdString();
        QStringList round;
        for (int i = 0; i < 8 && QApplication::focusWidget() != list; ++i) {
            key(Qt::Key_Tab);
            round << QApplication::focusWidget()->objectName();
        }
        EXPECT_EQ(QApplication::focusWidget(), list) << round.join(u' ').toStdString();
        // Back up the header: the close button, then the back button before it.
        QStringList up;
        for (int i = 0; i < 3 && QApplication::focusWidget() != dialog->backButton(); ++i) {
            key(Qt::Key_Tab, Qt::ShiftModifier);
            up << QApplication::focusWidget()->objectName() + u'(' + QApplication::focusWidget()->toolTip() + u')';
        }
        ASSERT_EQ(QApplication::focusWidget(), dialog->backButton()) << up.join(u' ').toStdString();
        key(Qt::Key_Space);
        ASSERT_TRUE(stepIs(1));
        // On the repository whose groups showed.
        EXPECT_TRUE(keyboardRowIs(QStringLiteral("乙"))) << keyboardRow().toStdString();
        key(Qt::Key_Escape);
    }, std::nullopt);
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_TRUE(toasts.isEmpty());
}

// Another device changes the repositories while the keyboard is on one: the list read again
// keeps it on that row (renamed, moved by a new row before it); deleted, the keyboard goes to
// the row that took its place. A disabled row is passed over by the arrows and chosen by no key.
TEST_F(MoveToDocumentTest, TheKeyboardStaysOnItsRowWhenAnotherDeviceChangesTheList) {
    const ZorvDocRepository a = repository(QStringLiteral("甲"));
    const ZorvDocRepository b = repository(QStringLiteral("乙"));
    const ZorvDocRepository c = repository(QStringLiteral("丙"));
    const ZorvDocRepository d = repository(QStringLiteral("丁"));
    const ZorvNote note = storedNote(QStringLiteral("留下"), paragraphsJson({QStringLiteral("内容")}));
    move(note, [&] {
        ASSERT_TRUE(showsTitles({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")}));
        keyboardList();
        walkTo(QStringLiteral("丙"));
        ZorvDocRepository added;
        added.title = QStringLiteral("那边新建的");
        added.createTime = Moment::now();
        fromAnotherDevice<ZorvDocRepository>(QStringLiteral("docRepository"), {renamed(c, QStringLiteral("丙 改名 😀")), added});
        ASSERT_TRUE(showsTitles({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙 改名 😀"), QStringLiteral("丁"),
                                 QStringLiteral("那边新建的")}));
        EXPECT_TRUE(keyboardRowIs(QStringLiteral("丙 改名 😀"))) << keyboardRow().toStdString();
        EXPECT_TRUE(keyboardRowInView());

        // Deleted there: the keyboard stays in the list, on the row now in its place.
        const QList<DesktopSelectableRow *> before = rows();
        qsizetype at = -1;
        for (qsizetype i = 0; i < before.size(); ++i)
            if (before[i]->title() == QStringLiteral("丙 改名 😀"))
                at = i;
        ASSERT_GE(at, 0);
        // The row after it, or the one before it when it was the last.
        const QString next = before[at + 1 < before.size() ? at + 1 : at - 1]->title();
        fromAnotherDevice<ZorvDocRepository>(QStringLiteral("docRepository"), {deleted(c)});
        ASSERT_TRUE(showsTitles({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丁"), QStringLiteral("那边新建的")}));
        EXPECT_TRUE(keyboardRowIs(next)) << keyboardRow().toStdString() << " for " << next.toStdString();

        // A disabled row: the arrows pass over it; Enter or Space on the row before it chooses
        // that row, never the disabled one.
        const QList<DesktopSelectableRow *> shown = rows();
        ASSERT_GE(shown.size(), 3);
        walkTo(shown[0]->title());
        shown[1]->setEnabled(false);
        key(Qt::Key_Down);
        EXPECT_TRUE(keyboardRowIs(shown[2]->title())) << keyboardRow().toStdString();
        key(Qt::Key_Up);
        EXPECT_TRUE(keyboardRowIs(shown[0]->title())) << keyboardRow().toStdString();
        // None enabled: no key chooses one, the dialog stays on the repositories.
        for (DesktopSelectableRow *row : shown)
            row->setEnabled(false);
        NoteDialogRowList *list = keyboardList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->currentRow(), nullptr);
        key(Qt::Key_Return);
        key(Qt::Key_Space);
        zorv::test::pump(50ms);
        settle();
        EXPECT_EQ(shownDialog()->stepIndicator()->step(), 1);
        EXPECT_TRUE(toasts.isEmpty());
        key(Qt::Key_Escape);
    }, std::nullopt);
    EXPECT_EQ(shownDialog(), nullptr);
    Q_UNUSED(a);
    Q_UNUSED(b);
    Q_UNUSED(d);
}
