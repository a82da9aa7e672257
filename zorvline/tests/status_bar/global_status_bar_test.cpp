// The status bar view (crumbs, rename, sync button) and the menu bar, in a real window.
#include "../desktop_kit/kit_test_window.h"
#include "../desktop_kit/text_fit_check.h"
#include "kit/theme/text_scale.h"
#include "core/config/config_service.h"
#include "fake_maker_server/fake_maker_server.h"
#include "features/note/service/note_service.h"
#include "features/account/service/local_rpc_storage.h"
#include "features/account/service/user_service.h"
#include "core/version/app_version_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "kit/desktop/desktop_control_style.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "parts/nav/desktop_menu_bar.h"
#include "shell/status_bar/global_status_bar.h"
#include "shell/status_bar/global_status_bar_controller.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_client/session_manager.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/secret_store.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

using namespace zorv;
using namespace zorv::kit_test;

namespace {

// The window outlives the bar, which TearDown() deletes by hand while the config service still
// holds this test's settings in its temporary directory.
class StatusBarViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The config service is shared by the whole process, so it is emptied and pointed at this
        // test's own directory before any widget can read from it.
        configService().resetForTests();
        test::run(configService().init(dir.path()));
        bar = new GlobalStatusBar(new GlobalStatusBarController(&w.window), {}, {}, &w.window);
        bar->setGeometry(0, 600, 900, GlobalStatusBar::barHeight);
        bar->show();
        // The bar mounts and makes its sync button some time after show(). The tests use
        // syncButton() without a null check and rely on this wait.
        EXPECT_TRUE(test::waitUntil([&] { return bar->isMounted() && bar->syncButton(); }));
    }
    void TearDown() override {
        delete bar;
        // Openers set by the tests count into a local variable by reference, so none may stay
        // behind.
        GlobalStatusBarController::setSyncListPopupOpener({});
        configService().resetForTests();
    }
    QStringList crumbTexts() {
        // Which crumbs are visible is decided by layout, so pending layout has to run before they
        // are read.
        w.settle();
        QStringList out;
        // Crumbs hidden for lack of room remain children of the row, and so can ones marked
        // "gone"; both are left out, and the result is what a user would see, from left to right.
        for (auto *t : bar->crumbRow()->findChildren<DesktopText *>(QStringLiteral("StatusBarCrumbText")))
            if (!t->property("gone").toBool() && t->parentWidget() && t->isVisibleTo(bar))
                out << t->text();
        return out;
    }
    // The newest shown widget of that name (a closed dialog may linger while it goes).
    template <typename T>
    T *shown(const char *name) {
        const QList<T *> all = w.window.findChildren<T *>(QString::fromLatin1(name));
        // The search runs from the back, since later children come later in the list. A null
        // result means that none is visible, which is why callers also use this as a wait
        // condition.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if ((*it)->isVisible())
                return *it;
        return nullptr;
    }

    QTemporaryDir dir;
    KitWindow w;
    GlobalStatusBar *bar = nullptr;
};

// Without a handler the crumb is plain text; the tests that look for the edit button pass one. An
// absent title is kept apart from an empty one, although both are displayed as the placeholder.
StatusBarBreadcrumbItem statusCrumb(std::optional<QString> title, std::function<QCoro::Task<>(QString)> onChange = {}) {
    StatusBarBreadcrumbItem item;
    item.title = std::move(title);
    item.onTitleChanged = std::move(onChange);
    return item;
}

} // namespace

