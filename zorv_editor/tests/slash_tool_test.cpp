// The slash menu over a real laid-out editor with typed text: filtering, where it opens,
// the highlight and its scroll, closing, the actions, and which Enter presses it takes.
#include "editor_fixture.h"

#include "zorv_editor/editor/zov_popup_tool.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// A host that records the dialogs asked for.
struct SlashToolHost : EditHost {
    int formulas = 0;
    int links = 0;
    int tables = 0;
    void requestRebuild() override {}
    void requestFocus() override {}
    // The dialog requests are counted and their callbacks never called, so no link, formula or
    // table reaches the note.
    void askLink(const LinkDialog &, std::function<void(std::optional<LinkInput>)>) override { ++links; }
    void askFormula(std::function<void(std::optional<QString>)>) override { ++formulas; }
    void askTableSize(std::function<void(std::optional<TableSizeInput>)>) override { ++tables; }
    std::unique_ptr<EditProgress> showProgress() override { return nullptr; }
    void confirmOpenLink(const QUrl &, std::function<void(bool)>) override {}
    void openUrl(const QUrl &) override {}
    void showToast(const QString &) override {}
};

// One character per call, so the tool refreshes its filter after each one as in real typing.
void slashType(EditorFixture &f, const QString &text) {
    for (const QChar c : text)
        f.type(QString(c));
}

// A closed tool gives an empty list, which is how the cases below express that nothing matches.
std::vector<QString> shownTitles(EditorFixture &f) {
    std::vector<QString> titles;
    if (!f.c().slashTool().isOpen())
        return titles;
    for (const ToolAction &a : f.c().slashTool().shownActions())
        titles.push_back(a.title);
    return titles;
}

const std::string kSlashEmpty = R"([{"type":"text","level":0,"text":""}])";

// An editor whose slash menu a view presents (the keys go to it only then).
struct SlashFixture : EditorFixture {
    explicit SlashFixture(const std::string &note = kSlashEmpty) : EditorFixture(note) {
        // An empty function is enough: the tool takes keys once something is set to present its
        // menu. The last test leaves it unset and gets the opposite result.
        c().slashTool().present = [](const ZovPopupToolMenu &) {};
    }
};

} // namespace

TEST(SlashTool, TheFilterIsTheTextAfterTheLastSlash) {
    const std::vector<QString> headings = {QStringLiteral("标题一"), QStringLiteral("标题二"), QStringLiteral("标题三"),
                                           QStringLiteral("标题四"), QStringLiteral("标题五"), QStringLiteral("标题六")};
    struct Case {
        const char *typed;
        std::vector<QString> shown;
    };
    const Case cases[] = {
        {"/bt", headings},
        {"/H1", {QStringLiteral("标题一")}},
        {"/标题", headings},
        {"/z", {}},
        // "wxlb" and "fengexian" hold an x.
        {"/x", {QStringLiteral("无序列表"), QStringLiteral("分割线")}},
        {"a/b c", {}},
        {"/li", {QStringLiteral("无序列表"), QStringLiteral("任务列表"), QStringLiteral("链接"), QStringLiteral("分割线")}},
        {"/gs", {QStringLiteral("公式")}},
        {"src/link", {QStringLiteral("链接")}},
    };
    for (const Case &c : cases) {
        SlashFixture f;
        f.caret(0, 0);
        slashType(f, QString::fromUtf8(c.typed));
        EXPECT_EQ(shownTitles(f), c.shown) << c.typed;
    }
    SlashFixture f;
    f.caret(0, 0);
    slashType(f, QStringLiteral("/"));
    // Asserted because the checks below index up to 13.
    ASSERT_EQ(f.c().slashTool().shownActions().size(), 14u);
    EXPECT_EQ(f.c().slashTool().highlightedIndex(), 0);
    EXPECT_EQ(f.c().slashTool().shownActions()[13].title, QStringLiteral("分割线"));
    EXPECT_FALSE(f.c().slashTool().shownActions()[13].shortcutHint);
    EXPECT_EQ(f.c().slashTool().shownActions()[11].shortcutHint, QStringLiteral("Ctrl + Alt + K"));
    // Backspace over the slash closes it on the same refresh.
    f.c().deleteKey(true);
    EXPECT_FALSE(f.c().slashTool().isOpen());
}

