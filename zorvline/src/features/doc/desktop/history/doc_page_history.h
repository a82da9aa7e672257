#pragma once
// The version history dialog of a document page: the page's own saved versions (each save of
// the page keeps one, and so does another writer's version that an editor's save replaced),
// listed, previewed and restored in the dialog the notes use.
#include "features/note/ui/history/desktop_note_history_controller.h"
#include "zorvline_client/records/doc_history_records.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/note_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace zorv {

// A page's version in the form the dialog shows: the page's title, kind and tags where the
// version kept none, its save time as its time.
ZorvNoteRecord noteRecordOfPageVersion(const ZorvDocNodeContentRecord &version, const std::optional<ZorvDocNode> &page);
// The page's content in the form the dialog compares the versions with.
ZorvNote noteOfPageContent(const ZorvDocNodeContent &content, const QString &nodeUuid);

// Where a page's versions come from and go to: the space's document service; a restore goes
// through the open-editor rule (ZorvDocNoteProvider::restoreVersion).
DesktopNoteHistoryController::Source docPageHistorySource(const QString &spaceId);

// Opens the dialog for the page of that node uuid in the current space; the restored page's
// content after a restore.
QCoro::Task<std::optional<ZorvNote>> showDocPageHistoryDialog(QWidget *context, QString nodeUuid);

} // namespace zorv
