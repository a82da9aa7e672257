#include "features/mcp/service/mcp_server.h"

#include "zorvline_shared/error_report.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace zorv {
namespace {

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerError = -32000;

// A request id is a string, a number or null.
bool mcpIdIsValid(const Json &id) { return id.is_string() || id.is_number() || id.is_null(); }

Json rpcError(const Json &id, int code, const QString &message) {
    Json e = Json::object();
    e["code"] = code;
    e["message"] = message;
    Json r = Json::object();
    r["jsonrpc"] = "2.0";
    r["id"] = id;
    r["error"] = std::move(e);
    return r;
}

Json rpcResult(const Json &id, Json result) {
    Json r = Json::object();
    r["jsonrpc"] = "2.0";
    r["id"] = id;
    r["result"] = std::move(result);
    return r;
}

QString jsonTypeName(const Json &v) {
    if (v.is_string())
        return QStringLiteral("string");
    if (v.is_boolean())
        return QStringLiteral("boolean");
    if (v.is_number())
        return QStringLiteral("number");
    if (v.is_array())
        return QStringLiteral("array");
    if (v.is_object())
        return QStringLiteral("object");
    return QStringLiteral("null");
}

// JSON text straight into a reply or a count, never whole in memory; bytes that are no
// UTF-8 become U+FFFD rather than failing the answer.
class McpTextOut final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit McpTextOut(McpReplyWriter *writer) : _writer(writer) {}
    void write_character(char c) override { write_characters(&c, 1); }
    void write_characters(const char *s, std::size_t length) override {
        _size += length;
        if (_writer)
            _writer->write(s, length);
    }
    std::size_t size() const { return _size; }

private:
    McpReplyWriter *_writer;
    std::size_t _size = 0;
};

std::size_t mcpWriteJson(const Json &value, McpReplyWriter *writer) {
    auto out = std::make_shared<McpTextOut>(writer);
    nlohmann::detail::serializer<Json> serializer(out, ' ', Json::error_handler_t::replace);
    serializer.dump(value, false, false, 0);
    return out->size();
}

std::size_t mcpJsonSize(const Json &value) { return mcpWriteJson(value, nullptr); }

// Notifications and responses get no answer, alone or in a batch.
bool mcpNeedsNoAnswer(const Json &m) {
    return m.is_object() && ((!m.contains("id") && (m.contains("method") || m.contains("result") || m.contains("error"))) ||
                             (m.contains("id") && !m.contains("method") && (m.contains("result") || m.contains("error"))));
}

Json mcpReplyTooLarge(const Json &request, std::size_t bound) {
    const Json id = request.is_object() && request.contains("id") && mcpIdIsValid(request["id"]) ? request["id"] : Json();
    return rpcError(id, kServerError,
                    QStringLiteral("Reply too large: the answers exceed %1 MiB").arg(qulonglong(bound >> 20)));
}

bool hasType(const Json &v, const std::string &type) {
    if (type == "string")
        return v.is_string();
    if (type == "number")
        return v.is_number();
    if (type == "integer")
        return v.is_number_integer() || (v.is_number_float() && v.get<double>() == double(qint64(v.get<double>())));
    if (type == "boolean")
        return v.is_boolean();
    if (type == "array")
        return v.is_array();
    if (type == "object")
        return v.is_object();
    return true;
}

} // namespace

McpCallResult McpCallResult::text(const QString &text, bool isError) {
    McpCallResult r;
    Json item = Json::object();
    item["type"] = "text";
    item["text"] = text;
    r.content.push_back(std::move(item));
    r.isError = isError;
    return r;
}

McpCallResult McpCallResult::image(const QByteArray &base64Data, const QString &mimeType) {
    McpCallResult r;
    Json item = Json::object();
    item["type"] = "image";
    item["data"] = base64Data.toStdString();
    item["mimeType"] = mimeType;
    r.content.push_back(std::move(item));
    return r;
}

Json McpCallResult::toJson() const {
    Json j = Json::object();
    j["content"] = content;
    j["isError"] = isError;
    return j;
}

Json mcpInputSchema(const std::vector<McpSchemaProperty> &properties) {
    Json props = Json::object();
    Json required = Json::array();
    for (const McpSchemaProperty &p : properties) {
        Json prop = Json::object();
        prop["type"] = p.type;
        prop["description"] = p.description;
        if (p.type == QStringLiteral("array"))
            prop["items"] = Json{{"type", "string"}};
        props[p.name.toStdString()] = std::move(prop);
        if (p.required)
            required.push_back(p.name);
    }
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = std::move(props);
    if (!required.empty())
        schema["required"] = std::move(required);
    return schema;
}

