// The text's position cache changes no result and no byte of an update: random edits on
// a text that remembers walk states must match, update by update, the same edits on a
// text that walks from its first item every time.
#include "crdt/crdt.h"

#include <gtest/gtest.h>

#include <random>

using namespace crdt;

namespace {

// One document with undo. The two replicas of a test never exchange updates; they share a clientId
// and get the same edits, so their updates can be compared byte by byte. The update observer
// captures this, so a replica must not be moved.
struct Replica {
    std::shared_ptr<YDoc> doc = std::make_shared<YDoc>();
    std::shared_ptr<YArray> blocks;
    std::shared_ptr<YText> text;
    std::unique_ptr<UndoManager> um;
    std::vector<QByteArray> updates;

    // The undo manager and the update observer are attached after the block is in place, so undo
    // does not take back the block itself and updates starts with the first edit.
    explicit Replica(std::int64_t *clock) {
        doc->clientId = 7;
        blocks = doc->getArray();
        auto block = std::make_shared<YMap>();
        text = std::make_shared<YText>();
        block->set(QStringLiteral("text"), YValue(text));
        blocks->insert(0, {YValue(block)});
        um = UndoManager::create(blocks);
        // Time comes from a counter shared by both replicas, so undo steps that depend on time are
        // cut alike in both. The counter must outlive the replica.
        um->now = [clock] { return *clock; };
        doc->onUpdateV2(this, [this](const QByteArray &update, const Origin &, Transaction &) { updates.push_back(update); });
    }
};

class EditScript {
public:
    explicit EditScript(unsigned seed) : random_(seed) {}

    // One random edit, applied the same way to every replica.
    std::function<void(Replica &)> next(std::int64_t length) {
        // The draws happen here once per step, and the returned function captures their results by
        // value; drawing inside it would give the second replica a different edit. Out of 100
        // there are 45 text inserts, 7 embeds, 18 deletes, 12 formats, 6 deltas, 5 undos, 3 redos
        // and 4 calls that end an undo group.
        const int kind = pick(100);
        const std::int64_t index = pick(int(length) + 1);
        // Not cut to fit: index may equal length, and index + span may pass the end.
        const std::int64_t span = 1 + pick(6);
        if (kind < 45) {
            QString str;
            // Picks single UTF-16 units, the last two being the halves of the emoji, so a string
            // can hold a lone surrogate.
            for (int i = 0, n = 1 + pick(3); i < n; ++i)
                str += QChar(u"abcdé😀"[pick(7)]);
            auto attributes = maybeAttributes();
            return [=](Replica &r) { r.text->insert(index, str, attributes); };
        }
        if (kind < 52) {
            auto attributes = maybeAttributes();
            return [=](Replica &r) { r.text->insertEmbed(index, YValue(zorv::Json{{"itemType", "formula"}}), attributes); };
        }
        if (kind < 70)
            return [=](Replica &r) { r.text->deleteRange(index, span); };
        if (kind < 82) {
            auto attributes = someAttributes();
            const std::int64_t range = 1 + pick(40);
            return [=](Replica &r) { r.text->format(index, range, attributes); };
        }
        if (kind < 88) {
            // A retain of 0 and a delete of 0 can both occur here.
            std::vector<Delta> delta = {Delta::makeRetain(index),
                                        Delta::makeInsert(YValue(QStringLiteral("Δ")), someAttributes()),
                                        Delta::makeDelete(pick(2))};
            return [=](Replica &r) { r.text->applyDelta(delta); };
        }
        if (kind < 93)
            return [](Replica &r) { r.um->undo(); };
        if (kind < 96)
            return [](Replica &r) { r.um->redo(); };
        return [](Replica &r) { r.um->stopCapturing(); };
    }

private:
    // Gives 0 to n - 1. n must be above zero, which length + 1 ensures for an empty text.
    int pick(int n) { return int(random_() % std::uint32_t(n)); }
    // Makes one or two settings; a key can come up twice, and the later value then stands. One of
    // the three values is the empty YValue.
    AttributeMap someAttributes() {
        static const char *keys[] = {"bold", "italic", "color"};
        AttributeMap attributes;
        for (int i = 0, n = 1 + pick(2); i < n; ++i) {
            const int value = pick(3);
            attributes.set(QString::fromLatin1(keys[pick(3)]), value == 0 ? YValue() : value == 1 ? YValue(true) : YValue(42));
        }
        return attributes;
    }
    std::optional<AttributeMap> maybeAttributes() {
        if (pick(3) == 0)
            return std::nullopt;
        return someAttributes();
    }
    std::mt19937 random_;
};

} // namespace

