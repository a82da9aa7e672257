#include "crdt/crdt.h"

#include <gtest/gtest.h>

using namespace crdt;

namespace {

std::shared_ptr<YText> textDoc(YDoc &doc, const QString &content) {
    doc.clientId = 1;
    auto text = doc.get<YText>(QStringLiteral("text"));
    text->insert(0, content);
    return text;
}

std::string messageOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "<no exception>";
}

} // namespace

TEST(StructStore, FindIndexHitsLastStructAndSingleStructWithoutSearching) {
    YDoc doc;
    doc.clientId = 7;
    auto array = doc.getArray();
    doc.transact([&](Transaction &) {
        array->insert(0, {1, 2, 3});
        array->insert(1, {YValue(std::make_shared<YMap>())});
    });
    // By clock: [1] (0), [2,3] (1-2), map (3).
    const auto &structs = *doc.store.clients.find(7);
    ASSERT_EQ(structs.size(), 3u);
    EXPECT_EQ(StructStore::findIndexSS(structs, 3), 2u);
    EXPECT_EQ(StructStore::findIndexSS(structs, 0), 0u);
    EXPECT_EQ(StructStore::findIndexSS(structs, 1), 1u);
    EXPECT_EQ(StructStore::findIndexSS(structs, 2), 1u);
    EXPECT_EQ(messageOf([&] { StructStore::findIndexSS(structs, 4); }), "Unexpected");

    YDoc single;
    auto text = textDoc(single, QStringLiteral("hello"));
    const auto &one = *single.store.clients.find(1);
    ASSERT_EQ(one.size(), 1u);
    for (int clock = 0; clock < 5; ++clock)
        EXPECT_EQ(StructStore::findIndexSS(one, clock), 0u);
    EXPECT_EQ(messageOf([&] { StructStore::findIndexSS(one, 5); }), "Unexpected");
}

TEST(StructStore, LookupErrorsAndStateVector) {
    YDoc doc;
    textDoc(doc, QStringLiteral("abc"));
    EXPECT_EQ(messageOf([&] { doc.store.getItem(ID{5, 0}); }), "No structs for client: 5");
    EXPECT_EQ(doc.store.getState(1), 3);
    EXPECT_EQ(doc.store.getState(99), 0);
    auto sv = doc.store.getStateVector();
    ASSERT_EQ(sv.size(), 1u);
    EXPECT_EQ(sv.value(1), 3);

    // An item that does not start at the client's state is refused and the store is unchanged.
    auto *stray = new Item(std::make_unique<ContentAny>(YValueList{1}), ID{1, 5}, nullptr, std::nullopt,
                           doc.share.find(QStringLiteral("text"))->get());
    EXPECT_EQ(messageOf([&] { doc.store.addStruct(stray); }), "Unexpected");
    delete stray;
    EXPECT_EQ(doc.store.getState(1), 3);
}

TEST(StructStore, IterateStructsInsideOneItemSplitsTwiceAndCallsOnce) {
    YDoc doc;
    textDoc(doc, QStringLiteral("abcdef"));
    std::vector<QString> seen;
    std::size_t structsDuring = 0;
    doc.transact([&](Transaction &transaction) {
        auto &structs = *doc.store.structsOf(1);
        StructStore::iterateStructs(transaction, structs, 2, 2, [&](AbstractStruct *s) {
            seen.push_back(static_cast<ContentString *>(s->asItem()->content.get())->str);
        });
        structsDuring = structs.size();
    });
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("cd")});
    EXPECT_EQ(structsDuring, 3u);
    // Cleanup merges the split parts back.
    EXPECT_EQ(doc.store.structsOf(1)->size(), 1u);
}

