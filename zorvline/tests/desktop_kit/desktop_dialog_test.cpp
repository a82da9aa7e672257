// The dialog kit on a real window's popup layer: what the yes/no question and the phone
// dialogs yield, and how the frame lays itself out.
#include "kit_test_window.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/dialog/mobile_dialog.h"
#include "zorv_ui/popup_overlay.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::kit_test;

namespace {

// The result has two levels: the outer optional stays empty while the dialog is open, and the
// inner one is the answer. Assigning even an empty answer fills the outer one, so a test can tell
// "still open" from "closed without a choice". The coroutine writes through `out` when the dialog
// ends, so the target must live until then.
QCoro::Task<> dialogConfirmInto(QWidget *context, DesktopConfirmOptions options, std::optional<std::optional<bool>> *out) {
    std::optional<bool> answer =
        co_await DesktopConfirmDialog::show(context, QStringLiteral("确认删除"), QStringLiteral("删除后无法恢复"),
                                            QStringLiteral("删除"), options);
    *out = answer;
}

// The validator and the initial text are taken by value, so the coroutine keeps its own copies
// while it is suspended. `out` has the same two levels as in dialogConfirmInto.
QCoro::Task<> dialogTextInto(QWidget *context, MobileDialog::Validator validator, std::optional<QString> initial,
                             std::optional<std::optional<QString>> *out) {
    std::optional<QString> answer = co_await MobileDialog::showTextInput(
        context, QStringLiteral("请输入名称"), QStringLiteral("重命名"), std::move(validator), initial);
    *out = answer;
}

QCoro::Task<> dialogDeleteInto(QWidget *context, std::optional<std::optional<bool>> *out) {
    std::optional<bool> answer = co_await MobileDialog::showDeleteConfirm(context, QStringLiteral("删除这个文件夹？"));
    *out = answer;
}

// Searches all descendants of the window and gives the first match, or null. Hidden buttons are
// skipped, so one that carries the same label but is not showing cannot be picked.
DesktopButton *dialogButtonLabelled(QWidget &window, const QString &label) {
    for (DesktopButton *b : window.findChildren<DesktopButton *>())
        if (b->isVisible() && b->settings().label == label)
            return b;
    return nullptr;
}

// Created without a parent, so whoever takes it as content must take it over. The minimum height
// is what keeps a layout from squeezing it: 1500 under a cap of 560 has to scroll.
QWidget *dialogTallContent(int height) {
    auto *w = new QWidget;
    w->setMinimumHeight(height);
    return w;
}

} // namespace

// Three of the five ways out must give none rather than false, so that a caller can tell a
// dismissed question from a refused one.
TEST(DesktopConfirmDialog, YieldsTrueForConfirmFalseForCancelAndNoneForCloseOrBarrier) {
    enum class Closer { confirm, cancel, close, barrier, escape };
    const QList<QPair<Closer, std::optional<bool>>> cases = {
        {Closer::confirm, true}, {Closer::cancel, false}, {Closer::close, std::nullopt},
        {Closer::barrier, std::nullopt}, {Closer::escape, std::nullopt}};
    for (const auto &[closer, expected] : cases) {
        // Each way of closing gets its own window, so a popup left by one case cannot be found by
        // the next.
        KitWindow w;
        std::optional<std::optional<bool>> result;
        QCoro::Task<> task = dialogConfirmInto(&w.window, {}, &result);
        w.settle();
        auto *dialog = shownInPopups<DesktopConfirmDialog>(w.window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->width(), 380);
        // Centred in the window.
        const QPoint centre = dialog->mapTo(&w.window, dialog->rect().center());
        // The tolerance takes up integer rounding: the centre of a rectangle 380 wide is (0 + 379)
        // / 2 = 189, not 190, and the window's half is rounded as well.
        EXPECT_NEAR(centre.x(), w.window.width() / 2, 2);
        EXPECT_NEAR(centre.y(), w.window.height() / 2, 2);
        switch (closer) {
        case Closer::confirm: w.click(dialog->confirmButton()); break;
        case Closer::cancel: w.click(dialog->cancelButton()); break;
        case Closer::close: w.click(dialog->closeButton()); break;
        // The point has to lie outside the centred dialog, near the window's corner, for the click
        // to land on the barrier.
        case Closer::barrier: w.clickAt(QPoint(10, 10)); break;
        // The key goes straight to the last popup of the overlay's list, so this case does not
        // depend on which widget has the focus.
        case Closer::escape: QTest::keyClick(ui::PopupOverlay::find(&w.window)->popups().last(), Qt::Key_Escape); break;
        }
        // The answer arrives through the coroutine, after the click has returned. The assertion
        // also guards the dereference below; the number printed is the closer's place in the enum,
        // from 0 for confirm to 4 for escape.
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 3s)) << int(closer);
        EXPECT_EQ(*result, expected) << int(closer);
        // The overlay gets a moment to drop its popup, which need not be gone at the instant the
        // answer is there.
        test::pump(20ms);
        EXPECT_TRUE(ui::PopupOverlay::find(&w.window)->popups().isEmpty());
    }
}

