// The phone task pages as screenshot components over a fixture space of long CJK names, captured
// at 390 x 844 through the screenshot service in light and dark: a task detail of 40 items with a
// drop indicator, the progress log with the spent-time picker, the edit page with tags and the
// timer page running and over time (on an injected clock). With ZORV_MOBILE_TASK_SHOTS_DIR set,
// the images are kept in that folder.
#include "mobile_task_fixture.h"

#include "features/task/ui/detail/task_tree_node.h"
#include "features/task/mobile/detail/mobile_task_detail_page.h"
#include "features/task/mobile/detail/mobile_task_progress_page.h"
#include "features/task/mobile/detail/task_node_row.h"
#include "features/task/mobile/edit/mobile_task_edit_page.h"
#include "features/task/mobile/timer/mobile_task_timer_page.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"
#include "features/task/ui/timer/task_countdown.h"

#include <QScrollArea>

#include <QDir>
#include <QImage>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTimer>

using namespace zorv;
using namespace zorv::test;
using namespace zorv::test::mobiletask;

namespace {

// A page with a sheet standing at its bottom over a dimmed barrier, as it shows when opened.
class SheetOverPage : public QWidget {
public:
    // Reparenting hands page, barrier and sheet to this widget, which deletes them with itself.
    // Siblings paint in child order, so the page goes in first, the barrier above it and the
    // raised sheet on top.
    SheetOverPage(QWidget *page, QWidget *sheet) : _page(page), _sheet(sheet) {
        page->setParent(this);
        _barrier = new QWidget(this);
        // A plain child widget paints no background of its own, so without this the barrier would
        // be invisible. Alpha 87 of 255 lays about a third of black over the page.
        _barrier->setAutoFillBackground(true);
        QPalette pal = _barrier->palette();
        pal.setColor(QPalette::Window, QColor(0, 0, 0, 87));
        _barrier->setPalette(pal);
        sheet->setParent(this);
        sheet->raise();
    }

protected:
    // No layout is installed, so this handler alone places the three children. The sheet keeps its
    // hinted height up to 76 % of the wrapper: at 844 high the cap is int(641.44) = 641, which
    // leaves at least 203 pixels of dimmed page above it.
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        _page->setGeometry(rect());
        _barrier->setGeometry(rect());
        const int h = std::min(_sheet->sizeHint().height(), int(height() * 0.76));
        _sheet->setGeometry(0, height() - h, width(), h);
    }

private:
    // Plain pointers suffice, because Qt's parent link owns the widgets.
    QWidget *_page, *_sheet, *_barrier;
};

