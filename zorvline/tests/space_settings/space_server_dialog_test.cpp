/*
 * These tests take the server dialog of a space through its two modes: a read-only view once a
 * server is set, and otherwise a setup of choosing a server, testing the connection, choosing a
 * key and saving. The fixture stores a space, opens its dialog in a coroutine and learns from a
 * shared flag when that has ended. Setups that save run against a local WebDAV server, and their
 * results are read back from the configuration service, the secret store and the database. A
 * connection test counts only for the values it was made with, so fields are filled in before it
 * and "下一步" is pressed after it. A test that saved successfully waits for the space's sync service
 * to be idle before its server and folder go.
 */
#include "space_settings_fixture.h"

#include "../desktop_kit/text_fit_check.h"
#include "kit/theme/text_scale.h"

#include "features/sync/service/sync_service.h"
#include "testsupport/key_store_away.h"
#include "testsupport/sync_servers.h"
#include "features/settings/desktop/space/dialogs/server_config_dialog.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "features/settings/ui/space/create/space_create_widgets.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/secret_store.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>

namespace zorv::space_test {
namespace {

// Stores spaces with or without a server, opens their dialog and operates it as a user would,
// scrolling included.
class SpaceServerDialog : public SpaceSettingsTest {
protected:
    // No key can be given here; tests that need one add it with updateConfig. Without a type the
    // dialog opens for setup, with one it opens read-only.
    QString addSpace(std::optional<QString> type, std::optional<QString> server, const QString &folder) {
        SpaceConfig c;
        c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.name = QStringLiteral("服务器空间");
        c.storagePath = folder;
        c.serverType = type;
        c.serverConfig = server;
        c.createTime = Moment::now();
        test::run(SpaceConfigService::instance().addConfig(c));
        return *c.uuid;
    }
    // Returns the last visible server dialog once its controller is active, has stopped loading
    // and holds the space. A timeout is recorded by EXPECT_TRUE only, and the result may then be
    // null or a dialog that is not ready, so callers assert on it.
    ServerConfigDialog *open(const QString &id) {
        openWindow();
        // The flag is shared: a dialog a case leaves open ends after the case has gone.
        done = std::make_shared<bool>(false);
        // The lambda captures nothing and takes its values as parameters: those are copied into
        // the coroutine frame, whereas captures would die with the temporary lambda while the
        // dialog is still open.
        fireAndForget([](std::shared_ptr<bool> closed, QWidget *where, QString spaceId) -> QCoro::Task<> {
            co_await ServerConfigDialog::show(where, spaceId);
            *closed = true;
        }(done, &window->window, id));
        ServerConfigDialog *d = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            d = nullptr;
            for (auto *x : window->window.findChildren<ServerConfigDialog *>())
                if (x->isVisible())
                    d = x;
            // Visibility alone is too early: before the space is loaded, the dialog cannot know
            // whether to show the view or the setup.
            return d && d->serverController()->isActive && !d->serverController()->isLoading() && d->serverController()->space;
        }));
        window->settle();
        return d;
    }
    // Clicks a widget wherever it lies in the form. The ASSERT_TRUE returns from this helper only,
    // so after a null widget the test is marked failed but continues.
    void press(QWidget *w) {
        window->settle();
        ASSERT_TRUE(w);
        // A row below the fold is scrolled into view first, as the user would.
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(p)) {
                // The nearest enclosing scroll area is enough, and the walk stops there. The
                // window settles once more, as scrolling moves the widget and the click needs its
                // final place.
                scroll->ensureWidgetVisible(w);
                window->settle();
                break;
            }
        window->click(w);
        window->settle();
    }
    // Picks WebDAV and fills in the server's address, its user and the given password.
    void chooseWebDav(ServerConfigDialog *d, const test::ApacheDavServer &dav, const QString &password) {
        SpaceServerCard *webdav = nullptr;
        for (auto *card : d->findChildren<SpaceServerCard *>())
            if (card->choice().value == u"webdav")
                webdav = card;
        // The fields are looked up only after this click, since it is the choice of WebDAV that
        // brings up its form.
        press(webdav);
        d->field(QStringLiteral("webdavUrl"))->setText(dav.url());
        d->field(QStringLiteral("webdavUsername"))->setText(QString::fromLatin1(test::ApacheDavServer::kUser));
        d->field(QStringLiteral("webdavPassword"))->setText(password);
    }
    // Turns true when the coroutine's wait for the dialog ends. open puts a new flag here each
    // time, so a late end of an earlier dialog cannot be taken for that of the current one.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
};

} // namespace

