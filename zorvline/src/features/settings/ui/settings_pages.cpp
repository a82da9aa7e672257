/*
 * Keeps the settings window's plug-in points (page factories by category, the create-space dialog
 * and a space override) in function-local statics, which are built on first use and so are ready
 * whenever a caller registers.
 */
#include "features/settings/ui/settings_pages.h"

#include "core/space/space_util.h"

namespace zorv {

namespace {
QHash<QString, SettingsPageFactory> &settingsPageFactories() {
    static QHash<QString, SettingsPageFactory> factories;
    return factories;
}
} // namespace

// Registering a category again replaces its factory.
void SettingsPages::registerPage(const QString &category, SettingsPageFactory factory) {
    settingsPageFactories().insert(category, std::move(factory));
}

void SettingsPages::unregisterPage(const QString &category) { settingsPageFactories().remove(category); }

// The pointer leads into the hash itself, so use it before the next registerPage or unregisterPage
// and do not store it.
const SettingsPageFactory *SettingsPages::find(const QString &category) {
    auto &all = settingsPageFactories();
    const auto it = all.constFind(category);
    return it == all.constEnd() ? nullptr : &it.value();
}

std::function<QCoro::Task<bool>(QWidget *context)> &SettingsPages::createSpaceDialog() {
    static std::function<QCoro::Task<bool>(QWidget *context)> dialog;
    return dialog;
}

namespace {
QString &settingsSpaceOverride() {
    static QString id;
    return id;
}
} // namespace

QString SettingsPages::currentSpaceId() {
    const QString &o = settingsSpaceOverride();
    return o.isEmpty() ? SpaceUtil::getCurrentSpaceId() : o;
}

void SettingsPages::setSpaceOverride(const QString &spaceId) { settingsSpaceOverride() = spaceId; }

} // namespace zorv
