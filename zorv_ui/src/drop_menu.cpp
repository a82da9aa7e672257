/*
 * Runs a cascading menu as a chain of levels held in three parallel lists: the items, the anchor
 * rectangle and the opening row of each level. Pointer and key handlers change those lists first,
 * and syncCards() then removes or builds card widgets in a PopupStack until there is one per
 * level. Hover opens a child level through a queued call guarded by a request number, while keys
 * open it at once. Row highlights are not stored but worked out at paint time from the lists, the
 * key position and the toggle's state. The free functions at the end put such a menu, or custom
 * content, into the PopupOverlay and suspend until the popup closes.
 */
#include "zorv_ui/drop_menu.h"

#include "zorv_ui/popup_card_painter.h"
#include "zorv_ui/app_color.h"
#include "zorv_ui/menu_keys.h"
#include "zorv_ui/toggle_item.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zorv::ui {
namespace {

constexpr double kDropCardRadius = 4;
constexpr double kDropCardElevation = 1;
constexpr int kDropListPadding = 4;      // around the rows inside a level's scroll view
constexpr int kDropChildLevelMargin = 4; // horizontal inner margin of levels below the first
constexpr int kDropRowPadding = 8;
constexpr int kDropRowGap = 8;
constexpr double kDropRowRadius = 5;
constexpr int kDropChevronSize = 16;

// The content of one row: the item's view and, when it opens a level, the forward chevron.
// Painted and placed by hand: a menu has many rows and each must be cheap to make.
class DropMenuRowContent : public QWidget {
public:
    // The callback is asked on every paint and its answer is not kept, so whoever changes that
    // answer must also call update() on this widget. Both parts may be null; those given become
    // children of this widget and are owned by it.
    DropMenuRowContent(std::function<bool()> highlighted, QWidget *child, QWidget *trailing, bool chevron,
                       bool enabled)
        : _highlighted(std::move(highlighted)), _child(child), _trailing(trailing), _chevron(chevron) {
        setObjectName(QStringLiteral("DropMenuRowContent"));
        // A disabled item's chevron takes the hint colour.
        _chevronColour = enabled ? appColor().textColor() : appColor().hintColor();
        setProperty("chevron", chevron);
        setProperty("chevronColour", _chevronColour);
        for (QWidget *part : {child, trailing}) {
            if (part) {
                part->setParent(this);
                part->setEnabled(enabled);
            }
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        // Space is handed out from the right edge inwards. In a row 200 wide with a chevron, right
        // starts at 200 - 8 - 24 = 168; a trailing part 30 wide takes 138 to 168, right drops to
        // 130, and the child gets 122 from x = 8.
        int right = width() - kDropRowPadding - (_chevron ? kDropChevronSize + kDropRowGap : 0);
        if (_trailing) {
            // The trailing part gets no more than its hinted width, and less in a narrow row; the
            // inner max() keeps the width from going negative.
            const int w = std::min(std::max(0, right - kDropRowPadding), _trailing->sizeHint().width());
            _trailing->setGeometry(right - w, 0, w, height());
            right -= w + kDropRowGap;
        }
        if (_child)
            _child->setGeometry(kDropRowPadding, 0, std::max(0, right - kDropRowPadding), height());
    }
    void paintEvent(QPaintEvent *) override {
        const bool highlighted = _highlighted();
        if (!highlighted && !_chevron)
            return; // most rows: nothing of their own to draw
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Child widgets paint after their parent, so the translucent tint lies beneath the text.
        if (highlighted) {
            QColor c = appColor().primary();
            c.setAlphaF(0.2f);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(rect()), kDropRowRadius, kDropRowRadius);
        }
        if (_chevron) {
            const double s = kDropChevronSize;
            // The square sits in the room that resizeEvent() keeps free, so the two must use the
            // same constants. In a 200 by 40 row it starts at (176, 12), and the line runs (182,
            // 16), (186, 20), (182, 24).
            const QPointF o(width() - kDropRowPadding - s, (height() - s) / 2);
            p.setPen(QPen(_chevronColour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            const QPointF points[] = {o + QPointF(s * 0.375, s * 0.25), o + QPointF(s * 0.625, s * 0.5),
                                      o + QPointF(s * 0.375, s * 0.75)};
            p.drawPolyline(points, 3);
        }
    }

private:
    std::function<bool()> _highlighted;
    QWidget *_child;
    QWidget *_trailing;
    bool _chevron;
    QColor _chevronColour;
};

// A row's plain text, elided to the room it gets.
class DropMenuText : public QWidget {
public:
    explicit DropMenuText(QString text) : _text(std::move(text)) {
        setObjectName(QStringLiteral("DropMenuText"));
        // The mouse is left to the widgets behind the text, so the label never becomes a hover or
        // press target of its own.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString text() const { return _text; }
    // The hint is the full text width; when the layout gives less, paintEvent() shortens the text.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(_text), fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // Only the enabled state picks the colour group, so the text does not switch to the
        // inactive colours when the window loses activation.
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeading,
                   fontMetrics().elidedText(_text, Qt::ElideRight, width()));
    }

private:
    QString _text;
};

} // namespace

// The card of one level: a rounded surface holding a scrolling column of rows.
class DropMenuWidget::LevelCard : public QWidget {
public:
    // The width already includes the list padding, while rowsHeight is the rows alone and gets the
    // padding added in sizeHint(). A width of 200 thus leaves 192 for each row when no scroll bar
    // shows.
    LevelCard(int level, double width, double rowsHeight, std::optional<double> maxHeight, QWidget *parent)
        : QWidget(parent), _level(level), _width(width), _rowsHeight(rowsHeight), _maxHeight(maxHeight) {
        setObjectName(QStringLiteral("DropMenuLevel%1").arg(level));
        setAttribute(Qt::WA_TranslucentBackground);
        auto *outer = new QVBoxLayout(this);
        outer->setSizeConstraint(QLayout::SetNoConstraint); // the stack decides the card's size
        const int inner = level > 0 ? kDropChildLevelMargin : 0;
        outer->setContentsMargins(kPopupCardMargin + inner, kPopupCardMargin, kPopupCardMargin + inner,
                                  kPopupCardMargin);
        outer->setSpacing(0);
        scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFocusPolicy(Qt::NoFocus); // a menu is driven by the pointer; the page keeps the keyboard
        // Lets the column follow the viewport's width, so that rows fill the card instead of
        // staying at their hinted width.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setAutoFillBackground(false);
        column = new QWidget;
        column->setAutoFillBackground(false);
        columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(kDropListPadding, kDropListPadding, kDropListPadding, kDropListPadding);
        columnLayout->setSpacing(0);
        scroll->setWidget(column);
        // setWidget() turns autoFillBackground on for the widget it receives, so it has to be
        // cleared again after that call.
        column->setAutoFillBackground(false); // the card's surface shows through
        outer->addWidget(scroll);
    }

