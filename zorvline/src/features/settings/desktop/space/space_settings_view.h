#pragma once
// The "空间" page: a card per stored space (the current one highlighted and tagged
// "当前") with its details on the header, and "配置同步" or "导入数据", "切换" and
// "删除" under it.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace zorv {

class DesktopButton;
class SettingsPanel;
class SpaceSettingsController;
struct SpaceConfig;

class SpaceSettingsView : public ui::MvcView {
    Q_OBJECT
public:
    explicit SpaceSettingsView(SpaceSettingsController *controller, QWidget *parent = nullptr);
    SpaceSettingsController *spaceController() const;
    QList<SettingsPanel *> cards() const;
    // A card's header (opens the details) and its buttons by label.
    QWidget *cardHeader(int index) const;
    DesktopButton *cardButton(int index, const QString &label) const;

    // The two confirmations; true when confirmed.
    static QCoro::Task<bool> _showSwitchDialog(QWidget *context, SpaceConfig space);
    static QCoro::Task<bool> _confirmDelete(QWidget *context, SpaceConfig space);

    // Opens the details of a space; empty until the detail dialog is there.
    static std::function<void(QWidget *context, const QString &spaceId)> &openDetail();
    // Opens the server configuration of a space; empty until the server dialog is there.
    static std::function<void(QWidget *context, const QString &spaceId)> &openServerConfig();

protected:
    void build() override;

private:
    QWidget *_buildSpaceCard(const SpaceConfig &space, int index);
    QWidget *_buildActionButtons(const SpaceConfig &space, int index);
    QWidget *_content = nullptr;
};

// Registers the pages of "空间" and "同步", the route "/desktop/space/create" and the create-space dialog.
void installSpaceSettingsPages();

} // namespace zorv
