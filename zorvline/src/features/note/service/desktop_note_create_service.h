#pragma once
// Empty notes of the three kinds of the desktop "new" menu.
#include "zorvline_client/records/note_records.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace zorv {

class NoteServiceImpl;

enum class DesktopNoteCreateType { richText, mindMap, drawBoard };

struct DesktopNoteCreateTypes {
    static ZorvNote toNote(DesktopNoteCreateType type);
    static QString label(DesktopNoteCreateType type);
};

class DesktopNoteCreateService {
public:
    // Bound to the given note service, or to the current space's when built.
    explicit DesktopNoteCreateService(NoteServiceImpl *noteService = nullptr);
    QCoro::Task<std::optional<ZorvNote>> createNote(DesktopNoteCreateType type);

private:
    NoteServiceImpl *_noteService;
};

} // namespace zorv
