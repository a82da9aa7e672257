/*
 * Loads, edits and tests one employee's MCP servers. Loading prefers the agent proxy and falls
 * back to the local skill manager; buildMcpEntities turns the proxy's maps into entries and reuses
 * the ids in `servers`. Add, update, delete and toggle take the `_changes` lock, save, then reload
 * before releasing it, so a waiting change starts from the reloaded list. Coroutines copy `_alive`
 * before their first suspension, which lets them see afterwards that the controller is gone
 * without reading its members. Testing works on a copy of one entry and takes no lock.
 */
#include "features/ai/ui/employee/employee_tab/info/mcp/employee_mcp_controller.h"
#include "moc_employee_mcp_controller.cpp"

#include "features/ai/service/ai_logger.h"
#include "core/space/space_util.h"
#include "features/ai/ui/employee/employee_tab/info/employee_info_controller.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/skill/skill_manager.h"

#include <QUuid>

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

namespace {

QString mcpNewUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// What makes two loads' entries the same server.
QString mcpIdentity(const Json &config) {
    // Arguments take no part in the key, so two servers with the same name and command share one;
    // buildMcpEntities copes by keeping a list of ids per key. The U+001F separator keeps
    // neighbouring fields from running together. A stdio server "fs" started by "npx" gives "fs",
    // "stdio" and "npx" joined by it, and a missing transport gives the same key as an explicit
    // "stdio".
    auto text = [&](const char *key) {
        const auto it = config.find(key);
        return it != config.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    const QString transport = text("transportType").isEmpty() ? QStringLiteral("stdio") : text("transportType");
    return text("name") + u'\x1f' + transport + u'\x1f' + (transport == u"stdio" ? text("command") : text("url"));
}

} // namespace

EmployeeMcpController::EmployeeMcpController(EmployeeInfoController *frame, QString id, QObject *parent)
    : ui::MvcContextController(parent), employeeId(std::move(id)), _frame(frame) {}

// The flag lives in shared memory, so a suspended coroutine holding its own pointer can still read
// it after this object is destroyed.
EmployeeMcpController::~EmployeeMcpController() { *_alive = false; }

void EmployeeMcpController::toast(const QString &text) const {
    // The callback wins over the shell toast; with neither a callback nor a context the text is
    // dropped.
    if (onToast)
        onToast(text);
    else if (context)
        showShellToast(context, text);
}

std::shared_ptr<pilot::CachedAgentProxy> EmployeeMcpController::proxy() const {
    // An override that returns null means "no proxy": the frame's proxy is not tried after it, and
    // saving goes through the skill manager.
    if (proxyOverride)
        return proxyOverride();
    // `_frame` is a QPointer and turns null when the frame is destroyed, so this also covers a
    // controller that outlives its frame.
    return _frame ? _frame->agentProxy : nullptr;
}

pilot::DeviceClient *EmployeeMcpController::deviceClient() const {
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    // Callers must handle null: it is returned without a current space and also while the space's
    // client is not yet initialized.
    if (spaceId.isEmpty())
        return nullptr;
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    return client.isInitialized() ? &client : nullptr;
}

void EmployeeMcpController::onInit(QWidget *, ui::MvcView *) { fireAndForget(loadMcpServers()); }

void EmployeeMcpController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<EmployeeMcpController *>(previous);
    if (!old)
        return;
    // Takes over the old controller's list along with its ids, so the next load can match servers
    // to the ids already in use. Callbacks set on this controller beforehand are kept; the old
    // ones only fill gaps.
    employeeId = old->employeeId;
    servers = old->servers;
    loading = old->loading;
    if (!onToast)
        onToast = old->onToast;
    if (!confirmCommand)
        confirmCommand = old->confirmCommand;
}

