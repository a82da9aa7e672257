#pragma once
// A small S3 REST client over QtNetwork with AWS Signature Version 4: PutObject,
// GetObject (whole and by range), HeadObject, DeleteObject, ListObjects and
// ListObjectsV2, path-style or virtual-hosted addressing.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QNetworkAccessManager;

namespace zorvkeep {

struct S3ConnectionSettings {
    QString host;
    std::optional<int> port; // the scheme's default when absent
    bool useTls = true;
    bool virtualHosted = false;
    QString region = QStringLiteral("us-east-1");
    QString accessKey;
    QString secretKey; // signs requests only; never logged
    // A request during which no data moves this long fails (the engine's default).
    std::chrono::milliseconds transferTimeout = std::chrono::seconds(120);
};

struct S3ListPage {
    QStringList keys;
    QStringList commonPrefixes;
    bool isTruncated = false;
    QString nextMarker;            // ListObjects
    QString nextContinuationToken; // ListObjectsV2
};

// Signature Version 4 of one request (header form).
class S3Signer {
public:
    struct Request {
        QByteArray method;
        QByteArray canonicalUri;                  // already URI-encoded
        QList<QPair<QString, QString>> query;     // raw names and values
        QList<QPair<QByteArray, QByteArray>> headers; // signed headers (names any case), "host" among them
        QByteArray payloadHash;                   // hex SHA-256 of the body
    };
    static QByteArray uriEncode(const QString &text, bool keepSlash);
    static QByteArray canonicalQuery(const QList<QPair<QString, QString>> &query);
    static QByteArray canonicalRequest(const Request &request);
    // The value of the Authorization header.
    static QByteArray authorization(const Request &request, const QDateTime &time, const QString &region,
                                    const QString &accessKey, const QString &secretKey);
};

class S3Client {
public:
    explicit S3Client(S3ConnectionSettings settings);
    ~S3Client();
    const S3ConnectionSettings &settings() const { return _settings; }

    QCoro::Task<> putObject(QString bucket, QString key, QByteArray data);
    // The body streams from the local file (its checksum is computed first, also streamed).
    QCoro::Task<> putObjectFromFile(QString bucket, QString key, QString localPath);
    // The whole object, or `length` bytes from `offset`.
    QCoro::Task<QByteArray> getObject(QString bucket, QString key, std::optional<QPair<qint64, qint64>> range = {});
    // The object (or the range) handed to `onData` chunk by chunk as it arrives,
    // so that large objects never sit whole in memory.
    QCoro::Task<> getObjectStreamed(QString bucket, QString key, std::function<void(const QByteArray &chunk)> onData,
                                    std::optional<QPair<qint64, qint64>> range = {});
    QCoro::Task<qint64> headObject(QString bucket, QString key); // the object's size
    QCoro::Task<> deleteObject(QString bucket, QString key);
    QCoro::Task<S3ListPage> listObjects(QString bucket, QString prefix, QString delimiter, QString marker);
    QCoro::Task<S3ListPage> listObjectsV2(QString bucket, QString prefix, QString delimiter, QString continuationToken);

    // URL and Host of a request, as sent.
    QString requestUrl(const QString &bucket, const QString &key, const QList<QPair<QString, QString>> &query) const;
    QString hostHeader(const QString &bucket) const;

private:
    struct Response;
    QCoro::Task<Response> send(QByteArray method, QString bucket, QString key, QList<QPair<QString, QString>> query,
                               QByteArray body, QList<QPair<QByteArray, QByteArray>> extraHeaders,
                               int streamStatus = 0, std::function<void(const QByteArray &chunk)> onData = {},
                               QIODevice *bodyDevice = nullptr, QByteArray bodyHash = {});

    S3ConnectionSettings _settings;
    std::unique_ptr<QNetworkAccessManager> _nam;
};

class StorageClientUtil {
public:
    // Turns an endpoint ("http://host:9000", "https://bucket.host", "host:9000/x")
    // into connection settings; throws ArgumentError for a bad host or port.
    static S3ConnectionSettings createMinioClient(const QString &endpoint, const QString &accessKey,
                                                  const QString &secretKey, const QString &bucket, const QString &region);
};

} // namespace zorvkeep
