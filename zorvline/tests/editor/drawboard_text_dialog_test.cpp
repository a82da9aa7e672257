// The phone's text dialog of the drawboard: reading and applying a text configuration for every
// kind, the dialog's limits, font menu, weight segments and colour marks, and the whole edit of an
// element on a real board (a deleted element, a closed dialog, a change made meanwhile).
#include "note_editor_fixtures.h"

#include "parts/editor/drawboard/mobile/mobile_drawboard_text_editor_dialog.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "kit/theme/desktop_theme_context.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSlider>
#include <QTest>

using namespace zorv;
using namespace zorv::test::noteeditor;

namespace {

// Without a label the rectangle has no text at all, which differs from an empty string. Passing an
// empty style instead of the default one leaves colour, size and weight unset, and that exercises
// the fallbacks.
draw::ElementPtr dialogRect(const QString &id, std::optional<QString> label, draw::TextStyle style = draw::TextStyle::withDefaults(16)) {
    draw::RectElement::Fields f;
    f.rect = draw::Rect::fromLTRB(0, 0, 100, 60);
    f.label.label = std::move(label);
    f.label.labelStyle = style;
    return draw::RectElement::create(id, f);
}

// Without a box the element can be fitted to its text; with one it counts as sized by hand. It
// sits at y = 100, below the rectangle of dialogRect, which ends at 60.
draw::ElementPtr dialogText(const QString &id, const QString &text, std::optional<QSizeF> box = std::nullopt) {
    draw::TextElement::Fields f;
    f.position = QPointF(0, 100);
    f.text = text;
    f.boxSize = box;
    f.style.fontFamily = QStringLiteral("serif");
    return draw::TextElement::create(id, f);
}

// The colour is fixed to one of the presets, so a dialog opened with this configuration starts
// with a marked colour.
MobileDrawboardTextConfig dialogConfig(const QString &text, double size = 16, int weight = 400,
                                       std::optional<QString> family = std::nullopt) {
    MobileDrawboardTextConfig c;
    c.text = text;
    c.color = 0xFF3B82F6;
    c.fontSize = size;
    c.fontWeight = weight;
    c.fontFamily = std::move(family);
    return c;
}

// Fixture for the dialog tests. The window hosts the dialog, and open() runs the request in the
// background while the test drives the widgets. The result comes back through `answer` and `done`.
class DrawboardTextDialogTest : public NoteEditorTest {
protected:
    // The dialog shown now (a closed one may wait for its deletion).
    MobileDrawboardTextEditorDialog *shownDialog() {
        for (auto *d : window.findChildren<MobileDrawboardTextEditorDialog *>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    void SetUp() override {
        NoteEditorTest::SetUp();
        window.resize(390, 760);
        window.show();
    }
    // Opens the dialog over the window; the answer lands in `answer` once it closes.
    MobileDrawboardTextEditorDialog *open(const MobileDrawboardTextConfig &config, bool allowEmpty, QStringList families = {}) {
        done = false;
        answer.reset();
        auto task = [this, config, allowEmpty, families]() -> QCoro::Task<> {
            // The answer is stored before `done` is set, so a test that sees `done` can read it.
            // It stays empty when the dialog is closed without submitting.
            answer = co_await showMobileDrawboardTextEditorDialog(&window, families, config, QStringLiteral("添加文字"), allowEmpty);
            done = true;
        };
        fireAndForget(task);
        MobileDrawboardTextEditorDialog *dialog = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            settle();
            dialog = shownDialog();
            return dialog != nullptr;
        }));
        return dialog;
    }
    QWidget window;
    bool done = false;
    std::optional<MobileDrawboardTextConfig> answer;
};

} // namespace

