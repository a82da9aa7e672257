/*
 * Checks how note and document providers carry edits between memory, the config cache and the
 * database. fetchContent fills content from the cache or the row, saveCache stores content as JSON
 * text under cacheKey, and saveNote moves cached content to the row and clears the cache. Snapshot
 * sequences settle overlapping writes, while the persistence generation shuts out a provider
 * opened before a restore. The tests edit content directly, run each task, and call settle() where
 * they depend on events or follow-up work. Later tests cover the stored format, damaged caches,
 * titles, and node fields changed elsewhere in the meantime.
 */
#include "note_editor_fixtures.h"
#include "../doc_workspace/outside_doc_writers.h"

#include "parts/editor/base/zorv_note_controller.h"
#include "parts/editor/provider/note_provider_support.h"
#include "parts/editor/provider/zorv_doc_note_provider.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "core/config/config_service.h"
#include "zorvline_shared/box_store.h"
#include "zorvline_shared/outside_json.h"

#include <QFile>
#include <QTemporaryDir>

using namespace zorv;
using namespace zorv::test::noteeditor;

namespace {

class NoteProviderTest : public NoteEditorTest {
protected:
    // Content is loaded on return, so a test can assign to it at once. The second constructor
    // argument is a restored snapshot; nullopt means the content comes from the cache or the
    // database.
    std::shared_ptr<ZorvNoteProvider> openedProvider(const ZorvNote &note) {
        auto provider = std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId);
        test::run(provider->fetchContent());
        return provider;
    }
    // A missing key, a null left by clearing and a value that is not a string all give an empty
    // string.
    QString cachedText(const QString &uuid) {
        const std::optional<Json> v = configValue(ZorvNoteProvider::cacheKey(uuid));
        return v && v->is_string() ? v->get<QString>() : QString();
    }
    QString cachedContent(const QString &uuid) {
        const QString text = cachedText(uuid);
        // Empty text is no JSON document, so it must not reach the parser.
        if (text.isEmpty())
            return QString();
        return ZorvNote::fromJson(parseOutsideJson(text)).noteContent.value_or(QString());
    }
};

