// The spec, to-do and file-operation trays over a local agent whose records are stored in its
// real agent database: badges, the reloads on the employee's own event types, the phone sheets
// with their tab counts, status changes, deletions and the history clear, the 30 s polling on a
// clock moved by hand, the popup's sizes and the tiles' texts, the tab pills, a failed deletion
// coming back with the next load, and titles cut to the width they get.
#include "composer_devices_fixture.h"

#include "testsupport/screenshot_run.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/file_operations_popup/file_operation_item.h"
#include "features/ai/ui/file_operations_popup/file_operations_bottom_sheet.h"
#include "features/ai/ui/file_operations_popup/file_operations_loader.h"
#include "features/ai/ui/file_operations_popup/file_operations_trigger_button.h"
#include "features/ai/ui/shared/composer_action_chip.h"
#include "features/ai/ui/shared/composer_bottom_sheet.h"
#include "features/ai/ui/shared/composer_elided_label.h"
#include "features/ai/ui/shared/composer_tray_loads.h"
#include "features/ai/ui/project_selector/project_picker_dialog.h"
#include "features/ai/ui/project_selector/project_selector_controller.h"
#include "features/ai/ui/spec_popup/spec_bottom_sheet.h"
#include "features/ai/ui/spec_popup/spec_trigger_button.h"
#include "features/ai/ui/spec_popup/tool_tray_button.h"
#include "features/ai/ui/todo_popup/todo_bottom_sheet_content.h"
#include "features/ai/ui/todo_popup/todo_trigger_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/file_operation_store.h"
#include "zorvpilot/persistence/stores/spec_store.h"
#include "zorvpilot/persistence/stores/todo_store.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollArea>
#include <QCoro/QCoroSignal>
#include <QTest>
#include <QTimer>
#include "zorvline_local/sqlite_database.h"

using namespace zorv;
using namespace zorv::test;

namespace {

// Fixture for the tests that need a real window, devices and an agent. The helpers write records
// straight into the agent's stores and send no event themselves, so a tray that is already shown
// learns of a new record from a later event(), a poll or another load. recordsOf and recordsOn
// pick the employee and the database for every write, so a test can redirect all the helpers by
// setting both.
class TraysTest : public ComposerDevicesTest {
protected:
    void SetUp() override {
        // The base set-up has to come first: the employee is made on the `here` device, and
        // spaceId is read below.
        ComposerDevicesTest::SetUp();
        employee = employeeOn(*here, devicesText("托盘助手"));
        proxy = run(here->getOrCreateAgentProxy(employee.uuid));
        // The employee on this device is the default target. The test with the agent on the other
        // device overwrites both fields before it writes its first record.
        recordsOf = employee.uuid;
        recordsOn = spaceId;
    }
    // The database is looked up from recordsOn at each call rather than kept, so a changed
    // recordsOn takes effect with the next helper call.
    pilot::DatabaseManager &db() { return pilot::DatabaseManager::getInstance(recordsOn); }
    // Writes one spec. The update time is a parameter because the phone sheet's order depends on
    // it: 1000, 3000 and 2000 come back as 3000, 2000, 1000. The creation time is set to the same
    // value.
    void spec(const QString &id, const char *status, std::int64_t updatedMs, const char *priority = "medium") {
        pilot::SpecItemEntity s;
        s.id = id;
        s.employeeId = recordsOf;
        s.title = QStringLiteral("规格 ") + id;
        s.status = QString::fromUtf8(status);
        s.priority = QString::fromUtf8(priority);
        s.createTime = Moment::fromMillisecondsSinceEpoch(updatedMs);
        s.updateTime = s.createTime;
        run(pilot::SpecStore(db()).save(s));
    }
    // Writes a topic and then `items` task items under it, all with the same item status. The item
    // ids follow from the topic's: topic "now" with 2 items gives "now-item-0" and "now-item-1",
    // with sort orders 0 and 1.
    void topic(const QString &id, const char *status, int items = 0, const char *itemStatus = "pending") {
        pilot::TodoTopicEntity t;
        t.id = id;
        t.employeeId = recordsOf;
        t.title = QStringLiteral("主题 ") + id;
        t.status = QString::fromUtf8(status);
        t.createTime = Moment::now();
        t.updateTime = t.createTime;
        // Only a completed topic gets a completion time; for the other statuses the field keeps
        // its default.
        if (t.status == QLatin1String("completed"))
            t.completedAt = t.createTime;
        pilot::TodoStore store(db());
        run(store.saveTopic(t));
        for (int i = 0; i < items; ++i) {
            pilot::TodoTaskItemEntity item;
            item.id = id + QStringLiteral("-item-") + QString::number(i);
            item.employeeId = recordsOf;
            item.topicId = id;
            item.title = QStringLiteral("任务 ") + QString::number(i);
            item.status = QString::fromUtf8(itemStatus);
            item.sortOrder = i;
            run(store.saveTaskItem(item));
        }
    }
    // Writes one file operation under a random id, so the same path can be recorded any number of
    // times. atMs sets its place in the newest-first list; the tool name is the same for every
    // operation type.
    void operation(const QString &path, pilot::FileOperationType type, std::int64_t atMs) {
        pilot::FileOperationEntity e;
        e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        e.employeeId = recordsOf;
        e.toolName = QStringLiteral("file_write");
        e.operationType = type;
        e.path = path;
        e.createdAt = Moment::fromMillisecondsSinceEpoch(atMs);
        run(pilot::FileOperationStore(db()).save(e));
    }
    // Sends an agent event through this device's event stream, as the trays receive it. The tool
    // name goes into the event's data only when one is given; without it the "toolName" key is
    // left out.
    void event(pilot::AgentEventType type, const QString &employeeId, const char *tool = nullptr) {
        pilot::AgentEvent e;
        e.type = type;
        e.employeeId = employeeId;
        if (tool)
            e.data["toolName"] = tool;
        here->onAgentEvent().send(e);
    }
    // Puts a widget into the window's layout and shows it. The layout makes the window its parent,
    // so the window deletes it unless the test does so earlier. The argument comes back with its
    // own type, so creation and placing fit in one expression.
    template <typename W>
    W *place(W *widget) {
        window->layout()->addWidget(widget);
        widget->show();
        return widget;
    }
    pilot::AiEmployeeEntity employee;
    std::shared_ptr<pilot::CachedAgentProxy> proxy;
    // Whose records the helpers write, and on which device's agent database.
    QString recordsOf, recordsOn;
};

// Finds the row for a status in the status picker that is open now. Rows that are hidden are
// skipped and null means no such row is showing, so the same call serves to wait for the picker to
// open and to wait for it to close.
QWidget *trayPickerRow(QWidget *window, const char *status) {
    for (QWidget *row : window->findChildren<QWidget *>(QStringLiteral("statusPickerRow")))
        if (row->property("status").toString() == QLatin1String(status) && row->isVisible())
            return row;
    return nullptr;
}

} // namespace

