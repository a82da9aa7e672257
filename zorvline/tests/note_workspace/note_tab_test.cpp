// The open-note tab strip: widths, opening and closing, the context menu, dragging,
// deleted tabs, bringing the active tab into view, and the page's close handling.
#include "note_page_fixture.h"

#include "../desktop_kit/kit_test_window.h"
#include "kit/desktop/desktop_menu.h"
#include "zorv_ui/scroll_controller.h"

#include <QMouseEvent>
#include <QTest>

using namespace zorv;
using namespace zorv::notepage;
using namespace std::chrono_literals;

namespace {
// Joins each tab's id with its orderIndex in list order, so one comparison covers both the place
// and the stored index: "b:0" in second place is a tab whose index was never renumbered.
QStringList tabOrder(const QList<NoteTab> &tabs) {
    QStringList out;
    for (const NoteTab &t : tabs)
        out << t.noteId + u':' + QString::number(t.orderIndex);
    return out;
}

// A strip of its own over the space's tab service, in a real window.
struct TabStrip {
    // Declared first because the constructor hands this window to the controller and the view as
    // their parent; the strip itself deletes neither.
    kit_test::KitWindow window{QSize(900, 200)};
    NoteTabController *controller;
    NoteTabView *view;
    explicit TabStrip(NoteTabServiceImpl &service, int width = 600) {
        controller = new NoteTabController(service, &window.window);
        view = new NoteTabView(controller, &window.window);
        // The width is what the strip can show at once, and so decides when it has to scroll. It
        // should stay within the window's 900.
        view->setGeometry(0, 0, width, NoteTabView::kHeight);
        view->show();
        settle();
    }
    void settle() {
        for (int i = 0; i < 4; ++i)
            window.settle();
    }
    // The id must belong to a tab in the strip, as the rectangle is dereferenced unchecked.
    QPoint centreOf(const QString &id) const { return view->tabRect(id)->center().toPoint(); }
    // Sends straight to the view and returns when the view has handled the event; the position is
    // in the view's own coordinates. The last argument is the set of buttons still down after the
    // event, which is why a release passes none.
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    }
    void click(QPoint at) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        settle();
    }
};
} // namespace

