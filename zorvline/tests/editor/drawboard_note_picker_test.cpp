// The drawboard's note picker on a real space: one query 260 ms after the last key, a stale
// result dropped, the texts of every empty and failed state, the rows' fallbacks, the dialog
// and sheet sizes at 639 and 640, and a picker closed while its query runs.
#include "note_editor_fixtures.h"

#include "parts/editor/drawboard/drawboard_note_picker.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroSignal>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace zorv;
using namespace zorv::test::noteeditor;

namespace {

// Runs the picker over the notes the base fixture stores, and keeps two logs the tests compare
// whole: the keywords handed to the query and the toasts the picker raises.
class DrawboardPickerTest : public NoteEditorTest {
protected:
    void SetUp() override {
        NoteEditorTest::SetUp();
        RichContentControllerUi ui;
        ui.toast = [this](const QString &text, QWidget *) { toasts << text; };
        setRichContentControllerUi(ui);
    }
    void TearDown() override {
        // The toast callback captures this fixture, so it is replaced by an empty set before the
        // fixture goes away; a later toast would otherwise write into a dead object.
        setRichContentControllerUi({});
        NoteEditorTest::TearDown();
    }
    // The space's candidates, with every keyword recorded.
    DrawboardNotePickerView::Query recordingQuery() {
        return [this](QString keyword) -> QCoro::Task<QList<ZorvNote>> {
            // Logged before the service is awaited, so a keyword shows up as soon as its query
            // starts, even while the answer is still pending. The keyword is taken by value, so
            // the coroutine frame owns it across the suspension.
            keywords << keyword;
            co_return co_await notes().queryDrawboardNoteCandidates(keyword);
        };
    }
    QStringList keywords;
    QStringList toasts;
};

} // namespace

TEST_F(DrawboardPickerTest, TypingQueriesOnce260msAfterTheLastKeyAndShowsTheEmptyStates) {
    storedNote(QStringLiteral("周报 第一周"), QString());
    storedNote(QStringLiteral("思维导图 计划"), QString(), QStringLiteral("mindmap"));
    DrawboardNotePickerView picker(recordingQuery(), false);
    picker.resize(640, 680);
    picker.show();
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !picker.isLoading(); }));
    // Opening the picker runs one query by itself, with an empty keyword, and that finds both
    // stored notes. The log is cleared below so that it holds typed searches from there on.
    EXPECT_EQ(keywords, QStringList{QString()});
    EXPECT_EQ(picker.rows().size(), 2);
    keywords.clear();
    // Three keys closer together than 260 ms: one query with the whole text, after the last.
    for (const char *key : {"x", "y", "z"}) {
        QTest::keyClicks(picker.searchField(), QString::fromLatin1(key));
        test::pump(std::chrono::milliseconds(60));
    }
    // Nominally 180 ms after the first key and 60 ms after the last, so the 260 ms delay cannot
    // have run out yet.
    EXPECT_TRUE(keywords.isEmpty());
    // Both conditions are needed: until the delay ends the picker is not loading, so waiting for
    // isLoading() alone would succeed before the query had started.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !keywords.isEmpty() && !picker.isLoading(); }));
    // Longer than the 260 ms delay, so a second query left over from an earlier key would have
    // reached the log by now.
    test::pump(std::chrono::milliseconds(300));
    EXPECT_EQ(keywords, QStringList{QStringLiteral("xyz")});
    EXPECT_EQ(picker.stateTitle(), QStringLiteral("没有匹配的笔记"));
    EXPECT_EQ(picker.stateDetail(), QStringLiteral("换个关键词再试"));
    // Blanks around a word find it.
    picker.searchField()->setText(QStringLiteral("  周报 "));
    // Return searches at once instead of waiting out the delay; that is why waiting for
    // isLoading() alone is enough here.
    QTest::keyClick(picker.searchField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !picker.isLoading(); }));
    EXPECT_EQ(picker.rows().size(), 1);

    // An empty space with a blank search.
    DrawboardNotePickerView empty([](QString) -> QCoro::Task<QList<ZorvNote>> { co_return QList<ZorvNote>{}; }, true);
    // Three blanks count as no search at all, so the state speaks of a space with nothing to
    // insert, not of a keyword without matches as it did for "xyz".
    empty.searchField()->setText(QStringLiteral("   "));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !empty.isLoading(); }));
    EXPECT_EQ(empty.stateTitle(), QStringLiteral("暂无可插入笔记"));
    EXPECT_EQ(empty.stateDetail(), QStringLiteral("当前空间没有未删除笔记"));
}

