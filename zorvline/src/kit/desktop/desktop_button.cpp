/*
 * Sizes, paints and drives a push button whose whole look comes from a style rebuilt from the
 * current theme each time it is needed. Changes that can alter the size pass through applyStyle,
 * which turns the style's sizes into widget limits and tells the parent layout, and a repaint
 * follows. Painting takes its colours from states(), so forcing states alters the look but not how
 * the button responds. A content widget, when present, takes the place of icon and label in both
 * sizeHint and paintEvent, and is positioned by hand because the button has no layout.
 */
#include "kit/desktop/desktop_button.h"
#include "moc_desktop_button.cpp"

#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "kit/theme/text_base_font.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zorv {

DesktopButton::DesktopButton(Settings settings, QWidget *parent)
    : QAbstractButton(parent), _settings(std::move(settings)) {
    setAttribute(Qt::WA_Hover);
    // Tracking delivers moves while no button is held; mouseMoveEvent relies on them to set a
    // hover that is not yet recorded.
    setMouseTracking(true);
    // A click does not leave the focused look behind; Tab still reaches the button.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    if (!_settings.tooltip.isEmpty())
        setToolTip(_settings.tooltip);
    // The base class keeps its own copy of the text, which accessibility reads, while painting and
    // sizing use _settings.label. The two must change together, as setLabel does.
    setText(_settings.label);
    setEnabled(bool(_settings.onPressed));
    // The handler is looked up at click time, so setOnPressed can swap it without connecting
    // again.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_settings.onPressed)
            _settings.onPressed();
    });
    // A theme can change the sizes a style returns as well as its colours, so a repaint alone
    // would not be enough.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        applyStyle();
        update();
    });
    if (_settings.content)
        setContent(_settings.content);
    applyStyle();
}

