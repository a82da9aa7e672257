// The colour picker on real widgets: the hexadecimal field typed into, presets and the spectrum
// pressed and dragged with the mouse, both copies' texts and presets, and the awaited result.
#include "zorv_draw/ui/color_dot.h"
#include "zorv_draw/ui/color_picker_dialog.h"
#include "zorv_draw/ui/rgb_spectrum_picker.h"

#include "testsupport/test_support.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

// Replaces the whole field the way a user would: select, delete, then enter. Keystrokes arrive one
// at a time, so the dialog sees the partial texts too. For "80ff0000" it passes through "80ff00",
// which is itself six hex digits, before the last two arrive.
void typeHex(ColorPickerDialog &d, const QString &text) {
    d.hexField()->selectAll();
    QTest::keyClick(d.hexField(), Qt::Key_Backspace);
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    // QTest::keyClicks narrows characters to Latin-1, so text beyond ASCII would not reach the
    // field intact.
    if (ascii) {
        QTest::keyClicks(d.hexField(), text);
        return;
    }
    // Committed by an input method, as CJK text arrives.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(d.hexField(), &commit);
}

TEST(ColorPicker, ATranslucentStartIsShownAndAppliedOpaque) {
    // The top byte is alpha: 0x80FF0000 is half-transparent red, and the dialog must replace the
    // 80 with FF from the start, not just on apply.
    ColorPickerDialog d(0x80FF0000u, ColorPickerDialog::presets(), ColorPickerTexts::chinese());
    d.show();
    EXPECT_EQ(d.color(), 0xFFFF0000u);
    EXPECT_EQ(d.hexField()->text(), u"FF0000");
    EXPECT_TRUE(d.currentDot()->isSelected());
    // The dialog's own result() is an optional colour, empty until apply. It hides
    // QDialog::result(), so the accept code below needs the qualified call.
    EXPECT_FALSE(d.result());
    QTest::mouseClick(d.applyButton(), Qt::LeftButton);
    EXPECT_EQ(d.result(), 0xFFFF0000u);
    EXPECT_EQ(d.QDialog::result(), QDialog::Accepted);
}

// Accepted text is rewritten as six upper-case digits without alpha. Rejected text stays as typed
// and leaves the start colour alone. "12 345" and "0x1234" are both six characters long, so a
// length check would not be enough to refuse them.
TEST(ColorPicker, HexFieldTable) {
    const struct {
        const char *typed;
        Argb colour;      // the colour afterwards (the start is blue)
        const char *field; // what the field shows afterwards
    } cases[] = {
        {"ff0000", 0xFFFF0000u, "FF0000"},
        {"#ff0000", 0xFFFF0000u, "FF0000"},
        {"  #ff0000  ", 0xFFFF0000u, "FF0000"},
        {"ff#00#00", 0xFFFF0000u, "FF0000"},
        {"80ff0000", 0xFFFF0000u, "FF0000"},
        {"fff", 0xFF0000FFu, "fff"},
        {"zzzzzz", 0xFF0000FFu, "zzzzzz"},
        {"12 345", 0xFF0000FFu, "12 345"},
        {"0x1234", 0xFF0000FFu, "0x1234"},
        {"红绿蓝色彩", 0xFF0000FFu, "红绿蓝色彩"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.typed);
        // A new dialog for each row keeps the start colour blue, which is what the rejected rows
        // expect to find unchanged.
        ColorPickerDialog d(0xFF0000FFu, ColorPickerDialog::presets(), ColorPickerTexts::chinese());
        d.show();
        typeHex(d, QString::fromUtf8(k.typed));
        EXPECT_EQ(d.color(), k.colour);
        EXPECT_EQ(d.hexField()->text(), QString::fromUtf8(k.field));
        EXPECT_EQ(d.currentDot()->color(), k.colour);
    }
    // The conversions themselves.
    EXPECT_EQ(ColorPickerDialog::hexFor(0x00000000u), u"000000");
    // The alpha byte 12 is dropped and the leading zeros are kept, so the text is six digits even
    // for a small number.
    EXPECT_EQ(ColorPickerDialog::hexFor(0x120000FFu), u"0000FF");
    // Parsing keeps the alpha of eight digits, while the same text typed into the dialog ends
    // opaque; the alpha is therefore forced outside parseHex.
    EXPECT_EQ(ColorPickerDialog::parseHex(QStringLiteral("80ff0000")), 0x80FF0000u);
    // Six characters again, but number parsers such as strtoull accept a leading sign, so the
    // digits have to be checked by themselves.
    EXPECT_FALSE(ColorPickerDialog::parseHex(QStringLiteral("+fffff")));
    EXPECT_EQ(ColorPickerDialog::fromHsv(360, 1, 1), ColorPickerDialog::fromHsv(0, 1, 1));
    // The round trip must be exact to the last bit. 0xFF123456 has channels 18, 52 and 86: hue 60
    // * (4 + (18 - 52) / 68) = 210, saturation 68 / 86, value 86 / 255. Rounding these fractions
    // too early would shift a channel.
    for (const Argb c : {0xFF123456u, 0xFFFEDCBAu, 0xFF808080u, 0xFF00FF7Fu}) {
        const auto hsv = ColorPickerDialog::toHsv(c);
        EXPECT_EQ(ColorPickerDialog::fromHsv(hsv.hue, hsv.saturation, hsv.value), c) << std::hex << c;
    }
    // A grey has equal channels, so the hue formula would divide by zero; 0 is the agreed answer.
    EXPECT_EQ(ColorPickerDialog::toHsv(0xFF808080u).hue, 0);
}

