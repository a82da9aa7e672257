/*
 * Loads the math font once and answers glyph, metric, variant and assembly queries through caches,
 * with a second, smaller cache for the text font. HarfBuzz supplies the numbers in font units,
 * while QRawFont objects made from the same bytes do the drawing, so glyph ids agree between the
 * two. Each cache lookup holds the object's mutex, and entries are not removed once added. Loading
 * must succeed before any query, which instance() ensures by giving out null otherwise.
 */
#include "math/math_font.h"

#include "zorv_richtext/math/math_typesetter.h"

#include <QFile>
#include <QFont>

#include <cmath>

namespace zorv::richtext {

QString mathFontPath() {
    // The lookup runs once per process, so a font installed later is not noticed until a restart.
    // An empty path means not found.
    static const QString path = [] {
        const QString debian = QStringLiteral("/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf");
        return QFile::exists(debian) ? debian : QString();
    }();
    return path;
}

} // namespace zorv::richtext

namespace zorv::richtext::math {

namespace {

// Sizes are cached in steps of 1/64 pixel: 14.3 * 64 = 915.2 rounds to 915, and 14.297 shares that
// entry.
int mathSizeKey(double pixelSize) { return int(std::lround(pixelSize * 64)); }

} // namespace

MathFont *MathFont::instance() {
    // A failed load is remembered as null too and is not tried again. A loaded font is kept for
    // the life of the process, so references into its caches stay usable.
    static MathFont *font = [] {
        auto *loaded = new MathFont;
        if (!loaded->load(mathFontPath())) {
            delete loaded;
            return static_cast<MathFont *>(nullptr);
        }
        return loaded;
    }();
    return font;
}

bool MathFont::load(const QString &path) {
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    // HarfBuzz must copy the bytes, because data is a local that ends with this function while the
    // blob lives on.
    _blob = hb_blob_create(data.constData(), unsigned(data.size()), HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
    _face = hb_face_create(_blob, 0);
    if (!hb_ot_math_has_data(_face))
        return false;
    _font = hb_font_create(_face);
    _upem = hb_face_get_upem(_face);
    // With the scale equal to the units per em, HarfBuzz answers in font units, which is what
    // callers expect to multiply by size / unitsPerEm().
    hb_font_set_scale(_font, int(_upem), int(_upem));
    for (int i = 0; i <= HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT; ++i)
        _constants[i] = hb_ot_math_get_constant(_font, hb_ot_math_constant_t(i));
    _overlapVertical = hb_ot_math_get_min_connector_overlap(_font, HB_DIRECTION_BTT);
    _overlapHorizontal = hb_ot_math_get_min_connector_overlap(_font, HB_DIRECTION_LTR);
    // The 16 pixels are only a starting size; rawFont() sets the real one on a copy.
    _raw.loadFromData(data, 16, QFont::PreferNoHinting);
    return _raw.isValid();
}

std::optional<quint32> MathFont::glyphFor(char32_t cp) {
    std::lock_guard lock(_mutex);
    const auto it = _glyphs.find(cp);
    if (it != _glyphs.end())
        return it->second;
    hb_codepoint_t glyph = 0;
    std::optional<quint32> result;
    // Glyph 0 is the font's missing-glyph shape, so it counts as absent. The empty result is
    // cached as well, which spares repeated searches for characters the font lacks.
    if (hb_font_get_nominal_glyph(_font, cp, &glyph) && glyph != 0)
        result = glyph;
    _glyphs.emplace(cp, result);
    return result;
}

const MathGlyphMetrics &MathFont::metrics(quint32 glyph) {
    std::lock_guard lock(_mutex);
    const auto it = _metrics.find(glyph);
    if (it != _metrics.end())
        return it->second;
    MathGlyphMetrics m;
    m.advance = hb_font_get_glyph_h_advance(_font, glyph);
    hb_glyph_extents_t extents{};
    if (hb_font_get_glyph_extents(_font, glyph, &extents)) {
        m.left = extents.x_bearing;
        m.right = extents.x_bearing + extents.width;
        // HarfBuzz measures upwards from the baseline and gives a negative height: a bearing of
        // 700 and a height of -900 make an ascent of 700 and a descent of 200.
        m.ascent = std::max(0, extents.y_bearing);
        m.descent = std::max(0, -(extents.y_bearing + extents.height));
    }
    m.italic = hb_ot_math_get_glyph_italics_correction(_font, glyph);
    // Half the advance when the glyph has no attachment of its own.
    m.topAccent = hb_ot_math_get_glyph_top_accent_attachment(_font, glyph);
    // The reference outlives the lock. Growth of an unordered_map does not move its elements, and
    // nothing erases or changes them.
    return _metrics.emplace(glyph, m).first->second;
}

const std::vector<MathGlyphVariant> &MathFont::variants(quint32 glyph, bool vertical) {
    std::lock_guard lock(_mutex);
    // The low bit holds the direction, so glyph 5 uses key 11 vertically and 10 horizontally.
    const quint64 key = (quint64(glyph) << 1) | (vertical ? 1 : 0);
    const auto it = _variants.find(key);
    if (it != _variants.end())
        return it->second;
    std::vector<MathGlyphVariant> out;
    const hb_direction_t direction = vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR;
    hb_ot_math_glyph_variant_t buffer[32];
    unsigned offset = 0;
    for (;;) {
        // HarfBuzz takes the room in count and returns the number written there. Forty variants
        // arrive as 32 and then 8; a count of 0 ends the loop even if the total was not reached.
        unsigned count = 32;
        const unsigned total = hb_ot_math_get_glyph_variants(_font, glyph, direction, offset, &count, buffer);
        for (unsigned i = 0; i < count; ++i)
            out.push_back({buffer[i].glyph, double(std::abs(buffer[i].advance))});
        offset += count;
        if (count == 0 || offset >= total)
            break;
    }
    return _variants.emplace(key, std::move(out)).first->second;
}

const std::vector<MathGlyphPart> &MathFont::assembly(quint32 glyph, bool vertical) {
    std::lock_guard lock(_mutex);
    const quint64 key = (quint64(glyph) << 1) | (vertical ? 1 : 0);
    const auto it = _assemblies.find(key);
    if (it != _assemblies.end())
        return it->second;
    std::vector<MathGlyphPart> out;
    const hb_direction_t direction = vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR;
    hb_ot_math_glyph_part_t buffer[16];
    unsigned offset = 0;
    for (;;) {
        unsigned count = 16;
        const unsigned total =
            hb_ot_math_get_glyph_assembly(_font, glyph, direction, offset, &count, buffer, nullptr);
        for (unsigned i = 0; i < count; ++i)
            out.push_back({buffer[i].glyph, double(buffer[i].start_connector_length),
                           double(buffer[i].end_connector_length), double(std::abs(buffer[i].full_advance)),
                           bool(buffer[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER)});
        offset += count;
        if (count == 0 || offset >= total)
            break;
    }
    return _assemblies.emplace(key, std::move(out)).first->second;
}

QRawFont MathFont::rawFont(double pixelSize) {
    std::lock_guard lock(_mutex);
    const int key = mathSizeKey(pixelSize);
    const auto it = _sized.find(key);
    if (it != _sized.end())
        return it->second;
    QRawFont font = _raw;
    // The size comes from the key, not the argument, so requests sharing an entry get the same
    // font whichever came first.
    font.setPixelSize(key / 64.0);
    return _sized.emplace(key, font).first->second;
}

MathTextFont &MathTextFont::instance() {
    static MathTextFont font;
    return font;
}

QRawFont MathTextFont::rawFont(double pixelSize, bool bold) {
    std::lock_guard lock(_mutex);
    // The low bit marks bold: 14 pixels give 896 * 2 = 1792, or 1793 in bold. Halving the key
    // below restores 896.
    const int key = mathSizeKey(pixelSize) * 2 + (bold ? 1 : 0);
    const auto it = _sized.find(key);
    if (it != _sized.end())
        return it->second;
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // QFont takes whole pixels and at least 1, so this size only selects the font. The fractional
    // size is set on the raw font afterwards.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    QRawFont raw = QRawFont::fromFont(font);
    raw.setPixelSize(key / 2 / 64.0);
    return _sized.emplace(key, raw).first->second;
}

} // namespace zorv::richtext::math
