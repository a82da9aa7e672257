#pragma once
// Screens of later subsystems that the status bar, its popups and the menu bar
// open: each subsystem fills its slot when it is there. An empty slot logs one
// line and opens nothing.
#include "zorvline_client/records/task_records.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

namespace zorv {

struct DesktopShellSlots {
    using Open = std::function<void(QWidget *context)>;
    Open showTaskCreateDialog;      // "新建任务"
    Open showCreateDocDialog;       // "新建文档仓库"
    Open showZipImportDialog;       // "导入ZIP..."
    Open showNoteMarkdownImport;    // "导入Markdown到笔记"
    Open showDocMarkdownImport;     // "导入Markdown到文档"
    Open showImportZorvdocDialog;   // "导入Zorvdoc仓库"
    Open showZipExportDialog;       // "导出ZIP..."
    Open showUserInfoDialog;        // "个人信息"
    // The settings window, on a category when one is given.
    std::function<void(QWidget *context, QString initialCategory)> showSettings;
    // The task edit dialog; completes when it closes.
    std::function<QCoro::Task<>(QWidget *context, ZorvTask task)> showTaskEditDialog;
    // The running task's item tree page inside the popup panel: close, open the detail page, stop.
    struct TaskNodeListActions {
        std::function<void()> close;
        std::function<void()> openTaskDetail;
        std::function<QCoro::Task<>()> stopTimer;
    };
    std::function<QWidget *(QWidget *parent, ZorvTask task, TaskNodeListActions actions)> makeTaskNodeListPage;

    static DesktopShellSlots &instance();
    // Logs "<what>: not available" for an empty slot; true when the slot is filled.
    static bool check(bool filled, const char *what);
};

} // namespace zorv
