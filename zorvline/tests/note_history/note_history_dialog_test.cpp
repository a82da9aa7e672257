/*
 * Drives the note history dialog and its preview pane through real widgets: versions are saved,
 * the dialog or a bare pane is built in a window, input is sent, and texts, modes and geometry are
 * read back. Dialog tests go through a controller whose source can be wrapped, which lets a case
 * hold or fail a query or a restore. Pane tests hand over a record directly and check which view
 * it picks, or which fallback text and notice. The preview slots are process-wide state, so the
 * fixture empties them before a case and puts them back afterwards. Work is asynchronous, so a
 * test must wait for idle before reading results.
 */
#include "../desktop_kit/kit_test_window.h"
#include "note_history_fixture.h"

#include "features/note/desktop/history/desktop_note_history_content_views.h"
#include "features/note/desktop/history/desktop_note_history_dialog.h"
#include "features/note/desktop/history/desktop_note_history_record_preview.h"
#include "features/note/desktop/history/desktop_note_history_widgets.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/editor/richtext/zorv_rich_text_document_preview.h"
#include "parts/editor/richtext/zorv_rich_text_document_preview_controller.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview_controller.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/widgets/zorv_edit_widget.h"
#include "zorv_mindmap/widgets/mind_map.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

using namespace zorv;
using namespace zorv::historytest;
using zorv::kit_test::KitWindow;

namespace {

// Adds to the base fixture the swap of the preview slots, a way to host the dialog without its
// modal route, and a wait for the controller. The cases use notes, source(), saveVersions and
// spaceId from the base.
class NoteHistoryDialogTest : public NoteHistoryTest {
protected:
    // Each case starts without the block editor's and the drawboard's views (an earlier test of the
    // process may have installed the history dialog with them) and puts back what it found.
    void SetUp() override {
        NoteHistoryTest::SetUp();
        // The exchange takes the installed slots out and leaves default ones in a single step, so
        // a block-editor list has no view to go to unless the case fills the slot itself.
        keptSlots = std::exchange(DesktopNoteHistorySlots::instance(), {});
    }
    void TearDown() override {
        // Put back before the base fixture is torn down. This also runs after a failed ASSERT, so
        // a slot that a case filled cannot reach the next test.
        DesktopNoteHistorySlots::instance() = keptSlots;
        NoteHistoryTest::TearDown();
    }
    // Holds the process-wide slots between SetUp and TearDown; the cases do not read it.
    DesktopNoteHistorySlots keptSlots;
    // The dialog in a window of its own, on a controller with the given source.
    DesktopNoteHistoryDialog *open(KitWindow &w, const ZorvNote &note, DesktopNoteHistoryController::Source s) {
        // The controller goes to makeCard as a raw pointer and is not deleted here. The note's own
        // uuid is passed separately as the second argument.
        auto *controller = new DesktopNoteHistoryController(note, note.uuid, std::move(s));
        QWidget *card = DesktopNoteHistoryDialog::makeCard(controller);
        card->setParent(&w.window);
        card->setGeometry(0, 0, w.window.width(), w.window.height());
        card->show();
        // The dialog sits somewhere inside the card, so it is searched for. The result may be
        // null, which is why the first test asserts it before use.
        auto *dialog = card->findChild<DesktopNoteHistoryDialog *>();
        w.settle();
        return dialog;
    }
    // Waits up to 5 s until the first load is done and neither the list nor a detail is loading.
    // The ASSERT needs a void function and leaves just this helper: on a timeout the calling test
    // records the failure and runs on.
    static void waitIdle(DesktopNoteHistoryDialog *d) {
        auto *c = d->historyController();
        ASSERT_TRUE(test::waitUntil([&] {
            test::pump(5ms);
            // hasLoaded() is part of the condition because both loading flags could also be false
            // before the first query has begun.
            return c->hasLoaded() && !c->isLoading() && !c->isDetailLoading();
        }, 5s));
        // One more round of events, so the widgets can take up the state the controller has just
        // reached.
        test::pump(20ms);
    }
    // Collects the texts of the toasts shown over the window. Without an overlay the list is
    // empty, so a test that expects a toast has to create the overlay first.
    static QStringList historyToasts(QWidget &window) {
        QStringList out;
        if (auto *overlay = ui::ToastOverlay::of(&window))
            for (QWidget *t : overlay->toasts())
                if (auto *l = qobject_cast<QLabel *>(t))
                    out << l->text();
        return out;
    }
};

} // namespace

