// The account server's storage as the fake speaks it: the storage RPC calls, file reads
// with the session's authorization or through the public asset route, and uploads of
// whole files or of byte ranges assembled into a file of "maxSize" bytes. Bytes live in
// files of a temporary folder, so large transfers do not fill the test's memory.
#include "fake_maker_server/fake_maker_server.h"

#include "zorvline_client/storage_protocol.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

namespace zorv::test {
namespace {

QString storageText(const Json &v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }

// Storage paths are kept without leading or trailing "/".
QString storagePath(QString path) {
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

std::optional<qint64> storageNumber(const std::optional<QString> &value) {
    if (!value || value->isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 n = value->toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// True when the ranges cover 0 .. size - 1 without a gap.
bool rangesComplete(const std::map<qint64, qint64> &ranges, qint64 size) {
    qint64 next = 0;
    for (const auto &[start, end] : ranges) {
        if (start > next)
            return false;
        next = std::max(next, end + 1);
    }
    return next >= size;
}

} // namespace

QString FakeMakerServer::storageFolder() {
    if (!_storageDir) {
        _storageDir = std::make_unique<QTemporaryDir>();
        if (!_storageDir->isValid())
            throw std::runtime_error("the fake maker server has no temporary folder for its storage");
    }
    return _storageDir->path();
}

std::optional<QByteArray> FakeMakerServer::storedBytes(std::int64_t accountId, const QString &path) const {
    const auto files = account.storage.find(accountId);
    if (files == account.storage.end())
        return std::nullopt;
    const auto it = files->second.find(storagePath(path));
    if (it == files->second.end() || it->second.isFolder)
        return std::nullopt;
    QFile f(it->second.file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

void FakeMakerServer::putStoredFile(std::int64_t accountId, const QString &path, const QByteArray &bytes) {
    const QString file = storageFolder() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("the fake maker server cannot write its storage file");
    FakeStoredEntry &entry = account.storage[accountId][storagePath(path)];
    if (!entry.isFolder && !entry.file.isEmpty())
        QFile::remove(entry.file);
    entry = FakeStoredEntry{false, file, bytes.size()};
}

void FakeMakerServer::installStorageEndpoints() {
    // The account of the call's key: the e-mail sign-in's record, else a profile's "userId".
    auto accountOf = [this](const FakeRequest &r) -> std::optional<std::int64_t> {
        const auto key = r.key();
        if (!key)
            return std::nullopt;
        if (auto it = account.accountsByKey.find(*key); it != account.accountsByKey.end())
            return it->second.value("id", std::int64_t(0));
        if (auto it = account.usersByKey.find(*key); it != account.usersByKey.end()) {
            const Json id = it->second.value("userId", Json());
            return id.is_number_integer() ? id.get<std::int64_t>() : std::int64_t(0);
        }
        return std::nullopt;
    };
    auto unauthorized = [] { return FakeReply::raw(QByteArray(), 401); };
    // Drops a file, or a folder with everything under it, and unfinished uploads there.
    auto removeEntries = [this](std::int64_t id, const QString &path) {
        auto &files = account.storage[id];
        std::erase_if(files, [&](const auto &e) {
            const bool gone = e.first == path || e.first.startsWith(path + u'/');
            if (gone && !e.second.isFolder)
                QFile::remove(e.second.file);
            return gone;
        });
        std::erase_if(account.partialUploads, [&](const auto &e) {
            const bool gone = e.first.first == id && (e.first.second == path || e.first.second.startsWith(path + u'/'));
            if (gone)
                QFile::remove(e.second.file);
            return gone;
        });
    };

    rpc("zorvkeepStorage", "listFiles", [this, accountOf, unauthorized](const FakeRequest &r) {
        const auto id = accountOf(r);
        if (!id)
            return unauthorized();
        const QString folder = storagePath(storageText(r.param("path")));
        const QString prefix = folder.isEmpty() ? QString() : folder + u'/';
        const bool recursive = r.param("recursive") == true;
        // Folders show both when made and as the parents of stored files.
        std::map<QString, bool> entries;
        for (const auto &[path, entry] : account.storage[*id]) {
            if (!path.startsWith(prefix) || path == folder)
                continue;
            const QStringList rest = path.mid(prefix.size()).split(u'/');
            if (recursive) {
                for (int i = 1; i < rest.size(); ++i)
                    entries.emplace(prefix + rest.mid(0, i).join(u'/'), true);
                entries[path] = entry.isFolder;
            } else if (rest.size() == 1) {
                entries[path] = entry.isFolder;
            } else {
                entries[prefix + rest.first()] = true;
            }
        }
        Json files = Json::array();
        for (const auto &[path, isDir] : entries)
            files.push_back(Json{{"path", path.toStdString()}, {"isDir", isDir}});
        return FakeReply::response(200, Json{{"files", files}});
    });
    rpc("zorvkeepStorage", "deleteFile", [this, accountOf, unauthorized, removeEntries](const FakeRequest &r) {
        const auto id = accountOf(r);
        if (!id)
            return unauthorized();
        const QString path = storagePath(storageText(r.param("remotePath")));
        auto &files = account.storage[*id];
        const auto it = files.find(path);
        const bool partial = account.partialUploads.count({*id, path}) > 0;
        if ((it == files.end() || it->second.isFolder) && !partial)
            return FakeReply::response(404, nullptr, QStringLiteral("not found"));
        removeEntries(*id, path);
        return FakeReply::response(200);
    });
    rpc("zorvkeepStorage", "deleteFolder", [this, accountOf, unauthorized, removeEntries](const FakeRequest &r) {
        const auto id = accountOf(r);
        if (!id)
            return unauthorized();
        const QString path = storagePath(storageText(r.param("path")));
        // A folder made by createFolder, or one that holds stored files.
        const auto &files = account.storage[*id];
        const auto it = files.find(path);
        const bool made = it != files.end() && it->second.isFolder;
        const bool holds = std::any_of(files.begin(), files.end(), [&](const auto &e) { return e.first.startsWith(path + u'/'); });
        if (!made && !holds)
            return FakeReply::response(404, nullptr, QStringLiteral("not found"));
        removeEntries(*id, path);
        return FakeReply::response(200);
    });
    rpc("zorvkeepStorage", "createFolder", [this, accountOf, unauthorized](const FakeRequest &r) {
        const auto id = accountOf(r);
        if (!id)
            return unauthorized();
        const QString path = storagePath(storageText(r.param("path")));
        if (path.isEmpty())
            return FakeReply::raw("path missing", 400);
        account.storage[*id][path] = FakeStoredEntry{true, QString(), 0};
        return FakeReply::response(200);
    });

    // Reads: the storage endpoint with the session's key, or the public asset route.
    auto fileReply = [this](std::int64_t id, const QString &path) {
        const auto &files = account.storage[id];
        const auto it = files.find(storagePath(path));
        if (it == files.end() || it->second.isFolder)
            return FakeReply::raw("not found", 404);
        FakeReply reply = FakeReply::raw(QByteArray(), 200, "application/octet-stream");
        reply.bodyFile = it->second.file;
        return reply;
    };
    route("GET", QStringLiteral("zorvkeepStorage"), [accountOf, unauthorized, fileReply](const FakeRequest &r) {
        const auto id = accountOf(r);
        if (!id)
            return unauthorized();
        const auto path = r.queryValue(QStringLiteral("remotePath"));
        if (r.queryValue(QStringLiteral("method")) != QStringLiteral("readFile") || !path)
            return FakeReply::raw("method=readFile and remotePath wanted", 400);
        return fileReply(*id, *path);
    });
    _assetRoute = [fileReply](const FakeRequest &r) {
        // assets/user_<id>/<path>
        const QString rest = r.path.mid(kAssetsPath.size() + 1);
        const qsizetype slash = rest.indexOf(u'/');
        bool ok = false;
        const std::int64_t id = rest.startsWith(QStringLiteral("user_")) && slash > 5 ? rest.mid(5, slash - 5).toLongLong(&ok) : 0;
        if (!ok)
            return FakeReply::raw("not found", 404);
        return fileReply(id, rest.mid(slash + 1));
    };

    // Uploads: bare keys replace the file with the body; ranges build a file of "maxSize" bytes
    // that is listed and readable once every byte has come.
    route("POST", kCloudStorageEndpointPath, [this, accountOf, unauthorized](const FakeRequest &r) {
        const auto id = accountOf(r);
        if (!id)
            return unauthorized();
        const std::optional<QString> method = r.queryValue(QStringLiteral("method"));
        if (method == QStringLiteral("uploadAvatar")) {
            if (r.body.isEmpty())
                return FakeReply::raw("no picture", 400);
            account.avatars[*id] = r.body;
            return FakeReply::response(200);
        }
        const std::optional<QString> rawPath = r.queryValue(QStringLiteral("path"));
        if (method != QStringLiteral("uploadToStorage") || !rawPath || storagePath(*rawPath).isEmpty())
            return FakeReply::raw("method=uploadToStorage and path wanted", 400);
        const QString path = storagePath(*rawPath);
        if (r.hasBareKey(QStringLiteral("startPos")) && r.hasBareKey(QStringLiteral("endPos")) &&
            r.hasBareKey(QStringLiteral("maxSize"))) {
            if (r.body.size() > account.maxUploadSize)
                return FakeReply::raw("too large", 400);
            if (auto partial = account.partialUploads.find({*id, path}); partial != account.partialUploads.end()) {
                QFile::remove(partial->second.file);
                account.partialUploads.erase(partial);
            }
            putStoredFile(*id, path, r.body);
            return FakeReply::response(200);
        }
        const auto start = storageNumber(r.queryValue(QStringLiteral("startPos")));
        const auto end = storageNumber(r.queryValue(QStringLiteral("endPos")));
        const auto size = storageNumber(r.queryValue(QStringLiteral("maxSize")));
        if (!start || !end || !size || *start < 0 || *end < *start || *end >= *size)
            return FakeReply::raw("range outside the file", 400);
        if (*size > account.maxUploadSize)
            return FakeReply::raw("file too large", 400);
        if (r.body.size() != *end - *start + 1)
            return FakeReply::raw("body length differs from the range", 400);
        FakePartialUpload &upload = account.partialUploads[{*id, path}];
        if (upload.file.isEmpty() || upload.maxSize != *size) {
            if (!upload.file.isEmpty())
                QFile::remove(upload.file);
            upload = FakePartialUpload{*size, storageFolder() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces), {}};
        }
        QFile f(upload.file);
        if (!f.open(QIODevice::ReadWrite) || !f.resize(*size) || !f.seek(*start) || f.write(r.body) != r.body.size())
            return FakeReply::raw("cannot store the range", 500);
        f.close();
        upload.ranges[*start] = std::max(upload.ranges[*start], *end);
        if (rangesComplete(upload.ranges, *size)) {
            if (auto old = account.storage[*id].find(path); old != account.storage[*id].end() && !old->second.isFolder)
                QFile::remove(old->second.file);
            account.storage[*id][path] = FakeStoredEntry{false, upload.file, *size};
            account.partialUploads.erase({*id, path});
        }
        return FakeReply::response(200);
    });
}

} // namespace zorv::test
