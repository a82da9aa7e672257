// The phone touch layer driven by real finger sequences (QTest touch events through the window)
// and by the mouse alike, in a 390 × 844 window: tap and long press with the slop, kinetic lists
// with a fling (its speed taken from the events' times), pull to refresh, the swipe pager, a
// sheet dragged down and a drag kept inside the window.
#include "../desktop_kit/kit_test_window.h"

#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_touch_pager.h"
#include "kit/mobile/mobile_touch_press.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zorv;
using namespace zorv::kit_test;
using namespace std::chrono_literals;

namespace {

// The time the test's own pointer events carry: a move a frame after the one before, a hold as
// long as it is held. The gestures measure speed by these times, so a busy machine that handles
// the events late does not turn a flick into a slow drag. Stamps the events before the touch
// layer reads them.
class FingerClock : public QObject {
public:
    static FingerClock &instance() {
        static auto *clock = new FingerClock;
        return *clock;
    }
    static constexpr qint64 frameMs = 8;
    // Sends the events of `send` at the clock's time, then moves it on a frame.
    template <typename Send>
    void at(Send send) {
        qApp->installEventFilter(this); // first in line again: the last installed sees events first
        _sending = true;
        send();
        _sending = false;
        _now += frameMs;
    }
    void advance(std::chrono::milliseconds by) { _now += quint64(by.count()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!_sending || !watched->isWindowType())
            return false;
        switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            static_cast<QInputEvent *>(event)->setTimestamp(_now);
            break;
        default:
            break;
        }
        return false;
    }

private:
    quint64 _now = 1000;
    bool _sending = false;
};

// One finger or the left mouse button, pressed, moved and lifted through the window.
struct Pointer {
    KitWindow &w;
    bool touch;
    QPoint at;
    static QPointingDevice *device() {
        static QPointingDevice *d = QTest::createTouchDevice();
        return d;
    }
    void press(QPoint p) {
        at = p;
        if (!touch)
            w.moveTo(p);
        FingerClock::instance().at([&] {
            if (touch)
                QTest::touchEvent(w.handle(), device()).press(0, p);
            else
                QTest::mousePress(w.handle(), Qt::LeftButton, {}, p);
        });
        test::pump(5ms);
    }
    void moveTo(QPoint p) {
        at = p;
        FingerClock::instance().at([&] {
            if (touch)
                QTest::touchEvent(w.handle(), device()).move(0, p);
            else
                QTest::mouseMove(w.handle(), p);
        });
        test::pump(2ms);
    }
    // Moves in even steps (each a separate event).
    void dragBy(QPoint by, int steps = 8) {
        const QPoint from = at;
        for (int i = 1; i <= steps; ++i)
            moveTo(from + by * i / steps);
    }
    // Held still where it is.
    void hold(std::chrono::milliseconds duration) {
        FingerClock::instance().advance(duration);
        test::pump(duration);
    }
    void release() {
        FingerClock::instance().at([&] {
            if (touch)
                QTest::touchEvent(w.handle(), device()).release(0, at);
            else
                QTest::mouseRelease(w.handle(), Qt::LeftButton, {}, at);
        });
        test::pump(5ms);
    }
    void tap(QPoint p) {
        press(p);
        release();
    }
    const char *name() const { return touch ? "touch" : "mouse"; }
};

// A list of 100 rows 60 high, each a button that counts its clicks.
struct RowList {
    QScrollArea *area;
    QList<QPushButton *> rows;
    int clicks = 0;
    RowList(QWidget *parent, int count, QRect geometry) {
        area = new QScrollArea(parent);
        area->setGeometry(geometry);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (int i = 0; i < count; ++i) {
            auto *row = new QPushButton(QStringLiteral("第 %1 行").arg(i + 1));
            row->setFixedHeight(60);
            QObject::connect(row, &QPushButton::clicked, [this] { ++clicks; });
            column->addWidget(row);
            rows << row;
        }
        column->addStretch(1);
        area->setWidget(list);
        area->show();
    }
    int value() const { return area->verticalScrollBar()->value(); }
    QPoint centre(KitWindow &w) const { return w.centreOf(area->viewport()); }
};

} // namespace

