#include "testsupport/test_support.h"
#include "zorv_ui/split_layout.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace zorv;
using namespace zorv::ui;
using namespace std::chrono_literals;

namespace {

struct Split {
    SplitLayoutController *controller = new SplitLayoutController;
    SplitLayout *view = nullptr;
    QWidget window;
    int changes = 0;

    explicit Split(SplitLayout::Settings s, QSize size = QSize(1000, 600)) {
        s.primary = new QLabel(QStringLiteral("primary"));
        s.secondary = new QLabel(QStringLiteral("secondary"));
        s.onChanged = [this] { ++changes; };
        view = new SplitLayout(controller, std::move(s), &window);
        controller->setParent(view);
        window.resize(size);
        view->resize(size);
        window.show();
        view->mount();
        settle();
    }
    void settle() {
        test::pump(20ms);
        controller->animate = false;
        view->layoutNow();
    }
    void resize(QSize size) {
        window.resize(size);
        view->resize(size);
        settle();
    }
    // A drag on the splitter band, in steps.
    void drag(QPoint delta, int steps = 4) {
        QWidget *band = view->splitter();
        const QPoint start = band->rect().center();
        QTest::mousePress(band, Qt::LeftButton, {}, start);
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = start + delta * i / steps;
            QMouseEvent move(QEvent::MouseMove, p, band->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(band, &move);
        }
        QTest::mouseRelease(band, Qt::LeftButton, {}, start + delta);
        settle();
    }
};

SplitLayout::Settings settings(double size, double min, double secondaryMin = 0,
                               PrimaryPosition position = PrimaryPosition::left) {
    SplitLayout::Settings s;
    s.primarySize = size;
    s.primaryMinSize = min;
    s.secondaryMinSize = secondaryMin;
    s.primaryPosition = position;
    return s;
}

} // namespace

TEST(SplitLayout, StartsAtItsSizeAndPlacesThePanes) {
    Split s(settings(240, 180));
    EXPECT_EQ(s.controller->position, 240);
    EXPECT_EQ(s.view->primaryBox()->geometry(), QRect(0, 0, 240, 600));
    EXPECT_EQ(s.view->secondaryBox()->geometry(), QRect(240, 0, 760, 600));
    EXPECT_EQ(s.view->splitter()->geometry(), QRect(236, 0, 8, 600));
    EXPECT_FALSE(s.controller->isClosed);

    Split right(settings(300, 200, 0, PrimaryPosition::right));
    EXPECT_EQ(right.view->primaryBox()->geometry(), QRect(700, 0, 300, 600));
    EXPECT_EQ(right.view->secondaryBox()->geometry(), QRect(0, 0, 700, 600));
    Split bottom(settings(100, 80, 0, PrimaryPosition::bottom));
    EXPECT_EQ(bottom.view->primaryBox()->geometry(), QRect(0, 500, 1000, 100));
    EXPECT_EQ(bottom.view->splitter()->geometry(), QRect(0, 496, 1000, 8));
}

TEST(SplitLayout, CloseAndReopenNeverBelowTheMinimum) {
    Split s(settings(300, 180));
    s.controller->closePrimary();
    EXPECT_EQ(s.controller->animationMs, 150);
    s.settle();
    EXPECT_TRUE(s.controller->isClosed);
    // A closed pane keeps its minimum size and lies wholly outside.
    EXPECT_EQ(s.view->primaryBox()->geometry(), QRect(-180, 0, 180, 600));
    s.controller->openPrimary();
    s.settle();
    EXPECT_EQ(s.controller->position, 300);
    s.controller->lastSize = 50;
    s.controller->closePrimary();
    s.controller->lastSize = 50;
    s.controller->openPrimary();
    EXPECT_EQ(s.controller->position, 180);
    EXPECT_TRUE(test::waitUntil([&] { return s.controller->animationMs == 50; }, 2s)); // back after the next frame
    s.controller->togglePrimary();
    s.settle();
    EXPECT_TRUE(s.controller->isClosed);
    s.controller->showPrimary();
    EXPECT_EQ(s.controller->position, 180);
    const int before = s.changes;
    s.settle();
    s.controller->showPrimary(); // open already: nothing, no notification
    EXPECT_EQ(s.changes, before);
}

