// The text colour control: the colour's text form and parsing, every text that depends on the
// selection's colour, the menu's swatches and rows, the frame between closing the menu and
// applying a colour, the custom colour dialog, and the whiteboard's colour swatch.
#include "widgets/toolbar/text_color_menu.h"

#include "widgets/popup/editor_overlay_host.h"
#include "widgets/toolbar_fixtures.h"
#include "zorv_richtext/widgets/color_swatch.h"
#include "zorv_richtext/widgets/default_desktop_toolbar.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Builds a toolbar state by hand, so the texts can be checked without an editor or a selection. A
// mixed selection has no single colour, so the callers pass std::nullopt together with mixed =
// true.
ToolbarState colourState(bool can, std::optional<qint64> color, bool mixed = false) {
    ToolbarState s;
    s.canFormatText = can;
    s.textColor = color;
    s.textColorMixed = mixed;
    return s;
}

// Two runs "ab" and "cd" in the given colours.
std::vector<BlockPtr> colouredBlocks(std::optional<qint64> first, std::optional<qint64> second) {
    // Each run is two characters long, so offsets 0 to 4 of "p" span both. Equal colours then give
    // one colour for the selection, different ones a mixed selection; std::nullopt leaves a run
    // uncoloured.
    TextAttributes a, b;
    a.color = first;
    b.color = second;
    return {TextBlockNode::paragraph(QStringLiteral("p"), InlineList({TextRun::create(QStringLiteral("ab"), a),
                                                                      TextRun::create(QStringLiteral("cd"), b)}))};
}

// A toolbar harness with the real button in its window. The window is the button's parent and owns
// it; the pointer here is a plain reference that a test must reset if it deletes the button
// itself.
struct ColourMenuHarness : ToolbarHarness {
    TextColorMenuButton *button = nullptr;
    explicit ColourMenuHarness(std::vector<BlockPtr> blocks, ZorvEditorPermission permission = ZorvEditorPermission::edit)
        : ToolbarHarness(std::move(blocks), permission) {
        button = new TextColorMenuButton(toolbar, EditorTheme::light(), window.get());
        button->move(20, 20);
        // The button gets its state through setState, so each toolbar notification is passed on
        // here. The direct call after it gives the button a state before the window is shown, when
        // no change has been announced yet.
        toolbar.addListener([this] { button->setState(toolbar.state()); });
        button->setState(toolbar.state());
        show();
    }
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves just this helper:
    // the calling test runs on.
    void openMenu() {
        QTest::mouseClick(button, Qt::LeftButton);
        pump();
        ASSERT_TRUE(button->isMenuOpen());
    }
    // Finds a swatch by its option's name, not by position. An unknown name gives nullptr, and the
    // tests use the result unchecked, so they must pass the name of a preset.
    TextColorSwatchButton *swatch(const QString &name) const {
        for (TextColorSwatchButton *s : button->swatches())
            if (s->option().name == name)
                return s;
        return nullptr;
    }
    // Keeps the order of swatches(). An empty list means that no preset is marked, which is what a
    // custom, mixed or absent colour must give.
    QStringList selectedSwatches() const {
        QStringList out;
        for (TextColorSwatchButton *s : button->swatches())
            if (s->isSelected())
                out << s->option().name;
        return out;
    }
    EditorOverlayHost &host() const { return *EditorOverlayHost::of(window.get()); }
    CustomTextColorDialog *dialog() const { return findWidget<CustomTextColorDialog>(window.get()); }
};

} // namespace

