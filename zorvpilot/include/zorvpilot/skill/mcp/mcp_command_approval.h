#pragma once
// Which stdio MCP server command lines may run on this device. A stdio server is a
// program started here, and its configuration can arrive from other devices (the LAN
// RPC, synced rows); so a command line (program, arguments, environment, kept as a
// SHA-256) starts only once approved on this device. What the user saves in this
// device's own screens is approved there (`approve`); anything else asks the local
// user once through the asker the App sets. Approvals stay on this device.
#include "zorvpilot/persistence/entities/mcp_server_config.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace zorv::pilot {

// The command line was not approved here; not retried.
class McpCommandNotApprovedError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class McpCommandApproval {
public:
    // Asks the local user; true approves the command line.
    using Asker = std::function<QCoro::Task<bool>(McpServerConfig config)>;
    // Where approved fingerprints are kept across runs (a file or box of this device).
    using Load = std::function<QSet<QString>()>;
    using Save = std::function<void(const QSet<QString> &)>;

    static McpCommandApproval &instance();

    // Hex SHA-256 over the command, each argument and each environment entry, in order.
    static QString fingerprint(const McpServerConfig &config);
    // "MCP 服务器命令未在本机确认: " + command
    static QString refusalText(const McpServerConfig &config);

    void setAsker(Asker asker) { _asker = std::move(asker); }
    void setPersistence(Load load, Save save);

    void approve(const McpServerConfig &config);
    void revoke(const McpServerConfig &config);
    bool isApproved(const McpServerConfig &config) const;

    // Answers at once for an approved command line; otherwise asks once (concurrent
    // askers share the question; a refusal stands until the process ends) and fails
    // with McpCommandNotApprovedError without an asker or when refused.
    QCoro::Task<> ensureApproved(McpServerConfig config);

    // Forgets approvals, refusals and the asker (tests).
    void reset();

private:
    struct Question;
    void persist() const;

    Asker _asker;
    Save _save;
    QSet<QString> _approved;
    QSet<QString> _refused;
    std::map<QString, std::shared_ptr<Question>> _asking;
};

} // namespace zorv::pilot
