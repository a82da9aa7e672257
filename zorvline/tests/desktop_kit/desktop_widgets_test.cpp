// The kit's views in a real window: sidebar controls, menus, surfaces, the popup panel,
// auth views, the hover outline button and the small containers.
#include "kit_test_window.h"
#include "kit/button/hover_outline_button.h"
#include "kit/container/listenable_widget.h"
#include "kit/desktop/desktop_auth.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_combo_box.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_popup_panel.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "kit/layout/empty_container.h"
#include "zorv_ui/popup_overlay.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <limits>

using namespace zorv;
using namespace zorv::kit_test;
using WidT = DesktopLayoutTokens;

namespace {

// fromRgba keeps the palette entry's alpha, which matters for the translucent entries.
QColor widgetsPalette(const ArgbColor &c) { return QColor::fromRgba(c.toArgb32()); }

// Puts a view into the test window, which becomes its parent and deletes it at the end of the
// test. setParent hides a widget, so show() has to follow; settle() then lets layout and paint
// events run before anything is measured.
QWidget *widgetsPlace(KitWindow &w, QWidget *view, QRect where) {
    view->setParent(&w.window);
    view->setGeometry(where);
    view->show();
    w.settle();
    return view;
}

// Turns the awaited menu into something a test can poll. The optional separates two outcomes:
// empty means the menu is still open, while a set optional with an invalid QVariant means it
// closed without a choice. The target of out must outlive the task, as it is written only when the
// menu ends.
QCoro::Task<> widgetsMenuInto(QWidget *context, QList<DesktopPopupMenuEntry> entries, DesktopMenuPosition at,
                              std::optional<QVariant> *out) {
    // Suspends here while the menu is open, so the calling test goes on and can send clicks and
    // keys to it.
    QVariant chosen = co_await showDesktopMenu(context, entries, at);
    *out = chosen;
}

} // namespace

// The field shows its clear button only while there is text, and the button takes over the space
// of the right padding. The test goes from empty to one character and back.
TEST(DesktopSidebarSearchField, ClearButtonAndRightPaddingFollowTheText) {
    KitWindow w;
    DesktopTextController controller;
    int clears = 0;
    QStringList changes;
    auto *field = new DesktopSidebarSearchField({&controller, QStringLiteral("搜索"),
                                                 [&](const QString &t) { changes << t; }, {}, [&] { ++clears; }});
    widgetsPlace(w, field, QRect(20, 20, 260, 30));
    EXPECT_EQ(field->height(), 30);
    // Without the button the text needs 8 of air on the right; with it the button fills the end of
    // the field and the padding drops to 0.
    EXPECT_EQ(field->rightPadding(), 8);
    EXPECT_FALSE(field->clearButton()->isVisible());
    // Types into the inner line edit as a user would, so the text has to travel from there to the
    // controller and to the change callback.
    typeText(field->edit(), QStringLiteral("周"));
    w.settle();
    EXPECT_EQ(controller.text(), QStringLiteral("周"));
    // Exactly one entry: the change is reported once and not again when the controller takes over
    // the text.
    EXPECT_EQ(changes, QStringList({QStringLiteral("周")}));
    EXPECT_TRUE(field->clearButton()->isVisible());
    EXPECT_EQ(field->rightPadding(), 0);
    EXPECT_EQ(field->clearButton()->toolTip(), QStringLiteral("清空搜索"));
    EXPECT_EQ(field->clearButton()->size(), QSize(30, 30));
    // The clear button only calls back; the text is the callback's to change.
    w.click(field->clearButton());
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(controller.text(), QStringLiteral("周"));
    // The callback left the text alone, so the button is still there and a second click counts
    // again.
    w.click(field->clearButton());
    EXPECT_EQ(clears, 2);
    // Deleting the last character hides it again.
    QTest::keyClick(field->edit(), Qt::Key_Backspace);
    // The button's visibility follows the text, which changed through a key press and not through
    // the clear button.
    w.settle();
    EXPECT_FALSE(field->clearButton()->isVisible());
    EXPECT_EQ(field->rightPadding(), 8);
    // The focus border is the primary at 0.52; idle, the line.
    EXPECT_EQ(field->borderColor(), WidT::line(currentDesktopTheme()));
    field->edit()->setFocus();
    w.settle();
    // The keyboard focus sits on the inner line edit, but the field as a whole must report it,
    // since the field draws the border.
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(field->borderColor(), colorAtAlpha(WidT::primaryColor(currentDesktopTheme()), 0.52));
}

TEST(DesktopSidebarSearchField, NeutralIdleBorderPerBrightness) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        KitWindow w(QSize(400, 200), b);
        DesktopTextController controller;
        // The last flag selects the neutral look, whose idle border and ground come from the
        // neutral tokens instead of the palette.
        auto *field = new DesktopSidebarSearchField({&controller, {}, {}, {}, {}, false, true});
        widgetsPlace(w, field, QRect(10, 10, 200, 30));
        // 0x1F is 31, the rounded 0.12 * 255: black in light mode and white in dark mode, stronger
        // than the 0x14 of the default line.
        EXPECT_EQ(field->idleBorderColor().rgba(), b == Brightness::light ? 0x1F000000u : 0x1FFFFFFFu);
        EXPECT_EQ(field->backgroundColor(), WidT::neutralSurfaceMixColor(currentDesktopTheme(), 0.86));
    }
}

