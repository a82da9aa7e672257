// The collection page over a real space: counts and filters in memory, adding
// from search by the right target, targets that are gone, quick notes, cards
// that keep their records and write only tags, the popups' edge cases, and what another
// device changes while the page is open.
#include "../doc_workspace/outside_doc_writers.h"
#include "../task_items/outside_writers.h"
#include "zorv_link_fixture.h"

#include "core/config/config_service.h"
#include "core/lifecycle/pending_writes.h"
#include "core/event/data_change_notifier.h"
#include "core/space/space_util.h"
#include "features/doc/service/doc_service.h"
#include "features/note/service/note_service.h"
#include "features/links_tags/desktop/zorv_link/dialog/quick_create_note_dialog.h"
#include "features/links_tags/desktop/zorv_link/dialog/quick_create_task_dialog.h"
#include "features/task/desktop/dialog/task_dialogs.h"
#include "features/links_tags/desktop/zorv_link/widgets/zorv_link_card.h"
#include "features/links_tags/desktop/zorv_link/zorv_link_set_detail_controller.h"
#include "features/links_tags/desktop/zorv_link/zorv_link_set_detail_view.h"
#include "parts/tags/tag_popup_controller.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/rich_text_document.h"
#include "features/task/desktop/detail/task_node_list_page.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QComboBox>
#include <QScopeGuard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>

using namespace zorv;
using namespace zorv::linktest;

namespace {

// Holds one open collection page on top of the space that LinkSpaceTest provides. The window owns
// the page and the page owns its controller, so the two raw pointers are valid only while the
// window stands.
class ZorvLinkDetailTest : public LinkSpaceTest {
protected:
    void TearDown() override {
        // The page goes before the base class takes down its part, so no card or controller
        // outlives what it reads from.
        window.reset();
        LinkSpaceTest::TearDown();
    }
    // Opens the page on a set and returns once its first load is done and laid out. Links and
    // targets stored before the call are on the page when it returns; later ones need the
    // controller or a reload. A second call replaces the window, and the earlier page goes with
    // it.
    ZorvLinkSetDetailView *openPage(const ZorvLinkSet &set) {
        window = std::make_unique<kit_test::KitWindow>(QSize(520, 800));
        // Owned by the window through its parent, so no pointer to it is kept.
        new ui::ToastOverlay(&window->window);
        controller = new ZorvLinkSetDetailController(set.uuid);
        page = new ZorvLinkSetDetailView(controller, [] {}, &window->window);
        // The view's constructor needs the controller, so the controller is made first and handed
        // to the page afterwards; from then on it dies with the page.
        controller->setParent(page);
        page->setGeometry(0, 0, 520, 800);
        page->QWidget::show();
        // The count of started loads matters: before the first load begins both flags are false as
        // well, and the wait would end on an empty page.
        waitFor([&] { return controller->loadsStarted() > 0 && !controller->isLoading() && !controller->isFetching(); });
        window->settle();
        return page;
    }
    // Stores a link through the service and goes around the page controller, so neither its toasts
    // nor its list are involved. Tests use it to prepare a collection before openPage(). The set
    // has to exist, as the result is dereferenced without a look.
    ZorvLink addLink(const ZorvLinkSet &set, const QString &type, const QString &target, const QString &title) {
        ZorvLink l;
        l.linkSetId = set.uuid;
        l.type = type;
        l.targetUuid = target;
        l.title = title;
        return *test::run(links().createLink(l));
    }
    void reload() {
        // Waits for the fetch and then for the layout, so cards can be read right after the call.
        test::run(controller->fetchLinkList());
        window->settle();
    }
    std::unique_ptr<kit_test::KitWindow> window;
    ZorvLinkSetDetailController *controller = nullptr;
    ZorvLinkSetDetailView *page = nullptr;
};

} // namespace

// Follows one list through adds, a refused duplicate and a removal. Two notes and a task make 3;
// the duplicate leaves 3; a third note makes 4; removing one shown note leaves 3, of which 2 are
// notes and 1 is a task.
TEST_F(ZorvLinkDetailTest, CountsTabsAndFiltersWorkOverTheWholeList) {
    const ZorvLinkSet set = addSet(QStringLiteral("集合"));
    openPage(set);
    EXPECT_EQ(page->bodyState(), QStringLiteral("empty"));
    // A type with nothing in it carries no number, so the labels of an empty collection are the
    // bare words.
    EXPECT_EQ(page->tabLabels(), (QStringList{"全部", "笔记", "文档", "任务"}));

    const ZorvNote a = addNote(QStringLiteral("甲笔记"), std::nullopt, {}, QStringLiteral("预览甲"));
    // Needle stands only in the preview text and with a capital letter, so finding this note
    // proves both that descriptions are searched and that case is ignored.
    const ZorvNote b = addNote(QStringLiteral("乙笔记"), std::nullopt, {}, QStringLiteral("只在描述里的 Needle"));
    const ZorvTask t = addTask(QStringLiteral("丙任务"));
    test::run(controller->addLinkFromSearch(std::make_shared<search::NoteSearchResult>(a)));
    test::run(controller->addLinkFromSearch(std::make_shared<search::NoteSearchResult>(b)));
    test::run(controller->addLinkFromSearch(std::make_shared<search::TaskSearchResult>(search::TaskSummary::fromTask(t))));
    window->settle();
    controller->setType(QStringLiteral("note"));
    window->settle();
    // The note filter is on, yet the task tab still says 1: the labels count the whole list and
    // not what is shown.
    EXPECT_EQ(page->tabLabels(), (QStringList{"全部 2", "笔记 2", "文档", "任务 1"}));
    // The search looks in descriptions, ignoring case and surrounding blanks.
    controller->searchController()->setText(QStringLiteral("  needle "));
    // Setting the text alone is not relied on to filter; the test calls the change handler itself.
    // The typed text becomes needle once trimmed and matches note b alone.
    controller->onSearchChanged();
    ASSERT_EQ(controller->shownLinks.size(), 1);
    EXPECT_EQ(controller->shownLinks.first().targetUuid, b.uuid);
    // With text typed, adding a note the search hides is still a duplicate; the counts ignore the search.
    test::run(controller->addLinkFromSearch(std::make_shared<search::NoteSearchResult>(a)));
    // Note a is hidden by the search at this point, so the duplicate check has to look at the full
    // list and not at the shown one.
    EXPECT_EQ(controller->toasts.last(), QStringLiteral("该链接已存在"));
    EXPECT_EQ(test::run(links().queryLinkList(set.uuid, QString())).size(), 3);
    // Only one note is shown, but the count stays at 2.
    EXPECT_EQ(controller->noteCount(), 2);
    // Filters stay after an add and a removal.
    const ZorvNote c = addNote(QStringLiteral("丁笔记 needle"));
    test::run(controller->addLinkFromSearch(std::make_shared<search::NoteSearchResult>(c)));
    EXPECT_EQ(controller->type, QStringLiteral("note"));
    // The new note has needle in its title, so it passes the active search and joins b: 2 shown.
    EXPECT_EQ(controller->shownLinks.size(), 2);
    test::run(controller->removeLink(controller->shownLinks.first()));
    EXPECT_EQ(controller->type, QStringLiteral("note"));
    EXPECT_EQ(controller->shownLinks.size(), 1);
    // The collection's stored counters follow its items.
    const ZorvLinkSet stored = *test::run(links().queryLinkSet(set.uuid));
    // Read back from the store and not from the controller, which shows that the counts were
    // written and not just displayed.
    EXPECT_EQ(stored.linkCount, 3);
    EXPECT_EQ(stored.noteCount, 2);
    EXPECT_EQ(stored.taskCount, 1);
}

