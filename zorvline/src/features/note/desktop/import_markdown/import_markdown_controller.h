#pragma once
// The note import of Markdown files: a flat list of chosen files (picked or gathered from
// a folder and its subfolders), each imported as a rich-text note of the current space,
// with a result per file and a timestamped log.
#include "parts/import/widgets/import_kit.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zorv {

class NoteServiceImpl;

namespace note_import {

enum class ImportMarkdownStep { selectFiles, importing, completed };

struct ImportFile {
    QString path;
    QString name;
    std::int64_t size = 0;
    // "1023 B", "1.0 KB", "1.0 MB".
    QString formattedSize() const;
};

struct ImportResult {
    QString fileName;
    bool success = false;
};

class ImportMarkdownController : public ImportWorkController, public ui::MvcMixin {
    Q_OBJECT
public:
    using ImportWorkController::ImportWorkController;

    ImportMarkdownStep currentStep = ImportMarkdownStep::selectFiles;
    QList<ImportFile> files;
    QSet<QString> selectedPaths;
    QStringList logs;
    QList<ImportResult> results;
    int importedCount = 0;
    int totalFileCount = 0;
    bool isImporting = false;
    // Set when the disk or the database failed and the run stopped: what the user is told.
    std::optional<QString> stoppedReason;
    // Set while a folder is walked (the buttons wait).
    bool isScanning = false;

    NoteServiceImpl &noteService();
    int successCount() const;
    int failCount() const;
    bool canStartImport() const { return !files.isEmpty() && !isImporting; }

    QCoro::Task<> selectFiles();
    QCoro::Task<> selectFolder();
    void removeFile(int index);
    void clearFiles();
    QCoro::Task<> startImport();
    void finish();

    // Adds one path when it is a Markdown file not listed yet.
    void addFile(const QString &path);

    void onReplace(QWidget *context, ui::MvcController *previous) override;

private:
    void addLog(const QString &message);
    NoteServiceImpl *_noteService = nullptr;
};

} // namespace note_import
} // namespace zorv
