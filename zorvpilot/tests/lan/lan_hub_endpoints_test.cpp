#include "lan_fixtures.h"
#include "test_printers.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/device/file_transfer_token_manager.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_file_cache_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::lantest;
using namespace std::chrono_literals;

namespace {

struct HubAnswer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    std::map<QByteArray, QByteArray> headers; // names in lower case
    QByteArray header(const char *name) const {
        const auto it = headers.find(QByteArray(name));
        return it == headers.end() ? QByteArray() : it->second;
    }
};

// One HTTPS request to the hub with the LAN key, waited for.
HubAnswer hubRequest(const QByteArray &verb, const QUrl &url, const QByteArray &psk, const QByteArray &body = {},
                     const std::vector<std::pair<QByteArray, QByteArray>> &headers = {}) {
    QNetworkAccessManager http;
    QNetworkRequest request(url);
    request.setSslConfiguration(lanTlsConfiguration());
    for (const auto &[k, v] : headers)
        request.setRawHeader(k, v);
    QNetworkReply *reply = verb == "GET" ? http.get(request) : http.sendCustomRequest(request, verb, body);
    attachLanKey(reply, psk);
    EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }, 30s));
    HubAnswer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    a.error = reply->error();
    for (const auto &[k, v] : reply->rawHeaderPairs())
        a.headers[k.toLower()] = v;
    reply->deleteLater();
    return a;
}

struct EndpointRig : ClientTestRig {
    FileTransferTokenManager tokens{clock};
    QTemporaryDir shared;
    EndpointRig() { hub.setFileTransferTokens(&tokens); }
    QUrl url(const QString &path, const QString &query = QString()) const {
        QUrl u = lanHttpsUrl(QStringLiteral("127.0.0.1"), port(), path);
        if (!query.isEmpty())
            u.setQuery(query);
        return u;
    }
    HubAnswer get(const QString &path, const QString &query = QString(),
                  const std::vector<std::pair<QByteArray, QByteArray>> &headers = {}) {
        return hubRequest("GET", url(path, query), psk(), {}, headers);
    }
    HubAnswer post(const QString &path, const QString &query, const QByteArray &body,
                   const std::vector<std::pair<QByteArray, QByteArray>> &headers = {}) {
        return hubRequest("POST", url(path, query), psk(), body, headers);
    }
    QString sharedFile(const QString &name, const QByteArray &content) {
        const QString p = shared.filePath(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return p;
    }
};

QByteArray readAllOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Writes past `bytes` fail (EFBIG) while it lives.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

} // namespace

