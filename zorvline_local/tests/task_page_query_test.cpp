/*
 * Checks how the task service filters, sorts and pages tasks, by running queries on a test store
 * and reading the JSON they return. Each test first seeds tasks through the fixture's make, then
 * fills a request with global filters, column filters, a sort key or a page number. The response
 * is compared by its task names in list order and by its totals. Seeding has to come before the
 * query, and tagged tasks need their tag links written as well as the task row, which make does in
 * that order.
 */
#include "store_fixture.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_local/local_task_service.h"

#include <QDate>

#include <limits>

using namespace zorv;

namespace {
class TaskPageTest : public StoreTest {
protected:
    LocalZorvTaskService &tasks() { return LocalZorvTaskService::getInstance(path); }
    // The edit callback runs before the task is created, so the fields it sets are part of the
    // stored row. Tag links are refreshed afterwards under the task's uuid, and only when the edit
    // set a tags text.
    ZorvTask make(const QString &name, std::function<void(ZorvTask &)> edit = {}) {
        ZorvTask t;
        t.name = name;
        if (edit)
            edit(t);
        test::run(tasks().createTask(t));
        if (t.tags)
            test::run(LocalTagService::getInstance(path).refreshTagsForTarget(LocalTagService::parseTags(*t.tags),
                                                                              QStringLiteral("task"), t.uuid));
        return t;
    }
    static ZorvPageFilter filter(const QString &fn, Json values) {
        ZorvPageFilter f;
        f.fn = fn;
        f.fvList = std::move(values);
        return f;
    }
    ZorvResponse page(ZorvPageRequest r) { return test::run(tasks().queryPage(r)); }
    // Keeps the order of the response, so comparing the result also checks sorting unless a test
    // sorts it first. The response must carry data, since it is dereferenced unchecked here and in
    // total.
    static QStringList names(const ZorvResponse &r) {
        QStringList out;
        for (const Json &t : (*r.data)["list"])
            out << t["name"].get<QString>();
        return out;
    }
    static std::int64_t total(const ZorvResponse &r) { return (*r.data)["total"].get<std::int64_t>(); }
};
} // namespace

TEST_F(TaskPageTest, DefaultRequestPagesLiveTasksInTheFixedOrder) {
    const Moment base = Moment::now().addDays(-1);
    // Names are zero-padded, so i = 3 gives t03, and each task is one second newer than the one
    // before, which makes t22 the newest.
    for (int i = 0; i < 23; ++i)
        make(QStringLiteral("t%1").arg(i, 2, 10, QChar(u'0')), [&](ZorvTask &t) { t.createTime = base.addSeconds(i); });
    // Shares its creation time with t00, the oldest of the series, so only its importance can put
    // it first.
    make("important", [&](ZorvTask &t) { t.importance = true; t.createTime = base; });
    // Also important, so its place at the very end shows that completion outweighs importance.
    make("done", [&](ZorvTask &t) { t.isCompleted = true; t.importance = true; });
    ZorvTask gone = make("gone");
    test::run(tasks().deleteTask({gone.uuid}));

    const ZorvResponse first = page({});
    EXPECT_EQ(first.code, 200);
    // 23 numbered tasks plus the important and the done one; the deleted task is not counted. At
    // 20 per page that makes two pages, the second with 5 tasks.
    EXPECT_EQ(total(first), 25);
    EXPECT_EQ((*first.data)["page"], 1);
    EXPECT_EQ((*first.data)["pageTotal"], 2);
    const QStringList firstNames = names(first);
    ASSERT_EQ(firstNames.size(), 20);
    EXPECT_EQ(firstNames.first(), "important"); // open and important first
    EXPECT_EQ(firstNames.at(1), "t22");         // then newest
    std::vector<std::string> keys;
    for (auto it = first.data->begin(); it != first.data->end(); ++it)
        keys.push_back(it.key());
    // This is not alphabetical order, so the check fails if the response object starts sorting its
    // keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"list", "total", "page", "pageTotal"}));

    ZorvPageRequest second;
    second.page = 2;
    const QStringList secondNames = names(page(second));
    EXPECT_EQ(secondNames.size(), 5);
    EXPECT_EQ(secondNames.last(), "done"); // completed tasks last
    for (const QString &n : secondNames)
        EXPECT_FALSE(firstNames.contains(n));

    // Page 0 or below is the first page; a page size below 1 is the default.
    for (std::int64_t p : {0, -3}) {
        ZorvPageRequest r;
        r.page = p;
        EXPECT_EQ(names(page(r)), firstNames) << p;
    }
    ZorvPageRequest zeroSize;
    zeroSize.pageSize = 0;
    EXPECT_EQ(names(page(zeroSize)).size(), 20);

    ZorvPageRequest empty;
    ZorvPageFilter none = filter(QStringLiteral("searchKey"), Json::array({"no such task"}));
    empty.globalFilters = QList<ZorvPageFilter>{none};
    const ZorvResponse nothing = page(empty);
    EXPECT_EQ(total(nothing), 0);
    // No match gives zero pages, not one empty page.
    EXPECT_EQ((*nothing.data)["pageTotal"], 0);
}

