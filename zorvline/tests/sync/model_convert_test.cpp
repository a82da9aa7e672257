// Merged rows brought into the form the records read.
#include "features/sync/service/zorv_model_convert.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/moment.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {

Json convertOne(ZorvkeepDataType type, const Json &row) {
    const QList<Json> out = ZorvModelConvert::convertToVoMap(type, QList<Json>{row});
    return out.isEmpty() ? Json("<dropped>") : out.first();
}

Json recordTime(std::int64_t ms) { return Moment::fromMillisecondsSinceEpoch(ms).toRecordString(); }

} // namespace

TEST(ZorvModelConvert, ValueReadersPerKind) {
    constexpr std::int64_t ms = 1704067200000; // 2024-01-01T00:00:00Z
    struct Case {
        const char *name;
        ZorvkeepDataType type;
        const char *key;
        Json in;
        Json out;
    };
    const Case cases[] = {
        {"deleted 1, note", ZorvkeepDataType::note, "deleted", 1, true},
        {"deleted 1, tag", ZorvkeepDataType::tag, "deleted", 1, 1},
        {"deleted TRUE, note", ZorvkeepDataType::note, "deleted", "TRUE", true},
        {"deleted TRUE, tag", ZorvkeepDataType::tag, "deleted", "TRUE", 1},
        {"deleted False, tag", ZorvkeepDataType::tag, "deleted", "False", 0},
        {"deleted yes, note", ZorvkeepDataType::note, "deleted", "yes", nullptr},
        {"deleted yes, tag", ZorvkeepDataType::tag, "deleted", "yes", nullptr},
        {"deleted 2, note", ZorvkeepDataType::note, "deleted", 2, false},
        {"deleted 2, tag", ZorvkeepDataType::tag, "deleted", 2, 2},
        {"deleted true, tag", ZorvkeepDataType::tag, "deleted", true, 1},
        {"deleted \"3\", tag", ZorvkeepDataType::tag, "deleted", "3", 3},
        {"deleted 1.0, note", ZorvkeepDataType::note, "deleted", 1.0, nullptr},
        {"integer time, task", ZorvkeepDataType::task, "createTime", ms, recordTime(ms)},
        {"integer time, tag", ZorvkeepDataType::tag, "createTime", ms, ms},
        {"ISO time with zone, task", ZorvkeepDataType::task, "createTime", "2024-01-01T08:00:00+08:00", recordTime(ms)},
        {"ISO time with zone, tag", ZorvkeepDataType::tag, "createTime", "2024-01-01T08:00:00+08:00", ms},
        {"unreadable time, task", ZorvkeepDataType::task, "updateTime", "abc", nullptr},
        {"unreadable time, tag", ZorvkeepDataType::tag, "updateTime", "abc", nullptr},
        {"digit text time, task", ZorvkeepDataType::task, "deleteTime", "1704067200000", nullptr},
        {"digit text time, tag", ZorvkeepDataType::tag, "deleteTime", "1704067200000", ms},
        {"real time, note", ZorvkeepDataType::note, "createTime", 12.5, nullptr},
        {"null time stays null", ZorvkeepDataType::note, "createTime", nullptr, nullptr},
        {"fileSize text", ZorvkeepDataType::file, "fileSize", "2048", 2048},
        {"fileSize real truncated", ZorvkeepDataType::file, "fileSize", 12.7, 12},
        {"fileSize negative real", ZorvkeepDataType::file, "fileSize", -12.7, -12},
        {"hexadecimal integer text", ZorvkeepDataType::file, "fileSize", " 0x1F ", 31},
        {"signed hexadecimal", ZorvkeepDataType::note, "id", "-0x10", -16},
        {"bare 0x", ZorvkeepDataType::note, "id", "0x", nullptr},
        {"id text", ZorvkeepDataType::note, "id", "+42", 42},
        {"id boolean", ZorvkeepDataType::note, "id", true, nullptr},
        {"orderIndex x", ZorvkeepDataType::docNode, "orderIndex", "x", nullptr},
        {"uuid number", ZorvkeepDataType::note, "uuid", 12, "12"},
        {"createBy number", ZorvkeepDataType::task, "createBy", 7, "7"},
        {"createBy null", ZorvkeepDataType::task, "createBy", nullptr, nullptr},
        {"note favorite 1", ZorvkeepDataType::note, "favorite", 1, true},
        {"note serverMergeTime text", ZorvkeepDataType::note, "serverMergeTime", "99", 99},
        {"tag name number", ZorvkeepDataType::tag, "name", 5, "5"},
        {"doc title number", ZorvkeepDataType::docRepository, "title", 3, "3"},
        {"doc favorite FALSE", ZorvkeepDataType::docGroup, "favorite", "FALSE", false},
        {"task dueDate integer", ZorvkeepDataType::taskNode, "dueDate", ms, recordTime(ms)},
        {"task urgency 0", ZorvkeepDataType::task, "urgency", 0, false},
        {"link url number", ZorvkeepDataType::link, "url", 1, "1"},
        {"record text kept", ZorvkeepDataType::task, "updateTime", "2024-02-29T23:59:59.999Z", "2024-02-29T23:59:59.999Z"},
        {"record text with microseconds", ZorvkeepDataType::task, "updateTime", "2024-01-01T00:00:00.000001Z",
         "2024-01-01T00:00:00.000001Z"},
        {"six digits of zero microseconds normalised", ZorvkeepDataType::task, "updateTime", "2024-01-01T00:00:00.000000Z",
         "2024-01-01T00:00:00.000Z"},
        {"not a leap day", ZorvkeepDataType::task, "updateTime", "2023-02-29T00:00:00.000Z", nullptr},
        {"record text as epoch", ZorvkeepDataType::tag, "updateTime", "2024-01-01T00:00:00.001Z", ms + 1},
        {"negative count", ZorvkeepDataType::task, "createTime", -1, recordTime(-1)},
        {"count before the year 1000", ZorvkeepDataType::task, "createTime", -31'000'000'000'000LL, recordTime(-31'000'000'000'000LL)},
        {"count after the year 9999", ZorvkeepDataType::task, "createTime", 300'000'000'000'000LL, recordTime(300'000'000'000'000LL)},
        {"emoji and CJK text kept", ZorvkeepDataType::tag, "name", "标签🙂", "标签🙂"},
    };
    for (const Case &c : cases) {
        Json row{{c.key, c.in}};
        if (std::string(c.key) != "uuid")
            row["uuid"] = "u";
        const Json out = convertOne(c.type, row);
        ASSERT_TRUE(out.is_object()) << c.name;
        EXPECT_EQ(out[c.key], c.out) << c.name << ": " << out[c.key].dump();
    }
}

