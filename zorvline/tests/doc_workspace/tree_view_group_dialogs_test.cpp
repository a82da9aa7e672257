/*
 * Drives the create and manage dialogs for document groups with clicks, keys and drag events, and
 * compares what they show with what a real space database holds. The fixture stores one
 * repository, starts each dialog as a coroutine and finds it among the window's popups; how a
 * dialog ended comes back through `created` and `manageClosed`. Some tests replace the
 * controller's `storeOrder` to count order saves or make them wait and fail, others change rows
 * from outside while a dialog is open. Dialog work runs on the event loop, so checks follow
 * settle() or waitUntil(), and rows and fields are looked up again after each step that rebuilds
 * them.
 */
#include "tree_view_fixture.h"
#include "outside_doc_writers.h"

#include "features/doc/ui/dialog/doc_dialog_card.h"
#include "features/doc/desktop/group/tree/doc_tree_menu.h"
#include "features/doc/ui/repo/dialog/create_group_dialog.h"
#include "features/doc/desktop/repo/dialog/manage_group_dialog.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "features/doc/service/doc_service.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QTest>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QCoro/QCoroTimer>

using namespace zorv;
using namespace zorv::test::doctree;
using zorv::test::run;
using zorv::test::waitUntil;

namespace {

// The coroutines started here write to these members after the helper that started them has
// returned. The base's TearDown closes open dialogs while the members still exist.
class GroupDialogsTest : public DocTreeViewTest {
protected:
    void SetUp() override {
        DocTreeViewTest::SetUp();
        // The base must be set up first, since storing needs its space. The result is the row as
        // stored, whose uuid the dialogs are opened with.
        repo = storeRepository(QStringLiteral("仓库"));
    }
    ZorvDocRepository repo;

    // Opens the create dialog over the given list; the answer lands in `created`.
    CreateGroupDialog *openCreate(QList<ZorvDocGroup> groups) {
        // Drops the answer of an earlier dialog, so that a value seen later can only come from
        // this one.
        created.reset();
        auto *controller = new CreateGroupController(std::move(groups), repo.uuid);
        auto running = [this, controller]() -> QCoro::Task<> {
            created = co_await CreateGroupDialog::show(&win.window, controller);
        };
        start(running);
        // The dialog of this controller (one closed before may still be going).
        CreateGroupDialog *dialog = nullptr;
        // Comparing controllers tells the new dialog from one that is still closing, which the
        // popup search may find first.
        waitUntil([&] {
            dialog = shown<CreateGroupDialog>();
            return dialog && dialog->groupController() == controller;
        });
        settle();
        // The wait may have timed out with the older dialog in hand. Giving null then makes the
        // caller's ASSERT_NE fail instead of letting the test drive the wrong dialog.
        return dialog && dialog->groupController() == controller ? dialog : nullptr;
    }
    // Has no value while the dialog is open, true once a group was stored and false after a
    // cancel.
    std::optional<bool> created;

    // Unlike openCreate(), this takes whichever manage dialog is shown, so an earlier one must be
    // closed before the next call. Null when none is shown.
    ManageGroupDialog *openManage() {
        manageClosed = false;
        auto running = [this]() -> QCoro::Task<> {
            co_await ManageGroupDialog::show(&win.window, repo.uuid);
            // Reached only when show() resumes, that is once the dialog has closed.
            manageClosed = true;
        };
        start(running);
        settle();
        auto *d = shown<ManageGroupDialog>();
        // Loading has ended when there are groups or the empty text stands in their place. A
        // timeout is not reported: the dialog is returned as it is.
        if (d)
            waitUntil([d] { return !d->groupController()->groups.isEmpty() || d->emptyText(); }, 2000ms);
        settle();
        return d;
    }
    bool manageClosed = false;
    // A group without a title gives an empty string, so positions match those in the controller's
    // list.
    static QStringList titles(ManageGroupController *c) {
        QStringList out;
        for (const ZorvDocGroup &g : c->groups)
            out.append(g.title.value_or(QString()));
        return out;
    }
    // An unknown label gives a default-made entry instead of a failure, so a mistyped label shows
    // up only in what the caller does with the entry.
    static DocMenuEntry entryLabelled(const QList<DocMenuEntry> &entries, const QString &label) {
        for (const DocMenuEntry &e : entries)
            if (e.label == label)
                return e;
        return {};
    }
    // Looked up by object name, and null when the row has no such child.
    static QWidget *handleOf(QWidget *row) { return row->findChild<QWidget *>(QStringLiteral("GroupDragHandle")); }

    // 乙 (index 1) moved to the top with an order save that waits until `releaseSave` and fails.
    void startFailingMoveToTop(ManageGroupController *mc) {
        // Stands in for the real save and never touches the store. Sleeping between looks at the
        // flag leaves the event loop running, so the test can use the dialog while the save is
        // pending.
        mc->storeOrder = [this](QList<ZorvDocGroup>) -> QCoro::Task<> {
            while (!releaseSave)
                co_await QCoro::sleepFor(5ms);
            throw std::runtime_error("save failed");
        };
        // The failure comes out of reorder() as an exception. It is caught here and turned into a
        // flag, since nobody awaits this coroutine.
        auto reorder = [this, mc]() -> QCoro::Task<> {
            try {
                co_await mc->reorder(1, 0);
            } catch (...) {
                reorderFailed = true;
            }
        };
        start(reorder);
        // On return the new order is on show and its save is still waiting.
        settle();
    }
    // The save keeps waiting until a test sets this.
    bool releaseSave = false;
    bool reorderFailed = false;
};

} // namespace

