#pragma once
// The server's share operations as the share dialog and the shared note page use them.
// By default they are the current space's note service (through the signed-in user's
// client); the screenshot pages give canned answers.
#include "zorvline_client/records/common_records.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_client/records/protocol_records.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorv {

struct NoteShareOperations {
    std::function<QCoro::Task<QString>()> getSharePublicUrl;
    std::function<QCoro::Task<std::optional<ZorvNoteShare>>(QString noteUuid)> queryShare;
    std::function<QCoro::Task<std::optional<ZorvNoteShare>>(ZorvNoteShare share)> createShare;
    std::function<QCoro::Task<ZorvResponse>(ZorvNoteShare share)> updateShare;
    std::function<QCoro::Task<ZorvResponse>(QStringList uuids)> deleteShare;
    std::function<QCoro::Task<bool>(QString shareId)> isPublic;
    std::function<QCoro::Task<bool>(QString shareId, QString password)> checkPassword;
    std::function<QCoro::Task<std::optional<ZorvNote>>(QString shareId, QString password)> queryShareNote;

    // The note service of the space that is current when a call is made.
    static NoteShareOperations ofCurrentSpace();
};

// The reason a server answer gives for its failure: its message, else its error, else its code.
QString noteShareFailureReason(const ZorvResponse &response);

} // namespace zorv
