/*
 * Shows the model configuration in use as a small chip and lets the user change it from a popup
 * menu. build() makes the single content widget again from the controller's state: a ring, a chip
 * that leads to the settings, or a chip that opens the menu. openMenu() puts the card from
 * buildMenuCard() above that chip, and each row closes the menu before it hands the choice to the
 * controller as a task nobody waits for. The chip, popup and card are held in QPointers, so a
 * widget deleted elsewhere reads as null here. The callbacks guard the view and the controller the
 * same way, because either may be gone when they run.
 */
#include "features/ai/ui/model_selector/model_selector_view.h"
#include "moc_model_selector_view.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/model_selector/model_selector_controller.h"
#include "features/ai/ui/shared/composer_popup.h"
#include "kit/progress/composer_progress_ring.h"
#include "features/ai/ui/shared/composer_selector_chip.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {
namespace {

// Has to hold the two text lines paintEvent() places at fixed offsets: the box is 44 high after
// its 1 pixel insets, and the subtitle ends 23 + 16 = 39 below its top.
constexpr int kModelRowHeight = 46;
constexpr int kModelMenuWidth = 240;

// One row of the model menu: the check mark, the name and the provider line under it. Tab and
// the arrows, Home, End, Page Up and Page Down reach the rows (kept in view), and Space or Enter
// chooses one as a click does; the keyboard starts on the chosen one.
class ModelMenuRow : public QWidget {
public:
    ModelMenuRow(QString icon, QString title, QString subtitle, bool selected, bool accentIcon, std::function<void()> onTap,
                 int height, QWidget *parent = nullptr)
        : QWidget(parent), _icon(std::move(icon)), _title(std::move(title)), _subtitle(std::move(subtitle)), _selected(selected),
          _accentIcon(accentIcon), _onTap(std::move(onTap)) {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(height);
        setObjectName(QStringLiteral("ModelMenuRow"));
        setProperty("title", _title);
        // Marks the row where the keyboard starts. buildMenuCard() sets the same property on the
        // first row when no entry is selected.
        setProperty("zorvInitialFocus", selected);
        makeKeyboardTappable(this, [this] { tap(); }, 7);
    }
    const QString &title() const { return _title; }
    const QString &subtitle() const { return _subtitle; }
    bool selected() const { return _selected; }
    const QString &icon() const { return _icon; }
    // Runs a copy of the callback, because the callback closes the menu and that can destroy this
    // row together with _onTap. The copy keeps the captured entry alive until the call returns.
    void tap() {
        if (_onTap) {
            const std::function<void()> onTap = _onTap;
            onTap();
        }
    }

protected:
    void enterEvent(QEnterEvent *) override {
        _hovered = true;
        update();
    }
    void leaveEvent(QEvent *) override {
        _hovered = false;
        update();
    }
    // Only a left button released inside the row chooses it, so dragging off the row before
    // letting go cancels the click.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            tap();
    }
    // Moves the focus among the rows of the whole card and stops at both ends: Up on the first row
    // and Down on the last stay where they are. With a page of 7 rows, Page Up from index 3 gives
    // max(0, 3 - 7) = 0. Other keys go on to QWidget.
    void keyPressEvent(QKeyEvent *e) override {
        const QList<ModelMenuRow *> rows = menuRows();
        const qsizetype at = rows.indexOf(this);
        qsizetype to = -1;
        const qsizetype page = std::max<qsizetype>(1, pageRows());
        switch (e->key()) {
        case Qt::Key_Up: to = std::max<qsizetype>(0, at - 1); break;
        case Qt::Key_Down: to = std::min(rows.size() - 1, at + 1); break;
        case Qt::Key_Home: to = 0; break;
        case Qt::Key_End: to = rows.size() - 1; break;
        case Qt::Key_PageUp: to = std::max<qsizetype>(0, at - page); break;
        case Qt::Key_PageDown: to = std::min(rows.size() - 1, at + page); break;
        default: QWidget::keyPressEvent(e); return;
        }
        e->accept();
        // A row missing from menuRows(), as a disabled one is, has at = -1 and moves nothing.
        if (at >= 0 && to >= 0 && to < rows.size())
            rows[to]->setFocus(Qt::TabFocusReason);
    }
    void focusInEvent(QFocusEvent *e) override {
        QWidget::focusInEvent(e);
        update();
        // In view inside the list once it is laid out (the first focus comes as the menu opens).
        QPointer<ModelMenuRow> self(this);
        // The row is the timer's context object, so the call is dropped if the menu is destroyed
        // before the event loop gets to it.
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            // Scrolls only the nearest scroll area around the row. The "添加新配置" row sits in the
            // card outside the list's scroll area, so it has no list to scroll.
            for (QWidget *p = self->parentWidget(); p; p = p->parentWidget())
                if (auto *scroll = qobject_cast<QScrollArea *>(p)) {
                    scroll->ensureWidgetVisible(self, 0, 0);
                    break;
                }
        });
    }
    void focusOutEvent(QFocusEvent *e) override {
        QWidget::focusOutEvent(e);
        update();
    }
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &c = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The highlight is inset from the row, and all positions below are taken from this box, so
        // a change to the insets moves the icon and the text too.
        const QRectF box = QRectF(rect()).adjusted(6, 1, -6, -1);
        if (_selected || _hovered || hasFocus()) {
            p.setPen(Qt::NoPen);
            // The selected tint wins over the hover colour, so hovering or focusing the chosen row
            // does not change its fill.
            p.setBrush(_selected ? DesktopLayoutTokens::primarySoft(c, 0.10) : DesktopLayoutTokens::neutralSurfaceHoverColor(c));
            p.drawRoundedRect(box, 7, 7);
        }
        const QColor accent = DesktopLayoutTokens::primaryColor(c);
        const QColor iconColor = (_selected || _accentIcon) ? accent : DesktopLayoutTokens::neutralMutedColor(c);
        LucideIconRenderer::paint(p, QRectF(box.left() + 8, box.center().y() - 8, 16, 16),
                                  {.name = _icon, .size = 16, .color = iconColor});
        const double textLeft = box.left() + 32;
        // Width left for text before it is elided: in a 240 wide row the box runs from 6 to 234,
        // the text starts at 38 and 234 - 8 - 38 = 188 remains.
        const double room = box.right() - 8 - textLeft;
        QFont title = font();
        title.setPixelSize(scaledTextPixels(13));
        title.setWeight(_selected ? QFont::DemiBold : QFont::Normal);
        p.setFont(title);
        p.setPen(DesktopLayoutTokens::neutralTextColor(c));
        // Without a subtitle the title is centred over the full height. Entry rows always have
        // one, since rowSubtitle() never returns an empty text.
        if (_subtitle.isEmpty()) {
            p.drawText(QRectF(textLeft, box.top(), room, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetricsF(title).elidedText(_title, Qt::ElideRight, room));
            return;
        }
        p.drawText(QRectF(textLeft, box.top() + 5, room, 18), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(title).elidedText(_title, Qt::ElideRight, room));
        QFont small = font();
        small.setPixelSize(scaledTextPixels(11));
        p.setFont(small);
        p.setPen(DesktopLayoutTokens::neutralMutedColor(c));
        p.drawText(QRectF(textLeft, box.top() + 23, room, 16), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(small).elidedText(_subtitle, Qt::ElideRight, room));
    }

