// The phone toolbar with an injected keyboard inset and clock: the panel states and their
// moves, the 420 ms fallback, the animation, the panel heights, the bar, and the contents of
// the format and insert panels.
#include "zorv_richtext/widgets/default_mobile_toolbar.h"

#include "widgets/popup/editor_overlay_host.h"
#include "widgets/toolbar/mobile_toolbar_panels.h"
#include "widgets/toolbar/text_color_menu.h"
#include "widgets/toolbar_fixtures.h"
#include "zorv_richtext/controller/editor_focus_node.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/integration/zorv_state_error.h"
#include "zorv_richtext/widgets/link_edit_dialog.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <QVBoxLayout>
#include <QApplication>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

using Panel = ZorvMobileToolbarPanel;

// Reports that it lacks the focus even after requestFocus(), so asking for focus changes nothing
// by itself. A restore started in a test therefore stays pending until the test moves the keyboard
// or fires the timer.
struct CountingFocus : EditorFocusNode {
    int requests = 0;
    bool hasFocus() const override { return false; }
    void requestFocus() override { ++requests; }
};

// The keyboard, the frames and the timers of the test.
struct FakePlatform {
    // The starting state has no keyboard inset, a screen height of 800 and a top padding of 24.
    // Tests overwrite single fields by name and must then call environmentChanged(), because
    // writing here notifies nobody.
    ZorvMobileToolbarEnvironment environment{0, 800, 24, 0};
    int hides = 0;
    std::vector<std::function<void()>> frames;
    struct Timer {
        int ms;
        std::function<void()> step;
    };
    std::vector<Timer> timers;

    // The returned callbacks capture this, so they read and change this very object. Later edits
    // to environment show up at the toolbar's next query, and the object must not be moved while a
    // callback can still run.
    ZorvMobileToolbarPlatform platform() {
        ZorvMobileToolbarPlatform p;
        p.environment = [this](const QWidget *) { return environment; };
        p.hideKeyboard = [this] { ++hides; };
        // Nothing is run here: the delay and the step are only recorded. The QPointer turns null
        // when the guard object is destroyed, so a step fired after that is skipped instead of
        // touching a dead toolbar.
        p.singleShot = [this](int ms, QObject *guard, std::function<void()> step) {
            QPointer<QObject> g(guard);
            timers.push_back({ms, [g, step] {
                                  if (g)
                                      step();
                              }});
        };
        p.afterFrame = [this](QObject *guard, std::function<void()> step) {
            QPointer<QObject> g(guard);
            frames.push_back([g, step] {
                if (g)
                    step();
            });
        };
        return p;
    }
    // Swapping the queue out first means that a step which schedules another frame adds it to the
    // emptied list. It then waits for the next runFrame() call, and the vector being walked is not
    // changed.
    void runFrame() {
        std::vector<std::function<void()>> now;
        now.swap(frames);
        for (auto &f : now)
            f();
    }
    // Fires the timers whose delay is at most the argument and keeps the longer ones. With 420,
    // timers of 180 and 420 run while one of 500 goes back into the list, still at 500, as no
    // elapsed time is subtracted. Timers started by a step land in the emptied list and wait for
    // the next call.
    void fireTimers(int atLeastMs) {
        std::vector<Timer> now;
        now.swap(timers);
        for (Timer &t : now) {
            if (t.ms <= atLeastMs)
                t.step();
            else
                timers.push_back(t);
        }
    }
};

// Puts the toolbar into a 390 by 800 window with the fake platform in place of the real keyboard,
// frames and timers. The focus node is shared with the controller, so a test can read the request
// count after the controller has used it.
struct MobileHarness : ToolbarHarness {
    FakePlatform fake;
    std::shared_ptr<CountingFocus> focus = std::make_shared<CountingFocus>();
    ZorvDefaultMobileToolbar *bar = nullptr;

