/*
 * Shows a task item's links as rows under two input fields, and edits one link in a dialog. Typed
 * text flows from the fields into the controller's text objects, and the add button then calls
 * addLink() without arguments. build() goes the other way and recreates the rows from the
 * controller's linkList. Row menus either delete through the controller or open the dialog, whose
 * submit() hands a changed copy of the record back to the controller. Callbacks hold QPointers, as
 * they can fire after a view, dialog or controller is gone.
 */
#include "features/task/desktop/detail/pages/task_node_link_view.h"
#include "moc_task_node_link_view.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "features/task/ui/detail/pages/task_node_link_controller.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/icons/lucide_icon.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Keeps a field and a text controller in step both ways.
void linkBindField(DesktopTextField *field, DesktopTextController *text) {
    QPointer<DesktopTextField> f(field);
    // The comparison ends the echo between the two sides. Typing "a" finds the controller still at
    // "", sets it to "a", and the controller's own signal then finds the field already at "a" and
    // stops. Setting text without the test would also risk moving the cursor while the user types.
    QObject::connect(field, &DesktopTextField::textChanged, text, [text](const QString &value) {
        if (text->text() != value)
            text->setText(value);
    });
    QObject::connect(text, &DesktopTextController::textChanged, field, [f](const QString &value) {
        if (f && f->text() != value)
            f->setText(value);
    });
}

} // namespace

TaskNodeLinkView::TaskNodeLinkView(TaskNodeLinkController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("TaskNodeLinkView"));
    // Captured in place of this, so a late button press finds null rather than a destroyed view.
    QPointer<TaskNodeLinkView> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);
    auto *input = new QHBoxLayout;
    input->setSpacing(8);
    _title = TaskNodePageSupport::textField(QStringLiteral("请输入资料标题"));
    _title->setObjectName(QStringLiteral("TaskNodeLinkTitleInput"));
    linkBindField(_title, controller->titleController);
    _link = TaskNodePageSupport::textField(QStringLiteral("请输入资料链接"));
    _link->setObjectName(QStringLiteral("TaskNodeLinkLinkInput"));
    linkBindField(_link, controller->linkController);
    // Stretch factors 2 and 3 share what the button leaves: 500 free pixels become about 200 for
    // the title and 300 for the link.
    input->addWidget(_title, 2);
    input->addWidget(_link, 3);
    // Enter in the inputs does not add.
    _add = TaskNodePageSupport::addButton([self] {
        if (self && self->linkPageController())
            fireAndForget(self->linkPageController()->addLink());
    });
    _add->setObjectName(QStringLiteral("TaskNodeLinkAdd"));
    input->addWidget(_add);
    column->addLayout(input);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("TaskNodeLinkList"));
    _listLayout = new QVBoxLayout(list);
    _listLayout->setContentsMargins(0, 0, 0, 16);
    _listLayout->setSpacing(2);
    // The trailing stretch pushes the rows to the top. It has to stay the last item, which is why
    // build() inserts rows by index instead of appending them.
    _listLayout->addStretch(1);
    column->addWidget(TaskNodePageSupport::listArea(list), 1);
}

// The cast holds because the constructor accepts no other controller type. A null controller stays
// null through it, which is what the callers test for.
TaskNodeLinkController *TaskNodeLinkView::linkPageController() const {
    return static_cast<TaskNodeLinkController *>(controller());
}

// Rows destroyed since the last build are left out, so the result can be shorter than _rows but
// holds no null.
QList<QWidget *> TaskNodeLinkView::rows() const {
    QList<QWidget *> out;
    for (const QPointer<QWidget> &row : _rows)
        if (row)
            out.append(row);
    return out;
}

// Rebuilds the list from scratch, so no row state survives a build. The old rows go first, because
// deleting a widget also takes it out of the layout, and the indexes can then start at 0 again.
// With two links the rows land at 0 and 1 and the stretch moves to 2.
void TaskNodeLinkView::build() {
    TaskNodeLinkController *c = linkPageController();
    if (!c)
        return;
    for (const QPointer<QWidget> &row : _rows)
        delete row.data();
    _rows.clear();
    int at = 0;
    for (const ZorvTaskNodeLink &link : c->linkList) {
        QWidget *row = buildLinkItem(link);
        _listLayout->insertWidget(at++, row);
        _rows.append(row);
    }
}

