// The phone AI team hub, 规格说明 pages and to-do page behind their routes on a 390 × 844 window,
// over real agent databases: an employee whose agent runs on this device, and one whose agent
// runs on a second device joined to a LAN hub on 127.0.0.1.
#include "../employee_mobile/mobile_employee_fixture.h"

#include "../../desktop_kit/thin_scroll_bar_check.h"

#include "features/ai/mobile/work/mobile_ai_work_parts.h"
#include "features/ai/mobile/work/mobile_spec_detail_page.h"
#include "features/ai/mobile/work/mobile_spec_read_pages.h"
#include "features/ai/mobile/work/mobile_todo_detail_page.h"
#include "features/ai/mobile/ai_team/mobile_ai_team_page.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "features/ai/ui/shared/task_item_widget.h"
#include "features/ai/ui/spec_popup/spec_bottom_sheet.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/dialog/mobile_dialog.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/spec_store.h"
#include "zorvpilot/persistence/stores/todo_store.h"
#include "zorvline_local/sqlite_database.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QUuid>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <map>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// Stands in for a route's real page in stub(), so that a case can check the navigation without
// building the target page. The label shows the route pattern that it was made for.
struct WorkStubPage : QLabel {
    explicit WorkStubPage(const QString &pattern) : QLabel(pattern) { setObjectName(QStringLiteral("stubPage")); }
};

