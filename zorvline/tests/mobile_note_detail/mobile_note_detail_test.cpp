// The phone note detail on a real space: the editor by note type, cached edits, a restore from
// history, overtaken loads, the app-bar title, a replacing controller, saving and the exit rule.
#include "core/lifecycle/pending_writes.h"
#include "mobile_note_detail_fixture.h"

#include "core/event/data_change_notifier.h"
#include "parts/tags/tag_popup_controller.h"
#include "parts/editor/base/note_title_controller.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "kit/desktop/desktop_button.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_mindmap/data/mind_node_info.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace zorv;
using namespace zorv::mobilenotedetailtest;

TEST_F(MobileNoteDetailTest, TheNoteTypeChoosesTheEditor) {
    struct Case {
        QString type;
        QString state;
    };
    // Matching ignores case and accepts several spellings: "Draw_Board" and "draw" both give the
    // board, and "xmindish" counts as a mind map because it contains "mind". Markdown and an empty
    // type both end in the rich-text editor.
    const std::vector<Case> cases{
        {QStringLiteral("draw"), QStringLiteral("drawBoard")},   {QStringLiteral("DrawBoard"), QStringLiteral("drawBoard")},
        {QStringLiteral("Draw_Board"), QStringLiteral("drawBoard")}, {QStringLiteral("Mind"), QStringLiteral("mindMap")},
        {QStringLiteral("xmindish"), QStringLiteral("mindMap")}, {QStringLiteral("markdown"), QStringLiteral("richText")},
        {QStringLiteral("richtext"), QStringLiteral("richText")}, {QString(), QStringLiteral("richText")},
    };
    for (const Case &c : cases) {
        const ZorvNote n = addNote(QStringLiteral("类型 ") + c.type, std::nullopt, {}, c.type);
        MobileNoteDetailView *view = openDetail(n.uuid);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->shownState(), c.state) << c.type.toStdString();
        EXPECT_EQ(controller()->isDrawBoard(), c.state == u"drawBoard") << c.type.toStdString();
        EXPECT_EQ(controller()->isMindMap(), c.state == u"mindMap") << c.type.toStdString();
        EXPECT_NE(view->editorView(), nullptr) << c.type.toStdString();
        // Each case must leave the stack as it found it, so that the next openDetail pushes its
        // page over the same base.
        closePage();
    }
}

TEST_F(MobileNoteDetailTest, AMissingNoteShowsNotFoundAndAnEmptyRouteIdToo) {
    // An empty id must also finish loading and end in the not-found state, not wait for a note
    // that cannot come.
    for (const QString &id : {QStringLiteral("no-such-note"), QString()}) {
        MobileNoteDetailView *view = openDetail(id);
        EXPECT_EQ(view->shownState(), QStringLiteral("notFound"));
        ASSERT_NE(view->stateButton(), nullptr);
        EXPECT_EQ(view->stateButton()->settings().label, QStringLiteral("重新加载"));
        // The action menu works on a loaded note, so its button is hidden when there is none.
        EXPECT_FALSE(view->moreButton()->isVisible());
        closePage();
    }
}

TEST_F(MobileNoteDetailTest, CachedEditsOpenAsUnsaved) {
    const ZorvNote n = addNote(QStringLiteral("存储的标题"));
    {
        // Stands for an earlier editing session: it writes the changed title to the cache and is
        // destroyed at the end of the block, before the page opens. The record itself keeps the
        // old title, which the last check confirms.
        ZorvNoteProvider provider(n);
        ZorvNote edited = n;
        edited.title = QStringLiteral("缓存的标题");
        provider.content = edited;
        test::run(provider.saveCache());
    }
    MobileNoteDetailView *view = openDetail(n.uuid);
    EXPECT_EQ(view->shownState(), QStringLiteral("richText"));
    EXPECT_TRUE(controller()->isCache());
    EXPECT_TRUE(controller()->canSave());
    EXPECT_EQ(controller()->titleController()->text(), QStringLiteral("缓存的标题"));
    EXPECT_EQ(stored(n.uuid)->title, QStringLiteral("存储的标题"));
}

