// The slash menu on screen over the real editor view, driven by real key, input-method and
// pointer events: what it lists while typing, where it opens, its highlight and scroll, and how
// it closes; the editor keeps the keyboard throughout.
#include "edit_widget_fixtures.h"

#include "zorv_editor/editor/zov_popup_tool.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_editor/widgets/popup/formula_widget.h"
#include "zorv_editor/widgets/popup/slash_menu_view.h"
#include "zorv_ui/popup_card_painter.h"
#include "zorv_ui/toggle_item.h"

#include <QInputMethodEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace editortest {
namespace {

const std::string kSlashViewNote = R"([{"type":"text","level":0,"text":""}])";

// Brings the editor to the state typing needs: an active window, the view holding the focus and
// the caret at the start of the first block. A window that does not become active only logs a
// warning, and the focus checks may then fail.
struct SlashViewFixture : WidgetFixture {
    explicit SlashViewFixture(const std::string &note = kSlashViewNote, QSize size = QSize(800, 600)) : WidgetFixture(note, {}, size) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("the editor's window did not become active");
        view->setFocus();
        c().updateCursor(position(0, 0), true, true);
        pump();
    }
    // Null while no menu is shown, so tests assert it before they use the card or the rows.
    ui::DropMenuWidget *menu() { return view->slashMenu()->menu(); }
    // Reads the titles off the row widgets by object name and property, so it reports what the
    // menu shows and not what the tool behind it holds. No menu gives an empty list.
    QStringList rows() {
        QStringList titles;
        if (ui::DropMenuWidget *m = menu())
            for (ui::ToggleItem *row : m->rows(0))
                if (QWidget *title = row->findChild<QWidget *>(QStringLiteral("DropRowTitle")))
                    titles << title->property("text").toString();
        return titles;
    }
    // Events are pumped after every character, so the menu filters step by step as it does for a
    // typist.
    void keys(const QString &text) {
        for (const QChar ch : text) {
            QTest::keyClicks(view, QString(ch));
            pump();
        }
    }
    void key(Qt::Key k) {
        QTest::keyClick(view, k);
        pump();
    }
    // Composes the text first and then commits it. The commit event has an empty preedit, which
    // ends the composition.
    void commit(const QString &text) {
        QInputMethodEvent preedit(text, {});
        QApplication::sendEvent(view, &preedit);
        QInputMethodEvent commitEvent;
        commitEvent.setCommitString(text);
        QApplication::sendEvent(view, &commitEvent);
        pump();
    }
    // In window coordinates, as is the caret below, so the two can be compared directly.
    QRect menuCard() {
        QWidget *card = menu()->levelCard(0);
        return QRect(card->mapTo(window.get(), QPoint(0, 0)), card->size());
    }
    QRect caretInWindow(int block, int offset) {
        const QPoint at = view->viewport()->mapTo(window.get(), pointAt(block, offset));
        return QRect(at, QSize(1, 1));
    }
};

// For effects that arrive some frames later. It tries up to 200 rounds with a 5 ms wait in each,
// about a second, and stops as soon as the condition holds; the last call makes a timeout return
// false.
template <typename Predicate> bool settle(WidgetFixture &f, Predicate done) {
    for (int i = 0; i < 200 && !done(); ++i) {
        f.pump();
        QTest::qWait(5);
    }
    return done();
}

} // namespace

TEST(SlashMenuView, TypingFiltersTheRowsShownUnderTheSlash) {
    const QStringList headings = {"标题一", "标题二", "标题三", "标题四", "标题五", "标题六"};
    struct Case {
        const char *name;
        QString typed;
        bool ime; // the filter comes through the input method
        QStringList rows;
    };
    const std::vector<Case> cases = {
        {"bt", QStringLiteral("/bt"), false, headings},
        {"H1 matches h1", QStringLiteral("/H1"), false, {"标题一"}},
        {"标题 through the input method", QStringLiteral("标题"), true, headings},
        {"z: nothing, closed", QStringLiteral("/z"), false, {}},
        {"x: wxlb and fengexian", QStringLiteral("/x"), false, {"无序列表", "分割线"}},
        {"b c: spaces belong to the filter", QStringLiteral("a/b c"), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh editor for each case, so no text or open menu carries over.
        SlashViewFixture f;
        if (c.ime) {
            // The slash is a key press even here; only the filter comes through the input method.
            f.keys(QStringLiteral("/"));
            f.commit(c.typed);
        } else {
            f.keys(c.typed);
        }
        EXPECT_EQ(f.rows(), c.rows);
        // A filter without matches closes the menu altogether and leaves no empty card.
        EXPECT_EQ(f.menu() != nullptr, !c.rows.isEmpty());
        EXPECT_TRUE(f.view->hasFocus()); // the keyboard stays with the editor
    }
}

TEST(SlashMenuView, OpensBelowTheSlashWithAllActionsAndAboveItNearTheBottom) {
    {
        SlashViewFixture f;
        f.keys(QStringLiteral("/"));
        ASSERT_NE(f.menu(), nullptr);
        EXPECT_EQ(f.rows().size(), 14);
        EXPECT_TRUE(f.menu()->isHighlighted(0, 0));
        EXPECT_EQ(f.menu()->levelWidth(0), 300);
        EXPECT_EQ(f.menu()->rows(0).at(0)->height(), 36);
        const QRect card = f.menuCard();
        const QRect caret = f.caretInWindow(0, 0);
        EXPECT_GT(card.top(), caret.top());
        // Fourteen rows of 36 pixels need 504, so the height is capped and the list has to scroll.
        EXPECT_LE(card.height(), 240 + 2 * ui::kPopupCardMargin);
        EXPECT_NEAR(card.left(), caret.left(), 4);
        // The key hints stand at the rows' right end.
        QWidget *hint = f.menu()->rows(0).at(0)->findChild<QWidget *>(QStringLiteral("DropRowHint"));
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->property("text").toString(), QStringLiteral("Ctrl + 1"));
    }
    {
        // A note long enough that the caret's line sits low in a short window.
        std::string note = "[";
        // Blocks 0 to 11 hold a line each, and the empty block added after them is number 12,
        // where the caret goes.
        for (int i = 0; i < 12; ++i)
            note += R"({"type":"text","level":0,"text":"行"},)";
        note += R"({"type":"text","level":0,"text":""}])";
        SlashViewFixture f(note, QSize(600, 360));
        f.c().updateCursor(f.position(12, 0), true, true);
        f.pump();
        f.keys(QStringLiteral("/"));
        ASSERT_NE(f.menu(), nullptr);
        const QRect card = f.menuCard();
        const QRect caret = f.caretInWindow(12, 0);
        // Checks the setup: a caret below 120 in a window 360 high leaves less than 240 under it,
        // too little for the full menu.
        ASSERT_GT(caret.top(), 360 - 240);
        EXPECT_LT(card.bottom(), caret.top()); // above the slash
    }
}

