/*
 * Checks that replicas which edit at the same time end in the same state, whatever order their
 * updates arrive in. Network owns one YDoc per replica and copies the updates of local
 * transactions into the inboxes of the others. deliver() decodes them and applies those whose
 * dependencies are present, while the rest wait in held_. Tests on a Network edit its types, then
 * call expectConverged(), which syncs before it compares. One seeded generator drives both
 * delivery order and random edits.
 */
#include "update_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace crdt;
using crdt::test::applyUpdate;
using crdt::test::canApply;
using crdt::test::decodeUpdate;

namespace {

// Marks transactions that replay another replica's update; the observer in Network compares
// against it to tell them from local edits.
const Origin kRemote("remote-apply");

// Replicas that exchange the updates of their own transactions through the test decoder.
class Network {
public:
    // The observers capture this, so a Network must stay where it was built. They read
    // inboxes_.size() when they fire, so replica 0 also reaches the inboxes added after its own.
    explicit Network(int replicas, std::uint32_t seed) : random_(seed) {
        for (int i = 0; i < replicas; ++i) {
            auto doc = std::make_unique<YDoc>();
            // Ids rise with the replica index; the expected texts and map winners in the tests
            // below depend on that order.
            doc->clientId = i + 1;
            // Every replica knows the root kinds up front.
            doc->get<YText>(QStringLiteral("text"));
            doc->get<YArray>(QStringLiteral("blocks"));
            doc->get<YMap>(QStringLiteral("meta"));
            doc->onUpdateV2(this, [this, i](const QByteArray &update, const Origin &origin, Transaction &) {
                // An applied update is not sent on, because its author has already put it into the
                // inbox of each other replica.
                if (origin == kRemote)
                    return;
                for (std::size_t r = 0; r < inboxes_.size(); ++r)
                    if (int(r) != i)
                        inboxes_[r].push_back(update);
            });
            docs.push_back(std::move(doc));
            inboxes_.emplace_back();
        }
    }

    std::vector<std::unique_ptr<YDoc>> docs;

    YText &text(int r) { return *docs[std::size_t(r)]->get<YText>(QStringLiteral("text")); }
    YArray &blocks(int r) { return *docs[std::size_t(r)]->get<YArray>(QStringLiteral("blocks")); }
    YMap &meta(int r) { return *docs[std::size_t(r)]->get<YMap>(QStringLiteral("meta")); }
    std::mt19937 &random() { return random_; }

    // Delivers some waiting updates to one replica in a random order; updates whose
    // dependencies have not arrived yet stay waiting.
    void deliver(int r, std::size_t count = SIZE_MAX) {
        auto &inbox = inboxes_[std::size_t(r)];
        std::shuffle(inbox.begin(), inbox.end(), random_);
        auto &held = held_[r];
        // With count 0 nothing is taken from the inbox, but held updates are still tried again
        // below.
        for (std::size_t i = 0; i < count && !inbox.empty(); ++i) {
            held.push_back(inbox.back());
            inbox.pop_back();
        }
        bool progress = true;
        // Applying one update can supply what an earlier entry was waiting for, so the list is
        // scanned until a pass applies nothing. With held = [B, A] and B depending on A, the first
        // pass keeps B and applies A; the second applies B.
        while (progress) {
            progress = false;
            for (auto it = held.begin(); it != held.end();) {
                auto decoded = decodeUpdate(*it);
                if (canApply(*docs[std::size_t(r)], decoded)) {
                    applyUpdate(*docs[std::size_t(r)], decoded, kRemote);
                    it = held.erase(it);
                    progress = true;
                } else {
                    ++it;
                }
            }
        }
    }

    void syncAll() {
        for (int round = 0; round < 3; ++round)
            for (int r = 0; r < int(docs.size()); ++r)
                deliver(r);
        // An empty inbox is not enough: an update that never became applicable would still sit in
        // held_.
        for (int r = 0; r < int(docs.size()); ++r) {
            EXPECT_TRUE(inboxes_[std::size_t(r)].empty());
            EXPECT_TRUE(held_[r].empty()) << "replica " << r << " could not apply " << held_[r].size() << " updates";
        }
    }

    // Key order follows the order in which a replica first saw each key, so compare
    // maps without it.
    static nlohmann::json unordered(const YDoc &doc) { return nlohmann::json::parse(doc.toJson().dump()); }

