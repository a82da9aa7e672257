// The phone space wizard at its route against real back ends on 127.0.0.1: the four steps and
// their titles, a keyed WebDAV space created and made current with "/mobile" shown after it and
// its first sync started, an S3 space on s3rver, a space without sync created from the second
// step, the official form signed out ("前往登录" with {"createSpace": true}) and signed in (an
// empty stored "password"), and no secret in the configuration store's bytes.
#include "mobile_space_fixture.h"

#include "features/sync/service/sync_service.h"
#include "testsupport/sync_servers.h"
#include "features/settings/ui/space/create/space_create_widgets.h"
#include "features/settings/mobile/space/create/mobile_space_create_page.h"
#include "kit/desktop/desktop_button.h"
#include "zorvline_shared/json.h"

#include <QHostAddress>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace zorv::mobile_space_test {
namespace {

// Opens the wizard through its route and leaves it ready for input. The tests press the visible
// buttons and watch the controller behind them, whose currentStep counts from 0 while the titles
// count from 1: step 2 is "步骤3".
class MobileSpaceCreateTest : public MobileSpaceTest {
protected:
    MobileSpaceCreateView *open() {
        MobileSpaceCreateView *w = push<MobileSpaceCreateView>(QStringLiteral("/mobile/space/create"));
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a pointer. Callers check the result themselves.
        EXPECT_TRUE(w);
        if (w) {
            // The storage path arrives some time after the page is shown. Tests read it through
            // the optional without a check, so they must not start before it is there.
            EXPECT_TRUE(test::waitUntil([&] { return w->wizard()->storagePath.has_value(); }));
        }
        window->settle();
        return w;
    }
    // An empty type finds the "不同步" card, since two empty optionals compare equal. Null when no
    // card has the type.
    SpaceServerCard *card(MobileSpaceCreateView *w, const std::optional<QString> &type) {
        for (SpaceServerCard *c : w->serverCards())
            if (c->choice().value == type)
                return c;
        return nullptr;
    }
};

} // namespace