TEST_F(SpaceServerDialog, ViewModeShowsMaskedValuesAndCopiesThroughTheClipboard) {
    // The secret has four characters, which the mask must match with four bullets, and the region
    // is empty, which must be shown and copied as "-".
    const QString s3 = addSpace(QStringLiteral("s3"),
                                QStringLiteral(R"({"endpoint":"https://b.s3.example.com","accessKey":"AK","secretKey":"真的秘密","bucket":"b","region":""})"),
                                spaceDir.path() + QStringLiteral("/s3"));
    ServerConfigDialog *d = open(s3);
    ASSERT_TRUE(d);
    // Which button the footer holds tells the modes apart: the view can only be closed, while the
    // setup leads on to a next step.
    EXPECT_TRUE(d->footerButton(QStringLiteral("关闭")));
    EXPECT_FALSE(d->footerButton(QStringLiteral("下一步")));
    EXPECT_TRUE(d->texts().contains(QStringLiteral("当前空间已配置同步服务器")));
    EXPECT_TRUE(d->texts().contains(QString(4, QChar(0x2022)))) << "one • per character of the secret";
    // The options take no taps.
    SpaceServerCard *webdav = nullptr;
    for (auto *card : d->findChildren<SpaceServerCard *>())
        if (card->choice().value == u"webdav")
            webdav = card;
    press(webdav);
    EXPECT_EQ(d->serverController()->selectedServerType, QStringLiteral("s3"));
    // What lands on the clipboard and what the toast says are compared separately, because for the
    // secret they differ: the real text is copied, but the toast repeats only the bullets.
    struct Copy {
        QString row, clipboard, toast;
    } copies[] = {
        {QStringLiteral("Secret Access Key"), QStringLiteral("真的秘密"), QStringLiteral("已复制: ") + QString(4, QChar(0x2022))},
        {QStringLiteral("Region"), QStringLiteral("-"), QStringLiteral("已复制: -")},
        {QStringLiteral("Endpoint"), QStringLiteral("https://b.s3.example.com"), QStringLiteral("已复制: https://b.s3.example.com")},
    };
    for (const Copy &k : copies) {
        // Emptied for each row, so a toast of the row before cannot satisfy this one.
        SettingsToast::shown().clear();
        press(d->part(QStringLiteral("ServerRow:") + k.row));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), k.clipboard) << k.row.toStdString();
        EXPECT_TRUE(SettingsToast::shown().contains(k.toast)) << SettingsToast::shown().join(u'|').toStdString();
    }
    dismissToasts();
    press(d->footerButton(QStringLiteral("关闭")));
    ASSERT_TRUE(test::waitUntil([&] { return *done; }));

    // A WebDAV password copies its mask; a "file" space shows no option and no card.
    const QString dav = addSpace(QStringLiteral("webdav"), QStringLiteral(R"({"url":"http://d","username":"u","password":"pw3"})"),
                                 spaceDir.path() + QStringLiteral("/dav"));
    d = open(dav);
    ASSERT_TRUE(d);
    press(d->part(QStringLiteral("ServerRow:密码")));
    // "pw3" has three characters, hence three bullets; unlike the S3 secret above, the real
    // password does not reach the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString(3, QChar(0x2022)));
    closeDesktopDialog(d);
    ASSERT_TRUE(test::waitUntil([&] { return *done; }));
    const QString file = addSpace(QStringLiteral("file"), QStringLiteral(R"({"basePath":"/tmp/x"})"), spaceDir.path() + QStringLiteral("/f"));
    d = open(file);
    ASSERT_TRUE(d);
    // The stored type matches none of the cards on offer, so none may appear as the chosen one.
    for (auto *card : d->findChildren<SpaceServerCard *>())
        EXPECT_FALSE(card->isSelected());
    EXPECT_FALSE(d->part(QStringLiteral("ServerReadOnlyCard")));
}

