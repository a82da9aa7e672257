#include "features/sync/service/zorvkeep_row_merge_helper.h"

#include "core/space/space_util.h"
#include "features/sync/service/merged_records.h"
#include "features/sync/service/zorv_model_convert.h"
#include "features/sync/service/zorvkeep_service.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/box_store.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/moment.h"
#include "zorvline_shared/outside_json.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <exception>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>

namespace zorv {
namespace {

const QString kBoxName = QStringLiteral("zorvkeep");
const QString kVersionKey = QStringLiteral("zorvkeepMergeVersion");
constexpr int kLoadBatch = 100;
// Stored copies are rows that passed the outside bound; a history holds them one level down.
constexpr int kStoredCopyDepth = kOutsideJsonMaxDepth + 1;

// The tables refilled from a database that predates the box, in this order.
struct OldTable {
    const char *table;
    ZorvkeepDataType type;
};
const OldTable kOldTables[] = {
    {"zorv_note", ZorvkeepDataType::note},
    {"zorv_doc_repository", ZorvkeepDataType::docRepository},
    {"zorv_doc_group", ZorvkeepDataType::docGroup},
    {"zorv_doc_node", ZorvkeepDataType::docNode},
    {"zorv_doc_node_content", ZorvkeepDataType::docNodeContent},
    {"zorv_task", ZorvkeepDataType::task},
    {"zorv_task_node", ZorvkeepDataType::taskNode},
    {"zorv_task_node_note", ZorvkeepDataType::taskNodeNote},
    {"zorv_task_node_file", ZorvkeepDataType::taskNodeFile},
    {"zorv_task_node_issue", ZorvkeepDataType::taskNodeIssue},
    {"zorv_task_node_link", ZorvkeepDataType::taskNodeLink},
    {"zorv_task_node_record", ZorvkeepDataType::taskNodeRecord},
    {"zorv_link", ZorvkeepDataType::link},
    {"zorv_link_set", ZorvkeepDataType::linkSet},
    {"zorv_file_info", ZorvkeepDataType::file},
    {"zorv_tag", ZorvkeepDataType::tag},
};

// File rows name their creation and update times "createdOn" and "modifiedOn";
// they count like the other names of those times.
const char *const kContentTimeKeys[] = {"pidTime",     "createTime", "createdTime", "createdOn", "updateTime",
                                        "updatedTime", "modifiedOn", "deleteTime",  "deletedTime"};
const char *const kExistTimeKeys[] = {"deleteTime", "deletedTime", "updateTime", "updatedTime",
                                      "modifiedOn", "createTime",  "createdTime", "createdOn"};
const char *const kDeletionKeys[] = {"deleted", "deleteTime", "deletedTime", "deletedBy", "deleteBy"};

QString uuidText(const Json &row) {
    auto it = row.find("uuid");
    if (it == row.end() || it->is_null())
        return QStringLiteral("null");
    if (it->is_string())
        return it->get<QString>();
    return QString::fromStdString(it->dump());
}

std::int64_t timeField(const Json &row, const char *key) {
    auto it = row.find(key);
    return it == row.end() ? 0 : ZorvkeepRowMergeHelper::timeInMilliseconds(*it);
}

// Why a row cannot be taken: a time that no date-time can hold. Such a row would be dropped
// by the conversion after its copy was stored, and that copy would outweigh every later edit.
std::optional<std::string> unconvertibleTime(const Json &row) {
    const auto check = [&row](const char *key) -> std::optional<std::string> {
        const auto it = row.find(key);
        if (it == row.end() || !it->is_number_integer())
            return std::nullopt;
        try {
            (void)ZorvModelConvert::_parseDateTime(*it);
        } catch (const std::exception &e) {
            return std::string(key) + ": " + e.what();
        }
        return std::nullopt;
    };
    for (const char *key : kContentTimeKeys)
        if (auto reason = check(key))
            return reason;
    for (const char *key : {"completeDate", "dueDate", "eventTime"})
        if (auto reason = check(key))
            return reason;
    return std::nullopt;
}

// The stored text under a key, when there is a non-empty one.
std::optional<std::string> storedText(const Box &box, const QString &key) {
    std::optional<Json> value = box.get(key);
    if (!value || !value->is_string() || value->get_ref<const std::string &>().empty())
        return std::nullopt;
    return std::move(value->get_ref<std::string &>());
}

// The uuids of the rows that have one, in the rows' order.
QStringList uuidsOf(const QList<Json> &rows) {
    QStringList uuids;
    uuids.reserve(rows.size());
    for (const Json &row : rows)
        if (const QString uuid = uuidText(row); !uuid.isEmpty())
            uuids.append(uuid);
    return uuids;
}

ZorvkeepRowMergeHelper::StoreGate &mergeStoreGate() {
    static ZorvkeepRowMergeHelper::StoreGate gate;
    return gate;
}

} // namespace

void ZorvkeepRowMergeHelper::setStoreGateForTests(StoreGate gate) { mergeStoreGate() = std::move(gate); }

ZorvkeepRowMergeHelper &ZorvkeepRowMergeHelper::getInstance(const QString &spaceId) {
    // Kept past the end of main: the boxes are flushed when the application
    // quits, not torn down among the other statics.
    static auto *instances = new std::map<QString, std::unique_ptr<ZorvkeepRowMergeHelper>>();
    auto &slot = (*instances)[spaceId];
    if (!slot) {
        slot.reset(new ZorvkeepRowMergeHelper(spaceId));
        if (QCoreApplication *app = QCoreApplication::instance()) {
            ZorvkeepRowMergeHelper *helper = slot.get();
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [helper] {
                if (helper->_box)
                    helper->_box->flushSync();
            });
        }
    }
    return *slot;
}