// Walks the object in its own order, so comparing the result with a list checks the order of the
// keys as well as their presence.
QStringList noteProviderKeysOf(const QString &jsonText) {
    QStringList keys;
    const Json parsed = parseOutsideJson(jsonText);
    for (auto it = parsed.begin(); it != parsed.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

} // namespace

// The snapshot and generation rules, one case per row.
TEST_F(NoteProviderTest, SnapshotsAndGenerationsDecideWhatIsWritten) {
    // Each body is a lambda, so a failed ASSERT inside it leaves only that body and the following
    // rows still run.
    struct Case {
        const char *name;
        std::function<void()> body;
    };
    const std::vector<Case> cases = {
        {"snapshots 1 and 2 written as 2 then 1: the cache keeps 2, the write of 1 is silent",
         [&] {
             const ZorvNote note = storedNote(QStringLiteral("a"), QStringLiteral("one"));
             auto provider = openedProvider(note);
             provider->content->noteContent = QStringLiteral("first");
             const auto s1 = provider->capturePersistenceSnapshot();
             provider->content->noteContent = QStringLiteral("second");
             const auto s2 = provider->capturePersistenceSnapshot();
             ASSERT_TRUE(s1 && s2);
             EXPECT_LT(s1->sequence, s2->sequence);
             // The later snapshot goes first, so the write of s1 below arrives with a lower
             // sequence than the one already cached and has to be dropped.
             test::run(provider->saveCacheForPersistenceGeneration(provider->persistenceGeneration, &*s2));
             // Counted between the two writes, so the comparison below measures the stale write
             // alone.
             const int events = noteUpdatedEventsFor(note.uuid);
             test::run(provider->saveCacheForPersistenceGeneration(provider->persistenceGeneration, &*s1));
             EXPECT_EQ(cachedContent(note.uuid), QStringLiteral("second"));
             EXPECT_EQ(noteUpdatedEventsFor(note.uuid), events);
         }},
        {"a save of snapshot 1 ending after snapshot 2 was cached keeps the cache",
         [&] {
             const ZorvNote note = storedNote(QStringLiteral("b"), QStringLiteral("one"));
             auto provider = openedProvider(note);
             provider->content->noteContent = QStringLiteral("saved");
             // The save needs this cache write first: content that was never cached is not saved,
             // as a later row shows.
             test::run(provider->saveCache());
             const int events = noteUpdatedEventsFor(note.uuid);
             // A QCoro task starts running at the call, so the save has already taken "saved" when
             // the next line changes the content. Running it to its end comes only after the newer
             // cache write has started.
             auto save = provider->saveNote(); // waits for the note service
             provider->content->noteContent = QStringLiteral("newer");
             auto cache = provider->saveCache();
             test::run(std::move(save));
             test::run(std::move(cache));
             settle();
             EXPECT_EQ(rowOf(note.uuid)->noteContent, QStringLiteral("saved"));
             EXPECT_EQ(cachedContent(note.uuid), QStringLiteral("newer"));
             // The row now holds "saved" but "newer" is not stored yet, so the provider must still
             // report a cache. Clearing it here would lose the newer text.
             EXPECT_TRUE(provider->isCache);
             EXPECT_EQ(noteUpdatedEventsFor(note.uuid), events + 1); // the newer cache write only
         }},
        {"cache then save clears the cache with one event",
         [&] {
             const ZorvNote note = storedNote(QStringLiteral("c"), QStringLiteral("one"));
             auto provider = openedProvider(note);
             provider->content->noteContent = QStringLiteral("edited");
             test::run(provider->saveCache());
             EXPECT_TRUE(provider->isCache);
             const int events = noteUpdatedEventsFor(note.uuid);
             test::run(provider->saveNote());
             settle();
             EXPECT_TRUE(cacheIsCleared(ZorvNoteProvider::cacheKey(note.uuid)));
             EXPECT_FALSE(provider->isCache);
             // The one extra event comes from the editor side of the save. The note service's
             // announcement of its row write is filtered out by noteUpdatedEventsFor().
             EXPECT_EQ(noteUpdatedEventsFor(note.uuid), events + 1);
             EXPECT_EQ(rowOf(note.uuid)->noteContent, QStringLiteral("edited"));
         }},
        {"content that was never cached saves nothing",
         [&] {
             const ZorvNote note = storedNote(QStringLiteral("d"), QStringLiteral("one"));
             auto provider = openedProvider(note);
             provider->content->noteContent = QStringLiteral("not cached");
             test::run(provider->saveNote());
             settle();
             EXPECT_EQ(rowOf(note.uuid)->noteContent, QStringLiteral("one"));
             EXPECT_EQ(noteUpdatedEventsFor(note.uuid), 0);
         }},
        {"after a restore, a save waiting for the service writes nothing more",
         [&] {
             const ZorvNote note = storedNote(QStringLiteral("e"), QStringLiteral("one"));
             auto provider = openedProvider(note);
             provider->content->noteContent = QStringLiteral("before restore");
             test::run(provider->saveCache());
             const int events = noteUpdatedEventsFor(note.uuid);
             // Started before the restore and finished after it, so the save finds its generation
             // outdated when it resumes.
             auto save = provider->saveNote();
             ZorvNote restored = note;
             restored.noteContent = QStringLiteral("restored");
             // Restoring makes the generation held by the open provider outdated, clears the cache
             // and raises the single event counted below.
             test::run(ZorvNoteProvider::notifyNoteRestored(restored, spaceId));
             // A later cache write of the old provider is revoked too.
             test::run(provider->saveCache());
             test::run(std::move(save));
             settle();
             EXPECT_TRUE(cacheIsCleared(ZorvNoteProvider::cacheKey(note.uuid)));
             EXPECT_EQ(noteUpdatedEventsFor(note.uuid), events + 1); // the restore's own event
             const RecordedEdit &last = editEvents.back();
             ASSERT_TRUE(last.extra);
             EXPECT_TRUE(last.extra->value("refresh", false));
             EXPECT_TRUE(last.extra->value("restored", false));
             EXPECT_FALSE(provider->isPersistenceGenerationCurrent(provider->persistenceGeneration));
             // The event's extra carries the restored note itself. It is handed out only for the
             // matching uuid, so an editor showing another note gets nothing.
             const auto fromEvent = ZorvNoteProvider::restoredSnapshotFromEvent(note.uuid, last.extra);
             ASSERT_TRUE(fromEvent);
             EXPECT_EQ(fromEvent->noteContent, QStringLiteral("restored"));
             EXPECT_FALSE(ZorvNoteProvider::restoredSnapshotFromEvent(QStringLiteral("other"), last.extra));
             // A provider made after the restore opens the restored note and is current.
             ZorvNoteProvider next(note, fromEvent, spaceId);
             // The note passed to this provider still says "one"; the restored text reaches it as
             // the snapshot argument. The provider takes its generation after the restore, so its
             // writes are accepted again.
             test::run(next.fetchContent());
             EXPECT_EQ(next.content->noteContent, QStringLiteral("restored"));
             EXPECT_FALSE(next.isCache);
             EXPECT_TRUE(next.isPersistenceGenerationCurrent(next.persistenceGeneration));
         }},
        {"a note without uuid treats every generation as current",
         [&] {
             ZorvNote note;
             note.uuid = QString();
             ZorvNoteProvider provider(note, std::nullopt, spaceId);
             // Zero, positive and negative values are all accepted, so the answer does not depend
             // on the number when there is no uuid.
             for (std::int64_t generation : {0, 1, 7, -3})
                 EXPECT_TRUE(provider.isPersistenceGenerationCurrent(generation)) << generation;
         }},
        {"a note missing from the database opens as a new record titled after it",
         [&] {
             ZorvNote missing;
             missing.title = QStringLiteral("  不在库里  ");
             auto provider = openedProvider(missing);
             ASSERT_TRUE(provider->content);
             // The new record gets its own uuid instead of reusing the missing one. Its title is
             // trimmed, and its user id is the fixture's current user "42" as a number.
             EXPECT_NE(provider->content->uuid, missing.uuid);
             EXPECT_EQ(provider->content->title, QStringLiteral("不在库里"));
             EXPECT_EQ(provider->content->userId, 42);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editEvents.clear();
        c.body();
    }
}

// A large note's cache text is made on a worker from the snapshot: the UI thread encodes
// nothing, and what is stored reads back as the record with the row it was based on.
TEST_F(NoteProviderTest, ALargeNotesCacheIsEncodedOnAWorkerAndReadsBackWhole) {
    const ZorvNote note = storedNote(QStringLiteral("large"), QStringLiteral("stored"));
    auto provider = openedProvider(note);
    QString large;
    // Each line holds quotes and non-ASCII text. The record is JSON text stored as a string in a
    // JSON value, so the quotes are escaped once in the record and again in the box.
    for (int i = 0; i < 20000; ++i)
        large += QStringLiteral("{\"p\":%1,\"t\":\"第 %1 段 \\\"引号\\\"\"}\n").arg(i);
    provider->content->noteContent = large;
    provider->content->textContent = large;
    // Read before the cache write, so the expected text further down can be encoded independently
    // from the same row.
    const Json baseRow = rowOf(note.uuid)->toJson();
    // The counters are running totals that other tests also raise, so only the difference across
    // this one saveCache() means anything.
    const ProviderCacheEncodings before = providerCacheEncodings();
    test::run(provider->saveCache());
    const ProviderCacheEncodings after = providerCacheEncodings();
    EXPECT_EQ(after.onUiThread, before.onUiThread);
    EXPECT_EQ(after.offUiThread, before.offUiThread + 1);

    // Stored byte for byte as the encoder writes it, and the box's file is the one a box given
    // the same values writes.
    const std::string encoded = encodeProviderCache(provider->content->toJson(), &baseRow, ZorvNoteProvider::editorFields());
    // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of 20000 lines each.
    EXPECT_TRUE(cachedText(note.uuid).toStdString() == encoded);
    // The box's file is read from disk below, so pending writes have to reach it first.
    test::run(configService().flush());
    const std::shared_ptr<Box> config = BoxStore::instance().box(QStringLiteral("config"));
    ASSERT_TRUE(config);
    QTemporaryDir again;
    // A second store in a temporary directory writes the same values by itself. Equal files then
    // show that the large value, prepared off the UI thread, is laid out like an ordinary put().
    BoxStore store;
    store.init(again.path());
    const std::shared_ptr<Box> copy = store.openBoxSync(QStringLiteral("config"));
    for (const QString &key : config->keys())
        copy->put(key, *config->get(key));
    ASSERT_TRUE(copy->flushSync());
    QFile written(config->path());
    QFile expected(copy->path());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly) && expected.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == expected.readAll());

    const std::optional<ProviderCacheEntry> entry = readProviderCache(ZorvNoteProvider::cacheKey(note.uuid));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->record, provider->content->toJson());
    // The entry also keeps what the edit was based on: the base version and the row as it was
    // before the edit. That is why baseRow still holds "stored" while record holds the large text.
    EXPECT_EQ(entry->base, provider->baseVersion());
    ASSERT_TRUE(entry->baseRow);
    EXPECT_EQ((*entry->baseRow)["noteContent"], Json("stored"));
    ASSERT_FALSE(editEvents.empty());
    ASSERT_TRUE(editEvents.back().extra);
    EXPECT_EQ(editEvents.back().extra->at("noteContent").get<QString>(), large);

    // Reopened, the note shows the cache, and its save stores it.
    auto reopened = openedProvider(note);
    EXPECT_TRUE(reopened->isCache);
    EXPECT_EQ(reopened->content->noteContent, large);
    // This provider wrote no cache itself. Having loaded one on opening is enough for saveNote()
    // to store it and clear the key.
    test::run(reopened->saveNote());
    settle();
    EXPECT_EQ(rowOf(note.uuid)->noteContent, large);
    EXPECT_TRUE(cacheIsCleared(ZorvNoteProvider::cacheKey(note.uuid)));
}

