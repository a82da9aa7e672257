/*
 * Turns a name into a colour pair and an initial without keeping any state; gradientFor takes its
 * pair through indexFor and stableHash.
 */
#include "features/ai/ui/employee_list/employee_avatar_style.h"

#include <cstdlib>

namespace zorv {

namespace {
// Reordering these rows changes the colours of existing names.
constexpr QRgb kAvatarPairs[MobileEmployeeAvatarStyle::pairCount][2] = {
    {0xFF2F7ED8, 0xFF7C5CDB}, {0xFF1E9E8E, 0xFF4F7FD8}, {0xFFA66A2A, 0xFFC85C73},
    {0xFF6F63C5, 0xFFC15EA4}, {0xFF2D8AAE, 0xFF5D6BC7}, {0xFF8A6F2D, 0xFFB55252},
};
} // namespace

std::int32_t MobileEmployeeAvatarStyle::stableHash(const QString &text) {
    // 31-multiplier hash over UTF-16 units, wrapping in 32 bits.
    std::uint32_t h = 0;
    // "ab" gives 97 * 31 + 98 = 3105, so index 3.
    for (const QChar unit : text)
        h = h * 31u + unit.unicode();
    return std::int32_t(h);
}

int MobileEmployeeAvatarStyle::indexFor(const QString &name) {
    if (name.trimmed().isEmpty())
        return 0;
    // Widened to 64 bits because the absolute value of the smallest 32-bit number does not fit in
    // 32.
    const std::int64_t h = stableHash(name);
    return int(std::llabs(h) % pairCount);
}

QList<QColor> MobileEmployeeAvatarStyle::gradientFor(const QString &name) {
    const int i = indexFor(name);
    return {QColor::fromRgba(kAvatarPairs[i][0]), QColor::fromRgba(kAvatarPairs[i][1])};
}

QString MobileEmployeeAvatarStyle::initialFor(const QString &name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    // A surrogate pair is kept whole.
    const int len = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(len).toUpper();
}

} // namespace zorv
