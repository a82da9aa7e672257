// The employees section over many employees in a scrolling sidebar: cards are made only for
// the rows in and around view, a scroll brings the cards of the rows it reveals, a search
// keystroke reuses the cards it has, and a changed record shows on its card.
#include "../../service/service_fixture.h"
#include "core/space/space_config_service.h"
#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/desktop/employee/employee_tab/list/employee_list_panel.h"
#include "features/ai/desktop/employee/widget/employee_card.h"
#include "kit/desktop/desktop_text.h"
#include "kit/layout/lazy_row_column.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace zorv;

namespace {

// Gives the tests a device client on a temporary agent directory. The panel pointer is borrowed:
// the test sets it and the scroll area owns the widget, so it must not be used once the test's
// host is gone.
class EmployeeListPanelTest : public ServiceTest {
protected:
    // The order matters: the current space is set before the client for that space is fetched, and
    // the client is initialized before a test asks it for its employee manager.
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        client = &pilot::DeviceClient::getInstance(spaceId);
        test::run(client->initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
    }
    // Lists the names on the cards that exist now, not those of all employees, so a missing name
    // means that the row has no card at the moment. The panel must be set first.
    QStringList placedNames() const {
        QStringList out;
        for (EmployeeCard *c : panel->cards())
            out << c->nameText()->text();
        return out;
    }
    QTemporaryDir agentDir;
    pilot::DeviceClient *client = nullptr;
    EmployeeListPanel *panel = nullptr;
};

} // namespace

TEST_F(EmployeeListPanelTest, ManyEmployeesGetCardsOnlyNearTheViewAndAScrollBringsTheRest) {
    const int count = 150;
    for (int i = 0; i < count; ++i) {
        pilot::AiEmployeeEntity e;
        // The number is padded to three digits, so 7 becomes panel-007 and sorting by text agrees
        // with sorting by number.
        e.uuid = QStringLiteral("panel-%1").arg(i, 3, 10, QLatin1Char('0'));
        // Numbers divisible by ten get " Writer" after the name: 0, 10 and so on up to 140, which
        // makes 15 of 150. The search below counts on this share.
        e.name = QStringLiteral("员工 %1%2").arg(i, 3, 10, QLatin1Char('0')).arg(i % 10 == 0 ? QStringLiteral(" Writer") : QString());
        e.sortOrder = i;
        test::run(client->employeeManager().createEmployee(e));
    }
    EmployeeListController list;
    test::run(list.refresh());
    ASSERT_EQ(list.employees().size(), count);
    QWidget host;
    host.resize(320, 400);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    panel = new EmployeeListPanel({.controller = &list});
    scroll->setWidget(panel);
    (new QVBoxLayout(&host))->addWidget(scroll);
    host.show();
    // Both conditions are needed: the panel may know its rows before it has placed a card, and the
    // checks below read the first card.
    ASSERT_TRUE(test::waitUntil([&] { return panel->shownIds().size() == count && !panel->cards().isEmpty(); }));
    const int placed = int(panel->cards().size());
    EXPECT_LT(placed, count) << "not a card per employee";
    EXPECT_EQ(panel->cards().first()->nameText()->text(), list.filteredEmployees().first().name);
    // The column takes up the height of the rows without cards too. Otherwise the scroll bar's
    // maximum would stop near the placed cards and the last row could not be reached.
    EXPECT_GE(panel->findChild<LazyRowColumn *>()->height(), count * panel->findChild<LazyRowColumn *>()->rowHeight())
        << "the section is as high as every row";

    // Scrolled to the end: the last rows get their cards.
    const QString last = list.filteredEmployees().last().name;
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    ASSERT_TRUE(test::waitUntil([&] { return placedNames().contains(last); })) << placedNames().join(u',').toStdString();
    EmployeeCard *lastCard = panel->cards().last();
    // A card that exists may still lie in the wrong place, so its corner is mapped into the
    // viewport and its rectangle must overlap the visible part.
    const QPoint inView = lastCard->mapTo(scroll->viewport(), QPoint(0, 0));
    EXPECT_TRUE(scroll->viewport()->rect().intersects(QRect(inView, lastCard->size()))) << "placed where it is seen";

    // A keystroke narrows the list; back to all, no card is made again.
    scroll->verticalScrollBar()->setValue(0);
    test::pump();
    // The keyword is lower case and the names say "Writer", so the match has to ignore case. The
    // 15 matches are few enough that each one gets a card.
    list.setSearchKeyword(QStringLiteral("writer"));
    ASSERT_TRUE(test::waitUntil([&] { return panel->shownIds().size() == count / 10; }));
    EXPECT_EQ(placedNames().size(), count / 10);
    for (const QString &name : placedNames())
        EXPECT_TRUE(name.contains(QStringLiteral("Writer"))) << name.toStdString();
    list.setSearchKeyword(QString());
    ASSERT_TRUE(test::waitUntil([&] { return panel->shownIds().size() == count; }));
    test::pump();
    // The running total is taken after the full list has its cards back, so cards made for that
    // return do not count against the keystroke that follows.
    const int made = panel->madeCards();
    list.setSearchKeyword(QStringLiteral("w"));
    list.setSearchKeyword(QString());
    test::pump();
    EXPECT_EQ(panel->madeCards(), made) << "the cards it had are shown again";

    // A renamed employee's card shows the new name.
    pilot::AiEmployeeEntity renamed = list.filteredEmployees().first();
    renamed.name = QStringLiteral("改名后的员工");
    test::run(client->employeeManager().updateEmployee(renamed));
    test::run(list.refresh());
    // value(0) gives an empty string when there are no cards, so polling is fine even while the
    // panel has none.
    ASSERT_TRUE(test::waitUntil([&] { return placedNames().value(0) == QStringLiteral("改名后的员工"); }))
        << placedNames().value(0).toStdString();
}
