// The block editor's popup widgets with real widgets, keys and pointer events: the vertical
// popup of the palettes, the auto-suggest box of the code languages, the formula dialog and the
// anchored hover menu; and the placement arithmetic of the first two as tables.
#include "../../zorv_ui/tests/popup_test_window.h"

#include "zorv_ui/popup_placement.h"
#include "zorv_ui/menu_item_button.h"
#include "zorv_editor/widgets/mobile_dialog.h"
#include "zorv_editor/widgets/popup/auto_suggest_box.h"
#include "zorv_editor/widgets/popup/formula_widget.h"
#include "zorv_editor/widgets/popup/hover_drop_down_menu.h"
#include "zorv_editor/widgets/popup/vertical_popup.h"
#include "zorv_richtext/math/math_typesetter.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::editor;
using namespace zorv::ui::popup_test;
using zorv::test::waitUntil;

// Feeds verticalPopupRect() plain rectangles, so no widget or window is needed. The panel is
// centred on the button, then held at least 4 inside the left and right edges; vertically it tries
// below first, then above.
TEST(VerticalPopupLayout, BelowAboveCutAndKeptFourFromTheSides) {
    const QSizeF panel(270, 211);
    struct Case {
        const char *name;
        QRectF button;
        QSizeF area;
        QRectF expected;
    };
    // The first row, traced: the button's centre is x 415, less half of 270 gives 280, and its
    // bottom at 330 plus 4 gives 334. At x 1180 centring would give 1060, so the right limit of
    // 1200 - 270 - 4 = 926 wins; at x 0 it would give -120, so 4 wins. In the cut case 150 - 8 =
    // 142, which ends at 296, again 4 short of the area's edge.
    const std::vector<Case> cases = {
        {"300 from the top of a 1000-high window: below, 4 under", QRectF(400, 300, 30, 30), QSizeF(1200, 1000),
         QRectF(280, 334, 270, 211)},
        {"40 from the bottom with 500 above: above, full height", QRectF(400, 500, 30, 30), QSizeF(1200, 570),
         QRectF(280, 500 - 211 - 4, 270, 211)},
        {"near the right edge: 4 from it", QRectF(1180, 300, 30, 30), QSizeF(1200, 1000), QRectF(1200 - 270 - 4, 334, 270, 211)},
        {"at the left edge: from x 4", QRectF(0, 300, 30, 30), QSizeF(1200, 1000), QRectF(4, 334, 270, 211)},
        // 150 below, 120 above: stays below, cut to the larger room less 8.
        {"no side has room: cut to the larger room less 8", QRectF(400, 120, 30, 30), QSizeF(1200, 300),
         QRectF(280, 154, 270, 142)},
        {"more room above but it fits below: below", QRectF(400, 600, 30, 30), QSizeF(1200, 900), QRectF(280, 634, 270, 211)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verticalPopupRect(c.button, panel, c.area), c.expected);
    }
}