ZorvkeepRowMergeHelper::ZorvkeepRowMergeHelper(QString spaceId) : _spaceId(std::move(spaceId)) {}
ZorvkeepRowMergeHelper::~ZorvkeepRowMergeHelper() = default;

std::int64_t ZorvkeepRowMergeHelper::timeInMilliseconds(const Json &value) {
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_string()) {
        if (const auto m = Moment::tryParse(value.get<QString>()))
            return m->millisecondsSinceEpoch();
    }
    return 0;
}

std::int64_t ZorvkeepRowMergeHelper::rowTime(const Json &row) {
    std::int64_t best = 0;
    for (const char *key : kContentTimeKeys)
        best = std::max(best, timeField(row, key));
    return best;
}

std::int64_t ZorvkeepRowMergeHelper::existTime(const Json &row) {
    for (const char *key : kExistTimeKeys) {
        const std::int64_t t = timeField(row, key);
        if (t > 0)
            return t;
    }
    return 0;
}

Json ZorvkeepRowMergeHelper::defaultRowMerge(const Json &existing, const Json &incoming) {
    // Ties go to the incoming copy, for the content and for the deletion state.
    Json base = rowTime(incoming) >= rowTime(existing) ? incoming : existing;
    const Json &deletion = existTime(incoming) >= existTime(existing) ? incoming : existing;
    for (const char *key : kDeletionKeys) {
        auto it = deletion.find(key);
        base[key] = it == deletion.end() ? Json() : *it;
    }
    return base;
}

std::string ZorvkeepRowMergeHelper::addToHistory(const std::optional<std::string> &stored, const QString &historyKey,
                                                 const Json &row) {
    Json history = Json::array();
    if (stored) {
        history = parseOutsideJson(*stored, kStoredCopyDepth); // a broken history ends the merge
        if (!history.is_array())
            throw std::runtime_error("history is not a list: " + historyKey.toStdString());
        for (const Json &entry : history)
            if (!entry.is_object())
                throw std::runtime_error("history entry is not a map: " + historyKey.toStdString());
    }
    const std::int64_t t = rowTime(row);
    auto at = history.end();
    for (auto it = history.begin(); it != history.end(); ++it) {
        if (rowTime(*it) > t) {
            at = it;
            break;
        }
    }
    history.insert(at, row);
    if (history.size() > std::size_t(kHistoryLimit))
        history.erase(history.begin());
    return history.dump();
}

