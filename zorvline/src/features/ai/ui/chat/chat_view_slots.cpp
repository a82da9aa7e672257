#include "features/ai/ui/chat/chat_view_slots.h"
#include "kit/theme/text_scale.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/chat/chat_session_controller.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/confirm_request_card.h"
#include "features/ai/ui/chat_message_bubble/permission_request_card.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_icon_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

namespace {

void chatSlotEmpty(const char *name) {
    static QSet<QString> told;
    if (told.contains(QLatin1String(name)))
        return;
    told.insert(QLatin1String(name));
    LogUtil::print(QStringLiteral("ChatViewSlots: ") + QLatin1String(name) +
                   QStringLiteral(" is not provided; the plain form is shown"));
}

// The circle with the first letter of "AI" on an accent colour.
class ChatPlainAvatar : public QWidget {
public:
    explicit ChatPlainAvatar(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(32, 32); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF7C4DFF));
        p.drawEllipse(rect());
        p.setPen(Qt::white);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("A"));
    }
};

// A message as text in a rounded box; cards for permission and confirmation requests.
class ChatPlainBubble : public ChatBubbleWidget {
public:
    ChatPlainBubble(const ChatBubbleSettings &settings, QWidget *parent) : ChatBubbleWidget(parent) {
        setObjectName(QStringLiteral("ChatMessageBubble"));
        _row = new QHBoxLayout(this);
        _row->setContentsMargins(16, 6, 16, 6);
        _row->setSpacing(10);
        QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { restyle(); });
        setSettings(settings);
    }

    void setSettings(const ChatBubbleSettings &settings) override {
        const bool sameKind = _body && settings.message.type == _settings.message.type &&
                              settings.message.role == _settings.message.role && settings.showAvatar == _settings.showAvatar;
        _settings = settings;
        if (!sameKind)
            rebuild();
        else if (_text)
            _text->setText(shownText());
        else if (auto *card = qobject_cast<PermissionRequestCard *>(_body))
            card->setMessage(_settings.message);
        else if (auto *confirm = qobject_cast<ConfirmRequestCard *>(_body))
            confirm->setMessage(_settings.message);
        restyle();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        ChatBubbleWidget::resizeEvent(event);
        fit();
    }

private:
    QString shownText() const {
        const ChatMessage &m = _settings.message;
        if (m.type == ChatMessageType::functionResult)
            return m.content + QStringLiteral("\n") + chatTextCut(m.functionResult.value_or(QStringLiteral("null")), 300);
        return m.text();
    }

    // At most 0.72 of the row; a text bubble as wide as its longest line up to that.
    void fit() {
        if (!_body)
            return;
        const int most = std::max(120, int(width() * 0.72));
        _body->setMaximumWidth(most);
        if (!_text)
            return;
        _text->ensurePolished();
        const QFontMetrics metrics(_text->font());
        int natural = 0;
        for (const QString &line : _text->text().split(u'\n'))
            natural = std::max(natural, metrics.horizontalAdvance(line));
        _text->setMinimumWidth(std::min(natural + 32, most));
    }

    void rebuild() {
        while (QLayoutItem *item = _row->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }
        _text = nullptr;
        const ChatMessage &m = _settings.message;
        const bool mine = m.role == ChatMessageRole::user && m.type != ChatMessageType::functionResult;
        if (m.type == ChatMessageType::permissionRequest) {
            _body = new PermissionRequestCard(m, _settings.controller, this);
        } else if (m.type == ChatMessageType::confirmRequest) {
            _body = new ConfirmRequestCard(m, _settings.controller, this);
        } else {
            _text = new QLabel(shownText(), this);
            _text->setObjectName(QStringLiteral("ChatMessageText"));
            _text->setWordWrap(true);
            _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            _text->setTextFormat(Qt::PlainText);
            _body = _text;
        }
        if (mine)
            _row->addStretch(1);
        if (_settings.showAvatar) {
            auto *avatar = new ChatPlainAvatar(this);
            _row->addWidget(avatar, 0, Qt::AlignTop);
        }
        _row->addWidget(_body, 0, Qt::AlignTop);
        if (!mine)
            _row->addStretch(1);
    }

    void restyle() {
        if (!_text)
            return;
        const DesktopTheme &theme = currentDesktopTheme();
        const CardColors c = CardColors::of(theme);
        const ChatMessage &m = _settings.message;
        QColor background = DesktopLayoutTokens::neutralSurfaceSoftColor(theme);
        QColor text = DesktopLayoutTokens::neutralTextColor(theme);
        if (m.role == ChatMessageRole::user && m.type == ChatMessageType::text) {
            background = c.primary;
            text = c.onPrimary;
        } else if (m.type == ChatMessageType::error) {
            background = c.errorContainer;
            text = c.onErrorContainer;
        } else if (m.type == ChatMessageType::functionResult) {
            background = DesktopLayoutTokens::neutralSurfaceColor(theme);
            text = DesktopLayoutTokens::neutralMutedColor(theme);
        }
        const QString sheet = QStringLiteral("QLabel#ChatMessageText { background: %1; color: %2; border-radius: 12px;"
                                             " padding: 10px 14px; font-size: %3px; }")
                                  .arg(CardColors::css(background), CardColors::css(text),
                                       QString::number(scaledTextPixels(m.type == ChatMessageType::functionResult ? 12 : 14)));
        if (sheet != _text->styleSheet()) // setting the same sheet again still repolishes
            _text->setStyleSheet(sheet);
        fit();
    }

    ChatBubbleSettings _settings;
    QHBoxLayout *_row;
    QWidget *_body = nullptr;
    QLabel *_text = nullptr;
};

