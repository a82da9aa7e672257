// The phone AI message tab in the main page's 消息 slot, on a 390 × 844 window over real agent
// databases (alone, or on a LAN hub on 127.0.0.1 with a second device): session tiles with
// their badges and banners, the long-press menu driven by a finger, segments and swipes, the
// floating, search and menu buttons, the controllers' start-up and replacement.
#include "../employee_mobile/mobile_employee_fixture.h"

#include "features/lan/service/lan_config_service.h"
#include "features/ai/ui/employee_list/employee_avatar_style.h"
#include "features/ai/mobile/employee/mobile_employee_list_page.h"
#include "features/ai/mobile/message/mobile_ai_message_page.h"
#include "features/ai/mobile/session_list/mobile_session_list_page.h"
#include "shell/mobile/mobile_main_page.h"
#include "kit/slots/mobile_main_slots.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_touch_pager.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"
#include "kit/desktop/desktop_text.h"
#include "kit/dialog/mobile_dialog.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/service/session_manager.h"

#include <QDir>
#include <QImage>
#include <QPointingDevice>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QUuid>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// Pages pushed over the tab stand in for routes of other screens; each records its arguments.
struct StubPage : QLabel {
    // The label shows the route pattern; pushed and arguments are filled by the builder that
    // creates it in SetUp.
    explicit StubPage(const QString &pattern) : QLabel(pattern) { setObjectName(QStringLiteral("stubPage")); }
};

