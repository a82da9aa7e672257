// The data import wizard, its account dialog and the progress page: the steps and keys, the
// selections and their order, the accounts' add, edit and delete, and a real batch over
// real SQLite spaces followed to its end on the progress page.
#include "import_screens_fixture.h"

#include "core/route/routes.h"
#include "features/import_export/service/import/data_import_coordinator.h"
#include "features/import_export/service/import/import_account.h"
#include "features/import_export/desktop/import/account/desktop_import_account_page.h"
#include "features/import_export/desktop/import/desktop_import_controller.h"
#include "features/import_export/desktop/import/desktop_import_view.h"
#include "features/import_export/desktop/import/import_dialogs.h"
#include "features/import_export/desktop/import/progress/desktop_import_progress_page.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text_field.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

using namespace zorv;
using namespace zorv::test::importscreens;
using zorv::test::run;
using zorv::test::waitUntil;

namespace {

// The coordinator and the dialog hooks are process-wide singletons, so each test here starts from
// reset ones and leaves reset ones behind.
class ImportWizardTest : public ImportScreensTest {
protected:
    void SetUp() override {
        ImportScreensTest::SetUp();
        installImportDialogs();
        DataImportCoordinator &c = DataImportCoordinator::instance();
        c.resetForTests();
        c.setTimingForTests(std::chrono::milliseconds(1), std::chrono::milliseconds(50));
        // An empty function stands in for the sync, so a batch run by these tests sets off none.
        c.setSyncForTests([](const QString &) {});
    }
    void TearDown() override {
        // A batch still running would go on writing to the spaces while they are taken down, so
        // its end is awaited before the reset. The router with its pages goes next, ahead of the
        // base fixture's cleanup.
        waitUntil([] { return !DataImportCoordinator::instance().isRunning(); });
        DataImportCoordinator::instance().resetForTests();
        // Tests install hooks that capture their own local variables by reference; those are gone
        // by now, so the hooks must not survive the test.
        DesktopImportController::Dialogs::reset();
        router.reset();
        ImportScreensTest::TearDown();
    }
    // Opens the wizard through its route and waits until its data is loaded. Call it once per
    // test: it puts a layout on the window, and a widget takes only one. The result is null if
    // another page is current, so callers assert it.
    DesktopImportView *openWizard() {
        router = std::make_unique<Router>(QStringLiteral("/desktop/import?space=") + spaceId);
        router->setCurrentSpaceIdProvider([this] { return spaceId; });
        auto *box = new QVBoxLayout(&win.window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(router->view(&win.window));
        DesktopImportView *w = nullptr;
        waitUntil([&] {
            w = qobject_cast<DesktopImportView *>(router->view()->currentPage());
            return w && !w->importController()->isLoading();
        });
        settle();
        return w;
    }
    static ImportAccount account(const QString &uuid, const QString &name) {
        ImportAccount a;
        a.uuid = uuid;
        a.username = name;
        a.server = QStringLiteral("https://zorv.example.org");
        return a;
    }
    std::unique_ptr<Router> router;
};

TEST_F(ImportWizardTest, StepsMoveByNextPreviousSkipAndKeys) {
    DesktopImportController c;
    struct Move {
        ImportSourceStep from;
        void (DesktopImportController::*op)();
        ImportSourceStep to;
    };
    // Intro and confirm are the ends: previous and skip on intro stay there, as does skip on
    // confirm. Next on confirm is left out because it starts the import instead of moving.
    const Move moves[] = {
        {ImportSourceStep::intro, &DesktopImportController::nextStep, ImportSourceStep::local},
        {ImportSourceStep::intro, &DesktopImportController::previousStep, ImportSourceStep::intro},
        {ImportSourceStep::intro, &DesktopImportController::skipStep, ImportSourceStep::intro},
        {ImportSourceStep::local, &DesktopImportController::nextStep, ImportSourceStep::space},
        {ImportSourceStep::local, &DesktopImportController::previousStep, ImportSourceStep::intro},
        {ImportSourceStep::local, &DesktopImportController::skipStep, ImportSourceStep::space},
        {ImportSourceStep::space, &DesktopImportController::nextStep, ImportSourceStep::server},
        {ImportSourceStep::space, &DesktopImportController::previousStep, ImportSourceStep::local},
        {ImportSourceStep::space, &DesktopImportController::skipStep, ImportSourceStep::server},
        {ImportSourceStep::server, &DesktopImportController::nextStep, ImportSourceStep::confirm},
        {ImportSourceStep::server, &DesktopImportController::previousStep, ImportSourceStep::space},
        {ImportSourceStep::server, &DesktopImportController::skipStep, ImportSourceStep::confirm},
        {ImportSourceStep::confirm, &DesktopImportController::previousStep, ImportSourceStep::server},
        {ImportSourceStep::confirm, &DesktopImportController::skipStep, ImportSourceStep::confirm},
    };
    int rebuilds = 0;
    c.addListener([&rebuilds] { ++rebuilds; });
    for (const Move &m : moves) {
        // The step is a plain field, so setting it notifies no listener. The counter is cleared
        // all the same, so that each row counts only its own move.
        c.currentStep = m.from;
        rebuilds = 0;
        (c.*m.op)();
        EXPECT_EQ(c.currentStep, m.to) << importSourceStepText(m.from).toStdString();
        // A move that ends where it began must not rebuild the view: intro with next gives 1,
        // intro with previous gives 0.
        EXPECT_EQ(rebuilds, m.from == m.to ? 0 : 1) << importSourceStepText(m.from).toStdString();
    }
    // Next on confirm starts the import: with nothing chosen, the toast.
    c.currentStep = ImportSourceStep::confirm;
    c.nextStep();
    ASSERT_TRUE(waitUntil([this] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("请选择要导入的数据源")});
    // The refused start leaves the wizard on confirm, so the user can go back and choose a source.
    EXPECT_EQ(c.currentStep, ImportSourceStep::confirm);
    EXPECT_EQ(importSourceStepText(ImportSourceStep::server), QStringLiteral("ImportSourceStep.server"));
}

TEST_F(ImportWizardTest, TheBatchHoldsLocalUsersThenSpacesThenAccountsEachInChoiceOrder) {
    DesktopImportController c;
    for (int id : {1, 2, 3}) {
        LocalImportSource s;
        s.localUserId = id;
        s.email = QStringLiteral("u%1@example.org").arg(id);
        c.localSources.append(s);
    }
    for (const char *id : {"a", "b"}) {
        SpaceImportSource s;
        s.spaceId = QString::fromLatin1(id);
        s.spaceName = QString::fromLatin1(id);
        c.spaceSources.append(s);
    }
    c.accounts = {account(QStringLiteral("x"), QStringLiteral("X")), account(QStringLiteral("y"), QStringLiteral("Y"))};
    // The clicks mix the three kinds on purpose: y, b, 3, 1, a, x, then 2 on and off. Only the
    // order within a kind may show in the batch, not the order between kinds.
    c.toggleAccount(c.accounts[1]);
    c.toggleSpaceSource(c.spaceSources[1]);
    c.toggleLocalSource(c.localSources[2]);
    c.toggleLocalSource(c.localSources[0]);
    c.toggleSpaceSource(c.spaceSources[0]);
    c.toggleAccount(c.accounts[0]);
    c.toggleLocalSource(c.localSources[1]);
    c.toggleLocalSource(c.localSources[1]); // off again
    // Two of each kind remain, as local user 2 was toggled twice and is no longer selected.
    EXPECT_EQ(c.totalSelectedCount(), 6);
    // Local keys carry the prefix "local_" already in the selection, while accounts are kept by
    // their bare uuid and get "server_" only as source ids.
    EXPECT_EQ(c.selectedLocalSources, (QStringList{QStringLiteral("local_3"), QStringLiteral("local_1")}));
    EXPECT_EQ(c.selectedAccounts, (QStringList{QStringLiteral("y"), QStringLiteral("x")}));
    QStringList order;
    for (const auto &s : c.selectedSources())
        order.append(s->sourceId());
    EXPECT_EQ(order, (QStringList{QStringLiteral("local_3"), QStringLiteral("local_1"), QStringLiteral("space_b"), QStringLiteral("space_a"),
                                  QStringLiteral("server_y"), QStringLiteral("server_x")}));
    // A key whose source went away is passed over.
    c.spaceSources.removeFirst();
    // Space "a" left the list but its key is still selected, so the lookup for it fails and 6
    // sources become 5.
    EXPECT_EQ(c.selectedSources().size(), 5);
}

TEST_F(ImportWizardTest, AWizardOverRealSpacesStartsABatchThatThePageFollowsToTheEnd) {
    QTemporaryDir otherDir;
    const QString other = addSpace(otherDir);
    // Read back before renaming, so that the update carries the stored uuid and path along with
    // the new name.
    SpaceConfig named = *run(SpaceConfigService::instance().queryConfig(other));
    named.name = QStringLiteral("旧空间 📦");
    run(SpaceConfigService::instance().updateConfig(named));
    // These three notes are the whole expected import: the confirmation, the task's count and the
    // target space must each come to 3 later on.
    seedNotes(other, 3, QStringLiteral("旧笔记"));
    DesktopImportView *w = openWizard();
    ASSERT_NE(w, nullptr);
    DesktopImportController *c = w->importController();
    EXPECT_TRUE(texts(w).contains(QStringLiteral("从多种来源导入您的笔记数据")));
    // The first step offers no way back. button() is asked directly because press() would fail on
    // a missing button.
    EXPECT_EQ(button(w, QStringLiteral("上一步")), nullptr);
    press(w, QStringLiteral("开始"));
    settle();
    EXPECT_EQ(c->currentStep, ImportSourceStep::local);
    EXPECT_TRUE(texts(w).contains(QStringLiteral("跳过本地数据")));
    EXPECT_TRUE(texts(w).contains(QStringLiteral("暂无本地用户数据")));
    EXPECT_TRUE(texts(w).contains(QStringLiteral("请先创建本地用户数据")));
    // The keys: right on, left back, Escape back.
    key(w, Qt::Key_Right);
    EXPECT_EQ(c->currentStep, ImportSourceStep::space);
    key(w, Qt::Key_Left);
    EXPECT_EQ(c->currentStep, ImportSourceStep::local);
    key(w, Qt::Key_Escape);
    EXPECT_EQ(c->currentStep, ImportSourceStep::intro);
    // Left on the first step has nowhere to go and must neither wrap round nor close the wizard.
    key(w, Qt::Key_Left);
    EXPECT_EQ(c->currentStep, ImportSourceStep::intro);
    // Jumps to the step without a move; since the field notifies nobody, updateView() has to
    // rebuild the page before its rows can be found.
    c->currentStep = ImportSourceStep::space;
    c->updateView();
    settle();
    QStringList t = texts(w);
    EXPECT_TRUE(t.contains(QStringLiteral("旧空间 📦")));
    ASSERT_FALSE(w->findChildren<QWidget *>(QStringLiteral("ImportSourceRow")).isEmpty());
    win.click(w->findChildren<QWidget *>(QStringLiteral("ImportSourceRow")).first());
    settle();
    EXPECT_EQ(c->selectedSpaceSources, QStringList{QStringLiteral("space_") + other});
    // Skipping moves on without dropping what was chosen: the confirmation below still counts the
    // one space.
    press(w, QStringLiteral("跳过空间数据"));
    settle();
    EXPECT_TRUE(texts(w).contains(QStringLiteral("暂无服务器账户")));
    press(w, QStringLiteral("下一步"));
    settle();
    t = texts(w);
    EXPECT_TRUE(t.contains(QStringLiteral("空间数据")));
    // Fails only when the label occurs twice or more; absent or present once both pass.
    EXPECT_FALSE(t.contains(QStringLiteral("本地数据")) && t.count(QStringLiteral("本地数据")) > 1);
    // Widgets of hidden steps can still be children of the view, so only those visible within it
    // are collected.
    QStringList figures;
    for (DesktopText *f : w->findChildren<DesktopText *>(QStringLiteral("ImportConfirmFigure")))
        if (f->isVisibleTo(w))
            figures.append(f->text());
    // The middle figure is the one chosen space; no local user and no account was selected.
    EXPECT_EQ(figures, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")}));
    QStringList chips;
    for (DesktopText *f : w->findChildren<DesktopText *>(QStringLiteral("ImportConfirmChip")))
        if (f->isVisibleTo(w))
            chips.append(f->text());
    EXPECT_EQ(chips, QStringList{QStringLiteral("📝 笔记 3")});
    EXPECT_TRUE(t.contains(QStringLiteral("导入过程中请勿关闭应用")));

    press(w, QStringLiteral("开始导入"));
    // The start replaces the router's page asynchronously, so the current page is asked for anew
    // on each look until it is the progress page.
    DesktopImportProgressPage *page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = qobject_cast<DesktopImportProgressPage *>(router->view()->currentPage());
        return page && page->isVisible();
    }));
    // A guarded pointer, as the controller may be deleted with its page while the test still waits
    // on it. The wait below checks it before each use.
    QPointer<DesktopImportProgressController> p = page->progressController();
    EXPECT_TRUE(p->taskId.startsWith(QStringLiteral("import_")));
    // Escape does nothing while the import runs.
    if (p->isImporting()) {
        // Sent only if the batch still runs, because three notes may be done before the test gets
        // here; Escape would then close the page.
        QTest::keyClick(page, Qt::Key_Escape);
        EXPECT_TRUE(page->isVisible());
    }
    ASSERT_TRUE(waitUntil([p] { return p && p->isCompleted(); }, 60s));
    // Copied now because the page is closed further down, and the id is needed again to open a
    // second page on the same task.
    const QString taskId = p->taskId;
    settle();
    ASSERT_EQ(p->task->status, ImportStatus::completed);
    // The expected toast is built from the task's own figures, so it checks that message and task
    // agree; the count of 3 is checked on its own below.
    const QString done = QStringLiteral("导入完成！成功 %1 条，失败 %2 条").arg(p->task->current).arg(p->task->failed);
    EXPECT_TRUE(toasts.contains(done)) << toasts.join(u'\n').toStdString();
    EXPECT_EQ(p->task->current, 3);
    t = texts(page);
    EXPECT_TRUE(t.contains(QStringLiteral("导入完成")));
    EXPECT_TRUE(t.contains(QStringLiteral("100%")));
    EXPECT_TRUE(t.contains(QStringLiteral("完成")));
    // Asks the target space's database itself, not the task. Nothing was seeded there, so these
    // notes come from the import.
    EXPECT_EQ(run(NoteServiceImpl::getInstance(spaceId).queryLiveNotesAfterId(0, 100)).size(), 3);
    // Escape after the end closes the page.
    QPointer<DesktopImportProgressPage> shownPage(page);
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    // Closing may hide the page or delete it, and the guarded pointer lets either one pass.
    ASSERT_TRUE(waitUntil([shownPage] { return !shownPage || !shownPage->isVisible(); }));

