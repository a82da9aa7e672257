/*
 * Builds the Markdown import dialog for two targets, notes and documents, from shared templates.
 * Showing the dialog creates a content widget with a fresh controller; build() then turns the
 * controller's current step into frame settings (subtitle, content, buttons) and puts the
 * resulting frame in place of the previous one. The controller holds the files, the choices and
 * the progress, and the buttons and cards call back into it. The widgets copy that state when they
 * are made, so a change shows only after another build. Callbacks hold guarded pointers because
 * they run later, when the controller may be gone.
 */
#include "features/import_export/desktop/import/markdown/import_markdown_view.h"

#include "features/doc/desktop/import_markdown/import_markdown_controller.h"
#include "parts/import/markdown/markdown_import_steps.h"
#include "parts/import/widgets/import_kit.h"
#include "parts/import/widgets/import_widgets.h"
#include "features/note/desktop/import_markdown/import_markdown_controller.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <type_traits>

namespace zorv {

namespace {

using NoteImportController = note_import::ImportMarkdownController;
using DocImportController = doc_import::ImportMarkdownController;

// Returns a function of the theme instead of a colour, so the colour is worked out from the theme
// passed at the time of use and cannot go stale when the theme changes.
ImportColor docImportPrimary() {
    return [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); };
}

// A repository or group card: a radio mark, the title and an optional line under it.
class DocImportChoiceCard : public QWidget {
public:
    // The selected state is fixed at construction: it picks the radio icon and is kept for
    // painting, and there is no setter. A new choice therefore shows only on a newly made card,
    // which the steps create by comparing ids with the controller's selection.
    DocImportChoiceCard(const QString &title, const QString &description, bool selected, std::function<void()> onTap)
        : _selected(selected), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("DocImportChoiceCard"));
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the card; Space or Enter chooses it as a click does.
        makeKeyboardTappable(this, [this] {
            if (_onTap) {
                // The local copy keeps the callable and its captures alive until the call returns,
                // even if the tap ends in this card being deleted.
                const std::function<void()> tap = _onTap;
                tap();
            }
        });
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        row->addWidget(importIcon(selected ? QStringLiteral("circle-dot") : QStringLiteral("circle"), 18,
                                  selected ? docImportPrimary()
                                           : ImportColor([](const DesktopTheme &t) { return DesktopLayoutTokens::neutralFaintColor(t); })),
                       0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(importText(title, 13, 500, {}));
        if (!description.isEmpty())
            texts->addWidget(importMutedText(description, 12));
        row->addLayout(texts, 1);
        // The fill and border colours are looked up in paintEvent, so a theme change needs no more
        // than a repaint for them. Passing this as the context ends the connection together with
        // the card.
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
    }
    bool isSelected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        QColor fill = DesktopLayoutTokens::neutralBackgroundColor(t);
        QColor border = DesktopLayoutTokens::neutralLineColor(t, 0.12);
        double width = 1;
        if (_selected) {
            fill = DesktopLayoutTokens::primarySoft(t, 0.08);
            border = DesktopLayoutTokens::primaryColor(t);
            width = 2;
        }
        p.setPen(QPen(border, width));
        p.setBrush(fill);
        // The pen is centred on the path, so half of its width falls outside it. Insetting by
        // width / 2 keeps the whole border within the widget: the selected card's width of 2
        // insets each side by 1, the plain width of 1 by 0.5. Without this the outer half would be
        // clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 8, 8);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Only a left-button release inside the card chooses it, so dragging off the card before
        // letting go cancels the click. Both the position and rect() are in the card's own
        // coordinates. Other releases go on to the base class.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
            event->accept();
            _onTap();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    bool _selected;
    std::function<void()> _onTap;
};

// The stretch of 1 gives the body the height left under the heading, and the Expanding policy lets
// the panel take the spare height of its step. The body must be a widget nobody else owns, since
// the layout gives it a new parent.
QWidget *docImportPanel(const QString &icon, const QString &title, QWidget *body) {
    auto *w = new QWidget;
    auto *box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(importIcon(icon, 16, docImportPrimary()));
    head->addWidget(importText(title, 13, 600, {}), 1);
    box->addLayout(head);
    box->addWidget(body, 1);
    auto *panel = new ImportPanel(w);
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return panel;
}

