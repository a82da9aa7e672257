// The in-place text overlay and its toolbar on real widgets over a real canvas view: layout in
// the view's pixels, the targets of texts and labels, typing with an input method, the
// toolbar's sizes, families and colours, focus, redraws and submit.
#include "canvas_widget_fixtures.h"

#include "zorv_draw/canvas/text_edit_box.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/infinite_canvas/text_edit_toolbar.h"
#include "zorv_draw/infinite_canvas/text_editing_overlay.h"
#include "zorv_draw/ui/color_dot.h"
#include "zorv_draw/ui/color_picker_dialog.h"

#include <QInputMethodEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zorv::draw {
namespace {

using namespace test;

TextEditingOverlay *overlayOf(CanvasViewRig &rig) {
    return qobject_cast<TextEditingOverlay *>(rig.widget->overlay());
}

// A text of the given box at (100, 200), edited, at zoom 1 with the origin at the view's corner.
std::shared_ptr<const TextElement> editedText(CanvasViewRig &rig, double width, double rotation = 0,
                                              const QString &text = QStringLiteral("hello")) {
    rig.widget->activateWindow();
    rig.view.setTransform(CanvasTransform(1, QPointF()));
    TextElement::Fields f;
    f.position = {100, 200};
    f.text = text;
    f.boxSize = QSizeF(width, 60);
    f.maxWidth = width;
    f.rotation = rotation;
    rig.canvas.replaceElements({TextElement::create(QStringLiteral("t"), f)});
    rig.canvas.beginTextEditing(QStringLiteral("t"));
    return elementCast<TextElement>(rig.canvas.elementById(QStringLiteral("t")));
}

// Return straight to the input, as the scene hands it over.
void pressReturn(QWidget *input, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, modifiers, QStringLiteral("\r"));
    QApplication::sendEvent(input, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, modifiers, QStringLiteral("\r"));
    QApplication::sendEvent(input, &release);
}

// Held in the window, active or not: tests share one display.
bool inputHasFocus(TextEditingOverlay *o) { return o && o->inputHasFocus(); }

// Near an edge of the view the toolbar moves in to show whole, and the canvas's own toolbar
// box (which keeps presses on it from ending the edit) moves with it.
TEST(TextEditingOverlay, TheToolbarStaysInsideTheView) {
    struct ToolbarCase {
        QSize view;
        double textLeft;
        double toolbarLeft;
    } cases[] = {
        {{1000, 700}, 100, 40},   // room on both sides: centred on the text 200 wide
        {{400, 400}, -60, 0},     // would stick out on the left
        {{400, 400}, 330, 80},    // would stick out on the right
        {{250, 400}, 20, 0},      // a view narrower than the toolbar: its start
    };
    for (const ToolbarCase &c : cases) {
        SCOPED_TRACE(c.textLeft);
        CanvasViewRig rig(c.view);
        TextElement::Fields f;
        f.position = {c.textLeft, 200};
        f.text = QStringLiteral("文字");
        f.boxSize = QSizeF(200, 60);
        f.maxWidth = 200;
        rig.canvas.replaceElements({TextElement::create(QStringLiteral("t"), f)});
        rig.canvas.beginTextEditing(QStringLiteral("t"));
        TextEditingOverlay *o = overlayOf(rig);
        ASSERT_TRUE(o);
        const QRectF bar = o->toolbarRect();
        EXPECT_DOUBLE_EQ(bar.left(), c.toolbarLeft);
        EXPECT_DOUBLE_EQ(bar.bottom(), 200 - 8);
        EXPECT_EQ(bar, rig.widget->textEditingToolbarRect(Rect{c.textLeft, 200, c.textLeft + 200, 260}));
        EXPECT_EQ(o->toolbar()->geometry(), bar.toRect());
        // A press on the toolbar's far end leaves the edit open.
        if (c.view.width() < TextEditToolbar::kWidth)
            continue;
        const QPoint end = bar.toRect().topRight() + QPoint(-6, 20);
        QTest::mouseClick(rig.widget->viewport(), Qt::LeftButton, {}, end);
        EXPECT_TRUE(rig.canvas.editingTextElementId()) << "pressed at " << end.x();
    }
}

