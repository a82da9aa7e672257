// The collection chooser over a real space: paging past pinned collections and
// ties, only the newest load applying, quick creation, the create and edit
// dialog, deletion and choosing.
#include "../task_items/outside_writers.h"
#include "zorv_link_fixture.h"
#include "../doc_workspace/outside_doc_writers.h"

#include "core/cache/cache_utils.h"
#include "features/links_tags/desktop/zorv_link/dialog/create_edit_zorv_link_set_dialog.h"
#include "features/links_tags/desktop/zorv_link/zorv_link_set_controller.h"
#include "features/links_tags/desktop/zorv_link/zorv_link_set_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTest>

using namespace zorv;
using namespace zorv::linktest;

namespace {

// Each test starts from the space LinkSpaceTest sets up and, through open(), gets a real chooser
// in its own window. The choice callback writes chosen and chooserGoneAtCallback, so a test acts
// on the view and then reads these two members or asks the store directly. Loads and writes are
// asynchronous, which is why the tests wait on a condition before they check.
class ZorvLinkSetTest : public LinkSpaceTest {
protected:
    // The window goes first, so the chooser and its controller are destroyed while the space they
    // read from still exists. Only then are the cache and the space itself taken down.
    void TearDown() override {
        window.reset();
        CacheUtils::clearCache();
        LinkSpaceTest::TearDown();
    }
    // Gives null when no chooser appeared, so callers assert the result before using it. A chooser
    // whose first load is still running when the wait gives up is returned as well.
    ZorvLinkSetView *open(ZorvLinkSetController *controller = nullptr, QSize size = QSize(1000, 760)) {
        window = std::make_unique<kit_test::KitWindow>(size);
        new ui::ToastOverlay(&window->window);
        // Some tests open several choosers in a row; a choice left from the round before would
        // pass for one made in this round.
        chosen.reset();
        fireAndForget(ZorvLinkSetView::show(&window->window, controller ? controller : new ZorvLinkSetController,
                                            [this](ZorvLinkSet s) {
                                                chosen = s;
                                                // Looked up inside the callback, because a check
                                                // made after it returned could not tell whether the
                                                // chooser closed before or after the call.
                                                chooserGoneAtCallback =
                                                    kit_test::shownInPopups<ZorvLinkSetView>(window->window) == nullptr;
                                            }));
        window->settle();
        ZorvLinkSetView *v = nullptr;
        waitFor([&] {
            v = kit_test::shownInPopups<ZorvLinkSetView>(window->window);
            // isFetching() alone is also false before the first load has begun, so the count of
            // started loads has to be checked too, or the wait could end on a list that was never
            // read.
            return v && v->setController()->loadsStarted() > 0 && !v->setController()->isFetching();
        });
        window->settle();
        return v;
    }
    // Waits for both the controller's fetch and the list's own loading flag, then lets the window
    // lay out what arrived.
    void settle(ZorvLinkSetController *c) {
        waitFor([&] { return !c->isFetching() && !c->loadState.loading; });
        window->settle();
    }
    std::unique_ptr<kit_test::KitWindow> window;
    std::optional<ZorvLinkSet> chosen;
    bool chooserGoneAtCallback = false;
};

// The real pages, or a failure while `fail` is set.
class FailingPagesController : public ZorvLinkSetController {
public:
    using ZorvLinkSetController::ZorvLinkSetController;
    // Can be switched between calls on one controller, so the same list can load a page, fail on
    // the next and recover.
    bool fail = false;

protected:
    QCoro::Task<QList<ZorvLinkSet>> queryPage(QString keyword, std::optional<LinkSetListCursor> cursor) override {
        // This is a coroutine, so the exception reaches the caller where it awaits the page, as an
        // error from the real query would, and not at the call itself.
        if (fail)
            throw std::runtime_error("disk I/O error");
        QList<ZorvLinkSet> page = co_await ZorvLinkSetController::queryPage(keyword, cursor);
        co_return page;
    }
};

} // namespace