    void expectConverged() {
        syncAll();
        // unordered() parses into nlohmann::json, whose objects sort their keys, so maps filled in
        // different orders compare equal.
        auto json = unordered(*docs[0]);
        auto delta = deltaToJson(text(0).toDelta());
        for (int r = 1; r < int(docs.size()); ++r) {
            EXPECT_EQ(unordered(*docs[std::size_t(r)]), json) << "replica " << r;
            EXPECT_EQ(deltaToJson(text(r).toDelta()), delta) << "replica " << r;
            EXPECT_EQ(text(r).length, text(0).length);
            EXPECT_EQ(blocks(r).length, blocks(0).length);
        }
    }

private:
    std::mt19937 random_;
    std::vector<std::vector<QByteArray>> inboxes_;
    // Updates taken from the inbox that could not be applied yet, by replica index.
    std::map<int, std::vector<QByteArray>> held_;
};

AttributeMap bold(bool on) { return AttributeMap{{QStringLiteral("bold"), on ? YValue(true) : YValue()}}; }

} // namespace

TEST(Convergence, DecoderReadsWhatTheEncoderWrote) {
    YDoc doc;
    doc.clientId = 1;
    std::vector<QByteArray> updates;
    doc.onUpdateV2(&doc, [&](const QByteArray &u, const Origin &, Transaction &) { updates.push_back(u); });
    auto text = doc.get<YText>(QStringLiteral("text"));
    text->insert(0, QStringLiteral("héllo wörld"), bold(true));
    auto decoded = decodeUpdate(updates.back());
    // Bold text takes three structs: the opening format at clock 0, the string from clock 1 and
    // the closing format. ASSERT stops the test before the indexes below could run past the list.
    ASSERT_EQ(decoded.structs.size(), 3u);
    EXPECT_EQ(decoded.structs[0].content->kind, ContentKind::Format);
    EXPECT_EQ(*decoded.structs[0].parentYKey, QStringLiteral("text"));
    EXPECT_EQ(static_cast<ContentString *>(decoded.structs[1].content.get())->str, QStringLiteral("héllo wörld"));
    // The string's origin is the last id of the struct to its left, the format at clock 0.
    EXPECT_EQ(*decoded.structs[1].origin, (ID{1, 0}));
    EXPECT_TRUE(decoded.deletions.empty());
}

TEST(Convergence, ConcurrentInsertsAtTheSamePosition) {
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        Network net(3, seed);
        net.text(0).insert(0, QStringLiteral("base"));
        net.syncAll();
        net.text(0).insert(2, QStringLiteral("AA"));
        net.text(1).insert(2, QStringLiteral("BB"));
        net.text(2).insert(2, QStringLiteral("CC"));
        net.text(2).insert(0, QStringLiteral("<"));
        // Replica 1 now reads "baBBse", so index 4 is right behind its own BB, and the mark must
        // stay there when CC arrives.
        net.text(1).insert(4, QStringLiteral(">"));
        net.expectConverged();
        // The lower client id stays left.
        EXPECT_EQ(net.text(0).toString(), QStringLiteral("<baAABB>CCse"));
    }
}

TEST(Convergence, DeletesOfConcurrentlySplitItems) {
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        Network net(3, seed);
        net.text(0).insert(0, QStringLiteral("abcdefghij"));
        net.blocks(0).insert(0, {1, 2, 3, 4, 5, 6});
        net.syncAll();
        // Replica 0 drops bcd and replica 1 drops cdefg, so c and d are deleted twice. Replica 2
        // reads "abcdeXfghij" after its insert, where index 8 is h. That leaves a, X, i and j.
        net.text(0).deleteRange(1, 3);
        net.text(1).deleteRange(2, 5);
        net.text(2).insert(5, QStringLiteral("X"));
        net.text(2).deleteRange(8, 1);
        // The values 2 and 3 go on one replica, 3 to 5 on another. "mid" lands between 3 and 4,
        // inside the second range, and survives because a delete covers just the items its author
        // saw.
        net.blocks(0).deleteRange(1, 2);
        net.blocks(1).deleteRange(2, 3);
        net.blocks(2).insert(3, {QStringLiteral("mid")});
        net.expectConverged();
        EXPECT_EQ(net.text(0).toString(), QStringLiteral("aXij"));
        EXPECT_EQ(net.blocks(0).toJsonList(), (zorv::Json{1, "mid", 6}));
    }
}

