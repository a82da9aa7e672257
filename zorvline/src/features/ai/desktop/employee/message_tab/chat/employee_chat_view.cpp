/*
 * Shows one AI employee's conversation as a header over a stack of three pages: loading, empty
 * state and message thread. build() picks the page from the chat controller's state, and for the
 * thread hands showRows() over as a frame callback. showRows() calls buildRows(), which turns the
 * controller's grouped messages into rows made of a key, a signature and closures that make or
 * update the widget. Key and signature decide whether a row already in the thread is taken over,
 * and _rowsOwner records which controller those rows belong to, so it has to change together with
 * them. The closures outlive the call that built them, so they reach the controller and the view
 * through QPointers and copy the message data they need.
 */
#include "features/ai/desktop/employee/message_tab/chat/employee_chat_view.h"
#include "moc_employee_chat_view.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/ui/chat/chat_view_controller.h"
#include "features/ai/ui/desktop_ai_team_style.h"
#include "features/ai/ui/employee/message_tab/chat/employee_chat_bindings.h"
#include "features/ai/ui/employee/message_tab/chat/employee_chat_thread.h"
#include "features/ai/desktop/employee/message_tab/chat/message_status_indicator.h"
#include "features/ai/desktop/employee/widget/employee_chat_header.h"
#include "features/ai/ui/employee/widget/employee_empty_state.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "features/ai/ui/chat_message_bubble/file_message_card.h"
#include "features/ai/ui/chat_summary_card/summary_cards.h"
#include "features/ai/ui/shared/status_animations.h"
#include "features/ai/ui/shared/token_usage_badge.h"
#include "features/ai/ui/tool_calls_panel/tool_calls_panel.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QSet>
#include <QStackedLayout>

#include <cstdint>
#include <memory>

