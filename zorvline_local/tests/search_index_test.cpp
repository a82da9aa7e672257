// The keyword index against the full scan: same rows, order and pages over a
// random corpus; true through every write road, reopenings and a killed writer.
#include "../src/search_grams.h"
#include "store_fixture.h"
#include "zorvline_local/local_task_service.h"
#include "zorvline_local/local_zorv_doc_content_service.h"
#include "zorvline_local/local_zorv_doc_service.h"
#include "zorvline_local/local_zorv_link_service.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sql_identifiers.h"
#include "zorvline_shared/json.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <sqlite3.h>

using namespace zorv;
using zorv::test::run;

namespace {

// ---- a random corpus of mixed scripts

const QStringList &searchPieces() {
    static const QStringList pieces = [] {
        QStringList p;
        for (const char *s : {"的", "笔", "记", "计", "划", "会", "议", "数", "据", "中", "文", "搜", "索", "测", "试"})
            p << QString::fromUtf8(s);
        for (const char *s : {"a", "B", "c", "D", "e", "x", "Y", "z", "Note", "PLAN", "idea", "the"})
            p << QString::fromUtf8(s);
        for (const char *s : {"0", "1", "7", "2024"})
            p << QString::fromUtf8(s);
        for (const char *s : {"🙂", "😀", "👍🏽", "🇨🇳"})
            p << QString::fromUtf8(s);
        for (const char *s : {" ", " ", "%", "_", "\\", ",", "，", "。", "'", "\"", "-", "!"})
            p << QString::fromUtf8(s);
        return p;
    }();
    return pieces;
}

QString searchRandomText(std::mt19937 &rng, int pieces) {
    QString out;
    for (int i = 0; i < pieces; ++i)
        out += searchPieces()[int(rng() % searchPieces().size())];
    return out;
}

// `count` code points of `text` from a random place, ASCII letters in random case.
QString searchSlice(std::mt19937 &rng, const QString &text, int count) {
    const QList<uint> points = text.toUcs4();
    if (points.size() < count)
        return {};
    const int start = int(rng() % (points.size() - count + 1));
    QString out;
    for (int i = start; i < start + count; ++i) {
        uint c = points[i];
        if (c < 0x80 && QChar(c).isLetter() && rng() % 2)
            c = QChar(c).isUpper() ? QChar(c).toLower().unicode() : QChar(c).toUpper().unicode();
        out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
    }
    return out;
}

QString searchUuid(int kind, int i) {
    return QStringLiteral("%1-0000-4000-8000-%2").arg(kind, 8, 10, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0'));
}

// The same rows into a database: notes, documents, tasks, task items, collections and items.
void fillSearchCorpus(SqliteDatabase &db, std::uint32_t seed, QStringList *texts) {
    std::mt19937 rng(seed);
    QList<SqlStatement> rows;
    auto time = [&]() -> SqlValue {
        if (rng() % 10 == 0)
            return SqlValue(); // no creation time
        return SqlValue(static_cast<long long>(1700000000000LL + (rng() % 40) * 1000)); // many ties
    };
    auto text = [&](int pieces) {
        const QString t = searchRandomText(rng, pieces);
        texts->append(t);
        return t;
    };
    rows.append({QStringLiteral("INSERT INTO zorv_doc_repository (uuid, userId, title, deleted) VALUES (?, 0, 'r', 0)"),
                 sqlArgs(searchUuid(9, 1))});
    for (int i = 0; i < 160; ++i) {
        rows.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) "
                                    "VALUES (?, 0, ?, ?, ?, ?)"),
                     sqlArgs(searchUuid(1, i), text(4), text(40 + int(rng() % 80)), rng() % 8 == 0 ? 1 : 0, time())});
        rows.append({QStringLiteral("INSERT INTO zorv_doc_node_content (uuid, userId, docRepoId, title, textContent, "
                                    "previewContent, docNodeContent, deleted, createTime) VALUES (?, 0, ?, ?, ?, ?, ?, 0, ?)"),
                     sqlArgs(searchUuid(2, i), searchUuid(9, 1), text(3), text(30), text(5), text(20), time())});
        rows.append({QStringLiteral("INSERT INTO zorv_task (uuid, userId, name, description, isCompleted, deleted, "
                                    "createTime) VALUES (?, 0, ?, ?, ?, 0, ?)"),
                     sqlArgs(searchUuid(3, i), text(5), text(20), int(rng() % 2), time())});
        rows.append({QStringLiteral("INSERT INTO zorv_task_node (uuid, userId, name, description, isCompleted, deleted, "
                                    "createTime) VALUES (?, 0, ?, ?, 0, 0, ?)"),
                     sqlArgs(searchUuid(4, i), text(5), text(20), time())});
        rows.append({QStringLiteral("INSERT INTO zorv_link_set (uuid, userId, title, description, top, deleted, "
                                    "createTime) VALUES (?, 0, ?, ?, ?, 0, ?)"),
                     sqlArgs(searchUuid(5, i), text(4), text(15), int(rng() % 5 == 0), time())});
        rows.append({QStringLiteral("INSERT INTO zorv_link (uuid, userId, linkSetId, title, description, orderIndex, "
                                    "deleted, createTime) VALUES (?, 0, ?, ?, ?, ?, 0, ?)"),
                     sqlArgs(searchUuid(6, i), searchUuid(5, i % 4), text(4), text(15), i, time())});
    }
    run(db.batch(rows));
}

// Everything the stores answer for a keyword, page by page, as uuid lists.
QStringList searchAnswers(const QString &path, const QString &keyword) {
    QStringList out;
    auto &notes = LocalZorvNoteService::getInstance(path);
    std::optional<NoteListCursor> noteCursor;
    for (int page = 0; page < 20; ++page) {
        const QList<ZorvNote> rows = run(notes.queryNoteList(keyword, {}, {}, std::nullopt, noteCursor));
        QStringList ids;
        for (const ZorvNote &n : rows)
            ids << n.uuid;
        out << QStringLiteral("notes ") + ids.join(u' ');
        if (rows.size() < LocalZorvNoteService::kPageSize)
            break;
        noteCursor = NoteListCursor::after(rows.last());
    }
    auto &docs = LocalZorvDocService::getInstance(path);
    std::optional<DocListCursor> docCursor;
    const QList<ZorvDocNodeContent> docPage = run(docs.queryDocList(keyword, {}, {}, docCursor));
    QStringList docIds;
    for (const auto &d : docPage)
        docIds << d.uuid;
    out << QStringLiteral("docs ") + docIds.join(u' ');
    auto &contents = LocalZorvDocContentService::getInstance(path);
    for (std::optional<int> limit : {std::optional<int>(7), std::optional<int>()}) {
        QStringList ids;
        for (const auto &d : run(contents.searchDocByKeyword(std::nullopt, searchUuid(9, 1), keyword, limit)))
            ids << d.uuid;
        out << QStringLiteral("doc search ") + ids.join(u' ');
    }
    auto &tasks = LocalZorvTaskService::getInstance(path);
    QStringList taskIds;
    for (const auto &t : run(tasks.queryTaskList(keyword, {}, {})))
        taskIds << t.uuid;
    out << QStringLiteral("tasks ") + taskIds.join(u' ');
    QStringList nodeIds;
    for (const auto &t : run(tasks.queryTaskNodeList(keyword, {})))
        nodeIds << t.uuid;
    out << QStringLiteral("task items ") + nodeIds.join(u' ');
    for (int page = 1; page <= 3; ++page) {
        ZorvPageRequest request;
        request.page = page;
        request.pageSize = 7;
        ZorvPageFilter search;
        search.fn = QStringLiteral("searchKey");
        search.fvList = Json::array({keyword});
        request.globalFilters = QList<ZorvPageFilter>{search};
        out << QStringLiteral("task page ") + QString::fromStdString(run(tasks.queryPage(request)).data.value_or(Json()).dump());
    }
    auto &links = LocalZorvLinkService::getInstance(path);
    std::optional<LinkSetListCursor> setCursor;
    for (int page = 0; page < 10; ++page) {
        const QList<ZorvLinkSet> sets = run(links.queryLinkSetList(keyword, {}, setCursor));
        QStringList ids;
        for (const auto &s : sets)
            ids << s.uuid;
        out << QStringLiteral("collections ") + ids.join(u' ');
        if (sets.isEmpty())
            break;
        setCursor = LinkSetListCursor::after(sets.last());
    }
    for (int set = 0; set < 4; ++set) {
        QStringList ids;
        for (const auto &l : run(links.queryLinkList(searchUuid(5, set), keyword)))
            ids << l.uuid;
        out << QStringLiteral("items ") + ids.join(u' ');
    }
    return out;
}

std::shared_ptr<SearchIndex> searchBuiltIndex(const QString &path) {
    auto db = run(LocalDatabase::getInstance(path));
    std::shared_ptr<SearchIndex> index = SearchIndex::of(*db);
    if (index)
        run(index->ensureBuilt());
    return index;
}

// The notes a LIKE scan finds, newest first, as the note list pages them.
QStringList searchScannedNotes(SqliteDatabase &db, const QString &keyword) {
    QStringList out;
    for (const SqlRow &r : run(db.query(QStringLiteral("SELECT uuid FROM zorv_note WHERE deleted = 0 AND (title LIKE ? "
                                                       "ESCAPE '\\' OR textContent LIKE ? ESCAPE '\\') ORDER BY "
                                                       "createTime DESC, id DESC LIMIT 20"),
                                        sqlArgs(likeContains(keyword), likeContains(keyword)))))
        out << r.at(0).toText();
    return out;
}

QStringList searchIndexedNotes(const QString &path, const QString &keyword) {
    QStringList out;
    for (const ZorvNote &n : run(LocalZorvNoteService::getInstance(path).queryNoteList(keyword, {}, {}, std::nullopt)))
        out << n.uuid;
    return out;
}

ZorvNote searchNote(const QString &uuid, const QString &title, const QString &text) {
    ZorvNote n;
    n.uuid = uuid;
    n.title = title;
    n.textContent = text;
    n.noteContent = text;
    return n;
}

} // namespace

// ---- grams

TEST(SearchGrams, CharactersAreReadAsLikeReadsThem) {
    struct Case {
        QByteArray text;
        std::vector<std::uint32_t> chars;
    } cases[] = {
        {"AbZ", {'a', 'b', 'z'}},
        {QByteArray("a\0b", 3), {'a'}},                              // LIKE stops at a NUL
        {"\xc3\x84", {0xC4}},                                         // only ASCII letters fold
        {"\xe7\xac\x94", {0x7B14}},                                   // 笔
        {"\xf0\x9f\x99\x82", {0x1F642}},                              // 🙂
        {"\xed\xa0\x80", {0xFFFD}},                                   // an encoded surrogate
        {"\xc0\x80", {0xFFFD}},                                       // an overlong NUL
        {"\x80x", {0x80, 'x'}},                                       // a stray continuation byte
    };
    for (const Case &c : cases) {
        std::vector<std::uint32_t> out;
        search::appendLikeCharacters(c.text.constData(), std::size_t(c.text.size()), out);
        EXPECT_EQ(out, c.chars) << c.text.toHex().toStdString();
    }
}

TEST(SearchGrams, PostingListsRoundTrip) {
    std::vector<std::uint8_t> list;
    std::uint32_t last = 0;
    bool empty = true;
    const std::vector<std::uint32_t> ordinals{0, 1, 127, 128, 16511, 2000000, 4000000000u};
    for (std::uint32_t o : ordinals)
        search::appendPosting(list, last, empty, o);
    std::vector<std::uint32_t> back;
    search::decodePostings(list.data(), list.data() + list.size(), back);
    EXPECT_EQ(back, ordinals);
}

// A row's grams as they wait beside the lists: every keyword of its text is a candidate, the
// buckets of every bucket count are the grams' own, and a bucket takes two bytes.
TEST(SearchGrams, ARowsBucketsHoldEveryKeywordOfItsTextInTwoBytesABucket) {
    std::mt19937 rng(5);
    QString wide; // some 4,000 distinct pairs, their buckets in every group
    for (int i = 0; i < 4000; ++i)
        wide += QChar(char16_t(0x4E00 + rng() % 3000));
    const struct Case {
        const char *what;
        QString text;
    } cases[] = {
        {"empty", QString()},
        {"one character", QStringLiteral("a")},
        {"mixed scripts", QStringLiteral("Note 计划 🙂 the PLAN, 2024 👍🏽 🇨🇳 %_\\")},
        {"many grams", wide},
    };
    for (const Case &c : cases) {
        const QByteArray utf8 = c.text.toUtf8();
        std::vector<std::uint32_t> grams, scratch;
        search::forEachColumnGram(utf8, scratch, [&](std::uint32_t g) { grams.push_back(g); });
        const search::GramBuckets buckets(grams);
        const QList<uint> chars = c.text.toUcs4();
        for (qsizetype at = 0; at < chars.size(); at += chars.size() > 100 ? 37 : 1)
            for (qsizetype length = 1; length <= 4 && at + length <= chars.size(); ++length) {
                const QString keyword = QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData() + at), length);
                EXPECT_TRUE(buckets.holdsAll(search::keywordGrams(keyword.toUtf8()))) << c.what << ": " << keyword.toStdString();
            }
        std::vector<std::uint32_t> held;
        buckets.forEach([&](std::uint32_t b) { held.push_back(b); });
        EXPECT_TRUE(std::is_sorted(held.begin(), held.end()) && std::adjacent_find(held.begin(), held.end()) == held.end())
            << c.what;
        EXPECT_EQ(held.size(), buckets.size()) << c.what;
        for (std::uint32_t bits : {10u, 16u, search::kMostBucketBits}) {
            const std::uint32_t mask = (1u << bits) - 1;
            std::set<std::uint32_t> ofGrams, ofBuckets;
            for (std::uint32_t g : grams)
                ofGrams.insert(g & mask);
            for (std::uint32_t b : held)
                ofBuckets.insert(b & mask);
            EXPECT_EQ(ofBuckets, ofGrams) << c.what << ", " << bits << " bits";
        }
        EXPECT_LE(buckets.heapBytes(), 2 * buckets.size()) << c.what;
    }
    // A gram whose bucket is missing, at either end of the buckets, is not held.
    std::vector<std::uint32_t> grams, scratch;
    search::forEachColumnGram(wide.toUtf8(), scratch, [&](std::uint32_t g) { grams.push_back(g); });
    const search::GramBuckets buckets(grams);
    std::set<std::uint32_t> present;
    buckets.forEach([&](std::uint32_t b) { present.insert(b); });
    const std::uint32_t most = (1u << search::kMostBucketBits) - 1;
    std::uint32_t low = 0, high = most;
    while (present.count(low))
        ++low;
    while (present.count(high))
        --high;
    for (std::uint32_t missing : {low, high, high | (7u << search::kMostBucketBits)}) {
        EXPECT_FALSE(buckets.holdsAll({missing})) << missing;
        EXPECT_FALSE(buckets.holdsAll({grams.front(), missing})) << missing;
    }
    EXPECT_TRUE(buckets.holdsAll({grams.front(), grams.back()}));
}

