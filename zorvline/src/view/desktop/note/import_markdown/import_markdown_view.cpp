/*
 * Draws the Markdown import dialog from its controller's state. Each build reads the current step,
 * fills one settings object with that step's subtitle, content and buttons, and swaps in a new
 * frame made from it. The buttons change nothing here: they call the controller or close the
 * dialog.
 */
#include "view/desktop/note/import_markdown/import_markdown_view.h"

#include "view/desktop/import/markdown/markdown_import_steps.h"
#include "view/desktop/import/widgets/import_kit.h"
#include "view/desktop/import/widgets/import_widgets.h"
#include "view/desktop/note/import_markdown/import_markdown_controller.h"
#include "widgets/desktop/desktop_button.h"
#include "widgets/desktop/desktop_dialog.h"
#include "widgets/desktop/desktop_layout_tokens.h"
#include "widgets/desktop/desktop_text.h"
#include "widgets/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zorv::note_import {

ImportMarkdownDialogContent::ImportMarkdownDialogContent(ImportMarkdownController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("NoteImportMarkdownDialog"));
    // As a QObject child the controller is deleted along with this widget, so the button callbacks
    // hold it through a QPointer and check it before use.
    controller->setParent(this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

ImportMarkdownController *ImportMarkdownDialogContent::importController() const {
    // The cast holds because the constructor accepts no other controller type.
    return static_cast<ImportMarkdownController *>(controller());
}

QCoro::Task<> ImportMarkdownDialog::show(QWidget *context) {
    co_await importShowDialog<ImportMarkdownDialogContent, ImportMarkdownController>(context);
}

QWidget *ImportMarkdownDialogContent::buildSelectFilesStep() {
    ImportMarkdownController *c = importController();
    QPointer<ImportMarkdownController> guard(c);
    auto *view = new QWidget;
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    box->addWidget(markdownImportPickButtons(
        [guard] {
            if (guard)
                fireAndForget(guard->selectFiles());
        },
        [guard] {
            if (guard)
                fireAndForget(guard->selectFolder());
        },
        c->isScanning));
    // With nothing chosen, the empty state takes the stretch that the file list would have, so the
    // pick buttons stay at the top in both cases.
    if (c->files.isEmpty()) {
        box->addWidget(markdownImportEmptyState(), 1);
        return view;
    }
    QList<QWidget *> rows;
    // Each remove button captures its row's index by value, so the rows are valid only for the
    // list they were built from. With files a, b and c, removing index 1 moves c to index 1 while
    // its old button still says 2; the step must be rebuilt after a removal.
    for (int i = 0; i < c->files.size(); ++i) {
        const ImportFile &f = c->files.at(i);
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("NoteImportFileRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 8, 8);
        line->setSpacing(10);
        line->addWidget(importIcon(QStringLiteral("file-text"), 18, [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); }));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(importText(f.name, 13, 500, {}));
        texts->addWidget(importMutedText(f.formattedSize(), 11));
        line->addLayout(texts, 1);
        auto *remove = new DesktopButton({.icon = QStringLiteral("x"),
                                          .tooltip = QStringLiteral("移除"),
                                          .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                          .onPressed =
                                              [guard, i] {
                                                  if (guard)
                                                      guard->removeFile(i);
                                              }});
        remove->setObjectName(QStringLiteral("NoteImportRemove"));
        line->addWidget(remove);
        rows.append(row);
    }
    box->addWidget(markdownImportScrollList(rows), 1);
    return view;
}

void ImportMarkdownDialogContent::build() {
    ImportMarkdownController *c = importController();
    // Without a controller the frame on screen is left as it is.
    if (!c)
        return;
    QPointer<ImportMarkdownDialogContent> self(this);
    QPointer<ImportMarkdownController> guard(c);
    auto close = [self] {
        if (self)
            closeDesktopDialog(self);
    };
    MarkdownImportFrameSettings s;
    s.title = QStringLiteral("导入 Markdown 文件");
    s.height = 600;
    // The importing step also adds no action buttons, so the frame offers no button for leaving
    // while files are being imported.
    s.closeButton = c->currentStep != ImportMarkdownStep::importing;
    switch (c->currentStep) {
    case ImportMarkdownStep::selectFiles: {
        s.subtitle = QStringLiteral("选择要导入的 Markdown 文件");
        s.content = buildSelectFilesStep();
        if (!c->files.isEmpty())
            s.actions.append(markdownImportButton(QStringLiteral("清空"),
                                                  [guard] {
                                                      if (guard)
                                                          guard->clearFiles();
                                                  },
                                                  false));
        s.actions.append(markdownImportButton(QStringLiteral("取消"), close, false));
        // Stays empty when the import cannot start, so the button is then made without a handler.
        std::function<void()> start;
        if (c->canStartImport())
            start = [guard] {
                if (guard)
                    fireAndForget(guard->startImport());
            };
        s.actions.append(markdownImportButton(QStringLiteral("开始导入"), start, true));
        break;
    }
    case ImportMarkdownStep::importing: {
        s.subtitle = QStringLiteral("正在导入文件...");
        std::optional<QString> current;
        // The count of finished files doubles as the index of the one in progress: with three
        // files and a count of 1, files.at(1) is named. Once the count reaches 3 there is no such
        // file, and the check keeps the index in range and leaves the name empty.
        if (c->importedCount < c->files.size())
            current = c->files.at(c->importedCount).name;
        s.content = markdownImportProgressStep(c->importedCount, c->totalFileCount, current, c->logs);
        break;
    }
    case ImportMarkdownStep::completed: {
        s.subtitle = QStringLiteral("导入完成！");
        QStringList failed;
        // Just the names of failed files are collected here; both totals come from the controller.
        for (const ImportResult &r : c->results)
            if (!r.success)
                failed.append(r.fileName);
        s.content = markdownImportCompletedStep(c->successCount(), c->failCount(), failed, c->logs);
        s.actions.append(markdownImportButton(QStringLiteral("完成"),
                                              [guard] {
                                                  if (guard)
                                                      guard->finish();
                                              },
                                              true));
        break;
    }
    }
    // Every build makes a whole new frame and carries nothing over from the previous one. State
    // that has to outlast a step or a rebuild therefore belongs in the controller, not in the
    // widgets.
    DesktopDialogFrame *frame = markdownImportFrame(std::move(s), close);
    importReplaceFrame(this, _frame, frame);
}

} // namespace zorv::note_import
