#include "zorv_richtext/block_attributes.h"
#include "zorv_richtext/text_attributes.h"

#include "core/model/hash_util.h"

namespace zorv::richtext {

bool TextAttributes::isEmpty() const {
    return !color && !background && !bold && !italic && !fontSize && !fontFamily && !underline && !lineThrough &&
           !remark && !url && commentIds.isEmpty() && revisionIds.isEmpty();
}

size_t qHash(const TextAttributes &v, size_t seed) {
    return detail::hashAll(seed, v.color, v.background, v.bold, v.italic, v.fontSize, v.fontFamily, v.underline,
                           v.lineThrough, v.remark, v.url, v.commentIds, v.revisionIds);
}

bool BlockAttributes::isEmpty() const {
    return !level && !indent && !alignment && !listType && !checked && !quoted && !childNote && !anchor;
}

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
