// The drawboard controller on a real space: what it loads and refuses, what a refused board
// writes (nothing), autosave into the cache and its order, saves, restores elsewhere, the
// hand-over to a rebuilt view, plain text, inserts, side panels and the title.
#include "core/lifecycle/pending_writes.h"
#include "note_editor_fixtures.h"

#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "core/utils/running_task.h"
#include "parts/editor/drawboard/drawboard_editor_slots.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/drawboard/zorv_draw_note_card_data.h"
#include "parts/editor/provider/zorv_doc_note_provider.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/canvas/canvas_events.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/elements/widget_elements.h"
#include "zorv_draw/history/history_manager.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

using namespace zorv;
using namespace zorv::test::noteeditor;

namespace zorv {
// Forwards to the controller's saveCache so that a test can choose the snapshot it hands in, even
// one whose sequence lies behind what the cache already holds.
class ZorvDrawContentControllerTestAccess {
public:
    static std::shared_ptr<RunningTask> saveCache(ZorvDrawContentController &c, std::optional<ZorvNotePersistenceSnapshot> s) {
        return c.saveCache(std::move(s));
    }
};
} // namespace zorv

namespace {

// Gives a rectangle 100 wide and 60 high with its top edge at y 0; x sets the left edge, so x 200
// covers 200 to 300. Tests place neighbours 200 or more apart to keep them from overlapping.
draw::ElementPtr drawboardRect(const QString &id, double x, qint64 z = 0, std::optional<QString> label = std::nullopt) {
    draw::RectElement::Fields f;
    f.rect = draw::Rect::fromLTRB(x, 0, x + 100, 60);
    f.label.label = label;
    draw::ElementCommon common;
    common.zIndex = z;
    return draw::RectElement::create(id, f, common);
}

// The position is fixed at (0, 100), below the rectangles of drawboardRect, which end at y 60. The
// text goes in untrimmed, which lets the tests build blank text elements.
draw::ElementPtr drawboardText(const QString &id, const QString &text) {
    draw::TextElement::Fields f;
    f.position = QPointF(0, 100);
    f.text = text;
    return draw::TextElement::create(id, f);
}

// Builds the JSON by hand so that a test can give a version the serializer would not write.
// versionPart is spliced in raw right after the opening brace: it must bring its own trailing
// comma, or be empty for a document without any version.
QString drawboardDocument(const QList<draw::ElementPtr> &elements, const QString &versionPart = QStringLiteral("\"schemaVersion\":\"2.0\",")) {
    QStringList parts;
    for (const auto &e : elements)
        parts << QString::fromStdString(e->toJson().dump());
    return QStringLiteral("{") + versionPart + QStringLiteral("\"elements\":[") + parts.join(u',') + QStringLiteral("]}");
}

// Replaces two process-wide settings, the rich content UI and the drawboard slots, for the length
// of one test and puts both back afterwards. Toasts are collected instead of shown, so a test can
// also prove that nothing was reported.
class DrawboardContentTest : public NoteEditorTest {
protected:
    void SetUp() override {
        NoteEditorTest::SetUp();
        RichContentControllerUi ui;
        // The callback captures this fixture, so it must not stay installed after the test;
        // TearDown sets an empty UI again.
        ui.toast = [this](const QString &text, QWidget *) { toasts << text; };
        setRichContentControllerUi(ui);
        // A copy, not a reference: a test may overwrite single slots, such as pickImage, and
        // TearDown assigns the whole set back.
        _savedSlots = DrawboardEditorSlots::instance();
    }
    void TearDown() override {
        // A board let go of saves on its way out (a write the quit waits for): the test ends once
        // it has, so that the save never opens the space's database again after the close (in the
        // turns of the next test of the process, where its log lines landed).
        EXPECT_TRUE(test::run(PendingWrites::instance().settle(std::chrono::seconds(30))));
        // The slots and the UI are reset only after the writes have settled, because a write still
        // running could report through the toast callback.
        DrawboardEditorSlots::instance() = _savedSlots;
        setRichContentControllerUi({});
        NoteEditorTest::TearDown();
        // Counted after the base class has torn down as well, so a write started by the teardown
        // itself and still running would show up here.
        EXPECT_EQ(PendingWrites::instance().running(), 0) << "a write of the test went on past its end";
    }

