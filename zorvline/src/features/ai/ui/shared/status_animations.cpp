#include "features/ai/ui/shared/status_animations.h"
#include "moc_status_animations.cpp"
#include "kit/theme/text_scale.h"

#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif
#include <utility>
#include <vector>

namespace zorv {

namespace {

std::function<std::int64_t()> &statusAnimationClock() {
    static std::function<std::int64_t()> clock;
    return clock;
}

// The dots of the typing indicator: a frame repaints only the dots whose opacity changed
// since they were painted.
class TypingDots : public QWidget {
public:
    TypingDots(StatusAnimation *animation, QWidget *parent) : QWidget(parent), _animation(animation) {
        setFixedSize(3 * 8 + 2 * 4, 8);
    }

    static QRect dotRect(int index) { return QRect(index * 12, 0, 8, 8); }

    void advance() {
        const double t = _animation->value();
        for (int i = 0; i < 3; ++i)
            if (alphaAt(i, t) != _shown[i])
                update(dotRect(i));
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const double t = _animation->value();
        const QColor primary = StatusAnimationColors::primary(this);
        for (int i = 0; i < 3; ++i) {
            const QRect dot = dotRect(i);
            if (!event->region().intersects(dot))
                continue;
            const int alpha = alphaAt(i, t);
            QColor c = primary;
            c.setAlpha(alpha);
            p.setBrush(c);
            p.drawEllipse(QRectF(dot));
            // A dot painted only in part shows two opacities: the next frame paints it whole.
            _shown[i] = (QRegion(dot) - event->region()).isEmpty() ? alpha : -1;
        }
    }

    void changeEvent(QEvent *event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            update();
    }

private:
    static int alphaAt(int index, double t) { return int(std::lround(255 * TypingIndicator::dotOpacity(index, t))); }

    StatusAnimation *_animation;
    int _shown[3] = {-1, -1, -1}; // the alpha each dot was last painted with
};

} // namespace

std::int64_t StatusAnimationClock::nowMs() {
    if (const auto &clock = statusAnimationClock())
        return clock();
    return QDateTime::currentMSecsSinceEpoch();
}

void StatusAnimationClock::setClockForTests(std::function<std::int64_t()> clock) {
    statusAnimationClock() = std::move(clock);
}

StatusAnimationFrames &StatusAnimationFrames::instance() {
    static StatusAnimationFrames *frames = new StatusAnimationFrames;
    return *frames;
}

StatusAnimationFrames::StatusAnimationFrames() : _timer(new QTimer(this)) {
    _timer->setInterval(16);
    _timer->setTimerType(Qt::PreciseTimer);
    connect(_timer, &QTimer::timeout, this, &StatusAnimationFrames::frame);
}

void StatusAnimationFrames::subscribe(QObject *) {
    if (++_listeners == 1)
        _timer->start();
}

void StatusAnimationFrames::unsubscribe(QObject *) {
    if (_listeners > 0 && --_listeners == 0)
        _timer->stop();
}

bool StatusAnimationFrames::isRunning() const { return _timer->isActive(); }

void StatusAnimationFrames::tickForTests() { Q_EMIT frame(); }

StatusAnimation::StatusAnimation(int cycleMs, QObject *parent) : QObject(parent), _cycleMs(std::max(1, cycleMs)) {}

StatusAnimation::~StatusAnimation() {
    if (_running)
        StatusAnimationFrames::instance().unsubscribe(this);
}

void StatusAnimation::start() {
    if (_running)
        return;
    _running = true;
    _startMs = StatusAnimationClock::nowMs();
    StatusAnimationFrames::instance().subscribe(this);
    connect(&StatusAnimationFrames::instance(), &StatusAnimationFrames::frame, this, &StatusAnimation::frame);
}

double StatusAnimation::value() const {
    if (!_running)
        return 0;
    std::int64_t elapsed = (StatusAnimationClock::nowMs() - _startMs) % _cycleMs;
    if (elapsed < 0)
        elapsed += _cycleMs;
    return double(elapsed) / _cycleMs;
}

double SweepBand::centre(double t) { return 2.7 * t - 1.35; }

QColor SweepBand::mix(const QColor &base, const QColor &highlight) {
    // Source-over of the highlight at 0.82 on the base.
    const double a = 0.82 * highlight.alphaF();
    const double baseA = base.alphaF();
    const double outA = a + baseA * (1 - a);
    if (outA <= 0)
        return QColor(0, 0, 0, 0);
    const auto channel = [&](double h, double b) { return (h * a + b * baseA * (1 - a)) / outA; };
    QColor out;
    out.setRgbF(float(channel(highlight.redF(), base.redF())), float(channel(highlight.greenF(), base.greenF())),
                float(channel(highlight.blueF(), base.blueF())), float(outA));
    return out;
}

QRect SweepBand::strip(const QRect &box, double t) {
    if (box.isEmpty())
        return {};
    const double s = centre(t);
    const double reach = 0.72 - 0.28 * 1.44;
    const auto toX = [&](double unit) { return box.left() + (unit + 1) / 2 * box.width(); };
    const int from = int(std::floor(toX(s - reach))) - 2;
    const int to = int(std::ceil(toX(s + reach))) + 2;
    return QRect(QPoint(from, box.top()), QPoint(to, box.bottom())) & box;
}

QLinearGradient SweepBand::gradient(const QRectF &box, double t, const QColor &base, const QColor &highlight) {
    const double s = centre(t);
    const auto toX = [&](double unit) { return box.left() + (unit + 1) / 2 * box.width(); };
    const double y = box.center().y();
    QLinearGradient g(QPointF(toX(s - 0.72), y), QPointF(toX(s + 0.72), y));
    g.setSpread(QGradient::PadSpread);
    g.setColorAt(0.28, base);
    g.setColorAt(0.5, mix(base, highlight));
    g.setColorAt(0.72, base);
    return g;
}

void SweepBand::applyTo(QImage &image, const QRectF &box, double t, const QColor &base, const QColor &highlight) {
    if (image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    tint(image, image.rect(), image, box, t, base, highlight);
}

namespace {

// Each channel times alpha / 255, rounded, two channels at a time (as the raster engine's
// source-over does).
inline QRgb bandTimes(QRgb pixel, uint alpha) {
    quint32 rb = (pixel & 0xff00ff) * alpha;
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 ag = ((pixel >> 8) & 0xff00ff) * alpha;
    ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return QRgb(ag | rb);
}

// One pixel of the band: the column's colour at the source's coverage, laid over `under`
// with source-over when `over` (a pixel the source leaves bare keeps `under`).
inline QRgb bandPixel(QRgb source, QRgb colour, QRgb under, bool over) {
    const QRgb tinted = bandTimes(colour, qAlpha(source));
    return over ? tinted + bandTimes(under, 255 - qAlpha(tinted)) : tinted;
}

#if defined(__SSE2__)
// Each 16-bit lane times the matching lane of `alpha` / 255, rounded as `bandTimes`.
inline __m128i bandTimes16(__m128i channels, __m128i alpha) {
    __m128i t = _mm_mullo_epi16(channels, alpha);
    t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_set1_epi16(0x80)), 8);
}

// The alpha lane of each of the two pixels in 16-bit lanes, in all four of its lanes.
inline __m128i alphaLanes(__m128i pixels) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, 0xff), 0xff); }