private:
    // The menu's rows top to bottom.
    QList<ModelMenuRow *> menuRows() const {
        // The search starts from the card, not from the row's parent, because the last row is not
        // inside the list. The window is the fallback when no ancestor carries the card's name.
        QWidget *card = window();
        for (QWidget *p = parentWidget(); p; p = p->parentWidget())
            if (p->objectName() == QLatin1String("ModelSelectorMenu")) {
                card = p;
                break;
            }
        // By name: the row has no meta-object of its own, so a cast would take every widget.
        QList<ModelMenuRow *> rows;
        // The static_cast below relies on the object name alone, so no other widget in the card
        // may be called "ModelMenuRow".
        for (QWidget *w : card->findChildren<QWidget *>(QStringLiteral("ModelMenuRow")))
            if (w->isEnabled())
                rows.append(static_cast<ModelMenuRow *>(w));
        return rows; // in the order made: the list's rows, then "添加新配置"
    }
    // Rows a page of the list holds.
    int pageRows() const {
        // Counts whole rows in the visible part of the list: a viewport 360 high with rows 46 high
        // gives 7. A row outside a scroll area gets 1, so Page Up there moves a single row.
        for (QWidget *p = parentWidget(); p; p = p->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(p))
                return std::max(1, scroll->viewport()->height() / std::max(1, height()));
        return 1;
    }

    QString _icon, _title, _subtitle;
    // Fixed when the row is made. A changed selection shows because build() replaces an open menu,
    // not because rows are updated.
    bool _selected, _accentIcon;
    std::function<void()> _onTap;
    bool _hovered = false;
};

// The surface behind the rows, which paints its own rounded background and outline from the
// current theme on each repaint.
class ModelMenuCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &c = currentDesktopTheme();
        const PopupMenuShape shape = DesktopLayoutTokens::popupMenuShape(c);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(shape.sideColor, shape.sideWidth));
        p.setBrush(DesktopLayoutTokens::neutralBackgroundColor(c));
        // The half pixel inset keeps the outline, which is drawn centred on the edge, from being
        // cut off at the widget's border.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), shape.radius, shape.radius);
    }
};

} // namespace

