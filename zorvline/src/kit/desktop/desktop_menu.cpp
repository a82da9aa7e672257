/*
 * Builds menus in two forms: position menus that open at a point and answer with a value, and the
 * styled rows, icons and hover helpers of anchored menus. For a position menu, showDesktopMenu
 * wraps a card of rows in a host, gives the host to the window's popup overlay and suspends until
 * the popup closes. The card owns the highlighted index; rows report the pointer to it and read it
 * back when painting, while the host forwards keys to it, so pointer and keyboard share one
 * highlight. A release on a row, or an activating key, closes the popup with that entry's value.
 * The host recomputes the card's place on each resize.
 */
#include "kit/desktop/desktop_menu.h"
#include "moc_desktop_menu.cpp"
#include "kit/theme/text_scale.h"

#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/menu_keys.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/popup_stack.h"

#include <QApplication>
#include <QPointer>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zorv {
namespace {

constexpr double kMenuRowPadding = 10;
constexpr double kMenuIconSize = 18;
constexpr double kMenuIconGap = 10;
constexpr double kMenuScreenPadding = 8;

// One entry of an open position menu; its card says whether it is highlighted.
class PopupMenuRow : public QWidget {
public:
    // The index counts rows only, dividers left out, and must match the row's place in the card's
    // _rows, since hovered() compares it with currentRow().
    PopupMenuRow(const DesktopPopupMenuEntry &entry, double height, int index, DesktopPopupMenuCard *card)
        : QWidget(card), _entry(entry), _index(index), _card(card) {
        setFixedHeight(int(height));
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        setEnabled(entry.enabled);
        if (entry.enabled)
            setCursor(Qt::PointingHandCursor);
    }
    bool hovered() const { return _card->currentRow() == _index; }
    const DesktopPopupMenuEntry &entry() const { return _entry; }
    double naturalWidth() const {
        const QFontMetricsF fm(rowFont());
        // Fixed parts come to 2 * 10 + 18 + 10 = 48, so a label 100 wide asks for 149. The extra 1
        // keeps fractional text widths from being elided when the card is exactly this wide.
        return 2 * kMenuRowPadding + kMenuIconSize + kMenuIconGap + fm.horizontalAdvance(_entry.label) + 1;
    }

protected:
    static QFont rowFont() {
        QFont f = QApplication::font();
        f.setPixelSize(scaledTextPixels(14));
        return f;
    }
    void enterEvent(QEnterEvent *) override { _card->setCurrentRow(_index); }
    void leaveEvent(QEvent *) override {
        // Clears the highlight only while it is still this row's: the keys may have moved it
        // elsewhere, and the pointer leaving must not wipe that.
        if (_card->currentRow() == _index)
            _card->setCurrentRow(-1);
    }
    // With mouse tracking on, a move without a pressed button takes the highlight back after the
    // keys moved it away from the row under the pointer.
    void mouseMoveEvent(QMouseEvent *) override { _card->setCurrentRow(_index); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A press dragged off the row and released outside chooses nothing, because the row still
        // receives that release but its position falls outside rect().
        if (e->button() == Qt::LeftButton && _entry.enabled && rect().contains(e->position().toPoint()))
            closeDesktopDialog(this, _entry.value);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &theme = currentDesktopTheme();
        // The highlight can sit on a disabled row, as setCurrentRow() does not look at the enabled
        // state, so the fill checks it here.
        if (hovered() && _entry.enabled)
            p.fillRect(rect(), theme.hoverColor());
        // The menu's default text colour applies when the entry has none of its own.
        const QColor menuText = DesktopLayoutTokens::neutralTextColor(theme);
        // The fixed colours of an entry made without a context are the light theme's: on a dark
        // card such an entry takes the theme's colours (a danger one keeps the menu's default).
        DesktopPopupMenuEntry shown = _entry;
        // Only the local copy gets the theme. _entry keeps its empty context, so the next paint
        // decides again if the theme has changed in the meantime.
        if (!shown.context && !shown.danger && theme.isDark())
            shown.context = theme;
        const QColor text = shown.textColor().value_or(menuText);
        const QColor icon = shown.iconColor().value_or(menuText);
        const QRectF inner = QRectF(rect()).adjusted(kMenuRowPadding, 0, -kMenuRowPadding, 0);
        LucideIconRequest r;
        r.name = _entry.icon;
        r.size = kMenuIconSize;
        r.color = icon;
        LucideIconRenderer::paint(p, QRectF(inner.left(), inner.center().y() - kMenuIconSize / 2, kMenuIconSize,
                                            kMenuIconSize), r);
        const QRectF label = inner.adjusted(kMenuIconSize + kMenuIconGap, 0, 0, 0);
        const QFont f = rowFont();
        p.setFont(f);
        p.setPen(text);
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f).elidedText(_entry.label, Qt::ElideRight, label.width()));
    }