// Ten versions are saved, oldest first, and the list shows them newest first. Numbers 3, 6 and 9
// are titled "周报", so a search for that word leaves three, and none of them is the newest.
TEST_F(NoteHistoryDialogTest, CountsStatusPillsTitlesAndTheSearchField) {
    QStringList titles;
    for (int i = 1; i <= 10; ++i)
        titles << (i % 3 == 0 ? QStringLiteral("周报 %1").arg(i) : QStringLiteral("随笔 %1").arg(i));
    // Replaces "随笔 10", which is not one of the "周报" titles, so the later count of 3 matches is
    // unaffected.
    titles[9] = QString(); // the newest version has no title
    const ZorvNote note = saveVersions(titles, QStringLiteral("richtext"), [](ZorvNote &n, int i) {
        // Index 9 is the last one saved and so becomes item 0 of the list; its two tags are the "2
        // 个标签" expected there.
        n.tags = i == 9 ? QStringLiteral("[\"工作\",\"周记\"]") : QString();
        // For i = 9 this gives "第 10 版": two characters, two digits and two spaces, hence the "6
        // 字" expected below. Spaces count.
        n.textContent = QStringLiteral("第 %1 版").arg(i + 1);
    });
    KitWindow w(QSize(1200, 800));
    DesktopNoteHistoryDialog *d = open(w, note, source());
    ASSERT_TRUE(d);
    waitIdle(d);
    EXPECT_EQ(d->countPillText(), QStringLiteral("10 个版本"));
    EXPECT_EQ(d->listHeaderCountText(), QStringLiteral("10 条"));
    DesktopNoteHistoryVersionList *list = d->versionList();
    // Asserted rather than expected, because the item texts are read by index right after it.
    ASSERT_EQ(list->records().size(), 10);
    // Status, time, title, type, operator, summary of the newest item.
    const QStringList newest = list->itemTexts(0);
    // The texts at index 1 (time) and 4 (operator) are left out, as the expectations cover the
    // fields that follow from the saved data.
    EXPECT_EQ(newest[0], QStringLiteral("最新"));
    EXPECT_EQ(newest[2], QStringLiteral("未命名笔记"));
    EXPECT_EQ(newest[3], QStringLiteral("富文本"));
    EXPECT_EQ(newest[5], QStringLiteral("6 字 · 2 个标签"));
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(list->itemTexts(i)[0], QStringLiteral("历史")) << i;
    // The untitled selection in the footer hint and in the preview header.
    EXPECT_EQ(d->footerMessage(), QStringLiteral("将恢复到「未命名笔记」。"));
    // The newest version is selected without a click, so a pane already exists once the dialog is
    // idle.
    ASSERT_TRUE(d->recordPreview());
    auto *previewTitle = d->recordPreview()->findChild<DesktopText *>(QStringLiteral("HistoryPreviewTitle"));
    ASSERT_TRUE(previewTitle);
    EXPECT_EQ(previewTitle->text(), QStringLiteral("未命名笔记"));

    // Typing a keyword that matches 3: the newest is hidden, every item reads "历史".
    d->searchField()->edit()->setFocus();
    // Sent as keystrokes into the field rather than set on the controller, so the path from field
    // to keyword to list is covered too.
    kit_test::typeText(d->searchField()->edit(), QStringLiteral("周报 "));
    w.settle();
    EXPECT_EQ(d->searchField()->edit()->text(), QStringLiteral("周报 ")); // the trailing space stays while typing
    // With a keyword both counters switch to "matches / total": 3 of 10 here, and back to the
    // plain total once the field is cleared.
    EXPECT_EQ(d->countPillText(), QStringLiteral("3 / 10 个版本"));
    EXPECT_EQ(d->listHeaderCountText(), QStringLiteral("3 / 10"));
    ASSERT_EQ(list->records().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list->itemTexts(i)[0], QStringLiteral("历史")) << i;
    waitIdle(d);
    // The untitled version that was selected is filtered out, so the selection moves to the first
    // match. Newest first, the matches are 9, 6 and 3.
    EXPECT_EQ(d->historyController()->selectedRecord()->title, QStringLiteral("周报 9"));
    // Clicking an item selects it.
    const QRect second = list->itemRect(1);
    // itemRect is in viewport coordinates, while clickAt takes a point of the window, hence the
    // mapping. Item 1 of the filtered list is "周报 6".
    w.clickAt(list->viewport()->mapTo(&w.window, second.center()));
    waitIdle(d);
    EXPECT_EQ(d->historyController()->selectedRecord()->title, QStringLiteral("周报 6"));
    // The clear button empties field and keyword.
    w.click(d->searchField()->clearButton());
    w.settle();
    // QString treats null and empty as equal in a comparison, so this holds for either.
    EXPECT_EQ(d->searchField()->edit()->text(), QString());
    EXPECT_EQ(d->countPillText(), QStringLiteral("10 个版本"));
    // No match: the list's search state.
    kit_test::typeText(d->searchField()->edit(), QStringLiteral("不存在的词"));
    w.settle();
    ASSERT_TRUE(d->listStateView());
    EXPECT_EQ(d->listStateView()->message(), QStringLiteral("没有匹配的历史版本"));
    ASSERT_TRUE(d->previewStateView());
    EXPECT_EQ(d->previewStateView()->message(), QStringLiteral("未选择历史版本"));
    EXPECT_EQ(d->footerMessage(), QStringLiteral("选择一个历史版本后可执行恢复。"));
    // With no match there is no selection either, so nothing is left that a restore could apply
    // to.
    EXPECT_FALSE(d->restoreButton()->isEnabled());
}

// The record query is held behind a gate, which keeps the loading state in place for as long as
// the checks need it instead of racing a fast query.
TEST_F(NoteHistoryDialogTest, WhileTheListLoadsTheHeaderSaysSoAndRefreshIsDisabled) {
    const ZorvNote note = saveVersions({QStringLiteral("A")});
    auto gate = std::make_shared<HistoryGate>();
    DesktopNoteHistoryController::Source s = source();
    // The init capture copies the old query before the assignment replaces it, so the wrapper
    // calls the original and not itself. Captures belong to the lambda object and not to the
    // coroutine's frame, so that object has to live until the task has finished.
    s.queryRecords = [gate, inner = s.queryRecords](QString id) -> QCoro::Task<QList<ZorvNoteRecord>> {
        co_await HistoryGate::wait(gate);
        QList<ZorvNoteRecord> r = co_await inner(id);
        co_return r;
    };
    KitWindow w(QSize(1200, 800));
    DesktopNoteHistoryDialog *d = open(w, note, s);
    // waitIdle must not be called before the gate opens: it would run into its timeout, as the
    // list is still loading.
    EXPECT_EQ(d->listHeaderCountText(), QStringLiteral("加载中"));
    EXPECT_FALSE(d->refreshButton()->isEnabled());
    ASSERT_TRUE(d->listStateView());
    EXPECT_EQ(d->listStateView()->message(), QStringLiteral("正在加载历史版本"));
    ASSERT_TRUE(d->previewStateView());
    EXPECT_EQ(d->previewStateView()->message(), QStringLiteral("正在准备预览"));
    gate->open();
    waitIdle(d);
    EXPECT_EQ(d->listHeaderCountText(), QStringLiteral("1 条"));
    EXPECT_TRUE(d->refreshButton()->isEnabled());
}

// Runs the dialog through showDesktopDialog, because closing it and the value it answers are part
// of what is checked. The same restore first fails and then succeeds, switched by a flag.
TEST_F(NoteHistoryDialogTest, TwoQuickPressesRestoreOnceAFailureStaysRedASuccessClosesTheDialog) {
    const ZorvNote note = saveVersions({QStringLiteral("旧版本"), QStringLiteral("新版本")});
    auto gate = std::make_shared<HistoryGate>();
    int restores = 0;
    bool fail = true;
    DesktopNoteHistoryController::Source s = source();
    // restores and fail are captured by reference, so the test can read the count and change the
    // outcome between presses. fail is read after the gate, so its value at the time the restore
    // resumes decides.
    s.restore = [&, gate, inner = s.restore](QString record, QString noteId) -> QCoro::Task<std::optional<ZorvNote>> {
        // Counted before the wait: a second press that got as far as starting a restore would show
        // in the count even while the first is held.
        ++restores;
        co_await HistoryGate::wait(gate);
        if (fail)
            throw std::runtime_error("磁盘已满");
        std::optional<ZorvNote> n = co_await inner(record, noteId);
        co_return n;
    };
    KitWindow w(QSize(1200, 800));
    // historyToasts reads from this overlay; without it the success toast checked at the end could
    // not be found.
    new ui::ToastOverlay(&w.window);
    // Set when the dialog's task ends. As long as it has no value, the dialog is still open.
    std::optional<QVariant> closed;
    auto *controller = new DesktopNoteHistoryController(note, note.uuid, s);
    // Shared with the card, which leaves the restored note in it on success. The dialog's own
    // answer is merely a true value, so the note needs this second way out.
    auto result = std::make_shared<std::optional<ZorvNote>>();
    // The coroutine works on the test's locals by reference, so it must end before they go; the
    // wait for closed further down sees to that.
    auto show = [&]() -> QCoro::Task<> {
        closed = co_await showDesktopDialog(&w.window, [&] { return DesktopNoteHistoryDialog::makeCard(controller, result); });
    };
    fireAndForget(show());
    w.settle();
    auto *d = w.window.findChild<DesktopNoteHistoryDialog *>();
    ASSERT_TRUE(d);
    waitIdle(d);
    // Index 1 is the older version, as the list is newest first; its title is the one expected in
    // the result.
    d->historyController()->selectRecord(d->historyController()->historyList()[1]);
    waitIdle(d);
    ASSERT_TRUE(d->restoreButton()->isEnabled());
    // Both clicks arrive while the gate is closed, so the second meets a restore that is still
    // running and must not start another.
    w.click(d->restoreButton());
    w.click(d->restoreButton());
    w.settle();
    // The gate is still closed here, which makes the busy state of the button observable.
    EXPECT_FALSE(d->restoreButton()->isEnabled());
    EXPECT_TRUE(d->restoreButton()->content()); // "恢复中" with its spinner
    gate->open();
    ASSERT_TRUE(test::waitUntil([&] {
        test::pump(5ms);
        return !d->historyController()->isRestoring();
    }));
    w.settle();
    EXPECT_EQ(restores, 1);
    // The message of the thrown exception appears after the fixed prefix, and it is still there
    // after the window has settled.
    EXPECT_EQ(d->footerMessage(), QStringLiteral("恢复失败: 磁盘已满"));
    EXPECT_TRUE(d->footerMessageIsError());
    auto *footer = d->findChild<DesktopText *>(QStringLiteral("HistoryFooterMessage"));
    EXPECT_EQ(footer->textStyle().color, currentDesktopTheme().error);
    // A failure keeps the dialog open and enables the button again, so the user can retry from the
    // same selection.
    EXPECT_FALSE(closed.has_value());
    EXPECT_TRUE(d->restoreButton()->isEnabled());

    // The gate stays open from the first round, so this attempt does not stop there and goes on to
    // the real restore.
    fail = false;
    w.click(d->restoreButton());
    ASSERT_TRUE(test::waitUntil([&] { return closed.has_value(); }));
    EXPECT_TRUE(closed->toBool());
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->title, QStringLiteral("旧版本"));
    EXPECT_TRUE(historyToasts(w.window).contains(QStringLiteral("已恢复历史版本")));
    // One failed and one successful attempt make two; the doubled press at the start added
    // nothing.
    EXPECT_EQ(restores, 2);
}

