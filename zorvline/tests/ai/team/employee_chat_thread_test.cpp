// The conversation thread's rows: widgets only around the view, rows of a few screens
// made ahead on idle turns (so a scroll finds them made), the row at the top of the view
// kept in place when rows made ahead change height, and rows far from the view dropped.
#include "testsupport/test_support.h"
#include "features/ai/ui/employee/message_tab/chat/employee_chat_thread.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Rows of fixed heights from 40 to 160 px that count how often one was made.
struct ThreadRows {
    int made = 0;
    static int heightOf(int i) { return 40 + (i * 37) % 121; }
    QList<EmployeeChatThreadRow> rows(int count) {
        QList<EmployeeChatThreadRow> out;
        for (int i = 0; i < count; ++i) {
            EmployeeChatThreadRow row;
            row.key = QStringLiteral("m%1").arg(i);
            row.signature = 1;
            row.make = [this, i](int) -> QWidget * {
                ++made;
                auto *w = new QWidget;
                w->setObjectName(QStringLiteral("m%1").arg(i));
                auto *box = new QVBoxLayout(w);
                box->setContentsMargins(0, 0, 0, 0);
                box->addSpacing(heightOf(i));
                return w;
            };
            out << row;
        }
        return out;
    }
};

class EmployeeChatThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(640, 400);
        auto *box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        thread = new EmployeeChatThread;
        thread->setBottomPadding(20);
        box->addWidget(thread);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The key of the first row whose widget reaches into the view, and the widget's top there.
    std::pair<QString, int> firstInView() const {
        std::pair<QString, int> best{QString(), INT_MAX};
        for (QWidget *w : thread->liveWidgets())
            if (w->geometry().bottom() >= 0 && w->y() < best.second)
                best = {w->objectName(), w->y()};
        return best;
    }
    bool settled() const { return thread->rowsWaitingAhead() == 0; }
    QWidget window;
    EmployeeChatThread *thread = nullptr;
    ThreadRows source;
};

} // namespace

TEST_F(EmployeeChatThreadTest, IdleTurnsMakeTheRowsAroundTheViewAheadAndAScrollFindsThemMade) {
    constexpr int kRows = 400;
    thread->setRows(source.rows(kRows));
    // At once only the rows in and just around the view (at the end of the conversation). The
    // frame's budget counts with what the dearest rows of earlier threads took, so the newest
    // row may show a frame later.
    const int atOnce = source.made;
    EXPECT_GT(atOnce, 0);
    EXPECT_LE(atOnce, (400 + 2 * EmployeeChatThread::kOverscan) / 40 + 2);
    ASSERT_TRUE(test::waitUntil([&] { return thread->rowWidget(QStringLiteral("m%1").arg(kRows - 1)) != nullptr; }));
    EXPECT_TRUE(thread->isAtBottom());
    EXPECT_FALSE(thread->rowWidget(QStringLiteral("m0")));

    // Idle turns make the rows of two screens above the view; far rows still have none.
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    EXPECT_GT(source.made, atOnce);
    EXPECT_LT(thread->liveCount(), kRows / 4);
    EXPECT_FALSE(thread->rowWidget(QStringLiteral("m0")));
    EXPECT_TRUE(thread->isAtBottom()) << "rows made ahead keep the end in view";

    // Wheel notches up through a screen: every row they reveal was made ahead.
    const int before = source.made;
    for (int step = 0; step < 4; ++step) {
        thread->verticalScrollBar()->setValue(thread->verticalScrollBar()->value() - 100);
        thread->flushLayout();
    }
    EXPECT_EQ(source.made, before) << "a scroll made rows the idle turns should have made";
}

