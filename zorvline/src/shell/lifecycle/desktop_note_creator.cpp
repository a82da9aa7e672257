/*
 * Holds one shared slot for creating a rich-text note, so that the tray's code depends on a
 * function put in at startup and not on the note service.
 */
#include "shell/lifecycle/desktop_note_creator.h"

#include "features/note/service/desktop_note_create_service.h"

namespace zorv {

DesktopNoteCreator &DesktopNoteCreator::instance() {
    static DesktopNoteCreator creator;
    return creator;
}

QCoro::Task<std::optional<QString>> DesktopNoteCreator::createRichTextNote() {
    if (!_create)
        co_return std::nullopt;
    co_return co_await _create();
}

void installDesktopNoteCreator() {
    DesktopNoteCreator::instance().install([]() -> QCoro::Task<std::optional<QString>> {
        DesktopNoteCreateService service;
        const DesktopNoteCreateType type = DesktopNoteCreateType::richText;
        const std::optional<ZorvNote> note = co_await service.createNote(type);
        // Without a note the id is nullopt, and the tray action then stops before it restores the
        // window.
        if (!note)
            co_return std::nullopt;
        co_return QString(note->uuid);
    });
}

} // namespace zorv