TEST(LanHubEndpoints, TheFileCacheStoresUploadsAndServesThemById) {
    EndpointRig rig;
    auto a = rig.client(QStringLiteral("dev-a")), b = rig.client(QStringLiteral("dev-b"));
    StreamLog logB(*b);
    rig.join(*a);
    rig.join(*b);
    QByteArray content(300 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 31 + 7);
    const QString source = rig.sharedFile(QStringLiteral("报告 😀.bin"), content);
    const QString id = test::run(a->uploadFile(source));
    const auto meta = rig.hub.fileCache().getMetadata(id);
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->fileName, QStringLiteral("报告 😀.bin"));
    EXPECT_EQ(meta->fileSize, content.size());
    EXPECT_EQ(meta->sha256, QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    const Json map = meta->toMap();
    EXPECT_EQ(map.size(), 5u);
    EXPECT_FALSE(map.contains("filePath"));

    const HubAnswer got = rig.get(QStringLiteral("/download"), QStringLiteral("fileId=") + id);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, content);
    EXPECT_EQ(got.header("content-type"), "application/octet-stream");
    EXPECT_EQ(got.header("content-disposition"), QByteArray("attachment; filename=\"") + "报告 😀.bin" + "\"");
    EXPECT_EQ(got.header("content-length"), QByteArray::number(content.size()));

    // Announced to a peer, the file is fetched into its download folder.
    a->sendLanMessage(LanMessage{.type = LanMessageType::file, .fromId = QStringLiteral("dev-a"),
                                 .fileName = QStringLiteral("报告 😀.bin"), .fileSize = content.size(), .fileId = id});
    ASSERT_TRUE(test::waitUntil([&] { return logB.hasNote(QStringLiteral("文件已下载: 报告 😀.bin")); }, 30s));
    EXPECT_EQ(readAllOf(QDir(rig.downloads.path()).filePath(QStringLiteral("lan_download_") + id + QStringLiteral("_报告 😀.bin"))),
              content);

    // Names: a quoted filename part of the content type first, then x-file-name, else "unknown".
    struct Name {
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        QString stored;
    };
    const Name names[] = {
        {{{"Content-Type", "application/octet-stream; filename=\"a b.txt\""}, {"X-File-Name", "other"}}, QStringLiteral("a b.txt")},
        {{{"Content-Type", "text/plain; filename=bare"}, {"X-File-Name", "x.md"}}, QStringLiteral("x.md")},
        {{{"Content-Type", "application/octet-stream"}}, QStringLiteral("unknown")},
    };
    for (const Name &n : names) {
        const HubAnswer up = rig.post(QStringLiteral("/upload"), QString(), "abc", n.headers);
        ASSERT_EQ(up.status, 200) << up.body.constData();
        const Json answer = parseOutsideJson(up.body.toStdString());
        EXPECT_EQ(answer["status"], "ok");
        const QString upId = QString::fromStdString(answer["fileId"].get<std::string>());
        EXPECT_EQ(rig.hub.fileCache().getMetadata(upId)->fileName, n.stored);
        if (n.stored == QStringLiteral("unknown")) {
            EXPECT_EQ(rig.get(QStringLiteral("/download"), QStringLiteral("fileId=") + upId).header("content-disposition"),
                      "attachment; filename=\"unknown\"");
        }
    }

    // Refusals.
    EXPECT_EQ(rig.get(QStringLiteral("/download")).status, 400);
    EXPECT_EQ(rig.get(QStringLiteral("/download")).body, "Missing fileId");
    EXPECT_EQ(rig.get(QStringLiteral("/download"), QStringLiteral("fileId=nope")).body, "File not found");
    QFile::remove(meta->filePath);
    const HubAnswer gone = rig.get(QStringLiteral("/download"), QStringLiteral("fileId=") + id);
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.body, "File not found");
    EXPECT_EQ(rig.get(QStringLiteral("/download/")).status, 404);
    EXPECT_EQ(rig.get(QStringLiteral("/download/")).body, "Not found");
    EXPECT_EQ(rig.post(QStringLiteral("/download"), QString(), "x").body, "Not found");
    EXPECT_TRUE(test::run(rig.hub.fileCache().deleteFile(id)));
    EXPECT_FALSE(test::run(rig.hub.fileCache().deleteFile(id)));
}

TEST(LanHubEndpoints, OnlineDevicesAreListedByTopic) {
    EndpointRig rig;
    auto a = rig.client(QStringLiteral("dev-a"), QStringLiteral("t")), b = rig.client(QStringLiteral("dev-b"), QStringLiteral("u"));
    rig.join(*a);
    rig.join(*b);
    ASSERT_TRUE(test::waitUntil([&] { return rig.identified(2); }));
    auto anonymous = rig.peer();
    ASSERT_TRUE(anonymous->connected());
    ASSERT_TRUE(test::waitUntil([&] { return rig.hub.clients().size() == 3; }));
    // A connection that never named its device is listed by its connection id.
    const std::string unnamed = rig.hub.clients()[2].id.toStdString();
    struct Case {
        QString query;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {QString(), {"dev-a", "dev-b", unnamed}},
        {QStringLiteral("topic="), {"dev-a", "dev-b", unnamed}},
        {QStringLiteral("topic=u"), {"dev-b"}},
        {QStringLiteral("topic=%E6%97%A0"), {}},
    };
    for (const Case &c : cases) {
        const HubAnswer answer = rig.get(QStringLiteral("/api/devices/online"), c.query);
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(answer.header("content-type").startsWith("application/json"));
        const Json devices = parseOutsideJson(answer.body.toStdString())["devices"];
        std::vector<std::string> ids;
        for (const Json &d : devices)
            ids.push_back(d["id"].get<std::string>());
        EXPECT_EQ(ids, c.ids) << c.query.toStdString();
    }
}

