// Recent items of the current space in the real configuration store.
#include "core/config/config_service.h"
#include "core/recent/recent_items_service.h"
#include "core/space/space_config_service.h"
#include "testsupport/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Exercises the recent items service on a real configuration store in a temporary folder. The
// service takes the current space from the configuration and keeps each space's list as one JSON
// text under a key made from the space's id. Cases therefore change space by writing the
// current-space key, and plant raw text under the list's key to see what reading makes of it. The
// store is shared through configService(), so it is reset before it is opened and again after each
// case.
class RecentItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        configService().resetForTests();
        test::run(configService().init(dir.path()));
        useSpace(QStringLiteral("space-a"));
    }
    void TearDown() override { configService().resetForTests(); }
    static void useSpace(const QString &id) { configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, id); }
    // The ids in the order the service returns them, newest first.
    static QStringList ids() {
        QStringList out;
        for (const RecentItem &i : recentItemsService().getRecentItems())
            out << i.id;
        return out;
    }
    // Writes past the service and always under space-a, whatever the current space is, so a case
    // that uses it has to stay in that space.
    static void store(const QString &text) {
        configService().writeConfig<QString>(RecentItemsService::storageKey(QStringLiteral("space-a")), text);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(RecentItemsTest, JsonFormIsExactWithLocalDateTimeWithoutZone) {
    // 345 milliseconds and 678 microseconds make the six digits .345678; with no microseconds, as
    // below, only the three of the milliseconds are written.
    RecentItem item{QStringLiteral("n1"), QStringLiteral("周报 🙂"), RecentItemType::doc,
                    Moment::local(2024, 5, 1, 9, 30, 12, 345, 678)};
    EXPECT_EQ(item.toJson().dump(),
              R"({"id":"n1","title":"周报 🙂","type":"doc","lastOpenTime":"2024-05-01T09:30:12.345678"})");
    item.lastOpenTime = Moment::local(2024, 5, 1, 9, 30, 12, 0, 0);
    EXPECT_EQ(item.toJson()["lastOpenTime"], "2024-05-01T09:30:12.000");
    const RecentItem back = RecentItem::fromJson(item.toJson());
    EXPECT_EQ(back.lastOpenTime, item.lastOpenTime);
    EXPECT_EQ(back.type, RecentItemType::doc);
    // The text of a type has a prefix that the stored form ("note", "doc") lacks.
    EXPECT_EQ(recentItemTypeText(RecentItemType::note), QStringLiteral("RecentItemType.note"));

    // The store holds an array of that same JSON form, even for a single item.
    recentItemsService().addRecentItem(item);
    EXPECT_EQ(configService().readConfig<QString>(RecentItemsService::storageKey(QStringLiteral("space-a"))),
              QStringLiteral(R"([{"id":"n1","title":"周报 🙂","type":"doc","lastOpenTime":"2024-05-01T09:30:12.000"}])"));
}

TEST_F(RecentItemsTest, KeepsTwentyNewestAndMovesARepeatedIdToTheFront) {
    // Adds n0 to n20, one more than the limit, so the oldest, n0, drops out.
    for (int i = 0; i < 21; ++i)
        recentItemsService().addNote(QStringLiteral("n%1").arg(i), QStringLiteral("t%1").arg(i));
    QStringList list = ids();
    ASSERT_EQ(list.size(), 20);
    EXPECT_EQ(list.first(), QStringLiteral("n20"));
    EXPECT_FALSE(list.contains(QStringLiteral("n0")));

    // n5 is still listed, so it moves and takes the new title; the list stays at 20 and n1 is not
    // pushed out.
    recentItemsService().addNote(QStringLiteral("n5"), QStringLiteral("renamed"));
    list = ids();
    EXPECT_EQ(list.size(), 20);
    EXPECT_EQ(list.first(), QStringLiteral("n5"));
    EXPECT_EQ(list.count(QStringLiteral("n5")), 1);
    EXPECT_EQ(recentItemsService().getRecentItems().first().title, QStringLiteral("renamed"));

    // A repository with a note's id replaces the note.
    recentItemsService().addDoc(QStringLiteral("n7"), QStringLiteral("repo"));
    // The id alone decides what counts as the same item, not the type.
    EXPECT_EQ(recentItemsService().getRecentItems().first().type, RecentItemType::doc);
    EXPECT_EQ(ids().count(QStringLiteral("n7")), 1);

    recentItemsService().removeRecentItem(QStringLiteral("n7"));
    EXPECT_FALSE(ids().contains(QStringLiteral("n7")));
    // Removal leaves 19: an item dropped at the limit does not come back.
    EXPECT_EQ(ids().size(), 19);
}

// A type that is unknown or missing reads as a note. A missing or unreadable time, an id that is
// not text or an entry that is not an object empties the whole result, even when another entry is
// sound, as in the case with "a" and "b".
TEST_F(RecentItemsTest, StoredListsThatDoNotReadDiscardTheWholeList) {
    const struct {
        const char *stored;
        int count;
    } cases[] = {
        {"", 0},
        {"{}", 0},
        {"not json", 0},
        {R"([{"id":"a","title":"t","type":"folder","lastOpenTime":"2024-05-01T09:30:12.000"}])", 1},
        {R"([{"id":"a","title":"t","lastOpenTime":"2024-05-01T09:30:12.000"}])", 1},
        {R"([{"id":"a","title":"t","type":"doc"}])", 0},
        {R"([{"id":"a","title":"t","type":"doc","lastOpenTime":"2024-05-01T09:30:12.000"},{"id":"b","title":"t","type":"doc"}])", 0},
        {R"([{"id":1,"title":"t","lastOpenTime":"2024-05-01T09:30:12.000"}])", 0},
        {R"([{"id":"a","title":"t","lastOpenTime":"last tuesday"}])", 0},
        {R"(["a"])", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        store(QString::fromUtf8(c.stored));
        const QList<RecentItem> items = recentItemsService().getRecentItems();
        // Has to stop the case on a mismatch, since first() below needs an item.
        ASSERT_EQ(items.size(), c.count);
        if (c.count == 1) {
            EXPECT_EQ(items.first().type, RecentItemType::note);
        }
    }
    // The damaged text stays until the next write replaces it with a valid list.
    store(QStringLiteral("{}"));
    EXPECT_EQ(configService().readConfig<QString>(RecentItemsService::storageKey(QStringLiteral("space-a"))),
              QStringLiteral("{}"));
    // Removing an id that is not there still writes: "{}" reads as an empty list, which goes back
    // as "[]".
    recentItemsService().removeRecentItem(QStringLiteral("x"));
    EXPECT_EQ(configService().readConfig<QString>(RecentItemsService::storageKey(QStringLiteral("space-a"))),
              QStringLiteral("[]"));
}

TEST_F(RecentItemsTest, EachSpaceHasItsOwnList) {
    recentItemsService().addNote(QStringLiteral("a-note"), QStringLiteral("A"));
    useSpace(QStringLiteral("space-b"));
    EXPECT_TRUE(ids().isEmpty());
    recentItemsService().addDoc(QStringLiteral("b-doc"), QStringLiteral("B"));
    // Going back shows that the write in space-b left this list alone.
    useSpace(QStringLiteral("space-a"));
    EXPECT_EQ(ids(), QStringList{QStringLiteral("a-note")});
    // Pins the stored key itself, a prefix and the space's id; with another key, lists already
    // saved would no longer be found.
    EXPECT_TRUE(configService().readRaw(QStringLiteral("recent_items_space-b")).has_value());
}

TEST_F(RecentItemsTest, RecentDocsAreTheFirstRepositoriesInListOrder) {
    recentItemsService().addDoc(QStringLiteral("d1"), QStringLiteral("one"));
    recentItemsService().addDoc(QStringLiteral("d2"), QStringLiteral("two"));
    for (int i = 0; i < 5; ++i)
        recentItemsService().addNote(QStringLiteral("n%1").arg(i), QString());
    // Five notes first, then the two repositories.
    const QList<RecentItem> docs = recentItemsService().getRecentDocs(3);
    ASSERT_EQ(docs.size(), 2);
    EXPECT_EQ(docs.at(0).id, QStringLiteral("d2"));
    EXPECT_EQ(docs.at(1).id, QStringLiteral("d1"));
    EXPECT_EQ(recentItemsService().getRecentDocs(1).size(), 1);
    EXPECT_TRUE(recentItemsService().getRecentDocs(0).isEmpty());
}
