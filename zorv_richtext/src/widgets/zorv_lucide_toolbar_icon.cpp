/*
 * Turns a loosely written icon key into the name of a bundled SVG and paints that drawing in one
 * tint. A key is normalised, then looked up among the aliases and the asset names, with "puzzle"
 * as the last resort, so each lookup ends in a usable name. The widget renders at device pixels
 * and keeps the results in a cache shared by its instances, which makes name, pixel size and tint
 * the things that tell two drawings apart.
 */
#include "zorv_richtext/widgets/zorv_lucide_toolbar_icon.h"

#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QSvgRenderer>

#include <cmath>

namespace zorv::richtext {

namespace {

// Maps each alias to its asset name, built once on first use. Lookups use normalised keys, so an
// alias must be written in lower case with hyphens or it can never match.
const QHash<QString, QString> &lucideAliasTable() {
    static const QHash<QString, QString> table = [] {
        const QList<QPair<QString, QStringList>> groups = {
            {"arrow-down",
             {"arrow-downward", "insert-row-below", "keyboard-arrow-down", "keyboard-arrow-down-rounded",
              "table-row-insert-below"}},
            {"arrow-left",
             {"insert-column-before", "keyboard-arrow-left", "keyboard-arrow-left-rounded",
              "table-column-insert-before"}},
            {"arrow-right",
             {"insert-column-after", "keyboard-arrow-right", "keyboard-arrow-right-rounded",
              "table-column-insert-after"}},
            {"arrow-up",
             {"arrow-upward", "insert-row-above", "keyboard-arrow-up", "keyboard-arrow-up-rounded",
              "table-row-insert-above"}},
            {"badge", {"badge-outlined"}},
            {"bold", {"format-bold"}},
            {"chevron-down", {"arrow-drop-down", "expand-more"}},
            {"chevron-up", {"expand-less"}},
            {"columns-3",
             {"delete-column", "select-column", "table-column", "table-column-delete", "table-delete-column",
              "table-select-column", "view-column-outlined"}},
            {"ellipsis", {"more-horiz", "more-horizontal", "more-vert", "more-vertical", "table-more"}},
            {"eraser",
             {"background-clear", "format-color-reset", "format-color-reset-outlined", "clear-background-color"}},
            {"heading", {"table-header", "table-header-toggle", "toggle-header", "toggle-table-header"}},
            {"image", {"image-outlined"}},
            {"indent-decrease", {"format-indent-decrease"}},
            {"indent-increase", {"format-indent-increase"}},
            {"italic", {"format-italic"}},
            {"lightbulb", {"callout", "tips", "tips-and-updates-outlined"}},
            {"list", {"format-list-bulleted"}},
            {"list-checks", {"checklist"}},
            {"list-ordered", {"format-list-numbered"}},
            {"minus", {"divider", "horizontal-rule"}},
            {"paint-bucket",
             {"background-fill", "format-color-fill", "format-color-fill-outlined", "set-background-color"}},
            {"palette", {"palette-outlined"}},
            {"paperclip", {"attach-file", "file"}},
            {"plus", {"add"}},
            {"puzzle", {"extension", "extension-outlined"}},
            {"quote", {"format-quote"}},
            {"redo-2", {"redo"}},
            {"refresh-cw",
             {"reset-column-width", "table-column-width-reset", "width-normal", "width-normal-outlined"}},
            {"remove-formatting",
             {"align-cell-clear", "clear-alignment", "format-clear", "table-cell-align-clear"}},
            {"rows-3",
             {"delete-row", "select-row", "table-delete-row", "table-row", "table-row-delete", "table-rows-outlined",
              "table-select-row"}},
            {"smile", {"emoji", "emoji-emotions-outlined"}},
            {"square-function", {"formula", "functions"}},
            {"strikethrough", {"format-strikethrough"}},
            {"table", {"select-table", "table-chart", "table-chart-outlined", "table-select"}},
            {"table-cells-merge", {"call-merge", "merge-cells", "table-merge-cells"}},
            {"table-cells-split", {"call-split", "split-cell", "table-split-cell"}},
            {"table-columns-split", {"table-column-insert"}},
            {"table-rows-split", {"table-row-insert"}},
            {"text-align-center",
             {"align-cell-center", "align-center", "format-align-center", "table-cell-align-center"}},
            {"text-align-end", {"align-cell-right", "align-right", "format-align-right", "table-cell-align-right"}},
            {"text-align-justify", {"align-justify", "format-align-justify"}},
            {"text-align-start", {"align-cell-left", "align-left", "format-align-left", "table-cell-align-left"}},
            {"trash-2", {"delete-table", "highlight-remove-outlined", "remove-circle-outline"}},
            {"type", {"format-color-text", "paragraph", "text-block"}},
            {"underline", {"format-underline"}},
            {"undo-2", {"undo"}},
            {"video", {"smart-display", "smart-display-outlined"}},
            {"workflow", {"account-tree", "account-tree-outlined", "flowchart"}},
        };
        // The groups list many aliases per target and are flipped here into one entry per alias.
        // If an alias stood in two groups, the later group would win.
        QHash<QString, QString> map;
        for (const auto &[target, keys] : groups)
            for (const QString &key : keys)
                map.insert(key, target);
        return map;
    }();
    return table;
}

const QSet<QString> &lucideAssetSet() {
    // Both calls return a reference to the same static list, which is what makes the two iterators
    // a valid range.
    static const QSet<QString> set(zorvLucideToolbarAssetNames().begin(), zorvLucideToolbarAssetNames().end());
    return set;
}

} // namespace

// An alias target is returned without a check against this list, so a new target has to be added
// here as well as in the alias table.
const QStringList &zorvLucideToolbarAssetNames() {
    static const QStringList names = {
        "align-center-horizontal", "align-end-horizontal", "align-horizontal-justify-center",
        "align-start-horizontal", "arrow-down", "arrow-left", "arrow-right", "arrow-up", "text-align-center",
        "text-align-justify", "text-align-start", "text-align-end", "badge", "bold", "lightbulb", "check",
        "chevron-down", "chevron-right", "chevron-up", "eraser", "code", "minus", "columns-3", "puzzle",
        "paperclip", "square-function", "heading", "indent-decrease", "indent-increase", "image", "plus", "italic",
        "link", "ellipsis", "list-ordered", "paint-bucket", "palette", "quote", "refresh-cw", "redo-2",
        "remove-formatting", "rows-3", "strikethrough", "table", "table-columns-split", "trash-2",
        "table-cells-merge", "table-rows-split", "table-cells-split", "list-checks", "type", "underline", "undo-2",
        "list", "video", "workflow", "smile"};
    return names;
}

// Trims, lowers the case and turns underscores and spaces into hyphens before the lookup: "
// Format_Bold " becomes "format-bold" and then "bold". Passing "bold" again gives "bold", so a
// resolved name can safely be resolved twice.
QString zorvLucideToolbarIconName(const QString &iconKey) {
    QString key = iconKey.trimmed().toLower();
    key.replace(u'_', u'-');
    key.replace(u' ', u'-');
    if (key.isEmpty())
        return QStringLiteral("puzzle");
    // Aliases come before asset names, so a key present in both would be redirected to its alias
    // target.
    const auto alias = lucideAliasTable().constFind(key);
    if (alias != lucideAliasTable().constEnd())
        return *alias;
    if (lucideAssetSet().contains(key))
        return key;
    return QStringLiteral("puzzle");
}

QString zorvLucideToolbarAssetName(const QString &iconKey) {
    return QStringLiteral("assets/lucide") + u'/' + zorvLucideToolbarIconName(iconKey) + QStringLiteral(".svg");
}

// For the key "redo" the result is ":/zorv_richtext/assets/lucide/redo-2.svg".
QString zorvLucideToolbarResourcePath(const QString &iconKey) {
    return QStringLiteral(":/zorv_richtext/") + zorvLucideToolbarAssetName(iconKey);
}

ZorvLucideToolbarIcon::ZorvLucideToolbarIcon(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Rounded up so that a fractional size still fits: 19.5 gives a box of 20.
    const int side = int(std::ceil(iconSize()));
    setFixedSize(side, side);
}

void ZorvLucideToolbarIcon::setSettings(Settings settings) {
    _settings = std::move(settings);
    const int side = int(std::ceil(iconSize()));
    setFixedSize(side, side);
    // Needed when only the name or colour changes, since setting an unchanged fixed size does not
    // cause a repaint.
    update();
}

double ZorvLucideToolbarIcon::iconSize() const {
    if (_settings.size)
        return *_settings.size;
    return style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
}

// The enabled flag of the settings chooses the colour and the palette group, not the widget's own
// enabled state.
std::optional<QColor> ZorvLucideToolbarIcon::effectiveTint() const {
    const std::optional<QColor> &tint = _settings.enabled ? _settings.color : _settings.disabledColor;
    if (tint)
        return tint;
    // The surrounding icon colour: the text colour of the palette in force.
    return palette().color(_settings.enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
}

QImage ZorvLucideToolbarIcon::render(int pixels) const {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents; the later tint depends on untouched pixels having zero
    // alpha.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(zorvLucideToolbarResourcePath(_settings.name));
    // A drawing that cannot be loaded yields a fully transparent image of the requested size, so
    // the icon is blank but the result is not null.
    if (!renderer.isValid())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaled to fit and centred.
    QSizeF drawn = renderer.defaultSize();
    drawn.scale(pixels, pixels, Qt::KeepAspectRatio);
    // A 24 × 12 drawing in 48 pixels scales to 48 × 24 and starts 12 pixels from the top.
    const QRectF target((pixels - drawn.width()) / 2, (pixels - drawn.height()) / 2, drawn.width(), drawn.height());
    renderer.render(&painter, target);
    if (const std::optional<QColor> tint = effectiveTint()) {
        // Every opaque pixel takes the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn multiplies the tint's alpha by the alpha already drawn, so clear pixels stay
        // clear and antialiased edges stay soft, while the colours of the SVG itself are lost.
        painter.fillRect(image.rect(), *tint);
    }
    return image;
}

QSize ZorvLucideToolbarIcon::sizeHint() const {
    const int side = int(std::ceil(iconSize()));
    return {side, side};
}

void ZorvLucideToolbarIcon::paintEvent(QPaintEvent *) {
    const double ratio = devicePixelRatioF();
    // Size 19 at ratio 1.5 gives 28.5, rounded up to 29 device pixels. The minimum of 1 matters
    // because an image without pixels is null, which the cache lookup below reads as a miss.
    const int pixels = std::max(1, int(std::ceil(iconSize() * ratio)));
    // Drawings by name, size and tint: a toolbar over a view repaints with the view beneath.
    static QHash<QString, QImage> drawn;
    const std::optional<QColor> tint = effectiveTint();
    // The ratio is left out because the pixel count already reflects it: size 20 at ratio 2 and
    // size 40 at ratio 1 share one image. The name goes in as given, so "bold" and "format-bold"
    // take separate entries for the same drawing.
    const QString key = _settings.name + u'|' + QString::number(pixels) + u'|' +
                        QString::number(tint ? tint->rgba() : 0u, 16) + QChar(tint ? u't' : u'n');
    QImage image = drawn.value(key);
    // A missing entry comes back as a null image. A failed rendering is transparent but not null,
    // so it is cached as well and the load is not tried again on the next paint.
    if (image.isNull()) {
        image = render(pixels);
        // Bounds the cache by emptying it whole at 512 entries. The image in hand is a separate,
        // implicitly shared value and survives the clearing.
        if (drawn.size() >= 512)
            drawn.clear();
        drawn.insert(key, image);
    }
    // Set after the insertion and on the local value, which detaches from the cached one. The
    // cached image keeps its ratio of 1 and can serve screens with other ratios.
    image.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image);
}

} // namespace zorv::richtext
