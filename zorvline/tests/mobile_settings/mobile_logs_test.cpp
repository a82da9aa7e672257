// The phone's log viewer over a real space database in a real router: exactly 30 records, a
// keyword matching only older records (read on, not "没有匹配的日志"), the search field's "x",
// a deselected chip clearing the keyword too, "WARN" on the chip and "WARNING" on the detail
// page, a record without module or stack trace, the export of every record of a level (the
// keyword not applied), clearing after the confirmation, and a pull at the top refreshing.
#include "../settings/settings_fixture.h"

#include "core/route/routes.h"
#include "core/log/log_service.h"
#include "features/settings/mobile/mobile_logs_view.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/outside_json.h"

#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace zorv;
using namespace zorv::settings_test;

namespace {

// Records go straight into the space database and are read back through the viewer, so a test
// calls addLogs() before openLogs(). The view and controller are looked up from the router's
// current page at each call.
class MobileLogsTest : public SettingsTest {
protected:
    // The save picker goes back first, since a test's picker refers to its locals. The router goes
    // next, and then the log service gets up to 5 s to finish its checking before the base class
    // tears down what it works on. Running out of those 5 s does not fail the test.
    void TearDown() override {
        LogsController::savePathPicker() = saved;
        router.reset();
        test::waitUntil([&] { return !LogServiceImpl::getInstance(spaceId).isChecking(); }, 5s);
        SettingsTest::TearDown();
    }
    std::shared_ptr<SqliteDatabase> db() {
        return test::run(LocalDatabase::getInstance(spaceDir.path() + QStringLiteral("/zorvline_local.db")));
    }
    // `count` records, record 0 the newest.
    void addLogs(int count, const QString &messageSql = QStringLiteral("'消息 ' || i"), const QString &moduleSql = QStringLiteral("NULL"),
                 const QString &stackSql = QStringLiteral("NULL"), const QString &levelSql = QStringLiteral("'INFO'")) {
        // One reading of the clock serves the whole batch. Record i is i seconds older than record
        // 0, so "log-70" is also the 71st in newest-first order.
        const qint64 now = Moment::now().millisecondsSinceEpoch();
        // The recursion stops at count - 1, so 30 gives rows 0 to 29; count must be at least 1, as
        // row 0 is inserted regardless. The expressions fill %2 to %5 before the time fills %6, so
        // they must not contain a place marker themselves: "i % 2" is fine, but "i %2" would take
        // the time in its place.
        const QString sql = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO system_log (uuid, spaceId, level, message, stackTrace, module, timestamp, deleted) "
            "SELECT 'log-' || i, ?, %2, %3, %4, %5, %6 - i * 1000, 0 FROM n")
                                .arg(count - 1).arg(levelSql, messageSql, stackSql, moduleSql).arg(now);
        test::run(db()->execute(sql, sqlArgs(spaceId)));
    }
    // The viewer pushed over a root page, loaded.
    MobileLogsView *openLogs() {
        openWindow(QSize(390, 844));
        router = std::make_unique<Router>(QStringLiteral("/mobile/test-root"));
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(router->view(&window->window));
        router->go(QStringLiteral("/mobile/test-root"));
        // The push is not awaited, because the test has to go on working while the viewer is open.
        // The root page lies beneath it.
        fireAndForget(MobileLogsView::push(router->view()));
        // "Not loading" alone could also be true before the first load starts, so the wait asks
        // for the log service as well.
        EXPECT_TRUE(test::waitUntil([&] { return view() && logs() && logs()->logService && !logs()->loading; }));
        window->settle();
        return view();
    }
    // Null while a detail page is on top, which lets the tests wait for it to become non-null as
    // the sign of being back.
    MobileLogsView *view() const { return router ? qobject_cast<MobileLogsView *>(router->view()->currentPage()) : nullptr; }
    MobileLogsController *logs() const { return view() ? view()->logsController() : nullptr; }
    // The short pump lets a load begin; without it the flag could still be false from the previous
    // load and the wait would end at once. A caller that needs a particular result waits for that
    // as well.
    void waitLoaded() {
        test::pump(20ms);
        EXPECT_TRUE(test::waitUntil([&] { return !logs()->loading; }));
        window->settle();
    }
    std::unique_ptr<Router> router;
    std::function<QString(QWidget *, const QString &)> saved = LogsController::savePathPicker();
};

} // namespace