    explicit MobileHarness(std::vector<BlockPtr> blocks = {para("a", "alpha"), para("b", "bravo")},
                           ZorvDefaultMobileToolbarActions actions = {}, double inset = 0, bool focusNode = true,
                           ZorvEditorPermission permission = ZorvEditorPermission::edit)
        : ToolbarHarness(std::move(blocks), permission) {
        // The inset and the focus node are set before the toolbar is built, so a nonzero inset
        // stands for a keyboard that is already up at construction and needs no
        // environmentChanged() call.
        fake.environment.keyboardInset = inset;
        if (focusNode)
            controller.setFocusNode(focus);
        ZorvDefaultMobileToolbar::Configuration c;
        c.controller = &controller;
        c.toolbarController = &toolbar;
        c.registry = &registry;
        c.actions = std::move(actions);
        window->resize(390, 800);
        bar = new ZorvDefaultMobileToolbar(std::move(c), fake.platform(), window.get());
        // Only the position and the width are imposed. The toolbar keeps the height it has worked
        // out itself, which the tests measure.
        bar->setGeometry(0, 0, 390, bar->height());
        show();
    }
    // The new inset has to be stored before the notification, since the toolbar reads the
    // environment back through the callback.
    void keyboard(double inset) {
        fake.environment.keyboardInset = inset;
        bar->environmentChanged();
    }
    // ASSERT_NE returns from this helper only, so after a missing control the calling test records
    // a failure and still goes on. The click is a real mouse event, which a disabled button
    // ignores.
    void press(const QString &key) {
        QAbstractButton *b = bar->control(key);
        ASSERT_NE(b, nullptr) << key.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void palette() { press(QStringLiteral("zorv-mobile-toolbar-format-toggle")); }
    void plus() { press(QStringLiteral("zorv-mobile-toolbar-insert-toggle")); }
    // Flattens the toolbar's state into one string, so that one comparison checks the panel, the
    // height and the three flags together. The flags come in a fixed order and appear only when
    // true, so an expected text without them also asserts that they are off.
    std::string describe() const {
        const char *panel = bar->activePanel() == Panel::format   ? "format"
                            : bar->activePanel() == Panel::insert ? "insert"
                                                                  : "none";
        return std::string(panel) + " kb=" + std::to_string(int(bar->keyboardHeight())) +
               (bar->isHidingKeyboardForPanel() ? " hiding" : "") + (bar->isAwaitingKeyboard() ? " awaiting" : "") +
               (bar->isCollapsed() ? " collapsed" : "");
    }
    // The key must name a control that exists at this moment: a key of the format or insert panel
    // works only while that panel is open.
    QString tip(const char *key) const { return bar->control(QString::fromLatin1(key))->toolTip(); }
};

std::string joinedKeys(const QStringList &keys) { return keys.join(QStringLiteral(", ")).toStdString(); }

} // namespace

// The bar itself is 52 high and the keyboard inset is added below it as bottom padding, so an
// inset of 300 gives 352. With neither a keyboard nor a panel the height is 0.
TEST(DefaultMobileToolbar, TheBarRidesOnTheKeyboardAndVanishesWithout) {
    MobileHarness h;
    EXPECT_TRUE(h.bar->isCollapsed());
    EXPECT_EQ(h.bar->height(), 0);
    h.keyboard(300);
    EXPECT_FALSE(h.bar->isCollapsed());
    EXPECT_EQ(h.bar->keyboardHeight(), 300);
    EXPECT_EQ(h.bar->bottomPadding(), 300);
    EXPECT_EQ(h.bar->height(), 52 + 300);
    EXPECT_EQ(joinedKeys(h.bar->barKeys()),
              "zorv-mobile-toolbar-insert-toggle, zorv-mobile-toolbar-bold, zorv-mobile-toolbar-italic, "
              "zorv-mobile-toolbar-underline, zorv-mobile-toolbar-strikethrough, zorv-mobile-toolbar-todo, "
              "zorv-mobile-toolbar-ordered-list, zorv-mobile-toolbar-bullet-list, zorv-mobile-toolbar-undo, "
              "zorv-mobile-toolbar-redo, zorv-mobile-toolbar-format-toggle, zorv-mobile-toolbar-hide-keyboard");
    QStringList tips;
    for (const QString &key : h.bar->barKeys())
        tips << h.bar->control(key)->toolTip();
    EXPECT_EQ(tips.join(u'|').toStdString(),
              "打开插入面板|加粗|斜体|下划线|删除线|任务列表|有序列表|无序列表|撤销|重做|打开格式面板|收起键盘");
    EXPECT_EQ(h.bar->control(QStringLiteral("zorv-mobile-toolbar-bold"))->size(), QSize(40, 40));
    // A keyboard already up when the toolbar is made gives its height at once.
    MobileHarness up({para("a", "alpha")}, {}, 280);
    EXPECT_EQ(up.bar->keyboardHeight(), 280);
    EXPECT_EQ(up.bar->height(), 52 + 280);
}