    std::shared_ptr<ZorvNoteProvider> providerFor(const ZorvNote &note) {
        return std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId);
    }
    // A view over the controller, mounted and waited until its first load ended.
    std::unique_ptr<ui::MvcView> mounted(ZorvDrawContentController &controller) {
        auto view = std::make_unique<ui::MvcView>(&controller);
        view->mount();
        waitLoaded(controller);
        return view;
    }
    void waitLoaded(ZorvDrawContentController &controller) {
        // Waiting for isDocumentLoading to turn false is not enough, since it may also be false
        // before the load has begun; one of the two outcomes must be set too. The loop gives up
        // after 200 rounds of 5 ms without failing, so callers check the outcome themselves.
        for (int i = 0; i < 200 && (controller.isDocumentLoading() || (!controller.hasLoadedDocument() && !controller.loadFailed())); ++i)
            test::pump(std::chrono::milliseconds(5));
        settle();
    }
    // Every queued write of the controller ended.
    void drain(ZorvDrawContentController &controller) {
        // Lets changes made just before this call queue their writes, so that the chains read next
        // include them.
        settle();
        // Both chain handles are copied into the list before the first wait. A chain is null when
        // nothing was queued on it, and is then skipped.
        for (auto chain : {controller.cacheWriteChain(), controller.storeWriteChain()}) {
            if (chain)
                test::run(drawboardWait(chain));
        }
        settle();
    }
    // Swallows what the task throws: for drain a failed write has ended just like a successful
    // one, and the tests judge the result by the cache and the stored row. The task is taken by
    // value so that the coroutine keeps it alive while it waits.
    static QCoro::Task<> drawboardWait(std::shared_ptr<RunningTask> task) {
        try {
            co_await RunningTask::wait(task);
        } catch (...) {
        }
    }
    // Reads the cache entry straight from the configuration, past any controller. The entry may be
    // a JSON string or an object, and both come back as an object; an absent or null entry gives
    // nullopt, which the tests read as "nothing cached".
    std::optional<Json> cachedNote(const QString &uuid) {
        const std::optional<Json> raw = configValue(ZorvNoteProvider::cacheKey(uuid));
        if (!raw || raw->is_null())
            return std::nullopt;
        return raw->is_string() ? Json::parse(raw->get<std::string>()) : *raw;
    }
    // A missing or non-string noteContent gives an empty string, so a contains check on it fails
    // as an ordinary expectation instead of throwing.
    static QString cachedContent(const Json &note) {
        const auto it = note.find("noteContent");
        return it != note.end() && it->is_string() ? it->get<QString>() : QString();
    }
    // The title given here reappears in the serialized metadata, which the save test compares
    // literally; change both together.
    ZorvNote drawboardNote(const QString &content) { return storedNote(QStringLiteral("白板"), content, QStringLiteral("drawboard")); }

    QStringList toasts;
    DrawboardEditorSlots _savedSlots;
};

} // namespace