TEST(SplitLayout, DragSnapsOpenOrClosesBelowTheMinimum) {
    Split s(settings(300, 200));
    s.drag(QPoint(-160, 0)); // to 140, last movement towards closing
    EXPECT_EQ(s.controller->position, 0);
    EXPECT_EQ(s.controller->lastSize, 200);
    EXPECT_FALSE(s.controller->isDragging);
    s.controller->openPrimary();
    EXPECT_EQ(s.controller->position, 200);
    s.settle();
    // Down to 120, then a last movement back towards opening: snaps to the minimum.
    QWidget *band = s.view->splitter();
    QTest::mousePress(band, Qt::LeftButton, {}, QPoint(4, 300));
    for (QPoint p : {QPoint(-40, 300), QPoint(-76, 300), QPoint(-70, 300)}) {
        QMouseEvent move(QEvent::MouseMove, p, band->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(band, &move);
    }
    EXPECT_TRUE(s.controller->isDragging);
    QTest::mouseRelease(band, Qt::LeftButton, {}, QPoint(-70, 300));
    EXPECT_EQ(s.controller->position, 200);
}

TEST(SplitLayout, DragStaysWithinTheExtentAndFollowsTheSide) {
    Split s(settings(300, 100));
    s.drag(QPoint(2000, 0), 2);
    EXPECT_EQ(s.controller->position, 1000);
    Split right(settings(300, 100, 0, PrimaryPosition::right));
    right.drag(QPoint(50, 0));
    EXPECT_EQ(right.controller->position, 250); // dragging right narrows a right-hand pane
    Split bottom(settings(200, 100, 0, PrimaryPosition::bottom));
    bottom.drag(QPoint(0, 40));
    EXPECT_EQ(bottom.controller->position, 160);
}

TEST(SplitLayout, NarrowWindowOverlapsInsteadOfShrinking) {
    Split s(settings(300, 300, 400), QSize(500, 400));
    EXPECT_EQ(s.view->primaryBox()->geometry(), QRect(0, 0, 300, 400));
    EXPECT_EQ(s.view->secondaryBox()->geometry(), QRect(300, 0, 400, 400)); // past the right edge
    s.controller->position = 100;
    s.settle();
    EXPECT_EQ(s.view->primaryBox()->geometry(), QRect(-200, 0, 300, 400)); // slid out past the left edge

    // A closed primary pane leaves the secondary the whole width, however small: the secondary's
    // minimum does not push it past the far edge (an editor 352 wide lost its left 48 px).
    Split closed(settings(0, 300, 400, PrimaryPosition::right), QSize(352, 400));
    EXPECT_TRUE(closed.controller->isClosed);
    EXPECT_EQ(closed.view->secondaryBox()->geometry(), QRect(0, 0, 352, 400));
    closed.controller->openPrimary();
    closed.settle();
    EXPECT_EQ(closed.view->secondaryBox()->geometry().width(), 400); // open: the minimum holds again
}

TEST(SplitLayout, RestoreSizeAndShowTwoPane) {
    Split s(settings(5, 180));
    int before = s.changes;
    s.controller->restoreSize();
    EXPECT_EQ(s.controller->position, 180);
    s.controller->position = 995;
    s.controller->restoreSize();
    EXPECT_EQ(s.controller->position, 180);
    s.controller->position = 400;
    s.controller->restoreSize();
    EXPECT_EQ(s.controller->position, 400);
    EXPECT_EQ(s.changes, before + 3);

    s.controller->closeSecondary();
    EXPECT_EQ(s.controller->position, 1000);
    s.controller->showTwoPane(*s.view);
    EXPECT_EQ(s.controller->position, 180);
    EXPECT_EQ(s.controller->animationMs, 50);
    s.controller->position = 0;
    s.settle();
    // The open handle of a closed pane opens it with the longer animation.
    QTest::mouseClick(s.view->splitter(), Qt::LeftButton, {}, QPoint(4, 100));
    EXPECT_EQ(s.controller->animationMs, 150);
    EXPECT_EQ(s.controller->position, 400);
}

TEST(SplitLayout, KeepRatioAndSinglePane) {
    SplitLayout::Settings st = settings(500, 100);
    st.keepRatio = true;
    Split s(st);
    s.resize(QSize(500, 600));
    EXPECT_DOUBLE_EQ(s.controller->position, 250);

    SplitLayout::Settings only = settings(300, 100);
    only.pane = Pane::secondary;
    Split one(only);
    EXPECT_EQ(one.view->secondaryBox()->geometry(), QRect(0, 0, 1000, 600));
    EXPECT_EQ(one.view->primaryBox()->geometry(), SplitLayout::offscreenRect());
    EXPECT_EQ(one.view->splitter()->geometry(), SplitLayout::offscreenRect());
    EXPECT_EQ(paneName(Pane::secondary), QStringLiteral("Pane.secondary"));
}

TEST(SplitLayout, DrawerDragResizesLikeTheSplitter) {
    SplitLayout::Settings st = settings(300, 100);
    st.drawer = true;
    Split s(st);
    QWidget *pane = s.view->primaryBox();
    QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(100, 100));
    for (QPoint p : {QPoint(80, 100), QPoint(60, 101), QPoint(40, 100)}) {
        QMouseEvent move(QEvent::MouseMove, p, pane->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane, &move);
    }
    QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(40, 100));
    EXPECT_EQ(s.controller->position, 240);
}