TEST_F(MobileNoteDetailTest, ARestoreReplacesTheEditorsWithoutSavingThem) {
    const ZorvNote n = addNote(QStringLiteral("当前"));
    MobileNoteDetailView *view = openDetail(n.uuid);
    // Serves twice: by value to see that the editor was not exchanged, and by turning null to see
    // that the old editor was destroyed.
    QPointer<ZorvRichContentController> before = controller()->richContentController();
    ASSERT_TRUE(before);
    // An unsaved title in the cache; the restore must neither save nor keep it.
    controller()->titleController()->setText(QStringLiteral("未保存的标题"));
    // This writes the title to the note's cache, not to its record, so there is now an edit that a
    // careless restore could save or bring back.
    test::run(controller()->saveNoteTitle());
    ASSERT_TRUE(controller()->isCache());

    ZorvNote restored = n;
    restored.title = QStringLiteral("历史版本");
    // Other notes' restores and plain updates change nothing.
    test::run(EditServiceImpl::getInstance(spaceId).notifyNoteUpdated(n.uuid, ZorvNoteProvider::buildNoteUpdatedExtra(restored)));
    // Both notices carry this note's own id, and the update is even built from the restored
    // version. The kind of notice alone decides that the editors stay.
    test::run(EditServiceImpl::getInstance(spaceId).notifyNoteDeleted(n.uuid));
    EXPECT_EQ(controller()->richContentController(), before.data());

    test::run(ZorvNoteProvider::notifyNoteRestored(restored, spaceId));
    // All three conditions are needed. The old editor must be gone, the new one must exist and
    // loading must be over; any one alone could hold in the middle of the exchange.
    ASSERT_TRUE(test::waitUntil([&] { return !before && controller()->richContentController() && !controller()->isLoading(); }));
    window->settle();
    EXPECT_EQ(view->shownState(), QStringLiteral("richText"));
    EXPECT_EQ(controller()->titleController()->text(), QStringLiteral("历史版本"));
    EXPECT_FALSE(controller()->isCache());
    // The test sent the restore notice without writing the record, so the stored title is still
    // the first one. Had the discarded editor saved on its way out, the unsaved title would be
    // here.
    EXPECT_EQ(stored(n.uuid)->title, QStringLiteral("当前")) << "the discarded editor saved nothing";
}

TEST_F(MobileNoteDetailTest, AnOvertakenLoadNeverClearsTheLoadingFlag) {
    const ZorvNote n = addNote(QStringLiteral("加载"));
    MobileNoteDetailView *view = openDetail(n.uuid);
    MobileNoteDetailController *c = controller();
    struct Seen {
        bool loading;
        int generation;
        bool hasEditor;
    };
    std::vector<Seen> seen;
    // Records the state at every notification, since a flag that drops and rises again between two
    // polls would go unnoticed.
    c->addListener([&] { seen.push_back({c->isLoading(), c->loadGeneration(), c->richContentController() != nullptr}); });
    const int start = c->loadGeneration();
    // The second load starts before the first is waited for, so the first is overtaken and its
    // result must be dropped.
    fireAndForget(c->loadNote());
    fireAndForget(c->loadNote());
    ASSERT_TRUE(test::waitUntil([&] { return !c->isLoading(); }));
    // The flag goes down once, by the newest load, with its editor ready.
    int cleared = 0;
    // Starts as true so that a first notification with the flag already down counts as a clearing
    // too.
    bool wasLoading = true;
    for (const Seen &s : seen) {
        if (wasLoading && !s.loading) {
            ++cleared;
            // Each loadNote raises the generation by one. Starting from 1, the two calls make 2
            // and 3, and the flag may go down only at 3. A clearing seen at 2 would come from the
            // overtaken load.
            EXPECT_EQ(s.generation, start + 2);
            EXPECT_TRUE(s.hasEditor);
        }
        wasLoading = s.loading;
    }
    EXPECT_EQ(cleared, 1);
    window->settle();
    EXPECT_EQ(view->shownState(), QStringLiteral("richText"));
}

TEST_F(MobileNoteDetailTest, TheTitleEntersTheAppBarAt96AndLeavesAt80) {
    const ZorvNote n = addNote(QStringLiteral("滚动标题"));
    MobileNoteDetailView *view = openDetail(n.uuid);
    MobileNoteDetailController *c = controller();
    ZorvRichContentController *rich = c->richContentController();
    ASSERT_NE(rich, nullptr);
    struct Step {
        double offset;
        bool shown;
    };
    // The two limits keep the title from flickering when the scroll position hovers around one
    // value. 90 is still below 96, so it stays hidden; 96 shows it; 85 lies between the limits and
    // changes nothing; NaN changes nothing either; 80 hides it; 100 shows it again and 81 keeps
    // it. The order matters, because the same offset gives different results depending on the
    // state before it.
    const std::vector<Step> steps{{90, false}, {96, true}, {85, true}, {std::nan(""), true}, {80, false}, {100, true}, {81, true}};
    for (const Step &s : steps) {
        c->onRichTextScrollOffsetChanged(rich, s.offset);
        EXPECT_EQ(c->showTitleInAppBar, s.shown) << s.offset;
    }
    window->settle();
    EXPECT_EQ(view->appBarTitle(), QStringLiteral("滚动标题"));
    // Another controller's offsets are ignored.
    c->onRichTextScrollOffsetChanged(nullptr, 0);
    EXPECT_TRUE(c->showTitleInAppBar);
}