TEST_F(StatusBarViewTest, CrumbsComeFromTheItemsElseTheTextsElseTheRoute) {
    // Only the note detail route gives two crumbs; the others give the name of their section
    // however deep the path is, and an unknown path falls back to the name of the app.
    const std::vector<std::pair<const char *, QStringList>> routes = {
        {"/note/detail/abc", {"笔记", "详情"}}, {"/ai/employee", {"AI 团队"}}, {"/note", {"笔记"}},
        {"/doc/repo/1", {"文档"}},            {"/task", {"任务"}},            {"/settings", {"设置"}},
        {"/unknown", {"ZorvLine"}}};
    for (const auto &[path, want] : routes)
        EXPECT_EQ(GlobalStatusBar::defaultBreadcrumbs(QString::fromUtf8(path)), want) << path;

    // Neither texts nor items are set yet, so the row is filled from the route.
    bar->setRoutePath(QStringLiteral("/note/detail/abc"));
    EXPECT_EQ(crumbTexts(), (QStringList{"笔记", "详情"}));
    EXPECT_EQ(bar->crumbRow()->findChildren<QWidget *>(QStringLiteral("StatusBarCrumbChevron")).size(), 1);
    // The route stays set while the texts and then the items are added, so each step shows that
    // the newer source outranks the ones before it and not that they were cleared.
    bar->setBreadcrumbs({QStringLiteral("文档"), QStringLiteral("设计稿 🎨")});
    EXPECT_EQ(crumbTexts(), (QStringList{"文档", "设计稿 🎨"}));
    // The title is shown trimmed: the two blanks on either side are gone in the expected text.
    bar->setBreadcrumbItems({statusCrumb(QStringLiteral("  只有条目  "))});
    EXPECT_EQ(crumbTexts(), QStringList{"只有条目"});
    w.settle();
    // A single crumb: no chevron, bold in the text colour.
    EXPECT_TRUE(bar->crumbRow()->findChildren<QWidget *>(QStringLiteral("StatusBarCrumbChevron")).isEmpty());
    auto *only = bar->crumbRow()->findChild<DesktopText *>(QStringLiteral("StatusBarCrumbText"));
    EXPECT_EQ(only->textStyle().weight, 700);

    // An absent title, a null string and one of nothing but blanks and a tab all end in the same
    // placeholder, so a crumb is never displayed without text.
    for (const std::optional<QString> &blank : {std::optional<QString>(), std::optional<QString>(QString()),
                                                std::optional<QString>(QStringLiteral(" \t "))})
        EXPECT_EQ(statusCrumb(blank).displayTitle(), QStringLiteral("未命名"));
}

TEST_F(StatusBarViewTest, ANarrowBarDropsLeadingCrumbsWithTheirChevronsAndKeepsTheLast) {
    const QStringList four{QStringLiteral("文档仓库"), QStringLiteral("产品设计资料"), QStringLiteral("交互规范 Interaction"),
                           QStringLiteral("Markdown 导入说明 📄")};
    bar->setBreadcrumbs(four);
    // Chevrons are counted by the same visibility rule as the texts in crumbTexts(), so that the
    // two numbers can be compared.
    const auto chevrons = [&] {
        int n = 0;
        for (QWidget *c : bar->crumbRow()->findChildren<QWidget *>(QStringLiteral("StatusBarCrumbChevron")))
            n += c->isVisibleTo(bar) && !c->property("gone").toBool() && c->parentWidget();
        return n;
    };
    // At the width of 900 from SetUp() all four crumbs fit, with three chevrons between them.
    EXPECT_EQ(crumbTexts(), four);
    EXPECT_EQ(chevrons(), 3);
    // At 320 the window's bar has room for few crumbs: the first ones go with the chevron
    // after each, so no chevron stands without a crumb; the last crumb stays.
    bar->setGeometry(0, 600, 320, GlobalStatusBar::barHeight);
    ASSERT_TRUE(test::waitUntil([&] { return crumbTexts().size() < 4; }));
    // How many crumbs remain depends on the font, so the test fixes no number: at least one, the
    // last one among them, and one chevron fewer than crumbs, for example two crumbs with one
    // chevron.
    const QStringList narrow = crumbTexts();
    ASSERT_FALSE(narrow.isEmpty());
    EXPECT_EQ(narrow.back(), four.back());
    EXPECT_EQ(chevrons(), narrow.size() - 1);
    // Wide again: all of them.
    bar->setGeometry(0, 600, 1400, GlobalStatusBar::barHeight);
    ASSERT_TRUE(test::waitUntil([&] { return crumbTexts().size() == 4; }));
    EXPECT_EQ(chevrons(), 3);
}

