// The phone import wizard, its account form and the progress page over real SQLite spaces and
// a database of an earlier version: the steps and their buttons, picks kept across steps,
// skips and reloads, the batch order, the accounts' add, edit and delete through the form, and
// the batch followed to its end.
#include "mobile_import_fixture.h"

#include "features/import_export/service/import/local_data_importer.h"
#include "features/import_export/service/import/space_data_importer.h"
#include "parts/import/widgets/import_widgets.h"
#include "features/import_export/mobile/import/account_config/import_account_config_page.h"
#include "features/import_export/mobile/import/progress/import_progress_page.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/dialog/mobile_dialog.h"

#include <QLineEdit>

namespace zorv::mobile_import_test {
namespace {

// Ends at once with nothing imported; stands in for a server account's import.
class MobileImportNoServer : public BaseImporter {
public:
    using BaseImporter::BaseImporter;
    QCoro::Task<> prepare() override { co_return; }
    // Reports success with zero figures and without suspending, so the batch moves on past the
    // account without needing a server.
    QCoro::Task<ImportResult> import() override { co_return ImportResult::success(0, {}, 0); }
};

// Collects the label texts under a widget. Visibility is judged relative to root, so a label
// hidden inside it is left out even though root itself need not be on screen.
QStringList mobileImportTexts(QWidget *root) {
    QStringList out;
    for (MobileKitText *t : root->findChildren<MobileKitText *>())
        if (t->isVisibleTo(root))
            out << t->text();
    return out;
}

// Collects the figures of the confirm step by object name, in the order findChildren gives them.
// The tests read them as local picks, space picks and account picks.
QStringList mobileImportFigures(QWidget *root) {
    QStringList out;
    for (MobileKitText *t : root->findChildren<MobileKitText *>(QStringLiteral("ImportSourceFigure")))
        out << t->text();
    return out;
}

} // namespace

// Runs the whole path with real importers for local users and spaces and a stub for the account.
// The recorded order shows what the batch started, and the row count at the end shows what reached
// the current space.
TEST_F(MobileImportTest, ABatchFromTheWizardRunsInPickOrderAndThePageFollowsItToTheEnd) {
    // The old database has to exist before users and rows can be written into it.
    test::run(importtest::buildVersion13Database(oldDatabasePath()));
    addOldUser(7, QStringLiteral("a@example.org"), 2000); // newer: listed first
    addOldUser(8, QStringLiteral("b@example.org"), 1000);
    // One note for each old user, so both local picks add exactly one row to the final count.
    importtest::writeRows(oldDatabasePath(), {importtest::kindRow<ZorvNote>(importtest::uid(QStringLiteral("old a")), 7, false, 1000),
                                              importtest::kindRow<ZorvNote>(importtest::uid(QStringLiteral("old b")), 8, false, 1000)});
    const QString first = addSpace(QStringLiteral("空间 一"));
    const QString second = addSpace(QStringLiteral("空间 二 📦"));
    // This space is offered but not picked. If its two notes were imported too, the final count
    // would be 7 instead of 5.
    seedNotes(first, 2, QStringLiteral("一"));
    seedNotes(second, 3, QStringLiteral("二"));
    test::run(ImportAccountService::instance().addAccount(account(QStringLiteral("acc"), QStringLiteral("云端 用户"))));
    QStringList order;
    // Has to be in place before the batch starts. The lambda holds order by reference, so order
    // must outlive each call the coordinator makes to it.
    DataImportCoordinator::instance().setImporterFactoryForTests(
        [&order](const ImportSource &source, const QString &target) -> std::unique_ptr<BaseImporter> {
            // Noted when the importer is created, so the list shows the starting order, not the
            // order of finishing.
            order << source.sourceId();
            // The concrete source type decides the importer. A source that is neither a space nor
            // a local one falls through to the stub.
            if (const auto *s = dynamic_cast<const SpaceImportSource *>(&source))
                return std::make_unique<SpaceDataImporter>(*s, target);
            if (const auto *l = dynamic_cast<const LocalImportSource *>(&source))
                return std::make_unique<LocalDataImporter>(*l, target);
            return std::make_unique<MobileImportNoServer>(target);
        });

    ImportSourcePage *page = openWizard();
    ASSERT_TRUE(page);
    ImportSourceController *c = page->wizard();
    ASSERT_EQ(c->localSources.size(), 2);
    EXPECT_EQ(c->localSources[0].sourceId(), QStringLiteral("local_7"));
    press(page->bottomButton(QStringLiteral("开始")));
    ASSERT_EQ(page->bodyState(), QStringLiteral("local"));
    // Picked B, then A: the batch takes them in that order.
    press(card(page, QStringLiteral("local_8")));
    press(card(page, QStringLiteral("local_7")));
    // The newer user 7 is listed first, but the selection keeps the order of the presses: 8, then
    // 7.
    EXPECT_EQ(c->selectedLocalSources, (QStringList{QStringLiteral("local_8"), QStringLiteral("local_7")}));
    EXPECT_TRUE(card(page, QStringLiteral("local_8"))->property("importPicked").toBool());
    press(page->bottomButton(QStringLiteral("下一步")));
    ASSERT_EQ(page->bodyState(), QStringLiteral("space"));
    press(card(page, QStringLiteral("space_") + second));
    // A reload keeps the pick.
    test::run(c->refresh());
    // Lets the page rebuild after the reload. The card is then looked up again, since a pointer
    // from before could be stale.
    window->settle();
    EXPECT_TRUE(card(page, QStringLiteral("space_") + second)->property("importPicked").toBool());
    press(page->bottomButton(QStringLiteral("下一步")));
    ASSERT_EQ(page->bodyState(), QStringLiteral("server"));
    press(card(page, QStringLiteral("acc")));
    // Skipping the step keeps what was picked on it.
    press(page->bottomButton(QStringLiteral("跳过服务器账户")));
    ASSERT_EQ(page->bodyState(), QStringLiteral("confirm"));
    EXPECT_EQ(page->bottomButtons(), (QStringList{QStringLiteral("上一步"), QStringLiteral("开始导入")}));
    // Two local users, one space and one account were picked; the account counts although its step
    // was left through the skip button.
    EXPECT_EQ(mobileImportFigures(page), (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1")}));
    QStringList groups, picked;
    // One walk over the tree fills both lists. Sources and accounts carry different object names
    // but go into the same list, so the order across the groups is checked too.
    for (QWidget *w : page->content()->widget()->findChildren<QWidget *>()) {
        if (w->objectName() == u"ImportSourceGroup")
            groups << w->property("groupTitle").toString();
        if (w->objectName() == u"ImportSourcePicked" || w->objectName() == u"ImportSourcePickedAccount")
            picked << w->property("pickedName").toString();
    }
    EXPECT_EQ(groups, (QStringList{QStringLiteral("本地数据"), QStringLiteral("空间数据"), QStringLiteral("服务器账户")}));
    // Local names follow the pick order, b before a, not the order of the source list.
    EXPECT_EQ(picked, (QStringList{QStringLiteral("b@example.org"), QStringLiteral("a@example.org"), QStringLiteral("空间 二 📦"),
                                   QStringLiteral("云端 用户")}));
    EXPECT_TRUE(mobileImportTexts(page).contains(QStringLiteral("导入过程中请勿关闭应用。")));

    press(page->bottomButton(QStringLiteral("开始导入")));
    // Waits for the page, as it need not be there as soon as the press returns.
    ImportProgressPage *progress = waitFor<ImportProgressPage>();
    ASSERT_TRUE(progress);
    // The wizard went: "/mobile" lies right below the progress page.
    EXPECT_EQ(router->view()->depth(), 2);
    EXPECT_EQ(order.size() <= 4, true);
    // Waiting runs the event loop, in which the page could be deleted. The guarded pointer then
    // turns null and the condition stays false instead of reading a dead page.
    QPointer<ImportProgressPage> shown(progress);
    ASSERT_TRUE(test::waitUntil([shown] { return shown && shown->progress()->isCompleted(); }, 60s));
    window->settle();
    // The account's source id has the prefix "server_", while its card was found under the bare
    // "acc".
    EXPECT_EQ(order, (QStringList{QStringLiteral("local_8"), QStringLiteral("local_7"), QStringLiteral("space_") + second,
                                  QStringLiteral("server_acc")}));
    const std::shared_ptr<const ImportTask> task = progress->progress()->task;
    ASSERT_EQ(task->status, ImportStatus::completed);
    // Other toasts may have been shown on the way, so only those with this prefix are compared.
    // The figures come from the finished task itself, which keeps the text and the task in step.
    EXPECT_EQ(toasts.filter(QStringLiteral("导入完成！成功 ")),
              QStringList{QStringLiteral("导入完成！成功 %1 条，失败 %2 条").arg(task->current).arg(task->failed)});
    EXPECT_EQ(progress->statusTitle(), QStringLiteral("导入完成"));
    EXPECT_EQ(progress->percentText(), QStringLiteral("100%"));
    EXPECT_FALSE(progress->isSpinnerShown());
    EXPECT_TRUE(progress->barFinish()->isVisibleTo(progress));
    EXPECT_TRUE(progress->bodyFinish()->isVisibleTo(progress));
    // Two old notes and the second space's three are now in the current space.
    EXPECT_EQ(column(current, QStringLiteral("SELECT COUNT(*) FROM zorv_note WHERE deleted = 0")), QStringList{QStringLiteral("5")});
    // Uses the button in the body; the progress test leaves through the one in the bar.
    press(progress->bodyFinish());
    ASSERT_TRUE(test::waitUntil([this] { return shownPath() == u"/mobile"; }));
}

// Walks the steps with no sources at all, so each source step has to show its placeholder. The
// later parts reuse the same page for the account button, the loading state and a start without
// picks.
TEST_F(MobileImportTest, EachStepShowsItsHeaderIndicatorPlaceholderAndButtons) {
    ImportSourcePage *page = openWizard();
    ASSERT_TRUE(page);
    ImportSourceController *c = page->wizard();
    struct Row {
        ImportSourceStep step;
        const char *title;
        QStringList buttons;
        const char *empty; // the placeholder's title; none on intro and confirm with picks
    };
    const Row rows[] = {
        {ImportSourceStep::intro, "准备导入", {QStringLiteral("开始")}, nullptr},
        {ImportSourceStep::local, "本地数据", {QStringLiteral("上一步"), QStringLiteral("下一步"), QStringLiteral("跳过本地数据")}, "暂无本地用户数据"},
        {ImportSourceStep::space, "其它空间", {QStringLiteral("上一步"), QStringLiteral("下一步"), QStringLiteral("跳过空间数据")}, "暂无其它空间"},
        {ImportSourceStep::server, "服务器账户", {QStringLiteral("上一步"), QStringLiteral("下一步"), QStringLiteral("跳过服务器账户")}, "暂无服务器账户"},
        {ImportSourceStep::confirm, "确认导入", {QStringLiteral("上一步"), QStringLiteral("开始导入")}, "未选择任何数据源"},
    };
    for (const Row &r : rows) {
        // Jumps straight to the step. updateView() and settle() then bring the page up to date
        // before anything is read from it.
        c->currentStep = r.step;
        c->updateView();
        window->settle();
        const QString name = QString::fromUtf8(r.title);
        EXPECT_EQ(page->bottomButtons(), r.buttons) << r.title;
        ASSERT_TRUE(page->indicator()) << r.title;
        // The indicator's position is the numeric value of the step, so reordering the enum moves
        // it.
        EXPECT_EQ(page->indicator()->current(), int(r.step));
        EXPECT_EQ(page->findChild<MobileKitText *>(QStringLiteral("ImportSourceStepTitle"))->text(), name);
        auto *empty = page->content()->widget()->findChild<MobileEmptyState *>(QStringLiteral("ImportSourceEmpty"));
        // A null text means the step must have no placeholder at all, not one with an empty title.
        if (r.empty) {
            ASSERT_TRUE(empty) << r.title;
            EXPECT_TRUE(mobileImportTexts(empty).contains(QString::fromUtf8(r.empty)));
        } else {
            EXPECT_FALSE(empty) << r.title;
        }
    }
    // Without accounts the placeholder offers "添加账户"; with one, the section label has "添加".
    c->currentStep = ImportSourceStep::server;
    c->updateView();
    window->settle();
    auto *add = page->content()->widget()->findChild<DesktopButton *>(QStringLiteral("ImportSourceAddAccount"));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->settings().label, QStringLiteral("添加账户"));
    test::run(ImportAccountService::instance().addAccount(account(QStringLiteral("x"), QStringLiteral("甲"))));
    test::run(c->refresh());
    window->settle();
    // Looked up again because the reload replaces the placeholder, and the earlier button may have
    // gone with it.
    add = page->content()->widget()->findChild<DesktopButton *>(QStringLiteral("ImportSourceAddAccount"));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->settings().label, QStringLiteral("添加"));
    EXPECT_FALSE(page->content()->widget()->findChild<MobileEmptyState *>(QStringLiteral("ImportSourceEmpty")));
    // While the sources load: the spinner alone, an empty bar.
    c->setIsLoading(true);
    c->updateView();
    window->settle();
    EXPECT_EQ(page->bodyState(), QStringLiteral("loading"));
    EXPECT_TRUE(page->bottomButtons().isEmpty());
    EXPECT_FALSE(page->indicator());
    // Ends the loading state first, or the confirm step below would have no buttons to press.
    c->setIsLoading(false);
    c->updateView();
    // Nothing picked: "开始导入" toasts and stays.
    c->currentStep = ImportSourceStep::confirm;
    c->updateView();
    window->settle();
    press(page->bottomButton(QStringLiteral("开始导入")));
    ASSERT_TRUE(test::waitUntil([this] { return toasts.contains(QStringLiteral("请选择要导入的数据源")); }));
    // The refused start must not move the wizard to another step.
    EXPECT_EQ(c->currentStep, ImportSourceStep::confirm);
}

TEST_F(MobileImportTest, SourcesWithoutCountsShowNoDataAndNoStatistics) {
    // A space with no notes seeded, so its card has no counts to show.
    addSpace(QStringLiteral("空的空间"));
    ImportSourcePage *page = openWizard();
    ASSERT_TRUE(page);
    ImportSourceController *c = page->wizard();
    // One space was added and one is listed: the space in use is not offered as a source for
    // itself.
    ASSERT_EQ(c->spaceSources.size(), 1);
    c->currentStep = ImportSourceStep::space;
    c->updateView();
    window->settle();
    EXPECT_TRUE(mobileImportTexts(page->content()->widget()).contains(QStringLiteral("无数据")));
    press(card(page, c->spaceSources[0].sourceId()));
    c->currentStep = ImportSourceStep::confirm;
    c->updateView();
    window->settle();
    EXPECT_TRUE(page->content()->widget()->findChild<QWidget *>(QStringLiteral("ImportSourceNoStats")));
    // The figures count picked sources, not records: the empty space still counts as 1.
    EXPECT_EQ(mobileImportFigures(page), (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")}));
}

// Follows one account through adding, editing and deleting. Each stage checks both the wizard's
// own list and the stored accounts, since the form writes to the service and the wizard has to
// pick the change up.
TEST_F(MobileImportTest, AccountsAreAddedAndEditedOnTheFormAndDeletedAfterAQuestion) {
    ImportSourcePage *page = openWizard();
    ASSERT_TRUE(page);
    // Guarded, because the waits below run the event loop and test the controller before they read
    // it.
    QPointer<ImportSourceController> c = page->wizard();
    c->currentStep = ImportSourceStep::server;
    c->updateView();
    window->settle();
    press(page->content()->widget()->findChild<DesktopButton *>(QStringLiteral("ImportSourceAddAccount")));
    ImportAccountConfigPage *form = waitFor<ImportAccountConfigPage>();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->officialOption()->property("chosen").toBool());
    EXPECT_FALSE(form->serverField()->isVisibleTo(form));
    window->click(form->emailField()->edit());
    // The blanks around the address are there to be trimmed: the stored name is expected without
    // them.
    kit_test::typeText(form->emailField()->edit(), QStringLiteral("  新@example.org "));
    window->click(form->passwordField()->edit());
    EXPECT_EQ(form->passwordField()->edit()->echoMode(), QLineEdit::Password);
    // Three blanks count as a password and are stored unchanged. Trimming here, as for the
    // address, would leave nothing and the save would be refused.
    kit_test::typeText(form->passwordField()->edit(), QStringLiteral("   "));
    press(form->saveButton());
    // Back on the wizard, which shows the new account.
    ASSERT_TRUE(test::waitUntil([&] { return router->view()->currentPage() == page && c && c->accounts.size() == 1; }));
    EXPECT_TRUE(toasts.contains(QStringLiteral("账户已添加")));
    const QList<ImportAccount> saved = test::run(ImportAccountService::instance().getAllAccounts());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].username, QStringLiteral("新@example.org"));
    EXPECT_EQ(saved[0].password, QStringLiteral("   "));
    EXPECT_TRUE(saved[0].isOfficial);
    // An official account keeps the default server of a freshly made ImportAccount.
    EXPECT_EQ(saved[0].server, ImportAccount().server);
    // The form takes no id from the user, so a non-empty one here was given during the save.
    EXPECT_TRUE(saved[0].uuid && !saved[0].uuid->isEmpty());
    window->settle();

