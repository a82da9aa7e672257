/*
 * Checks how controllers and the views that follow them are tied together: the order of the hooks,
 * the handover to another controller, and the end of either side. TraceController and LabelView
 * write their hooks into one list, so a single comparison shows the order across both. LabelView
 * also shows its controller's label, which tells a test which controller it follows. Listeners are
 * called at once, but a view's rebuild waits for the event loop, so tests pump before they look at
 * the text. Several cases delete a controller, view or notifier early and check what the survivors
 * still do.
 */
#include "testsupport/test_support.h"
#include "zorv_ui/mvc_view.h"
#include "zorv_ui/zorv_edit_mobile_toolbar_controller.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::ui;

namespace {

// Records every hook it sees.
class TraceController : public MvcContextController, public MvcMixin {
public:
    QStringList trace;
    // Starts as true, so the false expected later can only come from onInit having run while the
    // view was inactive.
    bool activeInOnInit = true;
    MvcController *replacedBy = nullptr;
    MvcController *previousSeen = nullptr;
    QString label = QStringLiteral("a");

    // The entry is added before the base call, so a hook that the base runs from here would stand
    // after it in the list.
    void onInitState(QWidget *c, MvcView *v) override {
        trace << QStringLiteral("onInitState");
        MvcContextController::onInitState(c, v);
    }
    void onInit(QWidget *, MvcView *) override {
        trace << QStringLiteral("onInit");
        activeInOnInit = isActive;
    }
    void didChangeDependencies() override {
        MvcContextController::didChangeDependencies();
        trace << QStringLiteral("didChangeDependencies");
    }
    void onReplace(QWidget *, MvcController *previous) override {
        trace << QStringLiteral("onReplace");
        previousSeen = previous;
    }
    void onDispose() override {
        trace << QStringLiteral("onDispose");
        MvcContextController::onDispose();
    }
};

class LabelView : public MvcView {
public:
    using MvcView::MvcView;
    QLabel *label = nullptr;
    QStringList *trace = nullptr;

protected:
    void onInitState() override {
        if (auto *c = dynamic_cast<TraceController *>(controller()))
            c->trace << QStringLiteral("view.onInitState");
    }
    // Runs again at each rebuild. The label is made once and then only gets new text; a new one
    // each time would pile up children.
    void build() override {
        if (!label)
            label = new QLabel(this);
        // The cast gives null for another controller type and for no controller at all, and the
        // text then stays as it was.
        if (auto *c = dynamic_cast<TraceController *>(controller()))
            label->setText(c->label);
    }
};

class Counter : public ChangeNotifier {};

} // namespace

TEST(MvcView, HooksRunInOrderAndIsActiveFollowsTheView) {
    TraceController controller;
    // Lives on the heap so that the test can delete it while the controller is still there to be
    // inspected.
    auto *view = new LabelView(&controller);
    view->show();
    EXPECT_EQ(controller.trace, (QStringList{QStringLiteral("view.onInitState"), QStringLiteral("onInitState"),
                                             QStringLiteral("onInit"), QStringLiteral("didChangeDependencies")}));
    EXPECT_FALSE(controller.activeInOnInit); // onInit runs before the dependency pass
    EXPECT_TRUE(controller.isActive);
    EXPECT_EQ(controller.context, view);
    EXPECT_EQ(view->label->text(), QStringLiteral("a"));

    controller.label = QStringLiteral("b");
    controller.updateView();
    controller.updateView(); // coalesced into one rebuild
    // Taken after both updateView calls and before the pump. The expected + 1 therefore shows that
    // neither call rebuilt on the spot and that the two share one rebuild.
    const int builds = view->buildCount();
    test::pump();
    EXPECT_EQ(view->buildCount(), builds + 1);
    EXPECT_EQ(view->label->text(), QStringLiteral("b"));

    delete view;
    EXPECT_FALSE(controller.isActive);
    EXPECT_EQ(controller.trace.last(), QStringLiteral("onDispose"));
    EXPECT_NO_THROW(controller.updateView()); // rebuilds nothing
    EXPECT_EQ(controller.context.data(), nullptr); // the view is gone with its widget
}

TEST(MvcView, SameControllerAgainDetachesItsSubscriptionsAndReplacesWithItself) {
    TraceController controller;
    LabelView view(&controller);
    view.mount();
    Counter child;
    int calls = 0;
    controller.listen(&child, [&] { ++calls; });
    child.notifyListeners();
    EXPECT_EQ(calls, 1);
    // Setting the same controller again is not ignored: what it subscribed to through listen is
    // dropped, so the second notification leaves the count at 1.
    view.setController(&controller);
    child.notifyListeners();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(controller.previousSeen, &controller);
}