    QSize sizeHint() const override {
        // Three rows of 40 at level 1 with width 200 give a body of 208 by 128, with
        // kPopupCardMargin then added on each side. A maxHeight of 100 cuts the body to 100 and
        // the rows scroll; the cap covers the padding but not the outer margin. Rounding up keeps
        // a fractional row height visible, and rounding down keeps the body within the cap.
        const int bodyWidth = int(_width) + (_level > 0 ? 2 * kDropChildLevelMargin : 0);
        int bodyHeight = int(std::ceil(_rowsHeight)) + 2 * kDropListPadding;
        if (_maxHeight)
            bodyHeight = std::min(bodyHeight, int(std::floor(*_maxHeight)));
        return {bodyWidth + 2 * kPopupCardMargin, bodyHeight + 2 * kPopupCardMargin};
    }

    QScrollArea *scroll;
    QWidget *column;
    QVBoxLayout *columnLayout;
    // In item order: index i here is item i of the same level, which the highlight, key and
    // selection code rely on.
    QList<ToggleItem *> rows;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath body;
        const QRectF r = QRectF(rect()).adjusted(kPopupCardMargin, kPopupCardMargin, -kPopupCardMargin,
                                                 -kPopupCardMargin);
        body.addRoundedRect(r, kDropCardRadius, kDropCardRadius);
        // The shadow goes first, so that the surface covers the part of it lying under the card.
        paintPopupShadow(p, body, kDropCardElevation);
        p.fillPath(body, palette().color(QPalette::Base));
    }

private:
    int _level;
    double _width;
    double _rowsHeight;
    std::optional<double> _maxHeight;
};

// The child is a factory rather than a widget, so the item can be copied freely and each card
// built from it gets a fresh label.
DropMenu DropMenu::text(const QString &label, std::function<void(QWidget *rowContext)> onTap) {
    DropMenu item;
    item.child = [label] { return new DropMenuText(label); };
    item.onTap = std::move(onTap);
    return item;
}

