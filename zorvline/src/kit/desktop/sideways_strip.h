#pragma once
// Scroll areas of the search, collection and tab views that draw nothing of their
// own behind their content.
class QScrollArea;
class QWidget;

namespace zorv {

// A row that scrolls sideways without bars, `height` high (none: free), holding `content`; Tab
// reaches the controls in it, not the row.
QScrollArea *makeSidewaysStrip(QWidget *content, int height = -1);
// A list that scrolls up and down with the kit's thin bar, holding `content`.
QScrollArea *makeTransparentList(QWidget *content);

} // namespace zorv
