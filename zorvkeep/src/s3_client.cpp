/*
 * Speaks the S3 REST protocol: it signs each request with AWS Signature Version 4, sends it
 * through detail::sendRequest and turns the XML answers into pages or S3Errors. Every operation
 * goes through S3Client::send, which computes path, query, headers and payload hash, signs them
 * and then sends the same values. The server repeats that computation, so text that differs
 * between the signature and the request makes it refuse the call. StorageClientUtil reads the
 * endpoint text into the settings that decide host, port and bucket style.
 */
#include "zorvkeep/s3_client.h"

#include "zorvkeep/http_util.h"
#include "zorvkeep/sha256_util.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvline_shared/http_handles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

namespace zorvkeep {

// ---- signing ---------------------------------------------------------------

QByteArray S3Signer::uriEncode(const QString &text, bool keepSlash) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Works on UTF-8 bytes, not characters: a space becomes %20 and é, the bytes C3 A9, becomes
    // %C3%A9. The signature rules want upper-case hex digits.
    for (char ch : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~' || (keepSlash && c == '/')) {
            out.append(char(c));
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    return out;
}

QByteArray S3Signer::canonicalQuery(const QList<QPair<QString, QString>> &query) {
    QList<QPair<QByteArray, QByteArray>> encoded;
    for (const auto &q : query)
        encoded.append({uriEncode(q.first, false), uriEncode(q.second, false)});
    // The order is that of the encoded bytes, name first and then value, so sorting has to follow
    // the encoding. requestUrl uses this same text for the real query.
    std::sort(encoded.begin(), encoded.end());
    QByteArrayList parts;
    for (const auto &q : encoded)
        parts << q.first + '=' + q.second;
    return parts.join('&');
}

namespace {
struct SignedHeaders {
    QByteArray canonical;
    QByteArray names;
};

// Lower-cases the names, trims the values and squeezes their inner white space, then sorts by
// name. The header lines and the name list come from one sorted list, so their order agrees.
SignedHeaders signedHeaders(const QList<QPair<QByteArray, QByteArray>> &headers) {
    QList<QPair<QByteArray, QByteArray>> lower;
    for (const auto &h : headers)
        lower.append({h.first.toLower(), h.second.simplified()});
    std::sort(lower.begin(), lower.end());
    SignedHeaders out;
    QByteArrayList names;
    for (const auto &h : lower) {
        out.canonical += h.first + ':' + h.second + '\n';
        names << h.first;
    }
    out.names = names.join(';');
    return out;
}

// Qt takes the message first and the key second, the reverse of this helper's parameters.
QByteArray hmac(const QByteArray &key, const QByteArray &data) {
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

QByteArray sha256Hex(const QByteArray &data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(); }
} // namespace

QByteArray S3Signer::canonicalRequest(const Request &request) {
    const SignedHeaders sh = signedHeaders(request.headers);
    // The canonical headers already end in a newline; the further one makes the empty line the
    // format requires before the list of names.
    return request.method + '\n' + request.canonicalUri + '\n' + canonicalQuery(request.query) + '\n' + sh.canonical +
           '\n' + sh.names + '\n' + request.payloadHash;
}

// Hashes the canonical request into the string to sign, derives a key for day, region and service,
// and signs with it. The time must be the one sent as x-amz-date, because the server reads it from
// there.
QByteArray S3Signer::authorization(const Request &request, const QDateTime &time, const QString &region,
                                   const QString &accessKey, const QString &secretKey) {
    const QDateTime utc = time.toUTC();
    const QByteArray date = utc.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const QByteArray amzDate = utc.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    const QByteArray scope = date + '/' + region.toUtf8() + "/s3/aws4_request";
    const QByteArray stringToSign =
        "AWS4-HMAC-SHA256\n" + amzDate + '\n' + scope + '\n' + sha256Hex(canonicalRequest(request));
    // Each HMAC result is the key of the next step, in the same order as the parts of the scope. A
    // changed order gives another key and a signature the server rejects.
    QByteArray key = hmac("AWS4" + secretKey.toUtf8(), date);
    key = hmac(key, region.toUtf8());
    key = hmac(key, "s3");
    key = hmac(key, "aws4_request");
    const QByteArray signature = hmac(key, stringToSign).toHex();
    return "AWS4-HMAC-SHA256 Credential=" + accessKey.toUtf8() + '/' + scope +
           ",SignedHeaders=" + signedHeaders(request.headers).names + ",Signature=" + signature;
}

// ---- endpoint --------------------------------------------------------------

S3ConnectionSettings StorageClientUtil::createMinioClient(const QString &endpoint, const QString &accessKey,
                                                          const QString &secretKey, const QString &bucket,
                                                          const QString &region) {
    // With bucket b, the endpoint b.h:9000/x is cut to h:9000/x; the slash is at 6 and the colon
    // at 1, which gives host h and port 9000. Anything from the slash on is dropped, and without a
    // scheme TLS is used.
    S3ConnectionSettings s;
    QString rest = endpoint;
    if (rest.startsWith(QStringLiteral("https://"))) {
        s.useTls = true;
        rest = rest.mid(8);
    } else if (rest.startsWith(QStringLiteral("http://"))) {
        s.useTls = false;
        rest = rest.mid(7);
    } else {
        s.useTls = true;
    }
    // A host that already begins with the bucket name means virtual-hosted style. The name is cut
    // off here and put back by hostHeader, so the path must then leave the bucket out.
    if (!bucket.isEmpty() && rest.startsWith(bucket + u'.')) {
        rest = rest.mid(bucket.size() + 1);
        s.virtualHosted = true;
    }
    const qsizetype slash = rest.indexOf(u'/');
    const qsizetype end = slash < 0 ? rest.size() : slash;
    const qsizetype colon = rest.indexOf(u':');
    // A colon after the first slash belongs to the path and does not start a port.
    if (colon < 0 || colon > end) {
        s.host = rest.left(end);
    } else {
        s.host = rest.left(colon);
        bool ok = false;
        const int port = rest.mid(colon + 1, end - colon - 1).toInt(&ok);
        if (!ok)
            throw ArgumentError(QStringLiteral("Invalid port in endpoint: ") + endpoint);
        if (port > 65535)
            throw ArgumentError(QStringLiteral("Invalid port: ") + QString::number(port));
        // A port of 0 or below is left unset, so the URL carries none and the scheme's default
        // applies.
        if (port >= 1)
            s.port = port;
    }
    // Each dot-separated label starts and ends with a letter, digit or underscore, and hyphens
    // stand only inside. An empty host fails this and the address test, so it is refused.
    static const QRegularExpression domain(QStringLiteral(
        "^[A-Za-z0-9_]([A-Za-z0-9_-]*[A-Za-z0-9_])?(\\.[A-Za-z0-9_]([A-Za-z0-9_-]*[A-Za-z0-9_])?)*$"));
    QHostAddress address;
    if (!domain.match(s.host).hasMatch() && !address.setAddress(s.host))
        throw ArgumentError(QStringLiteral("Invalid endpoint host: ") + s.host);
    // The region is part of the signed scope and cannot stay empty.
    s.region = region.isEmpty() ? QStringLiteral("us-east-1") : region;
    s.accessKey = accessKey;
    s.secretKey = secretKey;
    return s;
}

// ---- requests --------------------------------------------------------------

struct S3Client::Response {
    int status = 0;
    QByteArray body;
    // Kept for the headers: headObject reads the size from here.
    detail::HttpResponse raw;
};

S3Client::S3Client(S3ConnectionSettings settings)
    : _settings(std::move(settings)), _nam(zorv::newHttpClient().release()) {}

S3Client::~S3Client() { zorv::forgetEndedHttpClient(_nam); }

// Gives the authority for both the URL and the signed host header. An explicit port has to appear
// in both.
QString S3Client::hostHeader(const QString &bucket) const {
    QString host = _settings.virtualHosted ? bucket + u'.' + _settings.host : _settings.host;
    if (_settings.port)
        host += u':' + QString::number(*_settings.port);
    return host;
}

// The path for both the URL and the signature. For bucket b and key "a b/c" it is /b/a%20b/c in
// path style and /a%20b/c in virtual-hosted style. Slashes in the key stay as separators.
static QByteArray canonicalUri(const S3ConnectionSettings &s, const QString &bucket, const QString &key) {
    if (s.virtualHosted)
        return '/' + S3Signer::uriEncode(key, true);
    // Listings have no key and address the bucket itself, without a closing slash.
    if (key.isEmpty())
        return '/' + S3Signer::uriEncode(bucket, false);
    return '/' + S3Signer::uriEncode(bucket, false) + '/' + S3Signer::uriEncode(key, true);
}

QString S3Client::requestUrl(const QString &bucket, const QString &key, const QList<QPair<QString, QString>> &query) const {
    QString url = (_settings.useTls ? QStringLiteral("https://") : QStringLiteral("http://")) + hostHeader(bucket) +
                  QString::fromLatin1(canonicalUri(_settings, bucket, key));
    const QByteArray q = S3Signer::canonicalQuery(query);
    if (!q.isEmpty())
        url += u'?' + QString::fromLatin1(q);
    return url;
}

namespace {
struct ErrorBody {
    QString code;
    QString message;
};

// Takes the first non-empty Code and Message at any depth. A body that is empty or not XML ends
// the loop with a reader error, and whatever is still empty is filled in by toS3Error.
ErrorBody parseError(const QByteArray &body) {
    ErrorBody e;
    QXmlStreamReader reader(body);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            if (reader.name() == u"Code" && e.code.isEmpty())
                e.code = reader.readElementText();
            else if (reader.name() == u"Message" && e.message.isEmpty())
                e.message = reader.readElementText();
        }
    }
    return e;
}

S3Error toS3Error(int status, const QByteArray &body) {
    ErrorBody e = parseError(body);
    if (e.code.isEmpty()) {
        // Codes made from the status let callers treat a bodyless answer like one with a document:
        // 404 counts as missing and 501 starts the fallback to another request form.
        switch (status) {
        case 404: e.code = QStringLiteral("NotFound"); break;
        case 501: e.code = QStringLiteral("NotImplemented"); break;
        case 403: e.code = QStringLiteral("AccessDenied"); break;
        default: e.code = QStringLiteral("HTTP") + QString::number(status); break;
        }
    }
    if (e.message.isEmpty())
        e.message = QStringLiteral("HTTP status ") + QString::number(status);
    return S3Error(e.code, e.message, status);
}

S3ListPage parseList(const QByteArray &body) {
    S3ListPage page;
    QXmlStreamReader reader(body);
    // Names of the elements still open, outermost first; the last one is the parent of the element
    // being read.
    QStringList path;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = reader.name().toString();
            const QString parent = path.isEmpty() ? QString() : path.last();
            if (name == u"Key" && parent == u"Contents") {
                // readElementText also consumes the end tag. The name is therefore never pushed,
                // and the continue keeps the path from holding an element that will not be popped.
                page.keys << reader.readElementText();
                continue;
            }
            // The result also repeats the requested prefix in a Prefix element directly under its
            // root; the parent test keeps that one out of the folders.
            if (name == u"Prefix" && parent == u"CommonPrefixes") {
                page.commonPrefixes << reader.readElementText();
                continue;
            }
            if (parent == u"ListBucketResult") {
                if (name == u"IsTruncated") {
                    page.isTruncated = reader.readElementText().trimmed() == u"true";
                    continue;
                }
                if (name == u"NextMarker") {
                    page.nextMarker = reader.readElementText();
                    continue;
                }
                if (name == u"NextContinuationToken") {
                    page.nextContinuationToken = reader.readElementText();
                    continue;
                }
            }
            path << name;
        } else if (token == QXmlStreamReader::EndElement) {
            if (!path.isEmpty())
                path.removeLast();
        }
    }
    // A document that breaks off is an error even if some keys were read, since a short page would
    // look like a complete listing.
    if (reader.hasError())
        throw ZorvkeepError(QStringLiteral("无法解析对象列表: ") + reader.errorString());
    return page;
}
} // namespace

