/*
 * Lays out the given widgets in a line with real widgets as gaps, one before each child but the
 * first; the layouts' own spacing is 0 so that nothing is added to them. With `max` a stretch at
 * the end takes the leftover length and keeps the children packed at the start.
 */
#include "kit/layout/split_row.h"
#include "moc_split_row.cpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zorv {

// A spacing of 8 gives 1 + 2 * 3.5 = 8, while 0 gives 1 + 2 * 0 = 1.
double SplitRow::gapWidth(double spacing) { return 1 + 2 * std::max(0.0, (spacing - 1) / 2); }

SplitRow::SplitRow(const QList<QWidget *> &children, double spacing, SplitMainAxisSize mainAxisSize, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SplitRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < children.size(); ++i) {
        if (i > 0) {
            auto *gap = new QWidget;
            gap->setObjectName(QStringLiteral("SplitRowGap"));
            // Rounded to whole pixels: 4.5 becomes 5.
            gap->setFixedSize(int(std::lround(gapWidth(spacing))), 16);
            _gaps.append(gap);
            row->addWidget(gap, 0, Qt::AlignVCenter);
        }
        row->addWidget(children.at(i), 0, Qt::AlignVCenter);
    }
    if (mainAxisSize == SplitMainAxisSize::max)
        row->addStretch(1);
    setSizePolicy(mainAxisSize == SplitMainAxisSize::max ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Preferred);
}

SplitColumn::SplitColumn(const QList<QWidget *> &children, double spacing, SplitMainAxisSize mainAxisSize,
                         Qt::Alignment crossAxisAlignment, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SplitColumn"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < children.size(); ++i) {
        if (i > 0) {
            auto *gap = new QWidget;
            gap->setObjectName(QStringLiteral("SplitColumnGap"));
            // Unlike in the row, a spacing of 0 or less gives a gap of 0 here, but the box is
            // still added and listed in _gaps.
            gap->setFixedHeight(int(std::lround(std::max(0.0, spacing))));
            _gaps.append(gap);
            column->addWidget(gap);
        }
        column->addWidget(children.at(i), 0, crossAxisAlignment);
    }
    if (mainAxisSize == SplitMainAxisSize::max)
        column->addStretch(1);
}

} // namespace zorv