TEST_F(StatusBarViewTest, RenameSavesTheTrimmedTextAndCancelSavesNothing) {
    // Each save appends the title it was given, so the length of this list tells how many saves
    // have happened so far.
    QStringList saved;
    bar->setBreadcrumbItems({statusCrumb(std::nullopt, [&](QString t) -> QCoro::Task<> {
        saved << t;
        co_return;
    })});
    w.settle();
    auto *edit = bar->crumbRow()->findChild<DesktopButton *>(QStringLiteral("StatusBarCrumbEditButton"));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->toolTip(), QStringLiteral("编辑标题"));

    // Save with a typed title.
    w.click(edit);
    ASSERT_TRUE(test::waitUntil([&] { return shown<DesktopTextField>("CrumbRenameField"); }));
    auto *field = shown<DesktopTextField>("CrumbRenameField");
    // The crumb has no title, and the field shows the placeholder as a hint and not as text;
    // otherwise saving without typing would store the placeholder as a real title.
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(field->decoration().hintText, QStringLiteral("未命名"));
    field->setText(QStringLiteral("  新标题 ✨  "));
    // Emitting the signal stands for pressing Enter in the field and takes the same way to the
    // save without a key event.
    Q_EMIT field->submitted(field->text());
    // If the save does not come, the message gives the number of rename dialogs in the window,
    // which tells a dialog that never opened from one that is stuck.
    ASSERT_TRUE(test::waitUntil([&] { return saved.size() == 1; }, std::chrono::seconds(2)))
        << w.window.findChildren<QWidget *>(QStringLiteral("CrumbRenameDialog")).size();
    // Trimming takes the outer blanks only; the one before the emoji stays.
    EXPECT_EQ(saved, QStringList{QStringLiteral("新标题 ✨")});

    // An empty field still saves (an empty title). The next dialog opens once this one has gone,
    // so that its field and buttons are not taken for the next one's.
    const auto closed = [&] { return !shown<DesktopTextField>("CrumbRenameField"); };
    ASSERT_TRUE(test::waitUntil(closed));
    w.click(edit);
    ASSERT_TRUE(test::waitUntil([&] { return shown<DesktopButton>("CrumbRenameSave"); }));
    // Clearing the title is a legitimate edit, so an empty text must reach the handler and not be
    // treated like a cancel.
    shown<DesktopTextField>("CrumbRenameField")->setText(QString());
    shown<DesktopButton>("CrumbRenameSave")->click();
    ASSERT_TRUE(test::waitUntil([&] { return saved.size() == 2; }));
    EXPECT_EQ(saved.last(), QString());

    // Cancel and Escape save nothing.
    ASSERT_TRUE(test::waitUntil(closed));
    // The edit button can be used again after each save or cancel, so the same pointer serves all
    // four dialogs.
    w.click(edit);
    ASSERT_TRUE(test::waitUntil([&] { return shown<DesktopButton>("CrumbRenameCancel"); }));
    shown<DesktopButton>("CrumbRenameCancel")->click();
    ASSERT_TRUE(test::waitUntil(closed));
    w.click(edit);
    ASSERT_TRUE(test::waitUntil([&] { return shown<DesktopTextField>("CrumbRenameField"); }));
    // The key goes to the inner line edit, since that is the widget that holds the keyboard focus
    // while a user types.
    QTest::keyClick(shown<DesktopTextField>("CrumbRenameField")->edit(), Qt::Key_Escape);
    // There is no event to wait for when nothing should happen, so the loop runs for a while to
    // give an unwanted save the time to show up. The count of 2 comes from the two saves above.
    test::pump(std::chrono::milliseconds(100));
    EXPECT_EQ(saved.size(), 2);
}

TEST_F(StatusBarViewTest, AFailingRenameGoesToTheToolkitErrorReporter) {
    std::vector<ToolkitErrorReport> reports;
    // The hook is global and captures a local vector, so the one it replaces is kept and put back
    // as soon as the rename has ended, before the assertions that could leave the test early.
    const ToolkitErrorHook previous = setToolkitErrorHook([&](const ToolkitErrorReport &r) { reports.push_back(r); });
    StatusBarBreadcrumbItem item = statusCrumb(QStringLiteral("旧"), [](QString) -> QCoro::Task<> {
        throw std::runtime_error("保存失败");
        // Never reached, but needed: a co_return is what makes the lambda a coroutine, so that the
        // exception travels inside its task. Without it the throw would leave the call itself.
        co_return;
    });
    // QCoro tasks start on the call and not on the first await, so the dialog opens now; the task
    // is kept to be awaited once the new title has been submitted.
    auto task = GlobalStatusBar::editBreadcrumbTitle(bar, item);
    ASSERT_TRUE(test::waitUntil([&] { return w.window.findChild<DesktopTextField *>(QStringLiteral("CrumbRenameField")); }));
    auto *field = w.window.findChild<DesktopTextField *>(QStringLiteral("CrumbRenameField"));
    EXPECT_EQ(field->text(), QStringLiteral("旧"));
    // The old title is selected as a whole, so the first typed character replaces it.
    EXPECT_EQ(field->edit()->selectedText(), QStringLiteral("旧"));
    Q_EMIT field->submitted(QStringLiteral("新"));
    // The task must end normally even though the handler threw: the error goes to the hook, not to
    // whoever awaits the rename.
    test::run(std::move(task));
    setToolkitErrorHook(previous);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].library, QStringLiteral("zorvline status bar"));
    EXPECT_EQ(reports[0].context, QStringLiteral("while saving an editable breadcrumb title"));
}

