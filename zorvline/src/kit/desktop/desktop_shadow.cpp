#include "kit/desktop/desktop_shadow.h"
#include "moc_desktop_shadow.cpp"

#include "zorv_ui/painting_bands.h"

#include <QColor>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace zorv {

namespace {

QRectF shadowBase(const QRectF &box, const BoxShadow &shadow) {
    return box.translated(shadow.offset).adjusted(-shadow.spreadRadius, -shadow.spreadRadius, shadow.spreadRadius,
                                                  shadow.spreadRadius);
}

void fillRings(QPainter &painter, const QRectF &base, double radius, const BoxShadow &shadow) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Nested rings, each a little larger and fainter: a Gaussian edge of sigma ≈ blur / 2.
    const int steps = std::clamp(int(std::ceil(shadow.blurRadius / 1.5)), 1, 16);
    const double alpha = shadow.color.alphaF();
    for (int i = steps; i >= 1; --i) {
        const double grow = shadow.blurRadius * (double(i) / steps) * 0.5;
        QColor c = shadow.color;
        c.setAlphaF(float(alpha / steps * 1.2));
        painter.setBrush(c);
        const QRectF r = base.adjusted(-grow, -grow, grow, grow);
        painter.drawRoundedRect(r, radius + grow, radius + grow);
    }
    painter.restore();
}

// What tells one kept picture from another: the colour, blur, radius and device scale, and the
// fractions of a pixel (in 64ths) of the box's four edges.
struct ShadowPiecesKey {
    quint64 color;
    double blur, radius, scale;
    std::array<int, 4> fractions;
    bool operator==(const ShadowPiecesKey &other) const = default;
};

size_t qHash(const ShadowPiecesKey &key, size_t seed = 0) {
    return qHashMulti(seed, key.color, key.blur, key.radius, key.scale, key.fractions[0], key.fractions[1],
                      key.fractions[2], key.fractions[3]);
}

// The pictures live in the application's pixmap cache (its memory budget and eviction);
// this map only finds their handles without building a text key at every paint. The cache
// serves the GUI thread alone; elsewhere every paint makes its picture.
class ShadowPiecesCache {
public:
    QPixmap find(const ShadowPiecesKey &key) {
        QPixmap pixmap;
        if (!onGuiThread())
            return pixmap;
        const auto it = _handles.constFind(key);
        if (it != _handles.cend() && !QPixmapCache::find(*it, &pixmap))
            _handles.erase(it); // evicted
        return pixmap;
    }
    void insert(const ShadowPiecesKey &key, const QPixmap &pixmap) {
        if (!onGuiThread())
            return;
        if (_handles.size() >= maxHandles) {
            // Forget the handles of pictures the cache has let go; all of them if none has.
            _handles.removeIf([](const auto &entry) { return !entry.value().isValid(); });
            if (_handles.size() >= maxHandles)
                _handles.clear();
        }
        _handles.insert(key, QPixmapCache::insert(pixmap));
    }

private:
    static constexpr qsizetype maxHandles = 512;
    static bool onGuiThread() {
        const QCoreApplication *app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    }
    QHash<ShadowPiecesKey, QPixmapCache::Key> _handles;
};

ShadowPiecesCache &shadowPiecesCache() {
    static ShadowPiecesCache cache;
    return cache;
}

// The rings of a small box painted once into a picture of device pixels and copied in nine
// pieces: the corners as they are, the edges and the middle stretched from one column or row
// (the rings are straight there). The small box has the fractions of a pixel of the real
// box's edges, so the copy falls on the pixels the rings would cover. False when the painter
// is turned, skewed or scaled unevenly, or the box is too small for its corners.
bool paintShadowPieces(QPainter &painter, const QRectF &base, double radius, const BoxShadow &shadow) {
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    if (device.type() > QTransform::TxScale || scale <= 0 || std::abs(device.m22() - scale) > 1e-9)
        return false;
    const QRectF at = device.mapRect(base);
    // Device pixels: the reach of the blur (and its antialiased edge), and how far the corners'
    // curves reach inwards.
    const int margin = int(std::ceil(std::max(0.0, shadow.blurRadius) * 0.5 * scale)) + 2;
    const int curve = int(std::ceil(std::max(0.0, radius) * scale)) + 1;
    // Fractions of a pixel in 64ths: a picture serves every box with the same ones.
    const auto fraction = [](double v) { return std::round((v - std::floor(v)) * 64) / 64; };
    const double fl = fraction(at.left()), ft = fraction(at.top()), fr = fraction(at.right()), fb = fraction(at.bottom());
    // The stretched column and row of the picture, its size, and where its pieces go.
    const int cx = margin + int(std::ceil(fl)) + curve, cy = margin + int(std::ceil(ft)) + curve;
    const int w = cx + curve + 2 + margin, h = cy + curve + 2 + margin;
    const int x0 = int(std::floor(at.left())) - margin, y0 = int(std::floor(at.top())) - margin;
    const int xr = int(std::floor(at.right())) - curve, yb = int(std::floor(at.bottom())) - curve;
    if (xr < x0 + cx || yb < y0 + cy)
        return false;
    const ShadowPiecesKey key{shadow.color.rgba64(), shadow.blurRadius, radius, scale,
                              {int(fl * 64), int(ft * 64), int(fr * 64), int(fb * 64)}};
    QPixmap pieces = shadowPiecesCache().find(key);
    if (pieces.isNull()) {
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.scale(scale, scale);
        const QRectF small(QPointF(margin + fl, margin + ft), QPointF(cx + curve + 1 + fr, cy + curve + 1 + fb));
        fillRings(p, QRectF(small.topLeft() / scale, small.bottomRight() / scale), radius, shadow);
        p.end();
        pieces = QPixmap::fromImage(image);
        shadowPiecesCache().insert(key, pieces);
    }
    const int xs[4] = {x0, x0 + cx, xr, xr + w - cx - 1};
    const int ys[4] = {y0, y0 + cy, yb, yb + h - cy - 1};
    const int sx[4] = {0, cx, cx + 1, w};
    const int sy[4] = {0, cy, cy + 1, h};
    const QTransform back = device.inverted();
    // The stretched pieces are fills as tall as the box: in bands, on this thread.
    ui::paintInBands(painter, back.mapRect(QRectF(QPointF(xs[0], ys[0]), QPointF(xs[3], ys[3]))), ui::kPaintBandRectRows, [&] {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                if (xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row])
                    continue;
                const QRectF target = back.mapRect(QRectF(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1])));
                painter.drawPixmap(target, pieces, QRectF(QPointF(sx[col], sy[row]), QPointF(sx[col + 1], sy[row + 1])));
            }
        painter.restore();
    });
    return true;
}

} // namespace

