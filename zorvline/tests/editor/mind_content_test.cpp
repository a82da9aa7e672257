// The mind-map note controller and views on a real space: loading, the change drain into
// the cache, saving, the title and tags, the hand-over to a rebuilt view, edit events,
// the floating strip's layout and the menu.
#include "core/lifecycle/pending_writes.h"
#include "note_editor_fixtures.h"

#include "core/event/data_change_notifier.h"
#include "parts/editor/base/note_title_controller.h"
#include "parts/editor/mindmap/zorv_mind_content_controller.h"
#include "parts/editor/mindmap/zorv_mind_content_view.h"
#include "parts/editor/provider/zorv_doc_note_provider.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "kit/desktop/desktop_button.h"
#include "parts/editor/widget/note_view_slots.h"
#include "zorv_editor/widgets/popup/formula_widget.h"
#include "zorv_mindmap/controller/mind_states.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_mindmap/data/mind_node.h"
#include "zorv_mindmap/widgets/mind_map.h"
#include "core/utils/running_task.h"
#include "kit/desktop/desktop_sidebar_controls.h" // completes the picker's input controller
#include "parts/tags/tag_popup_controller.h"
#include "zorv_ui/split_layout.h"

#include <QApplication>
#include <QImage>
#include <QCoro/QCoroSignal>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace zorv;
using namespace zorv::test::noteeditor;

namespace {

// A note provider that counts the calls the drain and the save make.
class CountingMindProvider : public ZorvNoteProvider {
public:
    using ZorvNoteProvider::ZorvNoteProvider;
    // Both counters go up before the base call is awaited, so they count calls begun, including
    // one that later throws.
    int saves = 0;
    int titleUpdates = 0;
    QCoro::Task<> saveNote() override {
        ++saves;
        co_await ZorvNoteProvider::saveNote();
    }
    QCoro::Task<> updateTitle(QString title) override {
        ++titleUpdates;
        co_await ZorvNoteProvider::updateTitle(title);
    }
};

// A stored map: a root with two children, the second with one child.
QString mindTestMapJson(const QString &rootText = QStringLiteral("产品计划")) {
    // The order of the add calls is relied on by the tests: 目标 becomes children[0] of the root, 任务
    // children[1], and 评审 sits below 任务. Reordering them would break the label edits made by index
    // and the expected outline text.
    mindmap::MindDocument document;
    // Appends a node to the flat list and returns the uuid the new info already carries, so that a
    // later call can name it as parent. A parent of nullopt makes the node a root.
    auto add = [&](const QString &text, std::optional<QString> parent) {
        auto info = std::make_shared<mindmap::MindNodeInfo>();
        info->content = text;
        info->parentId = parent;
        document.nodes.push_back(info);
        return info->uuid;
    };
    const QString root = add(rootText, std::nullopt);
    document.primaryRootId = root;
    add(QStringLiteral("目标"), root);
    const QString tasks = add(QStringLiteral("任务"), root);
    add(QStringLiteral("评审"), tasks);
    return QString::fromStdString(document.toJsonText());
}

class MindContentTest : public NoteEditorTest {
protected:
    // Each call makes a separate provider, with its own call counts and its own content and info.
    // A test that looks at these after a drain or save has to keep this pointer and hand the same
    // one to the controller.
    std::shared_ptr<CountingMindProvider> providerFor(const ZorvNote &note) {
        return std::make_shared<CountingMindProvider>(note, std::nullopt, spaceId);
    }
    // A view over a new controller, mounted and loaded.
    std::unique_ptr<ZorvMindContentView> mountedView(ZorvMindContentController *controller, QSize size = {900, 600}) {
        // Polls for the map up to 50 times, 10 ms each, and then goes on either way. The view is
        // returned even when loading failed, which the tests of unreadable text rely on, so a
        // caller that needs the map must assert mindMapController() itself. One more pump follows,
        // so that the view can react to the map.
        auto view = std::make_unique<ZorvMindContentView>(controller);
        view->resize(size);
        view->show();
        for (int i = 0; i < 50 && !controller->mindMapController(); ++i)
            test::pump(std::chrono::milliseconds(10));
        test::pump(std::chrono::milliseconds(10));
        return view;
    }
    // Holds every edit event's listeners for a while, so a cache write waits.
    void slowEditListeners() {
        // The address of _slow is only the key under which the listener is registered and later
        // removed. The timer lives in the coroutine's frame and fires once after 20 ms, so a
        // writer that awaits its listeners stays suspended for that time while the test goes on
        // making changes.
        EditServiceImpl::getInstance(spaceId).addListener(&_slow, [](const EditEvent &) -> QCoro::Task<> {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(20);
            co_await qCoro(&timer, &QTimer::timeout);
        });
    }
    // Runs after each test of the fixture, also where slowEditListeners() was not called. The
    // removal comes before the base teardown, because the key is the address of a member that goes
    // away with the fixture.
    void TearDown() override {
        EditServiceImpl::getInstance(spaceId).removeListener(&_slow);
        NoteEditorTest::TearDown();
    }
    // Its value is not read; only its address matters, as the listener key.
    int _slow = 0;
};

} // namespace

TEST_F(MindContentTest, NoStoredMapOpensOneRootWithTheTitleAndDocumentTitlesShowUnnamed) {
    // The empty content is the case under test: with no stored map, the controller has to build a
    // tree from the note's title alone.
    const ZorvNote note = storedNote(QStringLiteral("周计划"), QString(), QStringLiteral("mindmap"));
    ZorvMindContentController controller(providerFor(note));
    auto view = mountedView(&controller);
    ASSERT_TRUE(controller.mindMapController());
    const auto roots = controller.mindMapController()->roots();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->info->content, QStringLiteral("周计划"));
    EXPECT_TRUE(roots[0]->children.empty());
    EXPECT_EQ(controller.titleController()->text(), QStringLiteral("周计划"));
    EXPECT_FALSE(view->isShowingProgress());
    // Loading is no change.
    EXPECT_EQ(controller.mindMapChangeSequence(), 0);
    // Opening must not count as an edit, or merely looking at a note would offer a save. The
    // sequence of 0 and the disabled save state this from both sides.
    EXPECT_FALSE(controller.canSave());

    // A document node with an empty title shows "未命名".
    ZorvDocNode node;
    node.title = QString();
    node.docRepoId = QStringLiteral("repo");
    node.docNodeType = QStringLiteral("mindmap");
    test::run(docs().createDocNode(node));
    ZorvMindContentController docController(std::make_shared<ZorvDocNoteProvider>(node, spaceId));
    auto docView = mountedView(&docController);
    ASSERT_TRUE(docController.mindMapController());
    EXPECT_EQ(docController.titleController()->text(), QStringLiteral("未命名"));
    // The placeholder is not just shown in the title field: it also becomes the text of the root
    // made for the empty document.
    EXPECT_EQ(docController.mindMapController()->roots()[0]->info->content, QStringLiteral("未命名"));
}