// begin() saves one employee record, picks the device that owns its agent and gets the proxy on
// `here`. spec() and topic() write straight into the owner's database, while the pages read and
// change it through the proxy. A remote case therefore sets up and checks data on the second
// device, and what the page shows has crossed the connection.
class MobileAiWorkTest : public mobile_test::MobileEmployeeTest {
protected:
    // The order matters. First the flag that stops late coroutines, then the static hooks and
    // routes, then the proxies, and last the base class, since `here` and `other` are still used
    // in between.
    void TearDown() override {
        *fixtureLive = false;
        // The stub builders capture this fixture and the route table outlives it, so they must be
        // replaced here. A pattern that had no builder before gets an empty one back.
        for (auto &[pattern, builder] : savedRoutes)
            Routes::setBuilder(pattern, builder);
        // The confirm hooks are reached through references shared by the whole program. A hook
        // left on `yes` would answer confirmations in later cases too.
        specDeleteConfirm() = savedSpecConfirm;
        todoDeleteConfirm() = savedTodoConfirm;
        // Gives up the fixture's own reference first, so that it does not keep the proxy object
        // alive past the destroy calls below.
        proxy.reset();
        // The worker's agent and proxies go before the devices end (a proxy left would still
        // read the agent database for its messages past the case's end).
        if (!worker.uuid.isEmpty())
            for (pilot::DeviceClient *c : {here, other})
                if (c)
                    test::run(c->destroyAgentProxy(worker.uuid));
        MobileEmployeeTest::TearDown();
    }
    // `remote`: the employee's agent runs on the second device.
    void begin(bool remote, Brightness brightness = Brightness::light) {
        start(remote, QStringLiteral("/mobile/ai-team"));
        installMobileAiWorkRoutes();
        pilot::DeviceClient &owner = remote ? *other : *here;
        // db() opens the database of this device, so with `remote` the seeded rows and the later
        // checks go to the second device and not to `here`.
        ownerId = owner.deviceId();
        worker.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        worker.name = remote ? QStringLiteral("远端规格助手") : QStringLiteral("规格助手");
        worker.provider = QStringLiteral("openai");
        worker.model = QStringLiteral("gpt-4o");
        worker.apiKey = QStringLiteral("KEY-AGENT");
        // A loopback address, so a model request from the agent could not leave this machine.
        worker.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/v1");
        worker.currentDeviceId = ownerId;
        // Both devices get the same record, with the same uuid and currentDeviceId, so that they
        // agree on where the agent runs. Without a second device `other` is null and one save is
        // enough.
        test::run(here->employeeManager().saveEmployee(worker));
        if (other)
            test::run(other->employeeManager().saveEmployee(worker));
        proxy = test::run(here->getOrCreateAgentProxy(worker.uuid));
        // A fatal assertion returns from the function it stands in and needs a void return type,
        // which is why begin() returns nothing and keeps its results in members.
        ASSERT_TRUE(proxy);
        // Without this check a remote case could pass over a local proxy and never test the
        // connection.
        ASSERT_EQ(proxy->isLocal(), !remote);
        open(QSize(390, 844), brightness);
    }
    // Replaces a route's builder with one that notes the pattern in `pushed` and its arguments in
    // `arguments`, then shows a WorkStubPage. Call it after begin(), which installs the real
    // routes.
    void stub(const QString &pattern) {
        const Routes::Builder *b = Routes::builder(pattern);
        // Copied before setBuilder() replaces the entry that `b` points to. emplace() keeps the
        // first value, so stubbing one pattern twice still leaves the real builder saved.
        savedRoutes.emplace(pattern, b ? *b : Routes::Builder());
        Routes::setBuilder(pattern, [this, pattern](QWidget *, const RouteState &state) -> QWidget * {
            pushed << pattern;
            arguments[pattern] = state.arguments;
            return new WorkStubPage(pattern);
        });
    }
    pilot::DatabaseManager &db() { return pilot::DatabaseManager::getInstance(ownerId); }
    // Writes a spec through the store, past the agent, so the status is stored exactly as given.
    // That is how a case can start from the agent's "pending". The default creation time is worked
    // out anew at each call.
    void spec(const QString &id, const char *status, const QString &content = QString(), const char *priority = "medium",
              std::int64_t createdMs = QDateTime::currentMSecsSinceEpoch()) {
        pilot::SpecItemEntity s;
        s.id = id;
        s.employeeId = worker.uuid;
        s.title = QStringLiteral("规格 ") + id;
        s.content = content;
        s.status = QString::fromUtf8(status);
        s.priority = QString::fromUtf8(priority);
        s.createTime = Moment::fromMillisecondsSinceEpoch(createdMs);
        // The same as the creation time, so an age shown on a page comes out the same whichever of
        // the two it is reckoned from.
        s.updateTime = s.createTime;
        test::run(pilot::SpecStore(db()).save(s));
    }
    // Saves a topic and one item per entry of `itemStatuses`. Topic "t" with three statuses gets
    // the items "t-item-0" to "t-item-2"; an empty list gives a topic without items.
    void topic(const QString &id, const char *status, const QStringList &itemStatuses) {
        pilot::TodoTopicEntity t;
        t.id = id;
        t.employeeId = worker.uuid;
        t.title = QStringLiteral("主题 ") + id;
        t.description = QStringLiteral("说明 ") + id;
        t.status = QString::fromUtf8(status);
        t.createTime = Moment::now();
        t.updateTime = t.createTime;
        pilot::TodoStore store(db());
        test::run(store.saveTopic(t));
        for (int i = 0; i < itemStatuses.size(); ++i) {
            pilot::TodoTaskItemEntity item;
            item.id = id + QStringLiteral("-item-") + QString::number(i);
            item.employeeId = worker.uuid;
            item.topicId = id;
            item.title = QStringLiteral("任务 ") + QString::number(i);
            // The first item alone has content, so one row has something to expand and the others
            // show the case without it.
            item.content = i == 0 ? QStringLiteral("第一步的**说明**") : QString();
            item.status = itemStatuses[i];
            // Follows the order of `itemStatuses`, so that a case can address an item by its
            // index, such as items[2] for the third status.
            item.sortOrder = i;
            test::run(store.saveTaskItem(item));
        }
    }
    // Reads the status from the owner's database and not from the page, so that the two can be
    // compared. An unknown id gives an empty string.
    QString storedTopicStatus(const QString &id) {
        for (const pilot::TodoTopicEntity &t : test::run(pilot::TodoStore(db()).findAllTopics(worker.uuid)))
            if (t.id == id)
                return t.status;
        return QString();
    }
    // Builds the arguments that the detail, read and edit pages are opened with. `key` names the
    // one that varies: "specId", "topicId" or, for the captures, "title".
    QVariantMap extra(const QString &key, const QString &id) const {
        QVariantMap m;
        m.insert(QStringLiteral("employeeId"), worker.uuid);
        m.insert(key, id);
        m.insert(QStringLiteral("agentProxy"), agentProxyArgument(proxy));
        return m;
    }
    // Pushes a route above the hub and waits for its page; the push's result lands in `popped`.
    template <typename P>
    P *show(const QString &route, const QVariant &args) {
        // Cleared for each push, because the two fields are shared by all the pages a case opens
        // and an earlier page's answer must not count for this one.
        popped = QVariant();
        poppedDone = false;
        // A page still shown when the case ends answers after the fixture is gone.
        fireAndForget([](MobileAiWorkTest *t, std::shared_ptr<bool> live, QCoro::Task<QVariant> pushing) -> QCoro::Task<> {
            // Everything comes in as a parameter, because parameters are copied or moved into the
            // coroutine's frame. Captures would stay in the lambda object, which is gone before
            // the page is popped.
            QVariant result = co_await std::move(pushing);
            // Must come before any use of `t`: once TearDown() has cleared the flag, the pointer
            // may lead to a destroyed fixture. The shared pointer keeps the flag itself readable.
            if (!*live)
                co_return;
            t->popped = std::move(result);
            // Set after `popped`, so whoever waits for the flag can read the result at once.
            t->poppedDone = true;
        }(this, fixtureLive, router->push(route, args)));
        P *p = nullptr;
        // If the page does not appear in time, `p` stays null and show() returns null.
        test::waitUntil([&] { return (p = page<P>()) != nullptr; });
        window->settle();
        return p;
    }
    MobileActionSheetCard *openSheet() const { return kit_test::shownInPopups<MobileActionSheetCard>(window->window); }
    MobileAlertCard *openAlert() const { return kit_test::shownInPopups<MobileAlertCard>(window->window); }
    // The labels come in the order of rows(), which chooseRow() relies on to turn a label's
    // position into a row. Without an open sheet the list is empty.
    QStringList sheetLabels() const {
        QStringList out;
        if (MobileActionSheetCard *s = openSheet())
            for (const MobileActionSheetRow *row : s->rows())
                out << row->label();
        return out;
    }
    // Waits for the action sheet, clicks the row with exactly this label, then waits until the
    // sheet is gone, so that the next click is not caught by it. A missing label fails with the
    // labels that were there.
    void chooseRow(const QString &label) {
        ASSERT_TRUE(test::waitUntil([&] { return openSheet() != nullptr; }));
        window->settle();
        const qsizetype at = sheetLabels().indexOf(label);
        ASSERT_GE(at, 0) << sheetLabels().join(u',').toStdString();
        window->click(openSheet()->rows()[at]);
        test::waitUntil([&] { return openSheet() == nullptr; });
        window->settle();
    }
    // Scrolls the page's list so that the widget is in view.
    void reveal(QWidget *w) {
        // Walks up to the nearest scroll area and stops there; outer ones are left alone. With a
        // null widget the loop does not run and the window just settles.
        for (QWidget *up = w ? w->parentWidget() : nullptr; up; up = up->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                scroll->ensureWidgetVisible(w);
                break;
            }
        window->settle();
    }
    // Closes the open alert with an empty result, as if nothing had been chosen. With no alert
    // open the wait is over at once.
    void closeDesktopDialogs() {
        if (MobileAlertCard *alert = openAlert())
            closeDesktopDialog(alert, QVariant());
        test::waitUntil([&] { return openAlert() == nullptr; });
    }
    // Compares whole texts. Messages that end in an error text are therefore searched with
    // startsWith() and contains() in the cases themselves.
    bool toastShown(const QString &text) {
        return test::waitUntil([&] { return toasts().contains(text); });
    }

