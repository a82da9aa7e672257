#pragma once
// The editor view's side of media rows (see editor_media_rows.cpp).
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

namespace zorv::richtext {

struct RowSettings;

void startMediaRows(ZorvRichTextEditor::Private &p);
void stopMediaRows(ZorvRichTextEditor::Private &p);
void mediaRowsControllerReplaced(ZorvRichTextEditor::Private &p);
void mediaRowSettingsChanged(ZorvRichTextEditor::Private &p);
// The toolbar of a block the selection left is hidden before the rows measure again.
void hideObjectToolbarOutsideSelection(ZorvRichTextEditor::Private &p, const std::optional<DocumentSelection> &selection);
// After a scroll or resize every anchor measures again.
void syncObjectToolbarAnchors(ZorvRichTextEditor::Private &p);
void fillMediaRowContext(const ZorvRichTextEditor::Private &p, const RowSettings &s, BlockRenderContext &context);

} // namespace zorv::richtext
