// The phone note detail's app bar, action menu and sheets on a real space: the rows by note
// kind, the board's PNG through a replaced save dialog, the pages and routes the menu opens,
// task creation with "打开任务", the drawboard title sheet and the tag picker.
#include "mobile_note_detail_fixture.h"

#include "parts/tags/tag_popup_controller.h"
#include "features/note/mobile/detail/mobile_note_detail_sheets.h"
#include "features/note/mobile/history/note_history_pages.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "parts/editor/base/note_title_controller.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace zorv;
using namespace zorv::mobilenotedetailtest;

namespace {

// A board with one visible layer and one stroked rectangle from (20, 20) to (220, 120), so 200
// wide and 100 high. It gives the export something to draw. The two raw strings are adjacent
// literals and join into one JSON text.
QString detailMenuBoard() {
    return QStringLiteral(
        R"({"schemaVersion":"2.0","layers":[{"id":"default","name":"Layer 1","visible":true,"locked":false,"opacity":1.0,"blendMode":"srcOver"}],"elements":[)"
        R"({"id":"r1","type":"rect","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"rect":{"left":20,"top":20,"right":220,"bottom":120},"style":{"color":4280391411,"strokeWidth":3.0,"opacity":1.0,"paintingStyle":"stroke"}}]})");
}

// Adds helpers for boards and action sheets. They poll for a sheet instead of waiting for the task
// that shows it, because the tests must act while the sheet is open.
class MobileNoteDetailMenuTest : public MobileNoteDetailTest {
protected:
    // Loading has two stages here: openDetail waits for the note, then this waits for the board's
    // own document and canvas. Passing nullopt as content makes a board with nothing stored. The
    // id is kept in noteId so that tests can read the record later.
    MobileNoteDetailView *openBoard(const QString &title, const std::optional<QString> &content) {
        const ZorvNote n = addNote(title, std::nullopt, {}, QStringLiteral("drawboard"), content);
        noteId = n.uuid;
        MobileNoteDetailView *view = openDetail(n.uuid);
        // The wait reads this pointer repeatedly, so it must turn null if the controller is
        // destroyed meanwhile.
        QPointer<ZorvDrawContentController> draw = controller()->drawContentController();
        test::waitUntil([&] { return draw && draw->canvasController() && !draw->isDocumentLoading(); });
        window->settle();
        return view;
    }
    QStringList menuRows(MobileNoteDetailView *view) {
        // Started without waiting for its task, so the rows are read while the sheet is still up.
        // The sheet stays open on return; the caller closes it with dismissSheet or chooses a row.
        fireAndForget(view->showContentActionSheet());
        test::waitUntil([&] { return openSheet() != nullptr; });
        window->settle();
        return rowLabels(openSheet());
    }
    void dismissSheet() {
        // With no sheet open this does nothing, and the wait below ends at once.
        if (MobileActionSheetCard *sheet = openSheet())
            closeDesktopDialog(sheet);
        test::waitUntil([&] { return openSheet() == nullptr; });
        window->settle();
    }
    // A row that opens a second sheet, then a row of that sheet.
    void chooseNested(const QString &first, const QString &second) {
        // A failed ASSERT returns from this helper only; the calling test goes on with its next
        // line.
        ASSERT_TRUE(test::waitUntil([&] { return openSheet() != nullptr; }));
        window->settle();
        MobileActionSheetCard *sheet = openSheet();
        // The index found among the labels is used on rows(), so both must list the rows in the
        // same order. A missing label gives -1, which the next check stops before it is used as an
        // index.
        const qsizetype at = rowLabels(sheet).indexOf(first);
        ASSERT_GE(at, 0);
        window->click(sheet->rows()[at]);
        // An open sheet alone proves nothing, since the first one may still be up. Waiting for the
        // second label tells the two apart, so that label must not also appear in the first sheet.
        ASSERT_TRUE(test::waitUntil([&] { return openSheet() && rowLabels(openSheet()).contains(second); }));
        chooseRow(second);
    }
    QString noteId;
};

} // namespace

