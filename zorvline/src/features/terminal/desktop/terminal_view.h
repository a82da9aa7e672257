#pragma once
// The screen of one terminal: a start card (working directory, terminal type, "启动")
// until the shell is started, then the emulator with floating buttons for full screen,
// restart, close and a menu. Several views may show one controller at once.
// The accessors below hand out guarded pointers: their classes must be complete here.
#include "features/terminal/desktop/terminal_emulator_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text.h"
#include "zorv_ui/mvc_view.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class TerminalController;

struct TerminalViewSettings {
    // After the user closed the terminal from this view.
    std::function<void()> onClose;
    bool autofocus = true;
};

class TerminalView : public ui::MvcView {
    Q_OBJECT
public:
    using Settings = TerminalViewSettings;
    // The view holds the controller (one of the registry's) while it lives.
    explicit TerminalView(TerminalController *controller, Settings settings = {}, QWidget *parent = nullptr);

    TerminalController *terminalController() const;

    // The system's directory picker; none when cancelled. Replaceable (tests).
    using DirectoryPicker = std::function<std::optional<QString>(QWidget *parent, const QString &start)>;
    static void setDirectoryPicker(DirectoryPicker picker);

    // What is shown now, for tests and debug pages.
    QWidget *startCard() const { return _startCard; }
    DesktopText *directoryText() const { return _directoryText; }
    DesktopButton *typeButton() const { return _typeButton; }
    DesktopButton *startButton() const { return _startButton; }
    DesktopButton *directoryButton() const { return _directoryButton; }
    TerminalEmulatorView *emulatorView() const { return _emulator; }
    QWidget *floatingActions() const { return _floating; }
    DesktopButton *floatingButton(const QString &tooltip) const;

    void _selectDirectory();
    void _openTypeMenu();
    void _openMenu();
    void _handleMenuAction(const QString &value);
    void _openFullScreen();
    // Right button: copy a selection, else paste.
    void _secondaryTap();

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Face { none, start, starting, running };
    Face currentFace() const;
    QWidget *buildInitScreen();
    QWidget *buildTerminal();
    void syncStartCard();
    void placeFloatingActions();
    void clearFace();

    std::shared_ptr<TerminalController> _keep;
    Settings _settings;
    Face _face = Face::none;
    QPointer<QWidget> _content;
    QPointer<QWidget> _startCard;
    QPointer<DesktopText> _directoryText;
    QPointer<DesktopButton> _typeButton;
    QPointer<DesktopButton> _startButton;
    QPointer<DesktopButton> _directoryButton;
    QPointer<TerminalEmulatorView> _emulator;
    QPointer<QWidget> _floating;
    QPointer<QObject> _shownTerminal;
};

} // namespace zorv
