#pragma once
// The provider of one node of a document repository: loads the node's content from the
// local cache "doc.cache.<node uuid>" or the document service, caches edits there and
// saves through the document service, under the open-editor rule of
// note_provider_support.h against the stored page.
#include "parts/editor/provider/note_item_provider.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_shared/json.h"

#include <QStringList>

namespace zorv {

class DocServiceImpl;
struct ProviderEditorFields;

class ZorvDocNoteProvider : public NoteItemProvider {
public:
    // spaceId none: the current space.
    explicit ZorvDocNoteProvider(std::optional<ZorvDocNode> info, std::optional<QString> spaceId = std::nullopt);
    ~ZorvDocNoteProvider() override;

    std::optional<ZorvDocNode> info;
    std::optional<ZorvDocNodeContent> content;

    static QString cacheKey(const QString &uuid) { return QStringLiteral("doc.cache.") + uuid; }

    bool hasInfo() const override { return info.has_value(); }
    bool hasContent() const override { return content.has_value(); }
    std::optional<QString> searchableText() const override { return content ? content->textContent : std::nullopt; }
    void setContentTitle(const QString &title) override {
        if (content)
            content->title = title;
    }
    QString infoUuid() const override { return info ? info->uuid : QString(); }
    std::optional<QString> infoTags() const override { return info ? info->tags : std::nullopt; }
    std::optional<Moment> infoCreateTime() const override { return info ? info->createTime : std::nullopt; }
    std::optional<Moment> infoUpdateTime() const override { return info ? info->updateTime : std::nullopt; }
    std::optional<QString> storedContent() const override;
    QString itemType() const override;
    bool isDocumentNode() const override { return true; }
    QString spaceId() const override;
    std::optional<std::int64_t> baseVersion() const override;
    void setGeneratedFields(const QString &storedContent, const QString &searchableText,
                            const QString &previewText) override;
    void applyGeneratedTags(const QString &tags, bool startCacheWrite = true) override;

    QCoro::Task<> fetchContent() override;
    QCoro::Task<bool> fetchStoredIfIdle(std::function<bool()> stillIdle) override;
    QCoro::Task<std::optional<ZorvDocNodeContent>> readCache();
    QCoro::Task<> saveCache() override;
    QCoro::Task<> saveNote() override;
    QCoro::Task<> clearCache() override;
    QCoro::Task<> updateInfo() override;
    QCoro::Task<> updateTitle(QString title) override;
    QCoro::Task<> setNoteTags(QString tags) override;
    QCoro::Task<> setNoteTypeAndContent(QString noteType, QString content) override;
    QString noteTitle() const override;

    bool holdsUnsavedCache() const override { return isCache && !cacheSavedByRestore(); }

    DocServiceImpl &docService();
    // Saves the cache of a live page of the space that no editor saved (the program ended
    // first), under the open-editor rule; nothing for a page that is not live there.
    static QCoro::Task<> saveLeftoverCache(QString nodeUuid, QString spaceId);
    // Restores a saved version of the page as its content. What its open editors hold and
    // have not saved is saved first (it stays as a version in the history); their cached
    // edits are then no longer theirs to save, and the restored content reaches them as
    // another writer's change, which they follow. None when the version is not the live page's.
    static QCoro::Task<std::optional<ZorvDocNodeContent>> restoreVersion(QString recordUuid, QString nodeUuid,
                                                                         QString spaceId);
    // The fields a page's editor writes.
    static const ProviderEditorFields &editorFields();

private:
    // The content's cached edits were saved (and the cache cleared) by a restore of the
    // page's history since this provider cached them.
    bool cacheSavedByRestore() const;
    // The doc-updated event; with `refresh`, the stored content under "content", for its
    // editors to reload.
    void notifyDocUpdated(const std::optional<ZorvDocNodeContent> &refresh = std::nullopt);
    std::optional<QString> _spaceId;
    // The stored content from now on the base (none: the page had none).
    void setBase(std::optional<ZorvDocNodeContent> base);
    // The stored content the editor's content is based on; none when the page had none. Its
    // map, which each cache write keeps the editor's fields of, is made once per base.
    std::optional<ZorvDocNodeContent> _base;
    std::optional<Json> _baseMap;
    // The node's fields changed here since they were last written (title, tags, kind).
    QStringList _editedInfoFields;
    // The node counted as open, and where.
    QString _openId;
    QString _openSpace;
    // The page's count of restores when this provider last loaded or cached its content.
    std::int64_t _restoreGeneration = 0;
};

// The display form of a title: trimmed, "未命名" when empty.
QString zorvDocTitleDisplayText(const std::optional<QString> &title);

} // namespace zorv