// Builds, signs and sends one request. With a bodyDevice the body argument is not used, and
// bodyHash must already hold the hex SHA-256 of the device's content.
QCoro::Task<S3Client::Response> S3Client::send(QByteArray method, QString bucket, QString key,
                                               QList<QPair<QString, QString>> query, QByteArray body,
                                               QList<QPair<QByteArray, QByteArray>> extraHeaders, int streamStatus,
                                               std::function<void(const QByteArray &chunk)> onData,
                                               QIODevice *bodyDevice, QByteArray bodyHash) {
    // One time value serves the x-amz-date header and the signature. Reading the clock twice could
    // give two different seconds.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray payloadHash = bodyDevice ? bodyHash : sha256Hex(body);
    S3Signer::Request sig;
    sig.method = method;
    sig.canonicalUri = canonicalUri(_settings, bucket, key);
    sig.query = query;
    sig.payloadHash = payloadHash;
    sig.headers = {{"host", hostHeader(bucket).toUtf8()},
                   {"x-amz-content-sha256", payloadHash},
                   {"x-amz-date", now.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1()}};
    // Extra headers join before signing, so a range header is covered by the signature.
    sig.headers += extraHeaders;
    const QByteArray authorization =
        S3Signer::authorization(sig, now, _settings.region, _settings.accessKey, _settings.secretKey);

    QNetworkRequest request =
        detail::makeRequest(QUrl::fromEncoded(requestUrl(bucket, key, query).toUtf8(), QUrl::StrictMode),
                            _settings.transferTimeout);
    // Every signed header is sent with its signed value. Authorization, Content-Type and
    // Content-Length are set afterwards and are not part of the signature.
    for (const auto &h : sig.headers)
        request.setRawHeader(h.first == "host" ? QByteArray("Host") : h.first, h.second);
    request.setRawHeader("Authorization", authorization);
    if (method == "PUT")
        request.setRawHeader("Content-Type", "application/octet-stream");
    if (bodyDevice)
        request.setHeader(QNetworkRequest::ContentLengthHeader, bodyDevice->size());
    auto raw = co_await detail::sendRequest(*_nam, request, method, body, streamStatus, std::move(onData), bodyDevice);
    Response r;
    r.status = raw.status;
    r.body = raw.body;
    r.raw = std::move(raw);
    co_return r;
}

