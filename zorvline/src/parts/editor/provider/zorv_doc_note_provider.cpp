#include "parts/editor/provider/zorv_doc_note_provider.h"

#include "core/config/config_service.h"
#include "core/lifecycle/pending_writes.h"
#include "features/doc/service/doc_service.h"
#include "core/event/data_change_notifier.h"
#include "core/space/space_util.h"
#include "parts/editor/provider/note_provider_support.h"
#include "zorvline_local/local_zorv_doc_content_service.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QHash>

#include <chrono>
#include <optional>

namespace zorv {
namespace {

// Reads of the stored page a save makes at most while other writers keep committing under it.
constexpr int kPageSaveAttempts = 8;

// Per page uuid, the restores of its history in this process; never stored.
QHash<QString, std::int64_t> &pageRestoreGenerations() {
    static QHash<QString, std::int64_t> table;
    return table;
}

} // namespace

QString zorvDocTitleDisplayText(const std::optional<QString> &title) {
    const QString trimmed = title.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? QStringLiteral("未命名") : trimmed;
}

ZorvDocNoteProvider::ZorvDocNoteProvider(std::optional<ZorvDocNode> info, std::optional<QString> spaceId)
    : info(std::move(info)), _spaceId(std::move(spaceId)) {
    _openId = infoUuid();
    _openSpace = this->spaceId();
    _restoreGeneration = pageRestoreGenerations().value(_openId, 0);
    if (!_openId.isEmpty())
        EditServiceImpl::getInstance(_openSpace).holdOpen(_openId);
}

ZorvDocNoteProvider::~ZorvDocNoteProvider() {
    if (!_openId.isEmpty())
        EditServiceImpl::getInstance(_openSpace).releaseOpen(_openId);
}

const ProviderEditorFields &ZorvDocNoteProvider::editorFields() {
    static const ProviderEditorFields fields{
        {{{"docNodeType", "docNodeContent"},
          {"docNodeType", "docNodeContent", "textContent", "previewContent", "images"}},
         {{"title"}, {"title"}}},
        "tags"};
    return fields;
}

std::optional<std::int64_t> ZorvDocNoteProvider::baseVersion() const {
    return _base ? providerVersionOf(_base->updateTime) : std::nullopt;
}

bool ZorvDocNoteProvider::cacheSavedByRestore() const {
    // Typing cached while the restore saved the cache is still in it, and still this provider's.
    return isCache && content && _restoreGeneration != pageRestoreGenerations().value(infoUuid(), 0) &&
           !providerCacheHolds(cacheKey(infoUuid()), content->toJson());
}

void ZorvDocNoteProvider::setBase(std::optional<ZorvDocNodeContent> base) {
    _baseMap.reset();
    if (base)
        _baseMap = base->toJson();
    _base = std::move(base);
}

QString ZorvDocNoteProvider::spaceId() const { return _spaceId ? *_spaceId : SpaceUtil::getCurrentSpaceId(); }

DocServiceImpl &ZorvDocNoteProvider::docService() { return DocServiceImpl::getInstance(spaceId()); }

std::optional<QString> ZorvDocNoteProvider::storedContent() const {
    if (!content)
        return std::nullopt;
    return content->docNodeContent;
}

QString ZorvDocNoteProvider::itemType() const {
    if (!info || !info->docNodeType)
        return QStringLiteral("richtext");
    return *info->docNodeType;
}

void ZorvDocNoteProvider::setGeneratedFields(const QString &storedContent, const QString &searchableText,
                                             const QString &previewText) {
    if (!content)
        return;
    content->docNodeContent = storedContent;
    content->textContent = searchableText;
    content->previewContent = previewText;
}

void ZorvDocNoteProvider::applyGeneratedTags(const QString &tags, bool) {
    startProviderWork(this, [this, tags] { return setNoteTags(tags); });
}

QString ZorvDocNoteProvider::noteTitle() const {
    if (info && info->title)
        return zorvDocTitleDisplayText(info->title);
    return zorvDocTitleDisplayText(content ? content->title : std::nullopt);
}

void ZorvDocNoteProvider::notifyDocUpdated(const std::optional<ZorvDocNodeContent> &refresh) {
    const QString uuid = infoUuid();
    const QString space = spaceId();
    std::optional<Json> extra;
    if (refresh) {
        Json map = Json::object();
        map["refresh"] = true;
        map["content"] = refresh->toJson();
        extra = std::move(map);
    }
    fireAndForget([uuid, space, extra]() { return EditServiceImpl::getInstance(space).notifyDocUpdated(uuid, extra); });
}

QCoro::Task<std::optional<ZorvDocNodeContent>> ZorvDocNoteProvider::readCache() {
    const std::optional<ProviderCacheEntry> entry = readProviderCache(cacheKey(infoUuid()));
    if (!entry)
        co_return std::nullopt;
    co_return ZorvDocNodeContent::fromJson(entry->record);
}

QCoro::Task<> ZorvDocNoteProvider::fetchContent() {
    savedOtherThanShown = false;
    _restoreGeneration = pageRestoreGenerations().value(infoUuid(), 0);
    std::optional<ProviderCacheEntry> cached;
    try {
        cached = readProviderCache(cacheKey(infoUuid()));
        if (cached)
            (void)ZorvDocNodeContent::fromJson(cached->record);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("文档缓存读取失败，从数据库加载: ") + QString::fromUtf8(e.what()));
        cached.reset();
    }
    std::optional<ZorvDocNodeContent> stored = co_await docService().queryNodeContent(infoUuid());
    setBase(stored);
    if (cached) {
        ZorvDocNodeContent typed = ZorvDocNodeContent::fromJson(cached->record);
        // A cache that names no base is taken as based on the page it shadows. One based on an
        // older page than the stored one is joined with that page now, as its save would, over
        // the base fields the cache kept (a cache of an earlier version kept none: then every
        // field it differs in counts as its own).
        if (stored && cached->namesBase && cached->base != providerVersionOf(stored->updateTime)) {
            const ProviderRowMerge merged =
                mergeOverChangedRow(cached->baseRow, typed.toJson(), *_baseMap, editorFields());
            typed = ZorvDocNodeContent::fromJson(merged.row);
            // The cache holds the joined state from now on, based on the stored page.
            writeProviderCache(cacheKey(infoUuid()), typed.toJson(), _baseMap, editorFields());
            if (merged.conflict) {
                co_await docService().keepDocNodeContentVersion(*stored);
                showNoteProviderNotice(QStringLiteral("文档已在别处修改，另一版本已保存在历史版本中"));
            }
        }
        content = std::move(typed);
        isCache = true;
        if (content->title && info)
            info->title = content->title;
        co_return;
    }
    if (stored) {
        content = std::move(stored);
        co_return;
    }
    ZorvDocNodeContent fresh;
    fresh.userId = currentUserIdNumber();
    fresh.docNodeId = infoUuid();
    fresh.docNodeType = QStringLiteral("richtext");
    fresh.title = noteTitle();
    content = std::move(fresh);
}