// Closing through the frame's button must answer "no note". Two nested optionals keep the cases
// apart: the outer one says that show() has returned, the inner one whether a note was restored.
TEST_F(NoteHistoryDialogTest, ShowAnswersNoneWhenClosedOtherwise) {
    const ZorvNote note = saveVersions({QStringLiteral("A")});
    KitWindow w(QSize(1200, 800));
    std::optional<std::optional<ZorvNote>> answer;
    auto run = [&]() -> QCoro::Task<> { answer = co_await DesktopNoteHistoryDialog::show(&w.window, note, std::nullopt, spaceId); };
    fireAndForget(run());
    w.settle();
    auto *frame = w.window.findChild<DesktopDialogFrame *>(QStringLiteral("DesktopNoteHistoryDialogFrame"));
    ASSERT_TRUE(frame);
    // The 1200 by 800 window leaves room for the full 1080 by 720 frame, so the size is not
    // limited by the window here.
    EXPECT_EQ(frame->width(), 1080);
    EXPECT_EQ(frame->height(), 720);
    EXPECT_EQ(frame->closeButton()->toolTip(), QStringLiteral("关闭"));
    w.click(frame->closeButton());
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
}

// ---- the preview pane ----

namespace {

// Builds a bare preview pane of 760 by 640 in the window, without dialog or controller, and lets
// events run. The pane is a child of the window; callers delete it themselves so that panes do not
// pile up when several are built in one window.
DesktopNoteHistoryRecordPreview *historyPreviewOf(KitWindow &w, ZorvNoteRecord record, std::optional<ZorvNote> note,
                                                  const QString &spaceId) {
    auto *p = new DesktopNoteHistoryRecordPreview(std::move(record), std::move(note), spaceId, &w.window);
    p->setGeometry(0, 0, 760, 640);
    p->show();
    w.settle();
    return p;
}

// Joins the values of the change summary with spaces, in the order findChildren returns them, so a
// test can compare the whole row as one string.
QString historyDiffValues(DesktopNoteHistoryRecordPreview *p) {
    QStringList out;
    for (DesktopText *t : p->findChildren<DesktopText *>(QStringLiteral("HistoryDiffValue")))
        out << t->text();
    return out.join(u' ');
}

// An empty string stands for "no notice panel", which lets a table of cases name the missing
// notice as "".
QString historyNotice(DesktopNoteHistoryRecordPreview *p) {
    auto *n = p->findChild<notehistory::HistoryInfoPanel *>(QStringLiteral("HistoryFallbackNotice"));
    return n ? n->title() : QString();
}

} // namespace

// Goes the whole way from the editor to the preview: create a note, edit and save it with the
// editor's controller, load the newest version from the store and show that.
TEST_F(NoteHistoryDialogTest, AVersionSavedByTheRichTextEditorPreviewsAsReadOnlyRichText) {
    ZorvNote n;
    n.title = QStringLiteral("编辑器笔记");
    n.noteType = QStringLiteral("richtext");
    n.noteContent = historyRichJson(QStringLiteral("开头"));
    // Replaced by the stored note, so the uuid used in the queries below is that of the saved one.
    n = *test::run(notes->createNote(n));
    // The rich-text editor writes a version of its own.
    auto editor = std::make_unique<ZorvRichContentController>(std::make_shared<ZorvNoteProvider>(n, std::nullopt, spaceId));
    editor->onInit(nullptr, nullptr);
    // The text controller is not there right after onInit, so it has to be waited for before it is
    // dereferenced.
    ASSERT_TRUE(test::waitUntil([&] { return editor->richTextController() != nullptr; }));
    richtext::ZorvRichTextController &text = *editor->richTextController();
    const QString block = text.document()->block(0)->id();
    // Both ends at offset 2 make a caret, not a range. "开头" is two characters long, so the paste
    // goes in behind it and replaces nothing.
    text.setSelection(richtext::DocumentSelection{richtext::DocumentPosition::text(block, 0, 2),
                                                  richtext::DocumentPosition::text(block, 0, 2)});
    text.pasteText(QStringLiteral("，编辑器写下的第二段😀"));
    ASSERT_TRUE(text.toPlainText().contains(QStringLiteral("编辑器写下的第二段😀")));
    test::run(editor->saveNote());
    const QList<ZorvNoteRecord> versions = test::run(notes->queryNoteRecords(n.uuid));
    // One version comes from createNote and one from the editor's save.
    ASSERT_EQ(versions.size(), 2);
    // sortRecords puts the newest first. Just its uuid is taken from the list; the content is read
    // from the record queried by that uuid.
    const std::optional<ZorvNoteRecord> saved = test::run(notes->queryNoteRecord(
        DesktopNoteHistoryController::sortRecords(versions).first().uuid));
    ASSERT_TRUE(saved && saved->noteContent);
    ASSERT_TRUE(saved->noteContent->trimmed().startsWith(u'{')); // the current document format
    // The editor is gone before the pane is built, so what the preview shows comes from the stored
    // record.
    editor.reset();

    KitWindow w(QSize(900, 700));
    auto *p = historyPreviewOf(w, *saved, test::run(notes->queryNoteByUuid(n.uuid)), spaceId);
    EXPECT_EQ(p->mode(), DesktopNoteHistoryRecordPreview::Mode::richText);
    EXPECT_FALSE(p->fallbackNotice());
    ASSERT_TRUE(p->richTextController());
    EXPECT_FALSE(p->richTextController()->isEmpty());
    EXPECT_TRUE(p->richTextController()->bootstrap()->controller().toPlainText().contains(QStringLiteral("编辑器写下的第二段😀")));
    EXPECT_TRUE(p->findChild<ZorvRichTextDocumentPreview *>(QStringLiteral("HistoryRichTextPreview")));
    delete p;
}