// Covers the plain value functions of a file operation, with no window and no agent.
TEST(FileOperationItemTexts, SizesTimesAndPaths) {
    struct SizeCase {
        std::optional<std::int64_t> size;
        const char *text;
    };
    // The unit is chosen from the bytes before rounding: 1048575 is one byte short of a megabyte,
    // so it stays in KB, and 1023.999 rounds to "1024.0 KB". An unknown size gives an empty text,
    // not "0 B".
    for (const SizeCase &c : {SizeCase{std::nullopt, ""}, SizeCase{1023, "1023 B"}, SizeCase{1024, "1.0 KB"},
                              SizeCase{1048575, "1024.0 KB"}, SizeCase{1048576, "1.0 MB"}}) {
        FileOperationItem i;
        i.fileSize = c.size;
        EXPECT_EQ(i.fileSizeText(), QString::fromUtf8(c.text));
    }
    // A set "now" is passed in, so the expected texts don't depend on when the test runs.
    const QDateTime now(QDate(2026, 3, 20), QTime(12, 0));
    struct TimeCase {
        qint64 secondsAgo;
        const char *text;
    };
    // The values sit on both sides of each boundary, and parts of a unit are dropped: 3599 s is
    // 59.98 minutes and reads 59, 86340 s is 23 h 59 min and reads 23 hours. A time 300 s in the
    // future, as from a clock that runs ahead, reads as just now.
    for (const TimeCase &c : {TimeCase{-300, "刚刚"}, TimeCase{59, "刚刚"}, TimeCase{60, "1分钟前"}, TimeCase{3599, "59分钟前"},
                              TimeCase{3600, "1小时前"}, TimeCase{86340, "23小时前"}}) {
        FileOperationItem i;
        i.operatedAt = now.addSecs(-c.secondsAgo);
        EXPECT_EQ(i.relativeTime(now), QString::fromUtf8(c.text)) << c.secondsAgo;
    }
    // Thirteen days back the text is a date and time. Month, day and hour have no leading zero,
    // the minutes do: 9:05.
    FileOperationItem old;
    old.operatedAt = QDateTime(QDate(2026, 3, 7), QTime(9, 5));
    EXPECT_EQ(old.relativeTime(now), QStringLiteral("3/7 9:05"));
    struct PathCase {
        const char *path, *name, *dir;
    };
    // Backslashes count as separators and come out as slashes in the directory. A path ending in a
    // slash has an empty name and keeps the rest as its directory, while "/name" and a bare file
    // name both have an empty directory.
    for (const PathCase &c : {PathCase{"C:\\Users\\张三\\报告.docx", "报告.docx", "C:/Users/张三"}, PathCase{"readme.md", "readme.md", ""},
                              PathCase{"/srv/app/", "", "/srv/app"}, PathCase{"/name", "name", ""}}) {
        FileOperationItem i;
        i.path = QString::fromUtf8(c.path);
        EXPECT_EQ(i.fileName(), QString::fromUtf8(c.name)) << c.path;
        EXPECT_EQ(i.directory(), QString::fromUtf8(c.dir)) << c.path;
    }
    // Defaults for absent and null values; a wrong type fails.
    Json m = Json::object();
    // An explicit null is treated like an absent key: the size stays unset and no error is raised.
    m["fileSize"] = nullptr;
    const FileOperationItem d = FileOperationItem::fromMap(m);
    EXPECT_EQ(d.operationType, QStringLiteral("modified"));
    EXPECT_TRUE(d.success);
    EXPECT_FALSE(d.fileSize);
    // A number where text belongs is an error, not something to convert to "42".
    m["path"] = 42;
    EXPECT_THROW(FileOperationItem::fromMap(m), std::invalid_argument);
    // "read" has no translated label, so the raw type is shown.
    FileOperationItem read;
    read.operationType = QStringLiteral("read");
    EXPECT_EQ(read.typeLabel(), QStringLiteral("read"));
    EXPECT_EQ(read.typeIcon(), QStringLiteral("file-text"));
}

TEST(FileOperationItemTexts, AnEntryTakesItsNewestRecordAndItsCreation) {
    // Builds a record from only the three fields that the merging looks at here: path, type and
    // time.
    auto rec = [](const char *path, const char *type, qint64 ms) {
        FileOperationItem i;
        i.path = QString::fromUtf8(path);
        i.operationType = QString::fromUtf8(type);
        i.operatedAt = QDateTime::fromMSecsSinceEpoch(ms);
        return i;
    };
    // As the agent lists them: newest first.
    const QList<FileOperationItem> records{rec("/a", "modified", 900), rec("/gone", "deleted", 800), rec("/b", "modified", 700),
                                           rec("/a", "modified", 600),  rec("/gone", "created", 500), rec("/a", "created", 100),
                                           rec("/r", "read", 50)};
    // Seven records over four paths become four entries, placed by each path's newest record: /a
    // at 900, /gone at 800, /b at 700, /r at 50.
    const QList<FileOperationItem> entries = fileOperationEntries(records);
    // A fatal check, because the lines below index up to entries[3].
    ASSERT_EQ(entries.size(), 4);
    // Written just now: first, at its newest time, still "created" (its creation is loaded).
    EXPECT_EQ(entries[0].path, QStringLiteral("/a"));
    EXPECT_EQ(entries[0].operationType, QStringLiteral("created"));
    EXPECT_EQ(entries[0].operatedAt.toMSecsSinceEpoch(), 900);
    // Created and later deleted: "删除".
    EXPECT_EQ(entries[1].path, QStringLiteral("/gone"));
    EXPECT_EQ(entries[1].typeLabel(), QStringLiteral("删除"));
    // No creation of /b is among the records, so it keeps the type of its newest one.
    EXPECT_EQ(entries[2].operationType, QStringLiteral("modified"));
    EXPECT_EQ(entries[3].operationType, QStringLiteral("read"));
    // The summary counts entries, not records: /a is the +1, /b the ~1 and /gone the -1. The read
    // of /r is in none of the three.
    EXPECT_EQ(fileOperationSummary(entries), QStringLiteral("+1 ~1 -1"));
    EXPECT_EQ(fileOperationSummary({}), QString());
}

TEST_F(TraysTest, FileOperationsChipPopupAndPolling) {
    // The times are spaced back from the present, so the six records have a definite newest-first
    // order.
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < 3; ++i)
        operation(QStringLiteral("/工作/新文件") + QString::number(i) + QStringLiteral(".md"), pilot::FileOperationType::created, now - 1000 * i);
    operation(QStringLiteral("/工作/改过.md"), pilot::FileOperationType::modified, now - 5000);
    operation(QStringLiteral("/工作/删掉1.md"), pilot::FileOperationType::deleted, now - 6000);
    operation(QStringLiteral("/工作/删掉2.md"), pilot::FileOperationType::deleted, now - 7000);
    // The clock is shared between the test and the tray: the test moves it forward and the tray's
    // polling follows, without 30 real seconds passing.
    auto clock = std::make_shared<ComposerManualClock>();
    auto *button = place(new FileOperationsTriggerButton(employee.uuid));
    button->setClock(clock);
    // Three created, one modified and two deleted operations, each on its own path, make six
    // entries.
    ASSERT_TRUE(waitUntil([&] { return button->loader().entries().size() == 6; }));
    EXPECT_EQ(button->chip()->settings().badge, QStringLiteral("+3 ~1 -2"));
    EXPECT_TRUE(button->chip()->settings().badgeHighlighted);
    EXPECT_EQ(button->chip()->settings().tooltip, devicesText("文件操作"));

    // Only this employee's file-tool results reload it.
    const int loads = button->loader().loadsRun();
    // Each of the three events misses in one respect: another employee, a tool that isn't among
    // those that reload the tray, and an event type that belongs to the spec tray.
    event(pilot::AgentEventType::toolCallResult, QStringLiteral("someone-else"), "file_write");
    event(pilot::AgentEventType::toolCallResult, employee.uuid, "file_copy");
    event(pilot::AgentEventType::specChanged, employee.uuid);
    EXPECT_EQ(button->loader().loadsRun(), loads);
    event(pilot::AgentEventType::toolCallResult, employee.uuid, "file_patch");
    // Waiting for the load to end as well keeps it from running on into the load counts taken
    // further down.
    ASSERT_TRUE(waitUntil([&] { return button->loader().loadsRun() == loads + 1 && !button->loader().isLoading(); }));

    // The arguments are the chip's x and the window's width. With the chip at 100 of 1200 the
    // panel gets 480; at 1000 only 200 remain to the right, and the panel still gets 280 rather
    // than shrinking to that.
    EXPECT_EQ(FileOperationsTriggerButton::calculatePanelWidth(100, 1200), 480);
    EXPECT_EQ(FileOperationsTriggerButton::calculatePanelWidth(1000, 1200), 280);
    button->showPopup();
    ASSERT_TRUE(button->popupPanel());
    ASSERT_TRUE(waitUntil([&] { return button->popupPanel()->isVisible() && button->popupPanel()->tiles().size() == 6; }));
    // The open panel must have the width the function gives for the chip's actual position in the
    // window.
    EXPECT_EQ(button->popupPanel()->width(), int(FileOperationsTriggerButton::calculatePanelWidth(button->chip()->mapTo(window, QPoint()).x(), window->width())));
    EXPECT_EQ(button->popupPanel()->countText(), devicesText("6个文件"));
    // The panel opens upwards. QRect::bottom() is the last pixel row inside it, so with the chip's
    // top at 600 a bottom of 597 still passes and 598 does not.
    EXPECT_LE(button->popupPanel()->geometry().bottom(), button->chip()->mapTo(window, QPoint()).y() - 4 + 1);
    // Polling every 30 s while open.
    EXPECT_TRUE(button->isPolling());
    const int beforePoll = button->loader().loadsRun();
    // Moving the clock only fires the timer. The load it starts is asynchronous, hence the wait.
    clock->advance(std::chrono::seconds(30));
    ASSERT_TRUE(waitUntil([&] { return button->loader().loadsRun() == beforePoll + 1; }));
    // A tile's tap copies the path.
    FileOperationTile *tile = button->popupPanel()->tiles().first();
    QTest::mouseClick(tile, Qt::LeftButton);
    // Read from the tile's own record, so the check doesn't depend on which file comes first.
    EXPECT_EQ(QApplication::clipboard()->text(), tile->item().path);
    EXPECT_TRUE(toasts().contains(devicesText("已复制路径")));
    // Clearing empties the list and the agent's records.
    ASSERT_TRUE(button->popupPanel()->clearLink());
    QTest::mouseClick(button->popupPanel()->clearLink(), Qt::LeftButton);
    // Checked before the event loop runs again: the list is emptied by the click itself, ahead of
    // the agent's answer.
    EXPECT_TRUE(button->loader().entries().isEmpty()) << "emptied at once";
    // Reads the store directly, since an empty list in the popup would not prove that the records
    // are gone.
    ASSERT_TRUE(waitUntil([&] { return run(pilot::FileOperationStore(db()).findByEmployee(employee.uuid, 50, 0)).isEmpty(); }));
    // Once loading has ended, the list must still be empty: a reload that brought the records back
    // would show here.
    ASSERT_TRUE(waitUntil([&] { return !button->loader().isLoading(); }));
    EXPECT_TRUE(button->loader().entries().isEmpty());
    EXPECT_TRUE(button->chip()->settings().badge.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return button->popupPanel()->tiles().isEmpty(); }));
    EXPECT_FALSE(button->popupPanel()->clearLink()) << "nothing to clear";
    button->closePopup();
    EXPECT_FALSE(button->isPolling());
    // No timer is left on the clock, which says more than the polling flag alone.
    EXPECT_EQ(clock->pending(), 0);
}