// A link to a document holds the document's node id, not the uuid of its content record. A task
// item is stored under the type task with the item's own uuid, so the type alone does not tell an
// item from a whole task.
TEST_F(ZorvLinkDetailTest, DocumentsAndTaskItemsAreStoredByTheirTargets) {
    const ZorvLinkSet set = addSet(QStringLiteral("集合"));
    const ZorvDocNodeContent doc = addDoc(QStringLiteral("文档甲"));
    const ZorvTask host = addTask(QStringLiteral("宿主任务"));
    const ZorvTaskNode item = addTaskNode(host, QStringLiteral("子项"));
    openPage(set);
    test::run(controller->addLinkFromSearch(std::make_shared<search::DocSearchResult>(doc)));
    test::run(controller->addLinkFromSearch(std::make_shared<search::TaskNodeSearchResult>(item)));
    const QList<ZorvLink> stored = test::run(links().queryLinkList(set.uuid, QString()));
    ASSERT_EQ(stored.size(), 2);
    QStringList targets;
    // Type and target are joined into one string, so a right id under a wrong type would fail as
    // well.
    for (const ZorvLink &l : stored)
        targets << l.type.value_or(QString()) + u':' + l.targetUuid.value_or(QString());
    EXPECT_TRUE(targets.contains(QStringLiteral("doc:") + *doc.docNodeId));
    // The content record has a uuid of its own, and storing that by mistake would look just as
    // plausible. This line rules it out.
    EXPECT_FALSE(targets.contains(QStringLiteral("doc:") + doc.uuid));
    EXPECT_TRUE(targets.contains(QStringLiteral("task:") + item.uuid));
    window->settle();
    // The task item shows as an item card, not as a missing task.
    QStringList shown;
    for (ZorvLinkCard *card : page->cards())
        shown << card->shown();
    // Sorted because the order of the cards is not what is tested here.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("doc"), QStringLiteral("taskNode")}));
}

// Covers both ways a target can be missing: two are deleted after they were linked, and one never
// existed. Each link keeps its card, so the user can still remove it.
TEST_F(ZorvLinkDetailTest, GoneTargetsShowAnErrorCardThatRemovesTheLink) {
    const ZorvLinkSet set = addSet(QStringLiteral("集合"));
    const ZorvNote n = addNote(QStringLiteral("将被删除"));
    const ZorvTask t = addTask(QStringLiteral("将被删除的任务"));
    addLink(set, QStringLiteral("note"), n.uuid, QStringLiteral("将被删除"));
    addLink(set, QStringLiteral("task"), t.uuid, QStringLiteral("将被删除的任务"));
    addLink(set, QStringLiteral("doc"), QStringLiteral("no-such-node"), QStringLiteral("文档"));
    // Deleted before the page opens, so its first load already finds nothing behind these links.
    test::run(notes().deleteNote({n.uuid}));
    test::run(tasks().deleteTask({t.uuid}));
    openPage(set);
    ASSERT_EQ(page->cards().size(), 3);
    QStringList errors;
    for (ZorvLinkCard *card : page->cards()) {
        EXPECT_EQ(card->shown(), QStringLiteral("error"));
        errors << card->texts();
        // Without this button a link to a gone target could not be removed from its card.
        EXPECT_TRUE(card->deleteLinkButton());
    }
    errors.sort();
    EXPECT_EQ(errors, (QStringList{"任务内容加载失败", "文档内容加载失败", "笔记内容加载失败"}));
    // Links without a target still count as items of the collection.
    EXPECT_EQ(page->tabLabels().first(), QStringLiteral("全部 3"));
}

TEST_F(ZorvLinkDetailTest, ARebuiltPageQueriesNothingAgainAndDrawboardsShowTheirTitleOnly) {
    const ZorvLinkSet set = addSet(QStringLiteral("集合"));
    // Has a tag and a preview on purpose: the card must leave out both and show the title alone.
    const ZorvNote board = addNote(QStringLiteral("白板"), std::nullopt, QStringLiteral("甲"), QStringLiteral("不显示"),
                                   QStringLiteral("drawboard"));
    const ZorvNote mind = addNote(QStringLiteral("脑图"), std::nullopt, {}, {}, QStringLiteral("mind"));
    addLink(set, QStringLiteral("note"), board.uuid, QStringLiteral("白板"));
    addLink(set, QStringLiteral("note"), mind.uuid, QStringLiteral("脑图"));
    openPage(set);
    ASSERT_EQ(page->cards().size(), 2);
    for (ZorvLinkCard *card : page->cards()) {
        // The cards take their records from the page's own load. A query per card would show here
        // as 1 or more.
        EXPECT_EQ(card->cardController()->queries(), 0);
        // The board is told from the mind map by its target, so the order of the cards does not
        // matter.
        if (card->cardController()->link.targetUuid == board.uuid) {
            EXPECT_EQ(card->texts(), QStringList{QStringLiteral("白板")});
            EXPECT_FALSE(card->tagButton());
        } else {
            EXPECT_TRUE(card->tagButton());
        }
    }
    // A rebuild with a new page controller keeps every card's record without a query.
    auto *next = new ZorvLinkSetDetailController(set.uuid, page);
    // The new controller takes the list and the records over from the old one. No load is awaited
    // after this call, so what the next two lines find can only have been handed over.
    next->onReplace(page, controller);
    EXPECT_EQ(next->allLinks.size(), 2);
    EXPECT_TRUE(next->targetOf(next->allLinks.first()).has_value());
}

