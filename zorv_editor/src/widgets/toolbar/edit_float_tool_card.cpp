/*
 * Draws the floating toolbar as a strip of toggle rows that scrolls sideways, built from the
 * button list derived from the edit controller. sync compares a fresh list with the last one and
 * either updates the toggles or rebuilds the rows; taps lead to a palette, the "more" menu or the
 * edit controller. _buttons, _rows and _cells match index for index, a cell being the row itself
 * or, for a colour button, the popup that holds it. Popup callbacks check the edit controller's
 * alive token before they use it.
 */
#include "zorv_editor/widgets/edit_float_tool_card.h"

#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/default_colors.h"
#include "zorv_ui/app_color.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_editor/widgets/popup/vertical_popup.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/toggle_item.h"
#include "zorv_editor/widgets/zorv_edit_widget.h"


#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QWheelEvent>
#include <QScrollBar>
#include <QScrollArea>

#include <memory>

namespace zorv::editor {
namespace {

constexpr int kFloatToolButton = 30;
constexpr QRgb kPaletteShadow = 0xFF9E9E9E;
constexpr QRgb kPaletteEmptyIcon = 0xFFF44336;

QColor floatToolSurface(bool dark) { return dark ? QColor(0xFF1E1E1E) : QColor(0xFFFFFFFF); }
QColor floatToolHover(bool dark) {
    QColor c = dark ? QColor(0xFF3A3A3A) : QColor(0xFFE3E3E3);
    // Set separately, because QColor built from a QRgb ignores its alpha byte and is opaque.
    c.setAlphaF(0.6f);
    return c;
}

// Lucide icons drawn in a colour: the SVG's currentColor replaced.
void paintFloatToolIcon(QPainter &p, const QString &name, const QRectF &box, const QColor &color) {
    // One renderer for each pair of name and colour, kept until the program ends, so an SVG is
    // read and parsed once rather than at every paint. The icon "ban" in the empty cell's red has
    // the key "ban|#fff44336".
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    const QString key = name + u'|' + color.name(QColor::HexArgb);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QFile file(QStringLiteral(":/zorv_editor/icons/%1.svg").arg(name));
        // Stays null when the file can't be opened. The null is cached too, so a missing icon
        // draws nothing and isn't looked up again.
        std::shared_ptr<QSvgRenderer> renderer;
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray svg = file.readAll();
            // The colour is written as #rrggbb, the form SVG takes, so its alpha is left out.
            svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
            renderer = std::make_shared<QSvgRenderer>(svg);
        }
        it = cache.insert(key, renderer);
    }
    if (*it && (*it)->isValid())
        (*it)->render(&p, box);
}

// A button's face: hover fill, then the icon (or the phone's text) in its colour.
class FloatToolFace : public QWidget {
public:
    // The face keeps its own copy of the button, made at the rebuild. The toggle's value and the
    // hover state are read from the row at each paint, and stateChanged triggers that paint.
    FloatToolFace(ui::ToggleItem *row, FloatToolButton button, std::function<bool()> open, bool dark)
        : _row(row), _button(std::move(button)), _open(std::move(open)), _dark(dark) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(row, &ui::ToggleItem::stateChanged, this, qOverload<>(&QWidget::update));
    }
    // rebuild fixes the row to this size. A text gets 12 of room on each side, so an advance of 40
    // gives 64 x 30; an icon button is 30 square.
    QSize sizeHint() const override {
        if (!_button.text.isEmpty())
            return QSize(fontMetrics().horizontalAdvance(_button.text) + 24, kFloatToolButton);
        return QSize(kFloatToolButton, kFloatToolButton);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The open function is empty for buttons without a palette. For the others the fill stays
        // while the palette is open, even after the pointer has left.
        if (_row->hovered() || (_open && _open()))
            p.fillRect(rect(), floatToolHover(_dark));
        // The toggle flag is needed as well as the value, because a tap flips the row's value even
        // on a button that isn't a toggle.
        const QColor color = _button.toggle && _row->value() ? ui::appColor().primary() : ui::appColor().textColor();
        if (!_button.text.isEmpty()) {
            p.setPen(color);
            p.drawText(rect(), Qt::AlignCenter, _button.text);
            return;
        }
        // An inset of 6 on each side leaves the icon a square of 18 in a button of 30.
        paintFloatToolIcon(p, _button.icon, QRectF(rect()).adjusted(6, 6, -6, -6), color);
    }

