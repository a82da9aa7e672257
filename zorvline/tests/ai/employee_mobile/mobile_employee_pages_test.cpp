// The phone's employee list, create and detail pages over a real agent database: the
// preselected device (this one only when the hub lists it), blank names, the creation
// closing the page, tiles with "暂无简介" and the online state, a long list made in
// batches, a delete only after the confirmation, the detail page's summary, send flag, kept
// tab and field saves.
#include "mobile_employee_fixture.h"

#include "features/ai/ui/employee/employee_tab/employee_detail_style.h"
#include "features/ai/mobile/employee/detail/config/mobile_employee_config.h"
#include "features/ai/mobile/employee/detail/mobile_employee_detail_page.h"
#include "features/ai/mobile/employee/detail/mobile_employee_info_controller.h"
#include "features/ai/mobile/employee/mobile_employee_list_page.h"
#include "features/ai/mobile/employee/mobile_employee_parts.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/desktop/desktop_button.h"
#include "kit/dialog/mobile_dialog.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>

using namespace zorv;
using namespace zorv::mobile_test;
using namespace std::chrono_literals;

namespace {

// The page accessors are calls, not stored pointers, because pushing, closing or replacing a route
// changes which page they find. They return null while the asked-for page is not the one shown, so
// the tests wait on them becoming null or non-null before going on.
class MobileEmployeePagesTest : public MobileEmployeeTest {
protected:
    MobileEmployeeListPage *list() const { return page<MobileEmployeeListPage>(); }
    MobileEmployeeCreatePage *create() const { return page<MobileEmployeeCreatePage>(); }
    MobileEmployeeDetailPage *detail() const { return page<MobileEmployeeDetailPage>(); }
    // A completed refresh is required besides the tile count, since a page that has not loaded yet
    // also has no tiles and listLoaded(0) would pass too early. The count is that of tiles made,
    // not of employees: a list longer than one batch first matches with tileBatch.
    bool listLoaded(int count) {
        return test::waitUntil([&] { return list() && list()->listController()->completedRefreshes() >= 1 && list()->tiles().size() == count; });
    }
    // Opens the create page from the list, types a name before the lists arrive and creates.
    void createThroughThePage(bool withHub);
    QStringList comboTexts(QComboBox *box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
};

} // namespace

// Shared body of the hub and the standalone test. The ASSERT macros return from this function
// alone, which is enough because both callers do nothing after it.
void MobileEmployeePagesTest::createThroughThePage(bool withHub) {
    {
        start(withHub);
        if (withHub) {
            // The other device has to be on the hub's list before the page opens, or the device
            // box could be filled without it and the count of three below would not hold.
            ASSERT_TRUE(deviceListed(otherId));
        }
        open();
        ASSERT_TRUE(listLoaded(0));
        // Started without waiting for its result: the test has to go on while the create page is
        // still loading, so that the name is typed before the boxes are filled.
        fireAndForget(list()->showCreateEmployeePage());
        ASSERT_TRUE(test::waitUntil([&] { return create() != nullptr; }));
        // Typed before the devices and configurations arrived: kept.
        kit_test::typeText(create()->nameField()->lineEdit(), QStringLiteral("  书房助手  "));
        ASSERT_TRUE(test::waitUntil([&] { return !create()->isLoading(); }));
        window->settle();
        // The field still holds the surrounding spaces after loading. Trimming shows up in the
        // stored record, where the same text is "书房助手".
        EXPECT_EQ(create()->nameField()->text(), QStringLiteral("  书房助手  "));
        const QStringList devices = comboTexts(create()->deviceBox());
        EXPECT_EQ(devices.first(), QStringLiteral("自动分配"));
        if (withHub) {
            EXPECT_EQ(create()->chosenDeviceId, spaceId) << "this device is listed: preselected";
            // Three entries: "自动分配", this device and the other one.
            EXPECT_EQ(devices.size(), 3) << devices.join(u',').toStdString();
        } else {
            EXPECT_FALSE(create()->chosenDeviceId) << "not listed: automatic";
            EXPECT_EQ(devices, QStringList{QStringLiteral("自动分配")});
        }
        // No model configuration was stored in this test, so the default entry stands alone.
        EXPECT_EQ(comboTexts(create()->modelBox()), QStringList{QStringLiteral("使用默认模型")});
        capture(withHub ? QStringLiteral("create-hub") : QStringLiteral("create-alone"));

        // Spaces instead of an empty text, so that a description which merely looks blank is
        // covered as well.
        create()->descriptionField()->setText(QStringLiteral("   "));
        test::run(create()->createEmployee());
        ASSERT_TRUE(test::waitUntil([&] { return list() != nullptr; })) << "the page closes after the creation";
        // One tile where there was none: the list shows the new employee without the test asking
        // it to refresh.
        ASSERT_TRUE(listLoaded(1));
        const pilot::AiEmployeeEntity made = list()->listController()->employees().first();
        EXPECT_EQ(made.name, QStringLiteral("书房助手"));
        EXPECT_FALSE(made.description) << "a blank description is stored as absent";
        // This holds for both callers. Alone, chosenDeviceId was empty and the record still ends
        // up with this device's id, so automatic assignment resolves to this device here.
        EXPECT_EQ(made.deviceId, spaceId);
        EXPECT_FALSE(made.provider) << "the default model: no provider";
        EXPECT_EQ(MobileEmployeeTile::descriptionText(made), QStringLiteral("暂无简介"));
    }
}

TEST_F(MobileEmployeePagesTest, OnTheHubTheCreatePagePreselectsThisDevice) { createThroughThePage(true); }

TEST_F(MobileEmployeePagesTest, AloneTheCreatePageAssignsAutomatically) { createThroughThePage(false); }

TEST_F(MobileEmployeePagesTest, ABlankNameIsRefusedAndThePageStays) {
    start(false);
    open();
    ASSERT_TRUE(listLoaded(0));
    fireAndForget(list()->showCreateEmployeePage());
    // Waits for the end of loading too, so that the refusal below comes from the name and not from
    // a page that is still filling its boxes.
    ASSERT_TRUE(test::waitUntil([&] { return create() && !create()->isLoading(); }));
    // An empty text and one of three spaces: a test for emptiness without trimming would let the
    // second one through.
    for (const QString &name : {QString(), QStringLiteral("   ")}) {
        create()->nameField()->setText(name);
        test::run(create()->createEmployee());
        EXPECT_TRUE(create() != nullptr);
        // The busy flag has to be down again after a refusal, so the second round starts from the
        // same state as the first.
        EXPECT_FALSE(create()->isCreating());
        EXPECT_TRUE(toasts().contains(QStringLiteral("请输入员工名称"))) << toasts().join(u',').toStdString();
    }
    // Asks the employee manager and not the page, so a record created behind the refusal would be
    // found.
    EXPECT_TRUE(test::run(here->employeeManager().getEmployees()).isEmpty());
}

// The confirmation is reached in two ways: through the tile's action sheet, where it is cancelled,
// and by a direct call, where it is accepted. The order of the two tiles is not assumed; whichever
// comes first becomes the target.
TEST_F(MobileEmployeePagesTest, AnEmployeeIsDeletedOnlyAfterTheConfirmation) {
    start(false);
    employee(QStringLiteral("审阅助手"), QStringLiteral("检查文稿的错别字与格式"));
    employee(QStringLiteral("写作助手"));
    open();
    ASSERT_TRUE(listLoaded(2));
    QStringList names;
    for (MobileEmployeeTile *t : list()->tiles())
        names << t->employee().name;
    EXPECT_TRUE(names.contains(QStringLiteral("审阅助手")));
    // Each tile tells the device client's online state.
    for (MobileEmployeeTile *t : list()->tiles()) {
        auto *state = t->findChild<MobileKitText *>(QStringLiteral("mobileEmployeeState"));
        ASSERT_TRUE(state);
        const bool online = list()->listController()->isEmployeeOnline(t->employee().uuid);
        EXPECT_EQ(state->text(), online ? QStringLiteral("在线") : QStringLiteral("离线"));
        // The dot is compared by its existence and not by its visibility: an offline tile must
        // have no such child at all.
        EXPECT_EQ(t->findChild<QWidget *>(QStringLiteral("mobileEmployeeOnlineDot")) != nullptr, online);
    }
    capture(QStringLiteral("list"));

    // The more button opens the actions sheet titled with the name.
    MobileEmployeeTile *first = list()->tiles().first();
    // A copy, because the tile it comes from can be gone after the deletion while the uuid is
    // still needed for the last checks.
    const pilot::AiEmployeeEntity target = first->employee();
    // The tiles take the page's width a few turns after they are made (a loaded machine takes
    // longer): the button lay outside the window before.
    ASSERT_TRUE(test::waitUntil([&] { return window->window.rect().contains(window->centreOf(first->moreButton())); }));
    window->click(first->moreButton());
    ASSERT_TRUE(test::waitUntil([&] { return kit_test::shownInPopups<MobileActionSheetCard>(window->window) != nullptr; }));
    MobileActionSheetCard *sheet = kit_test::shownInPopups<MobileActionSheetCard>(window->window);
    EXPECT_EQ(sheet->rows().size(), 2);
    // The second of the two rows is the delete action; clicking it brings up the confirmation
    // card.
    window->click(sheet->rows()[1]);
    ASSERT_TRUE(test::waitUntil([&] { return kit_test::shownInPopups<MobileAlertCard>(window->window) != nullptr; }));
    window->settle();
    window->click(buttonLabelled(QStringLiteral("取消")));
    // There is no event to wait for when nothing should happen, so a wrong deletion gets 100 ms to
    // show itself before the tiles are counted.
    test::pump(100ms);
    EXPECT_EQ(list()->tiles().size(), 2) << "cancelled: nothing deleted";

    // Not run to its end here, because the answer it asks for is given by the click that follows.
    fireAndForget(list()->confirmDeleteEmployee(target));
    ASSERT_TRUE(test::waitUntil([&] { return kit_test::shownInPopups<MobileAlertCard>(window->window) != nullptr; }));
    window->settle();
    window->click(buttonLabelled(QStringLiteral("删除")));
    ASSERT_TRUE(listLoaded(1));
    EXPECT_NE(list()->tiles().first()->employee().uuid, target.uuid);
    const std::optional<pilot::AiEmployeeEntity> stored = test::run(here->employeeManager().getEmployee(target.uuid));
    // Accepts a removed row as well as one kept with its deleted mark set to 1. The empty case is
    // tested first, so stored is not read when there is no row.
    EXPECT_TRUE(!stored || stored->deleted == 1);
}

TEST_F(MobileEmployeePagesTest, ALongListMakesItsTilesInBatchesAsItIsScrolled) {
    start(false);
    // Five more than one batch, so the second batch is a partial one and the end of the list falls
    // inside it.
    const int count = MobileEmployeeListPage::tileBatch + 5;
    for (int i = 0; i < count; ++i)
        employee(QStringLiteral("助手 %1 🤖").arg(i));
    open();
    ASSERT_TRUE(listLoaded(MobileEmployeeListPage::tileBatch)) << "the first batch only";
    auto *scroll = list()->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    // The scroll bar's maximum comes from the laid-out content. Read before the layout has settled
    // it could still be 0, and setting it would not scroll at all.
    window->settle();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    ASSERT_TRUE(test::waitUntil([&] { return list()->tiles().size() == count; })) << "the rest near the end";
    // The number of tiles would also be right if one employee appeared twice and another was left
    // out; counting distinct uuids rules that out.
    QSet<QString> ids;
    for (MobileEmployeeTile *t : list()->tiles())
        ids << t->employee().uuid;
    EXPECT_EQ(ids.size(), count) << "each employee once";
}

TEST_F(MobileEmployeePagesTest, TheDetailPageShowsTheSummaryKeepsItsTabAndShowsASavedNameAtOnce) {
    start(false);
    const pilot::AiEmployeeEntity e = employee(QStringLiteral("翻译助手"), QStringLiteral("中英互译"));
    open();
    router->go(QStringLiteral("/mobile/ai/employee/detail/") + e.uuid);
    // A load also counts as completed when no record was found, as the test of a missing employee
    // shows, so the title check below is what proves that the record arrived.
    ASSERT_TRUE(test::waitUntil([&] { return detail() && detail()->infoController()->completedLoads() >= 1; }));
    window->settle();
    MobileEmployeeDetailPage *d = detail();
    EXPECT_EQ(d->title(), QStringLiteral("翻译助手"));
    EXPECT_FALSE(d->sendButton()->isEnabled()) << "opened without the send flag";
    auto *pill = d->findChild<MobileStatusPill *>(QStringLiteral("mobileSummaryDevice"));
    ASSERT_TRUE(pill);
    capture(QStringLiteral("detail-config"));

    // Tabs: a click on "MCP" reaches the controller and the views.
    ASSERT_TRUE(d->tabBar());
    // The tab is clicked at the centre of its rectangle, translated from the tab bar's to the
    // window's coordinates. Index 2 is the MCP tab.
    window->clickAt(d->tabBar()->mapTo(&window->window, d->tabBar()->tabRect(2).center()));
    ASSERT_TRUE(test::waitUntil([&] { return detail()->infoController()->selectedTabIndex == 2; }));
    window->settle();
    // The controller's index and the shown view are separate state; after the click both have to
    // say 2.
    EXPECT_EQ(detail()->tabViews()->currentIndex(), 2);

    // A replaced controller keeps the tab, the record and the flag.
    auto *next = new MobileEmployeeInfoController(e.uuid, false, detail());
    // Fetched before the swap, because infoController() answers with the new one afterwards. The
    // test disposes of the old one itself, through deleteLater, so it goes once control is back in
    // the event loop.
    MobileEmployeeInfoController *old = detail()->infoController();
    detail()->setController(next);
    window->settle();
    // The test has not asked the new controller to load or to select a tab, so its index and its
    // record come from the handover in setController.
    EXPECT_EQ(next->selectedTabIndex, 2);
    ASSERT_TRUE(next->employee);
    EXPECT_EQ(next->employee->name, QStringLiteral("翻译助手"));
    old->deleteLater();

    // Saving the name on the configuration tab shows it in the title at once; a blank one is refused.
    QStringList said;
    // Taking over the toast callback collects the messages in order, so last() is the answer to
    // the save that has just run.
    next->configController->onToast = [&](const QString &t) { said << t; };
    test::run(next->configController->saveField(QStringLiteral("name"), QString()));
    EXPECT_EQ(said.last(), QStringLiteral("名称不能为空"));
    test::run(next->configController->saveField(QStringLiteral("name"), QStringLiteral("同声传译")));
    EXPECT_EQ(said.last(), QStringLiteral("已保存"));
    window->settle();
    EXPECT_EQ(detail()->title(), QStringLiteral("同声传译"));
    // An empty text is an error for the name but a valid value for the description, where it
    // clears the field.
    test::run(next->configController->saveField(QStringLiteral("description"), QString()));
    const std::optional<pilot::AiEmployeeEntity> stored = test::run(here->employeeManager().getEmployee(e.uuid));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, QStringLiteral("同声传译"));
    EXPECT_FALSE(stored->description) << "a cleared description is stored as absent";
}

