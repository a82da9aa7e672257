// One column filter's controller: search, choices, the three-way sort, a failing or empty
// loader, and a rebuilt view's controller taking the state over.
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/table/filter_controller.h"

#include "testsupport/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zorv;

namespace {

FilterItem filterValue(const char *text, bool selected = false) {
    return FilterItem{selected, text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt};
}

// A loader answering `items` (none when absent), counting its calls; `fail` makes it throw.
struct FilterLoader {
    std::optional<QList<FilterItem>> items;
    bool fail = false;
    int calls = 0;
    FilterController::Loader loader() {
        return [this]() -> QCoro::Task<std::optional<QList<FilterItem>>> { return answer(this); };
    }
    static QCoro::Task<std::optional<QList<FilterItem>>> answer(FilterLoader *self) {
        ++self->calls;
        if (self->fail)
            throw std::runtime_error("values unavailable");
        co_return self->items;
    }
};

QStringList shownValues(const FilterController &c) {
    QStringList out;
    for (const FilterItemPtr &item : c.shownItems())
        out << item->value.value_or(QStringLiteral("<none>")) + (item->selected ? QStringLiteral("*") : QString());
    return out;
}

QStringList chosen(const FilterController &c) {
    QStringList out;
    for (const std::optional<QString> &v : c.getSelectList())
        out << v.value_or(QStringLiteral("<none>"));
    return out;
}

} // namespace

TEST(FilterController, SearchMatchesInSmallLettersAndChoicesAreSharedWithTheFullList) {
    FilterLoader values{QList<FilterItem>{filterValue("Apple"), filterValue("香蕉 Banana"), filterValue(nullptr),
                                          filterValue("BANDANA 🍌")}};
    FilterController c(QStringLiteral("name"), values.loader());
    test::run(c.fetchData());
    EXPECT_EQ(shownValues(c), (QStringList{"Apple", "香蕉 Banana", "<none>", "BANDANA 🍌"}));

    // Capitals in the text match small letters in a value; an absent value never matches.
    c.searchFilter(QStringLiteral("AN"));
    EXPECT_EQ(shownValues(c), (QStringList{"香蕉 Banana", "BANDANA 🍌"}));
    EXPECT_EQ(c.filterCount(), 2);
    c.toggleSelect(c.shownItems().first());
    c.searchFilter(QStringLiteral("香蕉"));
    EXPECT_EQ(shownValues(c), QStringList{"香蕉 Banana*"});
    EXPECT_TRUE(c.isSelectAll());

    // Clearing the text shows every value again, the choice kept.
    c.searchFilter(QString());
    EXPECT_EQ(shownValues(c), (QStringList{"Apple", "香蕉 Banana*", "<none>", "BANDANA 🍌"}));
    EXPECT_FALSE(c.isSelectAll());
    c.toggleSelect(c.allItems()[2]);
    EXPECT_EQ(chosen(c), (QStringList{"香蕉 Banana", "<none>"}));
    EXPECT_TRUE(c.isChosen(std::nullopt));
    EXPECT_FALSE(c.isChosen(QStringLiteral("Apple")));
    c.searchFilter(QStringLiteral("no such value"));
    EXPECT_EQ(c.filterCount(), 0);
    EXPECT_FALSE(c.isSelectAll());
}

