/*
 * Draws a column title with a sort icon and turns clicks into sort requests. Two states are kept
 * apart: the order given at construction, which decides the icon's colour, and the header's own
 * state, which each click moves on and which decides whether the icon shows and which way up. A
 * click counts when the left button goes down and comes up inside the header; tap then advances
 * the state and reports it.
 */
#include "kit/table/filter_header_widget.h"
#include "moc_filter_header_widget.cpp"

#include "kit/table/scheme_colors.h"
#include "zorv_ui/app_color.h"

#include <QMouseEvent>
#include <QPainter>

namespace zorv {

FilterHeaderWidget::FilterHeaderWidget(const ZorvTableBorder &border, const QString &title, SortState sortState,
                                       std::function<void(SortState)> onSort, QWidget *parent)
    : QWidget(parent), _border(border), _title(title), _sortState(sortState), _state(sortState),
      _onSort(std::move(onSort)) {
    setObjectName(QStringLiteral("FilterHeaderWidget"));
    setCursor(Qt::PointingHandCursor);
}

SortState FilterHeaderWidget::nextState(SortState state) {
    switch (state) {
    case SortState::none: return SortState::ascending;
    case SortState::ascending: return SortState::descending;
    case SortState::descending: return SortState::none;
    }
    return SortState::none;
}

QColor FilterHeaderWidget::iconColor() const {
    // Uses the given order, not the clicked one, so a header made with none shows its icon in the
    // hint colour after the first click.
    return _sortState != SortState::none ? ui::appColor().primary() : ui::appColor().hintColor();
}

void FilterHeaderWidget::tap() {
    // Advanced before the callback, which therefore receives the new state.
    _state = nextState(_state);
    update();
    if (_onSort)
        _onSort(_state);
}

void FilterHeaderWidget::mousePressEvent(QMouseEvent *event) {
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void FilterHeaderWidget::mouseReleaseEvent(QMouseEvent *event) {
    // Releasing outside the header cancels the click.
    const bool inside = rect().contains(event->position().toPoint());
    if (_pressed && inside && event->button() == Qt::LeftButton)
        tap();
    _pressed = false;
    event->accept();
}

void FilterHeaderWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _border.paint(p, rect());
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    const int iconSize = showsIcon() ? 18 : 0;
    const int gap = showsIcon() ? 2 : 0;
    // At a width of 100 the title gets 72 pixels beside the icon and 92 without it; the floor of 1
    // keeps a very narrow header from a zero or negative size.
    const int available = std::max(1, width() - 8 - iconSize - gap);
    QFontMetricsF fm(f);
    double textW = fm.horizontalAdvance(_title);
    // Shrunk to fit: the font scales down until the title fits.
    if (textW > available && textW > 0) {
        // A title 90 pixels wide at 12 points with 72 available goes to 9.6 points. It is measured
        // again afterwards because glyph widths need not scale exactly, and the centring below
        // uses the real width.
        f.setPointSizeF(std::max(1.0, f.pointSizeF() * available / textW));
        fm = QFontMetricsF(f);
        textW = fm.horizontalAdvance(_title);
    }
    QColor text = schemeOf(this).onSurface.toQColor();
    text.setAlphaF(0.87f);
    p.setFont(f);
    p.setPen(text);
    // Title, gap and icon are centred as one group, so the title moves left when the icon appears.
    const double total = textW + gap + iconSize;
    const double x = (width() - total) / 2;
    p.drawText(QRectF(x, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, _title);
    if (!showsIcon())
        return;
    // The sort icon: three lines of decreasing length, drawn upside down when ascending.
    const QRectF icon(x + textW + gap, (height() - iconSize) / 2.0, iconSize, iconSize);
    p.setPen(Qt::NoPen);
    p.setBrush(iconColor());
    // The icon's shape is laid out on a grid of 24 units; at 18 pixels a unit is 0.75, so the bars
    // are 1.5 high and 13.5, 9 and 4.5 wide.
    const double unit = iconSize / 24.0;
    const double lineH = 2 * unit;
    const double widths[3] = {18 * unit, 12 * unit, 6 * unit};
    const double ys[3] = {6 * unit, 11 * unit, 16 * unit};
    for (int i = 0; i < 3; ++i) {
        // Flipping mirrors each bar's offset, taking off its height as well: the longest bar, 4.5
        // below the top, moves to 18 - 4.5 - 1.5 = 12.
        const double y = iconFlipped() ? icon.top() + icon.height() - ys[i] - lineH : icon.top() + ys[i];
        p.drawRect(QRectF(icon.left() + 3 * unit, y, widths[i], lineH));
    }
}

} // namespace zorv
