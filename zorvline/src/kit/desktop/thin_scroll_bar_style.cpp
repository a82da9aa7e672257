#include "kit/desktop/thin_scroll_bar_style.h"
#include "moc_thin_scroll_bar_style.cpp"

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zorv {

namespace {

const char *const thinBarProperty = "zorvThinScrollBar";

// The track: the bar less the gaps at its ends and the outer gap of 1.
QRect thinGroove(const QStyleOptionSlider &bar) {
    const QRect r = bar.rect;
    const int gap = ThinScrollBarStyle::endGap;
    if (bar.orientation == Qt::Horizontal)
        return QRect(r.left() + gap, r.top(), std::max(0, r.width() - 2 * gap), std::max(0, r.height() - 1));
    return QRect(r.left(), r.top() + gap, std::max(0, r.width() - 1), std::max(0, r.height() - 2 * gap));
}

// The handle's start and length along the track.
std::pair<int, int> thinHandleSpan(const QStyleOptionSlider &bar, int trackLength) {
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    int length = trackLength;
    if (range > 0)
        length = int(qint64(std::max(0, bar.pageStep)) * trackLength / (range + std::max(0, bar.pageStep)));
    length = std::clamp(length, std::min(ThinScrollBarStyle::minimumHandleLength, trackLength), trackLength);
    const int start = QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition,
                                                      trackLength - length, bar.upsideDown);
    return {start, length};
}

// Rows at each end of the handle that the rounding touches, and the straight rows kept
// between them: one picture per thickness, direction and colour, cut in three.
constexpr int capRows = ThinScrollBarStyle::handleRadius + 1;
constexpr int middleRows = 64;

void fillRoundedHandle(QPainter *painter, const QRectF &handle, const QColor &color) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawRoundedRect(handle, ThinScrollBarStyle::handleRadius, ThinScrollBarStyle::handleRadius);
}

// A short handle of the same thickness and colour, rasterised as the tall one is: its end rows
// and straight rows are the tall handle's, pixel for pixel.
const QImage &keptHandle(int across, bool horizontal, QRgb color) {
    struct Kept {
        int across;
        bool horizontal;
        QRgb color;
        QImage image;
    };
    static std::vector<Kept> kept;
    for (const Kept &k : kept)
        if (k.across == across && k.horizontal == horizontal && k.color == color)
            return k.image;
    if (kept.size() >= 8) // a few thicknesses and two colours in practice
        kept.clear();
    const int along = 2 * capRows + middleRows;
    QImage image(horizontal ? QSize(along, across) : QSize(across, along), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        fillRoundedHandle(&p, QRectF(image.rect()), QColor::fromRgba(color));
    }
    kept.push_back({across, horizontal, color, std::move(image)});
    return kept.back().image;
}

// Whether pictures land on the device unscaled and on whole pixels, blended as the painter's own
// fill would be: the raster engine under a plain translation, full opacity and source-over.
bool blitsLikeAFill(const QPainter *painter) {
    const QPaintEngine *engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform t = painter->deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

// Draws the handle from the kept picture: an antialiased fill of a tall shape goes through the
// raster engine's thread pool, a picture's rows are copied on this thread.
void drawHandle(QPainter *painter, const QRect &handle, bool horizontal, const QColor &color) {
    const int along = horizontal ? handle.width() : handle.height();
    const int across = horizontal ? handle.height() : handle.width();
    if (along < 2 * capRows + 1 || !blitsLikeAFill(painter)) {
        painter->save();
        fillRoundedHandle(painter, QRectF(handle), color);
        painter->restore();
        return;
    }
    const QImage &image = keptHandle(across, horizontal, color.rgba());
    const auto part = [&](int to, int from, int count) {
        if (horizontal)
            painter->drawImage(QPoint(handle.left() + to, handle.top()), image, QRect(from, 0, count, across));
        else
            painter->drawImage(QPoint(handle.left(), handle.top() + to), image, QRect(0, from, across, count));
    };
    part(0, 0, capRows);
    for (int at = capRows; at < along - capRows; at += middleRows)
        part(at, capRows, std::min(middleRows, along - capRows - at));
    part(along - capRows, capRows + middleRows, capRows);
}

} // namespace

ThinScrollBarStyle::ThinScrollBarStyle() = default;

ThinScrollBarStyle *ThinScrollBarStyle::instance() {
    // Never deleted: bars may outlive any owner that could be given to it.
    static ThinScrollBarStyle *const style = new ThinScrollBarStyle;
    return style;
}

QColor ThinScrollBarStyle::handleColor(bool hovered) { return QColor(128, 128, 128, hovered ? 150 : 90); }

void ThinScrollBarStyle::apply(QScrollBar *bar) {
    if (!bar || isApplied(bar))
        return;
    bar->setProperty(thinBarProperty, true);
    bar->setAttribute(Qt::WA_Hover); // the handle darkens under the pointer
    bar->setStyle(instance());
}

bool ThinScrollBarStyle::isApplied(const QScrollBar *bar) { return bar && bar->property(thinBarProperty).toBool(); }

int ThinScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const {
    switch (metric) {
    case PM_ScrollBarExtent:
        return thickness;
    case PM_ScrollBarSliderMin:
        return minimumHandleLength;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize ThinScrollBarStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                           const QWidget *widget) const {
    if (type == CT_ScrollBar)
        return size;
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect ThinScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                                         const QWidget *widget) const {
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const QRect groove = thinGroove(*bar);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int trackLength = horizontal ? groove.width() : groove.height();
    const auto [start, length] = thinHandleSpan(*bar, trackLength);
    const auto along = [&](int from, int count) {
        return horizontal ? QRect(groove.left() + from, groove.top(), count, groove.height())
                          : QRect(groove.left(), groove.top() + from, groove.width(), count);
    };
    switch (sub) {
    case SC_ScrollBarGroove:
        return groove;
    case SC_ScrollBarSlider:
        return along(start, length);
    case SC_ScrollBarSubPage:
        return along(0, start);
    case SC_ScrollBarAddPage:
        return along(start + length, trackLength - start - length);
    default: // no arrows, no first and last buttons
        return QRect();
    }
}

QStyle::SubControl ThinScrollBarStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                                             const QPoint &point, const QWidget *widget) const {
    if (control != CC_ScrollBar || !qstyleoption_cast<const QStyleOptionSlider *>(option))
        return QProxyStyle::hitTestComplexControl(control, option, point, widget);
    for (SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
        if (subControlRect(control, option, sub, widget).contains(point))
            return sub;
    return SC_None;
}

void ThinScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                            QPainter *painter, const QWidget *widget) const {
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The track stays transparent: only the handle is drawn.
    if (!(bar->subControls & SC_ScrollBarSlider))
        return;
    const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
    if (handle.isEmpty())
        return;
    const bool onHandle = bar->activeSubControls & SC_ScrollBarSlider;
    const bool hovered = onHandle && (bar->state & (State_MouseOver | State_Sunken));
    drawHandle(painter, handle, bar->orientation == Qt::Horizontal, handleColor(hovered));
}

} // namespace zorv
