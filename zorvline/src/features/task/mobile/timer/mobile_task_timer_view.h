#pragma once
// The phone face of the one task countdown: a dial with the remaining time, quick picks and a
// dialog for the length while idle, the running task's card and one start or stop button. It
// shows and drives a ZorvTaskTimerController; what a start or stop means to the task is left
// to its owner.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zorv {

class CircleTimer;
class MobileKitText;
class TaskPageButton;
class ZorvTaskTimerController;

class MobileTaskTimerView : public ui::MvcView {
    Q_OBJECT
public:
    struct Settings {
        std::function<void()> onStart;
        // Given the task whose countdown ran ("taskTimer.taskId" before the stop; empty when none).
        std::function<void(const QString &stoppedTaskId)> onStop;
        std::optional<QString> taskName;
        std::optional<QString> progressText;
        std::function<void()> onTaskInfoTap;
    };
    MobileTaskTimerView(ZorvTaskTimerController *controller, Settings settings, QWidget *parent = nullptr);
    ZorvTaskTimerController *timerController() const;
    void setTaskInfo(std::optional<QString> taskName, std::optional<QString> progressText);

    // The quick picks of the view and of the dialog, in minutes.
    static const QList<int> &presetMinutes();
    static const QList<int> &dialogMinutes();
    // 240 under 360 wide, else 280; the time text 40 or 48.
    static int dialSize(int screenWidth);
    static int timeFontSize(int screenWidth);

    // ---- parts and actions, for tests
    CircleTimer *ring() const { return _ring; }
    MobileKitText *timeText() const { return _time; }
    QWidget *dial() const { return _dial; }
    QWidget *presets() const { return _presets; }
    QWidget *taskCard() const { return _taskCard; }
    TaskPageButton *actionButton() const { return _action; }
    QString statusText() const { return _status; }
    bool showsEditIcon() const { return _editIcon; }
    void pressAction();
    void choosePreset(int minutes);
    QCoro::Task<> showTimerEditDialog();
    // What the dialog does with its submitted text (a whole number of minutes above 0).
    static bool submitMinutes(ZorvTaskTimerController *controller, const QString &text);
    // Sized from the window's width: its parts never widen the window.
    QSize minimumSizeHint() const override { return QSize(200, 200); }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void makeFrame();

    Settings _settings;
    QWidget *_dial = nullptr;
    CircleTimer *_ring = nullptr;
    MobileKitText *_time = nullptr;
    QWidget *_editMark = nullptr;
    QWidget *_statusPill = nullptr;
    QWidget *_presets = nullptr;
    QWidget *_taskCard = nullptr;
    MobileKitText *_taskName = nullptr;
    MobileKitText *_taskProgress = nullptr;
    TaskPageButton *_action = nullptr;
    QVBoxLayout *_column = nullptr;
    QList<TaskPageButton *> _presetButtons;
    QString _status;
    bool _editIcon = false;
    bool _made = false;
};

} // namespace zorv
