/*
 * Turns formula source into placed glyphs and rules, and paints them. typesetMath parses and lays
 * out one formula; cachedMath puts a mutex-guarded map in front of it, which remembers failed
 * formulas too. paint draws a kept raster picture where the target allows it and otherwise calls
 * paintGlyphs, which toImage also uses to make that picture. The cache and each picture have
 * separate locks.
 */
#include "zorv_richtext/math/math_typesetter.h"

#include "math/math_font.h"
#include "math/math_layout.h"
#include "math/math_parser.h"

#include <QGlyphRun>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

#include <mutex>
#include <unordered_map>

namespace zorv::richtext {

// The last rendering of one formula, good for a single color and ratio. The mutex guards the other
// fields, since paint is const and cached formulas are shared between callers.
struct MathFormula::Picture {
    std::mutex mutex;
    QImage image;
    QRgb color = 0;
    double ratio = 0;
};

struct MathFormulaBuilder {
    static MathFormulaPtr failed(const QString &message) {
        auto formula = std::make_shared<MathFormula>();
        formula->_error = message.isEmpty() ? QStringLiteral("Invalid formula") : message;
        return formula;
    }

    // Item coordinates count from the baseline with y growing downwards: _ascent reaches above y =
    // 0, _descent below.
    static MathFormulaPtr from(const math::MathBox &box) {
        auto formula = std::make_shared<MathFormula>();
        formula->_picture = std::make_shared<MathFormula::Picture>();
        formula->_width = box.width;
        formula->_ascent = box.height;
        formula->_descent = box.depth;
        formula->_items.reserve(box.items.size());
        for (const math::MathBoxItem &item : box.items) {
            MathPlacedItem placed;
            if (item.rule) {
                placed.kind = MathPlacedItem::Kind::rule;
                placed.origin = {item.x, item.y};
                placed.rect = QRectF(item.x, item.y, item.w, item.h);
            } else {
                placed.codepoint = item.cp;
                placed.glyphIndex = item.glyph;
                placed.textFont = item.textFont;
                placed.bold = item.bold;
                placed.fontSize = item.size;
                placed.origin = {item.x, item.y};
                // The ink box: a glyph at (10, 0) with ink from 1 to 7, ascent 8 and descent 2
                // gets a rectangle at (11, -8), 6 wide and 10 high.
                placed.rect = QRectF(item.x + item.inkLeft, item.y - item.inkAscent, item.inkRight - item.inkLeft,
                                     item.inkAscent + item.inkDescent);
            }
            formula->_items.push_back(placed);
        }
        return formula;
    }
};

// Parse errors come back as a failed formula; other exceptions pass through. The font size is held
// within 1 to 1000, so 0 is laid out at 1.
MathFormulaPtr typesetMath(const QString &source, const MathTypesetOptions &options) {
    try {
        const math::MathList list = math::parseMath(source, options.maxExpand);
        const double size = std::clamp(options.fontSize, 1.0, 1000.0);
        return MathFormulaBuilder::from(math::layoutMath(list, options.style == MathStyle::display, size));
    } catch (const math::MathParseError &error) {
        return MathFormulaBuilder::failed(error.message());
    }
}

namespace {

// maxExpand is not in the key because cachedMath passes a constant; a varying limit would have to
// be added here.
struct MathCacheKey {
    QString source;
    bool display = false;
    qint64 size = 0;
    friend bool operator==(const MathCacheKey &, const MathCacheKey &) = default;
};

struct MathCacheKeyHash {
    size_t operator()(const MathCacheKey &key) const noexcept {
        return qHash(key.source) ^ (size_t(key.size) * 31) ^ (key.display ? 0x9e3779b9u : 0);
    }
};

constexpr size_t kMathCacheLimit = 4096;

std::mutex &mathCacheMutex() {
    static std::mutex mutex;
    return mutex;
}

// Use only while holding mathCacheMutex, iterators and references included.
std::unordered_map<MathCacheKey, MathFormulaPtr, MathCacheKeyHash> &mathCache() {
    static std::unordered_map<MathCacheKey, MathFormulaPtr, MathCacheKeyHash> cache;
    return cache;
}

} // namespace

MathFormulaPtr cachedMath(const QString &source, MathStyle style, double fontSize) {
    // Sizes count in hundredths: 12.004 gives 1200 and shares the entry of 12, while 12.006 gives
    // 1201.
    MathCacheKey key{source, style == MathStyle::display, qint64(std::llround(fontSize * 100))};
    {
        std::lock_guard lock(mathCacheMutex());
        const auto it = mathCache().find(key);
        if (it != mathCache().end())
            return it->second;
    }
    // Typeset without the lock, so a slow formula does not hold up other threads. Two threads may
    // do the same work; emplace then keeps the first entry and the second caller gets its own
    // formula.
    MathFormulaPtr formula = typesetMath(source, {style, fontSize, 1000});
    std::lock_guard lock(mathCacheMutex());
    auto &cache = mathCache();
    // Emptying the map does not harm formulas already handed out: their shared pointers keep them
    // alive.
    if (cache.size() >= kMathCacheLimit)
        cache.clear(); // simple bound: what is shown again is typeset again
    cache.emplace(std::move(key), formula);
    return formula;
}

int cachedMathCount() {
    std::lock_guard lock(mathCacheMutex());
    return int(mathCache().size());
}

void clearMathCache() {
    std::lock_guard lock(mathCacheMutex());
    mathCache().clear();
}

namespace {

// Pictures bigger than this are not kept (a huge matrix is drawn glyph by glyph).
constexpr qint64 kMathPicturePixelLimit = 1024 * 1024;

} // namespace

// topLeft is the corner of the formula's box, not its baseline. The picture serves raster targets
// that are at most translated; scaling or rotating it would blur it, so glyphs are drawn then.
void MathFormula::paint(QPainter &painter, const QPointF &topLeft, const QColor &color) const {
    if (!isValid() || _items.empty())
        return;
    QPaintEngine *engine = painter.paintEngine();
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Device pixels, multiplied in 64 bits: 200 x 50 at ratio 2 gives 400 x 100 = 40000, below the
    // limit of 1048576.
    const qint64 pixels = qint64(std::ceil(_width * ratio)) * qint64(std::ceil(height() * ratio));
    if (!_picture || !engine || engine->type() != QPaintEngine::Raster ||
        painter.worldTransform().type() > QTransform::TxTranslate || pixels <= 0 || pixels > kMathPicturePixelLimit) {
        paintGlyphs(painter, topLeft, color);
        return;
    }
    QImage image;
    {
        // toImage calls paintGlyphs rather than paint, so this mutex is not taken twice. Copying
        // the QImage shares its pixels, and drawImage can run after the lock is released.
        std::lock_guard lock(_picture->mutex);
        if (_picture->image.isNull() || _picture->color != color.rgba() || _picture->ratio != ratio) {
            _picture->image = toImage(color, ratio);
            _picture->color = color.rgba();
            _picture->ratio = ratio;
        }
        image = _picture->image;
    }
    painter.drawImage(topLeft, image);
}

void MathFormula::paintGlyphs(QPainter &painter, const QPointF &topLeft, const QColor &color) const {
    painter.save();
    painter.translate(topLeft.x(), topLeft.y() + _ascent);
    painter.setPen(color);
    math::MathFont *mathFont = math::MathFont::instance();
    QVector<quint32> glyphs;
    QVector<QPointF> positions;
    size_t i = 0;
    while (i < _items.size()) {
        const MathPlacedItem &first = _items[i];
        if (first.kind == MathPlacedItem::Kind::rule) {
            QRectF rect = first.rect;
            // a rule never thinner than a device pixel, so it does not fade out
            const double pixel = 1.0 / std::max(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
            // At ratio 2 a rule 0.3 high becomes 0.5, growing down from its top edge.
            if (rect.height() < pixel)
                rect.setHeight(pixel);
            if (rect.width() < pixel)
                rect.setWidth(pixel);
            painter.fillRect(rect, color);
            ++i;
            continue;
        }
        glyphs.clear();
        positions.clear();
        size_t j = i;
        // Neighbouring glyphs of one font, weight and size go into a single run; a rule or a
        // change ends it, and the outer loop resumes there.
        while (j < _items.size() && _items[j].kind == MathPlacedItem::Kind::glyph &&
               _items[j].textFont == first.textFont && _items[j].bold == first.bold &&
               _items[j].fontSize == first.fontSize) {
            glyphs.push_back(_items[j].glyphIndex);
            positions.push_back(_items[j].origin);
            ++j;
        }
        QRawFont font = first.textFont ? math::MathTextFont::instance().rawFont(first.fontSize, first.bold)
                        : mathFont     ? mathFont->rawFont(first.fontSize)
                                       : QRawFont();
        // Without a usable font the run is skipped and the remaining items are still drawn.
        if (font.isValid()) {
            QGlyphRun run;
            run.setRawFont(font);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        i = j;
    }
    painter.restore();
}

QImage MathFormula::toImage(const QColor &color, double devicePixelRatio) const {
    const double ratio = std::max(0.1, devicePixelRatio);
    // Rounded up so that the edge is not cut off: width 10.2 at ratio 2 needs 21 pixels. The
    // minimum of 1 keeps an empty formula from giving a null image.
    const QSize size(std::max(1, int(std::ceil(_width * ratio))), std::max(1, int(std::ceil(height() * ratio))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage has undefined pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlyphs(painter, QPointF(0, 0), color);
    return image;
}

} // namespace zorv::richtext