TEST_F(MindContentTest, StoredTextThatIsNoMapKeepsTheProgress) {
    // This text fails already as JSON. The next test covers text that parses but has the wrong
    // shape.
    const ZorvNote note = storedNote(QStringLiteral("坏"), QStringLiteral("not json"), QStringLiteral("mindmap"));
    ZorvMindContentController controller(providerFor(note));
    auto view = mountedView(&controller);
    EXPECT_FALSE(controller.mindMapController());
    EXPECT_TRUE(view->isShowingProgress());
}

// Stored text of the wrong shape, from the row, a cache or a peer: the map stays unloaded
// behind the progress indicator, a reload keeps the map already open, export and
// conversion report a failure, and nothing reaches the uncaught-error handler.
TEST_F(MindContentTest, StoredTextOfTheWrongShapeIsALoadFailure) {
    // Counts errors that escape every awaiter. It has to be still 0 at the end, after all the
    // failed loads, exports and conversions below.
    int uncaught = 0;
    QStringList uncaughtTexts;
    const UncaughtErrorHandler previous = setUncaughtErrorHandler([&](std::exception_ptr e, const QString &) {
        ++uncaught;
        uncaughtTexts << describeException(e).text;
        return true;
    });
    QStringList toasts;
    const RichContentControllerUi previousUi = richContentControllerUi();
    RichContentControllerUi ui = previousUi;
    ui.toast = [&](const QString &text, QWidget *) { toasts << text; };
    // Answers yes at once, so the conversion gets past its question without a dialog and really
    // tries to read the map.
    ui.confirm = [](QWidget *, QString, QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
    setRichContentControllerUi(ui);
    // Puts the global handlers back when the test ends, also when an ASSERT returns early. It is
    // declared after uncaught, uncaughtTexts and toasts and so is destroyed before them; the
    // installed lambdas hold references to these and must not outlive them.
    struct Restore {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore{[&] {
        setRichContentControllerUi(previousUi);
        setUncaughtErrorHandler(previous);
    }};

    // Arrays nested 100000 deep are balanced and valid JSON, 200000 characters long. They aim at a
    // reader that recurses once per level and would run out of stack instead of reporting a
    // failure.
    const QString deep = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
    // Here the document has the right shape down to a node's content, where 600 nested arrays
    // stand in place of a string. The failure therefore has to be found inside a node and not at
    // the top level.
    const QString deepInNode = QStringLiteral("{\"nodes\":[{\"uuid\":\"a\",\"content\":") + QString(600, QLatin1Char('[')) +
                               QString(600, QLatin1Char(']')) + QStringLiteral("}]}");
    // All of these are well-formed JSON. They go wrong step by step: a top level that is no
    // object, then a missing node list, a list of the wrong type, entries that are no objects,
    // fields of the wrong type, and last the deep nesting.
    const QStringList contents{
        QStringLiteral("[]"),
        QStringLiteral("\"x\""),
        QStringLiteral("{}"),
        QStringLiteral("42"),
        QStringLiteral("null"),
        QStringLiteral("true"),
        QStringLiteral("{\"primaryRootId\":\"a\"}"),
        QStringLiteral("{\"nodes\":{}}"),
        QStringLiteral("{\"nodes\":[1,2]}"),
        QStringLiteral("{\"nodes\":[[]]}"),
        QStringLiteral("{\"primaryRootId\":5,\"nodes\":[]}"),
        QStringLiteral("{\"nodes\":[{\"uuid\":7}]}"),
        deep,
        deepInNode,
    };
    for (const QString &content : contents) {
        // Cut to 60 characters, since one of the texts is 200000 characters long and would flood a
        // failure message.
        SCOPED_TRACE(content.left(60).toStdString());
        // Emptied for each text, because the check below wants exactly one message from this
        // round's export.
        toasts.clear();
        const ZorvNote note = storedNote(QStringLiteral("坏"), content, QStringLiteral("mindmap"));
        ZorvMindContentController controller(providerFor(note));
        auto view = mountedView(&controller);
        EXPECT_FALSE(controller.mindMapController());
        EXPECT_TRUE(view->isShowingProgress());
        // An explicit refresh passes the failure on to whoever awaits it, while the load started
        // by mounting the view ends quietly behind the progress indicator. The second check makes
        // sure that the failed refresh left no half-built map.
        EXPECT_THROW(test::run(controller.refresh()), std::runtime_error);
        EXPECT_FALSE(controller.mindMapController());

        test::run(controller.exportAsPng(view.get()));
        // The size is tested first, so that toasts[0] is not read from an empty list. The failed
        // export must speak up once: neither silence nor a second message passes.
        EXPECT_TRUE(toasts.size() == 1 && toasts[0].startsWith(QStringLiteral("导出失败："))) << toasts.join(u'|').toStdString();
        // The conversion cannot read the map either and leaves the note as it was.
        test::run(controller.convertToRichText(view.get()));
        // Read from the store again and not taken from the provider, so a conversion that had
        // written an emptied text or a new type would show up here.
        const std::optional<ZorvNote> row = rowOf(note.uuid);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->noteContent, content);
        EXPECT_EQ(row->noteType, QStringLiteral("mindmap"));
    }

    // Maps that read but hold no usable tree open or stay unloaded; saving them ends.
    const QStringList odd{
        QStringLiteral("{\"nodes\":[]}"),
        QStringLiteral("{\"primaryRootId\":\"zz\",\"nodes\":[{\"uuid\":\"a\",\"parentId\":\"b\"},"
                       "{\"uuid\":\"b\",\"parentId\":\"a\"}]}"),
        QStringLiteral("{\"nodes\":[{\"uuid\":\"a\",\"parentId\":\"a\"}]}"),
    };
    // These texts have valid types but broken links: no nodes at all, two nodes that are each
    // other's parent under a primary root that does not exist, and a node that is its own parent.
    for (const QString &content : odd) {
        SCOPED_TRACE(content.toStdString());
        const ZorvNote note = storedNote(QStringLiteral("怪"), content, QStringLiteral("mindmap"));
        ZorvMindContentController controller(providerFor(note));
        auto view = mountedView(&controller);
        // Opening and staying unloaded are both accepted. What must hold is that the two agree:
        // the progress shows exactly when there is no map controller.
        EXPECT_EQ(view->isShowingProgress(), controller.mindMapController() == nullptr);
        // The check is that this call returns. A save that followed parent or child links round a
        // cycle without an end would hang the test here.
        test::run(controller.saveNote());
    }

    // An open map whose row is overwritten by a peer with a list: the reload keeps it.
    const ZorvNote good = storedNote(QStringLiteral("产品计划"), mindTestMapJson(), QStringLiteral("mindmap"));
    ZorvMindContentController controller(providerFor(good));
    auto view = mountedView(&controller);
    // Kept as a raw pointer for an identity check: a reload that succeeds replaces the editor
    // object, so the same pointer afterwards means that the open map was left in place.
    mindmap::DMindMapController *editor = controller.mindMapController();
    ASSERT_TRUE(editor);
    std::optional<ZorvNote> overwritten = rowOf(good.uuid);
    ASSERT_TRUE(overwritten);
    overwritten->noteContent = QStringLiteral("[]");
    test::run(notes().updateNote(*overwritten));
    // The row was already overwritten above; this event tells the open controller to read it
    // again. Without the event the reload under test would depend on the row update alone.
    test::run(EditServiceImpl::getInstance(spaceId).notifyDocUpdated(good.uuid, Json{{"refresh", true}}));
    test::pump(std::chrono::milliseconds(30));
    EXPECT_EQ(controller.mindMapController(), editor);
    EXPECT_FALSE(view->isShowingProgress());

    // Checked last, so that it also covers the failed reload of the open map. The collected texts
    // name the error when the count is not 0.
    EXPECT_EQ(uncaught, 0) << uncaughtTexts.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MindContentTest, ChangesDuringADrainPassAreWrittenByOneMorePass) {
    const ZorvNote note = storedNote(QStringLiteral("产品计划"), mindTestMapJson(), QStringLiteral("mindmap"));
    auto provider = providerFor(note);
    ZorvMindContentController controller(provider);
    auto view = mountedView(&controller);
    auto *editor = controller.mindMapController();
    ASSERT_TRUE(editor);
    // Installed only after the map is mounted, so that the delay falls on the drain's cache write
    // and not on the loading.
    slowEditListeners();
    // Ten changes while the first pass waits for its cache write.
    for (int i = 0; i < 10; ++i)
        editor->updateNodeLabel(editor->root()->children[0], QStringLiteral("目标 %1").arg(i));
    // The loop above does not return to the event loop, so all ten changes are made while the
    // first pass is still suspended in the slow listener. Each change raises the sequence by one.
    EXPECT_EQ(controller.mindMapChangeSequence(), 10);
    EXPECT_TRUE(controller.isDrainRunning());
    EXPECT_TRUE(controller.canSave());
    for (int i = 0; i < 100 && controller.isDrainRunning(); ++i)
        test::pump(std::chrono::milliseconds(10));
    EXPECT_FALSE(controller.isDrainRunning());
    // The first pass was already on its way when the later changes came, so one more pass picks
    // them all up together. One pass would mean lost changes, and ten would mean a cache write for
    // every change.
    EXPECT_EQ(controller.drainPassCount(), 2);
    // The cached sequence has caught up with the change sequence, 10 of 10, which is the state in
    // which the drain may stop.
    EXPECT_EQ(controller.mindMapCachedSequence(), 10);
    // The cache holds the last label, the outline text and the map as preview.
    ASSERT_TRUE(provider->content);
    // Each level is indented by four spaces: 目标 9 and 任务, one level below the root, have four, and
    // 评审, two levels below, has eight.
    EXPECT_EQ(provider->content->textContent,
              QStringLiteral("产品计划\n    目标 9\n    任务\n        评审"));
    EXPECT_EQ(provider->content->previewContent, provider->content->noteContent);
    // The cached JSON is parsed again and its tree built from the flat node list by loadRoots();
    // roots is read only after that call.
    const auto stored = mindmap::MindDocument::fromJsonText(provider->content->noteContent->toStdString());
    stored->loadRoots();
    EXPECT_EQ(stored->roots[0]->children[0]->info->content, QStringLiteral("目标 9"));
    // A drained change is in the cache but not yet in the saved note. So the content is still
    // marked as cache and saving stays possible, until a save turns both to false.
    EXPECT_TRUE(provider->isCache);
    EXPECT_TRUE(controller.canSave());
}

// A quit while the cache write waits (slow listeners) ends only after it: the last label is cached.
TEST_F(MindContentTest, AQuitWaitsForTheCacheWriteOnItsWay) {
    const ZorvNote note = storedNote(QStringLiteral("产品计划"), mindTestMapJson(), QStringLiteral("mindmap"));
    auto provider = providerFor(note);
    ZorvMindContentController controller(provider);
    auto view = mountedView(&controller);
    auto *editor = controller.mindMapController();
    ASSERT_TRUE(editor);
    slowEditListeners();
    for (int i = 0; i < 3; ++i)
        editor->updateNodeLabel(editor->root()->children[0], QStringLiteral("退出前 %1 🙂").arg(i));
    // Precondition for the rest: the cache write must still be on its way, otherwise the flush
    // would have nothing to wait for and the test would prove nothing.
    ASSERT_TRUE(controller.isDrainRunning());
    // The 30 seconds are an upper limit and not a delay. True means that the pending writes ended
    // within it, and the checks that follow need no further pumping.
    EXPECT_TRUE(test::run(PendingWrites::instance().flushAll(std::chrono::seconds(30))));
    EXPECT_FALSE(controller.isDrainRunning());
    // The loop made three changes, i from 0 to 2, so the sequence to reach is 3 and the last label
    // carries the number 2.
    EXPECT_EQ(controller.mindMapCachedSequence(), 3);
    ASSERT_TRUE(provider->content);
    EXPECT_TRUE(provider->content->textContent->contains(QStringLiteral("退出前 2 🙂")));
}

TEST_F(MindContentTest, TwoSavesStartOneAndTheRowGetsTheLatestMap) {
    const ZorvNote note = storedNote(QStringLiteral("产品计划"), mindTestMapJson(), QStringLiteral("mindmap"));
    auto provider = providerFor(note);
    ZorvMindContentController controller(provider);
    auto view = mountedView(&controller);
    auto *editor = controller.mindMapController();
    ASSERT_TRUE(editor);
    // Keeps the drain that the save depends on suspended, so that the second save call meets the
    // first one still running.
    slowEditListeners();
    editor->updateNodeLabel(editor->root()->children[1], QStringLiteral("任务（已改）"));
    // A QCoro task starts running when it is called and not when it is awaited. The first save is
    // therefore already under way on the next line, and the second call has to join or skip it.
    auto first = controller.saveNote();
    auto second = controller.saveNote();
    EXPECT_TRUE(controller.isSaveRunning());
    // There is an unsaved change, yet saving is not offered while a save is running.
    EXPECT_FALSE(controller.canSave());
    test::run(std::move(first));
    // The second task must also finish, although it started no save of its own; a call that never
    // completed would hang here.
    test::run(std::move(second));
    EXPECT_EQ(provider->saves, 1);
    settle();
    // The row is read back from the store after settling, which shows that the single save carried
    // the label changed just before it and not an older cached map.
    const std::optional<ZorvNote> row = rowOf(note.uuid);
    ASSERT_TRUE(row && row->noteContent);
    EXPECT_TRUE(row->noteContent->contains(QStringLiteral("任务（已改）")));
    EXPECT_FALSE(provider->isCache);
    EXPECT_FALSE(controller.canSave());
    // A save without a change regenerates once and saves again.
    const int passes = controller.drainPassCount();
    test::run(controller.saveNote());
    // With nothing changed, the save still builds the content afresh, in exactly one pass. It does
    // not trust the cache and skip the pass, nor does it loop.
    EXPECT_EQ(controller.drainPassCount(), passes + 1);
    EXPECT_EQ(provider->saves, 2);
}

TEST_F(MindContentTest, TheRootTextIsTheTitleAndAClearedRootGivesAnEmptyTitle) {
    const ZorvNote note = storedNote(QStringLiteral("产品计划"), mindTestMapJson(), QStringLiteral("mindmap"));
    auto provider = providerFor(note);
    ZorvMindContentController controller(provider);
    auto view = mountedView(&controller);
    int titleSignals = 0;
    // Connected after mounting, so that signals from setting the loaded title are not counted.
    QObject::connect(&controller, &ZorvMindContentController::titleUpdated, [&] { ++titleSignals; });
    auto *editor = controller.mindMapController();
    editor->updateNodeLabel(editor->root(), QStringLiteral("新计划"));
    // The change has already started a drain. This call gives a handle to wait on, so that the
    // checks run after the cache write and the title update have ended.
    test::run(RunningTask::wait(controller.startMindMapCacheDrain()));
    EXPECT_EQ(provider->titleUpdates, 1);
    EXPECT_EQ(provider->content->title, QStringLiteral("新计划"));
    // The title has to reach both the content record and the note info; they are separate fields,
    // and updating one alone would leave the two apart.
    EXPECT_EQ(provider->info.title, QStringLiteral("新计划"));
    EXPECT_EQ(controller.titleController()->text(), QStringLiteral("新计划"));
    EXPECT_GE(titleSignals, 1);

    editor->updateNodeLabel(editor->root(), QString());
    test::run(RunningTask::wait(controller.startMindMapCacheDrain()));
    // Clearing the root empties the title in the cached content, but updateTitle is not called
    // again, so the count stays at 1. The title field keeps the last name that was not empty.
    EXPECT_EQ(provider->titleUpdates, 1);
    EXPECT_EQ(provider->content->title, QString());
    EXPECT_EQ(controller.titleController()->text(), QStringLiteral("新计划"));
}

TEST_F(MindContentTest, ARebuiltViewTakesOverTheEditorAndTheOldControllerWritesNothing) {
    const ZorvNote note = storedNote(QStringLiteral("产品计划"), mindTestMapJson(), QStringLiteral("mindmap"));
    auto provider = providerFor(note);
    // Held by a raw pointer, so that the test can delete it later while the view and the editor
    // live on under the successor.
    auto *oldController = new ZorvMindContentController(provider);
    auto view = mountedView(oldController);
    mindmap::DMindMapController *editor = oldController->mindMapController();
    ASSERT_TRUE(editor);
    // One change before the hand-over gives the sequence a value other than 0, so that its
    // transfer can be seen: the successor has to start at 1.
    editor->updateNodeLabel(editor->root()->children[0], QStringLiteral("一"));
    // Taken before the hand-over. An equal count afterwards means that the successor's listener
    // replaced the old one and did not join it.
    const int listeners = EditServiceImpl::getInstance(spaceId).listenerCount();

    // Shares the provider with the old controller, so both work on the same cached content and a
    // write by either of them would land in the same place.
    ZorvMindContentController successor(provider);
    view->setController(&successor);
    test::pump(std::chrono::milliseconds(10));
    // The editor, its sequences and the edit listener move; nothing is loaded again.
    EXPECT_EQ(successor.mindMapController(), editor);
    EXPECT_EQ(oldController->mindMapController(), nullptr);
    EXPECT_EQ(successor.mindMapChangeSequence(), 1);
    EXPECT_EQ(EditServiceImpl::getInstance(spaceId).listenerCount(), listeners);
    EXPECT_FALSE(view->isShowingProgress());
    EXPECT_EQ(view->canvas()->controller(), editor);

    // Edits after the hand-over reach the new controller's drain only.
    const int oldPasses = oldController->drainPassCount();
    editor->updateNodeLabel(editor->root()->children[0], QStringLiteral("二"));
    test::run(RunningTask::wait(successor.startMindMapCacheDrain()));
    // One change carried over plus one made since gives 2. A successor that began again at 0 would
    // show 1.
    EXPECT_EQ(successor.mindMapChangeSequence(), 2);
    EXPECT_EQ(successor.mindMapCachedSequence(), 2);
    EXPECT_EQ(oldController->drainPassCount(), oldPasses);
    EXPECT_TRUE(provider->content->noteContent->contains(QStringLiteral("二")));
    // A refresh event for this map reaches the new controller, not the old one.
    delete oldController;
    test::run(EditServiceImpl::getInstance(spaceId).notifyDocUpdated(note.uuid, Json{{"refresh", true}}));
    test::pump(std::chrono::milliseconds(20));
    EXPECT_NE(successor.mindMapController(), nullptr);
}

TEST_F(MindContentTest, ARefreshEventReloadsOnlyTheMapItNames) {
    const ZorvNote a = storedNote(QStringLiteral("甲"), mindTestMapJson(QStringLiteral("甲")), QStringLiteral("mindmap"));
    const ZorvNote b = storedNote(QStringLiteral("乙"), mindTestMapJson(QStringLiteral("乙")), QStringLiteral("mindmap"));
    ZorvMindContentController first(providerFor(a));
    ZorvMindContentController second(providerFor(b));
    auto firstView = mountedView(&first);
    auto secondView = mountedView(&second);
    mindmap::DMindMapController *firstEditor = first.mindMapController();
    mindmap::DMindMapController *secondEditor = second.mindMapController();
    ASSERT_TRUE(firstEditor && secondEditor);
    // The edit leaves an undo step behind. If the event meant for the other note reloaded this
    // map, the new editor would have no such step, so canUndo() below shows that the work was
    // kept.
    firstEditor->updateNodeLabel(firstEditor->root()->children[0], QStringLiteral("未存的修改"));
    test::run(EditServiceImpl::getInstance(spaceId).notifyDocUpdated(b.uuid, Json{{"refresh", true}}));
    test::pump(std::chrono::milliseconds(30));
    EXPECT_EQ(first.mindMapController(), firstEditor);
    EXPECT_TRUE(first.mindMapController()->canUndo());
    // The controller that was named gets a new editor object; the comparison by pointer tells a
    // real reload from one that did nothing.
    EXPECT_NE(second.mindMapController(), secondEditor);
}

// Tags changed on the note's card while its map is open are not put back by the map's close,
// which writes the map's state: whether or not the map has changes of its own.
TEST_F(MindContentTest, CardTagsSurviveTheCloseOfAnOpenMap) {
    // Runs once for a map that was only opened and once for a map with its own change, because the
    // close has to keep the card's tag in both cases.
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "with a change of the map" : "without changes");
        ZorvNote note = storedNote(QStringLiteral("计划"), mindTestMapJson(), QStringLiteral("mindmap"));
        note.tags = QStringLiteral("旧");
        ASSERT_EQ(test::run(notes().updateNote(note)).code, 200);
        // Built from a row read before the tags change, so the provider holds the old tag 旧. The
        // close must not write that stale value over the newer one.
        auto provider = providerFor(*rowOf(note.uuid));
        ZorvMindContentController controller(provider);
        {
            auto view = mountedView(&controller);
            mindmap::DMindMapController *editor = controller.mindMapController();
            ASSERT_TRUE(editor);
            if (edited) {
                editor->updateNodeLabel(editor->root()->children[0], QStringLiteral("改过的目标"));
                test::run(RunningTask::wait(controller.startMindMapCacheDrain()));
            }
            // Starts from a fresh copy of the row and changes only the tags, as an edit made
            // outside the open map would.
            ZorvNote card = *rowOf(note.uuid);
            card.tags = QStringLiteral("卡片");
            ASSERT_EQ(test::run(notes().updateNote(card)).code, 200);
            settle();
        } // the view goes: the map closes and saves
        // The view's end only starts the save, and nothing in this test holds its task. Reading
        // the row before the pending writes have settled could show the state from before the
        // close.
        ASSERT_TRUE(test::run(PendingWrites::instance().settle(std::chrono::seconds(10))));
        settle();
        const ZorvNote row = *rowOf(note.uuid);
        EXPECT_EQ(row.tags, QStringLiteral("卡片"));
        // Guards against keeping the tag by dropping the save altogether: the changed label must
        // be in the row when the map was edited, and must be missing when it was not.
        EXPECT_EQ(row.noteContent.value_or(QString()).contains(QStringLiteral("改过的目标")), edited);
    }
}

