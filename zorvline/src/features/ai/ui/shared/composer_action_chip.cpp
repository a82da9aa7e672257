/*
 * Draws a small chip, an icon with an optional label and an optional badge pill, and runs a
 * callback when it is tapped. The stored settings drive everything: replacing them asks for a new
 * size and a repaint, and both measuring and painting read them again. Size and drawing share one
 * content width, so a part added to one must be added to the other. Mouse release and the keyboard
 * both end in the same tap.
 */
#include "features/ai/ui/shared/composer_action_chip.h"
#include "moc_composer_action_chip.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zorv {
namespace {

constexpr double kChipIconSize = 14;
constexpr double kChipPadding = 8;
constexpr double kChipGap = 5;

} // namespace

// The height is the lower bound, so a one-digit badge is at least a circle, as the ends are drawn
// as half circles.
double ComposerChipBadge::width(const QFont &font) const {
    return std::max(height, std::ceil(QFontMetricsF(font).horizontalAdvance(_text)) + 2 * padding);
}

void ComposerChipBadge::paint(QPainter &painter, const QRectF &box, const QFont &font, const DesktopTheme &theme) const {
    const QColor ground = _highlighted ? DesktopLayoutTokens::primarySoft(theme, 0.14)
                                       : DesktopLayoutTokens::neutralSurfaceSoftColor(theme);
    const QColor text = _highlighted ? DesktopLayoutTokens::primaryStrongColor(theme) : DesktopLayoutTokens::neutralMutedColor(theme);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(text);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, _text);
}

ComposerActionChip::ComposerActionChip(Settings settings, QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The overload without arguments is picked by name since update has several; with the chip as
    // receiver the connection ends when it is destroyed.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    setSettings(std::move(settings));
    // Tab reaches the chip; Space or Enter taps it.
    makeKeyboardTappable(this, [this] { tap(); }, 8);
}

void ComposerActionChip::tap() {
    // A copy runs: the action may change the chip's settings, or remove it, while it runs.
    if (const std::function<void()> onTap = _settings.onTap)
        onTap();
}

void ComposerActionChip::setSettings(Settings settings) {
    _settings = std::move(settings);
    setToolTip(_settings.tooltip);
    // A layout learns of the new hint here, while adjustSize serves a chip without one. The
    // repaint is still needed when the size stays the same, as when only the icon changes.
    updateGeometry();
    adjustSize();
    update();
}

std::optional<ComposerChipBadge> ComposerActionChip::badge() const {
    // Without text there is no badge, even when the highlight is set.
    if (_settings.badge.isEmpty())
        return std::nullopt;
    return ComposerChipBadge(_settings.badge, _settings.badgeHighlighted);
}

QFont ComposerActionChip::labelFont() const {
    QFont f = font();
    f.setPixelSize(scaledTextPixels(12));
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont ComposerActionChip::badgeFont() const {
    QFont f = font();
    f.setPixelSize(scaledTextPixels(10));
    f.setWeight(QFont::DemiBold);
    return f;
}

// Mirrors the steps of paintEvent: a gap is counted only before a part that is present. With a
// label 40.2 wide and a badge 20 wide: 14 + 5 + 41 + 5 + 20 = 85, and sizeHint makes it 101.
double ComposerActionChip::contentWidth() const {
    double w = kChipIconSize;
    if (!_settings.label.isEmpty())
        w += kChipGap + std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(_settings.label));
    if (const auto b = badge())
        w += kChipGap + b->width(badgeFont());
    return w;
}

QSize ComposerActionChip::sizeHint() const {
    double w = contentWidth() + 2 * kChipPadding;
    // The minimum holds for a chip with a badge but no label too.
    if (_settings.label.isEmpty())
        w = std::max<double>(w, iconOnlyMinWidth);
    return QSize(int(std::ceil(w)), minHeight);
}

void ComposerActionChip::paintEvent(QPaintEvent *) {
    const DesktopTheme &theme = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, the one-pixel outline falls on whole pixels and is not cut at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(DesktopLayoutTokens::line(theme, 0.1), 1));
    p.setBrush(_hovered ? DesktopLayoutTokens::neutralSurfaceHoverColor(theme) : DesktopLayoutTokens::neutralSurfaceRaisedColor(theme));
    p.drawRoundedRect(box, 8, 8);

    // The content is centred as one row.
    double x = (width() - contentWidth()) / 2.0;
    const double midY = height() / 2.0;
    LucideIconRenderer::paint(p, QRectF(x, midY - kChipIconSize / 2, kChipIconSize, kChipIconSize),
                              {.name = _settings.icon, .size = kChipIconSize, .color = DesktopLayoutTokens::neutralMutedColor(theme)});
    x += kChipIconSize;
    if (!_settings.label.isEmpty()) {
        x += kChipGap;
        const QFont f = labelFont();
        const double w = std::ceil(QFontMetricsF(f).horizontalAdvance(_settings.label));
        p.setFont(f);
        p.setPen(DesktopLayoutTokens::neutralTextColor(theme));
        // The box has one spare pixel against clipping; x still advances by w alone, to match
        // contentWidth.
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, _settings.label);
        x += w;
    }
    if (const auto b = badge()) {
        x += kChipGap;
        const QFont f = badgeFont();
        const double w = b->width(f);
        b->paint(p, QRectF(x, midY - ComposerChipBadge::height / 2, w, ComposerChipBadge::height), f, theme);
    }
}

void ComposerActionChip::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void ComposerActionChip::leaveEvent(QEvent *) {
    _hovered = false;
    // A press is dropped on leaving, so a later release does not tap.
    _pressed = false;
    update();
}

void ComposerActionChip::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        _pressed = true;
}

void ComposerActionChip::mouseReleaseEvent(QMouseEvent *event) {
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the tap, which comes last: the action may remove the chip, so no member is
    // touched after it.
    _pressed = false;
    if (tap)
        this->tap();
}

} // namespace zorv