TEST_F(MobileNoteDetailTest, AReplacingControllerForTheSameNoteKeepsEditorAndState) {
    const ZorvNote n = addNote(QStringLiteral("接管"));
    MobileNoteDetailView *view = openDetail(n.uuid);
    QPointer<MobileNoteDetailController> old = controller();
    QPointer<ZorvRichContentController> rich = old->richContentController();
    // Leaves an unsaved title in the cache, so the handover has a state to carry that a fresh load
    // of the record would not show.
    old->titleController()->setText(QStringLiteral("接管后"));
    test::run(old->saveNoteTitle());
    ASSERT_TRUE(old->isCache());

    auto *replacement = new MobileNoteDetailController(n.uuid, view);
    view->setController(replacement);
    window->settle();
    // The same object, not an equal one: the editor moves to the new controller without being
    // rebuilt.
    EXPECT_EQ(replacement->richContentController(), rich.data());
    EXPECT_TRUE(replacement->isCache());
    EXPECT_EQ(replacement->titleController()->text(), QStringLiteral("接管后"));
    EXPECT_TRUE(old->isDisposed());
    EXPECT_FALSE(old->isActiveController());
    EXPECT_EQ(view->editorView() != nullptr, true);

    // The old one's end neither saves nor deletes.
    delete old.data();
    test::pump(50ms);
    EXPECT_TRUE(rich);
    // The record still has the first title although an unsaved one was in the cache, so the old
    // controller's destructor started no exit save.
    EXPECT_EQ(stored(n.uuid)->title, QStringLiteral("接管"));
    EXPECT_EQ(replacement->richContentController(), rich.data());
}

TEST_F(MobileNoteDetailTest, ClosingDuringASaveLetsTheExitSaveFinish) {
    const ZorvNote n = addNote(QStringLiteral("关闭前"));
    openDetail(n.uuid);
    MobileNoteDetailController *c = controller();
    c->titleController()->setText(QStringLiteral("关闭时保存"));
    test::run(c->saveNoteTitle());
    QPointer<ZorvRichContentController> rich = c->richContentController();
    // Not waited for, so the page closes while this save is still under way.
    fireAndForget(c->saveNote());
    closePage();
    // Closing destroyed the controller, so the raw pointer must not be used from here on.
    c = nullptr;
    // The editor has to outlive its page until the exit save has read from it; only then is it
    // released and the pointer null.
    ASSERT_TRUE(test::waitUntil([&] { return !rich; })) << "the exit releases the editor once it saved";
    ASSERT_TRUE(test::waitUntil([&] { return stored(n.uuid)->title == QStringLiteral("关闭时保存"); }));
}

// A quit right after a phone page closed ends only after the page's exit save.
TEST_F(MobileNoteDetailTest, AQuitWaitsForTheExitSaveOfAClosedPage) {
    const ZorvNote n = addNote(QStringLiteral("导图"), std::nullopt, {}, QStringLiteral("mindmap"));
    openDetail(n.uuid);
    MobileNoteDetailController *c = controller();
    mindmap::DMindMapController *mind = c->mindMapController();
    ASSERT_NE(mind, nullptr);
    mind->updateNodeLabel(mind->root(), QStringLiteral("退出前 🙂"));
    // Waits until the cached number has caught up with the change number. The count taken next
    // then does not include a cache write for this edit.
    ASSERT_TRUE(test::waitUntil([&] { return c->mindMapCachedSeq() == c->mindMapChangeSeq(); }));
    const int before = PendingWrites::instance().running();
    c->onDispose(); // the page closes as the program quits: its exit writes the record
    // Nothing runs between onDispose and this check, so the exit must register its write at once.
    // If it registered later, a quit could find nothing pending and end the program first.
    EXPECT_GT(PendingWrites::instance().running(), before) << "the exit holds the quit";
    // Waits for the registered writes with a limit of 30 seconds. The label checked in the record
    // afterwards shows that the wait covered the write itself.
    EXPECT_TRUE(test::run(PendingWrites::instance().flushAll(std::chrono::seconds(30))));
    EXPECT_EQ(PendingWrites::instance().running(), 0);
    const QString content = stored(n.uuid)->noteContent.value_or(QString());
    EXPECT_TRUE(content.contains(QStringLiteral("退出前 🙂"))) << content.toStdString();
}

