// Every record: key order of a filled record, and fromJson(toJson(r)) == r.
#include "record_filler.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <map>

using namespace zorv;
using zorv::test::keysOf;

namespace {

const QString kAudit = QStringLiteral("deleteBy deleteTime createBy createTime updateBy updateTime");

QStringList keys(const QString &spaced) { return spaced.split(u' ', Qt::SkipEmptyParts); }

// The key order of each record with every field set, written out independently of the field tables.
const std::map<std::string, QStringList> &expectedKeys() {
    static const std::map<std::string, QStringList> table = [] {
        const QString task = QStringLiteral(
            "name description tags difficulty urgency importance estimatedTime actualTime relationTask "
            "relationPlan isCompleted completeDate");
        const QString node = QStringLiteral(
            "puuid taskId orderIndex name description difficulty estimatedTime actualTime isCompleted completeDate");
        const QString event = QStringLiteral("eventType eventTime eventData eventSource actualTime");
        const QString repo = QStringLiteral(
            "title tags author cover docId docType description category top favorite gitUrl gitWebUrl");
        const QString doc = QStringLiteral(
            "title tags docType fileName filePath docNodeType docNodeContent textContent previewContent top "
            "favorite images");
        const QString counters = QStringLiteral(
            "linkCount noteCount docCount docNodeCount taskCount taskNodeCount fileCount urlCount");
        const QString link = QStringLiteral("linkSetId targetUuid type title description orderIndex");
        auto k = [&](const QString &s) { return keys(QString(s).replace(QStringLiteral("AUDIT"), kAudit)); };
        std::map<std::string, QStringList> t;
        t["ZorvUserInfo"] = k("id uuid userId nickname signature avatar email mobile wxOpenId deleted AUDIT");
        t["ZorvNoteShare"] = k("id uuid userId noteId isPublic password readCount deleted AUDIT serverMergeTime");
        t["ZorvFile"] = k("id userId name path size mimeType hash usage associationId storageType url deleted "
                          "deletedTime deletedBy createdOn createdBy modifiedOn modifiedBy uuid");
        t["ZorvFileUsage"] = k("id userId uuid size");
        t["ZorvMergeTimeCounter"] = k("id type userId currentValue");
        t["ZorvResponse"] = k("code message error data");
        t["ZorvPageRequest"] = k("page pageSize key orderKey orderType globalFilters columnFilters");
        t["ZorvPageFilter"] = k("fn ft fvList");
        t["UnifiedQueryRequest"] = k("dataType page pageSize");
        t["ZorvTask"] = k("id uuid userId " + task + " deleted AUDIT serverMergeTime");
        t["ZorvTaskRecord"] = k("id uuid userId taskId " + task + " deleted AUDIT");
        t["ZorvTaskTag"] = k("id uuid userId taskId tag deleted AUDIT");
        t["ZorvTaskNode"] = k("id uuid userId " + node + " deleted AUDIT serverMergeTime pidTime");
        t["ZorvTaskNodeRecord"] =
            k("id userId taskId taskNodeId taskNode " + event + " deleted AUDIT uuid serverMergeTime");
        t["ZorvTaskNodeRecordRecord"] = k("id uuid userId taskNodeRecordId taskId taskNodeId " + event + " deleted AUDIT");
        t["ZorvTaskNodeMergeRecord"] = k("id uuid userId taskNodeId " + node + " deleted AUDIT");
        t["ZorvTaskNodeFile"] = k("id uuid userId taskNodeId fileId fileName filePath fileUrl deleted AUDIT serverMergeTime");
        t["ZorvTaskNodeIssue"] = k("id uuid userId taskNodeId title answer deleted AUDIT serverMergeTime");
        t["ZorvTaskNodeLink"] = k("id uuid userId taskNodeId title type link deleted AUDIT serverMergeTime");
        t["ZorvTaskNodeNote"] = k("id uuid userId taskNodeId recordId textContent deleted AUDIT serverMergeTime");
        t["ZorvTaskNodeNoteRecord"] = k("id uuid userId type fileId taskNodeId content deleted AUDIT");
        t["ZorvTaskNodeFileRecord"] =
            k("id uuid userId taskNodeFileId taskNodeId fileId fileName filePath fileUrl deleted AUDIT");
        t["ZorvTaskNodeIssueRecord"] = k("id uuid userId taskNodeIssueId taskNodeId title answer deleted AUDIT");
        t["ZorvTaskNodeLinkRecord"] = k("id uuid userId taskNodeLinkId taskNodeId title type link deleted AUDIT");
        t["ZorvNote"] = k("id uuid userId title tags noteType noteContent textContent previewContent top favorite "
                          "images deleted AUDIT serverMergeTime");
        t["ZorvNoteRecord"] =
            k("id uuid userId noteId title tags noteType noteContent textContent images deleted AUDIT");
        t["ZorvNoteTag"] = k("id uuid userId noteId tag deleted AUDIT");
        t["ZorvDocRepository"] = k("id uuid userId " + repo + " deleted AUDIT serverMergeTime");
        t["ZorvDocGroup"] = k("id uuid userId title docRepoId orderIndex description deleted AUDIT serverMergeTime");
        t["ZorvDocNode"] =
            k("id uuid userId docRepoId docGroupId orderIndex puuid " + doc + " deleted AUDIT serverMergeTime pidTime");
        t["ZorvDocNodeContent"] = k("id uuid userId docNodeId docRepoId docGroupId " + doc + " deleted AUDIT serverMergeTime");
        t["ZorvDocRepositoryTag"] = k("id uuid userId docRepoId tag deleted AUDIT");
        t["ZorvDocTag"] = k("id uuid userId docNodeId tag deleted AUDIT");
        t["ZorvDocRepositoryRecord"] = k("id uuid userId docRepoId " + repo + " deleted AUDIT");
        t["ZorvDocGroupRecord"] = k("id uuid userId docGroupId title docRepoId orderIndex description deleted AUDIT");
        t["ZorvDocNodeRecord"] =
            k("id uuid userId docNodeId docRepoId docGroupId orderIndex version puuid " + doc + " deleted AUDIT");
        t["ZorvDocNodeContentRecord"] =
            k("id uuid userId docNodeId docRepoId docGroupId docContentId version " + doc + " deleted AUDIT");
        t["ZorvLinkSet"] = k("id uuid userId title description tags top favorite " + counters +
                             " deleted AUDIT serverMergeTime");
        t["ZorvLink"] = k("id uuid userId " + link + " deleted AUDIT serverMergeTime");
        t["ZorvLinkSetRecord"] =
            k("id uuid userId linkSetId title description tags top favorite " + counters + " deleted AUDIT");
        t["ZorvLinkRecord"] = k("id uuid userId linkId " + link + " deleted AUDIT");
        return t;
    }();
    return table;
}

// Every moment and uuid of a written object, at any depth, has the record form.
void expectRecordForms(const Json &value, const std::string &path) {
    static const QRegularExpression momentForm(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z$)"));
    static const QRegularExpression uuidForm(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            const std::string where = path + "." + it.key();
            if (it->is_string() && (key.endsWith(u"Time") || key.endsWith(u"Date") || key.endsWith(u"On")) &&
                key != u"estimatedTime" && key != u"actualTime") {
                EXPECT_TRUE(momentForm.match(QString::fromStdString(it->get<std::string>())).hasMatch()) << where;
            }
            if (it->is_string() && key == u"uuid" && !path.ends_with("ZorvFileUsage")) {
                EXPECT_TRUE(uuidForm.match(QString::fromStdString(it->get<std::string>())).hasMatch()) << where;
            }
            expectRecordForms(*it, where);
        }
    } else if (value.is_array()) {
        for (const Json &element : value)
            expectRecordForms(element, path + "[]");
    }
}

