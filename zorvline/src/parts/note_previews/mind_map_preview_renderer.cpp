/*
 * Paints a laid-out mind map and shows it in a widget through a kept pixmap. On each paint event
 * the widget fetches the layout for its current size, wraps it with the theme's border colour in a
 * new painter, and compares that with the painter that made the kept picture. Only a difference,
 * or a changed device pixel ratio, causes real drawing; otherwise the pixmap is just copied to the
 * screen. The colour and font rules are static functions of depth, branch and node style, where a
 * stored style value takes precedence over the palettes.
 */
#include "parts/note_previews/mind_map_preview_renderer.h"
#include "moc_mind_map_preview_renderer.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "parts/note_previews/mind_map_preview_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace zorv {

namespace {

// Values are 0xAARRGGBB. A fills first-level nodes and C holds the text colours for them; B fills
// deeper nodes and D holds theirs. The slots correspond by index, so a changed fill needs its text
// colour checked too.
constexpr std::array<quint32, 6> kMindPaletteA = {0xFFF10505, 0xFFFF6400, 0xFFF4A101, 0xFF03A15A, 0xFF008CFD, 0xFF3D00FF};
constexpr std::array<quint32, 6> kMindPaletteB = {0xFFF69797, 0xFFF3AC7E, 0xFFFFD75E, 0xFF77EFB4, 0xFF7CBCF1, 0xFF9779F4};
constexpr std::array<quint32, 6> kMindPaletteC = {0xFFFFFFFF, 0xFF020000, 0xFF070000, 0xFFF7F8F8, 0xFFF7F8F8, 0xFFFDFDFD};
constexpr std::array<quint32, 6> kMindPaletteD = {0xFF472D2D, 0xFF4E3728, 0xFF574729, 0xFF1F3C2E, 0xFF121A22, 0xFF2B2245};

// Wraps in both directions, so an index of 7 gives slot 1 and -1 gives slot 5. The plain remainder
// would be negative for negative input.
QColor mindPalette(const std::array<quint32, 6> &palette, int branchIndex) {
    const int i = ((branchIndex % 6) + 6) % 6;
    return QColor::fromRgba(palette[size_t(i)]);
}

// Transparent means no outline: paint() skips a stroke whose alpha is 0.
QColor mindNodeStroke(bool isRoot, const MindMapPreviewNodeStyle &style, const QColor &rootBorder) {
    if (style.borderColor)
        return MindMapPreviewPainter::colorFromInt(*style.borderColor);
    return isRoot ? rootBorder : QColor(Qt::transparent);
}

// The padding is clamped before scaling and has a floor after it. The root's default 12 becomes
// 10, which is 4.2 at scale 0.42, while a stored 4 would shrink to 1.68 and is raised to 3.
double mindNodeTextPadding(bool isRoot, const MindMapPreviewNodeStyle &style, double scale) {
    const double base = style.padding.value_or(isRoot ? 12 : 8);
    return std::max(3.0, std::clamp(base, 4.0, 10.0) * scale);
}

// Converts an sRGB channel of 0 to 255 to linear light, as the luminance weights require.
double mindChannel(double c) {
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The lines of a title in a width, at most maxLines, the last ending with "..." when cut.
QStringList mindTitleLines(const QString &title, const QFont &font, double width, int maxLines) {
    QStringList lines;
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int consumed = 0;
    // After the loop, consumed is the end of the last line taken, so a value short of the title's
    // length means that text was left out.
    while (int(lines.size()) < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.append(title.mid(line.textStart(), line.textLength()).trimmed());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (consumed < title.size() && !lines.isEmpty()) {
        const QFontMetricsF metrics(font);
        // Shorten the last line until it and "..." fit.
        QString cut = lines.last();
        // In a width too narrow even for the dots, the text is cut to nothing and "..." stays
        // alone.
        while (!cut.isEmpty() && metrics.horizontalAdvance(cut + QStringLiteral("...")) > width)
            cut.chop(1);
        lines.last() = cut + QStringLiteral("...");
    }
    return lines;
}

} // namespace

// Keeps the low 32 bits, so -1 reads as opaque white, and a value with a zero top byte is fully
// transparent.
QColor MindMapPreviewPainter::colorFromInt(qint64 value) { return QColor::fromRgba(quint32(quint64(value) & 0xFFFFFFFFu)); }

QColor MindMapPreviewPainter::nodeFill(int depth, int branchIndex, bool isRoot, const MindMapPreviewNodeStyle &style) {
    if (style.backgroundColor)
        return colorFromInt(*style.backgroundColor);
    if (isRoot)
        return QColor::fromRgba(0xFF111111);
    return depth == 1 ? mindPalette(kMindPaletteA, branchIndex) : mindPalette(kMindPaletteB, branchIndex);
}

// Uses relative luminance from 0 for black to 1 for white. White gives 1 and gets dark text; a mid
// grey of 128 gives about 0.22 and gets white. The fill's alpha plays no part.
QColor MindMapPreviewPainter::contrastingTextColor(const QColor &fill) {
    const double luminance =
        0.2126 * mindChannel(fill.red()) + 0.7152 * mindChannel(fill.green()) + 0.0722 * mindChannel(fill.blue());
    return luminance > 0.54 ? QColor::fromRgba(0xDD000000) : QColor(Qt::white);
}

// A stored background can be any colour, so its text colour is computed from it. The default fills
// use fixed text colours instead.
QColor MindMapPreviewPainter::nodeTextColor(int depth, int branchIndex, bool isRoot,
                                            const MindMapPreviewNodeStyle &style) {
    if (style.fontColor)
        return colorFromInt(*style.fontColor);
    if (style.backgroundColor)
        return contrastingTextColor(nodeFill(depth, branchIndex, isRoot, style));
    if (isRoot)
        return QColor(Qt::white);
    return depth == 1 ? mindPalette(kMindPaletteC, branchIndex) : mindPalette(kMindPaletteD, branchIndex);
}

// Follows the child's border, then its background, then the first-level palette at any depth. The
// alpha is set last and replaces any alpha from the stored colour.
QColor MindMapPreviewPainter::connectorColor(int branchIndex, const MindMapPreviewNodeStyle &style) {
    QColor c = style.borderColor       ? colorFromInt(*style.borderColor)
               : style.backgroundColor ? colorFromInt(*style.backgroundColor)
                                       : mindPalette(kMindPaletteA, branchIndex);
    c.setAlphaF(0.88f);
    return c;
}

// A stored size is reduced and kept within 2 below and 3 above the base: 30 on the root gives
// 18.6, held to 16.5. The square root shrinks text more slowly than the boxes; at scale 0.42 a
// deep node's 10.8 would become about 7.0 and is raised to 7.6.
double MindMapPreviewPainter::fontSize(int depth, bool isRoot, const MindMapPreviewNodeStyle &style, double scale) {
    const double base = isRoot ? 13.5 : depth == 1 ? 12 : 10.8;
    double size = base;
    if (style.fontSize)
        size = std::clamp(*style.fontSize * 0.62, base - 2, base + 3);
    return std::max(7.6, size * std::sqrt(std::max(0.0, scale)));
}

MindMapPreviewPainter::MindMapPreviewPainter(std::shared_ptr<const MindMapPreviewLayout> layout, QColor rootBorderColor)
    : _layout(std::move(layout)), _rootBorderColor(rootBorderColor) {}

// Compares keys rather than pointers, so a layout that was dropped from the cache and computed
// again does not force a repaint.
bool MindMapPreviewPainter::shouldRepaint(const MindMapPreviewPainter &old) const {
    if (!_layout || !old._layout)
        return true;
    return !(_layout->key == old._layout->key) || _rootBorderColor != old._rootBorderColor;
}

void MindMapPreviewPainter::paint(QPainter &p) const {
    if (!_layout)
        return;
    const MindMapPreviewLayout &layout = *_layout;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Connectors come first so that the node shapes are drawn over them.
    for (const MindMapPreviewConnectorLayout &c : layout.connectors) {
        QPen pen(connectorColor(c.branchIndex, c.style), c.strokeWidth);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The control points lie level with the two ends, giving an S curve that leaves and
        // arrives horizontally. From x = 63 to 93 the distance is 13.5, so they sit at 76.5 and
        // 79.5; the sign mirrors this for left branches.
        const double d = std::max(8.0, 0.45 * std::abs(c.end.x() - c.start.x()));
        const double s = c.end.x() > c.start.x() ? 1 : -1;
        QPainterPath path(c.start);
        path.cubicTo(QPointF(c.start.x() + d * s, c.start.y()), QPointF(c.end.x() - d * s, c.end.y()), c.end);
        p.drawPath(path);
    }
    const double scale = layout.scale;
    for (const MindMapPreviewNodeLayout &n : layout.nodes) {
        const QRectF r = n.rect;
        // Half the height is the upper limit, which gives fully round ends: a stored radius of 20
        // on a 24 high node at scale 1 becomes 12.
        const double radius = std::min(std::max(2.0, n.style.borderRadius.value_or(8) * scale), r.height() / 2);
        QPainterPath shape;
        shape.addRoundedRect(r, radius, radius);
        p.setPen(Qt::NoPen);
        p.setBrush(nodeFill(n.depth, n.branchIndex, n.isRoot, n.style));
        p.drawPath(shape);
        // A stored width of 0 removes the outline even from the root. A stored width without a
        // border colour has no effect on other nodes, since their stroke is transparent.
        double borderWidth = 0;
        if (n.style.borderWidth)
            borderWidth = std::max(0.0, *n.style.borderWidth * scale);
        else if (n.isRoot || n.style.borderColor)
            borderWidth = std::max(0.8, scale);
        const QColor stroke = mindNodeStroke(n.isRoot, n.style, _rootBorderColor);
        if (borderWidth > 0 && stroke.alpha() > 0) {
            p.setPen(QPen(stroke, borderWidth));
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape);
        }
        QFont font = p.font();
        // Qt needs a whole pixel size above 0, so the root's 13.5 at scale 1 is rounded to 14.
        font.setPixelSize(std::max(1, int(std::lround(fontSize(n.depth, n.isRoot, n.style, scale)))));
        font.setWeight(n.isRoot ? QFont::Bold : QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        const double padding = mindNodeTextPadding(n.isRoot, n.style, scale);
        const double width = std::max(1.0, r.width() - 2 * padding);
        const int maxLines = n.isRoot && scale > 0.62 ? 2 : 1;
        const QStringList lines = mindTitleLines(n.title, font, width, maxLines);
        // The lines are centred as one block: two lines at 14 pixels take 30.24 of a default
        // root's height of 38.
        const double lineHeight = font.pixelSize() * 1.08;
        const double total = lineHeight * double(lines.size());
        // The inner save and restore confine the clip and font to this node. Without them, the
        // next node would be cut to this one's shape.
        p.save();
        p.setClipPath(shape);
        p.setFont(font);
        p.setPen(nodeTextColor(n.depth, n.branchIndex, n.isRoot, n.style));
        double y = r.center().y() - total / 2;
        for (const QString &line : lines) {
            p.drawText(QRectF(r.left() + padding, y, width, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
            y += lineHeight;
        }
        p.restore();
    }
    p.restore();
}

MindMapPreviewRenderer::MindMapPreviewRenderer(MindMapPreviewData data, QWidget *parent)
    : QWidget(parent), _data(std::move(data)) {
    setObjectName(QStringLiteral("MindMapPreviewRenderer"));
    // Mouse events pass through to whatever lies beneath the preview.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

QSizeF MindMapPreviewRenderer::resolveArea(QSizeF available) {
    auto ok = [](double v) { return std::isfinite(v) && v > 0; };
    return QSizeF(ok(available.width()) ? available.width() : 280, ok(available.height()) ? available.height() : 120);
}

// The data is not changed after construction, so within one widget only the size selects a
// different layout. An empty widget still gets the layout of the default area.
std::shared_ptr<const MindMapPreviewLayout> MindMapPreviewRenderer::currentLayout() const {
    return MindMapPreviewLayoutEngine::layout(resolveArea(QSizeF(size())), _data);
}

void MindMapPreviewRenderer::paintEvent(QPaintEvent *) {
    QColor border = currentDesktopTheme().primary;
    border.setAlphaF(0.42f);
    auto next = std::make_unique<MindMapPreviewPainter>(currentLayout(), border);
    // The ratio is checked apart from shouldRepaint() because the layout is in logical units and
    // stays equal when the window moves to a screen of another density.
    const qreal ratio = devicePixelRatioF();
    // The kept picture is painted again only when the layout or the colours changed.
    if (!_painted || next->shouldRepaint(*_painted) || _picture.devicePixelRatio() != ratio) {
        const QSizeF area = resolveArea(QSizeF(size()));
        // The pixmap is sized in device pixels, 420 by 180 for a 280 by 120 area at ratio 1.5.
        // Setting its ratio before the painter opens lets the layout's logical coordinates be used
        // unchanged.
        QPixmap picture((area * ratio).toSize());
        picture.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content, and the drawing leaves the space between nodes
        // untouched.
        picture.fill(Qt::transparent);
        QPainter pp(&picture);
        next->paint(pp);
        pp.end();
        // Picture and painter are replaced together, since _painted must describe what _picture
        // shows for the next comparison to hold.
        _picture = picture;
        _painted = std::move(next);
    }
    QPainter p(this);
    p.setClipRect(rect());
    p.drawPixmap(QPointF(0, 0), _picture);
}

} // namespace zorv
