// The editor's shared small views with real widgets and pointer events: a move gesture that
// keeps its press from the view behind, the container that rebuilds on the modal notifier,
// measuring a view before it shows, and the dialog that a tap on its barrier leaves open.
#include "zorv_editor/editor/edit_listenable.h"
#include "zorv_editor/widgets/gesture_views.h"
#include "zorv_editor/widgets/mobile_dialog.h"
#include "zorv_ui/popup_overlay.h"

#include "testsupport/test_support.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zorv::editor;
namespace ui = zorv::ui;

namespace {

// Counts the presses that reach it.
class PressCounter : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    // Accepting the event ends its way up the parents, so a press is counted once, at the first of
    // these widgets it reaches.
    void mousePressEvent(QMouseEvent *event) override {
        ++presses;
        event->accept();
    }
};

// Delivers the event at once, before returning, so the results can be checked on the next line.
// The point is in the target's own coordinates. The button is the one that caused the event, so it
// is NoButton for a move; held is the state afterwards, so a press includes its button and a
// release does not.
void sendMouse(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

TEST(MoveGestureWidget, ClaimsThePrimaryPressAndReportsEachMoveWhileHeld) {
    PressCounter behind;
    behind.resize(200, 200);
    std::vector<QPointF> moves;
    // The gesture is a child of the counter. Qt passes a mouse press that a widget ignores on to
    // its parent, so the counter shows whether the gesture kept the press. The parent also deletes
    // the gesture.
    auto *gesture = new MoveGestureWidget([&](QMouseEvent &, QPointF delta) { moves.push_back(delta); }, &behind);
    gesture->setGeometry(50, 50, 40, 40);
    behind.show();
    // A move before any press reports nothing.
    sendMouse(gesture, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(moves.empty());
    // The secondary button is not the gesture's: the press goes on to the view behind.
    sendMouse(gesture, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(behind.presses, 1);
    EXPECT_FALSE(gesture->isHeld());
    sendMouse(gesture, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::RightButton, Qt::NoButton);
    // The primary press stays with the gesture; each move gives the step since the last one.
    sendMouse(gesture, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    // Still 1 from the secondary press, so the primary press did not reach the parent.
    EXPECT_EQ(behind.presses, 1);
    EXPECT_TRUE(gesture->isHeld());
    sendMouse(gesture, QEvent::MouseMove, QPoint(15, 7), Qt::NoButton, Qt::LeftButton);
    sendMouse(gesture, QEvent::MouseMove, QPoint(11, 7), Qt::NoButton, Qt::LeftButton);
    sendMouse(gesture, QEvent::MouseButtonRelease, QPoint(11, 7), Qt::LeftButton, Qt::NoButton);
    sendMouse(gesture, QEvent::MouseMove, QPoint(30, 30), Qt::NoButton, Qt::NoButton);
    // From (10,10) to (15,7) is (5,-3), and from there to (11,7) is (-4,0); a distance measured
    // from the press would have given (1,-3) for the second. The move to (30,30) comes after the
    // release and adds nothing.
    EXPECT_EQ(moves, (std::vector<QPointF>{QPointF(5, -3), QPointF(-4, 0)}));
    EXPECT_FALSE(gesture->isHeld());
}

// The callback deletes the widget while that widget is still handling the move, so the handler
// must not touch its own members once the callback returns.
TEST(MoveGestureWidget, AMoveThatRemovesTheGestureEndsQuietly) {
    QWidget parent;
    // Declared before the widget is made so that the callback can refer to it; the callback reads
    // it only when a move arrives, after the assignment. It turns null by itself when the widget
    // is deleted.
    QPointer<MoveGestureWidget> gesture;
    int calls = 0;
    gesture = new MoveGestureWidget([&](QMouseEvent &, QPointF) {
        ++calls;
        delete gesture.data();
    }, &parent);
    gesture->resize(20, 20);
    sendMouse(gesture, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    sendMouse(gesture, QEvent::MouseMove, QPoint(9, 5), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(gesture.isNull());
}

TEST(ModalContainer, RebuildsOnEachNotificationAndStopsListeningWhenItGoes) {
    ModalController modal;
    int made = 0;
    QPointer<QWidget> first;
    // The builder gets the parent for its content and counts its own runs, which lets the test
    // compare them with the container's count and see that none happen after the container is
    // gone.
    auto container = std::make_unique<ModalContainer>(modal, [&](QWidget *parent) {
        ++made;
        // The number in the text tells which build a label came from, so "内容 3" further down can
        // only be the third one.
        auto *label = new QLabel(QStringLiteral("内容 %1").arg(made), parent);
        // A notification from inside the content (its own button) rebuilds it too.
        auto *button = new QPushButton(QStringLiteral("刷新"), label);
        // The connection ends with the button, which goes with its label. The notifier is captured
        // by reference and is declared before the container, so it outlives the content.
        QObject::connect(button, &QPushButton::clicked, [&modal] { modal.notifyListeners(); });
        return label;
    }, QStringLiteral("modalContainer"));
    EXPECT_EQ(container->objectName(), QStringLiteral("modalContainer"));
    EXPECT_EQ(container->builds(), 1);
    first = container->content();
    ASSERT_TRUE(first);
    modal.notifyListeners();
    EXPECT_EQ(container->builds(), 2);
    EXPECT_NE(container->content(), first.data());
    // The old content goes once its events are done.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // The clicked button is part of the content being replaced. Its deletion has to wait until the
    // click has been handled, or the button would be destroyed inside its own event.
    QTest::mouseClick(container->content()->findChild<QPushButton *>(), Qt::LeftButton);
    EXPECT_EQ(container->builds(), 3);
    EXPECT_EQ(static_cast<QLabel *>(container->content())->text(), QStringLiteral("内容 3"));
    // Deferred deletions normally wait for the event loop, which this test does not run, so they
    // are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    container.reset();
    // With the container destroyed, this must reach no listener; the count of 3 shows that the
    // builder did not run again.
    modal.notifyListeners();
    EXPECT_EQ(made, 3);
}

TEST(CalcWidgetSize, TheSizeWithinTheMaximumBeforeTheViewShows) {
    struct Case {
        const char *name;
        QString text;
        bool wrap;
        QSizeF maximum;
    };
    // Repeated so that the text on one line is far wider than the limits of 120 and 100 used
    // below.
    const QString longLine = QStringLiteral("一个很长的公式说明 with words that wrap at a narrow width ").repeated(4);
    const Case cases[] = {
        {"a short label takes its own size", QStringLiteral("x²"), false, QSizeF(400, 400)},
        {"a wrapping text narrower than itself grows taller", longLine, true, QSizeF(120, 2000)},
        {"a wide text is cut to the maximum width", longLine, false, QSizeF(100, 50)},
        {"no room at all", QStringLiteral("x"), false, QSizeF(0, 0)},
    };
    for (const Case &c : cases) {
        QLabel label(c.text);
        label.setWordWrap(c.wrap);
        // The label's own preference, taken before the measurement so that the call cannot
        // influence what it is compared with.
        const QSize hint = label.sizeHint();
        const QSizeF size = calcWidgetSize(&label, c.maximum);
        EXPECT_FALSE(label.isVisible()) << c.name;
        EXPECT_LE(size.width(), c.maximum.width()) << c.name;
        EXPECT_LE(size.height(), c.maximum.height()) << c.name;
        // Bounding takes the smaller value in each direction, so it leaves the hint unchanged only
        // if the hint fits both ways. Only such a label must get exactly its own size; a text that
        // is cut is checked against the limits alone.
        if (QSizeF(hint).boundedTo(c.maximum) == QSizeF(hint) && !c.wrap) {
            EXPECT_EQ(size, QSizeF(hint)) << c.name;
        }
        if (c.wrap) {
            // 120 is the maximum width of the one wrapping case, so another wrapping case with a
            // different width would need this number changed. A height above two lines shows that
            // the text really wrapped.
            EXPECT_EQ(size.width(), 120) << c.name;
            EXPECT_GT(size.height(), label.fontMetrics().height() * 2) << c.name;
        }
    }
    // A null view gives the default size, which in Qt is invalid (-1 by -1) and not 0 by 0.
    EXPECT_EQ(calcWidgetSize(nullptr, QSizeF(10, 10)), QSizeF());
}

TEST(MobileDialog, ATapOnTheBarrierLeavesItOpenAndItCompletesWithItsValue) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    // The builder hands out the function that closes the dialog; a copy is kept here so that the
    // test can end the dialog from outside.
    DialogClose close;
    QPointer<QWidget> card;
    std::optional<QVariant> result;
    auto running = zorv::test::spawnTask([&]() -> QCoro::Task<> {
        // The coroutine waits here until the dialog is closed, so the result stays empty for as
        // long as the dialog is open.
        const QVariant value = co_await showMobileDialog([&](DialogClose c) {
            close = c;
            card = new QLabel(QStringLiteral("确认"));
            card->setFixedSize(200, 100);
            return card.data();
        }, &window);
        result = value;
    });
    QCoreApplication::processEvents();
    ui::PopupOverlay *overlay = ui::PopupOverlay::find(&window);
    ASSERT_NE(overlay, nullptr);
    // Has to hold before the first popup is taken from the list below.
    ASSERT_EQ(overlay->popups().size(), 1);
    ui::PopupWindowWidget *popup = overlay->popups().first();
    EXPECT_TRUE(popup->isModal());
    // A tap on the dark barrier, far from the card.
    const QPoint corner(5, 5);
    QTest::mouseClick(popup, Qt::LeftButton, {}, corner);
    QCoreApplication::processEvents();
    EXPECT_TRUE(popup->isOpen());
    EXPECT_FALSE(result);
    // Lightness runs from 0 to 255. The pixel is read where the tap was made, so it also shows
    // that the tap landed on the barrier.
    EXPECT_LT(window.grab().toImage().pixelColor(corner).lightness(), 140) << "the barrier darkens the window";
    close(QStringLiteral("好的"));
    close(QStringLiteral("twice")); // only the first counts
    // Waits for the coroutine to take up the value after the close, and does not assume that it
    // has already run on.
    EXPECT_TRUE(zorv::test::waitUntil([&] { return result.has_value(); }));
    // The first value stands, so the second call to close must neither replace it nor complete the
    // dialog again.
    EXPECT_EQ(result->toString(), QStringLiteral("好的"));
}