namespace {

// Both panes hold a text field; the window is active so that Tab moves the keyboard.
struct FocusSplit {
    SplitLayoutController *controller = new SplitLayoutController;
    SplitLayout *view = nullptr;
    QWidget window;
    QLineEdit *primaryField = new QLineEdit;
    QLineEdit *secondaryField = new QLineEdit;

    FocusSplit(SplitLayout::Settings s, QSize size) {
        for (QLineEdit *field : {primaryField, secondaryField}) {
            auto *pane = new QWidget;
            auto *column = new QVBoxLayout(pane);
            column->addWidget(field);
            (field == primaryField ? s.primary : s.secondary) = pane;
        }
        view = new SplitLayout(controller, std::move(s), &window);
        controller->setParent(view);
        window.resize(size);
        view->resize(size);
        window.show();
        view->mount();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
    }
    void settle() {
        test::pump(20ms);
        controller->animate = false;
        view->layoutNow();
    }
    // The fields Tab and Shift+Tab reach from the one that has the keyboard.
    std::set<QWidget *> reached() {
        std::set<QWidget *> out;
        for (Qt::KeyboardModifier modifier : {Qt::NoModifier, Qt::ShiftModifier})
            for (int i = 0; i < 4; ++i) {
                if (QWidget *now = QApplication::focusWidget())
                    QTest::keyClick(now, Qt::Key_Tab, modifier);
                out.insert(QApplication::focusWidget());
            }
        return out;
    }
};

} // namespace

// A pane that lies wholly outside the layout (closed, pushed past the far edge by a narrow window,
// or left out of a one-pane layout) takes no Tab: the keyboard never goes where nothing shows it,
// and a pane that comes back into sight takes it again.
TEST(SplitLayout, TabReachesNoPaneThatLiesOutsideTheLayout) {
    struct Case {
        const char *what;
        SplitLayout::Settings settings;
        QSize size;
        bool primaryReached, secondaryReached;
    };
    SplitLayout::Settings onlySecondary = settings(300, 100);
    onlySecondary.pane = Pane::secondary;
    const std::vector<Case> cases = {
        {"both panes in sight", settings(300, 180), QSize(1000, 600), true, true},
        {"a narrow window: the secondary pane past the right edge", settings(320, 320, 400), QSize(320, 320), true, false},
        {"a narrow window: the secondary pane partly in sight", settings(300, 300, 400), QSize(500, 400), true, true},
        {"a one-pane layout", onlySecondary, QSize(1000, 600), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FocusSplit s(c.settings, c.size);
        (c.secondaryReached ? s.secondaryField : s.primaryField)->setFocus(Qt::OtherFocusReason);
        const std::set<QWidget *> reached = s.reached();
        EXPECT_EQ(reached.count(s.primaryField) > 0, c.primaryReached);
        EXPECT_EQ(reached.count(s.secondaryField) > 0, c.secondaryReached);
    }

    // Closing the pane that holds the keyboard takes it from the pane without handing it along the
    // chain as a Tab would (which drew a focus ring where no key was pressed); opened again, Tab
    // reaches the pane again.
    FocusSplit s(settings(300, 180), QSize(1000, 600));
    s.primaryField->setFocus(Qt::OtherFocusReason);
    s.controller->closePrimary(); // slides out
    ASSERT_TRUE(test::waitUntil([&] { return s.view->primaryBox()->geometry() == QRect(-180, 0, 180, 600); }, 5s));
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    s.secondaryField->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(s.secondaryField, Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    EXPECT_TRUE(s.primaryField->text().isEmpty()) << "typed into the closed pane";
    EXPECT_EQ(s.reached().count(s.primaryField), 0u);
    s.controller->openPrimary();
    s.settle();
    EXPECT_EQ(s.reached().count(s.primaryField), 1u);
}
