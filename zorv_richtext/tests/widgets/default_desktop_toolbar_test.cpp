// The desktop formatting toolbar on real widgets: what each state enables, checks and labels,
// the menus and their entries, the link flow through the real dialog, the host's insert
// callbacks, and the bootstrap's builder.
#include "zorv_richtext/widgets/default_desktop_toolbar.h"

#include "widgets/popup/editor_overlay_host.h"
#include "widgets/toolbar/toolbar_controls.h"
#include "widgets/toolbar_fixtures.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/integration/zorv_state_error.h"
#include "zorv_richtext/widgets/link_edit_dialog.h"
#include "zorv_richtext/widgets/zorv_lucide_toolbar_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroSignal>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

using Menu = ZorvDefaultDesktopToolbar::Menu;

// The bar is a plain pointer to a child of the harness's window, so the window deletes it with its
// other children. A test that deletes the bar earlier must null this pointer, because the helpers
// below go through it unchecked. The configuration holds addresses of the base's controller,
// toolbar controller and registry, so the bar works on the same objects a test changes directly.
struct DesktopToolbarHarness : ToolbarHarness {
    ZorvDefaultDesktopToolbar *bar = nullptr;

    // The base is built first, as its members must exist before the configuration can take their
    // addresses. By default the editor may be changed and the host supplies no insert callbacks.
    explicit DesktopToolbarHarness(std::vector<BlockPtr> blocks,
                                   ZorvEditorPermission permission = ZorvEditorPermission::edit,
                                   ZorvDefaultDesktopToolbarActions actions = {})
        : ToolbarHarness(std::move(blocks), permission) {
        ZorvDefaultDesktopToolbar::Configuration c;
        c.controller = &controller;
        c.toolbarController = &toolbar;
        c.registry = &registry;
        c.actions = std::move(actions);
        bar = new ZorvDefaultDesktopToolbar(std::move(c), window.get());
        bar->move(0, 0);
        // At its hinted size the whole row fits, so presses at a control's centre land inside the
        // bar. The wheel test starts from this size before it narrows the bar.
        bar->resize(bar->sizeHint().width(), bar->sizeHint().height());
        show();
    }
    // Control keys are plain ASCII, so Latin-1 decoding is enough here. Menu labels are Chinese
    // and have to be decoded as UTF-8 instead.
    QAbstractButton *control(const char *key) const { return bar->control(QString::fromLatin1(key)); }
    // The cast gives null when the control is missing or is another kind of button, so a wrong key
    // ends in a null pointer and not in a misread object.
    ToolbarIconButton *icon(const char *key) const { return dynamic_cast<ToolbarIconButton *>(control(key)); }
    ToolbarMenuTextButton *textButton(const char *key) const {
        return dynamic_cast<ToolbarMenuTextButton *>(control(key));
    }
    // Null while no panel is open, and also when the open menu's widget is of another class. Fetch
    // it anew after opening a menu: choosing a row closes the menu the old pointer belonged to.
    ToolbarMenuPanel *panel() const { return dynamic_cast<ToolbarMenuPanel *>(bar->menuPanel()); }
    // The pointers lead into the rows of the open panel, so use them before anything closes or
    // replaces the menu. Without a panel the list is empty.
    std::vector<const ToolbarMenuEntry *> entries() const {
        std::vector<const ToolbarMenuEntry *> out;
        if (ToolbarMenuPanel *p = panel())
            for (ToolbarMenuRow *row : p->rows())
                out.push_back(&row->entry());
        return out;
    }
    // Labels of the open menu's entries; separators read "|"; checked entries end with "✓",
    // disabled ones with "(off)".
    QStringList describeMenu() const {
        QStringList out;
        for (const ToolbarMenuEntry *e : entries()) {
            if (e->kind == ToolbarMenuEntry::Kind::separator) {
                out << QStringLiteral("|");
                continue;
            }
            // Both marks can apply, the check first: a checked entry that is disabled reads
            // "正文✓(off)". An entry that is neither stays the bare label, which lets the tests
            // search the list by exact label.
            out << e->label + (e->checked ? QStringLiteral("✓") : QString()) +
                       (e->enabled ? QString() : QStringLiteral("(off)"));
        }
        return out;
    }
    // The null check is a fatal assertion, which needs a function returning void. It leaves this
    // function only: the calling test records the failure and goes on with its next line.
    void click(QWidget *w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pump();
    }
    // Dereferenced without a check, so the window must already have an overlay host when this is
    // called.
    EditorOverlayHost &host() const { return *EditorOverlayHost::of(window.get()); }
};

// Menus are compared as one string so that a mismatch prints both lists as readable text.
std::string joined(const QStringList &list) { return list.join(QStringLiteral(", ")).toStdString(); }

std::vector<BlockPtr> twoParagraphs() { return {para("a", "alpha"), para("b", "bravo")}; }

} // namespace

