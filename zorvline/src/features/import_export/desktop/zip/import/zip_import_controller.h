#pragma once
// The state of the ZIP import wizard: the chosen archive and its manifest, the run of the
// import service with its progress, cancel and result, and the one-line summaries.
#include "features/import_export/service/zip/zip_import_service.h"
#include "parts/import/widgets/import_kit.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zorv {

enum class ImportStep { selectFile, confirm, progress, complete };

class ZipImportController : public ImportWorkController {
    Q_OBJECT
public:
    using ImportWorkController::ImportWorkController;

    ImportStep step = ImportStep::selectFile;
    std::optional<QString> selectedFilePath;
    std::optional<ZipManifest> manifest;
    bool isImporting = false;
    double progress = 0;
    QString statusMessage;
    std::optional<ZipImportResult> result;
    bool isCancelled = false;
    std::optional<QString> errorMessage;

    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

    QCoro::Task<> selectZipFile();
    QCoro::Task<> startImport();
    void cancelImport();
    void previousStep();
    QString getDataStatsSummary() const;
    QString getImportResultSummary() const;

    // The line of the counts above 0, or none when every count is 0.
    static QString statsLine(const ZipDataStats &stats);
};

} // namespace zorv