template <class R>
void checkRoundTrip() {
    SCOPED_TRACE(R::className);
    const R original = test::filledRecord<R>();
    const Json json = original.toJson();

    const auto expected = expectedKeys().find(R::className);
    ASSERT_NE(expected, expectedKeys().end());
    EXPECT_EQ(keysOf(json), expected->second);
    EXPECT_EQ(R::fieldCount, expected->second.size());
    expectRecordForms(json, R::className);

    const R back = R::fromJson(json);
    EXPECT_TRUE(back == original);
    EXPECT_EQ(back.toJson(), json);
    // Through text, as it travels.
    EXPECT_TRUE(R::fromJson(Json::parse(json.dump())) == original);
}

} // namespace

TEST(RecordRoundTrip, EveryRecordKeepsKeyOrderAndValues) {
    int count = 0;
    test::AllRecords::forEach([&]<class R>() {
        checkRoundTrip<R>();
        ++count;
    });
    EXPECT_EQ(count, 41);
    EXPECT_EQ(expectedKeys().size(), 41u);
}

TEST(RecordRoundTrip, MomentsComeBackAsTheSameInstantInUtc) {
    ZorvNote note;
    note.createTime = Moment::local(2024, 3, 5, 1, 30, 0, 250); // the day before in UTC east of it
    note.updateTime = Moment::utc(2024, 3, 5, 9, 7, 1, 250, 7);
    const Json json = note.toJson();
    const Moment created = *note.createTime;
    EXPECT_EQ(json["createTime"], created.toUtc().toIso8601String().toStdString());
    EXPECT_EQ(json["updateTime"], "2024-03-05T09:07:01.250007Z");
    const ZorvNote back = ZorvNote::fromJson(json);
    EXPECT_EQ(back.createTime->microsecondsSinceEpoch(), created.microsecondsSinceEpoch());
    EXPECT_TRUE(back.createTime->isUtc());
    EXPECT_TRUE(back.updateTime->isUtc());
}

TEST(RecordRoundTrip, MomentWrittenWithMillisecondsWhenNoMicroseconds) {
    ZorvTask task;
    task.completeDate = Moment::local(2024, 3, 5, 17, 7, 1, 250);
    const std::string written = task.toJson()["completeDate"].get<std::string>();
    EXPECT_EQ(written.size(), std::string("2024-03-05T09:07:01.250Z").size());
    EXPECT_TRUE(written.ends_with(".250Z"));
    EXPECT_EQ(*ZorvTask::fromJson(task.toJson()).completeDate, *task.completeDate);
}
