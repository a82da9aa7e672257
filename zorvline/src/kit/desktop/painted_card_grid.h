#pragma once
// A grid of cards painted one by one, only those in view (the collection chooser and the
// tag page): rows of `columnCount()` cards `cardHeight()` high, `gap` apart and `edge` from
// the sides and the top, with the kit's thin scroll bar. The card under the pointer is drawn
// hovered, and each card's menu button shows the tooltip "更多操作".
#include <QAbstractScrollArea>

class QPainter;

namespace zorv {

class PaintedCardGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    PaintedCardGrid(int gap, int edge, QWidget *parent = nullptr);

    virtual int cardCount() const = 0;
    virtual int columnCount() const = 0;
    virtual int cardHeight() const = 0;
    // The columns share the width between the edges unless told otherwise.
    virtual int cardWidth() const;
    virtual QRect menuRect(int index) const = 0;
    // In the viewport's coordinates at the current scroll position.
    QRect cardRect(int index) const;
    int cardAt(const QPoint &viewportPos) const;
    // Cards painted by the last paint.
    int paintedCards() const { return _painted; }
    // The scroll range and the painting follow the cards again.
    void relayout();

protected:
    virtual void paintCard(QPainter &p, int index, const QRect &r, bool hovered) = 0;
    // Space under the last row (a footer) and its painting.
    virtual int belowCardsHeight() const { return 0; }
    virtual void paintBelowCards(QPainter &, const QRect &) {}
    // Where the space under the cards starts.
    int cardsBottom() const;
    int hoveredCard() const { return _hovered; }
    void forgetHover() { _hovered = -1; }

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

    const int _gap;
    const int _edge;

private:
    int rowCount() const;
    int _hovered = -1;
    int _painted = 0;
};

} // namespace zorv
