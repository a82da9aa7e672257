/*
 * Shows a task's item tree as a flat, scrolling list with a header above and an input line below.
 * The controller holds the tree and its expanded nodes; build() copies its state into the header
 * and the input, then has the row list lay itself out. The list keeps widgets just for the rows in
 * or next to the viewport, keyed by item id, and shares its offset with the controller's scroll
 * controller in both directions. Rows hand clicks, menu choices and drops to the controller,
 * mostly finding their node by id first, because the tree may hold a newer object for the same
 * item. Store operations are started without waiting for their result.
 */
#include "features/task/desktop/detail/task_node_list_page.h"
#include "moc_task_node_list_page.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/doc/desktop/group/tree/doc_tree_menu.h"
#include "features/task/ui/detail/desktop_task_colors.h"
#include "features/task/ui/detail/task_detail_host.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/task/ui/detail/task_node_list_dialogs.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/icons/lucide_icon.h"
#include "kit/slots/desktop_shell_slots.h"
#include "zorv_ui/scroll_controller.h"
#include "zorvline_shared/fire_and_forget.h"

#include <algorithm>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zorv {

namespace {

constexpr int kTaskRowHeight = TaskNodeListController::kRowHeight;
constexpr int kTaskRowPad = 8;   // left and right inside the row
constexpr int kTaskRowGap = 8;   // between the row's parts
constexpr int kTaskRowStep = 24; // a depth spacer, the chevron, the check box slot
// The width and height of the terminal and menu buttons at the row's right end.
constexpr int kTaskRowButton = 28;
constexpr int kTaskRowMinName = 96;   // the name keeps this much width while indents can give way
constexpr int kTaskRowMinIndent = 12; // a level never indents by less

QColor taskNodeAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

DesktopButton *taskNodeHeaderButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed,
                                    std::function<std::optional<QColor>(const DesktopTheme &)> colour = {}) {
    return new DesktopButton({
        .icon = icon,
        .tooltip = tooltip,
        .style =
            [colour](const DesktopTheme &c) {
                // The style starts from the shared icon button style. A colour function that
                // returns a value replaces the icon colour for all control states; without one the
                // shared colour stays.
                DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(c);
                if (colour)
                    if (const std::optional<QColor> col = colour(c))
                        s.iconColor = [col](ControlStates) -> std::optional<QColor> { return col; };
                return s;
            },
        .onPressed = std::move(onPressed),
        .iconSize = 18,
    });
}

} // namespace

// ---------------------------------------------------------------- TaskNodeListPage

TaskNodeListPage::TaskNodeListPage(TaskNodeListController *controller, QWidget *parent)
    : TaskNodeListPage(controller, Settings(), parent) {}

// Builds the fixed parts once: header, rows and input strip. Later changes go through build(),
// which updates these widgets and does not make new ones. The controller must not be null here, as
// it is used without a check for the focus widget and the signals.
TaskNodeListPage::TaskNodeListPage(TaskNodeListController *controller, Settings settings, QWidget *parent)
    : ui::MvcView(controller, parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("TaskNodeListPage"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("TaskNodeListHeader"));
    _header->setFixedHeight(48);
    auto *row = new QHBoxLayout(_header);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    QPointer<TaskNodeListController> c(controller);
    _toggle = taskNodeHeaderButton(QStringLiteral("circle"), QStringLiteral("标记为已完成"), [c] {
        if (!c || !c->task)
            return;
        // The new value is the opposite of the task's state at the time of the click. If the
        // controller has a detail host, the host makes the change; otherwise the controller does
        // it.
        const bool value = !c->task->isCompleted;
        if (TaskDetailHost *host = c->detailHost())
            fireAndForget(host->setTaskCompleted(value));
        else
            fireAndForget(c->setTaskCompleted(value));
    });
    row->addWidget(_toggle);
    _title = new DesktopText(QStringLiteral("任务项 "), [](const DesktopTheme &t) {
        DesktopTextStyle s = DesktopLayoutTokens::dialogTitleStyle(t);
        s.size = 15;
        return s;
    });
    _title->setObjectName(QStringLiteral("TaskNodeListTitle"));
    row->addWidget(_title, 1, Qt::AlignVCenter);
    QPointer<TaskNodeListPage> self(this);
    _add = taskNodeHeaderButton(QStringLiteral("plus"), QStringLiteral("添加任务项"), [self] {
        if (self)
            self->showAddTaskNodeDialog();
    });
    row->addWidget(_add);
    if (!_settings.hideRefresh) {
        _refresh = taskNodeHeaderButton(QStringLiteral("refresh-cw"), QStringLiteral("刷新"), [c] {
            if (c)
                fireAndForget(c->refresh());
        });
        row->addWidget(_refresh);
    }
    // This button and the two after it exist just when their callback was given, so the header
    // shows no button that would do nothing.
    if (_settings.onStopTimer) {
        auto stop = _settings.onStopTimer;
        _stop = taskNodeHeaderButton(
            QStringLiteral("circle-stop"), QStringLiteral("停止计时"), [stop] { fireAndForget(stop()); },
            [](const DesktopTheme &t) -> std::optional<QColor> { return DesktopLayoutTokens::roseColor(t); });
        row->addWidget(_stop);
    }
    if (_settings.onOpenTaskDetail) {
        _openDetail = taskNodeHeaderButton(QStringLiteral("external-link"), QStringLiteral("打开任务详情"),
                                           _settings.onOpenTaskDetail);
        row->addWidget(_openDetail);
    }
    if (_settings.onClose) {
        _close = taskNodeHeaderButton(QStringLiteral("x"), QStringLiteral("关闭"), _settings.onClose);
        row->addWidget(_close);
    }
    column->addWidget(_header);

    _rows = new TaskNodeRowList(controller, this);
    column->addWidget(_rows, 1);

    _inputStrip = new QWidget(this);
    _inputStrip->setObjectName(QStringLiteral("TaskNodeInputStrip"));
    auto *strip = new QHBoxLayout(_inputStrip);
    strip->setContentsMargins(8, 8, 8, 8);
    _input = new DesktopTextField(DesktopTaskColors::fieldDecoration(currentDesktopTheme(), QStringLiteral("输入任务项名称"),
                                                                     {}, QStringLiteral("plus")));
    _input->setObjectName(QStringLiteral("TaskNodeAddChildInput"));
    strip->addWidget(_input);
    column->addWidget(_inputStrip);
    // The page watches the line edit itself, because Tab would otherwise move the focus before the
    // text field reported anything.
    _input->edit()->installEventFilter(this);
    controller->addChildInputFocusNode = _input->edit();
    // What is typed is stored in the controller at once. build() compares against that text, so a
    // rebuild during typing does not overwrite the line.
    connect(_input, &DesktopTextField::textChanged, this, [c](const QString &text) {
        if (c)
            c->addChildInputText = text;
    });
    connect(_input, &DesktopTextField::submitted, this, [c](const QString &text) {
        if (c)
            fireAndForget(c->createTaskNodeFromInput(text));
    });
    connect(controller, &TaskNodeListController::addChildInputCleared, this, [self] {
        if (self)
            self->_input->setText(QString());
    });
    // The input's decoration is made from a theme's values, so it has to be made again for the new
    // theme. update() repaints the surface and the thin line, which read the theme while painting.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [self] {
        if (self) {
            self->syncInputDecoration();
            self->update();
        }
    });
}