QCoro::Task<bool> ZorvDocNoteProvider::fetchStoredIfIdle(std::function<bool()> stillIdle) {
    std::optional<ZorvDocNodeContent> stored = co_await docService().queryNodeContent(infoUuid());
    if (!stored || holdsUnsavedCache() || !stillIdle())
        co_return false;
    // Cached edits a restore saved are in the history: the stored content replaces them.
    isCache = false;
    _restoreGeneration = pageRestoreGenerations().value(infoUuid(), 0);
    savedOtherThanShown = false;
    setBase(stored);
    content = std::move(stored);
    // The title the editor shows is the node's: a restored or renamed page brings its own.
    if (content->title && info)
        info->title = content->title;
    co_return true;
}

QCoro::Task<> ZorvDocNoteProvider::saveLeftoverCache(QString nodeUuid, QString spaceId) {
    if (nodeUuid.isEmpty())
        co_return;
    const std::optional<ZorvDocNode> node = co_await DocServiceImpl::getInstance(spaceId).queryNode(nodeUuid);
    if (!node)
        co_return; // not a live page of this space: the value stays for the space it belongs to
    auto provider = std::make_shared<ZorvDocNoteProvider>(*node, spaceId);
    co_await provider->fetchContent();
    if (provider->isCache)
        co_await provider->saveNote();
}