TEST(MobileTouch, TapAndLongPressAtFiveHundredMillisecondsCancelledBeyondTheSlop) {
    KitWindow w(QSize(390, 844));
    auto *button = new QPushButton(QStringLiteral("长按我"), &w.window);
    button->setGeometry(40, 300, 300, 120);
    button->show();
    int clicks = 0, taps = 0, longPresses = 0;
    QPoint heldAt;
    QElapsedTimer sincePress;
    qint64 firedAfter = -1;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    new MobileLongPress(button, {.onLongPress =
                                     [&](QPoint at) {
                                         ++longPresses;
                                         heldAt = at;
                                         firedAfter = sincePress.elapsed();
                                     },
                                 .onTap = [&] { ++taps; }});
    const QPoint centre = w.centreOf(button);
    struct Case {
        const char *what;
        QPoint wobble;    // moved by this while held
        bool hold;        // held past 500 ms
        bool longPress;   // a long press fired
        bool tap;         // a tap
        bool click;       // the button's own click (a press that nobody claimed ends on it)
    };
    const QList<Case> cases{
        {"held still", QPoint(0, 0), true, true, false, false},
        {"held with a wobble inside the slop", QPoint(5, -5), true, true, false, false},
        {"moved past the slop, then held", QPoint(0, 12), true, false, false, true},
        {"sideways past the slop", QPoint(-9, 0), true, false, false, true},
        {"lifted early", QPoint(0, 0), false, false, true, true},
        {"lifted early after a wobble", QPoint(3, 4), false, false, true, true},
    };
    for (bool touch : {true, false}) {
        for (const Case &k : cases) {
            Pointer finger{w, touch, {}};
            clicks = taps = longPresses = 0;
            firedAfter = -1;
            sincePress.start();
            finger.press(centre);
            if (k.wobble != QPoint())
                finger.dragBy(k.wobble, 2);
            if (k.hold) {
                if (k.longPress)
                    ASSERT_TRUE(test::waitUntil([&] { return longPresses > 0; }, 3s)) << finger.name() << ": " << k.what;
                else
                    finger.hold(700ms);
            }
            finger.release();
            test::pump(20ms);
            EXPECT_EQ(longPresses, k.longPress ? 1 : 0) << finger.name() << ": " << k.what;
            EXPECT_EQ(taps, k.tap ? 1 : 0) << finger.name() << ": " << k.what;
            // A long press does not also click what was under the finger.
            EXPECT_EQ(clicks, k.click ? 1 : 0) << finger.name() << ": " << k.what;
            if (k.longPress) {
                EXPECT_GE(firedAfter, kMobileLongPressMs - 5) << finger.name() << ": " << k.what;
                EXPECT_EQ(heldAt, centre + k.wobble) << finger.name() << ": " << k.what;
                EXPECT_FALSE(button->isDown()) << finger.name() << ": " << k.what;
            }
        }
    }
}