TEST(Convergence, FormattingOverConcurrentInserts) {
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        Network net(3, seed);
        net.text(0).insert(0, QStringLiteral("hello world"));
        net.syncAll();
        net.text(0).format(0, 11, bold(true));
        net.text(1).insert(5, QStringLiteral(","));
        net.text(2).insert(11, QStringLiteral("!"), AttributeMap{{QStringLiteral("italic"), true}});
        net.text(2).format(6, 5, AttributeMap{{QStringLiteral("underline"), true}});
        net.expectConverged();
        EXPECT_EQ(net.text(0).toString(), QStringLiteral("hello, world!"));
        // A second round on the merged text: replica 1 takes bold off "lo, wo" while replica 0
        // deletes "o, " inside that range.
        net.text(1).format(3, 6, bold(false));
        net.text(0).deleteRange(4, 3);
        net.expectConverged();
    }
}

TEST(Convergence, MapsWithConcurrentSets) {
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        Network net(3, seed);
        net.meta(0).set(QStringLiteral("k"), 0);
        net.syncAll();
        net.meta(0).set(QStringLiteral("k"), 1);
        net.meta(1).set(QStringLiteral("k"), 2);
        net.meta(2).set(QStringLiteral("k"), 3);
        net.meta(0).set(QStringLiteral("only0"), true);
        // This deletes the value 2 that replica 1 holds for the key. It has not seen the 3 from
        // replica 2, so that one survives, and the set by the highest client id wins over the
        // others.
        net.meta(1).deleteKey(QStringLiteral("k"));
        net.expectConverged();
        EXPECT_EQ(net.meta(0).get(QStringLiteral("k")), YValue(3));
        EXPECT_EQ(net.meta(1).get(QStringLiteral("only0")), YValue(true));
    }
}

TEST(Convergence, RandomEditsOfBlocksTextsAndMaps) {
    // CRDT_CONVERGENCE_SEEDS widens the run for a local stress test.
    int seeds = std::max(6, qEnvironmentVariableIntValue("CRDT_CONVERGENCE_SEEDS"));
    // An unset variable reads as 0, so the default run covers seeds 11 to 16.
    for (std::uint32_t seed = 11; seed < 11 + std::uint32_t(seeds); ++seed) {
        Network net(3, seed);
        auto &rnd = net.random();
        auto pick = [&](int n) { return int(rnd() % std::uint32_t(std::max(n, 1))); };
        const QStringList keys = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        for (int step = 0; step < 160; ++step) {
            int r = pick(3);
            YText &text = net.text(r);
            YArray &blocks = net.blocks(r);
            switch (pick(9)) {
            case 0:
            case 1: {
                std::optional<AttributeMap> attributes;
                if (pick(3) == 0)
                    attributes = bold(pick(2) == 0);
                text.insert(pick(int(text.length) + 1), QStringLiteral("xyz").left(1 + pick(3)), attributes);
                break;
            }
            case 2:
                if (text.length > 0) {
                    int at = pick(int(text.length));
                    // The count stays within the text: with length 10 and at 8, min(4, 2) leaves 1
                    // or 2.
                    text.deleteRange(at, 1 + pick(int(std::min<std::int64_t>(4, text.length - at))));
                }
                break;
            case 3:
                if (text.length > 0) {
                    int at = pick(int(text.length));
                    text.format(at, 1 + pick(5), pick(2) ? bold(true) : AttributeMap{{QStringLiteral("italic"), true}});
                }
                break;
            case 4:
                text.insertEmbed(pick(int(text.length) + 1), YValue(zorv::Json{{"itemType", "formula"}, {"text", "x"}}));
                break;
            case 5: {
                auto block = std::make_shared<YMap>();
                block->set(QStringLiteral("type"), QStringLiteral("text"));
                block->set(QStringLiteral("text"), YValue(std::make_shared<YText>(QStringLiteral("new"))));
                blocks.insert(pick(int(blocks.length) + 1), {YValue(block), step});
                break;
            }
            case 6:
                if (blocks.length > 0)
                    blocks.deleteRange(pick(int(blocks.length)), 1);
                break;
            case 7:
                if (blocks.length > 0) {
                    // The plain numbers in blocks are not maps and are skipped. keys holds a, b
                    // and c, so a block's "text" entry is not overwritten and its nested text
                    // stays reachable.
                    if (auto block = blocks.get(pick(int(blocks.length))).as<YMap>()) {
                        block->set(keys[pick(3)], step);
                        if (auto nested = block->get(QStringLiteral("text")).as<YText>())
                            nested->insert(pick(int(nested->length) + 1), QStringLiteral("+"));
                    }
                }
                break;
            case 8:
                net.meta(r).set(keys[pick(3)], pick(2) ? YValue(step) : YValue(zorv::Json{{"n", step}}));
                break;
            }
            // About one step in four delivers at most three updates to one replica, so edits are
            // made on states that lag behind.
            if (pick(4) == 0)
                net.deliver(pick(3), std::size_t(pick(4)));
        }
        net.expectConverged();
        // expectConverged() records failures without leaving the loop; stopping here puts the
        // first bad seed into the message.
        if (::testing::Test::HasFailure())
            FAIL() << "diverged with seed " << seed;
    }
}