// Runs the real main page and message tab while the routes they lead to are stubs. A test calls
// begin, stores its employees, sessions and summaries, then openTab, and waits with tilesShown
// before it reads or touches tiles. Slots and route builders are process-wide, so SetUp saves them
// and TearDown puts them back.
class MobileAiMessageTest : public mobile_test::MobileEmployeeTest {
protected:
    void SetUp() override {
        MobileEmployeeTest::SetUp();
        // Copied before anything is emptied or installed. The order must match the tuple's type
        // and the std::tie in TearDown, where each value returns by its position.
        savedSlots = {mobileNoteControllerFactory, mobileNoteTabBuilder, mobileDocControllerFactory, mobileDocTabBuilder,
                      mobileMessageTabBuilder, mobileMeTabBuilder};
        // The note, document and me slots are emptied so that nothing installed earlier in the
        // process is built beside the message tab. The message slot is saved as well, but left to
        // the install call below.
        mobileNoteControllerFactory = {};
        mobileNoteTabBuilder = {};
        mobileDocControllerFactory = {};
        mobileDocTabBuilder = {};
        mobileMeTabBuilder = {};
        for (const QString &p : {QStringLiteral("/mobile"), QStringLiteral("/mobile/ai/chat/:sessionId"), QStringLiteral("/mobile/lan"),
                                 QStringLiteral("/mobile/devices"), QStringLiteral("/mobile/project/list"),
                                 QStringLiteral("/mobile/ai/skill/list"), QStringLiteral("/mobile/search")}) {
            const Routes::Builder *b = Routes::builder(p);
            // A pattern without a builder is remembered as an empty one, and TearDown writes that
            // back, so the stub doesn't outlive the test.
            savedRoutes[p] = b ? *b : Routes::Builder();
            if (p == u"/mobile")
                continue;
            // The builder holds this fixture, which is why TearDown has to replace it. It records
            // the pattern, not the filled-in path: a chat with any id appears in pushed as
            // "/mobile/ai/chat/:sessionId".
            Routes::setBuilder(p, [this, p](QWidget *, const RouteState &state) -> QWidget * {
                pushed << p;
                arguments[p] = state.arguments;
                return new StubPage(p);
            });
        }
        // Installed after the loop, so that the saved "/mobile" builder is the one from before
        // this test.
        installMobileMainRoutes();
        installMobileAiMessageTab();
    }
    void TearDown() override {
        // The base is torn down while the slots and stubs of this test are still in place; the
        // former values return afterwards.
        MobileEmployeeTest::TearDown();
        std::tie(mobileNoteControllerFactory, mobileNoteTabBuilder, mobileDocControllerFactory, mobileDocTabBuilder,
                 mobileMessageTabBuilder, mobileMeTabBuilder) = savedSlots;
        for (const auto &[p, b] : savedRoutes)
            Routes::setBuilder(p, b);
    }
    void begin(bool withHub) { start(withHub, QStringLiteral("/mobile")); }
    // The main page on its 消息 tab.
    void openTab(Brightness brightness = Brightness::light) {
        // A second call in the same test keeps the existing window and its brightness, and merely
        // goes to the tab again. A failed ASSERT in here leaves this helper, not the test that
        // called it.
        if (!window)
            open(QSize(390, 844), brightness);
        window->settle();
        auto *main = window->window.findChild<MobileMainPage *>();
        ASSERT_TRUE(main);
        MobileBottomNav *nav = main->bottomNav();
        // Index 2 is the 消息 item. Its rectangle is in the bar's own coordinates and has to be
        // mapped to the window, where clickAt works.
        window->clickAt(nav->mapTo(&window->window, nav->itemRect(2).center()));
        window->settle();
        ASSERT_TRUE(tab()) << "the 消息 slot shows the message page";
    }
    // This and the two accessors below search afresh at each call and give null as long as a link
    // in the chain is missing, so a waiting predicate can test them before the page exists.
    MobileAiMessagePage *tab() const { return window ? window->window.findChild<MobileAiMessagePage *>() : nullptr; }
    MobileSessionListPage *list() const { return tab() ? tab()->sessionListPage() : nullptr; }
    mobile::SessionListController *sessions() const { return list() ? list()->listController() : nullptr; }
    // Waits for exactly this many tiles and then lets the layout settle, so that positions are
    // final before a tap. The result is returned so that the caller's ASSERT can stop the test
    // itself.
    bool tilesShown(int count) {
        const bool ok = test::waitUntil([&] { return list() && list()->tiles().size() == count; });
        window->settle();
        return ok;
    }
    // Names in display order, which the ordering checks rely on. The list must already exist,
    // since list() is used without a null test.
    QStringList names() const {
        QStringList out;
        for (MobileSessionTile *t : list()->tiles())
            out << t->displayName();
        return out;
    }
    // Gives the first tile with this name, or null. Tests look it up again after each change
    // instead of keeping the pointer across a refresh of the list.
    MobileSessionTile *tileOf(const QString &name) const {
        for (MobileSessionTile *t : list()->tiles())
            if (t->displayName() == name)
                return t;
        return nullptr;
    }
    // An employee of this device with its conversation, titled with its name.
    pilot::AiEmployeeEntity talkTo(const QString &name, Moment updated, bool pinned = false) {
        // The employee is stored first because its uuid is the key under which the session is
        // created and later found.
        const pilot::AiEmployeeEntity e = employee(name);
        session(e.uuid, name, updated, pinned);
        return e;
    }
    // The time is written explicitly, so the order of the tiles comes from the test's data and not
    // from the moment of creation. The id needn't belong to a stored employee; that is how a
    // session of a missing one is made.
    void session(const QString &employeeId, const QString &title, Moment updated, bool pinned = false) {
        pilot::AiEmployeeSessionEntity s = test::run(here->sessionManager().getOrCreateSession(employeeId));
        s.title = title;
        s.updateTime = updated;
        s.isPinned = pinned ? 1 : 0;
        test::run(here->sessionManager().save(s));
    }
    // Writes the last message and the unread count straight into this device's summary store,
    // without a real conversation. It has to happen before the list loads if the first tiles are
    // to show it.
    void summary(const QString &employeeId, const QString &content, Moment time, int unread) {
        pilot::SessionSummaryEntity s;
        s.employee_id = employeeId;
        s.device_id = here->deviceId();
        s.unread_count = unread;
        s.last_msg_id = QStringLiteral("m-") + employeeId;
        s.last_msg_role = QStringLiteral("assistant");
        s.last_msg_content = content;
        s.last_msg_time = time.millisecondsSinceEpoch();
        s.update_time = time.millisecondsSinceEpoch();
        pilot::SessionSummaryStore store(pilot::DatabaseManager::getInstance(here->deviceId()));
        test::run(store.upsertFromRemote(s));
    }
    // One finger through the window.
    static QPointingDevice *finger() {
        // Created at the first call and shared by all later touches, so that press, move and
        // release come from one and the same device.
        static QPointingDevice *d = QTest::createTouchDevice();
        return d;
    }
    // The finger stays down until the hold has opened its sheet: a fixed wait could end before
    // a busy process served the hold's timer, and the lift then was a tap.
    void longPress(QWidget *w) {
        // The last sheet may still be closing: its going must not count as this hold's sheet.
        test::waitUntil([&] { return kit_test::shownInPopups<MobileActionSheetCard>(window->window) == nullptr; }, 10s);
        // The point is taken before the press and used again for the release, because by then the
        // sheet may cover the tile.
        const QPoint at = window->centreOf(w);
        QTest::touchEvent(window->handle(), finger()).press(0, at);
        // If no sheet opens, the wait ends after ten seconds without a failure of its own; sheet()
        // then returns null, which the caller's ASSERT or choose reports.
        test::waitUntil([&] { return kit_test::shownInPopups<MobileActionSheetCard>(window->window) != nullptr; }, 10s);
        QTest::touchEvent(window->handle(), finger()).release(0, at);
        window->settle();
    }
    // Moves in ten steps about 16 ms apart, so that the widgets see a drag and not a jump. A pull
    // of 240 pixels advances 24 at each step.
    void swipe(QPoint from, QPoint by) {
        QTest::touchEvent(window->handle(), finger()).press(0, from);
        test::pump(5ms);
        for (int i = 1; i <= 10; ++i) {
            // Multiplying before dividing keeps the rounding of one step out of the next, and the
            // tenth step lands exactly on from + by.
            QTest::touchEvent(window->handle(), finger()).move(0, from + by * i / 10);
            test::pump(16ms);
        }
        QTest::touchEvent(window->handle(), finger()).release(0, from + by);
        // Gives the movement that follows the lift time to run out before the layout is settled
        // and read.
        test::pump(400ms);
        window->settle();
    }
    // Returns null when no sheet shows up in time. A returned card belongs to its popup, so it
    // must not be used once a choice has closed the sheet.
    MobileActionSheetCard *sheet() {
        test::waitUntil([&] { return kit_test::shownInPopups<MobileActionSheetCard>(window->window) != nullptr; });
        window->settle();
        return kit_test::shownInPopups<MobileActionSheetCard>(window->window);
    }
    static QStringList labels(MobileActionSheetCard *card) {
        QStringList out;
        for (MobileActionSheetRow *r : card->rows())
            out << r->label();
        return out;
    }
    void choose(MobileActionSheetCard *card, const QString &label) {
        // A missing sheet becomes a test failure instead of a crash on the null pointer.
        // ADD_FAILURE doesn't stop the test, so the caller's own checks still run.
        if (!card) {
            ADD_FAILURE() << "no sheet for " << label.toStdString();
            return;
        }
        for (MobileActionSheetRow *r : card->rows())
            if (r->label() == label) {
                // The tap closes the sheet and its rows may go with it, so the function returns
                // from inside the loop and doesn't step to the next row.
                window->click(r);
                test::waitUntil([&] { return kit_test::shownInPopups<MobileActionSheetCard>(window->window) == nullptr; });
                // The sheet can be gone before the work behind the choice is done; this leaves it
                // time to run, or to open a dialog.
                test::pump(300ms);
                window->settle();
                return;
            }
        ADD_FAILURE() << "no row " << label.toStdString();
    }
    QWidget *shownPage() const { return router->view()->currentPage(); }
    void back() {
        router->pop();
        window->settle();
    }

