// The right-click menu as data (built-in items by context, merging the host's entries,
// running an item) and the touch text toolbars, whose failing callbacks stay silent.
#include "zorv_richtext/widgets/editor_context_menu.h"
#include "zorv_richtext/widgets/slash_menu_overlay.h"

#include "widgets/popup/editor_popup_menu_kit.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zorv::richtext;

namespace {

using A = ZorvEditorContextMenuDefaultAction;

// Throws when the index is past the end or the entry is a divider, so a wrong menu layout fails
// the test rather than reading the wrong kind of entry. The reference points into the vector,
// which must outlive it.
const ZorvEditorContextMenuItem &itemAt(const std::vector<ZorvEditorContextMenuEntry> &entries, size_t i) {
    return std::get<ZorvEditorContextMenuItem>(entries.at(i));
}

// Both ends lie in block "a" at offsets 1 and 4, so the selection is not collapsed. That is what
// separates it from the collapsed caret cases below.
DocumentSelection range() {
    return DocumentSelection{DocumentPosition::text("a", 0, 1), DocumentPosition::text("a", 0, 4)};
}

// qWait keeps the event loop running while it waits, so timers fire and suspended coroutines
// resume. A plain sleep would leave them stuck.
void waitMs(int ms) {
    QTest::qWait(ms);
}

// The task is handed back to the caller at the first co_await, and the exception comes about 5 ms
// later from the event loop. The timer is a local of the coroutine, so it lives on across the
// suspension.
QCoro::Task<> failingLater() {
    QTimer timer;
    timer.start(5);
    co_await timer;
    throw std::runtime_error("broken");
}

} // namespace

TEST(EditorContextMenu, BuiltInItemsTable) {
    struct Row {
        A action;
        const char *id, *label, *icon;
        // nullopt stands for an item without a shortcut, which the comparison below keeps apart
        // from an empty string.
        std::optional<QString> shortcut;
    };
    // The rows follow the numeric order of the enum, not the order shown in the menu. A new action
    // needs its row at the index equal to its value.
    const Row rows[] = {
        {A::copy, "zorv.default.copy", "复制", "content_copy", "Cmd+C"},
        {A::cut, "zorv.default.cut", "剪切", "content_cut", "Cmd+X"},
        {A::paste, "zorv.default.paste", "粘贴", "content_paste", "Cmd+V"},
        {A::delete_, "zorv.default.delete", "删除", "delete_outline", std::nullopt},
        {A::selectAll, "zorv.default.select-all", "全选", "select_all", "Cmd+A"},
        {A::insertParagraph, "zorv.default.insert-paragraph", "插入段落", "notes", std::nullopt},
        {A::insertHeading, "zorv.default.insert-heading", "插入标题", "title", std::nullopt},
        {A::insertQuote, "zorv.default.insert-quote", "插入引用", "format_quote", std::nullopt},
        {A::insertCodeBlock, "zorv.default.insert-code-block", "插入代码块", "code", std::nullopt},
        {A::insertDivider, "zorv.default.insert-divider", "插入分割线", "horizontal_rule", std::nullopt},
        {A::insertTable, "zorv.default.insert-table", "插入表格", "table_chart_outlined", std::nullopt},
        {A::insertImage, "zorv.default.insert-image", "插入图片块", "image_outlined", std::nullopt},
        {A::insertVideo, "zorv.default.insert-video", "插入视频块", "smart_display_outlined", std::nullopt},
        {A::insertFile, "zorv.default.insert-file", "插入文件块", "attach_file", std::nullopt},
        {A::insertFormula, "zorv.default.insert-formula", "插入公式", "functions", std::nullopt},
        {A::insertCallout, "zorv.default.insert-callout", "插入提示块", "info_outline", std::nullopt},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row &r = rows[i];
        // Pins the enum values to 0, 1, 2 and so on: delete_ must be 3 and insertCallout 15. The
        // icon test at the end casts integers back to actions and needs this range to have no
        // gaps.
        EXPECT_EQ(int(r.action), int(i)) << r.id;
        const ZorvEditorContextMenuDefaultInfo info = contextMenuDefaultInfo(r.action);
        EXPECT_EQ(info.id, QString::fromUtf8(r.id));
        EXPECT_EQ(info.label, QString::fromUtf8(r.label)) << r.id;
        EXPECT_EQ(info.icon, QString::fromUtf8(r.icon)) << r.id;
        EXPECT_EQ(info.shortcut, r.shortcut) << r.id;
    }
}