TEST_F(DrawboardTextDialogTest, EveryKindReadsAndTakesItsTextAndStyle) {
    // Read: the style's values, else 16, 400 and the pen colour.
    draw::TextStyle bare;
    // The second argument is the pen colour. It is used because this style has no colour; 16 and
    // 400 stand in for the missing size and weight.
    const MobileDrawboardTextConfig fallback = mobileDrawboardTextConfigOf(dialogRect("r", QStringLiteral("标签"), bare), 0xFF00FF00);
    EXPECT_EQ(fallback.text, QStringLiteral("标签"));
    EXPECT_EQ(fallback.color, 0xFF00FF00u);
    EXPECT_EQ(fallback.fontSize, 16);
    EXPECT_EQ(fallback.fontWeight, 400);
    EXPECT_FALSE(fallback.fontFamily);
    const MobileDrawboardTextConfig text = mobileDrawboardTextConfigOf(dialogText("t", QStringLiteral("你好")), 0xFF00FF00);
    EXPECT_EQ(text.text, QStringLiteral("你好"));
    // A text with no colour of its own takes the pen's, as a bare label does.
    EXPECT_EQ(text.color, 0xFF00FF00u);
    EXPECT_EQ(text.fontSize, draw::kTextFontSize);
    EXPECT_EQ(text.fontFamily, QStringLiteral("serif"));

    // Kinds with and without text.
    draw::LineElement::Fields line;
    line.start = QPointF(0, 0);
    line.end = QPointF(100, 0);
    draw::ArrowElement::Fields arrow;
    arrow.end = QPointF(50, 50);
    draw::EllipseElement::Fields ellipse;
    ellipse.rect = draw::Rect::fromLTRB(0, 0, 40, 40);
    // The rectangle starts without a label, so applying a configuration has to add one, not just
    // change one.
    const QList<draw::ElementPtr> labelled = {dialogRect("r", std::nullopt), draw::LineElement::create("l", line),
                                             draw::ArrowElement::create("a", arrow), draw::EllipseElement::create("e", ellipse)};
    // Each value differs from the fallbacks, so a field that was not written would show on reading
    // back. The outer spaces catch trimming, and the emoji takes two QChars, which catches a cut
    // inside a character.
    const MobileDrawboardTextConfig c = dialogConfig(QStringLiteral("  前后留空 😀 "), 30, 700, QStringLiteral("monospace"));
    for (const draw::ElementPtr &e : labelled) {
        SCOPED_TRACE(e->type().toStdString());
        EXPECT_TRUE(mobileDrawboardElementHasText(e));
        const draw::ElementPtr applied = applyMobileDrawboardTextConfig(e, c);
        EXPECT_EQ(applied->type(), e->type());
        // Reads with a pen colour of 0. If the applied colour had been lost, 0 would come back and
        // the comparison would fail.
        const MobileDrawboardTextConfig back = mobileDrawboardTextConfigOf(applied, 0);
        EXPECT_EQ(back, c); // the label untrimmed, the style as given
        // A blank label is removed.
        const draw::ElementPtr cleared = applyMobileDrawboardTextConfig(applied, dialogConfig(QStringLiteral("  \n ")));
        EXPECT_EQ(mobileDrawboardTextConfigOf(cleared, 0).text, QString());
    }
    // Reading a configuration gives an empty text for a missing label and for an empty one alike,
    // so the optional itself is checked here.
    auto rect = std::dynamic_pointer_cast<const draw::RectElement>(applyMobileDrawboardTextConfig(labelled[0], dialogConfig(QStringLiteral("  "))));
    ASSERT_TRUE(rect);
    EXPECT_FALSE(rect->label().label);
    // The new style holds colour, size, weight, family and line height 1.2, nothing else.
    const draw::TextStyle style = std::dynamic_pointer_cast<const draw::RectElement>(applyMobileDrawboardTextConfig(labelled[0], c))->label().labelStyle;
    EXPECT_EQ(style, (draw::TextStyle{0xFF3B82F6, 30.0, 700, 1.2, QStringLiteral("monospace")}));

    draw::CurveElement::Fields curve;
    const draw::ElementPtr noText = draw::CurveElement::create("c", curve);
    EXPECT_FALSE(mobileDrawboardElementHasText(noText));
    // Compares pointers: an element that cannot hold text comes back as the same object, not as a
    // copy.
    EXPECT_EQ(applyMobileDrawboardTextConfig(noText, c), noText);

    // A text element's box: refitted when it followed its text, kept when sized by hand.
    const auto fitted = std::dynamic_pointer_cast<const draw::TextElement>(dialogText("t", QStringLiteral("短")))->fitToRenderedText();
    ASSERT_TRUE(fitted->hasContentSizedBox());
    auto grown = std::dynamic_pointer_cast<const draw::TextElement>(
        applyMobileDrawboardTextConfig(fitted, dialogConfig(QStringLiteral("一段长得多的文字内容"), 40)));
    // Compares the two widths instead of fixed numbers, because rendered widths depend on the
    // fonts of the machine.
    EXPECT_GT(grown->localBounds().width(), fitted->localBounds().width());
    EXPECT_EQ(grown->text(), QStringLiteral("一段长得多的文字内容"));
    // Ten characters at size 40 need about 400 across in a full-width font, more than the 300 of
    // this box, and still the box must not change.
    const auto byHand = std::dynamic_pointer_cast<const draw::TextElement>(dialogText("h", QStringLiteral("短"), QSizeF(300, 90)));
    ASSERT_FALSE(byHand->hasContentSizedBox());
    auto kept = std::dynamic_pointer_cast<const draw::TextElement>(
        applyMobileDrawboardTextConfig(byHand, dialogConfig(QStringLiteral("一段长得多的文字内容"), 40)));
    EXPECT_EQ(kept->boxSize(), QSizeF(300, 90));
    EXPECT_EQ(drawboardPresetColors().size(), 19);
}