TEST_F(MobileNoteDetailMenuTest, TheMenuOffersTheRowsOfTheNoteKind) {
    const ZorvNote rich = addNote(QStringLiteral("富文本"));
    MobileNoteDetailView *view = openDetail(rich.uuid);
    EXPECT_EQ(view->appBarTitle(), QString()) << "rich text shows its title in the app bar only once scrolled";
    const QStringList richRows = menuRows(view);
    // Comparing whole lists checks the order and also what is absent: rich text has no history
    // row, and the board below has neither copy, paste nor task creation.
    EXPECT_EQ(richRows, (QStringList{QStringLiteral("保存"), QStringLiteral("复制"), QStringLiteral("粘贴"), QStringLiteral("创建任务"),
                                     QStringLiteral("分享笔记"), QStringLiteral("导出"), QStringLiteral("详情")}));
    MobileActionSheetCard *sheet = openSheet();
    EXPECT_EQ(sheet->rows()[0]->subtitle(), QStringLiteral("当前没有待保存内容"));
    EXPECT_FALSE(sheet->rows()[0]->isEnabled() && controller()->canSave());
    dismissSheet();
    closePage();

    // The rich-text page was closed above, so the sheet and controller() now belong to the board
    // alone.
    MobileNoteDetailView *board = openBoard(QStringLiteral("白板"), detailMenuBoard());
    EXPECT_EQ(board->appBarTitle(), QStringLiteral("白板"));
    EXPECT_TRUE(board->undoButton()->isVisible()) << "a board always shows undo and redo";
    EXPECT_EQ(menuRows(board), (QStringList{QStringLiteral("保存"), QStringLiteral("编辑白板标题"), QStringLiteral("历史版本"),
                                            QStringLiteral("分享笔记"), QStringLiteral("导出为图片"), QStringLiteral("详情")}));
    dismissSheet();
}

TEST_F(MobileNoteDetailMenuTest, ABoardThatFailedToLoadCannotBeExportedAndShowsItsRetry) {
    MobileNoteDetailView *view = openBoard(QStringLiteral("坏白板"), QStringLiteral("not a board"));
    EXPECT_TRUE(controller()->drawBoardLoadFailed());
    ASSERT_NE(view->boardOverlay(), nullptr);
    EXPECT_TRUE(view->boardOverlay()->isVisible());
    // Called for its side effect of opening the sheet; the returned labels are not needed.
    menuRows(view);
    MobileActionSheetCard *sheet = openSheet();
    const qsizetype at = rowLabels(sheet).indexOf(QStringLiteral("导出为图片"));
    ASSERT_GE(at, 0);
    // The export row stays in the menu after a failed load but cannot be pressed.
    EXPECT_FALSE(sheet->rows()[at]->isEnabled());
    dismissSheet();
}

TEST_F(MobileNoteDetailMenuTest, TheBoardPngGoesThroughTheSaveDialogUnderTheCleanedName) {
    QTemporaryDir dir;
    std::vector<QString> asked;
    std::optional<QString> answer = dir.path() + QStringLiteral("/board.png");
    // This lambda is a coroutine, so it takes its parameters by value: they are copied into the
    // coroutine frame and stay valid if it suspends. The answer is captured by reference, so
    // resetting it further down changes what the same hook returns.
    MobileNoteDetailController::saveFileDialog = [&](QString name, QStringList extensions) -> QCoro::Task<std::optional<QString>> {
        asked.push_back(name);
        EXPECT_EQ(extensions, QStringList{QStringLiteral("png")});
        const std::optional<QString> chosen = answer;
        co_return chosen;
    };
    openBoard(QStringLiteral("a/b:c?"), detailMenuBoard());
    fireAndForget(page->showContentActionSheet());
    chooseRow(QStringLiteral("导出为图片"));
    // The menu row starts the export without a task the test could wait for, so the success toast
    // marks its end. Reading the file earlier could find it missing or incomplete.
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
    ASSERT_EQ(asked.size(), 1u);
    // In "a/b:c?" the characters /, : and ? each become an underscore, giving "a_b_c_". A dash and
    // a further part follow before ".png", so the test checks the start and the end and leaves the
    // middle open.
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("a_b_c_-"))) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].endsWith(QStringLiteral(".png")));
    EXPECT_EQ(toasts.last(), QStringLiteral("导出成功：") + *answer);
    QFile file(*answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A PNG file starts with byte 0x89 followed by the letters PNG, so this shows that image data
    // was written and not just a file with that extension.
    EXPECT_TRUE(file.read(8).startsWith("\x89PNG"));

    // Cancelling asks again and shows nothing.
    answer.reset();
    toasts.clear();
    // Called directly and run to its end, so the checks below need no polling. The second entry in
    // asked shows that the dialog came up, and the empty toast list shows that a cancel is not
    // reported as an error.
    test::run(controller()->exportAsPng());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(MobileNoteDetailMenuTest, AnEmptyBoardExportsNothingAndATitleOfDotsTakesTheDefaultName) {
    std::vector<QString> asked;
    MobileNoteDetailController::saveFileDialog = [&](QString name, QStringList) -> QCoro::Task<std::optional<QString>> {
        asked.push_back(name);
        co_return std::nullopt;
    };
    openBoard(QStringLiteral("空"), std::nullopt);
    test::run(controller()->exportAsPng());
    // The emptiness check comes before the dialog: the user is not asked for a file name when
    // there is nothing to write.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(toasts.last(), QStringLiteral("画布为空，无内容可导出"));
    closePage();

    openBoard(QStringLiteral("..."), detailMenuBoard());
    test::run(controller()->exportAsPng());
    ASSERT_EQ(asked.size(), 1u);
    // A title of three dots leaves no usable file name, so the default name takes its place before
    // the dash. The size is 1 because the empty board above never reached the dialog.
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("未命名笔记-"))) << asked[0].toStdString();
}