// Two pixels in 16-bit lanes: the band's colours at the source's coverage, over `under`.
inline __m128i bandPixels16(__m128i source, __m128i colour, __m128i under, bool over) {
    const __m128i tinted = bandTimes16(colour, alphaLanes(source));
    if (!over)
        return tinted;
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(255), alphaLanes(tinted));
    return _mm_add_epi16(tinted, bandTimes16(under, rest));
}
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#define ZORV_BAND_AVX2 1
// The same in eight pixels at a time, on processors that have AVX2 (the lanes of a 256-bit
// register unpack and pack within their halves, so each half does what the four-pixel code
// does).
__attribute__((target("avx2"))) inline __m256i bandTimes16x8(__m256i channels, __m256i alpha) {
    __m256i t = _mm256_mullo_epi16(channels, alpha);
    t = _mm256_add_epi16(t, _mm256_srli_epi16(t, 8));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_set1_epi16(0x80)), 8);
}

__attribute__((target("avx2"))) inline __m256i alphaLanesx8(__m256i pixels) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(pixels, 0xff), 0xff);
}

__attribute__((target("avx2"))) inline __m256i bandPixels16x8(__m256i source, __m256i colour, __m256i under, bool over) {
    const __m256i tinted = bandTimes16x8(colour, alphaLanesx8(source));
    if (!over)
        return tinted;
    const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(255), alphaLanesx8(tinted));
    return _mm256_add_epi16(tinted, bandTimes16x8(under, rest));
}

// The pixels of `n` done eight at a time (what is left over is left to the caller).
template <bool over>
__attribute__((target("avx2"))) int bandRowAvx2(const QRgb *source, const QRgb *colour, QRgb *out, int n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaMask = _mm256_set1_epi32(int(0xff000000));
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + x));
        if (_mm256_testz_si256(s, alphaMask)) {
            if constexpr (!over)
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), zero);
            continue;
        }
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(colour + x));
        const __m256i d = over ? _mm256_loadu_si256(reinterpret_cast<const __m256i *>(out + x)) : zero;
        const __m256i low = bandPixels16x8(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(c, zero),
                                           _mm256_unpacklo_epi8(d, zero), over);
        const __m256i high = bandPixels16x8(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(c, zero),
                                            _mm256_unpackhi_epi8(d, zero), over);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), _mm256_packus_epi16(low, high));
    }
    return x;
}

bool bandHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// A row of the band: `n` pixels of `source` take the columns' colours at their coverage and are
// written into `out`, laid over what it holds when `over` (pixels the source leaves bare are
// not touched then). Eight or four pixels at a time; each gives what `bandPixel` gives.
template <bool over>
void bandRow(const QRgb *source, const QRgb *colour, QRgb *out, int n) {
    int x = 0;
#if defined(ZORV_BAND_AVX2)
    if (n >= 8 && bandHasAvx2())
        x = bandRowAvx2<over>(source, colour, out, n);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(int(0xff000000));
    for (; x + 4 <= n; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + x));
        const bool bare = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaMask), zero)) == 0xffff;
        if (bare) {
            if constexpr (!over)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), zero);
            continue;
        }
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(colour + x));
        const __m128i d = over ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + x)) : zero;
        const __m128i low = bandPixels16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(c, zero),
                                         _mm_unpacklo_epi8(d, zero), over);
        const __m128i high = bandPixels16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(c, zero),
                                          _mm_unpackhi_epi8(d, zero), over);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < n; ++x)
        out[x] = bandPixel(source[x], colour[x], out[x], over);
}

// The first and last pixel of a row whose alpha is not 0 (left > right: none).
std::pair<int, int> coveredSpan(const QRgb *line, int width) {
    int left = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(int(0xff000000));
    const auto load = [&](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + at)); };
    const auto bare = [&](int at) {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(load(at), alphaMask), zero)) == 0xffff;
    };
    // Sixteen pixels at a time over the long bare stretches (the rows between lines).
    const auto bare16 = [&](int at) {
        const __m128i v = _mm_or_si128(_mm_or_si128(load(at), load(at + 4)), _mm_or_si128(load(at + 8), load(at + 12)));
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, alphaMask), zero)) == 0xffff;
    };
    while (left + 16 <= width && bare16(left))
        left += 16;
    while (left + 4 <= width && bare(left))
        left += 4;
#endif
    while (left < width && qAlpha(line[left]) == 0)
        ++left;
    int right = width - 1;
#if defined(__SSE2__)
    while (right - 15 >= left && bare16(right - 15))
        right -= 16;
    while (right - 3 >= left && bare(right - 3))
        right -= 4;
#endif
    while (right >= left && qAlpha(line[right]) == 0)
        --right;
    return {left, right};
}