// The window's style sheet is set again when a theme change settles (the app polishes its
// widgets anew); polishing gave the field back the palette it was first polished with, so a
// field made in the light theme showed dark text on the dark ground after a switch.
TEST(DesktopSidebarSearchField, TheTextKeepsTheThemesInkWhenTheWindowIsPolishedAgain) {
    KitWindow w(QSize(400, 200), Brightness::light);
    // The rule itself does not concern the field. A window with a style sheet makes Qt polish its
    // child widgets again when the sheet is set, which is the step under test.
    w.window.setStyleSheet(QStringLiteral("QMenu { border: none; }"));
    DesktopTextController controller;
    controller.setText(QStringLiteral("同步"));
    const struct {
        bool neutral;
    } cases[] = {{true}, {false}};
    // Both looks are tried, because each takes its ink from other tokens and has to restore it on
    // its own.
    for (const auto &c : cases) {
        // Each field must be created under the light theme, so that the first palette it is
        // polished with is the light one.
        DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::light));
        auto *field = new DesktopSidebarSearchField({&controller, QStringLiteral("搜索"), {}, {}, {}, false, c.neutral});
        widgetsPlace(w, field, QRect(10, 10, 200, 30));
        // Ends on dark so that the picture taken after the loop shows the dark theme; light in the
        // middle shows that the way back works too.
        for (Brightness b : {Brightness::dark, Brightness::light, Brightness::dark}) {
            DesktopThemeContext::instance().setTheme(DesktopTheme::of(b));
            // Setting the same sheet is enough to polish again. It comes after the theme change,
            // so a palette remembered from before would overwrite the new one here.
            w.window.setStyleSheet(w.window.styleSheet());
            w.settle();
            const DesktopTheme &theme = currentDesktopTheme();
            EXPECT_EQ(field->edit()->palette().color(QPalette::Text),
                      c.neutral ? WidT::neutralTextColor(theme) : WidT::textColor(theme))
                << "neutral " << c.neutral << " dark " << (b == Brightness::dark);
            // The placeholder has its own palette role and can go stale separately from the text.
            EXPECT_EQ(field->edit()->palette().color(QPalette::PlaceholderText),
                      c.neutral ? WidT::neutralFaintColor(theme) : WidT::faintColor(theme));
        }
        // Drawn: in the dark theme the typed text has light pixels.
        const QImage shot = field->edit()->grab().toImage();
        // The palette can be right while the style paints something else, so the brightest pixel
        // actually drawn is looked for as well.
        int lightest = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                lightest = std::max(lightest, qGray(shot.pixel(x, y)));
        // A neutral field in dark mode has ink 0xF2 (242) on a ground near 0x19 (25). Leftover
        // light ink of 0x19 would stay far below 160, while anti-aliased strokes of the right ink
        // pass it.
        EXPECT_GT(lightest, 160);
        // Removes the field from the window before the next one is placed on the same spot.
        delete field;
    }
}

// The header does not own its collapsed flag: a click only calls back, and setCollapsed turns the
// chevron. It keeps two hover marks, one for the bar and one for the action inside it.
TEST(DesktopSidebarCollapsibleSectionHeader, ChevronTurnsAndLeavingClearsBothHoverMarks) {
    KitWindow w;
    int toggles = 0;
    auto *action = new DesktopButton({.icon = QStringLiteral("plus"),
                                      .style = [](const DesktopTheme &) { return WidT::sidebarSectionActionButtonStyle(); },
                                      .onPressed = [] {}});
    auto *header = new DesktopSidebarCollapsibleSectionHeader({QStringLiteral("会话"), true, [&] { ++toggles; }, action});
    widgetsPlace(w, header, QRect(0, 0, 260, 44));
    EXPECT_EQ(header->chevronTurns(), -0.25); // pointing to the trailing side
    // The title stops 30 before the bar's right edge with an action, 2 without.
    EXPECT_DOUBLE_EQ(header->barRect().right() - header->titleRect().right(), 30);
    auto *plain = new DesktopSidebarCollapsibleSectionHeader({QStringLiteral("员工"), false, [] {}, nullptr});
    widgetsPlace(w, plain, QRect(0, 100, 260, 44));
    EXPECT_DOUBLE_EQ(plain->barRect().right() - plain->titleRect().right(), 2);
    // A header made expanded starts with its chevron already at 0; only a later change is
    // animated.
    EXPECT_EQ(plain->chevronTurns(), 0);

    // Goes from the quarter turn to 0 through the animation, so the value has to be waited for.
    header->setCollapsed(false);
    EXPECT_EQ(header->chevronAnimation()->duration(), 140);
    // The exact comparison works because the animation finishes on its end value; one second
    // leaves ample room for its 140 ms.
    ASSERT_TRUE(test::waitUntil([&] { return header->chevronTurns() == 0; }, 1s));

    // The pointer helper takes window coordinates, so the centre of the title is mapped from the
    // header first.
    w.moveTo(header->mapTo(&w.window, header->titleRect().center().toPoint()));
    EXPECT_TRUE(header->isHovered());
    w.moveTo(action);
    // The action is a widget of its own inside the header, so the header has to learn of the
    // pointer entering it.
    EXPECT_TRUE(header->isActionHovered());
    // Leaves straight from the action to a point outside the header. The pointer does not pass
    // over the bar again, so both marks have to be cleared by this one move.
    w.moveTo(QPoint(400, 400));
    EXPECT_FALSE(header->isHovered());
    EXPECT_FALSE(header->isActionHovered());
    w.clickAt(header->mapTo(&w.window, header->titleRect().center().toPoint()));
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(header->isCollapsed()); // the flag is the caller's
}

// The widget runs its builder once when made and again after each notification, and must
// unsubscribe both when it gets another notifier and when it is destroyed.
TEST(ListenableWidget, FollowsOneNotifierAndLeavesTheOldOne) {
    ui::ChangeNotifier first, second;
    int builds = 0;
    auto *view = new ListenableWidget([&](QWidget *) -> QWidget * {
        ++builds;
        return new QLabel(QString::number(builds));
    }, &first);
    EXPECT_EQ(builds, 1);
    first.notifyListeners();
    // Gives the event loop a moment, so that a rebuild that is queued rather than done inside the
    // notification is counted too.
    test::pump(10ms);
    EXPECT_EQ(builds, 2);
    view->setNotifier(&second);
    // The count is taken after the switch, so the test does not depend on whether changing the
    // notifier rebuilds the view by itself.
    const int afterSwitch = builds;
    first.notifyListeners();
    test::pump(10ms);
    EXPECT_EQ(builds, afterSwitch); // the old notifier no longer rebuilds it
    // No rebuild could also mean that the call is merely ignored; this shows that the view has
    // really left the old notifier.
    EXPECT_FALSE(first.hasListeners());
    second.notifyListeners();
    test::pump(10ms);
    EXPECT_EQ(builds, afterSwitch + 1);
    delete view;
    // The destructor must unsubscribe, or the next notification would call into a deleted widget.
    EXPECT_FALSE(second.hasListeners());
    first.notifyListeners();
    second.notifyListeners();
    test::pump(10ms);
    EXPECT_EQ(builds, afterSwitch + 1);
    // A notifier that goes first leaves nothing behind to call.
    auto gone = std::make_unique<ui::ChangeNotifier>();
    // This builder returns no child at all, which the widget has to accept as an empty view.
    auto *survivor = new ListenableWidget([](QWidget *) -> QWidget * { return nullptr; }, gone.get());
    gone.reset();
    // The widget still refers to the notifier destroyed just before; its destructor must notice
    // that and not try to unsubscribe from it.
    delete survivor;
}

