/*
 * Runs the assistant's chats of one space, with the sessions held in memory and mirrored to the
 * local database. Calls that list, create, select or delete sessions first go through
 * _ensureInitialized, which loads the stored sessions and then the model provider. streamMessage
 * stores the question, turns each model response into a session message and hands it to the
 * reader, while saves follow behind under a lock per session. A reply checks the streaming flag,
 * its generation number and _holds between responses, so stopping, switching or deleting a session
 * works by changing that state; the exit also aborts the requests.
 */
#include "features/ai/service/impl/chat_service.h"
#include "core/config/config_service.h"
#include "core/lifecycle/pending_writes.h"
#include "features/ai/service/entity/chat_context.h"
#include "features/ai/service/ai_error.h"
#include "features/ai/service/ai_logger.h"
#include "features/ai/service/ai_provider/anthropic_provider.h"
#include "features/ai/service/ai_provider/openai_provider.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/ai/service/impl/context_service.h"
#include "features/ai/service/permission_service.h"
#include "core/log/log_service.h"
#include "core/space/space_util.h"
#include "zorvline_local/local_ai_chat_service.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>

namespace zorv {

namespace {

// services holds the instance in use for each space. retired keeps alive those that resetForTests
// took out, because their coroutines and connections still refer to them.
struct ChatServiceCache {
    std::map<QString, std::unique_ptr<ChatServiceImpl>> services;
    std::vector<std::unique_ptr<ChatServiceImpl>> retired;
};

// Allocated once and not deleted, so no service is destroyed during static destruction, when the
// Qt application and other singletons may already be gone.
ChatServiceCache &chatServiceCache() {
    static ChatServiceCache *cache = new ChatServiceCache();
    return *cache;
}

// Counts a reply or save as running while it lives.
struct ChatWorkCount {
    // Keeps a reference, so the counter must outlive this object. As a local of a coroutine it
    // also counts the time spent suspended, and it is taken back on every way out, a throw or a
    // destroyed coroutine included.
    explicit ChatWorkCount(int &counter) : _counter(counter) { ++_counter; }
    ~ChatWorkCount() { --_counter; }
    int &_counter;
};

// A reply's (or a title's) entry among the running ones, for as long as it lives.
struct ChatReplyEntry {
    // The stored shared pointer lets _stopRepliesForQuit reach the provider this turn uses, even
    // after setProvider has put another one in _currentProvider.
    ChatReplyEntry(QHash<quint64, std::shared_ptr<BaseAIProvider>> &replies, quint64 generation,
                   std::shared_ptr<BaseAIProvider> provider)
        : _replies(replies), _generation(generation) {
        _replies.insert(generation, std::move(provider));
    }
    ~ChatReplyEntry() { _replies.remove(_generation); }
    // A copy would remove the entry on its own destruction, while the reply still runs.
    ChatReplyEntry(const ChatReplyEntry &) = delete;
    ChatReplyEntry &operator=(const ChatReplyEntry &) = delete;
    QHash<quint64, std::shared_ptr<BaseAIProvider>> &_replies;
    quint64 _generation;
};

// How long the exit waits for a stopped reply to end.
constexpr int kChatReplyQuitMs = 4000;

class ChatUnimplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// No text becomes JSON null rather than an empty string, so the two stay apart in the row.
Json chatRowText(const std::optional<QString> &text) { return text ? Json(*text) : Json(); }

// A missing column and one of another type both read as empty text, so an odd row does not throw
// here.
QString chatRowString(const Json &row, const char *key) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        return QString();
    return it->get<QString>();
}

// Missing or not a number gives 0, which chatTimeFromMillis turns into the start of 1970.
std::int64_t chatRowMillis(const Json &row, const char *key) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_number())
        return 0;
    return it->get<std::int64_t>();
}

QString chatTimeFromMillis(std::int64_t ms) { return chatTimeText(Moment::fromMillisecondsSinceEpoch(ms)); }

} // namespace

// The columns of one stored message row, to tell which messages a save must write.
struct ChatServiceImpl::SavedRow {
    ChatMessageRole role;
    ChatMessageType type;
    QString content;
    std::optional<QString> functionName, functionArguments, functionResult;
    std::optional<Json> metadata;
    std::int64_t createdOn = 0;
    bool stale = false; // the stored row differs from what writing this message gives

    // The time is kept in milliseconds, as the row stores it, so a finer part of createdAt cannot
    // make an unchanged message look changed.
    static SavedRow of(const ChatMessage &m) {
        return SavedRow{m.role, m.type, m.content, m.functionName, m.functionArguments, m.functionResult,
                        m.metadata, m.createdAt.millisecondsSinceEpoch(), false};
    }
    // stale outweighs equal fields: such a row is written once more, and the entry _saveSession
    // then puts in its place is not stale.
    bool same(const ChatMessage &m) const {
        return !stale && role == m.role && type == m.type && createdOn == m.createdAt.millisecondsSinceEpoch() &&
               content == m.content && functionName == m.functionName && functionArguments == m.functionArguments &&
               functionResult == m.functionResult && metadata == m.metadata;
    }
};

ChatService &ChatService::instance() { return forSpace(SpaceUtil::getCurrentSpaceId()); }

// Makes the service on first use. The map holds pointers, so the returned reference stays valid
// when other spaces are added; after resetForTests it refers to a retired service.
ChatService &ChatService::forSpace(const QString &spaceId) {
    auto &cache = chatServiceCache();
    auto it = cache.services.find(spaceId);
    if (it == cache.services.end())
        it = cache.services.emplace(spaceId, std::make_unique<ChatServiceImpl>(spaceId)).first;
    return *it->second;
}