TEST(TextColorMenu, HexTextAndParsing) {
    // Eight upper-case digits, alpha first and without "#". Leading zeros stay: 0x0000FF00 gives
    // "0000FF00", not "FF00".
    EXPECT_EQ(toolbarHexColor(0xFF336699), QStringLiteral("FF336699"));
    EXPECT_EQ(toolbarHexColor(0x0000FF00), QStringLiteral("0000FF00"));
    EXPECT_EQ(toolbarHexColor(0xFFabcdef), QStringLiteral("FFABCDEF"));
    // Outer white space is dropped, then one prefix, "#" or "0x" in either case, then exactly six
    // or eight hex digits must remain. Six digits get alpha FF, so "336699" gives 0xFF336699;
    // eight keep their own, so "0x80336699" gives 0x80336699. Two rejected texts have the right
    // length but a wrong character: "+1336699" is eight characters with a sign, and "#0x336699"
    // leaves eight with a second prefix. A number parser that accepts signs and prefixes would let
    // both through, so length alone is not enough.
    const std::vector<std::pair<QString, std::optional<qint64>>> cases = {
        {"#336699", 0xFF336699},
        {"336699", 0xFF336699},
        {"0x80336699", 0x80336699},
        {"0X80336699", 0x80336699},
        {"  #336699\t ", 0xFF336699},
        {"#abcdef", 0xFFABCDEF},
        {"#80aBcDeF", 0x80ABCDEF},
        {"#FFFFFFFF", 0xFFFFFFFF},
        {"#abc", std::nullopt},
        {"##336699", std::nullopt},
        {"#33 6699", std::nullopt},
        {"#FF3366990", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"0x", std::nullopt},
        {"#12345", std::nullopt},
        {"#gg6699", std::nullopt},
        {"+1336699", std::nullopt},
        {"0x#336699", std::nullopt},
        {"#0x336699", std::nullopt},
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(parseToolbarHexColor(text), value) << text.toStdString();
}

TEST(TextColorMenu, CheckColoursByLuminance) {
    EXPECT_EQ(textColorCheckColor(QColor(0xFFFBC02Du)), QColor(Qt::black));
    EXPECT_EQ(textColorCheckColor(QColor(0xFF1976D2u)), QColor(Qt::white));
    EXPECT_EQ(textColorCheckColor(QColor(Qt::white)), QColor(Qt::black));
    EXPECT_EQ(textColorCheckColor(QColor(Qt::black)), QColor(Qt::white));
    // Collects the presets that need a dark check mark. Yellow must be the only one, which pins
    // the luminance threshold between yellow and the other eleven colours.
    QStringList black;
    for (const ZorvDefaultToolbarTextColorOption &o : zorvDefaultToolbarTextColorOptions())
        if (textColorCheckColor(o.color()) == QColor(Qt::black))
            black << o.name;
    EXPECT_EQ(black, QStringList({"黄色"}));
    EXPECT_EQ(zorvDefaultToolbarTextColorOptions().size(), 12u);
    // Whether a colour is a preset decides which part of the menu shows it: a swatch for
    // 0xFFD32F2F, the custom row for 0xFF336699.
    EXPECT_TRUE(isPresetTextColor(0xFFD32F2F));
    EXPECT_FALSE(isPresetTextColor(0xFF336699));
}

TEST(TextColorMenu, EveryTextByStateAndPermission) {
    struct Case {
        ToolbarState state;
        const char *button;
        const char *clear;
        const char *customTip;
        // The label, unlike the three other texts, has no wording for the disabled state, so it is
        // the same for both values of canFormatText.
        const char *customLabel;
    };
    // The cases come in pairs, enabled and disabled. The button and the clear row name any single
    // colour, but the custom row names it only if it is no preset: 0xFF336699 appears in its
    // texts, 0xFFD32F2F does not.
    const std::vector<Case> cases = {
        {colourState(true, std::nullopt, true), "文字颜色（混合）", "清除混合文字颜色", "自定义文字颜色（混合）",
         "自定义颜色（混合）"},
        {colourState(false, std::nullopt, true), "文字颜色（混合，不可用）", "清除混合文字颜色不可用",
         "自定义文字颜色（混合，不可用）", "自定义颜色（混合）"},
        {colourState(true, std::nullopt), "文字颜色", "无文字颜色", "自定义文字颜色", "自定义颜色"},
        {colourState(false, std::nullopt), "文字颜色不可用", "清除文字颜色不可用", "自定义文字颜色不可用",
         "自定义颜色"},
        {colourState(true, 0xFF336699), "文字颜色 #FF336699", "清除文字颜色 #FF336699", "自定义文字颜色 #FF336699",
         "自定义颜色 #FF336699"},
        {colourState(false, 0xFF336699), "文字颜色 #FF336699（不可用）", "清除文字颜色 #FF336699（不可用）",
         "自定义文字颜色 #FF336699（不可用）", "自定义颜色 #FF336699"},
        {colourState(true, 0xFFD32F2F), "文字颜色 #FFD32F2F", "清除文字颜色 #FFD32F2F", "自定义文字颜色", "自定义颜色"},
        {colourState(false, 0xFFD32F2F), "文字颜色 #FFD32F2F（不可用）", "清除文字颜色 #FFD32F2F（不可用）",
         "自定义文字颜色不可用", "自定义颜色"},
    };
    for (const Case &c : cases) {
        const TextColorTexts t = textColorTexts(c.state);
        EXPECT_EQ(t.buttonTooltip, QString::fromUtf8(c.button));
        EXPECT_EQ(t.clearLabel, QString::fromUtf8(c.clear));
        EXPECT_EQ(t.customTooltip, QString::fromUtf8(c.customTip));
        EXPECT_EQ(t.customLabel, QString::fromUtf8(c.customLabel));
    }
}

TEST(TextColorMenu, TheMenuShowsTheSelectionsColour) {
    struct Case {
        const char *name;
        std::vector<BlockPtr> blocks;
        ZorvEditorPermission permission;
        QStringList selected;
        QString clear;
        QString custom;
        // True just for a single colour outside the presets. The row's selected and checked flags
        // and its preview must all agree with it.
        bool customActive;
        // Tells whether the selection carries any colour, so it holds for mixed and read-only
        // selections too.
        bool buttonActive;
        // Needs one colour and the right to edit: the mixed and the read-only case are active but
        // have no tint.
        std::optional<QColor> tint;
    };
    const std::vector<Case> cases = {
        {"preset", colouredBlocks(0xFFD32F2F, 0xFFD32F2F), ZorvEditorPermission::edit, {"红色"},
         "清除文字颜色 #FFD32F2F", "自定义颜色", false, true, QColor(0xFFD32F2Fu)},
        {"custom", colouredBlocks(0xFF336699, 0xFF336699), ZorvEditorPermission::edit, {}, "清除文字颜色 #FF336699",
         "自定义颜色 #FF336699", true, true, QColor(0xFF336699u)},
        {"mixed", colouredBlocks(0xFFD32F2F, 0xFF336699), ZorvEditorPermission::edit, {}, "清除混合文字颜色",
         "自定义颜色（混合）", false, true, std::nullopt},
        {"none", colouredBlocks(std::nullopt, std::nullopt), ZorvEditorPermission::edit, {}, "无文字颜色", "自定义颜色",
         false, false, std::nullopt},
        {"read-only preset", colouredBlocks(0xFFD32F2F, 0xFFD32F2F), ZorvEditorPermission::read, {"红色"},
         "清除文字颜色 #FFD32F2F（不可用）", "自定义颜色", false, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ColourMenuHarness h(c.blocks, c.permission);
        // Covers both runs. The selection comes before the menu opens, and the button's own look
        // is checked first because it must follow the selection while the menu is closed.
        h.select("p", 0, "p", 4);
        EXPECT_EQ(h.button->isActive(), c.buttonActive);
        EXPECT_EQ(h.button->tint(), c.tint);
        h.openMenu();
        EXPECT_EQ(h.button->menuPanel()->panelWidth(), 240);
        ASSERT_EQ(h.button->swatches().size(), 12);
        EXPECT_EQ(h.selectedSwatches(), c.selected);
        EXPECT_EQ(h.button->clearRow()->entry().label, c.clear);
        EXPECT_EQ(h.button->clearRow()->toolTip(), c.clear);
        EXPECT_EQ(h.button->customRow()->entry().label, c.custom);
        EXPECT_EQ(h.button->customRow()->entry().selected, c.customActive);
        EXPECT_EQ(h.button->customRow()->entry().checked, c.customActive);
        EXPECT_EQ(h.button->customRow()->entry().preview.has_value(), c.customActive);
        const bool can = c.permission == ZorvEditorPermission::edit;
        EXPECT_EQ(h.button->clearRow()->entry().enabled, can);
        EXPECT_EQ(h.button->customRow()->entry().enabled, can);
        // A read-only menu still shows which colour is set: the red swatch is disabled and drawn
        // at 0.44 but keeps its border of 2.
        for (TextColorSwatchButton *s : h.button->swatches()) {
            EXPECT_EQ(s->isEnabled(), can);
            EXPECT_EQ(s->drawingOpacity(), can ? 1.0 : 0.44);
            EXPECT_EQ(s->borderWidth(), s->isSelected() ? 2 : 1);
        }
        EXPECT_EQ(h.swatch(QStringLiteral("红色"))->toolTip(), QStringLiteral("红色 #FFD32F2F"));
    }
}

TEST(TextColorMenu, ASwatchClosesTheMenuAFrameBeforeTheColourApplies) {
    ColourMenuHarness h(colouredBlocks(std::nullopt, std::nullopt));
    h.select("p", 0, "p", 4);
    h.openMenu();
    // Records at each toolbar notification whether the menu was still open. The listener is added
    // after the menu opened, so the first entry belongs to the click below.
    std::vector<bool> menuOpenAtChange;
    h.toolbar.addListener([&] { menuOpenAtChange.push_back(h.button->isMenuOpen()); });
    QTest::mouseClick(h.swatch(QStringLiteral("蓝色")), Qt::LeftButton);
    // Nothing happens inside the press.
    EXPECT_TRUE(h.button->isMenuOpen());
    EXPECT_EQ(h.toolbar.state().textColor, std::nullopt);
    // The first step closes the menu; the colour waits for the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // Delivering just the queued calls runs the first step alone; pump() would run both and hide
    // the order between them.
    EXPECT_FALSE(h.button->isMenuOpen());
    EXPECT_EQ(h.toolbar.state().textColor, std::nullopt);
    h.pump();
    EXPECT_EQ(h.toolbar.state().textColor, 0xFF1976D2);
    // front() on an empty vector is undefined, so the test must stop here if no change was
    // announced.
    ASSERT_FALSE(menuOpenAtChange.empty());
    EXPECT_FALSE(menuOpenAtChange.front());
    // The clear row likewise.
    h.openMenu();
    QTest::mouseClick(h.button->clearRow(), Qt::LeftButton);
    // The blue from the first half is still set: a click on the clear row also waits for the later
    // steps.
    EXPECT_NE(h.toolbar.state().textColor, std::nullopt);
    h.pump();
    EXPECT_FALSE(h.button->isMenuOpen());
    EXPECT_EQ(h.toolbar.state().textColor, std::nullopt);
}

TEST(TextColorMenu, NothingRunsForAButtonThatWentMeanwhile) {
    ColourMenuHarness h(colouredBlocks(std::nullopt, std::nullopt));
    h.select("p", 0, "p", 4);
    h.openMenu();
    QTest::mouseClick(h.swatch(QStringLiteral("蓝色")), Qt::LeftButton);
    // The click has queued its steps but none has run. Deleting the button now must drop the
    // colour change and take the open menu off the overlay host, which canPop() checks after the
    // pump.
    delete h.button;
    h.button = nullptr;
    h.pump();
    EXPECT_EQ(h.toolbar.state().textColor, std::nullopt);
    EXPECT_FALSE(h.host().canPop());
}

TEST(TextColorMenu, TheCustomDialogParsesAppliesAndCancels) {
    enum class Act { apply, enter, cancel, escape };
    struct Case {
        const char *name;
        std::optional<qint64> initial;
        QString initialText;
        // Empty means that the field is left as the dialog opened it, so the first case applies
        // the initial "#FF336699" unchanged.
        QString typed;
        Act act;
        bool staysWithError;
        // What the callback receives. A cancelled dialog also reports, with std::nullopt, so the
        // caller hears of each closing.
        std::optional<qint64> applied;
    };
    const std::vector<Case> cases = {
        {"opens on the colour, applies it", 0xFF336699, "#FF336699", {}, Act::apply, false, 0xFF336699},
        {"six digits", std::nullopt, "", "336699", Act::apply, false, 0xFF336699},
        {"alpha by enter", std::nullopt, "", "0x80336699", Act::enter, false, 0x80336699},
        {"bad text stays", std::nullopt, "", "#12345", Act::apply, true, std::nullopt},
        {"cancel", std::nullopt, "", "#112233", Act::cancel, false, std::nullopt},
        {"escape", std::nullopt, "", "#112233", Act::escape, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolbarHarness h({para("p", "x")});
        h.show();
        // A list rather than one value, so that a missing call and a second call both show.
        std::vector<std::optional<qint64>> results;
        showCustomTextColorDialog(h.window.get(), c.initial, false, EditorTheme::light(),
                                  [&](std::optional<qint64> v) { results.push_back(v); });
        h.pump();
        auto *dialog = findWidget<CustomTextColorDialog>(h.window.get());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("自定义文字颜色"));
        EXPECT_EQ(dialog->fieldLabel()->text(), QStringLiteral("十六进制颜色"));
        EXPECT_EQ(dialog->field()->placeholderText(), QStringLiteral("#336699"));
        EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(dialog->applyButton()->text(), QStringLiteral("Apply"));
        EXPECT_EQ(dialog->field()->text(), c.initialText);
        EXPECT_TRUE(dialog->field()->hasFocus());
        EXPECT_TRUE(dialog->errorLabel()->isHidden());
        if (!c.typed.isEmpty())
            dialog->field()->setText(c.typed);
        switch (c.act) {
        case Act::apply:
            QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
            break;
        case Act::enter:
            QTest::keyClick(dialog->field(), Qt::Key_Return);
            break;
        case Act::cancel:
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            break;
        case Act::escape:
            QTest::keyClick(dialog->field(), Qt::Key_Escape);
            break;
        }
        h.pump();
        EditorOverlayHost &host = *EditorOverlayHost::of(h.window.get());
        // "#12345" has five digits and does not parse: the dialog stays on top and the callback is
        // not called yet.
        if (c.staysWithError) {
            EXPECT_TRUE(results.empty());
            EXPECT_EQ(host.topRouteName(), kCustomTextColorRouteName);
            EXPECT_FALSE(dialog->errorLabel()->isHidden());
            EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("请输入 #RRGGBB 或 #AARRGGBB"));
            // The error stays while the text changes, until the dialog closes.
            dialog->field()->setText(QStringLiteral("#1234"));
            h.pump();
            EXPECT_FALSE(dialog->errorLabel()->isHidden());
            // Closing from the host, without either button, must still report std::nullopt exactly
            // once.
            host.pop();
            h.pump();
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0], std::nullopt);
            continue;
        }
        EXPECT_FALSE(host.canPop());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], c.applied);
    }
}

