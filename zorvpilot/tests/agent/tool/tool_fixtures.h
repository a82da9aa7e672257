#pragma once
// Tools for the agent tool tests: a tool with a given name and schema whose call
// ends when the test says so.
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/agent_tool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <optional>

namespace zorv::pilot::tool_test {

// A call that waits until finish() or fail() is called; counts how often it ended.
struct HeldCall {
    bool started = false;
    bool ended = false;
    std::optional<tool::ToolResult> result;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    void finish(tool::ToolResult r) {
        result = std::move(r);
        wake();
    }
    void fail(std::exception_ptr e) {
        error = std::move(e);
        wake();
    }
    void wake() {
        if (auto h = std::exchange(waiter, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
};

// Awaits the held call through its shared state (QCoro may copy an awaiter).
struct HeldWait {
    std::shared_ptr<HeldCall> call;
    bool await_ready() const noexcept { return call->result || call->error; }
    void await_suspend(std::coroutine_handle<> h) noexcept { call->waiter = h; }
    void await_resume() const noexcept {}
};

class ScriptTool : public AgentTool {
public:
    explicit ScriptTool(QString name, Json schema = Json::object(), QString description = {})
        : _name(std::move(name)), _schema(std::move(schema)), _description(std::move(description)) {}

    QString name() const override { return _name; }
    bool requiresPermission() const override { return needsPermission; }
    QString permissionType() const override { return type.value_or(_name); }
    std::optional<QString> permissionArgKey() const override { return argKey; }
    QString description() const override { return _description; }
    Json inputJsonSchema() const override { return _schema; }
    QCoro::Task<tool::ToolResult> execute(Json arguments) override {
        lastArguments = arguments;
        auto call = held;
        call->started = true;
        if (!immediate) {
            HeldWait wait{call};
            co_await wait;
        }
        call->ended = true;
        if (call->error)
            std::rethrow_exception(call->error);
        co_return call->result.value_or(tool::ToolResult::success(QStringLiteral("done")));
    }

    bool needsPermission = false;
    std::optional<QString> type;
    std::optional<QString> argKey;
    bool immediate = true;
    std::shared_ptr<HeldCall> held = std::make_shared<HeldCall>();
    Json lastArguments;

private:
    QString _name;
    Json _schema;
    QString _description;
};

// A tree of real files in a temporary folder; paths are canonical, as the tools report them.
class ToolTestTree {
public:
    ToolTestTree() : root(QDir(dir.path()).canonicalPath()) {}
    QString path(const QString &relative) const { return root + u'/' + relative; }
    void write(const QString &relative, const QByteArray &bytes) const {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read(const QString &relative) const {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void link(const QString &target, const QString &relative) const {
        ASSERT_TRUE(QFile::link(target, path(relative))) << relative.toStdString();
    }

    QTemporaryDir dir;
    QString root;
};

// An argument map from key and value pairs.
inline Json toolArgs(std::initializer_list<std::pair<const char *, Json>> entries) {
    Json args = Json::object();
    for (const auto &[key, value] : entries)
        args[key] = value;
    return args;
}

inline std::shared_ptr<ScriptTool> scriptTool(const char *name, Json schema = Json::object()) {
    return std::make_shared<ScriptTool>(QString::fromUtf8(name), std::move(schema));
}

} // namespace zorv::pilot::tool_test