// Of the 1230 collections 13 are pinned (0, 97, 194 up to 1164). They are dated at or before base,
// older than all the others, so they come first only if the pin outranks the time.
TEST_F(ZorvLinkSetTest, PagingReachesEveryCollectionPastPinnedOnesAndTies) {
    const Moment base = Moment::local(2024, 1, 1, 8, 0);
    const Moment tie = base.addSeconds(100);
    for (int i = 0; i < 1230; ++i) {
        // Old pinned ones, and a run of ties across the 500-row page edges.
        const bool pinned = i % 97 == 0;
        // Number 10 also falls on base + 100 s by the normal rule, so it shares its time with the
        // two runs. Rows with equal times can only be told apart across pages by something besides
        // the time.
        const Moment created = (i >= 480 && i < 530) || (i >= 980 && i < 1020) ? tie : base.addSeconds(i * 10);
        addSet(QStringLiteral("集合 %1").arg(i), pinned ? base.addSeconds(-i) : created, pinned);
    }
    ZorvLinkSetController c;
    test::run(c.refresh());
    EXPECT_EQ(c.linkSets.size(), 500);
    // The list grows from 500 to 1000 to 1230. noMore is the only way out of this loop, so a
    // loadMore that never sets it would keep the test running.
    while (!c.loadState.noMore)
        test::run(c.loadMore());
    ASSERT_EQ(c.linkSets.size(), 1230);
    QSet<QString> seen;
    for (const ZorvLinkSet &s : c.linkSets)
        seen.insert(s.uuid);
    // The length alone is not enough: one row skipped and another delivered twice would still give
    // 1230 entries, but only 1229 different uuids.
    EXPECT_EQ(seen.size(), 1230);
    // Pinned first, then newest first.
    bool pinnedDone = false;
    for (const ZorvLinkSet &s : c.linkSets) {
        // Latches at the first unpinned row, so a pinned row anywhere after it fails the check
        // below.
        if (!s.top)
            pinnedDone = true;
        EXPECT_FALSE(pinnedDone && s.top);
    }
    EXPECT_FALSE(c.loadState.loading);
}

TEST_F(ZorvLinkSetTest, OnlyTheNewestRefreshApplies) {
    for (int i = 0; i < 5; ++i)
        addSet(QStringLiteral("项目 %1").arg(i));
    addSet(QStringLiteral("其他"));
    ZorvLinkSetController c;
    // A QCoro task starts running at the call, so this refresh is already under way with no
    // keyword when the search text changes.
    auto first = c.refresh();
    c.searchController()->setText(QStringLiteral("项目"));
    auto second = c.refresh();
    // Awaited in the reverse of the order they were started. Should the older, unfiltered result
    // be applied over the newer one, the list would hold 6 collections and not the 5 that match.
    test::run(std::move(second));
    test::run(std::move(first));
    EXPECT_EQ(c.linkSets.size(), 5);
    // Two refreshes of the same text never leave the page twice.
    auto a = c.refresh();
    auto b = c.refresh();
    test::run(std::move(a));
    test::run(std::move(b));
    EXPECT_EQ(c.linkSets.size(), 5);
}

TEST_F(ZorvLinkSetTest, EmptyStatesQuickCreateAndTheEndOfTheList) {
    ZorvLinkSetView *v = open();
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->showsEmptyState());
    EXPECT_EQ(v->emptyText()->text(), QStringLiteral("暂无墨枢链"));
    EXPECT_FALSE(v->quickCreateButton()->isVisible());
    // The keyword contains quotation marks itself, which shows that the button label and the
    // stored title take it over unchanged.
    kit_test::typeText(v->searchField()->edit(), QStringLiteral("读书 \"清单\""));
    settle(v->setController());
    EXPECT_EQ(v->emptyText()->text(), QStringLiteral("未找到相关墨枢链"));
    ASSERT_TRUE(v->quickCreateButton()->isVisible());
    EXPECT_EQ(v->quickCreateButton()->settings().label, QStringLiteral("创建墨枢链\"读书 \"清单\"\""));
    window->click(v->quickCreateButton());
    // Creating clears the search and reads the list again. Both are awaited, since the new row
    // alone could also appear while the keyword is still set.
    waitFor([&] { return v->setController()->searchController()->text().isEmpty() && v->setController()->linkSets.size() == 1; });
    settle(v->setController());
    ASSERT_EQ(v->setController()->linkSets.size(), 1);
    EXPECT_EQ(v->setController()->linkSets.first().title, QStringLiteral("读书 \"清单\""));
    // Quick creation leaves the description unset; an empty string here would count as a value and
    // fail.
    EXPECT_FALSE(v->setController()->linkSets.first().description.has_value());
    // A first page under 500 leaves "no more" off; the end of the list asks once more.
    EXPECT_EQ(v->grid()->footerState(), QString());
    // This load asks for what follows the single row, finds nothing and thereby sets noMore, which
    // the footer shows as "end".
    test::run(v->setController()->loadMore());
    window->settle();
    EXPECT_EQ(v->grid()->footerState(), QStringLiteral("end"));
}

