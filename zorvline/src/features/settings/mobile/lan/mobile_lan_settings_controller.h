#pragma once
// The phone layout's LAN page controller: the desktop page's logic without a storage
// folder (the hub keeps received files in the system's temporary folder), and a join
// that first makes the current space's device client ready.
#include "features/settings/ui/lan/lan_settings_controller.h"

namespace zorv {

class MobileLanSettingsController : public LanSettingsControllerBase {
    Q_OBJECT
protected:
    QString logTag() const override { return QStringLiteral("[MobileLanSettingsController]"); }
    std::optional<QString> hostStorageDir() const override { return std::nullopt; }
    QCoro::Task<> beforeJoin(QString spaceId, QString host, int port, std::optional<QString> topic) override;
};

} // namespace zorv
