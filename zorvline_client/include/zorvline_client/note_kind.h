#pragma once
// The editor kinds of notes and documents and the codes that name them.
#include <QString>
#include <optional>

namespace zorv {

enum class NoteKind { RichText, MindMap, Drawboard };

namespace NoteTypeCode {
inline constexpr char16_t richText[] = u"richtext";
inline constexpr char16_t rich[] = u"rich"; // written by the assistant's note tools
inline constexpr char16_t mindMap[] = u"mindmap";
inline constexpr char16_t drawboard[] = u"drawboard";
} // namespace NoteTypeCode

// The kind of a note's `noteType`: "mindmap" or "mind" (any letter case), then
// "drawboard" or "draw", else rich text (no code and unknown codes included).
NoteKind noteKindOf(const std::optional<QString> &noteType);

// The kind of a document node's `docNodeType`: a code containing "rich" or "text" is rich
// text, else one containing "mind" a mind map, else one containing "draw" a drawboard;
// no code, and any other code, is rich text.
NoteKind docNodeKindOf(const std::optional<QString> &docNodeType);

// The code written for a kind.
QString noteTypeCode(NoteKind kind);

} // namespace zorv
