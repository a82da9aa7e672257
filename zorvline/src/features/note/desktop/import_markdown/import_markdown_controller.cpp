/*
 * Collects Markdown files picked singly or by folder, then turns them into notes one after
 * another, keeping a log line and a result for each. The screen reads its state from the public
 * fields, so changes are followed by updateView. The file list and the set of selected paths
 * describe the same selection and must change together. Folder scans and imports suspend, and the
 * controller may be gone when they resume, so they check a guarded pointer before touching
 * members.
 */
#include "features/note/desktop/import_markdown/import_markdown_controller.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "parts/import/markdown/markdown_import_content.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorvline_shared/moment.h"
#include "zorvline_shared/on_worker.h"

#include <QFileInfo>
#include <QUuid>

namespace zorv::note_import {

// Steps are powers of 1024 with one decimal from KB up: 1023 gives "1023 B", 1536 gives "1.5 KB"
// and 1572864 gives "1.5 MB".
QString ImportFile::formattedSize() const {
    if (size < 1024)
        return QString::number(size) + QStringLiteral(" B");
    if (size < 1048576)
        return QString::number(double(size) / 1024, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(size) / 1048576, 'f', 1) + QStringLiteral(" MB");
}

// The service is looked up on first use and the pointer is reused by later calls.
NoteServiceImpl &ImportMarkdownController::noteService() {
    if (!_noteService)
        _noteService = &NoteServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_noteService;
}

int ImportMarkdownController::successCount() const { return markdownImportSuccesses(results); }

// Counts every result that is not a success, including files skipped after a storage failure.
int ImportMarkdownController::failCount() const { return int(results.size()) - successCount(); }

void ImportMarkdownController::addLog(const QString &message) { logs.append(importLogLine(message)); }

// Silently ignores a path already selected, one that is not a regular file and one that is not
// Markdown. It does not refresh the view, so callers can add many files and update once.
void ImportMarkdownController::addFile(const QString &path) {
    if (selectedPaths.contains(path))
        return;
    const QFileInfo info(path);
    if (!info.isFile() || !isMarkdownImportPath(path))
        return;
    ImportFile f;
    f.path = path;
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole path as the name.
    f.name = path.mid(path.lastIndexOf(u'/') + 1);
    f.size = info.size();
    files.append(f);
    selectedPaths.insert(path);
}

QCoro::Task<> ImportMarkdownController::selectFiles() {
    const QStringList picked = ImportPickers::instance().pickFiles(context, QStringLiteral("md"));
    if (picked.isEmpty())
        co_return;
    for (const QString &path : picked)
        addFile(path);
    updateView();
}

QCoro::Task<> ImportMarkdownController::selectFolder() {
    const std::optional<QString> folder = ImportPickers::instance().pickFolder(context);
    if (!folder || isScanning)
        co_return;
    QPointer<ImportMarkdownController> self(this);
    const Hold hold(this);
    isScanning = true;
    updateView();
    const QStringList found = co_await listMarkdownImportFiles(*folder);
    // The QPointer becomes null if the controller was destroyed during the scan; members must not
    // be touched before this check.
    if (!self)
        co_return;
    for (const QString &path : found)
        addFile(path);
    isScanning = false;
    updateView();
}

void ImportMarkdownController::removeFile(int index) {
    if (index < 0 || index >= files.size())
        return;
    // The path has to be read before removeAt shifts the list. Taking it out of the set lets the
    // same file be added again later.
    selectedPaths.remove(files.at(index).path);
    files.removeAt(index);
    updateView();
}

void ImportMarkdownController::clearFiles() {
    files.clear();
    selectedPaths.clear();
    updateView();
}

// Runs one import at a time, file by file in list order. An ordinary failure marks only its own
// file, while a storage failure ends the real work and marks the rest as failed. Either way
// results ends with one entry per file.
QCoro::Task<> ImportMarkdownController::startImport() {
    if (files.isEmpty()) {
        importToast(context, QStringLiteral("请先选择要导入的文件"));
        co_return;
    }
    if (isImporting)
        co_return;
    QPointer<ImportMarkdownController> self(this);
    const Hold hold(this);
    currentStep = ImportMarkdownStep::importing;
    totalFileCount = int(files.size());
    importedCount = 0;
    logs.clear();
    results.clear();
    stoppedReason.reset();
    isImporting = true;
    updateView();
    addLog(QStringLiteral("开始导入 ") + QString::number(files.size()) + QStringLiteral(" 个文件..."));
    NoteServiceImpl &notes = noteService();
    ZorvWebAssetsFileManager assets(SpaceUtil::getCurrentSpaceId());
    // The list can be edited while the loop is suspended, so it works on a copy whose indexes and
    // count stay fixed.
    const QList<ImportFile> batch = files;
    const int n = int(batch.size());
    // The disk or the database failed: nothing later could be stored either.
    std::optional<StorageFailure> stopped;
    for (int i = 1; i <= n; ++i) {
        const ImportFile file = batch.at(i - 1);
        // With three files and a storage failure on the second, the results are true, false,
        // false: one success, two failures, and importedCount still reaches 3.
        if (stopped) {
            results.append({file.name, false});
            addLog(QStringLiteral("✗ 未导入: ") + file.name);
            importedCount = i;
            continue;
        }
        addLog(QStringLiteral("正在导入 (%1/%2): ").arg(i).arg(n) + file.name);
        // Stays empty on success; a value is the reason shown in the log.
        std::optional<QString> failure;
        try {
            MarkdownImportContent content = co_await convertMarkdownImportFile(assets, file.path);
            ZorvNote note;
            note.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QString title = markdownImportTitle(file.name);
            note.title = title.isEmpty() ? QStringLiteral("未命名笔记") : title;
            note.noteType = QStringLiteral("rich");
            note.noteContent = content.json;
            note.textContent = content.text;
            note.previewContent = content.preview;
            note.top = false;
            note.favorite = false;
            note.deleted = false;
            // One moment serves both fields, so a new note's creation and update times are equal.
            const Moment now = Moment::now();
            note.createTime = now;
            note.updateTime = now;
            std::optional<ZorvNote> created = co_await notes.createNote(note);
            // An empty result without an exception fails this file only; stopped stays unset and
            // the loop goes on.
            if (!created)
                failure = QStringLiteral("创建笔记失败");
            // The service keeps none of the texts once it returns, so these are the last copies
            // of a large file's: freeing them takes the UI thread longer than a frame.
            releaseOnWorker(std::move(content));
            releaseOnWorker(std::move(note));
            releaseOnWorker(std::move(created));
        } catch (...) {
            failure = importScreenErrorText(std::current_exception());
            // Stays empty for errors that are not storage failures, and then the next file is
            // still tried.
            stopped = storageFailureOf(std::current_exception());
        }
        // Placed after the catch block so that it covers both the normal and the failed path
        // before members are used again.
        if (!self)
            co_return;
        results.append({file.name, !failure});
        addLog(failure ? QStringLiteral("✗ 导入失败: ") + file.name + QStringLiteral(" - ") + *failure
                       : QStringLiteral("✓ 导入成功: ") + file.name);
        // Counts files dealt with, not successes, so it can be set against totalFileCount as
        // progress.
        importedCount = i;
        updateView();
    }
    isImporting = false;
    currentStep = ImportMarkdownStep::completed;
    if (stopped) {
        // Built after the loop because the counts must include the skipped files.
        stoppedReason = markdownImportStoppedText(stopped->kind, successCount(), failCount());
        addLog(*stoppedReason);
    }
    for (const QString &line : markdownImportSummary(successCount(), int(results.size()) - successCount()))
        addLog(line);
    updateView();
}

void ImportMarkdownController::finish() {
    if (isShown())
        closeDesktopDialog(context);
}

// Takes over the state of the controller being replaced; a null or differently typed predecessor
// is ignored. The selected paths come along with the files so that addFile still recognises
// duplicates.
void ImportMarkdownController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<ImportMarkdownController *>(previous);
    if (!old || old == this)
        return;
    currentStep = old->currentStep;
    files = old->files;
    logs = old->logs;
    results = old->results;
    importedCount = old->importedCount;
    totalFileCount = old->totalFileCount;
    isImporting = old->isImporting;
    stoppedReason = old->stoppedReason;
    for (const QString &path : old->selectedPaths)
        selectedPaths.insert(path);
}

} // namespace zorv::note_import
