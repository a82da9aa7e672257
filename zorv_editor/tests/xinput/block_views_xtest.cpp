// The blocks' floating widgets under real X input: a to-do's box ticked by a click, the code
// block's language chooser typed into, and the picture frame's handles dragged.
#include "xinput/editor_x_input.h"

#include "picture_assets.h"
#include "zorv_editor/editor/block/image_block.h"
#include "zorv_editor/widgets/block/image_views.h"
#include "zorv_editor/widgets/block_float_views.h"
#include "zorv_editor/widgets/popup/auto_suggest_box.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace editortest {
namespace {

using X = EditorXInput;

template <class T> T *shownChild(WidgetFixture &f) {
    for (auto *w : f.view->viewport()->findChildren<T *>())
        if (w->isVisible())
            return w;
    return nullptr;
}


} // namespace

TEST(BlockViewsXInput, AClickOnAToDoBoxTicksItAsOneUndoStepAndLeavesTheCaret) {
    if (!EditorXInput::available())
        GTEST_SKIP() << "needs an X display and xdotool";
    WidgetFixture f(R"([{"type":"text","level":0,"text":"第一行"},{"type":"text","level":0,"itemType":"check","text":"待办 todo"}])",
                    {}, QSize(700, 400));
    showForXInput(f);
    f.c().updateCursor(f.position(0, 2), false, true);
    TodoCheckBox *box = nullptr;
    ASSERT_TRUE(X::waitUntil([&] { f.pump(); return (box = shownChild<TodoCheckBox>(f)) != nullptr; }));
    auto checked = [&] { return f.tree().blockMap(1)->get(QStringLiteral("checked")).toBool(); };
    for (bool expected : {true, false}) {
        xClick(f, centreOnScreen(box));
        ASSERT_TRUE(X::waitUntil([&] { f.pump(); return checked() == expected; })) << expected;
        const auto caret = f.c().cursorState.cursorPosition();
        ASSERT_TRUE(caret && caret->textPosition);
        EXPECT_EQ(caret->blockIndex, 0);
        EXPECT_EQ(caret->textPosition->offset, 2);
        box = shownChild<TodoCheckBox>(f);
        ASSERT_NE(box, nullptr);
    }
    // Each tap was one step.
    f.c().undo();
    f.pump();
    EXPECT_TRUE(checked());
    f.c().undo();
    f.pump();
    EXPECT_FALSE(checked());
}

TEST(BlockViewsXInput, TypingIntoTheLanguageChooserStoresKeysAndDropsOtherText) {
    if (!EditorXInput::available())
        GTEST_SKIP() << "needs an X display and xdotool";
    WidgetFixture f(R"J([{"type":"code","level":0,"language":"python","code":"print(1)"},{"type":"text","level":0,"text":"end"}])J",
                    {}, QSize(700, 500));
    showForXInput(f);
    CodeLanguageChooser *chooser = nullptr;
    ASSERT_TRUE(X::waitUntil([&] { f.pump(); return (chooser = shownChild<CodeLanguageChooser>(f)) != nullptr; }));
    auto stored = [&] { return f.tree().blockMap(0)->get(QStringLiteral("language")).toString(); };
    struct Case {
        const char *typed;
        QString stored; // after the text is typed and the focus goes
        QString shown;
    };
    const Case cases[] = {
        {"js", QStringLiteral("js"), QStringLiteral("js")},
        {"c", QStringLiteral("c"), QStringLiteral("c")},
        {"klingon", QStringLiteral("c"), QStringLiteral("c")}, // no key: dropped, the stored one shown again
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        chooser = shownChild<CodeLanguageChooser>(f);
        ASSERT_NE(chooser, nullptr);
        xClick(f, centreOnScreen(chooser->lineEdit()));
        ASSERT_TRUE(X::waitUntil([&] { f.pump(); return chooser->lineEdit()->hasFocus(); }));
        X::run({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        X::run({QStringLiteral("type"), QString::fromLatin1(c.typed)});
        ASSERT_TRUE(X::waitUntil([&] { f.pump(); return chooser->lineEdit()->text() == QString::fromLatin1(c.typed); }));
        // While typing, the list shows the keys holding the text.
        EXPECT_TRUE(chooser->box()->isListShowing());
        for (const QString &item : chooser->box()->filteredItems())
            EXPECT_TRUE(item.contains(QString::fromLatin1(c.typed))) << item.toStdString();
        // A click into the editor right of the list (which covers the text below the code)
        // takes the focus away.
        xClick(f, f.view->viewport()->mapToGlobal(QPoint(f.view->viewport()->width() - 80, f.pointAt(1, 2).y())));
        ASSERT_TRUE(X::waitUntil([&] { f.pump(); return !chooser->lineEdit()->hasFocus() && !chooser->box()->isListShowing(); }));
        EXPECT_TRUE(X::waitUntil([&] { f.pump(); return stored() == c.stored && chooser->shownLanguage() == c.shown; }))
            << stored().toStdString() << " / " << chooser->lineEdit()->text().toStdString();
        EXPECT_EQ(chooser->lineEdit()->text(), c.shown);
    }
}

TEST(BlockViewsXInput, DraggingThePicturesRightHandleEnlargesItAndTheBottomEdgeReachesTheEditor) {
    if (!EditorXInput::available())
        GTEST_SKIP() << "needs an X display and xdotool";
    PictureAssets assets;
    assets.add(QStringLiteral("pic"), Qt::darkGreen);
    WidgetFixture f(R"J([{"type":"text","level":0,"text":"above"},{"type":"image","level":0,"id":"pic","file":"","width":200,"height":100,)J"
                    R"J("showWidth":200,"showHeight":100},{"type":"text","level":0,"text":"below"}])J",
                    {}, QSize(700, 500), QMarginsF(20, 20, 20, 20), EditTheme::light(), std::nullopt, &assets);
    showForXInput(f);
    DragResizeContainer *frame = nullptr;
    ASSERT_TRUE(X::waitUntil([&] { f.pump(); return (frame = shownChild<DragResizeContainer>(f)) != nullptr; }));
    auto stored = [&](const char *key) { return f.tree().blockMap(1)->get(QString::fromLatin1(key)).toDouble(); };
    f.c().updateCursor(f.position(2, 3), false, true);
    f.pump();
    // Pressed on the right handle, moved 20 to the right in steps, released.
    const QPoint start = centreOnScreen(frame->handle(DragResizeContainer::Handle::right));
    X::moveTo(start);
    X::down();
    for (int dx : {5, 10, 15, 20})
        X::moveTo(start + QPoint(dx, 0));
    X::up();
    ASSERT_TRUE(X::waitUntil([&] { f.pump(); return stored("showWidth") >= 219.5; })) << stored("showWidth");
    EXPECT_DOUBLE_EQ(stored("showWidth"), 220);
    EXPECT_DOUBLE_EQ(stored("showHeight"), 110);
    // The handle kept the press: the caret stayed in the last line.
    auto caret = f.c().cursorState.cursorPosition();
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->blockIndex, 2);
    // A press on the bottom edge band reaches the editor and places the caret there; the size stays.
    frame = shownChild<DragResizeContainer>(f);
    ASSERT_NE(frame, nullptr);
    const QPoint bottom = frame->mapToGlobal(QPoint(frame->width() / 2, frame->height() - 3));
    xClick(f, bottom);
    EXPECT_TRUE(X::waitUntil([&] {
        f.pump();
        const auto now = f.c().cursorState.cursorPosition();
        return now && now->blockIndex == 1;
    }));
    EXPECT_DOUBLE_EQ(stored("showWidth"), 220);
}

} // namespace editortest