TEST_F(MobileNoteDetailMenuTest, TheMenuOpensTheExportShareAndHistoryPages) {
    const ZorvNote n = addNote(QStringLiteral("页面"));
    MobileNoteDetailView *view = openDetail(n.uuid);
    fireAndForget(view->showContentActionSheet());
    // "导出" does not export by itself; it leads to a second sheet where the format is chosen.
    chooseNested(QStringLiteral("导出"), QStringLiteral("导出为图片"));
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.last(), QStringLiteral("/mobile/note/export/") + n.uuid);
    router->pop();
    window->settle();

    window->click(view->shareButton());
    // The opened list keeps the export route from before, so the share route is recognised by the
    // size reaching 2, not by the list being non-empty.
    ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.last(), QStringLiteral("/mobile/note/share/") + n.uuid);
    router->pop();
    window->settle();

    fireAndForget(view->showContentActionSheet());
    chooseNested(QStringLiteral("复制"), QStringLiteral("复制链接"));
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts.last(), QStringLiteral("复制链接功能待实现"));
    closePage();

    openBoard(QStringLiteral("历史白板"), detailMenuBoard());
    fireAndForget(page->showContentActionSheet());
    chooseRow(QStringLiteral("历史版本"));
    ASSERT_TRUE(test::waitUntil([&] { return currentPage<NoteHistoryListPage>() != nullptr; }));
    // The history page is found by its type, and its note id must be that of the board opened
    // last, not of the rich-text note closed before it.
    EXPECT_EQ(currentPage<NoteHistoryListPage>()->historyController()->noteId, noteId);
}

TEST_F(MobileNoteDetailMenuTest, AMindMapIsNotExportedAsAPicture) {
    const ZorvNote n = addNote(QStringLiteral("导图"), std::nullopt, {}, QStringLiteral("mindmap"));
    openDetail(n.uuid);
    test::run(controller()->exportAsPng());
    EXPECT_EQ(toasts.last(), QStringLiteral("思维导图导出功能开发中"));
    controller()->copyAsInternalLink();
    // The count is still one after copyAsInternalLink, so that call shows no toast here.
    EXPECT_EQ(toasts.size(), 1);
}

TEST_F(MobileNoteDetailMenuTest, ATaskFromTheNoteOffersToOpenIt) {
    const ZorvNote n = addNote(QStringLiteral("发布计划"));
    MobileNoteDetailView *view = openDetail(n.uuid);
    fireAndForget(view->showContentActionSheet());
    chooseRow(QStringLiteral("创建任务"));
    ASSERT_TRUE(test::waitUntil([&] { return openAlert() != nullptr; }));
    answerAlert(QStringLiteral("打开任务"));
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_TRUE(opened.last().startsWith(QStringLiteral("/mobile/task/detail/")));
    // Cuts off the route prefix. What is left must be the new task's id, so an empty rest would
    // mean the route was opened without one.
    const QString taskId = opened.last().mid(QStringLiteral("/mobile/task/detail/").size());
    EXPECT_FALSE(taskId.isEmpty());
}

