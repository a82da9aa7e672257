/*
 * Builds and paints the basic desktop widgets. Each constructor turns its input into Qt layouts of
 * child widgets, and the optional parts are left out together with their gaps. Most colours are
 * read from the current theme while painting, or through style functions handed to the text and
 * tile widgets, so a repaint is enough after a theme change. The exceptions are the fills kept in
 * _shown, which are stored values and must be reset when the theme changes. Mouse events update a
 * few flags, ask for a repaint and run the caller's callbacks; the widgets decide nothing beyond
 * that.
 */
#include "kit/desktop/desktop_common.h"
#include "moc_desktop_common.cpp"
#include "kit/theme/text_scale.h"

#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_tile.h"
#include "kit/icons/lucide_icon.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {
namespace {

// Each side is rounded on its own, halves away from zero, so 10.5 becomes 11 and 10.4 becomes 10.
QMargins commonMargins(const QMarginsF &m) {
    return QMargins(int(std::lround(m.left())), int(std::lround(m.top())), int(std::lround(m.right())),
                    int(std::lround(m.bottom())));
}

// Goes through fromRgba because the QColor constructor that takes a QRgb drops the alpha and makes
// the colour opaque.
QColor commonPaletteColor(const ArgbColor &c) { return QColor::fromRgba(c.toArgb32()); }

} // namespace

// The icon is created without a parent, so the caller owns it until a layout or a parent takes it
// over.
LucideIcon *desktopAdaptiveIcon(const QString &icon, const QColor &color) { return new LucideIcon(icon, 24, color); }

// ---- DesktopSurface ----

DesktopSurface::DesktopSurface(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(commonMargins(_settings.padding));
    box->setSpacing(0);
    if (_settings.child)
        box->addWidget(_settings.child);
    // The Maximum policy makes the size hint an upper limit, which keeps a card without a width
    // from being stretched by its parent. A finite width is rounded and then fixed, so 320.5 gives
    // 321 pixels.
    if (!_settings.width) {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    } else if (std::isinf(*_settings.width)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    } else {
        setFixedWidth(int(std::lround(*_settings.width)));
    }
    // The colours are computed in paintEvent, so a repaint alone picks up the new theme.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void DesktopSurface::setSelected(bool selected) {
    _settings.selected = selected;
    update();
}

// Unselected, the card has the plain raised neutral. Selected, that neutral is mixed with the soft
// primary at 0.86. The accent colour plays no part here and shows up only in the border.
QColor DesktopSurface::backgroundColor() const {
    const DesktopTheme &c = currentDesktopTheme();
    const QColor raised = DesktopLayoutTokens::neutralSurfaceRaisedColor(c);
    if (!_settings.selected)
        return raised;
    // Tinted by the palette primary, not by the accent.
    const ArgbColor mixed = color_math::lerp(ArgbColor::fromQColor(DesktopLayoutTokens::primarySoft(c)),
                                             ArgbColor::fromQColor(raised), 0.86);
    return QColor::fromRgba(mixed.toArgb32());
}

QColor DesktopSurface::borderColor() const {
    const DesktopTheme &c = currentDesktopTheme();
    // colorAtAlpha replaces the alpha rather than multiplying it, so a half-transparent accent
    // also ends up at 0.42.
    if (_settings.selected)
        return colorAtAlpha(_settings.accentColor.value_or(DesktopLayoutTokens::primaryColor(c)), 0.42);
    return DesktopLayoutTokens::line(c);
}

double DesktopSurface::borderWidth() const { return _settings.selected ? 1.2 : 1.0; }

void DesktopSurface::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = borderWidth();
    // The pen is centred on the outline, so the box is moved in by half its width (0.6 for the
    // selected 1.2). Without this the outer half of the border would be clipped by the widget's
    // edge.
    const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    p.setPen(QPen(borderColor(), w));
    p.setBrush(backgroundColor());
    p.drawRoundedRect(box, radius, radius);
}

// ---- DesktopListItem ----

