#pragma once
// The tray of the employee's work plans (`SpecItemData`): on the desktop a composer chip with
// their number (its tap is the host's), on the phone a tray tile that opens their sheet, where a
// plan's status is set and a plan deleted, read or edited. Both reload when the plans change.
#include "features/ai/service/entity/ai_work_items.h"
#include "zorvline_shared/broadcast.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

namespace zorv::pilot {
class CachedAgentProxy;
}
namespace zorv::ui {
class PopupWindowWidget;
}

namespace zorv {

class ComposerActionChip;
class ComposerTrayChip;
class ComposerTrayLoads;
class ToolTrayButton;

class SpecTriggerButton : public QWidget {
    Q_OBJECT
public:
    SpecTriggerButton(QString employeeId, std::function<void()> onTap, QWidget *parent = nullptr);
    ~SpecTriggerButton() override;
    // Another employee: subscribes again and loads; another tap action alone changes nothing else.
    void setEmployeeId(const QString &employeeId);
    void setOnTap(std::function<void()> onTap);
    ComposerActionChip *chip() const { return _chip; }
    const QList<SpecItemData> &activeSpecs() const { return _active; }
    const QList<SpecItemData> &completedSpecs() const { return _completed; }
    QCoro::Task<> loadData();
    int loadsRun() const;

private:
    void subscribeEvents();
    QCoro::Task<> load();
    void sync();

    QString _employeeId;
    std::unique_ptr<ComposerTrayChip> _face;
    ComposerActionChip *_chip = nullptr;
    QList<SpecItemData> _active, _completed;
    std::unique_ptr<ComposerTrayLoads> _loads;
    zorv::Subscription _events;
};

} // namespace zorv
