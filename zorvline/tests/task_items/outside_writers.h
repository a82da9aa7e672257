#pragma once
// The other writers of what a task screen holds open, each on its real path: the
// program's MCP endpoint with its real tools on a free loopback port, and rows of another
// device arriving as a sync message through the message receiver (the real merge and
// its data-change announcement).
#include "core/hooks/app_startup_hooks.h"
#include "features/mcp/service/mcp_endpoint.h"
#include "features/mcp/service/mcp_manager.h"
#include "features/mcp/service/mcp_startup.h"
#include "features/sync/service/zorvkeep_message_receiver.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/task/service/task_service.h"
#include "testsupport/mcp_test_client.h"
#include "testsupport/test_support.h"
#include "zorvkeep/zorvkeep_message.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_shared/json.h"

#include <QTcpServer>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorv::test::outside {

// The MCP endpoint of the current space for as long as it lives.
class McpTools {
public:
    // The program's endpoint and start hook are filled in while it lives and put back after.
    McpTools() : _keptEndpoint(MCPEndpoint::instance()), _keptStart(AppStartupHooks::instance().startMcpServer) {
        installMcpServerStartup();
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        _port = probe.serverPort();
        probe.close();
        run(MCPManager::instance().restart(MCPConfig{QStringLiteral("localhost"), _port, std::nullopt}));
        _client = std::make_unique<McpTestClient>(_port);
    }
    ~McpTools() {
        run(MCPManager::instance().stopServer());
        MCPManager::instance().setToolRegistrars({});
        MCPEndpoint::instance() = _keptEndpoint;
        AppStartupHooks::instance().startMcpServer = _keptStart;
    }
    quint16 port() const { return _port; }
    // The tool's JSON answer (its first text item).
    Json call(const std::string &name, const Json &arguments) {
        const Json answer = _client->callTool(name, arguments);
        EXPECT_TRUE(answer.contains("result")) << answer.dump();
        if (!answer.contains("result"))
            return Json();
        const Json &content = answer["result"]["content"];
        if (content.empty() || !content[0].contains("text"))
            return Json();
        return Json::parse(content[0]["text"].get<std::string>(), nullptr, false);
    }
    // The item's note written as an assistant does: Markdown through "create_task_note".
    void writeTaskNote(const QString &taskNodeId, const QString &markdown) {
        const Json answer = call("create_task_note", Json{{"taskNodeId", taskNodeId}, {"content", markdown}});
        EXPECT_EQ(answer.value("success", false), true) << answer.dump();
    }

private:
    MCPEndpoint _keptEndpoint;
    std::function<QCoro::Task<>()> _keptStart;
    quint16 _port = 0;
    std::unique_ptr<McpTestClient> _client;
};

// Rows of another device's kind ("task", "taskNode", "taskNodeNote", ...) as a sync
// message: merged, then announced, as the sync receivers do.
inline void mergeFromAnotherDevice(const QString &spaceId, const QString &kind, const QList<Json> &rows) {
    QStringList uuids;
    for (const Json &r : rows)
        uuids << QString::fromStdString(r.value("uuid", std::string()));
    const auto sync = zorvkeep::ZorvkeepSyncMessage::dataUpdate(std::vector<Json>(rows.begin(), rows.end()), kind,
                                                                uuids, QStringLiteral("another-device"));
    const zorvkeep::ZorvkeepMessage message{QUuid::createUuid().toString(QUuid::WithoutBraces),
                                            QString::fromStdString(sync.toJson().dump()), 1};
    ZorvkeepMessageReceiver receiver(spaceId);
    EXPECT_TRUE(run(receiver.onMessage(message)));
    run(receiver.onMessageEnd());
}

// Another device's change of one task or item row ("task" or "taskNode"), merged once right
// before the next write of a task or item row: it lands after the writer read the row (a screen
// holds it since it was shown; a tool or function read it an await earlier) and before it writes.
class ChangeBeforeNextWrite {
public:
    enum class Change { rename, describe, remove }; // name or description set to `text`, or deleted
    ChangeBeforeNextWrite(QString spaceId, QString kind, QString uuid, Change change, QString text = QString())
        : _spaceId(std::move(spaceId)), _kind(std::move(kind)), _uuid(std::move(uuid)), _change(change),
          _text(std::move(text)) {
        TaskServiceImpl::beforeRowWrite = [this] {
            TaskServiceImpl::beforeRowWrite = {};
            land();
        };
    }
    ~ChangeBeforeNextWrite() { TaskServiceImpl::beforeRowWrite = {}; }
    ChangeBeforeNextWrite(const ChangeBeforeNextWrite &) = delete;
    ChangeBeforeNextWrite &operator=(const ChangeBeforeNextWrite &) = delete;
    bool landed() const { return _landed; }

private:
    template <class R>
    Json changed(R row) const {
        if (_change == Change::rename)
            row.name = _text;
        else if (_change == Change::describe)
            row.description = _text;
        else {
            row.deleted = true;
            row.deleteTime = row.updateTime->addSeconds(30);
        }
        row.updateTime = row.updateTime->addSeconds(30);
        return row.toJson();
    }
    void land() {
        TaskServiceImpl &tasks = TaskServiceImpl::getInstance(_spaceId);
        Json row;
        if (_kind == u"task") {
            const std::optional<ZorvTask> stored = run(tasks.queryTask(_uuid));
            if (!stored)
                return;
            row = changed(*stored);
        } else {
            const QList<ZorvTaskNode> stored = run(tasks.queryTaskNodesByUuids(QStringList{_uuid}));
            if (stored.isEmpty())
                return;
            row = changed(stored.first());
        }
        mergeFromAnotherDevice(_spaceId, _kind, {row});
        _landed = true;
    }

    QString _spaceId;
    QString _kind;
    QString _uuid;
    Change _change;
    QString _text;
    bool _landed = false;
};

} // namespace zorv::test::outside
