/*
 * Stores, lists, reads and deletes files on a WebDAV server through coroutines that share one
 * network client. A path is turned into an encoded URL, the time-out and login are added to the
 * request, and the status of the answer decides between a result and an HttpError. Writes first
 * make the parent folders with MKCOL and fall back to making the base folder when the server
 * reports a missing parent. Listings and folder checks parse the PROPFIND XML into a small tree
 * that is searched by DAV: names.
 */
#include "zorvkeep/webdav_storage_client.h"

#include "zorvkeep/http_util.h"
#include "zorvkeep/file_utils.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvline_shared/http_handles.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

namespace zorvkeep {

namespace {

const QString kDav = QStringLiteral("DAV:");

// A small element tree of the answer, enough for the namespace-aware search.
struct XmlNode {
    QString ns;
    QString name;
    QString text; // all descendant text
    std::vector<std::unique_ptr<XmlNode>> children;

    // Looks at direct children only and gives the first DAV: match or null, so a same-named
    // element deeper down or in another namespace is not taken.
    const XmlNode *child(const QString &n) const {
        for (const auto &c : children) {
            if (c->ns == kDav && c->name == n)
                return c.get();
        }
        return nullptr;
    }
    // Searches the whole subtree in document order, also below a match. The pointers stay owned by
    // the tree, so the root must outlive the list.
    void collect(const QString &n, std::vector<const XmlNode *> &out) const {
        for (const auto &c : children) {
            if (c->ns == kDav && c->name == n)
                out.push_back(c.get());
            c->collect(n, out);
        }
    }
};

// Builds the tree with a stack of open elements: a start tag is added under the stack's top and
// pushed, an end tag pops. The returned root is a nameless holder above the document element.
// Malformed XML throws, so no partial tree gets out.
std::unique_ptr<XmlNode> parseXml(const QByteArray &body) {
    QXmlStreamReader reader(body);
    auto root = std::make_unique<XmlNode>();
    std::vector<XmlNode *> stack{root.get()};
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto node = std::make_unique<XmlNode>();
            node->ns = reader.namespaceUri().toString();
            node->name = reader.name().toString();
            // The raw pointer stays valid after the move: the node lives on the heap, and a
            // growing vector moves only the unique_ptr.
            XmlNode *raw = node.get();
            stack.back()->children.push_back(std::move(node));
            stack.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            // The holder at the bottom is never popped, so stack.back() has a node to give.
            if (stack.size() > 1)
                stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Text may arrive in several runs; each is appended to all open elements, which is how
            // an outer element gets the text of its inner ones.
            for (XmlNode *n : stack)
                n->text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        throw ZorvkeepError(QStringLiteral("无法解析 PROPFIND 响应: ") + reader.errorString());
    return root;
}

// Gives the text back unchanged when the decoded bytes are not valid UTF-8, rather than a name
// with replacement characters: "a%20b" becomes "a b", while "%FF" stays "%FF".
QString percentDecode(const QString &text) {
    const QByteArray raw = QByteArray::fromPercentEncoding(text.toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(raw);
    return decoder.hasError() ? text : decoded;
}

QString cut200(const QString &text) { return text.size() > 200 ? text.left(200) : text; }

// A Depth 0 PROPFIND answer that says its resource is a collection.
bool isCollectionAnswer(const QByteArray &body) {
    std::unique_ptr<XmlNode> root;
    try {
        root = parseXml(body);
    } catch (const ZorvkeepError &) {
        // An answer that can't be parsed proves nothing, so makeCollection keeps the status it
        // already has.
        return false;
    }
    std::vector<const XmlNode *> types;
    root->collect(QStringLiteral("resourcetype"), types);
    for (const XmlNode *type : types)
        if (type->child(QStringLiteral("collection")))
            return true;
    return false;
}

} // namespace

WebDAVStorageClient::WebDAVStorageClient(QString url, std::optional<QString> username, std::optional<QString> password,
                                         std::chrono::milliseconds transferTimeout)
    : _url(std::move(url)), _username(std::move(username)), _password(std::move(password)),
      _transferTimeout(transferTimeout), _nam(zorv::newHttpClient().release()) {}

WebDAVStorageClient::~WebDAVStorageClient() { zorv::forgetEndedHttpClient(_nam); }

// Turns backslashes into slashes and drops one leading slash, so that the result can follow a base
// ending in "/": "\a\b" becomes "a/b".
QString WebDAVStorageClient::normalizePath(const QString &path) {
    QString p = path;
    p.replace(u'\\', u'/');
    if (p.startsWith(u'/'))
        p.remove(0, 1);
    return p;
}

QString WebDAVStorageClient::fullUrl(const QString &path) const {
    // Each segment goes out as its literal name: an encoded "%2e%2e" or "%2f" in a name must
    // not become ".." or "/" at the server.
    const QStringList segments = normalizePath(path).split(u'/');
    QString p;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            p += u'/';
        // The percent sign is encoded too, so a literal "%2e" goes out as "%252e" and the server
        // decodes it back to the name itself.
        p += QString::fromLatin1(QUrl::toPercentEncoding(segments[i]));
    }
    // A slash is added only when the configured URL lacks one: a base ending in "/dav" and the
    // path "a b/c" give "/dav/a%20b/c". An empty path gives the base with its slash.
    return _url.endsWith(u'/') ? _url + p : _url + u'/' + p;
}

// Both parts are needed; with either one missing, requests go out without a login. User "u" with
// password "p" gives "Basic dTpw", the Base64 of "u:p".
std::optional<QByteArray> WebDAVStorageClient::authorizationHeader() const {
    if (!_username || !_password)
        return std::nullopt;
    return QByteArray("Basic ") + (*_username + u':' + *_password).toUtf8().toBase64();
}

QByteArray WebDAVStorageClient::propfindBody() {
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<propfind xmlns=\"DAV:\">\n"
                             "  <prop>\n"
                             "    <resourcetype/>\n"
                             "    <displayname/>\n"
                             "    <getcontentlength/>\n"
                             "  </prop>\n"
                             "</propfind>");
}