    // Editing: the form holds the account; a change shows in the list when it closes.
    press(page->content()->widget()->findChild<DesktopButton *>(QStringLiteral("ImportSourceAccountEdit")));
    form = waitFor<ImportAccountConfigPage>();
    ASSERT_TRUE(form);
    // The stored account is loaded asynchronously; the fields hold its values only once loading
    // has ended.
    ASSERT_TRUE(test::waitUntil([form] { return !form->form()->isLoading(); }));
    window->settle();
    EXPECT_EQ(form->emailField()->text(), QStringLiteral("新@example.org"));
    EXPECT_EQ(form->passwordField()->text(), QStringLiteral("   "));
    press(form->privateOption());
    EXPECT_TRUE(form->serverField()->isVisibleTo(form));
    // The field is already filled when it appears, so its text is selected for the typing to
    // replace it, not add to it.
    form->serverField()->edit()->selectAll();
    kit_test::typeText(form->serverField()->edit(), QStringLiteral(" https://私有.example.org "));
    press(form->saveButton());
    // Expects the typed address without its surrounding blanks. The conditions are tested in this
    // order so that neither a deleted controller nor an empty list is read.
    ASSERT_TRUE(test::waitUntil([&] { return c && !c->accounts.isEmpty() && c->accounts[0].server == u"https://私有.example.org"; }));
    EXPECT_TRUE(toasts.contains(QStringLiteral("账户已更新")));
    // Compared with the copy read before the edit: saving changes must not reset the creation
    // time.
    EXPECT_EQ(test::run(ImportAccountService::instance().getAllAccounts())[0].createdAt, saved[0].createdAt);

