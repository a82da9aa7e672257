/*
 * Drives the space-creation controllers without their screens: cases set text controllers, call
 * step methods, and read the outcome from controller fields, recorded toasts and the config
 * service. The steps are numbered 0 for the folder, 1 for the server type, 2 for its settings and
 * connection test, and 3 for the key. Most cases first wait for the automatic folder, because
 * mounting a controller starts that work and storagePath is filled later. The storage cases run
 * the connection test against a temporary folder, a silent TCP server, and local WebDAV and S3
 * servers, then look on disk for leftovers.
 */
#include "space_settings_fixture.h"

#include "core/route/routes.h"
#include "features/sync/service/zorvkeep_util.h"
#include "testsupport/sync_servers.h"
#include "features/settings/ui/space/create/space_connection_test.h"
#include "features/account/desktop/login_dialog.h"
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

namespace zorv::space_test {
namespace {

using Inputs = std::vector<std::pair<DesktopTextController *SpaceCreateController::*, QString>>;

// Goes through member pointers, so a case table can name the fields before a controller exists.
// Fields that are not listed keep whatever the controller started with, which is how the tables
// express a missing input.
void spaceLogicFill(SpaceCreateController *c, const Inputs &inputs) {
    for (const auto &[member, text] : inputs)
        (c->*member)->setText(text);
}

// An unset text becomes a default-built Json and is not parsed, so the parser never sees a missing
// configuration.
Json spaceLogicParse(const std::optional<QString> &text) {
    return text ? Json::parse(text->toStdString()) : Json();
}

// The folder back end, reading back other bytes or nothing at all.
class SpaceLogicAlteringStorage : public zorvkeep::ZorvkeepStorageClientService {
public:
    // otherBytes keeps the length and changes one bit, so a comparison of sizes alone would not
    // notice it. nothing reports the file as absent although it was written.
    enum Mode { otherBytes, nothing };
    SpaceLogicAlteringStorage(std::shared_ptr<zorvkeep::ZorvkeepStorageClientService> inner, Mode mode)
        : _inner(std::move(inner)), _mode(mode) {}
    QCoro::Task<QList<zorvkeep::ZorvkeepStorageFile>> listFiles(QString p) override { return _inner->listFiles(p); }
    QCoro::Task<std::optional<QByteArray>> readFile(QString p) override {
        // The inner read runs in both modes, so an error thrown by the real back end still comes
        // through.
        std::optional<QByteArray> real = co_await _inner->readFile(p);
        if (_mode == nothing)
            co_return std::nullopt;
        // An absent or empty file has no last byte to change and passes through as it is.
        // Otherwise the lowest bit of the last byte is flipped: a final 0x61 comes back as 0x60.
        if (real && !real->isEmpty())
            (*real)[real->size() - 1] = char((*real)[real->size() - 1] ^ 1);
        co_return real;
    }
    // Writing and deleting reach the real folder unchanged. The test file therefore really exists
    // for a while, and its removal can be checked on disk.
    QCoro::Task<> writeFile(QString p, QByteArray d) override { return _inner->writeFile(p, d); }
    QCoro::Task<> uploadFile(QString r, QString l) override { return _inner->uploadFile(r, l); }
    QCoro::Task<> downloadFile(QString r, QString l) override { return _inner->downloadFile(r, l); }
    QCoro::Task<> deleteFile(QString p) override { return _inner->deleteFile(p); }
    QCoro::Task<> createFolder(QString p) override { return _inner->createFolder(p); }
    QCoro::Task<> deleteFolder(QString p) override { return _inner->deleteFolder(p); }

private:
    // Shared, because the case wraps the same back end once for each mode.
    std::shared_ptr<zorvkeep::ZorvkeepStorageClientService> _inner;
    Mode _mode;
};

// A page controller whose first attempt to make the space current fails.
class SpaceLogicFlakyPage : public DesktopSpaceCreateController {
public:
    // Counts the calls of afterStored; the first one fails and later ones go on to the base class.
    int attempts = 0;

protected:
    // The throw comes before the base call, so nothing of the base step has happened when the
    // first attempt fails. config is taken by value, which keeps it alive in the coroutine frame
    // across suspensions.
    QCoro::Task<> afterStored(SpaceConfig config) override {
        if (++attempts == 1)
            throw std::runtime_error("当前空间写入失败");
        co_await DesktopSpaceCreateController::afterStored(std::move(config));
    }
    // Records the close without performing it, so the controller can still be examined afterwards.
    void closeWithTrue() override { closed = true; }

public:
    bool closed = false;
};

// Built through Json so that quotes and backslashes in a path are escaped. A base of /tmp/a gives
// {"basePath":"/tmp/a"}.
QString spaceLogicFolderConfig(const QString &base) {
    return QString::fromStdString(Json{{"basePath", base}}.dump());
}

// storage is the local folder of the space, while base is the folder that plays the server. Files
// of a connection test therefore have to be looked for under base. No key configuration is set.
SpaceConfig spaceLogicFolderSpace(const QString &storage, const QString &base) {
    SpaceConfig c;
    c.uuid = QStringLiteral("test_1");
    c.storagePath = storage;
    c.serverType = QStringLiteral("file");
    c.serverConfig = spaceLogicFolderConfig(base);
    return c;
}

} // namespace

using SpaceCreateLogic = SpaceSettingsTest;

TEST_F(SpaceCreateLogic, OpeningMakesAnAutomaticFolderAndRegeneratingKeepsTheFirst) {
    auto *c = mount(new CreateSpaceDialogController);
    EXPECT_EQ(c->spaceName, QStringLiteral("未命名空间"));
    EXPECT_EQ(c->nameController->text(), QStringLiteral("未命名空间"));
    // The folder is made after mounting, so the optional must be awaited before it is dereferenced
    // below.
    ASSERT_TRUE(test::waitUntil([&] { return c->storagePath.has_value(); }));
    const QString first = *c->storagePath;
    const QFileInfo info(first);
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(info.absolutePath(), QDir(documents.path()).absoluteFilePath(QStringLiteral("zorvline_spaces")));
    // Text that is no UUID parses to a null id, whose version is not Random, so the next check
    // also rejects malformed names.
    const QUuid id(info.fileName());
    EXPECT_EQ(id.version(), QUuid::Random);
    EXPECT_EQ(info.fileName(), info.fileName().toLower());
    // 32 hex digits and 4 hyphens make 36 characters; the default QUuid text with its braces would
    // have 38.
    EXPECT_EQ(info.fileName().size(), 36);

    test::run(c->regenerateFolder());
    EXPECT_NE(*c->storagePath, first);
    EXPECT_TRUE(QFileInfo(*c->storagePath).isDir());
    // Regenerating makes another folder and leaves the first on disk, so an earlier automatic
    // folder is not cleaned up by this call.
    EXPECT_TRUE(QFileInfo(first).isDir());

    // A cleared or blank name keeps the default; a typed one is kept trimmed.
    for (const auto &[typed, kept] : std::vector<std::pair<QString, QString>>{
             {QString(), QStringLiteral("未命名空间")},
             {QStringLiteral("   "), QStringLiteral("未命名空间")},
             {QStringLiteral("  研究 📚 空间 "), QStringLiteral("研究 📚 空间")}}) {
        // spaceName follows the text at once, so no wait is needed. Trimming applies to spaceName,
        // and the step stays passable with a blank field because the default name stands in.
        c->nameController->setText(typed);
        EXPECT_EQ(c->spaceName, kept) << typed.toStdString();
        EXPECT_TRUE(c->canGoToNextStep());
    }

    // A chosen folder replaces the automatic one; a cancelled choice changes nothing.
    SpaceCreateController::folderPicker() = [&](QWidget *) { return spaceDir.path() + QStringLiteral("/选择"); };
    // The picker is a replaceable hook, so no native folder dialog opens. selectFolder takes the
    // returned path as it is.
    test::run(c->selectFolder());
    EXPECT_EQ(c->storagePath, spaceDir.path() + QStringLiteral("/选择"));
    // An empty path from the picker means the choice was cancelled.
    SpaceCreateController::folderPicker() = [](QWidget *) { return QString(); };
    test::run(c->selectFolder());
    EXPECT_EQ(c->storagePath, spaceDir.path() + QStringLiteral("/选择"));
}

TEST_F(SpaceCreateLogic, AFailedAutomaticFolderIsToldAndLeavesTheStepIncomplete) {
    // The documents "folder" is a file: nothing can be made under it.
    QFile blocker(documents.path() + QStringLiteral("/file"));
    // Opening for writing creates the file; its presence is all that matters, so it is closed
    // again empty.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Must be set before mounting, since mounting starts the automatic folder.
    SpaceUtil::setDocumentsDirForTests(blocker.fileName());
    auto *c = mount(new CreateSpaceDialogController);
    // The toast marks the end of the failed attempt. Without waiting for it, the checks below
    // could pass merely because the attempt had not finished yet.
    ASSERT_TRUE(waitToastStartingWith(QStringLiteral("自动生成文件夹失败: ")));
    EXPECT_FALSE(c->storagePath);
    EXPECT_FALSE(c->canGoToNextStep());
    EXPECT_FALSE(c->primaryEnabled());
}

TEST_F(SpaceCreateLogic, ServerSettingsAreCompleteByTheRulesOfEachType) {
    using C = SpaceCreateController;
    // The rows pin down which blanks count. A password of the private or WebDAV type may consist
    // of spaces, whereas the e-mail, the user name and the S3 secret key are judged after
    // trimming. The S3 region is optional: the first s3 row passes without it, and a row that has
    // a region but no bucket fails. The unknown type ftp is incomplete whatever is filled in.
    struct Case {
        const char *type;
        Inputs inputs;
        bool complete;
    } cases[] = {
        {"private", {{&C::privateServerUrlController, "https://a"}, {&C::privateEmailController, "a@b"}, {&C::privatePasswordController, "p"}}, true},
        {"private", {{&C::privateServerUrlController, "https://a"}, {&C::privateEmailController, "  "}, {&C::privatePasswordController, "p"}}, false},
        {"private", {{&C::privateServerUrlController, "https://a"}, {&C::privateEmailController, "a@b"}, {&C::privatePasswordController, "   "}}, true},
        {"private", {{&C::privateServerUrlController, "https://a"}, {&C::privateEmailController, "a@b"}}, false},
        {"s3", {{&C::s3EndpointController, "e"}, {&C::s3AccessKeyController, "a"}, {&C::s3SecretKeyController, "s"}, {&C::s3BucketController, "b"}}, true},
        {"s3", {{&C::s3EndpointController, "e"}, {&C::s3AccessKeyController, "a"}, {&C::s3SecretKeyController, " "}, {&C::s3BucketController, "b"}}, false},
        {"s3", {{&C::s3EndpointController, "e"}, {&C::s3AccessKeyController, "a"}, {&C::s3SecretKeyController, "s"}, {&C::s3RegionController, "r"}}, false},
        {"webdav", {{&C::webdavUrlController, "http://d"}, {&C::webdavUsernameController, "u"}, {&C::webdavPasswordController, " "}}, true},
        {"webdav", {{&C::webdavUrlController, "http://d"}, {&C::webdavUsernameController, "\t"}, {&C::webdavPasswordController, "p"}}, false},
        {"official", {{&C::officialEmailController, "a@b"}, {&C::officialPasswordController, "p"}}, true},
        {"official", {{&C::officialEmailController, "a@b"}}, false},
        {"ftp", {{&C::webdavUrlController, "http://d"}}, false},
    };
    // Each row gets a fresh controller, so text from an earlier row cannot complete a later one.
    for (const Case &k : cases) {
        auto *c = mount(new CreateSpaceDialogController);
        c->selectServerType(QString::fromLatin1(k.type));
        spaceLogicFill(c, k.inputs);
        // The pointer difference is the row's index, which tells apart the rows that share a type.
        EXPECT_EQ(c->canGoToStep3(), k.complete) << k.type << " case " << (&k - cases);
    }
    // With no type chosen the server settings count as incomplete, even though a local space needs
    // none; local creation starts from step 1 and does not pass here.
    auto *none = mount(new CreateSpaceDialogController);
    EXPECT_FALSE(none->canGoToStep3());
}

TEST_F(SpaceCreateLogic, ServerConfigurationsKeepTheirKeyOrderAndTrimAllButPasswords) {
    using C = SpaceCreateController;
    // The whole text is compared, so the order of the keys, the empty region and the default
    // s3SubType all matter. Writing the same keys in another order would fail here. Note the
    // difference in trimming: the S3 secret " sk " becomes "sk", while the WebDAV password " p w "
    // keeps its outer spaces.
    struct Case {
        const char *type;
        Inputs inputs;
        std::string json;
    } cases[] = {
        {"private",
         {{&C::privateServerUrlController, " https://own.example "}, {&C::privateEmailController, " 我@例子.中国 "},
          {&C::privatePasswordController, "  密 码 "}},
         R"({"serverUrl":"https://own.example","email":"我@例子.中国","password":"  密 码 "})"},
        {"s3",
         {{&C::s3EndpointController, " http://s3 "}, {&C::s3AccessKeyController, " ak "},
          {&C::s3SecretKeyController, " sk "}, {&C::s3BucketController, " b "}},
         R"({"endpoint":"http://s3","accessKey":"ak","secretKey":"sk","bucket":"b","region":"","s3SubType":"s3"})"},
        {"webdav",
         {{&C::webdavUrlController, " http://dav/webdav "}, {&C::webdavUsernameController, " 用户 "},
          {&C::webdavPasswordController, " p w "}},
         R"({"url":"http://dav/webdav","username":"用户","password":" p w "})"},
        {"official",
         {{&C::officialEmailController, " me@example.org "}, {&C::officialPasswordController, " pw "}},
         std::string(R"({"serverUrl":")") + UserServiceImpl::apiServerUrl().toStdString() +
             R"(","email":"me@example.org","password":" pw "})"},
    };
    for (const Case &k : cases) {
        // The page form is mounted here because it writes the typed official e-mail and password
        // while nobody is signed in; the dialog form leaves both empty, as checked further down.
        auto *c = mount(new DesktopSpaceCreateController);
        c->selectServerType(QString::fromLatin1(k.type));
        spaceLogicFill(c, k.inputs);
        c->saveServerConfig();
        // A missing configuration is compared as empty text, so the row fails with a readable
        // difference and no empty optional is dereferenced.
        EXPECT_EQ(c->serverConfigJson.value_or(QString()).toStdString(), k.json) << k.type;
    }
    // MinIO and a region; the dialog's official configuration never carries the typed password.
    auto *minio = mount(new CreateSpaceDialogController);
    minio->selectServerType(QStringLiteral("s3"));
    // The subtype is a separate setting on top of the type s3; the type itself stays s3 for MinIO.
    minio->setS3SubType(QStringLiteral("minio"));
    minio->s3RegionController->setText(QStringLiteral(" us-west-2 "));
    minio->saveServerConfig();
    const Json m = spaceLogicParse(minio->serverConfigJson);
    EXPECT_EQ(m["region"], "us-west-2");
    EXPECT_EQ(m["s3SubType"], "minio");
    auto *dialog = mount(new CreateSpaceDialogController);
    dialog->selectServerType(QStringLiteral("official"));
    dialog->officialEmailController->setText(QStringLiteral("typed@example.org"));
    dialog->officialPasswordController->setText(QStringLiteral("typed"));
    dialog->saveServerConfig();
    // Both keys are present with empty values: the e-mail typed into the dialog is left out just
    // like the password.
    EXPECT_EQ(spaceLogicParse(dialog->serverConfigJson)["password"], "");
    EXPECT_EQ(spaceLogicParse(dialog->serverConfigJson)["email"], "");
    dialog->selectServerType(std::nullopt);
    // Saving without a type clears the official configuration stored just before. Otherwise a
    // space switched back to local would carry old server settings.
    dialog->saveServerConfig();
    EXPECT_FALSE(dialog->serverConfigJson);
}

TEST_F(SpaceCreateLogic, TheKeyGeneratorMakesTwoVersionFourHalvesAndAnIdentifierOnlyIntoAnEmptyField) {
    auto *c = mount(new CreateSpaceDialogController);
    // Two UUIDs of 32 hex digits each, without hyphens, make the 64 characters.
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        // The identifier must be emptied in each round. A filled one is kept, so from the second
        // round on its time would lie before the measured span.
        c->keyIdController->setText(QString());
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        c->generateKey();
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        const QString secret = c->secretController->text();
        ASSERT_TRUE(hex.match(secret).hasMatch()) << secret.toStdString();
        // Without hyphens, digit 12 of a UUID is its version and digit 16 starts with the variant
        // bits 10, which leaves 8, 9, a or b. In the second half these are digits 44 and 48 of the
        // secret.
        for (int half : {0, 32}) {
            EXPECT_EQ(secret.at(half + 12), u'4');
            EXPECT_TRUE(QStringLiteral("89ab").contains(secret.at(half + 16))) << secret.toStdString();
        }
        seen.insert(secret);
        const QString id = c->keyIdController->text();
        ASSERT_TRUE(id.startsWith(QStringLiteral("key_")));
        // Skips the four characters of "key_"; the rest is the time in milliseconds. For
        // key_1700000000000 this gives 1700000000000. Text that is not a number gives 0, which
        // falls below the lower bound, so that case fails as well.
        const qint64 ms = id.mid(4).toLongLong();
        EXPECT_TRUE(ms >= before && ms <= after);
    }
    // A repeated secret would leave the set smaller than the number of rounds.
    EXPECT_EQ(seen.size(), 200);
    // A filled identifier, even a blank one, is kept.
    for (const QString &kept : {QStringLiteral("我的钥匙"), QStringLiteral(" ")}) {
        // A single space counts as filled here, although saving the key configuration trims the
        // identifier.
        c->keyIdController->setText(kept);
        const QString oldSecret = c->secretController->text();
        c->generateKey();
        EXPECT_EQ(c->keyIdController->text(), kept);
        EXPECT_NE(c->secretController->text(), oldSecret);
    }
    // Importing replaces the secret alone; the identifier still holds the space left by the last
    // round.
    c->importKeyFromInput(QStringLiteral("imported-secret"));
    EXPECT_EQ(c->secretController->text(), QStringLiteral("imported-secret"));
    EXPECT_EQ(c->keyIdController->text(), QStringLiteral(" "));
}

TEST_F(SpaceCreateLogic, TheKeyConfigurationExistsOnlyForAKeyedSpace) {
    auto *c = mount(new CreateSpaceDialogController);
    c->keyIdController->setText(QStringLiteral("  team-key "));
    c->secretController->setText(QStringLiteral(" 秘密 "));
    // A new controller starts in public mode, where the step can be passed. Filled key fields are
    // ignored there when the configuration is saved.
    EXPECT_TRUE(c->canGoToStep4());
    c->saveKeyConfig();
    EXPECT_FALSE(c->keyConfigJson) << "public mode stores no key";
    c->isPublic = false;
    EXPECT_TRUE(c->canGoToStep4());
    c->saveKeyConfig();
    // The key named secretKey holds the identifier, and secret holds the key itself. Both are
    // trimmed, unlike the server passwords.
    EXPECT_EQ(c->keyConfigJson, QStringLiteral(R"({"isPublic":false,"secretKey":"team-key","secret":"秘密"})"));
    c->secretController->setText(QStringLiteral("  "));
    EXPECT_FALSE(c->canGoToStep4());
    // Saving an incomplete key clears the configuration stored a moment ago, so a key that has
    // since been blanked cannot reach the new space.
    c->saveKeyConfig();
    EXPECT_FALSE(c->keyConfigJson);
}

TEST_F(SpaceCreateLogic, StepMovesAndALocalSpaceCreatedFromTheServerStep) {
    // Makes the existing space current beforehand, so the last check can tell an untouched current
    // space from a switched one.
    test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
    auto *c = mount(new CreateSpaceDialogController);
    bool closed = false;
    // Takes over the answer itself, so the wait below ends only when the form closes with success.
    c->onClose = [&](bool ok) { closed = ok; };
    ASSERT_TRUE(test::waitUntil([&] { return c->storagePath.has_value(); }));
    // Going back from the first step stays at 0.
    c->goToPreviousStep();
    EXPECT_EQ(c->currentStep, 0);
    c->goToNextStep();
    EXPECT_EQ(c->currentStep, 1);
    // Back and forth keeps what was chosen.
    c->selectServerType(QStringLiteral("webdav"));
    c->webdavUrlController->setText(QStringLiteral("http://d"));
    // The user name and password are still missing: a chosen type is enough to enter step 2, where
    // the settings are filled in and tested.
    c->goToNextStep();
    EXPECT_EQ(c->currentStep, 2);
    EXPECT_FALSE(c->primaryEnabled()) << "no test yet";
    // Three moves back from step 2 pass through 1 and 0, and the third has no effect.
    c->goToPreviousStep();
    c->goToPreviousStep();
    c->goToPreviousStep();
    EXPECT_EQ(c->currentStep, 0);
    EXPECT_EQ(c->webdavUrlController->text(), QStringLiteral("http://d"));
    c->goToNextStep();
    c->selectServerType(std::nullopt);
    // Key inputs filled meanwhile never reach a local space.
    c->isPublic = false;
    c->keyIdController->setText(QStringLiteral("k"));
    c->secretController->setText(QStringLiteral("s"));
    // Without a server type this starts the creation from step 1, so steps 2 and 3 are never
    // entered. That is why currentStep is still 1 after the form has closed.
    c->goToNextStep();
    ASSERT_TRUE(test::waitUntil([&] { return closed; }));
    EXPECT_EQ(c->currentStep, 1);
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("创建成功")));
    // The controller knows the id of the new space and still returns it after creation, which lets
    // the case look up exactly this space.
    const std::optional<SpaceConfig> made = test::run(SpaceConfigService::instance().queryConfig(c->newSpaceUuid()));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, QStringLiteral("未命名空间"));
    EXPECT_EQ(made->storagePath, c->storagePath);
    EXPECT_FALSE(made->serverType);
    EXPECT_FALSE(made->serverConfig);
    EXPECT_FALSE(made->keyConfig);
    EXPECT_EQ(SpaceConfigService::instance().getCurrentSpaceId(), spaceId) << "the dialog leaves the current space";
}

