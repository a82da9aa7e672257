#pragma once
// The layer a side drawer opens in over a phone page: a barrier that darkens the page (black at
// 54 % when open) and the drawer sliding in from one edge over 200 ms. A tap on the barrier
// calls back; the page closes the layer.
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace zorv {

class MobileDrawerLayer : public QWidget {
    Q_OBJECT
public:
    enum class Edge { left, right };
    // `widthFor` gives the drawer's width for the layer's width. The layer takes the drawer.
    MobileDrawerLayer(QWidget *drawer, Edge edge, std::function<int(int)> widthFor, std::function<void()> onBarrier,
                      QWidget *parent = nullptr);
    QWidget *drawer() const { return _drawer; }
    bool isSettled() const;
    // Slides the drawer in (or shows it open at once).
    void open(bool animated);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void place();
    QWidget *_drawer;
    Edge _edge;
    std::function<int(int)> _widthFor;
    std::function<void()> _onBarrier;
    QVariantAnimation *_slide;
    double _shown = 0;
    bool _barrierPressed = false;
};

} // namespace zorv