// Two cache writes in flight at once, in either order: the later snapshot's content is
// what the cache holds and what the last event tells, whichever encoding ends first.
TEST_F(NoteProviderTest, OfTwoCacheWritesInFlightTheLaterSnapshotWins) {
    struct Case {
        const char *name;
        bool newerStartedFirst;
    };
    // The older content is very long and the newer one is a single word, so with the older write
    // started first the newer encoding can overtake it. The second row starts them the other way
    // round.
    const Case cases[] = {{"older started first, its large encoding ending last", false},
                          {"newer started first", true}};
    QString large;
    for (int i = 0; i < 20000; ++i)
        large += QStringLiteral("older paragraph %1 ").arg(i);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ZorvNote note = storedNote(QString::fromUtf8(c.name), QStringLiteral("one"));
        auto provider = openedProvider(note);
        provider->content->noteContent = large;
        // Both snapshots are taken before either write starts, so their sequences follow the order
        // of the edits, whatever order the writes start in.
        const auto older = provider->capturePersistenceSnapshot();
        provider->content->noteContent = QStringLiteral("newer");
        const auto newer = provider->capturePersistenceSnapshot();
        ASSERT_TRUE(older && newer);
        const std::int64_t generation = provider->persistenceGeneration;
        // Held in optionals so that each branch can choose the starting order. Both tasks are
        // under way before either is run to its end, which is what makes them overlap.
        std::optional<QCoro::Task<>> first, second;
        if (c.newerStartedFirst) {
            first.emplace(provider->saveCacheForPersistenceGeneration(generation, &*newer));
            second.emplace(provider->saveCacheForPersistenceGeneration(generation, &*older));
        } else {
            first.emplace(provider->saveCacheForPersistenceGeneration(generation, &*older));
            second.emplace(provider->saveCacheForPersistenceGeneration(generation, &*newer));
        }
        test::run(std::move(*first));
        test::run(std::move(*second));
        settle();
        EXPECT_EQ(cachedContent(note.uuid), QStringLiteral("newer"));
        EXPECT_TRUE(provider->isCache);
        ASSERT_FALSE(editEvents.empty());
        EXPECT_EQ(editEvents.back().id, note.uuid);
        ASSERT_TRUE(editEvents.back().extra);
        EXPECT_EQ(editEvents.back().extra->at("noteContent").get<QString>(), QStringLiteral("newer"));
        // A dropped older write must not leave the provider thinking something newer is unsaved:
        // this save still has to store "newer" and clear the key.
        test::run(provider->saveNote());
        settle();
        EXPECT_EQ(rowOf(note.uuid)->noteContent, QStringLiteral("newer"));
        EXPECT_TRUE(cacheIsCleared(ZorvNoteProvider::cacheKey(note.uuid)));
    }
}

