#include "parts/editor/provider/zorv_note_provider.h"

#include "core/config/config_service.h"
#include "core/lifecycle/pending_writes.h"
#include "core/event/data_change_notifier.h"
#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "core/utils/current_user.h"
#include "parts/editor/provider/note_provider_support.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/outside_json.h"

#include <QHash>
#include <QStandardPaths>

namespace zorv {
namespace {

// Reads of the stored row a save makes at most while other writers keep committing under it.
constexpr int kNoteSaveAttempts = 8;

// Process-wide, keyed by the note uuid (the empty text without one); never stored.
QHash<QString, std::int64_t> &persistenceGenerations() {
    static QHash<QString, std::int64_t> table;
    return table;
}
QHash<QString, std::int64_t> &nextSnapshotSequences() {
    static QHash<QString, std::int64_t> table;
    return table;
}
QHash<QString, std::int64_t> &cachedSnapshotSequences() {
    static QHash<QString, std::int64_t> table;
    return table;
}

void revokeNotePersistence(const QString &uuid) { persistenceGenerations()[uuid] += 1; }

} // namespace

// A record holds values only (texts share their buffers copy-on-write), so a copy shares
// nothing that a later change of either side could reach: it is as deep as a copy made
// through the JSON map, without encoding a large note twice on every keystroke.
ZorvNote copyZorvNote(const ZorvNote &note) { return note; }

ZorvNoteProvider::ZorvNoteProvider(ZorvNote info, std::optional<ZorvNote> restoredContent,
                                   std::optional<QString> spaceId)
    : info(std::move(info)), persistenceGeneration(currentPersistenceGeneration(this->info.uuid)),
      _spaceId(std::move(spaceId)) {
    if (restoredContent)
        _restoredContent = copyZorvNote(*restoredContent);
    _openSpace = this->spaceId();
    if (!uuidKey().isEmpty())
        EditServiceImpl::getInstance(_openSpace).holdOpen(uuidKey());
}

ZorvNoteProvider::~ZorvNoteProvider() {
    if (!uuidKey().isEmpty())
        EditServiceImpl::getInstance(_openSpace).releaseOpen(uuidKey());
}

const ProviderEditorFields &ZorvNoteProvider::editorFields() {
    static const ProviderEditorFields fields{
        {{{"noteType", "noteContent"}, {"noteType", "noteContent", "textContent", "previewContent", "images"}},
         {{"title"}, {"title"}}},
        "tags"};
    return fields;
}

std::optional<std::int64_t> ZorvNoteProvider::baseVersion() const {
    return _base ? providerVersionOf(_base->updateTime) : std::nullopt;
}

void ZorvNoteProvider::setBase(std::optional<ZorvNote> base) {
    _baseMap.reset();
    if (base)
        _baseMap = std::make_shared<const Json>(base->toJson());
    _base = std::move(base);
}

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
    if (uuid.isEmpty())
        return true;
    return generation == currentPersistenceGeneration(uuid);
}

std::optional<ZorvNotePersistenceSnapshot> ZorvNoteProvider::capturePersistenceSnapshot() {
    if (!content)
        return std::nullopt;
    std::int64_t &next = nextSnapshotSequences()[uuidKey()];
    next += 1;
    return ZorvNotePersistenceSnapshot{copyZorvNote(*content), next};
}

ZorvNotePersistenceSnapshot ZorvNoteProvider::takeSnapshot(const ZorvNotePersistenceSnapshot *given, bool *ok) {
    if (given) {
        *ok = true;
        return ZorvNotePersistenceSnapshot{copyZorvNote(given->note), given->sequence};
    }
    std::optional<ZorvNotePersistenceSnapshot> captured = capturePersistenceSnapshot();
    *ok = captured.has_value();
    return captured ? std::move(*captured) : ZorvNotePersistenceSnapshot{};
}

// ---------------------------------------------------------------- cache

QCoro::Task<std::optional<ZorvNote>> ZorvNoteProvider::readCache() {
    const std::optional<ProviderCacheEntry> entry = readProviderCache(cacheKey(uuidKey()));
    if (!entry)
        co_return std::nullopt;
    co_return ZorvNote::fromJson(entry->record);
}

QCoro::Task<> ZorvNoteProvider::saveCache() {
    co_await saveCacheForPersistenceGeneration(persistenceGeneration, nullptr);
}