    // Deleting asks: "取消" keeps it, "确定" removes it.
    bool answer = false;
    int asked = 0;
    // deleteConfirm() hands out a reference to the function that asks, so assigning to it replaces
    // the dialog. The replacement counts its calls and returns the current value of answer; both
    // are captured by reference and must still exist when it runs.
    ImportSourceController::deleteConfirm() = [&](QWidget *) -> QCoro::Task<bool> {
        ++asked;
        co_return answer;
    };
    window->settle();
    press(page->content()->widget()->findChild<DesktopButton *>(QStringLiteral("ImportSourceAccountDelete")));
    ASSERT_TRUE(test::waitUntil([&] { return asked == 1; }));
    // Gives a deletion that wrongly ignored the answer time to show up before the list is checked.
    window->settle();
    EXPECT_EQ(c->accounts.size(), 1);
    answer = true;
    press(page->content()->widget()->findChild<DesktopButton *>(QStringLiteral("ImportSourceAccountDelete")));
    ASSERT_TRUE(test::waitUntil([&] { return c && c->accounts.isEmpty(); }));
    // The account has to be gone from the store as well, not just from the wizard's list.
    EXPECT_TRUE(test::run(ImportAccountService::instance().getAllAccounts()).isEmpty());
}

// Runs the real question, not a replacement, and checks that it appears as a phone card with both
// answers.
TEST_F(MobileImportTest, TheDeletionQuestionIsAPhoneDialog) {
    ImportSourcePage *page = openWizard();
    ASSERT_TRUE(page);
    QPointer<QWidget> at(page);
    // Stays without a value until the question is answered, which tells "not yet answered" from an
    // answer of false.
    std::optional<bool> answer;
    // The coroutine takes its values as parameters, which are kept in its frame. Captures would
    // live in the temporary lambda, which is destroyed at the end of this statement while the
    // coroutine still waits for the answer.
    fireAndForget([](QPointer<QWidget> ctx, std::optional<bool> *out) -> QCoro::Task<> {
        *out = co_await ImportSourceController::deleteConfirm()(ctx);
    }(at, &answer));
    window->settle();
    MobileAlertCard *card = kit_test::shownInPopups<MobileAlertCard>(window->window);
    ASSERT_TRUE(card);
    QStringList t;
    for (QWidget *w : card->findChildren<QWidget *>())
        if (auto *b = qobject_cast<DesktopButton *>(w))
            t << b->settings().label;
    EXPECT_TRUE(t.contains(QStringLiteral("取消")) && t.contains(QStringLiteral("确定")));
    // The click closes the card and its buttons with it: the button is found first.
    DesktopButton *cancel = nullptr;
    for (DesktopButton *b : card->findChildren<DesktopButton *>())
        if (b->settings().label == u"取消")
            cancel = b;
    ASSERT_TRUE(cancel);
    window->click(cancel);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

// Covers the refusals of the form, the switch between official and private server, the password
// toggle and leaving without saving.
TEST_F(MobileImportTest, TheAccountFormRefusesEmptyFieldsInOrderAndKeepsItsInputs) {
    auto *form = push<ImportAccountConfigPage>(QStringLiteral("/mobile/import/account/config"));
    ASSERT_TRUE(form);
    ImportAccountConfigController *c = form->form();
    const QString official = ImportAccount().server;
    press(form->privateOption());
    // Switching to a private server starts from the official address, not from an empty field.
    EXPECT_EQ(form->serverField()->text(), official);
    form->serverField()->edit()->selectAll();
    kit_test::typeText(form->serverField()->edit(), QStringLiteral("   "));
    struct Check {
        const char *server;
        const char *email;
        const char *password;
        const char *toast;
    };
    // Each row leaves one field blank, so its toast must name that field. Blanks alone count as
    // empty for server and email. The password row is truly empty, because a password of blanks is
    // accepted.
    const Check checks[] = {
        {"   ", "a@example.org", "pw", "请输入服务器地址"},
        {"https://s.example.org", "   ", "pw", "请输入邮箱地址"},
        {"https://s.example.org", "a@example.org", "", "请输入密码"},
    };
    for (const Check &k : checks) {
        // Writes to the controller's inputs directly, without typing, so each row starts from
        // known values in all three.
        c->serverInput->setText(QString::fromUtf8(k.server));
        c->emailInput->setText(QString::fromUtf8(k.email));
        c->passwordInput->setText(QString::fromUtf8(k.password));
        toasts.clear();
        // Runs save() to its end, so its toast is already in the list when the next line reads it.
        test::run(c->save());
        EXPECT_EQ(toasts, QStringList{QString::fromUtf8(k.toast)});
    }
    EXPECT_TRUE(test::run(ImportAccountService::instance().getAllAccounts()).isEmpty());
    // After three refusals the form must still be the page on top.
    EXPECT_EQ(router->view()->currentPage(), form);
    // Back to official: the maker's address whatever was typed.
    press(form->officialOption());
    EXPECT_EQ(form->serverField()->text(), official);
    EXPECT_FALSE(form->serverField()->isVisibleTo(form));
    // The eye: dots or clear text, "lock" or "lock-open".
    EXPECT_EQ(form->passwordToggle()->settings().icon, QStringLiteral("lock"));
    press(form->passwordToggle());
    EXPECT_EQ(form->passwordField()->edit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(form->passwordToggle()->settings().icon, QStringLiteral("lock-open"));
    // "取消" closes without saving.
    press(form->cancelButton());
    ASSERT_TRUE(test::waitUntil([this] { return shownPath() == u"/mobile"; }));
    EXPECT_TRUE(test::run(ImportAccountService::instance().getAllAccounts()).isEmpty());
}

// Opens the form with an id that is not in the store. It has to fall back to an empty form for a
// new account instead of failing.
TEST_F(MobileImportTest, EditingAnAccountNoLongerStoredAddsANewOne) {
    // The ampersand is written as %26 so that it stays part of the id. A bare one would end the
    // value at "gone".
    auto *form = push<ImportAccountConfigPage>(QStringLiteral("/mobile/import/account/config?account=gone%26x"));
    ASSERT_TRUE(form);
    // The lookup has to finish first; before that, a missing account could not be told from one
    // still loading.
    ASSERT_TRUE(test::waitUntil([form] { return !form->form()->isLoading(); }));
    EXPECT_EQ(form->form()->accountUuid, QStringLiteral("gone&x"));
    EXPECT_TRUE(form->form()->isOfficial);
    EXPECT_FALSE(form->form()->loadedAccount);
    // The server is left alone: the form is on the official option, so the address and password
    // are enough to save.
    form->form()->emailInput->setText(QStringLiteral("c@example.org"));
    form->form()->passwordInput->setText(QStringLiteral("pw"));
    press(form->saveButton());
    ASSERT_TRUE(test::waitUntil([this] { return toasts.contains(QStringLiteral("账户已添加")); }));
    const QList<ImportAccount> saved = test::run(ImportAccountService::instance().getAllAccounts());
    ASSERT_EQ(saved.size(), 1);
    // The saved account gets its own id; the one from the route is not used again.
    EXPECT_NE(saved[0].uuid, QStringLiteral("gone&x"));
}

} // namespace zorv::mobile_import_test