TEST(LanHubEndpoints, TokenReadsServeWholeFilesAndRanges) {
    EndpointRig rig;
    const QString ten = rig.sharedFile(QStringLiteral("文件夹/ten.bin"), "0123456789");
    struct Case {
        QByteArray range;
        int status;
        QByteArray body;
        QByteArray contentRange;
    };
    const Case cases[] = {
        {"", 200, "0123456789", ""},
        {"bytes=0-0", 206, "0", "bytes 0-0/10"},
        {"bytes=5-", 206, "56789", "bytes 5-9/10"},
        {"bytes=2-4, 6-7", 206, "234", "bytes 2-4/10"},
        {"bytes=10-", 416, "", "bytes */10"},
        {"bytes=4-2", 416, "", "bytes */10"},
        {"bytes=3-10", 416, "", "bytes */10"},
        {"bytes=-3", 200, "0123456789", ""},
        {"bytes=99999999999999999999-", 500, "", ""},
    };
    for (const Case &c : cases) {
        const FileTransferToken token = rig.tokens.issue(ten, QStringLiteral("download"));
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        if (!c.range.isEmpty())
            headers.emplace_back("Range", c.range);
        const HubAnswer answer = rig.get(QStringLiteral("/file-download"), QStringLiteral("token=") + token.token, headers);
        EXPECT_EQ(answer.status, c.status) << c.range.constData();
        if (c.status == 500)
            continue;
        EXPECT_EQ(answer.body, c.body) << c.range.constData();
        EXPECT_EQ(answer.header("content-range"), c.contentRange) << c.range.constData();
        if (c.status != 416) {
            EXPECT_EQ(answer.header("content-disposition"), "attachment; filename=\"ten.bin\"");
            EXPECT_EQ(answer.header("accept-ranges"), "bytes");
            EXPECT_EQ(answer.header("content-length"), QByteArray::number(c.body.size()));
        }
        // A token serves one request.
        const HubAnswer again = rig.get(QStringLiteral("/file-download"), QStringLiteral("token=") + token.token);
        EXPECT_EQ(again.status, 403);
        EXPECT_EQ(again.body, "Invalid or expired token");
    }
    // A larger file streamed whole.
    QByteArray big(3 * 1024 * 1024 + 11, 'z');
    big[12345] = 'q';
    const QString bigPath = rig.sharedFile(QStringLiteral("big.bin"), big);
    EXPECT_EQ(rig.get(QStringLiteral("/file-download"), QStringLiteral("token=") + rig.tokens.issue(bigPath, QStringLiteral("download")).token).body, big);
    const FileTransferToken ranged = rig.tokens.issue(bigPath, QStringLiteral("download"));
    EXPECT_EQ(rig.get(QStringLiteral("/file-download"), QStringLiteral("token=") + ranged.token, {{"Range", "bytes=12340-1048575"}}).body,
              big.mid(12340, 1048576 - 12340));

    struct Refusal {
        const char *what;
        QString query;
        int status;
        QByteArray body;
    };
    const FileTransferToken upload = rig.tokens.issue(ten, QStringLiteral("upload"));
    const FileTransferToken missing = rig.tokens.issue(rig.shared.filePath(QStringLiteral("none")), QStringLiteral("download"));
    const FileTransferToken folder = rig.tokens.issue(rig.shared.path(), QStringLiteral("download"));
    const FileTransferToken expired = rig.tokens.issue(ten, QStringLiteral("download"));
    rig.clock->advance(301s);
    const Refusal refusals[] = {
        {"no token", QString(), 400, "Missing token"},
        {"empty token", QStringLiteral("token="), 400, "Missing token"},
        {"unknown token", QStringLiteral("token=abc"), 403, "Invalid or expired token"},
        {"upload token", QStringLiteral("token=") + upload.token, 403, "Invalid or expired token"},
        {"expired token", QStringLiteral("token=") + expired.token, 403, "Invalid or expired token"},
    };
    for (const Refusal &r : refusals) {
        const HubAnswer answer = rig.get(QStringLiteral("/file-download"), r.query);
        EXPECT_EQ(answer.status, r.status) << r.what;
        EXPECT_EQ(answer.body, r.body) << r.what;
    }
    EXPECT_EQ(rig.tokens.size(), 2u); // every presented token is gone
    const FileTransferToken fresh = rig.tokens.issue(rig.shared.filePath(QStringLiteral("none")), QStringLiteral("download"));
    EXPECT_EQ(rig.get(QStringLiteral("/file-download"), QStringLiteral("token=") + fresh.token).body, "File not found");
    const FileTransferToken dir = rig.tokens.issue(rig.shared.path(), QStringLiteral("download"));
    EXPECT_EQ(rig.get(QStringLiteral("/file-download"), QStringLiteral("token=") + dir.token).status, 404);
    Q_UNUSED(missing);
    Q_UNUSED(folder);
}

