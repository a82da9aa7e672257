// The composer on a real block editor: which keys send, what a send hands to the host and when,
// the blank-text guard, the busy state with its stop button, the height limits, the bottom bar in a
// narrow window and the chips of the tool row.
#include "composer_fixture.h"

#include "debug/ai/chat_input_editor_debug_fixtures.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/ai/ui/model_selector/model_selector_controller.h"
#include "features/ai/ui/model_selector/model_selector_view.h"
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
        if (c.atLeast30) {
            EXPECT_GE(chip.width(), ComposerActionChip::iconOnlyMinWidth) << c.badge;
        }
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

// ---- The model menu by the keyboard alone, over the space's stored configurations.

namespace {

class ComposerModelMenuTest : public ComposerTest {
protected:
    void store(int count, int selected) {
        for (int i = 0; i < count; ++i) {
            AIConfigInfo info;
            info.uuid = QStringLiteral("m-%1").arg(i);
            info.name = composerText("模型 ") + QString::number(i);
            info.model = QStringLiteral("gpt-4o");
            info.apiKey = QStringLiteral("KEY");
            run(AIConfigServiceImpl::instance(spaceId).saveConfig(info));
        }
        run(AIConfigServiceImpl::instance(spaceId).selectConfig(QStringLiteral("m-%1").arg(selected)));
    }
    QString storedChoice() {
        for (const AIConfigInfo &c : run(AIConfigServiceImpl::instance(spaceId).getAllConfigs()))
            if (c.isSelected)
                return c.uuid;
        return {};
    }
    ModelSelectorView *openComposer(QSize size = QSize(720, 320)) {
        ChatInputEditorSettings s = settings();
        s.modelSelectorController = new ModelSelectorController({.simplified = true}, &owner);
        show(std::move(s), size);
        auto *view = qobject_cast<ModelSelectorView *>(composer->modelSelectorView());
        EXPECT_TRUE(view && waitUntil([&] { return view->shownState() == QStringLiteral("menu") && view->trigger(); }));
        return view;
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget *to = QApplication::focusWidget();
        ASSERT_TRUE(to);
        QTest::keyClick(to, k, mods);
        pump(std::chrono::milliseconds(5));
    }
    static QString focusedRow() {
        QWidget *w = QApplication::focusWidget();
        return w && w->objectName() == QStringLiteral("ModelMenuRow") ? w->property("title").toString() : QString();
    }
    // From the text, Ctrl+Tab to the chip and the open key: the menu shows with the keyboard on a row.
    // The keys go once the chip is shown and its configurations loaded: a choice loads them again,
    // and the chip made again by that load shows a turn later (Ctrl+Tab before it finds no chip).
    bool openByKeys(ModelSelectorView *view, Qt::Key open) {
        if (!waitUntil([&] { return view->trigger() && view->trigger()->isVisible() && !view->selectorController()->isLoading(); }))
            return false;
        if (QApplication::focusWidget() != composer->editView())
            return false;
        key(Qt::Key_Tab, Qt::ControlModifier);
        if (QApplication::focusWidget() != view->trigger())
            return false;
        key(open);
        return waitUntil([&] { return view->menuCard() && !focusedRow().isEmpty(); });
    }
    QObject owner;
};

} // namespace

TEST_F(ComposerModelMenuTest, EnterOrSpaceOpensTheMenuOnTheChosenRowTheArrowsMoveAndEnterOrSpaceChooses) {
    store(3, 0);
    ModelSelectorView *view = openComposer();
    ASSERT_TRUE(view);
    // Rows by their place in the menu as it shows (the list's order may follow the choice).
    struct Case {
        Qt::Key open;
        std::vector<Qt::Key> moves;
        Qt::Key choose;
        int row; // the list's row the keys reach; -1: its last
    };
    const std::vector<Case> cases = {
        {Qt::Key_Space, {Qt::Key_Home, Qt::Key_Down}, Qt::Key_Return, 1},
        {Qt::Key_Return, {Qt::Key_End, Qt::Key_Up}, Qt::Key_Space, -1},
        {Qt::Key_Space, {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home}, Qt::Key_Enter, 0},
    };
    ModelSelectorController *c = view->selectorController();
    for (const Case &step : cases) {
        SCOPED_TRACE(step.row);
        ASSERT_TRUE(openByKeys(view, step.open)) << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        // The keyboard starts on the row chosen now.
        ASSERT_TRUE(c->selectedConfig());
        EXPECT_EQ(focusedRow(), c->selectedConfig()->name);
        const AIConfigInfo target = c->configs.at(step.row < 0 ? c->configs.size() - 1 : step.row);
        for (Qt::Key k : step.moves)
            key(k);
        EXPECT_EQ(focusedRow(), target.name);
        key(step.choose);
        EXPECT_TRUE(waitUntil([&] { return !view->menuCard(); })) << "the menu stayed open";
        EXPECT_TRUE(waitUntil([&] { return storedChoice() == target.uuid; })) << storedChoice().toStdString();
        // The keyboard is back in the composer's text.
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == composer->editView(); }));
        ASSERT_TRUE(waitUntil([&] { return view->trigger() && view->shownState() == QStringLiteral("menu") && c->selectedConfigUuid == target.uuid; }));
        pump(std::chrono::milliseconds(20));
        EXPECT_EQ(QApplication::focusWidget(), composer->editView());
    }
}

