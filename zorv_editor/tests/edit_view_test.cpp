// The editor view: placeholder, the centred content, the scroll bar's strip, wheel and
// Control, drag-over shade, theme changes and the caret's drawing.
#include "edit_widget_fixtures.h"

#include "zorv_editor/editor/utils/link_utils.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

#include <gtest/gtest.h>

namespace editortest {
namespace {

const char *const kViewTwoParagraphs = R"([{"type":"text","level":0,"text":"第一段 first"},{"type":"text","level":0,"text":"second"}])";

// A document of `count` paragraphs, tall enough to scroll.
std::string viewLongNote(int count) {
    std::string json = "[";
    for (int i = 0; i < count; ++i)
        json += (i ? "," : "") + std::string(R"({"type":"text","level":0,"text":"段落 )") + std::to_string(i) + R"("})";
    return json + "]";
}

// The mean brightness of a rectangle of the image.
double viewBrightness(const QImage &image, QRect area) {
    double sum = 0;
    int n = 0;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            sum += qGray(image.pixel(x, y));
            ++n;
        }
    return n ? sum / n : 0;
}

TEST(EditView, PlaceholderShowsOnlyOnAnEmptyDocument) {
    struct Case {
        const char *name;
        std::string stored;
        std::optional<QString> text;
        std::optional<QString> shown;
    };
    const Case cases[] = {
        {"no block", "[]", std::nullopt, QStringLiteral("请输入内容")},
        {"one empty paragraph", R"([{"type":"text","level":0,"text":""}])", std::nullopt, QStringLiteral("请输入内容")},
        {"the host's text", "[]", QStringLiteral("写点什么"), QStringLiteral("写点什么")},
        {"an empty host text", "[]", QString(), std::nullopt},
        {"content", kViewTwoParagraphs, std::nullopt, std::nullopt},
        {"an empty list item", R"([{"type":"text","level":0,"itemType":"li","text":""}])", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WidgetFixture f(c.stored, {}, QSize(600, 400), QMarginsF(20, 20, 20, 20), EditTheme::light(), c.text);
        EXPECT_EQ(f.view->shownPlaceholder(), c.shown);
    }
    // The text is drawn at the padded top-left, in the hint colour.
    WidgetFixture shown("[]");
    WidgetFixture blank("[]", {}, QSize(800, 600), QMarginsF(20, 20, 20, 20), EditTheme::light(), QString());
    const QRect area(20, 20, 120, 32);
    EXPECT_LT(viewBrightness(shown.grab(), area), viewBrightness(blank.grab(), area) - 1);
}

TEST(EditView, ContentAtMostMaxEditWidthIsCentredAndFloatingViewsMoveWithIt) {
    EditOptions options;
    options.maxEditWidth = 700;
    WidgetFixture f(R"([{"type":"text","level":0,"text":"第一段"},{"type":"text","level":0,"text":"第二段"},)"
                    R"({"type":"text","level":0,"text":"see ","children":[{"type":"text","level":0,"text":"docs","url":"https://a.example"}]}])",
                    options, QSize(1000, 600));
    EXPECT_EQ(f.view->viewport()->width(), 1000);
    EXPECT_EQ(f.view->contentWidth(), 700);
    EXPECT_EQ(f.view->contentLeft(), 150);
    EXPECT_EQ(f.c().contentLeft, 150);
    EXPECT_EQ(f.c().viewWidth, 700);
    const auto &placed = f.view->shownViews().blocks;
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed.front().rect.left(), 20);
    EXPECT_EQ(placed.front().rect.width(), 660);
    // Hovering the link: its card stands over the link's start, 150 further right.
    f.c().onMouseEvent(EditPointerEvent{PointerKind::hover, QPointF(f.pointAt(2, 6)) - QPointF(150, 0), 0, {}});
    f.pump();
    ASSERT_EQ(f.view->shownFloatViews().size(), 1u);
    const auto link = LinkUtils::hoverLink(f.c());
    ASSERT_TRUE(link);
    const QRectF start = *LinkUtils::getHoverLinkStartCursorRect(f.c(), *link);
    EXPECT_DOUBLE_EQ(*f.view->shownFloatViews().front().left, start.left() + 150);
    ASSERT_TRUE(f.view->linkCard());
    EXPECT_EQ(f.view->linkCard()->x(), int(start.left() + 150));
    EXPECT_EQ(f.view->linkCard()->geometry().bottom() + 1, int(start.top()));
}

TEST(EditView, TheScrollBarStripIsShownOnlyWhileTheDocumentScrolls) {
    WidgetFixture shortNote(kViewTwoParagraphs, {}, QSize(600, 400));
    EXPECT_EQ(shortNote.c().scrollController.maxScrollExtent, 0);
    EXPECT_FALSE(shortNote.view->scrollBar()->isVisible());
    EXPECT_EQ(shortNote.view->childAt(600 - 7, 200), shortNote.view->viewport());
    WidgetFixture longNote(viewLongNote(200), {}, QSize(600, 400));
    EXPECT_GT(longNote.c().scrollController.maxScrollExtent, 0);
    EXPECT_TRUE(longNote.view->scrollBar()->isVisible());
    EXPECT_EQ(longNote.view->scrollBar()->geometry(), QRect(600 - 14, 0, 14, 400));
    EXPECT_EQ(longNote.view->childAt(600 - 7, 200), longNote.view->scrollBar());
    EXPECT_EQ(longNote.view->childAt(600 - 15, 200), longNote.view->viewport());
    // Moving the bar scrolls the editor.
    longNote.view->scrollBar()->setValue(300);
    longNote.pump();
    EXPECT_EQ(longNote.c().scrollOffset(), 300);
}

TEST(EditView, TheWheelScrollsButNotWithControlHeld) {
    WidgetFixture f(viewLongNote(200), {}, QSize(600, 400));
    auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(100, 100), f.view->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.view->viewport(), &event);
        f.pump();
    };
    wheel(Qt::ControlModifier);
    EXPECT_EQ(f.c().scrollOffset(), 0);
    wheel(Qt::NoModifier);
    EXPECT_EQ(f.c().scrollOffset(), 48);
    wheel(Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.c().scrollOffset(), 48);
    // While a selection handle is dragged the user cannot scroll.
    f.c().isDragSelecting = true;
    wheel(Qt::NoModifier);
    EXPECT_EQ(f.c().scrollOffset(), 48);
}

