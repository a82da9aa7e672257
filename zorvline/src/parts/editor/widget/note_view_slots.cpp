/*
 * Opens the note dialogs through function slots that other code fills at run time. Each open
 * function first checks that the note qualifies, then that its slot is filled, and only then calls
 * it, because calling an empty std::function throws.
 */
#include "parts/editor/widget/note_view_slots.h"

#include "parts/editor/base/zorv_note_controller.h"
#include "parts/editor/provider/note_item_provider.h"
#include "parts/editor/richtext/rich_text_toast.h"
#include "zorvline_shared/log_util.h"

namespace zorv {

NoteViewSlots &NoteViewSlots::instance() {
    // Created on first use and shared by the whole program, so a slot filled once serves every
    // caller.
    static NoteViewSlots slots;
    return slots;
}

bool NoteViewSlots::check(bool filled, const char *what) {
    if (!filled)
        LogUtil::print(QStringLiteral("[NoteView] %1: not available").arg(QString::fromUtf8(what)));
    return filled;
}

bool noteCanOpenHistory(const ZorvNoteController &note) {
    const NoteItemProvider *provider = note.noteProvider();
    if (!provider || !provider->hasInfo())
        return false;
    // The deleted mark rules out notes only; a document node passes in spite of it.
    if (!provider->isDocumentNode() && provider->infoDeleted())
        return false;
    return !provider->infoUuid().trimmed().isEmpty();
}

void openNoteHistory(QWidget *context, const ZorvNoteController &note) {
    // Passing this check also guarantees a provider with a record, which the dereferences below
    // rely on.
    if (!noteCanOpenHistory(note)) {
        showRichTextToast(QStringLiteral("当前笔记无法查看历史版本"), context);
        return;
    }
    NoteViewSlots &slots = NoteViewSlots::instance();
    if (NoteViewSlots::check(bool(slots.showHistoryDialog), "DesktopNoteHistoryDialog"))
        slots.showHistoryDialog(context, note.noteProvider()->infoUuid().trimmed(), note.noteProvider()->isDocumentNode());
}

void openNoteShare(QWidget *context, const ZorvNoteController &note) {
    const NoteItemProvider *provider = note.noteProvider();
    // Returns without a toast, unlike the history dialog.
    if (!provider || provider->isDocumentNode() || !provider->hasInfo())
        return;
    NoteViewSlots &slots = NoteViewSlots::instance();
    if (NoteViewSlots::check(bool(slots.showShareDialog), "ShareNoteDialog"))
        slots.showShareDialog(context, provider->infoUuid());
}

void openNoteSendToEmployee(QWidget *context, const ZorvNoteController &note) {
    const NoteItemProvider *provider = note.noteProvider();
    if (!provider || !provider->hasInfo())
        return;
    NoteViewSlots &slots = NoteViewSlots::instance();
    if (!NoteViewSlots::check(bool(slots.showSendToEmployeeDialog), "SendToEmployeeDialog"))
        return;
    const QString title = note.noteTitle().isEmpty() ? QStringLiteral("未命名笔记") : note.noteTitle();
    // A note without searchable text is sent with an empty string.
    slots.showSendToEmployeeDialog(context, title, provider->searchableText().value_or(QString()));
}

} // namespace zorv
