// The dialog frame, the spacing row, the mini icon button and the draggable.
#include "testsupport/test_support.h"
#include "zorv_ui/custom_alert_dialog.h"
#include "zorv_ui/mini_icon_button.h"
#include "zorv_ui/multi_platform_draggable.h"
#include "zorv_ui/spacing_row.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::ui;
using namespace std::chrono_literals;

namespace {

// Checks the dialog, the spacing row, the icon button and the draggable by building them, showing
// most of them in real windows, and comparing geometry or callback counts with hand-computed
// values. RenameDialog keeps pointers to the parts it passes to the dialog, so a test can look at
// the parts and the frame side by side. The drag tests send mouse events straight to the
// draggable. A started drag runs its own event loop inside the call that began it, so its ending
// has to be scheduled beforehand.
struct RenameDialog {
    QLabel *title = new QLabel(QStringLiteral("重命名"));
    QLineEdit *field = new QLineEdit;
    QPushButton *cancel = new QPushButton(QStringLiteral("取消"));
    QPushButton *confirm = new QPushButton(QStringLiteral("确定"));
    // Not deleted by this struct: a test either deletes it or places it in a window that then owns
    // it.
    CustomAlertDialog *dialog;

    explicit RenameDialog(double textScale = 1.0) {
        field->setPlaceholderText(QStringLiteral("请输入文档名称"));
        dialog = new CustomAlertDialog({title, field, {cancel, confirm}, textScale});
    }
};

// The box must already have a layout, because the pointer is dereferenced unchecked.
QMargins marginsOf(QWidget *box) { return box->layout()->contentsMargins(); }

// `buttons` is the state after the event, so a release passes NoButton while a move during a press
// passes LeftButton.
void sendMouse(QWidget *w, QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
    // Qt reports no causing button for a move; the held ones appear only in `buttons`.
    QMouseEvent e(type, local, w->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Ends a platform drag that is running (its own event loop) by pressing Escape.
void endDragSoon(QWindow *window) {
    // The timer fires inside the drag's nested loop. With the window as its context, it is dropped
    // if the window is destroyed first.
    QTimer::singleShot(60, window, [window] { QTest::keyClick(window, Qt::Key_Escape); });
}

} // namespace

TEST(CustomAlertDialog, InsetScaleFollowsTheTextScale) {
    struct Case {
        double textScale, s;
    };
    // The cases fit a straight line from 1 at scale 1 down to 1/3 at scale 2, flat on both sides:
    // 1.5 gives 1 - 0.5 · 2/3 = 2/3.
    for (const Case c : {Case{0.5, 1.0}, Case{1.0, 1.0}, Case{1.5, 2.0 / 3.0}, Case{2.0, 1.0 / 3.0}, Case{3.0, 1.0 / 3.0}})
        EXPECT_DOUBLE_EQ(CustomAlertDialog::insetScale(c.textScale), c.s) << c.textScale;
    // The title's and content's side insets at 24·s; the content's top and bottom and the
    // actions' insets stay.
    struct Insets {
        double textScale;
        int side;
    };
    // 24 · 2/3 = 16 and 24 · 1/3 = 8.
    for (const Insets c : {Insets{1.0, 24}, Insets{1.5, 16}, Insets{2.0, 8}}) {
        RenameDialog r(c.textScale);
        EXPECT_EQ(marginsOf(r.dialog->titleBox()), QMargins(c.side, c.side, c.side, 0)) << c.textScale;
        EXPECT_EQ(marginsOf(r.dialog->contentBox()), QMargins(c.side, 16, c.side, 24)) << c.textScale;
        // The actions' insets belong to the layout around the bar, not to the bar itself.
        EXPECT_EQ(marginsOf(r.dialog->actionsBar()->parentWidget()), QMargins(24, 0, 24, 24));
        // It has no parent here, so nothing else would free it.
        delete r.dialog;
    }
}

TEST(CustomAlertDialog, TheCardSitsInsideTheInsetsAtLeast280Wide) {
    struct Case {
        QSize frame;
        int minWidth, maxWidth;
    };
    // The side insets take 2 · 40 = 80: 1200 leaves 1120, 400 leaves 320, and 300 leaves 220,
    // where equal bounds pin the exact width.
    const std::vector<Case> cases = {
        {QSize(1200, 800), 280, 1120},
        {QSize(400, 300), 280, 320},
        {QSize(300, 400), 220, 220}, // narrower than 280 with its insets: the insets win
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame.width());
        RenameDialog r;
        QWidget window;
        r.dialog->setParent(&window);
        window.resize(c.frame);
        // The window has no layout, so the dialog must be given its size by hand.
        r.dialog->setGeometry(QRect(QPoint(0, 0), c.frame));
        window.show();
        test::pump(10ms);
        const QRect card = r.dialog->cardRect();
        const QRect area = QRect(QPoint(0, 0), c.frame).marginsRemoved(QMargins(40, 24, 40, 24));
        EXPECT_TRUE(area.contains(card)) << card.x() << "," << card.y() << " " << card.width() << "x" << card.height();
        EXPECT_GE(card.width(), c.minWidth);
        EXPECT_LE(card.width(), c.maxWidth);
        // One pixel of tolerance, because QRect::center() works in integers and rounds when a size
        // is even.
        EXPECT_NEAR(card.center().x(), area.center().x(), 1); // centred
        EXPECT_NEAR(card.center().y(), area.center().y(), 1);
    }
}

TEST(CustomAlertDialog, TheRenameDialogShowsItsTextsAndFocusesTheField) {
    RenameDialog r;
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(r.dialog);
    window.resize(800, 600);
    window.show();
    window.activateWindow(); // on X the window server gives the focus
    QApplication::setActiveWindow(&window);
    // A widget reports focus only while its window is active, so the focus and typing checks below
    // mean nothing unless this holds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    test::pump(20ms);
    EXPECT_EQ(r.title->text(), QStringLiteral("重命名"));
    EXPECT_EQ(r.field->placeholderText(), QStringLiteral("请输入文档名称"));
    EXPECT_TRUE(r.field->hasFocus());
    // The title and content take their sections' text styles.
    EXPECT_EQ(r.title->font().pixelSize(), 24);
    EXPECT_EQ(r.field->font().pixelSize(), 14);
    // The actions end-aligned in one row, 8 apart, cancel before confirm.
    QWidget *bar = r.dialog->actionsBar();
    // QRect::right() is the last column inside the rectangle, one less than left + width, hence
    // the + 1 before the gap of 8.
    EXPECT_EQ(r.cancel->geometry().right() + 1 + 8, r.confirm->geometry().left());
    EXPECT_EQ(r.confirm->geometry().right(), bar->width() - 1);
    EXPECT_EQ(r.cancel->y(), r.confirm->y());
    // The card's right edge keeps the actions' inset of 24.
    EXPECT_EQ(r.confirm->mapTo(r.dialog->card(), QPoint(r.confirm->width(), 0)).x(), r.dialog->card()->width() - 24);
    // Typing goes straight into the field.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Plan B"));
    EXPECT_EQ(r.field->text(), QStringLiteral("Plan B"));
}

TEST(CustomAlertDialog, ActionsThatDoNotFitWrapToLinesAlignedToTheEnd) {
    QList<QWidget *> buttons;
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(QStringLiteral("按钮"));
        // A fixed size makes the wrapping independent of the font and the style.
        b->setFixedSize(120, 30);
        buttons << b;
    }
    CustomAlertDialog dialog({new QLabel(QStringLiteral("标题")), new QLabel(QStringLiteral("内容")), buttons});
    // The extra 80 is the frame's side insets. Of the card's 300, 2 · 24 go to the actions'
    // insets; two buttons need 120 + 8 + 120 = 248 and fit in 252, while three would need 376.
    dialog.resize(300 + 80, 500); // a card of 300: 252 for the actions, two buttons per line
    dialog.show();
    test::pump(10ms);
    // The positions below hold only for this card width, so the test stops here if it differs.
    ASSERT_EQ(dialog.cardRect().width(), 300);
    const int right = dialog.actionsBar()->width();
    EXPECT_EQ(buttons[0]->y(), buttons[1]->y());
    EXPECT_EQ(buttons[1]->geometry().right() + 1, right);
    EXPECT_EQ(buttons[0]->geometry().right() + 1 + 8, buttons[1]->x());
    // The second line starts one button height plus the same gap of 8 below the first.
    EXPECT_EQ(buttons[2]->y(), buttons[0]->y() + 30 + 8);
    EXPECT_EQ(buttons[2]->geometry().right() + 1, right);
}