// The whole path: the menu closes, the dialog opens on the selection's colour, and the applied
// value reaches the document with its alpha of 80 intact.
TEST(TextColorMenu, TheCustomRowOpensTheDialogAndAppliesItsValue) {
    ColourMenuHarness h(colouredBlocks(0xFF336699, 0xFF336699));
    h.select("p", 0, "p", 4);
    h.openMenu();
    QTest::mouseClick(h.button->customRow(), Qt::LeftButton);
    h.pump();
    EXPECT_FALSE(h.button->isMenuOpen());
    ASSERT_NE(h.dialog(), nullptr);
    EXPECT_EQ(h.dialog()->field()->text(), QStringLiteral("#FF336699"));
    h.dialog()->field()->setText(QStringLiteral("#80123456"));
    QTest::mouseClick(h.dialog()->applyButton(), Qt::LeftButton);
    h.pump();
    EXPECT_EQ(h.toolbar.state().textColor, 0x80123456);
}

TEST(TextColorMenu, TheMobileDialogKeepsOnlyHexCharacters) {
    ToolbarHarness h({para("p", "x")});
    h.show();
    std::optional<qint64> result;
    showCustomTextColorDialog(h.window.get(), std::nullopt, true, EditorTheme::light(),
                              [&](std::optional<qint64> v) { result = v; });
    h.pump();
    auto *dialog = findWidget<CustomTextColorDialog>(h.window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("取消"));
    EXPECT_EQ(dialog->applyButton()->text(), QStringLiteral("应用"));
    // "g", the space and "Z" are dropped as they are typed. The prefix characters "#" and "x" pass
    // as well as the digits.
    QTest::keyClicks(dialog->field(), QStringLiteral("#3g3 6Z699"));
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("#336699"));
    dialog->field()->clear();
    // Text inserted in one piece is filtered too, not refused: "-", "_" and "." go and
    // "0x80336699" remains.
    dialog->field()->insert(QStringLiteral("0x80-33_66.99"));
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("0x80336699"));
    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
    h.pump();
    EXPECT_EQ(result, 0x80336699);
}