TEST_F(SpaceServerDialog, SetUpAgainstWebDavStoresPacksQueuesAndStartsTheClient) {
    test::ApacheDavServer dav;
    ASSERT_TRUE(dav.start()) << dav.error().toStdString();
    QStringList console;
    // The lines are collected from here on, as the log is the evidence for the packing and
    // queueing done during the save.
    const LogUtil::Sink previous = LogUtil::setSink([&](const QString &line) { console << line; });
    // A shared_ptr runs its deleter even for a null pointer, so the old sink returns on every way
    // out of the test. It is declared after console and therefore destroyed before it, which keeps
    // the sink from writing into a dead list.
    const std::shared_ptr<void> restore(nullptr, [previous](void *) { LogUtil::setSink(previous); });
    QTemporaryDir folder;
    const QString id = addSpace(std::nullopt, std::nullopt, folder.path());
    ServerConfigDialog *d = open(id);
    ASSERT_TRUE(d);
    ServerConfigDialogController *c = d->serverController();
    EXPECT_FALSE(d->footerButton(QStringLiteral("下一步"))->isEnabled());
    // A space on each side of the password: the connection test must succeed all the same, and the
    // stored value is compared without them further down.
    chooseWebDav(d, dav, QStringLiteral(" ") + QString::fromLatin1(test::ApacheDavServer::kPassword) + u' ');
    // Run on the controller and awaited, so the status is final on the next line.
    test::run(c->testConnection());
    ASSERT_EQ(c->connectionTestStatus, ConnectionTestStatus::success) << c->connectionTestMessage->toStdString();
    window->settle();
    EXPECT_TRUE(d->footerButton(QStringLiteral("下一步"))->isEnabled());
    // An edit after the test makes it stale.
    d->field(QStringLiteral("webdavUsername"))->setText(QStringLiteral("other"));
    window->settle();
    EXPECT_EQ(c->connectionTestStatus, ConnectionTestStatus::idle);
    EXPECT_FALSE(d->footerButton(QStringLiteral("下一步"))->isEnabled());
    // The right user again, followed by a new test, so that the success belongs to the values now
    // in the form.
    d->field(QStringLiteral("webdavUsername"))->setText(QString::fromLatin1(test::ApacheDavServer::kUser));
    test::run(c->testConnection());
    ASSERT_EQ(c->connectionTestStatus, ConnectionTestStatus::success);
    window->settle();
    press(d->footerButton(QStringLiteral("下一步")));
    // Steps count from 0, so 1 is the key step.
    ASSERT_EQ(c->currentStep, 1);
    // Segment 1 is the non-public choice; segment 0 is the public one the step starts with.
    press(d->findChild<DesktopSegmentedNav *>(QStringLiteral("SpaceKeyType"))->segments().at(1));
    press(d->part(QStringLiteral("自动生成密钥")));
    // Read before saving, as the dialog closes after a successful save and its controller is then
    // no longer there to ask.
    const QString secret = c->secretController->text();
    ASSERT_EQ(secret.size(), 64);
    press(d->footerButton(QStringLiteral("保存配置")));
    // The save also packs the data and queues the upload, so it gets a longer limit than the other
    // waits.
    ASSERT_TRUE(waitToast(QStringLiteral("配置保存成功"), 30s)) << SettingsToast::shown().join(u'|').toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return *done; }));
    const QString lines = console.join(u'\n');
    // Either line will do: which one appears depends on whether the space has data to pack. The
    // same goes for the upload task and the timer below.
    EXPECT_TRUE(lines.contains(QStringLiteral("ℹ️ 没有数据需要打包")) || lines.contains(QStringLiteral("✅ 数据打包成功")));
    EXPECT_TRUE(lines.contains(QStringLiteral("✅ 已创建数据上传任务: ")) || lines.contains(QStringLiteral("ℹ️ 已启动同步定时器")));
    EXPECT_TRUE(lines.contains(QStringLiteral("zorvkeep")));
    const std::optional<SpaceConfig> saved = test::run(SpaceConfigService::instance().queryConfig(id));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->serverType, QStringLiteral("webdav"));
    const Json server = Json::parse(saved->serverConfig->toStdString());
    EXPECT_EQ(server["password"], test::ApacheDavServer::kPassword) << "trimmed";
    EXPECT_EQ(Json::parse(saved->keyConfig->toStdString())["secret"], secret.toStdString());
    // queryConfig gave back both secrets in plain text, but the stored configuration must hold
    // neither; they belong in the secret store.
    const QByteArray stored = configBytes();
    EXPECT_FALSE(stored.contains(secret.toUtf8()));
    EXPECT_FALSE(stored.contains(test::ApacheDavServer::kPassword));
    // Saving started the sync client. It has to be idle before the end of the test destroys the
    // folder and the server it works with.
    test::run(SyncServiceImpl::getInstance(id).waitIdle());
}

