/*
 * Drives one ZIP export from the choice of data to its outcome, keeping everything the dialog
 * shows in public fields and calling updateView() after changing them. The record counts are
 * loaded at the start and decide whether an export is offered; then a save path is picked and the
 * export service runs with callbacks for progress and cancelling. Cancelling only sets a flag that
 * the service polls through its config. Each coroutine holds a guarded pointer to the controller
 * and checks it after waiting, before touching a member.
 */
#include "features/import_export/desktop/zip/export/zip_export_controller.h"
#include "moc_zip_export_controller.cpp"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <cmath>

namespace zorv {

void ZipExportController::onInitState(QWidget *context, ui::MvcView *view) {
    ImportWorkController::onInitState(context, view);
    // Not awaited, so the dialog can show before the counts arrive; until then canExport() is
    // false.
    fireAndForget(loadDataStats());
}

void ZipExportController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ImportWorkController::onDidUpdateWidget(context, oldController);
    if (auto *old = qobject_cast<ZipExportController *>(oldController))
        copyStateFrom(*old);
}

// Carries over the choices, counts and run state, so a replaced controller does not reset what the
// dialog shows. A new state field has to be added here too.
void ZipExportController::copyStateFrom(const ZipExportController &o) {
    exportNotes = o.exportNotes;
    exportTasks = o.exportTasks;
    exportDocs = o.exportDocs;
    exportLinks = o.exportLinks;
    exportFiles = o.exportFiles;
    isExporting = o.isExporting;
    progress = o.progress;
    statusMessage = o.statusMessage;
    isCompleted = o.isCompleted;
    result = o.result;
    dataStats = o.dataStats;
    isCancelled = o.isCancelled;
}

// A failure is only logged: dataStats keeps its earlier value, and if that is empty no export is
// offered.
QCoro::Task<> ZipExportController::loadDataStats() {
    QPointer<ZipExportController> self(this);
    const Hold hold(this);
    try {
        DataStats stats = co_await ZipExportService::instance().getDataStats();
        if (!self)
            co_return;
        dataStats = stats;
        updateView();
    } catch (...) {
        LogUtil::print(QStringLiteral("加载导出数据统计失败: ") + importScreenErrorText(std::current_exception()));
    }
}

void ZipExportController::toggleNotes(bool value) {
    exportNotes = value;
    updateView();
}

void ZipExportController::toggleTasks(bool value) {
    exportTasks = value;
    updateView();
}

void ZipExportController::toggleDocs(bool value) {
    exportDocs = value;
    updateView();
}

void ZipExportController::toggleLinks(bool value) {
    exportLinks = value;
    updateView();
}

void ZipExportController::toggleFiles(bool value) {
    exportFiles = value;
    updateView();
}

// Selection and count must meet in the same kind: with only notes selected, 0 notes and 5 tasks
// give false.
bool ZipExportController::canExport() const {
    if (!dataStats)
        return false;
    const DataStats &s = *dataStats;
    return (exportNotes && s.noteCount > 0) || (exportTasks && s.taskCount > 0) || (exportDocs && s.docCount > 0) ||
           (exportLinks && s.linkCount > 0) || (exportFiles && s.fileCount > 0);
}

// NaN and infinity count as 0, as converting them to an integer would be undefined. Cutting
// instead of rounding turns 0.999 into 99%, so 100% appears only from 1.0 on.
QString ZipExportController::percentText(double progress) {
    const double p = std::isfinite(progress) ? progress : 0;
    return QString::number(static_cast<long long>(std::trunc(p * 100))) + u'%';
}

QCoro::Task<> ZipExportController::selectPathAndExport() {
    if (!exportNotes && !exportTasks && !exportDocs && !exportLinks && !exportFiles) {
        statusMessage = QStringLiteral("请至少选择一种数据类型");
        updateView();
        co_return;
    }
    if (!dataStats || dataStats->isEmpty()) {
        statusMessage = QStringLiteral("没有数据可导出");
        updateView();
        co_return;
    }
    QPointer<ZipExportController> self(this);
    const Hold hold(this);
    std::exception_ptr failure;
    try {
        const QString fileName = ZipExportService::getDefaultFileName();
        const std::optional<QString> path = ImportPickers::instance().pickSaveFile(
            context, QStringLiteral("选择保存位置"), fileName, QStringLiteral("zip"));
        // The controller may have gone while the picker was open, so self is checked before any
        // member is used.
        if (!self || !path)
            co_return;
        QString chosen = *path;
        co_await startExport(chosen);
    } catch (...) {
        failure = std::current_exception();
    }
    // Concerns the picking step: errors thrown by the export service are caught in startExport(),
    // which sets its own message.
    if (failure && self) {
        statusMessage = QStringLiteral("选择文件失败: ") + importScreenErrorText(failure);
        updateView();
    }
}

QCoro::Task<> ZipExportController::startExport(QString filePath) {
    // A second call during a run returns before it can reset that run's state. Nothing is awaited
    // between this check and setting isExporting.
    if (isExporting)
        co_return;
    QPointer<ZipExportController> self(this);
    const Hold hold(this);
    isExporting = true;
    isCompleted = false;
    isCancelled = false;
    progress = 0;
    statusMessage = QStringLiteral("正在准备导出...");
    result.reset();
    updateView();

    ZipExportConfig config;
    // The choices are copied into the config, so toggles changed during the run do not affect it.
    config.includeNotes = exportNotes;
    config.includeTasks = exportTasks;
    config.includeDocs = exportDocs;
    config.includeLinks = exportLinks;
    config.includeFiles = exportFiles;
    config.onProgress = [self](double fraction, QString text) {
        // Once cancelling was asked for, late progress is dropped, or it would overwrite the
        // cancelling message.
        if (!self || self->isCancelled)
            return;
        self->progress = fraction;
        self->statusMessage = text;
        self->updateView();
    };
    // Also answers true when the controller no longer exists, so a run whose dialog is gone is
    // told to stop.
    config.isCancelled = [self] { return !self || self->isCancelled; };
    std::exception_ptr failure;
    std::optional<ZipExportResult> answer;
    try {
        ZipExportResult r = co_await ZipExportService::instance().exportToZip(filePath, config);
        answer = r;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (answer) {
        result = answer;
        // Set for every answer from the service, even an unsuccessful one; after an exception
        // isCompleted stays false and result empty.
        isCompleted = true;
        if (result->success)
            statusMessage = QStringLiteral("导出成功，文件已保存到\n") + result->filePath.value_or(filePath);
        else
            statusMessage = result->errorMessage.value_or(QStringLiteral("导出失败"));
    } else {
        statusMessage = QStringLiteral("导出失败: ") + importScreenErrorText(failure);
    }
    // Reached on success and failure alike, which allows another export to start.
    isExporting = false;
    updateView();
}

// The run is not over on return: isExporting stays true until the service answers and
// startExport() resumes.
void ZipExportController::cancelExport() {
    if (!isExporting || isCompleted)
        return;
    isCancelled = true;
    statusMessage = QStringLiteral("正在取消导出...");
    updateView();
}

} // namespace zorv