TEST(TextEditingOverlay, FrameToolbarAndInputFollowTheEditedBox) {
    for (const double width : {200.0, 500.0}) {
        SCOPED_TRACE(width);
        CanvasViewRig rig({1000, 700});
        editedText(rig, width);
        TextEditingOverlay *o = overlayOf(rig);
        ASSERT_TRUE(o);
        const QRectF b(100, 200, width, 60);
        EXPECT_EQ(o->frameRect().width(), std::max(320.0, width));
        EXPECT_DOUBLE_EQ(o->frameRect().center().x(), b.center().x());
        EXPECT_DOUBLE_EQ(o->frameRect().top(), b.top() - 48);
        EXPECT_DOUBLE_EQ(o->frameRect().bottom(), b.bottom());
        EXPECT_EQ(o->toolbarRect().size(), QSizeF(320, 40));
        EXPECT_DOUBLE_EQ(o->toolbarRect().center().x(), b.center().x());
        EXPECT_DOUBLE_EQ(o->toolbarRect().bottom(), b.top() - 8);
        EXPECT_EQ(o->toolbar()->geometry(), o->toolbarRect().toRect());
        EXPECT_EQ(o->toolbarRect(), rig.widget->textEditingToolbarRect(Rect{100, 200, 100 + width, 260}));
        EXPECT_EQ(o->inputRect(), b);
        // A little wider than the box, for the input's font measures.
        EXPECT_EQ(o->textInput()->size(), QSize(int(std::ceil(b.width())) + TextEditingOverlay::kInputRoom, int(std::ceil(b.height()))));
        EXPECT_EQ(o->markPoints().size(), 8);
        ASSERT_TRUE(zorv::test::waitUntil([&] { return inputHasFocus(o); }));
        EXPECT_EQ(o->textInput()->textCursor().selectedText(), u"hello") << "a new edit selects its whole text";
    }
}

TEST(TextEditingOverlay, ARotatedTextTurnsTheInputAndItsMarks) {
    CanvasViewRig rig({1000, 700});
    const double angle = std::numbers::pi / 6;
    const auto text = editedText(rig, 200, angle);
    TextEditingOverlay *o = overlayOf(rig);
    ASSERT_TRUE(o);
    EXPECT_DOUBLE_EQ(o->inputRotation(), angle);
    EXPECT_EQ(o->inputRect(), QRectF(100, 200, 200, 60)) << "the unturned box; turned about its centre";
    const QList<QPointF> marks = o->markPoints();
    ASSERT_EQ(marks.size(), 8);
    int i = 0;
    for (const ResizeHandle h : kResizeHandles) {
        const QPointF expected = TextEditBox::handleWorldPoint(*text, h);
        EXPECT_NEAR(marks[i].x(), expected.x(), 1e-9) << i;
        EXPECT_NEAR(marks[i].y(), expected.y(), 1e-9) << i;
        ++i;
    }
    // The toolbar is centred on the box around the turned text.
    const Rect around = text->bounds();
    EXPECT_DOUBLE_EQ(o->toolbarRect().center().x(), around.center().x());
    EXPECT_DOUBLE_EQ(o->toolbarRect().bottom(), around.top - 8);
    EXPECT_GT(around.height(), 60);
}