TEST(DesktopConfirmDialog, DangerIsAnErrorTextButtonOtherwiseAFilledPrimaryOne) {
    // The theme context is shared by the whole process, so the test sets the theme it compares
    // against instead of relying on what an earlier test left.
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::light));
    const DesktopTheme &c = currentDesktopTheme();
    DesktopConfirmDialog danger(QStringLiteral("确认删除"), QStringLiteral("删除后无法恢复"), QStringLiteral("删除"),
                                {.danger = true});
    EXPECT_EQ(danger.confirmButton()->colours({}).foreground, c.error);
    // Zero alpha means no fill at rest; the error colour shows only in the label, and under the
    // pointer as a 10% overlay.
    EXPECT_EQ(danger.confirmButton()->colours({}).background.alpha(), 0);
    EXPECT_EQ(danger.confirmButton()->colours(ControlState::hovered).overlay, colorAtAlpha(c.error, 0.1));
    DesktopConfirmDialog plain(QStringLiteral("删除原笔记"), QStringLiteral("保留还是删除？"), QStringLiteral("删除"),
                               {.cancelText = QStringLiteral("保留")});
    EXPECT_EQ(plain.confirmButton()->colours({}).background, DesktopLayoutTokens::primaryColor(c));
    EXPECT_EQ(plain.cancelButton()->settings().label, QStringLiteral("保留"));
    // Cancel first, then confirm, on the right.
    const auto actions = plain.settings().actions;
    // An assertion rather than an expectation, because the next line indexes the list.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0], plain.cancelButton());
}

// Confirm and Enter each go through a refused submission first and then an accepted one, in the
// same dialog. Cancel skips the refusal and leaves with the blank text still in the field, so it
// has to give none even for a text the validator would refuse.
TEST(MobileDialog, TextInputTrimsOnConfirmOrEnterKeepsRefusedTextAndCancelGivesNone) {
    enum class Way { confirm, enter, cancel };
    for (Way way : {Way::confirm, Way::enter, Way::cancel}) {
        KitWindow w;
        std::optional<std::optional<QString>> result;
        int validations = 0;
        // A returned string refuses the text and is the message to show; none accepts it. The
        // check trims first, so two spaces count as empty. The counter is captured by reference to
        // show that opening the dialog with an initial text does not validate it.
        auto validator = [&validations](const QString &text) -> std::optional<QString> {
            ++validations;
            if (text.trimmed().isEmpty())
                return QStringLiteral("名称不能为空");
            return std::nullopt;
        };
        QCoro::Task<> task = dialogTextInto(&w.window, validator, QStringLiteral("旧名"), &result);
        w.settle();
        auto *field = shownInPopups<DesktopTextField>(w.window);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QStringLiteral("旧名"));
        EXPECT_TRUE(field->edit()->hasFocus());
        EXPECT_EQ(validations, 0); // only on submission
        field->edit()->clear();
        QTest::keyClicks(field->edit(), QStringLiteral("  "));
        if (way != Way::cancel) {
            // Blank: refused, the dialog stays with the message.
            w.click(dialogButtonLabelled(w.window, QStringLiteral("确定")));
            // Time for a wrongly accepted text to close the dialog; checked at once, the empty
            // result would prove little.
            test::pump(30ms);
            EXPECT_FALSE(result.has_value());
            EXPECT_EQ(field->errorText(), QStringLiteral("名称不能为空"));
            // Only the outer spaces may go: the two at the end are trimmed, while the one between
            // the words stays in the answer.
            typeText(field->edit(), QStringLiteral("项目 计划  "));
        }
        switch (way) {
        case Way::confirm: w.click(dialogButtonLabelled(w.window, QStringLiteral("确定"))); break;
        case Way::enter: QTest::keyClick(field->edit(), Qt::Key_Return); break;
        case Way::cancel: w.click(dialogButtonLabelled(w.window, QStringLiteral("取消"))); break;
        }
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 3s));
        // The outer optional is known to be filled here, so `result->has_value()` asks about the
        // answer itself.
        if (way == Way::cancel)
            EXPECT_FALSE(result->has_value());
        else
            EXPECT_EQ(*result, QStringLiteral("项目 计划"));
    }
}