// ---- same answers as the scan

class SearchIndexTest : public StoreTest {
protected:
    QString scanPath() { return dir.filePath(QStringLiteral("scan/zorvline_local.db")); }
};

TEST_F(SearchIndexTest, SameRowsOrderAndPagesAsTheScanOverARandomCorpus) {
    QStringList texts;
    fillSearchCorpus(*db(), 7, &texts);
    auto scanDb = run(LocalDatabase::getInstance(scanPath()));
    run(SearchIndex::detach(scanDb)); // this copy answers by the scan
    QStringList unused;
    fillSearchCorpus(*scanDb, 7, &unused);
    ASSERT_FALSE(SearchIndex::of(*scanDb));
    auto index = searchBuiltIndex(path);
    ASSERT_TRUE(index);
    ASSERT_EQ(index->state(), SearchIndex::State::ready);

    std::mt19937 rng(11);
    QStringList keywords{QStringLiteral("%"), QStringLiteral("_"), QStringLiteral("\\"), QStringLiteral(" "),
                         QStringLiteral("%_"), QStringLiteral("\\_"), QStringLiteral("a%"), QStringLiteral("NOTE"),
                         QStringLiteral("nOtE"), QStringLiteral("笔"), QStringLiteral("记"), QStringLiteral("🙂"),
                         QStringLiteral("👍🏽"), QStringLiteral("🇨🇳"), QStringLiteral("无"), QStringLiteral("2024"),
                         QStringLiteral("a b"), QStringLiteral("，"), QStringLiteral("zzzzzzzzzz"),
                         QString(QChar(0xD83D)), QStringLiteral("a") + QChar(0) + QStringLiteral("b")};
    for (int length : {1, 2, 3, 10}) {
        for (int i = 0; i < 6; ++i) {
            const QString k = searchSlice(rng, texts[int(rng() % texts.size())], length);
            if (!k.isEmpty())
                keywords << k;
        }
        keywords << searchSlice(rng, searchRandomText(rng, length * 2), length);
    }
    int nonEmpty = 0;
    for (const QString &k : keywords) {
        const QStringList indexed = searchAnswers(path, k);
        const QStringList scanned = searchAnswers(scanPath(), k);
        EXPECT_EQ(indexed, scanned) << "keyword: " << k.toStdString();
        if (indexed.first().size() > 6)
            ++nonEmpty;
    }
    EXPECT_GT(nonEmpty, keywords.size() / 2); // the keywords do find notes
}

// ---- every write road

TEST_F(SearchIndexTest, StaysTrueThroughCreateUpdateDeleteRestoreMergesAndRawWrites) {
    auto &notes = LocalZorvNoteService::getInstance(path);
    run(notes.createNote(searchNote(searchUuid(1, 1), QStringLiteral("会议 plan"), QStringLiteral("第一版 Alpha"))));
    auto index = searchBuiltIndex(path);
    ASSERT_EQ(index->state(), SearchIndex::State::ready);
    auto check = [&](const char *step) {
        for (const char *k : {"会议", "alpha", "beta", "議", "gamma", "plan", "🙂x", "a"}) {
            const QString keyword = QString::fromUtf8(k);
            EXPECT_EQ(searchIndexedNotes(path, keyword), searchScannedNotes(*db(), keyword)) << step << " / " << k;
        }
    };
    check("created before the build");
    ZorvNote second = run(notes.createNote(searchNote(searchUuid(1, 2), QStringLiteral("B"), QStringLiteral("beta 🙂x"))));
    check("create");
    second.textContent = QStringLiteral("gamma");
    run(notes.updateNote(second));
    check("update");
    EXPECT_EQ(searchIndexedNotes(path, QStringLiteral("beta")), QStringList());
    const QString recordUuid = run(notes.queryNoteRecords(searchUuid(1, 2))).last().uuid;
    run(notes.deleteNote({searchUuid(1, 1)}));
    check("soft delete");
    run(db()->execute(QStringLiteral("UPDATE zorv_note SET deleted = 0 WHERE uuid = ?"), sqlArgs(searchUuid(1, 1))));
    check("undeleted by a raw statement");
    run(notes.restoreFromRecord(recordUuid, searchUuid(1, 2)));
    check("restore from history");
    EXPECT_EQ(searchIndexedNotes(path, QStringLiteral("beta")), QStringList{searchUuid(1, 2)});
    QList<ZorvNote> merged;
    for (int i = 10; i < 40; ++i)
        merged << searchNote(searchUuid(1, i), QStringLiteral("merged %1").arg(i), QStringLiteral("議 from another device"));
    run(notes.batchInsertNotes(merged));
    check("rows merged from another device");
    run(db()->execute(QStringLiteral("DELETE FROM zorv_note WHERE uuid = ?"), sqlArgs(searchUuid(1, 12))));
    run(db()->execute(QStringLiteral("UPDATE zorv_note SET createTime = 1 WHERE uuid = ?"), sqlArgs(searchUuid(1, 30))));
    check("raw delete and a new creation time");

    // Reopened: the index comes from its file, with every change folded in.
    run(LocalDatabase::close());
    index = searchBuiltIndex(path);
    EXPECT_EQ(index->origin(), QStringLiteral("loaded"));
    check("reopened");

    // A writer that the index did not see (an older program, a migration step):
    // the file no longer matches the database and is rebuilt.
    run(LocalDatabase::close());
    {
        auto plain = run(SqliteDatabase::open(path));
        run(plain->execute(QStringLiteral("UPDATE zorv_note SET textContent = 'alpha unseen' WHERE uuid = ?"),
                           sqlArgs(searchUuid(1, 20))));
        run(plain->close());
    }
    test::LogCapture log;
    index = searchBuiltIndex(path);
    EXPECT_EQ(index->origin(), QStringLiteral("built"));
    EXPECT_TRUE(log.contains(QStringLiteral("stale"))) << log.text().toStdString();
    check("written behind the index's back");
    EXPECT_TRUE(searchIndexedNotes(path, QStringLiteral("unseen")).contains(searchUuid(1, 20)));
}

TEST_F(SearchIndexTest, AHandleClosedWithoutDetachGetsAFreshIndexWhenReopened) {
    auto &notes = LocalZorvNoteService::getInstance(path);
    run(notes.createNote(searchNote(searchUuid(1, 1), QStringLiteral("a"), QStringLiteral("旧文"))));
    searchBuiltIndex(path);
    run(db()->close()); // not through LocalDatabase::close
    run(notes.createNote(searchNote(searchUuid(1, 2), QStringLiteral("b"), QStringLiteral("新文"))));
    auto index = searchBuiltIndex(path);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->state(), SearchIndex::State::ready);
    run(notes.createNote(searchNote(searchUuid(1, 3), QStringLiteral("c"), QStringLiteral("新文 2"))));
    for (const char *k : {"旧文", "新文", "文"})
        EXPECT_EQ(searchIndexedNotes(path, QString::fromUtf8(k)), searchScannedNotes(*db(), QString::fromUtf8(k))) << k;
    EXPECT_EQ(searchIndexedNotes(path, QStringLiteral("新文")).size(), 2);
}

// The index is attached in one job of the database's worker: its checks and its triggers were
// seven requests, each resumed on a turn of the calling thread, which at a start is building and
// painting the first screen. Each round here lets the worker finish what it was given and then
// gives this thread one turn.
TEST_F(SearchIndexTest, AttachingTakesOneTurnOfTheCallingThread) {
    auto &notes = LocalZorvNoteService::getInstance(path);
    run(notes.createNote(searchNote(searchUuid(1, 1), QStringLiteral("a"), QStringLiteral("旧文"))));
    run(LocalDatabase::close());
    const std::shared_ptr<SqliteDatabase> plain = run(SqliteDatabase::open(path)); // no index yet
    ASSERT_FALSE(SearchIndex::of(*plain));
    QCoro::Task<> attaching = SearchIndex::attach(plain);
    int rounds = 0;
    while (!SearchIndex::of(*plain) && rounds < 20) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (sqliteJobsInFlight() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QCoreApplication::sendPostedEvents();
        ++rounds;
    }
    EXPECT_LE(rounds, 2);
    run(std::move(attaching));
    const std::shared_ptr<SearchIndex> index = SearchIndex::of(*plain);
    ASSERT_TRUE(index);
    // Its triggers see the writes of the handle.
    EXPECT_EQ(index->pendingRows(QStringLiteral("note")), 0);
    run(plain->execute(QStringLiteral("UPDATE zorv_note SET title = '新题' WHERE uuid = ?"), sqlArgs(searchUuid(1, 1))));
    EXPECT_GT(index->pendingRows(QStringLiteral("note")), 0);
    run(plain->close());
}

// The turns of this thread that the first build of `notes` short notes takes: each turn waits
// until the database's worker and the pool have ended what they were given, then delivers what
// they handed back.
int searchFirstBuildTurns(const QString &path, int notes) {
    const std::shared_ptr<SqliteDatabase> database = run(LocalDatabase::getInstance(path));
    QList<SqlStatement> rows;
    for (int i = 0; i < notes; ++i)
        rows.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) "
                                    "VALUES (?, 0, ?, ?, 0, ?)"),
                     sqlArgs(searchUuid(1, i), QStringLiteral("题 %1").arg(i), QStringLiteral("会议 记录 %1").arg(i),
                             static_cast<long long>(1700000000000LL + i))});
    run(database->batch(rows));
    const std::shared_ptr<SearchIndex> index = SearchIndex::of(*database);
    if (!index)
        return -1;
    QCoro::Task<> built = index->ensureBuilt();
    int turns = 0;
    while (index->state() != SearchIndex::State::ready && turns < 1000) {
        do {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (sqliteJobsInFlight() > 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QThreadPool::globalInstance()->waitForDone(10000);
        } while (sqliteJobsInFlight() > 0);
        QCoreApplication::sendPostedEvents();
        ++turns;
    }
    run(std::move(built));
    return index->state() == SearchIndex::State::ready ? turns : -1;
}

// A chunk of the first build (a read, then its gram sets and adding on the pool) takes two turns
// of the thread that runs the build, however many parts its rows are spread over, so that a key
// typed meanwhile waits behind few of them.
TEST_F(SearchIndexTest, EachChunkOfTheFirstBuildTakesTwoTurnsOfTheCallingThread) {
    // Short notes: a chunk of 1,000 each.
    const int one = searchFirstBuildTurns(dir.filePath(QStringLiteral("one/zorvline_local.db")), 1000);
    const int eleven = searchFirstBuildTurns(dir.filePath(QStringLiteral("eleven/zorvline_local.db")), 11000);
    ASSERT_GT(one, 0);
    ASSERT_GT(eleven, 0);
    EXPECT_LE(eleven - one, 2 * 10) << one << " turns for one chunk, " << eleven << " for eleven";
    // The index answers as the scan.
    for (const char *k : {"会议", "记录 10999", "题 5"})
        EXPECT_EQ(searchIndexedNotes(dir.filePath(QStringLiteral("eleven/zorvline_local.db")), QString::fromUtf8(k)),
                  searchScannedNotes(*run(LocalDatabase::getInstance(dir.filePath(QStringLiteral("eleven/zorvline_local.db")))),
                                     QString::fromUtf8(k)))
            << k;
}

