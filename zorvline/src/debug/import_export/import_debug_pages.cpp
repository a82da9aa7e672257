/*
 * Shows the import and export screens in fixed states filled with made-up data, for the debug
 * route. A scene name from the route picks the state: the route builder splits off a brightness
 * suffix and creates the page, whose constructor starts the coroutine build. Wizard scenes and the
 * progress scene go into the page itself, while the other names lead to openDialogScene, which
 * opens a dialog over a plain frame. Most scenes create a real controller, wait for it to settle,
 * check that it still exists, write its fields directly and call updateView, and that order
 * matters. The progress and account scenes hand over their data before the view exists instead.
 */
#include "debug/import_export/import_debug_pages.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/import_export/service/import/data_import_coordinator.h"
#include "features/doc/desktop/import_markdown/import_markdown_controller.h"
#include "features/doc/desktop/import_zorvdoc/import_zorvdoc_controller.h"
#include "features/doc/desktop/import_zorvdoc/import_zorvdoc_view.h"
#include "features/import_export/desktop/import/account/desktop_import_account_page.h"
#include "features/import_export/desktop/import/desktop_import_controller.h"
#include "features/import_export/desktop/import/desktop_import_view.h"
#include "features/import_export/desktop/import/markdown/import_markdown_view.h"
#include "features/import_export/desktop/import/progress/desktop_import_progress_page.h"
#include "features/note/desktop/import_markdown/import_markdown_controller.h"
#include "features/import_export/desktop/zip/export/zip_export_controller.h"
#include "features/import_export/desktop/zip/export/zip_export_dialog.h"
#include "features/import_export/desktop/zip/import/zip_import_controller.h"
#include "features/import_export/desktop/zip/import/zip_import_dialog.h"
#include "core/screenshot/auto_screenshot.h"
#include "kit/theme/debug_brightness.h"
#include "core/screenshot/screenshot_wait.h"
#include "kit/desktop/desktop_dialog.h"
#include "parts/nav/zorv_app_bar.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Long and non-ASCII on purpose to the layouts: fixture paths built on it are wide enough to try
// out eliding and wrapping.
const QString kImportDebugFolder = QStringLiteral("/home/林小满/文档/一个很长很长的项目文件夹名称/二〇二五年资料/导入");

// Gives one header line and two lines per file, so count 5 yields 11 lines. The number of the file
// doubles as the seconds, taken modulo 60 and padded to two digits: file 7 is stamped 09:30:07.
// Every fourth file fails, so a count below 4 gives a log without failures.
QStringList importDebugLogs(int count) {
    QStringList out;
    out.append(QStringLiteral("[09:30:01] 开始导入 %1 个文件...").arg(count));
    for (int i = 1; i <= count; ++i) {
        out.append(QStringLiteral("[09:30:%1] 正在导入: 第%2章 会议纪要.md").arg(i % 60, 2, 10, QChar(u'0')).arg(i));
        out.append(i % 4 == 0 ? QStringLiteral("[09:30:%1] ✗ 导入失败: 第%2章 会议纪要.md - Exception: 文件不是有效的 UTF-8 文本").arg(i % 60, 2, 10, QChar(u'0')).arg(i)
                              : QStringLiteral("[09:30:%1] ✓ 导入成功: 第%2章 会议纪要.md").arg(i % 60, 2, 10, QChar(u'0')).arg(i));
    }
    return out;
}