std::optional<Json> EmployeeMcpController::parseMcpConfig(const std::optional<QString> &config) {
    if (!config || config->isEmpty())
        return std::nullopt;
    // Malformed text counts as no configuration, so callers deal with an empty optional and not
    // with an exception. Of a list only the first element counts: [{"name":"a"},{"name":"b"}]
    // gives the map of "a", while [] and [1] give none.
    try {
        const Json parsed = parseOutsideJson(*config);
        if (parsed.is_array() && !parsed.empty() && parsed.front().is_object())
            return parsed.front();
        if (parsed.is_object())
            return parsed;
    } catch (...) {
    }
    return std::nullopt;
}

QString EmployeeMcpController::transportOf(const pilot::AiEmployeeSkillEntity &entry) {
    const std::optional<Json> config = parseMcpConfig(entry.config);
    if (config)
        if (const auto it = config->find("transportType"); it != config->end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    return QStringLiteral("stdio");
}

QString EmployeeMcpController::detailText(const pilot::AiEmployeeSkillEntity &entry) {
    const std::optional<Json> config = parseMcpConfig(entry.config);
    if (!config)
        return QString();
    auto text = [&](const char *key) {
        const auto it = config->find(key);
        return it != config->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    if (transportOf(entry) != u"stdio")
        return text("url");
    // Plain text for display, without quoting; commandLineOf is the quoted form. Arguments that
    // are not strings appear as their JSON text: command "npx" with args ["-y", 8080] gives "npx
    // -y 8080".
    QStringList parts{text("command")};
    if (const auto args = config->find("args"); args != config->end() && args->is_array())
        for (const Json &a : *args)
            parts << (a.is_string() ? QString::fromStdString(a.get<std::string>()) : QString::fromStdString(a.dump()));
    QString out = parts.join(u' ');
    // An empty or blank last argument would otherwise leave spaces at the end.
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out;
}

QString EmployeeMcpController::commandLineOf(const Json &config) {
    QStringList words;
    if (const auto it = config.find("command"); it != config.end() && it->is_string())
        words << QString::fromStdString(it->get<std::string>());
    QStringList args;
    if (const auto it = config.find("args"); it != config.end() && it->is_array())
        for (const Json &a : *it)
            args << (a.is_string() ? QString::fromStdString(a.get<std::string>()) : QString::fromStdString(a.dump()));
    // Quoting keeps the word boundaries visible: command "npx" with the single argument "a b"
    // reads npx "a b", not three separate words. Arguments are converted to text in the same way
    // as in testMcpServer, so the line shown matches the arguments handed to the test.
    QString line = McpServerForm::joinArguments(words);
    if (!args.isEmpty())
        line += u' ' + McpServerForm::joinArguments(args);
    return line;
}

pilot::McpServerConfig EmployeeMcpController::buildConfig(const McpServerInput &in) {
    pilot::McpServerConfig c;
    // Headers reach only the sse and http forms, arguments and environment only the stdio form. A
    // missing URL or command becomes an empty string here; McpServerForm::check is what demands
    // them.
    if (in.transportType == u"sse")
        c = pilot::McpServerConfig::sse(in.name, in.url.value_or(QString()), in.headers);
    else if (in.transportType == u"http")
        c = pilot::McpServerConfig::http(in.name, in.url.value_or(QString()), in.headers);
    else
        c = pilot::McpServerConfig::stdio(in.name, in.command.value_or(QString()), in.args, in.env);
    // The result is switched on whatever the entry's state was, so updateMcpServer has to put the
    // old switch back after calling this.
    c.enabled = true;
    c.autoStart = true;
    c.description = in.description;
    return c;
}

QList<pilot::AiEmployeeSkillEntity> EmployeeMcpController::buildMcpEntities(const QList<Json> &maps) {
    // The ids of the entries shown now, by server: a reload keeps them.
    QHash<QString, QStringList> known;
    // Reads `servers` as it stood before the load, so the caller may replace that list only after
    // this returns. An entry whose configuration can't be parsed doesn't pass its id on.
    for (const pilot::AiEmployeeSkillEntity &e : servers)
        if (const std::optional<Json> c = parseMcpConfig(e.config))
            known[mcpIdentity(*c)].append(e.uuid);
    QList<pilot::AiEmployeeSkillEntity> out;
    const Moment now = Moment::now();
    for (const Json &map : maps) {
        pilot::McpServerConfig config;
        try {
            // A map that can't be converted is skipped, and the others still load.
            config = pilot::McpServerConfig::fromMap(map);
        } catch (...) {
            continue;
        }
        const Json stored = config.toMap();
        // The key is taken from the normalized map, the same form that is stored in `config`
        // below, so the next reload computes an equal key. The reference stays valid because
        // `known` isn't touched again until the next round.
        QStringList &ids = known[mcpIdentity(stored)];
        pilot::AiEmployeeSkillEntity e;
        // Ids are handed out in list order and each one once: two servers with equal keys and
        // known ids A and B get A and B, and a third gets a fresh id. Without takeFirst they would
        // share one id, and every lookup by uuid would mix them up.
        e.uuid = ids.isEmpty() ? QStringLiteral("mcp_") + config.name + u'_' + mcpNewUuid() : ids.takeFirst();
        e.employeeId = employeeId;
        e.deviceId = QString();
        e.name = config.name;
        e.description = config.description;
        e.skillType = QStringLiteral("mcp");
        e.config = pilot::McpServerConfig::toJsonString({config});
        e.enabled = config.enabled ? 1 : 0;
        e.sortOrder = 0;
        e.deleted = 0;
        e.createTime = e.updateTime = now;
        out.append(e);
    }
    return out;
}

QList<Json> EmployeeMcpController::extractMcpConfigMaps(const QList<pilot::AiEmployeeSkillEntity> &list) const {
    QList<Json> out;
    for (const pilot::AiEmployeeSkillEntity &e : list) {
        // One map goes out for each entry, in the same order. A null configuration reads as "[]"
        // and, like text that fails to parse, yields an empty object.
        Json map = Json::object();
        try {
            const Json parsed = parseOutsideJson(e.config.value_or(QStringLiteral("[]")));
            if (parsed.is_array() && !parsed.empty() && parsed.front().is_object())
                map = parsed.front();
        } catch (...) {
        }
        out.append(map);
    }
    return out;
}

QCoro::Task<> EmployeeMcpController::saveViaProxy(QList<pilot::AiEmployeeSkillEntity> list) {
    // The local shared pointer keeps the proxy alive while the write is suspended. Only the
    // configuration maps are sent, so anything that must reach the agent has to be in the entry's
    // `config`, not just in its other fields.
    const std::shared_ptr<pilot::CachedAgentProxy> p = proxy();
    if (!p)
        co_return;
    QList<Json> maps = extractMcpConfigMaps(list);
    co_await p->setMcpConfigs(std::move(maps));
}

pilot::SkillManager &EmployeeMcpController::localSkills() const {
    // The exception is meant for the try blocks of the changing methods, which turn its text into
    // a toast.
    pilot::DeviceClient *client = deviceClient();
    if (!client)
        throw std::runtime_error("设备连接尚未就绪，请稍后再试");
    return pilot::SkillManager::getInstance(client->deviceId());
}

QCoro::Task<> EmployeeMcpController::saveEntry(pilot::AiEmployeeSkillEntity copy, bool switched) {
    if (proxy()) {
        // The agent takes the whole list, so the changed entry is swapped into a copy of it.
        // `servers` is set before the write because the following reload looks ids up there: a
        // renamed server is then found under its new name and keeps its id.
        QList<pilot::AiEmployeeSkillEntity> next = servers;
        for (pilot::AiEmployeeSkillEntity &e : next)
            if (e.uuid == copy.uuid)
                e = copy;
        servers = next;
        co_await saveViaProxy(next);
        co_return;
    }
    pilot::SkillManager &skills = localSkills();
    // Without a proxy the switch has its own call, made before the record itself is written; an
    // edit that leaves the switch alone skips it.
    if (switched)
        co_await skills.setSkillEnabled(copy.uuid, copy.enabled != 0);
    co_await skills.updateSkill(copy);
}

QCoro::Task<> EmployeeMcpController::loadMcpServers() {
    auto loadingNow = loadLocked();
    co_await std::move(loadingNow);
}

QCoro::Task<> EmployeeMcpController::loadLocked() {
    const auto alive = _alive;
    loading = true;
    updateView();
    // A copy, because the id is used again after suspension points.
    const QString id = employeeId;
    pilot::DeviceClient *client = deviceClient();
    if (client && client->connectionState() == pilot::DeviceConnectionState::connected) {
        try {
            // Best effort: the returned employee isn't used, and a failed sync doesn't stop the
            // load.
            const std::optional<pilot::AiEmployeeEntity> ignored = co_await client->syncEmployeeFromDevice(id);
            (void)ignored;
        } catch (...) {
        }
        if (!*alive)
            co_return;
    }
    QList<pilot::AiEmployeeSkillEntity> list;
    // Tells a failed proxy read from an empty one. An agent that reports no servers gives an empty
    // list that counts as loaded, so the skill manager is not asked.
    bool loaded = false;
    if (const std::shared_ptr<pilot::CachedAgentProxy> p = proxy()) {
        try {
            const QList<Json> maps = co_await p->getMcpConfigsAsync();
            if (!*alive)
                co_return;
            list = buildMcpEntities(maps);
            loaded = true;
        } catch (...) {
            if (!*alive)
                co_return;
        }
    }
    if (!loaded) {
        try {
            if (!client)
                throw std::runtime_error("设备连接尚未就绪，请稍后再试");
            const QList<pilot::AiEmployeeSkillEntity> all = co_await pilot::SkillManager::getInstance(client->deviceId()).getSkills(id);
            // The manager returns the employee's skills of various types; only the "mcp" ones
            // belong in this list, and they keep their stored ids.
            for (const pilot::AiEmployeeSkillEntity &s : all)
                if (s.skillType == u"mcp")
                    list.append(s);
        } catch (...) {
            // When both sources fail the list ends up empty and the load still completes, so
            // `loading` is cleared and no exception reaches the caller.
            list.clear();
        }
        if (!*alive)
            co_return;
    }
    servers = std::move(list);
    loading = false;
    // Counts finished loads, including those that ended with an empty list after errors; a load
    // cut short by the controller's destruction is not counted.
    ++_loads;
    updateView();
}

std::optional<pilot::AiEmployeeSkillEntity> EmployeeMcpController::server(const QString &id) const {
    for (const pilot::AiEmployeeSkillEntity &e : servers)
        if (e.uuid == id)
            return e;
    return std::nullopt;
}

QCoro::Task<> EmployeeMcpController::addMcpServer(McpServerInput input) {
    const auto alive = _alive;
    // The guard is held until the coroutine ends, reload included. Of two quick adds the second
    // waits and copies a list that already holds the first; without the lock its whole-list write
    // could drop that server.
    auto locking = _changes.lock();
    AsyncMutex::Guard guard = co_await locking;
    try {
        const pilot::McpServerConfig config = buildConfig(input);
        pilot::AiEmployeeSkillEntity e;
        e.uuid = mcpNewUuid();
        e.employeeId = employeeId;
        e.deviceId = QString();
        e.name = input.name;
        e.description = input.description;
        e.skillType = QStringLiteral("mcp");
        e.config = pilot::McpServerConfig::toJsonString({config});
        e.enabled = 1;
        e.sortOrder = 0;
        e.deleted = 0;
        e.createTime = e.updateTime = Moment::now();
        if (proxy()) {
            QList<pilot::AiEmployeeSkillEntity> next = servers;
            next.append(e);
            // The new entry joins `servers` before the reload, so buildMcpEntities finds its id
            // and doesn't create another.
            servers = next;
            co_await saveViaProxy(next);
        } else {
            const pilot::AiEmployeeSkillEntity created = co_await localSkills().createSkill(e);
            (void)created;
        }
        if (!*alive)
            co_return;
        co_await loadLocked();
        if (*alive)
            toast(QStringLiteral("MCP 服务已添加"));
    } catch (...) {
        if (*alive)
            toast(QStringLiteral("添加 MCP 服务失败: ") + AILogger::errorText(std::current_exception()));
    }
}

QCoro::Task<> EmployeeMcpController::updateMcpServer(QString id, McpServerInput input) {
    const auto alive = _alive;
    auto locking = _changes.lock();
    AsyncMutex::Guard guard = co_await locking;
    try {
        // Looked up only once the lock is held, since a change that ran while this one waited may
        // have removed or altered the entry.
        const std::optional<pilot::AiEmployeeSkillEntity> found = server(id);
        // The entry went (deleted here or on another device) after the dialog opened.
        if (!found)
            throw std::runtime_error("该服务已不存在，请刷新后重试");
        const pilot::McpServerConfig config = buildConfig(input);
        pilot::AiEmployeeSkillEntity copy = *found;
        copy.name = input.name;
        copy.description = input.description;
        pilot::McpServerConfig kept = config;
        // buildConfig switches its result on, so without this line editing the name of a
        // switched-off server would also switch it on.
        kept.enabled = found->enabled != 0;
        copy.config = pilot::McpServerConfig::toJsonString({kept});
        copy.updateTime = Moment::now();
        co_await saveEntry(copy, false);
        if (!*alive)
            co_return;
        co_await loadLocked();
        if (*alive)
            toast(QStringLiteral("MCP 服务已更新"));
    } catch (...) {
        if (*alive)
            toast(QStringLiteral("更新 MCP 服务失败: ") + AILogger::errorText(std::current_exception()));
    }
}

QCoro::Task<> EmployeeMcpController::deleteMcpServer(QString id) {
    const auto alive = _alive;
    auto locking = _changes.lock();
    AsyncMutex::Guard guard = co_await locking;
    try {
        if (proxy()) {
            QList<pilot::AiEmployeeSkillEntity> next = servers;
            // An id that is no longer listed removes nothing and raises no error here; the
            // unchanged list is still written and reloaded.
            next.removeIf([&](const pilot::AiEmployeeSkillEntity &e) { return e.uuid == id; });
            servers = next;
            co_await saveViaProxy(next);
        } else {
            co_await localSkills().deleteSkill(id);
            fireAndForget(deviceClient()->broadcastSkillToAllDevices(employeeId));
        }
        results.remove(id);
        expandedTools.remove(id);
        if (!*alive)
            co_return;
        co_await loadLocked();
        if (*alive)
            toast(QStringLiteral("MCP 服务已删除"));
    } catch (...) {
        if (*alive)
            toast(QStringLiteral("删除 MCP 服务失败: ") + AILogger::errorText(std::current_exception()));
    }
}

QCoro::Task<> EmployeeMcpController::toggleMcpServer(QString id, bool enabled) {
    const auto alive = _alive;
    auto locking = _changes.lock();
    AsyncMutex::Guard guard = co_await locking;
    try {
        const std::optional<pilot::AiEmployeeSkillEntity> found = server(id);
        if (!found)
            throw std::runtime_error("该服务已不存在，请刷新后重试");
        // The server's own configuration carries the switch: the agent loads only enabled ones.
        pilot::AiEmployeeSkillEntity copy = *found;
        copy.enabled = enabled ? 1 : 0;
        // Edits the parsed map instead of rebuilding it, so its other keys are carried along. It
        // goes back as a one-element list, the shape extractMcpConfigMaps reads; through the proxy
        // this key is the only carrier of the switch.
        if (std::optional<Json> config = parseMcpConfig(found->config)) {
            (*config)["enabled"] = enabled;
            Json list = Json::array();
            list.push_back(*config);
            copy.config = QString::fromStdString(list.dump());
        }
        copy.updateTime = Moment::now();
        co_await saveEntry(copy, true);
        if (!*alive)
            co_return;
        co_await loadLocked();
    } catch (...) {
        if (*alive)
            toast(QStringLiteral("切换 MCP 服务状态失败: ") + AILogger::errorText(std::current_exception()));
    }
}

QCoro::Task<> EmployeeMcpController::testMcpServer(QString id) {
    const auto alive = _alive;
    // The entry and its parsed configuration are copies held by the coroutine, so a reload during
    // the test can't pull them away from the lambdas below.
    const std::optional<pilot::AiEmployeeSkillEntity> found = server(id);
    if (!found)
        co_return;
    const std::optional<Json> config = parseMcpConfig(found->config);
    if (!config) {
        McpTestResult failed;
        failed.error = QStringLiteral("无法解析 MCP 配置");
        results[id] = failed;
        updateView();
        co_return;
    }
    auto text = [&](const char *key) -> std::optional<QString> {
        const auto it = config->find(key);
        if (it == config->end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    // Values that are not strings are passed on as their JSON text, so {"PORT": 8080} gives
    // "8080". A missing or non-object entry gives no map at all.
    auto textMap = [&](const char *key) -> std::optional<McpTestTextMap> {
        const auto it = config->find(key);
        if (it == config->end() || !it->is_object())
            return std::nullopt;
        McpTestTextMap out;
        for (auto e = it->begin(); e != it->end(); ++e)
            out.emplace_back(QString::fromStdString(e.key()),
                             e.value().is_string() ? QString::fromStdString(e.value().get<std::string>()) : QString::fromStdString(e.value().dump()));
        return out;
    };
    const QString transport = text("transportType").value_or(QStringLiteral("stdio"));
    const bool stdio = transport == u"stdio";
    if (stdio) {
        // The command may come from another device: it runs only once the user saw and accepted it.
        const QString line = commandLineOf(*config);
        // Stays false when no confirmation callback is set, so the test ends there. A refusal
        // returns before `results` is touched, and an earlier result stays on view.
        bool accepted = false;
        if (confirmCommand) {
            auto asking = confirmCommand(line);
            accepted = co_await std::move(asking);
        }
        if (!*alive || !accepted)
            co_return;
    }
    testing.insert(id);
    // The old result goes before the test starts, so it can't be taken for the outcome of the
    // running one.
    results.remove(id);
    updateView();
    McpTestResult result;
    try {
        McpTestService service;
        if (stdio) {
            // A missing "args" is passed as no value, an empty array as an empty list.
            std::optional<QStringList> args;
            if (const auto it = config->find("args"); it != config->end() && it->is_array()) {
                QStringList list;
                for (const Json &a : *it)
                    list << (a.is_string() ? QString::fromStdString(a.get<std::string>()) : QString::fromStdString(a.dump()));
                args = list;
            }
            result = co_await service.testFromConfig(args, text("command").value_or(QString()), textMap("env"), std::nullopt,
                                                     transport, std::nullopt);
        } else {
            result = co_await service.testFromConfig(std::nullopt, std::nullopt, std::nullopt, textMap("headers"), transport,
                                                     text("url").value_or(QString()));
        }
    } catch (...) {
        // Starts from a fresh result so that it holds nothing but the error.
        result = McpTestResult();
        result.error = QStringLiteral("测试失败: ") + AILogger::errorText(std::current_exception());
    }
    if (!*alive)
        co_return;
    results[id] = result;
    testing.remove(id);
    updateView();
}

void EmployeeMcpController::toggleToolsExpanded(const QString &id) {
    // Keyed by entry id, which reloads preserve, so an open tool list stays open after another
    // server is changed.
    if (expandedTools.contains(id))
        expandedTools.remove(id);
    else
        expandedTools.insert(id);
    updateView();
}

} // namespace zorv