private:
    ui::ToggleItem *_row;
    FloatToolButton _button;
    std::function<bool()> _open;
    bool _dark;
};

// One palette cell: its colour 1 inside its edge (or the red "none" icon), grey border on hover.
class PaletteCellFace : public QWidget {
public:
    PaletteCellFace(ui::ToggleItem *row, std::optional<quint32> color) : _row(row), _color(color) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(row, &ui::ToggleItem::stateChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // In a cell of 25 this leaves a square of 23, so the hover border runs around the colour
        // without covering it.
        const QRectF inner = QRectF(rect()).adjusted(1, 1, -1, -1);
        // fromRgba keeps the alpha of the palette entry. An entry without a value stands for no
        // colour and gets the icon.
        if (_color)
            p.fillRect(inner, QColor::fromRgba(*_color));
        else
            paintFloatToolIcon(p, QStringLiteral("ban"), inner.adjusted(4, 4, -4, -4), QColor(kPaletteEmptyIcon));
        if (_row->hovered()) {
            p.setPen(QPen(QColor(kPaletteShadow), 1));
            p.setBrush(Qt::NoBrush);
            // The half-pixel inset puts the pen of 1 exactly on the outermost pixels, so the
            // border stays sharp.
            p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

private:
    ui::ToggleItem *_row;
    std::optional<quint32> _color;
};

// The palette panel: white, radius 4, a grey shadow of blur 2, 63 cells in rows of nine.
class PalettePanel : public QWidget {
public:
    PalettePanel(std::function<void(int)> choose) {
        setObjectName(QStringLiteral("FloatToolPalette"));
        setFixedSize(int(EditFloatToolCard::kPaletteWidth), int(EditFloatToolCard::kPaletteHeight));
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setSpacing(4);
        // The list's order matters: a cell passes on its index, not its colour, and that index is
        // what the edit controller receives.
        const auto &colors = defaultColors();
        for (int i = 0; i < int(colors.size()); ++i) {
            const std::optional<quint32> color = colors[std::size_t(i)];
            ui::ToggleItem::Settings s;
            s.builder = [color](ui::ToggleItem *row) { return new PaletteCellFace(row, color); };
            s.onTap = [choose, i](QWidget *) { choose(i); };
            auto *cell = new ui::ToggleItem(std::move(s), this);
            cell->setObjectName(QStringLiteral("PaletteCell%1").arg(i));
            cell->setFixedSize(25, 25); // (270 - 2 x 4 - 8 x 4) / 9 rounded down: the grid bounds the 30 square
            // Index 20 lands in row 2, column 2, both counted from zero.
            grid->addWidget(cell, i / 9, i % 9);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor shadow(kPaletteShadow);
        shadow.setAlphaF(0.5f);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        // The shadow is drawn first and the white panel over it, ending 1.5 above the bottom, so
        // the grey shows mainly along the lower edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, 0), 4, 4);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0, -0.5, -1.5), 4, 4);
    }
};

// A "more" menu row: its icon and text in the medium body text colour.
class FloatToolMenuFace : public QWidget {
public:
    FloatToolMenuFace(QString icon, QString text) : _icon(std::move(icon)), _text(std::move(text)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = ui::appColor().textColor();
        // Centred vertically: in a height of 40 the icon of 18 starts at 11. The text starts at
        // 28, which leaves a gap of 10 after the icon.
        paintFloatToolIcon(p, _icon, QRectF(0, (height() - 18) / 2.0, 18, 18), color);
        p.setPen(color);
        p.drawText(QRectF(28, 0, width() - 28, height()), Qt::AlignLeft | Qt::AlignVCenter, _text);
    }

private:
    QString _icon;
    QString _text;
};

// The card's row of buttons: scrolls sideways when the card is narrower than its buttons (a
// small window); the wheel's vertical turns scroll it too. No bars: the card stays one row.
class FloatToolStrip : public QScrollArea {
public:
    explicit FloatToolStrip(QWidget *parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("FloatToolScroll"));
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The strip keeps its own width, which is what gives the hidden scroll bar a range when
        // the card is narrower.
        setWidgetResizable(false);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
    }

protected:
    void wheelEvent(QWheelEvent *event) override {
        const QPoint delta = event->angleDelta();
        // A sideways movement takes precedence; the vertical one is used only when there is none.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar *bar = horizontalScrollBar();
        // With nothing to scroll the event is ignored, so a parent can use it.
        if (bar->maximum() <= 0) {
            event->ignore();
            return;
        }
        // A usual wheel notch of 120 moves the strip by 30, the width of one icon button. The
        // scroll bar keeps the value within its range.
        bar->setValue(bar->value() - step / 4);
        // Accepted even at either end of the strip, so the page behind doesn't start to scroll
        // there.
        event->accept();
    }
};

} // namespace

// _layout is built on _strip, so _strip must stay declared before it in the class. The strip has
// no parent until setWidget hands it to the scroll area.
EditFloatToolCard::EditFloatToolCard(YsEditController *controller, bool dark, QWidget *parent)
    : QWidget(parent), _controller(controller), _dark(dark), _scroll(new FloatToolStrip(this)), _strip(new QWidget),
      _layout(new QHBoxLayout(_strip)) {
    _strip->setObjectName(QStringLiteral("FloatToolStrip"));
    // Without a fill of its own, the strip lets the card's painted background show through.
    _strip->setAutoFillBackground(false);
    // The layout holds the strip at its size hint, however narrow the card becomes.
    _layout->setSizeConstraint(QLayout::SetFixedSize);
    _scroll->setWidget(_strip);
    setObjectName(QStringLiteral("EditFloatToolCard"));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    // The stored list is still empty here, so any buttons at all differ from it in number and lead
    // to a full rebuild.
    sync(dark);
}

// Taken from the row's layout, not from the scroll area, so the card asks for room for all its
// buttons.
QSize EditFloatToolCard::sizeHint() const { return _layout->sizeHint(); }

QScrollArea *EditFloatToolCard::strip() const { return _scroll; }

void EditFloatToolCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _scroll->setGeometry(rect());
}

