/*
 * Builds the table toolbar's buttons and popup menus and turns each choice into a
 * TableToolbarActionIntent for the settings' onAction callback. A choice takes one of two routes:
 * a plain button calls dispatch with the action it was made with, while a menu entry carries its
 * action as a string that tableToolbarIntentFor parses once the popup reports it. Enabled and
 * checked flags come from a TableToolbarState resolved once in the constructor, so a changed table
 * or range needs a new bar. Layout is done by hand in placeControls, which wraps the controls into
 * lines and also does the measuring for heightForWidth.
 */
#include "widgets/table/table_floating_toolbar.h"

#include "widgets/popup/block_toolbar_icon_button.h"
#include "widgets/popup/editor_overlay_host.h"
#include "zorv_richtext/block_node.h"

#include <QPainter>
#include <QResizeEvent>

namespace zorv::richtext {

namespace {

// tableActionValue writes this prefix and tableToolbarIntentFor tests for it, so both ends of the
// string format depend on this one constant.
const QString kTableActionPrefix = QStringLiteral("table-action:");

// Packs the choice into a string, since a popup entry hands back nothing but its value. Action
// number 3 gives "table-action:3", and with colour 255 it gives "table-action:3:255". The number
// is the enum's own, so reordering the enum changes the strings.
QString tableActionValue(TableToolbarAction action, std::optional<qint64> color = std::nullopt) {
    QString value = kTableActionPrefix + QString::number(int(action));
    if (color)
        value += u':' + QString::number(*color);
    return value;
}

// The two defaulted flags are neighbouring bools, so a destructive item has to spell out checked
// first, as the delete items do with "false, true". A disabled item is still put in the list.
EditorPopupMenuEntry tableMenuItem(TableToolbarAction action, const QString &label, const QString &icon, bool enabled,
                                   bool checked = false, bool destructive = false,
                                   std::optional<qint64> color = std::nullopt) {
    EditorPopupMenuEntry entry;
    entry.kind = EditorPopupMenuEntry::Kind::item;
    entry.value = tableActionValue(action, color);
    entry.content.iconName = icon;
    entry.content.label = label;
    entry.content.enabled = enabled;
    entry.content.selected = checked;
    entry.content.destructive = destructive;
    // The same width limits go on each table item, whatever its label.
    entry.content.minWidth = 176;
    entry.content.maxWidth = 312;
    entry.content.labelMaxWidth = 212;
    return entry;
}

// Takes the source by value, so a temporary list can be passed straight in and its entries moved
// rather than copied.
void append(std::vector<EditorPopupMenuEntry> &to, std::vector<EditorPopupMenuEntry> from) {
    for (EditorPopupMenuEntry &entry : from)
        to.push_back(std::move(entry));
}

// The divider between groups of buttons: 9 wide, a centred line 1 wide and 18 high.
class TableToolbarDivider final : public QWidget {
public:
    TableToolbarDivider(const EditorTheme &theme, int height) {
        // On-background (on-surface) stands in for a scheme without an outline-variant role.
        _color = theme.outlineVariant.value_or(theme.onSurface);
        // Replaces whatever alpha the theme colour had: 84 of 255 is about a third opaque.
        _color.setAlpha(84);
        // The divider has no size hint of its own, so placeControls and sizeHint fall back to the
        // size fixed here.
        setFixedSize(9, height);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // With a height of 32 the line runs from y = 7 to 25, and x = 4 leaves 4 pixels free on
        // both sides of it.
        painter.fillRect(QRectF(4, (height() - 18) / 2.0, 1, 18), _color);
    }

private:
    QColor _color;
};

} // namespace

// The bar's row menu asks for the selection entry; the "more" menu leaves it out because it lists
// the selection entries in a group of their own. Inserting stays enabled whatever the state, while
// deleting follows canDeleteRows.
std::vector<EditorPopupMenuEntry> tableToolbarRowItems(const TableToolbarState &state, bool includeSelection) {
    std::vector<EditorPopupMenuEntry> items;
    items.push_back(tableMenuItem(TableToolbarAction::insertRowAbove, QStringLiteral("在上方插入行"),
                                  QStringLiteral("arrow-up"), true));
    items.push_back(tableMenuItem(TableToolbarAction::insertRowBelow, QStringLiteral("在下方插入行"),
                                  QStringLiteral("arrow-down"), true));
    if (includeSelection)
        items.push_back(tableMenuItem(TableToolbarAction::selectRow, QStringLiteral("选择整行"),
                                      QStringLiteral("rows-3"), true, state.rowSelected));
    items.push_back(tableMenuItem(TableToolbarAction::deleteRow, QStringLiteral("删除行"), QStringLiteral("rows-3"),
                                  state.canDeleteRows, false, true));
    return items;
}

// Follows the row list, with one addition: resetting the width, which is enabled by
// canResetColumnWidth.
std::vector<EditorPopupMenuEntry> tableToolbarColumnItems(const TableToolbarState &state, bool includeSelection) {
    std::vector<EditorPopupMenuEntry> items;
    items.push_back(tableMenuItem(TableToolbarAction::insertColumnBefore, QStringLiteral("在左侧插入列"),
                                  QStringLiteral("arrow-left"), true));
    items.push_back(tableMenuItem(TableToolbarAction::insertColumnAfter, QStringLiteral("在右侧插入列"),
                                  QStringLiteral("arrow-right"), true));
    if (includeSelection)
        items.push_back(tableMenuItem(TableToolbarAction::selectColumn, QStringLiteral("选择整列"),
                                      QStringLiteral("columns-3"), true, state.columnSelected));
    items.push_back(tableMenuItem(TableToolbarAction::deleteColumn, QStringLiteral("删除列"),
                                  QStringLiteral("columns-3"), state.canDeleteColumns, false, true));
    items.push_back(tableMenuItem(TableToolbarAction::resetColumnWidth, QStringLiteral("重置列宽"),
                                  QStringLiteral("refresh-cw"), state.canResetColumnWidth));
    return items;
}

// The items that set something need hasCells, while the two clearing items are enabled by there
// being a background or an alignment to clear. The background item is the one that carries a
// colour, which comes back as the intent's backgroundColor.
std::vector<EditorPopupMenuEntry> tableToolbarCellItems(const TableToolbarState &state) {
    // One value is compared with three different names, so at most one alignment item is checked.
    const auto aligned = [&state](const char *name) { return state.uniformAlignment == QLatin1String(name); };
    return {
        tableMenuItem(TableToolbarAction::toggleHeader, QStringLiteral("切换表头单元格"), QStringLiteral("heading"),
                      state.hasCells, state.allHeader),
        tableMenuItem(TableToolbarAction::setBackgroundColor, QStringLiteral("设置单元格背景"),
                      QStringLiteral("paint-bucket"), state.hasCells, state.allHighlighted, false,
                      kTableHighlightColor),
        tableMenuItem(TableToolbarAction::clearBackgroundColor, QStringLiteral("清除单元格背景"),
                      QStringLiteral("eraser"), state.hasBackground),
        tableMenuItem(TableToolbarAction::alignLeft, QStringLiteral("单元格左对齐"), QStringLiteral("text-align-start"),
                      state.hasCells, aligned("left")),
        tableMenuItem(TableToolbarAction::alignCenter, QStringLiteral("单元格居中对齐"),
                      QStringLiteral("text-align-center"), state.hasCells, aligned("center")),
        tableMenuItem(TableToolbarAction::alignRight, QStringLiteral("单元格右对齐"), QStringLiteral("text-align-end"),
                      state.hasCells, aligned("right")),
        tableMenuItem(TableToolbarAction::clearAlignment, QStringLiteral("清除单元格对齐"),
                      QStringLiteral("remove-formatting"), state.hasAlignment),
        tableMenuItem(TableToolbarAction::mergeCells, QStringLiteral("合并所选单元格"),
                      QStringLiteral("table-cells-merge"), state.canMerge),
        tableMenuItem(TableToolbarAction::splitCell, QStringLiteral("拆分单元格"), QStringLiteral("table-cells-split"),
                      state.canSplit),
    };
}

std::vector<EditorPopupMenuEntry> tableToolbarSelectionItems(const TableToolbarState &state) {
    return {
        tableMenuItem(TableToolbarAction::selectRow, QStringLiteral("选择整行"), QStringLiteral("rows-3"), true,
                      state.rowSelected),
        tableMenuItem(TableToolbarAction::selectColumn, QStringLiteral("选择整列"), QStringLiteral("columns-3"), true,
                      state.columnSelected),
        tableMenuItem(TableToolbarAction::selectTable, QStringLiteral("选择整表"), QStringLiteral("table"), true,
                      state.tableSelected),
    };
}

// The "more" menu passes false here, as its selection group already offers the whole table.
std::vector<EditorPopupMenuEntry> tableToolbarTableItems(const TableToolbarState &state, bool includeSelectTable) {
    std::vector<EditorPopupMenuEntry> items;
    if (includeSelectTable)
        items.push_back(tableMenuItem(TableToolbarAction::selectTable, QStringLiteral("选择整表"),
                                      QStringLiteral("table"), true, state.tableSelected));
    items.push_back(tableMenuItem(TableToolbarAction::deleteTable, QStringLiteral("删除整表"),
                                  QStringLiteral("trash-2"), true, false, true));
    return items;
}

// Joins the item lists under headers, with a divider between groups. The row and column lists are
// taken with their default of no selection entry, so selecting a row, a column or the table
// appears once each.
std::vector<EditorPopupMenuEntry> tableToolbarMoreItems(const TableToolbarState &state) {
    std::vector<EditorPopupMenuEntry> items;
    items.push_back(EditorPopupMenuEntry::header(QStringLiteral("行操作")));
    append(items, tableToolbarRowItems(state));
    items.push_back(EditorPopupMenuEntry::divider());
    items.push_back(EditorPopupMenuEntry::header(QStringLiteral("列操作")));
    append(items, tableToolbarColumnItems(state));
    items.push_back(EditorPopupMenuEntry::divider());
    items.push_back(EditorPopupMenuEntry::header(QStringLiteral("单元格样式")));
    append(items, tableToolbarCellItems(state));
    items.push_back(EditorPopupMenuEntry::divider());
    items.push_back(EditorPopupMenuEntry::header(QStringLiteral("选择范围")));
    append(items, tableToolbarSelectionItems(state));
    items.push_back(EditorPopupMenuEntry::divider());
    items.push_back(EditorPopupMenuEntry::header(QStringLiteral("整表操作")));
    append(items, tableToolbarTableItems(state, false));
    return items;
}

// The reverse of tableActionValue. The value says what to do, and the arguments say where. The
// intent's block index is the argument, and range.blockIndex is not read.
std::optional<TableToolbarActionIntent> tableToolbarIntentFor(const QString &value, int blockIndex,
                                                              const TableCellRange &range) {
    if (!value.startsWith(kTableActionPrefix))
        return std::nullopt;
    // "table-action:3:255" leaves "3:255" after the prefix, which splits into "3" and "255". A
    // bare prefix leaves one empty part, which fails the number test below.
    const QStringList parts = value.mid(kTableActionPrefix.size()).split(u':');
    bool ok = false;
    const int action = parts.value(0).toInt(&ok);
    // Guards the cast to the enum below. deleteTable has the highest number accepted, so an action
    // placed after it in the enum would be turned away here.
    if (!ok || action < 0 || action > int(TableToolbarAction::deleteTable))
        return std::nullopt;
    TableToolbarActionIntent intent;
    intent.action = TableToolbarAction(action);
    intent.blockIndex = blockIndex;
    intent.startRow = range.startRow;
    intent.startColumn = range.startColumn;
    intent.blockId = range.blockId;
    intent.endRow = range.endRow;
    intent.endColumn = range.endColumn;
    if (parts.size() > 1) {
        // Read as 64 bits, so colours above 2147483647 survive. If the text is not a number, the
        // intent is still returned, just without a colour.
        const qint64 color = parts[1].toLongLong(&ok);
        if (ok)
            intent.backgroundColor = color;
    }
    return intent;
}

// ---- the bar ----

TableFloatingToolbar::TableFloatingToolbar(TableFloatingToolbarSettings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("table-floating-toolbar-row"));
    // Has to come before the controls are added, because their enabled flags and the menus read
    // _state. Without a table the state keeps its default values.
    if (_settings.table)
        _state = TableToolbarState::resolve(*_settings.table, _settings.range);
    // The order of these add calls is the order on screen and in labels().
    addButton(TableToolbarAction::insertRowBelow, QStringLiteral("在下方插入行"), QStringLiteral("arrow-down"), true);
    addButton(TableToolbarAction::insertColumnAfter, QStringLiteral("在右侧插入列"), QStringLiteral("arrow-right"),
              true);
    addDivider();
    // Split and merge share one slot: split when the range can be split, otherwise merge, greyed
    // out unless the range can be merged.
    if (_state.canSplit)
        addButton(TableToolbarAction::splitCell, QStringLiteral("拆分单元格"), QStringLiteral("table-cells-split"),
                  true);
    else
        addButton(TableToolbarAction::mergeCells, QStringLiteral("合并所选单元格"),
                  QStringLiteral("table-cells-merge"), _state.canMerge);
    addDivider();
    // Menus are made afresh each time they open, from the state of this build.
    const TableToolbarState state = _state;
    // The menu functions hold the copied state and no pointer to the bar.
    addMenuButton(QStringLiteral("行操作"), QStringLiteral("rows-3"),
                  [state] { return tableToolbarRowItems(state, true); });
    addMenuButton(QStringLiteral("列操作"), QStringLiteral("columns-3"),
                  [state] { return tableToolbarColumnItems(state, true); });
    addMenuButton(QStringLiteral("单元格样式"), QStringLiteral("table"),
                  [state] { return tableToolbarCellItems(state); });
    addMenuButton(QStringLiteral("整表操作"), QStringLiteral("table"),
                  [state] { return tableToolbarTableItems(state, true); });
    addMenuButton(QStringLiteral("更多表格操作"), QStringLiteral("ellipsis"),
                  [state] { return tableToolbarMoreItems(state); });
    const QSize hint = sizeHint();
    resize(hint);
    // Qt holds back the resize event of a widget that is not shown yet, so the controls are placed
    // directly here. The hint is the width of a single line, so nothing wraps at this size.
    placeControls(hint.width(), true);
}

