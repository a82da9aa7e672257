/*
 * Turns a block-editor note into PDF bytes and writes them where the user chooses. An export
 * resolves the space's asset folders, builds the document on a worker thread and only then asks
 * for a path, so a layout failure surfaces before a dialog opens. The build itself is two steps on
 * one thread: layout, then a pass over the finished bytes. The saver hook is the one piece of
 * mutable state shared between calls, and a mutex guards it.
 */
#include "features/note/service/pdf_export_utils.h"

#include "features/files/service/file/zorvline_path_utils.h"
#include "features/note/service/pdf_note_layout.h"
#include "features/note/service/pdf_text_map_fix.h"
#include "zorv_ui/file_dialogs.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QFontDatabase>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>
#include <stdexcept>

namespace zorv {
namespace {

// Held just long enough to copy or replace the saver, not across a co_await.
std::mutex g_pdfSaverMutex;
PdfExportUtils::FileSaver g_pdfSaver;

// Suspends until the dialog finishes instead of running a nested event loop. The arguments are
// taken by value because they must outlive that suspension.
QCoro::Task<std::optional<QString>> platformSaveDialog(QString fileName, QStringList extensions) {
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, QString(), ui::fileDialogStartPath(fileName));
    // The selection is read after the dialog has closed, so closing must not delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QStringList patterns;
    for (const QString &e : extensions)
        patterns << QStringLiteral("*.") + e;
    const QString label = extensions.isEmpty() ? QStringLiteral("PDF") : extensions.first().toUpper();
    dialog->setNameFilter(label + QStringLiteral(" (") + patterns.join(u' ') + u')');
    if (!extensions.isEmpty())
        dialog->setDefaultSuffix(extensions.first());
    dialog->selectFile(fileName);
    dialog->open();
    // The QPointer is tested again after this wait, since the dialog may have been destroyed
    // meanwhile.
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    std::optional<QString> chosen;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().first();
    // Deferred, because this code may be resuming from inside the dialog's own finished signal.
    if (dialog)
        dialog->deleteLater();
    if (chosen)
        ui::rememberFileDialogPick(*chosen);
    co_return chosen;
}

// Returns a copy, so a caller can await the saver without holding the lock while another one is
// set.
PdfExportUtils::FileSaver currentPdfSaver() {
    std::lock_guard lock(g_pdfSaverMutex);
    return g_pdfSaver ? g_pdfSaver : PdfExportUtils::FileSaver(platformSaveDialog);
}

// Loading the fonts: both faces must be installed (fonts-noto-cjk).
void requirePdfFonts() {
    // Qt would silently substitute another face for an absent family; this check fails the export
    // instead.
    const QStringList families = QFontDatabase::families();
    if (!families.contains(PdfExportUtils::kFontFamily))
        throw std::runtime_error(("无法加载字体: " + PdfExportUtils::kFontFamily).toStdString());
}

} // namespace

PdfExportUtils::FileSaver PdfExportUtils::fileSaver() { return currentPdfSaver(); }

// An empty function brings the platform dialog back.
void PdfExportUtils::setFileSaver(FileSaver saver) {
    std::lock_guard lock(g_pdfSaverMutex);
    g_pdfSaver = std::move(saver);
}

QByteArray PdfExportUtils::buildPdfNow(editor::ElementList &blocks, const QString &title,
                                       const SpaceAssetFolders &folders, PdfLayoutReport *report) {
    PdfNoteLayoutOptions options;
    options.regularFamily = kFontFamily;
    options.boldFamily = kFontFamily;
    options.mayReadImage = [&folders](const QString &path) { return folders.confine(path).has_value(); };
    QByteArray pdf = PdfNoteLayout::render(blocks, title, options, report);
    PdfTextMapFix::apply(pdf, QFont(kFontFamily));
    return pdf;
}

QCoro::Task<QByteArray> PdfExportUtils::buildPdf(editor::ElementList blocks, QString title, SpaceAssetFolders folders) {
    requirePdfFonts();
    struct Outcome {
        QByteArray pdf;
        std::exception_ptr error;
    };
    // The element list is move-only, while std::function needs a copyable callable; the shared
    // pointer bridges the two.
    auto shared = std::make_shared<editor::ElementList>(std::move(blocks));
    std::function<Outcome()> work = [shared, title, folders] {
        Outcome out;
        try {
            out.pdf = buildPdfNow(*shared, title, folders);
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    };
    auto future = QtConcurrent::run(work);
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return outcome.pdf;
}

QCoro::Task<bool> PdfExportUtils::exportToPdf(editor::ElementList blocks, QString fileName, QString title,
                                              QString spaceId) {
    SpaceAssetFolders folders = co_await SpaceAssetFolders::of(spaceId);
    const QByteArray pdf = co_await buildPdf(std::move(blocks), title, std::move(folders));
    FileSaver saver = currentPdfSaver();
    QStringList extensions{QStringLiteral("pdf")};
    const std::optional<QString> path = co_await saver(fileName, extensions);
    if (!path || path->isEmpty())
        co_return false;
    // The target is replaced only by commit(), so a failed or short write leaves an existing file
    // as it was.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(pdf) != pdf.size() || !file.commit())
        throw std::runtime_error(("无法写入文件: " + file.errorString()).toStdString());
    co_return true;
}

} // namespace zorv
