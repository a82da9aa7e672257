// Merged rows brought into the form the records read.
#include "sync_fixture.h"

#include "features/sync/service/merged_records.h"
#include "features/sync/service/zorv_model_convert.h"
#include "testsupport/test_support.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/link_records.h"
#include "zorvline_client/records/task_node_items.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/zorv_file_info.h"
#include "zorvline_local/zorv_tag.h"
#include "zorvline_shared/moment.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Converts a single row. A row that fails is left out of the result list, so the text "<dropped>"
// stands in for it and a failure can't be mistaken for an empty object.
Json convertOne(ZorvkeepDataType type, const Json &row) {
    const QList<Json> out = ZorvModelConvert::convertToVoMap(type, QList<Json>{row});
    return out.isEmpty() ? Json("<dropped>") : out.first();
}

// The expected text of a time, made by the same Moment formatting that records use. The cases can
// then name counts far outside the usual years without spelling out how those are written.
Json recordTime(std::int64_t ms) { return Moment::fromMillisecondsSinceEpoch(ms).toRecordString(); }

} // namespace

// The same value converts differently by kind. Tags keep the integer form of a database row, so
// deleted 1 stays 1 and a time stays a count, while other kinds get a boolean and a time text. A
// value that can't be read becomes null; the key stays and the row isn't dropped.
TEST(ZorvModelConvert, ValueReadersPerKind) {
    constexpr std::int64_t ms = 1704067200000; // 2024-01-01T00:00:00Z
    struct Case {
        const char *name;
        ZorvkeepDataType type;
        const char *key;
        Json in;
        Json out;
    };
    // Some cases traced: 08:00 at +08:00 is midnight UTC, hence the same count as ms. " 0x1F " is
    // trimmed and read as 31, and "-0x10" as -16. Reals are cut towards zero for fileSize, 12.7 to
    // 12 and -12.7 to -12, but a real isn't accepted as a flag or a time. For a note only 1 is
    // true, so 2 gives false, while a tag keeps the 2.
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
        // The filler uuid must not overwrite the input when uuid is the key under test, as in the
        // case that turns 12 into "12".
        if (std::string(c.key) != "uuid")
            row["uuid"] = "u";
        const Json out = convertOne(c.type, row);
        // This has to stop the test first: a dropped row comes back as a text, which can't be
        // indexed by key.
        ASSERT_TRUE(out.is_object()) << c.name;
        EXPECT_EQ(out[c.key], c.out) << c.name << ": " << out[c.key].dump();
    }
}