TEST_F(SpaceCreateLogic, CreationChecksEachStepAndASecondSpaceOnOneFolderIsRefused) {
    auto *c = mount(new CreateSpaceDialogController);
    bool closed = false;
    c->onClose = [&](bool) { closed = true; };
    ASSERT_TRUE(test::waitUntil([&] { return c->storagePath.has_value(); }));
    // Setting the step directly reaches each check of createSpace without filling in the earlier
    // steps. Here the S3 fields are all empty.
    c->currentStep = 2;
    c->selectServerType(QStringLiteral("s3"));
    test::run(c->createSpace());
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("请完成服务器配置")));
    // The S3 fields are still empty, and the message about the key is shown all the same. Toasts
    // are not cleared between the checks, which works because each one looks for a different text.
    c->currentStep = 3;
    c->isPublic = false;
    test::run(c->createSpace());
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("请完成密钥配置")));
    // The key is still incomplete too; with the folder missing, the message about the folder
    // appears.
    c->storagePath.reset();
    test::run(c->createSpace());
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("请完成文件夹配置")));

    // The folder of an existing space.
    c->currentStep = 1;
    c->selectServerType(std::nullopt);
    // This folder already belongs to the fixture's own space. A local space needs no further
    // settings, so the creation gets as far as storing, where the duplicate path is refused.
    c->storagePath = spaceDir.path();
    test::run(c->createSpace());
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("创建失败: 相同存储路径的配置已存在: ") + spaceDir.path()))
        << SettingsToast::shown().join(u'|').toStdString();
    // A refused creation leaves the form open at the same step and stores nothing, so the user can
    // pick another folder and try again.
    EXPECT_FALSE(closed);
    EXPECT_EQ(test::run(SpaceConfigService::instance().queryAllConfigs()).size(), 1);
    EXPECT_EQ(c->currentStep, 1);
}