// Saving stores the configuration before packing and queueing the upload: when queueing
// fails (the database refuses the task), the configuration stays saved, the failure is
// toasted and an alert says so and offers to close the dialog or stay.
TEST_F(SpaceServerDialog, AFailedUploadQueueAfterSavingSaysTheConfigurationIsSavedAndClosesOnRequest) {
    test::ApacheDavServer dav;
    ASSERT_TRUE(dav.start()) << dav.error().toStdString();
    QTemporaryDir folder;
    const QString id = addSpace(std::nullopt, std::nullopt, folder.path());
    // A note to pack, and a database that refuses every new sync task.
    const QString dbPath = test::run(SpaceUtil::getDatabasePath(id));
    // The database is prepared before the dialog opens, so the trigger is in place by the time the
    // save queues its task.
    std::shared_ptr<SqliteDatabase> db = test::run(LocalDatabase::getInstance(dbPath));
    // With one note there is something to upload, so the save cannot end early for want of data.
    test::run(db->execute(QStringLiteral("INSERT INTO zorv_note (uuid, title, noteType, createTime, updateTime) "
                                         "VALUES ('n-1', '待上传', 'richText', 1, 1)")));
    // RAISE(ABORT) undoes the insert and fails it with the given text. Only inserts into sync_task
    // are hit, so the other tables stay writable and the failure comes at the queueing.
    test::run(db->execute(QStringLiteral("CREATE TRIGGER refuse_sync_task BEFORE INSERT ON sync_task "
                                         "BEGIN SELECT RAISE(ABORT, '磁盘已满'); END")));
    ServerConfigDialog *d = open(id);
    ASSERT_TRUE(d);
    ServerConfigDialogController *c = d->serverController();
    window->settle();
    SpaceServerCard *webdav = nullptr;
    for (auto *card : d->findChildren<SpaceServerCard *>())
        if (card->choice().value == u"webdav")
            webdav = card;
    ASSERT_TRUE(webdav);
    window->click(webdav);
    window->settle();
    // Checked once on its own, because the three lines below dereference the fields directly.
    ASSERT_TRUE(d->field(QStringLiteral("webdavUrl")));
    d->field(QStringLiteral("webdavUrl"))->setText(dav.url());
    d->field(QStringLiteral("webdavUsername"))->setText(QString::fromLatin1(test::ApacheDavServer::kUser));
    d->field(QStringLiteral("webdavPassword"))->setText(QString::fromLatin1(test::ApacheDavServer::kPassword));
    test::run(c->testConnection());
    ASSERT_EQ(c->connectionTestStatus, ConnectionTestStatus::success) << c->connectionTestMessage->toStdString();
    // Each control is looked up after the view has settled (a rebuild replaces it).
    window->settle();
    press(d->footerButton(QStringLiteral("下一步")));
    ASSERT_EQ(c->currentStep, 1);
    window->settle();
    press(d->findChild<DesktopSegmentedNav *>(QStringLiteral("SpaceKeyType"))->segments().at(1));
    window->settle();
    press(d->part(QStringLiteral("自动生成密钥")));
    window->settle();
    press(d->footerButton(QStringLiteral("保存配置")));

    // Only the start is compared, since the rest of the toast carries the error's own text.
    ASSERT_TRUE(waitToastStartingWith(QStringLiteral("操作失败: "), 30s)) << SettingsToast::shown().join(u'|').toStdString();
    DesktopConfirmDialog *alert = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (auto *x : window->window.findChildren<DesktopConfirmDialog *>())
            if (x->isVisible())
                alert = x;
        return alert != nullptr;
    }, 30s));
    window->settle();
    // The labels are joined so that a sentence can be sought as a part of the whole, whichever
    // label holds it.
    QStringList texts;
    for (auto *t : alert->findChildren<DesktopText *>())
        texts << t->text();
    const QString shown = texts.join(u'\n');
    EXPECT_TRUE(shown.contains(QStringLiteral("配置已保存"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("配置已保存成功，但数据打包或同步任务创建失败："))) << shown.toStdString();
    // The trigger's own message must get through to the user, not just a general failure.
    EXPECT_TRUE(shown.contains(QStringLiteral("磁盘已满"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("您可以稍后在同步面板手动同步数据。"))) << shown.toStdString();
    ASSERT_TRUE(alert->cancelButton());
    EXPECT_EQ(alert->cancelButton()->settings().label, QStringLiteral("留在当前页面"));
    // The user must not be told of a success and a failure for the same save.
    EXPECT_FALSE(SettingsToast::shown().contains(QStringLiteral("配置保存成功")));
    // The configuration itself is stored.
    const std::optional<SpaceConfig> saved = test::run(SpaceConfigService::instance().queryConfig(id));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->serverType, QStringLiteral("webdav"));
    // The aborted insert leaves no row, so nothing half queued remains for a later sync.
    EXPECT_TRUE(test::run(db->query(QStringLiteral("SELECT taskId FROM sync_task"))).empty());
    // "关闭" closes the alert and the dialog.
    press(alert->confirmButton());
    // The flag turns true only when the wait for the server dialog itself has ended, so closing
    // the alert alone would not pass.
    ASSERT_TRUE(test::waitUntil([&] { return *done; })) << "the dialog closes";
    test::run(SyncServiceImpl::getInstance(id).waitIdle());
}

