/*
 * Runs the dialog that shows or edits the sync server and encryption key of one space. The
 * controller loads the space's stored settings into text controllers, and the view turns that
 * state into widgets. An edit of a server setting drops the last connection test, and a server
 * other than the official one needs a passed test before the key step and before saving. Saving
 * stores the configuration first and then packs local data and starts syncing, so a failure in
 * that second part leaves the new settings stored. Controller and view meet in updateView() and
 * build(), which replaces widgets when the layout has to change and otherwise refreshes button
 * states. Work that waits checks a QPointer afterwards, because the dialog can be gone by then.
 */
#include "features/settings/desktop/space/dialogs/server_config_dialog.h"
#include "moc_server_config_dialog.cpp"

#include "core/cache/data_cache_service.h"
#include "core/space/space_config_service.h"
#include "features/sync/service/sync_service.h"
#include "features/sync/service/zorvkeep_service.h"
#include "features/account/service/user_service.h"
#include "features/settings/ui/space/create/space_connection_test.h"
#include "features/settings/ui/space/create/space_create_widgets.h"
#include "features/settings/ui/space/dialogs/space_dialog_frame.h"
#include "kit/settings/settings_controls.h"
#include "kit/settings/settings_panel.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/text_scale.h"
#include "features/account/ui/account_session.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QClipboard>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace zorv {

namespace {

// A missing member and one of another type both give an empty string, so a number stored under
// "region" leaves its input blank and does not throw.
QString serverDialogText(const Json &j, const char *key) {
    return j.contains(key) && j[key].is_string() ? QString::fromStdString(j[key].get<std::string>()) : QString();
}

// One "•" per character, "-" for an empty value.
const QString kServerDialogUnread = QStringLiteral("无法读取");

// The length counts UTF-16 units: "abc" gives three bullets, and a character outside the basic
// plane gives two.
QString serverDialogMask(const QString &value) { return value.isEmpty() ? QStringLiteral("-") : QString(value.size(), QChar(0x2022)); }

// Blanks alone do not count as filled. This matches the JSON builders, which trim, so a field of
// three spaces would be stored as an empty value.
bool serverDialogFilled(const DesktopTextController *c) { return !c->text().trimmed().isEmpty(); }

// Scrolls a new scroll area to the offset of the one it replaced. Its range grows only as
// its layout runs (a turn later), so the offset is put back as the range reaches it; a move
// of the user's own stops that.
void serverDialogKeepScrollOffset(QScrollArea *scroll, int offset) {
    QScrollBar *bar = scroll->verticalScrollBar();
    // A new area starts at 0, so that offset needs no work.
    if (offset <= 0 || !bar)
        return;
    // setValue() clamps to the present range, so reading the value back tells whether the range
    // already reaches the offset.
    bar->setValue(offset);
    if (bar->value() == offset)
        return;
    // Both handlers must end both connections, and a handle exists only once connect() has
    // returned. The shared holders let the handlers see handles that are filled in afterwards.
    auto follow = std::make_shared<QMetaObject::Connection>();
    auto stop = std::make_shared<QMetaObject::Connection>();
    *follow = QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, offset, follow, stop](int, int max) {
        // With offset 300, a first range of 120 puts the bar at 120; when the range grows to 480
        // the bar goes to 300 and both connections end.
        bar->setValue(std::min(offset, max));
        if (max >= offset) {
            QObject::disconnect(*follow);
            QObject::disconnect(*stop);
        }
    });
    *stop = QObject::connect(bar, &QScrollBar::actionTriggered, bar, [follow, stop](int) {
        // actionTriggered comes from the wheel, keys and dragging but not from setValue(), so the
        // restoring above does not stop itself.
        QObject::disconnect(*follow);
        QObject::disconnect(*stop);
    });
}

// Three columns of cards 8 apart, each 2.5 times as wide as high; one column in a narrow dialog,
// and fewer columns while a card's title would not fit (a larger font size).
class ServerDialogGrid : public QWidget {
public:
    // Column count and card height depend on textScale() as well as on the width, so a theme
    // change works them out again even when the grid keeps its size.
    ServerDialogGrid() {
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
            updateGeometry();
            placeCards();
        });
    }
    // The grid becomes the parent and so the owner of the card. Adding does not place it: that
    // happens at the next resize or theme change, so cards are added before the grid is laid out.
    void add(QWidget *card) {
        card->setParent(this);
        _cards.append(card);
    }
    bool hasHeightForWidth() const override { return true; }
    // Rows round up. At width 600 and normal text size, three columns give cards 194 wide and 77
    // high; four cards need (4 + 2) / 3 = 2 rows, so 2 * 77 + 8 = 162. Without cards the height is
    // 0.
    int heightForWidth(int w) const override {
        const int columns = columnsFor(w);
        const int cardH = cardHeight(w, columns);
        const int rows = (int(_cards.size()) + columns - 1) / columns;
        return rows * cardH + std::max(0, rows - 1) * 8;
    }
    QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }

protected:
    void resizeEvent(QResizeEvent *) override { placeCards(); }

private:
    void placeCards() {
        // The minimum keeps a surrounding layout from squeezing the rows. It follows from the
        // width alone, so setting it during a resize settles and does not keep changing the
        // height.
        setMinimumHeight(heightForWidth(width()));
        const int columns = columnsFor(width());
        // The division drops the remainder: at 600 the three cards and two gaps take 598, and 2
        // pixels stay free on the right.
        const int cardW = (width() - (columns - 1) * 8) / columns;
        const int cardH = cardHeight(width(), columns);
        for (int i = 0; i < _cards.size(); ++i) {
            // The fixed height comes first because setGeometry() respects the card's size limits;
            // with the limit of the previous layout still in force the new height would be cut to
            // the old one.
            _cards[i]->setFixedHeight(cardH);
            // Cards fill row by row. Card 4 of a three-column grid 600 wide lands in column 1 of
            // row 1, at x 202 and y 85.
            _cards[i]->setGeometry((i % columns) * (cardW + 8), (i / columns) * (cardH + 8), cardW, cardH);
        }
    }
    // What the cards' texts need above the font size 16; at 16 and below the grid is laid out as
    // it always was.
    QSize cardMinimum() const {
        // A zero size means no demand, so at normal text size the width and the 2.5 ratio alone
        // decide.
        QSize m(0, 0);
        if (textScale() <= 1.0)
            return m;
        for (const QWidget *c : _cards)
            m = m.expandedTo(c->minimumSizeHint());
        return m;
    }
    // At width 600 with cards that need 250, three columns offer 194 and two offer 296, so the
    // result is 2. One column is accepted even if it is too narrow, which ends the loop.
    int columnsFor(int w) const {
        int columns = w < 420 ? 1 : 3;
        const int least = cardMinimum().width();
        while (columns > 1 && (w - (columns - 1) * 8) / columns < least)
            --columns;
        return columns;
    }
    // One column (a narrow dialog) takes rows of the least height, which a low window shows whole.
    int cardHeight(int w, int columns) const {
        // 56 is the floor for a card. At width 420 three columns are 134 wide and the ratio gives
        // 53, so the floor decides.
        const int least = std::max(56, cardMinimum().height());
        return columns == 1 ? least : std::max(least, int(((w - (columns - 1) * 8) / columns) / 2.5));
    }
    // The order of adding is the order on screen. The cards are child widgets, so the list holds
    // plain pointers and deletes nothing.
    QList<QWidget *> _cards;
};

} // namespace