TEST(PositionCache, RandomEditsWriteTheSameUpdatesAsWalksFromTheStart) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::int64_t clock = 1'000'000;
        Replica cached(&clock);
        Replica walking(&clock);
        EditScript script(seed);
        bool cacheUsed = false;
        for (int step = 0; step < 1500; ++step) {
            auto edit = script.next(cached.text->length);
            clock += 100;
            // Cleared before each edit, since the previous one may have left a cache behind;
            // otherwise the reference would take the same shortcut as the replica under test.
            walking.text->clearPositionCache();
            edit(cached);
            edit(walking);
            // Without this flag the test would pass just as well if nothing were ever cached.
            cacheUsed = cacheUsed || cached.text->positionCache() != nullptr;
            ASSERT_EQ(cached.updates, walking.updates) << "step " << step;
            ASSERT_EQ(deltaToJson(cached.text->toDelta()), deltaToJson(walking.text->toDelta())) << "step " << step;
            ASSERT_EQ(cached.text->length, walking.text->length);
        }
        EXPECT_TRUE(cacheUsed);
        // Checks that the random edits built a long list of structs, where a cache has work to do.
        EXPECT_GT(cached.doc->store.structCount(), 300u);
    }
}

TEST(PositionCache, FindsPositionsInALongSplitText) {
    // Many separate items (every other character bold), then edits far from the start.
    YDoc doc;
    auto text = doc.get<YText>(QStringLiteral("t"));
    QString expected;
    for (int i = 0; i < 400; ++i) {
        // Odd characters pass an empty bold value, so bold ends after each even one and neighbours
        // do not merge.
        text->insert(i, QStringLiteral("x"), AttributeMap{{QStringLiteral("bold"), i % 2 == 0 ? YValue(true) : YValue()}});
        expected += QLatin1Char('x');
    }
    // The indexes jump between the ends and also step from 200 to 201, right behind the y just
    // inserted, so remembered positions are tried far off, close by and after the list has
    // changed.
    for (std::int64_t index : {399, 200, 201, 5, 398, 250}) {
        text->insert(index, QStringLiteral("y"));
        expected.insert(index, QLatin1Char('y'));
        ASSERT_EQ(text->toString(), expected) << index;
    }
    text->deleteRange(300, 10);
    expected.remove(300, 10);
    text->format(100, 50, AttributeMap{{QStringLiteral("italic"), true}});
    EXPECT_EQ(text->toString(), expected);
    auto delta = text->toDelta();
    std::int64_t italic = 0;
    // The alternating bold cuts the italic range into many runs, so their sizes are added up.
    for (const auto &op : delta)
        if (op.attributes && op.attributes->contains(QStringLiteral("italic")))
            italic += op.insert->toString().size();
    EXPECT_EQ(italic, 50);
}

namespace {

// The change delta of an array event by a walk over every item of the list.
zorv::Json walkedDelta(YEvent &event) {
    // Reference for changes().delta. An old item deleted now is a delete, a live new one an
    // insert, a live old one a retain. Items added and deleted in the same transaction, or deleted
    // earlier, are skipped.
    std::vector<Delta> delta;
    for (Item *item = event.target->start; item; item = item->right) {
        Delta op;
        if (item->deleted() && event.deletes(item) && !event.adds(item))
            op = Delta::makeDelete(item->length);
        else if (!item->deleted() && event.adds(item))
            op = Delta::makeInsert(YValue::list(item->content->getContent()));
        else if (!item->deleted())
            op = Delta::makeRetain(item->length);
        else
            continue;
        // Neighbouring steps of one kind are joined, so retains of 2 and 3 become 5 however the
        // items are split. last points into delta and is used before push_back can move the
        // elements.
        Delta *last = delta.empty() ? nullptr : &delta.back();
        if (last && op.retain && last->retain)
            *last->retain += *op.retain;
        else if (last && op.deleteCount && last->deleteCount)
            *last->deleteCount += *op.deleteCount;
        else if (last && op.insert && last->insert) {
            YValueList merged = *last->insert->list();
            const auto more = *op.insert->list();
            merged.insert(merged.end(), more.begin(), more.end());
            last->insert = YValue::list(std::move(merged));
        } else
            delta.push_back(op);
    }
    // A closing retain says nothing: an insert in front of five elements gives an insert and a
    // retain of 5, and just the insert is kept.
    if (!delta.empty() && delta.back().retain)
        delta.pop_back();
    return deltaToJson(delta);
}

// An array of maps and plain values edited at random, with undo and redo.
struct ArrayReplica {
    std::shared_ptr<YDoc> doc = std::make_shared<YDoc>();
    std::shared_ptr<YArray> blocks;
    std::unique_ptr<UndoManager> um;
    std::vector<QByteArray> updates;
    std::vector<zorv::Json> deltas;

    explicit ArrayReplica(std::int64_t *clock) {
        doc->clientId = 7;
        blocks = doc->getArray(QStringLiteral("blocks"));
        um = UndoManager::create(blocks);
        um->now = [clock] { return *clock; };
        doc->onUpdateV2(this, [this](const QByteArray &update, const Origin &, Transaction &) { updates.push_back(update); });
        blocks->deepEventHandler = [this](AbstractType &, const YDeepEventArgs &args) {
            for (const auto &event : args.events) {
                // Events of maps inside the array can arrive here too, but the walk describes the
                // array's own list.
                if (event->target != blocks)
                    continue;
                const auto delta = deltaToJson(event->changes().delta);
                // Compared inside the handler, before cleanup can merge or collect the items to be
                // walked.
                EXPECT_EQ(delta, walkedDelta(*event));
                deltas.push_back(delta);
            }
        };
    }
};

} // namespace