TEST_F(EmployeeChatThreadTest, TheRowAtTheTopStaysInPlaceWhileRowsAheadTakeTheirHeightsAndFarRowsAreDropped) {
    constexpr int kRows = 400;
    thread->setRows(source.rows(kRows));
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    // In the middle of the conversation, off the end: rows above have only estimated heights.
    QScrollBar *bar = thread->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    thread->flushLayout();
    // A frame whose budget the rows ahead spent makes the rows in view on the next one.
    ASSERT_TRUE(test::waitUntil([&] { return thread->rowsWaitingInView() == 0; }));
    const auto [key, top] = firstInView();
    ASSERT_FALSE(key.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    const auto [keyAfter, topAfter] = firstInView();
    EXPECT_EQ(keyAfter, key);
    EXPECT_EQ(topAfter, top);
    for (QWidget *w : thread->liveWidgets()) {
        const int i = w->objectName().mid(1).toInt();
        EXPECT_EQ(w->height(), ThreadRows::heightOf(i)) << w->objectName().toStdString();
    }
    // Rows far from the view (and from the end) are dropped.
    EXPECT_FALSE(thread->rowWidget(QStringLiteral("m%1").arg(kRows * 3 / 4)));
    EXPECT_FALSE(thread->rowWidget(QStringLiteral("m0")));
    EXPECT_LT(thread->liveCount(), kRows / 4);

    // Rows are placed one below the other in their order, the gap between them.
    QList<QWidget *> live = thread->liveWidgets();
    for (int i = 1; i < live.size(); ++i)
        if (live[i]->objectName().mid(1).toInt() == live[i - 1]->objectName().mid(1).toInt() + 1) {
            EXPECT_EQ(live[i]->y(), live[i - 1]->geometry().bottom() + 1 + EmployeeChatThread::kRowGap)
                << live[i]->objectName().toStdString();
        }
}

// A scroll's frame makes the rows in view only, the rows around them are made by the turns after
// it; the rows of the end's screen keep their widgets while the view is far from them (unless
// they change), so that a jump back to the newest message makes nothing.
TEST_F(EmployeeChatThreadTest, AScrollMakesOnlyTheRowsInViewAndAJumpBackToTheEndFindsItsRowsMade) {
    constexpr int kRows = 400;
    // Rows of the estimated height: the rows in view are those counted in view before they are made.
    QList<EmployeeChatThreadRow> rows = source.rows(kRows);
    for (EmployeeChatThreadRow &row : rows)
        row.make = [this, key = row.key](int) -> QWidget * {
            ++source.made;
            auto *w = new QWidget;
            w->setObjectName(key);
            auto *box = new QVBoxLayout(w);
            box->setContentsMargins(0, 0, 0, 0);
            box->addSpacing(EmployeeChatThread::kEstimatedRowHeight);
            return w;
        };
    thread->setRows(rows);
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    QScrollBar *bar = thread->verticalScrollBar();
    auto jump = [&](int value) {
        QTest::qWait(40); // a frame of its own
        bar->setValue(value);
        thread->flushLayout();
    };
    jump(bar->maximum() / 2);
    EXPECT_EQ(thread->rowsWaitingInView(), 0);
    // The rows next to the view, above and below it: not made by the scroll.
    const int viewTop = bar->value(), viewBottom = bar->value() + thread->viewport()->height();
    int below = 0, above = 0;
    for (int i = 0; i < kRows; ++i) {
        if (thread->rowTop(i + 1) <= viewTop)
            above = i;
        if (thread->rowTop(i) >= viewBottom) {
            below = i;
            break;
        }
    }
    ASSERT_GT(above, 0);
    ASSERT_GT(below, above + 1);
    EXPECT_FALSE(thread->rowWidget(QStringLiteral("m%1").arg(below))) << below;
    EXPECT_FALSE(thread->rowWidget(QStringLiteral("m%1").arg(above))) << above;
    EXPECT_TRUE(thread->rowWidget(QStringLiteral("m%1").arg(below - 1))) << below - 1;
    EXPECT_TRUE(thread->rowWidget(QStringLiteral("m%1").arg(above + 1))) << above + 1;
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    EXPECT_TRUE(thread->rowWidget(QStringLiteral("m%1").arg(below))) << below;
    EXPECT_TRUE(thread->rowWidget(QStringLiteral("m%1").arg(above))) << above;

    // The end's rows were kept: back at the end nothing is made and every row in view shows.
    EXPECT_TRUE(thread->rowWidget(QStringLiteral("m%1").arg(kRows - 1)));
    EXPECT_LT(thread->liveCount(), kRows / 4);
    const int made = source.made;
    jump(bar->maximum());
    EXPECT_EQ(source.made, made);
    EXPECT_EQ(thread->rowsWaitingInView(), 0);
    EXPECT_TRUE(thread->isAtBottom());
    EXPECT_TRUE(thread->rowWidget(QStringLiteral("m%1").arg(kRows - 1))->geometry().intersects(thread->viewport()->rect()));

    // A row of the end that changes while the view is far from it (a reply streamed while the
    // history is read) is not brought up to date there: dropped, made again back at the end.
    int updates = 0;
    auto changeLast = [&] {
        ++rows.last().signature;
        rows.last().update = [&updates](QWidget *, int) { return ++updates > 0; };
        thread->setRows(rows);
    };
    changeLast();
    EXPECT_EQ(updates, 1) << "the row in view was not updated in place";
    jump(bar->maximum() / 2);
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    ASSERT_TRUE(thread->rowWidget(QStringLiteral("m%1").arg(kRows - 1)));
    changeLast();
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(thread->rowWidget(QStringLiteral("m%1").arg(kRows - 1)));
    jump(bar->maximum());
    ASSERT_TRUE(test::waitUntil([&] { return thread->rowsWaitingInView() == 0; }));
    EXPECT_TRUE(thread->rowWidget(QStringLiteral("m%1").arg(kRows - 1)));
}

namespace {
// Rows that take a few milliseconds each to make, as long replies do.
QList<EmployeeChatThreadRow> slowRows(ThreadRows &source, int count, int first = 0, int ms = 4) {
    QList<EmployeeChatThreadRow> rows = source.rows(first + count).mid(first);
    for (EmployeeChatThreadRow &row : rows)
        row.make = [make = row.make, ms](int width) {
            QElapsedTimer spent;
            spent.start();
            while (spent.elapsed() < ms) {
            }
            return make(width);
        };
    return rows;
}
} // namespace

// Rows made ahead take turns of the event loop that let its timers run between them: a timer
// sees the rows made ahead grow several times before they are all made.
TEST_F(EmployeeChatThreadTest, TimersRunBetweenTwoTurnsOfRowsMadeAhead) {
    QList<EmployeeChatThreadRow> rows = slowRows(source, 200, 0, 3);
    QSet<int> seen;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] { seen.insert(source.made); });
    probe.start();
    thread->setRows(rows);
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    EXPECT_GT(seen.size(), 3) << "the rows ahead were made without a timer's turn between them";
}

