#pragma once
// The table's widgets over the editor: its toolbar (size, alignments, delete), the size picker
// in a drop menu and the horizontal scroll bar of a table wider than the editor.
#include "zorv_editor/editor/utils/counter_text_input_formatter.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <functional>
#include <memory>

namespace zorv::ui {
class ToggleItem;
}

namespace zorv::editor {

class TableBlock;
class YsEditController;
struct PopupPositionWidget;

// The table of the editor's column a floating view belongs to (none once it went).
std::shared_ptr<TableBlock> tableOfFloatView(YsEditController &controller, const PopupPositionWidget &view);

// A number field whose edits go through a CounterTextInputFormatter.
class CounterField : public QLineEdit {
    Q_OBJECT
public:
    CounterField(int minimum, int maximum, QWidget *parent = nullptr);
    const CounterTextInputFormatter &formatter() const { return _formatter; }
    // Sets the text as the program's own (not checked).
    void setValue(int value);

private:
    void onEdited(const QString &text);
    CounterTextInputFormatter _formatter;
    FormattedValue _last;
};

// The size picker: a 10 × 10 grid of squares and two number fields.
class TableAdjustGridWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGrid = 10;
    TableAdjustGridWidget(int columns, int rows, std::function<void(int rows, int columns)> onSelected, QWidget *parent = nullptr);

    int hoverIndex() const { return _hoverIndex; }
    CounterField *rowField() const { return _rowField; }
    CounterField *columnField() const { return _columnField; }
    QWidget *confirmButton() const { return _confirm; }
    ui::ToggleItem *square(int index) const { return _squares.value(index); }
    ui::ToggleItem *grid() const { return _grid; }
    // What a square shows: inside the current size, and under the hover cover.
    bool squareFilled(int index) const;
    bool squareCovered(int index) const;
    // "确定": both fields as whole numbers, each within its field's maxima; nothing without them.
    void confirm();
    // The pointer over square `index` (row index / 10, column index % 10).
    void hoverSquare(int index);

private:
    void resetHover();
    void updateConfirm();

    int _columns;
    int _rows;
    std::function<void(int, int)> _onSelected;
    int _hoverIndex = -1;
    bool _gridHovered = false;
    ui::ToggleItem *_grid = nullptr;
    QList<ui::ToggleItem *> _squares;
    CounterField *_rowField = nullptr;
    CounterField *_columnField = nullptr;
    QWidget *_confirm = nullptr;
};

// The bar above a table that holds the caret: size, three alignments and delete.
class TableToolbar : public QWidget {
    Q_OBJECT
public:
    TableToolbar(YsEditController *controller, QWidget *parent = nullptr);
    void sync(std::weak_ptr<TableBlock> table, bool dark);
    ui::ToggleItem *button(const QString &name) const;
    std::shared_ptr<TableBlock> table() const { return _table.lock(); }

private:
    YsEditController *_controller;
    std::weak_ptr<TableBlock> _table;
    bool _dark = false;
};

// Opens the size picker under `anchor` and, when a size was chosen, applies it to the table;
// completes once the picker has closed.
QCoro::Task<> showAdjustTableDialog(QWidget *anchor, YsEditController *controller, std::weak_ptr<TableBlock> table);

// The scroll bar along the bottom strip of a table wider than the editor.
class TableScrollBar : public QScrollBar {
    Q_OBJECT
public:
    TableScrollBar(YsEditController *controller, QWidget *parent = nullptr);
    ~TableScrollBar() override;
    void sync(std::weak_ptr<TableBlock> table);

private:
    void detach();
    YsEditController *_controller;
    std::weak_ptr<TableBlock> _table;
};

// Makes or updates the widget of a block's floating view; null for views of other kinds.
QWidget *syncBlockFloatView(YsEditController *controller, bool dark, const PopupPositionWidget &view, QWidget *existing,
                            QWidget *parent);

} // namespace zorv::editor