// Being nested, it may read the client's private time-out and login. The requests of this client
// are built through it, so a new kind of request should be too, or it would lack both.
class WebDAVStorageClient::RequestBuilder {
public:
    static QNetworkRequest make(const WebDAVStorageClient &c, const QString &url) {
        QNetworkRequest r = detail::makeRequest(QUrl(url), c._transferTimeout);
        if (auto auth = c.authorizationHeader())
            r.setRawHeader("Authorization", *auth);
        return r;
    }
};

// Returns the status instead of throwing, because some callers act on a 409 (parent missing)
// before giving up. They take 201 (made) and 405 (there already) as success.
QCoro::Task<int> WebDAVStorageClient::makeCollection(QString url) {
    if (!url.endsWith(u'/'))
        url += u'/';
    auto res = co_await detail::sendRequest(*_nam, RequestBuilder::make(*this, url), "MKCOL");
    // Another request (of this device or another) may have made the folder between the server's
    // look and its own attempt: Apache answers such a loser 403 ("File exists"). A refusal other
    // than a missing parent (409) counts as "there already" (405) when the folder is there now.
    if (res.status >= 400 && res.status != 405 && res.status != 409) {
        const detail::HttpResponse look = co_await propfind(url, "0");
        if (look.status == 207 && isCollectionAnswer(look.body))
            co_return 405;
    }
    // Any other outcome of the look keeps the first status, so a true 403 still reaches the
    // caller.
    co_return res.status;
}

// Makes one level only: a missing parent ends in an HttpError with status 409, while a folder that
// is there already counts as success.
QCoro::Task<> WebDAVStorageClient::createFolder(QString path) {
    const int status = co_await makeCollection(fullUrl(path));
    if (status != 201 && status != 405)
        throw HttpError(QStringLiteral("创建文件夹失败: ") + QString::number(status), status);
}

// Depth "0" asks about the resource itself, "1" also about its direct children. The status is not
// checked here; callers look for 207 and treat the others in their own way.
QCoro::Task<detail::HttpResponse> WebDAVStorageClient::propfind(QString url, QByteArray depth) {
    QNetworkRequest request = RequestBuilder::make(*this, url);
    request.setRawHeader("Depth", depth);
    request.setRawHeader("Content-Type", "application/xml; charset=utf-8");
    detail::HttpResponse res = co_await detail::sendRequest(*_nam, request, "PROPFIND", propfindBody());
    co_return res;
}