namespace zorv {

namespace {

// The part of the available width that bubbles, side cards, file cards and the status line may
// take; the shell and the file line turn it into pixels themselves, while the bubble gets the
// factor.
constexpr double kSideFactor = 0.78;
constexpr int kAvatarSize = 32;

// Folds a value into a running signature. The result depends on the order of mixing, so code that
// compares two signatures must mix the same values in the same order.
std::uint64_t chatViewMix(std::uint64_t seed, std::uint64_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Falls back to the name "AI" when the chat has no employee, and sets an image address only when
// the employee has a non-empty one.
QWidget *chatViewAiAvatar(const ChatControllerBase &chat) {
    const auto &employee = chat.employee();
    DesktopAiTeamAvatarOptions options;
    if (employee && employee->avatar && !employee->avatar->isEmpty())
        options.imageUrl = employee->avatar;
    return DesktopAiTeamStyle::avatar(employee ? employee->name : QStringLiteral("AI"), kAvatarSize, options);
}

QWidget *chatViewUserAvatar() {
    return DesktopAiTeamStyle::tonalIcon([](const DesktopTheme &c) { return DesktopLayoutTokens::primaryColor(c); },
                                         QStringLiteral("user-round"), 18, kAvatarSize);
}

// The AI avatar beside content aligned left, at most 78 % of the row; `fill` makes the
// content take all of that width.
QWidget *chatViewAssistantShell(const ChatControllerBase &chat, QWidget *content, int width, bool fill) {
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 4, 0, 4);
    box->setSpacing(8);
    box->addWidget(chatViewAiAvatar(chat), 0, Qt::AlignTop);
    // The avatar and the gap come off before the factor is applied: a row 800 wide gives (800 - 32
    // - 8) * 0.78 = 592. The floor of 60 keeps the limit positive in a very narrow pane.
    const int side = std::max(60, int((width - kAvatarSize - 8) * kSideFactor));
    content->setMaximumWidth(side);
    // The least width stops at 420 but never exceeds the greatest width: at 592 the card may range
    // from 420 to 592, while a row 400 wide gives 280 for both limits and so a fixed width.
    if (fill)
        content->setMinimumWidth(std::min(side, 420));
    box->addWidget(content, 0, Qt::AlignTop | Qt::AlignLeft);
    box->addStretch(1);
    return row;
}

ChatMessageBubbleInputs chatViewBubbleInputs(const ChatMessage &message, ChatBubbleController *bubbles, bool streaming,
                                             QList<ToolCallEntry> toolCalls, QList<ChatMessage> errors) {
    ChatMessageBubbleInputs in;
    in.message = message;
    in.controller = bubbles;
    in.isStreamingMessage = streaming;
    in.toolCalls = std::move(toolCalls);
    in.errors = std::move(errors);
    // The bubble gets the full row width elsewhere and applies this factor itself, unlike the side
    // cards, whose limit is computed in pixels by chatViewAssistantShell.
    in.maxWidthFactor = kSideFactor;
    in.employeeStyle = true;
    in.isBusy = streaming;
    return in;
}

// An assistant bubble with the AI avatar and, when given, its token badge.
class ChatViewAssistantRow : public QWidget {
public:
    ChatViewAssistantRow(ChatMessageBubbleInputs inputs, QWidget *avatar,
                         std::optional<pilot::TokenUsageRecord> usage) {
        setObjectName(QStringLiteral("assistantMessageRow"));
        _box = new QVBoxLayout(this);
        _box->setContentsMargins(0, 0, 0, 0);
        _box->setSpacing(2);
        inputs.avatar = avatar;
        // The type has to be read before inputs is moved into the bubble on the next line. The
        // row's update closure asks for it later to decide whether the widget can be changed in
        // place.
        _type = inputs.message.type;
        _bubble = new ChatMessageBubble(std::move(inputs));
        _box->addWidget(_bubble);
        setUsage(usage);
    }
    ChatMessageBubble *bubble() const { return _bubble; }
    TokenUsageBadge *badge() const { return _badge; }
    // What the bubble was last given (its row's signature without the usage).
    std::uint64_t bubbleSignature = 0;
    ChatMessageType type() const { return _type; }
    // Brings the badge in line with the usage without touching the bubble: no usage removes the
    // badge, an existing badge gets the new record, and otherwise a badge is made on a line of its
    // own under the bubble.
    void setUsage(const std::optional<pilot::TokenUsageRecord> &usage) {
        if (!usage) {
            // Deleting the badge also clears the QPointer, so a later call with a usage makes a
            // new one; with no badge this deletes null, which does nothing.
            delete _badge.data();
            return;
        }
        if (_badge) {
            _badge->setRecord(*usage);
            return;
        }
        auto *line = new QWidget;
        auto *lineBox = new QHBoxLayout(line);
        // The left margin is the avatar's width plus a gap of 8, so the badge starts 40 pixels in
        // rather than under the avatar.
        lineBox->setContentsMargins(kAvatarSize + 8, 0, 0, 0);
        _badge = new TokenUsageBadge(*usage);
        lineBox->addWidget(_badge);
        lineBox->addStretch(1);
        _badgeLine = line;
        _box->addWidget(line);
        // The badge's line is only its holder. When setUsage deletes the badge, the line must go
        // too, or an empty widget would stay in the row's layout.
        connect(_badge, &QObject::destroyed, line, &QObject::deleteLater);
    }

private:
    QVBoxLayout *_box;
    ChatMessageBubble *_bubble;
    ChatMessageType _type;
    QPointer<TokenUsageBadge> _badge;
    QPointer<QWidget> _badgeLine;
};

// A file card at most 78 % of the row and never wider than 320, beside the sender's avatar.
QWidget *chatViewFileLine(const ChatViewControllerBase &chat, const ChatMessage &message, int width, bool withAvatar) {
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("fileMessageLine"));
    auto *box = new QHBoxLayout(line);
    box->setContentsMargins(0, 2, 0, 2);
    box->setSpacing(8);
    const bool user = message.role == ChatMessageRole::user;
    auto *card = new FileMessageCard(message, chat.isLocalFileMessage(message));
    // The card takes the smaller of 320 and the row's share, with a floor of 60: a row 400 wide
    // allows 312, a row 800 wide allows 320 instead of 624.
    card->setMaximumWidth(std::min(320, std::max(60, int(width * kSideFactor))));
    if (user) {
        box->addStretch(1);
        box->addWidget(card, 0, Qt::AlignTop);
        // Without an avatar, a space of the same width (32 + 8) stands in for it, so a user's
        // attachments line up with the bubble that carries the avatar below them.
        if (withAvatar)
            box->addWidget(chatViewUserAvatar(), 0, Qt::AlignTop);
        else
            box->addSpacing(kAvatarSize + 8);
    } else {
        if (withAvatar)
            box->addWidget(chatViewAiAvatar(chat), 0, Qt::AlignTop);
        box->addWidget(card, 0, Qt::AlignTop);
        box->addStretch(1);
    }
    return line;
}

// Stacks the widgets in list order; adding them to the layout makes the column their parent, so
// deleting the column deletes them as well.
QWidget *chatViewColumn(QList<QWidget *> children, const char *name) {
    auto *column = new QWidget;
    column->setObjectName(QString::fromLatin1(name));
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    for (QWidget *w : children)
        box->addWidget(w);
    return column;
}

// The live status: one bold animated line in a bordered box.
class ChatViewTailRow : public QWidget {
public:
    ChatViewTailRow(const ChatControllerBase &chat, const QString &text, int width) {
        setObjectName(QStringLiteral("tailStatusRow"));
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(0, 4, 0, 4);
        box->setSpacing(8);
        box->addWidget(chatViewAiAvatar(chat), 0, Qt::AlignTop);
        auto *frame = new TailFrame;
        auto *inner = new QHBoxLayout(frame);
        inner->setContentsMargins(12, 8, 12, 8);
        _text = new AnimatedStatusText(text);
        QFont font = _text->font();
        font.setPixelSize(scaledTextPixels(13));
        font.setWeight(QFont::Bold);
        _text->setTextFont(font);
        _text->setMaxLines(1);
        _text->setElideMode(Qt::ElideRight);
        // Has to follow the creation of _text, which syncColours dereferences.
        syncColours();
        inner->addWidget(_text);
        frame->setMaximumWidth(std::max(60, int(width * kSideFactor)));
        box->addWidget(frame, 0, Qt::AlignTop);
        box->addStretch(1);
        // The colours are copied into the text widget, so a theme change has to set them again.
        // With this as the context object, the connection ends when the row is destroyed.
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { syncColours(); });
    }
    void setText(const QString &text) { _text->setText(text); }
    QString text() const { return _text->text(); }

private:
    class TailFrame : public QWidget {
    protected:
        // Reads the theme at each paint, so no colours are stored here. The half-pixel inset
        // centres the one-pixel pen on pixels and keeps the border inside the widget.
        void paintEvent(QPaintEvent *) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const DesktopTheme &c = currentDesktopTheme();
            p.setPen(QPen(DesktopAiTeamStyle::line(c, 0.1), 1));
            p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(c));
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        }
    };
    void syncColours() {
        const DesktopTheme &c = currentDesktopTheme();
        _text->setBaseColor(c.isDark() ? DesktopLayoutTokens::faintColor(c) : DesktopLayoutTokens::mutedColor(c));
        _text->setHighlightColor(DesktopLayoutTokens::textColor(c));
    }
    AnimatedStatusText *_text;
};