namespace {
// Keeps on each row widget the geometry it had when it first showed, and how many of the
// thread's turns had painted what they showed when the row showed and when it was first painted.
struct ThreadShownPlace : QObject {
    EmployeeChatThread *thread = nullptr;
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Show && !o->property("shownAt").isValid()) {
            o->setProperty("shownAt", static_cast<QWidget *>(o)->geometry());
            o->setProperty("paintsAtShow", thread->paintedTurns());
        }
        if (e->type() == QEvent::Paint && !o->property("paintsAtPaint").isValid())
            o->setProperty("paintsAtPaint", thread->paintedTurns());
        return false;
    }
};
} // namespace

TEST_F(EmployeeChatThreadTest, RowsGivenWithTheirBuildAreMadeOnLaterTurnsAndEachShowsInItsColumn) {
    ThreadShownPlace place;
    place.thread = thread;
    QList<EmployeeChatThreadRow> rows = source.rows(60);
    for (EmployeeChatThreadRow &row : rows)
        row.make = [make = row.make, &place](int width) {
            QWidget *w = make(width);
            w->installEventFilter(&place);
            return w;
        };
    // The caller spent its turn building the rows: the rows' widgets follow on later turns.
    thread->setRows(rows, 1);
    EXPECT_EQ(thread->madeCount(), 0);
    EXPECT_GT(thread->rowsWaitingInView(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }, std::chrono::seconds(30)));
    ASSERT_GT(thread->liveCount(), 3);
    EXPECT_TRUE(thread->isAtBottom());
    // A row shows in its column at the column's width (not at the corner) and takes its own height.
    for (QWidget *w : thread->liveWidgets()) {
        const int i = w->objectName().mid(1).toInt();
        const QRect shownAt = w->property("shownAt").toRect();
        EXPECT_EQ(shownAt.x(), w->x()) << w->objectName().toStdString();
        EXPECT_EQ(shownAt.width(), thread->columnWidth()) << w->objectName().toStdString();
        EXPECT_EQ(w->height(), ThreadRows::heightOf(i)) << w->objectName().toStdString();
        // A row shown in view is painted by the turn that showed it, before that turn ends
        // (its paint counts in the turn's budget), not by a later one.
        if (!shownAt.intersects(thread->viewport()->rect()))
            continue;
        ASSERT_TRUE(w->property("paintsAtPaint").isValid()) << w->objectName().toStdString();
        const int atShow = w->property("paintsAtShow").toInt();
        EXPECT_EQ(w->property("paintsAtPaint").toInt(), atShow) << w->objectName().toStdString();
        EXPECT_GT(thread->paintedTurns(), atShow) << w->objectName().toStdString();
    }
}


