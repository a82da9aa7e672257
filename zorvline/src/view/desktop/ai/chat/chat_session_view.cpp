/*
 * Shows one conversation as a column of bubbles with a composer beneath it. build() picks the
 * newest displayable messages up to _window, follows the current session and hands the list to
 * _syncList(), which reuses, updates, adds or drops bubbles by message id. Session notifications
 * and scrolling to the top both go through the controller's updateView(). _bubbles, _given and
 * _order describe the same set of bubbles (widget by id, last settings by id, screen order) and
 * have to change together.
 */
#include "view/desktop/ai/chat/chat_session_view.h"
#include "theme/desktop_theme_context.h"
#include "view/desktop/ai/chat/chat_session_controller.h"
#include "view/desktop/ai/chat/chat_view_slots.h"
#include "view/desktop/ai/chat/desktop_ai_chat_controller.h"
#include "widgets/ai/chat_message_bubble/bubble_styles.h"
#include "widgets/desktop/desktop_common.h"
#include "widgets/desktop/desktop_layout_tokens.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFrame>
#include <algorithm>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Whether a bubble given `a` shows what `b` asks for.
bool sameBubble(const ChatBubbleSettings &a, const ChatBubbleSettings &b) {
    // A message field missing from this comparison can change without the bubble being given its
    // new settings, so a field that bubbles start to draw has to be added here.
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
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("ChatMessageList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _column = new QWidget;
    _column->setObjectName(QStringLiteral("ChatMessageColumn"));
    _columnLayout = new QVBoxLayout(_column);
    _columnLayout->setContentsMargins(0, 12, 0, 12);
    _columnLayout->setSpacing(0);
    _columnLayout->addStretch(1); // anchors the list at the bottom
    _scroll->setWidget(_column);
    box->addWidget(_scroll, 1);

    QScrollBar *bar = _scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        // Four pixels of slack count as the end: with a maximum of 1000, 996 still sticks and 995
        // does not.
        _stickToBottom = value >= bar->maximum() - 4;
        // The window grows only when the list has filled it: 80 bubbles in a window of 80 may have
        // older messages above them, while 50 cannot. The test on maximum() leaves out a list too
        // short to scroll, whose value sits at the minimum all the time.
        if (value == bar->minimum() && bar->maximum() > 0 && _order.size() >= _window) {
            _window += kWindowStep; // reach further back
            if (this->controller())
                this->controller()->updateView();
        }
    });
    // A new or growing bubble changes the range without moving the value, so the end has to be
    // followed here. A reader who has scrolled up has cleared _stickToBottom and is left in place.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (_stickToBottom)
            bar->setValue(max);
    });

    // The composer in a bordered box at most 720 wide, centred.
    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(16, 8, 16, 16);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("ChatInputSection"));
    frame->setMaximumWidth(720);
    auto *frameBox = new QVBoxLayout(frame);
    frameBox->setContentsMargins(0, 0, 0, 0);
    // The composer's callbacks test this guarded pointer, so a press after the controller is gone
    // does nothing.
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
    // Read without a guard, so the constructor needs a controller that is not null.
    composer.modelSelector = controller->modelSelector();
    composer.projectSelector = controller->projectSelector();
    _composer = ChatViewSlots::makeComposer(std::move(composer), frame);
    frameBox->addWidget(_composer);
    inputRow->addStretch(1);
    // The 1:100:1 stretch gives the frame nearly the whole row until it reaches its maximum; in a
    // space 920 wide it stops at 720 and the two sides share the other 200.
    inputRow->addWidget(frame, 100);
    inputRow->addStretch(1);
    box->addLayout(inputRow);
    // The colours are baked into the style sheet text, so it has to be written again on each theme
    // change as well as once now.
    const auto restyle = [frame, this] {
        const DesktopTheme &t = currentDesktopTheme();
        frame->setStyleSheet(QStringLiteral("QFrame#ChatInputSection { border: 1px solid %1; border-radius: 14px; background: %2; }")
                                 .arg(CardColors::css(DesktopLayoutTokens::neutralLineColor(t, 0.14)),
                                      CardColors::css(DesktopLayoutTokens::neutralSurfaceRaisedColor(t))));
        _column->setStyleSheet(QStringLiteral("QWidget#ChatMessageColumn { background: transparent; }"));
        _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        _scroll->viewport()->setAutoFillBackground(false);
    };
    restyle();
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, restyle);
}

