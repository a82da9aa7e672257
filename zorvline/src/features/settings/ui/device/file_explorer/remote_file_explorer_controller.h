#pragma once
// Browses one device's files over the file RPC of the current space's device client: list,
// enter, back, root, refresh, preview, download, upload and new folder. The newest listing
// sets the state; a download writes beside the chosen file and replaces it only once whole.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/entity/remote_file_results.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorv::pilot {
class DeviceClient;
}

namespace zorv {

class DeviceManagerService;

class RemoteFileExplorerController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    static constexpr std::int64_t kChunkBytes = 524288;
    static constexpr std::int64_t kPreviewBytes = 102400;

    // `service` null: the process's device manager service.
    RemoteFileExplorerController(QString deviceName, QString deviceId, DeviceManagerService *service = nullptr);
    ~RemoteFileExplorerController() override;

    QString deviceId;
    QString deviceName;
    QString currentPath = QStringLiteral("/");
    QList<pilot::DirectoryItem> items;
    bool isLoading = false;
    QStringList pathHistory;
    std::optional<QString> errorMessage;
    std::optional<QString> downloadingFileName;
    double downloadProgress = 0;
    std::optional<QString> uploadingFileName;
    double uploadProgress = 0;
    pilot::DeviceClient *deviceClient = nullptr;
    // Grows whenever `items` is set, so a view redraws its rows only then.
    int listingVersion = 0;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    QCoro::Task<> listDirectory(QString path);
    QCoro::Task<> enterDirectory(pilot::DirectoryItem item);
    QCoro::Task<> goBack();
    QCoro::Task<> goRoot() { return listDirectory(QStringLiteral("/")); }
    QCoro::Task<> refresh() { return listDirectory(currentPath); }
    QCoro::Task<std::optional<QString>> previewFile(pilot::DirectoryItem item);
    QCoro::Task<> downloadFile(pilot::DirectoryItem item, QString localPath);
    QCoro::Task<> uploadFile(QString localPath, QString fileName);
    QCoro::Task<bool> createRemoteDirectory(QString name);

    QString childPath(const QString &name) const;
    // The entry's name as a file name of this machine: its last part, never "." or "..".
    static QString suggestedSaveName(const QString &name);
    // Shows a toast in place of the one still shown.
    void replaceToast(const QString &text) const;

private:
    void _initDeviceClient();
    // The "result" record of a file RPC to the browsed device.
    QCoro::Task<Json> call(QString method, Json params);

    DeviceManagerService *_service;
    int _listGeneration = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zorv