TEST_F(MindContentTest, TagsGoToBothRecordsAndTheHeader) {
    ZorvNote stored = storedNote(QStringLiteral("产品计划"), mindTestMapJson(), QStringLiteral("mindmap"));
    // Set on the copy in memory only; the provider gets the tags from this note and not from the
    // row. Splitting at the commas gives three parts, of which the middle one is blank.
    stored.tags = QStringLiteral("工作, ,计划");
    auto provider = providerFor(stored);
    ZorvMindContentController controller(provider);
    auto view = mountedView(&controller);
    // The picker keeps the names without blanks; each gets a chip.
    EXPECT_EQ(controller.selectedTags(), (QStringList{"工作", "计划"}));
    EXPECT_EQ(view->tagAreaTexts(), (QStringList{"工作", "计划"}));
    // A selection of a blank tag only: no chip, the hint.
    controller.tagPopupController()->selectTags = {QStringLiteral(" ")};
    controller.updateTags();
    test::pump(std::chrono::milliseconds(10));
    // The blank tag is hidden from the header but still written to both records as it was chosen.
    // The filter belongs to the display and not to what is stored.
    EXPECT_EQ(provider->info.tags, QStringLiteral(" "));
    EXPECT_EQ(provider->content->tags, QStringLiteral(" "));
    EXPECT_EQ(view->tagAreaTexts(), (QStringList{"添加标签"}));
    controller.tagPopupController()->selectTags = {QStringLiteral("工作"), QStringLiteral("新")};
    controller.updateTags();
    test::pump(std::chrono::milliseconds(10));
    // The selection is joined with a bare comma, without a space, in the order in which it was
    // chosen.
    EXPECT_EQ(provider->info.tags, QStringLiteral("工作,新"));
}