TEST(SpacingRow, GapsOnlyBetweenNeighboursAlignedToTheEnd) {
    auto fixed = [](int w) {
        auto *box = new QWidget;
        box->setFixedSize(w, 20);
        return box;
    };
    QWidget *one = fixed(30);
    SpacingRow single({{one}});
    single.resize(300, 40);
    single.show();
    test::pump();
    // 300 - 30 = 270 along the row, and (40 - 20) / 2 = 10 across it.
    EXPECT_EQ(one->geometry(), QRect(270, 10, 30, 20)); // at the end, centred across, no gap
    QList<QWidget *> three = {fixed(30), fixed(40), fixed(50)};
    SpacingRow row({three});
    row.resize(300, 40);
    row.show();
    test::pump();
    // Counted back from the end: 300 - 50 = 250, then 202, then 164.
    EXPECT_EQ(three[2]->x(), 250);
    EXPECT_EQ(three[1]->x(), 250 - 8 - 40);
    EXPECT_EQ(three[0]->x(), 250 - 8 - 40 - 8 - 30);
    SpacingRow tight({{fixed(30), fixed(40), fixed(50)}, 8, Qt::AlignRight, MainAxisSize::min});
    // The children and the two gaps come to 136, with no free space added.
    EXPECT_EQ(tight.sizeHint().width(), 30 + 8 + 40 + 8 + 50);
    SpacingRow wide({{fixed(30), fixed(40)}, 12, Qt::AlignLeft});
    wide.resize(300, 40);
    wide.show();
    test::pump();
    EXPECT_EQ(wide.layout()->itemAt(0)->widget()->x(), 0);
    // The gap is a layout item of its own at index 1, so the second child is item 2, starting at
    // 30 + 12 = 42.
    EXPECT_EQ(wide.layout()->itemAt(2)->widget()->x(), 42);
}