TEST_F(GroupDialogsTest, CreateRefusesAnEmptyNameAndStoresAfterTheLargestIndex) {
    CreateGroupDialog *dialog = openCreate({});
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(textsIn(dialog).contains(QStringLiteral("创建新文件夹")));
    EXPECT_EQ(dialog->nameField()->decoration().labelText, QStringLiteral("文件夹名称"));
    EXPECT_EQ(dialog->nameField()->decoration().hintText, QStringLiteral("请输入文件夹名称"));
    // The field takes the focus once the dialog is shown.
    EXPECT_TRUE(waitUntil([&] { return dialog->nameField()->edit()->hasFocus(); }));
    // Nothing has been typed: the dialog must refuse, say why and stay open.
    win.click(dialog->createButton());
    settle();
    EXPECT_EQ(dialog->nameField()->errorText(), QStringLiteral("请输入文件夹名称"));
    EXPECT_TRUE(storedGroups(repo.uuid).isEmpty());
    // Still no answer, so the dialog has not closed.
    EXPECT_FALSE(created.has_value());
    // Spaces count as a name, stored as typed; the first group of a repository gets 0. Enter submits.
    type(dialog->nameField()->edit(), QStringLiteral("  "));
    QTest::keyClick(dialog->nameField()->edit(), Qt::Key_Return);
    // The dialog answers once the group is stored.
    ASSERT_TRUE(waitUntil([&] { return created.has_value(); }));
    EXPECT_EQ(created, true);
    QList<ZorvDocGroup> stored = storedGroups(repo.uuid);
    ASSERT_EQ(stored.size(), 1);
    // Neither refused nor trimmed, unlike a name typed in the manage dialog's rename field.
    EXPECT_EQ(stored[0].title, QStringLiteral("  "));
    EXPECT_EQ(stored[0].orderIndex, 0);
    EXPECT_EQ(stored[0].docRepoId, repo.uuid);

    // Cancel creates nothing and gives no result.
    dialog = openCreate({});
    ASSERT_NE(dialog, nullptr);
    type(dialog->nameField()->edit(), QStringLiteral("不要"));
    win.click(dialog->cancelButton());
    // openCreate() cleared `created`, so this waits for the second dialog's own answer.
    ASSERT_TRUE(waitUntil([&] { return created.has_value(); }));
    EXPECT_EQ(created, false);
    EXPECT_EQ(storedGroups(repo.uuid).size(), 1);
}

TEST_F(GroupDialogsTest, NewGroupOrderFollowsTheGivenOrStoredGroups) {
    // Sets only the two fields the next index is worked out from.
    auto group = [](std::optional<qint64> order, std::optional<qint64> id) {
        ZorvDocGroup g;
        g.orderIndex = order;
        g.id = id;
        return g;
    };
    // The next index is the largest key plus one, the key being the order index, else the row id,
    // else 0. So 0, 1 and 5 give 6, and a lone group with neither gives 0 + 1 = 1, while no group
    // at all gives 0.
    const struct {
        const char *name;
        QList<ZorvDocGroup> groups;
        qint64 expected;
    } cases[] = {
        {"none", {}, 0},
        {"0, 1 and 5", {group(0, 1), group(1, 2), group(5, 3)}, 6},
        {"an id stands in for a missing index", {group(0, 1), group(std::nullopt, 9)}, 10},
        {"neither counts as 0", {group(std::nullopt, std::nullopt)}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreateGroupController::nextOrderIndex(c.groups), c.expected);
    }
    // With an empty list from the caller the stored groups decide.
    storeGroup(repo.uuid, QStringLiteral("甲"), 0);
    storeGroup(repo.uuid, QStringLiteral("乙"), 1);
    storeGroup(repo.uuid, QStringLiteral("丙"), 5);
    // Used without a dialog. The repository holds 0, 1 and 5, so the new group must get 6; taking
    // the empty list at its word would give 0.
    CreateGroupController controller({}, repo.uuid);
    controller.nameController->setText(QStringLiteral("丁"));
    run(controller.createGroup());
    EXPECT_EQ(storedGroupTitlesByOrder(repo.uuid).last(), QStringLiteral("丁"));
    // The check above has already found 丁 in the store, so this loop cannot pass by finding
    // nothing.
    for (const ZorvDocGroup &g : storedGroups(repo.uuid))
        if (g.title == QStringLiteral("丁")) {
            EXPECT_EQ(g.orderIndex, 6);
        }
}