// The band's premultiplied colour for each of `width` columns, the first at `firstX` device
// pixels from the origin of `box` (logical coordinates).
std::vector<QRgb> bandColumns(int width, int firstX, double dpr, const QRectF &box, double t, const QColor &base,
                              const QColor &highlight) {
    const double s = SweepBand::centre(t);
    const auto toX = [&](double unit) { return box.left() + (unit + 1) / 2 * box.width(); };
    const double left = toX(s - 0.72), span = toX(s + 0.72) - left;
    const QColor mixed = SweepBand::mix(base, highlight);
    const auto blend = [](const QColor &a, const QColor &b, double f) {
        QColor c;
        c.setRgbF(float(a.redF() + (b.redF() - a.redF()) * f), float(a.greenF() + (b.greenF() - a.greenF()) * f),
                  float(a.blueF() + (b.blueF() - a.blueF()) * f), float(a.alphaF() + (b.alphaF() - a.alphaF()) * f));
        return c;
    };
    std::vector<QRgb> columns(static_cast<std::size_t>(std::max(0, width)));
    const QRgb basePixel = qPremultiply(base.rgba());
    for (int x = 0; x < width; ++x) {
        const double u = span > 0 ? ((firstX + x + 0.5) / dpr - left) / span : 0;
        if (u <= 0.28 || u >= 0.72)
            columns[std::size_t(x)] = basePixel;
        else if (u <= 0.5)
            columns[std::size_t(x)] = qPremultiply(blend(base, mixed, (u - 0.28) / 0.22).rgba());
        else
            columns[std::size_t(x)] = qPremultiply(blend(mixed, base, (u - 0.5) / 0.22).rgba());
    }
    return columns;
}

} // namespace

void SweepBand::tint(const QImage &source, const QRect &part, QImage &target, const QRectF &box, double t,
                     const QColor &base, const QColor &highlight) {
    // The band is horizontal: each column takes one colour, and each pixel that colour at its
    // own coverage (source-in). Done here row by row: a painter's gradient fill of a tall
    // strip is split over the GUI thread pool, and waking it cost more than the fill.
    const QRect from = part & source.rect();
    if (from.isEmpty() || source.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const double dpr = source.devicePixelRatioF();
    if (&target != &source) {
        if (target.size() != from.size() || target.format() != QImage::Format_ARGB32_Premultiplied)
            target = QImage(from.size(), QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(dpr);
    }
    const QPoint to = &target == &source ? from.topLeft() : QPoint(0, 0);
    // Colours by column of the target; the box is in the target's logical coordinates.
    const int width = from.width();
    const std::vector<QRgb> columns = bandColumns(width, to.x(), dpr, box, t, base, highlight);
    const QRgb *colour = columns.data();
    for (int y = 0; y < from.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(from.top() + y)) + from.left();
        auto *out = reinterpret_cast<QRgb *>(target.scanLine(to.y() + y)) + to.x();
        bandRow<false>(in, colour, out, width);
    }
}

bool SweepBand::tintOver(const QImage &source, const QRect &part, QImage &target, QPoint at, const QRegion &clip,
                         const QRectF &box, double t, const QColor &base, const QColor &highlight,
                         const std::vector<std::pair<int, int>> *rowSpans) {
    // What `tint` into a picture of the part and drawing that picture at `at` with source-over
    // give, in one pass: the picture is not made, and pixels the source does not cover are
    // not touched.
    if (part.isEmpty() || !source.rect().contains(part) || source.format() != QImage::Format_ARGB32_Premultiplied ||
        (target.format() != QImage::Format_ARGB32_Premultiplied && target.format() != QImage::Format_RGB32))
        return false;
    const std::vector<QRgb> columns = bandColumns(part.width(), 0, source.devicePixelRatioF(), box, t, base, highlight);
    const QPoint shift = at - part.topLeft(); // a source pixel's place in the target
    const QRegion area = QRegion(QRect(at, part.size())) & clip & QRegion(target.rect());
    if (rowSpans && int(rowSpans->size()) != part.height())
        rowSpans = nullptr;
    for (const QRect &r : area)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            // The columns of the row the source covers (target pixels), within the rectangle.
            int left = r.left(), right = r.right();
            if (rowSpans) {
                const auto &[first, last] = (*rowSpans)[std::size_t(y - at.y())];
                left = std::max(left, first - part.left() + at.x());
                right = std::min(right, last - part.left() + at.x());
                if (left > right)
                    continue;
            }
            const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y - shift.y())) + (left - shift.x());
            auto *out = reinterpret_cast<QRgb *>(target.scanLine(y)) + left;
            bandRow<true>(in, columns.data() + (left - at.x()), out, right - left + 1);
        }
    return true;
}

QColor StatusAnimationColors::secondaryText(const QWidget *context) {
    return schemeColor(schemeOf(context).onSurfaceVariant);
}

QColor StatusAnimationColors::primary(const QWidget *context) { return schemeColor(schemeOf(context).primary); }

// ---- AnimatedStatusText ----

AnimatedStatusText::AnimatedStatusText(QString text, QWidget *parent)
    : QWidget(parent), _text(std::move(text)), _font(font()), _animation(new StatusAnimation(SweepBand::cycleMs, this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(_animation, &StatusAnimation::frame, this, [this] {
        if (_followsFrames)
            advance();
    });
}

void AnimatedStatusText::setFollowsFrames(bool follows) { _followsFrames = follows; }

QRect AnimatedStatusText::bandStrip(double t) const { return SweepBand::strip(rect(), t); }

void AnimatedStatusText::advance() {
    if (!isVisible())
        return;
    const QRegion changed = _shownBand + QRegion(bandStrip(_animation->value()));
    if (!changed.isEmpty())
        update(changed);
}

void AnimatedStatusText::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _shownBand = QRegion();
}

void AnimatedStatusText::textChanged() {
    _linesWidth = -1;
    _lines.clear();
    _mask = QImage();
    updateGeometry();
    update();
}

void AnimatedStatusText::setText(const QString &text) {
    if (text == _text)
        return;
    _text = text;
    textChanged();
}

void AnimatedStatusText::setTextFont(const QFont &font) {
    _font = font;
    textChanged();
}

void AnimatedStatusText::setStyleColor(std::optional<QColor> color) {
    _styleColor = color;
    update();
}

void AnimatedStatusText::setBaseColor(std::optional<QColor> color) {
    _baseColor = color;
    update();
}

void AnimatedStatusText::setHighlightColor(std::optional<QColor> color) {
    _highlightColor = color;
    update();
}

void AnimatedStatusText::setMaxLines(int lines) {
    _maxLines = std::max(0, lines);
    textChanged();
}

void AnimatedStatusText::setElideMode(Qt::TextElideMode mode) {
    _elide = mode;
    textChanged();
}

QColor AnimatedStatusText::effectiveBaseColor() const {
    if (_baseColor)
        return *_baseColor;
    if (_styleColor)
        return *_styleColor;
    return StatusAnimationColors::secondaryText(this);
}

