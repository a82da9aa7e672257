/*
 * Builds styles, combines them and stores equal ones once. The Style constructors fill in a few
 * defaults, and merge goes through toPatch and copyWith, where fields set in the patch win.
 * SharedStyle hands a finished Style to a process-wide pool, which hashes it, looks for an equal
 * live record and returns that or a new one. Records are const and counted by shared_ptr; the last
 * release takes the record out of the pool under the same mutex that guards lookups.
 */
#include "zorv_html/style.h"

#include <QHashFunctions>

#include <mutex>
#include <unordered_map>

namespace zorv::html {

namespace {

// Fills alignment only when it is unset and display is BLOCK or LIST_ITEM, so an explicit
// alignment is kept and a style without display gets none.
void applyAlignmentRule(Style& style)
{
    if (!style.alignment && style.display
        && (*style.display == Display::BLOCK || *style.display == Display::LIST_ITEM)) {
        style.alignment = Alignment::CenterLeft;
    }
}

// Defaults apply to fields that are not given at all.
void applyConstructorRules(Style& style)
{
    if (!style.backgroundColor)
        style.backgroundColor = Color(0x00000000);
    if (!style.textTransform)
        style.textTransform = TextTransform::none;
    applyAlignmentRule(style);
}

}  // namespace

Style::Style()
{
    applyConstructorRules(*this);
}

Style::Style(const StylePatch& fields)
{
// The field list expands this macro once per field, here and in the patch, override and hash code
// below. A field added to the list is therefore handled in all of them, but its type needs a
// hashOf overload.
#define ZORV_HTML_COPY_FIELD(type, name) name = fields.name;
    ZORV_HTML_STYLE_FIELDS(ZORV_HTML_COPY_FIELD)
#undef ZORV_HTML_COPY_FIELD
    applyConstructorRules(*this);
}

Style Style::fromTextStyle(const TextStyle& textStyle)
{
    Style style;
    style.backgroundColor = textStyle.backgroundColor;
    style.color = textStyle.color;
    style.textDecoration = textStyle.decoration;
    style.textDecorationColor = textStyle.decorationColor;
    style.textDecorationStyle = textStyle.decorationStyle;
    style.textDecorationThickness = textStyle.decorationThickness;
    style.fontFamily = textStyle.fontFamily;
    style.fontFeatureSettings = textStyle.fontFeatures;
    style.fontStyle = textStyle.fontStyle;
    style.fontWeight = textStyle.fontWeight;
    style.letterSpacing = textStyle.letterSpacing;
    style.textShadow = textStyle.shadows;
    style.wordSpacing = textStyle.wordSpacing;
    style.fontSize = FontSize{textStyle.fontSize, QString()};
    // A text style without a height gets the normal line height, so lineHeight is always set here.
    style.lineHeight = LineHeight{textStyle.height.value_or(LineHeight::normalSize)};
    style.textTransform = TextTransform::none;
    style.alignment.reset();
    return style;
}

StylePatch Style::toPatch() const
{
    StylePatch patch;
#define ZORV_HTML_COPY_FIELD(type, name) patch.name = name;
    ZORV_HTML_STYLE_FIELDS(ZORV_HTML_COPY_FIELD)
#undef ZORV_HTML_COPY_FIELD
    return patch;
}

// A field unset in the patch keeps its present value, so this cannot clear a field. Setting
// display to BLOCK on a style without alignment also gives it CenterLeft.
Style Style::copyWith(const StylePatch& fields) const
{
    // Every field is passed on (this style's value where none is given), so the
    // constructor's defaults never apply here; its alignment rule does.
    Style result = *this;
#define ZORV_HTML_OVERRIDE_FIELD(type, name) \
    if (fields.name)                         \
        result.name = fields.name;
    ZORV_HTML_STYLE_FIELDS(ZORV_HTML_OVERRIDE_FIELD)
#undef ZORV_HTML_OVERRIDE_FIELD
    applyAlignmentRule(result);
    return result;
}

// Defaults filled in by the other style's constructor count as given: merging a plain Style() sets
// the background to its default colour and textTransform to none.
Style Style::merge(const Style& other) const
{
    return copyWith(other.toPatch());
}

namespace {

// The result depends on order, so swapped values, such as left and top insets, normally hash
// differently.
size_t combine(size_t seed, size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Equal values must give equal hashes in these overloads, or the pool would miss an existing
// record. Different values may collide, since the pool compares whole styles afterwards.
size_t hashOf(const Color& value) { return value.argb; }
size_t hashOf(double value) { return qHash(value); }
size_t hashOf(int value) { return size_t(value); }
size_t hashOf(const QString& value) { return qHash(value); }
template <typename Enum>
std::enable_if_t<std::is_enum_v<Enum>, size_t> hashOf(Enum value)
{
    return size_t(value);
}
size_t hashOf(const FontFeature& value) { return combine(qHash(value.feature), size_t(value.value)); }
size_t hashOf(const Shadow& value)
{
    return combine(combine(combine(value.color.argb, qHash(value.offsetX)), qHash(value.offsetY)), qHash(value.blurRadius));
}
size_t hashOf(const FontSize& value) { return combine(value.size ? qHash(*value.size) : 1, qHash(value.units)); }
size_t hashOf(const LineHeight& value) { return value.size ? qHash(*value.size) : 1; }
size_t hashOf(const ListStyleType& value) { return combine(qHash(value.text), qHash(value.type)); }
size_t hashOf(const TextDecoration& value) { return size_t(value.lines); }
size_t hashOf(const EdgeInsets& value)
{
    return combine(combine(combine(qHash(value.left), qHash(value.top)), qHash(value.right)), qHash(value.bottom));
}
size_t hashOf(const BorderSide& value)
{
    return combine(combine(value.color.argb, qHash(value.width)), size_t(value.style));
}
size_t hashOf(const Border& value)
{
    return combine(combine(combine(hashOf(value.top), hashOf(value.right)), hashOf(value.bottom)), hashOf(value.left));
}
template <typename T>
size_t hashOf(const std::vector<T>& values)
{
    size_t seed = values.size();
    for (const T& value : values)
        seed = combine(seed, hashOf(value));
    return seed;
}

size_t hashOf(const Style& style)
{
    size_t seed = 0;
// An unset field mixes in a fixed value instead of being skipped, so each field keeps its place in
// the sequence.
#define ZORV_HTML_HASH_FIELD(type, name) seed = combine(seed, style.name ? hashOf(*style.name) : 0x51ed);
    ZORV_HTML_STYLE_FIELDS(ZORV_HTML_HASH_FIELD)
#undef ZORV_HTML_HASH_FIELD
    return seed;
}

// The records in use, by hash. A record leaves the pool when its last user lets go of it.
class StylePool {
public:
    // Moves from the argument only when no equal record is found.
    std::shared_ptr<const Style> share(Style&& style)
    {
        const size_t hash = hashOf(style);
        std::lock_guard lock(m_mutex);
        const auto range = m_records.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it) {
            // lock() gives null for a record whose last user is gone but whose entry release() has
            // not yet erased; such an entry is passed over and a new record is made.
            if (std::shared_ptr<const Style> record = it->second.record.lock(); record && *record == style)
                return record;
        }
        auto* raw = new Style(std::move(style));
        // The deleter keeps the hash so that release() can find the entry without hashing the
        // style again.
        std::shared_ptr<const Style> record(raw, [this, hash](const Style* gone) { release(hash, gone); });
        m_records.emplace(hash, Entry{raw, record});
        return record;
    }

private:
    // The weak pointer keeps the pool from holding records alive. The raw pointer identifies the
    // entry in release(), when the weak one has already expired.
    struct Entry {
        const Style* raw;
        std::weak_ptr<const Style> record;
    };

    void release(size_t hash, const Style* gone)
    {
        {
            std::lock_guard lock(m_mutex);
            const auto range = m_records.equal_range(hash);
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second.raw == gone) {
                    m_records.erase(it);
                    break;
                }
            }
        }
        // Deletion comes after the entry is erased: until then the address cannot be reused by a
        // new record, so the raw pointer matches one entry only.
        delete gone;
    }