// The 16 keys are 13 controls and 3 dividers. Dividers share one key, so a lookup by key cannot
// tell them apart.
TEST(DefaultDesktopToolbar, ControlsStandInTheirOrderSixApart) {
    DesktopToolbarHarness h(twoParagraphs());
    EXPECT_EQ(h.bar->controlKeys(),
              QStringList({"zorv-toolbar-bold", "zorv-toolbar-italic", "zorv-toolbar-underline",
                           "zorv-toolbar-strikethrough", "zorv-toolbar-text-color", "zorv-toolbar-clear-style",
                           "divider", "zorv-toolbar-block-style", "zorv-toolbar-quote", "zorv-toolbar-todo",
                           "zorv-toolbar-ordered-list", "zorv-toolbar-bullet-list", "divider",
                           "zorv-toolbar-alignment", "divider", "zorv-toolbar-insert"}));
    // The block style and alignment buttons are left out because their tooltips change with the
    // selection; the next test covers them.
    const QStringList tips = {h.control("zorv-toolbar-bold")->toolTip(), h.control("zorv-toolbar-italic")->toolTip(),
                              h.control("zorv-toolbar-underline")->toolTip(),
                              h.control("zorv-toolbar-strikethrough")->toolTip(),
                              h.control("zorv-toolbar-clear-style")->toolTip(), h.control("zorv-toolbar-quote")->toolTip(),
                              h.control("zorv-toolbar-todo")->toolTip(), h.control("zorv-toolbar-ordered-list")->toolTip(),
                              h.control("zorv-toolbar-bullet-list")->toolTip(), h.control("zorv-toolbar-insert")->toolTip()};
    EXPECT_EQ(tips, QStringList({"加粗", "斜体", "下划线", "删除线", "清除样式", "引用", "任务列表", "有序列表",
                                 "无序列表", "插入元素"}));
    // Buttons 34 × 34, the block style button 92 and the alignment button 112 wide, 6 apart.
    EXPECT_EQ(h.control("zorv-toolbar-bold")->size(), QSize(34, 34));
    EXPECT_EQ(h.control("zorv-toolbar-block-style")->size(), QSize(92, 34));
    EXPECT_EQ(h.control("zorv-toolbar-alignment")->size(), QSize(112, 34));
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1. With bold at x 0
    // and 34 wide, right() is 33 and italic stands at 40: 40 - 33 - 1 = 6.
    EXPECT_EQ(h.control("zorv-toolbar-italic")->x() - h.control("zorv-toolbar-bold")->geometry().right() - 1, 6);
    EXPECT_EQ(h.icon("zorv-toolbar-bold")->icon()->iconSize(), 19);
    // The default style: padding 8 and 6 around the 34-high row.
    EXPECT_EQ(h.bar->sizeHint().height(), 34 + 12);
}

// One table drives the whole bar. Each case builds a document and permission, makes a selection,
// then compares the buttons first and the menus after, since the menu checks open and replace
// menus on the same bar.
TEST(DefaultDesktopToolbar, StatesEnableCheckAndLabelTheControls) {
    struct Case {
        const char *name;
        std::vector<BlockPtr> blocks;
        ZorvEditorPermission permission;
        // Runs once the harness exists. The case without a selection passes an empty lambda and
        // not an empty std::function, because calling the latter would throw.
        std::function<void(DesktopToolbarHarness &)> select;
        // Expected for bold, italic, underline and strikethrough alike. It is true for a caret or
        // selection inside one block that may be edited, and false for a selection over two
        // blocks.
        bool marksEnabled;
        QString blockLabel;
        // Dimmed is not the same as disabled. The read-only case is not dimmed, though its entries
        // are all off, while a list item is dimmed with its entries on.
        bool blockDimmed;
        QStringList blockMenu;
        QString alignmentLabel;
        QString alignmentIcon;
        QStringList alignmentMenu;
        // Also decides what is expected of the clear style button: an exact "公式" entry means
        // styles can be cleared. "公式(off)" does not match, as contains() compares whole entries.
        QStringList insertMenu;
    };
    // An argument left out stays nullopt, so the attribute is absent and not empty.
    // attrsWith("center", nullopt, 3) gives a centred level 3 heading with no list type.
    const auto attrsWith = [](std::optional<QString> alignment, std::optional<QString> listType = std::nullopt,
                              std::optional<int> level = std::nullopt) {
        BlockAttributes a;
        a.alignment = std::move(alignment);
        a.listType = std::move(listType);
        a.level = level;
        return a;
    };
    // Read-only turns the entries off but still checks the current block type. Without a selection
    // there is no current type, so that case spells out its own list with no check.
    const QStringList blockOff = {"H1(off)", "H2(off)", "H3(off)", "H4(off)", "H5(off)", "H6(off)", "正文✓(off)"};
    const QStringList alignOff = {"左对齐(off)", "居中对齐(off)", "右对齐(off)", "两端对齐(off)", "清除对齐✓(off)"};
    // The two groups follow different rules. Without a selection the link and the formula are off
    // while the code block, callout and table stay on; read-only turns all of them off.
    const QStringList insertOff = {"添加链接(off)", "公式(off)", "|", "插入代码块(off)", "插入标注(off)", "插入表格(off)"};
    const QStringList insertOn = {"添加链接", "公式", "|", "插入代码块", "插入标注", "插入表格"};
    // A selection over two blocks turns off the link alone. A caret inside one block is enough to
    // have it on, as the list item case shows.
    const QStringList insertAcross = {"添加链接(off)", "公式", "|", "插入代码块", "插入标注", "插入表格"};
    // The last two cases are easy to confuse. Left with centred gives "混合对齐" and no checked
    // alignment, but one block type. A paragraph with a heading gives no single block type, so the
    // label falls back to a dimmed "正文", while both blocks lack an alignment and "清除对齐" is
    // checked.
    const std::vector<Case> cases = {
        {"read-only",
         {para("a", "alpha")},
         ZorvEditorPermission::read,
         [](DesktopToolbarHarness &h) { h.select("a", 0, "a", 3); },
         false,
         "正文",
         false,
         blockOff,
         "无对齐",
         "remove-formatting",
         alignOff,
         insertOff},
        {"no selection",
         {para("a", "alpha")},
         ZorvEditorPermission::edit,
         [](DesktopToolbarHarness &) {},
         false,
         "正文",
         true,
         {"H1(off)", "H2(off)", "H3(off)", "H4(off)", "H5(off)", "H6(off)", "正文(off)"},
         "无对齐",
         "remove-formatting",
         alignOff,
         {"添加链接(off)", "公式(off)", "|", "插入代码块", "插入标注", "插入表格"}},
        {"list item",
         {toolbarTextBlock("l", "item", BlockType::listItem, attrsWith(std::nullopt, QStringLiteral("bullet")))},
         ZorvEditorPermission::edit,
         [](DesktopToolbarHarness &h) { h.caret("l", 2); },
         true,
         "正文",
         true,
         {"H1", "H2", "H3", "H4", "H5", "H6", "正文"},
         "无对齐",
         "remove-formatting",
         {"左对齐", "居中对齐", "右对齐", "两端对齐", "清除对齐✓"},
         insertOn},
        {"heading 3",
         {toolbarTextBlock("h", "title", BlockType::heading, attrsWith(QStringLiteral("center"), std::nullopt, 3))},
         ZorvEditorPermission::edit,
         [](DesktopToolbarHarness &h) { h.caret("h", 1); },
         true,
         "H3",
         false,
         {"H1", "H2", "H3✓", "H4", "H5", "H6", "正文"},
         "居中对齐",
         "text-align-center",
         {"左对齐", "居中对齐✓", "右对齐", "两端对齐", "清除对齐"},
         insertOn},
        {"left and centred blocks",
         {para("a", "alpha", attrsWith(QStringLiteral("left"))), para("b", "bravo", attrsWith(QStringLiteral("center")))},
         ZorvEditorPermission::edit,
         [](DesktopToolbarHarness &h) { h.select("a", 1, "b", 2); },
         false,
         "正文",
         false,
         {"H1", "H2", "H3", "H4", "H5", "H6", "正文✓"},
         "混合对齐",
         "text-align-start",
         {"左对齐", "居中对齐", "右对齐", "两端对齐", "清除对齐"},
         insertAcross},
        {"paragraph and heading",
         {para("a", "alpha"), toolbarTextBlock("h", "title", BlockType::heading, attrsWith(std::nullopt, std::nullopt, 2))},
         ZorvEditorPermission::edit,
         [](DesktopToolbarHarness &h) { h.select("a", 1, "h", 2); },
         false,
         "正文",
         true,
         {"H1", "H2", "H3", "H4", "H5", "H6", "正文"},
         "无对齐",
         "remove-formatting",
         {"左对齐", "居中对齐", "右对齐", "两端对齐", "清除对齐✓"},
         insertAcross},
    };
    // A new harness per case keeps a selection, a menu or a permission from reaching the next one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DesktopToolbarHarness h(c.blocks, c.permission);
        c.select(h);
        h.pump();
        for (const char *key : {"zorv-toolbar-bold", "zorv-toolbar-italic", "zorv-toolbar-underline",
                                "zorv-toolbar-strikethrough"})
            EXPECT_EQ(h.control(key)->isEnabled(), c.marksEnabled) << key;
        // Clearing styles works across blocks, marks only within one.
        EXPECT_EQ(h.control("zorv-toolbar-clear-style")->isEnabled(),
                  c.marksEnabled || c.insertMenu.contains(QStringLiteral("公式")));
        EXPECT_EQ(h.textButton("zorv-toolbar-block-style")->label(), c.blockLabel);
        EXPECT_EQ(h.textButton("zorv-toolbar-block-style")->toolTip(), c.blockLabel);
        EXPECT_EQ(h.textButton("zorv-toolbar-block-style")->isDimmed(), c.blockDimmed);
        EXPECT_EQ(h.textButton("zorv-toolbar-alignment")->label(), c.alignmentLabel);
        EXPECT_EQ(h.textButton("zorv-toolbar-alignment")->toolTip(), QStringLiteral("对齐方式：") + c.alignmentLabel);
        EXPECT_EQ(h.textButton("zorv-toolbar-alignment")->leadingIcon(), c.alignmentIcon);
        // The insert and text colour buttons open their menus whatever the state.
        EXPECT_TRUE(h.control("zorv-toolbar-insert")->isEnabled());
        EXPECT_TRUE(h.control("zorv-toolbar-text-color")->isEnabled());
        // The menus follow one another without being closed, so this also covers one menu
        // replacing another: describeMenu() has to read the entries of the latest one.
        h.bar->showMenu(Menu::blockStyle);
        EXPECT_EQ(joined(h.describeMenu()), joined(c.blockMenu));
        h.bar->showMenu(Menu::alignment);
        EXPECT_EQ(joined(h.describeMenu()), joined(c.alignmentMenu));
        // Opened by a real press while the alignment menu is still up, so a single press must both
        // end that menu and open this one.
        h.click(h.control("zorv-toolbar-insert"));
        EXPECT_EQ(h.bar->openMenu(), Menu::insert);
        EXPECT_TRUE(h.icon("zorv-toolbar-insert")->isActive());
        EXPECT_EQ(joined(h.describeMenu()), joined(c.insertMenu));
        h.click(h.control("zorv-toolbar-text-color"));
        EXPECT_EQ(h.bar->openMenu(), Menu::textColor);
        h.bar->closeMenu();
    }
}

