#pragma once
// The phone spec tray: the tray tile with the number of specs and the sheet it opens, with the
// specs by status ("全部", "进行中", "已完成"), each a tile whose status is picked, which is
// deleted, read or edited through the tile's owner.
#include "features/ai/service/entity/ai_work_items.h"
#include "zorvline_shared/broadcast.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace zorv::pilot {
class CachedAgentProxy;
}
namespace zorv::ui {
class PopupWindowWidget;
}

namespace zorv {

class ComposerTrayLoads;
class ToolTrayButton;

// One spec: status icon, title, the "高" tag, the relative time (completed) or the status badge,
// the edit and delete buttons while hovered, and a faint chevron.
class SpecItemTile : public QWidget {
    Q_OBJECT
public:
    SpecItemTile(SpecItemData spec, std::function<void()> onTap, std::function<void()> onStatus, std::function<void()> onEdit,
                 std::function<void()> onDelete, QWidget *parent = nullptr);
    const SpecItemData &spec() const { return _spec; }
    bool isHovered() const { return _hovered; }
    QWidget *editButton() const { return _edit; }
    QWidget *deleteButton() const { return _delete; }
    QWidget *highTag() const { return _high; }
    QWidget *statusIcon() const { return _status; }
    QString trailingText() const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void syncHover();
    SpecItemData _spec;
    std::function<void()> _onTap;
    QWidget *_status = nullptr;
    QWidget *_edit = nullptr;
    QWidget *_delete = nullptr;
    QWidget *_high = nullptr;
    QLabel *_time = nullptr;
    bool _hovered = false;
};

class SpecBottomSheetButton;

class SpecBottomSheet : public QWidget {
    Q_OBJECT
public:
    explicit SpecBottomSheet(SpecBottomSheetButton *owner, QWidget *parent = nullptr);
    int selectedTab() const { return _tab; }
    void selectTab(int tab);
    // "全部" plus its count pill, "99+" from 100; no pill for 0.
    QString tabText(int tab) const;
    // How many specs a tab lists.
    int tabCount(int tab) const;
    QList<SpecItemData> shownSpecs() const;
    QList<SpecItemTile *> tiles() const;
    QString emptyText() const;
    void rebuild();

private:
    QPointer<SpecBottomSheetButton> _owner;
    int _tab = 0;
    QWidget *_tabs = nullptr;
    QWidget *_list = nullptr;
};

class SpecBottomSheetButton : public QWidget {
    Q_OBJECT
public:
    // Opens a phone route with its extra values (the phone pages are not here yet: logs one line).
    static inline std::function<void(QString route, QVariantMap extra)> routeOpener;

    SpecBottomSheetButton(std::shared_ptr<pilot::CachedAgentProxy> agentProxy, QString employeeId, QWidget *parent = nullptr);
    ~SpecBottomSheetButton() override;
    void setInputs(std::shared_ptr<pilot::CachedAgentProxy> agentProxy, const QString &employeeId);
    const QList<SpecItemData> &specs() const { return _specs; }
    ToolTrayButton *tile() const { return _tile; }
    SpecBottomSheet *sheet() const;
    int loadsRun() const;
    // Shows these specs without asking the agent (previews).
    void showSpecsForPreview(QList<SpecItemData> specs);

    QCoro::Task<> loadData();
    void showBottomSheet();
    QCoro::Task<> handleStatusPick(SpecItemData spec);
    QCoro::Task<> handleToggleStatus(SpecItemData spec, QString status);
    QCoro::Task<> handleDelete(SpecItemData spec);
    void handleViewSpec(const SpecItemData &spec);
    void handleEditSpec(const SpecItemData &spec);

Q_SIGNALS:
    void specsChanged();

private:
    void subscribeEvents();
    QCoro::Task<> load();
    void openRoute(const QString &route, const SpecItemData &spec);

    std::shared_ptr<pilot::CachedAgentProxy> _proxy;
    QString _employeeId;
    QList<SpecItemData> _specs;
    ToolTrayButton *_tile = nullptr;
    std::unique_ptr<ComposerTrayLoads> _loads;
    zorv::Subscription _events;
    QPointer<ui::PopupWindowWidget> _popup;
    QPointer<SpecBottomSheet> _sheet;
};

} // namespace zorv
