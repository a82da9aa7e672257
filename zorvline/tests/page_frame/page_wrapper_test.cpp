// The page wrapper: auth routes, the status-bar controller's ownership, the chat
// pane's remembered width, and the pinned view with Escape, replacement and no wrapper.
#include "page_frame_fixtures.h"
#include "kit/desktop/desktop_button.h"
#include "kit/layout/global_tab_view.h"
#include "kit/layout/split_row.h"
#include "kit/slots/shell_view_slots.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/pinned_view.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorv_ui/split_layout.h"

#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::kit_test;
using namespace zorv::page_frame_test;

namespace {
// A status-bar controller that counts its end.
class CountingStatusController : public ui::MvcController {
public:
    // Points at a counter in the test, which has to outlive the controller. That matters for a
    // controller that ends later than the call that replaced it.
    int *disposed;
    explicit CountingStatusController(int *counter) : disposed(counter) {}
    // Counts first and then runs the base class's own ending, so the controller still ends as a
    // normal one does. The count shows the ending; the QPointers in the test show the deletion.
    void onDispose() override {
        ++*disposed;
        ui::MvcController::onDispose();
    }
};

// Builds a wrapper with a real title bar and a label as its body. A null controller is the case in
// which the wrapper makes its own through the status-bar slot; a given one stays with the caller.
DesktopPageWrapper *wrapperAt(QWidget *parent, const QString &location, ui::MvcController *controller = nullptr) {
    ZorvAppBar::Settings bar;
    bar.location = location;
    bar.backRoute = QStringLiteral("/note");
    DesktopPageWrapper::Settings s;
    s.appBar = new ZorvAppBar(bar);
    s.body = new QLabel(QStringLiteral("正文 body"));
    s.location = location;
    s.statusBarController = controller;
    s.breadcrumbTitles = {QStringLiteral("笔记"), QStringLiteral("本周")};
    auto *w = new DesktopPageWrapper(s, parent);
    // No layout manages the wrapper, so it gets the parent's size by hand. The explicit show is
    // needed because a child added to a visible parent stays hidden.
    w->setGeometry(parent->rect());
    w->show();
    return w;
}
} // namespace

TEST(DesktopPageWrapper, AuthRoutesHaveNeitherStatusBarNorBackground) {
    RecordedMoves moves;
    KitWindow w(QSize(900, 600));
    // frame is the opposite of an auth route. Only the exact path counts: /login has no frame,
    // while /login/extra gets one like /note.
    const struct {
        const char *location;
        bool frame;
    } cases[] = {{"/login", false}, {"/verify", false}, {"/login/extra", true}, {"/note", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location);
        // The wrapper is destroyed at the end of each round, before the next one is built in the
        // same window.
        std::unique_ptr<DesktopPageWrapper> wrapper(wrapperAt(&w.window, QString::fromLatin1(c.location)));
        EXPECT_EQ(wrapper->isAuth(), !c.frame);
        EXPECT_EQ(wrapper->statusBar() != nullptr, c.frame);
        EXPECT_EQ(wrapper->background() != nullptr, c.frame);
        EXPECT_EQ(DesktopPageWrapper::of(wrapper->body()), wrapper.get());
    }
    // The lookup goes from a widget to the wrapper around it. The window lies outside the wrappers
    // it holds, so it has none.
    EXPECT_EQ(DesktopPageWrapper::of(&w.window), nullptr);
}

