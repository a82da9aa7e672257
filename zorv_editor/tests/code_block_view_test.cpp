// The code block's floating widgets in a real editor view: the language chooser shows the
// stored key, stores a chosen one and drops anything else; the copy button copies its own
// block to the real clipboard and the delete button removes its own block.
#include "edit_widget_fixtures.h"

#include "zorv_editor/editor/block/code_block.h"
#include "zorv_editor/widgets/block_float_views.h"
#include "zorv_editor/widgets/popup/auto_suggest_box.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace editortest;

namespace {

std::vector<CodeLanguageChooser *> choosers(WidgetFixture &f) {
    auto all = f.view->viewport()->findChildren<CodeLanguageChooser *>();
    std::vector<CodeLanguageChooser *> shown;
    for (auto *c : all)
        if (c->isVisible())
            shown.push_back(c);
    std::sort(shown.begin(), shown.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
    return shown;
}

std::vector<CodeBlockActions *> actionRows(WidgetFixture &f) {
    auto all = f.view->viewport()->findChildren<CodeBlockActions *>();
    std::vector<CodeBlockActions *> shown;
    for (auto *c : all)
        if (c->isVisible())
            shown.push_back(c);
    std::sort(shown.begin(), shown.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
    return shown;
}

// The view lays its blocks out when it first paints; waits for the three blocks' widgets.
void waitForThreeCodeBlocks(WidgetFixture &f) {
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        f.pump();
        return choosers(f).size() == 3 && actionRows(f).size() == 3;
    }));
}

QString language(WidgetFixture &f, int i) { return f.tree().blockMap(i)->get(QStringLiteral("language")).toString(); }

const char *const kThreeCodes =
    R"J([{"type":"code","level":0,"language":"js","code":"let a = 1;"},{"type":"code","level":0,"language":"c","code":"int x;"},)J"
    R"J({"type":"code","level":0,"language":"nosuch","code":"plain"},{"type":"text","level":0,"text":"end"}])J";

} // namespace

TEST(CodeBlockWidgets, TheChooserShowsTheStoredKeyAndStoresOnlyKeysOfTheTable) {
    WidgetFixture f(kThreeCodes);
    waitForThreeCodeBlocks(f);
    auto shown = choosers(f);
    EXPECT_EQ(shown[0]->shownLanguage(), QStringLiteral("js"));
    EXPECT_EQ(shown[1]->shownLanguage(), QStringLiteral("c"));
    EXPECT_EQ(shown[2]->shownLanguage(), QString());
    // It floats at the block's top left inside the 30-pixel strip above the code.
    const auto &block = *f.c().blockManager.blocks[0];
    EXPECT_EQ(shown[0]->x(), int(f.view->contentLeft() + f.c().padding().left()));
    EXPECT_EQ(shown[0]->y(), int(block.top + f.c().padding().top()));
    EXPECT_LE(shown[0]->height(), 30);
    EXPECT_EQ(shown[0]->width(), 110);
    // Typing a key and Enter stores it as one undo step; a value that is no key is dropped.
    shown[0]->lineEdit()->setFocus();
    shown[0]->lineEdit()->selectAll();
    QTest::keyClicks(shown[0]->lineEdit(), QStringLiteral("python"));
    QTest::keyClick(shown[0]->lineEdit(), Qt::Key_Return);
    f.pump();
    EXPECT_EQ(language(f, 0), QStringLiteral("python"));
    shown = choosers(f);
    shown[1]->choose(QStringLiteral("klingon"));
    f.pump();
    EXPECT_EQ(language(f, 1), QStringLiteral("c"));
    EXPECT_EQ(choosers(f)[1]->shownLanguage(), QStringLiteral("c"));
    f.c().undo();
    f.pump();
    EXPECT_EQ(language(f, 0), QStringLiteral("js"));
    EXPECT_EQ(choosers(f)[0]->shownLanguage(), QStringLiteral("js"));
}

namespace {

// Counts the restacking and palette changes the watched widgets are told of.
struct FloatViewChanges : QObject {
    int restacked = 0, palettes = 0, moved = 0, resized = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        restacked += event->type() == QEvent::ZOrderChange;
        palettes += event->type() == QEvent::PaletteChange;
        moved += event->type() == QEvent::Move;
        resized += event->type() == QEvent::Resize;
        return false;
    }
};

} // namespace

