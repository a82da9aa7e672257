/*
 * Keeps a conversation's message list and composer in step with the controller's current session.
 * A change in the session asks the controller to update, and build() brings the list up to date,
 * at most once a frame while a reply streams. New messages are appended when nothing before them
 * changed; otherwise all rows are given again. The choice rests on _synced, which has to describe
 * exactly what the list last received. Text sent from the composer goes the other way, to the
 * controller.
 */
#include "features/ai/desktop/chat/chat_session_view.h"
#include "moc_chat_session_view.cpp"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/desktop/chat/chat_message_list.h"
#include "features/ai/ui/chat/chat_session_controller.h"
#include "features/ai/ui/chat/chat_view_slots.h"
#include "features/ai/ui/chat/desktop_ai_chat_controller.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

namespace {

// Whether a bubble given `a` shows what `b` asks for.
bool sameBubble(const ChatBubbleSettings &a, const ChatBubbleSettings &b) {
    // The list decides with this whether a bubble can stay as it is, so a field that a bubble
    // shows but that is not compared here could change without the bubble changing. The controller
    // is compared by address, not by what it holds.
    const ChatMessage &x = a.message, &y = b.message;
    return a.controller == b.controller && a.isStreaming == b.isStreaming && a.showAvatar == b.showAvatar &&
           a.maxWidth == b.maxWidth && x.id == y.id && x.role == y.role && x.type == y.type &&
           x.content == y.content && x.functionName == y.functionName && x.functionArguments == y.functionArguments &&
           x.functionResult == y.functionResult && x.metadata == y.metadata && x.isStreaming == y.isStreaming &&
           x.streamingContent == y.streamingContent && x.processingStatus == y.processingStatus &&
           x.processingError == y.processingError;
}

} // namespace

ChatSessionView::ChatSessionView(ChatSessionController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ChatSessionView"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    _list = new ChatMessageList(&ChatViewSlots::makeBubble, &sameBubble, this);
    box->addWidget(_list, 1);

    // The composer in a bordered box at most 720 wide, centred.
    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(16, 8, 16, 16);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("ChatInputSection"));
    frame->setMaximumWidth(720);
    auto *frameBox = new QVBoxLayout(frame);
    frameBox->setContentsMargins(0, 0, 0, 0);
    // The callbacks may run after the controller is gone, so they hold it through a QPointer that
    // then reads as null. The selectors further down are read at once, which needs a controller
    // that is not null.
    QPointer<ChatSessionController> c(controller);
    ChatComposerSettings composer;
    composer.onSend = [c](const QString &text) {
        if (c)
            fireAndForget(c->streamMessage(text));
    };
    composer.onStop = [c] {
        if (c)
            fireAndForget(c->stopStreaming());
    };
    composer.onModelConfigChanged = [c](const AIProviderConfig &config) {
        if (c && c->screen())
            fireAndForget(c->screen()->onModelConfigChanged(config));
    };
    composer.modelSelector = controller->modelSelector();
    composer.projectSelector = controller->projectSelector();
    _composer = ChatViewSlots::makeComposer(std::move(composer), frame);
    frameBox->addWidget(_composer);
    // The frame's stretch of 100 against 1 on each side gives it nearly the whole row until its
    // cap; beyond that the two sides share the rest equally. In a view 1032 wide the margins leave
    // 1000, the frame takes 720 and each side gets 140.
    inputRow->addStretch(1);
    inputRow->addWidget(frame, 100);
    inputRow->addStretch(1);
    box->addLayout(inputRow);
    const auto restyle = [frame, this] {
        const DesktopTheme &t = currentDesktopTheme();
        frame->setStyleSheet(QStringLiteral("QFrame#ChatInputSection { border: 1px solid %1; border-radius: 14px; background: %2; }")
                                 .arg(CardColors::css(DesktopLayoutTokens::neutralLineColor(t, 0.14)),
                                      CardColors::css(DesktopLayoutTokens::neutralSurfaceRaisedColor(t))));
        _list->setStyleSheet(QStringLiteral("QAbstractScrollArea#ChatMessageList { background: transparent; }"));
        _list->viewport()->setAutoFillBackground(false);
    };
    restyle();
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, restyle);
}