class ChatPlainTyping : public QLabel {
public:
    explicit ChatPlainTyping(QWidget *parent) : QLabel(QStringLiteral("AI正在思考..."), parent) {
        setObjectName(QStringLiteral("TypingIndicator"));
        setContentsMargins(58, 6, 16, 6);
        const auto restyle = [this] {
            setStyleSheet(scaledTextCss(QStringLiteral("color: %1; font-size: 13px;")
                              .arg(CardColors::css(DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme())))));
        };
        restyle();
        QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, restyle);
    }
};

class ChatPlainEditor : public QPlainTextEdit {
public:
    std::function<void()> onEnter;
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & Qt::ShiftModifier)) {
            if (onEnter)
                onEnter();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

// A text box with a send button that becomes a stop button while the answer streams.
class ChatPlainComposer : public ChatComposerWidget {
public:
    ChatPlainComposer(ChatComposerSettings settings, QWidget *parent)
        : ChatComposerWidget(parent), _settings(std::move(settings)) {
        setObjectName(QStringLiteral("ChatInputEditor"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 10, 10);
        row->setSpacing(8);
        _editor = new ChatPlainEditor(this);
        _editor->setObjectName(QStringLiteral("ChatInputText"));
        _editor->setPlaceholderText(QStringLiteral("输入消息，Enter 发送，Shift+Enter 换行"));
        _editor->setFrameShape(QFrame::NoFrame);
        _editor->setFixedHeight(64);
        _editor->onEnter = [this] { send(); };
        setFocusProxy(_editor);
        row->addWidget(_editor, 1);
        _send = desktopIconButton(QStringLiteral("send"), QStringLiteral("发送"), [this] { send(); }, 18, true);
        _send->setObjectName(QStringLiteral("ChatSendButton"));
        _stop = desktopIconButton(QStringLiteral("square"), QStringLiteral("停止"), [this] {
            if (_settings.onStop)
                _settings.onStop();
        }, 18, true);
        _stop->setObjectName(QStringLiteral("ChatStopButton"));
        _stop->hide();
        row->addWidget(_send, 0, Qt::AlignBottom);
        row->addWidget(_stop, 0, Qt::AlignBottom);
        const auto restyle = [this] {
            const DesktopTheme &t = currentDesktopTheme();
            _editor->setStyleSheet(scaledTextCss(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; font-size: 14px; }")
                                       .arg(CardColors::css(DesktopLayoutTokens::neutralTextColor(t)))));
        };
        restyle();
        QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, restyle);
    }

    void setStreaming(bool streaming) override {
        _send->setVisible(!streaming);
        _stop->setVisible(streaming);
    }

private:
    void send() {
        const QString text = _editor->toPlainText();
        if (text.trimmed().isEmpty() || _stop->isVisible())
            return;
        _editor->clear();
        if (_settings.onSend)
            _settings.onSend(text);
    }

    ChatComposerSettings _settings;
    ChatPlainEditor *_editor;
    DesktopButton *_send;
    DesktopButton *_stop;
};

} // namespace

ChatBubbleWidget *ChatViewSlots::makeBubble(const ChatBubbleSettings &settings, QWidget *parent) {
    if (messageBubble)
        return messageBubble(settings, parent);
    chatSlotEmpty("messageBubble");
    return new ChatPlainBubble(settings, parent);
}

QWidget *ChatViewSlots::makeTypingIndicator(QWidget *parent) {
    if (typingIndicator)
        return typingIndicator(parent);
    chatSlotEmpty("typingIndicator");
    return new ChatPlainTyping(parent);
}

ChatComposerWidget *ChatViewSlots::makeComposer(ChatComposerSettings settings, QWidget *parent) {
    if (composer)
        return composer(std::move(settings), parent);
    chatSlotEmpty("composer");
    return new ChatPlainComposer(std::move(settings), parent);
}

} // namespace zorv
