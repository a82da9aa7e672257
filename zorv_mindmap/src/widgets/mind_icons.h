#pragma once
// The views' Lucide icons, drawn in a colour; fonts of node text.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace zorv::mindmap {

class MindNode;

// Draws the icon (its Lucide name) into the box in the colour; nothing for an unknown name.
void paintMindIcon(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);
// The monospace font of formula sources.
QFont mindCodeFont(double pixelSize);

} // namespace zorv::mindmap