TEST_F(MobileSpaceCreateTest, WalksTheStepsOverWebDavAndMakesTheKeyedSpaceCurrent) {
    // Declared first so that it outlives everything the test does with it; the sync started at the
    // end still talks to this server.
    test::ApacheDavServer dav;
    ASSERT_TRUE(dav.start()) << dav.error().toStdString();
    MobileSpaceCreateView *w = open();
    ASSERT_TRUE(w);
    MobileSpaceCreateController *c = w->wizard();
    EXPECT_EQ(w->title(), QStringLiteral("创建工作空间 - 步骤1"));
    EXPECT_TRUE(w->contentTexts().contains(QStringLiteral("文件夹已自动生成，使用UUID作为路径")));
    EXPECT_TRUE(w->contentTexts().contains(*c->storagePath));
    EXPECT_FALSE(w->backButton()->isVisible());
    EXPECT_TRUE(w->primaryButton()->isEnabled());
    // Clears whatever name is already in the field, so the typed text is the whole name.
    w->field(QStringLiteral("name"))->setText(QString());
    // The blanks at both ends are deliberate: the stored name is expected without them, while the
    // one inside stays.
    typeInto(w->field(QStringLiteral("name")), QStringLiteral(" 手机 WebDAV "));

    press(w->primaryButton());
    ASSERT_EQ(c->currentStep, 1);
    EXPECT_EQ(w->title(), QStringLiteral("创建工作空间 - 步骤2"));
    ASSERT_EQ(w->serverCards().size(), 5);
    // "No sync" is the initial choice, which makes the second step the last one; that is why its
    // button reads "创建" until a server is picked.
    EXPECT_TRUE(card(w, std::nullopt)->isSelected());
    EXPECT_EQ(w->primaryButton()->settings().label, QStringLiteral("创建"));
    press(card(w, QStringLiteral("webdav")));
    EXPECT_EQ(w->primaryButton()->settings().label, QStringLiteral("下一步"));
    press(w->primaryButton());
    ASSERT_EQ(c->currentStep, 2);
    EXPECT_EQ(w->title(), QStringLiteral("创建工作空间 - 步骤3"));
    EXPECT_TRUE(w->contentTexts().contains(QStringLiteral("配置WebDAV同步")));
    ASSERT_TRUE(w->testButton());
    // With the address and the sign-in fields still empty there is nothing to test, so the button
    // opens only once they are filled.
    EXPECT_FALSE(w->testButton()->isEnabled());
    typeInto(w->field(QStringLiteral("webdavUrl")), dav.url());
    typeInto(w->field(QStringLiteral("webdavUsername")), QString::fromLatin1(test::ApacheDavServer::kUser));
    EXPECT_EQ(w->field(QStringLiteral("webdavPassword"))->edit()->echoMode(), QLineEdit::Password);
    typeInto(w->field(QStringLiteral("webdavPassword")), QString::fromLatin1(test::ApacheDavServer::kPassword));
    EXPECT_TRUE(w->testButton()->isEnabled());
    EXPECT_FALSE(w->primaryButton()->isEnabled()) << "no test has passed";
    press(w->testButton());
    // The check runs over HTTP against a started server process, hence the generous limit; the
    // wait ends as soon as the status changes.
    ASSERT_TRUE(test::waitUntil([&] { return c->connectionTestStatus == ConnectionTestStatus::success; }, 30s))
        << c->connectionTestMessage.value_or(QString()).toStdString();
    window->settle();
    EXPECT_TRUE(w->contentTexts().contains(QStringLiteral("连接测试成功！服务器配置正确。")));
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("连接测试成功")));
    press(w->primaryButton());
    ASSERT_EQ(c->currentStep, 3);
    EXPECT_EQ(w->title(), QStringLiteral("创建工作空间 - 步骤4"));
    EXPECT_TRUE(w->contentTexts().contains(QStringLiteral("公开模式无需配置密钥，可直接创建空间")));
    press(w->button(QStringLiteral("非公开")));
    EXPECT_FALSE(c->isPublic);
    // A space that is not public needs a key, so creation stays closed until one is entered or
    // generated.
    EXPECT_FALSE(w->primaryButton()->isEnabled());
    press(w->button(QStringLiteral("自动生成密钥")));
    EXPECT_TRUE(c->keyIdController->text().startsWith(QStringLiteral("key_")));
    // The key is copied out now, because the controller goes away with the wizard once the space
    // is created, and the stored values are compared with it later.
    const QString secret = c->secretController->text();
    const QString keyId = c->keyIdController->text();
    EXPECT_EQ(secret.size(), 64);
    EXPECT_EQ(w->primaryButton()->settings().label, QStringLiteral("创建"));
    // The id is fixed before creation and must be the one the new space gets; the checks below
    // look the space up by it.
    const QString uuid = c->newSpaceUuid();
    press(w->primaryButton());

    // The wizard gives way to "/mobile" (and goes), the new space is current, its first sync starts.
    ASSERT_TRUE(test::waitUntil([&] { return shownPath() == u"/mobile"; }, 10s));
    // A depth of 1 means that "/mobile" replaced the stack. Had it been pushed, the finished
    // wizard would still lie beneath and a step back would return to it.
    EXPECT_EQ(router->view()->depth(), 1);
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("创建成功")));
    EXPECT_EQ(SpaceConfigService::instance().getCurrentSpaceId(), uuid);
    ASSERT_TRUE(test::waitUntil([&] { return consoleHas(QStringLiteral("[AppUpgradeService][") + uuid); }, 30s));
    // Either sign proves that the first sync was triggered: a logged trigger failure or at least
    // one task. Whether the sync succeeds is not the matter here.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return consoleHas(QStringLiteral("同步触发失败: ")) ||
                   !test::run(SyncServiceImpl::getInstance(uuid).getAllTasks()).isEmpty();
        },
        30s));
    // Lets running tasks finish before the local server is destroyed at the end of the test.
    test::run(SyncServiceImpl::getInstance(uuid).waitIdle());
    const std::optional<SpaceConfig> made = test::run(SpaceConfigService::instance().queryConfig(uuid));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, QStringLiteral("手机 WebDAV"));
    EXPECT_EQ(made->serverType, QStringLiteral("webdav"));
    // Compared as text, so the order of the fields counts as well. Note that "secretKey" holds the
    // key's id and "secret" the key itself.
    EXPECT_EQ(*made->keyConfig, QStringLiteral(R"({"isPublic":false,"secretKey":")") + keyId +
                                    QStringLiteral(R"(","secret":")") + secret + QStringLiteral(R"("})"));
    EXPECT_EQ(*made->serverConfig, QStringLiteral(R"({"url":")") + dav.url() + QStringLiteral(R"(","username":"zorv","password":"dav-secret"})"));
    const QByteArray bytes = configBytes();
    // The id has to be found first: it shows that these bytes really contain the new space,
    // without which the two absences below would prove nothing.
    EXPECT_TRUE(bytes.contains(uuid.toUtf8()));
    EXPECT_FALSE(bytes.contains(secret.toUtf8()));
    EXPECT_FALSE(bytes.contains(QByteArrayLiteral("dav-secret")));
}

