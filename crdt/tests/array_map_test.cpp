/*
 * Exercises YArray and YMap on in-memory documents, both before a type joins a document and after.
 * The tests look at the values callers get and also at the items underneath, so they pin down how
 * content is packed, split and numbered as well as what it reads back as.
 */
#include "crdt/crdt.h"

#include <gtest/gtest.h>

using namespace crdt;

namespace {

// Follows the raw links, so deleted items would be listed too.
std::vector<Item *> sequence(const AbstractType &type) {
    std::vector<Item *> out;
    for (Item *n = type.start; n; n = n->right)
        out.push_back(n);
    return out;
}

} // namespace

TEST(YArray, PacksPlainValuesAndSplitsAroundTypes) {
    YDoc doc;
    auto array = doc.getArray();
    zorv::Json m = {{"a", 1}};
    auto nested = std::make_shared<YMap>();
    nested->set(QStringLiteral("x"), true);
    // The first three values share one item of length 3 at clocks 0 to 2. The nested map needs its
    // own item at clock 3, which cuts the run, so the final 3 starts another item.
    array->insert(0, {1, 2, YValue(m), YValue(nested), 3});
    auto items = sequence(*array);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->content->kind, ContentKind::Any);
    EXPECT_EQ(items[0]->length, 3);
    EXPECT_EQ(items[1]->content->kind, ContentKind::Type);
    EXPECT_EQ(items[2]->content->kind, ContentKind::Any);
    EXPECT_EQ(items[2]->length, 1);
    // Consecutive ids.
    EXPECT_EQ(items[1]->id.clock, 3);
    EXPECT_EQ(items[2]->id.clock, 5); // the map's entry took clock 4
    EXPECT_EQ(array->toJsonList(), (zorv::Json{1, 2, {{"a", 1}}, {{"x", true}}, 3}));
    // The nested map counts as one element, so 3 + 1 + 1 makes 5.
    EXPECT_EQ(array->length, 5);
    // An array fetched without a name appears in the document under "blocks".
    EXPECT_EQ(doc.toJson(), (zorv::Json{{"blocks", {1, 2, {{"a", 1}}, {{"x", true}}, 3}}}));
}

TEST(YArray, InsertInsidePackedItemSplitsIt) {
    YDoc doc;
    auto array = doc.getArray();
    array->insert(0, {1, 2, 3});
    // Index 1 falls inside the single item that holds 1, 2, 3, so that item has to be split to
    // make room.
    array->insert(1, {QStringLiteral("x")});
    auto values = array->enumerateList();
    EXPECT_EQ(values, (YValueList{1, QStringLiteral("x"), 2, 3}));
}

TEST(YArray, DeleteRanges) {
    YDoc doc;
    auto array = doc.getArray();
    array->insert(0, {1, 2, 3, 4});
    array->deleteRange(1, 2);
    EXPECT_EQ(array->toJsonList(), (zorv::Json{1, 4}));

    YDoc other;
    auto a2 = other.getArray();
    a2->insert(0, {1, 2, 3, 4});
    try {
        // Only one element exists from index 3 on. It is deleted before the shortage is noticed,
        // and the exception does not bring it back, hence 1, 2, 3 below.
        a2->deleteRange(3, 2);
        FAIL() << "expected an exception";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Array length exceeded");
    }
    EXPECT_EQ(a2->toJsonList(), (zorv::Json{1, 2, 3}));
    // The transaction was still wound up although its body threw.
    EXPECT_TRUE(other.transactionCleanups.empty());
}

TEST(YArray, GetAndPreliminaryContent) {
    auto array = std::make_shared<YArray>();
    array->insert(0, {1, 2});
    array->insert(1, {5});
    // Until the array joins a document its values wait in prelimContent, which length and get do
    // not look at.
    EXPECT_EQ(array->length, 0);
    EXPECT_TRUE(array->get(0).isNull());
    EXPECT_THROW(array->insert(9, {1}), std::out_of_range);
    // The waiting values went from 1, 2 to 1, 5, 2, and dropping the first leaves 5, 2. The
    // rejected insert at 9 changed nothing.
    array->deleteRange(0, 1);
    EXPECT_EQ(array->prelimContent, (YValueList{5, 2}));

    YDoc doc;
    doc.getArray()->insert(0, {YValue(array)});
    EXPECT_EQ(array->length, 2);
    EXPECT_EQ(array->get(0), YValue(5));
    EXPECT_EQ(array->get(1), YValue(2));
    // Reading at the length or far beyond it gives null instead of throwing, unlike the insert
    // above.
    EXPECT_TRUE(array->get(2).isNull());
    EXPECT_TRUE(array->get(7).isNull());
}

TEST(YMap, PreliminaryEntriesAndIntegration) {
    auto map = std::make_shared<YMap>();
    map->set(QStringLiteral("k"), 1);
    map->set(QStringLiteral("k"), 2);
    map->set(QStringLiteral("gone"), 3);
    map->deleteKey(QStringLiteral("gone"));
    // Setting "k" twice keeps one entry with the later value, and "gone" was removed while still
    // waiting.
    EXPECT_EQ(map->prelimLength(), 1);
    EXPECT_EQ(map->getPrelim(QStringLiteral("k")), YValue(2));
    EXPECT_TRUE(map->get(QStringLiteral("k")).isNull());
    EXPECT_FALSE(map->containsKey(QStringLiteral("k")));

    YDoc doc;
    doc.getArray()->insert(0, {YValue(map)});
    EXPECT_EQ(map->get(QStringLiteral("k")), YValue(2));
    // Joining the document moves the entries over, so the waiting store is empty afterwards.
    EXPECT_TRUE(map->getPrelim(QStringLiteral("k")).isNull());
    EXPECT_EQ(map->prelimLength(), 0);
    EXPECT_TRUE(map->containsKey(QStringLiteral("k")));
}

TEST(YMap, DeletedKeyDisappears) {
    YDoc doc;
    auto map = doc.get<YMap>(QStringLiteral("m"));
    map->set(QStringLiteral("k"), 1);
    map->set(QStringLiteral("j"), QStringLiteral("v"));
    map->deleteKey(QStringLiteral("k"));
    // Deleting an absent key is accepted quietly.
    map->deleteKey(QStringLiteral("missing"));
    EXPECT_FALSE(map->containsKey(QStringLiteral("k")));
    EXPECT_TRUE(map->get(QStringLiteral("k")).isNull());
    EXPECT_EQ(map->toJsonMap(), (zorv::Json{{"j", "v"}}));
    // The key stays in the key map with its deleted item.
    EXPECT_TRUE(map->map.contains(QStringLiteral("k")));
}

TEST(YMap, NestedTypesAndValueKinds) {
    YDoc doc;
    auto blocks = doc.getArray();
    auto block = std::make_shared<YMap>();
    block->set(QStringLiteral("type"), QStringLiteral("text"));
    block->set(QStringLiteral("level"), 0);
    block->set(QStringLiteral("text"), YValue(std::make_shared<YText>(QStringLiteral("hi"))));
    block->set(QStringLiteral("bytes"), YValue::binary(QByteArray("\x01\x02", 2)));
    blocks->insert(0, {YValue(block)});
    EXPECT_EQ(block->toJsonMap(), (zorv::Json{{"type", "text"}, {"level", 0}, {"text", "hi"}, {"bytes", {1, 2}}}));
    auto text = block->get(QStringLiteral("text")).as<YText>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toString(), QStringLiteral("hi"));
    // The array hands back the very object that was inserted, not a copy.
    EXPECT_EQ(blocks->get(0).as<YMap>().get(), block.get());
}
