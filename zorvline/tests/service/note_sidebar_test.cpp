#include "service_fixture.h"
#include "features/note/service/note_service.h"
#include "features/note/service/note_sidebar_service.h"
#include "features/sync/service/zorvkeep_message_receiver.h"
#include "features/sync/service/zorvkeep_row_receiver.h"
#include "zorvkeep/zorvkeep_message.h"
#include "zorvkeep/zorvkeep_sync_message.h"

#include "core/space/space_util.h"

#include <QFile>
#include <QSet>

using namespace zorv;

namespace {
class NoteSidebarTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        notes = &NoteServiceImpl::getInstance(spaceId);
        sidebar = &NoteSidebarServiceImpl::getInstance(spaceId);
        // Through an object of the test: a show still due when it ends counts nothing after it.
        QObject::connect(sidebar, &NoteSidebarServiceImpl::changed, &listening, [this] {
            ++changes;
            lastShown = std::chrono::steady_clock::now();
        });
    }
    ZorvNote create(const QString &title, std::optional<Moment> created = std::nullopt, const char *tags = nullptr) {
        ZorvNote n;
        n.title = title;
        n.createTime = created;
        if (tags)
            n.tags = QString::fromUtf8(tags);
        return *test::run(notes->createNote(n));
    }
    QStringList titles() const {
        QStringList out;
        for (const auto &n : sidebar->noteList)
            out << n.title.value_or(QStringLiteral("<none>"));
        return out;
    }
    void settle() { test::pump(std::chrono::milliseconds(100)); }
    // A note written into the space's database without the services (as before a start).
    void storeQuietly(const QString &title, Moment created, const char *tags = nullptr) {
        ZorvNote n;
        n.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        n.title = title;
        n.createTime = created;
        if (tags)
            n.tags = QString::fromUtf8(tags);
        const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
        test::run(LocalZorvNoteService::getInstance(path).createNote(n));
    }
    NoteServiceImpl *notes = nullptr;
    NoteSidebarServiceImpl *sidebar = nullptr;
    int changes = 0;
    std::chrono::steady_clock::time_point lastShown;
    QObject listening;
};
} // namespace

