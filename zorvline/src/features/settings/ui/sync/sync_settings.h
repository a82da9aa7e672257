#pragma once
// The "同步" page: the real-time interval (seconds) and the scheduled interval
// (minutes) of every space's sync, each stored and applied to the running timers
// at every step a slider passes.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace zorv {

class SettingsValueSlider;

class SyncSettingsController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    static inline const QString kRealTimeIntervalKey = QStringLiteral("zorvline.sync.realTimeInterval");
    static inline const QString kScheduledIntervalKey = QStringLiteral("zorvline.sync.scheduledInterval");
    static constexpr int kMin = 5, kMax = 60, kDivisions = 11;

    int realTimeInterval = 5;
    int scheduledInterval = 10;

    // How the running timers are restarted; tests count the calls. The defaults call the sync services.
    static std::function<void(int seconds)> &restartMessageTimers();
    static std::function<void()> &restartSyncTimers();

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void updateRealTimeInterval(int seconds);
    void updateScheduledInterval(int minutes);
};

class SyncSettingsView : public ui::MvcView {
    Q_OBJECT
public:
    explicit SyncSettingsView(SyncSettingsController *controller, QWidget *parent = nullptr);
    SettingsValueSlider *realTimeSlider() const { return _realTime; }
    SettingsValueSlider *scheduledSlider() const { return _scheduled; }

protected:
    void build() override;

private:
    SettingsValueSlider *_realTime = nullptr;
    SettingsValueSlider *_scheduled = nullptr;
};

// Registers the page of the category "同步".
void installSyncSettingsPage();

} // namespace zorv