TEST(EditorContextMenu, EnabledRulesByContext) {
    std::vector<A> ran;
    // Records the action it is given, so the test can tell which item ran and that building the
    // entries runs none.
    auto run = [&](A action, const ZorvEditorContextMenuContext &) -> QCoro::Task<> {
        ran.push_back(action);
        co_return;
    };
    struct Case {
        const char *name;
        ZorvEditorContextMenuContext context;
        bool copy, cut, paste, del, selectAll, inserts;
    };
    // Copy needs a range, cut and delete need a range and an editable context, and paste and the
    // inserts need only the latter. Select all stays enabled throughout, and a missing selection
    // gives the same result as a caret.
    const Case cases[] = {
        {"collapsed caret, editable", {DocumentSelection::collapsed(DocumentPosition::text("a", 0, 1)), true},
         false, false, true, false, true, true},
        {"range, editable", {range(), true}, true, true, true, true, true, true},
        {"range, read-only", {range(), false}, true, false, false, false, true, false},
        {"caret, read-only", {DocumentSelection::collapsed(DocumentPosition::text("a", 0, 1)), false},
         false, false, false, false, true, false},
        {"no selection", {std::nullopt, true}, false, false, true, false, true, true},
    };
    for (const Case &c : cases) {
        const auto entries = buildDefaultContextMenuEntries(c.context, run);
        // 16 actions plus one divider make 17 entries. This is an ASSERT because the checks below
        // index into the list.
        ASSERT_EQ(entries.size(), 17u) << c.name;
        // Indexes 0 to 4 hold the editing items, 5 the divider, and 6 to 16 the eleven inserts.
        EXPECT_TRUE(std::holds_alternative<ZorvEditorContextMenuDivider>(entries[5])) << c.name;
        EXPECT_EQ(itemAt(entries, 0).enabled, c.copy) << c.name;
        EXPECT_EQ(itemAt(entries, 1).enabled, c.cut) << c.name;
        EXPECT_EQ(itemAt(entries, 2).enabled, c.paste) << c.name;
        EXPECT_EQ(itemAt(entries, 3).enabled, c.del) << c.name;
        EXPECT_TRUE(itemAt(entries, 3).destructive);
        EXPECT_EQ(itemAt(entries, 4).enabled, c.selectAll) << c.name;
        // Starts at 6 because itemAt would throw on the divider at 5.
        for (size_t i = 6; i < entries.size(); ++i)
            EXPECT_EQ(itemAt(entries, i).enabled, c.inserts) << c.name << " " << i;
    }
    // Menu order lists the formula before image, video and file.
    const auto entries = buildDefaultContextMenuEntries({range(), true}, run);
    std::vector<A> order;
    for (const auto &entry : entries)
        if (const auto *item = std::get_if<ZorvEditorContextMenuItem>(&entry))
            order.push_back(*item->defaultAction);
    // The menu order is not the enum order: insertFormula has value 14 but stands right after
    // insertTable, at entry index 12. An entry's index therefore can't be cast to an action.
    EXPECT_EQ(order, (std::vector<A>{A::copy, A::cut, A::paste, A::delete_, A::selectAll, A::insertParagraph,
                                     A::insertHeading, A::insertQuote, A::insertCodeBlock, A::insertDivider,
                                     A::insertTable, A::insertFormula, A::insertImage, A::insertVideo, A::insertFile,
                                     A::insertCallout}));
    QCoro::waitFor(itemAt(entries, 0).invoke({range(), true}));
    // One element proves two things: invoke passes the item's own action to the callback, and none
    // of the earlier builds called it.
    EXPECT_EQ(ran, std::vector<A>{A::copy});
}

TEST(EditorContextMenu, InvokeOnADisabledItemRunsNothingAndCompletes) {
    int runs = 0;
    ZorvEditorContextMenuItem item;
    item.id = QStringLiteral("host.own");
    item.action = [&](const ZorvEditorContextMenuContext &) -> QCoro::Task<> {
        ++runs;
        co_return;
    };
    item.enabled = false;
    QCoro::Task<> task = item.invoke({});
    // Checked before waitFor, so the task must already be complete when invoke returns, without
    // help from the event loop.
    EXPECT_TRUE(task.isReady());
    QCoro::waitFor(std::move(task));
    EXPECT_EQ(runs, 0);
    // Only the flag changes between the two calls, so the missing first run can only be due to it.
    item.enabled = true;
    QCoro::waitFor(item.invoke({}));
    EXPECT_EQ(runs, 1);
}

