/*
 * Loads the configured spaces and the current one for a settings page, and switches to, deletes or
 * opens the import page for a chosen space. Work that waits on the config service runs as
 * coroutines, so the controller or its widget may be gone when a call resumes; QPointers taken
 * beforehand detect that. A delete ends by loading the list again, while a switch leaves the page
 * and goes to the root route.
 */
#include "features/settings/desktop/space/space_settings_controller.h"
#include "moc_space_settings_controller.cpp"

#include "features/settings/ui/settings_pages.h"

#include "core/cache/cache_utils.h"
#include "core/route/routes.h"
#include "core/space/space_config_service.h"
#include "features/lan/service/lan_auto_starter.h"
#include "features/settings/ui/space/create/space_create_controller.h"
#include "features/settings/desktop/space/space_folder_remover.h"
#include "kit/settings/settings_controls.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QUrl>

namespace zorv {

// Returns a reference to the stored function, so a caller can replace the LAN step or empty it;
// switchSpace skips an empty one.
std::function<QCoro::Task<>(QString)> &SpaceSettingsController::lanSwitchSpace() {
    static std::function<QCoro::Task<>(QString)> f = [](QString spaceId) {
        return LanAutoStarter::instance().switchSpace(std::move(spaceId));
    };
    return f;
}

void SpaceSettingsController::onInit(QWidget *, ui::MvcView *) { fireAndForget(loadSpaces()); }

// Takes over the lists the previous controller had loaded, so the new one has them without waiting
// for a query. The cast gives null for another controller type, and then nothing is copied.
void SpaceSettingsController::onReplace(QWidget *, ui::MvcController *previous) {
    if (auto *old = qobject_cast<SpaceSettingsController *>(previous); old && old != this) {
        spaces = old->spaces;
        currentSpace = old->currentSpace;
    }
}

void SpaceSettingsController::toast(QWidget *context, const QString &text) const { SettingsToast::show(context, text); }

// Empty by default. Once set, loadSpaces takes its list from here and does not query the config
// service.
std::function<QList<SpaceConfig>()> &SpaceSettingsController::spaceFixture() {
    static std::function<QList<SpaceConfig>()> f;
    return f;
}

QCoro::Task<> SpaceSettingsController::loadSpaces() {
    QPointer<SpaceSettingsController> self(this);
    if (spaceFixture()) {
        spaces = spaceFixture()();
        // Reset first, so that no space counts as current when none in the list has the current
        // id.
        currentSpace.reset();
        for (const SpaceConfig &s : spaces)
            if (s.uuid == SettingsPages::currentSpaceId())
                currentSpace = s;
        updateView();
        co_return;
    }
    QList<SpaceConfig> all = co_await SpaceConfigService::instance().queryAllConfigs();
    std::optional<SpaceConfig> current = co_await SpaceConfigService::instance().getCurrentSpace();
    // Both results stay in locals until this check, since writing to members of a destroyed
    // controller would be invalid.
    if (!self)
        co_return;
    spaces = std::move(all);
    currentSpace = std::move(current);
    updateView();
}

QCoro::Task<> SpaceSettingsController::switchSpace(QPointer<QWidget> context, SpaceConfig space) {
    try {
        // Comes first because a throw here skips everything below: the LAN switch, the cache
        // clearing and the navigation.
        co_await SpaceConfigService::instance().updateCurrentSpace(space.uuidText());
        if (lanSwitchSpace())
            fireAndForget(lanSwitchSpace()(space.uuidText()));
        CacheUtils::taskPageController.clear();
        if (!context)
            co_return;
        // Fetched before the window closes, because the context may go with it.
        QPointer<Router> router(&Routes::of(context));
        // Five steps back. The settings window is a popup over the pages rather than a page: when
        // this page sits in one, the first step closes it (and this page and controller with it).
        int steps = 5;
        if (ui::PopupWindowWidget *window = ui::PopupWindowWidget::enclosing(context)) {
            window->close();
            --steps;
        }
        // With a popup closed above, four pops remain. canPop is asked each round, so a shallow
        // stack just ends the popping early, and a pop that throws is logged without stopping the
        // rest.
        for (int i = 0; i < steps; ++i) {
            try {
                if (router && router->canPop())
                    router->pop();
            } catch (...) {
                LogUtil::log(QStringLiteral("关闭页面失败: ") + describeException(std::current_exception()).text);
            }
        }
        if (router)
            fireAndForget(router->push(QStringLiteral("/")));
        _triggerSync(space);
    } catch (...) {
        // A space that is gone or has no uuid is not switched to; the window stays.
    }
}

void SpaceSettingsController::_triggerSync(const SpaceConfig &space) { CreateSpaceDialogController::_triggerSync(space); }

QCoro::Task<> SpaceSettingsController::deleteSpace(SpaceConfig space) {
    QPointer<SpaceSettingsController> self(this);
    QPointer<QWidget> where = nullptr;
    if (space.uuidText().isEmpty()) {
        toast(nullptr, QStringLiteral("空间不存在"));
        co_return;
    }
    try {
        QStringList others;
        const QList<SpaceConfig> all = co_await SpaceConfigService::instance().queryAllConfigs();
        for (const SpaceConfig &c : all)
            if (c.uuid != space.uuid)
                others << c.storagePathText();
        // The folder goes before the configuration: if removal throws, the space stays listed and
        // can be deleted again. Deleting a space at /a while another lies at /a/b throws here,
        // before any file is removed.
        SpaceFolderRemover::remove(space.storagePathText(), others);
        co_await SpaceConfigService::instance().deleteConfig(space.uuidText());
        toast(nullptr, QStringLiteral("删除成功"));
        if (self)
            co_await loadSpaces();
    } catch (...) {
        toast(nullptr, QStringLiteral("删除失败: ") + describeException(std::current_exception()).text);
    }
}

void SpaceSettingsController::navigateToImport(QWidget *context, const SpaceConfig &space) {
    // Percent-encoding keeps the id one query value; an "&" in it would become "%26" rather than
    // start another parameter.
    if (context)
        fireAndForget(Routes::of(context).push(QStringLiteral("/desktop/import?space=") +
                                               QString::fromUtf8(QUrl::toPercentEncoding(space.uuidText()))));
}

} // namespace zorv