    // The types are taken from the slots themselves. A slot added here needs the same position in
    // SetUp and in TearDown.
    std::tuple<decltype(mobileNoteControllerFactory), decltype(mobileNoteTabBuilder), decltype(mobileDocControllerFactory),
               decltype(mobileDocTabBuilder), decltype(mobileMessageTabBuilder), decltype(mobileMeTabBuilder)>
        savedSlots;
    std::map<QString, Routes::Builder> savedRoutes;
    // Patterns in the order their stubs were built. A test that waits for the same route twice
    // must clear it in between.
    QStringList pushed;
    // Holds the arguments of the latest push for each pattern; an earlier set is overwritten.
    std::map<QString, QVariantMap> arguments;
};

} // namespace

// The variable names tell the unread counts: 0, 1, 99 and 100, the last two on either side of the
// limit where the badge turns into "99+".
TEST_F(MobileAiMessageTest, TilesShowUnreadBadgesTheTitleOfAMissingEmployeeAndTheJoinBanner) {
    begin(false);
    const Moment now = Moment::now();
    const auto none = talkTo(QStringLiteral("翻译助手"), now.addSeconds(-10));
    const auto one = talkTo(QStringLiteral("代码助手"), now.addSeconds(-20));
    const auto many = talkTo(QStringLiteral("周报助手"), now.addSeconds(-30));
    const auto lots = talkTo(QStringLiteral("审阅助手"), now.addDays(-2));
    // No employee is stored under this id or the next, so the tile has just the session's own
    // title to show, and the second has not even that.
    session(QStringLiteral("gone-employee"), QStringLiteral("旧会话"), now.addSeconds(-40), true);
    session(QStringLiteral("gone-untitled"), QString(), now.addSeconds(-50));
    summary(none.uuid, QStringLiteral("  你好，这是译文  "), now.addSeconds(-10), 0);
    summary(one.uuid, QStringLiteral("代码已审查"), now.addSeconds(-20), 1);
    summary(many.uuid, QStringLiteral("周报已生成"), now.addSeconds(-30), 99);
    summary(lots.uuid, QStringLiteral("请查看"), now.addDays(-2), 100);
    openTab();
    ASSERT_TRUE(tilesShown(6));
    // The pinned session leads although it is 40 seconds old. The others follow by age: 10, 20, 30
    // and 50 seconds, then two days; the empty name is the untitled session.
    EXPECT_EQ(names(), (QStringList{"旧会话", "翻译助手", "代码助手", "周报助手", "", "审阅助手"}));

    const std::map<QString, QString> badges{{QStringLiteral("翻译助手"), QString()},
                                            {QStringLiteral("代码助手"), QStringLiteral("1")},
                                            {QStringLiteral("周报助手"), QStringLiteral("99")},
                                            {QStringLiteral("审阅助手"), QStringLiteral("99+")}};
    for (const auto &[name, badge] : badges) {
        MobileSessionTile *t = tileOf(name);
        ASSERT_TRUE(t) << name.toStdString();
        EXPECT_EQ(t->unreadText(), badge) << name.toStdString();
        // A tile without unread messages has no badge widget at all, so its absence is checked,
        // not its visibility.
        EXPECT_EQ(t->findChild<QWidget *>(QStringLiteral("mobileSessionUnread")) != nullptr, !badge.isEmpty());
    }
    EXPECT_EQ(tileOf(QStringLiteral("翻译助手"))->previewText(), QStringLiteral("你好，这是译文")) << "trimmed";
    EXPECT_EQ(tileOf(QStringLiteral("翻译助手"))->timeText(), QStringLiteral("刚刚"));
    EXPECT_EQ(tileOf(QStringLiteral("审阅助手"))->timeText(), QStringLiteral("2天前"));

    // The missing employees' sessions show their titles, the avatar their first character or "?".
    MobileSessionTile *gone = list()->tiles()[0];
    // This session has no summary, hence the placeholder in place of a last message.
    EXPECT_EQ(gone->previewText(), QStringLiteral("暂无消息"));
    EXPECT_EQ(gone->stateText(), QStringLiteral("离线"));
    EXPECT_EQ(MobileEmployeeAvatarStyle::initialFor(gone->displayName()), QStringLiteral("旧"));
    // Index 4 is the untitled session in the order checked above.
    EXPECT_EQ(MobileEmployeeAvatarStyle::initialFor(list()->tiles()[4]->displayName()), QStringLiteral("?"));
    EXPECT_TRUE(gone->isPinned());
    EXPECT_TRUE(gone->pinnedBadge());
    EXPECT_FALSE(tileOf(QStringLiteral("翻译助手"))->pinnedBadge());
    const QColor primary = schemeColor(schemeOf(gone).primary);
    EXPECT_EQ(gone->borderColor(), MobileKitColors::at(primary, 18)) << "a pinned tile's border in a light theme";
    // Both tiles stand in the same window, so the scheme of the pinned one serves for the
    // comparison as well.
    EXPECT_EQ(tileOf(QStringLiteral("翻译助手"))->borderColor(), schemeColor(schemeOf(gone).outlineVariant));

    // No LAN configuration: the join banner leads to the LAN settings.
    EXPECT_EQ(list()->bannerKind(), QStringLiteral("join"));
    auto *bannerText = list()->banner()->findChild<MobileKitText *>(QStringLiteral("mobileSessionBannerText"));
    ASSERT_TRUE(bannerText);
    EXPECT_EQ(bannerText->text(), QStringLiteral("未加入局域网，无法远程通信"));
    window->click(list()->banner()->findChild<QWidget *>(QStringLiteral("mobileSessionBannerSettings")));
    ASSERT_TRUE(test::waitUntil([&] { return pushed.contains(QStringLiteral("/mobile/lan")); }));
    // The stub covers the list; without going back, the next tap would not reach a tile.
    back();

    // A tap opens the conversation, the session id in the location.
    window->click(tileOf(QStringLiteral("代码助手")));
    ASSERT_TRUE(test::waitUntil([&] { return pushed.contains(QStringLiteral("/mobile/ai/chat/:sessionId")); }));
    // pushed holds the pattern, so the id has to be read from the router. The session goes by the
    // uuid of its employee.
    EXPECT_EQ(router->location(), QStringLiteral("/mobile/ai/chat/") + one.uuid);
    capture(QStringLiteral("message-tab-chat-stub"));
}

