/*
 * Keeps the AI provider configurations of one space, with their rows behind a DAO and their API
 * keys in the system's credential store, and reads and writes the MCP endpoint's configuration in
 * the same manner. One instance exists per space; creating it starts _init, and the entry points
 * that need the database await _init again before they touch it. _current caches the selected
 * configuration and is refreshed by loading, saving, selecting and deleting. The key-store flag,
 * the MCP key problem and the MCP mark belong to no instance, so all spaces share them. Saves,
 * selections and deletions that succeed emit changed() last.
 */
#include "features/ai/service/impl/ai_config_service.h"
#include "moc_ai_config_service.cpp"
#include "core/config/config_service.h"
#include "core/space/space_util.h"
#include "zorvline_local/ai_provider_config_dao.h"
#include "zorvline_local/local_database.h"
#include "zorvline_shared/change_time.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/secret_store.h"

#include <QDateTime>

#include <map>
#include <stdexcept>
#include <vector>

namespace zorv {

namespace {
// A function-local static, so the map is built on first use. The instances are held by pointer, so
// a reference given out by instance() stays valid while other spaces are added.
std::map<QString, std::unique_ptr<AIConfigServiceImpl>> &aiConfigInstances() {
    static std::map<QString, std::unique_ptr<AIConfigServiceImpl>> instances;
    return instances;
}
// Instances a reset let go of: a coroutine of theirs may still hold or wait for their lock.
std::vector<std::unique_ptr<AIConfigServiceImpl>> &aiConfigRetired() {
    // Nothing here empties this list, so a retired instance lives until the program ends and a
    // coroutine suspended in it still finds its members.
    static std::vector<std::unique_ptr<AIConfigServiceImpl>> retired;
    return retired;
}
void aiConfigPrint(const QString &line) { LogUtil::print(line); }
QString aiConfigErrorText(std::exception_ptr e) { return describeException(e).text; }
// Rows of this provider type are leftovers: _loadConfig and getAllConfigs delete them when they
// meet one instead of returning it.
const QString kAiConfigMock = QStringLiteral("mock");
// Whether the last key read failed for want of the system's key store.
bool g_aiConfigKeyStoreFailed = false;
// Why the MCP key that is set could not be read at the last load (none when it was read or
// none is set): a form shown without it must not remove it when saved, and the endpoint must
// not open without it.
std::optional<QString> g_mcpKeyProblem;

// Whether a key is set, as stored beside the configuration; none for a configuration stored
// before the mark was kept (or one that is not a flag).
std::optional<bool> mcpKeySetMark() {
    // The answer has three states, and callers must tell them apart: true (a key is set), false
    // (known to have none) and none (not known). Comparing with == false is therefore not the same
    // as testing for a missing mark.
    const std::optional<Json> raw = configService().readRaw(AIConfigServiceImpl::kMcpKeySetKey);
    if (!raw || !raw->is_boolean())
        return std::nullopt;
    return raw->get<bool>();
}
// None is written as JSON null, which mcpKeySetMark reads back as none because null is not a
// boolean. That lets saveMcpConfig put back whichever of the three states it found.
void writeMcpKeySetMark(std::optional<bool> set) {
    configService().writeRaw(AIConfigServiceImpl::kMcpKeySetKey, set ? Json(*set) : Json());
}
} // namespace

// Tells of the latest provider key read in any space, since _readKey sets the flag on failure and
// clears it on the next success. Reads of the MCP key do not touch it; they report through
// mcpKeyProblem().
std::optional<QString> AIConfigServiceImpl::keyStoreProblem() {
    if (!g_aiConfigKeyStoreFailed)
        return std::nullopt;
    return kKeyStoreProblem;
}

std::optional<QString> AIConfigServiceImpl::mcpKeyProblem() { return g_mcpKeyProblem; }

// An unknown mark counts as not set here.
bool AIConfigServiceImpl::mcpKeySet() { return mcpKeySetMark() == true; }

// Gives the reason not to open the endpoint with this configuration, or none if it may open. A key
// in hand settles it; otherwise a problem from the last load comes before the mark. With no key
// and no problem, a mark of true gives kMcpKeyLeftOut, while false or no mark gives none, so the
// endpoint may run without a key on purpose.
std::optional<QString> AIConfigServiceImpl::mcpKeylessRefusal(const MCPConfig &config) {
    if (config.key && !config.key->isEmpty())
        return std::nullopt;
    if (g_mcpKeyProblem)
        return g_mcpKeyProblem;
    if (mcpKeySet())
        return kMcpKeyLeftOut;
    return std::nullopt;
}

AIConfigServiceImpl::AIConfigServiceImpl(QString spaceId) : _spaceId(std::move(spaceId)) {}

// Without a space id the current space is looked up at the time of the call, so the same call can
// give another instance after the space changes.
AIConfigServiceImpl &AIConfigServiceImpl::instance(std::optional<QString> spaceId) {
    const QString id = spaceId ? *spaceId : SpaceUtil::getCurrentSpaceId();
    auto &instances = aiConfigInstances();
    auto it = instances.find(id);
    if (it != instances.end())
        return *it->second;
    auto *made = new AIConfigServiceImpl(id);
    // Registered before _init starts, so a call for the same space made meanwhile finds this
    // instance and does not make a second one.
    instances.emplace(id, std::unique_ptr<AIConfigServiceImpl>(made));
    // Nobody waits for this run. A caller may use the reference at once, because the methods await
    // _init themselves and queue on its lock if it is still going.
    fireAndForget(made->_init());
    return *made;
}

void AIConfigServiceImpl::resetForTests() {
    g_aiConfigKeyStoreFailed = false;
    g_mcpKeyProblem.reset();
    auto &instances = aiConfigInstances();
    // The instances are moved out, not destroyed; what clear() then drops are empty pointers.
    for (auto &[id, service] : instances)
        aiConfigRetired().push_back(std::move(service));
    instances.clear();
}

// Opens the space's database and loads the selected configuration once. If opening throws,
// _initialized stays false and the next caller tries again. The lock is held throughout, so
// nothing called from here may await _init: it would wait for the lock this run holds.
QCoro::Task<> AIConfigServiceImpl::_init() {
    if (_initialized)
        co_return;
    auto guard = co_await _lock.lock();
    // Checked again because another coroutine may have finished the work while this one waited for
    // the lock.
    if (_initialized)
        co_return;
    std::exception_ptr failure;
    try {
        auto pending10 = SpaceUtil::getDatabasePath(_spaceId);
        const QString path = co_await std::move(pending10);
        ++_databaseOpens;
        auto pending11 = LocalDatabase::getInstance(path);
        std::shared_ptr<SqliteDatabase> database = co_await std::move(pending11);
        // Without a database the instance still counts as initialized, with _dao null. Readers
        // then return nothing and the save methods throw.
        if (database) {
            _dao = &AIProviderConfigDao::getInstance(database);
            co_await _loadConfig();
        }
        // Set only after the load, since the check at the top skips the lock: whoever sees true
        // must also find _current filled in. _loadConfig keeps its own errors, so a configuration
        // that fails to load does not cause the database to be opened again.
        _initialized = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        aiConfigPrint(QStringLiteral("AIConfigService初始化失败: ") + aiConfigErrorText(failure));
}

// Asks the credential store first and falls back on the key in the row, both when the store has
// none and when it fails. An empty text counts as no key: a row written by _save holds an empty
// apiKey, so with the store failing the result is none, not "".
QCoro::Task<std::optional<QString>> AIConfigServiceImpl::_readKey(const AIProviderConfigInfo &row) {
    std::optional<QString> key;
    std::optional<QString> failure;
    try {
        auto pending12 = SecretStore::instance().read(secretKey(row.uuid));
        key = co_await std::move(pending12);
        g_aiConfigKeyStoreFailed = false;
    } catch (const SecretStoreError &e) {
        // The configuration goes on without its key; the error names no secret.
        failure = QString::fromUtf8(e.what());
    }
    if (failure) {
        g_aiConfigKeyStoreFailed = true;
        aiConfigPrint(QStringLiteral("读取AI配置的API密钥失败: ") + row.name + QStringLiteral(", ") + *failure);
    }
    if (!key)
        key = row.apiKey;
    if (key && key->isEmpty())
        key.reset();
    co_return key;
}

// Builds the form kept in _current. The row is taken by value because the coroutine still needs it
// after suspending for the key. Extra settings that are missing or of the wrong type are passed
// over, leaving the defaults.
QCoro::Task<AIProviderConfig> AIConfigServiceImpl::_fromConfigInfo(AIProviderConfigInfo row) {
    AIProviderConfig c;
    c.providerType = aiProviderTypeFromAgentName(row.providerType);
    if (const std::optional<Json> extra = row.extraConfigMap()) {
        if (extra->contains("maxTokens") && (*extra)["maxTokens"].is_number_integer())
            c.maxTokens = (*extra)["maxTokens"].get<int>();
        if (extra->contains("reasoningEffort") && (*extra)["reasoningEffort"].is_string())
            c.reasoningEffort = (*extra)["reasoningEffort"].get<QString>();
    }
    c.apiKey = co_await _readKey(row);
    c.baseUrl = row.baseUrl;
    // A missing and an empty model both get the default here, whereas fromConfigInfo returns the
    // model as stored so that a form shows what was really entered.
    c.model = row.model && !row.model->isEmpty() ? *row.model : QStringLiteral("gpt-4o-mini");
    co_return c;
}

// The counterpart of _fromConfigInfo for lists and forms: it also carries identity, selection and
// change time. Each call reads a key from the credential store, so listing ten rows means ten
// reads.
QCoro::Task<AIConfigInfo> AIConfigServiceImpl::fromConfigInfo(AIProviderConfigInfo row) {
    AIConfigInfo info;
    info.uuid = row.uuid;
    info.name = row.name;
    info.providerType = aiProviderTypeFromAgentName(row.providerType);
    if (const std::optional<Json> extra = row.extraConfigMap()) {
        if (extra->contains("maxTokens") && (*extra)["maxTokens"].is_number_integer())
            info.maxTokens = (*extra)["maxTokens"].get<int>();
        if (extra->contains("reasoningEffort") && (*extra)["reasoningEffort"].is_string())
            info.reasoningEffort = (*extra)["reasoningEffort"].get<QString>();
    }
    info.apiKey = co_await _readKey(row);
    info.baseUrl = row.baseUrl;
    info.model = row.model;
    info.isSelected = row.isSelected == 1;
    info.updatedAt = row.modifiedOn;
    co_return info;
}

// Refreshes _current from the selected row. When no row is selected, the row is a mock one or
// reading fails, _current keeps its former value, so a caller that needs it emptied must do so
// itself, as deleteConfig does. Errors are logged and not passed on.
QCoro::Task<> AIConfigServiceImpl::_loadConfig() {
    if (!_dao)
        co_return;
    std::exception_ptr failure;
    try {
        std::optional<AIProviderConfigInfo> row = co_await _dao->getSelectedConfig();
        if (!row) {
            aiConfigPrint(QStringLiteral("AIConfigService: _loadConfig - 没有找到选中的配置"));
        } else if (row->providerType == kAiConfigMock) {
            aiConfigPrint(QStringLiteral("AIConfigService: 检测到旧版本mock配置，自动删除: ") + row->name);
            auto pending13 = _dao->deleteByUuid(row->uuid);
            co_await std::move(pending13);
            aiConfigPrint(QStringLiteral("AIConfigService: _loadConfig - mock配置已删除"));
        } else {
            auto pending14 = _fromConfigInfo(*row);
            AIProviderConfig loaded = co_await std::move(pending14);
            _current = loaded;
            aiConfigPrint(QStringLiteral("AIConfigService: _loadConfig - 加载配置成功: ") + row->name +
                          QStringLiteral(", type: ") + row->providerType + QStringLiteral(", model: ") +
                          row->model.value_or(QString()));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        aiConfigPrint(QStringLiteral("加载AI配置失败: ") + aiConfigErrorText(failure));
}

QCoro::Task<std::optional<AIProviderConfig>> AIConfigServiceImpl::getCurrentConfig() {
    co_await _init();
    // The caller gets its own copy, which later saves or selections do not change. It is none when
    // no configuration has been loaded.
    std::optional<AIProviderConfig> copy = _current;
    co_return copy;
}

QCoro::Task<QList<AIConfigInfo>> AIConfigServiceImpl::getAllConfigs() {
    co_await _init();
    QList<AIConfigInfo> out;
    if (!_dao)
        co_return out;
    std::exception_ptr failure;
    try {
        const QList<AIProviderConfigInfo> rows = co_await _dao->getAllConfigs();
        for (const AIProviderConfigInfo &row : rows) {
            if (row.providerType == kAiConfigMock) {
                aiConfigPrint(QStringLiteral("AIConfigService: 检测到旧版本mock配置，自动删除: ") + row.name);
                // Deleting during the loop is fine, as rows is a list already fetched and not a
                // cursor on the table.
                auto pending15 = _dao->deleteByUuid(row.uuid);
                co_await std::move(pending15);
                continue;
            }
            auto pending16 = fromConfigInfo(row);
            AIConfigInfo info = co_await std::move(pending16);
            out.append(std::move(info));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        aiConfigPrint(QStringLiteral("获取AI配置列表失败: ") + aiConfigErrorText(failure));
        // An error partway gives an empty list, not the rows read so far, so a partial list is
        // never taken for the whole.
        out.clear();
    }
    co_return out;
}

QCoro::Task<> AIConfigServiceImpl::saveConfig(AIConfigInfo info) {
    // Passing no time marks this as a change made on this device, which _save stamps itself.
    auto saving = _save(std::move(info), std::nullopt);
    co_await std::move(saving);
}

QCoro::Task<bool> AIConfigServiceImpl::isDeleted(QString uuid) {
    co_await _init();
    if (!_dao)
        co_return false;
    auto asking = _dao->isDeleted(uuid);
    co_return co_await std::move(asking);
}

// Shared by saveConfig and savePulledConfig: stores the key, then inserts or updates the row, then
// refreshes _current if the row is the selected one. A given modifiedOn is kept as the row's time,
// as a pulled change needs; without it the change gets a new time. Failures are thrown again with
// a message for the user.
QCoro::Task<> AIConfigServiceImpl::_save(AIConfigInfo info, std::optional<qint64> modifiedOn) {
    co_await _init();
    if (!_dao)
        throw std::runtime_error("数据库未初始化");
    std::exception_ptr failure;
    try {
        // For a local change this clock time counts only when the row is new; an existing row gets
        // its time from changeTimeAfter below.
        const qint64 now = modifiedOn.value_or(QDateTime::currentMSecsSinceEpoch());
        // The key goes first: without a credential store nothing is saved, and the row never
        // holds the key instead.
        SecretStore &secrets = SecretStore::instance();
        const QString entry = secretKey(info.uuid);
        if (info.apiKey && !info.apiKey->isEmpty()) {
            auto writing = secrets.write(entry, *info.apiKey);
            co_await std::move(writing);
        } else {
            // A missing or empty key means the key is to go, so a caller who changes only the name
            // must still pass the key along.
            auto removing = secrets.remove(entry);
            co_await std::move(removing);
        }
        auto pending19 = _dao->queryByUuid(info.uuid);
        std::optional<AIProviderConfigInfo> existing = co_await std::move(pending19);
        // A form without maxTokens (it has no field for them) keeps the stored value.
        if (!info.maxTokens && existing)
            if (const std::optional<Json> stored = existing->extraConfigMap())
                if (stored->contains("maxTokens") && (*stored)["maxTokens"].is_number_integer())
                    info.maxTokens = (*stored)["maxTokens"].get<int>();
        // Say the stored row has maxTokens 4096 and the form gives only reasoningEffort "high":
        // the lines above have copied 4096 into info, so both are written. reasoningEffort has no
        // such fallback, and leaving it out clears it.
        Json extra = Json::object();
        if (info.maxTokens)
            extra["maxTokens"] = *info.maxTokens;
        if (info.reasoningEffort)
            extra["reasoningEffort"] = *info.reasoningEffort;
        const std::optional<QString> extraText = AIProviderConfigInfo::encodeExtraConfig(extra);
        if (!existing) {
            AIProviderConfigInfo row;
            row.uuid = info.uuid;
            row.name = info.name;
            row.providerType = aiProviderTypeName(info.providerType);
            row.apiKey = QString();
            row.baseUrl = info.baseUrl;
            row.model = info.model;
            row.extraConfig = extraText;
            row.isSelected = info.isSelected ? 1 : 0;
            row.createdOn = now;
            row.modifiedOn = now;
            auto pending20 = _dao->insert(row);
            co_await std::move(pending20);
            if (info.isSelected) {
                auto pending21 = _dao->setSelectedConfig(info.uuid);
                co_await std::move(pending21);
                // Filled from the values just saved, which spares another read of the row and the
                // credential store.
                _current = info.toProviderConfig();
            }
        } else {
            // Starts from the stored row so that fields not assigned below, such as createdOn and
            // isSelected, keep their values.
            AIProviderConfigInfo row = *existing;
            const bool wasSelected = row.isSelected == 1;
            row.name = info.name;
            row.providerType = aiProviderTypeName(info.providerType);
            row.apiKey = QString();
            row.baseUrl = info.baseUrl;
            row.model = info.model;
            row.extraConfig = extraText;
            // A local change is stamped after the row's last time: the other devices keep the newer.
            row.modifiedOn = modifiedOn ? now
                                        : changeTimeAfter(Moment::fromMillisecondsSinceEpoch(existing->modifiedOn))
                                              .millisecondsSinceEpoch();
            auto keeping = _dao->updateKeepingTime(row);
            co_await std::move(keeping);
            if (info.isSelected) {
                auto pending23 = _dao->setSelectedConfig(info.uuid);
                co_await std::move(pending23);
                _current = info.toProviderConfig();
                aiConfigPrint(QStringLiteral("AIConfigService: 配置已选中并更新缓存: ") + info.name);
            } else if (wasSelected) {
                // Saving with isSelected false does not deselect the row. It is still the one in
                // use, so the cache must take the new values.
                _current = info.toProviderConfig();
                aiConfigPrint(QStringLiteral("AIConfigService: 当前选中的配置已更新，刷新缓存: ") + info.name);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw std::runtime_error((QStringLiteral("保存AI配置失败: ") + aiConfigErrorText(failure)).toStdString());
    // Reached only when everything above succeeded, since a failure has thrown by now.
    Q_EMIT changed();
}

QCoro::Task<> AIConfigServiceImpl::selectConfig(QString uuid) {
    co_await _init();
    if (!_dao)
        co_return;
    std::exception_ptr failure;
    try {
        // One deleted meanwhile (on another screen) is not chosen: the space keeps its current one.
        auto looking = _dao->queryByUuid(uuid);
        // Thrown inside the try on purpose, so it is logged and gets the same prefix as a database
        // error.
        if (!co_await std::move(looking))
            throw std::runtime_error("该配置已被删除");
        auto pending24 = _dao->setSelectedConfig(uuid);
        co_await std::move(pending24);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString message = QStringLiteral("选择AI配置失败: ") + aiConfigErrorText(failure);
        aiConfigPrint(message);
        throw std::runtime_error(message.toStdString());
    }
    // Reads the chosen row back to bring its key and settings into _current; it comes before
    // changed() so that listeners who ask get the new configuration.
    co_await _loadConfig();
    Q_EMIT changed();
}

QCoro::Task<> AIConfigServiceImpl::deleteConfig(QString uuid) {
    co_await _init();
    if (!_dao)
        co_return;
    std::exception_ptr failure;
    try {
        // The row goes before its key: if deleting the row fails, the configuration that remains
        // still has its key.
        auto pending25 = _dao->deleteByUuid(uuid);
        co_await std::move(pending25);
        auto pending26 = SecretStore::instance().remove(secretKey(uuid));
        co_await std::move(pending26);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString message = QStringLiteral("删除AI配置失败: ") + aiConfigErrorText(failure);
        aiConfigPrint(message);
        throw std::runtime_error(message.toStdString());
    }
    // The deleted row may have been the selected one. With none selected, _current is emptied here
    // because _loadConfig would leave the old value in place.
    std::optional<AIProviderConfigInfo> selected = co_await _dao->getSelectedConfig();
    if (!selected)
        _current.reset();
    else
        co_await _loadConfig();
    Q_EMIT changed();
}

// Ollama needs only an address, the other types only a key: an ollama entry with a base URL and no
// key passes, and any other type with a URL but no key does not. Nothing is contacted.
bool AIConfigServiceImpl::validateConfig(const AIConfigInfo &info) const {
    if (info.providerType == AIProviderType::ollama)
        return info.baseUrl && !info.baseUrl->isEmpty();
    return info.apiKey && !info.apiKey->isEmpty();
}

// Returns host and port together with the key, which is kept apart from them. As a side effect it
// moves a key found in the configuration text to the credential store, settles the mark and
// updates g_mcpKeyProblem, on which mcpKeylessRefusal and saveMcpConfig rely.
QCoro::Task<std::optional<MCPConfig>> AIConfigServiceImpl::getMcpConfig() {
    co_await _init();
    std::exception_ptr failure;
    try {
        const std::optional<QString> text = configService().readConfig<QString>(kMcpConfigKey);
        const bool nothingStored = !text || text->isEmpty();
        std::optional<MCPConfig> config = nothingStored ? MCPConfig::defaultConfig() : MCPConfig::fromJsonString(*text);
        if (!config)
            co_return std::nullopt;
        // Decides below whether the store is asked. With false, or with no mark and nothing
        // stored, it is not; with true, or with no mark beside a stored configuration, it is.
        const std::optional<bool> mark = mcpKeySetMark();
        std::optional<QString> keyFailure;
        if (config->key) {
            // A key from an older version moves to the credential store; without one it stays
            // where it is until the store takes it.
            writeMcpKeySetMark(!config->key->isEmpty());
            try {
                auto pending27 = SecretStore::instance().write(kMcpSecretKey, *config->key);
                co_await std::move(pending27);
                // Only the copy loses its key; config still carries it to the caller. The text is
                // rewritten after the store has taken the key, so at every moment the key is in at
                // least one of the two places.
                MCPConfig stored = *config;
                stored.key.reset();
                configService().writeConfig(kMcpConfigKey, stored.toJsonString());
            } catch (const SecretStoreError &e) {
                // The text still holds the key, so the next load tries the move again. The key
                // itself is known, which is why no key problem is recorded.
                keyFailure = QString::fromUtf8(e.what());
            }
            g_mcpKeyProblem.reset();
        } else if (mark == false || (!mark && nothingStored)) {
            // No key was set: nothing to ask the store (which may not be there).
            g_mcpKeyProblem.reset();
        } else {
            // A key is set, or a configuration stored before the mark may have one: host and
            // port are shown without the key the store cannot give, and the endpoint stays shut.
            try {
                auto pending28 = SecretStore::instance().read(kMcpSecretKey);
                config->key = co_await std::move(pending28);
                // The store answered but has no key. A mark can only be true in this branch, so a
                // key that should be there is missing. Without a mark the answer is simply that
                // none was set, and it is written down so that later loads need not ask.
                if (!config->key && mark) {
                    keyFailure = QStringLiteral("系统密钥库中没有已设置的MCP密钥");
                    g_mcpKeyProblem = kMcpKeyMissing;
                } else {
                    g_mcpKeyProblem.reset();
                    if (!mark)
                        writeMcpKeySetMark(config->key && !config->key->isEmpty());
                }
            } catch (const SecretStoreError &e) {
                keyFailure = QString::fromUtf8(e.what());
                // The mark is left alone: the failure says nothing about whether a key is set, and
                // the next load asks again.
                g_mcpKeyProblem = kMcpKeyProblem;
            }
        }
        // A key failure is only logged; the configuration is returned all the same.
        if (keyFailure)
            aiConfigPrint(QStringLiteral("读取MCP密钥失败: ") + *keyFailure);
        co_return config;
    } catch (...) {
        failure = std::current_exception();
    }
    aiConfigPrint(QStringLiteral("加载MCP配置失败: ") + aiConfigErrorText(failure));
    // Any other error gives the defaults, while a stored text that yields no configuration gave
    // none above.
    co_return MCPConfig::defaultConfig();
}

// Three cases: a key in config is stored; no key while g_mcpKeyProblem is empty clears the stored
// one; no key while there is a problem leaves key and mark untouched and saves only the rest,
// since the form could not show the key. The problem is set by getMcpConfig, so that has to run
// before a form is saved.
QCoro::Task<> AIConfigServiceImpl::saveMcpConfig(MCPConfig config) {
    co_await _init();
    std::exception_ptr failure;
    try {
        const std::optional<bool> mark = mcpKeySetMark();
        const std::optional<QString> text = configService().readConfig<QString>(kMcpConfigKey);
        const bool nothingStored = !text || text->isEmpty();
        if (config.key) {
            const bool set = !config.key->isEmpty();
            // Marked before the key is stored: a key in the store is never taken for none.
            if (set)
                writeMcpKeySetMark(true);
            try {
                auto writing = SecretStore::instance().write(kMcpSecretKey, *config.key);
                co_await std::move(writing);
            } catch (...) {
                // The store did not take the key, so the mark goes back to what it was, unknown
                // included. Rethrowing skips the configuration text, which keeps its old content.
                writeMcpKeySetMark(mark);
                throw;
            }
            // Matters for an empty key, whose mark becomes false here; for a real key it repeats
            // the true written above.
            writeMcpKeySetMark(set);
            g_mcpKeyProblem.reset();
        } else if (!g_mcpKeyProblem) {
            // Cleared: the store is asked only when a key may be in it.
            if (mark != false && !(!mark && nothingStored)) {
                // Reached when the mark is true, or unknown beside a stored configuration. With
                // false or on a fresh setup the store is skipped, so saving without a key also
                // works where there is no key store.
                auto removing = SecretStore::instance().remove(kMcpSecretKey);
                co_await std::move(removing);
            }
            // Written after the removal: if that throws, the mark still says that a key may be
            // there.
            writeMcpKeySetMark(false);
        }
        MCPConfig stored = config;
        stored.key.reset();
        configService().writeConfig(kMcpConfigKey, stored.toJsonString());
        aiConfigPrint(QStringLiteral("MCP配置已保存: ") + config.toString());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw std::runtime_error((QStringLiteral("保存MCP配置失败: ") + aiConfigErrorText(failure)).toStdString());
}

// Takes over a configuration from another device if it is newer than the local row, and returns
// whether it was written. A missing database throws, so false means only that the local row was
// kept.
QCoro::Task<bool> AIConfigServiceImpl::savePulledConfig(AIConfigInfo info) {
    co_await _init();
    if (!_dao)
        throw std::runtime_error("数据库未初始化");
    // The selection belongs to this device. If the local row is the selected one, _save leaves it
    // selected and refreshes the cache.
    info.isSelected = false;
    auto querying = _dao->queryByUuid(info.uuid);
    const std::optional<AIProviderConfigInfo> existing = co_await std::move(querying);
    // With a local time of 2000, a pulled 2000 is skipped and 2001 is saved. A pulled entry
    // without a time never replaces an existing row, but is saved if there is none, stamped with
    // the clock.
    if (existing && (!info.updatedAt || *info.updatedAt <= existing->modifiedOn))
        co_return false;
    // Copied out first, because info is moved into the same call that takes the time.
    const std::optional<qint64> at = info.updatedAt;
    auto saving = _save(std::move(info), at);
    co_await std::move(saving);
    co_return true;
}

// Reads one configuration received as JSON. Only a non-empty uuid is required; other fields that
// are missing or of the wrong type get a default or stay unset, so one odd field does not lose the
// entry.
std::optional<AIConfigInfo> AIConfigServiceImpl::remoteConfigFromMap(const Json &map) {
    if (!map.is_object())
        return std::nullopt;
    auto text = [&](const char *key) -> std::optional<QString> {
        const auto it = map.find(key);
        // A null, such as lanConfigMap writes for an unset field, is not a string and so reads as
        // missing.
        if (it == map.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    const std::optional<QString> uuid = text("uuid");
    if (!uuid || uuid->isEmpty())
        return std::nullopt;
    AIConfigInfo info;
    info.uuid = *uuid;
    info.name = text("name").value_or(QStringLiteral("远程模型配置"));
    info.providerType = aiProviderTypeFromAgentName(text("type").value_or(QString()));
    info.apiKey = text("apiKey");
    info.baseUrl = text("baseUrl");
    info.model = text("model");
    info.reasoningEffort = text("reasoningEffort");
    // A number with a fraction part is accepted too and cut to an integer: 4096.0 gives 4096.
    if (const auto it = map.find("maxTokens"); it != map.end()) {
        if (it->is_number_integer())
            info.maxTokens = int(it->get<std::int64_t>());
        else if (it->is_number())
            info.maxTokens = int(it->get<double>());
    }
    // Either milliseconds since the epoch or ISO text: 1000 and "1970-01-01T00:00:01.000Z" give
    // the same time. Text that does not parse leaves it unset, and savePulledConfig then will not
    // overwrite an existing row.
    if (const auto it = map.find("updatedAt"); it != map.end()) {
        if (it->is_number_integer())
            info.updatedAt = it->get<std::int64_t>();
        else if (it->is_string()) {
            const QDateTime t = QDateTime::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODateWithMs);
            if (t.isValid())
                info.updatedAt = t.toMSecsSinceEpoch();
        }
    }
    info.isSelected = false;
    return info;
}

// Writes a configuration under the field names remoteConfigFromMap reads. Unset optional values
// are sent as null, but updatedAt is left out altogether when unset. It is written in UTC with
// milliseconds, so the time zones of the two devices do not affect which change counts as newer.
Json AIConfigServiceImpl::lanConfigMap(const AIConfigInfo &info) {
    Json map = Json::object();
    map["uuid"] = info.uuid.toStdString();
    map["name"] = info.name.toStdString();
    map["type"] = aiProviderTypeName(info.providerType).toStdString();
    map["apiKey"] = info.apiKey ? Json(info.apiKey->toStdString()) : Json(nullptr);
    map["baseUrl"] = info.baseUrl ? Json(info.baseUrl->toStdString()) : Json(nullptr);
    map["model"] = info.model ? Json(info.model->toStdString()) : Json(nullptr);
    map["maxTokens"] = info.maxTokens ? Json(*info.maxTokens) : Json(nullptr);
    map["isSelected"] = info.isSelected;
    if (info.updatedAt)
        map["updatedAt"] = QDateTime::fromMSecsSinceEpoch(*info.updatedAt, Qt::UTC)
                               .toString(Qt::ISODateWithMs)
                               .toStdString();
    return map;
}

} // namespace zorv