// Looks before it creates: 207 means there is nothing to do, and only a 404 leads to creation.
// Other statuses, such as 401, throw, so a refused login is not followed by MKCOL requests.
QCoro::Task<> WebDAVStorageClient::ensureBaseFolder() {
    QString base = _url;
    if (!base.endsWith(u'/'))
        base += u'/';
    const detail::HttpResponse res = co_await propfind(base, "0");
    if (res.status == 207)
        co_return;
    if (res.status != 404)
        throw HttpError(QStringLiteral("无法访问同步文件夹: ") + QString::number(res.status) + QStringLiteral(", URL: ") +
                            detail::urlForMessages(base),
                        res.status);
    co_await createBaseCollection(base);
}

// MKCOL answers 409 while the parent is missing: the parent is made first, up to the server's root.
QCoro::Task<> WebDAVStorageClient::createBaseCollection(QString url) {
    int status = co_await makeCollection(url);
    if (status == 409) {
        QUrl parent(url);
        QString path = parent.path(QUrl::FullyEncoded);
        // The url must end in "/", as the last character is cut unseen. "/dav/a/b/" becomes
        // "/dav/a/b" and then "/dav/a/", again with its slash for the next round. From "/dav/"
        // only "/" is left, so the recursion ends there and the 409 is thrown.
        path.chop(1); // the trailing "/"
        path.truncate(path.lastIndexOf(u'/') + 1);
        if (path.size() > 1) {
            // The path stays percent-encoded from reading to writing, so an encoded character in a
            // folder name is not decoded on the way.
            parent.setPath(path, QUrl::TolerantMode);
            co_await createBaseCollection(parent.toString(QUrl::FullyEncoded));
            // The parent is there now, or the call above would have thrown, so the folder is tried
            // once more.
            status = co_await makeCollection(url);
        }
    }
    if (status != 201 && status != 405)
        throw HttpError(QStringLiteral("无法创建同步文件夹: ") + QString::number(status) + QStringLiteral(", URL: ") +
                            detail::urlForMessages(url),
                        status);
}

// The path is taken by value so that it lives in the coroutine frame: it is used again after the
// co_await, when a reference to the caller's string could dangle.
QCoro::Task<QList<ZorvkeepStorageFile>> WebDAVStorageClient::listFiles(QString path) {
    QString url = fullUrl(path);
    if (!url.endsWith(u'/'))
        url += u'/';
    const detail::HttpResponse res = co_await propfind(url, "1");
    if (res.status != 207)
        throw HttpError(QStringLiteral("列出文件失败: ") + QString::number(res.status) + QStringLiteral(", URL: ") +
                            detail::urlForMessages(url) +
                            QStringLiteral(", 响应: ") + cut200(QString::fromUtf8(res.body)),
                        res.status);
    co_return parseListing(res.body, url, path);
}

