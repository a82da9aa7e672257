/*
 * Shows a document page's saved versions in the history dialog built for notes, by turning page
 * records into note records. showDocPageHistoryDialog reads the page as stored, then gives the
 * dialog a factory for a controller whose Source holds the closures made by docPageHistorySource.
 * Those closures start the coroutines in the unnamed namespace, which query the space's document
 * service and map the answers. Every closure carries its own copy of the space id, so an open
 * dialog stays with the space it was opened in.
 */
#include "features/doc/desktop/history/doc_page_history.h"

#include "features/doc/service/doc_service.h"
#include "core/space/space_util.h"
#include "features/note/desktop/history/desktop_note_history_dialog.h"
#include "parts/editor/provider/zorv_doc_note_provider.h"
#include "zorvline_shared/log_util.h"

#include <QPointer>
#include <QWidget>

namespace zorv {

// The version's own value wins as soon as it is present, even if it is an empty string; the page
// is consulted only for an absent one. Without a page, an absent title or tags stay absent.
ZorvNoteRecord noteRecordOfPageVersion(const ZorvDocNodeContentRecord &version, const std::optional<ZorvDocNode> &page) {
    ZorvNoteRecord record;
    record.id = version.id; // orders versions kept in one millisecond
    record.uuid = version.uuid;
    record.noteId = version.docNodeId.value_or(QString());
    record.title = version.title ? version.title : page ? page->title : std::nullopt;
    record.tags = version.tags ? version.tags : page ? page->tags : std::nullopt;
    // Three levels: the version's kind, the page's kind, then "richtext". A version without a kind
    // whose page is also gone therefore still gets a kind.
    const std::optional<QString> kind = version.docNodeType ? version.docNodeType : page ? page->docNodeType : std::nullopt;
    record.noteType = kind.value_or(QStringLiteral("richtext"));
    record.noteContent = version.docNodeContent;
    record.textContent = version.textContent;
    record.images = version.images;
    record.deleted = version.deleted;
    record.createBy = version.createBy;
    record.updateBy = version.updateBy;
    record.createTime = version.createTime;
    record.updateTime = version.updateTime ? version.updateTime : version.createTime;
    return record;
}

// The note takes the node's uuid, not that of the content row, so it carries the same id the
// history is asked for.
ZorvNote noteOfPageContent(const ZorvDocNodeContent &content, const QString &nodeUuid) {
    ZorvNote note;
    note.uuid = nodeUuid;
    note.title = content.title;
    note.tags = content.tags;
    note.noteType = content.docNodeType.value_or(QStringLiteral("richtext"));
    note.noteContent = content.docNodeContent;
    note.textContent = content.textContent;
    note.previewContent = content.previewContent;
    note.images = content.images;
    note.createTime = content.createTime;
    note.updateTime = content.updateTime;
    return note;
}

namespace {

// The page is read once and shared by all versions. It may be absent, in which case the versions
// are still listed with what they kept themselves.
QCoro::Task<QList<ZorvNoteRecord>> pageHistoryRecords(QString spaceId, QString nodeUuid) {
    DocServiceImpl &docs = DocServiceImpl::getInstance(spaceId);
    const std::optional<ZorvDocNode> page = co_await docs.queryNode(nodeUuid);
    const QList<ZorvDocNodeContentRecord> versions = co_await docs.queryDocNodeContentRecords(nodeUuid);
    QList<ZorvNoteRecord> out;
    out.reserve(versions.size());
    for (const ZorvDocNodeContentRecord &v : versions)
        out.append(noteRecordOfPageVersion(v, page));
    co_return out;
}

QCoro::Task<std::optional<ZorvNoteRecord>> pageHistoryRecord(QString spaceId, QString recordUuid) {
    DocServiceImpl &docs = DocServiceImpl::getInstance(spaceId);
    const std::optional<ZorvDocNodeContentRecord> version = co_await docs.queryDocNodeContentRecord(recordUuid);
    if (!version)
        co_return std::nullopt;
    // The caller knows only the record's uuid, so the page is found through the node id stored in
    // the version.
    const std::optional<ZorvDocNode> page = co_await docs.queryNode(version->docNodeId.value_or(QString()));
    co_return noteRecordOfPageVersion(*version, page);
}

QCoro::Task<std::optional<ZorvNote>> restorePageVersion(QString spaceId, QString recordUuid, QString nodeUuid) {
    const std::optional<ZorvDocNodeContent> restored =
        co_await ZorvDocNoteProvider::restoreVersion(recordUuid, nodeUuid, spaceId);
    if (!restored)
        co_return std::nullopt;
    co_return noteOfPageContent(*restored, nodeUuid);
}

} // namespace

DesktopNoteHistoryController::Source docPageHistorySource(const QString &spaceId) {
    DesktopNoteHistoryController::Source s;
    s.spaceId = spaceId;
    s.queryRecords = [spaceId](QString nodeUuid) { return pageHistoryRecords(spaceId, std::move(nodeUuid)); };
    s.querySizes = [spaceId](QString nodeUuid) {
        return DocServiceImpl::getInstance(spaceId).queryDocNodeContentRecordSizes(std::move(nodeUuid));
    };
    s.queryRecord = [spaceId](QString recordUuid) { return pageHistoryRecord(spaceId, std::move(recordUuid)); };
    s.restore = [spaceId](QString recordUuid, QString nodeUuid) {
        return restorePageVersion(spaceId, std::move(recordUuid), std::move(nodeUuid));
    };
    // The restore is announced as another writer's change of the page, which open editors follow.
    return s;
}

QCoro::Task<std::optional<ZorvNote>> showDocPageHistoryDialog(QWidget *context, QString nodeUuid) {
    // The widget may be destroyed while the content is read, so it is held weakly and tested
    // before the dialog opens.
    QPointer<QWidget> from(context);
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    // The page as stored, for the summary of how each version differs from it.
    std::optional<ZorvNote> current;
    try {
        const std::optional<ZorvDocNodeContent> content =
            co_await DocServiceImpl::getInstance(spaceId).queryNodeContent(nodeUuid);
        if (content)
            current = noteOfPageContent(*content, nodeUuid);
    } catch (...) {
        LogUtil::warn(QStringLiteral("[DocPageHistory] page %1 not read; the summary is left out").arg(nodeUuid));
    }
    if (!from)
        co_return std::nullopt;
    // The factory captures copies, as it may run after the locals it was made from have changed or
    // gone.
    std::function<DesktopNoteHistoryController *()> make = [current, nodeUuid, spaceId]() {
        return new DesktopNoteHistoryController(current, nodeUuid, docPageHistorySource(spaceId));
    };
    std::optional<ZorvNote> restored = co_await DesktopNoteHistoryDialog::showFor(from, std::move(make));
    co_return restored;
}

} // namespace zorv