// Each case gets its own note, controller and view, so no state carries over. Exactly one of
// loadFailed and hasLoadedDocument must hold once the load has ended.
TEST_F(DrawboardContentTest, StoredContentLoadsOrIsRefusedWithItsText) {
    struct Case {
        const char *name;
        QString content;
        std::optional<QString> failure; // the message, or its start when it ends with "："
        int elements;
    };
    // Empty, blank and unversioned contents load, and so does "1.1" under the older key "version".
    // A version must be a string: the number 2.0 is refused although the string "2.0" is current.
    // A board whose elements are all blank texts is refused rather than shown as empty.
    const QList<Case> cases = {
        {"empty", QString(), std::nullopt, 0},
        {"blank", QStringLiteral("  \n\t "), std::nullopt, 0},
        {"empty list", QStringLiteral("{\"elements\":[]}"), std::nullopt, 0},
        {"no version", drawboardDocument({drawboardRect("a", 0)}, QString()), std::nullopt, 1},
        {"old version", drawboardDocument({drawboardRect("a", 0)}, QStringLiteral("\"version\":\"1.1\",")), std::nullopt, 1},
        {"version 1.5", drawboardDocument({}, QStringLiteral("\"schemaVersion\":\"1.5\",")), QStringLiteral("画板文档版本不受当前版本支持"), 0},
        {"version number", drawboardDocument({}, QStringLiteral("\"version\":2.0,")), QStringLiteral("画板文档版本不受当前版本支持"), 0},
        {"only blank texts", drawboardDocument({drawboardText("t", QStringLiteral("  ")), drawboardText("u", QString())}),
         QStringLiteral("画板文档包含当前版本不支持的图元"), 0},
        {"not json", QStringLiteral("{\"elements\": [1,"), QStringLiteral("画板内容解析失败："), 0},
        {"a list", QStringLiteral("[1, 2]"), QStringLiteral("画板内容不是受支持的 CanvasDocument"), 0},
        {"another object", QStringLiteral("{\"root\":{\"text\":\"x\"}}"), QStringLiteral("画板内容不是受支持的 CanvasDocument"), 0},
        {"elements not a list", QStringLiteral("{\"schemaVersion\":\"2.0\",\"elements\":{}}"), QStringLiteral("画板内容解析失败："), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ZorvNote note = drawboardNote(c.content);
        ZorvDrawContentController controller(providerFor(note));
        auto view = mounted(controller);
        EXPECT_FALSE(controller.isDocumentLoading());
        EXPECT_EQ(controller.loadFailed(), c.failure.has_value());
        EXPECT_EQ(controller.hasLoadedDocument(), !c.failure.has_value());
        if (c.failure) {
            ASSERT_TRUE(controller.loadErrorMessage());
            if (c.failure->endsWith(u'：'))
                EXPECT_TRUE(controller.loadErrorMessage()->startsWith(*c.failure)) << controller.loadErrorMessage()->toStdString();
            else
                EXPECT_EQ(*controller.loadErrorMessage(), *c.failure);
            // A refused board leaves the canvas empty, yet it must still count as having content,
            // or the note could be taken for an empty one.
            EXPECT_TRUE(controller.hasEffectiveContent());
        } else {
            EXPECT_FALSE(controller.loadErrorMessage());
        }
        EXPECT_EQ(controller.canvasController()->elements().size(), c.elements);
        // Every board opens with the hand tool.
        EXPECT_EQ(controller.canvasController()->currentTool()->id(), QStringLiteral("pan"));
        // Filling the canvas from the stored document must not be an undo step; otherwise the
        // first undo would empty the board.
        EXPECT_FALSE(controller.canvasController()->canUndo());
    }
}

// A board this version cannot read is never written back: not on a change, not on save,
// not on close. Before, the emptied canvas took drawings and closing stored the record again.
TEST_F(DrawboardContentTest, ARefusedBoardTakesNoWritesAndLeavesTheStoredRecordAlone) {
    // A well-formed board with a real element: the version alone is the ground for refusing it.
    const QString stored = drawboardDocument({drawboardRect("a", 0)}, QStringLiteral("\"schemaVersion\":\"9.0\","));
    const ZorvNote note = drawboardNote(stored);
    const std::optional<ZorvNote> before = rowOf(note.uuid);
    ASSERT_TRUE(before);
    {
        ZorvDrawContentController controller(providerFor(note));
        auto view = mounted(controller);
        ASSERT_TRUE(controller.loadFailed());
        // The canvas itself still accepts the element; it is the controller that must not turn
        // this change into a write.
        controller.canvasController()->addElement(drawboardRect("drawn", 300));
        drain(controller);
        EXPECT_FALSE(cachedNote(note.uuid));
        test::run(controller.saveNote());
        drain(controller);
        EXPECT_FALSE(cachedNote(note.uuid));
        view.reset(); // closing
        drain(controller);
    }
    settle();
    const std::optional<ZorvNote> after = rowOf(note.uuid);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->noteContent, stored);
    // Comparing the content alone would miss a write of the same text, so the update time has to
    // be unchanged too.
    EXPECT_EQ(after->updateTime, before->updateTime);
    EXPECT_FALSE(cachedNote(note.uuid));
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
}

// A change of this turn (its cache write not yet started) is cached by a quit.
TEST_F(DrawboardContentTest, AQuitCachesTheChangeOfThisTurn) {
    const ZorvNote note = drawboardNote(drawboardDocument({drawboardRect("a", 0, 0, QStringLiteral("甲"))}));
    ZorvDrawContentController controller(providerFor(note));
    auto view = mounted(controller);
    ASSERT_TRUE(controller.hasLoadedDocument());
    // No settle between this change and the flush: event turns in between could start the cache
    // write by themselves, and the test would no longer show that the flush does it.
    controller.canvasController()->addElement(drawboardRect("q", 200, 0, QStringLiteral("退出")));
    EXPECT_TRUE(test::run(PendingWrites::instance().flushAll(std::chrono::seconds(30))));
    const std::optional<Json> cached = cachedNote(note.uuid);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cachedContent(*cached).contains(QStringLiteral("\"id\":\"q\"")));
}

