/*
 * Lays out the containers of the settings pages and paints their cards and tiles. The layout
 * classes arrange their widgets in the constructor and leave ownership to Qt's parent chain. The
 * painted classes keep a colour function or a flag and resolve it against currentDesktopTheme()
 * inside paintEvent, so their setters change one field, call update() and let the next paint show
 * the result. The section title is the exception that also rearranges itself later, from
 * resizeEvent.
 */
#include "kit/settings/settings_panel.h"
#include "moc_settings_panel.cpp"

#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zorv {

// ---- panel

SettingsPanel::SettingsPanel(Settings settings, QWidget *parent) : SettingsPainted(parent), _settings(std::move(settings)) {
    // The parameter was already moved from in the initializer list, so the body reads _settings.
    // Adding the child to this layout makes the panel its Qt parent, and the panel then deletes
    // it. Without a child the panel is just an empty card.
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(_settings.inset.toMargins());
    box->setSpacing(0);
    if (_settings.child)
        box->addWidget(_settings.child);
}

// Affects painting only: the margins were fixed in the constructor, so the child stays in place
// when the border goes from 1 to 1.2.
void SettingsPanel::setHighlighted(bool highlighted) {
    _settings.highlighted = highlighted;
    update();
}

// The highlighted fill is mixed from the primary tint and the raised surface even when accentColor
// is set; the accent reaches the border alone.
QColor SettingsPanel::backgroundColor() const {
    const DesktopTheme &c = currentDesktopTheme();
    if (!_settings.highlighted)
        return DesktopLayoutTokens::neutralSurfaceMixColor(c, 0.98);
    const ArgbColor tint = ArgbColor::fromQColor(DesktopLayoutTokens::primarySoft(c, 0.12));
    const ArgbColor raised = DesktopLayoutTokens::palette(c).surfaceRaised;
    return color_math::lerp(tint, raised, 0.72).toQColor();
}

QColor SettingsPanel::borderColor() const {
    const DesktopTheme &c = currentDesktopTheme();
    if (!_settings.highlighted)
        return DesktopLayoutTokens::neutralLineColor(c, 0.12);
    const QColor accent = _settings.accentColor ? _settings.accentColor(c) : DesktopLayoutTokens::primaryColor(c);
    return colorAtAlpha(accent, 0.42);
}

double SettingsPanel::borderWidth() const { return _settings.highlighted ? 1.2 : 1; }

void SettingsPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the path is pulled in by half the line. With the
    // highlighted width of 1.2 that is 0.6 on each side; without it the outer half of the border
    // would be cut off at the widget's edge.
    const double half = borderWidth() / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), radius, radius);
    p.fillPath(path, backgroundColor());
    p.setPen(QPen(borderColor(), borderWidth()));
    p.drawPath(path);
}

// ---- section title, section

SettingsSectionTitle::SettingsSectionTitle(const QString &title, const QString &subtitle, const QString &icon,
                                           QWidget *trailing, QWidget *parent)
    : QWidget(parent), _trailing(trailing) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);
    auto *row = new QHBoxLayout;
    _row = row;
    outer->addLayout(row);
    _below = new QHBoxLayout;
    // 40 is the tile's 30 plus the gap of 10, so a wrapped trailing view starts exactly under the
    // title text.
    _below->setContentsMargins(40, 0, 0, 0);
    outer->addLayout(_below);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *tile = new SettingsIconTile(icon, 30, 18, 8, SettingsInk::primary(), 0.1);
    row->addWidget(tile, 0, Qt::AlignTop);
    row->addSpacing(10);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    _title = settingsText(title, 14, 800, SettingsInk::text());
    _subtitle = settingsText(subtitle, 12, 400, SettingsInk::muted(), 0, 1.35);
    column->addWidget(_title);
    column->addWidget(_subtitle);
    row->addLayout(column, 1);
    // The spacing is added before the view and stays in the row when the view moves out, so
    // appending the view again on unwrapping puts it back behind the same gap.
    if (trailing) {
        row->addSpacing(12);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

void SettingsSectionTitle::setSubtitle(const QString &text) { _subtitle->setText(text); }

// Moves the trailing view between the title row and the line below it as the width crosses
// wrapWidth: 339 wraps, 340 does not. The decision rests on the width alone, so a relayout that
// only changes the height ends at the comparison with _wrapped.
void SettingsSectionTitle::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!_trailing)
        return;
    const bool wrap = width() < wrapWidth;
    if (wrap == _wrapped)
        return;
    _wrapped = wrap;
    if (wrap) {
        // The view leaves its old layout before it joins the other, so that it is never managed by
        // both. The stretch after it takes the remaining width and keeps the view at the left.
        _row->removeWidget(_trailing);
        _below->addWidget(_trailing, 0, Qt::AlignLeft);
        _below->addStretch(1);
    } else {
        _below->removeWidget(_trailing);
        // With the view already removed, what remains is the stretch added on wrapping. takeAt()
        // hands over ownership, hence the delete; left in place, one more stretch would pile up
        // with every wrap.
        while (QLayoutItem *item = _below->takeAt(0))
            delete item;
        _row->addWidget(_trailing, 0, Qt::AlignVCenter);
    }
}