// Pressing 测试连接 rebuilds the form twice (testing, then the answer): it stays where the
// user scrolled it, in a window too small for the whole form.
TEST_F(SpaceServerDialog, TheConnectionTestKeepsTheFormWhereItWasScrolled) {
    // Sized before open, which calls openWindow again without a size. The check that the scroll
    // range is above 0 stops the test should the form fit after all.
    openWindow(QSize(760, 420));
    QTemporaryDir folder;
    const QString id = addSpace(std::nullopt, std::nullopt, folder.path());
    ServerConfigDialog *d = open(id);
    ASSERT_TRUE(d);
    ServerConfigDialogController *c = d->serverController();
    for (auto *card : d->findChildren<SpaceServerCard *>())
        if (card->choice().value == u"webdav")
            press(card);
    ASSERT_EQ(c->selectedServerType, QStringLiteral("webdav"));
    // Nothing listens on port 1: the test fails at once, without leaving this machine.
    d->field(QStringLiteral("webdavUrl"))->setText(QStringLiteral("http://127.0.0.1:1/dav"));
    d->field(QStringLiteral("webdavUsername"))->setText(QStringLiteral("用户"));
    d->field(QStringLiteral("webdavPassword"))->setText(QStringLiteral("密码🙂"));
    window->settle();
    // Looks up the visible scroll area that has content each time it is called, because a rebuild
    // replaces the old one and a kept pointer would dangle.
    const auto shownScroll = [&]() -> QScrollArea * {
        for (auto *s : d->findChildren<QScrollArea *>())
            if (s->isVisible() && s->widget())
                return s;
        return nullptr;
    };
    QScrollArea *scroll = shownScroll();
    ASSERT_TRUE(scroll);
    // The maximum of the scroll bar is its lowest position; the rebuilt form has to stand at least
    // that far down.
    const int bottom = scroll->verticalScrollBar()->maximum();
    ASSERT_GT(bottom, 0) << "the form fits: nothing to keep";
    scroll->verticalScrollBar()->setValue(bottom);
    DesktopButton *test = nullptr;
    for (auto *b : scroll->findChildren<DesktopButton *>())
        if (b->settings().label == u"测试连接")
            test = b;
    ASSERT_TRUE(test);
    // Counted before the click, so the wait below also notices a test that fails at once, when the
    // short testing state might never be seen.
    const int before = c->finishedConnectionTests();
    // A QPointer becomes null when its object is destroyed, so it tells for certain that the old
    // form is gone.
    const QPointer<QScrollArea> old(scroll);
    // Clicked directly and not through press, which would scroll the button into view and so
    // change the very position under test.
    window->click(test);
    ASSERT_TRUE(test::waitUntil([&] { return c->finishedConnectionTests() > before; }));
    EXPECT_EQ(c->connectionTestStatus, ConnectionTestStatus::failed);
    window->settle();
    // The old form goes (a new one may take its address).
    ASSERT_TRUE(test::waitUntil([&] {
        // A range above 0 shows that the new form has been laid out; before that, its scroll
        // position would say nothing.
        QScrollArea *now = shownScroll();
        return !old && now && now->verticalScrollBar()->maximum() > 0;
    })) << "the form was rebuilt";
    QScrollArea *now = shownScroll();
    // The bottom of the rebuilt form (the answer's row may have made it longer).
    EXPECT_GE(now->verticalScrollBar()->value(), bottom);
    // Another step starts at its top.
    d->field(QStringLiteral("webdavUrl"))->setText(QStringLiteral("http://127.0.0.1:1/other"));
    window->settle();
    EXPECT_EQ(c->connectionTestStatus, ConnectionTestStatus::idle);
}