// Runs the same menu twice, once ending with a click on an entry and once with a click elsewhere,
// and reads the outcome through the awaited task.
TEST(DesktopMenus, PositionMenuYieldsTheChosenValueOrNone) {
    for (const bool choose : {true, false}) {
        KitWindow w;
        const DesktopTheme c = currentDesktopTheme();
        std::optional<QVariant> result;
        QList<DesktopPopupMenuEntry> entries = {
            desktopPopupMenuItem(QStringLiteral("pencil"), QStringLiteral("重命名"), QStringLiteral("rename"), {c}),
            desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除"), QStringLiteral("delete"),
                                 {c, true, false}),
            desktopPopupMenuItem(QStringLiteral("copy"), QStringLiteral("复制"), QStringLiteral("copy"), {c}),
        };
        // The point goes in as global coordinates and comes out as distances from the four edges
        // of the window. For (100, 120) left is 100 and bottom is the height minus 120, not a y
        // coordinate.
        const auto at = DesktopMenuPosition::at(&w.window, w.window.mapToGlobal(QPoint(100, 120)));
        EXPECT_EQ(at.left, 100);
        EXPECT_EQ(at.bottom, w.window.height() - 120);
        // The task object stays in scope until the result has been read; the coroutine writes to
        // result, which is declared before it.
        QCoro::Task<> task = widgetsMenuInto(&w.window, entries, at, &result);
        w.settle();
        auto *card = shownInPopups<DesktopPopupMenuCard>(w.window);
        // A fatal check, as the lines below dereference the card.
        ASSERT_NE(card, nullptr);
        // There is room to the right and below, so the card's top left corner lands exactly on the
        // point asked for.
        EXPECT_EQ(card->mapTo(&w.window, QPoint(0, 0)), QPoint(100, 120));
        EXPECT_GE(card->width(), 180);
        ASSERT_EQ(card->rows().size(), 3);
        EXPECT_EQ(card->rows()[0]->height(), 36);
        // The disabled danger entry cannot be chosen.
        w.click(card->rows()[1]);
        // The click on the disabled row must neither choose nor close: the optional is still
        // empty, so the menu is still open for the next step.
        EXPECT_FALSE(result.has_value());
        if (choose)
            w.click(card->rows()[2]);
        else
            w.clickAt(QPoint(700, 600));
        // The result may arrive some time after the click, so it is polled for up to 3 s instead
        // of being read at once.
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 3s));
        // A click outside still completes the task, but with an invalid QVariant; a caller has to
        // test isValid() before using the value.
        if (choose)
            EXPECT_EQ(*result, QVariant(QStringLiteral("copy")));
        else
            EXPECT_FALSE(result->isValid());
    }
}

// A position menu from the keyboard: Enter first highlights the first entry, the arrows, Tab,
// Home/End and Page Up/Down move over the enabled ones (the disabled danger entry is never
// reached), Enter or Space chooses; Escape closes it with no choice.
TEST(DesktopMenus, PositionMenuKeysMoveTheHighlightAndChooseIt) {
    // A case is a series of keys and the value it must yield. Row 0 is rename, row 1 is the
    // disabled delete and row 2 is copy.
    struct Case {
        const char *name;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        QVariant chosen; // invalid: closed without a choice
    };
    // Default-constructed flags hold no modifier.
    const Qt::KeyboardModifiers none;
    // Examples: Down, Down goes from none to row 0 and then over row 1 to row 2. After Page Down
    // the highlight is on row 2, and Tab wraps round to row 0. Backtab from row 0 wraps the other
    // way to row 2.
    const Case cases[] = {
        {"Enter twice", {{Qt::Key_Return, none}, {Qt::Key_Return, none}}, QStringLiteral("rename")},
        {"Down, Down over the disabled entry, Space", {{Qt::Key_Down, none}, {Qt::Key_Down, none}, {Qt::Key_Space, none}},
         QStringLiteral("copy")},
        {"Up from none is the last entry", {{Qt::Key_Up, none}, {Qt::Key_Enter, Qt::KeypadModifier}}, QStringLiteral("copy")},
        {"End, Home", {{Qt::Key_End, none}, {Qt::Key_Home, none}, {Qt::Key_Return, none}}, QStringLiteral("rename")},
        {"Page Down, Tab round", {{Qt::Key_PageDown, none}, {Qt::Key_PageDown, none}, {Qt::Key_Tab, none}, {Qt::Key_Return, none}},
         QStringLiteral("rename")},
        {"Backtab", {{Qt::Key_Down, none}, {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Return, none}}, QStringLiteral("copy")},
        {"Escape", {{Qt::Key_Down, none}, {Qt::Key_Escape, none}}, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KitWindow w;
        const DesktopTheme theme = currentDesktopTheme();
        std::optional<QVariant> result;
        QList<DesktopPopupMenuEntry> entries = {
            desktopPopupMenuItem(QStringLiteral("pencil"), QStringLiteral("重命名"), QStringLiteral("rename"), {theme}),
            desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除"), QStringLiteral("delete"),
                                 {theme, true, false}),
            desktopPopupMenuItem(QStringLiteral("copy"), QStringLiteral("复制"), QStringLiteral("copy"), {theme}),
        };
        const auto at = DesktopMenuPosition::at(&w.window, w.window.mapToGlobal(QPoint(100, 120)));
        QCoro::Task<> task = widgetsMenuInto(&w.window, entries, at, &result);
        w.settle();
        auto *card = shownInPopups<DesktopPopupMenuCard>(w.window);
        ASSERT_NE(card, nullptr);
        for (const auto &[key, modifiers] : c.keys) {
            // Keys are sent to the window and not to the card, so the open menu has to receive
            // them the way real key presses arrive.
            QTest::keyClick(w.handle(), key, modifiers);
            w.settle();
            // Once a result is there the menu has closed and the card may be gone, so the loop
            // must stop before the card is read again.
            if (result)
                break;
            // Checked after each key and not just at the end, so that a highlight passing through
            // the disabled row is caught as well.
            EXPECT_NE(card->currentRow(), 1) << "the disabled entry is never highlighted";
        }
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 3s));
        // For Escape both sides are invalid QVariants, which compare equal.
        EXPECT_EQ(*result, c.chosen);
    }
}