// Compares key names and their order in the stored text, because caches written by one run are
// read by a later one. baseUpdateTime follows the record's own fields.
TEST_F(NoteProviderTest, NoteCacheFormatKeyByKey) {
    ZorvNote note;
    note.id = 7;
    note.userId = 42;
    note.title = QStringLiteral("标题");
    note.tags = QStringLiteral("a,b");
    note.noteType = QStringLiteral("richtext");
    note.noteContent = QStringLiteral("{}");
    note.textContent = QStringLiteral("t");
    note.previewContent = QStringLiteral("p");
    note.images = QStringLiteral("[]");
    note.deleteBy = QStringLiteral("x");
    note.deleteTime = Moment::utc(2025, 1, 2, 3, 4, 5);
    note.createBy = QStringLiteral("c");
    note.createTime = Moment::utc(2025, 1, 2, 3, 4, 5);
    note.updateBy = QStringLiteral("u");
    // A time with a fraction below a millisecond must still be written in UTC form, ending in Z.
    note.updateTime = Moment::utc(2025, 1, 2, 3, 4, 5).addMicroseconds(120);
    note.serverMergeTime = 9;
    ZorvNoteProvider provider(note, std::nullopt, spaceId);
    // Content is set by hand instead of fetched, so the stored keys come from exactly this record.
    // No row for it exists in the database.
    provider.content = note;
    test::run(provider.saveCache());
    const QString full = cachedText(note.uuid);
    EXPECT_EQ(noteProviderKeysOf(full),
              (QStringList{"id", "uuid", "userId", "title", "tags", "noteType", "noteContent", "textContent",
                           "previewContent", "top", "favorite", "images", "deleted", "deleteBy", "deleteTime",
                           "createBy", "createTime", "updateBy", "updateTime", "serverMergeTime", "baseUpdateTime"}));
    const Json parsed = parseOutsideJson(full);
    EXPECT_TRUE(parsed["createTime"].get<QString>().startsWith(QStringLiteral("2025-01-02T03:04:05")));
    EXPECT_TRUE(parsed["createTime"].get<QString>().endsWith(u'Z'));
    EXPECT_TRUE(parsed["updateTime"].get<QString>().endsWith(u'Z'));

    // Null fields are left out; uuid, top, favorite and deleted always stay.
    ZorvNote bare;
    ZorvNoteProvider bareProvider(bare, std::nullopt, spaceId);
    bareProvider.content = bare;
    test::run(bareProvider.saveCache());
    EXPECT_EQ(noteProviderKeysOf(cachedText(bare.uuid)),
              (QStringList{"uuid", "top", "favorite", "deleted", "baseUpdateTime"}));

    // Clearing writes null under the key, which stays.
    test::run(bareProvider.clearCache());
    // The key is still present but holds null. readCache() treats that as no cache, the same as a
    // key never written.
    const std::optional<Json> cleared = configValue(ZorvNoteProvider::cacheKey(bare.uuid));
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->is_null());
    EXPECT_FALSE(test::run(bareProvider.readCache()));
}