class MobileTaskCaptureTest : public MobileTaskTest {
protected:
    // The clock, the navigator and the registry are global state. The navigator lambda captures
    // this fixture, so it has to go before the fixture does.
    void TearDown() override {
        TaskCountdown::setClockForTests(nullptr);
        ScreenshotService::navigatorKey = nullptr;
        ScreenshotRegistry::resetForTests();
        MobileTaskTest::TearDown();
    }
    // Samples every third pixel both ways over rows top to bottom - 1 and returns the share with a
    // lightness below 90 of 255. Rows 60 to 799 of a 390 pixel wide image give 247 x 130 = 32,110
    // samples. An empty range returns 0 instead of dividing by zero.
    static double darkShare(const QImage &image, int top, int bottom) {
        int dark = 0, all = 0;
        for (int y = top; y < bottom; y += 3)
            for (int x = 0; x < image.width(); x += 3) {
                ++all;
                dark += QColor(image.pixel(x, y)).lightness() < 90;
            }
        return all ? double(dark) / all : 0;
    }
    // A task of 40 items with long CJK names, some completed, a deep first branch.
    ZorvTask storeFixture() {
        ZorvTask task = storeFull(QStringLiteral("二〇二六年度手机端任务详情重新设计与多端同步验收清单"),
                                  QStringLiteral("设计,移动端,验收,同步"), true, true, 4, 150 * 60 * 1000);
        task.description = QStringLiteral("把桌面端任务详情的信息层级整理成手机端可以单手连续处理的清单，并核对深浅色两套配色。");
        // Later steps use the task the service returns, not the locally edited copy.
        task = run(tasks().updateTask(task));
        QString parent;
        // Every eighth item (i = 0, 8, 16, 24, 32) is a root, and the seven after it become its
        // children, which makes five branches of eight.
        for (int i = 0; i < 40; ++i) {
            ZorvTaskNode n;
            n.taskId = task.uuid;
            n.name = QStringLiteral("第 %1 项：确认「任务项树」在窄屏上的缩进、换行与省略号表现是否一致").arg(i + 1);
            if (i % 8 != 0)
                n.puuid = parent;
            // Roots all get index 0, children 1 to 7 in creation order.
            n.orderIndex = i % 8;
            // Every third item carries spent time of i + 1 minutes; i = 3 gets 240,000 ms, or 4
            // minutes.
            if (i % 3 == 0)
                n.actualTime = (i + 1) * 60'000;
            // The parent link needs the uuid of the stored node, so each root must be created
            // before its children.
            ZorvTaskNode stored = run(tasks().createTaskNode(n));
            if (i % 8 == 0)
                parent = stored.uuid;
            // Completes i = 1, 6, 11, 16, 21, 26, 31 and 36. Item 16 is a root, so the tree holds
            // a completed branch head as well as completed children.
            if (i % 5 == 1) {
                stored.isCompleted = true;
                run(tasks().updateTaskNodeStatus(stored));
            }
        }
        // Six records, oldest first, run from 12 hours ago to 2 hours ago, with values growing
        // from 1,800,000 to 10,800,000.
        for (int i = 0; i < 6; ++i)
            storeRecord(task, std::nullopt, QStringLiteral("progress"), (i + 1) * 1'800'000, Moment::now().addSeconds(-7200 * (6 - i)),
                        QStringLiteral("完成了第 %1 轮走查，记录了需要调整的间距和配色 🎯").arg(i + 1));
        return task;
    }
    // Puts a running timer into the config as if it had started startedAgoMs ago, against a limit
    // of 25 minutes. 5 minutes leaves 20 to go; 28 minutes 12 seconds is 3 minutes 12 seconds
    // over.
    void writeRunning(qint64 startedAgoMs, const QString &taskId) {
        const qint64 now = Moment::now().millisecondsSinceEpoch();
        // The lambda returns one fixed instant, so the elapsed time stays the same however long a
        // capture takes. It stays installed until the next call or TearDown.
        TaskCountdown::setClockForTests([now] { return now; });
        ConfigService &config = configService();
        config.writeConfig<qint64>(TaskTimerKeys::maxDuration, 25 * 60'000);
        config.writeConfig<qint64>(TaskTimerKeys::totalDuration, 0);
        config.writeConfig<bool>(TaskTimerKeys::isRunning, true);
        config.writeConfig<qint64>(TaskTimerKeys::lastTime, now - startedAgoMs);
        config.writeConfig<QString>(TaskTimerKeys::taskId, taskId);
    }
};

} // namespace