// The note list's create menu makes its entries without a context: on the dark theme their
// labels and icons must still stand out from the card.
TEST(DesktopMenus, EntriesWithoutAContextStayReadableOnEitherBrightness) {
    for (const Brightness b : {Brightness::dark, Brightness::light}) {
        SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
        KitWindow w(QSize(800, 600), b);
        std::optional<QVariant> result;
        // The first entry has no options at all, and the other two name only danger or enabled.
        // None carries a theme, so the entries cannot know the brightness of the card they will be
        // shown on.
        const QList<DesktopPopupMenuEntry> entries = {
            desktopPopupMenuItem(QStringLiteral("file-text"), QStringLiteral("创建笔记"), 1),
            desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除"), 2, {.danger = true}),
            desktopPopupMenuItem(QStringLiteral("copy"), QStringLiteral("复制"), 3, {.enabled = false}),
        };
        QCoro::Task<> task = widgetsMenuInto(
            &w.window, entries, DesktopMenuPosition::at(&w.window, w.window.mapToGlobal(QPoint(100, 100))), &result);
        w.settle();
        auto *card = shownInPopups<DesktopPopupMenuCard>(w.window);
        ASSERT_NE(card, nullptr);
        // The loop below indexes three rows, so a different count has to stop the test.
        ASSERT_EQ(card->rows().size(), 3);
        // The card's ground in the current theme, grey 16 in dark mode and 247 in light mode, is
        // the reference for the contrast of the drawn pixels.
        const QColor ground = WidT::neutralBackgroundColor(currentDesktopTheme());
        const QImage shown = card->grab().toImage();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // Inside the row's padding, clear of the card's border.
            const QImage row = shown.copy(card->rows()[i]->geometry().adjusted(8, 2, -8, -2));
            // The largest grey distance from the ground found in the row. An ink of 0xFF17202B has
            // grey 30: that is 217 away from the light ground, but only 14 from the dark one,
            // where it would fail the limit of 120.
            int contrast = 0;
            for (int y = 0; y < row.height(); ++y)
                for (int x = 0; x < row.width(); ++x)
                    contrast = std::max(contrast, std::abs(qGray(row.pixel(x, y)) - qGray(ground.rgb())));
            // A disabled entry is faint by design, yet not lost in the ground.
            EXPECT_GT(contrast, i == 2 ? 40 : 120);
        }
        // Closes the menu, so the task ends while the window and the result still exist.
        w.clickAt(QPoint(700, 500));
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 3s));
    }
    // The last window of the loop was light, but the theme is set explicitly so that the next test
    // does not depend on the order of the list.
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::light));
}

// Takes the parts of a menu apart: the colours an entry chooses, the placement arithmetic, and the
// sizes of the real divider and icon.
TEST(DesktopMenus, EntryColoursPlacementAndDivider) {
    const DesktopTheme c = DesktopTheme::of(Brightness::light);
    // Disabled wins over danger: faint (at 0.58), not red.
    const auto disabledDanger = desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除"), 1, {c, true, false});
    // The entry is both danger and disabled, so it would match either rule. The braces hold the
    // theme, the danger flag and the enabled flag, in that order.
    EXPECT_EQ(*disabledDanger.textColor(), colorAtAlpha(WidT::neutralFaintColor(c), 0.58));
    EXPECT_EQ(*disabledDanger.iconColor(), colorAtAlpha(WidT::neutralFaintColor(c), 0.58));
    const auto danger = desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除"), 1, {c, true});
    EXPECT_EQ(*danger.textColor(), c.error);
    EXPECT_EQ(*danger.iconColor(), c.error);
    // An ordinary entry with a theme gets the muted icon; the labels are irrelevant to the colour
    // and stay empty.
    EXPECT_EQ(*desktopPopupMenuItem({}, {}, 1, {c}).iconColor(), WidT::neutralMutedColor(c));
    // Without a context: the fixed colours, and no danger colour (the menu's default shows).
    const auto noContextDanger = desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除"), 1, {.danger = true});
    // An unset colour differs from a wrong one: whoever draws the entry has to supply its own
    // default for it.
    EXPECT_FALSE(noContextDanger.textColor().has_value());
    EXPECT_FALSE(noContextDanger.iconColor().has_value());
    EXPECT_EQ(*desktopPopupMenuItem({}, {}, 1).textColor(), QColor(0xFF17202B));
    EXPECT_EQ(*desktopPopupMenuItem({}, {}, 1).iconColor(), QColor(0xFF637083));
    // Without a theme a disabled entry has its own fixed colour, not the faint token at 0.58.
    EXPECT_EQ(*desktopPopupMenuItem({}, {}, 1, {.enabled = false}).textColor(), QColor(0xFF98A2B3));

    // Kept inside the layer: past the right and bottom edges it ends at the point.
    const QSizeF layer(800, 600), menu(180, 200);
    // The four numbers are distances from left, top, right and bottom, so the point (100, 100) in
    // a layer of 800 by 600 has 700 and 500 left over. The menu fits and starts at the point.
    EXPECT_EQ(desktopMenuTopLeft({100, 100, 700, 500}, menu, layer), QPointF(100, 100));
    // From x = 750 a width of 180 would reach 930, past 800, so the menu ends at the point: 750 -
    // 180 = 570. Likewise 550 + 200 passes 600, giving 550 - 200 = 350.
    EXPECT_EQ(desktopMenuTopLeft({750, 550, 50, 50}, menu, layer), QPointF(570, 350));

    KitWindow w;
    auto *column = new QWidget;
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(desktopMenuItem(QStringLiteral("pencil"), QStringLiteral("重命名"), [] {}));
    auto *divider = new DesktopMenuDivider;
    box->addWidget(divider);
    box->addWidget(desktopMenuItem(QStringLiteral("copy"), QStringLiteral("复制"), [] {}));
    // The height is exactly the sum of the parts, 36 + 9 + 36 = 81, so the layout has nothing to
    // stretch or squeeze.
    widgetsPlace(w, column, QRect(0, 0, 168, 81));
    EXPECT_EQ(divider->height(), 9);
    // The line is inset by 10 on both sides, 168 - 20 = 148, and sits in the middle of the 9
    // pixels: 4 above, 1 of line and 4 below.
    EXPECT_EQ(divider->lineRect(), QRectF(10, 4, 148, 1));
    EXPECT_EQ(divider->color(), WidT::line(currentDesktopTheme()));
    // The icon has no parent, so the test has to delete it.
    std::unique_ptr<LucideIcon> icon(desktopMenuIcon(QStringLiteral("pencil")));
    EXPECT_EQ(icon->size(), QSize(18, 18));
}

