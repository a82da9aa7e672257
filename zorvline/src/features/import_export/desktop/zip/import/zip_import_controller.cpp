/*
 * Drives an import through the steps selectFile, confirm, progress and complete, with a way back
 * from confirm only. Each method writes the public fields and then calls updateView(), so the
 * dialog can draw from them. The two coroutines test a guarded pointer after waiting, because the
 * controller can be destroyed meanwhile.
 */
#include "features/import_export/desktop/zip/import/zip_import_controller.h"
#include "moc_zip_import_controller.cpp"

#include <QFileInfo>

namespace zorv {

// Takes over the state field by field, so a new field must be added here or it falls back to its
// default. A null or differently typed old controller changes nothing.
void ZipImportController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ImportWorkController::onDidUpdateWidget(context, oldController);
    if (auto *o = qobject_cast<ZipImportController *>(oldController)) {
        step = o->step;
        selectedFilePath = o->selectedFilePath;
        manifest = o->manifest;
        isImporting = o->isImporting;
        progress = o->progress;
        statusMessage = o->statusMessage;
        result = o->result;
        isCancelled = o->isCancelled;
        errorMessage = o->errorMessage;
    }
}

QCoro::Task<> ZipImportController::selectZipFile() {
    QPointer<ZipImportController> self(this);
    const Hold hold(this);
    std::exception_ptr failure;
    try {
        const std::optional<QString> picked = ImportPickers::instance().pickFile(context, QStringLiteral("zip"));
        // A cancelled picker returns before any field is written, so the earlier message or error
        // stays.
        if (!self || !picked || picked->isEmpty())
            co_return;
        const QString path = *picked;
        selectedFilePath = path;
        statusMessage = QStringLiteral("正在读取文件...");
        updateView();
        std::optional<ZipManifest> read = co_await ZipImportService::instance().readManifest(path);
        if (!self)
            co_return;
        // The step remains selectFile and manifest stays unset, so startImport() refuses the path
        // stored above.
        if (!read) {
            errorMessage = QStringLiteral("无法读取ZIP文件清单，请确认文件格式正确");
            statusMessage.clear();
            updateView();
            co_return;
        }
        manifest = read;
        errorMessage.reset();
        statusMessage = QStringLiteral("已选择: ") + QFileInfo(path).fileName();
        step = ImportStep::confirm;
        updateView();
    } catch (...) {
        // Kept until after the handler, where self is tested before any member is touched.
        failure = std::current_exception();
    }
    if (failure && self) {
        errorMessage = QStringLiteral("选择文件失败: ") + importScreenErrorText(failure);
        statusMessage.clear();
        updateView();
    }
}

QCoro::Task<> ZipImportController::startImport() {
    if (!selectedFilePath || !manifest) {
        statusMessage = QStringLiteral("请先选择ZIP文件");
        updateView();
        co_return;
    }
    if (isImporting)
        co_return;
    QPointer<ZipImportController> self(this);
    const Hold hold(this);
    // Set before the first co_await, so a second call during the run returns at the test above.
    isImporting = true;
    isCancelled = false;
    progress = 0;
    statusMessage = QStringLiteral("正在准备导入...");
    step = ImportStep::progress;
    result.reset();
    updateView();

    ZipImportConfig config;
    // Reports are dropped after a cancel; otherwise they would overwrite the "正在取消导入..." message.
    config.onProgress = [self](double fraction, QString text) {
        if (!self || self->isCancelled)
            return;
        self->progress = fraction;
        self->statusMessage = text;
        self->updateView();
    };
    // A destroyed controller counts as cancelled, so the service can learn that nobody waits for
    // the run.
    config.isCancelled = [self] { return !self || self->isCancelled; };
    const QString path = *selectedFilePath;
    std::optional<ZipImportResult> answer;
    std::exception_ptr failure;
    try {
        ZipImportResult r = co_await ZipImportService::instance().importFromZip(path, config);
        answer = r;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Success, reported failure and exception all end in this step; either answer or failure is
    // set, never both.
    step = ImportStep::complete;
    if (answer) {
        result = answer;
        statusMessage = result->success ? QStringLiteral("导入成功！")
                                        : result->errorMessage.value_or(QStringLiteral("导入失败"));
    } else {
        statusMessage = QStringLiteral("导入失败: ") + importScreenErrorText(failure);
    }
    isImporting = false;
    updateView();
}

// Only raises the flag. The step stays progress and isImporting stays true until the awaited
// service call in startImport() returns.
void ZipImportController::cancelImport() {
    if (!isImporting || step != ImportStep::progress)
        return;
    isCancelled = true;
    statusMessage = QStringLiteral("正在取消导入...");
    updateView();
}

void ZipImportController::previousStep() {
    if (step != ImportStep::confirm)
        return;
    step = ImportStep::selectFile;
    selectedFilePath.reset();
    manifest.reset();
    statusMessage.clear();
    errorMessage.reset();
    updateView();
}

// With 3 notes, 2 links and nothing else the line is "📝 笔记: 3 · 🔗 链接: 2".
QString ZipImportController::statsLine(const ZipDataStats &s) {
    const std::pair<std::int64_t, const char16_t *> parts[] = {
        {s.noteCount, u"📝 笔记: "}, {s.taskCount, u"✅ 任务: "}, {s.docCount, u"📄 文档: "},
        {s.linkCount, u"🔗 链接: "}, {s.fileCount, u"📁 文件: "},
    };
    QStringList out;
    for (const auto &[count, prefix] : parts)
        if (count > 0)
            out.append(QString::fromUtf16(prefix) + QString::number(count));
    return out.join(QStringLiteral(" · "));
}

// Empty text means no manifest, while "无数据" means a manifest whose counts are all 0.
QString ZipImportController::getDataStatsSummary() const {
    if (!manifest)
        return {};
    const QString line = statsLine(manifest->dataStats);
    return line.isEmpty() ? QStringLiteral("无数据") : line;
}

QString ZipImportController::getImportResultSummary() const {
    if (!result)
        return {};
    const QString line = statsLine(result->stats);
    return line.isEmpty() ? QStringLiteral("未导入任何数据") : line;
}

} // namespace zorv
