/*
 * Builds the dialog for importing a Zorvdoc folder as a chain of five screens, from choosing the
 * folder to the result. The controller holds the state, and build() reads its current step, makes
 * that step's widgets from scratch and swaps the finished frame in. Nothing is kept in the widgets
 * between builds, so a value that must survive a step change belongs in the controller. Button
 * presses go the other way: they call the controller through weak pointers, and its coroutines are
 * started without being awaited here.
 */
#include "features/doc/desktop/import_zorvdoc/import_zorvdoc_view.h"
#include "moc_import_zorvdoc_view.cpp"

#include "features/doc/desktop/import_zorvdoc/import_zorvdoc_controller.h"
#include "parts/import/markdown/markdown_import_steps.h"
#include "parts/import/widgets/import_kit.h"
#include "parts/import/widgets/import_widgets.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Returns a function instead of a colour, so the colour is worked out from whichever theme is
// passed in at the call. Storing a finished colour would tie it to the theme in force when the
// widget was built.
ImportColor zorvdocPrimary() {
    return [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); };
}

// Titled log box whose list takes all the height left over: the list has the only stretch in the
// column and the panel itself expands vertically. The minimum of 60 keeps some lines readable when
// the notes above it take up room. plainAlpha goes straight to importMarkedRows, while size sets
// up the list.
QWidget *zorvdocLogPanel(const QString &title, const QStringList &logs, double size, double plainAlpha) {
    auto *w = new QWidget;
    auto *box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    box->addWidget(importText(title, 13, 600, {}));
    auto *list = new ImportLogList(size, true);
    list->setObjectName(QStringLiteral("ZorvdocLog"));
    list->setRows(int(logs.size()), importMarkedRows(logs, plainAlpha));
    list->setMinimumHeight(60);
    box->addWidget(list, 1);
    auto *panel = new ImportPanel(w, QMarginsF(10, 10, 10, 10));
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return panel;
}

// One line of the summary, with the label on the left and the value flush right. The label keeps
// its natural width; the spare width is shared one part to the gap and two parts to the value,
// which leaves a long repository name more room than the gap.
QWidget *zorvdocSummaryRow(const QString &label, const QString &value) {
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(importMutedText(label, 13));
    row->addStretch(1);
    auto *v = importText(value, 13, 600, {});
    v->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(v, 2);
    return w;
}

// Flattens the page tree into rows, each parent directly before its children, by appending to the
// caller's list. Only the left margin shows the nesting: depth 1 gives 12 + 16 = 28 and depth 2
// gives 44. The recursion goes as deep as the tree it is given, and an empty child list ends it
// without adding a row.
void zorvdocNodeRows(const QList<ZorvdocNodeInfo> &nodes, int depth, QList<QWidget *> &rows) {
    for (const ZorvdocNodeInfo &n : nodes) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12 + 16 * depth, 3, 8, 3);
        line->setSpacing(6);
        // The icon depends on isFolder(), which tests for children only. A folder page without
        // child pages is therefore drawn as a plain file.
        line->addWidget(importIcon(n.isFolder() ? QStringLiteral("folder") : QStringLiteral("file-text"), 14,
                                   n.isFolder() ? zorvdocPrimary() : ImportColor()));
        line->addWidget(importText(n.title, 12, 400, {}), 1);
        rows.append(row);
        zorvdocNodeRows(n.children, depth + 1, rows);
    }
}

} // namespace

