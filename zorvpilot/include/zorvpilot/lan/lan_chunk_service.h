#pragma once
// Moves one whole file between this device and the hub's file cache, streamed in a single
// HTTPS request each way, with progress after every chunk. Keeps no state: each call uses
// its own HTTP client. The LAN key's PSK answers the hub's TLS handshake.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace zorv::pilot {

struct FileUploadResult {
    QString fileId;
};

class LanTransferException : public std::runtime_error {
public:
    LanTransferException(const char *kind, const QString &message)
        : std::runtime_error(message.toStdString()), _kind(kind), _message(message) {}
    const QString &message() const { return _message; }
    // The class name, ": " and the message.
    QString toString() const { return QString::fromLatin1(_kind) + QStringLiteral(": ") + _message; }

private:
    const char *_kind;
    QString _message;
};

class FileNotFoundException : public LanTransferException {
public:
    explicit FileNotFoundException(const QString &message) : LanTransferException("FileNotFoundException", message) {}
};

class UploadException : public LanTransferException {
public:
    explicit UploadException(const QString &message) : LanTransferException("UploadException", message) {}
};

class DownloadException : public LanTransferException {
public:
    explicit DownloadException(const QString &message) : LanTransferException("DownloadException", message) {}
};

// The fraction done, the bytes done so far and the total bytes (-1 when unknown).
using LanTransferProgress = std::function<void(double fraction, std::int64_t done, std::int64_t total)>;

class LanChunkService {
public:
    // `psk` answers the TLS-PSK handshake of "https" URLs; empty for none.
    explicit LanChunkService(QByteArray psk = {}) : _psk(std::move(psk)) {}

    void setPreSharedKey(QByteArray psk) { _psk = std::move(psk); }

    // POSTs the file as application/octet-stream with its name in "x-file-name"; the hub's
    // JSON answer must carry "fileId" as a string.
    QCoro::Task<FileUploadResult> uploadFile(QString filePath, QUrl url, LanTransferProgress onProgress = {});
    // GETs `url` into `targetPath`. The bytes go to a temporary file beside the target that
    // replaces it only when the whole answer arrived, so a failure leaves no partial file
    // and never damages a file already there.
    QCoro::Task<void> downloadFile(QString targetPath, QUrl url, LanTransferProgress onProgress = {});

private:
    QByteArray _psk;
};

} // namespace zorv::pilot