// Works on a controller without a view, so each load is started by the test and none by scrolling
// or layout.
TEST_F(ZorvLinkSetTest, AFailedPageOffersARetryAndScrollingBackTriesAgain) {
    FailingPagesController c;
    addSet(QStringLiteral("一"));
    test::run(c.refresh());
    c.fail = true;
    // The exception from queryPage does not come out of loadMore: it becomes loadState.error,
    // loading is switched off again, and the row already listed stays.
    test::run(c.loadMore());
    EXPECT_TRUE(c.loadState.error);
    EXPECT_FALSE(c.loadState.loading);
    EXPECT_EQ(c.linkSets.size(), 1);
    test::run(c.loadMore()); // no retry while the error shows
    EXPECT_TRUE(c.loadState.error);
    // Scrolling away only clears the error. The reading is left to the next loadMore, which runs
    // after fail has been switched off.
    c.onScrollUpdate(0, 500); // away from the end
    EXPECT_FALSE(c.loadState.error);
    c.fail = false;
    test::run(c.loadMore());
    EXPECT_TRUE(c.loadState.noMore);
    // The retry continues after the row already held; starting from the top again would list it
    // twice.
    EXPECT_EQ(c.linkSets.size(), 1);
}

TEST_F(ZorvLinkSetTest, TheDialogCreatesEditsAndDeletes) {
    // Pin, tags, counters and creation time all get values unlike those of a fresh collection, so
    // an edit that rebuilt the record from the dialog's two fields would be noticed below.
    const ZorvLinkSet pinned = [&] {
        ZorvLinkSet s;
        s.title = QStringLiteral("旧标题");
        s.top = true;
        s.tags = QStringLiteral("甲,乙");
        s.linkCount = 3;
        s.noteCount = 2;
        s.createTime = Moment::local(2023, 3, 3, 3, 3);
        return *test::run(links().createLinkSet(s));
    }();
    EXPECT_EQ(CreateEditZorvLinkSetController::validateTitle(QString()), QStringLiteral("请输入标题"));
    // Only an empty title is refused. Three blanks are a valid title and are stored further down.
    EXPECT_EQ(CreateEditZorvLinkSetController::validateTitle(QStringLiteral("   ")), std::nullopt);

    ZorvLinkSetView *v = open();
    ASSERT_TRUE(v);
    // Create: an empty title is refused on pressing; blanks pass.
    v->showCreateDialog();
    window->settle();
    auto *d = kit_test::shownInPopups<CreateEditZorvLinkSetDialog>(window->window);
    ASSERT_TRUE(d);
    // The refusal leaves the dialog open, so d can still be used for the second attempt.
    test::run(d->submit());
    EXPECT_EQ(d->titleField()->errorText(), QStringLiteral("请输入标题"));
    d->titleField()->setText(QStringLiteral("   "));
    test::run(d->submit());
    // The seeded collection and the one titled with blanks.
    waitFor([&] { return v->setController()->linkSets.size() == 2; });
    EXPECT_FALSE(kit_test::shownInPopups<CreateEditZorvLinkSetDialog>(window->window));

    // Edit keeps creation time, pin, tags and counters.
    v->showEditDialog(pinned);
    window->settle();
    // The create dialog has closed, so its pointer must not be used any more; d is looked up
    // afresh for the edit dialog.
    d = kit_test::shownInPopups<CreateEditZorvLinkSetDialog>(window->window);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleField()->text(), QStringLiteral("旧标题"));
    d->titleField()->setText(QStringLiteral("新标题 😀"));
    d->summaryField()->setPlainText(QStringLiteral("简介"));
    test::run(d->submit());
    // Read back from the store and not from the list, since the list could show the new title even
    // if the other fields had been lost in writing.
    const ZorvLinkSet edited = *test::run(links().queryLinkSet(pinned.uuid));
    EXPECT_EQ(edited.title, QStringLiteral("新标题 😀"));
    EXPECT_EQ(edited.description, QStringLiteral("简介"));
    EXPECT_EQ(edited.createTime, pinned.createTime);
    EXPECT_TRUE(edited.top);
    EXPECT_EQ(edited.tags, QStringLiteral("甲,乙"));
    EXPECT_EQ(edited.linkCount, 3);
    EXPECT_EQ(edited.noteCount, 2);

    // Delete asks first.
    fireAndForget(v->confirmDelete(edited));
    window->settle();
    auto *confirm = kit_test::shownInPopups<DesktopConfirmDialog>(window->window);
    ASSERT_TRUE(confirm);
    window->click(confirm->confirmButton());
    // The click only sets the deletion going, so the store is asked repeatedly until the row is
    // gone.
    waitFor([&] { return !test::run(links().queryLinkSet(pinned.uuid)).has_value(); });
    EXPECT_FALSE(test::run(links().queryLinkSet(pinned.uuid)).has_value());
}

