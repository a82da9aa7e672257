#pragma once
// The two-colour avatar gradient of an employee, chosen from the name: the same name
// gives the same pair on every screen and in every run.
#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>

namespace zorv {

class MobileEmployeeAvatarStyle {
public:
    static constexpr int pairCount = 6;
    // Start and end colour, top left to bottom right.
    static QList<QColor> gradientFor(const QString &name);
    // The pair's index: 0 for a blank name, else |hash(name as entered)| mod 6.
    static int indexFor(const QString &name);
    // A fixed 32-bit hash of the UTF-16 text (no per-run seed).
    static std::int32_t stableHash(const QString &text);
    // The name's first character upper-cased, "?" for an empty name.
    static QString initialFor(const QString &name);
};

} // namespace zorv
