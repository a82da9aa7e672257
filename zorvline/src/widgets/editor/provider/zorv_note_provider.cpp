/*
 * Loads, caches and saves one note while edits, queued writes and history restores overlap. A
 * restore raises the note's generation, and writes begun under an older one stop at their next
 * check. Snapshots carry a rising sequence number per note, so a late write cannot replace newer
 * cached text. Edits go to the cache first; saveNote sends a snapshot to the note service and, if
 * the cache still holds exactly that snapshot, clears it and tells listeners. The generation and
 * sequence tables are shared by all providers of the process.
 */
#include "widgets/editor/provider/zorv_note_provider.h"

#include "config/config_service.h"
#include "service/event/data_change_notifier.h"
#include "service/note/note_service.h"
#include "service/space/space_util.h"
#include "service/util/current_user.h"
#include "widgets/editor/provider/note_provider_support.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"

#include <QHash>
#include <QStandardPaths>

namespace zorv {
namespace {

// Process-wide, keyed by the note uuid (the empty text without one); never stored.
QHash<QString, std::int64_t> &persistenceGenerations() {
    // A note without an entry has generation 0; each restore adds 1.
    static QHash<QString, std::int64_t> table;
    return table;
}
QHash<QString, std::int64_t> &nextSnapshotSequences() {
    // Holds the last number handed out. It is not reset when the cache is cleared, so numbers keep
    // rising through the process.
    static QHash<QString, std::int64_t> table;
    return table;
}
QHash<QString, std::int64_t> &cachedSnapshotSequences() {
    // Number of the snapshot last written to the cache. A completed save and a restore remove the
    // entry.
    static QHash<QString, std::int64_t> table;
    return table;
}

// The note-updated extra from the note's JSON map, whose keys are present exactly when the
// fields are not null.
std::optional<Json> noteUpdatedExtraOf(const Json *noteMap, bool restored) {
    Json extra = Json::object();
    if (restored) {
        extra["refresh"] = true;
        extra["restored"] = true;
    }
    if (noteMap) {
        extra["note"] = *noteMap;
        for (const char *key : {"title", "previewContent", "textContent", "noteContent", "noteType"}) {
            const auto value = noteMap->find(key);
            if (value != noteMap->end() && !value->is_null())
                extra[key] = *value;
        }
    }
    // No note and no restore leave nothing to tell.
    if (extra.empty())
        return std::nullopt;
    return extra;
}

// Providers of this note that hold the earlier number then fail isPersistenceGenerationCurrent.
void revokeNotePersistence(const QString &uuid) { persistenceGenerations()[uuid] += 1; }

} // namespace

// A record holds values only (texts share their buffers copy-on-write), so a copy shares
// nothing that a later change of either side could reach: it is as deep as a copy made
// through the JSON map, without encoding a large note twice on every keystroke.
ZorvNote copyZorvNote(const ZorvNote &note) { return note; }

// The generation is taken at construction and later writes are measured against it. It is read
// from this->info because the parameter has been moved from, which requires info to be declared
// before persistenceGeneration.
ZorvNoteProvider::ZorvNoteProvider(ZorvNote info, std::optional<ZorvNote> restoredContent,
                                   std::optional<QString> spaceId)
    : info(std::move(info)), persistenceGeneration(currentPersistenceGeneration(this->info.uuid)),
      _spaceId(std::move(spaceId)) {
    if (restoredContent)
        _restoredContent = copyZorvNote(*restoredContent);
}

ZorvNoteProvider::~ZorvNoteProvider() = default;

std::int64_t ZorvNoteProvider::currentPersistenceGeneration(const QString &uuid) {
    return persistenceGenerations().value(uuid, 0);
}

QString ZorvNoteProvider::spaceId() const { return _spaceId ? *_spaceId : SpaceUtil::getCurrentSpaceId(); }

NoteServiceImpl &ZorvNoteProvider::noteService() { return NoteServiceImpl::getInstance(spaceId()); }

std::optional<QString> ZorvNoteProvider::storedContent() const {
    if (!content)
        return std::nullopt;
    return content->noteContent;
}

QString ZorvNoteProvider::itemType() const { return info.noteType.value_or(QStringLiteral("richtext")); }

void ZorvNoteProvider::setGeneratedFields(const QString &storedContent, const QString &searchableText,
                                          const QString &previewText) {
    if (!content)
        return;
    content->noteContent = storedContent;
    content->textContent = searchableText;
    content->previewContent = previewText;
}

void ZorvNoteProvider::applyGeneratedTags(const QString &tags, bool startCacheWrite) {
    info.tags = tags;
    if (content)
        content->tags = tags;
    if (startCacheWrite)
        startProviderWork(this, [this] { return saveCache(); });
}

QString ZorvNoteProvider::noteTitle() const {
    // The content's title wins even when it is blank; info serves until content is loaded or while
    // that has no title.
    if (content && content->title)
        return content->title->trimmed();
    if (info.title)
        return info.title->trimmed();
    return QString();
}

void ZorvNoteProvider::setNoteContent(const QString &text) {
    if (content)
        content->noteContent = text;
}

QString ZorvNoteProvider::getAssetsCacheDir() { return QStandardPaths::writableLocation(QStandardPaths::TempLocation); }

bool ZorvNoteProvider::isPersistenceGenerationCurrent(std::int64_t generation) const {
    const QString uuid = uuidKey();
    // Without a uuid no restore can name the note, so its writes are not stopped.
    if (uuid.isEmpty())
        return true;
    return generation == currentPersistenceGeneration(uuid);
}

std::optional<ZorvNotePersistenceSnapshot> ZorvNoteProvider::capturePersistenceSnapshot() {
    if (!content)
        return std::nullopt;
    // Raised before use, so the first snapshot of a note is number 1. Providers of the same note
    // draw from one count, which makes their snapshots comparable.
    std::int64_t &next = nextSnapshotSequences()[uuidKey()];
    next += 1;
    return ZorvNotePersistenceSnapshot{copyZorvNote(*content), next};
}

ZorvNotePersistenceSnapshot ZorvNoteProvider::takeSnapshot(const ZorvNotePersistenceSnapshot *given, bool *ok) {
    if (given) {
        *ok = true;
        // A given snapshot keeps its number, so it ranks by when it was captured, not by when it
        // is written.
        return ZorvNotePersistenceSnapshot{copyZorvNote(given->note), given->sequence};
    }
    std::optional<ZorvNotePersistenceSnapshot> captured = capturePersistenceSnapshot();
    *ok = captured.has_value();
    return captured ? std::move(*captured) : ZorvNotePersistenceSnapshot{};
}

// ---------------------------------------------------------------- cache

QCoro::Task<std::optional<ZorvNote>> ZorvNoteProvider::readCache() {
    const std::optional<Json> parsed = readProviderCache(cacheKey(uuidKey()));
    if (!parsed)
        co_return std::nullopt;
    co_return ZorvNote::fromJson(*parsed);
}

QCoro::Task<> ZorvNoteProvider::saveCache() {
    co_await saveCacheForPersistenceGeneration(persistenceGeneration, nullptr);
}

QCoro::Task<> ZorvNoteProvider::saveCacheForPersistenceGeneration(std::int64_t generation,
                                                                  const ZorvNotePersistenceSnapshot *given) {
    // Checked before a snapshot is taken, since a provider whose note was restored elsewhere holds
    // outdated content.
    if (!isPersistenceGenerationCurrent(generation))
        co_return;
    bool ok = false;
    ZorvNotePersistenceSnapshot snapshot = takeSnapshot(given, &ok);
    if (!ok || !isPersistenceGenerationCurrent(generation))
        co_return;
    const QString uuid = uuidKey();
    const auto cached = cachedSnapshotSequences().constFind(uuid);
    // With 7 in the cache, 5 is dropped while 7 is written again;
    // updateTitleForPersistenceGeneration relies on the equal case to put a new title into the
    // same snapshot.
    if (cached != cachedSnapshotSequences().constEnd() && snapshot.sequence < *cached)
        co_return; // an older state never overwrites a newer one
    // saveNote needs this flag to send anything.
    isCache = true;
    Json noteMap = snapshot.note.toJson();
    configService().writeRaw(cacheKey(uuid), Json(noteMap.dump()));
    // Recorded after the write, so a write that throws leaves the old number standing.
    cachedSnapshotSequences()[uuid] = snapshot.sequence;
    if (!isPersistenceGenerationCurrent(generation))
        co_return;
    std::optional<Json> extra = noteUpdatedExtraOf(&noteMap, false);
    co_await EditServiceImpl::getInstance(spaceId()).notifyNoteUpdated(uuid, std::move(extra));
}

QCoro::Task<> ZorvNoteProvider::clearCache() {
    isCache = false;
    clearNoteCache(uuidKey());
    co_return;
}

// Null reads back as no cache. The sequence entry is left to the caller.
void ZorvNoteProvider::clearNoteCache(const QString &uuid) { configService().writeRaw(cacheKey(uuid), Json()); }

// ---------------------------------------------------------------- load and save

QCoro::Task<> ZorvNoteProvider::fetchContent() {
    // Restored content goes ahead of cache and database and is used once: the next call takes the
    // usual path.
    if (_restoredContent) {
        ZorvNote restored = std::move(*_restoredContent);
        _restoredContent.reset();
        // Nothing to send yet: the flag turns on with the next cache write.
        isCache = false;
        content = copyZorvNote(restored);
        info = copyZorvNote(restored);
        co_return;
    }
    std::optional<ZorvNote> cached;
    try {
        cached = co_await readCache();
    } catch (const std::exception &e) {
        // A damaged cache value must not keep the note from opening: the database
        // copy is loaded, and the value stays until the next cache write.
        LogUtil::print(QStringLiteral("笔记缓存读取失败，从数据库加载: ") + QString::fromUtf8(e.what()));
    }
    if (cached) {
        content = std::move(cached);
        // The cache may hold edits the database lacks, so saveNote must be allowed to send them.
        isCache = true;
        if (content->title)
            info.title = content->title;
        co_return;
    }
    std::optional<ZorvNote> stored = co_await noteService().queryNoteByUuid(info.uuid);
    if (stored) {
        content = std::move(stored);
    } else {
        ZorvNote fresh;
        fresh.userId = currentUserIdNumber();
        fresh.title = noteTitle();
        content = std::move(fresh);
    }
}

QCoro::Task<> ZorvNoteProvider::saveNote() {
    co_await saveNoteForPersistenceGeneration(persistenceGeneration, nullptr);
}

QCoro::Task<> ZorvNoteProvider::saveNoteForPersistenceGeneration(std::int64_t generation,
                                                                 const ZorvNotePersistenceSnapshot *given) {
    // isCache false means there are no cached edits to send.
    if (!isPersistenceGenerationCurrent(generation) || !isCache)
        co_return;
    bool ok = false;
    ZorvNotePersistenceSnapshot snapshot = takeSnapshot(given, &ok);
    if (!ok || !isPersistenceGenerationCurrent(generation))
        co_return;
    // Taken before the user id is filled in, because the cached text was made without that step;
    // the later comparison with the cache would otherwise fail wherever the id differs.
    const std::string comparison = snapshot.note.toJson().dump();
    snapshot.note.userId = currentUserIdNumber();
    if (!isPersistenceGenerationCurrent(generation))
        co_return;
    ZorvNote toSave = snapshot.note;
    const ZorvResponse answer = co_await noteService().updateNote(std::move(toSave));
    // On failure the cache stays, so the edits survive and a later call can send them.
    if (answer.code != 200 || !isPersistenceGenerationCurrent(generation))
        co_return;

    const QString uuid = uuidKey();
    // Edits may have reached the cache during the wait, so it is read again.
    const std::optional<Json> raw = configService().readRaw(cacheKey(uuid));
    const std::string stored = raw && raw->is_string() ? raw->get<std::string>() : std::string();
    const auto cached = cachedSnapshotSequences().constFind(uuid);
    // Without an entry the cache was written by an earlier run (or cleared): it is
    // cleared when it holds exactly what was saved, so it cannot shadow later content.
    const bool noNewerSnapshot =
        cached == cachedSnapshotSequences().constEnd() || *cached <= snapshot.sequence;
    // Having saved 5, a cached 6 is kept. The number alone is not enough: a title change can
    // rewrite the cache under the same 5, and then the text differs.
    if (!noNewerSnapshot || stored != comparison)
        co_return;
    co_await clearCache();
    cachedSnapshotSequences().remove(uuid);
    if (!isPersistenceGenerationCurrent(generation))
        co_return;
    if (answer.data && answer.data->is_object()) {
        const auto id = answer.data->find("id");
        if (id != answer.data->end() && id->is_number_integer())
            snapshot.note.id = id->get<std::int64_t>();
    }
    co_await notifyNoteUpdated(snapshot.note, generation);
}

// Nothing to write here: title and tags travel with the content through the cache and saveNote.
QCoro::Task<> ZorvNoteProvider::updateInfo() { co_return; }

void ZorvNoteProvider::showShareDialog(QWidget *) {
    LogUtil::print(QStringLiteral("分享对话框尚未提供: ") + info.uuid);
}

QCoro::Task<> ZorvNoteProvider::updateTitle(QString title) {
    co_await updateTitleForPersistenceGeneration(std::move(title), persistenceGeneration, nullptr);
}

QCoro::Task<> ZorvNoteProvider::updateTitleForPersistenceGeneration(QString title, std::int64_t generation,
                                                                    const ZorvNotePersistenceSnapshot *given) {
    if (!isPersistenceGenerationCurrent(generation))
        co_return;
    const QString trimmed = title.trimmed();
    bool ok = false;
    // Taken before the title changes; the title is then put into the snapshot itself, so a given
    // one gains just the title and no newer text.
    ZorvNotePersistenceSnapshot snapshot = takeSnapshot(given, &ok);
    info.title = trimmed;
    if (content)
        content->title = trimmed;
    if (ok) {
        snapshot.note.title = trimmed;
        co_await saveCacheForPersistenceGeneration(generation, &snapshot);
    } else {
        co_await notifyNoteUpdated(info, generation);
    }
}

QCoro::Task<> ZorvNoteProvider::setNoteTags(QString tags) {
    info.tags = tags;
    if (content)
        content->tags = tags;
    // Started without waiting, so the caller cannot take the cache write as done when this
    // completes.
    startProviderWork(this, [this] { return saveCache(); });
    co_return;
}

QCoro::Task<> ZorvNoteProvider::setNoteTypeAndContent(QString noteType, QString text) {
    info.noteType = noteType;
    if (content) {
        content->noteType = noteType;
        content->noteContent = text;
    }
    // The order counts: saveCache sets the flag without which saveNote returns at once.
    co_await saveCache();
    co_await saveNote();
}

// ---------------------------------------------------------------- events

std::optional<Json> ZorvNoteProvider::buildNoteUpdatedExtra(const std::optional<ZorvNote> &note, bool restored) {
    if (!note)
        return noteUpdatedExtraOf(nullptr, restored);
    const Json noteMap = note->toJson();
    return noteUpdatedExtraOf(&noteMap, restored);
}

QCoro::Task<> ZorvNoteProvider::notifyNoteUpdated(std::optional<ZorvNote> note, std::int64_t generation) {
    if (!isPersistenceGenerationCurrent(generation))
        co_return;
    // The given note comes first, then the loaded content, then info.
    const ZorvNote &chosen = note ? *note : content ? *content : info;
    std::optional<Json> extra = buildNoteUpdatedExtra(chosen);
    if (!isPersistenceGenerationCurrent(generation))
        co_return;
    co_await EditServiceImpl::getInstance(spaceId()).notifyNoteUpdated(uuidKey(), std::move(extra));
}

QCoro::Task<> ZorvNoteProvider::notifyNoteRestored(ZorvNote note, std::optional<QString> spaceId) {
    const ZorvNote restored = copyZorvNote(note);
    const QString uuid = restored.uuid.trimmed();
    if (uuid.isEmpty())
        co_return;
    // Raised before the cache is cleared, so a write still waiting elsewhere stops at its next
    // check and does not refill the cache.
    revokeNotePersistence(uuid);
    cachedSnapshotSequences().remove(uuid);
    clearNoteCache(uuid);
    std::optional<Json> extra = buildNoteUpdatedExtra(restored, true);
    const QString space = spaceId ? *spaceId : SpaceUtil::getCurrentSpaceId();
    co_await EditServiceImpl::getInstance(space).notifyNoteUpdated(uuid, std::move(extra));
}

// Gets the note out of an event made by notifyNoteRestored; ordinary updates lack "restored" and
// give none. Spaces around either uuid are ignored.
std::optional<ZorvNote> ZorvNoteProvider::restoredSnapshotFromEvent(const QString &uuid,
                                                                    const std::optional<Json> &extra) {
    const QString wanted = uuid.trimmed();
    if (wanted.isEmpty() || !extra || !extra->is_object())
        return std::nullopt;
    const auto restored = extra->find("restored");
    const auto note = extra->find("note");
    if (restored == extra->end() || !restored->is_boolean() || !restored->get<bool>() || note == extra->end() ||
        !note->is_object())
        return std::nullopt;
    // A note that cannot be parsed counts as no restore, so a malformed event does not throw at
    // the listener.
    try {
        ZorvNote read = ZorvNote::fromJson(*note);
        if (read.uuid.trimmed() != wanted)
            return std::nullopt;
        return copyZorvNote(read);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace zorv