// Ownership moves to retired before the map is cleared. Clearing alone would destroy services
// whose coroutines may still resume.
void ChatService::resetForTests() {
    auto &cache = chatServiceCache();
    for (auto &[id, service] : cache.services)
        cache.retired.push_back(std::move(service));
    cache.services.clear();
}

// Both connections have _guard as their context object, so they end with it and cannot call into
// the service afterwards. No session is loaded here; that waits for the first call that needs one.
ChatServiceImpl::ChatServiceImpl(QString spaceId) : _spaceId(std::move(spaceId)) {
    _configService = &AIConfigServiceImpl::instance(_spaceId);
    QObject::connect(_configService, &AIConfigServiceImpl::changed, &_guard, [this] { _onAIConfigChanged(); });
    if (auto *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, &_guard, [this] { _finishSavesBeforeQuit(); });
    // The exit has two parts: this stop runs while coroutines can still wait on the event loop,
    // and the aboutToQuit handler above drives the saves that are left once the loop has ended.
    _quitStop = PendingWrites::instance().addQuitStop([this] { return _stopRepliesForQuit(); });
}

QCoro::Task<> ChatServiceImpl::_stopRepliesForQuit() {
    // Set before the first wait, so that generateTitle sends no new request while the running ones
    // are being ended.
    _quitting = true;
    if (_runningReplies.isEmpty() && _runningTitles.isEmpty())
        co_return;
    // As the user's stop: the session stops streaming, is saved as it stands, and its permission
    // questions are denied.
    if (!_runningReplies.isEmpty()) {
        auto stopping = stopStreaming();
        co_await std::move(stopping);
    }
    // The reply sees the stop at the model's next response: aborting the request makes it come
    // now. A title is not worth waiting for: its question is aborted too.
    const QList<std::shared_ptr<BaseAIProvider>> providers = _runningReplies.values() + _runningTitles.values();
    // The list is a copy with its own shared pointers: a cancelled turn may end at once and take
    // its entry out of the maps while this loop runs.
    for (const std::shared_ptr<BaseAIProvider> &provider : providers)
        provider->cancelRunningTurns();
    QElapsedTimer waited;
    waited.start();
    // An entry goes away when its coroutine finishes or is destroyed, so two empty maps mean that
    // no reply or title is left. After 4000 ms the exit goes on regardless.
    while ((!_runningReplies.isEmpty() || !_runningTitles.isEmpty()) && waited.elapsed() < kChatReplyQuitMs)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
}