// The bar is the button's parent and so deletes it. The control's menu function stays empty, which
// is how openMenu tells a plain button from a menu button.
void TableFloatingToolbar::addButton(TableToolbarAction action, const QString &label, const QString &icon,
                                     bool enabled) {
    auto *button = new BlockToolbarIconButton(icon, label, _settings.theme, _settings.tokens, {}, this);
    button->setEnabled(enabled);
    // A disabled button gets no connection, so enabling it later would not make it work; the bar
    // is built again instead.
    if (enabled)
        connect(button, &QAbstractButton::clicked, this, [this, action] { dispatch(action); });
    _controls.push_back(Control{button, label, {}});
}

// The click looks the control up by its label, so two menu buttons with the same label would both
// open the first one's menu.
void TableFloatingToolbar::addMenuButton(const QString &label, const QString &icon,
                                         std::function<std::vector<EditorPopupMenuEntry>()> items) {
    auto *button = new BlockToolbarIconButton(icon, label, _settings.theme, _settings.tokens, {}, this);
    connect(button, &QAbstractButton::clicked, this, [this, label] { openMenu(label); });
    _controls.push_back(Control{button, label, std::move(items)});
}

// The divider is made without a parent, so setParent is what gives it an owner and puts it inside
// the bar. It is stored as a control so that layout treats it like a button.
void TableFloatingToolbar::addDivider() {
    auto *divider = new TableToolbarDivider(_settings.theme, int(_settings.tokens.toolbarButtonSize));
    divider->setParent(this);
    _controls.push_back(Control{divider, QString(), {}});
}