ChatSessionView::~ChatSessionView() {
    // The session is held weakly and may have gone first, in which case there is no listener left
    // to remove.
    if (ChatSessionPtr followed = _followed.lock())
        followed->removeListener(_listenerHandle);
}

ChatSessionController *ChatSessionView::sessionController() const {
    return static_cast<ChatSessionController *>(controller());
}

QList<ChatBubbleWidget *> ChatSessionView::bubbles() const {
    QList<ChatBubbleWidget *> out;
    // The hash has no order of its own; _order supplies it.
    for (const QString &id : _order)
        out.append(_bubbles.value(id));
    return out;
}

void ChatSessionView::_follow(const ChatSessionPtr &session) {
    // build() calls this each time it runs, so without this test listeners would pile up on the
    // same session.
    if (_followed.lock() == session)
        return;
    // The handle belongs to the previous session, so it has to be used before it is overwritten
    // below.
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

void ChatSessionView::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
}

void ChatSessionView::build() {
    ChatSessionController *c = sessionController();
    if (!c)
        return;
    const ChatSessionPtr session = c->currentSession();
    _follow(session);
    // Only the window's newest shown messages are looked at, not the whole conversation.
    const QList<ChatMessage> all = c->messages();
    QList<ChatMessage> shown;
    // Walks back from the newest message. With 300 displayable messages and a window of 80 it
    // visits indexes 299 down to 220.
    for (qsizetype i = all.size() - 1; i >= 0 && shown.size() < _window; --i) {
        const ChatMessage &m = all[i];
        // A text message that is still empty is skipped and takes no place in the window; other
        // types are kept even without text.
        if (m.type != ChatMessageType::text || !m.text().isEmpty())
            shown.append(m);
    }
    // Collected newest first, while _syncList() expects the oldest first and treats the last entry
    // as the newest.
    std::reverse(shown.begin(), shown.end());
    _syncList(shown);
    _composer->setStreaming(c->isStreaming);
    // The session's flag wins, except while this controller's own send runs (the service clears
    // and sets the flag again at the start of each reply).
    if (session && session->isStreaming != c->isStreaming && !c->isSending()) {
        QPointer<ChatSessionController> controller(c);
        const std::weak_ptr<ChatSession> weak = session;
        // The flag is set on the next turn, after this build has finished. Everything is tested
        // again then, because the session may be gone or a send may have begun, and the session's
        // flag is read at that time rather than captured now.
        QTimer::singleShot(0, controller, [controller, weak] {
            if (ChatSessionPtr s = weak.lock(); s && controller && !controller->isSending())
                controller->isStreaming = s->isStreaming;
        });
    }
}