// Two sources meet on one card: the stored note, which a tag change must not overwrite with older
// content, and the editor's unsaved copy in the config, from which only the preview is taken.
TEST_F(ZorvLinkDetailTest, TagChangesReReadTheNoteAndEditsUpdateThePreviewOnly) {
    const ZorvLinkSet set = addSet(QStringLiteral("集合"));
    const ZorvNote n = addNote(QStringLiteral("原标题"), std::nullopt, QStringLiteral("甲"), QStringLiteral("旧预览"));
    addLink(set, QStringLiteral("note"), n.uuid, QStringLiteral("原标题"));
    openPage(set);
    ASSERT_EQ(page->cards().size(), 1);
    ZorvLinkCard *card = page->cards().first();
    ASSERT_TRUE(card->taggedController());
    // Edited elsewhere after the card loaded: a tag change keeps that content.
    ZorvNote edited = *test::run(notes().queryNoteByUuid(n.uuid));
    edited.textContent = QStringLiteral("新正文");
    edited.previewContent = QStringLiteral("新预览");
    // Written past the card, whose own record still has the old text and preview. A tag change
    // that saved that record would bring them back.
    test::run(notes().updateNote(edited));
    ZorvLinkTaggedCardController *tagged = card->taggedController();
    tagged->tagPopupController()->setSelectTags(QStringLiteral(" 甲 , 乙 "));
    // Both updates are started before either is awaited, so they overlap. The second clears the
    // tags, and the store must end with the later choice.
    auto first = tagged->updateTags();
    tagged->tagPopupController()->setSelectTags(QString());
    auto second = tagged->updateTags();
    test::run(std::move(first));
    test::run(std::move(second));
    const ZorvNote stored = *test::run(notes().queryNoteByUuid(n.uuid));
    // A note without tags may hold an empty string or no value at all; both count as cleared.
    EXPECT_EQ(stored.tags.value_or(QString()), QString());
    EXPECT_EQ(stored.textContent, QStringLiteral("新正文"));
    // Each update writes by itself: the two are not merged into one, and none is skipped.
    EXPECT_EQ(tagged->writes, 2);

    // An edit event with the editor's unsaved copy: preview only, the title stays.
    ZorvNote copy = stored;
    copy.title = QStringLiteral("别的标题");
    copy.previewContent = QStringLiteral("缓存预览");
    // The key is the prefix plus the note's uuid, and the value is the whole note as JSON. Its
    // changed title is there to show that it is ignored.
    configService().writeConfig<QString>(QStringLiteral("note.cache.") + n.uuid, QString::fromStdString(copy.toJson().dump()));
    test::run(tagged->reloadNote());
    EXPECT_EQ(tagged->note->previewContent, QStringLiteral("缓存预览"));
    // The title still comes from the stored note, so a title typed but not saved does not reach
    // the card.
    EXPECT_EQ(tagged->note->title, QStringLiteral("原标题"));
}

// A tag change writes over the record as the card read it: another device's change merged after
// that read and before the write stays beside the new tags. The card wrote the whole record it
// had read, so the other device's text was gone here and, the card's row going out as the newer
// one, on the other device too.
TEST_F(ZorvLinkDetailTest, ATagChangeKeepsAnotherDevicesChangeMergedWhileItWrites) {
    const QString elsewhere = QStringLiteral("别处改的正文 ✍️");
    // The same course runs for a document and for a note, because each kind is written by its own
    // service with its own gate.
    for (const bool onPage : {false, true}) {
        SCOPED_TRACE(onPage ? "a page" : "a note");
        const ZorvLinkSet set = addSet(onPage ? QStringLiteral("页集合") : QStringLiteral("笔记集合"));
        QString target;
        if (onPage) {
            const ZorvDocNodeContent doc = addDoc(QStringLiteral("文档甲"), QStringLiteral("甲"));
            // The document is followed by its node id, which is also the id its gate is compared
            // with below.
            target = doc.docNodeId.value_or(QString());
            addLink(set, QStringLiteral("doc"), target, QStringLiteral("文档甲"));
        } else {
            const ZorvNote n = addNote(QStringLiteral("原标题"), std::nullopt, QStringLiteral("甲"));
            target = n.uuid;
            addLink(set, QStringLiteral("note"), target, QStringLiteral("原标题"));
        }
        openPage(set);
        ASSERT_EQ(page->cards().size(), 1);
        ZorvLinkTaggedCardController *tagged = page->cards().first()->taggedController();
        ASSERT_TRUE(tagged);

        // The other device's row, as it sends it: its text changed, with a later time.
        int gateCalls = 0;
        // Runs when a service is about to write. Other records pass without being counted. The
        // first call for the target merges the other device's row, so the card's write meets a
        // record that changed after it was read; later calls go straight through, and the second
        // attempt can land.
        auto mergePeer = [&](QString uuid) -> QCoro::Task<> {
            if (uuid != target || ++gateCalls > 1)
                co_return;
            if (onPage) {
                const std::optional<ZorvDocNodeContent> read = co_await docs().queryNodeContent(target);
                ZorvDocNodeContent peer = *read;
                // Five seconds, given in microseconds. The later time makes this row the newer
                // one, so the merge takes it over the stored row.
                peer.updateTime = peer.updateTime->addMicroseconds(5'000'000);
                peer.textContent = elsewhere;
                const QList<Json> rows{peer.toJson()};
                co_await docs().mergeRows(ZorvkeepDataType::docNodeContent, rows);
            } else {
                const std::optional<ZorvNote> read = co_await notes().queryNoteByUuid(target);
                ZorvNote peer = *read;
                peer.updateTime = peer.updateTime->addMicroseconds(5'000'000);
                peer.textContent = elsewhere;
                const QList<Json> rows{peer.toJson()};
                co_await notes().mergeRows(rows);
            }
        };
        // Both gates are set in each round. Only the service that holds the target gets past the
        // id check, so the other gate does nothing.
        DocServiceImpl::setContentWriteGateForTests(mergePeer);
        NoteServiceImpl::setNoteWriteGateForTests(mergePeer);
        // The gates are static and the lambda refers to locals of this round. The guard clears
        // them on each way out, including the return of a failed ASSERT.
        const auto ungate = qScopeGuard([] {
            DocServiceImpl::setContentWriteGateForTests({});
            NoteServiceImpl::setNoteWriteGateForTests({});
        });
        tagged->tagPopupController()->setSelectTags(QStringLiteral("甲, 乙"));
        test::run(tagged->updateTags());
        EXPECT_EQ(gateCalls, 2) << "the merge came between the card's read and its write, then the card wrote again";
        // The retry belongs to the same update: two attempts at the gate, one write counted by the
        // card.
        EXPECT_EQ(tagged->writes, 1);
        if (onPage) {
            const ZorvDocNodeContent stored = *test::run(docs().queryNodeContent(target));
            EXPECT_EQ(stored.textContent, elsewhere);
            // The tags of the card and the text of the other device stand side by side in one
            // record. The blank after the comma is dropped on the way.
            EXPECT_EQ(stored.tags.value_or(QString()), QStringLiteral("甲,乙"));
        } else {
            const ZorvNote stored = *test::run(notes().queryNoteByUuid(target));
            EXPECT_EQ(stored.textContent, elsewhere);
            EXPECT_EQ(stored.tags.value_or(QString()), QStringLiteral("甲,乙"));
        }
        // Closes this round's page before the next round adds its records.
        window.reset();
    }
}