private:
    DesktopPopupMenuEntry _entry;
    int _index;
    DesktopPopupMenuCard *_card;
};

} // namespace

// The left and right distances add up to the overlay's width, and top and bottom to its height. In
// an 800 × 600 overlay the local point (300, 200) gives {300, 200, 500, 400}. Without an overlay
// all four are 0.
DesktopMenuPosition DesktopMenuPosition::at(QWidget *context, const QPointF &globalPos) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(context);
    if (!overlay)
        return {};
    const QPointF local = overlay->mapFromGlobal(globalPos);
    return {local.x(), local.y(), overlay->width() - local.x(), overlay->height() - local.y()};
}

// Order matters: an own colour wins only while the entry is enabled, then disabled beats danger.
// An empty result tells the painting row to use the menu's neutral text colour.
std::optional<QColor> DesktopPopupMenuEntry::textColor() const {
    if (enabled && textColour)
        return textColour;
    if (!context) {
        if (!enabled)
            return DesktopPopupMenuColours::disabled;
        if (danger)
            return std::nullopt; // no danger colour without a context: the menu's default text colour
        return DesktopPopupMenuColours::text;
    }
    if (!enabled)
        return colorAtAlpha(DesktopLayoutTokens::neutralFaintColor(*context), 0.58);
    if (danger)
        return context->error;
    return DesktopLayoutTokens::neutralTextColor(*context);
}

// Follows the same order as textColor(); it differs in the plain case, where the icon takes the
// muted colour instead of the text one.
std::optional<QColor> DesktopPopupMenuEntry::iconColor() const {
    if (enabled && iconColour)
        return iconColour;
    if (!context) {
        if (!enabled)
            return DesktopPopupMenuColours::disabled;
        if (danger)
            return std::nullopt;
        return DesktopPopupMenuColours::icon;
    }
    if (!enabled)
        return colorAtAlpha(DesktopLayoutTokens::neutralFaintColor(*context), 0.58);
    if (danger)
        return context->error;
    return DesktopLayoutTokens::neutralMutedColor(*context);
}

DesktopPopupMenuEntry desktopPopupMenuItem(const QString &icon, const QString &label, const QVariant &value,
                                           const DesktopPopupMenuItemOptions &options) {
    // Filled by position, so this list depends on the field order of DesktopPopupMenuEntry. The
    // fields after enabled keep their defaults: no divider height and no own colours.
    return {icon, label, value, options.context, options.danger, options.enabled};
}

// The height must be above 0, since isDivider() tests just that; with 0 the card would build a
// blank disabled row instead.
DesktopPopupMenuEntry desktopPopupMenuDivider(double height) {
    DesktopPopupMenuEntry e;
    e.enabled = false;
    e.dividerHeight = height;
    return e;
}

