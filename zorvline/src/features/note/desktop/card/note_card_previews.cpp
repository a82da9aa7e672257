/*
 * Builds the mind-map and drawboard previews of a note card and plugs both builders into
 * NoteCardSlots. Each build looks up the preview controller among the card's direct children by
 * object name: one for the same note is updated in place, one for another note is dropped and a
 * new one made. The widget around the controller is new on each call, so state that must outlive a
 * rebuild belongs in the controller.
 */
#include "features/note/desktop/card/note_card_previews.h"

#include "parts/note_previews/drawboard_card.h"
#include "parts/note_previews/drawboard_card_controller.h"
#include "parts/note_previews/mind_map_card.h"
#include "parts/note_previews/mind_map_card_controller.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/desktop/card/note_card_slots.h"

namespace zorv {

namespace {

const QString kNoteCardDrawboardName = QStringLiteral("NoteCardDrawboardPreview");
const QString kNoteCardMindMapName = QStringLiteral("NoteCardMindMapPreview");

// Needs card.note to be set: it is dereferenced at once, here and in the drawboard builder.
QWidget *noteCardMindMapPreview(NoteCardController &card, double height) {
    const ZorvNote &note = *card.note;
    const std::optional<QString> title = card.previewTitle();
    const QString spaceId = card.spaceId();
    const QString content = MindMapCardController::resolvePreviewContent(title, note.noteContent, note.uuid,
                                                                         note.previewContent, spaceId, note.updateTime);
    MindMapCardController *controller = noteCardMindMapController(card);
    if (controller && controller->noteId() != note.uuid) {
        // Deleted at once, so the replacement made below is the only child carrying this name.
        delete controller;
        controller = nullptr;
    }
    if (controller) {
        // An editor's copy keeps the time of the row it opened: an undone node must still go.
        controller->updateContent(content, title, note.uuid, spaceId, note.updateTime, card.showsSentCopy());
    } else {
        controller = new MindMapCardController(content, title, note.updateTime, note.uuid, spaceId, &card);
        controller->setObjectName(kNoteCardMindMapName);
    }
    return new MindMapCard(controller, height);
}

QWidget *noteCardDrawboardPreview(NoteCardController &card, double height) {
    const ZorvNote &note = *card.note;
    const QString title = card.previewTitle();
    const QString spaceId = card.spaceId();
    // A list row has no content: the card reads the stored board.
    const std::optional<QString> board = card.drawboardContent();
    DrawboardCardController *controller = noteCardDrawboardController(card);
    // A released controller is not reused even for the same note, because its preview resources
    // have been given up.
    if (controller && (controller->isReleased() || controller->noteUuid() != note.uuid)) {
        controller->releasePreviewResources();
        controller->deleteLater();
        // deleteLater() leaves the object a child of the card until the event loop gets to it;
        // without the name, a lookup can no longer return it in place of the new one.
        controller->setObjectName(QString());
        controller = nullptr;
    }
    if (controller) {
        controller->updateContent(board, note.uuid, note.previewContent, spaceId, note.textContent, title,
                                  note.updateTime);
    } else {
        controller = new DrawboardCardController(board, note.uuid, note.previewContent, spaceId,
                                                 note.textContent, title, note.updateTime, &card);
        controller->setObjectName(kNoteCardDrawboardName);
    }
    return new DrawboardCard(controller, true, height);
}

// With the name cleared, the next lookup gives null at once, so a second release does nothing and
// a later build starts with a fresh controller.
void noteCardReleaseDrawboardPreview(NoteCardController &card) {
    if (DrawboardCardController *controller = noteCardDrawboardController(card)) {
        controller->releasePreviewResources();
        controller->setObjectName(QString());
        controller->deleteLater();
    }
}

} // namespace

DrawboardCardController *noteCardDrawboardController(NoteCardController &card) {
    return card.findChild<DrawboardCardController *>(kNoteCardDrawboardName, Qt::FindDirectChildrenOnly);
}

MindMapCardController *noteCardMindMapController(NoteCardController &card) {
    return card.findChild<MindMapCardController *>(kNoteCardMindMapName, Qt::FindDirectChildrenOnly);
}

// Swaps out the text fallbacks for builds from now on; a fallback widget that already exists is
// not changed.
void installNoteCardPreviews() {
    NoteCardSlots &slots = NoteCardSlots::instance();
    slots.mindMapPreview = noteCardMindMapPreview;
    slots.drawboardPreview = noteCardDrawboardPreview;
    slots.releaseDrawboardPreview = noteCardReleaseDrawboardPreview;
}

} // namespace zorv