// Runs scripts of user and platform events against the toolbar and checks the whole state after
// each event. This catches a wrong state in the middle of a script even if a later step would hide
// it.
TEST(DefaultMobileToolbar, PanelStatesFollowTheKeyboard) {
    struct Step {
        const char *action; // "kb:<n>", "palette", "plus", "hide", "frame", "timer", "focusless"
        std::string expected;
    };
    struct Case {
        const char *name;
        // Inset at construction. With 300 the first toggle press has a keyboard to replace, which
        // shows as "hiding". With 0 there is nothing to hide, so the panel opens without that
        // flag.
        double startInset;
        // When false the controller gets no focus node. The restore then has nobody to ask for
        // focus and ends at the next frame instead of waiting for the timer.
        bool focusNode;
        std::vector<Step> steps;
    };
    // In the first case the panel opens at 300 and keeps that height while the inset falls to 200
    // and 0. A second press waits for the keyboard with the panel still up. The inset of 120
    // closes the panel and becomes the height, and the timer that fires afterwards changes
    // nothing. In the second case the inset falls to 250 and then rises to 260, and this growth
    // alone turns "hiding" into "awaiting". In the hide case "collapsed" appears only once the
    // inset has reached 0, though the height is dropped at once.
    const std::vector<Case> cases = {
        {"panel takes the keyboard's place, then the keyboard comes back",
         300,
         true,
         {{"palette", "format kb=300 hiding"},
          {"kb:200", "format kb=300 hiding"},
          {"kb:0", "format kb=300"},
          {"palette", "format kb=300 awaiting"},
          {"frame", "format kb=300 awaiting"},
          {"kb:120", "none kb=120"},
          {"kb:300", "none kb=300"},
          {"timer", "none kb=300"}}},
        {"the keyboard grows again while hiding",
         300,
         true,
         {{"palette", "format kb=300 hiding"}, {"kb:250", "format kb=300 hiding"}, {"kb:260", "format kb=300 awaiting"}}},
        {"no keyboard within 420 ms clears the panel",
         300,
         true,
         {{"palette", "format kb=300 hiding"},
          {"kb:0", "format kb=300"},
          {"palette", "format kb=300 awaiting"},
          {"frame", "format kb=300 awaiting"},
          {"timer", "none kb=0 collapsed"}}},
        {"no focus node clears at once",
         300,
         false,
         {{"palette", "format kb=300 hiding"},
          {"kb:0", "format kb=300"},
          {"palette", "format kb=300 awaiting"},
          {"frame", "none kb=0 collapsed"}}},
        {"switching panels keeps the height",
         300,
         true,
         {{"palette", "format kb=300 hiding"}, {"kb:0", "format kb=300"}, {"plus", "insert kb=300"}}},
        {"dismissed elsewhere without a panel",
         300,
         true,
         {{"kb:0", "none kb=0 collapsed"}}},
        {"tapping into the editor brings the keyboard back",
         300,
         true,
         {{"plus", "insert kb=300 hiding"}, {"kb:0", "insert kb=300"}, {"kb:40", "none kb=40"}}},
        {"收起键盘 with a panel open",
         300,
         true,
         {{"palette", "format kb=300 hiding"}, {"hide", "none kb=0"}, {"kb:0", "none kb=0 collapsed"}}},
        {"a panel with no keyboard at all",
         0,
         true,
         {{"palette", "format kb=0"}, {"palette", "format kb=0 awaiting"}, {"frame", "format kb=0 awaiting"},
          {"timer", "none kb=0 collapsed"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own harness, because queued frames, timers and a remembered keyboard
        // height would otherwise leak into the next one.
        MobileHarness h({para("a", "alpha")}, {}, c.startInset, c.focusNode);
        for (const Step &step : c.steps) {
            const std::string a = step.action;
            // rfind with position 0 matches only at the start of the string, so this is a prefix
            // test. For "kb:120", substr(3) leaves "120" as the inset.
            if (a.rfind("kb:", 0) == 0)
                h.keyboard(std::stod(a.substr(3)));
            else if (a == "palette")
                h.palette();
            else if (a == "plus")
                h.plus();
            else if (a == "hide")
                h.press(QStringLiteral("zorv-mobile-toolbar-hide-keyboard"));
            else if (a == "frame")
                h.fake.runFrame();
            else if (a == "timer")
                h.fake.fireTimers(420);
            EXPECT_EQ(h.describe(), step.expected) << a;
        }
    }
}

// Follows the height through the exchange of keyboard and panel. The total must stay at 352 at
// every stage, or the bar would jump under the user's finger.
TEST(DefaultMobileToolbar, TheBarStaysPutWhileThePanelReplacesTheKeyboard) {
    MobileHarness h({para("a", "alpha")}, {}, 300);
    const int before = h.bar->height();
    h.palette();
    EXPECT_EQ(h.fake.hides, 1);
    // The panel opens at the known keyboard height without growing. A gradual opening would make
    // the bar dip while the bottom padding is already gone.
    EXPECT_EQ(h.bar->panelAnimationDuration(), 0);
    EXPECT_EQ(h.bar->height(), before); // 52 + a 300-high panel, no bottom padding
    EXPECT_EQ(h.bar->bottomPadding(), 0);
    // The keyboard is halfway down here. The inset must not be added while the panel holds the
    // space: 52 + 300 stays 352, where adding it would give 502.
    h.keyboard(150);
    EXPECT_EQ(h.bar->height(), before);
    EXPECT_EQ(h.tip("zorv-mobile-toolbar-format-toggle"), QStringLiteral("收起格式面板"));
    EXPECT_TRUE(dynamic_cast<ToolbarIconButton *>(h.bar->control(QStringLiteral("zorv-mobile-toolbar-format-toggle")))
                    ->isActive());
    // The focus restore asks the editor for focus after the frame and waits 420 ms.
    h.keyboard(0);
    // Pressing the toggle of the open panel asks for the keyboard back. The request count is still
    // 0 right after the press, since the request is left to the after-frame step.
    h.palette();
    EXPECT_EQ(h.focus->requests, 0);
    h.fake.runFrame();
    EXPECT_EQ(h.focus->requests, 1);
    ASSERT_EQ(h.fake.timers.size(), 1u);
    EXPECT_EQ(h.fake.timers[0].ms, 420);
    EXPECT_TRUE(h.bar->hasPendingFocusRestore());
    // Opening the other panel voids the pending restore: its timer does nothing.
    h.plus();
    EXPECT_EQ(h.describe(), "insert kb=300");
    h.fake.fireTimers(420);
    EXPECT_EQ(h.describe(), "insert kb=300");
}

// The wanted height is the keyboard's, or 260 when none is known. It is capped by what is left of
// the screen after the top padding and the 52 of the bar, and does not go below 0.
TEST(DefaultMobileToolbar, PanelHeightsAndAnimation) {
    struct Case {
        double screen, top, keyboard;
        double expected;
    };
    // For 190 the space is 190 - 24 - 52 = 114, which is less than 260. For 60 it is -16, which
    // becomes 0. For a screen of 300 with a keyboard of 300 it is 224, so even a known keyboard
    // height is cut.
    const std::vector<Case> cases = {
        {640, 24, 0, 260}, {190, 24, 0, 114}, {76, 24, 0, 0}, {60, 24, 0, 0},
        {640, 24, 300, 300}, {300, 24, 300, 224}, {2000, 0, 0, 260},
    };
    for (const Case &c : cases) {
        MobileHarness h({para("a", "alpha")}, {}, c.keyboard);
        h.fake.environment.screenHeight = c.screen;
        h.fake.environment.topPadding = c.top;
        // The screen fields are changed after the toolbar was built, so it has to be told. The
        // keyboard height it learned at construction is kept, because the inset is the same.
        h.bar->environmentChanged();
        EXPECT_EQ(h.bar->effectivePanelHeight(), c.expected) << c.screen << " " << c.keyboard;
    }
    // No keyboard height known: the panel grows in 180 ms.
    MobileHarness h;
    h.fake.environment.screenHeight = 640;
    h.bar->environmentChanged();
    h.palette();
    EXPECT_EQ(h.bar->panelAnimationDuration(), 180);
    EXPECT_LT(h.bar->height(), 52 + 260);
    // This animation runs in real time and not through the fake timers. Waiting 260 ms leaves 80
    // ms of slack over the 180 ms, and has nothing to do with the panel height of 260 in the next
    // check.
    QTest::qWait(260);
    EXPECT_EQ(h.bar->height(), 52 + 260);
}

// A panel belongs to the controllers it was opened for. A new configuration with the same
// controllers, such as a change of theme, leaves it open, while different controllers clear the
// panel and the remembered keyboard height.
TEST(DefaultMobileToolbar, ReplacingTheControllerClosesThePanel) {
    MobileHarness h({para("a", "alpha")}, {}, 300);
    h.palette();
    h.keyboard(0);
    EXPECT_EQ(h.describe(), "format kb=300");
    ZorvRichTextController other;
    ToolbarController otherToolbar(other);
    ZorvDefaultMobileToolbar::Configuration c = h.bar->configuration();
    c.theme = EditorTheme::dark();
    h.bar->setConfiguration(c);
    EXPECT_EQ(h.describe(), "format kb=300"); // the same controllers: nothing happens
    c.controller = &other;
    c.toolbarController = &otherToolbar;
    h.bar->setConfiguration(c);
    EXPECT_EQ(h.describe(), "none kb=0 collapsed");
    // The configuration holds plain pointers to other and otherToolbar, which are destroyed before
    // h because they were declared after it. The toolbar has to go first. Deleting a child widget
    // also takes it out of its parent, so the window does not delete it again.
    delete h.bar;
    h.bar = nullptr;
}

// Opens the format panel over a selection and checks both directions: the buttons show the state
// of the selection, and clicking them changes the toolbar state. The selection covers the first
// three letters of "alpha".
TEST(DefaultMobileToolbar, FormatPanelSectionsAndPalette) {
    MobileHarness h({para("a", "alpha")}, {}, 300);
    h.select("a", 0, "a", 3);
    h.palette();
    EXPECT_EQ(h.bar->panelSections().join(u'|').toStdString(), "块样式|列表|缩进|对齐|文字颜色|背景/高亮|段落");
    EXPECT_EQ(h.bar->paletteColumns(), 6); // 390 less 16 of padding
    // The column count stays between 4 and 6: a width of 100 still gives 4 and 1000 gives no more
    // than 6. An unknown width gives 4. The -1 serves only as a label in the failure message.
    for (const auto &[width, columns] : std::vector<std::pair<std::optional<double>, int>>{
             {160, 4}, {250, 5}, {300, 6}, {176, 4}, {100, 4}, {1000, 6}, {std::nullopt, 4}})
        EXPECT_EQ(mobileTextColorPaletteColumns(width), columns) << width.value_or(-1);
    EXPECT_EQ(joinedKeys(h.bar->panelRowKeys(QStringLiteral("block-style"))),
              "zorv-mobile-panel-block-正文, zorv-mobile-panel-block-H1, zorv-mobile-panel-block-H2, "
              "zorv-mobile-panel-block-H3, zorv-mobile-panel-block-H4, zorv-mobile-panel-block-H5, "
              "zorv-mobile-panel-block-H6");
    auto *chip = dynamic_cast<MobileBlockStyleChip *>(h.bar->control(QStringLiteral("zorv-mobile-panel-block-正文")));
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isSelected());
    QTest::mouseClick(h.bar->control(QStringLiteral("zorv-mobile-panel-block-H2")), Qt::LeftButton);
    EXPECT_EQ(h.toolbar.state().headingLevel, 2);
    // The panel shows the new state and keeps its kind.
    chip = dynamic_cast<MobileBlockStyleChip *>(h.bar->control(QStringLiteral("zorv-mobile-panel-block-H2")));
    EXPECT_TRUE(chip->isSelected());
    EXPECT_EQ(h.bar->activePanel(), Panel::format);
    // No alignment and no mix: "清除" is active.
    auto *clearAlign = dynamic_cast<ToolbarIconButton *>(h.bar->control(QStringLiteral("zorv-mobile-panel-align-none")));
    EXPECT_TRUE(clearAlign->isActive());
    EXPECT_EQ(clearAlign->toolTip(), QStringLiteral("清除"));
    QTest::mouseClick(h.bar->control(QStringLiteral("zorv-mobile-panel-align-center")), Qt::LeftButton);
    EXPECT_EQ(h.toolbar.state().alignment, QStringLiteral("center"));
    EXPECT_TRUE(dynamic_cast<ToolbarIconButton *>(h.bar->control(QStringLiteral("zorv-mobile-panel-align-center")))
                    ->isActive());
    // The key carries the colour as eight hex digits with the alpha first, the same value that
    // ends up in the state. From then on the clear button's tip names this colour too.
    QTest::mouseClick(h.bar->control(QStringLiteral("zorv-mobile-panel-background-FFFFF59D")), Qt::LeftButton);
    EXPECT_EQ(h.toolbar.state().textBackground, 0xFFFFF59D);
    EXPECT_EQ(h.bar->control(QStringLiteral("zorv-mobile-panel-background-FFFFF59D"))->toolTip(),
              QStringLiteral("浅黄背景 #FFFFF59D"));
    EXPECT_EQ(h.bar->control(QStringLiteral("zorv-mobile-panel-background-clear"))->toolTip(),
              QStringLiteral("清除背景色 #FFFFF59D"));
    EXPECT_EQ(h.bar->control(QStringLiteral("zorv-mobile-panel-text-color-FFD32F2F"))->toolTip(),
              QStringLiteral("红色 #FFD32F2F"));
}

// Covers the texts and marks of the clear and custom rows for mixed, preset, custom and absent
// colours, and for a read-only editor. Where editing is allowed it goes on through the colour
// dialog.
TEST(DefaultMobileToolbar, ColourTextsWithAndWithoutFormatting) {
    struct Case {
        const char *name;
        // Colours of the two runs "ab" and "cd", both inside the selection. Different values make
        // the selection mixed, equal ones give it a single colour, and two empty ones mean no
        // colour.
        std::optional<qint64> first, second;
        ZorvEditorPermission permission;
        const char *clear;
        const char *customLabel;
        const char *customTip;
        const char *backgroundClear;
        bool customActive;
        bool clearTinted;
    };
    // The custom row is active only for a single colour outside the presets. 0xFFD32F2F has its
    // own swatch, so it leaves the row inactive, while 0xFF336699 activates it. Read-only still
    // shows the current custom colour in the label, but the tip says that the action is
    // unavailable.
    const std::vector<Case> cases = {
        {"mixed", 0xFFD32F2F, 0xFF336699, ZorvEditorPermission::edit, "清除混合文字颜色", "自定义颜色（混合）",
         "自定义文字颜色（混合）", "无背景色", false, false},
        {"preset", 0xFFD32F2F, 0xFFD32F2F, ZorvEditorPermission::edit, "清除文字颜色 #FFD32F2F", "自定义颜色",
         "自定义文字颜色", "无背景色", false, true},
        {"custom", 0xFF336699, 0xFF336699, ZorvEditorPermission::edit, "清除文字颜色 #FF336699",
         "自定义颜色 #FF336699", "自定义文字颜色 #FF336699", "无背景色", true, true},
        {"none", std::nullopt, std::nullopt, ZorvEditorPermission::edit, "无文字颜色", "自定义颜色", "自定义文字颜色",
         "无背景色", false, false},
        {"read-only custom", 0xFF336699, 0xFF336699, ZorvEditorPermission::read, "清除文字颜色不可用",
         "自定义颜色 #FF336699", "自定义文字颜色不可用", "清除背景色不可用", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextAttributes a, b;
        a.color = c.first;
        b.color = c.second;
        MobileHarness h({TextBlockNode::paragraph(QStringLiteral("p"), InlineList({TextRun::create(QStringLiteral("ab"), a),
                                                                                   TextRun::create(QStringLiteral("cd"), b)}))},
                        {}, 300, true, c.permission);
        h.select("p", 0, "p", 4);
        h.palette();
        auto *clear =
            dynamic_cast<MobileTextColorActionButton *>(h.bar->control(QStringLiteral("zorv-mobile-panel-text-color-clear")));
        auto *custom = dynamic_cast<MobileTextColorActionButton *>(
            h.bar->control(QStringLiteral("zorv-mobile-panel-text-color-custom")));
        ASSERT_TRUE(clear && custom);
        EXPECT_EQ(clear->label(), QString::fromUtf8(c.clear));
        EXPECT_EQ(clear->toolTip(), QString::fromUtf8(c.clear));
        EXPECT_EQ(custom->label(), QString::fromUtf8(c.customLabel));
        EXPECT_EQ(custom->toolTip(), QString::fromUtf8(c.customTip));
        EXPECT_EQ(custom->isActive(), c.customActive);
        EXPECT_EQ(custom->hasPreview(), c.customActive);
        EXPECT_EQ(custom->hasTrailingCheck(), c.customActive);
        // Tint and enabled state are tested together, so a disabled clear button counts as
        // untinted whether or not it has a tint value.
        EXPECT_EQ(clear->iconTint().has_value() && clear->isEnabled(), c.clearTinted);
        EXPECT_EQ(h.bar->control(QStringLiteral("zorv-mobile-panel-background-clear"))->toolTip(),
                  QString::fromUtf8(c.backgroundClear));
        const bool can = c.permission == ZorvEditorPermission::edit;
        EXPECT_EQ(clear->isEnabled(), can);
        EXPECT_EQ(custom->isEnabled(), can);
        EXPECT_EQ(h.bar->control(QStringLiteral("zorv-mobile-panel-text-color-FFD32F2F"))->isEnabled(), can);
        // A read-only editor has the custom row disabled, so the dialog part below cannot be
        // reached and the case ends here.
        if (!can)
            continue;
        // The custom row opens the phone dialog on the colour (empty when mixed).
        QTest::mouseClick(custom, Qt::LeftButton);
        h.pump();
        auto *dialog = findWidget<CustomTextColorDialog>(h.window.get());
        ASSERT_NE(dialog, nullptr);
        // Two empty colours compare equal as well, so the second test of c.first is needed before
        // the value is read. The cases "mixed" and "none" both expect an empty field.
        EXPECT_EQ(dialog->field()->text(),
                  c.first == c.second && c.first ? QStringLiteral("#") + toolbarHexColor(*c.first) : QString());
        EXPECT_EQ(dialog->applyButton()->text(), QStringLiteral("应用"));
        dialog->field()->clear();
        // The field drops characters that are not hex digits: of the eight keys typed, both "g"
        // are lost and "123456" remains. Applying it yields 0xFF123456, so the six digits are
        // completed with an opaque alpha.
        QTest::keyClicks(dialog->field(), QStringLiteral("g12g3456"));
        EXPECT_EQ(dialog->field()->text(), QStringLiteral("123456"));
        QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
        h.pump();
        EXPECT_EQ(h.toolbar.state().textColor, 0xFF123456);
    }
}

TEST(DefaultMobileToolbar, InsertPanelButtonsAndHostCallbacks) {
    std::vector<ZorvDefaultDesktopToolbarActionContext> seen;
    // The context is taken by value, so the recorded copy does not depend on the caller's object.
    // The coroutine writes to seen through a captured reference and finishes without suspending,
    // so it does not outlive the lambda that holds this reference.
    const auto record = [&seen](ZorvDefaultDesktopToolbarActionContext c) -> QCoro::Task<> {
        seen.push_back(c);
        co_return;
    };
    struct Case {
        const char *name;
        bool image, video;
        // Expected number of insert buttons: eight are there in each case, and a callback given
        // for images or videos adds one, so one callback gives 9 and both give 10.
        int count;
    };
    for (const Case &c : std::vector<Case>{{"neither", false, false, 8}, {"both", true, true, 10}, {"image", true, false, 9}}) {
        SCOPED_TRACE(c.name);
        ZorvDefaultMobileToolbarActions actions;
        if (c.image)
            actions.onInsertImage = record;
        if (c.video)
            actions.onInsertVideo = record;
        MobileHarness h({para("a", "alpha")}, actions, 300);
        h.caret("a", 2);
        h.plus();
        EXPECT_EQ(h.tip("zorv-mobile-toolbar-insert-toggle"), QStringLiteral("收起插入面板"));
        EXPECT_EQ(h.bar->panelSections().join(u'|'), QStringLiteral("插入"));
        const QStringList keys = h.bar->panelRowKeys(QStringLiteral("insert"));
        EXPECT_EQ(keys.size(), c.count);
        QStringList tips;
        for (const QString &key : keys)
            tips << h.bar->control(key)->toolTip();
        // The first eight tips must be the same in each case, which means that the buttons backed
        // by host callbacks come after the built-in ones.
        EXPECT_EQ(tips.mid(0, 8).join(u'|').toStdString(), "添加文本块|引用|分割线|添加链接|公式|代码块|标注|表格");
        if (c.image && c.video) {
            EXPECT_EQ(tips.mid(8).join(u'|').toStdString(), "插入图片|插入视频");
            seen.clear();
            QTest::mouseClick(h.bar->control(QStringLiteral("zorv-mobile-panel-insert-video")), Qt::LeftButton);
            h.pump();
            ASSERT_EQ(seen.size(), 1u);
            // The host receives the clicked button as its context, along with the controllers of
            // this toolbar, so one callback can tell which toolbar and which button it was called
            // for.
            EXPECT_EQ(seen[0].context.data(), h.bar->control(QStringLiteral("zorv-mobile-panel-insert-video")));
            EXPECT_EQ(seen[0].controller, &h.controller);
            EXPECT_EQ(seen[0].toolbarController, &h.toolbar);
        }
    }
    // A registered item adds the "扩展" section.
    MobileHarness h({para("a", "alpha")}, {}, 300);
    // The item is registered after the toolbar was built but before the panel opens, so the panel
    // has to read the registry later than construction.
    h.registry.registerItem({QStringLiteral("x"), QStringLiteral("Ext"), QStringLiteral("puzzle"), 0, {}});
    h.plus();
    EXPECT_EQ(h.bar->panelSections().join(u'|'), QStringLiteral("插入|扩展"));
    const int blocks = h.controller.document()->blockCount();
    QTest::mouseClick(h.bar->control(QStringLiteral("zorv-mobile-panel-insert-divider")), Qt::LeftButton);
    EXPECT_EQ(h.controller.document()->blockCount(), blocks + 1);
}

// Leaving the dialog and applying an empty address have to stay distinct results. The first keeps
// the existing link, the second removes it, and treating a dismissal as empty text would delete
// links by accident.
TEST(DefaultMobileToolbar, TheLinkDialogSetsOrRemovesTheLink) {
    for (const bool dismiss : {false, true}) {
        SCOPED_TRACE(dismiss ? "dismissed" : "applied empty");
        TextAttributes linked;
        linked.url = QStringLiteral("https://a.example");
        MobileHarness h({TextBlockNode::paragraph(QStringLiteral("p"),
                                                  InlineList({TextRun::create(QStringLiteral("alpha"), linked)}))},
                        {}, 300);
        // Selects all five letters of the linked run. Since the selection already has a link, the
        // button's tip offers to edit it instead of adding one, and the form opens with the
        // present address.
        h.select("p", 0, "p", 5);
        h.plus();
        EXPECT_EQ(h.tip("zorv-mobile-panel-insert-link"), QStringLiteral("编辑链接"));
        QTest::mouseClick(h.bar->control(QStringLiteral("zorv-mobile-panel-insert-link")), Qt::LeftButton);
        h.pump();
        auto *form = findWidget<LinkEditForm>(h.window.get());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->field()->text(), QStringLiteral("https://a.example"));
        ASSERT_NE(form->removeButton(), nullptr);
        if (dismiss) {
            EditorOverlayHost::of(h.window.get())->pop();
        } else {
            form->field()->clear();
            QTest::mouseClick(form->applyButton(), Qt::LeftButton);
        }
        h.pump();
        // After removal the state holds no value at all, not an empty string.
        EXPECT_EQ(h.toolbar.state().linkUrl, dismiss ? std::optional<QString>(QStringLiteral("https://a.example"))
                                                     : std::nullopt);
    }
}

// The default configuration leaves the toolbar off, and asking for one then throws. With it
// enabled, the toolbar must use the bootstrap's own controller and item registry, which is checked
// by address.
TEST(DefaultMobileToolbar, TheBootstrapBuildsIt) {
    auto plain = ZorvEditorBootstrap::create({});
    EXPECT_THROW(plain->buildDefaultMobileToolbar({}), ZorvStateError);
    ZorvEditorConfiguration config;
    config.enableToolbar = true;
    auto b = ZorvEditorBootstrap::create(config);
    // The toolbar is built without a parent here, so the caller owns it and the unique_ptr deletes
    // it.
    std::unique_ptr<ZorvDefaultMobileToolbar> bar(b->buildDefaultMobileToolbar({}, EditorTheme::dark()));
    EXPECT_EQ(bar->configuration().toolbarController, b->toolbarController());
    EXPECT_EQ(bar->configuration().registry, &b->toolbarItems());
    EXPECT_EQ(bar->configuration().style.barHeight, 52);
    EXPECT_EQ(bar->configuration().style.panelHeight, 260);
    EXPECT_EQ(bar->configuration().style.panelAnimationDuration, 180);
    EXPECT_TRUE(bar->configuration().theme.isDark);
    // Linux has no on-screen keyboard: nothing shows.
    EXPECT_TRUE(bar->isCollapsed());
    // The toolbar points at the controller and registry of the bootstrap, so it is destroyed
    // before the bootstrap is disposed of.
    bar.reset();
    b->dispose();
}

// Without an on-screen keyboard the hardware one counts as shown while a text field of the
// window has the focus: the bar shows then, at the bottom, and goes with the focus.
TEST(DefaultMobileToolbar, TheHardwareKeyboardShowsTheBarWhileATextFieldHasTheFocus) {
    ZorvEditorConfiguration config;
    config.enableToolbar = true;
    auto b = ZorvEditorBootstrap::create(config);
    QWidget window;
    window.resize(390, 800);
    auto *column = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    column->addWidget(field);
    ZorvDefaultMobileToolbar *bar = b->buildDefaultMobileToolbar({}, EditorTheme::light());
    // The bootstrap returned the toolbar without a parent. From here on it belongs to the window
    // whose text fields it has to follow.
    bar->setParent(&window);
    column->addWidget(bar);
    window.show();
    // Qt gives the keyboard focus only to widgets of the active window, so without this the
    // setFocus() below might not take effect and the assertion after it would stop the test.
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(bar->isCollapsed());
    EXPECT_EQ(bar->height(), 0);
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    // The toolbar is checked only after pending events have run, which lets it react to the focus
    // change from the event loop. The same holds after the focus is taken away below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->isCollapsed());
    // A hardware keyboard covers no part of the screen, so the height is the 52 of the bar alone
    // with no padding under it.
    EXPECT_EQ(bar->height(), 52);
    EXPECT_EQ(bar->bottomPadding(), 0);
    // 收起键盘 takes the focus away, and the bar goes with it.
    QTest::mouseClick(bar->control(QStringLiteral("zorv-mobile-toolbar-hide-keyboard")), Qt::LeftButton);
    EXPECT_FALSE(field->hasFocus());
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->isCollapsed());
    EXPECT_EQ(bar->height(), 0);
    // Deleted by hand before dispose(), because the window that would otherwise delete it lives
    // until the end of the test, when the controller it points to has already been disposed of.
    delete bar;
    b->dispose();
}
