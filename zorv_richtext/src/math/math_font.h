#pragma once
// The two fonts of the typesetter: Latin Modern Math, read through HarfBuzz (metrics, the
// MATH table's constants, size variants and assemblies) and drawn with a QRawFont of the
// same file; and the text font (Noto Sans CJK) for \text and what the math font lacks.
// Metrics are in font units; callers scale them by size / unitsPerEm.
#include <QRawFont>

#include <hb-ot.h>

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zorv::richtext::math {

struct MathGlyphMetrics {
    double advance = 0;
    double left = 0, right = 0;     // ink, from the origin
    double ascent = 0, descent = 0; // ink above and below the baseline (at least 0)
    double italic = 0;
    std::optional<double> topAccent;
};

struct MathGlyphVariant {
    quint32 glyph = 0;
    double advance = 0;
};

struct MathGlyphPart {
    quint32 glyph = 0;
    double startConnector = 0, endConnector = 0, fullAdvance = 0;
    bool extender = false;
};

class MathFont {
public:
    // The loaded font; null when the file is missing or has no MATH table.
    static MathFont *instance();

    double unitsPerEm() const { return _upem; }
    double constant(hb_ot_math_constant_t which) const { return _constants[which]; }
    // The glyph of the character; nothing when the font has none.
    std::optional<quint32> glyphFor(char32_t cp);
    const MathGlyphMetrics &metrics(quint32 glyph);
    const std::vector<MathGlyphVariant> &variants(quint32 glyph, bool vertical);
    const std::vector<MathGlyphPart> &assembly(quint32 glyph, bool vertical);
    double minConnectorOverlap(bool vertical) const { return vertical ? _overlapVertical : _overlapHorizontal; }
    // The font for drawing at a pixel size.
    QRawFont rawFont(double pixelSize);

private:
    MathFont() = default;
    bool load(const QString &path);

    hb_blob_t *_blob = nullptr;
    hb_face_t *_face = nullptr;
    hb_font_t *_font = nullptr;
    double _upem = 1000;
    double _constants[HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT + 1] = {};
    double _overlapVertical = 0, _overlapHorizontal = 0;
    QRawFont _raw;
    std::mutex _mutex;
    std::unordered_map<char32_t, std::optional<quint32>> _glyphs;
    std::unordered_map<quint32, MathGlyphMetrics> _metrics;
    std::unordered_map<quint64, std::vector<MathGlyphVariant>> _variants;
    std::unordered_map<quint64, std::vector<MathGlyphPart>> _assemblies;
    std::unordered_map<int, QRawFont> _sized;
};

// The text font at a pixel size (Noto Sans CJK; the default sans-serif font without it).
class MathTextFont {
public:
    static MathTextFont &instance();
    QRawFont rawFont(double pixelSize, bool bold);

private:
    std::mutex _mutex;
    std::unordered_map<int, QRawFont> _sized;
};

} // namespace zorv::richtext::math