TEST(ZorvModelConvert, CompletedFlagAndKindsWithTheCommonStepOnly) {
    const Json completedOnly = convertOne(ZorvkeepDataType::task, Json{{"completed", 1}});
    EXPECT_EQ(completedOnly, (Json{{"completed", 1}, {"isCompleted", true}}));
    const Json both = convertOne(ZorvkeepDataType::task, Json{{"completed", 0}, {"isCompleted", "true"}});
    EXPECT_EQ(both, (Json{{"completed", 0}, {"isCompleted", true}}));

    // docNodeContent and the project kinds: the common fields only.
    const Json in{{"title", 5}, {"deleted", 1}, {"favorite", 1}, {"orderIndex", "3"}};
    for (ZorvkeepDataType t : {ZorvkeepDataType::docNodeContent, ZorvkeepDataType::project}) {
        EXPECT_EQ(convertOne(t, in), (Json{{"title", 5}, {"deleted", true}, {"favorite", 1}, {"orderIndex", "3"}}))
            << zorvkeep::wireName(t).toStdString();
    }
    // A key the row lacks stays absent.
    EXPECT_EQ(convertOne(ZorvkeepDataType::note, Json{{"title", "t"}}), (Json{{"title", "t"}}));
    // A file row of the local store: only id, uuid, deleted and mimeType are converted.
    const Json fileRow{{"id", "3"},       {"uuid", 9},        {"name", 5},         {"path", "/a"}, {"size", "12"},
                       {"mimeType", 1},   {"createdOn", "x"}, {"modifiedOn", 2.5}, {"deletedTime", "y"},
                       {"deleted", 0}};
    EXPECT_EQ(convertOne(ZorvkeepDataType::file, fileRow),
              (Json{{"id", 3}, {"uuid", "9"}, {"name", 5}, {"path", "/a"}, {"size", "12"}, {"mimeType", "1"},
                    {"createdOn", "x"}, {"modifiedOn", 2.5}, {"deletedTime", "y"}, {"deleted", false}}));
}

