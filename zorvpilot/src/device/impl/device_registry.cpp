#include "zorvpilot/device/device_registry.h"

#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/device/device_background_work.h"
#include "zorvpilot/device/device_config_manager.h"
#include "zorvpilot/device/employee_online_tracker.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_key.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/utils/logger.h"

#include "zorvline_shared/http_handles.h"
#include "../../lan/lan_local.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <utility>

namespace zorv::pilot {
namespace {

const Logger &registryLog() {
    static const Logger log(QStringLiteral("DeviceRegistry"));
    return log;
}

QString notConnectedText() { return QStringLiteral("未连接到服务器"); }

void putOptional(Json &object, const char *key, const std::optional<QString> &value) {
    if (value)
        object[key] = value->toStdString();
    else
        object[key] = nullptr;
}

} // namespace

DeviceRegistry &DeviceRegistry::getInstance(const QString &deviceId) {
    static InstanceMap<DeviceRegistry> instances;
    return instances.get(deviceId, [&] { return new DeviceRegistry(deviceId); });
}

DeviceRegistry::DeviceRegistry(QString deviceId) : _deviceId(std::move(deviceId)) {}

void DeviceRegistry::updateConfig(std::optional<QString> name, std::optional<QString> host, std::optional<int> port,
                                  std::optional<QString> topic) {
    if (name)
        _name = std::move(name);
    if (host)
        _host = std::move(*host);
    if (port)
        _port = *port;
    if (topic)
        _topic = std::move(topic);
}

bool DeviceRegistry::connected() const { return _lanClient && _lanClient->isConnected(); }

LanDeviceInfo DeviceRegistry::buildLocalDeviceInfo(const LanDeviceInfo &record) const {
    LanDeviceInfo info = record;
    info.status = record.status.value_or(QStringLiteral("online"));
    info.name = record.name ? record.name : _name;
    info.type = record.type.value_or(QStringLiteral("desktop"));
    info.os = record.os.value_or(QStringLiteral("linux"));
    info.platform = record.platform.value_or(QStringLiteral("desktop"));
    return info;
}

QCoro::Task<QList<LanDeviceInfo>> DeviceRegistry::getOnlineDevices() {
    if (!connected())
        throw StateError(notConnectedText().toStdString());
    // The device's services ask together (after each connect). Each request is a TLS connection
    // of its own at the hub, which bounds what one address holds before the key is proved: one
    // request at a time answers every ask made before it started.
    const quint64 ask = ++_onlineAsked;
    auto guard = co_await _onlineLock.lock();
    if (_onlineAnswered >= ask) {
        QList<LanDeviceInfo> shared = _onlineAnswer;
        co_return shared;
    }
    QList<LanDeviceInfo> devices;
    if (!connected())
        co_return devices; // the hub link went while this ask waited, as if its request had failed
    const quint64 covers = _onlineAsked;
    try {
        devices = co_await fetchOnlineDevices();
    } catch (...) {
        registryLog().warn(QStringLiteral("获取在线设备列表失败: ") + rpcErrorText(std::current_exception()));
    }
    _onlineAnswer = devices;
    _onlineAnswered = covers;
    co_return devices;
}

QCoro::Task<QList<LanDeviceInfo>> DeviceRegistry::fetchOnlineDevices() {
    // The hub answers on its key-checked port only: the request proves the LAN key.
    const HubLink link = _hubLinkSource
                             ? _hubLinkSource()
                             : HubLink{_lanClient->host().value_or(QString()), int(_lanClient->port()),
                                       _lanClient->preSharedKey()};
    QUrl url = lanHttpsUrl(link.host, link.port, QStringLiteral("/api/devices/online"));
    if (_topic && !_topic->isEmpty())
        url.setQuery(QStringLiteral("topic=") + QString::fromLatin1(QUrl::toPercentEncoding(*_topic)));
    QNetworkRequest request(url);
    request.setSslConfiguration(lanTlsConfiguration());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    HttpClientHandle http = newHttpClient();
    HttpReplyHandle reply(http->get(request));
    attachLanKey(reply.get(), link.preSharedKey);

    // The status and headers must come within the limit; the body may take its time.
    auto headersCame = std::make_shared<bool>(false);
    auto timedOut = std::make_shared<bool>(false);
    QNetworkReply *r = reply.get();
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [headersCame] { *headersCame = true; });
    // Owned by the reply, so it outlives this frame when the abort resumes it from the timer.
    auto *limit = new QTimer(r);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, r, [r, headersCame, timedOut] {
        if (*headersCame || r->isFinished())
            return;
        *timedOut = true;
        r->abort();
    });
    limit->start(_responseTimeout);
    const auto endedWithLink = std::make_shared<bool>(false);
    _hubRequests.push_back(HubRequest{QPointer<QNetworkReply>(r), endedWithLink});
    if (!r->isFinished())
        co_await qCoro(r, &QNetworkReply::finished);
    limit->stop();
    std::erase_if(_hubRequests, [r](const HubRequest &request) { return !request.reply || request.reply == r; });
    if (*endedWithLink)
        throw StateError(notConnectedText().toStdString());
    if (*timedOut)
        throw std::runtime_error("获取在线设备列表超时");
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (r->error() != QNetworkReply::NoError && status == 0)
        throw std::runtime_error(r->errorString().toStdString());
    if (status != 200)
        co_return QList<LanDeviceInfo>{};
    const QByteArray body = r->readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (utf8.hasError())
        throw std::runtime_error("the device list is not UTF-8");
    const Json answer = parseOutsideJson(body);
    if (!answer.is_object())
        throw std::runtime_error("the device list is not a JSON object");
    QList<LanDeviceInfo> merged;
    const auto found = answer.find("devices");
    if (found == answer.end() || found->is_null())
        co_return merged;
    if (!found->is_array())
        throw std::runtime_error("\"devices\" is not a list");
    for (const Json &entry : *found) {
        if (!entry.is_object())
            throw std::runtime_error("a device record is not a JSON object");
        const LanDeviceInfo hub = LanDeviceInfo::fromMap(entry);
        const std::optional<LanDeviceInfo> cached = getDeviceCache(hub.id);
        if (!cached) {
            merged.append(hub.id == _deviceId ? buildLocalDeviceInfo(hub) : hub);
            continue;
        }
        LanDeviceInfo::Changes changes;
        changes.name = hub.name ? hub.name : cached->name;
        changes.ip = hub.ip;
        changes.connectedAt = hub.connectedAt;
        if (entry.contains("isHost"))
            changes.isHost = hub.isHost;
        merged.append(cached->copyWith(hub.status.value_or(QStringLiteral("online")), changes));
    }
    co_return merged;
}