TEST_F(ComposerModelMenuTest, EscapeClosesTheMenuWithNothingChosenAndTheKeyboardBackInTheText) {
    store(3, 1);
    ModelSelectorView *view = openComposer();
    ASSERT_TRUE(view);
    ASSERT_TRUE(openByKeys(view, Qt::Key_Return));
    key(Qt::Key_Down);
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !view->menuCard(); }));
    EXPECT_EQ(QApplication::focusWidget(), composer->editView());
    pump(std::chrono::milliseconds(50));
    EXPECT_EQ(storedChoice(), QStringLiteral("m-1"));
    // Typed on, the text takes the keys.
    typeText(QStringLiteral("ok"));
    EXPECT_TRUE(waitUntil([&] { return composer->controller()->getMarkdown().contains(QStringLiteral("ok")); }));
}

// In a small window the menu shrinks to the window and the row the keyboard is on stays in view.
TEST_F(ComposerModelMenuTest, AtThreeHundredTwentyTheKeyboardsRowStaysInView) {
    store(12, 0);
    ModelSelectorView *view = openComposer(QSize(320, 320));
    ASSERT_TRUE(view);
    ASSERT_TRUE(openByKeys(view, Qt::Key_Space));
    const auto inView = [] {
        QWidget *row = QApplication::focusWidget();
        QWidget *card = row;
        while (card && card->objectName() != QStringLiteral("ModelSelectorMenu"))
            card = card->parentWidget();
        if (!card)
            return false;
        // The list's view when the row is in the list ("添加新配置" is below it).
        QWidget *viewport = nullptr;
        for (QWidget *p = row->parentWidget(); p && p != card && !viewport; p = p->parentWidget())
            if (p->objectName() == QStringLiteral("qt_scrollarea_viewport"))
                viewport = p;
        const QRect shown = viewport ? QRect(viewport->mapTo(card, QPoint(0, 0)), viewport->size()) : card->rect();
        const QRect at(row->mapTo(card, QPoint(0, 0)), row->size());
        return shown.contains(at) && card->rect().contains(at) &&
               QRect(QPoint(0, 0), card->window()->size()).contains(QRect(row->mapTo(card->window(), QPoint(0, 0)), row->size()));
    };
    for (Qt::Key k : {Qt::Key_End, Qt::Key_Up, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_Down}) {
        key(k);
        EXPECT_TRUE(waitUntil([&] { return inView(); })) << "after key " << k << " on " << focusedRow().toStdString();
    }
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !view->menuCard(); }));
}

// With both selectors, Ctrl+Tab from the text reaches the project chip, Tab goes on to the model
// chip (the chip made again by a load keeps the keyboard), Shift+Tab comes back to the text.
TEST_F(ComposerModelMenuTest, TabWalksTheSelectorsLeftToRightAndShiftTabGoesBackToTheText) {
    store(2, 0);
    ChatInputEditorSettings s = settings();
    s.modelSelectorController = new ModelSelectorController({.simplified = true}, &owner);
    s.projectSelectorController = composer_debug::projectController(&owner);
    show(std::move(s));
    auto *model = qobject_cast<ModelSelectorView *>(composer->modelSelectorView());
    ASSERT_TRUE(model && waitUntil([&] { return model->shownState() == QStringLiteral("menu") && model->trigger(); }));
    ASSERT_EQ(QApplication::focusWidget(), composer->editView());
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(composer->projectSelectorView()->isAncestorOf(QApplication::focusWidget()));
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), model->trigger());
    // A load of the configurations makes the chip again: the keyboard stays on it.
    run(model->selectorController()->loadConfigs());
    pump(std::chrono::milliseconds(20));
    EXPECT_EQ(QApplication::focusWidget(), model->trigger());
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(composer->projectSelectorView()->isAncestorOf(QApplication::focusWidget()));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), composer->editView());
    EXPECT_TRUE(composer->isEditorEmpty()) << "no key typed into the text";
}