// The height is rows times 38, capped at 400, and the list keeps the box's left edge. Above is
// chosen only when the list overruns the bottom and also fits above the box.
TEST(SuggestionListLayout, RowsOf38UpTo400FourBelowOrAboveWhenBelowIsOutOfReach) {
    struct Case {
        const char *name;
        QRectF box;
        int rows;
        QSizeF area;
        QRectF expected;
    };
    // Three rows give 3 * 38 = 114; forty would give 1520 and are capped at 400. At y 540 the list
    // would end at 574 + 114 = 688, past 600, so it moves up to 422. In the last row above would
    // start at 60 - 4 - 400 = -344, so the list stays below and keeps its 400 although it runs
    // past the 300-high area.
    const std::vector<Case> cases = {
        {"three rows: 114 high, 4 below", QRectF(20, 20, 110, 30), 3, QSizeF(800, 600), QRectF(20, 54, 110, 114)},
        {"forty rows: 400 high", QRectF(20, 20, 110, 30), 40, QSizeF(800, 600), QRectF(20, 54, 110, 400)},
        {"at the window's bottom: above the box", QRectF(20, 540, 110, 30), 3, QSizeF(800, 600), QRectF(20, 540 - 4 - 114, 110, 114)},
        {"no room above either: below", QRectF(20, 60, 110, 30), 40, QSizeF(800, 300), QRectF(20, 94, 110, 400)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(suggestionListRect(c.box, c.rows, 110, 38, 400, c.area), c.expected);
    }
}

// Runs one popup through its whole life: opened by its button, kept by a press inside, closed by
// the button, closed by a press elsewhere, and finally deleted while open.
TEST(VerticalPopup, TheButtonTogglesThePanelAndAPressElsewhereClosesIt) {
    PopupTestWindow w(QSize(800, 600));
    // Fills the window behind the popup and counts presses, which shows whether a press that
    // closes the panel is swallowed or passed on.
    auto *page = new PressTarget(&w.window);
    page->setGeometry(w.window.rect());
    page->show();
    VerticalPopupWidget::Settings s;
    s.popupBuilder = [](QWidget *, PopupPortalController *) {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("PanelContent"));
        return content;
    };
    // The popup does not listen to the button itself: the builder receives the controller and has
    // to connect the click to toggle().
    s.buttonBuilder = [](QWidget *, PopupPortalController *controller) {
        auto *button = new QPushButton(QStringLiteral("色"));
        QObject::connect(button, &QPushButton::clicked, controller, &PopupPortalController::toggle);
        return button;
    };
    auto *popup = new VerticalPopupWidget(std::move(s), &w.window);
    // The button ends at 570 in a 600-high window, so the panel goes above it, at 540 - 211 - 4 =
    // 325. The settings name no size, so 270 by 211 is the widget's default.
    popup->setGeometry(400, 540, 30, 30); // 30 from the bottom: more room above
    popup->show();
    w.click(popup->button());
    // The panel exists only while it is showing and is null again after closing, so the calls on
    // it below depend on this check.
    ASSERT_NE(popup->panel(), nullptr);
    EXPECT_EQ(popup->buttonRect(), QRectF(400, 540, 30, 30));
    EXPECT_EQ(popup->panelRect(), QRectF(280, 540 - 211 - 4, 270, 211));
    // A press on the panel keeps it; the button's own tap closes it.
    w.click(popup->panel()->findChild<QWidget *>(QStringLiteral("PanelContent")));
    EXPECT_TRUE(popup->controller()->isShowing());
    w.click(popup->button());
    EXPECT_FALSE(popup->controller()->isShowing());
    EXPECT_EQ(popup->panel(), nullptr);
    // Elsewhere: closed, and the press reaches the page.
    w.click(popup->button());
    ASSERT_TRUE(popup->controller()->isShowing());
    // Counted afresh here, so that only the press outside the panel makes the difference of one.
    const int presses = page->presses;
    w.clickAt(QPoint(100, 100));
    EXPECT_FALSE(popup->controller()->isShowing());
    EXPECT_EQ(page->presses, presses + 1);
    // The panel goes with its widget.
    w.click(popup->button());
    // A QPointer turns null when its object is destroyed, which a raw pointer could not show after
    // the popup is deleted.
    QPointer<QWidget> panel = popup->panel();
    ASSERT_TRUE(panel);
    delete popup;
    // One turn of the event loop leaves room for a deferred deletion of the panel before the
    // check.
    nextTurn();
    EXPECT_FALSE(panel);
}

namespace {

// A window with one suggest box, which the window owns as its parent. The box's callback captures
// this fixture to fill the list of reported values, so the fixture has to stay where it was built.
struct SuggestFixture {
    PopupTestWindow w;
    QStringList changes;
    AutoSuggestBox *box;