// A layout pass sets each floating widget's block again: one that shows the same is neither
// raised nor given its palette again (either repaints it and what it covers, and a long reply's
// viewer passed every code block's widgets at each reading); one that shows another language
// since paints it. The widgets keep their stacking.
TEST(CodeBlockWidgets, ALayoutPassLeavesFloatingWidgetsThatShowTheSameAlone) {
    WidgetFixture f(kThreeCodes);
    waitForThreeCodeBlocks(f);
    FloatViewChanges changes;
    std::vector<QWidget *> floats;
    for (auto *c : choosers(f))
        floats.push_back(c);
    for (auto *a : actionRows(f))
        floats.push_back(a);
    for (QWidget *w : floats)
        w->installEventFilter(&changes);
    const auto stackOrder = [&] {
        std::vector<QWidget *> order;
        for (QObject *o : f.view->viewport()->children())
            if (auto *w = qobject_cast<QWidget *>(o); w && !w->isHidden())
                order.push_back(w);
        return order;
    };
    const std::vector<QWidget *> stacked = stackOrder();
    for (int i = 0; i < 3; ++i) {
        f.view->requestRebuild();
        f.pump();
    }
    EXPECT_EQ(changes.restacked, 0);
    EXPECT_EQ(changes.palettes, 0);
    EXPECT_EQ(stackOrder(), stacked);
    // A language changed in the document shows on screen (an idle chooser paints its key itself).
    auto *second = choosers(f)[1];
    ASSERT_FALSE(second->hasBox());
    const auto onScreen = [&](QWidget *w) {
        QWidget *window = w->window();
        const QImage all = window->screen()->grabWindow(window->winId()).toImage();
        return all.copy(QRect(w->mapTo(window, QPoint(0, 0)), w->size())).convertToFormat(QImage::Format_RGB32);
    };
    const QImage shownC = onScreen(second);
    f.tree().blockMap(1)->set(QStringLiteral("language"), QStringLiteral("python"));
    f.pump();
    ASSERT_EQ(choosers(f)[1], second);
    EXPECT_EQ(second->shownLanguage(), QStringLiteral("python"));
    EXPECT_NE(onScreen(second), shownC);
    f.tree().blockMap(1)->set(QStringLiteral("language"), QStringLiteral("c"));
    f.pump();
    EXPECT_EQ(onScreen(second), shownC);
    EXPECT_EQ(changes.palettes, 0);
    EXPECT_EQ(stackOrder(), stacked);
}

// Under a padding of 20.5 the code blocks' widgets stand at fractional places: they keep their
// size and place pass after pass (aligned to whole pixels there, a widget grew by one at every
// pass, and every pass moved it and painted what it covers again).
TEST(CodeBlockWidgets, WidgetsAtAFractionalPlaceKeepTheirSizeAcrossPasses) {
    WidgetFixture f(kThreeCodes, EditOptions{}, QSize(800, 600), QMarginsF(20.5, 20.5, 20.5, 20.5));
    waitForThreeCodeBlocks(f);
    std::vector<QWidget *> floats;
    for (auto *c : choosers(f))
        floats.push_back(c);
    for (auto *a : actionRows(f))
        floats.push_back(a);
    std::vector<QRect> placed;
    for (QWidget *w : floats)
        placed.push_back(w->geometry());
    FloatViewChanges changes;
    for (QWidget *w : floats)
        w->installEventFilter(&changes);
    for (int i = 0; i < 4; ++i) {
        f.view->requestRebuild();
        f.pump();
    }
    for (std::size_t i = 0; i < floats.size(); ++i)
        EXPECT_EQ(floats[i]->geometry(), placed[i]) << floats[i]->metaObject()->className();
    EXPECT_EQ(changes.moved, 0);
    EXPECT_EQ(changes.resized, 0);
}

TEST(CodeBlockWidgets, TheButtonsActOnTheirOwnBlockAndLeaveTheCaret) {
    EDITOR_TEST_ON_X_DISPLAY();
    WidgetFixture f(kThreeCodes);
    waitForThreeCodeBlocks(f);
    f.c().updateCursor(f.position(3, 1), false, true);
    f.pump();
    auto rows = actionRows(f);
    ASSERT_EQ(rows.size(), 3u);
    // The buttons stand at the block's top right.
    const QRect copyRect(rows[1]->copyButton()->mapTo(f.view->viewport(), QPoint(0, 0)), rows[1]->copyButton()->size());
    const QRect deleteRect(rows[1]->deleteButton()->mapTo(f.view->viewport(), QPoint(0, 0)), rows[1]->deleteButton()->size());
    const auto &codeBlock = *f.c().blockManager.blocks[1];
    const int blockRight = int(f.view->contentLeft() + f.c().padding().left() + codeBlock.width);
    EXPECT_LE(deleteRect.right(), blockRight);
    EXPECT_GE(deleteRect.right(), blockRight - 10);
    EXPECT_LT(copyRect.right(), deleteRect.left());
    EXPECT_LT(deleteRect.bottom(), int(codeBlock.top + f.c().padding().top() + 30));
    QTest::mouseClick(rows[1]->copyButton(), Qt::LeftButton);
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
        return mime && mime->hasHtml() && mime->text().contains(QStringLiteral("int x;"));
    }));
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        f.pump();
        auto *toast = f.view->viewport()->findChild<QLabel *>(QStringLiteral("ZorvEditToast"));
        return toast && toast->text() == QStringLiteral("复制成功");
    }));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->text().contains(QStringLiteral("let a")));
    // Delete on the first block, with the caret in the paragraph: the first block goes.
    QTest::mouseClick(actionRows(f)[0]->deleteButton(), Qt::LeftButton);
    f.pump();
    EXPECT_EQ(f.tree().blockMap(0)->get(QStringLiteral("type")).toString(), QStringLiteral("text"));
    EXPECT_EQ(language(f, 1), QStringLiteral("c"));
    EXPECT_EQ(f.text(3), QStringLiteral("end"));
    const auto caret = f.c().cursorState.cursorPosition();
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->block.get(), f.c().blockManager.blocks[3].get());
    EXPECT_EQ(caret->textPosition->offset, 1);
    f.c().undo();
    f.pump();
    EXPECT_EQ(language(f, 0), QStringLiteral("js"));
}

