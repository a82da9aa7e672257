/*
 * Builds throwaway spaces on disk, fills their databases and reads the outcome back for the tests.
 * ImportTest sends configuration, secrets and the documents folder to temporary places and makes
 * one space current; the id returned by addSpace is what the other helpers resolve to a folder or
 * a database. The row builders only produce insert statements, which take effect through addRows
 * for a space or through writeRows for a bare file. A bare file must already have its tables, for
 * example from buildVersion13Database. TearDown closes the clients and databases before the
 * temporary folders disappear.
 */
#pragma once
// Spaces with real SQLite files for the import tests: a current space to import
// into, other spaces, a database as an earlier version left it in the documents
// folder, rows of every kind written straight into a file, and asset files.
#include "core/config/config_service.h"
#include "features/files/service/file/zorvline_path_utils.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/sync/service/zorvkeep_service.h"
#include "testsupport/test_support.h"
#include "core/utils/file/sha256_util.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/link_records.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_client/records/task_node_items.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/migration_runner.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/schema.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/secret_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zorv::importtest {

// A fixed uuid for a short key.
inline QString uid(const QString &key) { return QUuid::createUuidV5(QUuid(), key).toString(QUuid::WithoutBraces); }

// Gives 64 lowercase hex digits, so it equals only hashes written in that same form.
inline QString sha256Of(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Creates missing parent folders and replaces the content of an existing file. A failed open is
// reported and leaves only this helper, so the calling test goes on.
inline void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A file that is missing or cannot be opened reads as empty bytes, just like an empty file; a test
// that needs to tell them apart must check for existence as well.
inline QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file as the program of an earlier version left it at schema version 13: the tables of
// the first version, the real steps up to 13, without the columns later steps add.
inline QCoro::Task<> buildVersion13Database(QString path) {
    // SQLite creates a missing database file but not the folders above it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto db = co_await SqliteDatabase::open(path);
    // The lambda is a coroutine without captures, so nothing it uses after a suspension depends on
    // the closure object.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [](SqlExecutor &txn) -> QCoro::Task<> {
        // Tables that steps after the first make.
        const QSet<QString> later{"zorv_user", "zorv_update_record", "zorv_sync_state_record", "file_info", "upload_task",
                                  "zorv_file_info", "sync_task", "zorv_tag", "zorv_tag_relation", "zorv_project",
                                  "zorv_project_note", "zorv_project_task", "zorv_project_document",
                                  "zorv_project_module", "zorv_project_skill", "zorv_project_issue",
                                  "zorv_project_permission"};
        // Remembers which tables exist at this point, because creating an index on a missing table
        // is an error in SQLite.
        QSet<QString> created;
        for (const QString &table : AllSchemas::tableNames()) {
            // A table made here would already have its present columns by the time the step that
            // introduces it runs, so those are left to the migration steps.
            if (later.contains(table) || AllSchemas::aiEmployeeTables().contains(table))
                continue;
            QString sql = AllSchemas::createSql(table);
            // The present definition lets taskId be null while the old one did not. The
            // replacement matches the exact text and silently does nothing if the spelling in the
            // schema changes.
            if (table == QStringLiteral("zorv_task_node"))
                sql.replace(QStringLiteral("taskId TEXT,"), QStringLiteral("taskId TEXT NOT NULL,"));
            co_await txn.execute(sql);
            created.insert(table);
        }
        for (const IndexDef &d : IndexDefinitions::allIndexes())
            if (created.contains(QString::fromLatin1(d.table)))
                co_await txn.execute(d.createIfNotExistsSql());
        // Runs the real migration steps, so the tables skipped above take the shape those steps
        // give them.
        co_await MigrationRunner::run(txn, 1, 13);
        // The table was created from the present definition and may already have these two
        // columns. They are removed so that the later steps find the old shape, and checked first
        // because dropping an absent column fails.
        for (const char *column : {"name", "isSelected"}) {
            const bool exists = co_await Migration::columnExists(txn, QStringLiteral("ai_provider_config"), QString::fromLatin1(column));
            if (exists)
                co_await txn.execute(QStringLiteral("ALTER TABLE ai_provider_config DROP COLUMN ") + QString::fromLatin1(column));
        }
        // The steps were started with explicit version numbers, so the file is marked here. A
        // later open then sees 13 and knows which steps are still to run.
        co_await txn.execute(QStringLiteral("PRAGMA user_version = 13"));
    };
    co_await db->transaction(body);
    co_await db->close();
}

// Runs statements on a file as it is (no schema step), then closes it.
inline void writeRows(const QString &path, QList<SqlStatement> statements) {
    // Each call is run to its end in turn, so the file is closed again by the time this returns
    // and can be opened or copied.
    auto db = test::run(SqliteDatabase::open(path));
    test::run(db->batch(std::move(statements)));
    test::run(db->close());
}