TEST_F(ZorvLinkDetailTest, ACardClosedWhileItsTagWritesWaitEndsThemQuietly) {
    const ZorvLinkSet set = addSet(QStringLiteral("集合"));
    const ZorvNote n = addNote(QStringLiteral("标题"), std::nullopt, QStringLiteral("甲"));
    addLink(set, QStringLiteral("note"), n.uuid, QStringLiteral("标题"));
    openPage(set);
    ASSERT_EQ(page->cards().size(), 1);
    // Turns null when the controller is destroyed, which is how the test sees that the card took
    // it along.
    QPointer<ZorvLinkTaggedCardController> tagged = page->cards().first()->taggedController();
    ASSERT_TRUE(tagged);
    tagged->tagPopupController()->setSelectTags(QStringLiteral("乙"));
    // Started and left alone: awaiting it would let the write finish, and the page could no longer
    // go away in the middle.
    fireAndForget(tagged->updateTags());
    tagged->tagPopupController()->setSelectTags(QStringLiteral("丙"));
    fireAndForget(tagged->updateTags());
    // The page goes while the first write reads the note and the second waits for the lock.
    delete page;
    // The page was deleted by hand, so the fixture's pointer is cleared. Qt has taken it off the
    // window's children, and the window will not delete it again.
    page = nullptr;
    EXPECT_FALSE(tagged);
    // Lets whatever still waits come back after its controller is gone. Touching the destroyed
    // card at that moment would show here.
    test::pump(300ms);
    const ZorvNote stored = *test::run(notes().queryNoteByUuid(n.uuid));
    // Neither of the two chosen tags was stored: updates that lose their card end without writing.
    EXPECT_EQ(stored.tags, QStringLiteral("甲"));
    EXPECT_EQ(stored.title, QStringLiteral("标题"));
}

// Opens no collection page: the popup is a static call and needs only a parent widget and an
// overlay in its window to show the message.
TEST_F(ZorvLinkDetailTest, TheTaskPopupToastsForAMissingTask) {
    window = std::make_unique<kit_test::KitWindow>(QSize(600, 400));
    auto *overlay = new ui::ToastOverlay(&window->window);
    // Can be awaited to its end, since a missing task opens no dialog that would have to be closed
    // first.
    test::run(ZorvLinkCardController::showTaskDetailDialog(&window->window, QStringLiteral("missing-task")));
    window->settle();
    ASSERT_FALSE(overlay->toasts().isEmpty());
    auto *label = qobject_cast<QLabel *>(overlay->toasts().last());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("任务不存在"));
    // The message replaces the popup; an empty detail page behind it would be wrong.
    EXPECT_FALSE(kit_test::shownInPopups<TaskNodeListPage>(window->window));
}