QAbstractButton *TableFloatingToolbar::button(const QString &label) const {
    for (const Control &control : _controls)
        if (control.label == label)
            return static_cast<QAbstractButton *>(control.widget);
    return nullptr;
}

// A new bar gives ten entries: two inserts, "|", split or merge, "|", then five menu labels.
QStringList TableFloatingToolbar::labels() const {
    QStringList out;
    for (const Control &control : _controls)
        out << (control.label.isEmpty() ? QStringLiteral("|") : control.label);
    return out;
}

// Also gives 0 when the bar has no overlay host or the host has no window, so 0 means that no menu
// was asked for.
quint64 TableFloatingToolbar::openMenu(const QString &label) {
    const auto found = std::find_if(_controls.begin(), _controls.end(),
                                    [&label](const Control &control) { return control.label == label && control.menu; });
    if (found == _controls.end())
        return 0;
    EditorOverlayHost *host = EditorOverlayHost::of(this);
    if (!host || !host->window())
        return 0;
    EditorPopupMenuOptions options;
    const QWidget *button = found->widget;
    // The button's bottom left corner in the host window's coordinates. mapTo requires that window
    // to be an ancestor of the button.
    options.position = button->mapTo(host->window(), QPoint(0, button->height()));
    options.theme = _settings.theme;
    // The choice outlives this bar, which the action may rebuild.
    const int blockIndex = _settings.blockIndex;
    const TableCellRange range = _settings.range;
    const auto onAction = _settings.onAction;
    options.onSelected = [blockIndex, range, onAction](const QString &value) {
        // A value that is not a table action is ignored, as is any choice when no callback was
        // set.
        if (const std::optional<TableToolbarActionIntent> intent = tableToolbarIntentFor(value, blockIndex, range);
            intent && onAction)
            onAction(*intent);
    };
    // The entry list is built anew on this call, so each opening gets its own entries.
    return showEditorPopupMenu(*host, found->menu(), std::move(options));
}