// Equal stretches above and below hold the parts at mid-height, in the order given. The parts
// should be newly made widgets, because the layout takes them over.
QWidget *docImportCentred(QList<QWidget *> parts) {
    auto *w = new QWidget;
    auto *box = new QVBoxLayout(w);
    box->addStretch(1);
    for (QWidget *part : parts) {
        // Centring the widget in the column does not centre the lines inside it, so a text part
        // gets its own alignment as well; this matters once a message wraps. Icons, spinners and
        // buttons fail the cast and are left as they are.
        if (auto *t = dynamic_cast<DesktopText *>(part))
            t->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        box->addWidget(part, 0, Qt::AlignHCenter);
    }
    box->addStretch(1);
    return w;
}

QWidget *docImportSummary(const QString &icon, const QString &text) {
    return new ImportNoteBox(icon, text, docImportPrimary(), [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); });
}

// The overloads let the templates below put the same question to either controller, one keeping a
// flat list and the other a tree. Keep such overloads above the templates, where ordinary name
// lookup finds them.
bool importMarkdownHasFiles(const NoteImportController *c) { return !c->files.isEmpty(); }
bool importMarkdownHasFiles(const DocImportController *c) { return !c->fileTree.isEmpty(); }

// The file under way: the notes' run names the file at the count done, the documents' run
// the one it is converting.
std::optional<QString> importMarkdownCurrentFile(const NoteImportController *c) {
    // With three files and importedCount at 1, the file shown is files.at(1), the second one. Once
    // the count reaches 3 nothing is under way and the result is empty; the check also keeps at()
    // within its range.
    if (c->importedCount < c->files.size())
        return c->files.at(c->importedCount).name;
    return std::nullopt;
}
std::optional<QString> importMarkdownCurrentFile(const DocImportController *c) { return c->currentFileName; }

// One row per chosen file: its size and a button that takes it off the list.
QList<QWidget *> importMarkdownFileRows(NoteImportController *c) {
    QPointer<NoteImportController> guard(c);
    QList<QWidget *> rows;
    for (int i = 0; i < c->files.size(); ++i) {
        const note_import::ImportFile &f = c->files.at(i);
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
        // The button remembers the row's index, not the file, so the rows are good only for the
        // list they were built from. Of A, B and C, the row for B holds 1; once A is removed,
        // index 1 means C. Any change to the list therefore calls for new rows.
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
    return rows;
}

// One row per entry of the tree, indented by its level; a folder tells how many files it holds.
QList<QWidget *> importMarkdownFileRows(DocImportController *c) {
    QList<QWidget *> rows;
    // The controller hands the tree over already flattened, each entry carrying its own depth, so
    // no recursion is needed here and the rows keep the order of that list.
    for (const QVariantMap &entry : c->flatFileList()) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("DocImportTreeRow"));
        auto *line = new QHBoxLayout(row);
        const int depth = entry.value(QStringLiteral("depth")).toInt();
        // Each level adds 16 to the left margin: depth 0 starts at 12, depth 2 at 44. An entry
        // without a depth converts to 0 and sits at the top level.
        line->setContentsMargins(12 + 16 * depth, 8, 12, 8);
        line->setSpacing(8);
        const bool folder = entry.value(QStringLiteral("isFolder")).toBool();
        line->addWidget(importIcon(folder ? QStringLiteral("folder") : QStringLiteral("file-text"), 16,
                                   folder ? docImportPrimary() : ImportColor()),
                        0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(importText(entry.value(QStringLiteral("name")).toString(), 13, folder ? 500 : 400, {}));
        const int children = entry.value(QStringLiteral("childrenCount")).toInt();
        // A folder with a count of zero gets no second line, and a count on a plain file is
        // ignored.
        if (folder && children > 0)
            texts->addWidget(importMutedText(QString::number(children) + QStringLiteral(" 个文件"), 11));
        line->addLayout(texts, 1);
        rows.append(row);
    }
    return rows;
}

// The pick buttons over the chosen files (or the empty state); documents add the count.
template <class Controller>
QWidget *importMarkdownFilesStep(Controller *c) {
    // The controller is read directly while the step is being built, but the buttons get the
    // guard, since a click comes later. The other steps follow the same pattern.
    QPointer<Controller> guard(c);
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
    // The pick buttons are already in the layout at this point, so files can be chosen from the
    // empty state too, and the list and summary are left out.
    if (!importMarkdownHasFiles(c)) {
        box->addWidget(markdownImportEmptyState(), 1);
        return view;
    }
    box->addWidget(markdownImportScrollList(importMarkdownFileRows(c)), 1);
    if constexpr (std::is_same_v<Controller, DocImportController>)
        box->addWidget(docImportSummary(QStringLiteral("info"), QStringLiteral("共 ") + QString::number(c->totalFileCount) + QStringLiteral(" 个文件")));
    return view;
}