QCoro::Task<std::optional<ZorvDocNodeContent>> ZorvDocNoteProvider::restoreVersion(QString recordUuid, QString nodeUuid,
                                                                                     QString spaceId) {
    if (nodeUuid.isEmpty())
        co_return std::nullopt;
    // Held-back edits of open editors reach the cache, and the cache is saved under the
    // open-editor rule: the restore then leaves them in the page's history.
    co_await PendingWrites::instance().flushAll(std::chrono::seconds(10));
    co_await saveLeftoverCache(nodeUuid, spaceId);
    pageRestoreGenerations()[nodeUuid] += 1;
    std::optional<ZorvDocNodeContent> restored =
        co_await DocServiceImpl::getInstance(spaceId).restoreDocNodeContentVersion(recordUuid, nodeUuid);
    co_return restored;
}

QCoro::Task<> ZorvDocNoteProvider::saveCache() {
    if (!content)
        co_return;
    // What is cached from now on waits for this provider's save, restore or not.
    _restoreGeneration = pageRestoreGenerations().value(infoUuid(), 0);
    isCache = true;
    writeProviderCache(cacheKey(infoUuid()), content->toJson(), _baseMap, editorFields());
    notifyDocUpdated();
}

QCoro::Task<> ZorvDocNoteProvider::clearCache() {
    isCache = false;
    configService().writeRaw(cacheKey(infoUuid()), Json());
    co_return;
}

QCoro::Task<> ZorvDocNoteProvider::saveNote() {
    if (!content || !isCache)
        co_return;
    if (cacheSavedByRestore()) {
        // A restore saved these edits before it wrote the page: writing them again would undo it.
        isCache = false;
        co_return;
    }
    // What the cache holds of this state: only that is cleared after the save, so that
    // typing cached while the save runs stays for the next one.
    const Json cachedForm = content->toJson();
    content->title = noteTitle();
    if (info) {
        content->docGroupId = info->docGroupId;
        content->docRepoId = info->docRepoId;
        content->docType = info->docType;
        content->docNodeType = info->docNodeType;
    }
    content->userId = currentUserIdNumber();
    const Json ours = content->toJson();
    const QString uuid = infoUuid();
    const QString key = cacheKey(uuid);
    auto clearWhenHeld = [this, key, &cachedForm]() -> bool {
        if (!providerCacheHolds(key, cachedForm))
            return false;
        isCache = false;
        configService().writeRaw(key, Json());
        return true;
    };

    // The page as stored when the save writes: a page deleted meanwhile (alone or with its
    // group) stays deleted, and a newer stored content is never written over blindly; one another
    // writer (a sync merge) committed after the read is read again and joined, as one found
    // changed at the read is.
    ZorvDocNodeContent toSave;
    bool otherThanShown = false;
    bool conflict = false;
    ZorvResponse answer;
    for (int attempt = 1;; ++attempt) {
        const std::optional<ZorvDocNode> node = co_await docService().queryNode(uuid);
        std::optional<ZorvDocNodeContent> stored;
        if (node)
            stored = co_await docService().queryNodeContent(uuid);
        if (!node || (!stored && _base)) {
            const bool typed = !_baseMap || editorFieldsDiffer(ours, *_baseMap, editorFields());
            clearWhenHeld();
            if (typed)
                showNoteProviderNotice(QStringLiteral("文档已被删除，未保存的修改没有写入"));
            co_return;
        }
        toSave = ZorvDocNodeContent::fromJson(ours);
        otherThanShown = false;
        conflict = false;
        if (stored && (!_base || providerVersionOf(stored->updateTime) != baseVersion())) {
            const ProviderRowMerge merged = mergeOverChangedRow(_baseMap, ours, stored->toJson(), editorFields());
            toSave = ZorvDocNodeContent::fromJson(merged.row);
            toSave.userId = currentUserIdNumber();
            otherThanShown = editorFieldsDiffer(merged.row, ours, editorFields());
            if (merged.conflict) {
                // The other version stays as a saved version of the page, older than the save's.
                co_await docService().keepDocNodeContentVersion(*stored);
                conflict = true;
            }
        }
        const std::optional<Moment> read = stored ? stored->updateTime : std::nullopt;
        answer = co_await docService().updateDocNodeContentOver(toSave, read, this);
        if (answer.code != LocalZorvDocContentService::kChangedSinceRead)
            break;
        if (attempt == kPageSaveAttempts)
            co_return; // still changing under it: the typing stays in the cache for the next save
    }
    if (answer.code != 200)
        co_return;
    if (conflict)
        showNoteProviderNotice(QStringLiteral("文档已在别处修改，另一版本已保存在历史版本中"));
    if (const std::optional<Moment> written = providerWrittenTime(answer))
        toSave.updateTime = written;
    setBase(toSave);
    if (otherThanShown)
        savedOtherThanShown = true;
    clearWhenHeld();
    if (content && answer.data && answer.data->is_object()) {
        const auto id = answer.data->find("id");
        if (id != answer.data->end() && id->is_number_integer())
            content->id = id->get<std::int64_t>();
    }
    if (otherThanShown)
        notifyDocUpdated(toSave);
    else
        notifyDocUpdated();
}

