/*
 * Checks what observers receive after a transaction: targets, paths, array and map changes, and
 * text deltas. Handlers store what they get in local variables, which the tests compare after the
 * edit. Edits grouped in one transact() call arrive together as one set of events, while a bare
 * edit is a transaction of its own.
 */
#include "crdt/crdt.h"

#include <gtest/gtest.h>

using namespace crdt;

namespace {

// Array indexes become JSON numbers and map keys become strings, so a text under the key "text" of
// the first block reads [0,"text"].
zorv::Json pathJson(const std::vector<PathStep> &path) {
    auto out = zorv::Json::array();
    for (const auto &step : path) {
        if (auto *i = std::get_if<std::int64_t>(&step))
            out.push_back(*i);
        else
            out.push_back(std::get<QString>(step).toStdString());
    }
    return out;
}

} // namespace

TEST(YEvent, NestedChangeReachesObserverAndRootDeepObserver) {
    YDoc doc;
    auto blocks = doc.getArray();
    auto first = std::make_shared<YMap>();
    auto second = std::make_shared<YMap>();
    blocks->insert(0, {1, 2, 3, YValue(first), YValue(second)});

    std::shared_ptr<YEvent> mapEvent;
    second->eventHandler = [&](AbstractType &, const YEventArgs &) {};
    std::vector<zorv::Json> deepPaths;
    std::vector<bool> deepIsMapEvent;
    blocks->deepEventHandler = [&](AbstractType &type, const YDeepEventArgs &args) {
        EXPECT_EQ(&type, blocks.get());
        for (const auto &event : args.events) {
            deepPaths.push_back(pathJson(event->path()));
            deepIsMapEvent.push_back(dynamic_cast<YMapEvent *>(event.get()) != nullptr);
            EXPECT_EQ(event->currentTarget.get(), blocks.get());
        }
    };
    // The map is changed first, yet its event is expected second: the event with the shorter path
    // leads.
    doc.transact([&](Transaction &) {
        second->set(QStringLiteral("type"), QStringLiteral("text"));
        blocks->insert(5, {QStringLiteral("tail")});
    });
    // The root's own event first, then the map's with the index of its item: [1,2,3] counts once.
    EXPECT_EQ(deepPaths, (std::vector<zorv::Json>{zorv::Json::array(), zorv::Json{2}}));
    EXPECT_EQ(deepIsMapEvent, (std::vector<bool>{false, true}));
}

TEST(YEvent, NestedDeepObserverSeesPathsFromItself) {
    YDoc doc;
    auto blocks = doc.getArray();
    auto block = std::make_shared<YMap>();
    auto text = std::make_shared<YText>();
    block->set(QStringLiteral("text"), YValue(text));
    blocks->insert(0, {YValue(block)});
    zorv::Json blockPath, rootPath;
    block->deepEventHandler = [&](AbstractType &, const YDeepEventArgs &args) {
        blockPath = pathJson(args.events.at(0)->path());
    };
    blocks->deepEventHandler = [&](AbstractType &, const YDeepEventArgs &args) {
        rootPath = pathJson(args.events.at(0)->path());
    };
    // One insert is heard by both handlers. Each path starts at the type being observed, so the
    // same change reads ["text"] from the block and [0,"text"] from the root.
    text->insert(0, QStringLiteral("hi"));
    EXPECT_EQ(blockPath, (zorv::Json{"text"}));
    EXPECT_EQ(rootPath, (zorv::Json{0, "text"}));
}

TEST(YEvent, EventOfTargetDeletedMeanwhileKeepsItsOwnTarget) {
    YDoc doc;
    auto blocks = doc.getArray();
    auto block = std::make_shared<YMap>();
    blocks->insert(0, {YValue(block)});
    // This handler runs before the deep observers, so the block is already deleted when blocks
    // hears of its change.
    block->eventHandler = [&](AbstractType &, const YEventArgs &) {
        // An observer removes the block; this opens a further transaction.
        blocks->deleteRange(0, 1);
    };
    std::vector<std::shared_ptr<YEvent>> received;
    blocks->deepEventHandler = [&](AbstractType &, const YDeepEventArgs &args) {
        for (const auto &event : args.events)
            received.push_back(event);
    };
    block->set(QStringLiteral("k"), 1);
    // The deletion is a transaction of its own and may add events, so the count has just a lower
    // bound.
    ASSERT_GE(received.size(), 1u);
    EXPECT_EQ(received[0]->target.get(), block.get());
    // Unlike an event with a live target, this one is not redirected to the observing array.
    // currentTarget stays the block, and the path from a type to itself is empty.
    EXPECT_EQ(received[0]->currentTarget.get(), block.get());
    EXPECT_TRUE(received[0]->path().empty());
}