// The sheet is built straight from a list with empty callbacks, so the counts are tested without
// an agent behind them.
TEST_F(TraysTest, FileOperationsPhoneSheetCountsByType) {
    QList<FileOperationItem> entries;
    for (int i = 0; i < 100; ++i) {
        FileOperationItem e;
        e.path = QStringLiteral("/f") + QString::number(i);
        // The 100 entries are 98 created, one modified and one read. The read entry belongs to the
        // first tab only, which is why the other three tabs add up to 99.
        e.operationType = i < 98 ? QStringLiteral("created") : i == 98 ? QStringLiteral("modified") : QStringLiteral("read");
        e.operatedAt = QDateTime::currentDateTime();
        entries.append(e);
    }
    FileOperationsBottomSheet sheet(entries, {}, {});
    // Counts above 99 are shown as "99+", so 100 is capped and the 98 of the next tab is written
    // out.
    EXPECT_EQ(sheet.tabText(0), devicesText("全部 99+"));
    EXPECT_EQ(sheet.tabText(1), devicesText("新建 98"));
    EXPECT_EQ(sheet.tabText(2), devicesText("修改 1"));
    // A count of 0 leaves the bare label, with no number behind it.
    EXPECT_EQ(sheet.tabText(3), devicesText("删除"));
    sheet.selectTab(3);
    EXPECT_TRUE(sheet.filteredOperations().isEmpty());
    // This selection also matters further down: the table of tabs expects the third one to be the
    // selected tab.
    sheet.selectTab(2);
    EXPECT_EQ(sheet.filteredOperations().size(), 1);
    // The link to clear is there on a filtered tab too.
    EXPECT_TRUE(sheet.clearLink());
    // Each tab shows its label with the count as a pill after it (none for 0), the selected
    // tab marked; the pill is drawn in the primary colour, on the selected tab the other way round.
    const QList<ComposerSheetTabLabel *> tabs = sheet.findChildren<ComposerSheetTabLabel *>();
    ASSERT_EQ(tabs.size(), 4);
    struct TabCase {
        const char *label, *pill;
        bool selected;
    };
    const TabCase expected[] = {{"全部", "99+", false}, {"新建", "98", false}, {"修改", "1", true}, {"删除", "", false}};
    const DesktopTheme &theme = currentDesktopTheme();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs[i]->label(), devicesText(expected[i].label)) << i;
        EXPECT_EQ(tabs[i]->pillText(), devicesText(expected[i].pill)) << i;
        EXPECT_EQ(tabs[i]->isSelected(), expected[i].selected) << i;
        // The sheet is never shown, so no layout has given the labels a size. Each one gets its
        // preferred size before it is drawn into an image.
        tabs[i]->resize(tabs[i]->sizeHint());
        const QImage shown = tabs[i]->grab().toImage();
        const QColor pillGround = expected[i].selected ? DesktopLayoutTokens::onPrimaryColor(theme) : DesktopLayoutTokens::primaryColor(theme);
        // Compares two yes-or-no answers: whether more than 40 pixels have the pill's ground
        // colour, and whether a pill is expected, meaning the expected text is not empty. The last
        // tab has no pill, so there the count must stay at 40 or below.
        EXPECT_EQ(test::captureColourCount(shown, pillGround.rgb()) > 40, *expected[i].pill != 0) << i;
    }
    // The first tab must ask for more room than its label needs, or its pill would have no place
    // beside the text.
    EXPECT_GT(tabs[0]->sizeHint().width(), QFontMetrics(tabs[3]->font()).horizontalAdvance(devicesText("全部")) + 20);
    ToolTrayButton tile(QStringLiteral("folder-input"), devicesText("文件"), {});
    // The tile of the tool tray follows the same rule as the tabs: 99 is written out, 100 becomes
    // "99+" and 0 shows no badge.
    tile.setCount(99);
    EXPECT_EQ(tile.badgeText(), QStringLiteral("99"));
    tile.setCount(100);
    EXPECT_EQ(tile.badgeText(), QStringLiteral("99+"));
    tile.setCount(0);
    EXPECT_TRUE(tile.badgeText().isEmpty());
}

TEST_F(TraysTest, SpecChipAndPhoneSheet) {
    auto *chip = place(new SpecTriggerButton(employee.uuid, {}));
    // The chip is placed before any spec exists. An empty list reads "0" on the chip, unlike the
    // phone tile, whose badge is empty for 0.
    ASSERT_TRUE(waitUntil([&] { return chip->loadsRun() >= 1 && chip->chip()->settings().badge == QStringLiteral("0"); }));
    // Saved in a different order from their update times, so the sorting checked below can't come
    // from the order of insertion.
    spec(QStringLiteral("d"), "draft", 1000);
    spec(QStringLiteral("p"), "paused", 3000, "high");
    spec(QStringLiteral("c"), "completed", 2000, "high");
    // Only this employee's spec changes reload the chip.
    const int loads = chip->loadsRun();
    // One event for another employee, and one of the to-do tray's types for the right employee.
    event(pilot::AgentEventType::specChanged, QStringLiteral("someone-else"));
    event(pilot::AgentEventType::todoTopicChanged, employee.uuid);
    EXPECT_EQ(chip->loadsRun(), loads);
    event(pilot::AgentEventType::specChanged, employee.uuid);
    // The three specs were in the database before this event; the chip's badge moves from 0 to 3
    // only with the load the event asks for.
    ASSERT_TRUE(waitUntil([&] { return chip->chip()->settings().badge == QStringLiteral("3"); }));
    EXPECT_FALSE(chip->chip()->settings().badgeHighlighted);

    // The phone's button gets the agent's proxy handed in, while the chip above is given only the
    // employee's id.
    auto *phone = place(new SpecBottomSheetButton(proxy, employee.uuid));
    ASSERT_TRUE(waitUntil([&] { return phone->specs().size() == 3; }));
    // Newest update first; "draft" reads as not started.
    EXPECT_EQ(phone->specs()[0].id, QStringLiteral("p"));
    EXPECT_EQ(phone->specs()[2].status, QStringLiteral("not_started"));
    EXPECT_EQ(phone->tile()->badgeText(), QStringLiteral("3"));
    phone->showBottomSheet();
    ASSERT_TRUE(waitUntil([&] { return phone->sheet() && phone->sheet()->isVisible(); }));
    SpecBottomSheet *sheet = phone->sheet();
    EXPECT_EQ(sheet->tabText(0), devicesText("全部 3"));
    // The paused spec is the one counted as in progress. The draft is in neither of the two status
    // tabs, so 1 and 1 stand beside a total of 3.
    EXPECT_EQ(sheet->tabText(1), devicesText("进行中 1"));
    EXPECT_EQ(sheet->tabText(2), devicesText("已完成 1"));
    sheet->selectTab(2);
    ASSERT_EQ(sheet->tiles().size(), 1);
    // This spec was saved with high priority, so the missing tag comes from its completed status
    // and not from its priority.
    EXPECT_FALSE(sheet->tiles()[0]->deleteButton()) << "a completed spec has no delete button";
    EXPECT_FALSE(sheet->tiles()[0]->highTag()) << "nor the 高 tag";
    sheet->selectTab(1);
    ASSERT_EQ(sheet->tiles().size(), 1);
    SpecItemTile *paused = sheet->tiles()[0];
    EXPECT_TRUE(paused->highTag());
    EXPECT_EQ(paused->trailingText(), devicesText("暂停"));
    // The tile may be made again by any reload from here on: its record is kept, not the tile.
    const SpecItemData pausedSpec = paused->spec();

    // Picking the current status sends nothing; another one goes to the agent.
    const int before = phone->loadsRun();
    // Not awaited, because the handler waits for a choice in the picker and the click that makes
    // it comes only two lines below. Running it to its end here would never get that far.
    fireAndForget(phone->handleStatusPick(pausedSpec));
    ASSERT_TRUE(waitUntil([&] { return trayPickerRow(window, "paused") != nullptr; }));
    QTest::mouseClick(trayPickerRow(window, "paused"), Qt::LeftButton);
    // The row disappearing shows that the picker has closed and the choice was taken.
    ASSERT_TRUE(waitUntil([&] { return trayPickerRow(window, "paused") == nullptr; }));
    // Gives a load that should not happen the chance to start, so that the unchanged count means
    // something.
    test::pump();
    EXPECT_EQ(phone->loadsRun(), before);
    fireAndForget(phone->handleStatusPick(pausedSpec));
    ASSERT_TRUE(waitUntil([&] { return trayPickerRow(window, "completed") != nullptr; }));
    QTest::mouseClick(trayPickerRow(window, "completed"), Qt::LeftButton);
    // Checked in the agent's own database first, then on the sheet, which follows with a reload.
    ASSERT_TRUE(waitUntil([&] { return run(pilot::SpecStore(db()).findByIdIncludingDeleted(QStringLiteral("p")))->status == QStringLiteral("completed"); }));
    ASSERT_TRUE(waitUntil([&] { return phone->sheet()->tabText(2) == devicesText("已完成 2"); }));

    // A deletion shows at once and stays after the reload (the agent deleted it).
    sheet = phone->sheet();
    // A QCoro task starts running when it is called and returns at its first suspension. The list
    // can therefore be checked right after the call, before the agent has answered, and run() then
    // takes the deletion to its end.
    auto deleting = phone->handleDelete(phone->specs().first());
    EXPECT_EQ(phone->specs().size(), 2);
    EXPECT_EQ(sheet->tabText(0), devicesText("全部 2"));
    run(std::move(deleting));
    EXPECT_EQ(phone->specs().size(), 2);
}

