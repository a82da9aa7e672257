/*
 * Shows the questions of a task item as a list of rows, each of which can expand into an editor
 * for its answer. TaskNodeIssueView keeps its input field in step with the controller and rebuilds
 * the rows in build(), while the editors of questions that stay expanded are carried over.
 * TaskIssueEditorView shows a busy indicator until its own controller has loaded, then the editor
 * with a floating save button. TaskIssueRenameDialog changes a title through the list's
 * controller. Writes are coroutines started from plain callbacks with fireAndForget().
 */
#include "features/task/desktop/detail/pages/task_node_issue_view.h"
#include "moc_task_node_issue_view.cpp"
#include "parts/editor/richtext/zorv_rich_content_controller.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/task/ui/detail/pages/task_node_block_editor.h"
#include "features/task/ui/detail/pages/task_node_issue_controller.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// The 200 high box framed in the primary colour that holds an answer editor.
class IssueEditorFrame : public QWidget {
public:
    // The margin of 1 leaves room for the painted line, which the child would otherwise cover. The
    // frame becomes the parent of the editor, so deleting the frame deletes an editor still inside
    // it.
    explicit IssueEditorFrame(QWidget *child) {
        setObjectName(QStringLiteral("TaskIssueEditorFrame"));
        setFixedHeight(200);
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(1, 1, 1, 1);
        box->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DesktopLayoutTokens::primaryColor(currentDesktopTheme()), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

// Sets up both states at once, busy indicator and editor host; build() decides which is visible.
TaskIssueEditorView::TaskIssueEditorView(TaskIssueEditorController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("TaskIssueEditorView"));
    QPointer<TaskIssueEditorView> self(this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    _loading = TaskNodePageSupport::busyIndicator();
    box->addWidget(_loading);
    _editorHost = new QWidget;
    auto *hostLayout = new QVBoxLayout(_editorHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_editorHost, 1);
    _save = new DesktopButton({.icon = QStringLiteral("save"),
                               .tooltip = QStringLiteral("保存"),
                               .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                               .onPressed =
                                   [self] {
                                       if (self && self->editorController())
                                           fireAndForget(runUserSave(self->editorController()->saveNote(), self.data()));
                                   },
                               .iconSize = 16});
    _save->setObjectName(QStringLiteral("TaskIssueEditorSave"));
    // The button belongs to no layout, so it can float over the editor. It therefore needs its
    // parent set by hand, and resizeEvent() has to place it.
    _save->setParent(this);
    _save->raise();
}

TaskIssueEditorController *TaskIssueEditorView::editorController() const {
    return static_cast<TaskIssueEditorController *>(controller());
}

// Follows the controller from loading to loaded. The save button is visible once the content is
// loaded and enabled only while there are changes.
void TaskIssueEditorView::build() {
    TaskIssueEditorController *c = editorController();
    if (!c)
        return;
    const bool loaded = c->isLoaded();
    _loading->setVisible(!loaded);
    _editorHost->setVisible(loaded);
    _save->setVisible(loaded);
    _save->setEnabled(c->hasChanges());
    QWidget *editorWidget = c->editor ? c->editor->widget() : nullptr;
    // The editor widget is put into the layout only when it differs from the one shown, so a
    // refresh does not disturb the editor in use. A replaced widget is hidden, not deleted here.
    if (editorWidget != _shownEditor.data()) {
        if (_shownEditor)
            _shownEditor->hide();
        _shownEditor = editorWidget;
        if (editorWidget) {
            _editorHost->layout()->addWidget(editorWidget);
            editorWidget->show();
        }
    }
    // Keeps the button above the editor host, which covers the same corner.
    _save->raise();
}

void TaskIssueEditorView::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    // Places the button 4 from the top and right edges. In a view 600 wide, a button 28 wide goes
    // to x = 600 - 28 - 4 = 568.
    const QSize size = _save->sizeHint();
    _save->resize(size);
    _save->move(width() - size.width() - 4, 4);
}

// Needs a controller with its inputController already set, since both are used here to connect the
// field.
TaskNodeIssueView::TaskNodeIssueView(TaskNodeIssueController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("TaskNodeIssueView"));
    QPointer<TaskNodeIssueView> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);
    auto *input = new QHBoxLayout;
    input->setSpacing(8);
    _input = TaskNodePageSupport::textField(QStringLiteral("请输入问题并且回车"));
    _input->setObjectName(QStringLiteral("TaskNodeIssueInput"));
    // One half of a two-way link with the controller's text. The comparison ends the loop: typing
    // "ab" sets the controller, whose signal finds the field already at "ab" and stops.
    connect(_input, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (self && self->issueController() && self->issueController()->inputController->text() != text)
            self->issueController()->inputController->setText(text);
    });
    // The other half: a text set by the controller shows up in the field. Skipping equal text also
    // avoids setting the field again while the user types.
    connect(controller->inputController, &DesktopTextController::textChanged, this, [self](const QString &text) {
        if (self && self->_input->text() != text)
            self->_input->setText(text);
    });
    connect(_input, &DesktopTextField::submitted, this, [self] {
        if (!self || !self->issueController())
            return;
        fireAndForget(self->issueController()->addIssueText());
        // Returns the focus to the field, so the next question can be typed straight away.
        self->_input->edit()->setFocus(Qt::OtherFocusReason);
    });
    // Lets the controller move the focus without knowing the view. Once the view is gone, the call
    // does nothing.
    controller->focusInput = [self] {
        if (self)
            self->_input->edit()->setFocus(Qt::OtherFocusReason);
    };
    input->addWidget(_input, 1);
    _add = TaskNodePageSupport::addButton([self] {
        if (self && self->issueController())
            fireAndForget(self->issueController()->addIssueText());
    });
    _add->setObjectName(QStringLiteral("TaskNodeIssueAdd"));
    input->addWidget(_add);
    column->addLayout(input);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("TaskNodeIssueList"));
    _listLayout = new QVBoxLayout(list);
    _listLayout->setContentsMargins(0, 0, 0, 16);
    _listLayout->setSpacing(2);
    // The stretch at the end pushes the rows to the top. build() inserts at counted positions,
    // which keeps it last.
    _listLayout->addStretch(1);
    column->addWidget(TaskNodePageSupport::listArea(list), 1);
}

