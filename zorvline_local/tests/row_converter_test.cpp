// Every stored record kind through its table and back, and the encodings the
// converter keeps (times as milliseconds, flags as 1 and 0, lower-case uuids,
// JSON texts, a time of 0 as none where a table says so).
#include "row_converter_impl.h"
#include "store_fixture.h"
#include "zorvline_local/row_converter.h"

#include <set>
#include <string>

using namespace zorv;

namespace {

// A record that uses the kinds no stored record uses yet.
#define ROW_PROBE_FIELDS(F)                                                                                           \
    F(id, OptInt)                                                                                                     \
    F(uuid, NewUuid)                                                                                                  \
    F(options, OptJsonObject)                                                                                         \
    F(steps, OptJsonArray)                                                                                            \
    F(startTime, OptMoment)                                                                                           \
    F(closed, OptBool)
// The field list gives the members and their kinds. The table name and the meaning of a time of 0
// come from the RowShape specialisation further down, and the test that uses the probe creates the
// table itself.
struct RowProbe {
    ZORV_RECORD(RowProbe, ROW_PROBE_FIELDS, RecordStyle::Generated)
};

// A microsecond time east of UTC: 2024-03-05T09:07:01.250125Z.
Moment sampleTime(int i) { return Moment::utc(2024, 3, 5, 9, 7, 1, 250, 125).toLocal().addSeconds(i); }

namespace fill {
// The kind tag picks the overload, since the member type alone would not do: Bool and BoolOrFalse
// are both a plain bool. A record with a field kind that no overload accepts does not compile in
// filled(), so a new kind needs a line here.
void value(field::OptInt, std::optional<std::int64_t> &v, int i) { v = 1000 + i; }
// True and not false, because a flag lost on the way reads back as false and would go unnoticed.
void value(field::OptBool, std::optional<bool> &v, int) { v = true; }
void value(field::Bool, bool &v, int) { v = true; }
void value(field::BoolOrFalse, bool &v, int) { v = true; }
// The emoji lies outside the basic plane and takes two UTF-16 units, so a conversion that handles
// units one by one would show.
void value(field::OptText, std::optional<QString> &v, int i) { v = QStringLiteral("文本 %1 ✓😀").arg(i); }
// sampleTime has 125 microseconds below the millisecond, which the round trip has to lose.
void value(field::OptMoment, std::optional<Moment> &v, int i) { v = sampleTime(i); }
// The generated text has to be in lower case already: reading lowers uuids, and roundTrip compares
// them exactly.
void value(field::NewUuid, QString &v, int) { v = newUuidText(); }
void value(field::Uuid, QString &v, int) { v = newUuidText(); }
template <class R>
void value(field::OptRecord<R>, std::optional<R> &v, int) {
    // A present record, even one with default fields, differs from the empty optional, so a nested
    // record that is not stored can be told from one that is.
    v = R();
}
} // namespace fill

template <class R>
R filled() {
    R record;
    int i = 0;
    // The counter goes up with each field, so two integer fields get different values, such as
    // 1001 and 1002, and a converter that swaps their columns is caught.
    R::forEachField([&](const char *, auto member, auto kind) { fill::value(kind, record.*member, ++i); });
    return record;
}

template <class T>
bool sameValue(const T &a, const T &b) {
    // Two optional times go to the plain overload below, which is preferred to this template as an
    // exact match.
    return a == b;
}
// Times come back as local times of whole milliseconds.
bool sameValue(const std::optional<Moment> &written, const std::optional<Moment> &read) {
    // A time missing on one side just fails the comparison; past this line both can be
    // dereferenced.
    if (!written || !read)
        return !written && !read;
    // The order of the arguments matters, as just the read time must be local and whole. A second
    // written as 1.250125 has to come back as 1.250000. floorDiv keeps that direction before 1970,
    // where -1 microsecond becomes -1000 and a plain division would give 0.
    return !read->isUtc() &&
           read->microsecondsSinceEpoch() == Moment::floorDiv(written->microsecondsSinceEpoch(), 1000) * 1000;
}

class RowConverterTest : public StoreTest {
protected:
    QStringList tableColumns(const QString &table) {
        return column(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), sqlArgs(table));
    }

