#pragma once
// Debug pages: the block menu of a row, and a block drag held over another row with its
// preview and drop line, put on screen as the pointer would leave them.
#include <QString>

namespace zorv::richtext {

class ZorvRichTextEditor;

// Opens the block menu of the row's drag handle; false when the row is not built or has no
// handle.
bool showBlockMenuForDebug(ZorvRichTextEditor &editor, const QString &blockId);
// Presses the row's drag handle and moves the pointer over the target row, at the fraction of
// its height, without releasing; false when a row is not built or has no handle.
bool showBlockDragForDebug(ZorvRichTextEditor &editor, const QString &blockId, const QString &targetBlockId,
                           double fraction);

} // namespace zorv::richtext