TEST(EditorContextMenu, ResolveEntriesAppendsOwnEntriesToANewList) {
    // The run callback is left empty, which is fine here because the entries are only compared and
    // never invoked.
    const auto defaults = buildDefaultContextMenuEntries({range(), true}, {});
    ZorvEditorContextMenuConfiguration none;
    const auto same = none.resolveEntries(defaults);
    ASSERT_EQ(same.size(), defaults.size());
    EXPECT_NE(same.data(), defaults.data()) << "a new list";
    // index() compares just the kind of entry, item or divider, at each place.
    for (size_t i = 0; i < same.size(); ++i)
        EXPECT_EQ(same[i].index(), defaults[i].index());

    ZorvEditorContextMenuConfiguration own;
    ZorvEditorContextMenuItem extra;
    extra.id = QStringLiteral("host.extra");
    // The host supplies its own divider. With 17 defaults the merged list has 19 entries, the
    // divider at 17 and the extra item at 18.
    own.entries = {ZorvEditorContextMenuDivider{}, extra};
    const auto merged = own.resolveEntries(defaults);
    ASSERT_EQ(merged.size(), defaults.size() + 2);
    EXPECT_EQ(itemAt(merged, 0).id, QStringLiteral("zorv.default.copy"));
    EXPECT_TRUE(std::holds_alternative<ZorvEditorContextMenuDivider>(merged[defaults.size()]));
    EXPECT_EQ(itemAt(merged, defaults.size() + 1).id, QStringLiteral("host.extra"));
    EXPECT_EQ(defaults.size(), 17u) << "the given list is unchanged";
}

