#pragma once
// Small looping animations that mark work in progress in the AI views: the
// typing indicator, a status text with a sweeping light band, the same band over
// any view, and a spinning icon. Each starts when first shown and loops until it
// is removed; its value t runs linearly from 0 to 1 over one cycle.
//
// All of them read one clock and one frame source, so tests can set the time
// and deliver a frame without waiting.
#include <QColor>
#include <QFont>
#include <QGraphicsEffect>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QStringList>
#include <QTransform>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLinearGradient;
class QTimer;

namespace zorv {

// The milliseconds the animations read; a test may replace the clock.
struct StatusAnimationClock {
    static std::int64_t nowMs();
    static void setClockForTests(std::function<std::int64_t()> clock);
};

// One shared frame timer (about 60 per second) that runs while any animation listens.
class StatusAnimationFrames : public QObject {
    Q_OBJECT
public:
    static StatusAnimationFrames &instance();
    void subscribe(QObject *listener);
    void unsubscribe(QObject *listener);
    bool isRunning() const;
    int listenerCount() const { return _listeners; }
    // Delivers one frame now.
    void tickForTests();

Q_SIGNALS:
    void frame();

private:
    StatusAnimationFrames();
    QTimer *_timer;
    int _listeners = 0;
};

// One repeating animation of a view: started by `start` (the first time the view
// shows), stopped when it is destroyed. `frame` fires on every frame while running.
class StatusAnimation : public QObject {
    Q_OBJECT
public:
    StatusAnimation(int cycleMs, QObject *parent);
    ~StatusAnimation() override;
    void start();
    bool isRunning() const { return _running; }
    int cycleMs() const { return _cycleMs; }
    // t in [0, 1): 0 before the start.
    double value() const;

Q_SIGNALS:
    void frame();

private:
    int _cycleMs;
    std::int64_t _startMs = 0;
    bool _running = false;
};

// The sweeping band shared by the status text and the sweep mask.
struct SweepBand {
    static constexpr int cycleMs = 1450;
    // The band's centre in box coordinates (−1 left edge, 1 right edge): 2.7 t − 1.35.
    static double centre(double t);
    // The columns of `box` whose colour the band changes at t (the gradient's colours change
    // between its stops at 0.28 and 0.72 of its 1.44 span), two pixels wider on each side for
    // the columns a pixel's centre leaves out.
    static QRect strip(const QRect &box, double t);
    // The highlight at opacity 0.82 laid over the base.
    static QColor mix(const QColor &base, const QColor &highlight);
    static QLinearGradient gradient(const QRectF &box, double t, const QColor &base, const QColor &highlight);
    // Paints the gradient over the image with the source-in blend: painted pixels keep
    // their coverage and take the band's colour.
    static void applyTo(QImage &image, const QRectF &box, double t, const QColor &base, const QColor &highlight);
    // The same for the `part` of `source` (premultiplied ARGB), written into `target` (made
    // as large as the part; or in place when it is the source). `box` is in the target's
    // logical coordinates.
    static void tint(const QImage &source, const QRect &part, QImage &target, const QRectF &box, double t,
                     const QColor &base, const QColor &highlight);
    // The tinted `part` laid over `target` with source-over, its top left at `at` (target
    // pixels), only within `clip` (target pixels), as drawing the picture `tint` makes would:
    // in one pass. False, and nothing drawn, for a part outside the source or a target
    // format other than premultiplied ARGB or RGB32.
    // `rowSpans`, when given, holds for each row of the part its first and last covered column
    // (left > right: none) in source pixels: nothing outside them is looked at.
    static bool tintOver(const QImage &source, const QRect &part, QImage &target, QPoint at, const QRegion &clip,
                         const QRectF &box, double t, const QColor &base, const QColor &highlight,
                         const std::vector<std::pair<int, int>> *rowSpans = nullptr);
};

// The theme colours the animations fall back to.
struct StatusAnimationColors {
    static QColor secondaryText(const QWidget *context); // on-surface-variant
    static QColor primary(const QWidget *context);
};

// A line (or lines) of text across which a light band sweeps.
class AnimatedStatusText : public QWidget {
    Q_OBJECT
public:
    explicit AnimatedStatusText(QString text, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return _text; }
    void setTextFont(const QFont &font);
    // The text style's colour: the base when no base colour is given.
    void setStyleColor(std::optional<QColor> color);
    void setBaseColor(std::optional<QColor> color);
    void setHighlightColor(std::optional<QColor> color);
    void setMaxLines(int lines); // 0: no limit
    void setElideMode(Qt::TextElideMode mode); // ElideNone clips
    QColor effectiveBaseColor() const;
    QColor effectiveHighlightColor() const;
    StatusAnimation *animation() const { return _animation; }
    // The lines drawn in a box of that width, cut by the overflow handling.
    QStringList layoutLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Whether each frame of its animation repaints it (by default), or its owner paces it
    // with `advance`.
    void setFollowsFrames(bool follows);
    // Repaints what the band changes between what shows and now: the columns it covered where
    // last painted and those it covers now; nothing when neither touches the text.
    void advance();
    // The columns whose colour the band sets at `t` (elsewhere the text has the base colour).
    QRect bandStrip(double t) const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Forgets the laid-out lines and the drawn text.
    void textChanged();

