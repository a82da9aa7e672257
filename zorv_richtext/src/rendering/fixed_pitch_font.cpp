/*
 * Chooses font families that keep text on a fixed column grid. The list of families is worked out
 * once from the installed fonts and shared by all the functions here. withFixedPitchFamilies()
 * puts that list in place of the generic name "monospace", and asFixedPitch() builds on both to
 * set up a font. The first use needs a running QGuiApplication, as it queries the font database.
 */
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace zorv::richtext {
namespace {

const QStringList &chosenFamilies() {
    static const QStringList chosen = [] {
        QStringList families{QString::fromLatin1(kFixedPitchFamily),
                             QStringLiteral("Noto Sans Mono CJK SC"),
                             QStringLiteral("DejaVu Sans Mono"),
                             QStringLiteral("Liberation Mono"),
                             QStringLiteral("Noto Mono")};
        QFont probe;
        probe.setFamilies(families);
        probe.setStyleHint(QFont::Monospace);
        probe.setFixedPitch(true);
        // QFontInfo describes the font Qt really matched, not the one asked for, so this shows
        // whether the list leads to a fixed-pitch font on this system.
        if (!QFontInfo(probe).fixedPitch()) {
            // None of them is here: the first fixed-pitch family of the database leads.
            const QStringList known = QFontDatabase::families();
            for (const QString &family : known) {
                if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family)) {
                    families.prepend(family);
                    break;
                }
            }
        }
        return families;
    }();
    return chosen;
}

bool isGenericMonospace(const QString &family) {
    return family.trimmed().compare(QLatin1String("monospace"), Qt::CaseInsensitive) == 0;
}

} // namespace

const QStringList &fixedPitchFamilies() {
    return chosenFamilies();
}

// The expansion happens at the place of the generic name, so the order of preference holds: A,
// monospace, B becomes A, the fixed families, B. A list without the generic name comes back
// unchanged.
QStringList withFixedPitchFamilies(const QStringList &families) {
    bool generic = false;
    for (const QString &family : families)
        generic = generic || isGenericMonospace(family);
    if (!generic)
        return families;
    QStringList out;
    for (const QString &family : families) {
        if (!isGenericMonospace(family)) {
            out.append(family);
            continue;
        }
        for (const QString &fixed : fixedPitchFamilies())
            if (!out.contains(fixed))
                out.append(fixed);
    }
    return out;
}

QFont asFixedPitch(QFont font, const QStringList &preferred) {
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // One glyph per character: the program's family joins "//", "->" and the like into
    // ligatures, which break the column grid and come out of a PDF as other text.
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    if (!preferred.isEmpty()) {
        QStringList families = withFixedPitchFamilies(preferred);
        // The fixed families follow as fallbacks, so preferred families that are not installed
        // still lead to a fixed-pitch font.
        for (const QString &fixed : fixedPitchFamilies())
            if (!families.contains(fixed))
                families.append(fixed);
        font.setFamilies(families);
        // If an installed preferred family is matched and is proportional, the whole preferred
        // list is given up for the fixed families below.
        if (QFontInfo(font).fixedPitch())
            return font;
    }
    font.setFamilies(fixedPitchFamilies());
    return font;
}

QFont fixedPitchFont(int pixelSize) {
    QFont font = asFixedPitch(QFont());
    // Qt accepts only pixel sizes above zero; for 0 or less the default font's size stays.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    return font;
}

} // namespace zorv::richtext