TEST_F(SpaceCreateLogic, ARetryAfterMakingTheSpaceCurrentFailedDoesNotAddItAgain) {
    auto *c = mount(new SpaceLogicFlakyPage);
    ASSERT_TRUE(test::waitUntil([&] { return c->storagePath.has_value(); }));
    // Step 1 with no type chosen describes a local space, so createSpace has all it needs.
    c->goToNextStep();
    // This attempt stores the space and then fails in afterStored. The error is told as a failed
    // creation although the configuration already exists.
    test::run(c->createSpace());
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("创建失败: 当前空间写入失败")));
    EXPECT_FALSE(c->closed);
    // The same controller has to recognise its own stored space. Adding it again would be refused,
    // because its storage path is already taken.
    test::run(c->createSpace());
    EXPECT_TRUE(c->closed) << SettingsToast::shown().join(u'|').toStdString();
    EXPECT_FALSE(SettingsToast::shown().join(u'|').contains(QStringLiteral("相同存储路径的配置已存在")));
    const QList<SpaceConfig> all = test::run(SpaceConfigService::instance().queryAllConfigs());
    // The fixture's space and the new one.
    EXPECT_EQ(all.size(), 2);
    EXPECT_EQ(SpaceConfigService::instance().getCurrentSpaceId(), c->newSpaceUuid());
}