// The space's encryption key could not be read when the dialog loaded (a locked keyring), and
// the keyring is unlocked while it is open: a new key is not put over the old one (the data
// encrypted with it would be lost), and a save that leaves the key empty keeps it.
TEST_F(SpaceServerDialog, AnEncryptionKeyThatCouldNotBeReadIsNotReplacedByANewOne) {
    test::ApacheDavServer dav;
    ASSERT_TRUE(dav.start()) << dav.error().toStdString();
    QTemporaryDir folder;
    // Kept by the test, so that it can be installed again as the unlocked store and read directly
    // to see what became of the key.
    auto memory = std::make_shared<MemorySecretStore>();
    SecretStore::setInstance(memory);
    const QString id = addSpace(std::nullopt, std::nullopt, folder.path());
    std::optional<SpaceConfig> space = test::run(SpaceConfigService::instance().queryConfig(id));
    ASSERT_TRUE(space);
    // The key is added by an update, as addSpace takes none.
    space->keyConfig = QStringLiteral(R"({"isPublic":false,"secretKey":"旧-key","secret":"old-s3cret"})");
    test::run(SpaceConfigService::instance().updateConfig(*space));
    const QString secretName = SpaceConfigServiceImpl::secretKeyName(id, QStringLiteral("keyConfig.secret"));
    // Makes sure the key really went into the secret store, as everything below depends on finding
    // it there unchanged.
    ASSERT_EQ(test::run(memory->read(secretName)), QStringLiteral("old-s3cret"));

    // Must be in place before open: the dialog reads the space while it loads, and that read has
    // to miss the key.
    SecretStore::setInstance(std::make_shared<test::KeyStoreAway>());
    ServerConfigDialog *d = open(id);
    ASSERT_TRUE(d);
    ServerConfigDialogController *c = d->serverController();
    ASSERT_TRUE(c->secretUnread(QStringLiteral("keyConfig.secret")));
    // The store is readable again while the dialog still holds the result of its failed read. From
    // here on, a save could overwrite the old key.
    SecretStore::setInstance(memory);
    chooseWebDav(d, dav, QString::fromLatin1(test::ApacheDavServer::kPassword));
    test::run(c->testConnection());
    ASSERT_EQ(c->connectionTestStatus, ConnectionTestStatus::success) << c->connectionTestMessage->toStdString();
    window->settle();
    press(d->footerButton(QStringLiteral("下一步")));
    ASSERT_EQ(c->currentStep, 1);
    // The step starts public with empty inputs, whatever key the space holds.
    press(d->findChild<DesktopSegmentedNav *>(QStringLiteral("SpaceKeyType"))->segments().at(1));
    ASSERT_FALSE(c->isPublic);
    window->settle();
    press(d->part(QStringLiteral("自动生成密钥")));
    // The generated key must be there, or the save below would be the permitted one with an empty
    // key.
    ASSERT_FALSE(c->secretController->text().isEmpty());
    // Cleared so that the refusal awaited below is the answer to this save.
    SettingsToast::shown().clear();
    window->settle();
    press(d->footerButton(QStringLiteral("保存配置")));
    ASSERT_TRUE(waitToast(QStringLiteral("无法读取已保存的加密密钥，不能用新密钥替换它（用它加密的数据将无法再读取）；"
                                         "请解锁系统密钥库后重新打开此窗口，或将密钥留空以沿用已保存的密钥")))
        << SettingsToast::shown().join(u'|').toStdString();
    EXPECT_FALSE(*done) << "the dialog stays open";
    // Read from the store itself, so the check does not depend on what the service or the dialog
    // believe.
    EXPECT_EQ(test::run(memory->read(secretName)), QStringLiteral("old-s3cret"));
    // A read elsewhere now finds the key; the dialog still never had it.
    EXPECT_FALSE(test::run(SpaceConfigService::instance().queryConfig(id))->serverType);
    // The query above has read the key and so cleared the service's mark. The save that follows
    // therefore cannot rely on asking again: the dialog has to remember that its own load missed
    // the key.
    EXPECT_FALSE(c->secretUnread(QStringLiteral("keyConfig.secret")));

    // The key left empty: saved with the old one.
    c->keyIdController->setText(QStringLiteral("旧-key"));
    // An empty secret here means keep the stored one, not remove it.
    c->secretController->setText(QString());
    window->settle();
    press(d->footerButton(QStringLiteral("保存配置")));
    ASSERT_TRUE(waitToast(QStringLiteral("配置保存成功"), 30s)) << SettingsToast::shown().join(u'|').toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return *done; }));
    const std::optional<SpaceConfig> saved = test::run(SpaceConfigService::instance().queryConfig(id));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->serverType, QStringLiteral("webdav"));
    ASSERT_TRUE(saved->keyConfig);
    // Checked twice: the service must join the old key to the new server settings, and the store
    // must hold it unchanged.
    EXPECT_EQ(Json::parse(saved->keyConfig->toStdString())["secret"], "old-s3cret");
    EXPECT_EQ(test::run(memory->read(secretName)), QStringLiteral("old-s3cret"));
    test::run(SyncServiceImpl::getInstance(id).waitIdle());
}