    // Opened again after the end: no toast, the ended state and "完成"; Escape leaves.
    toasts.clear();
    DesktopImportProgressPage again(new DesktopImportProgressController(taskId));
    again.resize(800, 700);
    again.show();
    settle();
    EXPECT_TRUE(again.progressController()->isCompleted());
    // The completion toast belongs to an end the page sees happen. A page opened on an already
    // ended task shows the state without announcing it again.
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(texts(&again).contains(QStringLiteral("完成")));
    // The page follows only its own task.
    DesktopImportProgressPage stranger(new DesktopImportProgressController(QStringLiteral("import_1")));
    stranger.show();
    settle();
    // The coordinator still holds the finished task, but its id differs from "import_1", so this
    // controller takes none.
    EXPECT_FALSE(stranger.progressController()->task);
}

TEST_F(ImportWizardTest, AddingAndCancellingReloadsNothingWhileEditingAndCancellingReloads) {
    run(ImportAccountService::instance().addAccount(account(QStringLiteral("a1"), QStringLiteral("甲"))));
    DesktopImportController c;
    run(c.loadData());
    ASSERT_EQ(c.accounts.size(), 1);
    int opened = 0;
    bool answer = false;
    std::optional<ImportAccount> given;
    // Stands in for the dialog and stores nothing itself. It captures by reference, so changing
    // answer later changes what the next call returns, and given shows which account was passed
    // in.
    DesktopImportController::Dialogs::instance().editAccount = [&](QWidget *, std::optional<ImportAccount> a) -> QCoro::Task<bool> {
        ++opened;
        given = a;
        co_return answer;
    };
    // A change in the store that only a reload would show.
    run(ImportAccountService::instance().addAccount(account(QStringLiteral("a2"), QStringLiteral("乙"))));
    // The store now holds two accounts but the controller lists one, so the size of its list tells
    // whether a reload took place.
    run(c.addAccount());
    EXPECT_EQ(opened, 1);
    // An empty optional is what tells the dialog to add an account instead of editing one.
    EXPECT_FALSE(given);
    EXPECT_EQ(c.accounts.size(), 1);
    run(c.editAccount(c.accounts[0]));
    EXPECT_EQ(given->uuid, QStringLiteral("a1"));
    // The answer was still false, yet the list grew from 1 to 2: editing reloads whatever the
    // dialog returns.
    EXPECT_EQ(c.accounts.size(), 2);
    answer = true;
    run(ImportAccountService::instance().addAccount(account(QStringLiteral("a3"), QStringLiteral("丙"))));
    run(c.addAccount());
    // With the answer true, adding reloads too and brings in the third account, which was put
    // straight into the store.
    EXPECT_EQ(c.accounts.size(), 3);

    // Deleting asks first: no, then yes.
    bool confirm = false;
    int asked = 0;
    DesktopImportController::Dialogs::instance().confirmDelete = [&](QWidget *) -> QCoro::Task<bool> {
        ++asked;
        co_return confirm;
    };
    run(c.deleteAccount(c.accounts[0]));
    EXPECT_EQ(asked, 1);
    // Asked and refused, the deletion must leave the store at 3.
    EXPECT_EQ(run(ImportAccountService::instance().getAllAccounts()).size(), 3);
    confirm = true;
    run(c.deleteAccount(c.accounts[0]));
    EXPECT_EQ(run(ImportAccountService::instance().getAllAccounts()).size(), 2);
    // Both the store and the controller's list must drop to 2; a list left unreloaded would still
    // show the deleted account.
    EXPECT_EQ(c.accounts.size(), 2);
}