// Returns null when the current list has no button of this kind. The pointer is good only until
// the next rebuild.
ui::ToggleItem *EditFloatToolCard::button(FloatToolButtonKind kind) const {
    for (std::size_t i = 0; i < _buttons.size(); ++i)
        if (_buttons[i].kind == kind)
            return _rows[i];
    return nullptr;
}

// Any kind other than fontColor is looked up as the background palette, so callers should pass
// only the two colour kinds.
bool EditFloatToolCard::isPaletteOpen(FloatToolButtonKind kind) const {
    auto *popup = qobject_cast<VerticalPopupWidget *>(kind == FloatToolButtonKind::fontColor ? _fontPalette : _bgPalette);
    return popup && popup->controller()->isShowing();
}

// Wraps a row in a popup that shows the palette. The row must already have its fixed size, since
// the popup copies it.
QWidget *EditFloatToolCard::makePalettePopup(FloatToolButtonKind kind, ui::ToggleItem *row) {
    VerticalPopupWidget::Settings settings;
    settings.width = kPaletteWidth;
    settings.height = kPaletteHeight;
    // The row already exists and is just handed over. The popup makes itself its parent, so
    // deleting the popup deletes the row too.
    settings.buttonBuilder = [row](QWidget *, PopupPortalController *) { return row; };
    YsEditController *controller = _controller;
    // The edit controller is held as a plain pointer, and this token tells whether it still exists
    // when a colour is chosen.
    const std::weak_ptr<int> alive = controller->aliveToken();
    QPointer<EditFloatToolCard> self(this);
    settings.popupBuilder = [kind, controller, alive, self](QWidget *, PopupPortalController *portal) -> QWidget * {
        // Setting a colour may lead to a rebuild that removes this popup, so the portal is guarded
        // and tested again before it is hidden.
        QPointer<PopupPortalController> guard(portal);
        return new PalettePanel([kind, controller, alive, guard](int index) {
            if (!alive.expired()) {
                if (kind == FloatToolButtonKind::fontColor)
                    controller->setTextColor(index);
                else
                    controller->setBackgroundColor(index);
            }
            if (guard)
                guard->hide();
        });
    };
    auto *popup = new VerticalPopupWidget(std::move(settings), this);
    popup->setFixedSize(row->size());
    // The button shows whether its palette is open.
    connect(popup->controller(), &PopupPortalController::showingChanged, this, [self] {
        // A face asks for the palette's state only while painting, and opening a palette is no
        // state change of its row, so the faces are repainted from here.
        if (self)
            self->update();
        if (self)
            for (const auto &r : self->_rows)
                if (r && r->content())
                    r->content()->update();
    });
    return popup;
}