TEST_F(StatusBarViewTest, TheSyncButtonFollowsTheStatusAndOnlySpinsWhileSyncing) {
    auto *c = bar->statusController();
    // The statuses are set straight on the controller, with no queue behind them, so the table
    // tests the view apart from how a verdict is reached.
    const std::vector<std::tuple<SyncStatus, const char *, bool>> table = {
        {SyncStatus::syncing, "同步中...", true},          {SyncStatus::completed, "同步完成", false},
        {SyncStatus::failed, "同步失败", false},           {SyncStatus::unsynced, "有未完成的同步任务", false},
        {SyncStatus::idle, "暂无进行中的同步任务", false}};
    for (const auto &[status, tooltip, spins] : table) {
        c->syncStatus.setValue(status);
        w.settle();
        EXPECT_EQ(bar->syncButton()->toolTip(), QString::fromUtf8(tooltip));
        // The content widget is of the rotating type only while syncing, so the cast gives null
        // for the other four statuses; a spinner that merely stood still would fail here.
        auto *spinner = qobject_cast<RotatingSyncIcon *>(bar->syncButton()->content());
        EXPECT_EQ(spinner != nullptr, spins) << tooltip;
        if (spinner) {
            EXPECT_TRUE(spinner->isSpinning());
        }
    }
}

TEST_F(StatusBarViewTest, ThePencilTheChevronsAndTheSyncIconFollowALiveThemeSwitch) {
    // The theme belongs to the whole process, so it is put back at the end for the tests that run
    // later in it.
    const DesktopTheme before = currentDesktopTheme();
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::light));
    bar->setBreadcrumbItems({statusCrumb(QStringLiteral("文档")), statusCrumb(QStringLiteral("季度报告 📊"), [](QString) -> QCoro::Task<> {
                                 co_return;
                             })});
    auto *c = bar->statusController();
    w.settle();
    // Whether the strongest stroke over a widget (the pixel farthest from its corner's
    // background) has about that colour.
    const auto shows = [&](QWidget *widget, const QColor &want) {
        // The colours are read from a picture of the whole window, because an icon may hold the
        // right colour and still not have been repainted. Widget coordinates are used as pixel
        // positions, which fits a device pixel ratio of 1.
        const QImage shot = w.window.grab().toImage();
        const QRect r(widget->mapTo(&w.window, QPoint(0, 0)), widget->size());
        // The sum of the three channel differences, from 0 for equal colours to 765 for black
        // against white.
        const auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        // The top left pixel of the widget is taken as background, so the drawing must leave that
        // corner free.
        const QColor background = shot.pixelColor(r.topLeft());
        QColor strongest = background;
        // The right and bottom edges of a QRect lie inside it, hence the inclusive comparisons.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (distance(shot.pixelColor(x, y), background) > distance(strongest, background))
                    strongest = shot.pixelColor(x, y);
        // The margin allows for antialiased strokes but not for the colour of the other theme: the
        // two chevron greys below differ by 32 + 38 + 44 = 114.
        return distance(strongest, want) < 20;
    };
    // The pencil's colour of a state, the chevron and the sync icon as shown.
    const auto check = [&](const DesktopTheme &t, SyncStatus status) {
        c->syncStatus.setValue(status);
        w.settle();
        auto *edit = bar->crumbRow()->findChild<DesktopButton *>(QStringLiteral("StatusBarCrumbEditButton"));
        ASSERT_TRUE(edit);
        // The empty state set asks for the colour of the button at rest, without hover or press.
        EXPECT_EQ(resolveState(edit->currentStyle().iconColor, {}), DesktopLayoutTokens::neutralTextColor(t));
        auto *chevron = bar->crumbRow()->findChild<QWidget *>(QStringLiteral("StatusBarCrumbChevron"));
        ASSERT_TRUE(chevron);
        EXPECT_TRUE(shows(chevron, t.isDark() ? QColor(0xFF7A7A7A) : QColor(0xFF9AA0A6))) << t.isDark();
        // The spinner has the strong primary colour and the still icon a faint neutral one, so the
        // expected colour depends on the status as well as on the theme.
        const QColor sync = status == SyncStatus::syncing ? DesktopLayoutTokens::primaryStrongColor(t)
                                                          : DesktopLayoutTokens::neutralFaintColor(t);
        EXPECT_TRUE(shows(bar->syncButton()->content(), sync)) << t.isDark() << int(status);
    };
    check(DesktopTheme::of(Brightness::light), SyncStatus::idle);
    // The crumbs and the idle icon were made in the light theme; the spinner is made next.
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::dark));
    // Nothing has been rebuilt by the test since the light check, so the widgets made there have
    // to take on the dark colours by themselves.
    check(DesktopTheme::of(Brightness::dark), SyncStatus::idle);
    // The spinner is made while the theme is dark and checked after the switch to light; made
    // after the switch, it would have the right colour without following anything.
    c->syncStatus.setValue(SyncStatus::syncing);
    w.settle();
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::light));
    check(DesktopTheme::of(Brightness::light), SyncStatus::syncing);
    DesktopThemeContext::instance().setTheme(before);
}