ServerConfigDialogController::ServerConfigDialogController(QString id) : spaceId(std::move(id)) {
    // Pointers to the members, not to the controllers, so that the loop can create each object,
    // store it and connect it in one pass. A new server setting belongs in this list, or editing
    // it would leave an old test result standing.
    DesktopTextController **all[] = {&privateServerUrlController, &privateEmailController, &privatePasswordController,
                                     &s3EndpointController,       &s3AccessKeyController,  &s3SecretKeyController,
                                     &s3BucketController,         &s3RegionController,     &webdavUrlController,
                                     &webdavUsernameController,   &webdavPasswordController};
    for (DesktopTextController **c : all) {
        *c = new DesktopTextController(this);
        connect(*c, &DesktopTextController::textChanged, this, [this] { settingsEdited(); });
    }
    // The key takes no part in the connection test, so editing these two refreshes the view and
    // keeps a passed test.
    keyIdController = new DesktopTextController(this);
    secretController = new DesktopTextController(this);
    for (DesktopTextController *c : {keyIdController, secretController})
        connect(c, &DesktopTextController::textChanged, this, [this] { updateView(); });
}

// Raising the generation makes a running test outdated: one started at generation 4 finds 5 when
// it ends and its result is dropped. The status goes back to idle here, so the outdated test has
// nothing to tidy up.
void ServerConfigDialogController::settingsEdited() {
    ++_generation;
    if (connectionTestStatus != ConnectionTestStatus::idle || connectionTestMessage) {
        connectionTestStatus = ConnectionTestStatus::idle;
        connectionTestMessage.reset();
    }
    updateView();
}

// A null widget is passed when the controller is not active, so the stored context is used only
// while the view is in use.
void ServerConfigDialogController::toast(const QString &text) const {
    SettingsToast::show(isActive ? context.data() : nullptr, text);
}

// The account is looked up at every call and not kept, so signing in or out shows at the next
// build().
bool ServerConfigDialogController::isOfficialLoggedIn() const { return AccountSession::currentAccount().has_value(); }

std::optional<QString> ServerConfigDialogController::officialUserEmail() const {
    const auto a = AccountSession::currentAccount();
    return a ? std::optional<QString>(a->email) : std::nullopt;
}

std::optional<QString> ServerConfigDialogController::officialUserName() const {
    const auto a = AccountSession::currentAccount();
    return a ? std::optional<QString>(a->userName) : std::nullopt;
}

// The member is a dotted path into the space's settings, such as "serverConfig.password". Before a
// space is loaded the answer is false.
bool ServerConfigDialogController::secretUnread(const QString &member) const {
    return space && SpaceConfigService::instance().secretUnread(space->uuidText(), member);
}

// Goes by the stored server type, not the selected one, because an unreadable secret belongs to
// the settings on disk; picking another card does not make the notice go away. The encryption key
// counts only while the space is not public.
std::optional<QString> ServerConfigDialogController::keyNotice() const {
    if (!space)
        return std::nullopt;
    const QString type = space->serverType.value_or(QString());
    const bool serverSecret = type == u"s3" ? secretUnread(QStringLiteral("serverConfig.secretKey"))
                                            : (type == u"private" || type == u"webdav") && secretUnread(QStringLiteral("serverConfig.password"));
    if (serverSecret || (!isPublic && secretUnread(QStringLiteral("keyConfig.secret"))))
        return SpaceConfigServiceImpl::kKeyStoreProblem;
    return std::nullopt;
}

void ServerConfigDialogController::onInit(QWidget *, ui::MvcView *) { fireAndForget(loadSpace()); }

QCoro::Task<> ServerConfigDialogController::loadSpace() {
    if (spaceId.isEmpty()) {
        updateView();
        co_return;
    }
    // The dialog can close during the query and take this controller with it. After the wait no
    // member may be touched until the pointer has been checked.
    QPointer<ServerConfigDialogController> self(this);
    setIsLoading(true);
    updateView();
    try {
        std::optional<SpaceConfig> loaded = co_await SpaceConfigService::instance().queryConfig(spaceId);
        if (!self)
            co_return;
        if (!loaded) {
            toast(QStringLiteral("空间不存在"));
        } else {
            // The space is set first because secretUnread() and _loadExistingConfig() both read
            // it.
            space = loaded;
            selectedServerType = space->serverType;
            // Remembers the state at load time on purpose for the later checks: if the key store
            // recovers while the dialog is open, the secret field is still empty and the stored
            // key still has to be protected.
            encryptionKeyUnread = secretUnread(QStringLiteral("keyConfig.secret"));
            _loadExistingConfig();
        }
    } catch (...) {
        // An exception can also arrive after the dialog is gone, so this path needs the same check
        // before the toast.
        if (!self)
            co_return;
        toast(QStringLiteral("加载空间详情失败: ") + describeException(std::current_exception()).text);
    }
    setIsLoading(false);
    // Loading filled inputs: that is no edit of a tested setting.
    connectionTestStatus = ConnectionTestStatus::idle;
    // Each setText() above ran settingsEdited(), so status and message are cleared once loading is
    // over.
    connectionTestMessage.reset();
    updateView();
}

void ServerConfigDialogController::_loadExistingConfig() {
    if (!space || space->serverConfig.value_or(QString()).isEmpty())
        return;
    try {
        const Json j = Json::parse(space->serverConfig->toStdString()); // own data: our space settings
        // Valid JSON that is not an object, such as a list, is ignored. Only the inputs of the
        // stored type are filled; those of the other types stay empty.
        if (j.is_object()) {
            const QString type = space->serverType.value_or(QString());
            if (type == u"private") {
                privateServerUrlController->setText(serverDialogText(j, "serverUrl"));
                privateEmailController->setText(serverDialogText(j, "email"));
                privatePasswordController->setText(serverDialogText(j, "password"));
            } else if (type == u"s3") {
                s3EndpointController->setText(serverDialogText(j, "endpoint"));
                s3AccessKeyController->setText(serverDialogText(j, "accessKey"));
                s3SecretKeyController->setText(serverDialogText(j, "secretKey"));
                s3BucketController->setText(serverDialogText(j, "bucket"));
                s3RegionController->setText(serverDialogText(j, "region"));
            } else if (type == u"webdav") {
                webdavUrlController->setText(serverDialogText(j, "url"));
                webdavUsernameController->setText(serverDialogText(j, "username"));
                webdavPasswordController->setText(serverDialogText(j, "password"));
            }
        }
    } catch (...) {
        // An unreadable configuration leaves the inputs empty.
    }
    // Stands outside the try block, so a server configuration that cannot be parsed does not keep
    // the key settings from loading.
    _loadKeyConfig();
}