TEST_F(TaskPageTest, TagFilterCountsEachTaskOnceAndTagColumnsAreNeverAmbiguous) {
    make("alpha", [](ZorvTask &t) { t.tags = QStringLiteral("a,b"); t.difficulty = 1; });
    make("beta", [](ZorvTask &t) { t.tags = QStringLiteral("b"); t.difficulty = 2; });
    make("gamma", [](ZorvTask &t) { t.tags = QStringLiteral("c"); });

    ZorvPageRequest r;
    // Alpha carries both a and b, so joining the tag links without removing duplicates would count
    // it twice and give a total of 3.
    r.globalFilters = QList<ZorvPageFilter>{filter(QStringLiteral("tags"), Json::array({"a", "b", ""}))};
    const ZorvResponse tagged = page(r);
    EXPECT_EQ(total(tagged), 2);
    // Alpha was made before beta but comes first, because in the fixed order difficulty 1 goes
    // ahead of difficulty 2.
    EXPECT_EQ(names(tagged), (QStringList{"alpha", "beta"}));

    // Columns that the tag tables also have, as filters and as the sort key.
    r.columnFilters = QList<ZorvPageFilter>{filter(QStringLiteral("name"), Json::array({"alpha", "gamma"}))};
    r.orderKey = QStringLiteral("createTime");
    r.orderType = QStringLiteral("desc");
    const ZorvResponse named = page(r);
    // Values inside one filter are alternatives, while separate filters must all hold: the tags
    // leave alpha and beta, the names allow alpha and gamma, so only alpha remains.
    EXPECT_EQ(total(named), 1);
    EXPECT_EQ(names(named), QStringList{"alpha"});

    // A tags filter of empty texts only is no filter.
    ZorvPageRequest blank;
    blank.globalFilters = QList<ZorvPageFilter>{filter(QStringLiteral("tags"), Json::array({"", ""}))};
    EXPECT_EQ(total(page(blank)), 3);
}

TEST_F(TaskPageTest, NamesFromTheRequestNeverReachTheStatement) {
    make("one", [](ZorvTask &t) { t.difficulty = 2; });
    make("two", [](ZorvTask &t) { t.difficulty = 1; });
    ZorvPageRequest r;
    // Starts with a real column name, so the key has to be matched as a whole for it to be
    // rejected.
    r.orderKey = QStringLiteral("difficulty; DROP TABLE zorv_task");
    r.columnFilters = QList<ZorvPageFilter>{
        filter(QStringLiteral("name) OR (1 = 1"), Json::array({"x"})),
        filter(QStringLiteral("userId"), Json::array({5})),
        filter(QStringLiteral("deleted"), Json::array({1})),
        filter(QStringLiteral("tags"), Json::array()), // no values: no condition
    };
    // Had the deleted filter been applied, no live task could match and the total would be 0.
    const ZorvResponse unsafe = page(r);
    EXPECT_EQ(total(unsafe), 2); // the unknown names are skipped, the fixed order holds
    EXPECT_EQ(names(unsafe), (QStringList{"two", "one"}));
    EXPECT_EQ(column("SELECT COUNT(*) FROM zorv_task"), QStringList{"2"});

    // A known column sorts; "DESC" in any case sorts downwards, anything else upwards.
    for (const auto &[type, expected] : std::vector<std::pair<QString, QStringList>>{
             {"DESC", {"one", "two"}}, {"Desc", {"one", "two"}}, {"up", {"two", "one"}}, {"", {"two", "one"}}}) {
        ZorvPageRequest sorted;
        sorted.orderKey = QStringLiteral("difficulty");
        sorted.orderType = type;
        EXPECT_EQ(names(page(sorted)), expected) << type.toStdString();
    }
}

TEST_F(TaskPageTest, CompletionFlagValuesAndSearchPatterns) {
    make("abc open");
    make("abc done", [](ZorvTask &t) { t.isCompleted = true; });
    make("xyz done", [](ZorvTask &t) { t.isCompleted = true; t.description = QStringLiteral("has abc inside"); });

    struct Case {
        Json values;
        QStringList expected;
    };
    // Each value is read as a flag, and the flags are alternatives. Unrecognised text such as junk
    // counts as false instead of being skipped, and a mix of true and false selects every task.
    for (const Case &c : std::vector<Case>{{Json::array({true, "1"}), {"abc done", "xyz done"}},
                                           {Json::array({"FALSE"}), {"abc open"}},
                                           {Json::array({"0", false, 0}), {"abc open"}},
                                           {Json::array({"junk"}), {"abc open"}},
                                           {Json::array({"TRUE", 0}), {"abc open", "abc done", "xyz done"}}}) {
        ZorvPageRequest r;
        r.columnFilters = QList<ZorvPageFilter>{filter(QStringLiteral("isCompleted"), c.values)};
        QStringList got = names(page(r));
        QStringList want = c.expected;
        got.sort();
        want.sort();
        EXPECT_EQ(got, want) << c.values.dump();
    }

    ZorvPageRequest search;
    search.globalFilters = QList<ZorvPageFilter>{filter(QStringLiteral("searchKey"), Json::array({"abc"}))};
    // Two tasks match by name; the third matches only in the middle of its description, so the
    // search is neither name-only nor prefix-only.
    EXPECT_EQ(total(page(search)), 3); // in names and descriptions
}

