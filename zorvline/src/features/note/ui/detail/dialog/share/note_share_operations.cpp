/*
 * Ties the share operations to the current space's note service and turns a failed response into a
 * text to show.
 */
#include "features/note/ui/detail/dialog/share/note_share_operations.h"

#include "features/note/service/note_service.h"
#include "core/space/space_util.h"

namespace zorv {

namespace {
// Looked up on every call and never stored, so operations made before a change of space reach the
// new space's service afterwards.
NoteServiceImpl &shareNoteService() { return NoteServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId()); }
} // namespace

NoteShareOperations NoteShareOperations::ofCurrentSpace() {
    // The closures capture nothing, so the struct can be copied and kept freely.
    NoteShareOperations ops;
    ops.getSharePublicUrl = [] { return shareNoteService().getSharePublicUrl(); };
    ops.queryShare = [](QString noteUuid) { return shareNoteService().queryShare(std::move(noteUuid)); };
    ops.createShare = [](ZorvNoteShare share) { return shareNoteService().createShare(std::move(share)); };
    ops.updateShare = [](ZorvNoteShare share) { return shareNoteService().updateShare(std::move(share)); };
    ops.deleteShare = [](QStringList uuids) { return shareNoteService().deleteShare(std::move(uuids)); };
    ops.isPublic = [](QString shareId) { return shareNoteService().isPublic(std::move(shareId)); };
    ops.checkPassword = [](QString shareId, QString password) {
        return shareNoteService().checkPassword(std::move(shareId), std::move(password));
    };
    ops.queryShareNote = [](QString shareId, QString password) {
        return shareNoteService().queryShareNote(std::move(shareId), std::move(password));
    };
    return ops;
}

QString noteShareFailureReason(const ZorvResponse &response) {
    // Blank text and the exact message "success" explain no failure and are passed over: "success"
    // with the error "expired" gives "expired". Trimming serves only the test; the text is
    // returned as it came.
    if (response.message && !response.message->trimmed().isEmpty() && *response.message != QStringLiteral("success"))
        return *response.message;
    if (response.error && !response.error->trimmed().isEmpty())
        return *response.error;
    // The last resort, such as "code 500", so the reason is never empty.
    return QStringLiteral("code %1").arg(response.code);
}

} // namespace zorv