TEST(MobileTouch, AListFollowsTheFingerFlingsOnAFastReleaseAndATapStopsTheFling) {
    KitWindow w(QSize(390, 844));
    RowList list(&w.window, 100, QRect(0, 0, 390, 844));
    new MobileTouchScroll(list.area);
    w.settle();
    const QPoint centre = list.centre(w);
    for (bool touch : {true, false}) {
        Pointer finger{w, touch, {}};
        list.area->verticalScrollBar()->setValue(0);
        list.clicks = 0;

        // A slow drag: the list follows the finger (less the slop) and stays where let go.
        finger.press(centre + QPoint(0, 200));
        finger.dragBy(QPoint(0, -208), 8);
        EXPECT_EQ(list.value(), 200) << finger.name();
        finger.hold(250ms);
        finger.release();
        test::pump(100ms);
        EXPECT_EQ(list.value(), 200) << finger.name();
        EXPECT_EQ(list.clicks, 0) << finger.name();

        // A flick: the list goes on after the finger is lifted and comes to rest by itself.
        finger.press(centre + QPoint(0, 150));
        finger.dragBy(QPoint(0, -158), 4);
        const int atRelease = list.value();
        EXPECT_EQ(atRelease, 350) << finger.name();
        finger.release();
        ASSERT_TRUE(test::waitUntil([&] { return list.value() > atRelease + 100; }, 3s)) << finger.name();
        // A touch during the fling stops it without clicking the row under it.
        finger.tap(centre);
        const int stoppedAt = list.value();
        test::pump(150ms);
        EXPECT_EQ(list.value(), stoppedAt) << finger.name();
        EXPECT_EQ(list.clicks, 0) << finger.name();

        // Back at rest, a tap clicks the row; a drag down scrolls back without clicking.
        finger.tap(centre);
        EXPECT_EQ(list.clicks, 1) << finger.name();
        finger.press(centre);
        finger.dragBy(QPoint(0, 108), 6);
        EXPECT_EQ(list.value(), stoppedAt - 100) << finger.name();
        finger.hold(250ms);
        finger.release();
        EXPECT_EQ(list.clicks, 1) << finger.name();
        EXPECT_FALSE(std::any_of(list.rows.begin(), list.rows.end(), [](QPushButton *b) { return b->isDown(); }));

        // The finger's speed is what the events' times say, however late a busy thread handles
        // them. A flick whose release the thread gets to only after a long job still flings.
        list.area->verticalScrollBar()->setValue(0);
        finger.press(centre + QPoint(0, 150));
        finger.dragBy(QPoint(0, -158), 4);
        QThread::msleep(250);
        finger.release();
        ASSERT_TRUE(test::waitUntil([&] { return list.value() > 250; }, 3s)) << finger.name();
        finger.tap(centre);
        test::pump(50ms);
        // A drag held still for 250 ms before lifting, its events all handled at once: no fling.
        list.area->verticalScrollBar()->setValue(0);
        finger.press(centre + QPoint(0, 200));
        finger.dragBy(QPoint(0, -208), 4);
        FingerClock::instance().advance(250ms);
        finger.release();
        test::pump(100ms);
        EXPECT_EQ(list.value(), 200) << finger.name();
    }
}

namespace {

// A refresh that runs until the test lets it finish.
struct RefreshGate {
    int started = 0;
    QTimer finish;
    RefreshGate() { finish.setSingleShot(true); }
    std::function<QCoro::Task<>()> handler() {
        return [this]() -> QCoro::Task<> {
            ++started;
            co_await qCoro(&finish, &QTimer::timeout);
        };
    }
    void complete() { finish.start(0); }
};

} // namespace

TEST(MobileTouch, PullToRefreshRunsOnePerPullOnAFullOrEmptyListAndNoneWhilstOneRuns) {
    for (int rows : {100, 0}) {
        KitWindow w(QSize(390, 844));
        RowList list(&w.window, rows, QRect(0, 0, 390, 844));
        auto *scroll = new MobileTouchScroll(list.area);
        RefreshGate gate;
        scroll->setRefreshHandler(gate.handler());
        w.settle();
        const QPoint top = list.centre(w) - QPoint(0, 200);
        for (bool touch : {true, false}) {
            Pointer finger{w, touch, {}};
            const int before = gate.started;
            const char *what = rows ? "a full list" : "an empty list";
            // Short of the distance: nothing.
            finger.press(top);
            finger.dragBy(QPoint(0, 8 + 40), 6);
            EXPECT_NEAR(scroll->pullDistance(), 40, 1) << finger.name() << ", " << what;
            finger.hold(150ms);
            finger.release();
            test::pump(30ms);
            EXPECT_EQ(gate.started, before) << finger.name() << ", " << what;
            EXPECT_EQ(scroll->pullDistance(), 0) << finger.name() << ", " << what;

            // Past it: one refresh however far and however long the pull goes on.
            finger.press(top);
            finger.dragBy(QPoint(0, 8 + 200), 10);
            EXPECT_TRUE(scroll->refreshIndicator()->isVisible());
            finger.dragBy(QPoint(0, -50), 3);
            finger.hold(150ms);
            finger.release();
            ASSERT_TRUE(test::waitUntil([&] { return gate.started == before + 1; })) << finger.name() << ", " << what;
            EXPECT_TRUE(scroll->isRefreshing());
            EXPECT_EQ(list.value(), 0);

            // A second pull while it runs starts no other.
            finger.press(top);
            finger.dragBy(QPoint(0, 150), 6);
            finger.hold(150ms);
            finger.release();
            test::pump(50ms);
            EXPECT_EQ(gate.started, before + 1) << finger.name() << ", " << what;

            gate.complete();
            ASSERT_TRUE(test::waitUntil([&] { return !scroll->isRefreshing(); })) << finger.name() << ", " << what;
            EXPECT_FALSE(scroll->refreshIndicator()->isVisible());
            EXPECT_EQ(list.clicks, 0) << finger.name() << ", " << what;
        }
        EXPECT_EQ(gate.started, 2);
    }
}