TaskNodeListPage::~TaskNodeListPage() = default;

TaskNodeListController *TaskNodeListPage::listController() const {
    return qobject_cast<TaskNodeListController *>(controller());
}

// Chooses the hint and icon by whether an item is selected, as Enter and Tab mean something
// different then. The choice is remembered in _inputHadSelection, so build() can tell when it no
// longer fits.
void TaskNodeListPage::syncInputDecoration() {
    TaskNodeListController *c = listController();
    const bool selected = c && c->selectedNode;
    _inputHadSelection = selected;
    DesktopInputDecoration d =
        selected ? DesktopTaskColors::fieldDecoration(currentDesktopTheme(), QStringLiteral("回车：下方添加 | Tab：添加子项"),
                                                      {}, QStringLiteral("arrow-right"))
                 : DesktopTaskColors::fieldDecoration(currentDesktopTheme(), QStringLiteral("输入任务项名称"), {},
                                                      QStringLiteral("plus"));
    _input->setDecoration(d);
}

void TaskNodeListPage::build() {
    TaskNodeListController *c = listController();
    if (!c)
        return;
    const bool done = c->task && c->task->isCompleted;
    _toggle->setIcon(done ? QStringLiteral("circle-check") : QStringLiteral("circle"));
    _toggle->setToolTip(done ? QStringLiteral("标记为未完成") : QStringLiteral("标记为已完成"));
    // The builder captures the completed state by value, so it has to be set again on each build
    // for the icon's colour to follow the task.
    _toggle->setStyleBuilder([done](const DesktopTheme &t) {
        DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
        const QColor col = done ? DesktopLayoutTokens::primaryColor(t) : DesktopLayoutTokens::neutralMutedColor(t);
        s.iconColor = [col](ControlStates) -> std::optional<QColor> { return col; };
        return s;
    });
    _title->setText(QStringLiteral("任务项 ") + c->progressText);
    // The decoration is replaced when the selection appeared or went away, or when no hint has
    // been set yet. Moving from one selected item to another leaves it alone.
    if (bool(c->selectedNode) != _inputHadSelection || _input->decoration().hintText.isEmpty())
        syncInputDecoration();
    // Writes the text just when it differs. Setting equal text again would disturb the line while
    // the user types in it.
    if (_input->text() != c->addChildInputText)
        _input->setText(c->addChildInputText);
    _rows->rebuild();
}

void TaskNodeListPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const DesktopTheme &t = currentDesktopTheme();
    p.fillRect(rect(), DesktopLayoutTokens::neutralSurfaceColor(t));
    // The input strip's thin line above it.
    p.fillRect(QRect(0, _inputStrip->y(), width(), 1), DesktopTaskColors::line(t));
}

bool TaskNodeListPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _input->edit() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Other modifier flags, such as the keypad's, are masked out, so they do not stop Tab from
        // working. Shift, Alt, Control or Meta do, and the key then goes to the base class.
        const Qt::KeyboardModifiers held =
            key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
        if (key->key() == Qt::Key_Tab && !held && !key->isAutoRepeat()) {
            const QString text = _input->text().trimmed();
            // Tab with nothing but spaces creates no item, yet it is still consumed below, so the
            // focus stays in the line in both cases.
            if (TaskNodeListController *c = listController(); c && !text.isEmpty())
                fireAndForget(c->createTaskNodeAsChild(text));
            return true; // consumed: the focus stays in the line
        }
    }
    return ui::MvcView::eventFilter(watched, event);
}

