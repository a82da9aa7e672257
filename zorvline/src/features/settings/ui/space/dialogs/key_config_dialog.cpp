/*
 * Shows the key settings of one stored space, read only, with buttons that copy the key identifier
 * and the secret. The controller loads the space in a coroutine and calls updateView before and
 * after, and the view answers by rebuilding its content as a spinner, a "not found" notice or the
 * cards. The values are parsed from the keyConfig JSON text each time they are asked for, so the
 * loaded space is the only copy of the state, apart from isPublic, which is worked out once on
 * loading. The view owns its controller, so pending work must check that the controller still
 * exists.
 */
#include "features/settings/ui/space/dialogs/key_config_dialog.h"
#include "moc_key_config_dialog.cpp"

#include "core/space/space_config_service.h"
#include "features/settings/ui/space/dialogs/space_dialog_frame.h"
#include "kit/settings/settings_controls.h"
#include "kit/settings/settings_panel.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {
// Gives an object or nothing: absent, empty and malformed text, and valid JSON of another kind
// such as [] or 12, all end as none. The exception is swallowed here so that a damaged
// configuration shows as "not set" and doesn't throw into the code that builds the view.
std::optional<Json> keyDialogParse(const std::optional<QString> &text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    try {
        Json j = Json::parse(text->toStdString()); // own data: our space settings
        if (j.is_object())
            return j;
    } catch (...) {
    }
    return std::nullopt;
}
} // namespace

// Tests for text, not for valid JSON. A damaged configuration therefore still counts as present
// and shows the cards with "未设置", not the box for a space without a key.
bool KeyConfigDialogController::hasKeyConfig() const { return space && space->keyConfig && !space->keyConfig->isEmpty(); }

std::optional<QString> KeyConfigDialogController::keyText(const char *key) const {
    if (!hasKeyConfig())
        return std::nullopt;
    const std::optional<Json> j = keyDialogParse(space->keyConfig);
    // The type check precedes get, so {"secret": 5} reads as none, while {"secret": ""} gives an
    // empty but present text.
    if (!j || !j->contains(key) || !(*j)[key].is_string())
        return std::nullopt;
    return QString::fromStdString((*j)[key].get<std::string>());
}

// Mind the names: "secretKey" holds the identifier shown as 密钥标识, and "secret" holds the
// encryption key itself. Swapping them would show the key in plain text.
std::optional<QString> KeyConfigDialogController::getSecretKey() const { return keyText("secretKey"); }
std::optional<QString> KeyConfigDialogController::getSecret() const { return keyText("secret"); }

// Tells a secret that exists but couldn't be read from one that was never set. The service is
// asked only when the configuration is there and has no secret in it.
bool KeyConfigDialogController::secretUnread() const {
    return hasKeyConfig() && !getSecret() && SpaceConfigService::instance().secretUnread(spaceId, QStringLiteral("keyConfig.secret"));
}

void KeyConfigDialogController::onInit(QWidget *, ui::MvcView *) { fireAndForget(loadSpace()); }

QCoro::Task<> KeyConfigDialogController::loadSpace() {
    // The dialog can be closed while the query runs, which destroys the controller. After the
    // co_await, on the normal path and in the catch, self has to be checked before any member is
    // touched.
    QPointer<KeyConfigDialogController> self(this);
    if (!spaceId.isEmpty()) {
        setIsLoading(true);
        // Called before the query starts, so the spinner is there while it runs.
        updateView();
        try {
            std::optional<SpaceConfig> loaded = co_await SpaceConfigService::instance().queryConfig(spaceId);
            if (!self)
                co_return;
            space = loaded;
            if (!space) {
                SettingsToast::show(isActive ? context.data() : nullptr, QStringLiteral("空间不存在"));
            } else if (const std::optional<Json> key = keyDialogParse(space->keyConfig)) {
                // Only an explicit boolean false makes the space non-public. A missing entry, or a
                // string such as "false", counts as public, and a configuration that can't be
                // parsed leaves isPublic unchanged.
                isPublic = !key->contains("isPublic") || !(*key)["isPublic"].is_boolean() || (*key)["isPublic"].get<bool>();
            }
        } catch (...) {
            if (!self)
                co_return;
            SettingsToast::show(isActive ? context.data() : nullptr,
                                QStringLiteral("加载空间详情失败: ") + describeException(std::current_exception()).text);
        }
    }
    if (!self)
        co_return;
    // Reached after success, after a failure and with an empty spaceId alike, so the spinner can't
    // stay. If no space was loaded, the view then shows the "not found" notice.
    setIsLoading(false);
    updateView();
}

