// A note deleted by another writer while its tab is open on the note page, with the real
// rich-text editor over a real space: another device's deletion through the real sync receiver,
// and the program's MCP tool "delete_note" on a loopback port. The tab is marked deleted at once,
// the user is told that the unsaved typing can no longer be written, and the editor stays on
// screen under the deleted note's words with the typed text in it, to be copied; the note stays
// deleted when the tab closes.
#include "../desktop_kit/kit_test_window.h"
#include "../task_items/outside_writers.h"
#include "note_page_fixture.h"

#include "features/note/desktop/detail/note_page_editors.h"
#include "features/note/desktop/tab/note_tab_view.h"
#include "kit/desktop/desktop_text.h"
#include "parts/editor/provider/note_provider_support.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/editor/richtext/zorv_rich_content_view.h"
#include "core/lifecycle/pending_writes.h"
#include "core/utils/current_user.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QApplication>
#include <QTest>

#include <functional>
#include <vector>

using namespace zorv;
using namespace zorv::notepage;

namespace {

constexpr std::chrono::milliseconds kDeletedWait{10000};

} // namespace

class NoteDeletedWhileOpenTest : public NotePageTest {
protected:
    void SetUp() override {
        NotePageTest::SetUp();
        CurrentUser::setProvider([] { return std::optional<QString>(QStringLiteral("42")); });
        installNotePageEditors();
        setNoteProviderNotice([this](const QString &text) { notices << text; });
    }
    void TearDown() override {
        setNoteProviderNotice({});
        CurrentUser::setProvider({});
        NotePageTest::TearDown();
    }

    // A new rich-text note, open on the page with the caret in its text.
    QString openNewNote() {
        ZorvNote n;
        n.noteType = QStringLiteral("richtext");
        n.noteContent = QStringLiteral("[]");
        const auto created = test::run(notes().createNote(n));
        EXPECT_TRUE(created.has_value());
        if (!created)
            return {};
        show(QStringLiteral("/note/detail/") + created->uuid);
        QApplication::setActiveWindow(host);
        EXPECT_TRUE(waitForStage(QStringLiteral("editor")));
        EXPECT_TRUE(test::waitUntil([&] {
            settle();
            return richText() && richText()->richTextController();
        }, kDeletedWait));
        return created->uuid;
    }
    ZorvRichContentView *view() const { return page() ? qobject_cast<ZorvRichContentView *>(page()->editorView()) : nullptr; }
    ZorvRichContentController *richText() const {
        return view() ? qobject_cast<ZorvRichContentController *>(view()->controller()) : nullptr;
    }
    // Types a line as keys and waits for the editor's cache to hold it (not saved).
    void typeDraft(const QString &uuid, const QString &line) {
        ASSERT_TRUE(view() && view()->editor());
        QWidget *editor = view()->editor();
        editor->setFocus();
        settle();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        kit_test::typeText(editor, line);
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            const std::optional<ProviderCacheEntry> cached = readProviderCache(ZorvNoteProvider::cacheKey(uuid));
            return cached && ZorvNote::fromJson(cached->record).textContent.value_or(QString()).contains(line);
        }, kDeletedWait)) << "the typing never reached the cache";
        ASSERT_TRUE(richText()->noteProvider()->isCache);
    }
    std::optional<ZorvNote> stored(const QString &uuid) { return test::run(notes().queryNoteByUuid(uuid)); }
    // The words over the editor of a note deleted while open (none when not shown).
    QWidget *deletedBanner() const {
        QWidget *banner = page() ? page()->stage()->findChild<QWidget *>(QStringLiteral("NoteDeletedBanner")) : nullptr;
        return banner && banner->isVisible() ? banner : nullptr;
    }
    bool tabMarkedDeleted(const QString &uuid) {
        for (const NoteTab &tab : tabService().tabs())
            if (tab.noteId == uuid)
                return tab.isDeleted;
        return false;
    }

    QStringList notices;
};