TEST(MindFloatingStrip, RowFrom520AndTheInfoPanelWidth) {
    struct Case {
        double width;
        bool oneRow;
        double available, info;
    };
    // The available width is the width less 24 and not below 0: 520 gives 496, and 10 gives 0
    // instead of -14. In one row the info panel gets 228 less than that, 496 - 228 = 268, but at
    // most 520: at 1400, 1376 - 228 = 1148 is cut to 520. Below 520 it gets the whole available
    // width, 495 at 519.
    const Case cases[] = {
        {520, true, 496, 268}, {519, false, 495, 495}, {1400, true, 1376, 520}, {24, false, 0, 0}, {10, false, 0, 0},
    };
    for (const Case &c : cases) {
        const auto l = MindFloatingStripLayout::forWidth(c.width);
        EXPECT_EQ(l.oneRow, c.oneRow) << c.width;
        EXPECT_DOUBLE_EQ(l.available, c.available) << c.width;
        EXPECT_DOUBLE_EQ(l.infoWidth, c.info) << c.width;
    }
}

TEST(MindLinkDialog, TheLinkAdded) {
    EXPECT_EQ(mindLinkToAdd(QStringLiteral("官网"), QStringLiteral("https://a.cn")),
              std::make_pair(QStringLiteral("官网"), QStringLiteral("https://a.cn")));
    // Without a name the address doubles as the name. Without an address there is nothing to add,
    // whatever the name, and the result is empty.
    EXPECT_EQ(mindLinkToAdd(QString(), QStringLiteral("https://a.cn")),
              std::make_pair(QStringLiteral("https://a.cn"), QStringLiteral("https://a.cn")));
    EXPECT_FALSE(mindLinkToAdd(QStringLiteral("官网"), QString()));
}

