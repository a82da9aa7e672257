// The task countdown: the keys read into remaining time, progress and time-out on an
// injected clock; one-shot starts and stops; a bound view that follows the keys; the
// edit dialog.
#include "../desktop_kit/kit_test_window.h"
#include "core/config/memory_config_service.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/task/ui/timer/zorv_task_timer_view.h"
#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/icons/lucide_icon.h"
#include "features/task/ui/timer/circle_timer.h"
#include "features/task/ui/timer/task_countdown.h"
#include "zorv_ui/popup_overlay.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <limits>

using namespace zorv;
using namespace zorv::kit_test;
using namespace std::chrono_literals;

namespace {

// Each start time in these tests is worked out from this value, so no expected text depends on the
// machine's real time.
constexpr std::int64_t kCountdownNow = 1781000000000; // a fixed clock
constexpr std::int64_t kMinute = 60000;

// Joins an in-memory config with a clock the test moves by hand. A test stores the keys, lets a
// controller or view read them, then adds to clock to make time pass; nothing elapses by itself,
// so the expected texts are exact.
class TaskTimerTest : public ::testing::Test {
protected:
    // The lambda reads the member on each call, so a later change to clock is seen at once by
    // controllers that already exist.
    void SetUp() override { TaskCountdown::setClockForTests([this] { return clock; }); }
    void TearDown() override {
        // The injected clock holds a pointer to this fixture and is set on the class, not on an
        // object. Left in place, it would be called after the fixture is gone.
        TaskCountdown::setClockForTests({});
        // The intervals are set on the class too, so without this call the short ones of one test
        // would carry over into the next.
        TaskCountdown::setIntervalsForTests(0ms, 0ms);
    }
    // Writes all five keys each time, so nothing is left over from an earlier call. startedAgo is
    // an age, not a point in time: with the clock at its first value, an age of kMinute stores
    // 1781000000000 - 60000 = 1780999940000 as lastTime. An absent age, length or task is written
    // as an empty optional.
    void store(std::optional<qint64> max, bool running, std::optional<qint64> startedAgo, qint64 total = 0,
               std::optional<QString> task = std::nullopt) {
        config.writeConfig<qint64>(TaskTimerKeys::maxDuration, max);
        config.writeConfig<qint64>(TaskTimerKeys::totalDuration, total);
        config.writeConfig<bool>(TaskTimerKeys::isRunning, running);
        config.writeConfig<qint64>(TaskTimerKeys::lastTime,
                                   startedAgo ? std::optional<qint64>(clock - *startedAgo) : std::nullopt);
        config.writeConfig<QString>(TaskTimerKeys::taskId, task);
    }
    // Takes a raw snapshot for comparing before and after. An absent key becomes the text
    // "missing", so it differs from a key that holds null.
    QList<Json> keys() const {
        QList<Json> out;
        for (const QString &k : {TaskTimerKeys::maxDuration, TaskTimerKeys::totalDuration, TaskTimerKeys::isRunning,
                                 TaskTimerKeys::lastTime, TaskTimerKeys::taskId})
            out << config.readRaw(k).value_or(Json("missing"));
        return out;
    }
    // A bound view of a controller for task "A" in the window, its edit dialog opened.
    ZorvTaskTimerView *openEditDialog(KitWindow &w) {
        auto *controller = new ZorvTaskTimerController(QStringLiteral("A"), config, &w.window);
        auto *view = new ZorvTaskTimerView(controller, &w.window);
        view->show();
        w.settle();
        // The time opens the dialog only while the countdown is stopped, so a caller must store a
        // stopped one first.
        w.click(view->tapTarget());
        // ASSERT_TRUE returns without a value and would not compile in a function that returns a
        // pointer. The failure is only recorded here and the view is still returned, so callers
        // look for the field again themselves.
        if (!test::waitUntil([&] { return shownInPopups<DesktopTextField>(w.window) != nullptr; }, 3s))
            ADD_FAILURE() << "the edit dialog did not open";
        w.settle();
        return view;
    }
    MemoryConfigService config;
    std::int64_t clock = kCountdownNow;
};

} // namespace