TEST(DesktopPageWrapper, OwnsOnlyTheControllerItMade) {
    RecordedMoves moves;
    KitWindow w(QSize(900, 600));
    int ownDisposed = 0, givenDisposed = 0;
    DesktopPageWrapper::StatusBarSlot slot;
    // The factory refers to a local counter but is kept in a static slot, so the slot is emptied
    // at the end of the test.
    slot.makeController = [&] { return new CountingStatusController(&ownDisposed); };
    DesktopPageWrapper::setStatusBarSlot(slot);

    // Made by the wrapper: ended with it.
    auto *owning = wrapperAt(&w.window, QStringLiteral("/note"));
    EXPECT_TRUE(owning->ownsStatusBarController());
    // A QPointer turns null when its object is deleted, so the test can ask about the controller
    // after the wrapper is gone.
    QPointer<ui::MvcController> own = owning->statusBarController();
    delete owning;
    EXPECT_EQ(ownDisposed, 1);
    EXPECT_FALSE(own);

    // Given by the page: alive after the wrapper.
    auto *given = new CountingStatusController(&givenDisposed);
    auto *borrowing = wrapperAt(&w.window, QStringLiteral("/note"), given);
    EXPECT_FALSE(borrowing->ownsStatusBarController());
    delete borrowing;
    EXPECT_EQ(givenDisposed, 0);

    // Owned, then given on a rebuild: the owned one ends after the frame, not inside the update.
    auto *switching = wrapperAt(&w.window, QStringLiteral("/note"));
    QPointer<ui::MvcController> replaced = switching->statusBarController();
    // Ownership changes at once, but the old controller is still alive and the count stays at 1
    // from the first wrapper. Code that is still using it during the update does not lose it.
    switching->setStatusBarController(given);
    EXPECT_EQ(switching->statusBarController(), given);
    EXPECT_FALSE(switching->ownsStatusBarController());
    EXPECT_TRUE(replaced);
    EXPECT_EQ(ownDisposed, 1);
    // The old controller goes once the event loop has turned. The count then moves from 1 to 2:
    // the first wrapper's controller and this one.
    ASSERT_TRUE(test::waitUntil([&] { return !replaced; }));
    EXPECT_EQ(ownDisposed, 2);
    switching->setStatusBarController(given); // unchanged: nothing happens
    delete switching;
    EXPECT_EQ(givenDisposed, 0);
    delete given;
    DesktopPageWrapper::setStatusBarSlot({});
}

TEST(DesktopPageWrapper, TheChatPaneKeepsItsWidthAcrossPages) {
    RecordedMoves moves;
    KitWindow w(QSize(1200, 700));
    // Both widths are static and outlast a wrapper. They are cleared here so that an earlier test
    // cannot open the panel, and again at the end for the tests that follow.
    DesktopPageWrapper::rememberedPanelWidth.reset(); // as after a restart
    DesktopPageWrapper::rememberedRestoreWidth.reset();
    // Has to be set before the wrapper is built, as the presence of a chat view decides whether
    // there is a split at all.
    ShellViewSlots::aiChatView = [](QWidget *) { return new QLabel(QStringLiteral("AI 对话")); };
    auto *first = wrapperAt(&w.window, QStringLiteral("/note"));
    ASSERT_TRUE(first->splitLayout());
    w.settle();
    EXPECT_EQ(first->splitLayoutController()->position, 0); // closed at first
    // Its view is made when it first opens.
    EXPECT_FALSE(first->chatPane()->findChild<QLabel *>());
    // Closed, the handle at the right edge says how it opens; the divider of the open panel does not.
    EXPECT_EQ(first->splitLayout()->splitter()->toolTip(), QStringLiteral("拖动或点击打开 AI 助手"));
    // Opens the panel through the controller, without a drag. The new width is stored in the
    // static value, and the chat view is made on this first opening.
    first->splitLayoutController()->updatePosition(480);
    w.settle();
    // An empty optional does not equal 480, so this also holds that a width was stored.
    EXPECT_EQ(DesktopPageWrapper::rememberedPanelWidth, 480);
    QLabel *chat = first->chatPane()->findChild<QLabel *>();
    ASSERT_TRUE(chat);
    EXPECT_TRUE(chat->isVisible());
    EXPECT_EQ(chat->size(), first->chatPane()->size());
    EXPECT_EQ(first->splitLayout()->splitter()->toolTip(), QString());
    delete first;

    // A different route, to show that the width belongs to the wrappers in common and not to one
    // page.
    auto *second = wrapperAt(&w.window, QStringLiteral("/doc"));
    w.settle();
    EXPECT_EQ(second->splitLayoutController()->position, 480);
    // Open on the page before: made with the frame.
    ASSERT_TRUE(second->chatPane()->findChild<QLabel *>());
    EXPECT_TRUE(second->chatPane()->findChild<QLabel *>()->isVisible());
    // The remembered 480 is also in the split's own settings, with the chat pane as the primary
    // side at the right.
    EXPECT_EQ(second->splitLayout()->settings().primarySize, 480);
    EXPECT_EQ(second->splitLayout()->settings().primaryPosition, ui::PrimaryPosition::right);
    delete second;

    // Without a chat view there is no split at all.
    ShellViewSlots::aiChatView = {};
    auto *plain = wrapperAt(&w.window, QStringLiteral("/note"));
    EXPECT_FALSE(plain->splitLayout());
    EXPECT_FALSE(plain->chatPane());
    delete plain;
    DesktopPageWrapper::rememberedPanelWidth.reset();
    DesktopPageWrapper::rememberedRestoreWidth.reset();
}

