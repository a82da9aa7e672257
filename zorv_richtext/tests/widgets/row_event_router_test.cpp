// Row events between rebuilds: a press, the hover and the key focus move to the node that
// replaces a row's node, and an unmounted node gets nothing more.
#include "widgets/row/row_event_router.h"

#include <gtest/gtest.h>

namespace zorv::richtext {
namespace {

class CountingNode final : public BlockRenderNode {
public:
    double layout(double width) override {
        box()->setSize(QSizeF(width, 100));
        return 100;
    }
    void paint(QPainter &, const QRectF &) const override {}
    bool pointerEvent(const RowPointerEvent &event) override {
        ++pointerEvents;
        last = event;
        return true;
    }
    void hoverEvent(const RowHoverEvent &event) override { hoverKinds.push_back(event.kind); }
    bool keyEvent(const RowKeyEvent &) override { return ++keys, true; }
    int pointerEvents = 0;
    int keys = 0;
    RowPointerEvent last;
    std::vector<RowHoverEvent::Kind> hoverKinds;
};

class RouterHost final : public RenderNodeHost {
public:
    explicit RouterHost(RowEventRouter &router) : router(router) {}
    void repaintBox(const RenderBox &, const QRectF &) override {}
    void addPostFrameCallback(std::function<void()>) override {}
    void requestKeyFocus(BlockRenderNode &node) override { router.requestKeyFocus(node); }
    void releaseKeyFocus(BlockRenderNode &node) override { router.releaseKeyFocus(node); }
    void nodeMounted(BlockRenderNode &node, BlockRenderNode *previous) override { router.nodeMounted(node, previous); }
    void nodeUnmounted(BlockRenderNode &node) override { router.nodeUnmounted(node); }
    RowEventRouter &router;
};

RowPointerEvent pointerAt(RowPointerEvent::Kind kind, QPointF global) {
    RowPointerEvent event;
    event.kind = kind;
    event.pointer = 7;
    event.buttons = kind == RowPointerEvent::Kind::up ? Qt::NoButton : Qt::LeftButton;
    event.globalPosition = global;
    return event;
}

TEST(RowEventRouter, APressHoverAndKeysFollowTheRowToItsRebuiltNode) {
    BlockRenderNode *under = nullptr;
    RowEventRouter router([&](const QPointF &) { return under; });
    RouterHost host(router);
    auto first = std::make_unique<CountingNode>();
    first->box()->setRootTransform([] { return std::optional<QTransform>(QTransform::fromTranslate(10, 200)); });
    first->mount(host, nullptr);
    first->layout(300);
    under = first.get();

    ASSERT_TRUE(router.pointer(pointerAt(RowPointerEvent::Kind::down, QPointF(50, 250))));
    EXPECT_EQ(first->last.localPosition, QPointF(40, 50));
    router.hoverMove(QPointF(50, 250));
    router.requestKeyFocus(*first);

    // The row is rebuilt mid-press: the new node takes over the press, the hover and the keys.
    auto second = std::make_unique<CountingNode>();
    second->box()->setRootTransform([] { return std::optional<QTransform>(QTransform::fromTranslate(10, 200)); });
    second->mount(host, first.get());
    second->layout(300);
    first->unmount();
    under = second.get();
    EXPECT_EQ(router.pointerOwner(7), second.get());
    EXPECT_EQ(router.keyFocus(), second.get());
    EXPECT_EQ(router.hovered(), second.get());
    // The move and the release reach it, even outside its box.
    under = nullptr;
    EXPECT_TRUE(router.pointer(pointerAt(RowPointerEvent::Kind::move, QPointF(50, 900))));
    EXPECT_EQ(second->last.localPosition, QPointF(40, 700));
    EXPECT_TRUE(router.pointer(pointerAt(RowPointerEvent::Kind::up, QPointF(50, 900))));
    EXPECT_EQ(first->pointerEvents, 1);
    EXPECT_EQ(second->pointerEvents, 2);
    EXPECT_EQ(router.pointerOwner(7), nullptr);
    EXPECT_TRUE(router.key(RowKeyEvent{Qt::Key_A, {}, QStringLiteral("a"), false}));
    EXPECT_EQ(second->keys, 1);
    // Leaving the rows ends the hover with an exit.
    router.hoverMove(QPointF(0, 0));
    EXPECT_EQ(second->hoverKinds.back(), RowHoverEvent::Kind::exit);

    // An unmounted node loses its press and the keys.
    under = second.get();
    router.pointer(pointerAt(RowPointerEvent::Kind::down, QPointF(50, 250)));
    second->unmount();
    EXPECT_EQ(router.pointerOwner(7), nullptr);
    EXPECT_EQ(router.keyFocus(), nullptr);
    EXPECT_FALSE(router.pointer(pointerAt(RowPointerEvent::Kind::up, QPointF(50, 250))));
    EXPECT_FALSE(router.key(RowKeyEvent{Qt::Key_A, {}, QStringLiteral("a"), false}));
}

TEST(RowEventRouter, APressElsewhereTakesTheKeysBack) {
    CountingNode a;
    BlockRenderNode *under = &a;
    RowEventRouter router([&](const QPointF &) { return under; });
    router.requestKeyFocus(a);
    router.pointer(pointerAt(RowPointerEvent::Kind::down, {}));
    EXPECT_EQ(router.keyFocus(), &a);
    under = nullptr;
    router.pointer(pointerAt(RowPointerEvent::Kind::down, {}));
    EXPECT_EQ(router.keyFocus(), nullptr);
    // No row under a wheel step: nothing claims it.
    EXPECT_FALSE(router.wheel(RowWheelEvent{}));
}

} // namespace
} // namespace zorv::richtext