// With the space's encryption key unread and the key left empty, a changed key identifier is
// saved with the old key: it was dropped without a word, the old identifier kept.
TEST_F(SpaceServerDialog, AChangedKeyIdWithTheUnreadKeyKeptIsSaved) {
    test::ApacheDavServer dav;
    ASSERT_TRUE(dav.start()) << dav.error().toStdString();
    QTemporaryDir folder;
    auto memory = std::make_shared<MemorySecretStore>();
    SecretStore::setInstance(memory);
    const QString id = addSpace(std::nullopt, std::nullopt, folder.path());
    std::optional<SpaceConfig> space = test::run(SpaceConfigService::instance().queryConfig(id));
    ASSERT_TRUE(space);
    // The old identifier and the old key are stored as a pair; below, just the first of them is to
    // change.
    space->keyConfig = QStringLiteral(R"({"isPublic":false,"secretKey":"旧-key","secret":"old-s3cret"})");
    test::run(SpaceConfigService::instance().updateConfig(*space));
    const QString secretName = SpaceConfigServiceImpl::secretKeyName(id, QStringLiteral("keyConfig.secret"));

    // Same order as in the test before: away while the dialog loads, readable again before the
    // save.
    SecretStore::setInstance(std::make_shared<test::KeyStoreAway>());
    ServerConfigDialog *d = open(id);
    ASSERT_TRUE(d);
    ServerConfigDialogController *c = d->serverController();
    ASSERT_TRUE(c->secretUnread(QStringLiteral("keyConfig.secret")));
    SecretStore::setInstance(memory);
    chooseWebDav(d, dav, QString::fromLatin1(test::ApacheDavServer::kPassword));
    test::run(c->testConnection());
    ASSERT_EQ(c->connectionTestStatus, ConnectionTestStatus::success) << c->connectionTestMessage->toStdString();
    window->settle();
    press(d->footerButton(QStringLiteral("下一步")));
    ASSERT_EQ(c->currentStep, 1);
    press(d->findChild<DesktopSegmentedNav *>(QStringLiteral("SpaceKeyType"))->segments().at(1));
    ASSERT_FALSE(c->isPublic);
    // A new identifier with an empty secret: the save has to take the first and leave the key it
    // cannot show alone.
    c->keyIdController->setText(QStringLiteral("新-key"));
    c->secretController->setText(QString());
    SettingsToast::shown().clear();
    window->settle();
    press(d->footerButton(QStringLiteral("保存配置")));
    ASSERT_TRUE(waitToast(QStringLiteral("配置保存成功"), 30s)) << SettingsToast::shown().join(u'|').toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return *done; }));
    const std::optional<SpaceConfig> saved = test::run(SpaceConfigService::instance().queryConfig(id));
    ASSERT_TRUE(saved && saved->keyConfig);
    // The three values are compared one by one, as the saved key mixes two sources: identifier and
    // mode from the form, the secret from the store.
    const Json key = Json::parse(saved->keyConfig->toStdString());
    EXPECT_EQ(key["secretKey"], "新-key");
    EXPECT_EQ(key["isPublic"], false);
    EXPECT_EQ(key["secret"], "old-s3cret");
    // The store's own entry is unchanged too, so data encrypted with the old key stays readable.
    EXPECT_EQ(test::run(memory->read(secretName)), QStringLiteral("old-s3cret"));
    test::run(SyncServiceImpl::getInstance(id).waitIdle());
}

