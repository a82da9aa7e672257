/*
 * Builds and paints a sidebar's captions and search row, and keeps their visual state apart from
 * the state the caller owns. In the folding caption, pointer events set flags, the flags start
 * animations, and the animations write levels that the paint reads, while a click only runs the
 * caller's callback and the new state comes back through setCollapsed. In the search field, typed
 * text goes to the shared controller first and then to the callback, and the controller's change
 * signal brings the line edit, the clear button and the right padding into step. Colours are taken
 * from the current theme at use, so a theme change needs a repaint and, for the line edit, a fresh
 * palette.
 */
#include "kit/desktop/desktop_sidebar_controls.h"
#include "moc_desktop_sidebar_controls.cpp"
#include "kit/theme/text_scale.h"

#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "kit/theme/text_base_font.h"
#include "zorv_ui/painting_bands.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace zorv {
namespace {

QColor sidebarPaletteColor(const ArgbColor &c) { return QColor::fromRgba(c.toArgb32()); }

// Scales the colour's own alpha instead of replacing it, so a translucent palette colour stays
// translucent at full level: alpha 0.5 at level 0.4 gives 0.2. Levels outside 0..1 are clamped.
QColor sidebarFaded(const QColor &c, double level) {
    QColor out = c;
    out.setAlphaF(float(c.alphaF() * std::clamp(level, 0.0, 1.0)));
    return out;
}

} // namespace

void DesktopTextController::setText(const QString &text) {
    // Equal text emits nothing. This ends the round trip when a listener writes the same text
    // back, and the text is stored before the signal so that listeners reading text() see the new
    // value.
    if (text == _text)
        return;
    _text = text;
    Q_EMIT textChanged(_text);
}

// ---- DesktopSidebarSectionHeader ----

DesktopSidebarSectionHeader::DesktopSidebarSectionHeader(const QString &title, QWidget *action, QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 14, 12, 8);
    row->setSpacing(0);
    // The style is a builder, not a fixed value, so the caption's colour is worked out again from
    // the theme in force. The 1 after it is the line limit: a title too long for the row is cut
    // with an ellipsis.
    _title = new DesktopText(title, [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::faintColor(c), 11.0, 700, std::nullopt, std::nullopt};
    }, 1);
    // The stretch of 1 gives the title all the spare width, which pushes the action to the right
    // edge. The layout also makes both widgets children of this header.
    row->addWidget(_title, 1, Qt::AlignVCenter);
    if (action)
        row->addWidget(action, 0, Qt::AlignVCenter);
}

// ---- DesktopSidebarCollapsibleSectionHeader ----

DesktopSidebarCollapsibleSectionHeader::DesktopSidebarCollapsibleSectionHeader(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _turn(new QVariantAnimation(this)),
      _hoverFade(new QVariantAnimation(this)), _actionFade(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // 10 above the bar, 30 for the bar and 4 below it: the 44 of sizeHint. barRect repeats the 10
    // and the 30, so these numbers have to change together.
    setFixedHeight(10 + 30 + 4);
    // The chevron starts at its resting place, so a section that is first shown collapsed does not
    // play the turn.
    _turns = _settings.collapsed ? -0.25 : 0.0;
    _turn->setDuration(turnMs);
    _turn->setEasingCurve(QEasingCurve::OutCubic);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _turns = v.toDouble();
        update();
    });
    // Both fades are wired alike, each to its own level. The lambda keeps a pointer to a member of
    // this header, which stays valid because the header is also the connection's context.
    for (auto [anim, level] : {std::pair{_hoverFade, &_hoverLevel}, std::pair{_actionFade, &_actionLevel}}) {
        anim->setDuration(hoverMs);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        connect(anim, &QVariantAnimation::valueChanged, this, [this, level = level](const QVariant &v) {
            *level = v.toDouble();
            update();
        });
    }
    if (_settings.action) {
        // Changing a widget's parent hides it, hence the explicit show(). The event filter is how
        // the header learns that the pointer is over the action, as enter and leave go to the
        // child itself.
        _settings.action->setParent(this);
        _settings.action->installEventFilter(this);
        _settings.action->show();
    }
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

QSize DesktopSidebarCollapsibleSectionHeader::sizeHint() const { return QSize(200, 44); }

// The part that is painted and takes clicks, inset by 12 on each side. A header narrower than 24
// gives a width of 0, not a negative one.
QRectF DesktopSidebarCollapsibleSectionHeader::barRect() const {
    return QRectF(12, 10, std::max(0, width() - 24), 30);
}