// isCompleted is filled from completed only when the row has no isCompleted of its own. The
// completed key itself stays in the row unconverted.
TEST(ZorvModelConvert, CompletedFlagAndKindsWithTheCommonStepOnly) {
    const Json completedOnly = convertOne(ZorvkeepDataType::task, Json{{"completed", 1}});
    EXPECT_EQ(completedOnly, (Json{{"completed", 1}, {"isCompleted", true}}));
    // The two keys disagree here: completed says 0 and isCompleted says "true". The row's own
    // isCompleted wins and is only turned into a boolean.
    const Json both = convertOne(ZorvkeepDataType::task, Json{{"completed", 0}, {"isCompleted", "true"}});
    EXPECT_EQ(both, (Json{{"completed", 0}, {"isCompleted", true}}));

    // Page bodies take the document rules and their record's fields (their flags were left
    // as 1 and 0, which their reader refuses); the project kinds the common fields only.
    const Json in{{"title", 5}, {"deleted", 1}, {"favorite", 1}, {"top", 0}, {"orderIndex", "3"}};
    // With the document rules all five values change: the title becomes text, the three flags
    // become booleans and "3" becomes the number 3.
    EXPECT_EQ(convertOne(ZorvkeepDataType::docNodeContent, in),
              (Json{{"title", "5"}, {"deleted", true}, {"favorite", true}, {"top", false}, {"orderIndex", 3}}));
    // The same input under project shows the common step alone: deleted becomes true, while
    // favorite stays 1, title stays 5 and orderIndex stays the text "3".
    EXPECT_EQ(convertOne(ZorvkeepDataType::project, in),
              (Json{{"title", 5}, {"deleted", true}, {"favorite", 1}, {"top", 0}, {"orderIndex", "3"}}));
    // A key the row lacks stays absent.
    EXPECT_EQ(convertOne(ZorvkeepDataType::note, Json{{"title", "t"}}), (Json{{"title", "t"}}));
    // A file row of the local store: only id, uuid, deleted and mimeType are converted.
    const Json fileRow{{"id", "3"},       {"uuid", 9},        {"name", 5},         {"path", "/a"}, {"size", "12"},
                       {"mimeType", 1},   {"createdOn", "x"}, {"modifiedOn", 2.5}, {"deletedTime", "y"},
                       {"deleted", 0}};
    // Conversion goes by exact key. "size" and "deletedTime" are not the keys fileSize and
    // deleteTime, so their odd values pass through as they are, while uuid 9 becomes "9" and
    // mimeType 1 becomes "1".
    EXPECT_EQ(convertOne(ZorvkeepDataType::file, fileRow),
              (Json{{"id", 3}, {"uuid", "9"}, {"name", 5}, {"path", "/a"}, {"size", "12"}, {"mimeType", "1"},
                    {"createdOn", "x"}, {"modifiedOn", 2.5}, {"deletedTime", "y"}, {"deleted", false}}));
}

TEST(ZorvModelConvert, ARowThatCannotBeConvertedIsLoggedWithItsIndexAndLeftOut) {
    // The count in the middle row still fits a 64-bit integer, whose maximum is about 9.22e18, but
    // no date-time can hold it. So the failure comes from making the time, not from reading the
    // number.
    const QList<Json> rows{Json{{"uuid", "a"}, {"createTime", 1}},
                           Json{{"uuid", "b"}, {"createTime", 9'000'000'000'000'000'000LL}},
                           Json{{"uuid", "c"}, {"createTime", 3}}};
    test::LogCapture log;
    const QList<Json> out = ZorvModelConvert::convertToVoMap(ZorvkeepDataType::task, rows);
    // A failure costs only its own row, and the rows around it keep their order.
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0]["uuid"], "a");
    EXPECT_EQ(out[1]["uuid"], "c");
    // The logged index counts from 0, so the second row is reported as 1. The row's content is
    // logged too, which is how its uuid can be found.
    EXPECT_TRUE(log.contains(QStringLiteral("转换第 1 行数据失败(ZorvkeepDataType.task): ")));
    EXPECT_TRUE(log.contains(QStringLiteral("\"uuid\":\"b\"")));
    // The same count as a tag time is just an integer; a non-finite or huge real id fails.
    EXPECT_EQ(ZorvModelConvert::convertToVoMap(ZorvkeepDataType::tag, rows).size(), 3);
    // An unreadable id such as true becomes null, but a real beyond the integer range fails the
    // whole row. Callers can therefore get fewer rows than they passed, here none.
    EXPECT_TRUE(ZorvModelConvert::convertToVoMap(ZorvkeepDataType::note, {Json{{"id", 1e300}}}).isEmpty());
    // An element that isn't an object is left out as well, instead of ending the conversion of the
    // list with an error.
    EXPECT_TRUE(ZorvModelConvert::convertToVoMap(ZorvkeepDataType::note, {Json("not a map")}).isEmpty());
}