// Follows one board from the first change to the stored row. The steps build on each other: "b"
// and the blank text "c" enter the cache, an outdated snapshot bounces off, then "c" is removed
// and the save moves the rest to the store.
TEST_F(DrawboardContentTest, ChangesAreCachedInOrderAndSaveWritesTheStoreAfterTheCache) {
    const ZorvNote note = drawboardNote(drawboardDocument({drawboardRect("a", 0, 0, QStringLiteral("  甲  "))}));
    ZorvDrawContentController controller(providerFor(note));
    auto view = mounted(controller);
    ASSERT_TRUE(controller.hasLoadedDocument());
    draw::CanvasController &canvas = *controller.canvasController();

    // A selection or tool change leaves the board as it was: nothing is cached.
    canvas.select(QStringLiteral("a"));
    canvas.setTool(QStringLiteral("select"));
    drain(controller);
    EXPECT_FALSE(cachedNote(note.uuid));
    EXPECT_FALSE(controller.isCache());

    // Two changes, each cached in turn; the cache ends with the second.
    canvas.addElement(drawboardRect("b", 200, 0, QStringLiteral("乙 ")));
    // Settling between the two changes gives each its own cache write; first is kept to show that
    // the second change queued another one.
    settle();
    const auto first = controller.latestCacheWrite();
    canvas.addElement(drawboardText("c", QStringLiteral("  ")));
    settle();
    ASSERT_TRUE(first);
    EXPECT_NE(controller.latestCacheWrite(), first);
    drain(controller);
    std::optional<Json> cached = cachedNote(note.uuid);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cachedContent(*cached).contains(QStringLiteral("\"id\":\"c\"")));
    EXPECT_TRUE(controller.isCache());
    // Plain text: each element's text as it is, the ends of the whole trimmed, blanks skipped.
    EXPECT_EQ((*cached)["textContent"].get<QString>(), QStringLiteral("甲  \n乙"));
    // Traced: the labels "  甲  " and "乙 " are joined by a line break, and the blank text "c" adds
    // no line. Trimming the whole removes the two leading spaces and the last one, while the two
    // spaces after 甲 stay because they are inside.
    EXPECT_EQ((*cached)["previewContent"].get<QString>(), QStringLiteral("甲  \n乙"));

    // A snapshot older than the one cached last is not written.
    auto *provider = static_cast<ZorvNoteProvider *>(controller.noteProvider());
    std::optional<ZorvNotePersistenceSnapshot> older = provider->capturePersistenceSnapshot();
    ASSERT_TRUE(older);
    // The outdated snapshot carries an empty board, so writing it by mistake would visibly lose
    // "c".
    older->note.noteContent = QStringLiteral("{\"elements\":[]}");
    // A freshly captured snapshot would count as new; setting its sequence to 1 puts it behind the
    // one the cache took last.
    older->sequence = 1;
    test::run(drawboardWait(ZorvDrawContentControllerTestAccess::saveCache(controller, older)));
    EXPECT_TRUE(cachedContent(*cachedNote(note.uuid)).contains(QStringLiteral("\"id\":\"c\"")));

    // Saving right after a change: the change reaches the cache, then the store.
    canvas.removeElement(QStringLiteral("c"));
    // Called without settling after the removal, so the save itself has to see to it that the
    // pending change is included. If it stored only what was cached before, "c" would still be in
    // the row.
    test::run(controller.saveNote());
    drain(controller);
    const std::optional<ZorvNote> row = rowOf(note.uuid);
    ASSERT_TRUE(row && row->noteContent);
    EXPECT_TRUE(row->noteContent->contains(QStringLiteral("\"id\":\"b\"")));
    EXPECT_FALSE(row->noteContent->contains(QStringLiteral("\"id\":\"c\"")));
    EXPECT_EQ(row->textContent, QStringLiteral("甲  \n乙"));
    EXPECT_FALSE(cachedNote(note.uuid)); // the store holds what the cache held
    EXPECT_FALSE(controller.isCache());

    // The stored board: version 2.0, metadata "title" and "appId" only, no viewport while the
    // view has no size.
    const Json doc = Json::parse(row->noteContent->toStdString());
    EXPECT_EQ(doc["schemaVersion"].get<QString>(), QStringLiteral("2.0"));
    EXPECT_EQ(doc["metadata"], Json::parse(R"({"title":"白板","appId":"zorvline"})"));
    EXPECT_FALSE(doc.contains("viewport"));
    // Once the view has a size, the same serialization includes the viewport with its scale.
    controller.viewController()->setViewportSize(QSizeF(800, 600));
    const Json sized = Json::parse(controller.serializeDocument().toStdString());
    ASSERT_TRUE(sized.contains("viewport"));
    EXPECT_TRUE(sized["viewport"].contains("scale"));
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
}