// A session can outlive its view, so the listener is taken off it here. If the session is already
// gone, the lock gives null and there is nothing to take off.
ChatSessionView::~ChatSessionView() {
    if (ChatSessionPtr followed = _followed.lock())
        followed->removeListener(_listenerHandle);
}

ChatSessionController *ChatSessionView::sessionController() const {
    return static_cast<ChatSessionController *>(controller());
}

QList<ChatBubbleWidget *> ChatSessionView::bubbles() const { return _list->bubbles(); }

QAbstractScrollArea *ChatSessionView::list() const { return _list; }

QWidget *ChatSessionView::typingIndicator() const { return _list->trailing(); }

// Moves the listener from the session followed so far to `session`, or to none when it is null.
// This runs at every sync, so the same session returns at once and does not collect a second
// listener.
void ChatSessionView::_follow(const ChatSessionPtr &session) {
    if (_followed.lock() == session)
        return;
    if (ChatSessionPtr previous = _followed.lock())
        previous->removeListener(_listenerHandle);
    _followed = session;
    _listenerHandle = 0;
    if (!session)
        return;
    QPointer<ChatSessionView> self(this);
    _listenerHandle = session->addListener([self] {
        if (self && self->controller())
            self->controller()->updateView();
    });
}

void ChatSessionView::build() {
    ChatSessionController *c = sessionController();
    if (!c)
        return;
    const ChatSessionPtr session = c->currentSession();
    // The session's flag wins, except while this controller's own send runs (the service clears
    // and sets the flag again at the start of each reply). It is taken before anything is shown:
    // a pane made while another pane's reply runs shows it running, and idle once it has ended.
    if (session && session->isStreaming != c->isStreaming && !c->isSending())
        c->isStreaming = session->isStreaming;
    // A streamed reply changes the conversation faster than frames come: while it streams,
    // changes inside a frame are shown together at its end (anything else shows at once).
    if (c->isStreaming && _lastSync.isValid() && !_lastSync.hasExpired(kFrameMs)) {
        if (!_frame) {
            _frame = new QTimer(this);
            _frame->setSingleShot(true);
            connect(_frame, &QTimer::timeout, this, [this] { build(); });
        }
        // Changes inside a frame share one timer, and a running timer is not started again, or a
        // steady stream would keep pushing the update back. With the last sync 5 ms ago it waits
        // 11 ms. The floor of 1 covers a frame that runs out between the two readings of the
        // clock.
        if (!_frame->isActive())
            _frame->start(int(std::max<qint64>(1, kFrameMs - _lastSync.elapsed())));
        return;
    }
    // This pass shows all that a waiting timer would have shown, so the timer is stopped. A
    // reply's end comes straight here, since the delay above applies only while streaming.
    if (_frame)
        _frame->stop();
    _lastSync.start();
    _follow(session);
    _syncList(c->messages());
    _composer->setStreaming(c->isStreaming);
}

ChatBubbleSettings ChatSessionView::_settingsFor(const ChatMessage &m, bool streaming) const {
    ChatBubbleSettings settings;
    settings.message = m;
    settings.controller = sessionController();
    settings.isStreaming = streaming;
    // The service records each piece of a reply whole, in its content: the piece shown as the
    // streaming one shows that text (its streamed text is empty), not "生成中...".
    if (streaming && !m.isStreaming && m.streamingContent.isEmpty())
        settings.message.streamingContent = m.content;
    settings.showAvatar = m.role != ChatMessageRole::user;
    return settings;
}

namespace {

// Text messages with nothing to show yet are left out.
bool shown(const ChatMessage &m) { return m.type != ChatMessageType::text || !m.text().isEmpty(); }

} // namespace