    QString _text;
    QFont _font;
    std::optional<QColor> _styleColor, _baseColor, _highlightColor;
    int _maxLines = 1;
    Qt::TextElideMode _elide = Qt::ElideRight;
    StatusAnimation *_animation;
    // The lines of the last width asked, and the text drawn once in white for the band to
    // tint at every frame (laying the text out and shaping it at every frame cost the most).
    mutable int _linesWidth = -1;
    mutable QStringList _lines;
    QImage _mask;
    QImage _tinted;
    // Where what shows may differ from the base colour: the band's columns where each part
    // was last painted.
    QRegion _shownBand;
    bool _followsFrames = true;
};

// The graphics effect behind AnimatedSweepMask: the source's pixels take the band.
class SweepMaskEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit SweepMaskEffect(QObject *parent = nullptr) : QGraphicsEffect(parent) {}
    double t = 0;
    QColor base, highlight;
    // A child that tells what of it changed (`childChanged`, in its own coordinates): the
    // effect keeps a picture of what shows of it and draws again only the parts that changed
    // or come into view. Without it the whole child is drawn again when it asks for a repaint.
    void setReportingChild(QWidget *child);
    void childChanged(const QRegion &region);
    void childChangedAll();
    // Called when the child reported a change.
    std::function<void()> reported;
    // The part of `strip` (the child's coordinates) where a frame of the band changes what
    // shows: the rows of the kept picture the child covers within the strip's columns, and
    // all that is not kept (pixels the child leaves bare show what lies under it, whatever
    // the band). The whole strip without a reporting child.
    QRegion bandPart(const QRect &strip);
    // How often the child has been drawn for the band, and the pixels drawn and tinted (tests).
    int sourceDraws() const { return _sourceDraws; }
    qint64 drawnArea() const { return _drawnArea; }
    qint64 tintedArea() const { return _tintedArea; }

protected:
    void draw(QPainter *painter) override;

private:
    // The part of the child the paint shows, in the child's coordinates (all of it when the
    // paint has no clip).
    QRect exposedRect(QPainter *painter, const QRect &childRect) const;
    bool drawReported(QPainter *painter);
    void drawWhole(QPainter *painter);
    // Lays the tinted `pixels` of the layer over the painter's device at `at` (logical) when
    // the device is a picture in reach; false otherwise.
    bool tintOnDevice(QPainter *painter, const QRect &pixels, QPoint at, const QRectF &box);
    // The child as last drawn, kept for the frames of the band while the child is unchanged.
    QPixmap _source;
    QImage _sourceImage;
    QImage _tinted; // the painted part with the band, kept for the next frame's
    QPoint _sourceOffset;
    const QPaintDevice *_sourceDevice = nullptr;
    QSize _sourceDeviceSize;
    QTransform _sourceTransform;
    QRectF _sourceBounds;
    // A reporting child: its shown part (`_layerRect`, child coordinates) as last drawn, and
    // what of it is current.
    QPointer<QWidget> _reporting;
    QImage _layer;
    QImage _spare; // the picture let go when what shows moved, to serve again
    QRect _layerRect;
    QRegion _valid;
    bool _keptWhole = false; // all of `_layerRect` is current
    // Per row of the kept picture: its first and last pixel the child covers (none when
    // left > right), found when first asked after the row was drawn.
    struct RowSpan {
        int left = 0, right = -1;
        bool known = false;
    };
    std::vector<RowSpan> _rows;
    const RowSpan &rowSpan(int row);
    // The same per row of the child's coordinates within the kept part (columns in the child's
    // coordinates), for the band's frames.
    struct LineSpan {
        int left = 0, right = -1;
        bool known = false;
    };
    std::vector<LineSpan> _lines;
    const LineSpan &lineSpan(int line);
    int _layerChildWidth = -1;
    int _sourceDraws = 0;
    qint64 _drawnArea = 0, _tintedArea = 0;
};

