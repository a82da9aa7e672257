// The composer on a real block editor: which keys send, what a send hands to the host and when,
// the blank-text guard, the busy state with its stop button, the height limits, the bottom bar in a
// narrow window and the chips of the tool row.
#include "composer_fixture.h"

#include "debug/ai/chat_input_editor_debug_fixtures.h"
#include "features/ai/ui/shared/composer_action_chip.h"
#include "kit/desktop/desktop_button.h"

using namespace zorv;
using namespace zorv::test;

namespace {

int composerBlocks(ChatInputEditor *c) { return int(c->controller()->blockManager.blocks.size()); }

} // namespace

TEST_F(ComposerTest, EnterSendsOnlyWhenSendingIsPossibleAndTheModifiedEntersAreTheEditors) {
    bool emptyDuringSend = false;
    ChatInputEditorSettings s = settings();
    auto record = s.onSend;
    s.onSend = [&, record](QString text) -> QCoro::Task<> {
        emptyDuringSend = composer->isEditorEmpty();
        co_await record(text);
    };
    show(s);

    // Empty, nothing waits: the button is disabled and Enter does nothing, silently.
    EXPECT_TRUE(composer->isEditorEmpty());
    EXPECT_FALSE(composer->sendButton()->isEnabled());
    press(Qt::Key_Return);
    EXPECT_TRUE(sends.isEmpty());
    EXPECT_EQ(linesWith(composerText("ChatInputEditor")), 0);

    typeText(composerText("你好 world"));
    ASSERT_FALSE(composer->isEditorEmpty());
    EXPECT_TRUE(composer->sendButton()->isEnabled());
    const int blocks = composerBlocks(composer);

    struct KeyCase {
        const char *name;
        Qt::KeyboardModifiers mods;
        int newBlocks;
    };
    for (const KeyCase &k : {KeyCase{"shift", Qt::ShiftModifier, 0}, KeyCase{"alt", Qt::AltModifier, 0},
                             KeyCase{"keypad shift", Qt::ShiftModifier | Qt::KeypadModifier, 0}}) {
        press(Qt::Key_Return, k.mods);
        EXPECT_EQ(composerBlocks(composer), blocks + k.newBlocks) << k.name;
        EXPECT_TRUE(sends.isEmpty()) << k.name;
    }
    // Control+Enter starts a new block after the current one and sends nothing.
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(composerBlocks(composer), blocks + 1);
    EXPECT_TRUE(sends.isEmpty());
    typeText(composerText("第二段"));

    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return sendsDone == 1; }));
    ASSERT_EQ(sends.size(), 1);
    // The Markdown as the editor writes it: every block after two line breaks, untrimmed.
    EXPECT_EQ(sends[0], composerText("\n\n你好 world\n\n第二段"));
    EXPECT_TRUE(emptyDuringSend);
    EXPECT_TRUE(composer->isEditorEmpty());
    EXPECT_FALSE(composer->sendButton()->isEnabled());
    EXPECT_EQ(linesWith(composerText("[文件发送] ChatInputEditor: 准备调用 onSend")), 1);
    EXPECT_EQ(linesWith(composerText("[文件发送] ChatInputEditor: 开始调用 onSend")), 1);
    ASSERT_TRUE(waitUntil([&] { return linesWith(composerText("[文件发送] ChatInputEditor: onSend 调用完成")) == 1; }));

    // The focus is back in the new editor, which takes typing at once.
    ASSERT_TRUE(waitUntil([&] { return composer->editView()->hasFocus(); }));
    focusEditor();
    typeText(composerText("again"));
    EXPECT_EQ(composer->controller()->getMarkdown(), composerText("\n\nagain"));
}

