/*
 * Maps loosely written icon names and toolkit glyphs to Lucide SVG files, and rewrites the stroke
 * width inside SVG text. A name is normalised first, then replaced through the alias table, then
 * made into a path. Glyphs map straight to file names without passing through the aliases. The
 * code does not check that a file exists, so an unknown name simply yields a path with nothing
 * behind it.
 */
#include "kit/icons/lucide_icons.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace zorv {

// "Arrow_Back " becomes "arrow-back". Each underscore or space turns into its own hyphen, so two
// spaces inside a name give two hyphens.
QString LucideIcons::normalizeIconName(const QString &name) {
    QString n = name.trimmed().toLower();
    n.replace(u'_', u'-');
    n.replace(u' ', u'-');
    return n;
}

// The left side must be in normalised form, lower case with hyphens, because assetPath compares it
// with a normalised name; an entry such as "more_vert" would never match. The right side is used
// as the file name directly and is not looked up again, so an alias must not point at another
// alias.
const QList<QPair<QString, QString>> &LucideIcons::aliases() {
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("add"), QStringLiteral("plus")},
        {QStringLiteral("alert"), QStringLiteral("triangle-alert")},
        {QStringLiteral("arrow-back"), QStringLiteral("arrow-left")},
        {QStringLiteral("arrow-forward"), QStringLiteral("arrow-right")},
        {QStringLiteral("check-circle"), QStringLiteral("circle-check")},
        {QStringLiteral("clear"), QStringLiteral("x")},
        {QStringLiteral("clear-text-color"), QStringLiteral("eraser")},
        {QStringLiteral("close"), QStringLiteral("x")},
        {QStringLiteral("cloud-check"), QStringLiteral("cloud-sync")},
        {QStringLiteral("cloud-alert"), QStringLiteral("cloud-off")},
        {QStringLiteral("delete"), QStringLiteral("trash-2")},
        {QStringLiteral("description"), QStringLiteral("file-text")},
        {QStringLiteral("document"), QStringLiteral("file-text")},
        {QStringLiteral("drag-hand"), QStringLiteral("hand")},
        {QStringLiteral("error"), QStringLiteral("circle-x")},
        {QStringLiteral("expand-less"), QStringLiteral("chevron-up")},
        {QStringLiteral("expand-more"), QStringLiteral("chevron-down")},
        {QStringLiteral("format-color-reset"), QStringLiteral("eraser")},
        {QStringLiteral("grab"), QStringLiteral("hand")},
        {QStringLiteral("pan"), QStringLiteral("hand")},
        {QStringLiteral("pointer"), QStringLiteral("mouse-pointer-2")},
        {QStringLiteral("more-horizontal"), QStringLiteral("ellipsis")},
        {QStringLiteral("more-horiz"), QStringLiteral("ellipsis")},
        {QStringLiteral("more-vertical"), QStringLiteral("ellipsis-vertical")},
        {QStringLiteral("more-vert"), QStringLiteral("ellipsis-vertical")},
        {QStringLiteral("note"), QStringLiteral("file-text")},
        {QStringLiteral("settings-outlined"), QStringLiteral("settings")},
        {QStringLiteral("task"), QStringLiteral("list-checks")},
        {QStringLiteral("todo"), QStringLiteral("list-checks")},
        {QStringLiteral("trash"), QStringLiteral("trash-2")},
        {QStringLiteral("eraser"), QStringLiteral("eraser")},
    };
    return table;
}

// "More_Vert" is normalised to "more-vert", matches its alias and ends in "ellipsis-vertical.svg".
// A name without an alias is taken as the file name itself.
QString LucideIcons::assetPath(const QString &name) {
    const QString n = normalizeIconName(name);
    QString file = n;
    for (const auto &[alias, target] : aliases())
        if (alias == n) {
            file = target;
            // The first match wins, so a second entry for the same alias would have no effect.
            break;
        }
    return assetFolder + u'/' + file + QStringLiteral(".svg");
}

QString LucideIcons::formatStrokeWidth(double width) {
    if (std::isfinite(width) && width == std::round(width) && std::abs(width) < 1e15)
        return QString::number(static_cast<long long>(std::llround(width)));
    // Ample for the shortest form of any double, so the error code of to_chars is not consulted.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, width); // shortest text that reads back
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// Replaces every double-quoted stroke-width attribute, so shapes with widths of their own all end
// up equal. Text without such an attribute comes back with its strokes unchanged. The expression
// is static, which saves compiling it on each call.
QByteArray LucideIcons::withStrokeWidth(const QByteArray &svg, double width) {
    static const QRegularExpression attribute(QStringLiteral("stroke-width=\"[^\"]+\""));
    QString text = QString::fromUtf8(svg);
    text.replace(attribute, QStringLiteral("stroke-width=\"") + formatStrokeWidth(width) + u'"');
    return text.toUtf8();
}

QString ToolkitGlyphs::lucideName(ToolkitGlyph glyph) {
    switch (glyph) {
    case ToolkitGlyph::close: return QStringLiteral("x");
    case ToolkitGlyph::taskAlt: return QStringLiteral("circle-check");
    case ToolkitGlyph::more: return QStringLiteral("ellipsis");
    case ToolkitGlyph::edit: return QStringLiteral("pencil");
    case ToolkitGlyph::copy: return QStringLiteral("copy");
    case ToolkitGlyph::deleteItem: return QStringLiteral("trash-2");
    case ToolkitGlyph::add: return QStringLiteral("plus");
    case ToolkitGlyph::play: return QStringLiteral("play");
    case ToolkitGlyph::stop: return QStringLiteral("square");
    case ToolkitGlyph::cloudSync: return QStringLiteral("cloud-sync");
    case ToolkitGlyph::cloudOff: return QStringLiteral("cloud-off");
    case ToolkitGlyph::cloudUpload: return QStringLiteral("cloud-upload");
    case ToolkitGlyph::cloudDownload: return QStringLiteral("cloud-download");
    case ToolkitGlyph::refresh: return QStringLiteral("refresh-cw");
    case ToolkitGlyph::settings: return QStringLiteral("settings");
    case ToolkitGlyph::file: return QStringLiteral("file");
    case ToolkitGlyph::todo: return QStringLiteral("list-todo");
    case ToolkitGlyph::expandMore: return QStringLiteral("chevron-down");
    case ToolkitGlyph::search: return QStringLiteral("search");
    }
    // Reached only for a value outside the listed glyphs, for example one cast from an integer.
    return QStringLiteral("x");
}

// Returns none for every code point but one, so a caller can tell an unmapped one apart instead of
// getting the "x" fallback.
std::optional<QString> ToolkitGlyphs::lucideNameOfCodePoint(char32_t codePoint) {
    if (codePoint == 0xE1D0)
        return lucideName(ToolkitGlyph::todo);
    return std::nullopt;
}

QList<QPair<ToolkitGlyph, QString>> ToolkitGlyphs::table() {
    QList<QPair<ToolkitGlyph, QString>> out;
    // Walks the numeric values from close to search, which relies on the enum being contiguous
    // with these two at its ends. A glyph declared after search would be left out until this bound
    // is moved.
    for (int g = int(ToolkitGlyph::close); g <= int(ToolkitGlyph::search); ++g)
        out.append({ToolkitGlyph(g), lucideName(ToolkitGlyph(g))});
    return out;
}

} // namespace zorv
