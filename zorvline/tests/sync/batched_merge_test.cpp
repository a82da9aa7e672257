// Rows merged in batches end where the same rows merged one at a time end: the
// same tables, the same merge box and the same data-change events; and a
// process killed in the middle of its merges loses no committed batch and
// leaves no batch in part.
#include "sync_fixture.h"

#include "features/sync/service/zorvkeep_message_receiver.h"
#include "features/sync/service/zorvkeep_row_receiver.h"
#include "zorvline_local/zorv_file_info.h"
#include "zorvline_shared/box_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <iostream>
#include <map>
#include <thread>

using namespace zorv;
using namespace zorv::synctest;
using namespace std::chrono_literals;

namespace {

// One kind with its rows in the order they are delivered. A stream is a list of these, and the
// order matters: the event comparison is by position, and a later copy of a row must follow the
// earlier one.
struct KindRows {
    QString kind;
    QList<Json> rows;
};

Json docRow(const QString &key, const QString &title, const char *tags, const char *updated = "2024-03-01T10:00:00Z") {
    Json row{{"uuid", uid(key)},
             {"title", title},
             {"deleted", false},
             {"top", false},
             {"favorite", false},
             {"createTime", "2024-03-01T09:00:00Z"},
             {"updateTime", updated}};
    // A null `tags` leaves the key out of the row altogether, which is a different input from an
    // empty text. Callers pass either a plain name or a JSON array as text.
    if (tags)
        row["tags"] = tags;
    return row;
}

// Only modifiedOn depends on `round`, so copies of one file differ in nothing but age. File 2 ends
// in ...002 at round 0, ...003 at round 1 and ...007 at round 5.
Json fileRow(int i, int round) {
    ZorvFileInfo f;
    f.uuid = uid(QStringLiteral("f%1").arg(i));
    f.name = QStringLiteral("图 %1.png").arg(i);
    f.path = QStringLiteral("/other/assets/") + f.uuid + QStringLiteral(".png");
    f.size = 100 + i;
    f.mimeType = QStringLiteral("image/png");
    // Pads the number with zeros to 64 hex digits, the length of a SHA-256 digest, so each file
    // gets its own well-formed hash without any bytes behind it.
    f.hash = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
    f.storageType = QStringLiteral("local");
    f.createdOn = 1709280000000LL + i;
    f.modifiedOn = 1709280000000LL + i + round;
    return f.toMap();
}

// Rows the space holds before the stream.
QList<KindRows> heldRows() {
    return {
        {QStringLiteral("note"), rowsOf(6, [](int i) {
             return noteRow(QStringLiteral("n%1").arg(i), QStringLiteral("旧笔记 %1").arg(i), QStringLiteral(R"(["旧"])"));
         })},
        {QStringLiteral("file"), rowsOf(4, [](int i) { return fileRow(i, 0); })},
    };
}

// The stream: every kind that merges, with newer and older copies of held
// rows, a row that comes twice in one kind, deletions and tags in both forms.
QList<KindRows> streamRows() {
    // The remainder by 3 picks the tags (two names, an emoji, or none) and the ranges pick the
    // age: 0 to 2 are dated 2 March, 3 to 5 are dated 1 February, the rest 1 March. Note 4, for
    // example, carries the emoji tag on an older copy.
    QList<Json> notes = rowsOf(40, [](int i) {
        const QString tags = i % 3 == 0 ? QStringLiteral(R"(["工作","读书"])") : i % 3 == 1 ? QStringLiteral(R"(["🙂"])") : QString();
        return noteRow(QStringLiteral("n%1").arg(i), QStringLiteral("笔记 %1").arg(i), tags,
                       i < 3 ? "2024-03-02T10:00:00Z" : i < 6 ? "2024-02-01T10:00:00Z" : "2024-03-01T10:00:00Z");
    });
    // The second copy of note 7 comes after the first in the same kind, so a batch can hold a row
    // and its deletion together. The deletion has the later updateTime and must win on every path.
    Json gone = noteRow(QStringLiteral("n7"), QStringLiteral("笔记 7 删了"), QStringLiteral(R"(["工作"])"),
                        "2024-03-03T10:00:00Z");
    gone["deleted"] = true;
    gone["deleteTime"] = "2024-03-03T10:00:00Z";
    notes.append(gone);
    notes.append(noteRow(QStringLiteral("n9"), QStringLiteral("笔记 9 又改了"), QStringLiteral(R"(["读书"])"),
                         "2024-03-04T10:00:00Z"));
    QList<Json> tasks = rowsOf(12, [](int i) {
        return taskRow(QStringLiteral("t%1").arg(i), QStringLiteral("任务 %1").arg(i),
                       i % 2 ? QStringLiteral("工作,计划") : QString());
    });
    // Task 1 changes its tags within the stream, so the relations of its first copy must not stay
    // live. The other odd tasks keep the comma form with both names.
    tasks.append(taskRow(QStringLiteral("t1"), QStringLiteral("任务 1 再来"), QStringLiteral("复盘")));
    QList<Json> files = rowsOf(8, [](int i) { return fileRow(i, 1); });
    files.append(fileRow(2, 5));
    // The tag kind goes first: the tag 工作 then exists under its fixed uuid before any note, page
    // or task names it. Were it later, the space would meet the name first. This row also gives
    // its times as milliseconds and `deleted` as 0, unlike the notes and pages.
    return {
        {QStringLiteral("tag"),
         {Json{{"uuid", uid(QStringLiteral("tag-work"))}, {"name", "工作"}, {"color", "#ff0000"}, {"deleted", 0},
               {"createTime", 1709280000000LL}, {"updateTime", 1709280000000LL}}}},
        {QStringLiteral("note"), notes},
        {QStringLiteral("docRepository"),
         rowsOf(5, [](int i) { return docRow(QStringLiteral("r%1").arg(i), QStringLiteral("仓库 %1").arg(i), i % 2 ? "文档" : nullptr); })},
        {QStringLiteral("docNode"),
         rowsOf(9, [](int i) { return docRow(QStringLiteral("d%1").arg(i), QStringLiteral("页 %1").arg(i), i % 2 ? R"(["文档","工作"])" : nullptr); })},
        {QStringLiteral("task"), tasks},
        {QStringLiteral("file"), files},
        {QStringLiteral("link"), rowsOf(5, [](int i) {
             return Json{{"uuid", uid(QStringLiteral("l%1").arg(i))}, {"url", "https://example.com/" + std::to_string(i)},
                         {"title", "链接"}, {"deleted", false}, {"createTime", "2024-03-01T09:00:00Z"},
                         {"updateTime", "2024-03-01T10:00:00Z"}};
         })},
    };
}

// Two receivers, each fed row by row and in batches. The values also serve, as ints, as the keys
// of the result maps in the test below.
enum class Path { messagesPerRow, messagesBatched, linesPerRow, linesBatched };

// Must stay void, since ASSERT_TRUE returns from the function it stands in. A failure therefore
// ends this delivery only, not the test that called it.
void deliver(const QString &space, const QList<KindRows> &stream, Path path) {
    switch (path) {
    case Path::messagesPerRow:
        for (const KindRows &k : stream)
            for (const Json &row : k.rows) {
                // A fresh receiver for each row, ended before the next one starts, so no two rows
                // can share a merge. This is the plain behaviour the other paths are measured
                // against.
                ZorvkeepMessageReceiver receiver(space);
                ASSERT_TRUE(test::run(receiver.onMessage(dataMessage(k.kind, {row}))));
                test::run(receiver.onMessageEnd());
            }
        break;
    case Path::messagesBatched: {
        // One receiver lives across all kinds and is ended once, so a change of kind happens
        // inside its lifetime. Slices of 7 split the 42 notes into six messages and the 13 tasks
        // into 7 and 6.
        ZorvkeepMessageReceiver receiver(space);
        for (const KindRows &k : stream)
            for (qsizetype at = 0; at < k.rows.size(); at += 7) // several messages per kind
                ASSERT_TRUE(test::run(receiver.onMessage(dataMessage(k.kind, k.rows.mid(at, 7)))));
        test::run(receiver.onMessageEnd());
        break;
    }
    case Path::linesPerRow:
        for (const KindRows &k : stream)
            for (const Json &row : k.rows) {
                ZorvkeepRowReceiver receiver(space);
                test::run(receiver.onReceive(linesOf(k.kind, {row})));
                test::run(receiver.onReceiveEnd());
            }
        break;
    case Path::linesBatched: {
        ZorvkeepRowReceiver receiver(space);
        // Lines of all kinds are gathered first and handed over in a single call, so the receiver
        // has to find the borders between kinds by itself.
        QList<zorvkeep::ZorvkeepDataLine> lines;
        for (const KindRows &k : stream)
            lines += linesOf(k.kind, k.rows);
        test::run(receiver.onReceive(lines));
        test::run(receiver.onReceiveEnd());
        break;
    }
    }
}

// What a space holds, as text: tables without the values the clock or a fresh
// uuid gives (history and relation uuids, locally made tags), and the merge box.
struct SpaceContents {
    std::map<QString, std::string> tables; // one line per row
    std::string box;
};

class BatchedMergeTest : public SyncTest {
protected:
    // Turns a result into text: cells joined by a bar, rows by a newline, null written as <null>
    // so that it differs from empty text. The query must have its own ORDER BY, as nothing is
    // sorted here.
    std::string tableText(const QString &space, const QString &sql) {
        QStringList out;
        for (const SqlRow &r : test::run(db(space)->query(sql))) {
            QStringList cells;
            for (qsizetype i = 0; i < r.size(); ++i)
                cells << (r.at(i).isNull() ? QStringLiteral("<null>")
                          : r.at(i).isInt() ? QString::number(r.at(i).toInt())
                                            : r.at(i).toText());
            out << cells.join(u'|');
        }
        return out.join(u'\n').toStdString();
    }
    SpaceContents contentsOf(const QString &space) {
        SpaceContents c;
        const char *const plain[] = {"zorv_note", "zorv_doc_repository", "zorv_doc_node", "zorv_task", "zorv_file_info",
                                     "zorv_link"};
        // SELECT * takes in the id column too, so the paths must agree on the ids the rows get and
        // not just on their values.
        for (const char *table : plain)
            c.tables[QLatin1String(table)] =
                tableText(space, QStringLiteral("SELECT * FROM ") + QLatin1String(table) + QStringLiteral(" ORDER BY id"));
        // Ordered by id, so the number of history rows and the order they were written in are
        // compared as well. Their own uuids are fresh on each run and are left out.
        c.tables[QStringLiteral("zorv_note_record")] = tableText(
            space, QStringLiteral("SELECT noteId, title, tags, noteContent, deleted, createTime, updateTime "
                                  "FROM zorv_note_record ORDER BY id"));
        // The CASE shows a uuid only for the tag that came in the stream and gives null for tags
        // made locally, whose uuids differ between runs. The uuid is put into the text because
        // tableText takes no query arguments.
        c.tables[QStringLiteral("zorv_tag")] = tableText(
            space, QStringLiteral("SELECT name, color, deleted, CASE WHEN uuid = ? THEN uuid END FROM zorv_tag ORDER BY name")
                       .replace(QStringLiteral("?"), QStringLiteral("'") + uid(QStringLiteral("tag-work")) + u'\''));
        // The live relations: a batch rebuilds them once from its last rows, so the
        // relations of a row's earlier copy in the same batch leave no deleted rows.
        c.tables[QStringLiteral("zorv_tag_relation")] = tableText(
            space, QStringLiteral("SELECT t.name, r.targetType, r.targetId FROM zorv_tag_relation r "
                                  "JOIN zorv_tag t ON t.uuid = r.tagUuid WHERE r.deleted = 0 "
                                  "ORDER BY t.name, r.targetType, r.targetId"));
        // The box is read from its file below, so the helper's pending writes have to reach the
        // disk first.
        test::run(ZorvkeepRowMergeHelper::getInstance(space).flush());
        QFile box(test::run(SpaceUtil::getDataDownloadCacheDir(space)) + QStringLiteral("/zorvkeep.box"));
        EXPECT_TRUE(box.open(QIODevice::ReadOnly));
        c.box = Json::parse(box.readAll().toStdString()).dump(1);
        return c;
    }
    // Leaves the id out and sorts by uuid, for comparing spaces whose rows may have been inserted
    // in a different history, such as one that was interrupted.
    std::string notesOf(const QString &space) {
        return tableText(space, QStringLiteral("SELECT uuid, title, tags, noteContent, deleted, createTime, updateTime "
                                               "FROM zorv_note ORDER BY uuid"));
    }
    // Each event's kind, change and source, then its rows, in order.
    static QStringList eventText(const SyncEventLog &log) {
        // Writes one text per row, not per event: one event with seven rows and seven events with
        // one row give the same list. That is what makes batched and single deliveries comparable.
        QStringList out;
        for (const DataChangeEvent &e : log.events)
            for (const Json &row : e.data)
                out << wireName(e.dataType) + u' ' + QString::number(int(e.changeType)) + u' ' +
                           QString::number(int(e.source)) + u' ' + QString::fromStdString(row.dump());
        return out;
    }
};

} // namespace

