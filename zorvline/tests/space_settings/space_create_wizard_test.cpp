/*
 * Drives the creation wizard through its widgets in both of its forms, a dialog over the test
 * window and a page pushed on a router. Cases click and type, then compare the widgets with the
 * controller behind them and with the stored space. openDialog and openPage start a form in a
 * coroutine that is not awaited; its answer lands in a shared record that the cases poll after the
 * form closes. Window and router belong to the fixture, and cases that go through both forms reset
 * them in between.
 */
#include "space_settings_fixture.h"

#include "core/route/routes.h"
#include "features/settings/ui/settings_pages.h"
#include "features/sync/service/sync_service.h"
#include "testsupport/sync_servers.h"
#include "features/settings/desktop/space/create/space_create_view.h"
#include "features/settings/ui/space/create/space_create_widgets.h"
#include "features/account/desktop/login_dialog.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace zorv::space_test {
namespace {

// Gives the cases a known current space, so that they can see which form switches to the new one.
class SpaceCreateWizard : public SpaceSettingsTest {
protected:
    void SetUp() override {
        SpaceSettingsTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        installSpaceCreatePages();
    }
    void TearDown() override {
        // The router goes first, while the fixture it was opened on still exists. The route
        // builder and the dialog hook are shared by the whole program and would otherwise carry
        // over into later cases.
        router.reset();
        Routes::setBuilder(QStringLiteral("/desktop/space/create"), {});
        SettingsPages::createSpaceDialog() = {};
        SpaceSettingsTest::TearDown();
    }
    // The dialog form over the test window, and its answer once it closes.
    CreateSpaceDialog *openDialog() {
        openWindow();
        // Cleared before the form opens, so an answer from an earlier round cannot end the wait
        // for this one.
        answers->dialogResult.reset();
        answers->dialogDone = false;
        // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
        // into the coroutine frame, whereas captures would live in the lambda object, which is
        // gone at the end of this statement while the coroutine is still waiting.
        fireAndForget([](SpaceCreateWizard *self, std::shared_ptr<Answers> to) -> QCoro::Task<> {
            const std::optional<bool> r = co_await CreateSpaceDialog::show(&self->window->window);
            to->dialogResult = r;
            // Set after the result, so whoever sees the flag finds the answer in place.
            to->dialogDone = true;
        }(this, answers));
        CreateSpaceDialog *d = nullptr;
        // The pointer is assigned inside the condition. The dialog can exist before its wizard is
        // active, so both are awaited before the case touches it.
        EXPECT_TRUE(test::waitUntil([&] { return (d = CreateSpaceDialog::current()) && d->wizard()->isActive; }));
        window->settle();
        return d;
    }
    // The page form at its route, pushed on a router of the test window.
    DesktopSpaceCreateView *openPage() {
        openWindow();
        // Starts on another route, so the pushed page has something to return to when it closes.
        router = std::make_unique<Router>(QStringLiteral("/note"));
        router->setCurrentSpaceIdProvider([this] { return spaceId; });
        RouterView *view = router->view(&window->window);
        view->setGeometry(window->window.rect());
        view->QWidget::show();
        answers->pushDone = false;
        fireAndForget([](Router *router, std::shared_ptr<Answers> to) -> QCoro::Task<> {
            // The push completes when the page is popped and carries the page's result, so
            // pushDone marks the closing of the page.
            const QVariant r = co_await router->push(QStringLiteral("/desktop/space/create"));
            to->pushResult = r;
            to->pushDone = true;
        }(router.get(), answers));
        DesktopSpaceCreateView *page = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            // The page may be shown in a popup or directly in the window. The second search skips
            // hidden views.
            page = kit_test::shownInPopups<DesktopSpaceCreateView>(window->window);
            if (!page)
                for (auto *p : window->window.findChildren<DesktopSpaceCreateView *>())
                    if (p->isVisible())
                        page = p;
            return page && page->wizard()->isActive;
        }));
        window->settle();
        return page;
    }
    // A failed ASSERT in here leaves this helper but not the calling case. Settling beforehand
    // lets pending layout finish, so that the click lands on the widget's final place; settling
    // afterwards lets the effects show.
    void press(QWidget *w) {
        window->settle();
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->isVisible());
        window->click(w);
        window->settle();
    }
    void typeInto(DesktopTextField *field, const QString &text) {
        // The click gives the field the focus, which the focus check after the password relies on.
        window->click(field->edit());
        typeText(field->edit(), text);
        window->settle();
    }

    std::unique_ptr<Router> router;
    // What the dialog and the page answered. A form still open as the case ends answers after the
    // fixture has gone (the router and the window end with it), so the answers live apart from it.
    struct Answers {
        // An empty result is an answer of its own, a dialog closed without a decision, so a
        // separate flag tells whether it has closed at all.
        std::optional<bool> dialogResult;
        bool dialogDone = false;
        QVariant pushResult;
        bool pushDone = false;
    };
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
};

} // namespace