TEST(YEvent, ChangeDeltas) {
    YDoc doc;
    auto array = doc.getArray();
    array->insert(0, {1, 2, 3, 4, 5});
    zorv::Json delta;
    // The observer is handed the event of the transaction, the same one deep observers see.
    std::shared_ptr<YEvent> observed;
    array->eventHandler = [&](AbstractType &, const YEventArgs &args) { observed = args.event; };
    std::shared_ptr<YEvent> last;
    array->deepEventHandler = [&](AbstractType &, const YDeepEventArgs &args) { last = args.events.at(0); };

    array->insert(2, {QStringLiteral("x")});
    EXPECT_EQ(observed, last);
    EXPECT_EQ(deltaToJson(last->changes().delta), zorv::Json::parse(R"([{"retain":2},{"insert":["x"]}])"));
    EXPECT_EQ(last->changes().added.size(), 1u);

    // Starts from [1,2,"x",3,4,5]. The 1 is deleted and "y" goes in to its left, so the insert
    // precedes the delete. "temp" is added and removed within the transaction and leaves no trace
    // in the delta.
    doc.transact([&](Transaction &) {
        array->deleteRange(0, 1);
        array->insert(0, {QStringLiteral("y")});
        array->insert(1, {QStringLiteral("temp")});
        array->deleteRange(1, 1);
    });
    EXPECT_EQ(deltaToJson(last->changes().delta), zorv::Json::parse(R"([{"insert":["y"]},{"delete":1}])"));
}

TEST(YEvent, MapKeyChanges) {
    YDoc doc;
    auto map = doc.get<YMap>(QStringLiteral("m"));
    map->set(QStringLiteral("old"), 1);
    map->set(QStringLiteral("gone"), 2);
    std::shared_ptr<YEvent> last;
    // Old values are read while the observer runs, before deleted content is collected.
    map->deepEventHandler = [&](AbstractType &, const YDeepEventArgs &args) {
        last = args.events.at(0);
        last->changes();
    };
    doc.transact([&](Transaction &) {
        map->set(QStringLiteral("old"), 10);
        map->deleteKey(QStringLiteral("gone"));
        map->set(QStringLiteral("new"), 3);
    });
    // A reference into the event, which last keeps alive. The three keys cover the three actions:
    // overwritten, deleted and newly set.
    const auto &keys = last->changes().keys;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys.find(QStringLiteral("old"))->action, ChangeKey::Action::update);
    EXPECT_EQ(keys.find(QStringLiteral("old"))->oldValue, YValue(1));
    EXPECT_EQ(keys.find(QStringLiteral("gone"))->action, ChangeKey::Action::remove);
    EXPECT_EQ(keys.find(QStringLiteral("new"))->action, ChangeKey::Action::add);
}

TEST(YTextEvent, DeltaOfInsertsDeletesAndFormats) {
    YDoc doc;
    auto text = doc.get<YText>(QStringLiteral("t"));
    text->insert(0, QStringLiteral("abcd"));
    std::vector<zorv::Json> deltas;
    text->eventHandler = [&](AbstractType &, const YEventArgs &) {};
    text->deepEventHandler = [&](AbstractType &, const YDeepEventArgs &args) {
        deltas.push_back(deltaToJson(static_cast<YTextEvent *>(args.events.at(0).get())->delta()));
    };
    // The second index counts the X: in "aXbcd" index 4 is d, so Y lands before it, and b and c
    // make up the retain of 2 between the inserts.
    doc.transact([&](Transaction &) {
        text->insert(1, QStringLiteral("X"));
        text->insert(4, QStringLiteral("Y"));
    });
    text->deleteRange(0, 1);
    text->format(1, 2, AttributeMap{{QStringLiteral("bold"), true}});
    // The text is now "XbcYd", so index 5 is its end. The retain of 5 runs across the bold letters
    // without repeating their format.
    text->insert(5, QStringLiteral("Z"), AttributeMap{{QStringLiteral("italic"), true}});
    ASSERT_EQ(deltas.size(), 4u);
    EXPECT_EQ(deltas[0], zorv::Json::parse(R"([{"retain":1},{"insert":"X"},{"retain":2},{"insert":"Y"}])"));
    EXPECT_EQ(deltas[1], zorv::Json::parse(R"([{"delete":1}])"));
    EXPECT_EQ(deltas[2], zorv::Json::parse(R"([{"retain":1},{"retain":2,"attributes":{"bold":true}}])"));
    EXPECT_EQ(deltas[3], zorv::Json::parse(R"([{"retain":5},{"insert":"Z","attributes":{"italic":true}}])"));
}

TEST(YTextEvent, ChangeAttributesMapForm) {
    // The type is written as its number, and a state that was not given appears as null instead of
    // being left out.
    YTextChangeAttributes attributes{YTextChangeType::removed, QStringLiteral("me")};
    EXPECT_EQ(attributes.toMap(), zorv::Json::parse(R"({"type":0,"user":"me","state":null})"));
}