// A table of records that end in the text view, either with a notice or quietly. The second half
// fills the block editor's slot and shows which lists go to it and which do not.
TEST_F(NoteHistoryDialogTest, EachKindFallsBackToTextWithItsNotice) {
    KitWindow w(QSize(900, 700));
    // Builds a record without uuid. A missing content and an empty one are separate inputs here:
    // std::nullopt against a blank string.
    auto record = [](const QString &type, const std::optional<QString> &content, const std::optional<QString> &text) {
        ZorvNoteRecord r;
        r.noteType = type;
        r.noteContent = content;
        r.textContent = text;
        r.title = QStringLiteral("版本");
        return r;
    };
    // An empty notice means that no notice panel may exist. The text decides which widget is
    // looked for, the empty label or the read-only text box.
    struct Case {
        const char *what;
        ZorvNoteRecord record;
        DesktopNoteHistoryRecordPreview::Mode mode;
        const char *notice;
        const char *text; // the text the fallback shows, "" for "暂无可预览内容"
    };
    using Mode = DesktopNoteHistoryRecordPreview::Mode;
    // Passed as the text content, not as the note content. The fallback then shows the words of
    // the text element and not the JSON around them.
    const QString board = QStringLiteral(R"({"elements":[{"type":"text","text":"白板上的字"}]})");
    // A notice is expected where content cannot be read as its kind, such as "plain words" for
    // rich text. Lists and objects without entries, "[]", " [ \n ] " and "{}", count as an empty
    // version and give no notice. The block-editor list gives none either: its slot is empty here,
    // so its text is shown.
    const std::vector<Case> cases = {
        {"rich text that is no JSON", record("richtext", QStringLiteral("plain words"), std::nullopt), Mode::text,
         "富文本内容解析失败，已回退为文本预览。", "plain words"},
        {"rich text without content", record("richtext", QStringLiteral("  "), QStringLiteral("只有文字")), Mode::text, "",
         "只有文字"},
        {"block-editor list, no block editor yet", record("richtext", QStringLiteral(R"([{"type":"text"}])"), QStringLiteral("块文字")),
         Mode::text, "", "块文字"},
        {"an empty first version", record("richtext", QStringLiteral("[]"), std::nullopt), Mode::text, "", ""},
        {"an empty version, spaced", record("richtext", QStringLiteral(" [ \n ] "), QStringLiteral("  ")), Mode::text, "", ""},
        {"an empty document object", record("richtext", QStringLiteral("{}"), std::nullopt), Mode::text, "", ""},
        {"an empty version of an unknown kind", record("table", QStringLiteral("[]"), std::nullopt), Mode::text, "", ""},
        {"drawboard text that is drawboard JSON", record("drawboard", std::nullopt, board), Mode::text,
         "画板内容解析失败，已回退为文本预览。", "白板上的字"},
        {"empty drawboard", record("drawboard", QString(), std::nullopt), Mode::text, "画板内容解析失败，已回退为文本预览。", ""},
        {"unknown kind", record("table", QStringLiteral("x"), QStringLiteral("表格文字")), Mode::text, "", "表格文字"},
    };
    for (const Case &c : cases) {
        auto *p = historyPreviewOf(w, c.record, std::nullopt, spaceId);
        EXPECT_EQ(p->mode(), c.mode) << c.what;
        EXPECT_EQ(historyNotice(p), QString::fromUtf8(c.notice)) << c.what;
        // Either the label or the text box is expected. The label must carry the fixed "nothing to
        // preview" wording; the box must hold the exact text and refuse edits.
        if (QString::fromUtf8(c.text).isEmpty()) {
            auto *empty = p->findChild<DesktopText *>(QStringLiteral("HistoryPreviewEmptyText"));
            ASSERT_TRUE(empty) << c.what;
            EXPECT_EQ(empty->text(), QStringLiteral("暂无可预览内容"));
        } else {
            auto *text = p->findChild<QPlainTextEdit *>(QStringLiteral("HistoryPreviewText"));
            ASSERT_TRUE(text) << c.what;
            EXPECT_EQ(text->toPlainText(), QString::fromUtf8(c.text)) << c.what;
            EXPECT_TRUE(text->isReadOnly());
        }
        // Without a note: no change summary.
        auto *panel = p->findChild<notehistory::HistoryInfoPanel *>(QStringLiteral("HistoryDiffSummaryPanel"));
        ASSERT_TRUE(panel) << c.what;
        EXPECT_EQ(panel->title(), QStringLiteral("暂无差异信息"));
        // Removed before the next case, so the window holds one pane at a time.
        delete p;
    }

    // The block editor's slot takes block-editor lists once it is filled.
    auto &slot = DesktopNoteHistorySlots::instance().blockEditorPreview;
    QString given;
    // Stands in for the block editor and records the content it receives, so the test can check
    // that the list arrives unchanged. It writes to a local by reference and must not stay
    // installed beyond this test.
    slot = [&](const QString &content, const QString &, QWidget *) -> QWidget * {
        given = content;
        auto *l = new QLabel(QStringLiteral("块编辑器"));
        l->setObjectName(QStringLiteral("BlockEditorStandIn"));
        return l;
    };
    auto *p = historyPreviewOf(w, record("richtext", QStringLiteral(R"([{"type":"text"}])"), std::nullopt), std::nullopt, spaceId);
    EXPECT_EQ(p->mode(), Mode::richText);
    EXPECT_EQ(given, QStringLiteral(R"([{"type":"text"}])"));
    EXPECT_TRUE(p->findChild<QLabel *>(QStringLiteral("BlockEditorStandIn")));
    delete p;
    // An empty version is no block-editor document to show.
    given.clear();
    p = historyPreviewOf(w, record("richtext", QStringLiteral("[]"), std::nullopt), std::nullopt, spaceId);
    EXPECT_EQ(p->mode(), Mode::text);
    EXPECT_TRUE(given.isEmpty());
    EXPECT_TRUE(p->findChild<DesktopText *>(QStringLiteral("HistoryPreviewEmptyText")));
    delete p;
    // The lambda refers to given, which ends with this scope, so it is taken out here.
    slot = nullptr;
}