TEST_F(ComposerTest, BlankTextWithoutFilesIsKeptAndWithFilesTheBlankMarkdownGoes) {
    show(settings());
    typeText(composerText("   "));
    // Spaces make the editor non-empty: the button is enabled, but nothing goes.
    EXPECT_TRUE(composer->sendButton()->isEnabled());
    QTest::mouseClick(composer->sendButton(), Qt::LeftButton);
    press(Qt::Key_Return);
    EXPECT_TRUE(sends.isEmpty());
    EXPECT_EQ(linesWith(composerText("【warning】[文件发送] ChatInputEditor: 内容为空且无附件，不触发发送")), 2);
    EXPECT_EQ(composer->controller()->getMarkdown(), composerText("\n\n   "));

    // Files waiting: the blank text goes as it is, for the host to send the files with.
    ChatInputEditorSettings s = settings();
    s.hasAttachment = true;
    composer->setSettings(s);
    EXPECT_EQ(composer->controller()->getMarkdown(), composerText("\n\n   ")) << "new inputs keep the text";
    QTest::mouseClick(composer->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sendsDone == 1; }));
    EXPECT_EQ(sends, QStringList{composerText("\n\n   ")});

    // An empty editor with files: enabled, and the send carries the empty editor's Markdown.
    EXPECT_TRUE(composer->isEditorEmpty());
    EXPECT_TRUE(composer->sendButton()->isEnabled());
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return sendsDone == 2; }));
    EXPECT_TRUE(sends[1].trimmed().isEmpty());
}

TEST_F(ComposerTest, ASecondSendBeforeTheFirstReturnsIsIgnored) {
    holdSends();
    ChatInputEditorSettings s = settings();
    s.hasAttachment = true; // the host has not cleared its pending files yet
    show(s);
    typeText(composerText("带附件"));
    QTest::mouseClick(composer->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sends.size() == 1; }));
    EXPECT_TRUE(composer->isSendRunning());
    // The same pending files would go again: the click and the Enter are ignored.
    EXPECT_FALSE(composer->sendButton()->isEnabled());
    QTest::mouseClick(composer->sendButton(), Qt::LeftButton);
    press(Qt::Key_Return);
    EXPECT_EQ(sends.size(), 1);

    openGate();
    ASSERT_TRUE(waitUntil([&] { return sendsDone == 1 && !composer->isSendRunning(); }));
    EXPECT_TRUE(composer->sendButton()->isEnabled());
    holdSend.reset();
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return sendsDone == 2; }));
}

TEST_F(ComposerTest, WhileBusyTheStopButtonShowsAndEnterKeepsTheText) {
    ChatInputEditorSettings s = settings();
    s.isSending = true;
    show(s);
    typeText(composerText("稍后再发"));
    EXPECT_TRUE(composer->stopButton()->isVisible());
    EXPECT_FALSE(composer->sendButton()->isVisible());
    EXPECT_EQ(composer->stopButton()->toolTip(), composerText("停止生成"));
    // No stop callback: shown disabled.
    EXPECT_FALSE(composer->stopButton()->isEnabled());
    const int blocks = composerBlocks(composer);
    press(Qt::Key_Return);
    EXPECT_TRUE(sends.isEmpty());
    EXPECT_EQ(composerBlocks(composer), blocks);
    EXPECT_EQ(composer->controller()->getMarkdown(), composerText("\n\n稍后再发"));

    int stops = 0;
    s.onStop = [&] { ++stops; };
    composer->setSettings(s);
    EXPECT_TRUE(composer->stopButton()->isEnabled());
    QTest::mouseClick(composer->stopButton(), Qt::LeftButton);
    EXPECT_EQ(stops, 1);

    // Not busy any more: the text is still there and goes.
    s.isSending = false;
    composer->setSettings(s);
    EXPECT_TRUE(composer->sendButton()->isVisible());
    EXPECT_FALSE(composer->stopButton()->isVisible());
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return sendsDone == 1; }));
    EXPECT_EQ(sends, QStringList{composerText("\n\n稍后再发")});
}