// Places each container at its own spot in one window and checks its measures, then its colours.
// The theme reference taken at the start follows the current theme, which is why the brightness
// switch further down has to be undone.
TEST(DesktopSurfaces, SurfaceToolbarSegmentsEmptyStateAndListItem) {
    KitWindow w;
    const DesktopTheme &c = currentDesktopTheme();
    auto *selected = new DesktopSurface({new QLabel(QStringLiteral("卡片")), QMarginsF(12, 12, 12, 12), true, QColor(0xFF16897A)});
    widgetsPlace(w, selected, QRect(10, 10, 200, 60));
    EXPECT_EQ(selected->borderWidth(), 1.2);
    // The accent colours the border of a selected surface, while the fill below comes from the
    // palette.
    EXPECT_EQ(selected->borderColor(), colorAtAlpha(QColor(0xFF16897A), 0.42));
    // Tinted by the palette primary, not by the accent.
    const ArgbColor tint = color_math::lerp(ArgbColor::fromQColor(WidT::primarySoft(c)),
                                            ArgbColor::fromQColor(WidT::neutralSurfaceRaisedColor(c)), 0.86);
    // The expected tint lies 86 percent of the way from the soft primary to the raised surface, so
    // it is mostly the surface colour. A fill taken from the accent would not match.
    EXPECT_EQ(selected->backgroundColor().rgba(), tint.toArgb32());
    auto *plain = new DesktopSurface({new QLabel(QStringLiteral("卡片")), QMarginsF(12, 12, 12, 12)});
    EXPECT_EQ(plain->borderColor(), WidT::line(c));
    EXPECT_EQ(plain->backgroundColor(), WidT::neutralSurfaceRaisedColor(c));
    // Without a width: as wide as the padded content; with infinity: the parent's width.
    auto *row = new QWidget;
    auto *rowBox = new QHBoxLayout(row);
    rowBox->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(QStringLiteral("卡片"));
    auto *natural = new DesktopSurface({label, QMarginsF(12, 12, 12, 12)});
    rowBox->addWidget(natural);
    // The stretch takes the spare width of the 600, leaving the surface at its size hint. Without
    // it the layout would widen the surface and the natural width could not be measured.
    rowBox->addStretch(1);
    widgetsPlace(w, row, QRect(0, 100, 600, 60));
    // 12 of padding on the left and on the right are added to the label; the border adds nothing
    // to the width.
    EXPECT_EQ(natural->width(), label->sizeHint().width() + 24);
    auto *row2 = new QWidget;
    auto *rowBox2 = new QHBoxLayout(row2);
    rowBox2->setContentsMargins(0, 0, 0, 0);
    auto *wide = new DesktopSurface({new QLabel(QStringLiteral("卡片")), QMarginsF(12, 12, 12, 12), false, std::nullopt,
                                     std::numeric_limits<double>::infinity()});
    // No stretch is added here: the infinite width itself must make the surface fill the row.
    rowBox2->addWidget(wide);
    widgetsPlace(w, row2, QRect(0, 170, 600, 60));
    EXPECT_EQ(wide->width(), 600);

    // Four actions: three gaps of 8; no leading view: the title block starts the row.
    QList<QWidget *> actions;
    // Fixed sizes, so that the toolbar cannot absorb a wrong gap by resizing an action.
    for (int i = 0; i < 4; ++i) {
        auto *a = new QWidget;
        a->setFixedSize(28, 28);
        actions << a;
    }
    auto *toolbar = new DesktopToolbar({nullptr, QStringLiteral("标签"), QStringLiteral("12 个"), actions, 48});
    widgetsPlace(w, toolbar, QRect(0, 240, 600, 48));
    EXPECT_EQ(toolbar->height(), 48);
    // Mapped into toolbar coordinates, because the title may sit in a nested widget. With no
    // leading view neither space nor a gap may remain in front of it.
    EXPECT_EQ(toolbar->title()->mapTo(toolbar, QPoint(0, 0)).x(), 0);
    // QRect::right() is the last pixel inside the widget, so 1 more is subtracted to get the empty
    // space between two neighbours. Starting at 1 gives the three pairs.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(actions[i]->x() - actions[i - 1]->geometry().right() - 1, 8);

    // Two items: two equal halves; the selected one without accent in the strong primary.
    auto *nav = new DesktopSegmentedNav({{QStringLiteral("概览"), QStringLiteral("layout-grid"), [] {}, true, std::nullopt},
                                         {QStringLiteral("明细"), QStringLiteral("list"), [] {}, false, std::nullopt}});
    // 306 by 34 leaves 6 across and 6 down once the segments are placed: (306 - 6) / 2 = 150 wide
    // and 34 - 6 = 28 high.
    widgetsPlace(w, nav, QRect(0, 300, 306, 34));
    ASSERT_EQ(nav->segments().size(), 2);
    EXPECT_EQ(nav->segments()[0]->width(), nav->segments()[1]->width());
    EXPECT_EQ(nav->segments()[0]->width(), 150);
    EXPECT_EQ(nav->segments()[0]->height(), 28);
    EXPECT_EQ(DesktopSegmentedNav::segmentColor({{}, {}, {}, true, std::nullopt}, c), WidT::primaryStrongColor(c));
    EXPECT_EQ(DesktopSegmentedNav::segmentColor({{}, {}, {}, true, QColor(Qt::red)}, c), QColor(Qt::red));
    // The accent counts only for a selected segment; an unselected one stays muted even when it
    // has one.
    EXPECT_EQ(DesktopSegmentedNav::segmentColor({{}, {}, {}, false, QColor(Qt::red)}, c), WidT::mutedColor(c));
    // The selected segment's fill follows a brightness change (it kept the light fill in dark).
    {
        // A copy, not a reference: setTheme changes what currentDesktopTheme() returns, and the
        // old value is needed for putting it back.
        const DesktopTheme shown = currentDesktopTheme();
        // The point is at half of the 28 pixel height and 4 in from the left edge, where the fill
        // shows and the icon and label do not.
        const QColor before = nav->segments()[0]->grab().toImage().pixelColor(4, 14);
        DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::dark));
        const QColor dark = nav->segments()[0]->grab().toImage().pixelColor(4, 14);
        DesktopThemeContext::instance().setTheme(shown);
        EXPECT_LT(dark.lightnessF(), 0.4) << dark.name().toStdString();
        // After the switch back the drawn fill has to be the very same colour, so nothing of the
        // dark theme may remain cached.
        EXPECT_EQ(nav->segments()[0]->grab().toImage().pixelColor(4, 14), before);
    }

    // Without description or action: the tile, a gap of 12 and the title only.
    auto *empty = new DesktopEmptyState({QStringLiteral("inbox"), QStringLiteral("暂无数据")});
    widgetsPlace(w, empty, QRect(0, 350, 300, 200));
    // A missing description makes no label at all instead of an empty one, which would still take
    // up spacing in the column.
    EXPECT_EQ(empty->description(), nullptr);
    EXPECT_EQ(empty->tile()->size(), QSize(44, 44));
    // bottom() is the last pixel row inside the tile, hence the extra 1 to get the real gap.
    EXPECT_EQ(empty->title()->y() - empty->tile()->geometry().bottom() - 1, 12);
    // The column is exactly tile, gap and title; any leftover spacing for the absent description
    // or action would make it taller.
    EXPECT_EQ(empty->column()->height(), 44 + 12 + empty->title()->height());

    // Hover turns the row's background to the soft surface; pressing shows the pressed surface.
    int taps = 0;
    auto *item = new DesktopListItem({QStringLiteral("项目周报"), QStringLiteral("昨天"), nullptr, nullptr, [&] { ++taps; }, {}});
    widgetsPlace(w, item, QRect(320, 350, 260, 56));
    w.moveTo(item);
    ASSERT_TRUE(item->isHovered());
    // The hover colour is waited for because it need not be there on the first frame after the
    // pointer arrives.
    ASSERT_TRUE(test::waitUntil([&] { return item->backgroundColor() == widgetsPalette(WidT::palette(c).surfaceSoft); }, 1s));
    // Press and release are sent separately, so that the state in between can be looked at.
    w.pressAt(w.centreOf(item));
    test::pump(10ms);
    EXPECT_EQ(item->overlayColor(), widgetsPalette(WidT::palette(c).surfacePressed));
    w.releaseAt(w.centreOf(item));
    test::pump(10ms);
    // The tap counts once the button is released over the item, and the pressed overlay is gone
    // again by then.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(item->overlayColor().alpha(), 0);
}