// A description being typed on the configuration tab stays, with its caret, when the save of
// another field rebuilds the tab (the rebuilt tab showed the stored description, the typing gone).
TEST_F(MobileEmployeePagesTest, TypingInTheDescriptionStaysWhenAnotherSaveRebuildsTheTab) {
    start(false);
    const pilot::AiEmployeeEntity e = employee(QStringLiteral("翻译助手"), QStringLiteral("中英互译"));
    open();
    router->go(QStringLiteral("/mobile/ai/employee/detail/") + e.uuid);
    ASSERT_TRUE(test::waitUntil([&] { return detail() && detail()->infoController()->completedLoads() >= 1; }));
    window->settle();
    // Looked up again at every call, because the rebuild puts a new widget under the same object
    // name.
    const auto field = [&] { return detail()->findChild<InlineEditField *>(QStringLiteral("employeeDescriptionField")); };
    ASSERT_TRUE(test::waitUntil([&] { return field() != nullptr; }));
    // After the save this pointer is merely compared and not dereferenced, since the rebuild may
    // have destroyed the widget.
    InlineEditField *before = field();
    before->startEditing();
    before->setEditText(QStringLiteral("我正在写的描述 ✍️"));
    // The field may edit in a single-line or a multi-line editor. The caret is set and checked for
    // the single-line one; the text is checked for both.
    ASSERT_TRUE(before->lineEdit() || before->textEdit());
    if (QLineEdit *line = before->lineEdit())
        line->setCursorPosition(3);
    test::run(detail()->infoController()->configController->saveField(QStringLiteral("systemPrompt"), QStringLiteral("新的提示词")));
    window->settle();
    ASSERT_TRUE(test::waitUntil([&] { return field() && field() != before; })) << "the save rebuilds the tab";
    InlineEditField *after = field();
    EXPECT_TRUE(after->isEditing());
    EXPECT_EQ(after->editText(), QStringLiteral("我正在写的描述 ✍️"));
    if (QLineEdit *line = after->lineEdit()) {
        EXPECT_EQ(line->cursorPosition(), 3);
    }
    const std::optional<pilot::AiEmployeeEntity> stored = test::run(here->employeeManager().getEmployee(e.uuid));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->systemPrompt, QStringLiteral("新的提示词"));
    EXPECT_EQ(stored->description, QStringLiteral("中英互译")) << "the typing is not saved by the rebuild";
}

