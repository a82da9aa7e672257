#pragma once
// What stands between one open item (a note or a node of a document repository) and the
// editor that shows it: loading, the local cache of unsaved edits, saving through the
// domain services and the edit events that tell other open views. Every content
// controller works on its item only through this interface.
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv {

class TaskServiceImpl;
struct ZorvTask;
struct ZorvNotePersistenceSnapshot;
struct NoteTaskOutline;

namespace mindmap {
class MindMapController;
}

// Rich-text note types: "rich" in any letter case, or a type containing "richtext" or "text".
bool isRichTextNoteType(const QString &type);

class NoteItemProvider : public std::enable_shared_from_this<NoteItemProvider> {
public:
    virtual ~NoteItemProvider();

    // True while the content holds edits that are in the local cache and not yet saved.
    bool isCache = false;
    // Whether the content's cached edits still wait for this provider's save: isCache, unless
    // something saved them for it (a restore of a page's version saves them first).
    virtual bool holdsUnsavedCache() const { return isCache; }
    // Set by a save that stored another record than the editor shows (the editor's work
    // joined with another writer's): the editor reloads; cleared by the next load.
    bool savedOtherThanShown = false;

    // ---- the records, read the same way for both kinds of item ----
    virtual bool hasInfo() const = 0;
    virtual bool hasContent() const = 0;
    // The uuid of the list record; the empty text without one.
    virtual QString infoUuid() const = 0;
    virtual std::optional<QString> infoTags() const = 0;
    virtual std::optional<Moment> infoCreateTime() const = 0;
    virtual std::optional<Moment> infoUpdateTime() const = 0;
    // The stored content text of the content record ("noteContent" / "docNodeContent").
    virtual std::optional<QString> storedContent() const = 0;
    // The item's type ("noteType" / "docNodeType" of the list record); "richtext" when missing.
    virtual QString itemType() const = 0;
    virtual bool isDocumentNode() const = 0;
    // The space whose services the provider uses.
    virtual QString spaceId() const = 0;
    // The version (update time in milliseconds) of the stored row the content is based on;
    // none for content that no stored row was read for.
    virtual std::optional<std::int64_t> baseVersion() const = 0;

    // A note marked deleted (never a document node).
    virtual bool infoDeleted() const { return false; }
    // The searchable text of the content record ("textContent").
    virtual std::optional<QString> searchableText() const = 0;
    // The content record's title as given, the empty text included, without saving.
    virtual void setContentTitle(const QString &title) = 0;

    // Fields an editor produced, set on the content record without saving.
    virtual void setGeneratedFields(const QString &storedContent, const QString &searchableText,
                                    const QString &previewText) = 0;
    // Generated tags: a note sets them on both records and starts a cache write (unless
    // the caller writes the cache next anyway); a document node starts setNoteTags (which
    // writes only changed tags). Neither waits.
    virtual void applyGeneratedTags(const QString &tags, bool startCacheWrite = true) = 0;

    // ---- operations ----
    virtual QCoro::Task<> fetchContent() = 0;
    // For an editor that follows another writer's change: reads the stored row again and takes
    // it as the content only when nothing is unsaved and `stillIdle` holds once it is read
    // (typing that came meanwhile stays on the content it was based on). True when taken.
    virtual QCoro::Task<bool> fetchStoredIfIdle(std::function<bool()> stillIdle) = 0;
    virtual QCoro::Task<> saveCache() = 0;
    virtual QCoro::Task<> saveNote() = 0;
    virtual QCoro::Task<> clearCache() = 0;
    virtual QCoro::Task<> updateInfo() = 0;
    virtual QCoro::Task<> updateTitle(QString title) = 0;
    // Tags as one comma-separated text.
    virtual QCoro::Task<> setNoteTags(QString tags) = 0;
    virtual QCoro::Task<> setNoteTypeAndContent(QString noteType, QString content) = 0;
    virtual QString noteTitle() const = 0;

    // Providers without generations have generation 0: passing 0 runs the plain operation.
    virtual QCoro::Task<> saveCacheForPersistenceGeneration(std::int64_t generation,
                                                            const ZorvNotePersistenceSnapshot *snapshot = nullptr);
    virtual QCoro::Task<> saveNoteForPersistenceGeneration(std::int64_t generation,
                                                           const ZorvNotePersistenceSnapshot *snapshot = nullptr);
    virtual QCoro::Task<> updateTitleForPersistenceGeneration(QString title, std::int64_t generation,
                                                              const ZorvNotePersistenceSnapshot *snapshot = nullptr);

    // A task named after the item with steps from its structure (headings and to-do
    // items of rich text, the outline of block-editor content, the first three levels
    // of a mind map); none when nothing was created.
    QCoro::Task<std::optional<ZorvTask>> createTaskFromContent(mindmap::MindMapController *mindMapEditor,
                                                               std::shared_ptr<const NoteTaskOutline> outline,
                                                               TaskServiceImpl &taskService);
};

} // namespace zorv
