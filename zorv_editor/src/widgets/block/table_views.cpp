/*
 * Draws the widgets that float over a table block and turns clicks on them into calls on the edit
 * controller. syncBlockFloatView creates or reuses the toolbar or scroll bar for a popup position
 * and points it at its table, which the widget holds weakly. The toolbar's size button starts a
 * coroutine that shows the size picker and changes the table after the drop menu has ended.
 * Scrolling runs both ways: moving the bar writes the table's offset, and the table's scrollJump
 * hook moves the bar with signals blocked.
 */
#include "zorv_editor/widgets/block/table_views.h"

#include "zorv_editor/widgets/block_float_views.h"

#include "zorv_editor/editor/block/table_block.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/crdt/ys_table.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/toggle_item.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorv_ui/text_scale.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zorv::editor {
namespace {

constexpr int kTableButton = 24;
constexpr double kPickerWidth = 240;
constexpr double kPickerHeight = 280;
const QColor kSquareColor = QColor::fromRgba(0xFFE0E0E0);
const QColor kSquareFilled = QColor::fromRgba(0xFF9E9E9E);

// A toolbar button's face: the icon in the text colour at 80 %, on 10 % while hovered.
class TableButtonFace : public QWidget {
public:
    TableButtonFace(ui::ToggleItem *row, QString icon, const bool *dark) : _row(row), _icon(std::move(icon)), _dark(dark) {
        // The face lies over its ToggleItem, so it lets mouse events through; otherwise it would
        // take the hover and the taps that the item has to report.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(row, &ui::ToggleItem::stateChanged, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override { return QSize(kTableButton, kTableButton); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The flag is read through a pointer at each paint, so a theme change needs a repaint but
        // no new face. The bool must outlive the face; here it is a member of the toolbar that
        // holds the buttons.
        QColor ink = *_dark ? QColor(Qt::white) : QColor(Qt::black);
        if (_row->hovered()) {
            QColor hover = ink;
            hover.setAlphaF(0.1f);
            p.setPen(Qt::NoPen);
            p.setBrush(hover);
            p.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        ink.setAlphaF(0.8f);
        paintBlockIcon(p, _icon, QRectF(rect()).adjusted(4, 4, -4, -4), ink);
    }

private:
    ui::ToggleItem *_row;
    QString _icon;
    const bool *_dark;
};

// A square of the picker: its fill and the hover cover, read from the picker.
class PickerSquareFace : public QWidget {
public:
    PickerSquareFace(const TableAdjustGridWidget *picker, int index) : _picker(picker), _index(index) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // Fill and cover are independent: the fill marks the size the picker was opened with, the
        // cover follows the mouse. At 20 % opacity the fill still shows through the cover.
        p.fillRect(rect(), _picker->squareFilled(_index) ? kSquareFilled : kSquareColor);
        if (_picker->squareCovered(_index)) {
            QColor cover = QColor(0xFF448AFF);
            cover.setAlphaF(0.2f);
            p.fillRect(rect(), cover);
        }
    }

private:
    const TableAdjustGridWidget *_picker;
    int _index;
};

} // namespace

// Finds the block whose address the popup entry carries as a number. The number is only compared
// with the blocks now in the layout and never dereferenced, so an address that none of them has
// yields null. Null also comes back for 0 and for a block that is not a TableBlock.
std::shared_ptr<TableBlock> tableOfFloatView(YsEditController &controller, const PopupPositionWidget &view) {
    const quintptr raw = view.child.value<quintptr>();
    if (!raw)
        return nullptr;
    for (const auto &block : controller.blockManager.layoutBlocks)
        if (quintptr(block.get()) == raw)
            return std::dynamic_pointer_cast<TableBlock>(block);
    return nullptr;
}

// CounterField.

CounterField::CounterField(int minimum, int maximum, QWidget *parent) : QLineEdit(parent), _formatter(minimum, maximum) {
    setAlignment(Qt::AlignCenter);
    setInputMethodHints(Qt::ImhDigitsOnly);
    connect(this, &QLineEdit::textEdited, this, &CounterField::onEdited);
}

// Sets the number from code. setText does not emit textEdited, so onEdited does not run and _last
// is brought up to date here; with an old _last the next key press would be compared with the
// wrong text. The value is not clamped.
void CounterField::setValue(int value) {
    const QString text = QString::number(value);
    setText(text);
    _last = FormattedValue{text, int(text.size()), int(text.size())};
}

