#pragma once
// The task-timer control of the status bar: the to-do button while no
// countdown runs, else the countdown chip (ring and remaining time).
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace zorv {

class AppBarTimerController;
class CircleTimer;
class DesktopButton;
class DesktopText;

class AppBarTimerView : public ui::MvcView {
    Q_OBJECT
public:
    explicit AppBarTimerView(AppBarTimerController *controller, QWidget *parent = nullptr);
    AppBarTimerController *timerController() const;

    DesktopButton *todoButton() const { return _button; }
    QWidget *countdownChip() const { return _chip; }
    CircleTimer *ring() const { return _ring; }
    DesktopText *countdownText() const { return _text; }

    // The running task's item popup; nothing without a running task id.
    QCoro::Task<> showTaskNodeListPopup();

protected:
    void build() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DesktopButton *_button = nullptr;
    QWidget *_chip = nullptr;
    CircleTimer *_ring = nullptr;
    DesktopText *_text = nullptr;
};

} // namespace zorv