TaskNodeIssueController *TaskNodeIssueView::issueController() const {
    return static_cast<TaskNodeIssueController *>(controller());
}

// _rows also holds the editor frames, so the object name picks out the question rows. Renaming the
// rows in buildIssueItem() would empty this list.
QList<QWidget *> TaskNodeIssueView::rows() const {
    QList<QWidget *> out;
    for (const QPointer<QWidget> &row : _rows)
        if (row && row->objectName() == QStringLiteral("TaskNodeIssueRow"))
            out.append(row);
    return out;
}

// Returns null for a question that is not expanded or not known.
TaskIssueEditorView *TaskNodeIssueView::editorView(const QString &issueUuid) const {
    return _editors.value(issueUuid).data();
}

// Replaces all rows but carries over the editors of expanded questions. If A stays expanded and B
// was collapsed, A's editor is detached, B's is dropped, the old rows and frames are deleted, and
// A's editor moves into a new frame. The detaching has to come before the deleting.
void TaskNodeIssueView::build() {
    TaskNodeIssueController *c = issueController();
    if (!c)
        return;
    // Editor views of questions that stay expanded are kept, with their editors.
    QHash<QString, QPointer<TaskIssueEditorView>> kept;
    for (const ZorvTaskNodeIssue &issue : c->issueList)
        if (c->isExpanded(issue) && _editors.value(issue.uuid))
            kept.insert(issue.uuid, _editors.value(issue.uuid));
    // Takes the editors out of their old frames, which are deleted below and would take their
    // children with them.
    for (auto it = kept.begin(); it != kept.end(); ++it)
        it.value()->setParent(nullptr);
    // Drops the editors of questions that were collapsed or are no longer in the list.
    for (auto it = _editors.begin(); it != _editors.end(); ++it)
        if (!kept.contains(it.key()) && it.value())
            it.value()->deleteLater();
    _editors = kept;
    // Deleted at once, not later, because a widget leaves its layout when it is destroyed and the
    // inserts below count from position 0.
    for (const QPointer<QWidget> &row : _rows)
        delete row.data();
    _rows.clear();
    // Next free position in the layout. With three questions and the second expanded, the rows
    // take 0, 1 and 3, its frame takes 2, and the stretch ends up at 4.
    int at = 0;
    for (const ZorvTaskNodeIssue &issue : c->issueList) {
        QWidget *row = buildIssueItem(issue);
        _listLayout->insertWidget(at++, row);
        _rows.append(row);
        if (!c->isExpanded(issue))
            continue;
        TaskIssueEditorView *editor = _editors.value(issue.uuid);
        if (!editor) {
            editor = new TaskIssueEditorView(new TaskIssueEditorController(issue));
            // Makes the editor controller a child of its view, so the two are destroyed together.
            editor->controller()->setParent(editor);
            _editors.insert(issue.uuid, editor);
        }
        auto *frame = new IssueEditorFrame(editor);
        _listLayout->insertWidget(at++, frame);
        _rows.append(frame);
    }
}