// Needs no fixture, since buildNote() only turns its arguments into a record and stores nothing.
// Each case gives the Markdown, the plain text and the tags, then the title, preview, stored text
// and stored tags expected from them.
TEST(QuickCreateNoteTest, TheNoteRecordFollowsItsRules) {
    // The two lengths sit on either side of the title's limit.
    const QString fifty(50, QChar(u'长'));
    const QString fiftyOne(51, QChar(u'长'));
    struct Case {
        const char *name;
        QString markdown, plain;
        QStringList tags;
        QString title, preview, text, storedTags;
    };
    // Title and preview come from the plain text, the stored text from the Markdown unless that is
    // blank. A title of 51 characters keeps 47 and gets three dots, which makes 50 again. Blank
    // lines are left out of the preview, which stops after six lines. The tags 乙, 甲, 乙, blank, 甲
    // become 乙,甲: first seen, first kept. With \r\n the preview gets plain line ends while the
    // stored text keeps its own.
    const QList<Case> cases = {
        {"first non-blank line, trimmed", "# a", "\n   \n  标题行  \n正文", {}, "标题行", "标题行\n正文", "# a", ""},
        {"50 characters stay whole", "x", fifty, {}, fifty, fifty, "x", ""},
        {"51 characters are cut", "x", fiftyOne, {}, fiftyOne.left(47) + "...", fiftyOne, "x", ""},
        {"nothing but blanks", "", "  \n ", {}, "无标题", "", "  \n ", ""},
        {"blank Markdown stores the plain text", "  \n", "纯文本\r\n第二行", {}, "纯文本", "纯文本\n第二行", "纯文本\r\n第二行", ""},
        {"six preview lines of eight", "m", "1\n2\n3\n4\n5\n6\n7\n8", {}, "1", "1\n2\n3\n4\n5\n6", "m", ""},
        {"tags trimmed, repeats dropped", "m", "t", {" 乙", "甲", "乙", " ", "甲 "}, "t", "t", "m", "乙,甲"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const ZorvNote n = QuickCreateNoteController::buildNote(QStringLiteral("{}"), k.markdown, k.plain, k.tags);
        EXPECT_EQ(n.title, k.title);
        EXPECT_EQ(n.previewContent, k.preview);
        EXPECT_EQ(n.textContent, k.text);
        // No tags may come back as an absent value, which the cases write as an empty string.
        EXPECT_EQ(n.tags.value_or(QString()), k.storedTags);
        EXPECT_EQ(n.noteType, QStringLiteral("richtext"));
    }
}

TEST_F(ZorvLinkDetailTest, TheNotePopupTitleWaitsForTheNoteAndClosesOnItsButton) {
    // A type the popup cannot show, so the end of the load is marked by a fixed text that the test
    // can wait for.
    const ZorvNote board = addNote(QStringLiteral("白板笔记"), std::nullopt, {}, {}, QStringLiteral("drawboard"));
    window = std::make_unique<kit_test::KitWindow>(QSize(1000, 700));
    auto *anchor = new QWidget(&window->window);
    anchor->setGeometry(700, 300, 200, 80);
    anchor->show();
    window->settle();
    // Started without waiting: the popup stays open until the test presses its button further
    // down.
    fireAndForget(ZorvLinkCardController::showNoteDetailDialog(anchor, board.uuid));
    window->settle();
    DesktopText *title = nullptr;
    // Looked up by object name because the text depends on how far the load is. Hidden labels are
    // passed over, as a closed popup's widgets may still exist.
    for (DesktopText *t : window->window.findChildren<DesktopText *>())
        if (t->objectName() == QStringLiteral("ZorvLinkNotePopupTitle") && t->isVisible())
            title = t;
    ASSERT_TRUE(title);
    // The load may or may not be done by now, so the placeholder and the note's own title are both
    // right. An empty title is not.
    EXPECT_TRUE(title->text() == QStringLiteral("笔记详情") || title->text() == QStringLiteral("白板笔记"))
        << title->text().toStdString();
    // A whiteboard has no view here: once loaded the popup says so.
    waitFor([&] {
        for (DesktopText *t : window->window.findChildren<DesktopText *>())
            if (t->isVisible() && t->text() == QStringLiteral("暂不支持此笔记类型"))
                return true;
        return false;
    }, 5000ms);
    DesktopButton *close = nullptr;
    // Found by its tooltip among the visible buttons.
    for (DesktopButton *b : window->window.findChildren<DesktopButton *>())
        if (b->isVisible() && b->settings().tooltip == QStringLiteral("关闭"))
            close = b;
    ASSERT_TRUE(close);
    window->click(close);
    window->settle();
    bool open = false;
    // Checks for a visible title and not for any title, since the closed popup may not be
    // destroyed yet.
    for (DesktopText *t : window->window.findChildren<DesktopText *>())
        open |= t->objectName() == QStringLiteral("ZorvLinkNotePopupTitle") && t->isVisible();
    EXPECT_FALSE(open);
}

// Drives the controller without its dialog. Whole numbers are turned into milliseconds, text that
// is no whole number is stored as 0, and a negative or overflowing estimate is refused with a
// message.
TEST_F(ZorvLinkDetailTest, QuickTaskEstimatesAreStoredInMilliseconds) {
    struct Case {
        const char *text;
        const char *unit;
        std::optional<std::int64_t> stored; // none: refused, nothing stored
    };
    // Worked out: 2 hours are 2 x 3,600,000 = 7,200,000; 10 minutes are 600,000; 3 days are 3 x
    // 86,400,000 = 259,200,000; 4 minutes with blanks around the number are 240,000. Both 1.5 and
    // 两个 are accepted as 0. The last number has 20 digits and does not fit into 64 bits.
    const Case cases[] = {
        {"2", "小时", 7200000},       {"10", "分钟", 600000}, {"3", "天", 259200000},
        {"1.5", "小时", 0},           {"两个", "天", 0},      {" 4 ", "分钟", 240000},
        {"-1", "分钟", std::nullopt}, {"99999999999999999999", "天", std::nullopt},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        std::optional<ZorvTask> reported;
        QuickCreateTaskController c([&](ZorvTask t) { reported = t; });
        c.name = QStringLiteral("估时 ") + QString::fromUtf8(k.text);
        c.estimatedTimeText = QString::fromUtf8(k.text);
        c.estimatedTimeUnit = QString::fromUtf8(k.unit);
        const bool done = test::run(c.submit());
        // submit() tells whether a task was stored, so an estimate of 0 still counts as done; only
        // the refused cases return false.
        EXPECT_EQ(done, k.stored.has_value());
        if (!k.stored) {
            // A refusal must not call back either, or the caller would link a task that does not
            // exist.
            EXPECT_FALSE(reported);
            EXPECT_EQ(c.estimateError, QStringLiteral("请输入有效的预估时间"));
            continue;
        }
        ASSERT_TRUE(reported);
        // Read from the store by the reported uuid, so the check covers what was saved and not
        // just the object passed to the callback.
        const std::optional<ZorvTask> stored = test::run(tasks().queryTask(reported->uuid));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->estimatedTime, k.stored);
        EXPECT_EQ(stored->name, c.name);
        // Not set by the test: 3 is what a new task gets by default.
        EXPECT_EQ(stored->difficulty, 3);
    }
    // Eight cases less the two refused ones. More than 6 would mean that a refused task was stored
    // after all.
    EXPECT_EQ(test::run(tasks().queryTaskList(QString(), {}, QString())).size(), 6);
}