TEST(MobileDialog, DeleteConfirmDismissedByTheBarrierGivesNoneNotFalse) {
    for (const bool dismiss : {true, false}) {
        KitWindow w;
        std::optional<std::optional<bool>> result;
        QCoro::Task<> task = dialogDeleteInto(&w.window, &result);
        w.settle();
        ASSERT_NE(shownInPopups<MobileAlertCard>(w.window), nullptr);
        // A deletion asks without the warning icon of the confirmations that may lose local data.
        EXPECT_FALSE(shownInPopups<MobileAlertCard>(w.window)->findChild<QWidget *>(QStringLiteral("MobileAlertTitleIcon")));
        // The barrier is hit five pixels in from the bottom left corner, clear of the card.
        if (dismiss)
            w.clickAt(QPoint(5, w.window.height() - 5));
        else
            w.click(dialogButtonLabelled(w.window, QStringLiteral("删除")));
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 3s));
        if (dismiss)
            EXPECT_FALSE(result->has_value());
        else
            EXPECT_EQ(*result, true);
    }
}

TEST(DesktopDialogFrame, DividersAndHeights) {
    KitWindow w(QSize(900, 900));
    // A plain parent without a layout, so nothing but the test sets the frames' sizes. The frames
    // made below are its children and go with the window.
    auto *box = new QWidget(&w.window);
    box->setGeometry(w.window.rect());
    box->show();

    // No actions: one divider under the header and no action row.
    DesktopDialogFrameSettings bare;
    bare.title = QStringLiteral("标题");
    bare.content = new QLabel(QStringLiteral("短内容"));
    bare.width = 420;
    auto *frame = new DesktopDialogFrame(bare, box);
    EXPECT_EQ(frame->dividers().size(), 1);
    EXPECT_EQ(frame->actionsRow(), nullptr);
    // No height: as tall as its content.
    const int natural = frame->sizeHint().height();
    EXPECT_LT(natural, 160);
    EXPECT_EQ(frame->sizeHint().width(), 420);

    DesktopDialogFrameSettings withActions = bare;
    // Copying the settings copies the content pointer too, and `bare`'s label already belongs to
    // the first frame. A widget has one parent, so each frame needs a content of its own.
    withActions.content = new QLabel(QStringLiteral("短内容"));
    withActions.actions = {new QLabel(QStringLiteral("按钮"))};
    withActions.height = 600;
    auto *fixed = new DesktopDialogFrame(withActions, box);
    // The parent has no layout, so the frame is given its preferred size by hand; the 600 checked
    // below comes from the size hint.
    fixed->resize(fixed->sizeHint());
    fixed->show();
    w.settle();
    EXPECT_EQ(fixed->dividers().size(), 2);
    ASSERT_NE(fixed->actionsRow(), nullptr);
    EXPECT_EQ(fixed->height(), 600); // keeps its height with a short content
    // The content takes what the header and actions leave.
    EXPECT_GT(fixed->contentArea()->height(), 400);

    // Neither title nor title view: an empty title line, the × button still there.
    DesktopDialogFrameSettings untitled;
    untitled.content = new QLabel(QStringLiteral("内容"));
    auto *noTitle = new DesktopDialogFrame(untitled, box);
    auto *title = qobject_cast<DesktopText *>(noTitle->titleWidget());
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().isEmpty());
    // The empty title still has the height of a line, so the header does not collapse around the ×
    // button.
    EXPECT_GT(title->sizeHint().height(), 0);
    EXPECT_NE(noTitle->closeButton(), nullptr);
}

TEST(DesktopDialogFrame, MaximumHeightStopsAScrollableContentAt560) {
    KitWindow w(QSize(900, 900));
    QPointer<DesktopDialogFrame> shown;
    QCoro::Task<QVariant> task = showDesktopDialog(&w.window, [&shown]() -> QWidget * {
        DesktopDialogFrameSettings s;
        s.title = QStringLiteral("长内容");
        s.content = dialogTallContent(1500);
        s.scrollable = true;
        // The cap applies to the content area, not to the whole frame: the area itself measures
        // 560, and header and actions come on top. The window is 900 high to leave room for them.
        s.maxHeight = 560;
        s.width = 480;
        s.actions = {new QLabel(QStringLiteral("按钮"))};
        auto *frame = new DesktopDialogFrame(s);
        shown = frame;
        return frame;
    });
    w.settle();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->contentArea()->height(), 560);
    ASSERT_NE(shown->scrollArea(), nullptr);
    EXPECT_GT(shown->scrollArea()->verticalScrollBar()->maximum(), 0);
    // The × button closes it with no value.
    w.click(shown->closeButton());
    ASSERT_TRUE(test::waitUntil([&] { return task.isReady(); }, 3s));
}

