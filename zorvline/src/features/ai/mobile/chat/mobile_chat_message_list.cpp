/*
 * Shows one conversation on the phone as a column of keyed rows, or a page in their place:
 * loading, empty, employee missing, load failed. sync() picks the page from the controller's state
 * and, for the list, has buildRows() turn the grouped messages into rows for the thread. A row is
 * a description with a key, a signature of what it shows and functions that make or update its
 * widget later. Those functions outlive the build, so they hold copies of message data and guarded
 * pointers to the controller and the list. Rows of finished groups are cached between builds.
 */
#include "features/ai/mobile/chat/mobile_chat_message_list.h"
#include "moc_mobile_chat_message_list.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/service/chat/chat_display_list.h"
#include "features/ai/ui/chat/chat_view_controller.h"
#include "features/ai/ui/employee/message_tab/chat/employee_chat_bindings.h"
#include "features/ai/ui/employee/message_tab/chat/employee_chat_thread.h"
#include "features/ai/mobile/chat/mobile_chat_palette.h"
#include "features/ai/mobile/employee/mobile_employee_parts.h"
#include "kit/mobile/mobile_missing_item.h"
#include "kit/mobile/mobile_touch_press.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "features/ai/ui/chat_message_bubble/file_message_card.h"
#include "features/ai/ui/chat_summary_card/summary_cards.h"
#include "features/ai/ui/shared/status_animations.h"
#include "features/ai/ui/shared/token_usage_badge.h"
#include "features/ai/ui/tool_calls_panel/tool_calls_panel.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tracker/token_usage_record.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSet>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cstdint>
#include <memory>
#include <optional>

namespace zorv {

namespace {

constexpr int kChatAvatar = 32;
// Given to a bubble as its maxWidthFactor; error and request bubbles take the assistant's share
// too.
constexpr double kChatAssistantShare = 0.94;
// The file cards have their own 0.78 in chatListFileCard(), so a change here does not reach them.
constexpr double kChatUserShare = 0.78;

// Folds a value into a signature; the order of folding matters. With one seed, two different
// values cannot give the same result, since the addition modulo 2^64 and the xor can both be
// undone. That is why small numbers such as 29 and 31 are enough to tell two states of one group
// apart.
std::uint64_t chatListMix(std::uint64_t seed, std::uint64_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Needs no known employee: without one the avatar is made from an empty name and no picture.
QWidget *chatListAiAvatar(const ChatControllerBase &chat) {
    const auto &e = chat.employee();
    return mobile_employee::avatar(e ? e->name : QString(), e ? e->avatar : std::nullopt, kChatAvatar, 10);
}

// A 34 × 34 circle in the soft accent with the "user" icon.
class ChatListUserAvatar : public QWidget {
public:
    ChatListUserAvatar() { setFixedSize(34, 34); }

protected:
    void paintEvent(QPaintEvent *) override {
        // Read at each paint, so a repaint after a change of theme takes the new colours.
        const MobileChatPalette p = MobileChatPalette::inner(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.accentSoft);
        painter.drawEllipse(rect());
        // Insets of 8 on each side leave 34 - 16 = 18, the icon's own size.
        LucideIconRenderer::paint(painter, QRectF(rect()).adjusted(8, 8, -8, -8), {QStringLiteral("user"), 18, p.accent});
    }
};

// Attaches a long press and drops its position. A null target or an empty action attaches nothing.
void chatListLongPress(QWidget *target, std::function<void()> action) {
    if (!target || !action)
        return;
    new MobileLongPress(target, {.onLongPress = [action](QPoint) { action(); }});
}

// The AI avatar, 8, then the content (which takes the rest of the row when `fill`).
QWidget *chatListAssistantShell(const ChatControllerBase &chat, QWidget *content, const char *name, bool fill = false) {
    auto *row = new QWidget;
    row->setObjectName(QString::fromLatin1(name));
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    box->addWidget(chatListAiAvatar(chat), 0, Qt::AlignTop);
    box->addWidget(content, fill ? 1 : 0, Qt::AlignTop | Qt::AlignLeft);
    // Takes the spare width, so content that does not fill the row, such as the tail status box,
    // stays next to the avatar at its own width.
    if (!fill)
        box->addStretch(1);
    return row;
}

// Stands for a group that shows nothing, such as a decided permission: the row keeps its key and
// place in the list but has no height.
QWidget *chatListEmptyRow() {
    auto *w = new QWidget;
    w->setFixedHeight(0);
    return w;
}

// The processing status under a user's bubble: icon and text, and for failed sends the retry chip.
class ChatListStatusIndicator : public QWidget {
public:
    // Status, texts and actions are fixed here; a later status reaches the screen through a new
    // signature of the user row, which then makes a new indicator. The user row asks for one only
    // when the status is not none, completed or revoked.
    ChatListStatusIndicator(const ChatMessage &message, const ChatControllerBase &chat, std::function<void()> onRetry,
                            std::function<void(const QString &)> onToast) {
        setObjectName(QStringLiteral("mobileChatStatusIndicator"));
        using S = MessageProcessingStatus;
        const QColor grey(0xFF9E9E9E), orange(0xFFFF9800), red(0xFFF44336);
        QString icon = QStringLiteral("circle"), text;
        QColor colour = grey;
        switch (message.processingStatus) {
        case S::queued:
            icon = QStringLiteral("clock");
            text = QStringLiteral("排队中");
            break;
        case S::retrying:
            icon = QStringLiteral("refresh-cw");
            colour = orange;
            // The controller words this text, so it can change while the status stays retrying.
            // The user row's signature and its cache stamp both hash it for that reason.
            text = chat.retryStatusTextForMessage(message);
            break;
        case S::failed:
            icon = QStringLiteral("triangle-alert");
            colour = red;
            text = QStringLiteral("发送失败");
            break;
        case S::exhausted:
            icon = QStringLiteral("triangle-alert");
            colour = red;
            text = QStringLiteral("重试已耗尽");
            break;
        case S::processing:
            icon = QStringLiteral("loader-circle");
            text = QStringLiteral("处理中");
            break;
        default:
            break;
        }
        _icon = icon;
        _text = text;
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("mobileChatStatusLine"));
        auto *lineBox = new QHBoxLayout(line);
        lineBox->setContentsMargins(0, 0, 0, 0);
        lineBox->setSpacing(4);
        // The leading stretch pushes icon and text to the right, the side of the user's bubble.
        lineBox->addStretch(1);
        lineBox->addWidget(new LucideIcon(icon, 18, colour));
        auto *label = new QLabel(text);
        QFont f = label->font();
        f.setPixelSize(scaledTextPixels(11));
        label->setFont(f);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, colour);
        label->setPalette(pal);
        lineBox->addWidget(label);
        column->addWidget(line);
        // Failed and exhausted messages get the retry chip, each with its own label, and the tap
        // for the detail. A retrying one gets the detail tap alone; queued and processing get
        // neither.
        const bool broken = message.processingStatus == S::failed || message.processingStatus == S::exhausted;
        if (broken || message.processingStatus == S::retrying) {
            // Without a detail text _detailTap stays empty, and a tap on the line does nothing.
            const QString detail = chat.retryDetailTextForMessage(message).value_or(QString());
            if (!detail.isEmpty() && onToast)
                _detailTap = [onToast, detail] { onToast(detail); };
        }
        if (broken) {
            _chip = new Chip(message.processingStatus == S::failed ? QStringLiteral("点击重试") : QStringLiteral("重新尝试"),
                             std::move(onRetry));
            column->addWidget(_chip, 0, Qt::AlignRight);
        }
    }
    QString icon() const { return _icon; }
    QString text() const { return _text; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Found by its object name. The line is a direct child, so its geometry and the event's
        // position share one coordinate system, and a release below it, beside the chip, does not
        // open the detail.
        QWidget *line = findChild<QWidget *>(QStringLiteral("mobileChatStatusLine"));
        if (_detailTap && line && line->geometry().contains(event->position().toPoint()))
            _detailTap();
    }

private:
    class Chip : public QWidget {
    public:
        Chip(QString label, std::function<void()> onTap) : _label(std::move(label)), _onTap(std::move(onTap)) {
            setObjectName(QStringLiteral("mobileChatRetryChip"));
            setCursor(Qt::PointingHandCursor);
            QFont f = font();
            f.setPixelSize(scaledTextPixels(12));
            setFont(f);
            // Follows the offsets in paintEvent(): the icon covers 10 to 24 and the text starts at
            // 30. A label 48 wide gives a chip of 92, with 30 to 86 for the text. The two methods
            // must change together.
            fitToFont(this, [this] { setFixedSize(fontMetrics().horizontalAdvance(_label) + 44, 28); });
        }
        QString label() const { return _label; }