// The statuses under which the thread ends in a live status row. build() uses the same test, so a
// chat without messages still shows the thread, not the empty page, while one of these holds.
bool chatViewIsAnimated(ChatWindowStatus s) {
    return s == ChatWindowStatus::thinking || s == ChatWindowStatus::replying || s == ChatWindowStatus::retrying;
}

} // namespace

// Creates the three pages once; later calls switch between them. The parameter type is what lets
// chatController() cast the base class's controller back.
EmployeeChatView::EmployeeChatView(desktop::ChatViewController *controller, EmployeeChatViewInputs inputs,
                                   QWidget *parent)
    : ui::MvcView(controller, parent), _inputs(std::move(inputs)),
      _bubbles(std::make_unique<EmployeeBubbleController>(controller)) {
    setObjectName(QStringLiteral("EmployeeChatView"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    auto *area = new QWidget(this);
    _area = new QStackedLayout(area);
    _column->addWidget(area, 1);

    _loading = new QWidget;
    _loading->setObjectName(QStringLiteral("chatLoadingState"));
    auto *loadingBox = new QVBoxLayout(_loading);
    loadingBox->addStretch(1);
    loadingBox->addWidget(DesktopAiTeamStyle::loadingIndicator(), 0, Qt::AlignHCenter);
    auto *loadingText = new DesktopText(QStringLiteral("正在加载会话..."), [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::mutedColor(c), 13.0, 400, std::nullopt, 0.0};
    });
    loadingBox->addWidget(loadingText, 0, Qt::AlignHCenter);
    loadingBox->addStretch(1);
    // The first page added to a QStackedLayout becomes the current one, so loading is what shows
    // until build() picks another page.
    _area->addWidget(_loading);

    _empty = new EmployeeEmptyState({QStringLiteral("bot"), QStringLiteral("开始与AI伙伴对话"),
                                     QStringLiteral("你可以询问相关问题，AI伙伴会根据其角色设定回复")});
    _empty->setObjectName(QStringLiteral("chatEmptyState"));
    _area->addWidget(_empty);

    _thread = new EmployeeChatThread;
    makeThinScrollBars(_thread);
    _thread->setBottomPadding(_inputs.bottomPadding);
    _area->addWidget(_thread);
    // paintEvent reads the theme's colour at paint time, so a theme change needs a repaint of the
    // background and nothing else here.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

EmployeeChatView::~EmployeeChatView() = default;

desktop::ChatViewController *EmployeeChatView::chatController() const {
    return static_cast<desktop::ChatViewController *>(controller());
}

// Applies the padding and the header at once but leaves the rows alone. The summary cards look up
// their callbacks in _inputs at the time of the tap, so rows already shown follow the new ones.
void EmployeeChatView::setInputs(EmployeeChatViewInputs inputs) {
    _inputs = std::move(inputs);
    _thread->setBottomPadding(_inputs.bottomPadding);
    syncHeader();
}

QString EmployeeChatView::shownState() const {
    QWidget *w = _area->currentWidget();
    return w == _loading ? QStringLiteral("loading") : w == _empty ? QStringLiteral("empty") : QStringLiteral("thread");
}

// Looks the status line up by its row key and gives an empty string when the thread has no widget
// for that key.
QString EmployeeChatView::tailText() const {
    if (QWidget *w = _thread->rowWidget(QStringLiteral("tail")))
        return static_cast<ChatViewTailRow *>(w)->text();
    return QString();
}

void EmployeeChatView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), DesktopLayoutTokens::neutralSurfaceMixColor(currentDesktopTheme(), 0.58));
}