QWidget *docImportRepositoryStep(DocImportController *c) {
    QPointer<DocImportController> guard(c);
    QWidget *body = nullptr;
    // The order of these checks decides what is seen. Until loading has finished the spinner wins,
    // even over an error; an error wins over an empty list, so a failed load is not reported as
    // having no repositories. Cards appear only when all three checks fail.
    if (!c->repositoriesLoaded) {
        body = docImportCentred({new ImportSpinner(24, docImportPrimary()), importMutedText(QStringLiteral("正在加载仓库列表..."), 13)});
    } else if (c->repositoryLoadError) {
        auto *retry = new DesktopButton({.icon = QStringLiteral("refresh-cw"),
                                         .label = QStringLiteral("重试"),
                                         .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                         .onPressed =
                                             [guard] {
                                                 if (guard)
                                                     fireAndForget(guard->reloadRepositories());
                                             }});
        auto *error = importMutedText(*c->repositoryLoadError, 12, 3);
        body = docImportCentred({importIcon(QStringLiteral("circle-x"), 32, [](const DesktopTheme &t) { return t.error; }),
                                 importText(QStringLiteral("加载失败"), 14, 600, {}), error, retry});
    } else if (c->repositories.isEmpty()) {
        body = docImportCentred({importIcon(QStringLiteral("archive"), 32, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralFaintColor(t); }),
                                 importText(QStringLiteral("暂无仓库"), 14, 600, {}), importMutedText(QStringLiteral("请先创建文档仓库"), 12)});
    } else {
        QList<QWidget *> cards;
        for (const ZorvDocRepository &r : c->repositories) {
            // The callback needs its own copy of the id, because r refers to an element of the
            // controller's list, which may have changed by the time the card is clicked.
            const QString uuid = r.uuid;
            // A missing title and an empty one both get the placeholder. The optional is
            // dereferenced only in the branch where it is known to hold a non-empty string.
            const QString title = r.title.value_or(QString()).isEmpty() ? QStringLiteral("未命名仓库") : *r.title;
            cards.append(new DocImportChoiceCard(title, r.description.value_or(QString()), c->selectedRepositoryId == uuid, [guard, uuid] {
                if (guard)
                    fireAndForget(guard->onRepositoryChanged(uuid));
            }));
            // The key comes from the uuid and not from the card's position, so the same repository
            // carries the same key on a card built later, even if the order has changed. The
            // prefix keeps it apart from the group cards' keys.
            cards.last()->setProperty("importFocusKey", QStringLiteral("repository:") + uuid);
        }
        body = markdownImportScrollList(cards);
    }
    auto *view = new QWidget;
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    box->addWidget(docImportPanel(QStringLiteral("archive"), QStringLiteral("选择文档仓库"), body), 1);
    box->addWidget(docImportSummary(QStringLiteral("file"), QStringLiteral("已选择 ") + QString::number(c->totalFileCount) + QStringLiteral(" 个文件")));
    return view;
}

QWidget *docImportGroupStep(DocImportController *c) {
    QPointer<DocImportController> guard(c);
    const std::optional<ZorvDocRepository> repo = c->selectedRepository();
    const std::optional<ZorvDocGroup> group = c->selectedGroup();
    const QString repoTitle = repo ? repo->title.value_or(QString()) : QString();
    QWidget *body = nullptr;
    // An empty list has two meanings, told apart by groupsLoaded: loaded and empty means there are
    // no groups, not yet loaded means a spinner. Groups that are already present are shown without
    // looking at the flag.
    if (c->groups.isEmpty() && c->groupsLoaded) {
        body = docImportCentred({importIcon(QStringLiteral("folder"), 32, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralFaintColor(t); }),
                                 importMutedText(QStringLiteral("暂无分组"), 13)});
    } else if (c->groups.isEmpty()) {
        body = docImportCentred({new ImportSpinner(24, docImportPrimary()), importMutedText(QStringLiteral("正在加载分组列表..."), 13)});
    } else {
        QList<QWidget *> cards;
        for (const ZorvDocGroup &g : c->groups) {
            const QString uuid = g.uuid;
            const QString title = g.title.value_or(QString()).isEmpty() ? QStringLiteral("未命名分组") : *g.title;
            cards.append(new DocImportChoiceCard(title, QString(), c->selectedGroupId == uuid, [guard, uuid] {
                if (guard)
                    guard->onGroupChanged(uuid);
            }));
            cards.last()->setProperty("importFocusKey", QStringLiteral("group:") + uuid);
        }
        body = markdownImportScrollList(cards);
    }
    auto *view = new QWidget;
    auto *box = new QVBoxLayout(view);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    box->addWidget(docImportPanel(QStringLiteral("folder"), QStringLiteral("选择文档分组 (") + repoTitle + u')', body), 1);
    // Without a selected group the title is empty, and the summary ends in an empty pair of
    // quotes. With three files, repository "Guides" and group "Intro", it names 3, "Guides" and
    // "Intro" in that order.
    const QString groupTitle = group ? group->title.value_or(QString()) : QString();
    box->addWidget(docImportSummary(QStringLiteral("info"), QStringLiteral("将 ") + QString::number(c->totalFileCount) +
                                                                QStringLiteral(" 个文件导入到 \"") + repoTitle + QStringLiteral("\" / \"") +
                                                                groupTitle + u'"'));
    return view;
}

