/*
 * Keeps the user's approvals of MCP server commands in the device configurations and routes the
 * question for a new command to a device that can ask. attach() loads one device's stored
 * approvals, adds the device to a process-wide list and hands McpCommandApproval the load and save
 * callbacks. A new approval set is then written to each attached device. Setting an asker, for one
 * device or as the default, re-evaluates whether this code's question handler should be installed
 * in the process.
 */
#include "zorvpilot/device/device_command_approvals.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"
#include "zorvpilot/device/device_config_manager.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/persistence/detached_writes.h"
#include "zorvpilot/skill/mcp/mcp_command_approval.h"
#include "zorvpilot/utils/logger.h"

#include <QRegularExpression>

namespace zorv::pilot {

namespace {

const Logger &approvalsLog() {
    static const Logger log(QStringLiteral("DeviceCommandApprovals"));
    return log;
}

// The devices whose configurations keep the approvals of this process, in attach order.
QStringList &attachedDevices() {
    static QStringList devices;
    return devices;
}

// Missing metadata, a value that is not an array and entries that are not texts count as no
// approval, so damaged data leads to a new question and not to an error.
QSet<QString> storedApprovals(const DeviceConfigEntity &config) {
    QSet<QString> approved;
    const Json &metadata = config.deviceInfo.metadata;
    const auto it = metadata.is_object() ? metadata.find(DeviceCommandApprovals::kMetadataKey) : metadata.end();
    if (it == metadata.end() || !it->is_array())
        return approved;
    for (const Json &value : *it)
        if (value.is_string())
            approved.insert(value.get<QString>());
    return approved;
}

QString quotedArgument(const QString &arg) {
    // Shown as a shell would need it, so that the user reads where each argument ends.
    static const QRegularExpression special(QStringLiteral(R"([\s"'\\$`;&|<>()*?!\[\]{}#~])"));
    // An empty argument is quoted as well; otherwise it would vanish from the line the user reads.
    if (!arg.isEmpty() && !arg.contains(special))
        return arg;
    QString escaped = arg;
    // Backslashes are doubled before the quotes are escaped. In the other order the backslash put
    // before a quote would itself be doubled. For example a"b becomes "a\"b" with its outer
    // quotes.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

DeviceCommandApprovals::Asker &defaultAsker() {
    static DeviceCommandApprovals::Asker asker;
    return asker;
}

// The one question of the process goes to the first attached device whose user can be asked.
QCoro::Task<bool> askAttachedDevice(McpServerConfig config) {
    for (const QString &deviceId : attachedDevices()) {
        DeviceCommandApprovals &approvals = DeviceCommandApprovals::forDevice(deviceId);
        if (!approvals.hasAsker())
            continue;
        const DeviceCommandApprovalRequest request = approvals.requestFor(config);
        // The loop is left right after this wait, so it does not matter if devices attach and the
        // list changes while the user decides.
        const bool approved = co_await approvals.ask(request);
        co_return approved;
    }
    co_return false;
}

// Ours replaces an asker set elsewhere only when some device can ask, and is taken back
// when none can.
void installProcessAsker() {
    // Remembers whether the asker in McpCommandApproval came from here; without it, a process
    // where no device can ask would clear an asker that other code had set.
    static bool installed = false;
    bool anyAsker = false;
    for (const QString &deviceId : attachedDevices())
        anyAsker = anyAsker || DeviceCommandApprovals::forDevice(deviceId).hasAsker();
    if (anyAsker) {
        McpCommandApproval::instance().setAsker(askAttachedDevice);
        installed = true;
    } else if (installed) {
        McpCommandApproval::instance().setAsker({});
        installed = false;
    }
}

} // namespace

DeviceCommandApprovals &DeviceCommandApprovals::forDevice(const QString &deviceId) {
    static InstanceMap<DeviceCommandApprovals> instances;
    return instances.get(deviceId, [&] { return std::make_unique<DeviceCommandApprovals>(deviceId); });
}

QCoro::Task<> DeviceCommandApprovals::attach() {
    QSet<QString> approved;
    try {
        const DeviceConfigEntity config = co_await DeviceConfigManager::getInstance(_deviceId).getDeviceConfig();
        approved = storedApprovals(config);
    } catch (...) {
        // A failed read is logged and leaves the set empty: the device is still attached, and its
        // commands are asked about again.
        approvalsLog().error(QStringLiteral("读取已确认的命令失败"), std::current_exception());
    }
    // The device must be in the list before installProcessAsker() runs below, as that function
    // looks only at attached devices. The check keeps a second attach() from storing everything
    // twice.
    if (!attachedDevices().contains(_deviceId))
        attachedDevices().append(_deviceId);
    McpCommandApproval::instance().setPersistence([approved] { return approved; }, [](const QSet<QString> &all) {
        // Detached writes: an approval given just before the program quits is still stored.
        for (const QString &deviceId : attachedDevices())
            startDetachedWrite(DeviceCommandApprovals::forDevice(deviceId).store(all));
    });
    installProcessAsker();
}

void DeviceCommandApprovals::setAsker(Asker asker) {
    _asker = std::move(asker);
    installProcessAsker();
}

void DeviceCommandApprovals::setDefaultAsker(Asker asker) {
    defaultAsker() = std::move(asker);
    installProcessAsker();
}

// The device's own asker or the process default is enough; ask() prefers the device's own.
bool DeviceCommandApprovals::hasAsker() const { return _asker || defaultAsker(); }

QCoro::Task<bool> DeviceCommandApprovals::ask(DeviceCommandApprovalRequest request) {
    Asker asker = _asker ? _asker : defaultAsker(); // either may be replaced while the user thinks
    if (!asker)
        co_return false;
    const bool approved = co_await asker(std::move(request));
    co_return approved;
}

// Remembers which device a command came from, under the command's fingerprint, so that
// requestFor() can name the sender in the question. Configurations without a sender are not noted.
void DeviceCommandApprovals::noteOrigin(const QList<McpServerConfig> &configs, const QString &fromDeviceId) {
    if (fromDeviceId.isEmpty())
        return;
    for (const McpServerConfig &config : stdioServersIn(configs))
        _origins.insert(McpCommandApproval::fingerprint(config), fromDeviceId);
}

// Keeps the servers that start a command on this machine; other transports, and stdio entries with
// no command, have nothing to approve.
QList<McpServerConfig> DeviceCommandApprovals::stdioServersIn(const QList<McpServerConfig> &configs) {
    QList<McpServerConfig> stdio;
    for (const McpServerConfig &config : configs)
        if (config.transportType == QStringLiteral("stdio") && config.command && !config.command->isEmpty())
            stdio.append(config);
    return stdio;
}

// The skill's config member is a JSON text inside the JSON, so it is taken as a string and parsed
// again. Anything but a skill of type "mcp" with such a text yields an empty list.
QList<McpServerConfig> DeviceCommandApprovals::serversOfSkillMap(const Json &skill) {
    if (!skill.is_object())
        return {};
    const auto type = skill.find("skillType");
    if (type == skill.end() || !type->is_string() || type->get<std::string>() != "mcp")
        return {};
    const auto config = skill.find("config");
    if (config == skill.end() || !config->is_string())
        return {};
    return McpServerConfig::parseList(config->get<QString>());
}

// Environment values are replaced by an ellipsis and only their names shown. With the variable
// KEY, the command npx and the argument "a b", the line reads KEY=… npx "a b".
QString DeviceCommandApprovals::commandLine(const McpServerConfig &config) {
    QStringList parts;
    if (config.env)
        for (const auto &[name, value] : *config.env)
            parts << name + QStringLiteral("=…");
    parts << quotedArgument(config.command.value_or(QString()));
    for (const QString &arg : config.args.value_or(QStringList()))
        parts << quotedArgument(arg);
    return parts.join(u' ');
}

DeviceCommandApprovalRequest DeviceCommandApprovals::requestFor(const McpServerConfig &config) const {
    DeviceCommandApprovalRequest request;
    request.config = config;
    request.commandLine = commandLine(config);
    const QString origin = _origins.value(McpCommandApproval::fingerprint(config));
    // The bare id stands in as the name until a cached device with that id and a non-empty name is
    // found.
    request.deviceName = origin;
    if (!origin.isEmpty())
        for (const LanDeviceInfo &device : DeviceRegistry::getInstance(_deviceId).cachedDevices())
            if ((device.id == origin || device.deviceId == origin) && device.name && !device.name->isEmpty())
                request.deviceName = *device.name;
    return request;
}

// The set is taken by value since it must survive the waits. The lock keeps two saves for this
// device from overlapping, and sorting makes equal sets give equal lists. A failure is logged and
// not thrown, because the caller runs this detached.
QCoro::Task<> DeviceCommandApprovals::store(QSet<QString> approved) {
    const AsyncMutex::Guard guard = co_await _writes.lock();
    try {
        QStringList sorted(approved.begin(), approved.end());
        sorted.sort();
        Json list = Json::array();
        for (const QString &key : sorted)
            list.push_back(key);
        co_await DeviceConfigManager::getInstance(_deviceId).setMetadataValue(QString::fromLatin1(kMetadataKey), std::move(list));
    } catch (...) {
        approvalsLog().error(QStringLiteral("保存已确认的命令失败"), std::current_exception());
    }
}

QCoro::Task<> DeviceCommandApprovals::flush() {
    // Taking the lock means that a store() holding it has finished; the guard gives it back at
    // once.
    const AsyncMutex::Guard guard = co_await _writes.lock();
}

} // namespace zorv::pilot