// A record of one of the fourteen row kinds; a deleted one carries its deletion fields.
template <class R>
SqlStatement kindRow(const QString &uuid, int userId, bool deleted, std::int64_t ms,
                     const std::function<void(R &)> &tweak = {}) {
    // The three times are one millisecond apart: with ms = 1700000000000, creation ends in 000,
    // update in 001 and deletion in 002, so swapped columns show up in a comparison.
    R r;
    r.uuid = uuid;
    r.userId = userId;
    r.deleted = deleted;
    r.createTime = Moment::fromMillisecondsSinceEpoch(ms);
    r.updateTime = Moment::fromMillisecondsSinceEpoch(ms + 1);
    // A live row leaves both deletion fields unset, as an importer would find it.
    if (deleted) {
        r.deleteTime = Moment::fromMillisecondsSinceEpoch(ms + 2);
        r.deleteBy = QStringLiteral("删除者 🙂");
    }
    // Runs last, so it can override any field set above.
    if (tweak)
        tweak(r);
    // Nothing is written yet; the caller decides which database the statement goes to.
    return RowConverter<R>::insert(r);
}

// Unlike the other kinds, a file row takes plain integers as its times, and they are fixed, so two
// rows made here differ only in what the caller passes. A missing hash stays missing.
inline SqlStatement fileRow(const QString &uuid, int userId, const QString &name, const QString &path,
                            std::optional<QString> hash, std::int64_t size, bool deleted = false) {
    ZorvFileInfo f;
    f.uuid = uuid;
    f.userId = userId;
    f.name = name;
    f.path = path;
    f.size = size;
    f.hash = hash;
    f.mimeType = QStringLiteral("image/png");
    f.storageType = QStringLiteral("local");
    f.deleted = deleted;
    f.createdOn = 1700000000000;
    f.modifiedOn = 1700000000001;
    if (deleted)
        f.deletedTime = 1700000000002;
    return RowConverter<ZorvFileInfo>::insert(f);
}

// One row of each of the fourteen row kinds, keyed "<prefix>-<kind>" (a node's note as its body).
inline QList<SqlStatement> everyRowKind(const QString &prefix, int userId, bool deleted, std::int64_t ms = 1700000000000) {
    // The uuid depends only on the text, so a test can work out the id of a row, such as
    // uid("x-note") for prefix x. Using a prefix twice gives the same ids, which collide within
    // one database.
    auto key = [&](const char *kind) { return uid(prefix + u'-' + QLatin1String(kind)); };
    const std::function<void(ZorvNote &)> titled = [&](ZorvNote &n) { n.title = prefix + QStringLiteral(" 笔记 😀"); };
    // Points at the task of the same set: with prefix x both sides compute uid("x-task"), so no id
    // has to be passed around. The group and the node's note find their parents in the same way.
    const std::function<void(ZorvTaskNode &)> inTask = [&](ZorvTaskNode &n) { n.taskId = key("task"); };
    const std::function<void(ZorvDocGroup &)> inRepository = [&](ZorvDocGroup &g) { g.docRepoId = key("docRepository"); };
    const std::function<void(ZorvTaskNodeNoteRecord &)> ofNode = [&](ZorvTaskNodeNoteRecord &n) {
        n.taskNodeId = key("taskNode");
        n.content = prefix + QStringLiteral(" 节点笔记 🙂");
    };
    // Parents come before the rows that refer to them: repository before group, task before node,
    // node before its note.
    return {kindRow<ZorvNote>(key("note"), userId, deleted, ms, titled),
            kindRow<ZorvDocRepository>(key("docRepository"), userId, deleted, ms),
            kindRow<ZorvDocGroup>(key("docGroup"), userId, deleted, ms, inRepository),
            kindRow<ZorvDocNode>(key("docNode"), userId, deleted, ms),
            kindRow<ZorvDocNodeContent>(key("docNodeContent"), userId, deleted, ms),
            kindRow<ZorvTask>(key("task"), userId, deleted, ms),
            kindRow<ZorvTaskNode>(key("taskNode"), userId, deleted, ms, inTask),
            kindRow<ZorvTaskNodeNoteRecord>(key("taskNodeNote"), userId, deleted, ms, ofNode),
            kindRow<ZorvTaskNodeFile>(key("taskNodeFile"), userId, deleted, ms),
            kindRow<ZorvTaskNodeIssue>(key("taskNodeIssue"), userId, deleted, ms),
            kindRow<ZorvTaskNodeLink>(key("taskNodeLink"), userId, deleted, ms),
            kindRow<ZorvTaskNodeRecord>(key("taskNodeRecord"), userId, deleted, ms),
            kindRow<ZorvLink>(key("link"), userId, deleted, ms),
            kindRow<ZorvLinkSet>(key("linkSet"), userId, deleted, ms)};
}

// Lists the tables in the order in which everyRowKind produces its rows, so a new kind belongs in
// both. File rows are not among them; zorv_file_info has to be counted separately.
inline const QStringList &rowKindTables() {
    static const QStringList tables{"zorv_note", "zorv_doc_repository", "zorv_doc_group", "zorv_doc_node",
                                    "zorv_doc_node_content", "zorv_task", "zorv_task_node", "zorv_task_node_note_record",
                                    "zorv_task_node_file", "zorv_task_node_issue", "zorv_task_node_link",
                                    "zorv_task_node_record", "zorv_link", "zorv_link_set"};
    return tables;
}

