#pragma once
// What the two Markdown imports share: a chosen file read as strict UTF-8 and turned into
// stored block-editor JSON with its preview (its pictures stored as assets of the space),
// the title a file name gives, and folder walks that run on a worker and never follow a
// link to a folder (a folder holding a link to its parent would never end).
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include "zorvline_local/storage_failure.h"

#include <cstdint>

namespace zorv {

namespace editor {
class ZorvAssetsFileManager;
}

struct MarkdownImportContent {
    QString text;    // the Markdown as read
    QString json;    // block-editor JSON of its elements
    QString preview; // up to six non-empty texts of text elements, one per line
};

// The whole file as UTF-8; a byte that is not UTF-8 or a failed read raises ImportScreenError.
QCoro::Task<QString> readMarkdownImportFile(QString path);
// Reads and converts the file; pictures relative to its folder are stored through `assets`.
QCoro::Task<MarkdownImportContent> convertMarkdownImportFile(editor::ZorvAssetsFileManager &assets, QString path);
// The file name with one final ".md" removed (case-sensitive, at the end only).
QString markdownImportTitle(const QString &fileName);
// Whether the lower-cased path ends with ".md".
bool isMarkdownImportPath(const QString &path);
// The closing lines of a run: a rule of 40 "=", "导入完成！成功: " + n + ", 失败: " + m, the rule.
QStringList markdownImportSummary(int succeeded, int failed);
// Why a run stopped before its end, with the counts: "导入中止: 磁盘空间不足。已导入 2 个文件，
// 其余 3 个未导入。请先释放磁盘空间，再导入未导入的文件。"
QString markdownImportStoppedText(StorageFailureKind kind, int imported, int rest);
// The number of results whose `success` is set.
template <typename Result>
int markdownImportSuccesses(const QList<Result> &results) {
    int n = 0;
    for (const Result &r : results)
        n += r.success ? 1 : 0;
    return n;
}

// One entry of a folder walk.
struct MarkdownWalkEntry {
    QString path;
    QString name;
    bool isFolder = false;
    std::int64_t size = 0;
    QList<MarkdownWalkEntry> children; // a folder's entries in listing order
};

// Every file below the folder, at any depth, hidden ones included, in listing order
// (links to folders are not entered). Runs on a worker.
QCoro::Task<QStringList> listMarkdownImportFiles(QString folder);
// The folder's entries as a tree, in listing order (links to folders are left out). Runs on a worker.
QCoro::Task<QList<MarkdownWalkEntry>> walkMarkdownImportFolder(QString folder);

} // namespace zorv