TEST_F(MobileTaskCaptureTest, ThePhoneTaskPagesAreCapturedAt390x844InLightAndDark) {
    // Declared before any capture so that the folder outlives them all; it is removed when the
    // test ends.
    QTemporaryDir temp;
    const QString kept = qEnvironmentVariable("ZORV_MOBILE_TASK_SHOTS_DIR");
    const QString dir = kept.isEmpty() ? temp.path() : kept;
    QDir().mkpath(dir);
    const ZorvTask task = storeFixture();
    const QString id = task.uuid;

    ScreenshotRegistry::resetForTests();
    // The factories run later than this statement, so they capture the id by value. In each of
    // them the controller becomes a child of its page and is deleted with it.
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_task_detail"), {QStringLiteral("任务详情（40 项，拖动中）"), 390, 844,
        [id](QWidget *) -> QWidget * {
            auto *c = new TaskDetailController(id);
            auto *page = new MobileTaskDetailPage(c);
            c->setParent(page);
            // A drag held over the fourth row's lower half.
            QTimer::singleShot(220, page, [page] {
                // The rows are read when the timer fires, not when the page is built. The page is
                // also the timer's context object, so the callback is dropped if the page is
                // destroyed first.
                const QList<TaskNodeRow *> rows = page->rows();
                // Row index 8 is used below; with fewer rows the page is shown without a drag
                // instead of reading past the end.
                if (rows.size() < 9)
                    return;
                TaskNodeRow *target = rows[3];
                // Scrolling comes before the mapping, because the row's window position depends on
                // the scroll offset.
                page->scrollArea()->ensureWidgetVisible(target, 0, 260);
                // The second root held over an item of the first.
                page->dragStarted(rows[8]);
                // The position is in window coordinates, three quarters down the row: y = 30
                // within a row 40 high.
                page->dragMoved(target->mapTo(target->window(), QPoint(60, target->height() * 3 / 4)));
            });
            return page;
        }});
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_task_progress_picker"), {QStringLiteral("任务进展与修改耗时"), 390, 844,
        [id](QWidget *context) -> QWidget * {
            auto *c = new MobileTaskProgressController(id, std::nullopt);
            auto *page = new MobileTaskProgressPage(c);
            c->setParent(page);
            // The picker opens on 5,425,000 ms, which is 1 hour 30 minutes 25 seconds.
            return new SheetOverPage(page, new ProgressTimePickerSheet(5'400'000 + 25'000, context));
        }});
    auto shared = std::make_shared<ZorvTask>(task);
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_task_edit"), {QStringLiteral("编辑任务（带标签）"), 390, 844,
        [shared](QWidget *) -> QWidget * {
            // Each build edits its own copy of the task, so changes made by one page can't reach
            // the next theme's shot.
            auto *c = new MobileTaskEditController(std::make_shared<ZorvTask>(*shared));
            auto *page = new MobileTaskEditPage(c);
            c->setParent(page);
            return page;
        }});
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_task_timer"), {QStringLiteral("计时器"), 390, 844,
        [id](QWidget *) -> QWidget * {
            auto *c = new MobileTaskTimerController(id);
            auto *page = new MobileTaskTimerPage(c);
            c->setParent(page);
            return page;
        }});

    struct Shot {
        const char *component;
        const char *file;
        qint64 runningFor; // 0: idle
    };
    // The timer component appears twice under different file names; only the config written before
    // the capture tells the two apart.
    const QList<Shot> shots{{"mobile_task_detail", "mobile_task_detail", 0},
                            {"mobile_task_progress_picker", "mobile_task_progress_picker", 0},
                            {"mobile_task_edit", "mobile_task_edit", 0},
                            {"mobile_task_timer", "mobile_task_timer_running", 5 * 60'000},
                            {"mobile_task_timer", "mobile_task_timer_over", 28 * 60'000 + 12'000}};
    int captured = 0;
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        const bool dark = brightness == Brightness::dark;
        window = std::make_unique<kit_test::KitWindow>(QSize(420, 900), brightness);
        // The lambda reads the window member at each call, so no capture may run between the reset
        // below and the next assignment.
        ScreenshotService::navigatorKey = [this] { return &window->window; };
        for (const Shot &shot : shots) {
            const QString name = QString::fromUtf8(shot.file) + (dark ? QStringLiteral("_dark") : QString());
            SCOPED_TRACE(name.toStdString());
            // Idle shots write the keys too. Otherwise the dark task detail would inherit the
            // running timer of the last light shot.
            if (shot.runningFor > 0)
                writeRunning(shot.runningFor, id);
            else
                setTimerKeys(false, std::nullopt);
            const QString path = dir + u'/' + name + QStringLiteral(".png");
            const std::optional<QString> saved =
                run(ScreenshotService::captureAndSave(QString::fromUtf8(shot.component), path, 390, 844, 1));
            // Asserts rather than expects, because the optional is dereferenced next.
            ASSERT_TRUE(saved);
            const QImage image(*saved);
            ASSERT_EQ(image.size(), QSize(390, 844));
            // Leaves out the top 60 and bottom 44 rows. The picker's barrier doesn't upset the
            // light limit: white under alpha 87 becomes about 168, well above the cutoff of 90.
            const double share = darkShare(image, 60, 800);
            if (dark)
                EXPECT_GT(share, 0.4);
            else
                EXPECT_LT(share, 0.4);
            ++captured;
        }
        window.reset();
        pump(50ms);
    }
    // Five shots in each of two themes.
    EXPECT_EQ(captured, 10);
}

// Builds the detail (0), timer (1) and edit (2) page in turn, each in its own small window over
// the same stored task.
TEST_F(MobileTaskCaptureTest, ThePagesStayUsableAt320x320) {
    const ZorvTask task = storeFixture();
    for (int kind = 0; kind < 3; ++kind) {
        window = std::make_unique<kit_test::KitWindow>(QSize(320, 320));
        auto *layout = new QVBoxLayout(&window->window);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *page = nullptr;
        if (kind == 0) {
            auto *c = new TaskDetailController(task.uuid);
            page = new MobileTaskDetailPage(c);
            c->setParent(page);
        } else if (kind == 1) {
            auto *c = new MobileTaskTimerController(task.uuid);
            page = new MobileTaskTimerPage(c);
            c->setParent(page);
        } else {
            auto *c = new MobileTaskEditController(std::make_shared<ZorvTask>(task));
            page = new MobileTaskEditPage(c);
            c->setParent(page);
        }
        layout->addWidget(page);
        // The event loop has to run before the widths mean anything, since the layout must first
        // give the page its size.
        pump(400ms);
        window->settle();
        // Nothing is wider than the window.
        for (QWidget *w : page->findChildren<QWidget *>())
            if (w->isVisible() && w->objectName() == QStringLiteral("TaskNodeRow")) {
                EXPECT_LE(w->width(), 320) << kind;
            }
        // Images are written here only when the variable is set; the number in the file name is
        // the page kind.
        const QString kept = qEnvironmentVariable("ZORV_MOBILE_TASK_SHOTS_DIR");
        if (!kept.isEmpty())
            window->window.grab().save(kept + QStringLiteral("/small_%1.png").arg(kind));
        // Deletes the page and, through it, the controller before the next kind is built.
        window.reset();
        pump(30ms);
    }
}