// At the font size 20 the server cards keep their titles whole, the selected one's included
// ("WebDAV同步", not "WebDAV…"): the grid takes fewer columns when a title would not fit, at
// once when the size changes.
TEST_F(SpaceServerDialog, AtFontSize20TheServerCardsShowTheirTitlesWhole) {
    // The scale is shared by the whole process, so the test sets its starting point itself.
    setTextScale(1.0);
    // Puts the scale back even when an ASSERT leaves the test early, so later tests do not run
    // with large text.
    const auto restore = qScopeGuard([] { setTextScale(1.0); });
    const QString id = addSpace(std::nullopt, std::nullopt, spaceDir.path() + QStringLiteral("/plain"));
    ServerConfigDialog *d = open(id);
    ASSERT_TRUE(d);
    SpaceServerCard *webdav = nullptr;
    for (auto *card : d->findChildren<SpaceServerCard *>())
        if (card->choice().value == u"webdav")
            webdav = card;
    press(webdav);
    ASSERT_EQ(d->serverController()->selectedServerType, QStringLiteral("webdav"));
    // Gives the widget that holds the cards by way of the selected one, searched anew on each call
    // because a rebuild may replace it. The cast on the null makes both returns the same type,
    // which the lambda's deduced return type needs.
    auto cards = [&] {
        for (auto *card : d->findChildren<SpaceServerCard *>())
            if (card->isSelected())
                return card->parentWidget();
        return static_cast<QWidget *>(nullptr);
    };
    ASSERT_TRUE(cards());
    window->settle();
    // The baseline at size 16: a text already cut here is not blamed on the larger font.
    const QStringList at16 = test::cutTexts(cards());

    // 20 / 16 = 1.25, the factor that takes the base size of 16 to 20. The dialog stays open, so
    // the grid has to react to the change itself.
    setTextScale(20.0 / 16);
    window->settle();
    window->settle();
    ASSERT_TRUE(cards());
    const QStringList at20 = test::cutTexts(cards());
    EXPECT_TRUE(test::newlyCut(at16, at20).isEmpty()) << test::newlyCut(at16, at20).join(u'\n').toStdString();
    // Stricter than the comparison above: the WebDAV title may not be cut at all, even if it had
    // been at size 16.
    for (const QString &cut : at20)
        EXPECT_FALSE(cut.contains(QStringLiteral("WebDAV"))) << cut.toStdString();
    for (auto *card : cards()->findChildren<SpaceServerCard *>()) {
        // A card narrower or lower than its own minimum would squeeze its content even if no text
        // were reported as cut.
        EXPECT_GE(card->width(), card->minimumSizeHint().width()) << card->choice().title.toStdString();
        EXPECT_GE(card->height(), card->minimumSizeHint().height()) << card->choice().title.toStdString();
    }
    dismissToasts();
}

} // namespace zorv::space_test