void ChatSessionView::_syncList(const QList<ChatMessage> &shown) {
    ChatSessionController *c = sessionController();
    if (shown.isEmpty()) {
        if (!_empty) {
            DesktopEmptyState::Settings s;
            s.icon = QStringLiteral("bot");
            s.title = QStringLiteral("开始与AI助手对话");
            s.description = QStringLiteral("你可以询问笔记、任务、文档相关问题");
            _empty = new DesktopEmptyState(s, _column);
            _empty->setObjectName(QStringLiteral("ChatEmptyConversation"));
            _columnLayout->insertWidget(0, _empty, 1);
        }
    } else if (_empty) {
        // Deletion is deferred, so the widget can still be taken out of the layout on the next
        // line.
        _empty->deleteLater();
        _columnLayout->removeWidget(_empty);
        _empty = nullptr;
    }
    // build() already keeps to the window, which makes this 0. A longer list would lose its oldest
    // part: 100 messages with a window of 80 start at index 20.
    const qsizetype from = std::max<qsizetype>(0, shown.size() - _window);
    QList<QString> order;
    order.reserve(shown.size() - from);
    QHash<QString, ChatBubbleWidget *> kept;
    QHash<QString, ChatBubbleSettings> given;
    given.reserve(shown.size() - from);
    for (qsizetype i = from; i < shown.size(); ++i) {
        const ChatMessage &m = shown[i];
        ChatBubbleSettings settings;
        settings.message = m;
        settings.controller = c;
        // At most one bubble streams: the last one, and only if it is the assistant's.
        settings.isStreaming = c->isStreaming && i == shown.size() - 1 && m.role == ChatMessageRole::assistant;
        settings.showAvatar = m.role != ChatMessageRole::user;
        // Taking the bubble out means that whatever is still in _bubbles after the loop belongs to
        // messages no longer in the window.
        ChatBubbleWidget *bubble = _bubbles.take(m.id);
        if (!bubble)
            bubble = ChatViewSlots::makeBubble(settings, _column);
        else if (!sameBubble(_given.value(m.id), settings))
            bubble->setSettings(settings); // an unchanged bubble is left alone: no restyle, no relayout
        given.insert(m.id, settings);
        kept.insert(m.id, bubble);
        order.append(m.id);
    }
    for (ChatBubbleWidget *gone : std::as_const(_bubbles)) {
        _columnLayout->removeWidget(gone);
        gone->deleteLater();
    }
    _bubbles = kept;
    _given = std::move(given);
    // The usual change: older bubbles left the window at the top, new ones came at the bottom.
    qsizetype kept0 = order.isEmpty() ? -1 : _order.indexOf(order.first());
    // Tests whether what is left of the old order begins the new one. Old a b c and new b c d give
    // kept0 = 1; the two remaining ids match, so only d is added. The size test comes first
    // because std::equal would otherwise read past the end of order.
    const bool appended = kept0 >= 0 && _order.size() - kept0 <= order.size() &&
                          std::equal(_order.begin() + kept0, _order.end(), order.begin());
    if (appended && order != _order) {
        // Taken out and added back so that the typing indicator stays below the new bubbles.
        if (_typing)
            _columnLayout->removeWidget(_typing);
        for (qsizetype i = _order.size() - kept0; i < order.size(); ++i)
            _columnLayout->addWidget(_bubbles.value(order[i]));
        if (_typing)
            _columnLayout->addWidget(_typing);
        _order = order;
    } else if (order != _order) {
        // Lay the bubbles out again in order, after the stretch (and the empty state).
        for (const QString &id : std::as_const(order))
            _columnLayout->removeWidget(_bubbles.value(id));
        if (_typing)
            _columnLayout->removeWidget(_typing);
        for (const QString &id : std::as_const(order))
            _columnLayout->addWidget(_bubbles.value(id));
        if (_typing)
            _columnLayout->addWidget(_typing);
        _order = order;
    }
    // Runs after the bubbles are laid out, so a new indicator lands at the very end.
    if (c->isStreaming && !_typing) {
        _typing = ChatViewSlots::makeTypingIndicator(_column);
        _columnLayout->addWidget(_typing);
        _typing->show();
    } else if (!c->isStreaming && _typing) {
        _columnLayout->removeWidget(_typing);
        _typing->deleteLater();
        _typing = nullptr;
    }
    // A child made under a parent that is already visible starts hidden, so new bubbles need an
    // explicit show.
    for (ChatBubbleWidget *b : std::as_const(_bubbles))
        if (b->isHidden())
            b->show();
}

} // namespace zorv