// The direct route for plain buttons. It fills the same fields as tableToolbarIntentFor without
// going through a string, so a field added to the intent has to be set in both places.
void TableFloatingToolbar::dispatch(TableToolbarAction action, std::optional<qint64> backgroundColor) const {
    if (!_settings.onAction)
        return;
    TableToolbarActionIntent intent;
    intent.action = action;
    intent.blockIndex = _settings.blockIndex;
    intent.startRow = _settings.range.startRow;
    intent.startColumn = _settings.range.startColumn;
    intent.blockId = _settings.range.blockId;
    intent.endRow = _settings.range.endRow;
    intent.endColumn = _settings.range.endColumn;
    intent.backgroundColor = backgroundColor;
    // A copy: the action may rebuild the toolbar and delete this bar.
    const auto onAction = _settings.onAction;
    // This has to stay the last statement: once the action has run, the bar and its members may be
    // gone.
    onAction(intent);
}

// Flows the controls from left to right and returns the height used; with apply false it measures
// without moving anything. For width 100 and buttons of 32 by 32, x is 0, 34 and 68, and the third
// ends exactly at 100 and still fits. The fourth goes to y = 34, so the height is 66.
int TableFloatingToolbar::placeControls(int width, bool apply) {
    int x = 0;
    int y = 0;
    int line = 0;
    for (const Control &control : _controls) {
        const QSize size = control.widget->sizeHint().isValid() ? control.widget->sizeHint() : control.widget->size();
        // The x > 0 test keeps a control that is wider than the bar at the start of its line,
        // instead of leaving an empty line above it.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += line + spacing;
            line = 0;
        }
        if (apply)
            control.widget->setGeometry(QRect(QPoint(x, y), size));
        // The gap after the last control of a line does not count against the width, because the
        // test above adds just the control's own width to x.
        x += size.width() + spacing;
        line = std::max(line, size.height());
    }
    return y + line;
}