void DeviceRegistry::endHubRequests() {
    // Taken first: an abort finishes its reply at once.
    const std::vector<HubRequest> requests = std::exchange(_hubRequests, {});
    for (const HubRequest &request : requests) {
        if (!request.reply || request.reply->isFinished())
            continue;
        *request.endedWithLink = true;
        request.reply->abort();
    }
}

QCoro::Task<> DeviceRegistry::refreshDeviceList() {
    // The hub's list and its device events come over different connections: an event read while
    // the list was on its way can be newer than the list (a device that joined after the hub
    // answered, or left), and the list must not undo it.
    const quint64 asked = _cacheChanges;
    QList<LanDeviceInfo> devices;
    try {
        devices = co_await getOnlineDevices();
    } catch (...) {
        registryLog().debug(QStringLiteral("refreshDeviceList failed: ") + rpcErrorText(std::current_exception()));
        co_return;
    }
    const auto changedSince = [&](const QString &id) {
        const auto it = std::find_if(_lastChange.begin(), _lastChange.end(), [&](const auto &e) { return e.first == id; });
        return it != _lastChange.end() && it->second > asked;
    };
    std::vector<std::pair<QString, LanDeviceInfo>> cache;
    const auto put = [&](const QString &id, const LanDeviceInfo &info) {
        const auto it = std::find_if(cache.begin(), cache.end(), [&](const auto &e) { return e.first == id; });
        if (it == cache.end())
            cache.emplace_back(id, info);
        else
            it->second = info;
    };
    for (const LanDeviceInfo &device : devices) {
        if (!changedSince(device.id))
            put(device.id, device.copyWith(QStringLiteral("online")));
        else if (const std::optional<LanDeviceInfo> current = getDeviceCache(device.id))
            put(device.id, *current);
    }
    for (const auto &[id, info] : _deviceCache)
        if (changedSince(id))
            put(id, info);
    _deviceCache = std::move(cache);
}