// The conversion of a list reads each key of a row once; it gives what the field
// converters give one after the other, for every kind and for values of every type.
TEST(ZorvModelConvert, ListConversionMatchesTheFieldConvertersForEveryKind) {
    // One row carries the keys of many kinds, often with a type their field doesn't have, such as
    // a number for uuid or an object for targetType. For each kind this also checks that keys it
    // doesn't convert pass through unchanged.
    const Json mixed = Json::parse(R"({
        "id": "0x1f", "uuid": 42, "title": 7, "name": false, "description": null, "status": 3, "priority": "高",
        "url": 1.5, "sourceType": [1], "targetType": {"a": 1}, "color": 5, "parentNodeId": 9, "fileName": 1,
        "mimeType": true, "filePath": null, "fileSize": "12", "orderIndex": 2.9, "serverMergeTime": "77",
        "createTime": 1704067200000, "updateTime": "2024-01-02T03:04:05Z", "deleteTime": "2024-01-02T03:04:05.006Z",
        "completeDate": "not a time", "dueDate": 1704067200001, "eventTime": null, "pidTime": "1704067200002",
        "deleted": "TRUE", "top": 1, "favorite": "false", "urgency": 0, "importance": "x", "completed": "true",
        "createBy": 5, "updateBy": "me", "deleteBy": null, "extra": {"kept": [1, 2]}, "linkCount": null
    })");
    // Two inputs are needed because the completed rule branches on whether isCompleted is present:
    // without it the flag is derived, with it the existing value is converted.
    Json withCompleted = mixed;
    withCompleted["isCompleted"] = 1;
    // The loop runs over the enum's numbers, so it relies on the kinds counting up from 0 without
    // gaps. A new kind is tested at once, but falls to the default branch of the switch until its
    // field converter is named there.
    for (int k = 0; k < zorvkeep::kZorvkeepDataTypeCount; ++k) {
        const auto type = ZorvkeepDataType(k);
        for (const Json &input : {mixed, withCompleted}) {
            SCOPED_TRACE(zorvkeep::toString(type).toStdString());
            Json expected = input;
            // The converters change the row in place, each working on what the one before left:
            // common fields, then those of the kind, then those of the record. The list conversion
            // has to match the result of this sequence.
            ZorvModelConvert::_convertCommonFields(expected, type);
            switch (type) {
            case ZorvkeepDataType::note: ZorvModelConvert::_convertNoteFields(expected); break;
            case ZorvkeepDataType::tag: ZorvModelConvert::_convertTagFields(expected); break;
            case ZorvkeepDataType::docRepository:
            case ZorvkeepDataType::docGroup:
            case ZorvkeepDataType::docNode:
            case ZorvkeepDataType::docNodeContent: ZorvModelConvert::_convertDocFields(expected); break;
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
            ZorvModelConvert::_convertRecordFields(expected, type);
            // The texts are compared, not the values, because Json treats 1 and 1.0 as equal while
            // their dumps differ. A number of the wrong type would otherwise slip through.
            EXPECT_EQ(convertOne(type, input).dump(), expected.dump());
        }
    }
}