// Host page for one scene. It owns the layout that the embedded views go into and serves as the
// anchor from which dialogs and their overlay are found.
class ImportDebugPage : public QWidget {
public:
    // The brightness is applied in the initialiser list, before any child widget exists. The scene
    // is built asynchronously, so the page is still without content when the constructor returns.
    ImportDebugPage(const QString &scene, const QString &brightness) : _brightness(brightness) {
        setObjectName(QStringLiteral("ImportDebugPage"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        // QCoro tasks start at once, so build runs inside this constructor up to its first
        // suspension. It gets a QPointer because nobody awaits it and the page may be destroyed
        // while it is suspended.
        fireAndForget(build(QPointer<ImportDebugPage>(this), scene));
    }
    // Closes the popups of the overlay found from this page, so that a dialog scene does not stay
    // open after its page. This has to happen here, while the object is still a complete widget
    // that the overlay can be looked up from.
    ~ImportDebugPage() override {
        if (ui::PopupOverlay *overlay = ui::PopupOverlay::find(this))
            for (ui::PopupWindowWidget *popup : overlay->popups())
                popup->close();
    }

private:
    // The view is made of the leading arguments (when it takes any) and the controller.
    template <class View, class Controller, class... Leading>
    static QPointer<Controller> open(QWidget *page, Controller *controller, bool dismissible = true, Leading... leading) {
        // The guard is what callers keep, since it turns null once the controller is deleted, for
        // example when the dialog goes away during a wait. View comes first in the template list
        // so that callers name just the view and have the rest deduced.
        QPointer<Controller> guard(controller);
        // The dialog task is not awaited, which lets the caller go on and fill the controller
        // while the dialog is open. The builder captures the controller and the leading arguments
        // by value because it may run after this function has returned.
        fireAndForget(showDesktopDialog(page, [controller, leading...] { return static_cast<QWidget *>(new View(leading..., controller)); }, dismissible));
        return guard;
    }

    // Gives dialog scenes a background: an app bar at the top and empty space below.
    void plainFrame() {
        ZorvAppBar::Settings bar;
        bar.title = QStringLiteral("导入与导出");
        layout()->addWidget(new ZorvAppBar(bar));
        // The cast relies on the constructor having installed a QVBoxLayout; addStretch is not
        // part of QLayout.
        static_cast<QVBoxLayout *>(layout())->addStretch(1);
    }

    // Static, with the page passed as a QPointer, so that resuming after the page is gone touches
    // no member through a dead this. After a wait the pointer must be tested again before it is
    // used.
    static QCoro::Task<> build(QPointer<ImportDebugPage> self, QString scene) {
        // The token lives in the coroutine frame, so it is released on every way out, including
        // the early returns. Dropping it sooner would end the hold while the scene is still half
        // filled.
        const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
        co_await screenshotWait(std::chrono::milliseconds(200));
        if (!self)
            co_return;
        if (scene.startsWith(u"wizard")) {
            auto *c = new DesktopImportController;
            auto *view = new DesktopImportView(c);
            self->layout()->addWidget(view);
            QPointer<DesktopImportController> guard(c);
            // The fixtures are added after the controller's own load, so that a late load result
            // cannot replace them. The lambda tests the guard first because it is polled while the
            // page may be closing.
            auto loaded = [guard] { return guard && guard->isActive && !guard->isLoading(); };
            co_await screenshotWaitUntil(self, loaded);
            if (!guard)
                co_return;
            // The three sources cover the ways a row can be labelled: the first has an email, the
            // second a long user name, the third neither, just its id. The counts differ too;
            // source 2 gets (240, 16, 5, 2, 0) and source 3 gets (360, 24, 0, 2, 40), so zero
            // values show up in different places.
            for (int i = 1; i <= 3; ++i) {
                LocalImportSource s;
                s.localUserId = i;
                if (i == 1)
                    s.email = QStringLiteral("lin.xiaoman@example.org");
                if (i == 2)
                    s.userName = QStringLiteral("林小满的旧账号（二〇一九年以前的全部笔记与任务）");
                s.stats = DataStats(120 * i, 8 * i, i == 3 ? 0 : 5, 2, i == 2 ? 0 : 40);
                guard->localSources.append(s);
            }
            const QStringList spaces{QStringLiteral("工作空间 💼"), QStringLiteral("家庭与生活")};
            for (int i = 0; i < spaces.size(); ++i) {
                SpaceImportSource s;
                s.spaceId = QStringLiteral("space-%1").arg(i);
                s.spaceName = spaces[i];
                // The first space has counts, the second keeps default statistics.
                s.stats = i == 0 ? DataStats(60, 12, 4, 9, 30) : DataStats();
                guard->spaceSources.append(s);
            }
            ImportAccount a;
            a.uuid = QStringLiteral("acc-1");
            a.username = QStringLiteral("lin@zorvline.example");
            guard->accounts.append(a);
            // Starts as a copy of the first account, so every field that differs has to be set
            // below, including the uuid that the selection uses.
            ImportAccount b = a;
            b.uuid = QStringLiteral("acc-2");
            b.username = QStringLiteral("团队账号");
            b.server = QStringLiteral("https://sync.private-team-server.example.org:8443");
            b.isOfficial = false;
            guard->accounts.append(b);
            // The keys are built from the fixture ids above: "local_" plus localUserId 2, "space_"
            // plus spaceId "space-0", and the bare account uuid. If a fixture id changes, its key
            // here must change with it.
            guard->selectedLocalSources = {QStringLiteral("local_2")};
            guard->selectedSpaceSources = {QStringLiteral("space_space-0")};
            guard->selectedAccounts = {QStringLiteral("acc-2")};
            // Maps scene names to wizard steps. A wizard scene that is not in the table leaves the
            // controller on the step it already has.
            const std::pair<const char *, ImportSourceStep> steps[] = {{"wizard-intro", ImportSourceStep::intro}, {"wizard-local", ImportSourceStep::local},
                                                                       {"wizard-space", ImportSourceStep::space}, {"wizard-server", ImportSourceStep::server},
                                                                       {"wizard-confirm", ImportSourceStep::confirm}};
            for (const auto &[name, step] : steps)
                if (scene == QString::fromLatin1(name))
                    guard->currentStep = step;
            // The fields were written directly, so the view has to be told to read them again.
            guard->updateView();
        } else if (scene == u"progress") {
            // A finished task whose numbers add up: 300 done and 20 failed make 320. The elapsed
            // time is set by hand to 3725 seconds, which is 1 hour, 2 minutes and 5 seconds, and
            // does not follow from the two timestamps.
            ImportTask t;
            t.id = QStringLiteral("import_debug");
            t.status = ImportStatus::completed;
            t.progress = 1;
            t.total = 320;
            t.current = 300;
            t.failed = 20;
            t.startTime = Moment::now();
            t.endTime = Moment::now();
            t.elapsed = std::chrono::seconds(3725);
            for (int i = 0; i < 300; ++i) {
                // The last digit of i picks the level: 3 is an error, 6 a warning, 9 a success and
                // the rest are info. Over 300 entries that makes 30 of each special level and 210
                // info lines, spread evenly through the list.
                const ImportLogLevel level = i % 10 == 3 ? ImportLogLevel::error : i % 10 == 6 ? ImportLogLevel::warning
                                             : i % 10 == 9 ? ImportLogLevel::success : ImportLogLevel::info;
                // The text holds %1 twice, and a single arg call fills both places with the same
                // number.
                t.logs.append({level, QStringLiteral("第 %1 条：导入笔记「会议纪要 %1」😀").arg(i + 1), Moment::now(), std::nullopt});
            }
            // The task is published on the shared coordinator before the page is created, because
            // the progress controller is given nothing but the task id.
            DataImportCoordinator::instance().currentTask.setValue(std::make_shared<const ImportTask>(t));
            self->layout()->addWidget(new DesktopImportProgressPage(new DesktopImportProgressController(t.id)));
        } else {
            // Also the branch for names that match no scene: openDialogScene then opens nothing
            // and the bare frame remains.
            self->plainFrame();
            co_await openDialogScene(self, scene);
        }
        // Keeps the capture hold for another 700 ms after the scene has been filled, giving the
        // views time to settle. Early returns inside openDialogScene come through here as well.
        co_await screenshotWait(self.data(), std::chrono::milliseconds(700));
    }

    // Chooses the dialog by the prefix of the scene name and the state by the full name. A name
    // with a known prefix but no special state still gets the dialog with the shared fixtures of
    // its branch.
    static QCoro::Task<> openDialogScene(QPointer<ImportDebugPage> self, QString scene) {
        if (scene.startsWith(u"zip-export")) {
            QPointer<ZipExportController> c = open<ZipExportDialog>(self, new ZipExportController, false);
            // Waits for the statistics the controller loads itself; they are replaced right after,
            // and a load that finished later could overwrite the fixture.
            auto loaded = [c] { return c && c->dataStats.has_value(); };
            co_await screenshotWaitUntil(self, loaded);
            if (!c)
                co_return;
            c->dataStats = DataStats(1286, 342, 58, 0, 97);
            if (scene == u"zip-export-progress") {
                c->isExporting = true;
                c->progress = 0.956;
                c->statusMessage = QStringLiteral("正在导出文件...");
            } else if (scene == u"zip-export-complete") {
                c->isCompleted = true;
                ZipExportResult r = ZipExportResult::successResult(kImportDebugFolder + QStringLiteral("/zorvline_export_20251219_093000.zip"),
                                                                   ZipDataStats(1286, 1790, 232, 0, 97),
                                                                   ZipDataStats(1286, 342, 58, 0, 97));
                r.warningMessage = ZipExportService::kTooLargeWarning;
                c->result = r;
                c->statusMessage = QStringLiteral("导出成功，文件已保存到\n") + *r.filePath;
            } else {
                // Any other zip-export scene stays on the options, with tasks switched off so that
                // both states of an option can be seen.
                c->exportTasks = false;
            }
            c->updateView();
        } else if (scene.startsWith(u"zip-import")) {
            QPointer<ZipImportController> c = open<ZipImportDialog>(self, new ZipImportController, false);
            // No loaded flag is polled here, just a short pause for the dialog to come up, after
            // which the guard is tested again.
            co_await screenshotWait(std::chrono::milliseconds(100));
            if (!c)
                co_return;
            // Used by the confirm and complete scenes; the error and progress scenes leave the
            // controller's manifest alone.
            ZipManifest m;
            m.exportTime = QStringLiteral("2025-03-07T09:05:00.000");
            m.appVersion = QStringLiteral("3.2.1");
            m.dataStats = ZipDataStats(1286, 342, 58, 12, 97);
            if (scene == u"zip-import-error") {
                c->errorMessage = QStringLiteral("无法读取ZIP文件清单，请确认文件格式正确");
            } else if (scene == u"zip-import-confirm") {
                c->step = ImportStep::confirm;
                c->selectedFilePath = kImportDebugFolder + QStringLiteral("/空间备份.zip");
                c->manifest = m;
                c->statusMessage = QStringLiteral("已选择: 空间备份.zip");
            } else if (scene == u"zip-import-progress") {
                c->step = ImportStep::progress;
                c->isImporting = true;
                c->progress = 0.42;
                c->statusMessage = QStringLiteral("正在导入文档...");
            } else if (scene == u"zip-import-complete") {
                c->step = ImportStep::complete;
                c->manifest = m;
                c->result = ZipImportResult::successResult(ZipDataStats(1286, 342, 58, 12, 97));
                c->statusMessage = QStringLiteral("导入成功！");
            }
            c->updateView();
        } else if (scene.startsWith(u"note-md")) {
            // The note and document imports share one dialog view. The leading target argument
            // goes to the view's constructor ahead of the controller, whose type comes from a
            // different namespace in each case.
            QPointer<note_import::ImportMarkdownController> c =
                open<ImportMarkdownDialogContent>(self, new note_import::ImportMarkdownController, true, ImportMarkdownTarget::note);
            co_await screenshotWait(std::chrono::milliseconds(100));
            if (!c)
                co_return;
            const QStringList names{QStringLiteral("周报 2025 第一季度 😀.md"), QStringLiteral("README.md"), QStringLiteral(".hidden-notes.md"),
                                    QStringLiteral("一个非常非常长的文件名用来检查省略号是否正确显示在列表行的末尾处.md"), QStringLiteral("x.MD")};
            // Runs parallel to names, so both need the same number of entries. The values sit on
            // the borders of the size units: 1023 is one byte short of 1024, and 1048575 one byte
            // short of 1048576 (1024 * 1024).
            const qint64 sizes[] = {1023, 1024, 1048575, 1048576, 12};
            for (int i = 0; i < names.size(); ++i) {
                note_import::ImportFile f;
                f.name = names[i];
                f.path = kImportDebugFolder + u'/' + names[i];
                f.size = sizes[i];
                c->files.append(f);
                // Selection goes by path, so all five files start out selected.
                c->selectedPaths.insert(f.path);
            }
            if (scene == u"note-md-importing") {
                c->currentStep = note_import::ImportMarkdownStep::importing;
                c->isImporting = true;
                c->totalFileCount = 5;
                c->importedCount = 2;
                c->logs = importDebugLogs(2);
            } else if (scene == u"note-md-completed") {
                c->currentStep = note_import::ImportMarkdownStep::completed;
                c->totalFileCount = 5;
                c->importedCount = 5;
                c->logs = importDebugLogs(20);
                // Ten results that alternate, starting with a success, next to a log of 41 lines:
                // enough to make both lists long.
                for (int i = 0; i < 10; ++i)
                    c->results.append({QStringLiteral("第%1章 会议纪要.md").arg(i + 1), i % 2 == 0});
            }
            c->updateView();
        } else if (scene.startsWith(u"doc-md")) {
            QPointer<doc_import::ImportMarkdownController> c =
                open<ImportMarkdownDialogContent>(self, new doc_import::ImportMarkdownController, true, ImportMarkdownTarget::document);
            // The fixture repositories are appended further down, so the controller's own list has
            // to be loaded first.
            auto loaded = [c] { return c && c->repositoriesLoaded; };
            co_await screenshotWaitUntil(self, loaded);
            if (!c)
                co_return;
            using doc_import::FileTreeNode;
            // Built from the inside out, because a node holds its children by value: deep must be
            // finished before inner copies it, and inner before guide does. Folders carry no path.
            FileTreeNode deep{QStringLiteral("第三层.md"), false, kImportDebugFolder + QStringLiteral("/a/b/第三层.md"), {}, 100};
            FileTreeNode inner{QStringLiteral("设计文档"), true, std::nullopt, {deep}, 4096};
            FileTreeNode guide{QStringLiteral("使用指南"), true, std::nullopt,
                               {{QStringLiteral("安装.md"), false, QStringLiteral("/x/安装.md"), {}, 10}, {QStringLiteral("NOTES.MD"), false, QStringLiteral("/x/N"), {}, 10}, inner},
                               4096};
            c->fileTree = {{QStringLiteral("README.md"), false, QStringLiteral("/x/README.md"), {}, 10},
                           {QStringLiteral("一个非常非常长的文件名用来检查省略号是否正确显示在树的行末尾.md"), false, QStringLiteral("/x/l.md"), {}, 10},
                           guide};
            // Counted from the tree instead of written as a number, so the total follows when
            // files are added to or taken from the fixture.
            c->totalFileCount = doc_import::ImportMarkdownController::fileCount(c->fileTree);
            for (int i = 0; i < 4; ++i) {
                ZorvDocRepository r;
                r.uuid = QStringLiteral("repo-%1").arg(i);
                // The last repository has no title at all and just the first has a description,
                // which covers the fallback text and the one-line row.
                r.title = i == 3 ? std::optional<QString>() : std::optional<QString>(QStringLiteral("产品知识库 %1 📚").arg(i + 1));
                r.description = i == 0 ? QStringLiteral("团队共享的产品设计、需求与发布说明，一段很长的描述会被截断显示") : QString();
                c->repositories.append(r);
            }
            c->selectedRepositoryId = QStringLiteral("repo-0");
            for (int i = 0; i < 3; ++i) {
                ZorvDocGroup g;
                g.uuid = QStringLiteral("group-%1").arg(i);
                g.title = QStringLiteral("分组 %1").arg(i + 1);
                g.docRepoId = QStringLiteral("repo-0");
                c->groups.append(g);
            }
            // The groups are put in by hand, so the flag is set by hand too. Their docRepoId
            // matches the repository selected above.
            c->groupsLoaded = true;
            c->selectedGroupId = QStringLiteral("group-1");
            if (scene == u"doc-md-repo")
                c->currentStep = doc_import::ImportMarkdownStep::selectRepo;
            else if (scene == u"doc-md-group")
                c->currentStep = doc_import::ImportMarkdownStep::selectGroup;
            else if (scene == u"doc-md-importing") {
                c->currentStep = doc_import::ImportMarkdownStep::importing;
                c->isImporting = true;
                c->importedCount = 2;
                c->currentFileName = QStringLiteral("安装.md");
                c->logs = importDebugLogs(2);
            } else if (scene == u"doc-md-completed") {
                // The log and the results agree here: importDebugLogs(5) fails chapter 4, and the
                // result with i = 3 is the failed chapter 4 as well.
                c->currentStep = doc_import::ImportMarkdownStep::completed;
                c->importedCount = c->totalFileCount;
                c->logs = importDebugLogs(5);
                for (int i = 0; i < 5; ++i)
                    c->results.append({QStringLiteral("第%1章 会议纪要.md").arg(i + 1), i != 3});
            }
            c->updateView();
        } else if (scene.startsWith(u"zorvdoc")) {
            QPointer<ImportZorvdocController> c = open<ImportZorvdocDialogContent>(self, new ImportZorvdocController);
            co_await screenshotWait(std::chrono::milliseconds(100));
            if (!c)
                co_return;
            c->repoPath = kImportDebugFolder + QStringLiteral("/zorvdoc-仓库");
            ZorvdocScanResult r;
            r.repoPath = c->repoPath;
            r.repoName = QStringLiteral("产品手册 📘");
            // The second page has two child pages, so the confirm list shows a nested level; the
            // other group holds a single page with a long title.
            ZorvdocGroupInfo g1{QStringLiteral("g1"), QStringLiteral("入门指南"), 0,
                                {{QStringLiteral("a"), QStringLiteral("快速开始"), 1, {}},
                                 {QStringLiteral("b"), QStringLiteral("核心概念"), 2,
                                  {{QStringLiteral("c"), QStringLiteral("空间与仓库"), 1, {}}, {QStringLiteral("d"), QStringLiteral("同步"), 2, {}}}}}};
            ZorvdocGroupInfo g2{QStringLiteral("g2"), QStringLiteral("常见问题"), 1, {{QStringLiteral("e"), QStringLiteral("一个很长的页面标题用来检查行是否会被正确省略"), 1, {}}}};
            r.groups = {g1, g2};
            r.totalNodes = 6;
            r.imageFiles = {{QStringLiteral("img-1"), QStringLiteral("/x/1.png")}, {QStringLiteral("img-2"), QStringLiteral("/x/2.png")}};
            if (scene == u"zorvdoc-scanning") {
                c->currentStep = ImportZorvdocStep::scanning;
                c->logs = {QStringLiteral("[09:30:01] 开始扫描zorvdoc仓库: ") + c->repoPath, QStringLiteral("[09:30:01] 读取仓库信息..."),
                           QStringLiteral("[09:30:01] 读取文档分组和树...")};
            } else if (scene == u"zorvdoc-confirm") {
                c->currentStep = ImportZorvdocStep::confirmImport;
                c->scanResult = r;
                c->totalNodes = r.totalNodes;
            } else if (scene == u"zorvdoc-importing") {
                c->currentStep = ImportZorvdocStep::importing;
                c->scanResult = r;
                c->isImporting = true;
                c->totalNodes = 6;
                // All 6 of 6 nodes are processed while an image id is set, which gives the state
                // where the pages are through and an image is being handled.
                c->processedNodes = 6;
                c->currentImageId = QStringLiteral("7f3c2a10-9b1e-4c55-8f6e-2d9a0b4c1e77");
                c->logs = importDebugLogs(6);
            } else if (scene == u"zorvdoc-completed") {
                c->currentStep = ImportZorvdocStep::completed;
                c->scanResult = r;
                c->newRepoName = r.repoName;
                c->logs = importDebugLogs(8);
                // Pages 1 to 4 succeed and 5 to 9 fail, so the failures outnumber the successes.
                for (int i = 0; i < 9; ++i)
                    c->results.append({QStringLiteral("页面 %1").arg(i + 1), i < 4});
            }
            c->updateView();
        } else if (scene.startsWith(u"account")) {
            // Stays unset for the plain account scene, which opens the form without an account;
            // account-edit fills it. The controller receives it at construction, so no wait, guard
            // or updateView is needed afterwards.
            std::optional<ImportAccount> edited;
            if (scene == u"account-edit") {
                ImportAccount a;
                a.uuid = QStringLiteral("acc-2");
                a.username = QStringLiteral("团队账号");
                a.server = QStringLiteral("https://sync.private-team-server.example.org:8443");
                a.password = QStringLiteral("secret");
                a.isOfficial = false;
                edited = a;
            }
            open<DesktopImportAccountPage>(self, new DesktopImportAccountController(edited));
        }
    }

    // A member so that the brightness setting lasts as long as the page does.
    DebugBrightness _brightness;
};

} // namespace

void ImportDebugPages::registerRoutes() {
    RouteTable::addExtraRoute(route);
    Routes::setBuilder(route, [](QWidget *, const RouteState &state) -> QWidget * {
        QString scene = state.pathParameters.value(QStringLiteral("scene"));
        QString brightness;
        for (const QString &b : {QStringLiteral("dark"), QStringLiteral("light")}) {
            // The brightness is part of the scene segment, not a segment of its own. For
            // "zip-export-progress-dark" the suffix "-dark" matches, 5 characters are chopped and
            // the scene "zip-export-progress" remains. No scene name handled above ends in either
            // suffix, so none is cut by mistake.
            if (scene.endsWith(u'-' + b)) {
                brightness = b;
                scene.chop(b.size() + 1);
            }
        }
        return new ImportDebugPage(scene, brightness);
    });
}

} // namespace zorv