    std::mutex m_mutex;
    // A multimap, because different styles can share a hash.
    std::unordered_multimap<size_t, Entry> m_records;
};

StylePool& stylePool()
{
    // Never destroyed: records held by static objects are released after static destruction.
    static StylePool* pool = new StylePool;
    return *pool;
}

}  // namespace

SharedStyle::SharedStyle()
{
    // Built through the Style&& constructor, so it does not call this one again. Later default
    // styles are assigned from it without another pool lookup.
    static const SharedStyle plain{Style()};
    *this = plain;
}

// Copies first, because share() may move from what it is given.
SharedStyle::SharedStyle(const Style& style) : m_record(stylePool().share(Style(style))) {}

SharedStyle::SharedStyle(Style&& style) : m_record(stylePool().share(std::move(style))) {}

QString toString(ListStylePosition value)
{
    return value == ListStylePosition::OUTSIDE ? QStringLiteral("ListStylePosition.OUTSIDE")
                                               : QStringLiteral("ListStylePosition.INSIDE");
}

QString toString(TextTransform value)
{
    switch (value) {
    case TextTransform::uppercase: return QStringLiteral("TextTransform.uppercase");
    case TextTransform::lowercase: return QStringLiteral("TextTransform.lowercase");
    case TextTransform::capitalize: return QStringLiteral("TextTransform.capitalize");
    case TextTransform::none: break;
    }
    return QStringLiteral("TextTransform.none");
}

QString toString(VerticalAlign value)
{
    return value == VerticalAlign::SUB ? QStringLiteral("VerticalAlign.SUB") : QStringLiteral("VerticalAlign.SUPER");
}

QString toString(WhiteSpace)
{
    return QStringLiteral("WhiteSpace.PRE");
}

}  // namespace zorv::html