// Three separate notes, one for each reason to stay silent. Update times are compared along with
// the contents, or the cache is checked, so that a rewrite of identical data is noticed as well.
TEST_F(DrawboardContentTest, NothingIsWrittenWithoutALoadAfterARestoreElsewhereOrAfterADiscard) {
    // Never loaded: no resources, nothing written.
    {
        const ZorvNote note = drawboardNote(drawboardDocument({drawboardRect("a", 0)}));
        const auto before = rowOf(note.uuid);
        // No view is mounted here, so the load never starts and saveNote has no board to write.
        ZorvDrawContentController controller(providerFor(note));
        test::run(controller.saveNote());
        settle();
        EXPECT_EQ(rowOf(note.uuid)->updateTime, before->updateTime);
        EXPECT_FALSE(cachedNote(note.uuid));
    }
    // Restored from its history elsewhere: this older editor writes nothing any more.
    {
        const ZorvNote note = drawboardNote(drawboardDocument({drawboardRect("a", 0)}));
        ZorvDrawContentController controller(providerFor(note));
        auto view = mounted(controller);
        ZorvNote restored = *rowOf(note.uuid);
        test::run(ZorvNoteProvider::notifyNoteRestored(restored, spaceId));
        settle();
        // Read after the notification, so that the comparison covers only what this editor does
        // from here on: a change, a save and a close.
        const auto before = rowOf(note.uuid);
        controller.canvasController()->addElement(drawboardRect("late", 300));
        test::run(controller.saveNote());
        view.reset();
        drain(controller);
        EXPECT_FALSE(cachedNote(note.uuid));
        EXPECT_EQ(rowOf(note.uuid)->noteContent, before->noteContent);
        EXPECT_EQ(rowOf(note.uuid)->updateTime, before->updateTime);
    }
    // Discarded for a restore: a write queued before finds its epoch stale; closing saves nothing.
    {
        const ZorvNote note = drawboardNote(drawboardDocument({drawboardRect("a", 0)}));
        const auto before = rowOf(note.uuid);
        ZorvDrawContentController controller(providerFor(note));
        auto view = mounted(controller);
        // The listener takes 20 ms over every edit event, which keeps the event's handling open
        // while the board is discarded. The address of toasts serves merely as the key under which
        // the listener is added and removed.
        EditServiceImpl::getInstance(spaceId).addListener(&toasts, [](const EditEvent &) -> QCoro::Task<> {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(20);
            co_await qCoro(&timer, &QTimer::timeout);
        });
        controller.canvasController()->addElement(drawboardRect("queued", 300));
        settle();
        const int epoch = controller.persistenceEpoch();
        controller.discardForRestoredNote();
        EXPECT_EQ(controller.persistenceEpoch(), epoch + 1);
        EXPECT_TRUE(controller.isDisposed());
        view.reset();
        // 80 ms is well past the listener's 20 ms, so a write that slipped through would have
        // reached the row before it is compared.
        test::pump(std::chrono::milliseconds(80));
        EditServiceImpl::getInstance(spaceId).removeListener(&toasts);
        EXPECT_EQ(rowOf(note.uuid)->noteContent, before->noteContent);
        EXPECT_EQ(rowOf(note.uuid)->updateTime, before->updateTime);
    }
}

// The controllers are created with new and deleted by the test itself, because each has to outlive
// its replacement in the view for its state to be examined.
TEST_F(DrawboardContentTest, AReplacementForTheSameNoteKeepsTheBoardAndForAnotherStoresTheOld) {
    const ZorvNote note = drawboardNote(drawboardDocument({drawboardRect("a", 0)}));
    auto *first = new ZorvDrawContentController(providerFor(note));
    ui::MvcView view(first);
    view.mount();
    waitLoaded(*first);
    draw::CanvasController *canvas = first->canvasController();
    canvas->addElement(drawboardRect("b", 200));
    canvas->select(QStringLiteral("b"));
    settle();
    // Kept to show that the second controller takes over this very chain; with a fresh chain, its
    // writes could overtake those still queued.
    const auto queued = first->cacheWriteChain();

    // Same note: canvas, selection, history and the queued writes move over.
    auto *second = new ZorvDrawContentController(providerFor(note));
    view.setController(second);
    settle();
    EXPECT_EQ(second->canvasController(), canvas);
    EXPECT_TRUE(second->canvasController()->canUndo());
    EXPECT_TRUE(second->canvasController()->state().selectedIds.contains(QStringLiteral("b")));
    EXPECT_EQ(second->cacheWriteChain(), queued);
    EXPECT_TRUE(second->hasLoadedDocument());
    EXPECT_FALSE(first->isCanvasReady());
    // The change goes through the canvas pointer taken from the first controller. It reaches the
    // cache only if the second one now listens to that canvas.
    canvas->addElement(drawboardRect("c", 400));
    drain(*second);
    EXPECT_TRUE(cachedContent(*cachedNote(note.uuid)).contains(QStringLiteral("\"id\":\"c\"")));
    delete first;

    // Another note: the old board is stored, the new one loaded on fresh resources.
    const ZorvNote other = drawboardNote(drawboardDocument({drawboardRect("x", 0)}));
    auto *third = new ZorvDrawContentController(providerFor(other));
    view.setController(third);
    waitLoaded(*third);
    // The replaced controller stores its board on the way out, so its chains are drained before
    // the row is read.
    drain(*second);
    test::pump(std::chrono::milliseconds(30));
    EXPECT_NE(third->canvasController(), canvas);
    ASSERT_TRUE(third->canvasController());
    EXPECT_EQ(third->canvasController()->elements().size(), 1);
    const auto row = rowOf(note.uuid);
    ASSERT_TRUE(row && row->noteContent);
    EXPECT_TRUE(row->noteContent->contains(QStringLiteral("\"id\":\"c\"")));
    EXPECT_TRUE(second->isDisposed());
    // The view still uses the third controller, so it is disposed before that controller is
    // deleted.
    view.dispose();
    drain(*third);
    delete second;
    delete third;
}