// Every synced table's rows, as the local database holds them (0 and 1 for flags,
// milliseconds for times, uuids in text columns), travel as backup rows and read
// back as the records their merge stores, with the values they had.
namespace record_kinds_read {
using namespace zorv;
using namespace zorv::synctest;

// The rows read as records, each written back as its JSON; the keys of the record's fields.
struct ReadBack {
    // Records go back to JSON so that one comparison loop can serve every record class.
    QList<Json> records;
    QList<UnreadableRow> unreadable;
};
using KindReader = std::function<ReadBack(ZorvkeepDataType, const QList<Json> &)>;

// Hides the record class R behind a plain function type, which lets cases for different classes
// sit in one vector.
template <class R>
KindReader recordReader() {
    return [](ZorvkeepDataType kind, const QList<Json> &rows) {
        ReadBack out;
        // readMergedRows fills out.unreadable by reference while it returns the rows that did
        // read, so a bad row appears in that list and not among the records.
        for (const R &r : readMergedRows<R>(kind, rows, &R::fromJson, out.unreadable))
            out.records.append(r.toJson());
        return out;
    };
}
// The keys come from the record's own field list, not from a copy kept here, so a field added to a
// record is expected back without a change to this test.
template <class R>
QStringList recordKeys() {
    QStringList keys;
    R::forEachField([&keys](const char *key, auto, auto) { keys << QString::fromLatin1(key); });
    return keys;
}

struct KindCase {
    const char *table;
    ZorvkeepDataType kind;
    KindReader read;
    QStringList keys;  // the record's fields: a column among them must not be lost
    QStringList flags; // row-form flags, read back as 1 or 0
};

template <class R>
KindCase recordCase(const char *table, ZorvkeepDataType kind) {
    return {table, kind, recordReader<R>(), recordKeys<R>()};
}

// Tags and file rows are read in the store's own row form.
template <class R>
KindCase rowFormCase(const char *table, ZorvkeepDataType kind, QStringList flags) {
    // Same shape as recordReader, but through fromMap and toMap, where flags are integers and not
    // booleans.
    KindReader read = [](ZorvkeepDataType k, const QList<Json> &rows) {
        ReadBack out;
        for (const R &r : readMergedRows<R>(k, rows, &R::fromMap, out.unreadable))
            out.records.append(r.toMap());
        return out;
    };
    // The key list is left empty, so a column that these two classes don't return isn't reported
    // as lost. Flags have to be named by hand, because as integers they look just like counts.
    return {table, kind, read, {}, flags};
}

const std::vector<KindCase> &kindCases() {
    using K = ZorvkeepDataType;
    // The list is written by hand and nothing derives it from the schema: a newly synced table is
    // only tested once it has an entry here. It is built on first use and then shared; the readers
    // hold no state.
    static const std::vector<KindCase> cases = {
        recordCase<ZorvNote>("zorv_note", K::note),
        recordCase<ZorvDocRepository>("zorv_doc_repository", K::docRepository),
        recordCase<ZorvDocGroup>("zorv_doc_group", K::docGroup),
        recordCase<ZorvDocNode>("zorv_doc_node", K::docNode),
        recordCase<ZorvDocNodeContent>("zorv_doc_node_content", K::docNodeContent),
        recordCase<ZorvTask>("zorv_task", K::task),
        recordCase<ZorvTaskNode>("zorv_task_node", K::taskNode),
        // The headers' table is packed under the kind; the bodies travel under it too.
        recordCase<ZorvTaskNodeNoteRecord>("zorv_task_node_note", K::taskNodeNote),
        recordCase<ZorvTaskNodeNoteRecord>("zorv_task_node_note_record", K::taskNodeNote),
        recordCase<ZorvTaskNodeFile>("zorv_task_node_file", K::taskNodeFile),
        recordCase<ZorvTaskNodeIssue>("zorv_task_node_issue", K::taskNodeIssue),
        recordCase<ZorvTaskNodeLink>("zorv_task_node_link", K::taskNodeLink),
        recordCase<ZorvTaskNodeRecord>("zorv_task_node_record", K::taskNodeRecord),
        recordCase<ZorvLink>("zorv_link", K::link),
        recordCase<ZorvLinkSet>("zorv_link_set", K::linkSet),
        rowFormCase<ZorvFileInfo>("zorv_file_info", K::file, {}),
        rowFormCase<ZorvTag>("zorv_tag", K::tag, {QStringLiteral("deleted")}),
    };
    return cases;
}

struct Column {
    QString name;
    // Decides what storeRow puts into the column: the test number if true, otherwise text or NULL.
    bool integer = false;
    bool required = false;
};

class RecordKindsReadTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        space = addSpace();
    }
    // Columns are read from the live schema, so one added to a table joins the test by itself and
    // fails it if the record has the field but loses the value.
    QList<Column> columnsOf(const char *table) {
        QList<Column> out;
        for (const SqlRow &r : test::run(db(space)->query(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)))))
            out.append({r.value(QStringLiteral("name")).toText(),
                        r.value(QStringLiteral("type")).toText().compare(u"INTEGER", Qt::CaseInsensitive) == 0,
                        r.value(QStringLiteral("notnull")).toInt() != 0});
        return out;
    }
    // One row with every column set: integers to `number`, texts to a fresh uuid (or NULL
    // where a column may be NULL and `nullTexts`); the row as the table holds it.
    Json storeRow(const char *table, std::int64_t number, bool nullTexts) {
        // Names, marks and args must grow in step: the values are bound by position, so a column
        // skipped in one has to be skipped in all three.
        QStringList names, marks;
        SqlArgs args;
        // One fresh uuid serves every text column, which suits columns that must hold a uuid. The
        // uuid column gets it even when nullTexts is set, because the row is looked up by it
        // below.
        const QString text = QUuid::createUuid().toString(QUuid::WithoutBraces);
        for (const Column &c : columnsOf(table)) {
            // The id is left for the database to fill in.
            if (c.name == u"id")
                continue;
            names << c.name;
            marks << QStringLiteral("?");
            if (c.integer)
                args << SqlValue(static_cast<long long>(number));
            else if (nullTexts && !c.required && c.name != u"uuid")
                args << SqlValue(nullptr);
            else
                args << SqlValue(text);
        }
        test::run(db(space)->execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(QLatin1String(table), names.join(u','), marks.join(u',')),
                                     args));
        // The row is read back, not rebuilt from the arguments, so the test starts from the value
        // types the store really returns. The uuid is new on each call, so the query finds just
        // the row inserted above.
        const SqlRows rows = test::run(db(space)->query(
            QStringLiteral("SELECT * FROM %1 WHERE uuid = ?").arg(QLatin1String(table)), sqlArgs(text)));
        return rowToJson(rows.first());
    }
    QString space;
};

} // namespace record_kinds_read