// A search of the ready index is one job of the database's worker: its read transaction's
// statements (the version check, the changed rows' sort keys, the slices of an ordered page, the
// row filter) were each a request resumed on a turn of the calling thread, which while the user
// types is laying out and painting the list; on a busy machine a key waited for each of those
// turns. Each round here lets the worker finish what it was given and then gives this thread one
// turn (timers wait, and so does the index's background work).
TEST_F(SearchIndexTest, ASearchOfTheReadyIndexTakesOneTurnOfTheCallingThread) {
    auto &notes = LocalZorvNoteService::getInstance(path);
    auto &tasks = LocalZorvTaskService::getInstance(path);
    QList<SqlStatement> rows;
    for (int i = 0; i < 80; ++i)
        rows.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) "
                                    "VALUES (?, 0, ?, ?, 0, ?)"),
                     sqlArgs(searchUuid(1, i), QStringLiteral("n%1").arg(i),
                             i % 3 ? QStringLiteral("周会议程 %1").arg(i) : QStringLiteral("别的 %1").arg(i),
                             1700000000000LL + i * 1000)});
    for (int i = 0; i < 10; ++i)
        rows.append({QStringLiteral("INSERT INTO zorv_task (uuid, userId, name, description, isCompleted, deleted) "
                                    "VALUES (?, 0, ?, '', 0, 0)"),
                     sqlArgs(searchUuid(3, i), QStringLiteral("会议 %1").arg(i))});
    run(db()->batch(rows));
    auto index = searchBuiltIndex(path);
    ASSERT_EQ(index->state(), SearchIndex::State::ready);
    run(index->save()); // the save the build started has ended too: nothing else waits for the connection
    auto turnsOf = [](QCoro::Task<> search) {
        int rounds = 0;
        while (!search.isReady() && rounds < 20) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (sqliteJobsInFlight() > 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QCoreApplication::sendPostedEvents();
            ++rounds;
        }
        run(std::move(search));
        return rounds;
    };
    QStringList foundNotes, foundTasks;
    auto notePage = [&]() -> QCoro::Task<> {
        foundNotes.clear();
        for (const ZorvNote &n : co_await notes.queryNoteList(QStringLiteral("会议"), {}, {}, std::nullopt))
            foundNotes << n.uuid;
    };
    auto taskList = [&]() -> QCoro::Task<> {
        foundTasks.clear();
        for (const ZorvTask &t : co_await tasks.queryTaskList(QStringLiteral("会议"), {}, {}))
            foundTasks << t.uuid;
    };
    // Notes and a task changed in one write, newer than the rest (the page's order changes).
    int edits = 0;
    auto edit = [&] {
        QList<SqlStatement> writes;
        for (int i = edits; i < edits + 6; ++i)
            writes.append({QStringLiteral("UPDATE zorv_note SET textContent = ?, createTime = ? WHERE uuid = ?"),
                           sqlArgs(QStringLiteral("改过的会议 %1").arg(i), 1800000000000LL + i, searchUuid(1, i % 80))});
        writes.append({QStringLiteral("UPDATE zorv_task SET name = ? WHERE uuid = ?"),
                       sqlArgs(QStringLiteral("改过的会议 %1").arg(edits), searchUuid(3, edits % 10))});
        run(db()->batch(writes));
        edits += 6;
    };
    auto pending = [&] {
        return index->pendingRows(QStringLiteral("note")) > 0 && index->pendingRows(QStringLiteral("task")) > 0;
    };
    // Each search once in the state `changed` leaves, which the background work may read in meanwhile
    // (a turn of this thread for a read of its own ahead of the search); tried again when it did.
    auto expectOneTurn = [&](const char *state, bool changed) {
        int noteTurns = 0, taskTurns = 0;
        bool kept = true;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (changed)
                edit();
            noteTurns = turnsOf(notePage());
            taskTurns = turnsOf(taskList());
            kept = !changed || pending();
            if (kept)
                break;
        }
        EXPECT_TRUE(kept) << state;
        EXPECT_LE(noteTurns, 2) << state;
        EXPECT_LE(taskTurns, 2) << state;
        EXPECT_EQ(foundNotes, searchScannedNotes(*db(), QStringLiteral("会议"))) << state;
        EXPECT_EQ(foundTasks.size(), 10) << state;
    };
    expectOneTurn("the lists alone", false);
    expectOneTurn("rows changed and not read in yet", true);
    ASSERT_TRUE(test::waitUntil([&] { return !index->pendingRows(QStringLiteral("note")) && !index->pendingRows(QStringLiteral("task")); },
                                std::chrono::seconds(20)));
    expectOneTurn("rows read in beside the lists", false);
    expectOneTurn("rows read in and others changed since", true);
}

TEST_F(SearchIndexTest, AnotherConnectionWritingDuringTheSessionIsNoticed) {
    auto &notes = LocalZorvNoteService::getInstance(path);
    for (int i = 0; i < 5; ++i)
        run(notes.createNote(searchNote(searchUuid(1, i), QStringLiteral("n"), QStringLiteral("本地 %1").arg(i))));
    auto index = searchBuiltIndex(path);
    ASSERT_EQ(index->state(), SearchIndex::State::ready);
    run(index->save()); // no transaction of ours is open while this thread writes below
    // Another program writes through a connection of its own.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "UPDATE zorv_note SET textContent = '外部 edit' WHERE uuid LIKE '%000000000003'; "
                           "INSERT INTO zorv_note (uuid, userId, title, textContent, deleted) VALUES "
                           "('ffffffff-0000-4000-8000-000000000001', 0, 't', '外部 new', 0)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    test::LogCapture log;
    for (const char *k : {"外部", "本地", "edit"})
        EXPECT_EQ(searchIndexedNotes(path, QString::fromUtf8(k)), searchScannedNotes(*db(), QString::fromUtf8(k))) << k;
    EXPECT_TRUE(log.contains(QStringLiteral("Another connection wrote"))) << log.text().toStdString();
    run(index->ensureBuilt());
    EXPECT_EQ(index->state(), SearchIndex::State::ready);
    for (const char *k : {"外部", "本地", "edit", "3"})
        EXPECT_EQ(searchIndexedNotes(path, QString::fromUtf8(k)), searchScannedNotes(*db(), QString::fromUtf8(k))) << k;
    EXPECT_EQ(searchIndexedNotes(path, QStringLiteral("外部")).size(), 2);
}

TEST_F(SearchIndexTest, WritesRacingSearchesNeverHideARow) {
    auto &notes = LocalZorvNoteService::getInstance(path);
    for (int i = 0; i < 30; ++i)
        run(notes.createNote(searchNote(searchUuid(1, i), QStringLiteral("n%1").arg(i), QStringLiteral("数据 %1").arg(i))));
    searchBuiltIndex(path);
    // Writes and searches started together, none awaited before the next starts.
    std::vector<QCoro::Task<>> work;
    int finished = 0;
    // The coroutines outlive each turn of the loop: what they use is in their frames (parameters),
    // and the lambdas themselves live until the end of the test.
    auto write = [&](int i) -> QCoro::Task<> {
        ZorvNote n = searchNote(searchUuid(1, i % 30), QStringLiteral("n"), QStringLiteral("搜索 %1").arg(i));
        co_await notes.updateNote(n);
        ++finished;
    };
    auto search = [&]() -> QCoro::Task<> {
        co_await notes.queryNoteList(QStringLiteral("搜索"), {}, {}, std::nullopt);
        ++finished;
    };
    for (int i = 0; i < 40; ++i) {
        work.push_back(write(i));
        work.push_back(search());
    }
    ASSERT_TRUE(test::waitUntil([&] { return finished == 80; }, std::chrono::seconds(60)));
    for (const char *k : {"搜索", "数据", "搜", "1"})
        EXPECT_EQ(searchIndexedNotes(path, QString::fromUtf8(k)), searchScannedNotes(*db(), QString::fromUtf8(k))) << k;
}

TEST_F(SearchIndexTest, HugeBodiesAndCorruptFiles) {
    // A 3 MB body whose keyword sits across the 1 MiB pieces the text is folded in.
    QString body = QStringLiteral("笔").repeated(349525) + QStringLiteral("搜索测试") + QStringLiteral("x").repeated(1200000);
    auto &notes = LocalZorvNoteService::getInstance(path);
    run(notes.createNote(searchNote(searchUuid(1, 1), QStringLiteral("huge"), body)));
    run(notes.createNote(searchNote(searchUuid(1, 2), QStringLiteral("small"), QStringLiteral("测试"))));
    auto index = searchBuiltIndex(path);
    for (const char *k : {"搜索测试", "笔搜", "试x", "X", "测试"})
        EXPECT_EQ(searchIndexedNotes(path, QString::fromUtf8(k)), searchScannedNotes(*db(), QString::fromUtf8(k))) << k;
    EXPECT_EQ(searchIndexedNotes(path, QStringLiteral("笔搜")), QStringList{searchUuid(1, 1)});

    const QString file = index->filePath();
    run(LocalDatabase::close());
    ASSERT_TRUE(QFile::exists(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(f.size() / 2);
    const char flipped = char(~f.peek(1).at(0));
    f.write(&flipped, 1);
    f.close();
    index = searchBuiltIndex(path);
    EXPECT_EQ(index->origin(), QStringLiteral("built"));
    EXPECT_EQ(searchIndexedNotes(path, QStringLiteral("笔搜")), QStringList{searchUuid(1, 1)});
}

// ---- the space database keeps its schema; the index is built in the background

TEST_F(SearchIndexTest, LivesInTheCacheFolderAndIsBuiltInTheBackgroundWhileSearchesScan) {
    QList<SqlStatement> rows;
    for (int i = 0; i < 3000; ++i)
        rows.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) "
                                    "VALUES (?, 0, ?, ?, 0, ?)"),
                     sqlArgs(searchUuid(1, i), QStringLiteral("t%1").arg(i), QStringLiteral("计划 %1 ").repeated(40).arg(i),
                             static_cast<long long>(i))});
    run(db()->batch(rows));
    const auto schemaCount = [&](const char *type) {
        return rows.isEmpty() ? 0
                              : run(db()->query(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = ? AND "
                                                               "name NOT LIKE 'sqlite_%'"),
                                                sqlArgs(type)))
                                    .first()
                                    .at(0)
                                    .toInt();
    };
    const std::int64_t tables = schemaCount("table"), indexes = schemaCount("index"), triggers = schemaCount("trigger");
    EXPECT_EQ(tables, 52);
    EXPECT_EQ(indexes, 81);

    test::LogCapture log;
    auto index = SearchIndex::of(*db());
    ASSERT_TRUE(index);
    EXPECT_EQ(index->state(), SearchIndex::State::idle);
    // The first search starts the build and is answered by the scan meanwhile.
    EXPECT_EQ(searchIndexedNotes(path, QStringLiteral("计划 2999")), searchScannedNotes(*db(), QStringLiteral("计划 2999")));
    EXPECT_NE(index->state(), SearchIndex::State::idle);
    run(index->ensureBuilt());
    EXPECT_EQ(index->state(), SearchIndex::State::ready);
    EXPECT_TRUE(log.contains(QStringLiteral("[SearchIndex] Indexing note: "))) << log.text().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[SearchIndex] Built the keyword index"))) << log.text().toStdString();
    EXPECT_EQ(searchIndexedNotes(path, QStringLiteral("计划 2999")), QStringList{searchUuid(1, 2999)});

    EXPECT_EQ(index->filePath(), QFileInfo(path).absoluteDir().filePath(QStringLiteral(".cache/search-index.bin")));
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(index->filePath()); }));
    EXPECT_EQ(schemaCount("table"), tables);
    EXPECT_EQ(schemaCount("index"), indexes);
    EXPECT_EQ(schemaCount("trigger"), triggers); // the triggers are the connection's own
}

// ---- a writer killed in a burst

namespace {
const char *const kSearchWriterChild = "search-index-writer";
const test::ChildMode searchWriterChild(kSearchWriterChild, [] {
    const QString path = qEnvironmentVariable("ZORV_SEARCH_DB");
    auto db = run(LocalDatabase::getInstance(path));
    run(SearchIndex::of(*db)->ensureBuilt());
    auto &notes = LocalZorvNoteService::getInstance(path);
    QTextStream out(stdout);
    out << "built" << Qt::endl;
    for (int i = 0;; ++i) { // until killed
        run(notes.createNote(searchNote(QStringLiteral("c0000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')),
                                        QStringLiteral("burst %1").arg(i), QStringLiteral("爆发 写入 %1").arg(i))));
        if (i % 25 == 0) {
            ZorvNote n = searchNote(searchUuid(1, i % 50), QStringLiteral("edited"), QStringLiteral("改写 %1").arg(i));
            run(notes.updateNote(n));
        }
        if (i == 50)
            out << "writing" << Qt::endl;
    }
    return 0;
});
} // namespace

TEST_F(SearchIndexTest, AWriterKilledInABurstLeavesAStaleFileThatIsRebuilt) {
    auto &notes = LocalZorvNoteService::getInstance(path);
    for (int i = 0; i < 50; ++i)
        run(notes.createNote(searchNote(searchUuid(1, i), QStringLiteral("n%1").arg(i), QStringLiteral("原文 %1").arg(i))));
    run(LocalDatabase::close());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZORV_SEARCH_DB"), path);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kSearchWriterChild)});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            said += child.readAllStandardOutput();
            return said.contains("writing");
        },
        std::chrono::seconds(60)))
        << said.toStdString();
    QThread::msleep(30);
    child.kill(); // SIGKILL, in the middle of the burst
    ASSERT_TRUE(child.waitForFinished());

    test::LogCapture log;
    auto index = searchBuiltIndex(path);
    EXPECT_EQ(index->origin(), QStringLiteral("built"));
    EXPECT_TRUE(log.contains(QStringLiteral("stale"))) << log.text().toStdString();
    for (const char *k : {"爆发", "写入 5", "改写", "原文", "原文 1", "n4"})
        EXPECT_EQ(searchIndexedNotes(path, QString::fromUtf8(k)), searchScannedNotes(*db(), QString::fromUtf8(k))) << k;
    EXPECT_EQ(searchIndexedNotes(path, QStringLiteral("爆发")).size(), 20);
}

// ---- bulk changes, sessions, other connections and a replaced file

namespace {

// Raw rows of notes, as a merge from another device writes them.
void searchInsertNotes(SqliteDatabase &db, int from, int count, const QString &word) {
    QList<SqlStatement> rows;
    for (int i = from; i < from + count; ++i)
        rows.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) "
                                    "VALUES (?, 0, ?, ?, 0, ?)"),
                     sqlArgs(searchUuid(1, i), QStringLiteral("批量 %1").arg(i),
                             QStringLiteral("%1 第%2条 导入的笔记 line %2 🙂").arg(word).arg(i), static_cast<long long>(i))});
    run(db.batch(rows));
}

std::uint32_t searchFileCounter(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = f.read(28);
    const auto *b = reinterpret_cast<const std::uint8_t *>(head.constData()) + 24;
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

} // namespace

