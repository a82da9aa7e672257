#pragma once
// Enumerations of the rich-text model. name() gives the bare value name (the
// stored form); toString() gives "Enumeration.value".
#include "zorvline_shared/json.h"

#include <QString>

namespace zorv::richtext {

enum class BlockType { paragraph, heading, quote, listItem, code, image, table, divider, video, embed, callout, file };
enum class FileUploadStatus { none, pending, uploading, uploaded, failed };
enum class RevisionChangeType { insert, delete_, format };
enum class RevisionChangeStatus { pending, accepted, rejected };
enum class CommentThreadStatus { open, resolved };
// Ordered: read is below edit.
enum class ZorvEditorPermission { read, edit };
enum class CaretMovementDirection { backward, forward };
enum class TextMark { bold, italic, underline, lineThrough, remark };

QString name(BlockType value);
QString name(FileUploadStatus value);
QString name(RevisionChangeType value);
QString name(RevisionChangeStatus value);
QString name(CommentThreadStatus value);
QString name(ZorvEditorPermission value);
QString name(CaretMovementDirection value);
QString name(TextMark value);

QString toString(BlockType value);
QString toString(FileUploadStatus value);
QString toString(RevisionChangeType value);
QString toString(RevisionChangeStatus value);
QString toString(CommentThreadStatus value);
QString toString(ZorvEditorPermission value);
QString toString(CaretMovementDirection value);
QString toString(TextMark value);

// The text of any JSON value: a string as is, null as nothing, anything else as compact JSON.
QString jsonValueText(const Json &value);

// The type whose name equals the value's text; paragraph for anything else.
BlockType parseBlockType(const Json &value);
// The status whose name equals the value's text; none for anything else.
FileUploadStatus parseFileUploadStatus(const Json &value);
// Insert / pending when nothing matches.
RevisionChangeType parseRevisionChangeType(const Json &value);
RevisionChangeStatus parseRevisionChangeStatus(const Json &value);
// "resolved" gives resolved, anything else open.
CommentThreadStatus parseCommentThreadStatus(const Json &value);

} // namespace zorv::richtext
