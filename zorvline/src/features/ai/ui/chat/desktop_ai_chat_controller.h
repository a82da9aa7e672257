#pragma once
// The assistant screen: the conversation selector, new, switch and delete, the settings
// button, and one session controller per conversation shown.
#include "features/ai/service/entity/ai_provider_config.h"
#include "features/ai/service/entity/chat_session.h"
#include "zorv_ui/mvc_controller.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

namespace zorv {

class ChatService;
class ChatSessionController;

class DesktopAIChatController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit DesktopAIChatController(QObject *parent = nullptr);
    ~DesktopAIChatController() override;

    ChatService &chatService() const { return *_chatService; }
    const QList<ChatSessionPtr> &sessions() const { return _sessions; }
    ChatSessionPtr currentSession() const;
    // True once the first load has finished.
    bool isLoaded() const { return _loaded; }
    // Said over the conversation once loaded, while the model configuration's key cannot be
    // read (the system's key store is not available).
    std::optional<QString> keyNotice() const;

    QCoro::Task<> createNewSession();
    QCoro::Task<> switchSession(QString sessionId);
    QCoro::Task<> deleteSession(QString sessionId);
    QString getSessionTime(const ChatSession &session, const Moment &now = Moment::now()) const;
    QString getSessionPreview(const ChatSession &session) const;
    QString formatSessionTitle(const ChatSession &session) const;
    ChatSessionController *getCurrentSessionController();
    void openSettings();
    QCoro::Task<> onModelConfigChanged(AIProviderConfig config);

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    // The settings dialog on "AI" (the settings window fills it); tests replace it.
    static inline std::function<QCoro::Task<>(QWidget *context)> settingsOpener;
    // Where failures of a model change are shown.
    static inline std::function<void(QWidget *context, const QString &text)> toast;

private:
    QCoro::Task<> _loadSessionsAndRestore();
    QCoro::Task<> _createNewSession();
    QCoro::Task<> _loadSessions();
    void _onContextChange();

    ChatService *_chatService;
    QList<ChatSessionPtr> _sessions;
    QHash<QString, ChatSessionController *> _sessionControllers;
    QPointer<QWidget> _context;
    bool _loaded = false;
};

} // namespace zorv