TEST(MvcView, NewControllerTakesOverStateAndTheViewSubscription) {
    TraceController first, second;
    LabelView view(&first);
    view.mount();
    // Set on the first controller only, so finding it on the second shows that the loading state
    // was carried over.
    first.setIsLoading(true);
    second.label = QStringLiteral("second");
    view.setController(&second);
    EXPECT_TRUE(second.isActive);
    EXPECT_TRUE(second.isLoading());
    EXPECT_EQ(second.context, &view);
    EXPECT_EQ(second.previousSeen, &first);
    test::pump();
    EXPECT_EQ(view.label->text(), QStringLiteral("second"));
    // Read after the pump, so the rebuild caused by the handover is already counted and any
    // further one would come from the old controller.
    const int builds = view.buildCount();
    first.updateView(); // the old controller no longer rebuilds the view
    test::pump();
    EXPECT_EQ(view.buildCount(), builds);
}

TEST(MvcController, LoadingResetsTheFlagAndNotifiesTwiceEvenWhenTheJobThrows) {
    MvcController controller;
    int notifications = 0;
    controller.addListener([&] { ++notifications; });
    test::LogCapture log;
    const auto failed = test::run(controller.loading<int>([]() -> QCoro::Task<int> {
        throw std::runtime_error("job failed");
        // Never reached, but it makes the lambda a coroutine. Without it the throw would happen in
        // the call itself and not inside the task.
        co_return 0;
    }));
    EXPECT_FALSE(failed.has_value());
    EXPECT_FALSE(controller.isLoading());
    // One notification when the flag goes on and one when it goes off; the failure must not lose
    // the second.
    EXPECT_EQ(notifications, 2);
    EXPECT_TRUE(log.contains(QStringLiteral("job failed")));

    bool loadingInside = false;
    const auto ok = test::run(controller.loading<int>([&]() -> QCoro::Task<int> {
        loadingInside = controller.isLoading();
        co_return 5;
    }));
    EXPECT_EQ(ok, 5);
    EXPECT_TRUE(loadingInside);
    EXPECT_EQ(notifications, 4);
}

// A page closed mid-load deletes its controller: loading must not touch it afterwards.
TEST(MvcController, LoadingEndsQuietlyWhenTheControllerDiesDuringTheJob) {
    auto *plain = new MvcController;
    // The job deletes the very controller whose loading awaits it. What runs after the job may
    // therefore not touch the controller's members, and the result is false.
    EXPECT_FALSE(test::run(plain->loading([&]() -> QCoro::Task<> {
        delete plain;
        co_return;
    })));
    auto *typed = new MvcController;
    // The job does return 5, yet the result is empty because the controller is gone by then.
    EXPECT_FALSE(test::run(typed->loading<int>([&]() -> QCoro::Task<int> {
        delete typed;
        co_return 5;
    })).has_value());
}

// The phone toolbar's controller is a plain controller a view can follow.
TEST(MvcController, TheEditorsPhoneToolbarControllerNotifiesItsView) {
    ZorvEditMobileToolbarController controller;
    int notified = 0;
    controller.addListener([&] { ++notified; });
    // No pump is needed, as updateView calls its listeners directly.
    controller.updateView();
    EXPECT_EQ(notified, 1);
}

TEST(MvcController, UpdateViewSwallowsListenerErrors) {
    MvcController controller;
    controller.addListener([] { throw std::runtime_error("listener"); });
    test::LogCapture log;
    EXPECT_NO_THROW(controller.updateView());
    EXPECT_TRUE(log.contains(QStringLiteral("listener")));
}

TEST(FindController, FindsTheNearestEnclosingViewOfTheWantedType) {
    TraceController outerController;
    MvcController innerController;
    // The widgets form a chain from outer through inner to leaf, and outer deletes the rest. The
    // controllers are declared first, so they outlive the views.
    MvcView outer(&outerController);
    auto *inner = new MvcView(&innerController, &outer);
    auto *leaf = new QWidget(inner);
    EXPECT_EQ(findController(leaf), &innerController);
    // The inner view is nearer, but its controller is not of the wanted type, so the search goes
    // on outwards.
    EXPECT_EQ(findController<TraceController>(leaf), &outerController);
    EXPECT_EQ(findController(inner), &outerController); // never the view's own controller
    EXPECT_EQ(findController(&outer), nullptr);
}