// A list item gives a button that is dimmed yet enabled, and a later change to read-only gives one
// that is truly disabled. Both must come out in the same colour.
TEST(DefaultDesktopToolbar, DisabledAndDimmedDrawInTheDisabledColour) {
    DesktopToolbarHarness h({toolbarTextBlock("l", "item", BlockType::listItem, attrs([](BlockAttributes &a) {
                                 a.listType = QStringLiteral("bullet");
                             }))});
    h.caret("l", 1);
    h.pump();
    const EditorTheme theme = EditorTheme::light();
    // The expected colour is the theme's onSurface at alpha 96 of 255, worked out here and not
    // read from the bar, so the comparison does not lean on the code under test.
    QColor dimmed = theme.onSurface;
    dimmed.setAlpha(96);
    // The block style button is dimmed although it is enabled.
    EXPECT_TRUE(h.control("zorv-toolbar-block-style")->isEnabled());
    EXPECT_EQ(h.textButton("zorv-toolbar-block-style")->foregroundColor(), dimmed);
    // The active bullet button sits on the primary container.
    EXPECT_TRUE(h.icon("zorv-toolbar-bullet-list")->isActive());
    EXPECT_EQ(h.icon("zorv-toolbar-bullet-list")->backgroundColor(), *theme.primaryContainer);
    EXPECT_EQ(h.icon("zorv-toolbar-bullet-list")->iconColor(), *theme.onPrimaryContainer);
    EXPECT_EQ(h.icon("zorv-toolbar-todo")->iconColor(), *theme.onSurfaceVariant);
    h.controller.setPermission(ZorvEditorPermission::read);
    h.pump();
    EXPECT_FALSE(h.control("zorv-toolbar-todo")->isEnabled());
    EXPECT_EQ(h.icon("zorv-toolbar-todo")->iconColor(), dimmed);
}