TEST_F(GroupDialogsTest, ManageListsInOrderAndGivesTheReasonsAndMoveStates) {
    ManageGroupDialog *dialog = openManage();
    ASSERT_NE(dialog, nullptr);
    // This text exists only while the repository has no groups.
    ASSERT_NE(dialog->emptyText(), nullptr);
    EXPECT_EQ(dialog->emptyText()->text(), QStringLiteral("暂无分组"));
    win.click(dialog->closeButton());
    settle();
    EXPECT_TRUE(manageClosed);

    const ZorvDocGroup only = storeGroup(repo.uuid, QStringLiteral("唯一"), 0);
    dialog = openManage();
    ASSERT_EQ(dialog->rows().size(), 1);
    // A handle that cannot be used tells the reason in its tooltip.
    EXPECT_EQ(handleOf(dialog->rows()[0])->toolTip(), QStringLiteral("至少需要两个分组才能排序"));
    QList<DocMenuEntry> menu = dialog->menuEntries(only.uuid);
    // A lone group is both the first and the last, so neither move is open to it. The entries are
    // still listed, only disabled.
    EXPECT_FALSE(entryLabelled(menu, QStringLiteral("上移")).enabled);
    EXPECT_FALSE(entryLabelled(menu, QStringLiteral("下移")).enabled);
    // Fixes the order of the entries, with an empty value between the move, rename and delete
    // parts.
    EXPECT_EQ(docContextMenuValues(menu),
              (QStringList{QStringLiteral("moveUp"), QStringLiteral("moveDown"), QString(), QStringLiteral("rename"), QString(),
                           QStringLiteral("delete")}));
    win.click(dialog->closeButton());
    settle();

    // Groups without an order index are placed by their row id.
    auto keyed = [](const QString &title, std::optional<qint64> order, std::optional<qint64> id) {
        ZorvDocGroup g;
        g.title = title;
        g.orderIndex = order;
        g.id = id;
        return g;
    };
    // The keys are 7, 1, 3 and 0: an order index wins over the id (a has 1, not 99), the id stands
    // in when there is none, and a group with neither counts as 0 and comes first.
    QList<ZorvDocGroup> sorted{keyed(QStringLiteral("c"), std::nullopt, 7), keyed(QStringLiteral("a"), 1, 99),
                               keyed(QStringLiteral("b"), std::nullopt, 3), keyed(QStringLiteral("z"), std::nullopt, std::nullopt)};
    ManageGroupController::sortGroups(sorted);
    QStringList order;
    for (const ZorvDocGroup &g : sorted)
        order.append(*g.title);
    EXPECT_EQ(order, (QStringList{QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    // 乙 is stored before 丙 but with the larger index, so a list in order of storing would fail the
    // check below.
    const ZorvDocGroup b = storeGroup(repo.uuid, QStringLiteral("乙"), 2);
    const ZorvDocGroup c = storeGroup(repo.uuid, QStringLiteral("丙"), 1);
    dialog = openManage();
    ManageGroupController *mc = dialog->groupController();
    EXPECT_EQ(titles(mc), (QStringList{QStringLiteral("唯一"), QStringLiteral("丙"), QStringLiteral("乙")}));
    EXPECT_GT(mc->indexOfUuid(b.uuid), mc->indexOfUuid(c.uuid));
    EXPECT_EQ(handleOf(dialog->rows()[0])->toolTip(), QStringLiteral("拖拽调整顺序"));
    EXPECT_EQ(handleOf(dialog->rows()[0])->accessibleName(), QStringLiteral("拖拽调整分组顺序"));
    // The first row cannot go up and the last cannot go down; row 0 shows that the other direction
    // stays open.
    EXPECT_FALSE(entryLabelled(dialog->menuEntries(mc->groups[0].uuid), QStringLiteral("上移")).enabled);
    EXPECT_TRUE(entryLabelled(dialog->menuEntries(mc->groups[0].uuid), QStringLiteral("下移")).enabled);
    EXPECT_FALSE(entryLabelled(dialog->menuEntries(mc->groups[2].uuid), QStringLiteral("下移")).enabled);

    // Rename mode: every handle gives the editing reason and the renamed row has no menu.
    entryLabelled(dialog->menuEntries(mc->groups[1].uuid), QStringLiteral("重命名")).action();
    // Entering rename mode changes the rows, so they are read again from here on.
    settle();
    for (QWidget *row : dialog->rows())
        EXPECT_EQ(handleOf(row)->toolTip(), QStringLiteral("编辑中不可排序"));
    EXPECT_EQ(dialog->rows()[1]->findChild<DocMenuButton *>(), nullptr);
    EXPECT_NE(dialog->rows()[0]->findChild<DocMenuButton *>(), nullptr);
    // Choosing rename on another row moves rename mode there; the typed text is dropped.
    auto *field = dialog->rows()[1]->findChild<DesktopTextField *>();
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("丢弃"));
    entryLabelled(dialog->menuEntries(mc->groups[2].uuid), QStringLiteral("重命名")).action();
    settle();
    // The mode has moved from row 1 to row 2, so the field used so far belongs to a row that is no
    // longer edited and the next one is looked up anew.
    EXPECT_EQ(mc->editingIndex, 2);
    // Enter on a blank field leaves rename mode without saving.
    field = dialog->rows()[2]->findChild<DesktopTextField *>();
    ASSERT_NE(field, nullptr);
    // Blank after trimming counts as no name.
    field->setText(QStringLiteral("   "));
    QTest::keyClick(field->edit(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(mc->editingIndex.has_value());
    EXPECT_EQ(storedGroupTitlesByOrder(repo.uuid).size(), 3);
    // A name is saved trimmed and the list is loaded again.
    entryLabelled(dialog->menuEntries(mc->groups[0].uuid), QStringLiteral("重命名")).action();
    settle();
    field = dialog->rows()[0]->findChild<DesktopTextField *>();
    field->setText(QStringLiteral("  首组  "));
    QTest::keyClick(field->edit(), Qt::Key_Return);
    // Waits for both: the mode has ended and the list shows the trimmed name. value(0) gives an
    // empty string while the list is empty, where an index would be out of range.
    ASSERT_TRUE(waitUntil([&] { return !mc->editingIndex && titles(mc).value(0) == QStringLiteral("首组"); }, 2000ms));
    // Read by uuid from the store, so the new name is known to have reached the right row.
    EXPECT_EQ(run(docs().queryDocGroup(only.uuid))->title, QStringLiteral("首组"));
}

TEST_F(GroupDialogsTest, ReorderRefusesNoOpsAndAFailedSaveRestoresTheOrderWithTheBanner) {
    storeGroup(repo.uuid, QStringLiteral("甲"), 0);
    storeGroup(repo.uuid, QStringLiteral("乙"), 1);
    storeGroup(repo.uuid, QStringLiteral("丙"), 2);
    ManageGroupDialog *dialog = openManage();
    ManageGroupController *mc = dialog->groupController();
    // `to` is the gap to drop into, from 0 to 3 for three rows, counted with the dragged row still
    // in place. Going down therefore lands one lower: 0 into gap 3 ends at 2. The gaps on both
    // sides of the row (1 into 1 or 2) change nothing, and an index or gap out of range is
    // refused.
    const struct {
        int from, to;
        // No value means the move is refused.
        std::optional<int> target;
    } targets[] = {{0, 3, 2}, {2, 0, 0}, {1, 1, std::nullopt}, {1, 2, std::nullopt}, {0, 2, 1}, {-1, 0, std::nullopt}, {3, 0, std::nullopt}, {0, 4, std::nullopt}};
    for (const auto &t : targets)
        EXPECT_EQ(mc->resolveTargetIndex(t.from, t.to), t.target) << t.from << " → " << t.to;

    int stores = 0;
    bool fail = false;
    // Counts each save, then fails it or passes it on to the real store. It refers to this test's
    // locals, so a reorder may run only while the test body does.
    mc->storeOrder = [&](QList<ZorvDocGroup> list) -> QCoro::Task<> {
        ++stores;
        if (fail)
            throw std::runtime_error("disk full");
        co_await docs().updateDocGroupList(list);
    };
    // A drop at its own place saves nothing.
    run(mc->reorder(1, 1));
    // Gap 2 lies right below row 1, so this is its own place too.
    run(mc->reorder(1, 2));
    EXPECT_EQ(stores, 0);

    fail = true;
    // The exception reaches the caller as well, so a failed save is reported twice: here and in
    // the banner.
    EXPECT_THROW(run(mc->reorder(0, 3)), std::runtime_error);
    settle();
    // Both the order and the index in each group must be back. Restoring only the order would
    // leave the groups with the numbers of the failed move.
    EXPECT_EQ(titles(mc), (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    EXPECT_EQ(mc->groups[0].orderIndex, 0);
    EXPECT_EQ(mc->groups[2].orderIndex, 2);
    EXPECT_EQ(dialog->bannerText(), QStringLiteral("排序保存失败，请稍后重试"));
    // The message stays until the next accepted reorder.
    run(mc->reorder(1, 1));
    // A refused move ends before it touches the banner.
    EXPECT_EQ(dialog->bannerText(), QStringLiteral("排序保存失败，请稍后重试"));
    fail = false;
    run(mc->moveDown(0)); // (0, 2): one place down
    settle();
    // An accepted move takes the old message away.
    EXPECT_EQ(dialog->banner(), nullptr);
    EXPECT_EQ(titles(mc), (QStringList{QStringLiteral("乙"), QStringLiteral("甲"), QStringLiteral("丙")}));
    // The store and the dialog agree again after the failure.
    EXPECT_EQ(storedGroupTitlesByOrder(repo.uuid), titles(mc));
}

// A save that fails while the delete question is open puts another group at the row's
// index: the answer still deletes the group that was asked about.
TEST_F(GroupDialogsTest, ADeleteConfirmedAfterAFailedSaveDeletesTheGroupAskedAbout) {
    storeGroup(repo.uuid, QStringLiteral("甲"), 0);
    const ZorvDocGroup b = storeGroup(repo.uuid, QStringLiteral("乙"), 1);
    storeGroup(repo.uuid, QStringLiteral("丙"), 2);
    ManageGroupDialog *dialog = openManage();
    ManageGroupController *mc = dialog->groupController();
    // 乙 is dragged to the top; while its order is saved the user asks to delete the row
    // that now sits at index 0 (乙).
    startFailingMoveToTop(mc);
    // The save has begun and cannot end until it is released below.
    EXPECT_TRUE(mc->isSavingOrder);
    EXPECT_EQ(dialog->bannerText(), QStringLiteral("正在保存排序..."));
    // The list takes the new order before it is saved, so index 0 is 乙 for now and 甲 again after
    // the failure.
    ASSERT_EQ(mc->groups[0].uuid, b.uuid);
    entryLabelled(dialog->menuEntries(mc->groups[0].uuid), QStringLiteral("删除分组")).action();
    settle();
    auto *confirm = shown<DocDialogCard>();
    ASSERT_NE(confirm, nullptr);
    // The question names 乙, which is what the answer is held to.
    EXPECT_TRUE(textsIn(confirm).contains(QStringLiteral("确定要删除文件夹「乙」吗？")));
    releaseSave = true;
    // The flag is set after reorder() has thrown; only then has the list gone back.
    ASSERT_TRUE(waitUntil([&] { return reorderFailed; }, 2000ms));
    settle();
    EXPECT_EQ(titles(mc), (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    // Index 0 is now 甲: a delete that remembered the row's index would remove the wrong group.
    win.click(buttonLabelled(confirm, QStringLiteral("删除")));
    ASSERT_TRUE(waitUntil([&] { return mc->groups.size() == 2; }, 2000ms));
    EXPECT_EQ(titles(mc), (QStringList{QStringLiteral("甲"), QStringLiteral("丙")}));
    EXPECT_EQ(storedGroupTitlesByOrder(repo.uuid), (QStringList{QStringLiteral("甲"), QStringLiteral("丙")}));
}

// Renaming likewise: rename mode is opened on the row at index 0 (乙) while its order is saved;
// the failed save puts 甲 back at index 0, and the name typed then goes to 乙.
TEST_F(GroupDialogsTest, ARenameBegunBeforeAFailedSaveRenamesTheGroupAskedAbout) {
    const ZorvDocGroup a = storeGroup(repo.uuid, QStringLiteral("甲"), 0);
    const ZorvDocGroup b = storeGroup(repo.uuid, QStringLiteral("乙"), 1);
    storeGroup(repo.uuid, QStringLiteral("丙"), 2);
    ManageGroupDialog *dialog = openManage();
    ManageGroupController *mc = dialog->groupController();
    startFailingMoveToTop(mc);
    // Rename mode is about to open at index 0, which holds 乙 only while the save is pending.
    ASSERT_EQ(mc->groups[0].uuid, b.uuid);
    entryLabelled(dialog->menuEntries(mc->groups[0].uuid), QStringLiteral("重命名")).action();
    settle();
    releaseSave = true;
    ASSERT_TRUE(waitUntil([&] { return reorderFailed; }, 2000ms));
    settle();
    EXPECT_EQ(titles(mc), (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    // The edited index went from 0 to 1 with the group when the order was restored.
    EXPECT_EQ(mc->editingIndex, 1);
    // Asked for by uuid after the rows have changed, not kept from before.
    QWidget *row = dialog->rowOf(b.uuid);
    ASSERT_NE(row, nullptr);
    auto *field = row->findChild<DesktopTextField *>();
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("乙（改）"));
    QTest::keyClick(field->edit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !mc->editingIndex && titles(mc).value(1) == QStringLiteral("乙（改）"); }, 2000ms));
    EXPECT_EQ(run(docs().queryDocGroup(b.uuid))->title, QStringLiteral("乙（改）"));
    // A name saved by the old index would have landed here.
    EXPECT_EQ(run(docs().queryDocGroup(a.uuid))->title, QStringLiteral("甲"));
}

TEST_F(GroupDialogsTest, DroppingARowFromItsHandleReordersThroughRealDragEvents) {
    storeGroup(repo.uuid, QStringLiteral("甲"), 0);
    storeGroup(repo.uuid, QStringLiteral("乙"), 1);
    storeGroup(repo.uuid, QStringLiteral("丙"), 2);
    ManageGroupDialog *dialog = openManage();
    ManageGroupController *mc = dialog->groupController();
    QWidget *list = dialog->findChild<QWidget *>(QStringLiteral("ManageGroupList"));
    ASSERT_NE(list, nullptr);
    // The events below only point to this data, so it must outlive them. Its content is the index
    // of the dragged row as text, here the first one.
    QMimeData mime;
    mime.setData(QString::fromLatin1(ManageGroupDialog::dragMimeType), QByteArray("0"));
    // Below the last row: the first group goes to the end (new index 3, target 2).
    const QPointF below(list->width() / 2.0, dialog->rows().last()->geometry().bottom() - 2);
    QDragEnterEvent enter(below.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &enter);
    // Qt delivers no further drag events to a widget that refuses the enter, so this must hold for
    // a real drag too.
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(below.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &move);
    // While the drag is over the list, a line shows where the row would land.
    EXPECT_TRUE(list->findChild<QWidget *>(QStringLiteral("ManageGroupDropIndicator"))->isVisible());
    QDropEvent drop(below, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &drop);
    // The titles change before the save is done, so the order alone would not show that the store
    // can be read.
    ASSERT_TRUE(waitUntil([&] { return !mc->isSavingOrder && titles(mc).value(2) == QStringLiteral("甲"); }, 2000ms));
    EXPECT_EQ(storedGroupTitlesByOrder(repo.uuid), (QStringList{QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("甲")}));
}

// In a 320 x 320 window both group dialogs narrow to the window: every row's more button and
// the name field stay inside it (a dialog of fixed width was cut at the window's right edge).
TEST_F(GroupDialogsTest, InASmallWindowTheDialogsFitAndTheRowsKeepTheirMoreButtons) {
    // A long title competes with the more button for the width of the row.
    storeGroup(repo.uuid, QStringLiteral("需求与规划：离线优先的同步策略与冲突合并规则"), 0);
    storeGroup(repo.uuid, QStringLiteral("架构设计"), 1);
    // Resized before the dialogs open, so they are laid out for the small window from the start.
    win.window.resize(320, 320);
    settle();
    const QRect inside = win.window.rect();
    // Maps the widget into the window and asks for all of it to be inside; a button cut by one
    // pixel fails.
    auto within = [&](QWidget *w) { return inside.contains(QRect(w->mapTo(&win.window, QPoint()), w->size())); };
    ManageGroupDialog *dialog = openManage();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->rows().size(), 2);
    EXPECT_LE(dialog->width(), 320);
    for (QWidget *row : dialog->rows()) {
        auto *more = row->findChild<QWidget *>(QStringLiteral("GroupItemMore"));
        ASSERT_NE(more, nullptr);
        EXPECT_TRUE(within(more)) << more->mapTo(&win.window, QPoint()).x();
    }
    closeDesktopDialog(dialog);
    settle();
    // Waits for the manage dialog to be gone before the next one opens.
    EXPECT_TRUE(waitUntil([&] { return manageClosed; }, 2000ms));

    CreateGroupDialog *create = openCreate({});
    ASSERT_NE(create, nullptr);
    auto *field = create->findChild<QWidget *>(QStringLiteral("CreateGroupNameField"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(within(field));
    EXPECT_TRUE(within(create->findChild<QWidget *>(QStringLiteral("CreateGroupCreate"))));
    closeDesktopDialog(create);
    settle();
}

// The group management dialog's rename (typed, Enter) and reorder write only their fields over
// the groups as stored: what another device changed after the dialog read them stays, and a
// group deleted meanwhile stays deleted with the notice in the dialog; Escape still closes it.
TEST_F(GroupDialogsTest, ManageWritersKeepWhatChangedElsewhereAndLeaveDeletedGroupsDeleted) {
    using test::outside::DocChangeBeforeNextWrite;
    using Change = DocChangeBeforeNextWrite::Change;
    // One way of writing a group. `other` changes a field this writer must leave alone, and `own`
    // checks the field it does write.
    struct Writer {
        const char *name;
        Change other;
        std::function<void(ManageGroupDialog *, ManageGroupController *)> write;
        std::function<void(const ZorvDocGroup &a)> own;
    };
    const QList<Writer> writers{
        {"rename", Change::describe,
         [this](ManageGroupDialog *dialog, ManageGroupController *mc) {
             entryLabelled(dialog->menuEntries(mc->groups[0].uuid), QStringLiteral("重命名")).action();
             settle();
             auto *field = dialog->rows()[0]->findChild<DesktopTextField *>();
             // A failing ASSERT in here leaves only this function; the round below goes on with
             // its own checks.
             ASSERT_NE(field, nullptr);
             field->setText(QStringLiteral("首组"));
             QTest::keyClick(field->edit(), Qt::Key_Return);
             // Asks only that the old name is gone, which holds when the group was renamed and
             // also when it was deleted meanwhile.
             ASSERT_TRUE(waitUntil([&] { return !mc->editingIndex && !titles(mc).contains(QStringLiteral("甲")); }, 2000ms));
         },
         [](const ZorvDocGroup &a) { EXPECT_EQ(a.title, QStringLiteral("首组")); }},
        {"move down", Change::rename,
         [this](ManageGroupDialog *, ManageGroupController *mc) {
             run(mc->moveDown(0));
             settle();
         },
         [](const ZorvDocGroup &a) { EXPECT_EQ(a.orderIndex, 1); }},
    };
    // Three rounds for each writer: nothing in between, a change to another field, and a deletion.
    for (const Writer &w : writers)
        for (const std::optional<Change> between : {std::optional<Change>(), std::optional<Change>(w.other),
                                                    std::optional<Change>(Change::remove)}) {
            SCOPED_TRACE(std::string(w.name) + ", " + (between ? DocChangeBeforeNextWrite::name(*between) : "nothing between"));
            // A repository of its own keeps the groups of earlier rounds out of the list.
            repo = storeRepository(QStringLiteral("仓库"));
            const ZorvDocGroup a = storeGroup(repo.uuid, QStringLiteral("甲"), 0);
            storeGroup(repo.uuid, QStringLiteral("乙"), 1);
            ManageGroupDialog *dialog = openManage();
            ASSERT_NE(dialog, nullptr);
            ManageGroupController *mc = dialog->groupController();
            ASSERT_EQ(titles(mc), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
            // Made only after the dialog has loaded, so that the dialog holds an older copy than
            // the store. It ends with the round.
            std::optional<DocChangeBeforeNextWrite> change;
            if (between)
                change.emplace(spaceId, QStringLiteral("docGroup"), a.uuid, *between, QStringLiteral("别处的文字"));
            w.write(dialog, mc);
            if (change) {
                // Without this a change that never took place would let the round pass.
                EXPECT_TRUE(change->landed());
            }
            const std::optional<ZorvDocGroup> stored = run(docs().queryDocGroup(a.uuid));
            if (between == Change::remove) {
                // Writing the dialog's whole copy back would bring the deleted group to life
                // again.
                EXPECT_FALSE(stored) << "came back";
                // The notice uses the same place as the messages about order saves.
                EXPECT_EQ(mc->orderMessage, DocServiceImpl::groupDeletedNotice());
                EXPECT_TRUE(waitUntil([&] { return titles(mc) == QStringList{QStringLiteral("乙")}; }, 2000ms));
            } else {
                ASSERT_TRUE(stored);
                // The writer's own field must be stored in both remaining cases, also when another
                // field changed meanwhile.
                w.own(*stored);
                if (between == Change::rename) {
                    EXPECT_EQ(stored->title, QStringLiteral("别处的文字"));
                }
                if (between == Change::describe) {
                    EXPECT_EQ(stored->description, QStringLiteral("别处的文字"));
                }
                EXPECT_FALSE(mc->orderMessage);
            }
            // The dialog has to be gone before the next round, as openManage() takes whichever one
            // is shown.
            QTest::keyClick(dialog, Qt::Key_Escape);
            EXPECT_TRUE(waitUntil([&] { return manageClosed; }, 2000ms));
        }
}

// What another device changes while "分组管理" is open (rows merged and announced as the sync
// receiver does) shows in it: a renamed group, a new one, a deleted one gone; a name being
// typed meanwhile is kept and saved.
TEST_F(GroupDialogsTest, ManageFollowsOtherDevicesWhileItIsOpen) {
    const ZorvDocGroup a = storeGroup(repo.uuid, QStringLiteral("甲"), 0);
    const ZorvDocGroup b = storeGroup(repo.uuid, QStringLiteral("乙"), 1);
    const ZorvDocGroup c = storeGroup(repo.uuid, QStringLiteral("丙"), 2);
    ManageGroupDialog *dialog = openManage();
    ASSERT_NE(dialog, nullptr);
    ManageGroupController *mc = dialog->groupController();
    ASSERT_EQ(titles(mc), (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    // Dates the row 30 seconds ahead, so it is newer than the copy just stored. A deleted row gets
    // the same time as its deletion time.
    const auto later = [](auto row) {
        row.updateTime = Moment::now().addSeconds(30);
        if (row.deleted)
            row.deleteTime = row.updateTime;
        return row.toJson();
    };
    // A copy keeps the uuid, so the merge meets the stored row and not a new one.
    ZorvDocGroup renamed = b;
    renamed.title = QStringLiteral("另一台设备改的名 😀");
    ZorvDocGroup removed = c;
    removed.deleted = true;
    // Does not go through the service's create call, so the creation time is set by hand. Index 5
    // puts it behind 甲 (0) and 乙 (1).
    ZorvDocGroup added;
    added.title = QStringLiteral("那边新建的");
    added.docRepoId = repo.uuid;
    added.orderIndex = 5;
    added.createTime = Moment::now();
    test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("docGroup"), {later(renamed), later(removed), later(added)});
    const QStringList expected{QStringLiteral("甲"), QStringLiteral("另一台设备改的名 😀"), QStringLiteral("那边新建的")};
    EXPECT_TRUE(waitUntil([&] { return titles(mc) == expected; }, 10000ms)) << titles(mc).join(u'|').toStdString();
    // Collected from the widgets: the controller's list may be right while the rows are still old.
    QStringList shown;
    for (QWidget *row : dialog->rows())
        for (DesktopText *text : row->findChildren<DesktopText *>())
            shown << text->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("另一台设备改的名 😀"))) << shown.join(u'|').toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("丙")));

    // A name being typed when another change arrives stays in its field and is saved.
    entryLabelled(dialog->menuEntries(a.uuid), QStringLiteral("重命名")).action();
    settle();
    // Turns null by itself if the field is destroyed, which is how the check below notices rows
    // rebuilt under the user.
    QPointer<DesktopTextField> field = dialog->rows()[0]->findChild<DesktopTextField *>();
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("正在输入的名字"));
    // Read again, because the merge above has changed the row since `b` was stored.
    ZorvDocGroup again = *run(docs().queryDocGroup(b.uuid));
    again.title = QStringLiteral("又改了名");
    test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("docGroup"), {later(again)});
    // The change has arrived but its reload is held back while a name is being typed.
    ASSERT_TRUE(waitUntil([&] { return mc->reloadWaiting(); }, 10000ms));
    ASSERT_TRUE(mc->editingIndex.has_value());
    // The very same field is still there, not a new one with the text copied over.
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("正在输入的名字"));
    QTest::keyClick(field->edit(), Qt::Key_Return);
    // Saving ends rename mode, and then the held-back change shows together with the typed name.
    EXPECT_TRUE(waitUntil([&] {
        return titles(mc) == QStringList{QStringLiteral("正在输入的名字"), QStringLiteral("又改了名"), QStringLiteral("那边新建的")};
    }, 10000ms)) << titles(mc).join(u'|').toStdString();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return manageClosed; }, 2000ms));
}