TEST(DeleteSet, SortAndMergeJoinsTouchingAndContainedRanges) {
    struct Case {
        std::vector<DeleteItem> input;
        std::vector<DeleteItem> expected;
    };
    std::vector<Case> cases = {
        {{{2, 3}, {5, 1}}, {{2, 4}}},
        {{{5, 1}, {2, 3}}, {{2, 4}}},
        {{{0, 10}, {3, 2}}, {{0, 10}}},
        {{{0, 2}, {3, 1}}, {{0, 2}, {3, 1}}},
        {{{4, 1}, {4, 1}}, {{4, 1}}},
        {{{0, 3}, {2, 4}, {9, 1}}, {{0, 6}, {9, 1}}},
    };
    for (const auto &c : cases) {
        DeleteSet ds;
        for (const auto &d : c.input)
            ds.add(1, d.clock, d.length);
        EXPECT_EQ(ds.clients.find(1)->size(), c.input.size()); // add keeps duplicates
        ds.sortAndMergeDeleteSet();
        EXPECT_EQ(*ds.clients.find(1), c.expected);
    }
    EXPECT_EQ((DeleteItem{3, 2}.toString()), QStringLiteral("{\"clock\":3,\"length\":2}"));
}

TEST(DeleteSet, IsDeletedAndMergeLeavesInputsAlone) {
    DeleteSet a;
    a.add(1, 0, 2);
    DeleteSet b;
    b.add(1, 2, 3);
    b.add(2, 7, 1);
    DeleteSet merged = DeleteSet::merge({&a, &b});
    EXPECT_EQ(*merged.clients.find(1), (std::vector<DeleteItem>{{0, 5}}));
    EXPECT_EQ(*merged.clients.find(2), (std::vector<DeleteItem>{{7, 1}}));
    EXPECT_EQ(*a.clients.find(1), (std::vector<DeleteItem>{{0, 2}}));
    EXPECT_EQ(*b.clients.find(1), (std::vector<DeleteItem>{{2, 3}}));
    EXPECT_TRUE(merged.isDeleted(ID{1, 4}));
    EXPECT_FALSE(merged.isDeleted(ID{1, 5}));
    EXPECT_FALSE(merged.isDeleted(ID{3, 0}));
    EXPECT_TRUE(merged.isDeleted(ID{2, 7}));
}

TEST(DeleteSet, GcSkipsKeptItemsAndMergeNeverJoinsDeletedWithLive) {
    YDoc doc;
    auto text = textDoc(doc, QStringLiteral("abcdef"));
    doc.transact([&](Transaction &transaction) {
        text->deleteRange(1, 1); // "b"
        text->deleteRange(2, 1); // "d"
        // Keep "b" as the undo manager would.
        doc.store.getItem(ID{1, 1})->asItem()->setKeep(true);
    });
    auto &structs = *doc.store.structsOf(1);
    ASSERT_EQ(structs.size(), 5u); // a b c d ef
    auto *b = structs[1]->asItem();
    auto *d = structs[3]->asItem();
    EXPECT_TRUE(b->deleted());
    EXPECT_EQ(b->content->kind, ContentKind::String); // kept: content stays
    EXPECT_EQ(d->content->kind, ContentKind::Deleted); // collected
    EXPECT_EQ(text->toString(), QStringLiteral("acef"));
}

TEST(DeleteSet, WithoutGcContentStaysAndNeighboursStillMerge) {
    YDocOptions options = YDocOptions::withFreshGuid();
    options.gc = false;
    YDoc doc(options);
    auto text = textDoc(doc, QStringLiteral("abcdef"));
    text->deleteRange(1, 2);
    auto &structs = *doc.store.structsOf(1);
    ASSERT_EQ(structs.size(), 3u);
    EXPECT_EQ(static_cast<ContentString *>(structs[1]->asItem()->content.get())->str, QStringLiteral("bc"));
    text->deleteRange(1, 1); // "d", right next to the deleted run
    ASSERT_EQ(structs.size(), 3u);
    EXPECT_EQ(static_cast<ContentString *>(structs[1]->asItem()->content.get())->str, QStringLiteral("bcd"));
}