TEST_F(SpaceCreateLogic, OfficialWithoutSignInOpensTheSignInScreenOfEachForm) {
    // The dialog opens the sign-in dialog and stays on the server step.
    auto *dialog = mount(new CreateSpaceDialogController);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->storagePath.has_value(); }));
    dialog->goToNextStep();
    dialog->selectServerType(QStringLiteral("official"));
    dialog->goToNextStep();
    EXPECT_EQ(dialog->currentStep, 1);
    EXPECT_TRUE(test::waitUntil([&] { return kit_test::shownInPopups<LoginDialog>(window->window) != nullptr; }));

    // The page pushes "/login" on its router.
    Router router(QStringLiteral("/desktop/space/create"));
    // Becomes null by itself when the view is destroyed, since the view is made the controller's
    // parent in the builder.
    QPointer<DesktopSpaceCreateController> page;
    // The builder runs when the router shows the route, so page is filled later than this
    // statement and has to be awaited.
    Routes::setBuilder(QStringLiteral("/desktop/space/create"), [&](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new DesktopSpaceCreateController;
        auto *view = new ui::MvcView(controller);
        controller->setParent(view);
        page = controller;
        return view;
    });
    RouterView *routerView = router.view(&window->window);
    routerView->setGeometry(window->window.rect());
    routerView->QWidget::show();
    // Waits for the folder as well as the active page, since goToNextStep below needs a complete
    // first step.
    ASSERT_TRUE(test::waitUntil([&] { return page && page->isActive && page->storagePath; }));
    page->goToNextStep();
    page->selectServerType(QStringLiteral("official"));
    page->goToNextStep();
    EXPECT_TRUE(test::waitUntil([&] { return router.location() == u"/login"; }));
    EXPECT_EQ(page->currentStep, 1);
    // Takes the sign-in screen off again; the create page underneath keeps its controller, its
    // step and its chosen type.
    router.pop();

    // Signed in, the same press goes on and the configuration carries the account's e-mail.
    signIn(QStringLiteral("ann@example.org"), QStringLiteral("ann-pw"), QStringLiteral("安"));
    EXPECT_TRUE(page->isOfficialLoggedIn());
    EXPECT_EQ(page->officialUserName(), QStringLiteral("安"));
    page->officialPasswordController->setText(QStringLiteral("typed"));
    // The type is official already, but nobody was signed in when it was chosen. After this call
    // the e-mail field holds the account's address, although nothing was typed there.
    page->selectServerType(QStringLiteral("official"));
    EXPECT_EQ(page->officialEmailController->text(), QStringLiteral("ann@example.org"));
    EXPECT_TRUE(page->canGoToStep3());
    page->goToNextStep();
    EXPECT_EQ(page->currentStep, 2);
    page->saveServerConfig();
    const Json config = spaceLogicParse(page->serverConfigJson);
    EXPECT_EQ(config["email"], "ann@example.org");
    // While signed in, the password typed above stays out of the configuration; the key remains
    // with an empty value.
    EXPECT_EQ(config["password"], "");
    // The builder refers to the local variable page and must not be called once this case has
    // ended.
    Routes::setBuilder(QStringLiteral("/desktop/space/create"), {});
}

