/*
 * Runs a four-step wizard that ends with a stored SpaceConfig: 0 is name and folder, 1 the server
 * type, 2 the server settings, 3 the key. pressPrimary checks the current step and moves on
 * through goToNextStep, or calls createSpace at the end; with no server chosen, step 1 already
 * creates the space. Step 2 also needs a passed connection test, which any edit of the server
 * settings cancels. The base class holds this flow, while the page and the dialog supply sign-in,
 * credentials, the work after storing and the way to close.
 */
#include "features/settings/ui/space/create/space_create_controller.h"
#include "moc_space_create_controller.cpp"

#include "core/route/routes.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/sync_service.h"
#include "core/upgrade/app_upgrade_service.h"
#include "features/account/service/user_service.h"
#include "features/settings/ui/space/create/space_connection_test.h"
#include "kit/settings/settings_controls.h"
#include "features/account/ui/account_session.h"
#include "features/account/desktop/login_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorv_ui/file_dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QUuid>

#include <stdexcept>

namespace zorv {

namespace {
QString spaceCreateErrorText(std::exception_ptr error) { return describeException(error).text; }
QString spaceCreateJsonText(const Json &json) { return QString::fromStdString(json.dump()); }
bool spaceCreateFilled(const DesktopTextController *c) { return !c->text().trimmed().isEmpty(); }

// Upgrades the space before syncing it; if the upgrade throws, the sync is skipped. Failures end
// in the log because the caller does not wait for a result. It holds only the uuid, not the
// controller, so it can go on after the dialog has closed.
QCoro::Task<> spaceCreateSync(QString uuid) {
    try {
        co_await AppUpgradeServiceImpl::getInstance(uuid).checkAndUpgrade();
        co_await SyncServiceImpl::getInstance(uuid).fullSync();
    } catch (...) {
        LogUtil::log(QStringLiteral("同步触发失败: ") + describeException(std::current_exception()).text);
    }
}
} // namespace

// Returns the picker by reference, so assigning to it replaces the folder dialog for the whole
// process. A replacement should return an empty string for "nothing chosen", which selectFolder
// treats as a cancel.
std::function<QString(QWidget *parent)> &SpaceCreateController::folderPicker() {
    static std::function<QString(QWidget *)> picker = [](QWidget *parent) {
        return ui::existingDirectory(parent ? parent->window() : nullptr);
    };
    return picker;
}

// The inputs are children of the controller and go with it unless takeOver moves them. The uuid is
// drawn once here rather than in createSpace, so that a second attempt after a failure still means
// the same space.
SpaceCreateController::SpaceCreateController()
    : nameController(new DesktopTextController(this)), officialEmailController(new DesktopTextController(this)),
      officialPasswordController(new DesktopTextController(this)),
      privateServerUrlController(new DesktopTextController(this)),
      privateEmailController(new DesktopTextController(this)),
      privatePasswordController(new DesktopTextController(this)),
      s3EndpointController(new DesktopTextController(this)), s3AccessKeyController(new DesktopTextController(this)),
      s3SecretKeyController(new DesktopTextController(this)), s3BucketController(new DesktopTextController(this)),
      s3RegionController(new DesktopTextController(this)), webdavUrlController(new DesktopTextController(this)),
      webdavUsernameController(new DesktopTextController(this)),
      webdavPasswordController(new DesktopTextController(this)), keyIdController(new DesktopTextController(this)),
      secretController(new DesktopTextController(this)),
      _newUuid(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    connectInputs();
}

SpaceCreateController::~SpaceCreateController() = default;

// Runs once for the inputs made in the constructor and again for those adopted by takeOver. Only
// fields that feed the server configuration cancel a test result; the name, key id and secret have
// no part in the test.
void SpaceCreateController::connectInputs() {
    for (DesktopTextController *c :
         {officialEmailController, officialPasswordController, privateServerUrlController, privateEmailController,
          privatePasswordController, s3EndpointController, s3AccessKeyController, s3SecretKeyController,
          s3BucketController, s3RegionController, webdavUrlController, webdavUsernameController,
          webdavPasswordController})
        connect(c, &DesktopTextController::textChanged, this, [this] { serverSettingsEdited(); });
    connect(nameController, &DesktopTextController::textChanged, this, [this](const QString &text) {
        // A name of blanks only falls back to kUnnamedSpace, so clearing the field does not block
        // step 0.
        const QString trimmed = text.trimmed();
        spaceName = trimmed.isEmpty() ? kUnnamedSpace : trimmed;
        updateView();
    });
}

void SpaceCreateController::onInit(QWidget *, ui::MvcView *) {
    // A set spaceName doubles as the mark of an initialised wizard. Going on regardless would
    // overwrite the typed name and create a second folder.
    if (spaceName)
        return; // taken over from a replaced controller
    spaceName = kUnnamedSpace;
    nameController->setText(kUnnamedSpace);
    fireAndForget(autoGenerateFolder());
}

void SpaceCreateController::toast(const QString &text) const {
    SettingsToast::show(isActive ? context.data() : nullptr, text);
}

void SpaceCreateController::serverSettingsEdited() {
    // Counted before the early return, so that every edit is noticed. A test started at generation
    // 7 that sees one more typed character finds 8 when it ends and drops its answer.
    ++_settingsGeneration;
    // With nothing to reset, the view is not rebuilt on each key press.
    if (connectionTestStatus == ConnectionTestStatus::idle && !connectionTestMessage)
        return;
    connectionTestStatus = ConnectionTestStatus::idle;
    connectionTestMessage.reset();
    updateView();
}

// Creates a folder named by a fresh UUID below the spaces folder. storagePath changes only after
// both mkpath calls succeed, so a failure keeps the earlier choice and shows a toast. mkpath also
// succeeds for a folder that exists, so the shared base needs no check of its own.
QCoro::Task<> SpaceCreateController::autoGenerateFolder() {
    QPointer<SpaceCreateController> self(this);
    try {
        const QString base = SpaceUtil::documentsDir() + u'/' + kSpacesFolder;
        if (!QDir().mkpath(base))
            throw std::runtime_error("无法创建文件夹 " + base.toStdString());
        const QString folder = base + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!QDir().mkpath(folder))
            throw std::runtime_error("无法创建文件夹 " + folder.toStdString());
        if (!self)
            co_return;
        storagePath = folder;
        updateView();
    } catch (...) {
        if (self)
            toast(QStringLiteral("自动生成文件夹失败: ") + spaceCreateErrorText(std::current_exception()));
    }
    co_return;
}