TEST_F(TraysTest, TodoChipCountsTheOpenTopicsItems) {
    // The open topics have 2, 1 and 0 items, which makes the badge 3. The 5 items of the completed
    // topic are left out.
    topic(QStringLiteral("now"), "in_progress", 2, "in_progress");
    topic(QStringLiteral("later"), "pending", 1);
    topic(QStringLiteral("held"), "paused");
    topic(QStringLiteral("done"), "completed", 5, "completed");
    auto *chip = place(new TodoTriggerButton(employee.uuid, {}));
    // Items of the open topics only; a paused topic stays among them.
    ASSERT_TRUE(waitUntil([&] { return chip->chip()->settings().badge == QStringLiteral("3") && !chip->data().activeTopics().isEmpty(); }));
    EXPECT_EQ(chip->totalTaskItems(), 3);
    // In progress, pending and paused all count as active, even though the paused topic has no
    // items.
    EXPECT_EQ(chip->data().activeTopics().size(), 3);
    EXPECT_EQ(chip->chip()->settings().tooltip, devicesText("待办任务"));
    const int loads = chip->loadsRun();
    event(pilot::AgentEventType::todoTopicChanged, QStringLiteral("someone-else"));
    event(pilot::AgentEventType::specChanged, employee.uuid);
    EXPECT_EQ(chip->loadsRun(), loads);
    topic(QStringLiteral("more"), "pending", 4);
    // A change to an item reloads the chip just as a change to a topic does. The four new items
    // take the badge from 3 to 7.
    event(pilot::AgentEventType::todoTaskItemChanged, employee.uuid);
    ASSERT_TRUE(waitUntil([&] { return chip->chip()->settings().badge == QStringLiteral("7"); }));
}

TEST_F(TraysTest, AChangeDuringALoadIsShownByTheLoadAfterIt) {
    topic(QStringLiteral("a"), "pending", 1);
    auto *chip = place(new TodoTriggerButton(employee.uuid, {}));
    // The first load runs; a change reported meanwhile is not dropped: one more load follows.
    ASSERT_EQ(chip->loadsRun(), 1);
    // Both events are sent without letting the event loop run in between, so they arrive while the
    // first load is still under way and have to share one follow-up.
    event(pilot::AgentEventType::todoTopicChanged, employee.uuid);
    event(pilot::AgentEventType::todoTaskItemChanged, employee.uuid);
    ASSERT_TRUE(waitUntil([&] { return chip->loadsRun() == 2 && chip->chip()->settings().badge == QStringLiteral("1"); }));
    // Time for a third load to show itself, if the second event had queued one of its own.
    test::pump();
    EXPECT_EQ(chip->loadsRun(), 2) << "one follow-up for any number of requests";
    // Trays removed while their first load is in flight, then an event for them: nothing happens.
    delete place(new TodoTriggerButton(employee.uuid, {}));
    delete place(new SpecTriggerButton(employee.uuid, {}));
    delete place(new FileOperationsTriggerButton(employee.uuid));
    delete place(new TodoBottomSheetButton(proxy, employee.uuid));
    event(pilot::AgentEventType::todoTopicChanged, employee.uuid);
    event(pilot::AgentEventType::specChanged, employee.uuid);
    event(pilot::AgentEventType::toolCallResult, employee.uuid, "file_write");
    // The chip that is still there answers one of these events with its third load. Waiting for it
    // lets the event loop run, so work left over from the deleted trays would come up within this
    // test.
    ASSERT_TRUE(waitUntil([&] { return chip->loadsRun() == 3 && !chip->isLoading(); }));
}

// Tests the load queue by itself: a request on an idle queue starts a load at once, and requests
// made during a load share a single further one. Each joined request finishes with that further
// load, since the one already running may have read the data before the change.
TEST(ComposerTrayLoadsTest, RequestsDuringAStalledLoadJoinOneFollowUpAndWaitForIt) {
    // The agent stalls until the gate opens; each opening lets one load through.
    QTimer gate;
    // Single shot, so that each start() releases exactly one waiting load body. A repeating timer
    // would let the second load through unasked.
    gate.setSingleShot(true);
    int bodiesDone = 0;
    // The body suspends until the gate's timeout and counts itself only when it gets past it.
    // runs() counts loads started, bodiesDone loads finished, and the checks below rely on the
    // difference.
    ComposerTrayLoads loads([&]() -> QCoro::Task<> {
        co_await qCoro(&gate, &QTimer::timeout);
        ++bodiesDone;
    });
    int joinedDone = 0;
    // Kept in a named variable because a lambda coroutine reaches its captures through the lambda
    // object, which must live as long as the coroutine does. The same holds for `first`.
    auto join = [&]() -> QCoro::Task<> {
        co_await loads.request();
        ++joinedDone;
    };
    bool firstDone = false;
    auto first = [&]() -> QCoro::Task<> {
        co_await loads.request();
        firstDone = true;
    };
    // Runs up to the gate within this call, so the queue is already loading on the next line.
    fireAndForget(first());
    ASSERT_TRUE(loads.isLoading());
    for (int i = 0; i < 3; ++i)
        fireAndForget(join());
    EXPECT_EQ(loads.runs(), 1) << "requests while stalled start nothing";
    // A timer of 0 ms fires when the event loop next runs, which happens inside the waitUntil
    // below.
    gate.start(0);
    // A count of 2 means that the follow-up has started and now waits at the gate in its turn, so
    // the next start() will release it.
    ASSERT_TRUE(waitUntil([&] { return loads.runs() == 2; }));
    EXPECT_EQ(bodiesDone, 1);
    EXPECT_EQ(joinedDone, 0) << "a joined request waits for the follow-up, not for the load it found running";
    EXPECT_FALSE(firstDone) << "the request that started the loads runs the follow-up too";
    gate.start(0);
    // One opening of the gate finishes everything: the three joined requests and the one that
    // started the loads.
    ASSERT_TRUE(waitUntil([&] { return joinedDone == 3 && firstDone && !loads.isLoading(); }));
    EXPECT_EQ(loads.runs(), 2);
    EXPECT_EQ(bodiesDone, 2);
    // Idle again: a request runs at once.
    fireAndForget(join());
    // Checked without waiting: the number goes up as a load starts, while its body is still held
    // at the gate.
    EXPECT_EQ(loads.runs(), 3);
    gate.start(0);
    // The three earlier joins and this one.
    ASSERT_TRUE(waitUntil([&] { return joinedDone == 4; }));
}