namespace {
// The label of the menu row the keyboard is on, empty when it is on none.
QString groupMenuFocusLabel() {
    // Goes up through the parents, since the focus may sit on a child inside the menu row.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (w->objectName() == QStringLiteral("DocMenuRow"))
            return w->property("menuLabel").toString();
    return {};
}
// The group whose row's more button has the keyboard.
QString groupTriggerFocus(ManageGroupDialog *dialog) {
    QWidget *w = QApplication::focusWidget();
    if (!w || w->objectName() != QStringLiteral("DocMenuTrigger"))
        return {};
    // Tells the buttons apart by the row around them, as they share one object name.
    for (QWidget *row : dialog->rows())
        if (row->isAncestorOf(w))
            return row->property("groupUuid").toString();
    return {};
}
std::string groupFocusDescribed() {
    std::string out = "the keyboard is on";
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        out += std::string(" ") + w->metaObject()->className() + "/" + w->objectName().toStdString();
    return out;
}
// Sends the key to whatever has the focus at that moment, as a keyboard would. When nothing has
// it, the failure ends only this function and the test goes on.
void groupKey(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget *to = QApplication::focusWidget();
    ASSERT_TRUE(to) << "no widget has the keyboard";
    QTest::keyClick(to, k, mods);
    zorv::test::pump(10ms);
}
} // namespace

