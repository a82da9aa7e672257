#include "crdt/crdt.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace crdt;

namespace {

struct UndoFixture : ::testing::Test {
    YDoc doc;
    std::shared_ptr<YArray> blocks = doc.getArray();
    std::unique_ptr<UndoManager> um = UndoManager::create(blocks);
    std::int64_t clock = 1'000'000;

    void SetUp() override { um->now = [this] { return clock; }; }

    std::shared_ptr<YMap> block(const QString &text) {
        auto map = std::make_shared<YMap>();
        map->set(QStringLiteral("type"), QStringLiteral("text"));
        map->set(QStringLiteral("text"), YValue(std::make_shared<YText>(text)));
        return map;
    }
    std::shared_ptr<YText> textOf(std::int64_t index) {
        return blocks->get(index).as<YMap>()->get(QStringLiteral("text")).as<YText>();
    }
};

} // namespace

TEST_F(UndoFixture, ChangesWithinTheCaptureTimeoutFormOneStep) {
    blocks->insert(0, {YValue(block(QString()))});
    um->stopCapturing();
    auto text = textOf(0);
    clock += 1000;
    text->insert(0, QStringLiteral("a"));
    clock += 100;
    text->insert(1, QStringLiteral("b"));
    EXPECT_EQ(um->undoStack.size(), 2u);
    um->undo();
    EXPECT_EQ(text->toString(), QString());

    clock += 1000;
    text->insert(0, QStringLiteral("c"));
    clock += 600;
    text->insert(1, QStringLiteral("d"));
    um->undo();
    EXPECT_EQ(text->toString(), QStringLiteral("c"));
    um->undo();
    EXPECT_EQ(text->toString(), QString());
}

TEST_F(UndoFixture, StepsFollowAMonotonicClock) {
    // A clock that starts near zero: a stopped capture still starts a new step.
    clock = 100;
    blocks->insert(0, {1});
    um->stopCapturing();
    clock = 150;
    blocks->insert(1, {2});
    EXPECT_EQ(um->undoStack.size(), 2u);

    // The default clock is the monotonic one, not the wall clock.
    UndoManager fresh({blocks}, [](Item *) { return true; }, {Origin()});
    using namespace std::chrono;
    const auto steady = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(double(fresh.now()), double(steady), 1000.0);
}

TEST_F(UndoFixture, UndoAndRedoOfABlockDeletionRecreateTheMapAndItsEntries) {
    auto original = block(QStringLiteral("hello"));
    blocks->insert(0, {YValue(original), YValue(block(QStringLiteral("second")))});
    um->stopCapturing();
    textOf(0)->format(0, 2, AttributeMap{{QStringLiteral("bold"), true}});
    um->stopCapturing();
    blocks->deleteRange(0, 1);
    EXPECT_EQ(blocks->length, 1);
    um->undo();
    ASSERT_EQ(blocks->length, 2);
    auto recreated = blocks->get(0).as<YMap>();
    EXPECT_NE(recreated.get(), original.get());
    EXPECT_EQ(recreated->toJsonMap(), (zorv::Json{{"type", "text"}, {"text", "hello"}}));
    EXPECT_EQ(deltaToJson(textOf(0)->toDelta()),
              zorv::Json::parse(R"([{"insert":"he","attributes":{"bold":true}},{"insert":"llo"}])"));
    EXPECT_TRUE(um->canRedo());
    um->redo();
    EXPECT_EQ(blocks->length, 1);
    um->undo();
    EXPECT_EQ(blocks->toJsonList(), zorv::Json::parse(R"([{"type":"text","text":"hello"},{"type":"text","text":"second"}])"));
    um->undo(); // the formatting
    EXPECT_EQ(deltaToJson(textOf(0)->toDelta()), zorv::Json::parse(R"([{"insert":"hello"}])"));
}

TEST_F(UndoFixture, EditAfterUndoClearsRedoAndKeepFlags) {
    blocks->insert(0, {QStringLiteral("a")});
    Item *a = blocks->start;
    um->undo();
    EXPECT_TRUE(a->deleted());
    EXPECT_TRUE(a->keep());
    EXPECT_TRUE(um->canRedo());
    bool cleared = false;
    um->stackClearedListeners.push_back([&](bool undoCleared, bool redoCleared) { cleared = !undoCleared && redoCleared; });
    blocks->insert(0, {QStringLiteral("b")});
    EXPECT_FALSE(um->canRedo());
    EXPECT_FALSE(a->keep());
    EXPECT_TRUE(cleared);
}

TEST_F(UndoFixture, StepsThatChangeNothingAreDropped) {
    blocks->insert(0, {QStringLiteral("a")});
    doc.transact([&](Transaction &) { blocks->deleteRange(0, 1); }, Origin("remote"));
    EXPECT_EQ(um->undoStack.size(), 1u);
    um->undo();
    EXPECT_FALSE(um->canUndo());
    EXPECT_FALSE(um->canRedo());
    EXPECT_EQ(blocks->length, 0);
}