DesktopPopupMenuCard::DesktopPopupMenuCard(QList<DesktopPopupMenuEntry> entries, DesktopMenuConstraints constraints,
                                           QWidget *parent)
    : QWidget(parent), _entries(std::move(entries)), _constraints(constraints) {
    auto *column = new QVBoxLayout(this);
    const int pad = int(verticalPadding);
    column->setContentsMargins(0, pad, 0, pad);
    column->setSpacing(0);
    for (const DesktopPopupMenuEntry &e : _entries) {
        if (e.isDivider()) {
            auto *divider = new DesktopDivider(int(e.dividerHeight), 1, 10, {}, this);
            divider->setObjectName(QStringLiteral("DesktopPopupMenuDivider"));
            column->addWidget(divider);
            continue;
        }
        // _rows.size() is read before the append, so it is this row's future index. For entry,
        // divider, entry the rows get 0 and 1, although the second one is at 2 in _entries.
        auto *row = new PopupMenuRow(e, _constraints.rowHeight.value_or(DesktopPopupMenuEntry::height),
                                     int(_rows.size()), this);
        _rows.append(row);
        column->addWidget(row);
    }
    // Rows keep no theme colours and read the current theme when they paint; updating the card
    // repaints the children inside it as well.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

QSize DesktopPopupMenuCard::sizeHint() const {
    double natural = 0;
    // The cast holds because the constructor appends nothing but PopupMenuRow to _rows; the header
    // stores plain widgets as the row type is local to this file.
    for (QWidget *r : _rows)
        natural = std::max(natural, static_cast<PopupMenuRow *>(r)->naturalWidth());
    // std::clamp needs its upper bound not below the lower one, so a maxWidth under minWidth gives
    // way to minWidth.
    const double w = std::clamp(natural, _constraints.minWidth, std::max(_constraints.minWidth, _constraints.maxWidth));
    double h = 2 * verticalPadding + _rows.size() * _constraints.rowHeight.value_or(DesktopPopupMenuEntry::height);
    // Ordinary entries add 0 here. Three entries of 36 and a divider of 16 make 2 * 8 + 3 * 36 +
    // 16 = 140.
    for (const DesktopPopupMenuEntry &e : _entries)
        h += e.dividerHeight;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

// Any index outside the rows means no highlight, so callers can pass a failed search's -1 straight
// in. Just the two rows that change are repainted.
void DesktopPopupMenuCard::setCurrentRow(int row) {
    if (row < -1 || row >= _rows.size())
        row = -1;
    if (row == _current)
        return;
    const int before = std::exchange(_current, row);
    if (before >= 0)
        _rows[before]->update();
    if (row >= 0)
        _rows[row]->update();
}

// Works out the target of a movement key first, then treats the key as an activation. Every key
// that returns false here is left to the host's default handling.
bool DesktopPopupMenuCard::handleKey(QKeyEvent *event) {
    QList<bool> enabled;
    for (QWidget *row : std::as_const(_rows))
        enabled.append(static_cast<PopupMenuRow *>(row)->entry().enabled);
    const double rowHeight = _constraints.rowHeight.value_or(DesktopPopupMenuEntry::height);
    // A page is the number of whole rows that fit in the card's present height: 300 / 36 gives 8.
    // The test avoids dividing by a zero row height.
    const int pageRows = rowHeight > 0 ? int(height() / rowHeight) : 1;
    if (const std::optional<int> to = ui::menuKeyTarget(*event, _current, enabled, pageRows)) {
        setCurrentRow(*to);
        return true;
    }
    if (ui::isMenuActivateKey(*event)) {
        // indexOf gives -1 when no entry is enabled, which setCurrentRow() takes as no highlight.
        // The key is still reported as taken, as it is on a highlighted disabled row, which does
        // not close the menu.
        if (_current < 0)
            setCurrentRow(int(enabled.indexOf(true))); // nothing chosen yet: the first entry is highlighted
        else if (enabled.value(_current))
            closeDesktopDialog(this, static_cast<PopupMenuRow *>(_rows[_current])->entry().value);
        return true;
    }
    return false;
}

void DesktopPopupMenuCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &c = currentDesktopTheme();
    const PopupMenuShape shape = DesktopLayoutTokens::popupMenuShape(c);
    // A pen is centred on its outline, so the rectangle moves in by half the line width to keep
    // the whole border inside the widget.
    const double half = shape.sideWidth / 2;
    p.setPen(QPen(shape.sideColor, shape.sideWidth));
    p.setBrush(DesktopLayoutTokens::neutralBackgroundColor(c));
    p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), shape.radius, shape.radius);
}