// By keys alone a group moves up and is renamed: Space on a row's more button opens its menu,
// Enter on "上移" moves it, and the keyboard stays on that group's more button while the rows are
// made again; "重命名" puts the keyboard in the field, Enter saves, and the keyboard is back on the
// renamed group's more button.
TEST_F(GroupDialogsTest, AGroupMovesAndIsRenamedByKeysAndTheKeyboardStaysWithItsRow) {
    const ZorvDocGroup a = storeGroup(repo.uuid, QStringLiteral("甲"), 0);
    const ZorvDocGroup b = storeGroup(repo.uuid, QStringLiteral("乙"), 1);
    storeGroup(repo.uuid, QStringLiteral("丙"), 2);
    // QApplication::focusWidget() gives null while no window of the application is active.
    QApplication::setActiveWindow(&win.window);
    ManageGroupDialog *dialog = openManage();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->rows().size(), 3);
    auto *trigger = dialog->rowOf(b.uuid)->findChild<QWidget *>(QStringLiteral("DocMenuTrigger"));
    ASSERT_NE(trigger, nullptr);
    trigger->setFocus(Qt::TabFocusReason);
    // Needs the keyboard on 乙's more button already, so the second call also depends on the focus
    // having come back after the first. The button is looked up on each call because the rows are
    // made again in between.
    const auto choose = [&](const QString &label) {
        auto *more = qobject_cast<DocMenuButton *>(dialog->rowOf(b.uuid)->findChild<QWidget *>(QStringLiteral("GroupItemMore")));
        ASSERT_TRUE(more);
        groupKey(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return more->isOpen(); })) << "Space opened no menu";
        // Down goes from the trigger into the entries.
        for (int guard = 0; guard < 8 && groupMenuFocusLabel() != label; ++guard)
            groupKey(Qt::Key_Down);
        // The search stops after eight steps, so a missing entry fails here instead of looping on.
        ASSERT_EQ(groupMenuFocusLabel(), label);
        groupKey(Qt::Key_Return);
    };
    choose(QStringLiteral("上移"));
    // Waits for the end of the save as well, because the new order shows before it is stored.
    ASSERT_TRUE(waitUntil([&] { return titles(dialog->groupController()) == QStringList({QStringLiteral("乙"), QStringLiteral("甲"), QStringLiteral("丙")}) && !dialog->groupController()->isSavingOrder; }));
    // Gives the focus time to return once the rows are new.
    zorv::test::pump(30ms);
    EXPECT_EQ(groupTriggerFocus(dialog), b.uuid) << groupFocusDescribed();

    choose(QStringLiteral("重命名"));
    // The focus is in a line edit only once the rename field has taken it.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }));
    // The text as a key that carries it (no key code types CJK).
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("乙组"));
    // Saved as 乙组 and not 乙乙组, so the typed text has to replace the old name.
    QApplication::sendEvent(QApplication::focusWidget(), &typed);
    groupKey(Qt::Key_Return);
    // 乙 moved up before, so the renamed group is the first in the list.
    ASSERT_TRUE(waitUntil([&] { return titles(dialog->groupController()).first() == QStringLiteral("乙组") && !dialog->groupController()->editingIndex; }));
    zorv::test::pump(30ms);
    EXPECT_EQ(groupTriggerFocus(dialog), b.uuid);
    // Stored, and the other group untouched.
    ASSERT_TRUE(waitUntil([&] {
        // Asks the service and not the dialog, and looks for the name in the raw answer.
        const ZorvResponse r = run(DocServiceImpl::getInstance(spaceId).queryDocGroupList(repo.uuid, std::nullopt));
        return r.data && r.data->dump().find("乙组") != std::string::npos;
    }));
    EXPECT_EQ(dialog->groupController()->groups[1].uuid, a.uuid);
    closeDesktopDialog(dialog);
    settle();
}
