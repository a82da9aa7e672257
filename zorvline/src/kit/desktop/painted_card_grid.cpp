/*
 * Lays out, scrolls and paints a grid of cards that are not widgets: each rectangle is computed on
 * demand from the subclass's counts and sizes and the vertical scroll bar's value. Painting and
 * hit testing share that geometry, so they agree at any scroll position. A change in the cards'
 * number or size needs relayout(), which resizing calls by itself. columnCount() must be at least
 * 1, since it is a divisor.
 */
#include "kit/desktop/painted_card_grid.h"
#include "moc_painted_card_grid.cpp"

#include "kit/desktop/desktop_transparent.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace zorv {

PaintedCardGrid::PaintedCardGrid(int gap, int edge, QWidget *parent) : QAbstractScrollArea(parent), _gap(gap), _edge(edge) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeThinScrollBars(this);
    // Without tracking, moves arrive only while a button is held, and hovering would not work.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
}

int PaintedCardGrid::cardWidth() const {
    const int cols = columnCount();
    // Rounds down: 400 wide, edge 16, gap 12 and 3 columns give 344 / 3 = 114, the 2 spare pixels
    // staying at the right.
    return std::max(1, (viewport()->width() - 2 * _edge - _gap * (cols - 1)) / cols);
}

int PaintedCardGrid::rowCount() const {
    const int cols = columnCount();
    return (cardCount() + cols - 1) / cols;
}

QRect PaintedCardGrid::cardRect(int index) const {
    const int cols = columnCount();
    const int w = cardWidth(), h = cardHeight();
    const int row = index / cols, col = index % cols;
    return QRect(_edge + col * (w + _gap), _edge + row * (h + _gap) - verticalScrollBar()->value(), w, h);
}

int PaintedCardGrid::cardAt(const QPoint &pos) const {
    const int cols = columnCount();
    // Only one row can hold the point, so only its columns are tested; a point in a gap or an edge
    // ends as -1.
    const int row = std::max(0, (pos.y() + verticalScrollBar()->value() - _edge) / (cardHeight() + _gap));
    for (int col = 0; col < cols; ++col) {
        const int i = row * cols + col;
        if (i < cardCount() && cardRect(i).contains(pos))
            return i;
    }
    return -1;
}

int PaintedCardGrid::cardsBottom() const {
    return _edge + rowCount() * (cardHeight() + _gap) - verticalScrollBar()->value();
}

void PaintedCardGrid::relayout() {
    const int rows = rowCount();
    // The last row is followed by the edge instead of a gap.
    const int cards = rows > 0 ? _edge + rows * (cardHeight() + _gap) - _gap + _edge : _edge;
    const int total = cards + belowCardsHeight();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(std::max(1, cardHeight() / 2));
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    viewport()->update();
}

void PaintedCardGrid::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    _painted = 0;
    const int cols = columnCount();
    // Starts at the row under the viewport's top: value 250, edge 10, height 90, gap 10 and 3
    // columns give row 2, card 6.
    const int first = std::max(0, (verticalScrollBar()->value() - _edge) / (cardHeight() + _gap)) * cols;
    for (int i = first; i < cardCount(); ++i) {
        const QRect r = cardRect(i);
        if (r.top() > viewport()->height())
            break;
        paintCard(p, i, r, i == _hovered);
        ++_painted;
    }
    if (belowCardsHeight() > 0)
        paintBelowCards(p, QRect(0, cardsBottom(), viewport()->width(), belowCardsHeight()));
}

void PaintedCardGrid::resizeEvent(QResizeEvent *e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

void PaintedCardGrid::mouseMoveEvent(QMouseEvent *e) {
    const QPoint pos = e->position().toPoint();
    const int i = cardAt(pos);
    if (i != _hovered) {
        _hovered = i;
        viewport()->setCursor(i >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
    // Set on every move, as the pointer can reach the menu button without changing card.
    viewport()->setToolTip(i >= 0 && menuRect(i).contains(pos) ? QStringLiteral("更多操作") : QString());
    QAbstractScrollArea::mouseMoveEvent(e);
}

void PaintedCardGrid::leaveEvent(QEvent *e) {
    _hovered = -1;
    viewport()->update();
    QAbstractScrollArea::leaveEvent(e);
}

} // namespace zorv
