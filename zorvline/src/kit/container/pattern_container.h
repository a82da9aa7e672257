#pragma once
// The fifteen decorative background patterns, painted in a faint grey behind a
// child. A pattern is recorded once into a picture larger than the space it
// covers and replayed on every paint, clipped to the picture's own size; it is
// recorded again only when the pattern, the cell size or the colours change, or
// when the space grows beyond the picture (which then becomes 1.5 times the
// largest space seen).
#include "kit/theme/theme_presets.h"

#include <QColor>
#include <QList>
#include <QPicture>
#include <QPixmap>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QPainter;

namespace zorv {

// In this order; the name of each value is its configuration text.
enum class PatternType {
    checkered,
    dots,
    horizontalStripes,
    verticalStripes,
    grid,
    cloud,
    meander,
    swastika,
    wave,
    bamboo,
    lantern,
    chineseKnot,
    plumBlossom,
    bambooLeaf,
    peachBlossom,
};

struct PatternTypes {
    static const QList<PatternType> &all();
    // "checkered", "dots", … as stored in "settings.backgroundPattern".
    static QString name(PatternType type);
    // What the appearance settings show: "格子花纹", …
    static QString label(PatternType type);
    // The type whose name equals the text exactly; none for "none", an empty or any other text.
    static std::optional<PatternType> fromString(const std::optional<QString> &text);
};

struct PatternColours {
    QColor pattern;
    QColor background = Qt::transparent;
    // Grey 800 at opacity 0.15 when dark, grey 300 at opacity 0.2 when light.
    static PatternColours forBrightness(Brightness brightness);
    bool operator==(const PatternColours &other) const = default;
};

// The cells of a canvas w × h of side s: ceil(h / s) rows of ceil(w / s) columns.
struct PatternGrid {
    int rows = 0;
    int columns = 0;
    static PatternGrid of(const QSizeF &canvas, double cell);
};

// The grid pattern's lines: vertical at x = k·s (x ≤ w) and horizontal at y = k·s (y ≤ h);
// none when the size or the cell is not finite and positive.
QList<QLineF> patternGridLines(const QSizeF &canvas, double cell);

// Paints a pattern over the canvas with the painter as it is (no anti-aliasing of its own).
void paintPattern(QPainter &painter, PatternType type, const QSizeF &canvas, double cell, const PatternColours &colours);
// The recorded picture of a pattern over the size; none when the size or the cell is not finite and positive.
std::optional<QPicture> createPatternPicture(const QSizeF &size, PatternType type, const QColor &patternColor,
                                             double cell);

// The recording cache of a pattern container.
class PatternCache {
public:
    // Brings the picture up to date for the space W × H. Answers whether it recorded.
    // A space that is not finite and positive shows no pattern (and records nothing).
    bool update(const QSizeF &space, PatternType type, double cell, const PatternColours &colours);
    const std::optional<QPicture> &picture() const { return _picture; }
    QSizeF pictureSize() const { return _size; }
    int recordings() const { return _recordings; }
    // Whether the last space given could show a pattern.
    bool showsPattern() const { return _shows; }
    // Replays the picture clipped to its own size.
    void replay(QPainter &painter) const;

private:
    std::optional<QPicture> _picture;
    QSizeF _size;
    std::optional<PatternType> _type;
    double _cell = 0;
    PatternColours _colours;
    int _recordings = 0;
    bool _shows = false;
};

// Paints a pattern (in the colours of the current brightness) behind its child. With a
// background colour, that colour fills the box under the pattern.
class PatternContainer : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QWidget *child = nullptr;
        PatternType type = PatternType::checkered;
        double cellSize = 20;
        std::optional<QColor> background;
    };
    explicit PatternContainer(Settings settings, QWidget *parent = nullptr);

    void setPatternType(PatternType type);
    PatternType patternType() const { return _settings.type; }
    double cellSize() const { return _settings.cellSize; }
    void setBackground(std::optional<QColor> background);
    QWidget *child() const { return _child; }
    const PatternCache &cache() const { return _cache; }
    PatternColours colours() const;
    // Brings the recording up to date for the current size (done before every paint).
    void refresh();
    // Whether the replay for the current size, pixel ratio and recording is made. A large
    // box has it made off the UI thread; until then the earlier replay, or the background,
    // shows.
    bool isRasterReady() const;
    // Boxes up to this many device pixels have their replay made at once, on the UI thread.
    static constexpr qint64 syncRasterPixels = 320 * 320;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct RasterKey {
        int recording = -1;
        QSize size;
        qreal ratio = 0;
        std::optional<QColor> background;
        bool operator==(const RasterKey &other) const = default;
    };
    RasterKey wantedKey(qreal ratio) const;
    void ensureRaster(qreal ratio);

    Settings _settings;
    QPointer<QWidget> _child;
    PatternCache _cache;
    // The replay at the widget's size and pixel ratio, made once per recording and size.
    QPixmap _raster;
    RasterKey _rasterKey;
    std::optional<RasterKey> _pendingKey;
};

} // namespace zorv