TEST_F(MobileSpaceCreateTest, AnS3SpaceOnS3rverKeepsItsSecretOutOfTheStore) {
    test::S3rverServer s3;
    ASSERT_TRUE(s3.start()) << s3.error().toStdString();
    MobileSpaceCreateView *w = open();
    ASSERT_TRUE(w);
    MobileSpaceCreateController *c = w->wizard();
    // Moves on with the name the wizard came with; nothing has to be typed at the first step.
    press(w->primaryButton());
    press(card(w, QStringLiteral("s3")));
    press(w->primaryButton());
    ASSERT_EQ(c->currentStep, 2);
    press(w->button(QStringLiteral("MinIO")));
    EXPECT_EQ(c->s3SubType, QStringLiteral("minio"));
    typeInto(w->field(QStringLiteral("s3Endpoint")), s3.endpoint());
    typeInto(w->field(QStringLiteral("s3AccessKey")), QStringLiteral("S3RVER"));
    typeInto(w->field(QStringLiteral("s3SecretKey")), QStringLiteral("S3RVER"));
    // The region is left out on purpose; it is not required for the test and is stored as an empty
    // string, as checked below.
    typeInto(w->field(QStringLiteral("s3Bucket")), QString::fromLatin1(test::S3rverServer::kBucket));
    press(w->testButton());
    // Waits for any end of the check and judges it on the next line, so a failure is reported at
    // once with its message instead of after the full 30 seconds.
    ASSERT_TRUE(test::waitUntil([&] { return c->connectionTestStatus != ConnectionTestStatus::testing; }, 30s));
    ASSERT_EQ(c->connectionTestStatus, ConnectionTestStatus::success) << c->connectionTestMessage.value_or(QString()).toStdString();
    press(w->primaryButton());
    // Read before "创建": the wizard, controller included, goes once the space is made.
    const QString uuid = c->newSpaceUuid();
    press(w->primaryButton()); // public: "创建"
    ASSERT_TRUE(test::waitUntil([&] { return shownPath() == u"/mobile"; }, 10s));
    const std::optional<SpaceConfig> made = test::run(SpaceConfigService::instance().queryConfig(uuid));
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->keyConfig) << "a public space has no key configuration";
    const Json server = Json::parse(made->serverConfig->toStdString());
    std::vector<std::string> keys;
    for (auto it = server.begin(); it != server.end(); ++it)
        keys.push_back(it.key());
    // This order is not alphabetical, so the comparison also depends on Json keeping its fields in
    // the order they were written.
    EXPECT_EQ(keys, (std::vector<std::string>{"endpoint", "accessKey", "secretKey", "bucket", "region", "s3SubType"}));
    EXPECT_EQ(server["region"], "");
    EXPECT_EQ(server["s3SubType"], "minio");
    test::run(SyncServiceImpl::getInstance(uuid).waitIdle());
    // The access key id is stored in the clear, the secret access key is not.
    const QByteArray bytes = configBytes();
    EXPECT_TRUE(bytes.contains(QByteArrayLiteral("S3RVER")));
    // This server uses the same text for the id and the secret, so a search for the value alone
    // could not tell them apart. The field name is searched along with it, in two spellings: with
    // escaped quotes, as in JSON held inside a JSON string, and with plain ones.
    EXPECT_FALSE(bytes.contains(QByteArrayLiteral(R"(\"secretKey\":\"S3RVER)")));
    EXPECT_FALSE(bytes.contains(QByteArrayLiteral(R"("secretKey":"S3RVER)")));
}

TEST_F(MobileSpaceCreateTest, NoSyncIsCreatedFromTheSecondStepAndTheOfficialFormNeedsASignIn) {
    MobileSpaceCreateView *w = open();
    ASSERT_TRUE(w);
    MobileSpaceCreateController *c = w->wizard();
    press(w->primaryButton());
    // Official while signed out: the form shows the notice and "前往登录", no test box, no way on.
    press(card(w, QStringLiteral("official")));
    // Set directly, because "下一步" would open the sign-in instead of this form while nobody is
    // signed in. updateView() then redraws the wizard for the changed step.
    c->currentStep = 2;
    c->updateView();
    window->settle();
    EXPECT_TRUE(w->contentTexts().contains(QStringLiteral("请先登录以使用官方同步服务")));
    EXPECT_FALSE(w->testButton());
    EXPECT_FALSE(w->primaryButton()->isEnabled());
    press(w->button(QStringLiteral("前往登录")));
    ASSERT_TRUE(test::waitUntil([&] { return shownPath() == u"/mobile/login"; }));
    ASSERT_FALSE(extras.isEmpty());
    // The extra data tells the sign-in page that it was opened for creating a space. The list
    // holds a pair of path and data for each opened route, the latest last.
    EXPECT_EQ(extras.last().second.toMap().value(QStringLiteral("createSpace")), QVariant(true));
    router->pop();
    window->settle();
    // "下一步" of the second step while signed out opens the sign-in without extra data.
    press(w->backButton());
    ASSERT_EQ(c->currentStep, 1);
    press(w->primaryButton());
    ASSERT_TRUE(test::waitUntil([&] { return shownPath() == u"/mobile/login"; }));
    // An invalid QVariant is "no extra data". The entry looked at is that of the second sign-in,
    // unlike the one above.
    EXPECT_FALSE(extras.last().second.isValid());
    // The wizard waits at the second step, so after signing in the same button can be pressed
    // again.
    EXPECT_EQ(c->currentStep, 1);
    router->pop();
    window->settle();

    // Signed in: the account card, a test that uses the account, an empty stored password.
    signIn(QStringLiteral("phone@example.org"), QStringLiteral("pw"), QStringLiteral("小明"));
    // The test asks for the redraw itself after signing in, so that the wizard reads the account
    // before the button is pressed.
    c->updateView();
    window->settle();
    press(w->primaryButton());
    ASSERT_EQ(c->currentStep, 2);
    auto *account = w->content()->findChild<SpaceServerCard *>(QStringLiteral("MobileSpaceAccountCard"));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->choice().subtitle, QStringLiteral("小明"));
    EXPECT_TRUE(w->contentTexts().contains(QStringLiteral("phone@example.org")));
    ASSERT_TRUE(w->testButton());
    // Called directly to see the stored form of the settings without running a connection test
    // first.
    c->saveServerConfig();
    // The address is the one of the fixture's own server, and the password is empty although the
    // account was signed in with one: the space must not carry a copy of it.
    EXPECT_EQ(*c->serverConfigJson, QStringLiteral(R"({"serverUrl":")") + maker.baseUrl() +
                                        QStringLiteral(R"(","email":"phone@example.org","password":""})"));

    // "不同步" at the second step creates a local space: no server, no key, no sync.
    press(w->backButton());
    // Changes the choice after an official configuration has already been saved in the controller;
    // the checks below make sure that nothing of it reaches the local space.
    press(card(w, std::nullopt));
    EXPECT_EQ(w->primaryButton()->settings().label, QStringLiteral("创建"));
    const QString uuid = c->newSpaceUuid();
    press(w->primaryButton());
    ASSERT_TRUE(test::waitUntil([&] { return shownPath() == u"/mobile"; }, 10s));
    const std::optional<SpaceConfig> made = test::run(SpaceConfigService::instance().queryConfig(uuid));
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->serverType);
    EXPECT_FALSE(made->serverConfig);
    EXPECT_FALSE(made->keyConfig);
    EXPECT_EQ(SpaceConfigService::instance().getCurrentSpaceId(), uuid);
    // Gives a wrongly started sync some time to log. The text looked for is the one the WebDAV
    // test waits for, so its absence here means something.
    test::pump(200ms);
    EXPECT_FALSE(consoleHas(QStringLiteral("[AppUpgradeService][") + uuid));
}

