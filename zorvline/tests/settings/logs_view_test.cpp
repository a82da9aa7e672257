// The log viewer over a real space database: paging (exactly 50 records), the search over
// message, module and stack trace that reads on past pages without a match, overlapping
// searches where the newest wins, "全部", the exported file key by key (order, level, the
// 10,000 cap), clearing, the detail dialog and the three width bands.
#include "settings_fixture.h"

#include "core/log/log_service.h"
#include "features/settings/ui/logs/logs_controller.h"
#include "features/settings/ui/logs/logs_view.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/outside_json.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>

using namespace zorv;
using namespace zorv::settings_test;

namespace {

// Rows are written straight into the system_log table with SQL, then the log page is opened in a
// real window and judged from two sides: what its controller holds (entries, offset, more, filter)
// and what its widgets show. Records go in before openLogs(), which waits for the page's first
// load. After that, each click, keystroke or filter change is followed by waitLoaded(), so that
// checks see the finished reload. The save path picker is shared by the whole process, so the
// fixture keeps the one it found and puts it back.
class LogsViewTest : public SettingsTest {
protected:
    void TearDown() override {
        LogsController::savePathPicker() = saved;
        // The log service of this space may still be checking when the test body ends. It gets up
        // to five seconds to finish before the base fixture takes its own things down. The result
        // is not asserted, so running out of time fails nothing by itself.
        test::waitUntil([&] { return !LogServiceImpl::getInstance(spaceId).isChecking(); }, 5s);
        SettingsTest::TearDown();
    }
    // The path has to name the same file the page's log service reads, or the rows added here
    // would never reach the list.
    std::shared_ptr<SqliteDatabase> db() {
        return test::run(LocalDatabase::getInstance(spaceDir.path() + QStringLiteral("/zorvline_local.db")));
    }
    // `count` records, newest first by their number (record 0 is the newest): level and texts by number.
    void addLogs(int count, const QString &messageSql = QStringLiteral("'消息 ' || i"), const QString &moduleSql = QStringLiteral("NULL"),
                 const QString &stackSql = QStringLiteral("NULL"), const QString &levelSql = QStringLiteral("'INFO'"), int first = 0) {
        // The clock is read once for the whole batch and record i is stamped i seconds earlier, so
        // a higher number is always an older record, whatever time the insert itself takes.
        const qint64 now = Moment::now().millisecondsSinceEpoch();
        // The recursion counts from first to first + count - 1: a count of 3 from 20000 gives
        // 20000, 20001 and 20002. The four text parameters are SQL expressions evaluated per row,
        // so they may use i, and literal text needs its own single quotes. Write modulo with a
        // space, as in "i % 3": the last arg() fills the lowest marker left, and "%3" inside an
        // expression would take the timestamp meant for %7. A uuid comes from the number alone, so
        // batches in one test need separate ranges.
        const QString sql = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
            "INSERT INTO system_log (uuid, spaceId, level, message, stackTrace, module, timestamp, deleted) "
            "SELECT 'log-' || i, ?, %3, %4, %5, %6, %7 - i * 1000, 0 FROM n")
                                .arg(first).arg(first + count - 1).arg(levelSql, messageSql, stackSql, moduleSql).arg(now);
        test::run(db()->execute(sql, sqlArgs(spaceId)));
    }
    // The parameter hides the member of the same name, hence this->window for the member. The size
    // counts only when no window is open yet. A page of the wrong type is reported but does not
    // stop the test, and the result is then null.
    LogsView *openLogs(QSize window = QSize(1200, 800)) {
        if (!this->window)
            openWindow(window);
        openSettings(QStringLiteral("日志"));
        auto *page = qobject_cast<LogsView *>(SettingsView::current()->page());
        EXPECT_TRUE(page);
        // Not loading is not enough: the service must be there as well, or a controller that has
        // not begun would pass for a loaded one. A test in which no service comes up cannot use
        // this helper and has to wait for the page's state instead.
        EXPECT_TRUE(test::waitUntil([&] { return logs() && logs()->logService && !logs()->loading; }));
        this->window->settle();
        return page;
    }
    // Null as long as the settings have no controller. The tests use the result unchecked, which
    // holds only after the page has been opened.
    LogsController *logs() const { return controller() ? controller()->logsController : nullptr; }
    void waitLoaded() {
        // The event loop runs first so that the reload asked for by the last input can start.
        // Without this pause the wait below could end at once on the idle state from before the
        // input.
        test::pump(20ms);
        EXPECT_TRUE(test::waitUntil([&] { return !logs()->loading; }));
        window->settle();
    }
    QStringList shownUuids() const {
        QStringList out;
        for (const SystemLog &r : logs()->entries)
            out << r.uuid;
        return out;
    }
    // Set when the fixture is built, which is before a test body can replace the picker, so
    // TearDown() gives back the picker that was there before the test.
    std::function<QString(QWidget *, const QString &)> saved = LogsController::savePathPicker();
};

} // namespace

