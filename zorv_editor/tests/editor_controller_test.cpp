// The edit controller's attachment to its content view, the scroll behaviour of the
// editor's scrollable and the moving of its floating views.
#include "editor_fixture.h"

#include "zorv_editor/editor/edit_scroll_physics.h"
#include "zorv_editor/editor/utils/popup_utils.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::editor;
using namespace editortest;

// Walks the controller through its life: built on a document, attached with onWidgetInitState,
// then disposed. The block manager holds 0 blocks before attaching and 2 afterwards, one for each
// entry of the stored array. The final comparison runs after disposal and sets the document
// against a fresh parse of the same JSON, so attaching and detaching must leave the content as it
// was.
TEST(EditorAttach, TheContentViewReadsTheDocumentAndTheEventHubHearsBothEnds) {
    const std::string stored = R"([{"type":"text","level":0,"text":"a"},{"type":"line","level":0}])";
    auto doc = jsonToYDoc(stored);
    YsEditController controller(nullptr, doc, nullptr, QMarginsF());
    int emitted = 0;
    // Counts the notifications of the event manager: the count must reach 1 on attach and 2 on
    // dispose, so a doubled or a lost notification at either end fails.
    controller.eventManager.listeners.push_back([&] { ++emitted; });
    EXPECT_EQ(controller.blockManager.count(), 0);
    controller.onWidgetInitState(ViewContext());
    EXPECT_EQ(emitted, 1);
    EXPECT_TRUE(controller.ysTree().isReady);
    EXPECT_EQ(controller.blockManager.count(), 2);
    controller.onWidgetDispose();
    EXPECT_EQ(emitted, 2);
    // The controller stays usable by its host.
    EXPECT_EQ(yDocToJsonUtf8(*doc), yDocToJsonUtf8(*jsonToYDoc(stored)));
}

// The first listener removes itself while the list is being notified. Round one runs both
// listeners and round two runs the second alone, which gives the counts 1 and 2. If the removal
// made the loop skip an entry, the second listener would miss round one and end at 1.
TEST(EditorAttach, ModalLayerListenersMayLeaveWhileNotified) {
    ModalController modal;
    int first = 0;
    int second = 0;
    int id = 0;
    // The id is known after addListener returns, when the lambda already exists. Capturing the
    // variable by reference lets the callback read the assigned id; a copy would still hold 0.
    id = modal.addListener([&] {
        ++first;
        modal.removeListener(id);
    });
    modal.addListener([&] { ++second; });
    modal.notifyListeners();
    modal.notifyListeners();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

TEST(EditScrollPhysicsTest, ADraggedSelectionHandleStopsUserScrolling) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"a"}])");
    const EditScrollPhysics physics(f.c(), EditScrollDecelerationRate::normal);
    // The values are the scroll position, the smallest and the largest extent and the viewport
    // height. Position 100 lies between 0 and 1000, so no overscroll friction takes part here and
    // an offset of 30 comes back as 30.
    const EditScrollMetrics inside{100, 0, 1000, 800};
    EXPECT_TRUE(physics.allowUserScrolling());
    EXPECT_TRUE(physics.shouldAcceptUserOffset(inside));
    EXPECT_DOUBLE_EQ(physics.applyPhysicsToUserOffset(inside, 30), 30);
    f.c().isDragSelecting = true;
    EXPECT_FALSE(physics.allowUserScrolling());
    EXPECT_FALSE(physics.shouldAcceptUserOffset(inside));
    // Both directions and a zero offset are tried, so the block on scrolling can't depend on the
    // sign of the drag.
    for (double offset : {30.0, -30.0, 0.0})
        EXPECT_EQ(physics.applyPhysicsToUserOffset(inside, offset), 0);
    // The physics object was built before the flag changed and is const, yet it follows the flag
    // both ways. It therefore has to read the controller at each call and not keep a copy from
    // construction.
    f.c().isDragSelecting = false;
    EXPECT_DOUBLE_EQ(physics.applyPhysicsToUserOffset(inside, -30), -30);
}

TEST(EditScrollPhysicsTest, OverscrollMeetsFrictionOnTheWayOutAndNoneOnTheWayBack) {
    // A drag's offset is positive when it pulls the content down (towards the start).
    EditorFixture f(R"([{"type":"text","level":0,"text":"a"}])");
    const EditScrollPhysics normal(f.c(), EditScrollDecelerationRate::normal);
    const EditScrollPhysics fast(f.c(), EditScrollDecelerationRate::fast);
    // 80 past the start of an 800 high viewport: friction 0.52 × 0.9² further out.
    const EditScrollMetrics pastStart{-80, 0, 1000, 800};
    EXPECT_NEAR(normal.applyPhysicsToUserOffset(pastStart, 10), 10 * 0.52 * 0.81, 1e-9);
    EXPECT_NEAR(fast.applyPhysicsToUserOffset(pastStart, 10), 10 * 0.26 * 0.81, 1e-9);
    // A negative offset here leads back into the range, so it passes in full; the mirrored case
    // past the end is the offset of +10 below.
    EXPECT_DOUBLE_EQ(normal.applyPhysicsToUserOffset(pastStart, -10), -10);
    // The position is 40 beyond the largest extent. The checks that follow bound the result
    // between -10 and 0: the drag outwards is slowed but neither stopped nor reversed.
    const EditScrollMetrics pastEnd{1040, 0, 1000, 800};
    EXPECT_GT(normal.applyPhysicsToUserOffset(pastEnd, -10), -10);
    EXPECT_LT(normal.applyPhysicsToUserOffset(pastEnd, -10), 0);
    EXPECT_DOUBLE_EQ(normal.applyPhysicsToUserOffset(pastEnd, 10), 10);
    // A long drag uses the overscroll up at the friction, then moves one to one.
    EXPECT_NEAR(normal.applyPhysicsToUserOffset(pastStart, 1000), 80 + (1000 - 80 / (0.52 * 0.81)), 1e-9);
    // Content shorter than the viewport still bounces.
    EXPECT_TRUE(normal.shouldAcceptUserOffset(EditScrollMetrics{0, 0, 0, 800}));
}