TEST_F(MobileSpaceCreateTest, TheImportKeySheetTakesATrimmedKeyAndLeadsToTheScanPlaceholder) {
    MobileSpaceCreateView *w = open();
    ASSERT_TRUE(w);
    MobileSpaceCreateController *c = w->wizard();
    // Goes straight to the key step of a space that is not public. The server settings and the
    // connection test play no part here, so the steps before are skipped.
    c->selectServerType(QStringLiteral("webdav"));
    c->currentStep = 3;
    c->isPublic = false;
    c->updateView();
    window->settle();
    press(w->button(QStringLiteral("导入密钥")));
    QPlainTextEdit *input = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (input = visibleChild<QPlainTextEdit>(QStringLiteral("MobileSpaceImportKeyInput"))); }));
    // A blank text keeps the sheet open.
    input->setPlainText(QStringLiteral("   "));
    // Blanks only count as no key once trimmed, so the confirmation does nothing.
    press(visibleChild(QStringLiteral("MobileSpaceImportKeyConfirm")));
    EXPECT_TRUE(visibleChild(QStringLiteral("MobileSpaceImportKeyInput")));
    // Only the blanks at the ends go. The Chinese characters and the emoji inside must arrive
    // unchanged, so the key is not limited to ASCII.
    input->setPlainText(QStringLiteral("  abc密钥🔑  "));
    press(visibleChild(QStringLiteral("MobileSpaceImportKeyConfirm")));
    ASSERT_TRUE(test::waitUntil([&] { return c->secretController->text() == QStringLiteral("abc密钥🔑"); }));
    // Plain text fills the secret alone; the key's id is not made up from it.
    EXPECT_TRUE(c->keyIdController->text().isEmpty());
    // The scan button closes the sheet and shows the placeholder; closing it reopens nothing.
    press(w->button(QStringLiteral("导入密钥")));
    ASSERT_TRUE(test::waitUntil([&] { return visibleChild(QStringLiteral("MobileSpaceImportKeyScan")) != nullptr; }));
    press(visibleChild(QStringLiteral("MobileSpaceImportKeyScan")));
    ASSERT_TRUE(test::waitUntil([&] { return visibleChild(QStringLiteral("MobileSpaceScanClose")) != nullptr; }));
    press(visibleChild(QStringLiteral("MobileSpaceScanClose")));
    ASSERT_TRUE(test::waitUntil([&] { return !visibleChild(QStringLiteral("MobileSpaceScanDialog")); }));
    // Closing the placeholder leads back to the wizard. The import sheet was closed when the scan
    // button was pressed and must not return.
    EXPECT_FALSE(visibleChild(QStringLiteral("MobileSpaceImportKeyInput")));
}