TEST_F(MobileEmployeePagesTest, TheDetailPageOfNoEmployeeSaysSoAndLeadsBack) {
    start(false);
    open();
    // Pushed on top of the list and not opened with go, so there is a page below for the button to
    // lead back to. The uuid matches nothing, as this test creates no employee.
    fireAndForget(router->push(QStringLiteral("/mobile/ai/employee/detail/0b5c1b9e-0000-4000-8000-0000000000e1")));
    ASSERT_TRUE(test::waitUntil([&] { return detail() && detail()->infoController()->completedLoads() >= 1; }));
    window->settle();
    MobileEmployeeDetailPage *d = detail();
    EXPECT_TRUE(d->infoController()->employeeNotFound);
    // Without a record there is no name to show, so the title falls back to a general one.
    EXPECT_EQ(d->title(), QStringLiteral("员工详情"));
    QWidget *missing = d->findChild<QWidget *>(QStringLiteral("MobileMissingItem"));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->isVisible());
    // Hidden, unlike an existing employee opened without the send flag, whose button is checked
    // for being disabled.
    EXPECT_FALSE(d->sendButton()->isVisible());
    auto *back = missing->findChild<DesktopButton *>(QStringLiteral("MobileMissingItemButton"));
    ASSERT_TRUE(back);
    window->click(back);
    ASSERT_TRUE(test::waitUntil([&] { return detail() == nullptr; }));
}

