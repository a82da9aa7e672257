/*
 * Runs the create and edit dialogs of a repository, which share one base and differ in their texts
 * and in the save function passed to it. A press on the confirm button or a submit from the title
 * field validates the form and starts the save coroutine; success closes the dialog with true,
 * failure shows a toast and leaves it open. The static show() methods build dialog and controller
 * together and turn the closing value into a bool.
 */
#include "features/doc/ui/dialog/doc_repository_dialog.h"
#include "moc_doc_repository_dialog.cpp"

#include "features/doc/ui/dialog/create_doc_controller.h"
#include "features/doc/ui/dialog/update_doc_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text_field.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_local/storage_failure.h"
#include "zorvline_shared/log_util.h"

#include <QVBoxLayout>

#include <exception>

namespace zorv {

namespace {

// The cause in the user's words (a full disk, a folder that cannot be written), else the error's
// text; the whole text goes to the log.
QString docRepositoryErrorText(std::exception_ptr error) {
    // The pointer must not be null, which submitImpl ensures by asking only after a failure.
    // Throwing again is the way to reach the exception's type; one that isn't a std::exception
    // gives an empty text, and the toast then shows no reason.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("保存失败：") + QString::fromUtf8(e.what()));
        return failureTextForUser(error);
    } catch (...) {
    }
    return {};
}

} // namespace

DocRepositoryDialog::DocRepositoryDialog(DocRepositoryFormController *controller, Settings settings, QWidget *parent)
    : ui::MvcView(controller, parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("DocRepositoryDialog"));
    controller->setParent(this);
    QPointer<DocRepositoryDialog> self(this);
    // The texts come from _settings because the settings parameter was moved from above.
    _form = new DocRepositoryForm(controller, _settings.texts);
    connect(_form->titleField(), &DesktopTextField::submitted, this, [self] {
        if (self)
            self->submit();
    });
    _cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                 .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::secondaryButtonStyle(c); },
                                 .onPressed =
                                     [self] {
                                         if (self)
                                             closeDesktopDialog(self);
                                     }});
    _cancel->setObjectName(QStringLiteral("DocRepositoryCancel"));
    _confirm = new DesktopButton({.label = _settings.confirmLabel,
                                  .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::primaryButtonStyle(c); },
                                  .onPressed =
                                      [self] {
                                          if (self)
                                              self->submit();
                                      }});
    _confirm->setObjectName(QStringLiteral("DocRepositoryConfirm"));
    DesktopDialogFrameSettings s;
    s.title = _settings.title;
    s.icon = _settings.icon;
    s.content = _form;
    s.actions = {_cancel, _confirm};
    s.width = dialogWidth;
    // In a short window the form scrolls between the header and the actions.
    s.scrollable = true;
    _frame = new DesktopDialogFrame(std::move(s));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_frame);
}

// Refreshes just the tag row. The text fields pass their edits to the controller themselves and
// are left alone, with what was typed in them.
void DocRepositoryDialog::build() {
    if (_form)
        _form->syncTags();
}

void DocRepositoryDialog::submit() {
    // The disabled confirm button doesn't stop a submit from the title field, so _saving has to
    // refuse a second save while one runs.
    if (_saving || !_form->validate())
        return;
    fireAndForget(submitImpl(QPointer<DocRepositoryDialog>(this)));
}

// Static, with a guarded pointer instead of this, because the dialog can be destroyed while the
// save is awaited. The pointer must be valid on entry, as the first lines use it unchecked.
QCoro::Task<> DocRepositoryDialog::submitImpl(QPointer<DocRepositoryDialog> self) {
    self->_saving = true;
    self->_confirm->setEnabled(false);
    // The save lambda is itself a coroutine whose captures live in the function object. This copy
    // keeps them alive if the dialog, and _settings with it, goes away during the wait.
    std::function<QCoro::Task<>()> save = self->_settings.save;
    std::exception_ptr failure;
    try {
        co_await save();
    } catch (...) {
        // The exception is kept instead of handled here, so that success and failure both pass the
        // check for a living dialog and the reset of _saving.
        failure = std::current_exception();
    }
    // No member may be touched after the wait before this check.
    if (!self)
        co_return;
    self->_saving = false;
    self->_confirm->setEnabled(true);
    if (failure) {
        // The dialog stays open with what was typed.
        const QString reason = docRepositoryErrorText(failure);
        showShellToast(self, reason.isEmpty() ? QStringLiteral("保存失败") : QStringLiteral("保存失败：") + reason);
        co_return;
    }
    closeDesktopDialog(self, true);
}

CreateDocDialog::CreateDocDialog(CreateDocController *controller, QWidget *parent)
    : DocRepositoryDialog(controller,
                          {.title = QStringLiteral("创建文档仓库"),
                           .icon = QStringLiteral("folder-plus"),
                           .confirmLabel = QStringLiteral("创建"),
                           .texts = {QStringLiteral("仓库标题"), QStringLiteral("请输入仓库标题"), QStringLiteral("仓库描述")},
                           .save = [c = QPointer<CreateDocController>(controller)]() -> QCoro::Task<> {
                               if (c)
                                   co_await c->createDoc();
                           }},
                          parent) {
    // Replaces the object name set by the base constructor, which has already run.
    setObjectName(QStringLiteral("CreateDocDialog"));
}

// The cast holds because the constructor accepts no other kind of controller.
CreateDocController *CreateDocDialog::createController() const {
    return static_cast<CreateDocController *>(controller());
}

// The controller is created without a parent; the base constructor makes it a child of the dialog,
// so both are destroyed together.
QCoro::Task<bool> CreateDocDialog::show(QWidget *context) {
    const QVariant result =
        co_await showDesktopDialog(context, [] { return static_cast<QWidget *>(new CreateDocDialog(new CreateDocController)); });
    // The type is checked because toBool() also converts other values, such as the number 1, to
    // true. A cancelled or dismissed dialog counts as false.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

UpdateDocDialog::UpdateDocDialog(UpdateDocController *controller, QWidget *parent)
    : DocRepositoryDialog(controller,
                          {.title = QStringLiteral("编辑文档"),
                           .icon = QStringLiteral("notebook-pen"),
                           .confirmLabel = QStringLiteral("确定"),
                           .texts = {QStringLiteral("文档标题"), QStringLiteral("请输入文档标题"), QStringLiteral("文档描述")},
                           .save = [c = QPointer<UpdateDocController>(controller)]() -> QCoro::Task<> {
                               if (c)
                                   co_await c->updateDoc();
                           }},
                          parent) {
    setObjectName(QStringLiteral("UpdateDocDialog"));
}

// The cast rests on the constructor's parameter type, as in createController().
UpdateDocController *UpdateDocDialog::updateController() const {
    return static_cast<UpdateDocController *>(controller());
}

QCoro::Task<bool> UpdateDocDialog::show(QWidget *context, ZorvDocRepository repository) {
    // The builder holds its own copy of the record, and the new controller is made from that copy,
    // so edits in the dialog don't reach the caller's object.
    auto builder = [repository] {
        return static_cast<QWidget *>(new UpdateDocDialog(new UpdateDocController(repository)));
    };
    const QVariant result = co_await showDesktopDialog(context, builder);
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

} // namespace zorv
