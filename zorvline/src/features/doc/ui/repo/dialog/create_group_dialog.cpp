/*
 * Asks for a name and creates a document group at the end of its repository's order. The dialog
 * copies each edit of the field into the controller, which builds the group from that text when
 * the name is submitted. A successful create closes the dialog with true, which is what the
 * waiting caller gets; a failed one leaves it open with a notice. Dialog or controller may vanish
 * during a wait, so both are held by guarded pointers.
 */
#include "features/doc/ui/repo/dialog/create_group_dialog.h"
#include "moc_create_group_dialog.cpp"

#include "features/doc/service/doc_service.h"
#include "features/doc/ui/dialog/doc_dialog_card.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

// None means the answer had no "data" array; a repository without groups gives an empty list
// instead.
std::optional<QList<ZorvDocGroup>> docGroupListFromResponse(const ZorvResponse &response) {
    if (!response.data || !response.data->is_object())
        return std::nullopt;
    const auto it = response.data->find("data");
    if (it == response.data->end() || !it->is_array())
        return std::nullopt;
    QList<ZorvDocGroup> out;
    for (const Json &row : *it)
        out.append(ZorvDocGroup::fromJson(row));
    return out;
}

CreateGroupController::CreateGroupController(QList<ZorvDocGroup> list, std::optional<QString> repoId, QObject *parent)
    : ui::MvcController(parent), nameController(new DesktopTextController(this)), docRepoId(std::move(repoId)),
      groups(std::move(list)) {}

DocServiceImpl &CreateGroupController::docService() {
    if (!_docService)
        _docService = &DocService::get();
    return *_docService;
}

// The same fallback the tabs are sorted by, so a number above the highest key here puts the new
// group last there.
qint64 CreateGroupController::groupOrderKey(const ZorvDocGroup &group) {
    if (group.orderIndex)
        return *group.orderIndex;
    if (group.id)
        return *group.id;
    return 0;
}

// Starting at -1 makes the first group 0. Keys 0, 4 and 2 give 5, and a group without an order
// index but with row id 7 counts as 7, giving 8.
qint64 CreateGroupController::nextOrderIndex(const QList<ZorvDocGroup> &list) {
    qint64 maxIndex = -1;
    for (const ZorvDocGroup &g : list)
        maxIndex = std::max(maxIndex, groupOrderKey(g));
    return maxIndex + 1;
}

QCoro::Task<> CreateGroupController::createGroup() {
    QPointer<CreateGroupController> self(this);
    DocServiceImpl &service = docService();
    // List and repository id are copied before the wait, so the order can be worked out without
    // reading the controller again.
    QList<ZorvDocGroup> list = groups;
    const std::optional<QString> repoId = docRepoId;
    // The stored groups are asked for only when none were handed in; otherwise the new number
    // rests on the given list. If the answer cannot be read, the list stays empty and the group
    // gets 0.
    if (list.isEmpty() && repoId) {
        const ZorvResponse response = co_await service.queryDocGroupList(*repoId, std::nullopt);
        if (std::optional<QList<ZorvDocGroup>> stored = docGroupListFromResponse(response))
            list = *stored;
    }
    ZorvDocGroup group;
    group.title = self ? self->nameController->text() : QString();
    group.docRepoId = repoId;
    group.orderIndex = nextOrderIndex(list);
    co_await service.createDocGroup(std::move(group));
}

CreateGroupDialog::CreateGroupDialog(CreateGroupController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("CreateGroupDialog"));
    // The dialog owns the controller from here on and deletes it with itself.
    controller->setParent(this);
    QPointer<CreateGroupDialog> self(this);
    DesktopFieldDecorationOptions o;
    o.labelText = QStringLiteral("文件夹名称");
    o.hintText = QStringLiteral("请输入文件夹名称");
    _name = new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), o));
    _name->setObjectName(QStringLiteral("CreateGroupNameField"));
    // Keeps the controller's text in step, since createGroup reads it there and not from the
    // field.
    connect(_name, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (self)
            self->groupController()->nameController->setText(text);
    });
    connect(_name, &DesktopTextField::submitted, this, [self] {
        if (self)
            self->submit();
    });
    _cancel = docDialogButton(QStringLiteral("取消"), DocDialogButtonKind::secondary, [self] {
        if (self)
            closeDesktopDialog(self);
    });
    _cancel->setObjectName(QStringLiteral("CreateGroupCancel"));
    _create = docDialogButton(QStringLiteral("创建"), DocDialogButtonKind::primary, [self] {
        if (self)
            self->submit();
    });
    _create->setObjectName(QStringLiteral("CreateGroupCreate"));
    // 400 wide when the window has room, narrower in a small one.
    auto *form = new DocDialogContent(int(formWidth));
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->addWidget(_name);
    auto *card = new DocDialogCard(QStringLiteral("创建新文件夹"), form, {_cancel, _create});
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(card);
}

CreateGroupController *CreateGroupDialog::groupController() const {
    return static_cast<CreateGroupController *>(controller());
}

void CreateGroupDialog::showEvent(QShowEvent *event) {
    ui::MvcView::showEvent(event);
    // Focus is set on the first show only, so showing the dialog again does not move it.
    if (_focused)
        return;
    _focused = true;
    QPointer<CreateGroupDialog> self(this);
    // Put off to the next turn of the event loop, after this show event has been handled.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_name->edit()->setFocus(Qt::OtherFocusReason);
    });
}

void CreateGroupDialog::submit() {
    // Enter and the button both lead here, so a second submit during a save would create a second
    // group.
    if (_saving)
        return;
    // White space counts as a name.
    if (_name->text().isEmpty()) {
        _name->setErrorText(QStringLiteral("请输入文件夹名称"));
        return;
    }
    _name->setErrorText(std::nullopt);
    fireAndForget(submitImpl(QPointer<CreateGroupDialog>(this)));
}

// The guarded pointer is passed by value, so it lives in the coroutine and can be tested after the
// dialog is gone.
QCoro::Task<> CreateGroupDialog::submitImpl(QPointer<CreateGroupDialog> self) {
    // Set before the first wait; a task starts running when called, so submit already sees it on
    // the next press.
    self->_saving = true;
    QPointer<CreateGroupController> c(self->groupController());
    bool failed = false;
    try {
        co_await c->createGroup();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    // Cleared before the outcome is looked at, so the name can be submitted again after a failure.
    self->_saving = false;
    if (failed) {
        // The dialog stays open; nothing is refreshed.
        showShellToast(self, QStringLiteral("创建分组失败"));
        co_return;
    }
    closeDesktopDialog(self, true);
}

QCoro::Task<bool> CreateGroupDialog::show(QWidget *context, CreateGroupController *controller) {
    QPointer<CreateGroupController> c(controller);
    // The builder gives no widget when the controller was deleted before it runs.
    auto builder = [c]() -> QWidget * { return c ? new CreateGroupDialog(c) : nullptr; };
    const QVariant result = co_await showDesktopDialog(context, builder);
    // Only a bool that is true counts as created; an empty result, or one of another type, gives
    // false.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

} // namespace zorv