TEST_F(DrawboardTextDialogTest, TheDialogHoldsItsLimitsMenuSegmentsAndColourMarks) {
    struct SizeCase {
        double given, shown;
    };
    // Sizes are clamped to 8 to 72: 100 becomes 72, 7 becomes 8, and 16 passes unchanged. The
    // value, the slider and the label must agree.
    for (const SizeCase &s : {SizeCase{100, 72}, SizeCase{7, 8}, SizeCase{16, 16}}) {
        MobileDrawboardTextEditorDialog dialog(QStringLiteral("编辑文字"), dialogConfig(QStringLiteral("x"), s.given), {});
        EXPECT_EQ(dialog.fontSize(), s.shown);
        EXPECT_EQ(dialog.sizeSlider()->value(), int(s.shown));
        EXPECT_EQ(dialog.sizeLabel()->text(), QString::number(int(s.shown)));
    }
    // The temporary dialog lives to the end of the full expression, so its slider can still be
    // read here.
    EXPECT_EQ(MobileDrawboardTextEditorDialog(QString(), dialogConfig(QString()), {}).sizeSlider()->minimum(), 8);
    EXPECT_EQ(MobileDrawboardTextEditorDialog(QString(), dialogConfig(QString()), {}).sizeSlider()->maximum(), 72);

    // Blank text cannot be submitted unless blanks are allowed.
    MobileDrawboardTextEditorDialog strict(QString(), dialogConfig(QStringLiteral("   ")), {}, false);
    EXPECT_FALSE(strict.canSubmit());
    EXPECT_FALSE(strict.doneButton()->isEnabled());
    int submissions = 0;
    QObject::connect(&strict, &MobileDrawboardTextEditorDialog::submitted, [&] { ++submissions; });
    // Calls submit() directly, past the disabled button, so the method has to refuse blank text by
    // itself.
    strict.submit();
    EXPECT_EQ(submissions, 0);
    // One visible character among spaces is enough, and the button follows the text change at
    // once.
    strict.textField()->setPlainText(QStringLiteral(" 字 "));
    EXPECT_TRUE(strict.doneButton()->isEnabled());
    EXPECT_TRUE(MobileDrawboardTextEditorDialog(QString(), dialogConfig(QStringLiteral("  ")), {}, true).canSubmit());

    // Weight 300 shows "常规" but is kept until a segment is chosen.
    MobileDrawboardTextEditorDialog light(QString(), dialogConfig(QStringLiteral("x"), 16, 300), {});
    EXPECT_EQ(light.selectedWeightLabel(), QStringLiteral("常规"));
    std::optional<MobileDrawboardTextConfig> got;
    QObject::connect(&light, &MobileDrawboardTextEditorDialog::submitted, [&](const MobileDrawboardTextConfig &c) { got = c; });
    // Submitting without touching the segments must return 300. Returning the weight of the
    // segment shown instead would change the text's look although the user left the weight alone.
    light.submit();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->fontWeight, 300);
    // Finds the segment by its label, so the test does not depend on the order of the segments.
    for (QAbstractButton *b : light.weightSegments())
        if (b->text() == u"中等")
            b->click();
    light.submit();
    EXPECT_EQ(got->fontWeight, 500);
    // A weight between the usual steps still gets a label: 650 reads as "粗体".
    EXPECT_EQ(MobileDrawboardTextEditorDialog(QString(), dialogConfig(QStringLiteral("x"), 16, 650), {}).selectedWeightLabel(),
              QStringLiteral("粗体"));

    // The family: trimmed, in the menu under its own name even with no system list; no duplicates.
    MobileDrawboardTextEditorDialog fonts(QString(), dialogConfig(QStringLiteral("x"), 16, 400, QStringLiteral("  Noto Serif CJK SC ")),
                                          {QStringLiteral("serif"), QStringLiteral("DejaVu Sans"), QStringLiteral(" DejaVu Sans "),
                                           QStringLiteral("Noto Serif CJK SC"), QStringLiteral("  ")});
    EXPECT_EQ(fonts.fontFamilyKey(), QStringLiteral("Noto Serif CJK SC"));
    QStringList values, labels;
    for (const auto &choice : fonts.fontChoices()) {
        values << choice.value;
        labels << choice.label;
    }
    // The order is fixed: the four built-in choices, then the element's own family, then what is
    // left of the given list.
    EXPECT_EQ(values, (QStringList{QStringLiteral("__system_font__"), QStringLiteral("sans-serif"), QStringLiteral("serif"),
                                   QStringLiteral("monospace"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("DejaVu Sans")}));
    EXPECT_EQ(labels.mid(0, 4), (QStringList{QStringLiteral("系统默认"), QStringLiteral("无衬线"), QStringLiteral("衬线"), QStringLiteral("等宽")}));
    EXPECT_EQ(labels.value(4), QStringLiteral("Noto Serif CJK SC"));
    EXPECT_EQ(fonts.fontField()->currentData().toString(), QStringLiteral("Noto Serif CJK SC"));
    // QComboBox emits activated when the user picks an entry, not when code sets the index, so the
    // signal is sent by hand after the change.
    fonts.fontField()->setCurrentIndex(0);
    Q_EMIT fonts.fontField()->activated(0);
    QObject::connect(&fonts, &MobileDrawboardTextEditorDialog::submitted, [&](const MobileDrawboardTextConfig &c) { got = c; });
    fonts.submit();
    // The menu's marker value for the system font must not leave the dialog as a family name; it
    // becomes an empty optional.
    EXPECT_FALSE(got->fontFamily); // the system font is no family

    // Colour marks: the preset of the colour; none for a colour of the custom picker.
    MobileDrawboardTextEditorDialog colours(QString(), dialogConfig(QStringLiteral("x")), {});
    EXPECT_EQ(colours.checkedColors(), QList<draw::Argb>{0xFF3B82F6});
    // The object name ends in the colour as a decimal number: 0xFFEF4444 gives 4293870660.
    auto *item = colours.findChild<QWidget *>(QStringLiteral("mobile-text-color-") + QString::number(0xFFEF4444u));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->accessibleName(), QStringLiteral("选择文字颜色"));
    // The tap has to move the mark, not add one, so the list again holds a single colour.
    QTest::mouseClick(item, Qt::LeftButton);
    EXPECT_EQ(colours.color(), 0xFFEF4444u);
    EXPECT_EQ(colours.checkedColors(), QList<draw::Argb>{0xFFEF4444});
    // This colour is not among the presets, so the old mark must go and no other may take its
    // place.
    colours.setColor(0xFF123456);
    EXPECT_TRUE(colours.checkedColors().isEmpty());
    EXPECT_EQ(colours.customColorButton()->toolTip(), QStringLiteral("自定义文字颜色"));
}