TEST_F(ZorvLinkSetTest, ChoosingClosesTheDialogBeforeTheCallback) {
    addSet(QStringLiteral("要选的"));
    ZorvLinkSetView *v = open();
    ASSERT_TRUE(v);
    ASSERT_EQ(v->setController()->linkSets.size(), 1);
    // cardRect is in viewport coordinates, while clickAt takes a point in the window.
    window->clickAt(v->grid()->viewport()->mapTo(&window->window, v->grid()->cardRect(0).center()));
    waitFor([&] { return chosen.has_value(); });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->title, QStringLiteral("要选的"));
    EXPECT_TRUE(chooserGoneAtCallback);
}

TEST_F(ZorvLinkSetTest, AChooserClosedWhileItStoresOrDeletesLeavesTheStoreDone) {
    const ZorvLinkSet old = addSet(QStringLiteral("要删的"));
    // The order matters for the counts: the store starts with 1 collection, the first round
    // creates one and reaches 2, the second deletes the old one and is back at 1.
    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting);
        ZorvLinkSetView *v = open();
        ASSERT_TRUE(v);
        // A QPointer turns null when its object is destroyed, which lets the test see that the
        // controller is really gone.
        QPointer<ZorvLinkSetController> c = v->setController();
        ZorvLinkSet made;
        made.title = QStringLiteral("新的 📚");
        fireAndForget(deleting ? c->deleteLinkSet(old) : c->createLinkSet(made));
        // The chooser closes before the store answers.
        closeDesktopDialog(v);
        // Deferred deletions are carried out at once, so the chooser and its controller die while
        // the store operation is still pending. The rest of that operation has to finish without
        // touching them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(c);
        waitFor([&] { return storedSets().size() == (deleting ? 1 : 2); });
        window.reset();
    }
    const QList<ZorvLinkSet> left = storedSets();
    // The survivor is the collection made in the first round, so neither operation was dropped
    // when its chooser closed.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().title, QStringLiteral("新的 📚"));
}

TEST_F(ZorvLinkSetTest, EnterInTheTitleCreatesOneCollection) {
    ZorvLinkSetView *v = open();
    ASSERT_TRUE(v);
    v->showCreateDialog();
    window->settle();
    auto *d = kit_test::shownInPopups<CreateEditZorvLinkSetDialog>(window->window);
    ASSERT_TRUE(d);
    // The key presses go to the title field, so typing starts only when the dialog has given it
    // the keyboard.
    waitFor([&] { return d->titleField()->edit()->hasFocus(); });
    kit_test::typeText(d->titleField()->edit(), QStringLiteral("读书 Reading"));
    // Enter twice before the store answers.
    QTest::keyClick(d->titleField()->edit(), Qt::Key_Return);
    // The second Enter arrives while the first submission is still running and must be ignored;
    // otherwise the store would hold two collections of the same title.
    QTest::keyClick(d->titleField()->edit(), Qt::Key_Return);
    waitFor([&] { return v->setController()->linkSets.size() == 1 && !kit_test::shownInPopups<CreateEditZorvLinkSetDialog>(window->window); });
    // Leaves time for a second creation to reach the store. Counting at once could see 1 row just
    // before another one lands.
    test::pump(100ms);
    const QList<ZorvLinkSet> stored = storedSets();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().title, QStringLiteral("读书 Reading"));
    EXPECT_FALSE(kit_test::shownInPopups<CreateEditZorvLinkSetDialog>(window->window));
}