// For a point at (700, 100) in an 800 × 600 layer, a 200 × 140 menu would end at 900, past 792. It
// flips to 800 - 100 - 200 = 500, so its right edge meets the point, while y stays 100.
QPointF desktopMenuTopLeft(const DesktopMenuPosition &position, const QSizeF &menu, const QSizeF &layer) {
    // Start at the position's top-left corner; when the menu would leave the layer, end
    // at the corner on the other side; then keep it 8 inside the layer's edges.
    double x = position.left;
    if (x + menu.width() > layer.width() - kMenuScreenPadding)
        x = layer.width() - position.right - menu.width();
    double y = position.top;
    if (y + menu.height() > layer.height() - kMenuScreenPadding)
        y = layer.height() - position.bottom - menu.height();
    // The inner max keeps the clamp's bounds in order when the menu is larger than the layer; the
    // menu then starts at 8 and runs over the far edge.
    x = std::clamp(x, kMenuScreenPadding, std::max(kMenuScreenPadding, layer.width() - kMenuScreenPadding - menu.width()));
    y = std::clamp(y, kMenuScreenPadding, std::max(kMenuScreenPadding, layer.height() - kMenuScreenPadding - menu.height()));
    return {x, y};
}

namespace {

// The host of a position menu: places the card against the position and paints its shadow.
class DesktopMenuHost : public QWidget {
public:
    DesktopMenuHost(DesktopPopupMenuCard *card, DesktopMenuPosition position)
        : _card(card), _stack(new ui::PopupStack(this)), _position(position) {
        setAttribute(Qt::WA_TranslucentBackground);
        ui::PopupPosition p;
        // A first size only; the host has not been given its own size yet, so resizeEvent() sets
        // the real size and place.
        p.size = QSizeF(card->sizeHint());
        _stack->addPopup(card, p);
        // The shadow is drawn by the host around the card's geometry, so it must be repainted
        // whenever the stack has laid the card out.
        connect(_stack, &ui::PopupStack::laidOut, this, qOverload<>(&QWidget::update));
    }

protected:
    bool event(QEvent *event) override {
        // Tab and Backtab move the highlight like the arrows instead of the focus.
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // QWidget::event would use these keys to move the focus before keyPressEvent() saw
            // them. With Ctrl or Alt held they keep their usual path.
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                keyPressEvent(key);
                return true;
            }
        }
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (_card && _card->handleKey(event)) {
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        _stack->setGeometry(rect());
        QSizeF size = QSizeF(_card->sizeHint()).boundedTo(QSizeF(size_().width() - 2 * kMenuScreenPadding,
                                                                   size_().height() - 2 * kMenuScreenPadding));
        // A layer narrower than 16 would make the bounded size negative; this brings it back to 0
        // before the placement is computed.
        size = size.expandedTo(QSizeF(0, 0));
        ui::PopupPosition p;
        p.size = size;
        p.topLeft = desktopMenuTopLeft(_position, size, size_());
        _stack->setPopupPosition(_card, p);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const DesktopTheme &c = currentDesktopTheme();
        paintBoxShadow(p, QRectF(_card->geometry()), DesktopLayoutTokens::popupRadius,
                       elevationShadow(8, DesktopLayoutTokens::popupShadowColor(c)));
    }

private:
    QSizeF size_() const { return QSizeF(size()); }
    QPointer<DesktopPopupMenuCard> _card;
    ui::PopupStack *_stack;
    DesktopMenuPosition _position;
};

} // namespace

