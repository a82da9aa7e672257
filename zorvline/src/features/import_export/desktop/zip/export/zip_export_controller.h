#pragma once
// The state of the ZIP export dialog: which of the five kinds go into the archive, the
// space's counts, and the run of the export service with its progress, cancel and result.
#include "features/import_export/service/zip/zip_export_service.h"
#include "parts/import/widgets/import_kit.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zorv {

class ZipExportController : public ImportWorkController {
    Q_OBJECT
public:
    using ImportWorkController::ImportWorkController;

    bool exportNotes = true;
    bool exportTasks = true;
    bool exportDocs = true;
    bool exportLinks = true;
    bool exportFiles = true;
    bool isExporting = false;
    double progress = 0;
    QString statusMessage;
    bool isCompleted = false;
    std::optional<ZipExportResult> result;
    std::optional<DataStats> dataStats;
    bool isCancelled = false;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

    void toggleNotes(bool value);
    void toggleTasks(bool value);
    void toggleDocs(bool value);
    void toggleLinks(bool value);
    void toggleFiles(bool value);

    // Asks where to save, then exports there; a cancelled picker changes nothing.
    QCoro::Task<> selectPathAndExport();
    QCoro::Task<> startExport(QString filePath);
    void cancelExport();

    // "导出" is offered: the counts are there and a selected kind has records.
    bool canExport() const;
    // The integer part of progress × 100, then "%".
    static QString percentText(double progress);

    QCoro::Task<> loadDataStats();

private:
    void copyStateFrom(const ZipExportController &other);
};

} // namespace zorv