// The title lies between the chevron's 24 box and the action's, with a gap of 4 to each. In a
// header 200 wide the bar runs from 12 to 188 and the title starts at 42; it is 116 wide with an
// action (ending at 158, the action's box starting at 162) and 144 without.
QRectF DesktopSidebarCollapsibleSectionHeader::titleRect() const {
    const QRectF bar = barRect();
    const double right = _settings.action ? 30 : 2;
    const double left = bar.left() + 2 + 24 + 4;
    return QRectF(left, bar.top(), std::max(0.0, bar.right() - right - left), bar.height());
}

QRectF DesktopSidebarCollapsibleSectionHeader::actionRect() const {
    const QRectF bar = barRect();
    return QRectF(bar.right() - 2 - 24, bar.center().y() - 12, 24, 24);
}

void DesktopSidebarCollapsibleSectionHeader::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (_settings.action) {
        const QRectF box = actionRect();
        // The action keeps its preferred size up to the 24 box and is centred in it. With a header
        // 200 wide, a 20 by 20 button lands at 164, 15.
        const QSize want = _settings.action->sizeHint().boundedTo(QSize(24, 24));
        _settings.action->setGeometry(QRect(QPoint(int(box.center().x() - want.width() / 2.0),
                                                   int(box.center().y() - want.height() / 2.0)),
                                            want));
    }
}

// Does not call onToggle, so a caller may pass its flag on from within that callback without a
// loop. A repeated value returns early and leaves a running turn alone.
void DesktopSidebarCollapsibleSectionHeader::setCollapsed(bool collapsed) {
    if (collapsed == _settings.collapsed)
        return;
    _settings.collapsed = collapsed;
    _turn->stop();
    // Starting from the present turn, not from the opposite end, lets a change of mind halfway
    // reverse without a jump: expanding again at -0.1 runs from -0.1 to 0.
    _turn->setStartValue(_turns);
    _turn->setEndValue(collapsed ? -0.25 : 0.0);
    _turn->start();
}

// Fades from the level reached so far, so a pointer that passes quickly over the bar does not make
// it flash. The early return matters because mouseMoveEvent calls this at every move, and
// restarting the fade each time would keep it from finishing.
void DesktopSidebarCollapsibleSectionHeader::setHovered(bool hovered) {
    if (hovered == _hovered)
        return;
    _hovered = hovered;
    _hoverFade->stop();
    _hoverFade->setStartValue(_hoverLevel);
    _hoverFade->setEndValue(hovered ? 1.0 : 0.0);
    _hoverFade->start();
}

void DesktopSidebarCollapsibleSectionHeader::setActionHovered(bool hovered) {
    if (hovered == _actionHovered)
        return;
    _actionHovered = hovered;
    _actionFade->stop();
    _actionFade->setStartValue(_actionLevel);
    _actionFade->setEndValue(hovered ? 1.0 : 0.0);
    _actionFade->start();
}

// Hover covers the whole widget, its margins included, while a press counts only inside barRect.
// Going onto the action does not end it, since Qt sends a parent no leave event when the pointer
// enters its child.
void DesktopSidebarCollapsibleSectionHeader::enterEvent(QEnterEvent *) { setHovered(true); }

void DesktopSidebarCollapsibleSectionHeader::leaveEvent(QEvent *) {
    // Leaving the bar clears both marks at once.
    setHovered(false);
    setActionHovered(false);
    _pressed = false;
    update();
}

void DesktopSidebarCollapsibleSectionHeader::mouseMoveEvent(QMouseEvent *event) {
    setHovered(true);
    QWidget::mouseMoveEvent(event);
}

bool DesktopSidebarCollapsibleSectionHeader::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _settings.action) {
        if (event->type() == QEvent::Enter)
            setActionHovered(true);
        else if (event->type() == QEvent::Leave)
            setActionHovered(false);
    }
    // The events are only observed and passed on, so the action still handles its own hover and
    // clicks.
    return QWidget::eventFilter(watched, event);
}

void DesktopSidebarCollapsibleSectionHeader::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && barRect().contains(event->position())) {
        _pressed = true;
        update();
    }
}

void DesktopSidebarCollapsibleSectionHeader::mouseReleaseEvent(QMouseEvent *event) {
    // A tap needs both ends inside the bar with the left button: pressed at y 20 and released at y
    // 5, above the bar's top of 10, it does nothing. The flag is read before the next line clears
    // it.
    const bool tap = _pressed && event->button() == Qt::LeftButton && barRect().contains(event->position());
    _pressed = false;
    update();
    // The header does not fold itself here: isCollapsed and the chevron stay as they are until the
    // caller answers with setCollapsed.
    if (tap && _settings.onToggle)
        _settings.onToggle();
}