TEST(PinnedView, ShowEscapeReplaceAndNothingOutsideAWrapper) {
    RecordedMoves moves;
    KitWindow w(QSize(900, 600));
    auto *wrapper = wrapperAt(&w.window, QStringLiteral("/note"));
    w.settle();
    QWidget *inside = wrapper->body();
    int changes = 0;
    // Counts the changes of the pinned view: the first show, the replacement and the Escape make
    // the 3 expected below.
    QObject::connect(wrapper, &DesktopPageWrapper::pinnedViewChanged, [&] { ++changes; });
    EXPECT_FALSE(PinnedView::isShown(inside));

    PinnedView::show(inside, [](QWidget *) { return new QLabel(QStringLiteral("终端列表 一")); });
    w.settle();
    EXPECT_TRUE(PinnedView::isShown(inside));
    ASSERT_TRUE(wrapper->pinnedView()->container());
    // The cast holds because the builders in this test return a QLabel.
    EXPECT_EQ(static_cast<QLabel *>(wrapper->pinnedView()->container()->child())->text(), QStringLiteral("终端列表 一"));
    EXPECT_TRUE(wrapper->pinnedView()->isVisible());

    // A second builder replaces the content.
    PinnedView::show(inside, [](QWidget *) { return new QLabel(QStringLiteral("终端列表 二")); });
    w.settle();
    EXPECT_EQ(static_cast<QLabel *>(wrapper->pinnedView()->container()->child())->text(), QStringLiteral("终端列表 二"));

    // Escape reaches the pinned view (it took the focus) and hides it; the back button is "arrow-left" again.
    ASSERT_TRUE(test::waitUntil([&] { return wrapper->pinnedView()->hasFocus() || QApplication::focusWidget() == wrapper->pinnedView(); }));
    QTest::keyClick(wrapper->pinnedView(), Qt::Key_Escape);
    EXPECT_FALSE(PinnedView::isShown(inside));
    EXPECT_EQ(wrapper->appBar()->backButton()->toolTip(), QStringLiteral("返回"));
    EXPECT_EQ(changes, 3);

    // The round close button hides too.
    PinnedView::show(inside, [](QWidget *) { return new QLabel(QStringLiteral("终端列表")); });
    w.settle();
    w.click(wrapper->pinnedView()->container()->closeButton());
    EXPECT_FALSE(PinnedView::isShown(inside));

    // Outside a wrapper nothing happens.
    QWidget outside;
    // With no wrapper around the widget there is nowhere to show the view. The hide below has to
    // be just as harmless with nothing shown.
    PinnedView::show(&outside, [](QWidget *) { return new QLabel(QStringLiteral("x")); });
    EXPECT_FALSE(PinnedView::isShown(&outside));
    PinnedView::hide(&outside);
    delete wrapper;
}

