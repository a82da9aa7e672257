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

private:
    void sync();
    GlobalRouteHistoryService *_history;
    DesktopButton *_back, *_forward;
    TitlebarCreateNoteButton *_create;
    std::uint64_t _listener = 0;
};

} // namespace zorv
