/*
 * Paints a one-line clickable chip by hand, without child widgets, from the settings it was built
 * with. The size hint, the text cutting and the painting rely on the same paddings, icon sizes and
 * font, so a measure changed in one of them has to change in the others, or the text is cut too
 * early or meets the trailing icon. A mouse release and the keyboard lead to the same stored
 * action. Hover and theme changes only ask for a repaint, because the colours are read anew at
 * each paint.
 */
#include "features/ai/ui/shared/composer_selector_chip.h"
#include "moc_composer_selector_chip.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace zorv {
namespace {

constexpr double kSelectorIcon = 14;
constexpr double kSelectorPad = 8;
constexpr double kSelectorGap = 5;

} // namespace

ComposerSelectorChip::ComposerSelectorChip(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFixedHeight(_settings.height);
    // Tab reaches it; Space or Enter opens what a click opens.
    if (_settings.onTap)
        makeKeyboardTappable(this, [this] {
            // The action runs from a local copy, so the function object stays alive even if the
            // action deletes the chip that stores it.
            const std::function<void()> onTap = _settings.onTap;
            onTap();
        }, 8);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

QFont ComposerSelectorChip::textFont() const {
    QFont f = font();
    f.setPixelSize(scaledTextPixels(12));
    return f;
}

QSize ComposerSelectorChip::sizeHint() const {
    // Rounding up leaves the elision enough room for the whole text: 99.4 pixels count as 100, and
    // with a trailing icon the hint is 16 + 14 + 5 + 100 + 17 = 152. At that width shownText takes
    // the same 52 off and has its 100 back.
    const double text = std::min<double>(_settings.maxTextWidth, std::ceil(QFontMetricsF(textFont()).horizontalAdvance(_settings.text)));
    double w = kSelectorPad * 2 + kSelectorIcon + kSelectorGap + text;
    if (!_settings.trailingIcon.isEmpty())
        w += kSelectorGap + 12;
    return QSize(int(std::ceil(w)), _settings.height);
}

QSize ComposerSelectorChip::minimumSizeHint() const {
    return QSize(int(kSelectorPad * 2 + kSelectorIcon + 24), _settings.height);
}

QString ComposerSelectorChip::shownText() const {
    double room = width() - kSelectorPad * 2 - kSelectorIcon - kSelectorGap;
    if (!_settings.trailingIcon.isEmpty())
        room -= kSelectorGap + 12;
    // A chip narrower than its fixed parts would give a negative room, which is raised to zero.
    return QFontMetricsF(textFont()).elidedText(_settings.text, Qt::ElideRight, std::max(0.0, room));
}

void ComposerSelectorChip::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fg = _settings.error ? c.error : DesktopLayoutTokens::neutralTextColor(c);
    const QColor iconColor = _settings.error ? c.error : DesktopLayoutTokens::neutralMutedColor(c);
    // The half-pixel inset centres the one-pixel outline on whole pixels, inside the widget's
    // edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (_settings.bordered || _hovered) {
        p.setPen(_settings.bordered ? QPen(_settings.error ? colorAtAlpha(c.error, 0.5) : DesktopLayoutTokens::line(c, 0.12), 1)
                                    : Qt::NoPen);
        p.setBrush(_hovered ? DesktopLayoutTokens::neutralSurfaceHoverColor(c) : QColor(Qt::transparent));
        p.drawRoundedRect(box, 7, 7);
    }
    double x = kSelectorPad;
    const double mid = height() / 2.0;
    LucideIconRenderer::paint(p, QRectF(x, mid - kSelectorIcon / 2, kSelectorIcon, kSelectorIcon),
                              {.name = _settings.icon, .size = kSelectorIcon, .color = iconColor});
    x += kSelectorIcon + kSelectorGap;
    const QString text = shownText();
    p.setFont(textFont());
    p.setPen(fg);
    const double tw = std::ceil(QFontMetricsF(textFont()).horizontalAdvance(text));
    // The spare pixel guards the last glyph against clipping; the trailing icon is placed from the
    // text width without it.
    p.drawText(QRectF(x, 0, tw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    x += tw;
    if (!_settings.trailingIcon.isEmpty()) {
        x += kSelectorGap;
        LucideIconRenderer::paint(p, QRectF(x, mid - 6, 12, 12), {.name = _settings.trailingIcon, .size = 12, .color = iconColor});
    }
}

void ComposerSelectorChip::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void ComposerSelectorChip::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

void ComposerSelectorChip::mouseReleaseEvent(QMouseEvent *event) {
    // Releasing outside the chip cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _settings.onTap) {
        const std::function<void()> onTap = _settings.onTap;
        onTap();
    }
}

} // namespace zorv