QWidget *TaskNodeLinkView::buildLinkItem(const ZorvTaskNodeLink &link) {
    QPointer<TaskNodeLinkView> self(this);
    // A missing link becomes an empty string here, and both the click handler and the address line
    // use that same value. The handler keeps a copy, as the reference into linkList ends with this
    // call.
    const QString target = link.link.value_or(QString());
    auto *row = new TaskNodePageRow([self, target] {
        if (self)
            TaskNodeLinkController::openLink(target, self);
    });
    row->setObjectName(QStringLiteral("TaskNodeLinkRow"));
    // Lets a row widget be matched to its link without keeping a separate map.
    row->setProperty("linkUuid", link.uuid);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 8, 4, 8);
    line->setSpacing(12);
    auto *icon = new LucideIcon(QStringLiteral("link"), 18);
    icon->setColorBuilder([] { return DesktopLayoutTokens::primaryColor(currentDesktopTheme()); });
    line->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = TaskNodePageSupport::text(link.title.value_or(QString()), 16, 500, TaskNodePageSupport::textColour());
    title->setObjectName(QStringLiteral("TaskNodeLinkTitle"));
    texts->addWidget(title);
    auto *address = TaskNodePageSupport::text(target, 12, 400, TaskNodePageSupport::mutedColour());
    address->setObjectName(QStringLiteral("TaskNodeLinkAddress"));
    texts->addWidget(address);
    line->addLayout(texts, 1);
    // The first callback supplies the entries, the second receives the chosen one's value. The
    // strings "edit" and "delete" must match in both, since an unknown value is silently ignored.
    // The link is captured by value, so the action still has its record after the list has been
    // rebuilt.
    auto *menu = TaskNodePageSupport::menuButton(
        [] {
            return QList<DesktopPopupMenuEntry>{
                desktopPopupMenuItem(QStringLiteral("edit"), QStringLiteral("编辑"), QStringLiteral("edit")),
                desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除"), QStringLiteral("delete"))};
        },
        [self, link](const QString &value) {
            if (!self || !self->linkPageController())
                return;
            if (value == QStringLiteral("edit"))
                fireAndForget(self->showEditLinkDialog(link));
            else if (value == QStringLiteral("delete"))
                fireAndForget(self->linkPageController()->deleteTaskLink(link));
        });
    menu->setObjectName(QStringLiteral("TaskNodeLinkMenu"));
    line->addWidget(menu, 0, Qt::AlignVCenter);
    return row;
}

QCoro::Task<> TaskNodeLinkView::showEditLinkDialog(ZorvTaskNodeLink link) {
    // The builder may run when the controller is already gone, in which case it returns null
    // instead of a dialog. The guard and the link are both copied into it, so it doesn't depend on
    // this view.
    QPointer<TaskNodeLinkController> c(linkPageController());
    auto builder = [c, link]() -> QWidget * { return c ? new TaskNodeLinkEditDialog(c, link) : nullptr; };
    co_await TaskNodePageSupport::showDialog(this, builder);
}

TaskNodeLinkEditDialog::TaskNodeLinkEditDialog(TaskNodeLinkController *controller, ZorvTaskNodeLink link,
                                               QWidget *parent)
    : QWidget(parent), _controller(controller), _record(std::move(link)) {
    setObjectName(QStringLiteral("TaskNodeLinkEditDialog"));
    QPointer<TaskNodeLinkEditDialog> self(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _title = TaskNodePageSupport::textField(QStringLiteral("请输入资料标题"));
    _title->setObjectName(QStringLiteral("TaskNodeLinkEditTitle"));
    // Missing texts show as empty fields. submit() then writes them back as set but empty strings,
    // so a title that had no value has one after confirming.
    _title->setText(_record.title.value_or(QString()));
    _link = TaskNodePageSupport::textField(QStringLiteral("请输入资料链接"));
    _link->setObjectName(QStringLiteral("TaskNodeLinkEditLink"));
    _link->setText(_record.link.value_or(QString()));
    // Enter in the link field does the same as the confirm button; the title field has no such
    // connection.
    connect(_link, &DesktopTextField::submitted, this, [self] {
        if (self)
            self->submit();
    });
    column->addWidget(_title);
    column->addWidget(_link);
    auto *cancel = TaskNodePageSupport::dialogButton(QStringLiteral("取消"), TaskNodePageSupport::ButtonKind::secondary,
                                                     [self] {
                                                         if (self)
                                                             closeDesktopDialog(self);
                                                     });
    _confirm = TaskNodePageSupport::dialogButton(QStringLiteral("确定"), TaskNodePageSupport::ButtonKind::primary, [self] {
        if (self)
            self->submit();
    });
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(TaskNodePageSupport::dialogFrame(QStringLiteral("编辑资料"), content, {cancel, _confirm}));
}

void TaskNodeLinkEditDialog::submit() {
    // Starting from the stored record keeps the fields this dialog doesn't show, such as the uuid,
    // unchanged in the update.
    ZorvTaskNodeLink record = _record;
    record.title = _title->text();
    record.link = _link->text();
    // Controller and record are locals before the dialog closes, so the update below reads no
    // member of a dialog that may be on its way out.
    QPointer<TaskNodeLinkController> c = _controller;
    closeDesktopDialog(this);
    if (c)
        fireAndForget(c->updateTaskNodeLink(record));
}

} // namespace zorv