TEST_F(TraysTest, TodoPhoneSheetActionsHistoryAndOnePollingTimer) {
    // Two open topics and, below, 70 completed ones, more than one load brings in, so what is
    // shown and what is stored differ.
    topic(QStringLiteral("now"), "in_progress", 2, "in_progress");
    topic(QStringLiteral("later"), "pending", 1);
    for (int i = 0; i < 70; ++i)
        topic(QStringLiteral("old-%1").arg(i, 2, 10, QLatin1Char('0')), "completed");
    auto clock = std::make_shared<ComposerManualClock>();
    auto *phone = place(new TodoBottomSheetButton(proxy, employee.uuid));
    phone->setClock(clock);
    // A load takes at most 50 completed topics, although 70 are stored.
    ASSERT_TRUE(waitUntil([&] { return phone->data().completedTopics.size() == 50; }));
    // The phone tile counts open topics. The chip counts their items, which would be 3 here.
    EXPECT_EQ(phone->tile()->badgeText(), QStringLiteral("2"));

    // Opening twice leaves one polling timer; closing leaves none.
    phone->showBottomSheet();
    phone->showBottomSheet();
    ASSERT_TRUE(waitUntil([&] { return phone->sheet() && phone->sheet()->isVisible(); }));
    // pending() counts the timers waiting on the clock, so a second one from the second opening
    // would make it 2.
    EXPECT_EQ(clock->pending(), 1);
    const int loads = phone->loadsRun();
    clock->advance(std::chrono::seconds(30));
    // Any increase will do, since the count was taken just after opening and other loads may add
    // to it.
    ASSERT_TRUE(waitUntil([&] { return phone->loadsRun() > loads; }));
    // The timer has fired and is armed again: still one, neither lost nor doubled.
    EXPECT_EQ(clock->pending(), 1);

    TodoBottomSheetContent *sheet = phone->sheet();
    // The first tab holds only the topic in progress. The second has the 2 open topics and the 50
    // loaded completed ones, not all 72 that are stored.
    EXPECT_EQ(sheet->tabText(0), devicesText("当前待办 1"));
    EXPECT_EQ(sheet->tabText(1), devicesText("全部 52"));
    EXPECT_EQ(sheet->shownTopicTitles(), QStringList{devicesText("主题 now")});
    EXPECT_TRUE(sheet->expandedTopicIds().contains(QStringLiteral("now")));
    // Both items are in progress and none is completed, so 0 of 2 are done.
    EXPECT_EQ(sheet->progressText(QStringLiteral("now")), QStringLiteral("0/2"));
    sheet->selectTab(1);
    sheet->setShowCompleted(true);
    // The older records are the loaded completed topics beyond the first shownCompleted: 50
    // loaded, 30 of them not listed.
    EXPECT_EQ(sheet->olderRecordsText(), devicesText("还有 30 条更早的记录"));
    EXPECT_EQ(sheet->shownTopicTitles().size(), 2 + TodoBottomSheetContent::shownCompleted);

    // A to-do status goes to the agent even when it is unchanged.
    const int beforeStatus = phone->loadsRun();
    // The topic is already in progress. Unlike a spec, where picking the current status does
    // nothing, this is sent and followed by a reload.
    run(phone->handleToggleTopicStatus(phone->data().currentTopics.first(), QStringLiteral("in_progress")));
    EXPECT_GT(phone->loadsRun(), beforeStatus);
    // An item deletion shows at once.
    const TodoItemData item = phone->data().taskItemsMap.value(QStringLiteral("now")).first();
    // The handler runs as far as its first suspension, so the item is gone from the data before
    // the agent has answered.
    auto deleting = phone->handleDeleteTask(item);
    EXPECT_EQ(phone->data().taskItemsMap.value(QStringLiteral("now")).size(), 1);
    // Takes the deletion and its reload to the end before the history is cleared, so the two don't
    // overlap.
    run(std::move(deleting));

    // "清除全部历史" removes all 70 completed topics on the agent, not only the 50 shown.
    ASSERT_TRUE(sheet->clearHistoryControl());
    QTest::mouseClick(sheet->clearHistoryControl(), Qt::LeftButton);
    // The limit of 100 is above the 70 stored topics, so any that were left would be found.
    ASSERT_TRUE(waitUntil([&] { return run(pilot::TodoStore(db()).findCompletedTopics(employee.uuid, 100)).isEmpty(); }));
    // The sheet is asked for its control anew: with no history left, the control has to be gone.
    ASSERT_TRUE(waitUntil([&] { return phone->data().completedTopics.isEmpty() && !phone->sheet()->clearHistoryControl(); }));

    phone->closeBottomSheet();
    EXPECT_FALSE(phone->isPolling());
    EXPECT_EQ(clock->pending(), 0);
}

TEST_F(TraysTest, TraysOfAnAgentOnTheOtherDeviceReadAndChangeItThere) {
    const pilot::AiEmployeeEntity remote = employeeOn(*other, devicesText("远端托盘助手"));
    // From here on the helpers write for the remote employee, into the other device's agent
    // database. Both fields have to change together, and before the first record is written.
    recordsOf = remote.uuid;
    recordsOn = otherId;
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    topic(QStringLiteral("r-now"), "in_progress", 2, "in_progress");
    topic(QStringLiteral("r-held"), "paused", 1);
    topic(QStringLiteral("r-done"), "completed", 3, "completed");
    spec(QStringLiteral("r-spec"), "in_progress", now);
    // Paths with a drive letter, backslashes, Chinese characters and an emoji, so the records that
    // cross between the devices are not plain ASCII.
    operation(QStringLiteral("D:\\工作\\远端 📄.md"), pilot::FileOperationType::created, now - 1000);
    operation(QStringLiteral("/srv/远端/旧.md"), pilot::FileOperationType::deleted, now - 2000);

    // The triggers get nothing but the employee's id; they are not told that the agent is on
    // another device.
    auto *todo = place(new TodoTriggerButton(remote.uuid, {}));
    auto *specs = place(new SpecTriggerButton(remote.uuid, {}));
    auto *files = place(new FileOperationsTriggerButton(remote.uuid));
    // Two items of the topic in progress and one of the paused topic; the three completed ones
    // don't count. The wait is longer because the records come from the other device.
    ASSERT_TRUE(waitUntil([&] { return todo->chip()->settings().badge == QStringLiteral("3"); }, std::chrono::seconds(20)));
    ASSERT_TRUE(waitUntil([&] { return specs->chip()->settings().badge == QStringLiteral("1"); }, std::chrono::seconds(20)));
    // Nothing was modified, so the middle part of the summary is left out rather than written as
    // "~0".
    ASSERT_TRUE(waitUntil([&] { return files->chip()->settings().badge == QStringLiteral("+1 -1"); }, std::chrono::seconds(20)));
    // Confirms that the employee's agent is not a local one, since otherwise the badges above
    // would prove nothing about another device.
    EXPECT_FALSE(run(here->getOrCreateAgentProxy(remote.uuid))->isLocal());

    // The phone tile acts on the agent of the other device.
    std::shared_ptr<pilot::CachedAgentProxy> remoteProxy = run(here->getOrCreateAgentProxy(remote.uuid));
    auto *phone = place(new TodoBottomSheetButton(remoteProxy, remote.uuid));
    // The tile counts the topic in progress and the paused one; the completed topic is waited for
    // because it is cleared below.
    ASSERT_TRUE(waitUntil([&] { return phone->tile()->badgeText() == QStringLiteral("2") && phone->data().completedTopics.size() == 1; },
                          std::chrono::seconds(20)));
    const TodoItemData item = phone->data().taskItemsMap.value(QStringLiteral("r-now")).first();
    run(phone->handleDeleteTask(item));
    EXPECT_EQ(phone->data().taskItemsMap.value(QStringLiteral("r-now")).size(), 1);
    // db() opens the database of the other device here, so this reads the record where it is
    // stored and not this side's copy of the list.
    EXPECT_EQ(run(pilot::TodoStore(db()).findTaskItemsByTopic(QStringLiteral("r-now"))).size(), 1) << "deleted on the other device";
    // Called directly rather than by a click on the sheet, which isn't open in this test.
    run(phone->handleClearCompleted());
    EXPECT_TRUE(phone->data().completedTopics.isEmpty());
    EXPECT_TRUE(run(pilot::TodoStore(db()).findCompletedTopics(remote.uuid, 100)).isEmpty());
}