TEST(LanHubEndpoints, TokenWritesNeverLoseTheFileAlreadyThere) {
    EndpointRig rig;
    const QString nested = rig.shared.filePath(QStringLiteral("新/深/note.md"));
    const auto upload = [&](const QString &path, bool overwrite, const QByteArray &body) {
        return rig.post(QStringLiteral("/file-upload"),
                        QStringLiteral("token=") + rig.tokens.issue(path, QStringLiteral("upload"), overwrite).token, body);
    };
    const HubAnswer created = upload(nested, false, "第一版");
    EXPECT_EQ(created.status, 200);
    EXPECT_TRUE(created.header("content-type").startsWith("application/json"));
    const Json answer = parseOutsideJson(created.body.toStdString());
    EXPECT_EQ(answer["status"], "ok");
    EXPECT_EQ(answer["bytesWritten"], QByteArray("第一版").size());
    EXPECT_EQ(answer["filePath"], nested.toStdString());
    EXPECT_EQ(readAllOf(nested), "第一版");

    const HubAnswer refused = upload(nested, false, "second");
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.body, "File already exists");
    EXPECT_EQ(readAllOf(nested), "第一版");
    EXPECT_EQ(upload(nested, true, "第二版").status, 200);
    EXPECT_EQ(readAllOf(nested), "第二版");

    // A write that fails half way (the file size limit here) leaves the old file whole, and
    // a new file not at all.
    const QString fresh = rig.shared.filePath(QStringLiteral("fresh.bin"));
    const QString cached = *rig.hub.fileCache().cacheDir();
    const QStringList cachedBefore = QDir(cached).entryList(QDir::Files);
    {
        FileSizeLimit limit(64 * 1024);
        const QByteArray big(512 * 1024, 'x');
        const HubAnswer over = upload(nested, true, big);
        EXPECT_EQ(over.status, 500);
        EXPECT_TRUE(over.body.startsWith("Write failed: ")) << over.body.constData();
        const HubAnswer overNew = upload(fresh, false, big);
        EXPECT_EQ(overNew.status, 500);
        EXPECT_TRUE(overNew.body.startsWith("Write failed: ")) << overNew.body.constData();
        const HubAnswer cache = rig.post(QStringLiteral("/upload"), QString(), big, {{"X-File-Name", "big.bin"}});
        EXPECT_EQ(cache.status, 500);
        EXPECT_EQ(parseOutsideJson(cache.body.toStdString())["status"], "error");
    }
    EXPECT_EQ(readAllOf(nested), "第二版");
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(QDir(rig.shared.filePath(QStringLiteral("新/深"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("note.md")});
    EXPECT_EQ(QDir(cached).entryList(QDir::Files), cachedBefore);

    // Refusals and the parent that cannot be a folder.
    const QString blocker = rig.sharedFile(QStringLiteral("plain"), "x");
    const HubAnswer noParent = upload(blocker + QStringLiteral("/inside.md"), true, "y");
    EXPECT_EQ(noParent.status, 500);
    EXPECT_TRUE(noParent.body.startsWith("Upload failed: ")) << noParent.body.constData();
    EXPECT_EQ(rig.post(QStringLiteral("/file-upload"), QString(), "x").body, "Missing token");
    const FileTransferToken readOnly = rig.tokens.issue(nested, QStringLiteral("download"));
    EXPECT_EQ(rig.post(QStringLiteral("/file-upload"), QStringLiteral("token=") + readOnly.token, "x").status, 403);
    EXPECT_EQ(readAllOf(nested), "第二版");
}

TEST(LanHubEndpoints, EachStartDeletesCacheEntriesOlderThanADay) {
    EndpointRig rig;
    const auto up = [&] {
        const HubAnswer a = rig.post(QStringLiteral("/upload"), QString(), "data", {{"X-File-Name", "d.txt"}});
        return QString::fromStdString(parseOutsideJson(a.body.toStdString())["fileId"].get<std::string>());
    };
    const QString old = up();
    rig.clock->advance(1s);
    const QString day = up();
    rig.clock->advance(1h);
    const QString recent = up();
    rig.clock->advance(23h); // old: 24 h 1 s, day: exactly 24 h, recent: 23 h
    test::run(rig.hub.stop());
    test::run(rig.hub.start(0, std::nullopt, QHostAddress(QHostAddress::LocalHost)));
    ASSERT_TRUE(test::waitUntil([&] { return !rig.hub.fileCache().getMetadata(old).has_value(); }));
    EXPECT_TRUE(rig.hub.fileCache().getMetadata(day).has_value());
    EXPECT_TRUE(rig.hub.fileCache().getMetadata(recent).has_value());
    EXPECT_EQ(rig.get(QStringLiteral("/download"), QStringLiteral("fileId=") + old).status, 404);
    EXPECT_EQ(rig.get(QStringLiteral("/download"), QStringLiteral("fileId=") + recent).body, "data");
    rig.clock->advance(1s);
    EXPECT_EQ(test::run(rig.hub.fileCache().cleanup()), 1);
    EXPECT_FALSE(rig.hub.fileCache().getMetadata(day).has_value());
}

TEST(LanHubEndpoints, TheCacheFolderIsFixedAtTheFirstPreparation) {
    QTemporaryDir storage, other;
    LanFileCacheService inStorage;
    test::run(inStorage.ensureInitialized(storage.path()));
    test::run(inStorage.ensureInitialized(other.path()));
    EXPECT_EQ(inStorage.cacheDir(), QDir(storage.path()).filePath(QStringLiteral("lan_cache")));
    const auto [id, size] = inStorage.saveFile(QByteArrayView("abc"), QStringLiteral("a.txt"));
    EXPECT_EQ(size, 3);
    EXPECT_TRUE(QFileInfo::exists(QDir(*inStorage.cacheDir()).filePath(id)));
    auto stream = inStorage.getFileStream(id);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->readAll(), "abc");
    EXPECT_FALSE(inStorage.getFileStream(QStringLiteral("nope")));

    // Without a storage folder: a folder of this user only, in the temporary folder.
    LanFileCacheService inTemp;
    test::run(inTemp.ensureInitialized());
    ASSERT_TRUE(inTemp.cacheDir().has_value());
    EXPECT_TRUE(inTemp.cacheDir()->startsWith(QDir::tempPath()));
    EXPECT_EQ(QFileInfo(*inTemp.cacheDir()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}