// Called from build(), which has checked the controller. The callbacks keep a copy of the issue,
// so they act on the record as it was when the row was made.
QWidget *TaskNodeIssueView::buildIssueItem(const ZorvTaskNodeIssue &issue) {
    QPointer<TaskNodeIssueView> self(this);
    auto *row = new TaskNodePageRow([self, issue] {
        if (self && self->issueController())
            self->issueController()->toggleExpand(issue);
    });
    row->setObjectName(QStringLiteral("TaskNodeIssueRow"));
    // Ties the row widget to its question, so it can be found by uuid.
    row->setProperty("issueUuid", issue.uuid);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(6, 6, 4, 6);
    line->setSpacing(8);
    const bool expanded = issueController()->isExpanded(issue);
    auto *chevron = new LucideIcon(expanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"), 16);
    chevron->setObjectName(QStringLiteral("TaskNodeIssueChevron"));
    chevron->setColorBuilder([] { return DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()); });
    line->addWidget(chevron, 0, Qt::AlignVCenter);
    auto *title = TaskNodePageSupport::text(issue.title.value_or(QString()), 14, 500, TaskNodePageSupport::textColour());
    title->setObjectName(QStringLiteral("TaskNodeIssueTitle"));
    line->addWidget(title, 1);
    // The last argument of each entry is the value handed to the handler, so "edit" and "delete"
    // must match the comparisons there.
    auto *menu = TaskNodePageSupport::menuButton(
        [] {
            return QList<DesktopPopupMenuEntry>{
                desktopPopupMenuItem(QStringLiteral("edit"), QStringLiteral("编辑"), QStringLiteral("edit")),
                desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除"), QStringLiteral("delete"))};
        },
        [self, issue](const QString &value) {
            if (!self || !self->issueController())
                return;
            if (value == QStringLiteral("edit"))
                fireAndForget(self->showEditIssueDialog(issue));
            else if (value == QStringLiteral("delete"))
                fireAndForget(self->issueController()->deleteTaskIssue(issue));
        });
    menu->setObjectName(QStringLiteral("TaskNodeIssueMenu"));
    line->addWidget(menu, 0, Qt::AlignVCenter);
    return row;
}

// The issue is taken by value because a coroutine can outlive the caller's object; the builder
// keeps its own copy as well.
QCoro::Task<> TaskNodeIssueView::showEditIssueDialog(ZorvTaskNodeIssue issue) {
    QPointer<TaskNodeIssueController> c(issueController());
    auto builder = [c, issue]() -> QWidget * { return c ? new TaskIssueRenameDialog(c, issue) : nullptr; };
    co_await TaskNodePageSupport::showDialog(this, builder);
}

TaskIssueRenameDialog::TaskIssueRenameDialog(TaskNodeIssueController *controller, ZorvTaskNodeIssue issue,
                                             QWidget *parent)
    : QWidget(parent), _controller(controller), _issue(std::move(issue)) {
    setObjectName(QStringLiteral("TaskIssueRenameDialog"));
    QPointer<TaskIssueRenameDialog> self(this);
    _title = TaskNodePageSupport::textField(QString(), QStringLiteral("问题标题"));
    _title->setObjectName(QStringLiteral("TaskIssueRenameTitle"));
    // Reads the member, because the parameter was moved from in the initialiser list.
    _title->setText(_issue.title.value_or(QString()));
    connect(_title, &DesktopTextField::submitted, this, [self] {
        if (self)
            fireAndForget(self->submit());
    });
    auto *cancel = TaskNodePageSupport::dialogButton(QStringLiteral("取消"), TaskNodePageSupport::ButtonKind::secondary,
                                                     [self] {
                                                         if (self)
                                                             closeDesktopDialog(self);
                                                     });
    _confirm = TaskNodePageSupport::dialogButton(QStringLiteral("确定"), TaskNodePageSupport::ButtonKind::primary, [self] {
        if (self)
            fireAndForget(self->submit());
    });
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(TaskNodePageSupport::dialogFrame(QStringLiteral("编辑问题"), _title, {cancel, _confirm}));
}

// Focuses the title on the first show only, and after the show event has finished, through a zero
// delay timer.
void TaskIssueRenameDialog::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_focused)
        return;
    _focused = true;
    QPointer<TaskIssueRenameDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_title->edit()->setFocus(Qt::OtherFocusReason);
    });
}

QCoro::Task<> TaskIssueRenameDialog::submit() {
    // A blank title is refused: the dialog stays open.
    if (_saving || _title->text().trimmed().isEmpty() || !_controller)
        co_return;
    // Stops a second Enter or click from sending the rename again while the first is still
    // running. It is never reset, since the dialog closes afterwards.
    _saving = true;
    QPointer<TaskIssueRenameDialog> self(this);
    QPointer<TaskNodeIssueController> c = _controller;
    // Issue, title and controller pointer are copied into locals before the wait, so the call does
    // not depend on a dialog that may be destroyed meanwhile.
    const ZorvTaskNodeIssue issue = _issue;
    // Trimming is used only for the blank check. A title such as " a " is passed on with its
    // spaces.
    const QString title = _title->text();
    try {
        co_await c->renameIssue(issue, title);
    } catch (const std::exception &e) {
        // A failed write is only logged. Catching it here lets the code below run, so the dialog
        // closes in that case too.
        qWarning("question not renamed: %s", e.what());
    }
    // Closes once the write returned, whatever its result.
    if (self)
        closeDesktopDialog(self);
}

} // namespace zorv