TEST(MobileTouch, ThePagerTurnsOnASwipeOrFlickSpringsBackOtherwiseAndLeavesUpAndDownToItsLists) {
    KitWindow w(QSize(390, 844));
    auto *pager = new MobileSwipePager(&w.window);
    pager->setGeometry(0, 0, 390, 844);
    std::vector<std::unique_ptr<RowList>> lists;
    for (int i = 0; i < 3; ++i) {
        auto *page = new QWidget;
        lists.push_back(std::make_unique<RowList>(page, 100, QRect(0, 0, 390, 844)));
        new MobileTouchScroll(lists.back()->area);
        pager->addPage(page);
    }
    pager->show();
    QList<int> swipes;
    QObject::connect(pager, &MobileSwipePager::swiped, [&](int index) { swipes << index; });
    w.settle();
    const QPoint centre(195, 420);
    struct Case {
        const char *what;
        QPoint by;
        bool holdBeforeLift;
        int from, to;
    };
    const QList<Case> cases{
        {"a long swipe left", QPoint(-160, 0), true, 0, 1},
        {"a short slow swipe left", QPoint(-60, 0), true, 1, 1},
        {"a short flick left", QPoint(-60, 0), false, 1, 2},
        {"left past the last page", QPoint(-200, 0), true, 2, 2},
        {"a long swipe right", QPoint(200, 10), true, 2, 1},
        {"a flick right", QPoint(50, 0), false, 1, 0},
        {"right before the first page", QPoint(200, 0), true, 0, 0},
        {"up and down: the list's", QPoint(10, -200), true, 0, 0},
    };
    for (bool touch : {true, false}) {
        for (const Case &k : cases) {
            Pointer finger{w, touch, {}};
            pager->setCurrentIndex(k.from, false);
            swipes.clear();
            const int listBefore = lists[k.from]->value();
            finger.press(centre);
            finger.dragBy(k.by, k.holdBeforeLift ? 8 : 3);
            if (k.by.x() < -20 && k.from < 2) {
                EXPECT_GT(pager->position(), k.from) << finger.name() << ": " << k.what; // follows the finger
            }
            if (k.holdBeforeLift)
                finger.hold(200ms);
            finger.release();
            ASSERT_TRUE(test::waitUntil([&] { return std::abs(pager->position() - k.to) < 1e-6; }, 3s))
                << finger.name() << ": " << k.what << " at " << pager->position();
            EXPECT_EQ(pager->currentIndex(), k.to) << finger.name() << ": " << k.what;
            EXPECT_EQ(swipes, k.to == k.from ? QList<int>{} : QList<int>{k.to}) << finger.name() << ": " << k.what;
            if (k.by.y() < -100)
                EXPECT_GT(lists[k.from]->value(), listBefore + 150) << finger.name() << ": " << k.what;
            else
                EXPECT_EQ(lists[k.from]->value(), listBefore) << finger.name() << ": " << k.what;
            EXPECT_EQ(lists[k.from]->clicks, 0) << finger.name() << ": " << k.what;
            lists[k.from]->area->verticalScrollBar()->setValue(0);
        }
    }
}

namespace {

struct SheetRun {
    bool done = false;
};

QCoro::Task<> runTouchSheet(QWidget *context, QList<MobileActionSheetItem> items, std::shared_ptr<SheetRun> run) {
    co_await showMobileActionSheet(context, QStringLiteral("更多操作"), std::move(items));
    run->done = true;
}

} // namespace