// Turns the multistatus body into entries named relative to the requested path. The folder itself,
// hrefs outside it, names that fail the check and repeats are left out without an error; only
// unreadable XML throws.
QList<ZorvkeepStorageFile> WebDAVStorageClient::parseListing(const QByteArray &body, const QString &requestUrl,
                                                             const QString &requestedPath) {
    const auto root = parseXml(body);
    // The request path is compared in decoded form, like the hrefs, since a server may encode the
    // same name differently. For "/dav/a%20b/" the prefix becomes "/dav/a b/" and prefixBare
    // "/dav/a b"; for the server's root both are "/".
    QString requestPath = QUrl(requestUrl).path(QUrl::FullyDecoded);
    if (requestPath.size() > 1 && requestPath.endsWith(u'/'))
        requestPath.chop(1);
    if (requestPath.startsWith(u'/'))
        requestPath.remove(0, 1);
    QString prefix = requestPath;
    if (!prefix.startsWith(u'/'))
        prefix.prepend(u'/');
    if (!prefix.endsWith(u'/'))
        prefix.append(u'/');
    const QString prefixBare = prefix.size() > 1 ? prefix.left(prefix.size() - 1) : prefix;

    QString base = normalizePath(requestedPath);
    if (!base.isEmpty() && !base.endsWith(u'/'))
        base += u'/';

    std::vector<const XmlNode *> responses;
    root->collect(QStringLiteral("response"), responses);
    QSet<QString> seen;
    QList<ZorvkeepStorageFile> out;
    for (const XmlNode *response : responses) {
        const XmlNode *hrefNode = response->child(QStringLiteral("href"));
        if (!hrefNode || hrefNode->text.trimmed().isEmpty())
            continue;
        QString href = percentDecode(hrefNode->text.trimmed());
        // An href may be a full URL or just a path. A scheme marks the first kind, which is cut
        // down to its path before the comparison.
        const QUrl asUrl(href);
        if (asUrl.isValid() && !asUrl.scheme().isEmpty())
            href = asUrl.path(QUrl::FullyDecoded);
        if (href.isEmpty())
            continue;
        if (!href.startsWith(u'/'))
            href.prepend(u'/');
        // A Depth 1 answer also holds the folder itself, with or without its trailing slash, hence
        // the two comparisons.
        if (href == prefix || href == prefixBare || !href.startsWith(prefix))
            continue;
        const QString rest = href.mid(prefix.size());
        if (rest.isEmpty())
            continue;
        const QStringList parts = rest.split(u'/');
        if (parts.size() >= 2 && !parts.last().isEmpty())
            continue;
        // The name comes from the server: it must stay one plain segment.
        if (!FileUtils::isSafeName(parts.first()))
            continue;
        // The trailing slash is the first guess, and it stands when no propstat below can tell.
        bool isDir = href.endsWith(u'/');
        for (const auto &c : response->children) {
            if (c->ns != kDav || c->name != u"propstat")
                continue;
            const XmlNode *status = c->child(QStringLiteral("status"));
            const XmlNode *prop = c->child(QStringLiteral("prop"));
            const XmlNode *type = prop ? prop->child(QStringLiteral("resourcetype")) : nullptr;
            // A propstat with another status names properties the server did not deliver, so its
            // resourcetype says nothing about the entry.
            if (!status || !status->text.contains(QStringLiteral("200")) || !type)
                continue;
            isDir = type->child(QStringLiteral("collection")) != nullptr || href.endsWith(u'/');
            break;
        }
        // Without the trailing slash "/dav/x" and "/dav/x/" share one key; the first one listed
        // wins.
        QString key = href;
        if (key.size() > 1 && key.endsWith(u'/'))
            key.chop(1);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        // Joined onto the caller's path, not the server's: asking for "a" and finding "b/" gives
        // "a/b/", and then "a/b" after the cut.
        QString entry = base + rest;
        if (entry.size() > 1 && entry.endsWith(u'/'))
            entry.chop(1);
        out.append({entry, isDir});
    }
    return out;
}

// A missing file is an ordinary result, nullopt, and differs from an empty file, which gives an
// empty array. Statuses other than 200 and 404 throw.
QCoro::Task<std::optional<QByteArray>> WebDAVStorageClient::readFile(QString path) {
    auto res = co_await detail::sendRequest(*_nam, RequestBuilder::make(*this, fullUrl(path)), "GET");
    if (res.status == 200)
        co_return res.body;
    if (res.status == 404)
        co_return std::nullopt;
    throw HttpError(QStringLiteral("读取文件失败: ") + QString::number(res.status) + QStringLiteral(", 响应: ") +
                        cut200(QString::fromUtf8(res.body)),
                    res.status);
}