TEST_F(LogsViewTest, ExactlyFiftyRecordsShowTheMoreButtonOnceAndThenNoMore) {
    addLogs(50);
    LogsView *page = openLogs();
    EXPECT_EQ(logs()->entries.size(), 50);
    // A full page cannot tell whether anything follows it, so with exactly 50 records the button
    // is still offered. Only the next read, which finds nothing, takes it away.
    EXPECT_TRUE(logs()->more);
    EXPECT_EQ(page->countText()->text(), QStringLiteral("共 50 条日志"));
    ASSERT_TRUE(page->moreButton()->isVisible());
    EXPECT_EQ(page->items().size(), 50);
    EXPECT_EQ(shownUuids().first(), QStringLiteral("log-0"));
    page->moreButton()->click(); // below the fold: pressed as the keyboard would
    waitLoaded();
    EXPECT_FALSE(logs()->more);
    EXPECT_EQ(logs()->entries.size(), 50);
    // The empty second page adds no entry and moves the offset no further.
    EXPECT_EQ(logs()->offset, 50);
    EXPECT_FALSE(page->moreButton()->isVisible());
    EXPECT_FALSE(page->clearFilterButton()->isVisible());
}

TEST_F(LogsViewTest, TheSearchLooksInMessageModuleAndStackTraceOnlyAndReadsOnPastPagesWithoutAMatch) {
    // 300 records; the keyword lives only in the oldest ones, far past the first page.
    addLogs(300, QStringLiteral("CASE WHEN i >= 280 THEN '同步失败 Timeout ' || i ELSE '普通消息 ' || i END"),
            QStringLiteral("CASE WHEN i = 10 THEN 'SyncEngine' ELSE NULL END"),
            QStringLiteral("CASE WHEN i = 20 THEN 'at zorvkeep::upload (engine.cpp:42)' ELSE NULL END"),
            QStringLiteral("CASE WHEN i % 2 = 0 THEN 'ERROR' ELSE 'INFO' END"));
    LogsView *page = openLogs();
    QLineEdit *edit = page->searchEdit();
    edit->setFocus();
    kit_test::typeText(edit, QStringLiteral("timeout"));
    waitLoaded();
    // Records 280 to 299 match, which makes 20. That is less than a page, so the search has to
    // pass 280 records without a match and read to the very end, which is also why no more are
    // offered. The stored text has a capital T, so letter case does not matter.
    EXPECT_EQ(logs()->entries.size(), 20);
    EXPECT_EQ(page->state(), QStringLiteral("list"));
    EXPECT_EQ(logs()->entries.first().uuid, QStringLiteral("log-280"));
    EXPECT_FALSE(logs()->more);
    EXPECT_TRUE(page->clearFilterButton()->isVisible());
    // The first two cases find a module and a stack trace in the other letter case. ERROR is the
    // level of every even record but appears in no searched text, so a hit there would mean the
    // level is searched too.
    const struct {
        const char *keyword;
        QStringList first;
        int count;
    } cases[] = {
        {"syncengine", {QStringLiteral("log-10")}, 1},
        {"ZORVKEEP::UPLOAD", {QStringLiteral("log-20")}, 1},
        {"ERROR", {}, 0}, // the level is not searched
        {"00:", {}, 0},   // nor the time
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keyword);
        edit->clear();
        kit_test::typeText(edit, QString::fromUtf8(c.keyword));
        waitLoaded();
        EXPECT_EQ(logs()->entries.size(), c.count);
        if (!c.first.isEmpty()) {
            EXPECT_EQ(logs()->entries.first().uuid, c.first.first());
        }
    }
    // This looks at what the last case of the table left behind, so the table has to end with a
    // keyword that finds nothing.
    EXPECT_EQ(page->state(), QStringLiteral("no-match"));
    auto *empty = qobject_cast<DesktopEmptyState *>(page->emptyState());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->title()->text(), QStringLiteral("没有匹配的日志"));
    // Deleting the text shows every record again.
    edit->clear();
    waitLoaded();
    EXPECT_EQ(logs()->entries.size(), 50);
    // An emptied field leaves the keyword unset, not set to an empty text.
    EXPECT_FALSE(logs()->filter.keyword);
}

