#pragma once
// The view of a task's item tree: a header (the task's completion toggle, the title
// with the progress, the pane's actions), the visible item rows, which are drag
// sources and drop targets, and the input line that adds items with Enter and Tab.
#include "features/task/ui/detail/task_tree_node.h"
#include "zorv_ui/mvc_view.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include <functional>

class QMimeData;

namespace zorv {

class DesktopButton;
class DesktopText;
class DesktopTextField;
class DocMenuButton;
class TaskNodeListController;
class TaskNodeRowList;

class TaskNodeListPage : public ui::MvcView {
    Q_OBJECT
public:
    struct Settings {
        std::function<void()> onClose;          // an "x" button
        std::function<void()> onOpenTaskDetail; // "打开任务详情"
        std::function<QCoro::Task<>()> onStopTimer; // "停止计时"
        bool hideRefresh = false;
    };
    explicit TaskNodeListPage(TaskNodeListController *controller, QWidget *parent = nullptr);
    TaskNodeListPage(TaskNodeListController *controller, Settings settings, QWidget *parent = nullptr);
    ~TaskNodeListPage() override;

    TaskNodeListController *listController() const;
    DesktopButton *taskToggle() const { return _toggle; }
    DesktopText *titleText() const { return _title; }
    DesktopButton *addButton() const { return _add; }
    DesktopButton *refreshButton() const { return _refresh; }
    DesktopButton *stopTimerButton() const { return _stop; }
    DesktopButton *openDetailButton() const { return _openDetail; }
    DesktopButton *closeButton() const { return _close; }
    TaskNodeRowList *rowList() const { return _rows; }
    DesktopTextField *inputField() const { return _input; }

    // "添加任务项" for a new root item.
    void showAddTaskNodeDialog();

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncInputDecoration();
    Settings _settings;
    QWidget *_header = nullptr;
    DesktopButton *_toggle = nullptr;
    DesktopText *_title = nullptr;
    DesktopButton *_add = nullptr;
    DesktopButton *_refresh = nullptr;
    DesktopButton *_stop = nullptr;
    DesktopButton *_openDetail = nullptr;
    DesktopButton *_close = nullptr;
    TaskNodeRowList *_rows = nullptr;
    QWidget *_inputStrip = nullptr;
    DesktopTextField *_input = nullptr;
    bool _inputHadSelection = false;
};

// The compact check box of a row ("checkbox-" + the item's uuid).
class TaskNodeCheckBox : public QAbstractButton {
    Q_OBJECT
public:
    enum class Fill { none, faint, primary };
    explicit TaskNodeCheckBox(QWidget *parent = nullptr);
    // The fill of a ticked box: faint for a tick that comes from a completed ancestor.
    Fill fill() const;
    void setFaintTick(bool faint) { _faint = faint; update(); }
    QSize sizeHint() const override { return QSize(18, 18); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _faint = false;
};

// One visible item row.
class TaskNodeRowWidget : public QWidget {
    Q_OBJECT
public:
    static inline const QString mimeType = QStringLiteral("application/x-zorvline-task-node");
    static constexpr int centerBand = 96;

    TaskNodeRowWidget(TaskNodeListController *controller, QWidget *parent = nullptr);
    ~TaskNodeRowWidget() override;

    void setNode(TaskTreeNodePtr node, int index);
    const TaskTreeNodePtr &node() const { return _node; }
    // The row's item in the controller's current tree (the row's own node until a rebuild reaches it).
    TaskTreeNode *currentNode() const;
    int index() const { return _index; }
    DragPosition dragPosition() const { return _dragPosition; }
    bool canAccept() const { return _canAccept; }

    // The name shown ("未命名任务项" for an empty one) and its colour now.
    QString nameText() const;
    QColor nameColor() const;
    bool isRowSelected() const;
    QRect nameRect() const;
    // The indent of one level, the same for every row of the list: 32, less for a deep tree
    // in a narrow pane (at least 12).
    int indentStep() const { return _indentStep; }
    void setIndentStep(int step);
    TaskNodeCheckBox *checkBox() const { return _check; }
    DesktopButton *chevron() const { return _chevron; }
    DesktopButton *terminalButton() const { return _terminal; }
    DocMenuButton *menuButton() const { return _menu; }
    // The menu's values with their enabled flags, in order.
    QList<QPair<QString, bool>> menuEntries() const;
    void runMenuAction(const QString &value);

    // Where a pointer at a global position would drop over a row at a global rectangle.
    static DragPosition dropPositionFor(const QRectF &rowGlobal, const QPointF &pointerGlobal);
    // The drag image of a node.
    static QPixmap buildFeedback(const TaskTreeNode &node);
    static QMimeData *mimeFor(const TaskTreeNode &node);

    void showAddTaskNodeDialog();
    void showRenameTaskNodeDialog();
    // Rebuilds the row's parts from the node and the controller.
    void sync();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void relayout();
    void startDrag();
    TaskTreeNode *draggedNodeOf(const QMimeData *data) const;
    void setDragPosition(DragPosition position);

    QPointer<TaskNodeListController> _controller;
    TaskTreeNodePtr _node;
    int _index = -1;
    bool _hovered = false;
    int _indentStep = 32;
    bool _canAccept = false;
    DragPosition _dragPosition = DragPosition::none;
    std::optional<QPoint> _pressPos;
    TaskNodeCheckBox *_check;
    DesktopButton *_chevron;
    DesktopButton *_terminal;
    DocMenuButton *_menu;
    QWidget *_overlay;
    ui::ChangeNotifier::ListenerId _nodeListener = 0;
    std::weak_ptr<const void> _nodeAlive;
};

// The scrolling list of rows: only the rows in view exist, each keyed by its item's uuid.
class TaskNodeRowList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TaskNodeRowList(TaskNodeListController *controller, QWidget *parent = nullptr);
    ~TaskNodeRowList() override;
    // Places the rows of the controller's visible nodes.
    void rebuild();
    // The row of an item when it is in view.
    TaskNodeRowWidget *rowOf(const QString &uuid) const { return _rows.value(uuid); }
    QList<TaskNodeRowWidget *> rows() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void syncExtents();
    void placeRows();
    QPointer<TaskNodeListController> _controller;
    QHash<QString, TaskNodeRowWidget *> _rows;
    ui::ChangeNotifier::ListenerId _scrollListener = 0;
    bool _attached = false;
    bool _syncing = false;
};

// Fills the shell's slot with the item tree page of the 400 x 500 popups.
void installTaskNodeListPage();

} // namespace zorv