TEST(CodeBlockWidgets, AReadOnlyEditorOffersNoDeleteAndNoChoice) {
    EditOptions options;
    options.editable = false;
    WidgetFixture f(kThreeCodes, options);
    waitForThreeCodeBlocks(f);
    auto rows = actionRows(f);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0]->deleteButton()->isVisible());
    EXPECT_TRUE(rows[0]->copyButton()->isVisible());
    auto shown = choosers(f);
    EXPECT_FALSE(shown[0]->isEnabled());
    shown[0]->choose(QStringLiteral("python"));
    f.pump();
    EXPECT_EQ(language(f, 0), QStringLiteral("js"));
}

// The choosers make their fields only when reached: until then each paints its stored key as
// the idle field does, pixel for pixel, in both themes; the pointer coming over one, a press on
// one and the focus reaching one each make that one's field, which then works as before.
TEST(CodeBlockWidgets, AChooserPaintsItsKeyAsTheIdleFieldDoesUntilReached) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        WidgetFixture f(kThreeCodes, {}, QSize(800, 600), QMarginsF(20, 20, 20, 20), dark ? EditTheme::dark() : EditTheme::light());
        waitForThreeCodeBlocks(f);
        auto shown = choosers(f);
        for (auto *chooser : shown)
            EXPECT_FALSE(chooser->hasBox());
        EXPECT_TRUE(f.view->viewport()->findChildren<QLineEdit *>().isEmpty());
        // The painted key against the real field (made on purpose, then left idle).
        const QImage painted = shown[0]->grab().toImage();
        ASSERT_NE(shown[0]->lineEdit(), nullptr);
        f.pump();
        EXPECT_FALSE(shown[0]->lineEdit()->hasFocus());
        EXPECT_EQ(shown[0]->lineEdit()->text(), QStringLiteral("js"));
        const QImage field = shown[0]->grab().toImage();
        ASSERT_EQ(painted.size(), field.size());
        int differing = 0;
        for (int y = 0; y < field.height(); ++y)
            for (int x = 0; x < field.width(); ++x)
                differing += painted.pixel(x, y) != field.pixel(x, y);
        EXPECT_EQ(differing, 0);
        // A key that is not in the table paints nothing, as its field shows nothing.
        EXPECT_EQ(shown[2]->shownLanguage(), QString());
        // The pointer coming over the second one makes its field.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(shown[1], &enter);
        EXPECT_TRUE(shown[1]->hasBox());
        EXPECT_TRUE(shown[1]->lineEdit()->isVisible());
        EXPECT_EQ(shown[1]->lineEdit()->text(), QStringLiteral("c"));
        EXPECT_FALSE(shown[2]->hasBox());
    }
}

TEST(CodeBlockWidgets, APressOnAChooserWithoutAFieldGoesToItsNewField) {
    EDITOR_TEST_ON_X_DISPLAY();
    WidgetFixture f(kThreeCodes);
    waitForThreeCodeBlocks(f);
    auto shown = choosers(f);
    ASSERT_FALSE(shown[1]->hasBox());
    QTest::mouseClick(shown[1], Qt::LeftButton, Qt::NoModifier, QPoint(30, 15));
    f.pump();
    ASSERT_TRUE(shown[1]->hasBox());
    // The window's focus (the window itself need not be the active one).
    EXPECT_EQ(shown[1]->window()->focusWidget(), shown[1]->lineEdit());
    // The press toggles the list open, as a press on the field does.
    EXPECT_TRUE(shown[1]->box()->isListShowing());
    QTest::keyClick(shown[1]->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(shown[1]->lineEdit(), QStringLiteral("python"));
    QTest::keyClick(shown[1]->lineEdit(), Qt::Key_Return);
    f.pump();
    EXPECT_EQ(language(f, 1), QStringLiteral("python"));
    EXPECT_FALSE(shown[2]->hasBox());
}