void DesktopSidebarCollapsibleSectionHeader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &c = currentDesktopTheme();
    const DesktopThemePalette palette = DesktopLayoutTokens::palette(c);
    const QRectF bar = barRect();
    QPainterPath shape;
    shape.addRoundedRect(bar, 8, 8);
    // The layers go from the bottom up: the hover fill at its faded level, the pressed fill at
    // once and without a fade, then the action's background. The action is a child widget, so it
    // is drawn over all of them.
    if (_hoverLevel > 0)
        p.fillPath(shape, sidebarFaded(sidebarPaletteColor(palette.surfaceHover), _hoverLevel));
    if (_pressed)
        p.fillPath(shape, sidebarPaletteColor(palette.surfacePressed));
    if (_settings.action && _actionLevel > 0) {
        QPainterPath action;
        action.addRoundedRect(actionRect(), 8, 8);
        p.fillPath(action, sidebarFaded(sidebarPaletteColor(palette.surfacePressed), _actionLevel));
    }
    const QColor faint = DesktopLayoutTokens::faintColor(c);
    const QRectF chevron(bar.left() + 2, bar.center().y() - 12, 24, 24);
    p.save();
    // The origin moves to the chevron's centre first, so that the icon turns in place. A turn of
    // -0.25 is -90 degrees, which brings the downward chevron to point right. The restore below
    // keeps the title from being turned too.
    p.translate(chevron.center());
    p.rotate(_turns * 360);
    LucideIconRequest icon;
    icon.name = QStringLiteral("chevron-down");
    icon.size = 20;
    icon.color = faint;
    LucideIconRenderer::paint(p, QRectF(-12, -12, 24, 24), icon);
    p.restore();
    QFont f = QApplication::font();
    f.setPixelSize(scaledTextPixels(11));
    f.setWeight(QFont::ExtraBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    p.setFont(f);
    p.setPen(faint);
    const QRectF title = titleRect();
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(_settings.title, Qt::ElideRight, title.width()));
}

// ---- DesktopSidebarSearchField ----

DesktopSidebarSearchField::DesktopSidebarSearchField(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _controller(_settings.controller), _edit(new QLineEdit(this)) {
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);
    auto *icon = new LucideIcon(QStringLiteral("search"), 18);
    const bool neutral = _settings.neutral;
    // Captures the flag by value and reads the theme at each call, so the same builder serves the
    // search icon and the clear button and follows theme changes in both.
    auto iconColour = [neutral] {
        const DesktopTheme &c = currentDesktopTheme();
        return neutral ? DesktopLayoutTokens::neutralMutedColor(c) : DesktopLayoutTokens::mutedColor(c);
    };
    icon->setColorBuilder(iconColour);
    icon->setFixedSize(18, 30);
    row->addWidget(icon);
    row->addSpacing(8);
    makeBareLineEdit(_edit);
    _edit->setPlaceholderText(_settings.hint);
    _edit->setFixedHeight(30);
    // The kit's base font: a field on the first screen is made before the theme sets the
    // application's, which it would otherwise keep (its hint shown in the system's font).
    QFont f = textBaseFont();
    f.setPixelSize(scaledTextPixels(12));
    _edit->setFont(f);
    _edit->installEventFilter(this);
    row->addWidget(_edit, 1);
    _clear = new DesktopButton({
        .icon = QStringLiteral("x"),
        .tooltip = QStringLiteral("清空搜索"),
        .style =
            [iconColour](const DesktopTheme &) {
                DesktopButtonStyle s;
                s.kind = DesktopButtonStyle::Kind::icon;
                s.fixedSize = QSizeF(30, 30);
                s.radius = 8;
                s.foregroundColor = stateColorAll(iconColour());
                s.overlayColor = stateColorAll(Qt::transparent);
                return s;
            },
        .onPressed =
            [this] {
                // The callback decides what clearing means; the text is left to it.
                if (_settings.onClear)
                    _settings.onClear();
            },
        .iconSize = 16,
    });
    row->addWidget(_clear);
    // The colours need only the line edit, but syncFromController also needs the clear button and
    // the layout, so it runs at the very end of the constructor.
    applyColours();
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { applyColours(); });
    // textEdited is sent for the user's edits only, not for setText, so text coming from the
    // controller does not reach onChanged. The controller is updated first, so a callback that
    // reads it finds the new text.
    connect(_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (_controller)
            _controller->setText(text);
        if (_settings.onChanged)
            _settings.onChanged(text);
    });
    connect(_edit, &QLineEdit::returnPressed, this, [this] {
        if (_settings.onSubmitted)
            _settings.onSubmitted(_edit->text());
    });
    if (_controller)
        connect(_controller, &DesktopTextController::textChanged, this, [this] { syncFromController(); });
    syncFromController();
}