DesktopListItem::DesktopListItem(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _fade(new QVariantAnimation(this)), _longPress(new QTimer(this)) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(commonMargins(_settings.padding));
    row->setSpacing(0);
    if (_settings.leading) {
        row->addWidget(_settings.leading, 0, Qt::AlignVCenter);
        row->addSpacing(10);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    auto *title = new DesktopText(_settings.title, [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::textColor(c), 13.0, 700, std::nullopt, 0.0};
    }, 1);
    column->addWidget(title);
    if (_settings.subtitle) {
        column->addSpacing(4);
        column->addWidget(new DesktopText(*_settings.subtitle, [](const DesktopTheme &c) {
            return DesktopTextStyle{DesktopLayoutTokens::mutedColor(c), 12.0, std::nullopt, 1.2, 0.0};
        }, 1));
    }
    // The text column has the only stretch in the row, so it takes the spare width and pushes the
    // trailing widget to the right edge.
    row->addLayout(column, 1);
    if (_settings.trailing) {
        row->addSpacing(10);
        row->addWidget(_settings.trailing, 0, Qt::AlignVCenter);
    }
    _fade->setDuration(animationMs);
    // The animation only feeds _shown. paintEvent reads that value and never the animation itself.
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _shown = v.value<QColor>();
        update();
    });
    _longPress->setSingleShot(true);
    _longPress->setInterval(longPressMs);
    // Runs when the button has been held for longPressMs. The flag is set before the callback is
    // looked up, so a hold of 600 ms suppresses the tap on release even when onLongPress is empty.
    connect(_longPress, &QTimer::timeout, this, [this] {
        if (!_pressed)
            return;
        _longPressed = true;
        if (_settings.onLongPress)
            _settings.onLongPress();
    });
    // A running fade holds start and end colours of the old theme, so it is stopped and the row
    // jumps to its target in the new one.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        _fade->stop();
        _shown = targetBackgroundColor();
        update();
    });
}

QColor DesktopListItem::targetBackgroundColor() const {
    if (!_hovered)
        return Qt::transparent;
    return commonPaletteColor(DesktopLayoutTokens::palette(currentDesktopTheme()).surfaceSoft);
}

// The colour at this moment of the fade; targetBackgroundColor is where the fade ends.
QColor DesktopListItem::backgroundColor() const { return _shown; }

// The pressed colour has no fade. It appears and goes with _pressed and is painted over the hover
// background.
QColor DesktopListItem::overlayColor() const {
    if (!_pressed)
        return Qt::transparent;
    return commonPaletteColor(DesktopLayoutTokens::palette(currentDesktopTheme()).surfacePressed);
}

void DesktopListItem::setHovered(bool hovered) {
    if (hovered == _hovered)
        return;
    // The flag must change before the target is read below, because targetBackgroundColor depends
    // on it. Starting from _shown lets a fade reversed halfway continue from the colour on screen.
    _hovered = hovered;
    QColor from = _shown;
    QColor to = targetBackgroundColor();
    // Fading from or to transparent keeps the colour and moves only the alpha.
    if (from.alpha() == 0)
        from = QColor(to.red(), to.green(), to.blue(), 0);
    // Qt::transparent is black with alpha 0, so a direct blend would pass through a dark tint.
    // Leaving a background of 240, 242, 245 therefore fades to 240, 242, 245 with alpha 0.
    if (to.alpha() == 0)
        to = QColor(from.red(), from.green(), from.blue(), 0);
    // start() does nothing on an animation that is already running, so it has to be stopped first.
    _fade->stop();
    _fade->setStartValue(from);
    _fade->setEndValue(to);
    _fade->start();
}

void DesktopListItem::enterEvent(QEnterEvent *) { setHovered(true); }
// Leaving also gives up the press: the timer stops, and a later release finds _pressed false and
// does not tap.
void DesktopListItem::leaveEvent(QEvent *) {
    setHovered(false);
    _pressed = false;
    _longPress->stop();
    update();
}

void DesktopListItem::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    _pressed = true;
    // Cleared at each new press, otherwise one long press would block the taps that follow it.
    _longPressed = false;
    _longPress->start();
    update();
}

void DesktopListItem::mouseReleaseEvent(QMouseEvent *e) {
    // The old value is kept because the flag is reset before the test for a tap below.
    const bool wasPressed = _pressed;
    _pressed = false;
    _longPress->stop();
    update();
    // Qt sends the release to the widget that got the press even when the pointer has moved off
    // it, hence the test of the position. The callback comes last, so nothing here touches the row
    // after it has run.
    if (wasPressed && !_longPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) &&
        _settings.onTap)
        _settings.onTap();
}

void DesktopListItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Both fills share this path, so the hover background and the pressed overlay have the same
    // rounded corners.
    path.addRoundedRect(QRectF(rect()), 8, 8);
    if (_shown.alpha() > 0)
        p.fillPath(path, _shown);
    const QColor overlay = overlayColor();
    if (overlay.alpha() > 0)
        p.fillPath(path, overlay);
}

// ---- DesktopEmptyState ----