// Follows the dialog from the page's button to the stored link, then opens it twice by itself to
// see when the callback runs and that cancelling reports nothing.
TEST_F(ZorvLinkDetailTest, TheQuickTaskDialogLinksItsTaskBeforeItCloses) {
    const ZorvLinkSet set = addSet(QStringLiteral("集合"));
    openPage(set);
    page->createTaskButton()->click();
    ZorvTaskCreateView *dialog = nullptr;
    // The lookup is part of the condition, so dialog is set as soon as the popup is found.
    waitFor([&] { return (dialog = kit_test::shownInPopups<ZorvTaskCreateView>(window->window)) != nullptr; });
    ASSERT_TRUE(dialog);
    // The dialog destroys itself later, so its end is watched through this pointer; the raw one
    // must not be used after that.
    QPointer<ZorvTaskCreateView> shown(dialog);
    dialog->nameField()->edit()->setFocus();
    kit_test::typeText(dialog->nameField()->edit(), QStringLiteral("写周报 "));
    // An emoji has no key code of its own, so it arrives as a key press with code 0 and only its
    // text, as an input method could send it.
    QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("📝"));
    QCoreApplication::sendEvent(dialog->nameField()->edit(), &emoji);
    dialog->descriptionField()->setPlainText(QStringLiteral("汇总本周进展"));
    dialog->estimateField()->setText(QStringLiteral("2"));
    dialog->unitMenu()->setFocus();
    // The unit is changed by keyboard. One step down has to land on hours, which the stored
    // 7200000 ms for the typed 2 then confirms.
    QTest::keyClick(dialog->unitMenu(), Qt::Key_Down);
    ASSERT_EQ(dialog->unitMenu()->currentText(), QStringLiteral("小时"));
    dialog->importanceSwitch()->toggle();
    // Two presses before the store answers make one task.
    dialog->submitButton()->click();
    dialog->submitButton()->click();
    // Waits for the link and for the dialog's end together. The closing is set off from inside, so
    // neither may be assumed from the other.
    waitFor([&] { return test::run(links().queryLinkList(set.uuid, QString())).size() == 1 && !shown; });
    EXPECT_FALSE(shown) << "the dialog closes after the task was linked";
    const QList<ZorvTask> all = test::run(tasks().queryTaskList(QString(), {}, QString()));
    // One task from two presses. A second one would have the same name and be hard to notice on
    // the page.
    ASSERT_EQ(all.size(), 1);
    const ZorvTask &task = all.first();
    EXPECT_EQ(task.name, QStringLiteral("写周报 📝"));
    EXPECT_EQ(task.description, QStringLiteral("汇总本周进展"));
    EXPECT_EQ(task.estimatedTime, 7200000);
    EXPECT_EQ(task.importance, true);
    EXPECT_EQ(task.urgency, false);
    const QList<ZorvLink> stored = test::run(links().queryLinkList(set.uuid, QString()));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().type, QStringLiteral("task"));
    // The link points at the very task the dialog stored, and it takes over the task's name as its
    // title.
    EXPECT_EQ(stored.first().targetUuid, task.uuid);
    EXPECT_EQ(stored.first().title, task.name);
    waitFor([&] { return !controller->toasts.isEmpty(); });
    EXPECT_EQ(controller->toasts.last(), QStringLiteral("任务已添加到墨枢链"));
    EXPECT_EQ(test::run(links().queryLinkSet(set.uuid))->taskCount, 1);
    window->settle();
    ASSERT_EQ(page->cards().size(), 1);
    // The card first has to get hold of its task, so its kind is awaited and not read at once.
    waitFor([&] { return page->cards().first()->shown() == QStringLiteral("task"); });

    // The task reaches the callback while its dialog is still open; "取消" reports nothing.
    bool openWhenReported = false;
    int reports = 0;
    // Opened without a page, with a callback of the test's own that looks for the dialog at the
    // moment it is called.
    fireAndForget(QuickCreateTaskController::show(&window->window, [&](ZorvTask) {
        ++reports;
        openWhenReported = kit_test::shownInPopups<ZorvTaskCreateView>(window->window) != nullptr;
    }));
    waitFor([&] { return (dialog = kit_test::shownInPopups<ZorvTaskCreateView>(window->window)) != nullptr; });
    dialog->nameField()->setText(QStringLiteral("第二个"));
    dialog->submitButton()->click();
    // The report and the closing are awaited together, because the callback comes first and the
    // dialog goes after it.
    waitFor([&] { return reports == 1 && !kit_test::shownInPopups<ZorvTaskCreateView>(window->window); });
    EXPECT_TRUE(openWhenReported);
    fireAndForget(QuickCreateTaskController::show(&window->window, [&](ZorvTask) { ++reports; }));
    waitFor([&] { return (dialog = kit_test::shownInPopups<ZorvTaskCreateView>(window->window)) != nullptr; });
    shown = dialog;
    dialog->cancelButton()->click();
    // Closed can mean destroyed or just hidden, so either one ends the wait.
    waitFor([&] { return !shown || !shown->isVisible(); });
    // Leaves a little time for a report that should not come, so the count below means more.
    test::pump(50ms);
    EXPECT_EQ(reports, 1);
    // The first task and 第二个; the cancelled dialog added none.
    EXPECT_EQ(test::run(tasks().queryTaskList(QString(), {}, QString())).size(), 2);
}

// Three ways for the dialog to end: closed untouched, saved, and closed while the note is still
// being stored. The reported list collects what reaches the caller and grows from 0 to 1 to 2.
TEST_F(ZorvLinkDetailTest, TheQuickNoteDialogClosesCleanlyAndReportsANoteStoredAfterItWent) {
    window = std::make_unique<kit_test::KitWindow>(QSize(800, 700));
    new ui::ToastOverlay(&window->window);
    QList<ZorvNote> reported;
    // Opens a dialog and waits until its editor can be used, since the tests write into the rich
    // text controller right away. The result is null if that does not happen in time, so callers
    // assert on it.
    auto openDialog = [&]() -> QuickCreateNoteView * {
        fireAndForget(QuickCreateNoteView::show(&window->window, [&](ZorvNote n) { reported << n; }));
        QuickCreateNoteView *dialog = nullptr;
        waitFor([&] {
            dialog = kit_test::shownInPopups<QuickCreateNoteView>(window->window);
            return dialog && dialog->quickController()->isEditorReady();
        });
        return dialog;
    };
    // Replaces the whole document with a single paragraph. The text goes into the JSON as it is,
    // so it must not contain quotes or backslashes.
    auto write = [](QuickCreateNoteView *dialog, const QString &text) {
        dialog->quickController()->richTextController()->replaceDocument(richtext::RichTextJsonCodec::decode(
            QStringLiteral(R"({"version":1,"blocks":[{"id":"a","type":"paragraph","content":[{"type":"text","text":"%1"}]}]})")
                .arg(text)));
    };
    // Carries out pending deleteLater() calls at once, so the dialog is really destroyed at this
    // point of the test and not at some later turn of the event loop.
    auto gone = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };

    // Closed with its editor up (the editor went after the instance it draws: a crash).
    QuickCreateNoteView *dialog = openDialog();
    ASSERT_TRUE(dialog);
    closeDesktopDialog(dialog);
    gone();
    // Closing without saving must not pass a note to the caller.
    EXPECT_TRUE(reported.isEmpty());

    // Saved: the note is reported, then the dialog closes itself.
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    write(dialog, QStringLiteral("保存的笔记"));
    // The button follows the content, so the test waits for it; a click on a disabled button would
    // do nothing.
    waitFor([&] { return dialog->saveButton()->isEnabled(); });
    dialog->saveButton()->click();
    waitFor([&] { return reported.size() == 1 && !kit_test::shownInPopups<QuickCreateNoteView>(window->window); });
    gone();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first().title, QStringLiteral("保存的笔记"));

    // Gone while its store runs: the stored note still reaches the caller.
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    write(dialog, QStringLiteral("第一行 标题"));
    // The text has to have arrived in the editor, so that the store below has a note to write.
    ASSERT_FALSE(dialog->quickController()->isEditorEmpty());
    // Started and not awaited, so the dialog can be closed and destroyed while the store is still
    // running.
    fireAndForget(dialog->quickController()->addNote());
    closeDesktopDialog(dialog);
    gone();
    // The callback has to outlive the dialog: the note is stored anyway, and without this report
    // the caller would never link it.
    waitFor([&] { return reported.size() == 2; });
    ASSERT_EQ(reported.size(), 2);
    const std::optional<ZorvNote> stored = test::run(notes().queryNoteByUuid(reported.last().uuid));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->noteType, QStringLiteral("richtext"));
    EXPECT_EQ(stored->title, QStringLiteral("第一行 标题"));
}