TEST_F(BatchedMergeTest, BatchesEndWhereRowByRowEnds) {
    struct Run {
        const char *name;
        Path path;
    };
    const Run runs[] = {{"messages row by row", Path::messagesPerRow},
                        {"messages in batches", Path::messagesBatched},
                        {"block lines row by row", Path::linesPerRow},
                        {"block lines in batches", Path::linesBatched}};
    std::map<int, SpaceContents> contents;
    std::map<int, QStringList> events;
    for (const Run &run : runs) {
        SCOPED_TRACE(run.name);
        // Every path starts from its own space with the same held rows, delivered row by row, so
        // only the delivery of the stream differs.
        const QString space = addSpace();
        deliver(space, heldRows(), Path::messagesPerRow);
        // Recording starts after the held rows are in, so the log covers the stream alone and its
        // size can be checked against the stream's row count.
        const auto log = recordEvents(space);
        deliver(space, streamRows(), run.path);
        contents[int(run.path)] = contentsOf(space);
        events[int(run.path)] = eventText(*log);
    }
    const SpaceContents &plain = contents[int(Path::messagesPerRow)];
    // The fixture reaches every table it should.
    for (const char *table : {"zorv_note", "zorv_note_record", "zorv_doc_node", "zorv_task", "zorv_file_info", "zorv_link"})
        EXPECT_FALSE(plain.tables.at(QLatin1String(table)).empty()) << table;
    // The name 计划 occurs only in the comma form of the tasks' tags, so finding it as a relation
    // shows that this form was split. The text searched for is tableText's cell layout.
    EXPECT_NE(plain.tables.at(QStringLiteral("zorv_tag_relation")).find("计划|task"), std::string::npos);
    EXPECT_NE(plain.box.find("笔记 9 又改了"), std::string::npos);
    for (const Run &run : runs) {
        SCOPED_TRACE(run.name);
        const SpaceContents &c = contents[int(run.path)];
        for (const auto &[table, rows] : plain.tables)
            EXPECT_EQ(c.tables.at(table), rows) << table.toStdString();
        EXPECT_EQ(c.box, plain.box);
    }
    // Row by row and in batches announce the same rows in the same order.
    EXPECT_EQ(events[int(Path::messagesBatched)], events[int(Path::messagesPerRow)]);
    EXPECT_EQ(events[int(Path::linesBatched)], events[int(Path::linesPerRow)]);
    // Every streamed row is expected to be announced, including older copies and both copies of a
    // repeated row: 1 tag, 42 notes, 5 repositories, 9 pages, 13 tasks, 9 files and 5 links make
    // 84.
    qsizetype streamed = 0;
    for (const KindRows &k : streamRows())
        streamed += k.rows.size();
    EXPECT_EQ(events[int(Path::messagesPerRow)].size(), streamed);
}