TEST(MvcView, BuilderReturningNothingShowsAnEmptyContainer) {
    MvcController controller;
    MvcView view(&controller, nullptr, [](QWidget *) -> QWidget * { return nullptr; });
    view.mount();
    const auto children = view.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // One direct child without children of its own: the view puts in a container even though the
    // builder gave none.
    ASSERT_EQ(children.size(), 1);
    EXPECT_TRUE(children.first()->findChildren<QWidget *>().isEmpty());
}

// The subscription cases below read freed memory without the lifetime checks;
// AddressSanitizer or valgrind reports them even when the test passes.
TEST(MvcController, ListenSurvivesTheNotifierDyingFirst) {
    MvcController controller;
    int calls = 0;
    auto *first = new Counter;
    Counter second;
    controller.listen(first, [&] { ++calls; });
    controller.listen(&second, [&] { ++calls; });
    // The subscription is still recorded in the controller at this point, so clearListen has to
    // notice that one of its two notifiers no longer exists.
    delete first;
    EXPECT_NO_THROW(controller.clearListen()); // touches only the live notifier
    EXPECT_EQ(controller.listenCount(), 0u);
    EXPECT_FALSE(second.hasListeners());

    // Cleared subscriptions are forgotten: a notifier deleted after the clear
    // is not reached again by onDispose.
    auto *third = new Counter;
    controller.listen(third, [&] { ++calls; });
    controller.clearListen();
    delete third;
    controller.onDispose();
    EXPECT_EQ(calls, 0);
}

TEST(MvcController, DestroyedControllerLeavesNoListenerBehind) {
    Counter child;
    int calls = 0;
    auto *controller = new MvcController;
    // The listener calls into the controller. If it stayed registered after the delete, the next
    // notification would use freed memory, so the controller's end has to remove it.
    controller->listen(&child, [&calls, controller] {
        ++calls;
        controller->updateView();
    });
    child.notifyListeners();
    delete controller;
    EXPECT_FALSE(child.hasListeners());
    child.notifyListeners();
    EXPECT_EQ(calls, 1);
}

TEST(ChangeNotifier, ListenerMayDestroyTheNotifier) {
    auto *notifier = new Counter;
    int later = 0;
    // Destroys the notifier in the middle of its own notifyListeners. The loop has to see that and
    // stop, so the listener added second is not called.
    notifier->addListener([&] { delete notifier; });
    notifier->addListener([&] { ++later; });
    notifier->notifyListeners();
    EXPECT_EQ(later, 0);
}

TEST(MvcView, NewControllerAfterTheOldOneWasDeletedStartsAfresh) {
    auto *first = new TraceController;
    TraceController second;
    second.label = QStringLiteral("second");
    LabelView view(first);
    view.mount();
    // The view is still mounted and loses its controller without being told, so there is no state
    // to hand over at the next setController.
    delete first;
    view.setController(&second);
    // No onReplace here, unlike a handover between two living controllers. The view's own
    // onInitState is missing too, since it ran at mounting, before this controller arrived.
    EXPECT_EQ(second.trace, (QStringList{QStringLiteral("onInitState"), QStringLiteral("onInit"),
                                         QStringLiteral("didChangeDependencies")}));
    EXPECT_TRUE(second.isActive);
    EXPECT_EQ(second.context, &view);
    test::pump();
    EXPECT_EQ(view.label->text(), QStringLiteral("second"));
    second.label = QStringLiteral("again");
    second.updateView(); // the view listens to its new controller
    test::pump();
    EXPECT_EQ(view.label->text(), QStringLiteral("again"));
    // The view's destructor follows at the end of the test, so the view has to bear being disposed
    // of before it.
    view.dispose();
    EXPECT_FALSE(second.isActive);
}

TEST(MvcView, ControllerDeletedBeforeMountingOrDisposal) {
    auto *early = new MvcController;
    auto *unmounted = new MvcView(early);
    // The controller goes before the view was ever mounted, so mount() must cope with having none.
    delete early;
    EXPECT_NO_THROW(unmounted->mount());
    delete unmounted;

    auto *late = new MvcController;
    {
        MvcView view(late);
        view.mount();
        delete late;
        QEvent fontChange(QEvent::FontChange);
        // sendEvent delivers at once, so the view handles the font change while its controller is
        // already gone.
        QCoreApplication::sendEvent(&view, &fontChange);
    } // disposal finds no controller
}
