#pragma once
// The pieces both Markdown import dialogs show: the import's progress with the file under
// way and the log, the completed step with its counters, failed files and the whole log,
// the two pick buttons, the empty state, and the dialog frame of a step.
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class DesktopButton;
class DesktopDialogFrame;

struct MarkdownImportFrameSettings {
    QString title;
    QString subtitle;
    QWidget *beside = nullptr; // next to the title
    QString icon = QStringLiteral("file-text");
    QWidget *content = nullptr;
    QList<QWidget *> actions;
    double width = 700;
    double height = 600;
    bool closeButton = true;
};
DesktopDialogFrame *markdownImportFrame(MarkdownImportFrameSettings settings, std::function<void()> onClose);

// "导入进度" with done/total, the bar, the current file's box (when a name is given) and the log.
QWidget *markdownImportProgressStep(int done, int total, const std::optional<QString> &currentFile, const QStringList &logs);
// The badge, "导入完成！", the two counters, up to three failed names and "详细日志". A run that
// stopped (`stopped`: why, with the counts) shows "导入未完成" and the reason instead of the check.
QWidget *markdownImportCompletedStep(int successCount, int failCount, const QStringList &failedNames,
                                     const QStringList &logs, const QString &failedTitle = QStringLiteral("失败的文件"),
                                     const std::optional<QString> &stopped = std::nullopt);
// "选择文件" and "选择文件夹" of equal width (disabled while `busy`).
QWidget *markdownImportPickButtons(std::function<void()> pickFiles, std::function<void()> pickFolder, bool busy);
// The grey archive icon over "暂无文件".
QWidget *markdownImportEmptyState();
// A bordered list that scrolls its rows.
QWidget *markdownImportScrollList(QList<QWidget *> rows);
// The buttons of the footer: secondary ones, then the last in the primary style.
DesktopButton *markdownImportButton(const QString &label, std::function<void()> onPressed, bool primary);

} // namespace zorv