TEST_F(SpaceCreateLogic, TheStorageTestOnTheFolderBackEnd) {
    QTemporaryDir base;
    const SpaceConfig space = spaceLogicFolderSpace(spaceDir.path(), base.path());
    // Passing means that nothing was thrown; run reports failure by exception.
    test::run(SpaceConnectionTest::run(space));
    EXPECT_TRUE(pathsContaining(base.path(), QStringLiteral("zorvline_test")).isEmpty());

    // Builds the same kind of client that the connection test would use. It is wrapped below, so
    // that what is read back can be altered while the files stay real.
    const auto real = test::run(ZorvkeepUtil::createZorvkeepStorage(space));
    ASSERT_TRUE(real);
    struct Case {
        SpaceLogicAlteringStorage::Mode mode;
        QString message;
    } cases[] = {{SpaceLogicAlteringStorage::otherBytes, SpaceConnectionTest::kMismatch},
                 {SpaceLogicAlteringStorage::nothing, SpaceConnectionTest::kReadFailed}};
    // Wrong content and absent content must be told apart, because each has its own message.
    for (const Case &k : cases) {
        auto altered = std::make_shared<SpaceLogicAlteringStorage>(real, k.mode);
        try {
            test::run(SpaceConnectionTest::performStorageTest(altered));
            // Reached if the test wrongly accepts the altered storage. A recorded failure normally
            // throws nothing, so the catch below does not mistake it for the expected error.
            ADD_FAILURE() << "passed";
        } catch (const std::exception &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), k.message);
        }
        // The test file has to be removed even though the check before the removal failed.
        EXPECT_TRUE(pathsContaining(base.path(), QStringLiteral("zorvline_test")).isEmpty());
    }
    // A server type without settings builds no client.
    SpaceConfig noClient;
    // serverConfig stays unset, so the failure comes before a request could be made.
    noClient.uuid = QStringLiteral("test_2");
    noClient.storagePath = spaceDir.path();
    noClient.serverType = QStringLiteral("webdav");
    try {
        test::run(SpaceConnectionTest::run(noClient));
        ADD_FAILURE() << "passed";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("创建客户端失败，请检查配置"));
    }
}

