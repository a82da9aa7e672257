#pragma once
// Which stdio commands (MCP servers started as programs) may run on this device. The
// approved command lines live in the device configuration ("approvedMcpCommands") and are
// handed to the MCP client's check at start; a command line that came from another device
// waits for this device's user, asked through the callback the App sets; without one it
// is refused. Where a command came from is remembered for the question.
#include "zorvline_shared/async_mutex.h"
#include "zorvpilot/persistence/entities/mcp_server_config.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace zorv::pilot {

struct DeviceCommandApprovalRequest {
    // The device the command came from: its name, else its id; empty when unknown.
    QString deviceName;
    // The program, its arguments and the names of its environment variables (never their values).
    QString commandLine;
    McpServerConfig config;
};

class DeviceCommandApprovals {
public:
    // True lets the command run here and keeps that answer.
    using Asker = std::function<QCoro::Task<bool>(DeviceCommandApprovalRequest request)>;
    static constexpr const char *kMetadataKey = "approvedMcpCommands";

    static DeviceCommandApprovals &forDevice(const QString &deviceId);
    explicit DeviceCommandApprovals(QString deviceId) : _deviceId(std::move(deviceId)) {}

    // Reads this device's stored approvals into the MCP client's check and keeps every later
    // approval in the device configuration.
    QCoro::Task<> attach();
    // The question to this device's user; none refuses every command that is not approved.
    void setAsker(Asker asker);
    // The question of every device without one of its own (the App's dialog).
    static void setDefaultAsker(Asker asker);
    bool hasAsker() const;
    // Asks this device's user; false without an asker.
    QCoro::Task<bool> ask(DeviceCommandApprovalRequest request);

    // Remembers the device that sent these configurations (stdio ones only).
    void noteOrigin(const QList<McpServerConfig> &configs, const QString &fromDeviceId);
    // The stdio servers in a list of MCP server maps, in skill maps or in stored list texts.
    static QList<McpServerConfig> stdioServersIn(const QList<McpServerConfig> &configs);
    static QList<McpServerConfig> serversOfSkillMap(const Json &skill);

    static QString commandLine(const McpServerConfig &config);
    // The request the asker gets for a command: the device it came from, if known.
    DeviceCommandApprovalRequest requestFor(const McpServerConfig &config) const;

    // Waits for the pending writes of the stored approvals (tests).
    QCoro::Task<> flush();

private:
    QCoro::Task<> store(QSet<QString> approved);

    QString _deviceId;
    Asker _asker;
    QHash<QString, QString> _origins; // fingerprint -> device id
    AsyncMutex _writes; // one write of the stored approvals at a time, in order
};

} // namespace zorv::pilot
