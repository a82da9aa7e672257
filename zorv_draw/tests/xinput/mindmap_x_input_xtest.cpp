// Whiteboard mind maps under real X input (xdotool on the test display): a node dragged onto
// another node's outer half becomes its child in one undo step, a double click opens the
// editor, typed text and Enter keep the new text, and Tab on a selected node adds a child.
#include "../canvas_widget_fixtures.h"
#include "../mindmap_fixtures.h"

#include "zorv_draw/history/history_manager.h"
#include "zorv_draw/mindmap/mindmap_sync_controller.h"
#include "zorv_draw/widgets/mindmap/mindmap_canvas_views.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;

// Without an xcb platform and an installed xdotool the fixture skips its tests, since no real
// input could reach the window.
bool mindmapXAvailable() {
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

// Returns when xdotool has ended, with the resulting Qt events still unprocessed; mindmapXWait is
// what delivers them.
void mindmapXDo(const QStringList &args) { QProcess::execute(QStringLiteral("xdotool"), args); }

void mindmapXMove(QPoint global) {
    mindmapXDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()), QString::number(global.y())});
}

// Processes events in turns of up to 20 ms and tests the condition before the time limit, so a
// condition met during the last turn still succeeds.
bool mindmapXWait(const std::function<bool()> &condition, int ms = 6000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Members are destroyed in reverse order, so sync goes before the rig whose canvas it was given.
// The fixture itself deletes neither of the two raw pointers.
class MindmapOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mindmapXAvailable())
            GTEST_SKIP() << "needs an X display and xdotool";
        rig = std::make_unique<CanvasViewRig>(QSize(900, 600));
        rig->widget->move(0, 0);
        ASSERT_TRUE(mindmapXWait([&] { return rig->widget->windowHandle() && rig->widget->windowHandle()->isExposed(); }));
        mindmapXDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(rig->widget->winId())});
        ASSERT_TRUE(mindmapXWait([&] { return rig->widget->isActiveWindow(); }));
        rig->widget->setFocus();
        ASSERT_TRUE(mindmapXWait([&] { return rig->view.viewportSize() == QSizeF(rig->target()->size()); }));
        // The root has "a" and "b" on its right, in that order, and "l" on its left. Both tests
        // start from this tree.
        rig->canvas.replaceElements({rootAt("r", {0, 0}), child("a", "r", MindmapNodeSide::right, 0),
                                     child("b", "r", MindmapNodeSide::right, 1), child("l", "r", MindmapNodeSide::left)});
        sync = std::make_unique<MindmapSyncController>(&rig->canvas);
        actions = MindmapActions::of(&rig->canvas);
        // The layout has to run before the history is cleared; otherwise its changes could count
        // as undo steps, and the tests expect exactly one step from their own action.
        actions->relayout("r");
        rig->canvas.history().clear();
        rig->canvas.setTool(QStringLiteral("select"));
        views = new MindmapCanvasViews(rig->widget.get());
        // Fixes scale and offset, so that world positions map to the same pixels in each run.
        rig->view.applyViewport(DocumentViewport{1.0, 0.0, 0.0});
        // Paints at once instead of waiting for the event loop, so the views have been drawn
        // before the first input arrives.
        rig->widget->viewport()->repaint();
    }
    QPoint global(QPointF world) const { return rig->target()->mapToGlobal(rig->view.worldToScreen(world).toPoint()); }
    QPointF centre(const QString &id) const { return rig->canvas.elementById(id)->bounds().center(); }
    // Dereferences without a check, so the id must belong to an existing node.
    MindmapNodeData data(const QString &id) const { return *actions->nodeData(id); }

    std::unique_ptr<CanvasViewRig> rig;
    std::unique_ptr<MindmapSyncController> sync;
    MindmapActions *actions = nullptr;
    MindmapCanvasViews *views = nullptr;
};

TEST_F(MindmapOnX, ANodeDraggedOntoAnotherBecomesItsChildInOneStep) {
    mindmapXMove(global(centre("b")));
    mindmapXDo({QStringLiteral("mousedown"), QStringLiteral("1")});
    // "a" sits to the right of the root, so its outer half is the right one, away from its parent.
    const QPointF target = centre("a") + QPointF(50, 0); // a's outer half
    // Goes in ten equal steps along a straight line, the last one exactly on the target. No events
    // run in between, so "b" keeps its stored place and centre("b") gives the same start each
    // time.
    for (int i = 1; i <= 10; ++i)
        mindmapXMove(global(centre("b") + (target - centre("b")) * (i / 10.0)));
    // Delivers the queued moves and waits for a drop target before the button is released; the
    // dereference below needs the value too.
    ASSERT_TRUE(mindmapXWait([&] { return actions->dragSession().target().has_value(); }));
    EXPECT_EQ(actions->dragSession().target()->parentId, QStringLiteral("a"));
    mindmapXDo({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(mindmapXWait([&] { return data("b").parentId == QStringLiteral("a"); }));
    // The new parent and the layout that follows from it must share one step, so that a single
    // undo takes back the whole drop.
    EXPECT_EQ(rig->canvas.history().undoList().size(), 1u);
    // As a child of "a" on the right side, "b" must come to lie wholly beyond its parent's right
    // edge. The new place is waited for, as it may come later than the new parent.
    ASSERT_TRUE(mindmapXWait([&] { return rig->canvas.elementById("b")->bounds().left > rig->canvas.elementById("a")->bounds().right; }));
    mindmapXDo({QStringLiteral("key"), QStringLiteral("ctrl+z")});
    EXPECT_TRUE(mindmapXWait([&] { return data("b").parentId == QStringLiteral("r"); }));
}

TEST_F(MindmapOnX, ADoubleClickEditsTheTextAndTabAddsAChild) {
    mindmapXMove(global(centre("a")));
    mindmapXDo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                QStringLiteral("80"), QStringLiteral("1")});
    ASSERT_TRUE(mindmapXWait([&] { return actions->editingNodeId() == QStringLiteral("a"); }));
    // The id of the edited node can be set before the field is ready, and typed keys go to
    // whatever has the focus, so both are awaited.
    ASSERT_TRUE(mindmapXWait([&] { return views->editingLayer()->field() && views->editingLayer()->field()->hasFocus(); }));
    mindmapXDo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Plan B")});
    // An exact match shows that the typing replaced the old text instead of adding to it. It also
    // makes sure that all the keys have arrived before Return is sent.
    ASSERT_TRUE(mindmapXWait([&] { return views->editingLayer()->field()->text() == u"Plan B"; }));
    mindmapXDo({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(mindmapXWait([&] { return !actions->editingNodeId(); }));
    EXPECT_EQ(data("a").text, u"Plan B");
    // Opening the editor and typing six characters leave one undo step, not one for each key.
    EXPECT_EQ(rig->canvas.history().undoList().size(), 1u);
    // The node is selected again; Tab adds a child and opens its editor.
    ASSERT_TRUE(mindmapXWait([&] { return rig->canvas.state().selectedIds == QSet<QString>{"a"}; }));
    // The keyboard focus goes back to the canvas widget, so that Tab reaches it.
    rig->widget->setFocus();
    mindmapXDo({QStringLiteral("key"), QStringLiteral("Tab")});
    ASSERT_TRUE(mindmapXWait([&] { return actions->editingNodeId().has_value(); }));
    // The parent tells the new node from "a" itself, whose parent is "r": the editor has opened on
    // a child and not on the selected node again.
    EXPECT_EQ(data(*actions->editingNodeId()).parentId, QStringLiteral("a"));
}

} // namespace
} // namespace zorv::draw