TEST(TextEditingOverlay, LabelTargetsTable) {
    CanvasViewRig rig({1000, 700});
    rig.view.setTransform(CanvasTransform(1, QPointF()));
    RectElement::Fields rect;
    rect.rect = {100, 100, 300, 200};
    DrawioShapeElement::Fields stencil;
    stencil.shapeKey = QStringLiteral("basic.star");
    stencil.rect = {400, 100, 600, 200};
    LineElement::Fields line;
    line.start = {100, 400};
    line.end = {300, 400};
    LineElement::Fields tiny = line;
    tiny.start = {100, 500};
    tiny.end = {300, 500};
    tiny.label.labelStyle.fontSize = 0; // measures nothing
    rig.canvas.replaceElements({RectElement::create("r", rect), DrawioShapeElement::create("s", stencil),
                                LineElement::create("l", line), LineElement::create("tiny", tiny)});
    const struct {
        const char *id;
        std::optional<Rect> box; // none: the measured label box
        const char *sizeLabel;
    } cases[] = {
        {"r", Rect{108, 108, 292, 192}, "14"},
        {"s", Rect{400, 100, 600, 200}, "14"},
        {"l", std::nullopt, "14"},
        {"tiny", Rect{160, 488, 240, 512}, "14"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.id);
        rig.canvas.beginShapeLabelEditing(QString::fromLatin1(k.id));
        TextEditingOverlay *o = overlayOf(rig);
        ASSERT_TRUE(o);
        auto target = AbstractTextEditingTarget::current(rig.canvas);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->id(), QString::fromLatin1(k.id));
        EXPECT_EQ(target->text(), u"");
        EXPECT_EQ(target->textAlign(), TextAlign::center);
        const Rect box = target->bounds();
        if (k.box) {
            EXPECT_EQ(box, *k.box);
        } else {
            EXPECT_LT(box.left, 200);
            EXPECT_GT(box.right, 200);
            EXPECT_GT(box.width(), 0);
        }
        EXPECT_EQ(o->frameRect().width(), 320) << "a label's frame is always 320";
        EXPECT_EQ(o->inputRect(), QRectF(box.left, box.top, box.width(), box.height()));
        EXPECT_EQ(o->markPoints().size(), 4);
        EXPECT_EQ(o->toolbar()->fontSizeButton()->text(), QString::fromLatin1(k.sizeLabel));
        rig.canvas.endShapeLabelEditing();
    }
    // A label style without a size shows 24 in the toolbar, though it draws at 14.
    RectElement::Fields unsized = rect;
    unsized.label.labelStyle.fontSize.reset();
    rig.canvas.replaceElements({RectElement::create("u", unsized)});
    rig.canvas.beginShapeLabelEditing(QStringLiteral("u"));
    ASSERT_TRUE(overlayOf(rig));
    EXPECT_EQ(overlayOf(rig)->toolbar()->fontSizeButton()->text(), u"24");
    EXPECT_EQ(AbstractTextEditingTarget::current(rig.canvas)->fontSize(), 14);
}

TEST(TextEditingOverlay, NearestFontSizesAndFamilies) {
    const struct {
        double size;
        double nearest;
    } sizes[] = {{16, 14}, {21, 18}, {28, 24}, {40, 32}, {10, 14}, {60, 48}, {24, 24}, {18.1, 18}};
    for (const auto &k : sizes)
        EXPECT_EQ(TextEditToolbar::nearestFontSize(k.size), k.nearest) << k.size;
    EXPECT_EQ(TextEditToolbar::familyKey(std::nullopt), u"sans");
    EXPECT_EQ(TextEditToolbar::familyKey(QStringLiteral("Noto Serif")), u"sans");
    EXPECT_EQ(TextEditToolbar::familyKey(QStringLiteral("Times New Roman")), u"serif");
    EXPECT_EQ(TextEditToolbar::familyKey(QStringLiteral("Consolas")), u"mono");

    CanvasViewRig rig({1000, 700});
    for (const auto &k : {std::pair<std::optional<double>, const char *>{16, "14"}, {21, "18"}, {std::nullopt, "24"}}) {
        TextElement::Fields f;
        f.text = QStringLiteral("x");
        f.style.fontSize = k.first;
        f.style.fontFamily = QStringLiteral("Consolas");
        rig.canvas.replaceElements({TextElement::create(QStringLiteral("t"), f)});
        rig.canvas.beginTextEditing(QStringLiteral("t"));
        TextEditingOverlay *o = overlayOf(rig);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->toolbar()->fontSizeButton()->text(), QString::fromLatin1(k.second));
        EXPECT_EQ(o->toolbar()->fontFamilyButton()->text(), u"Mono");
        rig.canvas.endTextEditing(false);
    }
    // Choosing "Sans" clears the family, "Serif" names Times New Roman; no history meanwhile.
    rig.canvas.beginTextEditing(QStringLiteral("t"));
    TextEditingOverlay *o = overlayOf(rig);
    ASSERT_TRUE(o);
    const qsizetype steps = rig.canvas.history().undoList().size();
    QMenu *families = o->toolbar()->fontFamilyMenu();
    families->actions()[0]->trigger();
    auto t = elementCast<TextElement>(rig.canvas.elementById(QStringLiteral("t")));
    EXPECT_FALSE(t->fields().style.fontFamily);
    families->actions()[1]->trigger();
    t = elementCast<TextElement>(rig.canvas.elementById(QStringLiteral("t")));
    EXPECT_EQ(t->fields().style.fontFamily, u"Times New Roman");
    EXPECT_EQ(o->toolbar()->fontFamilyButton()->text(), u"Serif");
    o->toolbar()->fontSizeMenu()->actions()[3]->trigger();
    EXPECT_EQ(elementCast<TextElement>(rig.canvas.elementById(QStringLiteral("t")))->fields().style.fontSize, 32);
    EXPECT_EQ(rig.canvas.history().undoList().size(), steps);
    rig.canvas.endTextEditing(false);
    EXPECT_EQ(rig.canvas.history().undoList().size(), steps + 1) << "the edit is one step";
}