TEST_F(MobileEmployeePagesTest, TheDetailRouteTakesTheSendFlagOnlyFromExactlyTrue) {
    start(false);
    const pilot::AiEmployeeEntity e = employee(QStringLiteral("客服"));
    const QString to = QStringLiteral("/mobile/ai/employee/detail/") + e.uuid;
    open();
    // The text "true" and the number 1 both turn into true with QVariant::toBool, so a route that
    // merely converted the value would fail those two rows. A missing value counts as false.
    const QList<std::pair<QVariant, bool>> cases{{QVariant(true), true}, {QVariant(false), false}, {QVariant(QStringLiteral("true")), false},
                                                 {QVariant(1), false}, {QVariant(), false}};
    for (const auto &[extra, flag] : cases) {
        SCOPED_TRACE(extra.toString().toStdString());
        // From the second round on a detail page is already showing, so waiting for a non-null one
        // would end at once with the page of the previous case. The wait therefore compares with
        // the page shown before the push; the QPointer becomes null should that page be destroyed.
        QPointer<QWidget> before = router->view()->currentPage();
        fireAndForget(router->push(to, extra));
        ASSERT_TRUE(test::waitUntil([&] { return detail() != nullptr && detail() != before.data(); }));
        EXPECT_EQ(detail()->infoController()->sendFlag, flag);
        // The flag can be read as soon as the page exists, while the button is checked after the
        // employee has loaded.
        ASSERT_TRUE(test::waitUntil([&] { return detail()->infoController()->completedLoads() >= 1; }));
        window->settle();
        EXPECT_EQ(detail()->sendButton()->isEnabled(), flag);
    }
}
