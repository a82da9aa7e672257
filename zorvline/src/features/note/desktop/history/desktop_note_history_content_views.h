#pragma once
// The version history's own views of two note kinds: a read-only block editor over a version
// stored as a block-editor list, and the canvas of a drawboard version, without input.
class QString;
class QWidget;

namespace zorv {

// The read-only block editor over block-editor JSON (an array); null when the text is no
// block-editor document.
QWidget *makeNoteHistoryBlockEditorPreview(const QString &content, const QString &spaceId, QWidget *parent = nullptr);

// The board of a drawboard version at its saved viewport (else fitted with a margin of 48), on
// the drawboard canvas colour with the grid; null when the board cannot be read.
QWidget *makeNoteHistoryDrawboardPreview(const QString &content, QWidget *parent = nullptr);

// Fills the preview pane's block-editor and drawboard slots with these views.
void installDesktopNoteHistoryContentViews();

} // namespace zorv