TEST_F(LogsViewTest, OverlappingSearchesLandInOrderTheNewestWinning) {
    // The remainder of i by 3 picks the text: 0 gives alpha, 1 alphabet, 2 beta. The earlier,
    // shorter keywords of the typing also match alpha records, so results landing late from one of
    // them would show up as wrong rows.
    addLogs(200, QStringLiteral("CASE WHEN i % 3 = 0 THEN 'alpha ' || i WHEN i % 3 = 1 THEN 'alphabet ' || i ELSE 'beta ' || i END"));
    LogsView *page = openLogs();
    QLineEdit *edit = page->searchEdit();
    edit->setFocus();
    // One reload per keystroke, none waited for.
    kit_test::typeText(edit, QStringLiteral("alphab"));
    waitLoaded();
    EXPECT_EQ(logs()->filter.keyword, QStringLiteral("alphab"));
    ASSERT_EQ(logs()->entries.size(), 50);
    for (const SystemLog &r : logs()->entries)
        EXPECT_TRUE(r.message.startsWith(QStringLiteral("alphabet"))) << r.message.toStdString();
    // No record twice, the offset where the newest search stopped reading.
    const QStringList uuids = shownUuids();
    EXPECT_EQ(QSet<QString>(uuids.begin(), uuids.end()).size(), 50);
    // Matches are 1, 4, 7 and so on, so the fiftieth is 1 + 49 * 3 = 148. The offset counts
    // records read, not matches, and therefore stands at 149, just after it.
    EXPECT_EQ(logs()->entries.last().uuid, QStringLiteral("log-148"));
    EXPECT_EQ(logs()->offset, 149);
    EXPECT_TRUE(logs()->more);
    // The next page goes on after it.
    test::run(logs()->_loadLogs(false));
    // Of the 200 records 67 match (1 to 199 in steps of 3). With false the load appends: 17
    // entries join the 50, the first of them 151 at index 50, and reading reaches the end.
    EXPECT_EQ(logs()->entries.size(), 67);
    EXPECT_EQ(logs()->entries.at(50).uuid, QStringLiteral("log-151"));
    EXPECT_FALSE(logs()->more);
    window->settle();
    EXPECT_EQ(page->items().size(), 67);
}

TEST_F(LogsViewTest, AllClearsTheKeywordAndTheLevelWhileTheFieldKeepsItsText) {
    addLogs(60, QStringLiteral("'记录 ' || i"), QStringLiteral("NULL"), QStringLiteral("NULL"),
            QStringLiteral("CASE WHEN i < 10 THEN 'WARNING' ELSE 'INFO' END"));
    LogsView *page = openLogs();
    // The level filter is not in sight until this toggle opens it, so it has to be clicked before
    // a level can be chosen.
    window->click(page->filterToggle());
    window->settle();
    EXPECT_EQ(page->filterToggle()->toolTip(), QStringLiteral("收起筛选"));
    ASSERT_TRUE(page->levelFilter()->isVisible());
    EXPECT_TRUE(page->levelFilter()->isSegmented());
    page->levelFilter()->choose(3); // WARN
    waitLoaded();
    EXPECT_EQ(logs()->entries.size(), 10);
    // Record 59 exists but is INFO, and the WARN level is still chosen. Finding nothing shows that
    // keyword and level apply together.
    page->searchEdit()->setText(QStringLiteral("记录 59"));
    waitLoaded();
    EXPECT_EQ(logs()->entries.size(), 0);
    page->levelFilter()->choose(0); // 全部
    waitLoaded();
    // The filter is empty although the field still shows its text, so from here on the field does
    // not tell what is being searched. The list is back to the first 50 of 60 records.
    EXPECT_FALSE(logs()->filter.hasActiveFilter());
    EXPECT_EQ(page->searchEdit()->text(), QStringLiteral("记录 59"));
    EXPECT_EQ(logs()->entries.size(), 50);
    EXPECT_FALSE(page->clearFilterButton()->isVisible());
}