TEST_F(NoteProviderTest, DocumentCacheFormatTitlesAndTags) {
    ZorvDocNode node;
    // Three spaces, so the title is present but blank: a different case from a missing title.
    node.title = QStringLiteral("   ");
    node.docRepoId = QStringLiteral("repo");
    node.docGroupId = QStringLiteral("group");
    node.docNodeType = QStringLiteral("richtext");
    node.tags = QStringLiteral("x");
    test::run(docs().createDocNode(node));
    auto provider = std::make_shared<ZorvDocNoteProvider>(node, spaceId);
    test::run(provider->fetchContent());
    ASSERT_TRUE(provider->content);
    // A blank title shows and saves as "未命名".
    EXPECT_EQ(provider->noteTitle(), QStringLiteral("未命名"));
    EXPECT_EQ(provider->content->title, QStringLiteral("未命名"));
    EXPECT_EQ(provider->content->docNodeId, node.uuid);

    provider->content->docNodeContent = QStringLiteral("{\"version\":1,\"blocks\":[]}");
    test::run(provider->saveCache());
    const std::optional<Json> raw = configValue(ZorvDocNoteProvider::cacheKey(node.uuid));
    ASSERT_TRUE(raw && raw->is_string());
    // docRepoId, docGroupId and tags are absent although the node has the first two and a tag. The
    // opened content leaves them null, and null fields are not written.
    EXPECT_EQ(noteProviderKeysOf(raw->get<QString>()),
              (QStringList{"uuid", "userId", "docNodeId", "title", "docNodeType", "docNodeContent", "top", "favorite",
                           "deleted", "baseUpdateTime"}));
    ZorvDocNodeContent full;
    full.id = 1;
    full.userId = 2;
    full.docNodeId = QStringLiteral("n");
    full.docRepoId = QStringLiteral("r");
    full.docGroupId = QStringLiteral("g");
    full.title = QStringLiteral("t");
    full.tags = QStringLiteral("a");
    full.docType = QStringLiteral("d");
    full.fileName = QStringLiteral("f");
    full.filePath = QStringLiteral("p");
    full.docNodeType = QStringLiteral("richtext");
    full.docNodeContent = QStringLiteral("c");
    full.textContent = QStringLiteral("x");
    full.previewContent = QStringLiteral("y");
    full.images = QStringLiteral("[]");
    full.deleteBy = QStringLiteral("d");
    full.deleteTime = Moment::utc(2025);
    full.createBy = QStringLiteral("c");
    full.createTime = Moment::utc(2025);
    full.updateBy = QStringLiteral("u");
    full.updateTime = Moment::utc(2025);
    full.serverMergeTime = 3;
    // The record by itself, with each optional field set, gives the full key list. baseUpdateTime
    // is missing here because the cache adds it, not toJson().
    EXPECT_EQ(noteProviderKeysOf(QString::fromStdString(full.toJson().dump())),
              (QStringList{"id", "uuid", "userId", "docNodeId", "docRepoId", "docGroupId", "title", "tags", "docType",
                           "fileName", "filePath", "docNodeType", "docNodeContent", "textContent", "previewContent",
                           "top", "favorite", "images", "deleted", "deleteBy", "deleteTime", "createBy", "createTime",
                           "updateBy", "updateTime", "serverMergeTime"}));

    // The save fills the content from the node and clears the cache.
    test::run(provider->saveNote());
    settle();
    EXPECT_FALSE(provider->isCache);
    const auto stored = test::run(docs().queryNodeContent(node.uuid));
    ASSERT_TRUE(stored);
    // The cached content had no repository or group, so these values were taken over from the node
    // during the save.
    EXPECT_EQ(stored->docRepoId, QStringLiteral("repo"));
    EXPECT_EQ(stored->docGroupId, QStringLiteral("group"));
    EXPECT_EQ(stored->title, QStringLiteral("未命名"));

    // Unchanged tags write nothing; changed ones write the node.
    int nodeWrites = 0;
    // Other data types are ignored, so a content write would not be counted as a write of the
    // node.
    docs().dataChangeNotifier().addListener(this, [&](const DataChangeEvent &e) -> QCoro::Task<> {
        if (e.dataType == ZorvkeepDataType::docNode)
            ++nodeWrites;
        co_return;
    });
    test::run(provider->setNoteTags(QStringLiteral("x")));
    settle();
    EXPECT_EQ(nodeWrites, 0);
    test::run(provider->setNoteTags(QStringLiteral("x,y")));
    settle();
    EXPECT_EQ(nodeWrites, 1);
    EXPECT_EQ(test::run(docs().queryNode(node.uuid))->tags, QStringLiteral("x,y"));
    // The listener refers to the local nodeWrites, so it has to be removed before this test
    // returns.
    docs().dataChangeNotifier().removeListener(this);
}

