/*
 * Tests the trimmed, lower-cased type, so " Rich " counts as rich text while "mindmap" and
 * "drawboard" do not.
 */
#include "features/note/mobile/mobile_note_kinds.h"

namespace zorv {

bool isRichTextNoteTypeOrBlank(const std::optional<QString> &noteType) {
    const QString type = noteType.value_or(QString()).trimmed().toLower();
    return type.isEmpty() || type == u"rich" || type.contains(u"richtext") || type.contains(u"text");
}

} // namespace zorv
