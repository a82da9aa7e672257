// The tool manager and the brush: registration order, activation, shape tools made on demand.
#include "canvas_fixtures.h"

#include "zorv_draw/tools/shape_tool.h"

#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;

// Keeps the order of the manager's list, so comparing the result checks the order of registration
// as well as which ids are present.
QStringList toolIds(const ToolManager &m) {
    QStringList ids;
    for (const CanvasToolPtr &t : m.tools())
        ids << t->id();
    return ids;
}

// Each case starts from a manager holding "a" (active) and "b" and counts what one step does.
TEST(ToolManager, RegistrationAndActivationTable) {
    CanvasController controller;
    {
        // An empty manager: no tools, no active tool, every event answered with none, the default
        // brush (no colour of its own).
        ToolManager empty;
        EXPECT_TRUE(empty.tools().isEmpty());
        EXPECT_FALSE(empty.activeTool());
        EXPECT_TRUE(std::holds_alternative<ToolResultNone>(empty.dispatch(downAt({1, 1}), controller)));
        EXPECT_TRUE(std::holds_alternative<ToolResultNone>(empty.dispatch(upAt({1, 1}), controller)));
        // There is no value to compare: with no active tool the call just has to return.
        empty.cancelActiveTool(controller);
        EXPECT_EQ(empty.brushSettings(), (BrushSettings{StyleColor(), 2.0, 1.0, std::nullopt}));
    }
    struct Case {
        const char *what;
        std::function<void(ToolManager &, ScriptedTool &a, ScriptedTool &b)> step;
        QStringList ids;
        QString active;
        // Counts the signals of the step alone, because the counter is connected after "a" and "b"
        // have been registered.
        int notifications;
        int aDeactivations;
        // Zero unless a row says otherwise; the row that goes from "b" back to the star is the one
        // that deactivates "b".
        int bDeactivations = 0;
    };
    // A shape tool made on demand costs two notifications, one more than a switch to a registered
    // tool, while an unknown id or the id already active costs none. Replacing "a" notifies once
    // but leaves the old object's deactivation count at 0.
    const Case cases[] = {
        {"first registered stays active", [](ToolManager &, ScriptedTool &, ScriptedTool &) {}, {"a", "b"}, "a", 0, 0},
        {"replacing keeps the order",
         [](ToolManager &m, ScriptedTool &, ScriptedTool &) { m.registerTool(std::make_shared<ScriptedTool>("a")); },
         {"a", "b"}, "a", 1, 0},
        {"activating the active id", [&](ToolManager &m, ScriptedTool &, ScriptedTool &) { m.setActiveTool("a", controller); },
         {"a", "b"}, "a", 0, 0},
        {"another id", [&](ToolManager &m, ScriptedTool &, ScriptedTool &) { m.setActiveTool("b", controller); },
         {"a", "b"}, "b", 1, 1},
        {"shape:star registers once", [&](ToolManager &m, ScriptedTool &, ScriptedTool &) { m.setActiveTool("shape:star", controller); },
         {"a", "b", "shape:star"}, "shape:star", 2, 1},
        {"shape:star again after another",
         [&](ToolManager &m, ScriptedTool &, ScriptedTool &) {
             // The first use of the star gives two signals, the switch to "b" one, and the return
             // to the star, registered by then, one more: 4 in all. The first step deactivates "a"
             // and the last one "b", once each.
             m.setActiveTool("shape:star", controller);
             m.setActiveTool("b", controller);
             m.setActiveTool("shape:star", controller);
         },
         {"a", "b", "shape:star"}, "shape:star", 4, 1, 1},
        {"shape: alone", [&](ToolManager &m, ScriptedTool &, ScriptedTool &) { m.setActiveTool("shape:", controller); },
         {"a", "b", "shape:"}, "shape:", 2, 1},
        {"unknown id", [&](ToolManager &m, ScriptedTool &, ScriptedTool &) { m.setActiveTool("nothing", controller); },
         {"a", "b"}, "a", 0, 0},
        {"equal brush still notifies",
         [](ToolManager &m, ScriptedTool &, ScriptedTool &) { m.updateBrushSettings(m.brushSettings()); }, {"a", "b"}, "a", 1, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ToolManager m;
        // The test holds its own shared pointers, so the counters of the first "a" can still be
        // read after a step has registered another tool under that id.
        auto a = std::make_shared<ScriptedTool>("a");
        auto b = std::make_shared<ScriptedTool>("b");
        m.registerTool(a);
        m.registerTool(b);
        int notifications = 0;
        QObject::connect(&m, &ToolManager::changed, [&] { ++notifications; });
        k.step(m, *a, *b);
        EXPECT_EQ(toolIds(m), k.ids);
        // Guards the dereference that follows. A failure here is fatal and leaves the whole test,
        // so later rows are not run.
        ASSERT_TRUE(m.activeTool());
        EXPECT_EQ(m.activeTool()->id(), k.active);
        EXPECT_EQ(notifications, k.notifications);
        EXPECT_EQ(a->deactivations, k.aDeactivations);
        EXPECT_EQ(b->deactivations, k.bDeactivations);
        if (k.active.startsWith(u"shape:")) {
            auto *shape = dynamic_cast<ShapeTool *>(m.activeTool());
            ASSERT_TRUE(shape);
            // The prefix "shape:" has six characters, so "shape:star" must give the key "star" and
            // "shape:" alone an empty key.
            EXPECT_EQ(shape->shapeKey(), k.active.mid(6));
            EXPECT_EQ(shape->name(), k.active.mid(6));
            EXPECT_TRUE(shape->properties().empty());
        }
    }
}

// Two lookups are told apart here: activeTool() keeps giving the object that was activated, while
// tool() finds the one now registered under the id. They differ from the replacement until the id
// is activated anew.
TEST(ToolManager, AReplacedActiveToolStaysInUseUntilActivatedAgain) {
    CanvasController controller;
    ToolManager m;
    auto old = std::make_shared<ScriptedTool>("text");
    m.registerTool(std::make_shared<ScriptedTool>("select"));
    m.registerTool(old);
    m.setActiveTool("text", controller);
    auto replacement = std::make_shared<ScriptedTool>("text");
    m.registerTool(replacement);
    EXPECT_EQ(m.activeTool(), old.get());
    EXPECT_EQ(m.tool("text"), replacement);
    m.dispatch(downAt({0, 0}), controller);
    EXPECT_EQ(old->events.size(), 1);
    // Leaving for "select" makes the next call a real change of id, which is what brings the
    // replacement into use.
    m.setActiveTool("select", controller);
    m.setActiveTool("text", controller);
    EXPECT_EQ(m.activeTool(), replacement.get());
    m.cancelActiveTool(controller);
    EXPECT_EQ(replacement->cancels, 1);
}

TEST(BrushSettings, CopyWithKeepsWhatItIsNotGivenAndStylesFollowTheBrush) {
    const BrushSettings filled{0xFF112233u, 5.0, 1.0, 0xFF00FF00u};
    // The third argument is the opacity: it goes from 1.0 to 0.5, and an argument given as nullopt
    // keeps the present value.
    const BrushSettings half = filled.copyWith(std::nullopt, std::nullopt, 0.5);
    EXPECT_EQ(half, (BrushSettings{0xFF112233u, 5.0, 0.5, 0xFF00FF00u}));
    EXPECT_EQ(half.copyWith(0xFFFF0000u).fillColor, 0xFF00FF00u) << "no fill given keeps the fill";
    // The second argument of copyWith is not the width, though width comes second in the braces
    // above; the width stays 5.0.
    EXPECT_EQ(half.copyWith(std::nullopt, 0xFF0000FFu).width, 5.0);

    EXPECT_FALSE(BrushSettings().fillStyle());
    const PaintStyle stroke = half.strokeStyle();
    EXPECT_EQ(stroke.color, 0xFF112233u);
    EXPECT_EQ(stroke.strokeWidth, 5.0);
    // The opacity travels beside the colour and is not multiplied into it: the colour keeps its
    // alpha of 0xFF.
    EXPECT_EQ(stroke.opacity, 0.5);
    EXPECT_EQ(stroke.strokeJoin, StrokeJoin::round);
    EXPECT_EQ(stroke.paintingStyle, PaintingStyle::stroke);
    ASSERT_TRUE(half.fillStyle());
    EXPECT_EQ(half.fillStyle()->color, 0xFF00FF00u);
    // The fill takes the brush's opacity but not its width: 0.0 here against 5.0 for the stroke.
    EXPECT_EQ(half.fillStyle()->strokeWidth, 0.0);
    EXPECT_EQ(half.fillStyle()->opacity, 0.5);
    EXPECT_EQ(half.fillStyle()->paintingStyle, PaintingStyle::fill);
}

} // namespace
} // namespace zorv::draw