    explicit SuggestFixture(QStringList items, QRect at = QRect(20, 20, 110, 30), QSize window = QSize(800, 600)) : w(window) {
        AutoSuggestBox::Settings s;
        s.items = std::move(items);
        s.onChanged = [this](const QString &v) { changes << v; };
        box = new AutoSuggestBox(std::move(s), &w.window);
        box->setGeometry(at);
        box->show();
    }
    // Reads the rows that were really built, through their object names: AutoSuggestRow_java gives
    // java. Without a list the result is empty, the same as for a list with no rows, so a test
    // that cares about the difference asks the box.
    QStringList rowValues() const {
        QStringList out;
        if (QWidget *list = box->list())
            for (QWidget *row : list->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^AutoSuggestRow_"))))
                out << row->objectName().mid(int(strlen("AutoSuggestRow_")));
        return out;
    }
    // Sends one key per character, so the box filters and reports after each of them and not once
    // for the whole text. The text goes in at the cursor; what the field already holds is not
    // cleared first.
    void type(const QString &text) {
        box->field()->setFocus();
        QTest::keyClicks(box->field(), text);
    }
};

} // namespace

TEST(AutoSuggestBox, TypingFiltersBySubstringAndAnExactValueIsReported) {
    struct Case {
        const char *typed;
        QStringList rows;
        QStringList reported;
    };
    // Typing java passes through j, ja and jav, none of which is an item, so only the last key
    // produces a report. The matches keep the order of the items, which puts javascript before the
    // exact match.
    const std::vector<Case> cases = {
        {"java", {"javascript", "java"}, {"java"}},
        {"Java", {}, {}}, // case-sensitive
        {"jav", {"javascript", "java"}, {}},
        {"on", {"python"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        SuggestFixture f({"python", "javascript", "java"});
        f.type(QString::fromUtf8(c.typed));
        // The box's own filter result and the rows on screen are compared separately, since a list
        // that was not rebuilt would still pass the first check.
        EXPECT_EQ(f.box->filteredItems(), c.rows);
        EXPECT_EQ(f.rowValues(), c.rows);
        EXPECT_EQ(f.changes, c.reported);
    }
}

// The same arithmetic as in the layout table, now through the real box, its list and its scroll
// area.
TEST(AutoSuggestBox, TheListIsAsHighAsItsRowsUpTo400AndOpensAboveAtTheBottom) {
    QStringList forty;
    for (int i = 0; i < 40; ++i)
        forty << QStringLiteral("lang%1").arg(i);
    {
        // Each of the forty items contains lang, so the filter keeps them all: 40 * 38 = 1520 of
        // rows in a list of 400.
        SuggestFixture f(forty);
        f.type(QStringLiteral("lang"));
        ASSERT_NE(f.box->list(), nullptr);
        EXPECT_EQ(f.box->listRect(), QRectF(20, 54, 110, 400));
        QScrollArea *scroll = f.box->list()->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        // The scroll range is read a turn later, once the layout has had a chance to run; a
        // maximum above 0 means that the rows cut off can be scrolled to.
        nextTurn();
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    }
    {
        // Below, the list would start at 594 and end at 708 in a 600-high window. Above, it starts
        // at 560 - 4 - 114 = 442.
        SuggestFixture f({"c", "cpp", "csharp"}, QRect(20, 560, 110, 30));
        f.type(QStringLiteral("c"));
        EXPECT_EQ(f.box->listRect(), QRectF(20, 560 - 4 - 114, 110, 114));
    }
}

// Goes through the ways to hide the list on one and the same box, so each step starts from the
// text and state that the step before left behind.
TEST(AutoSuggestBox, PickingARowClearingAndPressesOutsideHideTheList) {
    SuggestFixture f({"python", "javascript", "java"});
    f.type(QStringLiteral("ja"));
    ASSERT_NE(f.box->list(), nullptr);
    // A row: the field takes its value, it is reported, the list hides.
    QWidget *row = f.box->list()->findChild<QWidget *>(QStringLiteral("AutoSuggestRow_javascript"));
    ASSERT_NE(row, nullptr);
    f.w.click(row);
    EXPECT_EQ(f.box->field()->text(), QStringLiteral("javascript"));
    // Exactly one entry: ja is no item and was not reported, and putting the picked value into the
    // field does not report it a second time.
    EXPECT_EQ(f.changes, QStringList({"javascript"}));
    EXPECT_FALSE(f.box->isListShowing());
    // Emptying the field hides the list and reports nothing.
    f.type(QStringLiteral("x"));
    // No item contains an x, so the list counts as showing even when nothing matches;
    // isListShowing() says nothing about the number of rows.
    EXPECT_TRUE(f.box->isListShowing());
    // With everything selected a single Backspace empties the field, so there is one change and no
    // shorter text in between that could match an item.
    f.box->field()->selectAll();
    QTest::keyClick(f.box->field(), Qt::Key_Backspace);
    EXPECT_FALSE(f.box->isListShowing());
    EXPECT_EQ(f.changes, QStringList({"javascript"}));
    // A tap on the field toggles; a press outside both hides it; Enter hides it.
    f.w.click(f.box->field());
    EXPECT_TRUE(f.box->isListShowing());
    // An empty field filters nothing out: the tap offers all the items in their given order.
    EXPECT_EQ(f.rowValues(), QStringList({"python", "javascript", "java"}));
    f.w.click(f.box->field());
    EXPECT_FALSE(f.box->isListShowing());
    f.w.click(f.box->field());
    // Clear of both the box, which ends at x 130, and the list under it.
    f.w.clickAt(QPoint(600, 500));
    EXPECT_FALSE(f.box->isListShowing());
    f.type(QStringLiteral("p"));
    ASSERT_TRUE(f.box->isListShowing());
    QTest::keyClick(f.box->field(), Qt::Key_Return);
    EXPECT_FALSE(f.box->isListShowing());
}

namespace {

// Opens the formula dialog and keeps its answer. The outer optional is empty until the dialog has
// answered; the inner one is empty when it was cancelled. The popup is held by a QPointer because
// the dialog may be destroyed on closing, after which formula() and card() return null.
struct FormulaFixture {
    PopupTestWindow w;
    std::optional<std::optional<FormulaResult>> answer;
    QPointer<ui::PopupWindowWidget> popup;

    explicit FormulaFixture(FormulaWidget::Settings settings) {
        popup = FormulaWidget::open(&w.window, std::move(settings), [this](std::optional<FormulaResult> r) { answer = r; });
        // Lets the dialog finish opening before a test looks at its focus or its preview.
        nextTurn();
    }
    FormulaWidget *formula() const { return popup ? popup->findChild<FormulaWidget *>() : nullptr; }
    EditDialogCard *card() const { return popup ? popup->findChild<EditDialogCard *>() : nullptr; }
    // Finds the button by its visible text, clicks it and waits for the answer, so that callers
    // can look into the outer optional straight afterwards. It returns void because the fatal
    // gtest assertions require that.
    void choose(const QString &label) {
        QPushButton *button = nullptr;
        for (QPushButton *b : card()->findChildren<QPushButton *>())
            if (b->text() == label)
                button = b;
        ASSERT_NE(button, nullptr) << label.toStdString();
        w.click(button);
        ASSERT_TRUE(waitUntil([this] { return answer.has_value(); }));
    }
    void type(const QString &text) {
        formula()->input()->setFocus();
        QTest::keyClicks(formula()->input(), text);
    }
};

} // namespace

// Three endings that are easily mixed up: confirmed without any text, confirmed with an empty
// text, and cancelled.
TEST(FormulaWidget, ConfirmAnswersTheSourceWithTheLastRenderedSize) {
    {
        SCOPED_TRACE("never typed, none given: null, 30 by 30");
        FormulaFixture f({});
        ASSERT_NE(f.formula(), nullptr);
        EXPECT_EQ(f.formula()->title(), QStringLiteral("输入公式"));
        EXPECT_TRUE(f.formula()->input()->hasFocus());
        f.choose(QStringLiteral("确定"));
        ASSERT_TRUE(f.answer->has_value());
        const QVariantMap map = (*f.answer)->toMap();
        // The key is present with a null value: the map still holds its four entries when no
        // formula was ever given.
        EXPECT_TRUE(map.value(QStringLiteral("formula")).isNull());
        EXPECT_EQ(map.value(QStringLiteral("width")).toDouble(), 30);
        EXPECT_EQ(map.value(QStringLiteral("height")).toDouble(), 30);
        EXPECT_TRUE(map.value(QStringLiteral("ok")).toBool());
        EXPECT_EQ(map.size(), 4);
    }
    {
        SCOPED_TRACE("typed and emptied: the empty text");
        FormulaFixture f({});
        f.type(QStringLiteral("ab"));
        QTest::keyClick(f.formula()->input(), Qt::Key_Backspace);
        QTest::keyClick(f.formula()->input(), Qt::Key_Backspace);
        f.choose(QStringLiteral("确定"));
        ASSERT_TRUE(f.answer->has_value());
        // Once something was typed, deleting it leaves an empty string and not null, so a caller
        // can tell a cleared formula from one that was never entered.
        ASSERT_TRUE((*f.answer)->formula.has_value());
        EXPECT_EQ(*(*f.answer)->formula, QString());
    }
    {
        SCOPED_TRACE("取消: nothing");
        FormulaFixture f({QStringLiteral("编辑"), QStringLiteral("x^2")});
        EXPECT_EQ(f.formula()->title(), QStringLiteral("编辑"));
        EXPECT_EQ(f.formula()->input()->toPlainText(), QStringLiteral("x^2"));
        f.type(QStringLiteral("+1"));
        f.choose(QStringLiteral("取消"));
        // The dialog did answer, since choose() waited for it; it is the inner optional that is
        // empty, and the typed +1 is dropped with it.
        EXPECT_FALSE(f.answer->has_value());
    }
}

// Follows one dialog from a small formula to a tall one and then to a broken one, and ends with
// what confirming returns.
TEST(FormulaWidget, ThePreviewFollowsTheHeightBetween30And200OneFrameLater) {
    // Fourteen stacked fractions give a formula that is taller than the preview may become.
    QString tall = QStringLiteral("\\begin{matrix}");
    for (int i = 0; i < 14; ++i)
        tall += QStringLiteral("\\frac{a}{b}\\\\");
    tall += QStringLiteral("\\end{matrix}");
    // Typeset here with display style and size 24 to get the unclamped size. The checks after it
    // guard the samples: if the tall one were not above 200 or the small one not below 30, neither
    // limit would be tested.
    const richtext::MathFormulaPtr measured = richtext::typesetMath(tall, {richtext::MathStyle::display, 24});
    ASSERT_TRUE(measured->isValid());
    ASSERT_GT(measured->height(), 200);
    ASSERT_LT(measured->height(), 1000);
    const double smallHeight = richtext::typesetMath(QStringLiteral("x"), {richtext::MathStyle::display, 24})->height();
    ASSERT_LT(smallHeight, 30);

    FormulaFixture f({std::nullopt, QStringLiteral("x")});
    FormulaWidget *formula = f.formula();
    EXPECT_EQ(formula->previewHeight(), 30); // a small formula keeps the preview at 30
    EXPECT_EQ(formula->shown(), FormulaWidget::Shown::formula);
    // The widget keeps the true height next to the clamped one: previewHeight() is raised to 30
    // while measuredHeight() stays at the smaller value.
    EXPECT_DOUBLE_EQ(formula->measuredHeight(), smallHeight);

    formula->input()->setPlainText(tall);
    // The frame of the change shows nothing; the next one is 200 high with the formula.
    EXPECT_EQ(formula->shown(), FormulaWidget::Shown::nothing);
    EXPECT_EQ(formula->previewHeight(), 30);
    ASSERT_TRUE(waitUntil([&] { return formula->shown() == FormulaWidget::Shown::formula; }));
    EXPECT_EQ(formula->previewHeight(), 200);
    EXPECT_EQ(formula->preview()->height(), 200);

    // A source that does not parse: "error." and the sizes stay.
    formula->input()->setPlainText(QStringLiteral("\\frac{"));
    // Unlike a valid source, a broken one is reported at once, with no wait in between.
    EXPECT_EQ(formula->shown(), FormulaWidget::Shown::error);
    EXPECT_EQ(formula->previewHeight(), 200);
    f.choose(QStringLiteral("确定"));
    ASSERT_TRUE(f.answer->has_value());
    // The answer joins the current text with the size of the last formula that could be rendered,
    // so the two can belong to different sources, as they do here.
    EXPECT_EQ(*(*f.answer)->formula, QStringLiteral("\\frac{"));
    EXPECT_DOUBLE_EQ((*f.answer)->height, measured->height()); // unclamped
    EXPECT_DOUBLE_EQ((*f.answer)->width, measured->width());
}

// Uses the widget directly in a window, without the dialog around it, and looks at the pixels it
// paints.
TEST(FormulaWidget, AnErrorIsShownInRed) {
    PopupTestWindow w(QSize(400, 300));
    auto *formula = new FormulaWidget({std::nullopt, QStringLiteral("\\unknowncommand{")}, &w.window);
    formula->move(20, 20);
    formula->show();
    nextTurn();
    ASSERT_EQ(formula->shown(), FormulaWidget::Shown::error);
    const QImage image = formula->preview()->viewport()->grab().toImage();
    bool red = false;
    // One matching pixel is enough and ends both loops. A white background also has red above 200,
    // so it is the low green that tells the error text from it.
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width() && !red; ++x)
            red = image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 120;
    EXPECT_TRUE(red);
}

namespace {

// A hover menu at a given point with a 30 by 30 anchor and two entries, one with an action and one
// without. The window size and the point decide whether there is room below.
struct HoverFixture {
    PopupTestWindow w;
    HoverDropDownMenu *menu;
    QStringList ran;
    QPushButton *anchorButton = nullptr;

    explicit HoverFixture(QPoint at, QSize window = QSize(800, 600)) : w(window) {
        HoverDropDownMenu::Settings s;
        s.builder = [this](QWidget *, ui::CustomMenuController *) {
            auto *label = new QWidget;
            label->setObjectName(QStringLiteral("MoreAnchor"));
            label->setFixedSize(30, 30);
            return label;
        };
        ui::MenuItemButton::Settings copy;
        copy.label = QStringLiteral("复制");
        // Notes the state of the menu at the moment the action runs, which turns the order of
        // action and close into something a test can compare.
        copy.onPressed = [this] { ran << (menu->controller()->isOpen() ? "copy while open" : "copy after close"); };
        ui::MenuItemButton::Settings none;
        // Its onPressed stays empty, and that alone makes the entry disabled.
        none.label = QStringLiteral("无动作");
        s.items = {copy, none};
        menu = new HoverDropDownMenu(std::move(s), &w.window);
        menu->move(at);
        // The menu takes its size from the anchor that the builder returned.
        menu->adjustSize();
        menu->show();
    }
    QWidget *anchorView() const { return menu->findChild<QWidget *>(QStringLiteral("MoreAnchor")); }
    ui::SubmenuView *layer() const { return menu->anchor()->menuLayer(); }
    // Looks through the open layer only, so it returns null while there is none, as well as for an
    // unknown label.
    ui::MenuItemButton *item(const QString &label) const {
        if (!layer())
            return nullptr;
        for (ui::MenuItemButton *b : layer()->findChildren<ui::MenuItemButton *>())
            if (b->settings().label == label)
                return b;
        return nullptr;
    }
    // The controller can already be open while the layer is still on its way, so tests wait for a
    // visible layer with a panel before they read its geometry or its entries.
    bool waitShown() {
        return waitUntil([this] { return layer() && layer()->opacity() > 0 && layer()->panel(); });
    }
};

} // namespace

TEST(EditHoverDropDownMenu, HoverNeverOpensATapDoesAndAnActionRunsBeforeTheClose) {
    HoverFixture f(QPoint(100, 100));
    f.w.moveTo(f.anchorView());
    // Several turns give a menu that opens on hover the chance to show itself; a check right after
    // the move could pass too early.
    for (int i = 0; i < 5; ++i)
        nextTurn();
    EXPECT_FALSE(f.menu->controller()->isOpen());
    f.w.click(f.anchorView());
    ASSERT_TRUE(f.menu->controller()->isOpen());
    ASSERT_TRUE(f.waitShown());
    // Below its anchor: arrow up, 20 of room on top, 14 left of the anchor's left edge.
    EXPECT_TRUE(f.layer()->opensBelow());
    ASSERT_TRUE(f.layer()->style().shape && f.layer()->style().shape->bubble);
    EXPECT_EQ(f.layer()->style().shape->bubble->arrowDirection, ArrowDirection::up);
    EXPECT_EQ(f.layer()->style().shape->bubble->arrowOffset, 24);
    EXPECT_EQ(f.layer()->style().padding, QMarginsF(0, 20, 0, 0));
    const QRectF anchor = f.layer()->anchorRect();
    EXPECT_DOUBLE_EQ(f.layer()->menuRect().left(), anchor.left() - 14);
    // A second tap on the anchor changes nothing.
    f.w.click(f.anchorView());
    EXPECT_TRUE(f.menu->controller()->isOpen());
    // An entry without an action is disabled: the menu stays.
    ui::MenuItemButton *none = f.item(QStringLiteral("无动作"));
    ASSERT_NE(none, nullptr);
    f.w.click(none);
    EXPECT_TRUE(f.menu->controller()->isOpen());
    ui::MenuItemButton *copy = f.item(QStringLiteral("复制"));
    ASSERT_NE(copy, nullptr);
    f.w.click(copy);
    // One entry in all: the tap on the disabled item ran nothing, and the copy action saw the menu
    // still open.
    EXPECT_EQ(f.ran, QStringList({"copy while open"}));
    EXPECT_FALSE(f.menu->controller()->isOpen());
}

// The anchor covers 560 to 590 of a 600-high window, which leaves 10 below it.
TEST(EditHoverDropDownMenu, NearTheBottomItOpensAboveWithItsArrowDown) {
    HoverFixture f(QPoint(100, 560));
    f.w.click(f.anchorView());
    ASSERT_TRUE(f.waitShown());
    EXPECT_FALSE(f.layer()->opensBelow());
    // The layout reported a panel above the anchor.
    EXPECT_LT(f.layer()->menuRect().top(), f.layer()->anchorRect().top());
    EXPECT_EQ(f.layer()->style().shape->bubble->arrowDirection, ArrowDirection::down);
    // The 20 of room changes sides with the arrow, so it lies between the entries and the anchor
    // in both directions.
    EXPECT_EQ(f.layer()->style().padding, QMarginsF(0, 0, 0, 20));
    // A press outside closes it.
    f.w.clickAt(QPoint(600, 100));
    EXPECT_TRUE(waitUntil([&] { return !f.menu->controller()->isOpen(); }));
}
