#pragma once
// One conversation: its messages above the composer. It follows the session's changes and
// shows the newest messages first, reaching further back as the list is scrolled up.
#include "entity/ai/chat_session.h"
#include "view/desktop/ai/chat/chat_view_slots.h"
#include "zorv_ui/mvc_view.h"

#include <QHash>
#include <QPointer>

class QScrollArea;
class QVBoxLayout;

namespace zorv {

class ChatBubbleWidget;
class ChatComposerWidget;
class ChatSessionController;

class ChatSessionView : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr int kWindowStep = 80;

    explicit ChatSessionView(ChatSessionController *controller, QWidget *parent = nullptr);
    ~ChatSessionView() override;

    ChatSessionController *sessionController() const;
    // The bubbles on screen, oldest first.
    QList<ChatBubbleWidget *> bubbles() const;
    QScrollArea *list() const { return _scroll; }
    QWidget *emptyState() const { return _empty; }
    QWidget *typingIndicator() const { return _typing; }
    ChatComposerWidget *composer() const { return _composer; }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _follow(const ChatSessionPtr &session);
    void _syncList(const QList<ChatMessage> &shown);

    QScrollArea *_scroll;
    QWidget *_column;
    QVBoxLayout *_columnLayout;
    QWidget *_empty = nullptr;
    QWidget *_typing = nullptr;
    ChatComposerWidget *_composer;
    QHash<QString, ChatBubbleWidget *> _bubbles;
    QHash<QString, ChatBubbleSettings> _given; // what each bubble was last given
    QList<QString> _order;
    int _window = kWindowStep;
    std::weak_ptr<ChatSession> _followed;
    int _listenerHandle = 0;
    bool _stickToBottom = true;
};

} // namespace zorv
