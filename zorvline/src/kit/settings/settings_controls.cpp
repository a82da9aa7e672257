/*
 * Builds the controls of the settings pages: buttons, switch, drop-down, text fields, wrapping and
 * adaptive rows, the danger confirmation and toasts. Colours are mostly passed as functions of the
 * theme and evaluated when a style is built or painted, so controls can follow a theme change.
 * Buttons inside a field are placed by one shared helper that listens to the field's events. The
 * drop-down's menu and the confirmation are coroutines, so code after their waits cannot assume
 * that the widget still exists.
 */
#include "kit/settings/settings_controls.h"
#include "moc_settings_controls.cpp"
#include "kit/theme/text_scale.h"

#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace zorv {

namespace {

// The spinner and label of a busy button, placed by hand: its size is its hint, so that the
// button makes room for the whole label.
class SettingsBusyContent : public QWidget {
public:
    // A plain widget without a layout has no usable hint; setFixedSize() also sets the minimum
    // size, which is returned here.
    QSize sizeHint() const override { return minimumSize(); }
};

// The arc of a loading state, turning while shown.
class SettingsSpinnerArc : public QWidget {
public:
    SettingsSpinnerArc(double size, SettingsColor color) : _color(std::move(color)), _timer(new QTimer(this)) {
        // Rounded up, so a fractional size such as 13.5 gets 14 whole pixels and is not cut.
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _timer->setInterval(16);
        connect(_timer, &QTimer::timeout, this, [this] {
            _angle = (_angle + 8) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { _timer->start(); }
    void hideEvent(QHideEvent *) override { _timer->stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The line grows with the arc, an eighth of its width, but never gets thinner than 1.5: 16
        // wide gives 2, while 10 would give 1.25 and is raised to 1.5.
        const double stroke = std::max(1.5, width() / 8.0);
        // A pen is centred on its path, so half the stroke, and half a pixel more for smoothing,
        // is kept free inside the edge.
        const QRectF r = QRectF(rect()).adjusted(stroke / 2 + 0.5, stroke / 2 + 0.5, -stroke / 2 - 0.5, -stroke / 2 - 0.5);
        // The colour is asked for at each paint, so the arc takes a new theme with its next frame.
        // An empty function means the primary colour.
        const QColor c = _color ? _color(currentDesktopTheme()) : DesktopLayoutTokens::primaryColor(currentDesktopTheme());
        p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(r, -_angle * 16, 270 * 16);
    }

private:
    SettingsColor _color;
    QTimer *_timer;
    int _angle = 0;
};

// Keeps the buttons at the end of a text field's box and its text clear of them.
class SettingsFieldEnd : public QObject {
public:
    SettingsFieldEnd(DesktopTextField *field, QList<DesktopButton *> buttons)
        : QObject(field), _field(field) {
        // The object name is the key by which attach() finds an existing helper; the field is its
        // parent and so ends its life.
        setObjectName(QStringLiteral("SettingsFieldEnd"));
        field->installEventFilter(this);
        add(std::move(buttons));
    }
    // One of these per field: two would each set the text margins to their own buttons' room.
    static void attach(DesktopTextField *field, QList<DesktopButton *> buttons) {
        // The class has no meta-object of its own, so the search is by name among the field's
        // direct children. The cast relies on no other child having that name.
        if (auto *end = static_cast<SettingsFieldEnd *>(field->findChild<QObject *>(QStringLiteral("SettingsFieldEnd"), Qt::FindDirectChildrenOnly)))
            end->add(std::move(buttons));
        else
            new SettingsFieldEnd(field, std::move(buttons));
    }
    void add(QList<DesktopButton *> buttons) {
        for (DesktopButton *b : buttons) {
            // The buttons become children of the field, which then owns them and whose coordinates
            // place() uses. Later calls add to the same list, so earlier buttons keep their places
            // in the row.
            b->setParent(_field);
            b->installEventFilter(this);
            _buttons << b;
        }
        place();
    }
    // Places the buttons from the right edge inwards, last added outermost, and reserves their
    // room in the line edit. Two visible buttons 20 wide use 44 pixels, gaps included.
    void place() {
        // Cleared before the work, so an event caused by the placing itself can queue another run.
        _queued = false;
        const QRect box = _field->fieldRect();
        int right = box.right() - 6;
        int used = 0;
        for (auto it = _buttons.rbegin(); it != _buttons.rend(); ++it) {
            DesktopButton *b = *it;
            // A hidden button takes no room. The events for showing and hiding it lead back here,
            // so the gap closes or opens again.
            if (b->isHidden())
                continue;
            const QSize s = b->sizeHint();
            // QRect's right edge is inclusive, hence the + 1: with right at 193 and a width of 20
            // the button covers 174 to 193.
            const QRect at(right - s.width() + 1, box.center().y() - s.height() / 2, s.width(), s.height());
            if (b->geometry() != at)
                b->setGeometry(at);
            b->raise();
            right -= s.width() + 2;
            used += s.width() + 2;
        }
        // Setting the margins asks the field for a new layout even when they are the same, and
        // that layout request would place the buttons again: set them only when they change.
        const QMargins margins(0, 0, used, 0);
        if (_field->edit()->textMargins() != margins)
            _field->edit()->setTextMargins(margins);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type t = event->type();
        // From the field, changes of size, visibility or layout matter; from a button, only being
        // shown or hidden within the field.
        if ((watched == _field && (t == QEvent::Resize || t == QEvent::Show || t == QEvent::LayoutRequest)) ||
            (watched != _field && (t == QEvent::ShowToParent || t == QEvent::HideToParent)))
            if (!_queued) {
                // A burst of events leads to one placing. It runs from the event loop, after the
                // field has handled the event that is only being watched here, and is dropped if
                // this helper is gone by then.
                _queued = true;
                QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
            }
        return QObject::eventFilter(watched, event);
    }

private:
    DesktopTextField *_field;
    QList<DesktopButton *> _buttons;
    bool _queued = false;
};

} // namespace

// ---- colours

SettingsColor SettingsInk::text() { return [](const DesktopTheme &c) { return DesktopLayoutTokens::textColor(c); }; }
SettingsColor SettingsInk::muted() { return [](const DesktopTheme &c) { return DesktopLayoutTokens::mutedColor(c); }; }
SettingsColor SettingsInk::faint() { return [](const DesktopTheme &c) { return DesktopLayoutTokens::faintColor(c); }; }
// Returns a function, not a colour: the theme is supplied at the time of use, so a stored ink does
// not go stale when the theme changes.
SettingsColor SettingsInk::primary() {
    return [](const DesktopTheme &c) { return DesktopLayoutTokens::primaryColor(c); };
}
SettingsColor SettingsInk::primaryStrong() {
    return [](const DesktopTheme &c) { return DesktopLayoutTokens::primaryStrongColor(c); };
}
SettingsColor SettingsInk::error() { return [](const DesktopTheme &c) { return c.error; }; }
// For places that ask for a theme function but need the same colour in any theme.
SettingsColor SettingsInk::fixed(QColor color) {
    return [color](const DesktopTheme &) { return color; };
}

DesktopText *settingsText(const QString &text, double size, int weight, SettingsColor color, int maxLines,
                          std::optional<double> lineHeight) {
    // The builder holds copies of the arguments and can run long after this call. Without a colour
    // function it falls back to the theme's text colour.
    return new DesktopText(text, [size, weight, color = std::move(color), lineHeight](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = color ? color(c) : DesktopLayoutTokens::textColor(c);
        s.height = lineHeight;
        return s;
    }, maxLines);
}

LucideIcon *settingsIcon(const QString &name, double size, SettingsColor color) {
    auto *icon = new LucideIcon(name, size);
    // This builder gets no theme argument, so it reads the current one whenever it is called.
    icon->setColorBuilder([color = std::move(color)] {
        return color ? color(currentDesktopTheme()) : DesktopLayoutTokens::textColor(currentDesktopTheme());
    });
    return icon;
}

// ---- buttons

DesktopButtonStyle settingsButtonStyle(const DesktopTheme &c, SettingsButtonKind kind, bool compact, double radius) {
    // The kind picks a base style from the tokens, and the cases replace just the parts that
    // differ. Radius and text style are set after the switch, so they win over the base for all
    // kinds.
    DesktopButtonStyle s;
    const DesktopThemePalette p = DesktopLayoutTokens::palette(c);
    // The colours are taken out of the theme here because the state functions below capture them
    // by value; they may be called when the theme reference is no longer valid.
    const QColor primary = p.primary.toQColor();
    const QColor onPrimary = p.onPrimary.toQColor();
    const QColor error = c.error;
    const QColor faint = p.faint.toQColor();
    const QColor soft = p.surfaceSoft.toQColor();
    switch (kind) {
    case SettingsButtonKind::filled:
    case SettingsButtonKind::dangerFilled: {
        s = DesktopLayoutTokens::primaryButtonStyle(c);
        s.destructive = kind == SettingsButtonKind::dangerFilled;
        const QColor fill = kind == SettingsButtonKind::filled ? primary : error;
        // White on the error colour, since the theme's ink for primary surfaces is meant for
        // another background.
        const QColor ink = kind == SettingsButtonKind::filled ? onPrimary : QColor(Qt::white);
        s.backgroundColor = [fill, soft](ControlStates st) -> std::optional<QColor> {
            return st.testFlag(ControlState::disabled) ? soft : fill;
        };
        s.foregroundColor = [ink, faint](ControlStates st) -> std::optional<QColor> {
            return st.testFlag(ControlState::disabled) ? faint : ink;
        };
        break;
    }
    case SettingsButtonKind::outlined:
    case SettingsButtonKind::dangerOutlined: {
        s = DesktopLayoutTokens::secondaryButtonStyle(c);
        const bool danger = kind == SettingsButtonKind::dangerOutlined;
        s.destructive = danger;
        const QColor ink = danger ? error : DesktopLayoutTokens::textColor(c);
        const QColor line = danger ? colorAtAlpha(error, 0.5) : DesktopLayoutTokens::neutralLineColor(c, 0.16);
        s.foregroundColor = [ink, faint](ControlStates st) -> std::optional<QColor> {
            return st.testFlag(ControlState::disabled) ? faint : ink;
        };
        // In the plain outlined kind the icon has the primary colour and the label the text
        // colour; in the danger kind both have the error colour.
        s.iconColor = [danger, ink, primary, faint](ControlStates st) -> std::optional<QColor> {
            if (st.testFlag(ControlState::disabled))
                return faint;
            return danger ? ink : primary;
        };
        s.borderColor = [line](ControlStates st) -> std::optional<QColor> {
            // Disabled lowers the line's own alpha instead of setting a fixed one, so a danger
            // line at 0.5 goes to 0.3.
            return st.testFlag(ControlState::disabled) ? colorAtAlpha(line, line.alphaF() * 0.6) : line;
        };
        s.borderWidth = 1;
        const QColor hover = danger ? colorAtAlpha(error, 0.08) : soft;
        s.overlayColor = [hover](ControlStates st) -> std::optional<QColor> {
            // A disabled button shows no hover tint, although the pointer may well be over it.
            if (st.testFlag(ControlState::hovered) && !st.testFlag(ControlState::disabled))
                return hover;
            return std::nullopt;
        };
        break;
    }
    case SettingsButtonKind::text:
        s = DesktopLayoutTokens::secondaryButtonStyle(c);
        s.foregroundColor = [primary, faint](ControlStates st) -> std::optional<QColor> {
            return st.testFlag(ControlState::disabled) ? faint : primary;
        };
        break;
    }
    s.radius = radius;
    s.textStyle.size = compact ? 12 : 13;
    s.textStyle.weight = 600;
    // The other size keeps the padding of the base style.
    if (compact)
        s.padding = QMarginsF(10, 6, 10, 6);
    return s;
}

DesktopButton *settingsButton(const SettingsButtonOptions &o, std::function<void()> onPressed) {
    DesktopButton::Settings s;
    s.icon = o.icon;
    s.label = o.label;
    s.tooltip = o.tooltip;
    // A given size wins. Otherwise a button with an icon gets 16, and one without leaves the size
    // unset.
    s.iconSize = o.iconSize ? o.iconSize : (o.icon.isEmpty() ? std::nullopt : std::optional<double>(16));
    s.iconGap = 6;
    // Copied out of the options because the style function outlives this call and must not refer
    // to them.
    const SettingsButtonKind kind = o.kind;
    const bool compact = o.compact;
    const double radius = o.radius;
    s.style = [kind, compact, radius](const DesktopTheme &c) { return settingsButtonStyle(c, kind, compact, radius); };
    s.onPressed = std::move(onPressed);
    auto *b = new DesktopButton(s);
    // A button with no label is named by its tooltip, so it can still be found by object name.
    b->setObjectName(o.label.isEmpty() ? o.tooltip : o.label);
    return b;
}

DesktopButton *settingsIconButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed,
                                  double iconSize) {
    DesktopButton::Settings s;
    s.icon = icon;
    s.tooltip = tooltip;
    s.iconSize = iconSize;
    s.style = [](const DesktopTheme &c) { return DesktopLayoutTokens::iconButtonStyle(c); };
    s.onPressed = std::move(onPressed);
    auto *b = new DesktopButton(s);
    b->setObjectName(tooltip);
    return b;
}

void setSettingsButtonBusy(DesktopButton *button, bool busy, double size) {
    if (!button)
        return;
    // Done before the check for an unchanged state, so a repeated call still corrects the enabled
    // flag. Passing false therefore enables a button that was never busy too.
    button->setEnabled(!busy);
    // The state is kept as a property on the button, so a second busy call does not build a second
    // spinner.
    const bool showing = button->property("settingsBusy").toBool();
    if (busy == showing)
        return;
    button->setProperty("settingsBusy", busy);
    if (!busy) {
        if (QWidget *old = button->content())
            old->deleteLater();
        button->setContent(nullptr);
        return;
    }
    // A spinner and the label in place of icon and label.
    auto *row = new SettingsBusyContent;
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *spinner = settingsSpinner(size, SettingsInk::faint());
    spinner->setParent(row);
    // The label comes from the button's settings, which stay as they are while the button is busy.
    const QString label = button->settings().label;
    DesktopText *text = label.isEmpty() ? nullptr : settingsText(label, 13, 600, SettingsInk::faint());
    const int textWidth = text ? text->sizeHint().width() : 0;
    // With a spinner of 16 and a text of 50 the row is 72 wide, 6 being the gap. Without a label
    // it is just the spinner.
    const int w = spinner->width() + (text ? 6 + textWidth : 0);
    const int h = std::max(spinner->height(), text ? text->sizeHint().height() : 0);
    row->setFixedSize(w, h);
    spinner->move(0, (h - spinner->height()) / 2);
    if (text) {
        text->setParent(row);
        text->setGeometry(spinner->width() + 6, (h - text->sizeHint().height()) / 2, textWidth, text->sizeHint().height());
    }
    button->setContent(row);
}

// ---- switch

SettingsSwitch::SettingsSwitch(bool on, QWidget *parent) : QAbstractButton(parent) {
    // The base class does the toggling by mouse and keyboard; what is left to do here is the
    // painting.
    setCheckable(true);
    // No one can be connected to the signals yet, so the initial state is not reported as a
    // change.
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    // The colours are read in paintEvent(), so a repaint is enough to follow a new theme.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void SettingsSwitch::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(track, track.height() / 2, track.height() / 2);
    const QColor on = DesktopLayoutTokens::primaryColor(c);
    const QColor off = DesktopLayoutTokens::neutralLineColor(c, 0.18);
    p.fillPath(path, isChecked() ? on : off);
    // The veil goes over the track but under the knob, which is drawn afterwards and stays clear.
    if (!isEnabled())
        p.fillPath(path, colorAtAlpha(DesktopLayoutTokens::neutralSurfaceColor(c), 0.5));
    // The knob leaves 2 pixels on every side: in a track 22 high it measures 18, and it rests 2
    // from the left or right end.
    const double d = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    p.setBrush(isChecked() ? DesktopLayoutTokens::onPrimaryColor(c) : QColor(Qt::white));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
    // The keyboard on it: a ring round the track in the text colour (the accent fills it when on).
    if (hasFocus()) {
        p.setPen(QPen(colorAtAlpha(DesktopLayoutTokens::neutralTextColor(c), 0.7), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

// ---- drop-down

SettingsDropDown::SettingsDropDown(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setCursor(Qt::PointingHandCursor);
    // Focus by Tab and by click, which keyPressEvent() needs to open the menu from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

// Changes the value without calling `onChanged`, so a page can load a stored value without it
// being reported as a choice. choose() is the path that reports.
void SettingsDropDown::setValue(const QVariant &value) {
    _settings.value = value;
    update();
}

QString SettingsDropDown::shownText() const {
    // The first entry with an equal value gives the label. An invalid value, or one that no entry
    // has, shows the hint.
    for (const Entry &e : _settings.entries)
        if (_settings.value.isValid() && e.value == _settings.value)
            return e.label;
    return _settings.hint;
}

QSize SettingsDropDown::sizeHint() const {
    QFont f = font();
    f.setPixelSize(scaledTextPixels(_settings.textSize));
    const QFontMetrics fm(f);
    // Measures the hint and the labels of all entries, not just the chosen one, so picking another
    // entry does not change the preferred width.
    int widest = fm.horizontalAdvance(_settings.hint);
    for (const Entry &e : _settings.entries)
        widest = std::max(widest, fm.horizontalAdvance(e.label));
    // 24 stands for the side margins and 26 for each icon with its gap: a widest label of 100 asks
    // for 150, or 176 with a prefix icon. These numbers must follow the offsets used in
    // paintEvent().
    const int icons = (_settings.prefixIcon.isEmpty() ? 0 : 26) + 26;
    return QSize(24 + widest + icons, int(_settings.height));
}

// May be narrower than the labels, because paintEvent() shortens a text that does not fit.
QSize SettingsDropDown::minimumSizeHint() const { return QSize(80, int(_settings.height)); }

void SettingsDropDown::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one-pixel border on whole pixels, not across two.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, _hovered ? DesktopLayoutTokens::neutralSurfaceMixColor(c, 0.8)
                              : DesktopLayoutTokens::neutralSurfaceMixColor(c, 0.94));
    // The border also stays highlighted while the menu is open, when the focus may have gone to
    // the menu.
    p.setPen(QPen(hasFocus() || _menuOpen ? colorAtAlpha(DesktopLayoutTokens::primaryColor(c), 0.52)
                                          : DesktopLayoutTokens::neutralLineColor(c, 0.12),
                  1));
    p.drawPath(path);
    double left = 12;
    const QColor muted = DesktopLayoutTokens::mutedColor(c);
    if (!_settings.prefixIcon.isEmpty()) {
        LucideIconRenderer::paint(p, QRectF(left, height() / 2.0 - 9, 18, 18),
                                  LucideIconRequest{_settings.prefixIcon, 18, muted});
        left += 26;
    }
    const QRectF chevron(width() - 12 - 18, height() / 2.0 - 9, 18, 18);
    LucideIconRenderer::paint(p, chevron, LucideIconRequest{QStringLiteral("chevron-down"), 18, muted});
    QFont f = font();
    f.setPixelSize(scaledTextPixels(_settings.textSize));
    p.setFont(f);
    const bool chosen = shownText() != _settings.hint || _settings.hint.isEmpty();
    p.setPen(chosen ? DesktopLayoutTokens::textColor(c) : DesktopLayoutTokens::faintColor(c));
    // The text ends 6 pixels before the chevron, and the eliding below uses the same width.
    const QRectF textRect(left, 0, chevron.left() - 6 - left, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(shownText(), Qt::ElideRight, int(textRect.width())));
}

void SettingsDropDown::mouseReleaseEvent(QMouseEvent *event) {
    // Opens on release inside the box, so a press can be called off by moving away. `_menuOpen`
    // prevents a second menu over the first.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !_menuOpen)
        fireAndForget(openMenu());
}

void SettingsDropDown::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Down) && !_menuOpen) {
        fireAndForget(openMenu());
        return;
    }
    // Other keys go to the base class, which leaves them for the parent widgets.
    QWidget::keyPressEvent(event);
}

void SettingsDropDown::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void SettingsDropDown::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

QCoro::Task<> SettingsDropDown::openMenu() {
    // The drop-down can be deleted while its menu is open, so this is checked after the wait
    // before any member is used.
    QPointer<SettingsDropDown> self(this);
    QList<DesktopPopupMenuEntry> entries;
    const DesktopTheme theme = currentDesktopTheme();
    // The menu items carry the index, not the entry's value, so the answer is a plain number
    // whatever type the values have.
    for (int i = 0; i < _settings.entries.size(); ++i)
        entries << desktopPopupMenuItem(_settings.entries.at(i).icon, _settings.entries.at(i).label, i, {.context = theme});
    const QPoint below = mapToGlobal(QPoint(0, height() + 4));
    DesktopMenuPosition where = DesktopMenuPosition::at(this, below);
    DesktopMenuConstraints limits;
    // At least as wide as the box, and no narrower than 120 under a small one.
    limits.minWidth = std::max(120, width());
    _menuOpen = true;
    update();
    const QVariant chosen = co_await showDesktopMenu(this, entries, where, limits);
    if (!self)
        co_return;
    _menuOpen = false;
    update();
    bool ok = false;
    // An invalid answer converts to 0, which would pick the first entry; `ok` and isValid() keep
    // that out. The range is checked against the entries as they are after the wait.
    const int index = chosen.toInt(&ok);
    if (chosen.isValid() && ok && index >= 0 && index < _settings.entries.size())
        choose(_settings.entries.at(index).value);
}

void SettingsDropDown::choose(const QVariant &value) {
    QPointer<SettingsDropDown> self(this);
    // Copied because the callback may delete this drop-down and with it the stored function. The
    // value is set first, so a callback that reads the control finds the new one. Picking the
    // current entry again is reported too.
    auto onChanged = _settings.onChanged;
    setValue(value);
    if (onChanged)
        onChanged(value);
}

// ---- spinner, field

QWidget *settingsSpinner(double size, SettingsColor color) { return new SettingsSpinnerArc(size, std::move(color)); }

DesktopTextField *settingsField(const QString &text, const SettingsFieldOptions &o) {
    DesktopFieldDecorationOptions d;
    d.labelText = o.label;
    d.hintText = o.hint;
    d.prefixIcon = o.prefixIcon;
    auto *field = new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), d));
    QFont f = field->edit()->font();
    f.setPixelSize(scaledTextPixels(13));
    field->edit()->setFont(f);
    // Set before the signals are connected, so the initial text does not reach `onChanged`.
    field->setText(text);
    if (o.clearButton) {
        // The button's function holds a guarded pointer and does nothing once the field is gone.
        QPointer<DesktopTextField> guard(field);
        auto *clear = settingsIconButton(QStringLiteral("x"), QStringLiteral("清空"), [guard] {
            if (guard)
                guard->setText(QString());
        }, 16);
        clear->setObjectName(QStringLiteral("SettingsFieldClear"));
        clear->setVisible(!text.isEmpty());
        SettingsFieldEnd::attach(field, {clear});
        // Runs for typed and for set text alike. The property is read on each change, so
        // setSettingsFieldClearable() takes effect without a new connection.
        QObject::connect(field, &DesktopTextField::textChanged, clear, [clear, field](const QString &t) {
            clear->setVisible(!t.isEmpty() && !field->property("settingsNoClear").toBool());
        });
    }
    if (o.onChanged)
        QObject::connect(field, &DesktopTextField::textChanged, field, o.onChanged);
    return field;
}