QColor AnimatedStatusText::effectiveHighlightColor() const {
    return _highlightColor ? *_highlightColor : StatusAnimationColors::primary(this);
}

QStringList AnimatedStatusText::layoutLines(int width) const {
    if (width == _linesWidth)
        return _lines;
    QString text = _text;
    text.replace(u'\n', QChar::LineSeparator);
    const QFontMetricsF fm(_font);
    QStringList lines;
    QTextLayout layout(text, _font);
    layout.beginLayout();
    int lastStart = 0;
    bool cut = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (_maxLines > 0 && lines.size() == _maxLines) {
            cut = true;
            break;
        }
        line.setLineWidth(std::max(1, width));
        lastStart = line.textStart();
        QString piece = text.mid(line.textStart(), line.textLength());
        if (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        lines.append(piece);
    }
    layout.endLayout();
    // Text beyond the last line, or one word wider than the box, is cut by the overflow handling.
    if (!lines.isEmpty() && _elide != Qt::ElideNone && (cut || fm.horizontalAdvance(lines.last()) > width)) {
        QString rest = text.mid(lastStart);
        rest.replace(QChar::LineSeparator, u' ');
        const QString elided = fm.elidedText(rest, _elide, width);
        lines.last() = elided == rest ? lines.last() + QChar(0x2026) : elided;
    }
    _linesWidth = width;
    _lines = lines;
    return lines;
}

QSize AnimatedStatusText::sizeHint() const {
    const QFontMetricsF fm(_font);
    const int lines = std::max<qsizetype>(1, _text.count(u'\n') + 1);
    const int shown = _maxLines > 0 ? std::min(lines, _maxLines) : lines;
    double width = 0;
    for (const QString &line : _text.split(u'\n'))
        width = std::max(width, fm.horizontalAdvance(line));
    return QSize(int(std::ceil(width)) + 1, int(std::ceil(fm.height() * shown)));
}

QSize AnimatedStatusText::minimumSizeHint() const { return QSize(0, QFontMetrics(_font).height()); }

int AnimatedStatusText::heightForWidth(int width) const {
    return int(std::ceil(QFontMetricsF(_font).height() * std::max<qsizetype>(1, layoutLines(width).size())));
}

void AnimatedStatusText::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _animation->start();
}

void AnimatedStatusText::paintEvent(QPaintEvent *event) {
    const qreal ratio = devicePixelRatioF();
    if (_mask.size() != size() * ratio || _mask.devicePixelRatio() != ratio) {
        _mask = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        _mask.setDevicePixelRatio(ratio);
        _mask.fill(Qt::transparent);
        QPainter p(&_mask);
        p.setFont(_font);
        p.setPen(Qt::white);
        const QFontMetricsF fm(_font);
        double y = fm.ascent();
        for (const QString &line : layoutLines(width())) {
            p.drawText(QPointF(0, y), line);
            y += fm.height();
        }
    }
    // Only the painted part is tinted, into a kept picture.
    const QRect part = event->rect() & rect();
    if (part.isEmpty())
        return;
    const double t = _animation->value();
    _shownBand = (_shownBand - QRegion(part)) + (QRegion(bandStrip(t)) & QRegion(part));
    const QRect pixels((QPointF(part.topLeft()) * ratio).toPoint(), (QSizeF(part.size()) * ratio).toSize());
    SweepBand::tint(_mask, pixels, _tinted, QRectF(rect()).translated(-part.topLeft()), t,
                    effectiveBaseColor(), effectiveHighlightColor());
    QPainter p(this);
    p.drawImage(part.topLeft(), _tinted);
}

// ---- AnimatedSweepMask ----

void SweepMaskEffect::setReportingChild(QWidget *child) {
    _reporting = child;
    childChangedAll();
}

void SweepMaskEffect::childChanged(const QRegion &region) {
    _valid -= region;
    _keptWhole = false;
    if (reported)
        reported();
}

void SweepMaskEffect::childChangedAll() {
    if (reported)
        reported();
    _valid = QRegion();
    _keptWhole = false;
    _layer = QImage();
    _spare = QImage();
    _layerRect = QRect();
    _rows.clear();
    _lines.clear();
}

const SweepMaskEffect::RowSpan &SweepMaskEffect::rowSpan(int row) {
    RowSpan &span = _rows[std::size_t(row)];
    if (!span.known) {
        const auto [left, right] = coveredSpan(reinterpret_cast<const QRgb *>(_layer.constScanLine(row)), _layer.width());
        span = {left, right, true};
    }
    return span;
}

QRegion SweepMaskEffect::bandPart(const QRect &strip) {
    if (!_reporting || _layer.isNull() || int(_rows.size()) != _layer.height())
        return QRegion(strip);
    const QRect rows = strip & _layerRect;
    // Between readings the whole kept picture is current: what is not kept is the strip above
    // and below it (the picture is as wide as the child), worked out without region arithmetic.
    const bool whole = _keptWhole && rows.left() == strip.left() && rows.right() == strip.right();
    const QRegion kept = whole ? QRegion() : _valid & _layerRect;
    const QRegion part = whole ? QRegion() : QRegion(strip) - kept;
    if (rows.isEmpty())
        return whole ? QRegion(strip) : part;
    if (int(_lines.size()) != _layerRect.height())
        _lines.assign(std::size_t(_layerRect.height()), LineSpan());
    // Runs of rows that show something of the child within the strip, each as wide as what
    // its rows cover there.
    // One rectangle per run, each below the last: a region made of them at once.
    std::vector<QRect> runs;
    if (whole && strip.top() < rows.top())
        runs.emplace_back(QPoint(strip.left(), strip.top()), QPoint(strip.right(), rows.top() - 1));
    int runTop = -1, runLeft = 0, runRight = 0;
    const auto close = [&](int bottom) {
        if (runTop >= 0 && bottom >= runTop)
            runs.emplace_back(QPoint(runLeft, runTop), QPoint(runRight, bottom));
        runTop = -1;
    };
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
        const LineSpan &span = lineSpan(y - _layerRect.top());
        const int l = std::max(rows.left(), span.left), r = std::min(rows.right(), span.right);
        if (l > r) {
            close(y - 1);
            continue;
        }
        if (runTop < 0) {
            runTop = y;
            runLeft = l;
            runRight = r;
        } else {
            runLeft = std::min(runLeft, l);
            runRight = std::max(runRight, r);
        }
    }
    close(rows.bottom());
    if (whole && strip.bottom() > rows.bottom())
        runs.emplace_back(QPoint(strip.left(), rows.bottom() + 1), QPoint(strip.right(), strip.bottom()));
    QRegion covered;
    covered.setRects(runs.data(), int(runs.size()));
    return whole ? covered : part + (covered & kept);
}