TEST(TextEditingOverlay, TypingWithAnInputMethodAndRedraws) {
    CanvasViewRig rig({1000, 700});
    editedText(rig, 300, 0, QStringLiteral("abc"));
    TextEditingOverlay *o = overlayOf(rig);
    ASSERT_TRUE(o);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return inputHasFocus(o); }));
    QTextEdit *input = o->textInput();
    QTextCursor end = input->textCursor();
    end.movePosition(QTextCursor::End);
    input->setTextCursor(end);
    // A composition in progress is not text yet.
    QInputMethodEvent preedit(QStringLiteral("zhong"), {});
    QApplication::sendEvent(input, &preedit);
    EXPECT_EQ(input->toPlainText(), u"abc");
    auto text = [&] { return elementCast<TextElement>(rig.canvas.elementById(QStringLiteral("t")))->text(); };
    EXPECT_EQ(text(), u"abc");
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中文"));
    QApplication::sendEvent(input, &commit);
    EXPECT_EQ(input->toPlainText(), u"abc中文");
    EXPECT_EQ(text(), u"abc中文") << "each change goes to the edit at once";
    QTest::keyClicks(input, QStringLiteral("!"));
    EXPECT_EQ(text(), u"abc中文!");

    // Redraws (a zoom, a change elsewhere) keep the text and the selection as they are.
    QTextCursor some = input->textCursor();
    some.setPosition(1);
    some.setPosition(3, QTextCursor::KeepAnchor);
    input->setTextCursor(some);
    rig.view.zoomBy(2, QPointF(0, 0));
    rig.canvas.updateEditingText(QStringLiteral("abc中文!"));
    EXPECT_EQ(input->toPlainText(), u"abc中文!");
    EXPECT_EQ(input->textCursor().selectionStart(), 1);
    EXPECT_EQ(input->textCursor().selectionEnd(), 3);
    EXPECT_EQ(o->inputRect().width(), 600) << "laid out anew at the new zoom";
    EXPECT_NEAR(QFontInfo(input->font()).pixelSize(), 2 * kTextFontSize, 1);
    EXPECT_EQ(overlayOf(rig), o) << "one overlay for the whole edit";
}