TEST_F(TaskPageTest, PageNumbersFarOutOfRangeNeitherOverflowNorFail) {
    for (int i = 0; i < 3; ++i)
        make(QStringLiteral("t%1").arg(i));
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const std::int64_t least = std::numeric_limits<std::int64_t>::min();
    // With page = most and 20 per page, a plain (page - 1) * pageSize would overflow, and so would
    // rounding up the page count as total + pageSize - 1 when pageSize is most. An ordinary case
    // is page 2 of size 2: two of the three tasks are skipped, one is listed, and there are two
    // pages.
    struct Case {
        std::int64_t page, pageSize;
        int listed;
        std::int64_t pageTotal;
    } cases[] = {
        {most, 20, 0, 1}, {most, 2, 0, 2}, {most / 2, 3, 0, 1}, {least, 20, 3, 1},
        {0, 20, 3, 1},    {2, most, 0, 1}, {1, most, 3, 1},     {2, 2, 1, 2},
    };
    for (const auto &c : cases) {
        ZorvPageRequest r;
        r.page = c.page;
        r.pageSize = c.pageSize;
        const ZorvResponse res = page(r);
        EXPECT_EQ(names(res).size(), c.listed) << c.page << " " << c.pageSize;
        // The requested number is echoed unchanged, even 0 or a negative one that is served as the
        // first page.
        EXPECT_EQ((*res.data)["page"].get<std::int64_t>(), c.page);
        EXPECT_EQ((*res.data)["pageTotal"].get<std::int64_t>(), c.pageTotal) << c.page << " " << c.pageSize;
        EXPECT_EQ(total(res), 3);
    }
}

TEST_F(TaskPageTest, CompletionDayFilterTakesTheLocalDay) {
    const QDate day(2024, 1, 5);
    auto at = [](const QDate &d, int h, int m) { return Moment::local(d.year(), d.month(), d.day(), h, m); };
    make("morning", [&](ZorvTask &t) { t.isCompleted = true; t.completeDate = at(day, 0, 10); });
    make("night", [&](ZorvTask &t) { t.isCompleted = true; t.completeDate = at(day, 23, 59); });
    // Midnight belongs to the following day, so the end of the range must be exclusive; together
    // with 23:59 this pins the boundary to the minute.
    make("next day", [&](ZorvTask &t) { t.isCompleted = true; t.completeDate = at(day.addDays(1), 0, 0); });
    // Has a completion date inside the day but is open, so the filter must test the completion
    // flag as well as the date.
    make("reopened", [&](ZorvTask &t) { t.isCompleted = false; t.completeDate = at(day, 12, 0); });
    make("february", [&](ZorvTask &t) { t.isCompleted = true; t.completeDate = at(QDate(2024, 2, 5), 9, 0); });

    auto completedOn = [&](const QString &text) {
        ZorvPageRequest r;
        r.globalFilters = QList<ZorvPageFilter>{filter(QStringLiteral("completeDate"), Json::array({text}))};
        QStringList got = names(page(r));
        got.sort();
        return got;
    };
    const QStringList both{"morning", "night"};
    EXPECT_EQ(completedOn(QStringLiteral("2024-01-05")), both);
    EXPECT_EQ(completedOn(QStringLiteral("2024/1/5")), both);
    // January has 31 days, so day 36 is 5 February.
    EXPECT_EQ(completedOn(QStringLiteral("2024-1-36")), QStringList{"february"}); // days roll over
    // Texts that are not a day add no condition.
    EXPECT_EQ(completedOn(QStringLiteral("2024-01-05T10:00:00")).size(), 5);
    // All five tasks come back, the open one included, so an unusable text drops the completion
    // test along with the date range.
    EXPECT_EQ(completedOn(QStringLiteral("2024-01")).size(), 5);
    EXPECT_EQ(completedOn(QStringLiteral("soon")).size(), 5);

    const ZorvResponse filters = test::run(tasks().queryPageFilter());
    EXPECT_EQ(filters.code, 200);
    // The list is empty although the store holds tasks at this point.
    EXPECT_EQ(*filters.data, (Json{{"list", Json::array()}}));
}