TEST_F(SearchIndexTest, AnEmptySpaceThatReceivesThousandsOfNotesFoldsThemIntoItsLists) {
    auto index = searchBuiltIndex(path);
    ASSERT_EQ(index->state(), SearchIndex::State::ready);
    const std::int64_t empty = index->sizeInBytes(QStringLiteral("note"));
    ASSERT_GT(empty, 0);
    // An import or a first sync: batches, with edits, deletions and searches between them,
    // while the kind is built again in the background.
    std::mt19937 rng(3);
    for (int batch = 0; batch < 30; ++batch) {
        searchInsertNotes(*db(), batch * 100, 100, batch % 3 ? QStringLiteral("常见") : QStringLiteral("罕见词"));
        for (int edit = 0; edit < 10; ++edit)
            run(db()->execute(QStringLiteral("UPDATE zorv_note SET textContent = ? WHERE uuid = ?"),
                              sqlArgs(QStringLiteral("改动 %1 常见").arg(edit), searchUuid(1, int(rng() % ((batch + 1) * 100))))));
        run(db()->execute(QStringLiteral("DELETE FROM zorv_note WHERE uuid = ?"), sqlArgs(searchUuid(1, int(rng() % ((batch + 1) * 100))))));
        for (const char *k : {"常见", "罕见词", "第2", "99条", "🙂", "改动"})
            EXPECT_EQ(searchIndexedNotes(path, QString::fromUtf8(k)), searchScannedNotes(*db(), QString::fromUtf8(k)))
                << "batch " << batch << " / " << k;
    }
    // The rows reach the posting lists in the background (the kind outgrew its buckets).
    EXPECT_TRUE(test::waitUntil([&] { return index->sizeInBytes(QStringLiteral("note")) > 20 * empty; },
                                std::chrono::seconds(30)))
        << index->sizeInBytes(QStringLiteral("note"));
    for (const char *k : {"常见", "罕见词", "第2", "99条", "导入", "改动 3"})
        EXPECT_EQ(searchIndexedNotes(path, QString::fromUtf8(k)), searchScannedNotes(*db(), QString::fromUtf8(k))) << k;
    const QString file = index->filePath();
    run(LocalDatabase::close());
    EXPECT_TRUE(QFile::exists(file));
    index = searchBuiltIndex(path);
    EXPECT_EQ(index->origin(), QStringLiteral("loaded"));
    for (const char *k : {"常见", "罕见词", "第2999条"})
        EXPECT_EQ(searchIndexedNotes(path, QString::fromUtf8(k)), searchScannedNotes(*db(), QString::fromUtf8(k))) << k;
}

// An import into a space whose index was built: after it and a search, every row read in
// reaches the posting lists once the writes are quiet, however few they are.
TEST_F(SearchIndexTest, AnImportIntoABuiltIndexIsFoldedIntoItsListsOnceWritesAreQuiet) {
    struct Case {
        const char *what;
        int existing;
        int imported;
    } cases[] = {
        {"fewer rows than a fold takes at once", 40, 120},
        {"rows that outgrow the lists' buckets", 40, 1300},
    };
    const QString note = QStringLiteral("note");
    int space = 0;
    for (const Case &c : cases) {
        const QString casePath = dir.filePath(QStringLiteral("import-%1/zorvline_local.db").arg(space++));
        auto db = run(LocalDatabase::getInstance(casePath));
        searchInsertNotes(*db, 0, c.existing, QStringLiteral("原有"));
        auto index = searchBuiltIndex(casePath);
        ASSERT_EQ(index->state(), SearchIndex::State::ready) << c.what;
        ASSERT_EQ(index->unfoldedBytes(note), 0) << c.what;
        // The import's rows on the program's own connection, 500 to a transaction.
        for (int from = c.existing; from < c.existing + c.imported; from += 500)
            searchInsertNotes(*db, from, std::min(500, c.existing + c.imported - from), QStringLiteral("导入"));
        EXPECT_EQ(searchIndexedNotes(casePath, QStringLiteral("导入")), searchScannedNotes(*db, QStringLiteral("导入"))) << c.what;
        EXPECT_TRUE(test::waitUntil([&] { return index->pendingRows(note) == 0 && index->unfoldedBytes(note) == 0; },
                                    std::chrono::seconds(30)))
            << c.what << ": " << index->pendingRows(note) << " rows unread, " << index->unfoldedBytes(note)
            << " bytes beside the lists";
        for (const char *k : {"导入", "原有", "第7", "99条", "🙂"})
            EXPECT_EQ(searchIndexedNotes(casePath, QString::fromUtf8(k)), searchScannedNotes(*db, QString::fromUtf8(k)))
                << c.what << " / " << k;
        run(LocalDatabase::close());
    }
}

// Changed rows read in and waiting beside the lists (too few for a fold before writes are
// quiet) hold about two bytes for each distinct gram of their text, where they held four.
TEST_F(SearchIndexTest, RowsReadInWaitBesideTheListsInAboutTwoBytesADistinctGram) {
    const QString note = QStringLiteral("note");
    const QString casePath = dir.filePath(QStringLiteral("waiting-rows/zorvline_local.db"));
    auto db = run(LocalDatabase::getInstance(casePath));
    searchInsertNotes(*db, 0, 1000, QStringLiteral("原有"));
    auto index = searchBuiltIndex(casePath);
    ASSERT_EQ(index->state(), SearchIndex::State::ready);
    ASSERT_EQ(index->unfoldedBytes(note), 0);
    std::int64_t mostUnfolded = 0;
    QTimer sample;
    sample.setInterval(0);
    QObject::connect(&sample, &QTimer::timeout, [&] { mostUnfolded = std::max(mostUnfolded, index->unfoldedBytes(note)); });
    sample.start();
    // 100 notes of 2,000 characters drawn from 2,500: some 3,000 distinct grams each.
    std::mt19937 rng(17);
    QList<SqlStatement> rows;
    std::int64_t distinctGrams = 0;
    for (int i = 1000; i < 1100; ++i) {
        QString text;
        for (int c = 0; c < 2000; ++c)
            text += QChar(char16_t(0x4E00 + rng() % 2500));
        const QString title = QStringLiteral("等待 %1").arg(i);
        std::vector<std::uint32_t> grams, scratch;
        for (const QString &column : {title, text})
            search::forEachColumnGram(column.toUtf8(), scratch, [&](std::uint32_t g) { grams.push_back(g); });
        search::sortUnique(grams);
        distinctGrams += std::int64_t(grams.size());
        rows.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) "
                                    "VALUES (?, 0, ?, ?, 0, ?)"),
                     sqlArgs(searchUuid(1, i), title, text, static_cast<long long>(i))});
    }
    run(db->batch(rows));
    ASSERT_TRUE(test::waitUntil([&] { return index->pendingRows(note) == 0 && index->unfoldedBytes(note) == 0; },
                                std::chrono::seconds(60)))
        << index->pendingRows(note) << " rows unread, " << index->unfoldedBytes(note) << " bytes beside the lists";
    sample.stop();
    EXPECT_GT(mostUnfolded, 0);
    // Two bytes a gram, and the row's place, version and sort key.
    EXPECT_LE(mostUnfolded, 2 * distinctGrams + 100 * 512) << distinctGrams << " distinct grams";
    for (const char *k : {"等待", "原有", "1050"})
        EXPECT_EQ(searchIndexedNotes(casePath, QString::fromUtf8(k)), searchScannedNotes(*db, QString::fromUtf8(k))) << k;
}

// An import into a built index many times larger than what is read in and held beside its
// lists at once: while the index catches up, those rows (sampled at every turn of the event
// loop) stay bounded; a search right after the import finds a word of its last note, and
// every row reaches the lists.
TEST_F(SearchIndexTest, AnImportIntoABuiltIndexHoldsABoundedPartOfItBesideTheListsWhileItCatchesUp) {
    const QString note = QStringLiteral("note");
    const QString casePath = dir.filePath(QStringLiteral("bounded-import/zorvline_local.db"));
    auto db = run(LocalDatabase::getInstance(casePath));
    // Enough rows before that the import does not make the kind outgrow its buckets.
    const int existing = 7000, imported = 3000;
    for (int from = 0; from < existing; from += 1000)
        searchInsertNotes(*db, from, 1000, QStringLiteral("原有"));
    auto index = searchBuiltIndex(casePath);
    ASSERT_EQ(index->state(), SearchIndex::State::ready);
    ASSERT_EQ(index->unfoldedBytes(note), 0);
    std::int64_t mostUnfolded = 0;
    QTimer sample;
    sample.setInterval(0);
    QObject::connect(&sample, &QTimer::timeout, [&] {
        mostUnfolded = std::max(mostUnfolded, index->unfoldedBytes(note));
    });
    sample.start();
    // Notes of 3,000 characters drawn from 2,500 (about 9 KB of text and 4,000 grams each),
    // 500 to a transaction on the program's connection; only the last holds a Latin word.
    std::mt19937 rng(11);
    for (int from = existing; from < existing + imported; from += 500) {
        QList<SqlStatement> rows;
        for (int i = from; i < from + 500; ++i) {
            QString text;
            for (int c = 0; c < 3000; ++c)
                text += QChar(char16_t(0x4E00 + rng() % 2500));
            if (i == existing + imported - 1)
                text += QStringLiteral(" lastnote");
            rows.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) "
                                        "VALUES (?, 0, ?, ?, 0, ?)"),
                         sqlArgs(searchUuid(1, i), QStringLiteral("导入 %1").arg(i), text, static_cast<long long>(i))});
        }
        run(db->batch(rows));
    }
    const QStringList last = searchIndexedNotes(casePath, QStringLiteral("lastnote"));
    EXPECT_EQ(last, QStringList{searchUuid(1, existing + imported - 1)});
    EXPECT_TRUE(test::waitUntil([&] { return index->pendingRows(note) == 0 && index->unfoldedBytes(note) == 0; },
                                std::chrono::seconds(60)))
        << index->pendingRows(note) << " rows unread, " << index->unfoldedBytes(note) << " bytes beside the lists";
    sample.stop();
    // A fold runs beside the rows read in meanwhile: each at most a fold's bytes and a step's read.
    EXPECT_LE(mostUnfolded, 4 * SearchIndex::kFoldBytes);
    for (const char *k : {"lastnote", "导入", "原有", "第7", "99条", "一丁"})
        EXPECT_EQ(searchIndexedNotes(casePath, QString::fromUtf8(k)), searchScannedNotes(*db, QString::fromUtf8(k))) << k;
    run(LocalDatabase::close());
}

// ---- a search across the swap of a kind built again

namespace {

// Holds the database's thread at the start of the first statement whose text holds `needle`
// once armed, until opened: the interleavings of the background work and a search are set
// step by step, on real statements.
struct SearchStatementGate {
    std::mutex mutex;
    std::condition_variable opened;
    std::string needle;
    bool armed = false, held = false, open = false;

    void arm(const char *text) {
        std::lock_guard lock(mutex);
        needle = text;
        armed = true;
        held = open = false;
    }
    bool isHeld() {
        std::lock_guard lock(mutex);
        return held;
    }
    void release() {
        std::lock_guard lock(mutex);
        armed = false;
        open = true;
        opened.notify_all();
    }
};

SearchStatementGate (&searchGates())[4] {
    static SearchStatementGate gates[4];
    return gates;
}

// The statements begun while recording.
struct SearchStatementRecord {
    std::mutex mutex;
    bool on = false;
    std::vector<std::string> statements;
};
SearchStatementRecord &searchStatementRecord() {
    static SearchStatementRecord record;
    return record;
}

int searchGateTrace(unsigned type, void *, void *statement, void *) {
    if (type != SQLITE_TRACE_STMT)
        return 0;
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
    if (!sql)
        return 0;
    {
        SearchStatementRecord &record = searchStatementRecord();
        std::lock_guard lock(record.mutex);
        if (record.on)
            record.statements.emplace_back(sql);
    }
    for (SearchStatementGate &g : searchGates()) {
        std::unique_lock lock(g.mutex);
        if (!g.armed || !std::strstr(sql, g.needle.c_str()))
            continue;
        g.armed = false;
        g.held = true;
        g.opened.wait(lock, [&] { return g.open; });
        g.held = false;
        return 0;
    }
    return 0;
}

int searchGateExtension(sqlite3 *db, char **, const sqlite3_api_routines *) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, searchGateTrace, nullptr);
    return SQLITE_OK;
}

// Keeps the one thread of the pool busy until released: work given to the pool meanwhile
// waits behind it, in order. The semaphore lives as long as the waiting work does: a waiter
// still waking from it when the hold goes would otherwise touch freed memory.
struct SearchPoolHold {
    std::shared_ptr<QSemaphore> go = std::make_shared<QSemaphore>();
    bool released = false;
    SearchPoolHold() {
        QThreadPool::globalInstance()->start([go = go] { go->acquire(); });
    }
    void release() {
        if (!std::exchange(released, true))
            go->release();
    }
    ~SearchPoolHold() { release(); }
};

} // namespace

