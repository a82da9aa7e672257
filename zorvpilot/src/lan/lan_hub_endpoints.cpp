#include "lan_hub_endpoints.h"

#include "zorvline_shared/json.h"
#include "zorvpilot/device/file_transfer_token_manager.h"
#include "zorvpilot/entity/lan_device_info.h"
#include "zorvpilot/lan/lan_file_cache_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrlQuery>

#include <memory>

namespace zorv::pilot {

namespace {

using Status = QHttpServerResponder::StatusCode;

constexpr qsizetype kLanEndpointChunkBytes = 64 * 1024;

void lanAnswerText(QHttpServerResponder &responder, const char *text, Status status) {
    responder.write(QByteArray(text), QByteArrayLiteral("text/plain"), status);
}

void lanAnswerJson(QHttpServerResponder &responder, const Json &body, Status status) {
    responder.write(QByteArray::fromStdString(body.dump()), QByteArrayLiteral("application/json"), status);
}

QString lanQueryValue(const QHttpServerRequest &request, const QString &key) {
    return request.query().queryItemValue(key, QUrl::FullyDecoded);
}

QByteArray lanDisposition(const QString &name) {
    QByteArray quoted = name.toUtf8();
    quoted.replace('"', "'").replace('\r', ' ').replace('\n', ' ');
    return QByteArrayLiteral("attachment; filename=\"") + quoted + QByteArrayLiteral("\"");
}

// The bytes of a file from `start` for `length` bytes, read as the answer goes out. It is a
// random-access device of that length, so the HTTP library writes its content length.
class LanFileSlice final : public QIODevice {
public:
    LanFileSlice(std::unique_ptr<QFile> file, qint64 start, qint64 length)
        : _file(std::move(file)), _start(start), _length(length) {
        _file->seek(start);
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return _length; }
    bool seek(qint64 pos) override {
        return pos >= 0 && pos <= _length && QIODevice::seek(pos) && _file->seek(_start + pos);
    }

protected:
    qint64 readData(char *data, qint64 max) override {
        const qint64 left = _start + _length - _file->pos();
        if (left <= 0)
            return 0;
        return _file->read(data, std::min(max, left));
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::unique_ptr<QFile> _file;
    qint64 _start;
    qint64 _length;
};

// Writes the body in chunks; false with `error` set on the first failed write.
bool lanWriteChunks(QFileDevice &file, QByteArrayView body, QString *error) {
    for (qsizetype at = 0; at < body.size(); at += kLanEndpointChunkBytes) {
        const QByteArrayView chunk = body.sliced(at, std::min(kLanEndpointChunkBytes, body.size() - at));
        if (file.write(chunk.data(), chunk.size()) != chunk.size()) {
            *error = file.errorString();
            return false;
        }
    }
    return true;
}

} // namespace

void LanHubEndpoints::serve(const QHttpServerRequest &request, QHttpServerResponder &responder) {
    const QString path = request.url().path();
    const auto method = request.method();
    const bool post = method == QHttpServerRequest::Method::Post;
    const bool get = method == QHttpServerRequest::Method::Get;
    if (post && path == QLatin1String("/upload"))
        return upload(request, responder);
    if (get && path == QLatin1String("/download"))
        return download(request, responder);
    if (get && path == QLatin1String("/api/devices/online"))
        return onlineDevices(request, responder);
    if (get && path == QLatin1String("/file-download"))
        return fileDownload(request, responder);
    if (post && path == QLatin1String("/file-upload"))
        return fileUpload(request, responder);
    lanAnswerText(responder, "Not found", Status::NotFound);
}

void LanHubEndpoints::upload(const QHttpServerRequest &request, QHttpServerResponder &responder) {
    static const QRegularExpression quotedName(QStringLiteral("filename=\"([^\"]+)\""));
    QString name;
    const QString contentType = QString::fromUtf8(request.value("content-type"));
    if (contentType.contains(QLatin1String("filename="))) {
        const QRegularExpressionMatch m = quotedName.match(contentType);
        if (m.hasMatch())
            name = m.captured(1);
    }
    if (name.isEmpty()) {
        const QByteArray header = request.value("x-file-name");
        name = header.isEmpty() ? QStringLiteral("unknown") : QString::fromUtf8(header);
    }
    try {
        const QByteArray body = request.body();
        const auto [id, size] = _cache.saveFile(body, name);
        Json answer = Json::object();
        answer["status"] = "ok";
        answer["fileId"] = id.toStdString();
        lanAnswerJson(responder, answer, Status::Ok);
    } catch (const std::exception &e) {
        Json answer = Json::object();
        answer["status"] = "error";
        answer["message"] = e.what();
        lanAnswerJson(responder, answer, Status::InternalServerError);
    }
}

// Answers with a device carry the content length the HTTP library takes from the device.
void LanHubEndpoints::download(const QHttpServerRequest &request, QHttpServerResponder &responder) {
    if (!request.query().hasQueryItem(QStringLiteral("fileId")))
        return lanAnswerText(responder, "Missing fileId", Status::BadRequest);
    const QString id = lanQueryValue(request, QStringLiteral("fileId"));
    const std::optional<FileMetadata> meta = _cache.getMetadata(id);
    std::unique_ptr<QIODevice> stream = meta ? _cache.getFileStream(id) : nullptr;
    if (!stream)
        return lanAnswerText(responder, "File not found", Status::NotFound);
    responder.write(stream.release(),
                    {{"content-type", "application/octet-stream"},
                     {"content-disposition", lanDisposition(meta->fileName)}},
                    Status::Ok);
}

void LanHubEndpoints::onlineDevices(const QHttpServerRequest &request, QHttpServerResponder &responder) {
    try {
        const QString topic = lanQueryValue(request, QStringLiteral("topic"));
        Json devices = Json::array();
        for (const LanClient &c : _clients())
            if (topic.isEmpty() || c.topic == topic)
                devices.push_back(LanDeviceInfo::fromLanClient(c).toMap());
        Json answer = Json::object();
        answer["devices"] = std::move(devices);
        lanAnswerJson(responder, answer, Status::Ok);
    } catch (const std::exception &e) {
        Json answer = Json::object();
        answer["error"] = e.what();
        lanAnswerJson(responder, answer, Status::InternalServerError);
    }
}

void LanHubEndpoints::fileDownload(const QHttpServerRequest &request, QHttpServerResponder &responder) {
    const QString token = lanQueryValue(request, QStringLiteral("token"));
    if (token.isEmpty())
        return lanAnswerText(responder, "Missing token", Status::BadRequest);
    const std::optional<FileTransferToken> allowed = _tokens().validateAndConsume(token, QStringLiteral("download"));
    if (!allowed)
        return lanAnswerText(responder, "Invalid or expired token", Status::Forbidden);
    auto file = std::make_unique<QFile>(allowed->filePath);
    if (!QFileInfo(allowed->filePath).isFile() || !file->open(QIODevice::ReadOnly))
        return lanAnswerText(responder, "File not found", Status::NotFound);
    const qint64 size = file->size();
    const QString name = allowed->filePath.mid(allowed->filePath.lastIndexOf(QLatin1Char('/')) + 1);

    static const QRegularExpression rangeForm(QStringLiteral("bytes=(\\d+)-(\\d*)"));
    const QByteArray range = request.value("range");
    const QRegularExpressionMatch m = range.isEmpty() ? QRegularExpressionMatch() : rangeForm.match(QString::fromLatin1(range));
    if (m.hasMatch()) {
        bool startOk = false, endOk = true;
        const qint64 start = m.captured(1).toLongLong(&startOk);
        const qint64 end = m.captured(2).isEmpty() ? size - 1 : m.captured(2).toLongLong(&endOk);
        if (!startOk || !endOk)
            return lanAnswerText(responder, "Internal Server Error", Status::InternalServerError);
        if (start < size && end < size && end >= start) {
            const qint64 length = end - start + 1;
            responder.write(new LanFileSlice(std::move(file), start, length),
                            {{"content-type", "application/octet-stream"},
                             {"content-disposition", lanDisposition(name)},
                             {"content-range", "bytes " + QByteArray::number(start) + "-" + QByteArray::number(end) +
                                                   "/" + QByteArray::number(size)},
                             {"accept-ranges", "bytes"}},
                            Status::PartialContent);
            return;
        }
        responder.write({{"content-range", "bytes */" + QByteArray::number(size)}},
                        Status::RequestRangeNotSatisfiable);
        return;
    }
    responder.write(file.release(),
                    {{"content-type", "application/octet-stream"},
                     {"content-disposition", lanDisposition(name)},
                     {"accept-ranges", "bytes"}},
                    Status::Ok);
}

void LanHubEndpoints::fileUpload(const QHttpServerRequest &request, QHttpServerResponder &responder) {
    const QString token = lanQueryValue(request, QStringLiteral("token"));
    if (token.isEmpty())
        return lanAnswerText(responder, "Missing token", Status::BadRequest);
    const std::optional<FileTransferToken> allowed = _tokens().validateAndConsume(token, QStringLiteral("upload"));
    if (!allowed)
        return lanAnswerText(responder, "Invalid or expired token", Status::Forbidden);
    const QString path = allowed->filePath;
    const QByteArray body = request.body();
    QString error;
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent)) {
        const QByteArray text = "Upload failed: cannot create " + parent.toUtf8();
        responder.write(text, QByteArrayLiteral("text/plain"), Status::InternalServerError);
        return;
    }
    const bool exists = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    if (exists && !allowed->overwrite)
        return lanAnswerText(responder, "File already exists", Status::Conflict);
    bool wrote = false;
    if (exists) {
        // The old file stays whole until the new one is complete beside it.
        QSaveFile out(path);
        out.setDirectWriteFallback(false);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            error = out.errorString();
        } else if (!lanWriteChunks(out, body, &error)) {
            out.cancelWriting();
        } else if (!out.commit()) {
            error = out.errorString();
        } else {
            wrote = true;
        }
    } else {
        // Created exclusively: a file that appeared meanwhile is not written through.
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            error = out.errorString();
        } else if (!lanWriteChunks(out, body, &error) || !out.flush()) {
            if (error.isEmpty())
                error = out.errorString();
            out.close();
            QFile::remove(path);
        } else {
            wrote = true;
        }
    }
    if (!wrote) {
        const QByteArray text = "Write failed: " + error.toUtf8();
        responder.write(text, QByteArrayLiteral("text/plain"), Status::InternalServerError);
        return;
    }
    Json answer = Json::object();
    answer["status"] = "ok";
    answer["bytesWritten"] = std::int64_t(body.size());
    answer["filePath"] = path.toStdString();
    lanAnswerJson(responder, answer, Status::Ok);
}

} // namespace zorv::pilot
