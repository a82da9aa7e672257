#pragma once
// "导入 Markdown 文件": the chosen files with their sizes and remove buttons, the import's
// progress and log, and the outcome. A click outside closes it; a running import goes on.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

namespace zorv {

class DesktopDialogFrame;

namespace note_import {

class ImportMarkdownController;

class ImportMarkdownDialogContent : public ui::MvcView {
    Q_OBJECT
public:
    explicit ImportMarkdownDialogContent(ImportMarkdownController *controller, QWidget *parent = nullptr);
    ImportMarkdownController *importController() const;
    DesktopDialogFrame *frame() const { return _frame; }

protected:
    void build() override;

private:
    QWidget *buildSelectFilesStep();
    DesktopDialogFrame *_frame = nullptr;
};

struct ImportMarkdownDialog {
    static QCoro::Task<> show(QWidget *context);
};

} // namespace note_import
} // namespace zorv