DesktopEmptyState::DesktopEmptyState(Settings settings, QWidget *parent) : QWidget(parent) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(commonMargins(settings.padding));
    // The parts sit in a widget of their own so that the alignment moves them as one block.
    _column = new QWidget(this);
    auto *column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _tile = new DesktopIconTile(settings.icon, 44, 24, 8, [](const DesktopTheme &c) {
        return DesktopIconTile::Colours{commonPaletteColor(DesktopLayoutTokens::palette(c).surfaceSoft),
                                        DesktopLayoutTokens::faintColor(c), DesktopLayoutTokens::line(c)};
    });
    column->addWidget(_tile, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    _title = new DesktopText(settings.title, [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::textColor(c), 14.0, 700, std::nullopt, 0.0};
    }, 0);
    _title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(_title);
    // Without a description there is no gap either, and _description stays null, so callers of
    // description() must expect that.
    if (settings.description) {
        column->addSpacing(6);
        _description = new DesktopText(*settings.description, [](const DesktopTheme &c) {
            return DesktopTextStyle{DesktopLayoutTokens::mutedColor(c), 12.0, std::nullopt, 1.4, 0.0};
        }, 0);
        _description->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(_description);
    }
    if (settings.action) {
        column->addSpacing(14);
        column->addWidget(settings.action, 0, Qt::AlignHCenter);
    }
    // With an alignment the layout gives the column its preferred size and places it in the free
    // space instead of stretching it.
    outer->addWidget(_column, 0, settings.alignment);
}

DesktopEmptyState *DesktopEmptyState::withWayOut(const QString &icon, const QString &title, const QString &description,
                                                 const QString &buttonIcon, const QString &buttonLabel,
                                                 const QString &buttonName, std::function<void()> onPressed) {
    // The button is made first because the settings need it; it becomes a child of the placeholder
    // when the constructor adds it to the column. The description is passed as a set value, so
    // even an empty string adds a text and its gap.
    auto *button = new DesktopButton({.icon = buttonIcon,
                                      .label = buttonLabel,
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                                      .onPressed = std::move(onPressed)});
    button->setObjectName(buttonName);
    return new DesktopEmptyState(
        {.icon = icon, .title = title, .description = description, .action = button, .padding = QMarginsF(24, 24, 24, 24)});
}

// ---- DesktopToolbar ----