TEST(SlashMenuView, UpAndDownWrapAndScrollTheListAndEnterRunsTheHighlightedAction) {
    SlashViewFixture f;
    f.keys(QStringLiteral("/"));
    f.key(Qt::Key_Up);
    EXPECT_TRUE(f.menu()->isHighlighted(0, 13));
    f.key(Qt::Key_Down);
    EXPECT_TRUE(f.menu()->isHighlighted(0, 0));
    for (int i = 0; i < 5; ++i)
        f.key(Qt::Key_Down);
    ASSERT_TRUE(f.menu()->isHighlighted(0, 5));
    // Row 5 ends at 6 × 36 = 216, still inside the 240 pixels, so nothing has scrolled yet.
    EXPECT_EQ(f.menu()->levelScroll(0)->verticalScrollBar()->value(), 0);
    f.key(Qt::Key_Down);
    ASSERT_TRUE(f.menu()->isHighlighted(0, 6));
    // Row 6 ends at 252, beyond 240. The highlight is checked at once, while the scroll bar is
    // given time to arrive.
    EXPECT_TRUE(settle(f, [&] { return f.menu()->levelScroll(0)->verticalScrollBar()->value() == 20; }));
    // Back to "标题二" and Enter: the block becomes a level-2 heading, the slash gone.
    for (int i = 0; i < 5; ++i)
        f.key(Qt::Key_Up);
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.menu(), nullptr);
    EXPECT_EQ(f.text(0), QString());
    EXPECT_EQ(f.tree().blockMap(0)->get(QStringLiteral("level")).toInt(), 2);
    // The menu took the Enter; had it reached the editor as well, the block would have been split
    // in two.
    EXPECT_EQ(f.count(), 1);
}

TEST(SlashMenuView, BackspaceAndAPressOutsideCloseItAndTypingOpensItAgain) {
    SlashViewFixture f;
    f.keys(QStringLiteral("x/"));
    ASSERT_NE(f.menu(), nullptr);
    f.key(Qt::Key_Backspace);
    EXPECT_EQ(f.menu(), nullptr);
    EXPECT_FALSE(f.c().slashTool().isOpen());
    f.keys(QStringLiteral("/"));
    ASSERT_NE(f.menu(), nullptr);
    // The point is far from the menu, which hangs near the upper left corner. The event goes to
    // the window and not to the view, so it is delivered as a real press would be.
    QTest::mouseClick(f.window->windowHandle(), Qt::LeftButton, {}, QPoint(700, 500));
    f.pump();
    EXPECT_TRUE(settle(f, [&] { return f.menu() == nullptr; }));
    EXPECT_FALSE(f.c().slashTool().isOpen());
    f.view->setFocus();
    // The block still reads "x/". The press may have moved the caret, so it is put back right
    // behind the slash, and "b" then makes the filter.
    f.c().updateCursor(f.position(0, 2), true, true);
    f.keys(QStringLiteral("b"));
    EXPECT_EQ(f.rows().size(), 9); // "/b": the headings ("biaoti"), both lists ("liebiao") and the table
}

TEST(SlashMenuView, AClickOnTheFormulaRowDeletesTheFilterAndOpensTheDialogAFrameLater) {
    SlashViewFixture f;
    f.keys(QStringLiteral("x/gs"));
    ASSERT_EQ(f.rows(), QStringList({"公式"}));
    ui::ToggleItem *row = f.menu()->rows(0).at(0);
    // Mapped to the window because the pointer events are sent there.
    const QPoint at = row->mapTo(f.window.get(), row->rect().center());
    QTest::mouseMove(f.window->windowHandle(), at);
    QTest::mouseClick(f.window->windowHandle(), Qt::LeftButton, {}, at);
    // The slash and the filter went at once; the dialog comes after the frame.
    EXPECT_EQ(f.text(0), QStringLiteral("x"));
    // The text above was checked without pumping events, which shows that the deletion does not
    // wait; the dialog is waited for.
    EXPECT_TRUE(settle(f, [&] { return f.window->findChild<FormulaWidget *>() != nullptr; }));
}

} // namespace editortest