// A server that takes the connection and never answers ends the storage test after its first
// request times out: the test went on to the write and the clean-up, each waiting out its own
// time-out (six minutes at the default of two).
TEST_F(SpaceCreateLogic, AServerThatNeverAnswersEndsTheStorageTestAfterItsFirstRequest) {
    QTcpServer silent;
    // No port is given, so the system picks a free one, which is read back for the address below.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // The sockets are kept open and unanswered. They are children of the server and are freed
    // together with it.
    QList<QTcpSocket *> held;
    int requests = 0;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection()) {
            held << socket;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&requests, socket] {
                // Counts the ends of HTTP request lines, so a second request sent over the same
                // connection would be noticed too, which counting connections would miss.
                requests += int(socket->readAll().count(" HTTP/1.1\r\n"));
            });
        }
    });
    // Set before the client is built. One in place of the default of two halves the time that this
    // case spends waiting.
    configService().writeConfig<qint64>(zorvkeep::ZorvkeepConfig::kTransferTimeoutKey, 1);
    SpaceConfig c;
    c.uuid = QStringLiteral("test_3");
    c.storagePath = spaceDir.path();
    c.serverType = QStringLiteral("webdav");
    c.serverConfig = QString::fromStdString(
        Json{{"url", QStringLiteral("http://127.0.0.1:%1/dav").arg(silent.serverPort())}, {"username", "u"}, {"password", "p"}}
            .dump());
    // Stays empty if nothing is thrown, which keeps a passed test distinct from status 0, a
    // request that got no answer.
    std::optional<int> status;
    try {
        test::run(SpaceConnectionTest::run(c));
        ADD_FAILURE() << "passed";
    } catch (...) {
        status = zorvkeep::httpStatusOf(std::current_exception());
    }
    EXPECT_EQ(status, 0) << "no answer";
    EXPECT_EQ(requests, 1);
    // Takes the shortened time-out back, so that later requests do not run with it.
    configService().writeConfig<qint64>(zorvkeep::ZorvkeepConfig::kTransferTimeoutKey, std::nullopt);
}

