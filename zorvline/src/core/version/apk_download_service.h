#pragma once
// Downloads a release's installer into a private folder of its own under the
// temporary folder, with progress, cancel and a readable status; each update
// dialog owns one. Only https is fetched (redirects too), only a plain file
// name is used, the body stops at the attachment's size (and never passes the
// size limit setting, for a release that gives no size; nor, while that setting is
// not set, a fixed ceiling, for a body that gives no length either), and the file is
// written 0600: it is never made executable, run or opened here.
#include "zorv_ui/change_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zorv {

enum class ApkDownloadStatus { idle, downloading, completed, failed, cancelled };

// What downloadApk completes with; callers read the service's state.
struct ApkDownloadResult {};

class ApkDownloadService : public ui::ChangeNotifier {
public:
    struct Timeouts {
        std::chrono::milliseconds connection{30000}; // until the answer's headers arrive
        std::chrono::milliseconds receive{600000};   // the longest pause while the body arrives
    };

    // The setting of the largest installer taken, in bytes; 512 MiB when not set.
    static inline const QString kMaxInstallerBytesKey = QStringLiteral("zorvline.version.maxInstallerBytes");
    static constexpr std::int64_t kDefaultMaxInstallerBytes = std::int64_t(512) * 1024 * 1024;
    static std::int64_t maxInstallerBytes();
    // The limit the user set (a positive number under the key), none otherwise.
    static std::optional<std::int64_t> configuredMaxInstallerBytes();
    // Where a body stops when neither the release nor the answer says how long it is and no
    // size limit is set; a limit that is set holds for such a body too.
    static constexpr std::int64_t kUnsizedBodyCeiling = std::int64_t(128) * 1024 * 1024;

    ApkDownloadService();
    explicit ApkDownloadService(Timeouts timeouts, std::int64_t unsizedBodyCeiling = kUnsizedBodyCeiling);
    ~ApkDownloadService() override;

    // Ignored while a download runs. `fileSize` is the attachment's size (0 when unknown):
    // the body stops there and a body of another length fails. A body beyond the size limit
    // fails, whatever the size, and so does one of unknown size and length beyond the
    // unsized-body ceiling while no limit is set. Cancelling, resetting or destroying the service is safe at any
    // moment of a download.
    QCoro::Task<ApkDownloadResult> downloadApk(QString url, QString fileName, std::int64_t fileSize);
    void cancelDownload();
    void reset();

    ApkDownloadStatus status() const { return _status; }
    double progress() const { return _progress; }
    std::int64_t receivedBytes() const { return _receivedBytes; }
    std::optional<std::int64_t> totalBytes() const { return _totalBytes; }
    const std::optional<QString> &filePath() const { return _filePath; }
    const std::optional<QString> &error() const { return _error; }

    QString progressText() const;
    QString totalSizeText() const;
    QString downloadedSizeText() const;

    // The private folder of this service's downloads (made on the first download).
    const QString &downloadFolder() const { return _folder; }
    // The update dialog's "open": shows the finished file's folder through the platform's
    // file opener. False when nothing is finished or the folder could not be shown.
    QCoro::Task<bool> revealDownloadedFile();

    // The name itself when it is a plain file name: not empty, no path separator, not "."
    // or "..", no control character.
    static std::optional<QString> plainFileName(const QString &fileName);

private:
    struct CancelToken;
    void enterIdle();
    void enterDownloading();
    void enterCompleted(const QString &path);
    void enterCancelled();
    void enterFailed(const QString &text);
    QString ensureFolder();

    Timeouts _timeouts;
    std::int64_t _unsizedBodyCeiling = kUnsizedBodyCeiling;
    std::shared_ptr<QNetworkAccessManager> _http; // shared with running downloads, which own their replies
    std::shared_ptr<CancelToken> _token;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    QString _folder;
    int _attempt = 0;

    ApkDownloadStatus _status = ApkDownloadStatus::idle;
    double _progress = 0;
    std::int64_t _receivedBytes = 0;
    std::optional<std::int64_t> _totalBytes;
    std::optional<QString> _filePath;
    std::optional<QString> _error;
};

} // namespace zorv