TEST_F(SpaceCreateWizard, BothFormsWalkTheStepsAndCreateAKeyedWebDavSpace) {
    test::ApacheDavServer dav;
    ASSERT_TRUE(dav.start()) << dav.error().toStdString();
    QStringList console;
    const LogUtil::Sink previous = LogUtil::setSink([&](const QString &line) { console << line; });
    // The pointer is null, but a shared_ptr runs its deleter even then. The former sink therefore
    // returns on every way out of the case, including a failed ASSERT. Being declared after
    // console, it is destroyed first, so the sink never refers to a list that is gone.
    const std::shared_ptr<void> restore(nullptr, [previous](void *) { LogUtil::setSink(previous); });
    // The dialog has to go first: the page makes its new space current, after which the dialog's
    // check for the old current space would fail.
    for (const bool dialogForm : {true, false}) {
        SCOPED_TRACE(dialogForm ? "dialog" : "page");
        SettingsToast::shown().clear();
        // The two functions return pointers to different classes; casting one to the common base
        // gives the conditional a single type.
        SpaceCreateWizardView *w = dialogForm ? static_cast<SpaceCreateWizardView *>(openDialog()) : openPage();
        ASSERT_TRUE(w);
        SpaceCreateController *c = w->wizard();
        EXPECT_EQ(w->field(QStringLiteral("name"))->text(), QStringLiteral("未命名空间"));
        // The path appears when the automatic folder is ready, so the label is awaited along with
        // the value.
        ASSERT_TRUE(test::waitUntil([&] { return w->storagePathText() && w->storagePathText()->text() == c->storagePath; }));
        EXPECT_EQ(w->indicator()->current(), 0);
        EXPECT_FALSE(w->backButton()->isVisible());
        EXPECT_TRUE(w->primaryButton()->isEnabled());
        // Clearing the name keeps "下一步" enabled.
        w->field(QStringLiteral("name"))->setText(QString());
        window->settle();
        EXPECT_TRUE(w->primaryButton()->isEnabled());
        typeInto(w->field(QStringLiteral("name")), QStringLiteral("团队 WebDAV"));
        EXPECT_EQ(c->spaceName, QStringLiteral("团队 WebDAV"));

        press(w->primaryButton());
        ASSERT_EQ(c->currentStep, 1);
        // One of the five cards stands for having no server. It is looked up with nullopt and is
        // selected at first.
        ASSERT_EQ(w->serverCards().size(), 5);
        EXPECT_TRUE(w->serverCard(std::nullopt)->isSelected());
        EXPECT_EQ(w->primaryButton()->objectName(), QStringLiteral("SpaceCreatePrimary"));
        EXPECT_TRUE(w->backButton()->isVisible());
        press(w->serverCard(QStringLiteral("webdav")));
        EXPECT_TRUE(w->serverCard(QStringLiteral("webdav"))->isSelected());
        EXPECT_FALSE(w->serverCard(std::nullopt)->isSelected());
        press(w->primaryButton());
        ASSERT_EQ(c->currentStep, 2);
        EXPECT_EQ(w->indicator()->current(), 2);
        EXPECT_TRUE(w->contentTexts().contains(QStringLiteral("配置WebDAV同步")));
        ASSERT_TRUE(w->testButton());
        // The button follows the settings as they are typed: still disabled after the address and
        // the user name, enabled by the password.
        EXPECT_FALSE(w->testButton()->isEnabled());

        typeInto(w->field(QStringLiteral("webdavUrl")), dav.url());
        typeInto(w->field(QStringLiteral("webdavUsername")), QString::fromLatin1(test::ApacheDavServer::kUser));
        DesktopTextField *password = w->field(QStringLiteral("webdavPassword"));
        EXPECT_EQ(password->edit()->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(w->testButton()->isEnabled());
        typeInto(password, QString::fromLatin1(test::ApacheDavServer::kPassword));
        // Enabled after the last keystroke, the field still focused.
        EXPECT_TRUE(password->edit()->hasFocus());
        EXPECT_TRUE(w->testButton()->isEnabled());
        EXPECT_FALSE(w->primaryButton()->isEnabled()) << "no test has passed";
        press(w->testButton());
        ASSERT_TRUE(test::waitUntil([&] { return c->connectionTestStatus == ConnectionTestStatus::success; }, 30s))
            << c->connectionTestMessage.value_or(QString()).toStdString();
        window->settle();
        EXPECT_TRUE(w->contentTexts().contains(QStringLiteral("连接测试成功！服务器配置正确。")));
        EXPECT_TRUE(w->primaryButton()->isEnabled());
        press(w->primaryButton());
        ASSERT_EQ(c->currentStep, 3);
        EXPECT_EQ(w->helpButton() != nullptr, !dialogForm);
        EXPECT_TRUE(w->contentTexts().contains(QStringLiteral("公开模式无需配置密钥，可直接创建空间")));
        ASSERT_TRUE(w->keyTypeSelector());
        // The second segment chooses the keyed mode, which starts without a key and so blocks the
        // primary button.
        press(w->keyTypeSelector()->segments().at(1));
        EXPECT_FALSE(c->isPublic);
        EXPECT_FALSE(w->primaryButton()->isEnabled());
        typeInto(w->field(QStringLiteral("keyId")), QStringLiteral("团队"));
        press(w->button(QStringLiteral("自动生成密钥")));
        EXPECT_EQ(c->keyIdController->text(), QStringLiteral("团队"));
        EXPECT_EQ(w->field(QStringLiteral("secret"))->text().size(), 64);
        EXPECT_TRUE(w->primaryButton()->isEnabled());
        // Back shows the test result still; forward again.
        press(w->backButton());
        EXPECT_TRUE(w->contentTexts().contains(QStringLiteral("连接测试成功！服务器配置正确。")));
        press(w->primaryButton());
        ASSERT_EQ(c->currentStep, 3);
        EXPECT_EQ(w->field(QStringLiteral("keyId"))->text(), QStringLiteral("团队"));
        // Both values are copied before the last press, because the form closes then and its
        // controller must not be used afterwards.
        const QString uuid = c->newSpaceUuid();
        const QString secret = c->secretController->text();
        press(w->primaryButton());
        if (dialogForm) {
            ASSERT_TRUE(test::waitUntil([&] { return answers->dialogDone; }));
            EXPECT_EQ(answers->dialogResult, true);
            EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("创建成功")));
            EXPECT_EQ(SpaceConfigService::instance().getCurrentSpaceId(), spaceId);
            // The new space's upgrade and full sync were started; the test waits for them to end.
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    // Either outcome ends the wait: a logged failure to start the sync, or a task
                    // in the new space's list. Watching for tasks alone would run into the
                    // time-out if the sync could not start.
                    return console.join(u'\n').contains(QStringLiteral("同步触发失败: ")) ||
                           !test::run(SyncServiceImpl::getInstance(uuid).getAllTasks()).isEmpty();
                },
                30s));
            EXPECT_TRUE(console.join(u'\n').contains(QStringLiteral("[AppUpgradeService][") + uuid));
            // Lets the sync finish before the window is reset and, later on, the WebDAV server
            // stops.
            test::run(SyncServiceImpl::getInstance(uuid).waitIdle());
        } else {
            ASSERT_TRUE(test::waitUntil([&] { return answers->pushDone; }));
            EXPECT_EQ(answers->pushResult, QVariant(true));
            EXPECT_EQ(SpaceConfigService::instance().getCurrentSpaceId(), uuid);
        }
        const std::optional<SpaceConfig> made = test::run(SpaceConfigService::instance().queryConfig(uuid));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->name, QStringLiteral("团队 WebDAV"));
        EXPECT_EQ(Json::parse(made->keyConfig->toStdString())["secret"], secret.toStdString());
        // The generated key is not in the store as plain text, although queryConfig has just
        // returned it.
        EXPECT_FALSE(configBytes().contains(secret.toUtf8()));
        // Drops this round's form with its window, so the next one opens on a fresh window and
        // router.
        window.reset();
        router.reset();
    }
}