TEST_F(StatusBarViewTest, ANewControllerTakesOverAndADisposedOneOpensNothing) {
    int opened = 0;
    GlobalStatusBarController::setSyncListPopupOpener([&](QWidget *, GlobalStatusBarController *) { ++opened; });
    auto *old = bar->statusController();
    // Any status but the default will do; the point is a press on a bar with a live controller.
    old->syncStatus.setValue(SyncStatus::unsynced);
    w.settle();
    w.click(bar->syncButton());
    EXPECT_EQ(opened, 1);
    auto *fresh = new GlobalStatusBarController(&w.window);
    bar->setController(fresh);
    w.settle();
    EXPECT_TRUE(old->isDisposed());
    EXPECT_FALSE(old->hasPeriodicCheck());
    EXPECT_TRUE(fresh->hasPeriodicCheck());
    // The bar also contains the timer view, which must move to the timer controller of the new
    // status controller; otherwise it would go on showing the state of the disposed one.
    EXPECT_EQ(qobject_cast<ui::MvcView *>(bar->timerView())->controller(), fresh->timerController());
    EXPECT_TRUE(fresh->timerController()->hasConfigSubscription());
    // The button now belongs to the new controller, so the old one is called directly. The count
    // stays at the 1 from the click above.
    old->showSyncListPopup(bar->syncButton());
    EXPECT_EQ(opened, 1);
}

// ---- menu bar

namespace {

// The session, the updates and the settings are process-wide services, so each test points them at
// its own fake server and in-memory secrets and empties them again afterwards.
class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        configService().resetForTests();
        // The service has to be initialised before the two server addresses are written, and they
        // have to be in place before a session or an update check reads them.
        test::run(configService().init(dir.path()));
        configService().writeConfig<QString>(UserServiceImpl::kApiServerUrlKey, server.baseUrl());
        configService().writeConfig<QString>(AppVersionService::kUpdateServerUrlKey, server.baseUrl() + QStringLiteral("api"));
        // The fixture keeps its own pointer to the store, so a test can put an account key where
        // the sign-in will look for it.
        SecretStore::setInstance(secrets);
        userCacheService().resetForTests();
        AppVersionService::instance().resetForTests();
    }
    void TearDown() override {
        // A client still being built would go on using the services emptied below and the fake
        // server, which goes with the fixture, so the builds must have ended first.
        EXPECT_TRUE(test::waitUntil([] { return userCacheService().pendingBuildCount() == 0; }));
        userCacheService().resetForTests();
        AppVersionService::instance().resetForTests();
        configService().resetForTests();
    }
    static QStringList labels(const QList<MenuBarEntry> &entries) {
        QStringList out;
        for (const MenuBarEntry &e : entries)
            out << (e.divider ? QStringLiteral("—") : e.label);
        return out;
    }
    QTemporaryDir dir;
    test::FakeMakerServer server;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

} // namespace