void TaskNodeListPage::showAddTaskNodeDialog() {
    // The dialog may outlast this page, so the callback holds a guarded pointer and does nothing
    // once the controller is gone. It passes null where the row's own dialog passes its node.
    QPointer<TaskNodeListController> c(listController());
    fireAndForget(TaskNodeListDialogs::askTaskNodeName(this, QStringLiteral("添加任务项"), QString(),
                                                       [c](QString name) -> QCoro::Task<> {
                                                           if (c)
                                                               co_await c->createTaskNode(nullptr, name);
                                                       }));
}

// ---------------------------------------------------------------- TaskNodeCheckBox

TaskNodeCheckBox::TaskNodeCheckBox(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

// An unchecked box has no fill whether or not it is faint; the faint flag matters for a ticked
// box.
TaskNodeCheckBox::Fill TaskNodeCheckBox::fill() const {
    if (!isChecked())
        return Fill::none;
    return _faint ? Fill::faint : Fill::primary;
}

void TaskNodeCheckBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &t = currentDesktopTheme();
    // One pixel is left free on each side, so the 18-pixel button draws a box of 16 by 16.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    switch (fill()) {
    case Fill::none: {
        QColor border = DesktopLayoutTokens::neutralMutedColor(t);
        if (!isEnabled())
            border = DesktopLayoutTokens::neutralFaintColor(t);
        p.setPen(QPen(border, 1.5));
        p.setBrush(Qt::NoBrush);
        // The pen is 1.5 wide and centred on its path. Moving the path inwards by half of that,
        // 0.75, keeps the stroke inside the box.
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
        return;
    }
    case Fill::faint:
        p.setBrush(DesktopLayoutTokens::neutralFaintColor(t));
        break;
    case Fill::primary:
        p.setBrush(DesktopLayoutTokens::primaryColor(t));
        break;
    }
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, 3, 3);
    QPainterPath tick;
    // The tick's corners are fractions of the box, so they scale with it. For the 16-pixel box
    // that starts at 1, the first point is x = 1 + 16 * 0.24 = 4.84 and y = 1 + 16 * 0.52 = 9.32.
    tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
    tick.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.32);
    p.setPen(QPen(fill() == Fill::primary ? DesktopLayoutTokens::onPrimaryColor(t) : QColor(Qt::white), 2,
                  Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

// ---------------------------------------------------------------- TaskNodeRowWidget

namespace {

// The veil and words over a row while an item is dragged over it.
class TaskNodeDropOverlay : public QWidget {
public:
    // The overlay is the row's child, so its raw pointer to the row stays valid for its whole
    // life. Mouse events pass through it to the row, and it stays hidden until setDragPosition()
    // shows it.
    explicit TaskNodeDropOverlay(TaskNodeRowWidget *row) : QWidget(row), _row(row) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DragPosition position = _row->dragPosition();
        if (position == DragPosition::none)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        const QRectF r = rect();
        // An alpha of 204 out of 255 is 80 percent black, dark enough for the words to be read
        // over the row's own text.
        p.fillRect(r, QColor(0, 0, 0, 204));
        const QColor yellow(0xFA, 0xCC, 0x15);
        const QColor blue = DesktopLayoutTokens::blueColor(t);
        QFont f = font();
        f.setPixelSize(scaledTextPixels(12));
        p.setFont(f);
        const QRectF text = r.adjusted(10, 2, -10, -2);
        switch (position) {
        case DragPosition::top:
            p.fillRect(QRectF(0, 0, r.width(), 2), yellow);
            p.setPen(yellow);
            p.drawText(text, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("移动到此项上面"));
            break;
        case DragPosition::bottom:
            p.fillRect(QRectF(0, r.height() - 2, r.width(), 2), yellow);
            p.setPen(yellow);
            p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("移动到此项下面"));
            break;
        case DragPosition::center:
            p.setPen(QPen(blue, 2));
            p.setBrush(Qt::NoBrush);
            // The two-pixel pen is centred on its path, so an inset of 1 keeps the whole frame
            // within the row.
            p.drawRect(r.adjusted(1, 1, -1, -1));
            p.setPen(blue);
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("移动到里面"));
            break;
        case DragPosition::none:
            break;
        }
    }

private:
    TaskNodeRowWidget *_row;
};

} // namespace