DesktopToolbar::DesktopToolbar(Settings settings, QWidget *parent) : QWidget(parent) {
    setFixedHeight(int(std::lround(settings.height)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const int gap = int(std::lround(settings.gap));
    if (settings.leading) {
        row->addWidget(settings.leading, 0, Qt::AlignVCenter);
        row->addSpacing(gap);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    // Equal stretches above and below centre the texts in the fixed height, with or without a
    // subtitle.
    column->addStretch(1);
    _title = new DesktopText(settings.title, [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::textColor(c), 15.0, 800, std::nullopt, 0.0};
    }, 1);
    column->addWidget(_title);
    if (settings.subtitle) {
        column->addSpacing(3);
        _subtitle = new DesktopText(*settings.subtitle, [](const DesktopTheme &c) {
            return DesktopTextStyle{DesktopLayoutTokens::mutedColor(c), 12.0, std::nullopt, 1.2, 0.0};
        }, 1);
        column->addWidget(_subtitle);
    }
    column->addStretch(1);
    row->addLayout(column, 1);
    // This gap is added even when there are no actions, unlike the one after the leading widget.
    // Between actions there are 8 pixels, so three of them add 16.
    row->addSpacing(gap);
    for (int i = 0; i < settings.actions.size(); ++i) {
        if (i > 0)
            row->addSpacing(8);
        row->addWidget(settings.actions[i], 0, Qt::AlignVCenter);
    }
}

// ---- DesktopSegmentedNav ----

namespace {

// One segment of the nav, painting its own fill, icon and label. Its item does not change after
// construction; a new selection arrives as new segments from DesktopSegmentedNav::setItems.
class SegmentButton : public QWidget {
public:
    SegmentButton(DesktopSegmentedNavItem item, QWidget *parent)
        : QWidget(parent), _item(std::move(item)), _fade(new QVariantAnimation(this)) {
        setFixedHeight(28);
        setCursor(Qt::PointingHandCursor);
        _fade->setDuration(140);
        connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _shown = v.value<QColor>();
            update();
        });
        // The fill is set directly, so the first paint already shows the right state.
        _shown = target();
    }
    const DesktopSegmentedNavItem &item() const { return _item; }
    // A theme change shows the new fill at once; the fade is for selection changes.
    void followTheme() {
        _fade->stop();
        _shown = target();
        update();
    }
    QColor target() const {
        if (!_item.selected)
            return Qt::transparent;
        return commonPaletteColor(DesktopLayoutTokens::palette(currentDesktopTheme()).surface);
    }
    // Used for both measuring and painting, so the two agree. The selected segment is bolder and
    // therefore measures wider for the same label.
    QFont labelFont() const {
        QFont f = QApplication::font();
        f.setPixelSize(scaledTextPixels(12)); // the theme's medium label
        f.setWeight(_item.selected ? QFont::Bold : QFont::Medium);
        return f;
    }
    QSize sizeHint() const override {
        const QFontMetricsF fm(labelFont());
        // 12 is the 6 pixel inset on both sides, 16 the icon and 5 the gap after it. A label 40.3
        // wide gives 73.3, rounded up to 74 so that a fraction does not cause an ellipsis.
        return QSize(int(std::ceil(12 + 16 + 5 + fm.horizontalAdvance(_item.label))), 28);
    }

protected:
    // The tap comes on release inside the segment and is also reported for the one already
    // selected.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _item.onTap)
            _item.onTap();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_shown.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(_shown);
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        const QColor colour = DesktopSegmentedNav::segmentColor(_item, currentDesktopTheme());
        const QFont f = labelFont();
        const QFontMetricsF fm(f);
        const QRectF inner = QRectF(rect()).adjusted(6, 0, -6, 0);
        // What is left for the label after icon and gap. In a segment 100 wide the inner width is
        // 88, so the label gets 67 and is shortened with an ellipsis beyond that.
        const double labelRoom = std::max(0.0, inner.width() - 16 - 5);
        const QString label = fm.elidedText(_item.label, Qt::ElideRight, labelRoom);
        const double total = 16 + 5 + fm.horizontalAdvance(label);
        // Icon and label are centred as a group: a label 40 wide makes a total of 61, so the icon
        // starts at 6 + 13.5 = 19.5 and the text 21 further, at 40.5. With too little room the
        // group starts at the left inset.
        double x = inner.left() + std::max(0.0, (inner.width() - total) / 2);
        LucideIconRequest icon;
        icon.name = _item.icon;
        icon.size = 16;
        icon.color = colour;
        LucideIconRenderer::paint(p, QRectF(x, inner.center().y() - 8, 16, 16), icon);
        p.setFont(f);
        p.setPen(colour);
        p.drawText(QRectF(x + 21, inner.top(), labelRoom, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }

private:
    DesktopSegmentedNavItem _item;
    QVariantAnimation *_fade;
    QColor _shown;
};

} // namespace

DesktopSegmentedNav::DesktopSegmentedNav(QList<DesktopSegmentedNavItem> items, QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);
    setItems(std::move(items));
    // The cast in the loop holds because setItems alone fills _segments, and only with
    // SegmentButton objects.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        update();
        for (QWidget *s : _segments)
            static_cast<SegmentButton *>(s)->followTheme();
    });
}

void DesktopSegmentedNav::setItems(QList<DesktopSegmentedNavItem> items) {
    // Deletion is deferred because a segment's onTap may lead here while that segment is still
    // inside its own mouse handler.
    for (QWidget *s : _segments)
        s->deleteLater();
    _segments.clear();
    // Relies on the constructor having installed the row layout before its first call to this
    // method.
    auto *row = static_cast<QHBoxLayout *>(layout());
    for (auto &item : items) {
        auto *segment = new SegmentButton(std::move(item), this);
        // The Ignored policy drops the width hints, and the equal stretch then shares the width
        // evenly whatever the labels are: a nav 306 wide with 3 pixel margins gives three segments
        // 100 each.
        segment->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(segment, 1);
        _segments.append(segment);
    }
}

// An accent counts only while the item is selected; otherwise it is ignored.
QColor DesktopSegmentedNav::segmentColor(const DesktopSegmentedNavItem &item, const DesktopTheme &theme) {
    if (item.selected)
        return item.accentColor.value_or(DesktopLayoutTokens::primaryStrongColor(theme));
    return DesktopLayoutTokens::mutedColor(theme);
}

void DesktopSegmentedNav::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &c = currentDesktopTheme();
    p.setPen(QPen(DesktopLayoutTokens::line(c), 1));
    p.setBrush(commonPaletteColor(DesktopLayoutTokens::palette(c).surfaceSoft));
    // Half the 1 pixel pen, which keeps the outline inside the widget. The layout margin of 3
    // keeps the segments clear of it.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace zorv
