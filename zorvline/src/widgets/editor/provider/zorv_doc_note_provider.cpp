/*
 * Loads, caches and saves one document node for an editor. The node's info and its content are
 * separate records that repeat the title, type and tags, so the setters change both. fetchContent
 * takes the cache first, then the database, then a new record; saveCache writes the edited content
 * locally and sets isCache, and saveNote sends it to the document service and clears the cache
 * once that succeeded. Title and tags bypass this path and go out at once through updateInfo.
 */
#include "widgets/editor/provider/zorv_doc_note_provider.h"

#include "config/config_service.h"
#include "service/doc/doc_service.h"
#include "service/event/data_change_notifier.h"
#include "service/space/space_util.h"
#include "widgets/editor/provider/note_provider_support.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"

namespace zorv {

QString zorvDocTitleDisplayText(const std::optional<QString> &title) {
    // No title, an empty one and one of spaces alone all give the placeholder.
    const QString trimmed = title.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? QStringLiteral("未命名") : trimmed;
}

ZorvDocNoteProvider::ZorvDocNoteProvider(std::optional<ZorvDocNode> info, std::optional<QString> spaceId)
    : info(std::move(info)), _spaceId(std::move(spaceId)) {}

ZorvDocNoteProvider::~ZorvDocNoteProvider() = default;

// Without a fixed space the current one is read on each call, so it can change during the
// provider's life.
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
    // The node's title wins even when blank: it then shows the placeholder, not the content's
    // title.
    if (info && info->title)
        return zorvDocTitleDisplayText(info->title);
    return zorvDocTitleDisplayText(content ? content->title : std::nullopt);
}

void ZorvDocNoteProvider::notifyDocUpdated() {
    // Taken by value, so the started work does not need the provider.
    const QString uuid = infoUuid();
    const QString space = spaceId();
    fireAndForget([uuid, space]() { return EditServiceImpl::getInstance(space).notifyDocUpdated(uuid); });
}

QCoro::Task<std::optional<ZorvDocNodeContent>> ZorvDocNoteProvider::readCache() {
    const std::optional<Json> parsed = readProviderCache(cacheKey(infoUuid()));
    if (!parsed)
        co_return std::nullopt;
    co_return ZorvDocNodeContent::fromJson(*parsed);
}

QCoro::Task<> ZorvDocNoteProvider::fetchContent() {
    std::optional<ZorvDocNodeContent> cached;
    try {
        cached = co_await readCache();
    } catch (const std::exception &e) {
        // A value that cannot be read counts as no cache, and loading goes on.
        LogUtil::print(QStringLiteral("文档缓存读取失败，从数据库加载: ") + QString::fromUtf8(e.what()));
    }
    if (cached) {
        content = std::move(cached);
        isCache = true;
        // noteTitle prefers the node, so without this saveNote would put the node's title over the
        // cached one.
        if (content->title && info)
            info->title = content->title;
        co_return;
    }
    std::optional<ZorvDocNodeContent> stored = co_await docService().queryNodeContent(infoUuid());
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

QCoro::Task<> ZorvDocNoteProvider::saveCache() {
    if (!content)
        co_return;
    isCache = true;
    // Stored as JSON text inside a JSON string, the form readProviderCache accepts.
    configService().writeRaw(cacheKey(infoUuid()), Json(QString::fromStdString(content->toJson().dump())));
    notifyDocUpdated();
}

QCoro::Task<> ZorvDocNoteProvider::clearCache() {
    isCache = false;
    // Null reads back as no cache.
    configService().writeRaw(cacheKey(infoUuid()), Json());
    co_return;
}

QCoro::Task<> ZorvDocNoteProvider::saveNote() {
    // isCache means there are edits to send: saveCache has run or the cache was loaded.
    if (!content || !isCache)
        co_return;
    content->title = noteTitle();
    if (info) {
        content->docGroupId = info->docGroupId;
        content->docRepoId = info->docRepoId;
        content->docType = info->docType;
        content->docNodeType = info->docNodeType;
    }
    content->userId = currentUserIdNumber();
    const ZorvResponse answer = co_await docService().updateDocNodeContent(*content);
    // On failure the cache and isCache stay, so a later saveNote sends the content again.
    if (answer.code != 200)
        co_return;
    co_await clearCache();
    // Content is tested again, as it may have changed during the waits.
    if (content && answer.data && answer.data->is_object()) {
        const auto id = answer.data->find("id");
        if (id != answer.data->end() && id->is_number_integer())
            content->id = id->get<std::int64_t>();
    }
    notifyDocUpdated();
}

QCoro::Task<> ZorvDocNoteProvider::updateInfo() {
    if (!info)
        co_return;
    co_await docService().updateDocNode(*info);
}

QCoro::Task<> ZorvDocNoteProvider::updateTitle(QString title) {
    const QString display = zorvDocTitleDisplayText(title);
    // A record that is missing counts as not holding the title, so the early return needs both.
    const bool nodeHolds = info && info->title == display;
    const bool contentHolds = content && content->title == display;
    if (nodeHolds && contentHolds)
        co_return;
    if (info)
        info->title = display;
    if (content)
        content->title = display;
    co_await updateInfo();
}

QCoro::Task<> ZorvDocNoteProvider::setNoteTags(QString tags) {
    if (!info || info->tags == tags)
        co_return;
    info->tags = tags;
    if (content)
        content->tags = tags;
    co_await updateInfo();
}

QCoro::Task<> ZorvDocNoteProvider::setNoteTypeAndContent(QString noteType, QString text) {
    if (info)
        info->docNodeType = noteType;
    if (content) {
        content->docNodeType = noteType;
        content->docNodeContent = text;
    }
    // The order matters: saveNote does nothing unless isCache is set, which saveCache does.
    co_await saveCache();
    co_await saveNote();
}

} // namespace zorv
