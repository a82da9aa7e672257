/*
 * Copies the rows of a space's database tables into a box on disk and reads them back as type and
 * content pairs. Packing walks a fixed list of tables page by page, gathers every entry in memory
 * and then swaps the box's contents in one change; reading undoes the two layers of JSON encoding
 * only as far as the content text. Each public operation first goes through initCacheBox, which
 * opens the box on demand and keeps it for the next one. Failures are logged and come back as
 * false or an empty list instead of being thrown.
 */
#include "core/cache/data_cache_service.h"

#include "core/space/space_util.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/box_store.h"
#include "zorvline_shared/log_util.h"

#include <QDir>

#include <mutex>
#include <stdexcept>

namespace zorv {

// One line of the packing list: the type name written into the entries, the table they are read
// from, and the conditions that packTable puts into its query.
struct DataCacheServiceImpl::PackedTable {
    const char *type;
    const char *table;
    bool liveOnly; // only rows whose "deleted" is 0
    const char *failureLine;
    const char *where = nullptr; // a further condition on the rows, when not all of them
};

namespace {

// One box store per cache folder, shared by every service of that folder: the box of a
// space never comes from another space's folder, and two services of one space see one box.
BoxStore &uploadCacheStore(const QString &folder) {
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<BoxStore>> stores;
    std::lock_guard lock(mutex);
    // The cleaned path is the key, so "a//b/" and "a/b" lead to the same store. Stores are not
    // removed from the map, which keeps the returned reference valid after the lock is released.
    auto &slot = stores[QDir::cleanPath(folder)];
    if (!slot) {
        slot = std::make_unique<BoxStore>();
        slot->init(folder);
    }
    return *slot;
}

QString cacheFailureText(std::exception_ptr e) { return describeException(e).text; }

// A column value as JSON; raw bytes have no JSON form.
Json cachedColumnValue(const SqlValue &v) {
    if (v.isNull())
        return nullptr;
    if (v.isInt())
        return *v.toOptInt();
    if (v.isReal())
        return *v.toOptReal();
    if (v.isText())
        return v.toText();
    // packTable catches this for the single row, so a row with a raw bytes column is left out as a
    // whole while the rest of its table is still packed.
    throw std::invalid_argument("a column holds raw bytes, which have no JSON form");
}

// The row is encoded twice: its columns become a JSON text, and that text is a plain string inside
// the outer object. A tag row with only id 7 gives {"type":"tag","content":"{\"id\":7}"}, so a
// reader can pass the content on without parsing it.
QString cacheEntry(const QString &type, const SqlRow &row) {
    Json content = Json::object();
    const QStringList &columns = row.columns();
    for (int i = 0; i < row.size(); ++i)
        content[columns.at(i).toStdString()] = cachedColumnValue(row.at(i));
    Json entry = Json::object();
    entry["type"] = type;
    entry["content"] = content.dump();
    return QString::fromStdString(entry.dump());
}

// A missing key and a null both give no value, which the caller accepts; a value of another type
// throws, and the caller then skips the entry.
std::optional<QString> entryText(const Json &entry, const char *key) {
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::invalid_argument(std::string("\"") + key + "\" is not a text");
    return it->get<QString>();
}

} // namespace

std::unique_ptr<DataCacheServiceImpl> DataCacheService::create(const QString &spaceId) {
    return std::make_unique<DataCacheServiceImpl>(spaceId);
}

QCoro::Task<std::shared_ptr<Box>> DataCacheServiceImpl::initCacheBox() {
    // A box that has been closed since the last operation is not reused; the code below opens it
    // again.
    if (_box && _box->isOpen()) {
        std::shared_ptr<Box> open = _box;
        co_return open;
    }
    const QString folder = co_await SpaceUtil::getDataDownloadCacheDir(_spaceId);
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the cache folder " + folder.toStdString());
    BoxStore &store = uploadCacheStore(folder);
    std::shared_ptr<Box> box = co_await store.openBox(kBoxName);
    _box = box;
    co_return box;
}

// The result is false both when packing failed and when there was nothing to pack; only the log
// tells the two apart. With no rows the box is still replaced, so entries of an earlier run do not
// survive.
QCoro::Task<bool> DataCacheServiceImpl::packLocalData() {
    static const PackedTable tables[] = {
        {"task", "zorv_task", true, "⚠️ 打包任务数据失败: "},
        {"taskNode", "zorv_task_node", true, "⚠️ 打包任务节点数据失败: "},
        {"note", "zorv_note", true, "⚠️ 打包笔记数据失败: "},
        {"docNodeContent", "zorv_doc_node_content", false, "⚠️ 打包文档内容数据失败: "},
        {"docRepository", "zorv_doc_repository", true, "⚠️ 打包文档仓库数据失败: "},
        {"docGroup", "zorv_doc_group", true, "⚠️ 打包文档组数据失败: "},
        {"docNode", "zorv_doc_node", true, "⚠️ 打包文档节点数据失败: "},
        {"file", "zorv_file_info", false, "⚠️ 打包文件信息失败: "},
        // The other kinds that travel: written before the back end was set up, they would
        // otherwise reach no other device (an item's note as its body; the versions kept of
        // it stay here).
        {"taskNodeNote", "zorv_task_node_note_record", true, "⚠️ 打包任务节点笔记数据失败: ", "type IS NOT 'version'"},
        {"taskNodeFile", "zorv_task_node_file", true, "⚠️ 打包任务节点文件数据失败: "},
        {"taskNodeIssue", "zorv_task_node_issue", true, "⚠️ 打包任务节点问题数据失败: "},
        {"taskNodeLink", "zorv_task_node_link", true, "⚠️ 打包任务节点链接数据失败: "},
        {"taskNodeRecord", "zorv_task_node_record", true, "⚠️ 打包任务节点记录数据失败: "},
        {"linkSet", "zorv_link_set", true, "⚠️ 打包收藏夹数据失败: "},
        {"link", "zorv_link", true, "⚠️ 打包链接数据失败: "},
        {"tag", "zorv_tag", true, "⚠️ 打包标签数据失败: "},
    };
    std::exception_ptr failure;
    // The count runs on across all tables and also numbers the keys: after three tasks, data_0 to
    // data_2, the first task node becomes data_3.
    int number = 0;
    try {
        std::shared_ptr<Box> box = co_await initCacheBox();
        // The new contents are gathered first and replace the box in one change, so the
        // file is written once, at the end.
        std::map<QString, Json> entries;
        for (const PackedTable &table : tables) {
            std::exception_ptr tableFailure;
            try {
                // entries and number are passed by reference; both live in this coroutine's frame,
                // which outlasts the awaited call. A table that fails is logged and the next one
                // is tried, and rows already gathered from it stay in.
                co_await packTable(table, entries, number);
            } catch (...) {
                tableFailure = std::current_exception();
            }
            if (tableFailure)
                LogUtil::print(QString::fromUtf8(table.failureLine) + cacheFailureText(tableFailure));
        }
        box->replaceAll(std::move(entries));
        co_await box->flush();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        LogUtil::print(QStringLiteral("❌ 数据打包失败: ") + cacheFailureText(failure));
        co_return false;
    }
    if (number > 0) {
        LogUtil::print(QStringLiteral("✅ 数据打包完成: 共 %1 条").arg(number));
        co_return true;
    }
    LogUtil::print(QStringLiteral("⚠️ 没有数据需要打包"));
    co_return false;
}

QCoro::Task<> DataCacheServiceImpl::packTable(const PackedTable &table, std::map<QString, Json> &entries, int &number) {
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    std::shared_ptr<SqliteDatabase> db = co_await LocalDatabase::getInstance(path);
    const QString type = QString::fromLatin1(table.type);
    // Pages follow the row id (the tables' "id" is their row id), so no row is skipped or
    // read twice, and each page starts where the last one ended.
    QString conditions = table.liveOnly ? QStringLiteral("deleted = 0 AND ") : QString();
    // The brackets keep a condition containing OR from loosening the others. For taskNodeNote the
    // query reads WHERE deleted = 0 AND (type IS NOT 'version') AND id > ?, and IS NOT also keeps
    // rows whose type is null.
    if (table.where)
        conditions += QStringLiteral("(%1) AND ").arg(QString::fromLatin1(table.where));
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2id > ? ORDER BY id LIMIT %3")
                            .arg(QString::fromLatin1(table.table), conditions)
                            .arg(kPageSize);
    // The lowest possible value lets the first page take in negative and zero ids too.
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    int count = 0, pages = 0;
    for (;;) {
        const SqlRows rows = co_await db->query(sql, sqlArgs(static_cast<long long>(after)));
        if (rows.isEmpty())
            break;
        ++pages;
        for (const SqlRow &row : rows) {
            try {
                // The right side is evaluated before the map is indexed, so a row that throws
                // leaves no empty entry behind and its number goes to the next row.
                entries[QStringLiteral("data_") + QString::number(number)] = cacheEntry(type, row);
                ++number;
                ++count;
            } catch (...) {
                LogUtil::print(QStringLiteral("⚠️ 打包 %1 第 %2 项失败: ").arg(type).arg(number) +
                               cacheFailureText(std::current_exception()));
            }
        }
        // Taken from the last row read, whether or not it could be packed, so a bad row cannot
        // hold the loop on the same page.
        after = rows.last().value(QStringLiteral("id")).toInt();
        // A short page is the last one: 1200 rows take pages of 500, 500 and 200. With exactly
        // 1000 rows a third query comes back empty and ends the loop above.
        if (rows.size() < kPageSize)
            break;
    }
    LogUtil::print(QStringLiteral("✅ 打包 %1: 共 %2 条，分 %3 批").arg(type).arg(count).arg(pages));
}

// An empty list stands for an empty cache as well as for a failure, and a failure of the box drops
// the rows read so far. An entry that cannot be parsed costs only itself.
QCoro::Task<QList<BackupDataRow>> DataCacheServiceImpl::readCachedData() {
    QList<BackupDataRow> rows;
    std::exception_ptr failure;
    try {
        std::shared_ptr<Box> box = co_await initCacheBox();
        const QStringList keys = box->keys();
        if (keys.isEmpty()) {
            LogUtil::print(QStringLiteral("📖 缓存为空"));
            co_return rows;
        }
        const int total = int(keys.size());
        for (int start = 0; start < total; start += kPageSize) {
            const int end = std::min(total, start + kPageSize);
            for (int i = start; i < end; ++i) {
                const QString &key = keys.at(i);
                const std::optional<Json> value = box->get(key);
                if (!value)
                    continue;
                try {
                    if (!value->is_string())
                        throw std::invalid_argument("the entry is not a text");
                    const Json entry = Json::parse(value->get_ref<const std::string &>()); // own data: our cache
                    if (!entry.is_object())
                        throw std::invalid_argument("the entry is not a JSON object");
                    rows.append(BackupDataRow{entryText(entry, "type"), entryText(entry, "content")});
                } catch (...) {
                    LogUtil::print(QStringLiteral("⚠️ 解析缓存数据失败: ") + key + QStringLiteral(", ") +
                                   cacheFailureText(std::current_exception()));
                }
            }
            // Progress counts the keys visited, skipped ones included: 1200 keys report 500
            // (41.7%), 1000 (83.3%) and 1200 (100.0%).
            LogUtil::print(QStringLiteral("📖 读取缓存进度: %1/%2 (%3%)")
                               .arg(end)
                               .arg(total)
                               .arg(QString::number(100.0 * end / total, 'f', 1)));
        }
        LogUtil::print(QStringLiteral("📖 读取缓存数据完成: 共 %1 条").arg(rows.size()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        LogUtil::print(QStringLiteral("❌ 读取缓存失败: ") + cacheFailureText(failure));
        co_return QList<BackupDataRow>();
    }
    co_return rows;
}

// Counts stored entries without parsing them, so it can be true while readCachedData finds no
// readable row. A box that cannot be opened counts as no cache.
QCoro::Task<bool> DataCacheServiceImpl::hasCache() {
    std::exception_ptr failure;
    bool has = false;
    try {
        std::shared_ptr<Box> box = co_await initCacheBox();
        has = box->length() > 0;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        LogUtil::print(QStringLiteral("⚠️ 检查缓存失败: ") + cacheFailureText(failure));
        co_return false;
    }
    co_return has;
}

QCoro::Task<> DataCacheServiceImpl::clearCache() {
    std::exception_ptr failure;
    try {
        std::shared_ptr<Box> box = co_await initCacheBox();
        box->clear();
        // Clearing is reported only after the flush has returned; if it throws, the failure is
        // logged and the caller is not told.
        co_await box->flush();
        LogUtil::print(QStringLiteral("🗑️ 缓存已清除"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        LogUtil::print(QStringLiteral("⚠️ 清除缓存失败: ") + cacheFailureText(failure));
}

} // namespace zorv
