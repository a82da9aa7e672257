/*
 * Checks the item layer under the shared types: ids, splitting, merging, and what counts toward a
 * length. The first two tests build items and contents by hand, outside a document. The others
 * edit through a YDoc and then inspect its store, its linked items or the length of a type.
 */
#include "crdt/crdt.h"

#include <gtest/gtest.h>

using namespace crdt;

TEST(Item, IdTextAndLastId) {
    EXPECT_EQ(ID::create(1, 0).toString(), QStringLiteral("{client:1,clock:0}"));
    EXPECT_EQ(ID::create(1, 0), (ID{1, 0}));
    EXPECT_NE(ID::create(1, 0), (ID{0, 1}));
    Item one(std::make_unique<ContentAny>(YValueList{1}), ID{3, 10}, nullptr, std::nullopt, nullptr);
    EXPECT_EQ(one.lastId(), (ID{3, 10}));
    Item five(std::make_unique<ContentString>(QStringLiteral("hello")), ID{3, 10}, nullptr, std::nullopt, nullptr);
    // An item of length n starting at clock c ends at c + n - 1, here 10 + 5 - 1 = 14.
    EXPECT_EQ(five.lastId(), (ID{3, 14}));
    Item format(std::make_unique<ContentFormat>(QStringLiteral("bold"), true), ID{3, 1}, nullptr, std::nullopt, nullptr);
    EXPECT_FALSE(format.countable());
    EXPECT_TRUE(five.countable());
}

TEST(Item, ContentSplices) {
    ContentAny any({1, 2, 3});
    auto rest = any.splice(1);
    EXPECT_EQ(any.content, (YValueList{1}));
    EXPECT_EQ(static_cast<ContentAny *>(rest.get())->content, (YValueList{2, 3}));

    // "ab" + U+1F600 + "c": a split inside the pair replaces both halves.
    QString text = QStringLiteral("ab") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("c");
    ASSERT_EQ(text.size(), 5);
    ContentString str(text);
    // Index 3 lies between the two halves of the pair. Each half becomes one U+FFFD, so the parts
    // keep 3 and 2 units and the total of 5 is unchanged.
    auto right = str.splice(3);
    EXPECT_EQ(str.str, QStringLiteral("ab") + QChar(0xFFFD));
    EXPECT_EQ(static_cast<ContentString *>(right.get())->str, QString(QChar(0xFFFD)) + QStringLiteral("c"));

    ContentString plain(QStringLiteral("abcd"));
    auto tail = plain.splice(2);
    EXPECT_EQ(plain.str, QStringLiteral("ab"));
    EXPECT_EQ(static_cast<ContentString *>(tail.get())->str, QStringLiteral("cd"));

    ContentDeleted deleted(5);
    auto deletedRest = deleted.splice(2);
    EXPECT_EQ(deleted.len, 2);
    EXPECT_EQ(deletedRest->length(), 3);
}

TEST(Item, MergeRules) {
    YDoc doc;
    doc.clientId = 1;
    auto text = doc.get<YText>(QStringLiteral("t"));
    // Two separate transactions type consecutively; cleanup merges them into one item.
    text->insert(0, QStringLiteral("ab"));
    text->insert(2, QStringLiteral("cd"));
    EXPECT_EQ(doc.store.structsOf(1)->size(), 1u);

    // A redone item never merges.
    doc.transact([&](Transaction &transaction) {
        text->insert(4, QStringLiteral("e"));
        // The four letters hold clocks 0 to 3, so "e" is {1,4}. It is marked before the
        // transaction ends, because merging happens at cleanup.
        auto *e = doc.store.getItem(ID{1, 4})->asItem();
        e->redone = ID{1, 100};
    });
    EXPECT_EQ(doc.store.structsOf(1)->size(), 2u);

    // A deleted item does not merge with a live neighbour.
    YDoc other;
    other.clientId = 1;
    auto t2 = other.get<YText>(QStringLiteral("t"));
    t2->insert(0, QStringLiteral("abc"));
    t2->deleteRange(1, 1);
    // The delete splits "abc" into three, and the deleted b keeps a and c apart.
    EXPECT_EQ(other.store.structsOf(1)->size(), 3u);
}

TEST(Item, MapKeyWrittenTwiceInOneTransaction) {
    YDoc doc;
    auto map = doc.get<YMap>(QStringLiteral("m"));
    doc.transact([&](Transaction &) {
        map->set(QStringLiteral("k"), 1);
        map->set(QStringLiteral("k"), 2);
    });
    // The map points to the newest item of a key. The value it replaced is deleted but stays
    // linked on its left.
    Item *current = *map->map.find(QStringLiteral("k"));
    EXPECT_FALSE(current->deleted());
    ASSERT_NE(current->left, nullptr);
    EXPECT_TRUE(current->left->deleted());
    EXPECT_EQ(map->get(QStringLiteral("k")), YValue(2));
}

TEST(Item, InsertIntoDeletedNestedTypeYieldsDeletedItems) {
    YDoc doc;
    auto array = doc.getArray();
    auto nested = std::make_shared<YArray>();
    array->insert(0, {YValue(nested)});
    YDocOptions options;
    doc.transact([&](Transaction &) {
        array->deleteRange(0, 1);
        nested->insert(0, {1, 2});
        EXPECT_EQ(nested->length, 0);
        // The new items are linked in, so start is set, but they are deleted on arrival and length
        // stays 0. This is checked before cleanup can collect them.
        EXPECT_TRUE(nested->start->deleted());
    });
    EXPECT_EQ(nested->length, 0);
}

TEST(Item, FormatAndDeletedContentNeverCountTowardLength) {
    YDoc doc;
    auto text = doc.get<YText>(QStringLiteral("t"));
    text->insert(0, QStringLiteral("abc"));
    // The bold markers are items in the list but add nothing to length.
    text->format(0, 2, AttributeMap{{QStringLiteral("bold"), true}});
    EXPECT_EQ(text->length, 3);
    text->deleteRange(0, 1);
    EXPECT_EQ(text->length, 2);
}
