#pragma once
// The JSON-RPC side of the program's MCP endpoint: its tools and the answers to
// initialize, ping, tools/list and tools/call. The HTTP transport hands it each message.
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv {

// One tool's answer: its content items and whether it is a failure.
struct McpCallResult {
    Json content = Json::array();
    bool isError = false;

    static McpCallResult text(const QString &text, bool isError = false);
    static McpCallResult image(const QByteArray &base64Data, const QString &mimeType);
    Json toJson() const;
};

using McpToolHandler = std::function<QCoro::Task<McpCallResult>(Json arguments)>;

// Where the answer to one message goes while it is worked out: its JSON text, in pieces.
class McpReplyWriter {
public:
    virtual ~McpReplyWriter() = default;
    virtual void write(const char *text, std::size_t size) = 0;
    // Resumes once the caller may be sent more; false when it has gone.
    virtual QCoro::Task<bool> ready() = 0;
};

// What one message may make the server do: the messages of a batch, and the text of its answers.
struct McpLimits {
    int batchItems = 100;
    std::size_t replyBytes = std::size_t(64) << 20;
};

struct McpTool {
    QString name;
    QString description;
    Json inputSchema; // {"type": "object", "properties": {...}, "required": [...]}
    McpToolHandler handler;
};

// Builds an input schema; each property is {"type", "description"} and an array's items are texts.
struct McpSchemaProperty {
    QString name;
    QString type; // "string", "number", "boolean" or "array"
    QString description;
    bool required = false;
};
Json mcpInputSchema(const std::vector<McpSchemaProperty> &properties);

class McpServer {
public:
    static const QStringList &supportedProtocolVersions(); // newest first

    McpServer(QString name, QString version);

    // Throws "Tool name '<name>' already registered." for a second tool of one name.
    void registerTool(McpTool tool);
    const std::vector<McpTool> &tools() const { return _tools; }
    const QString &name() const { return _name; }
    const QString &version() const { return _version; }

    // Writes the answer to one JSON-RPC message or batch as it is worked out; false when
    // nothing is to be answered (notifications and responses). A batch of more messages than
    // the bound is answered with one error and none of them runs. An answer that would take the
    // reply past its size is an error instead, and so is every later one of the batch, whose
    // requests do not run. Other callers get their turn between the messages of a batch, and
    // nothing more is worked out once the caller has gone.
    QCoro::Task<bool> answerMessage(Json message, std::shared_ptr<McpReplyWriter> writer);

    void setLimits(McpLimits limits) { _limits = limits; }
    const McpLimits &limits() const { return _limits; }

    void close() { _closed = true; }
    bool isClosed() const { return _closed; }

    // The schema check of a tool's arguments: none when they pass, else the failure.
    static std::optional<QString> checkArguments(const Json &schema, const Json &arguments);

private:
    QCoro::Task<Json> handleRequest(Json request);
    QCoro::Task<Json> callTool(Json id, Json params);
    const McpTool *findTool(const QString &name) const;

    QString _name;
    QString _version;
    std::vector<McpTool> _tools;
    McpLimits _limits;
    bool _closed = false;
};

} // namespace zorv