// With the block editor's and the drawboard's views installed, a version stored as a block-editor
// list shows in a read-only block editor and a drawboard version on its canvas, without input;
// a list the block editor cannot read falls back to the text with its notice.
TEST_F(NoteHistoryDialogTest, BlockEditorAndDrawboardVersionsShowInTheirOwnViews) {
    // SetUp has emptied the slots, so the real views have to be installed before the first pane is
    // built.
    installDesktopNoteHistoryContentViews();
    KitWindow w(QSize(900, 700));
    using Mode = DesktopNoteHistoryRecordPreview::Mode;
    ZorvNoteRecord blocks;
    blocks.uuid = QStringLiteral("22222222-0000-4000-8000-000000000001");
    blocks.noteType = QStringLiteral("richtext");
    // Two blocks, one with an emoji, which takes two UTF-16 units; both must come back in the
    // editor's markdown.
    blocks.noteContent = QStringLiteral(R"([{"type":"title","level":1,"text":"第一块 😀"},{"type":"text","level":0,"text":"第二块"}])");
    blocks.textContent = QStringLiteral("第一块 😀\n第二块");
    auto *p = historyPreviewOf(w, blocks, std::nullopt, spaceId);
    EXPECT_EQ(p->mode(), Mode::richText);
    EXPECT_FALSE(p->fallbackNotice());
    auto *edit = p->findChild<editor::ZorvEditWidget *>(QStringLiteral("HistoryBlockEditorView"));
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->isVisible());
    // The view is the ordinary edit widget, so this flag is what makes it a reader.
    EXPECT_FALSE(edit->controller()->editable) << "a version is read, never edited";
    const QString markdown = edit->controller()->getMarkdown();
    EXPECT_TRUE(markdown.contains(QStringLiteral("第一块 😀")) && markdown.contains(QStringLiteral("第二块"))) << markdown.toStdString();
    // The text box belongs to the fallback and must not exist beside the editor.
    EXPECT_FALSE(p->findChild<QPlainTextEdit *>(QStringLiteral("HistoryPreviewText")));
    delete p;

    ZorvNoteRecord unreadable = blocks;
    unreadable.uuid = QStringLiteral("22222222-0000-4000-8000-000000000002");
    // Valid JSON and a list, but its entries are numbers and not block objects. The text with its
    // notice is expected, unlike the quiet fallback when no block editor is installed.
    unreadable.noteContent = QStringLiteral("[1, 2]");
    unreadable.textContent = QStringLiteral("旧文字");
    p = historyPreviewOf(w, unreadable, std::nullopt, spaceId);
    EXPECT_EQ(p->mode(), Mode::text);
    EXPECT_EQ(historyNotice(p), QStringLiteral("富文本内容解析失败，已回退为文本预览。"));
    ASSERT_TRUE(p->findChild<QPlainTextEdit *>(QStringLiteral("HistoryPreviewText")));
    EXPECT_EQ(p->findChild<QPlainTextEdit *>(QStringLiteral("HistoryPreviewText"))->toPlainText(), QStringLiteral("旧文字"));
    delete p;

    draw::RectElement::Fields f;
    f.rect = draw::Rect::fromLTRB(0, 0, 120, 80);
    ZorvNoteRecord board;
    board.uuid = QStringLiteral("22222222-0000-4000-8000-000000000003");
    board.noteType = QStringLiteral("drawboard");
    // The element is written by its own toJson, so the content has the form the drawboard code
    // produces. A single rectangle in it gives the one renderable element expected below.
    board.noteContent = QStringLiteral("{\"elements\":[") +
                        QString::fromStdString(draw::RectElement::create(QStringLiteral("r1"), f)->toJson().dump()) + QStringLiteral("]}");
    p = historyPreviewOf(w, board, std::nullopt, spaceId);
    EXPECT_EQ(p->mode(), Mode::drawboard);
    EXPECT_FALSE(p->fallbackNotice());
    auto *canvas = p->findChild<ZorvLineDrawboardPreview *>(QStringLiteral("HistoryDrawboardPreview"));
    ASSERT_TRUE(canvas);
    EXPECT_TRUE(canvas->isVisible());
    // With this attribute Qt passes mouse events by the canvas, so the drawing cannot be moved or
    // selected.
    EXPECT_TRUE(canvas->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(canvas->controller());
    EXPECT_EQ(canvas->controller()->renderableElementCount(), 1);
    delete p;
    // Drops the installed views at the end of the case; TearDown then puts back what SetUp found.
    DesktopNoteHistorySlots::instance() = {};
}

// Checks the numbers of the change summary and the facts panel with a note and a version that
// differ in known ways. The summary counts from the version to the note.
TEST_F(NoteHistoryDialogTest, TheSummaryAndFactsOfAVersionAgainstTheNote) {
    KitWindow w(QSize(900, 700));
    ZorvNote note;
    // Against the version's "abc12def" the shared start "abc" and end "def" drop out. "XYZ" is
    // left on the note's side and "12" on the version's, which gives +3 and -2. Four images
    // against one give the last +3.
    note.textContent = QStringLiteral("abcXYZdef");
    note.images = QStringLiteral("[\"1\",\"2\",\"3\",\"4\"]");
    note.updateTime = Moment::local(2024, 5, 1, 10);
    ZorvNoteRecord r;
    r.noteType = QStringLiteral("unknown-kind");
    r.textContent = QStringLiteral("abc12def");
    r.images = QStringLiteral("[\"1\"]");
    // Not valid JSON: bare words, single quotes and an empty entry. The tag panel must appear all
    // the same.
    r.tags = QStringLiteral("[a, 'b', ,c]");
    auto *p = historyPreviewOf(w, r, note, spaceId);
    EXPECT_EQ(historyDiffValues(p), QStringLiteral("+3 -2 0 +3"));
    QStringList facts;
    for (DesktopText *t : p->findChildren<DesktopText *>(QStringLiteral("HistoryMetaValue")))
        facts << t->text();
    // A kind without a label of its own is shown as stored. The text "abc12def" has 8 characters,
    // and the image list has one entry.
    EXPECT_EQ(facts, (QStringList{"unknown-kind", "8 字", "1 个"}));
    QWidget *tags = p->findChild<QWidget *>(QStringLiteral("HistoryTagPanel"));
    ASSERT_TRUE(tags);
    delete p;
    // The summary is kept per version and note update time.
    EXPECT_EQ(DesktopNoteHistoryRecordPreview::cachedDiffSummary(note, r), DesktopNoteHistoryDiffSummary::estimate(note, r));
}

// Mind maps are prepared after the pane is built, so three moments are checked: a map that loads,
// content that is no map, and a pane deleted while its map may still be on the way.
TEST_F(NoteHistoryDialogTest, AMindMapVersionShowsTheMapOrFallsBackAndASwitchNeverShowsTheOldMap) {
    KitWindow w(QSize(900, 700));
    ZorvNoteRecord map;
    map.uuid = QStringLiteral("11111111-0000-4000-8000-000000000001");
    map.noteType = QStringLiteral("mindmap");
    map.noteContent = QStringLiteral(R"({"primaryRootId":"r","nodes":[{"uuid":"r","content":"中心主题"},{"uuid":"c","parentId":"r","content":"分支"}]})");
    auto *p = historyPreviewOf(w, map, std::nullopt, spaceId);
    // The mode is already mindMap while the map is being prepared; it changes to text if the
    // content turns out to be unreadable.
    EXPECT_EQ(p->mode(), DesktopNoteHistoryRecordPreview::Mode::mindMap);
    ASSERT_TRUE(test::waitUntil([&] { return !p->isMindMapLoading(); }));
    w.settle();
    // A notice here means the map failed to load. Reporting its wording tells more than the
    // missing widget in the other branch would.
    if (p->fallbackNotice()) {
        ADD_FAILURE() << "the map did not load: " << p->fallbackNotice()->toStdString();
    } else {
        EXPECT_TRUE(p->findChild<mindmap::MindMap *>(QStringLiteral("HistoryMindMapPreview")));
        EXPECT_TRUE(p->mindMapController());
    }
    delete p;

    ZorvNoteRecord list = map;
    // JSON, but a list of numbers instead of an object with nodes, so the map cannot be built and
    // the version's text is shown.
    list.noteContent = QStringLiteral("[1,2]");
    list.textContent = QStringLiteral("导图文字");
    p = historyPreviewOf(w, list, std::nullopt, spaceId);
    ASSERT_TRUE(test::waitUntil([&] { return !p->isMindMapLoading(); }));
    w.settle();
    EXPECT_EQ(p->mode(), DesktopNoteHistoryRecordPreview::Mode::text);
    EXPECT_EQ(historyNotice(p), QStringLiteral("思维导图内容解析失败，已回退为文本预览。"));
    delete p;

    // Another version while the map is prepared: the pane goes with its late map.
    p = historyPreviewOf(w, map, std::nullopt, spaceId);
    // Read but not asserted: the map may be ready by now, and the check below must hold either
    // way.
    const bool stillLoading = p->isMindMapLoading();
    delete p;
    // Gives a late map time to arrive before the window is searched for one.
    test::pump(100ms);
    EXPECT_TRUE(w.window.findChildren<mindmap::MindMap *>().isEmpty());
    (void)stillLoading;
}

