/*
 * Builds the light and dark themes and turns a theme, the editor's tokens and a run's attributes
 * into text styles. For a block, blockTextStyle resolves the view's theme and tokens, makes the
 * body style and, for a heading, merges the heading style over it. textStyleForAttributes then
 * lays a run's attributes over whichever base it is given, and compositionTextStyle adds the
 * underline of composing text. Styles carry colours as ARGB integers, so theme colours pass
 * through argbOf on the way in. The fallback theme and the empty match list are built once and
 * shared.
 */
#include "widgets/editor_text_styles.h"

#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include "zorv_richtext/widgets/shared_text_layout_cache.h"

#include <QStringList>

#include <algorithm>

namespace zorv::richtext {

namespace {

TextStyleSpec themeTextStyle(double size, int weight, double height, const QStringList &families) {
    TextStyleSpec style;
    style.fontSize = size;
    style.fontWeight = weight;
    style.height = height;
    style.fontFamilies = families;
    return style;
}

QStringList editorFontFamilies() {
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"), QStringLiteral("Noto Sans")};
}

} // namespace

EditorTheme EditorTheme::light() {
    EditorTheme theme;
    theme.isDark = false;
    // This QColor constructor ignores the alpha byte, so colours written this way are opaque; a
    // translucent one needs QColor::fromRgba, as in colorOfArgb.
    theme.primary = QColor(0xFF6750A4u);
    theme.primaryContainer = QColor(0xFFEADDFFu);
    theme.onPrimaryContainer = QColor(0xFF21005Du);
    theme.secondary = QColor(0xFF625B71u);
    theme.tertiary = QColor(0xFF7D5260u);
    theme.tertiaryContainer = QColor(0xFFFFD8E4u);
    theme.surface = QColor(0xFFFEF7FFu);
    theme.surfaceContainer = QColor(0xFFF3EDF7u);
    theme.onSurface = QColor(0xFF1D1B20u);
    theme.onSurfaceVariant = QColor(0xFF49454Fu);
    theme.outline = QColor(0xFF79747Eu);
    theme.outlineVariant = QColor(0xFFCAC4D0u);
    theme.onError = QColor(0xFFFFFFFFu);
    theme.onErrorContainer = QColor(0xFF410E0Bu);
    theme.fontFamilies = editorFontFamilies();
    // The height is a multiple of the font size: 20.0 / 14.0 gives a line of 20 at size 14.
    theme.bodyMedium = themeTextStyle(14, 400, 20.0 / 14.0, theme.fontFamilies);
    theme.titleLarge = themeTextStyle(22, 400, 28.0 / 22.0, theme.fontFamilies);
    return theme;
}

EditorTheme EditorTheme::dark() {
    // Starts from the light theme, so fonts and text styles are shared. A colour added to light()
    // shows up here unchanged unless it is overridden below.
    EditorTheme theme = light();
    theme.isDark = true;
    theme.primary = QColor(0xFFD0BCFFu);
    theme.primaryContainer = QColor(0xFF4F378Bu);
    theme.onPrimaryContainer = QColor(0xFFEADDFFu);
    theme.secondary = QColor(0xFFCCC2DCu);
    theme.tertiary = QColor(0xFFEFB8C8u);
    theme.tertiaryContainer = QColor(0xFF633B48u);
    theme.surface = QColor(0xFF141218u);
    theme.surfaceContainer = QColor(0xFF211F26u);
    theme.onSurface = QColor(0xFFE6E0E9u);
    theme.onSurfaceVariant = QColor(0xFFCAC4D0u);
    theme.outline = QColor(0xFF938F99u);
    theme.outlineVariant = QColor(0xFF49454Fu);
    theme.onError = QColor(0xFF601410u);
    theme.onErrorContainer = QColor(0xFFF9DEDCu);
    return theme;
}

// Returns a reference: the view's own theme has to outlive its use, while the fallback lives as
// long as the program.
const EditorTheme &EditorViewContext::themeOrDefault() const {
    static const EditorTheme fallback = EditorTheme::light();
    return theme ? *theme : fallback;
}

const FindMatchList &emptyFindMatchList() {
    // A real empty vector, not a null pointer, so the result can be dereferenced without a test.
    static const FindMatchList empty = std::make_shared<const std::vector<FindReplaceMatch>>();
    return empty;
}

// Going through quint32 keeps the value non-negative: opaque white is 4294967295, not -1.
qint64 argbOf(const QColor &color) { return qint64(quint32(color.rgba())); }

QColor colorOfArgb(qint64 argb) { return QColor::fromRgba(QRgb(quint32(argb))); }

QColor withAlpha(const QColor &color, int alpha) {
    QColor c = color;
    c.setAlpha(std::clamp(alpha, 0, 255));
    return c;
}

TextStyleSpec mergeTextStyles(const TextStyleSpec &base, const TextStyleSpec &other) { return other.inheritFrom(base); }

double editorTextScale(const EditorTheme &theme) {
    const double body = theme.bodyMedium.fontSize.value_or(14);
    // A size of 21 scales by 1.5. A zero or negative size counts as 1, so text cannot vanish or
    // turn negative through the scale.
    return body > 0 ? body / 14 : 1;
}

TextStyleSpec richTextBodyStyle(const EditorTheme &theme, const TextStyleSpec &style, const EditorTokens &tokens) {
    TextStyleSpec body = theme.bodyMedium;
    body.color = argbOf(theme.onSurface);
    // Token size 16 with a medium body of 21 gives 24. A size set in the given style replaces this
    // in the merge below and is not scaled.
    body.fontSize = tokens.fontSize * editorTextScale(theme);
    body.height = tokens.lineHeight;
    return mergeTextStyles(body, style);
}

TextStyleSpec headingTextStyle(const EditorTheme &theme, const TextStyleSpec &style, std::optional<int> level) {
    const int clamped = std::clamp(level.value_or(1), 1, 6);
    TextStyleSpec heading = theme.titleLarge;
    // Level 2 with a medium body of 21 gets 21 * 1.5 = 31.5. The line height stays titleLarge's
    // multiple, so it grows with the size.
    heading.fontSize = (clamped == 1 ? 24 : clamped == 2 ? 21 : clamped == 3 ? 18 : 16) * editorTextScale(theme);
    heading.fontWeight = clamped <= 4 ? 700 : 600;
    // Levels 5 and 6 take their colour from the theme whatever the given style says; levels 1 to 4
    // keep the style's colour if it has one.
    if (clamped == 5)
        heading.color = argbOf(theme.onSurfaceVariant.value_or(theme.onSurface));
    else if (clamped == 6)
        heading.color = argbOf(theme.outline);
    else
        heading.color = style.color ? *style.color : argbOf(theme.onSurface);
    return heading;
}

TextStyleSpec blockTextStyle(const EditorViewContext &view, const BlockNode &block, const TextStyleSpec &style) {
    const EditorTheme &theme = view.themeOrDefault();
    const TextStyleSpec body = richTextBodyStyle(theme, style, view.tokensOrDefault());
    if (block.type() != BlockType::heading)
        return body;
    // The heading gets the finished body as its style, so a colour set by the caller reaches
    // levels 1 to 4. Its own size and weight win over the caller's, and what it leaves unset comes
    // from the body.
    return mergeTextStyles(body, headingTextStyle(theme, body, block.attributes().level));
}

QColor editorBackgroundColor(const EditorTheme &theme) {
    // The light background is plain white, not the theme's surface; only the dark one follows the
    // theme.
    if (!theme.isDark)
        return QColor(Qt::white);
    return theme.surfaceContainer.value_or(theme.surface);
}

QColor editorGroundColor(const ZorvRichTextEditorSettings &settings) {
    return settings.background.value_or(editorBackgroundColor(settings.theme));
}

std::optional<QString> debugFirstProjectStackFrame(const QString &stackTrace) {
    // The App's source folder and library, then the rich-text package's.
    static const QStringList markers = {QStringLiteral("zorvline/src/"), QStringLiteral("libzorvline_app"),
                                        QStringLiteral("zorv_richtext/src/"), QStringLiteral("libzorv_richtext")};
    const QStringList lines = stackTrace.split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // Only this copy is folded, so the markers must be lower case with forward slashes. A line
        // naming Zorv_RichText\Src\a.cpp matches, and is returned in its own spelling.
        QString folded = line.toLower();
        folded.replace(u'\\', u'/');
        // The order of the lines decides, not that of the markers: the topmost line with any of
        // them is returned.
        for (const QString &marker : markers)
            if (folded.contains(marker))
                return line;
    }
    return std::nullopt;
}