TEST_F(MindContentTest, StripAndInfoPanelFollowTheWidth) {
    const ZorvNote note = storedNote(QStringLiteral("产品计划"), mindTestMapJson(), QStringLiteral("mindmap"));
    ZorvMindContentController controller(providerFor(note));
    auto view = mountedView(&controller, {520, 400});
    // One row: the buttons in a 220-wide box at the right, the info panel beside them.
    EXPECT_EQ(view->toolbarBox()->width(), 220);
    // The box ends at 496, which is the available width of the layout at 520, so it is flush with
    // the right end of the row.
    EXPECT_EQ(view->toolbarBox()->x() + 220, 520 - 24);
    // The top of the buttons lies above the bottom of the info panel, so the two share a row. At
    // 519, one pixel less, the opposite check shows them stacked.
    EXPECT_LT(view->toolbarBox()->y(), view->infoPanel()->geometry().bottom());
    EXPECT_EQ(view->floatingStrip()->geometry().topLeft(), QPoint(16, 4));
    view->resize(519, 400);
    test::pump();
    EXPECT_GT(view->toolbarBox()->y(), view->infoPanel()->geometry().bottom());
    // The info panel itself: a row from 300 on (the tags beside the date), else a column.
    view->resize(324, 400);
    test::pump();
    // 324 - 24 = 300, the smallest width at which the panel is still a row. The assert pins this
    // down, so that the next step, at 323 and thus 299, really crosses the limit.
    ASSERT_EQ(view->infoPanel()->width(), 300);
    QWidget *tags = view->infoPanel()->findChild<QWidget *>(QStringLiteral("MindTagArea"));
    ASSERT_TRUE(tags);
    // Beside the date the tag area starts at the top with an offset to the right; in a column the
    // two values swap roles.
    EXPECT_EQ(tags->y(), 0);
    EXPECT_GT(tags->x(), 0);
    view->resize(323, 400);
    test::pump();
    EXPECT_EQ(tags->x(), 0);
    EXPECT_GT(tags->y(), 0);
}