// Base for tests that import between real spaces. Each space made through addSpace is also
// remembered for cleanup, so tests should not register spaces around it.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        configService().resetForTests();
        test::run(configService().init(configDir.path()));
        SecretStore::setInstance(std::make_shared<MemorySecretStore>());
        // Set before the first space is added, so no lookup falls back to the real documents
        // folder.
        SpaceUtil::setDocumentsDirForTests(documents.path());
        current = addSpace(QStringLiteral("当前空间"));
        test::run(SpaceConfigService::instance().updateCurrentSpace(current));
    }
    void TearDown() override {
        // Row merges still pending are finished while the databases are open, which is why this
        // loop comes before the close below.
        for (const QString &id : spaces) {
            test::run(ZorvkeepServiceImpl::getInstance(id).closeClientForTests());
            // A flush that fails must not keep the remaining spaces and the shared services from
            // being cleaned up.
            try {
                test::run(ZorvkeepRowMergeHelper::getInstance(id).flush());
            } catch (...) {
            }
        }
        // The temporary folders are deleted with the fixture's members, after this method, so no
        // database file may be open by then.
        test::run(LocalDatabase::close());
        SpaceUtil::setDocumentsDirForTests(QString());
        configService().resetForTests();
    }

    // A new space in a folder of its own (or at the given path); its uuid.
    QString addSpace(std::optional<QString> name, std::optional<QString> storagePath = std::nullopt,
                     std::optional<QString> serverType = std::nullopt, std::optional<QString> serverConfig = std::nullopt) {
        SpaceConfig c;
        c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.name = std::move(name);
        // The folder lives as long as its entry in dirs, that is, until the fixture is destroyed.
        // A path given by the caller is not deleted here.
        if (!storagePath) {
            auto dir = std::make_shared<QTemporaryDir>();
            dirs.push_back(dir);
            storagePath = dir->path();
        }
        c.storagePath = storagePath;
        c.serverType = std::move(serverType);
        c.serverConfig = std::move(serverConfig);
        c.createTime = Moment::local(2024, 3, 5, 9, 5);
        test::run(SpaceConfigService::instance().addConfig(c));
        // TearDown goes through this list.
        spaces.append(*c.uuid);
        return *c.uuid;
    }
    // The space must have been added, because the result of the query is dereferenced without a
    // check.
    QString storageOf(const QString &spaceId) {
        return test::run(SpaceConfigService::instance().queryConfig(spaceId))->storagePathText();
    }
    QString dbPathOf(const QString &spaceId) { return test::run(SpaceUtil::getDatabasePath(spaceId)); }
    std::shared_ptr<SqliteDatabase> db(const QString &spaceId) {
        return test::run(LocalDatabase::getInstance(dbPathOf(spaceId)));
    }
    // Rows into a space's database, made with the current schema when new.
    void addRows(const QString &spaceId, QList<SqlStatement> statements) {
        test::run(db(spaceId)->batch(std::move(statements)));
    }
    // The first column of a query as text ("<null>" for NULL).
    QStringList column(const QString &spaceId, const QString &sql, SqlArgs args = {}) {
        QStringList out;
        // NULL gets a marker of its own, so it cannot be mistaken for an empty text; integers
        // become decimal text, so one list type serves every query.
        for (const SqlRow &r : test::run(db(spaceId)->query(sql, args)))
            out << (r.at(0).isNull() ? QStringLiteral("<null>")
                    : r.at(0).isInt() ? QString::number(r.at(0).toInt())
                                      : r.at(0).toText());
        return out;
    }
    int rowCount(const QString &spaceId, const QString &table) {
        return column(spaceId, QStringLiteral("SELECT COUNT(*) FROM ") + table).value(0).toInt();
    }
    // The database an earlier version left in the documents folder.
    QString oldDatabasePath() const { return documents.filePath(QStringLiteral("zorvline_local.db")); }
    // Needs a file that already has the zorv_user table. The row's id and its userId differ by a
    // factor of 100, so id 7 goes with userId 700 and mixing up the two columns shows. An email
    // that is not given is stored as NULL.
    void addOldUser(int id, std::optional<QString> email, std::int64_t createTime) {
        writeRows(oldDatabasePath(),
                  {{QStringLiteral("INSERT INTO zorv_user (id, email, userId, createTime, updateTime) VALUES (?, ?, ?, ?, ?)"),
                    sqlArgs(id, email ? SqlValue(*email) : SqlValue(), id * 100, static_cast<long long>(createTime),
                            static_cast<long long>(createTime))}});
    }

    QTemporaryDir configDir, documents;
    std::vector<std::shared_ptr<QTemporaryDir>> dirs;
    QStringList spaces;
    // The space made current in SetUp; it keeps that id even if a test switches to another space.
    QString current;
};

} // namespace zorv::importtest
