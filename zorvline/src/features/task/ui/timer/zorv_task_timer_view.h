#pragma once
// The countdown of the task detail page: the ring with the remaining time over
// it (a tap opens the edit dialog while the countdown is stopped) and the
// start / stop button under it. The host gives the two callbacks that run after
// a start or stop through the view.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>

namespace zorv {

class CircleTimer;
class DesktopButton;
class DesktopText;
class DesktopTextField;
class LucideIcon;
class ZorvTaskTimerController;

class ZorvTaskTimerView : public ui::MvcView {
    Q_OBJECT
public:
    explicit ZorvTaskTimerView(ZorvTaskTimerController *controller, QWidget *parent = nullptr);
    ZorvTaskTimerController *timerController() const;

    std::function<void()> onStartTimer;
    std::function<void()> onStopTimer;

    CircleTimer *ring() const { return _ring; }
    QWidget *tapTarget() const { return _tap; }
    DesktopText *timeText() const { return _text; }
    LucideIcon *editIcon() const { return _editIcon; }
    DesktopButton *toggleButton() const { return _button; }

    // The edit dialog over the window; completes when it closes.
    QCoro::Task<> showTimerEditDialog();
    // The quick choices of the dialog, in minutes.
    static const QList<int> &quickChoices();
    // What a submit of the dialog does: a whole number of minutes above 0 becomes the
    // countdown length (saved); anything else changes nothing. True when it changed.
    static bool submitMinutes(ZorvTaskTimerController *controller, const QString &text);
    // The dialog's card for a controller; `close` runs after every submit or cancel.
    static QWidget *buildEditDialog(ZorvTaskTimerController *controller, std::function<void()> close);

protected:
    void build() override;

private:
    void pressToggle();

    CircleTimer *_ring = nullptr;
    QWidget *_tap = nullptr;
    DesktopText *_text = nullptr;
    LucideIcon *_editIcon = nullptr;
    DesktopButton *_button = nullptr;
    std::optional<bool> _shownTimeout;
    std::optional<bool> _shownRunning;
};

} // namespace zorv
