#pragma once
// Fixed-pitch text (code, terminals, logs, configuration texts) in a font that is fixed-pitch on
// every machine. The system's "monospace" (and QFontDatabase::systemFont(FixedFont)) is whatever
// the machine's font configuration makes of it, which on some machines is a proportional
// fallback, so fixed-pitch text names the family the program installs instead.
#include <QFont>
#include <QStringList>

namespace zorv::richtext {

// The family the program depends on (Debian's fonts-jetbrains-mono).
inline constexpr const char *kFixedPitchFamily = "JetBrains Mono";

// The families fixed-pitch text asks for, in order: the program's own, the CJK one of the
// program's Noto fonts for what it lacks, then fixed-pitch families common on Linux. When none of
// the first ones is fixed-pitch here, the list starts with one the font database knows is.
const QStringList &fixedPitchFamilies();

// `families` with the generic "monospace" (in any case) replaced by fixedPitchFamilies(); a list
// without it is returned as it is.
QStringList withFixedPitchFamilies(const QStringList &families);

// `base` (its size, weight and the rest) in a fixed-pitch font, without ligatures. When
// `preferred` is given its families come first, as long as the first of them that is installed
// is fixed-pitch.
QFont asFixedPitch(QFont base, const QStringList &preferred = {});

// A fixed-pitch font of the application's default font, `pixelSize` pixels high (0 keeps its size).
QFont fixedPitchFont(int pixelSize = 0);

} // namespace zorv::richtext
