#pragma once
// The PDF export of one note: the controller holds the blocks, runs the export off the UI
// thread and keeps the status; the dialog shows that status while it runs.
//
//   co_await showExportPdfDialog(context, ExportPdfController::richTextBlocks(doc->blocks()),
//                                title + ".pdf", title, resolver);
#include "features/note/ui/detail/pdf/note_export_block.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::richtext {
class ImageBlockNode;
}

namespace zorv {

class DesktopDialogFrame;
class DesktopText;

using ExportPdfBlock = NoteExportBlock;
// Maps an image block to a local path, a data URI or an address of its picture.
using ExportPdfImageResolver =
    std::function<QCoro::Task<std::optional<QString>>(std::shared_ptr<const richtext::ImageBlockNode>)>;

class ExportPdfController : public ui::MvcController {
    Q_OBJECT
public:
    ExportPdfController(std::vector<ExportPdfBlock> blocks, QString fileName, QString title,
                        ExportPdfImageResolver imageResolver = {}, QObject *parent = nullptr);
    ~ExportPdfController() override;

    static std::vector<ExportPdfBlock> richTextBlocks(const std::vector<std::shared_ptr<const richtext::BlockNode>> &blocks);
    // Copies of the elements: the export owns them.
    static std::vector<ExportPdfBlock> zorvBlocks(const std::vector<std::unique_ptr<editor::ZovElement>> &blocks);

    const std::vector<ExportPdfBlock> blocks;
    const QString fileName;
    const QString title;
    const ExportPdfImageResolver imageResolver;

    bool isExporting = false;
    bool isCompleted = false;
    bool hasError = false;
    // The save panel was cancelled: nothing was written and the dialog closes.
    bool isCancelled = false;
    QString statusText;
    // The space whose asset folders pictures may come from; empty: the current space.
    QString spaceId;

    // Runs the export; a failure ends in the status, never in an exception.
    QCoro::Task<> startExport();
    void updateStatus(const QString &text);

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

Q_SIGNALS:
    // The export ended, whatever its outcome.
    void exportFinished();
    // The dialog should close (the save was cancelled).
    void closeRequested();

private:
    QCoro::Task<bool> exportRichTextToPdf();
    QCoro::Task<bool> exportZorvBlocks();
};

class ExportPdfDialog : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double dialogWidth = 400;
    explicit ExportPdfDialog(ExportPdfController *controller, QWidget *parent = nullptr);

    DesktopDialogFrame *frame() const { return _frame; }
    DesktopText *statusLine() const { return _status; }
    QWidget *progressBar() const { return _progress; }

    QSize sizeHint() const override;

protected:
    void build() override;

private:
    DesktopDialogFrame *_frame = nullptr;
    DesktopText *_status = nullptr;
    QWidget *_progress = nullptr;
};

// Shows the dialog for the controller over the context's window (a click outside does not
// close it) and completes when it has closed and the export has ended. The caller keeps the
// controller.
QCoro::Task<> showExportPdfDialog(QWidget *context, ExportPdfController *controller);
// The same with a controller of its own.
QCoro::Task<> showExportPdfDialog(QWidget *context, std::vector<ExportPdfBlock> blocks, QString fileName, QString title,
                                  ExportPdfImageResolver imageResolver = {});

} // namespace zorv