void ServerConfigDialogController::_loadKeyConfig() {
    // Public is the starting point, and it holds when there is no key configuration or it is not
    // an object.
    isPublic = true;
    if (!space || space->keyConfig.value_or(QString()).isEmpty())
        return;
    try {
        const Json j = Json::parse(space->keyConfig->toStdString()); // own data: our space settings
        if (!j.is_object())
            return;
        // Only a real boolean false makes the space non-public. A missing member, or the text
        // "false", counts as public.
        isPublic = !j.contains("isPublic") || !j["isPublic"].is_boolean() || j["isPublic"].get<bool>();
        if (!isPublic) {
            // Mind the member names: "secretKey" holds the key's identifier and "secret" holds the
            // key itself. saveKeyConfig() writes them the same way round.
            keyIdController->setText(serverDialogText(j, "secretKey"));
            secretController->setText(serverDialogText(j, "secret"));
        }
    } catch (...) {
        isPublic = true;
    }
}

// Tapping the card that is already selected also drops a test result, as the old and new type are
// not compared. The inputs of the other types keep their text, so switching back finds it again.
void ServerConfigDialogController::selectServerType(std::optional<QString> type) {
    selectedServerType = type;
    settingsEdited();
}

// The official service needs a signed-in account and no input. For S3 the region may stay blank,
// and a type outside these four cannot be saved.
bool ServerConfigDialogController::canSave() const {
    const QString t = selectedServerType.value_or(QString());
    if (!selectedServerType)
        return false;
    if (t == u"official")
        return isOfficialLoggedIn();
    if (t == u"private")
        return serverDialogFilled(privateServerUrlController) && serverDialogFilled(privateEmailController) &&
               serverDialogFilled(privatePasswordController);
    if (t == u"s3")
        return serverDialogFilled(s3EndpointController) && serverDialogFilled(s3AccessKeyController) &&
               serverDialogFilled(s3SecretKeyController) && serverDialogFilled(s3BucketController);
    if (t == u"webdav")
        return serverDialogFilled(webdavUrlController) && serverDialogFilled(webdavUsernameController) &&
               serverDialogFilled(webdavPasswordController);
    return false;
}

// The official service has no connection test, so a signed-in account is enough for it. For the
// other types one edit after a passed test closes the way again, since settingsEdited() resets the
// status.
bool ServerConfigDialogController::canGoToNextStep() const {
    return canSave() && (selectedServerType == u"official" || connectionTestStatus == ConnectionTestStatus::success);
}

// The identifier is needed even when the stored secret is kept, because saveKeyConfig() writes it
// and the store files the kept key under it.
bool ServerConfigDialogController::canSaveKeyConfig() const {
    // An empty secret field keeps a stored key that could not be read.
    return isPublic || (serverDialogFilled(keyIdController) && (serverDialogFilled(secretController) || encryptionKeyUnread));
}

// Used by the test and by the save, so what was tested is what gets stored. The member names must
// match those read in _loadExistingConfig(). Values are trimmed, which also removes blanks around
// a password.
QString ServerConfigDialogController::_buildServerConfigJson() const {
    const QString t = selectedServerType.value_or(QString());
    Json c = Json::object();
    if (t == u"official") {
        // The address and the email come from the account services, and no password is written for
        // this type.
        c["serverUrl"] = UserServiceImpl::apiServerUrl();
        c["email"] = officialUserEmail().value_or(QString());
    } else if (t == u"private") {
        c["serverUrl"] = privateServerUrlController->text().trimmed();
        c["email"] = privateEmailController->text().trimmed();
        c["password"] = privatePasswordController->text().trimmed();
    } else if (t == u"s3") {
        c["endpoint"] = s3EndpointController->text().trimmed();
        c["accessKey"] = s3AccessKeyController->text().trimmed();
        c["secretKey"] = s3SecretKeyController->text().trimmed();
        c["bucket"] = s3BucketController->text().trimmed();
        c["region"] = s3RegionController->text().trimmed();
    } else if (t == u"webdav") {
        c["url"] = webdavUrlController->text().trimmed();
        c["username"] = webdavUsernameController->text().trimmed();
        c["password"] = webdavPasswordController->text().trimmed();
    }
    return QString::fromStdString(c.dump());
}

std::optional<QString> ServerConfigDialogController::saveKeyConfig() const {
    const QString keyId = keyIdController->text().trimmed();
    const QString secret = secretController->text().trimmed();
    // A key that could not be read is kept by leaving it out: the store keeps it under the
    // identifier given here.
    const bool keepsUnread = secret.isEmpty() && encryptionKeyUnread;
    if (isPublic || keyId.isEmpty() || (secret.isEmpty() && !keepsUnread))
        return space ? space->keyConfig : std::nullopt;
    Json k = Json::object();
    k["isPublic"] = false;
    k["secretKey"] = keyId;
    // For identifier "k1", a blank field and an unreadable key the result holds isPublic false and
    // secretKey "k1" without a "secret" member. Writing an empty secret instead would read as a
    // value and not as a key left out.
    if (!keepsUnread)
        k["secret"] = secret;
    return QString::fromStdString(k.dump());
}