TEST(ColorSwatch, TooltipBorderAndTap) {
    const std::vector<std::pair<QRgb, const char *>> tips = {
        {0xFFE6F1FB, "#ffe6f1fb"}, {0xFFFFFFFF, "#ffffffff"}, {0x0A000000, "#0a000000"},
        {0x00000000, "#00000000"}, {0xFFABCDEF, "#ffabcdef"},
    };
    // Lower case with "#", unlike the upper-case text of toolbarHexColor; a fully transparent
    // colour still has all eight digits.
    for (const auto &[color, text] : tips)
        EXPECT_EQ(ColorSwatch::tooltipText(color), QString::fromLatin1(text));
    // One swatch adds 1 and the other 10, so the total tells which callback ran: 1 after the first
    // click, 11 after the second.
    int taps = 0;
    QWidget window;
    window.resize(200, 100);
    auto *plain = new ColorSwatch(0xFFE6F1FB, false, [&] { ++taps; }, &window);
    auto *chosen = new ColorSwatch(0xFFE6F1FB, true, [&] { taps += 10; }, &window);
    chosen->move(50, 0);
    window.show();
    QCoreApplication::processEvents();
    for (ColorSwatch *s : {plain, chosen}) {
        EXPECT_EQ(s->size(), QSize(34, 26));
        EXPECT_EQ(s->toolTip(), QStringLiteral("#ffe6f1fb"));
    }
    EXPECT_EQ(plain->borderWidth(), 1);
    EXPECT_EQ(plain->borderColor().rgba(), 0x2918232Eu);
    EXPECT_EQ(chosen->borderWidth(), 2);
    EXPECT_EQ(chosen->borderColor().rgba(), 0xFF2476C7u);
    // The drawing: the border inside the box, the fill within it.
    const auto draw = [](ColorSwatch *s) {
        // A new QImage has undefined pixels, and the plain border is translucent (alpha 0x29), so
        // it needs a known background to blend with.
        QImage image(s->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        s->render(&image);
        return image;
    };
    const QImage a = draw(plain), b = draw(chosen);
    // (17, 13) is the middle of the 34 by 26 box, where both show the fill. In the top rows the
    // chosen border covers y = 0 and y = 1, while the plain one must cover y = 0.
    EXPECT_EQ(a.pixel(17, 13), 0xFFE6F1FBu);
    EXPECT_EQ(b.pixel(17, 13), 0xFFE6F1FBu);
    EXPECT_EQ(b.pixel(17, 0), 0xFF2476C7u);
    EXPECT_EQ(b.pixel(17, 1), 0xFF2476C7u);
    EXPECT_NE(a.pixel(17, 1), 0xFF2476C7u);
    EXPECT_NE(a.pixel(17, 0), 0xFFE6F1FBu);
    QTest::mouseClick(plain, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(chosen, Qt::LeftButton);
    EXPECT_EQ(taps, 11);
    // Outside the rounded corner is no tap.
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(taps, 11);
    // A click runs the callback but does not toggle the button; being chosen comes from the
    // constructor argument, not from the checked state.
    EXPECT_FALSE(chosen->isChecked());
}
