#pragma once
// The plain HTTP endpoints of the hub, answered on the same TLS-PSK port as its
// WebSocket: the file cache, the list of connections and the token-guarded file reads and
// writes of this device.
#include "zorvpilot/entity/lan_client.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHttpServerRequest;
class QHttpServerResponder;

namespace zorv::pilot {

class FileTransferTokenManager;
class LanFileCacheService;

// The head of an upload request, before its body.
struct LanUploadHead {
    QString path; // without the query
    QUrlQuery query;
    std::function<QByteArray(const QByteArray &)> header; // by name, in any case
};

// Takes the body of one upload as it comes and stores it; the answer follows its end. An
// upload that is left before its end (the peer gone) leaves no file.
class LanUploadSink {
public:
    struct Answer {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
    };
    virtual ~LanUploadSink() = default;
    // An upload refused from its head is answered before its body is read.
    std::optional<Answer> early;
    // After a failed write what still comes is dropped; the answer says why.
    virtual void write(QByteArrayView bytes) = 0;
    virtual Answer finish() = 0;
};

// The answer to a download: a text, or the bytes of a file read as they go out.
struct LanDownloadAnswer {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers; // without the content length
    QByteArray body;
    std::unique_ptr<QIODevice> stream;
    qint64 length = 0; // of the stream
    static LanDownloadAnswer text(int status, const QByteArray &text);
};

class LanHubEndpoints {
public:
    using Clients = std::function<std::vector<LanClient>()>;
    using Tokens = std::function<FileTransferTokenManager &()>;

    LanHubEndpoints(Clients clients, LanFileCacheService &cache, Tokens tokens)
        : _clients(std::move(clients)), _cache(cache), _tokens(std::move(tokens)) {}

    void serve(const QHttpServerRequest &request, QHttpServerResponder &responder);
    // The store of a POST to "upload" or "file-upload", null for any other path.
    std::unique_ptr<LanUploadSink> beginUpload(const LanUploadHead &head);
    // The answer to a GET of "download" or "file-download", nothing for any other path.
    std::optional<LanDownloadAnswer> answerDownload(const LanUploadHead &head);

private:
    void upload(const QHttpServerRequest &request, QHttpServerResponder &responder);
    std::unique_ptr<LanUploadSink> cacheUpload(const LanUploadHead &head);
    std::unique_ptr<LanUploadSink> tokenUpload(const LanUploadHead &head);
    LanDownloadAnswer download(const LanUploadHead &head);
    void onlineDevices(const QHttpServerRequest &request, QHttpServerResponder &responder);
    LanDownloadAnswer fileDownload(const LanUploadHead &head);

    Clients _clients;
    LanFileCacheService &_cache;
    Tokens _tokens;
};

} // namespace zorv::pilot