TEST(MobileTouch, ASheetFollowsADragDownClosesPastTheDistanceAndItsListScrollsFirst) {
    for (bool touch : {true, false}) {
        KitWindow w(QSize(390, 844));
        int actions = 0;
        QList<MobileActionSheetItem> items;
        for (int i = 0; i < 30; ++i) {
            MobileActionSheetItem item;
            item.icon = QStringLiteral("pencil");
            item.label = QStringLiteral("第 %1 项").arg(i + 1);
            item.onTap = [&] { ++actions; };
            items << item;
        }
        auto run = std::make_shared<SheetRun>();
        fireAndForget(runTouchSheet(&w.window, items, run));
        MobileActionSheetCard *card = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (card = shownInPopups<MobileActionSheetCard>(w.window)); }));
        w.settle();
        auto *host = qobject_cast<DrawboardBottomSheetHost *>(card->parentWidget()->parentWidget());
        ASSERT_TRUE(host);
        auto *scroll = qobject_cast<QScrollArea *>(card->scrollArea());
        const QPoint row = w.centreOf(card->rows()[3]);
        Pointer finger{w, touch, {}};

        // A short drag from a row: the sheet follows, then springs back; no action.
        const int restTop = card->mapTo(&w.window, QPoint()).y();
        finger.press(row);
        finger.dragBy(QPoint(0, 8 + 30), 4);
        EXPECT_NEAR(card->mapTo(&w.window, QPoint()).y(), restTop + 38, 2) << finger.name();
        finger.hold(200ms);
        finger.release();
        ASSERT_TRUE(test::waitUntil([&] { return card->mapTo(&w.window, QPoint()).y() == restTop; }, 3s)) << finger.name();
        EXPECT_FALSE(run->done);

        // Scrolled down, a drag down scrolls the list back rather than moving the sheet.
        scroll->verticalScrollBar()->setValue(300);
        finger.press(row);
        finger.dragBy(QPoint(0, 8 + 100), 6);
        EXPECT_EQ(scroll->verticalScrollBar()->value(), 200) << finger.name();
        EXPECT_EQ(card->mapTo(&w.window, QPoint()).y(), restTop) << finger.name();
        finger.hold(200ms);
        finger.release();
        scroll->verticalScrollBar()->setValue(0);

        // At the top, past the distance: closed without an action.
        finger.press(row);
        finger.dragBy(QPoint(0, 8 + 90), 6);
        finger.hold(200ms);
        finger.release();
        ASSERT_TRUE(test::waitUntil([&] { return run->done; })) << finger.name();
        EXPECT_EQ(actions, 0) << finger.name();
    }
}

// The sheet holds the keyboard: Enter first outlines the first enabled row, the arrows, Tab and
// Home/End move the outline (never onto a disabled row), Enter or Space runs the outlined row
// after the sheet closed; Escape closes it with nothing run.
TEST(MobileTouch, ASheetsRowsAreChosenWithTheKeysAndEscapeClosesIt) {
    struct Case {
        const char *name;
        std::vector<Qt::Key> keys;
        int ran; // the row whose action ran, -1: none
    };
    const Case cases[] = {
        {"Enter outlines, Enter runs", {Qt::Key_Return, Qt::Key_Return}, 0},
        {"Down over the disabled row, Space", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Space}, 2},
        {"End, Up, Enter", {Qt::Key_End, Qt::Key_Up, Qt::Key_Return}, 2},
        {"Tab round from the last", {Qt::Key_End, Qt::Key_Tab, Qt::Key_Space}, 0},
        {"Escape", {Qt::Key_Down, Qt::Key_Escape}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KitWindow w(QSize(390, 844));
        int ran = -1;
        QList<MobileActionSheetItem> items;
        for (int i = 0; i < 4; ++i) {
            MobileActionSheetItem item;
            item.icon = QStringLiteral("pencil");
            item.label = QStringLiteral("第 %1 项").arg(i + 1);
            item.enabled = i != 1;
            item.onTap = [&ran, i] { ran = i; };
            items << item;
        }
        auto run = std::make_shared<SheetRun>();
        fireAndForget(runTouchSheet(&w.window, items, run));
        MobileActionSheetCard *card = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (card = shownInPopups<MobileActionSheetCard>(w.window)); }));
        w.settle();
        for (const Qt::Key key : c.keys) {
            if (run->done)
                break;
            QTest::keyClick(w.handle(), key);
            w.settle();
            if (!run->done) {
                EXPECT_NE(card->keyboardRow(), 1) << "the disabled row is never outlined";
            }
        }
        ASSERT_TRUE(test::waitUntil([&] { return run->done; }));
        EXPECT_EQ(ran, c.ran);
    }
}