// Another device and MCP each delete the open note while it holds typing not yet saved: at once,
// before anything is saved or closed, the tab is marked deleted, the user is told the typing was
// not written, and the editor with the typed text stays under "该笔记已被删除"; its text can be
// copied. Closing the tab writes nothing: the note stays deleted.
TEST_F(NoteDeletedWhileOpenTest, ANoteDeletedElsewhereIsMarkedAtOnceAndItsTypedTextStaysOnScreen) {
    struct Case {
        const char *writer;
        std::function<void(const QString &uuid)> remove;
    };
    const std::vector<Case> cases{
        {"another device through the sync receiver",
         [this](const QString &uuid) {
             std::optional<ZorvNote> row = stored(uuid);
             ASSERT_TRUE(row.has_value());
             const Moment later = Moment::now().addSeconds(30);
             row->deleted = true;
             row->deleteTime = later;
             row->updateTime = later;
             test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("note"), {row->toJson()});
         }},
        {"the MCP tool delete_note",
         [](const QString &uuid) {
             test::outside::McpTools mcp;
             const Json arguments{{"note_id", uuid.toStdString()}};
             mcp.call("delete_note", arguments); // its answer is a text, not JSON
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.writer);
        notices.clear();
        const QString uuid = openNewNote();
        ASSERT_FALSE(uuid.isEmpty());
        const QString line = QStringLiteral("删除前写的 typed before it went 😀");
        ASSERT_NO_FATAL_FAILURE(typeDraft(uuid, line));
        ASSERT_NO_FATAL_FAILURE(c.remove(uuid));
        ASSERT_FALSE(stored(uuid).has_value());

        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return tabMarkedDeleted(uuid) && deletedBanner() != nullptr;
        }, kDeletedWait)) << "the open tab was not marked while open";
        EXPECT_EQ(notices, QStringList{QStringLiteral("笔记已被删除，未保存的修改没有写入")});
        // The banner holds the page's words for a deleted note; the editor stays below it.
        QStringList words;
        for (DesktopText *text : deletedBanner()->findChildren<DesktopText *>())
            words << text->text();
        EXPECT_EQ(words, (QStringList{QStringLiteral("该笔记已被删除"), QStringLiteral("请关闭此页签或打开其它笔记")}));
        EXPECT_EQ(page()->stageState(), QStringLiteral("editor"));
        ASSERT_TRUE(richText() && richText()->richTextController());
        EXPECT_TRUE(view()->isVisible());
        EXPECT_TRUE(richText()->richTextController()->toPlainText().contains(line)) << "the typed text left the screen";
        EXPECT_FALSE(page()->detailController()->hasCurrentNoteBreadcrumb());

        // Closing the tab saves nothing: the note stays deleted, and no text comes back with it.
        test::run(page()->detailController()->closeTab(host, uuid));
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return PendingWrites::instance().running() == 0 && !tabService().contains(uuid);
        }, kDeletedWait));
        EXPECT_FALSE(stored(uuid).has_value()) << "the deleted note came back";
    }
}

// A deleted note whose editor holds nothing unsaved is marked the same way, without a notice:
// the struck tab and the banner tell it; and a note deleted elsewhere while another tab is on
// screen only has its tab marked.
TEST_F(NoteDeletedWhileOpenTest, ADeletedNoteWithNothingUnsavedAndOneInABackgroundTabAreMarkedQuietly) {
    const QString behind = addNote(QStringLiteral("后面的页签"));
    show(QStringLiteral("/note/detail/") + behind);
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    const QString uuid = openNewNote();
    ASSERT_FALSE(uuid.isEmpty());
    ASSERT_TRUE(tabService().contains(behind));
    for (const QString &gone : {behind, uuid}) {
        test::outside::McpTools mcp;
        const Json arguments{{"note_id", gone.toStdString()}};
        mcp.call("delete_note", arguments);
    }
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return tabMarkedDeleted(behind) && tabMarkedDeleted(uuid) && deletedBanner() != nullptr;
    }, kDeletedWait));
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'|').toStdString();
    EXPECT_EQ(page()->stageState(), QStringLiteral("editor"));
}