TEST_F(DrawboardPickerTest, AStaleResultIsDroppedAFailureOffersARetryAndAClosedPickerTakesNothing) {
    int calls = 0;
    bool fail = true;
    QTimer slow;
    slow.setSingleShot(true);
    // The call number scripts the answers: call 1 waits 120 ms and returns "old", call 2 throws
    // while fail is set, and later calls return "fresh" at once with the keyword as title.
    DrawboardNotePickerView::Query query = [&](QString keyword) -> QCoro::Task<QList<ZorvNote>> {
        const int call = ++calls;
        if (call == 1) {
            slow.start(120);
            co_await qCoro(&slow, &QTimer::timeout);
            ZorvNote old;
            old.uuid = QStringLiteral("old");
            co_return QList<ZorvNote>{old};
        }
        if (fail && call == 2)
            throw std::runtime_error("磁盘错误");
        ZorvNote fresh;
        fresh.uuid = QStringLiteral("fresh");
        fresh.title = keyword;
        co_return QList<ZorvNote>{fresh};
    };
    DrawboardNotePickerView picker(query, false);
    // A second query starts while the first is slow; it fails: the error with its text.
    QTest::keyClick(picker.searchField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !picker.isLoading(); }));
    EXPECT_EQ(picker.stateTitle(), QStringLiteral("笔记加载失败"));
    EXPECT_EQ(picker.stateDetail(), QStringLiteral("磁盘错误"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("加载可插入笔记失败")});
    // The slow first answer arrives later and is dropped.
    test::pump(std::chrono::milliseconds(200));
    EXPECT_EQ(picker.stateTitle(), QStringLiteral("笔记加载失败"));
    // "重试" runs the query again.
    picker.retry();
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !picker.isLoading(); }));
    ASSERT_EQ(picker.notes().size(), 1);
    EXPECT_EQ(picker.notes().first().uuid, QStringLiteral("fresh"));

    // Closed while its query runs: the late answer reaches nothing.
    calls = 0;
    auto *closing = new DrawboardNotePickerView(query, false);
    EXPECT_TRUE(closing->isLoading());
    delete closing;
    // Lets the timer fire after the deletion, so the suspended query resumes with no picker to
    // answer to. The count staying at 1 shows that nothing started another query.
    test::pump(std::chrono::milliseconds(200));
    EXPECT_EQ(calls, 1);
}

TEST_F(DrawboardPickerTest, RowsFallBackAndThePickerIsADialogFrom640Wide) {
    ZorvNote bare;
    EXPECT_EQ(DrawboardNotePickerTexts::noteTitle(bare), QStringLiteral("未命名笔记"));
    EXPECT_EQ(DrawboardNotePickerTexts::notePreview(bare), QString());
    EXPECT_EQ(DrawboardNotePickerTexts::timeText(bare), QStringLiteral("未记录更新时间"));
    // A preview of blanks counts as none, so the note's text is used instead, trimmed to "正文".
    bare.previewContent = QStringLiteral("  ");
    bare.textContent = QStringLiteral(" 正文 ");
    EXPECT_EQ(DrawboardNotePickerTexts::notePreview(bare), QStringLiteral("正文"));
    struct TypeCase {
        std::optional<QString> type;
        const char *label;
    };
    // A missing type and an unknown one both get the general label "笔记".
    for (const TypeCase &c : {TypeCase{std::nullopt, "笔记"}, TypeCase{QStringLiteral("draw_board"), "画板"},
                              TypeCase{QStringLiteral("mindmap"), "思维导图"}, TypeCase{QStringLiteral("richtext"), "图文笔记"},
                              TypeCase{QStringLiteral("other"), "笔记"}})
        EXPECT_EQ(DrawboardNotePickerTexts::noteTypeLabel(c.type), QString::fromUtf8(c.label));
    // The window less 64 in width and 96 in height, capped at 640 x 680: 1200 x 800 leaves 1136 x
    // 704 and hits both caps, while 700 x 600 leaves 636 x 504 and hits neither.
    EXPECT_EQ(drawboardNotePickerDialogSize({1200, 800}), QSizeF(640, 680));
    EXPECT_EQ(drawboardNotePickerDialogSize({700, 600}), QSizeF(636, 504));

    storedNote(QStringLiteral("目标笔记"), QString());
    for (int width : {639, 640}) {
        QWidget window;
        window.resize(width, 700);
        window.show();
        // Starts as a blank note, so the two outcomes differ from it: a cancelled picker would
        // leave it empty, and a picked row gives it a title.
        std::optional<ZorvNote> result = ZorvNote{};
        bool done = false;
        // The captures live in the lambda object and not in the coroutine frame, so the lambda is
        // a named local that stays alive until done is set.
        auto task = [&]() -> QCoro::Task<> {
            result = co_await showDrawboardNotePicker(&window, recordingQuery());
            done = true;
        };
        fireAndForget(task);
        DrawboardNotePickerView *picker = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            // Looked up again on each poll, because the picker appears some time after the
            // coroutine starts and its rows come later still.
            picker = window.findChild<DrawboardNotePickerView *>();
            return picker && !picker->isLoading() && !picker->rows().isEmpty();
        }));
        if (width == 639) {
            // The sheet: the window's width and 0.88 of its height, on its bottom edge.
            EXPECT_EQ(picker->size(), QSize(639, int(700 * 0.88)));
            EXPECT_EQ(picker->mapTo(&window, QPoint(0, picker->height())).y(), 700);
            EXPECT_TRUE(qobject_cast<DrawboardBottomSheetHost *>(picker->parentWidget()->parentWidget()));
        }
        else
            EXPECT_EQ(picker->width(), 576); // 640 - 64
        QWidget *row = picker->rows().first();
        // One click on a row both chooses the note and closes the picker, which lets the awaiting
        // coroutine go on and set done.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 10));
        ASSERT_TRUE(test::waitUntil([&] { settle(); return done; }));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->title, QStringLiteral("目标笔记"));
    }
}