// Brings the card in line with the edit controller and the theme. Nothing happens when both are
// unchanged, so it can be called often.
void EditFloatToolCard::sync(bool dark) {
    auto buttons = EditFloatToolController::buildFloatToolButton(*_controller);
    if (buttons == _buttons && dark == _dark)
        return;
    // A change of theme forces a rebuild because the faces hold a copy of the dark flag. The size
    // is compared before std::equal, which would otherwise read past the end of a shorter list.
    const bool sameKinds = dark == _dark && buttons.size() == _buttons.size() &&
                           std::equal(buttons.begin(), buttons.end(), _buttons.begin(),
                                      [](const FloatToolButton &a, const FloatToolButton &b) { return a.kind == b.kind; });
    _dark = dark;
    _buttons = std::move(buttons);
    if (sameKinds) {
        // The kinds and their order are unchanged, so the indexes still fit the rows. Updating in
        // place keeps open palettes and hover states, which a rebuild would lose.
        for (std::size_t i = 0; i < _buttons.size(); ++i)
            if (_rows[i] && _buttons[i].toggle)
                _rows[i]->setConfigurationValue(_buttons[i].value);
        return;
    }
    rebuild();
}

void EditFloatToolCard::rebuild() {
    // Old rows go on the next turn: a rebuild may come from one of their own taps.
    for (const auto &cell : _cells)
        if (cell) {
            // Deletion is delayed, so the old cell is hidden and taken out of the layout now;
            // otherwise it would show beside the new ones until then.
            cell->hide();
            _layout->removeWidget(cell);
            cell->deleteLater();
        }
    _cells.clear();
    _rows.clear();
    for (std::size_t i = 0; i < _buttons.size(); ++i) {
        // A copy, because the builder below keeps it beyond this loop and _buttons is replaced at
        // the next sync.
        const FloatToolButton b = _buttons[i];
        ui::ToggleItem::Settings s;
        s.value = b.value;
        const FloatToolButtonKind kind = b.kind;
        std::function<bool()> open;
        if (kind == FloatToolButtonKind::fontColor || kind == FloatToolButtonKind::bgColor)
            open = [this, kind] { return isPaletteOpen(kind); };
        const bool dark = _dark;
        s.builder = [b, open, dark](ui::ToggleItem *row) { return new FloatToolFace(row, b, open, dark); };
        // The toggle has flipped its value when the tap arrives.
        s.onTap = [this, i](QWidget *) {
            // The index is looked up in the current lists when the tap arrives. An old row lives
            // on until the next turn, and the list may be shorter by then.
            if (i < _buttons.size() && i < _rows.size())
                tap(_buttons[i], _rows[i]);
        };
        auto *row = new ui::ToggleItem(std::move(s), this);
        row->setObjectName(QStringLiteral("FloatToolButton"));
        row->setProperty("icon", b.icon.isEmpty() ? b.text : b.icon);
        // A row without content falls back to the icon button's square of 30.
        row->setFixedSize(row->content() ? row->content()->sizeHint() : QSize(kFloatToolButton, kFloatToolButton));
        _rows.push_back(row);
        QWidget *cell = row;
        // The open function is set only for the two colour kinds, so it also tells which rows need
        // a palette.
        if (open) {
            // A colour button carries its palette: a vertical popup below (or above) it.
            cell = makePalettePopup(kind, row);
            (kind == FloatToolButtonKind::fontColor ? _fontPalette : _bgPalette) = cell;
        }
        _cells.push_back(cell);
        _layout->addWidget(cell);
    }
    // The order matters: the layout computes its size, the strip takes it, and only then can the
    // card adjust to a hint read from that layout. updateGeometry tells a surrounding layout about
    // the new hint.
    _layout->activate();
    _strip->adjustSize();
    adjustSize();
    updateGeometry();
}

