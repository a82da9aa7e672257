#include "features/lan/service/lan_sync_service.h"

#include "features/sync/service/zorvkeep_message_receiver.h"
#include "features/sync/service/zorvkeep_service.h"
#include "zorvkeep/zorvkeep_message.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/device/device_client.h"

namespace zorv {
LanSyncService &LanSyncService::instance() {
    static LanSyncService service;
    return service;
}

LanSyncService::LanSyncService() {
    _peerSender = ZorvkeepServiceImpl::addPeerSender([this](const SyncDataMessage &data) -> QCoro::Task<> {
        std::vector<Json> rows(data.rows.begin(), data.rows.end());
        zorvkeep::ZorvkeepSyncMessage message =
            zorvkeep::ZorvkeepSyncMessage::dataUpdate(std::move(rows), data.dataType, data.uuids, data.spaceId);
        co_await sendToLan(data.spaceId, std::move(message));
    });
}

LanSyncService::~LanSyncService() { ZorvkeepServiceImpl::removePeerSender(_peerSender); }

QCoro::Task<> LanSyncService::sendToLan(QString spaceId, zorvkeep::ZorvkeepSyncMessage message) {
    try {
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
        if (!client.isConnected())
            co_return;
        pilot::LanMessage lan;
        lan.id = QString::number(message.timestamp.millisecondsSinceEpoch());
        lan.type = pilot::LanMessageType::zorvkeepSync;
        lan.fromId = client.deviceId();
        lan.content = QString::fromStdString(message.toJson().dump());
        lan.timestamp = message.timestamp;
        // The client sends it now or keeps it for later; nobody waits for the network.
        fireAndForget([&client, lan]() -> QCoro::Task<> {
            try {
                co_await client.sendLanMessage(lan);
            } catch (...) {
                LogUtil::error(QStringLiteral("[LanSync] 发送失败: ") + describeException(std::current_exception()).text);
            }
        });
        LogUtil::info(QStringLiteral("[LanSync] 发送同步消息: type=") + zorvkeep::wireName(message.type) +
                      QStringLiteral(", dataType=") + message.dataType.value_or(QString()));
    } catch (...) {
        LogUtil::error(QStringLiteral("[LanSync] 发送失败: ") + describeException(std::current_exception()).text);
    }
}

void LanSyncService::subscribe(const QString &spaceId) {
    if (_subscribed.contains(spaceId))
        return;
    _subscribed.insert(spaceId);
    if (!_receivers.count(spaceId))
        _receivers[spaceId] = std::make_unique<ZorvkeepMessageReceiver>(spaceId, DataChangeSource::lan);
    _subscriptions[spaceId] = pilot::DeviceClient::getInstance(spaceId).onLanMessage().subscribe(
        [this, spaceId](const pilot::LanMessage &message) { fireAndForget(handleLanMessage(spaceId, message)); });
    LogUtil::info(QStringLiteral("[LanSync] 已订阅空间 ") + spaceId + QStringLiteral(" 的 LAN 同步消息"));
}

QCoro::Task<> LanSyncService::handleLanMessage(QString spaceId, pilot::LanMessage message) {
    if (message.type != pilot::LanMessageType::zorvkeepSync)
        co_return;
    if (message.fromId == pilot::DeviceClient::getInstance(spaceId).deviceId())
        co_return;
    if (!message.content || message.content->isEmpty())
        co_return;
    try {
        const Json decoded = parseOutsideJson(*message.content);
        if (!decoded.is_object())
            throw std::invalid_argument("the sync message is not a JSON object");
        const zorvkeep::ZorvkeepSyncMessage sync = zorvkeep::ZorvkeepSyncMessage::fromJson(decoded);
        if (sync.type != zorvkeep::ZorvkeepMessageType::dataUpdate || !sync.dataList || sync.dataList->empty())
            co_return;
        const auto receiver = _receivers.find(spaceId);
        if (receiver == _receivers.end())
            co_return;
        ZorvkeepMessageReceiver *target = receiver->second.get();
        zorvkeep::ZorvkeepMessage engine;
        engine.uuid = message.id.value_or(QString());
        engine.content = message.content;
        engine.timestamp = message.timestamp.millisecondsSinceEpoch();
        co_await target->onMessage(engine);
        co_await target->onMessageEnd();
        LogUtil::info(QStringLiteral("[LanSync] 收到同步消息: dataType=") + sync.dataType.value_or(QString()) +
                      QStringLiteral(", 数据量=") + QString::number(sync.dataList->size()) + QStringLiteral(", fromDevice=") +
                      message.fromId.value_or(QString()));
    } catch (...) {
        LogUtil::error(QStringLiteral("[LanSync] 处理 LAN 同步消息失败: ") + describeException(std::current_exception()).text);
    }
}

} // namespace zorv
