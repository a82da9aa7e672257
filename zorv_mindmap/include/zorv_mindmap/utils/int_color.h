#pragma once
// Stored colours are 32-bit ARGB integers (0xAARRGGBB).
#include <QColor>
#include <QtGlobal>

namespace zorv::mindmap {

struct IntColor {
    static QColor toColor(qint64 argb) {
        const auto value = quint32(argb);
        return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, (value >> 24) & 0xFF);
    }
};

} // namespace zorv::mindmap