// ---- wrap layout

SettingsWrapLayout::SettingsWrapLayout(QWidget *parent, int spacing, int runSpacing, bool alignEnd)
    : QLayout(parent), _spacing(spacing), _runSpacing(runSpacing), _alignEnd(alignEnd) {
    // arrange() fills the whole rectangle it is given and reads no margins, so they are set to
    // zero here.
    setContentsMargins(0, 0, 0, 0);
}

SettingsWrapLayout::~SettingsWrapLayout() {
    // QLayout leaves its items to the derived class. Deleting a widget's item does not delete the
    // widget, which belongs to its parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void SettingsWrapLayout::addItem(QLayoutItem *item) { _items.append(item); }

// Qt walks a layout by counting up until it gets null, so an index past the end must return null
// instead of failing.
QLayoutItem *SettingsWrapLayout::itemAt(int index) const { return index >= 0 && index < _items.size() ? _items.at(index) : nullptr; }

QLayoutItem *SettingsWrapLayout::takeAt(int index) {
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

// Uses the same line breaking as the real placing, with `apply` off, so the height promised is the
// height used.
int SettingsWrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize SettingsWrapLayout::minimumSize() const {
    QSize size;
    // Items can wrap down to one a line, so the layout needs no more width than its widest
    // minimum.
    for (const QLayoutItem *item : _items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

QSize SettingsWrapLayout::sizeHint() const {
    int w = 0, h = 0;
    for (const QLayoutItem *item : _items) {
        if (item->isEmpty())
            continue;
        // Asks for everything on one line: widths of 50 and 70 with a spacing of 8 give 128.
        w += (w ? _spacing : 0) + item->sizeHint().width();
        h = std::max(h, item->sizeHint().height());
    }
    return QSize(w, h);
}

void SettingsWrapLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int SettingsWrapLayout::arrange(const QRect &rect, bool apply) const {
    // Lines first, then each line placed (from its end when aligned so).
    QList<QList<QLayoutItem *>> lines{{}};
    // The width used on the current line. With 200 available, a spacing of 8 and three items of
    // 90, two reach 188; the third would need 286 and starts a new line.
    int x = 0;
    for (QLayoutItem *item : _items) {
        // Hidden widgets count as empty and leave no gap.
        if (item->isEmpty())
            continue;
        // An item wider than the row is cut to the row's width, and a row of no width still gives
        // it 1 pixel. The two passes below must use the same formula, or the lines would not match
        // their breaks.
        const int w = std::min(item->sizeHint().width(), std::max(1, rect.width()));
        // A line takes at least one item whatever its width, so no empty line appears before a
        // wide one.
        if (!lines.last().isEmpty() && x + _spacing + w > rect.width()) {
            lines.append(QList<QLayoutItem *>());
            x = 0;
        }
        x += (lines.last().isEmpty() ? 0 : _spacing) + w;
        lines.last().append(item);
    }
    int y = rect.y();
    for (const QList<QLayoutItem *> &line : lines) {
        if (line.isEmpty())
            continue;
        int lineWidth = 0, lineHeight = 0;
        for (QLayoutItem *item : line) {
            lineWidth += (lineWidth ? _spacing : 0) + std::min(item->sizeHint().width(), std::max(1, rect.width()));
            lineHeight = std::max(lineHeight, item->sizeHint().height());
        }
        // QRect's right edge is inclusive, so 1 is added before the line's width is taken off.
        int left = _alignEnd ? rect.right() + 1 - lineWidth : rect.x();
        for (QLayoutItem *item : line) {
            const int w = std::min(item->sizeHint().width(), std::max(1, rect.width()));
            // Items get the full height of their line, so those of different heights share the
            // same top and bottom.
            if (apply)
                item->setGeometry(QRect(left, y, w, lineHeight));
            left += w + _spacing;
        }
        y += lineHeight + _runSpacing;
    }
    // Takes off the spacing after the last line: two lines of 30 with 6 between them give 66. With
    // no items the result would be negative and becomes 0.
    return std::max(0, y - rect.y() - _runSpacing);
}

// ---- confirmation

QCoro::Task<bool> settingsConfirmDanger(QWidget *context, QString title, QString message, QString confirmText) {
    // The texts are coroutine parameters by value and are copied again into the builder, so
    // neither depends on strings that the caller may drop during the wait.
    std::function<QWidget *()> build = [title, message, confirmText]() -> QWidget * {
        auto *dialog = new DesktopConfirmDialog(title, message, confirmText, {.danger = true});
        dialog->setObjectName(QStringLiteral("SettingsConfirmDialog"));
        dialog->confirmButton()->setStyleBuilder(
            [](const DesktopTheme &c) { return settingsButtonStyle(c, SettingsButtonKind::dangerFilled); });
        return dialog;
    };
    const QVariant answer = co_await showDesktopDialog(context, build, true);
    // Only a real bool that is true confirms. The type is checked because QVariant would also turn
    // other values, such as non-empty text, into true.
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

void setSettingsFieldClearable(DesktopTextField *field, bool clearable) {
    // Stored on the field for the text handler in settingsField(), which would otherwise show the
    // button again with the next letter. The visibility is then brought up to date at once.
    field->setProperty("settingsNoClear", !clearable);
    if (auto *clear = field->findChild<DesktopButton *>(QStringLiteral("SettingsFieldClear")))
        clear->setVisible(clearable && !field->text().isEmpty());
}

DesktopTextField *settingsBoundField(DesktopTextController *controller, const SettingsFieldOptions &options) {
    DesktopTextField *field = settingsField(controller->text(), options);
    QObject::connect(field, &DesktopTextField::textChanged, controller, [controller](const QString &text) {
        // The comparison on both sides ends the echo: a change goes field, controller, field, and
        // stops there because the texts are equal. It also spares the field a setText() that could
        // move the cursor during typing.
        if (controller->text() != text)
            controller->setText(text);
    });
    QObject::connect(controller, &DesktopTextController::textChanged, field, [field](const QString &text) {
        if (field->text() != text)
            field->setText(text);
    });
    return field;
}

std::function<bool(const QUrl &)> &settingsUrlOpener() {
    // Created on first use and returned by reference, so assigning to the result replaces the
    // opener for all later calls.
    static std::function<bool(const QUrl &)> opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

void attachSettingsFieldButtons(DesktopTextField *field, QList<DesktopButton *> buttons) {
    SettingsFieldEnd::attach(field, std::move(buttons));
}

// ---- toasts

QStringList &SettingsToast::shown() {
    // One list for the whole program, returned by reference so that callers can read or empty it.
    static QStringList texts;
    return texts;
}

namespace {
QLabel *settingsToastLabel(const QString &text) {
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("SettingsToast"));
    label->setStyleSheet(
        QStringLiteral("background: rgba(40,40,40,235); color: white; border-radius: 8px; padding: 8px 14px;"));
    label->setMaximumWidth(520);
    // With wrapping and the maximum width in place, adjustSize() gives the label its final size,
    // so it must come after both.
    label->setWordWrap(true);
    label->adjustSize();
    return label;
}
} // namespace

void SettingsToast::show(QWidget *context, const QString &text) {
    // Recorded before the overlay is looked up, so a text is listed even when there is nowhere to
    // show it.
    shown().append(text);
    ui::ToastOverlay *overlay = ui::ToastOverlay::of(context);
    if (!overlay)
        return;
    overlay->showToast(settingsToastLabel(text), std::chrono::milliseconds(2500));
}

QWidget *SettingsToast::showLoading(QWidget *context, const QString &text) {
    shown().append(text);
    ui::ToastOverlay *overlay = ui::ToastOverlay::of(context);
    if (!overlay)
        return nullptr;
    QLabel *label = settingsToastLabel(text);
    // The long time is an upper limit; the caller normally ends the toast by giving the returned
    // label to remove(). Null comes back when there is no overlay.
    overlay->showToast(label, std::chrono::minutes(10));
    return label;
}

void SettingsToast::remove(QWidget *toast) {
    // Accepts null, so the result of showLoading() can be passed on without a check.
    if (toast)
        toast->deleteLater();
}

SettingsPainted::SettingsPainted(QWidget *parent) : QWidget(parent) {
    // Gives widgets that paint themselves from the current theme their repaint when it changes.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

SettingsAdaptiveRow::SettingsAdaptiveRow(int below, int spacing, QWidget *parent)
    : QWidget(parent), _box(new QBoxLayout(QBoxLayout::LeftToRight, this)), _below(below) {
    _box->setContentsMargins(0, 0, 0, 0);
    _box->setSpacing(spacing);
}

void SettingsAdaptiveRow::addWidget(QWidget *widget, int stretch, Qt::Alignment alignment) {
    _box->addWidget(widget, stretch, alignment);
}

void SettingsAdaptiveRow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Below the limit the children stand in a column: with a limit of 500, a width of 499 stacks
    // them and 500 puts them side by side.
    const bool column = width() < _below;
    // Changing the direction starts a new layout, so it is done only when the limit is crossed and
    // not at each resize.
    if (column == _column)
        return;
    _column = column;
    _box->setDirection(column ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void scrollSettingsWidgetIntoSight(QScrollArea *scroll, QWidget *widget) {
    QPointer<QWidget> shown(widget);
    QPointer<QScrollArea> view(scroll);
    // Holds guarded pointers, because it runs from later events when the widget or the scroll area
    // may be gone.
    const auto reveal = [shown, view] {
        if (!shown || !view || !view->widget())
            return;
        QWidget *content = view->widget();
        if (QLayout *layout = content->layout())
            layout->activate();
        view->ensureWidgetVisible(shown, 0, 24);
    };
    // Waits one turn of the event loop, so changes the caller makes right after this call are part
    // of the layout.
    QTimer::singleShot(0, scroll, [reveal, view] {
        if (!view)
            return;
        reveal();
        // Texts that wrap once they know their width make the content taller on the next
        // turns: the widget is kept in sight while that layout settles.
        auto *settling = new QObject(view);
        // The connection lives as long as `settling`, which goes after 500 ms. From then on a
        // content that grows no longer pulls the view back from where the user has scrolled.
        QObject::connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, settling, reveal);
        QTimer::singleShot(500, settling, [settling] { settling->deleteLater(); });
    });
}

} // namespace zorv