using record_kinds_read::RecordKindsReadTest;

TEST_F(RecordKindsReadTest, EveryTableRowReadsAsItsKindsRecordWithItsValues) {
    using namespace record_kinds_read;
    // 0 and 1 for flags both ways; a millisecond count of today for times (flags read false).
    const std::int64_t numbers[] = {0, 1, 1704067200123};
    // Each of the 17 entries is stored six times, with three numbers and with texts set or NULL,
    // which makes 102 round trips.
    for (const KindCase &c : kindCases()) {
        for (const std::int64_t number : numbers) {
            for (const bool nullTexts : {false, true}) {
                SCOPED_TRACE(std::string(c.table) + " with " + std::to_string(number) + (nullTexts ? ", null texts" : ""));
                const Json stored = storeRow(c.table, number, nullTexts);
                // Through a backup row's text, as packed and as the block data carries it.
                const zorvkeep::BackupDataRow backup{wireName(c.kind), QString::fromStdString(stored.dump())};
                // The backup text holds a single object and not an array, yet getList must give a
                // list, here with one element.
                const std::vector<Json> list = backup.getList([](const Json &r) { return r; });
                const QList<Json> travelled(list.begin(), list.end());
                ASSERT_EQ(travelled.size(), 1);
                const ReadBack back = c.read(c.kind, travelled);
                // The streamed message is only evaluated when the assertion fails, so first()
                // isn't called on an empty list.
                ASSERT_TRUE(back.unreadable.isEmpty()) << back.unreadable.first().error.toStdString();
                ASSERT_EQ(back.records.size(), 1);
                const Json &record = back.records.first();
                for (auto it = stored.begin(); it != stored.end(); ++it) {
                    const QString key = QString::fromStdString(it.key());
                    // A NULL column has no value that could be lost, and id isn't compared.
                    if (key == u"id" || it->is_null())
                        continue;
                    const auto got = record.find(it.key());
                    // A column missing from the record is an error only if the record class has a
                    // field of that name. Other columns exist in the table alone and may be left
                    // behind.
                    if (got == record.end()) {
                        EXPECT_FALSE(c.keys.contains(key)) << it.key() << " was lost";
                        continue;
                    }
                    // This branch must come first. A flag in row form is an integer, so for
                    // 1704067200123 the last branch would expect that number back, whereas the
                    // flag correctly reads as 0.
                    if (c.flags.contains(key)) {
                        EXPECT_EQ(*got, it->get<std::int64_t>() == 1 ? 1 : 0) << it.key();
                    } else if (got->is_boolean()) {
                        // Only a stored 1 is true: 0 and 1704067200123 both have to read back as
                        // false.
                        EXPECT_EQ(got->get<bool>(), it->get<std::int64_t>() == 1) << it.key();
                    } else if (got->is_string() && it->is_number_integer()) {
                        // A text where the table held an integer is taken for a time. It is parsed
                        // and compared as milliseconds, so 1704067200123 must come back as a
                        // moment ending in .123 seconds, whatever the layout of the text.
                        const std::optional<Moment> m = Moment::tryParse(got->get<QString>());
                        ASSERT_TRUE(m) << it.key() << ": " << got->dump();
                        EXPECT_EQ(m->millisecondsSinceEpoch(), it->get<std::int64_t>()) << it.key();
                    } else {
                        // Whatever is left, such as uuids, other texts and plain integers, must
                        // come back equal to the stored value.
                        EXPECT_EQ(*got, *it) << it.key();
                    }
                }
            }
        }
    }
}

