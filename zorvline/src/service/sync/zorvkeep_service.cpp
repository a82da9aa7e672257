/*
 * Hands changed rows and asset files of a space to the registered LAN senders, and turns merged
 * rows into the form the records read. sendData records the rows with the merge helper, then
 * passes one message to the peer senders; syncFiles checks, hashes and passes on one file at a
 * time. Both then look up the space's back-end setting. The two sender maps are shared by all
 * spaces, so a sender tells them apart by the spaceId in what it receives.
 */
#include "service/sync/zorvkeep_service.h"
#include "service/sync/zorvkeep_row_merge_helper.h"

#include "service/argument_error.h"
#include "service/file/file_service.h"
#include "utils/file/sha256_util.h"
#include "service/space/space_config_service.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/moment.h"

#include <QElapsedTimer>

#include <map>
#include <memory>

namespace zorv {
namespace {
// A static inside a function is built on first use, so a sender can register even while other
// static objects are still being set up.
std::map<int, ZorvkeepServiceImpl::PeerSender> &peerSenders() {
    static std::map<int, ZorvkeepServiceImpl::PeerSender> senders;
    return senders;
}
} // namespace

ZorvkeepServiceImpl &ZorvkeepServiceImpl::getInstance(const QString &spaceId) {
    if (spaceId.isEmpty())
        throw ArgumentError(QStringLiteral("spaceId不能为空"));
    static InstanceMap<ZorvkeepServiceImpl> instances;
    return instances.get(spaceId, [&] { return new ZorvkeepServiceImpl(spaceId); });
}

int ZorvkeepServiceImpl::addPeerSender(PeerSender sender) {
    static int next = 0;
    // Ids start at 1 and are not used again after a removal, so a late removePeerSender with an
    // old id cannot drop a newer sender; erasing an unknown id does nothing.
    peerSenders()[++next] = std::move(sender);
    return next;
}

void ZorvkeepServiceImpl::removePeerSender(int id) { peerSenders().erase(id); }

QCoro::Task<bool> ZorvkeepServiceImpl::sendData(QList<Json> rows, ZorvkeepDataType type, QString spaceId) {
    if (rows.isEmpty())
        co_return false;
    bool sent = false;
    try {
        QElapsedTimer timer;
        timer.start();
        QStringList uuids;
        // Only rows with a non-empty text uuid are listed, but the message still carries every
        // row. Of three rows with uuids "a", "" and none, uuids holds just "a" and all three rows
        // travel. If no row has one, neither the merge helper nor the peers are called.
        for (const Json &row : rows) {
            auto it = row.find("uuid");
            if (it != row.end() && it->is_string() && !it->get_ref<const std::string &>().empty())
                uuids.append(it->get<QString>());
        }
        if (!uuids.isEmpty()) {
            // The local record is finished before the peers hear of the rows; if it throws,
            // nothing is sent to them.
            co_await ZorvkeepRowMergeHelper::getInstance(spaceId).recordLocalRows(type, rows);
            const SyncDataMessage message{rows, wireName(type), uuids, spaceId};
            const auto senders = peerSenders(); // a copy: senders may come and go meanwhile
            // Senders run one after another in id order, and an exception from one skips the rest.
            for (const auto &[id, sender] : senders)
                co_await sender(message);
        }
        const std::optional<SpaceConfig> config = co_await SpaceConfigService::instance().queryConfig(spaceId);
        const bool hasBackEnd = config && config->serverType && !config->serverType->isEmpty();
        if (hasBackEnd) {
            // The back end's engine is not part of this build yet: the rows stay local.
            LogUtil::print(QStringLiteral("[Zorvkeep] 同步后端未就绪，数据仅保存在本地: ") + wireName(type));
        }
        Q_UNUSED(timer);
    } catch (const std::exception &e) {
        // One try covers the whole hand-over, so a failure is logged and answered with false.
        // False does not mean that the peers got nothing: some may have been served before the
        // failure.
        LogUtil::print(QStringLiteral("[Zorvkeep] 发送数据失败: ") + QString::fromUtf8(e.what()));
        sent = false;
    }
    co_return sent;
}

QCoro::Task<QList<ZorvFileInfo>> ZorvkeepServiceImpl::downloadFiles(QStringList uuids) {
    Q_UNUSED(uuids);
    co_return QList<ZorvFileInfo>();
}

namespace {
std::map<int, SyncServiceImpl::FileSender> &fileSenders() {
    static std::map<int, SyncServiceImpl::FileSender> senders;
    return senders;
}
} // namespace

SyncServiceImpl &SyncServiceImpl::getInstance(const QString &spaceId) {
    if (spaceId.isEmpty())
        throw ArgumentError(QStringLiteral("spaceId不能为空"));
    static InstanceMap<SyncServiceImpl> instances;
    return instances.get(spaceId, [&] { return new SyncServiceImpl(spaceId); });
}

int SyncServiceImpl::addFileSender(FileSender sender) {
    static int next = 0;
    fileSenders()[++next] = std::move(sender);
    return next;
}

void SyncServiceImpl::removeFileSender(int id) { fileSenders().erase(id); }

QCoro::Task<QString> SyncServiceImpl::syncFiles(QStringList uuids, SyncOperation operation) {
    const QString spaceId = _spaceId;
    if (!fileSenders().empty()) {
        ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(spaceId);
        for (const QString &uuid : uuids) {
            // The try sits inside the loop, so a failing file is logged and the next one still
            // gets its turn. A uuid without a row is passed over without a log line.
            try {
                const std::optional<ZorvFileInfo> row = co_await files.queryFile(uuid);
                if (!row)
                    continue;
                // A synced row names a path of its own: only a file inside the
                // space's asset folders ever leaves this device.
                const std::optional<QString> path = co_await files.localPathOf(*row);
                if (!path) {
                    LogUtil::print(QStringLiteral("🔄 [SyncService] 文件不在空间资源目录中，跳过: ") + uuid);
                    continue;
                }
                const QString sha256 = co_await Sha256Util::sha256File(*path);
                const SyncFileUpload upload{uuid, *path, sha256, spaceId};
                // Read anew for each file, so a sender added during the run gets the files that
                // follow.
                const auto senders = fileSenders(); // a copy: senders may come and go meanwhile
                for (const auto &[id, sender] : senders)
                    co_await sender(upload);
            } catch (const std::exception &e) {
                LogUtil::print(QStringLiteral("🔄 [SyncService] 文件上传失败: ") + uuid + QStringLiteral(", ") +
                               QString::fromUtf8(e.what()));
            }
        }
    }
    // Runs whether or not files were sent, and outside the try, so an exception from queryConfig
    // reaches the caller.
    const std::optional<SpaceConfig> config = co_await SpaceConfigService::instance().queryConfig(spaceId);
    if (!config || !config->serverType || config->serverType->isEmpty())
        co_return QString();
    // The task queue is not part of this build yet: the job is only logged.
    LogUtil::print(QStringLiteral("🔄 [SyncService] 同步任务队列未就绪，未排队文件任务(") +
                   syncOperationName(operation) + QStringLiteral("): ") + uuids.join(QStringLiteral(", ")));
    co_return QString();
}

namespace {
// A time value as milliseconds: integers as they are, texts parsed.
std::optional<std::int64_t> millis(const Json &v) {
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_string()) {
        if (auto m = Moment::tryParse(v.get<QString>()))
            return m->millisecondsSinceEpoch();
    }
    return std::nullopt;
}
Json asText(const Json &v) {
    if (v.is_null() || v.is_string())
        return v;
    return QString::fromStdString(v.dump());
}
// Any non-zero number is true, so 2 counts as set. Text must be exactly "true" in lower case;
// "True", "1" and null are all false, so a caller that wants to keep null has to test for it
// first.
bool asFlag(const Json &v) {
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() != 0;
    return v.is_string() && v.get<std::string>() == "true";
}
} // namespace