// The size with all controls on one line; a narrower bar gets its height from heightForWidth.
QSize TableFloatingToolbar::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const Control &control : _controls) {
        const QSize size = control.widget->sizeHint().isValid() ? control.widget->sizeHint() : control.widget->size();
        width += size.width();
        height = std::max(height, size.height());
    }
    // Ten controls have nine gaps, which adds 18. Without the guard an empty bar would count -1
    // gaps and get a width of -2.
    if (!_controls.empty())
        width += spacing * int(_controls.size() - 1);
    return QSize(width, height);
}

// With apply false, placeControls changes neither the bar nor its controls, which is what makes
// the const_cast acceptable.
int TableFloatingToolbar::heightForWidth(int width) const {
    return const_cast<TableFloatingToolbar *>(this)->placeControls(width, false);
}

// Wraps the controls again for the new width. It moves the children and leaves the bar's own size
// alone, so it does not set off another resize.
void TableFloatingToolbar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeControls(event->size().width(), true);
}

// tableFloatingToolbarOf looks among the surface's direct children, so the bar has to stay one for
// that lookup to work. No parent is given here, so the caller has to take over the returned
// surface.
QWidget *buildTableFloatingToolbar(const TableFloatingToolbarSettings &settings) {
    auto *bar = new TableFloatingToolbar(settings);
    auto *surface = new MinimalFloatingToolbarSurface(bar, settings.theme);
    surface->setObjectName(QStringLiteral("table-floating-toolbar"));
    return surface;
}

// Gives null for a null surface as well as for one without a bar, so a caller has one result to
// test.
TableFloatingToolbar *tableFloatingToolbarOf(QWidget *surface) {
    if (!surface)
        return nullptr;
    // The bar has no meta-object of its own: found by its type.
    for (QWidget *child : surface->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (auto *bar = dynamic_cast<TableFloatingToolbar *>(child))
            return bar;
    return nullptr;
}

} // namespace zorv::richtext
