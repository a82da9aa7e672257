/*
 * Keeps two stored preferences in a controller and shows them as a switch and a drop-down. onInit
 * fills the controller's fields from the config, or onReplace takes them from the controller
 * before it, and build puts them into widgets. A user's change goes back through a widget callback
 * to an update method, which sets the field, writes the config and calls updateView. The fields
 * are thus what the view shows, and build must cope with running again.
 */
#include "features/settings/ui/general/general_settings.h"
#include "moc_general_settings.cpp"

#include "core/config/config_service.h"
#include "kit/settings/settings_controls.h"
#include "kit/settings/settings_item.h"
#include "kit/settings/settings_panel.h"
#include "kit/desktop/desktop_layout_tokens.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zorv {

namespace {

// A stored value of another type reads as missing.
template <typename T>
T generalSettingsRead(const QString &key, const T &fallback) {
    try {
        // An absent key gives the fallback through value_or, a wrongly typed one through the
        // catch; other exceptions go on to the caller.
        return configService().readConfig<T>(key).value_or(fallback);
    } catch (const ConfigTypeError &) {
        return fallback;
    }
}

} // namespace

const QList<QPair<QString, QString>> &GeneralSettingsController::languageChoices() {
    static const QList<QPair<QString, QString>> choices{
        {QStringLiteral("简体中文"), QStringLiteral("zh_CN")},
        {QStringLiteral("繁体中文"), QStringLiteral("zh_TW")},
        {QStringLiteral("English"), QStringLiteral("en_US")},
    };
    return choices;
}

void GeneralSettingsController::onInit(QWidget *, ui::MvcView *) {
    openLastPage = generalSettingsRead<bool>(openLastPageKey, true);
    languageCode = generalSettingsRead<QString>(languageKey, QStringLiteral("zh_CN"));
}

// The values come from the previous controller, not from the config. A null or differently typed
// previous fails the cast and leaves this controller's fields as they are.
void GeneralSettingsController::onReplace(QWidget *, ui::MvcController *previous) {
    if (auto *old = dynamic_cast<GeneralSettingsController *>(previous)) {
        openLastPage = old->openLastPage;
        languageCode = old->languageCode;
    }
}

void GeneralSettingsController::updateOpenLastPage(bool value) {
    openLastPage = value;
    configService().writeConfig<bool>(openLastPageKey, value);
    updateView();
}

void GeneralSettingsController::updateLanguage(const QString &code) {
    languageCode = code;
    configService().writeConfig<QString>(languageKey, code);
    updateView();
}

GeneralSettingsView::GeneralSettingsView(GeneralSettingsController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("GeneralSettingsView"));
}

GeneralSettingsController *GeneralSettingsView::controller() const {
    return static_cast<GeneralSettingsController *>(ui::MvcView::controller());
}

// The first run creates the widgets, and a set _switch marks that as done; later runs put the
// controller's values into them. Without the early return a repeat would build a second set of
// rows.
void GeneralSettingsView::build() {
    GeneralSettingsController *c = controller();
    if (!c)
        return;
    if (_switch) {
        // Setting the value from code must not count as a click: toggled would lead to
        // updateOpenLastPage, a config write and another updateView.
        const QSignalBlocker quiet(_switch);
        _switch->setChecked(c->openLastPage);
        _language->setValue(c->languageCode);
        return;
    }
    // The callbacks sit in widgets that may outlive the controller; the QPointer then reads null
    // and they do nothing.
    QPointer<GeneralSettingsController> guard(c);
    _switch = new SettingsSwitch(c->openLastPage);
    connect(_switch, &SettingsSwitch::toggled, this, [guard](bool on) {
        if (guard)
            guard->updateOpenLastPage(on);
    });
    SettingsDropDown::Settings d;
    for (const auto &[label, code] : GeneralSettingsController::languageChoices())
        d.entries << SettingsDropDown::Entry{label, code, {}};
    d.value = c->languageCode;
    d.height = 34;
    // An invalid variant would become an empty string in toString and be stored as the language
    // code.
    d.onChanged = [guard](const QVariant &v) {
        if (guard && v.isValid())
            guard->updateLanguage(v.toString());
    };
    _language = new SettingsDropDown(d);
    auto *first = new SettingsItem({
        .icon = QStringLiteral("history"),
        .title = QStringLiteral("启动时打开上次页面"),
        .description = QStringLiteral("应用启动时自动回到上次查看的位置，减少重复导航。"),
        .trailing = _switch,
        .accentColor = [](const DesktopTheme &t) { return DesktopLayoutTokens::blueColor(t); },
        .trailingMaxWidth = 140,
    });
    auto *second = new SettingsItem({
        .icon = QStringLiteral("network"),
        .title = QStringLiteral("语言"),
        .description = QStringLiteral("选择界面显示语言，变更后会应用到主要界面文本。"),
        .trailing = _language,
        .accentColor = [](const DesktopTheme &t) { return DesktopLayoutTokens::amberColor(t); },
        .trailingMaxWidth = 180,
    });
    auto *section = new SettingsSection(
        new SettingsSectionTitle(QStringLiteral("基础偏好"), QStringLiteral("控制启动行为和界面语言。"),
                                 QStringLiteral("sliders-horizontal")),
        {first, second});
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(section);
    box->addStretch(1);
}

} // namespace zorv
