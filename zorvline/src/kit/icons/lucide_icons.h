#pragma once
// Icon names of the Lucide set: normalisation, the alias table, the asset path
// of a name, and the one table that maps the toolkit glyphs the screens name
// (close, more, edit, …) to Lucide names. Views take Lucide names only.
//
// The SVG files live in the resource under ":/" + assetPath(name) (installed
// from the npm package lucide-static at build time, see cmake/LucideIcons.cmake).
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace zorv {

class LucideIcons {
public:
    static inline const QString assetFolder = QStringLiteral("assets/icons/lucide");

    // Trimmed, lower case, every "_" and every space turned into "-".
    static QString normalizeIconName(const QString &name);
    // "assets/icons/lucide/<file>.svg" for the name after normalisation and aliasing.
    static QString assetPath(const QString &name);
    // The resource path of assetPath(name).
    static QString resourcePath(const QString &name) { return QStringLiteral(":/") + assetPath(name); }
    // The 31 aliases: name after normalisation → Lucide file name.
    static const QList<QPair<QString, QString>> &aliases();

    // The stroke width as written into the SVG: whole numbers without a decimal
    // point (3.0 gives "3"), others as the shortest text that reads back (1.8).
    static QString formatStrokeWidth(double width);
    // Every stroke-width="…" attribute (with a non-empty value) set to the width.
    static QByteArray withStrokeWidth(const QByteArray &svg, double width);
};

// Glyphs of the toolkit's icon font that the screens name, by their meaning.
enum class ToolkitGlyph {
    close,
    taskAlt,
    more,
    edit,
    copy,
    deleteItem,
    add,
    play,
    stop,
    cloudSync,
    cloudOff,
    cloudUpload,
    cloudDownload,
    refresh,
    settings,
    file,
    todo, // code point 0xE1D0
    expandMore,
    search,
};

struct ToolkitGlyphs {
    // The Lucide name that stands for the glyph.
    static QString lucideName(ToolkitGlyph glyph);
    // The Lucide name of a glyph given by its code point; none for one the table does not hold.
    static std::optional<QString> lucideNameOfCodePoint(char32_t codePoint);
    // Every glyph with its Lucide name, in enum order.
    static QList<QPair<ToolkitGlyph, QString>> table();
};

} // namespace zorv