// The gestures build on one another: the hue, saturation and value left by one step are the start
// of the next, so their order matters.
TEST(ColorPicker, PresetsAndTheSpectrumUnderTheMouse) {
    ColorPickerDialog d(0xFF0000FFu, ColorPickerDialog::textToolbarPresets(), ColorPickerTexts::textToolbar());
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    ColorDot *white = d.presetDots()[1];
    ASSERT_EQ(white->color(), 0xFFFFFFFFu);
    EXPECT_FALSE(white->isSelected());
    QTest::mouseClick(white, Qt::LeftButton);
    EXPECT_TRUE(white->isSelected());
    EXPECT_FALSE(d.presetDots()[0]->isSelected());
    EXPECT_EQ(d.saturation(), 0);
    EXPECT_EQ(d.value(), 1);
    EXPECT_EQ(d.hexField()->text(), u"FFFFFF");

    RgbSpectrumPicker *picker = d.spectrum();
    // Both rectangles are in the picker's own coordinates, which is why offsets from them serve
    // directly as mouse positions.
    const QRect box = picker->boxRect(), bar = picker->barRect();
    // A press in the box picks at once; dragged below it, the value stays 0 and the
    // saturation follows x.
    QTest::mousePress(picker, Qt::LeftButton, {}, box.topLeft() + QPoint(120, 75));
    // The box is 240 by 150: x 120 gives 120 / 240, and y 75 gives 1 - 75 / 150, as value falls
    // downwards.
    EXPECT_DOUBLE_EQ(d.saturation(), 0.5);
    EXPECT_DOUBLE_EQ(d.value(), 0.5);
    QTest::mouseMove(picker, box.topLeft() + QPoint(60, 400));
    QTest::mouseRelease(picker, Qt::LeftButton, {}, box.topLeft() + QPoint(60, 400));
    EXPECT_DOUBLE_EQ(d.value(), 0);
    // 60 / 240. Black has no saturation to recover, so the dialog must hold this number itself and
    // not derive it again from the colour.
    EXPECT_DOUBLE_EQ(d.saturation(), 0.25);
    EXPECT_EQ(d.color(), 0xFF000000u);
    EXPECT_EQ(d.hexField()->text(), u"000000");
    EXPECT_TRUE(d.presetDots()[0]->isSelected()) << "black is a preset of this copy";

    // The hue bar: dragged past its right end gives 360, drawn as 0.
    // Dragged out past the top-right corner: full saturation and value.
    QTest::mousePress(picker, Qt::LeftButton, {}, box.topLeft() + QPoint(200, 10));
    QTest::mouseMove(picker, box.topLeft() + QPoint(400, -50));
    QTest::mouseRelease(picker, Qt::LeftButton, {}, box.topLeft() + QPoint(400, -50));
    // Both coordinates are clamped to the corner. The result is red, not the blue the dialog began
    // with, because the click on white left the hue at 0.
    EXPECT_EQ(d.color(), 0xFFFF0000u);
    QTest::mousePress(picker, Qt::LeftButton, {}, bar.topLeft() + QPoint(120, 9));
    // 120 / 240 of the bar is 180 of 360 degrees, cyan at full saturation and value.
    EXPECT_DOUBLE_EQ(d.hue(), 180);
    EXPECT_EQ(d.color(), 0xFF00FFFFu);
    QTest::mouseMove(picker, bar.topLeft() + QPoint(400, 9));
    QTest::mouseRelease(picker, Qt::LeftButton, {}, bar.topLeft() + QPoint(400, 9));
    // The end of the bar is kept as 360 and not wrapped to 0, although both give the same red.
    EXPECT_DOUBLE_EQ(d.hue(), 360);
    EXPECT_EQ(d.color(), 0xFFFF0000u);
    EXPECT_EQ(d.hexField()->text(), u"FF0000");
    EXPECT_TRUE(d.currentDot()->isSelected());
}