// Two mind map versions with different roots. Selecting the other must replace the pane and not
// refill the old one.
TEST_F(NoteHistoryDialogTest, SwitchingVersionsInTheDialogGivesEachItsOwnPane) {
    const ZorvNote note = saveVersions({QStringLiteral("导图版"), QStringLiteral("文字版")}, QStringLiteral("mindmap"),
                                       [](ZorvNote &n, int i) {
                                           n.noteContent = QStringLiteral(R"({"primaryRootId":"r","nodes":[{"uuid":"r","content":"根 %1"}]})").arg(i);
                                       });
    KitWindow w(QSize(1200, 800));
    DesktopNoteHistoryDialog *d = open(w, note, source());
    waitIdle(d);
    // A QPointer turns null when the object is destroyed, so the old pane can be checked after its
    // deletion without touching freed memory.
    QPointer<DesktopNoteHistoryRecordPreview> first = d->recordPreview();
    ASSERT_TRUE(first);
    d->historyController()->selectRecord(d->historyController()->historyList()[1]);
    // Just a settle, no waitIdle: the old pane has to be gone without waiting for the new
    // version's details.
    w.settle();
    EXPECT_FALSE(first); // gone at once
    waitIdle(d);
    ASSERT_TRUE(d->recordPreview());
    EXPECT_EQ(d->recordPreview()->record().uuid, d->historyController()->historyList()[1].uuid);
    // At most one, as the new map may still be in preparation; two would mean that the old one had
    // survived the switch.
    EXPECT_LE(w.window.findChildren<mindmap::MindMap *>().size(), 1);
}

// Selects versions through the controller, as if from outside the list, and expects the list to
// scroll to them.
TEST_F(NoteHistoryDialogTest, AVersionSelectedElsewhereComesIntoViewWithThinScrollBars) {
    QStringList titles;
    for (int i = 0; i < 9; ++i)
        titles << QStringLiteral("第 %1 版").arg(i);
    const ZorvNote note = saveVersions(titles);
    KitWindow w(QSize(1080, 720));
    DesktopNoteHistoryDialog *d = open(w, note, source());
    waitIdle(d);
    w.settle();
    DesktopNoteHistoryVersionList *list = d->versionList();
    const QList<ZorvNoteRecord> &records = d->historyController()->historyList();
    ASSERT_EQ(records.size(), 9);
    // The nine items must overflow the view. If they all fitted, the visibility checks below would
    // pass without any scrolling.
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    // The kit's thin bars: no arrow buttons, a narrow track.
    EXPECT_LE(list->verticalScrollBar()->sizeHint().width(), 8);
    const QRect viewport = list->viewport()->rect();
    // The last, the first and one towards the end, so the list has to travel in both directions.
    for (int index : {8, 0, 6}) {
        d->historyController()->selectRecord(records[index]);
        w.settle();
        waitIdle(d);
        EXPECT_TRUE(viewport.contains(list->itemRect(index))) << index << ": " << list->itemRect(index).y();
    }
    // The user's own scrolling is left alone while the selection stays.
    list->verticalScrollBar()->setValue(0);
    // Every title contains "版", so the keyword keeps all nine and the selection stays at index 6.
    // The list must not scroll back to it just because the keyword changed.
    d->historyController()->updateSearchKeyword(QStringLiteral("版"));
    w.settle();
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
}