// Any 2xx status is success; otherwise the body is read as an error document.
QCoro::Task<> S3Client::putObject(QString bucket, QString key, QByteArray data) {
    auto r = co_await send("PUT", bucket, key, {}, data, {});
    if (r.status < 200 || r.status >= 300)
        throw toS3Error(r.status, r.body);
}

QCoro::Task<> S3Client::putObjectFromFile(QString bucket, QString key, QString localPath) {
    // The hash goes into a signed header, which is sent ahead of the body, so the file is read
    // once for the digest and again for the upload.
    const QByteArray digest = co_await Sha256Util::sha256FileDigest(localPath);
    const QByteArray hash = digest.toHex();
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("无法读取文件: ") + file.errorString(), localPath);
    // The file object lives in this coroutine's frame and so stays open until the request has
    // ended, as Qt requires of an upload device.
    auto r = co_await send("PUT", bucket, key, {}, {}, {}, 0, {}, &file, hash);
    if (r.status < 200 || r.status >= 300)
        throw toS3Error(r.status, r.body);
}

QCoro::Task<QByteArray> S3Client::getObject(QString bucket, QString key, std::optional<QPair<qint64, qint64>> range) {
    QList<QPair<QByteArray, QByteArray>> extra;
    // The pair is offset and length, while the header wants first and last byte: (0, 10) becomes
    // bytes=0-9. A length of 0 would give bytes=0--1, so callers handle empty objects beforehand.
    if (range)
        extra.append({"range", "bytes=" + QByteArray::number(range->first) + '-' +
                                   QByteArray::number(range->first + range->second - 1)});
    auto r = co_await send("GET", bucket, key, {}, {}, extra);
    if (r.status != 200 && r.status != 206)
        throw toS3Error(r.status, r.body);
    co_return r.body;
}