TEST(EditView, DraggingOverDarkensTheEditorUntilItLeavesOrDrops) {
    WidgetFixture f(kViewTwoParagraphs);
    const QRect area(300, 300, 100, 100);
    const double clear = viewBrightness(f.grab(), area);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/none.png"))});
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    EXPECT_TRUE(f.view->isDragOver());
    EXPECT_LT(viewBrightness(f.grab(), area), clear * 0.9);
    QDragLeaveEvent leave;
    QApplication::sendEvent(f.view->viewport(), &leave);
    EXPECT_FALSE(f.view->isDragOver());
    EXPECT_NEAR(viewBrightness(f.grab(), area), clear, 1);
    // A read-only editor takes no drop and stays clear.
    EditOptions readOnly;
    readOnly.editable = false;
    WidgetFixture locked(kViewTwoParagraphs, readOnly);
    QDragEnterEvent refused(QPoint(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(locked.view->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(locked.view->isDragOver());
}

TEST(EditView, AChangedTextStyleLaysEveryBlockOutAgainAnEqualOneDoesNot) {
    WidgetFixture f(viewLongNote(60), {}, QSize(600, 300));
    auto marked = [&] {
        int n = 0;
        for (const auto &block : f.c().blockManager.blocks)
            n += block->needLayout ? 1 : 0;
        return n;
    };
    f.pump();
    const int before = marked();
    EXPECT_LT(before, 60); // the visible blocks are laid out
    EditTheme same = f.view->theme();
    f.view->setTheme(same);
    EXPECT_EQ(marked(), before);
    EditTheme larger = same.copyWith(same.codeBgColor, same.cursorColor, same.selectColor, EditTextStyle{{}, 20.0, {}, {}}, same.fontSize);
    f.view->setTheme(larger);
    EXPECT_EQ(marked(), 60);
    const double firstHeight = f.c().blockManager.blocks.front()->height;
    f.pump();
    // The pass lays out what it shows; the larger text makes the blocks taller.
    const int after = marked();
    EXPECT_LT(after, 60);
    EXPECT_FALSE(f.c().blockManager.blocks.front()->needLayout);
    EXPECT_GT(f.c().blockManager.blocks.front()->height, firstHeight);
    f.view->setTheme(larger);
    EXPECT_EQ(marked(), after);
}

TEST(EditView, TheCaretIsFaintWithoutFocusAndClippedToTheView) {
    WidgetFixture f(viewLongNote(100), {}, QSize(600, 400), QMarginsF(20, 0, 20, 0));
    f.c().updateCursor(f.position(3, 2), false, true);
    f.view->setFocus();
    f.c().onFocusChanged(true);
    f.pump();
    ASSERT_TRUE(f.view->shownCaret());
    EXPECT_EQ(f.view->shownCaret()->opacity, 1);
    EXPECT_EQ(f.view->shownCaret()->color, EditTheme::light().cursorColor);
    f.c().onFocusChanged(false);
    f.view->layoutPass();
    ASSERT_TRUE(f.view->shownCaret());
    EXPECT_DOUBLE_EQ(f.view->shownCaret()->opacity, 0.2);
    // Half above the top: drawn from the view's top edge down.
    const auto &block = f.c().blockManager.blocks[3];
    const QRectF rect = *block->getCursorRect(TextPosition{2});
    f.c().scrollController.jumpTo(block->top + rect.top() + rect.height() / 2);
    f.view->layoutPass();
    ASSERT_TRUE(f.view->shownCaret());
    EXPECT_EQ(f.view->shownCaret()->rect.top(), 0);
    EXPECT_NEAR(f.view->shownCaret()->rect.height(), rect.height() / 2, 0.01);
    // Wholly above: hidden.
    f.c().scrollController.jumpTo(block->top + rect.bottom() + 5);
    f.view->layoutPass();
    EXPECT_FALSE(f.view->shownCaret());
    // A read-only editor shows no caret.
    EditOptions readOnly;
    readOnly.editable = false;
    WidgetFixture locked(kViewTwoParagraphs, readOnly);
    locked.c().updateCursor(locked.position(0, 1), false, true);
    locked.view->layoutPass();
    EXPECT_FALSE(locked.view->shownCaret());
}

TEST(EditView, TheSelectionIsHighlightedFromEitherEnd) {
    WidgetFixture f(R"([{"type":"text","level":0,"text":"aaaa"},{"type":"text","level":0,"text":"bbbb"},{"type":"text","level":0,"text":"cccc"}])");
    f.c().setSelection(f.position(0, 2), f.position(2, 2));
    f.view->layoutPass();
    const auto forward = f.view->shownViews().highlights;
    ASSERT_EQ(forward.size(), 3u);
    f.c().setSelection(f.position(2, 2), f.position(0, 2));
    f.view->layoutPass();
    EXPECT_EQ(f.view->shownViews().highlights, forward);
    // The first box starts at offset 2 of block 0, the middle one covers block 1.
    const auto &blocks = f.c().blockManager.blocks;
    EXPECT_NEAR(forward[0].left(), 20 + blocks[0]->getCursorRect(TextPosition{2})->center().x(), 1.5);
    EXPECT_NEAR(forward[1].width(), blocks[1]->getBoxesForSelection(TextPosition{0}, TextPosition{4}).front().width(), 0.5);
    for (const auto &placed : f.view->shownViews().blocks)
        EXPECT_TRUE(placed.block->inSelection);
}

// Counts the paints a widget gets.
struct ViewPaints : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(EditView, WhatALayoutPassAsksForIsDoneByThatPassAndAResizeDuringItByANewOne) {
    // Read-only, as a viewer is: no caret asks for frames of its own.
    EditOptions readOnly;
    readOnly.editable = false;
    WidgetFixture f(viewLongNote(3), readOnly, QSize(600, 300));
    f.pump();
    ViewPaints painted;
    f.view->viewport()->installEventFilter(&painted);
    auto settle = [&] {
        const int before = painted.paints;
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
        return painted.paints - before;
    };
    // A resized view is painted once: what its layout pass asks for after the frame (the
    // caret to be placed again) comes with that paint, not with a second one.
    int ran = 0;
    QObject::connect(f.view, &ZorvEditWidget::contentHeightChanged, f.view, [&](double) {
        f.c().addPostFrameCallback([&] { ++ran; });
    });
    const int passes = f.view->layoutPasses();
    f.window->resize(600, 400);
    EXPECT_EQ(settle(), 1);
    EXPECT_EQ(f.view->layoutPasses(), passes + 1);
    // A host that waits for the frame after the height changed (as the read-only viewer does)
    // asks for it while the pass runs: the paint of that pass is the one.
    const EditTheme same = f.view->theme();
    const EditTheme larger =
        same.copyWith(same.codeBgColor, same.cursorColor, same.selectColor, EditTextStyle{{}, 22.0, {}, {}}, same.fontSize);
    f.view->setTheme(larger);
    settle();
    EXPECT_EQ(ran, 1);

    // A host that follows the height resizes the view while the pass runs: the pass it gets
    // next lays the blocks out in the new size.
    QObject::connect(f.view, &ZorvEditWidget::contentHeightChanged, f.view,
                     [&](double height) { f.view->setFixedHeight(int(std::ceil(height))); });
    f.view->setTheme(same);
    settle();
    f.pump();
    EXPECT_EQ(f.view->height(), int(std::ceil(f.c().getContentHeight())));
    EXPECT_DOUBLE_EQ(f.c().viewHeight, f.view->viewport()->height());
    EXPECT_FALSE(f.c().blockManager.blocks.back()->needLayout);
}

TEST(EditView, ATallViewShownInPartIsPaintedOnceWhenItGrows) {
    // A read-only document far taller than the window that shows a part of it, as a long reply
    // stands in a scrolled conversation.
    QTemporaryDir copyFolder;
    CopyService copies(copyFolder.path());
    EditOptions readOnly;
    readOnly.editable = false;
    YsEditController controller(&copies, jsonToYDoc(viewLongNote(80)), nullptr, QMarginsF(12, 12, 12, 12), readOnly);
    QWidget window;
    window.resize(600, 300);
    auto *view = new ZorvEditWidget(&controller, EditTheme::light(), QString(), &window);
    view->setGeometry(0, -1000, 600, 3000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
    ViewPaints painted;
    view->viewport()->installEventFilter(&painted);
    // The view grows (a reply's new text): its layout pass asks for the frame after it, which
    // is that pass's own paint.
    view->resize(600, 3200);
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(painted.paints, 1);
    EXPECT_DOUBLE_EQ(controller.viewHeight, view->viewport()->height());
    delete view;
}

} // namespace
} // namespace editortest