ImportZorvdocDialogContent::ImportZorvdocDialogContent(ImportZorvdocController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ImportZorvdocDialog"));
    // The view becomes the controller's QObject parent and deletes it on its own destruction. The
    // controller must therefore be created with new and not be owned elsewhere, and callbacks that
    // may run later hold it through a QPointer.
    controller->setParent(this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

ImportZorvdocController *ImportZorvdocDialogContent::importController() const {
    // The cast is unchecked. It holds because the constructor accepts only this controller type,
    // and a null controller stays null, which build() tests for before it calls a step builder.
    return static_cast<ImportZorvdocController *>(controller());
}

// Ends when the awaited dialog call ends, so a caller that awaits it can continue with work that
// must follow the dialog. The two template arguments tie this view to its controller type.
QCoro::Task<> ImportZorvdocDialog::show(QWidget *context) {
    co_await importShowDialog<ImportZorvdocDialogContent, ImportZorvdocController>(context);
}

// First screen. It is built again after a folder is chosen, and then also shows the path; the scan
// itself is started by the action button that build() adds, not from here.
QWidget *ImportZorvdocDialogContent::buildSelectRepoStep() {
    ImportZorvdocController *c = importController();
    QPointer<ImportZorvdocController> guard(c);
    auto *card = new QWidget;
    auto *box = new QVBoxLayout(card);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    box->addWidget(new ImportNoteBox(importIcon(QStringLiteral("folder-open"), 28, zorvdocPrimary()), zorvdocPrimary(), 0.12), 0,
                   Qt::AlignHCenter);
    auto *heading = importText(QStringLiteral("选择 ZorvDoc 仓库目录"), 15, 600, {});
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    box->addWidget(heading);
    auto *line = importMutedText(QStringLiteral("将自动创建新仓库并导入所有内容"), 13);
    line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    box->addWidget(line);
    auto *choose = new DesktopButton({.icon = QStringLiteral("folder"),
                                      .label = QStringLiteral("选择目录"),
                                      .style =
                                          [](const DesktopTheme &t) {
                                              // Starts from the shared secondary style and changes
                                              // only the border, so later changes to that style
                                              // still reach this button.
                                              DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(t);
                                              s.borderWidth = 1;
                                              s.borderColor = stateColorAll(DesktopLayoutTokens::neutralLineColor(t, 0.2));
                                              return s;
                                          },
                                      .onPressed =
                                          [guard] {
                                              if (guard)
                                                  fireAndForget(guard->selectZorvdocRepo());
                                          }});
    box->addWidget(choose, 0, Qt::AlignHCenter);
    // An empty path means that no folder has been chosen yet. The same test in build() decides
    // whether the scan button gets a handler, so the tick and a usable scan button appear
    // together.
    if (!c->repoPath.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(importIcon(QStringLiteral("circle-check"), 16, [](const DesktopTheme &t) { return importGreen(t); }), 0, Qt::AlignTop);
        auto *path = importText(c->repoPath, 12, 400, {}, 2);
        path->setObjectName(QStringLiteral("ZorvdocRepoPath"));
        row->addWidget(path, 1);
        box->addLayout(row);
    }
    box->addWidget(new ImportNoteBox(QStringLiteral("info"),
                                     QStringLiteral("导入后将在系统中创建一个全新的文档仓库，包含所有文档分组、节点和图片资源。"),
                                     zorvdocPrimary(), [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); }));
    auto *view = new QWidget;
    auto *outer = new QVBoxLayout(view);
    // Equal stretches above and below keep the card in the vertical middle whatever the height of
    // the dialog.
    outer->addStretch(1);
    outer->addWidget(new ImportPanel(card, QMarginsF(24, 24, 24, 24)));
    outer->addStretch(1);
    return view;
}

QWidget *ImportZorvdocDialogContent::buildScanningStep() {
    ImportZorvdocController *c = importController();
    auto *view = new QWidget;
    auto *box = new QVBoxLayout(view);
    box->addStretch(1);
    box->addWidget(new ImportSpinner(36, zorvdocPrimary()), 0, Qt::AlignHCenter);
    auto *t = importText(QStringLiteral("正在扫描 ZorvDoc 仓库..."), 14, 500, {});
    t->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    box->addWidget(t);
    auto *p = importMutedText(c->repoPath, 12, 2);
    p->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    box->addWidget(p);
    // The list is left out until there is a line to show, so the screen starts with just the
    // spinner, the text and the path. Its height is fixed and its width kept between 200 and 400,
    // so added lines don't move the rest.
    if (!c->logs.isEmpty()) {
        auto *list = new ImportLogList(11, true);
        list->setObjectName(QStringLiteral("ZorvdocLog"));
        list->setRows(int(c->logs.size()), importMarkedRows(c->logs));
        list->setFixedHeight(200);
        list->setMaximumWidth(400);
        list->setMinimumWidth(200);
        box->addWidget(new ImportPanel(list, QMarginsF(8, 8, 8, 8)), 0, Qt::AlignHCenter);
    }
    box->addStretch(1);
    return view;
}

QWidget *ImportZorvdocDialogContent::buildConfirmImportStep() {
    ImportZorvdocController *c = importController();
    // The result is optional, and reading it while empty would be undefined behaviour. Returning a
    // plain message here lets everything below use it without further tests.
    if (!c->scanResult) {
        auto *t = importMutedText(QStringLiteral("无扫描结果"), 13);
        t->setAlignment(Qt::AlignCenter);
        return t;
    }
    // A reference into the controller, good only while this function runs. The widgets get texts
    // made from it, and no callback may capture it, as a new scan can replace the result.
    const ZorvdocScanResult &r = *c->scanResult;
    auto *view = new QWidget;
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    auto *summary = new QWidget;
    auto *s = new QVBoxLayout(summary);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(importIcon(QStringLiteral("circle-check"), 16, zorvdocPrimary()));
    head->addWidget(importText(QStringLiteral("扫描完成，将创建新仓库"), 13, 600, zorvdocPrimary()), 1);
    s->addLayout(head);
    s->addWidget(zorvdocSummaryRow(QStringLiteral("新仓库名称"), r.repoName));
    s->addWidget(zorvdocSummaryRow(QStringLiteral("文档分组"), QString::number(r.groups.size()) + QStringLiteral(" 个")));
    s->addWidget(zorvdocSummaryRow(QStringLiteral("文档节点"), QString::number(r.totalNodes) + QStringLiteral(" 个")));
    s->addWidget(zorvdocSummaryRow(QStringLiteral("图片文件"), QString::number(r.imageFiles.size()) + QStringLiteral(" 个")));
    box->addWidget(new ImportNoteBox(summary, zorvdocPrimary()));
    // Groups and pages share one flat list: each group's heading row is followed by the rows of
    // its pages, before the next group starts.
    QList<QWidget *> rows;
    for (const ZorvdocGroupInfo &g : r.groups) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("ZorvdocGroupPreview"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 4);
        line->setSpacing(8);
        line->addWidget(importIcon(QStringLiteral("folder"), 16, zorvdocPrimary()), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(importText(g.title, 13, 600, {}));
        texts->addWidget(importMutedText(QString::number(ImportZorvdocController::countNodes(g.nodes)) + QStringLiteral(" 个节点"), 11));
        line->addLayout(texts, 1);
        rows.append(row);
        // Starting at depth 1 puts top-level pages at a left margin of 28, to the right of the
        // group row's 8.
        zorvdocNodeRows(g.nodes, 1, rows);
    }
    auto *preview = new QWidget;
    auto *p = new QVBoxLayout(preview);
    p->setContentsMargins(0, 0, 0, 0);
    p->setSpacing(6);
    p->addWidget(importText(QStringLiteral("文档分组预览"), 13, 600, {}));
    p->addWidget(markdownImportScrollList(rows), 1);
    box->addWidget(preview, 1);
    return view;
}

// A snapshot of the run: counters, current page, current image and log are read once, so progress
// becomes visible only when build() runs again.
QWidget *ImportZorvdocDialogContent::buildImportingStep() {
    ImportZorvdocController *c = importController();
    auto *view = new QWidget;
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(importText(QStringLiteral("导入进度"), 13, 600, {}));
    head->addStretch(1);
    head->addWidget(importMutedText(QString::number(c->processedNodes) + u'/' + QString::number(c->totalNodes), 13));
    box->addLayout(head);
    auto *bar = new ImportProgressBar(zorvdocPrimary(), [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralLineColor(t, 0.12); });
    // The cast comes before the division, otherwise 3 of 12 would be cut to 0 instead of giving
    // 0.25. A total of zero, as with a repository without pages, shows an empty bar and avoids
    // dividing by zero.
    bar->setValue(c->totalNodes > 0 ? double(c->processedNodes) / c->totalNodes : 0);
    box->addWidget(bar);
    if (!c->currentNodeTitle.isEmpty()) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new ImportSpinner(14, zorvdocPrimary()));
        line->addWidget(importText(QStringLiteral("正在处理: ") + c->currentNodeTitle, 13, 400, {}), 1);
        auto *current = new ImportNoteBox(row, zorvdocPrimary());
        current->setObjectName(QStringLiteral("ZorvdocCurrentNode"));
        box->addWidget(current);
    }
    // Needs both an image in progress and a scan that found images. The page note above has its
    // own test, so either note can appear alone, or both together.
    if (!c->currentImageId.isEmpty() && c->scanResult && !c->scanResult->imageFiles.isEmpty()) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(importIcon(QStringLiteral("image"), 16, zorvdocPrimary()));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(importText(QStringLiteral("正在导入图片"), 13, 500, {}));
        texts->addWidget(importMutedText(QStringLiteral("图片ID: ") + c->currentImageId, 11));
        line->addLayout(texts, 1);
        line->addWidget(new ImportSpinner(14, zorvdocPrimary()));
        auto *current = new ImportNoteBox(row, zorvdocPrimary());
        current->setObjectName(QStringLiteral("ZorvdocCurrentImage"));
        box->addWidget(current);
    }
    box->addWidget(zorvdocLogPanel(QStringLiteral("导入日志"), c->logs, 10, 0.8), 1);
    return view;
}