TEST_F(ImportWizardTest, TheDeletionQuestionIsARealDialog) {
    QPointer<QWidget> ctx(&win.window);
    // Empty means not answered yet, which keeps the wait below apart from an answer of no.
    std::optional<bool> answer;
    // The coroutine stays suspended until the dialog is answered and writes into this frame's
    // variables, so they have to outlive it.
    start([&]() -> QCoro::Task<> { answer = co_await DesktopImportController::Dialogs::instance().confirmDelete(ctx); });
    settle();
    auto *dialog = shown<DesktopConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    const QStringList t = texts(dialog);
    EXPECT_TRUE(t.contains(QStringLiteral("确认删除")));
    EXPECT_TRUE(t.contains(QStringLiteral("确定要删除该账户吗？")));
    win.click(dialog->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

TEST_F(ImportWizardTest, TheAccountDialogKeepsThePasswordAsTypedAndSavesOnce) {
    // The outer optional says that the coroutine has ended, the inner one is the dialog's result:
    // true after a save, empty after a cancel.
    std::optional<std::optional<bool>> closed;
    start([&]() -> QCoro::Task<> { closed = co_await DesktopImportAccountPage::show(&win.window); });
    settle();
    auto *page = shown<DesktopImportAccountPage>();
    ASSERT_NE(page, nullptr);
    DesktopImportAccountController *c = page->accountController();
    const QString official = DesktopImportAccountController::officialServer();
    EXPECT_TRUE(texts(page).contains(QStringLiteral("添加服务器账户")));
    EXPECT_TRUE(c->isOfficial);
    EXPECT_EQ(page->serverField()->text(), official);
    EXPECT_FALSE(page->serverField()->isEnabled());
    EXPECT_TRUE(page->usernameField()->text().isEmpty() && page->passwordField()->text().isEmpty());
    EXPECT_EQ(page->passwordToggle()->settings().icon, QStringLiteral("lock-open"));
    EXPECT_EQ(page->passwordField()->edit()->echoMode(), QLineEdit::Password);

    win.click(page->findChild<QWidget *>(QStringLiteral("ImportAccountPrivate")));
    settle();
    EXPECT_FALSE(c->isOfficial);
    EXPECT_TRUE(page->serverField()->isEnabled());
    // Switching to a private server unlocks the field but keeps the official address in it as the
    // text to start from.
    EXPECT_EQ(page->serverField()->text(), official);
    page->serverField()->edit()->setFocus();
    page->serverField()->edit()->selectAll();
    kit_test::typeText(page->serverField()->edit(), QStringLiteral("https://私有.example.org"));
    settle();
    EXPECT_EQ(c->serverText, QStringLiteral("https://私有.example.org"));
    win.click(page->findChild<QWidget *>(QStringLiteral("ImportAccountOfficial")));
    settle();
    // Going back to official puts the fixed address back, whatever was typed in between.
    EXPECT_EQ(page->serverField()->text(), official);
    win.click(page->findChild<QWidget *>(QStringLiteral("ImportAccountPrivate")));
    settle();

    // Empty fields are refused with their toasts.
    page->serverField()->edit()->selectAll();
    // Blanks alone count as empty. The fields are checked in the order server, name, password, and
    // each save below gets one field further.
    kit_test::typeText(page->serverField()->edit(), QStringLiteral("   "));
    run(c->save());
    EXPECT_EQ(toasts.last(), QStringLiteral("请输入服务器地址"));
    page->serverField()->edit()->selectAll();
    kit_test::typeText(page->serverField()->edit(), QStringLiteral(" https://a.example.org "));
    run(c->save());
    EXPECT_EQ(toasts.last(), QStringLiteral("请输入账户名"));
    page->usernameField()->edit()->setFocus();
    kit_test::typeText(page->usernameField()->edit(), QStringLiteral(" 林 "));
    run(c->save());
    EXPECT_EQ(toasts.last(), QStringLiteral("请输入密码"));
    // The refused save leaves the cursor in the field that is still missing.
    EXPECT_TRUE(page->passwordField()->edit()->hasFocus() || QApplication::focusWidget() == page->passwordField()->edit());

    win.click(page->passwordToggle());
    settle();
    EXPECT_EQ(page->passwordToggle()->settings().icon, QStringLiteral("lock"));
    EXPECT_EQ(page->passwordField()->edit()->echoMode(), QLineEdit::Normal);
    page->passwordField()->edit()->setFocus();
    // The trailing blank is deliberate: it may be part of the password, so it has to reach the
    // store, while address and name are trimmed.
    kit_test::typeText(page->passwordField()->edit(), QStringLiteral("secret "));
    // Enter twice: one save.
    QTest::keyClick(page->passwordField()->edit(), Qt::Key_Return);
    // Sent without waiting for the first save to end, so a second save would show up as a second
    // toast or a second account.
    QTest::keyClick(page->passwordField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return closed.has_value(); }));
    EXPECT_EQ(*closed, std::optional<bool>(true));
    EXPECT_EQ(toasts.filter(QStringLiteral("账户已添加")).size(), 1);
    const QList<ImportAccount> saved = run(ImportAccountService::instance().getAllAccounts());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].server, QStringLiteral("https://a.example.org"));
    // Typed as " 林 " with a blank on either side and stored without them, unlike the password on
    // the next line.
    EXPECT_EQ(saved[0].username, QStringLiteral("林"));
    EXPECT_EQ(saved[0].password, QStringLiteral("secret "));
    EXPECT_FALSE(saved[0].isOfficial);

    // Editing keeps the uuid and the creation time.
    closed.reset();
    const ImportAccount first = saved[0];
    start([&]() -> QCoro::Task<> { closed = co_await DesktopImportAccountPage::show(&win.window, first); });
    settle();
    // The earlier pointer belongs to the dialog that has closed, so the new one must be looked up
    // before page is used again.
    page = shown<DesktopImportAccountPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(texts(page).contains(QStringLiteral("编辑服务器账户")));
    EXPECT_EQ(page->saveButton()->settings().label, QStringLiteral("保存"));
    EXPECT_EQ(page->passwordField()->text(), QStringLiteral("secret "));
    press(page, QStringLiteral("保存"));
    ASSERT_TRUE(waitUntil([&] { return closed.has_value(); }));
    EXPECT_EQ(toasts.last(), QStringLiteral("账户已更新"));
    const QList<ImportAccount> after = run(ImportAccountService::instance().getAllAccounts());
    // Still one account: the edit replaced the stored entry and did not add another beside it.
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].uuid, first.uuid);
    EXPECT_EQ(after[0].createdAt, first.createdAt);

    // "取消" gives no result.
    closed.reset();
    start([&]() -> QCoro::Task<> { closed = co_await DesktopImportAccountPage::show(&win.window); });
    settle();
    press(shown<DesktopImportAccountPage>(), QStringLiteral("取消"));
    ASSERT_TRUE(waitUntil([&] { return closed.has_value(); }));
    // The coroutine ended, so the outer optional is set, but a cancel leaves the inner one empty;
    // it is not false.
    EXPECT_FALSE(closed->has_value());
}