namespace {

// The part of a widget its window shows: its rectangle cut by every parent's.
QRect mobileTouchShownRect(const QWidget *w) {
    const QWidget *top = w->window();
    QRect shown(w->mapTo(top, QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget())
        shown &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    return shown & top->rect();
}

} // namespace

// In a window of 320 x 320, light and dark, a sheet of more rows than it shows: its title stays
// whole, and every row the keys outline (Down, then Tab round, then Up) comes into view whole
// and is drawn otherwise than when it is not outlined.
TEST(MobileTouch, AtThreeHundredTwentySquareTheOutlinedRowIsShownWholeAndDrawnInBothThemes) {
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        KitWindow w(QSize(320, 320), brightness);
        QList<MobileActionSheetItem> items;
        for (int i = 0; i < 7; ++i) {
            MobileActionSheetItem item;
            item.icon = QStringLiteral("pencil");
            item.label = QStringLiteral("第 %1 项操作的名称").arg(i + 1);
            if (i % 2)
                item.subtitle = QStringLiteral("说明文字");
            item.destructive = i == 6;
            items << item;
        }
        auto run = std::make_shared<SheetRun>();
        fireAndForget(runTouchSheet(&w.window, items, run));
        MobileActionSheetCard *card = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (card = shownInPopups<MobileActionSheetCard>(w.window)); }));
        w.settle();
        ASSERT_LT(card->scrollArea()->height(), card->rows().last()->geometry().bottom()) << "the rows do not all fit";
        EXPECT_EQ(mobileTouchShownRect(card->header()), QRect(card->header()->mapTo(&w.window, QPoint(0, 0)), card->header()->size()));
        std::vector<Qt::Key> keys(7, Qt::Key_Down);
        keys.insert(keys.end(), 7, Qt::Key_Tab);
        keys.insert(keys.end(), 7, Qt::Key_Up);
        QSet<int> outlined;
        for (const Qt::Key key : keys) {
            QTest::keyClick(w.handle(), key);
            w.settle();
            ASSERT_GE(card->keyboardRow(), 0);
            MobileActionSheetRow *row = card->rows()[card->keyboardRow()];
            outlined << card->keyboardRow();
            const QRect whole(row->mapTo(&w.window, QPoint(0, 0)), row->size());
            EXPECT_EQ(mobileTouchShownRect(row), whole) << row->label().toStdString() << " is cut while outlined";
            const QImage held = row->grab().toImage();
            row->setKeyboardCurrent(false);
            const QImage plain = row->grab().toImage();
            row->setKeyboardCurrent(true);
            EXPECT_NE(held, plain) << row->label().toStdString() << " shows no outline";
        }
        EXPECT_EQ(outlined.size(), 7);
        QTest::keyClick(w.handle(), Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return run->done; }));
    }
}