QCoro::Task<> ZorvkeepRowMergeHelper::init() {
    if (_initialised)
        co_return;
    auto guard = co_await _lock.lock();
    if (_initialised)
        co_return;
    const QString folder = co_await SpaceUtil::getDataDownloadCacheDir(_spaceId);
    auto boxes = std::make_unique<BoxStore>();
    boxes->init(folder);
    std::shared_ptr<Box> box = co_await boxes->openBox(kBoxName);
    _boxes = std::move(boxes);
    _box = box;
    int version = 0;
    if (const auto text = storedText(*_box, kVersionKey)) {
        bool ok = false;
        version = QString::fromStdString(*text).toInt(&ok);
        if (!ok)
            version = 0;
    }
    if (version != kMergeVersion) {
        co_await onUpgrade(version);
        _box->put(kVersionKey, Json(std::to_string(kMergeVersion)));
    }
    _initialised = true;
}

QCoro::Task<> ZorvkeepRowMergeHelper::onUpgrade(int fromVersion) {
    if (fromVersion >= 1)
        co_return;
    // A box from before the format (or a new one) is filled from the local tables once.
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    auto db = co_await LocalDatabase::getInstance(path);
    for (const OldTable &t : kOldTables)
        co_await loadOldData(db, QString::fromLatin1(t.table), t.type);
}