TEST_F(LogsViewTest, TheExportIsTheNewestTenThousandOfTheLevelKeyByKey) {
    addLogs(10005, QStringLiteral("'导出 ' || i"), QStringLiteral("CASE WHEN i = 0 THEN '模块' ELSE NULL END"),
            QStringLiteral("CASE WHEN i = 0 THEN 'trace' ELSE NULL END"));
    addLogs(3, QStringLiteral("'调试 ' || i"), QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("'DEBUG'"), 20000);
    // This leaves 10,005 INFO and 2 DEBUG records, seven over the cap. Since the newest are kept,
    // the export should lose INFO 10000 to 10004 and both DEBUG ones, which are older still.
    test::run(db()->execute(QStringLiteral("UPDATE system_log SET deleted = 1 WHERE uuid = 'log-20002'")));
    QTemporaryDir out;
    QString asked;
    LogsController::savePathPicker() = [&](QWidget *, const QString &name) {
        asked = name;
        return out.filePath(QStringLiteral("logs.json"));
    };
    LogsView *page = openLogs();
    window->click(page->exportButton());
    ASSERT_TRUE(waitToast(QStringLiteral("日志导出成功"), 30s));
    EXPECT_TRUE(asked.startsWith(QStringLiteral("zorvline_logs_")) && asked.endsWith(QStringLiteral(".json"))) << asked.toStdString();
    // Comparing lengths with a sample name checks the date and time part, eight digits, an
    // underscore and six digits, without depending on the clock.
    EXPECT_EQ(asked.size(), QStringLiteral("zorvline_logs_20240101_120000.json").size());
    QFile f(out.filePath(QStringLiteral("logs.json")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("[\n  {\n    \"id\": ")) << bytes.left(40).toStdString();
    const Json all = parseOutsideJson(bytes);
    ASSERT_EQ(all.size(), 10000u);
    // The keys are collected in the order they are iterated, so the comparison covers their order
    // as well as their names. The expected order is not alphabetical, which a sorting JSON type
    // would fail.
    std::vector<std::string> keys;
    for (auto it = all[0].begin(); it != all[0].end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "uuid", "spaceId", "level", "message", "stackTrace", "module", "timestamp", "extra",
                                              "userId", "deleted", "deleteTime", "createBy", "createTime", "updateBy", "updateTime"}));
    EXPECT_EQ(all[0]["uuid"], "log-0");
    EXPECT_EQ(all[0]["module"], "模块");
    EXPECT_EQ(all[0]["stackTrace"], "trace");
    // A missing value is written as null with its key kept, so each record has the same shape.
    EXPECT_EQ(all[1]["module"], nullptr);
    EXPECT_EQ(all[0]["deleted"], 0);
    EXPECT_TRUE(all[0]["timestamp"].is_number_integer());
    EXPECT_GT(all[0]["timestamp"].get<qint64>(), all[1]["timestamp"].get<qint64>());

    // The level filter reaches the export; the keyword does not; deleted records stay out.
    logs()->filterByLevel(LogLevel::debug);
    waitLoaded();
    // No DEBUG message contains this text. If the keyword reached the export, the array would be
    // empty instead of holding two records.
    page->searchEdit()->setText(QStringLiteral("没有"));
    waitLoaded();
    // The first export left the same toast text behind. Without clearing it, the check below would
    // pass on the old one.
    SettingsToast::shown().clear();
    test::run(logs()->exportLogs());
    ASSERT_TRUE(toasted(QStringLiteral("日志导出成功")));
    // A QFile that is open cannot be opened again. Closing and reopening also reads the second
    // export from its start.
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json debug = parseOutsideJson(f.readAll());
    ASSERT_EQ(debug.size(), 2u);
    EXPECT_EQ(debug[0]["level"], "DEBUG");
    // A cancelled save dialog ends quietly.
    LogsController::savePathPicker() = [](QWidget *, const QString &) { return QString(); };
    SettingsToast::shown().clear();
    test::run(logs()->exportLogs());
    EXPECT_TRUE(SettingsToast::shown().isEmpty());
}