// The steps build on one document: the first block becomes bold, then a level 2 heading, is
// aligned and cleared again, then receives a formula. Reordering them changes what the later
// checks see.
TEST(DefaultDesktopToolbar, PressesRunTheCommandsAndTheToolbarFollows) {
    DesktopToolbarHarness h({para("a", "alpha"), para("b", "bravo")});
    h.select("a", 0, "a", 5);
    h.pump();
    // Only growth is checked afterwards, as one press may cause more than one rebuild.
    const int before = h.bar->rebuildCount();
    h.click(h.control("zorv-toolbar-bold"));
    EXPECT_TRUE(h.toolbar.state().bold);
    EXPECT_TRUE(h.icon("zorv-toolbar-bold")->isActive());
    EXPECT_GT(h.bar->rebuildCount(), before);
    h.bar->showMenu(Menu::blockStyle);
    // The row is looked up in the panel just opened. Running its entry closes the menu, so each
    // later choice has to open a menu and fetch the panel again.
    h.click(h.panel()->row(QStringLiteral("H2")));
    EXPECT_EQ(h.bar->openMenu(), Menu::none);
    EXPECT_EQ(h.toolbar.state().headingLevel, 2);
    EXPECT_EQ(h.textButton("zorv-toolbar-block-style")->label(), QStringLiteral("H2"));
    h.bar->showMenu(Menu::alignment);
    h.click(h.panel()->row(QStringLiteral("右对齐")));
    EXPECT_EQ(h.toolbar.state().alignment, QStringLiteral("right"));
    h.bar->showMenu(Menu::alignment);
    h.click(h.panel()->row(QStringLiteral("清除对齐")));
    // Clearing leaves no alignment at all, not an empty one.
    EXPECT_EQ(h.toolbar.state().alignment, std::nullopt);
    EXPECT_EQ(h.textButton("zorv-toolbar-alignment")->label(), QStringLiteral("无对齐"));
    h.bar->showMenu(Menu::insert);
    h.click(h.panel()->row(QStringLiteral("公式")));
    EXPECT_EQ(h.bar->openMenu(), Menu::none);
    // Counts embeds of the formula type in the first block; each comparison adds 0 or 1. Exactly 1
    // means the formula landed in the selected block and was not inserted twice.
    int formulas = 0;
    const auto text = blockCast<TextBlockNode>(h.controller.document()->block(0));
    for (const InlinePtr &node : text->content())
        if (const auto *embed = dynamic_cast<const InlineEmbed *>(node.get()))
            formulas += embed->embedType() == QStringLiteral("formula");
    EXPECT_EQ(formulas, 1);
    h.bar->showMenu(Menu::insert);
    h.click(h.panel()->row(QStringLiteral("插入代码块")));
    // Two blocks became three, so the code block was added and replaced neither paragraph.
    EXPECT_EQ(h.controller.document()->blockCount(), 3);
    // A press while the menu button's menu is open closes it.
    h.click(h.control("zorv-toolbar-alignment"));
    EXPECT_EQ(h.bar->openMenu(), Menu::alignment);
    h.click(h.control("zorv-toolbar-alignment"));
    EXPECT_EQ(h.bar->openMenu(), Menu::none);
}

// The editor keeps the keyboard through presses on the bar and its menus, so the next key goes
// into the text: neither a button, the bar's scroll area nor a menu's layer keeps the focus.
TEST(DefaultDesktopToolbar, PressesLeaveTheKeyboardWithTheEditor) {
    // A bare focusable widget stands in for the editor. It begins at y 100, below the 46-high bar,
    // so a press on the bar cannot land on it and hand it the focus by accident.
    DesktopToolbarHarness h({para("a", "alpha"), para("b", "bravo")});
    auto *editor = new QWidget(h.window.get());
    editor->setFocusPolicy(Qt::StrongFocus);
    editor->setGeometry(0, 100, 400, 300);
    editor->show();
    h.select("a", 0, "a", 5);
    editor->setFocus(Qt::MouseFocusReason);
    h.pump();
    // The starting point has to hold, or the checks after each press would say nothing about the
    // bar keeping its hands off the focus.
    ASSERT_EQ(QApplication::focusWidget(), editor);
    // Buttons that open no menu; for these the focus must not move at all. Menu buttons come
    // further down, where the focus leaves and returns.
    const char *const plain[] = {"zorv-toolbar-bold", "zorv-toolbar-italic", "zorv-toolbar-underline",
                                 "zorv-toolbar-strikethrough", "zorv-toolbar-clear-style", "zorv-toolbar-quote",
                                 "zorv-toolbar-todo", "zorv-toolbar-ordered-list", "zorv-toolbar-bullet-list"};
    for (const char *key : plain) {
        h.click(h.control(key));
        EXPECT_EQ(QApplication::focusWidget(), editor) << key;
    }
    // A press on the bar between its buttons.
    QWidget *row = h.bar->findChild<QWidget *>(QStringLiteral("zorv-toolbar-row"));
    ASSERT_NE(row, nullptr);
    // The point is in the last pixel column of the row, at half its height: with a width of 600
    // that is x 599.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 1, row->height() / 2));
    h.pump();
    EXPECT_EQ(QApplication::focusWidget(), editor) << "the bar";
    // A menu takes the keys while it is open (Escape closes it) and gives them back as it closes.
    struct MenuCase {
        const char *button;
        const char *row; // empty: closed by Escape
    };
    const MenuCase menus[] = {{"zorv-toolbar-block-style", "H2"}, {"zorv-toolbar-alignment", "右对齐"},
                              {"zorv-toolbar-block-style", ""}};
    for (const MenuCase &c : menus) {
        h.click(h.control(c.button));
        ASSERT_NE(h.panel(), nullptr) << c.button;
        // An empty row text begins with the terminating zero, which selects the Escape branch. The
        // text must never be a null pointer, since it is dereferenced here.
        if (*c.row) {
            h.click(h.panel()->row(QString::fromUtf8(c.row)));
        } else {
            // Sent to whatever holds the focus, as a real key would be. If the open menu had not
            // taken the focus, Escape would go to the editor and the menu would still be open
            // below.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            h.pump();
        }
        EXPECT_EQ(h.bar->openMenu(), Menu::none) << c.button << " " << c.row;
        EXPECT_EQ(QApplication::focusWidget(), editor) << c.button << " " << c.row;
    }
}