QCoro::Task<> ZorvDocNoteProvider::updateInfo() {
    // Only what was changed here is written, over the node as stored: the node held since the
    // page opened may be older than a change made elsewhere (a move, a rename on another
    // device), and a page deleted elsewhere stays deleted.
    if (!info || _editedInfoFields.isEmpty())
        co_return;
    const QStringList fields = _editedInfoFields;
    const ZorvDocNode values = *info;
    // A page switch may drop the provider while the write runs (it is started without waiting).
    const std::shared_ptr<NoteItemProvider> keep = weak_from_this().lock();
    const std::optional<ZorvDocNode> stored = co_await docService().updateDocNodeFields(values, fields);
    for (const QString &f : fields)
        _editedInfoFields.removeAll(f);
    if (!stored) {
        showNoteProviderNotice(DocServiceImpl::nodeDeletedNotice());
        co_return;
    }
    if (info && info->uuid == stored->uuid)
        *info = *stored;
}

QCoro::Task<> ZorvDocNoteProvider::updateTitle(QString title) {
    const QString display = zorvDocTitleDisplayText(title);
    const bool nodeHolds = info && info->title == display;
    const bool contentHolds = content && content->title == display;
    if (nodeHolds && contentHolds)
        co_return;
    if (info) {
        info->title = display;
        _editedInfoFields.append(QStringLiteral("title"));
    }
    if (content)
        content->title = display;
    co_await updateInfo();
}

QCoro::Task<> ZorvDocNoteProvider::setNoteTags(QString tags) {
    if (!info || info->tags == tags)
        co_return;
    info->tags = tags;
    _editedInfoFields.append(QStringLiteral("tags"));
    if (content)
        content->tags = tags;
    co_await updateInfo();
}

QCoro::Task<> ZorvDocNoteProvider::setNoteTypeAndContent(QString noteType, QString text) {
    if (info) {
        info->docNodeType = noteType;
        _editedInfoFields.append(QStringLiteral("docNodeType"));
    }
    if (content) {
        content->docNodeType = noteType;
        content->docNodeContent = text;
    }
    co_await saveCache();
    co_await saveNote();
}

} // namespace zorv
