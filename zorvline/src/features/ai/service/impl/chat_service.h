#pragma once
// The assistant chat of one space: its sessions, the current one, the provider of the
// space's selected model configuration, the sessions' rows in the space's database, and
// the streamed replies of the conversation.
#include "features/ai/service/entity/ai_provider_config.h"
#include "features/ai/service/entity/ai_types.h"
#include "features/ai/service/entity/chat_session.h"
#include "zorvline_shared/async_mutex.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace zorv {

class AIConfigServiceImpl;
class BaseAIProvider;
class LocalAIChatService;
struct ChatContext;

// Why the assistant cannot chat through a provider of this type, in the user's words; none when it can.
std::optional<QString> aiAssistantRefusal(AIProviderType type);

class ChatService {
public:
    using Stream = QCoro::AsyncGenerator<StreamChatResponse>;

    virtual ~ChatService() = default;
    // The service of the current space, made on first use.
    static ChatService &instance();
    static ChatService &forSpace(const QString &spaceId);
    // Forgets every service (tests); services with work still running are kept alive.
    static void resetForTests();

    virtual QCoro::Task<QList<ChatSessionPtr>> getSessions() = 0;
    virtual QCoro::Task<ChatSessionPtr> getSession(QString id) = 0;
    virtual ChatSessionPtr getSessionSync(const QString &id) const = 0;
    virtual ChatSessionPtr currentSession() const = 0;
    virtual QCoro::Task<ChatSessionPtr> createSession() = 0;
    virtual QCoro::Task<> setCurrentSession(QString id) = 0;
    virtual QCoro::Task<> deleteSession(QString id) = 0;
    virtual QCoro::Task<QList<ChatSessionPtr>> loadSessionHistory() = 0;
    virtual QCoro::Task<> saveSessionHistory(ChatSessionPtr session) = 0;
    virtual QCoro::Task<> deleteSessionHistory(QString id) = 0;
    virtual QCoro::Task<> setProvider(AIProviderConfig config) = 0;

    virtual Stream streamMessage(QString content) = 0;
    virtual QCoro::Task<> stopStreaming() = 0;
    virtual QCoro::Task<> generateTitle(ChatSessionPtr session) = 0;
    virtual std::optional<ChatContext> currentContext() const = 0;
};

class ChatServiceImpl : public ChatService {
public:
    explicit ChatServiceImpl(QString spaceId);
    ~ChatServiceImpl() override;

    static QString currentSessionIdKey(const QString &spaceId) { return QStringLiteral("current_session_id_") + spaceId; }
    static QString sessionProjectKey(const QString &spaceId, const QString &sessionId) {
        return QStringLiteral("chat_session_project_") + spaceId + u'_' + sessionId;
    }

    const QString &spaceId() const { return _spaceId; }
    bool isInitialized() const { return _initialized; }
    std::shared_ptr<BaseAIProvider> currentProvider() const { return _currentProvider; }
    void setProviderForTests(std::shared_ptr<BaseAIProvider> provider) { _currentProvider = std::move(provider); }
    // Replies and saves still running (tests, and keeping a forgotten service alive).
    int runningWork() const { return _runningWork; }
    // Saves still running; the program's quit waits for them (up to a few seconds).
    int runningSaves() const { return _runningSaves; }

    QCoro::Task<QList<ChatSessionPtr>> getSessions() override;
    QCoro::Task<ChatSessionPtr> getSession(QString id) override;
    ChatSessionPtr getSessionSync(const QString &id) const override;
    ChatSessionPtr currentSession() const override { return _currentSession; }
    QCoro::Task<ChatSessionPtr> createSession() override;
    QCoro::Task<> setCurrentSession(QString id) override;
    QCoro::Task<> deleteSession(QString id) override;
    QCoro::Task<QList<ChatSessionPtr>> loadSessionHistory() override;
    QCoro::Task<> saveSessionHistory(ChatSessionPtr session) override;
    QCoro::Task<> deleteSessionHistory(QString id) override;
    QCoro::Task<> setProvider(AIProviderConfig config) override;

    Stream streamMessage(QString content) override;
    QCoro::Task<> stopStreaming() override;
    QCoro::Task<> generateTitle(ChatSessionPtr session) override;
    std::optional<ChatContext> currentContext() const override;

    // The row maps of the database (Json objects keyed by column names).
    Json sessionToRow(const ChatSession &session) const;
    static Json messageToRow(const ChatMessage &message, const QString &sessionId);
    Json rowToSessionJson(const Json &row) const;
    static Json rowToMessageJson(const Json &row);

private:
    struct SavedRow;
    QCoro::Task<> _ensureInitialized();
    QCoro::Task<> _loadAIConfig();
    void _onAIConfigChanged();
    void _restoreLastSession();
    QString _buildSystemPrompt() const;
    QString _nextFunctionResultId(const ChatSession &session);
    std::shared_ptr<AsyncMutex> _saveLock(const QString &sessionId);
    QCoro::Task<> _saveSession(ChatSessionPtr session, bool piece);
    void _saveAfterPiece(const ChatSessionPtr &session);
    bool _holds(const ChatSessionPtr &session) const;
    void _finishSavesBeforeQuit();
    // The program quits: a reply still streaming stops as the user's stop stops it, its model
    // request and that of a title under way are aborted, and this returns once they have ended
    // (a few seconds at most).
    QCoro::Task<> _stopRepliesForQuit();

    QString _spaceId;
    AIConfigServiceImpl *_configService = nullptr;
    std::shared_ptr<BaseAIProvider> _currentProvider;
    ChatSessionPtr _currentSession;
    QList<ChatSessionPtr> _sessions; // insertion order
    LocalAIChatService *_localService = nullptr;
    std::optional<QString> _databasePath;
    AsyncMutex _initLock;
    bool _initialized = false;
    QObject _guard;
    // What the database holds for each session's messages, as this service last wrote or read it.
    QHash<QString, std::shared_ptr<QHash<QString, SavedRow>>> _savedRows;
    // What the last save of a session saw: the session object, its edit count, its message
    // count and last id, and the saved rows it wrote to.
    struct SavedMark {
        std::weak_ptr<ChatSession> session;
        std::uint64_t editCount = 0;
        qsizetype count = 0;
        QString lastId;
        std::weak_ptr<QHash<QString, SavedRow>> rows;
    };
    QHash<QString, SavedMark> _savedMarks;
    QHash<QString, std::shared_ptr<AsyncMutex>> _saveLocks;
    QSet<QString> _piecesWaiting; // sessions with a piece's save waiting for its turn
    static constexpr int kPieceSaveMs = 100;
    // The newest reply of each session; an older one stops at its next chunk.
    QHash<QString, quint64> _replyGeneration;
    quint64 _nextGeneration = 1;
    qint64 _lastResultMs = -1;
    int _lastResultSuffix = 0;
    int _runningWork = 0;
    int _runningSaves = 0;
    // The provider of each reply under way, by its generation.
    QHash<quint64, std::shared_ptr<BaseAIProvider>> _runningReplies;
    // The provider asked for each title under way (keys from the same counter).
    QHash<quint64, std::shared_ptr<BaseAIProvider>> _runningTitles;
    bool _quitting = false;
    std::shared_ptr<void> _quitStop;
};

} // namespace zorv