    // An empty uuid means that begin() has not set the employee up; TearDown() then has no agent
    // to destroy.
    pilot::AiEmployeeEntity worker;
    QString ownerId;
    std::shared_ptr<pilot::CachedAgentProxy> proxy;
    std::map<QString, Routes::Builder> savedRoutes;
    // These initialisers run when the fixture is constructed, before a case can replace the hooks,
    // so they hold the real confirmations.
    SpecDeleteConfirm savedSpecConfirm = specDeleteConfirm();
    TodoDeleteConfirm savedTodoConfirm = todoDeleteConfirm();
    QStringList pushed;
    std::map<QString, QVariantMap> arguments;
    QVariant popped;
    bool poppedDone = false;
    // Shared with the coroutines that show() starts, which may outlast the fixture. True until
    // TearDown().
    std::shared_ptr<bool> fixtureLive = std::make_shared<bool>(true);
};

// These answer a delete confirmation with yes at once, in place of its dialog. There are two
// because the topic's hook also passes a string.
QCoro::Task<bool> yes(QWidget *) { co_return true; }
QCoro::Task<bool> yesTopic(QWidget *, QString) { co_return true; }

} // namespace

TEST_F(MobileAiWorkTest, TheTeamHubsTilesOpenTheirPagesAboveItAndBackReturnsToIt) {
    begin(false);
    // The target pages are stubbed, so the case depends on the hub and the router alone.
    for (const char *p : {"/mobile/ai/employee/list", "/mobile/ai/skill/list", "/mobile/project/list", "/mobile/devices"})
        stub(QString::fromUtf8(p));
    auto *hub = page<MobileAiTeamPage>();
    ASSERT_NE(hub, nullptr);
    const std::pair<const char *, const char *> tiles[] = {{"员工管理", "/mobile/ai/employee/list"},
                                                           {"技能管理", "/mobile/ai/skill/list"},
                                                           {"项目管理", "/mobile/project/list"},
                                                           {"设备管理", "/mobile/devices"}};
    for (const auto &[title, route] : tiles) {
        MobileActionTile *tile = nullptr;
        for (MobileActionTile *t : hub->findChildren<MobileActionTile *>())
            if (t->property("tileTitle").toString() == QString::fromUtf8(title))
                tile = t;
        ASSERT_NE(tile, nullptr) << title;
        // The click goes to the tile's card and not to the tile around it.
        window->click(tile->card());
        ASSERT_TRUE(test::waitUntil([&] { return !pushed.isEmpty() && pushed.last() == QString::fromUtf8(route); })) << title;
        EXPECT_EQ(router->view()->depth(), 2) << "pushed above the hub";
        router->pop();
        // Comparing pointers shows that the very same hub is back and was not built again, so
        // `hub` stays valid for the next tile.
        ASSERT_TRUE(test::waitUntil([&] { return page<MobileAiTeamPage>() == hub; })) << "back on the hub after " << title;
    }
    // One push for each tile; a click that opened its page twice would show up here.
    EXPECT_EQ(pushed.size(), 4);
    const QStringList texts = [&] {
        QStringList out;
        for (MobileKitText *t : hub->findChildren<MobileKitText *>())
            out << t->text();
        return out;
    }();
    for (const char *t : {"协作能力中心", "团队成员", "项目与设备", "配置 AI 员工角色、模型和权限", "查看局域网在线设备和连接状态"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
}

TEST_F(MobileAiWorkTest, TheSpecPageShowsItsSectionsAndCyclesAStatusThroughPausedAndBackKeepingItListed) {
    begin(false);
    spec(QStringLiteral("a"), "in_progress", QStringLiteral("# 目标\n\n完成**接口**"));
    spec(QStringLiteral("b"), "paused", QStringLiteral("规格 b")); // content equal to the title: none
    spec(QStringLiteral("c"), "pending", QString(), "high");      // the agent's pending reads as not started
    spec(QStringLiteral("d"), "completed", QStringLiteral("做完了"), "high");
    // Splits the agent's specs into the active and completed lists that the page takes as
    // arguments.
    const auto [active, completed] = test::run(readAgentSpecs(proxy));
    QVariantMap args;
    args.insert(QStringLiteral("employeeId"), worker.uuid);
    args.insert(QStringLiteral("groupName"), QStringLiteral("规格组"));
    args.insert(QStringLiteral("activeSpecs"), specListArgument(active));
    args.insert(QStringLiteral("completedSpecs"), specListArgument(completed));
    args.insert(QStringLiteral("agentProxy"), agentProxyArgument(proxy));
    auto *p = show<mobile::SpecDetailPage>(QStringLiteral("/mobile/ai/spec-detail"), args);
    ASSERT_NE(p, nullptr);
    mobile::SpecDetailController *c = p->detailController();
    EXPECT_EQ(c->pageTitle, QStringLiteral("规格组")) << "the group name stands in for a missing title";
    EXPECT_EQ(p->sectionTexts(), (QStringList{QStringLiteral("进行中 (1)"), QStringLiteral("暂停 (1)"), QStringLiteral("未开始 (1)"),
                                              QStringLiteral("已完成 (1)")}));
    EXPECT_EQ(p->card(QStringLiteral("d")), nullptr) << "the completed section starts closed";
    ASSERT_NE(p->card(QStringLiteral("c")), nullptr);
    EXPECT_EQ(p->card(QStringLiteral("c"))->badgeTexts(), (QStringList{QStringLiteral("高优先"), QStringLiteral("未开始")}));
    // Without content: no chevron, no reaction to taps, a menu of two.
    mobile::SpecExpandableCard *b = p->card(QStringLiteral("b"));
    EXPECT_EQ(b->chevron(), nullptr);
    EXPECT_EQ(b->menuLabels(), (QStringList{QStringLiteral("编辑"), QStringLiteral("删除")}));
    // Here the click must change nothing, so there is no state to wait for; settling gives a
    // wrongly opened content view the chance to appear.
    window->click(b->headerRow());
    window->settle();
    EXPECT_EQ(p->card(QStringLiteral("b"))->contentView(), nullptr);
    // With content: a tap opens the Markdown, kept across a rebuild.
    window->click(p->card(QStringLiteral("a"))->headerRow());
    // The card is looked up again each time instead of being kept in a variable, since a rebuild
    // of the list may have replaced it.
    ASSERT_TRUE(test::waitUntil([&] { return p->card(QStringLiteral("a")) && p->card(QStringLiteral("a"))->contentView(); }));
    EXPECT_EQ(p->card(QStringLiteral("a"))->menuLabels(),
              (QStringList{QStringLiteral("编辑"), QStringLiteral("阅读全文"), QStringLiteral("保存到笔记"), QStringLiteral("删除")}));

    reveal(p->completedHeader());
    // Opens the completed section. It must stay open for the cycle below, where `c` is itself
    // completed for one step and is still looked up by its card.
    window->click(p->completedHeader());
    ASSERT_TRUE(test::waitUntil([&] { return p->card(QStringLiteral("d")) != nullptr; }));
    EXPECT_EQ(p->card(QStringLiteral("d"))->badgeTexts(), QStringList()) << "no status badge, no 高优先 once completed";
    EXPECT_EQ(p->card(QStringLiteral("d"))->menuButton(), nullptr);

    // c: not started → in progress → paused → completed → not started, each by its status icon.
    const char *cycle[] = {"in_progress", "paused", "completed", "not_started"};
    for (const char *next : cycle) {
        // Taken before the click, so that even a reload that ends quickly is noticed by its higher
        // count. Waiting for isLoading() alone could succeed before the reload has begun.
        const int loads = c->completedLoads();
        mobile::SpecExpandableCard *card = p->card(QStringLiteral("c"));
        ASSERT_NE(card, nullptr) << "still listed before " << next;
        window->click(card->statusIcon());
        ASSERT_TRUE(test::waitUntil([&] { return c->completedLoads() > loads && !c->isLoading(); })) << next;
        window->settle();
        ASSERT_NE(p->card(QStringLiteral("c")), nullptr) << "listed after " << next;
        EXPECT_EQ(p->card(QStringLiteral("c"))->spec().status, QString::fromUtf8(next));
        // Checked in the database as well as on the card, since the page could show a status that
        // was never stored. The last step stores "not_started", not the "pending" that `c` began
        // with.
        EXPECT_EQ(test::run(pilot::SpecStore(db()).findByIdIncludingDeleted(QStringLiteral("c")))->status, QString::fromUtf8(next));
    }
    // `c` has left the section again at the end of the cycle, so `d` is the one spec counted.
    EXPECT_TRUE(p->sectionTexts().contains(QStringLiteral("已完成 (1)")));

    // A reload asked while one runs is not dropped: one more runs after it.
    test::run(proxy->updateSpecStatus(QStringLiteral("a"), QStringLiteral("paused")));
    const int loads = c->completedLoads();
    // The task starts running when it is called and not when it is awaited, so the first load is
    // already under way on the next line and the second call meets it there.
    auto first = c->loadData();
    ASSERT_TRUE(c->isLoading());
    auto second = c->loadData();
    test::run(std::move(second));
    test::run(std::move(first));
    // Two loads finished: the one that was running and the one that was asked for meanwhile. A
    // count of one more would mean that the second request was lost.
    EXPECT_EQ(c->completedLoads(), loads + 2);
    EXPECT_FALSE(c->isLoading());
    EXPECT_EQ(c->pausedSpecs().size(), 2) << "a and b paused";

    // Deleting from the menu, at once.
    reveal(p->card(QStringLiteral("b"))->menuButton());
    window->click(p->card(QStringLiteral("b"))->menuButton());
    chooseRow(QStringLiteral("删除"));
    ASSERT_TRUE(test::waitUntil([&] { return p->card(QStringLiteral("b")) == nullptr && !c->isLoading(); }));
    // Deleting marks the row and does not remove it, hence the lookup that includes deleted rows.
    EXPECT_EQ(test::run(pilot::SpecStore(db()).findByIdIncludingDeleted(QStringLiteral("b")))->deleted, 1);

    // Both lists empty: only the empty state.
    auto *empty = show<mobile::SpecDetailPage>(QStringLiteral("/mobile/ai/spec-detail"), QVariantMap());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->sectionTexts().isEmpty());
    EXPECT_NE(empty->findChild<MobileKitText *>(QStringLiteral("MobileWorkStateText")), nullptr);
    EXPECT_EQ(empty->findChild<MobileKitText *>(QStringLiteral("MobileWorkStateText"))->text(), QStringLiteral("暂无规格说明"));
}

TEST_F(MobileAiWorkTest, TheReadPageLoadsChangesAndDeletesASpecOnARemoteAgent) {
    begin(true);
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    // The age is 59 minutes and 5 seconds. Rounded down that is 59 minutes, and it stays so for
    // another 55 seconds, which leaves time for the page to load over the connection.
    spec(QStringLiteral("r"), "in_progress", QStringLiteral("## 远端\n\n正文"), "medium", now - 59 * 60'000 - 5'000);
    spec(QStringLiteral("bare"), "pending", QString(), "medium", now - 8 * 86'400'000LL);

    auto *p = show<SpecReadPage>(QStringLiteral("/mobile/ai/spec-read"), extra(QStringLiteral("specId"), QStringLiteral("r")));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return p->bodyState() == u"content"; })) << p->bodyState().toStdString();
    EXPECT_EQ(p->readController()->formatTime(), QStringLiteral("59分钟前"));
    EXPECT_EQ(p->menuLabels(), (QStringList{QStringLiteral("更改状态"), QStringLiteral("编辑"), QStringLiteral("删除")}));
    test::run(p->readController()->toggleStatus(QStringLiteral("paused")));
    EXPECT_TRUE(toastShown(QStringLiteral("状态已更新")));
    EXPECT_EQ(p->readController()->spec->status, QStringLiteral("paused"));
    EXPECT_EQ(test::run(pilot::SpecStore(db()).findByIdIncludingDeleted(QStringLiteral("r")))->status, QStringLiteral("paused"))
        << "changed on the other device's agent";

    // From here on confirmDelete() gets its yes without a dialog; TearDown() puts the real
    // confirmation back.
    specDeleteConfirm() = &yes;
    test::run(p->confirmDelete());
    EXPECT_TRUE(toastShown(QStringLiteral("已删除")));
    ASSERT_TRUE(test::waitUntil([&] { return poppedDone; }));
    EXPECT_EQ(popped, QVariant(true)) << "closed with true so that the opener refreshes";
    EXPECT_EQ(test::run(pilot::SpecStore(db()).findByIdIncludingDeleted(QStringLiteral("r")))->deleted, 1);

    // Eight days old and without content: the date and the empty-content view.
    auto *bare = show<SpecReadPage>(QStringLiteral("/mobile/ai/spec-read"), extra(QStringLiteral("specId"), QStringLiteral("bare")));
    ASSERT_TRUE(test::waitUntil([&] { return bare->bodyState() == u"empty"; })) << bare->bodyState().toStdString();
    EXPECT_EQ(bare->readController()->formatTime(),
              QDateTime::fromMSecsSinceEpoch(now - 8 * 86'400'000LL).toString(QStringLiteral("yyyy/MM/dd HH:mm")));
    router->pop();

    // Gone, and without a proxy.
    auto *gone = show<SpecReadPage>(QStringLiteral("/mobile/ai/spec-read"), extra(QStringLiteral("specId"), QStringLiteral("r")));
    ASSERT_TRUE(test::waitUntil([&] { return gone->bodyState() == u"missing"; }));
    EXPECT_TRUE(toastShown(QStringLiteral("Spec 不存在")));
    router->pop();
    QVariantMap noProxy = extra(QStringLiteral("specId"), QStringLiteral("bare"));
    // The spec "bare" does exist, so the missing state below can only come from the absent proxy.
    noProxy.remove(QStringLiteral("agentProxy"));
    auto *alone = show<SpecReadPage>(QStringLiteral("/mobile/ai/spec-read"), noProxy);
    ASSERT_TRUE(test::waitUntil([&] { return alone->bodyState() == u"missing"; }));
    EXPECT_TRUE(toastShown(QStringLiteral("Agent 未初始化")));
    EXPECT_TRUE(alone->menuLabels().isEmpty());
}