TEST(Convergence, EveryContentKindTravels) {
    Network net(2, 7);
    auto nested = std::make_shared<YMap>();
    nested->set(QStringLiteral("list"), YValue(std::make_shared<YArray>(YValueList{1, 2.5, QStringLiteral("three")})));
    nested->set(QStringLiteral("json"), YValue(zorv::Json{{"deep", {1, nullptr, false}}}));
    // The size is passed because the bytes start with a zero, which would end a C string.
    net.blocks(0).insert(0, {YValue::binary(QByteArray("\x00\xff", 2)), YValue(nested), -7, QStringLiteral("ü")});
    net.text(0).insert(0, QStringLiteral("a😀b"), AttributeMap{{QStringLiteral("color"), std::int64_t(0xFF00FF00)}});
    // The emoji takes two UTF-16 units, at indexes 1 and 2. The embed goes in before it, and
    // toString() leaves the embed out.
    net.text(0).insertEmbed(1, YValue(zorv::Json{{"itemType", "formula"}, {"text", "\\sqrt{x}"}}));
    net.expectConverged();
    EXPECT_EQ(net.blocks(1).get(0).bytes(), QByteArray("\x00\xff", 2));
    EXPECT_EQ(net.blocks(1).toJsonList().dump(),
              R"([[0,255],{"list":[1,2.5,"three"],"json":{"deep":[1,null,false]}},-7,"ü"])");
    EXPECT_EQ(net.text(1).toString(), QStringLiteral("a😀b"));
}

TEST(Convergence, IntegersPastTheSignedRangeTravelExactly) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // This is 2^63, the first value a signed 64-bit integer cannot hold.
    const std::uint64_t pastSigned = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
    Network net(2, 11);
    net.meta(0).set(QStringLiteral("max"), YValue(zorv::Json(max)));
    net.meta(0).set(QStringLiteral("pastSigned"), YValue(zorv::Json(pastSigned)));
    net.meta(0).set(QStringLiteral("signedMax"), YValue(zorv::Json(std::uint64_t(std::numeric_limits<std::int64_t>::max()))));
    net.meta(0).set(QStringLiteral("nested"), YValue(zorv::Json{{"u", max}, {"l", {max, -1}}}));
    net.expectConverged();
    EXPECT_EQ(net.meta(1).toJsonMap().dump(),
              R"({"max":18446744073709551615,"pastSigned":9223372036854775808,"signedMax":9223372036854775807,)"
              R"("nested":{"u":18446744073709551615,"l":[18446744073709551615,-1]}})");

    // Held by value: equal to the same number, not to the signed integer of the same bits.
    EXPECT_EQ(YValue(zorv::Json(max)), YValue(zorv::Json(max)));
    EXPECT_NE(YValue(zorv::Json(max)), YValue(std::int64_t(-1)));
    EXPECT_NE(YValue(zorv::Json(max)), YValue(zorv::Json(pastSigned)));
    EXPECT_EQ(YValue(zorv::Json(pastSigned)).toJson().dump(), "9223372036854775808");
    // An unsigned number that fits the signed range is held as an ordinary Int.
    EXPECT_EQ(YValue(zorv::Json(std::uint64_t(5))).kind(), YValue::Kind::Int);
}