TEST_F(NoteSidebarTest, PagesAndEventsKeepTheListCurrent) {
    const Moment base = Moment::local(2024, 1, 1);
    for (int i = 0; i < 20; ++i)
        create(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')), base.addSeconds(i));
    settle();
    test::run(sidebar->loadRecentNotes());
    EXPECT_EQ(sidebar->noteList.size(), 20);
    EXPECT_FALSE(sidebar->isNoteListEnd);
    test::run(sidebar->loadMoreNotes());
    EXPECT_TRUE(sidebar->isNoteListEnd);
    EXPECT_EQ(sidebar->noteList.size(), 20);

    // A new note arrives as create (refresh) and update (insert): listed once, at the top.
    create(QStringLiteral("fresh"));
    settle();
    EXPECT_EQ(titles().first(), QStringLiteral("fresh"));
    EXPECT_EQ(titles().count(QStringLiteral("fresh")), 1);

    // Deleted elsewhere: gone on the edit event.
    const QString victim = sidebar->noteList.first().uuid;
    test::run(notes->deleteNote({victim}));
    settle();
    EXPECT_FALSE(titles().contains(QStringLiteral("fresh")));
}

TEST_F(NoteSidebarTest, FiltersSearchAndSort) {
    create(QStringLiteral("  "), Moment::local(2024, 3, 15, 10), "b");
    create(QStringLiteral("zeta"), Moment::local(2024, 3, 14, 10), "a");
    create(QStringLiteral("alpha"), Moment::local(2024, 3, 15, 11));
    settle();
    test::run(sidebar->loadRecentNotes());
    changes = 0;
    test::run(sidebar->setSelectedTags({" b", "a", "", "b"}));
    EXPECT_EQ(sidebar->selectedTags(), (QStringList{"a", "b"}));
    EXPECT_EQ(changes, 1);
    test::run(sidebar->setSelectedTags({"b", "a"}));
    EXPECT_EQ(changes, 1); // same selection: no reload
    EXPECT_EQ(sidebar->noteList.size(), 2);
    test::run(sidebar->clearFilters());
    test::run(sidebar->setSelectedDate(Moment::local(2024, 3, 15, 15, 30)));
    const int afterFirstDay = changes;
    test::run(sidebar->setSelectedDate(Moment::local(2024, 3, 15, 9)));
    EXPECT_EQ(changes, afterFirstDay);
    EXPECT_EQ(sidebar->noteList.size(), 2);
    test::run(sidebar->setSelectedDate(std::nullopt));
    EXPECT_EQ(sidebar->noteList.size(), 3);

    sidebar->setSortMode(NoteSidebarSortMode::titleAsc);
    EXPECT_EQ(titles(), (QStringList{"alpha", "zeta", "  "})); // blank sorts as "未命名笔记"

    // With a keyword, an update of an unlisted note does not insert it.
    test::run(sidebar->searchNotes(QStringLiteral("alp")));
    EXPECT_EQ(titles(), QStringList{"alpha"});
    create(QStringLiteral("other"));
    settle();
    EXPECT_EQ(titles(), QStringList{"alpha"});
    test::run(sidebar->clearSearch());
    EXPECT_EQ(sidebar->noteList.size(), 4);
}

TEST_F(NoteSidebarTest, ScrollingReachesEveryNoteAfterAnOldOneWasEdited) {
    const Moment base = Moment::local(2024, 5, 1);
    QList<ZorvNote> all;
    for (int i = 0; i < 45; ++i) // five notes share each creation time
        all.append(create(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')), base.addSeconds(i / 5)));
    settle();
    test::run(sidebar->loadRecentNotes());
    ASSERT_EQ(sidebar->noteList.size(), 20);

    // The oldest note is edited: the update event puts it into the list.
    ZorvNote oldest = all.first();
    oldest.title = QStringLiteral("n00 edited");
    test::run(notes->updateNote(oldest));
    settle();
    EXPECT_TRUE(titles().contains(QStringLiteral("n00 edited")));

    for (int guard = 0; guard < 10 && !sidebar->isNoteListEnd; ++guard)
        test::run(sidebar->loadMoreNotes());
    EXPECT_TRUE(sidebar->isNoteListEnd);
    EXPECT_FALSE(sidebar->isLoadMoreError);
    QStringList uuids;
    for (const auto &n : sidebar->noteList)
        uuids << n.uuid;
    EXPECT_EQ(uuids.size(), 45);
    for (const ZorvNote &n : all)
        EXPECT_TRUE(uuids.contains(n.uuid)) << n.title->toStdString();
}

namespace {

// A note row as another device sends it, created at the given time.
Json noteSidebarReceivedRow(int i, const Moment &created) {
    ZorvNote n;
    n.uuid = QStringLiteral("00000155-0008-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    n.title = QStringLiteral("收到的笔记 %1").arg(i);
    n.createTime = created;
    n.updateTime = created;
    return n.toJson();
}

} // namespace

// Rows that other devices send (a first sync, or one started again after a kill) are merged a
// few hundred at a time, each batch announced: the list keeps the length its pages gave it
// instead of taking every received row (which made every batch rebuild thousands of cards, so a
// resumed sync crawled), the newest received notes show on top, and scrolling still reaches
// every note exactly once.
TEST_F(NoteSidebarTest, ReceivedRowsKeepTheListToItsPagesAndScrollingReachesEveryNote) {
    const struct {
        const char *name;
        int local;    // notes of this device, listed before the rows come
        int newer;    // received rows created after every local note
        int older;    // received rows created before them
    } cases[] = {
        {"a new device", 0, 700, 0},
        {"a device with notes", 30, 600, 600},
        {"a device whose list reached its end", 12, 300, 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A space of its own per case.
        QTemporaryDir dir;
        SpaceConfig config;
        config.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        config.storagePath = dir.path();
        test::run(SpaceConfigService::instance().addConfig(config));
        const QString space = *config.uuid;
        NoteServiceImpl &store = NoteServiceImpl::getInstance(space);
        NoteSidebarServiceImpl &list = NoteSidebarServiceImpl::getInstance(space);
        const Moment base = Moment::local(2024, 6, 1);
        QSet<QString> all;
        for (int i = 0; i < c.local; ++i) {
            ZorvNote n;
            n.title = QStringLiteral("本机 %1").arg(i);
            n.createTime = base.addSeconds(i);
            all.insert(test::run(store.createNote(n))->uuid);
        }
        test::pump(std::chrono::milliseconds(50));
        test::run(list.loadRecentNotes());
        if (c.local < NoteSidebarServiceImpl::kPageSize)
            test::run(list.loadMoreNotes());
        const qsizetype shown = std::max<qsizetype>(list.noteList.size(), NoteSidebarServiceImpl::kPageSize);

        QList<zorvkeep::ZorvkeepDataLine> lines;
        for (int i = 0; i < c.newer + c.older; ++i) {
            const Moment created = i < c.newer ? base.addDays(1).addSeconds(i) : base.addDays(-1).addSeconds(i);
            const Json row = noteSidebarReceivedRow(i, created);
            all.insert(QString::fromStdString(row["uuid"].get<std::string>()));
            const zorvkeep::BackupDataRow backup{QStringLiteral("note"), QString::fromStdString(row.dump())};
            lines.append({std::nullopt, QString::fromStdString(backup.toJson().dump())});
        }
        ZorvkeepRowReceiver receiver(space);
        int longest = 0;
        const QMetaObject::Connection watch =
            QObject::connect(&list, &NoteSidebarServiceImpl::changed, [&] { longest = std::max(longest, int(list.noteList.size())); });
        for (qsizetype at = 0; at < lines.size(); at += 500)
            test::run(receiver.onReceive(lines.mid(at, 500)));
        test::run(receiver.onReceiveEnd());
        test::pump(std::chrono::milliseconds(50));
        QObject::disconnect(watch);
        EXPECT_LE(longest, shown);
        EXPECT_LE(list.noteList.size(), shown);
        if (c.newer > 0) {
            ASSERT_FALSE(list.noteList.isEmpty());
            EXPECT_EQ(list.noteList.first().title, QStringLiteral("收到的笔记 %1").arg(c.newer - 1));
        }

        for (int guard = 0; guard < 200 && !list.isNoteListEnd; ++guard)
            test::run(list.loadMoreNotes());
        EXPECT_TRUE(list.isNoteListEnd);
        QStringList listed;
        for (const ZorvNote &n : list.noteList)
            listed << n.uuid;
        EXPECT_EQ(listed.size(), all.size());
        EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), all);
        test::run(LocalDatabase::close());
    }
}

// A first sync brings thousands of rows below the loaded pages, by both roads: the list passes
// them over without converting them to notes, and converts those it shows or compares.
TEST_F(NoteSidebarTest, ReceivedRowsBelowTheLoadedPagesAreNotConverted) {
    const Moment base = Moment::local(2024, 6, 1);
    for (int i = 0; i < 30; ++i)
        create(QStringLiteral("本机 %1").arg(i), base.addSeconds(i));
    settle();
    test::run(sidebar->loadRecentNotes());
    ASSERT_EQ(sidebar->noteList.size(), NoteSidebarServiceImpl::kPageSize);
    ASSERT_FALSE(sidebar->isNoteListEnd);

    // Five newer rows first, then 300 older than every loaded note.
    QList<Json> rows;
    for (int i = 0; i < 305; ++i)
        rows.append(noteSidebarReceivedRow(i, i < 5 ? base.addDays(1).addSeconds(i) : base.addDays(-1).addSeconds(i)));
    QList<zorvkeep::ZorvkeepDataLine> lines;
    for (const Json &row : rows)
        lines.append({std::nullopt, QString::fromStdString(
                                        zorvkeep::BackupDataRow{QStringLiteral("note"), QString::fromStdString(row.dump())}
                                            .toJson()
                                            .dump())});
    const quint64 before = sidebar->rowsConverted();
    ZorvkeepRowReceiver blocks(spaceId);
    test::run(blocks.onReceive(lines));
    test::run(blocks.onReceiveEnd());
    settle();
    EXPECT_EQ(sidebar->rowsConverted() - before, 5u);
    const QStringList shown = titles();
    ASSERT_EQ(shown.size(), NoteSidebarServiceImpl::kPageSize);
    EXPECT_EQ(shown.first(), QStringLiteral("收到的笔记 4"));
    EXPECT_EQ(shown.at(5), QStringLiteral("本机 29"));

    // The same rows by the messages: the five listed are compared, the rest passed over.
    QStringList uuids;
    for (const Json &r : rows)
        uuids << QString::fromStdString(r.value("uuid", std::string()));
    const auto sync = zorvkeep::ZorvkeepSyncMessage::dataUpdate(std::vector<Json>(rows.begin(), rows.end()),
                                                                QStringLiteral("note"), uuids,
                                                                QStringLiteral("other-space"));
    ZorvkeepMessageReceiver messages(spaceId);
    ASSERT_TRUE(test::run(messages.onMessage(
        zorvkeep::ZorvkeepMessage{QStringLiteral("m-1"), QString::fromStdString(sync.toJson().dump()), 1})));
    test::run(messages.onMessageEnd());
    settle();
    EXPECT_EQ(sidebar->rowsConverted() - before, 10u);
    EXPECT_EQ(titles(), shown);

    // 300 newer rows at once: the list keeps its length, so only the newest 20 are converted;
    // a row that comes twice in the batch is converted each time.
    QList<Json> newer;
    for (int i = 0; i < 300; ++i)
        newer.append(noteSidebarReceivedRow(1000 + i, base.addDays(2).addSeconds(i)));
    Json twice = newer[10];
    twice["title"] = "收到两次的笔记";
    newer.append(twice);
    QList<zorvkeep::ZorvkeepDataLine> newerLines;
    for (const Json &row : newer)
        newerLines.append({std::nullopt, QString::fromStdString(
                                             zorvkeep::BackupDataRow{QStringLiteral("note"), QString::fromStdString(row.dump())}
                                                 .toJson()
                                                 .dump())});
    const quint64 beforeNewer = sidebar->rowsConverted();
    test::run(blocks.onReceive(newerLines));
    test::run(blocks.onReceiveEnd());
    settle();
    EXPECT_EQ(sidebar->rowsConverted() - beforeNewer, 22u);
    QStringList newest;
    for (int i = 299; i >= 280; --i)
        newest << QStringLiteral("收到的笔记 %1").arg(1000 + i);
    EXPECT_EQ(titles(), newest);

    // Scrolling on still reaches every note once.
    for (int guard = 0; guard < 100 && !sidebar->isNoteListEnd; ++guard)
        test::run(sidebar->loadMoreNotes());
    EXPECT_EQ(sidebar->noteList.size(), 635);
}

// A first sync brings every row twice (the messages and the block lines): the second road's
// rows, as the list shows them already, change nothing on screen (each of its announcements
// rebuilt every card before), while they are still announced to every listener, and a copy that
// differs is shown at once.
TEST_F(NoteSidebarTest, TheSameRowsByTheOtherRoadLeaveTheListAsItIs) {
    test::run(sidebar->loadRecentNotes());
    int announced = 0;
    const int listener = 0;
    notes->dataChangeNotifier().addListener(&listener, [&announced](const DataChangeEvent &e) -> QCoro::Task<> {
        announced += int(e.data.size());
        co_return;
    });
    const Moment base = Moment::local(2024, 6, 1);
    QList<Json> rows;
    for (int i = 0; i < 30; ++i)
        rows.append(noteSidebarReceivedRow(i, base.addSeconds(i)));
    QList<zorvkeep::ZorvkeepDataLine> lines;
    for (const Json &row : rows)
        lines.append({std::nullopt, QString::fromStdString(
                                        zorvkeep::BackupDataRow{QStringLiteral("note"), QString::fromStdString(row.dump())}
                                            .toJson()
                                            .dump())});
    const auto message = [](const QList<Json> &list) {
        QStringList uuids;
        for (const Json &r : list)
            uuids << QString::fromStdString(r.value("uuid", std::string()));
        const auto sync = zorvkeep::ZorvkeepSyncMessage::dataUpdate(std::vector<Json>(list.begin(), list.end()),
                                                                    QStringLiteral("note"), uuids,
                                                                    QStringLiteral("other-space"));
        return zorvkeep::ZorvkeepMessage{QStringLiteral("m-%1").arg(list.size()),
                                         QString::fromStdString(sync.toJson().dump()), 1};
    };
    changes = 0;
    ZorvkeepRowReceiver blocks(spaceId);
    test::run(blocks.onReceive(lines));
    test::run(blocks.onReceiveEnd());
    settle();
    const QStringList shown = titles();
    ASSERT_EQ(shown.size(), NoteSidebarServiceImpl::kPageSize);
    EXPECT_EQ(shown.first(), QStringLiteral("收到的笔记 29"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(announced, 30);

    // The same rows by the messages: announced, nothing shown changes.
    ZorvkeepMessageReceiver messages(spaceId);
    ASSERT_TRUE(test::run(messages.onMessage(message(rows))));
    test::run(messages.onMessageEnd());
    settle();
    EXPECT_EQ(titles(), shown);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(announced, 60);

    // A newer copy of a listed note by either road is shown.
    Json edited = rows[25];
    edited["title"] = "改过的笔记 25 🙂";
    edited["updateTime"] = Json(base.addDays(1).toRecordString());
    ASSERT_TRUE(test::run(messages.onMessage(message({edited}))));
    test::run(messages.onMessageEnd());
    settle();
    EXPECT_EQ(changes, 2);
    QStringList expected = shown;
    expected.replace(shown.indexOf(QStringLiteral("收到的笔记 25")), QStringLiteral("改过的笔记 25 🙂"));
    EXPECT_EQ(titles(), expected);
    notes->dataChangeNotifier().removeListener(&listener);
}

namespace {

// Batches of received rows by the message road, each newer than the one before.
struct NoteSidebarReceivedBatches {
    explicit NoteSidebarReceivedBatches(const QString &spaceId) : messages(spaceId) {}
    zorvkeep::ZorvkeepMessage message(int from, int count) const {
        std::vector<Json> rows;
        QStringList uuids;
        for (int i = from; i < from + count; ++i) {
            rows.push_back(noteSidebarReceivedRow(i, base.addSeconds(i)));
            uuids << QString::fromStdString(rows.back()["uuid"].get<std::string>());
        }
        const auto sync = zorvkeep::ZorvkeepSyncMessage::dataUpdate(std::move(rows), QStringLiteral("note"), uuids,
                                                                    QStringLiteral("other-space"));
        return zorvkeep::ZorvkeepMessage{QStringLiteral("m-%1").arg(from), QString::fromStdString(sync.toJson().dump()), 1};
    }
    // Delivers the rows from..from+count-1 and ends the delivery.
    bool deliver(int from, int count) {
        if (!test::run(messages.onMessage(message(from, count))))
            return false;
        test::run(messages.onMessageEnd());
        return true;
    }
    const Moment base = Moment::local(2024, 6, 1);
    ZorvkeepMessageReceiver messages;
};

// Sets the interval of the shows of received rows for one test.
struct NoteSidebarReceivedRowsInterval {
    explicit NoteSidebarReceivedRowsInterval(std::chrono::milliseconds interval) {
        NoteSidebarServiceImpl::setReceivedRowsIntervalForTests(interval);
    }
    ~NoteSidebarReceivedRowsInterval() {
        NoteSidebarServiceImpl::setReceivedRowsIntervalForTests(std::chrono::milliseconds(250));
    }
};

} // namespace

// Rows that other devices send stream in a batch every few tens of milliseconds during a first
// sync: the list is shown at once for the first, then with what the later ones changed together
// (each show rebuilds every card), and a local change is shown at once.
TEST_F(NoteSidebarTest, ReceivedBatchesAreShownTogetherAndLocalChangesAtOnce) {
    NoteSidebarReceivedRowsInterval interval(std::chrono::milliseconds(1000));
    test::run(sidebar->loadRecentNotes());
    NoteSidebarReceivedBatches batches(spaceId);
    changes = 0;
    ASSERT_TRUE(batches.deliver(0, 30));
    EXPECT_EQ(changes, 1);
    for (int batch = 1; batch < 5; ++batch)
        ASSERT_TRUE(batches.deliver(batch * 30, 30));
    // The list holds every batch already; the first was shown at once, the rest together: a show
    // between them needs a pause twice as long as each before it.
    ASSERT_FALSE(sidebar->noteList.isEmpty());
    EXPECT_EQ(sidebar->noteList.first().title, QStringLiteral("收到的笔记 149"));
    EXPECT_LT(changes, 5);
    ASSERT_TRUE(test::waitUntil([&] { return changes > 0 && titles().value(0) == QStringLiteral("收到的笔记 149"); },
                                std::chrono::seconds(20)));
    EXPECT_EQ(titles().first(), QStringLiteral("收到的笔记 149"));
    EXPECT_EQ(titles().size(), NoteSidebarServiceImpl::kPageSize);

    // One more batch waits for its show; a note made here meanwhile is shown at once, with it.
    ASSERT_TRUE(batches.deliver(150, 30));
    ZorvNote local;
    local.title = QStringLiteral("本机新建");
    local.createTime = batches.base.addDays(1);
    test::run(notes->createNote(local));
    ASSERT_TRUE(test::waitUntil([&] { return titles().value(0) == QStringLiteral("本机新建"); }, std::chrono::seconds(20)));
    const QStringList after = titles();
    EXPECT_EQ(after.value(0), QStringLiteral("本机新建"));
    EXPECT_EQ(after.value(1), QStringLiteral("收到的笔记 179"));
}

// Once received rows stop, what they changed is shown a short pause after the last batch (twice
// the longest pause between the batches before it), not at the end of the interval (the whole
// first sync waited for it).
TEST_F(NoteSidebarTest, TheLastReceivedBatchIsShownSoonAfterTheRowsStop) {
    NoteSidebarReceivedRowsInterval interval(std::chrono::seconds(60));
    test::run(sidebar->loadRecentNotes());
    NoteSidebarReceivedBatches batches(spaceId);
    changes = 0;
    std::chrono::steady_clock::time_point lastDelivered;
    for (int batch = 0; batch < 5; ++batch) {
        lastDelivered = std::chrono::steady_clock::now();
        ASSERT_TRUE(batches.deliver(batch * 30, 30));
    }
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(test::waitUntil([&] { return lastShown >= lastDelivered; }, std::chrono::seconds(20)));
    EXPECT_EQ(titles().value(0), QStringLiteral("收到的笔记 149"));
    EXPECT_EQ(titles().size(), NoteSidebarServiceImpl::kPageSize);
}

// While received rows keep coming, the list is shown a few times a second at most (each show
// rebuilt every card ten times a second), and the last of them is shown.
TEST_F(NoteSidebarTest, ReceivedRowsThatKeepComingAreShownAFewTimesASecond) {
    using namespace std::chrono;
    constexpr milliseconds kInterval(250);
    test::run(sidebar->loadRecentNotes());
    NoteSidebarReceivedBatches batches(spaceId);
    changes = 0;
    const auto started = steady_clock::now();
    int from = 0;
    steady_clock::time_point lastDelivered;
    // A batch about every twenty milliseconds, as a first sync brings them.
    while (steady_clock::now() - started < milliseconds(2000)) {
        lastDelivered = steady_clock::now();
        ASSERT_TRUE(batches.deliver(from, 20));
        from += 20;
        test::pump(milliseconds(15));
    }
    const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - started);
    const int shows = changes;
    SCOPED_TRACE(QStringLiteral("%1 batches in %2 ms").arg(from / 20).arg(elapsed.count()).toStdString());
    EXPECT_GE(shows, 1);
    // One at the start, one per interval, and one after each pause twice as long as those before it.
    EXPECT_LE(shows, int(elapsed / kInterval) + 4);
    // The last batch is shown.
    EXPECT_TRUE(test::waitUntil([&] { return lastShown >= lastDelivered; }, seconds(20)));
    EXPECT_EQ(titles().value(0), QStringLiteral("收到的笔记 %1").arg(from - 1));
}

// The start reads the first page ahead, with the database's opening: the first refresh takes it
// without a query of its own, unless a change came after it was asked for.
TEST_F(NoteSidebarTest, TheFirstPageReadAheadIsTheFirstRefreshs) {
    const Moment base = Moment::local(2024, 5, 1);
    // Stored before this start: the list has heard of none of them.
    storeQuietly(QStringLiteral("会议"), base, "工作");
    storeQuietly(QStringLiteral("周报"), base.addSeconds(60));
    test::run(LocalDatabase::close()); // as at a start: the file is not open
    int queries = 0;
    NoteSidebarServiceImpl::setBeforeQueryForTests([&queries](QString) -> QCoro::Task<> {
        ++queries;
        co_return;
    });
    sidebar->prepareFirstPage();
    test::run(sidebar->refreshInBackground());
    NoteSidebarServiceImpl::setBeforeQueryForTests({});
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("周报"), QStringLiteral("会议")}));
    EXPECT_EQ(sidebar->tagList, QStringList{QStringLiteral("工作")});
    EXPECT_EQ(queries, 0);
}

// The first key after a start finds the tags the page read ahead read as current, as after a
// refresh that read them itself: a keyword changes no tag, so its search reads the notes alone
// (the tag list read again held the first key behind a statement of its own, queued behind the
// keyword index's first reads). A tag stored since without a word to the list shows that it was
// not read again.
TEST_F(NoteSidebarTest, TheFirstKeyAfterTheFirstPageReadAheadReadsNoTagList) {
    const Moment base = Moment::local(2024, 5, 1);
    storeQuietly(QStringLiteral("会议"), base, "工作");
    storeQuietly(QStringLiteral("周报"), base.addSeconds(60));
    test::run(LocalDatabase::close()); // as at a start: the file is not open
    sidebar->prepareFirstPage();
    test::run(sidebar->refreshInBackground());
    ASSERT_EQ(sidebar->tagList, QStringList{QStringLiteral("工作")});
    storeQuietly(QStringLiteral("会议纪要"), base.addSeconds(120), "随后");
    test::run(sidebar->searchNotes(QStringLiteral("会议")));
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("会议纪要"), QStringLiteral("会议")}));
    EXPECT_EQ(sidebar->tagList, QStringList{QStringLiteral("工作")});
}