// The panel keeps the size it is given whatever its content asks for, and its header reports a
// close without closing anything.
TEST(DesktopPopupPanel, KeepsItsSizeAndTheHeaderOnlyCallsBack) {
    KitWindow w;
    auto *content = new QWidget;
    // A minimum size normally forces the surrounding layout to grow, which makes this the
    // strictest case for a panel of fixed size.
    content->setMinimumSize(900, 900); // larger than the panel
    auto *panel = new DesktopPopupPanel(content, 540, 600);
    widgetsPlace(w, panel, QRect(20, 20, 540, 600));
    EXPECT_EQ(panel->size(), QSize(540, 600));
    EXPECT_EQ(content->pos(), QPoint(0, 0)); // larger content is clipped by the panel, never enlarges it
    // A long title is cut; badge and close button keep their sizes. No actions: the close
    // button follows the title after a gap of 4.
    int closes = 0;
    // Sixty wide characters cannot fit in the 280 of the header, so some part has to give way, and
    // it must be the title.
    auto *header = new DesktopPopupHeader(QString(60, QChar(u'长')), QStringLiteral("list-todo"), {}, [&] { ++closes; });
    widgetsPlace(w, header, QRect(600, 20, 280, 52));
    EXPECT_TRUE(header->title()->isElided());
    EXPECT_EQ(header->badge()->size(), QSize(28, 28));
    EXPECT_EQ(header->closeButton()->size(), QSize(26, 26));
    // Again 1 is taken off for QRect's inclusive right edge. With no actions in between, just one
    // gap of 4 may remain.
    EXPECT_EQ(header->closeButton()->x() - header->title()->geometry().right() - 1, 4);
    EXPECT_EQ(header->closeButton()->toolTip(), QStringLiteral("关闭"));
    w.click(header->closeButton());
    EXPECT_EQ(closes, 1);
    // The click only ran the callback; hiding or deleting the panel is up to its owner.
    EXPECT_TRUE(header->isVisible());
}

// Tries the page frame once with a window that has room and once with one that is too low, then
// looks at the header's mark and the button's busy state.
TEST(DesktopAuthViews, FrameCentresOrScrollsHeaderMarkAndBusyButton) {
    for (const bool tall : {false, true}) {
        KitWindow w(QSize(800, tall ? 300 : 600));
        auto *card = new QWidget;
        // 300 - 64 leaves room for the frame's padding of 32 above and below, so the finished card
        // is 300 high. The tall one becomes 564, more than its window of 300.
        card->setFixedHeight(tall ? 500 : 300 - 64);
        auto *frame = new DesktopAuthPageFrame({card, 500, 32, 24});
        widgetsPlace(w, frame, w.window.rect());
        if (!tall) {
            // Centred with 24 of margin at least, no scrolling.
            EXPECT_EQ(frame->card()->height(), 300);
            // (600 - 300) / 2 = 150, with a tolerance of one pixel for rounding in the layout.
            EXPECT_NEAR(frame->card()->mapTo(frame, QPoint(0, 0)).y(), 150, 1);
            EXPECT_EQ(frame->scrollArea()->verticalScrollBar()->maximum(), 0);
            EXPECT_EQ(frame->card()->width(), 500);
        } else {
            // The content is higher than the window, so there must be something to scroll;
            // otherwise the end of the form could not be reached.
            EXPECT_GT(frame->scrollArea()->verticalScrollBar()->maximum(), 0);
        }
    }
    KitWindow w;
    // Both an icon and a logo are given; only one mark is shown, and the logo has priority.
    auto *both = new DesktopAuthHeader({QStringLiteral("欢迎"), QStringLiteral("副标题"), QStringLiteral("user"),
                                        new QLabel(QStringLiteral("LOGO")), true});
    widgetsPlace(w, both, QRect(0, 0, 400, 200));
    ASSERT_NE(both->mark(), nullptr);
    EXPECT_EQ(both->mark()->size(), QSize(220, 44)); // the logo, not the icon
    auto *neither = new DesktopAuthHeader({QStringLiteral("欢迎"), QStringLiteral("副标题")});
    widgetsPlace(w, neither, QRect(0, 220, 400, 200));
    // With neither of them there is no mark widget, and the title moves up to y = 22 instead of
    // leaving a hole.
    EXPECT_EQ(neither->mark(), nullptr);
    EXPECT_EQ(neither->title()->y(), 22);

    int presses = 0;
    auto *button = new DesktopAuthPrimaryButton({QStringLiteral("登录"), [&] { ++presses; }, true, QStringLiteral("log-in")});
    widgetsPlace(w, button, QRect(420, 20, 300, 44));
    EXPECT_EQ(button->button()->height(), 44);
    // While busy the button holds a ring as its content. The cast gives null for any other widget,
    // which the next check turns into a clear failure.
    auto *ring = qobject_cast<DesktopBusyRing *>(button->button()->content());
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->size(), QSize(18, 18));
    w.click(button);
    // A busy button swallows the click, so a form cannot be sent twice while the first request is
    // running.
    EXPECT_EQ(presses, 0);
    button->setBusy(false);
    // Leaving the busy state removes the ring, and clicks go through again without the button
    // being rebuilt.
    EXPECT_EQ(button->button()->content(), nullptr);
    w.click(button);
    EXPECT_EQ(presses, 1);

    auto *info = new DesktopAuthInfoBox(new QLabel(QStringLiteral("提示")), QStringLiteral("mail"), true);
    EXPECT_EQ(info->borderColor(), colorAtAlpha(WidT::primaryColor(currentDesktopTheme()), 0.24));
    // The box was never put into a window, so no parent deletes it.
    delete info;
}