TEST_F(DrawboardTextDialogTest, EditingAnElementOnABoardWritesItsCurrentVersionOnce) {
    ZorvNote note = storedNote(QStringLiteral("白板"), QString(), QStringLiteral("drawboard"));
    ZorvDrawContentController controller(std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId));
    ui::MvcView view(&controller);
    view.mount();
    // Prints the three flags on a timeout, which tells a failed load from one that is merely slow.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return controller.isCanvasReady() && controller.hasLoadedDocument(); }))
        << controller.isCanvasReady() << controller.hasLoadedDocument() << controller.loadFailed();
    draw::CanvasController &canvas = *controller.canvasController();
    // Gives the board two elements with known ids. The shape's style has no colour, so the dialog
    // must look elsewhere for one.
    canvas.replaceElements({dialogRect(QStringLiteral("shape"), QStringLiteral("旧标签"), draw::TextStyle{}),
                            dialogText(QStringLiteral("text"), QStringLiteral("旧文字"))});
    // Differs from the other colours in this test, so seeing it in the dialog proves that it came
    // from the pen.
    canvas.updateBrushSettings(canvas.brushSettings().copyWith(0xFFEC4899));

    // A shape: "编辑图形文字", the pen colour for a style without one; the label may be emptied.
    bool edited = false, finished = false;
    // Looks the element up when the edit starts, so the edit holds the version of that moment. The
    // id is taken by value because the coroutine outlives the call that started it.
    auto edit = [&](QString id) -> QCoro::Task<> {
        edited = co_await editMobileDrawboardElementText(&window, &controller, canvas.elementById(id));
        finished = true;
    };
    fireAndForget(edit(QStringLiteral("shape")));
    MobileDrawboardTextEditorDialog *dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { settle(); return (dialog = shownDialog()); }));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("MobileDrawboardTextEditorTitle"))->text(), QStringLiteral("编辑图形文字"));
    EXPECT_EQ(dialog->color(), 0xFFEC4899u);
    EXPECT_EQ(dialog->textField()->toPlainText(), QStringLiteral("旧标签"));
    // Meanwhile the shape moves elsewhere: the edit keeps that move.
    canvas.updateElement(QStringLiteral("shape"), canvas.elementById(QStringLiteral("shape"))->translate(QPointF(50, 0)));
    // The shape has just moved from left 0 to 50. Writing back the version held since the dialog
    // opened would undo that, so the edit has to apply the label to the board's current version.
    dialog->textField()->setPlainText(QStringLiteral("   "));
    // Spaces alone are accepted for a shape, where they remove the label; a text element refuses
    // them below.
    ASSERT_TRUE(dialog->canSubmit());
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return finished; }));
    EXPECT_TRUE(edited);
    auto shape = std::dynamic_pointer_cast<const draw::RectElement>(canvas.elementById(QStringLiteral("shape")));
    ASSERT_TRUE(shape);
    EXPECT_FALSE(shape->label().label);
    EXPECT_EQ(shape->rect().left, 50);
    // A single undo must bring the label back, so the edit may add no more than one step to the
    // history.
    canvas.undo();
    EXPECT_EQ(std::dynamic_pointer_cast<const draw::RectElement>(canvas.elementById(QStringLiteral("shape")))->label().label,
              QStringLiteral("旧标签")); // one step

    // A text element: "编辑文字", blank text cannot be submitted; closed: nothing changes.
    finished = false;
    fireAndForget(edit(QStringLiteral("text")));
    // Checks the content as well as the visibility, so the pointer is certain to be the new dialog
    // and not the one just finished.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        dialog = shownDialog();
        return dialog && dialog->textField()->toPlainText() == u"旧文字";
    }));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("MobileDrawboardTextEditorTitle"))->text(), QStringLiteral("编辑文字"));
    dialog->textField()->setPlainText(QStringLiteral("  "));
    EXPECT_FALSE(dialog->doneButton()->isEnabled());
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return finished; }));
    // The first edit left this true, so false shows that the closed dialog really reported "not
    // edited".
    EXPECT_FALSE(edited);
    EXPECT_EQ(std::dynamic_pointer_cast<const draw::TextElement>(canvas.elementById(QStringLiteral("text")))->text(), QStringLiteral("旧文字"));

    // Deleted while the dialog is open: nothing is written.
    finished = false;
    fireAndForget(edit(QStringLiteral("text")));
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        dialog = shownDialog();
        return dialog != nullptr;
    }));
    // Drops the text element while its dialog is open by setting a list that holds just the shape.
    canvas.replaceElements({canvas.elementById(QStringLiteral("shape"))});
    dialog->textField()->setPlainText(QStringLiteral("新文字"));
    // The dialog itself accepts this text. The edit must look the id up again, find nothing and
    // report false.
    dialog->submit();
    ASSERT_TRUE(test::waitUntil([&] { settle(); return finished; }));
    EXPECT_FALSE(edited);
    // The edit must not bring the deleted element back either.
    EXPECT_FALSE(canvas.elementById(QStringLiteral("text")));

    // A kind without text opens nothing.
    draw::CurveElement::Fields curve;
    // Nothing in the test would close a dialog here, so the task has to end without opening one.
    EXPECT_FALSE(test::run(editMobileDrawboardElementText(&window, &controller, draw::CurveElement::create("c", curve))));
}

