/*
 * Builds the floating bar that sets colour, font family and font size for the text being edited,
 * and keeps its controls in step with that text. The bar holds no style of its own: refresh() and
 * update() call the target callback afresh, so they act on whatever is edited at that moment. A
 * dot, a menu entry or the colour dialog leads to update(), which writes the style to the target,
 * calls refresh() and hands the focus back. Closing a menu or the dialog without a choice only
 * returns the focus.
 */
#include "zorv_draw/infinite_canvas/text_edit_toolbar.h"

#include <algorithm>

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/infinite_canvas/text_editing_target.h"
#include "zorv_draw/ui/color_dot.h"
#include "zorv_draw/ui/color_picker_dialog.h"
#include "zorv_draw/ui/ui_icons.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>

#include <cmath>

namespace zorv::draw {

QRectF TextEditToolbar::placeOver(double centreX, double boxTop, double viewWidth) {
    // Only the horizontal place is clamped. A view narrower than the bar takes 0, because
    // std::clamp needs a lower bound no greater than the upper one. The bar's bottom edge ends 8
    // above the box: a boxTop of 100 puts it at 92.
    double left = centreX - kWidth / 2.0;
    left = viewWidth >= kWidth ? std::clamp(left, 0.0, viewWidth - kWidth) : 0.0;
    return QRectF(left, boxTop - 8 - kHeight, kWidth, kHeight);
}

namespace {
// The style sheet in toolbarMenuButton() repeats this colour as #374151, so change both together.
constexpr Argb kToolbarInk = 0xFF374151;
// The keys and family names are matched as literals in familyKey(). An entry added here needs a
// branch there too, or its text shows as Sans.
const struct {
    const char *key;
    const char *label;
    const char *family; // none for the default
} kFamilies[] = {{"sans", "Sans", nullptr}, {"serif", "Serif", "Times New Roman"}, {"mono", "Mono", "Consolas"}};

QToolButton *toolbarMenuButton(QWidget *parent, const QString &tooltip) {
    auto *b = new QToolButton(parent);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setLayoutDirection(Qt::RightToLeft); // the arrow after the label
    b->setIcon(lucideIcon(QStringLiteral("chevron-down"), QColor::fromRgba(kToolbarInk), 18, parent->devicePixelRatioF()));
    b->setIconSize(QSize(18, 18));
    b->setAutoRaise(true);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setFixedHeight(32);
    // The chevron icon stands in for the menu indicator, which is hidden here so that two arrows
    // don't appear.
    b->setStyleSheet(QStringLiteral("QToolButton { color: #374151; padding: 0 2px; border: none; }"
                                    " QToolButton::menu-indicator { image: none; width: 0; }"));
    return b;
}
} // namespace

TextEditToolbar::TextEditToolbar(InfiniteCanvasController *controller,
                                 std::function<std::unique_ptr<AbstractTextEditingTarget>()> target,
                                 std::function<void()> onRestoreFocus, QWidget *parent)
    : QFrame(parent), _controller(controller), _target(std::move(target)), _onRestoreFocus(std::move(onRestoreFocus)) {
    setObjectName(QStringLiteral("TextEditToolbar"));
    setFixedSize(kWidth, kHeight);
    setStyleSheet(QStringLiteral("#TextEditToolbar { background: white; border-radius: 6px; border: 1px solid #E5E7EB; }"));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    setGraphicsEffect(shadow);

    // One row that scrolls sideways when it does not fit.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row grow to the full width of the viewport, so the stretch at its end can keep the
    // controls to the left.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setGeometry(1, 1, kWidth - 2, kHeight - 2);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(0);
    for (const Argb c : kColors) {
        auto *dot = new ColorDot(c, false, 13, row);
        connect(dot, &ColorDot::tapped, this, [this, c] { update(c, std::nullopt, std::nullopt); });
        layout->addWidget(dot);
        layout->addSpacing(4);
        _dots.append(dot);
    }
    _custom = new QToolButton(row);
    _custom->setToolTip(QStringLiteral("Custom color"));
    _custom->setAccessibleName(QStringLiteral("Custom color"));
    _custom->setAutoRaise(true);
    _custom->setFixedSize(32, 32);
    _custom->setIconSize(QSize(20, 20));
    _custom->setIcon(lucideIcon(QStringLiteral("palette"), QColor::fromRgba(kToolbarInk), 20, devicePixelRatioF()));
    connect(_custom, &QToolButton::clicked, this, [this] { showColorPicker(); });
    layout->addWidget(_custom);
    auto *divider = new QFrame(row);
    divider->setFixedSize(1, 20);
    divider->setStyleSheet(QStringLiteral("background: #E5E7EB;"));
    layout->addSpacing(4);
    layout->addWidget(divider);
    layout->addSpacing(4);

    _size = toolbarMenuButton(row, QStringLiteral("Font size"));
    _sizeMenu = new QMenu(_size);
    for (const double s : kFontSizes) {
        QAction *a = _sizeMenu->addAction(QString::number(int(s)));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, s] {
            _menuChose = true;
            update(std::nullopt, std::nullopt, s);
        });
    }
    _size->setMenu(_sizeMenu);
    layout->addWidget(_size);
    layout->addSpacing(8);

    _family = toolbarMenuButton(row, QStringLiteral("Font family"));
    _familyMenu = new QMenu(_family);
    for (const auto &f : kFamilies) {
        QAction *a = _familyMenu->addAction(QString::fromLatin1(f.label));
        a->setCheckable(true);
        a->setData(QString::fromLatin1(f.key));
        // An empty std::nullopt in update() means "leave the family alone", so the default entry
        // has to pass cleared() to remove a family already set.
        const Nullable<QString> family = f.family ? Nullable<QString>(QString::fromLatin1(f.family)) : cleared<QString>();
        connect(a, &QAction::triggered, this, [this, family] {
            _menuChose = true;
            update(std::nullopt, family, std::nullopt);
        });
    }
    _family->setMenu(_familyMenu);
    layout->addWidget(_family);
    layout->addStretch(1);
    // A menu closed without a choice gives the focus back; a choice does so through update().
    for (QMenu *menu : {_sizeMenu, _familyMenu}) {
        menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 36px; padding: 6px 24px; }"));
        // Choosing an entry: the flag is reset here, hiding queues the check, the entry sets the
        // flag, and the queued check then does nothing. Pressing Escape leaves the flag false, so
        // the check restores the focus.
        connect(menu, &QMenu::aboutToShow, this, [this] { _menuChose = false; });
        connect(menu, &QMenu::aboutToHide, this, [this] {
            QPointer<TextEditToolbar> self(this);
            // The choice is triggered after the menu hides.
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self && !self->_menuChose && self->_onRestoreFocus)
                        self->_onRestoreFocus();
                },
                Qt::QueuedConnection);
        });
    }
    // The scroll area takes ownership of the row, which was created without a parent.
    scroll->setWidget(row);
    // Comes last because refresh() uses the dots, both buttons and both menus without null checks.
    refresh();
}