QCoro::Task<> S3Client::getObjectStreamed(QString bucket, QString key,
                                          std::function<void(const QByteArray &chunk)> onData,
                                          std::optional<QPair<qint64, qint64>> range) {
    QList<QPair<QByteArray, QByteArray>> extra;
    if (range)
        extra.append({"range", "bytes=" + QByteArray::number(range->first) + '-' +
                                   QByteArray::number(range->first + range->second - 1)});
    // Only this status feeds onData, so an error document never gets into the caller's data. A
    // range request that is answered with 200 is refused as well, and none of its body is passed
    // on.
    const int expected = range ? 206 : 200;
    auto r = co_await send("GET", bucket, key, {}, {}, extra, expected, std::move(onData));
    if (r.status != expected)
        throw toS3Error(r.status, r.body);
}

QCoro::Task<qint64> S3Client::headObject(QString bucket, QString key) {
    auto r = co_await send("HEAD", bucket, key, {}, {}, {});
    // A HEAD answer has no body, so the error code comes from the status alone, for example
    // NotFound for 404.
    if (r.status != 200)
        throw toS3Error(r.status, r.body);
    bool ok = false;
    const qint64 size = r.raw.header("Content-Length").toLongLong(&ok);
    // An absent header reads as empty text, fails the conversion and is reported, so it is not
    // mistaken for an object of size 0.
    if (!ok)
        throw S3Error(QStringLiteral("InvalidResponse"), QStringLiteral("HeadObject 没有 Content-Length"), r.status);
    co_return size;
}