// One list goes through all the menu's choices in turn, so each step starts from the order the
// previous one left: 甲 is pinned at 100 seconds, 乙 is 10 seconds old and 丙 is 200.
TEST_F(MobileAiMessageTest, AFingerHeldOnATileOffersPinReadAndDeleteWithItsConfirmation) {
    begin(false);
    const Moment now = Moment::now();
    const auto pinned = talkTo(QStringLiteral("甲助手"), now.addSeconds(-100), true);
    const auto newest = talkTo(QStringLiteral("乙助手"), now.addSeconds(-10));
    const auto unread = talkTo(QStringLiteral("丙助手"), now.addSeconds(-200));
    summary(unread.uuid, QStringLiteral("三条未读"), now.addSeconds(-200), 3);
    openTab();
    ASSERT_TRUE(tilesShown(3));
    EXPECT_EQ(names(), (QStringList{"甲助手", "乙助手", "丙助手"}));

    longPress(tileOf(QStringLiteral("丙助手")));
    MobileActionSheetCard *card = sheet();
    ASSERT_TRUE(card);
    EXPECT_EQ(labels(card), (QStringList{"置顶会话", "标记为已读", "删除会话"}));
    choose(card, QStringLiteral("标记为已读"));
    // The tile is tested for null before its badge is read, since the wait may look while the list
    // is being updated.
    ASSERT_TRUE(test::waitUntil([&] { return tileOf(QStringLiteral("丙助手")) && tileOf(QStringLiteral("丙助手"))->unreadText().isEmpty(); }));

    // Pinned: into the pinned group by its time, below the newer pinned one.
    longPress(tileOf(QStringLiteral("丙助手")));
    choose(sheet(), QStringLiteral("置顶会话"));
    // 丙 at 200 seconds is older than 甲 at 100, so it comes second among the pinned, yet ahead of
    // 乙, which is newer than both but not pinned.
    ASSERT_TRUE(test::waitUntil([&] { return names() == QStringList{"甲助手", "丙助手", "乙助手"}; })) << names().join(',').toStdString();
    // Read back from the session manager, to show that the pin was stored and not merely drawn.
    EXPECT_EQ(test::run(here->sessionManager().getSession(unread.uuid))->isPinned, 1);
    // Unpinned: below the pinned ones, in time order among the others.
    longPress(tileOf(QStringLiteral("甲助手")));
    card = sheet();
    ASSERT_TRUE(card);
    EXPECT_EQ(labels(card).value(0), QStringLiteral("取消置顶"));
    choose(card, QStringLiteral("取消置顶"));
    ASSERT_TRUE(test::waitUntil([&] { return tileOf(QStringLiteral("甲助手")) && !tileOf(QStringLiteral("甲助手"))->isPinned(); }));
    // 丙 is now the single pinned session and stays on top, although 乙 and 甲 are both newer.
    EXPECT_EQ(names().value(0), QStringLiteral("丙助手")) << "the one pinned session stays first";

    // Deletion asks first; "取消" keeps the session.
    longPress(tileOf(QStringLiteral("乙助手")));
    choose(sheet(), QStringLiteral("删除会话"));
    ASSERT_TRUE(test::waitUntil([&] { return kit_test::shownInPopups<MobileAlertCard>(window->window) != nullptr; }));
    window->settle();
    bool asked = false;
    // The text may sit at any depth of the card, so its children are searched for the full
    // question, the employee's name included.
    for (QWidget *w : kit_test::shownInPopups<MobileAlertCard>(window->window)->findChildren<QWidget *>())
        if (auto *t = qobject_cast<DesktopText *>(w))
            asked = asked || t->text() == QStringLiteral("确定要删除与「乙助手」的会话吗？删除后无法恢复。");
    EXPECT_TRUE(asked);
    window->click(buttonLabelled(QStringLiteral("取消")));
    // A cancelled deletion gives no event to wait for. The short pump leaves a wrongly started one
    // time to remove the tile before the count.
    test::pump(100ms);
    EXPECT_EQ(list()->tiles().size(), 3);
    longPress(tileOf(QStringLiteral("乙助手")));
    choose(sheet(), QStringLiteral("删除会话"));
    ASSERT_TRUE(test::waitUntil([&] { return kit_test::shownInPopups<MobileAlertCard>(window->window) != nullptr; }));
    window->settle();
    window->click(buttonLabelled(QStringLiteral("删除")));
    ASSERT_TRUE(tilesShown(2));
    EXPECT_FALSE(tileOf(QStringLiteral("乙助手")));
    // The id is still marked as being deleted after the tile has gone.
    EXPECT_TRUE(sessions()->deletingSessionIds().contains(newest.uuid));
    const auto gone = test::run(here->sessionManager().getSession(newest.uuid));
    // Both outcomes count as deleted: the row is gone, or it remains with its deleted flag set.
    EXPECT_TRUE(!gone || gone->deleted == 1);
    Q_UNUSED(pinned);
}