// --- a merge killed part way ---

namespace {

constexpr int kKillBatches = 12;
// Follows the receiver's own threshold, on which the child relies to have one merge per message. A
// fixed number here could drift away from it.
constexpr int kKillBatchRows = ZorvkeepMessageReceiver::kDealThreshold;

// Parent and child build the batches separately, so the rows may depend on nothing but the batch
// number and the index. Each note has exactly one tag, 批0 to 批2 (batch 4 gets 批1), which the
// relation count below relies on.
QList<Json> killBatch(int b) {
    return rowsOf(kKillBatchRows, [b](int i) {
        return noteRow(QStringLiteral("k%1-%2").arg(b).arg(i), QStringLiteral("批 %1 行 %2").arg(b).arg(i),
                       QStringLiteral(R"(["批%1"])").arg(b % 3));
    });
}

// Merges the batches one message each (each merges on arrival), printing each
// batch once its merge returned; killed by the parent.
const char *const kMergingChild = "batched-merge-child";
// The child is this same test program started again with the mode's argument. As a new process it
// shares no singletons with the parent, so it sets up its configuration and secret store before
// touching the space.
const test::ChildMode mergingChild(kMergingChild, [] {
    configService().resetForTests();
    test::run(configService().init(qEnvironmentVariable("ZORV_MERGE_CONFIG")));
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    const QString space = qEnvironmentVariable("ZORV_MERGE_SPACE");
    ZorvkeepMessageReceiver receiver(space);
    for (int b = 0; b < kKillBatches; ++b) {
        if (!test::run(receiver.onMessage(dataMessage(QStringLiteral("note"), killBatch(b)))))
            return 1;
        // std::endl flushes, which matters on a pipe: a line left in the buffer would not reach
        // the parent in time and would be lost with SIGKILL.
        std::cout << "merged " << b << std::endl;
    }
    test::run(receiver.onMessageEnd());
    std::cout << "all merged" << std::endl;
    test::pump(20s); // killed by the parent
    return 0;
});

} // namespace

