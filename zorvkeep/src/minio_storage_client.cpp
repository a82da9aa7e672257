/*
 * Presents an S3 bucket as a tree of files and folders, on top of S3Client. Paths become object
 * keys through objectKey and folderPrefix, and folders exist only as key prefixes or as empty
 * objects whose key ends in a slash. Servers differ in what they support, so several methods try
 * one request form and, on a "not implemented" answer, a second one. S3Error codes decide between
 * that fallback, a missing object and a real failure, which is passed on.
 */
#include "zorvkeep/minio_storage_client.h"

#include "zorvkeep/file_utils.h"
#include "zorvkeep/zorvkeep_error.h"

#include <QSaveFile>

namespace zorvkeep {

namespace {
// The settings built from the endpoint carry no timeout of the caller's, so it is put in before
// S3Client takes them.
S3ConnectionSettings withTimeout(S3ConnectionSettings settings, std::chrono::milliseconds transferTimeout) {
    settings.transferTimeout = transferTimeout;
    return settings;
}
} // namespace

// The parameter bucket is moved from, so the settings are built from the member _bucket, which
// therefore has to be initialised before _client.
MinioStorageClient::MinioStorageClient(const QString &endpoint, const QString &accessKey, const QString &secretKey,
                                       QString bucket, const QString &region, std::chrono::milliseconds transferTimeout)
    : _bucket(std::move(bucket)),
      _client(std::make_unique<S3Client>(withTimeout(
          StorageClientUtil::createMinioClient(endpoint, accessKey, secretKey, _bucket, region), transferTimeout))) {}

MinioStorageClient::~MinioStorageClient() = default;

// Turns \docs\a.txt into docs/a.txt. Only one leading slash is removed, and the root becomes an
// empty key.
QString MinioStorageClient::objectKey(const QString &path) {
    QString p = path;
    p.replace(u'\\', u'/');
    if (p.startsWith(u'/'))
        p.remove(0, 1);
    return p;
}

// The closing slash keeps docs from also matching docs2/a.txt. The root stays an empty prefix,
// which matches every key in the bucket.
QString MinioStorageClient::folderPrefix(const QString &path) {
    const QString key = objectKey(path);
    return key.isEmpty() || key.endsWith(u'/') ? key : key + u'/';
}

// Some servers use a code of their own and say it only in the message, so the text is searched as
// well.
bool MinioStorageClient::isNotImplementedError(const S3Error &error) {
    return error.code() == u"NotImplemented" || error.code() == u"NotImplementedException" ||
           error.s3Message().toLower().contains(QStringLiteral("not implemented"));
}

// NotFound is the code toS3Error gives a 404 without an error document, as after a HEAD request,
// which has no body.
static bool isMissing(const S3Error &e) { return e.code() == u"NoSuchKey" || e.code() == u"NotFound"; }

namespace {
// One listing entry from a raw key or common prefix; names that would not stay
// one plain segment are passed over.
void addListEntry(const QString &raw, const QString &prefix, const QString &requested, QSet<QString> &seen,
                  QList<ZorvkeepStorageFile> &out) {
    QString n = MinioStorageClient::objectKey(raw);
    // The folder's own marker object, such as docs/ when docs is listed, is not one of its
    // entries.
    if (n == prefix || n == requested)
        return;
    const QString rest = n.startsWith(prefix) ? n.mid(prefix.size()) : n;
    const bool isDir = n.endsWith(u'/') || rest.contains(u'/');
    if (!FileUtils::isSafeName(rest.section(u'/', 0, 0)))
        return;
    // With prefix docs/, a raw docs/sub/a.txt has the rest sub/a.txt and is reduced to the folder
    // docs/sub. This covers a server that returns nested keys in spite of the delimiter.
    if (isDir && !n.endsWith(u'/'))
        n = prefix + rest.section(u'/', 0, 0);
    if (n.endsWith(u'/') && n.size() > 1)
        n.chop(1);
    // The same folder can come from several keys, or as a key and a common prefix, on one page or
    // on different ones; the set is shared by all pages.
    if (seen.contains(n))
        return;
    seen.insert(n);
    out.append({n, isDir});
}
} // namespace

// Follows the pages of one listing form until a page is not truncated. The cursor is a marker in
// the first form and a continuation token in the second, and the two cannot be exchanged.
QCoro::Task<QList<ZorvkeepStorageFile>> MinioStorageClient::listWith(bool v2, QString prefix, QString requested) {
    QList<ZorvkeepStorageFile> out;
    QSet<QString> seen;
    QString cursor;
    while (true) {
        S3ListPage page;
        if (v2)
            page = co_await _client->listObjectsV2(_bucket, prefix, QStringLiteral("/"), cursor);
        else
            page = co_await _client->listObjects(_bucket, prefix, QStringLiteral("/"), cursor);
        for (const QString &k : page.keys)
            addListEntry(k, prefix, requested, seen, out);
        for (const QString &p : page.commonPrefixes)
            addListEntry(p, prefix, requested, seen, out);
        if (!page.isTruncated)
            break;
        QString next;
        if (v2) {
            next = page.nextContinuationToken;
        } else {
            next = page.nextMarker;
            // Without a NextMarker the greatest name on the page serves as one, since a listing
            // goes on after its marker: keys a/1 and a/3 with the prefix a/2/ give a/3.
            if (next.isEmpty()) {
                for (const QString &k : page.keys + page.commonPrefixes)
                    next = std::max(next, k);
            }
        }
        // A truncated page without a way on would loop for ever.
        if (next.isEmpty() || next == cursor)
            throw S3Error(QStringLiteral("InvalidResponse"), QStringLiteral("分页列表没有后续标记"), 200);
        cursor = next;
    }
    co_return out;
}

QCoro::Task<QList<ZorvkeepStorageFile>> MinioStorageClient::listFiles(QString path) {
    const QString prefix = folderPrefix(path);
    const QString requested = objectKey(path);
    // C++ allows no co_await inside a catch handler, so the handler only sets this flag and the
    // second attempt runs after it. The other methods with a fallback do the same.
    bool fallback = false;
    try {
        {
            auto value = co_await listWith(false, prefix, requested);
            co_return value;
        }
    } catch (const S3Error &e) {
        if (!isNotImplementedError(e))
            throw;
        fallback = true;
    }
    if (fallback) {
        try {
            {
                auto value = co_await listWith(true, prefix, requested);
                co_return value;
            }
        } catch (const S3Error &e) {
            if (isMissing(e))
                co_return QList<ZorvkeepStorageFile>{};
            throw;
        }
    }
    co_return QList<ZorvkeepStorageFile>{};
}

// Creates nothing: it lists the bucket's root and drops the result. An S3Error other than "not
// implemented" is rethrown as an HttpError naming status, code and bucket; other exceptions pass
// through unchanged.
QCoro::Task<> MinioStorageClient::ensureBaseFolder() {
    // Without this check a wrong access key or secret passed the set-up and failed every
    // later request instead.
    std::optional<S3Error> refused;
    bool fallback = false;
    try {
        co_await _client->listObjects(_bucket, QString(), QStringLiteral("/"), QString());
        co_return;
    } catch (const S3Error &e) {
        if (isNotImplementedError(e))
            fallback = true;
        else
            refused = e;
    }
    if (fallback) {
        try {
            co_await _client->listObjectsV2(_bucket, QString(), QStringLiteral("/"), QString());
            co_return;
        } catch (const S3Error &e) {
            // A server that lists in neither form cannot be checked here; its writes will tell.
            if (isNotImplementedError(e))
                co_return;
            refused = e;
        }
    }
    if (refused)
        throw HttpError(QStringLiteral("无法访问同步文件夹: ") + QString::number(refused->statusCode()) + u' ' +
                            refused->code() + QStringLiteral(", Bucket: ") + _bucket,
                        refused->statusCode());
}

// A missing object gives nullopt, while an existing empty one gives an empty array; callers can
// tell the two apart.
QCoro::Task<std::optional<QByteArray>> MinioStorageClient::readFile(QString path) {
    const QString key = objectKey(path);
    bool fallback = false;
    try {
        {
            auto value = co_await _client->getObject(_bucket, key);
            co_return value;
        }
    } catch (const S3Error &e) {
        if (isMissing(e))
            co_return std::nullopt;
        if (!isNotImplementedError(e))
            throw;
        fallback = true;
    }
    if (fallback) {
        try {
            const qint64 size = co_await _client->headObject(_bucket, key);
            // An empty object has no valid byte range, so it is answered without a second request.
            // For 10 bytes, the pair (0, 10) below asks for bytes 0 to 9.
            if (size == 0)
                co_return QByteArray();
            {
                auto value = co_await _client->getObject(_bucket, key, QPair<qint64, qint64>(0, size));
                co_return value;
            }
        } catch (const S3Error &e) {
            if (isMissing(e))
                co_return std::nullopt;
            throw;
        }
    }
    co_return std::nullopt;
}

// Only "not implemented" is turned into a ZorvkeepError with the server's message. Other S3Errors
// keep their type and code.
QCoro::Task<> MinioStorageClient::writeFile(QString path, QByteArray data) {
    bool unsupported = false;
    QString message;
    try {
        co_await _client->putObject(_bucket, objectKey(path), data);
    } catch (const S3Error &e) {
        if (!isNotImplementedError(e))
            throw;
        unsupported = true;
        message = e.s3Message();
    }
    if (unsupported)
        throw ZorvkeepError(QStringLiteral("当前存储服务不支持此操作(写入文件): ") + message);
}

// Same error rules as writeFile, but the content is read from the local file during the upload and
// not held in memory.
QCoro::Task<> MinioStorageClient::uploadFile(QString remotePath, QString localPath) {
    bool unsupported = false;
    QString message;
    try {
        co_await _client->putObjectFromFile(_bucket, objectKey(remotePath), localPath);
    } catch (const S3Error &e) {
        if (!isNotImplementedError(e))
            throw;
        unsupported = true;
        message = e.s3Message();
    }
    if (unsupported)
        throw ZorvkeepError(QStringLiteral("当前存储服务不支持此操作(写入文件): ") + message);
}

QCoro::Task<> MinioStorageClient::downloadFile(QString remotePath, QString localPath) {
    const QString key = objectKey(remotePath);
    // QSaveFile puts its temporary file beside the target, so the folder must exist before open.
    // Any exception before commit drops the temporary file and leaves an existing local file as it
    // was.
    FileUtils::createParentDir(localPath);
    // Streamed into the file, which replaces the local one only when whole.
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileSystemError(QStringLiteral("无法写入文件: ") + file.errorString(), localPath);
    auto onData = [&file, localPath](const QByteArray &chunk) {
        if (file.write(chunk) != chunk.size())
            throw FileSystemError(QStringLiteral("无法写入文件: ") + file.errorString(), localPath);
    };
    bool fallback = false;
    try {
        co_await _client->getObjectStreamed(_bucket, key, onData);
    } catch (const S3Error &e) {
        if (isMissing(e))
            throw ZorvkeepError(QStringLiteral("文件不存在: ") + remotePath);
        if (!isNotImplementedError(e))
            throw;
        fallback = true;
    }
    // The refused first attempt wrote nothing, because chunks reach onData only under the expected
    // status. The ranged attempt therefore starts on an empty file.
    if (fallback) {
        qint64 size = 0;
        try {
            size = co_await _client->headObject(_bucket, key);
        } catch (const S3Error &e) {
            if (isMissing(e))
                throw ZorvkeepError(QStringLiteral("文件不存在: ") + remotePath);
            throw;
        }
        // For an empty object no request is made, and the commit below produces an empty file.
        if (size > 0)
            co_await _client->getObjectStreamed(_bucket, key, onData, QPair<qint64, qint64>(0, size));
    }
    if (!file.commit())
        throw FileSystemError(QStringLiteral("无法写入文件: ") + file.errorString(), localPath);
}

QCoro::Task<> MinioStorageClient::deleteFile(QString path) {
    try {
        co_await _client->deleteObject(_bucket, objectKey(path));
    } catch (const S3Error &e) {
        // An object that is already gone counts as deleted, so a repeated call succeeds.
        if (e.code() != u"NoSuchKey")
            throw;
    }
}

// Stores an empty object under the key with a closing slash, docs/ for docs. A server that refuses
// this is tolerated, since a folder also shows up through the keys below it.
QCoro::Task<> MinioStorageClient::createFolder(QString path) {
    QString key = objectKey(path);
    if (!key.endsWith(u'/'))
        key += u'/';
    try {
        co_await _client->putObject(_bucket, key, QByteArray());
    } catch (const S3Error &e) {
        if (!isNotImplementedError(e))
            throw;
    }
}

QCoro::Task<> MinioStorageClient::deleteFolder(QString path) {
    const QString prefix = folderPrefix(path);
    QStringList keys;
    try {
        QString token;
        while (true) {
            // No delimiter is passed, so keys at every depth come back. They are all collected
            // before the first delete, so that deleting does not shift the pages still to be read.
            S3ListPage page = co_await _client->listObjectsV2(_bucket, prefix, QString(), token);
            keys += page.keys;
            if (!page.isTruncated || page.nextContinuationToken.isEmpty() || page.nextContinuationToken == token)
                break;
            token = page.nextContinuationToken;
        }
    } catch (const S3Error &e) {
        if (!isMissing(e))
            throw;
    }
    for (const QString &k : keys)
        co_await deleteFile(k);
    // The marker object may not have been in the listing, so it is deleted by name. With an empty
    // prefix the key would be empty and, in path style, the request would address the bucket
    // itself.
    if (!prefix.isEmpty()) {
        try {
            co_await _client->deleteObject(_bucket, prefix);
        } catch (const S3Error &e) {
            if (!isMissing(e))
                throw;
        }
    }
}

} // namespace zorvkeep