// The style and insert menus by keys, as the other menus: one highlight moved by the arrows,
// Enter or Space runs it, Escape closes, and the keyboard goes back to the editor.
// A bar narrower than its row, held at its own height as the note's strip holds it (so the row's
// scroll bar has no room to show): the wheel over it scrolls the row sideways, so the controls
// past its edge (the style and insert menus in a small window) can be reached; a bar whose row
// fits does not move.
TEST(DefaultDesktopToolbar, TheWheelScrollsARowWiderThanTheBarSideways) {
    DesktopToolbarHarness h(twoParagraphs());
    // Taken before the bar is narrowed, as the width at which the row fits.
    const int whole = h.bar->sizeHint().width();
    // A turn of the wheel over a control reaches the row's scroll area, as the control and the row
    // pass it on.
    auto *scroll = h.bar->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // The sign gives the direction: negative steps turn the wheel down. Each step is an event of
    // its own with an angle delta of 120, one notch in Qt, so -3 sends three notches down and 0
    // sends none.
    const auto wheel = [&](QWidget *over, int steps) {
        for (int i = 0; i < std::abs(steps); ++i) {
            // Worked out anew for each notch, because scrolling moves the control under the wheel.
            // mapTo() needs the viewport to be an ancestor of the control.
            const QPointF at = QPointF(over->mapTo(scroll->viewport(), over->rect().center()));
            QWheelEvent e(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, steps < 0 ? -120 : 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(scroll->viewport(), &e);
            h.pump();
        }
    };
    // The part of a control the bar shows, in the bar's coordinates.
    const auto shown = [&](const char *key) {
        // The rectangle is empty when the control lies wholly outside the bar. A control 34 wide
        // at x 280 in a bar 300 wide has 20 pixels showing, so comparing with the full width tells
        // partly shown from fully shown.
        QWidget *c = h.control(key);
        return QRect(c->mapTo(h.bar, QPoint(0, 0)), c->size()).intersected(h.bar->rect());
    };

    wheel(h.control("zorv-toolbar-bold"), -3);
    EXPECT_EQ(shown("zorv-toolbar-insert").width(), h.control("zorv-toolbar-insert")->width()) << "a row that fits";
    // Read after the three notches on the row that fits, and used below as the position the row
    // must come back to.
    const int boldAt = h.control("zorv-toolbar-bold")->mapTo(h.bar, QPoint(0, 0)).x();

    h.bar->resize(whole / 2, h.bar->sizeHint().height());
    h.pump();
    // Guards the next check: were the button already in view, finding it there after scrolling
    // would prove nothing.
    ASSERT_TRUE(shown("zorv-toolbar-insert").isEmpty()) << "the insert menu's button lies past the bar's edge";
    // Forty notches are meant to overshoot, as the scroll range stops at its end. The exact
    // distance per notch therefore does not matter.
    wheel(h.control("zorv-toolbar-bold"), -40); // down: towards the row's end
    EXPECT_EQ(shown("zorv-toolbar-insert").width(), h.control("zorv-toolbar-insert")->width());
    EXPECT_LT(h.control("zorv-toolbar-bold")->mapTo(h.bar, QPoint(0, 0)).x(), boldAt);
    wheel(h.control("zorv-toolbar-insert"), 40); // up: back to its start
    // An exact match is possible because the way back overshoots too and stops at the start of the
    // range.
    EXPECT_EQ(h.control("zorv-toolbar-bold")->mapTo(h.bar, QPoint(0, 0)).x(), boldAt);
    EXPECT_TRUE(shown("zorv-toolbar-insert").isEmpty());
}

TEST(DefaultDesktopToolbar, TheMenusWorkByKeys) {
    DesktopToolbarHarness h({para("a", "alpha"), para("b", "bravo")});
    auto *editor = new QWidget(h.window.get());
    editor->setFocusPolicy(Qt::StrongFocus);
    editor->setGeometry(0, 100, 400, 300);
    editor->show();
    h.caret("a", 2);
    editor->setFocus(Qt::MouseFocusReason);
    h.pump();
    // The receiver is looked up for each key, because the focus is in the menu while it is open
    // and in the editor afterwards.
    const auto key = [&](int k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k));
        h.pump();
    };
    // Returns every highlighted label and not just the first, so two highlights at once fail a
    // comparison as surely as none.
    const auto highlighted = [&]() -> QStringList {
        QStringList out;
        if (ToolbarMenuPanel *p = h.panel())
            for (ToolbarMenuRow *row : p->rows())
                if (row->isHighlighted())
                    out << row->entry().label;
        return out;
    };

    h.click(h.control("zorv-toolbar-block-style"));
    ASSERT_NE(h.panel(), nullptr);
    const QStringList labels = h.describeMenu();
    // The panel opens without a highlight, even with the current block type checked, so this first
    // Down enters the list and does not step from the checked entry.
    key(Qt::Key_Down);
    EXPECT_EQ(highlighted(), QStringList{labels.value(0)}) << "from none, Down starts at the first";
    // From H1 the two Downs lead to H2 and H3, and the Up returns to H2, so both directions are
    // covered before the choice is made.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    EXPECT_EQ(highlighted(), QStringList{QStringLiteral("H2")}) << joined(labels);
    key(Qt::Key_Return);
    EXPECT_EQ(h.bar->openMenu(), Menu::none);
    EXPECT_EQ(h.toolbar.state().headingLevel, 2);
    EXPECT_EQ(QApplication::focusWidget(), editor);

    // Space runs the highlight too; Home and End go to the first and last entry.
    h.click(h.control("zorv-toolbar-block-style"));
    // The block is now a level 2 heading. Home and End go to H1 and "正文" whatever is checked, and
    // Space on "正文" must leave no heading level at all.
    key(Qt::Key_Home);
    EXPECT_EQ(highlighted(), QStringList{QStringLiteral("H1")});
    key(Qt::Key_End);
    EXPECT_EQ(highlighted(), QStringList{QStringLiteral("正文")});
    key(Qt::Key_Space);
    EXPECT_EQ(h.bar->openMenu(), Menu::none);
    EXPECT_EQ(h.toolbar.state().headingLevel, std::nullopt);

    // Escape closes without running anything.
    h.click(h.control("zorv-toolbar-insert"));
    ASSERT_EQ(h.bar->openMenu(), Menu::insert);
    // A highlight is set on purpose, so that Escape has something it could wrongly run. The block
    // count of 2 shows that nothing was inserted.
    key(Qt::Key_Down);
    EXPECT_EQ(highlighted().size(), 1);
    key(Qt::Key_Escape);
    EXPECT_EQ(h.bar->openMenu(), Menu::none);
    EXPECT_EQ(h.controller.document()->blockCount(), 2);
    EXPECT_EQ(QApplication::focusWidget(), editor);

    // Enter runs the insert menu's highlighted entry.
    h.click(h.control("zorv-toolbar-insert"));
    const QStringList insert = h.describeMenu();
    // The exact label is absent when the entry is missing or disabled, as a disabled one ends in
    // "(off)". The index serves only this check; the keys below go by the highlight.
    const int codeBlock = int(insert.indexOf(QStringLiteral("插入代码块")));
    ASSERT_GE(codeBlock, 0) << joined(insert);
    key(Qt::Key_Down);
    // Steps until the wanted label is highlighted, so it does not depend on how many entries come
    // before it. The guard ends the loop after as many steps as the menu has lines, instead of
    // going round for ever.
    for (int guard = 0; guard < insert.size() && highlighted() != QStringList{QStringLiteral("插入代码块")}; ++guard)
        key(Qt::Key_Down);
    // Key_Enter is the key of the number pad and Key_Return the main one used above; both must run
    // the highlighted entry.
    key(Qt::Key_Enter);
    EXPECT_EQ(h.bar->openMenu(), Menu::none);
    // Counts by type, since a higher block count alone would not show that the right entry ran.
    int codeBlocks = 0;
    for (int i = 0; i < h.controller.document()->blockCount(); ++i)
        codeBlocks += h.controller.document()->block(i)->type() == BlockType::code;
    EXPECT_EQ(codeBlocks, 1);
}

