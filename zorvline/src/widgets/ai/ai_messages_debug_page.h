#pragma once
// Screenshot-mode page "/debug/ai-messages" (and "/light", "/dark" after it, and a scene
// after that): an AI employee's conversation in the employee style (Markdown with a
// table and code, tool calls succeeded, failed and running, an error, the summary
// cards, the token badge), the assistant chat's plain style, task rows, and the scenes
// "token" (the token popup open), "picker" (the status picker), "full" (the
// full-content dialog), "files" and "reader" (filled by the file cards' code).
#include "entity/ai/chat_message.h"
#include "entity/ai/tool_call_entry.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class DebugBrightness;

// Sections other code provides: the file cards of every kind and state, and the
// Markdown reader. An empty slot shows one line and logs one line.
struct AiMessagesDebugSlots {
    static inline std::function<QWidget *(QWidget *parent)> fileCards;
    static inline std::function<QWidget *(QWidget *parent)> reader;
};

// The sample conversation of the page (also read by its tests and benchmarks).
struct AiMessagesSample {
    struct Turn {
        ChatMessage message;
        QList<ToolCallEntry> toolCalls;
        QList<ChatMessage> errors;
    };
    static QList<Turn> conversation();
    static QString markdownReply();
};

class AiMessagesDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/ai-messages");
    static inline const QString brightnessRoute = QStringLiteral("/debug/ai-messages/:brightness");
    static inline const QString sceneRoute = QStringLiteral("/debug/ai-messages/:brightness/:scene");
    static void registerRoutes();

    explicit AiMessagesDebugPage(const QString &brightness = {}, const QString &scene = {}, QWidget *parent = nullptr);
    ~AiMessagesDebugPage() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();
    void openScene();
    // Closes the popups that opened on the window while this page was shown (the scene's
    // popup must not stay over the next page the screenshot run captures).
    void closeScenePopups();
    QList<QPointer<QWidget>> _popupsBefore;
    QString _scene;
    std::unique_ptr<DebugBrightness> _brightness;
    QWidget *_scroll = nullptr;
    bool _sceneOpened = false;
};

} // namespace zorv
