#pragma once
// Drawing Lucide icons: the SVG file of a name rendered at the device pixel
// ratio, tinted with the source-in blend mode (every painted pixel takes the
// colour, keeping its coverage), optionally with another stroke width, and
// cached per (name, size, colour, stroke width, pixel ratio).
//
// A name without a file draws nothing and logs nothing.
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace zorv {

struct LucideIconRequest {
    QString name;              // any form LucideIcons::assetPath accepts
    double size = 24;          // logical pixels, width and height
    std::optional<QColor> color; // none: the SVG's own colours
    std::optional<double> strokeWidth; // none or 2: the file as it is
    qreal devicePixelRatio = 1;
};

class LucideIconRenderer {
public:
    // The icon at size × ratio device pixels (its ratio set); null when the name has no file.
    static QPixmap pixmap(const LucideIconRequest &request);
    // Draws the icon centred in the rectangle at the painter's device pixel ratio.
    static void paint(QPainter &painter, const QRectF &target, LucideIconRequest request);
    // The SVG text of a resource path, read once; empty when there is no such file.
    static QByteArray svgText(const QString &resourcePath);
    // Whether the resource holds a file for the name.
    static bool exists(const QString &name);

    static int cachedCount();
    static void clearCache();
};

// The icon view: a square of `size` showing the icon of a name.
class LucideIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultSize = 24;

    // Without a colour the icon takes the ambient icon colour (the palette's window text);
    // without a size it is 24 × 24.
    explicit LucideIcon(QString name, std::optional<double> size = std::nullopt,
                        std::optional<QColor> color = std::nullopt, std::optional<double> strokeWidth = std::nullopt,
                        QWidget *parent = nullptr);

    const QString &name() const { return _name; }
    double iconSize() const { return _size.value_or(defaultSize); }
    const std::optional<QColor> &color() const { return _color; }
    const std::optional<double> &strokeWidth() const { return _strokeWidth; }

    void setName(const QString &name);
    void setColor(std::optional<QColor> color);
    void setIconSize(std::optional<double> size);
    void setStrokeWidth(std::optional<double> width);
    // A colour worked out at every paint (a theme token); it wins over setColor. The icon
    // repaints when the desktop theme changes.
    void setColorBuilder(std::function<QColor()> builder);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applySize();
    QString _name;
    std::optional<double> _size;
    std::optional<QColor> _color;
    std::optional<double> _strokeWidth;
    std::function<QColor()> _colorBuilder;
};

} // namespace zorv