// What another device changes (the rows merged and announced as the sync receiver does) shows
// on the open page within its debounce: a renamed note and task on their kept cards, an item
// added there; and an item added here afterwards (a reload) keeps them.
TEST_F(ZorvLinkDetailTest, ChangesFromAnotherDeviceShowOnTheOpenPageAndStayAfterALocalAdd) {
    const ZorvLinkSet set = addSet(QStringLiteral("集合"));
    const ZorvNote note = addNote(QStringLiteral("旧笔记标题"));
    const ZorvTask task = addTask(QStringLiteral("旧任务名"));
    // Known on this device but not linked yet. The link to it comes from the other device, so its
    // card appears without any action here.
    const ZorvTask later = addTask(QStringLiteral("那边加进来的任务"));
    addLink(set, QStringLiteral("note"), note.uuid, QStringLiteral("旧笔记标题"));
    addLink(set, QStringLiteral("task"), task.uuid, QStringLiteral("旧任务名"));
    openPage(set);
    // Reads the current cards on each call, so it may be used again after the page has changed
    // them.
    auto allTexts = [&] {
        QStringList out;
        for (ZorvLinkCard *card : page->cards())
            out << card->texts();
        return out;
    };
    ASSERT_TRUE(allTexts().contains(QStringLiteral("旧笔记标题")));
    ASSERT_TRUE(allTexts().contains(QStringLiteral("旧任务名")));
    // Guarded pointers tell a kept card from a new one in its place: a destroyed card turns null
    // here.
    QList<QPointer<ZorvLinkCard>> kept;
    for (ZorvLinkCard *card : page->cards())
        kept << card;

    ZorvNote renamedNote = *test::run(NoteServiceImpl::getInstance(spaceId).queryNoteByUuid(note.uuid));
    renamedNote.title = QStringLiteral("另一台设备的笔记 😀");
    // Thirty seconds later than the stored row, so that the merge treats the other device's
    // version as the newer one.
    renamedNote.updateTime = renamedNote.updateTime->addSeconds(30);
    test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("note"), {renamedNote.toJson()});
    ZorvTask renamedTask = *test::run(TaskServiceImpl::getInstance(spaceId).queryTask(task.uuid));
    renamedTask.name = QStringLiteral("另一台设备的任务");
    renamedTask.updateTime = renamedTask.updateTime->addSeconds(30);
    test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("task"), {renamedTask.toJson()});
    ZorvLink added;
    added.linkSetId = set.uuid;
    added.type = QStringLiteral("task");
    added.targetUuid = later.uuid;
    added.title = later.name;
    added.createTime = Moment::now();
    // A new link has not been changed since it was made, so both times are the same.
    added.updateTime = added.createTime;
    test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("link"), {added.toJson()});

    auto showsAll = [&] {
        const QStringList texts = allTexts();
        return texts.contains(QStringLiteral("另一台设备的笔记 😀")) && texts.contains(QStringLiteral("另一台设备的任务")) &&
               texts.contains(QStringLiteral("那边加进来的任务"));
    };
    // Settles the window on each poll, since changes arrive after a delay and the cards have to be
    // laid out again before their texts can be compared.
    waitFor([&] {
        window->settle();
        return showsAll();
    });
    // Asks once more after the wait, and on failure prints the texts that the page does show.
    ASSERT_TRUE(showsAll()) << allTexts().join(u'|').toStdString();
    EXPECT_FALSE(allTexts().contains(QStringLiteral("旧任务名")));
    // The cards of the same items were kept and took the new records.
    for (const QPointer<ZorvLinkCard> &card : kept)
        EXPECT_TRUE(card && page->cards().contains(card.data()));

    // An item added here reloads the page: the merged records stay.
    const ZorvNote mine = addNote(QStringLiteral("本机笔记"));
    test::run(controller->addLinkFromSearch(std::make_shared<search::NoteSearchResult>(mine)));
    window->settle();
    // The reload reads from the store, so the merged names have to be there and not just on the
    // cards.
    EXPECT_TRUE(showsAll()) << allTexts().join(u'|').toStdString();
    EXPECT_TRUE(allTexts().contains(QStringLiteral("本机笔记")));
}