void paintBoxShadow(QPainter &painter, const QRectF &box, double radius, const BoxShadow &shadow) {
    if (shadow.color.alpha() == 0)
        return;
    const QRectF base = shadowBase(box, shadow);
    if (!paintShadowPieces(painter, base, radius, shadow))
        fillRings(painter, base, radius, shadow);
}

void paintBoxShadowRings(QPainter &painter, const QRectF &box, double radius, const BoxShadow &shadow) {
    if (shadow.color.alpha() != 0)
        fillRings(painter, shadowBase(box, shadow), radius, shadow);
}

BoxShadow elevationShadow(double elevation, const QColor &color) {
    QColor c = color;
    c.setAlphaF(float(std::min(1.0, color.alphaF() * 0.35)));
    return BoxShadow{c, QPointF(0, elevation * 0.5), elevation * 1.6, 0};
}

double shadowExtent(const BoxShadow &shadow) {
    return shadow.blurRadius * 0.5 + shadow.spreadRadius + std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y()));
}

} // namespace zorv

#include <QEvent>
#include <QPaintEvent>
#include <QWidget>

namespace zorv {
namespace {

// The sibling under a widget that paints its shadows.
class ShadowView : public QWidget {
public:
    ShadowView(QWidget *parent, double radius, DesktopShadowCaster::ShadowBuilder shadows)
        : QWidget(parent), _radius(radius), _shadows(std::move(shadows)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    }
    QRect boxIn; // the target's box in this view's coordinates

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        for (const BoxShadow &s : _shadows())
            paintBoxShadow(p, QRectF(boxIn), _radius, s);
    }

private:
    double _radius;
    DesktopShadowCaster::ShadowBuilder _shadows;
};

} // namespace

DesktopShadowCaster *DesktopShadowCaster::attach(QWidget *target, double radius, ShadowBuilder shadows) {
    return new DesktopShadowCaster(target, radius, std::move(shadows));
}

DesktopShadowCaster::DesktopShadowCaster(QWidget *target, double radius, ShadowBuilder shadows)
    : QObject(target), _target(target), _radius(radius), _shadows(std::move(shadows)) {
    target->installEventFilter(this);
    follow();
}

DesktopShadowCaster::~DesktopShadowCaster() { delete _view.data(); }

QWidget *DesktopShadowCaster::shadowView() const { return _view; }

void DesktopShadowCaster::follow() {
    if (!_target || _following)
        return;
    _following = true;
    follow(_target->parentWidget());
    _following = false;
}

void DesktopShadowCaster::follow(QWidget *parent) {
    if (!parent) {
        delete _view.data();
        return;
    }
    if (!_view || _view->parentWidget() != parent) {
        delete _view.data();
        _view = new ShadowView(parent, _radius, _shadows);
    }
    double reach = 0;
    for (const BoxShadow &s : _shadows())
        reach = std::max(reach, shadowExtent(s));
    const int m = int(std::ceil(reach)) + 2;
    const QRect box = _target->geometry();
    _view->setGeometry(box.adjusted(-m, -m, m, m));
    static_cast<ShadowView *>(_view.data())->boxIn = QRect(QPoint(m, m), box.size());
    _view->setVisible(_target->isVisibleTo(parent));
    _view->stackUnder(_target);
    _view->update();
}

bool DesktopShadowCaster::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _target) {
        switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace zorv