// Two notions of the current segment are kept apart here: shownSegment is what the pager displays,
// rememberedSegment is what the controller stores. A tap changes both, a swipe just the first.
TEST_F(MobileAiMessageTest, SegmentsFollowTapsASwipeLeavesTheRememberedOneAndTheButtonsOpenTheirPages) {
    begin(false);
    openTab();
    ASSERT_EQ(tab()->shownSegment(), 0);
    // An empty list still pulls to refresh.
    ASSERT_TRUE(test::waitUntil([&] { return sessions()->completedRefreshes() >= 1 && list()->emptyState(); }));
    const int before = sessions()->completedRefreshes();
    // The finger starts 200 pixels above the centre and ends 40 below it, a downward pull that
    // stays in the middle of the list.
    swipe(window->centreOf(list()->scrollArea()->viewport()) - QPoint(0, 200), QPoint(0, 240));
    ASSERT_TRUE(test::waitUntil([&] { return sessions()->completedRefreshes() > before; }));

    // The floating button on "消息" opens the employee list to pick from.
    window->click(tab()->floatingButton());
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<MobileEmployeeListPage *>(shownPage()) != nullptr; }));
    // The same page class serves as a pushed page here and as an embedded list in the second
    // segment; the flag tells them apart.
    EXPECT_FALSE(qobject_cast<MobileEmployeeListPage *>(shownPage())->isEmbedded());
    back();

    // A tap on "员工" shows and remembers it; there the floating button creates an employee.
    window->click(tab()->segmentButton(1));
    // The position runs between the pages during the slide, so exactly 1.0 means that the second
    // segment has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return tab()->pager()->position() == 1.0; }));
    EXPECT_EQ(tab()->shownSegment(), 1);
    EXPECT_EQ(tab()->messageController()->rememberedSegment(), 1);
    EXPECT_TRUE(tab()->employeeListPage()->isEmbedded());
    window->click(tab()->floatingButton());
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<MobileEmployeeCreatePage *>(shownPage()) != nullptr; }));
    EXPECT_EQ(qobject_cast<MobileEmployeeCreatePage *>(shownPage())->listController(), tab()->messageController()->employeeListController())
        << "the create page works on the embedded list's controller";
    back();

    // A finger swiping back to "消息" moves the view only.
    swipe(window->centreOf(tab()->pager()) - QPoint(120, 0), QPoint(260, 0));
    ASSERT_TRUE(test::waitUntil([&] { return tab()->shownSegment() == 0; }));
    EXPECT_EQ(tab()->messageController()->rememberedSegment(), 1);

    // The menu: four pages of the AI tools.
    fireAndForget(tab()->showMenu());
    MobileActionSheetCard *card = sheet();
    ASSERT_TRUE(card);
    EXPECT_EQ(labels(card), (QStringList{"局域网设置", "设备管理", "项目管理", "技能管理"}));
    EXPECT_EQ(card->rows()[0]->subtitle(), QStringLiteral("配置局域网连接与同步"));
    choose(card, QStringLiteral("设备管理"));
    ASSERT_TRUE(test::waitUntil([&] { return pushed.contains(QStringLiteral("/mobile/devices")); }));
    back();

    // The search: typed "消息" on the messages, untyped on the employees.
    window->click(tab()->searchButton());
    ASSERT_TRUE(test::waitUntil([&] { return pushed.contains(QStringLiteral("/mobile/search")); }));
    // After the swipe the shown segment is 0 while the remembered one is still 1, so this also
    // proves that the search follows what is shown.
    EXPECT_EQ(arguments[QStringLiteral("/mobile/search")].value(QStringLiteral("type")).toString(), QStringLiteral("消息"));
    // Without clearing, the entry of the first search would end the second wait before the new
    // page is pushed.
    pushed.clear();
    router->go(QStringLiteral("/mobile"));
    // The location was replaced by "/mobile", so the tab is selected again in the window that is
    // already open.
    openTab();
    tab()->selectSegment(1);
    ASSERT_TRUE(test::waitUntil([&] { return tab()->shownSegment() == 1; }));
    window->click(tab()->searchButton());
    ASSERT_TRUE(test::waitUntil([&] { return pushed.contains(QStringLiteral("/mobile/search")); }));
    // A missing key gives an invalid QVariant, which converts to an empty string, so an absent
    // type and an empty one both pass.
    EXPECT_TRUE(arguments[QStringLiteral("/mobile/search")].value(QStringLiteral("type")).toString().isEmpty());
}