void DesktopButton::keyPressEvent(QKeyEvent *event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Holding Enter gives a single click because repeats are refused. The keypad flag is masked
    // out since the numeric Enter carries it; with Ctrl, Shift or Alt the key goes to the base
    // class.
    if (enter && !event->isAutoRepeat() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && isEnabled()) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void DesktopButton::setStyleBuilder(StyleBuilder style) {
    _settings.style = std::move(style);
    applyStyle();
    update();
}

void DesktopButton::setOnPressed(std::function<void()> onPressed) {
    _settings.onPressed = std::move(onPressed);
    // Enabled follows the handler, so this overrides an earlier setEnabled call from outside.
    setEnabled(bool(_settings.onPressed));
    update();
}

void DesktopButton::setLabel(const QString &label) {
    _settings.label = label;
    setText(label);
    applyStyle();
    update();
}

void DesktopButton::setIcon(const QString &icon) {
    _settings.icon = icon;
    applyStyle();
    update();
}

void DesktopButton::setContent(QWidget *content) {
    // The button owns its content and deletes the one being replaced. Passing the same widget
    // again keeps it.
    if (_content && _content != content)
        _content->deleteLater();
    _content = content;
    if (_content) {
        _content->setParent(this);
        // Presses and moves over the content must land on the button, or it would neither click
        // nor show its pressed look there.
        _content->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The content sits outside any layout of the button: its size hint changing (a longer
        // title) must reach the button's own hint and placement.
        _content->installEventFilter(this);
        _content->show();
    }
    // Limits come first: a fixed size may resize the button, and placeContent measures against the
    // resulting rectangle.
    applyStyle();
    placeContent();
    update();
}

DesktopButtonStyle DesktopButton::currentStyle() const {
    return _settings.style ? _settings.style(currentDesktopTheme()) : DesktopButtonStyle{};
}

void DesktopButton::setForcedStates(std::optional<ControlStates> states) {
    _forced = states;
    update();
}

ControlStates DesktopButton::states() const {
    if (_forced)
        return *_forced;
    ControlStates s;
    if (!isEnabled())
        s |= ControlState::disabled;
    if (isDown())
        s |= ControlState::pressed;
    // The flag itself survives disabling; it is only masked here, so hover and focus never show
    // together with the disabled state.
    if (_hovered && isEnabled())
        s |= ControlState::hovered;
    if (hasFocus() && isEnabled())
        s |= ControlState::focused;
    return s;
}

DesktopButton::Colours DesktopButton::colours(ControlStates states) const {
    const DesktopTheme &theme = currentDesktopTheme();
    const DesktopButtonStyle style = currentStyle();
    return {style.resolvedBackground(states, theme), style.resolvedOverlay(states, theme),
            style.resolvedForeground(states, theme), style.resolvedIcon(states, theme),
            style.resolvedBorder(states, theme)};
}

// The caller's size wins over the style's, and 18 is the last resort.
double DesktopButton::effectiveIconSize(const DesktopButtonStyle &style) const {
    if (_settings.iconSize)
        return *_settings.iconSize;
    if (style.iconSize)
        return *style.iconSize;
    return 18;
}

QFont DesktopButton::labelFont(const DesktopButtonStyle &style) const {
    DesktopTextStyle text = style.textStyle;
    // The toolkit's button label: 14, weight 500, unless the style says otherwise.
    if (!text.size)
        text.size = style.kind == DesktopButtonStyle::Kind::menuItem ? 13.0 : 14.0;
    if (!text.weight)
        text.weight = 500;
    return text.font(textBaseFont());
}

void DesktopButton::applyStyle() {
    // Sizes the style sets; sizes the caller set stay unless a style's fixed size replaces them.
    const DesktopButtonStyle style = currentStyle();
    if (style.fixedSize) {
        setFixedSize(QSize(int(std::lround(style.fixedSize->width())), int(std::lround(style.fixedSize->height()))));
        // Remembers that the limits came from the style. Without this, switching to a style with
        // no fixed size would leave the button locked, and clearing the limits unconditionally
        // would wipe those set by the caller.
        _styleSized = true;
    } else {
        if (_styleSized) {
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            _styleSized = false;
        }
        // Only ever raises the minimum: a caller's 120 × 20 with a style minimum of 64 × 36
        // becomes 120 × 36.
        if (style.minimumSize)
            setMinimumSize(minimumSize().expandedTo(
                QSize(int(std::ceil(style.minimumSize->width())), int(std::ceil(style.minimumSize->height())))));
    }
    updateGeometry();
}

QSize DesktopButton::sizeHint() const {
    const DesktopButtonStyle style = currentStyle();
    if (style.fixedSize)
        return QSize(int(std::lround(style.fixedSize->width())), int(std::lround(style.fixedSize->height())));
    QSizeF content;
    if (_content) {
        content = _content->sizeHint();
    } else {
        const double icon = _settings.icon.isEmpty() ? 0 : effectiveIconSize(style);
        const QFontMetricsF fm(labelFont(style));
        const double textWidth = _settings.label.isEmpty() ? 0 : fm.horizontalAdvance(_settings.label);
        const double textHeight = _settings.label.isEmpty() ? 0 : fm.height();
        // The gap counts only between an icon and a label, so an icon-only button stays
        // symmetrical. paintEvent applies the same rule, and the two must agree or labels would be
        // cut.
        const double gap = icon > 0 && textWidth > 0 ? _settings.iconGap : 0;
        content = QSizeF(icon + gap + textWidth, std::max(icon, textHeight));
    }
    QSizeF size(content.width() + style.padding.left() + style.padding.right(),
                content.height() + style.padding.top() + style.padding.bottom());
    if (style.minimumSize)
        size = size.expandedTo(*style.minimumSize);
    // Text and filled buttons are at least 40 × 40 (36 high with the compact density).
    if (style.kind == DesktopButtonStyle::Kind::text || style.kind == DesktopButtonStyle::Kind::filled)
        size = size.expandedTo(QSizeF(style.compactDensity ? 56 : 64, style.compactDensity ? 32 : 36));
    // Rounds up so the label keeps its full width. Icon 18, gap 8, text 50.4 and padding 12 on
    // both sides make 100.4, hence 101; at 100 the text would be elided.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void DesktopButton::placeContent() {
    if (!_content)
        return;
    const DesktopButtonStyle style = currentStyle();
    const QRectF inner = QRectF(rect()).marginsRemoved(style.padding);
    // Content larger than the padded area is cut down to it. In a 200 × 40 button with 10 of
    // padding at the sides, a 60 × 20 content sits at x 10 when left-aligned and at x 70 when
    // centred.
    QSizeF want = QSizeF(_content->sizeHint()).boundedTo(inner.size());
    QRectF r(QPointF(), want);
    if (style.alignment & Qt::AlignLeft)
        r.moveTopLeft(QPointF(inner.left(), inner.center().y() - want.height() / 2));
    else
        r.moveCenter(inner.center());
    _content->setGeometry(r.toAlignedRect());
}

bool DesktopButton::eventFilter(QObject *watched, QEvent *event) {
    // The event is only observed, not consumed, so the content's own layout still handles it.
    if (watched == _content && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeContent();
    }
    return QAbstractButton::eventFilter(watched, event);
}

void DesktopButton::resizeEvent(QResizeEvent *event) {
    QAbstractButton::resizeEvent(event);
    placeContent();
}

// The full rectangle takes clicks, including the corners outside the rounded shape.
bool DesktopButton::hitButton(const QPoint &pos) const { return rect().contains(pos); }

void DesktopButton::enterEvent(QEnterEvent *event) {
    QAbstractButton::enterEvent(event);
    if (!_hovered) {
        _hovered = true;
        update();
    }
}

void DesktopButton::leaveEvent(QEvent *event) {
    QAbstractButton::leaveEvent(event);
    if (_hovered) {
        _hovered = false;
        update();
    }
}

void DesktopButton::mouseMoveEvent(QMouseEvent *event) {
    QAbstractButton::mouseMoveEvent(event);
    // While the mouse is held down, moves from outside the button arrive here too, so the position
    // has to be checked.
    if (!_hovered && rect().contains(event->position().toPoint())) {
        _hovered = true;
        update();
    }
}

// Paints from back to front: background, state overlay, border, focus ring, then icon and label.
void DesktopButton::paintEvent(QPaintEvent *) {
    const DesktopTheme &theme = currentDesktopTheme();
    const DesktopButtonStyle style = currentStyle();
    const ControlStates st = states();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, style.radius, style.radius);
    const QColor background = style.resolvedBackground(st, theme);
    if (background.alpha() > 0)
        p.fillPath(shape, background);
    const QColor overlay = style.resolvedOverlay(st, theme);
    if (overlay.alpha() > 0)
        p.fillPath(shape, overlay);
    if (style.borderWidth > 0) {
        const QColor border = style.resolvedBorder(st, theme);
        if (border.alpha() > 0) {
            // A pen is centred on its path, so moving in by half its width keeps the border inside
            // the widget; a 2 px border is inset by 1.
            const double half = style.borderWidth / 2;
            QPen pen(border, style.borderWidth);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(half, half, -half, -half), style.radius, style.radius);
        }
    }
    // A style that looks the same with the keyboard and without gets the accent's ring; a fill of
    // the accent itself (the blue "+"), which the state layer barely lightens, gets a ring inside
    // in the button's own text colour.
    if (st.testFlag(ControlState::focused)) {
        // Compares the same states with and without focus to learn whether the style shows focus
        // by itself. A border counts only if it has a width and is therefore drawn.
        ControlStates without = st;
        without.setFlag(ControlState::focused, false);
        const Colours held = colours(st), left = colours(without);
        const QColor accent = DesktopLayoutTokens::primaryColor(theme);
        // rgb() leaves out alpha, so a translucent fill of the accent counts as well.
        const bool onAccent = held.background.alpha() > 0 && held.background.rgb() == accent.rgb();
        const bool alike = held.background == left.background && held.overlay == left.overlay &&
                           (style.borderWidth <= 0 || held.border == left.border) && held.foreground == left.foreground &&
                           held.icon == left.icon;
        if (onAccent || alike) {
            // With a 1.5 pen, 0.75 puts the ring flush with the edge and 2.25 leaves 1.5 of fill
            // outside it. The radius shrinks by that same 1.5, from 10 to 8.5, to stay parallel to
            // the corner, and stops at zero.
            const double inset = onAccent ? 2.25 : 0.75;
            const double radius = std::max(0.0, style.radius - (inset - 0.75));
            p.setPen(QPen(onAccent ? held.foreground : accent, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
        }
    }
    // The content is a child widget and paints itself on top.
    if (_content)
        return;

    const QRectF inner = box.marginsRemoved(style.padding);
    const double iconSide = _settings.icon.isEmpty() ? 0 : effectiveIconSize(style);
    const QFont font = labelFont(style);
    const QFontMetricsF fm(font);
    const double gap = iconSide > 0 && !_settings.label.isEmpty() ? _settings.iconGap : 0;
    const double available = std::max(0.0, inner.width() - iconSide - gap);
    const QString label = _settings.label.isEmpty() ? QString() : fm.elidedText(_settings.label, Qt::ElideRight, available);
    const double textWidth = label.isEmpty() ? 0 : fm.horizontalAdvance(label);
    const double total = iconSide + gap + textWidth;
    // Centres icon, gap and label as one group: 18 + 8 + 44 = 70 in an inner width of 120 starts
    // 25 in, with the label at 51. Left-aligned styles start at the padding.
    double x = (style.alignment & Qt::AlignLeft) ? inner.left() : inner.left() + (inner.width() - total) / 2;
    if (iconSide > 0) {
        LucideIconRequest icon;
        icon.name = _settings.icon;
        icon.size = iconSide;
        icon.color = style.resolvedIcon(st, theme);
        LucideIconRenderer::paint(p, QRectF(x, inner.center().y() - iconSide / 2, iconSide, iconSide), icon);
        x += iconSide + gap;
    }
    if (!label.isEmpty()) {
        p.setFont(font);
        p.setPen(style.resolvedForeground(st, theme));
        p.drawText(QRectF(x, inner.top(), textWidth + 1, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

} // namespace zorv
