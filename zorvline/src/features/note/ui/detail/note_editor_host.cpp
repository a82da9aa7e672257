/*
 * Maps a note's type to an editor kind and makes the editor through the slot registered for that
 * kind. The slots live in one shared NoteEditorSlots, and a null handle tells the caller that no
 * editor could be made.
 */
#include "features/note/ui/detail/note_editor_host.h"

#include "zorvline_shared/log_util.h"

namespace zorv {

// A missing type opens as rich text, but an unknown one gives none. The order decides mixed names:
// "mindtext" contains "text" and so becomes rich text.
std::optional<NoteKind> noteEditorKindForType(const std::optional<QString> &noteType) {
    const QString type = noteType ? noteType->toLower() : QStringLiteral("richtext");
    if (type.contains(QLatin1String("rich")) || type.contains(QLatin1String("text")))
        return NoteKind::RichText;
    if (type.contains(QLatin1String("mind")))
        return NoteKind::MindMap;
    if (type.contains(QLatin1String("draw")))
        return NoteKind::Drawboard;
    return std::nullopt;
}

NoteEditorSlots &NoteEditorSlots::instance() {
    static NoteEditorSlots slots;
    return slots;
}

std::shared_ptr<NoteEditorHandle> NoteEditorSlots::make(NoteKind kind, const ZorvNote &note,
                                                        const std::optional<ZorvNote> &restoredSnapshot,
                                                        bool forceFreshDrawboardState) const {
    const Make &slot = kind == NoteKind::RichText ? richText : kind == NoteKind::MindMap ? mindMap : drawBoard;
    if (!slot) {
        // Indexed by the kind's integer value, so the names must stay in the order of NoteKind.
        static const char *names[] = {"rich-text", "mind-map", "drawboard"};
        LogUtil::print(QStringLiteral("note editor: %1 editor not available").arg(QLatin1String(names[int(kind)])));
        return nullptr;
    }
    return slot(note, restoredSnapshot, forceFreshDrawboardState);
}

} // namespace zorv