QWidget *ImportZorvdocDialogContent::buildCompletedStep() {
    ImportZorvdocController *c = importController();
    // Collects only the titles of failed pages, in result order. Pages with the same title are
    // listed once per failure, as nothing is merged.
    QStringList failed;
    for (const ImportZorvdocResult &r : c->results)
        if (!r.success)
            failed.append(r.title);
    auto *view = new QWidget;
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    // The layout of the widget returned here matters below: the repository note is inserted at
    // index 2, the third place, through an unchecked cast to QVBoxLayout. A change to the shared
    // step's layout type or to its first two items must be matched here.
    QWidget *completed = markdownImportCompletedStep(c->successCount(), c->failCount(), failed, c->logs, QStringLiteral("失败的节点"),
                                                     c->stoppedReason);
    // With no repository name the note is left out, and the counters and log are still shown.
    if (!c->newRepoName.isEmpty()) {
        auto *repo = new ImportNoteBox(QStringLiteral("archive"), QStringLiteral("新仓库: ") + c->newRepoName, zorvdocPrimary(),
                                       [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); });
        repo->setObjectName(QStringLiteral("ZorvdocNewRepo"));
        // Under the heading, above the counters.
        static_cast<QVBoxLayout *>(completed->layout())->insertWidget(2, repo);
    }
    box->addWidget(completed, 1);
    return view;
}