// The page writes the collection's counts alone over the collection as stored: a rename made on
// another device after the page read the collection stays, and a collection deleted meanwhile
// stays deleted with the notice. With nothing between, the counts are stored as before.
TEST_F(ZorvLinkDetailTest, TheCountsAreWrittenAloneOverTheCollectionAsStored) {
    using test::outside::DocChangeBeforeNextWrite;
    using Change = DocChangeBeforeNextWrite::Change;
    // Three rounds: no change in between, a rename and a removal. The first is the control, so the
    // counts are known to be written in the plain case too.
    for (const std::optional<Change> between : {std::optional<Change>(), std::optional<Change>(Change::rename),
                                                std::optional<Change>(Change::remove)}) {
        SCOPED_TRACE(between ? DocChangeBeforeNextWrite::name(*between) : "nothing between");
        const ZorvLinkSet set = addSet(QStringLiteral("集合"));
        openPage(set);
        const ZorvNote a = addNote(QStringLiteral("甲笔记"));
        // Stays empty in the first round. Otherwise it lives to the end of the round, so that
        // landed() can be asked after the write.
        std::optional<DocChangeBeforeNextWrite> change;
        if (between)
            change.emplace(spaceId, QStringLiteral("linkSet"), set.uuid, *between, QStringLiteral("别处的名字"));
        // The page read the collection before the change was set up, so this add writes its counts
        // while holding an older copy of it.
        test::run(controller->addLinkFromSearch(std::make_shared<search::NoteSearchResult>(a)));
        window->settle();
        if (change) {
            // Without this, a change that never came between would let the round pass without
            // testing anything.
            EXPECT_TRUE(change->landed());
        }
        const std::optional<ZorvLinkSet> stored = test::run(links().queryLinkSet(set.uuid));
        if (between == Change::remove) {
            // Writing the counts must not bring a deleted collection back to life.
            EXPECT_FALSE(stored) << "came back";
            EXPECT_TRUE(controller->toasts.contains(ZorvLinkServiceImpl::linkSetDeletedNotice()))
                << controller->toasts.join(u',').toStdString();
            continue;
        }
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->linkCount, 1);
        EXPECT_EQ(stored->noteCount, 1);
        // The new name survives next to the new counts. A write of the whole collection as the
        // page had read it would put 集合 back.
        EXPECT_EQ(stored->title, between == Change::rename ? QStringLiteral("别处的名字") : QStringLiteral("集合"));
        EXPECT_FALSE(controller->toasts.contains(ZorvLinkServiceImpl::linkSetDeletedNotice()));
    }
}

// The exit waits for the writes in flight: an item added or removed just before it leaves the
// item and the collection's counts stored (a quit between the two left the counts behind).
TEST_F(ZorvLinkDetailTest, AnItemAddedOrRemovedAsTheProgramQuitsLeavesTheCountsStored) {
    const ZorvLinkSet set = addSet(QStringLiteral("集合"));
    openPage(set);
    const ZorvNote a = addNote(QStringLiteral("甲笔记 🙂"));
    // Links and notes in one string, such as 1:1 after a single note. A missing collection gives
    // gone and so differs from 0:0.
    const auto storedCounts = [&] {
        const std::optional<ZorvLinkSet> s = test::run(links().queryLinkSet(set.uuid));
        return s ? QStringLiteral("%1:%2").arg(s->linkCount).arg(s->noteCount) : QStringLiteral("gone");
    };
    // Started, not awaited: the exit's wait for what is in flight is all that follows.
    fireAndForget(controller->addLinkFromSearch(std::make_shared<search::NoteSearchResult>(a)));
    // Returns true once nothing is in flight any more, within 30 seconds. The item and the counts
    // are separate writes, and both have to be covered by this one wait.
    ASSERT_TRUE(test::run(PendingWrites::instance().settle(std::chrono::seconds(30))));
    EXPECT_EQ(storedCounts(), QStringLiteral("1:1"));
    ASSERT_EQ(controller->shownLinks.size(), 1);
    // The removal is started the same way. It needs the entry added above, which is why the list
    // was checked first.
    fireAndForget(controller->removeLink(controller->shownLinks.first()));
    ASSERT_TRUE(test::run(PendingWrites::instance().settle(std::chrono::seconds(30))));
    // Both counters are back at zero: the removal's count was waited for as well as the add's.
    EXPECT_EQ(storedCounts(), QStringLiteral("0:0"));
}

// An item added to a collection that was deleted elsewhere while its page was open is refused:
// no live item is stored under the deleted collection, the user is told once, and a note or task
// made for it (the quick dialogs) stays.
TEST_F(ZorvLinkDetailTest, AnItemAddedToACollectionDeletedElsewhereIsRefusedOnce) {
    // Each way into the collection is a round of its own: the search takes one call, the two quick
    // dialogs another each.
    enum class Add { fromSearch, quickNote, quickTask };
    const struct {
        const char *name;
        Add add;
    } cases[] = {{"from search", Add::fromSearch}, {"a quick note", Add::quickNote}, {"a quick task", Add::quickTask}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ZorvLinkSet set = addSet(QStringLiteral("集合"));
        openPage(set);
        // Made in each round, though a round adds just one of them. At the end both must still
        // exist.
        const ZorvNote note = addNote(QStringLiteral("快速笔记"));
        const ZorvTask task = addTask(QStringLiteral("快速任务"));
        // Deleted through the service and not through the page, whose controller goes on with the
        // collection it has loaded.
        test::run(links().deleteLinkSet(set.uuid)); // another window
        // The list then holds only what the add below causes, so it can be compared as a whole.
        controller->toasts.clear();
        switch (c.add) {
        case Add::fromSearch:
            test::run(controller->addLinkFromSearch(std::make_shared<search::NoteSearchResult>(note)));
            break;
        case Add::quickNote:
            test::run(controller->addCreatedNote(note));
            break;
        case Add::quickTask:
            test::run(controller->addCreatedTask(task));
            break;
        }
        window->settle();
        // Comparing the whole list covers the notice and its number: a second notice or another
        // message beside it would fail.
        EXPECT_EQ(controller->toasts, QStringList{ZorvLinkServiceImpl::linkSetDeletedNotice()});
        const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
        // Counts rows in the table itself, so a live link left under the deleted collection is
        // found even if the service would not list it.
        const SqlRows live = test::run(test::run(LocalDatabase::getInstance(path))
                                           ->query(QStringLiteral("SELECT COUNT(*) FROM zorv_link WHERE linkSetId = ? AND deleted = 0"),
                                                   sqlArgs(set.uuid)));
        EXPECT_EQ(live.first().at(0).toInt(), 0);
        EXPECT_FALSE(test::run(links().queryLinkSet(set.uuid)));
        // Refusing the link must not undo the note or the task, which the user made and can still
        // find elsewhere.
        EXPECT_TRUE(test::run(NoteServiceImpl::getInstance(spaceId).queryNoteByUuid(note.uuid)));
        EXPECT_TRUE(test::run(TaskServiceImpl::getInstance(spaceId).queryTask(task.uuid)));
        // Closes the page of the deleted collection before the next round makes a new one.
        window.reset();
    }
}