TEST_F(NotePageTest, TabWidthsFollowTheTitle) {
    // A fixed pixel size keeps the measured widths independent of the desktop's default font size.
    QFont base = QApplication::font();
    base.setPixelSize(12);
    struct Case {
        QString title;
        double width; // 0: between the bounds
    };
    // The two short titles fall below the lower bound and are widened to 112, and the long one is
    // held at 240. The last lies between them, where the exact width depends on the installed
    // font.
    const Case cases[] = {{QStringLiteral("短"), 112},
                          {QStringLiteral("Hi"), 112},
                          {QStringLiteral("一个非常非常长的笔记标题，用来看看页签会不会被截断并显示省略号"), 240},
                          {QStringLiteral("Weekly planning notes"), 0}};
    for (const Case &c : cases) {
        const double w = NoteTabView::measureTabWidth(c.title, base);
        if (c.width > 0)
            EXPECT_EQ(w, c.width) << c.title.toStdString();
        else
            EXPECT_TRUE(w > 112 && w < 240) << w;
    }
    // The strip lays the tabs side by side with those widths; the long title is cut.
    storeTabs({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("b"));
    // storeTabs() gives titles of its own, so the ones to measure are set before the strip is
    // built.
    tabService().updateTabTitle(QStringLiteral("a"), cases[0].title);
    tabService().updateTabTitle(QStringLiteral("b"), cases[2].title);
    TabStrip strip(tabService());
    EXPECT_EQ(strip.view->height(), NoteTabView::kHeight);
    const auto a = strip.controller->metricsFor(QStringLiteral("a"));
    const auto b = strip.controller->metricsFor(QStringLiteral("b"));
    ASSERT_TRUE(a && b);
    // The first tab takes 0 to 112 and the second 112 to 352, which fits the strip's 600, so no
    // scrolling is involved.
    EXPECT_EQ(a->left, 0);
    EXPECT_EQ(a->width, 112);
    EXPECT_EQ(b->left, 112);
    EXPECT_EQ(b->width, 240);
    // The second tab is the active one, and an active title is drawn bold.
    const QFont bold = strip.view->titleFontFor(tabService().tabs()[1], true);
    EXPECT_EQ(bold.weight(), QFont::Bold);
    // The title has the tab's 240 less the chrome around it; an advance beyond that means it
    // cannot be drawn whole.
    EXPECT_GT(QFontMetricsF(bold).horizontalAdvance(cases[2].title), 240 - NoteTabView::kTabChrome);
}

TEST_F(NotePageTest, OpeningSwitchingAndClosingTabs) {
    TabStrip strip(tabService());
    NoteTabController *c = strip.controller;
    QStringList changed;
    c->onTabChanged = [&](const QString &id) { changed << id; };
    c->openNote(QStringLiteral("a"), QStringLiteral("A"));
    c->openNote(QStringLiteral("b"), QStringLiteral("B"));
    c->openNote(QStringLiteral("c"), QStringLiteral("C"));
    // An empty id opens no tab, which the list of three below confirms.
    c->openNote(QString(), QStringLiteral("nothing"));
    // Opening an open note keeps its place, takes the title and activates it.
    c->openNote(QStringLiteral("a"), QStringLiteral("A2"));
    // Opening does not number the tabs: each keeps orderIndex 0, and their order is their place in
    // the list.
    EXPECT_EQ(tabOrder(c->tabs()), (QStringList{"a:0", "b:0", "c:0"}));
    EXPECT_EQ(c->tabs()[0].title, QStringLiteral("A2"));
    EXPECT_EQ(c->activeNoteId(), QStringLiteral("a"));
    // A tap picks the tab and tells the page; picking without the callback does not.
    strip.settle();
    strip.click(strip.centreOf(QStringLiteral("b")));
    EXPECT_EQ(changed, QStringList{QStringLiteral("b")});
    EXPECT_EQ(c->activeNoteId(), QStringLiteral("b"));
    // Neither of these two calls may reach the page: the first activates silently, the second
    // names a tab that is not there and leaves the active one alone.
    c->switchTabWithoutCallback(QStringLiteral("c"));
    c->switchTab(QStringLiteral("missing"));
    EXPECT_EQ(changed, QStringList{QStringLiteral("b")});
    EXPECT_EQ(c->activeNoteId(), QStringLiteral("c"));
    // Closing the active tab makes the last tab active, not a neighbour.
    c->switchTabWithoutCallback(QStringLiteral("a"));
    c->closeTab(QStringLiteral("a"));
    EXPECT_EQ(c->activeNoteId(), QStringLiteral("c"));
    // Without a close callback the close button does nothing; with one it reaches the page.
    strip.settle();
    strip.click(strip.view->closeButtonRect(QStringLiteral("b"))->center().toPoint());
    EXPECT_EQ(c->tabs().size(), 2);
    QStringList closed;
    // The callback only records the id and closes nothing, so removing the tab is left to whoever
    // handles it.
    c->onCloseTab = [&](QWidget *, QString id) -> QCoro::Task<> {
        closed << id;
        co_return;
    };
    strip.click(strip.view->closeButtonRect(QStringLiteral("b"))->center().toPoint());
    EXPECT_EQ(closed, QStringList{QStringLiteral("b")});
}

TEST_F(NotePageTest, ContextMenuEntriesByPosition) {
    struct Case {
        int index, count;
        QStringList values;
    };
    // "Left" needs a tab before the clicked one, "right" needs one after it, and "others" needs at
    // least two tabs. Index 1 of 3 meets all of these and gets four entries; a lone tab gets only
    // "close".
    const Case cases[] = {{0, 1, {"close"}},
                          {0, 3, {"close", "close_right", "close_others"}},
                          {1, 3, {"close", "close_left", "close_right", "close_others"}},
                          {2, 3, {"close", "close_left", "close_others"}}};
    const QMap<QString, QString> labels = {{"close", "关闭当前笔记"},
                                           {"close_left", "关闭左侧笔记"},
                                           {"close_right", "关闭右侧笔记"},
                                           {"close_others", "关闭其它笔记"}};
    for (const Case &c : cases) {
        QStringList values, shown;
        for (const auto &e : NoteTabView::contextMenuEntries(c.index, c.count)) {
            values << e.value.toString();
            shown << e.label;
        }
        EXPECT_EQ(values, c.values) << c.index << "/" << c.count;
        for (int i = 0; i < values.size(); ++i)
            EXPECT_EQ(shown[i], labels[values[i]]);
    }
    // The strip opens it at the pointer on a secondary click, at least 168 wide.
    storeTabs({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, QStringLiteral("a"));
    TabStrip strip(tabService());
    // The press alone opens the menu; no release is sent.
    strip.send(QEvent::MouseButtonPress, strip.centreOf(QStringLiteral("b")), Qt::RightButton, Qt::RightButton);
    strip.settle();
    auto *card = kit_test::shownInPopups<DesktopPopupMenuCard>(strip.window.window);
    ASSERT_TRUE(card);
    EXPECT_GE(card->width(), 168);
    // b is index 1 of 3, so its menu has all four entries.
    ASSERT_EQ(card->rows().size(), 4);
    // "关闭右侧笔记" without a page closes through the service.
    strip.window.click(card->rows()[2]);
    strip.settle();
    EXPECT_EQ(tabOrder(tabService().tabs()), (QStringList{"a:0", "b:0"}));
}

TEST_F(NotePageTest, DraggingTheFirstTabToTheEnd) {
    storeTabs({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, QStringLiteral("a"));
    TabStrip strip(tabService(), 800);
    const QPoint from = strip.centreOf(QStringLiteral("a"));
    // Three tabs of at most 240 each end by 720, so a point 60 past the last one is at most 780
    // and still inside the strip's 800.
    const QPoint to(strip.view->tabRect(QStringLiteral("c"))->right() + 60, from.y());
    strip.send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // A move of 10 pixels with the button held, still well inside the first tab, before the long
    // move to the end.
    strip.send(QEvent::MouseMove, from + QPoint(10, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(strip.view->draggedNoteId(), QStringLiteral("a")); // moving starts the drag at once
    strip.send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    strip.send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    strip.settle();
    EXPECT_FALSE(strip.view->draggedNoteId());
    // Unlike opening, a drop renumbers the tabs, so each orderIndex now matches the tab's place.
    EXPECT_EQ(tabOrder(tabService().tabs()), (QStringList{"b:0", "c:1", "a:2"}));
    EXPECT_EQ(tabService().activeNoteId(), QStringLiteral("a")); // a drag is no tap
    // The service's own rule: newIndex counts before the removal.
    strip.controller->reorderTabs(2, 0);
    EXPECT_EQ(tabOrder(tabService().tabs()), (QStringList{"a:0", "b:1", "c:2"}));
}

TEST_F(NotePageTest, DeletedTabIsStruckThroughAndCannotBePicked) {
    storeTabs({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("a"));
    TabStrip strip(tabService());
    strip.controller->markNoteAsDeleted(QStringLiteral("b"));
    // Marking an id that has no tab must leave the list as it is.
    strip.controller->markNoteAsDeleted(QStringLiteral("missing"));
    strip.settle();
    // Taken after the marking, since this is a copy and would not see a later change.
    const NoteTab b = tabService().tabs()[1];
    ASSERT_TRUE(b.isDeleted);
    EXPECT_TRUE(strip.view->titleFontFor(b, false).strikeOut());
    EXPECT_EQ(strip.view->foregroundFor(b, false), currentDesktopTheme().error);
    // The deleted mark decides the icon; the next two tabs show what live ones get.
    EXPECT_EQ(NoteTabView::iconFor(b), QStringLiteral("circle-alert"));
    // No note is stored for these two, so the icon can only come from the tab's own fields, here
    // its title.
    EXPECT_EQ(NoteTabView::iconFor(NoteTab{"m", "思维导图 1", 0, false}), QStringLiteral("network"));
    EXPECT_EQ(NoteTabView::iconFor(NoteTab{"d", "日记", 0, false}), QStringLiteral("file-text"));
    // Marks are kept in memory until the next change of the list.
    EXPECT_FALSE(configService().readConfig<QString>(NoteTabServiceImpl::tabListKey(spaceId))->contains("\"isDeleted\":true"));
    QStringList changed, closed;
    strip.controller->onTabChanged = [&](const QString &id) { changed << id; };
    strip.controller->onCloseTab = [&](QWidget *, QString id) -> QCoro::Task<> {
        closed << id;
        co_return;
    };
    // A tap on a deleted tab neither activates it nor tells the page, so the page never navigates
    // to a note that is gone.
    strip.click(strip.centreOf(QStringLiteral("b")));
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(tabService().activeNoteId(), QStringLiteral("a"));
    // The close button has to keep working on a deleted tab, as it is the way to get rid of it.
    strip.click(strip.view->closeButtonRect(QStringLiteral("b"))->center().toPoint());
    EXPECT_EQ(closed, QStringList{QStringLiteral("b")});
}

TEST_F(NotePageTest, ActiveTabIsCentredWhenOutOfView) {
    QStringList ids;
    // Pads to two digits, giving n00 to n11. Twelve tabs of at least 112 make 1344, far more than
    // the 500 shown, so the strip can scroll.
    for (int i = 0; i < 12; ++i)
        ids << QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0'));
    storeTabs(ids, ids.first());
    TabStrip strip(tabService(), 500);
    ui::ScrollController *scroll = strip.controller->scrollController();
    EXPECT_EQ(scroll->offset(), 0);
    // A tab fully in view does not move the strip.
    strip.controller->switchTab(ids[1]);
    strip.settle();
    EXPECT_EQ(scroll->offset(), 0);
    EXPECT_FALSE(scroll->isAnimating());
    // One out of view is centred, animated over 300 ms.
    strip.controller->switchTab(ids[9]);
    // The scroll may begin only after a later layout pass, so its start is waited for before
    // anything is measured.
    ASSERT_TRUE(test::waitUntil([&] { return scroll->isAnimating(); }, 1s));
    const auto m = *strip.controller->metricsFor(ids[9]);
    // Puts the tab's centre at the middle of the 500. If all tabs were 112 wide, the tenth would
    // start at 1008 and the target would be 1008 - 194 = 814, below the largest offset of 1344 -
    // 500 = 844, so the end of the strip does not limit it.
    const double target = m.left - (500 - m.width) / 2;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(test::waitUntil([&] { return !scroll->isAnimating(); }, 2s));
    // The clock starts when the animation is already seen running, so part of the 300 ms has
    // passed; hence the lower limit of 200.
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_NEAR(scroll->offset(), target, 0.5);
    // The request is dropped once it has been carried out; one left behind could scroll the strip
    // again later.
    EXPECT_FALSE(strip.controller->pendingScrollNoteId());
    // The offset is remembered for the next strip of the run.
    EXPECT_NEAR(tabService().tabScrollOffset.value_or(-1), target, 0.5);
    // A second controller on the same service, without a view: onInit() has to restore the offset
    // by itself. Nothing else ends its life cycle here, so onDispose() is called by hand.
    NoteTabController next(tabService());
    next.onInit(nullptr, nullptr);
    EXPECT_NEAR(next.scrollController()->offset(), target, 0.5);
    next.onDispose();
}

TEST_F(NotePageTest, TabsComeBackFromTheStore) {
    {
        // The inner scope destroys this strip before the store under it is closed.
        TabStrip strip(tabService());
        strip.controller->openNote(QStringLiteral("a"), QStringLiteral("甲"));
        strip.controller->openNote(QStringLiteral("b"), QStringLiteral("乙"));
        // b was opened last, so finding a active afterwards shows that the active id is stored on
        // its own and not derived from the list.
        strip.controller->switchTabWithoutCallback(QStringLiteral("a"));
    }
    // The store is closed and opened again from its folder, as at a restart.
    configService().resetForTests();
    test::run(configService().init(configDir.path()));
    // Compared as text, which pins the field names, their order and the compact form in which a
    // list is stored.
    EXPECT_EQ(configService().readConfig<QString>(NoteTabServiceImpl::tabListKey(spaceId)),
              QStringLiteral(R"([{"noteId":"a","title":"甲","orderIndex":0,"isDeleted":false},)"
                             R"({"noteId":"b","title":"乙","orderIndex":0,"isDeleted":false}])"));
    EXPECT_EQ(configService().readConfig<QString>(NoteTabServiceImpl::activeTabKey(spaceId)), QStringLiteral("a"));
    TabStrip again(tabService());
    EXPECT_EQ(tabOrder(again.controller->tabs()), (QStringList{"a:0", "b:0"}));
    EXPECT_EQ(again.controller->activeNoteId(), QStringLiteral("a"));
}

// ------------------------------------------------------------ the page's close handling

namespace {
// active and closed are indexes into tabs, and so is expected unless it is "/note".
struct ClosePageCase {
    const char *name;
    QStringList tabs;
    int active;
    int closed;
    QString expected; // the location afterwards: "/note", or the index of the note shown
};
} // namespace

TEST_F(NotePageTest, ClosingATabMovesThePage) {
    // Closing the active tab shows the last one left: of A, B and C, closing C leads to B (1) and
    // closing B leads to C (2). Closing an inactive tab changes nothing on screen, and closing the
    // only tab leads to "/note".
    const ClosePageCase cases[] = {
        {"only tab", {"A"}, 0, 0, "/note"},
        {"last of several, active", {"A", "B", "C"}, 2, 2, "1"},
        {"middle, active", {"A", "B", "C"}, 1, 1, "2"},
        // The note being edited stays when another tab is closed.
        {"inactive", {"A", "B", "C"}, 0, 1, "0"},
        {"inactive last", {"A", "B", "C"}, 1, 2, "1"},
    };
    for (const ClosePageCase &c : cases) {
        // Each case stores notes of its own, so no uuid, cached editor or history entry is shared
        // with the case before.
        QStringList ids;
        for (const QString &t : c.tabs)
            ids << addNote(QStringLiteral("笔记 ") + t);
        // The tabs are in place before the page opens, so the page finds its note already in the
        // strip.
        storeTabs(ids, ids[c.active]);
        show(QStringLiteral("/note/detail/") + ids[c.active]);
        ASSERT_TRUE(waitForStage(QStringLiteral("editor"))) << c.name;
        const QString closing = ids[c.closed];
        // Not awaited: closing navigates the page, which needs the event loop, so the outcome is
        // watched through the location instead.
        fireAndForget(controller()->tabController()->closeTabWithContext(page(), closing));
        const QString expected = c.expected == u"/note" ? QStringLiteral("/note") : QStringLiteral("/note/detail/") + ids[c.expected.toInt()];
        ASSERT_TRUE(test::waitUntil([&] { settle(); return location() == expected; }, 3s))
            << c.name << ": " << location().toStdString();
        EXPECT_FALSE(tabService().contains(closing)) << c.name;
        if (c.expected == u"/note") {
            EXPECT_TRUE(waitForStage(QStringLiteral("empty")));
        } else {
            ASSERT_TRUE(waitForStage(QStringLiteral("editor"))) << c.name;
            EXPECT_EQ(tabService().activeNoteId(), ids[c.expected.toInt()]) << c.name;
        }
        // A closed note must not stay in the route history, where it could be visited again.
        EXPECT_FALSE(GlobalRouteHistoryService::instance().getPageItem(QStringLiteral("/note/detail/") + closing)) << c.name;
        // The router and page serve all cases, so the strip is emptied and the page sent back to
        // "/note" before the next one.
        storeTabs({}, std::nullopt);
        router->go(QStringLiteral("/note"));
        settle();
    }
}

TEST_F(NotePageTest, BulkClosesGiveEveryTabThePagesCloseHandling) {
    struct Case {
        const char *name;
        QString value;
        // clicked is the index of the tab whose menu is used and active the one on screen; left
        // lists the indexes that remain, as text.
        int clicked;
        int active;
        int shownAfter; // -1: "/note"
        QStringList left;
    };
    // In the first case the menu of 1 closes 0, 2 and 3. The active 3 is among them, so the page
    // moves to 1, the one tab left. In the fourth the menu of 2 closes 0 and 1, and the active 3
    // stays on screen.
    const Case cases[] = {
        // The active note is among those closed: the page moves on, nothing of it stays.
        {"others, active closed", "close_others", 1, 3, 1, {"1"}},
        {"right, active closed", "close_right", 0, 2, 0, {"0"}},
        {"left, active closed", "close_left", 3, 0, 3, {"3"}},
        // The active note stays: it remains on screen.
        {"left, active kept", "close_left", 2, 3, 3, {"2", "3"}},
        {"right, active kept", "close_right", 1, 0, 0, {"0", "1"}},
    };
    for (const Case &c : cases) {
        QStringList ids;
        for (int i = 0; i < 4; ++i)
            ids << addNote(QStringLiteral("批量 %1").arg(i));
        storeTabs(ids, ids[0]);
        // Visit every note once, so that the history holds each.
        for (int i = 0; i < 4; ++i) {
            show(QStringLiteral("/note/detail/") + ids[i]);
            ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
        }
        // Goes back to the case's active note, since the loop above ends on the last one.
        show(QStringLiteral("/note/detail/") + ids[c.active]);
        ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
        // The fake view's text is "editor:rich:" followed by the uuid, so everything from the
        // third field on is the uuid. Reading it as a property needs no cast to the label type.
        ASSERT_EQ(page()->editorView()->property("text").toString().section(u':', 2), ids[c.active]);
        fireAndForget(controller()->tabController()->closeTabsFromMenu(page()->tabView(), c.value, c.clicked));
        const QString expected = QStringLiteral("/note/detail/") + ids[c.shownAfter];
        ASSERT_TRUE(test::waitUntil([&] { settle(); return location() == expected; }, 3s)) << c.name << ": " << location().toStdString();
        ASSERT_TRUE(waitForStage(QStringLiteral("editor"))) << c.name;
        // The location alone would not prove that the editor was swapped, so the view's own text
        // is checked as well.
        EXPECT_EQ(page()->editorView()->property("text").toString().section(u':', 2), ids[c.shownAfter]) << c.name;
        QStringList left;
        // Turns uuids back into indexes, so the strip can be compared with the table.
        for (const NoteTab &t : tabService().tabs())
            left << QString::number(ids.indexOf(t.noteId));
        EXPECT_EQ(left, c.left) << c.name;
        EXPECT_EQ(tabService().activeNoteId(), ids[c.shownAfter]) << c.name;
        for (int i = 0; i < 4; ++i) {
            // Only the closed notes are checked below: both their cached editor and their history
            // entry must be gone, not just the tab.
            if (c.left.contains(QString::number(i)))
                continue;
            EXPECT_FALSE(controller()->cachedController(ids[i])) << c.name << " " << i;
            EXPECT_FALSE(GlobalRouteHistoryService::instance().getPageItem(QStringLiteral("/note/detail/") + ids[i])) << c.name << " " << i;
        }
        storeTabs({}, std::nullopt);
        router->go(QStringLiteral("/note"));
        settle();
    }
}
