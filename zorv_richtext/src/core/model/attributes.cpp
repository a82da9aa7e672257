/*
 * Merges and hashes sparse sets of text and block attributes, where an unset optional means "not
 * specified" rather than "off". In mergeWith the argument wins wherever it holds a value, and
 * inheritFrom is that merge with the roles swapped. The emptiness tests, merges and hashes each
 * name the same fields, so a new field has to be added to all three.
 */
#include "zorv_richtext/block_attributes.h"
#include "zorv_richtext/text_attributes.h"

#include "core/model/hash_util.h"

namespace zorv::richtext {

// Tests presence, not truth: bold set to false makes the set non-empty.
bool TextAttributes::isEmpty() const {
    return !color && !background && !bold && !italic && !fontSize && !fontFamily && !underline && !lineThrough &&
           !remark && !url && commentIds.isEmpty() && revisionIds.isEmpty();
}

// Bold true with a colour, merged with bold false alone, gives bold false and keeps the colour. A
// merge can override a value but not unset it.
TextAttributes TextAttributes::mergeWith(const TextAttributes &other) const {
    TextAttributes r = *this;
    if (other.color) r.color = other.color;
    if (other.background) r.background = other.background;
    if (other.bold) r.bold = other.bold;
    if (other.italic) r.italic = other.italic;
    if (other.fontSize) r.fontSize = other.fontSize;
    if (other.fontFamily) r.fontFamily = other.fontFamily;
    if (other.underline) r.underline = other.underline;
    if (other.lineThrough) r.lineThrough = other.lineThrough;
    if (other.remark) r.remark = other.remark;
    if (other.url) r.url = other.url;
    // Id lists are replaced, not joined: [a] merged with [b] gives [b], while an empty list leaves
    // [a].
    if (!other.commentIds.isEmpty()) r.commentIds = other.commentIds;
    if (!other.revisionIds.isEmpty()) r.revisionIds = other.revisionIds;
    return r;
}

// Values set here win, and the parent fills the gaps.
TextAttributes TextAttributes::inheritFrom(const TextAttributes &parent) const { return parent.mergeWith(*this); }

// An argument left as nullopt keeps the current value, so bold can be switched to false but not
// back to unset.
TextAttributes TextAttributes::copyWith(std::optional<bool> newBold, std::optional<bool> newItalic,
                                        std::optional<bool> newLineThrough, std::optional<bool> newUnderline,
                                        std::optional<QString> newUrl) const {
    TextAttributes r = *this;
    if (newBold) r.bold = newBold;
    if (newItalic) r.italic = newItalic;
    if (newLineThrough) r.lineThrough = newLineThrough;
    if (newUnderline) r.underline = newUnderline;
    if (newUrl) r.url = std::move(newUrl);
    return r;
}

// Equal values must hash alike, so a field that equality ignores must not be added here.
size_t qHash(const TextAttributes &v, size_t seed) {
    return detail::hashAll(seed, v.color, v.background, v.bold, v.italic, v.fontSize, v.fontFamily, v.underline,
                           v.lineThrough, v.remark, v.url, v.commentIds, v.revisionIds);
}

bool BlockAttributes::isEmpty() const {
    return !level && !indent && !alignment && !listType && !checked && !quoted && !childNote && !anchor;
}

// A checked value of false in the argument still overrides true, since only presence is tested.
BlockAttributes BlockAttributes::mergeWith(const BlockAttributes &other) const {
    BlockAttributes r = *this;
    if (other.level) r.level = other.level;
    if (other.indent) r.indent = other.indent;
    if (other.alignment) r.alignment = other.alignment;
    if (other.listType) r.listType = other.listType;
    if (other.checked) r.checked = other.checked;
    if (other.quoted) r.quoted = other.quoted;
    if (other.childNote) r.childNote = other.childNote;
    if (other.anchor) r.anchor = other.anchor;
    return r;
}

size_t qHash(const BlockAttributes &v, size_t seed) {
    return detail::hashAll(seed, v.level, v.indent, v.alignment, v.listType, v.checked, v.quoted, v.childNote,
                           v.anchor);
}

} // namespace zorv::richtext
