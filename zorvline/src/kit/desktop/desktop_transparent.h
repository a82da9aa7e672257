#pragma once
// Makes the stock widgets that the kit embeds draw nothing of their own behind
// their content, whatever palette or style sheet the application sets later.
class QAbstractScrollArea;
class QLineEdit;
class QWidget;

namespace zorv {

// No frame, no fill of the area or its viewport.
void makeTransparentScrollArea(QAbstractScrollArea *area);
// The kit's scroll bars: a thin grey handle without arrows over a transparent track,
// readable in both brightnesses. Only the bars change, so the area and its content keep
// following the theme's palette.
void makeThinScrollBars(QAbstractScrollArea *area);
// The same for `view` when it scrolls and for every scroll area inside it (a view built
// elsewhere, such as an editor or a canvas, embedded in a kit screen).
void makeThinScrollBarsWithin(QWidget *view);
// No frame, no fill: only the text, the selection and the cursor.
void makeBareLineEdit(QLineEdit *edit);

} // namespace zorv
