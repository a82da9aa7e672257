/*
 * Lays out and paints one settings row as a rounded card: an icon tile, a title over a
 * description, and an optional control at the end. Hovering drives a single level between 0 and 1,
 * from which the background, the border and the tile's alpha are all worked out, so they fade in
 * step. Each resize compares the width with `stackBelow` and moves the control beside or beneath
 * the texts. The constructor builds the side-by-side form, and setStacked() rearranges those same
 * layout items instead of rebuilding them.
 */
#include "kit/settings/settings_item.h"
#include "moc_settings_item.cpp"

#include "kit/settings/settings_panel.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace zorv {

namespace {
QColor settingsItemMix(const QColor &a, const QColor &b, double t) {
    return color_math::lerp(ArgbColor::fromQColor(a), ArgbColor::fromQColor(b), t).toQColor();
}
} // namespace

SettingsItem::SettingsItem(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _fade(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_Hover);
    // A repaint is enough on a theme change, because paintEvent() reads its colours from the
    // current theme each time.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    _fade->setDuration(animationMs);
    _fade->setEasingCurve(QEasingCurve::OutCubic);
    // `_tile` is created further down; the callback can rely on it because only setHovered()
    // starts the fade.
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _level = v.toDouble();
        _tile->setAlpha(tileAlpha());
        update();
    });
    // The outer column holds just the row at first; a stacked control becomes its second item, 10
    // pixels below.
    auto *outer = new QVBoxLayout(this);
    _outer = outer;
    outer->setContentsMargins(14, 13, 14, 13);
    outer->setSpacing(10);
    auto *row = new QHBoxLayout;
    _row = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    outer->addLayout(row);
    SettingsColor accent = _settings.accentColor ? _settings.accentColor : SettingsInk::primary();
    // The starting alpha of 0.08 must match tileAlpha() at level 0, or the tile would jump when
    // the first fade begins.
    _tile = new SettingsIconTile(_settings.icon, 34, 20, 10, accent, 0.08);
    row->addWidget(_tile, 0, Qt::AlignVCenter);
    row->addSpacing(14);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    _title = settingsText(_settings.title, 14, 700, SettingsInk::text(), 0);
    _description = settingsText(_settings.description, 12, 400, SettingsInk::muted(), 0, 1.35);
    column->addWidget(_title);
    column->addWidget(_description);
    row->addLayout(column, 1);
    if (_settings.trailing) {
        _gap = new QSpacerItem(20, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        row->addSpacerItem(_gap);
        auto *box = new QWidget;
        _trailingBox = box;
        box->setMinimumWidth(96); // beside the texts; none when stacked
        box->setMaximumWidth(int(_settings.trailingMaxWidth));
        box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        auto *end = new QHBoxLayout(box);
        end->setContentsMargins(0, 0, 0, 0);
        // This expanding spacer pushes the control to the right edge of its box while it sits
        // beside the texts.
        _trailingLead = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
        end->addSpacerItem(_trailingLead);
        end->addWidget(_settings.trailing, 0, Qt::AlignVCenter);
        row->addWidget(box, 0, Qt::AlignVCenter);
    }
}

QColor SettingsItem::accentColor() const {
    const DesktopTheme &c = currentDesktopTheme();
    return _settings.accentColor ? _settings.accentColor(c) : DesktopLayoutTokens::primaryColor(c);
}

QColor SettingsItem::backgroundColor() const {
    const DesktopTheme &c = currentDesktopTheme();
    return settingsItemMix(DesktopLayoutTokens::neutralSurfaceMixColor(c, 0.98),
                           DesktopLayoutTokens::neutralSurfaceMixColor(c, 0.94), _level);
}

QColor SettingsItem::borderColor() const {
    const DesktopTheme &c = currentDesktopTheme();
    return settingsItemMix(DesktopLayoutTokens::neutralLineColor(c, 0.12), colorAtAlpha(accentColor(), 0.28), _level);
}

// Runs from 0.08 at rest to 0.12 under the pointer; a level of 0.5 gives 0.10.
double SettingsItem::tileAlpha() const { return 0.08 + (0.12 - 0.08) * _level; }

void SettingsItem::setHovered(bool hovered) {
    if (_hovered == hovered)
        return;
    _hovered = hovered;
    _fade->stop();
    // Starting from the current level avoids a jump when the pointer turns back mid-fade: leaving
    // at 0.6 fades from 0.6 to 0.
    _fade->setStartValue(_level);
    _fade->setEndValue(hovered ? 1.0 : 0.0);
    _fade->start();
}

void SettingsItem::setStacked(bool stacked) {
    // Without a trailing control there is no box to move, so the row keeps its one form at any
    // width.
    if (_stacked == stacked || !_trailingBox)
        return;
    _stacked = stacked;
    // Stacked, the control goes under the tile and the texts, across the row's width: a control
    // of fixed width starts at the left, any other takes the width.
    auto *end = static_cast<QBoxLayout *>(_trailingBox->layout());
    // A maximum width set on the control counts as fixed too, whatever its size policy says.
    const bool fixed = _settings.trailing->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed ||
                       _settings.trailing->maximumWidth() < QWIDGETSIZE_MAX;
    if (stacked) {
        _row->removeWidget(_trailingBox);
        // The gap is shrunk to nothing but stays in the row, so the box appended on the way back
        // lands after it again.
        _gap->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        _trailingLead->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        end->setAlignment(_settings.trailing, fixed ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignVCenter);
        // An explicit least width: the control's own one would widen the page.
        _trailingBox->setMinimumWidth(fixed ? 1 : 96);
        _trailingBox->setMaximumWidth(QWIDGETSIZE_MAX);
        _outer->addWidget(_trailingBox, 0, fixed ? Qt::AlignLeft : Qt::Alignment());
        _row->setAlignment(_tile, Qt::AlignTop);
    } else {
        _outer->removeWidget(_trailingBox);
        _gap->changeSize(20, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        _trailingLead->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
        end->setAlignment(_settings.trailing, Qt::AlignVCenter);
        _trailingBox->setMinimumWidth(96);
        _trailingBox->setMaximumWidth(int(_settings.trailingMaxWidth));
        _row->addWidget(_trailingBox, 0, Qt::AlignVCenter);
        _row->setAlignment(_tile, Qt::AlignVCenter);
    }
    // Spacers resized with changeSize() take effect only once their layout is invalidated.
    _trailingBox->layout()->invalidate();
    _outer->invalidate();
}

void SettingsItem::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The comparison is strict: a row exactly `stackBelow` wide stays side by side.
    setStacked(width() < stackBelow);
}

void SettingsItem::enterEvent(QEnterEvent *) { setHovered(true); }
void SettingsItem::leaveEvent(QEvent *) { setHovered(false); }

void SettingsItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the 1-pixel border on pixel middles: at a width of 200 the path
    // runs from 0.5 to 199.5 and the stroke fills 0 to 200, unclipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, backgroundColor());
    p.setPen(QPen(borderColor(), 1));
    p.drawPath(path);
}

} // namespace zorv