// The event loop has ended: a save waiting on its database steps would never commit, and the
// message it writes (the question just asked, the reply's last piece) would be gone on the
// next start. The saves are driven to their end here, for a few seconds at most.
void ChatServiceImpl::_finishSavesBeforeQuit() {
    QElapsedTimer waited;
    waited.start();
    QTimer tick; // wakes the wait when no other event comes
    tick.start(50);
    // A piece whose timer has not fired yet is not counted in _runningSaves, so _piecesWaiting is
    // looked at too. Each round may block until an event comes; the tick bounds that to about 50
    // ms, which keeps the limit of 5000 ms effective.
    while ((_runningSaves > 0 || !_piecesWaiting.isEmpty()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

ChatServiceImpl::~ChatServiceImpl() = default;

// The first caller loads under the lock. Callers that arrive meanwhile wait for it, find the flag
// set at the second check and skip the load.
QCoro::Task<> ChatServiceImpl::_ensureInitialized() {
    if (_initialized)
        co_return;
    {
        auto guard = co_await _initLock.lock();
        if (!_initialized) {
            // A failure is logged and still counts as initialised, so the load is not tried again.
            // If it came before _localService was set, saves return at once and the chat lives in
            // memory only.
            try {
                const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
                _databasePath = path;
                _localService = &LocalAIChatService::getInstance(path);
                auto loading = loadSessionHistory();
                co_await std::move(loading);
                _restoreLastSession();
            } catch (...) {
                LogUtil::print(QStringLiteral("Failed to initialize local service: ") +
                               describeException(std::current_exception()).text);
            }
            _initialized = true;
        }
    }
    // Must come after the flag is set: setProvider calls _ensureInitialized again, and that inner
    // call returns at once only because of the flag. With the flag still false it would wait for a
    // lock this coroutine holds, or start over.
    auto loadingConfig = _loadAIConfig();
    co_await std::move(loadingConfig);
}

// Errors end here as a log entry, so a configuration that cannot be used does not keep the
// sessions from being opened. _currentProvider keeps its value, and while it is empty
// streamMessage answers with the providerNotSet error.
QCoro::Task<> ChatServiceImpl::_loadAIConfig() {
    try {
        AILogger::debug(QStringLiteral("开始加载AI配置"));
        const std::optional<AIProviderConfig> config = co_await _configService->getCurrentConfig();
        if (!config) {
            AILogger::debug(QStringLiteral("没有找到AI配置，等待用户配置"));
            co_return;
        }
        auto setting = setProvider(*config);
        co_await std::move(setting);
    } catch (...) {
        AILogger::error(QStringLiteral("加载AI配置失败"), std::current_exception(), std::nullopt);
    }
}

// A signal handler cannot wait, so the reload runs on its own. A reply under way keeps the
// provider it started with.
void ChatServiceImpl::_onAIConfigChanged() {
    fireAndForget([this]() -> QCoro::Task<> {
        try {
            auto loading = _loadAIConfig();
            co_await std::move(loading);
        } catch (...) {
            AILogger::error(QStringLiteral("AI配置重新加载失败"), std::current_exception(), std::nullopt);
        }
    });
}

// Brings back the session whose id setCurrentSession stored last. An id with no loaded session is
// passed over, and streamMessage creates a session when there is still none.
void ChatServiceImpl::_restoreLastSession() {
    try {
        const std::optional<QString> id = configService().readConfig<QString>(currentSessionIdKey(_spaceId));
        if (!id)
            return;
        if (ChatSessionPtr s = getSessionSync(*id))
            _currentSession = s;
    } catch (...) {
        AILogger::error(QStringLiteral("恢复上次会话失败"), std::current_exception());
    }
}

// Tells beforehand, as a text for the user, what setProvider refuses by throwing, so the two have
// to agree on the types. No value means the type can be used here.
std::optional<QString> aiAssistantRefusal(AIProviderType type) {
    if (type == AIProviderType::ollama)
        return QStringLiteral("AI 助手暂不支持 Ollama，请选择其他平台的配置");
    return std::nullopt;
}

QCoro::Task<> ChatServiceImpl::setProvider(AIProviderConfig config) {
    auto init = _ensureInitialized();
    co_await std::move(init);
    std::shared_ptr<BaseAIProvider> provider;
    switch (config.providerType) {
    case AIProviderType::anthropic:
        provider = std::make_shared<AnthropicProvider>();
        break;
    case AIProviderType::ollama:
        throw ChatUnimplementedError("Ollama 请使用 AIConnectionTester");
    case AIProviderType::openai:
    case AIProviderType::deepseek:
        provider = std::make_shared<OpenAIProvider>();
        break;
    }
    auto initializing = provider->initialize(config);
    co_await std::move(initializing);
    // Put in place only after initialize has finished: a message sent during the wait still uses
    // the earlier provider, and an initialisation that throws leaves that one untouched.
    _currentProvider = provider;
}

QCoro::Task<QList<ChatSessionPtr>> ChatServiceImpl::getSessions() {
    auto init = _ensureInitialized();
    co_await std::move(init);
    // Sorts a copy, latest change first. _sessions keeps its own order, and sessions with equal
    // times stay in that order.
    QList<ChatSessionPtr> list = _sessions;
    std::stable_sort(list.begin(), list.end(),
                     [](const ChatSessionPtr &a, const ChatSessionPtr &b) { return a->updatedAt > b->updatedAt; });
    co_return list;
}

QCoro::Task<ChatSessionPtr> ChatServiceImpl::getSession(QString id) {
    auto init = _ensureInitialized();
    co_await std::move(init);
    co_return getSessionSync(id);
}

// Loads nothing itself: before _ensureInitialized has run it finds no stored session and gives
// nullptr, which is why the asynchronous callers initialise first.
ChatSessionPtr ChatServiceImpl::getSessionSync(const QString &id) const {
    for (const ChatSessionPtr &s : _sessions)
        if (s->id == id)
            return s;
    return nullptr;
}

// Compares the pointer, not the id. A coroutine holding an object that was deleted, or replaced by
// a reload under the same id, gets false and leaves the stored rows alone. An empty pointer gives
// false too.
bool ChatServiceImpl::_holds(const ChatSessionPtr &session) const {
    return session && std::find(_sessions.begin(), _sessions.end(), session) != _sessions.end();
}

QCoro::Task<ChatSessionPtr> ChatServiceImpl::createSession() {
    auto init = _ensureInitialized();
    co_await std::move(init);
    ChatSessionPtr session = ChatSession::create(_spaceId);
    // In the list before the save is awaited, so _holds is already true for it. Making the session
    // current is left to the caller.
    _sessions.append(session);
    auto saving = saveSessionHistory(session);
    co_await std::move(saving);
    // No data-change event: the notifier's shortcuts would announce a note and reload the note sidebar.
    co_return session;
}

QCoro::Task<> ChatServiceImpl::setCurrentSession(QString id) {
    auto init = _ensureInitialized();
    co_await std::move(init);
    ChatSessionPtr session = getSessionSync(id);
    if (!session)
        co_return;
    // A reply running in the former session ends at its next check, since mayContinue compares its
    // session with _currentSession. An unknown id has returned above without changing anything.
    _currentSession = session;
    ContextService::instance().setCurrentSessionId(id);
    // Only the return to this session at the next start depends on this write, so a failure is
    // logged and the switch stands.
    try {
        configService().writeConfig<QString>(currentSessionIdKey(_spaceId), id);
    } catch (...) {
        AILogger::error(QStringLiteral("保存当前会话ID失败"), std::current_exception());
    }
}

QCoro::Task<> ChatServiceImpl::deleteSession(QString id) {
    auto init = _ensureInitialized();
    co_await std::move(init);
    // Comes before the rows are deleted: with the session out of the list _holds turns false, so a
    // running reply ends and a piece's save still in line gives up instead of writing the rows
    // back.
    _sessions.erase(std::remove_if(_sessions.begin(), _sessions.end(),
                                   [&](const ChatSessionPtr &s) { return s->id == id; }),
                    _sessions.end());
    auto deleting = deleteSessionHistory(id);
    co_await std::move(deleting);
    try {
        configService().writeConfig<QString>(sessionProjectKey(_spaceId, id), std::optional<QString>());
        AILogger::debug(QStringLiteral("清除会话项目配置成功"));
    } catch (...) {
        AILogger::error(QStringLiteral("清除会话项目配置失败"), std::current_exception());
    }
    ContextService::instance().clearContextForSession(id);
    if (_currentSession && _currentSession->id == id)
        _currentSession.reset();
}

// The model is a fixed text that rowToSessionJson does not read back. The row goes out with
// deleted at 0, which is why a piece's save first checks that the session is still held.
Json ChatServiceImpl::sessionToRow(const ChatSession &session) const {
    Json row = Json::object();
    row["uuid"] = session.id;
    row["title"] = session.title;
    row["model"] = "mock";
    row["createdOn"] = session.createdAt.millisecondsSinceEpoch();
    row["modifiedOn"] = session.updatedAt.millisecondsSinceEpoch();
    row["deleted"] = 0;
    return row;
}

// Metadata is stored as dumped JSON text and absent values as JSON null. loadSessionHistory
// compares this output with the stored row, so a change to the metadata's text form makes loaded
// rows count as stale and be written again.
Json ChatServiceImpl::messageToRow(const ChatMessage &message, const QString &sessionId) {
    if (message.functionName)
        LogUtil::print(QStringLiteral("【DEBUG】_convertMessageToDbData - functionName: ") + *message.functionName +
                       QStringLiteral(", functionResult: ") +
                       chatTextPrefix(message.functionResult.value_or(QStringLiteral("null")), 100) +
                       QStringLiteral("..."));
    Json row = Json::object();
    row["uuid"] = message.id;
    row["sessionUuid"] = sessionId;
    row["role"] = chatMessageRoleName(message.role);
    row["type"] = chatMessageTypeName(message.type);
    row["content"] = message.content;
    row["functionName"] = chatRowText(message.functionName);
    row["functionArguments"] = chatRowText(message.functionArguments);
    row["functionResult"] = chatRowText(message.functionResult);
    row["metadata"] = message.metadata ? Json(QString::fromStdString(message.metadata->dump())) : Json();
    row["createdOn"] = message.createdAt.millisecondsSinceEpoch();
    row["deleted"] = 0;
    return row;
}

// Gives the shape ChatSession::fromJson reads, without messages, which loadSessionHistory adds
// from their own rows. A missing or null title becomes the very text generateTitle looks for, so
// such a session can still be given one; an empty title is kept.
Json ChatServiceImpl::rowToSessionJson(const Json &row) const {
    Json j = Json::object();
    j["id"] = row.value("uuid", Json());
    const auto title = row.find("title");
    j["title"] = title == row.end() || title->is_null() ? Json("新对话") : *title;
    j["messages"] = Json::array();
    j["createdAt"] = chatTimeFromMillis(chatRowMillis(row, "createdOn"));
    j["updatedAt"] = chatTimeFromMillis(chatRowMillis(row, "modifiedOn"));
    j["spaceId"] = _spaceId;
    j["isArchived"] = false;
    j["metadata"] = Json::object();
    return j;
}

Json ChatServiceImpl::rowToMessageJson(const Json &row) {
    const auto name = row.find("functionName");
    const bool hasFunction = name != row.end() && name->is_string();
    if (hasFunction) {
        QStringList keys;
        for (auto it = row.begin(); it != row.end(); ++it)
            keys.append(QString::fromStdString(it.key()));
        LogUtil::print(QStringLiteral("【DEBUG】_convertDbMessageToJson - functionName: ") + name->get<QString>());
        LogUtil::print(QStringLiteral("【DEBUG】_convertDbMessageToJson - dbData keys: (") +
                       keys.join(QStringLiteral(", ")) + u')');
        LogUtil::print(QStringLiteral("【DEBUG】_convertDbMessageToJson - functionResult from db: ") +
                       aiMapText(row.value("functionResult", Json())));
    }
    Json j = Json::object();
    j["id"] = row.value("uuid", Json());
    // A missing or unknown role reads as user and a missing or unknown type as text, so one odd
    // row does not fail the load of its session.
    j["role"] = chatMessageRoleName(chatMessageRoleFromName(chatRowString(row, "role")).value_or(ChatMessageRole::user));
    j["type"] = chatMessageTypeName(chatMessageTypeFromName(chatRowString(row, "type")).value_or(ChatMessageType::text));
    const auto content = row.find("content");
    j["content"] = content == row.end() || content->is_null() ? Json("") : *content;
    j["functionName"] = row.value("functionName", Json());
    j["functionArguments"] = row.value("functionArguments", Json());
    j["functionResult"] = row.value("functionResult", Json());
    // Stays null when the text does not parse or is not an object, such as [1]. The message then
    // loads without metadata, and the comparison in loadSessionHistory marks its row as stale.
    Json metadata;
    const QString text = chatRowString(row, "metadata");
    if (!text.isEmpty()) {
        try {
            Json decoded = parseOutsideJson(text);
            if (decoded.is_object())
                metadata = std::move(decoded);
        } catch (const std::exception &) {
        }
    }
    j["metadata"] = std::move(metadata);
    j["createdAt"] = chatTimeFromMillis(chatRowMillis(row, "createdOn"));
    j["isStreaming"] = false;
    j["streamingContent"] = "";
    return j;
}

// Fills _sessions and _savedRows as it goes; the returned list repeats the sessions loaded. A
// session that fails is logged and the loop goes on, with the messages read so far left in it.
// When the list of sessions itself cannot be read, the result is empty.
QCoro::Task<QList<ChatSessionPtr>> ChatServiceImpl::loadSessionHistory() {
    QList<ChatSessionPtr> result;
    if (!_localService)
        co_return result;
    try {
        const QList<Json> rows = co_await _localService->getSessions();
        for (const Json &row : rows) {
            try {
                ChatSessionPtr session = ChatSession::fromJson(rowToSessionJson(row));
                // Loading again replaces a session of the same id instead of listing it twice.
                _sessions.erase(std::remove_if(_sessions.begin(), _sessions.end(),
                                               [&](const ChatSessionPtr &s) { return s->id == session->id; }),
                                _sessions.end());
                _sessions.append(session);
                result.append(session);
                // Shared, because a save keeps its table across a wait and afterwards compares it
                // with the current entry. A table put in here meanwhile makes that save leave the
                // new one alone.
                auto saved = std::make_shared<QHash<QString, SavedRow>>();
                _savedRows.insert(session->id, saved);
                const QList<Json> messageRows = co_await _localService->getMessages(session->id);
                for (const Json &messageRow : messageRows) {
                    ChatMessage m = ChatMessage::fromJson(rowToMessageJson(messageRow));
                    SavedRow stored = SavedRow::of(m);
                    // A row whose metadata does not read back is rewritten by the next save.
                    const Json again = messageToRow(m, session->id);
                    // Stored text {"a": 1} with a space is dumped as {"a":1} without one, so it
                    // differs and counts as stale, just as unreadable text does. A row with null
                    // or no metadata gives null on both sides and does not.
                    stored.stale = again.value("metadata", Json()) != messageRow.value("metadata", Json());
                    saved->insert(m.id, std::move(stored));
                    session->messages.append(std::move(m));
                }
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                const QString text = describeException(error).text;
                LogUtil::print(QStringLiteral("【error】加载会话失败 ") + text);
                Json extra = Json::object();
                extra["sessionId"] = aiMapText(row.value("uuid", Json()));
                // Its stored rows are not all known: its next save lists every id kept.
                _savedRows.remove(aiMapText(row.value("uuid", Json())));
                fireAndForget(LogServiceImpl::getInstance(_spaceId).error(
                    QStringLiteral("加载会话失败"), error, QStringLiteral("AI"), std::nullopt, extra));
            }
        }
    } catch (...) {
        AILogger::error(QStringLiteral("加载会话历史失败"), std::current_exception());
        co_return QList<ChatSessionPtr>();
    }
    co_return result;
}

// A reply's piece is saved without holding the reply up. Saves of a session run in order and
// each writes the session as it is when its turn comes: a piece's save still waiting for its
// turn writes the pieces that come after it too, so it is asked for once. Pieces come faster
// than saves are worth making: a piece's save starts a moment later, with the pieces of that
// moment. The reply's last save, awaited, writes whatever is left.
void ChatServiceImpl::_saveAfterPiece(const ChatSessionPtr &session) {
    if (!_localService || !session || _piecesWaiting.contains(session->id))
        return;
    _piecesWaiting.insert(session->id);
    // Weak, so the timer does not keep a deleted session alive for the length of the delay.
    const std::weak_ptr<ChatSession> weak = session;
    const QString id = session->id;
    // The exit waits for the pieces' save, which is never left for after the databases closed.
    std::shared_ptr<void> writing = PendingWrites::instance().hold();
    // The lambda owns the hold until it has run; from then on _saveSession takes its own.
    // _saveSession also clears the waiting mark once it has the lock, so the mark is cleared here
    // only when the session is gone.
    QTimer::singleShot(kPieceSaveMs, &_guard, [this, weak, id, writing] {
        if (ChatSessionPtr s = weak.lock())
            fireAndForget(_saveSession(std::move(s), true));
        else
            _piecesWaiting.remove(id);
    });
}

// One lock per session id, made on first use and kept, so saves and the delete of one session wait
// for each other while other sessions go on. The shared pointer lets a caller keep the lock across
// waits whatever happens to the map.
std::shared_ptr<AsyncMutex> ChatServiceImpl::_saveLock(const QString &sessionId) {
    auto &lock = _saveLocks[sessionId];
    if (!lock)
        lock = std::make_shared<AsyncMutex>();
    return lock;
}

QCoro::Task<> ChatServiceImpl::saveSessionHistory(ChatSessionPtr session) {
    auto saving = _saveSession(std::move(session), false);
    co_await std::move(saving);
}

QCoro::Task<> ChatServiceImpl::_saveSession(ChatSessionPtr session, bool piece) {
    if (!_localService || !session)
        co_return;
    // Counted and held before waiting for the lock, so the exit also waits for a save that is
    // still in line.
    ChatWorkCount counting(_runningWork);
    ChatWorkCount saving(_runningSaves);
    const std::shared_ptr<void> writing = PendingWrites::instance().hold();
    const QString sessionId = session->id;
    std::shared_ptr<AsyncMutex> lock = _saveLock(sessionId);
    auto guard = co_await lock->lock();
    if (piece) {
        // Cleared before the messages are read: a piece that arrives from here on may miss this
        // write and has to ask for a save of its own.
        _piecesWaiting.remove(sessionId);
        if (!_holds(session))
            co_return; // deleted meanwhile: its rows stay deleted
    }
    // Saves of one session run one after another; each writes the session as it is now.
    try {
        // With the stored rows known (loaded or saved before), only the changed and removed
        // messages go to the store; else the store is given every id kept.
        const bool known = _savedRows.contains(sessionId);
        // Whether the rows are known has to be asked before this line, since operator[] adds an
        // empty entry for a new id.
        auto &saved = _savedRows[sessionId];
        if (!saved)
            saved = std::make_shared<QHash<QString, SavedRow>>();
        const Json sessionRow = sessionToRow(*session);
        QList<Json> changed;
        QStringList kept;
        QList<std::pair<QString, SavedRow>> updates;
        // A session only appended to since its last save (no other edit told, the last saved
        // message still in its place) is walked from that message on.
        qsizetype from = 0;
        const qsizetype count = session->messages.size();
        // With a mark at 10 messages and 12 now, from becomes 9 and the messages at 9, 10 and 11
        // are compared, the last saved one included. The weak pointers make a mark of another
        // session object or of a replaced table fail. When one condition fails, from stays 0 and
        // the whole session is walked.
        if (const auto mark = _savedMarks.constFind(sessionId); known && mark != _savedMarks.constEnd() &&
                                                               mark->session.lock() == session &&
                                                               mark->rows.lock() == saved &&
                                                               mark->editCount == session->editCount() &&
                                                               mark->count > 0 && mark->count <= count &&
                                                               session->messages[mark->count - 1].id == mark->lastId)
            from = mark->count - 1;
        qsizetype stillSaved = 0; // messages of the session that have a saved row
        for (qsizetype i = from; i < count; ++i) {
            const ChatMessage &m = session->messages[i];
            // Permission questions are not stored, so they count neither as kept nor as saved.
            if (m.type == ChatMessageType::permissionRequest)
                continue;
            if (!known)
                kept.append(m.id);
            const auto it = saved->constFind(m.id);
            if (it != saved->constEnd())
                ++stillSaved;
            // Without an entry, or with one that differs, the message is written. Its new SavedRow
            // waits in updates and is taken over only after the store has accepted the write.
            if (it == saved->constEnd() || !it->same(m)) {
                changed.append(messageToRow(m, sessionId));
                updates.append({m.id, SavedRow::of(m)});
            }
        }
        // saved is a reference into _savedRows, which another session's save may grow during the
        // wait below and so make invalid. This copy holds on to the table itself and later tells
        // whether it is still the current one.
        std::shared_ptr<QHash<QString, SavedRow>> keepAlive = saved;
        QStringList removed;
        // Rows are left over when fewer messages have a row than there are rows: 5 rows with 4
        // messages found among them means one was removed. A walk that starts at a mark sees only
        // the tail and cannot count this way, but the mark holds only while messages were merely
        // appended. For an unknown session both numbers are 0.
        if (from == 0 && stillSaved != saved->size()) {
            QSet<QString> present;
            present.reserve(session->messages.size());
            for (const ChatMessage &m : session->messages)
                if (m.type != ChatMessageType::permissionRequest)
                    present.insert(m.id);
            for (auto it = saved->constBegin(); it != saved->constEnd(); ++it)
                if (!present.contains(it.key()))
                    removed.append(it.key());
        }
        // Taken before the wait, so it describes what this save writes; messages added during the
        // wait lie beyond count and are walked next time. count includes the permission questions,
        // as it is a position in session->messages.
        const SavedMark seen{session, session->editCount(), count, count > 0 ? session->messages.last().id : QString(),
                             keepAlive};
        // For an unknown session the table was empty, so changed holds every message that is
        // stored and kept holds all of their ids.
        if (known)
            co_await _localService->saveSessionEdits(sessionRow, changed, removed);
        else
            co_await _localService->saveSessionChanges(sessionRow, changed, kept);
        // Brought up to date only after the store took the write, and only if the table is still
        // the current one. One that was replaced or dropped during the wait is left to the next
        // save.
        if (const auto current = _savedRows.value(sessionId); current == keepAlive) {
            for (const QString &id : std::as_const(removed))
                current->remove(id);
            for (auto &[id, row] : updates)
                current->insert(id, std::move(row));
            _savedMarks.insert(sessionId, seen);
        }
    } catch (...) {
        _savedRows.remove(sessionId); // the next save writes every row again
        _savedMarks.remove(sessionId);
        // The error is not passed on: callers, a running reply among them, continue with the
        // session as it is in memory.
        Json extra = Json::object();
        extra["sessionId"] = sessionId;
        extra["messageCount"] = session->messages.size();
        AILogger::error(QStringLiteral("保存会话失败"), std::current_exception(), std::nullopt, extra);
    }
}

QCoro::Task<> ChatServiceImpl::deleteSessionHistory(QString id) {
    if (!_localService)
        co_return;
    // The same lock as the saves use: a running save ends first, and one in line starts only after
    // the rows are deleted. The session's mark may stay behind, as it is ignored while no table is
    // known.
    std::shared_ptr<AsyncMutex> lock = _saveLock(id);
    auto guard = co_await lock->lock();
    co_await _localService->deleteSession(id);
    // A later save of this session writes all of its rows again.
    _savedRows.remove(id);
}

std::optional<ChatContext> ChatServiceImpl::currentContext() const {
    if (!_currentSession)
        return std::nullopt;
    return ContextService::instance().getContextForSession(_currentSession->id);
}

// Goes by the session id ContextService holds, while currentContext goes by _currentSession.
// Without a context the prompt is empty.
QString ChatServiceImpl::_buildSystemPrompt() const {
    const std::optional<ChatContext> context =
        ContextService::instance().getContextForSession(ContextService::instance().currentSessionId());
    return context ? context->buildSystemPrompt() : QString();
}

// Ids have to be unique within a session, as _saveSession keeps its rows by id. The first result
// at millisecond 1000 gets 1000, a second one in the same millisecond gets 1000_1, the next
// 1000_2. In a new millisecond the suffix starts at 0 again, and an id a message already has is
// passed over by counting on.
QString ChatServiceImpl::_nextFunctionResultId(const ChatSession &session) {
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    int suffix = ms == _lastResultMs ? _lastResultSuffix + 1 : 0;
    const QString base = QString::number(ms);
    const auto taken = [&](const QString &id) {
        return std::any_of(session.messages.begin(), session.messages.end(),
                           [&](const ChatMessage &m) { return m.id == id; });
    };
    QString id = suffix == 0 ? base : base + u'_' + QString::number(suffix);
    while (taken(id))
        id = base + u'_' + QString::number(++suffix);
    _lastResultMs = ms;
    _lastResultSuffix = suffix;
    return id;
}

ChatService::Stream ChatServiceImpl::streamMessage(QString content) {
    ChatWorkCount counting(_runningWork);
    // The question is stored before the exit may close the database; the reply is not waited for.
    std::shared_ptr<void> questionWriting = PendingWrites::instance().hold();
    auto init = _ensureInitialized();
    co_await std::move(init);
    if (!_currentSession) {
        auto creating = createSession();
        ChatSessionPtr created = co_await std::move(creating);
        _currentSession = created;
    }
    // Ends a reply still running in this session before the new question is added, and denies the
    // permission questions it may be waiting on.
    auto stopping = stopStreaming();
    co_await std::move(stopping);
    // Fixed for the whole reply from here on, while _currentSession may change at each wait;
    // mayContinue compares the two. It can be empty when a delete during the waits above cleared
    // the current session.
    const ChatSessionPtr session = _currentSession;
    if (!session)
        throw std::runtime_error("no current session");
    session->addMessage(ChatMessage::user(content));
    // The reader gets the question before it is saved, so showing it does not wait for the
    // database.
    StreamChatResponse echo = StreamChatResponse::text(content);
    co_yield echo;
    auto savingUser = saveSessionHistory(session);
    co_await std::move(savingUser);
    questionWriting.reset();
    const std::shared_ptr<BaseAIProvider> provider = _currentProvider;
    // By now the question is stored, so it is kept even though no model can be asked.
    if (!provider) {
        StreamChatResponse missing = StreamChatResponse::failure(AIError::create(AIErrorCode::providerNotSet).userMessage);
        co_yield missing;
        co_return;
    }
    // The prompt and the project are read before the flag is set, so that a context that
    // cannot be read fails the send without leaving the session streaming.
    const QString systemPrompt = _buildSystemPrompt();
    std::optional<QString> projectUuid;
    const std::optional<ChatContext> context = currentContext();
    if (context) {
        // A missing or null projectUuid means no project. Another type throws out of the stream,
        // which is still before the session is marked as streaming.
        const auto it = context->data.find("projectUuid");
        if (it != context->data.end() && !it->is_null()) {
            if (!it->is_string())
                throw std::runtime_error("projectUuid is not a text");
            projectUuid = it->get<QString>();
        }
    }
    // Say reply 7 is stopped and reply 8 starts in the same session, raising isStreaming again.
    // When 7 wakes, the flag alone would let it go on; the number 8 now stored for the session
    // ends it.
    const quint64 generation = _nextGeneration++;
    _replyGeneration.insert(session->id, generation);
    session->updateStreaming(true);
    provider->setSessionInfo(projectUuid, session->id);
    // From here until this coroutine ends, the exit can find the reply and abort its request.
    const ChatReplyEntry running(_runningReplies, generation, provider);

    // Whether this reply may go on: its session is still current, still streaming, still
    // held and this is its newest reply.
    const auto superseded = [this, session, generation] {
        return _replyGeneration.value(session->id) != generation;
    };
    const auto mayContinue = [this, session, superseded] {
        return !superseded() && _currentSession == session && session->isStreaming;
    };
    std::optional<StreamChatResponse> failure;
    // False when the loop has dealt with the session itself: it was deleted, or it was saved along
    // with an error response.
    bool finish = true;
    // C++ allows neither co_await nor co_yield inside a catch handler, so the exception is carried
    // out of it and the saving and reporting follow after the try block.
    std::exception_ptr caught;
    try {
        AILogger::debug(QStringLiteral("开始流式消息"));
        const QList<ChatMessage> history = session->apiMessages();
        const QList<FunctionCallDefinition> functions = provider->supportedFunctions();
        BaseAIProvider::Stream replies = provider->streamChat(functions, history, systemPrompt);
        auto first = replies.begin();
        auto it = co_await first;
        const auto end = replies.end();
        while (it != end) {
            // Asked before mayContinue, so the reader of a deleted session is told so. A mere stop
            // breaks without a failure and ends with the closing done.
            if (!_holds(session)) {
                failure = StreamChatResponse::failure(AIError::create(AIErrorCode::sessionNotFound).userMessage);
                finish = false;
                break;
            }
            if (!mayContinue())
                break;
            const StreamChatResponse response = *it;
            LogUtil::print(QStringLiteral("【DEBUG】Received response, functionCall: ") +
                           (response.functionCall ? QStringLiteral("true") : QStringLiteral("false")) +
                           QStringLiteral(", error: ") + response.error.value_or(QStringLiteral("null")));
            // Saved before the failure is passed on, so the reader finds the session no longer
            // streaming. The pieces that came before stay in it.
            if (response.error) {
                session->updateStreaming(false);
                auto savingError = saveSessionHistory(session);
                co_await std::move(savingError);
                failure = StreamChatResponse::failure(*response.error);
                finish = false;
                break;
            }
            if (response.functionCall) {
                const FunctionCall &call = *response.functionCall;
                QString resultText = QStringLiteral("null");
                // An object is stored as JSON text, for example {"ok":true}; other values take the
                // text form of aiMapText, and a call without a result gives the word null.
                if (call.result)
                    resultText = call.result->is_object() ? QString::fromStdString(call.result->dump())
                                                          : aiMapText(*call.result);
                LogUtil::print(QStringLiteral("【DEBUG】fc.result type: ") +
                               (call.result ? QString::fromUtf8(call.result->type_name()) : QStringLiteral("null")));
                LogUtil::print(QStringLiteral("【DEBUG】final result string: ") + resultText);
                session->addMessage(ChatMessage::functionResultMessage(call.name, resultText, call.errorMessage,
                                                                       _nextFunctionResultId(*session), call.isError));
                _saveAfterPiece(session);
                // Not marked as done even when the response was the last one: the stream is closed
                // once, by the done after the closing save.
                StreamChatResponse progress{response.content, false, call, std::nullopt};
                co_yield progress;
            } else {
                LogUtil::print(QStringLiteral("【ai 对话内容】：") + response.content);
                // Each text response becomes a message of its own with a new id. Earlier messages
                // stay as they are, so a save has only the new ones to write.
                ChatMessage reply;
                reply.id = ChatMessage::_generateId();
                reply.role = ChatMessageRole::assistant;
                reply.type = ChatMessageType::text;
                reply.content = response.content;
                session->addMessage(std::move(reply));
                _saveAfterPiece(session);
                StreamChatResponse progress = StreamChatResponse::text(response.content);
                co_yield progress;
            }
            // Asked again because the session may have been stopped or switched while the reader
            // had the piece. Advancing the stream after that could set off another model request.
            if (response.isDone || !mayContinue())
                break;
            auto next = ++it;
            co_await next;
        }
    } catch (...) {
        caught = std::current_exception();
    }
    if (caught) {
        const AIError error = AIError::fromException(caught);
        // A failed reply leaves the session as an error response does: not streaming, saved.
        if (!superseded() && _holds(session)) {
            // A superseded reply does not come here, as the flag then belongs to the newer reply,
            // which may be streaming. Its failure is still reported to its own reader.
            session->updateStreaming(false);
            auto savingFailed = saveSessionHistory(session);
            co_await std::move(savingFailed);
        }
        StreamChatResponse failed = StreamChatResponse::failure(error.userMessage);
        co_yield failed;
        co_return;
    }
    if (failure) {
        StreamChatResponse failed = *failure;
        co_yield failed;
        co_return;
    }
    // A stopped reply passes here as well and writes what no piece's save has written yet. A
    // superseded one leaves the session to the newer reply, and a deleted session is not written
    // again.
    if (finish && !superseded() && _holds(session)) {
        session->updateStreaming(false);
        auto savingLast = saveSessionHistory(session);
        co_await std::move(savingLast);
    }
    StreamChatResponse done = StreamChatResponse::done();
    co_yield done;
}

// The flag is lowered first, so a reply woken by its cancelled permission questions already sees
// the stop. The session is held in a local because _currentSession may change during the save. The
// model's request itself is not aborted here; the reply ends at its next response.
QCoro::Task<> ChatServiceImpl::stopStreaming() {
    const ChatSessionPtr session = _currentSession;
    if (!session)
        co_return;
    const QString id = session->id;
    session->updateStreaming(false);
    auto saving = saveSessionHistory(session);
    co_await std::move(saving);
    PermissionService::instance().cancelSessionPendingRequests(id);
}

QCoro::Task<> ChatServiceImpl::generateTitle(ChatSessionPtr session) {
    // A title on its way is work of the service: its save opens the database after the reply.
    ChatWorkCount counting(_runningWork);
    try {
        // No new request once the program quits.
        if (_quitting || !session || session->title != QStringLiteral("新对话") || !_currentProvider)
            co_return;
        const bool hasUser = std::any_of(session->messages.begin(), session->messages.end(),
                                         [](const ChatMessage &m) { return m.role == ChatMessageRole::user; });
        const bool hasAssistant = std::any_of(session->messages.begin(), session->messages.end(),
                                              [](const ChatMessage &m) { return m.role == ChatMessageRole::assistant; });
        if (!hasUser || !hasAssistant)
            co_return;
        QStringList lines;
        // Uses the first four user and assistant messages, each cut to 200, which bounds the
        // request however long the chat is. Messages of other roles do not count towards the four.
        for (const ChatMessage &m : session->messages) {
            if (lines.size() == 4)
                break;
            if (m.role != ChatMessageRole::user && m.role != ChatMessageRole::assistant)
                continue;
            lines.append((m.role == ChatMessageRole::user ? QStringLiteral("用户") : QStringLiteral("助手")) +
                         QStringLiteral(": ") + chatTextCut(m.content, 200));
        }
        const QString prompt =
            QStringLiteral("请根据以下对话内容，生成一个简短的标题（不超过20个字），只返回标题文本，不要加引号或其他格式：\n\n") +
            lines.join(u'\n');
        const std::shared_ptr<BaseAIProvider> provider = _currentProvider;
        // Lets the exit abort the title's request. The number comes from the same counter as those
        // of the replies, so it is not used twice.
        const ChatReplyEntry asked(_runningTitles, _nextGeneration++, provider);
        auto asking = provider->simpleChat(prompt, QStringLiteral("你是一个标题生成器。根据用户提供的对话内容，生成一个简短、准确的中文标题。"));
        const std::optional<QString> reply = co_await std::move(asking);
        if (!reply || reply->trimmed().isEmpty())
            co_return;
        QString title = reply->trimmed();
        const QString leading = QStringLiteral("\"\u201C\u201D\u300C\u300E\u300A");
        const QString trailing = QStringLiteral("\"\u201C\u201D\u300D\u300F\u300B");
        // Quotes and spaces are taken off both ends: “旅行计划” has 6 characters, start becomes 1 and
        // stop 5, which leaves the 4 in between. An answer made only of quotes ends with start
        // equal to stop and gives an empty title.
        qsizetype start = 0;
        while (start < title.size() && (title.at(start).isSpace() || leading.contains(title.at(start))))
            ++start;
        qsizetype stop = title.size();
        while (stop > start && (title.at(stop - 1).isSpace() || trailing.contains(title.at(stop - 1))))
            --stop;
        title = title.mid(start, stop - start);
        // An answer that is too long is dropped, not cut. The session keeps its default title, so
        // a later call can ask again.
        if (title.isEmpty() || title.size() > 50)
            co_return;
        session->updateTitle(title);
        auto saving = saveSessionHistory(session);
        co_await std::move(saving);
        AILogger::debug(QStringLiteral("AI生成标题成功"));
    } catch (...) {
        AILogger::error(QStringLiteral("AI生成标题失败"), std::current_exception(), std::nullopt);
    }
}

} // namespace zorv