    protected:
        void paintEvent(QPaintEvent *) override {
            const QColor red(0xFFF44336);
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QColor fill = red, border = red;
            fill.setAlphaF(0.10f);
            border.setAlphaF(0.30f);
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            // Half a pixel inwards keeps the 1 px border inside the widget. The radius of 14 is
            // half the height of 28, which makes the ends fully round.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
            LucideIconRenderer::paint(p, QRectF(10, (height() - 14) / 2.0, 14, 14), {QStringLiteral("refresh-cw"), 14, red});
            p.setPen(red);
            p.drawText(QRectF(30, 0, width() - 36, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
        }
        void mouseReleaseEvent(QMouseEvent *event) override {
            // The widget that took the press also gets the release, even outside its bounds; a
            // finger that slid off the chip is not a tap.
            if (rect().contains(event->position().toPoint()) && _onTap)
                _onTap();
        }

    private:
        QString _label;
        std::function<void()> _onTap;
    };
    QString _icon, _text;
    std::function<void()> _detailTap;
    Chip *_chip = nullptr;
};

// The tail status line: the animated text in a rounded box beside the AI avatar.
class ChatListTailBox : public QWidget {
public:
    ChatListTailBox(const QString &text, std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("mobileChatTailBox"));
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(12, 8, 12, 8);
        _text = new AnimatedStatusText(text);
        QFont f = _text->font();
        // The same size and weight as in fitText(), which measures the text with them. Change both
        // together, or the box's width no longer fits its text.
        f.setPixelSize(scaledTextPixels(12));
        f.setWeight(QFont::Bold);
        _text->setTextFont(f);
        // One line with an ellipsis: a long retry text is cut instead of making the row taller.
        _text->setMaxLines(1);
        _text->setElideMode(Qt::ElideRight);
        fitText();
        box->addWidget(_text);
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }
    // Takes a new status into the existing box, so the animated text widget lives on, for example
    // from thinking to replying. fitText() has to come after the new text is set, because it
    // measures what the widget holds.
    void setText(const QString &text, std::function<void()> onTap) {
        _text->setText(text);
        fitText();
        _onTap = std::move(onTap);
    }
    QString text() const { return _text->text(); }

protected:
    void paintEvent(QPaintEvent *) override {
        const MobileChatPalette pal = MobileChatPalette::inner(this);
        // The text's colours follow the brightness; setting them asks the text for a repaint,
        // so only a change of brightness does (each frame doing it kept the page painting).
        if (_dark != int(pal.isDark)) {
            // _dark starts at -1, which is neither 0 nor 1, so the first paint sets the colours.
            // It is stored before the setters ask for a repaint, so the next paint finds it equal
            // and skips this block.
            _dark = int(pal.isDark);
            _text->setBaseColor(pal.isDark ? QColor(0xFF9E9E9E) : QColor(0xFF757575));
            _text->setHighlightColor(pal.isDark ? QColor(0xFFEEEEEE) : QColor(0xFF212121));
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = pal.surfaceMuted, border = pal.text;
        fill.setAlphaF(0.26f);
        border.setAlphaF(0.10f);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (_onTap && rect().contains(event->position().toPoint()))
            _onTap();
    }

private:
    // As wide as the text (the row cuts it only when the screen is narrower).
    void fitText() {
        QFont f = _text->font();
        f.setPixelSize(scaledTextPixels(12));
        f.setWeight(QFont::Bold);
        // The measured width plus 4, but 260 at most: a text 80 wide asks for 84, one 400 wide
        // asks for 260. Being a minimum, it still lets the row give the text more.
        _text->setMinimumWidth(std::min(260, QFontMetrics(f).horizontalAdvance(_text->text()) + 4));
    }
    AnimatedStatusText *_text;
    std::function<void()> _onTap;
    int _dark = -1; // the brightness the text's colours were set for
};

// An assistant bubble beside the AI avatar, with its token badge when given.
class ChatListAssistantRow : public QWidget {
public:
    // The avatar comes as a finished widget and goes to the bubble with the other inputs. The
    // usage is set last, so that its line lands below the bubble.
    ChatListAssistantRow(ChatMessageBubbleInputs inputs, QWidget *avatar, std::optional<pilot::TokenUsageRecord> usage) {
        setObjectName(QStringLiteral("mobileChatAssistantRow"));
        _box = new QVBoxLayout(this);
        _box->setContentsMargins(0, 0, 0, 0);
        _box->setSpacing(2);
        inputs.avatar = avatar;
        // Read before the inputs are moved into the bubble, after which their content can no
        // longer be relied on. The type is kept because a row can be updated only from text to
        // text.
        _type = inputs.message.type;
        _bubble = new ChatMessageBubble(std::move(inputs));
        _box->addWidget(_bubble);
        setUsage(usage);
    }
    ChatMessageBubble *bubble() const { return _bubble; }
    ChatMessageType type() const { return _type; }
    // What the bubble was last given, leaving out the token badge. The row's update compares it
    // and skips setInputs() when only the badge changed. Whoever makes the row or feeds its bubble
    // has to store it.
    std::uint64_t bubbleSignature = 0;
    // Brings the badge to the given usage from whatever is there: none removes the line, an
    // existing badge takes the new record, and otherwise a line is built. It can therefore be
    // called on every update.
    void setUsage(const std::optional<pilot::TokenUsageRecord> &usage) {
        if (!usage) {
            // The badge is a child of the line and is deleted with it. Both QPointers then turn
            // null, so a later usage builds a fresh line. Without a line this deletes a null
            // pointer, which does nothing.
            delete _badgeLine.data();
            return;
        }
        if (_badge) {
            _badge->setRecord(*usage);
            return;
        }
        auto *line = new QWidget;
        auto *lineBox = new QHBoxLayout(line);
        // 32 + 8 = 40 indents the badge past the avatar and a gap, so it starts under the content
        // and not under the avatar.
        lineBox->setContentsMargins(kChatAvatar + 8, 0, 0, 0);
        _badge = new TokenUsageBadge(*usage);
        lineBox->addWidget(_badge);
        lineBox->addStretch(1);
        _badgeLine = line;
        _box->addWidget(line);
    }

private:
    QVBoxLayout *_box;
    ChatMessageBubble *_bubble;
    ChatMessageType _type;
    QPointer<TokenUsageBadge> _badge;
    QPointer<QWidget> _badgeLine;
};

// A file card at most 78 % of the screen width, keyed by its message.
FileMessageCard *chatListFileCard(const ChatViewControllerBase &chat, const ChatMessage &message, int screenWidth) {
    auto *card = new FileMessageCard(message, chat.isLocalFileMessage(message));
    card->setObjectName(QStringLiteral("mobile-file-card:") + message.id);
    // A screen of 390 gives int(304.2) = 304, with a minimum width of 260 below. A screen of 300
    // gives 234 for both limits, which fixes the card's width. The floor of 60 covers a window
    // that has almost no width yet.
    const int most = std::max(60, int(screenWidth * 0.78));
    card->setMaximumWidth(most);
    // A card names its file: it never shrinks to its icon.
    card->setMinimumWidth(std::min(260, most));
    return card;
}

// What an assistant row shows of the running reply: the streaming mark while the controller
// sends, the token badge while it does not.
struct AssistantRowState {
    // Needs a sending controller as well as the message's own streaming flag, so a flag left set
    // on a message shows no mark once sending has ended.
    bool streaming = false;
    std::optional<pilot::TokenUsageRecord> usage;
    // The first covers the bubble alone, the second the whole row with its badge.
    std::uint64_t bubbleSignature = 0, signature = 0;
};

// Called by the build for the signature, and again when the row is made or updated for what to
// show, each time with the controller's state of that moment. `hash` is the group's signature.
// `withTools` is false for error and request rows, which therefore never count as streaming.
AssistantRowState assistantRowState(const ChatControllerBase &chat, const MessageGroup &group, std::uint64_t hash, bool withTools) {
    AssistantRowState s;
    const bool sending = chat.isSending();
    s.streaming = withTools && sending && group.message.role == ChatMessageRole::assistant && group.message.isStreaming;
    if (!sending && group.type == MessageGroupType::assistant) {
        const auto u = chat.getMessageTokenUsage(group.message.id);
        if (u && u->isNotEmpty())
            s.usage = u;
    }
    // Mixes in 20 for a streaming row with tools, 22 for the same row at rest and 5 for a row
    // without tools, so the end of a reply changes the bubble's signature.
    s.bubbleSignature = chatListMix(hash, (s.streaming ? 3 : 5) + (withTools ? 17 : 0));
    // The + 1 keeps a record whose total is 0 apart from no record at all: 1200 tokens mix in
    // 1201, no badge mixes in 0.
    s.signature = chatListMix(s.bubbleSignature, s.usage ? s.usage->totalTokens + 1 : 0);
    return s;
}

// One formula for new and kept tool rows; if the two differed, a kept row would look changed
// without a reason.
std::uint64_t toolsRowSignature(std::uint64_t hash, bool sending) { return chatListMix(hash, sending ? 29 : 31); }

// A row's functions behind one shared copy: copying the row (into the list, from the cache)
// then copies no group.
void shareRowFunctions(EmployeeChatThreadRow &row) {
    if (row.make) {
        auto make = std::make_shared<std::function<QWidget *(int)>>(std::move(row.make));
        row.make = [make](int width) { return (*make)(width); };
    }
    // An empty function stays empty. Wrapped, it would look callable and throw
    // std::bad_function_call when called, and several row kinds have no update.
    if (row.update) {
        auto update = std::make_shared<std::function<bool(QWidget *, int)>>(std::move(row.update));
        row.update = [update](QWidget *w, int width) { return (*update)(w, width); };
    }
}

} // namespace

// By the group's signature (a user group's mixed with its retry texts); the main message, the
// type and the attachments are compared too. A kept row takes the signature of the build. The
// cache is updated in place: an entry no build took is dropped at the build's end.
struct MobileChatMessageList::RowCache {
    struct Entry {
        // Compared on lookup together with the two fields below, so that two groups whose hashes
        // clash do not show each other's row.
        QString messageId;
        MessageGroupType type = MessageGroupType::user;
        qsizetype attachments = 0;
        EmployeeChatThreadRow row;
        std::uint64_t build = 0; // the last build that took it
    };
    // Keyed by the stamp from userStamp() and not by the row's signature, which changes when a
    // reply starts or ends and would miss the entry each time.
    QHash<std::uint64_t, Entry> rows;
    std::uint64_t build = 0;
};

// The loading page is added first, and a QStackedLayout makes its first widget the current one, so
// it shows until the first sync(). The failed page is not built here: its text is the load error,
// so sync() makes it when there is one.
MobileChatMessageList::MobileChatMessageList(mobile::ChatViewController *chat, MobileChatMessageListInputs inputs, QWidget *parent)
    : QWidget(parent), _rowCache(std::make_unique<RowCache>()), _chat(chat), _inputs(std::move(inputs)),
      _bubbles(std::make_unique<EmployeeBubbleController>(chat)) {
    setObjectName(QStringLiteral("mobileChatMessageList"));
    _area = new QStackedLayout(this);

    _loading = new QWidget;
    _loading->setObjectName(QStringLiteral("mobileChatLoading"));
    auto *loadingBox = new QVBoxLayout(_loading);
    loadingBox->addStretch(1);
    loadingBox->addWidget(mobile_employee::progress(24), 0, Qt::AlignHCenter);
    auto *loadingText = new QLabel(QStringLiteral("正在加载会话..."));
    loadingBox->addWidget(loadingText, 0, Qt::AlignHCenter);
    loadingBox->addStretch(1);
    _area->addWidget(_loading);

    _empty = new QWidget;
    _empty->setObjectName(QStringLiteral("mobileChatEmpty"));
    auto *emptyBox = new QVBoxLayout(_empty);
    emptyBox->addStretch(1);
    const MobileChatPalette p = MobileChatPalette::inner(this);
    emptyBox->addWidget(new LucideIcon(QStringLiteral("message-circle"), 40, p.textMuted), 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("暂无消息"));
    QFont tf = title->font();
    tf.setPixelSize(scaledTextPixels(16));
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    emptyBox->addWidget(title, 0, Qt::AlignHCenter);
    emptyBox->addWidget(new QLabel(QStringLiteral("从下方输入开始对话")), 0, Qt::AlignHCenter);
    emptyBox->addStretch(1);
    _area->addWidget(_empty);

    _missing = mobileMissingItemBody(this, QStringLiteral("user-x"), QStringLiteral("员工不存在"),
                                     QStringLiteral("这位 AI 员工可能已被删除，或这个会话的链接已失效。"));
    _missing->setObjectName(QStringLiteral("mobileChatMissing"));
    _area->addWidget(_missing);

    _thread = new EmployeeChatThread;
    _thread->setObjectName(QStringLiteral("mobileChatThread"));
    _thread->setFrameShape(QFrame::NoFrame);
    // Leaves the viewport unfilled, so what lies behind the list stays visible between the
    // bubbles.
    _thread->viewport()->setAutoFillBackground(false);
    _thread->setTopPadding(kTopInset);
    _thread->setBottomPadding(kBottomInset);
    // A first value only, as the width is not settled yet; resizeEvent() and sync() set it again.
    _thread->setSidePadding(sideInset(width()));
    // Behind the loading spinner nothing moves: an opened conversation's first screen comes whole.
    _thread->setFirstScreenBudget(EmployeeChatThread::kWholeFrameBudgetMs);
    new MobileTouchScroll(_thread);
    _area->addWidget(_thread);
}

// Defined here because the unique_ptr needs the complete RowCache to delete it, and that struct is
// complete only in this translation unit.
MobileChatMessageList::~MobileChatMessageList() = default;

// Built from ids and not from content, so a reply that grows keeps its key, while an added
// attachment changes it. The type is what follows the first dot of its text: for "X.user", message
// m1 and attachments a1 and a2 the key is "user:m1:a1,a2"; without attachments it is "user:m1:".
QString MobileChatMessageList::messageGroupListKey(const MessageGroup &group) {
    QStringList ids;
    for (const ChatMessage &a : group.attachments)
        ids << a.id;
    const QString type = messageGroupTypeText(group.type).section(u'.', 1);
    return type + u':' + group.message.id + u':' + ids.join(u',');
}

int MobileChatMessageList::sideInset(int width) { return width < kNarrowWidth ? 12 : 14; }

// Answers for two places that have to agree: buildRows() adds the tail row by it, and sync() does
// not call a conversation empty while it holds. A first message still without groups thus shows
// the tail and not the empty page.
bool MobileChatMessageList::shouldAnimateWindowStatus(const ChatControllerBase &chat) {
    const ChatWindowStatus s = chat.chatWindowStatus();
    return s == ChatWindowStatus::thinking || s == ChatWindowStatus::replying || s == ChatWindowStatus::retrying;
}

// A wait for the user comes before the window status: with a pending confirmation the text says so
// even while the status is replying. The last text also covers statuses with no tail at all, so
// ask shouldAnimateWindowStatus() first, as buildRows() does.
QString MobileChatMessageList::tailStatusText(const ChatControllerBase &chat) {
    const GroupedMessages &g = chat.groupedMessages();
    if (g.pendingConfirm)
        return QStringLiteral("等待确认...");
    if (g.pendingPermission)
        return QStringLiteral("等待权限确认...");
    const ChatWindowStatus s = chat.chatWindowStatus();
    if (s == ChatWindowStatus::replying)
        return QStringLiteral("正在回复...");
    if (s == ChatWindowStatus::retrying)
        return chat.retryStatusText();
    return QStringLiteral("正在思考...");
}

QString MobileChatMessageList::shownState() const {
    QWidget *w = _area->currentWidget();
    if (w == _missing)
        return QStringLiteral("missing");
    // _failed is null until a load has failed, so `w` is tested as well; a stack without a current
    // widget would otherwise match it.
    if (w && w == _failed)
        return QStringLiteral("failed");
    return w == _loading ? QStringLiteral("loading") : w == _empty ? QStringLiteral("empty") : QStringLiteral("list");
}

QStringList MobileChatMessageList::itemKeys() const {
    QStringList keys;
    // sync() leaves the thread's rows in place when it turns to the missing, failed or loading
    // page, so they count only while the thread is the page shown.
    if (shownState() == u"list")
        for (const EmployeeChatThreadRow &r : _thread->rows())
            keys << r.key;
    return keys;
}

QWidget *MobileChatMessageList::itemWidget(const QString &itemKey) const { return _thread->rowWidget(itemKey); }

void MobileChatMessageList::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _thread->setSidePadding(sideInset(event->size().width()));
}

// Brings the widget in line with the controller and has to run after a change there. The order of
// the tests is their priority: missing employee, load error, loading, empty, list. The first three
// return before the thread's rows are touched.
void MobileChatMessageList::sync() {
    mobile::ChatViewController *chat = _chat;
    if (!chat)
        return;
    _thread->setSidePadding(sideInset(width()));
    if (chat->isEmployeeMissing()) {
        _area->setCurrentWidget(_missing);
        return;
    }
    // A load error takes the screen only while there is no agent proxy; with one, the messages
    // stay visible.
    if (!chat->agentProxy() && chat->sessionLoadError()) {
        // The page is built again only when the error text differs, so repeated syncs keep the
        // same retry button alive.
        if (!_failed || _failedText != *chat->sessionLoadError()) {
            _failedText = *chat->sessionLoadError();
            if (_failed) {
                _area->removeWidget(_failed);
                // Deleted from the event loop and not at once: if a sync runs inside the page's
                // own button handler, the button still exists when that handler returns.
                _failed->deleteLater();
            }
            // The button can outlive the controller, so the retry tests this pointer at the moment
            // of the tap.
            QPointer<mobile::ChatViewController> retry(chat);
            _failed = mobileMissingItemBody(this, QStringLiteral("circle-x"), QStringLiteral("会话加载失败"), _failedText,
                                            QStringLiteral("重试"), [retry] {
                                                if (retry)
                                                    fireAndForget(retry->loadSession());
                                            });
            _failed->setObjectName(QStringLiteral("mobileChatFailed"));
            _area->addWidget(_failed);
        }
        _area->setCurrentWidget(_failed);
        return;
    }
    // Neither a proxy nor an error: the session is still on its way.
    if (!chat->agentProxy()) {
        _area->setCurrentWidget(_loading);
        return;
    }
    const GroupedMessages &g = chat->groupedMessages();
    bool anyFinished = false;
    // buildRows() gives finished confirm and permission groups no row, so they do not count here.
    // A conversation that holds nothing else would otherwise show a blank list in place of the
    // empty page.
    for (const MessageGroup &group : g.groups)
        if (group.type != MessageGroupType::confirm && group.type != MessageGroupType::permission) {
            anyFinished = true;
            break;
        }
    if (!anyFinished && !g.currentGroup && !g.pendingConfirm && !g.pendingPermission && !shouldAnimateWindowStatus(*chat)) {
        _thread->setRows({});
        _area->setCurrentWidget(_empty);
        return;
    }
    _area->setCurrentWidget(_thread);
    // The build counts in the frame's budget: the rows it brings are made on the next frames.
    QElapsedTimer spent;
    spent.start();
    QList<EmployeeChatThreadRow> rows = buildRows();
    _thread->setRows(std::move(rows), spent.nsecsElapsed());
}

// Describes the list from top to bottom: finished groups, the running group, the pending
// confirmation, the pending permission, the tail. It makes no widgets and needs a live controller,
// which sync() has tested. The helper lambdas below may capture by reference because they run only
// inside this call; the functions they store in rows run later and capture by value.
QList<EmployeeChatThreadRow> MobileChatMessageList::buildRows() {
    QList<EmployeeChatThreadRow> rows;
    mobile::ChatViewController *chat = _chat;
    QPointer<mobile::ChatViewController> guard(chat);
    QPointer<MobileChatMessageList> self(this);
    ChatBubbleController *bubbles = _bubbles.get();
    const GroupedMessages &grouped = chat->groupedMessages();
    const bool sending = chat->isSending();
    const QString prefix = QStringLiteral("mobile-chat-list-item:");

    // The screen's width, for the cards' share.
    auto screenWidth = [self]() { return self && self->window() ? self->window()->width() : 390; };
    // The message is copied because the press can come long after the controller has regrouped its
    // messages. The handler is looked up at the press, not now.
    auto longPress = [self](const ChatMessage &m, bool own) {
        return [self, m, own] {
            if (self && self->_inputs.onLongPress)
                self->_inputs.onLongPress(m, own);
        };
    };
    auto bubbleInputs = [bubbles](const ChatMessage &m, bool streaming, QList<ToolCallEntry> calls, QList<ChatMessage> errors,
                                  double share, int width) {
        ChatMessageBubbleInputs in;
        in.message = m;
        in.controller = bubbles;
        in.isStreamingMessage = streaming;
        in.isBusy = streaming;
        in.toolCalls = std::move(calls);
        in.errors = std::move(errors);
        in.maxWidthFactor = share;
        in.employeeStyle = true;
        in.initialWidth = width;
        return in;
    };

    // An assistant, error or request bubble beside the AI avatar. What it shows of the running
    // reply (the streaming mark, the token badge) is read when the row is made or updated, so
    // that a row kept from the last build only takes a new signature when a reply starts or ends.
    auto assistantRow = [&](const MessageGroup &group, std::uint64_t hash, bool withTools) {
        EmployeeChatThreadRow row;
        // One shared copy serves both make and update. The `group` reference points into the
        // controller's list, which may change before the row's functions run.
        const auto copy = std::make_shared<const MessageGroup>(group);
        row.signature = assistantRowState(*chat, group, hash, withTools).signature;
        auto inputsFor = [bubbleInputs, copy, withTools](bool streaming, int width) {
            return bubbleInputs(copy->message, streaming, withTools ? copy->toolCalls : QList<ToolCallEntry>{},
                                withTools ? copy->errors : QList<ChatMessage>{}, kChatAssistantShare, width);
        };
        auto press = longPress(group.message, false);
        // A controller that is gone gives a plain empty widget, so the thread gets a widget in
        // either case.
        row.make = [guard, inputsFor, copy, hash, withTools, press](int width) -> QWidget * {
            if (!guard)
                return new QWidget;
            const AssistantRowState state = assistantRowState(*guard, *copy, hash, withTools);
            auto *made = new ChatListAssistantRow(inputsFor(state.streaming, width), chatListAiAvatar(*guard), state.usage);
            // Gives the first update something to compare with.
            made->bubbleSignature = state.bubbleSignature;
            chatListLongPress(made->bubble()->card(), press);
            return made;
        };
        // Refuses with false when the widget cannot take the new state. The guard is tested before
        // the type, since without a controller the widget may be the plain one from make. When a
        // reply ends, the bubble's signature changes and it gets new inputs; when only the token
        // count changes, that signature stays and just the badge is set.
        row.update = [guard, inputsFor, copy, hash, withTools](QWidget *w, int width) {
            auto *r = static_cast<ChatListAssistantRow *>(w);
            if (!guard || r->type() != ChatMessageType::text || copy->message.type != ChatMessageType::text)
                return false;
            const AssistantRowState state = assistantRowState(*guard, *copy, hash, withTools);
            if (r->bubbleSignature != state.bubbleSignature) {
                r->bubble()->setInputs(inputsFor(state.streaming, width));
                r->bubbleSignature = state.bubbleSignature;
            }
            r->setUsage(state.usage);
            return true;
        };
        return row;
    };

    auto userRow = [&](const MessageGroup &group, std::uint64_t hash) {
        EmployeeChatThreadRow row;
        const ChatMessage m = group.message;
        using S = MessageProcessingStatus;
        // The same choice of statuses as in userStamp(). A status shown here but left out there
        // would let a cached row keep an old retry text.
        const bool indicated = m.processingStatus != S::none && m.processingStatus != S::completed && m.processingStatus != S::revoked;
        QString texts;
        if (indicated)
            texts = chat->retryStatusTextForMessage(m) + chat->retryDetailTextForMessage(m).value_or(QString());
        // User rows have no update function, so the status and the retry texts go into the
        // signature together with the group's hash; a change in them then asks for a new widget.
        row.signature = chatListMix(hash, qHash(texts) + std::uint64_t(m.processingStatus));
        const QList<ChatMessage> attachments = group.attachments;
        row.make = [guard, self, bubbleInputs, m, attachments, indicated, longPress, screenWidth](int width) -> QWidget * {
            if (!guard)
                return new QWidget;
            auto *column = new QWidget;
            column->setObjectName(QStringLiteral("mobileChatUserRow"));
            auto *box = new QVBoxLayout(column);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(4);
            // Attachments stand above the bubble, one to a line, pushed right by the stretch and
            // kept 48 away from the left edge.
            for (const ChatMessage &a : attachments) {
                auto *line = new QWidget;
                auto *lineBox = new QHBoxLayout(line);
                lineBox->setContentsMargins(48, 0, 0, 0);
                lineBox->addStretch(1);
                // The screen's width is read when the row is made, not when it is described.
                FileMessageCard *card = chatListFileCard(*guard, a, screenWidth());
                chatListLongPress(card, longPress(a, true));
                lineBox->addWidget(card);
                box->addWidget(line);
            }
            ChatMessageBubbleInputs in = bubbleInputs(m, false, {}, {}, kChatUserShare, width);
            if (indicated) {
                auto toast = [self](const QString &t) {
                    if (self && self->_inputs.onToast)
                        self->_inputs.onToast(t);
                };
                // The coroutine lambda captures nothing and takes the pointer and the message as
                // parameters. Parameters are copied into the coroutine's frame, while captures
                // would be gone with the temporary lambda as soon as the coroutine first suspends.
                in.statusWidget = new ChatListStatusIndicator(m, *guard, [guard, m] {
                    if (!guard)
                        return;
                    // The controller marks the message exhausted and logs a failure itself.
                    fireAndForget([](QPointer<mobile::ChatViewController> c, ChatMessage message) -> QCoro::Task<> {
                        // Nobody awaits this task, so an exception from the resend ends here.
                        try {
                            if (c)
                                co_await c->resendMessage(message);
                        } catch (...) {
                        }
                    }(guard, m));
                }, toast);
            }
            auto *bubbleLine = new QWidget;
            auto *bubbleBox = new QHBoxLayout(bubbleLine);
            bubbleBox->setContentsMargins(0, 0, 8, 0);
            auto *bubble = new ChatMessageBubble(std::move(in));
            bubble->setObjectName(m.id);
            chatListLongPress(bubble->card(), longPress(m, true));
            bubbleBox->addWidget(bubble);
            box->addWidget(bubbleLine);
            return column;
        };
        return row;
    };

    auto fileRow = [&](const MessageGroup &group, std::uint64_t hash) {
        EmployeeChatThreadRow row;
        row.signature = hash;
        // The group's own message comes first, then its attachments. Each card takes its side from
        // its own role, so one group can have cards on both sides.
        QList<ChatMessage> files{group.message};
        files += group.attachments;
        row.make = [guard, files, longPress, screenWidth](int) -> QWidget * {
            if (!guard)
                return new QWidget;
            auto *column = new QWidget;
            column->setObjectName(QStringLiteral("mobileChatFileGroup"));
            auto *box = new QVBoxLayout(column);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(12);
            for (const ChatMessage &f : files) {
                const bool user = f.role == ChatMessageRole::user;
                auto *line = new QWidget;
                auto *lineBox = new QHBoxLayout(line);
                lineBox->setContentsMargins(0, 0, 0, 0);
                lineBox->setSpacing(8);
                FileMessageCard *card = chatListFileCard(*guard, f, screenWidth());
                chatListLongPress(card, longPress(f, user));
                if (user) {
                    lineBox->addStretch(1);
                    lineBox->addWidget(card, 0, Qt::AlignTop);
                    lineBox->addWidget(new ChatListUserAvatar, 0, Qt::AlignTop);
                } else {
                    lineBox->addWidget(chatListAiAvatar(*guard), 0, Qt::AlignTop);
                    lineBox->addWidget(card, 0, Qt::AlignTop);
                    lineBox->addStretch(1);
                }
                box->addWidget(line);
            }
            return column;
        };
        return row;
    };

    auto emptyRow = [](std::uint64_t hash) {
        EmployeeChatThreadRow row;
        row.signature = hash;
        row.make = [](int) { return chatListEmptyRow(); };
        return row;
    };

    auto summaryRow = [&](const MessageGroup &group, std::uint64_t hash) {
        // A summary without items gets a row of no height in place of an empty card.
        const QList<Json> items = summaryItemMaps(group.message.metadata);
        if (items.isEmpty())
            return emptyRow(hash);
        EmployeeChatThreadRow row;
        row.signature = chatListMix(hash, 7);
        const ChatMessageType type = group.message.type;
        auto press = longPress(group.message, false);
        row.make = [guard, self, type, items, press](int) -> QWidget * {
            if (!guard)
                return new QWidget;
            QWidget *card = summaryCardFor(
                type, items,
                [self](const SpecSummaryItem &i) {
                    if (self && self->_inputs.onSpecTap)
                        self->_inputs.onSpecTap(i);
                },
                [self](const TodoSummaryItem &i) {
                    if (self && self->_inputs.onTodoTap)
                        self->_inputs.onTodoTap(i);
                });
            chatListLongPress(card, press);
            return chatListAssistantShell(*guard, card, "mobileChatSummaryRow", true);
        };
        return row;
    };

    // The panel is active while a reply runs, read when the row is made or updated.
    auto toolsRow = [&](const MessageGroup &group, std::uint64_t hash) {
        EmployeeChatThreadRow row;
        row.signature = toolsRowSignature(hash, sending);
        const QList<ToolCallEntry> calls = group.toolCalls;
        const QList<ChatMessage> errors = group.errors;
        auto press = longPress(group.message, false);
        row.make = [guard, calls, errors, press](int) -> QWidget * {
            if (!guard)
                return new QWidget;
            // Asks the controller and not the build's `sending`: the widget can be made some
            // frames after the build, when the reply may have ended.
            auto *panel = new ToolCallsPanel(calls, errors, true, guard->isSending());
            chatListLongPress(panel, press);
            QWidget *shell = chatListAssistantShell(*guard, panel, "mobileChatCompletedAction", true);
            // Replaces the shell's zero margins with 6 above and below.
            shell->layout()->setContentsMargins(0, 6, 0, 6);
            return shell;
        };
        row.update = [guard, calls, errors](QWidget *w, int) {
            auto *panel = w->findChild<ToolCallsPanel *>();
            // The panel is missing when make had no controller and returned a plain widget.
            if (!panel || !guard)
                return false;
            panel->setInputs(calls, errors, true, guard->isSending());
            return true;
        };
        return row;
    };

    auto groupRow = [&](const MessageGroup &group, std::uint64_t hash) -> EmployeeChatThreadRow {
        // The message's type goes before the group's: a summary message gets its card whatever
        // group it is in. keptSignature() tests the same three types first and has to stay in
        // step.
        switch (group.message.type) {
        case ChatMessageType::groupCreated:
        case ChatMessageType::specSummary:
        case ChatMessageType::todoSummary:
            return summaryRow(group, hash);
        default:
            break;
        }
        switch (group.type) {
        case MessageGroupType::user:
            return userRow(group, hash);
        case MessageGroupType::assistant:
            return assistantRow(group, hash, true);
        case MessageGroupType::error:
            return assistantRow(group, hash, false);
        case MessageGroupType::completedAction:
            return toolsRow(group, hash);
        case MessageGroupType::file:
            return fileRow(group, hash);
        case MessageGroupType::confirm:
        case MessageGroupType::permission:
            return emptyRow(hash);
        }
        // For a group type the switch does not name: a row without height.
        return emptyRow(hash);
    };

    // What a finished user group's row shows beyond its group: its retry texts.
    auto userStamp = [&](const MessageGroup &group, std::uint64_t hash) {
        using S = MessageProcessingStatus;
        // A user group that shows no indicator is cached under its plain hash. One that shows it
        // gets a new stamp with each new retry text, so the old entry no longer matches and the
        // row is described again.
        const S status = group.message.processingStatus;
        if (group.type != MessageGroupType::user || status == S::none || status == S::completed || status == S::revoked)
            return hash;
        return chatListMix(hash, qHash(chat->retryStatusTextForMessage(group.message) +
                                       chat->retryDetailTextForMessage(group.message).value_or(QString())));
    };
    // A kept assistant or tool row reads the running reply itself: only its signature is new.
    auto keptSignature = [&](const MessageGroup &group, std::uint64_t hash) -> std::optional<std::uint64_t> {
        switch (group.message.type) {
        case ChatMessageType::groupCreated:
        case ChatMessageType::specSummary:
        case ChatMessageType::todoSummary:
            return std::nullopt;
        default:
            break;
        }
        if (group.type == MessageGroupType::assistant || group.type == MessageGroupType::error)
            return assistantRowState(*chat, group, hash, group.type == MessageGroupType::assistant).signature;
        if (group.type == MessageGroupType::completedAction)
            return toolsRowSignature(hash, sending);
        return std::nullopt;
    };

    // At most four rows follow the finished groups: the running group, the two pending requests
    // and the tail.
    rows.reserve(grouped.groups.size() + 4);
    RowCache &cache = *_rowCache;
    // A new number for each build; entries that carry it after the loop are the ones still in use.
    const std::uint64_t build = ++cache.build;
    qsizetype taken = 0; // cache entries this build took
    for (qsizetype i = 0; i < grouped.groups.size(); ++i) {
        const MessageGroup &g = grouped.groups[i];
        // Finished requests take no row; pending ones are added after the loop.
        if (g.type == MessageGroupType::confirm || g.type == MessageGroupType::permission)
            continue;
        // The signatures run parallel to the groups; a group beyond their end is hashed here.
        const std::uint64_t hash = i < grouped.signatures.size() ? grouped.signatures[i] : chat_list::groupSignature(g);
        const std::uint64_t stamp = userStamp(g, hash);
        const auto kept = cache.rows.find(stamp);
        if (kept != cache.rows.end() && kept->messageId == g.message.id && kept->type == g.type &&
            kept->attachments == g.attachments.size()) {
            // Two groups can hit the same entry, which counts once. Counted twice, `taken` could
            // equal the cache's size while old entries are still in it, and they would stay.
            if (kept->build != build) {
                kept->build = build;
                ++taken;
            }
            if (const std::optional<std::uint64_t> signature = keptSignature(g, hash))
                kept->row.signature = *signature;
            rows << kept->row;
            continue;
        }
        EmployeeChatThreadRow r = groupRow(g, hash);
        r.key = prefix + messageGroupListKey(g);
        // Has to come before the row is copied into the cache and the list, or each copy would
        // carry the whole group.
        shareRowFunctions(r);
        // A group of the same stamp taken earlier in this build gives its entry up (the later one counts).
        if (kept == cache.rows.end() || kept->build != build)
            ++taken;
        // `kept` is not used after this point, since an insert can rehash and invalidate it. The
        // entry stores the key without a suffix; the check for repeated keys below changes only
        // the copies in the list.
        cache.rows.insert(stamp, {g.message.id, g.type, g.attachments.size(), r, build});
        rows << r;
    }
    // `taken` is the number of entries marked with this build, so equal sizes mean that none is
    // old and the pass is skipped. With five cached entries, four of them taken and one new, the
    // size is 6 and `taken` is 5, so the one left over is removed.
    if (cache.rows.size() != taken)
        cache.rows.removeIf([build](const auto &entry) { return entry.value().build != build; });
    if (grouped.currentGroup) {
        const MessageGroup &g = *grouped.currentGroup;
        // The running group goes past the cache and is described anew in each build. Its key holds
        // as long as its message and attachments stay the same, so the thread can match the row to
        // the widget it already has.
        EmployeeChatThreadRow r = groupRow(g, grouped.currentSignature.value_or(chat_list::groupSignature(g)));
        r.key = prefix + messageGroupListKey(g);
        rows << r;
    }
    if (grouped.pendingConfirm) {
        const MessageGroup g = MessageGroup::confirm(*grouped.pendingConfirm);
        // Calls assistantRow() directly, because groupRow() gives a confirm group an empty row.
        EmployeeChatThreadRow r = assistantRow(g, chat_list::groupSignature(g), false);
        r.key = prefix + QStringLiteral("pending-confirm:") + grouped.pendingConfirm->id;
        rows << r;
    }
    if (grouped.pendingPermission) {
        const MessageGroup g = MessageGroup::permission(*grouped.pendingPermission);
        const std::uint64_t hash = chat_list::groupSignature(g);
        // Decided: in the message, or already among the conversation's decisions (the message
        // keeps its undecided copy until the agent's next report).
        const auto &meta = grouped.pendingPermission->metadata;
        // The type of requestId is tested before it is read as a string, so metadata of another
        // shape counts as undecided and the request stays on screen.
        const bool decided = meta && meta->is_object() &&
                             (meta->contains("permissionDecision") ||
                              (meta->contains("requestId") && meta->at("requestId").is_string() &&
                               chat->permissionDecisions().contains(meta->at("requestId").get<QString>())));
        // The key is the same in both cases, but the empty row's signature is the plain hash and
        // the bubble's is a mixed one, so the decision shows as a change even when the message
        // itself did not change.
        EmployeeChatThreadRow r = decided ? emptyRow(hash) : assistantRow(g, hash, false);
        r.key = prefix + QStringLiteral("pending-permission:") + grouped.pendingPermission->id;
        rows << r;
    }
    // One widget per key: a repeated key gets a suffix.
    QSet<QString> keys;
    keys.reserve(rows.size());
    for (EmployeeChatThreadRow &r : rows) {
        // QSet::insert() does not say whether the key was new, so the sizes before and after tell.
        const qsizetype before = keys.size();
        keys.insert(r.key);
        if (keys.size() != before)
            continue;
        // Three rows with the key k become k, k#2 and k#3. The loop also steps over a suffixed key
        // that is already in use. Without this, two rows would claim one widget.
        int n = 2;
        while (keys.contains(r.key + u'#' + QString::number(n)))
            ++n;
        r.key += u'#' + QString::number(n);
        keys.insert(r.key);
    }
    if (shouldAnimateWindowStatus(*chat)) {
        const QString text = tailStatusText(*chat);
        const bool retrying = chat->chatWindowStatus() == ChatWindowStatus::retrying;
        std::function<void()> tap;
        if (retrying)
            tap = [guard, self] {
                if (!guard || !self || !self->_inputs.onToast)
                    return;
                // Read at the tap, so the toast shows the latest error without a new signature for
                // each one.
                const QString error = guard->currentRetryError().value_or(QString());
                self->_inputs.onToast(error.isEmpty() ? QStringLiteral("暂无错误详情") : error);
            };
        EmployeeChatThreadRow tail;
        // Added after the check for repeated keys. It cannot meet another row's key, since those
        // have a further colon after the type or the pending mark.
        tail.key = prefix + QStringLiteral("tail-status");
        // Covers the text and whether the box can be tapped; the tap function itself cannot be
        // compared.
        tail.signature = chatListMix(qHash(text), retrying ? 1 : 2);
        tail.make = [guard, text, tap](int) -> QWidget * {
            if (!guard)
                return new QWidget;
            auto *box = new ChatListTailBox(text, tap);
            return chatListAssistantShell(*guard, box, "mobileChatTailStatus");
        };
        tail.update = [text, tap](QWidget *w, int) {
            // The box has no meta-object of its own: found by name.
            auto *box = w->findChild<QWidget *>(QStringLiteral("mobileChatTailBox"));
            if (!box)
                return false;
            static_cast<ChatListTailBox *>(box)->setText(text, tap);
            return true;
        };
        rows << tail;
    }
    return rows;
}

} // namespace zorv