// Returns false, with nothing changed, when the list has to be given all rows. The session, its
// edit count and the streaming flag must be as recorded, and the message at the recorded end must
// still have its id: after 5 messages, a list of 7 is checked at index 4 and only 5 and 6 are
// looked at for new rows. The initial count of -1 sends the first call the other way.
bool ChatSessionView::_appendToList(const ChatSessionPtr &session, const QList<ChatMessage> &all) {
    ChatSessionController *c = sessionController();
    const qsizetype from = _synced.count;
    if (!session || session.get() != _synced.session || session->editCount() != _synced.edits || from < 0 ||
        all.size() < from || c->isStreaming != _synced.streaming || (from > 0 && all[from - 1].id != _synced.lastId))
        return false;
    // Only messages were appended since the last time: the rows before them stay as they are,
    // but for the streaming mark moving from the last shown row to the newest.
    QList<ChatBubbleSettings> added;
    qsizetype lastShown = -1;
    for (qsizetype i = all.size() - 1; i >= from && lastShown < 0; --i)
        if (shown(all[i]))
            lastShown = i;
    for (qsizetype i = from; i <= lastShown; ++i)
        if (shown(all[i]))
            added.append(_settingsFor(all[i], c->isStreaming && i == lastShown && all[i].role == ChatMessageRole::assistant));
    _synced.count = all.size();
    _synced.lastId = all.isEmpty() ? QString() : all.last().id;
    if (added.isEmpty())
        return true; // an empty text costs nothing
    // The last row shows the message at the old _synced.lastShown, an index into `all` that can be
    // larger than the row's own index when empty texts were left out. It must be read before the
    // new value is stored.
    const int last = _list->rowCount() - 1;
    if (last >= 0 && _synced.lastShown >= 0 && _list->rowSettings(last).isStreaming)
        _list->setRow(last, _settingsFor(all[_synced.lastShown], false), false); // placed with the appended rows
    _synced.lastShown = lastShown;
    if (_empty) {
        _list->setEmptyWidget(nullptr);
        _empty = nullptr;
    }
    _list->appendRows(std::move(added));
    return true;
}

void ChatSessionView::_syncList(const QList<ChatMessage> &all) {
    ChatSessionController *c = sessionController();
    const ChatSessionPtr session = c->currentSession();
    if (!_appendToList(session, all)) {
        _synced = {session.get(), session ? session->editCount() : 0, all.size(),
                   all.isEmpty() ? QString() : all.last().id, c->isStreaming, -1};
        _synced.lastShown = _setAllRows(all);
    }
    // Compared with what the list has now, so the indicator is made once when streaming starts and
    // not at every sync.
    if (c->isStreaming && !_list->trailing())
        _list->setTrailing(ChatViewSlots::makeTypingIndicator(nullptr));
    else if (!c->isStreaming && _list->trailing())
        _list->setTrailing(nullptr);
}

// Gives the list all its rows anew and returns the index in `all` of the last message shown, or -1
// for none. With a user text, an empty text, an answer and another empty text there are two rows
// and the result is 2.
qsizetype ChatSessionView::_setAllRows(const QList<ChatMessage> &all) {
    ChatSessionController *c = sessionController();
    int lastShown = -1;
    for (qsizetype i = all.size() - 1; i >= 0 && lastShown < 0; --i)
        if (shown(all[i]))
            lastShown = int(i);
    QList<ChatBubbleSettings> rows;
    rows.reserve(all.size());
    for (qsizetype i = 0; i <= lastShown; ++i)
        if (shown(all[i]))
            rows.append(_settingsFor(all[i], c->isStreaming && i == lastShown && all[i].role == ChatMessageRole::assistant));
    if (rows.isEmpty() && !_empty) {
        DesktopEmptyState::Settings s;
        s.icon = QStringLiteral("bot");
        s.title = QStringLiteral("开始与AI助手对话");
        s.description = QStringLiteral("你可以询问笔记、任务、文档相关问题");
        _empty = new DesktopEmptyState(s);
        _empty->setObjectName(QStringLiteral("ChatEmptyConversation"));
        _list->setEmptyWidget(_empty);
    } else if (!rows.isEmpty() && _empty) {
        _list->setEmptyWidget(nullptr);
        _empty = nullptr;
    }
    _list->setRows(std::move(rows));
    return lastShown;
}

} // namespace zorv