TEST_F(MobileLogsTest, ExactlyThirtyRecordsLoadOnePageThenTheNextLoadEndsThePaging) {
    addLogs(30, QStringLiteral("'第 ' || i || ' 条：一条很长的日志消息，它会在三行之后被截断，以省略号结尾。🎉 ' || i"));
    MobileLogsView *page = openLogs();
    EXPECT_EQ(logs()->entries.size(), 30);
    // A full page of 30 cannot tell whether more follow, so `more` stays true and the trailing row
    // stays. The second query brings 0 records and settles it.
    EXPECT_TRUE(logs()->more);
    ASSERT_TRUE(page->trailingRow());
    EXPECT_EQ(logs()->queryCount(), 1);
    // Scrolled to the end: the next page is asked for, comes back empty and ends the paging.
    page->list()->verticalScrollBar()->setValue(page->list()->verticalScrollBar()->maximum());
    ASSERT_TRUE(test::waitUntil([&] { return !logs()->more && !logs()->loading; }));
    window->settle();
    EXPECT_EQ(logs()->entries.size(), 30);
    EXPECT_EQ(logs()->queryCount(), 2);
    EXPECT_EQ(page->items().size(), 30);
    EXPECT_EQ(page->trailingRow(), nullptr);
    EXPECT_EQ(logs()->entries.first().uuid, QStringLiteral("log-0"));
    EXPECT_FALSE(page->filterSummary()->isVisible());
    EXPECT_EQ(page->findChild<MobileSettingsScaffold *>()->titleBar()->findChild<MobileKitText *>(
                  QStringLiteral("MobileScaffoldTitle"))->text(),
              QStringLiteral("系统日志"));
    EXPECT_EQ(page->exportButton()->toolTip(), QStringLiteral("导出日志"));
    EXPECT_EQ(page->clearButton()->toolTip(), QStringLiteral("清空日志"));

    // A pull down at the top reloads from the first page.
    page->list()->verticalScrollBar()->setValue(0);
    window->settle();
    // The list holds 30 records before and after the refresh, so the query count is what shows
    // that a reload took place.
    const int before = logs()->queryCount();
    QWidget *viewport = page->list()->viewport();
    // The mouse events go to the window, so a point 20 px below the list's top edge is mapped to
    // window coordinates.
    const QPoint top = viewport->mapTo(&window->window, QPoint(viewport->width() / 2, 20));
    window->pressAt(top);
    // The drag goes down in two steps, 40 and then 90 px, and is released where the last move
    // ended.
    QTest::mouseMove(window->handle(), top + QPoint(0, 40));
    QTest::mouseMove(window->handle(), top + QPoint(0, 90));
    window->releaseAt(top + QPoint(0, 90));
    ASSERT_TRUE(test::waitUntil([&] { return logs()->queryCount() > before && !logs()->loading; }));
    EXPECT_EQ(logs()->entries.size(), 30);
}

