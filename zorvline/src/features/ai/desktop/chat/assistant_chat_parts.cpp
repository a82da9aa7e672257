/*
 * Wraps the chat's message bubble and block editor in the widget types the view slots hand out,
 * and registers the makers for them. Settings flow inwards: each wrapper turns them into the
 * inputs of the one widget it holds, which later settings update instead of replacing. Sent text
 * flows outwards through assistantMessageText to the onSend of the composer's settings. Avatars
 * with the same look share one picture through the application's pixmap cache. Callers see the
 * base types, so the two lookup functions cast back to reach the wrapped widget.
 */
#include "features/ai/desktop/chat/assistant_chat_parts.h"

#include "features/ai/ui/chat/chat_session_controller.h"
#include "features/ai/ui/desktop_ai_team_style.h"
#include "features/ai/ui/chat_input_editor.h"
#include "features/ai/ui/chat_message_bubble/chat_bubble_controller.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "features/ai/ui/shared/status_animations.h"

#include "kit/theme/desktop_theme_context.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QVBoxLayout>

#include <memory>

namespace zorv {

namespace {

// The "AI" avatar of the assistant's messages: the team avatar painted once for each colour,
// font and pixel ratio, then copied (a conversation shows it beside every answer).
class AssistantChatAvatar : public QWidget {
public:
    static constexpr int kSide = 32;
    explicit AssistantChatAvatar(QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("assistantChatAvatar"));
        setFixedSize(kSide, kSide);
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
            _face = QPixmap();
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const qreal dpr = devicePixelRatioF();
        // A window moved from a ratio of 1 to one of 2 would otherwise show a 32 pixel picture
        // stretched to 64.
        if (_face.isNull() || _face.devicePixelRatio() != dpr)
            _face = face(dpr);
        QPainter(this).drawPixmap(0, 0, _face);
    }
    void changeEvent(QEvent *event) override {
        // Dropping the picture is enough here: the base class call below schedules the repaint
        // that takes a new one.
        if (event->type() == QEvent::FontChange)
            _face = QPixmap();
        QWidget::changeEvent(event);
    }

private:
    // Held by the avatar while its look stays: the key alone cost more than the copy.
    QPixmap face(qreal dpr) const {
        const QColor accent = DesktopAiTeamStyle::accentForText(currentDesktopTheme(), QStringLiteral("AI"));
        // The key names everything the picture depends on that can vary. An input left out of it
        // would let one avatar show the picture of another look.
        const QString key = QStringLiteral("assistantChatAvatar:%1:%2:%3")
                                .arg(QString::number(accent.rgba()), QString::number(dpr), font().key());
        QPixmap face;
        if (!QPixmapCache::find(key, &face)) {
            std::unique_ptr<QWidget> avatar(DesktopAiTeamStyle::avatar(QStringLiteral("AI"), kSide));
            // The temporary avatar has no parent to inherit from, so it needs the font that the
            // key was made with.
            avatar->setFont(font());
            // The pixmap is sized in device pixels, 48 by 48 at a ratio of 1.5. Setting its ratio
            // before rendering lets the avatar still paint in 32 logical units.
            face = QPixmap(QSize(kSide, kSide) * dpr);
            face.setDevicePixelRatio(dpr);
            face.fill(Qt::transparent);
            // Without the DrawWindowBackground flag the corners around the avatar stay
            // transparent.
            avatar->render(&face, QPoint(), QRegion(), QWidget::DrawChildren);
            QPixmapCache::insert(key, face);
        }
        return face;
    }
    QPixmap _face;
};

// A message in the plain style: assistant messages with the "AI" avatar, the user's without.
class AssistantChatBubble : public ChatBubbleWidget {
public:
    AssistantChatBubble(const ChatBubbleSettings &settings, QWidget *parent)
        : ChatBubbleWidget(parent), _adapter(settings.controller) {
        setObjectName(QStringLiteral("AssistantChatBubble"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(16, 2, 16, 2);
        box->setSpacing(0);
        // Comes last because the first call makes the bubble and adds it to the layout set above.
        setSettings(settings);
    }

    void setSettings(const ChatBubbleSettings &settings) override {
        ChatMessageBubbleInputs in;
        in.message = settings.message;
        // The adapter is tied to the controller of the first settings, and a controller in later
        // ones is not read. The message list therefore reuses a kept bubble only for a row with
        // the same controller.
        in.controller = &_adapter;
        in.isStreamingMessage = settings.isStreaming;
        in.isBusy = settings.isStreaming;
        // ChatMessageList::estimateHeight counts on the same 0.72 share of the width, so change
        // both together.
        in.maxWidthFactor = 0.72;
        in.employeeStyle = false;
        // The bubble keeps its avatar when only the text of a text message changes; a kept
        // bubble given another message is built again around the avatar it has.
        const bool keepsAvatar = _bubble && _bubble->textContent() && settings.message.type == ChatMessageType::text &&
                                 _bubble->inputs().message.type == ChatMessageType::text &&
                                 _bubble->inputs().message.role == settings.message.role &&
                                 _bubble->inputs().message.id == settings.message.id &&
                                 bool(_bubble->inputs().avatar) == settings.showAvatar;
        // The avatar stays null in two cases: the row shows none, or the bubble keeps the one it
        // has.
        if (settings.showAvatar && !keepsAvatar)
            in.avatar = _bubble && _bubble->inputs().avatar ? _bubble->inputs().avatar : new AssistantChatAvatar;
        if (!_bubble) {
            _bubble = new ChatMessageBubble(std::move(in), this);
            layout()->addWidget(_bubble);
        } else {
            _bubble->setInputs(std::move(in));
        }
    }

    ChatMessageBubble *bubble() const { return _bubble; }

private:
    SessionBubbleController _adapter;
    ChatMessageBubble *_bubble = nullptr;
};

// The block-editor composer: Enter sends, the stop button replaces send while the answer streams.
class AssistantChatComposer : public ChatComposerWidget {
public:
    AssistantChatComposer(ChatComposerSettings settings, QWidget *parent)
        : ChatComposerWidget(parent), _settings(std::move(settings)) {
        setObjectName(QStringLiteral("AssistantChatComposer"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        ChatInputEditorSettings in;
        // Nothing is awaited, so the whole send happens inside the call.
        in.onSend = [this](QString markdown) -> QCoro::Task<> {
            if (_settings.onSend)
                _settings.onSend(assistantMessageText(markdown));
            co_return;
        };
        in.onStop = [this] {
            if (_settings.onStop)
                _settings.onStop();
        };
        in.modelSelectorController = _settings.modelSelector;
        in.projectSelectorController = _settings.projectSelector;
        _editor = new ChatInputEditor(std::move(in), this);
        box->addWidget(_editor);
        // Focus given to the composer as a whole lands in the text, so hosts need not know the
        // editor.
        setFocusProxy(_editor->editView());
    }

    void setStreaming(bool streaming) override {
        if (_editor->settings().isSending == streaming)
            return;
        // Starts from a copy of the current settings so that the callbacks and selectors survive
        // the change of one flag.
        ChatInputEditorSettings in = _editor->settings();
        in.isSending = streaming;
        _editor->setSettings(std::move(in));
    }

    ChatInputEditor *editor() const { return _editor; }

private:
    ChatComposerSettings _settings;
    ChatInputEditor *_editor;
};

} // namespace

// Only line breaks are cut, since leading spaces can be Markdown indentation: "\n\n  code\n" has
// from at 2 and to at 8, which leaves "  code". Text made of line breaks alone becomes empty.
QString assistantMessageText(const QString &markdown) {
    qsizetype from = 0, to = markdown.size();
    while (from < to && (markdown[from] == u'\n' || markdown[from] == u'\r'))
        ++from;
    while (to > from && (markdown[to - 1] == u'\n' || markdown[to - 1] == u'\r'))
        --to;
    return markdown.mid(from, to - from);
}

// Gives null for a null pointer or a bubble from another maker. The result still belongs to its
// wrapper.
ChatMessageBubble *assistantBubbleOf(ChatBubbleWidget *bubble) {
    if (auto *b = dynamic_cast<AssistantChatBubble *>(bubble))
        return b->bubble();
    return nullptr;
}

ChatInputEditor *assistantComposerOf(ChatComposerWidget *composer) {
    if (auto *c = dynamic_cast<AssistantChatComposer *>(composer))
        return c->editor();
    return nullptr;
}

// The slots are static, so one call serves every view. It must come before a view makes its parts,
// as those already made are not replaced.
void installAssistantChatParts() {
    ChatViewSlots::messageBubble = [](const ChatBubbleSettings &settings, QWidget *parent) -> ChatBubbleWidget * {
        return new AssistantChatBubble(settings, parent);
    };
    ChatViewSlots::typingIndicator = [](QWidget *parent) -> QWidget * {
        auto *typing = new TypingIndicator(parent);
        typing->setObjectName(QStringLiteral("TypingIndicator"));
        return typing;
    };
    ChatViewSlots::composer = [](ChatComposerSettings settings, QWidget *parent) -> ChatComposerWidget * {
        return new AssistantChatComposer(std::move(settings), parent);
    };
}

} // namespace zorv
