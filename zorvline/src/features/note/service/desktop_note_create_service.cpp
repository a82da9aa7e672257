/*
 * Builds an empty note record for a menu choice and hands it to the note service, which creates
 * the note.
 */
#include "features/note/service/desktop_note_create_service.h"

#include "features/note/service/note_service.h"

namespace zorv {

ZorvNote DesktopNoteCreateTypes::toNote(DesktopNoteCreateType type) {
    ZorvNote n;
    switch (type) {
    case DesktopNoteCreateType::richText:
        n.noteType = QStringLiteral("richtext");
        // Rich-text content is a JSON list, so an empty note holds an empty list.
        n.noteContent = QStringLiteral("[]");
        break;
    case DesktopNoteCreateType::mindMap:
        n.noteType = QStringLiteral("mindmap");
        break;
    case DesktopNoteCreateType::drawBoard:
        n.noteType = QStringLiteral("drawboard");
        n.noteContent = QString(QLatin1String(""));
        break;
    }
    return n;
}

QString DesktopNoteCreateTypes::label(DesktopNoteCreateType type) {
    switch (type) {
    case DesktopNoteCreateType::richText: return QStringLiteral("创建笔记");
    case DesktopNoteCreateType::mindMap: return QStringLiteral("创建思维导图");
    case DesktopNoteCreateType::drawBoard: return QStringLiteral("创建绘图白板");
    }
    // Reached only by a value outside the enum.
    return {};
}

// The service is chosen once, here, and not owned, so it must outlive this object.
DesktopNoteCreateService::DesktopNoteCreateService(NoteServiceImpl *noteService)
    : _noteService(noteService ? noteService : &NoteService::get()) {}

// An empty optional from the service passes through unchanged, so callers must check it.
QCoro::Task<std::optional<ZorvNote>> DesktopNoteCreateService::createNote(DesktopNoteCreateType type) {
    const std::optional<ZorvNote> created = co_await _noteService->createNote(DesktopNoteCreateTypes::toNote(type));
    co_return created;
}

} // namespace zorv