QCoro::Task<> ServerConfigDialogController::testConnection() {
    if (!canSave()) {
        toast(QStringLiteral("请先完成服务器配置"));
        co_return;
    }
    QPointer<ServerConfigDialogController> self(this);
    // The settings under test are identified by this number, which is compared with the current
    // one when the test ends.
    const quint64 generation = _generation;
    connectionTestStatus = ConnectionTestStatus::testing;
    connectionTestMessage = QStringLiteral("正在测试连接...");
    updateView();
    std::exception_ptr failure;
    try {
        SpaceConfig temp;
        // The test works on a temporary space with an identifier made from the clock, such as
        // "test_" and the milliseconds, so it does not run under the identifier of the real space.
        temp.uuid = QStringLiteral("test_") + QString::number(QDateTime::currentMSecsSinceEpoch());
        const QString name = space ? space->name.value_or(QString()) : QString();
        temp.name = name.isEmpty() ? QStringLiteral("测试空间") : name;
        // The path comes from the loaded space, while the type and the server settings come from
        // what is on screen and may not be saved yet.
        temp.storagePath = space ? space->storagePath : std::nullopt;
        temp.serverType = selectedServerType;
        temp.serverConfig = _buildServerConfigJson();
        temp.createTime = Moment::now();
        co_await SpaceConnectionTest::run(std::move(temp));
    } catch (...) {
        // Kept and not handled here, so that success and failure pass through the same two checks
        // below.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Counts outdated tests too, so it tells how many runs ended and not how many gave a result.
    ++_finishedTests;
    // The settings changed during the test. settingsEdited() has already put the status back to
    // idle, and a late success here would unlock the next step for untested settings.
    if (generation != _generation)
        co_return;
    if (failure) {
        const QString text = QStringLiteral("连接测试失败: ") + describeException(failure).text;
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

void ServerConfigDialogController::goToNextStep() {
    // The conditions are checked again here and not left to the button, whose enabled state is
    // only as fresh as the last build().
    if (currentStep != 0 || !canGoToNextStep())
        return;
    currentStep = 1;
    updateView();
}

// Going back keeps the inputs and the test result, so the next step stays open as long as nothing
// is edited.
void ServerConfigDialogController::goToPreviousStep() {
    if (currentStep != 1)
        return;
    currentStep = 0;
    updateView();
}

// Replaces whatever secret is in the field, but fills the identifier only when it is empty, so one
// typed by the user stays.
void ServerConfigDialogController::generateKey() {
    secretController->setText(SpaceKeyGenerator::newSecret());
    if (keyIdController->text().isEmpty())
        keyIdController->setText(SpaceKeyGenerator::newKeyId(QDateTime::currentMSecsSinceEpoch()));
    updateView();
}

// Takes the text as it is; blanks around it go when saveKeyConfig() trims. The identifier is not
// part of the import and keeps its value.
void ServerConfigDialogController::importKeyFromInput(const QString &text) {
    secretController->setText(text);
    updateView();
}

QCoro::Task<> ServerConfigDialogController::saveConfig() {
    // Stops a second click while a save runs. Nothing waits between this check and setting the
    // flag, so two calls cannot both get through.
    if (_saving)
        co_return;
    if (!space || !selectedServerType) {
        toast(QStringLiteral("空间不存在"));
        co_return;
    }
    if (!canSave()) {
        toast(QStringLiteral("请填写完整配置信息"));
        co_return;
    }
    // The view blocks this way too, but an edit can reset the test between the steps, so the save
    // itself insists on a passed test.
    if (selectedServerType != u"official" && connectionTestStatus != ConnectionTestStatus::success) {
        toast(QStringLiteral("请先通过连接测试"));
        co_return;
    }
    if (!canSaveKeyConfig()) {
        toast(QStringLiteral("请完成密钥配置"));
        co_return;
    }
    // The data encrypted with a key that could not be read would be lost under a new one,
    // also when the key store has come back since the dialog loaded.
    if (!isPublic && serverDialogFilled(secretController) && encryptionKeyUnread) {
        toast(kKeepUnreadKey);
        co_return;
    }
    QPointer<ServerConfigDialogController> self(this);
    // Changes go into a copy. If the update fails, the loaded space still matches what is stored,
    // and later checks do not run on unsaved values.
    SpaceConfig changed = *space;
    changed.serverType = selectedServerType;
    changed.serverConfig = _buildServerConfigJson();
    changed.keyConfig = saveKeyConfig();
    _saving = true;
    try {
        co_await SpaceConfigService::instance().updateConfig(changed);
    } catch (...) {
        if (self) {
            // Without clearing the flag a failed save would block every later attempt in this
            // dialog.
            _saving = false;
            toast(QStringLiteral("保存配置失败: ") + describeException(std::current_exception()).text);
        }
        co_return;
    }
    if (!self)
        co_return;
    // From here on the new settings are the stored ones, whatever happens to the sync work that
    // follows.
    space = changed;
    // The flag stays set during packing and syncing, so a second save cannot overlap with them. It
    // is cleared only if the controller outlived the wait, since success usually closes the
    // dialog.
    co_await _packAndCreateSyncTask(changed);
    if (self)
        _saving = false;
}

// Runs after the configuration is stored and does not undo it on failure. The space is taken by
// value, so the coroutine has its own copy across its waits.
QCoro::Task<> ServerConfigDialogController::_packAndCreateSyncTask(SpaceConfig saved) {
    QPointer<ServerConfigDialogController> self(this);
    // Taken before the first wait, as the context may no longer be usable later. It becomes null
    // by itself when the widget is deleted.
    QPointer<QWidget> where(isActive ? context.data() : nullptr);
    updateView();
    QPointer<QWidget> loading(SettingsToast::showLoading(where, QStringLiteral("正在保存配置...")));
    const QString uuid = saved.uuidText();
    // Carries the error text out of the catch block, because C++ does not allow co_await inside a
    // handler and the failure branch below waits for an answer from the user.
    std::optional<QString> failure;
    try {
        DataCacheServiceImpl cache(uuid);
        // Packing goes before the upload task is requested. A false result means there was nothing
        // to pack; it is logged and the work goes on.
        const bool packed = co_await cache.packLocalData();
        LogUtil::print(packed ? QStringLiteral("✅ 数据打包成功") : QStringLiteral("ℹ️ 没有数据需要打包"));
        const QString task = co_await SyncServiceImpl::getInstance(uuid).syncCachedData();
        // An empty task name means no upload task was made, and the sync timer is started in its
        // place.
        if (!task.isEmpty()) {
            LogUtil::print(QStringLiteral("✅ 已创建数据上传任务: ") + task);
        } else {
            co_await SyncServiceImpl::getInstance(uuid).startSyncTimer();
            LogUtil::print(QStringLiteral("ℹ️ 已启动同步定时器"));
        }
        // A false result is only logged. The failure branch is reached by exceptions alone.
        const bool started = co_await ZorvkeepServiceImpl::getInstance(uuid).initializeClient();
        LogUtil::print(started ? QStringLiteral("✅ 已启动 zorvkeep 消息定时器") : QStringLiteral("⚠️ zorvkeep 客户端初始化失败"));
        QTimer pause;
        pause.setSingleShot(true);
        // Leaves the loading notice up for another half second. The timer is started before the
        // wait, since awaiting a stopped timer would not pause.
        pause.start(500);
        co_await pause;
    } catch (...) {
        failure = describeException(std::current_exception()).text;
    }
    if (failure) {
        // Removed before the controller is checked, so the notice goes away even when the dialog
        // closed during the work.
        if (loading)
            SettingsToast::remove(loading);
        if (!self)
            co_return;
        updateView();
        toast(QStringLiteral("操作失败: ") + *failure);
        // The question below needs a live parent widget; without one the toast is the last word.
        if (!isActive || !where)
            co_return;
        DesktopConfirmOptions options;
        options.cancelText = QStringLiteral("留在当前页面");
        const QString message = QStringLiteral("配置已保存成功，但数据打包或同步任务创建失败：") + *failure +
                                QStringLiteral("\n\n您可以稍后在同步面板手动同步数据。");
        const std::optional<bool> close =
            co_await DesktopConfirmDialog::show(where, QStringLiteral("配置已保存"), message, QStringLiteral("关闭"), options);
        // Closes only on a clear yes. Staying gives false and a dismissed question gives no value,
        // and both leave the dialog open. The controller is checked once more because the question
        // was another wait.
        if (close == true && self && onClose)
            onClose();
        co_return;
    }
    if (loading)
        SettingsToast::remove(loading);
    if (!self)
        co_return;
    toast(QStringLiteral("配置保存成功"));
    // Comes last because closing can destroy this controller, so no member may be used after it.
    if (isActive && onClose)
        onClose();
}

// ---- view

ServerConfigDialog::ServerConfigDialog(ServerConfigDialogController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ServerConfigDialog"));
    QPointer<ServerConfigDialogController> guard(controller);
    // The names are the keys of _fields and must match those passed to addField(). The last column
    // hides the typed text.
    const struct {
        const char *name;
        DesktopTextController *input;
        bool obscured;
    } inputs[] = {
        {"privateServerUrl", controller->privateServerUrlController, false},
        {"privateEmail", controller->privateEmailController, false},
        {"privatePassword", controller->privatePasswordController, true},
        {"s3Endpoint", controller->s3EndpointController, false},
        {"s3AccessKey", controller->s3AccessKeyController, false},
        {"s3SecretKey", controller->s3SecretKeyController, true},
        {"s3Bucket", controller->s3BucketController, false},
        {"s3Region", controller->s3RegionController, false},
        {"webdavUrl", controller->webdavUrlController, false},
        {"webdavUsername", controller->webdavUsernameController, false},
        {"webdavPassword", controller->webdavPasswordController, true},
        {"keyId", controller->keyIdController, false},
        {"secret", controller->secretController, true},
    };
    // The fields are made once and kept for the life of the dialog, hidden while not in use.
    // build() moves them into new content and back, so they are not recreated with it.
    for (const auto &in : inputs) {
        DesktopTextField *f = spaceWizardField(in.input, {}, {}, {}, in.obscured);
        f->setObjectName(QString::fromLatin1(in.name));
        f->setParent(this);
        f->hide();
        _fields.insert(QString::fromLatin1(in.name), f);
    }
    DesktopTextField *secret = _fields.value(QStringLiteral("secret"));
    DesktopButton *reveal = settingsIconButton(QStringLiteral("eye"), QStringLiteral("显示密钥"), [guard] {
        if (guard) {
            guard->showSecret = !guard->showSecret;
            guard->updateView();
        }
    });
    reveal->setObjectName(QStringLiteral("SpaceSecretReveal"));
    attachSettingsFieldButtons(secret, {reveal});
    _body = mountSpaceDialogFrame(this, QStringLiteral("服务器配置"), 700, 600);
    _body->layout()->setSpacing(0);
}

// The constructor takes only this controller type, which is what makes the static cast valid. A
// null controller stays null, and build() checks for that.
ServerConfigDialogController *ServerConfigDialog::serverController() const {
    return static_cast<ServerConfigDialogController *>(controller());
}

QStringList ServerConfigDialog::texts() const { return spaceDialogTexts(_content, true); }

// Looks inside the current content, which the footer is not part of; footer buttons are found
// through footerButton().
QWidget *ServerConfigDialog::part(const QString &name) const { return _content ? _content->findChild<QWidget *>(name) : nullptr; }

// Buttons are found by object name, which build() sets to the visible label. A changed label has
// to be changed in the lookups as well.
DesktopButton *ServerConfigDialog::footerButton(const QString &label) const {
    return _footer ? _footer->findChild<DesktopButton *>(label) : nullptr;
}

// Takes the fields back from the content about to be deleted. Deleting a widget deletes its
// children, so skipping this would destroy the fields and leave dangling pointers in _fields.
void ServerConfigDialog::keepFields() {
    for (DesktopTextField *f : std::as_const(_fields))
        if (f->parentWidget() != this) {
            f->hide();
            f->setParent(this);
        }
}

// Adding the field to the column's layout moves it from the dialog into the new content, until
// keepFields() brings it back.
void ServerConfigDialog::addField(QVBoxLayout *column, const QString &name, const QString &label, const QString &hint,
                                  const QString &icon) {
    DesktopTextField *f = _fields.value(name);
    spaceWizardShowField(f, label, hint, icon);
    column->addWidget(f);
}

void ServerConfigDialog::build() {
    ServerConfigDialogController *c = serverController();
    if (!c)
        return;
    // Set before the shape is compared, because showSecret is not part of the shape: the eye
    // button changes the field in place and rebuilds nothing.
    _fields.value(QStringLiteral("secret"))->edit()->setEchoMode(c->showSecret ? QLineEdit::Normal : QLineEdit::Password);
    // Holds the state that decides which widgets exist. Typed text is left out, so typing does not
    // replace the field that has the focus. New state that changes the layout has to be added
    // here, or the old widgets stay. The separator keeps neighbouring values apart, so "ab" and
    // "c" differ from "a" and "bc".
    const QString shape = QStringList{c->isLoading() ? QStringLiteral("L") : QStringLiteral("-"),
                                      c->space ? c->space->serverType.value_or(QStringLiteral("-")) : QStringLiteral("none"),
                                      c->selectedServerType.value_or(QStringLiteral("-")), QString::number(c->currentStep),
                                      c->isPublic ? QStringLiteral("p") : QStringLiteral("k"),
                                      connectionTestStatusText(c->connectionTestStatus), c->connectionTestMessage.value_or(QString()),
                                      c->isOfficialLoggedIn() ? QStringLiteral("in") : QStringLiteral("out")}
                              .join(QChar(0x1f));
    // Same layout as before: only the button states can have changed. A button of another step is
    // not found and is skipped.
    if (_content && shape == _shape) {
        if (_test)
            _test->setEnabled(c->canSave());
        if (DesktopButton *next = footerButton(QStringLiteral("下一步")))
            next->setEnabled(c->canGoToNextStep());
        if (DesktopButton *save = footerButton(QStringLiteral("保存配置")))
            save->setEnabled(c->canSaveKeyConfig());
        return;
    }
    _shape = shape;
    // A coarser key than the shape. When a test goes from running to passed the shape changes and
    // the content is rebuilt, but the form stays the same, so the scroll offset is kept; another
    // server type or step starts at the top.
    const QString form = QStringList{c->isViewMode() ? QStringLiteral("v") : QStringLiteral("e"), QString::number(c->currentStep),
                                     c->selectedServerType.value_or(QStringLiteral("-"))}
                             .join(QChar(0x1f));
    const int keptOffset = _scroll && _scrollForm == form ? _scroll->verticalScrollBar()->value() : 0;
    // The old scroll area goes away with the old content, so its offset has been read above and
    // the pointer is cleared.
    _scroll = nullptr;
    // Must run before the old content is handed to deleteLater(), while the fields can still be
    // moved out.
    keepFields();
    if (_content) {
        _body->layout()->removeWidget(_content);
        // Deleted later and not at once, because this build can be running from a click on a
        // widget inside that content.
        _content->deleteLater();
    }
    if (_footer) {
        _body->layout()->removeWidget(_footer);
        _footer->deleteLater();
        _footer = nullptr;
    }
    // The test button lived in the old content. serverStep() sets it again if the new content has
    // one.
    _test = nullptr;
    _content = new QWidget;
    auto *outer = new QVBoxLayout(_content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _body->layout()->addWidget(_content);
    if (c->isLoading()) {
        outer->addWidget(settingsSpinner(28), 0, Qt::AlignCenter);
        // While loading there is no footer and no scroll area; both pointers are null and the
        // lookups cope with that.
        return;
    }
    if (!c->space) {
        outer->addStretch(1);
        outer->addWidget(settingsIcon(QStringLiteral("triangle-alert"), 64, SettingsInk::error()), 0, Qt::AlignHCenter);
        outer->addWidget(settingsText(QStringLiteral("空间不存在"), 14, 500, SettingsInk::muted()), 0, Qt::AlignHCenter);
        outer->addStretch(1);
        return;
    }
    auto *indicatorBox = new QWidget;
    auto *indicatorLayout = new QVBoxLayout(indicatorBox);
    indicatorLayout->setContentsMargins(24, 16, 24, 8);
    indicatorLayout->addWidget(new SpaceStepIndicator({QStringLiteral("服务器"), QStringLiteral("密钥")},
                                                      c->isViewMode() ? 0 : c->currentStep));
    outer->addWidget(indicatorBox);
    auto *scroll = new QScrollArea;
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *holder = new QWidget;
    auto *holderBox = new QVBoxLayout(holder);
    holderBox->setContentsMargins(24, 8, 24, 16);
    if (const std::optional<QString> notice = c->keyNotice()) {
        DesktopText *text = settingsText(*notice, 13, 500, SettingsInk::error(), 0);
        text->setObjectName(QStringLiteral("ServerKeyStoreNotice"));
        holderBox->addWidget(text);
    }
    // A space in view mode shows its server and has no way to the key step, whatever currentStep
    // says.
    holderBox->addWidget(!c->isViewMode() && c->currentStep == 1 ? keyStep() : serverStep());
    holderBox->addStretch(1);
    scroll->setWidget(holder);
    outer->addWidget(scroll, 1);
    _scroll = scroll;
    _scrollForm = form;
    serverDialogKeepScrollOffset(scroll, keptOffset);

    // The buttons' callbacks hold guarded pointers and check them, since the dialog or the
    // controller can go before a callback runs.
    QPointer<ServerConfigDialogController> guard(c);
    QPointer<ServerConfigDialog> self(this);
    _footer = new QWidget;
    auto *row = new QHBoxLayout(_footer);
    row->setContentsMargins(24, 12, 24, 20);
    row->setSpacing(12);
    // The object name is what footerButton() searches for, so a button that skips this helper
    // would not have its enabled state refreshed.
    auto named = [](DesktopButton *b, const QString &label) {
        b->setObjectName(label);
        b->setFixedHeight(40);
        return b;
    };
    if (c->isViewMode()) {
        row->addStretch(1);
        row->addWidget(named(settingsButton({.kind = SettingsButtonKind::filled, .label = QStringLiteral("关闭")}, [self] {
                                 if (self)
                                     closeDesktopDialog(self);
                             }),
                             QStringLiteral("关闭")));
        row->addStretch(1);
    } else if (c->currentStep == 0) {
        row->addWidget(named(settingsButton({.kind = SettingsButtonKind::outlined, .label = QStringLiteral("取消")}, [self] {
                                 if (self)
                                     closeDesktopDialog(self);
                             }),
                             QStringLiteral("取消")));
        row->addStretch(1);
        DesktopButton *next = named(settingsButton({.kind = SettingsButtonKind::filled, .label = QStringLiteral("下一步")}, [guard] {
                                        if (guard)
                                            guard->goToNextStep();
                                    }),
                                    QStringLiteral("下一步"));
        next->setEnabled(c->canGoToNextStep());
        row->addWidget(next);
    } else {
        row->addWidget(named(settingsButton({.kind = SettingsButtonKind::outlined, .label = QStringLiteral("上一步")}, [guard] {
                                 if (guard)
                                     guard->goToPreviousStep();
                             }),
                             QStringLiteral("上一步")));
        row->addStretch(1);
        DesktopButton *save = named(settingsButton({.kind = SettingsButtonKind::filled, .label = QStringLiteral("保存配置")}, [guard] {
                                        if (guard)
                                            fireAndForget(guard->saveConfig());
                                    }),
                                    QStringLiteral("保存配置"));
        save->setEnabled(c->canSaveKeyConfig());
        row->addWidget(save);
    }
    _body->layout()->addWidget(_footer);
}

QWidget *ServerConfigDialog::readOnlyCard(const QString &type) {
    ServerConfigDialogController *c = serverController();
    QPointer<ServerConfigDialogController> guard(c);
    // "shown" is the text on the card and "copy" is what the clipboard gets; an empty "copy" falls
    // back to "shown".
    struct Row {
        QString icon, label, shown, copy;
    };
    QString icon, title;
    QList<Row> rows;
    auto value = [](const QString &v) { return v.isEmpty() ? QStringLiteral("-") : v; };
    // A password the key store could not give is not shown as none.
    auto secret = [c](const DesktopTextController *field, const char *member) {
        // An empty field can mean no password or one that could not be read, and only the second
        // gets the placeholder. A field with text is masked, so the secret itself does not appear
        // on the card.
        if (field->text().isEmpty() && c->secretUnread(QString::fromLatin1(member)))
            return kServerDialogUnread;
        return serverDialogMask(field->text());
    };
    if (type == u"official") {
        icon = QStringLiteral("cloud");
        title = QStringLiteral("官方同步服务");
        rows = {{QStringLiteral("circle-check"), QStringLiteral("状态"), QStringLiteral("已启用官方同步"), {}}};
    } else if (type == u"private") {
        icon = QStringLiteral("briefcase-business");
        title = QStringLiteral("私有化部署");
        rows = {{QStringLiteral("router"), QStringLiteral("服务器地址"), value(c->privateServerUrlController->text()), {}},
                {QStringLiteral("message-square"), QStringLiteral("邮箱地址"), value(c->privateEmailController->text()), {}},
                {QStringLiteral("lock"), QStringLiteral("密码"), secret(c->privatePasswordController, "serverConfig.password"), {}}};
    } else if (type == u"s3") {
        icon = QStringLiteral("cloud");
        title = QStringLiteral("S3 同步");
        rows = {{QStringLiteral("link"), QStringLiteral("Endpoint"), value(c->s3EndpointController->text()), {}},
                {QStringLiteral("key-round"), QStringLiteral("Access Key ID"), value(c->s3AccessKeyController->text()), {}},
                {QStringLiteral("lock"), QStringLiteral("Secret Access Key"), secret(c->s3SecretKeyController, "serverConfig.secretKey"),
                 c->s3SecretKeyController->text()},
                {QStringLiteral("folder"), QStringLiteral("Bucket名称"), value(c->s3BucketController->text()), {}},
                {QStringLiteral("scan"), QStringLiteral("Region"), value(c->s3RegionController->text()), {}}};
    } else {
        // serverStep() lets only the four known types through, so what is left here is WebDAV.
        icon = QStringLiteral("cloud-sync");
        title = QStringLiteral("WebDAV 同步");
        rows = {{QStringLiteral("link"), QStringLiteral("服务器地址"), value(c->webdavUrlController->text()), {}},
                {QStringLiteral("user"), QStringLiteral("用户名"), value(c->webdavUsernameController->text()), {}},
                {QStringLiteral("lock"), QStringLiteral("密码"), secret(c->webdavPasswordController, "serverConfig.password"), {}}};
    }
    auto *card = new SettingsTintBox(SettingsInk::text(), 0.03, 0.1, 12);
    card->setObjectName(QStringLiteral("ServerReadOnlyCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(settingsIcon(icon, 20, SettingsInk::primary()));
    head->addWidget(settingsText(title, 14, 600, SettingsInk::text()), 1);
    column->addLayout(head);
    for (const Row &r : rows) {
        const QString copy = r.copy.isEmpty() ? r.shown : r.copy;
        const QString shown = r.shown;
        // The unreadable placeholder is no value worth copying, and the official card holds a
        // status text and no setting.
        const bool copyable = type != u"official" && !shown.isEmpty() && shown != kServerDialogUnread;
        // The cast gives both branches of the conditional the same pointer type, which C++
        // requires here.
        QWidget *line = copyable ? static_cast<QWidget *>(new SettingsTapArea([guard, copy, shown] {
            if (!guard)
                return;
            QGuiApplication::clipboard()->setText(copy);
            guard->toast(QStringLiteral("已复制: ") + shown);
        }))
                                 : new QWidget;
        line->setObjectName(QStringLiteral("ServerRow:") + r.label);
        if (copyable)
            line->setCursor(Qt::PointingHandCursor);
        auto *l = new QHBoxLayout(line);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(8);
        l->addWidget(settingsIcon(r.icon, 16, SettingsInk::muted()));
        l->addWidget(settingsText(r.label + QStringLiteral(":"), 13, 400, SettingsInk::muted()));
        l->addWidget(settingsText(shown, 13, 500, copyable ? SettingsInk::primary() : SettingsInk::text(), 2), 1);
        if (copyable)
            l->addWidget(settingsIcon(QStringLiteral("copy"), 14, SettingsInk::primary()));
        column->addWidget(line);
    }
    return card;
}

QWidget *ServerConfigDialog::serverStep() {
    ServerConfigDialogController *c = serverController();
    QPointer<ServerConfigDialogController> guard(c);
    const bool view = c->isViewMode();
    auto *step = new QWidget;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(settingsText(QStringLiteral("同步服务器"), 17, 700, SettingsInk::text()));
    column->addWidget(settingsText(view ? QStringLiteral("当前空间已配置同步服务器") : QStringLiteral("选择数据同步方式"), 13, 400,
                                   SettingsInk::muted()));
    auto *grid = new ServerDialogGrid;
    for (const SpaceServerCard::Choice &choice : SpaceServerCard::choices()) {
        const std::optional<QString> value = choice.value;
        // Stays empty in view mode, so the cards get no action and the stored type cannot be
        // switched from there.
        std::function<void()> tap;
        if (!view)
            tap = [guard, value] {
                if (guard)
                    guard->selectServerType(value);
            };
        grid->add(new SpaceServerCard(choice, c->selectedServerType == value, tap));
    }
    column->addWidget(grid);
    const QString type = c->selectedServerType.value_or(QString());
    // With no type selected, or one outside these four, the step ends after the cards, with
    // neither inputs nor a test box.
    const bool known = type == u"official" || type == u"private" || type == u"s3" || type == u"webdav";
    if (!known)
        return step;
    if (view) {
        column->addWidget(readOnlyCard(type));
        return step;
    }
    if (type == u"official") {
        if (c->isOfficialLoggedIn()) {
            const QString email = c->officialUserEmail().value_or(QString());
            const QString name = c->officialUserName().value_or(QString());
            auto *card = new SettingsTintBox(SettingsInk::primary(), 0.06, 0.2, 12);
            card->setObjectName(QStringLiteral("SpaceAccountCard"));
            auto *row = new QHBoxLayout(card);
            row->setContentsMargins(16, 14, 16, 14);
            row->addWidget(settingsIcon(QStringLiteral("user-round"), 28, SettingsInk::primary()));
            auto *texts = new QVBoxLayout;
            texts->addWidget(settingsText(QStringLiteral("当前账号"), 11, 400, SettingsInk::muted()));
            // The user name comes first, then the email, then a text for unknown. With a name
            // present the email follows on its own line.
            texts->addWidget(settingsText(!name.isEmpty() ? name : !email.isEmpty() ? email : QStringLiteral("未知"), 14, 600,
                                          SettingsInk::text()));
            if (!email.isEmpty())
                texts->addWidget(settingsText(email, 12, 400, SettingsInk::muted()));
            row->addLayout(texts, 1);
            row->addWidget(settingsIcon(QStringLiteral("circle-check"), 20, SettingsInk::fixed(SpaceStatusColors::green())));
            column->addWidget(card);
        } else {
            column->addWidget(spaceNotice(QStringLiteral("info"), QStringLiteral("官方同步服务需要先登录账号"),
                                          SettingsInk::fixed(SpaceStatusColors::orange()),
                                          SettingsInk::fixed(SpaceStatusColors::darkOrange())));
        }
        return step;
    }
    if (type == u"private") {
        // The names given here must be keys from the constructor's table, as addField() uses the
        // looked-up field without a check.
        addField(column, QStringLiteral("privateServerUrl"), QStringLiteral("服务器地址"), QStringLiteral("https://sync.example.com"),
                 QStringLiteral("router"));
        addField(column, QStringLiteral("privateEmail"), QStringLiteral("邮箱地址"), QStringLiteral("请输入邮箱地址"),
                 QStringLiteral("message-square"));
        addField(column, QStringLiteral("privatePassword"), QStringLiteral("密码"), QStringLiteral("请输入密码"), QStringLiteral("lock"));
    } else if (type == u"s3") {
        addField(column, QStringLiteral("s3Endpoint"), QStringLiteral("Endpoint"), QStringLiteral("s3.amazonaws.com"), QStringLiteral("link"));
        addField(column, QStringLiteral("s3AccessKey"), QStringLiteral("Access Key ID"), QStringLiteral("请输入Access Key ID"),
                 QStringLiteral("key-round"));
        addField(column, QStringLiteral("s3SecretKey"), QStringLiteral("Secret Access Key"), QStringLiteral("请输入Secret Access Key"),
                 QStringLiteral("lock"));
        addField(column, QStringLiteral("s3Bucket"), QStringLiteral("Bucket名称"), QStringLiteral("请输入Bucket名称"), QStringLiteral("folder"));
        // Marked as optional in its label, in line with canSave(), which does not ask for it.
        addField(column, QStringLiteral("s3Region"), QStringLiteral("Region (可选)"), QStringLiteral("us-east-1"), QStringLiteral("scan"));
    } else {
        addField(column, QStringLiteral("webdavUrl"), QStringLiteral("服务器地址"), QStringLiteral("https://dav.example.com/webdav"),
                 QStringLiteral("link"));
        addField(column, QStringLiteral("webdavUsername"), QStringLiteral("用户名"), QStringLiteral("请输入用户名"), QStringLiteral("user"));
        addField(column, QStringLiteral("webdavPassword"), QStringLiteral("密码"), QStringLiteral("请输入密码"), QStringLiteral("lock"));
    }
    const SpaceConnectionTestBox test = spaceConnectionTestBox(c->connectionTestStatus, c->connectionTestMessage, c->canSave(),
                                                               [guard] {
                                                                   if (guard)
                                                                       fireAndForget(guard->testConnection());
                                                               },
                                                               32);
    // Kept so that build() can enable or disable the button while the user types, without making
    // new content.
    _test = test.testButton;
    column->addWidget(test.box);
    return step;
}

QWidget *ServerConfigDialog::keyStep() {
    ServerConfigDialogController *c = serverController();
    QPointer<ServerConfigDialogController> guard(c);
    QPointer<ServerConfigDialog> self(this);
    auto *step = new QWidget;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(settingsText(QStringLiteral("配置密钥"), 20, 700, SettingsInk::text()));
    column->addWidget(settingsText(QStringLiteral("配置空间加密密钥（可选）"), 13, 400, SettingsInk::muted()));
    column->addWidget(settingsText(QStringLiteral("密钥类型"), 13, 500, SettingsInk::text()));
    auto *keyType = new DesktopSegmentedNav({
        {QStringLiteral("公开"), QStringLiteral("network"),
         [guard] {
             if (guard) {
                 // Switching changes the shape and so rebuilds the step. The key inputs are not
                 // cleared, so a typed key is still there after switching back.
                 guard->isPublic = true;
                 guard->updateView();
             }
         },
         c->isPublic},
        {QStringLiteral("非公开"), QStringLiteral("lock"),
         [guard] {
             if (guard) {
                 guard->isPublic = false;
                 guard->updateView();
             }
         },
         !c->isPublic},
    });
    keyType->setObjectName(QStringLiteral("SpaceKeyType"));
    keyType->setFixedSize(240, 34);
    column->addWidget(keyType, 0, Qt::AlignLeft);
    // The two key fields are not added here and stay hidden in the dialog, where keepFields() put
    // them.
    if (c->isPublic) {
        column->addWidget(spaceNotice(QStringLiteral("info"), QStringLiteral("公开模式无需配置密钥，可直接保存"), SettingsInk::primary(),
                                      SettingsInk::text()));
        return step;
    }
    addField(column, QStringLiteral("keyId"), QStringLiteral("密钥标识 *"), QStringLiteral("请输入密钥标识"), QStringLiteral("key-round"));
    addField(column, QStringLiteral("secret"), QStringLiteral("密钥 *"), QStringLiteral("请输入密钥或点击下方按钮生成"), QStringLiteral("lock"));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    DesktopButton *generate = settingsButton(
        {.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("refresh-cw"), .label = QStringLiteral("自动生成密钥")}, [guard] {
            if (guard)
                guard->generateKey();
        });
    generate->setObjectName(QStringLiteral("自动生成密钥"));
    DesktopButton *import = settingsButton(
        {.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("upload"), .label = QStringLiteral("导入密钥")}, [self, guard] {
            if (!self)
                return;
            // The pointers are passed as arguments and not captured: the lambda object is a
            // temporary that is gone after the first suspension, while a coroutine's arguments are
            // copied into its frame and last as long as it runs.
            fireAndForget([](QPointer<ServerConfigDialog> view, QPointer<ServerConfigDialogController> controller) -> QCoro::Task<> {
                const std::optional<QString> key = co_await showSpaceImportKeyDialog(view);
                // No value means there is nothing to import. The controller is checked because the
                // main dialog may have gone while the import dialog was open.
                if (key && controller)
                    controller->importKeyFromInput(*key);
            }(self, guard));
        });
    import->setObjectName(QStringLiteral("导入密钥"));
    for (DesktopButton *b : {generate, import}) {
        b->setFixedHeight(40);
        row->addWidget(b, 1);
    }
    column->addLayout(row);
    return step;
}

QCoro::Task<> ServerConfigDialog::show(QWidget *context, QString spaceId) {
    // The space identifier is copied into the function, so it does not depend on when the dialog
    // calls it.
    std::function<QWidget *()> build = [spaceId]() -> QWidget * {
        auto *controller = new ServerConfigDialogController(spaceId);
        auto *view = new ServerConfigDialog(controller);
        // The view needs the controller in its constructor, so the controller is made first
        // without a parent and then handed to the view, which deletes it along with itself.
        controller->setParent(view);
        QPointer<ServerConfigDialog> self(view);
        // The controller knows nothing of the view's type and closes it through this callback. The
        // guarded pointer makes a call after the view is gone do nothing.
        controller->onClose = [self] {
            if (self)
                closeDesktopDialog(self);
        };
        return view;
    };
    co_await showDesktopDialog(context, build, true);
}

} // namespace zorv