// Text typed into a new text box (the text tool's click) stays in sight at every zoom: the input
// was sized to the nearest pixel and broke lines at its own edge, so a text a fraction wider
// than the input wrapped its end onto a second line and the input scrolled to it, showing the
// caret and a letter or two of what was typed.
TEST(TextEditingOverlay, TextTypedIntoANewBoxStaysInSightAtEveryZoom) {
    const QString wide(17, u'W');
    for (const double zoom : {1.0, 1.37, 2.0}) {
        for (const QString &typed : {QStringLiteral("boardtextXY"), QStringLiteral("周报 Weekly"), wide, QString(30, u'W'),
                                     QStringLiteral("周报 Weekly 周报 Weekly 周报 Weekly 周报 Weekly")}) {
            SCOPED_TRACE(QString::number(zoom).toStdString() + " " + typed.toStdString());
            CanvasViewRig rig({1000, 700});
            rig.widget->activateWindow();
            rig.view.setTransform(CanvasTransform(zoom, QPointF()));
            rig.canvas.setTool(QStringLiteral("text"));
            rig.click(QPointF(200, 200));
            TextEditingOverlay *o = overlayOf(rig);
            ASSERT_TRUE(o);
            ASSERT_TRUE(zorv::test::waitUntil([&] { return inputHasFocus(o); }));
            QTextEdit *input = o->textInput();
            for (const QChar c : typed) {
                if (c.unicode() < 0x80)
                    QTest::keyClicks(input, QString(c));
                else
                    QTest::sendKeyEvent(QTest::Click, input, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
            ASSERT_EQ(input->toPlainText(), typed);
            const auto id = rig.canvas.editingTextElementId();
            ASSERT_TRUE(id);
            const auto text = elementCast<TextElement>(rig.canvas.elementById(*id));
            ASSERT_TRUE(text);
            // All of it in the input's box, nothing scrolled away.
            EXPECT_EQ(input->verticalScrollBar()->value(), 0);
            EXPECT_EQ(input->horizontalScrollBar()->value(), 0);
            EXPECT_GE(input->height() + 1, input->document()->size().height());
        }
    }
}

TEST(TextEditingOverlay, SubmitKeepsAnEmptyTextAndEscapeEndsTheEdit) {
    CanvasViewRig rig({1000, 700});
    editedText(rig, 300);
    TextEditingOverlay *o = overlayOf(rig);
    ASSERT_TRUE(o);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return inputHasFocus(o); }));
    QTest::keyClick(o->textInput(), Qt::Key_Backspace); // the whole text was selected
    EXPECT_EQ(o->textInput()->toPlainText(), u"");
    pressReturn(o->textInput());
    EXPECT_EQ(o->textInput()->toPlainText(), QStringLiteral("\n")) << "Enter breaks the line";
    QTest::keyClick(o->textInput(), Qt::Key_Backspace);
    pressReturn(o->textInput(), Qt::ControlModifier);
    EXPECT_FALSE(rig.canvas.editingTextElementId());
    ASSERT_TRUE(rig.canvas.elementById(QStringLiteral("t"))) << "an empty text submitted stays";
    EXPECT_EQ(elementCast<TextElement>(rig.canvas.elementById(QStringLiteral("t")))->text(), u"");

    // Escape in the input ends a label edit, keeping the typed text.
    rig.canvas.setTool(QStringLiteral("select"));
    RectElement::Fields r;
    r.rect = {100, 100, 300, 200};
    rig.canvas.replaceElements({RectElement::create("r", r)});
    rig.canvas.beginShapeLabelEditing(QStringLiteral("r"));
    o = overlayOf(rig);
    ASSERT_TRUE(o);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return inputHasFocus(o); }));
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("标签"));
    QApplication::sendEvent(o->textInput(), &typed);
    QTest::keyClick(o->textInput(), Qt::Key_Escape);
    EXPECT_FALSE(rig.canvas.editingShapeLabelElementId());
    EXPECT_EQ(elementCast<RectElement>(rig.canvas.elementById(QStringLiteral("r")))->label().label, u"标签");
}

TEST(TextEditingOverlay, ColourDotsAndThePickerAfterAndDuringTheEdit) {
    CanvasViewRig rig({1000, 700});
    editedText(rig, 300);
    TextEditingOverlay *o = overlayOf(rig);
    ASSERT_TRUE(o);
    TextEditToolbar *bar = o->toolbar();
    ASSERT_EQ(bar->colorDots().size(), 5);
    EXPECT_TRUE(bar->colorDots()[0]->isSelected()) << "black when the style names no colour";
    auto colour = [&] { return elementCast<TextElement>(rig.canvas.elementById(QStringLiteral("t")))->fields().style.color; };
    QTest::mouseClick(bar->colorDots()[2], Qt::LeftButton);
    EXPECT_EQ(colour(), 0xFFEF4444u);
    EXPECT_TRUE(bar->colorDots()[2]->isSelected());

    // A cancelled picker changes nothing and gives the focus back.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return inputHasFocus(o); }));
    QTest::mouseClick(bar->customColorButton(), Qt::LeftButton);
    ColorPickerDialog *dialog = nullptr;
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<ColorPickerDialog *>(w); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->windowTitle(), u"Text color");
    EXPECT_EQ(dialog->color(), 0xFFEF4444u);
    EXPECT_EQ(dialog->presetDots().size(), 20);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return inputHasFocus(o) && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(colour(), 0xFFEF4444u);

    // A dot tapped after the edit ended does nothing.
    QPointer<TextEditToolbar> kept(bar);
    rig.canvas.endTextEditing(false);
    if (kept) {
        QTest::mouseClick(kept->colorDots()[3], Qt::LeftButton);
        kept->update(0xFF3B82F6u, std::nullopt, std::nullopt);
    }
    EXPECT_EQ(colour(), 0xFFEF4444u);
    EXPECT_FALSE(rig.canvas.editingTextElementId());
}

} // namespace
} // namespace zorv::draw
