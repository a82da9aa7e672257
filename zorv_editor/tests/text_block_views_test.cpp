// Text blocks in a real editor view: the to-do's check box writes "checked" into the document
// as one undo step without moving the caret, and changes nothing read-only; quote blocks keep
// the colour they were laid out with, so an unchanged one is not laid out again; a key typed
// into a long paragraph lays it out once, a caret move not at all, and a paragraph painted
// under a clip draws the lines within it as it would unclipped.
#include "edit_widget_fixtures.h"

#include "zorv_editor/widgets/block_float_views.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace editortest;

namespace {

TodoCheckBox *checkBox(WidgetFixture &f) {
    for (auto *box : f.view->viewport()->findChildren<TodoCheckBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}

bool storedChecked(WidgetFixture &f, int i) {
    const auto v = f.tree().blockMap(i)->get(QStringLiteral("checked"));
    return v.toBool();
}

const char *const kTodoNote =
    R"J([{"type":"text","level":0,"text":"一段文字"},{"type":"text","level":0,"itemType":"check","text":"买牛奶"}])J";

} // namespace

TEST(TextBlockViews, ATapOnTheCheckBoxTicksItAsOneUndoStepAndLeavesTheCaret) {
    WidgetFixture f(kTodoNote);
    f.c().updateCursor(f.position(0, 2), false, true);
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        f.pump();
        return checkBox(f) != nullptr;
    }));
    TodoCheckBox *box = checkBox(f);
    // The box covers the marker column in front of the text.
    const auto &block = dynamic_cast<TextBlock &>(*f.c().blockManager.blocks[1]);
    EXPECT_EQ(box->width(), 32);
    EXPECT_EQ(box->x(), int(f.view->contentLeft() + f.c().padding().left()));
    EXPECT_EQ(box->y(), int(block.top + f.c().padding().top()));
    QTest::mouseClick(box, Qt::LeftButton);
    f.pump();
    EXPECT_TRUE(storedChecked(f, 1));
    const auto caret = f.c().cursorState.cursorPosition();
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->block.get(), f.c().blockManager.blocks[0].get());
    EXPECT_EQ(caret->textPosition->offset, 2);
    QTest::mouseClick(checkBox(f), Qt::LeftButton);
    f.pump();
    EXPECT_FALSE(storedChecked(f, 1));
    f.c().undo();
    f.pump();
    EXPECT_TRUE(storedChecked(f, 1));
    f.c().undo();
    f.pump();
    EXPECT_FALSE(storedChecked(f, 1));
    EXPECT_TRUE(f.c().blockManager.blocks[1]->element().checked.value_or(false) == false);
}

TEST(TextBlockViews, AReadOnlyCheckBoxChangesNothing) {
    EditOptions options;
    options.editable = false;
    WidgetFixture f(kTodoNote, options);
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        f.pump();
        return checkBox(f) != nullptr;
    }));
    QTest::mouseClick(checkBox(f), Qt::LeftButton);
    f.pump();
    EXPECT_FALSE(storedChecked(f, 1));
    EXPECT_FALSE(f.c().blockManager.blocks[1]->element().checked.value_or(false));
}

TEST(TextBlockViews, AnUnchangedQuoteIsNotLaidOutAgain) {
    EditorFixture f(R"J([{"type":"quote","level":0,"text":"一"},{"type":"quote","level":0,"text":"二"},{"type":"text","level":0,"text":"三"}])J",
                    {}, 600, 800);
    f.layoutAll();
    auto &quote = dynamic_cast<TextBlock &>(*f.c().blockManager.blocks[0]);
    const int passes = quote.layoutPasses();
    for (int i = 0; i < 5; ++i)
        f.layoutAll();
    EXPECT_EQ(quote.layoutPasses(), passes);
    // A new theme lays it out again, once.
    f.c().viewContext.theme = EditTheme::dark();
    f.layoutAll();
    f.layoutAll();
    EXPECT_EQ(quote.layoutPasses(), passes + 1);
}

