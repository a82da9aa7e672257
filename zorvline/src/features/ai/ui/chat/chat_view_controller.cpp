#include "features/ai/ui/chat/chat_view_controller.h"
#include "moc_chat_view_controller.cpp"
#include "core/config/config_service.h"
#include "features/ai/service/ai_logger.h"
#include "features/ai/service/chat/chat_selectors.h"
#include "features/ai/service/utils/message_sequence_analysis.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace zorv {

namespace {

QString chatViewPreview(const QString &text) {
    return text.size() <= 50 ? text : chatTextPrefix(text, 50) + QStringLiteral("...");
}

QString chatViewFileText(const Json &entry, const char *key) {
    return entry.contains(key) && entry.at(key).is_string() ? entry.at(key).get<QString>() : QString();
}

} // namespace

Json ChatViewControllerBase::pendingFileEntry(const QString &filePath) const {
    const QFileInfo info(filePath);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    Json entry = Json::object();
    entry["fileId"] = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry["fileName"] = info.fileName();
    entry["filePath"] = filePath;
    entry["fileSize"] = info.size();
    entry["sha256"] = QString::fromLatin1(hash.result().toHex());
    entry["fromDeviceId"] = _deviceClient ? _deviceClient->deviceId() : QString();
    entry["isLocalFile"] = true;
    return entry;
}

QCoro::Task<> ChatViewControllerBase::sendMessage(QString text) {
    QPointer<ChatViewControllerBase> self(this);
    const bool blank = text.trimmed().isEmpty();
    AILogger::info(QStringLiteral("[文件发送] ========== sendMessage 开始 =========="),
                   Json{{"contentLength", text.size()},
                        {"contentPreview", chatViewPreview(text)},
                        {"contentEmpty", blank},
                        {"pendingFiles", pendingFiles.size()},
                        {"willReturn", blank && pendingFiles.isEmpty()}});
    if (blank && pendingFiles.isEmpty()) {
        AILogger::warning(QStringLiteral("[文件发送] 内容为空且无待发送文件，直接返回"));
        co_return;
    }
    if (!pendingFiles.isEmpty()) {
        setInputText(QString());
        clearDraft();
        // The send takes the files attached so far; files attached meanwhile wait for the next.
        const QList<Json> files = std::exchange(pendingFiles, {});
        AILogger::info(QStringLiteral("[文件发送] 开始发送文件消息"), Json{{"fileCount", files.size()}, {"hasText", !blank}});
        QList<Json> unsent;
        for (qsizetype i = 0; i < files.size(); ++i) {
            const Json &entry = files[i];
            const QString fileId = chatViewFileText(entry, "fileId");
            const QString fileName = chatViewFileText(entry, "fileName");
            AILogger::info(QStringLiteral("[文件发送] 处理第") + QString::number(i + 1) + u'/' + QString::number(files.size()) +
                               QStringLiteral("个文件"),
                           Json{{"fileId", fileId}, {"fileName", fileName},
                                {"filePath", entry.value("filePath", Json())}, {"fileSize", entry.value("fileSize", Json())}});
            if (!self)
                co_return;
            std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
            if (!proxy || proxy->isDisposed()) {
                // Nothing can take it: it stays attached for a later send.
                unsent.append(entry);
                toast(QStringLiteral("文件发送失败: ") + fileName);
                continue;
            }
            pilot::MessageInput input;
            input.content = fileName;
            input.type = QStringLiteral("file");
            input.id = fileId;
            input.role = QStringLiteral("user");
            Json metadata = Json::object();
            for (const char *key : {"fileId", "fileName", "filePath", "fileSize", "sha256", "fromDeviceId"})
                metadata[key] = entry.value(key, Json());
            metadata["isLocalFile"] = true;
            input.metadata = metadata;
            try {
                co_await proxy->sendMessage(input);
                AILogger::info(QStringLiteral("[文件发送] 文件消息已通过 agentProxy 发送"),
                               Json{{"fileId", fileId}, {"fileName", fileName}});
            } catch (...) {
                const QString error = AILogger::errorText(std::current_exception());
                AILogger::error(QStringLiteral("[文件发送] 文件消息发送失败"), std::current_exception(), std::nullopt,
                                Json{{"fileId", fileId}, {"fileName", fileName}, {"error", error}});
                if (self)
                    toast(QStringLiteral("文件发送失败: ") + fileName);
            }
        }
        if (!self)
            co_return;
        pendingFiles = unsent + pendingFiles;
        AILogger::info(QStringLiteral("[文件发送] 待发送列表已清空"));
    }
    if (!blank) {
        AILogger::info(QStringLiteral("[文件发送] 有文本内容，准备调用 super.sendMessage"));
        try {
            co_await ChatControllerBase::sendMessage(text);
        } catch (...) {
            AILogger::error(QStringLiteral("[文件发送] super.sendMessage 调用异常"), std::current_exception(),
                            AILogger::errorText(std::current_exception()));
            throw;
        }
        AILogger::info(QStringLiteral("[文件发送] super.sendMessage 调用完成（无异常）"));
    } else {
        AILogger::info(QStringLiteral("[文件发送] 仅文件无文本，刷新消息列表"));
        co_await loadMessages();
        if (!self)
            co_return;
        scheduleUpdateView();
    }
    if (!self)
        co_return;
    int fileMessages = 0;
    for (const ChatMessage &m : messages())
        fileMessages += m.type == ChatMessageType::file ? 1 : 0;
    AILogger::info(QStringLiteral("[文件发送] ========== sendMessage 结束 =========="),
                   Json{{"finalFileMsgCount", fileMessages}, {"finalTotalMsgCount", messages().size()}});
}

