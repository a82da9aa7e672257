#pragma once
// The parts every phone bottom sheet draws: its grab handle and its card, rounded at the top.
#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace zorv {

// The short bar at the top of a sheet (the on-surface-variant colour at 30 %).
class MobileSheetHandle : public QWidget {
public:
    explicit MobileSheetHandle(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Fills a sheet's card, its top corners rounded, with an optional border.
void paintMobileSheetCard(QPainter &painter, const QRectF &rect, double radius, const QColor &fill,
                          const QColor &border = Qt::transparent);

} // namespace zorv
