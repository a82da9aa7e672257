// The shared text layout cache: least recently used eviction at 256 paths and removal by block.
#include "zorv_richtext/rendering/text_layout_service.h"
#include "zorv_richtext/widgets/shared_text_layout_cache.h"

#include <gtest/gtest.h>

using namespace zorv::richtext;

TEST(SharedTextLayoutCache, The257thPathEvictsTheLeastRecentlyUsed) {
    SharedTextLayoutCache cache;
    // Fills the cache exactly to its limit with b0 as the oldest entry; nothing is evicted yet.
    for (int i = 0; i < 256; ++i)
        cache.entryFor(QStringLiteral("b%1").arg(i), QStringLiteral("block/b%1/text").arg(i));
    EXPECT_EQ(cache.length(), 256);
    EXPECT_EQ(cache.evictionCount(), 0);
    // A lookup of an existing path makes it the most recent.
    const auto first = cache.entryFor("b0", "block/b0/text");
    EXPECT_EQ(cache.entryFor("b0", "block/b0/text"), first);
    // The lookups above moved b0 to the recent end, which leaves b1 as the oldest, so this 257th
    // path pushes out b1 and not b0.
    cache.entryFor("b256", "block/b256/text");
    EXPECT_EQ(cache.length(), 256);
    EXPECT_EQ(cache.evictionCount(), 1);
    EXPECT_TRUE(cache.contains("b0", "block/b0/text"));
    EXPECT_FALSE(cache.contains("b1", "block/b1/text"));
    // Keys run from least to most recently used, so the newest path is at the back.
    EXPECT_EQ(cache.keys().back(), SharedTextLayoutCache::keyFor("b256", "block/b256/text"));
}

TEST(SharedTextLayoutCache, AnEvictedServiceForgetsItsLayout) {
    SharedTextLayoutCache cache;
    const auto service = cache.entryFor("old", "block/old/text");
    const InlineSpan text = InlineSpan::text(QStringLiteral("hello"));
    const LaidOutTextPtr laid = service->layout(text, Qt::AlignLeft, Qt::LeftToRight, 200, 200);
    // The same text and constraints give back the same layout object, which shows that the service
    // keeps its result.
    EXPECT_EQ(service->layout(text, Qt::AlignLeft, Qt::LeftToRight, 200, 200), laid);
    // 256 new paths after "old" are just enough to evict it.
    for (int i = 0; i < 256; ++i)
        cache.entryFor(QStringLiteral("n%1").arg(i), "p");
    EXPECT_FALSE(cache.contains("old", "block/old/text"));
    // The service obtained earlier is still usable after eviction, but its stored layout is gone,
    // so the same request has to be laid out anew.
    EXPECT_NE(service->layout(text, Qt::AlignLeft, Qt::LeftToRight, 200, 200), laid);
}

TEST(SharedTextLayoutCache, RemoveBlockTakesOnlyThatBlocksPaths) {
    SharedTextLayoutCache cache;
    cache.entryFor("a", "block/a/text");
    cache.entryFor("a", "block/a/row/0/cell/1");
    // Block "ab" begins with the name of block "a". A removal that compared bare prefixes would
    // take it too; two of the four entries must remain.
    cache.entryFor("ab", "block/ab/text");
    cache.entryFor("b", "block/b/text");
    cache.removeBlock("a");
    EXPECT_EQ(cache.length(), 2);
    EXPECT_TRUE(cache.contains("ab", "block/ab/text"));
    EXPECT_FALSE(cache.contains("a", "block/a/text"));
    cache.clear();
    EXPECT_EQ(cache.length(), 0);
    // Entries taken out by removeBlock or clear do not appear as evictions.
    EXPECT_EQ(cache.evictionCount(), 0);
}