TEST_F(MenuBarTest, TheAccountMenuFollowsTheSession) {
    KitWindow w;
    auto *bar = new DesktopMenuBar(&w.window);
    bar->show();
    const QList<MenuBarEntry> signedOut = bar->menuTree();
    EXPECT_EQ(labels(signedOut), (QStringList{"文件", "账户", "设置"}));
    EXPECT_EQ(labels(signedOut[0].children), (QStringList{"新建笔记", "新建任务", "新建文档仓库", "—", "导入", "导出ZIP..."}));
    // The divider takes up an index of its own: the three "new" entries are 0 to 2, the divider is
    // 3, and "导入" is therefore 4.
    EXPECT_EQ(labels(signedOut[0].children[4].children),
              (QStringList{"导入数据", "导入ZIP...", "—", "导入Markdown到笔记", "导入Markdown到文档", "导入Zorvdoc仓库"}));
    EXPECT_EQ(labels(signedOut[1].children), QStringList{"登录"});
    // No update check has run since the reset, so the settings entry carries no dot.
    EXPECT_FALSE(signedOut[2].dot);

    // Signing in through the session manager against the fake server.
    const QString email = QStringLiteral("ann@example.org");
    const QString key = QStringLiteral("7:account-key");
    // The account key must be stored under the name the session looks up, made of a prefix for
    // server and email, a hyphen and the name of the entry; under another name the sign-in would
    // not find it.
    test::run(secrets->write(LocalRpcStorage::prefixFor(server.baseUrl(), email) + u'-' +
                             QStringLiteral("zorvline_authentication_key_production"), key));
    AccountRecord record;
    record.id = 42;
    record.userName = QStringLiteral("ann");
    record.email = email;
    // The fake server knows the account by that same key, so the stored secret and this record
    // must agree for the sign-in to succeed.
    server.account.accountsByKey[key] = record.toJson();
    // Taken just before the sign-in, so that a higher count afterwards shows that the bar rebuilt
    // itself on the change of session and was not asked to by the test.
    const int rebuilds = bar->rebuildCount();
    test::run(userCacheService().createRpcClient(email));
    ASSERT_TRUE(DesktopMenuBar::isSignedIn());
    EXPECT_GT(bar->rebuildCount(), rebuilds);
    EXPECT_EQ(labels(bar->menuTree()[1].children), (QStringList{"个人信息", "—", "退出登录"}));
    delete bar;
}

TEST_F(MenuBarTest, TheUpdateDotAppearsWhileTheMenuIsOpen) {
    // The route must exist before the forced check below. The version it reports counts as newer
    // than the running one, which hasUpdate() confirms before the dot is looked for.
    server.route("GET", QStringLiteral("api/versions/latest"), [](const test::FakeRequest &) {
        return test::FakeReply::json(Json{{"code", 0}, {"message", "ok"},
                                          {"data", Json{{"id", 9}, {"version_code", "9.9.9"}, {"channel", "stable"}, {"attachments", Json::array()}}}});
    });
    KitWindow w;
    auto *bar = new DesktopMenuBar(&w.window);
    bar->move(20, 600);
    bar->show();
    w.settle();
    bar->openMenu();
    // An open menu may not have shown its rows yet, so the wait also asks for a visible button in
    // the popups.
    ASSERT_TRUE(test::waitUntil([&] { return bar->isMenuOpen() && shownInPopups<DesktopButton>(w.window); }));
    // Being found is not enough: a dot widget may exist hidden, so only a visible one counts.
    auto dotShown = [&] {
        for (QWidget *d : w.window.findChildren<QWidget *>(QStringLiteral("MenuBarUpdateDot")))
            if (d->isVisible())
                return true;
        return false;
    };
    // Checked with the menu already open, so the dot seen later has to be added to an open menu
    // and cannot come from its opening.
    EXPECT_FALSE(dotShown());
    test::run(AppVersionService::instance().forceCheckUpdate());
    ASSERT_TRUE(AppVersionService::instance().hasUpdate());
    EXPECT_TRUE(test::waitUntil(dotShown));
    // The menu must take on the dot in place; closing and reopening it would pull it away from
    // under the user.
    EXPECT_TRUE(bar->isMenuOpen());
    delete bar;
}