TEST_F(LogsViewTest, ClearingAsksAndEmptiesTheSpacesLog) {
    addLogs(5);
    LogsView *page = openLogs();
    window->click(page->clearButton());
    DesktopConfirmDialog *ask = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (ask = find<DesktopConfirmDialog>()) != nullptr; }));
    window->settle();
    EXPECT_EQ(ask->confirmButton()->settings().label, QStringLiteral("确认清空"));
    window->click(ask->cancelButton());
    // A clear started by mistake gets time to run before the records are counted; counting at once
    // could miss it.
    test::pump(100ms);
    EXPECT_EQ(test::run(LogServiceImpl::getInstance(spaceId).queryLogs(std::nullopt, 100)).size(), 5);
    window->click(page->clearButton());
    ASSERT_TRUE(test::waitUntil([&] { return (ask = find<DesktopConfirmDialog>()) != nullptr; }));
    window->settle();
    window->click(ask->confirmButton());
    ASSERT_TRUE(waitToast(QStringLiteral("日志已清空")));
    EXPECT_TRUE(test::run(LogServiceImpl::getInstance(spaceId).queryLogs(std::nullopt, 100)).isEmpty());
    window->settle();
    // With no filter set, a list without records is "empty"; the state "no-match" belongs to a
    // search that finds nothing.
    EXPECT_EQ(page->state(), QStringLiteral("empty"));
    EXPECT_EQ(page->countText()->text(), QStringLiteral("共 0 条日志"));
}

TEST_F(LogsViewTest, TheDetailDialogShowsTheRecordsTiles) {
    addLogs(1, QStringLiteral("'连接失败：服务器无响应 🚫'"), QStringLiteral("'LanSync'"), QStringLiteral("'at a()\nat b()'"),
            QStringLiteral("'ERROR'"));
    // Number 1 makes this record a second older than the first, so it is the second row. Without
    // module and stack trace its dialog has three tiles instead of five.
    addLogs(1, QStringLiteral("'只有消息'"), QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("'INFO'"), 1);
    LogsView *page = openLogs();
    ASSERT_EQ(page->items().size(), 2);
    window->click(page->items().at(0));
    LogDetailDialog *d = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (d = find<LogDetailDialog>()) != nullptr; }));
    EXPECT_EQ(d->tileLabels(), (QStringList{QStringLiteral("级别"), QStringLiteral("时间"), QStringLiteral("模块"), QStringLiteral("消息"),
                                            QStringLiteral("堆栈跟踪")}));
    EXPECT_EQ(d->messageText(), QStringLiteral("连接失败：服务器无响应 🚫"));
    EXPECT_EQ(d->stackTraceText(), QStringLiteral("at a()\nat b()"));
    closeDesktopDialog(d);
    test::pump(50ms);
    window->click(page->items().at(1));
    // The message is part of the condition because the search for a dialog could still return the
    // first one while it is closing.
    ASSERT_TRUE(test::waitUntil([&] { return (d = find<LogDetailDialog>()) != nullptr && d->messageText() == QStringLiteral("只有消息"); }));
    EXPECT_EQ(d->tileLabels(), (QStringList{QStringLiteral("级别"), QStringLiteral("时间"), QStringLiteral("消息")}));
    closeDesktopDialog(d);
}

TEST_F(LogsViewTest, TheThreeWidthBands) {
    addLogs(3, QStringLiteral("'记录 ' || i"), QStringLiteral("CASE WHEN i = 1 THEN 'Core' ELSE NULL END"));
    LogsView *page = openLogs();
    // The widths stand on both sides of each limit. From 600 up there are table rows and a fixed
    // search field, from 560 to 599 only the header remains, and below 560 the header goes too and
    // the items stand apart.
    const struct {
        int width;
        bool header, rows, gaps;
        int searchWidth; // 0: the free width
    } bands[] = {
        {640, true, true, false, 520}, {600, true, true, false, 520}, {599, true, false, false, 0},
        {560, true, false, false, 0},  {559, false, false, true, 0},  {400, false, false, true, 0},
    };
    for (const auto &b : bands) {
        SCOPED_TRACE(b.width);
        // Minimum and maximum together pin the width, so the layout of the 1200 wide window cannot
        // stretch the page back.
        page->setMinimumWidth(b.width);
        page->setMaximumWidth(b.width);
        window->settle();
        ASSERT_EQ(page->width(), b.width);
        EXPECT_EQ(page->tableHeader()->isVisible(), b.header);
        for (LogListItem *item : page->items())
            EXPECT_EQ(item->isTableRow(), b.rows);
        EXPECT_EQ(page->items().first()->isFirst(), b.gaps);
        EXPECT_TRUE(page->items().last()->isLast());
        if (b.searchWidth)
            EXPECT_EQ(page->searchField()->width(), b.searchWidth);
        else
            EXPECT_GT(page->searchField()->width(), 100);
    }
}