TEST_F(MobileNoteDetailMenuTest, TheTitleSheetRenamesTheBoardTrimmedAndCancelPutsTheStoredTitleBack) {
    MobileNoteDetailView *view = openBoard(QStringLiteral("旧标题"), detailMenuBoard());
    fireAndForget(view->showDrawBoardTitleEditor());
    // The sheet is a popup of the window and appears some time after the call, so it is looked up
    // by type until it is there.
    ASSERT_TRUE(test::waitUntil([&] { return kit_test::shownInPopups<MobileDrawBoardTitleSheet>(window->window) != nullptr; }));
    MobileDrawBoardTitleSheet *sheet = kit_test::shownInPopups<MobileDrawBoardTitleSheet>(window->window);
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("旧标题"));
    sheet->field()->edit()->setText(QStringLiteral("  新标题  "));
    sheet->submit();
    // Checked straight after submit, with no event loop run in between. The trimmed title must
    // therefore be set synchronously, before any write has ended.
    EXPECT_EQ(controller()->displayTitle(), QStringLiteral("新标题")) << "shown before the store answers";
    window->settle();
    EXPECT_EQ(view->appBarTitle(), QStringLiteral("新标题"));
    // The rename reaches the note's cache; the record takes it with the next save.
    ASSERT_TRUE(test::waitUntil([&] { return controller()->isCache(); }));
    test::run(controller()->saveNote());
    EXPECT_EQ(stored(noteId)->title, QStringLiteral("新标题"));

    // Cancelling puts the stored title back into the title text.
    controller()->titleController()->setText(QStringLiteral("打了一半"));
    fireAndForget(view->showDrawBoardTitleEditor());
    ASSERT_TRUE(test::waitUntil([&] { return kit_test::shownInPopups<MobileDrawBoardTitleSheet>(window->window) != nullptr; }));
    kit_test::shownInPopups<MobileDrawBoardTitleSheet>(window->window)->cancel();
    // The sheet opened on the half-typed text, yet cancel goes back to the title saved above. The
    // change is immediate, so nothing is pumped before the check.
    EXPECT_EQ(controller()->titleController()->text(), QStringLiteral("新标题"));
}

TEST_F(MobileNoteDetailMenuTest, TwoQuickRenamesLeaveTheSecond) {
    openBoard(QStringLiteral("开始"), detailMenuBoard());
    MobileNoteDetailController *c = controller();
    // The first rename is left running while the second is started and run to its end. If the
    // first were applied whenever it finished, it could put "第一" back over the newer title.
    fireAndForget(c->scheduleDrawBoardTitleUpdate(QStringLiteral("第一")));
    test::run(c->scheduleDrawBoardTitleUpdate(QStringLiteral("第二")));
    // Gives a late first rename time to do its damage before the title is checked.
    test::pump(50ms);
    EXPECT_EQ(c->displayTitle(), QStringLiteral("第二"));
    test::run(c->saveNote());
    EXPECT_EQ(stored(noteId)->title, QStringLiteral("第二"));
    EXPECT_EQ(c->titleController()->text(), QStringLiteral("第二"));
}

TEST_F(MobileNoteDetailMenuTest, TheTagPickerSearchesAddsAndWritesTheCacheWhenClosed) {
    // This note is never opened. It exists so that the picker knows a longer tag, "项目管理", that the
    // opened note does not have.
    addNote(QStringLiteral("另一条"), std::nullopt, QStringLiteral("项目管理"));
    const ZorvNote n = addNote(QStringLiteral("标签"), std::nullopt, QStringLiteral("阅读"));
    MobileNoteDetailView *view = openDetail(n.uuid);
    // Makes sure the cache starts unset, so that the flag seen at the end comes from closing the
    // picker.
    ASSERT_FALSE(controller()->isCache());
    fireAndForget(view->showTagSheet());
    ASSERT_TRUE(test::waitUntil([&] { return kit_test::shownInPopups<MobileNoteTagPickerSheet>(window->window) != nullptr; }));
    MobileNoteTagPickerSheet *sheet = kit_test::shownInPopups<MobileNoteTagPickerSheet>(window->window);
    window->settle();
    // Reads the rows anew on each call, because a search changes them. A selected row gets a check
    // mark after its label, so one string comparison covers label, order and selection.
    auto labels = [&] {
        QStringList out;
        for (MobileNoteTagPickerRow *row : sheet->rows())
            out << row->label() + (row->isSelected() ? QStringLiteral("✓") : QString());
        return out;
    };
    EXPECT_TRUE(labels().contains(QStringLiteral("阅读✓")));
    // Part of a longer tag: the "add" row first, the longer tag, and the selected one that always stays.
    sheet->searchField()->edit()->setText(QStringLiteral("项目"));
    window->settle();
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("添加标签：项目"), QStringLiteral("阅读✓"), QStringLiteral("项目管理")}))
        << labels().join(u',').toStdString();
    // An existing tag typed exactly: no "add" row.
    sheet->searchField()->edit()->setText(QStringLiteral("项目管理"));
    window->settle();
    EXPECT_FALSE(labels().first().startsWith(QStringLiteral("添加标签："))) << labels().join(u',').toStdString();
    // Closes the sheet from outside, without pressing anything in it, so writing the tags must be
    // tied to the closing itself.
    closeDesktopDialog(sheet);
    // Closed without changes, the tags still reach the cache.
    ASSERT_TRUE(test::waitUntil([&] { return controller()->isCache(); }));
    EXPECT_TRUE(controller()->canSave());
}