TEST_F(MobileAiWorkTest, TheEditPageLoadsTheSpecSavesItsContentAndKeepsTheTextWhenTheSaveFails) {
    begin(false);
    spec(QStringLiteral("e"), "in_progress", QStringLiteral("旧的内容"));
    auto *p = show<SpecEditPage>(QStringLiteral("/mobile/ai/spec-edit"), extra(QStringLiteral("specId"), QStringLiteral("e")));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return p->bodyState() == u"reading"; })) << p->bodyState().toStdString();
    ASSERT_NE(p->contentField(), nullptr);
    EXPECT_EQ(p->contentField()->toPlainText(), QStringLiteral("旧的内容"));
    EXPECT_EQ(p->titleField()->text(), QStringLiteral("规格 e"));
    EXPECT_TRUE(p->contentField()->isReadOnly());
    EXPECT_TRUE(kit_test::allScrollBarsThin(p));

    SpecEditController *c = p->editController();
    c->enterEditMode();
    // Waits for the field to accept text as well as for the state, since the field is null or
    // still read-only while the page changes over. Text set too early could be lost.
    ASSERT_TRUE(test::waitUntil([&] { return p->bodyState() == u"editing" && p->contentField() && !p->contentField()->isReadOnly(); }));
    p->contentField()->setPlainText(QStringLiteral("新的内容 🚀 与中文"));
    test::run(c->save());
    EXPECT_TRUE(toastShown(QStringLiteral("保存成功")));
    EXPECT_FALSE(c->isEditing);
    EXPECT_EQ(test::run(pilot::SpecStore(db()).findByIdIncludingDeleted(QStringLiteral("e")))->content, QStringLiteral("新的内容 🚀 与中文"));
    ASSERT_TRUE(test::waitUntil([&] { return p->bodyState() == u"reading"; }));
    EXPECT_EQ(p->contentField()->toPlainText(), QStringLiteral("新的内容 🚀 与中文"));

    // The agent's database refuses the update: the edit mode and the typed text stay.
    test::run(db().db()->execute(QStringLiteral(
        "CREATE TRIGGER refuse_spec_update BEFORE UPDATE OF content ON spec_items BEGIN SELECT RAISE(ABORT, 'disk refused'); END")));
    // The trigger above refuses statements that set the content column and lets reads and other
    // updates through, so the page still works and just the save fails.
    c->enterEditMode();
    ASSERT_TRUE(test::waitUntil([&] { return p->bodyState() == u"editing" && p->contentField() && !p->contentField()->isReadOnly(); }));
    p->contentField()->setPlainText(QStringLiteral("不能丢的文字"));
    test::run(c->save());
    // The message is the fixed opening plus the database's own error, so both parts are looked
    // for. This shows that the reason reaches the user.
    ASSERT_TRUE(test::waitUntil([&] {
        for (const QString &t : toasts())
            if (t.startsWith(QStringLiteral("保存失败: ")) && t.contains(QStringLiteral("disk refused")))
                return true;
        return false;
    })) << toasts().join(u'|').toStdString();
    EXPECT_TRUE(c->isEditing);
    ASSERT_TRUE(test::waitUntil([&] { return p->contentField() && !p->contentField()->isReadOnly(); }));
    EXPECT_EQ(p->contentField()->toPlainText(), QStringLiteral("不能丢的文字"));
    c->cancelEdit();
    // The stored content is the text of the first, successful save, not the one that the page was
    // opened with.
    EXPECT_EQ(c->contentText, QStringLiteral("新的内容 🚀 与中文")) << "cancel puts the stored content back";

    // Deleting closes the page with true.
    specDeleteConfirm() = &yes;
    // The trigger is still in place. It does not stand in the way of the delete, which sets no
    // content.
    test::run(p->confirmDelete());
    ASSERT_TRUE(test::waitUntil([&] { return poppedDone; }));
    EXPECT_EQ(popped, QVariant(true));
}