TEST_F(DrawboardTextDialogTest, ANewTextIsTypedInTheFullWindowDialog) {
    // Starts empty with blanks refused, so the done button becomes usable only once something is
    // typed.
    MobileDrawboardTextEditorDialog *dialog = open(dialogConfig(QString(), 16, 400), false);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("MobileDrawboardTextEditorTitle"))->text(), QStringLiteral("添加文字"));
    EXPECT_EQ(dialog->size(), window.size());
    EXPECT_EQ(dialog->textField()->objectName(), QStringLiteral("mobile-drawboard-text-content"));
    EXPECT_EQ(dialog->textField()->height(), 200);
    // The field takes the focus without a tap. Asking the window for its focus widget works even
    // when the window is not the active one, where hasFocus() would be false.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return window.focusWidget() == dialog->textField(); }));
    QTest::keyClicks(dialog->textField(), QStringLiteral("first"));
    QTest::keyClick(dialog->textField(), Qt::Key_Return); // a new line, no submit
    EXPECT_FALSE(done);
    // Inserted at the cursor, after the new line, since such characters do not come from single
    // key presses.
    dialog->textField()->insertPlainText(QStringLiteral("第二行"));
    dialog->sizeSlider()->setValue(30);
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return done; }));
    ASSERT_TRUE(answer);
    // The line break from the Return key comes back as "\n", and both lines are kept in order.
    EXPECT_EQ(answer->text, QStringLiteral("first\n第二行"));
    EXPECT_EQ(answer->fontSize, 30);
    // The colour was not touched, so it returns exactly as it was given.
    EXPECT_EQ(answer->color, 0xFF3B82F6u);
    EXPECT_FALSE(shownDialog());
}