const SweepMaskEffect::LineSpan &SweepMaskEffect::lineSpan(int line) {
    LineSpan &span = _lines[std::size_t(line)];
    if (span.known)
        return span;
    const qreal dpr = _layer.devicePixelRatio();
    const int from = std::max(0, int(std::floor(line * dpr)));
    const int to = std::min(_layer.height(), int(std::ceil((line + 1) * dpr)));
    int left = _layer.width(), right = -1;
    for (int row = from; row < to; ++row) {
        const RowSpan &r = rowSpan(row);
        if (r.left <= r.right) {
            left = std::min(left, r.left);
            right = std::max(right, r.right);
        }
    }
    span.known = true;
    if (left > right) {
        span.left = 0;
        span.right = -1;
    } else {
        span.left = _layerRect.left() + int(std::floor(left / dpr));
        span.right = _layerRect.left() + int(std::ceil((right + 1) / dpr)) - 1;
    }
    return span;
}

QRect SweepMaskEffect::exposedRect(QPainter *painter, const QRect &childRect) const {
    // The widget paint hands the repainted region over as the engine's system clip (in device
    // pixels), not as the painter's clip.
    const QPaintEngine *engine = painter->paintEngine();
    const QRegion clip = engine ? engine->systemClip() : QRegion();
    if (clip.isEmpty())
        return painter->hasClipping() ? painter->clipBoundingRect().toAlignedRect() & childRect : childRect;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const QRectF onDevice(QRectF(clip.boundingRect()).topLeft() / dpr, QSizeF(clip.boundingRect().size()) / dpr);
    QRect exposed = painter->worldTransform().inverted().mapRect(onDevice).toAlignedRect() & childRect;
    if (painter->hasClipping())
        exposed &= painter->clipBoundingRect().toAlignedRect();
    return exposed;
}

void SweepMaskEffect::draw(QPainter *painter) {
    if (!drawReported(painter))
        drawWhole(painter);
}

bool SweepMaskEffect::drawReported(QPainter *painter) {
    // The child's shown part is kept as drawn, in the child's coordinates (a scroll that moves
    // the child draws nothing again); what the child reported changed, and what comes into view,
    // is drawn again, and only the part this paint shows is tinted.
    QWidget *child = _reporting;
    if (!child || painter->worldTransform().type() > QTransform::TxTranslate || !painter->device())
        return false;
    const QRect childRect = child->rect();
    if (childRect.isEmpty())
        return true;
    const qreal dpr = painter->device()->devicePixelRatio();
    if (childRect.width() != _layerChildWidth || (!_layer.isNull() && _layer.devicePixelRatio() != dpr)) {
        childChangedAll();
        _layerChildWidth = childRect.width();
    }
    const QRect exposed = exposedRect(painter, childRect);
    if (exposed.isEmpty())
        return true;
    // What shows of the child: its box within each of its ancestors.
    QRect shown = childRect;
    QPoint at;
    for (const QWidget *w = child; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        at += w->pos();
        shown &= QRect(-at, w->parentWidget()->size());
    }
    const QRect wanted = (shown | exposed) & childRect;
    // A kept picture much larger than what shows (after a grab of the whole child) is let go.
    const auto area = [](const QRect &r) { return qint64(r.width()) * r.height(); };
    if (!_layerRect.contains(wanted) || area(_layerRect) > 2 * area(wanted) + area(childRect) / 8) {
        const QSize size = (QSizeF(wanted.size()) * dpr).toSize();
        // The picture let go last time serves again when it has the size (a reply that grows and
        // scrolls moves what shows at every reading).
        QImage next = _spare.size() == size ? std::move(_spare) : QImage(size, QImage::Format_ARGB32_Premultiplied);
        _spare = QImage();
        next.setDevicePixelRatio(dpr);
        const QRect kept = wanted & _layerRect;
        const bool whole = qFuzzyCompare(dpr, std::round(dpr));
        if (_layer.isNull() || kept.isEmpty()) {
            next.fill(Qt::transparent);
        } else if (whole) {
            // At whole pixels the kept rows are copied and the rest cleared, in one pass.
            const int ratio = int(std::lround(dpr));
            const QRect to(QPoint(kept.left() - wanted.left(), kept.top() - wanted.top()) * ratio, kept.size() * ratio);
            const QPoint from = (kept.topLeft() - _layerRect.topLeft()) * ratio;
            const int width = next.width();
            for (int y = 0; y < next.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(next.scanLine(y));
                if (y < to.top() || y > to.bottom()) {
                    std::fill_n(line, width, QRgb(0));
                    continue;
                }
                const auto *old = reinterpret_cast<const QRgb *>(_layer.constScanLine(from.y() + y - to.top())) + from.x();
                std::fill_n(line, to.left(), QRgb(0));
                std::copy_n(old, to.width(), line + to.left());
                std::fill_n(line + to.right() + 1, width - to.right() - 1, QRgb(0));
            }
        } else {
            next.fill(Qt::transparent);
            QPainter copy(&next);
            copy.setCompositionMode(QPainter::CompositionMode_Source);
            copy.drawImage(kept.topLeft() - wanted.topLeft(), _layer, QRectF(QPointF(kept.topLeft() - _layerRect.topLeft()) * dpr, QSizeF(kept.size()) * dpr));
        }
        // The rows kept at the same place and width keep what was found of them.
        std::vector<RowSpan> rows(std::size_t(next.height()));
        if (!_layer.isNull() && !kept.isEmpty() && wanted.left() == _layerRect.left() &&
            wanted.width() == _layerRect.width() && int(_rows.size()) == _layer.height()) {
            const int shift = int(std::lround((wanted.top() - _layerRect.top()) * dpr));
            for (int row = 0; row < next.height(); ++row)
                if (const int old = row + shift; old >= 0 && old < int(_rows.size()))
                    rows[std::size_t(row)] = _rows[std::size_t(old)];
        }
        _spare = std::move(_layer);
        _layer = std::move(next);
        _layerRect = wanted;
        _valid &= kept;
        _keptWhole = (QRegion(_layerRect) - _valid).isEmpty();
        _rows = std::move(rows);
        _lines.clear();
    }
    _valid &= _layerRect;
    const QRegion missing = QRegion(exposed) - _valid;
    if (!missing.isEmpty()) {
        if (qFuzzyCompare(dpr, std::round(dpr))) {
            const int ratio = int(std::lround(dpr));
            for (const QRect &r : missing) {
                const QRect p = QRect((r.topLeft() - _layerRect.topLeft()) * ratio, r.size() * ratio) & _layer.rect();
                for (int y = p.top(); y <= p.bottom(); ++y)
                    std::fill_n(reinterpret_cast<QRgb *>(_layer.scanLine(y)) + p.left(), p.width(), QRgb(0));
            }
        } else {
            QPainter clear(&_layer);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect &r : missing)
                clear.fillRect(r.translated(-_layerRect.topLeft()), Qt::transparent);
        }
        // Inside the effect's paint the child draws as it is, without the effect.
        child->render(&_layer, missing.boundingRect().topLeft() - _layerRect.topLeft(), missing, QWidget::DrawChildren);
        _valid += missing;
        _keptWhole = (QRegion(_layerRect) - _valid).isEmpty();
        for (const QRect &r : missing) {
            const int from = std::max(0, int(std::floor((r.top() - _layerRect.top()) * dpr)));
            const int to = std::min(int(_rows.size()), int(std::ceil((r.bottom() + 1 - _layerRect.top()) * dpr)));
            for (int row = from; row < to; ++row)
                _rows[std::size_t(row)].known = false;
            // The lines of the child over those rows, one more each side for a fractional ratio.
            const int first = std::max(0, r.top() - _layerRect.top() - 1);
            const int last = std::min(int(_lines.size()) - 1, r.bottom() - _layerRect.top() + 1);
            for (int line = first; line <= last; ++line)
                _lines[std::size_t(line)].known = false;
        }
        ++_sourceDraws;
        for (const QRect &r : missing)
            _drawnArea += area(r);
    }
    const QRect pixels((QPointF(exposed.topLeft() - _layerRect.topLeft()) * dpr).toPoint(),
                       (QSizeF(exposed.size()) * dpr).toSize());
    const QRectF box = QRectF(childRect).translated(-exposed.topLeft());
    _tintedArea += area(exposed);
    if (tintOnDevice(painter, pixels, exposed.topLeft(), box))
        return true;
    SweepBand::tint(_layer, pixels, _tinted, box, t, base, highlight);
    if (!_tinted.isNull())
        painter->drawImage(exposed.topLeft(), _tinted);
    return true;
}