// The documents' repository and group steps, with the step indicator beside the title.
void docImportChoiceStep(MarkdownImportFrameSettings &s, DocImportController *c, const std::function<void()> &close) {
    QPointer<DocImportController> guard(c);
    auto next = [guard] {
        if (guard)
            fireAndForget(guard->nextStep());
    };
    auto previous = [guard] {
        if (guard)
            guard->previousStep();
    };
    const bool repository = c->currentStep == doc_import::ImportMarkdownStep::selectRepo;
    auto *indicator = new ImportStepIndicator(
        {.count = 3, .circle = 22, .filledCurrent = false, .stretchLines = false, .connector = 14, .accent = docImportPrimary()});
    indicator->setObjectName(QStringLiteral("DocImportSteps"));
    indicator->setCurrent(repository ? 1 : 2);
    s.beside = indicator;
    if (repository) {
        s.subtitle = QStringLiteral("选择导入到的文档仓库");
        s.content = docImportRepositoryStep(c);
        s.actions = {markdownImportButton(QStringLiteral("上一步"), previous, false), markdownImportButton(QStringLiteral("取消"), close, false),
                     markdownImportButton(QStringLiteral("下一步"), next, true)};
        return;
    }
    s.subtitle = QStringLiteral("选择导入到的文档分组");
    s.content = docImportGroupStep(c);
    // The start button uses the same nextStep() call as the repository step's button, so leaving
    // the group step is up to the controller. While canStartImport() is false the button receives
    // an empty function instead of an action.
    s.actions = {markdownImportButton(QStringLiteral("上一步"), previous, false), markdownImportButton(QStringLiteral("取消"), close, false),
                 markdownImportButton(QStringLiteral("开始导入"), c->canStartImport() ? std::function<void()>(next) : std::function<void()>(), true)};
}

// The frame of the controller's step. Both targets share the files, importing and completed
// steps; the notes start the import from the files, the documents go on to their own steps.
template <class Controller>
MarkdownImportFrameSettings importMarkdownFrameSettings(Controller *c, const std::function<void()> &close) {
    // Known at compile time, so the if constexpr branches below drop the code of the other target.
    // Each controller then needs only the methods its own branch calls: startImport() for notes,
    // nextStep() for documents.
    constexpr bool documents = std::is_same_v<Controller, DocImportController>;
    using Step = decltype(c->currentStep);
    QPointer<Controller> guard(c);
    const Step step = c->currentStep;
    MarkdownImportFrameSettings s;
    s.title = documents ? QStringLiteral("导入 Markdown 文件到文档") : QStringLiteral("导入 Markdown 文件");
    s.height = documents ? 650 : 600;
    // During the run the frame has no close button, and the importing branch adds no actions
    // either, so the step offers no button for leaving it midway.
    s.closeButton = step != Step::importing;
    if (step == Step::selectFiles) {
        s.subtitle = QStringLiteral("选择要导入的 Markdown 文件");
        s.content = importMarkdownFilesStep(c);
        // Clearing is offered only when there is something to clear. The actions are appended in
        // order, so with files present this one comes before cancel and the main button.
        if (importMarkdownHasFiles(c))
            s.actions.append(markdownImportButton(QStringLiteral("清空"),
                                                  [guard] {
                                                      if (guard)
                                                          guard->clearFiles();
                                                  },
                                                  false));
        s.actions.append(markdownImportButton(QStringLiteral("取消"), close, false));
        if constexpr (documents) {
            s.actions.append(markdownImportButton(QStringLiteral("下一步"),
                                                  [guard] {
                                                      if (guard)
                                                          fireAndForget(guard->nextStep());
                                                  },
                                                  true));
        } else {
            // Stays empty until the controller allows a start, and the button is created either
            // way, so the row of actions keeps its shape. The value is settled at build time; a
            // later change in canStartImport() needs another build to reach the button.
            std::function<void()> start;
            if (c->canStartImport())
                start = [guard] {
                    if (guard)
                        fireAndForget(guard->startImport());
                };
            s.actions.append(markdownImportButton(QStringLiteral("开始导入"), start, true));
        }
    } else if (step == Step::importing) {
        s.subtitle = QStringLiteral("正在导入文件...");
        s.content = markdownImportProgressStep(c->importedCount, c->totalFileCount, importMarkdownCurrentFile(c), c->logs);
    } else if (step == Step::completed) {
        // A run can reach the completed step without having gone through: a set stoppedReason
        // changes the subtitle and is also passed on to the content, beside the counts and the
        // log.
        s.subtitle = c->stoppedReason ? QStringLiteral("导入未完成") : QStringLiteral("导入完成！");
        QStringList failed;
        // Only the names of unsuccessful results are collected. If a.md and c.md succeed and b.md
        // fails, the list holds just b.md; with no failures it is empty.
        for (const auto &r : c->results)
            if (!r.success)
                failed.append(r.fileName);
        s.content = markdownImportCompletedStep(c->successCount(), c->failCount(), failed, c->logs,
                                                QStringLiteral("失败的文件"), c->stoppedReason);
        s.actions.append(markdownImportButton(QStringLiteral("完成"),
                                              [guard] {
                                                  if (guard)
                                                      guard->finish();
                                              },
                                              true));
    } else if constexpr (documents) {
        // This must be if constexpr and not a plain else: docImportChoiceStep() accepts only the
        // documents' controller, so the call would not compile in the notes' instantiation.
        docImportChoiceStep(s, c, close);
    }
    return s;
}

} // namespace

