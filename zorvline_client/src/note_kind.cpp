/*
 * Maps stored type texts to a NoteKind and a NoteKind back to its stored code. Both readers ignore
 * case and give RichText for a missing or unknown text, so neither of them fails.
 */
#include "zorvline_client/note_kind.h"

namespace zorv {

NoteKind noteKindOf(const std::optional<QString> &noteType) {
    if (!noteType)
        return NoteKind::RichText;
    const QString code = noteType->toLower();
    if (code == u"mindmap" || code == u"mind")
        return NoteKind::MindMap;
    if (code == u"drawboard" || code == u"draw")
        return NoteKind::Drawboard;
    return NoteKind::RichText;
}

NoteKind docNodeKindOf(const std::optional<QString> &docNodeType) {
    if (!docNodeType)
        return NoteKind::RichText;
    const QString code = docNodeType->toLower();
    // The order decides when several words occur: "MindText" contains both "mind" and "text" and
    // gives RichText, because this test runs before the one for "mind".
    if (code.contains(u"rich") || code.contains(u"text"))
        return NoteKind::RichText;
    if (code.contains(u"mind"))
        return NoteKind::MindMap;
    if (code.contains(u"draw"))
        return NoteKind::Drawboard;
    return NoteKind::RichText;
}

QString noteTypeCode(NoteKind kind) {
    switch (kind) {
    case NoteKind::MindMap:
        return QString::fromUtf16(NoteTypeCode::mindMap);
    case NoteKind::Drawboard:
        return QString::fromUtf16(NoteTypeCode::drawboard);
    case NoteKind::RichText:
        break;
    }
    return QString::fromUtf16(NoteTypeCode::richText);
}

} // namespace zorv