TEST_F(TraysTest, ASheetAndAPickerFieldShownWhileTheThemeChangesTakeTheNewColours) {
    // The theme is shared by the whole process, so the one found here is put back at the end for
    // the tests that follow.
    const DesktopTheme before = DesktopThemeContext::instance().theme();
    // A button without a proxy; its single spec is handed to it below, and the sheet takes its
    // content from the button.
    auto *button = new SpecBottomSheetButton(nullptr, QStringLiteral("preview"), window);
    SpecItemData s;
    s.id = QStringLiteral("s");
    s.title = devicesText("主题切换中的规格 🌗");
    s.status = QStringLiteral("in_progress");
    button->showSpecsForPreview({s});
    auto *sheet = place(new SpecBottomSheet(button));
    ProjectSelectorController controller;
    auto *picker = new ProjectPickerDialog(&controller);
    window->layout()->addWidget(picker);
    // The qualified call shows the dialog as a plain widget in the window's layout, whatever
    // show() its own class declares.
    picker->QWidget::show();
    picker->enterCreateMode();
    // Looks the label up afresh on each call, as a theme change may rebuild the sheet's tiles.
    // With no such label it returns an invalid colour, which matches neither theme, so the wait
    // goes on.
    auto titleColour = [&] {
        for (QLabel *l : sheet->findChildren<QLabel *>())
            if (l->text() == s.title)
                return l->palette().color(QPalette::WindowText);
        return QColor();
    };
    // Takes the opposite of the present brightness, so the change is a real one whichever theme
    // the test starts with.
    const DesktopTheme dark = DesktopTheme::of(before.isDark() ? Brightness::light : Brightness::dark);
    DesktopThemeContext::instance().setTheme(dark);
    // Not a fatal check: the test has to reach the lines that restore the theme even when this one
    // fails.
    EXPECT_TRUE(waitUntil([&] { return titleColour() == DesktopLayoutTokens::neutralTextColor(dark); }));
    EXPECT_EQ(picker->nameField()->decoration().fillColor, DesktopLayoutTokens::desktopFieldDecoration(dark, {.neutral = true}).fillColor);
    DesktopThemeContext::instance().setTheme(before);
    EXPECT_TRUE(waitUntil([&] { return titleColour() == DesktopLayoutTokens::neutralTextColor(before); }));
}

// Covers how the records are read from the agent's JSON: statuses, times, defaults and wrong
// types, and the relative times shown for them.
TEST(TodoRecords, StatusesTimesAndTypes) {
    Json m = Json::object();
    m["id"] = "t";
    m["status"] = "pending";
    m["createTime"] = "2026-01-01";
    const QDateTime before = QDateTime::currentDateTime();
    // The creation time is text where a number of milliseconds is expected. It doesn't fail the
    // record, unlike the wrong types tried below.
    const TodoTopicData t = TodoTopicData::fromMap(m);
    EXPECT_EQ(t.status, QStringLiteral("not_started"));
    EXPECT_GE(t.createTime, before.addSecs(-1)) << "a text time reads as now";
    // Unknown words such as "weird" are treated like a topic that has not been started, so a
    // status that isn't known still has a place in the list.
    for (const char *s : {"draft", "pending", "weird", "not_started"})
        EXPECT_EQ(TodoTopicData::normalizeStatus(QString::fromUtf8(s)), QStringLiteral("not_started")) << s;
    for (const char *s : {"in_progress", "paused", "completed"})
        EXPECT_EQ(TodoTopicData::normalizeStatus(QString::fromUtf8(s)), QString::fromUtf8(s));
    // A copy of the valid record with one field spoiled, so the exception can only come from that
    // field.
    Json bad = m;
    bad["sortOrder"] = "1";
    EXPECT_THROW(TodoTopicData::fromMap(bad), std::invalid_argument);
    bad = m;
    bad["title"] = 7;
    EXPECT_THROW(TodoTopicData::fromMap(bad), std::invalid_argument);
    // An item keeps the agent's status as sent.
    Json item = Json::object();
    item["status"] = "pending";
    // Only topics and specs have their status normalised: "pending" stays "pending" on an item. An
    // item with no status at all gets "not_started".
    EXPECT_EQ(TodoItemData::fromMap(item).status, QStringLiteral("pending"));
    EXPECT_EQ(TodoItemData::fromMap(Json::object()).status, QStringLiteral("not_started"));
    Json spec = Json::object();
    spec["id"] = "s";
    spec["title"] = "标题";
    spec["status"] = "draft";
    spec["updateTime"] = 1000;
    const SpecItemData s = SpecItemData::fromMap(spec);
    EXPECT_EQ(s.status, QStringLiteral("not_started"));
    EXPECT_EQ(s.priority, QStringLiteral("medium"));
    // An absent creation time of a spec reads as the epoch, not as now.
    EXPECT_EQ(s.createTime.toMSecsSinceEpoch(), 0);
    EXPECT_FALSE(s.hasDetailContent());
    // An empty object is refused for a spec, while a to-do item accepts one and fills in its
    // defaults.
    EXPECT_THROW(SpecItemData::fromMap(Json::object()), std::invalid_argument);
    const QDateTime now(QDate(2026, 3, 20), QTime(12, 0));
    struct RelCase {
        qint64 secondsAgo;
        const char *text;
    };
    // Parts of a unit are dropped: 5400 s is an hour and a half and reads 1 hour, one second short
    // of 7 days reads 6 days. After 13 days only the date is given, without the time that a file
    // entry adds. A time in the future reads as just now.
    for (const RelCase &c : {RelCase{30, "刚刚"}, RelCase{-60, "刚刚"}, RelCase{3599, "59分钟前"}, RelCase{3600, "1小时前"},
                             RelCase{5400, "1小时前"}, RelCase{86400, "1天前"}, RelCase{7 * 86400 - 1, "6天前"}, RelCase{13 * 86400, "3/7"}})
        EXPECT_EQ(workItemRelativeTime(now.addSecs(-c.secondsAgo), now), QString::fromUtf8(c.text)) << c.secondsAgo;
}

TEST_F(TraysTest, AFailedDeleteShowsAtOnceAndComesBackWithTheNextLoad) {
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    // The records are saved before the triggers below are created, which then stop only the step
    // that marks a record as deleted.
    spec(QStringLiteral("keep"), "in_progress", now);
    topic(QStringLiteral("t"), "in_progress", 2, "in_progress");
    topic(QStringLiteral("u"), "pending", 1);
    // The agent's database refuses every deletion (as a full or read-only disk would).
    for (const char *table : {"spec_items", "todo_topics", "todo_task_items"})
        run(db().db()->execute(QStringLiteral("CREATE TRIGGER refuse_delete_%1 BEFORE UPDATE OF deleted ON %1 "
                                              "WHEN NEW.deleted = 1 BEGIN SELECT RAISE(ABORT, 'disk refused'); END")
                                   .arg(QString::fromUtf8(table))));

    auto *specs = place(new SpecBottomSheetButton(proxy, employee.uuid));
    // The badge is waited for too, as its disappearance is checked right after the deletion
    // starts.
    ASSERT_TRUE(waitUntil([&] { return specs->specs().size() == 1 && !specs->tile()->badgeText().isEmpty(); }));
    auto deletingSpec = specs->handleDelete(specs->specs().first());
    EXPECT_TRUE(specs->specs().isEmpty()) << "removed at once";
    EXPECT_EQ(specs->tile()->badgeText(), QString());
    // Returns normally although the database refuses: the handler deals with the failure itself
    // and loads again before it ends.
    run(std::move(deletingSpec));
    ASSERT_EQ(specs->specs().size(), 1) << "back with the load after the failed delete";
    EXPECT_EQ(specs->specs().first().id, QStringLiteral("keep"));
    EXPECT_EQ(specs->tile()->badgeText(), QStringLiteral("1"));
    // A deletion sets the row's `deleted` to 1, and that is the update the trigger aborts, so the
    // row still reads 0.
    EXPECT_EQ(run(pilot::SpecStore(db()).findByIdIncludingDeleted(QStringLiteral("keep")))->deleted, 0);

    auto *todo = place(new TodoBottomSheetButton(proxy, employee.uuid));
    ASSERT_TRUE(waitUntil([&] {
        return todo->data().activeTopics().size() == 2 && todo->data().taskItemsMap.value(QStringLiteral("t")).size() == 2;
    }));
    // Kept as a copy, because the list it comes from is replaced by the reloads.
    const TodoItemData item = todo->data().taskItemsMap.value(QStringLiteral("t")).first();
    auto deletingItem = todo->handleDeleteTask(item);
    EXPECT_EQ(todo->data().taskItemsMap.value(QStringLiteral("t")).size(), 1) << "removed at once";
    run(std::move(deletingItem));
    ASSERT_EQ(todo->data().taskItemsMap.value(QStringLiteral("t")).size(), 2) << "back with the next load";
    // The item is back in its old place at the head of its topic, not appended at the end.
    EXPECT_EQ(todo->data().taskItemsMap.value(QStringLiteral("t")).first().id, item.id);

    // A topic, after its confirmation.
    struct ConfirmEverything {
        // The confirmer is a static member shared by every such button, so the previous one is
        // kept to be put back.
        decltype(TodoBottomSheetButton::confirmer) previous = TodoBottomSheetButton::confirmer;
        ConfirmEverything() {
            // Answers yes without suspending. The deletion therefore gets past the question within
            // the call, and the topic is gone on the very next check.
            TodoBottomSheetButton::confirmer = [](QWidget *, QString, QString) -> QCoro::Task<bool> { co_return true; };
        }
        // Restores in the destructor, so it also happens when a failed ASSERT leaves the test
        // early.
        ~ConfirmEverything() { TodoBottomSheetButton::confirmer = previous; }
    } confirmEverything;
    // The only pending topic is "u"; "t" is in progress and stays in the data while "u" is taken
    // out.
    const TodoTopicData pending = todo->data().pendingTopics.first();
    auto deletingTopic = todo->handleDeleteTopic(pending);
    EXPECT_EQ(todo->data().activeTopics().size(), 1) << "removed at once";
    EXPECT_EQ(todo->tile()->badgeText(), QStringLiteral("1"));
    run(std::move(deletingTopic));
    ASSERT_EQ(todo->data().activeTopics().size(), 2) << "back with the next load";
    EXPECT_EQ(todo->data().pendingTopics.first().id, pending.id);
    // The topic's item returns along with it.
    EXPECT_EQ(todo->data().taskItemsMap.value(pending.id).size(), 1);
    EXPECT_EQ(todo->tile()->badgeText(), QStringLiteral("2"));
}