QCoro::Task<> ZorvNoteProvider::saveCacheForPersistenceGeneration(std::int64_t generation,
                                                                  const ZorvNotePersistenceSnapshot *given) {
    if (!isPersistenceGenerationCurrent(generation))
        co_return;
    bool ok = false;
    ZorvNotePersistenceSnapshot snapshot = takeSnapshot(given, &ok);
    if (!ok || !isPersistenceGenerationCurrent(generation))
        co_return;
    const QString uuid = uuidKey();
    const auto cached = cachedSnapshotSequences().constFind(uuid);
    if (cached != cachedSnapshotSequences().constEnd() && snapshot.sequence < *cached)
        co_return; // an older state never overwrites a newer one
    isCache = true;
    // The snapshot is claimed before it is encoded: an older one started meanwhile is dropped
    // above, and this one is dropped below when a newer one (or a clear) came while it ran.
    const std::int64_t sequence = snapshot.sequence;
    cachedSnapshotSequences()[uuid] = sequence;
    // Encoding a large note takes far longer than a frame: the record's map, the cache text
    // and the event's copies are made on a worker from the snapshot, which shares nothing
    // that the editor changes.
    struct Encoded {
        std::string text;
        std::optional<Json> extra;
    };
    std::function<std::shared_ptr<Encoded>()> encode = [note = std::move(snapshot.note), base = _baseMap]() {
        auto out = std::make_shared<Encoded>();
        Json noteMap = note.toJson();
        out->text = encodeProviderCache(noteMap, base.get(), editorFields());
        out->extra = noteUpdatedEventExtra(&noteMap, false);
        releaseOnWorker(std::move(noteMap));
        return out;
    };
    std::shared_ptr<Encoded> encoded = co_await onWorker(std::move(encode));
    const auto claimed = cachedSnapshotSequences().constFind(uuid);
    if (claimed == cachedSnapshotSequences().constEnd() || *claimed != sequence ||
        !isPersistenceGenerationCurrent(generation)) {
        releaseOnWorker(std::move(encoded));
        co_return;
    }
    storeEncodedProviderCache(cacheKey(uuid), std::move(encoded->text));
    std::optional<Json> extra = std::move(encoded->extra);
    releaseOnWorker(std::move(encoded));
    co_await EditServiceImpl::getInstance(spaceId()).notifyNoteUpdated(uuid, std::move(extra));
}

QCoro::Task<> ZorvNoteProvider::clearCache() {
    isCache = false;
    clearNoteCache(uuidKey());
    co_return;
}

void ZorvNoteProvider::clearNoteCache(const QString &uuid) { configService().writeRaw(cacheKey(uuid), Json()); }

// ---------------------------------------------------------------- load and save

QCoro::Task<> ZorvNoteProvider::fetchContent() {
    savedOtherThanShown = false;
    if (_restoredContent) {
        ZorvNote restored = std::move(*_restoredContent);
        _restoredContent.reset();
        isCache = false;
        content = copyZorvNote(restored);
        info = copyZorvNote(restored);
        setBase(copyZorvNote(restored)); // the restore wrote it as the row
        co_return;
    }
    std::optional<ProviderCacheEntry> cached;
    try {
        cached = readProviderCache(cacheKey(uuidKey()));
        if (cached)
            (void)ZorvNote::fromJson(cached->record);
    } catch (const std::exception &e) {
        // A damaged cache value must not keep the note from opening: the database
        // copy is loaded, and the value stays until the next cache write.
        LogUtil::print(QStringLiteral("笔记缓存读取失败，从数据库加载: ") + QString::fromUtf8(e.what()));
        cached.reset();
    }
    std::optional<ZorvNote> stored = co_await noteService().queryNoteByUuid(info.uuid);
    if (cached) {
        ZorvNote typed = ZorvNote::fromJson(cached->record);
        isCache = true;
        // A cache that names no base is taken as based on the row it shadows. One based on an
        // older row than the stored one is joined with that row now, as its save would.
        if (stored && cached->namesBase && cached->base != providerVersionOf(stored->updateTime)) {
            // The base's fields come with the cache; one of an earlier version names only the
            // base's time, which the history may hold.
            std::optional<Json> base = cached->baseRow;
            if (!base && cached->base) {
                const std::optional<ZorvNote> version = co_await historyVersionAt(*cached->base);
                if (version)
                    base = version->toJson();
            }
            const Json storedMap = stored->toJson();
            const ProviderRowMerge merged = mergeOverChangedRow(base, typed.toJson(), storedMap, editorFields());
            typed = ZorvNote::fromJson(merged.row);
            // The cache holds the joined state from now on, based on the stored row.
            writeProviderCache(cacheKey(uuidKey()), typed.toJson(), storedMap, editorFields());
            if (merged.conflict)
                showNoteProviderNotice(QStringLiteral("笔记已在别处修改，另一版本已保存在历史版本中"));
        }
        setBase(stored);
        content = std::move(typed);
        if (content->title)
            info.title = content->title;
        if (content->tags)
            info.tags = content->tags;
        co_return;
    }
    if (stored) {
        takeStoredRow(std::move(*stored));
    } else {
        setBase(std::nullopt);
        ZorvNote fresh;
        fresh.userId = currentUserIdNumber();
        fresh.title = noteTitle();
        content = std::move(fresh);
    }
}

