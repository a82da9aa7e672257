#pragma once
// The note editors that the note page hosts, seen through what the page needs
// of them. Each editor kind is a slot that its own subsystem fills; an empty
// slot logs one line and opens nothing.
#include "zorvline_client/note_kind.h"
#include "zorvline_client/records/note_records.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

// The editor a note type opens in, first match wins on the lower-cased type (rich text when
// there is none): "rich" or "text" → rich text, "mind" → mind map, "draw" → drawboard; none
// for any other type.
std::optional<NoteKind> noteEditorKindForType(const std::optional<QString> &noteType);

// The editor controller of one note.
class NoteEditorHandle {
public:
    virtual ~NoteEditorHandle() = default;
    virtual NoteKind kind() const = 0;
    virtual QString noteId() const = 0;
    // The trimmed title in the editor.
    virtual QString noteTitle() const = 0;
    // Puts the title into the editor's title field, unless equal.
    virtual void syncTitleController(const QString &title) = 0;
    // Stores a new title of the note.
    virtual QCoro::Task<> updateTitle(QString title) = 0;
    // A new editor view on this controller.
    virtual QWidget *makeView(QWidget *parent) = 0;
    // The dispose step: a drawboard saves its board once; the others release the editor.
    virtual void dispose() = 0;
    // Thrown away for a restored version: a drawboard abandons pending saves and saves nothing.
    virtual void disposeForRestore() = 0;
    // The editor holds edits its note's stored row lacks (its cache holds them).
    virtual bool holdsUnsavedEdits() const { return false; }

    // Set by the page: the editor's title changed / the note was converted to another type.
    std::function<void()> onTitleChanged;
    std::function<void()> onNoteTypeChanged;
};

struct NoteEditorSlots {
    // Makes the editor of a note, the restored snapshot loaded first when given.
    using Make = std::function<std::shared_ptr<NoteEditorHandle>(const ZorvNote &note,
                                                                 const std::optional<ZorvNote> &restoredSnapshot,
                                                                 bool forceFreshDrawboardState)>;
    Make richText;
    Make mindMap;
    Make drawBoard;
    // Saves what the page's open editors of the note hold and have not saved, as their save
    // button does; none: the page has no such editors.
    std::function<QCoro::Task<>(QString noteId)> saveOpenEdits;

    static NoteEditorSlots &instance();
    // The editor of that kind, or none (with one log line) when its slot is empty.
    std::shared_ptr<NoteEditorHandle> make(NoteKind kind, const ZorvNote &note,
                                           const std::optional<ZorvNote> &restoredSnapshot,
                                           bool forceFreshDrawboardState) const;
};

} // namespace zorv