TEST(MobileTextToolbars, ButtonsKeysAndEnabledStates) {
    struct Case {
        const char *name;
        bool canEdit, canPaste, canSearch;
        std::vector<bool> selection; // select-all, cut, copy, paste, search
        std::vector<bool> caret;     // caret-select-all, caret-select, caret-paste
    };
    // The "no paste" row keeps editing on and pasting off, which shows that cut follows canEdit
    // while paste follows canPaste. Select all and copy stay enabled even with all three flags
    // false.
    const Case cases[] = {
        {"editable", true, true, true, {true, true, true, true, true}, {true, true, true}},
        {"read-only", false, false, false, {true, false, true, false, false}, {true, true, false}},
        {"no paste", true, false, true, {true, true, true, false, true}, {true, true, false}},
    };
    for (const Case &c : cases) {
        ZorvMobileSelectionToolbar selection({c.canEdit, c.canPaste, c.canSearch, {}, {}, {}, {}, {}});
        EXPECT_EQ(selection.buttonIds(), QStringList({"select-all", "cut", "copy", "paste", "search"}));
        const QStringList labels = {"全选", "剪切", "复制", "粘贴", "搜索"};
        for (int i = 0; i < 5; ++i) {
            QAbstractButton *b = selection.button(selection.buttonIds()[i]);
            EXPECT_EQ(b->isEnabled(), c.selection[size_t(i)]) << c.name << " " << i;
            EXPECT_EQ(b->text(), labels[i]);
            EXPECT_GE(b->minimumWidth(), 48);
            EXPECT_GE(b->minimumHeight(), 48);
        }
        ZorvMobileCaretToolbar caret({c.canEdit, c.canPaste, {}, {}, {}});
        EXPECT_EQ(caret.buttonIds(), QStringList({"caret-select-all", "caret-select", "caret-paste"}));
        // The caret toolbar's buttons carry the same object name prefix as the selection
        // toolbar's, so a lookup by name has to use it for both.
        ASSERT_NE(caret.findChild<QAbstractButton *>(QStringLiteral("zorv.mobile-selection-toolbar.caret-paste")),
                  nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(caret.button(caret.buttonIds()[i])->isEnabled(), c.caret[size_t(i)]) << c.name << " " << i;
    }
}

TEST(MobileTextToolbars, AsHighAsTheButtonsAndScrollingSidewaysWhenTooNarrow) {
    ZorvMobileSelectionToolbar wide({true, true, true, {}, {}, {}, {}, {}});
    wide.adjustSize();
    wide.show();
    QCoreApplication::processEvents();
    const int buttonHeight = wide.button(QStringLiteral("copy"))->height();
    EXPECT_GE(buttonHeight, 48);
    // With buttons 48 high the toolbar must be exactly 52.
    EXPECT_EQ(wide.height(), buttonHeight + 2 * 2) << "inset 2 above and below, no room kept for a scroll bar";
    QAbstractButton *search = wide.button(QStringLiteral("search"));
    // Maps the right edge of the last button into the toolbar and asks for at least 4 pixels after
    // it: in a toolbar 300 wide the edge may be at 296 at most.
    EXPECT_LE(search->mapTo(&wide, QPoint(search->width(), 0)).x(), wide.width() - 4) << "every button shows";

    // Too narrow: the row keeps its height and its buttons, and scrolls to show the last one.
    ZorvMobileSelectionToolbar narrow({true, true, true, {}, {}, {}, {}, {}});
    // Only the width is forced. The height comes from the size hint, so the check below also
    // proves that the hint doesn't grow when the row has to scroll.
    narrow.resize(160, narrow.sizeHint().height());
    narrow.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(narrow.height(), buttonHeight + 2 * 2);
    auto *scroll = narrow.findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    QAbstractButton *last = narrow.button(QStringLiteral("search"));
    EXPECT_EQ(last->height(), buttonHeight);
    scroll->ensureWidgetVisible(last, 0, 0);
    QCoreApplication::processEvents();
    const QPoint end = last->mapTo(scroll->viewport(), QPoint(last->width(), 0));
    EXPECT_LE(end.x(), scroll->viewport()->width());
    // Without this the edge check above would also pass if the whole row had fitted and nothing
    // had scrolled.
    EXPECT_GT(scroll->horizontalScrollBar()->value(), 0);
}

TEST(MobileTextToolbars, FailingCallbacksLeaveTheToolbarWorking) {
    int copies = 0, selects = 0;
    ZorvMobileSelectionToolbar::Options options;
    options.canEdit = options.canPaste = options.canSearch = true;
    // The three failures differ: cut throws before any task exists, paste returns a task that
    // fails later, and search throws an int, which a handler for std::exception alone would not
    // catch.
    options.onCut = []() -> std::optional<QCoro::Task<>> { throw std::runtime_error("cut failed"); };
    options.onPaste = []() -> std::optional<QCoro::Task<>> { return failingLater(); };
    options.onSearch = []() -> std::optional<QCoro::Task<>> { throw 42; };
    // Returning nullopt means the work is already done and there is no task to follow.
    options.onCopy = [&]() -> std::optional<QCoro::Task<>> {
        ++copies;
        return std::nullopt;
    };
    options.onSelectAll = [&]() -> std::optional<QCoro::Task<>> {
        ++selects;
        return std::nullopt;
    };
    ZorvMobileSelectionToolbar toolbar(options);
    toolbar.show();
    // The working buttons are clicked after failing ones, and paste and cut are clicked again
    // after their first failure. Copy appears twice and select-all once, which gives the counts
    // expected below.
    for (const char *id : {"cut", "paste", "search", "copy", "paste", "select-all", "cut", "copy"})
        QTest::mouseClick(toolbar.button(QString::fromLatin1(id)), Qt::LeftButton);
    // Must stay well above the 5 ms timer in failingLater, or the checks would run before the late
    // failures arrive.
    waitMs(60); // the failing tasks finish meanwhile
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(selects, 1);
    EXPECT_TRUE(toolbar.isVisible());
    EXPECT_TRUE(toolbar.button(QStringLiteral("paste"))->isEnabled());
}

TEST(EditorContextMenu, EveryPanelIconIsInTheIconResource) {
    QStringList names = {"account_tree_outlined", "unfold_less", "unfold_more", "chevron_right", "expand_more",
                         "keyboard_arrow_up", "keyboard_arrow_down", "text_fields_outlined", "text_fields", "subject",
                         "short_text", "close", "search", "search_off"};
    // Relies on insertCallout being the last action; one added after it would go unchecked here.
    for (int i = 0; i <= int(A::insertCallout); ++i) {
        const QString icon = contextMenuDefaultInfo(A(i)).icon;
        // The set names the outlined info icon "info_outlined".
        names << (icon == QStringLiteral("info_outline") ? QStringLiteral("info_outlined") : icon);
    }
    for (const char *slash : {"title", "list", "check_box", "format_quote", "code", "table_chart", "image", "video", "x"})
        names << slashMenuIconFor(QString::fromLatin1(slash));
    // EXPECT rather than ASSERT lets one run report each missing icon by name.
    for (const QString &name : names)
        EXPECT_FALSE(renderMaterialIcon(name, 16, Qt::black).isNull()) << name.toStdString();
}