TEST_F(MindContentTest, MenuRowsForNotesAndDocumentNodes) {
    ZorvNote note = storedNote(QStringLiteral("产品计划"), mindTestMapJson(), QStringLiteral("mindmap"));
    ZorvMindContentController controller(providerFor(note));
    auto view = mountedView(&controller);
    QStringList labels;
    for (const NoteMenuEntry &e : view->menuEntries())
        labels << e.label;
    // The order counts as well as the labels, since the checks that follow address the entries by
    // index: 0 is save, 1 is the history.
    EXPECT_EQ(labels, (QStringList{"保存", "历史版本", "转换", "分享笔记", "发送到AI员工", "导出", "详情"}));
    EXPECT_FALSE(view->menuEntries()[0].enabled); // nothing to save yet
    EXPECT_TRUE(view->menuEntries()[1].enabled);

    // A deleted note: history disabled.
    note.deleted = true;
    ZorvMindContentController deletedController(providerFor(note));
    auto deletedView = mountedView(&deletedController);
    EXPECT_FALSE(deletedView->menuEntries()[1].enabled);

    // A document node: five rows.
    ZorvDocNode node;
    node.title = QStringLiteral("节点");
    node.docRepoId = QStringLiteral("repo");
    node.docNodeType = QStringLiteral("mindmap");
    test::run(docs().createDocNode(node));
    ZorvMindContentController docController(std::make_shared<ZorvDocNoteProvider>(node, spaceId));
    auto docView = mountedView(&docController);
    labels.clear();
    for (const NoteMenuEntry &e : docView->menuEntries())
        labels << e.label;
    // The note's rows without sharing and without sending to the AI employee, the others in the
    // same order.
    EXPECT_EQ(labels, (QStringList{"保存", "历史版本", "转换", "导出", "详情"}));
}

// The PNG export hands the title's name to the file saver, writes the picture where it answered
// and says so. Its callback was once written inside the awaited call, where this compiler
// destroyed it twice: the name and the extension list it captured lost a reference each, which
// the sanitized build reports as a use of freed memory when the export ends.
TEST_F(MindContentTest, APngExportGoesThroughTheSaverAndWritesThePicture) {
    QTemporaryDir out;
    QStringList saved;
    QStringList toasts;
    const RichContentControllerUi previousUi = richContentControllerUi();
    RichContentControllerUi ui = previousUi;
    ui.toast = [&](const QString &text, QWidget *) { toasts << text; };
    // Stands in for the file dialog: it records the suggested name with the extensions and answers
    // a path in the temporary folder. The parameters are taken by value, so that they live in the
    // coroutine's frame.
    ui.saveFile = [&](QString fileName, QStringList extensions) -> QCoro::Task<std::optional<QString>> {
        saved << fileName + u'|' + extensions.join(u',');
        co_return out.filePath(fileName);
    };
    setRichContentControllerUi(ui);
    // The installed lambdas refer to out, saved and toasts. This object is declared after them and
    // so puts the previous callbacks back before they are destroyed, also after a failed ASSERT.
    struct Restore {
        RichContentControllerUi ui;
        ~Restore() { setRichContentControllerUi(ui); }
    } restore{previousUi};

    const ZorvNote note = storedNote(QStringLiteral("导出导图"), mindTestMapJson(QStringLiteral("导出导图")), QStringLiteral("mindmap"));
    ZorvMindContentController controller(providerFor(note));
    auto view = mountedView(&controller);
    ASSERT_TRUE(controller.mindMapController());
    test::run(controller.exportAsPng(view.get()));
    const QString path = out.filePath(QStringLiteral("导出导图.png"));
    // Comparing the whole list also shows that the saver was asked just once.
    EXPECT_EQ(saved, QStringList{QStringLiteral("导出导图.png|png")});
    QImage png;
    // Decoding the file and not just looking for it proves that a complete picture was written, in
    // the format that its name promises.
    EXPECT_TRUE(png.load(path, "PNG"));
    EXPECT_GT(png.width(), 0);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("导出成功：") + path});
}