bool SweepMaskEffect::tintOnDevice(QPainter *painter, const QRect &pixels, QPoint at, const QRectF &box) {
    // A paint into the window's picture (the widget paint's device) lays the tinted layer
    // straight over it, where the paint may draw: with the painter's plain source-over, at
    // whole pixels of the layer's ratio.
    QPaintDevice *device = painter->device();
    if (!device || device->devType() != QInternal::Image || painter->hasClipping() || painter->opacity() < 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    auto *image = static_cast<QImage *>(device);
    const QTransform toDevice = painter->deviceTransform();
    const qreal dpr = _layer.devicePixelRatio();
    if (toDevice.type() > QTransform::TxScale || !qFuzzyCompare(toDevice.m11(), dpr) || !qFuzzyCompare(toDevice.m22(), dpr))
        return false;
    const QPointF origin = toDevice.map(QPointF(at));
    const QPoint onDevice = origin.toPoint();
    if (!qFuzzyCompare(origin.x() + 1, onDevice.x() + 1) || !qFuzzyCompare(origin.y() + 1, onDevice.y() + 1))
        return false;
    const QPaintEngine *engine = painter->paintEngine();
    const QRegion systemClip = engine ? engine->systemClip() : QRegion();
    // Rows between lines, and the ends of short lines, are left as they are.
    std::vector<std::pair<int, int>> spans;
    if (int(_rows.size()) == _layer.height() && _layer.rect().contains(pixels)) {
        spans.reserve(std::size_t(pixels.height()));
        for (int row = pixels.top(); row <= pixels.bottom(); ++row) {
            const RowSpan &span = rowSpan(row);
            spans.emplace_back(span.left, span.right);
        }
    }
    return SweepBand::tintOver(_layer, pixels, *image, onDevice, systemClip.isEmpty() ? QRegion(image->rect()) : systemClip,
                               box, t, base, highlight, spans.empty() ? nullptr : &spans);
}

void SweepMaskEffect::drawWhole(QPainter *painter) {
    // In device coordinates the source is only the part of the child on the device (a long
    // reply's whole text would be drawn, copied and tinted at every frame of the sweep), and
    // of that only what this paint shows is tinted.
    //
    // A frame of the band alone draws the child as it was: the effect's source keeps a share of
    // the picture it gave in the pixmap cache until the child, or a child of it, asks to be
    // repainted (the band's own repaints do not count), so a picture still shared is current.
    const QPaintDevice *device = painter->device();
    const QSize deviceSize = device ? QSize(device->width(), device->height()) : QSize();
    const QTransform transform = painter->worldTransform();
    const QRectF bounds = sourceBoundingRect(Qt::DeviceCoordinates);
    const bool kept = !_source.isNull() && !_source.isDetached() && _sourceDevice == device &&
                      _sourceDeviceSize == deviceSize && _sourceTransform == transform && _sourceBounds == bounds;
    if (!kept) {
        QPoint offset;
        _source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
        _sourceImage = _source.isNull() ? QImage()
                                        : _source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        _sourceOffset = offset;
        _sourceDevice = device;
        _sourceDeviceSize = deviceSize;
        _sourceTransform = transform;
        _sourceBounds = bounds;
        ++_sourceDraws;
        _drawnArea += qint64(_source.width()) * _source.height();
    }
    if (_source.isNull())
        return;
    const QPoint offset = _sourceOffset;
    const double dpr = _source.devicePixelRatio();
    QRect area(offset, (QSizeF(_source.size()) / dpr).toSize());
    // The painted part: the widget paint's region is the engine's system clip (device pixels).
    const QPaintEngine *engine = painter->paintEngine();
    const QRegion clip = engine ? engine->systemClip() : QRegion();
    if (!clip.isEmpty()) {
        const qreal deviceDpr = device ? device->devicePixelRatio() : 1.0;
        area &= QRectF(QRectF(clip.boundingRect()).topLeft() / deviceDpr, QSizeF(clip.boundingRect().size()) / deviceDpr)
                    .toAlignedRect();
    }
    if (painter->hasClipping())
        area &= painter->combinedTransform().mapRect(painter->clipBoundingRect()).toAlignedRect();
    if (area.isEmpty())
        return;
    const QRect part(((area.topLeft() - offset) * dpr), (QSizeF(area.size()) * dpr).toSize());
    // The band runs across the whole child, wherever the painted part lies in it; the tinted
    // part is written into a kept picture (no copy of the source first).
    const QRectF box = boundingRectFor(sourceBoundingRect(Qt::DeviceCoordinates)).translated(-area.topLeft());
    SweepBand::tint(_sourceImage, part, _tinted, box, t, base, highlight);
    _tintedArea += qint64(area.width()) * area.height();
    if (_tinted.isNull())
        return;
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(area.topLeft(), _tinted, QRectF(QPointF(0, 0), QSizeF(_tinted.size())));
    painter->setWorldTransform(restore);
}

AnimatedSweepMask::AnimatedSweepMask(QWidget *child, QColor base, QColor highlight, QWidget *parent)
    : QWidget(parent), _child(child), _effect(new SweepMaskEffect(this)),
      _animation(new StatusAnimation(SweepBand::cycleMs, this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    _effect->base = base;
    _effect->highlight = highlight;
    // The effect is owned by the child once set; it goes with the child.
    _effect->setParent(nullptr);
    child->setGraphicsEffect(_effect);
    _effect->reported = [self = QPointer<AnimatedSweepMask>(this)] {
        if (self)
            self->_changedSincePaint = true;
    };
    connect(_animation, &StatusAnimation::frame, this, &AnimatedSweepMask::frame);
}

void AnimatedSweepMask::frame() {
    if (!_child)
        return;
    // Only the columns the band covered and covers now change: outside it the child
    // keeps the base colour, so a frame repaints that strip alone.
    // Rows the child leaves bare there show what lies under it, whatever the band.
    const double t = _animation->value();
    const QRegion strip = QRegion(bandStrip(_effect->t)) + QRegion(bandStrip(t));
    _effect->t = t;
    QRegion changed;
    for (const QRect &r : strip)
        changed += _effect->bandPart(r.translated(-_child->pos())).translated(_child->pos());
    if (changed.isEmpty())
        return;
    QWidget *win = window();
    if (!paintsAlone(changed)) {
        // The views under it paint again: what shows of it and is not kept yet is painted in
        // the same pass, so that the next frames find all of it.
        const QRect shown = shownRect();
        if (!_changedSincePaint && !shown.isEmpty() && win && win->backingStore())
            changed += QRegion(shown) - _underValid;
        update(changed);
        return;
    }
    // Painted now, as a view that covers its box (the views under it are not asked to paint),
    // and let go of as one at once.
    QPointer<AnimatedSweepMask> self(this);
    _asked = changed & rect();
    _alone = true;
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    update(changed);
    QCoreApplication::sendPostedEvents(win, QEvent::UpdateRequest);
    if (!self)
        return;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    _alone = false;
}

QRect AnimatedSweepMask::shownRect() const {
    QRect shown = rect();
    QPoint at;
    for (const QWidget *w = this; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        at += w->pos();
        shown &= QRect(-at, w->parentWidget()->size());
    }
    return shown;
}

bool AnimatedSweepMask::paintsAlone(const QRegion &changed) const {
    if (_changedSincePaint || _under.isNull() || _underRect.isNull() || !isVisible())
        return false;
    QWidget *win = window();
    if (!win || !win->backingStore() || !win->isVisible())
        return false;
    const qreal dpr = devicePixelRatioF();
    if (!qFuzzyCompare(dpr, std::round(dpr)) || _underRect != shownRect() ||
        _underAt != mapTo(win, QPoint()) * int(std::lround(dpr)))
        return false;
    if (!(((changed & shownRect()) - _underValid).isEmpty()))
        return false;
    // Nothing lies over it: a view above it in any of its parents would not be painted again.
    QRect area = rect();
    for (const QWidget *w = this; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        area = area.translated(w->pos()) & parent->rect();
        if (area.isEmpty())
            return false;
        const QObjectList &siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(w)) + 1; i > 0 && i < siblings.size(); ++i) {
            const auto *above = qobject_cast<const QWidget *>(siblings.at(i));
            if (above && !above->isWindow() && above->isVisible() && above->geometry().intersects(area))
                return false;
        }
    }
    return true;
}