TEST(SlashTool, OpensOnlyInTextBlocks) {
    // The code block and the table hold a slash too, so it is the kind of block that keeps the
    // menu shut there and not the lack of a slash.
    const std::string note =
        R"([{"type":"code","level":0,"code":"a/b","language":""},)"
        R"({"type":"image","level":0,"id":"a1","file":"","width":640,"height":480,"showWidth":null,"showHeight":null},)"
        R"({"type":"table","level":0,"rows":[[{"type":"text","level":0,"text":"/x"}]]},{"type":"text","level":0,"text":"/x"}])";
    struct Case {
        int block, offset;
        bool opens;
    };
    for (const Case &c : {Case{0, 3, false}, Case{1, 1, false}, Case{2, 1, false}, Case{3, 2, true}}) {
        SlashFixture f(note);
        f.caret(c.block, c.offset);
        // Asked for directly, so the result depends on the caret's block alone and not on typing.
        f.c().slashTool().show(true);
        EXPECT_EQ(f.c().slashTool().isOpen(), c.opens) << c.block;
    }
}

TEST(SlashTool, TheHighlightWrapsAndScrollsTheList) {
    SlashFixture f;
    f.caret(0, 0);
    slashType(f, QStringLiteral("/"));
    ZovPopupTool &tool = f.c().slashTool();
    std::vector<ZovPopupToolMenu> presented;
    // Set after the slash was typed, so the first menu recorded is the one that Up causes. The
    // menus are stored as copies and can be read after later changes.
    tool.present = [&](const ZovPopupToolMenu &menu) { presented.push_back(menu); };
    f.c().toUp();
    EXPECT_EQ(tool.highlightedIndex(), 13);
    f.c().toDown();
    EXPECT_EQ(tool.highlightedIndex(), 0);
    ASSERT_FALSE(presented.empty());
    EXPECT_EQ(presented.back().highlightedIndex, 0);
    EXPECT_EQ(presented.back().actions.size(), 14u);
    struct Case {
        int index;
        double scroll;
    };
    // The expected offsets fit (index + 1) × 36 + 8 − 240, never below zero: row 5 gives −16 and
    // so 0, row 6 gives 20 and row 13 gives 272.
    for (const Case c : {Case{0, 0}, Case{5, 0}, Case{6, 20}, Case{13, 272}})
        EXPECT_DOUBLE_EQ(ZovPopupTool::scrollOffsetFor(c.index), c.scroll) << c.index;
    for (int i = 0; i < 6; ++i)
        f.c().toDown();
    EXPECT_DOUBLE_EQ(presented.back().scrollOffset, 20);
    // The anchor is the slash's caret rectangle in the view.
    EXPECT_GE(presented.back().anchor.height(), 1);
    // The slash is the block's first character, so its rectangle begins at the left edge.
    EXPECT_NEAR(presented.back().anchor.left(), 0, 2);
}

// An open menu does not own Enter by itself. With "w/o" the filter "o" matches something, yet it
// begins neither the highlighted title nor one of its key words, so the line breaks. With "a/x"
// the highlight goes 0, 1, 0 and ends where it began, but it was moved and so Enter runs the
// action.
TEST(SlashTool, EnterRunsTheMenuOnlyWhenTheFilterNamesTheActionOrTheHighlightMoved) {
    struct Case {
        const char *typed;
        int downs;
        int expectedBlocks;
        QString firstText;
        int level;
        const char *itemType;
    };
    const Case cases[] = {
        // Slashes inside words: the line breaks, nothing typed is lost.
        {"w/o", 0, 2, QStringLiteral("w/o"), 0, "text"},
        {"and/or", 0, 2, QStringLiteral("and/or"), 0, "text"},
        {"src/", 0, 2, QStringLiteral("src/"), 0, "text"},
        // The filter begins the highlighted action's title or a key word.
        {"/bt", 0, 1, QString(), 1, "text"},
        {"/h2", 0, 1, QString(), 2, "text"},
        {"/标题", 0, 1, QString(), 1, "text"},
        {"x/bt", 0, 1, QStringLiteral("x"), 1, "text"},
        // The highlight was moved: Enter runs it ("/" Down: 标题二).
        {"/", 1, 1, QString(), 2, "text"},
        // Two of two shown: Down twice wraps back to 无序列表.
        {"a/x", 2, 1, QStringLiteral("a"), 0, "li"},
    };
    for (const Case &c : cases) {
        SlashFixture f;
        f.caret(0, 0);
        slashType(f, QString::fromUtf8(c.typed));
        // The menu is open in every case, so the outcomes differ only by what Enter decides.
        ASSERT_TRUE(f.c().slashTool().isOpen()) << c.typed;
        for (int i = 0; i < c.downs; ++i)
            f.c().toDown();
        f.c().enter();
        f.runFrame();
        EXPECT_FALSE(f.c().slashTool().isOpen()) << c.typed;
        // Two blocks mean that Enter broke the line, one that it ran the action.
        EXPECT_EQ(f.count(), c.expectedBlocks) << c.typed;
        EXPECT_EQ(f.text(0), c.firstText) << c.typed;
        EXPECT_EQ(f.map(0)->get(QStringLiteral("level")).toInt(), c.level) << c.typed;
        // A plain text block may have no itemType at all, which counts as "text" here.
        const auto itemType = f.map(0)->get(QStringLiteral("itemType"));
        EXPECT_EQ(itemType.isString() ? itemType.toString() : QStringLiteral("text"), QString::fromUtf8(c.itemType)) << c.typed;
    }
}

