#pragma once
// A row or a column with a fixed gap between neighbouring children and none
// before the first or after the last. The row's gap is an empty 1 × 16 box with
// max(0, (g − 1) / 2) of margin on each side: g for any g of 1 or more, 1 below.
#include <QList>
#include <QWidget>

namespace zorv {

enum class SplitMainAxisSize { min, max };

class SplitRow : public QWidget {
    Q_OBJECT
public:
    SplitRow(const QList<QWidget *> &children, double spacing, SplitMainAxisSize mainAxisSize = SplitMainAxisSize::max,
             QWidget *parent = nullptr);
    QList<QWidget *> gapBoxes() const { return _gaps; }
    // The width one gap box takes.
    static double gapWidth(double spacing);

private:
    QList<QWidget *> _gaps;
};

class SplitColumn : public QWidget {
    Q_OBJECT
public:
    SplitColumn(const QList<QWidget *> &children, double spacing, SplitMainAxisSize mainAxisSize = SplitMainAxisSize::max,
                Qt::Alignment crossAxisAlignment = Qt::AlignHCenter, QWidget *parent = nullptr);
    QList<QWidget *> gapBoxes() const { return _gaps; }

private:
    QList<QWidget *> _gaps;
};

} // namespace zorv