QCoro::Task<> SpaceCreateController::regenerateFolder() { co_await autoGenerateFolder(); }

QCoro::Task<> SpaceCreateController::selectFolder() {
    try {
        const QString chosen = folderPicker()(isActive ? context.data() : nullptr);
        // A cancelled dialog keeps the folder chosen before.
        if (chosen.isEmpty())
            co_return;
        storagePath = chosen;
        updateView();
    } catch (...) {
        toast(QStringLiteral("选择文件夹失败: ") + spaceCreateErrorText(std::current_exception()));
    }
    co_return;
}

// Nullopt is a valid choice and means a space without a server. The saved JSON is dropped since it
// describes the former type; saveServerConfig builds it anew from the inputs.
void SpaceCreateController::selectServerType(std::optional<QString> type) {
    // Compared before the assignment below, which would make the two equal.
    const bool changed = type != selectedServerType;
    selectedServerType = type;
    serverConfigJson.reset();
    if (type == u"official") {
        if (const std::optional<QString> email = officialUserEmail(); email && !email->isEmpty())
            officialEmailController->setText(*email);
    } else if (type == u"private") {
        // Fills in the selected server only while the address is empty, so an address the user
        // typed survives switching between types.
        if (!userCacheService().getServerList().isEmpty() && privateServerUrlController->text().isEmpty()) {
            const std::optional<ServerEntry> server = userCacheService().getSelectedServer();
            if (server && server->type != u"local")
                privateServerUrlController->setText(server->address.value_or(QString()));
        }
    } else if (type == u"s3") {
        if (s3SubType != u"s3")
            setS3SubType(QStringLiteral("s3"));
    }
    // Prefilling does not cover each switch: going from webdav to private with an address already
    // typed changes no input, and without this call the webdav test's success would unlock step 2
    // for the private server.
    if (changed)
        serverSettingsEdited();
    updateView();
}