TEST_F(MenuBarTest, CreatingANoteWithoutACurrentSpaceToastsTheServiceError) {
    QString serviceError;
    try {
        // The expected message is fetched from the service itself, by asking it for an empty
        // space, so a change of its wording does not break the test. If it did not throw, the
        // assertion below would end the test.
        NoteServiceImpl::getInstance(QString());
    } catch (const std::exception &e) {
        serviceError = QString::fromUtf8(e.what());
    }
    ASSERT_FALSE(serviceError.isEmpty());
    KitWindow w;
    // The overlay is there before the call, so that the toast has a place to appear and can be
    // counted.
    ui::ToastOverlay overlay(&w.window);
    auto *bar = new DesktopMenuBar(&w.window);
    // The settings were emptied in SetUp() and no space was added, so there is no current space.
    // The failure must end in a toast and not leave the coroutine as an exception.
    test::run(bar->handleCreateNote());
    ASSERT_EQ(overlay.toasts().size(), 1);
    EXPECT_EQ(qobject_cast<QLabel *>(overlay.toasts().first())->text(), QStringLiteral("创建笔记失败: ") + serviceError);
    delete bar;
}

// The submenus open as desktop menus do: when the pointer comes onto their row, on a press on
// the row's label (a press after the pointer's arrival closed the submenu again), and with
// Right from the row; Left goes back to the row, and the menu gives the keyboard back.
TEST_F(MenuBarTest, SubmenusOpenOnHoverOnAPressAndOnTheArrowKey) {
    KitWindow w;
    // An unrelated field holds the keyboard before the menu opens, so that the end of the test can
    // tell whether the focus came back to it.
    auto *editor = new QLineEdit(&w.window);
    editor->setGeometry(300, 100, 200, 30);
    auto *bar = new DesktopMenuBar(&w.window);
    bar->move(20, 600);
    bar->show();
    editor->show();
    // Qt reports a focus widget only while one of the application's windows is active, and every
    // focus check below depends on that.
    QApplication::setActiveWindow(&w.window);
    editor->setFocus();
    w.settle();
    ASSERT_EQ(QApplication::focusWidget(), editor);
    // The row is looked up anew on each call, since pointers may not survive a rebuild of the
    // menu. Only visible rows count, so null also means that the submenu holding the label is
    // closed.
    auto row = [&](const QString &label) -> DesktopButton * {
        w.settle();
        for (auto *b : w.window.findChildren<DesktopButton *>(QStringLiteral("MenuBarRow")))
            if (b->property("menuLabel").toString() == label && b->isVisible())
                return b;
        return nullptr;
    };
    auto enter = [&](QWidget *target) {
        // No real pointer moves here, so the arrival is sent as an event, with the same point
        // given relative to the widget, to its window and to the screen.
        QEnterEvent event(QPointF(10, 10), target->mapTo(target->window(), QPointF(10, 10)),
                          target->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(target, &event);
        w.settle();
    };
    QTest::mouseClick(bar->trigger(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return row(QStringLiteral("文件")) != nullptr; }));

    // The pointer arrives on "文件", then presses its label: the submenu is open and stays.
    enter(row(QStringLiteral("文件")));
    ASSERT_TRUE(test::waitUntil([&] { return row(QStringLiteral("新建任务")) != nullptr; }));
    // Hovering also moves the keyboard focus to the row, so the arrow keys would go on from where
    // the pointer is.
    EXPECT_EQ(QApplication::focusWidget(), row(QStringLiteral("文件")));
    QTest::mouseClick(row(QStringLiteral("文件")), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return row(QStringLiteral("新建任务")) != nullptr; }));
    w.settle();
    // The wait before is met at once if the submenu is still open from the hover; this second
    // look, after the pending events have run, catches one that closes late.
    EXPECT_NE(row(QStringLiteral("新建任务")), nullptr) << "a press closed the submenu";
    // A press alone on "账户" opens its submenu in place of "文件"'s.
    QTest::mouseClick(row(QStringLiteral("账户")), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return row(QStringLiteral("登录")) != nullptr; }));
    // Only one submenu stands at a time, so the rows of "文件" must have gone once "登录" is visible.
    EXPECT_EQ(row(QStringLiteral("新建任务")), nullptr);

    // With the keyboard: Right on "文件" opens it with its first row focused, Down goes on,
    // Right on "导入" opens that one, Left comes back to "导入" and closes its submenu.
    row(QStringLiteral("文件"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == row(QStringLiteral("新建笔记")); }));
    // Three steps down from "新建笔记" pass "新建任务" and "新建文档仓库" and reach "导入"; the divider in between
    // is not a stop, or the focus would not be there yet.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), row(QStringLiteral("导入")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == row(QStringLiteral("导入数据")); }));
    // Left closes one level only: the rows of the import submenu go, its parent row gets the
    // focus, and the menu as a whole stays open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_TRUE(test::waitUntil([&] { return row(QStringLiteral("导入数据")) == nullptr; }));
    EXPECT_EQ(QApplication::focusWidget(), row(QStringLiteral("导入")));
    EXPECT_TRUE(bar->isMenuOpen());

    // Escape closes the menu, and the keyboard is where it was before.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return !bar->isMenuOpen(); }));
    EXPECT_EQ(QApplication::focusWidget(), editor);
    delete bar;
}