// A dialog of a fixed height fills its content area at full size; in a lower window its
// content keeps that height and scrolls, and the buttons stay whole inside the frame.
TEST(DesktopDialogFrame, AFixedHeightDialogScrollsItsContentOnlyInALowerWindow) {
    for (const int windowHeight : {900, 320}) {
        SCOPED_TRACE(windowHeight);
        // Both windows are square, 900 by 900 and 320 by 320, so in the small one the dialog's 560
        // by 600 fits in neither direction.
        KitWindow w(QSize(windowHeight == 900 ? 900 : 320, windowHeight));
        QPointer<DesktopDialogFrame> shown;
        QPointer<QLabel> button;
        QPointer<QWidget> content;
        QCoro::Task<QVariant> task = showDesktopDialog(&w.window, [&]() -> QWidget * {
            DesktopDialogFrameSettings s;
            s.title = QStringLiteral("固定高度");
            content = new QWidget;
            s.content = content;
            s.height = 600;
            s.width = 560;
            s.scrollWhenLow = true;
            button = new QLabel(QStringLiteral("开始导入"));
            s.actions = {button};
            auto *frame = new DesktopDialogFrame(s);
            shown = frame;
            return frame;
        });
        w.settle();
        ASSERT_TRUE(shown && content && button);
        ASSERT_NE(shown->scrollArea(), nullptr);
        QScrollBar *bar = shown->scrollArea()->verticalScrollBar();
        // Frame and button are both mapped to window coordinates, since the button sits at some
        // depth inside the frame. `contains` holds only if the whole button is inside.
        const QRect frame(shown->mapTo(&w.window, QPoint()), shown->size());
        EXPECT_TRUE(frame.contains(QRect(button->mapTo(&w.window, QPoint()), button->size())));
        if (windowHeight == 900) {
            EXPECT_EQ(shown->height(), 600);
            EXPECT_EQ(bar->maximum(), 0);
            EXPECT_EQ(content->height(), shown->scrollArea()->viewport()->height());
        } else {
            // The whole frame, header and buttons included, is lower than 320, so a content kept
            // above 300 cannot fit and has to scroll instead of being squeezed.
            EXPECT_LT(shown->height(), 320);
            EXPECT_GT(bar->maximum(), 0);
            EXPECT_GT(content->height(), 300);
        }
        w.click(shown->closeButton());
        ASSERT_TRUE(test::waitUntil([&] { return task.isReady(); }, 3s));
    }
}

TEST(DesktopDialogFrame, InASmallWindowTheTextWrapsWholeAndTheButtonsTakeMoreRows) {
    KitWindow w(QSize(320, 320));
    QPointer<DesktopDialogFrame> shown;
    QList<QPointer<DesktopButton>> buttons;
    QCoro::Task<QVariant> task = showDesktopDialog(&w.window, [&shown, &buttons]() -> QWidget * {
        DesktopDialogFrameSettings s;
        s.title = QStringLiteral("停止计时");
        s.width = 400;
        // The last argument is the line limit; 0 sets none, so the text wraps to as many lines as
        // it needs and is not cut with an ellipsis.
        s.content = new DesktopText(QStringLiteral("任务正在计时，是否停止计时并标记为完成？这一行字在窄窗口里会折成两三行。"),
                                    [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogBodyStyle(c); }, 0);
        for (const char *label : {"取消", "停止计时", "继续计时"}) {
            DesktopButton::Settings b;
            b.label = QString::fromUtf8(label);
            b.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
            auto *button = new DesktopButton(std::move(b));
            buttons << button;
            s.actions << button;
        }
        auto *frame = new DesktopDialogFrame(s);
        shown = frame;
        return frame;
    });
    w.settle();
    ASSERT_TRUE(shown);
    // The dialog asks for 400 but has to give way to the window's 320; that is what forces the
    // text to wrap and the buttons onto further rows.
    EXPECT_LE(shown->width(), 320);
    // Every button keeps its whole label: none is narrower than it asks for, all inside the frame.
    const QRect frame(shown->mapTo(&w.window, QPoint()), shown->size());
    for (const QPointer<DesktopButton> &b : buttons) {
        ASSERT_TRUE(b);
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
        EXPECT_TRUE(frame.contains(QRect(b->mapTo(&w.window, QPoint()), b->size()))) << b->objectName().toStdString();
    }
    // More than one row of buttons, right-aligned.
    EXPECT_GT(buttons.back()->mapTo(shown, QPoint()).y(), buttons.front()->mapTo(shown, QPoint()).y());
    // The wrapped text has the height of its lines.
    auto *text = shown->contentArea()->findChild<DesktopText *>();
    ASSERT_NE(text, nullptr);
    // Compared at the width the text really got: a height worked out for the wider 400 would be
    // too small for the lines it now needs.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    // Closing here lets the dialog's task end while the window and the locals captured by the
    // builder still exist.
    w.click(shown->closeButton());
    ASSERT_TRUE(test::waitUntil([&] { return task.isReady(); }, 3s));
}