void SpaceCreateController::setS3SubType(const QString &subType) {
    if (s3SubType == subType)
        return;
    s3SubType = subType;
    serverSettingsEdited();
    updateView();
}

bool SpaceCreateController::canGoToNextStep() const {
    return storagePath && !storagePath->isEmpty() && spaceName && !spaceName->isEmpty();
}

// Tells whether the chosen type has its required inputs. Passwords are tested untrimmed, as
// saveServerConfig stores them untrimmed: two blanks count as a password but not as an email. The
// S3 region is optional, a signed-in official account needs no input, and an unknown type is
// refused.
bool SpaceCreateController::canGoToStep3() const {
    if (!selectedServerType)
        return false;
    const QString &type = *selectedServerType;
    if (type == u"official")
        return isOfficialLoggedIn() ||
               (spaceCreateFilled(officialEmailController) && !officialPasswordController->text().isEmpty());
    if (type == u"private")
        return spaceCreateFilled(privateServerUrlController) && spaceCreateFilled(privateEmailController) &&
               !privatePasswordController->text().isEmpty();
    if (type == u"s3")
        return spaceCreateFilled(s3EndpointController) && spaceCreateFilled(s3AccessKeyController) &&
               spaceCreateFilled(s3SecretKeyController) && spaceCreateFilled(s3BucketController);
    if (type == u"webdav")
        return spaceCreateFilled(webdavUrlController) && spaceCreateFilled(webdavUsernameController) &&
               !webdavPasswordController->text().isEmpty();
    return false;
}

bool SpaceCreateController::canGoToStep4() const {
    return isPublic || (spaceCreateFilled(keyIdController) && spaceCreateFilled(secretController));
}

bool SpaceCreateController::isOfficialLoggedIn() const { return AccountSession::currentAccount().has_value(); }

std::optional<QString> SpaceCreateController::officialUserEmail() const {
    const std::optional<AccountRecord> account = AccountSession::currentAccount();
    if (!account)
        return std::nullopt;
    return account->email;
}

std::optional<QString> SpaceCreateController::officialUserName() const {
    const std::optional<AccountRecord> account = AccountSession::currentAccount();
    if (!account)
        return std::nullopt;
    return account->userName;
}

// Step 1 is open even with no type selected, because that creates a space without a server. Step 2
// needs both filled inputs and a success that no later edit has reset.
bool SpaceCreateController::primaryEnabled() const {
    switch (currentStep) {
    case 0:
        return canGoToNextStep();
    case 1:
        return true;
    case 2:
        return canGoToStep3() && connectionTestStatus == ConnectionTestStatus::success;
    case 3:
        return canGoToStep4();
    default:
        return false;
    }
}

void SpaceCreateController::pressPrimary() {
    // Both tests are repeated here, so a press that arrives while a space is being created does
    // nothing.
    if (!primaryEnabled() || _creating)
        return;
    if (currentStep == 3)
        fireAndForget(createSpace());
    else
        goToNextStep();
}

// Step 1 is where the paths part: no type creates the space at once, and an official server
// without a signed-in account opens the sign-in and stays on step 1, to be pressed again
// afterwards. Step 2 moves on without a check of its own and relies on primaryEnabled having been
// asked by pressPrimary.
void SpaceCreateController::goToNextStep() {
    switch (currentStep) {
    case 0:
        if (!canGoToNextStep())
            return;
        currentStep = 1;
        break;
    case 1:
        if (!selectedServerType) {
            fireAndForget(createSpace());
            return;
        }
        if (*selectedServerType == u"official" && !isOfficialLoggedIn()) {
            openSignIn();
            return;
        }
        currentStep = 2;
        break;
    case 2:
        currentStep = 3;
        break;
    default:
        return;
    }
    updateView();
}