TEST_F(MobileNoteDetailTest, ADoublePressRunsOneSave) {
    const ZorvNote n = addNote(QStringLiteral("两次"));
    openDetail(n.uuid);
    MobileNoteDetailController *c = controller();
    c->titleController()->setText(QStringLiteral("两次保存"));
    test::run(c->saveNoteTitle());
    ASSERT_TRUE(c->canSave());
    int updates = 0;
    // Counts the change events of this space. The fixture's address is the key under which the
    // listener is removed later.
    DataChangeNotifier::getInstance(spaceId).addListener(this, [&](const DataChangeEvent &) -> QCoro::Task<> {
        ++updates;
        co_return;
    });
    fireAndForget(c->saveNote());
    // Read before the event loop runs again, so the running flag must go up inside the first call.
    // This is what lets the second press find a save in progress.
    EXPECT_TRUE(c->isSaveRunning());
    EXPECT_FALSE(c->canSave());
    test::run(c->saveNote());
    // A single success toast for two calls: the second did not start a save of its own.
    EXPECT_EQ(toasts.count(QStringLiteral("保存成功")), 1) << toasts.join(u',').toStdString();
    EXPECT_FALSE(c->isCache());
    EXPECT_EQ(stored(n.uuid)->title, QStringLiteral("两次保存"));
    // The store saw what one save writes.
    const int doublePress = updates;
    c->titleController()->setText(QStringLiteral("再保存一次"));
    test::run(c->saveNoteTitle());
    // Reset after the title went to the cache, so that the count covers the record save alone.
    updates = 0;
    test::run(c->saveNote());
    // The lambda refers to a local counter, so it has to be unregistered before the test returns.
    DataChangeNotifier::getInstance(spaceId).removeListener(this);
    // Compares against a measured single save instead of a fixed number, so the test still holds
    // if one save starts to send more or fewer events.
    EXPECT_EQ(doublePress, updates);
}

TEST_F(MobileNoteDetailTest, AMindMapSaveWritesTheMapFirstAndFailsWhenChangedMeanwhile) {
    const ZorvNote n = addNote(QStringLiteral("导图"), std::nullopt, {}, QStringLiteral("mindmap"));
    openDetail(n.uuid);
    MobileNoteDetailController *c = controller();
    mindmap::DMindMapController *mind = c->mindMapController();
    ASSERT_NE(mind, nullptr);
    EXPECT_FALSE(c->isCache()) << "a default map is not written until changed";
    // A change goes to the cache through the drain.
    mind->updateNodeLabel(mind->root(), QStringLiteral("中心主题"));
    // Checked without waiting: the change number rises with the edit itself, and the cached number
    // follows later.
    EXPECT_GE(c->mindMapChangeSeq(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return c->mindMapCachedSeq() == c->mindMapChangeSeq(); }));
    EXPECT_TRUE(c->isCache());

    test::run(c->saveNote());
    EXPECT_EQ(toasts.last(), QStringLiteral("保存成功"));
    const QString content = stored(n.uuid)->noteContent.value_or(QString());
    EXPECT_TRUE(content.contains(QStringLiteral("中心主题"))) << content.toStdString();
    EXPECT_FALSE(c->isCache());

    // A change while the record is written: the save reports it.
    bool changed = false;
    DataChangeNotifier::getInstance(spaceId).addListener(this, [&](const DataChangeEvent &) -> QCoro::Task<> {
        // The change must happen once. Without this guard every event of the save would report a
        // further change.
        if (!changed) {
            changed = true;
            // Reports a change directly, without editing a node. It runs inside the store's
            // notification, so it falls between the start and the end of the save.
            c->onMindMapChanged();
        }
        co_return;
    });
    test::run(c->saveNote());
    DataChangeNotifier::getInstance(spaceId).removeListener(this);
    ASSERT_TRUE(changed);
    EXPECT_EQ(toasts.last(), QStringLiteral("保存失败: 思维导图未完成保存"));
    // The cache flag stays up after the failed save, so the later change still counts as unsaved
    // and can be saved again.
    EXPECT_TRUE(c->isCache());
}