// The two child widgets take turns with the hover state, while the border follows either hover or
// the selected flag. Being disabled suppresses hover altogether.
TEST(HoverOutlineButton, HoverChildOnlyWhileHoveredAndNotDisabled) {
    KitWindow w;
    int presses = 0;
    auto *child = new QLabel(QStringLiteral("3"));
    auto *hover = new QLabel(QStringLiteral("→"));
    // In order: callback, normal child, hover child, selected, disabled, then the size and the
    // margins. The two neighbouring bools are easy to swap.
    auto *button = new HoverOutlineButton({[&] { ++presses; }, child, hover, false, false, 40, QMargins(2, 0, 2, 0)});
    widgetsPlace(w, button, QRect(20, 20, 60, 40));
    EXPECT_EQ(button->shownChild(), child);
    EXPECT_EQ(button->borderColor(), currentDesktopTheme().hoverColor());
    w.moveTo(button);
    EXPECT_EQ(button->shownChild(), hover);
    EXPECT_EQ(button->borderColor(), currentDesktopTheme().primary);
    w.click(button);
    EXPECT_EQ(presses, 1);
    w.moveTo(QPoint(500, 500));
    // Both children must survive the exchange, as the first one is shown again when the pointer
    // leaves.
    EXPECT_EQ(button->shownChild(), child);

    // No hover child is given, so hovering this button has nothing to swap in and has to cope with
    // the null.
    auto *selected = new HoverOutlineButton({[] {}, new QLabel(QStringLiteral("1")), nullptr, true});
    widgetsPlace(w, selected, QRect(120, 20, 60, 40));
    // Enters and leaves on purpose: clearing the hover state must fall back to the selected border
    // and not to the idle one.
    w.moveTo(selected);
    w.moveTo(QPoint(500, 500));
    EXPECT_EQ(selected->borderColor(), currentDesktopTheme().primary); // kept after the pointer leaves

    int disabledPresses = 0;
    auto *disabled = new HoverOutlineButton(
        {[&] { ++disabledPresses; }, new QLabel(QStringLiteral("2")), new QLabel(QStringLiteral("→")), false, true});
    widgetsPlace(w, disabled, QRect(220, 20, 60, 40));
    w.moveTo(disabled);
    // The pointer is over the button, yet it does not count as hovered, so the arrow given as
    // hover child stays hidden.
    EXPECT_FALSE(disabled->isHovered());
    w.click(disabled);
    EXPECT_EQ(disabledPresses, 0);
}