// The title and the children become Qt children of the section through the layout and appear in
// list order, 12 apart.
SettingsSection::SettingsSection(SettingsSectionTitle *title, const QList<QWidget *> &children, QWidget *parent)
    : QWidget(parent), _title(title) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(title);
    for (QWidget *child : children)
        column->addWidget(child);
}

// ---- empty state

SettingsEmptyState::SettingsEmptyState(const QString &icon, const QString &title, const std::optional<QString> &description,
                                       QWidget *action, QWidget *parent)
    : QWidget(parent), _action(action) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 56, 24, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // An alpha of 0 selects the branch of SettingsIconTile that draws a soft surface with a
    // hairline instead of a tint.
    auto *tile = new SettingsIconTile(icon, 44, 24, 8, SettingsInk::faint(), 0);
    tile->setObjectName(QStringLiteral("SettingsEmptyStateTile"));
    column->addWidget(tile, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    _title = settingsText(title, 14, 700, SettingsInk::text());
    _title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(_title);
    // Without a description no label is made and description() returns null, so callers must check
    // it. An empty string is still a description and gets its label and the gap of 6.
    if (description) {
        column->addSpacing(6);
        _description = settingsText(*description, 12, 400, SettingsInk::muted(), 0, 1.4);
        _description->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(_description);
    }
    if (action) {
        column->addSpacing(14);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
}

// ---- tiles

SettingsDialogLeadingIcon::SettingsDialogLeadingIcon(const QString &icon, SettingsColor color, QWidget *parent)
    : SettingsPainted(parent), _icon(icon), _color(std::move(color)) {
    setFixedSize(22, 22);
}

void SettingsDialogLeadingIcon::paintEvent(QPaintEvent *) {
    // The colour function is called without a fallback, so it has to be set; SettingsIconTile, by
    // contrast, falls back to the primary colour.
    const QColor c = _color(currentDesktopTheme());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    p.fillPath(path, colorAtAlpha(c, 0.1));
    p.setPen(QPen(colorAtAlpha(c, 0.18), 1));
    p.drawPath(path);
    // The icon of 16 is centred in the fixed side of 22: (22 - 16) / 2 = 3.
    LucideIconRenderer::paint(p, QRectF(3, 3, 16, 16), LucideIconRequest{_icon, 16, c});
}

SettingsTintBox::SettingsTintBox(SettingsColor color, double fillAlpha, double lineAlpha, double radius, double lineWidth,
                                 QWidget *parent)
    : SettingsPainted(parent), _color(std::move(color)), _fill(fillAlpha), _line(lineAlpha), _radius(radius), _width(lineWidth) {}

void SettingsTintBox::setColor(SettingsColor color) {
    _color = std::move(color);
    update();
}

// Fill and outline share one path, inset by half the line width even when no line is drawn, so a
// box with a line alpha of 0 is slightly smaller than its widget. As in SettingsDialogLeadingIcon,
// the colour function must be set.
void SettingsTintBox::paintEvent(QPaintEvent *) {
    const QColor c = _color(currentDesktopTheme());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(_width / 2, _width / 2, -_width / 2, -_width / 2), _radius, _radius);
    p.fillPath(path, colorAtAlpha(c, _fill));
    if (_line > 0) {
        p.setPen(QPen(colorAtAlpha(c, _line), _width));
        p.drawPath(path);
    }
}

SettingsTapArea::SettingsTapArea(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // The keyboard action tests _onTap when it runs, because calling an empty std::function
    // throws.
    makeKeyboardTappable(this, [this] {
        if (_onTap)
            _onTap();
    });
}

// The action runs on release, and only inside the area, so dragging out before letting go cancels
// the click.
void SettingsTapArea::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
        _onTap();
}

SettingsIconTile::SettingsIconTile(const QString &icon, double side, double iconSize, double radius, SettingsColor color,
                                   double alpha, QWidget *parent)
    : SettingsPainted(parent), _icon(icon), _iconSize(iconSize), _radius(radius), _color(std::move(color)), _alpha(alpha) {
    // Fractional sides are truncated, and paintEvent centres the icon in the resulting widget
    // size.
    setFixedSize(int(side), int(side));
}

void SettingsIconTile::setAlpha(double alpha) {
    _alpha = alpha;
    update();
}

void SettingsIconTile::setIcon(const QString &icon) {
    _icon = icon;
    update();
}

void SettingsIconTile::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    const QColor c = _color ? _color(t) : DesktopLayoutTokens::primaryColor(t);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
    if (_alpha > 0) {
        p.fillPath(path, colorAtAlpha(c, _alpha));
    } else {
        // The empty state's tile: soft surface with a hairline.
        p.fillPath(path, DesktopLayoutTokens::neutralSurfaceSoftColor(t));
        p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.12), 1));
        p.drawPath(path);
    }
    // Centres the icon: a side of 30 with an icon of 18 leaves 6 around it.
    const QRectF r((width() - _iconSize) / 2, (height() - _iconSize) / 2, _iconSize, _iconSize);
    LucideIconRenderer::paint(p, r, LucideIconRequest{_icon, _iconSize, c});
}

} // namespace zorv