TEST_F(BatchedMergeTest, AKillPartWayKeepsWholeBatchesAndTheRestMergesAgain) {
    // The whole stream merged without a kill, for the end state.
    const QString clean = addSpace();
    {
        ZorvkeepMessageReceiver receiver(clean);
        for (int b = 0; b < kKillBatches; ++b)
            ASSERT_TRUE(test::run(receiver.onMessage(dataMessage(QStringLiteral("note"), killBatch(b)))));
        test::run(receiver.onMessageEnd());
    }
    const SpaceContents whole = contentsOf(clean);

    // After 2 batches, and after 5 with a pause that lands inside the next one.
    const struct {
        // Number of the batch whose line triggers the kill. Batches count from 0, so 2 means that
        // three batches have been reported.
        int after;
        std::chrono::milliseconds pause;
    } kills[] = {{2, 0ms}, {5, 4ms}};
    for (const auto &kill : kills) {
        SCOPED_TRACE(kill.after);
        const QString space = addSpace();
        ASSERT_TRUE(BoxStore::instance().flushAll()); // the child reads the space's configuration
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZORV_MERGE_CONFIG"), configDir.path());
        env.insert(QStringLiteral("ZORV_MERGE_SPACE"), space);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kMergingChild)});
        QString output;
        // The newline belongs to the mark: without it, "merged 1" would also be found in "merged
        // 10" and "merged 11".
        const QString mark = QStringLiteral("merged %1\n").arg(kill.after);
        // Also stops when the child has exited, so an early failure shows at once with its output
        // instead of after the full minute.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                output += QString::fromUtf8(child.readAllStandardOutput());
                return output.contains(mark) || child.state() == QProcess::NotRunning;
            },
            60s));
        ASSERT_TRUE(output.contains(mark)) << output.toStdString() << child.readAllStandardError().toStdString();
        std::this_thread::sleep_for(kill.pause);
        ::kill(pid_t(child.processId()), SIGKILL);
        // The process must be gone before its files are examined, and its last output can then be
        // read to the end.
        ASSERT_TRUE(child.waitForFinished(10000));
        // The child may have reported more batches between the last read and the kill. They count
        // as reported too, so `reported` can be above kill.after.
        output += QString::fromUtf8(child.readAllStandardOutput());
        int reported = -1;
        for (int b = 0; b < kKillBatches; ++b)
            if (output.contains(QStringLiteral("merged %1\n").arg(b)))
                reported = b;

        // The file and the box open; each batch is there whole or not at all,
        // with its history rows and tag relations, and every reported one is there.
        const QString cache = test::run(SpaceUtil::getDataDownloadCacheDir(space));
        const SpaceContents kept = contentsOf(space);
        EXPECT_FALSE(QFile::exists(cache + QStringLiteral("/zorvkeep.box.corrupt")));
        const Json box = Json::parse(kept.box);
        int present = 0;
        for (int b = 0; b < kKillBatches; ++b) {
            SCOPED_TRACE(b);
            QStringList uuids;
            for (const Json &row : killBatch(b))
                uuids << QString::fromStdString(row["uuid"].get<std::string>());
            const QString in = QStringLiteral("'") + uuids.join(QStringLiteral("','")) + u'\'';
            const int notes = column(space, QStringLiteral("SELECT COUNT(*) FROM zorv_note WHERE uuid IN (") + in + u')')
                                  .first().toInt();
            const int history =
                column(space, QStringLiteral("SELECT COUNT(*) FROM zorv_note_record WHERE noteId IN (") + in + u')')
                    .first().toInt();
            const int related = column(space, QStringLiteral("SELECT COUNT(*) FROM zorv_tag_relation WHERE deleted = 0 "
                                                             "AND targetId IN (") + in + u')')
                                    .first().toInt();
            // Copies in the box are counted apart from the table rows. Each side must hold a batch
            // whole or not at all, but the two are not required to agree with each other.
            int copies = 0;
            for (const QString &uuid : uuids)
                copies += box.contains((QStringLiteral("note.") + uuid).toStdString()) ? 1 : 0;
            EXPECT_TRUE(notes == 0 || notes == kKillBatchRows) << notes;
            // Each note was merged once in this space and has one tag, so a present batch has
            // exactly one history row and one live relation per note, and an absent batch has
            // none.
            EXPECT_EQ(history, notes);
            EXPECT_EQ(related, notes);
            EXPECT_TRUE(copies == 0 || copies == kKillBatchRows) << copies;
            // Only a reported batch has to be there. One that was under way at the kill may be
            // present or absent.
            if (b <= reported) {
                EXPECT_EQ(notes, kKillBatchRows);
            }
            present += notes > 0 ? 1 : 0;
        }
        // At least, not exactly: a batch can be committed and the child killed before its line is
        // printed. With 5 as the last reported batch, six or more must be present.
        EXPECT_GE(present, reported + 1);

        // The stream delivered again ends where the clean run ended (the batches merged
        // twice have a second history row each).
        ZorvkeepMessageReceiver receiver(space);
        // Starts again from batch 0, so batches that survived the kill are merged over their own
        // equal copies, while the lost ones arrive as new.
        for (int b = 0; b < kKillBatches; ++b)
            ASSERT_TRUE(test::run(receiver.onMessage(dataMessage(QStringLiteral("note"), killBatch(b)))));
        test::run(receiver.onMessageEnd());
        EXPECT_EQ(notesOf(space), notesOf(clean));
        // This text holds tag names and targets of live relations but no relation uuids, so
        // relations rebuilt by the second merge still compare equal.
        EXPECT_EQ(contentsOf(space).tables.at(QStringLiteral("zorv_tag_relation")),
                  whole.tables.at(QStringLiteral("zorv_tag_relation")));
    }
}