// A kind built again for its growth marks, when its build takes the place of the lists, the rows
// it read before they were read in beside it; an ordered page that was reading the keys of the
// changed rows meanwhile tests those rows as well.
TEST_F(SearchIndexTest, AnOrderedPageAcrossTheSwapOfAKindBuiltAgainFindsTheRowsItMarked) {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(searchGateExtension));
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1); // the pool's work in the order it was given
    auto &[chunk, readIn, write, keys] = searchGates();
    const auto restore = qScopeGuard([&] {
        for (SearchStatementGate &g : searchGates())
            g.release();
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(searchGateExtension));
    });
    const auto restorePool = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
    test::LogCapture log;
    auto index = searchBuiltIndex(path);
    ASSERT_EQ(index->state(), SearchIndex::State::ready);
    std::shared_ptr<SqliteDatabase> database = db();

    // 300 notes outgrow the empty kind's buckets: it is built again, its one chunk of rows read
    // before they are all edited.
    chunk.arm("FROM zorv_note WHERE id > ? AND id <= ?");
    searchInsertNotes(*database, 0, 300, QStringLiteral("旧文"));
    ASSERT_TRUE(test::waitUntil([&] { return chunk.isHeld(); }));
    auto edit = database->execute(QStringLiteral("UPDATE zorv_note SET textContent = '新词 ' || id"));
    {
        SearchPoolHold hold; // the chunk's rows wait until every edit is in
        chunk.release();
        run(std::move(edit));
    }
    // The edited rows are read in and folded beside the lists; the build's last step and the
    // fold wait for the pool, and a write and a search wait for the connection.
    readIn.arm("CAST(textContent AS BLOB), createTime, id FROM zorv_note WHERE id IN");
    ASSERT_TRUE(test::waitUntil([&] { return readIn.isHeld(); }));
    auto readRows = std::make_unique<SearchPoolHold>();
    write.arm("'unrelated'");
    keys.arm("SELECT id, createTime, id FROM zorv_note WHERE id IN");
    auto other = database->execute(QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, "
                                                  "createTime) VALUES ('w', 0, 'unrelated', 'unrelated', 0, 10000)"));
    auto searching = [&]() -> QCoro::Task<QStringList> {
        QStringList out;
        const QList<ZorvNote> page =
            co_await LocalZorvNoteService::getInstance(path).queryNoteList(QStringLiteral("新词"), {}, {}, std::nullopt);
        for (const ZorvNote &n : page)
            out << n.uuid;
        co_return out;
    };
    QCoro::Task<QStringList> search = searching();
    readIn.release();
    ASSERT_TRUE(test::waitUntil([&] { return write.isHeld(); }));
    SearchPoolHold swap; // behind the reading of the rows: the fold, then the build's last step
    readRows->release();
    ASSERT_TRUE(test::waitUntil([&] { return index->pendingRows(QStringLiteral("note")) == 0; }));
    write.release();
    ASSERT_TRUE(test::waitUntil([&] { return keys.isHeld(); }));
    swap.release();
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(QStringLiteral("Indexed note again for its growth")); }))
        << log.text().toStdString();
    keys.release();
    const QStringList page = run(std::move(search));
    run(std::move(other));
    const QStringList scanned = searchScannedNotes(*database, QStringLiteral("新词"));
    EXPECT_EQ(scanned.size(), 20);
    EXPECT_EQ(page.join(u' ').toStdString(), scanned.join(u' ').toStdString());
}

namespace {

// Every note holding the keyword, newest first, as a LIKE scan finds them.
QStringList searchScannedNoteList(SqliteDatabase &db, const QString &keyword) {
    QStringList out;
    for (const SqlRow &r : run(db.query(QStringLiteral("SELECT uuid FROM zorv_note WHERE deleted = 0 AND (title LIKE ? "
                                                       "ESCAPE '\\' OR textContent LIKE ? ESCAPE '\\') ORDER BY "
                                                       "createTime DESC, id DESC"),
                                        sqlArgs(likeContains(keyword), likeContains(keyword)))))
        out << r.at(0).toText();
    return out;
}

// Every note of the note list's pages for the keyword.
QStringList searchPagedNotes(const QString &path, const QString &keyword) {
    QStringList out;
    std::optional<NoteListCursor> cursor;
    for (int page = 0; page < 200; ++page) {
        const QList<ZorvNote> rows =
            run(LocalZorvNoteService::getInstance(path).queryNoteList(keyword, {}, {}, std::nullopt, cursor));
        for (const ZorvNote &n : rows)
            out << n.uuid;
        if (rows.size() < LocalZorvNoteService::kPageSize)
            break;
        cursor = NoteListCursor::after(rows.last());
    }
    return out;
}

} // namespace

// ---- an import beside the lists of a built kind

namespace {

// Each note holding each keyword, newest first, found through the index as through the scan,
// page after page (the first difference told).
void expectSearchesAnswerAsTheScan(const QString &path, SqliteDatabase &db, const char *when,
                                   std::initializer_list<const char *> keywords) {
    for (const char *k : keywords) {
        const QStringList indexed = searchPagedNotes(path, QString::fromUtf8(k));
        const QStringList scanned = searchScannedNoteList(db, QString::fromUtf8(k));
        ASSERT_LT(scanned.size(), 4000) << k; // what the pages read reaches
        qsizetype at = 0;
        while (at < indexed.size() && at < scanned.size() && indexed[at] == scanned[at])
            ++at;
        EXPECT_TRUE(indexed.size() == scanned.size() && at == scanned.size())
            << when << " / " << k << ": " << indexed.size() << " found, " << scanned.size() << " by the scan, first apart at "
            << at << " (" << indexed.value(at).toStdString() << " / " << scanned.value(at).toStdString() << ")";
    }
}

} // namespace

// An import that makes a built kind of thousands of rows outgrow its buckets, four times over,
// is read in and folded beside its lists while it comes, with edits and a deletion of rows
// folded before; the kind is built again for its growth only once the writes are quiet, and the
// file then holds its lists whole: the next opening reads no row in again.
TEST_F(SearchIndexTest, AKindThatOutgrowsItsBucketsDuringAnImportIsBuiltAgainOnceWritesAreQuiet) {
    const QString note = QStringLiteral("note");
    const auto kOutgrowKeywords = {"第2", "第7", "99条", "改写", "第1500条"};
    test::LogCapture log;
    std::shared_ptr<SqliteDatabase> database = db();
    for (int from = 0; from < 4500; from += 500)
        searchInsertNotes(*database, from, 500, QStringLiteral("原有"));
    auto index = searchBuiltIndex(path);
    ASSERT_EQ(index->state(), SearchIndex::State::ready);
    // Two batches of 6,000 (4,500 rows fit the kind's buckets, 16,500 want twice as many).
    for (int batch = 0; batch < 2; ++batch) {
        const int first = 4500 + batch * 6000;
        for (int from = first; from < first + 6000; from += 500)
            searchInsertNotes(*database, from, 500, QStringLiteral("导入"));
        if (batch == 1) {
            for (const int i : {3, 1500, 4600, 7000, 10499})
                run(database->execute(QStringLiteral("UPDATE zorv_note SET textContent = ? WHERE uuid = ?"),
                                      sqlArgs(QStringLiteral("改写 %1").arg(i), searchUuid(1, i))));
            run(database->execute(QStringLiteral("DELETE FROM zorv_note WHERE uuid IN (?, ?)"),
                                  sqlArgs(searchUuid(1, 7), searchUuid(1, 4607))));
        }
        ASSERT_TRUE(test::waitUntil([&] { return index->pendingRows(note) == 0 && index->unfoldedBytes(note) == 0; },
                                    std::chrono::seconds(30)))
            << batch << ": " << index->pendingRows(note) << " rows unread, " << index->unfoldedBytes(note)
            << " bytes beside the lists";
        EXPECT_FALSE(log.contains(QStringLiteral("Indexed note again for its growth"))) << log.text().toStdString();
        EXPECT_FALSE(batch == 1 && index->settled(note));
        expectSearchesAnswerAsTheScan(path, *database, batch ? "second batch" : "first batch", kOutgrowKeywords);
    }
    ASSERT_TRUE(test::waitUntil([&] { return index->settled(note); }, std::chrono::seconds(30)));
    EXPECT_TRUE(log.contains(QStringLiteral("Indexed note again for its growth"))) << log.text().toStdString();
    expectSearchesAnswerAsTheScan(path, *database, "built again", kOutgrowKeywords);
    run(LocalDatabase::close());
    index = searchBuiltIndex(path);
    database = db();
    EXPECT_EQ(index->origin(), QStringLiteral("loaded"));
    EXPECT_EQ(index->pendingRows(note), 0);
    EXPECT_TRUE(index->settled(note));
    expectSearchesAnswerAsTheScan(path, *database, "loaded", kOutgrowKeywords);
}

// An import of notes large enough that their lists beside the base take several segments:
// rows of the first segment edited, deleted and edited again after later ones were made are
// found in their newest version only, those left alone still are, before the segments are
// taken into the base once the writes are quiet, after it, and from the file saved then.
TEST_F(SearchIndexTest, RowsChangedAcrossTheSegmentsOfAnImportAreFoundInTheirNewestVersion) {
    const QString note = QStringLiteral("note");
    const auto kSegmentKeywords = {"新到", "改写", "第二回", "lastnote", "99条", "第70", "第12条"};
    std::shared_ptr<SqliteDatabase> database = db();
    // Enough rows before that the import does not make the kind outgrow its buckets.
    for (int from = 0; from < 7000; from += 1000)
        searchInsertNotes(*database, from, 1000, QStringLiteral("原有"));
    auto index = searchBuiltIndex(path);
    ASSERT_EQ(index->state(), SearchIndex::State::ready);
    const std::int64_t before = index->sizeInBytes(note);
    // Notes of 6,000 characters drawn from 6,000 (some 10,000 grams, about 9 KB of lists each):
    // 1,200 of them hold more than the segment that folds go on filling (8 MiB).
    std::mt19937 rng(5);
    auto text = [&](int i) {
        QString t = QStringLiteral("新到 第%1条 ").arg(i);
        for (int c = 0; c < 6000; ++c)
            t += QChar(char16_t(0x4E00 + rng() % 6000));
        return t;
    };
    auto insert = [&](int from, int count) {
        QList<SqlStatement> rows;
        for (int i = from; i < from + count; ++i)
            rows.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) "
                                        "VALUES (?, 0, ?, ?, 0, ?)"),
                         sqlArgs(searchUuid(1, i), QStringLiteral("新到 %1").arg(i), text(i), static_cast<long long>(i))});
        run(database->batch(rows));
    };
    auto folded = [&] { return index->pendingRows(note) == 0 && index->unfoldedBytes(note) == 0; };
    insert(7000, 400);
    ASSERT_TRUE(test::waitUntil(folded, std::chrono::seconds(60)));
    insert(7400, 800);
    ASSERT_TRUE(test::waitUntil(folded, std::chrono::seconds(60)));
    EXPECT_GT(index->sizeInBytes(note) - before, 9 << 20);
    // Rows of the first batch and of the last, and of the base; one edited twice, one edited and
    // then deleted, one deleted and written again.
    const auto update = [&](int i, const QString &t) {
        run(database->execute(QStringLiteral("UPDATE zorv_note SET textContent = ? WHERE uuid = ?"),
                              sqlArgs(t, searchUuid(1, i))));
    };
    for (const int i : {12, 7001, 7002, 7003, 7200, 8100})
        update(i, QStringLiteral("改写 %1").arg(i));
    update(7003, QStringLiteral("第二回 %1 lastnote").arg(7003));
    run(database->execute(QStringLiteral("DELETE FROM zorv_note WHERE uuid IN (?, ?)"),
                          sqlArgs(searchUuid(1, 7002), searchUuid(1, 7004))));
    insert(7004, 1); // under its old uuid, a new row
    for (int i = 0; i < 300; ++i) // enough changed rows for a fold of their own
        update(7500 + i, QStringLiteral("改写 %1").arg(7500 + i));
    ASSERT_TRUE(test::waitUntil(folded, std::chrono::seconds(60)));
    expectSearchesAnswerAsTheScan(path, *database, "beside the base", kSegmentKeywords);
    ASSERT_TRUE(test::waitUntil([&] { return index->settled(note); }, std::chrono::seconds(60)));
    expectSearchesAnswerAsTheScan(path, *database, "taken into the base", kSegmentKeywords);
    run(index->save());
    run(LocalDatabase::close());
    index = searchBuiltIndex(path);
    database = db();
    EXPECT_EQ(index->origin(), QStringLiteral("loaded"));
    EXPECT_EQ(index->pendingRows(note), 0);
    expectSearchesAnswerAsTheScan(path, *database, "loaded", kSegmentKeywords);
}