// The employee and its session are created on the second device, so the single tile here can come
// only from the exchange over the hub. The banner is then taken through its states by events.
TEST_F(MobileAiMessageTest, OnTheHubTheOtherDevicesConversationShowsAndTheBannerFollowsTheConnection) {
    begin(true);
    openTab();
    LanConfigService().saveClientConfig(spaceId, true, QStringLiteral("127.0.0.1"), int(hub->hostPort()), QStringLiteral("书房"));
    pilot::AiEmployeeEntity e;
    e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.name = QStringLiteral("远程助手");
    e.deviceId = other->deviceId();
    const pilot::AiEmployeeEntity there = test::run(other->employeeManager().createEmployee(e));
    test::run(other->sessionManager().getOrCreateSession(there.uuid));
    // The configuration was saved after the tab had started, so the controller is told to look
    // again before it refreshes.
    sessions()->checkLanConfigured();
    fireAndForget(sessions()->refresh());
    // The longer limit leaves room for the exchange with the other device.
    ASSERT_TRUE(test::waitUntil([&] { return list()->tiles().size() == 1; }, 30s)) << "pulled from the other device";
    window->settle();
    EXPECT_EQ(list()->bannerKind(), QString()) << "configured and connected: no banner";

    // The state is sent by hand on the event stream: the banner reacts to the event although the
    // connection itself isn't cut. While connecting, it offers no settings button.
    here->onConnectionStateChanged().send(pilot::DeviceConnectionState::reconnecting);
    ASSERT_TRUE(test::waitUntil([&] { return list()->bannerKind() == u"connecting"; }));
    EXPECT_EQ(list()->banner()->findChild<MobileKitText *>(QStringLiteral("mobileSessionBannerText"))->text(), QStringLiteral("正在连接局域网..."));
    EXPECT_FALSE(list()->banner()->findChild<QWidget *>(QStringLiteral("mobileSessionBannerSettings")));
    // This time the device really disconnects, and the settings button comes with the banner.
    test::run(here->disconnect());
    ASSERT_TRUE(test::waitUntil([&] { return list()->bannerKind() == u"disconnected"; }));
    window->settle();
    EXPECT_EQ(list()->banner()->findChild<MobileKitText *>(QStringLiteral("mobileSessionBannerText"))->text(), QStringLiteral("局域网连接已断开"));
    EXPECT_TRUE(list()->banner()->findChild<QWidget *>(QStringLiteral("mobileSessionBannerSettings")));
    capture(QStringLiteral("message-tab-disconnected"));
}

