#pragma once
// The provider of one note: loads it (from a note restored from history, the local
// cache or the database), keeps unsaved edits in the cache key "note.cache.<uuid>" and
// saves through the note service. Persistence generations and numbered snapshots make
// cache writes and saves that were started before a history restore, or that carry an
// older state than the cache already holds, end without effect. Loads and saves follow
// the open-editor rule of note_provider_support.h against the stored row.
#include "parts/editor/provider/note_item_provider.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_shared/json_fwd.h"

class QWidget;

namespace zorv {

class NoteServiceImpl;
struct ProviderEditorFields;

// One numbered state of a note.
struct ZorvNotePersistenceSnapshot {
    ZorvNote note;
    std::int64_t sequence = 0;
};

class ZorvNoteProvider : public NoteItemProvider {
public:
    // spaceId none: the current space.
    explicit ZorvNoteProvider(ZorvNote info, std::optional<ZorvNote> restoredContent = std::nullopt,
                              std::optional<QString> spaceId = std::nullopt);
    ~ZorvNoteProvider() override;

    ZorvNote info;
    std::optional<ZorvNote> content;
    // The note uuid's generation when the provider was made.
    const std::int64_t persistenceGeneration;

    static QString cacheKey(const QString &uuid) { return QStringLiteral("note.cache.") + uuid; }

    bool hasInfo() const override { return true; }
    bool hasContent() const override { return content.has_value(); }
    bool infoDeleted() const override { return info.deleted; }
    std::optional<QString> searchableText() const override { return content ? content->textContent : std::nullopt; }
    void setContentTitle(const QString &title) override {
        if (content)
            content->title = title;
    }
    QString infoUuid() const override { return info.uuid; }
    std::optional<QString> infoTags() const override { return info.tags; }
    std::optional<Moment> infoCreateTime() const override { return info.createTime; }
    std::optional<Moment> infoUpdateTime() const override { return info.updateTime; }
    std::optional<QString> storedContent() const override;
    QString itemType() const override;
    bool isDocumentNode() const override { return false; }
    QString spaceId() const override;
    std::optional<std::int64_t> baseVersion() const override;
    void setGeneratedFields(const QString &storedContent, const QString &searchableText,
                            const QString &previewText) override;
    void applyGeneratedTags(const QString &tags, bool startCacheWrite = true) override;

    QCoro::Task<> fetchContent() override;
    QCoro::Task<bool> fetchStoredIfIdle(std::function<bool()> stillIdle) override;
    QCoro::Task<std::optional<ZorvNote>> readCache();
    QCoro::Task<> saveCache() override;
    QCoro::Task<> saveNote() override;
    QCoro::Task<> clearCache() override;
    QCoro::Task<> updateInfo() override;
    QCoro::Task<> updateTitle(QString title) override;
    QCoro::Task<> setNoteTags(QString tags) override;
    QCoro::Task<> setNoteTypeAndContent(QString noteType, QString content) override;
    QString noteTitle() const override;
    // Sets the content text without saving.
    void setNoteContent(const QString &text);

    QCoro::Task<> saveCacheForPersistenceGeneration(std::int64_t generation,
                                                    const ZorvNotePersistenceSnapshot *snapshot = nullptr) override;
    QCoro::Task<> saveNoteForPersistenceGeneration(std::int64_t generation,
                                                   const ZorvNotePersistenceSnapshot *snapshot = nullptr) override;
    QCoro::Task<> updateTitleForPersistenceGeneration(QString title, std::int64_t generation,
                                                      const ZorvNotePersistenceSnapshot *snapshot = nullptr) override;

    // A new snapshot of the current content; none without content.
    std::optional<ZorvNotePersistenceSnapshot> capturePersistenceSnapshot();
    // True for a note without uuid, or when the generation is the uuid's current one.
    bool isPersistenceGenerationCurrent(std::int64_t generation) const;
    // The platform's temporary folder.
    static QString getAssetsCacheDir();

    // After a history restore wrote a version back: every provider and operation of the
    // note's earlier generation stops at its next check; the cache is cleared and a
    // note-updated event with "refresh" and "restored" is sent.
    static QCoro::Task<> notifyNoteRestored(ZorvNote note, std::optional<QString> spaceId = std::nullopt);
    // The restored note of such an event for the uuid, as a copy; none for anything else.
    static std::optional<ZorvNote> restoredSnapshotFromEvent(const QString &uuid, const std::optional<Json> &extra);
    static void clearNoteCache(const QString &uuid);
    // The extra map of a note-updated event.
    static std::optional<Json> buildNoteUpdatedExtra(const std::optional<ZorvNote> &note, bool restored = false);
    // The current generation of a uuid (0 when never restored).
    static std::int64_t currentPersistenceGeneration(const QString &uuid);
    // Saves the cache of a live note of the space that no editor saved (the program ended
    // first), under the open-editor rule; nothing for a note that is not live there.
    static QCoro::Task<> saveLeftoverCache(QString uuid, QString spaceId);
    // Before a version of the note is restored: what its open editors hold and have not
    // saved reaches the cache (their pending cache writes run) and is saved under the
    // open-editor rule, so that the restore leaves it as a version in the note's history.
    static QCoro::Task<> saveOpenEditsBeforeRestore(QString uuid, QString spaceId);
    // The fields a note's editor writes.
    static const ProviderEditorFields &editorFields();

    NoteServiceImpl &noteService();

private:
    QString uuidKey() const { return info.uuid; }
    ZorvNotePersistenceSnapshot takeSnapshot(const ZorvNotePersistenceSnapshot *given, bool *ok);
    QCoro::Task<> notifyNoteUpdated(std::optional<ZorvNote> note, std::int64_t generation, bool refresh = false);
    // The stored row becomes the content and the base.
    void takeStoredRow(ZorvNote stored);
    // The note as its history version of that update time holds it; none when there is none
    // (for a cache of an earlier version, which kept no base fields).
    QCoro::Task<std::optional<ZorvNote>> historyVersionAt(std::int64_t version);
    // The stored row the content is based on from now on (none: no row).
    void setBase(std::optional<ZorvNote> base);

    std::optional<ZorvNote> _restoredContent;
    std::optional<QString> _spaceId;
    // The stored row the content is based on, and its map, which each cache write keeps the
    // editor's fields of (made once per base, not per keystroke; shared with the cache
    // encodings running on a worker).
    std::optional<ZorvNote> _base;
    std::shared_ptr<const Json> _baseMap;
    // Where the note is counted as open.
    QString _openSpace;
};

// Deep copy through the record's JSON map.
ZorvNote copyZorvNote(const ZorvNote &note);

} // namespace zorv
