/*
 * Registers two page builders with the routes and stores five dialog openers in the shared
 * DesktopShellSlots instance, so code that opens these screens needs no knowledge of their
 * classes. Nothing is shown at this point: the builders and openers are only stored, to be called
 * later with the state or the context widget of that moment.
 */
#include "features/import_export/desktop/import/import_dialogs.h"

#include "core/route/routes.h"
#include "features/import_export/desktop/import/desktop_import_controller.h"
#include "features/import_export/desktop/import/desktop_import_view.h"
#include "features/import_export/desktop/import/progress/desktop_import_progress_page.h"

#include "features/doc/desktop/import_zorvdoc/import_zorvdoc_view.h"
#include "features/import_export/desktop/import/markdown/import_markdown_view.h"
#include "features/import_export/desktop/zip/export/zip_export_dialog.h"
#include "features/import_export/desktop/zip/import/zip_import_dialog.h"
#include "kit/slots/desktop_shell_slots.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>

namespace zorv {

namespace {

template <typename Dialog, typename... Args>
DesktopShellSlots::Open importDialogOpener(Args... args) {
    // The arguments are captured by value because the opener runs after importDialogOpener has
    // returned. A null context opens nothing.
    return [args...](QWidget *context) {
        QPointer<QWidget> at(context);
        if (at)
            fireAndForget(Dialog::show(at, args...));
    };
}

} // namespace

void installImportDialogs() {
    // The query parameter "space" is not read: the import goes into the current space.
    Routes::setBuilder(QStringLiteral("/desktop/import"), [](QWidget *, const RouteState &) -> QWidget * {
        return new DesktopImportView(new DesktopImportController);
    });
    // The last path segment becomes the task id: "/desktop/import/progress/42" hands "42" to the
    // controller. An absent parameter yields an empty string, since value() has no other default
    // here.
    Routes::setBuilder(QStringLiteral("/desktop/import/progress/:taskId"), [](QWidget *, const RouteState &state) -> QWidget * {
        return new DesktopImportProgressPage(new DesktopImportProgressController(state.pathParameters.value(QStringLiteral("taskId"))));
    });
    DesktopShellSlots &slots = DesktopShellSlots::instance();
    slots.showZipExportDialog = importDialogOpener<ZipExportDialog>();
    slots.showZipImportDialog = importDialogOpener<ZipImportDialog>();
    slots.showNoteMarkdownImport = importDialogOpener<ImportMarkdownDialog>(ImportMarkdownTarget::note);
    slots.showDocMarkdownImport = importDialogOpener<ImportMarkdownDialog>(ImportMarkdownTarget::document);
    slots.showImportZorvdocDialog = importDialogOpener<ImportZorvdocDialog>();
}

} // namespace zorv