TEST_F(TraysTest, ALongTitleIsCutWithAnEllipsisAtTheWidthItGets) {
    SpecItemData s;
    s.id = QStringLiteral("long");
    s.title = devicesText("规格：检索接口的分页、排序与过滤约定，以及缓存失效策略和回退方案的完整说明 📚");
    s.status = QStringLiteral("in_progress");
    s.priority = QStringLiteral("high");
    // The callbacks are empty, as only the title's drawing is tested.
    auto *tile = place(new SpecItemTile(s, {}, {}, {}, {}));
    auto *title = tile->findChild<ComposerElidedLabel *>(QStringLiteral("SpecItemTitle"));
    ASSERT_TRUE(title);
    // The label keeps the full title apart from the text it shows, so it can go back to it when
    // the room grows.
    EXPECT_EQ(title->fullText(), s.title);
    // Narrow: the shown text ends in an ellipsis and fits the label.
    window->resize(320, 200);
    ASSERT_TRUE(waitUntil([&] { return title->text().endsWith(u'…'); }));
    // Measured with the label's own font, ellipsis included.
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());
    // Without its last character, the ellipsis, the shown text must be an unchanged beginning of
    // the title.
    EXPECT_TRUE(s.title.startsWith(title->text().chopped(1)));
    EXPECT_GT(title->text().size(), 4) << "the room it has is used";
    // Wide enough again: the whole title.
    window->resize(1400, 200);
    // Growing again has to start from the full title; cutting the text already cut could never
    // bring it back.
    ASSERT_TRUE(waitUntil([&] { return title->text() == s.title; }));
    // A line break in a title reads as a space on its one line.
    title->setFullText(devicesText("第一行\n第二行"));
    EXPECT_EQ(title->text(), devicesText("第一行 第二行"));
}

// With less room above the chip than the list wants, the popup has to shrink rather than cover the
// chip or leave the window at the top.
TEST_F(TraysTest, InASmallWindowTheFilesPopupStaysAboveItsChipWithItsLinkUnderTheList) {
    window->resize(360, 300);
    // Without an employee the trigger has no agent to ask, so the list given below stays as it is.
    auto *button = place(new FileOperationsTriggerButton(QString()));
    // Room above the chip for less than half the window.
    auto *below = place(new QWidget);
    // A block of fixed height under the chip pushes it up and leaves little room over it.
    below->setFixedHeight(120);
    QList<FileOperationItem> entries;
    for (int i = 0; i < 20; ++i) {
        FileOperationItem e;
        e.path = QStringLiteral("/工作/文件%1.md").arg(i);
        e.operationType = QStringLiteral("created");
        e.operatedAt = QDateTime::currentDateTime();
        entries.append(e);
    }
    button->loader().showForPreview(entries);
    // Twenty created files and none of the other kinds: the summary has just the one part.
    ASSERT_TRUE(waitUntil([&] { return button->chip()->settings().badge == QStringLiteral("+20"); }));
    // Once the window's layout has placed the chip.
    ASSERT_TRUE(waitUntil([&] {
        // The room is the space above the chip less 8 pixels. It has to lie between 120 and 150,
        // where 150 is half of the 300 asked for, so the chip's top is between 129 and 157.
        const int room = button->chip()->mapTo(window, QPoint()).y() - 8;
        return room < 150 && room > 120;
    })) << button->chip()->mapTo(window, QPoint()).y() << " in a window " << window->height() << " high";
    // Taken before the popup opens, so the panel is measured against where the chip was.
    const int chipTop = button->chip()->mapTo(window, QPoint()).y();
    button->showPopup();
    ASSERT_TRUE(waitUntil([&] { return button->popupPanel() && button->popupPanel()->isVisible() && !button->popupPanel()->tiles().isEmpty(); }));
    FileOperationsPopupPanel *panel = button->popupPanel();
    // The popup's bottom edge, y plus height, ends at least 4 pixels above the chip. It is waited
    // for because the panel reaches its final size only after its layout has run.
    ASSERT_TRUE(waitUntil([&] { return panel->mapTo(window, QPoint()).y() + panel->height() <= chipTop - 4; }))
        << panel->mapTo(window, QPoint()).y() << " + " << panel->height() << " over the chip at " << chipTop;
    EXPECT_GE(panel->mapTo(window, QPoint()).y(), 0);
    // The list shrinks to the card: the clear link lies inside it, under the list.
    auto *scroll = panel->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll && panel->clearLink());
    // The link's rectangle in the panel's coordinates, the same ones the scroll area's position is
    // mapped to below.
    const QRect link(panel->clearLink()->mapTo(panel, QPoint()), panel->clearLink()->size());
    EXPECT_LE(link.bottom(), panel->height());
    // The link starts no higher than where the list ends, so the two don't overlap.
    EXPECT_GE(link.top(), scroll->mapTo(panel, QPoint()).y() + scroll->height());
    EXPECT_GT(scroll->height(), 40) << "a tile still shows";
    // The trigger without an employee asked no agent while the popup was open.
    EXPECT_EQ(button->loader().entries().size(), 20);
}

namespace {

// The widget that gets the keys, or null when the application has none.
QWidget *trayFocus() { return QApplication::focusWidget(); }

// Sends a key to whichever widget has the focus now, not to a chosen one, so a wrong focus shows
// up in the result. The ASSERT leaves only this helper: the test goes on with its failure
// recorded. The short pump lets focus changes and queued work settle before the next key.
void trayKey(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget *to = QApplication::focusWidget();
    ASSERT_TRUE(to) << "no widget has the keyboard";
    QTest::keyClick(to, k, mods);
    pump(std::chrono::milliseconds(5));
}

// The tile the keyboard is on, by its file's path.
QString trayFocusedTile() {
    // Walks up from the focused widget, so focus on a child of a tile counts as being on the tile.
    // Outside the tiles the result is an empty path.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto *tile = qobject_cast<FileOperationTile *>(w))
            return tile->item().path;
    return {};
}

} // namespace

// The chips of the tool row are reached by Tab from the control before them, and Space, Enter
// and keypad Enter tap them as a click does.
TEST_F(TraysTest, TheToolRowsChipsAreTabStopsThatSpaceAndEnterTap) {
    // Qt reports a focus widget only for the active window, so without this the keyboard helpers
    // would find none.
    QApplication::setActiveWindow(window);
    auto *before = place(new QLineEdit);
    // One counter for each chip whose tap calls back. The files chip has none and is judged by its
    // popup.
    int specTaps = 0, todoTaps = 0, sendTaps = 0;
    auto *spec = place(new SpecTriggerButton(employee.uuid, [&] { ++specTaps; }));
    auto *todo = place(new TodoTriggerButton(employee.uuid, [&] { ++todoTaps; }));
    auto *files = place(new FileOperationsTriggerButton(employee.uuid));
    auto *send = place(new ComposerActionChip({.icon = QStringLiteral("upload"), .onTap = [&] { ++sendTaps; }}));
    // Whether the chip was tapped once since the last look (the popup closed again).
    struct Case {
        const char *name;
        QWidget *chip;
        std::function<bool()> tappedOnce;
    };
    // Each check reads its counter and sets it back to 0, so every key is judged by itself, and
    // two taps from one key fail as much as none.
    const std::vector<Case> cases = {
        {"spec", spec->chip(), [&] { return std::exchange(specTaps, 0) == 1; }},
        {"todo", todo->findChild<ComposerActionChip *>(), [&] { return std::exchange(todoTaps, 0) == 1; }},
        {"files", files->chip(), [&] {
             // For the files chip an open popup is the sign of a tap. It is closed again here, so
             // that the next key has to open it anew.
             const bool open = files->popupPanel();
             files->closePopup();
             return open;
         }},
        {"send", send, [&] { return std::exchange(sendTaps, 0) == 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.chip);
        // Tab goes from the field to the chips in the row's order.
        before->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitUntil([&] { return trayFocus() == before; }));
        // At most eight steps: a chip that Tab never reaches fails the test instead of keeping the
        // loop running.
        for (int guard = 0; guard < 8 && trayFocus() != c.chip; ++guard)
            trayKey(Qt::Key_Tab);
        ASSERT_EQ(trayFocus(), c.chip) << "Tab never reached the chip";
        // Return and the keypad's Enter are different key codes in Qt, and the latter comes with
        // the keypad modifier, so each is tried.
        for (const auto &[key, mods] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
                 {Qt::Key_Space, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}}) {
            // The focus is set again before each key, as the popup opened by the key before may
            // have taken it away.
            c.chip->setFocus(Qt::TabFocusReason);
            QTest::keyClick(c.chip, key, mods);
            pump(std::chrono::milliseconds(5));
            EXPECT_TRUE(c.tappedOnce()) << "key " << key;
        }
        // With Ctrl the key is not a tap.
        c.chip->setFocus(Qt::TabFocusReason);
        // The same key that tapped the chip a moment ago, now with Ctrl held: the counter must
        // stay at 0 and no popup may open.
        QTest::keyClick(c.chip, Qt::Key_Space, Qt::ControlModifier);
        pump(std::chrono::milliseconds(5));
        EXPECT_FALSE(c.tappedOnce());
    }
}