QCoro::Task<> KeyConfigDialogController::copyToClipboard(QString text) {
    QGuiApplication::clipboard()->setText(text);
    SettingsToast::show(isActive ? context.data() : nullptr, QStringLiteral("已复制到剪贴板"));
    co_return;
}

KeyConfigDialog::KeyConfigDialog(KeyConfigDialogController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("KeyConfigDialog"));
    _body = mountSpaceDialogFrame(this, QStringLiteral("密钥配置"), 600, 500);
}

KeyConfigDialogController *KeyConfigDialog::keyController() const {
    // The cast holds because the constructor accepts no other controller type.
    return static_cast<KeyConfigDialogController *>(controller());
}

QStringList KeyConfigDialog::texts() const { return spaceDialogTexts(_content); }

// Returns null before the first build and for a value that isn't set, as such a card has no
// button. A rebuild replaces the buttons, so don't keep the pointer.
DesktopButton *KeyConfigDialog::copyButton(const QString &name) const {
    return _content ? _content->findChild<DesktopButton *>(name) : nullptr;
}

void KeyConfigDialog::build() {
    KeyConfigDialogController *c = keyController();
    if (!c)
        return;
    if (_content) {
        _body->layout()->removeWidget(_content);
        // The old content leaves the layout at once but is deleted later, as a rebuild may be
        // running inside a handler of one of its widgets.
        _content->deleteLater();
    }
    _content = new QWidget;
    auto *outer = new QVBoxLayout(_content);
    outer->setContentsMargins(0, 0, 0, 0);
    _body->layout()->addWidget(_content);
    if (c->isLoading()) {
        outer->addWidget(settingsSpinner(28), 0, Qt::AlignCenter);
        return;
    }
    if (!c->space) {
        outer->addStretch(1);
        outer->addWidget(settingsIcon(QStringLiteral("triangle-alert"), 64, SettingsInk::error()), 0, Qt::AlignHCenter);
        outer->addWidget(settingsText(QStringLiteral("空间不存在"), 14, 500, SettingsInk::muted()), 0, Qt::AlignHCenter);
        outer->addStretch(1);
        return;
    }
    auto *scroll = new QScrollArea;
    makeTransparentScrollArea(scroll);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the copy buttons (the view scrolls to the one reached), not to the view, which
    // shows nothing while it has the keyboard.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);
    column->addWidget(settingsText(QStringLiteral("密钥配置"), 20, 700, SettingsInk::text()));
    column->addWidget(settingsText(QStringLiteral("密钥用于加密空间数据，请妥善保管"), 13, 400, SettingsInk::muted()));
    QPointer<KeyConfigDialogController> guard(c);
    // Value and copy are separate so that a card can show a mask and still copy the real text;
    // without copy there is no button. The lambda captures by reference and may only be used
    // within this build.
    auto card = [&](const QString &icon, SettingsColor iconColor, const QString &label, const QString &value, bool mono,
                    std::optional<QString> copy, const QString &copyName) {
        auto *box = new SettingsTintBox(SettingsInk::text(), 0.03, 0.1, 12);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(14);
        row->addWidget(settingsIcon(icon, 24, iconColor));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(settingsText(label, 12, 400, SettingsInk::muted()));
        // The button name also selects the look: the secret gets one line and wider letter
        // spacing. Renaming the button means changing this comparison too.
        const bool secretCard = copyName == u"SpaceSecretCopy";
        DesktopText *v = settingsText(value, 14, 500, SettingsInk::text(), secretCard ? 1 : 2);
        if (mono) {
            QFont f = richtext::asFixedPitch(v->font());
            f.setLetterSpacing(QFont::AbsoluteSpacing, secretCard ? 1 : 0);
            v->setFont(f);
        }
        texts->addWidget(v);
        row->addLayout(texts, 1);
        if (copy) {
            const QString text = *copy;
            DesktopButton *b = settingsIconButton(QStringLiteral("copy"), QStringLiteral("复制"), [guard, text] {
                if (guard)
                    fireAndForget(guard->copyToClipboard(text));
            });
            b->setObjectName(copyName);
            row->addWidget(b);
        }
        column->addWidget(box);
    };
    // Explains an unreadable secret above the cards, but only for a non-public space.
    if (c->hasKeyConfig() && !c->isPublic && c->secretUnread()) {
        DesktopText *notice = settingsText(SpaceConfigServiceImpl::kKeyStoreProblem, 13, 500, SettingsInk::error(), 0);
        notice->setObjectName(QStringLiteral("SpaceKeyStoreNotice"));
        column->addWidget(notice);
    }
    if (c->hasKeyConfig()) {
        card(c->isPublic ? QStringLiteral("network") : QStringLiteral("lock"), SettingsInk::primary(), QStringLiteral("密钥类型"),
             c->isPublic ? QStringLiteral("公开") : QStringLiteral("非公开"), false, std::nullopt, {});
        const std::optional<QString> keyId = c->getSecretKey();
        card(QStringLiteral("key-round"), [](const DesktopTheme &t) { return DesktopLayoutTokens::blueColor(t); },
             QStringLiteral("密钥标识"), keyId.value_or(QStringLiteral("未设置")), keyId.has_value(), keyId,
             QStringLiteral("SpaceKeyIdCopy"));
        const std::optional<QString> secret = c->getSecret();
        const QString none = c->secretUnread() ? QStringLiteral("无法读取") : QStringLiteral("未设置");
        // The mask is 32 bullets whatever the secret's length, so it doesn't give the length away.
        card(QStringLiteral("lock"), [](const DesktopTheme &t) { return DesktopLayoutTokens::amberColor(t); }, QStringLiteral("密钥"),
             secret ? QString(32, QChar(0x2022)) : none, secret.has_value(), secret, QStringLiteral("SpaceSecretCopy"));
    } else {
        auto *box = new SettingsTintBox(SettingsInk::text(), 0.03, 0.1, 12);
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(24, 28, 24, 28);
        col->setSpacing(8);
        col->addWidget(settingsIcon(QStringLiteral("lock"), 48, SettingsInk::faint()), 0, Qt::AlignHCenter);
        col->addWidget(settingsText(QStringLiteral("此空间未配置密钥"), 15, 600, SettingsInk::text()), 0, Qt::AlignHCenter);
        col->addWidget(settingsText(QStringLiteral("公开模式无需配置密钥"), 13, 400, SettingsInk::muted()), 0, Qt::AlignHCenter);
        column->addWidget(box);
    }
    column->addStretch(1);
    // Set after the layout is in place, as QScrollArea requires; the scroll area then owns the
    // widget.
    scroll->setWidget(inner);
    outer->addWidget(scroll);
}

QCoro::Task<> KeyConfigDialog::show(QWidget *context, QString spaceId) {
    std::function<QWidget *()> build = [spaceId]() -> QWidget * {
        auto *controller = new KeyConfigDialogController(spaceId);
        auto *view = new KeyConfigDialog(controller);
        // Ties the controller to the view, so both go when the dialog closes and the guards in the
        // handlers turn null.
        controller->setParent(view);
        return view;
    };
    co_await showDesktopDialog(context, build, true);
}

} // namespace zorv