    // Writes a filled record, reads the row back and compares field by field:
    // the fields in `dropped` come back empty, `id` (unless dropped) as the row id.
    template <class R>
    void roundTrip(std::set<std::string> dropped) {
        // One body serves many record kinds, so the trace names the record class, and further down
        // the field, in a failure message.
        SCOPED_TRACE(R::className);
        using Rows = RowConverter<R>;
        // The converter writes exactly the table's columns besides its row id.
        QStringList expectedColumns = tableColumns(Rows::table());
        // The row id is given by SQLite on insert, so the converter must not list it among the
        // columns it writes.
        expectedColumns.removeOne(QStringLiteral("id"));
        QStringList written = Rows::columns();
        // Both lists are sorted because the order does not matter: the insert names its columns.
        std::sort(written.begin(), written.end());
        std::sort(expectedColumns.begin(), expectedColumns.end());
        EXPECT_EQ(written, expectedColumns);

        const R record = filled<R>();
        const SqlStatement insert = Rows::insert(record);
        test::run(db()->execute(insert.sql, insert.args));
        const SqlRows stored = rows(QStringLiteral("SELECT * FROM ") + Rows::table());
        // The check needs a table that was empty before, so a record kind can go through roundTrip
        // once in a test.
        ASSERT_EQ(stored.size(), 1);
        const R read = Rows::fromRow(stored.first());
        const R empty;
        const std::optional<std::int64_t> rowId = stored.first().value(QStringLiteral("id")).toInt();
        // The lambda is compiled anew for each member type. The choice by type has to be made with
        // if constexpr, because the expression with rowId does not compile for a text or a time.
        R::forEachField([&](const char *key, auto member, auto) {
            SCOPED_TRACE(key);
            const std::string name(key);
            if (dropped.count(name)) {
                // Names in `dropped` are checked as well: a field that starts to come back from
                // the table no longer equals the one of a default record, and the set has to be
                // changed with it.
                EXPECT_TRUE(sameValue(read.*member, empty.*member));
            } else if constexpr (std::is_same_v<std::decay_t<decltype(read.*member)>, std::optional<std::int64_t>>) {
                // filled() put a number above 1000 into id, but that number is not written, so the
                // id read back is compared with the one the table gave.
                EXPECT_TRUE(sameValue(read.*member, name == "id" ? rowId : (record.*member)));
            } else {
                EXPECT_TRUE(sameValue(record.*member, read.*member));
            }
        });
    }
};

} // namespace

// The specialisation has to be declared before RowConverter<RowProbe> is first used, or the
// general shape would be taken. It stands outside the unnamed namespace because it belongs to
// zorv.
template <>
struct zorv::RowShape<RowProbe> : RowShapeDefaults {
    static constexpr const char *table = "row_probe";
    static constexpr bool zeroTimeIsNone = true;
};

// The braces name the fields that do not survive the table. serverMergeTime is dropped for many
// kinds but not for a note, so the sets cannot be copied from one kind to another.
TEST_F(RowConverterTest, EveryStoredKindComesBackFromItsTable) {
    roundTrip<ZorvNote>({});
    roundTrip<ZorvNoteRecord>({});
    roundTrip<ZorvTask>({"id", "serverMergeTime"});
    roundTrip<ZorvTaskNode>({"id", "serverMergeTime", "pidTime"});
    roundTrip<ZorvTaskNodeNote>({"serverMergeTime"});
    roundTrip<ZorvTaskNodeNoteRecord>({});
    roundTrip<ZorvTaskNodeRecord>({"taskNode", "serverMergeTime"});
    roundTrip<ZorvTaskNodeLink>({"serverMergeTime"});
    roundTrip<ZorvTaskNodeIssue>({"serverMergeTime"});
    roundTrip<ZorvTaskNodeFile>({"serverMergeTime"});
    roundTrip<ZorvDocRepository>({"id", "serverMergeTime"});
    roundTrip<ZorvDocGroup>({"id", "serverMergeTime"});
    roundTrip<ZorvDocNode>({"id", "serverMergeTime", "pidTime"});
    roundTrip<ZorvDocNodeContent>({"id", "serverMergeTime"});
    roundTrip<ZorvDocNodeContentRecord>({});
}