TEST_F(TaskTimerTest, AFreshControllerShowsTwentyFiveMinutesWithoutReadingAnyKey) {
    store(10 * kMinute, true, 0);
    // Constructing does not read: the keys say ten minutes and running, yet the copy keeps its
    // defaults until read() is called or a view is bound.
    ZorvTaskTimerController c(QStringLiteral("a"), config);
    EXPECT_EQ(c.getTimeTotal(), QStringLiteral("25:00"));
    EXPECT_EQ(c.getProgress(), 0.0);
    EXPECT_FALSE(c.isTimeout());
    EXPECT_FALSE(c.isRunning);
}

TEST_F(TaskTimerTest, StoredKeysReadAsRemainingTimeProgressAndTimeout) {
    // max, running, startedAgo and total go into the keys; length, text, progress and timeout are
    // what must come out. Elapsed time is total plus the time since the start, and the remaining
    // time is length minus elapsed.
    struct Case {
        const char *name;
        std::optional<qint64> max;
        bool running;
        std::optional<qint64> startedAgo;
        qint64 total;
        std::int64_t length;
        const char *text;
        double progress;
        bool timeout;
    };
    // A length of less than one whole minute, of either sign, falls back to 25 minutes. Seconds
    // are cut, not rounded: 3600000 - 100 ms leaves 59 min 59.9 s, shown as "59:59". With 6
    // minutes counted before and 4 since the start, 10 of 20 are gone, which gives "10:00" and
    // 0.5. The minus sign comes from the remaining time itself, so 1 ms over already reads
    // "-00:00". Time-out needs more than the full length and a running countdown: zero left is not
    // yet over, and the stopped case shows "-05:00" without being timed out.
    const std::vector<Case> cases = {
        {"no key", std::nullopt, false, std::nullopt, 0, 25 * kMinute, "25:00", 0.0, false},
        {"a length of 0", 0, false, std::nullopt, 0, 25 * kMinute, "25:00", 0.0, false},
        {"59,999 ms", 59999, false, std::nullopt, 0, 25 * kMinute, "25:00", 0.0, false},
        {"-59,999 ms", -59999, false, std::nullopt, 0, 25 * kMinute, "25:00", 0.0, false},
        {"60,000 ms is one minute", 60000, false, std::nullopt, 0, kMinute, "01:00", 0.0, false},
        {"100 minutes left", 100 * kMinute, false, std::nullopt, 0, 100 * kMinute, "100:00", 0.0, false},
        {"59:59.9 left", 60 * kMinute, true, 100, 0, 60 * kMinute, "59:59", 100.0 / (60 * kMinute), false},
        {"half way", 20 * kMinute, true, 10 * kMinute, 0, 20 * kMinute, "10:00", 0.5, false},
        {"half way, part counted before", 20 * kMinute, true, 4 * kMinute, 6 * kMinute, 20 * kMinute, "10:00", 0.5,
         false},
        {"exactly at the end", 25 * kMinute, true, 25 * kMinute, 0, 25 * kMinute, "00:00", 1.0, false},
        {"1 ms after the end", 25 * kMinute, true, 25 * kMinute + 1, 0, 25 * kMinute, "-00:00", 1.0, true},
        {"half a second over", 25 * kMinute, true, 25 * kMinute + 500, 0, 25 * kMinute, "-00:00", 1.0, true},
        {"61 s over", 25 * kMinute, true, 25 * kMinute + 61000, 0, 25 * kMinute, "-01:01", 1.0, true},
        {"30 minutes into 25 after a restart", 25 * kMinute, true, 30 * kMinute, 0, 25 * kMinute, "-05:00", 1.0, true},
        {"stopped, no start: never timed out", 25 * kMinute, false, std::nullopt, 30 * kMinute, 25 * kMinute, "-05:00",
         1.0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store(c.max, c.running, c.startedAgo, c.total);
        ZorvTaskTimerController t(QStringLiteral("a"), config);
        t.read();
        EXPECT_EQ(t.maxDurationMs, c.length);
        EXPECT_EQ(t.getTimeTotal(), QString::fromUtf8(c.text));
        // Progress is capped: 30 minutes into 25 would be 1.2 but must read as 1.0.
        EXPECT_NEAR(t.getProgress(), c.progress, 1e-9);
        EXPECT_EQ(t.isTimeout(), c.timeout);
        // The title-bar timer reads the same keys into the same texts.
        AppBarTimerController bar(QStringLiteral("s"), config);
        bar.readTimerState();
        EXPECT_EQ(bar.getTimeTotal(), t.getTimeTotal());
        // This compares the doubles exactly, with no tolerance. It holds because the clock stands
        // still between both readings and both must arrive at the same result.
        EXPECT_EQ(bar.getProgress(), t.getProgress());
        EXPECT_EQ(bar.isTimeout(), t.isTimeout());
    }
}

TEST_F(TaskTimerTest, TimesAtTheEndsOfSixtyFourBitsSaturateInsteadOfWrapping) {
    TaskCountdown c;
    c.maxDurationMs = std::numeric_limits<std::int64_t>::max();
    // Elapsed time is now -1000 ms, so the remaining time would be the largest 64-bit value plus
    // 1000. It has to stay at the maximum; a wrapped result would be negative and put a minus sign
    // in the text.
    c.lastTimeMs = clock + 1000; // a start in the future (the clock went back)
    EXPECT_EQ(c.remainingMs(clock), std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(c.timeTotal(clock).startsWith(u'-'));
    // The smallest 64-bit value has no positive counterpart, so formatting it by simply negating
    // it would overflow. The text must still begin with the minus sign.
    c.maxDurationMs = std::numeric_limits<std::int64_t>::min();
    c.lastTimeMs = clock;
    EXPECT_TRUE(c.timeTotal(clock).startsWith(u'-'));
    // 153722867280912 minutes are 9223372036854720000 ms, which is 55807 below the 64-bit maximum.
    // One more minute needs 60000, so the next value has no result.
    EXPECT_EQ(TaskCountdown::minutesToMs(153722867280912), 153722867280912 * kMinute);
    EXPECT_EQ(TaskCountdown::minutesToMs(153722867280913), std::nullopt);
}

TEST_F(TaskTimerTest, OneShotStartsAndStopsKeepToTheRunningTask) {
    // A one-shot controller that never read the keys stores its own 25 minutes.
    store(45 * kMinute, false, std::nullopt);
    ZorvTaskTimerController a(QStringLiteral("A"), config);
    a.startTimer();
    EXPECT_EQ(config.readConfig<qint64>(TaskTimerKeys::maxDuration), 25 * kMinute);
    EXPECT_EQ(config.readConfig<bool>(TaskTimerKeys::isRunning), true);
    EXPECT_EQ(config.readConfig<qint64>(TaskTimerKeys::lastTime), clock);
    EXPECT_EQ(config.readConfig<QString>(TaskTimerKeys::taskId), QStringLiteral("A"));
    EXPECT_FALSE(a.hasTickTimer()); // nobody shows it

    // B's start while A runs changes no key.
    clock += 5 * kMinute;
    const QList<Json> before = keys();
    ZorvTaskTimerController b(QStringLiteral("B"), config);
    b.startTimer();
    EXPECT_EQ(keys(), before);
    // A refused start must leave the controller's own copy stopped as well, not just the keys.
    EXPECT_FALSE(b.isRunning);

    // A started again restarts from zero.
    ZorvTaskTimerController again(QStringLiteral("A"), config);
    again.startTimer();
    EXPECT_EQ(config.readConfig<qint64>(TaskTimerKeys::lastTime), clock);

    // B's stop stops A's countdown.
    ZorvTaskTimerController(QStringLiteral("B"), config).stopTimer();
    EXPECT_EQ(config.readConfig<bool>(TaskTimerKeys::isRunning), false);
    // The key must exist and hold null; an absent key gives an empty optional, which does not
    // equal Json().
    EXPECT_EQ(config.readRaw(TaskTimerKeys::lastTime), Json());
    EXPECT_EQ(config.readRaw(TaskTimerKeys::taskId), Json());
    EXPECT_EQ(config.readConfig<qint64>(TaskTimerKeys::totalDuration), 0);
}

TEST_F(TaskTimerTest, ABoundViewFollowsAnotherControllersChangeAndTicks) {
    // The first interval is the check against the keys, the second the tick that refreshes the
    // shown time.
    TaskCountdown::setIntervalsForTests(1000ms, 20ms);
    store(25 * kMinute, false, std::nullopt);
    KitWindow w(QSize(360, 320));
    auto *controller = new ZorvTaskTimerController(QStringLiteral("A"), config, &w.window);
    auto *view = new ZorvTaskTimerView(controller, &w.window);
    view->resize(360, 320);
    view->show();
    w.settle();
    EXPECT_EQ(view->timeText()->text(), QStringLiteral("25:00"));
    EXPECT_TRUE(view->editIcon()->isVisible());
    EXPECT_EQ(view->toggleButton()->settings().label, QStringLiteral("开始计时"));
    EXPECT_TRUE(controller->hasCheckTimer());
    EXPECT_TRUE(controller->hasConfigSubscription());

    // Another (one-shot) controller starts the countdown: the view learns it from the keys.
    ZorvTaskTimerController(QStringLiteral("A"), config).startTimer();
    // The change arrives through the event loop, so it is waited for. The label is a sound signal
    // to wait on, as the checks below need the view to have followed already.
    ASSERT_TRUE(test::waitUntil([&] { return view->toggleButton()->settings().label == QStringLiteral("停止计时"); }, 3s));
    EXPECT_TRUE(controller->isRunning);
    EXPECT_TRUE(controller->hasTickTimer());
    EXPECT_FALSE(view->editIcon()->isVisible());
    EXPECT_EQ(view->toggleButton()->settings().icon, QStringLiteral("pause"));

    // The tick shows the clock moving.
    clock += 61000;
    ASSERT_TRUE(test::waitUntil([&] { return view->timeText()->text() == QStringLiteral("23:59"); }, 3s));
    EXPECT_NEAR(view->ring()->progress(), 61000.0 / (25 * kMinute), 1e-9);

    // Over time: rose text and a full rose ring.
    clock += 25 * kMinute;
    ASSERT_TRUE(test::waitUntil([&] { return view->timeText()->text() == QStringLiteral("-01:01"); }, 3s));
    const QColor rose = DesktopLayoutTokens::roseColor(currentDesktopTheme());
    // The ring's progress is not the controller's in overtime: getProgress() stays at 1.0 there,
    // while the ring is at 0.0 and shows the overrun by its colour.
    EXPECT_EQ(view->ring()->progress(), 0.0);
    EXPECT_EQ(view->ring()->effectiveArcColor(), rose);
    EXPECT_EQ(view->timeText()->textStyle().color, rose);

    // Stopped elsewhere: the view follows again.
    ZorvTaskTimerController(QStringLiteral("B"), config).stopTimer();
    ASSERT_TRUE(test::waitUntil([&] { return view->timeText()->text() == QStringLiteral("25:00"); }, 3s));
    EXPECT_EQ(view->ring()->effectiveArcColor(), DesktopLayoutTokens::primaryColor(currentDesktopTheme()));

    // Both objects still exist after dispose(), so the checks prove that the view itself let go of
    // the timers and the subscription, not that a destructor did.
    view->dispose();
    EXPECT_FALSE(controller->hasTickTimer());
    EXPECT_FALSE(controller->hasCheckTimer());
    EXPECT_FALSE(controller->hasConfigSubscription());
}

TEST_F(TaskTimerTest, TheOneSecondCheckReadsAgainWhenTheCopyDiffersFromTheKeys) {
    // The tick has to be much shorter than the check. Otherwise the check could repair the copy
    // before the drifted time was ever shown, and the wait for "20:00" would fail.
    TaskCountdown::setIntervalsForTests(300ms, 20ms);
    store(25 * kMinute, true, kMinute, 0, QStringLiteral("A"));
    KitWindow w(QSize(360, 320));
    auto *controller = new ZorvTaskTimerController(QStringLiteral("A"), config, &w.window);
    auto *view = new ZorvTaskTimerView(controller, &w.window);
    view->show();
    w.settle();
    EXPECT_EQ(view->timeText()->text(), QStringLiteral("24:00"));
    // The copy drifts from the keys without any change event: the tick shows the drift,
    // the check reads the keys again.
    controller->lastTime = Moment::fromMillisecondsSinceEpoch(clock - 5 * kMinute);
    ASSERT_TRUE(test::waitUntil([&] { return view->timeText()->text() == QStringLiteral("20:00"); }, 3s));
    ASSERT_TRUE(test::waitUntil([&] { return view->timeText()->text() == QStringLiteral("24:00"); }, 3s));
}

TEST_F(TaskTimerTest, TheButtonStartsAndStopsAndRunsTheHostsCallbacksEvenWhenNothingChanged) {
    store(25 * kMinute, true, kMinute, 0, QStringLiteral("other"));
    KitWindow w(QSize(360, 320));
    auto *controller = new ZorvTaskTimerController(QStringLiteral("A"), config, &w.window);
    auto *view = new ZorvTaskTimerView(controller, &w.window);
    QStringList calls;
    view->onStartTimer = [&] { calls << QStringLiteral("start"); };
    view->onStopTimer = [&] { calls << QStringLiteral("stop"); };
    view->resize(360, 320);
    view->show();
    w.settle();
    // Another task's countdown runs: the view shows it, "停止计时" stops it.
    w.click(view->toggleButton());
    ASSERT_TRUE(test::waitUntil([&] { return view->toggleButton()->settings().label == QStringLiteral("开始计时"); }, 3s));
    EXPECT_EQ(calls, QStringList{QStringLiteral("stop")});
    w.click(view->toggleButton());
    ASSERT_TRUE(test::waitUntil([&] { return view->toggleButton()->settings().label == QStringLiteral("停止计时"); }, 3s));
    // The stop cleared the other task's id, so this start was free to enter A.
    EXPECT_EQ(config.readConfig<QString>(TaskTimerKeys::taskId), QStringLiteral("A"));
    // Running, the time is no tap target.
    EXPECT_FALSE(view->editIcon()->isVisible());
    w.click(view->tapTarget());
    // A window in which no popup was opened may have no overlay at all, so null counts as no
    // popup.
    EXPECT_TRUE(ui::PopupOverlay::find(&w.window) == nullptr || ui::PopupOverlay::find(&w.window)->popups().isEmpty());

    // A start that another task's countdown blocks still runs the callback.
    ZorvTaskTimerController(QStringLiteral("A"), config).stopTimer();
    ZorvTaskTimerController(QStringLiteral("other"), config).startTimer();
    test::pump(50ms); // the change events reach the controller first
    // Set after the pump, because a change event handled later would put the copy back to running
    // and the click would then stop the countdown.
    controller->isRunning = false; // as the view showed it a moment before the keys changed
    calls.clear();
    // Calls the button directly instead of sending a mouse click through the window, so no event
    // is handled between setting the stale copy and the start.
    view->toggleButton()->click();
    EXPECT_EQ(calls, QStringList{QStringLiteral("start")});
    EXPECT_EQ(config.readConfig<QString>(TaskTimerKeys::taskId), QStringLiteral("other"));
}

TEST_F(TaskTimerTest, TheEditDialogTakesOnlyWholeMinutesAboveZero) {
    struct Case {
        QString typed;
        std::int64_t length;
    };
    // Rejected input still closes the dialog and leaves both the copy and the key at 25 minutes.
    // The two long numbers fail differently: the first fits in 64 bits as minutes but not once
    // multiplied by 60000, the second does not fit even as minutes.
    const QList<Case> cases = {
        {QStringLiteral("0"), 25 * kMinute},
        {QStringLiteral("-5"), 25 * kMinute},
        {QStringLiteral("abc"), 25 * kMinute},
        {QString(), 25 * kMinute},
        {QStringLiteral("1.5"), 25 * kMinute},
        {QStringLiteral("153722867280913"), 25 * kMinute}, // beyond 64-bit milliseconds
        {QStringLiteral("99999999999999999999"), 25 * kMinute},
        {QStringLiteral("40"), 40 * kMinute},
        {QStringLiteral("240"), 240 * kMinute}, // no upper limit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        store(25 * kMinute, false, std::nullopt);
        KitWindow w(QSize(600, 500));
        ZorvTaskTimerView *view = openEditDialog(w);
        ZorvTaskTimerController *controller = view->timerController();
        auto *field = shownInPopups<DesktopTextField>(w.window);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QStringLiteral("25"));
        ASSERT_TRUE(test::waitUntil([&] { return field->edit()->hasFocus(); }, 3s));
        // The field opens with "25" in it; without clearing, typed digits would be added to it.
        // For the empty case this leaves the field blank.
        field->edit()->selectAll();
        field->edit()->del();
        typeText(field->edit(), c.typed);
        QTest::keyClick(field->edit(), Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([&] { return ui::PopupOverlay::find(&w.window)->popups().isEmpty(); }, 3s));
        EXPECT_EQ(controller->maxDurationMs, c.length);
        EXPECT_EQ(config.readConfig<qint64>(TaskTimerKeys::maxDuration), c.length);
    }
}

TEST_F(TaskTimerTest, TheChipsMarkThePresentLengthAndATapOnFortyFiveSetsIt) {
    // A length other than the default of 25, so the marked chip must come from the stored key.
    store(30 * kMinute, false, std::nullopt);
    KitWindow w(QSize(600, 500));
    ZorvTaskTimerView *view = openEditDialog(w);
    ZorvTaskTimerController *controller = view->timerController();
    QStringList labels, marked;
    for (int minutes : ZorvTaskTimerView::quickChoices()) {
        // Chips are found by object name, built from the prefix and the minutes, as in
        // ZorvTaskTimerChip45. Changing that name in the view breaks this lookup.
        auto *chip = w.window.findChild<DesktopButton *>(QStringLiteral("ZorvTaskTimerChip%1").arg(minutes));
        ASSERT_NE(chip, nullptr);
        labels << chip->settings().label;
        if (chip->property("marked").toBool())
            marked << chip->settings().label;
    }
    EXPECT_EQ(labels, (QStringList{"10", "25", "30", "45", "60", "90"}));
    EXPECT_EQ(marked, QStringList{QStringLiteral("30")});
    auto *thirty = w.window.findChild<DesktopButton *>(QStringLiteral("ZorvTaskTimerChip30"));
    EXPECT_EQ(thirty->colours({}).border, DesktopLayoutTokens::primaryColor(currentDesktopTheme()));
    EXPECT_EQ(thirty->currentStyle().borderWidth, 2);
    w.click(w.window.findChild<DesktopButton *>(QStringLiteral("ZorvTaskTimerChip45")));
    // The chip sets the length and closes the dialog in one tap, without a further confirmation.
    ASSERT_TRUE(test::waitUntil([&] { return ui::PopupOverlay::find(&w.window)->popups().isEmpty(); }, 3s));
    EXPECT_EQ(controller->maxDurationMs, 45 * kMinute);
    EXPECT_EQ(config.readConfig<qint64>(TaskTimerKeys::maxDuration), 45 * kMinute);
    ASSERT_TRUE(test::waitUntil([&] { return view->timeText()->text() == QStringLiteral("45:00"); }, 3s));

    // "取消" leaves the length as it is.
    w.click(view->tapTarget());
    ASSERT_TRUE(test::waitUntil([&] { return shownInPopups<DesktopTextField>(w.window) != nullptr; }, 3s));
    w.settle();
    w.click(shownInPopups<DesktopDialogFrame>(w.window)->findChild<DesktopButton *>(QStringLiteral("ZorvTaskTimerCancel")));
    ASSERT_TRUE(test::waitUntil([&] { return ui::PopupOverlay::find(&w.window)->popups().isEmpty(); }, 3s));
    EXPECT_EQ(controller->maxDurationMs, 45 * kMinute);
}