TEST(EditScrollPhysicsTest, AppliedToAParentItKeepsControllerAndRate) {
    // A parent whose answers differ from the default ones: it refuses offsets and halves them. A
    // result of 15 for 30 can thus be traced to the parent.
    struct Locked : EditScrollBehaviour {
        bool shouldAcceptUserOffset(const EditScrollMetrics &) const override { return false; }
        double applyPhysicsToUserOffset(const EditScrollMetrics &, double offset) const override { return offset / 2; }
    };
    EditorFixture f(R"([{"type":"text","level":0,"text":"a"}])");
    const EditScrollPhysics physics(f.c(), EditScrollDecelerationRate::fast);
    const auto parent = std::make_shared<Locked>();
    const EditScrollPhysics applied = physics.applyTo(parent);
    EXPECT_EQ(&applied.controller(), &f.c());
    EXPECT_EQ(applied.decelerationRate(), EditScrollDecelerationRate::fast);
    EXPECT_EQ(applied.parent(), parent);
    const EditScrollMetrics inside{100, 0, 1000, 800};
    // Inside the range and without a selection drag, the editor's physics accepts the offset, as
    // an earlier test shows; the refusal comes from the parent.
    EXPECT_FALSE(applied.shouldAcceptUserOffset(inside));
    EXPECT_DOUBLE_EQ(applied.applyPhysicsToUserOffset(inside, 30), 15);
    // With the flag set the result is 0 and not the parent's 15, so the controller's block wins
    // over whatever the parent would return.
    f.c().isDragSelecting = true;
    EXPECT_EQ(applied.applyPhysicsToUserOffset(inside, 30), 0);
}

TEST(PopupUtilsTest, PlacedViewsMoveWithTheContentAndOthersStay) {
    // Fills in a common widget first and then lets the caller set the position fields alone, so
    // the views differ just in how they are placed.
    auto placed = [](auto &&set) {
        PopupPositionWidget w;
        w.key = QStringLiteral("k");
        w.width = 200;
        w.height = 40;
        w.alignment = Alignment::bottomLeft;
        w.child = QStringLiteral("child");
        set(w);
        return w;
    };
    const std::vector<PopupView> views = {
        placed([](PopupPositionWidget &w) { w.anchorRect = QRectF(10, 20, 30, 40); }),
        placed([](PopupPositionWidget &w) {
            w.left = 5;
            w.top = 6;
        }),
        placed([](PopupPositionWidget &w) {
            w.right = 100;
            w.bottom = 50;
        }),
        placed([](PopupPositionWidget &w) { w.top = 7; }),
        QVariant(QStringLiteral("a layer filling view")),
    };
    const auto moved = PopupUtils::translatePopupPositionWidget(views, 20, 3);
    // The size must match before the indexed reads below; a failed ASSERT ends the test there
    // instead of reading beyond the vector.
    ASSERT_EQ(moved.size(), views.size());
    const auto &anchored = std::get<PopupPositionWidget>(moved[0]);
    EXPECT_EQ(*anchored.anchorRect, QRectF(30, 23, 30, 40));
    // An unset side has to stay unset. Writing 0 + 20 into it would give an anchored view a
    // second, competing position.
    EXPECT_FALSE(anchored.left);
    const auto &left = std::get<PopupPositionWidget>(moved[1]);
    EXPECT_EQ(*left.left, 25);
    EXPECT_EQ(*left.top, 9);
    EXPECT_FALSE(left.right);
    const auto &right = std::get<PopupPositionWidget>(moved[2]);
    EXPECT_EQ(*right.right, 120);
    EXPECT_EQ(*right.bottom, 53);
    // Size, alignment, key and child stay.
    EXPECT_EQ(*right.width, 200);
    EXPECT_EQ(*right.height, 40);
    EXPECT_EQ(right.alignment, Alignment::bottomLeft);
    EXPECT_EQ(right.key, QStringLiteral("k"));
    EXPECT_EQ(right.child, QVariant(QStringLiteral("child")));
    // Neither left, right nor anchor: unchanged, as are views that are not placed.
    EXPECT_EQ(std::get<PopupPositionWidget>(moved[3]), std::get<PopupPositionWidget>(views[3]));
    EXPECT_EQ(std::get<QVariant>(moved[4]), std::get<QVariant>(views[4]));
}