TEST_F(MobileLogsTest, AKeywordOnlyInOlderRecordsIsFoundAndChipsAndTheSearchClearAsTheySay) {
    // 100 records; only records 70 and 95 hold "磁盘" (one in the module, one in the stack trace).
    addLogs(100, QStringLiteral("'消息 ' || i"),
            QStringLiteral("CASE WHEN i = 70 THEN '磁盘检查' ELSE NULL END"),
            QStringLiteral("CASE WHEN i = 95 THEN 'at 磁盘.cpp:12' ELSE NULL END"),
            QStringLiteral("CASE WHEN i % 2 = 0 THEN 'WARNING' ELSE 'INFO' END"));
    MobileLogsView *page = openLogs();
    window->click(page->searchField()->edit());
    kit_test::typeText(page->searchField()->edit(), QStringLiteral("磁盘"));
    waitLoaded();
    // The keyword may not have been applied yet when waitLoaded() returns, so the wait is for
    // exactly two entries. On failure the count and the keyword in force are printed.
    ASSERT_TRUE(test::waitUntil([&] { return !logs()->loading && logs()->entries.size() == 2; }))
        << logs()->entries.size() << " " << logs()->filter.keyword.value_or(QStringLiteral("-")).toStdString();
    window->settle();
    EXPECT_EQ(logs()->entries[0].uuid, QStringLiteral("log-70"));
    EXPECT_EQ(logs()->entries[1].uuid, QStringLiteral("log-95"));
    EXPECT_EQ(page->emptyView(), nullptr);
    EXPECT_TRUE(page->filterSummary()->isVisible());
    EXPECT_EQ(page->filterCountText()->text(), QStringLiteral("共 2 条日志"));
    ASSERT_TRUE(page->clearSearchButton()->isVisible());

    // Nothing matches: the filtered empty view.
    page->searchField()->setText(QStringLiteral("不存在的内容"));
    ASSERT_TRUE(test::waitUntil([&] { return !logs()->loading && page->emptyView(); }));
    window->settle();
    EXPECT_TRUE(page->emptyView()->findChildren<MobileKitText *>().first()->text() == QStringLiteral("没有匹配的日志"));

    // The "x" removes the keyword and reloads the first page.
    window->click(page->clearSearchButton());
    // The keyword has to be unset, not an empty string. At least 30 entries show that the
    // unfiltered first page is back.
    ASSERT_TRUE(test::waitUntil([&] { return !logs()->loading && !logs()->filter.keyword && logs()->entries.size() >= 30; }));
    EXPECT_TRUE(page->searchField()->text().isEmpty());
    EXPECT_FALSE(page->filterSummary()->isVisible());

    // "WARN" selected: only warnings; deselecting it clears a keyword as well.
    window->settle();
    QWidget *warn = page->levelChips()[2];
    EXPECT_EQ(warn->property("level").toString(), QStringLiteral("WARN"));
    window->click(warn);
    waitLoaded();
    ASSERT_TRUE(test::waitUntil([&] { return !logs()->loading && logs()->filter.level == LogLevel::warning; }));
    for (const SystemLog &r : logs()->entries)
        EXPECT_EQ(r.level, LogLevel::warning);
    // Typed while the level is still WARN, so both filters are in force when the chip is tapped
    // again.
    page->searchField()->setText(QStringLiteral("消息 8"));
    ASSERT_TRUE(test::waitUntil([&] { return !logs()->loading && logs()->filter.keyword; }));
    window->settle();
    // The chip is fetched anew instead of reusing `warn`, so this holds even if the chips were
    // rebuilt in between.
    window->click(page->levelChips()[2]);
    // hasActiveFilter() turns false only when level and keyword are both gone.
    ASSERT_TRUE(test::waitUntil([&] { return !logs()->loading && !logs()->filter.hasActiveFilter(); }));
    window->settle();
    EXPECT_TRUE(page->searchField()->text().isEmpty());
}

