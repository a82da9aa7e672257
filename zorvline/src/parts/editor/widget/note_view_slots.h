#pragma once
// Screens of later subsystems that the note views open: the history, share and
// send-to-employee dialogs, the global search, the tag link dialog, the linked
// collections and the image chooser. Each subsystem
// fills its slot when it is there; an empty slot logs one line and opens nothing.
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zorv {

class ZorvNoteController;

struct NoteViewSlots {
    // The version history of a note or document node (uuid trimmed, not empty).
    std::function<void(QWidget *context, QString uuid, bool isDocumentNode)> showHistoryDialog;
    // The share dialog of a note.
    std::function<void(QWidget *context, QString noteUuid)> showShareDialog;
    // Sends a note (its title, "未命名笔记" when it has none, and its text) to an AI employee.
    std::function<void(QWidget *context, QString title, QString text)> showSendToEmployeeDialog;
    // The global search on a result type ("笔记") from a day.
    std::function<void(QWidget *context, QString type, std::optional<Moment> date)> showGlobalSearch;
    // The notes and tasks that carry a tag.
    std::function<void(QWidget *context, QString tag)> showTagLinkDialog;
    // The detail view of a linked collection; onClose closes the pane.
    std::function<QWidget *(QWidget *parent, QString collectionId, std::function<void()> onClose)>
        makeLinkSetDetailView;
    // The collection chooser: the chosen collection's uuid and title reach the callback.
    std::function<void(QWidget *context, std::function<void(QString uuid, QString title)> chosen)> showLinkSetChooser;
    // The image chooser: the chosen file's path, none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> chooseImage;

    static NoteViewSlots &instance();
    // Logs "<what>: not available" for an empty slot; true when the slot is filled.
    static bool check(bool filled, const char *what);
};

// The dialogs of the note views' "更多" menus, the same for every kind of note.
// History: a record whose trimmed uuid is not empty and which is not a note marked deleted.
bool noteCanOpenHistory(const ZorvNoteController &note);
// Toasts "当前笔记无法查看历史版本" when history cannot be opened.
void openNoteHistory(QWidget *context, const ZorvNoteController &note);
// Notes only, with their record.
void openNoteShare(QWidget *context, const ZorvNoteController &note);
// With the record: its title ("未命名笔记" when it has none) and its text.
void openNoteSendToEmployee(QWidget *context, const ZorvNoteController &note);

} // namespace zorv