TEST(ColorPicker, TheTwoCopiesDifferOnlyInTextsAndPresets) {
    const auto chinese = ColorPickerTexts::chinese();
    const auto english = ColorPickerTexts::textToolbar();
    EXPECT_EQ(chinese.title, u"颜色选择器");
    EXPECT_EQ(chinese.cancel, u"取消");
    EXPECT_EQ(chinese.apply, u"应用");
    EXPECT_EQ(english.title, u"Text color");
    EXPECT_EQ(english.cancel, u"Cancel");
    EXPECT_EQ(english.apply, u"Apply");
    const QList<Argb> &pub = ColorPickerDialog::presets();
    const QList<Argb> &toolbar = ColorPickerDialog::textToolbarPresets();
    // The sizes are asserted first because the indexing below relies on them. The lists share 18
    // colours: one differing colour precedes them here and two in the toolbar list, giving 19 and
    // 20.
    ASSERT_EQ(pub.size(), 19);
    ASSERT_EQ(toolbar.size(), 20);
    EXPECT_EQ(pub.first(), 0xFF111827u);
    EXPECT_EQ(toolbar.mid(0, 2), (QList<Argb>{0xFF000000u, 0xFFFFFFFFu}));
    EXPECT_EQ(pub.mid(1), toolbar.mid(2));
    EXPECT_EQ(pub[1], 0xFF6B7280u);
    EXPECT_EQ(pub.last(), 0xFFF43F5Eu);
    ColorPickerDialog d(0xFF111827u, pub, chinese);
    EXPECT_EQ(d.windowTitle(), u"颜色选择器");
    EXPECT_EQ(d.cancelButton()->text(), u"取消");
    EXPECT_EQ(d.applyButton()->text(), u"应用");
    EXPECT_EQ(d.presetDots().size(), 19);
    EXPECT_TRUE(d.presetDots()[0]->isSelected());
}

// Through the awaited form: a cancel after changes, Escape, and the window closed under it
// give nothing; apply gives the colour.
TEST(ColorPicker, TheAwaitedResult) {
    QWidget window;
    window.resize(600, 600);
    window.show();
    // pick() hands out no pointer to its dialog, so it is looked up among the top-level widgets
    // while events are processed. The visibility check skips a closed dialog that has not been
    // destroyed yet. The result is null if none appears.
    auto openDialog = [] {
        ColorPickerDialog *found = nullptr;
        zorv::test::waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<ColorPickerDialog *>(w); d && d->isVisible())
                    found = d;
            }
            return found != nullptr;
        });
        return found;
    };
    const struct {
        const char *what;
        std::function<void(ColorPickerDialog &)> finish;
        std::optional<Argb> expected;
    } cases[] = {
        {"cancel after changes",
         [](ColorPickerDialog &d) {
             typeHex(d, QStringLiteral("00ff00"));
             QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
         },
         std::nullopt},
        {"escape", [](ColorPickerDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }, std::nullopt},
        {"apply",
         [](ColorPickerDialog &d) {
             typeHex(d, QStringLiteral("00ff00"));
             QTest::mouseClick(d.applyButton(), Qt::LeftButton);
         },
         0xFF00FF00u},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        bool done = false;
        // Starts with a colour no case expects, so an empty result can only come from pick()
        // itself.
        std::optional<Argb> got = 0x12345678u;
        // The coroutine reaches its captures through this lambda object, so the lambda must be a
        // named variable that outlives the wait; a temporary would leave them dangling.
        auto waiting = [&]() -> QCoro::Task<> {
            got = co_await ColorPickerDialog::pick(&window, 0xFF3B82F6u, ColorPickerDialog::presets(),
                                                   ColorPickerTexts::chinese());
            done = true;
        };
        // QCoro tasks start eagerly: the call runs up to the co_await and returns, and the test
        // then plays the user.
        auto task = waiting();
        ColorPickerDialog *d = openDialog();
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->isModal());
        EXPECT_EQ(d->parentWidget(), &window);
        // Finishing may delete the dialog, so the failure message below reads it through a guarded
        // pointer, with -1 for a dialog already gone.
        QPointer<ColorPickerDialog> watched(d);
        k.finish(*d);
        ASSERT_TRUE(zorv::test::waitUntil([&] { return done; })) << (watched ? watched->isVisible() : -1);
        EXPECT_EQ(got, k.expected);
    }
    // The window goes while the dialog is open.
    bool done = false;
    std::optional<Argb> got = 1u;
    // On the heap so that it can be deleted in mid-wait. Deleting a widget deletes its children,
    // here the dialog, and the awaiting code must still resume, with nothing.
    auto *doomed = new QWidget;
    doomed->show();
    auto waiting = [&]() -> QCoro::Task<> {
        got = co_await ColorPickerDialog::pick(doomed, 0xFF3B82F6u, ColorPickerDialog::presets(), ColorPickerTexts::chinese());
        done = true;
    };
    auto task = waiting();
    ASSERT_TRUE(openDialog());
    delete doomed;
    ASSERT_TRUE(zorv::test::waitUntil([&] { return done; }));
    EXPECT_EQ(got, std::nullopt);
}

} // namespace
} // namespace zorv::draw