// A cache left by an earlier run has no sequence entry in this process: the save must
// still clear it, or it shadows the saved note and later synced content.
TEST_F(NoteProviderTest, SaveClearsACacheWrittenByAnEarlierRun) {
    const ZorvNote note = storedNote(QStringLiteral("old run"), QStringLiteral("stored"));
    ZorvNote cached = note;
    cached.noteContent = QStringLiteral("typed before the crash");
    // Written straight to the config, past the provider, so this process has no sequence for it.
    // The text is the plain record without baseUpdateTime or a base row, and it must still open as
    // a cache.
    configService().writeRaw(ZorvNoteProvider::cacheKey(note.uuid), Json(QString::fromStdString(cached.toJson().dump())));

    auto provider = openedProvider(note);
    EXPECT_TRUE(provider->isCache);
    EXPECT_EQ(provider->content->noteContent, QStringLiteral("typed before the crash"));
    test::run(provider->saveNote());
    settle();
    EXPECT_EQ(rowOf(note.uuid)->noteContent, QStringLiteral("typed before the crash"));
    EXPECT_TRUE(cacheIsCleared(ZorvNoteProvider::cacheKey(note.uuid)));
    EXPECT_FALSE(provider->isCache);
    // The next opening reads the database.
    auto reopened = openedProvider(note);
    // Had the save left the key in place, this provider would open the old cache again and report
    // isCache as true.
    EXPECT_FALSE(reopened->isCache);
}

