#pragma once
// The Lucide icons of the whiteboard's panels and toolbars, tinted.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace zorv::draw {

// ":/zorv_draw/icons/<name>.svg" drawn at the size in the colour; an empty pixmap for a name
// that is not there.
QPixmap lucidePixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 1);
QIcon lucideIcon(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 1);

} // namespace zorv::draw