const QStringList &McpServer::supportedProtocolVersions() {
    static const QStringList versions{QStringLiteral("2025-11-25"), QStringLiteral("2025-06-18"),
                                      QStringLiteral("2025-03-26"), QStringLiteral("2024-11-05"),
                                      QStringLiteral("2024-10-07")};
    return versions;
}

McpServer::McpServer(QString name, QString version) : _name(std::move(name)), _version(std::move(version)) {}

void McpServer::registerTool(McpTool tool) {
    if (findTool(tool.name))
        throw std::runtime_error(("Tool name '" + tool.name + "' already registered.").toStdString());
    _tools.push_back(std::move(tool));
}

const McpTool *McpServer::findTool(const QString &name) const {
    for (const McpTool &t : _tools)
        if (t.name == name)
            return &t;
    return nullptr;
}

std::optional<QString> McpServer::checkArguments(const Json &schema, const Json &arguments) {
    if (!arguments.is_object())
        return QStringLiteral("expected an object, received ") + jsonTypeName(arguments);
    if (schema.contains("required"))
        for (const Json &r : schema["required"]) {
            const std::string name = r.get<std::string>();
            if (!arguments.contains(name) || arguments[name].is_null())
                return QStringLiteral("missing required property '") + QString::fromStdString(name) + u'\'';
        }
    if (!schema.contains("properties"))
        return std::nullopt;
    const Json &props = schema["properties"];
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        if (!props.contains(it.key()) || it.value().is_null())
            continue;
        const Json &prop = props[it.key()];
        const std::string type = prop.value("type", std::string());
        const QString name = QString::fromStdString(it.key());
        if (!type.empty() && !hasType(it.value(), type))
            return QStringLiteral("property '") + name + QStringLiteral("' must be of type ") +
                   QString::fromStdString(type) + QStringLiteral(", received ") + jsonTypeName(it.value());
        if (type == "array" && prop.contains("items")) {
            const std::string itemType = prop["items"].value("type", std::string());
            for (const Json &item : it.value())
                if (!hasType(item, itemType))
                    return QStringLiteral("items of property '") + name + QStringLiteral("' must be of type ") +
                           QString::fromStdString(itemType) + QStringLiteral(", received ") + jsonTypeName(item);
        }
    }
    return std::nullopt;
}

QCoro::Task<bool> McpServer::answerMessage(Json message, std::shared_ptr<McpReplyWriter> writer) {
    const McpLimits limits = _limits;
    if (!message.is_array()) {
        if (mcpNeedsNoAnswer(message))
            co_return false;
        const Json request = message.is_object() && message.contains("id") ? Json{{"id", message["id"]}} : Json();
        auto answering = handleRequest(std::move(message));
        Json answer = co_await std::move(answering);
        if (mcpJsonSize(answer) > limits.replyBytes)
            answer = mcpReplyTooLarge(request, limits.replyBytes);
        mcpWriteJson(answer, writer.get());
        co_return true;
    }
    // A batch that is refused whole gets one answer, not a list.
    if (message.empty()) {
        mcpWriteJson(rpcError(Json(), kInvalidRequest, QStringLiteral("Invalid Request")), writer.get());
        co_return true;
    }
    if (message.size() > std::size_t(std::max(1, limits.batchItems))) {
        LogUtil::warn(QStringLiteral("MCP batch refused: %1 messages, more than %2").arg(message.size()).arg(limits.batchItems));
        mcpWriteJson(rpcError(Json(), kInvalidRequest,
                              QStringLiteral("Invalid Request: a batch holds at most %1 messages").arg(limits.batchItems)),
                     writer.get());
        releaseOnWorker(std::move(message)); // up to some hundred thousand values to free
        co_return true;
    }
    if (std::all_of(message.begin(), message.end(), [](const Json &m) { return mcpNeedsNoAnswer(m); }))
        co_return false;
    writer->write("[", 1);
    std::size_t left = limits.replyBytes > 2 ? limits.replyBytes - 2 : 0;
    bool first = true;
    bool over = false; // the answers so far took the reply to its bound
    for (Json &m : message) {
        if (mcpNeedsNoAnswer(m))
            continue;
        // The other callers' turn, then on when this one still waits and has read enough.
        auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(turn);
        auto readying = writer->ready();
        const bool open = co_await std::move(readying);
        if (!open)
            co_return true;
        Json answer;
        std::size_t size = 0;
        if (!over) {
            const Json request = m.is_object() && m.contains("id") ? Json{{"id", m["id"]}} : Json();
            auto answering = handleRequest(std::move(m));
            answer = co_await std::move(answering);
            size = mcpJsonSize(answer) + (first ? 0 : 1);
            if (size > left) {
                over = true;
                LogUtil::warn(QStringLiteral("MCP batch cut short: its answers exceed %1 MiB")
                                  .arg(qulonglong(limits.replyBytes >> 20)));
                answer = mcpReplyTooLarge(request, limits.replyBytes);
            }
        } else {
            answer = mcpReplyTooLarge(m, limits.replyBytes);
        }
        if (!first)
            writer->write(",", 1);
        first = false;
        mcpWriteJson(answer, writer.get());
        left -= std::min(left, size);
    }
    writer->write("]", 1);
    co_return true;
}