TEST_F(MobileSpaceCreateTest, AServerThatStallsDuringTheCheckLeavesTheWizardUsable) {
    // A server on 127.0.0.1 that takes the connection and never answers.
    QTcpServer silent;
    // Without a given port the system picks a free one, which is read back for the address below.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        // One signal may stand for several connections, so they are taken until none is left.
        // Holding them unread keeps each request open without an answer.
        while (QTcpSocket *s = silent.nextPendingConnection())
            held << s;
    });
    MobileSpaceCreateView *w = open();
    ASSERT_TRUE(w);
    MobileSpaceCreateController *c = w->wizard();
    press(w->primaryButton());
    press(card(w, QStringLiteral("webdav")));
    press(w->primaryButton());
    ASSERT_EQ(c->currentStep, 2);
    const QString url = QStringLiteral("http://127.0.0.1:%1/dav").arg(silent.serverPort());
    typeInto(w->field(QStringLiteral("webdavUrl")), url);
    typeInto(w->field(QStringLiteral("webdavUsername")), QStringLiteral("张三"));
    typeInto(w->field(QStringLiteral("webdavPassword")), QStringLiteral("pw"));
    press(w->testButton());
    // A held connection shows that the check is really under way; only then do the checks of the
    // waiting state mean anything.
    ASSERT_TRUE(test::waitUntil([&] { return !held.isEmpty(); }, 30s)) << "the check reaches the server";
    window->settle();
    // While the check waits: no second check can start, and the next step stays closed.
    EXPECT_EQ(c->connectionTestStatus, ConnectionTestStatus::testing);
    // The button is absent while a check runs, not merely disabled, so testButton() gives null.
    EXPECT_FALSE(w->testButton());
    EXPECT_FALSE(w->primaryButton()->isEnabled());
    // An edit of the settings makes the wizard usable again; the stalled answer no longer counts.
    typeInto(w->field(QStringLiteral("webdavUsername")), QStringLiteral("李四"));
    window->settle();
    EXPECT_EQ(c->connectionTestStatus, ConnectionTestStatus::idle);
    ASSERT_TRUE(w->testButton());
    EXPECT_TRUE(w->testButton()->isEnabled());
    // The server goes: the stalled check ends with a failure that no longer counts.
    const int finished = c->finishedConnectionTests();
    // close() only stops listening; connections already accepted stay open. Each one has to be
    // aborted for the waiting request to fail.
    silent.close();
    for (QTcpSocket *s : held)
        s->abort();
    ASSERT_TRUE(test::waitUntil([&] { return c->finishedConnectionTests() > finished; }, 30s));
    window->settle();
    // Idle and not failed: the late failure was dropped. The next step stays closed as well,
    // because the changed settings have not been tested.
    EXPECT_EQ(c->connectionTestStatus, ConnectionTestStatus::idle);
    EXPECT_FALSE(SettingsToast::shown().contains(QStringLiteral("连接测试成功")));
    EXPECT_FALSE(w->primaryButton()->isEnabled());
}

TEST_F(MobileSpaceCreateTest, TheCheckBoxDrawsAFaintLineWhileIdleAndTesting) {
    for (ConnectionTestStatus status : {ConnectionTestStatus::idle, ConnectionTestStatus::testing}) {
        const SpaceConnectionTestBox test = spaceConnectionTestBox(status, std::nullopt, true, [] {}, 36);
        // The box is made without a parent, so the test has to delete it.
        const std::unique_ptr<QWidget> owner(test.box);
        test.box->resize(300, 120);
        QImage image(300, 120, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, and a translucent line takes on the colour beneath
        // it; the white ground makes the grey value below meaningful.
        image.fill(Qt::white);
        test.box->render(&image);
        // The left edge, halfway down: a faint grey over white, not a dark frame.
        EXPECT_GT(qGray(image.pixel(0, 60)), 190) << int(status);
    }
}

} // namespace zorv::mobile_space_test
