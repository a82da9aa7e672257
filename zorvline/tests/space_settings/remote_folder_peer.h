/*
 * Answers the remote file calls of a device from a real folder on disk and keeps a record of what
 * the caller sent. serve() registers the handlers on an RPC server; they turn the remote path into
 * a disk path through local() and reply with JSON. A test reads the recorded parameters and
 * counters afterwards, and sets the other fields to delay or break an answer. The handlers point
 * back to this object and read its fields at each call, so a change acts at once and the object
 * must outlive the calls.
 */
#pragma once
// A device's remote file methods over a folder of the test, registered on that device's RPC
// server as a device that shares the folder answers them (tests and benchmarks).
#include "zorvline_shared/json.h"
#include "zorvpilot/rpc/remote_call_server.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace zorv::space_test {

// The file methods of a device, over `root` ("/" is the root; nothing outside it is reached).
struct RemoteFolderPeer {
    // Without a closing slash, since local() adds a path that starts with one.
    QString root;
    QList<Json> writes;     // every agentWriteFile's parameters
    // Its length also numbers the reads for failChunkAt, so clearing it starts the count at 0
    // again.
    QList<Json> reads;      // every agentReadFile's parameters
    int infoCalls = 0;
    int listCalls = 0;
    bool emptyChunks = false; // chunk reads answer no bytes
    int failChunkAt = -1;     // the chunk read (0-based) that answers an error
    // A listing of this path waits until `release` is set.
    QString holdPath;
    bool release = false;

    // Both "data" and "/data/" become root + "/data". An empty path gives the root itself.
    QString local(const QString &path) const {
        const QString clean = QDir::cleanPath(QStringLiteral("/") + path);
        return clean == u"/" ? root : root + clean;
    }
    static Json error(const QString &text) {
        Json j = Json::object();
        j["error"] = text.toStdString();
        return j;
    }
    // A missing or non-string value gives an empty string, so a handler does not throw on it.
    static QString text(const Json &params, const char *key) {
        return params.contains(key) && params[key].is_string() ? QString::fromStdString(params[key].get<std::string>()) : QString();
    }

    void serve(pilot::RemoteCallServer &server) {
        server.registerMethod(QStringLiteral("agentListDirectory"), [this](Json params) -> QCoro::Task<std::optional<Json>> {
            // Counted before the wait below, so a test can tell that a held request has arrived.
            ++listCalls;
            const QString path = text(params, "path");
            // The wait gives control back to the event loop, so other calls are answered while
            // this one is held.
            while (!holdPath.isEmpty() && path == holdPath && !release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            QDir dir(local(path));
            if (!dir.exists())
                co_return error(QStringLiteral("目录不存在"));
            Json items = Json::array();
            // Sorting by name gives the entries a fixed order, which lets tests pick them by
            // index.
            for (const QFileInfo &f : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
                Json item = Json::object();
                item["name"] = f.fileName().toStdString();
                // Avoids a double slash in the root: "/" gives "/data", while "/Users" gives
                // "/Users/me".
                item["path"] = (path.endsWith(u'/') ? path + f.fileName() : path + QStringLiteral("/") + f.fileName()).toStdString();
                item["isDirectory"] = f.isDir();
                if (!f.isDir())
                    item["size"] = std::int64_t(f.size());
                // A fixed time, so that texts built from it can be compared exactly.
                item["modified"] = QStringLiteral("2026-03-04T05:06:07Z").toStdString();
                items.push_back(item);
            }
            Json result = Json::object();
            result["items"] = items;
            co_return result;
        });
        server.registerMethod(QStringLiteral("agentGetFileInfo"), [this](Json params) -> QCoro::Task<std::optional<Json>> {
            ++infoCalls;
            QFileInfo f(local(text(params, "path")));
            if (!f.exists())
                co_return error(QStringLiteral("文件不存在"));
            Json result = Json::object();
            result["exists"] = true;
            result["size"] = std::int64_t(f.size());
            co_return result;
        });
        server.registerMethod(QStringLiteral("agentReadFile"), [this](Json params) -> QCoro::Task<std::optional<Json>> {
            // Taken before the append, so the first read has number 0.
            const int index = int(reads.size());
            reads.append(params);
            QFile f(local(text(params, "path")));
            if (!f.open(QIODevice::ReadOnly))
                co_return error(QStringLiteral("文件不存在"));
            // A file over the limit is refused whole, not cut: 102401 bytes against 102400 gives
            // the error.
            if (params.contains("maxBytes") && f.size() > params["maxBytes"].get<std::int64_t>())
                co_return error(QStringLiteral("文件过大"));
            if (index == failChunkAt)
                co_return error(QStringLiteral("读取中断"));
            const std::int64_t offset = params.value("offset", std::int64_t(0));
            const std::int64_t limit = params.value("limit", std::int64_t(f.size()));
            f.seek(offset);
            // With emptyChunks the reply still states the full file size, so the caller expects
            // more bytes than it gets.
            const QByteArray bytes = emptyChunks ? QByteArray() : f.read(limit);
            Json result = Json::object();
            result["contentBase64"] = bytes.toBase64().toStdString();
            result["fileSize"] = std::int64_t(f.size());
            result["offset"] = offset;
            result["length"] = std::int64_t(bytes.size());
            co_return result;
        });
        server.registerMethod(QStringLiteral("agentWriteFile"), [this](Json params) -> QCoro::Task<std::optional<Json>> {
            writes.append(params);
            const QString path = local(text(params, "path"));
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            const bool append = params.value("append", false);
            Json result = Json::object();
            // Without append the old contents are dropped. A failed open sends no error text,
            // which leaves the wording to the caller.
            if (!f.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate)) {
                result["success"] = false;
                co_return result;
            }
            f.write(QByteArray::fromBase64(QByteArray::fromStdString(params.value("contentBase64", std::string()))));
            result["success"] = true;
            co_return result;
        });
        server.registerMethod(QStringLiteral("agentCreateDirectory"), [this](Json params) -> QCoro::Task<std::optional<Json>> {
            Json result = Json::object();
            // mkpath creates missing parents and also succeeds when the folder is already there.
            result["success"] = QDir().mkpath(local(text(params, "path")));
            co_return result;
        });
    }
};

} // namespace zorv::space_test
