#pragma once
// One chat message as a card beside the sender's avatar, with a footer line (the
// host's status view, the assistant chat's action buttons, the time). The card holds
// the text content, an error card or the function, permission and confirm cards.
// A right click on the card opens copy, resend and save-to-note where they apply.
//
// Two looks: the employee style of the AI team page and the phone chat, and the plain
// style of the assistant chat.
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/service/entity/tool_call_entry.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;
class QHBoxLayout;
class QVBoxLayout;

class QLabel;
class QPainter;

namespace zorv {

class BubbleTextContent;
class ChatBubbleController;

struct ChatMessageBubbleInputs {
    ChatMessage message;
    ChatBubbleController *controller = nullptr;
    bool isStreamingMessage = false;
    QList<ToolCallEntry> toolCalls;
    QList<ChatMessage> errors;
    QWidget *statusWidget = nullptr; // taken by the bubble
    QWidget *avatar = nullptr;       // taken by the bubble
    double maxWidthFactor = 0.72;
    bool employeeStyle = false;
    std::function<void()> onLongPress;
    bool isBusy = false;
    // The width the bubble will have, when known: its text is laid out once, for it.
    int initialWidth = 0;
};

enum class MessageContextAction { copy, resend, saveToNote };

// How a card is decorated: its fill (a gradient for the employee style's user
// messages), border, corner radii and shadow.
struct BubbleDecoration {
    std::optional<QColor> fill;
    std::optional<std::pair<QColor, QColor>> gradient; // top-left to bottom-right
    std::optional<QColor> border;                      // 1 pixel
    double topLeft = 8, topRight = 8, bottomLeft = 8, bottomRight = 8;
    struct Shadow {
        QPointF offset;
        double blur = 0;
        QColor colour;
    };
    std::optional<Shadow> shadow;
    bool clip = false;
};

class ChatMessageBubble : public QWidget {
    Q_OBJECT
public:
    explicit ChatMessageBubble(ChatMessageBubbleInputs inputs, QWidget *parent = nullptr);
    ~ChatMessageBubble() override;
    // A changed message or state of the same place: the card is updated in place when
    // its kind stays.
    void setInputs(ChatMessageBubbleInputs inputs);
    const ChatMessageBubbleInputs &inputs() const { return _inputs; }

    static QString actionIcon(MessageContextAction action);
    static QString actionLabel(MessageContextAction action);
    QList<MessageContextAction> _contextMenuActions() const;
    QCoro::Task<> _showContextMenu(QPoint globalPosition);
    QCoro::Task<> _handleContextAction(MessageContextAction action);

    QWidget *card() const { return _card; }
    QWidget *cardContent() const { return _cardContent; }
    BubbleTextContent *textContent() const;
    QWidget *footer() const { return _footer; }
    // Whether the card takes pointer events (a menu or a long press).
    bool isPressable() const;
    // The user-bubble accent: 0xFF325364 in the dark employee style, else primary
    // blended towards tertiary by 0.52 (dark) or 0.42 (light).
    QColor userAccent() const;
    static QColor userAccent(bool employeeStyle, const QWidget *context);
    static BubbleDecoration decorationOf(const ChatMessage &message, bool employeeStyle, const QWidget *context);
    // The card's fill and outline over `area` (the card shows this, copied from a kept picture;
    // its "facesPainted" property counts the pictures painted).
    static void paintCardFace(QPainter &painter, const QRectF &area, const BubbleDecoration &decoration);

    static constexpr int kLongPressMs = 500;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *_buildCardContent();
    void placeColumn();
    void watchCard(QWidget *widget);
    void applyFooterColours();
    void followTheme();
    // Whether the text content may show `messageId` in place: its Markdown state, where a
    // conversation keeps it, is then kept for that message instead of the old one.
    bool takeMarkdownStateFor(const QString &messageId);
    ChatMessageBubbleInputs _inputs;
    QHBoxLayout *_row = nullptr;
    QWidget *_column = nullptr;
    QWidget *_card = nullptr;
    QWidget *_cardContent = nullptr;
    QWidget *_footer = nullptr;
    QPointer<QLabel> _time;
    QTimer *_longPress = nullptr;
    QPoint _pressPosition;
};

} // namespace zorv
