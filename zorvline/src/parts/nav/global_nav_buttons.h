#pragma once
// The title bar's back and forward buttons over the global route history,
// followed by the create button and a separator. Back is enabled exactly while
// the back list is not empty, forward while the forward list is not empty.
#include <QWidget>

namespace zorv {

class DesktopButton;
class GlobalRouteHistoryService;
class TitlebarCreateNoteButton;

class GlobalNavButtons : public QWidget {
    Q_OBJECT
public:
    explicit GlobalNavButtons(GlobalRouteHistoryService *history = nullptr, QWidget *parent = nullptr);
    ~GlobalNavButtons() override;
    DesktopButton *backButton() const { return _back; }
    DesktopButton *forwardButton() const { return _forward; }
    TitlebarCreateNoteButton *createButton() const { return _create; }
    // The line after the create button with its 12 px on each side; the title bar leaves it
    // out with the module tabs it sets apart.
    QWidget *separator() const { return _separator; }

private:
    void sync();
    GlobalRouteHistoryService *_history;
    DesktopButton *_back, *_forward;
    TitlebarCreateNoteButton *_create;
    QWidget *_separator;
    std::uint64_t _listener = 0;
};

} // namespace zorv