void SpaceCreateController::goToPreviousStep() {
    if (currentStep <= 0)
        return;
    --currentStep;
    updateView();
}

// Turns the inputs of the selected type into JSON text; inputs of the other types are left out
// even if filled. Addresses, names and S3 keys are trimmed, passwords are kept exactly as typed.
// The official credentials come from officialCredentials, which the page and the dialog answer
// differently.
void SpaceCreateController::saveServerConfig() {
    if (!selectedServerType) {
        serverConfigJson.reset();
        return;
    }
    const QString &type = *selectedServerType;
    Json config = Json::object();
    if (type == u"official") {
        const auto [email, password] = officialCredentials();
        config["serverUrl"] = UserServiceImpl::apiServerUrl();
        config["email"] = email;
        config["password"] = password;
    } else if (type == u"private") {
        config["serverUrl"] = privateServerUrlController->text().trimmed();
        config["email"] = privateEmailController->text().trimmed();
        config["password"] = privatePasswordController->text();
    } else if (type == u"s3") {
        config["endpoint"] = s3EndpointController->text().trimmed();
        config["accessKey"] = s3AccessKeyController->text().trimmed();
        config["secretKey"] = s3SecretKeyController->text().trimmed();
        config["bucket"] = s3BucketController->text().trimmed();
        config["region"] = s3RegionController->text().trimmed();
        config["s3SubType"] = s3SubType;
    } else if (type == u"webdav") {
        config["url"] = webdavUrlController->text().trimmed();
        config["username"] = webdavUsernameController->text().trimmed();
        config["password"] = webdavPasswordController->text();
    }
    serverConfigJson = spaceCreateJsonText(config);
}

// Tests the current inputs through a throwaway configuration and leaves the answer in
// connectionTestStatus, which primaryEnabled reads for step 2. Incomplete settings get a toast and
// leave the status as it was.
QCoro::Task<> SpaceCreateController::testConnection() {
    if (!canGoToStep3()) {
        toast(QStringLiteral("请先完成服务器配置"));
        co_return;
    }
    QPointer<SpaceCreateController> self(this);
    // Taken before the wait, to be compared with the counter after it.
    const quint64 generation = _settingsGeneration;
    connectionTestStatus = ConnectionTestStatus::testing;
    connectionTestMessage = QStringLiteral("正在测试连接...");
    updateView();
    std::exception_ptr failure;
    try {
        saveServerConfig();
        SpaceConfig config;
        // A made-up id such as test_1700000000000 keeps the test apart from _newUuid, the id the
        // real space will get.
        config.uuid = QStringLiteral("test_") + QString::number(QDateTime::currentMSecsSinceEpoch());
        config.name = spaceName;
        config.storagePath = storagePath;
        config.serverType = selectedServerType;
        config.serverConfig = serverConfigJson;
        config.createTime = Moment::now();
        co_await SpaceConnectionTest::run(std::move(config));
    } catch (...) {
        failure = std::current_exception();
    }
    // The controller may be gone after the wait, so the exception is only stored above and no
    // member is touched before this check.
    if (!self)
        co_return;
    // Counts each test that ran to its end, including those whose answer is dropped just below.
    ++_finishedTests;
    // The settings changed while the test ran: its answer is about settings no longer shown.
    if (generation != _settingsGeneration)
        co_return;
    if (failure) {
        const QString text = QStringLiteral("连接测试失败: ") + spaceCreateErrorText(failure);
        connectionTestStatus = ConnectionTestStatus::failed;
        connectionTestMessage = text;
        toast(text);
    } else {
        connectionTestStatus = ConnectionTestStatus::success;
        connectionTestMessage = QStringLiteral("连接测试成功！服务器配置正确。");
        toast(QStringLiteral("连接测试成功"));
    }
    updateView();
}

// Replaces the secret each time but fills the key id only when it is empty: an id "team" stays, an
// empty one becomes something like key_1700000000000.
void SpaceCreateController::generateKey() {
    secretController->setText(SpaceKeyGenerator::newSecret());
    if (keyIdController->text().isEmpty())
        keyIdController->setText(SpaceKeyGenerator::newKeyId(QDateTime::currentMSecsSinceEpoch()));
    updateView();
}