TEST_F(MobileAiWorkTest, TheToDoPageShowsProgressChangesItemsAndTheTopicOnARemoteAgent) {
    begin(true);
    // Two of four items are completed, which gives "2/4" and a progress of 0.5 below.
    topic(QStringLiteral("t"), "in_progress",
          {QStringLiteral("completed"), QStringLiteral("completed"), QStringLiteral("in_progress"), QStringLiteral("pending")});
    auto *p = show<TodoDetailPage>(QStringLiteral("/mobile/ai/todo-detail"), extra(QStringLiteral("topicId"), QStringLiteral("t")));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return p->bodyState() == u"topic"; })) << p->bodyState().toStdString();
    TodoDetailPageController *c = p->todoController();
    EXPECT_EQ(p->progressText(), QStringLiteral("2/4 已完成"));
    auto *bar = p->findChild<QWidget *>(QStringLiteral("TodoProgressBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_DOUBLE_EQ(bar->property("progress").toDouble(), 0.5);
    EXPECT_EQ(bar->property("fill").value<QColor>(), schemeColor(schemeOf(p).tertiary));
    ASSERT_EQ(p->rows().size(), 4);

    // Completing the last two: 4/4 in the primary colour, and the topic read again after the
    // item changes shows the status the agent worked out.
    test::run(c->toggleTaskStatus(c->items[2], QStringLiteral("completed")));
    test::run(c->toggleTaskStatus(c->items[3], QStringLiteral("completed")));
    window->settle();
    EXPECT_EQ(p->progressText(), QStringLiteral("4/4 已完成"));
    // Looked up again, because the bar found before may have been replaced when the page was
    // rebuilt.
    bar = p->findChild<QWidget *>(QStringLiteral("TodoProgressBar"));
    EXPECT_EQ(bar->property("fill").value<QColor>(), schemeColor(schemeOf(p).primary));
    // Read from the second device's database. It is normalised before the comparison because the
    // page holds the normalised form of the agent's status.
    const QString stored = storedTopicStatus(QStringLiteral("t"));
    EXPECT_EQ(normalizeWorkItemStatus(stored), c->topic->status) << "the page shows the agent's topic status";
    EXPECT_NE(stored, QStringLiteral("in_progress")) << "the agent moved the topic on once all items were done";

    // Adding through the dialog: a title of blanks keeps it open; a real one adds the item.
    window->click(p->addButton());
    ASSERT_TRUE(test::waitUntil([&] { return openAlert() != nullptr; }));
    window->settle();
    auto *title = openAlert()->findChild<DesktopTextField *>(QStringLiteral("TodoAddTitle"));
    auto *body = openAlert()->findChild<QPlainTextEdit *>(QStringLiteral("TodoAddContent"));
    ASSERT_TRUE(title && body);
    EXPECT_TRUE(kit_test::allScrollBarsThin(body));
    title->setText(QStringLiteral("   "));
    window->click(openAlert()->findChild<QWidget *>(QStringLiteral("TodoAddConfirm")));
    window->settle();
    ASSERT_NE(openAlert(), nullptr) << "blanks only: the dialog stays";
    title->setText(QStringLiteral("  补充测试 ✅  "));
    body->setPlainText(QStringLiteral("  - 单元测试\n- 集成测试  "));
    window->click(openAlert()->findChild<QWidget *>(QStringLiteral("TodoAddConfirm")));
    // Waits for the list and for the end of loading: the item comes back through the agent, so a
    // count of five means that it was stored and read again.
    ASSERT_TRUE(test::waitUntil([&] { return c->items.size() == 5 && !c->isLoading(); }));
    window->settle();
    // The new item is expected at the end of the list, after the four seeded ones.
    const TodoItemData &added = c->items.last();
    EXPECT_EQ(added.title, QStringLiteral("补充测试 ✅")) << "trimmed";
    // Blanks are cut at both ends, while the line break between the two points stays.
    EXPECT_EQ(added.content, QStringLiteral("- 单元测试\n- 集成测试"));
    EXPECT_EQ(p->progressText(), QStringLiteral("4/5 已完成"));

    // Deleting an item, at once.
    test::run(c->deleteTask(c->items.first()));
    EXPECT_EQ(c->items.size(), 4);
    ASSERT_EQ(p->rows().size(), 4);

    // Edit and cancel; save without change; save with a change.
    c->enterEditMode();
    window->settle();
    ASSERT_TRUE(test::waitUntil([&] { return p->titleField() != nullptr; }));
    // The typed title must not survive the cancel: titleText has to return to the stored "主题 t".
    p->titleField()->setText(QStringLiteral("取消的标题"));
    c->cancelEdit();
    EXPECT_EQ(c->titleText, QStringLiteral("主题 t"));
    c->enterEditMode();
    // The number of messages is compared and not their text, so that an unchanged save showing any
    // message at all, good or bad, is noticed.
    const qsizetype before = toasts().size();
    test::run(c->save());
    EXPECT_FALSE(c->isEditing) << "nothing changed: the edit mode ends at once";
    EXPECT_EQ(toasts().size(), before);
    c->enterEditMode();
    window->settle(); // the edit mode's fields, made again
    ASSERT_TRUE(test::waitUntil([&] { return p->titleField() != nullptr; }));
    p->titleField()->setText(QStringLiteral("改过的标题 "));
    // The controller follows the field as it changes; save() takes no text of its own.
    EXPECT_EQ(c->titleText, QStringLiteral("改过的标题 "));
    test::run(c->save());
    EXPECT_TRUE(toastShown(QStringLiteral("保存成功"))) << toasts().join(u'|').toStdString();
    EXPECT_EQ(c->topic->title, QStringLiteral("改过的标题 ")) << "trailing blanks count and are kept";

    // The topic's delete, after its confirmation, closes the page with true.
    todoDeleteConfirm() = &yesTopic;
    test::run(p->confirmDeleteTopic());
    EXPECT_TRUE(toastShown(QStringLiteral("已删除")));
    ASSERT_TRUE(test::waitUntil([&] { return poppedDone; }));
    EXPECT_EQ(popped, QVariant(true));
}

TEST_F(MobileAiWorkTest, AFailedToDoSaveKeepsTheEditModeAndTheTextsAndSaysWhy) {
    begin(false);
    topic(QStringLiteral("s"), "pending", {});
    auto *p = show<TodoDetailPage>(QStringLiteral("/mobile/ai/todo-detail"), extra(QStringLiteral("topicId"), QStringLiteral("s")));
    ASSERT_TRUE(test::waitUntil([&] { return p->bodyState() == u"topic"; }));
    TodoDetailPageController *c = p->todoController();
    EXPECT_TRUE(p->progressText().isEmpty()) << "no items: no progress line";
    EXPECT_NE(p->findChild<QWidget *>(QStringLiteral("TodoAddEmpty")), nullptr) << "暂无任务项 with 添加任务";
    // Makes the database abort an update that sets the title, with a text that can be recognised
    // in the message shown later. The topic was saved before this and can still be read.
    test::run(db().db()->execute(QStringLiteral(
        "CREATE TRIGGER refuse_topic_update BEFORE UPDATE OF title ON todo_topics BEGIN SELECT RAISE(ABORT, 'disk refused'); END")));
    c->enterEditMode();
    ASSERT_TRUE(test::waitUntil([&] { return p->titleField() && p->descriptionField(); }));
    EXPECT_TRUE(kit_test::allScrollBarsThin(p));
    p->titleField()->setText(QStringLiteral("新标题"));
    p->descriptionField()->setPlainText(QStringLiteral("新的描述"));
    test::run(c->save());
    ASSERT_TRUE(test::waitUntil([&] {
        for (const QString &t : toasts())
            if (t.startsWith(QStringLiteral("保存失败: ")) && t.contains(QStringLiteral("disk refused")))
                return true;
        return false;
    })) << toasts().join(u'|').toStdString();
    EXPECT_FALSE(toasts().contains(QStringLiteral("保存成功")));
    EXPECT_TRUE(c->isEditing);
    EXPECT_EQ(c->topic->title, QStringLiteral("主题 s")) << "the page's copy stays as the agent has it";
    // The fields may have been built again after the failed save, so the case waits for them
    // before reading the texts.
    ASSERT_TRUE(test::waitUntil([&] { return p->titleField() != nullptr; }));
    EXPECT_EQ(p->titleField()->text(), QStringLiteral("新标题"));
    EXPECT_EQ(p->descriptionField()->toPlainText(), QStringLiteral("新的描述"));

    // A topic that is in none of the lists.
    auto *gone = show<TodoDetailPage>(QStringLiteral("/mobile/ai/todo-detail"), extra(QStringLiteral("topicId"), QStringLiteral("nope")));
    ASSERT_TRUE(test::waitUntil([&] { return gone->bodyState() == u"missing"; }));
    EXPECT_TRUE(toastShown(QStringLiteral("待办任务不存在")));
}

// The pages at phone size, light and dark, for a look (PNG files under the temporary folder).
class MobileAiWorkCaptures : public MobileAiWorkTest, public ::testing::WithParamInterface<Brightness> {};

// Walks through the pages once for each brightness, on a local agent, and leaves each new page
// above the one before.
TEST_P(MobileAiWorkCaptures, EachPageIsCapturedAtPhoneSize) {
    begin(false, GetParam());
    const QString tone = GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    const auto shot = [&](const QString &name) {
        window->settle();
        test::pump(150ms);
        window->settle();
        capture(QStringLiteral("ai_work_") + name + u'_' + tone);
    };
    // The content mixes a heading, a list, bold text, code and a quotation, so that one picture
    // shows how each is rendered.
    spec(QStringLiteral("a"), "in_progress", QStringLiteral("# 接口设计\n\n- 统一**错误码**\n- 分页参数 `limit`\n\n> 先写测试"), "high");
    spec(QStringLiteral("b"), "paused", QStringLiteral("暂停的规格内容，等待评审。"));
    spec(QStringLiteral("c"), "pending", QString());
    spec(QStringLiteral("d"), "completed", QStringLiteral("已经完成的规格"));
    topic(QStringLiteral("t"), "in_progress", {QStringLiteral("completed"), QStringLiteral("in_progress"), QStringLiteral("pending")});
    shot(QStringLiteral("team"));
    const auto [active, completed] = test::run(readAgentSpecs(proxy));
    // extra() is used here for the title; it also brings the employee id and the proxy that the
    // page needs.
    QVariantMap args = extra(QStringLiteral("title"), QStringLiteral("规格说明 · 后端重构计划（很长的标题会被截断）"));
    args.insert(QStringLiteral("activeSpecs"), specListArgument(active));
    args.insert(QStringLiteral("completedSpecs"), specListArgument(completed));
    auto *detail = show<mobile::SpecDetailPage>(QStringLiteral("/mobile/ai/spec-detail"), args);
    window->click(detail->card(QStringLiteral("a"))->headerRow());
    test::waitUntil([&] { return detail->card(QStringLiteral("a")) && detail->card(QStringLiteral("a"))->contentView(); });
    // The completed section starts closed; opening it brings `d` into the picture.
    detail->detailController()->toggleCompleted();
    shot(QStringLiteral("spec_detail"));
    auto *read = show<SpecReadPage>(QStringLiteral("/mobile/ai/spec-read"), extra(QStringLiteral("specId"), QStringLiteral("a")));
    test::waitUntil([&] { return read->bodyState() == u"content"; });
    shot(QStringLiteral("spec_read"));
    auto *edit = show<SpecEditPage>(QStringLiteral("/mobile/ai/spec-edit"), extra(QStringLiteral("specId"), QStringLiteral("a")));
    test::waitUntil([&] { return edit->bodyState() == u"reading"; });
    edit->editController()->enterEditMode();
    shot(QStringLiteral("spec_edit"));
    auto *todo = show<TodoDetailPage>(QStringLiteral("/mobile/ai/todo-detail"), extra(QStringLiteral("topicId"), QStringLiteral("t")));
    test::waitUntil([&] { return todo->bodyState() == u"topic"; });
    // The first item is the one that topic() gives content, so it is the one worth expanding.
    todo->todoController()->toggleExpand(QStringLiteral("t-item-0"));
    shot(QStringLiteral("todo"));
    window->click(todo->addButton());
    test::waitUntil([&] { return openAlert() != nullptr; });
    shot(QStringLiteral("todo_add"));
    // The dialog has to go before the resize, or it would cover the to-do page in the small
    // picture.
    closeDesktopDialogs();
    // Far lower than a phone, to show how the page copes when its content has little room.
    window->window.resize(320, 320);
    shot(QStringLiteral("todo_small"));
    EXPECT_TRUE(QFile::exists(QDir::tempPath() + QStringLiteral("/mobile-employee-captures/ai_work_todo_") + tone + QStringLiteral(".png")));
}

// The generator gives the runs the names Light and Dark in place of the numbers 0 and 1. Such
// names must be unique and may hold no blanks or dashes.
INSTANTIATE_TEST_SUITE_P(Tones, MobileAiWorkCaptures, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto &info) { return info.param == Brightness::dark ? std::string("Dark") : std::string("Light"); });