QCoro::Task<> DeviceRegistry::sendDeviceRegistration() {
    if (!connected())
        co_return;
    std::optional<QString> name = _name;
    try {
        DeviceConfigManager config = DeviceConfigManager::getInstance(_deviceId);
        const DeviceConfigEntity stored = co_await config.getDeviceConfig();
        if (stored.deviceInfo.name)
            name = stored.deviceInfo.name;
    } catch (...) {
        registryLog().debug(QStringLiteral("getDeviceConfig failed, using default name: ") +
                            rpcErrorText(std::current_exception()));
    }
    if (!connected())
        co_return; // dropped while the name was read
    Json content = Json::object();
    content["deviceId"] = _deviceId.toStdString();
    putOptional(content, "deviceName", name);
    putOptional(content, "topic", _topic);
    content["os"] = "linux";
    content["platform"] = "desktop";
    putOptional(content, "ip", lanLocalIpv4());
    LanMessage message{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                       .type = LanMessageType::clientInfo,
                       .fromId = _deviceId,
                       .fromName = name,
                       .content = QString::fromStdString(content.dump()),
                       .fileName = _deviceId,
                       .topic = _topic.value_or(QString())};
    _lanClient->sendLanMessage(message);
}

void DeviceRegistry::requestDeviceInfoBroadcast() {
    if (!connected())
        throw StateError(notConnectedText().toStdString());
    Json content = Json::object();
    content["deviceId"] = _deviceId.toStdString();
    content["timestamp"] = QDateTime::currentMSecsSinceEpoch();
    _lanClient->sendLanMessage(LanMessage{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                          .type = LanMessageType::deviceInfoRequest,
                                          .fromId = _deviceId,
                                          .fromName = _name,
                                          .content = QString::fromStdString(content.dump()),
                                          .topic = _topic});
}

QList<LanDeviceInfo> DeviceRegistry::cachedDevices() const {
    QList<LanDeviceInfo> devices;
    devices.reserve(qsizetype(_deviceCache.size()));
    for (const auto &[id, info] : _deviceCache)
        devices.append(info);
    return devices;
}

std::optional<LanDeviceInfo> DeviceRegistry::getDeviceCache(const QString &id) const {
    const auto it = std::find_if(_deviceCache.begin(), _deviceCache.end(), [&](const auto &e) { return e.first == id; });
    if (it == _deviceCache.end())
        return std::nullopt;
    return it->second;
}

void DeviceRegistry::noteCacheChange(const QString &id) {
    const quint64 change = ++_cacheChanges;
    const auto it = std::find_if(_lastChange.begin(), _lastChange.end(), [&](const auto &e) { return e.first == id; });
    if (it == _lastChange.end())
        _lastChange.emplace_back(id, change);
    else
        it->second = change;
}

LanDeviceInfo DeviceRegistry::updateDeviceCache(const QString &id, const LanDeviceInfo &info) {
    noteCacheChange(id);
    const auto it = std::find_if(_deviceCache.begin(), _deviceCache.end(), [&](const auto &e) { return e.first == id; });
    if (it == _deviceCache.end())
        _deviceCache.emplace_back(id, info);
    else
        it->second = info; // an update keeps the device's place
    return info;
}

std::optional<LanDeviceInfo> DeviceRegistry::removeDeviceCache(const QString &id) {
    noteCacheChange(id);
    const auto it = std::find_if(_deviceCache.begin(), _deviceCache.end(), [&](const auto &e) { return e.first == id; });
    if (it == _deviceCache.end())
        return std::nullopt;
    LanDeviceInfo removed = it->second;
    _deviceCache.erase(it);
    return removed;
}

bool DeviceRegistry::containsDevice(const QString &id) const { return getDeviceCache(id).has_value(); }

namespace {
QCoro::Task<> refreshDeviceListThenOnlineStates(QString deviceId, QString failureText, const Logger *log) {
    try {
        co_await DeviceRegistry::getInstance(deviceId).refreshDeviceList();
    } catch (...) {
        log->debug(failureText + rpcErrorText(std::current_exception()));
    }
    co_await EmployeeOnlineTracker::getInstance(deviceId).refreshEmployeeOnlineStates();
}
} // namespace

void DeviceRegistry::refreshDevicesThenOnlineStates(const QString &deviceId, const QString &failureText,
                                                    const Logger &log) {
    DeviceBackgroundWork::start(deviceId, refreshDeviceListThenOnlineStates(deviceId, failureText, &log));
}

} // namespace zorv::pilot
