#pragma once
// The rows a change handed to sync against the rows this device stores: the other devices keep
// the row they were sent, so a row stored otherwise than it travelled leaves two versions of one
// change that no sync ever settles.
#include "core/space/space_util.h"
#include "features/sync/service/zorvkeep_service.h"
#include "testsupport/test_support.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_client/records/task_node_items.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_local/zorv_tag.h"
#include "zorvline_shared/moment.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace zorv::test {

// The stored row of the kind as its record's JSON map; null when the uuid is not stored once.
inline Json storedRecordJson(const QString &spaceId, const QString &kind, const QString &uuid) {
    struct Kind {
        const char *name;
        const char *table;
        Json (*read)(const SqlRow &);
    };
    static const Kind kinds[] = {
        {"note", "zorv_note", [](const SqlRow &r) { return RowConverter<ZorvNote>::fromRow(r).toJson(); }},
        {"task", "zorv_task", [](const SqlRow &r) { return RowConverter<ZorvTask>::fromRow(r).toJson(); }},
        {"taskNode", "zorv_task_node", [](const SqlRow &r) { return RowConverter<ZorvTaskNode>::fromRow(r).toJson(); }},
        {"docRepository", "zorv_doc_repository",
         [](const SqlRow &r) { return RowConverter<ZorvDocRepository>::fromRow(r).toJson(); }},
        {"docGroup", "zorv_doc_group", [](const SqlRow &r) { return RowConverter<ZorvDocGroup>::fromRow(r).toJson(); }},
        {"docNode", "zorv_doc_node", [](const SqlRow &r) { return RowConverter<ZorvDocNode>::fromRow(r).toJson(); }},
        {"docNodeContent", "zorv_doc_node_content",
         [](const SqlRow &r) { return RowConverter<ZorvDocNodeContent>::fromRow(r).toJson(); }},
        {"tag", "zorv_tag", [](const SqlRow &r) { return ZorvTag::fromRow(r).toMap(); }},
        {"taskNodeRecord", "zorv_task_node_record",
         [](const SqlRow &r) { return RowConverter<ZorvTaskNodeRecord>::fromRow(r).toJson(); }},
        {"taskNodeLink", "zorv_task_node_link", [](const SqlRow &r) { return RowConverter<ZorvTaskNodeLink>::fromRow(r).toJson(); }},
        {"taskNodeIssue", "zorv_task_node_issue",
         [](const SqlRow &r) { return RowConverter<ZorvTaskNodeIssue>::fromRow(r).toJson(); }},
        {"taskNodeFile", "zorv_task_node_file", [](const SqlRow &r) { return RowConverter<ZorvTaskNodeFile>::fromRow(r).toJson(); }},
    };
    for (const Kind &k : kinds) {
        if (kind != QLatin1String(k.name))
            continue;
        auto db = run(LocalDatabase::getInstance(run(SpaceUtil::getDatabasePath(spaceId))));
        const SqlRows rows = run(db->query(
            QStringLiteral("SELECT * FROM ") + QLatin1String(k.table) + QStringLiteral(" WHERE uuid = ?"), sqlArgs(uuid)));
        return rows.size() == 1 ? k.read(rows.first()) : Json();
    }
    ADD_FAILURE() << "no table for " << kind.toStdString();
    return Json();
}

// A record's time in milliseconds: an ISO text, or milliseconds as tags carry them.
inline long long recordTimeMs(const Json &value) {
    if (value.is_string())
        return Moment::parse(value.get<QString>()).millisecondsSinceEpoch();
    return value.is_number_integer() ? value.get<long long>() : 0;
}

// Every row sent equals the stored row key by key (as a deletion: deleted, one time for the flag
// and the change); "kind:uuid" of each, sorted.
inline QStringList expectDeletionsHandedOnAsStored(const QString &spaceId, const QList<SyncDataMessage> &sent,
                                                   const std::optional<QString> &user) {
    QStringList travelled;
    for (const SyncDataMessage &m : sent)
        for (const Json &row : m.rows) {
            const QString uuid = row["uuid"].get<QString>();
            travelled << m.dataType + u':' + uuid;
            SCOPED_TRACE(travelled.last().toStdString());
            const Json stored = storedRecordJson(spaceId, m.dataType, uuid);
            if (stored.is_null()) {
                ADD_FAILURE() << "not stored";
                continue;
            }
            for (auto it = stored.begin(); it != stored.end(); ++it)
                EXPECT_EQ(row.value(it.key(), Json()), it.value()) << it.key();
            for (auto it = row.begin(); it != row.end(); ++it)
                EXPECT_TRUE(stored.contains(it.key())) << it.key();
            const Json deleted = row.value("deleted", Json());
            EXPECT_TRUE(deleted == Json(true) || deleted == Json(1)) << deleted.dump(); // tags carry 1
            EXPECT_EQ(row.value("deleteTime", Json()), row.value("updateTime", Json()));
            EXPECT_EQ(row.value("deleteBy", Json()), user ? Json(*user) : Json());
            EXPECT_EQ(row.value("updateBy", Json()), user ? Json(*user) : Json());
        }
    travelled.sort();
    return travelled;
}

} // namespace zorv::test