TEST_F(RowConverterTest, FlagsTimesAndUuidsKeepTheirRowEncodings) {
    ZorvTask task;
    task.uuid = QStringLiteral("AB12CD34-0000-4000-8000-00000000ABCD");
    task.urgency = std::nullopt; // a missing flag is written as 0
    task.importance = true;
    task.createTime = Moment::fromMicrosecondsSinceEpoch(-1); // before 1970: the next lower millisecond
    const RowMap row = RowConverter<ZorvTask>::toRow(task);
    const auto valueOf = [&](const char *column) {
        for (const auto &[name, value] : row)
            if (name == QLatin1String(column))
                return value;
        // A column that is not there is reported, since the null value returned below would
        // otherwise pass for a stored NULL in the completeDate check.
        ADD_FAILURE() << column;
        return SqlValue();
    };
    // A task writes its whole set of columns even when few fields are set: completeDate is in the
    // row, as NULL. Task nodes differ, as a later test shows.
    EXPECT_EQ(row.size(), 21);
    EXPECT_EQ(valueOf("urgency"), SqlValue(0));
    EXPECT_EQ(valueOf("importance"), SqlValue(1));
    EXPECT_EQ(valueOf("createTime"), SqlValue(-1));
    EXPECT_TRUE(valueOf("completeDate").isNull());

    // Only 1 reads as true; NULL reads as false; uuids come back in lower case.
    auto columns = std::make_shared<QStringList>(QStringList{"uuid", "urgency", "importance", "isCompleted", "taskId",
                                                             "puuid", "createTime"});
    // The row holds seven columns, fewer than the table, and both converters below read it: a
    // column that is not in the row is no error.
    const SqlRow stored(columns, {SqlValue(QStringLiteral("AB12CD34-0000-4000-8000-00000000ABCD")), SqlValue(2),
                                  SqlValue(), SqlValue(1), SqlValue(QStringLiteral("TASK-A")), SqlValue(),
                                  SqlValue(0)});
    const ZorvTask readTask = RowConverter<ZorvTask>::fromRow(stored);
    EXPECT_EQ(readTask.uuid, QStringLiteral("ab12cd34-0000-4000-8000-00000000abcd"));
    // The stored 2 reads as false here, whereas JsonUtils::readBool takes 2 as true; the two
    // readings must not be merged.
    EXPECT_EQ(readTask.urgency, false);
    EXPECT_EQ(readTask.importance, false);
    EXPECT_TRUE(readTask.isCompleted);
    ASSERT_TRUE(readTask.createTime); // 0 is the epoch itself here
    EXPECT_EQ(readTask.createTime->millisecondsSinceEpoch(), 0);
    const ZorvTaskNode node = RowConverter<ZorvTaskNode>::fromRow(stored);
    // References to other records are lowered like the record's own uuid, so that the two still
    // match.
    EXPECT_EQ(node.taskId, QStringLiteral("task-a"));
    EXPECT_EQ(node.puuid, std::nullopt);
    EXPECT_EQ(node.isCompleted, true);

    // A value of the wrong type fails the row.
    const SqlRow wrong(std::make_shared<QStringList>(QStringList{"difficulty"}), {SqlValue(QStringLiteral("hard"))});
    // A text in an integer column throws, unlike a broken JSON text, which reads as none.
    EXPECT_THROW(RowConverter<ZorvTask>::fromRow(wrong), SqlTypeError);

    // A history row without its note gets a fresh one, so that the record stays whole.
    const SqlRow history(std::make_shared<QStringList>(QStringList{"uuid", "noteId"}),
                         {SqlValue(QStringLiteral("X")), SqlValue()});
    const ZorvNoteRecord version = RowConverter<ZorvNoteRecord>::fromRow(history);
    EXPECT_EQ(version.uuid, QStringLiteral("x"));
    // The new noteId differs from run to run, so just its form is checked.
    EXPECT_TRUE(normalizedUuidText(version.noteId));
}

TEST_F(RowConverterTest, NodeColumnsWithoutValueAreLeftOutSoUpdatesKeepThem) {
    ZorvTaskNode node;
    node.name = QStringLiteral("step");
    QStringList columns;
    for (const auto &[name, value] : RowConverter<ZorvTaskNode>::toRow(node))
        columns << name;
    // Being unset is not enough for a column to be left out. puuid and description got no value
    // here and are still listed, so an update clears them; createTime joins the list once it has a
    // value.
    EXPECT_EQ(columns.join(u','), QStringLiteral("uuid,userId,puuid,taskId,orderIndex,name,description,difficulty,"
                                                 "estimatedTime,actualTime,isCompleted,deleted"));
    node.createTime = sampleTime(0);
    EXPECT_TRUE(RowConverter<ZorvTaskNode>::toRow(node).contains({QStringLiteral("createTime"),
                                                                  timeValue(node.createTime)}));
}

