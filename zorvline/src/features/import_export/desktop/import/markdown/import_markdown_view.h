#pragma once
// The Markdown import dialogs, one view for both targets: "导入 Markdown 文件" imports the
// chosen files as notes; "导入 Markdown 文件到文档" imports them, picked or as a folder's tree,
// into a group of a repository it asks for in two steps of its own. Both show the chosen
// files, the import's progress and log, and the outcome. A click outside closes the dialog;
// a running import goes on.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

namespace zorv {

class DesktopDialogFrame;
class ImportWorkController;

namespace note_import {
class ImportMarkdownController;
}
namespace doc_import {
class ImportMarkdownController;
}

// Where the imported files go.
enum class ImportMarkdownTarget { note, document };

class ImportMarkdownDialogContent : public ui::MvcView {
    Q_OBJECT
public:
    // The controller is the target's own: note_import's for notes, doc_import's for documents.
    ImportMarkdownDialogContent(ImportMarkdownTarget target, ImportWorkController *controller, QWidget *parent = nullptr);
    ImportMarkdownTarget target() const { return _target; }
    // The controller of the target; none for the other target.
    note_import::ImportMarkdownController *noteController() const;
    doc_import::ImportMarkdownController *documentController() const;
    DesktopDialogFrame *frame() const { return _frame; }

protected:
    void build() override;

private:
    ImportMarkdownTarget _target;
    DesktopDialogFrame *_frame = nullptr;
};

struct ImportMarkdownDialog {
    // Shows a new view over a new controller of the target; completes when it has closed.
    static QCoro::Task<> show(QWidget *context, ImportMarkdownTarget target);
};

} // namespace zorv
