#pragma once
// The page of "/terminal/fullscreen/:terminalId": a title bar whose breadcrumb names the
// task item, and the terminal filling the rest on black.
// The accessors below hand out guarded pointers: their classes must be complete here.
#include "features/terminal/desktop/terminal_emulator_view.h"
#include "kit/desktop/desktop_text.h"
#include "zorv_ui/mvc_view.h"

#include <QPointer>

namespace zorv {

class DesktopPageWrapper;
class TerminalFullScreenController;

class TerminalFullScreenView : public ui::MvcView {
    Q_OBJECT
public:
    explicit TerminalFullScreenView(TerminalFullScreenController *controller, QWidget *parent = nullptr);
    ~TerminalFullScreenView() override;
    TerminalFullScreenController *fullScreenController() const;

    // The area that owns the keyboard focus; Escape leaves while the focus is in it.
    QWidget *terminalArea() const { return _area; }
    TerminalEmulatorView *emulatorView() const { return _emulator; }
    DesktopText *nameCrumb() const { return _name; }
    QWidget *uninitializedState() const { return _uninitialized; }

protected:
    void build() override;

private:
    void rebuildFrame();
    void syncArea();

    QPointer<DesktopPageWrapper> _wrapper;
    QPointer<QWidget> _area;
    QPointer<DesktopText> _name;
    QPointer<TerminalEmulatorView> _emulator;
    QPointer<QWidget> _uninitialized;
    QPointer<QWidget> _progress;
    QPointer<QObject> _shownTerminal;
    QMetaObject::Connection _focusWatch;
};

} // namespace zorv