TEST_F(NoteProviderTest, ACacheValueThatIsNotJsonOpensFromTheDatabase) {
    test::LogCapture log;
    const ZorvNote note = storedNote(QStringLiteral("damaged"), QStringLiteral("from the row"));
    // The stored value is a valid JSON string whose text is not JSON, so reading the config works
    // and the failure comes from parsing the text.
    configService().writeRaw(ZorvNoteProvider::cacheKey(note.uuid), Json(QStringLiteral("{not json")));
    auto provider = openedProvider(note);
    ASSERT_TRUE(provider->content);
    EXPECT_EQ(provider->content->noteContent, QStringLiteral("from the row"));
    EXPECT_FALSE(provider->isCache);
    EXPECT_TRUE(log.contains(QStringLiteral("笔记缓存读取失败，从数据库加载: ")));
    // The value stays until the next cache write.
    EXPECT_EQ(configValue(ZorvNoteProvider::cacheKey(note.uuid))->get<QString>(), QStringLiteral("{not json"));
    // readCache() lets the parse error out; fetchContent() is what turns it into a log line and
    // falls back to the row.
    EXPECT_THROW(test::run(provider->readCache()), std::exception);
    test::run(provider->saveCache());
    EXPECT_NE(configValue(ZorvNoteProvider::cacheKey(note.uuid))->get<QString>(), QStringLiteral("{not json"));

    ZorvDocNode node;
    node.title = QStringLiteral("doc");
    test::run(docs().createDocNode(node));
    // Document providers keep their cache under their own key and need the same fallback. Here the
    // text is an array that breaks off.
    configService().writeRaw(ZorvDocNoteProvider::cacheKey(node.uuid), Json(QStringLiteral("[1,")));
    ZorvDocNoteProvider docProvider(node, spaceId);
    test::run(docProvider.fetchContent());
    EXPECT_TRUE(docProvider.content.has_value());
    EXPECT_FALSE(docProvider.isCache);
}

TEST_F(NoteProviderTest, TitlesOfTheControllerBase) {
    // A missing title stays empty, while a blank one becomes "未命名" and others are trimmed.
    EXPECT_EQ(zorvNoteTitleDisplayText(std::nullopt), QString());
    EXPECT_EQ(zorvNoteTitleDisplayText(QStringLiteral("  ")), QStringLiteral("未命名"));
    EXPECT_EQ(zorvNoteTitleDisplayText(QStringLiteral(" 题 ")), QStringLiteral("题"));

    // Only a null content title falls through to the list record.
    ZorvNote info;
    info.title = QStringLiteral("info title");
    ZorvNoteProvider provider(info, std::nullopt, spaceId);
    EXPECT_EQ(provider.noteTitle(), QStringLiteral("info title"));
    ZorvNote content = info;
    // Assigning QString() to the optional title gives a present but empty value, not a null one.
    // It therefore wins over "info title", and noteTitle() returns it without the "未命名"
    // replacement.
    content.title = QString();
    provider.content = content;
    EXPECT_EQ(provider.noteTitle(), QString());

    // Case does not matter, but the whole word has to match: "RICH" is accepted and "richer" is
    // not.
    EXPECT_TRUE(isRichTextNoteType(QStringLiteral("RICH")));
    EXPECT_TRUE(isRichTextNoteType(QStringLiteral("richtext")));
    EXPECT_TRUE(isRichTextNoteType(QStringLiteral("plainText")));
    EXPECT_FALSE(isRichTextNoteType(QStringLiteral("mindmap")));
    EXPECT_FALSE(isRichTextNoteType(QStringLiteral("richer")));
}

