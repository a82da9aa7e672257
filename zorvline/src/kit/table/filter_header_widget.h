#pragma once
// The sortable column header: the title (shrunk to fit) and, while its own
// sort state is not none, the sort icon (upside down when ascending). A click
// moves its state none → ascending → descending → none and reports it. The
// state is copied from the controller only when the header is made; the
// paged table makes its headers anew after every load.
#include "kit/table/page_table_controller.h"
#include "kit/table/table.h"

#include <QWidget>

#include <functional>

namespace zorv {

class FilterHeaderWidget : public QWidget {
    Q_OBJECT
public:
    FilterHeaderWidget(const ZorvTableBorder &border, const QString &title, SortState sortState,
                       std::function<void(SortState)> onSort, QWidget *parent = nullptr);

    static SortState nextState(SortState state);

    const QString &title() const { return _title; }
    // The controller's order for this column, as given.
    SortState sortState() const { return _sortState; }
    // The header's own state.
    SortState ownState() const { return _state; }
    bool showsIcon() const { return _state != SortState::none; }
    bool iconFlipped() const { return _state == SortState::ascending; }
    // Primary while the controller orders by this column, hint colour otherwise.
    QColor iconColor() const;
    const ZorvTableBorder &border() const { return _border; }
    // What a click does.
    void tap();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ZorvTableBorder _border;
    QString _title;
    SortState _sortState;
    SortState _state;
    std::function<void(SortState)> _onSort;
    bool _pressed = false;
};

} // namespace zorv