TEST_F(MobileLogsTest, TheDetailPageExportAndClearing) {
    // Record 0 is the one warning and the one with a module and a stack trace; 1 and 2 are plain
    // INFO records. The counts further down rest on this.
    addLogs(3, QStringLiteral("CASE i WHEN 0 THEN '磁盘已满' ELSE '消息 ' || i END"),
            QStringLiteral("CASE i WHEN 0 THEN '存储' ELSE NULL END"),
            QStringLiteral("CASE i WHEN 0 THEN 'at main.cpp:1\nat run.cpp:2' ELSE NULL END"),
            QStringLiteral("CASE i WHEN 0 THEN 'WARNING' ELSE 'INFO' END"));
    MobileLogsView *page = openLogs();
    ASSERT_EQ(page->items().size(), 3);
    // The detail of a warning with module and stack trace reads "WARNING".
    window->click(page->items()[0]);
    // The click does not hand back the page it opens, so the test waits for the router's current
    // page to become a detail page.
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<MobileLogDetailPage *>(router->view()->currentPage()); }));
    auto *detail = qobject_cast<MobileLogDetailPage *>(router->view()->currentPage());
    window->settle();
    EXPECT_EQ(detail->findChild<MobileStatusPill *>(QStringLiteral("MobileLogDetailLevel"))->sizeHint().isValid(), true);
    EXPECT_TRUE(detail->findChild<QWidget *>(QStringLiteral("MobileLogDetailModule")));
    EXPECT_TRUE(detail->findChild<QWidget *>(QStringLiteral("MobileLogDetailStackCard")));
    EXPECT_EQ(detail->record().level, LogLevel::warning);
    // One level has two texts: the detail page's full word here, and the chip's short one below.
    EXPECT_EQ(logLevelText(detail->record().level), QStringLiteral("WARNING"));
    EXPECT_EQ(mobileLogLevelChipLabel(detail->record().level), QStringLiteral("WARN"));
    window->click(detail->scaffold()->backButton());
    ASSERT_TRUE(test::waitUntil([&] { return view() != nullptr; }));
    window->settle();
    // A record without module or stack trace has neither row nor card.
    window->click(page->items()[1]);
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<MobileLogDetailPage *>(router->view()->currentPage()); }));
    // The first detail page has been left, so the pointer must be taken again from the router.
    detail = qobject_cast<MobileLogDetailPage *>(router->view()->currentPage());
    EXPECT_FALSE(detail->findChild<QWidget *>(QStringLiteral("MobileLogDetailModule")));
    EXPECT_FALSE(detail->findChild<QWidget *>(QStringLiteral("MobileLogDetailStackCard")));
    router->pop();
    ASSERT_TRUE(test::waitUntil([&] { return view() != nullptr; }));
    window->settle();

    // The export of the warning level holds every warning, also those the keyword hides.
    page->levelChips()[2]->setFocus();
    window->click(page->levelChips()[2]);
    waitLoaded();
    // No record holds this text, so the list is empty while the level filter still covers record
    // 0. An export that followed the list would write nothing.
    page->searchField()->setText(QStringLiteral("没有这个词"));
    ASSERT_TRUE(test::waitUntil([&] { return !logs()->loading && page->emptyView(); }));
    const QString file = spaceDir.path() + QStringLiteral("/导出.json");
    QString suggested;
    // Takes the place of the save dialog: it keeps the suggested name for the check below and
    // answers with a path in the test's own folder.
    LogsController::savePathPicker() = [&](QWidget *, const QString &name) {
        suggested = name;
        return file;
    };
    window->click(page->exportButton());
    // The toast says the export has finished; the file is opened only after it.
    ASSERT_TRUE(test::waitUntil([&] { return SettingsToast::shown().contains(QStringLiteral("日志导出成功")); }));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^zorvline_logs_\\d{8}_\\d{6}\\.json$")).match(suggested).hasMatch());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json exported = Json::parse(f.readAll().toStdString());
    // One of the three records is a warning, so the level filter applies to the export although
    // the keyword does not.
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0]["message"], "磁盘已满");

    // Clearing asks first; "取消" keeps the records, "确认清空" removes them.
    window->click(page->clearButton());
    ASSERT_TRUE(test::waitUntil([&] { return button(QStringLiteral("确认清空")) != nullptr; }));
    window->settle();
    window->click(button(QStringLiteral("取消")));
    // Gives a deletion started by mistake time to show before the records are counted.
    test::pump(50ms);
    // Asked of the service, since the page's list is empty anyway under the keyword. The limit of
    // 10 is above the 3 records, so none is cut off.
    EXPECT_EQ(test::run(LogServiceImpl::getInstance(spaceId).queryLogs(std::nullopt, 10, 0)).size(), 3);
    window->click(page->clearButton());
    ASSERT_TRUE(test::waitUntil([&] { return button(QStringLiteral("确认清空")) != nullptr; }));
    window->settle();
    window->click(button(QStringLiteral("确认清空")));
    ASSERT_TRUE(test::waitUntil([&] { return SettingsToast::shown().contains(QStringLiteral("日志已清空")); }));
    // The WARN chip and the keyword were still set when clearing was confirmed, yet the two INFO
    // records are gone too: clearing does not follow the filter.
    EXPECT_TRUE(test::run(LogServiceImpl::getInstance(spaceId).queryLogs(std::nullopt, 10, 0)).isEmpty());
}
