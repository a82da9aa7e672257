/*
 * Expands the record macro once for each listed record, which gives it fromJson and toJson from
 * its field table. It also holds the text forms of two records and the step that turns a
 * document's current content into a saved version.
 */
#include "zorvline_client/records.h"

#include "record_io.h"

namespace zorv {

// One line for each record: a second line for the same name would define its members twice.
ZORV_DEFINE_RECORD(ZorvUserInfo)
ZORV_DEFINE_RECORD(ZorvNoteShare)
ZORV_DEFINE_RECORD(ZorvFile)
ZORV_DEFINE_RECORD(ZorvFileUsage)
ZORV_DEFINE_RECORD(ZorvMergeTimeCounter)

ZORV_DEFINE_RECORD(ZorvResponse)
ZORV_DEFINE_RECORD(ZorvPageFilter)
ZORV_DEFINE_RECORD(ZorvPageRequest)
ZORV_DEFINE_RECORD(UnifiedQueryRequest)

ZORV_DEFINE_RECORD(ZorvTask)
ZORV_DEFINE_RECORD(ZorvTaskRecord)
ZORV_DEFINE_RECORD(ZorvTaskTag)

ZORV_DEFINE_RECORD(ZorvTaskNode)
ZORV_DEFINE_RECORD(ZorvTaskNodeRecord)
ZORV_DEFINE_RECORD(ZorvTaskNodeRecordRecord)
ZORV_DEFINE_RECORD(ZorvTaskNodeMergeRecord)

ZORV_DEFINE_RECORD(ZorvTaskNodeFile)
ZORV_DEFINE_RECORD(ZorvTaskNodeIssue)
ZORV_DEFINE_RECORD(ZorvTaskNodeLink)
ZORV_DEFINE_RECORD(ZorvTaskNodeNote)
ZORV_DEFINE_RECORD(ZorvTaskNodeNoteRecord)
ZORV_DEFINE_RECORD(ZorvTaskNodeFileRecord)
ZORV_DEFINE_RECORD(ZorvTaskNodeIssueRecord)
ZORV_DEFINE_RECORD(ZorvTaskNodeLinkRecord)

ZORV_DEFINE_RECORD(ZorvNote)
ZORV_DEFINE_RECORD(ZorvNoteRecord)
ZORV_DEFINE_RECORD(ZorvNoteTag)

ZORV_DEFINE_RECORD(ZorvDocRepository)
ZORV_DEFINE_RECORD(ZorvDocGroup)
ZORV_DEFINE_RECORD(ZorvDocNode)
ZORV_DEFINE_RECORD(ZorvDocNodeContent)
ZORV_DEFINE_RECORD(ZorvDocRepositoryTag)
ZORV_DEFINE_RECORD(ZorvDocTag)

ZORV_DEFINE_RECORD(ZorvDocRepositoryRecord)
ZORV_DEFINE_RECORD(ZorvDocGroupRecord)
ZORV_DEFINE_RECORD(ZorvDocNodeRecord)
ZORV_DEFINE_RECORD(ZorvDocNodeContentRecord)

ZORV_DEFINE_RECORD(ZorvLinkSet)
ZORV_DEFINE_RECORD(ZorvLink)
ZORV_DEFINE_RECORD(ZorvLinkSetRecord)
ZORV_DEFINE_RECORD(ZorvLinkRecord)

QString ZorvUserInfo::toString() const { return QString::fromStdString(toJson().dump()); }

// With code 200 and nothing else set this gives "ZorvResponse{code: 200, message: null, error:
// null, data: null}". A message whose text is "null" looks the same as none.
QString ZorvResponse::toString() const {
    auto text = [](const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); };
    return QStringLiteral("ZorvResponse{code: ") + QString::number(code) + QStringLiteral(", message: ") +
           text(message) + QStringLiteral(", error: ") + text(error) + QStringLiteral(", data: ") +
           (data ? QString::fromStdString(data->dump()) : QStringLiteral("null")) + u'}';
}

// Copies the content into a new version record. The content's uuid goes into docContentId, which
// ties the version to its content; fields not assigned below keep their defaults.
ZorvDocNodeContentRecord ZorvDocNodeContentRecord::versionOf(const ZorvDocNodeContent &content,
                                                             const Moment &saveTime) {
    // Whole milliseconds, so that the label and createTime name the same instant.
    const Moment at = Moment::fromMillisecondsSinceEpoch(saveTime.millisecondsSinceEpoch(), saveTime.isUtc());
    ZorvDocNodeContentRecord version;
    version.docNodeId = content.docNodeId;
    version.docRepoId = content.docRepoId;
    version.docGroupId = content.docGroupId;
    version.docContentId = content.uuid;
    // The label is the save time as a decimal count: an instant 1700000000123 ms after the epoch
    // becomes "1700000000123". Two saves of one content within the same millisecond therefore
    // share a label.
    version.version = QString::number(at.millisecondsSinceEpoch());
    version.docNodeContent = content.docNodeContent;
    version.textContent = content.textContent;
    version.previewContent = content.previewContent;
    version.images = content.images;
    version.createTime = at;
    return version;
}

} // namespace zorv