TEST(SlashTool, ActionsDeleteTheSlashFirst) {
    SlashFixture f;
    SlashToolHost host;
    f.c().viewContext.host = &host;
    f.caret(0, 0);
    slashType(f, QStringLiteral("x/bt"));
    // The six headings, so index 1 is the second one, level 2.
    ASSERT_EQ(f.c().slashTool().shownActions().size(), 6u);
    f.c().slashTool().runAction(1);
    f.runFrame();
    EXPECT_EQ(f.text(0), QStringLiteral("x"));
    EXPECT_EQ(f.map(0)->get(QStringLiteral("level")).toInt(), 2);
    slashType(f, QStringLiteral("/bt"));
    // The block is already a level 2 heading, and the same action turns it back into plain text,
    // level 0.
    f.c().slashTool().runAction(1);
    f.runFrame();
    EXPECT_EQ(f.text(0), QStringLiteral("x"));
    EXPECT_EQ(f.map(0)->get(QStringLiteral("level")).toInt(), 0);
    // The formula: the slash and filter go at once, the dialog one frame later.
    slashType(f, QStringLiteral("/公式"));
    ASSERT_EQ(shownTitles(f), std::vector<QString>{QStringLiteral("公式")});
    f.c().slashTool().runAction(0);
    // No frame has run since the action, so the text is already cleared while the host has not
    // been asked yet.
    EXPECT_EQ(f.text(0), QStringLiteral("x"));
    EXPECT_EQ(host.formulas, 0);
    f.runFrame();
    EXPECT_EQ(host.formulas, 1);
    // Link and table ask their dialogs; the divider goes in at the caret.
    slashType(f, QStringLiteral("/lj"));
    f.c().slashTool().runAction(0);
    // Unlike the formula, the link and the table reach the host within the call, with no frame in
    // between.
    EXPECT_EQ(host.links, 1);
    slashType(f, QStringLiteral("/biaoge"));
    f.c().slashTool().runAction(0);
    EXPECT_EQ(host.tables, 1);
    slashType(f, QStringLiteral("/fgx"));
    f.c().slashTool().runAction(0);
    f.runFrame();
    EXPECT_EQ(f.text(0), QStringLiteral("x"));
    // Only the presence of a line block matters, not its index, so all blocks are searched.
    bool hasLine = false;
    for (int i = 0; i < f.count(); ++i)
        hasLine = hasLine || f.kind(i) == QStringLiteral("line");
    EXPECT_TRUE(hasLine) << f.stored();
    // A press outside the menu closed it: the next typed character opens it again.
    f.caret(0, 1);
    // The caret was set behind the "x" first, since inserting the divider may have moved it.
    slashType(f, QStringLiteral("/y"));
    EXPECT_TRUE(f.c().slashTool().isOpen());
    // Stands for the view reporting that its menu was dismissed. The text keeps "/y", so the next
    // "y" makes the filter "yy", which matches 引用.
    f.c().slashTool().onClosed();
    EXPECT_FALSE(f.c().slashTool().isOpen());
    slashType(f, QStringLiteral("y"));
    EXPECT_EQ(shownTitles(f), std::vector<QString>{QStringLiteral("引用")});
    // The host is declared after the fixture and destroyed before it, so the pointer is cleared
    // while both still exist.
    f.c().viewContext.host = nullptr;
}

// Uses the plain fixture, where nothing presents the menu. The tool still opens and filters, but
// Enter splits the block and "/bt" stays as typed, while the same keys make a level 1 heading when
// a view is there.
TEST(SlashTool, WithoutAViewShowingTheMenuKeysStayWithTheEditor) {
    EditorFixture f(kSlashEmpty);
    f.caret(0, 0);
    slashType(f, QStringLiteral("/bt"));
    EXPECT_TRUE(f.c().slashTool().isOpen());
    f.c().enter();
    f.runFrame();
    EXPECT_EQ(f.count(), 2);
    EXPECT_EQ(f.text(0), QStringLiteral("/bt"));
    EXPECT_EQ(f.map(0)->get(QStringLiteral("level")).toInt(), 0);
}
