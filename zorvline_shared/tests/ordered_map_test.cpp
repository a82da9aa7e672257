#include "zorvline_shared/ordered_map.h"

#include <QString>

#include <gtest/gtest.h>

using zorv::OrderedMap;

TEST(OrderedMap, KeepsFirstInsertionOrderAcrossTheHashIndex) {
    // 30 keys pass the size where lookups switch from a scan to the hash index.
    OrderedMap<QString, int> map;
    for (int i = 29; i >= 0; --i)
        map.set(QString::number(i), i);
    map.set(QStringLiteral("7"), 70) += 1; // overwriting keeps the place; the stored value is returned
    ASSERT_TRUE(map.remove(QStringLiteral("20")));
    EXPECT_FALSE(map.remove(QStringLiteral("20")));
    map[QStringLiteral("new")] = -1;

    std::vector<QString> keys;
    for (const auto &[key, value] : map)
        keys.push_back(key);
    ASSERT_EQ(keys.size(), 30u);
    EXPECT_EQ(keys.front(), QStringLiteral("29"));
    EXPECT_EQ(keys[29 - 7 - 1], QStringLiteral("7")); // after 29..21 and 19..8
    EXPECT_EQ(keys.back(), QStringLiteral("new"));
    EXPECT_EQ(map.value(QStringLiteral("7")), 71);
    EXPECT_EQ(map.value(QStringLiteral("20"), -5), -5);
    for (int i = 0; i < 30; ++i) {
        if (i != 20) {
            EXPECT_TRUE(map.contains(QString::number(i))) << i;
        }
    }
}