QCoro::Task<QVariant> showDesktopMenu(QWidget *context, QList<DesktopPopupMenuEntry> entries,
                                      DesktopMenuPosition position, DesktopMenuConstraints constraints) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(context);
    // An invalid value is also what a dismissed menu answers, so callers can't tell the two apart.
    // Entries need valid values of their own to be recognised as chosen.
    if (!overlay)
        co_return QVariant();
    auto *card = new DesktopPopupMenuCard(std::move(entries), constraints);
    auto *host = new DesktopMenuHost(card, position);
    ui::PopupWindowWidget *popup = overlay->showPopup(host, true); // transparent barrier: a click outside dismisses
    ui::PopupClosed closed = popup->whenClosed();
    QVariant chosen = co_await closed;
    co_return chosen;
}

// ---- anchored menus ----

DesktopButtonStyle desktopMenuItemStyle(const DesktopTheme &context, bool danger, double width) {
    return DesktopLayoutTokens::popupMenuItemStyle(context, width, danger, 36);
}

ui::MenuStyle desktopMenuPanelStyle(const DesktopTheme &context, double width) {
    return DesktopLayoutTokens::popupMenuPanelStyle(context, width);
}

DesktopButton *desktopMenuItem(const QString &icon, const QString &label, std::function<void()> onPressed,
                               bool danger, double width) {
    DesktopButton::Settings s;
    s.icon = icon;
    s.label = label;
    s.iconSize = 18;
    s.iconGap = 10;
    s.onPressed = std::move(onPressed);
    // The style is a function of the theme, not a finished style, and captures danger and width by
    // value because it outlives this call.
    s.style = [danger, width](const DesktopTheme &c) { return desktopMenuItemStyle(c, danger, width); };
    return new DesktopButton(std::move(s));
}

LucideIcon *desktopMenuIcon(const QString &icon, std::optional<QColor> color) {
    return new LucideIcon(icon, 18, color);
}

DesktopMenuText::DesktopMenuText(const QString &label, QWidget *parent) : DesktopText(label, parent) {
    setMaxLines(1);
}

DesktopMenuDivider::DesktopMenuDivider(QWidget *parent) : DesktopDivider(9, 1, 10, {}, parent) {}

namespace {

class DesktopSubmenuHoverOpener : public QObject {
public:
    DesktopSubmenuHoverOpener(QObject *parent, ui::CustomMenuController *controller)
        : QObject(parent), _controller(controller) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // A move too: a row that came up under the resting pointer gets no enter.
        if ((event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) && _controller && !_controller->isOpen())
            _controller->open();
        return false;
    }

private:
    QPointer<ui::CustomMenuController> _controller;
};

// The row the pointer is on holds the keyboard, as in desktop menus: the arrow keys, Enter and
// Escape start from it.
class DesktopMenuRowHoverFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Enter && event->type() != QEvent::MouseMove)
            return false;
        auto *row = static_cast<QWidget *>(watched);
        // Moves arrive repeatedly, so a row that already has the focus is left alone; disabled
        // rows and rows of an inactive window don't take it.
        if (!row->hasFocus() && row->isEnabled() && row->isActiveWindow())
            row->setFocus(Qt::MouseFocusReason);
        return false;
    }
};

} // namespace

void toggleAnchoredMenu(ui::CustomMenuController *controller) {
    if (!controller)
        return;
    if (controller->isOpen()) {
        controller->close();
        return;
    }
    // The menu is opened first and the keyboard handed to its anchor afterwards; a controller
    // without an anchor just opens.
    controller->open();
    if (ui::CustomMenuAnchor *anchor = controller->anchor())
        anchor->holdKeyboard();
}

void openSubmenuOnHover(QWidget *row, ui::CustomMenuController *controller) {
    // The row is the filter's parent, so the filter lives exactly as long as the row. Each call
    // adds another filter, so call it once per row.
    row->installEventFilter(new DesktopSubmenuHoverOpener(row, controller));
}

void focusMenuRowOnHover(QWidget *row) { row->installEventFilter(new DesktopMenuRowHoverFocus(row)); }

} // namespace zorv