TEST_F(SpaceCreateWizard, TheFormsDifferOnTheOfficialServerAndTheKeyHelp) {
    // While signed out, the dialog shows the test button disabled and the page shows a button
    // leading to the sign-in screen.
    struct Case {
        bool dialogForm;
        bool testBox;
        bool loginButton;
    } cases[] = {{true, true, false}, {false, false, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.dialogForm ? "dialog" : "page");
        SpaceCreateWizardView *w = k.dialogForm ? static_cast<SpaceCreateWizardView *>(openDialog()) : openPage();
        SpaceCreateController *c = w->wizard();
        ASSERT_TRUE(test::waitUntil([&] { return c->storagePath.has_value(); }));
        // Setting the step by itself is not enough to show it. Here the choice of a type follows
        // and refreshes the form; the key step further down calls updateView for that.
        c->currentStep = 2;
        c->selectServerType(QStringLiteral("official"));
        window->settle();
        EXPECT_TRUE(w->contentTexts().contains(QStringLiteral("请先登录以使用官方同步服务")));
        EXPECT_EQ(w->testButton() != nullptr, k.testBox);
        if (w->testButton()) {
            EXPECT_FALSE(w->testButton()->isEnabled());
        }
        EXPECT_EQ(w->button(QStringLiteral("前往登录")) != nullptr, k.loginButton);
        if (k.loginButton) {
            press(w->button(QStringLiteral("前往登录")));
            EXPECT_TRUE(test::waitUntil([&] { return router->location() == u"/login"; }));
        }
        window.reset();
        router.reset();
    }
    // Signed in: the account card with the e-mail twice when the account has no user name.
    signIn(QStringLiteral("solo@example.org"), QStringLiteral("pw"));
    SpaceCreateWizardView *w = openDialog();
    w->wizard()->currentStep = 2;
    w->wizard()->selectServerType(QStringLiteral("official"));
    window->settle();
    EXPECT_EQ(w->contentTexts().count(QStringLiteral("solo@example.org")), 2);
    ASSERT_TRUE(w->testButton());
    // The signed-in account completes the settings, so the test is available with nothing typed.
    EXPECT_TRUE(w->testButton()->isEnabled());
    // The page's key step has the help dialog.
    window.reset();
    DesktopSpaceCreateView *page = openPage();
    page->wizard()->currentStep = 3;
    page->wizard()->updateView();
    window->settle();
    ASSERT_TRUE(page->helpButton());
    press(page->helpButton());
    QWidget *help = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (help = visibleChild(QStringLiteral("SpaceKeyHelpDialog"))); }));
    EXPECT_TRUE(help->isVisible());
}