ImportMarkdownDialogContent::ImportMarkdownDialogContent(ImportMarkdownTarget target, ImportWorkController *controller, QWidget *parent)
    : ui::MvcView(controller, parent), _target(target) {
    setObjectName(target == ImportMarkdownTarget::note ? QStringLiteral("NoteImportMarkdownDialog") : QStringLiteral("DocImportMarkdownDialog"));
    // The widget becomes the controller's owner, so closing the dialog and deleting its content
    // deletes the controller too, and the guards held by callbacks turn null. The caller must not
    // delete the controller itself. The layout starts empty and is filled by build().
    controller->setParent(this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

// Gives the controller only when the target matches and the cast succeeds, otherwise null. As a
// dialog has one target, at most one of the two accessors returns a controller, and build() relies
// on that to choose the template instantiation.
note_import::ImportMarkdownController *ImportMarkdownDialogContent::noteController() const {
    return _target == ImportMarkdownTarget::note ? qobject_cast<NoteImportController *>(controller()) : nullptr;
}

doc_import::ImportMarkdownController *ImportMarkdownDialogContent::documentController() const {
    return _target == ImportMarkdownTarget::document ? qobject_cast<DocImportController *>(controller()) : nullptr;
}

QCoro::Task<> ImportMarkdownDialog::show(QWidget *context, ImportMarkdownTarget target) {
    // A named local: a temporary inside the awaited call is destroyed twice.
    std::function<QWidget *()> builder = [target]() -> QWidget * {
        // Target and controller type must be paired as they are here. A notes target with a
        // documents controller would make both accessors return null, and build() would then
        // produce no frame. Each run of the builder makes a new controller, so no files or choices
        // carry over from an earlier dialog.
        if (target == ImportMarkdownTarget::note)
            return new ImportMarkdownDialogContent(target, new NoteImportController);
        return new ImportMarkdownDialogContent(target, new DocImportController);
    };
    co_await showDesktopDialog(context, builder, true);
}

void ImportMarkdownDialogContent::build() {
    QPointer<ImportMarkdownDialogContent> self(this);
    // The function is handed to buttons and to the frame, so it guards the widget and does nothing
    // once the dialog's content is gone.
    std::function<void()> close = [self] {
        if (self)
            closeDesktopDialog(self);
    };
    // The settings start from defaults on each build and are filled from the controller's present
    // step, so nothing from the previous step lingers. They are moved into the frame below and
    // must not be read after that.
    MarkdownImportFrameSettings s;
    if (NoteImportController *c = noteController())
        s = importMarkdownFrameSettings(c, close);
    else if (DocImportController *c = documentController())
        s = importMarkdownFrameSettings(c, close);
    else
        return;
    DesktopDialogFrame *frame = markdownImportFrame(std::move(s), close);
    // The new frame is complete before the old one is replaced, and the early return above leaves
    // the existing frame untouched when there is no matching controller.
    importReplaceFrame(this, _frame, frame);
}

} // namespace zorv