// The sweeping band over a child view (the text of a bubble while it is produced).
class AnimatedSweepMask : public QWidget {
    Q_OBJECT
public:
    AnimatedSweepMask(QWidget *child, QColor base, QColor highlight, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }
    void setColors(const QColor &base, const QColor &highlight);
    StatusAnimation *animation() const { return _animation; }
    SweepMaskEffect *effect() const { return _effect; }
    // The part of this view whose colour the band sets at `t` (the rest shows the base).
    QRect bandStrip(double t) const;

    // Band frames painted on their own, without the views under it (tests).
    int framesAlone() const { return _framesAlone; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void frame();
    // Whether a frame that repaints `changed` can be painted on its own: what lies under it is
    // kept for all of it, nothing else changed since the last paint, and nothing lies over it.
    bool paintsAlone(const QRegion &changed) const;
    QRect shownRect() const;
    // What is kept of the views under it is let go of (its memory too when `release`).
    void forgetUnder(bool release = false);

    QPointer<QWidget> _child;
    SweepMaskEffect *_effect;
    StatusAnimation *_animation;
    // What the views under it painted where it lies (the window's pixels just before it paints),
    // kept from the window's paints: a frame of the band lays it back and the band over it
    // instead of having every view under the strip paint again.
    QImage _under;
    QRect _underRect; // the part of it kept, in its coordinates
    QRegion _underValid;
    QPoint _underAt; // where it lay in the window, in device pixels
    bool _changedSincePaint = true;
    bool _alone = false; // the frame being painted on its own
    QRegion _asked;
    int _framesAlone = 0;
};

// An icon that turns clockwise without pause, one turn per 2 s.
class SpinningIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int cycleMs = 2000;
    SpinningIcon(QString name, double size, QColor color, QWidget *parent = nullptr);
    const QString &name() const { return _name; }
    const QColor &color() const { return _color; }
    void setColor(const QColor &color);
    // Degrees turned clockwise now.
    double angle() const;
    StatusAnimation *animation() const { return _animation; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString _name;
    double _size;
    QColor _color;
    StatusAnimation *_animation;
};

// Three pulsing dots and "AI正在思考...". A frame repaints only the dots whose opacity changed
// and the band's columns of the text, and only while the indicator shows. It stands beside
// content that repaints often (a streamed reply): a window painting anyway takes the
// indicator's next frame along, and while the window paints for others that often the frame
// timer's ticks leave the frames to those paintings.
class TypingIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int cycleMs = 1200;
    // A tick this soon after the last frame paints nothing.
    static constexpr int kFrameMs = 14;
    // A painting of the window this long after the last frame takes the next one along.
    static constexpr int kAlongMs = 8;
    // While the window painted for others and the last frame are both younger than this, a tick
    // paints nothing: the window's next painting takes the frame along.
    static constexpr int kRideMs = 40;
    explicit TypingIndicator(QWidget *parent = nullptr);
    ~TypingIndicator() override;
    // 0.3 + 0.7 (1 − |2v − 1|), v = t − 0.2 × index clamped to [0, 1].
    static double dotOpacity(int index, double t);
    QWidget *dots() const { return _dots; }
    AnimatedStatusText *statusText() const { return _text; }
    StatusAnimation *animation() const { return _animation; }
    // Frames that asked the dots and the text to repaint what changed (tests).
    int framesPainted() const { return _framesPainted; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void frame(int soonestMs);
    void tick();
    void watchWindow(QWidget *window);

    QWidget *_dots;
    AnimatedStatusText *_text;
    StatusAnimation *_animation;
    QPointer<QWidget> _window; // watched for its paintings while shown
    std::int64_t _lastFrameMs = 0;
    bool _framed = false;
    // The last painting of the window that was not the indicator's own tick's.
    std::optional<std::int64_t> _othersPaintedMs;
    bool _tickPainting = false; // the next painting of the window is the one a tick asked for
    int _framesPainted = 0;
};

} // namespace zorv