// The z-index is followed through the whole test: 1 on an empty board, 6 after the replacement, 7
// for the card and 8 to 11 for the mind map. An insert added in between shifts all later numbers.
TEST_F(DrawboardContentTest, InsertsTakeTheNextZIndexAndCardsKeepTheTool) {
    const ZorvNote note = drawboardNote(QString());
    ZorvDrawContentController controller(providerFor(note));
    auto view = mounted(controller);
    draw::CanvasController &canvas = *controller.canvasController();
    controller.viewController()->setViewportSize(QSizeF(800, 600));
    EXPECT_EQ(controller.nextElementZIndex(), 1);
    controller.insertStickyNote();
    ASSERT_EQ(canvas.elements().size(), 1);
    EXPECT_EQ(canvas.elements().last()->zIndex(), 1);
    EXPECT_TRUE(canvas.elements().last()->id().startsWith(QStringLiteral("sticky-")));
    canvas.replaceElements({drawboardRect("five", 0, 5), drawboardRect("three", 0, 3), drawboardRect("neg", 0, -7)});
    // The next z-index is the highest one plus one, wherever it stands in the list: 5, 3 and -7
    // give 6.
    EXPECT_EQ(controller.nextElementZIndex(), 6);
    controller.insertShapeFromLibrary(QStringLiteral("  "));
    EXPECT_EQ(canvas.elements().size(), 3);
    controller.insertShapeFromLibrary(QStringLiteral("hexagon"));
    EXPECT_EQ(canvas.elements().last()->zIndex(), 6);
    EXPECT_EQ(canvas.elements().last()->bounds().center(), controller.viewController()->visibleWorldRect().center());

    // A card placed while the pen is active leaves the pen active.
    controller.setCanvasTool(QStringLiteral("pen"));
    ZorvNote target = storedNote(QStringLiteral("周报"), QString());
    // The preview is only whitespace, so the card has to fall back to textContent.
    target.previewContent = QStringLiteral("   ");
    target.textContent = QStringLiteral("第一行\n\n\t第二行 ") + QString(300, u'字');
    controller.insertNoteCard(target);
    EXPECT_EQ(canvas.currentTool()->id(), QStringLiteral("pen"));
    const auto *card = canvas.elements().last()->as<draw::CanvasWidgetElement>();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->id().startsWith(QStringLiteral("note-card-") + target.uuid + u'-'));
    EXPECT_EQ(card->zIndex(), 7);
    const ZorvDrawNoteCardData data = ZorvDrawNoteCardData::fromWidgetData(card->widgetData());
    // Each run of whitespace becomes one space, giving 3 + 1 + 3 + 1 + 300 = 308 characters. They
    // are cut to 240, and the three dots bring the length to 243.
    EXPECT_EQ(data.previewContent.size(), 243);
    EXPECT_TRUE(data.previewContent.startsWith(QStringLiteral("第一行 第二行 字")));
    EXPECT_TRUE(data.previewContent.endsWith(QStringLiteral("...")));
    EXPECT_EQ(data.title, QStringLiteral("周报"));
    // A deleted note or one without uuid gives no card.
    ZorvNote deleted = target;
    deleted.deleted = true;
    controller.insertNoteCard(deleted);
    ZorvNote noUuid = target;
    noUuid.uuid.clear();
    controller.insertNoteCard(noUuid);
    // Three replaced rectangles, the hexagon and one card; the blank shape name and the two
    // refused notes added nothing.
    EXPECT_EQ(canvas.elements().size(), 5);

    // A mind map is one undo step, its nodes counted up from the next z-index.
    const int steps = int(canvas.history().undoList().size());
    controller.addMindmap();
    EXPECT_EQ(int(canvas.history().undoList().size()), steps + 1);
    QList<qint64> zs;
    // Filtered by widget type, so the card, which is a widget as well, stays out of the list. The
    // order of the list is checked too: nodes lie on the canvas in rising z-index.
    for (const auto &e : canvas.elements()) {
        if (const auto *w = e->as<draw::CanvasWidgetElement>(); w && w->widgetType() == QLatin1String("mindmap_node"))
            zs << w->zIndex();
    }
    EXPECT_EQ(zs, (QList<qint64>{8, 9, 10, 11}));
    canvas.undo();
    EXPECT_EQ(canvas.elements().size(), 5);

    // The hand tool asked for again clears the selection.
    controller.setCanvasTool(QStringLiteral("pan"));
    // The hand tool is already active when the element is selected, so the next call changes no
    // tool; clearing the selection is its only visible effect.
    canvas.select(QStringLiteral("five"));
    controller.setCanvasTool(QStringLiteral("pan"));
    EXPECT_TRUE(canvas.state().selectedIds.isEmpty());
}