TEST_F(ComposerTest, TheEditorAreaKeepsToItsLimits) {
    struct HeightCase {
        std::optional<double> min, max, editorHeight;
        double expected;
    };
    show(settings());
    for (const HeightCase &h : {HeightCase{48, 220, 300, 220}, HeightCase{48, 220, 10, 48}, HeightCase{48, 220, 120, 120},
                                HeightCase{std::nullopt, std::nullopt, 300, 118}, HeightCase{std::nullopt, std::nullopt, 0, 52}}) {
        ChatInputEditorSettings s = settings();
        s.minHeight = h.min;
        s.maxHeight = h.max;
        s.editorHeight = h.editorHeight;
        composer->setSettings(s);
        EXPECT_DOUBLE_EQ(composer->editorAreaHeight(), h.expected) << h.editorHeight.value_or(-1);
        EXPECT_EQ(composer->editView()->parentWidget()->height(), int(h.expected));
    }
    // Without a chosen height the editor grows with its text, up to the largest height.
    composer->setSettings(settings());
    EXPECT_DOUBLE_EQ(composer->editorAreaHeight(), ChatInputEditor::defaultMinHeight);
    for (int i = 0; i < 12; ++i) {
        typeText(composerText("一行文字"));
        press(Qt::Key_Return, Qt::ControlModifier);
    }
    ASSERT_TRUE(waitUntil([&] { return composer->editorAreaHeight() == ChatInputEditor::defaultMaxHeight; }));
}

TEST(ComposerChip, LabelBadgeAndTooltipShowOnlyWhenGiven) {
    struct ChipCase {
        const char *label, *badge, *tooltip;
        bool atLeast30, hasBadge;
    };
    for (const ChipCase &c : {ChipCase{"", "", "", true, false}, ChipCase{"", "2", "已选择 2 个文件，点击查看", true, true},
                              ChipCase{"规格", "0", "规格说明", false, true}, ChipCase{"文件", "+3 ~1 -2", "文件操作", false, true}}) {
        int taps = 0;
        ComposerActionChip chip({.icon = QStringLiteral("file-text"),
                                 .label = QString::fromUtf8(c.label),
                                 .badge = QString::fromUtf8(c.badge),
                                 .tooltip = QString::fromUtf8(c.tooltip),
                                 .onTap = [&] { ++taps; },
                                 .badgeHighlighted = true});
        chip.show();
        EXPECT_GE(chip.height(), ComposerActionChip::minHeight) << c.label;
        if (c.atLeast30)
            EXPECT_GE(chip.width(), ComposerActionChip::iconOnlyMinWidth) << c.badge;
        EXPECT_EQ(chip.toolTip(), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(chip.badge().has_value(), c.hasBadge) << c.badge;
        QTest::mouseClick(&chip, Qt::LeftButton, Qt::NoModifier, QPoint(chip.width() - 3, chip.height() / 2));
        EXPECT_EQ(taps, 1) << "the whole chip takes the tap";
    }
    // Icon only, nothing else: exactly the 30 px minimum.
    ComposerActionChip bare({.icon = QStringLiteral("upload")});
    EXPECT_EQ(bare.sizeHint().width(), ComposerActionChip::iconOnlyMinWidth);
}

TEST_F(ComposerTest, InANarrowWindowTheSendButtonKeepsItsLabelAndTheSelectorsGiveWay) {
    ChatInputEditorSettings s = settings();
    // The selectors' controllers outlive the composer showing them.
    auto owner = std::make_unique<QObject>();
    s.modelSelectorController = composer_debug::modelController(owner.get());
    s.projectSelectorController = composer_debug::projectController(owner.get());
    show(std::move(s), QSize(300, 220));
    typeText(QStringLiteral("hi"));
    ASSERT_TRUE(waitUntil([&] { return composer->canSend(); }));
    QWidget *send = composer->sendButton();
    ASSERT_TRUE(waitUntil([&] { return send->isVisible() && send->width() > 0; }));
    EXPECT_GE(send->width(), send->sizeHint().width()) << "the label is not cut";
    EXPECT_LE(send->mapTo(composer, QPoint(send->width(), 0)).x(), composer->width());
    EXPECT_LT(composer->projectSelectorView()->width(), composer->projectSelectorView()->sizeHint().width());
    delete window;
    window = nullptr;
}