// Goes from the outermost folder inwards, as MKCOL makes one level at a time. For "a/b/c.txt" it
// makes "a" and then "a/b"; the last segment is the file and is dropped. A path without folders
// sends no request, so the base folder is not checked then.
QCoro::Task<> WebDAVStorageClient::ensureParentDirsExist(QString path) {
    QStringList segments = normalizePath(path).split(u'/');
    segments.removeLast();
    QString folder;
    for (const QString &segment : segments) {
        if (segment.isEmpty())
            continue;
        const bool first = folder.isEmpty();
        folder = first ? segment : folder + u'/' + segment;
        int status = co_await makeCollection(fullUrl(folder));
        // Only the first level has the base folder as its parent, so a 409 there leads to the base
        // check and one retry. Deeper down the parent was just confirmed, and a 409 is thrown.
        if (status == 409 && first) {
            // The base folder itself is missing (gone since the set-up, or never checked).
            co_await ensureBaseFolder();
            status = co_await makeCollection(fullUrl(folder));
        }
        if (status != 201 && status != 405)
            throw HttpError(QStringLiteral("创建文件夹失败: ") + QString::number(status), status);
    }
}

// The parents come first, because a PUT does not make missing folders. 201 means a new file, 204 a
// replaced one.
QCoro::Task<> WebDAVStorageClient::writeFile(QString path, QByteArray data) {
    co_await ensureParentDirsExist(path);
    QNetworkRequest request = RequestBuilder::make(*this, fullUrl(path));
    request.setRawHeader("Content-Type", "application/octet-stream");
    auto res = co_await detail::sendRequest(*_nam, request, "PUT", data);
    if (res.status != 201 && res.status != 204)
        throw HttpError(QStringLiteral("写入文件失败: ") + QString::number(res.status), res.status);
}

QCoro::Task<> WebDAVStorageClient::uploadFile(QString remotePath, QString localPath) {
    co_await ensureParentDirsExist(remotePath);
    // The body streams from the file: blocks may be far larger than memory should hold.
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("无法读取文件: ") + file.errorString(), localPath);
    QNetworkRequest request = RequestBuilder::make(*this, fullUrl(remotePath));
    request.setRawHeader("Content-Type", "application/octet-stream");
    // The length is taken from the open file, since the body is handed over as a device and not as
    // bytes.
    request.setHeader(QNetworkRequest::ContentLengthHeader, file.size());
    // The file is a local of the coroutine, so it stays open while the request is suspended.
    auto res = co_await detail::sendRequest(*_nam, request, "PUT", {}, 0, {}, &file);
    if (res.status != 201 && res.status != 204)
        throw HttpError(QStringLiteral("上传文件失败: ") + QString::number(res.status), res.status);
}

// The local file is opened and truncated by the first chunk and not before, so a request that
// fails before any data arrives leaves an existing copy as it was.
QCoro::Task<> WebDAVStorageClient::downloadFile(QString remotePath, QString localPath) {
    std::unique_ptr<QFile> file;
    auto onData = [&](const QByteArray &chunk) {
        if (!file) {
            FileUtils::createParentDir(localPath);
            file = std::make_unique<QFile>(localPath);
            if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw FileSystemError(QStringLiteral("无法写入文件: ") + file->errorString(), localPath);
        }
        // A short write, for example on a full disk, is a failure too, so the written count is
        // compared with the chunk.
        if (file->write(chunk) != chunk.size())
            throw FileSystemError(QStringLiteral("无法写入文件: ") + file->errorString(), localPath);
    };
    auto res = co_await detail::sendRequest(*_nam, RequestBuilder::make(*this, fullUrl(remotePath)), "GET", {},
                                            200, onData);
    if (res.status != 200)
        throw HttpError(QStringLiteral("下载文件失败: ") + QString::number(res.status), res.status);
    if (!file)
        onData(QByteArray()); // an empty file still replaces the local one
}

// 404 counts as done, so deleting a file twice is no error.
QCoro::Task<> WebDAVStorageClient::deleteFile(QString path) {
    auto res = co_await detail::sendRequest(*_nam, RequestBuilder::make(*this, fullUrl(path)), "DELETE");
    if (res.status != 200 && res.status != 204 && res.status != 404)
        throw HttpError(QStringLiteral("删除文件失败: ") + QString::number(res.status), res.status);
}

// In WebDAV a DELETE on a collection takes its contents along, so the same request serves for
// folders.
QCoro::Task<> WebDAVStorageClient::deleteFolder(QString path) { co_await deleteFile(path); }

} // namespace zorvkeep