// The media entries depend on which callbacks the host sets. With neither there is no second
// separator, and with one or both there is exactly one ahead of them.
TEST(DefaultDesktopToolbar, InsertMenuFollowsTheHostsActions) {
    // Its presence is what matters, as no entry is chosen in this test. The co_return makes the
    // lambda a coroutine, which the callback's return type calls for.
    const ZorvDefaultToolbarInsertCallback noop = [](ZorvDefaultDesktopToolbarActionContext) -> QCoro::Task<> {
        co_return;
    };
    struct Case {
        const char *name;
        bool image;
        bool video;
        bool picking;
        // The expected menu from the table entry to its end; what comes before does not depend on
        // these callbacks.
        QStringList tail;
    };
    const std::vector<Case> cases = {
        {"neither", false, false, false, {"插入表格"}},
        {"image only", true, false, false, {"插入表格", "|", "插入图片"}},
        {"picking", true, false, true, {"插入表格", "|", "正在选择图片(off)"}},
        {"both", true, true, false, {"插入表格", "|", "插入图片", "插入视频"}},
        {"video only", false, true, false, {"插入表格", "|", "插入视频"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZorvDefaultDesktopToolbarActions actions;
        if (c.image)
            actions.onInsertImage = noop;
        if (c.video)
            actions.onInsertVideo = noop;
        // While an image is being picked, the image entry stays in place but is relabelled,
        // disabled and marked as in progress.
        actions.isPickingImage = c.picking;
        DesktopToolbarHarness h({para("a", "alpha")}, ZorvEditorPermission::edit, actions);
        h.caret("a", 1);
        h.bar->showMenu(Menu::insert);
        const QStringList menu = h.describeMenu();
        EXPECT_EQ(joined(menu.mid(menu.indexOf(QStringLiteral("插入表格")))), joined(c.tail));
        // Looks at all entries, so a progress mark in a case without picking fails as well.
        bool progress = false;
        for (const ToolbarMenuEntry *e : h.entries())
            progress = progress || e->progress;
        EXPECT_EQ(progress, c.picking);
    }
}

// The image callback is held open halfway to show that the menu closes without it. The video
// callback is then run directly through the actions record, to reach its permission check without
// a menu.
TEST(DefaultDesktopToolbar, HostCallbacksGetAFreshContextAndAreNotAwaited) {
    std::vector<ZorvDefaultDesktopToolbarActionContext> seen;
    bool finished = false;
    // Declared before the harness, as are the list and the flag, so all three outlive the bar that
    // holds the callbacks referring to them.
    QObject signal;
    ZorvDefaultDesktopToolbarActions actions;
    // A coroutine lambda reaches its captures through the closure, which must therefore live until
    // the coroutine ends. The harness keeps its copy of the actions while the callback is
    // suspended, and the signal is sent before the harness goes.
    actions.onInsertImage = [&](ZorvDefaultDesktopToolbarActionContext context) -> QCoro::Task<> {
        seen.push_back(context);
        // Runs on after the menu closed: the toolbar does not wait for it.
        co_await qCoro(&signal, &QObject::objectNameChanged);
        finished = true;
    };
    actions.onInsertVideo = [&](ZorvDefaultDesktopToolbarActionContext context) -> QCoro::Task<> {
        seen.push_back(context);
        co_return;
    };
    // The actions are handed over by copy, so the local record stays usable for the direct calls
    // below.
    DesktopToolbarHarness h({para("a", "alpha")}, ZorvEditorPermission::edit, actions);
    h.caret("a", 1);
    h.bar->showMenu(Menu::insert);
    h.click(h.panel()->row(QStringLiteral("插入图片")));
    EXPECT_EQ(h.bar->openMenu(), Menu::none);
    ASSERT_EQ(seen.size(), 1u);
    // The callback has recorded its context but still waits for the signal, although the menu is
    // already closed.
    EXPECT_FALSE(finished);
    EXPECT_EQ(seen[0].context.data(), h.control("zorv-toolbar-insert"));
    EXPECT_EQ(seen[0].controller, &h.controller);
    EXPECT_EQ(seen[0].toolbarController, &h.toolbar);
    // The object's name is empty until now. Qt emits the signal only when the name really changes,
    // so this must be a new, non-empty value for the coroutine to resume.
    signal.setObjectName(QStringLiteral("done"));
    h.pump();
    EXPECT_TRUE(finished);
    // The record's own gates: nothing runs while the editor may not be changed.
    h.controller.setPermission(ZorvEditorPermission::read);
    EXPECT_FALSE(actions.canInsertVideo(h.toolbar));
    // Called in spite of the refusal above: the function must hold to the permission by itself, so
    // the list stays at one context.
    zorv::fireAndForget(actions.insertVideo(h.bar->actionContext(h.bar)));
    EXPECT_EQ(seen.size(), 1u);
    h.controller.setPermission(ZorvEditorPermission::edit);
    // The same call goes through once editing is allowed again. The bar is passed as the context
    // widget this time, unlike the insert button passed by the menu.
    zorv::fireAndForget(actions.insertVideo(h.bar->actionContext(h.bar)));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].context.data(), h.bar);
}