TEST_F(LogsViewTest, WithoutACurrentSpaceThePageIsEmptyAndExportAndClearSayWhy) {
    // The current space has to be emptied before the window opens, so that the page comes up
    // without one.
    configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, QString());
    LogsController::savePathPicker() = [](QWidget *, const QString &) { return QStringLiteral("/tmp/never.json"); };
    openWindow();
    openSettings(QStringLiteral("日志"));
    auto *page = qobject_cast<LogsView *>(SettingsView::current()->page());
    ASSERT_TRUE(page);
    EXPECT_TRUE(test::waitUntil([&] {
        window->settle();
        return page->state() == QStringLiteral("empty");
    })) << page->state().toStdString();
    test::run(logs()->exportLogs());
    EXPECT_EQ(SettingsToast::shown().last(), QStringLiteral("日志导出失败: 日志服务未初始化"));
    test::run(logs()->clearAllLogs());
    EXPECT_EQ(SettingsToast::shown().last(), QStringLiteral("清空失败: 日志服务未初始化"));
}

// By keys: the level filter is one Tab stop whose arrows, Home and End choose the level (the list
// follows), and each record is a Tab stop that Up and Down move along and Space or Enter opens;
// Escape closes its detail with the keyboard back on the record.
TEST_F(LogsViewTest, TheLevelFilterAndTheRecordsAreUsedByKeys) {
    addLogs(2);
    // Number 2 is the oldest record, so the only ERROR is the last row, which the arrow keys reach
    // further down.
    addLogs(1, QStringLiteral("'磁盘已满'"), QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("'ERROR'"), 2);
    LogsView *page = openLogs();
    // Qt gives a focus widget only within the active window. Without this the key helper below
    // would have no widget to send to.
    QApplication::setActiveWindow(&window->window);
    ASSERT_EQ(page->items().size(), 3);
    auto *levels = page->findChild<LogLevelFilter *>();
    ASSERT_TRUE(levels);
    EXPECT_TRUE(levels->focusPolicy() & Qt::TabFocus) << "Tab never reaches the filter";
    levels->setFocus(Qt::TabFocusReason);
    const auto key = [](Qt::Key k) {
        QWidget *to = QApplication::focusWidget();
        ASSERT_TRUE(to) << "no widget has the keyboard";
        QTest::keyClick(to, k);
        test::pump(5ms);
    };
    struct Step {
        Qt::Key key;
        std::optional<LogLevel> level;
        int shown;
    };
    // The levels stand in the order all, debug, info, warning, error. End goes to error, Left and
    // Up each go one back to warning and info, Home returns to all, and Right goes on to debug.
    // Two INFO and one ERROR record give the counts.
    for (const Step &step : std::vector<Step>{{Qt::Key_End, LogLevel::error, 1},
                                               {Qt::Key_Left, LogLevel::warning, 0},
                                               {Qt::Key_Up, LogLevel::info, 2},
                                               {Qt::Key_Home, std::nullopt, 3},
                                               {Qt::Key_Right, LogLevel::debug, 0},
                                               {Qt::Key_Home, std::nullopt, 3}}) {
        key(step.key);
        waitLoaded();
        SCOPED_TRACE(step.key);
        EXPECT_EQ(logs()->filter.level, step.level);
        EXPECT_EQ(page->items().size(), step.shown);
        EXPECT_EQ(QApplication::focusWidget(), levels) << "the keyboard left the filter";
    }
    ASSERT_EQ(page->items().size(), 3);
    page->items().at(0)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), page->items().at(2));
    // On the last row Down stays where it is, so Up then reaches index 1. If the keys wrapped
    // around, the pair would end on index 2 again.
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), page->items().at(1));
    key(Qt::Key_Down);
    LogListItem *errorRow = page->items().at(2);
    key(Qt::Key_Return);
    LogDetailDialog *d = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (d = find<LogDetailDialog>()) != nullptr; }));
    EXPECT_EQ(d->messageText(), QStringLiteral("磁盘已满"));
    // Keys are sent to whatever has the focus, so Escape has to wait until the focus is inside the
    // dialog; sent earlier it would go to the row.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() && d->window()->isAncestorOf(QApplication::focusWidget()); }));
    key(Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return find<LogDetailDialog>() == nullptr; }));
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == errorRow; }));
}
