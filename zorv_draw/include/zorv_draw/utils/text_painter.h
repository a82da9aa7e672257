#pragma once
// Text laid out for the whiteboard with QTextLayout: our own line boxes (line height =
// font size × height factor), alignment within the widest line, optional wrapping width.
#include "zorv_draw/elements/element_values.h"

#include <QColor>
#include <QFont>

#include <memory>
#include <optional>

class QPainter;

namespace zorv::draw {

class LaidOutText;

// Noto Sans CJK, used where a style names no family.
QString defaultFontFamily();
// The QFont of a style, sized in world units (a font size beyond the range a font
// engine can render is clamped; the stored value is not changed).
QFont fontForStyle(const TextStyle &style, double defaultFontSize);

class TextPainter {
public:
    // Missing parts of the style: the given default size, weight 400, the family above,
    // the font's own line height. A max width that is not a positive finite number is none.
    // With ellipsis, the first line that cannot be wrapped into the width ends the text with "...".
    TextPainter(const QString &text, const TextStyle &style, double defaultFontSize, QColor color, TextAlign align,
                std::optional<double> maxWidth, bool ellipsis = false);

    const QString &text() const { return _text; }
    // Width of the widest line (the content width) and the sum of the line heights.
    double width() const;
    double height() const;
    QSizeF size() const { return {width(), height()}; }
    int lineCount() const;
    QColor color() const { return _color; }

    // Draws the text with its top-left corner at the point, in the painter's pen set to
    // the text's colour.
    void paint(QPainter &painter, QPointF topLeft) const;

private:
    QString _text;
    QColor _color;
    std::shared_ptr<const LaidOutText> _layout;
};

} // namespace zorv::draw
