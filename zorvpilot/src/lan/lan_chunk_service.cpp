#include "zorvpilot/lan/lan_chunk_service.h"

#include "zorvline_shared/http_handles.h"

#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/tls_back_end.h"
#include "zorvpilot/entity/lan_record_error.h"
#include "zorvpilot/lan/lan_key.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

#include <memory>

namespace zorv::pilot {

namespace {

// The hub's answer to an upload is a small JSON object; anything longer is not read.
constexpr qint64 kLanUploadAnswerMaxBytes = 1024 * 1024;

QNetworkRequest lanChunkRequest(const QUrl &url) {
    QNetworkRequest request(url);
    if (url.scheme() == QLatin1String("https"))
        request.setSslConfiguration(lanTlsConfiguration());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

int lanHttpStatus(const QNetworkReply *reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// A header value cannot carry line breaks.
QByteArray lanHeaderFileName(const QString &name) {
    QByteArray bytes = name.toUtf8();
    bytes.replace('\r', ' ').replace('\n', ' ');
    return bytes;
}

} // namespace

QCoro::Task<FileUploadResult> LanChunkService::uploadFile(QString filePath, QUrl url, LanTransferProgress onProgress) {
    const QFileInfo info(filePath);
    if (!info.exists() || !info.isFile())
        throw FileNotFoundException(QStringLiteral("File not found: ") + filePath);
    auto file = std::make_unique<QFile>(filePath);
    if (!file->open(QIODevice::ReadOnly))
        throw UploadException(QStringLiteral("Upload failed: ") + file->errorString());
    const qint64 total = file->size();

    // An HTTPS request loads the TLS back end: the first time, on the pool.
    co_await loadTlsBackEndAsideFor(url);
    HttpClientHandle http = newHttpClient();
    QNetworkRequest request = lanChunkRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    request.setRawHeader("x-file-name", lanHeaderFileName(info.fileName()));
    request.setHeader(QNetworkRequest::ContentLengthHeader, total);
    HttpReplyHandle reply(http->post(request, file.get()));
    file.release()->setParent(reply.get());
    if (!_psk.isEmpty())
        attachLanKey(reply.get(), _psk);
    bool tooLong = false;
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(), [onProgress, total](qint64 sent, qint64) {
        if (onProgress && sent > 0)
            onProgress(total > 0 ? double(sent) / double(total) : 1.0, sent, total);
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [&tooLong, r = reply.get()](qint64 got, qint64) {
        if (got > kLanUploadAnswerMaxBytes && !tooLong) {
            tooLong = true;
            r->abort();
        }
    });
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);

    const int status = lanHttpStatus(reply.get());
    if (tooLong)
        throw UploadException(QStringLiteral("Upload failed: answer too long"));
    if (status == 0)
        throw UploadException(QStringLiteral("Upload failed: ") + reply->errorString());
    if (status != 200)
        throw UploadException(QStringLiteral("Upload failed: ") + QString::number(status));
    const QByteArray body = reply->readAll();
    const Json answer = parseOutsideJson(body);
    if (!answer.is_object())
        throw UploadException(QStringLiteral("Upload failed: the answer is not a JSON object"));
    const auto id = answer.find("fileId");
    if (id == answer.end() || !id->is_string())
        throw LanRecordTypeError("upload answer: \"fileId\" must be a string");
    FileUploadResult result{QString::fromStdString(id->get<std::string>())};
    co_return result;
}

QCoro::Task<void> LanChunkService::downloadFile(QString targetPath, QUrl url, LanTransferProgress onProgress) {
    // An HTTPS request loads the TLS back end: the first time, on the pool.
    co_await loadTlsBackEndAsideFor(url);
    HttpClientHandle http = newHttpClient();
    HttpReplyHandle reply(http->get(lanChunkRequest(url)));
    if (!_psk.isEmpty())
        attachLanKey(reply.get(), _psk);

    // Opened when the head says 200, so a refused download creates nothing.
    std::unique_ptr<QSaveFile> out;
    QString failure;
    int refusedStatus = 0;
    qint64 received = 0;
    qint64 total = -1;
    QNetworkReply *r = reply.get();
    const auto takeChunk = [&] {
        if (!failure.isEmpty() || refusedStatus != 0)
            return;
        if (!out) {
            const int status = lanHttpStatus(r);
            if (status != 200) {
                refusedStatus = status;
                if (r->error() == QNetworkReply::NoError)
                    r->abort();
                return;
            }
            total = r->header(QNetworkRequest::ContentLengthHeader).isValid()
                        ? r->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                        : -1;
            out = std::make_unique<QSaveFile>(targetPath);
            if (!out->open(QIODevice::WriteOnly)) {
                failure = out->errorString();
                r->abort();
                return;
            }
        }
        const QByteArray chunk = r->readAll();
        if (chunk.isEmpty())
            return;
        if (out->write(chunk) != chunk.size()) {
            failure = out->errorString();
            r->abort();
            return;
        }
        received += chunk.size();
        if (onProgress)
            onProgress(total < 1 ? 0.0 : double(received) / double(total), received, total);
    };
    QObject::connect(r, &QNetworkReply::readyRead, r, takeChunk);
    if (!reply->isFinished())
        co_await qCoro(r, &QNetworkReply::finished);
    if (refusedStatus == 0 && failure.isEmpty() && reply->error() == QNetworkReply::NoError)
        takeChunk(); // an answer without a body, or bytes left after the last readyRead

    if (refusedStatus == 0 && failure.isEmpty()) {
        const int status = lanHttpStatus(r);
        if (status != 0 && status != 200)
            refusedStatus = status;
    }
    if (refusedStatus != 0) {
        if (out)
            out->cancelWriting();
        throw DownloadException(QStringLiteral("Download failed: ") + QString::number(refusedStatus));
    }
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    if (failure.isEmpty() && !out)
        failure = QStringLiteral("no answer");
    if (!failure.isEmpty()) {
        if (out)
            out->cancelWriting();
        throw DownloadException(QStringLiteral("Download failed: ") + failure);
    }
    if (!out->commit())
        throw DownloadException(QStringLiteral("Download failed: ") + out->errorString());
}

} // namespace zorv::pilot