// While the first build has read the newest notes and not the others, a search finds the notes
// read through the lists built so far and tests only the others (and the notes changed since)
// by LIKE, in statements of their own; it answers what a search after the build answers, the
// same notes in the same order, over ties and missing creation times, page after page.
TEST_F(SearchIndexTest, ASearchWhileTheFirstBuildRunsAnswersAsAfterItWithoutScanningTheTable) {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(searchGateExtension));
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    auto &[first, second, unused1, unused2] = searchGates();
    const auto restore = qScopeGuard([&] {
        {
            std::lock_guard lock(searchStatementRecord().mutex);
            searchStatementRecord().on = false;
        }
        for (SearchStatementGate &g : searchGates())
            g.release();
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(searchGateExtension));
    });
    const auto restorePool = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
    pool->setMaxThreadCount(1); // the pool's work in the order it was given
    std::shared_ptr<SqliteDatabase> database = db();
    // 2,500 notes: the first build reads a chunk of 1,000 of them at a time, newest first.
    std::mt19937 rng(158);
    QStringList texts;
    QList<SqlStatement> rows;
    for (int i = 0; i < 2500; ++i) {
        const QString text = searchRandomText(rng, 30 + int(rng() % 30));
        texts << text;
        const SqlValue time = rng() % 10 == 0 ? SqlValue() : SqlValue(static_cast<long long>(1700000000000LL + (rng() % 300) * 1000));
        rows.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) "
                                    "VALUES (?, 0, ?, ?, ?, ?)"),
                     sqlArgs(searchUuid(1, i), searchRandomText(rng, 3), text, rng() % 8 == 0 ? 1 : 0, time)});
    }
    run(database->batch(rows));
    QStringList keywords{QStringLiteral("的"), QStringLiteral("Note"), QStringLiteral("改写"), QStringLiteral("鹦鹉螺")};
    while (keywords.size() < 16)
        if (const QString k = searchSlice(rng, texts[int(rng() % texts.size())], 1 + int(rng() % 4)); !k.trimmed().isEmpty())
            keywords << k;

    // The build is held once it has added the first chunk and read the second: its rows wait
    // for the one thread of the pool.
    auto index = SearchIndex::of(*database);
    ASSERT_TRUE(index);
    first.arm("FROM zorv_note WHERE id IN (SELECT value FROM json_each(?))");
    second.arm("FROM zorv_note WHERE id IN (SELECT value FROM json_each(?))");
    QCoro::Task<> building = index->ensureBuilt();
    ASSERT_TRUE(test::waitUntil([&] { return first.isHeld(); }));
    first.release();
    ASSERT_TRUE(test::waitUntil([&] { return second.isHeld(); }));
    auto hold = std::make_unique<SearchPoolHold>();
    second.release();
    ASSERT_TRUE(test::waitUntil([&] { return !second.isHeld(); }));
    ASSERT_EQ(index->state(), SearchIndex::State::building);

    // Notes changed meanwhile: read ones given a new word or deleted, an unread one made the
    // newest, and new notes.
    const QStringList ids = column(QStringLiteral("SELECT uuid FROM zorv_note ORDER BY createTime DESC, id DESC"));
    run(database->execute(QStringLiteral("UPDATE zorv_note SET textContent = textContent || ' 改写' WHERE uuid IN (?, ?, ?)"),
                          sqlArgs(ids[3], ids[400], ids[2000])));
    run(database->execute(QStringLiteral("DELETE FROM zorv_note WHERE uuid IN (?, ?)"), sqlArgs(ids[5], ids[1500])));
    run(database->execute(QStringLiteral("UPDATE zorv_note SET createTime = 1800000000000 WHERE uuid = ?"), sqlArgs(ids[2200])));
    run(database->execute(QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) "
                                         "VALUES ('n1', 0, '新', '改写 的 Note', 0, 1700000150000), "
                                         "('n2', 0, '新', '的 鹦鹉螺号', 0, NULL)")));

    {
        std::lock_guard lock(searchStatementRecord().mutex);
        searchStatementRecord().on = true;
    }
    std::map<QString, QStringList> during;
    for (const QString &k : keywords) {
        during[k] = searchPagedNotes(path, k);
        EXPECT_EQ(during[k], searchScannedNoteList(*database, k)) << k.toStdString();
    }
    std::vector<std::string> statements;
    {
        std::lock_guard lock(searchStatementRecord().mutex);
        searchStatementRecord().on = false;
        statements.swap(searchStatementRecord().statements);
    }
    EXPECT_EQ(index->state(), SearchIndex::State::building);
    // No statement tested every note by LIKE: each names the notes it tests.
    int tests = 0;
    for (const std::string &sql : statements) {
        if (sql.find(" LIKE ") == std::string::npos || sql.find("SELECT uuid FROM zorv_note WHERE deleted = 0") == 0)
            continue;
        ++tests;
        EXPECT_TRUE(sql.find("json_each") != std::string::npos || sql.find("zorv_search_in") != std::string::npos) << sql;
    }
    EXPECT_GT(tests, 0);

    hold.reset();
    pool->setMaxThreadCount(threads);
    run(std::move(building));
    ASSERT_EQ(index->state(), SearchIndex::State::ready);
    for (const QString &k : keywords)
        EXPECT_EQ(searchPagedNotes(path, k), during[k]) << k.toStdString();
}

// The same for documents, read newest first by creation time and uuid: every store's answers
// while the first build has read a part of them are those after it.
TEST_F(SearchIndexTest, ADocumentSearchWhileTheFirstBuildRunsAnswersAsAfterIt) {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(searchGateExtension));
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    auto &[first, second, unused1, unused2] = searchGates();
    const auto restore = qScopeGuard([&] {
        {
            std::lock_guard lock(searchStatementRecord().mutex);
            searchStatementRecord().on = false;
        }
        for (SearchStatementGate &g : searchGates())
            g.release();
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(searchGateExtension));
    });
    const auto restorePool = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
    pool->setMaxThreadCount(1); // the pool's work in the order it was given
    std::shared_ptr<SqliteDatabase> database = db();
    std::mt19937 rng(8158);
    QStringList texts;
    QList<SqlStatement> rows{{QStringLiteral("INSERT INTO zorv_doc_repository (uuid, userId, title, deleted) VALUES (?, 0, 'r', 0)"),
                              sqlArgs(searchUuid(9, 1))}};
    for (int i = 0; i < 1500; ++i) {
        const QString text = searchRandomText(rng, 20 + int(rng() % 30));
        texts << text;
        const SqlValue time = rng() % 10 == 0 ? SqlValue() : SqlValue(static_cast<long long>(1700000000000LL + (rng() % 200) * 1000));
        rows.append({QStringLiteral("INSERT INTO zorv_doc_node_content (uuid, userId, docRepoId, title, textContent, "
                                    "previewContent, docNodeContent, deleted, createTime) VALUES (?, 0, ?, ?, ?, ?, ?, 0, ?)"),
                     sqlArgs(searchUuid(2, int(rng() % 1000000)) + QString::number(i), searchUuid(9, 1),
                             searchRandomText(rng, 3), text, searchRandomText(rng, 4), searchRandomText(rng, 10), time)});
    }
    run(database->batch(rows));
    QStringList keywords{QStringLiteral("的"), QStringLiteral("idea")};
    while (keywords.size() < 10)
        if (const QString k = searchSlice(rng, texts[int(rng() % texts.size())], 1 + int(rng() % 3)); !k.trimmed().isEmpty())
            keywords << k;

    auto index = SearchIndex::of(*database);
    ASSERT_TRUE(index);
    first.arm("FROM zorv_doc_node_content WHERE id IN (SELECT value FROM json_each(?))");
    second.arm("FROM zorv_doc_node_content WHERE id IN (SELECT value FROM json_each(?))");
    QCoro::Task<> building = index->ensureBuilt();
    ASSERT_TRUE(test::waitUntil([&] { return first.isHeld(); }));
    first.release();
    ASSERT_TRUE(test::waitUntil([&] { return second.isHeld(); }));
    auto hold = std::make_unique<SearchPoolHold>();
    second.release();
    ASSERT_TRUE(test::waitUntil([&] { return !second.isHeld(); }));
    ASSERT_EQ(index->state(), SearchIndex::State::building);
    run(database->execute(QStringLiteral("UPDATE zorv_doc_node_content SET title = title || ' 改写', createTime = NULL "
                                         "WHERE id IN (3, 700, 1400)")));

    {
        std::lock_guard lock(searchStatementRecord().mutex);
        searchStatementRecord().on = true;
    }
    std::map<QString, QStringList> during;
    for (const QString &k : keywords << QStringLiteral("改写"))
        during[k] = searchAnswers(path, k);
    std::vector<std::string> statements;
    {
        std::lock_guard lock(searchStatementRecord().mutex);
        searchStatementRecord().on = false;
        statements.swap(searchStatementRecord().statements);
    }
    EXPECT_EQ(index->state(), SearchIndex::State::building);
    int tests = 0;
    for (const std::string &sql : statements) {
        if (sql.find(" LIKE ") == std::string::npos || sql.find("zorv_doc_node_content") == std::string::npos)
            continue;
        ++tests;
        EXPECT_TRUE(sql.find("json_each") != std::string::npos || sql.find("zorv_search_in") != std::string::npos) << sql;
    }
    EXPECT_GT(tests, 0);

    hold.reset();
    pool->setMaxThreadCount(threads);
    run(std::move(building));
    ASSERT_EQ(index->state(), SearchIndex::State::ready);
    for (const auto &[k, answers] : during)
        EXPECT_EQ(searchAnswers(path, k).join(u'\n').toStdString(), answers.join(u'\n').toStdString()) << k.toStdString();
}

namespace {

// 5,000 notes (newest first: "会议" in each, "鹦鹉螺" in the two oldest) whose first build is held
// once it has added the first chunk of 1,000 and read the second, its rows waiting for the one
// thread of the pool (`hold`); the notes' uuids newest first.
struct SearchHeldBuild {
    QThreadPool *pool = QThreadPool::globalInstance();
    int threads = pool->maxThreadCount();
    std::shared_ptr<SearchIndex> index;
    QCoro::Task<> building;
    bool started = false;
    std::unique_ptr<SearchPoolHold> hold;
    QStringList newestFirst;

    std::shared_ptr<SqliteDatabase> database;

    // `open` opens the space's database (once the gates watch new connections).
    explicit SearchHeldBuild(const std::function<std::shared_ptr<SqliteDatabase>()> &open) {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(searchGateExtension));
        pool->setMaxThreadCount(1); // the pool's work in the order it was given
        database = open();
        QList<SqlStatement> rows;
        for (int i = 0; i < 5000; ++i)
            rows.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) "
                                        "VALUES (?, 0, ?, ?, 0, ?)"),
                         sqlArgs(searchUuid(1, i), QStringLiteral("题 %1").arg(i),
                                 QStringLiteral("会议 记录 %1%2").arg(i).arg(i < 2 ? QStringLiteral(" 鹦鹉螺号") : QString()),
                                 static_cast<long long>(1700000000000LL + i))});
        run(database->batch(rows));
        for (const SqlRow &r : run(database->query(QStringLiteral("SELECT uuid FROM zorv_note ORDER BY createTime DESC, id DESC"))))
            newestFirst << r.at(0).toText();
        index = SearchIndex::of(*database);
        if (!index)
            return;
        auto &gates = searchGates();
        gates[0].arm("FROM zorv_note WHERE id IN (SELECT value FROM json_each(?))");
        gates[1].arm("FROM zorv_note WHERE id IN (SELECT value FROM json_each(?))");
        building = index->ensureBuilt();
        started = true;
        if (!test::waitUntil([&] { return gates[0].isHeld(); }))
            return;
        gates[0].release();
        if (!test::waitUntil([&] { return gates[1].isHeld(); }))
            return;
        hold = std::make_unique<SearchPoolHold>();
        gates[1].release();
        test::waitUntil([&] { return !gates[1].isHeld(); });
    }
    ~SearchHeldBuild() {
        for (SearchStatementGate &g : searchGates())
            g.release();
        hold.reset();
        pool->setMaxThreadCount(threads);
        try {
            if (std::exchange(started, false))
                run(std::move(building));
        } catch (...) {
            // A build ended by the database's closing.
        }
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(searchGateExtension));
    }
};

// The first page of the note list for the keyword.
QCoro::Task<QStringList> searchFirstNotePage(QString path, QString keyword) {
    QStringList out;
    for (const ZorvNote &n : co_await LocalZorvNoteService::getInstance(path).queryNoteList(keyword, {}, {}, std::nullopt))
        out << n.uuid;
    co_return out;
}

// Waits (without a turn of this thread) until the database's worker has ended what it was given.
void searchWorkerIdle() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sqliteJobsInFlight() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

// A search while the first build runs is one job of the database's worker (the version check, the
// candidates of the lists being built, the changed rows' keys and the page's slices): each was a
// request resumed on a turn of the calling thread, which while the user types is laying out and
// painting the list. Each round lets the worker finish what it was given, then gives this thread
// one turn.
TEST_F(SearchIndexTest, ASearchWhileTheFirstBuildRunsTakesOneTurnOfTheCallingThread) {
    SearchHeldBuild held([this] { return db(); });
    std::shared_ptr<SqliteDatabase> database = held.database;
    ASSERT_TRUE(held.hold);
    ASSERT_EQ(held.index->state(), SearchIndex::State::building);
    // Notes changed meanwhile, read and not read yet: their sort keys join the page.
    run(database->execute(QStringLiteral("UPDATE zorv_note SET createTime = 1800000000000 + id, textContent = textContent || "
                                         "' 改写' WHERE uuid IN (?, ?, ?)"),
                          sqlArgs(held.newestFirst[10], held.newestFirst[3000], held.newestFirst[4999])));
    for (const QString &keyword : {QStringLiteral("会议"), QStringLiteral("改写"), QStringLiteral("会议 记录 49")}) {
        QCoro::Task<QStringList> search = searchFirstNotePage(path, keyword);
        int rounds = 0;
        while (!search.isReady() && rounds < 20) {
            searchWorkerIdle();
            QCoreApplication::sendPostedEvents();
            ++rounds;
        }
        const QStringList page = run(std::move(search));
        EXPECT_LE(rounds, 2) << keyword.toStdString();
        QStringList scanned = searchScannedNoteList(*database, keyword);
        scanned = scanned.mid(0, LocalZorvNoteService::kPageSize);
        EXPECT_EQ(page, scanned) << keyword.toStdString();
    }
    EXPECT_EQ(held.index->state(), SearchIndex::State::building);
}