ModelSelectorView::ModelSelectorView(ModelSelectorController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ModelSelectorView"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The chip may be narrower than its size hint but does not stretch to fill a wide row.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// The popup is tracked by a pointer and is not part of this view's layout, so it is closed here
// and does not stay open over a view that is gone.
ModelSelectorView::~ModelSelectorView() { closeMenu(); }

// The cast rests on the constructor, which accepts no other controller type. The result can be
// null, which build() and openMenu() check for.
ModelSelectorController *ModelSelectorView::selectorController() const {
    return static_cast<ModelSelectorController *>(controller());
}

QString ModelSelectorView::providerIcon(AIProviderType type) {
    switch (type) {
    case AIProviderType::openai: return QStringLiteral("sparkles");
    case AIProviderType::anthropic: return QStringLiteral("brain");
    case AIProviderType::ollama: return QStringLiteral("monitor");
    case AIProviderType::deepseek: return QStringLiteral("chart-no-axes-combined");
    }
    // Reached only by a value outside the four cases, which then looks like openai. The switch has
    // no default, so a compiler can warn about a new enumerator that has no case.
    return QStringLiteral("sparkles");
}

QString ModelSelectorView::providerDisplayName(AIProviderType type) {
    switch (type) {
    case AIProviderType::openai: return QStringLiteral("OpenAI");
    case AIProviderType::anthropic: return QStringLiteral("Anthropic");
    case AIProviderType::ollama: return QStringLiteral("Ollama");
    case AIProviderType::deepseek: return QStringLiteral("DeepSeek");
    }
    return QStringLiteral("OpenAI");
}

// A missing model and an empty one are treated alike and leave out the provider too. A deepseek
// entry with the model "m1" gives "DeepSeek - m1".
QString ModelSelectorView::rowSubtitle(const AIConfigInfo &entry) {
    if (!entry.model || entry.model->isEmpty())
        return QStringLiteral("未指定");
    return providerDisplayName(entry.providerType) + QStringLiteral(" - ") + *entry.model;
}

QString ModelSelectorView::shownState() const { return _state; }

// Asks the popup whether it is open, since the pointers can still be set after it was closed by
// something other than closeMenu().
QWidget *ModelSelectorView::menuCard() const { return _menu && _menu->isOpen() ? _menuCard.data() : nullptr; }

void ModelSelectorView::build() {
    ModelSelectorController *c = selectorController();
    if (!c)
        return;
    // The keyboard stays on the chip made again (a load, a choice elsewhere).
    // (Through a load's progress ring too, which takes no keyboard.)
    const bool hadFocus = (_content && _content->hasFocus()) || (_focusPending && !QApplication::focusWidget());
    _focusPending = false;
    delete _content.data();
    const bool compact = c->simplified;
    const int h = compact ? 26 : 32;
    QWidget *content = nullptr;
    // An open menu is not closed in this state. If it is still open when the entries arrive, the
    // last branch makes it again from the new list.
    if (c->isLoading()) {
        _state = QStringLiteral("loading");
        content = new ComposerProgressRing(h, 14, this);
    } else if (c->configs.isEmpty()) {
        _state = QStringLiteral("empty");
        QPointer<ModelSelectorController> controller(c);
        QPointer<ModelSelectorView> self(this);
        content = new ComposerSelectorChip({.icon = QStringLiteral("settings"),
                                            .text = QStringLiteral("未配置"),
                                            .trailingIcon = QStringLiteral("arrow-right"),
                                            .height = h,
                                            .bordered = !compact,
                                            .error = !compact,
                                            .onTap = [controller, self] {
                                                if (controller)
                                                    fireAndForget(controller->openSettings(self));
                                            }},
                                           this);
        // With no entries left, a menu still open would offer configurations that are gone.
        closeMenu();
    } else {
        _state = QStringLiteral("menu");
        // Falls back to the first entry, so the chip can name a configuration while no row in the
        // menu is checked.
        const std::optional<AIConfigInfo> shown = c->selectedConfig();
        QPointer<ModelSelectorView> self(this);
        content = new ComposerSelectorChip({.icon = providerIcon(shown ? shown->providerType : AIProviderType::openai),
                                            .text = shown ? shown->name : QString(),
                                            .trailingIcon = QStringLiteral("chevron-down"),
                                            .height = h,
                                            .bordered = !compact,
                                            .maxTextWidth = 160,
                                            .onTap = [self] {
                                                if (self)
                                                    self->openMenu();
                                            }},
                                           this);
        // An open menu follows the list.
        if (menuCard()) {
            // The old rows hold copies of the old entries, so the menu is made again, not updated.
            // The new chip must be in the layout and set as _trigger before openMenu(), which
            // returns at once without a trigger and places the popup by it.
            closeMenu();
            _trigger = content;
            layout()->addWidget(content);
            _content = content;
            openMenu();
            return;
        }
    }
    content->setObjectName(QStringLiteral("ModelSelectorContent"));
    layout()->addWidget(content);
    _content = content;
    // Null in the other two states, which makes openMenu() do nothing there.
    _trigger = _state == QLatin1String("menu") ? content : nullptr;
    // The ring takes no Tab focus, so a focused chip that turns into a ring ends in the else
    // branch and sets _focusPending. The build that brings the chip back then gives it the
    // keyboard.
    if (hadFocus && isVisible() && (content->focusPolicy() & Qt::TabFocus)) {
        // A child added to a layout already on screen is still hidden at this point and could not
        // take the focus yet.
        content->show();
        content->setFocus(Qt::OtherFocusReason);
    } else {
        _focusPending = hadFocus;
    }
}

// Makes a new card without a parent at each call, so the caller has to hand it on, as openMenu()
// does to the popup.
QWidget *ModelSelectorView::buildMenuCard() {
    ModelSelectorController *c = selectorController();
    auto *card = new ModelMenuCard;
    card->setObjectName(QStringLiteral("ModelSelectorMenu"));
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 6, 0, 6);
    outer->setSpacing(0);
    auto *scroll = new QScrollArea(card);
    // The rows take the keyboard, not the view around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    QPointer<ModelSelectorController> controller(c);
    QPointer<ModelSelectorView> self(this);
    // The keyboard starts on the chosen row, else on the first.
    QWidget *firstRow = nullptr;
    bool anySelected = false;
    for (const AIConfigInfo &entry : c->configs) {
        // Compared by uuid. Without a selected uuid no row is checked, and the first row gets the
        // keyboard below.
        const bool selected = c->selectedConfigUuid && *c->selectedConfigUuid == entry.uuid;
        anySelected = anySelected || selected;
        rows->addWidget(new ModelMenuRow(selected ? QStringLiteral("circle-check") : QStringLiteral("circle"), entry.name,
                                         rowSubtitle(entry), selected, false,
                                         [self, controller, entry] {
                                             // Closing comes first, so a build() caused by the
                                             // choice finds no open menu to make again. The entry
                                             // is captured by value and stays valid if the
                                             // controller's list changes while the menu is open.
                                             if (self)
                                                 self->closeMenu();
                                             if (controller)
                                                 fireAndForget(controller->onConfigSelected(entry));
                                         },
                                         kModelRowHeight, list));
        firstRow = firstRow ? firstRow : rows->itemAt(rows->count() - 1)->widget();
    }
    if (!anySelected && firstRow)
        firstRow->setProperty("zorvInitialFocus", true);
    scroll->setWidget(list);
    // Only the list stretches and scrolls. The divider and the "添加新配置" row stay outside it and
    // remain visible however long the list is.
    outer->addWidget(scroll, 1);
    outer->addWidget(new DesktopMenuDivider(card));
    outer->addWidget(new ModelMenuRow(QStringLiteral("circle-plus"), QStringLiteral("添加新配置"), QString(), false, true,
                                      [self, controller] {
                                          if (self)
                                              self->closeMenu();
                                          if (controller)
                                              fireAndForget(controller->openSettings(self));
                                      },
                                      36, card));
    // Each entry counts 48, its row plus the spacing: 3 entries give 144, 7 give 336, and from 8
    // on the 360 limit holds.
    const int listHeight = std::min(360, int(c->configs.size()) * (kModelRowHeight + 2));
    // As high as its rows up to the limit, lower in a small window (the list scrolls).
    card->setFixedWidth(std::max(kModelMenuWidth, 180));
    // Adds 9 for the divider, 36 for the last row and 12 for the two outer margins, so 3 entries
    // make a card 201 high and the limit is 417.
    card->setMaximumHeight(listHeight + 9 + 36 + 12);
    card->resize(card->width(), card->maximumHeight());
    return card;
}

// Does nothing without a trigger, and closes a menu already open, so the view has one menu at
// most.
void ModelSelectorView::openMenu() {
    if (!_trigger || !selectorController())
        return;
    closeMenu();
    QWidget *card = buildMenuCard();
    _menuCard = card;
    ComposerPopupPlacement placement = composerPopupAbove(_trigger, this);
    // The popup gets the card's full height as a fixed answer, whatever size it passes in: 240 by
    // 201 for 3 entries.
    const QSizeF size(card->width(), card->maximumHeight());
    placement.size = [size](QSizeF) { return size; };
    _menu = showComposerPopup(this, card, std::move(placement));
}

// May be called when nothing is open, and is also called from a row's own callback, which is why
// tap() works on a copy.
void ModelSelectorView::closeMenu() {
    if (_menu)
        _menu->close();
    _menu = nullptr;
    _menuCard = nullptr;
}

} // namespace zorv