TEST_F(MindContentTest, InsertFormulaPutsTheTypedFormulaOnTheSelectedNodeAndCancelAddsNothing) {
    const ZorvNote note = storedNote(QStringLiteral("产品计划"), mindTestMapJson(), QStringLiteral("mindmap"));
    ZorvMindContentController controller(providerFor(note));
    auto view = mountedView(&controller, {1000, 700});
    mindmap::DMindMapController *map = controller.mindMapController();
    ASSERT_TRUE(map);
    const mindmap::MindNodePtr root = map->root();
    // The formula goes to the selected node, so a node has to be selected before the button is
    // clicked.
    map->selectState().setSelectNode(root);
    DesktopButton *insert = nullptr;
    // The toolbar buttons share one object name, so the tooltip is what tells them apart.
    for (auto *b : view->findChildren<DesktopButton *>(QStringLiteral("MindToolbarButton")))
        if (b->settings().tooltip == QStringLiteral("插入公式"))
            insert = b;
    ASSERT_TRUE(insert);
    // Clicks the button and polls until the formula widget is visible, pumping events each time.
    // If that does not happen in time, the last widget found is returned, or null, which the
    // callers assert on.
    const auto openDialog = [&]() -> editor::FormulaWidget * {
        QTest::mouseClick(insert, Qt::LeftButton, {}, insert->rect().center());
        editor::FormulaWidget *formula = nullptr;
        test::waitUntil([&] {
            test::pump(std::chrono::milliseconds(5));
            formula = view->window()->findChild<editor::FormulaWidget *>();
            return formula && formula->isVisible();
        });
        return formula;
    };
    // Clicks the first visible button with this label and returns at once, because the click may
    // close the dialog and destroy buttons that are still in the list. False means that there was
    // no such button.
    const auto press = [&](const QString &label) {
        for (QPushButton *b : view->window()->findChildren<QPushButton *>())
            if (b->isVisible() && b->text() == label) {
                QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
                return true;
            }
        return false;
    };

    editor::FormulaWidget *formula = openDialog();
    ASSERT_TRUE(formula);
    QTest::keyClicks(formula->input(), QStringLiteral("x^2"));
    // Waits until the typed text is shown as a formula, because its size is measured for the node
    // and the dialog should be answered only in that state.
    ASSERT_TRUE(test::waitUntil([&] { return formula->shown() == editor::FormulaWidget::Shown::formula; }));
    // A QPointer turns null when its widget is destroyed, which is how the wait below sees that
    // the cancelled dialog is really gone. Otherwise the second openDialog() could find the old
    // widget again.
    QPointer<editor::FormulaWidget> cancelled(formula);
    ASSERT_TRUE(press(QStringLiteral("取消")));
    ASSERT_TRUE(test::waitUntil([&] {
        // Objects given to deleteLater() may not be freed by a nested event loop, so the deferred
        // deletions are delivered here explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !cancelled;
    }));
    EXPECT_FALSE(root->info->formula);

    formula = openDialog();
    ASSERT_TRUE(formula);
    QTest::keyClicks(formula->input(), QStringLiteral("x^2"));
    ASSERT_TRUE(test::waitUntil([&] { return formula->shown() == editor::FormulaWidget::Shown::formula; }));
    // Read before the dialog is confirmed, since the widget may be gone afterwards. The node must
    // store exactly these sizes along with the text.
    const double width = formula->measuredWidth(), height = formula->measuredHeight();
    ASSERT_TRUE(press(QStringLiteral("确定")));
    ASSERT_TRUE(test::waitUntil([&] { return root->info->formula.has_value(); }));
    EXPECT_EQ(root->info->formula, QStringLiteral("x^2"));
    EXPECT_DOUBLE_EQ(root->info->formulaWidth.value_or(0), width);
    EXPECT_DOUBLE_EQ(root->info->formulaHeight.value_or(0), height);
}

// Choosing a collection in the node's link dialog opens the side pane on that collection.
TEST_F(MindContentTest, TheChosenCollectionOpensInTheSidePane) {
    const ZorvNote note = storedNote(QStringLiteral("产品计划"), mindTestMapJson(), QStringLiteral("mindmap"));
    ZorvMindContentController controller(providerFor(note));
    auto view = mountedView(&controller);
    ASSERT_TRUE(controller.mindMapController());
    NoteViewSlots &slots = NoteViewSlots::instance();
    QStringList detailsMade;
    // Answers at once with a fixed collection in place of a dialog, so that showZorvLinkDialog()
    // runs through to opening the pane without any input.
    slots.showLinkSetChooser = [](QWidget *, std::function<void(QString, QString)> chosen) {
        chosen(QStringLiteral("set-1"), QStringLiteral("项目集合"));
    };
    // Records each id it is asked for and gives the widget a name, so that the test can check both
    // that the pane was built for the chosen collection and that it landed inside the view.
    slots.makeLinkSetDetailView = [&detailsMade](QWidget *parent, QString id, std::function<void()>) -> QWidget * {
        detailsMade << id;
        auto *w = new QWidget(parent);
        w->setObjectName(QStringLiteral("StubLinkSetDetail"));
        return w;
    };
    view->showZorvLinkDialog(view.get());
    test::pump();
    EXPECT_EQ(controller.linkSetId(), std::optional<QString>(QStringLiteral("set-1")));
    // One entry only: the pane must be built once per choice, and not again while the view is laid
    // out.
    EXPECT_EQ(detailsMade, QStringList{QStringLiteral("set-1")});
    EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("StubLinkSetDetail")));
    EXPECT_GT(controller.splitLayoutController()->position, 0);
    // The slots belong to a single shared instance and the second lambda refers to detailsMade, so
    // both are cleared before the test ends.
    slots.showLinkSetChooser = nullptr;
    slots.makeLinkSetDetailView = nullptr;
}