// A rare word tests most notes not read yet by LIKE, more than one job of the worker takes: a
// note it had passed over, changed between two of its jobs to hold the word and made the newest,
// heads the page (the page is begun again), as after the build.
TEST_F(SearchIndexTest, ANoteChangedWhileASearchDuringTheFirstBuildGoesOnIsFound) {
    SearchHeldBuild held([this] { return db(); });
    std::shared_ptr<SqliteDatabase> database = held.database;
    ASSERT_TRUE(held.hold);
    SearchStatementGate &slice = searchGates()[2];
    slice.arm("json_each(?)) AND CASE WHEN (zorv_search_holds(");
    QCoro::Task<QStringList> search = searchFirstNotePage(path, QStringLiteral("鹦鹉螺"));
    ASSERT_TRUE(test::waitUntil([&] { return slice.isHeld(); }));
    slice.release();
    searchWorkerIdle(); // the search's first read has ended; this thread has not had its turn
    // The 1,010th newest note, not read by the build, was among the first tested.
    auto edit = database->execute(
        QStringLiteral("UPDATE zorv_note SET textContent = '鹦鹉螺 改写', createTime = 1800000000000 WHERE uuid = ?"),
        sqlArgs(held.newestFirst[1010]));
    const QStringList page = run(std::move(search));
    run(std::move(edit));
    EXPECT_EQ(held.index->state(), SearchIndex::State::building);
    const QStringList scanned = searchScannedNoteList(*database, QStringLiteral("鹦鹉螺"));
    ASSERT_EQ(scanned.size(), 3);
    EXPECT_EQ(scanned.first(), held.newestFirst[1010]);
    EXPECT_EQ(page.join(u' ').toStdString(), scanned.join(u' ').toStdString());
    // After the build, the same.
    held.hold.reset();
    held.pool->setMaxThreadCount(held.threads);
    held.started = false;
    run(std::move(held.building));
    ASSERT_EQ(held.index->state(), SearchIndex::State::ready);
    EXPECT_EQ(run(searchFirstNotePage(path, QStringLiteral("鹦鹉螺"))).join(u' ').toStdString(), scanned.join(u' ').toStdString());
}

// A second key while the first's search waits on the worker: both answer their own keyword, the
// first ending first; and the space closed while a search's job runs ends the search and the
// build without a crash.
TEST_F(SearchIndexTest, SearchesDuringTheFirstBuildAnswerInOrderAndEndWithTheSpace) {
    SearchHeldBuild held([this] { return db(); });
    std::shared_ptr<SqliteDatabase> database = held.database;
    ASSERT_TRUE(held.hold);
    SearchStatementGate &slice = searchGates()[2];
    slice.arm("json_each(?)) AND CASE WHEN (zorv_search_holds(");
    QCoro::Task<QStringList> first = searchFirstNotePage(path, QStringLiteral("鹦鹉"));
    ASSERT_TRUE(test::waitUntil([&] { return slice.isHeld(); }));
    QCoro::Task<QStringList> second = searchFirstNotePage(path, QStringLiteral("鹦鹉螺"));
    slice.release();
    std::vector<int> ended;
    auto note = [&ended](QCoro::Task<QStringList> task, int which, QStringList &out) -> QCoro::Task<> {
        out = co_await std::move(task);
        ended.push_back(which);
    };
    QStringList firstPage, secondPage;
    QCoro::Task<> a = note(std::move(first), 1, firstPage), b = note(std::move(second), 2, secondPage);
    run(std::move(a));
    run(std::move(b));
    EXPECT_EQ(ended, (std::vector<int>{1, 2}));
    EXPECT_EQ(firstPage, searchScannedNoteList(*database, QStringLiteral("鹦鹉")));
    EXPECT_EQ(secondPage, searchScannedNoteList(*database, QStringLiteral("鹦鹉螺")));
    EXPECT_EQ(secondPage.size(), 2);

    slice.arm("json_each(?)) AND CASE WHEN (zorv_search_holds(");
    QCoro::Task<QStringList> closing = searchFirstNotePage(path, QStringLiteral("鹦鹉螺"));
    ASSERT_TRUE(test::waitUntil([&] { return slice.isHeld(); }));
    QCoro::Task<> closed = LocalDatabase::close();
    slice.release();
    held.hold.reset();
    held.pool->setMaxThreadCount(held.threads);
    run(std::move(closed));
    try {
        const QStringList page = run(std::move(closing));
        EXPECT_EQ(page.size(), 2); // ended before the closing
    } catch (const SqliteError &) {
        // Closed before its turn came.
    }
    EXPECT_FALSE(database->isOpen());
}

// An index that read in an import's notes gives back the pages its reads brought into the
// connection's cache, and its lists, folded, answer as the scan.
TEST_F(SearchIndexTest, AnIndexThatReadInAnImportGivesItsPagesBackAndAnswersAsTheScan) {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(searchGateExtension));
    const auto restore = qScopeGuard([&] {
        {
            std::lock_guard lock(searchStatementRecord().mutex);
            searchStatementRecord().on = false;
        }
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(searchGateExtension));
    });
    auto index = searchBuiltIndex(path);
    ASSERT_EQ(index->state(), SearchIndex::State::ready);
    {
        std::lock_guard lock(searchStatementRecord().mutex);
        searchStatementRecord().statements.clear();
        searchStatementRecord().on = true;
    }
    searchInsertNotes(*db(), 0, 1500, QStringLiteral("导入"));
    run(index->foldChanges());
    std::vector<std::string> statements;
    {
        std::lock_guard lock(searchStatementRecord().mutex);
        searchStatementRecord().on = false;
        statements.swap(searchStatementRecord().statements);
    }
    EXPECT_NE(std::find(statements.begin(), statements.end(), std::string("PRAGMA shrink_memory")), statements.end());
    EXPECT_EQ(index->pendingRows(QStringLiteral("note")), 0);
    for (const char *k : {"导入", "第7", "99条", "🙂", "line 1", "批量 149"})
        EXPECT_EQ(searchIndexedNotes(path, QString::fromUtf8(k)), searchScannedNotes(*db(), QString::fromUtf8(k))) << k;
}

// Whatever a session did last, the next opening loads the file and answers as the scan.
TEST_F(SearchIndexTest, TheSavedIndexIsLoadedAfterEverySessionKind) {
    enum Step { search, write };
    struct Session {
        const char *name;
        std::vector<Step> steps;
    } const sessions[] = {
        {"search then write", {search, write}},
        {"write only", {write}},
        {"search only", {search}},
        {"write, search, write", {write, search, write}},
    };
    auto &notes = LocalZorvNoteService::getInstance(path);
    for (int i = 0; i < 20; ++i)
        run(notes.createNote(searchNote(searchUuid(1, i), QStringLiteral("n%1").arg(i), QStringLiteral("会话 %1").arg(i))));
    searchBuiltIndex(path);
    run(LocalDatabase::close());
    int written = 100;
    for (const Session &s : sessions) {
        SCOPED_TRACE(s.name);
        run(LocalDatabase::getInstance(path));
        for (Step step : s.steps) {
            if (step == search) {
                searchIndexedNotes(path, QStringLiteral("会话"));
            } else {
                ++written;
                run(notes.createNote(searchNote(searchUuid(1, written), QStringLiteral("w"), QStringLiteral("新写 %1").arg(written))));
                ZorvNote edited = searchNote(searchUuid(1, written % 20), QStringLiteral("e"), QStringLiteral("改过 %1").arg(written));
                run(notes.updateNote(edited));
            }
        }
        run(LocalDatabase::close());
        test::LogCapture log;
        auto index = searchBuiltIndex(path);
        EXPECT_EQ(index->origin(), QStringLiteral("loaded")) << log.text().toStdString();
        for (const char *k : {"会话", "新写", "改过", "新写 1"})
            EXPECT_EQ(searchIndexedNotes(path, QString::fromUtf8(k)), searchScannedNotes(*db(), QString::fromUtf8(k))) << k;
        run(LocalDatabase::close());
    }
}

TEST_F(SearchIndexTest, ASearchAnswersWhileAnotherConnectionHoldsAWriteTransaction) {
    auto &notes = LocalZorvNoteService::getInstance(path);
    for (int i = 0; i < 30; ++i)
        run(notes.createNote(searchNote(searchUuid(1, i), QStringLiteral("n%1").arg(i), QStringLiteral("锁住 %1").arg(i))));
    auto index = searchBuiltIndex(path);
    run(index->save());
    const QStringList before = searchScannedNotes(*db(), QStringLiteral("锁住"));
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE zorv_note SET textContent = 'held' WHERE uuid LIKE '%000000000003'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // A page in the note order and a plain list, both answered from the index.
    QStringList page;
    EXPECT_NO_THROW(page = searchIndexedNotes(path, QStringLiteral("锁住")));
    EXPECT_EQ(page, before);
    QList<ZorvTask> tasks;
    EXPECT_NO_THROW(tasks = run(LocalZorvTaskService::getInstance(path).queryTaskList(QStringLiteral("锁住"), {}, {})));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

// Another program swaps a word between two notes and between two tasks, one commit at a
// time, while searches run: each answer is the state before or the state after the
// commit, never a mix of both or nothing.
TEST_F(SearchIndexTest, ASearchRacingAnotherConnectionsCommitAnswersOneStateOfTheFile) {
    QList<SqlStatement> rows;
    for (int i = 0; i < 40; ++i) {
        rows.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) VALUES "
                                    "(?, 0, 'n', ?, 0, ?)"),
                     sqlArgs(searchUuid(1, i), i == 7 ? QStringLiteral("交替 词") : QStringLiteral("其他"), i)});
        rows.append({QStringLiteral("INSERT INTO zorv_task (uuid, userId, name, description, isCompleted, deleted, "
                                    "createTime) VALUES (?, 0, 't', ?, 0, 0, ?)"),
                     sqlArgs(searchUuid(3, i), i == 7 ? QStringLiteral("交替 词") : QStringLiteral("其他"), i)});
    }
    run(db()->batch(rows));
    auto index = searchBuiltIndex(path);
    auto taskIds = [&] {
        QStringList out;
        for (const ZorvTask &t : run(LocalZorvTaskService::getInstance(path).queryTaskList(QStringLiteral("交替"), {}, {})))
            out << t.uuid;
        return out;
    };

    std::atomic<int> go{0};
    std::atomic<bool> quit{false};
    std::atomic<int> delayUs{0};
    std::thread committer([&] {
        sqlite3 *other = nullptr;
        sqlite3_open(path.toUtf8().constData(), &other);
        sqlite3_busy_handler(other, [](void *, int tries) { return tries < 2000000 ? 1 : 0; }, nullptr); // retry at once
        int state = 0;
        while (!quit) {
            if (go.load() != 1) {
                std::this_thread::yield();
                continue;
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(delayUs.load());
            while (std::chrono::steady_clock::now() < until) {
            }
            state ^= 1;
            // Rows 7 and 8 of both tables trade their texts.
            const std::string swap = state ? "CASE WHEN uuid LIKE '%000000000007' THEN '其他' ELSE '交替 词' END"
                                           : "CASE WHEN uuid LIKE '%000000000007' THEN '交替 词' ELSE '其他' END";
            const std::string sql = "BEGIN IMMEDIATE; UPDATE zorv_note SET textContent = " + swap +
                                    " WHERE uuid LIKE '%00000000000_' AND (uuid LIKE '%7' OR uuid LIKE '%8'); "
                                    "UPDATE zorv_task SET description = " + swap +
                                    " WHERE uuid LIKE '%00000000000_' AND (uuid LIKE '%7' OR uuid LIKE '%8'); COMMIT";
            sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr);
            go = 0;
        }
        sqlite3_close(other);
    });
    std::mt19937 rng(5);
    int mixed = 0, failed = 0;
    for (int round = 0; round < 160; ++round) {
        const bool notes = round % 2;
        const QStringList a{searchUuid(notes ? 1 : 3, 7)}, b{searchUuid(notes ? 1 : 3, 8)};
        try {
            // The index caught up with the last commit before each round.
            notes ? searchIndexedNotes(path, QStringLiteral("交替")) : taskIds();
            run(index->ensureBuilt());
            delayUs = int(rng() % 2000);
            go = 1;
            const QStringList found = notes ? searchIndexedNotes(path, QStringLiteral("交替")) : taskIds();
            if (found != a && found != b) {
                ++mixed;
                ADD_FAILURE() << (notes ? "notes " : "tasks ") << found.join(u' ').toStdString();
            }
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
            ++failed;
        }
        // The commit may wait for a read of this connection: events go on meanwhile.
        if (!test::waitUntil([&] { return go.load() == 0; }, std::chrono::seconds(30))) {
            ADD_FAILURE() << "the other connection could not commit";
            break;
        }
        if (failed + mixed > 5)
            break;
    }
    quit = true;
    committer.join();
}