TEST(MiniIconButton, IsCompactWithA24PixelIconAndItsTooltip) {
    int presses = 0;
    MiniIconButton button(QIcon(), [&presses] { ++presses; }, QStringLiteral("更多"));
    button.show();
    EXPECT_EQ(button.size(), QSize(34, 34));
    EXPECT_EQ(button.iconSize(), QSize(24, 24));
    EXPECT_EQ(button.toolTip(), QStringLiteral("更多"));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

TEST(MultiPlatformDraggable, OnDesktopTheDragStartsWithTheMovement) {
    QWidget window;
    int started = 0, completed = 0;
    QList<QPointF> canceled;
    auto *child = new QLabel(QStringLiteral("节点"));
    child->setFixedSize(80, 30);
    MultiPlatformDraggable::Settings s;
    s.data = QStringLiteral("node-1");
    s.child = child;
    s.onDragStarted = [&started] { ++started; };
    s.onDragCompleted = [&completed] { ++completed; };
    s.onDraggableCanceled = [&canceled](QPointF at) { canceled << at; };
    // The window owns the draggable. The settings are moved in, so `s` must not be read
    // afterwards.
    auto *draggable = new MultiPlatformDraggable(std::move(s), &window);
    window.resize(300, 200);
    window.show();
    test::pump(10ms);
    // A click alone starts nothing.
    sendMouse(draggable, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton);
    // Time for a drag started by a timer to show itself; on desktop holding still must not start
    // one.
    QTest::qWait(30);
    sendMouse(draggable, QEvent::MouseButtonRelease, QPointF(10, 10), Qt::NoButton);
    EXPECT_EQ(started, 0);
    // The first movement beyond a pixel starts it at once.
    sendMouse(draggable, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton);
    // Exactly one pixel from the press is still not enough.
    sendMouse(draggable, QEvent::MouseMove, QPointF(11, 10), Qt::LeftButton);
    EXPECT_EQ(started, 0);
    // Must come before the move: that call does not return until the drag has ended. The window
    // handle exists because the window has been shown.
    endDragSoon(window.windowHandle());
    sendMouse(draggable, QEvent::MouseMove, QPointF(13, 10), Qt::LeftButton);
    EXPECT_EQ(started, 1);
    // Dropped nowhere: canceled.
    EXPECT_EQ(completed, 0);
    // By now the drag is over, so its start and its cancellation can both be checked without
    // waiting.
    EXPECT_EQ(canceled.size(), 1);
    EXPECT_FALSE(draggable->isDragging());
}

TEST(MultiPlatformDraggable, OnPhonesOnlyAPressHeldFor500MsStartsTheDrag) {
    QWidget window;
    int started = 0;
    MultiPlatformDraggable::Settings s;
    s.isMobile = true;
    s.data = 42;
    s.child = new QLabel(QStringLiteral("节点"));
    s.onDragStarted = [&started] { ++started; };
    auto *draggable = new MultiPlatformDraggable(std::move(s), &window);
    window.resize(300, 200);
    window.show();
    test::pump(10ms);
    // A short tap, and a movement before the delay, start nothing.
    sendMouse(draggable, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton);
    // Well short of the 500 ms delay.
    QTest::qWait(200);
    sendMouse(draggable, QEvent::MouseButtonRelease, QPointF(10, 10), Qt::NoButton);
    sendMouse(draggable, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton);
    // Moving 30 pixels while the delay still runs has to call the drag off.
    sendMouse(draggable, QEvent::MouseMove, QPointF(40, 10), Qt::LeftButton);
    // Longer than the whole delay, so a countdown that survived the move would have fired before
    // the release.
    QTest::qWait(650);
    sendMouse(draggable, QEvent::MouseButtonRelease, QPointF(40, 10), Qt::NoButton);
    EXPECT_EQ(started, 0);
    // Held still for 500 ms: the drag starts without a movement.
    sendMouse(draggable, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton);
    // Still 100 ms short of the delay, so the next check fails if the drag starts early.
    QTest::qWait(400);
    EXPECT_EQ(started, 0);
    // Due about 600 ms after the press, when the drag should be running; Escape follows 60 ms
    // later. Without it the drag's own loop would keep the wait below from returning.
    QTimer::singleShot(200, window.windowHandle(), [&window] { endDragSoon(window.windowHandle()); });
    EXPECT_TRUE(test::waitUntil([&] { return started == 1; }, 2s));
}