// The box is as high as the visible area, so there is nothing to scroll, but wheel and drag must
// still be reported as pulls.
TEST(EmptyContainer, ExactlyTheVisibleHeightAndStillPullable) {
    KitWindow w;
    auto *message = new QLabel(QStringLiteral("暂无笔记"));
    message->setAlignment(Qt::AlignCenter);
    auto *container = new EmptyContainer(message);
    widgetsPlace(w, container, QRect(0, 0, 300, 400));
    EXPECT_EQ(container->box()->height(), 400);
    // The message is centred in the 400 high container; the 2 pixels allow for integer halves.
    EXPECT_NEAR(message->mapTo(container, message->rect().center()).y(), 200, 2);
    QList<double> pulls;
    QObject::connect(container, &EmptyContainer::pulled, [&](double d) { pulls << d; });
    // Carries both a pixel delta of 40 and an angle delta of 120, so that the reported value tells
    // which one was used.
    QWheelEvent wheel(QPointF(150, 150), container->viewport()->mapToGlobal(QPointF(150, 150)), QPoint(0, 40),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent directly to the viewport and handled before the call returns, so no waiting is needed
    // before the count.
    QCoreApplication::sendEvent(container->viewport(), &wheel);
    ASSERT_EQ(pulls.size(), 1);
    // The pixel delta wins when there is one: 40 and not 120. Its sign is kept, so a pull
    // downwards is positive.
    EXPECT_EQ(pulls[0], 40);
    // A drag of 60 down with the button held. The press goes first, or the move would be mere
    // hovering.
    w.pressAt(QPoint(150, 100));
    QTest::mouseMove(w.handle(), QPoint(150, 160));
    w.releaseAt(QPoint(150, 160));
    test::pump(10ms);
    // One pull came from the wheel, so at least one more must come from the drag; how many moves
    // are delivered for it is left open.
    EXPECT_GE(pulls.size(), 2);
}

TEST(DesktopTextField, TheTextFollowsTheApplicationPaletteAndTheHintKeepsItsColour) {
    KitWindow w;
    DesktopInputDecoration decoration;
    decoration.hintText = QStringLiteral("请输入访问密码");
    decoration.hintColor = QColor(0x80, 0x80, 0x80);
    // The helper returns the plain QWidget it was given, so the cast back to the real type is
    // valid.
    auto *field = static_cast<DesktopTextField *>(widgetsPlace(w, new DesktopTextField(decoration), QRect(10, 10, 240, 36)));
    field->setText(QStringLiteral("y8w5"));
    // The theme changes after the field was made: its text takes the new ink.
    const QPalette before = QApplication::palette();
    // Only the text colour is changed, so a difference seen below can come from nothing else in
    // the palette.
    QPalette dark = before;
    dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    QApplication::setPalette(dark);
    w.settle();
    EXPECT_EQ(field->edit()->palette().color(QPalette::Text), QColor(0xEE, 0xEE, 0xEE));
    // The hint colour was set explicitly in the decoration, so it must not follow the application
    // palette as the text does.
    EXPECT_EQ(field->edit()->palette().color(QPalette::PlaceholderText), QColor(0x80, 0x80, 0x80));
    // Polished again under the window's style sheet, as when a theme change settles.
    w.window.setStyleSheet(QStringLiteral("QMenu { border: none; }"));
    // The first style sheet on the window polishes the field again; text and hint must both come
    // through unchanged.
    w.settle();
    EXPECT_EQ(field->edit()->palette().color(QPalette::Text), QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(field->edit()->palette().color(QPalette::PlaceholderText), QColor(0x80, 0x80, 0x80));
    // Back to the light palette, polished again as the app does after every change.
    QApplication::setPalette(before);
    // Setting the same sheet again repeats the polishing, now after the palette has gone back. Ink
    // kept from the dark palette would show up here.
    w.window.setStyleSheet(w.window.styleSheet());
    w.settle();
    EXPECT_EQ(field->edit()->palette().color(QPalette::Text), before.color(QPalette::Text));
    EXPECT_EQ(field->edit()->palette().color(QPalette::PlaceholderText), QColor(0x80, 0x80, 0x80));
}

TEST(DesktopScrollBars, ThinBarsWithoutArrowsOnTheBarsOnly) {
    KitWindow w;
    auto *area = new QScrollArea;
    auto *content = new QWidget;
    // Larger than the 300 by 300 area in both directions, so both scroll bars are needed.
    content->setMinimumSize(600, 2000);
    area->setWidget(content);
    makeThinScrollBars(area);
    widgetsPlace(w, area, QRect(0, 0, 300, 300));
    EXPECT_TRUE(area->styleSheet().isEmpty()); // the area and its content keep the theme's palette
    // An upper limit and not an exact size, since this measures the bar as it is laid out in the
    // shown window.
    EXPECT_LE(area->verticalScrollBar()->width(), 8);
    EXPECT_LE(area->horizontalScrollBar()->height(), 8);
    // The restyled bar must still have a range to scroll, not merely look thin.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
}

// The stock combo box drew Fusion's light button and arrow in the dark theme.
TEST(DesktopComboBox, TheBoxAndItsListFollowTheBrightness) {
    KitWindow w(QSize(300, 100), Brightness::light);
    auto *box = new QComboBox;
    box->addItems({QStringLiteral("分钟"), QStringLiteral("小时"), QStringLiteral("天")});
    // Restyles an ordinary QComboBox in place, so code that creates stock boxes needs just this
    // one call.
    makeKitComboBox(box);
    widgetsPlace(w, box, QRect(10, 10, 160, 32));
    // Starts with dark, because the box was made in light mode; each step after that is a real
    // change.
    for (Brightness b : {Brightness::dark, Brightness::light, Brightness::dark}) {
        DesktopThemeContext::instance().setTheme(DesktopTheme::of(b));
        w.settle();
        const DesktopTheme &theme = currentDesktopTheme();
        const QImage shot = box->grab().toImage();
        // The fill inside the hairline, left of the text, and the chevron's ink at the right.
        const QColor fill = shot.pixelColor(4, shot.height() / 2);
        // In dark mode the mix at 0.9 is 36 - 11.7 = 24.3, or 0x18, with a lightness near 0.09; in
        // light mode it is near 1. A tolerance of 0.05 cannot confuse the two.
        EXPECT_NEAR(fill.lightnessF(), WidT::neutralSurfaceMixColor(theme, 0.9).lightnessF(), 0.05)
            << "dark " << (b == Brightness::dark);
        // Searches the last 24 columns, without the outer 4 where the border runs, for the pixel
        // that differs most from the fill. This finds the chevron without knowing its exact shape.
        int inkGap = 0;
        for (int x = shot.width() - 24; x < shot.width() - 4; ++x)
            for (int y = 4; y < shot.height() - 4; ++y)
                inkGap = std::max(inkGap, std::abs(qGray(shot.pixel(x, y)) - qGray(fill.rgb())));
        EXPECT_GT(inkGap, 60) << "the chevron shows, dark " << (b == Brightness::dark);
        // The list is a separate popup and is not in the picture, so its ground is looked up in
        // the style sheet. The name includes the alpha, as in #ff1d1d1d, and must have been
        // rewritten for this brightness.
        EXPECT_TRUE(box->styleSheet().contains(WidT::neutralSurfaceRaisedColor(theme).name(QColor::HexArgb)))
            << "the open list's ground";
    }
    // The loop ends in dark mode, so the shared theme is put back to light.
    DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::light));
}

// A wheel over a closed box the user never focused keeps the choice and is left to the page
// around it (it changed the employee's model as the form was scrolled past it); a focused box
// still takes it.
TEST(DesktopComboBox, AWheelOverAnUnfocusedBoxIsLeftToThePageAndKeepsTheChoice) {
    KitWindow w(QSize(300, 200), Brightness::light);
    auto *box = new QComboBox;
    box->addItems({QStringLiteral("使用默认模型"), QStringLiteral("本地模型"), QStringLiteral("远程模型")});
    makeKitComboBox(box);
    widgetsPlace(w, box, QRect(10, 60, 200, 32));
    w.settle();
    // Sends one notch downwards (-120) to the box and returns whether it was taken. An event
    // counts as accepted until a handler ignores it, so false means that the box deliberately
    // passed it on.
    const auto wheelDown = [&] {
        const QPoint at = box->rect().center();
        QWheelEvent e(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(box, &e);
        w.settle();
        return e.isAccepted();
    };
    EXPECT_FALSE(wheelDown()) << "left for the page around the box to scroll";
    EXPECT_EQ(box->currentIndex(), 0);
    // The wheel must not give the box focus either, or the next notch would change the choice
    // after all.
    EXPECT_FALSE(box->hasFocus());
    box->setFocus();
    w.settle();
    wheelDown();
    // One notch moves one entry, from 0 to 1, so focus restores the usual behaviour of the box.
    EXPECT_EQ(box->currentIndex(), 1) << "a focused box takes the wheel";
}

TEST(DesktopScrollBars, WithinAViewEveryScrollAreaGetsThem) {
    // A view made elsewhere (an editor, a canvas) that scrolls itself and holds another that does.
    QPlainTextEdit outer;
    // Nested inside the editor, so the search has to include the view itself as well as its
    // descendants.
    auto *inner = new QScrollArea(&outer);
    auto *plain = new QWidget(&outer);
    makeThinScrollBarsWithin(&outer);
    // Both are cast to their common base, because the braced list needs elements of one type.
    for (QAbstractScrollArea *area : {static_cast<QAbstractScrollArea *>(&outer), static_cast<QAbstractScrollArea *>(inner)}) {
        // Nothing has been shown here, so no layout has run and the hint is read in place of the
        // real width.
        EXPECT_EQ(area->verticalScrollBar()->sizeHint().width(), 6);
        EXPECT_EQ(area->horizontalScrollBar()->sizeHint().height(), 6);
    }
    // A widget that does not scroll must not receive a style sheet, which could change how it is
    // drawn.
    EXPECT_TRUE(plain->styleSheet().isEmpty());
    // A null view is accepted and ignored, so callers may pass the result of a lookup that found
    // nothing.
    makeThinScrollBarsWithin(nullptr); // nothing to do
}