QCoro::Task<Json> McpServer::handleRequest(Json request) {
    if (request.is_object() && request.contains("id") && !mcpIdIsValid(request["id"])) {
        LogUtil::warn(QStringLiteral("MCP request refused: its id is no string, number or null"));
        co_return rpcError(Json(), kInvalidRequest, QStringLiteral("Invalid Request"));
    }
    if (!request.is_object() || request.value("jsonrpc", std::string()) != "2.0" || !request.contains("method") ||
        !request["method"].is_string())
        co_return rpcError(request.is_object() && request.contains("id") ? request["id"] : Json(), kInvalidRequest,
                           QStringLiteral("Invalid Request"));
    const Json id = request["id"];
    const std::string method = request["method"].get<std::string>();
    const Json params = request.contains("params") ? request["params"] : Json::object();
    if (method == "initialize") {
        QString version = supportedProtocolVersions().first();
        if (params.is_object() && params.contains("protocolVersion") && params["protocolVersion"].is_string()) {
            const QString asked = params["protocolVersion"].get<QString>();
            if (supportedProtocolVersions().contains(asked))
                version = asked;
        }
        Json result = Json::object();
        result["protocolVersion"] = version;
        result["capabilities"] = Json{{"tools", Json{{"listChanged", false}}}};
        result["serverInfo"] = Json{{"name", _name.toStdString()}, {"version", _version.toStdString()}};
        co_return rpcResult(id, std::move(result));
    }
    if (method == "ping")
        co_return rpcResult(id, Json::object());
    if (method == "tools/list") {
        Json list = Json::array();
        for (const McpTool &t : _tools) {
            Json entry = Json::object();
            entry["name"] = t.name;
            entry["description"] = t.description;
            entry["inputSchema"] = t.inputSchema;
            list.push_back(std::move(entry));
        }
        Json result = Json::object();
        result["tools"] = std::move(list);
        co_return rpcResult(id, std::move(result));
    }
    if (method == "tools/call") {
        auto calling = callTool(id, params);
        Json answer = co_await std::move(calling);
        co_return answer;
    }
    co_return rpcError(id, kMethodNotFound, QStringLiteral("Method not found"));
}

QCoro::Task<Json> McpServer::callTool(Json id, Json params) {
    if (!params.is_object() || !params.contains("name") || !params["name"].is_string())
        co_return rpcError(id, kInvalidParams, QStringLiteral("Invalid params: a tool name is required"));
    const QString name = params["name"].get<QString>();
    const McpTool *found = findTool(name);
    if (!found)
        co_return rpcError(id, kInvalidParams, QStringLiteral("Tool '") + name + QStringLiteral("' not found"));
    // The handler is copied: a restart may replace the tool list while it runs.
    const McpTool tool = *found;
    Json arguments = params.contains("arguments") && !params["arguments"].is_null() ? params["arguments"]
                                                                                    : Json::object();
    if (const std::optional<QString> failure = checkArguments(tool.inputSchema, arguments))
        co_return rpcError(id, kInvalidParams,
                           QStringLiteral("Invalid arguments for tool '") + name + QStringLiteral("': ") + *failure);
    McpCallResult result;
    try {
        auto running = tool.handler(std::move(arguments));
        result = co_await std::move(running);
    } catch (...) {
        const QString text = describeException(std::current_exception()).text;
        LogUtil::warn(QStringLiteral("Error executing tool '") + name + QStringLiteral("': ") + text);
        result = McpCallResult::text(text, true);
    }
    co_return rpcResult(id, result.toJson());
}

} // namespace zorv