DropMenuWidget::DropMenuWidget(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _stack(new PopupStack(this)) {
    setObjectName(QStringLiteral("DropMenuWidget"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    // Level 0 is the one level without an opening row. A level number indexes all three lists, so
    // they must grow and shrink together, and they have to be filled before syncCards() reads
    // them.
    _levelMenus.push_back(_settings.items);
    _levelRects.push_back(_settings.anchorRect);
    _levelParents.push_back(std::nullopt);
    syncCards();
}

DropMenuWidget::~DropMenuWidget() = default;

// Null for a level out of range and also for a card that was destroyed, since the list holds
// QPointers.
QWidget *DropMenuWidget::levelCard(int level) const {
    return level >= 0 && level < _cards.size() ? _cards.at(level).data() : nullptr;
}

QList<ToggleItem *> DropMenuWidget::rows(int level) const {
    // The cast holds because syncCards() is where cards enter the list, and it takes them from
    // buildCard(), which makes LevelCards.
    auto *card = static_cast<LevelCard *>(levelCard(level));
    return card ? card->rows : QList<ToggleItem *>();
}

// A disabled row is never lit, whatever the pointer or keys do. Otherwise one reason is enough:
// its child level is open, the keys stand on it, or its toggle is on, hovered or pressed.
bool DropMenuWidget::isHighlighted(int level, int row) const {
    if (level < 0 || level >= levelCount() || row < 0 || row >= _levelMenus[level].size())
        return false;
    if (!_levelMenus[level][row].enabled)
        return false;
    // Keeps the path to an open level lit after the pointer has moved on: with level 1 opened from
    // row 2, _levelParents[1] is 2 and row 2 of level 0 stays highlighted.
    const bool opensNextLevel = levelCount() > level + 1 && _levelParents[level + 1] == row;
    if (opensNextLevel)
        return true;
    if (_keyShown && level == _keyLevel && row == _keyRow)
        return true;
    const QList<ToggleItem *> items = rows(level);
    if (row >= items.size())
        return false;
    const ToggleItem *toggle = items[row];
    return toggle->value() || toggle->hovered() || toggle->pressed();
}

PopupPosition DropMenuWidget::levelPosition(int level) const {
    PopupPosition p;
    p.anchorRect = _levelRects.at(level);
    p.keepInBounds = true;
    p.verticalAlignment = VerticalAlignment::top;
    if (level == 0) {
        p.alignment = _settings.alignment.value_or(Alignment::bottomLeft);
        p.fallbackAlignment = _settings.fallbackAlignment.value_or(Alignment::bottomRight);
    } else {
        // Right of the row that opened it, top edges aligned; else left of it. A window too
        // narrow for either side gets the level below the row, so that the row and the ones
        // above it stay in sight instead of being covered.
        const QRectF &row = _levelRects.at(level);
        const double width = levelWidth(level);
        // A stack without a width yet gives no bounds to test, and the level is then placed at the
        // side.
        const double bounds = _stack ? _stack->width() : 0;
        // In a stack 300 wide, a row from 10 to 210 opening a level 200 wide fits on neither side:
        // 210 + 200 exceeds 300 and 10 - 200 is below 0.
        if (bounds > 0 && row.right() + width > bounds && row.left() - width < 0) {
            p.alignment = Alignment::bottomLeft;
            p.fallbackAlignment = Alignment::topLeft;
        } else {
            p.alignment = Alignment::centerRight;
            p.fallbackAlignment = Alignment::centerLeft;
        }
    }
    return p;
}

// The item that opened a level may set that level's width through childrenWidth; otherwise, and
// for level 0, the menu's common width applies.
double DropMenuWidget::levelWidth(int level) const {
    if (level > 0 && level < levelCount()) {
        const std::optional<int> parent = _levelParents.at(std::size_t(level));
        const QList<DropMenu> &above = _levelMenus.at(std::size_t(level - 1));
        if (parent && *parent < above.size() && above.at(*parent).childrenWidth)
            return *above.at(*parent).childrenWidth;
    }
    return _settings.width;
}

// Sums the rows without padding or rounding: heights 40, 40 and 24.5 give 104.5, which sizeHint()
// later rounds up.
double DropMenuWidget::levelHeight(int level) const {
    double height = 0;
    for (const DropMenu &item : _levelMenus.at(std::size_t(level)))
        height += item.height.value_or(_settings.itemHeight);
    return height;
}

// Reads the level's entries in the three lists, so they must be pushed before this runs. The row
// callbacks keep the level and row numbers instead of a pointer to the item, because the lists
// change as levels open and close; the methods they call check those numbers again.
QWidget *DropMenuWidget::buildCard(int level) {
    const QList<DropMenu> &items = _levelMenus[level];
    auto *card = new LevelCard(level, levelWidth(level), levelHeight(level), _settings.maxHeight, nullptr);
    for (int i = 0; i < items.size(); ++i) {
        const DropMenu &item = items[i];
        const bool chevron = item.children && !item.children->isEmpty();
        const bool enabled = item.enabled;
        QWidget *child = item.child ? item.child() : nullptr;
        QWidget *trailing = item.trailing ? item.trailing() : nullptr;
        ToggleItem::Settings s;
        s.value = item.selected;
        s.builder = [this, level, i, child, trailing, chevron, enabled](ToggleItem *) -> QWidget * {
            return new DropMenuRowContent([this, level, i] { return isHighlighted(level, i); }, child, trailing,
                                          chevron, enabled);
        };
        s.onTap = [this, level, i](QWidget *ctx) { tapRow(level, i, ctx); };
        s.onHover = [this, level, i](QWidget *ctx) { hoverRow(level, i, ctx); };
        auto *row = new ToggleItem(std::move(s));
        row->setObjectName(QStringLiteral("DropMenuRow%1_%2").arg(level).arg(i));
        row->setFixedHeight(int(item.height.value_or(_settings.itemHeight)));
        // The content's highlight depends on state kept in the toggle, so each state change has to
        // ask for a repaint. The row is also the context object, which ends the connection with
        // it.
        connect(row, &ToggleItem::stateChanged, row, [row] {
            if (row->content())
                row->content()->update();
        });
        card->columnLayout->addWidget(row);
        card->rows.append(row);
    }
    // Takes up spare height, so that the rows stay together at the top.
    card->columnLayout->addStretch(1);
    if (level == 0 && _settings.initialScroll > 0) {
        // The range is known once the card has its size: scroll then, and only that first time.
        QPointer<QScrollArea> scroll = card->scroll;
        const int offset = int(std::lround(_settings.initialScroll));
        // Shared through a pointer so that the flag outlives this method and lasts from one signal
        // to the next. A range of 0 does not use it up: the handler waits for a real range, then
        // limits the offset, so 500 with a maximum of 320 scrolls to 320.
        auto applied = std::make_shared<bool>(false);
        connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll, [scroll, offset, applied](int, int max) {
            if (*applied || max <= 0)
                return;
            *applied = true;
            scroll->verticalScrollBar()->setValue(std::min(offset, max));
        });
    }
    return card;
}

QScrollArea *DropMenuWidget::levelScroll(int level) const {
    auto *card = static_cast<LevelCard *>(levelCard(level));
    return card ? card->scroll : nullptr;
}

// Only the number of cards is compared with the number of levels; a card that exists is kept as it
// is. To replace a level, cut the lists, sync, then push the new level and sync again, or the old
// card would stay under the new items.
void DropMenuWidget::syncCards() {
    // Cards destroyed elsewhere leave null pointers, which must go before the cards are counted.
    _cards.removeIf([](const QPointer<QWidget> &c) { return c.isNull(); });
    bool changed = false;
    while (_cards.size() > levelCount()) {
        QPointer<QWidget> card = _cards.takeLast();
        card->hide();
        // Hidden at once but deleted later from the event loop, so a handler still running inside
        // the card can finish.
        card->deleteLater();
        changed = true;
    }
    for (int level = int(_cards.size()); level < levelCount(); ++level) {
        QWidget *card = buildCard(level);
        _cards.append(card);
        _stack->addPopup(card, levelPosition(level));
        changed = true;
    }
    // Positions are refreshed even when no card came or went, whereas levelsChanged is emitted
    // only for a real change.
    _stack->relayout();
    if (changed)
        Q_EMIT levelsChanged();
}

void DropMenuWidget::rebuild() {
    // Every row is made again with its item's selected flag, as the owner's rebuild of a row would.
    for (int level = 0; level < levelCount(); ++level) {
        // Rows already on screen are kept and just receive their item's selected flag. A level
        // pushed a moment ago has no card yet, so its list is empty here; buildCard() sets the
        // flag for its rows.
        const QList<ToggleItem *> items = rows(level);
        for (int i = 0; i < items.size() && i < _levelMenus[level].size(); ++i)
            items[i]->setConfigurationValue(_levelMenus[level][i].selected);
    }
    syncCards();
    for (int level = 0; level < levelCount(); ++level)
        for (ToggleItem *row : rows(level))
            if (row->content())
                row->content()->update();
}

void DropMenuWidget::tapRow(int level, int row, QWidget *rowContext) {
    // The numbers come from callbacks set when the card was built, so they are checked against the
    // present lists. A row without an action ignores the tap, even if it has children: those open
    // on hover or by key.
    if (level >= levelCount() || row >= _levelMenus[level].size())
        return;
    const DropMenu &item = _levelMenus[level][row];
    if (!item.enabled || !item.onTap)
        return;
    const auto onTap = item.onTap; // the action may close the menu
    onTap(rowContext);
}

// Works in two steps: levels deeper than this one go now, and the new one is added by the queued
// call. Hovering a row without children therefore still closes whatever another row had opened.
void DropMenuWidget::showChildrenMenu(int level, int row, QWidget *rowContext) {
    if (level < 0 || level >= levelCount() || row < 0 || row >= _levelMenus[level].size() || !rowContext)
        return;
    if (levelCount() > level + 1 && _levelParents[level + 1] == row)
        return; // already open
    // Anchors are kept in the stack's coordinates, and mapTo() needs the row to be inside the
    // stack. The queued call holds just this rectangle and the numbers, so it does not depend on
    // the row widget still existing.
    const QRectF anchor(QPointF(rowContext->mapTo(_stack, QPoint(0, 0))), QSizeF(rowContext->size()));
    _levelMenus.resize(level + 1);
    _levelRects.resize(level + 1);
    _levelParents.resize(level + 1);
    syncCards();
    update();
    // The new level comes on the next turn; only the latest hover's level is added.
    const quint64 request = ++_openRequest;
    QMetaObject::invokeMethod(
        this,
        [this, request, level, row, anchor] {
            // If three rows are entered before the queue runs, their calls carry, say, 5, 6 and 7;
            // the counter is then 7 and the first two do nothing.
            if (request != _openRequest)
                return;
            PopupWindowWidget *popup = PopupWindowWidget::enclosing(this);
            if (popup && popup->isClosed())
                return; // the menu closed meanwhile
            // The request number alone is not enough, since a key press in between can open a
            // level without changing it. This check also ensures that the level still exists and
            // that the push lands right below it.
            if (levelCount() != level + 1)
                return;
            const DropMenu &item = _levelMenus[level][row];
            if (item.enabled && item.children) {
                const QList<DropMenu> children = *item.children;
                _levelMenus.push_back(children);
                _levelRects.push_back(anchor);
                _levelParents.push_back(row);
            }
            rebuild();
        },
        Qt::QueuedConnection);
}

void DropMenuWidget::hoverRow(int level, int row, QWidget *rowContext) {
    // The pointer takes the keyboard's place: keys go on from the row it entered.
    setKeyRow(level, row, false);
    showChildrenMenu(level, row, rowContext);
}

// A row of -1 means no row: the level is still remembered, but nothing is lit or scrolled. Callers
// pass it when a level has no enabled row.
void DropMenuWidget::setKeyRow(int level, int row, bool shown) {
    _keyLevel = level;
    _keyRow = row;
    _keyShown = shown && row >= 0;
    // The previous highlight may have been on another level, so the rows of all levels are
    // repainted.
    repaintRows();
    if (_keyShown && level < levelCount()) {
        const QList<ToggleItem *> items = rows(level);
        if (QScrollArea *scroll = levelScroll(level); scroll && row < items.size())
            scroll->ensureWidgetVisible(items[row], 0, 0);
    }
}

void DropMenuWidget::repaintRows() {
    for (int level = 0; level < levelCount(); ++level)
        for (ToggleItem *item : rows(level))
            if (item->content())
                item->content()->update();
}

// Keeps the given level and drops the deeper ones: with three levels open, passing 0 leaves one.
void DropMenuWidget::closeLevelsBelow(int level) {
    if (levelCount() <= level + 1)
        return;
    ++_openRequest; // a level still coming is not wanted either
    _levelMenus.resize(level + 1);
    _levelRects.resize(level + 1);
    _levelParents.resize(level + 1);
    syncCards();
    update();
}

void DropMenuWidget::openLevelFromKeys(int level, int row) {
    if (levelCount() > level + 1 && _levelParents[level + 1] == row) {
        // Already open (the pointer opened it): the keyboard goes into it.
        QList<bool> enabled;
        for (const DropMenu &child : _levelMenus[level + 1])
            enabled.append(child.enabled);
        // The index is -1 when every child is disabled. The keys still move into the level, so the
        // back key can close it again.
        setKeyRow(level + 1, int(enabled.indexOf(true)), true);
        return;
    }
    const QList<ToggleItem *> items = rows(level);
    if (row >= items.size() || level >= levelCount() || row >= _levelMenus[level].size())
        return;
    const DropMenu &item = _levelMenus[level][row];
    if (!item.enabled || !item.children)
        return;
    // At once, not on the next turn as for the pointer: the keys typed next go into the level.
    const QRectF anchor(QPointF(items[row]->mapTo(_stack, QPoint(0, 0))), QSizeF(items[row]->size()));
    // Cuts and syncs before the push, so that a card opened from another row is removed instead of
    // being taken for the new level's.
    closeLevelsBelow(level);
    const QList<DropMenu> children = *item.children;
    _levelMenus.push_back(children);
    _levelRects.push_back(anchor);
    _levelParents.push_back(row);
    rebuild();
    QList<bool> enabled;
    for (const DropMenu &child : children)
        enabled.append(child.enabled);
    setKeyRow(level + 1, int(enabled.indexOf(true)), true);
}

bool DropMenuWidget::event(QEvent *event) {
    // Tab and Backtab move the highlight like the arrows instead of the focus.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // QWidget::event() uses these keys to move the focus before keyPressEvent() would see
        // them, so they have to be caught here. Shift is not excluded, as Backtab normally arrives
        // with it.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

void DropMenuWidget::keyPressEvent(QKeyEvent *event) {
    if (levelCount() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The pointer may have closed the level the keys were on. With _keyLevel at 2 and two levels
    // left, the keys go on at level 1, and current becomes -1 because _keyRow belonged to the lost
    // level.
    const int level = std::clamp(_keyLevel, 0, levelCount() - 1);
    const QList<DropMenu> &items = _levelMenus[level];
    QList<bool> enabled;
    for (const DropMenu &item : items)
        enabled.append(item.enabled);
    const int current = level == _keyLevel && _keyRow >= 0 && _keyRow < items.size() ? _keyRow : -1;
    int pageRows = 1;
    // Counted in the common item height: a viewport of 330 with items of 40 gives 8 rows. Rows
    // with a height of their own make this an approximation.
    if (QScrollArea *scroll = levelScroll(level); scroll && _settings.itemHeight > 0)
        pageRows = int(scroll->viewport()->height() / _settings.itemHeight);
    if (const std::optional<int> to = menuKeyTarget(*event, current, enabled, pageRows)) {
        event->accept();
        // Moving onto the row whose child level is open keeps that level; any other target closes
        // it.
        if (!(levelCount() > level + 1 && _levelParents[level + 1] == *to))
            closeLevelsBelow(level);
        setKeyRow(level, *to, true);
        return;
    }
    // Shift is left out on purpose of the test, so Shift with an arrow still counts as plain.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int forward = rtl ? Qt::Key_Left : Qt::Key_Right;
    const int back = rtl ? Qt::Key_Right : Qt::Key_Left;
    if (plain && event->key() == forward) {
        // Accepted even when the row has nothing to open, so the arrow does not travel on to a
        // parent widget.
        event->accept();
        if (current >= 0 && items[current].enabled && items[current].children)
            openLevelFromKeys(level, current);
        return;
    }
    if (plain && event->key() == back) {
        event->accept();
        if (level > 0) {
            // Read before the close, which removes this level's entry. The items reference points
            // into the same level and must not be used after it either.
            const int parent = _levelParents[level].value_or(-1);
            closeLevelsBelow(level - 1);
            setKeyRow(level - 1, parent, true);
        }
        return;
    }
    if (isMenuActivateKey(*event)) {
        event->accept();
        if (current < 0) {
            // Nothing highlighted yet: the first row is, and runs on the next Enter.
            setKeyRow(level, int(enabled.indexOf(true)), true);
            return;
        }
        // hoverRow() records rows without looking at their enabled flag, so the current row can be
        // a disabled one.
        if (!items[current].enabled)
            return;
        // An action takes precedence over children here; for an item with both, the forward key is
        // the one that opens the level.
        if (items[current].onTap) {
            const QList<ToggleItem *> shown = rows(level);
            tapRow(level, current, current < shown.size() ? static_cast<QWidget *>(shown[current]) : this);
        } else if (items[current].children) {
            openLevelFromKeys(level, current);
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void DropMenuWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The stack has no layout to size it, and its width is the bound that levelPosition() tests,
    // so it has to follow every resize.
    _stack->setGeometry(rect());
}

// ---- operations ----

QRectF anchorOf(QWidget *context, const QPointF &offset) {
    // Goes through the window because that is the common ancestor of both widgets. A context at
    // (20, 30), an offset of (0, 4) and an overlay at the window's origin give a rectangle at (20,
    // 34) with the context's size. Without an overlay the result is an empty rectangle.
    PopupOverlay *overlay = PopupOverlay::of(context);
    if (!overlay)
        return {};
    QWidget *window = context->window();
    const QPointF inWindow = context->mapTo(window, offset);
    return QRectF(overlay->mapFrom(window, inWindow), QSizeF(context->size()));
}

// QCoro tasks start running at the call, so the menu is up when this returns its task, and the
// task finishes when the popup closes. The context is not touched after the wait begins. Without
// an overlay the task finishes at once and nothing is shown.
QCoro::Task<> showDropMenu(QWidget *context, QList<DropMenu> items, std::optional<Alignment> alignment,
                           double itemHeight, double width, DropMenuOptions options) {
    PopupOverlay *overlay = PopupOverlay::of(context);
    if (!overlay)
        co_return;
    DropMenuWidget::Settings settings;
    settings.anchorRect = anchorOf(context, options.offset);
    settings.items = std::move(items);
    settings.width = width;
    settings.itemHeight = itemHeight;
    settings.alignment = alignment;
    PopupWindowWidget *popup = overlay->showPopup(new DropMenuWidget(std::move(settings)), options.modal);
    PopupClosed closed = popup->whenClosed();
    co_await closed;
}

QCoro::Task<> showMouseDropMenu(QWidget *context, QRectF rect, QList<DropMenu> items) {
    PopupOverlay *overlay = PopupOverlay::of(context);
    if (!overlay)
        co_return;
    DropMenuWidget::Settings settings;
    // Used as given, so the caller must pass it in the overlay's coordinates, as anchorOf() would
    // return it. With no alignment set, level 0 opens at bottomLeft and falls back to bottomRight.
    settings.anchorRect = rect;
    settings.items = std::move(items);
    settings.width = 200;
    settings.itemHeight = 40;
    PopupWindowWidget *popup = overlay->showPopup(new DropMenuWidget(std::move(settings)), false);
    PopupClosed closed = popup->whenClosed();
    co_await closed;
}

QCoro::Task<> showCustomDropMenu(std::function<QWidget *(QWidget *popupContext)> builder, QWidget *context,
                                 double height, double width, CustomDropMenuOptions options) {
    PopupOverlay *overlay = PopupOverlay::of(context);
    if (!overlay)
        co_return;
    PopupPosition position;
    // An explicit anchor replaces the context's rectangle, and options.offset then has no effect.
    position.anchorRect = options.anchor ? *options.anchor : anchorOf(context, options.offset);
    position.alignment = options.alignment;
    position.fallbackAlignment = options.fallbackAlignment;
    position.keepInBounds = true;
    position.verticalAlignment = VerticalAlignment::top;
    position.size = QSizeF(width, height);
    // The content goes straight into a PopupStack without a DropMenuWidget, so the levels, row
    // highlights and menu keys above do not apply to it.
    auto *stack = new PopupStack;
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("CustomDropMenuContent"));
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    stack->addPopup(holder, position);
    PopupWindowWidget *popup = overlay->showPopup(stack, options.modal, options.takeFocus);
    // Obtained before the builder runs, since the builder already has a context through which the
    // popup can be closed.
    PopupClosed closed = popup->whenClosed();
    // Built inside the popup, so that the content can close it through its own context.
    if (builder) {
        // A null result leaves the holder empty and the popup open. Content is shown and laid out
        // right here, without waiting for the event loop to do it.
        if (QWidget *content = builder(holder)) {
            box->addWidget(content);
            content->show();
            box->activate();
        }
    }
    co_await closed;
}

} // namespace zorv::ui
