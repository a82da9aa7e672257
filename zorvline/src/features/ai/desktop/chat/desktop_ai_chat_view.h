#pragma once
// The assistant screen's frame: the top bar with the conversation selector and its menu,
// the conversation of the current session, or the empty screen without one.
#include "features/ai/service/entity/chat_session.h"
#include "zorv_ui/mvc_view.h"

#include <QPointer>

class QLabel;
class QVBoxLayout;

namespace zorv {

class ChatSessionView;
class DesktopAIChatController;
class ComposerElidedLabel;
class DesktopButton;

class DesktopAIChatView : public ui::MvcView {
    Q_OBJECT
public:
    explicit DesktopAIChatView(DesktopAIChatController *controller, QWidget *parent = nullptr);
    ~DesktopAIChatView() override;

    DesktopAIChatController *chatController() const;
    ChatSessionView *sessionView() const { return _sessionView; }
    QWidget *emptyScreen() const { return _emptyScreen; }
    // "正在加载…" until the first load has finished.
    QLabel *loadingLabel() const { return _loading; }
    // Why the model's key cannot be read, shown under the top bar; hidden when it can.
    QLabel *keyNotice() const { return _keyNotice; }
    DesktopButton *selector() const { return _selector; }
    QString selectorTitle() const;
    // The open conversation menu, or null.
    QWidget *menu() const;
    void openMenu();
    void closeMenu();

protected:
    void build() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _followTitle(const ChatSessionPtr &session);
    QWidget *_buildMenu(double width);

    QVBoxLayout *_box;
    QWidget *_topBar;
    QLabel *_keyNotice;
    QLabel *_loading;
    DesktopButton *_selector;
    ComposerElidedLabel *_selectorTitle;
    QPointer<ChatSessionView> _sessionView;
    QString _sessionViewId;
    QPointer<QWidget> _emptyScreen;
    QPointer<QWidget> _menuPopup;
    QPointer<QWidget> _menuCard;
    std::weak_ptr<ChatSession> _titled;
    int _titleListener = 0;
};

// The screen with its own controller, for the route and the frame's side panel.
QWidget *buildDesktopAIChatScreen(QWidget *parent = nullptr);

} // namespace zorv
