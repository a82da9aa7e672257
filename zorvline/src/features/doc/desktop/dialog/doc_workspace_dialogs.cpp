/*
 * Fills two slots with coroutines that open this feature's dialogs. The create slot is a plain
 * callback, so its coroutine is started and not awaited; the image slot hands its task to the
 * caller.
 */
#include "features/doc/desktop/dialog/doc_workspace_dialogs.h"

#include "features/doc/ui/dialog/doc_repository_dialog.h"
#include "features/doc/desktop/dialog/image_select_dialog.h"
#include "parts/editor/widget/note_view_slots.h"
#include "kit/slots/desktop_shell_slots.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>

namespace zorv {

namespace {

QCoro::Task<std::optional<QString>> docWorkspaceChooseImage(QWidget *context) {
    const std::optional<ImageResult> result = co_await ImageSelectDialog::show(context);
    if (!result)
        co_return std::nullopt;
    co_return result->path;
}

// The guarded pointer is held by the coroutine itself, so a widget destroyed before the body runs
// means no dialog.
QCoro::Task<> docWorkspaceCreateRepository(QPointer<QWidget> context) {
    if (context)
        co_await CreateDocDialog::show(context);
}

} // namespace

void installDocWorkspaceDialogs() {
    DesktopShellSlots::instance().showCreateDocDialog = [](QWidget *context) {
        fireAndForget(docWorkspaceCreateRepository(QPointer<QWidget>(context)));
    };
    NoteViewSlots::instance().chooseImage = docWorkspaceChooseImage;
}

} // namespace zorv