QCoro::Task<> S3Client::deleteObject(QString bucket, QString key) {
    auto r = co_await send("DELETE", bucket, key, {}, {}, {});
    if (r.status < 200 || r.status >= 300)
        throw toS3Error(r.status, r.body);
}

// The older listing form, which goes on after a marker. An empty delimiter asks for keys at every
// depth, and an empty marker starts at the first page.
QCoro::Task<S3ListPage> S3Client::listObjects(QString bucket, QString prefix, QString delimiter, QString marker) {
    QList<QPair<QString, QString>> query{{QStringLiteral("prefix"), prefix}};
    if (!delimiter.isEmpty())
        query.append({QStringLiteral("delimiter"), delimiter});
    if (!marker.isEmpty())
        query.append({QStringLiteral("marker"), marker});
    auto r = co_await send("GET", bucket, QString(), query, {}, {});
    if (r.status != 200)
        throw toS3Error(r.status, r.body);
    co_return parseList(r.body);
}

// The newer form, chosen by list-type=2. The token must be the one from the page before, asked for
// with the same prefix and delimiter.
QCoro::Task<S3ListPage> S3Client::listObjectsV2(QString bucket, QString prefix, QString delimiter,
                                                QString continuationToken) {
    QList<QPair<QString, QString>> query{{QStringLiteral("list-type"), QStringLiteral("2")},
                                         {QStringLiteral("prefix"), prefix}};
    if (!delimiter.isEmpty())
        query.append({QStringLiteral("delimiter"), delimiter});
    if (!continuationToken.isEmpty())
        query.append({QStringLiteral("continuation-token"), continuationToken});
    auto r = co_await send("GET", bucket, QString(), query, {}, {});
    if (r.status != 200)
        throw toS3Error(r.status, r.body);
    co_return parseList(r.body);
}

} // namespace zorvkeep