// The lists can be started from two sides, by the tab's controller and by their own views when
// these mount. A second start that subscribed again would handle each event twice, so listeners
// are counted before and after.
TEST_F(MobileAiMessageTest, TheListsStartedByTheTabAndAgainByTheirViewsKeepOneSubscriptionOfEachKind) {
    start(false, QStringLiteral("/mobile"));
    struct Counts {
        std::size_t session, agent, connection, online, sync, employee;
    };
    const auto counts = [&] {
        return Counts{here->onSessionEvent().listenerCount(), here->onAgentEvent().listenerCount(),
                      here->onConnectionStateChanged().listenerCount(), here->onEmployeeOnlineEvent().listenerCount(),
                      here->onSyncEvent().listenerCount(), here->onEmployeeEvent().listenerCount()};
    };
    // Taken before the window opens, so that listeners the device already has drop out of the
    // differences.
    const Counts before = counts();
    open();
    auto *main = window->window.findChild<MobileMainPage *>();
    MobileBottomNav *nav = main->bottomNav();
    window->clickAt(nav->mapTo(&window->window, nav->itemRect(2).center()));
    window->settle();
    ASSERT_TRUE(tab());
    // Both views have to be mounted, for it is their mounting that brings the second start;
    // counting earlier would miss a double subscription.
    ASSERT_TRUE(test::waitUntil([&] { return list()->isMounted() && tab()->employeeListPage()->isMounted(); }));
    window->settle();
    const Counts after = counts();
    // The counts are unsigned: a lost listener would wrap round to a huge number and fail too.
    EXPECT_EQ(after.session - before.session, 1u);
    EXPECT_EQ(after.agent - before.agent, 1u);
    EXPECT_EQ(after.connection - before.connection, 1u);
    EXPECT_EQ(after.online - before.online, 2u) << "the session list's and the employee list's";
    EXPECT_EQ(after.sync - before.sync, 2u);
    EXPECT_EQ(after.employee - before.employee, 1u);
}

// Calls onDidUpdateWidget by hand, as happens when a rebuilt widget brings a new controller, and
// checks what passes from the old one to the new one.
TEST_F(MobileAiMessageTest, ANewControllerTakesTheListsAndTheSegmentOver) {
    start(false, QStringLiteral("/mobile"));
    const auto a = talkTo(QStringLiteral("甲助手"), Moment::now());
    const auto b = talkTo(QStringLiteral("乙助手"), Moment::now().addSeconds(-5));

    // The phone session list: the same entries and state, the deletions left behind.
    auto old = std::make_unique<mobile::SessionListController>();
    old->start();
    // Both sessions must be loaded and the refresh over, so that what is handed on is a settled
    // state.
    ASSERT_TRUE(test::waitUntil([&] { return old->sessions().size() == 2 && !old->isRefreshing(); }));
    old->setSearchKeyword(QStringLiteral("甲"));
    old->setSelectedSessionId(a.uuid);
    test::run(old->deleteSession(b.uuid));
    // Makes sure that the old controller does hold a deletion; the empty set expected of the new
    // one would otherwise prove nothing.
    ASSERT_TRUE(old->deletingSessionIds().contains(b.uuid));
    mobile::SessionListController fresh;
    fresh.onDidUpdateWidget(nullptr, old.get());
    ASSERT_EQ(fresh.sessions().size(), 1);
    // Comparing the pointers shows that the entries are shared, not equal copies.
    EXPECT_EQ(fresh.sessions()[0].get(), old->sessions()[0].get()) << "the same objects";
    EXPECT_EQ(fresh.employees().size(), old->employees().size());
    EXPECT_TRUE(fresh.findEmployee(a.uuid));
    EXPECT_EQ(fresh.searchKeyword(), QStringLiteral("甲"));
    EXPECT_EQ(fresh.selectedSessionId(), std::optional<QString>(a.uuid));
    EXPECT_FALSE(fresh.isLanConfigured());
    EXPECT_TRUE(fresh.deletingSessionIds().isEmpty());
    // Sent after the handover and to a controller on which start() was not called here, so it
    // arrives only if taking over also subscribes.
    here->onConnectionStateChanged().send(pilot::DeviceConnectionState::reconnecting);
    ASSERT_TRUE(test::waitUntil([&] { return fresh.connectionState() == pilot::DeviceConnectionState::reconnecting; }))
        << "the connection state is followed anew";
    // No widget owns these two controllers, so the test ends them itself.
    fresh.onDispose();
    old->onDispose();

    // The message controller: both list controllers and the remembered segment.
    MobileAiMessageController first(1);
    // The pointers are kept from before the handover, to be compared with what the second
    // controller returns afterwards.
    MobileEmployeeListController *employees = first.employeeListController();
    mobile::SessionListController *list = first.sessionListController();
    MobileAiMessageController second;
    second.onDidUpdateWidget(nullptr, &first);
    EXPECT_EQ(second.sessionListController(), list);
    EXPECT_EQ(second.employeeListController(), employees);
    EXPECT_EQ(second.rememberedSegment(), 1);
    // There are two segments, 0 and 1. An index beyond them falls back to 0, both here and in the
    // constructor call with 2 below.
    second.switchTab(5);
    EXPECT_EQ(second.rememberedSegment(), 0);
    EXPECT_EQ(MobileAiMessageController(2).rememberedSegment(), 0);
    // A negative count gives no label, just like zero.
    EXPECT_EQ(MobileSessionTile::unreadLabel(-1), QString());
}