TEST_F(UndoFixture, UntrackedOriginsAreNotRecorded) {
    doc.transact([&](Transaction &) { blocks->insert(0, {1}); }, Origin("remote"));
    EXPECT_FALSE(um->canUndo());
    // A class entry tracks every object origin of that class.
    struct Peer {
        virtual ~Peer() = default;
    } peer;
    um->trackedOrigins.push_back(Origin::classOf<Peer>());
    doc.transact([&](Transaction &) { blocks->insert(0, {2}); }, Origin::of(&peer));
    EXPECT_TRUE(um->canUndo());
}

TEST_F(UndoFixture, StackListenersSeeOperationTypes) {
    std::vector<std::string> calls;
    um->stackItemAddedListeners.push_back([&](const StackEventArgs &e) {
        calls.push_back(e.type == OperationType::undo ? "added-undo" : "added-redo");
    });
    um->stackItemUpdatedListeners.push_back([&](const StackEventArgs &) { calls.push_back("updated"); });
    um->stackItemPoppedListeners.push_back([&](const StackEventArgs &e) {
        calls.push_back(e.type == OperationType::undo ? "popped-undo" : "popped-redo");
    });
    blocks->insert(0, {1});
    blocks->insert(1, {2});
    um->undo();
    um->redo();
    EXPECT_EQ(calls, (std::vector<std::string>{"added-undo", "updated", "added-redo", "popped-undo", "added-undo",
                                               "popped-redo"}));
    EXPECT_EQ(blocks->toJsonList(), (zorv::Json{1, 2}));
}

TEST_F(UndoFixture, RedoChainIntoCollectedStructDoesNotCrash) {
    blocks->insert(0, {QStringLiteral("x"), QStringLiteral("y")});
    um->stopCapturing();
    blocks->insert(2, {YValue(block(QStringLiteral("abc")))});
    auto nestedText = textOf(2);
    ID collectedId = nestedText->start->id;
    auto position = RelativePosition::fromTypeIndex(*nestedText, 1);
    um->stopCapturing();
    blocks->deleteRange(0, 1); // "x", kept for undo
    Item *x = blocks->start;
    ASSERT_TRUE(x->deleted());
    // Someone else removes the block: nothing keeps it, so its content is collected.
    doc.transact([&](Transaction &) { blocks->deleteRange(1, 1); }, Origin("remote"));
    ASSERT_TRUE(doc.store.getItem(collectedId)->isGC());
    EXPECT_FALSE(AbsolutePosition::tryCreateFromRelativePosition(position, doc).has_value());

    // A redo chain that ends in the collected struct.
    x->redone = collectedId;
    EXPECT_EQ(doc.store.followRedone(x->id).item, nullptr);
    auto xPosition = RelativePosition::fromTypeIndex(*blocks, 0);
    EXPECT_NO_THROW(um->undo());
    EXPECT_NO_THROW(um->undo());
    EXPECT_EQ(blocks->length, 0);
    EXPECT_NO_THROW(AbsolutePosition::tryCreateFromRelativePosition(xPosition, doc));
}

TEST_F(UndoFixture, SecondManagerDoesNotDisconnectTheFirst) {
    auto other = doc.get<YArray>(QStringLiteral("other"));
    {
        auto second = UndoManager::create(other);
        blocks->insert(0, {1});
        other->insert(0, {2});
        EXPECT_TRUE(um->canUndo());
        EXPECT_TRUE(second->canUndo());
        second->undo();
        EXPECT_EQ(other->length, 0);
        EXPECT_EQ(blocks->length, 1);
    }
    // The first keeps recording after the second is gone.
    um->stopCapturing();
    blocks->insert(1, {3});
    um->undo();
    EXPECT_EQ(blocks->toJsonList(), (zorv::Json{1}));
    um->undo();
    EXPECT_EQ(blocks->length, 0);
}

TEST_F(UndoFixture, LargeStepUndoesAndRedoes) {
    doc.transact([&](Transaction &) {
        for (int i = 0; i < 200; ++i)
            blocks->insert(i, {YValue(block(QStringLiteral("line %1").arg(i)))});
    });
    um->stopCapturing();
    doc.transact([&](Transaction &) { blocks->deleteRange(0, 200); });
    um->undo();
    ASSERT_EQ(blocks->length, 200);
    EXPECT_EQ(textOf(199)->toString(), QStringLiteral("line 199"));
    um->redo();
    EXPECT_EQ(blocks->length, 0);
}

TEST(UndoManagerLifetime, ManagerAndTypesMayOutliveTheDocument) {
    auto doc = std::make_unique<YDoc>();
    auto blocks = doc->getArray();
    auto block = std::make_shared<YMap>();
    auto text = std::make_shared<YText>(QStringLiteral("abc"));
    block->set(QStringLiteral("text"), YValue(text));
    blocks->insert(0, {YValue(block)});
    auto um = UndoManager::create(blocks);
    doc.reset();
    EXPECT_EQ(text->toString(), QString());
    EXPECT_EQ(blocks->length, 0);
    EXPECT_TRUE(block->toJsonMap().empty());
    um.reset();
}