void ZorvNoteProvider::takeStoredRow(ZorvNote stored) {
    setBase(stored);
    // The list record the note was opened with may be of another version than the row (a
    // reload after another writer's change): then the editor's title and tags come from the row.
    if (providerVersionOf(stored.updateTime) != providerVersionOf(info.updateTime)) {
        info.title = stored.title;
        info.tags = stored.tags;
        info.updateTime = stored.updateTime;
    }
    content = std::move(stored);
}

QCoro::Task<bool> ZorvNoteProvider::fetchStoredIfIdle(std::function<bool()> stillIdle) {
    std::optional<ZorvNote> stored = co_await noteService().queryNoteByUuid(info.uuid);
    if (!stored || isCache || !stillIdle())
        co_return false;
    savedOtherThanShown = false;
    takeStoredRow(std::move(*stored));
    co_return true;
}

QCoro::Task<std::optional<ZorvNote>> ZorvNoteProvider::historyVersionAt(std::int64_t version) {
    NoteServiceImpl &notes = noteService();
    const QList<ZorvNoteRecord> records = co_await notes.queryNoteRecords(uuidKey());
    for (const ZorvNoteRecord &listed : records) {
        if (providerVersionOf(listed.updateTime) != version)
            continue;
        const std::optional<ZorvNoteRecord> record = co_await notes.queryNoteRecord(listed.uuid);
        if (!record)
            co_return std::nullopt;
        ZorvNote note;
        note.uuid = uuidKey();
        note.title = record->title;
        note.tags = record->tags;
        note.noteType = record->noteType;
        note.noteContent = record->noteContent;
        note.textContent = record->textContent;
        note.images = record->images;
        note.updateTime = record->updateTime;
        co_return note;
    }
    co_return std::nullopt;
}

QCoro::Task<> ZorvNoteProvider::saveOpenEditsBeforeRestore(QString uuid, QString spaceId) {
    co_await PendingWrites::instance().flushAll(std::chrono::seconds(10));
    co_await saveLeftoverCache(uuid, spaceId);
}

QCoro::Task<> ZorvNoteProvider::saveLeftoverCache(QString uuid, QString spaceId) {
    if (uuid.isEmpty())
        co_return;
    const std::optional<ZorvNote> stored = co_await NoteServiceImpl::getInstance(spaceId).queryNoteByUuid(uuid);
    if (!stored)
        co_return; // not a live note of this space: the value stays for the space it belongs to
    auto provider = std::make_shared<ZorvNoteProvider>(*stored, std::nullopt, spaceId);
    co_await provider->fetchContent();
    if (provider->isCache)
        co_await provider->saveNote();
}

QCoro::Task<> ZorvNoteProvider::saveNote() {
    co_await saveNoteForPersistenceGeneration(persistenceGeneration, nullptr);
}