// With nothing on screen yet, a conversation's first screen comes whole in the turn that set
// its rows (within the first screen's budget, here far beyond what the rows take); once rows
// show, rows coming into view share the frame's budget again.
TEST_F(EmployeeChatThreadTest, AnOpenedConversationsFirstScreenComesInOneTurnAndLaterRowsKeepTheFramesBudget) {
    // The frame's usual budget: a few slow rows do not all fit in one turn.
    thread->setRows(slowRows(source, 200));
    EXPECT_GT(thread->rowsWaitingInView(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }, std::chrono::seconds(30)));

    // Another conversation in a second thread with a budget of its own for the first screen.
    EmployeeChatThread *other = new EmployeeChatThread;
    other->setBottomPadding(20);
    other->setFirstScreenBudget(100000);
    window.layout()->addWidget(other);
    delete thread;
    thread = other;
    ASSERT_TRUE(test::waitUntil([&] { return thread->isVisible() && thread->viewport()->height() > 100; }));
    ThreadRows second;
    QList<EmployeeChatThreadRow> rows = slowRows(second, 200);
    thread->setRows(rows);
    EXPECT_EQ(thread->rowsWaitingInView(), 0) << "the first screen was split over turns";
    EXPECT_TRUE(thread->isAtBottom());
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }, std::chrono::seconds(30)));

    // Three new slow rows at the end, all in view: made over several frames as before.
    rows += slowRows(second, 3, 200);
    thread->setRows(rows);
    EXPECT_GT(thread->rowsWaitingInView(), 0) << "rows shown beside others took the first screen's budget";
    ASSERT_TRUE(test::waitUntil([&] { return thread->rowsWaitingInView() == 0; }, std::chrono::seconds(30)));
    EXPECT_TRUE(thread->rowWidget(QStringLiteral("m202")));
}

// The frame's budget counts with what the dearest recent rows took, in earlier threads too: a
// dear row of an earlier conversation does not split the next one's first screen over frames.
TEST_F(EmployeeChatThreadTest, AnOpenedConversationsFirstScreenIsNotSplitByTheCostOfAnEarlierConversationsRow) {
    thread->setRows(slowRows(source, 1, 0, 300));
    ASSERT_TRUE(test::waitUntil([&] { return thread->rowsWaitingInView() == 0; }));

    EmployeeChatThread *other = new EmployeeChatThread;
    other->setBottomPadding(20);
    other->setFirstScreenBudget(150);
    window.layout()->addWidget(other);
    delete thread;
    thread = other;
    ASSERT_TRUE(test::waitUntil([&] { return thread->isVisible() && thread->viewport()->height() > 100; }));
    ThreadRows second;
    thread->setRows(second.rows(200));
    EXPECT_EQ(thread->rowsWaitingInView(), 0) << "the first screen was split over turns";
    EXPECT_GT(second.made, 3);
    EXPECT_TRUE(thread->isAtBottom());
}

// The rows of the keys follow each new list: rows appended, one replaced in the middle, the
// last taken away, a key given twice (the later row counts).
TEST_F(EmployeeChatThreadTest, EachKeyFindsItsRowAfterRowsAreAppendedReplacedRemovedAndGivenTwice) {
    auto keysOf = [](const QStringList &keys) {
        QList<EmployeeChatThreadRow> rows;
        for (int i = 0; i < keys.size(); ++i) {
            EmployeeChatThreadRow row;
            row.key = keys[i];
            row.signature = std::uint64_t(i + 1);
            rows << row;
        }
        return rows;
    };
    auto check = [&](const QStringList &keys, const QStringList &gone) {
        for (int i = 0; i < keys.size(); ++i) {
            const EmployeeChatThreadRow *row = thread->row(keys[i]);
            ASSERT_TRUE(row) << keys[i].toStdString();
            EXPECT_EQ(row->signature, std::uint64_t(keys.lastIndexOf(keys[i]) + 1)) << keys[i].toStdString();
        }
        for (const QString &key : gone)
            EXPECT_FALSE(thread->row(key)) << key.toStdString();
    };
    const QStringList first{"a", "b", "c"}, appended{"a", "b", "c", "d", "e"}, replaced{"a", "x", "c", "d", "e"},
        shortened{"a", "x", "c", "d"}, twice{"a", "x", "a", "d"}, again{"a", "x", "a", "d", "f"};
    thread->setRows(keysOf(first));
    check(first, {});
    thread->setRows(keysOf(appended));
    check(appended, {});
    thread->setRows(keysOf(replaced));
    check(replaced, {"b"});
    thread->setRows(keysOf(shortened));
    check(shortened, {"b", "e"});
    thread->setRows(keysOf(twice));
    check(twice, {"c"});
    thread->setRows(keysOf(again));
    check(again, {"c"});
    thread->setRows({});
    check({}, {"a", "x", "d", "f"});
}