QList<Json> ZorvModelConvert::convertToVoMap(ZorvkeepDataType type, QList<Json> rows) {
    QList<Json> out;
    for (int i = 0; i < rows.size(); ++i) {
        // A copy is changed, so the catch can still log the input row as it came.
        Json row = rows[i];
        try {
            if (!row.is_object())
                throw std::runtime_error("not a map");
            if (row.contains("id") && !row["id"].is_null()) {
                // stoll turns "42" into 42 and throws on text without a leading number or out of
                // range, which leaves the whole row out. Unreadable times further down are milder
                // and only become null.
                if (row["id"].is_string())
                    row["id"] = std::stoll(row["id"].get<std::string>());
            }
            if (row.contains("uuid"))
                row["uuid"] = asText(row["uuid"]);
            for (const char *k : {"createBy", "updateBy", "deleteBy"})
                if (row.contains(k))
                    row[k] = asText(row[k]);
            for (const char *k : {"createTime", "updateTime", "deleteTime"}) {
                if (!row.contains(k) || row[k].is_null())
                    continue;
                // Times go through milliseconds even when they arrive as text, so different
                // spellings end in the one form toRecordString writes. Tags keep the number
                // itself.
                const auto ms = millis(row[k]);
                if (!ms)
                    row[k] = nullptr;
                else if (type == ZorvkeepDataType::tag)
                    row[k] = *ms;
                else
                    row[k] = Moment::fromMillisecondsSinceEpoch(*ms).toRecordString();
            }
            if (row.contains("deleted")) {
                // asFlag makes a null deleted false, so a row with this key ends with a definite
                // state: 1 or 0 for a tag, true or false for the other kinds.
                const bool deleted = asFlag(row["deleted"]);
                row["deleted"] = type == ZorvkeepDataType::tag ? Json(deleted ? 1 : 0) : Json(deleted);
            }
            if (type == ZorvkeepDataType::note) {
                for (const char *k : {"top", "favorite"})
                    if (row.contains(k))
                        row[k] = asFlag(row[k]);
                if (row.contains("serverMergeTime") && row["serverMergeTime"].is_string())
                    row["serverMergeTime"] = std::stoll(row["serverMergeTime"].get<std::string>());
            } else if (type != ZorvkeepDataType::tag) {
                // Task kinds: completion and priority flags, and their own dated fields.
                for (const char *k : {"isCompleted", "urgency", "importance"})
                    if (row.contains(k) && !row[k].is_null())
                        row[k] = asFlag(row[k]);
                // This branch runs for every kind but note and tag, so document, link and file
                // rows pass through it too. Time text that cannot be parsed becomes null and the
                // row is kept.
                for (const char *k : {"completeDate", "eventTime", "pidTime"}) {
                    if (!row.contains(k) || row[k].is_null())
                        continue;
                    const auto ms = millis(row[k]);
                    row[k] = ms ? Json(Moment::fromMillisecondsSinceEpoch(*ms).toRecordString()) : Json();
                }
                if (row.contains("serverMergeTime") && row["serverMergeTime"].is_string())
                    row["serverMergeTime"] = std::stoll(row["serverMergeTime"].get<std::string>());
            }
            // A second pass for the document kinds, after the general branch above. Null flags
            // stay null here, unlike in notes, where asFlag turns them into false.
            if (type == ZorvkeepDataType::docRepository || type == ZorvkeepDataType::docGroup ||
                type == ZorvkeepDataType::docNode || type == ZorvkeepDataType::docNodeContent) {
                // Document records read their flags as booleans only; rows in the
                // table's form (from the merge box's first fill) hold 1 and 0.
                for (const char *k : {"top", "favorite"})
                    if (row.contains(k) && !row[k].is_null())
                        row[k] = asFlag(row[k]);
                for (const char *k : {"title", "description"})
                    if (row.contains(k))
                        row[k] = asText(row[k]);
                if (row.contains("orderIndex") && row["orderIndex"].is_string()) {
                    bool ok = false;
                    // Base 0 takes the base from the prefix, so "0x1F" gives 31 and "010" gives 8.
                    // Text that is no number yields null instead of dropping the row as stoll
                    // would.
                    const qlonglong index = row["orderIndex"].get<QString>().trimmed().toLongLong(&ok, 0);
                    row["orderIndex"] = ok ? Json(index) : Json();
                } else if (row.contains("orderIndex") && row["orderIndex"].is_number_float()) {
                    row["orderIndex"] = static_cast<std::int64_t>(row["orderIndex"].get<double>());
                }
            }
            if (type == ZorvkeepDataType::link || type == ZorvkeepDataType::linkSet) {
                for (const char *k : {"url", "sourceType", "targetType", "title"})
                    if (row.contains(k))
                        row[k] = asText(row[k]);
            }
            if (type == ZorvkeepDataType::linkSet) {
                // Collections read their flags as booleans and their counters as
                // integers; rows in the table's form hold 1 and 0 and may hold NULL.
                for (const char *k : {"top", "favorite"})
                    if (row.contains(k))
                        row[k] = asFlag(row[k]);
                for (const char *k : {"linkCount", "noteCount", "docCount", "docNodeCount", "taskCount",
                                      "taskNodeCount", "fileCount", "urlCount"})
                    if (!row.contains(k) || row[k].is_null())
                        row[k] = 0;
            }
            if (type == ZorvkeepDataType::file) {
                for (const char *k : {"fileName", "mimeType", "filePath"})
                    if (row.contains(k))
                        row[k] = asText(row[k]);
                if (row.contains("fileSize") && row["fileSize"].is_string())
                    row["fileSize"] = std::stoll(row["fileSize"].get<std::string>());
            }
            if (type == ZorvkeepDataType::tag) {
                for (const char *k : {"name", "color"})
                    if (row.contains(k))
                        row[k] = asText(row[k]);
            }
            // Only fully converted rows get here, so the result keeps the input order but may be
            // shorter than the input.
            out.append(row);
        } catch (const std::exception &e) {
            LogUtil::print(QStringLiteral("转换第 ") + QString::number(i) + QStringLiteral(" 行数据失败(") +
                           wireName(type) + QStringLiteral("): ") + QString::fromUtf8(e.what()) +
                           QStringLiteral(", 数据: ") + QString::fromStdString(rows[i].dump()));
        }
    }
    return out;
}

} // namespace zorv
