// The text's position cache changes no result and no byte of an update: random edits on
// a text that remembers walk states must match, update by update, the same edits on a
// text that walks from its first item every time.
#include "crdt/crdt.h"

#include <gtest/gtest.h>

#include <random>

using namespace crdt;

namespace {

struct Replica {
    std::shared_ptr<YDoc> doc = std::make_shared<YDoc>();
    std::shared_ptr<YArray> blocks;
    std::shared_ptr<YText> text;
    std::unique_ptr<UndoManager> um;
    std::vector<QByteArray> updates;

    explicit Replica(std::int64_t *clock) {
        doc->clientId = 7;
        blocks = doc->getArray();
        auto block = std::make_shared<YMap>();
        text = std::make_shared<YText>();
        block->set(QStringLiteral("text"), YValue(text));
        blocks->insert(0, {YValue(block)});
        um = UndoManager::create(blocks);
        um->now = [clock] { return *clock; };
        doc->onUpdateV2(this, [this](const QByteArray &update, const Origin &, Transaction &) { updates.push_back(update); });
    }
};

class EditScript {
public:
    explicit EditScript(unsigned seed) : random_(seed) {}

    // One random edit, applied the same way to every replica.
    std::function<void(Replica &)> next(std::int64_t length) {
        const int kind = pick(100);
        const std::int64_t index = pick(int(length) + 1);
        const std::int64_t span = 1 + pick(6);
        if (kind < 45) {
            QString str;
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
    int pick(int n) { return int(random_() % std::uint32_t(n)); }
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
            walking.text->clearPositionCache();
            edit(cached);
            edit(walking);
            cacheUsed = cacheUsed || cached.text->positionCache() != nullptr;
            ASSERT_EQ(cached.updates, walking.updates) << "step " << step;
            ASSERT_EQ(deltaToJson(cached.text->toDelta()), deltaToJson(walking.text->toDelta())) << "step " << step;
            ASSERT_EQ(cached.text->length, walking.text->length);
        }
        EXPECT_TRUE(cacheUsed);
        EXPECT_GT(cached.doc->store.structCount(), 300u);
    }
}

TEST(PositionCache, FindsPositionsInALongSplitText) {
    // Many separate items (every other character bold), then edits far from the start.
    YDoc doc;
    auto text = doc.get<YText>(QStringLiteral("t"));
    QString expected;
    for (int i = 0; i < 400; ++i) {
        text->insert(i, QStringLiteral("x"), AttributeMap{{QStringLiteral("bold"), i % 2 == 0 ? YValue(true) : YValue()}});
        expected += QLatin1Char('x');
    }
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
    for (const auto &op : delta)
        if (op.attributes && op.attributes->contains(QStringLiteral("italic")))
            italic += op.insert->toString().size();
    EXPECT_EQ(italic, 50);
}