TEST_F(MobileNoteDetailTest, TagChangesMarkTheNoteUnsavedWithoutWritingTheRecord) {
    const ZorvNote n = addNote(QStringLiteral("标签"));
    openDetail(n.uuid);
    MobileNoteDetailController *c = controller();
    ASSERT_FALSE(c->canSave());
    // Toggling changes the selection in the popup; saveTags is what carries it over to the note
    // and its cache.
    c->tagPopupController()->toggleTag(QStringLiteral("工作"));
    test::run(c->saveTags());
    EXPECT_TRUE(c->isCache());
    EXPECT_TRUE(c->canSave());
    EXPECT_EQ(c->note->tags, QStringLiteral("工作"));
    // Holds both for a record with no tags at all and for one whose tags lack the new one.
    EXPECT_FALSE(stored(n.uuid)->tags.has_value() && stored(n.uuid)->tags->contains(QStringLiteral("工作")));
}

// A note is deleted on exit when it has neither title nor content. Content that cannot be read
// shows an empty editor but is still content, so those notes are kept, and so is an untouched mind
// map.
TEST_F(MobileNoteDetailTest, ExitDeletesOnlyANoteThatIsReallyEmpty) {
    struct Case {
        const char *name;
        QString title;
        QString type;
        std::optional<QString> content;
        bool deleted;
    };
    const std::vector<Case> cases{
        {"empty rich text", QString(), QStringLiteral("richtext"), std::nullopt, true},
        {"titled rich text", QStringLiteral("有标题"), QStringLiteral("richtext"), std::nullopt, false},
        {"unreadable rich text", QString(), QStringLiteral("richtext"), QStringLiteral("{\"blocks\": [broken"), false},
        {"unreadable board", QString(), QStringLiteral("drawboard"), QStringLiteral("not a board"), false},
        {"untouched mind map", QString(), QStringLiteral("mindmap"), std::nullopt, false},
    };
    for (const Case &c : cases) {
        const ZorvNote n = addNote(c.title, std::nullopt, {}, c.type, c.content);
        openDetail(n.uuid);
        QPointer<ZorvRichContentController> rich = controller()->richContentController();
        QPointer<ZorvDrawContentController> draw = controller()->drawContentController();
        // A board loads its document separately from the note, so it gets a wait of its own before
        // the page closes.
        if (draw)
            test::waitUntil([&] { return !draw->isDocumentLoading(); });
        closePage();
        if (c.deleted) {
            EXPECT_TRUE(test::waitUntil([&] { return !stored(n.uuid); })) << c.name;
        } else {
            // Once both pointers are null the exit has let go of the editors. Checking sooner
            // could find the note simply because a wrong deletion had not happened yet.
            test::waitUntil([&] { return !rich && !draw; });
            EXPECT_TRUE(stored(n.uuid).has_value()) << c.name;
        }
    }
}

// A rich-text note whose body could not be read opens empty, but is not empty: it must survive.
TEST_F(MobileNoteDetailTest, ANoteWhoseBodyCouldNotBeReadIsNeverDeletedOnExit) {
    const ZorvNote n = addNote(QString(), std::nullopt, {}, QStringLiteral("richtext"), std::nullopt,
                               QStringLiteral("会议纪要的正文"));
    // The body is gone from the row while its text is still there.
    test::run(database()->execute(QStringLiteral("UPDATE zorv_note SET noteContent = NULL, title = NULL WHERE uuid = ?"),
                                  SqlArgs{n.uuid}));
    // The page now loads a row with neither title nor content, which looks like an empty note
    // apart from its text column.
    openDetail(n.uuid);
    QPointer<ZorvRichContentController> rich = controller()->richContentController();
    ASSERT_TRUE(rich);
    // The emptiness check below means something only after the editor has its document; before
    // that it could be empty merely because nothing was loaded.
    ASSERT_TRUE(test::waitUntil([&] { return rich->richTextBootstrap() != nullptr; }));
    EXPECT_TRUE(rich->isRichTextDocumentEmpty()) << "the editor shows nothing";
    closePage();
    // The released editor marks the end of the exit, so a deletion would have shown by now.
    ASSERT_TRUE(test::waitUntil([&] { return !rich; }));
    const std::optional<ZorvNote> kept = stored(n.uuid);
    ASSERT_TRUE(kept.has_value());
    // The surviving row must also keep its text: an exit save that wrote the empty editor back
    // would have lost it.
    EXPECT_EQ(kept->textContent, QStringLiteral("会议纪要的正文"));
}
