#pragma once
// A horizontal rule: a box of the given height with a line of the given
// thickness across its middle, indented at both ends, in a colour worked out
// from the desktop theme at every paint.
#include "kit/theme/desktop_theme_context.h"

#include <QWidget>

#include <functional>

namespace zorv {

class DesktopDivider : public QWidget {
    Q_OBJECT
public:
    using ColorBuilder = std::function<QColor(const DesktopTheme &)>;
    // Without a colour builder the line is DesktopLayoutTokens::line.
    explicit DesktopDivider(int height = 1, double thickness = 1, double indent = 0, ColorBuilder color = {},
                            QWidget *parent = nullptr);
    QColor color() const;
    double indent() const { return _indent; }
    // The line's rectangle in the box.
    QRectF lineRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _thickness;
    double _indent;
    ColorBuilder _color;
};

} // namespace zorv
