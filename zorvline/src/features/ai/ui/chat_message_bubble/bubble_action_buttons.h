#pragma once
// The small text buttons under a message of the assistant chat (copy, resend for
// user messages, save to note for the others), saving a message as a rich note of
// the current space, and the card of an error message.
#include "features/ai/service/entity/chat_message.h"
#include "kit/theme/theme_presets.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QFont>
#include <QFrame>
#include <QPixmap>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class ChatBubbleController;
struct ZorvNote;

// The text a message offers its actions: the streamed text while streaming.
QString bubbleActionText(const ChatMessage &message);

class BubbleActionButtons : public QWidget {
    Q_OBJECT
public:
    BubbleActionButtons(ChatMessage message, ChatBubbleController *controller, QWidget *parent = nullptr);
    // The labels shown, in order (empty for a message without actions).
    QStringList labels() const;
    // Takes a changed message when it offers the same buttons (false: make a new row).
    bool setMessage(ChatMessage message);

    QCoro::Task<> _copyContent(QWidget *context);
    QCoro::Task<> _resendMessage();
    QCoro::Task<> _saveToNote();

    // The note of a message, as saveMessageToNote stores it: the title cut at 30 with
    // "...", the block-editor JSON, the Markdown and a six-line preview.
    static QCoro::Task<std::optional<ZorvNote>> buildNote(QString markdown, QString spaceId);
    // Makes a rich note of the message's Markdown in the current space; the outcome is a toast.
    static QCoro::Task<> saveMessageToNote(ChatMessage message, QWidget *context = nullptr);
    static QString noteTitle(const QString &text);

    // Shows a toast over the context's window; tests replace it.
    static std::function<void(QWidget *context, const QString &text)> &toast();
    static void showToast(QWidget *context, const QString &text);

private:
    ChatMessage _message;
    ChatBubbleController *_controller;
};

// One small icon-and-label button of the row. It paints its icon and label itself, copied from a
// picture kept for their look (every row of a conversation shows the same buttons).
class BubbleActionButton : public QWidget {
    Q_OBJECT
public:
    BubbleActionButton(QString icon, QString label, std::function<void()> onTap, QWidget *parent = nullptr);
    const QString &label() const { return _label; }
    // The colour of the icon and the label.
    const QColor &colour() const { return _colour; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The label's and icon's colour from the theme of the window the button is shown in (it
    // is made before it has one).
    void applyColours();
    QString _label;
    std::function<void()> _onTap;
    QPixmap face(qreal dpr) const;
    QString _icon;
    bool _hover = false;
    QFont _font;
    QColor _colour;
    QSize _textSize;
    mutable QPixmap _face; // the shared picture, held while the look stays
};

// The card of an error message: a tinted box with "triangle-alert" and the text. Its error
// colours are the theme's, or those of `ground` when the card lies on a ground of that
// brightness whatever the theme (the assistant chat's card is light in both modes).
class ErrorContentCard : public QFrame {
    Q_OBJECT
public:
    explicit ErrorContentCard(const ChatMessage &message, QWidget *parent = nullptr,
                              std::optional<Brightness> ground = std::nullopt);
    // As wide as it is let be (the bubble's column): the text takes the rest of the row and
    // wraps there.
    QSize sizeHint() const override;
};

} // namespace zorv
