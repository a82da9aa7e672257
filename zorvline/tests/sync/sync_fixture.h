#pragma once
// Spaces with real SQLite files and, where a test asks, a real sync back end
// (a folder, the WebDAV or the S3-compatible test server) for the sync facade,
// its receivers and the two-device runs.
#include "core/config/config_service.h"
#include "core/event/data_change_notifier.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/sync/service/zorvkeep_service.h"
#include "features/sync/service/zorvkeep_util.h"
#include "testsupport/test_support.h"
#include "../service/space_work_wait.h"
#include "zorvkeep/zorvkeep_block_data_service.h"
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_message.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/secret_store.h"

#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace zorv::synctest {

inline QString jsonText(const Json &j) { return QString::fromStdString(j.dump()); }

inline QString folderServer(const QString &basePath) { return jsonText(Json{{"basePath", basePath}}); }
inline QString privateKeys(const QString &keyId = QStringLiteral("team-key"),
                           const QString &secret = QStringLiteral("pass phrase 🔑")) {
    return jsonText(Json{{"isPublic", false}, {"secretKey", keyId}, {"secret", secret}});
}

// A fixed uuid for a short key, so that tests can name rows.
inline QString uid(const QString &key) {
    return QUuid::createUuidV5(QUuid(), key).toString(QUuid::WithoutBraces);
}
inline QStringList uids(std::initializer_list<const char *> keys) {
    QStringList out;
    for (const char *k : keys)
        out << uid(QString::fromUtf8(k));
    return out;
}

// A note row as another device sends it (its uuid made from the key).
inline Json noteRow(const QString &key, const QString &title, const QString &tags = QString(),
                    const char *updated = "2024-03-01T10:00:00Z") {
    ZorvNote n;
    n.uuid = uid(key);
    n.title = title;
    if (!tags.isEmpty())
        n.tags = tags;
    n.createTime = Moment::tryParse(QStringLiteral("2024-03-01T09:00:00Z"));
    n.updateTime = Moment::tryParse(QString::fromLatin1(updated));
    return n.toJson();
}
inline Json taskRow(const QString &key, const QString &name, const QString &tags = QString()) {
    ZorvTask t;
    t.uuid = uid(key);
    t.name = name;
    if (!tags.isEmpty())
        t.tags = tags;
    t.createTime = Moment::tryParse(QStringLiteral("2024-03-01T09:00:00Z"));
    t.updateTime = Moment::tryParse(QStringLiteral("2024-03-01T10:00:00Z"));
    return t.toJson();
}
inline QList<Json> rowsOf(int count, const std::function<Json(int)> &make) {
    QList<Json> out;
    for (int i = 0; i < count; ++i)
        out.append(make(i));
    return out;
}
// An engine message carrying a data update of the rows.
inline zorvkeep::ZorvkeepMessage dataMessage(const QString &kind, const QList<Json> &rows) {
    QStringList uuids;
    for (const Json &r : rows)
        uuids << QString::fromStdString(r.value("uuid", std::string()));
    auto sync = zorvkeep::ZorvkeepSyncMessage::dataUpdate(std::vector<Json>(rows.begin(), rows.end()), kind, uuids,
                                                          QStringLiteral("other-space"));
    return zorvkeep::ZorvkeepMessage{QUuid::createUuid().toString(QUuid::WithoutBraces),
                                     QString::fromStdString(sync.toJson().dump()), 1};
}
inline zorvkeep::ZorvkeepMessage textMessage(const QString &content) {
    return zorvkeep::ZorvkeepMessage{QStringLiteral("m"), content, 1};
}
// Block lines: one backup row each.
inline QList<zorvkeep::ZorvkeepDataLine> linesOf(const QString &kind, const QList<Json> &rows) {
    QList<zorvkeep::ZorvkeepDataLine> out;
    for (const Json &r : rows)
        out.append({std::nullopt, jsonText(zorvkeep::BackupDataRow{kind, jsonText(r)}.toJson())});
    return out;
}

// Data-change events of one space, recorded in order.
struct SyncEventLog {
    QList<DataChangeEvent> events;
    int count(ZorvkeepDataType type, DataChangeSource source) const {
        int n = 0;
        for (const auto &e : events)
            n += e.dataType == type && e.source == source ? 1 : 0;
        return n;
    }
};

class SyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        configService().resetForTests();
        test::run(configService().init(configDir.path()));
        SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    }
    void TearDown() override {
        // The work a case left going (a sync runner in its pause, a save) ends before the spaces close.
        EXPECT_TRUE(test::waitForSpaceWorkToEnd()) << "the spaces' work outlived the case";
        for (const QString &id : spaces) {
            DataChangeNotifier::getInstance(id).removeListener(this);
            test::run(ZorvkeepServiceImpl::getInstance(id).closeClientForTests());
            try {
                test::run(ZorvkeepRowMergeHelper::getInstance(id).flush());
            } catch (...) {
            }
        }
        test::run(LocalDatabase::close());
        configService().resetForTests();
    }

    // A new space in a folder of its own; its uuid.
    QString addSpace(std::optional<QString> serverType = std::nullopt, std::optional<QString> serverConfig = std::nullopt,
                     std::optional<QString> keyConfig = std::nullopt) {
        auto dir = std::make_shared<QTemporaryDir>();
        dirs.push_back(dir);
        SpaceConfig c;
        c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.name = QStringLiteral("空间 🙂");
        c.storagePath = dir->path();
        c.serverType = std::move(serverType);
        c.serverConfig = std::move(serverConfig);
        c.keyConfig = std::move(keyConfig);
        test::run(SpaceConfigService::instance().addConfig(c));
        spaces.append(*c.uuid);
        return *c.uuid;
    }
    QString storageOf(const QString &spaceId) {
        return test::run(SpaceConfigService::instance().queryConfig(spaceId))->storagePathText();
    }
    // Records the space's data-change events until the test ends.
    std::shared_ptr<SyncEventLog> recordEvents(const QString &spaceId) {
        auto log = std::make_shared<SyncEventLog>();
        DataChangeNotifier::getInstance(spaceId).addListener(this, [log](const DataChangeEvent &e) -> QCoro::Task<> {
            log->events.append(e);
            co_return;
        });
        return log;
    }
    // Waits until other devices can find this space's device by its record on the back end.
    bool waitForDeviceRecord(const QString &space, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        const SpaceConfig config = *test::run(SpaceConfigService::instance().queryConfig(space));
        const auto engine = test::run(ZorvkeepUtil::createConfig(config));
        const auto storage = test::run(ZorvkeepUtil::createZorvkeepStorage(config));
        if (!engine || !storage)
            return false;
        const QString path = engine->getRemoteDeviceInfoPath(space);
        return test::waitUntil([&] { return test::run(storage->readFile(path)).has_value(); }, timeout);
    }
    std::shared_ptr<SqliteDatabase> db(const QString &spaceId) {
        return test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(spaceId))));
    }
    // The first column of a query as text ("<null>" for NULL).
    QStringList column(const QString &spaceId, const QString &sql, SqlArgs args = {}) {
        QStringList out;
        for (const SqlRow &r : test::run(db(spaceId)->query(sql, args)))
            out << (r.at(0).isNull() ? QStringLiteral("<null>")
                    : r.at(0).isInt() ? QString::number(r.at(0).toInt())
                                      : r.at(0).toText());
        return out;
    }

    QTemporaryDir configDir;
    std::vector<std::shared_ptr<QTemporaryDir>> dirs;
    QStringList spaces;
};

} // namespace zorv::synctest