// With the collection pane open the floating strip stays over the map: in a page that builds
// the view while it is hidden and shows it later, and after the page changes its width (the
// note list opened or closed).
TEST_F(MindContentTest, TheStripStaysOverTheMapWithTheCollectionPaneOpen) {
    const ZorvNote note = storedNote(QStringLiteral("产品计划"), mindTestMapJson(), QStringLiteral("mindmap"));
    ZorvMindContentController controller(providerFor(note));
    NoteViewSlots &slots = NoteViewSlots::instance();
    slots.makeLinkSetDetailView = [](QWidget *parent, QString, std::function<void()>) -> QWidget * { return new QWidget(parent); };
    {
        auto first = mountedView(&controller, {1200, 700});
        // The choice is made through the first view, but the controller keeps it. The second view
        // therefore has to open with the pane without a new choice.
        controller.selectZorvLink(QStringLiteral("set-1"));
        test::pump();
        ASSERT_TRUE(first->sidePane() && first->sidePane()->width() > 0);
    }
    QWidget page;
    page.resize(1200, 700);
    // Built as a child of a page that is not shown yet, so its first layout happens while hidden.
    // The loop below waits only for the side pane to exist.
    auto *view = new ZorvMindContentView(&controller, &page);
    view->setGeometry(0, 0, 1200, 700);
    for (int i = 0; i < 50 && !view->sidePane(); ++i)
        test::pump(std::chrono::milliseconds(10));
    page.show();
    test::pump();
    // The page's frame is made again around the same editor: it moves to a new frame.
    QWidget frame;
    frame.resize(1200, 700);
    frame.show();
    test::pump();
    // The view changes its parent on every round, in turn to frame, page, frame and page, while
    // the widths shrink, grow and shrink again. A strip position left over from an earlier width
    // would then overlap the pane.
    for (int width : {1200, 880, 1200, 1000}) {
        SCOPED_TRACE(width);
        QWidget *next = view->parentWidget() == &page ? &frame : &page;
        view->setParent(next);
        next->resize(width, 700);
        view->setGeometry(0, 0, width, 700);
        // Qt hides a widget when setParent() is called, so it has to be shown again after each
        // move.
        view->show();
        test::pump();
        ASSERT_TRUE(view->sidePane());
        const QRect strip = view->floatingStrip()->geometry();
        // The pane sits deeper in the widget tree, so its left edge is mapped into the view's
        // coordinates before it is compared with the strip.
        const int paneLeft = view->sidePane()->mapTo(view, QPoint(0, 0)).x();
        EXPECT_GT(view->sidePane()->width(), 0);
        EXPECT_LE(strip.right(), paneLeft) << "strip " << strip.right() << " pane " << paneLeft;
    }
    slots.makeLinkSetDetailView = nullptr;
}

// An open map follows another device's map while idle; a node's text being typed when such a
// map arrives stays on the node being edited (the newer map is not loaded over it).
TEST_F(MindContentTest, TypingInANodeIsKeptWhenAnotherWritersMapArrives) {
    const ZorvNote note = storedNote(QStringLiteral("产品计划"), mindTestMapJson(), QStringLiteral("mindmap"));
    ZorvMindContentController controller(providerFor(note));
    auto view = mountedView(&controller);
    view->activateWindow();
    // Idle, the map follows another device's map at once.
    mindmap::DMindMapController *idle = controller.mindMapController();
    ZorvNote first = *rowOf(note.uuid);
    first.noteContent = mindTestMapJson(QStringLiteral("别处先改的根"));
    // Five seconds later than the stored time, so the merged row counts as the newer one.
    first.updateTime = first.updateTime->addMicroseconds(5'000'000);
    test::run(notes().mergeRows({first.toJson()}));
    ASSERT_TRUE(test::waitUntil([&] {
        return controller.mindMapController() && controller.mindMapController() != idle &&
               controller.mindMapController()->root()->info->content == QStringLiteral("别处先改的根");
    }));
    // Fetched again, because the merge above replaced the editor and the earlier pointer no longer
    // stands for the open map.
    mindmap::DMindMapController *editor = controller.mindMapController();
    ASSERT_TRUE(editor && view->canvas());
    const mindmap::MindNodePtr node = editor->root()->children[0];
    editor->selectState().setSelectNode(node);
    view->canvas()->setFocus();
    // With a node selected and the canvas focused, the space key opens the text field on that
    // node.
    QTest::keyClick(view->canvas(), Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] {
        return editor->isEditing() && view->canvas()->nodeEditor() && view->canvas()->nodeEditor()->isVisible();
    })) << "editing " << editor->isEditing();
    QLineEdit *typing = view->canvas()->nodeEditor();
    // Selecting everything first makes the insert replace the old label. The text stays
    // uncommitted in the field, which is the state that the arriving map must not disturb.
    typing->selectAll();
    typing->insert(QStringLiteral("正在打的字"));

    // Another device's map, merged and announced, with another text for a node.
    ZorvNote peer = *rowOf(note.uuid);
    peer.noteContent = mindTestMapJson(QStringLiteral("别处改的根"));
    peer.updateTime = peer.updateTime->addMicroseconds(5'000'000);
    test::run(notes().mergeRows({peer.toJson()}));
    // The expected result is that nothing happens, so there is no condition to wait for. A fixed
    // time is given instead, in which a wrong reload would have shown itself.
    test::pump(std::chrono::milliseconds(100));
    EXPECT_EQ(controller.mindMapController(), editor) << "the map being typed in was loaded over";
    ASSERT_TRUE(controller.mindMapController());
    EXPECT_TRUE(controller.mindMapController()->isEditing());
    ASSERT_TRUE(view->canvas()->nodeEditor());
    EXPECT_TRUE(view->canvas()->nodeEditor()->isVisible());
    // The same editor object is not enough: the field must still be open and hold the typed text,
    // or the user would lose words although the map was not replaced.
    EXPECT_EQ(view->canvas()->nodeEditor()->text(), QStringLiteral("正在打的字"));
}