// What another device changes while the chooser is open (rows merged and announced as the sync
// receiver does) shows in it: a renamed collection, a new one, a deleted one gone. A collection
// deleted after the list was read cannot be chosen: the chooser says so, the caller gets
// nothing (so no node links to it) and the list is read again.
TEST_F(ZorvLinkSetTest, TheOpenChooserFollowsOtherDevicesAndADeletedCollectionCannotBeChosen) {
    const ZorvLinkSet kept = addSet(QStringLiteral("留下的"));
    const ZorvLinkSet renamed = addSet(QStringLiteral("要改名的"));
    const ZorvLinkSet removed = addSet(QStringLiteral("那边删的"));
    ZorvLinkSetView *v = open();
    ASSERT_TRUE(v);
    ZorvLinkSetController *c = v->setController();
    // Compared as a sorted list, because the test is about which collections are shown and not
    // about their order.
    auto titles = [&] {
        QStringList out;
        for (const ZorvLinkSet &s : c->linkSets)
            out << s.title.value_or(QString());
        out.sort();
        return out;
    };
    auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    ASSERT_EQ(titles(), sorted({QStringLiteral("留下的"), QStringLiteral("那边删的"), QStringLiteral("要改名的")}));

    ZorvLinkSet newName = renamed;
    newName.title = QStringLiteral("另一台设备改的名 😀");
    // Dated 30 seconds ahead, so the incoming row is clearly newer than the one stored a moment
    // ago.
    newName.updateTime = Moment::now().addSeconds(30);
    ZorvLinkSet gone = removed;
    // A deletion travels as an ordinary row with its deleted flag and time set, merged like the
    // rename and the new collection beside it.
    gone.deleted = true;
    gone.deleteTime = Moment::now().addSeconds(30);
    gone.updateTime = gone.deleteTime;
    ZorvLinkSet added;
    added.title = QStringLiteral("那边新建的");
    added.createTime = Moment::now();
    added.updateTime = added.createTime;
    test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("linkSet"), {newName.toJson(), gone.toJson(), added.toJson()});
    const QStringList expected = sorted({QStringLiteral("另一台设备改的名 😀"), QStringLiteral("留下的"), QStringLiteral("那边新建的")});
    waitFor([&] {
        window->settle();
        return titles() == expected;
    });
    ASSERT_EQ(titles(), expected);

    // Deleted here without a word to the open list (as a writer that announces nothing would).
    test::run(links().deleteLinkSet(kept.uuid));
    int at = -1;
    for (int i = 0; i < c->linkSets.size(); ++i)
        if (c->linkSets[i].uuid == kept.uuid)
            at = i;
    // The list must still contain the deleted collection at this point, or there would be no
    // outdated card to click.
    ASSERT_GE(at, 0);
    window->settle();
    window->clickAt(v->grid()->viewport()->mapTo(&window->window, v->grid()->cardRect(at).center()));
    QLabel *toast = nullptr;
    waitFor([&] {
        window->settle();
        toast = window->window.findChild<QLabel *>(QStringLiteral("RichTextToast"));
        return toast && !c->isFetching();
    });
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text(), QStringLiteral("该墨枢链已被删除"));
    // A callback that came late would still be caught by the check on chosen.
    test::pump(50ms);
    EXPECT_FALSE(chosen.has_value());
    // The same view as before: the chooser stayed open and was not closed and shown again.
    EXPECT_EQ(kit_test::shownInPopups<ZorvLinkSetView>(window->window), v);
    EXPECT_EQ(titles(), sorted({QStringLiteral("另一台设备改的名 😀"), QStringLiteral("那边新建的")}));
}