// The versions by keys alone: Tab reaches the list, on the selected version; the arrows, Home
// and End move the keyboard's version, kept in view; Enter or Space selects it and its preview
// shows.
TEST_F(NoteHistoryDialogTest, TheVersionsAreReachedAndSelectedByKeysAlone) {
    // Nine versions, so the list is longer than its view and End and Home have to scroll.
    QStringList titles;
    for (int i = 0; i < 9; ++i)
        titles << QStringLiteral("第 %1 版").arg(i);
    const ZorvNote note = saveVersions(titles);
    KitWindow w(QSize(1080, 720));
    DesktopNoteHistoryDialog *d = open(w, note, source());
    waitIdle(d);
    // focusWidget() answers null while no window of the application is active, and the key events
    // below are sent to what it returns.
    QApplication::setActiveWindow(&w.window);
    w.settle();
    DesktopNoteHistoryVersionList *list = d->versionList();
    // A copy, so the expected uuids stay fixed while keys change the controller's state.
    const QList<ZorvNoteRecord> records = d->historyController()->historyList();
    ASSERT_EQ(records.size(), 9);
    ASSERT_TRUE(d->historyController()->selectedRecord());
    const QString selected = d->historyController()->selectedRecord()->uuid;
    if (!QApplication::focusWidget())
        d->setFocus();
    // Each press goes to whichever widget has the focus at that moment. Twenty presses are the
    // limit, so a tab order that never reaches the list ends in the assert below and not in an
    // endless loop.
    for (int i = 0; i < 20 && QApplication::focusWidget() != list; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    ASSERT_GE(list->currentIndex(), 0);
    // Arriving by Tab must put the keyboard's position on the selected version and not on the
    // first row by default.
    EXPECT_EQ(records[list->currentIndex()].uuid, selected);
    const QRect viewport = list->viewport()->rect();
    struct KeyCase {
        Qt::Key move;
        int index;
        Qt::Key choose;
    };
    // The order matters, since Down is relative: End goes to 8, Home to 0, and Down from there to
    // 1. Return and Space are both used for choosing.
    for (const KeyCase &k : {KeyCase{Qt::Key_End, 8, Qt::Key_Return}, KeyCase{Qt::Key_Home, 0, Qt::Key_Space},
                             KeyCase{Qt::Key_Down, 1, Qt::Key_Return}}) {
        SCOPED_TRACE(k.index);
        QTest::keyClick(list, k.move);
        EXPECT_EQ(list->currentIndex(), k.index);
        EXPECT_TRUE(viewport.contains(list->itemRect(k.index))) << list->itemRect(k.index).y();
        QTest::keyClick(list, k.choose);
        // Moving alone does not count as selecting; the controller has to report the version after
        // the choosing key.
        ASSERT_TRUE(test::waitUntil([&] {
            const auto &chosen = d->historyController()->selectedRecord();
            return chosen && chosen->uuid == records[k.index].uuid;
        }));
        waitIdle(d);
        ASSERT_TRUE(d->recordPreview());
        EXPECT_EQ(d->recordPreview()->record().uuid, records[k.index].uuid);
        // The new preview must not take the focus, or the next move key would be lost to the list.
        EXPECT_EQ(QApplication::focusWidget(), list);
    }
}

// Documents from kBackgroundDecodeLength on are read off the GUI thread. The checks cover the
// waiting state, the finished view, unreadable content and a pane deleted before the answer comes.
TEST_F(NoteHistoryDialogTest, ALargeDocumentIsReadOnAWorkerWhileThePaneShows) {
    using namespace richtext;
    std::vector<BlockPtr> blocks;
    // 2000 paragraphs with 140 filler characters each come to over 280,000 characters before the
    // JSON around them.
    for (int i = 0; i < 2000; ++i)
        blocks.push_back(TextBlockNode::paragraph(QStringLiteral("p%1").arg(i),
                                                  InlineList({TextRun::create(QStringLiteral("第 %1 段 ").arg(i) + QString(140, u'文'))})));
    ZorvNoteRecord big;
    big.uuid = QStringLiteral("big-version");
    big.title = QStringLiteral("大版本");
    big.noteType = QStringLiteral("richtext");
    big.noteContent = RichTextJsonCodec::encode(*RichTextDocument::create(1, BlockVector(std::move(blocks))));
    // Guards the premise: below this length the content would not go to the worker, and the
    // loading checks would have nothing to see.
    ASSERT_GE(big.noteContent->size(), DesktopNoteHistoryRecordPreview::kBackgroundDecodeLength);
    KitWindow w(QSize(900, 700));
    // Built directly and not with historyPreviewOf, whose settle could let the worker's answer in
    // before the loading state is checked.
    auto *pane = new DesktopNoteHistoryRecordPreview(big, std::nullopt, spaceId, &w.window);
    pane->setGeometry(0, 0, 900, 700);
    pane->show();
    // At once: the pane with its facts, the content saying it is on its way.
    EXPECT_TRUE(pane->isContentLoading());
    EXPECT_EQ(pane->mode(), DesktopNoteHistoryRecordPreview::Mode::richText);
    auto *loading = qobject_cast<notehistory::HistoryStateView *>(pane->contentView());
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->message(), QStringLiteral("正在加载预览"));
    // 20 s instead of the usual wait, as decoding and laying out 2000 paragraphs can take long on
    // a slow machine.
    ASSERT_TRUE(test::waitUntil([&] { return !pane->isContentLoading(); }, 20s));
    EXPECT_EQ(pane->mode(), DesktopNoteHistoryRecordPreview::Mode::richText);
    EXPECT_FALSE(pane->fallbackNotice());
    ASSERT_TRUE(pane->richTextController());
    EXPECT_FALSE(pane->richTextController()->isEmpty());
    EXPECT_EQ(pane->richTextController()->bootstrap()->document()->blocks().size(), 2000u);
    EXPECT_TRUE(pane->contentView()->findChild<ZorvRichTextDocumentPreview *>());
    delete pane;

    // Large and unreadable: the text preview with its notice.
    ZorvNoteRecord broken = big;
    broken.uuid = QStringLiteral("broken-version");
    // Opens like a rich-text object but never closes, so it looks right at the start and fails
    // when parsed. The 300,000 characters of filler make it large.
    broken.noteContent = QStringLiteral("{\"blocks\": [") + QString(300000, u'x');
    broken.textContent = QStringLiteral("留下的文字");
    pane = new DesktopNoteHistoryRecordPreview(broken, std::nullopt, spaceId, &w.window);
    ASSERT_TRUE(test::waitUntil([&] { return !pane->isContentLoading(); }, 20s));
    EXPECT_EQ(pane->mode(), DesktopNoteHistoryRecordPreview::Mode::text);
    EXPECT_EQ(pane->fallbackNotice(), QStringLiteral("富文本内容解析失败，已回退为文本预览。"));
    EXPECT_EQ(pane->previewText(), QStringLiteral("留下的文字"));
    delete pane;

    // Gone while the worker reads: the answer finds nothing to fill.
    pane = new DesktopNoteHistoryRecordPreview(big, std::nullopt, spaceId, &w.window);
    // Deleted straight after construction, with no events in between, so the read can outlive its
    // pane.
    delete pane;
    // First the worker has to finish, then the pump delivers what it has posted. An answer that
    // still used the deleted pane would show in that order.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
    test::pump(50ms);
}