// "/mobile" on 消息 over CJK, long and emoji names, pinned and unread sessions, captured as a
// screenshot component at 390 × 844 in light and dark, and at 320 × 320. With
// ZORV_MOBILE_AI_SHOTS_DIR set, the images are kept in that folder.
TEST_F(MobileAiMessageTest, TheTabIsCapturedAtPhoneSizeInLightAndDark) {
    // The tab is built by the screenshot component itself, so no tap on the navigation is needed;
    // the sessions just have to be stored before the first capture.
    start(false, QStringLiteral("/mobile"));
    const Moment now = Moment::now();
    talkTo(QStringLiteral("翻译助手"), now.addSeconds(-30), true);
    const auto writer = talkTo(QStringLiteral("Weekly Report Writer 周报撰写与季度复盘的超长名字助手"), now.addSeconds(-600));
    const auto emoji = talkTo(QStringLiteral("🎨 设计助手"), now.addDays(-3));
    talkTo(QStringLiteral("代码审查"), now.addDays(-12));
    summary(writer.uuid, QStringLiteral("第三季度周报已生成：本周完成了登录模块的重构、修复了 12 个缺陷，并整理了下周的排期与风险评估，请查看附件。"),
            now.addSeconds(-600), 100);
    summary(emoji.uuid, QStringLiteral("配色方案已更新 ✅"), now.addDays(-3), 7);
    // Removed with its contents when the test ends; a folder named by the environment variable is
    // used in its place and stays.
    QTemporaryDir temp;
    const QString kept = qEnvironmentVariable("ZORV_MOBILE_AI_SHOTS_DIR");
    const QString dir = kept.isEmpty() ? temp.path() : kept;
    QDir().mkpath(dir);
    // The registry is process-wide. It is emptied before the component is added and again at the
    // end, so that no other test finds it.
    ScreenshotRegistry::resetForTests();
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_ai_messages"), {QStringLiteral("手机消息页"), 390, 844, [](QWidget *) -> QWidget * {
        auto *controller = new MobileMainController(false);
        auto *page = new MobileMainPage(controller);
        // The page needs the controller in its constructor, so the controller is made first
        // without a parent and given to the page afterwards; it then goes when the page does.
        controller->setParent(page);
        controller->setIndex(2);
        return page;
    }});
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        const bool dark = brightness == Brightness::dark;
        // Each brightness gets a window of its own, larger than both capture sizes.
        open(QSize(420, 900), brightness);
        ScreenshotService::navigatorKey = [this] { return &window->window; };
        for (const QSize size : {QSize(390, 844), QSize(320, 320)}) {
            // The small dark capture, for example, is named mobile_ai_messages_320x320_dark.
            const QString name = QStringLiteral("mobile_ai_messages_%1x%2%3").arg(size.width()).arg(size.height()).arg(dark ? QStringLiteral("_dark") : QString());
            const std::optional<QString> saved =
                test::run(ScreenshotService::captureAndSave(QStringLiteral("mobile_ai_messages"), dir + u'/' + name + QStringLiteral(".png"),
                                                            size.width(), size.height(), 1));
            ASSERT_TRUE(saved) << name.toStdString();
            const QImage image(*saved);
            ASSERT_EQ(image.size(), size);
            // The ground follows the brightness.
            const QColor ground = image.pixelColor(size.width() / 2, size.height() - 90);
            if (dark)
                EXPECT_LT(ground.lightnessF(), 0.3) << name.toStdString();
            else
                EXPECT_GT(ground.lightnessF(), 0.7) << name.toStdString();
        }
        // The callback leads to the window, so it is withdrawn before the window is destroyed.
        ScreenshotService::navigatorKey = nullptr;
        window.reset();
    }
    ScreenshotRegistry::resetForTests();
}