TEST(TextBlockViews, InlineFormulasTakeTheirTypesetWidthAndABadSourceABox) {
    EditorFixture f(R"J([{"type":"text","level":0,"text":"a","children":[{"type":"text","level":0,"itemType":"formula","text":"\\frac{a}{b}+x^2"},)J"
                    R"J({"type":"text","level":0,"text":"b"},{"type":"text","level":0,"itemType":"formula","text":"\\frac{"}]}])J",
                    {}, 600, 800);
    f.layoutAll();
    auto &text = dynamic_cast<TextBlock &>(*f.c().blockManager.blocks[0]);
    const auto boxes = text.formulaBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].first, 1);
    EXPECT_GT(boxes[0].second.width(), 30);
    EXPECT_GT(boxes[0].second.height(), 20);
    EXPECT_EQ(boxes[1].first, 3);
    EXPECT_EQ(boxes[1].second, QSizeF(30, 20));
    // The caret after the formula stands past it; positions still count the formula as one.
    const double before = text.getCursorRect(TextPosition{1})->x();
    const double after = text.getCursorRect(TextPosition{2})->x();
    EXPECT_NEAR(after - before, boxes[0].second.width(), 1.5);
    EXPECT_EQ(text.length(), 4);
    // The line is tall enough for the formula.
    EXPECT_GE(text.height, boxes[0].second.height());
    QImage image(600, int(text.height) + 10, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    text.paint(p);
    p.end();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = int(before) + 2; x < int(after) - 2; ++x)
            ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(ink, 20) << "the formula is drawn over its placeholder";
}

TEST(TextBlockViews, AKeyTypedIntoALongParagraphLaysItOutOnceAndACaretMoveNotAtAll) {
    QString text;
    while (text.size() < 3000)
        text += QStringLiteral("请帮我整理本周的项目进展 weekly notes ");
    const std::string stored =
        R"J([{"type":"text","level":0,"text":")J" + text.toStdString() + R"J("}])J";
    WidgetFixture f(stored, {}, QSize(600, 220));
    f.c().updateCursor(f.position(0, 100), false, true);
    f.view->setFocus();
    f.pump();
    auto &block = dynamic_cast<TextBlock &>(*f.c().blockManager.blocks[0]);
    const int lines = block.lineCount();
    ASSERT_GT(lines, 20);
    int passes = block.layoutPasses();
    // The key's edit comes back from the document and is painted: one layout for both.
    QTest::keyClick(f.view, Qt::Key_X);
    f.pump();
    EXPECT_EQ(f.text(0).mid(100, 1), QStringLiteral("x"));
    EXPECT_EQ(block.layoutPasses(), passes + 1);
    passes = block.layoutPasses();
    EXPECT_EQ(f.c().cursorState.cursorPosition()->textPosition->offset, 101);
    const QRectF before = *block.getCursorRect(TextPosition{101});
    f.c().updateCursor(f.position(0, 102), false, true);
    f.pump();
    EXPECT_GT(block.getCursorRect(TextPosition{102})->x(), before.x());
    EXPECT_EQ(block.layoutPasses(), passes);
    // A bold run changes what the paragraph shows: laid out again.
    f.c().setSelection(f.position(0, 0), f.position(0, 10));
    f.c().setBold(true);
    f.pump();
    EXPECT_EQ(block.layoutPasses(), passes + 1);
    // A narrower view too, with the lines the new width gives.
    f.window->resize(400, 220);
    f.pump();
    EXPECT_EQ(block.layoutPasses(), passes + 2);
    EXPECT_GT(block.lineCount(), lines);
    // A frame draws the lines in the view, not the whole paragraph.
    f.view->viewport()->repaint();
    EXPECT_GT(block.paintedLines(), 0);
    EXPECT_LE(block.paintedLines(), 220 / 18 + 2) << "of " << block.lineCount();
}

TEST(TextBlockViews, AParagraphPaintedUnderAClipDrawsTheLinesWithinItAsUnclipped) {
    QString text;
    while (text.size() < 1200)
        text += QStringLiteral("整理本周的项目进展 notes ");
    EditorFixture f(R"J([{"type":"text","level":0,"text":")J" + text.toStdString() + R"J("}])J", {}, 400, 800);
    f.layoutAll();
    auto &block = dynamic_cast<TextBlock &>(*f.c().blockManager.blocks[0]);
    ASSERT_GT(block.lineCount(), 10);
    const QSize size(int(block.width) + 20, int(block.height) + 40);
    auto paint = [&](std::optional<QRect> clip) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.translate(10, 20);
        if (clip)
            p.setClipRect(*clip);
        block.paint(p);
        p.end();
        return image;
    };
    const QImage whole = paint(std::nullopt);
    // A band that cuts through lines at both of its edges, in the translated coordinates.
    const QRect band(0, int(block.height / 3) + 7, int(block.width), int(block.height / 4));
    const QImage clipped = paint(band);
    const QRect inImage = band.translated(10, 20);
    EXPECT_EQ(clipped.copy(inImage), whole.copy(inImage));
    // Text was drawn inside the band and none outside it.
    EXPECT_NE(clipped.copy(inImage), paint(QRect(0, 0, 0, 0)).copy(inImage));
    QImage outside = clipped;
    QPainter wipe(&outside);
    wipe.fillRect(inImage, Qt::white);
    wipe.end();
    QImage blank(size, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(outside, blank);
}
