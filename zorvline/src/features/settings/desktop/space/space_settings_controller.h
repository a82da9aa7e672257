#pragma once
// The "空间" page's state: every stored space and the current one; switching makes
// another space current and leaves the settings window for "/", deleting removes what
// the space owns from its folder and then its configuration.
#include "core/space/space_config.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

namespace zorv {

class SpaceSettingsController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    QList<SpaceConfig> spaces;
    std::optional<SpaceConfig> currentSpace;

    // The spaces a screenshot page shows instead of the stored ones (the current one is
    // SettingsPages::currentSpaceId()); none: the stored spaces.
    static std::function<QList<SpaceConfig>()> &spaceFixture();
    // The LAN client side of a space as it becomes current (the LAN auto-starter's switch).
    static std::function<QCoro::Task<>(QString spaceId)> &lanSwitchSpace();

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    QCoro::Task<> loadSpaces();
    QCoro::Task<> switchSpace(QPointer<QWidget> context, SpaceConfig space);
    QCoro::Task<> deleteSpace(SpaceConfig space);
    void navigateToImport(QWidget *context, const SpaceConfig &space);
    // The upgrade steps and a full sync of a space with a sync server, not waited for.
    static void _triggerSync(const SpaceConfig &space);

    bool isCurrent(const SpaceConfig &space) const { return currentSpace && currentSpace->uuid == space.uuid; }
    void toast(QWidget *context, const QString &text) const;
};

} // namespace zorv