void AnimatedSweepMask::forgetUnder(bool release) {
    // A reply that grows moves and resizes it at every reading: the picture's memory serves the
    // next paint again when it has the size.
    if (release)
        _under = QImage();
    _underRect = QRect();
    _underValid = QRegion();
    _changedSincePaint = true;
}

void AnimatedSweepMask::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    forgetUnder(true);
}

void AnimatedSweepMask::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    forgetUnder();
}

void AnimatedSweepMask::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    forgetUnder();
}

void AnimatedSweepMask::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    forgetUnder();
}

void AnimatedSweepMask::paintEvent(QPaintEvent *event) {
    // At a paint of the window the views under it have painted: their pixels are kept. A frame
    // painted on its own lays them back.
    QPainter p(this);
    // The painter's own device is this view; its engine's is the window's picture.
    QPaintDevice *device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    QWidget *win = window();
    const qreal dpr = device ? device->devicePixelRatio() : 1.0;
    const QTransform toDevice = p.deviceTransform();
    const bool usable = device && win && win->backingStore() && device == win->backingStore()->paintDevice() &&
                        device->devType() == QInternal::Image && qFuzzyCompare(dpr, std::round(dpr)) &&
                        toDevice.type() <= QTransform::TxScale && qFuzzyCompare(toDevice.m11(), dpr) &&
                        qFuzzyCompare(toDevice.m22(), dpr) && qFuzzyCompare(toDevice.dx(), std::round(toDevice.dx())) &&
                        qFuzzyCompare(toDevice.dy(), std::round(toDevice.dy()));
    const QRegion region = event->region() & rect();
    if (!usable) {
        // A picture of it (a grab) leaves the window's pixels, and what is kept of them, as they are.
        if (_alone)
            update(region); // not painted as kept: painted again with what lies under it
        return;
    }
    auto *image = static_cast<QImage *>(device);
    const int ratio = int(std::lround(dpr));
    const QPoint origin(int(std::lround(toDevice.dx())), int(std::lround(toDevice.dy())));
    // `r` (this view's coordinates) from one picture to the other; `fromAt` and `toAt` are where
    // this view's origin lies in each, in pixels.
    const auto copy = [&](const QImage &from, QPoint fromAt, QImage &to, QPoint toAt, const QRect &r) {
        const QRect px(r.topLeft() * ratio, r.size() * ratio);
        for (int y = px.top(); y <= px.bottom(); ++y) {
            const auto *in = reinterpret_cast<const QRgb *>(from.constScanLine(y + fromAt.y())) + px.left() + fromAt.x();
            std::copy_n(in, px.width(), reinterpret_cast<QRgb *>(to.scanLine(y + toAt.y())) + px.left() + toAt.x());
        }
    };
    const QPoint underOrigin = -_underRect.topLeft() * ratio;
    const QRect inImage = QRect(-origin / ratio, image->size() / ratio);
    if (_alone) {
        ++_framesAlone;
        const QRegion kept = region & _underValid & inImage;
        for (const QRect &r : kept)
            copy(_under, underOrigin, *image, origin, r);
        // What else asks for a paint with the frame (or is not kept) paints again with what
        // lies under it.
        const QRegion rest = region - (kept & _asked);
        if (!rest.isEmpty())
            update(rest);
        return;
    }
    // Only what shows of it is kept (a long reply is many windows tall).
    const QRect shown = shownRect();
    if (_underRect != shown || _under.format() != image->format() || _underAt != origin) {
        if (shown.isEmpty())
            _under = QImage();
        else if (_under.size() != shown.size() * ratio || _under.format() != image->format())
            _under = QImage(shown.size() * ratio, image->format());
        _underRect = shown;
        _underValid = QRegion();
        _underAt = origin;
    }
    const QRegion taken = region & inImage & shown;
    for (const QRect &r : taken)
        copy(*image, origin, _under, -shown.topLeft() * ratio, r);
    _underValid += taken;
    _changedSincePaint = false;
}