TEST(GlobalTabView, ARecreatedViewShowsItsCachedTabThenAnimatesToTheInitialIndex) {
    // Controllers are cached by key for the whole process, so one left by another test would be
    // picked up here under the same key.
    GlobalTabView::resetForTests();
    QWidget root;
    auto *provider = new GlobalTickerProvider(new QWidget, &root);
    QList<int> seenAtBuild;
    auto builder = [&](QWidget *, GlobalTabController *c) -> QWidget * {
        // Notes the index at the moment the content is built, which tells the tab shown first from
        // the one the view moves to afterwards.
        seenAtBuild.append(c->index());
        return new QLabel(QStringLiteral("tabs"));
    };
    auto *first = new GlobalTabView({QStringLiteral("global_tab"), 3, 0, builder}, provider->child());
    GlobalTabController *controller = first->controller();
    // The controller belongs to the provider and not to the view, which is why it is still there
    // after the first view is deleted.
    EXPECT_EQ(controller->parent(), provider);
    controller->setIndex(2);
    delete first;

    // The initial index 1 differs from the cached 2 on purpose: the content is built at 2 and the
    // controller then moves to 1, so both stages can be seen.
    auto *second = new GlobalTabView({QStringLiteral("global_tab"), 3, 1, builder}, provider->child());
    EXPECT_EQ(second->controller(), controller); // the same controller, kept by key
    EXPECT_EQ(seenAtBuild.last(), 2);             // the cached tab first
    ASSERT_TRUE(test::waitUntil([&] { return controller->index() == 1; }));
    EXPECT_EQ(controller->previousIndex(), 2);
    // The index can already read 1 while the animation is still running, so its end is awaited
    // separately.
    EXPECT_TRUE(test::waitUntil([&] { return !controller->indexIsChanging(); }));
    delete second;

    // Another length makes a new controller in the slot; no key is the empty slot.
    auto *other = new GlobalTabView({QStringLiteral("global_tab"), 4, 0, builder}, provider->child());
    EXPECT_NE(other->controller(), controller);
    EXPECT_EQ(GlobalTabView::cachedController(QStringLiteral("global_tab")), other->controller());
    // Has no parent, and so no provider above it, yet it still gets a controller.
    auto *unkeyed = new GlobalTabView({QString(), 2, 0, builder}, nullptr);
    EXPECT_EQ(GlobalTabView::cachedController(QString()), unkeyed->controller());
    delete unkeyed;
    delete other;
    GlobalTabView::resetForTests();
}

TEST(SplitRow, GapsAreTheSpacingAndNeverBelowOne) {
    KitWindow w(QSize(600, 200));
    // Spacings of 1 and more are kept as they are. 0, 0.5 and -4 all end at 1, so a gap box does
    // not vanish.
    const struct {
        double spacing;
        int gap;
    } cases[] = {{8, 8}, {1, 1}, {0, 1}, {0.5, 1}, {-4, 1}, {13, 13}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spacing);
        auto *a = new QLabel(QStringLiteral("A")), *b = new QLabel(QStringLiteral("乙"));
        auto *row = new SplitRow({a, b}, c.spacing, SplitMainAxisSize::min, &w.window);
        row->show();
        w.settle();
        ASSERT_EQ(row->gapBoxes().size(), 1);
        // Measured between the labels themselves: from one past the last pixel of the first to the
        // left edge of the second. A label at 0 that is 10 wide, followed by one at 18, gives 8.
        EXPECT_EQ(b->x() - (a->x() + a->width()), c.gap);
        EXPECT_EQ(row->gapBoxes().first()->height(), 16);
        delete row;
    }
    // Gaps lie between neighbours, so there is one fewer than there are children: none for a
    // single child, none for an empty row and 2 for the column of three below.
    auto *single = new SplitRow({new QLabel(QStringLiteral("A"))}, 8, SplitMainAxisSize::min, &w.window);
    EXPECT_TRUE(single->gapBoxes().isEmpty());
    delete single;
    auto *none = new SplitRow({}, 8);
    EXPECT_TRUE(none->gapBoxes().isEmpty());
    delete none;
    auto *column = new SplitColumn({new QLabel(QStringLiteral("1")), new QLabel(QStringLiteral("2")), new QLabel(QStringLiteral("3"))}, 6);
    ASSERT_EQ(column->gapBoxes().size(), 2);
    // The column is not shown and has no laid-out geometry to measure, so the limit set on the gap
    // box is read. In a column the spacing bounds the height.
    EXPECT_EQ(column->gapBoxes().first()->maximumHeight(), 6);
    delete column;
}