TextEditToolbar::~TextEditToolbar() = default;

// The comparison is strict, so on a tie the size listed first wins: between 16 and 20, a size of
// 18 gives whichever comes earlier in kFontSizes.
double TextEditToolbar::nearestFontSize(double size) {
    double best = kFontSizes[0];
    for (const double s : kFontSizes) {
        if (std::fabs(s - size) < std::fabs(best - size))
            best = s;
    }
    return best;
}

// The match is exact. An unset family, or one such as "Arial" that no entry offers, counts as
// sans.
QString TextEditToolbar::familyKey(const std::optional<QString> &family) {
    if (family == u"Times New Roman")
        return QStringLiteral("serif");
    if (family == u"Consolas")
        return QStringLiteral("mono");
    return QStringLiteral("sans");
}

// Without a target the default style is shown. setChecked() doesn't emit triggered, so ticking
// entries here can't loop back into update().
void TextEditToolbar::refresh() {
    const std::unique_ptr<AbstractTextEditingTarget> target = _target ? _target() : nullptr;
    const TextStyle style = target ? target->style() : TextStyle();
    const Argb color = style.color.value_or(kBlack);
    for (ColorDot *dot : std::as_const(_dots))
        dot->setSelected(dot->color() == color);
    const double nearest = nearestFontSize(style.fontSize.value_or(24));
    // Entries are found by their text, so this must be written the same way as the labels made in
    // the constructor, which holds for whole-number sizes.
    const QString sizeText = QString::number(std::lround(nearest));
    _size->setText(sizeText);
    for (QAction *a : _sizeMenu->actions())
        a->setChecked(a->text() == sizeText);
    const QString key = familyKey(style.fontFamily);
    for (QAction *a : _familyMenu->actions()) {
        // Each entry is set explicitly, since a click toggles a checkable action: choosing the
        // ticked one again unticks it until this runs.
        a->setChecked(a->data().toString() == key);
        if (a->isChecked())
            _family->setText(a->text());
    }
}

// An argument left as std::nullopt keeps that part of the style, so each control changes one
// property. The target must still be the text element or shape label the canvas is editing,
// otherwise nothing changes and the focus stays where it is.
void TextEditToolbar::update(std::optional<Argb> color, Nullable<QString> fontFamily, std::optional<double> fontSize) {
    CanvasController *canvas = _controller ? _controller->canvas() : nullptr;
    const std::unique_ptr<AbstractTextEditingTarget> target = _target && canvas ? _target() : nullptr;
    // The edit may have ended meanwhile.
    if (!target || (target->id() != canvas->editingTextElementId() && target->id() != canvas->editingShapeLabelElementId()))
        return;
    target->updateStyle(color, std::move(fontFamily), fontSize);
    refresh();
    if (_onRestoreFocus)
        _onRestoreFocus();
}

// The coroutine is suspended while the dialog is open, and the toolbar may be destroyed meanwhile.
// After the co_await, members are reached only through the guarded pointer.
QCoro::Task<> TextEditToolbar::showColorPicker() {
    QPointer<TextEditToolbar> self(this);
    const std::unique_ptr<AbstractTextEditingTarget> target = _target ? _target() : nullptr;
    const Argb initial = target ? target->style().color.value_or(kBlack) : kBlack;
    const std::optional<Argb> picked =
        co_await ColorPickerDialog::pick(this, initial, ColorPickerDialog::textToolbarPresets(), ColorPickerTexts::textToolbar());
    // A toolbar hidden in the meantime drops the picked colour and leaves the focus alone.
    if (!self || !self->isVisible())
        co_return;
    if (!picked) {
        if (self->_onRestoreFocus)
            self->_onRestoreFocus();
        co_return;
    }
    // update() fetches the target again instead of using the one read before the dialog opened.
    self->update(*picked, std::nullopt, std::nullopt);
}

} // namespace zorv::draw
