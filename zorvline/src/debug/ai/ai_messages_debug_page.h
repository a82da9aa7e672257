#pragma once
// Screenshot-mode page "/debug/ai-messages" (and "/light", "/dark" after it, and a scene
// after that): the conversation a real AI employee had with a scripted model server
// (AiMessagesDebugRun), as its chat controller groups it, in the employee style (Markdown
// with a table and code, tool calls succeeded, failed and running, an error, the summary
// cards, the token badge), its first question and answer in the assistant chat's plain
// style, the status views, task rows, and the scenes "token" (the token popup open),
// "picker" (the status picker), "full" (the full-content dialog of the longest reply),
// "files" and "reader" (the file cards' own page alone, filled by the file cards' code).
#include "features/ai/service/entity/chat_message.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLayout;
class QTimer;

namespace zorv {

class DebugBrightness;
class EmployeeBubbleController;

// Sections other code provides: the file cards of every kind and state, and the
// Markdown reader. An empty slot shows one line and logs one line.
struct AiMessagesDebugSlots {
    static inline std::function<QWidget *(QWidget *parent)> fileCards;
    static inline std::function<QWidget *(QWidget *parent)> reader;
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
    // The employee's conversation: its first turn in `first`, the rest in `rest`, a question
    // and an answer in the plain style in `plainColumn`; false while it is still on its way.
    bool addConversation(QLayout *first, QLayout *rest, QLayout *plainColumn, QWidget *content);
    // Polled while the conversation is on its way; the capture waits for it.
    void checkConversation();
    void openScene();
    // Closes the popups that opened on the window while this page was shown (the scene's
    // popup must not stay over the next page the screenshot run captures).
    void closeScenePopups();
    // Notes the popups opened since the page showed.
    void collectScenePopups();
    QList<QPointer<QWidget>> _popupsBefore;
    QList<QPointer<QWidget>> _scenePopups;
    QString _scene;
    std::unique_ptr<DebugBrightness> _brightness;
    QWidget *_scroll = nullptr;
    bool _sceneOpened = false;
    std::unique_ptr<EmployeeBubbleController> _bubbles;
    std::optional<ChatMessage> _longestReply;
    std::shared_ptr<void> _captureHold;
    QTimer *_waiting = nullptr;
};

} // namespace zorv