// The button refers into _buttons, which a sync during one of these calls would replace, so each
// case returns without reading it again. The row's value is already the new state, and that is
// what the edit controller receives.
void EditFloatToolCard::tap(const FloatToolButton &button, ui::ToggleItem *row) {
    switch (button.kind) {
    case FloatToolButtonKind::fontColor:
    case FloatToolButtonKind::bgColor: togglePalette(button.kind); return;
    case FloatToolButtonKind::more: showMoreMenu(); return;
    default: EditFloatToolController::onButtonTap(*_controller, button.kind, row ? row->value() : false); return;
    }
}

// Toggling also closes an open palette, because the panel's watcher ignores presses on its own
// button.
void EditFloatToolCard::togglePalette(FloatToolButtonKind kind) {
    if (auto *popup = qobject_cast<VerticalPopupWidget *>(kind == FloatToolButtonKind::fontColor ? _fontPalette : _bgPalette))
        popup->controller()->toggle();
}

// The panel's card while the palette shows; null when it is closed or closing.
QWidget *EditFloatToolCard::paletteFor(FloatToolButtonKind kind) const {
    auto *popup = qobject_cast<VerticalPopupWidget *>(kind == FloatToolButtonKind::fontColor ? _fontPalette : _bgPalette);
    return popup ? popup->panel() : nullptr;
}

void EditFloatToolCard::showMoreMenu() {
    // The button is missing when the current list has no "more" kind, and the menu then has
    // nothing to attach to.
    ui::ToggleItem *anchor = button(FloatToolButtonKind::more);
    if (!anchor)
        return;
    YsEditController *controller = _controller;
    // The menu can outlive the edit controller, so its entries test this token before they use the
    // plain pointer.
    const std::weak_ptr<int> alive = controller->aliveToken();
    QList<ui::DropMenu> items;
    for (const FloatToolMenuEntry &entry : EditFloatToolController::contextMenuEntries()) {
        ui::DropMenu item;
        const QString icon = entry.icon;
        const QString text = entry.text;
        item.child = [icon, text]() -> QWidget * {
            auto *face = new FloatToolMenuFace(icon, text);
            face->setObjectName(QStringLiteral("FloatToolMenuEntry"));
            face->setProperty("text", text);
            return face;
        };
        const FloatToolButtonKind action = entry.action;
        item.onTap = [controller, alive, action](QWidget *context) {
            // The menu is closed before the action runs, so the row's context isn't needed once
            // the action has changed things.
            ui::hideDropMenu(context);
            if (!alive.expired())
                EditFloatToolController::onButtonTap(*controller, action);
        };
        items.push_back(std::move(item));
    }
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(anchor);
    if (!overlay)
        return;
    ui::DropMenuWidget::Settings settings;
    settings.anchorRect = ui::anchorOf(anchor);
    settings.items = std::move(items);
    settings.width = 160;
    settings.itemHeight = 40;
    settings.alignment = Alignment::bottomLeft;
    ui::PopupWindowWidget *popup = overlay->showPopup(new ui::DropMenuWidget(std::move(settings)), true);
    // The editor keeps it, so that it goes with the editor (a page closed while it is open).
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *view = qobject_cast<ZorvEditWidget *>(w)) {
            // The search goes up the parents and stops at the nearest editor, so just one of them
            // keeps the popup.
            view->keepPopup(popup);
            break;
        }
}

void EditFloatToolCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // On a white page the white card needs an edge: a faint hairline inside its bounds.
    if (_dark)
        p.setPen(Qt::NoPen);
    else
        p.setPen(QPen(QColor(0, 0, 0, 36), 1));
    p.setBrush(floatToolSurface(_dark));
    // The half-pixel inset keeps the hairline of 1 inside the card and on whole pixels along its
    // straight edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

} // namespace zorv::editor