TEST(ZorvModelConvert, ARowThatCannotBeConvertedIsLoggedWithItsIndexAndLeftOut) {
    const QList<Json> rows{Json{{"uuid", "a"}, {"createTime", 1}},
                           Json{{"uuid", "b"}, {"createTime", 9'000'000'000'000'000'000LL}},
                           Json{{"uuid", "c"}, {"createTime", 3}}};
    test::LogCapture log;
    const QList<Json> out = ZorvModelConvert::convertToVoMap(ZorvkeepDataType::task, rows);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0]["uuid"], "a");
    EXPECT_EQ(out[1]["uuid"], "c");
    EXPECT_TRUE(log.contains(QStringLiteral("转换第 1 行数据失败(ZorvkeepDataType.task): ")));
    EXPECT_TRUE(log.contains(QStringLiteral("\"uuid\":\"b\"")));
    // The same count as a tag time is just an integer; a non-finite or huge real id fails.
    EXPECT_EQ(ZorvModelConvert::convertToVoMap(ZorvkeepDataType::tag, rows).size(), 3);
    EXPECT_TRUE(ZorvModelConvert::convertToVoMap(ZorvkeepDataType::note, {Json{{"id", 1e300}}}).isEmpty());
    EXPECT_TRUE(ZorvModelConvert::convertToVoMap(ZorvkeepDataType::note, {Json("not a map")}).isEmpty());
}

// The conversion of a list reads each key of a row once; it gives what the field
// converters give one after the other, for every kind and for values of every type.
TEST(ZorvModelConvert, ListConversionMatchesTheFieldConvertersForEveryKind) {
    const Json mixed = Json::parse(R"({
        "id": "0x1f", "uuid": 42, "title": 7, "name": false, "description": null, "status": 3, "priority": "高",
        "url": 1.5, "sourceType": [1], "targetType": {"a": 1}, "color": 5, "parentNodeId": 9, "fileName": 1,
        "mimeType": true, "filePath": null, "fileSize": "12", "orderIndex": 2.9, "serverMergeTime": "77",
        "createTime": 1704067200000, "updateTime": "2024-01-02T03:04:05Z", "deleteTime": "2024-01-02T03:04:05.006Z",
        "completeDate": "not a time", "dueDate": 1704067200001, "eventTime": null, "pidTime": "1704067200002",
        "deleted": "TRUE", "top": 1, "favorite": "false", "urgency": 0, "importance": "x", "completed": "true",
        "createBy": 5, "updateBy": "me", "deleteBy": null, "extra": {"kept": [1, 2]}, "linkCount": null
    })");
    Json withCompleted = mixed;
    withCompleted["isCompleted"] = 1;
    for (int k = 0; k < zorvkeep::kZorvkeepDataTypeCount; ++k) {
        const auto type = ZorvkeepDataType(k);
        for (const Json &input : {mixed, withCompleted}) {
            SCOPED_TRACE(zorvkeep::toString(type).toStdString());
            Json expected = input;
            ZorvModelConvert::_convertCommonFields(expected, type);
            switch (type) {
            case ZorvkeepDataType::note: ZorvModelConvert::_convertNoteFields(expected); break;
            case ZorvkeepDataType::tag: ZorvModelConvert::_convertTagFields(expected); break;
            case ZorvkeepDataType::docRepository:
            case ZorvkeepDataType::docGroup:
            case ZorvkeepDataType::docNode: ZorvModelConvert::_convertDocFields(expected); break;
            case ZorvkeepDataType::task:
            case ZorvkeepDataType::taskNode:
            case ZorvkeepDataType::taskNodeNote:
            case ZorvkeepDataType::taskNodeFile:
            case ZorvkeepDataType::taskNodeIssue:
            case ZorvkeepDataType::taskNodeLink:
            case ZorvkeepDataType::taskNodeRecord: ZorvModelConvert::_convertTaskFields(expected); break;
            case ZorvkeepDataType::link:
            case ZorvkeepDataType::linkSet: ZorvModelConvert::_convertLinkFields(expected, type); break;
            case ZorvkeepDataType::file: ZorvModelConvert::_convertFileFields(expected); break;
            default: break;
            }
            EXPECT_EQ(convertOne(type, input).dump(), expected.dump());
        }
    }
}