bool ChatViewControllerBase::isLocalFileMessage(const ChatMessage &message) const {
    if (message.type != ChatMessageType::file)
        return false;
    const QString from = message.metadataText("fromDeviceId").value_or(QString());
    if (from.isEmpty())
        return true;
    const QString own = _deviceClient ? _deviceClient->deviceId() : QString();
    return !own.isEmpty() && from == own;
}

QCoro::Task<QString> ChatViewControllerBase::analyzeMessageSequence() {
    std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
    if (!proxy || proxy->isDisposed())
        co_return QStringLiteral("AgentProxy 不可用");
    const std::optional<QString> name = _employee ? std::optional<QString>(_employee->name) : std::nullopt;
    QList<pilot::AgentMessage> stored = co_await proxy->getSessionMessages();
    co_return messageSequenceReport(name, stored);
}

namespace desktop {

void ChatViewController::onInit(QWidget *context, ui::MvcView *view) {
    ChatViewControllerBase::onInit(context, view);
    fireAndForget(refresh());
}

QCoro::Task<> ChatViewController::refresh() {
    QPointer<ChatViewController> self(this);
    if (!_agentProxy || _agentProxy->isDisposed()) {
        co_await loadSession();
        if (!self)
            co_return;
        co_await loadModelConfig();
        if (!self)
            co_return;
        co_await loadProjectConfig();
        co_return;
    }
    co_await loadModelConfig();
    if (!self)
        co_return;
    co_await loadProjectConfig();
    if (!self)
        co_return;
    co_await loadMessages();
    if (!self)
        co_return;
    updateView();
    fireAndForget([](QPointer<ChatViewController> me) -> QCoro::Task<> {
        if (!me)
            co_return;
        co_await me->syncMessages();
        if (!me)
            co_return;
        co_await me->loadMessages();
        if (me)
            me->scheduleUpdateView();
    }(self));
}

} // namespace desktop

namespace mobile {

ChatViewController::ChatViewController(QString employeeId, QString sessionId, std::shared_ptr<pilot::AgentClock> clock,
                                       QObject *parent)
    : ChatViewControllerBase(std::move(employeeId), std::move(sessionId), std::move(clock), parent) {
    // A phone screen shows a dozen rows: they come from the newest messages.
    setFirstPageMessages(kFirstPageMessages);
}

ConfigService &ChatViewController::store() const { return draftStore ? *draftStore : configService(); }

void ChatViewController::onInit(QWidget *, ui::MvcView *) {
    modelSelectorController().setSimplified(false);
    projectSelectorController().setCompact(false);
    restoreDraft();
    subscribeEmployeeOnlineState();
    fireAndForget(loadSession());
}

void ChatViewController::restoreDraft() {
    std::optional<QString> draft;
    try {
        draft = store().readConfig<QString>(draftKey());
    } catch (...) {
        // A value of another kind is no draft.
    }
    if (draft && !draft->isEmpty())
        setInputText(*draft);
    // Registered after restoring, so the restored text is not written back.
    onInputChanged = [this](const QString &text) { onInputTextChanged(text); };
}

void ChatViewController::onInputTextChanged(const QString &text) {
    if (!text.trimmed().isEmpty())
        store().writeConfig<QString>(draftKey(), text);
    else
        clearDraft();
}

void ChatViewController::clearDraft() { store().writeConfig<QString>(draftKey(), std::optional<QString>()); }

void ChatViewController::onDispose() {
    _connectionSub.cancel();
    onInputChanged = nullptr;
    ChatViewControllerBase::onDispose();
}

void ChatViewController::scheduleUpdateView() { updateView(); }

void ChatViewController::subscribeDeviceConnectionState(pilot::DeviceClient *client) {
    _connectionSub.cancel();
    if (!client)
        return;
    _connectionSub = client->onConnectionStateChanged().subscribe([this](pilot::DeviceConnectionState state) {
        if (!_employee || !_employee->currentDeviceId || _employee->currentDeviceId->isEmpty() || employeeRunsLocally())
            return;
        if (state == pilot::DeviceConnectionState::disconnected)
            setConnectionState(pilot::DeviceConnectionState::disconnected);
    });
}

QCoro::Task<> ChatViewController::onAfterSessionInit() {
    QPointer<ChatViewController> self(this);
    if (_deviceClient)
        fireAndForget(resolveDeviceName(_deviceClient));
    std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
    if (!proxy || proxy->isDisposed() || proxy->isLocal())
        co_return;
    loadMessagesDebounced();
    co_await proxy->syncFromRemote();
    if (!self)
        co_return;
    updateCallingToolIds();
    loadMessagesDebounced();
}

QCoro::Task<> ChatViewController::resolveDeviceName(pilot::DeviceClient *client) {
    QPointer<ChatViewController> self(this);
    const std::optional<QString> deviceId = _employee ? _employee->currentDeviceId : std::nullopt;
    if (!deviceId || deviceId->isEmpty()) {
        _deviceName.reset();
        co_return;
    }
    try {
        QList<pilot::LanDeviceInfo> online = co_await client->getOnlineDevices();
        if (!self)
            co_return;
        for (const pilot::LanDeviceInfo &d : online)
            if (d.id == *deviceId) {
                _deviceName = d.name;
                break;
            }
    } catch (...) {
        if (self)
            _deviceName.reset();
    }
}

} // namespace mobile

} // namespace zorv
