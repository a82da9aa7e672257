#pragma once
// Small text pieces of the object blocks' cards: a text laid out in at most a few lines at a
// width, the last line cut with an ellipsis, and the theme's small label fonts.
#include "zorv_richtext/widgets/editor_theme.h"

#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;
class QColor;

namespace zorv::richtext {

struct CardTextBlock {
    QStringList lines;
    QFont font;
    double lineHeight = 0;
    double ascent = 0;
    double width = 0; // of the widest line
    QSizeF size() const { return QSizeF(width, lines.size() * lineHeight); }
    void paint(QPainter &painter, const QPointF &topLeft, const QColor &color, bool alignEnd = false,
               double boxWidth = 0) const;
};

// The text broken at the width into at most maxLines lines, the last one elided.
CardTextBlock layoutCardText(const QString &text, const QFont &font, double width, int maxLines);
// The theme's font at a pixel size and weight, with letter spacing.
QFont cardFont(const EditorTheme &theme, double pixelSize, int weight, double letterSpacing = 0);

} // namespace zorv::richtext