// Keeps the header while the employee stays the same and otherwise replaces it at index 0 of the
// column, above the page area. It does nothing once the controller is gone.
void EmployeeChatView::syncHeader() {
    desktop::ChatViewController *chat = chatController();
    if (!chat)
        return;
    EmployeeChatHeaderInputs in{_inputs.onClearSession, _inputs.isDetailPanelOpen, _inputs.onToggleDetailPanel};
    // Another employee gets a fresh header.
    if (!_header || _headerEmployee != chat->employeeId()) {
        // The old header is deleted before the new one is inserted, so the column never holds two.
        // On the first call the pointer is null and the delete does nothing.
        delete _header.data();
        _headerEmployee = chat->employeeId();
        _header = new EmployeeChatHeader(chat, std::move(in));
        _column->insertWidget(0, _header);
        return;
    }
    _header->setInputs(std::move(in));
    _header->sync();
}

// Sends the text as a new message through the controller. The failed message's indicator calls it,
// possibly long after its row was built, so the controller is looked up at that moment.
void EmployeeChatView::retry(const QString &content) {
    QPointer<desktop::ChatViewController> chat = chatController();
    if (chat)
        fireAndForget(chat->sendMessage(content));
}

// Builds the whole list anew on each call: finished groups first, then the current group, a
// pending confirmation, a pending permission and the live status. The helper lambdas below each
// turn one group into a row, and most first ask reuse() whether the thread already shows that row
// unchanged.
QList<EmployeeChatThreadRow> EmployeeChatView::buildRows() {
    QList<EmployeeChatThreadRow> rows;
    desktop::ChatViewController *chat = chatController();
    if (!chat)
        return rows;
    // The closures keep these QPointers because a row can be made or tapped after this call has
    // returned, when the controller or the view may be gone.
    QPointer<desktop::ChatViewController> guard(chat);
    QPointer<EmployeeChatView> self(this);
    ChatBubbleController *bubbles = _bubbles.get();
    const GroupedMessages &grouped = chat->groupedMessages();
    // A row whose key and signature are those the thread shows is taken as it is: a reload of
    // a long conversation copies and captures only the groups that changed (the rows' actions
    // hold their data shared, so a copy of a row is cheap).
    const bool sameChat = _rowsOwner == chat;
    // Gives null when the thread's rows came from another controller, even if key and signature
    // match, because their closures hold that other controller. The result points into the
    // thread's own rows, so the callers copy it at once.
    auto reuse = [&](const QString &key, std::uint64_t signature) -> const EmployeeChatThreadRow * {
        const EmployeeChatThreadRow *shown = sameChat ? _thread->row(key) : nullptr;
        return shown && shown->signature == signature ? shown : nullptr;
    };
    const bool sending = chat->isSending();
    const ChatWindowStatus status = chat->chatWindowStatus();
    // The grouping signed its groups: a row's signature takes the group's without hashing it again.
    const MessageGroup *signedGroup = nullptr;
    std::uint64_t signedHash = 0;
    // Recognises the signed group by address, not by content. The helpers must therefore pass the
    // group on by reference; a copy would miss the ready hash and be hashed again.
    auto hashOf = [&](const MessageGroup &g) { return &g == signedGroup ? signedHash : chat_list::groupSignature(g); };

    // The agent reports a turn's usage under the user's message it answered: the turn's last
    // assistant reply shows it when the reply has none of its own.
    QHash<QString, QString> turnOf;
    {
        // Maps the last assistant group of each turn to the user message that opened it. For user
        // u1, assistants a1 and a2, user u2, assistant a3 the result is a2 to u1 and a3 to u2,
        // while a1 gets no entry.
        QList<const MessageGroup *> all;
        for (const MessageGroup &g : grouped.groups)
            all << &g;
        if (grouped.currentGroup)
            all << &*grouped.currentGroup;
        QString user;
        const MessageGroup *lastReply = nullptr;
        for (const MessageGroup *g : all) {
            // A user group closes the turn before it. Replies ahead of the first user message find
            // user still empty and are not mapped.
            if (g->type == MessageGroupType::user) {
                if (lastReply && !user.isEmpty())
                    turnOf.insert(lastReply->message.id, user);
                user = g->message.id;
                lastReply = nullptr;
            } else if (g->type == MessageGroupType::assistant) {
                lastReply = g;
            }
        }
        // No user group follows the last turn, so it is closed here.
        if (lastReply && !user.isEmpty())
            turnOf.insert(lastReply->message.id, user);
    }

    // Builds the row for an assistant bubble. withTools is false for confirmations, permissions
    // and errors, whose bubbles then get neither the tool calls nor the errors of their group.
    auto assistantRow = [&](const MessageGroup &group, bool streaming, bool withTools) {
        EmployeeChatThreadRow row;
        row.key = group.message.id;
        std::optional<pilot::TokenUsageRecord> usage;
        // No row carries a usage while a message is being sent, so the badges go when sending
        // starts and return when it ends. That is why the usage is kept out of the bubble's own
        // signature.
        if (!sending && group.type == MessageGroupType::assistant) {
            auto u = chat->getMessageTokenUsage(group.message.id);
            if ((!u || u->isEmpty()) && turnOf.contains(group.message.id))
                u = chat->getMessageTokenUsage(turnOf.value(group.message.id));
            if (u && u->isNotEmpty())
                usage = u;
        }
        // What the bubble shows; the usage badge beside it changes alone when a reply starts or ends.
        const std::uint64_t bubbleSignature = chatViewMix(hashOf(group), (streaming ? 3 : 5) + (withTools ? 17 : 0));
        // The added 1 keeps a usage with a total of 0 apart from no usage at all, which mixes in
        // 0.
        row.signature = chatViewMix(bubbleSignature, usage ? usage->totalTokens + 1 : 0);
        if (const EmployeeChatThreadRow *kept = reuse(row.key, row.signature))
            return *kept;
        // Both closures share this one copy. The group itself belongs to the controller, or is a
        // temporary for pending items, and may not exist when they run.
        const auto copy = std::make_shared<const MessageGroup>(group);
        row.make = [guard, bubbles, copy, streaming, withTools, usage, bubbleSignature](int width) -> QWidget * {
            if (!guard)
                return new QWidget;
            auto in = chatViewBubbleInputs(copy->message, bubbles, streaming, withTools ? copy->toolCalls : QList<ToolCallEntry>{},
                                           withTools ? copy->errors : QList<ChatMessage>{});
            in.initialWidth = width; // the row's bubble spans the row
            auto *made = new ChatViewAssistantRow(std::move(in), chatViewAiAvatar(*guard), usage);
            made->bubbleSignature = bubbleSignature;
            return made;
        };
        // Changes the widget in place only when both the shown and the new message are plain text;
        // otherwise it returns false and leaves the widget untouched.
        row.update = [bubbles, copy, streaming, withTools, usage, bubbleSignature](QWidget *w, int) {
            auto *r = static_cast<ChatViewAssistantRow *>(w);
            if (r->type() != ChatMessageType::text || copy->message.type != ChatMessageType::text)
                return false;
            // When just the usage differs, as for finished replies when sending starts or ends,
            // the bubble is left as it is and only the badge changes.
            if (r->bubbleSignature != bubbleSignature) {
                r->bubble()->setInputs(chatViewBubbleInputs(copy->message, bubbles, streaming,
                                                            withTools ? copy->toolCalls : QList<ToolCallEntry>{},
                                                            withTools ? copy->errors : QList<ChatMessage>{}));
                r->bubbleSignature = bubbleSignature;
            }
            r->setUsage(usage);
            return true;
        };
        return row;
    };

    auto userRow = [&](const MessageGroup &group) {
        EmployeeChatThreadRow row;
        row.key = group.message.id;
        const ChatMessage &m = group.message;
        using S = MessageProcessingStatus;
        // A message with no status, or one that is completed or revoked, gets no indicator; the
        // other statuses do, among them queued and failed.
        const bool indicated =
            m.processingStatus != S::none && m.processingStatus != S::completed && m.processingStatus != S::revoked;
        MessageStatusIndicatorInputs indicator;
        indicator.status = m.processingStatus;
        // The texts show only with the indicator.
        if (indicated) {
            indicator.errorText = chat->statusErrorTextForMessage(m);
            indicator.retryText = chat->retryStatusTextForMessage(m);
            indicator.retryDetail = chat->retryDetailTextForMessage(m);
        }
        // The indicator's texts are asked from the chat and may change while the group's hash
        // stays the same, so they have to enter the signature. Without an indicator all three
        // count as empty strings.
        row.signature = chatViewMix(hashOf(group), qHash(indicator.retryText.value_or(QString())) +
                                                                  qHash(indicator.retryDetail.value_or(QString())) +
                                                                  qHash(indicator.errorText.value_or(QString())));
        if (const EmployeeChatThreadRow *kept = reuse(row.key, row.signature))
            return *kept;
        const QList<ChatMessage> attachments = group.attachments;
        const auto message = std::make_shared<const ChatMessage>(m);
        const auto shownIndicator = std::make_shared<const MessageStatusIndicatorInputs>(std::move(indicator));
        // The attachments come first, without avatars, and the bubble with the avatar follows in
        // the same column. The row sets no update closure.
        row.make = [guard, self, bubbles, message, attachments, shownIndicator, indicated](int width) -> QWidget * {
            if (!guard)
                return new QWidget;
            const ChatMessage &m = *message;
            MessageStatusIndicatorInputs indicator = *shownIndicator;
            QList<QWidget *> parts;
            for (const ChatMessage &a : attachments)
                parts << chatViewFileLine(*guard, a, width, false);
            const QString id = m.id, content = m.content;
            // A tap on a queued message revokes it by id, and a tap on a failed one sends its
            // content again. The handlers hold copies of both strings and check their QPointer
            // first, so a late tap does nothing.
            if (m.processingStatus == S::queued)
                indicator.onTap = [guard, id] {
                    if (guard)
                        fireAndForget(guard->revokeMessage(id));
                };
            else if (m.processingStatus == S::failed)
                indicator.onTap = [self, content] {
                    if (self)
                        self->retry(content);
                };
            auto in = chatViewBubbleInputs(m, bubbles, false, {}, {});
            in.initialWidth = width;
            in.avatar = chatViewUserAvatar();
            if (indicated)
                in.statusWidget = new MessageStatusIndicator(indicator);
            parts << new ChatMessageBubble(std::move(in));
            return chatViewColumn(parts, "userMessageRow");
        };
        return row;
    };

    // Puts any card beside the AI avatar. It does not look for a row to reuse; its callers do that
    // first, before they prepare the card's data.
    auto sideCardRow = [&](const MessageGroup &group, std::uint64_t extra,
                           std::function<QWidget *(const ChatViewControllerBase &)> content) {
        EmployeeChatThreadRow row;
        row.key = group.message.id;
        row.signature = chatViewMix(hashOf(group), extra);
        row.make = [guard, content](int width) -> QWidget * {
            if (!guard)
                return new QWidget;
            return chatViewAssistantShell(*guard, content(*guard), width, true);
        };
        return row;
    };
    // Must give the same result as the signature set in sideCardRow, and callers must pass the
    // same extra to both. If they differ, the check before building never matches and the card is
    // built again each time.
    auto sideCardSignature = [&](const MessageGroup &group, std::uint64_t extra) {
        return chatViewMix(hashOf(group), extra);
    };

    auto fileRow = [&](const MessageGroup &group) {
        EmployeeChatThreadRow row;
        row.key = group.message.id;
        row.signature = hashOf(group);
        if (const EmployeeChatThreadRow *kept = reuse(row.key, row.signature))
            return *kept;
        // The group's own message leads and its attachments follow, each on its own line with an
        // avatar.
        QList<ChatMessage> files{group.message};
        files += group.attachments;
        row.make = [guard, files](int width) -> QWidget * {
            if (!guard)
                return new QWidget;
            QList<QWidget *> parts;
            for (const ChatMessage &f : files)
                parts << chatViewFileLine(*guard, f, width, true);
            return chatViewColumn(parts, "fileMessageGroup");
        };
        return row;
    };

    // The message's type is tested before the group's: summaries and files get their cards
    // whatever group they are in, and the group type decides for the rest.
    auto groupRow = [&](const MessageGroup &group) -> EmployeeChatThreadRow {
        switch (group.message.type) {
        case ChatMessageType::groupCreated:
        case ChatMessageType::specSummary:
        case ChatMessageType::todoSummary: {
            // Checked before the metadata is read, so an unchanged summary costs no parsing.
            if (const EmployeeChatThreadRow *kept = reuse(group.message.id, sideCardSignature(group, 7)))
                return *kept;
            const QList<Json> items = summaryItemMaps(group.message.metadata);
            // A summary without items still gets a row with its key, but the widget has a height
            // of 0 and shows nothing.
            if (items.isEmpty()) {
                EmployeeChatThreadRow empty;
                empty.key = group.message.id;
                empty.make = [](int) -> QWidget * {
                    auto *w = new QWidget;
                    w->setFixedHeight(0);
                    return w;
                };
                return empty;
            }
            const ChatMessageType type = group.message.type;
            // The taps reach the view's callbacks of the moment (a kept row outlives a change of them).
            return sideCardRow(group, 7, [type, items, self](const ChatViewControllerBase &) -> QWidget * {
                return summaryCardFor(
                    type, items,
                    [self](const SpecSummaryItem &i) {
                        if (self && self->_inputs.onSpecTap)
                            self->_inputs.onSpecTap(i);
                    },
                    [self](const TodoSummaryItem &i) {
                        if (self && self->_inputs.onTodoTap)
                            self->_inputs.onTodoTap(i);
                    });
            });
        }
        case ChatMessageType::file:
            return fileRow(group);
        default:
            break;
        }
        switch (group.type) {
        case MessageGroupType::user:
            return userRow(group);
        case MessageGroupType::assistant: {
            // All three conditions are needed: a message still flagged as streaming is drawn as
            // finished once sending has ended.
            const bool streaming =
                sending && group.message.role == ChatMessageRole::assistant && group.message.isStreaming;
            return assistantRow(group, streaming, true);
        }
        case MessageGroupType::completedAction: {
            // The desktop panel shows nothing of the busy flag (only the phone's entry line
            // does): a change of it alone rebuilds none of the conversation's panels.
            if (const EmployeeChatThreadRow *kept = reuse(QStringLiteral("tools:") + group.message.id, sideCardSignature(group, 13)))
                return *kept;
            const QList<ToolCallEntry> calls = group.toolCalls;
            const QList<ChatMessage> errors = group.errors;
            // sideCardRow sets the plain message id as the key and the prefix is added afterwards,
            // so the reuse check above has to look for the prefixed key.
            EmployeeChatThreadRow row = sideCardRow(group, 13,
                                                    [calls, errors, sending](const ChatViewControllerBase &) -> QWidget * {
                                                        return new ToolCallsPanel(calls, errors, false, sending);
                                                    });
            // The group stands for the answer that follows the calls: the answer's row has its id.
            row.key = QStringLiteral("tools:") + row.key;
            // The widget passed in is the shell with the avatar, so the panel is searched among
            // its children. None is found when the row was made as a blank widget because the chat
            // had gone, and then the update reports false.
            row.update = [calls, errors, sending](QWidget *w, int) {
                auto *panel = w->findChild<ToolCallsPanel *>();
                if (!panel)
                    return false;
                panel->setInputs(calls, errors, false, sending);
                return true;
            };
            return row;
        }
        case MessageGroupType::permission:
            // A permission whose metadata already holds a decision takes no height in the
            // conversation; one without it is shown as an assistant bubble.
            if (group.message.metadata && group.message.metadata->is_object() &&
                group.message.metadata->contains("permissionDecision")) {
                EmployeeChatThreadRow empty;
                empty.key = group.message.id;
                empty.make = [](int) -> QWidget * {
                    auto *w = new QWidget;
                    w->setFixedHeight(0);
                    return w;
                };
                return empty;
            }
            return assistantRow(group, false, false);
        case MessageGroupType::confirm:
        case MessageGroupType::error:
            return assistantRow(group, false, false);
        case MessageGroupType::file:
            return fileRow(group);
        }
        return assistantRow(group, false, false);
    };

    // The four extra places are for the current group, the pending confirmation, the pending
    // permission and the live status.
    rows.reserve(grouped.groups.size() + 4);
    for (qsizetype i = 0; i < grouped.groups.size(); ++i) {
        const MessageGroup &g = grouped.groups[i];
        // Signatures match groups by index. A group beyond the end of the signature list leaves
        // signedGroup null, and hashOf computes its hash instead.
        signedGroup = i < grouped.signatures.size() ? &g : nullptr;
        signedHash = signedGroup ? grouped.signatures[i] : 0;
        rows << groupRow(g);
    }
    signedGroup = grouped.currentGroup && grouped.currentSignature ? &*grouped.currentGroup : nullptr;
    signedHash = grouped.currentSignature.value_or(0);
    if (grouped.currentGroup)
        rows << groupRow(*grouped.currentGroup);
    // The pending items below are wrapped in temporary groups that have no ready signature, so
    // they must be hashed.
    signedGroup = nullptr;
    if (grouped.pendingConfirm) {
        // The temporary group lives only for this statement, which is enough because the row keeps
        // its own copy. The prefix then keeps the key apart from a group with the same message id.
        EmployeeChatThreadRow r = groupRow(MessageGroup::confirm(*grouped.pendingConfirm));
        r.key = QStringLiteral("confirm:") + r.key;
        rows << r;
    }
    if (grouped.pendingPermission) {
        EmployeeChatThreadRow r = groupRow(MessageGroup::permission(*grouped.pendingPermission));
        r.key = QStringLiteral("permission:") + r.key;
        rows << r;
    }
    // The thread keeps one widget per key: a row whose key another row already has would
    // stand empty and the other's widget would show in one of the two places.
    QSet<QString> keys;
    for (EmployeeChatThreadRow &r : rows) {
        if (keys.contains(r.key)) {
            // Counts up to the first free suffix: three rows with the key m1 become m1, m1#2 and
            // m1#3. The first one keeps its key and with it its widget.
            int n = 2;
            while (keys.contains(r.key + u'#' + QString::number(n)))
                ++n;
            r.key += u'#' + QString::number(n);
        }
        keys.insert(r.key);
    }
    // The live status is the last row. A pending confirmation or permission takes precedence over
    // the status text, in that order, because the reply is then waiting for the user.
    if (chatViewIsAnimated(status)) {
        QString text;
        if (grouped.pendingConfirm)
            text = QStringLiteral("等待确认...");
        else if (grouped.pendingPermission)
            text = QStringLiteral("等待权限确认...");
        else if (status == ChatWindowStatus::thinking)
            text = QStringLiteral("正在思考...");
        else if (status == ChatWindowStatus::replying)
            text = QStringLiteral("正在回复...");
        else
            text = chat->retryStatusText();
        EmployeeChatThreadRow tail;
        tail.key = QStringLiteral("tail");
        // The text is all that can change in this row, so its hash serves as the signature, and
        // the update closure just replaces the text in the existing widget.
        tail.signature = qHash(text);
        tail.make = [guard, text](int width) -> QWidget * {
            if (!guard)
                return new QWidget;
            return new ChatViewTailRow(*guard, text, width);
        };
        tail.update = [text](QWidget *w, int) {
            static_cast<ChatViewTailRow *>(w)->setText(text);
            return true;
        };
        rows << tail;
    }
    return rows;
}