TEST_F(NoteSidebarTest, AFirstPageReadAheadIsDroppedForAChangeThatCameSince) {
    const Moment base = Moment::local(2024, 5, 1);
    storeQuietly(QStringLiteral("会议"), base, "工作");
    test::run(LocalDatabase::close());
    int queries = 0;
    NoteSidebarServiceImpl::setBeforeQueryForTests([&queries](QString) -> QCoro::Task<> {
        ++queries;
        co_return;
    });
    sidebar->prepareFirstPage();
    create(QStringLiteral("新建笔记"), base.addSeconds(120), "计划");
    // The list refreshes for the new note; neither that refresh nor a later one shows the page
    // read before it.
    settle();
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("新建笔记"), QStringLiteral("会议")}));
    test::run(sidebar->refreshInBackground());
    NoteSidebarServiceImpl::setBeforeQueryForTests({});
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("新建笔记"), QStringLiteral("会议")}));
    EXPECT_EQ(sidebar->tagList, (QStringList{QStringLiteral("工作"), QStringLiteral("计划")}));
    EXPECT_GT(queries, 0);
}

// A space whose database cannot be read gets no page read ahead: the refresh meets the failure
// itself, as it did without one.
TEST_F(NoteSidebarTest, AFirstPageThatCouldNotBeReadLeavesTheRefreshToReportTheFailure) {
    create(QStringLiteral("会议"));
    test::run(LocalDatabase::close());
    const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(0);
        f.write("this is no header of a database file");
    }
    QFile::remove(path + QStringLiteral("-sound"));
    sidebar->prepareFirstPage();
    QString failure;
    try {
        test::run(sidebar->refreshInBackground());
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(failure.startsWith(QStringLiteral("空间数据库已损坏"))) << failure.toStdString();
    EXPECT_TRUE(sidebar->noteList.isEmpty());
}