TEST_F(RecordKindsReadTest, ARowThatDoesNotReadIsNamedAndTheOthersStillRead) {
    using namespace record_kinds_read;
    // A page body in the table's form beside one whose uuid is no uuid and one whose time no
    // date-time holds: the good one reads, the others are named by place, uuid and why.
    const Json good = storeRow("zorv_doc_node_content", 1, false);
    Json badUuid = good;
    badUuid["uuid"] = "not-a-uuid";
    // Stored as a row of its own and not copied from good, so it has a different uuid and the
    // report can be tied to it.
    Json badTime = storeRow("zorv_doc_node_content", 0, false);
    // Fits a 64-bit integer but lies beyond any date-time, so the time can't be made even though
    // the number reads.
    badTime["updateTime"] = std::int64_t(9'000'000'000'000'000'000LL);
    const ReadBack back =
        recordReader<ZorvDocNodeContent>()(ZorvkeepDataType::docNodeContent, {badUuid, good, badTime});
    ASSERT_EQ(back.records.size(), 1);
    EXPECT_EQ(back.records.first()["uuid"], good["uuid"]);
    // good was stored with 1 in every integer column, so its flag must read as true.
    EXPECT_EQ(back.records.first()["top"], true);
    ASSERT_EQ(back.unreadable.size(), 2);
    EXPECT_EQ(back.unreadable[0].index, 0);
    EXPECT_EQ(back.unreadable[0].uuid, u"not-a-uuid");
    EXPECT_TRUE(back.unreadable[0].error.contains(u"ZorvDocNodeContent.uuid")) << back.unreadable[0].error.toStdString();
    // The index is the place in the list passed in, not among the bad rows: good sits at 1, so the
    // second bad row is 2.
    EXPECT_EQ(back.unreadable[1].index, 2);
    EXPECT_EQ(back.unreadable[1].uuid, badTime["uuid"].get<QString>());

    // The merge then fails naming the kind and the count, with the first reason.
    try {
        throwIfUnreadable(ZorvkeepDataType::docNodeContent, back.unreadable);
        // Without this line the test would pass when nothing is thrown, since the checks sit in
        // the catch block.
        FAIL() << "no error";
    } catch (const UnreadableRecordsError &e) {
        const QString text = QString::fromUtf8(e.what());
        // The 2 is the size of the unreadable list. Only the first row's reason, the bad uuid, is
        // required in the text.
        EXPECT_TRUE(text.startsWith(QStringLiteral("2 条 docNodeContent 记录无法读取，未保存："))) << e.what();
        EXPECT_TRUE(text.contains(u"ZorvDocNodeContent.uuid")) << e.what();
    }
    // An empty list is no error, so a merge can make this call after every read without checking
    // the list first.
    EXPECT_NO_THROW(throwIfUnreadable(ZorvkeepDataType::docNodeContent, {}));
}