// Brings the header up to date in every state and then picks the page: loading while the chat has
// no agent proxy, empty when there is nothing to show, and otherwise the thread.
void EmployeeChatView::build() {
    desktop::ChatViewController *chat = chatController();
    if (!chat)
        return;
    syncHeader();
    if (!chat->agentProxy()) {
        _area->setCurrentWidget(_loading);
        return;
    }
    const GroupedMessages &g = chat->groupedMessages();
    // Any pending question or live status counts as content, as does the current group, so the
    // empty page does not cover a reply that has only just begun.
    const bool nothing = g.groups.isEmpty() && !g.currentGroup && !g.pendingPermission && !g.pendingConfirm &&
                         !chatViewIsAnimated(chat->chatWindowStatus());
    if (nothing) {
        // Withdraws the callback before the rows are cleared. The empty page then becomes current,
        // and showRows() refuses to fill the thread behind it.
        _thread->runInFrame(nullptr);
        _thread->setRows({});
        // The thread has no rows left to take over, so the next buildRows() must start without a
        // match.
        _rowsOwner = nullptr;
        _area->setCurrentWidget(_empty);
        return;
    }
    // The page has to be switched before the callback is handed over, because showRows() returns
    // without doing anything unless the thread is the current page.
    _area->setCurrentWidget(_thread);
    // A frame that made rows already leaves building them again to the next frame.
    QPointer<EmployeeChatView> self(this);
    _thread->runInFrame([self] {
        if (self)
            self->showRows();
    });
}

// May run later than the build() that asked for it, so it checks again that the controller is
// there, the view is mounted and the thread is still the current page.
void EmployeeChatView::showRows() {
    desktop::ChatViewController *chat = chatController();
    if (!chat || !isMounted() || _area->currentWidget() != _thread)
        return;
    QElapsedTimer spent;
    spent.start();
    QList<EmployeeChatThreadRow> rows = buildRows();
    // Set only after buildRows(), which compares the old value with the chat to decide on reuse.
    // Set earlier, it would let rows of the previous controller pass as this one's.
    _rowsOwner = chat;
    // The thread also receives the nanoseconds spent on building the list, which is work done
    // before its own starts.
    _thread->setRows(std::move(rows), spent.nsecsElapsed());
}

// Null until syncHeader() has run with a controller present; the pointer changes when the employee
// does, so callers should not keep it.
EmployeeChatHeader *EmployeeChatView::header() const { return _header; }

} // namespace zorv