QRect AnimatedSweepMask::bandStrip(double t) const {
    if (!_child)
        return {};
    return SweepBand::strip(_child->geometry(), t);
}

void AnimatedSweepMask::setColors(const QColor &base, const QColor &highlight) {
    _effect->base = base;
    _effect->highlight = highlight;
    _effect->update();
}

void AnimatedSweepMask::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _animation->start();
    _effect->t = _animation->value();
}

// ---- SpinningIcon ----

SpinningIcon::SpinningIcon(QString name, double size, QColor color, QWidget *parent)
    : QWidget(parent), _name(std::move(name)), _size(size), _color(color),
      _animation(new StatusAnimation(cycleMs, this)) {
    setFixedSize(sizeHint());
    connect(_animation, &StatusAnimation::frame, this, qOverload<>(&QWidget::update));
}

void SpinningIcon::setColor(const QColor &color) {
    _color = color;
    update();
}

double SpinningIcon::angle() const { return 360.0 * _animation->value(); }

QSize SpinningIcon::sizeHint() const {
    const int side = int(std::ceil(_size));
    return QSize(side, side);
}

void SpinningIcon::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _animation->start();
}

void SpinningIcon::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.rotate(angle());
    p.translate(-centre);
    LucideIconRequest request;
    request.name = _name;
    request.size = _size;
    request.color = _color;
    LucideIconRenderer::paint(p, QRectF(rect()), request);
}

// ---- TypingIndicator ----

double TypingIndicator::dotOpacity(int index, double t) {
    const double v = std::clamp(t - 0.2 * index, 0.0, 1.0);
    return 0.3 + 0.7 * (1 - std::abs(2 * v - 1));
}

TypingIndicator::TypingIndicator(QWidget *parent)
    : QWidget(parent), _animation(new StatusAnimation(cycleMs, this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(0);
    _dots = new TypingDots(_animation, this);
    layout->addWidget(_dots, 0, Qt::AlignVCenter);
    layout->addSpacing(12);
    _text = new AnimatedStatusText(QStringLiteral("AI正在思考..."), this);
    QFont small = font();
    small.setPixelSize(scaledTextPixels(12));
    _text->setTextFont(small);
    _text->setFollowsFrames(false);
    layout->addWidget(_text, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    connect(_animation, &StatusAnimation::frame, this, &TypingIndicator::tick);
}

TypingIndicator::~TypingIndicator() { watchWindow(nullptr); }

void TypingIndicator::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _animation->start();
    watchWindow(window());
}

void TypingIndicator::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    watchWindow(nullptr);
}

void TypingIndicator::watchWindow(QWidget *window) {
    if (_window == window)
        return;
    if (_window)
        _window->removeEventFilter(this);
    _window = window;
    if (window)
        window->installEventFilter(this);
}

bool TypingIndicator::eventFilter(QObject *watched, QEvent *event) {
    // The window is about to paint what changed: a frame asked for now joins that painting.
    if (watched == _window && event->type() == QEvent::UpdateRequest) {
        if (!std::exchange(_tickPainting, false))
            _othersPaintedMs = StatusAnimationClock::nowMs();
        frame(kAlongMs);
    }
    return QWidget::eventFilter(watched, event);
}

void TypingIndicator::tick() {
    _tickPainting = false;
    const std::int64_t now = StatusAnimationClock::nowMs();
    const auto younger = [now](std::int64_t at) { return now >= at && now - at < kRideMs; };
    // The window paints for others often (a reply streams in beside): its next painting takes
    // the frame along instead of a painting of the indicator's own.
    if (_framed && _othersPaintedMs && younger(*_othersPaintedMs) && younger(_lastFrameMs))
        return;
    const int before = _framesPainted;
    frame(kFrameMs);
    _tickPainting = _framesPainted != before;
}

void TypingIndicator::frame(int soonestMs) {
    if (!isVisible() || !_animation->isRunning())
        return;
    const std::int64_t now = StatusAnimationClock::nowMs();
    if (_framed && now - _lastFrameMs < soonestMs && now >= _lastFrameMs)
        return;
    _framed = true;
    _lastFrameMs = now;
    ++_framesPainted;
    static_cast<TypingDots *>(_dots)->advance();
    _text->advance();
}

} // namespace zorv