namespace {

// Paint events reaching a widget, counted.
class HistoryPaintCounter : public QObject {
public:
    // Counts from construction on. It has no parent and lives on the stack of the test; Qt drops
    // an event filter when the filter object is destroyed.
    explicit HistoryPaintCounter(QWidget *watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    // Returning false lets the event go on to the widget, so counting does not change what is
    // painted.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The grey level the window shows at a point of a widget in it.
int historyGreyAt(QWidget *widget, QPoint at) {
    // The whole window is grabbed, so the pixel includes what parents paint behind the widget.
    QWidget *top = widget->window();
    const QImage shot = top->grab().toImage();
    // The image is in device pixels and the point in logical ones: at a ratio of 2, point (10, 20)
    // is read at pixel (20, 40).
    const QPoint p = widget->mapTo(top, at) * shot.devicePixelRatio();
    return qGray(shot.pixel(p));
}

} // namespace

// Filtering by a keyword that the selected version matches must update the list without rebuilding
// or repainting the preview.
TEST_F(NoteHistoryDialogTest, AKeystrokeThatKeepsTheVersionRepaintsTheListAndLeavesThePreview) {
    const ZorvNote note = saveVersions({QStringLiteral("周报 一"), QStringLiteral("随笔"), QStringLiteral("周报 二"),
                                        QStringLiteral("周报 三")},
                                       QStringLiteral("richtext"),
                                       [](ZorvNote &n, int i) { n.noteContent = historyRichJson(QStringLiteral("第 %1 版").arg(i)); });
    KitWindow w(QSize(1200, 800));
    DesktopNoteHistoryDialog *d = open(w, note, source());
    waitIdle(d);
    QPointer<DesktopNoteHistoryRecordPreview> preview = d->recordPreview();
    ASSERT_TRUE(preview);
    const QString selected = d->historyController()->selectedRecord()->uuid;
    // The first two characters of the selected title. The newest, "周报 三", gives "周报", which
    // matches three of the four versions, so the list changes while the selection can stay.
    const QString keyword = notehistory::recordTitle(*d->historyController()->selectedRecord()).left(2);
    // Lets outstanding paints finish before the counters are attached; otherwise they would be
    // counted as caused by the keyword.
    test::pump(50ms);
    HistoryPaintCounter list(d->versionList()->viewport());
    HistoryPaintCounter pane(preview);
    d->historyController()->updateSearchKeyword(keyword);
    // The list's repaint shows that the keyword has arrived. The further 50 ms leave room for a
    // paint of the pane that must not come.
    ASSERT_TRUE(test::waitUntil([&] { return list.count > 0; }));
    test::pump(50ms);
    EXPECT_EQ(d->historyController()->selectedRecord()->uuid, selected);
    EXPECT_EQ(d->recordPreview(), preview.data());
    EXPECT_EQ(pane.count, 0);
    // Makes sure the filter really took effect, as an ignored keyword would leave the pane
    // unpainted as well.
    EXPECT_NE(d->listHeaderCountText(), QStringLiteral("4 条"));
}

// In a window this small the dialog shows one side at a time. The test goes from list to preview,
// back to the list, and then widens the window to get both.
TEST_F(NoteHistoryDialogTest, At320By320TheListAndThePreviewTakeTurnsAndNothingIsCut) {
    const ZorvNote note = saveVersions({QStringLiteral("项目周报（初稿）"), QStringLiteral("项目周报（定稿）")}, QStringLiteral("richtext"),
                                       [](ZorvNote &n, int i) {
                                           n.tags = QStringLiteral("工作,周报");
                                           n.noteContent = historyRichJson(QStringLiteral("第 %1 版的正文").arg(i));
                                           n.textContent = QStringLiteral("第 %1 版的正文").arg(i);
                                       });
    KitWindow w(QSize(320, 320));
    DesktopNoteHistoryDialog *d = open(w, note, source());
    waitIdle(d);
    w.settle();
    ASSERT_TRUE(d->isCompact());
    EXPECT_TRUE(d->versionList()->isVisible());
    EXPECT_FALSE(d->compactShowsPreview());
    // The pane exists behind the list even before it can be seen; compact mode hides it and does
    // not put off building it.
    ASSERT_TRUE(d->recordPreview());
    EXPECT_FALSE(d->recordPreview()->isVisible());
    // The restore button is whole inside the dialog.
    DesktopButton *restore = d->restoreButton();
    // The button's rectangle is mapped into the dialog's coordinates, so contains() also catches a
    // button pushed past the lower or right edge.
    const QRect button(restore->mapTo(d, QPoint(0, 0)), restore->size());
    EXPECT_TRUE(d->rect().contains(button)) << button.x() << "," << button.y() << " " << button.width();
    EXPECT_GE(restore->width(), restore->sizeHint().width());

    // A version opens its preview; the preview scrolls rather than squeezes its parts.
    d->versionList()->clickItem(1);
    w.settle();
    ASSERT_TRUE(test::waitUntil([&] { return d->recordPreview() && !d->historyController()->isDetailLoading(); }));
    w.settle();
    EXPECT_TRUE(d->compactShowsPreview());
    EXPECT_FALSE(d->versionList()->isVisible());
    DesktopNoteHistoryRecordPreview *p = d->recordPreview();
    ASSERT_TRUE(p->isVisible());
    // The pane keeps at least its minimum height, and the scroll range above 0 shows that the
    // surplus is scrolled and not squeezed.
    EXPECT_GE(p->height(), p->minimumSizeHint().height());
    EXPECT_GT(d->previewScroll()->verticalScrollBar()->maximum(), 0);
    // The grids have to wrap to fewer than three columns here, and none of their texts may be
    // shortened with an ellipsis.
    for (const char *name : {"HistoryMetaGrid", "HistoryDiffGrid"}) {
        auto *grid = p->findChild<notehistory::HistoryFlowGrid *>(QString::fromLatin1(name));
        ASSERT_TRUE(grid) << name;
        EXPECT_LT(grid->columns(), 3) << name;
        for (DesktopText *t : grid->findChildren<DesktopText *>())
            EXPECT_FALSE(t->isElided()) << name << " " << t->text().toStdString();
    }
    auto *back = d->findChild<DesktopButton *>(QStringLiteral("HistoryBackToList"));
    ASSERT_TRUE(back && back->isVisible());
    w.click(back);
    w.settle();
    EXPECT_FALSE(d->compactShowsPreview());
    EXPECT_TRUE(d->versionList()->isVisible());

    // Wide again: side by side.
    w.window.resize(1200, 800);
    // open() placed the card with a fixed geometry, so the frame is given its new size by hand
    // here.
    d->window()->findChild<QWidget *>(QStringLiteral("DesktopNoteHistoryDialogFrame"))->setGeometry(0, 0, 1200, 800);
    w.settle();
    EXPECT_FALSE(d->isCompact());
    EXPECT_TRUE(d->versionList()->isVisible());
    EXPECT_TRUE(d->recordPreview()->isVisible());
    // p is still the pane opened in compact mode: widening rearranges the same pane, and its grids
    // must spread out to three columns or more.
    for (const char *name : {"HistoryMetaGrid", "HistoryDiffGrid"})
        EXPECT_GE(p->findChild<notehistory::HistoryFlowGrid *>(QString::fromLatin1(name))->columns(), 3) << name;
}

// With 118 per column and 10 between, two columns need 246, three 374 and four 502. At 400 three
// would fit, yet four items get 2 columns, which fills both rows, while three items get 3. Widths
// of 120, 100 and even 0 still give one column.
TEST(NoteHistoryFlowGrid, ColumnsByWidth) {
    struct Case {
        int width, count, columns;
    };
    for (const Case &c : std::vector<Case>{{600, 4, 4}, {400, 4, 2}, {300, 4, 2}, {120, 4, 1}, {400, 3, 3}, {300, 3, 2},
                                           {100, 3, 1}, {0, 2, 1}})
        EXPECT_EQ(notehistory::HistoryFlowGrid::columnsFor(c.width, c.count, 118, 10), c.columns) << c.width << " " << c.count;
}

// Checks by pixel colour that the page follows the theme, in a dark window and then in a light
// one.
TEST_F(NoteHistoryDialogTest, InTheDarkTheRichTextPreviewHasADarkPage) {
    ZorvNoteRecord record;
    record.uuid = QStringLiteral("dark-record");
    record.title = QStringLiteral("暗色");
    record.noteType = QStringLiteral("richtext");
    // One short line of text, so the lower right of the page, where the colour is sampled, stays
    // empty.
    record.noteContent = historyRichJson(QStringLiteral("深色页面上的文字"));
    for (Brightness brightness : {Brightness::dark, Brightness::light}) {
        // A new window for each brightness, so the pane is built under that theme and not switched
        // over afterwards.
        KitWindow w(QSize(900, 700), brightness);
        auto *p = historyPreviewOf(w, record, std::nullopt, spaceId);
        auto *view = p->findChild<ZorvRichTextDocumentPreview *>(QStringLiteral("HistoryRichTextPreview"));
        ASSERT_TRUE(view);
        test::pump(50ms);
        // Inside the page, below the text.
        const int grey = historyGreyAt(view, QPoint(view->width() - 30, view->height() - 20));
        // qGray runs from 0 for black to 255 for white. The wide limits, below 80 and above 200,
        // check dark against light without fixing an exact page colour.
        if (brightness == Brightness::dark)
            EXPECT_LT(grey, 80);
        else
            EXPECT_GT(grey, 200);
        delete p;
    }
}