// The chooser by keys alone, in a 320 x 320 window: Tab from the search field reaches the cards,
// the arrows move between them, Enter or Space chooses one, Escape closes without a choice.
TEST_F(ZorvLinkSetTest, TheChooserWorksByKeysAloneInASmallWindow) {
    // Listed newest first these are "三", "二", "一", so one step down from the first card reaches
    // "二".
    addSet(QStringLiteral("一"), Moment::now().addSeconds(-20));
    addSet(QStringLiteral("二"), Moment::now().addSeconds(-10));
    addSet(QStringLiteral("三"), Moment::now());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        ZorvLinkSetView *v = open(nullptr, QSize(320, 320));
        ASSERT_TRUE(v);
        ASSERT_EQ(v->setController()->linkSets.size(), 3);
        EXPECT_TRUE(v->grid()->isVisible());
        EXPECT_GT(v->grid()->viewport()->height(), 0);
        EXPECT_LE(v->width(), 320);
        waitFor([&] { return v->searchField()->isAncestorOf(QApplication::focusWidget()); });
        if (key != Qt::Key_Escape) {
            // At most 8 steps, so a broken Tab order ends in the assertion below and not in an
            // endless loop.
            for (int i = 0; i < 8 && QApplication::focusWidget() != v->grid(); ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), v->grid());
            EXPECT_EQ(v->grid()->currentCard(), 0);
            QTest::keyClick(v->grid(), Qt::Key_Down); // one column at this width
            EXPECT_EQ(v->grid()->currentCard(), 1);
        }
        // In the Escape round no Tab was pressed, so the key goes to the search field; in the
        // other rounds it goes to the cards.
        QTest::keyClick(QApplication::focusWidget(), key);
        waitFor([&] { return !kit_test::shownInPopups<ZorvLinkSetView>(window->window); });
        EXPECT_FALSE(kit_test::shownInPopups<ZorvLinkSetView>(window->window));
        test::pump(20ms);
        if (key == Qt::Key_Escape) {
            EXPECT_FALSE(chosen.has_value());
        } else {
            ASSERT_TRUE(chosen.has_value());
            EXPECT_EQ(chosen->title, QStringLiteral("二"));
        }
        window.reset();
        CacheUtils::clearCache();
    }
}