// Builds the row's controls once and leaves it without a node. setNode() gives it an item, and the
// callbacks check for one, as the same widget may serve several nodes during its life.
TaskNodeRowWidget::TaskNodeRowWidget(TaskNodeListController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
    setAcceptDrops(true);
    setMouseTracking(true);
    setFixedHeight(kTaskRowHeight);
    QPointer<TaskNodeRowWidget> self(this);
    _check = new TaskNodeCheckBox(this);
    connect(_check, &QAbstractButton::clicked, this, [self] {
        if (!self || !self->_controller || !self->_node)
            return;
        // The box shows the flipped value at once; the store answers later.
        fireAndForget(self->_controller->changeTaskCompleted(self->currentNode()));
    });
    // The chevron is made for all rows and hidden by sync() for items without children. Its click
    // looks the node up by id, so the expansion is applied to the controller's present object.
    _chevron = new DesktopButton({
        .icon = QStringLiteral("chevron-right"),
        .style =
            [](const DesktopTheme &c) {
                DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(c);
                s.fixedSize = QSizeF(kTaskRowStep, kTaskRowStep);
                s.minimumSize = QSizeF(kTaskRowStep, kTaskRowStep);
                s.padding = QMarginsF(3, 3, 3, 3);
                s.radius = 6;
                return s;
            },
        .onPressed =
            [self] {
                if (self && self->_controller && self->_node)
                    self->_controller->toggleExpand(self->_controller->findNode(self->_node->uuid()));
            },
        .iconSize = 16,
    }, this);
    _terminal = new DesktopButton({
        .icon = QStringLiteral("terminal"),
        .tooltip = QStringLiteral("终端"),
        .style =
            [](const DesktopTheme &c) {
                DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(c);
                s.fixedSize = QSizeF(kTaskRowButton, kTaskRowButton);
                s.minimumSize = QSizeF(kTaskRowButton, kTaskRowButton);
                return s;
            },
        .onPressed =
            [self] {
                if (!self || !self->_controller || !self->_node)
                    return;
                // The item is selected first, because openTerminal() takes no argument that names
                // it.
                if (TaskTreeNode *n = self->_controller->findNode(self->_node->uuid()))
                    self->_controller->setSelectedNode(n);
                self->_controller->openTerminal();
            },
        .iconSize = 16,
    }, this);
    _terminal->setObjectName(QStringLiteral("TaskNodeTerminalButton"));
    DocMenuButton::Settings menu;
    menu.icon = QStringLiteral("ellipsis");
    menu.tooltip = QStringLiteral("更多");
    menu.iconSize = 16;
    menu.buttonSize = QSizeF(kTaskRowButton, kTaskRowButton);
    menu.popupPanelStyle = true;
    // The entries are made by a function, so the enabled flags come from the row's position at the
    // time of the call and not from when the row was built.
    menu.entries = [self]() -> QList<DocMenuEntry> {
        QList<DocMenuEntry> out;
        const QList<QPair<QString, bool>> flags = self ? self->menuEntries() : QList<QPair<QString, bool>>();
        struct Spec {
            const char *value, *icon, *label;
            bool danger;
        };
        // These must stay in the same order as the list from menuEntries(), since the two are
        // matched by position and their names are not compared. A new action needs an entry in
        // both and a larger loop bound. The icon names are plain ASCII, while the labels need
        // decoding as UTF-8.
        static const Spec specs[] = {{"add", "plus", "添加子项", false},
                                     {"rename", "square-pen", "重命名", false},
                                     {"moveUp", "chevron-up", "移动到上方", false},
                                     {"moveDown", "chevron-down", "移动到下方", false},
                                     {"delete", "trash-2", "删除", true}};
        for (int i = 0; i < 5; ++i) {
            const QString value = QString::fromLatin1(specs[i].value);
            DocMenuEntry e = DocMenuEntry::item(
                QString::fromLatin1(specs[i].icon), QString::fromUtf8(specs[i].label), value,
                [self, value] {
                    if (self)
                        self->runMenuAction(value);
                },
                specs[i].danger);
            // If the row is gone the flag list is empty, and all the entries come out disabled.
            e.enabled = i < flags.size() ? flags[i].second : false;
            out.append(e);
        }
        return out;
    };
    _menu = new DocMenuButton(menu, this);
    _overlay = new TaskNodeDropOverlay(this);
}

TaskNodeRowWidget::~TaskNodeRowWidget() {
    // The listener is removed only while the node's lifetime token still holds. Without this the
    // node could keep a callback for a row that no longer exists.
    if (_node && !_nodeAlive.expired())
        _node->removeListener(_nodeListener);
}

// Binds the row to a node and a list position. The listener moves from the old node to the new
// one, so a change in the old item no longer redraws this row. The position is stored even if the
// node is the same, as an insertion above shifts it, and the menu's move actions use it.
void TaskNodeRowWidget::setNode(TaskTreeNodePtr node, int index) {
    if (node != _node) {
        if (_node && !_nodeAlive.expired())
            _node->removeListener(_nodeListener);
        _node = std::move(node);
        _nodeListener = 0;
        if (_node) {
            QPointer<TaskNodeRowWidget> self(this);
            _nodeListener = _node->addListener([self] {
                if (self)
                    self->sync();
            });
            _nodeAlive = _node->lifetime();
            _check->setObjectName(QStringLiteral("checkbox-") + _node->uuid());
        }
    }
    _index = index;
    sync();
}

// Finds the controller's present object for this item by id, and falls back to the node the row
// holds if the search gives nothing. The result is null just when the row has no node.
TaskTreeNode *TaskNodeRowWidget::currentNode() const {
    if (!_node)
        return nullptr;
    TaskTreeNode *current = _controller ? _controller->findNode(_node->uuid()) : nullptr;
    return current ? current : _node.get();
}

bool TaskNodeRowWidget::isRowSelected() const { return _controller && _controller->isSelected(_node.get()); }

QString TaskNodeRowWidget::nameText() const {
    // Both a missing and an empty name end up as the placeholder on the next line.
    const std::optional<QString> &name = _node ? _node->item().name : std::nullopt;
    return name && !name->isEmpty() ? *name : QStringLiteral("未命名任务项");
}