// A page's editor writes the node fields it changed (title, tags) over the node as stored: a
// move made on another device after the page opened stays, and a page deleted meanwhile stays
// deleted with the notice. With nothing between, as before; with nothing changed, nothing written.
TEST_F(NoteProviderTest, ADocumentsNodeFieldsAreWrittenOverTheNodeAsStored) {
    using test::outside::DocChangeBeforeNextWrite;
    using Change = DocChangeBeforeNextWrite::Change;
    QStringList notices;
    // The hook is shared by all providers and refers to the local list, so it is reset at the end
    // of the test.
    setNoteProviderNotice([&](const QString &text) { notices << text; });
    // write makes the edit through the provider; own checks only the field that edit changed. What
    // the other device did to the node is checked separately below.
    struct Writer {
        const char *name;
        std::function<void(ZorvDocNoteProvider &)> write;
        std::function<void(const ZorvDocNode &)> own;
    };
    const QList<Writer> writers{
        {"title", [](ZorvDocNoteProvider &p) { test::run(p.updateTitle(QStringLiteral("新题"))); },
         [](const ZorvDocNode &n) { EXPECT_EQ(n.title, QStringLiteral("新题")); }},
        {"tags", [](ZorvDocNoteProvider &p) { test::run(p.setNoteTags(QStringLiteral("甲,乙"))); },
         [](const ZorvDocNode &n) { EXPECT_EQ(n.tags, QStringLiteral("甲,乙")); }},
    };
    for (const Writer &w : writers)
        for (const std::optional<Change> between : {std::optional<Change>(), std::optional<Change>(Change::move),
                                                    std::optional<Change>(Change::remove)}) {
            SCOPED_TRACE(std::string(w.name) + ", " + (between ? DocChangeBeforeNextWrite::name(*between) : "nothing between"));
            ZorvDocNode node;
            node.title = QStringLiteral("旧题");
            node.docRepoId = QStringLiteral("repo");
            node.docGroupId = QStringLiteral("group");
            node.docNodeType = QStringLiteral("richtext");
            test::run(docs().createDocNode(node));
            // As the tree opens it: the row as stored.
            node = *test::run(docs().queryNode(node.uuid));
            auto provider = std::make_shared<ZorvDocNoteProvider>(node, spaceId);
            test::run(provider->fetchContent());
            notices.clear();
            std::optional<DocChangeBeforeNextWrite> change;
            // The change is armed after the provider has loaded the node, so the provider still
            // holds the old state when its own write begins.
            if (between)
                change.emplace(spaceId, QStringLiteral("docNode"), node.uuid, *between, QStringLiteral("parent"));
            w.write(*provider);
            if (change) {
                // Without this check the row could pass with no conflict at all, if the provider
                // had written nothing.
                EXPECT_TRUE(change->landed());
            }
            const std::optional<ZorvDocNode> stored = test::run(docs().queryNode(node.uuid));
            if (between == Change::remove) {
                // Writing back the copy held by the provider would bring the deleted page to life
                // again. Instead the node stays gone and exactly one notice is raised.
                EXPECT_FALSE(stored) << "came back";
                EXPECT_EQ(notices, QStringList{DocServiceImpl::nodeDeletedNotice()});
                continue;
            }
            ASSERT_TRUE(stored);
            w.own(*stored);
            // Only the move sets a parent. Finding "parent" here shows that the edit went over the
            // current node and not over the copy loaded on opening, which had none.
            EXPECT_EQ(stored->puuid, between == Change::move ? std::optional<QString>(QStringLiteral("parent")) : std::nullopt);
            EXPECT_TRUE(notices.isEmpty());
            // Written once: the mobile page's write-back before it switches pages writes nothing more.
            std::optional<DocChangeBeforeNextWrite> again;
            // Used as a probe: this rename lands only if another write of the node follows.
            // updateInfo() has nothing left to write after the edit above, so landed() stays
            // false.
            again.emplace(spaceId, QStringLiteral("docNode"), node.uuid, Change::rename, QStringLiteral("别处的名字"));
            test::run(provider->updateInfo());
            EXPECT_FALSE(again->landed());
        }
    setNoteProviderNotice({});
}