// At the font size 20 the menus grow with their texts: ☰ → 文件 → 导入 shows each entry whole
// ("导入Markdown到笔记" and "导入Markdown到文档" apart), as at 16.
TEST_F(MenuBarTest, AtFontSize20TheImportSubmenuShowsEveryEntryWhole) {
    // The scale applies to the whole process. The guard resets it on each way out, including an
    // ASSERT that leaves the test in the middle.
    const auto restore = qScopeGuard([] { setTextScale(1.0); });
    // 20 / 16 is a factor of 1.25. The run at 1.0 shows that the checks hold at the normal size
    // too, so a failure at 1.25 alone points to the growth of the text.
    for (const double scale : {1.0, 20.0 / 16}) {
        SCOPED_TRACE(scale);
        // Set before the window and the bar are made, so that they are measured at this scale from
        // the start.
        setTextScale(scale);
        // The window is larger and the bar sits in its top left corner, to leave room for three
        // levels of menus side by side.
        KitWindow w(QSize(1000, 700));
        auto *bar = new DesktopMenuBar(&w.window);
        bar->move(20, 20);
        bar->show();
        w.settle();
        auto row = [&](const QString &label) -> DesktopButton * {
            w.settle();
            for (auto *b : w.window.findChildren<DesktopButton *>(QStringLiteral("MenuBarRow")))
                if (b->property("menuLabel").toString() == label && b->isVisible())
                    return b;
            return nullptr;
        };
        // Each press waits for a row of the next level before going on, because that row does not
        // exist or is not visible until its submenu has opened.
        QTest::mouseClick(bar->trigger(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return row(QStringLiteral("文件")) != nullptr; }));
        QTest::mouseClick(row(QStringLiteral("文件")), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return row(QStringLiteral("导入")) != nullptr; }));
        QTest::mouseClick(row(QStringLiteral("导入")), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return row(QStringLiteral("导入Markdown到笔记")) != nullptr; }));
        w.settle();
        // This looks at all texts in the window, the two outer menus included, while the loop
        // below checks the import entries one by one.
        const QStringList cut = test::cutTexts(&w.window);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
        for (const char *label : {"导入数据", "导入ZIP...", "导入Markdown到笔记", "导入Markdown到文档", "导入Zorvdoc仓库"}) {
            DesktopButton *entry = row(QString::fromUtf8(label));
            ASSERT_TRUE(entry) << label;
            auto *text = entry->findChild<DesktopText *>();
            ASSERT_TRUE(text) << label;
            // The two Markdown entries share their beginning up to "到" and differ only in the last
            // word, so shortening them at the end would make them look the same.
            EXPECT_FALSE(text->isElided()) << label;
        }
        // The menu and the bar go before the window of this pass does, and the next pass starts
        // with widgets of its own.
        bar->closeMenu();
        delete bar;
    }
}