void ImportZorvdocDialogContent::build() {
    ImportZorvdocController *c = importController();
    if (!c)
        return;
    // The lambdas below live in buttons and may be called after the view or the controller is
    // gone. A QPointer turns null when its object is destroyed, so each callback tests it first; a
    // raw pointer would dangle.
    QPointer<ImportZorvdocDialogContent> self(this);
    QPointer<ImportZorvdocController> guard(c);
    auto close = [self] {
        if (self)
            closeDesktopDialog(self);
    };
    // Indexed by the numeric value of the step, so the order must match the enum exactly:
    // confirmImport is 2 and takes the third text. A step added to the enum needs a text at the
    // same position, or the lookup picks a wrong one or reads past the end.
    static const QString subtitles[] = {QStringLiteral("选择zorvdoc仓库目录，将自动创建新仓库并导入"), QStringLiteral("正在扫描zorvdoc仓库..."),
                                        QStringLiteral("确认后将创建新仓库并导入所有内容"), QStringLiteral("正在创建新仓库并导入文档..."),
                                        QStringLiteral("导入完成！")};
    MarkdownImportFrameSettings s;
    s.title = QStringLiteral("导入 ZorvDoc 文档仓库");
    s.icon = QStringLiteral("archive");
    // A run that was stopped also ends in the completed step, so the reason is tested as well;
    // otherwise the subtitle would announce success.
    s.subtitle = c->currentStep == ImportZorvdocStep::completed && c->stoppedReason ? QStringLiteral("导入未完成")
                                                                                     : subtitles[int(c->currentStep)];
    s.width = dialogWidth;
    s.height = dialogHeight;
    // During the import the frame has neither a close button nor action buttons, as that case
    // below sets no actions.
    s.closeButton = c->currentStep != ImportZorvdocStep::importing;
    switch (c->currentStep) {
    case ImportZorvdocStep::selectRepo: {
        s.content = buildSelectRepoStep();
        // Stays an empty function until a folder is chosen, so the scan button then has nothing to
        // run.
        std::function<void()> scan;
        if (!c->repoPath.isEmpty())
            scan = [guard] {
                if (guard)
                    fireAndForget(guard->scanZorvdocRepo());
            };
        s.actions = {markdownImportButton(QStringLiteral("取消"), close, false), markdownImportButton(QStringLiteral("扫描仓库"), scan, true)};
        break;
    }
    case ImportZorvdocStep::scanning:
        s.content = buildScanningStep();
        break;
    case ImportZorvdocStep::confirmImport: {
        s.content = buildConfirmImportStep();
        std::function<void()> run;
        // Requires a scan result and no run in progress, which keeps this button from starting a
        // second import beside the first.
        if (c->scanResult && !c->isImporting)
            run = [guard] {
                if (guard)
                    fireAndForget(guard->startImport());
            };
        s.actions = {markdownImportButton(QStringLiteral("重新扫描"),
                                          [guard] {
                                              if (guard)
                                                  guard->rescan();
                                          },
                                          false),
                     markdownImportButton(QStringLiteral("取消"), close, false),
                     markdownImportButton(QStringLiteral("创建新仓库并导入"), run, true)};
        break;
    }
    case ImportZorvdocStep::importing:
        s.content = buildImportingStep();
        break;
    case ImportZorvdocStep::completed:
        s.content = buildCompletedStep();
        // Goes through the controller's finish() instead of the local close function, so the
        // controller takes part in ending the dialog.
        s.actions = {markdownImportButton(QStringLiteral("完成"),
                                          [guard] {
                                              if (guard)
                                                  guard->finish();
                                          },
                                          true)};
        break;
    }
    // The settings are moved into the frame, so s must not be read after this line.
    DesktopDialogFrame *frame = markdownImportFrame(std::move(s), close);
    // Runs last, once the new frame is complete. _frame is passed along so that the frame of the
    // previous build can be exchanged for this one.
    importReplaceFrame(this, _frame, frame);
}

} // namespace zorv
