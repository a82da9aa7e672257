#include "features/settings/ui/device/file_explorer/remote_file_explorer_controller.h"
#include "moc_remote_file_explorer_controller.cpp"

#include "features/lan/service/device_manager_service.h"
#include "kit/settings/settings_controls.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_connection_manager.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace zorv {

namespace {

// A failed transfer; the text is shown as is.
class RemoteTransferError : public std::runtime_error {
public:
    explicit RemoteTransferError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

std::optional<QString> remoteResultError(const Json &result) {
    if (!result.is_object())
        return QStringLiteral("远程设备的回答无效");
    const auto it = result.find("error");
    if (it == result.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

} // namespace

RemoteFileExplorerController::RemoteFileExplorerController(QString name, QString id, DeviceManagerService *service)
    : deviceId(std::move(id)), deviceName(std::move(name)), _service(service) {}

RemoteFileExplorerController::~RemoteFileExplorerController() { *_alive = false; }

void RemoteFileExplorerController::_initDeviceClient() {
    deviceClient = (_service ? *_service : DeviceManagerService::instance()).deviceClient();
}

void RemoteFileExplorerController::onInit(QWidget *, ui::MvcView *) {
    _initDeviceClient();
    fireAndForget(listDirectory(currentPath));
}

void RemoteFileExplorerController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<RemoteFileExplorerController *>(previous);
    if (!old || old == this)
        return;
    currentPath = old->currentPath;
    items = old->items;
    isLoading = old->isLoading;
    pathHistory = old->pathHistory + pathHistory;
    errorMessage = old->errorMessage;
    deviceClient = old->deviceClient;
    ++listingVersion;
}

void RemoteFileExplorerController::replaceToast(const QString &text) const {
    QWidget *where = isActive ? context.data() : nullptr;
    if (ui::ToastOverlay *overlay = ui::ToastOverlay::of(where))
        overlay->dismissAll();
    SettingsToast::show(where, text);
}

QString RemoteFileExplorerController::childPath(const QString &name) const {
    return currentPath.endsWith(u'/') ? currentPath + name : currentPath + QStringLiteral("/") + name;
}

QString RemoteFileExplorerController::suggestedSaveName(const QString &name) {
    QString base = name;
    base.replace(u'\\', u'/');
    base = base.section(u'/', -1).trimmed();
    if (base.isEmpty() || base == u"." || base == u"..")
        return QStringLiteral("download");
    return base;
}

QCoro::Task<Json> RemoteFileExplorerController::call(QString method, Json params) {
    pilot::DeviceClient *client = deviceClient;
    if (!client)
        throw RemoteTransferError(QStringLiteral("设备未连接"));
    pilot::DeviceConnectionManager &connection = pilot::DeviceConnectionManager::getInstance(client->deviceId());
    const QString target = deviceId;
    Json reply = co_await connection.invokeRemote(target, method, std::move(params));
    Json result = reply.is_object() && reply.contains("result") ? reply["result"] : Json(nullptr);
    co_return result;
}

QCoro::Task<> RemoteFileExplorerController::listDirectory(QString path) {
    if (!deviceClient) {
        errorMessage = QStringLiteral("设备未连接");
        updateView();
        co_return;
    }
    std::weak_ptr<bool> alive = _alive;
    const int generation = ++_listGeneration;
    isLoading = true;
    errorMessage.reset();
    updateView();
    std::optional<QString> failure;
    QList<pilot::DirectoryItem> found;
    try {
        Json params = Json::object();
        params["path"] = path.toStdString();
        const Json result = co_await call(QStringLiteral("agentListDirectory"), params);
        if (const std::optional<QString> error = remoteResultError(result)) {
            failure = *error;
        } else {
            found = pilot::DirectoryListingResult::fromMap(result).items;
        }
    } catch (...) {
        failure = QStringLiteral("加载失败: ") + describeException(std::current_exception()).text;
    }
    // Listings are not serialised: only the newest one started sets what is shown.
    if (alive.expired() || generation != _listGeneration)
        co_return;
    ++listingVersion;
    if (failure) {
        errorMessage = failure;
        items.clear();
    } else {
        items = found;
        if (path != currentPath)
            pathHistory.append(currentPath);
        currentPath = path;
    }
    isLoading = false;
    updateView();
}

QCoro::Task<> RemoteFileExplorerController::enterDirectory(pilot::DirectoryItem item) {
    if (item.isDirectory)
        co_await listDirectory(item.path);
}

QCoro::Task<> RemoteFileExplorerController::goBack() {
    if (pathHistory.isEmpty())
        co_return;
    currentPath = pathHistory.takeLast();
    co_await listDirectory(currentPath);
}

QCoro::Task<std::optional<QString>> RemoteFileExplorerController::previewFile(pilot::DirectoryItem item) {
    try {
        Json params = Json::object();
        params["path"] = item.path.toStdString();
        params["maxBytes"] = kPreviewBytes;
        const Json result = co_await call(QStringLiteral("agentReadFile"), params);
        if (remoteResultError(result))
            co_return std::nullopt;
        const QString text = pilot::FileReadResult::fromMap(result).decodeAsString();
        co_return text;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> RemoteFileExplorerController::downloadFile(pilot::DirectoryItem item, QString localPath) {
    std::weak_ptr<bool> alive = _alive;
    downloadingFileName = item.name;
    downloadProgress = 0;
    updateView();
    std::exception_ptr failure;
    try {
        std::int64_t total = item.size.value_or(0);
        // Written beside the chosen file and put in its place only once whole: a failure
        // leaves a file that was there untouched.
        QSaveFile out(localPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw RemoteTransferError(QStringLiteral("无法写入本地文件: ") + out.errorString());
        if (total < 1) {
            Json params = Json::object();
            params["path"] = item.path.toStdString();
            const Json info = co_await call(QStringLiteral("agentGetFileInfo"), params);
            if (alive.expired())
                throw RemoteTransferError(QStringLiteral("已取消"));
            if (const std::optional<QString> error = remoteResultError(info))
                throw RemoteTransferError(*error);
            total = info.contains("size") && info["size"].is_number_integer() ? info["size"].get<std::int64_t>() : 0;
        }
        std::int64_t offset = 0;
        while (offset < total) {
            Json params = Json::object();
            params["path"] = item.path.toStdString();
            params["offset"] = offset;
            params["limit"] = std::min(kChunkBytes, total - offset);
            const Json chunk = co_await call(QStringLiteral("agentReadFile"), params);
            if (alive.expired())
                throw RemoteTransferError(QStringLiteral("已取消"));
            if (const std::optional<QString> error = remoteResultError(chunk))
                throw RemoteTransferError(*error);
            const QByteArray bytes = pilot::FileReadResult::fromMap(chunk).decodeContent();
            // A file that shrank after its size was taken would otherwise be asked for the same bytes for ever.
            if (bytes.isEmpty())
                throw RemoteTransferError(QStringLiteral("远程文件在下载途中变短了"));
            if (out.write(bytes) != bytes.size())
                throw RemoteTransferError(QStringLiteral("无法写入本地文件: ") + out.errorString());
            offset += bytes.size();
            downloadProgress = total < 1 ? 0 : double(offset) / double(total);
            updateView();
        }
        if (!out.commit())
            throw RemoteTransferError(QStringLiteral("无法写入本地文件: ") + out.errorString());
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (failure)
        replaceToast(QStringLiteral("下载失败: ") + describeException(failure).text);
    else
        replaceToast(QStringLiteral("下载完成: ") + item.name);
    downloadingFileName.reset();
    downloadProgress = 0;
    updateView();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> RemoteFileExplorerController::uploadFile(QString localPath, QString fileName) {
    std::weak_ptr<bool> alive = _alive;
    uploadingFileName = fileName;
    uploadProgress = 0;
    updateView();
    const QString target = childPath(fileName);
    std::exception_ptr failure;
    {
        QFile in(localPath);
        try {
            if (!in.open(QIODevice::ReadOnly))
                throw RemoteTransferError(QStringLiteral("无法读取本地文件: ") + in.errorString());
            const std::int64_t length = in.size();
            std::int64_t offset = 0;
            // An empty file is still made on the device: one write of no bytes.
            bool first = true;
            while (first || offset < length) {
                const QByteArray bytes = in.read(std::min(kChunkBytes, length - offset));
                if (length > 0 && bytes.isEmpty())
                    throw RemoteTransferError(QStringLiteral("无法读取本地文件: ") + in.errorString());
                Json params = Json::object();
                params["path"] = target.toStdString();
                params["contentBase64"] = bytes.toBase64().toStdString();
                params["append"] = !first;
                const Json result = co_await call(QStringLiteral("agentWriteFile"), params);
                if (alive.expired())
                    throw RemoteTransferError(QStringLiteral("已取消"));
                const bool ok = result.is_object() && result.value("success", false) == true;
                if (!ok)
                    throw RemoteTransferError(remoteResultError(result).value_or(QStringLiteral("写入远程文件失败")));
                first = false;
                offset += bytes.size();
                uploadProgress = length < 1 ? 0 : double(offset) / double(length);
                updateView();
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (alive.expired()) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (failure) {
        replaceToast(QStringLiteral("上传失败: ") + describeException(failure).text);
    } else {
        replaceToast(QStringLiteral("上传完成: ") + fileName);
        fireAndForget(listDirectory(currentPath));
    }
    uploadingFileName.reset();
    uploadProgress = 0;
    updateView();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<bool> RemoteFileExplorerController::createRemoteDirectory(QString name) {
    if (!deviceClient)
        co_return false;
    std::weak_ptr<bool> alive = _alive;
    bool created = false;
    try {
        Json params = Json::object();
        params["path"] = childPath(name).toStdString();
        const Json result = co_await call(QStringLiteral("agentCreateDirectory"), params);
        created = result.is_object() && result.value("success", false) == true;
    } catch (...) {
        if (!alive.expired())
            replaceToast(QStringLiteral("创建文件夹失败: ") + describeException(std::current_exception()).text);
        co_return false;
    }
    if (created && !alive.expired())
        co_await listDirectory(currentPath);
    co_return created;
}

} // namespace zorv