// A copy of the database edited elsewhere, with as many commits as the original made since,
// replaces the original: the index file describes neither and is rebuilt.
TEST_F(SearchIndexTest, AFileReplacedByACopyEditedElsewhereIsNotTrusted) {
    auto &notes = LocalZorvNoteService::getInstance(path);
    for (int i = 0; i < 10; ++i)
        run(notes.createNote(searchNote(searchUuid(1, i), QStringLiteral("n%1").arg(i), QStringLiteral("原来 %1").arg(i))));
    searchBuiltIndex(path);
    run(LocalDatabase::close());
    const QString copy = dir.filePath(QStringLiteral("elsewhere.db"));
    ASSERT_TRUE(QFile::copy(path, copy));

    // Here: a session that searches and writes, and saves its index on closing.
    searchBuiltIndex(path);
    for (int i = 10; i < 13; ++i)
        run(notes.createNote(searchNote(searchUuid(1, i), QStringLiteral("n%1").arg(i), QStringLiteral("这里 %1").arg(i))));
    searchIndexedNotes(path, QStringLiteral("这里"));
    run(LocalDatabase::close());
    const std::uint32_t counter = searchFileCounter(path);

    // Elsewhere: other edits by another program, up to the same commit count.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(copy.toUtf8().constData(), &other), SQLITE_OK);
    for (int i = 0; searchFileCounter(copy) < counter && i < 1000; ++i)
        ASSERT_EQ(sqlite3_exec(other, ("UPDATE zorv_note SET textContent = '别处 " + std::to_string(i) + "' WHERE uuid = '" +
                                       searchUuid(1, i % 10).toStdString() + "'")
                                          .c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    sqlite3_close(other);
    ASSERT_EQ(searchFileCounter(copy), counter);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(copy, path));

    test::LogCapture log;
    auto index = searchBuiltIndex(path);
    EXPECT_EQ(index->origin(), QStringLiteral("built"));
    for (const char *k : {"别处", "原来", "这里"})
        EXPECT_EQ(searchIndexedNotes(path, QString::fromUtf8(k)), searchScannedNotes(*db(), QString::fromUtf8(k))) << k;
    EXPECT_FALSE(searchIndexedNotes(path, QStringLiteral("别处")).isEmpty());
}

// Raw values (bytes that are not UTF-8, a NUL inside a text, numbers, LIKE's own marks,
// emoji, mixed case) are found as the scan finds them, whether a row is in the lists or
// changed and not read in yet.
TEST_F(SearchIndexTest, RawValuesAnswerAsTheScanInTheListsAndWhileNotReadIn) {
    const char *const values[] = {"X'61FF62'", "X'E4B8AD80E69687'", "CAST(X'6162006364' AS TEXT)", "20241",
                                  "3.5",       "'x%_\\y'",          "'🙂😀 笔记'",                "'MiXeD Case'",
                                  "X'C080'",   "NULL",
                                  // 65,536 letters, then the rest: a keyword across a 64 KiB cut
                                  "replace(hex(zeroblob(32768)), '0', 'a') || '搜索测试'"};
    auto insert = [&](int from) {
        int i = from;
        for (const char *v : values) {
            run(db()->execute(QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) "
                                             "VALUES (?, 0, 't', ") +
                                  QString::fromUtf8(v) + QStringLiteral(", 0, ?)"),
                              sqlArgs(searchUuid(1, i), static_cast<long long>(i))));
            ++i;
        }
    };
    const char *const keywords[] = {"a",  "b",     "ab",  "cd",   "c",     "2024", "3.5", ".5", "%_",
                                    "_\\", "🙂",   "😀 笔", "mixed", "D cA", "中",   "文",  "\xEF\xBF\xBD",
                                    "a搜", "aaA搜索测试", "索测"};
    auto check = [&](const char *step) {
        for (const char *k : keywords)
            EXPECT_EQ(searchIndexedNotes(path, QString::fromUtf8(k)), searchScannedNotes(*db(), QString::fromUtf8(k)))
                << step << " / " << k;
    };
    insert(0);
    auto index = searchBuiltIndex(path);
    ASSERT_EQ(index->state(), SearchIndex::State::ready);
    check("in the lists");
    insert(100);
    ASSERT_GT(index->pendingRows(QStringLiteral("note")), 0);
    check("not read in");
    run(index->foldChanges());
    check("folded in");
    EXPECT_EQ(searchIndexedNotes(path, QString::fromUtf8("a搜")), (QStringList{searchUuid(1, 110), searchUuid(1, 10)}));
}

// ---- a build over many blocks of rows

// Enough distinct text that the build spreads several blocks of its pairs into the lists
// it holds, and writes and reads a file of some MB.
TEST_F(SearchIndexTest, ABuildOfManyBlocksAnswersAsTheScanBeforeAndAfterItsFileIsLoaded) {
    std::mt19937 rng(21);
    QStringList texts;
    QList<SqlStatement> inserts;
    for (int i = 0; i < 2000; ++i) {
        QString text;
        for (int c = 0; c < 700; ++c)
            text += rng() % 8 ? QChar(char16_t(0x4E00 + rng() % 3000)) : QChar(char16_t('a' + rng() % 26));
        texts << text;
        inserts.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) "
                                       "VALUES (?, 0, ?, ?, ?, ?)"),
                        sqlArgs(searchUuid(1, i), QStringLiteral("n%1").arg(i), text, rng() % 10 == 0 ? 1 : 0,
                                static_cast<long long>(1700000000000LL + (rng() % 500) * 1000))});
    }
    run(db()->batch(inserts));
    QStringList keywords{QStringLiteral("zq"), QStringLiteral("丁丁丁"), QStringLiteral("a")};
    for (int length : {1, 2, 3, 5})
        for (int i = 0; i < 8; ++i)
            keywords << searchSlice(rng, texts[int(rng() % texts.size())], length);
    auto check = [&](const char *step) {
        int found = 0;
        for (const QString &k : keywords) {
            const QStringList indexed = searchIndexedNotes(path, k);
            EXPECT_EQ(indexed, searchScannedNotes(*db(), k)) << step << " / " << k.toStdString();
            found += indexed.isEmpty() ? 0 : 1;
        }
        EXPECT_GT(found, keywords.size() / 2) << step;
    };
    auto index = searchBuiltIndex(path);
    ASSERT_EQ(index->state(), SearchIndex::State::ready);
    EXPECT_GT(index->sizeInBytes(QStringLiteral("note")), 2 << 20); // a byte or so a pair: several blocks
    check("built");
    run(index->save());
    run(LocalDatabase::close());
    index = searchBuiltIndex(path);
    EXPECT_EQ(index->origin(), QStringLiteral("loaded"));
    check("loaded");
}

// ---- the scan walks the newest notes first

namespace {

std::atomic<int> searchLikeCalls{0};

// LIKE as SQLite's own, counting its calls.
void searchCountingLike(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    ++searchLikeCalls;
    const auto *pattern = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    const auto *escape = argc == 3 ? reinterpret_cast<const char *>(sqlite3_value_text(argv[2])) : nullptr;
    if (!pattern || !text) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, sqlite3_strlike(pattern, text, escape ? unsigned(std::uint8_t(*escape)) : 0) == 0);
}

int searchCountLikes(sqlite3 *db, char **, const sqlite3_api_routines *) {
    sqlite3_create_function(db, "like", 2, SQLITE_UTF8, nullptr, searchCountingLike, nullptr, nullptr);
    sqlite3_create_function(db, "like", 3, SQLITE_UTF8, nullptr, searchCountingLike, nullptr, nullptr);
    return SQLITE_OK;
}

} // namespace

// While the index is built the note list scans: newest first along the creation time
// index, so a word of recent notes is found in the first rows instead of after all of
// them, and deleted notes are never visited nor found.
TEST_F(SearchIndexTest, TheScanStopsAtThePagesLastHitNewestFirst) {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(searchCountLikes));
    const auto cancel = qScopeGuard([] { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(searchCountLikes)); });
    // 400 notes an hour apart, each with the word; the ten newest deleted.
    const Moment start = Moment::local(2024, 3, 1);
    QList<SqlStatement> inserts;
    for (int i = 0; i < 400; ++i)
        inserts.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) "
                                       "VALUES (?, 0, 't', ?, ?, ?)"),
                        sqlArgs(searchUuid(1, i), QStringLiteral("第%1次会议").arg(i), i >= 390 ? 1 : 0,
                                static_cast<long long>(start.addSeconds(3600LL * i).millisecondsSinceEpoch()))});
    run(db()->batch(inserts));
    auto &notes = LocalZorvNoteService::getInstance(path);
    auto newest = [](int from, int count) {
        QStringList out;
        for (int i = from; i > from - count; --i)
            out << searchUuid(1, i);
        return out;
    };
    auto uuids = [](const QList<ZorvNote> &page) {
        QStringList out;
        for (const ZorvNote &n : page)
            out << n.uuid;
        return out;
    };
    // The first search starts the build and scans meanwhile.
    std::shared_ptr<SearchIndex> index = SearchIndex::of(*db());
    ASSERT_TRUE(index);
    searchLikeCalls = 0;
    EXPECT_EQ(uuids(run(notes.queryNoteList(QStringLiteral("会议"), {}, {}, std::nullopt))).join(u' ').toStdString(),
              newest(389, 20).join(u' ').toStdString());
    // A title and a text tested per note of the page, not per note of the space.
    EXPECT_LE(searchLikeCalls.load(), 2 * 20);
    EXPECT_NE(index->state(), SearchIndex::State::idle);
    run(index->ensureBuilt());
    run(SearchIndex::detach(db())); // the scan again, as before the build
    struct Case {
        const char *name;
        QString day;
        std::optional<int> afterNote;
        QStringList expected;
    } const cases[] = {
        {"a later page", {}, 360, newest(359, 20)},
        {"one day", QStringLiteral("2024-03-10"), std::nullopt, newest(9 * 24 + 23, 20)},
        {"the last page of one day", QStringLiteral("2024-03-10"), 9 * 24 + 3, newest(9 * 24 + 2, 3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<NoteListCursor> after;
        if (c.afterNote) {
            const std::optional<ZorvNote> note = run(notes.queryNoteByUuid(searchUuid(1, *c.afterNote)));
            ASSERT_TRUE(note);
            after = NoteListCursor::after(*note);
            ASSERT_TRUE(after);
        }
        searchLikeCalls = 0;
        const QList<ZorvNote> page = run(notes.queryNoteList(QStringLiteral("会议"), {}, c.day, std::nullopt, after));
        EXPECT_EQ(uuids(page).join(u' ').toStdString(), c.expected.join(u' ').toStdString());
        EXPECT_LE(searchLikeCalls.load(), 2 * 20);
    }
}

// ---- an index prepared in the background

// The searches before a prepared index's build are answered by the scan and do not start it;
// the index built afterwards answers each of them as the scan did, through every store.
TEST_F(SearchIndexTest, APreparedIndexAnswersByTheScanUntilItsBuildAndTheSameAfterIt) {
    QStringList texts;
    fillSearchCorpus(*db(), 158, &texts);
    // A live note and a deleted one that alone hold a word, in mixed scripts and case.
    run(db()->execute(QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) VALUES "
                                     "('live', 0, 'Nautilus 号', '鹦鹉螺 🐚 NoTe', 0, 1700000500000), "
                                     "('gone', 0, 'Nautilus 号', '鹦鹉螺 🐚 only here', 1, 1700000600000)")));
    auto index = SearchIndex::of(*db());
    ASSERT_TRUE(index);
    index->prepareInBackground(600000, 600000); // no build starts on its own in this test
    const QStringList keywords{QStringLiteral("会议"), QStringLiteral("的"),       QStringLiteral("nOtE"),
                               QStringLiteral("PLAN"), QStringLiteral("🙂"),       QStringLiteral("👍🏽"),
                               QStringLiteral("🇨🇳"),  QStringLiteral("鹦鹉螺"),   QStringLiteral("only here"),
                               QStringLiteral("🐚"),   QStringLiteral("nautilus"), QStringLiteral("%_"),
                               QStringLiteral("改写")};
    std::map<QString, QStringList> before;
    for (const QString &k : keywords) {
        before[k] = searchAnswers(path, k);
        EXPECT_EQ(searchIndexedNotes(path, k), searchScannedNotes(*db(), k)) << k.toStdString();
        EXPECT_EQ(index->state(), SearchIndex::State::idle) << k.toStdString();
    }
    // A note changed before the build: the scan sees it at once.
    run(db()->execute(QStringLiteral("UPDATE zorv_note SET textContent = textContent || ' 改写' WHERE uuid = 'live'")));
    before[QStringLiteral("改写")] = searchAnswers(path, QStringLiteral("改写"));
    EXPECT_EQ(before[QStringLiteral("改写")].first(), QStringLiteral("notes live"));
    EXPECT_EQ(index->state(), SearchIndex::State::idle);

    run(index->ensureBuilt());
    ASSERT_EQ(index->state(), SearchIndex::State::ready);
    EXPECT_EQ(index->origin(), QStringLiteral("built"));
    for (const QString &k : keywords)
        EXPECT_EQ(searchAnswers(path, k), before[k]) << k.toStdString();
}

// Left without searches, a prepared index builds on its own; a later opening loads its file
// without waiting for searches to be quiet; searches that keep coming put a build off no longer
// than the latest time.
TEST_F(SearchIndexTest, APreparedIndexBuildsWhenSearchesAreQuietAndLoadsItsFileAtOnce) {
    QStringList texts;
    fillSearchCorpus(*db(), 159, &texts);
    auto index = SearchIndex::of(*db());
    ASSERT_TRUE(index);
    test::LogCapture log;
    index->prepareInBackground(50, 600000);
    ASSERT_TRUE(test::waitUntil([&] { return index->state() == SearchIndex::State::ready; })) << log.text().toStdString();
    EXPECT_EQ(index->origin(), QStringLiteral("built"));
    EXPECT_EQ(searchIndexedNotes(path, QStringLiteral("的")), searchScannedNotes(*db(), QStringLiteral("的")));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(index->filePath()); }));
    index.reset();
    run(LocalDatabase::close());

    run(LocalDatabase::getInstance(path));
    index = SearchIndex::of(*db());
    ASSERT_TRUE(index);
    index->prepareInBackground(600000, 600000);
    ASSERT_TRUE(test::waitUntil([&] { return index->state() == SearchIndex::State::ready; })) << log.text().toStdString();
    EXPECT_EQ(index->origin(), QStringLiteral("loaded"));
    index.reset();
    run(LocalDatabase::close());

    // A file that no longer holds the data is not loaded: the build waits for quiet, at most
    // the latest time, however many searches come.
    run(LocalDatabase::getInstance(path));
    run(db()->execute(QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) "
                                     "VALUES ('fresh', 0, '新', '改写', 0, 1700000700000)")));
    QFile::remove(SearchIndex::of(*db())->filePath());
    index = SearchIndex::of(*db());
    index->prepareInBackground(600000, 300);
    int searches = 0;
    ASSERT_TRUE(test::waitUntil([&] {
        ++searches;
        EXPECT_EQ(searchIndexedNotes(path, QStringLiteral("改写")), searchScannedNotes(*db(), QStringLiteral("改写")));
        return index->state() != SearchIndex::State::idle;
    }));
    EXPECT_GT(searches, 1);
    run(index->ensureBuilt());
    EXPECT_EQ(index->origin(), QStringLiteral("built"));
    EXPECT_EQ(searchIndexedNotes(path, QStringLiteral("改写")), QStringList{QStringLiteral("fresh")});
}