TEST_F(SpaceCreateWizard, TheImportKeyDialogIgnoresBlankTextAndTrimsTheRest) {
    CreateSpaceDialog *w = openDialog();
    SpaceCreateController *c = w->wizard();
    c->currentStep = 3;
    c->isPublic = false;
    c->updateView();
    window->settle();
    // A missing second value marks a text that must not be imported; the other row expects the
    // text without its outer spaces.
    for (const auto &[typed, kept] : std::vector<std::pair<QString, std::optional<QString>>>{
             {QStringLiteral("   "), std::nullopt}, {QStringLiteral("  导入的-key 🔑  "), QStringLiteral("导入的-key 🔑")}}) {
        press(w->button(QStringLiteral("导入密钥")));
        QPlainTextEdit *input = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            // Searched anew on each poll. The input of a dialog closed in the previous round may
            // still be among the children, so hidden ones are skipped.
            input = nullptr;
            for (auto *e : window->window.findChildren<QPlainTextEdit *>(QStringLiteral("SpaceImportKeyInput")))
                if (e->isVisible())
                    input = e;
            return input != nullptr;
        })) << typed.toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return input->hasFocus(); })) << "focused on opening";
        EXPECT_TRUE(input->toPlainText().isEmpty());
        typeText(input, typed);
        press(visibleChild(QStringLiteral("SpaceImportKeyConfirm")));
        if (!kept) {
            EXPECT_TRUE(input->isVisible()) << "blank text keeps the dialog open";
            EXPECT_TRUE(c->secretController->text().isEmpty());
            // Closing may delete the input or merely hide it; the guarded pointer lets the wait
            // accept both.
            QPointer<QPlainTextEdit> gone(input);
            closeDesktopDialog(input);
            ASSERT_TRUE(test::waitUntil([&] { return !gone || !gone->isVisible(); }));
        } else {
            // The import is awaited, since it need not have reached the controller when the click
            // returns.
            ASSERT_TRUE(test::waitUntil([&] { return c->secretController->text() == *kept; }));
            EXPECT_EQ(w->field(QStringLiteral("secret"))->text(), *kept);
        }
    }
}

TEST_F(SpaceCreateWizard, ClosingTheDialogWithItsCrossAnswersNothing) {
    CreateSpaceDialog *w = openDialog();
    auto *frame = w->findChild<DesktopDialogFrame *>();
    ASSERT_TRUE(frame && frame->closeButton());
    press(frame->closeButton());
    ASSERT_TRUE(test::waitUntil([&] { return answers->dialogDone; }));
    // The cross yields no value at all, which callers can tell apart from an answer of false.
    EXPECT_FALSE(answers->dialogResult);
    // The one configuration is the fixture's own; opening the form and closing it again stores no
    // space.
    EXPECT_EQ(test::run(SpaceConfigService::instance().queryAllConfigs()).size(), 1);
}

} // namespace zorv::space_test