// A card's menu opens by keys as by its "⋮": the menu key or Shift+F10 on the card the keyboard is
// on opens "编辑" and "删除" with the keyboard inside; Escape closes it and gives the keyboard back
// to the cards, and Enter runs the highlighted entry for that card.
TEST_F(ZorvLinkSetTest, ACardsMenuOpensByKeysForTheCardTheKeyboardIsOn) {
    addSet(QStringLiteral("一"), Moment::now().addSeconds(-20));
    addSet(QStringLiteral("二"), Moment::now().addSeconds(-10));
    ZorvLinkSetView *v = open(nullptr, QSize(320, 480));
    ASSERT_TRUE(v);
    waitFor([&] { return v->searchField()->isAncestorOf(QApplication::focusWidget()); });
    for (int i = 0; i < 8 && QApplication::focusWidget() != v->grid(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), v->grid());
    QTest::keyClick(v->grid(), Qt::Key_Down);
    ASSERT_EQ(v->grid()->currentCard(), 1);
    const QString second = v->setController()->linkSets.at(1).title.value_or(QString());
    // Looked up anew at each use, since every round opens its own menu and a kept pointer would
    // outlive it.
    const auto menu = [&] { return kit_test::shownInPopups<DesktopPopupMenuCard>(window->window); };
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        // An open menu is not enough: the keyboard must be on it or inside it, or the Escape sent
        // next would go to the cards.
        waitFor([&] { return menu() && (menu()->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == menu()); });
        ASSERT_TRUE(menu()) << "no menu opened";
        QStringList labels;
        for (const DesktopPopupMenuEntry &e : menu()->entries())
            labels << e.label;
        EXPECT_EQ(labels, (QStringList{QStringLiteral("编辑"), QStringLiteral("删除")}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        waitFor([&] { return !menu() && QApplication::focusWidget() == v->grid(); });
        EXPECT_FALSE(menu());
        EXPECT_EQ(QApplication::focusWidget(), v->grid()) << "the keyboard did not come back to the cards";
        EXPECT_EQ(v->grid()->currentCard(), 1);
    }
    // Enter highlights "编辑", a second Enter runs it: the edit dialog of the second card.
    QTest::keyClick(v->grid(), Qt::Key_Menu);
    waitFor([&] { return menu() != nullptr; });
    ASSERT_TRUE(menu());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    CreateEditZorvLinkSetDialog *d = nullptr;
    waitFor([&] { return (d = kit_test::shownInPopups<CreateEditZorvLinkSetDialog>(window->window)) != nullptr; });
    ASSERT_TRUE(d) << "Enter in the menu opened no edit dialog";
    bool named = false;
    // The second card is the older one, "一". A dialog opened for the first card would carry "二"
    // and leave named false.
    for (QLineEdit *e : d->findChildren<QLineEdit *>())
        named = named || e->text() == second;
    EXPECT_TRUE(named) << "the dialog is not the second card's";
}

namespace {

// The edit dialog writes its two fields over the collection as stored: what another device
// changed after the dialog opened (pinned it) stays, and a collection deleted meanwhile stays
// deleted; the dialog then closes with the notice. Enter in the title submits.
TEST_F(ZorvLinkSetTest, TheEditDialogKeepsWhatChangedElsewhereAndLeavesADeletedCollectionDeleted) {
    using test::outside::DocChangeBeforeNextWrite;
    using Change = DocChangeBeforeNextWrite::Change;
    // No chooser is opened here; the dialog is shown directly in a bare window that serves all
    // three rounds.
    window = std::make_unique<kit_test::KitWindow>(QSize(1000, 760));
    new ui::ToastOverlay(&window->window);
    for (const std::optional<Change> between : {std::optional<Change>(), std::optional<Change>(Change::pin),
                                                std::optional<Change>(Change::remove)}) {
        SCOPED_TRACE(between ? DocChangeBeforeNextWrite::name(*between) : "nothing between");
        ZorvLinkSet s;
        s.title = QStringLiteral("旧标题");
        s.tags = QStringLiteral("甲");
        s.linkCount = 3;
        const ZorvLinkSet read = *test::run(links().createLinkSet(s));
        // Stays empty while the dialog is open, then holds its result: true when the edit was
        // stored, false when the collection turned out to be deleted.
        std::optional<bool> closed;
        // The coroutine uses closed and read by reference, so the round must not end before the
        // dialog has; the wait for closed sees to that.
        std::function<QCoro::Task<>()> showing = [&]() -> QCoro::Task<> {
            closed = co_await CreateEditZorvLinkSetDialog::show(&window->window, read);
        };
        fireAndForget(showing);
        window->settle();
        auto *d = kit_test::shownInPopups<CreateEditZorvLinkSetDialog>(window->window);
        ASSERT_TRUE(d);
        std::optional<DocChangeBeforeNextWrite> change;
        if (between)
            change.emplace(spaceId, QStringLiteral("linkSet"), read.uuid, *between);
        d->titleField()->setText(QStringLiteral("新标题"));
        QTest::keyClick(d->titleField()->edit(), Qt::Key_Return);
        waitFor([&] { return closed.has_value(); });
        ASSERT_TRUE(closed.has_value());
        if (change) {
            // Without this the round could pass although the outside change never took place.
            EXPECT_TRUE(change->landed());
        }
        const std::optional<ZorvLinkSet> stored = test::run(links().queryLinkSet(read.uuid));
        // An empty optional equals neither change, so the round with nothing between takes the
        // path below.
        if (between == Change::remove) {
            EXPECT_EQ(closed, false);
            EXPECT_FALSE(stored) << "came back";
            QStringList toasts;
            for (QLabel *l : window->window.findChildren<QLabel *>(QStringLiteral("ShellToast")))
                toasts << l->text();
            EXPECT_TRUE(toasts.contains(ZorvLinkServiceImpl::linkSetDeletedNotice())) << toasts.join(u',').toStdString();
            continue;
        }
        EXPECT_EQ(closed, true);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->title, QStringLiteral("新标题"));
        EXPECT_EQ(stored->tags, QStringLiteral("甲"));
        EXPECT_EQ(stored->linkCount, 3);
        // True only in the round where the pin was set from outside. The dialog opened with an
        // unpinned copy, so writing that whole copy back would undo it.
        EXPECT_EQ(stored->top, between == Change::pin);
    }
}

} // namespace