TEST(PositionCache, ArrayEditsAndPositionsMatchWalksFromTheStart) {
    for (unsigned seed : {4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % std::uint32_t(n)); };
        std::int64_t clock = 1'000'000;
        ArrayReplica cached(&clock);
        ArrayReplica walking(&clock);
        int counter = 0;
        for (int step = 0; step < 1500; ++step) {
            const std::int64_t length = cached.blocks->length;
            const std::int64_t index = pick(int(length) + 1);
            const int kind = pick(100);
            std::function<void(ArrayReplica &)> edit;
            // Below 40 elements the step is an insert whatever kind says, so the branches that
            // delete can rely on a non-empty array.
            if (kind < 50 || length < 40) {
                // A run of maps, or plain values (one item holding several positions).
                const bool maps = pick(2) == 0;
                const int n = 1 + pick(4);
                const int first = counter;
                counter += n;
                // The maps are created inside the function, once per replica, because a shared
                // type belongs to one document.
                edit = [=](ArrayReplica &r) {
                    YValueList values;
                    for (int i = 0; i < n; ++i) {
                        if (maps) {
                            auto map = std::make_shared<YMap>();
                            map->set(QStringLiteral("n"), YValue(std::int64_t(first + i)));
                            values.push_back(YValue(map));
                        } else {
                            values.push_back(YValue(std::int64_t(first + i)));
                        }
                    }
                    r.blocks->insert(index, values);
                };
            } else if (kind < 75) {
                // index may equal length, which names no element. With length 50 and index 50, at
                // becomes 49 and the span 1.
                const std::int64_t at = std::min<std::int64_t>(index, length - 1);
                const std::int64_t span = std::min<std::int64_t>(1 + pick(5), length - at);
                edit = [=](ArrayReplica &r) { r.blocks->deleteRange(at, span); };
            } else if (kind < 85) {
                const std::int64_t at = std::min<std::int64_t>(index, length - 1);
                // Deletes and inserts at one place in a single transaction, so one event carries
                // both.
                edit = [=](ArrayReplica &r) {
                    r.doc->transact([&](Transaction &) {
                        r.blocks->deleteRange(at, 1);
                        r.blocks->insert(at, {YValue(std::int64_t(-1))});
                    });
                };
            } else if (kind < 91) {
                edit = [](ArrayReplica &r) { r.um->undo(); };
            } else if (kind < 96) {
                edit = [](ArrayReplica &r) { r.um->redo(); };
            } else {
                edit = [](ArrayReplica &r) { r.um->stopCapturing(); };
            }
            clock += 100;
            walking.blocks->clearPositionCache();
            edit(cached);
            edit(walking);
            ASSERT_EQ(cached.updates, walking.updates) << "step " << step;
            ASSERT_EQ(cached.deltas, walking.deltas) << "step " << step;
            ASSERT_EQ(cached.blocks->length, walking.blocks->length);
            // Reads and positions at a few places, the reference walking from the start.
            for (int probe = 0; probe < 3 && cached.blocks->length > 0; ++probe) {
                const std::int64_t at = pick(int(cached.blocks->length));
                // Cleared again before each walking call below, as the call before it may have
                // built a new cache.
                walking.blocks->clearPositionCache();
                ASSERT_EQ(AbstractType::contentToJsonValue(cached.blocks->get(at)).dump(),
                          AbstractType::contentToJsonValue(walking.blocks->get(at)).dump())
                    << "step " << step << " at " << at;
                // Ties the position to the element after it (0) or to the one before it (-1).
                const std::int64_t assoc = pick(2) == 0 ? 0 : -1;
                const auto c = RelativePosition::fromTypeIndex(*cached.blocks, at, assoc);
                walking.blocks->clearPositionCache();
                const auto w = RelativePosition::fromTypeIndex(*walking.blocks, at, assoc);
                ASSERT_EQ(c.item, w.item) << "step " << step;
                const auto ca = AbsolutePosition::tryCreateFromRelativePosition(c, *cached.doc);
                walking.blocks->clearPositionCache();
                const auto wa = AbsolutePosition::tryCreateFromRelativePosition(w, *walking.doc);
                // Both replicas must resolve the position or both fail; a resolved one has to lead
                // back to the index it was made from.
                ASSERT_EQ(ca.has_value(), wa.has_value());
                if (ca) {
                    ASSERT_EQ(ca->index, wa->index) << "step " << step;
                    ASSERT_EQ(ca->index, at);
                }
            }
        }
        // The run must end with a cache and a long list, otherwise the equal results above would
        // prove little.
        EXPECT_NE(cached.blocks->positionCache(), nullptr);
        EXPECT_GT(cached.blocks->length, 100);
    }
}