TEST_F(SpaceCreateLogic, ConnectionTestsOnRealServersAndSecretsKeptOutOfTheConfigurationStore) {
    test::ApacheDavServer dav;
    ASSERT_TRUE(dav.start()) << dav.error().toStdString();
    test::S3rverServer s3;
    ASSERT_TRUE(s3.start()) << s3.error().toStdString();
    using C = SpaceCreateController;
    const QString davPassword = QString::fromLatin1(test::ApacheDavServer::kPassword);
    const QString s3Secret = QStringLiteral("S3RVER");
    struct Case {
        QString type;
        Inputs inputs;
        // The folder in which the server keeps its files, searched for leftovers of the connection
        // test.
        QString root;
    } cases[] = {
        {QStringLiteral("webdav"),
         {{&C::webdavUrlController, dav.url()},
          {&C::webdavUsernameController, QString::fromLatin1(test::ApacheDavServer::kUser)},
          {&C::webdavPasswordController, davPassword}},
         dav.dataDir()},
        {QStringLiteral("s3"),
         {{&C::s3EndpointController, s3.endpoint()}, {&C::s3AccessKeyController, QStringLiteral("S3RVER")},
          {&C::s3SecretKeyController, s3Secret},
          {&C::s3BucketController, QString::fromLatin1(test::S3rverServer::kBucket)}},
         s3.dataDir()},
    };
    // Collects one generated key for each case: index 0 comes from WebDAV and index 1 from S3.
    QStringList secrets;
    for (const Case &k : cases) {
        // Toasts add up across rounds; without clearing them the success message of the WebDAV
        // round would satisfy the S3 round.
        SettingsToast::shown().clear();
        auto *c = mount(new DesktopSpaceCreateController);
        ASSERT_TRUE(test::waitUntil([&] { return c->storagePath.has_value(); }));
        c->goToNextStep();
        c->selectServerType(k.type);
        c->goToNextStep();
        spaceLogicFill(c, k.inputs);
        if (k.type == u"s3")
            c->setS3SubType(QStringLiteral("minio"));
        // Complete settings are not enough to leave this step: a passed connection test is needed
        // as well.
        EXPECT_FALSE(c->primaryEnabled());
        test::run(c->testConnection());
        EXPECT_EQ(c->connectionTestStatus, ConnectionTestStatus::success) << c->connectionTestMessage->toStdString();
        EXPECT_EQ(c->connectionTestMessage, QStringLiteral("连接测试成功！服务器配置正确。"));
        EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("连接测试成功")));
        EXPECT_TRUE(pathsContaining(k.root, QStringLiteral("zorvline_test")).isEmpty()) << k.type.toStdString();
        EXPECT_TRUE(c->primaryEnabled());

        // An edit makes the success stale; so does another type, and the answer of a test
        // overtaken by an edit is dropped.
        DesktopTextController *last = c->*k.inputs.back().first;
        // The last input is the password for WebDAV and the bucket for S3, so one added character
        // makes either server refuse the test.
        last->setText(last->text() + u'x');
        EXPECT_EQ(c->connectionTestStatus, ConnectionTestStatus::idle);
        EXPECT_FALSE(c->connectionTestMessage);
        EXPECT_FALSE(c->primaryEnabled());
        test::run(c->testConnection());
        EXPECT_EQ(c->connectionTestStatus, ConnectionTestStatus::failed);
        EXPECT_TRUE(c->connectionTestMessage->startsWith(QStringLiteral("连接测试失败: ")));
        // Takes the added character off again, which restores the working value.
        last->setText(last->text().chopped(1));
        // Read before the start, so the wait below can recognise the end of exactly this test.
        const int finished = c->finishedConnectionTests();
        // The coroutine runs up to its first suspension within this call, so the testing state can
        // be checked at once. It is not awaited, because the settings have to change while it is
        // still running.
        fireAndForget(c->testConnection());
        EXPECT_EQ(c->connectionTestStatus, ConnectionTestStatus::testing);
        EXPECT_EQ(c->connectionTestMessage, QStringLiteral("正在测试连接..."));
        // Switching away and back ends with the same type and the same values, and the running
        // test is out of date all the same. A change counts in itself, even if it is undone before
        // the answer arrives.
        c->selectServerType(QStringLiteral("private"));
        c->selectServerType(k.type);
        // The overtaken test must have ended before the status is checked. Its answer would be a
        // success, and idle shows that it was dropped.
        ASSERT_TRUE(test::waitUntil([&] { return c->finishedConnectionTests() == finished + 1; }, 30s));
        EXPECT_EQ(c->connectionTestStatus, ConnectionTestStatus::idle);
        EXPECT_FALSE(c->primaryEnabled());
        test::run(c->testConnection());
        ASSERT_TRUE(c->primaryEnabled());

        // A keyed space on it.
        c->pressPrimary();
        EXPECT_EQ(c->currentStep, 3);
        c->isPublic = false;
        c->generateKey();
        secrets << c->secretController->text();
        test::run(c->createSpace());
        const std::optional<SpaceConfig> made =
            test::run(SpaceConfigService::instance().queryConfig(c->newSpaceUuid()));
        ASSERT_TRUE(made) << SettingsToast::shown().join(u'|').toStdString();
        EXPECT_EQ(made->serverType, k.type);
        const Json key = spaceLogicParse(made->keyConfig);
        EXPECT_EQ(key["secret"], secrets.back().toStdString()) << "readers get the secret back";
        // Unlike the dialog form, the page makes the space it creates the current one.
        EXPECT_EQ(SpaceConfigService::instance().getCurrentSpaceId(), c->newSpaceUuid());
    }
    const QByteArray stored = configBytes();
    // An empty buffer contains no secret either, so the checks below would pass without having
    // looked at anything.
    ASSERT_FALSE(stored.isEmpty());
    for (const QString &secret : QStringList{davPassword, secrets[0], secrets[1]})
        EXPECT_FALSE(stored.contains(secret.toUtf8())) << secret.toStdString();
    // The S3 access key is the same text as the secret, so the bare word may rightly occur in the
    // store. The search is therefore for the key together with its value.
    EXPECT_FALSE(stored.contains("\"secretKey\":\"S3RVER\"")) << "the S3 secret";
    // Guards the checks above: they would also pass if the whole server configuration had been
    // lost.
    EXPECT_TRUE(stored.contains(QStringLiteral("zorv-bucket").toUtf8())) << "the rest is stored";
}

} // namespace zorv::space_test