TEST_F(DrawboardContentTest, PanelWidthsClampAndTogglingKeepsTheVisibleCentre) {
    const ZorvNote note = drawboardNote(QString());
    ZorvDrawContentController controller(providerFor(note));
    auto view = mounted(controller);
    struct Case {
        bool left;
        double asked;
        double stored;
    };
    // The left panel is held within 180 to 460 and the right one within 200 to 520; values between
    // are kept unrounded, as 250.5 shows. The last left case must leave 300, since the steps below
    // count on that width.
    for (const Case &c : {Case{true, 100, 180}, Case{true, 1000, 460}, Case{true, 300, 300}, Case{false, 100, 200},
                          Case{false, 1000, 520}, Case{false, 250.5, 250.5}}) {
        c.left ? controller.setLeftPanelWidth(c.asked) : controller.setRightPanelWidth(c.asked);
        EXPECT_EQ(c.left ? controller.leftPanelWidth() : controller.rightPanelWidth(), c.stored) << c.asked;
    }
    // An unchanged width does not rebuild.
    int updates = 0;
    const auto id = controller.addListener([&] { ++updates; });
    controller.setLeftPanelWidth(300);
    EXPECT_EQ(updates, 0);

    draw::InfiniteCanvasController &v = *controller.viewController();
    v.setViewportSize(QSizeF(1000, 600));
    // Moves the view off its starting position, so that a toggle which merely reset the view would
    // be caught.
    v.pan(QPointF(-130, 40));
    const QPointF centre = v.visibleWorldRect().center();
    // Two toggles, since the panel starts hidden: the first shows it and leaves an area 692 wide,
    // the second hides it and gives back 1000. The centre must survive both.
    for (int i = 0; i < 2; ++i) {
        controller.toggleLeftPanel();
        const QSizeF area = controller.isLeftPanelVisible() ? QSizeF(1000 - 300 - 8, 600) : QSizeF(1000, 600);
        // No real layout runs here, so the test passes in the new area itself, after the toggle as
        // in the name of the call.
        controller.restorePendingViewportCenterAfterLayout(area);
        settle();
        EXPECT_NEAR(v.visibleWorldRect().center().x(), centre.x(), 1e-6);
        EXPECT_NEAR(v.visibleWorldRect().center().y(), centre.y(), 1e-6);
    }
    EXPECT_FALSE(controller.isLeftPanelVisible());
    EXPECT_GT(updates, 0);
    controller.removeListener(id);
}

