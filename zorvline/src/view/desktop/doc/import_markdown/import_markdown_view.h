#pragma once
// "导入 Markdown 文件到文档": the chosen files as a tree, the repository and group cards,
// the import's progress and log, and the outcome. A click outside closes it; a running
// import goes on.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

namespace zorv {

class DesktopDialogFrame;

namespace doc_import {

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
    QWidget *buildSelectRepoStep();
    QWidget *buildSelectGroupStep();
    DesktopDialogFrame *_frame = nullptr;
};

struct ImportMarkdownDialog {
    static QCoro::Task<> show(QWidget *context);
};

} // namespace doc_import
} // namespace zorv