void SpaceCreateController::importKeyFromInput(const QString &text) {
    secretController->setText(text);
    updateView();
}

// Mind the JSON names: "secretKey" carries the key id and "secret" the secret itself. A public
// space, or a blank id or secret, leaves no key configuration, which also clears one saved
// earlier.
void SpaceCreateController::saveKeyConfig() {
    const QString keyId = keyIdController->text().trimmed();
    const QString secret = secretController->text().trimmed();
    if (isPublic || keyId.isEmpty() || secret.isEmpty()) {
        keyConfigJson.reset();
        return;
    }
    Json config = Json::object();
    config["isPublic"] = false;
    config["secretKey"] = keyId;
    config["secret"] = secret;
    keyConfigJson = spaceCreateJsonText(config);
}

// Checks the inputs again, since goToNextStep can call it straight from step 1, then stores the
// space and hands it to afterStored. On failure the wizard stays open with a toast and can be
// pressed again.
QCoro::Task<> SpaceCreateController::createSpace() {
    if (_creating)
        co_return;
    if (!canGoToNextStep()) {
        toast(QStringLiteral("请完成文件夹配置"));
        co_return;
    }
    if (selectedServerType && (currentStep == 2 || currentStep == 3)) {
        if (currentStep == 2 && !canGoToStep3()) {
            toast(QStringLiteral("请完成服务器配置"));
            co_return;
        }
        saveServerConfig();
    }
    if (currentStep == 3) {
        if (!canGoToStep4()) {
            toast(QStringLiteral("请完成密钥配置"));
            co_return;
        }
        saveKeyConfig();
    }
    QPointer<SpaceCreateController> self(this);
    // Set only after the last early return above and cleared once the work ends, whether it failed
    // or not; otherwise the primary button would stay dead.
    _creating = true;
    SpaceConfig config;
    config.uuid = _newUuid;
    config.name = spaceName;
    config.storagePath = storagePath;
    config.serverType = selectedServerType;
    // Without a server the space has neither server nor key settings, whatever the inputs hold.
    config.serverConfig = selectedServerType ? serverConfigJson : std::nullopt;
    config.keyConfig = selectedServerType ? keyConfigJson : std::nullopt;
    config.createTime = Moment::now();
    std::exception_ptr failure;
    try {
        // Storing and afterStored can fail separately. If addConfig worked and afterStored threw,
        // the next press skips addConfig and only repeats afterStored, so the space is not added
        // twice.
        if (!_stored) {
            co_await SpaceConfigService::instance().addConfig(config);
            if (self)
                _stored = true;
        }
        if (self)
            co_await afterStored(config);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _creating = false;
    if (failure) {
        toast(QStringLiteral("创建失败: ") + spaceCreateErrorText(failure));
        updateView();
        co_return;
    }
    // If the view is no longer active, the space stays stored and nothing is closed.
    if (isActive)
        closeWithTrue();
}

// Carries the wizard's progress into the controller that replaces it, so that the user stays on
// the same step with the same inputs.
void SpaceCreateController::takeOver(SpaceCreateController *previous) {
    currentStep = previous->currentStep;
    storagePath = previous->storagePath;
    spaceName = previous->spaceName;
    selectedServerType = previous->selectedServerType;
    serverConfigJson = previous->serverConfigJson;
    keyConfigJson = previous->keyConfigJson;
    s3SubType = previous->s3SubType;
    isPublic = previous->isPublic;
    connectionTestStatus = previous->connectionTestStatus;
    connectionTestMessage = previous->connectionTestMessage;
    // The uuid and _stored belong together: with _stored true and a new uuid, createSpace would
    // skip addConfig and pass afterStored an id that was never added.
    _newUuid = previous->_newUuid;
    _stored = previous->_stored;
    _settingsGeneration = previous->_settingsGeneration;
    // The same input objects, so that typed text stays with the fields bound to them.
    DesktopTextController **mine[] = {&nameController,          &officialEmailController,  &officialPasswordController,
                                      &privateServerUrlController, &privateEmailController, &privatePasswordController,
                                      &s3EndpointController,    &s3AccessKeyController,    &s3SecretKeyController,
                                      &s3BucketController,      &s3RegionController,       &webdavUrlController,
                                      &webdavUsernameController, &webdavPasswordController, &keyIdController,
                                      &secretController};
    DesktopTextController *theirs[] = {previous->nameController,          previous->officialEmailController,
                                       previous->officialPasswordController, previous->privateServerUrlController,
                                       previous->privateEmailController,   previous->privatePasswordController,
                                       previous->s3EndpointController,     previous->s3AccessKeyController,
                                       previous->s3SecretKeyController,    previous->s3BucketController,
                                       previous->s3RegionController,       previous->webdavUrlController,
                                       previous->webdavUsernameController, previous->webdavPasswordController,
                                       previous->keyIdController,          previous->secretController};
    // Pairs the arrays by index, so both must list the same 16 inputs in the same order; a new
    // input has to go into both. The entries of mine are pointers to the members, which lets the
    // loop replace the members themselves.
    for (std::size_t i = 0; i < std::size(mine); ++i) {
        (*mine[i])->deleteLater();
        *mine[i] = theirs[i];
        // Without the disconnect, typing would still run the former controller's handlers; without
        // the new parent, the inputs would be deleted along with it.
        theirs[i]->disconnect(previous);
        theirs[i]->setParent(this);
    }
    // The constructor's connections were to the inputs just discarded, so the adopted ones need
    // their own.
    connectInputs();
}

// The page.

void DesktopSpaceCreateController::onReplace(QWidget *, ui::MvcController *previous) {
    // The cast gives null for a controller of another kind. Taking over from itself would delete
    // the inputs still in use, hence the second test.
    if (auto *old = qobject_cast<SpaceCreateController *>(previous); old && old != this)
        takeOver(old);
}

void DesktopSpaceCreateController::openSignIn() {
    if (isActive && context)
        fireAndForget(Routes::of(context).push(QStringLiteral("/login")));
}

std::pair<QString, QString> DesktopSpaceCreateController::officialCredentials() const {
    // A signed-in account gives its email with an empty password; the typed pair counts only when
    // nobody is signed in.
    if (isOfficialLoggedIn())
        return {officialUserEmail().value_or(QString()), QString()};
    return {officialEmailController->text().trimmed(), officialPasswordController->text()};
}

// The page makes the new space the current one. An exception here reaches createSpace, which keeps
// the wizard open.
QCoro::Task<> DesktopSpaceCreateController::afterStored(SpaceConfig config) {
    co_await SpaceConfigService::instance().updateCurrentSpace(config.uuidText());
}

void DesktopSpaceCreateController::closeWithTrue() {
    // Passes true to the route's opener as the sign that a space was created.
    if (context)
        Routes::of(context).pop(true);
}

// The dialog.

void CreateSpaceDialogController::openSignIn() {
    if (isActive && context)
        showLoginDialog(context);
}

// The dialog reads the account alone and ignores the typed official fields, since goToNextStep
// lets an official server past step 1 only with a signed-in account.
std::pair<QString, QString> CreateSpaceDialogController::officialCredentials() const {
    return {officialUserEmail().value_or(QString()), QString()};
}

// Unlike the page, the dialog leaves the current space unchanged. It starts the first sync without
// waiting, so a slow or failing sync neither delays closing nor shows up as a failed creation.
QCoro::Task<> CreateSpaceDialogController::afterStored(SpaceConfig config) {
    toast(QStringLiteral("创建成功"));
    _triggerSync(std::move(config));
    co_return;
}

void CreateSpaceDialogController::closeWithTrue() {
    if (onClose)
        onClose(true);
}

void CreateSpaceDialogController::_triggerSync(SpaceConfig config) {
    // A space without a server has nothing to sync with.
    if (config.serverType.value_or(QString()).isEmpty())
        return;
    fireAndForget(spaceCreateSync(config.uuidText()));
}

} // namespace zorv