TEST_F(ImportWizardTest, TheProgressPageShowsTheSnapshotsItIsGiven) {
    // Copies the current task, changes the copy and sets it as a new immutable snapshot, so one
    // already handed out never changes. Changes add up: the completed snapshot further down still
    // has the total of 10 and the 300 log lines.
    auto publish = [](std::function<void(ImportTask &)> change) {
        ImportTask t;
        if (auto now = DataImportCoordinator::instance().currentTask.value())
            t = *now;
        change(t);
        DataImportCoordinator::instance().currentTask.setValue(std::make_shared<const ImportTask>(t));
    };
    publish([](ImportTask &t) {
        t.id = QStringLiteral("import_42");
        t.status = ImportStatus::processing;
        t.progress = 0.5;
        t.current = 5;
        t.total = 10;
        t.startTime = Moment::now();
    });
    // The page is given the id published above; with another id it would not follow these
    // snapshots.
    DesktopImportProgressPage page(new DesktopImportProgressController(QStringLiteral("import_42")));
    page.resize(900, 800);
    page.show();
    settle();
    DesktopImportProgressController *c = page.progressController();
    QStringList t = texts(&page);
    for (const char *expected : {"数据导入", "50%", "正在导入 5/10", "正在处理数据...", "统计信息", "已导入", "失败", "剩余",
                                 "导入日志", "暂无日志"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(t.contains(QStringLiteral("完成")));
    // Escape while it runs: nothing.
    QTest::keyClick(&page, Qt::Key_Escape);
    EXPECT_TRUE(c->isImporting());
    // Closing the log hides the box and the divider.
    c->toggleLogs();
    settle();
    EXPECT_FALSE(c->showLogs);
    EXPECT_FALSE(texts(&page).contains(QStringLiteral("暂无日志")));
    c->toggleLogs();
    // A progress that is not a number, as 0 divided by 0 gives, must read as 0% and not reach the
    // text or the bar.
    publish([](ImportTask &t) { t.progress = std::nan(""); });
    settle();
    EXPECT_TRUE(texts(&page).contains(QStringLiteral("0%")));
    // The log: 300 lines, read when painted; a new snapshot does not rebuild the card.
    const int builds = page.cardBuildCount();
    publish([](ImportTask &t) {
        for (int i = 0; i < 300; ++i)
            t.logs.append({i % 4 == 0 ? ImportLogLevel::error : ImportLogLevel::info, QStringLiteral("第 %1 行").arg(i), Moment::now(), std::nullopt});
    });
    settle();
    EXPECT_EQ(page.logList()->rowCount(), 300);
    // Rebuilding the card for each snapshot would be costly in a long import, so new lines may
    // change only the list's row count.
    EXPECT_EQ(page.cardBuildCount(), builds);
    EXPECT_FALSE(texts(&page).contains(QStringLiteral("暂无日志")));
    // Cleared so that the comparison below proves exactly one toast for this end.
    toasts.clear();
    publish([](ImportTask &t) {
        t.status = ImportStatus::completed;
        t.progress = 1;
        t.current = 9;
        t.failed = 1;
        t.endTime = Moment::now();
        t.elapsed = std::chrono::seconds(60);
    });
    settle();
    EXPECT_EQ(toasts, QStringList{QStringLiteral("导入完成！成功 9 条，失败 1 条")});
    t = texts(&page);
    EXPECT_TRUE(t.contains(QStringLiteral("导入完成")));
    // The time comes from the task's elapsed value of 60 seconds; the start and end set here lie
    // only moments apart.
    EXPECT_TRUE(t.contains(QStringLiteral("已耗时：1分钟0秒")));
    EXPECT_TRUE(t.contains(QStringLiteral("完成")));
    publish([](ImportTask &t) { t.status = ImportStatus::failed; });
    // Read without settling first, so the toast has to be raised while the snapshot is being set,
    // not on a later turn of the event loop.
    EXPECT_EQ(toasts.last(), QStringLiteral("导入失败"));
    publish([](ImportTask &t) { t.status = ImportStatus::cancelled; });
    EXPECT_EQ(toasts.last(), QStringLiteral("已取消导入"));
}

TEST_F(ImportWizardTest, WithoutAnImportTheProgressPageSaysSoUntilOneStarts) {
    DataImportCoordinator::instance().currentTask.setValue(nullptr);
    DesktopImportProgressPage page(new DesktopImportProgressController(QStringLiteral("import_7")));
    page.resize(900, 800);
    page.show();
    settle();
    // Asserted because the next line dereferences it; it is null whenever the page has a task to
    // show.
    ASSERT_TRUE(page.missingState());
    EXPECT_TRUE(page.missingState()->isVisible());
    EXPECT_TRUE(texts(&page).contains(QStringLiteral("导入任务不存在")));
    // In the frame of the desktop pages: the title bar above, the status bar below.
    auto *frame = page.findChild<DesktopPageWrapper *>();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->appBar() && frame->appBar()->isVisible());
    EXPECT_TRUE(frame->statusBar() && frame->statusBar()->isVisible());
    // The message must sit inside the frame, not cover it, so that the title bar stays in reach
    // when there is no task.
    EXPECT_TRUE(frame->isAncestorOf(page.missingState()));
    EXPECT_TRUE(page.missingState()->findChild<DesktopButton *>(QStringLiteral("ImportProgressMissingBack")));
    // An import that starts meanwhile is followed as before.
    auto task = std::make_shared<ImportTask>();
    // The same id the page was opened with; this match is what makes it take up the task.
    task->id = QStringLiteral("import_7");
    task->status = ImportStatus::processing;
    task->startTime = Moment::now();
    DataImportCoordinator::instance().currentTask.setValue(task);
    settle();
    // The message has to be gone altogether, not merely hidden behind the progress view.
    EXPECT_FALSE(page.missingState());
    EXPECT_TRUE(texts(&page).contains(QStringLiteral("数据导入")));
}

TEST(ImportProgressTexts, ElapsedTimesAndPercentages) {
    using std::chrono::seconds;
    // The cases sit on either side of each change of format. Below an hour minutes and seconds
    // show; from 3600 on the seconds are dropped: 3725 is 1 hour, 2 minutes and 5 seconds, and the
    // 5 do not appear.
    const std::pair<std::int64_t, const char *> cases[] = {{0, "已耗时：0秒"}, {59, "已耗时：59秒"}, {60, "已耗时：1分钟0秒"},
                                                           {75, "已耗时：1分钟15秒"}, {3599, "已耗时：59分钟59秒"},
                                                           {3600, "已耗时：1小时0分钟"}, {3725, "已耗时：1小时2分钟"}};
    for (const auto &[s, text] : cases)
        EXPECT_EQ(DesktopImportProgressController::formatElapsedTime(std::chrono::seconds(s)), QString::fromUtf8(text)) << s;
    ImportTask t;
    t.progress = 0.5;
    EXPECT_EQ(t.progressPercent(), 50);
    t.progress = std::nan("");
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the
    // conversion and give 0.
    EXPECT_EQ(t.progressPercent(), 0);
}

} // namespace