QCoro::Task<> ZorvkeepRowMergeHelper::loadOldData(std::shared_ptr<SqliteDatabase> db, QString table,
                                                   ZorvkeepDataType type) {
    try {
        // In batches of rows in row order; the table name is one of the fixed list.
        const QString sql = QStringLiteral("SELECT rowid AS zorvkeepRowid, * FROM ") + table +
                            QStringLiteral(" WHERE rowid > ? ORDER BY rowid LIMIT ?");
        std::int64_t last = 0;
        for (;;) {
            const SqlArgs args = sqlArgs(static_cast<long long>(last), kLoadBatch);
            const SqlRows rows = co_await db->query(sql, args);
            if (rows.isEmpty())
                break;
            QList<Json> batch;
            for (const SqlRow &r : rows) {
                Json row = rowToJson(r);
                row.erase("zorvkeepRowid");
                batch.append(row);
            }
            last = rows.last().at(0).toInt();
            co_await mergeRows(type, batch, false);
            if (rows.size() < kLoadBatch)
                break;
        }
        LogUtil::print(QStringLiteral("load old ZorvkeepDataType.") + wireName(type) +
                       QStringLiteral(" data success,count: ") + QString::number(queryCount(wireName(type))));
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("加载 ") + table + QStringLiteral(" 数据失败: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QList<Json>> ZorvkeepRowMergeHelper::mergeRows(ZorvkeepDataType type, QList<Json> rows, bool needInit) {
    QList<Json> merged = co_await merge(type, std::move(rows), needInit, nullptr);
    co_return merged;
}

QCoro::Task<ZorvkeepRowMergeHelper::MergedForStore> ZorvkeepRowMergeHelper::mergeRowsForStore(ZorvkeepDataType type,
                                                                                            QList<Json> rows) {
    MergedForStore out;
    co_await init();
    co_await recordNewerStoredRows(type, uuidsOf(rows));
    out.rows = co_await merge(type, std::move(rows), true, &out);
    co_return out;
}

QCoro::Task<ZorvkeepRowMergeHelper::MergedForStore> ZorvkeepRowMergeHelper::mergeAndStore(ZorvkeepDataType type,
                                                                                        QList<Json> rows,
                                                                                        StoreMerged store) {
    MergedForStore out;
    co_await init();
    const QStringList uuids = uuidsOf(rows);
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    std::shared_ptr<SqliteDatabase> db = co_await LocalDatabase::getInstance(path);
    std::exception_ptr unreadable;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [this, type, &rows, &uuids, &out, &store,
                                                        &unreadable](SqlExecutor &txn) -> QCoro::Task<> {
        co_await recordNewerStoredRows(type, uuids, &txn);
        out.rows = co_await merge(type, rows, false, &out);
        if (const StoreGate gate = mergeStoreGate())
            co_await gate(_spaceId, type);
        try {
            co_await store(out, txn);
        } catch (const UnreadableRecordsError &) {
            unreadable = std::current_exception(); // the rows that read are stored
        }
    };
    co_await db->transaction(body);
    if (unreadable)
        std::rethrow_exception(unreadable);
    co_return out;
}

// A local write reaches the box by its hand-off, after its commit: until then (and for good when
// an exit cut the hand-off or the box's last flush) the box holds an older copy, and a row from
// another device newer than that copy but older than the write would be stored over the write.
// Stored rows newer than their box copies join the box first.
QCoro::Task<> ZorvkeepRowMergeHelper::recordNewerStoredRows(ZorvkeepDataType type, QStringList uuids, SqlExecutor *in) {
    if (uuids.isEmpty() || !_box)
        co_return;
    const QList<Json> stored =
        co_await ZorvkeepServiceImpl::getInstance(_spaceId).storedRowsOf(type, std::move(uuids), in);
    const QString kind = wireName(type);
    QList<Json> newer;
    for (const Json &row : stored) {
        if (const std::optional<std::string> copy = storedText(*_box, kind + u'.' + uuidText(row))) {
            const Json existing = tryParseOutsideJson(*copy, nullptr, kStoredCopyDepth).value_or(Json::object());
            if (existing.is_object() && rowTime(existing) >= rowTime(row))
                continue;
        }
        newer.append(row);
    }
    if (!newer.isEmpty())
        co_await merge(type, std::move(newer), false, nullptr);
}

void ZorvkeepRowMergeHelper::markStored(const MergedForStore &merged) {
    for (const auto &[key, hash] : merged.copies)
        _storedCopies.insert(key, hash);
}

void ZorvkeepRowMergeHelper::markStored(const MergedForStore &merged, const QList<qsizetype> &leftOut) {
    // One copy per merged row, in the rows' order.
    const QSet<qsizetype> skipped(leftOut.cbegin(), leftOut.cend());
    for (qsizetype i = 0; i < merged.copies.size(); ++i)
        if (!skipped.contains(i))
            _storedCopies.insert(merged.copies[i].first, merged.copies[i].second);
}

QCoro::Task<QList<Json>> ZorvkeepRowMergeHelper::merge(ZorvkeepDataType type, QList<Json> rows, bool needInit,
                                                       MergedForStore *forStore) {
    if (needInit)
        co_await init();
    if (!_box)
        throw std::runtime_error("box is null");
    const QString kind = wireName(type);
    QList<Json> result;
    result.reserve(rows.size());
    // The batch's copies and histories reach the box together at its end, and
    // only when every row merged: a broken stored copy leaves the box as it was.
    // A row that comes again in the batch merges with the copy the batch made.
    std::vector<std::pair<QString, Json>> writes;
    writes.reserve(std::size_t(rows.size()) * 2);
    QHash<QString, std::size_t> written; // key -> its latest entry in `writes`
    const auto stored = [&](const QString &key) -> std::optional<std::string> {
        if (const auto it = written.constFind(key); it != written.constEnd())
            return writes[*it].second.get<std::string>();
        return storedText(*_box, key);
    };
    const auto write = [&](const QString &key, std::string text) {
        written.insert(key, writes.size());
        writes.emplace_back(key, Json(std::move(text)));
    };
    for (const Json &row : std::as_const(rows)) { // the caller's list stays shared: no copy of every row
        if (const std::optional<std::string> reason = unconvertibleTime(row)) {
            LogUtil::print(QStringLiteral("拒绝时间无法转换的数据(") + kind + QStringLiteral("): ") + uuidText(row) +
                           QStringLiteral(", ") + QString::fromStdString(*reason));
            continue;
        }
        const QString key = kind + u'.' + uuidText(row);
        const QString historyKey = key + QStringLiteral(".history");
        // Rows travel as JSON here, so they hold no date-time objects to turn into milliseconds.
        const Json &incoming = row;
        Json merged;
        std::string text;
        if (const auto storedCopy = stored(key)) {
            // Whether the box's copy is the one the store committed last (not one of this
            // batch, nor one whose write failed): a row that merges to it changes nothing.
            bool committed = false;
            if (forStore && !written.contains(key)) {
                const auto known = _storedCopies.constFind(key);
                committed = known != _storedCopies.constEnd() && *known == std::hash<std::string>{}(*storedCopy);
            }
            // The stored copy itself, by the other road: not even merged.
            if (committed && incoming.dump() == *storedCopy) {
                ++forStore->unchanged;
                forStore->unchangedUuids.append(uuidText(row));
                continue;
            }
            Json existing = parseOutsideJson(*storedCopy, kStoredCopyDepth); // a broken copy ends the merge
            if (!existing.is_object())
                existing = Json::object();
            merged = defaultRowMerge(existing, incoming);
            text = merged.dump();
            if (committed && text == *storedCopy) {
                ++forStore->unchanged;
                forStore->unchangedUuids.append(uuidText(row));
                continue;
            }
        } else {
            merged = incoming;
            text = merged.dump();
        }
        // A row's first history holds its one copy: the copy's text in a list.
        const std::optional<std::string> history = stored(historyKey);
        std::string historyText;
        if (history) {
            historyText = addToHistory(history, historyKey, merged);
        } else {
            historyText.reserve(text.size() + 2); // kept in the box: no room to spare
            historyText += '[';
            historyText += text;
            historyText += ']';
        }
        if (forStore)
            forStore->copies.append({key, std::hash<std::string>{}(text)});
        write(key, std::move(text));
        write(historyKey, std::move(historyText));
        result.append(std::move(merged));
    }
    _box->putAll(std::move(writes));
    co_return result;
}

QCoro::Task<> ZorvkeepRowMergeHelper::recordLocalRows(ZorvkeepDataType type, QList<Json> rows) {
    if (!_initialised) {
        // A box an earlier session left is set up now, so that its copies cannot outweigh
        // this edit; without one, the first merge fills the box from the tables, edit included.
        const QString folder = co_await SpaceUtil::getDataDownloadCacheDir(_spaceId);
        if (!QFileInfo::exists(folder + u'/' + kBoxName + QStringLiteral(".box")))
            co_return;
    }
    co_await mergeRows(type, std::move(rows), true);
}

int ZorvkeepRowMergeHelper::queryCount(const QString &kindName) const {
    if (!_box)
        throw std::runtime_error("box is null");
    const QString prefix = kindName + u'.';
    int count = 0;
    for (const QString &key : _box->keys()) {
        if (!key.startsWith(prefix) || key.endsWith(QStringLiteral(".history")))
            continue;
        const auto text = storedText(*_box, key);
        if (!text)
            continue;
        Json row = tryParseOutsideJson(*text, nullptr, kStoredCopyDepth).value_or(Json::object());
        if (!row.is_object())
            row = Json::object();
        auto it = row.find("deleted");
        const bool deleted = it != row.end() && ((it->is_boolean() && it->get<bool>()) ||
                                                 (it->is_number_integer() && it->get<std::int64_t>() == 1));
        if (!deleted)
            ++count;
    }
    return count;
}

QCoro::Task<> ZorvkeepRowMergeHelper::flush() {
    if (_box)
        co_await _box->flush();
}

} // namespace zorv