QColor TaskNodeRowWidget::nameColor() const {
    const DesktopTheme &t = currentDesktopTheme();
    // The order matters: an item that is shown as gray and is also completed gets the faint
    // colour, not the muted one.
    if (_node && _node->shouldShowAsGray())
        return DesktopLayoutTokens::neutralFaintColor(t);
    if (_node && _node->isItemCompleted())
        return DesktopLayoutTokens::neutralMutedColor(t);
    return DesktopLayoutTokens::neutralTextColor(t);
}

QList<QPair<QString, bool>> TaskNodeRowWidget::menuEntries() const {
    const bool up = _controller && _controller->canMoveUp(_index);
    const bool down = _controller && _controller->canMoveDown(_index);
    return {{QStringLiteral("add"), true},
            {QStringLiteral("rename"), true},
            {QStringLiteral("moveUp"), up},
            {QStringLiteral("moveDown"), down},
            {QStringLiteral("delete"), true}};
}

void TaskNodeRowWidget::runMenuAction(const QString &value) {
    if (!_controller || !_node)
        return;
    // The two moves are tested again here, because the list may have changed since the menu worked
    // out its flags. A move that is no longer possible matches no branch and nothing happens.
    if (value == u"add")
        showAddTaskNodeDialog();
    else if (value == u"rename")
        showRenameTaskNodeDialog();
    else if (value == u"moveUp" && _controller->canMoveUp(_index))
        fireAndForget(_controller->moveUp(_index));
    else if (value == u"moveDown" && _controller->canMoveDown(_index))
        fireAndForget(_controller->moveDown(_index));
    else if (value == u"delete")
        fireAndForget(_controller->deleteNode(currentNode()));
}

void TaskNodeRowWidget::showAddTaskNodeDialog() {
    QPointer<TaskNodeListController> c(_controller);
    // The reference keeps the node alive while the dialog is open, even if the tree drops it
    // meanwhile. The controller is held weakly, so an answer that comes after it is gone has no
    // effect.
    const TaskTreeNodePtr node = currentNode() ? currentNode()->ref() : nullptr;
    fireAndForget(TaskNodeListDialogs::askTaskNodeName(this, QStringLiteral("添加任务项"), QString(),
                                                       [c, node](QString name) -> QCoro::Task<> {
                                                           if (c)
                                                               co_await c->createTaskNode(node.get(), name);
                                                       }));
}

void TaskNodeRowWidget::showRenameTaskNodeDialog() {
    QPointer<TaskNodeListController> c(_controller);
    // A rename needs an existing item for its present name, so without a node the dialog is not
    // opened, unlike when adding.
    const TaskTreeNodePtr node = currentNode() ? currentNode()->ref() : nullptr;
    if (!node)
        return;
    fireAndForget(TaskNodeListDialogs::askTaskNodeName(this, QStringLiteral("重命名任务项"),
                                                       node->item().name.value_or(QString()),
                                                       [c, node](QString name) -> QCoro::Task<> {
                                                           if (c)
                                                               co_await c->rename(node.get(), name);
                                                       }));
}

// Copies the node's state into the controls. It runs when the row gets a node and when the node
// reports a change. The terminal button's visibility is set before relayout(), which makes room
// for that button just when it is shown.
void TaskNodeRowWidget::sync() {
    if (!_node)
        return;
    const bool children = _node->hasChildren();
    _chevron->setVisible(children);
    _chevron->setIcon(_node->isExpanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"));
    _check->setChecked(_node->checkboxValue());
    _check->setEnabled(_node->checkboxEnabled());
    _check->setFaintTick(_node->shouldShowAsGray());
    _terminal->setVisible(_controller && _controller->isTerminalConnected(_node->uuid()));
    relayout();
    update();
}

// Gives the pixels per tree level, between 12 and 32, from the list's width and its deepest level.
// At width 300, right is 256 and room is 256 - 8 - 64 - 96 = 88, so a depth of 4 gives 22. A depth
// of 10 would give 8 and is raised to 12; at width 400 a depth of 4 would give 47 and is cut to
// 32. A depth of zero returns early, which also avoids a division by zero.
int taskNodeIndentStep(int width, int maxDepth) {
    const int full = kTaskRowStep + kTaskRowGap;
    if (maxDepth <= 0)
        return full;
    // Deep trees in a narrow pane indent less per level, so that the deepest name keeps some room.
    const int right = width - kTaskRowPad - kTaskRowButton - kTaskRowGap;
    const int room = right - kTaskRowPad - 2 * full - kTaskRowMinName;
    return std::clamp(room / maxDepth, kTaskRowMinIndent, full);
}

void TaskNodeRowWidget::setIndentStep(int step) {
    if (step == _indentStep)
        return;
    _indentStep = step;
    relayout();
    update();
}

void TaskNodeRowWidget::relayout() {
    if (!_node)
        return;
    const int mid = height() / 2;
    // The left side is placed from the left edge by depth. At depth 2 and a step of 32 the chevron
    // starts at 8 + 64 = 72 and the check box slot at 104; the 18-pixel box is centred in its 24,
    // so it lands at 107. The chevron's space is used up even when it is hidden, which keeps the
    // check boxes of one level aligned.
    int x = kTaskRowPad + _node->depth * _indentStep;
    _chevron->setGeometry(x, mid - kTaskRowStep / 2, kTaskRowStep, kTaskRowStep);
    x += kTaskRowStep + kTaskRowGap;
    _check->move(x + (kTaskRowStep - _check->width()) / 2, mid - _check->height() / 2);
    int right = width() - kTaskRowPad;
    right -= kTaskRowButton;
    _menu->move(right, mid - kTaskRowButton / 2);
    // isVisibleTo() asks whether the button would show if the row did. The list lays out a new row
    // before showing it, when isVisible() would still be false.
    if (_terminal->isVisibleTo(this)) {
        right -= kTaskRowButton + 2;
        _terminal->setGeometry(right, mid - kTaskRowButton / 2, kTaskRowButton, kTaskRowButton);
    }
    _overlay->setGeometry(rect());
    _overlay->raise();
}

QRect TaskNodeRowWidget::nameRect() const {
    if (!_node)
        return {};
    // Must agree with relayout(), as the name is painted and has no widget of its own. At depth 2,
    // a step of 32 and a row width of 400 it runs from 136 to 356, or to 326 when the terminal
    // button is shown.
    const int left = kTaskRowPad + _node->depth * _indentStep + 2 * (kTaskRowStep + kTaskRowGap);
    int right = width() - kTaskRowPad - kTaskRowButton - kTaskRowGap;
    if (_terminal->isVisibleTo(this))
        right -= kTaskRowButton + 2;
    // In a very narrow row the two edges may cross; the width then becomes zero and not negative.
    return QRect(left, 0, std::max(0, right - left), height());
}

void TaskNodeRowWidget::paintEvent(QPaintEvent *) {
    if (!_node)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &t = currentDesktopTheme();
    const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -2);
    // Selection comes before hover, so a selected row looks the same with the pointer over it.
    if (isRowSelected()) {
        p.setBrush(DesktopLayoutTokens::primarySoft(t, t.isDark() ? 0.16 : 0.1));
        p.setPen(QPen(taskNodeAlpha(DesktopLayoutTokens::primaryColor(t), 0.22), 1));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    } else if (_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::neutralSurfaceHoverColor(t));
        p.drawRoundedRect(box, 8, 8);
    }
    QFont f = font();
    f.setPixelSize(scaledTextPixels(14));
    p.setFont(f);
    p.setPen(nameColor());
    const QRect r = nameRect();
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(nameText(), Qt::ElideRight, r.width()));
}

void TaskNodeRowWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
}

void TaskNodeRowWidget::enterEvent(QEnterEvent *event) {
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void TaskNodeRowWidget::leaveEvent(QEvent *event) {
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void TaskNodeRowWidget::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        _pressPos = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void TaskNodeRowWidget::mouseMoveEvent(QMouseEvent *event) {
    // A drag starts once the pointer has moved at least the platform's drag distance from the
    // press point. That point is cleared first, so one press starts one drag and its release does
    // not count as a click.
    if (_pressPos && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        _pressPos.reset();
        startDrag();
        // Returns without touching the row again, since startDrag() runs its own event loop and
        // the row may have been replaced by then.
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TaskNodeRowWidget::mouseReleaseEvent(QMouseEvent *event) {
    // A click needs a left press that did not become a drag and a release inside the row; moving
    // off the row before the release cancels it. The press point is cleared for any released
    // button.
    const bool tap = _pressPos && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressPos.reset();
    if (tap && _controller && _node)
        if (TaskTreeNode *n = _controller->findNode(_node->uuid()))
            _controller->setSelectedNode(n);
    QWidget::mouseReleaseEvent(event);
}

QMimeData *TaskNodeRowWidget::mimeFor(const TaskTreeNode &node) {
    auto *mime = new QMimeData;
    // The data carries just the item's id, in UTF-8. draggedNodeOf() turns it back into a node of
    // its own controller.
    mime->setData(mimeType, node.uuid().toUtf8());
    return mime;
}

QPixmap TaskNodeRowWidget::buildFeedback(const TaskTreeNode &node) {
    const DesktopTheme &t = currentDesktopTheme();
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap has physical pixels, 320 by 64 at a ratio of 2, while the painter below keeps
    // working in the logical 160 by 32.
    QPixmap pix(QSize(160, 32) * ratio);
    pix.setDevicePixelRatio(ratio);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(taskNodeAlpha(DesktopLayoutTokens::primaryColor(t), 0.4));
    p.drawRoundedRect(QRectF(0, 0, 160, 32), 8, 8);
    const QString icon = node.hasChildren()
                             ? (node.isExpanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"))
                             : QStringLiteral("list-checks");
    LucideIconRenderer::paint(p, QRectF(8, 8, 16, 16), {.name = icon, .size = 16, .color = QColor(Qt::white)});
    QFont f = qApp ? QApplication::font() : QFont();
    f.setPixelSize(scaledTextPixels(13));
    p.setFont(f);
    p.setPen(Qt::white);
    const std::optional<QString> &name = node.item().name;
    const QString text = name && !name->isEmpty() ? *name : QStringLiteral("未命名任务项");
    // The text starts after the icon, at 30, and its 122 pixels end at 152, which leaves the same
    // 8 as in front of the icon.
    p.drawText(QRectF(30, 0, 122, 32), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(text, Qt::ElideRight, 122));
    return pix;
}

void TaskNodeRowWidget::startDrag() {
    if (!_node)
        return;
    const TaskTreeNodePtr node = _node; // the row may be rebuilt while the drag runs
    auto *drag = new QDrag(this);
    drag->setMimeData(mimeFor(*node));
    drag->setPixmap(buildFeedback(*node));
    drag->setHotSpot(QPoint(16, 16));
    // Blocks until the drag ends, so nothing that belongs to the row is used after this line.
    drag->exec(Qt::MoveAction);
}

TaskTreeNode *TaskNodeRowWidget::draggedNodeOf(const QMimeData *data) const {
    // Data in another format gives null. So does an id that the controller's tree does not
    // contain, provided the search finds nothing, and the drop is then refused.
    if (!_controller || !data || !data->hasFormat(mimeType))
        return nullptr;
    return _controller->findNode(QString::fromUtf8(data->data(mimeType)));
}

// Turns a pointer position into a drop target; both arguments must be in the same coordinates. The
// band at the right edge is tested first, so there the answer is center at any height. Elsewhere
// the row's middle decides: for a row with top 100 and height 40, a y of 119 gives top and a y of
// 120 gives bottom.
DragPosition TaskNodeRowWidget::dropPositionFor(const QRectF &row, const QPointF &pointer) {
    if (!row.contains(pointer))
        return DragPosition::none;
    if (pointer.x() >= row.right() - centerBand)
        return DragPosition::center;
    return pointer.y() < row.top() + row.height() / 2 ? DragPosition::top : DragPosition::bottom;
}

void TaskNodeRowWidget::setDragPosition(DragPosition position) {
    _dragPosition = position;
    _overlay->setVisible(position != DragPosition::none);
    // Raised each time, so the veil lies over the row's buttons as well.
    _overlay->raise();
    _overlay->update();
}

void TaskNodeRowWidget::dragEnterEvent(QDragEnterEvent *event) {
    TaskTreeNode *dragged = draggedNodeOf(event->mimeData());
    TaskTreeNode *self = _controller && _node ? _controller->findNode(_node->uuid()) : nullptr;
    // Decided once, when the drag comes in, and kept for the moves and the drop that follow. The
    // row's own node is the first argument of canDrag() and the dragged one the second.
    _canAccept = dragged && self && TaskTreeNode::canDrag(*self, *dragged);
    if (!_canAccept) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TaskNodeRowWidget::dragMoveEvent(QDragMoveEvent *event) {
    if (!_canAccept || !_controller) {
        event->ignore();
        return;
    }
    // Pointer and row are both converted to global coordinates, and the pointer's position is left
    // in the controller for others to read.
    _controller->dragOffset = mapToGlobal(event->position());
    const QRectF global(mapToGlobal(QPointF(0, 0)), QSizeF(size()));
    setDragPosition(dropPositionFor(global, _controller->dragOffset));
    event->acceptProposedAction();
}

void TaskNodeRowWidget::dragLeaveEvent(QDragLeaveEvent *event) {
    _canAccept = false;
    setDragPosition(DragPosition::none);
    QWidget::dragLeaveEvent(event);
}

void TaskNodeRowWidget::dropEvent(QDropEvent *event) {
    TaskTreeNode *dragged = draggedNodeOf(event->mimeData());
    // Read before the reset at the end, which sets the position back to none.
    const DragPosition position = _dragPosition;
    if (_canAccept && dragged && _controller && _node) {
        event->acceptProposedAction();
        fireAndForget(_controller->moveTaskNodeByDrag(_node.get(), dragged, position));
    } else {
        event->ignore();
    }
    // Qt sends no leave event after a drop, so the veil and the flag are cleared here as they are
    // in dragLeaveEvent().
    _canAccept = false;
    setDragPosition(DragPosition::none);
}

// ---------------------------------------------------------------- TaskNodeRowList

TaskNodeRowList::TaskNodeRowList(TaskNodeListController *controller, QWidget *parent)
    : QAbstractScrollArea(parent), _controller(controller) {
    setObjectName(QStringLiteral("TaskNodeRowList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kTaskRowHeight / 2);
    makeThinScrollBars(this);
    if (controller) {
        QPointer<TaskNodeRowList> self(this);
        _scrollListener = controller->scrollController->addListener([self] {
            // _syncing marks a change that one side is already passing to the other. Without it
            // the bar's new value would go back to the scroll controller, which would notify this
            // listener again.
            if (!self || self->_syncing || !self->_controller)
                return;
            self->_syncing = true;
            self->verticalScrollBar()->setValue(qRound(self->_controller->scrollController->offset()));
            self->_syncing = false;
            self->placeRows();
        });
    }
}

TaskNodeRowList::~TaskNodeRowList() {
    if (_controller) {
        // The scroll controller belongs to the controller and may outlive this list, so the
        // listener has to go. A list destroyed without a hide event is still attached and is
        // detached here.
        _controller->scrollController->removeListener(_scrollListener);
        if (_attached)
            _controller->scrollController->detach();
    }
}

QList<TaskNodeRowWidget *> TaskNodeRowList::rows() const {
    QList<TaskNodeRowWidget *> out = _rows.values();
    // The hash has no useful order, so the rows are sorted by their position in the list.
    std::sort(out.begin(), out.end(), [](auto *a, auto *b) { return a->index() < b->index(); });
    return out;
}

void TaskNodeRowList::showEvent(QShowEvent *event) {
    QAbstractScrollArea::showEvent(event);
    // _attached keeps attach() and detach() in pairs, even if show or hide events come more than
    // once in a row. The extents are applied after attaching, so they reach the scroll controller
    // while this list is attached.
    if (_controller && !_attached) {
        _controller->scrollController->attach();
        _attached = true;
    }
    syncExtents();
}

void TaskNodeRowList::hideEvent(QHideEvent *event) {
    QAbstractScrollArea::hideEvent(event);
    if (_controller && _attached) {
        _controller->scrollController->detach();
        _attached = false;
    }
}

void TaskNodeRowList::syncExtents() {
    if (!_controller)
        return;
    const int count = int(_controller->expandedNodes.size());
    const int viewportHeight = viewport()->height();
    // The content's height less what the viewport shows, but not below zero. Twenty rows in a
    // viewport twelve rows high leave eight rows to scroll; ten rows leave none.
    const int max = std::max(0, count * kTaskRowHeight - viewportHeight);
    // Narrowing the range can change the bar's value and so call scrollContentsBy(). The flag
    // keeps that call from sending the value back before the new limits are applied.
    _syncing = true;
    verticalScrollBar()->setRange(0, max);
    verticalScrollBar()->setPageStep(viewportHeight);
    _controller->scrollController->applyViewportDimension(viewportHeight);
    _controller->scrollController->applyContentDimensions(0, max);
    // If the list got shorter, the offset may lie past the new end and is pulled back. A running
    // animation is not interrupted.
    if (_controller->scrollController->offset() > max && !_controller->scrollController->isAnimating())
        _controller->scrollController->jumpTo(max);
    _syncing = false;
}

void TaskNodeRowList::rebuild() {
    // The extents come first, because placeRows() reads the bar's value and the new range may just
    // have reduced it.
    syncExtents();
    placeRows();
}

void TaskNodeRowList::placeRows() {
    if (!_controller)
        return;
    const QList<TaskTreeNode *> &nodes = _controller->expandedNodes;
    const int offset = verticalScrollBar()->value();
    const int h = viewport()->height();
    // The range of list positions that touch the viewport, both ends included. At offset 0 with a
    // viewport exactly ten rows high, last is 10, one row beyond the edge. An empty list gives a
    // last of -1, so the loop is skipped and the old rows are removed.
    const int first = std::max(0, offset / kTaskRowHeight);
    const int last = std::min(int(nodes.size()) - 1, (offset + h) / kTaskRowHeight);
    int maxDepth = 0;
    // Looks at the whole expanded list and not just the visible part, so the indent does not
    // change while scrolling.
    for (const TaskTreeNode *node : nodes)
        maxDepth = std::max(maxDepth, node->depth);
    const int step = taskNodeIndentStep(viewport()->width(), maxDepth);
    QHash<QString, TaskNodeRowWidget *> kept;
    for (int i = first; i <= last; ++i) {
        TaskTreeNode *node = nodes[i];
        // Taking a row out of the hash by its item's id keeps the same widget, with its hover and
        // drag state, when the item moves to another position. What is left in the hash after the
        // loop is no longer in view.
        TaskNodeRowWidget *row = _rows.take(node->uuid());
        if (!row)
            row = new TaskNodeRowWidget(_controller, viewport());
        row->setGeometry(0, i * kTaskRowHeight - offset, viewport()->width(), kTaskRowHeight);
        row->setIndentStep(step);
        // The index is passed along with the node, since a kept row may now stand at a different
        // position.
        row->setNode(node->ref(), i);
        row->show();
        kept.insert(node->uuid(), row);
    }
    for (TaskNodeRowWidget *gone : std::as_const(_rows)) {
        gone->hide();
        // Deletion is put off because this code can run from within a row's own event handler, for
        // example after a click on its chevron.
        gone->deleteLater();
    }
    _rows = std::move(kept);
}

void TaskNodeRowList::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // The width sets the indent step and the row widths, the height sets how many rows are needed,
    // so both the extents and the rows are worked out again.
    rebuild();
}

void TaskNodeRowList::scrollContentsBy(int, int) {
    // A move that began at the scroll bar is passed to the scroll controller; one that came from
    // there is not sent back. The base class is not called, as the rows are placed by their own
    // geometry.
    if (_controller && !_syncing) {
        _syncing = true;
        _controller->scrollController->jumpTo(verticalScrollBar()->value());
        _syncing = false;
    }
    placeRows();
}

// ---------------------------------------------------------------- the shell's slot

void installTaskNodeListPage() {
    // The shell calls this function to get a list page without the detail page around it. The
    // given actions decide which optional header buttons appear, and the refresh button is left
    // out.
    DesktopShellSlots::instance().makeTaskNodeListPage = [](QWidget *parent, ZorvTask task,
                                                           DesktopShellSlots::TaskNodeListActions actions) -> QWidget * {
        auto *controller = new TaskNodeListController;
        TaskNodeListPage::Settings settings;
        settings.onClose = actions.close;
        settings.onOpenTaskDetail = actions.openTaskDetail;
        settings.onStopTimer = actions.stopTimer;
        settings.hideRefresh = true;
        auto *page = new TaskNodeListPage(controller, settings, parent);
        // The page's constructor needs the controller, which becomes its child afterwards and is
        // deleted with it. The task is set last, when the page is already connected to the
        // controller.
        controller->setParent(page);
        controller->setTask(task);
        return page;
    };
}

} // namespace zorv