TEST(FilterController, SelectAllFlipsTheShownItemsAndClearingReachesHiddenOnes) {
    struct Case {
        const char *what;
        QList<bool> before;
        QString search;
        QList<bool> after;
    };
    // Values a1, a2, b3: the search "a" shows a1 and a2 only.
    const QList<Case> cases{
        {"none chosen: all three", {false, false, false}, QString(), {true, true, true}},
        {"one of three: all three", {false, true, false}, QString(), {true, true, true}},
        {"all chosen: none", {true, true, true}, QString(), {false, false, false}},
        {"shown ones chosen: they are cleared, the hidden one kept", {true, true, true}, QStringLiteral("A"), {false, false, true}},
        {"one shown chosen: both shown chosen, the hidden one kept", {false, true, false}, QStringLiteral("a"), {true, true, false}},
    };
    for (const Case &k : cases) {
        FilterLoader values{QList<FilterItem>{filterValue("a1", k.before[0]), filterValue("a2", k.before[1]),
                                              filterValue("b3", k.before[2])}};
        FilterController c(QStringLiteral("k"), values.loader());
        test::run(c.fetchData());
        c.searchFilter(k.search);
        c.selectAll();
        QList<bool> after;
        for (const FilterItemPtr &item : c.allItems())
            after << item->selected;
        EXPECT_EQ(after, k.after) << k.what;
    }

    // No values: nothing to select.
    FilterLoader none{QList<FilterItem>{}};
    FilterController empty(QStringLiteral("k"), none.loader());
    test::run(empty.fetchData());
    EXPECT_FALSE(empty.isSelectAll());
    empty.selectAll();
    EXPECT_TRUE(empty.getSelectList().isEmpty());

    // Clearing while the search hides some values clears those too; the search text stays.
    FilterLoader three{QList<FilterItem>{filterValue("a1", true), filterValue("b2", true), filterValue("b3")}};
    FilterController c(QStringLiteral("k"), three.loader());
    c.searchInput()->setText(QStringLiteral("b"));
    test::run(c.fetchData());
    EXPECT_EQ(shownValues(c), (QStringList{"b2*", "b3"}));
    c.toggleAsc();
    c.clearFilters();
    EXPECT_TRUE(c.getSelectList().isEmpty());
    EXPECT_FALSE(c.ascending.has_value());
    EXPECT_EQ(c.searchInput()->text(), QStringLiteral("b"));
    EXPECT_EQ(c.filterCount(), 2);
}

TEST(FilterController, TheSortChoiceIsAscendingDescendingOrNeitherNeverBoth) {
    FilterController c(QStringLiteral("k"), nullptr);
    c.toggleAsc();
    EXPECT_EQ(c.ascending, std::optional<bool>(true));
    EXPECT_FALSE(c.descending.has_value());
    c.toggleAsc();
    EXPECT_FALSE(c.ascending.has_value());
    EXPECT_FALSE(c.descending.has_value());
    c.toggleAsc();
    c.toggleDesc();
    EXPECT_FALSE(c.ascending.has_value());
    EXPECT_EQ(c.descending, std::optional<bool>(true));
    c.toggleAsc();
    EXPECT_EQ(c.ascending, std::optional<bool>(true));
    EXPECT_FALSE(c.descending.has_value());
    c.toggleDesc();
    c.toggleDesc();
    EXPECT_FALSE(c.ascending.has_value());
    EXPECT_FALSE(c.descending.has_value());
}

TEST(FilterController, AnEmptyOrFailingLoaderAndARebuiltViewsController) {
    // None is an empty filter, and the search text still applies.
    FilterLoader none;
    FilterController empty(QStringLiteral("k"), none.loader());
    empty.searchInput()->setText(QStringLiteral("x"));
    test::run(empty.fetchData());
    EXPECT_TRUE(empty.allItems().isEmpty());
    EXPECT_EQ(empty.filterCount(), 0);

    // A failing loader leaves the values as they were; the failure reaches the caller.
    FilterLoader values{QList<FilterItem>{filterValue("a", true), filterValue("b")}};
    FilterController c(QStringLiteral("status"), values.loader());
    test::run(c.fetchData());
    values.fail = true;
    EXPECT_THROW(test::run(c.fetchData()), std::runtime_error);
    EXPECT_EQ(shownValues(c), (QStringList{"a*", "b"}));

    // The rebuilt view's controller takes the key, loader, sort flags, values and search text,
    // tells its view, and loads again (with the old controller's loader).
    values.fail = false;
    values.items = QList<FilterItem>{filterValue("a", true), filterValue("b"), filterValue("c")};
    c.toggleDesc();
    c.searchInput()->setText(QStringLiteral("B"));
    c.searchFilter(c.searchInput()->text());
    FilterController fresh(QStringLiteral("other"), nullptr);
    int notified = 0;
    fresh.addListener([&] { ++notified; });
    const int callsBefore = values.calls;
    fresh.onDidUpdateWidget(nullptr, &c);
    EXPECT_GE(notified, 1);
    EXPECT_EQ(fresh.columnKey(), QStringLiteral("status"));
    EXPECT_EQ(fresh.descending, std::optional<bool>(true));
    EXPECT_EQ(fresh.searchInput()->text(), QStringLiteral("B"));
    ASSERT_TRUE(test::waitUntil([&] { return values.calls > callsBefore && fresh.allItems().size() == 3; }));
    EXPECT_EQ(shownValues(fresh), QStringList{"b"});
}
