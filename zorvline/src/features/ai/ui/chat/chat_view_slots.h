#pragma once
// The parts of the assistant screen that other screens' code provides: the message bubble,
// the typing indicator and the composer. An empty slot logs one line and the screen shows
// its own plain form (a text bubble, a line of text, a text box with send and stop).
#include "features/ai/service/entity/ai_provider_config.h"
#include "features/ai/service/entity/chat_message.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace zorv {

class ChatSessionController;
class ModelSelectorController;
class ProjectSelectorController;

// What a bubble needs of its message.
struct ChatBubbleSettings {
    ChatMessage message;
    ChatSessionController *controller = nullptr;
    bool isStreaming = false;  // the last shown message, from the assistant, while streaming
    double maxWidth = 0;       // 0.72 of the list's width
    bool showAvatar = false;   // every message not from the user
};

// A shown message; the list gives it a changed message of the same id, or, when the bubble
// was kept after its row left the viewport, another message of the same type, role and avatar.
class ChatBubbleWidget : public QWidget {
public:
    using QWidget::QWidget;
    virtual void setSettings(const ChatBubbleSettings &settings) = 0;
};

// The composer below the list.
struct ChatComposerSettings {
    std::function<void(const QString &text)> onSend;
    std::function<void()> onStop;
    std::function<void(const AIProviderConfig &config)> onModelConfigChanged;
    // The conversation's selectors, shown in the composer's bottom bar; may be null.
    ModelSelectorController *modelSelector = nullptr;
    ProjectSelectorController *projectSelector = nullptr;
};

class ChatComposerWidget : public QWidget {
public:
    using QWidget::QWidget;
    virtual void setStreaming(bool streaming) = 0;
};

// The rendered-Markdown state a bubble keeps in its session controller.
class ChatMarkdownState {
public:
    virtual ~ChatMarkdownState() = default;
    virtual void dispose() = 0;
};

struct ChatViewSlots {
    static inline std::function<ChatBubbleWidget *(const ChatBubbleSettings &, QWidget *parent)> messageBubble;
    static inline std::function<QWidget *(QWidget *parent)> typingIndicator;
    static inline std::function<ChatComposerWidget *(ChatComposerSettings, QWidget *parent)> composer;

    static ChatBubbleWidget *makeBubble(const ChatBubbleSettings &settings, QWidget *parent);
    static QWidget *makeTypingIndicator(QWidget *parent);
    static ChatComposerWidget *makeComposer(ChatComposerSettings settings, QWidget *parent);
};

} // namespace zorv