// A label or text without a colour of its own shows in the dialog in the theme's ink (light on the
// dark theme, dark on the light one), and the edit leaves it without one, so the board goes on
// drawing it in its ink; a colour tapped in the dialog is stored.
TEST_F(DrawboardTextDialogTest, AnUnsetColourShowsInTheThemesInkAndStaysUnset) {
    const DesktopTheme before = DesktopThemeContext::instance().theme();
    // The theme belongs to the whole process. The guard holds a copy and puts it back even when a
    // failed ASSERT leaves the test early, so later tests keep their theme.
    const auto restore = qScopeGuard([before] { DesktopThemeContext::instance().setTheme(before); });
    ZorvNote note = storedNote(QStringLiteral("白板"), QString(), QStringLiteral("drawboard"));
    ZorvDrawContentController controller(std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId));
    ui::MvcView view(&controller);
    view.mount();
    ASSERT_TRUE(test::waitUntil([&] { settle(); return controller.isCanvasReady() && controller.hasLoadedDocument(); }));
    draw::CanvasController &canvas = *controller.canvasController();
    // The test rests on this: with a pen colour set, elements without a colour would show that one
    // instead of the theme's ink.
    ASSERT_FALSE(canvas.brushSettings().color.isSet());
    bool finished = false;
    auto edit = [&](QString which) -> QCoro::Task<> {
        co_await editMobileDrawboardElementText(&window, &controller, canvas.elementById(which));
        finished = true;
    };
    struct Case {
        Brightness brightness;
        bool inkIsLight;
    };
    for (const Case c : {Case{Brightness::dark, true}, Case{Brightness::light, false}}) {
        SCOPED_TRACE(c.inkIsLight ? "dark" : "light");
        // Set before the dialog opens, so the dialog is built with this theme's ink.
        DesktopThemeContext::instance().setTheme(DesktopTheme::of(c.brightness));
        // Puts fresh elements on the board for each theme, so the second round does not start from
        // what the first one wrote.
        canvas.replaceElements({dialogRect(QStringLiteral("shape"), QStringLiteral("标签"), draw::TextStyle{}),
                                dialogText(QStringLiteral("text"), QStringLiteral("文字"))});
        for (const QString &id : {QStringLiteral("shape"), QStringLiteral("text")}) {
            SCOPED_TRACE(id.toStdString());
            finished = false;
            fireAndForget(edit(id));
            MobileDrawboardTextEditorDialog *dialog = nullptr;
            ASSERT_TRUE(test::waitUntil([&] { settle(); return (dialog = shownDialog()); }));
            // The ink on show is not a choice of the user, so no preset may look chosen.
            EXPECT_TRUE(dialog->checkedColors().isEmpty());
            // Style settings reach the palette when a widget is polished; read earlier, the
            // palette could still hold a default text colour.
            dialog->textField()->ensurePolished();
            // Lightness runs from 0 to 255. The wide gap between 90 and 170 tells light ink from
            // dark without fixing the exact shade.
            const int ink = dialog->textField()->palette().color(QPalette::Text).lightness();
            if (c.inkIsLight)
                EXPECT_GT(ink, 170);
            else
                EXPECT_LT(ink, 90);
            dialog->textField()->setPlainText(QStringLiteral("新的"));
            QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
            // The edit must end before the next one starts, because both report through the same
            // flag.
            ASSERT_TRUE(test::waitUntil([&] { settle(); return finished; }));
        }
        auto shape = std::dynamic_pointer_cast<const draw::RectElement>(canvas.elementById(QStringLiteral("shape")));
        auto text = std::dynamic_pointer_cast<const draw::TextElement>(canvas.elementById(QStringLiteral("text")));
        ASSERT_TRUE(shape && text);
        EXPECT_EQ(shape->label().label, QStringLiteral("新的"));
        // The text changed but the colour is still empty. Storing the ink on show would tie the
        // label to one theme, and a light ink saved on the dark theme would be hard to read on the
        // light one.
        EXPECT_FALSE(shape->label().labelStyle.color);
        EXPECT_EQ(text->text(), QStringLiteral("新的"));
        EXPECT_FALSE(text->style().color);
    }

    // A colour tapped in the dialog is the label's own.
    finished = false;
    // Goes on with the shape from the last round, whose colour is still unset, so the tap is the
    // one source of the colour checked below.
    fireAndForget(edit(QStringLiteral("shape")));
    MobileDrawboardTextEditorDialog *dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { settle(); return (dialog = shownDialog()); }));
    auto *red = dialog->findChild<QWidget *>(QStringLiteral("mobile-text-color-") + QString::number(0xFFEF4444u));
    ASSERT_TRUE(red);
    QTest::mouseClick(red, Qt::LeftButton);
    EXPECT_EQ(dialog->color(), 0xFFEF4444u);
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return finished; }));
    auto shape = std::dynamic_pointer_cast<const draw::RectElement>(canvas.elementById(QStringLiteral("shape")));
    ASSERT_TRUE(shape);
    // Compares with a filled optional, so an unset colour fails too and not just a wrong one.
    EXPECT_EQ(shape->label().labelStyle.color, std::optional<draw::Argb>(0xFFEF4444u));
}