TEST(MobileTouch, AnItemDraggedAfterAHoldDropsWhereLetGoAndNeverOutsideTheWindow) {
    KitWindow w(QSize(390, 844));
    RowList list(&w.window, 100, QRect(0, 0, 390, 844));
    new MobileTouchScroll(list.area);
    QPushButton *item = list.rows[2];
    std::optional<QPoint> started, dropped;
    QList<QPoint> moves;
    int cancels = 0;
    auto *drag = new MobileInWindowDrag(item, {.onStart = [&](QPoint at) { started = at; },
                                               .onMove = [&](QPoint at) { moves << at; },
                                               .onDrop = [&](QPoint at) { dropped = at; },
                                               .onCancel = [&] { ++cancels; }});
    w.settle();
    struct Case {
        const char *what;
        QPoint to;
        QPoint expected;
    };
    const QList<Case> cases{
        {"inside the window", QPoint(300, 700), QPoint(300, 700)},
        {"below the window", QPoint(200, 1200), QPoint(200, 843)},
        {"beyond the top left corner", QPoint(-50, -80), QPoint(0, 0)},
    };
    for (bool touch : {true, false}) {
        for (const Case &k : cases) {
            Pointer finger{w, touch, {}};
            started.reset();
            dropped.reset();
            moves.clear();
            const QPoint grip = w.centreOf(item);
            finger.press(grip);
            ASSERT_TRUE(test::waitUntil([&] { return drag->isDragging(); }, 3s)) << finger.name() << ": " << k.what;
            EXPECT_EQ(started, grip);
            finger.dragBy(k.to - grip, 6);
            ASSERT_TRUE(drag->ghost());
            const QRect ghost = drag->ghost()->geometry();
            EXPECT_TRUE(w.window.rect().contains(ghost)) << finger.name() << ": " << k.what;
            EXPECT_EQ(moves.last(), k.expected) << finger.name() << ": " << k.what;
            finger.release();
            EXPECT_EQ(dropped, k.expected) << finger.name() << ": " << k.what;
            EXPECT_FALSE(drag->ghost());
            EXPECT_EQ(list.value(), 0) << finger.name() << ": " << k.what; // the list stayed put
            EXPECT_EQ(list.clicks, 0) << finger.name() << ": " << k.what;
        }
        // Moved before the hold: the list scrolls and nothing is dragged.
        Pointer finger{w, touch, {}};
        dropped.reset();
        finger.press(w.centreOf(item));
        finger.dragBy(QPoint(0, -108), 6);
        finger.hold(700ms);
        EXPECT_FALSE(drag->isDragging()) << finger.name();
        finger.release();
        EXPECT_FALSE(dropped) << finger.name();
        EXPECT_EQ(list.value(), 100) << finger.name();
        list.area->verticalScrollBar()->setValue(0);
    }
    EXPECT_EQ(cancels, 0);
}

namespace {

QCoro::Task<> runDrawboardSheet(QWidget *context, std::shared_ptr<std::optional<std::optional<QVariant>>> result) {
    std::function<QWidget *(QWidget *)> builder = [](QWidget *sheet) -> QWidget * {
        auto *content = new QPushButton(QStringLiteral("内容"), sheet);
        content->setFixedHeight(200);
        return content;
    };
    std::optional<QVariant> answer = co_await showMobileDrawboardSheet(builder, context, QStringLiteral("palette"),
                                                                        QStringLiteral("副标题"), QStringLiteral("标题"));
    *result = answer;
}

} // namespace

TEST(MobileTouch, ADrawboardSheetClosesByADragDownOnItsHandleButNotFromItsContent) {
    for (bool touch : {true, false}) {
        KitWindow w(QSize(390, 844));
        auto result = std::make_shared<std::optional<std::optional<QVariant>>>();
        fireAndForget(runDrawboardSheet(&w.window, result));
        QWidget *handle = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (handle = shownInPopups<DrawboardSheetHandle>(w.window)); }));
        w.settle();
        auto *content = shownInPopups<QPushButton>(w.window);
        ASSERT_TRUE(content);
        Pointer finger{w, touch, {}};
        // The content keeps its own drags.
        finger.press(w.centreOf(content));
        finger.dragBy(QPoint(0, 120), 6);
        finger.hold(200ms);
        finger.release();
        test::pump(50ms);
        EXPECT_FALSE(result->has_value()) << finger.name();
        finger.press(w.centreOf(handle));
        finger.dragBy(QPoint(0, 120), 6);
        finger.hold(200ms);
        finger.release();
        ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); })) << finger.name();
        EXPECT_FALSE(result->value().has_value()) << finger.name(); // dismissed, no value
    }
}
