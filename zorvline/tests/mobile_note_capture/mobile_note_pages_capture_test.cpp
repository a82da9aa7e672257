// The notes tab's task segment, its running-timer view, the note export with a pattern and a
// watermark, and the note history list and preview, as screenshot components over a fixture
// space, captured at 390 × 844 in light and dark (and at 320 × 320). With
// ZORV_MOBILE_NOTE_SHOTS_DIR set, the images are kept in that folder.
#include "../note_actions/note_actions_fixture.h"

#include "core/space/space_config_service.h"
#include "features/task/service/task_service.h"
#include "kit/theme/theme_service.h"
#include "features/note/mobile/export/mobile_note_export_page.h"
#include "features/note/mobile/history/note_history_pages.h"
#include "features/task/mobile/note_task/task_list_view_with_segmented_control.h"
#include "features/task/mobile/note_task/task_time_view.h"
#include "features/task/mobile/mobile_task_controller.h"
#include "features/task/mobile/task_list_controller.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"
#include "features/task/ui/timer/task_countdown.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace zorv;
using namespace zorv::test;
using namespace zorv::test::noteeditor;
using namespace std::chrono_literals;

namespace {

// Renders six task and note scenes through the screenshot service into PNG files and checks each
// image's pixel size. seed() fills a space with tasks, a note and its history, and leaves a loaded
// task controller for two of the scenes. The test registers one factory per scene and theme, then
// captures them by name; a factory calls scene(), which builds the page and wraps it in a frame
// that can switch the global theme. The countdown clock, timer configuration, registry and
// navigator hook are shared state, so the order of setup and teardown matters.
constexpr qint64 kCaptureNow = 1'750'000'000'000;

// Shows its page in the dark theme while it lives, when asked to.
class NoteCaptureFrame : public QWidget {
public:
    NoteCaptureFrame(QWidget *child, bool dark) {
        if (dark) {
            ThemeServiceImpl &theme = themeService();
            // An unset brightness is kept as an empty string, so an engaged _saved is enough to
            // tell the destructor that the theme was switched. Unset becomes "" here and nullopt
            // again there, while "light" comes back as "light".
            _saved = theme.brightness.value_or(QString());
            theme.brightness = QStringLiteral("dark");
            // The child was built before this frame, under the earlier theme, so listeners have to
            // be told of the change.
            theme.notifyListeners();
        }
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        // Adding the child to the frame's layout also makes the frame its parent, so the child is
        // deleted with it.
        box->addWidget(child);
    }
    // This body runs before QWidget deletes its children, so the child is still alive when the
    // listeners are called. Dark frames that overlap must go in reverse order of creation: a
    // second one saves "dark" and, if destroyed last, would put that back.
    ~NoteCaptureFrame() override {
        if (_saved) {
            ThemeServiceImpl &theme = themeService();
            theme.brightness = _saved->isEmpty() ? std::nullopt : std::optional<QString>(*_saved);
            theme.notifyListeners();
        }
    }

private:
    std::optional<QString> _saved;
};

class MobileNotePagesCaptureTest : public noteactions::NoteActionsTest {
protected:
    void SetUp() override {
        NoteActionsTest::SetUp();
        run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        // Freezes the countdown, so the timer image does not depend on when the test runs. The
        // test writes lastTime relative to the same constant.
        TaskCountdown::setClockForTests([] { return kCaptureNow; });
    }
    // A failed ASSERT leaves the test body at once, with the window, the hook and the factories
    // still in place. The hook and the factories go first because they hold this fixture, and the
    // hook dereferences window. The window goes before the task controller, which the task scenes'
    // widgets are built on.
    void TearDown() override {
        ScreenshotService::navigatorKey = nullptr;
        ScreenshotRegistry::resetForTests();
        window.reset();
        // Null when seed() did not get as far as making the controller. It has no parent, so it is
        // disposed and deleted by hand.
        if (tasks) {
            tasks->onDispose();
            delete tasks.data();
        }
        TaskCountdown::setClockForTests(nullptr);
        // The flag is still true if the test stopped during the timer scene.
        configService().writeConfig<bool>(TaskTimerKeys::isRunning, false);
        NoteActionsTest::TearDown();
    }
    // The task controller is made last, so that its first load finds the rows written before it.
    void seed() {
        TaskServiceImpl &t = TaskServiceImpl::getInstance(spaceId);
        const QStringList names{QStringLiteral("整理第三季度产品路线图并与设计、研发、测试三方逐条对齐评审意见"), QStringLiteral("写周报"),
                                QStringLiteral("读完《置身事内》"), QStringLiteral("预约体检")};
        for (int i = 0; i < names.size(); ++i) {
            ZorvTask task;
            task.name = names[i];
            // The tags come in two forms, a JSON array for the first task and a bare word for the
            // third; the other two get a null string.
            task.tags = i == 0 ? QStringLiteral("[\"工作\",\"规划\"]") : i == 2 ? QStringLiteral("读书") : QString();
            task.createTime = Moment::now().addDays(-i);
            const ZorvTask stored = run(t.createTask(task));
            taskIds << stored.uuid;
            // The first task gets three nodes, the second two and the rest none. Only n == 0 is
            // completed, which makes 1 of 3 and 1 of 2.
            for (int n = 0; n < (i == 0 ? 3 : i == 1 ? 2 : 0); ++n) {
                ZorvTaskNode node;
                node.taskId = stored.uuid;
                node.name = QStringLiteral("子项 %1：核对需求文档里的验收口径").arg(n + 1);
                node.isCompleted = n == 0;
                run(t.createTaskNode(node));
            }
        }
        ZorvTask done;
        done.name = QStringLiteral("提交报销单");
        // Takes over the stored copy, so the status update below names the row just created. This
        // task stays out of taskIds.
        done = run(t.createTask(done));
        done.isCompleted = true;
        run(t.updateTaskStatus(done));

        note = storedNote(QStringLiteral("周会纪要 · 第 12 周"),
                          paragraphsJson({QStringLiteral("本周完成：任务分段、导出图片与历史版本。"), QStringLiteral("下周计划：分享页面与截图核对。"),
                                          QStringLiteral("风险：长标题与表情 😀 在窄屏上的截断。")}));
        // The edit goes through a copy, and note keeps the first version; the scenes need only its
        // uuid. The records are read after the update, so they include any history it wrote.
        ZorvNote changed = note;
        changed.title = QStringLiteral("周会纪要（修订）");
        changed.noteContent = paragraphsJson({QStringLiteral("修订后的正文。")});
        run(notes().updateNote(changed));
        records = run(notes().queryNoteRecords(note.uuid));
        tasks = new MobileTaskController;
        tasks->onInitState(nullptr, nullptr);
        // scene() uses listController without a check, so it has to exist before the first
        // capture. The pointer is tested before isLoading() is asked.
        waitUntil([this] { return tasks->listController && !tasks->listController->isLoading() && tasks->weekTotalText; }, 10s);
    }
    // The name must match one of the branches, otherwise child stays null. Controllers made here
    // are parented to their page and go with it, while the task controller is shared by two scenes
    // and stays with the fixture.
    QWidget *scene(const QString &name, bool dark) {
        QWidget *child = nullptr;
        if (name == u"tasks") {
            child = new TaskListViewWithSegmentedControl(tasks->listController, tasks);
        } else if (name == u"timer") {
            child = new TaskTimeView(tasks);
        } else if (name == u"export") {
            auto *c = new MobileNoteExportController(note.uuid);
            // The pattern and watermark are set before the view exists, so they are in place when
            // it first reads the controller.
            c->patternType = PatternType::grid;
            c->watermarkText = QStringLiteral("来自 Zorvline");
            auto *v = new MobileNoteExportView(c);
            // Qt deletes child objects after the view's own destructor body has run, so the
            // controller outlives the code that uses it.
            c->setParent(v);
            child = v;
        } else if (name == u"history") {
            auto *c = new NoteHistoryController(note.uuid);
            auto *p = new NoteHistoryListPage(c);
            c->setParent(p);
            child = p;
        } else if (name == u"history_preview_mind") {
            ZorvNoteRecord r;
            r.uuid = QStringLiteral("mind-record");
            r.noteId = note.uuid;
            r.title = QStringLiteral("产品路线图（思维导图）");
            r.noteType = QStringLiteral("mindmap");
            // A tree of three levels: r has no parent and is the primary root, a, b and c hang
            // under it, and d under b. This record is built by hand and not stored.
            r.noteContent = QStringLiteral(R"({"primaryRootId":"r","nodes":[{"uuid":"r","content":"路线图"},)"
                                           R"({"uuid":"a","content":"目标与范围","parentId":"r"},{"uuid":"b","content":"里程碑","parentId":"r"},)"
                                           R"({"uuid":"c","content":"风险清单","parentId":"r"},{"uuid":"d","content":"第一阶段","parentId":"b"}]})");
            r.textContent = QStringLiteral("路线图 目标与范围 里程碑 风险清单 第一阶段");
            r.updateTime = Moment::local(2025, 3, 7, 9, 5);
            r.tags = QStringLiteral("规划");
            auto *c = new NoteHistoryPreviewController(r, []() -> QCoro::Task<bool> { co_return false; });
            auto *p = new NoteHistoryPreviewPage(c);
            c->setParent(p);
            child = p;
        } else if (name == u"history_preview") {
            // With two records this is index 1. With none the index is -1, and value() then gives
            // a default record instead of failing. It is a copy, so setting the tags leaves
            // records unchanged.
            ZorvNoteRecord r = records.value(records.size() - 1);
            r.tags = QStringLiteral("工作, 周会");
            auto *c = new NoteHistoryPreviewController(r, []() -> QCoro::Task<bool> { co_return false; });
            auto *p = new NoteHistoryPreviewPage(c);
            c->setParent(p);
            child = p;
        }
        return new NoteCaptureFrame(child, dark);
    }
    std::unique_ptr<kit_test::KitWindow> window;
    QPointer<MobileTaskController> tasks;
    QStringList taskIds;
    ZorvNote note;
    QList<ZorvNoteRecord> records;
};

// Six scenes in two themes give 12 images at 390 × 844. The light "tasks" and "export" scenes add
// one small image each, which captured does not count.
TEST_F(MobileNotePagesCaptureTest, EveryScreenIsCapturedInLightAndDarkAndAt320) {
    seed();
    QTemporaryDir temp;
    const QString kept = qEnvironmentVariable("ZORV_MOBILE_NOTE_SHOTS_DIR");
    // The temporary folder is removed when the test ends, so images last only when the variable
    // names a folder. mkpath() creates that folder if needed and accepts one that exists.
    const QString dir = kept.isEmpty() ? temp.path() : kept;
    QDir().mkpath(dir);
    ScreenshotRegistry::resetForTests();
    const QStringList scenes{QStringLiteral("tasks"), QStringLiteral("timer"), QStringLiteral("export"), QStringLiteral("history"),
                             QStringLiteral("history_preview"), QStringLiteral("history_preview_mind")};
    for (const QString &s : scenes)
        for (const bool dark : {false, true}) {
            const QString name = QStringLiteral("mobile_note_") + s + (dark ? QStringLiteral("_dark") : QString());
            // The name and theme are captured by value, because the factory runs after these loop
            // variables are gone.
            ScreenshotRegistry::registerComponent(name, {QStringLiteral("手机笔记：") + s, 390, 844,
                                                         [this, s, dark](QWidget *) { return scene(s, dark); }});
        }
    int captured = 0;
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        const bool dark = brightness == Brightness::dark;
        window = std::make_unique<kit_test::KitWindow>(QSize(420, 900), brightness);
        // The hook looks window up at each call, so it may be called only while a window exists.
        ScreenshotService::navigatorKey = [this] { return &window->window; };
        for (const QString &s : scenes) {
            // The running-timer view shows the first task's countdown, a minute in.
            configService().writeConfig<qint64>(TaskTimerKeys::maxDuration, 25 * 60'000);
            configService().writeConfig<qint64>(TaskTimerKeys::totalDuration, 0);
            // One minute before the frozen clock; with totalDuration at 0, that is 60 000 ms run
            // out of 1 500 000.
            configService().writeConfig<qint64>(TaskTimerKeys::lastTime, kCaptureNow - 60'000);
            configService().writeConfig<QString>(TaskTimerKeys::taskId, taskIds.first());
            // Written for every scene, since the true set for "timer" would otherwise carry over
            // to "export", which comes next.
            configService().writeConfig<bool>(TaskTimerKeys::isRunning, s == u"timer");
            // Must be put together exactly as in the registration loop, as the capture asks for
            // the component by this name: "timer" in dark is mobile_note_timer_dark.
            const QString name = QStringLiteral("mobile_note_") + s + (dark ? QStringLiteral("_dark") : QString());
            SCOPED_TRACE(name.toStdString());
            const std::optional<QString> saved =
                run(ScreenshotService::captureAndSave(name, dir + u'/' + name + QStringLiteral(".png"), 390, 844, 1));
            ASSERT_TRUE(saved);
            // An image that cannot be loaded has size 0 × 0, so this also fails when the file is
            // missing or unreadable.
            EXPECT_EQ(QImage(*saved).size(), QSize(390, 844));
            ++captured;
            if (!dark && (s == u"tasks" || s == u"export")) {
                const std::optional<QString> small =
                    run(ScreenshotService::captureAndSave(name, dir + u'/' + name + QStringLiteral("_320.png"), 320, 320, 1));
                ASSERT_TRUE(small);
                EXPECT_EQ(QImage(*small).size(), QSize(320, 320));
            }
        }
        // Assigning the next window directly would build it before this one is destroyed; the
        // reset keeps two from being alive at once.
        window.reset();
    }
    EXPECT_EQ(captured, 2 * scenes.size());
}

} // namespace