// Runs after a user's edit, when the field already holds the new text. The formatter gets the last
// accepted value and the new one, and its answer is written back to the field and kept in _last
// for the next edit.
void CounterField::onEdited(const QString &text) {
    const int caret = cursorPosition();
    const FormattedValue result = _formatter.formatEditUpdate(_last, FormattedValue{text, caret, caret});
    // setText moves the caret to the end, so the caret or selection has to be placed after it, not
    // before.
    if (result.text != text)
        setText(result.text);
    if (result.selectionBase != result.selectionExtent)
        setSelection(result.selectionBase, result.selectionExtent - result.selectionBase);
    else
        setCursorPosition(result == _last && result.text != text ? _last.selectionExtent : result.selectionExtent);
    _last = FormattedValue{result.text, cursorPosition(), cursorPosition()};
    // The value stored above has one caret position for both ends. A selection has two different
    // ends, so the formatter's whole result is kept instead.
    if (result.selectionBase != result.selectionExtent)
        _last = result;
}

// TableAdjustGridWidget.

TableAdjustGridWidget::TableAdjustGridWidget(int columns, int rows, std::function<void(int, int)> onSelected, QWidget *parent)
    : QWidget(parent), _columns(columns), _rows(rows), _onSelected(std::move(onSelected)) {
    setObjectName(QStringLiteral("TableAdjustGridWidget"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ui::ToggleItem::Settings gridSettings;
    gridSettings.cursor = Qt::ArrowCursor;
    gridSettings.builder = [this](ui::ToggleItem *) -> QWidget * {
        auto *squares = new QWidget;
        auto *layout = new QGridLayout(squares);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(2);
        for (int p = 0; p < kGrid * kGrid; ++p) {
            ui::ToggleItem::Settings s;
            s.cursor = Qt::PointingHandCursor;
            s.builder = [this, p](ui::ToggleItem *) -> QWidget * { return new PickerSquareFace(this, p); };
            s.onHover = [this, p](QWidget *) { hoverSquare(p); };
            // The index runs row by row: the quotient gives the row and the remainder the column,
            // both from 0. With kGrid above 2, index kGrid + 2 is reported as row 2, column 3.
            // _onSelected takes rows first, while the constructor takes columns first.
            s.onTap = [this, p](QWidget *) {
                if (_onSelected)
                    _onSelected(std::clamp(p / kGrid + 1, 1, YsTable::kMaxRows), std::clamp(p % kGrid + 1, 1, YsTable::kMaxCols));
            };
            auto *square = new ui::ToggleItem(s, squares);
            square->setObjectName(QStringLiteral("TablePickerSquare"));
            square->setProperty("index", p);
            square->setMinimumSize(10, 10);
            // Kept so that hoverSquare and resetHover can repaint the faces; the items belong to
            // the squares widget.
            _squares.push_back(square);
            layout->addWidget(square, p / kGrid, p % kGrid);
        }
        return squares;
    };
    _grid = new ui::ToggleItem(gridSettings, this);
    _grid->setObjectName(QStringLiteral("TablePickerGrid"));
    column->addWidget(_grid, 1);
    // Leaving the grid shows the current size again.
    connect(_grid, &ui::ToggleItem::stateChanged, this, [this] {
        // The earlier hover state is kept so that only the step from hovered to not hovered
        // resets. Entering the grid, or leaving it before a square was hovered, changes nothing.
        const bool hovered = _grid->hovered();
        if (_gridHovered && !hovered && _hoverIndex >= 0)
            resetHover();
        _gridHovered = hovered;
    });

    auto *fields = new QWidget(this);
    fields->setFixedHeight(48);
    auto *row = new QHBoxLayout(fields);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    row->addStretch(1);
    const QString fieldStyle = QStringLiteral(
        "QLineEdit { border: 1px solid black; border-radius: 4px; font-size: %1px; padding: 0 4px; background: white; color: black; }")
                                   .arg(ui::scaledTextPixels(12));
    _columnField = new CounterField(1, YsTable::kMaxCols, fields);
    _columnField->setObjectName(QStringLiteral("TablePickerColumns"));
    _rowField = new CounterField(1, YsTable::kMaxRows, fields);
    _rowField->setObjectName(QStringLiteral("TablePickerRows"));
    for (CounterField *field : {_columnField, _rowField}) {
        field->setFixedSize(64, 32);
        field->setStyleSheet(fieldStyle);
    }
    _columnField->setValue(_columns);
    _rowField->setValue(_rows);
    auto *cross = new QLabel(QStringLiteral("×"), fields);
    cross->setStyleSheet(QStringLiteral("color: #616161; font-size: %1px;").arg(ui::scaledTextPixels(14)));
    row->addWidget(_columnField);
    row->addWidget(cross);
    row->addWidget(_rowField);
    auto *confirm = new QPushButton(QStringLiteral("确定"), fields);
    confirm->setObjectName(QStringLiteral("TablePickerConfirm"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { font-size: %1px; padding: 4px 6px; }").arg(ui::scaledTextPixels(12)));
    // The button must not take the focus: a click would otherwise move it out of the field, and
    // updateConfirm would hide the button in the middle of that click.
    confirm->setFocusPolicy(Qt::NoFocus);
    connect(confirm, &QPushButton::clicked, this, &TableAdjustGridWidget::confirm);
    connect(_rowField, &QLineEdit::returnPressed, this, &TableAdjustGridWidget::confirm);
    connect(_columnField, &QLineEdit::returnPressed, this, &TableAdjustGridWidget::confirm);
    confirm->hide();
    _confirm = confirm;
    row->addWidget(confirm);
    row->addStretch(1);
    column->addWidget(fields);
    // The button shows while either field has the focus.
    connect(qApp, &QApplication::focusChanged, this, [this] { updateConfirm(); });
}

// Row and column count from 0 here, so a table of 2 rows and 3 columns fills rows 0 and 1 in
// columns 0 to 2.
bool TableAdjustGridWidget::squareFilled(int index) const { return index / kGrid < _rows && index % kGrid < _columns; }

// Covers the rectangle from the top left square to the hovered one: with row 1, column 2 hovered,
// that is 2 by 3 squares. A _hoverIndex of -1 means that no square is hovered and nothing is
// covered.
bool TableAdjustGridWidget::squareCovered(int index) const {
    return _hoverIndex >= 0 && index / kGrid <= _hoverIndex / kGrid && index % kGrid <= _hoverIndex % kGrid;
}

// Makes the fields follow the mouse. Taking the focus from them also hides the confirm button,
// through focusChanged and updateConfirm, since a tap on the square now gives the answer.
void TableAdjustGridWidget::hoverSquare(int index) {
    _hoverIndex = index;
    _rowField->clearFocus();
    _columnField->clearFocus();
    _rowField->setValue(index / kGrid + 1);
    _columnField->setValue(index % kGrid + 1);
    for (ui::ToggleItem *square : _squares)
        if (square->content())
            square->content()->update();
}

// Goes back to the size the picker was opened with, not to numbers typed before the hover, because
// hoverSquare has overwritten those.
void TableAdjustGridWidget::resetHover() {
    _hoverIndex = -1;
    _rowField->setValue(_rows);
    _columnField->setValue(_columns);
    for (ui::ToggleItem *square : _squares)
        if (square->content())
            square->content()->update();
}

void TableAdjustGridWidget::updateConfirm() {
    const bool focused = _rowField->hasFocus() || _columnField->hasFocus();
    if (_confirm->isVisible() != focused)
        _confirm->setVisible(focused);
}

// Reports the typed size. If either text is not a number, an empty one included, nothing is
// reported and the picker stays as it is. Numbers out of range are pulled to the nearest limit, so
// 0 becomes 1.
void TableAdjustGridWidget::confirm() {
    bool rowsOk = false;
    bool colsOk = false;
    const int rows = _rowField->text().toInt(&rowsOk);
    const int cols = _columnField->text().toInt(&colsOk);
    if (!rowsOk || !colsOk)
        return;
    // The fields' own maxima: a size up to 1000 rows and 200 columns.
    if (_onSelected)
        _onSelected(std::clamp(rows, 1, _rowField->formatter().maximum), std::clamp(cols, 1, _columnField->formatter().maximum));
}

// Opens the picker at the anchor and applies the chosen size once the menu has ended. The
// coroutine goes on after the click that started it has returned, so the controller's alive token
// is taken before the wait and checked after it. A menu closed without a choice leaves the table
// unchanged.
QCoro::Task<> showAdjustTableDialog(QWidget *anchor, YsEditController *controller, std::weak_ptr<TableBlock> table) {
    const auto shown = table.lock();
    if (!anchor || !shown)
        co_return;
    const std::weak_ptr<int> alive = controller->aliveToken();
    // Shared by the coroutine and the picker's callback, which writes it. If it is still empty
    // after the wait, nothing was chosen.
    auto chosen = std::make_shared<std::optional<std::pair<int, int>>>();
    const int columns = shown->colCount();
    const int rows = shown->rowCount();
    ui::CustomDropMenuOptions options;
    options.anchor = ui::anchorOf(anchor);
    options.alignment = Alignment::bottomLeft;
    QPointer<QWidget> opener(anchor);
    auto builder = [chosen, columns, rows, opener](QWidget *context) -> QWidget * {
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("TablePickerCard"));
        card->setAttribute(Qt::WA_StyledBackground, true);
        card->setStyleSheet(QStringLiteral("#TablePickerCard { background: white; border-radius: 4px; }"));
        auto *shadow = new QGraphicsDropShadowEffect(card);
        shadow->setColor(QColor::fromRgba(0xFF9E9E9E));
        shadow->setBlurRadius(2);
        shadow->setOffset(0, 0);
        card->setGraphicsEffect(shadow);
        auto *box = new QVBoxLayout(card);
        box->setContentsMargins(0, 0, 0, 0);
        QPointer<QWidget> ctx(context);
        // The picker goes with the editor (its toolbar) that opened it.
        if (opener)
            QObject::connect(opener, &QObject::destroyed, card, [ctx] {
                // destroyed is emitted in the middle of the opener's destruction, so hiding the
                // menu waits for the next turn of the event loop. The menu's context may be gone
                // by then, hence the guarded pointer.
                QTimer::singleShot(0, [ctx] {
                    if (ctx)
                        ui::hideDropMenu(ctx);
                });
            });
        // The answer is stored before the menu is hidden, because the code after co_await reads it
        // when the menu has ended. The pair holds rows first, then columns.
        box->addWidget(new TableAdjustGridWidget(columns, rows, [chosen, ctx](int r, int c) {
            *chosen = std::make_pair(r, c);
            if (ctx)
                ui::hideDropMenu(ctx);
        }));
        return card;
    };
    QCoro::Task<> menu = ui::showCustomDropMenu(builder, anchor, kPickerHeight, kPickerWidth, options);
    co_await menu;
    // Nothing may use controller before this check: the editor can be destroyed while the menu is
    // open, and a raw pointer does not show that.
    if (alive.expired())
        co_return;
    // The focus returns to the editor whether or not a size was chosen.
    controller->requestFocus();
    const auto target = table.lock();
    if (*chosen && target)
        controller->adjustTable(*target, (*chosen)->first, (*chosen)->second);
}

// TableToolbar.

TableToolbar::TableToolbar(YsEditController *controller, QWidget *parent) : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("TableToolbar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The entry without a name stands for a stretch, which pushes delete to the right end. The
    // names select the action in onTap, three of them are passed on as alignments, and button()
    // looks items up by them.
    const struct {
        const char *name;
        const char *icon;
    } buttons[] = {{"size", "grid-2x2"}, {"left", "align-left"}, {"center", "align-center"}, {"right", "align-right"}, {nullptr, nullptr},
                   {"delete", "trash-2"}};
    for (const auto &b : buttons) {
        if (!b.name) {
            row->addStretch(1);
            continue;
        }
        const QString name = QString::fromLatin1(b.name);
        const QString icon = QString::fromLatin1(b.icon);
        ui::ToggleItem::Settings s;
        s.cursor = Qt::PointingHandCursor;
        s.builder = [this, icon](ui::ToggleItem *item) -> QWidget * { return new TableButtonFace(item, icon, &_dark); };
        s.onTap = [this, name](QWidget *context) {
            const auto table = _table.lock();
            if (!table)
                return;
            YsEditController *c = _controller;
            if (name == QLatin1String("size")) {
                // This needs no queueing: the coroutine suspends while the menu is open and
                // changes the table only afterwards.
                fireAndForget(showAdjustTableDialog(context, c, _table));
                return;
            }
            // Queued: the action rebuilds the editor, and with it this bar.
            std::weak_ptr<TableBlock> weak = _table;
            const std::weak_ptr<int> alive = c->aliveToken();
            // With the bar as context, the action is dropped if the bar is destroyed first. The
            // lambda works on its own copies of the controller pointer, token and table, so a sync
            // in between cannot redirect the action to another table.
            QTimer::singleShot(0, this, [c, weak, alive, name] {
                const auto t = weak.lock();
                if (alive.expired() || !t)
                    return;
                if (name == QLatin1String("delete"))
                    c->deleteTable();
                else
                    c->setTableAlignment(*t, name);
            });
        };
        auto *item = new ui::ToggleItem(s, this);
        item->setObjectName(QStringLiteral("TableToolbarButton"));
        item->setProperty("name", name);
        item->setToolTip(QString());
        item->setFixedSize(kTableButton, kTableButton);
        row->addWidget(item);
    }
}

// Points the bar at a table without rebuilding the buttons, as their handlers read _table at the
// time of the tap.
void TableToolbar::sync(std::weak_ptr<TableBlock> table, bool dark) {
    _table = std::move(table);
    if (_dark != dark) {
        _dark = dark;
        for (ui::ToggleItem *item : findChildren<ui::ToggleItem *>())
            if (item->content())
                item->content()->update();
    }
}

ui::ToggleItem *TableToolbar::button(const QString &name) const {
    for (ui::ToggleItem *item : findChildren<ui::ToggleItem *>())
        if (item->property("name").toString() == name)
            return item;
    return nullptr;
}

// TableScrollBar.

TableScrollBar::TableScrollBar(YsEditController *controller, QWidget *parent) : QScrollBar(Qt::Horizontal, parent), _controller(controller) {
    setObjectName(QStringLiteral("TableScrollBar"));
    setCursor(Qt::ArrowCursor);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Carries a move of the bar over to the table. The bar counts whole pixels while the offset is
    // a double, so the two are compared after rounding: at offset 40.3 the value 40 is no move and
    // leaves the fraction in place.
    connect(this, &QScrollBar::valueChanged, this, [this](int value) {
        const auto table = _table.lock();
        if (!table || std::lround(table->horizontalOffset()) == value)
            return;
        table->tableController.horizontalOffset = value;
        table->calcHorizontalScroll();
        // The caret, the selection and the floating views follow after the frame.
        _controller->refreshCursorPosition();
        _controller->updateWidgetState();
    });
}

TableScrollBar::~TableScrollBar() { detach(); }

// Takes the hook back from the table shown so far. sync must call it before _table is replaced,
// since the old table cannot be reached afterwards.
void TableScrollBar::detach() {
    if (const auto table = _table.lock())
        table->tableController.scrollJump = nullptr;
}

void TableScrollBar::sync(std::weak_ptr<TableBlock> table) {
    const auto shown = table.lock();
    if (_table.lock() != shown)
        detach();
    _table = table;
    if (!shown)
        return;
    QPointer<TableScrollBar> self(this);
    // The hook is stored in the table, which can outlive the bar, so it holds a guarded pointer
    // and does nothing once the bar is gone. Signals are blocked because the value comes from the
    // table; valueChanged would write it back rounded and refresh the editor again.
    shown->tableController.scrollJump = [self](double value) {
        if (self) {
            const QSignalBlocker block(self);
            self->setValue(int(std::lround(value)));
        }
    };
    // setRange can clamp the old value and emit valueChanged, which would write that value into
    // the offset of the table just set. Signals stay blocked to the end of the function.
    const QSignalBlocker block(this);
    // The range is the part of the table that does not fit: a real width of 950.4 in a width of
    // 600 gives a maximum of 351. A table that fits gives 0.
    setRange(0, int(std::ceil(std::max(0.0, shown->tableRealWidth() - shown->width))));
    setPageStep(std::max(1, int(shown->width)));
    setSingleStep(20);
    setValue(int(std::lround(shown->horizontalOffset())));
}

// Returns the widget for a float view: existing if it has the right class, otherwise a new one
// under parent. An existing widget of another class is not deleted here. Keys of neither kind give
// null.
QWidget *syncBlockFloatView(YsEditController *controller, bool dark, const PopupPositionWidget &view, QWidget *existing,
                            QWidget *parent) {
    if (view.key == TableBlock::kToolbarKey) {
        auto *bar = qobject_cast<TableToolbar *>(existing);
        if (!bar)
            bar = new TableToolbar(controller, parent);
        bar->sync(tableOfFloatView(*controller, view), dark);
        return bar;
    }
    // The key is the scroll bar prefix, a colon and a tail that is not read here; the table is
    // found through view.child instead.
    if (view.key.startsWith(TableBlock::kScrollBarKey + u':')) {
        auto *bar = qobject_cast<TableScrollBar *>(existing);
        if (!bar)
            bar = new TableScrollBar(controller, parent);
        bar->sync(tableOfFloatView(*controller, view));
        return bar;
    }
    return nullptr;
}

} // namespace zorv::editor
