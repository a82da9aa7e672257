/*
 * Checks that restoring an older version through a history controller the test builds itself
 * reaches an editor already open on that note. The test saves two versions, shows the note,
 * restores the first, then compares editor text, tab title and stored title. Both editor checks
 * poll a helper that reads the page's current text.
 */
#include "../note_workspace/note_page_fixture.h"
#include "note_history_fixture.h"

#include "features/note/desktop/detail/note_page_editors.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/editor/richtext/zorv_rich_content_view.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

using namespace zorv;
using namespace zorv::notepage;

namespace {

QString historyPageEditorText(NoteDetailPage *page) {
    auto *view = page ? qobject_cast<ZorvRichContentView *>(page->editorView()) : nullptr;
    auto *controller = view ? qobject_cast<ZorvRichContentController *>(view->controller()) : nullptr;
    // Empty text stands for no page, another kind of editor or no controller yet, so a polling
    // caller just tries again.
    if (!controller || !controller->richTextController())
        return {};
    return controller->richTextController()->toPlainText().trimmed();
}

} // namespace

TEST_F(NotePageTest, ARestoreFromTheHistoryReloadsTheNoteOpenInTheEditor) {
    installNotePageEditors();
    ZorvNote n;
    n.title = QStringLiteral("旧标题");
    n.noteType = QStringLiteral("richtext");
    n.noteContent = historytest::historyRichJson(QStringLiteral("旧的正文"));
    // Keeps the stored note, as its uuid ties the update, tab, route and history to one note.
    n = *test::run(notes().createNote(n));
    n.title = QStringLiteral("新标题");
    n.noteContent = historytest::historyRichJson(QStringLiteral("新的正文"));
    ASSERT_EQ(test::run(notes().updateNote(n)).code, 200);
    storeTabs({n.uuid}, n.uuid);
    show(QStringLiteral("/note/detail/") + n.uuid);
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    ASSERT_TRUE(test::waitUntil([&] { return historyPageEditorText(page()) == QStringLiteral("新的正文"); }));

    DesktopNoteHistoryController history(n, n.uuid, spaceId);
    test::run(history.loadHistory());
    ASSERT_TRUE(test::waitUntil([&] { return history.hasLoaded() && !history.isDetailLoading(); }));
    ASSERT_EQ(history.historyList().size(), 2);
    // The list runs newest first: index 0 is 新标题, index 1 the first save, 旧标题.
    history.selectRecord(history.historyList()[1]);
    const std::optional<ZorvNote> restored = test::run(history.restoreSelectedRecord());
    ASSERT_TRUE(restored);
    // The open editor is replaced by one on the restored version, and the tab follows its title.
    EXPECT_TRUE(test::waitUntil([&] {
        settle();
        // Looks the view up afresh on each poll, so no pointer to the replaced editor is kept.
        return historyPageEditorText(page()) == QStringLiteral("旧的正文");
    }));
    EXPECT_TRUE(test::waitUntil([&] { return tabService().tabs().value(0).title == QStringLiteral("旧标题"); }));
    EXPECT_EQ(test::run(notes().queryNoteByUuid(n.uuid))->title, QStringLiteral("旧标题"));
}
