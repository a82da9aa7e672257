/*
 * Routes eight card menu actions and the note views' send request into coroutines over a note.
 * installNoteActionSlots() replaces the card slots' runAction with a handler that first asks
 * noteActionSlotHandles(): a listed action starts noteActionSlotRun() with the card's note and
 * space id, and the rest goes to the handler that was there before. The send slot of the note
 * views is simply assigned and opens the same dialog as the card's send action.
 */
#include "features/note/desktop/mixin/note_action_slots.h"

#include "features/note/service/note_service.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/desktop/card/note_card_slots.h"
#include "features/note/ui/dialog/send_to_employee_dialog.h"
#include "features/note/ui/mixin/note_mixin.h"
#include "parts/editor/widget/note_view_slots.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QPointer>

namespace zorv {

namespace {

// The actions work on the stored note: list rows may come without their content. The card
// shows a draft not yet saved (the open editor's), which is saved first, so that what is copied,
// exported or sent is what the card and the editor show; the move saves it once its place is
// chosen.
QCoro::Task<> noteActionSlotRun(QPointer<QWidget> context, std::optional<ZorvNote> cardNote, QString spaceId,
                                NoteCardAction action) {
    std::optional<ZorvNote> note = cardNote;
    if (action != NoteCardAction::moveNoteToDocument)
        note = co_await NoteMixin::noteAsShown(std::move(note), spaceId);
    StoredNoteActions actions(note);
    switch (action) {
    case NoteCardAction::copyAsText: actions.copyAsText(context); break;
    case NoteCardAction::copyAsRichText: actions.copyAsRichText(context); break;
    case NoteCardAction::copyAsMarkdown: actions.copyAsMarkdown(context); break;
    case NoteCardAction::exportAsMarkdown: co_await actions.exportAsMarkdown(context); break;
    case NoteCardAction::exportAsPdf: co_await actions.exportAsPdf(context); break;
    case NoteCardAction::exportAsPng: co_await actions.exportAsPng(context); break;
    case NoteCardAction::moveNoteToDocument: co_await actions.moveNoteToDocument(context); break;
    case NoteCardAction::sendToEmployee:
        // The dialog needs an actual note, so the action ends quietly when the optional is empty;
        // the other cases leave the optional to StoredNoteActions.
        if (note)
            co_await SendToEmployeeDialog::show(context, *note);
        break;
    default: break;
    }
}

// Must list the same actions as the switch in noteActionSlotRun(). One listed only here would end
// at that switch's default without reaching the previous handler; one listed only there would
// never be started.
bool noteActionSlotHandles(NoteCardAction action) {
    switch (action) {
    case NoteCardAction::copyAsText:
    case NoteCardAction::copyAsRichText:
    case NoteCardAction::copyAsMarkdown:
    case NoteCardAction::exportAsMarkdown:
    case NoteCardAction::exportAsPdf:
    case NoteCardAction::exportAsPng:
    case NoteCardAction::moveNoteToDocument:
    case NoteCardAction::sendToEmployee: return true;
    default: return false;
    }
}

} // namespace

void installNoteActionSlots() {
    // Without this flag a second call would take the handler installed below for the previous one
    // and wrap it in another layer.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    NoteCardSlots &card = NoteCardSlots::instance();
    auto previous = card.runAction;
    card.runAction = [previous](QWidget *context, NoteCardController &controller, NoteCardAction action) {
        if (!noteActionSlotHandles(action)) {
            if (previous)
                previous(context, controller, action);
            return;
        }
        // The coroutine receives its own copies of the note and space id, so it does not depend on
        // the controller after a suspension; the QPointer turns null if the widget is destroyed
        // meanwhile.
        fireAndForget(noteActionSlotRun(QPointer<QWidget>(context), controller.note, controller.spaceId(), action));
    };
    NoteViewSlots::instance().showSendToEmployeeDialog = [](QWidget *context, QString title, QString text) {
        ZorvNote note;
        note.title = title;
        note.textContent = text;
        fireAndForget(SendToEmployeeDialog::show(context, note));
    };
}

} // namespace zorv