// An insert's text is made once for a table and column list: the rows of a batch share it, and a
// row that leaves out a column gets a text of its own columns.
TEST_F(RowConverterTest, AnInsertsTextIsMadeOncePerTableAndColumnList) {
    // Two nodes with different column lists, one without and one with createTime, are mixed below,
    // so that a memory of just the last text would not pass.
    ZorvTaskNode bare;
    bare.name = QStringLiteral("step");
    ZorvTaskNode timed = bare;
    timed.createTime = sampleTime(0);
    const SqlStatement first = RowConverter<ZorvTaskNode>::insert(bare);
    const SqlStatement firstTimed = RowConverter<ZorvTaskNode>::insert(timed);
    // The counter is read after both texts exist, so the hundred inserts of the loop must leave it
    // unchanged.
    const std::int64_t made = insertStatementTextsMade();
    for (int i = 0; i < 50; ++i) {
        bare.name = QStringLiteral("step %1").arg(i);
        timed.name = bare.name;
        const SqlStatement b = RowConverter<ZorvTaskNode>::insert(bare);
        const SqlStatement t = RowConverter<ZorvTaskNode>::insert(timed);
        EXPECT_EQ(b.sql, first.sql);
        EXPECT_EQ(t.sql, firstTimed.sql);
        // name is the sixth column (uuid, userId, puuid, taskId, orderIndex, name), hence index 5.
        // The text is shared but the arguments must be those of the row at hand.
        EXPECT_EQ(b.args.value(5), SqlValue(bare.name));
        EXPECT_EQ(t.args.value(5), SqlValue(bare.name));
    }
    EXPECT_EQ(insertStatementTextsMade(), made);
    EXPECT_EQ(first.sql, QStringLiteral("INSERT OR REPLACE INTO zorv_task_node (uuid, userId, puuid, taskId, orderIndex, "
                                        "name, description, difficulty, estimatedTime, actualTime, isCompleted, "
                                        "deleted) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
    EXPECT_TRUE(firstTimed.sql.contains(QStringLiteral(", createTime")));
    EXPECT_EQ(firstTimed.sql.count(u'?'), firstTimed.args.size());
    // Another table with the same columns is another text.
    const QString other = insertOrReplaceStatement(QStringLiteral("zorv_task_node_copy"),
                                                   RowConverter<ZorvTaskNode>::toRow(bare))
                              .sql;
    EXPECT_TRUE(other.startsWith(QStringLiteral("INSERT OR REPLACE INTO zorv_task_node_copy (uuid,")));
}

TEST_F(RowConverterTest, JsonTextColumnsAndZeroTimesAsNone) {
    test::run(db()->execute(QStringLiteral(
        "CREATE TABLE row_probe (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT, options TEXT, steps TEXT, "
        "startTime INTEGER, closed INTEGER)")));
    RowProbe probe;
    // Keys and values outside ASCII, a fraction and a null inside an array have to survive the way
    // through text.
    probe.options = Json{{"名前", "值 😀"}, {"n", Json::array({1, 2.5, nullptr})}};
    probe.steps = Json::array({"a", Json::object()});
    probe.startTime = sampleTime(0);
    const SqlStatement insert = RowConverter<RowProbe>::insert(probe);
    test::run(db()->execute(insert.sql, insert.args));
    const SqlRows stored = rows(QStringLiteral("SELECT * FROM row_probe"));
    ASSERT_EQ(stored.size(), 1);
    // The stored text is the compact dump(), character for character.
    EXPECT_EQ(stored.first().value(QStringLiteral("options")).toText(),
              QString::fromStdString(probe.options->dump()));
    const RowProbe read = RowConverter<RowProbe>::fromRow(stored.first());
    EXPECT_EQ(read.options, probe.options);
    EXPECT_EQ(read.steps, probe.steps);
    // closed was never set, and still comes back as false and not as none.
    EXPECT_EQ(read.closed, false);
    EXPECT_TRUE(sameValue(probe.startTime, read.startTime));

    // Texts that are not the right JSON read as none, as do NULL and a time of 0.
    struct Case {
        SqlValue options, steps, startTime;
    } cases[] = {
        {SqlValue(QStringLiteral("[1]")), SqlValue(QStringLiteral("{}")), SqlValue(0)},
        {SqlValue(QStringLiteral("{broken")), SqlValue(QString()), SqlValue()},
        {SqlValue(), SqlValue(QStringLiteral("7")), SqlValue(0)},
    };
    // The first case is valid JSON with the two types swapped, an array for options and an object
    // for steps; the others are broken text, a bare number and NULL.
    auto names = std::make_shared<QStringList>(QStringList{"uuid", "options", "steps", "startTime"});
    for (const Case &c : cases) {
        const RowProbe r =
            RowConverter<RowProbe>::fromRow(SqlRow(names, {SqlValue(QStringLiteral("u")), c.options, c.steps, c.startTime}));
        EXPECT_EQ(r.options, std::nullopt);
        EXPECT_EQ(r.steps, std::nullopt);
        EXPECT_EQ(r.startTime, std::nullopt);
    }
}