TextStyleSpec textStyleForAttributes(const EditorTheme &theme, const TextStyleSpec &base,
                                     const TextAttributes &attributes) {
    const bool marked = attributes.remark.value_or(false) || !attributes.commentIds.isEmpty();
    const bool revised = !attributes.revisionIds.isEmpty();
    const bool link = attributes.url.has_value();
    TextStyleSpec style = base;
    // Attributes only switch the line on: an explicit false leaves an underline that the base
    // already has. Strike-through, bold and italic below work the same way.
    if (attributes.underline.value_or(false) || link || marked || revised)
        style.underline = true;
    if (attributes.lineThrough.value_or(false))
        style.lineThrough = true;
    // One decoration colour serves the run, so a remark or comment wins over a revision, and a
    // revision over a link.
    if (marked)
        style.decorationColor = theme.isDark ? argbOf(theme.secondary) : qint64(0xFFC97B00u);
    else if (revised)
        style.decorationColor = argbOf(theme.primary);
    else if (link)
        style.decorationColor = theme.isDark ? argbOf(theme.primary) : qint64(0xFF1976D2u);
    if (marked) {
        style.decorationStyle = TextDecorationStyle::dotted;
        style.decorationThickness = 2.0;
    }
    // A background of the run's own hides the revision tint, which is otherwise the theme colour
    // at alpha 72 of 255.
    if (attributes.background)
        style.background = *attributes.background;
    else if (revised)
        style.background = argbOf(withAlpha(theme.primaryContainer.value_or(theme.primary), 72));
    // Replaces only the text colour: a link with its own colour keeps the decoration colour chosen
    // above.
    if (attributes.color)
        style.color = *attributes.color;
    else if (link)
        style.color = theme.isDark ? argbOf(theme.primary) : qint64(0xFF1976D2u);
    if (attributes.bold.value_or(false))
        style.fontWeight = 700;
    if (attributes.italic.value_or(false))
        style.italic = true;
    // Taken as it stands, without editorTextScale, so such a run does not grow with the host's
    // text.
    if (attributes.fontSize)
        style.fontSize = *attributes.fontSize;
    // Replaces the whole list, so the base's fallback families no longer apply to this run.
    if (attributes.fontFamily)
        style.fontFamilies = QStringList{*attributes.fontFamily};
    return style;
}

TextStyleSpec compositionTextStyle(const TextStyleSpec &style) {
    // Works on a copy and leaves the decoration's colour, style and thickness alone, so text
    // composed inside a remark keeps its dotted line.
    TextStyleSpec composing = style;
    composing.underline = true;
    return composing;
}

} // namespace zorv::richtext