QCoro::Task<> ZorvNoteProvider::saveNoteForPersistenceGeneration(std::int64_t generation,
                                                                 const ZorvNotePersistenceSnapshot *given) {
    if (!isPersistenceGenerationCurrent(generation) || !isCache)
        co_return;
    bool ok = false;
    ZorvNotePersistenceSnapshot snapshot = takeSnapshot(given, &ok);
    if (!ok || !isPersistenceGenerationCurrent(generation))
        co_return;
    const Json comparison = snapshot.note.toJson();
    const QString uuid = uuidKey();
    // Without an entry the cache was written by an earlier run (or cleared): it is
    // cleared when it holds exactly what was saved, so it cannot shadow later content.
    auto clearWhenHeld = [uuid, &comparison, &snapshot, this]() -> bool {
        const auto cached = cachedSnapshotSequences().constFind(uuid);
        const bool noNewerSnapshot = cached == cachedSnapshotSequences().constEnd() || *cached <= snapshot.sequence;
        if (!noNewerSnapshot || !providerCacheHolds(cacheKey(uuid), comparison))
            return false;
        isCache = false;
        clearNoteCache(uuid);
        cachedSnapshotSequences().remove(uuid);
        return true;
    };

    // The save writes over the row as it is stored when it writes, never over a newer one
    // blindly: a row another writer (a sync merge) committed after the read is read again and
    // joined, as one found changed at the read is.
    ZorvNote toSave;
    bool conflict = false;
    bool otherThanShown = false;
    ZorvResponse answer;
    for (int attempt = 1;; ++attempt) {
        const std::optional<ZorvNote> stored = co_await noteService().queryNoteByUuid(uuid);
        if (!isPersistenceGenerationCurrent(generation))
            co_return;
        if (!stored) {
            // Deleted meanwhile (here or on another device): it stays deleted, nothing is written.
            const bool typed = !_baseMap || editorFieldsDiffer(comparison, *_baseMap, editorFields());
            clearWhenHeld();
            if (typed)
                showNoteProviderNotice(QStringLiteral("笔记已被删除，未保存的修改没有写入"));
            co_return;
        }
        toSave = snapshot.note;
        conflict = false;
        otherThanShown = false;
        if (!_base || providerVersionOf(stored->updateTime) != baseVersion()) {
            const std::optional<Json> base = _baseMap ? std::optional<Json>(*_baseMap) : std::nullopt;
            const ProviderRowMerge merged = mergeOverChangedRow(base, comparison, stored->toJson(), editorFields());
            toSave = ZorvNote::fromJson(merged.row);
            conflict = merged.conflict;
            otherThanShown = editorFieldsDiffer(merged.row, comparison, editorFields());
        }
        toSave.userId = currentUserIdNumber();
        if (!isPersistenceGenerationCurrent(generation))
            co_return;
        ZorvNote writing = toSave;
        answer = co_await noteService().updateNoteOver(std::move(writing), stored->updateTime, this);
        if (answer.code != LocalZorvNoteService::kChangedSinceRead)
            break;
        if (attempt == kNoteSaveAttempts)
            co_return; // still changing under it: the typing stays in the cache for the next save
    }
    if (answer.code != 200 || !isPersistenceGenerationCurrent(generation))
        co_return;
    if (const std::optional<Moment> written = providerWrittenTime(answer))
        toSave.updateTime = written;
    setBase(toSave);
    if (otherThanShown)
        savedOtherThanShown = true;
    if (conflict)
        showNoteProviderNotice(QStringLiteral("笔记已在别处修改，另一版本已保存在历史版本中"));

    if (!clearWhenHeld())
        co_return;
    if (!isPersistenceGenerationCurrent(generation))
        co_return;
    ZorvNote saved = otherThanShown ? toSave : snapshot.note;
    if (answer.data && answer.data->is_object()) {
        const auto id = answer.data->find("id");
        if (id != answer.data->end() && id->is_number_integer())
            saved.id = id->get<std::int64_t>();
    }
    // A save that stored more than the editor shows tells it to reload, like another writer.
    co_await notifyNoteUpdated(saved, generation, otherThanShown);
}

QCoro::Task<> ZorvNoteProvider::updateInfo() { co_return; }

QCoro::Task<> ZorvNoteProvider::updateTitle(QString title) {
    co_await updateTitleForPersistenceGeneration(std::move(title), persistenceGeneration, nullptr);
}

QCoro::Task<> ZorvNoteProvider::updateTitleForPersistenceGeneration(QString title, std::int64_t generation,
                                                                    const ZorvNotePersistenceSnapshot *given) {
    if (!isPersistenceGenerationCurrent(generation))
        co_return;
    const QString trimmed = title.trimmed();
    bool ok = false;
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
    startProviderWork(this, [this] { return saveCache(); });
    co_return;
}

QCoro::Task<> ZorvNoteProvider::setNoteTypeAndContent(QString noteType, QString text) {
    info.noteType = noteType;
    if (content) {
        content->noteType = noteType;
        content->noteContent = text;
    }
    co_await saveCache();
    co_await saveNote();
}

// ---------------------------------------------------------------- events

std::optional<Json> ZorvNoteProvider::buildNoteUpdatedExtra(const std::optional<ZorvNote> &note, bool restored) {
    if (!note)
        return noteUpdatedEventExtra(nullptr, restored, restored);
    const Json noteMap = note->toJson();
    return noteUpdatedEventExtra(&noteMap, restored, restored);
}

QCoro::Task<> ZorvNoteProvider::notifyNoteUpdated(std::optional<ZorvNote> note, std::int64_t generation,
                                                  bool refresh) {
    if (!isPersistenceGenerationCurrent(generation))
        co_return;
    const ZorvNote &chosen = note ? *note : content ? *content : info;
    const Json noteMap = chosen.toJson();
    std::optional<Json> extra = noteUpdatedEventExtra(&noteMap, refresh);
    if (!isPersistenceGenerationCurrent(generation))
        co_return;
    co_await EditServiceImpl::getInstance(spaceId()).notifyNoteUpdated(uuidKey(), std::move(extra));
}

QCoro::Task<> ZorvNoteProvider::notifyNoteRestored(ZorvNote note, std::optional<QString> spaceId) {
    const ZorvNote restored = copyZorvNote(note);
    const QString uuid = restored.uuid.trimmed();
    if (uuid.isEmpty())
        co_return;
    revokeNotePersistence(uuid);
    cachedSnapshotSequences().remove(uuid);
    clearNoteCache(uuid);
    std::optional<Json> extra = buildNoteUpdatedExtra(restored, true);
    const QString space = spaceId ? *spaceId : SpaceUtil::getCurrentSpaceId();
    co_await EditServiceImpl::getInstance(space).notifyNoteUpdated(uuid, std::move(extra));
}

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