// Each case goes the whole way: select the text, open the insert menu, press the link entry, fill
// in the form, then read the link back from the toolbar's state.
TEST(DefaultDesktopToolbar, TheLinkFlowGoesThroughTheDialog) {
    // applyEmpty takes the same path as apply below; the separate name only marks the cases in
    // which the field is emptied before applying.
    enum class Act { cancel, apply, applyEmpty };
    struct Case {
        const char *name;
        std::optional<QString> existing;
        Act act;
        QString typed;
        QString entryLabel;
        // nullopt means no link at all, so an emptied field has to remove the link and must not
        // leave an empty address behind.
        std::optional<QString> after;
    };
    const std::vector<Case> cases = {
        {"add then cancel", std::nullopt, Act::cancel, {}, "添加链接", std::nullopt},
        {"add", std::nullopt, Act::apply, "https://a.example", "添加链接", QStringLiteral("https://a.example")},
        {"empty removes", QStringLiteral("https://old.example"), Act::applyEmpty, {}, "编辑链接", std::nullopt},
        {"edit", QStringLiteral("https://old.example"), Act::apply, "https://new.example", "编辑链接",
         QStringLiteral("https://new.example")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextAttributes linked;
        // With no existing link the run carries no address, so one construction serves both the
        // adding and the editing cases.
        linked.url = c.existing;
        DesktopToolbarHarness h({TextBlockNode::paragraph(QStringLiteral("a"),
                                                          InlineList({TextRun::create(QStringLiteral("alpha"), linked)}))});
        h.select("a", 0, "a", 5);
        h.bar->showMenu(Menu::insert);
        // Looked up by key because the label differs between adding and editing; row() is given
        // labels elsewhere.
        ToolbarMenuRow *entry = h.panel()->row(QStringLiteral("zorv-toolbar-insert-link"));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->entry().label, c.entryLabel);
        EXPECT_EQ(entry->entry().checked, c.existing.has_value());
        h.click(entry);
        ASSERT_EQ(h.host().topRouteName(), kLinkEditRouteName);
        auto *form = findWidget<LinkEditForm>(h.window.get());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->field()->text(), c.existing.value_or(QString()));
        // The remove button exists only for a link that is already there; otherwise the pointer is
        // null and must not be used.
        EXPECT_EQ(form->removeButton() != nullptr, c.existing.has_value());
        if (c.act == Act::cancel) {
            h.click(form->cancelButton());
        } else {
            form->field()->setText(c.typed);
            h.click(form->applyButton());
        }
        h.pump();
        // Cancelling and applying must both close the dialog and leave nothing on the overlay
        // host, the menu included.
        EXPECT_FALSE(h.host().canPop());
        EXPECT_EQ(h.toolbar.state().linkUrl, c.after);
    }
}

TEST(DefaultDesktopToolbar, ALinkResultAfterTheToolbarWentIsDropped) {
    DesktopToolbarHarness h({para("a", "alpha")});
    h.select("a", 0, "a", 5);
    h.bar->showMenu(Menu::insert);
    h.click(h.panel()->row(QStringLiteral("zorv-toolbar-insert-link")));
    auto *form = findWidget<LinkEditForm>(h.window.get());
    ASSERT_NE(form, nullptr);
    // Deleted while its dialog is still open. The form is found through the window and is used
    // after the deletion, so it must not depend on the bar being alive.
    delete h.bar;
    h.bar = nullptr;
    form->field()->setText(QStringLiteral("https://late.example"));
    QTest::mouseClick(form->applyButton(), Qt::LeftButton);
    h.pump();
    // The typed address must not reach the text, even though the controller and the selection are
    // both still there to receive it.
    EXPECT_EQ(h.toolbar.state().linkUrl, std::nullopt);
}

TEST(DefaultDesktopToolbar, CustomItemsStandBetweenTheOrderedAndTheBulletList) {
    DesktopToolbarHarness h({para("a", "alpha")});
    EXPECT_TRUE(h.bar->effectiveToolbarItems().empty());
    // The two callbacks add different amounts, so the total tells which of them ran: 1 is z alone,
    // 10 is a alone and 11 is both.
    int pressed = 0;
    h.registry.registerItem({QStringLiteral("z"), QStringLiteral("Zed"), QStringLiteral("puzzle"), 2,
                             [&](ZorvRichTextController &) { ++pressed; }});
    // Registered second with the same number 2, yet expected first in the row, so the order of
    // registration does not settle a tie.
    h.registry.registerItem({QStringLiteral("a"), QStringLiteral("Ay"), QStringLiteral("puzzle"), 2,
                             [&](ZorvRichTextController &) { pressed += 10; }});
    h.pump();
    const QStringList keys = h.bar->controlKeys();
    const int ordered = int(keys.indexOf(QStringLiteral("zorv-toolbar-ordered-list")));
    // Five keys from the ordered list on: a divider stands before the custom items and none
    // between them and the bullet list.
    EXPECT_EQ(joined(keys.mid(ordered, 5)), joined(QStringList({"zorv-toolbar-ordered-list", "divider", "zorv-toolbar-item-a",
                                                 "zorv-toolbar-item-z", "zorv-toolbar-bullet-list"})));
    h.click(h.bar->control(QStringLiteral("zorv-toolbar-item-z")));
    EXPECT_EQ(pressed, 1);
    h.registry.unregisterItem(QStringLiteral("a"));
    h.registry.unregisterItem(QStringLiteral("z"));
    h.pump();
    // Back to the 16 keys of the plain bar, so the divider that came with the custom items has
    // gone too.
    EXPECT_EQ(h.bar->controlKeys().size(), 16);
}