void DesktopSidebarSearchField::applyColours() {
    const DesktopTheme &c = currentDesktopTheme();
    QPalette pal = _edit->palette();
    pal.setColor(QPalette::Text, _settings.neutral ? DesktopLayoutTokens::neutralTextColor(c) : DesktopLayoutTokens::textColor(c));
    pal.setColor(QPalette::PlaceholderText, _settings.neutral ? DesktopLayoutTokens::neutralFaintColor(c)
                                                              : DesktopLayoutTokens::faintColor(c));
    _edit->setPalette(pal);
    update();
}

// Takes the controller's text as the truth and falls back on the line edit's own when there is no
// controller or it has been destroyed, which the QPointer turns into null.
void DesktopSidebarSearchField::syncFromController() {
    const QString text = _controller ? _controller->text() : _edit->text();
    // Setting the text would move the cursor to the end and drop the selection and undo history.
    // While the user types, the two texts already match, so the cursor stays where it is.
    if (_edit->text() != text)
        _edit->setText(text);
    const bool empty = text.isEmpty();
    // A hidden widget takes no room in the layout, so the padding of 8 stands in for the button
    // while the text is empty and goes to 0 when the 30 wide button appears.
    _clear->setVisible(!empty);
    layout()->setContentsMargins(8, 0, rightPadding(), 0);
    update();
}

int DesktopSidebarSearchField::rightPadding() const {
    const QString text = _controller ? _controller->text() : _edit->text();
    return text.isEmpty() ? 8 : 0;
}

void DesktopSidebarSearchField::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only the first show asks for the focus; hiding and showing the field again leaves it where
    // it is.
    if (!_shownOnce) {
        _shownOnce = true;
        // A turn later: a modal popup that shows the field takes the focus itself right after
        // showing its content, and would leave the keys typed next with nothing to go to.
        if (_settings.autofocus) {
            // By the time the timer fires the edit may be gone or hidden again, so both are
            // checked. The timer's context object drops the call if the field itself is destroyed.
            QPointer<QLineEdit> edit(_edit);
            QTimer::singleShot(0, this, [edit] {
                if (edit && edit->isVisible())
                    edit->setFocus(Qt::OtherFocusReason);
            });
        }
    }
}

bool DesktopSidebarSearchField::eventFilter(QObject *watched, QEvent *event) {
    // Polished again under a style sheet, the field gets back the palette it was first
    // polished with: the theme's ink goes on again.
    if (watched == _edit && event->type() == QEvent::StyleChange)
        applyColours();
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = _edit->hasFocus();
        if (focused != _focused) {
            _focused = focused;
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

QColor DesktopSidebarSearchField::backgroundColor() const {
    return DesktopLayoutTokens::neutralSurfaceMixColor(currentDesktopTheme(), 0.86);
}

QColor DesktopSidebarSearchField::idleBorderColor() const {
    const DesktopTheme &c = currentDesktopTheme();
    return _settings.neutral ? DesktopLayoutTokens::neutralLineColor(c, 0.12) : DesktopLayoutTokens::line(c);
}

QColor DesktopSidebarSearchField::borderColor() const {
    if (_focused)
        return colorAtAlpha(DesktopLayoutTokens::primaryColor(currentDesktopTheme()), 0.52);
    return idleBorderColor();
}

void DesktopSidebarSearchField::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1 wide pen is centred on its path, so the box below is inset by 0.5 to keep the whole
    // stroke inside the widget: at 200 wide the path runs from 0.5 to 199.5 and the stroke covers
    // 0 to 200.
    p.setPen(QPen(borderColor(), 1));
    p.setBrush(backgroundColor());
    // Repainted at every key typed: an antialiased box this tall is a fill the raster engine
    // hands to its thread pool; in bands it stays on this thread.
    ui::paintInBands(p, QRectF(rect()), ui::kPaintBandShapeRows,
                     [&] { p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8); });
}

} // namespace zorv