TEST_F(DrawboardContentTest, OnePickerAtATimeAndTitleAndCacheWritesKeepTheirOrder) {
    const ZorvNote note = drawboardNote(QString());
    ZorvDrawContentController controller(providerFor(note));
    auto view = mounted(controller);
    int picks = 0;
    QTimer answer;
    answer.setSingleShot(true);
    // The picker stays open for 30 ms, long enough for the second request to arrive meanwhile. It
    // then returns a name with no bytes, which ends in the unreadable image toast.
    DrawboardEditorSlots::instance().pickImage = [&](QWidget *) -> QCoro::Task<std::optional<DrawboardPickedImage>> {
        ++picks;
        answer.start(30);
        co_await qCoro(&answer, &QTimer::timeout);
        co_return DrawboardPickedImage{QStringLiteral("a.png"), QByteArray()};
    };
    auto a = RunningTask::start([&]() -> QCoro::Task<> { co_await controller.insertImageFromPicker(); });
    // Started before the first is waited for, so the two overlap. The second must return without
    // opening another picker, hence one pick and one toast.
    auto b = RunningTask::start([&]() -> QCoro::Task<> { co_await controller.insertImageFromPicker(); });
    test::run(RunningTask::wait(a));
    test::run(RunningTask::wait(b));
    EXPECT_EQ(picks, 1);
    EXPECT_FALSE(controller.isPickingImage());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("无法读取所选图片")});

    // A change, then a rename: the cache gets the board first, the title after it.
    controller.canvasController()->addElement(drawboardRect("b", 0));
    // Lets the board's cache write queue before the rename. The final cache must hold both the new
    // title and element "b", so neither write may put back the other's old value.
    settle();
    test::run(controller.updateTitle(QStringLiteral("新的白板名")));
    drain(controller);
    const std::optional<Json> cached = cachedNote(note.uuid);
    ASSERT_TRUE(cached);
    EXPECT_EQ((*cached)["title"].get<QString>(), QStringLiteral("新的白板名"));
    EXPECT_TRUE(cachedContent(*cached).contains(QStringLiteral("\"id\":\"b\"")));
}

// A drag writes the board once, when it ends: every move changed the board, and writing the
// whole board on each of them made a drag on a large board stutter.
TEST_F(DrawboardContentTest, ADragIsCachedOnceWhenItEnds) {
    const ZorvNote note = drawboardNote(drawboardDocument({drawboardRect("a", 0)}));
    ZorvDrawContentController controller(providerFor(note));
    auto view = mounted(controller);
    draw::CanvasController &canvas = *controller.canvasController();
    controller.setCanvasTool(QStringLiteral("select"));
    // Scale 1 without an offset makes screen and canvas positions equal, so the same point can be
    // passed for both in each event.
    const draw::CanvasTransform t(1, QPointF());
    QPointF at(0, 30); // on the unfilled rectangle's edge
    canvas.dispatchCanvasEvent(draw::CanvasPointerDownEvent(at, at, t, 1, 0, draw::PointerDeviceKind::mouse, 1));
    for (int i = 0; i < 5; ++i) {
        at += QPointF(20, 0);
        canvas.dispatchCanvasEvent(draw::CanvasPointerMoveEvent(at, at, t, 1, QPointF(20, 0), 0, draw::PointerDeviceKind::mouse, 1));
        // Settling after each move gives a write the chance to start; without it, finding none
        // would prove nothing.
        settle();
        EXPECT_FALSE(controller.latestCacheWrite()) << i;
    }
    // The five moves add up to 100, and a left edge beyond 50 shows that the board did change
    // during the drag, so the missing write is not due to a drag that never took hold.
    EXPECT_GT(canvas.elementById(QStringLiteral("a"))->bounds().left, 50);
    EXPECT_FALSE(controller.latestCacheWrite());
    canvas.dispatchCanvasEvent(draw::CanvasPointerUpEvent(at, at, t, 1, 0));
    drain(controller);
    ASSERT_TRUE(controller.latestCacheWrite());
    const std::optional<Json> cached = cachedNote(note.uuid);
    ASSERT_TRUE(cached);
    const Json doc = Json::parse(cachedContent(*cached).toStdString());
    EXPECT_GT(doc["elements"][0]["rect"]["left"].get<double>(), 50) << doc["elements"][0].dump();
}

// Another device's board, merged by sync while this board is open with nothing waiting to be
// written, is shown at once.
TEST_F(DrawboardContentTest, AnOpenBoardFollowsAnotherDevicesBoard) {
    const ZorvNote note = drawboardNote(drawboardDocument({drawboardRect("a", 0)}));
    ZorvDrawContentController controller(providerFor(note));
    auto view = mounted(controller);
    ASSERT_EQ(controller.canvasController()->elements().size(), 1);
    ZorvNote peer = *rowOf(note.uuid);
    peer.noteContent = drawboardDocument({drawboardRect("a", 0), drawboardRect("peer", 200)});
    // Five seconds later than the stored row, so that the merge takes the peer's version as the
    // newer one.
    peer.updateTime = peer.updateTime->addMicroseconds(5'000'000);
    test::run(notes().mergeRows({peer.toJson()}));
    // The canvas controller is fetched anew on each try and may be null, because showing the
    // merged board can involve loading it again.
    EXPECT_TRUE(test::waitUntil([&] {
        return controller.canvasController() && controller.canvasController()->elements().size() == 2;
    }));
    // Lets the merge helper finish what it still has queued for this space before the fixture
    // tears the space down.
    test::run(ZorvkeepRowMergeHelper::getInstance(spaceId).flush());
}
