#pragma once
// One conversation: its messages above the composer. It follows the session's changes; the
// list makes bubbles only for the messages in or near its viewport.
#include "features/ai/service/entity/chat_session.h"
#include "features/ai/ui/chat/chat_view_slots.h"
#include "zorv_ui/mvc_view.h"

#include <QElapsedTimer>
#include <QPointer>

#include <cstdint>

class QTimer;

class QAbstractScrollArea;

namespace zorv {

class ChatBubbleWidget;
class ChatComposerWidget;
class ChatMessageList;
class ChatSessionController;

class ChatSessionView : public ui::MvcView {
    Q_OBJECT
public:
    // The list follows the conversation at most once a frame.
    static constexpr int kFrameMs = 16;

    explicit ChatSessionView(ChatSessionController *controller, QWidget *parent = nullptr);
    ~ChatSessionView() override;

    ChatSessionController *sessionController() const;
    // The bubbles that exist (those in or near the viewport), oldest first.
    QList<ChatBubbleWidget *> bubbles() const;
    QAbstractScrollArea *list() const;
    ChatMessageList *messageList() const { return _list; }
    QWidget *emptyState() const { return _empty; }
    QWidget *typingIndicator() const;
    ChatComposerWidget *composer() const { return _composer; }

protected:
    void build() override;

private:
    void _follow(const ChatSessionPtr &session);
    void _syncList(const QList<ChatMessage> &all);
    qsizetype _setAllRows(const QList<ChatMessage> &all);
    bool _appendToList(const ChatSessionPtr &session, const QList<ChatMessage> &all);
    ChatBubbleSettings _settingsFor(const ChatMessage &m, bool streaming) const;

    ChatMessageList *_list;
    QPointer<QWidget> _empty;
    ChatComposerWidget *_composer;
    std::weak_ptr<ChatSession> _followed;
    int _listenerHandle = 0;
    QElapsedTimer _lastSync;
    QTimer *_frame = nullptr;
    // What the list was last given: while the session only appended, the rows before stay.
    struct Synced {
        const ChatSession *session = nullptr;
        std::uint64_t edits = 0;
        qsizetype count = -1;
        QString lastId;
        bool streaming = false;
        qsizetype lastShown = -1; // the message of the last row
    } _synced;
};

} // namespace zorv