// The files popup by keys: it opens on the newest file, the arrows, Home and End move along the
// tiles, Enter copies the path of the one the keyboard is on, the keyboard stays on that file while
// the popup reads the list again (at its opening and every 30 s), and Escape closes it with the
// keyboard back on the chip.
TEST_F(TraysTest, TheFilesPopupIsUsedByKeysAndKeepsTheKeyboardOnItsFileAcrossReloads) {
    QApplication::setActiveWindow(window);
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    // One second apart, so file 0 is the newest and entries[i] is file i.
    for (int i = 0; i < 6; ++i)
        operation(QStringLiteral("/工作/文件") + QString::number(i) + QStringLiteral(".md"), pilot::FileOperationType::modified, now - 1000 * i);
    auto clock = std::make_shared<ComposerManualClock>();
    auto *button = place(new FileOperationsTriggerButton(employee.uuid));
    button->setClock(clock);
    // The first load has to be over, or its end could be mistaken below for the load that the
    // opening starts.
    ASSERT_TRUE(waitUntil([&] { return button->loader().entries().size() == 6 && !button->loader().isLoading(); }));
    // A copy of the list, so the expected paths stay put while the loader replaces its own
    // entries.
    const QList<FileOperationItem> entries = button->loader().entries();
    button->chip()->setFocus(Qt::TabFocusReason);
    const int loads = button->loader().loadsRun();
    trayKey(Qt::Key_Space);
    ASSERT_TRUE(button->popupPanel());
    ASSERT_TRUE(waitUntil([&] { return button->popupPanel()->isVisible() && trayFocusedTile() == entries[0].path; }))
        << "the keyboard is on " << (trayFocus() ? trayFocus()->metaObject()->className() : "nothing");
    // The load the opening started has made the tiles again.
    ASSERT_TRUE(waitUntil([&] { return button->loader().loadsRun() > loads && !button->loader().isLoading(); }));
    // The focus is put back when the tiles have been made again, which may come a little after the
    // loader has finished.
    pump(std::chrono::milliseconds(20));
    EXPECT_EQ(trayFocusedTile(), entries[0].path);
    // Two steps away from the first tile: a popup that merely focused the top after a reload would
    // pass at tile 0 but not at tile 2.
    trayKey(Qt::Key_Down);
    trayKey(Qt::Key_Down);
    EXPECT_EQ(trayFocusedTile(), entries[2].path);
    // A poll reads the list again: the keyboard stays on the same file.
    const int polls = button->loader().loadsRun();
    // The files haven't changed, so the poll returns the same list and only the tiles are at
    // stake.
    clock->advance(std::chrono::seconds(30));
    ASSERT_TRUE(waitUntil([&] { return button->loader().loadsRun() == polls + 1 && !button->loader().isLoading(); }));
    pump(std::chrono::milliseconds(20));
    EXPECT_EQ(trayFocusedTile(), entries[2].path);
    // Emptied first, so the text found afterwards can only come from this key.
    QApplication::clipboard()->clear();
    trayKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::clipboard()->text(), entries[2].path);
    EXPECT_TRUE(toasts().contains(devicesText("已复制路径")));
    struct Move {
        Qt::Key key;
        int to;
    };
    // The moves build on each other, starting from tile 2: End goes to 5, Down stays there, Up
    // goes to 4, Home to 0 and Up stays at 0. The ends stop the movement; it doesn't wrap around.
    for (const Move &m : std::vector<Move>{{Qt::Key_End, 5}, {Qt::Key_Down, 5}, {Qt::Key_Up, 4}, {Qt::Key_Home, 0}, {Qt::Key_Up, 0}}) {
        trayKey(m.key);
        EXPECT_EQ(trayFocusedTile(), entries[m.to].path) << "after key " << m.key;
    }
    // Emptied again, because Space must copy by itself.
    QApplication::clipboard()->clear();
    trayKey(Qt::Key_Space);
    EXPECT_EQ(QApplication::clipboard()->text(), entries[0].path);
    // Tab leaves the tiles for the link under them; Space there clears the list.
    for (int guard = 0; guard < 10 && trayFocus() != button->popupPanel()->clearLink(); ++guard)
        trayKey(Qt::Key_Tab);
    // Stops here if the steps ran out, so that the Space below can't go to some other widget.
    ASSERT_EQ(trayFocus(), button->popupPanel()->clearLink());
    trayKey(Qt::Key_Space);
    EXPECT_TRUE(button->loader().entries().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !button->loader().isLoading() && button->popupPanel()->tiles().isEmpty(); }));
    // The popup still holds the keyboard.
    EXPECT_TRUE(button->popupPanel()->window() == window);
    // With the tiles and the link gone, the widget that had the focus no longer exists. The focus
    // must then be inside the panel or be held by the popup's own window widget, or Escape would
    // not reach the popup.
    EXPECT_TRUE(trayFocus() && (button->popupPanel()->isAncestorOf(trayFocus()) || ui::PopupWindowWidget::enclosing(button->popupPanel())->holdsFocusOf(trayFocus())));
    trayKey(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !button->popupPanel(); }));
    // Closing gives the focus back to the chip that opened the popup, so the keyboard user
    // continues from the same place.
    EXPECT_EQ(trayFocus(), button->chip());
    EXPECT_FALSE(button->isPolling());
}

// At 320 x 320 the tile the keyboard is on stays inside the list's view.
TEST_F(TraysTest, AtThreeHundredTwentyTheKeyboardsTileStaysInView) {
    QApplication::setActiveWindow(window);
    // Twenty tiles with long paths in a window this small can't all be visible, so moving along
    // them has to scroll the list.
    window->resize(320, 320);
    auto *button = place(new FileOperationsTriggerButton(QString()));
    QList<FileOperationItem> entries;
    for (int i = 0; i < 20; ++i) {
        FileOperationItem e;
        e.path = QStringLiteral("/工作/很长的文件夹名称/文件%1.md").arg(i);
        e.operationType = QStringLiteral("created");
        e.operatedAt = QDateTime::currentDateTime();
        entries.append(e);
    }
    button->loader().showForPreview(entries);
    ASSERT_TRUE(waitUntil([&] { return button->chip()->settings().badge == QStringLiteral("+20"); }));
    button->chip()->setFocus(Qt::TabFocusReason);
    trayKey(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return button->popupPanel() && button->popupPanel()->isVisible() && trayFocusedTile() == entries[0].path; }));
    // True when the focused tile lies wholly inside both the list's visible part and the window.
    // Both rectangles are mapped to the window's coordinates to be comparable. With no focus or no
    // list it returns false, so the wait simply tries again.
    const auto inView = [&] {
        QWidget *tile = trayFocus();
        auto *scroll = button->popupPanel()->findChild<QScrollArea *>();
        if (!tile || !scroll)
            return false;
        const QRect shown(scroll->viewport()->mapTo(window, QPoint(0, 0)), scroll->viewport()->size());
        const QRect at(tile->mapTo(window, QPoint(0, 0)), tile->size());
        return shown.contains(at) && window->rect().contains(at);
    };
    // End and Home jump across the whole list, the steps after them move by one tile, so scrolling
    // is tried both ways and over long and short distances.
    for (Qt::Key k : {Qt::Key_End, Qt::Key_Up, Qt::Key_Home, Qt::Key_Down, Qt::Key_Down}) {
        trayKey(k);
        EXPECT_TRUE(waitUntil(inView)) << "after key " << k << " on " << trayFocusedTile().toStdString();
    }
    trayKey(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !button->popupPanel(); }));
    EXPECT_EQ(trayFocus(), button->chip());
}