TEST(DefaultDesktopToolbar, StylesDrawTheirFrame) {
    EXPECT_EQ(toString(ZorvDefaultDesktopToolbarUnavailablePolicy::hide),
              QStringLiteral("ZorvDefaultDesktopToolbarUnavailablePolicy.hide"));
    EXPECT_EQ(toString(ZorvDesktopToolbarMode::fixed), QStringLiteral("ZorvDesktopToolbarMode.fixed"));
    EXPECT_EQ(toString(ZorvDesktopToolbarMode::selectionFloating),
              QStringLiteral("ZorvDesktopToolbarMode.selectionFloating"));
    struct Case {
        ZorvDefaultDesktopToolbarStyle style;
        int height;
        bool border;
        bool background;
    };
    ZorvDefaultDesktopToolbarStyle filled = ZorvDefaultDesktopToolbarStyle::standard();
    filled.showBackground = true;
    // The heights add up from the 34-high row: padding of 6 above and below gives 46, the bottom
    // border adds 1 for 47, and the note bar has no vertical padding. A background adds nothing.
    const std::vector<Case> cases = {
        {ZorvDefaultDesktopToolbarStyle::standard(), 46, false, false},
        {ZorvDefaultDesktopToolbarStyle::withBottomBorder(), 47, true, false},
        {ZorvDefaultDesktopToolbarStyle::noteBar(), 34, false, false},
        {filled, 46, false, true},
    };
    for (const Case &c : cases) {
        ToolbarHarness h({para("a", "alpha")});
        ZorvDefaultDesktopToolbar::Configuration config;
        config.controller = &h.controller;
        config.toolbarController = &h.toolbar;
        config.style = c.style;
        // Built without a parent and declared after the harness, so it is destroyed first, while
        // the controllers it points at still exist. The registry is left unset here.
        ZorvDefaultDesktopToolbar bar(config);
        bar.resize(bar.sizeHint());
        EXPECT_EQ(bar.sizeHint().height(), c.height);
        QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
        // Starting from full transparency, a pixel's alpha shows whether the bar painted there.
        image.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps the widget's ordinary window background
        // out of the picture, which would otherwise make each sampled pixel opaque.
        bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Two samples tell the frame's parts apart. The bottom pixel is painted by a border or a
        // background, the one near the top by a background alone, so the bordered style colours
        // the first and not the second.
        const QRgb bottom = image.pixel(image.width() - 2, image.height() - 1);
        const QRgb corner = image.pixel(image.width() - 2, 1);
        EXPECT_EQ(qAlpha(bottom) > 0, c.border || c.background);
        if (c.border) {
            EXPECT_EQ(QColor::fromRgba(bottom), *EditorTheme::light().outlineVariant);
        }
        EXPECT_EQ(qAlpha(corner) > 0, c.background);
    }
}

TEST(DefaultDesktopToolbar, TheBootstrapBuildsItOverItsControllers) {
    ZorvEditorConfiguration without;
    auto plain = ZorvEditorBootstrap::create(without);
    // Written out in place of EXPECT_THROW because the message is compared as well. The failure
    // line is reached only when nothing was thrown.
    try {
        plain->buildDefaultDesktopToolbar({}, ZorvDefaultDesktopToolbarStyle::standard());
        ADD_FAILURE() << "no state error";
    } catch (const ZorvStateError &error) {
        EXPECT_STREQ(error.what(),
                     "ZorvEditorBootstrap.buildDefaultDesktopToolbar requires ZorvEditorConfiguration.enableToolbar=true. "
                     "This bootstrap was created with enableToolbar=false, so no ToolbarController is available.");
    }
    ZorvEditorConfiguration with;
    with.enableToolbar = true;
    auto b = ZorvEditorBootstrap::create(with);
    // The builder returns a widget without a parent, so the caller has to take ownership.
    std::unique_ptr<ZorvDefaultDesktopToolbar> bar(
        b->buildDefaultDesktopToolbar({}, ZorvDefaultDesktopToolbarStyle::withBottomBorder()));
    // Addresses are compared, not contents: the bar must act on the bootstrap's own controllers
    // and registry, or its presses would change something the editor does not show.
    EXPECT_EQ(bar->configuration().controller, &b->controller());
    EXPECT_EQ(bar->configuration().toolbarController, b->toolbarController());
    EXPECT_EQ(bar->configuration().registry, &b->toolbarItems());
    EXPECT_TRUE(bar->configuration().items.empty());
    EXPECT_TRUE(bar->configuration().showsCustomItems);
    EXPECT_TRUE(bar->configuration().style.showBottomBorder);
    // The call returns a function that makes the widget, so nothing is built until it is invoked.
    // The dark theme given here must show up in the configuration of the widget made later.
    const std::function<QWidget *()> builder = b->selectionToolbarBuilder({}, EditorTheme::dark());
    std::unique_ptr<QWidget> floating(builder());
    auto *card = dynamic_cast<ZorvDefaultDesktopToolbar *>(floating.get());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->configuration().theme.isDark);
    EXPECT_EQ(card->configuration().style.padding, QMarginsF(8, 6, 8, 6));
    // Both toolbars go before the bootstrap is disposed, because their configurations point at
    // controllers that belong to it.
    bar.reset();
    floating.reset();
    b->dispose();
}
