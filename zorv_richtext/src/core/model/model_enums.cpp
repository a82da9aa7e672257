/*
 * Converts the model's enumerations to text and back, and gives a JSON value as text. Each
 * enumeration has a table of names: name() picks an entry by the enumerator's number, toString()
 * puts the type in front, and the parse functions search the same tables and turn the position
 * back into an enumerator. Input that matches nothing yields a default instead of an error.
 */
#include "zorv_richtext/model_enums.h"

#include "core/model/json_text.h"

#include <array>

namespace zorv::richtext {
namespace {

// The order of names in this and the tables below must follow the numbers of the enumerators,
// because both directions convert by position. "heading" stands at 1, so it parses to
// BlockType(1), and name() of that value gives it back.
const std::array<const char *, 12> blockTypeNames = {"paragraph", "heading", "quote", "listItem", "code", "image",
                                                     "table", "divider", "video", "embed", "callout", "file"};
const std::array<const char *, 5> uploadStatusNames = {"none", "pending", "uploading", "uploaded", "failed"};
const std::array<const char *, 3> changeTypeNames = {"insert", "delete", "format"};
const std::array<const char *, 3> changeStatusNames = {"pending", "accepted", "rejected"};
const std::array<const char *, 2> threadStatusNames = {"open", "resolved"};
const std::array<const char *, 2> permissionNames = {"read", "edit"};
const std::array<const char *, 2> directionNames = {"backward", "forward"};
const std::array<const char *, 5> markNames = {"bold", "italic", "underline", "lineThrough", "remark"};

template <typename E, size_t N>
E parseByName(const Json &value, const std::array<const char *, N> &names, E fallback) {
    if (value.is_null())
        return fallback;
    // A value that is not a string is compared by its JSON text, so it ends in the fallback unless
    // that text equals a name. The comparison is case-sensitive: "Heading" does not match.
    const QString text = jsonValueText(value);
    for (size_t i = 0; i < N; ++i)
        if (text == QLatin1String(names[i]))
            return E(i);
    return fallback;
}

QString dotted(const char *enumeration, const QString &value) {
    return QLatin1String(enumeration) + u'.' + value;
}

} // namespace

// The name functions index without a range check, so v must have an entry in its table.
QString name(BlockType v) { return QString::fromLatin1(blockTypeNames[size_t(v)]); }
QString name(FileUploadStatus v) { return QString::fromLatin1(uploadStatusNames[size_t(v)]); }
QString name(RevisionChangeType v) { return QString::fromLatin1(changeTypeNames[size_t(v)]); }
QString name(RevisionChangeStatus v) { return QString::fromLatin1(changeStatusNames[size_t(v)]); }
QString name(CommentThreadStatus v) { return QString::fromLatin1(threadStatusNames[size_t(v)]); }
QString name(ZorvEditorPermission v) { return QString::fromLatin1(permissionNames[size_t(v)]); }
QString name(CaretMovementDirection v) { return QString::fromLatin1(directionNames[size_t(v)]); }
QString name(TextMark v) { return QString::fromLatin1(markNames[size_t(v)]); }

QString toString(BlockType v) { return dotted("BlockType", name(v)); }
QString toString(FileUploadStatus v) { return dotted("FileUploadStatus", name(v)); }
QString toString(RevisionChangeType v) { return dotted("RevisionChangeType", name(v)); }
QString toString(RevisionChangeStatus v) { return dotted("RevisionChangeStatus", name(v)); }
QString toString(CommentThreadStatus v) { return dotted("CommentThreadStatus", name(v)); }
QString toString(ZorvEditorPermission v) { return dotted("ZorvEditorPermission", name(v)); }
QString toString(CaretMovementDirection v) { return dotted("CaretMovementDirection", name(v)); }
QString toString(TextMark v) { return dotted("TextMark", name(v)); }

// A string gives its contents without quotes and with lone surrogates restored; anything else but
// null gives its compact JSON text, so the number 12 and the string "12" look the same.
QString jsonValueText(const Json &value) {
    if (value.is_null())
        return {};
    if (value.is_string())
        return detail::fromJsonString(value.get_ref<const std::string &>());
    return QString::fromStdString(detail::jsonText(value));
}

BlockType parseBlockType(const Json &value) { return parseByName(value, blockTypeNames, BlockType::paragraph); }
FileUploadStatus parseFileUploadStatus(const Json &value) {
    return parseByName(value, uploadStatusNames, FileUploadStatus::none);
}
RevisionChangeType parseRevisionChangeType(const Json &value) {
    return parseByName(value, changeTypeNames, RevisionChangeType::insert);
}
RevisionChangeStatus parseRevisionChangeStatus(const Json &value) {
    return parseByName(value, changeStatusNames, RevisionChangeStatus::pending);
}
CommentThreadStatus parseCommentThreadStatus(const Json &value) {
    return parseByName(value, threadStatusNames, CommentThreadStatus::open);
}

} // namespace zorv::richtext
