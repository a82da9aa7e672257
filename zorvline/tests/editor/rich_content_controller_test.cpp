#include "note_editor_fixtures.h"

#include "core/lifecycle/pending_writes.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "parts/tags/tag_popup_controller.h"
#include "parts/editor/base/note_title_controller.h"
#include "parts/editor/widget/outline_controller.h"
#include "parts/editor/provider/zorv_doc_note_provider.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/rich_content_support.h"
#include "parts/editor/richtext/zorv_legacy_rich_text_bridge.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/outside_json.h"

using namespace zorv;
using namespace zorv::test::noteeditor;

namespace {

// A note provider whose awaited cache writes can be held.
class HeldNoteProvider : public ZorvNoteProvider {
public:
    using ZorvNoteProvider::ZorvNoteProvider;
    // The order of steps matters: the call is counted first, then waits on the gate, then may
    // throw, and only then reaches the real write. So cacheWrites also covers writes that are
    // still held or have failed.
    QCoro::Task<> saveCache() override {
        ++cacheWrites;
        if (hold) {
            // The local copy keeps the gate alive while this coroutine is suspended, since tests
            // clear hold before they finish the gate.
            std::shared_ptr<RichContentFlush> gate = hold;
            RichContentFlush::Awaiter wait{gate.get()};
            co_await wait;
        }
        // Tested after the wait, so a test can hold a write and have that same write fail on
        // release.
        if (failingWrites > 0) {
            --failingWrites;
            throw std::runtime_error("disk full");
        }
        co_await ZorvNoteProvider::saveCache();
    }
    // While set, each new cache write waits on it; when null, writes go straight through. Tests
    // keep their own pointer to the gate before clearing this, or they could no longer finish it.
    std::shared_ptr<RichContentFlush> hold;
    // Writes begun, not writes completed.
    int cacheWrites = 0;
    int failingWrites = 0; // the next ones fail
};

// A bridge without a real editor behind it: commands are appended to calls as text, in order. A
// test plays a user's edit by replacing json and then calling onContentChanged, as changing json
// alone tells the controller nothing.
struct RecordedBridge : ZorvLegacyRichTextBridge {
    explicit RecordedBridge(QString json) : json(std::move(json)) {}
    QString documentJson() const override { return json; }
    std::vector<Block> blocks() const override { return blockList; }
    QString exportMarkdown() const override { return {}; }
    // Reported as built from the start, because buildTree does nothing here.
    bool isTreeBuilt() const override { return true; }
    void buildTree(void *) override {}
    void jumpToLine(int line) override { calls << QStringLiteral("jump:%1").arg(line); }
    void copyAsMarkdown() override { calls << QStringLiteral("copyAsMarkdown"); }
    void copyAllAsText() override { calls << QStringLiteral("copyAllAsText"); }
    void copyAllAsRichText() override { calls << QStringLiteral("copyAllAsRichText"); }
    void pasteAsHtml() override { calls << QStringLiteral("pasteAsHtml"); }
    void pasteAsMarkdown() override { calls << QStringLiteral("pasteAsMarkdown"); }
    void pasteAsText() override { calls << QStringLiteral("pasteAsText"); }
    void paste() override { calls << QStringLiteral("paste"); }
    std::vector<Block> blockList;
    QStringList calls;
    std::shared_ptr<const NoteTaskOutline> taskOutline() const override { return nullptr; }
    void dispose() override { disposed = true; }
    QString json;
    bool disposed = false;
};

class RichContentControllerTest : public NoteEditorTest {
protected:
    // Controllers are destroyed first, while the base fixture is still up. The bridge factory and
    // the UI hooks are set through free functions and outlive a test, and the tests' lambdas
    // capture locals by reference, so both are replaced by empty ones before another test can run.
    void TearDown() override {
        controllers.clear();
        setZorvLegacyRichTextBridgeFactory({});
        setRichContentControllerUi({});
        NoteEditorTest::TearDown();
    }

    // Starts the controller and waits until its editor bootstrap exists, so callers may use
    // richTextController() at once. The returned pointer is borrowed: the controllers list owns
    // the object until TearDown. A load that doesn't finish is recorded as a failure, but the
    // pointer is still returned.
    ZorvRichContentController *open(std::shared_ptr<NoteItemProvider> provider,
                                    ZorvRichContentController::Options options = {}) {
        auto controller = std::make_unique<ZorvRichContentController>(std::move(provider), std::move(options));
        ZorvRichContentController *raw = controller.get();
        raw->onInit(nullptr, nullptr);
        EXPECT_TRUE(test::waitUntil([raw] { return raw->richTextBootstrap() != nullptr; }));
        controllers.push_back(std::move(controller));
        return raw;
    }
    std::shared_ptr<ZorvNoteProvider> noteProvider(const ZorvNote &note) {
        return std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId);
    }
    // The cache is a config value holding a string, and that string is itself the JSON of a whole
    // note, hence the second parse. A missing entry, a value of another type or a note without
    // content gives an empty string, so a contains() check on it simply fails.
    QString cachedContent(const QString &uuid) {
        const std::optional<Json> v = configValue(ZorvNoteProvider::cacheKey(uuid));
        if (!v || !v->is_string())
            return QString();
        return ZorvNote::fromJson(parseOutsideJson(v->get<QString>())).noteContent.value_or(QString());
    }

    // Autosave timers count this clock's time: an 800 ms delay ends only when advance() has moved
    // it that far, and firedCount() and pendingCount() show what ran and what still waits.
    ManualAutosaveClock clock;
    // Owns what open() returns. A test that deletes its controllers itself must not add them here.
    std::vector<std::unique_ptr<ZorvRichContentController>> controllers;
};

} // namespace

// A note whose title is kept only in the editor's copy (the program ended before the note was
// saved) opens with that title in its field, as its tab and card show it.
TEST_F(RichContentControllerTest, ATitleKeptOnlyInTheEditorsCopyShowsInTheField) {
    const ZorvNote note = storedNote(QString(), paragraphsJson({QStringLiteral("正文")}));
    {
        // The inner scope drops this provider before the controller opens, so the title has to
        // come from what was stored and not from a live object.
        auto writer = noteProvider(*rowOf(note.uuid));
        test::run(writer->fetchContent());
        test::run(writer->updateTitle(QStringLiteral("缓存里的标题")));
    }
    // Precondition of the test: if the row already had the title, the field could have taken it
    // from there and the check below would prove nothing.
    ASSERT_FALSE(rowOf(note.uuid)->title.value_or(QString()).contains(QStringLiteral("缓存")));
    ZorvRichContentController *controller = open(noteProvider(*rowOf(note.uuid)));
    EXPECT_TRUE(test::waitUntil([&] { return controller->titleController()->text() == QStringLiteral("缓存里的标题"); }))
        << controller->titleController()->text().toStdString();
}

// Each key restarts the 800 ms delay. Keys 100 ms apart never let it run out, so 5000 ms of typing
// cause no write at all until the typing stops.
TEST_F(RichContentControllerTest, FiveSecondsOfTypingWriteTheCacheOnce800MsAfterTheLastKey) {
    const ZorvNote note = storedNote(QStringLiteral("typing"), paragraphsJson({QStringLiteral("start")}));
    auto provider = std::make_shared<HeldNoteProvider>(note, std::nullopt, spaceId);
    ZorvRichContentController *controller = open(provider);
    EXPECT_FALSE(controller->isRichTextDirty());
    richtext::ZorvRichTextController &editor = *controller->richTextController();
    for (int i = 0; i < 50; ++i) { // a key every 100 ms
        richContentType(editor, QStringLiteral("k"));
        clock.advance(100);
    }
    EXPECT_EQ(provider->cacheWrites, 0);
    EXPECT_EQ(clock.firedCount(), 0);
    EXPECT_TRUE(controller->isRichTextDirty());
    // One revision for each of the 50 calls, although nothing has been written yet.
    EXPECT_EQ(controller->richTextRevision(), 50);
    // The loop already moved the clock 100 ms past the last key, so 699 more make 799, one short
    // of the delay. The next single millisecond reaches 800 and fires the timer.
    clock.advance(699);
    EXPECT_EQ(provider->cacheWrites, 0);
    clock.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return controller->cachedRichTextRevision() == 50; }));
    EXPECT_EQ(clock.firedCount(), 1);
    EXPECT_EQ(provider->cacheWrites, 1); // one write, carrying the generated tags too
    EXPECT_FALSE(controller->isRichTextDirty());
    EXPECT_TRUE(cachedContent(note.uuid).contains(QStringLiteral("start") + QString(50, u'k')));
}

// The quit path must not depend on the timer. The controller's pending autosave has to be
// reachable through PendingWrites, which runs it early.
TEST_F(RichContentControllerTest, TypingTheTimerStillHoldsIsCachedWhenTheProgramQuits) {
    const ZorvNote note = storedNote(QStringLiteral("quit"), paragraphsJson({QStringLiteral("start")}));
    auto provider = std::make_shared<HeldNoteProvider>(note, std::nullopt, spaceId);
    ZorvRichContentController *controller = open(provider);
    richtext::ZorvRichTextController &editor = *controller->richTextController();
    richContentType(editor, QStringLiteral("你好 emoji 🙂"));
    clock.advance(100); // the quit comes 100 ms after the last key
    ASSERT_TRUE(controller->hasPendingAutosave());
    // The clock stands at 100 of 800 ms, so the one write counted below can only come from
    // flushAll.
    EXPECT_TRUE(test::run(PendingWrites::instance().flushAll(std::chrono::seconds(30))));
    EXPECT_EQ(provider->cacheWrites, 1);
    EXPECT_FALSE(controller->hasPendingAutosave());
    // Cached and current revision being equal is what marks the editor as having nothing left to
    // write.
    EXPECT_EQ(controller->cachedRichTextRevision(), controller->richTextRevision());
    EXPECT_TRUE(cachedContent(note.uuid).contains(QStringLiteral("start你好 emoji 🙂")));
    // Nothing left: a second quit writes nothing.
    EXPECT_TRUE(test::run(PendingWrites::instance().flushAll(std::chrono::seconds(30))));
    EXPECT_EQ(provider->cacheWrites, 1);
}

TEST_F(RichContentControllerTest, TheSaveOfAClosedNoteHoldsTheQuitUntilItEnds) {
    const ZorvNote note = storedNote(QStringLiteral("closed"), paragraphsJson({QStringLiteral("a")}));
    auto provider = std::make_shared<HeldNoteProvider>(note, std::nullopt, spaceId);
    ZorvRichContentController *controller = open(provider);
    richContentType(*controller->richTextController(), QStringLiteral("b"));
    // The gate is set after typing and before closing, so the first write of the closing save is
    // the one that stops on it.
    provider->hold = std::make_shared<RichContentFlush>();
    // PendingWrites is a single shared instance, so the test looks at the change in its count and
    // not at an absolute number.
    const int before = PendingWrites::instance().running();
    controller->onDispose(); // the tab closed; its save waits on the held cache write
    EXPECT_EQ(PendingWrites::instance().running(), before + 1);
    // The save is still held, so settle gives up after 50 ms and reports false. Once the gate
    // opens, the same call returns true.
    EXPECT_FALSE(test::run(PendingWrites::instance().settle(std::chrono::milliseconds(50))));
    // Taking the gate out of the provider before finishing it lets later writes pass without
    // waiting.
    std::shared_ptr<RichContentFlush> gate = std::exchange(provider->hold, nullptr);
    gate->finish(nullptr);
    EXPECT_TRUE(test::run(PendingWrites::instance().settle(std::chrono::seconds(30))));
    // The row itself is read here, not the cache: the closing save went all the way through after
    // its tab was gone.
    EXPECT_EQ(rowOf(note.uuid)->noteContent.value_or(QString()).contains(QStringLiteral("ab")), true);
}

// A flush notes the revision it writes and compares again afterwards. Here the first pass carries
// revision 1, the key typed meanwhile makes it 2, and the flush goes round once more before it
// ends, without a new wait on the clock.
TEST_F(RichContentControllerTest, AChangeDuringAFlushIsCachedByASecondPass) {
    const ZorvNote note = storedNote(QStringLiteral("flush"), paragraphsJson({QStringLiteral("a")}));
    auto provider = std::make_shared<HeldNoteProvider>(note, std::nullopt, spaceId);
    ZorvRichContentController *controller = open(provider);
    richtext::ZorvRichTextController &editor = *controller->richTextController();
    richContentType(editor, QStringLiteral("1"));
    provider->hold = std::make_shared<RichContentFlush>();
    clock.advance(800);
    ASSERT_TRUE(controller->isCacheFlushRunning());
    richContentType(editor, QStringLiteral("2")); // during the first pass
    EXPECT_TRUE(controller->isRichTextDirty());
    std::shared_ptr<RichContentFlush> gate = provider->hold;
    // Cleared before the gate is finished, so the second pass finds no gate and runs through.
    provider->hold.reset();
    gate->finish(nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !controller->isCacheFlushRunning(); }));
    EXPECT_EQ(controller->cachedRichTextRevision(), 2);
    EXPECT_FALSE(controller->isRichTextDirty());
    EXPECT_TRUE(cachedContent(note.uuid).contains(QStringLiteral("a12")));
    EXPECT_EQ(provider->cacheWrites, 2); // two passes of one flush
}

TEST_F(RichContentControllerTest, FailedCacheWritesAreLoggedAndTheSaveGoesOn) {
    const ZorvNote note = storedNote(QStringLiteral("failing"), paragraphsJson({QStringLiteral("a")}));
    auto provider = std::make_shared<HeldNoteProvider>(note, std::nullopt, spaceId);
    ZorvRichContentController *controller = open(provider);
    test::LogCapture log;
    provider->failingWrites = 1;
    richContentType(*controller->richTextController(), QStringLiteral("b"));
    clock.advance(800);
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(QStringLiteral("富文本缓存保存失败: disk full")); }));
    // A failed write must leave the editor dirty and the cached revision where it was, here 0.
    // Otherwise the text would count as kept and no later flush would pick it up.
    EXPECT_TRUE(controller->isRichTextDirty());
    EXPECT_EQ(controller->cachedRichTextRevision(), 0);

    // A save that waits for a failing flush logs it and still saves what is on screen.
    richContentType(*controller->richTextController(), QStringLiteral("c"));
    // The failure is used up by the held write, since the provider checks it after the gate. The
    // write that saveNote makes itself then finds the counter at 0 and succeeds.
    provider->failingWrites = 1;
    provider->hold = std::make_shared<RichContentFlush>();
    clock.advance(800);
    ASSERT_TRUE(controller->isCacheFlushRunning());
    // Started but not yet awaited. A QCoro task runs at once up to its first suspension, so the
    // save is already waiting for the held flush when the gate opens.
    auto save = controller->saveNote();
    std::shared_ptr<RichContentFlush> gate = provider->hold;
    provider->hold.reset();
    gate->finish(nullptr); // the held write fails; the save's own write does not
    test::run(std::move(save));
    settle();
    EXPECT_TRUE(log.contains(QStringLiteral("等待富文本缓存保存失败，继续保存笔记: disk full")));
    // The "b" whose first cache write failed is here too: a save takes the whole document, not
    // just the latest change.
    EXPECT_TRUE(rowOf(note.uuid)->noteContent->contains(QStringLiteral("abc")));
    EXPECT_FALSE(controller->isRichTextDirty());
}

// Either limit alone is enough: 500 blocks or 50000 characters. The cases sit on both sides, so
// 499 blocks with 50000 characters go to the worker and 499 with 49999 do not.
TEST_F(RichContentControllerTest, LargeDocumentsAreEncodedOnAWorker) {
    struct Case {
        int blocks;
        int characters;
        bool onWorker;
    };
    for (const Case c : {Case{500, 500, true}, Case{499, 50000, true}, Case{499, 49999, false}, Case{3, 30, false}}) {
        SCOPED_TRACE(QStringLiteral("%1 blocks, %2 characters").arg(c.blocks).arg(c.characters).toStdString());
        EXPECT_EQ(ZorvRichContentController::isLargeRichTextDocument(c.blocks, c.characters), c.onWorker);
        // The same decision on a real note: the last block carries the remaining characters.
        QStringList texts;
        for (int i = 0; i < c.blocks - 1; ++i)
            texts << QStringLiteral("x");
        // One character is left out for the "z" typed later. For 499 blocks and 50000 characters
        // that is 498 times "x", 49501 times "y" and the "z", together 50000. For 500 and 500 the
        // last block starts empty and holds only the "z".
        texts << QString(c.characters - (c.blocks - 1) - 1, u'y');
        const ZorvNote note = storedNote(QStringLiteral("large"), paragraphsJson(texts));
        ZorvRichContentController *controller = open(noteProvider(note));
        richContentType(*controller->richTextController(), QStringLiteral("z"));
        // Called directly, so the cache is written without moving the clock.
        test::run(controller->persistRichTextCache());
        // The length adds up the text of the blocks and leaves out the breaks between them;
        // otherwise the totals above would not hit the limit exactly.
        EXPECT_EQ(controller->richTextLength(), c.characters);
        EXPECT_EQ(controller->lastGenerationEncodedInBackground(), c.onWorker);
        EXPECT_EQ(cachedContent(note.uuid).size() > 0, true);
    }
}

// The fields derived from the document are checked twice: first through the static helpers alone,
// then through a cache write that fills them in the provider.
TEST_F(RichContentControllerTest, GeneratedFieldsPreviewTagsAndSearchText) {
    // Preview: the first six non-empty trimmed lines, carriage returns dropped.
    EXPECT_EQ(ZorvRichContentController::richTextPreview(
                  QStringLiteral("\n \n\r\n\n\n\n\n\n  first \r\nsecond\n\nthird\nfourth\nfifth\nsixth\nseventh")),
              QStringLiteral("first\nsecond\nthird\nfourth\nfifth\nsixth"));
    // Picked tags come first, then the found ones in their order. Names are trimmed before they
    // are compared, so " picked " and "picked" are one tag, and empty names are dropped.
    EXPECT_EQ(ZorvRichContentController::mergeTags({QStringLiteral(" picked "), QString(), QStringLiteral("b")},
                                                   {QStringLiteral("b"), QStringLiteral("中文"), QStringLiteral("picked")}),
              (QStringList{"picked", "b", "中文"}));

    // A note whose first text is on line 9, with a chosen tag and two hashtags.
    QStringList texts;
    // Eight empty paragraphs come before any text. A preview cut from the first six raw lines
    // would be blank; counting only lines with text gives both lines below.
    for (int i = 0; i < 8; ++i)
        texts << QString();
    texts << QStringLiteral("  第九行 #笔记 and #tag1  ") << QStringLiteral("second");
    const ZorvNote note = storedNote(QStringLiteral("fields"), paragraphsJson(texts));
    auto provider = noteProvider(note);
    ZorvRichContentController *controller = open(provider);
    controller->setSelectedTags({QStringLiteral("chosen")});
    // The key makes a new revision, and it lands at the end of the last paragraph, hence "second!"
    // in the preview.
    richContentType(*controller->richTextController(), QStringLiteral("!"));
    test::run(controller->persistRichTextCache());
    settle();
    ASSERT_TRUE(provider->content);
    EXPECT_EQ(provider->content->previewContent, QStringLiteral("第九行 #笔记 and #tag1\nsecond!"));
    // Tags are joined by a bare comma, chosen ones before hashtags in the order of the text. The
    // content and the provider's info must agree.
    EXPECT_EQ(provider->content->tags, QStringLiteral("chosen,笔记,tag1"));
    EXPECT_EQ(provider->info.tags, QStringLiteral("chosen,笔记,tag1"));
    EXPECT_TRUE(provider->content->textContent->contains(QStringLiteral("第九行")));
    EXPECT_TRUE(provider->content->noteContent->startsWith(QStringLiteral("{\"version\"")));

    // Markdown of blanks only: the plain text is the searchable text.
    const ZorvNote blank = storedNote(QStringLiteral("blank"), paragraphsJson({QStringLiteral("x")}));
    auto blankProvider = noteProvider(blank);
    ZorvRichContentController *blankController = open(blankProvider);
    richtext::ZorvRichTextController &editor = *blankController->richTextController();
    // Selecting everything first makes the insert replace the "x", which leaves a document of
    // three blanks.
    editor.selectAll();
    editor.insertText(QStringLiteral("   "));
    test::run(blankController->persistRichTextCache());
    EXPECT_EQ(blankProvider->content->textContent, editor.toPlainText());
}

// Blank text counts as empty, and so does a code block without text. An image or an inline embed
// makes the note non-empty even with no text at all, so the plain text alone cannot decide it.
TEST_F(RichContentControllerTest, EmptinessRules) {
    richtext::ImageBlockFields image;
    image.file = QStringLiteral("a.png");
    // An embed with no text around it: the case that a check of the paragraph's text would miss.
    std::vector<richtext::InlinePtr> embedRuns{richtext::InlineEmbed::create(QStringLiteral("mention"))};
    struct Case {
        const char *name;
        std::vector<richtext::BlockPtr> blocks;
        bool empty;
    };
    const std::vector<Case> cases = {
        {"one empty paragraph", {textBlock(QStringLiteral("a"), QString())}, true},
        {"paragraphs of blanks", {textBlock(QStringLiteral("a"), QStringLiteral("  ")), textBlock(QStringLiteral("b"), QStringLiteral("\t"))}, true},
        {"an empty code block", {richtext::CodeBlockNode::create(QStringLiteral("c"))}, true},
        {"an image only", {richtext::ImageBlockNode::create(QStringLiteral("i"), image)}, false},
        {"an inline embed in an empty paragraph",
         {richtext::TextBlockNode::paragraph(QStringLiteral("e"), richtext::InlineList(embedRuns))}, false},
        {"text", {textBlock(QStringLiteral("t"), QStringLiteral("x"))}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ZorvNote note = storedNote(QStringLiteral("empty"), documentJson(c.blocks));
        ZorvRichContentController *controller = open(noteProvider(note));
        EXPECT_EQ(controller->isRichTextDocumentEmpty(), c.empty);
    }
}

// When content cannot be parsed, the stored text must not be overwritten by what the editor shows
// instead. The editor is therefore read-only, makes no revisions, starts no timer and gets no
// bridge.
TEST_F(RichContentControllerTest, ContentThatIsNotJsonOpensReadOnlyWithoutAutosaveOrBridge) {
    int bridges = 0;
    setZorvLegacyRichTextBridgeFactory([&](const ZorvLegacyRichTextBridgeOptions &options) {
        ++bridges;
        return std::make_unique<RecordedBridge>(options.contentJson);
    });
    test::LogCapture log;
    const ZorvNote note = storedNote(QStringLiteral("broken"), QStringLiteral("this is { not json"));
    ZorvRichContentController *controller = open(noteProvider(note));
    ASSERT_TRUE(controller->richTextLoadError());
    EXPECT_TRUE(log.contains(QStringLiteral("富文本内容加载失败: ")));
    EXPECT_FALSE(controller->richTextController()->canEdit());
    EXPECT_EQ(bridges, 0);
    EXPECT_EQ(controller->legacyEditController(), nullptr);
    // Unreadable is not the same as empty: a caller that treats empty notes specially must not do
    // so with this one.
    EXPECT_FALSE(controller->isRichTextDocumentEmpty());
    // An insert into the read-only editor has to be dropped without a trace, as the two checks
    // below show.
    controller->richTextController()->insertText(QStringLiteral("x"));
    EXPECT_EQ(controller->richTextRevision(), 0);
    EXPECT_EQ(clock.pendingCount(), 0);
    richtext::ExternalImageBlockDescription image;
    // Inserting an image is refused with false, not with an exception.
    EXPECT_FALSE(test::run(controller->insertPreparedRichTextImage(image)));

    // Empty content opens as an empty legacy document with a bridge over "[]".
    QStringList bridged;
    setZorvLegacyRichTextBridgeFactory([&](const ZorvLegacyRichTextBridgeOptions &options) {
        bridged << options.contentJson;
        EXPECT_EQ(options.maxEditWidth, 1200);
        return std::make_unique<RecordedBridge>(options.contentJson);
    });
    const ZorvNote empty = storedNote(QStringLiteral("empty"), QString());
    ZorvRichContentController *emptyController = open(noteProvider(empty));
    EXPECT_FALSE(emptyController->richTextLoadError());
    EXPECT_EQ(emptyController->richTextLoadFormat(), richtext::JsonLoadFormat::legacy);
    EXPECT_EQ(bridged, QStringList{QStringLiteral("[]")});
    EXPECT_NE(emptyController->legacyEditController(), nullptr);
    ASSERT_TRUE(emptyController->outlineController());
    // With a bridge present, the outline follows the bridge's own source.
    EXPECT_EQ(emptyController->outlineController()->editController(), emptyController->legacyEditController()->outlineSource());
    // Without the option no bridge is made.
    ZorvRichContentController::Options noBridge;
    // The list keeps the single entry from the controller opened before, so a size of 1 means this
    // open added none.
    noBridge.enableLegacyBridge = false;
    open(noteProvider(empty), noBridge);
    EXPECT_EQ(bridged.size(), 1);
}

// Block-editor content: the bridge's edits reach the rich-text editor as edits; once such a
// sync fails the editor is read-only and the commands go to the bridge.
TEST_F(RichContentControllerTest, TheBridgeFeedsTheEditorAndCarriesCommandsAfterAFailedSync) {
    RecordedBridge *bridge = nullptr;
    setZorvLegacyRichTextBridgeFactory([&](const ZorvLegacyRichTextBridgeOptions &options) {
        auto made = std::make_unique<RecordedBridge>(options.contentJson);
        // Borrowed: ownership goes to the caller of the factory with the return, and the test uses
        // the pointer only while the controller lives.
        bridge = made.get();
        return made;
    });
    const ZorvNote note = storedNote(QStringLiteral("旧格式"), QStringLiteral("[]"));
    ZorvRichContentController::Options options;
    // The last field is the line to show: 3 arrives at the bridge as "jump:3" once the note is
    // open.
    options.searchItem = RichContentSearchItem{QStringLiteral("doc"), QStringLiteral("x"), 3};
    ZorvRichContentController *controller = open(noteProvider(note), options);
    ASSERT_TRUE(bridge);
    EXPECT_EQ(controller->richTextLoadFormat(), richtext::JsonLoadFormat::legacy);
    EXPECT_TRUE(test::waitUntil([&] { return bridge->calls.contains(QStringLiteral("jump:3")); }));

    // An edit in the bridge reloads the editor and counts as an edit.
    bridge->json = QStringLiteral("[{\"type\":\"text\",\"text\":\"桥接内容\"}]");
    // The callback makes the controller read documentJson() again. The reload counts as a user's
    // edit, with a revision and an autosave timer, or text changed through the bridge would never
    // be stored.
    bridge->onContentChanged();
    EXPECT_EQ(controller->richTextRevision(), 1);
    EXPECT_EQ(clock.pendingCount(), 1);

    // A sync that fails leaves a read-only editor and the commands to the bridge.
    test::LogCapture log;
    bridge->json = QStringLiteral("{broken");
    bridge->onContentChanged();
    ASSERT_TRUE(controller->richTextLoadError());
    EXPECT_TRUE(log.contains(QStringLiteral("旧富文本内容同步失败: ")));
    EXPECT_FALSE(controller->richTextController()->canEdit());
    // Drops the earlier jump, so the list below can be compared whole, order included.
    bridge->calls.clear();
    QWidget context;
    test::run(controller->copyAsMarkdown(&context));
    test::run(controller->copyAsText(&context));
    test::run(controller->copyAsRichText(&context));
    test::run(controller->pasteAsHtml());
    test::run(controller->pasteAsMarkdown());
    test::run(controller->pasteAsText());
    test::run(controller->pasteAsRichText());
    // Three commands have other names on the bridge: copyAsText becomes copyAllAsText,
    // copyAsRichText becomes copyAllAsRichText, and pasteAsRichText becomes paste.
    EXPECT_EQ(bridge->calls, (QStringList{"copyAsMarkdown", "copyAllAsText", "copyAllAsRichText", "pasteAsHtml",
                                          "pasteAsMarkdown", "pasteAsText", "paste"}));
}

// Giving the view another controller for the same provider moves the live editor instead of
// loading again, so unsaved typing survives the change.
TEST_F(RichContentControllerTest, AHandOverKeepsEditorRevisionsAndAutosave) {
    const ZorvNote note = storedNote(QStringLiteral("hand over"), paragraphsJson({QStringLiteral("a")}));
    auto provider = noteProvider(note);
    // Mounted through a view rather than open(), and deleted by hand at the end, so neither
    // controller joins the fixture's list.
    auto *first = new ZorvRichContentController(provider);
    ui::MvcView view(first);
    view.mount();
    ASSERT_TRUE(test::waitUntil([first] { return first->richTextBootstrap() != nullptr; }));
    richtext::ZorvEditorBootstrap *instance = first->richTextBootstrap();
    richContentType(instance->controller(), QStringLiteral("b"));
    EXPECT_EQ(clock.pendingCount(), 1);

    auto *second = new ZorvRichContentController(provider);
    view.setController(second);
    // The same object, not an equal one: the second controller takes over the bootstrap and the
    // first is left with none.
    EXPECT_EQ(second->richTextBootstrap(), instance);
    EXPECT_EQ(first->richTextBootstrap(), nullptr);
    EXPECT_TRUE(first->isDisposed());
    // The revision moves along with the editor. Starting again at 0 would make the "b" typed
    // before look already cached.
    EXPECT_EQ(second->richTextRevision(), 1);
    EXPECT_EQ(clock.pendingCount(), 1); // the old timer went, the new controller's runs
    richContentType(instance->controller(), QStringLiteral("c"));
    EXPECT_EQ(second->richTextRevision(), 2);
    // The first controller no longer hears the editor, so its count stays at 1 while the second
    // goes to 2.
    EXPECT_EQ(first->richTextRevision(), 1);
    clock.advance(800);
    ASSERT_TRUE(test::waitUntil([&] { return second->cachedRichTextRevision() == 2; }));
    EXPECT_TRUE(cachedContent(note.uuid).contains(QStringLiteral("abc")));
    delete first;
    // The view lets go of the second controller before that controller is deleted; the first was
    // already replaced and could go earlier.
    view.dispose();
    delete second;
}

// A document node saved within 800 ms of its first change: the save caches the latest
// revision first, since the provider saves only cached content.
TEST_F(RichContentControllerTest, ASaveRightAfterTheFirstChangeOfADocumentNodeStoresIt) {
    ZorvDocNode node;
    node.title = QStringLiteral("node");
    node.docNodeType = QStringLiteral("richtext");
    // The node and its content are stored by separate calls, and the provider below is given only
    // the node.
    test::run(docs().createDocNode(node));
    ZorvDocNodeContent content;
    content.docNodeId = node.uuid;
    content.docNodeContent = paragraphsJson({QStringLiteral("old")});
    test::run(docs().updateDocNodeContent(content));
    auto provider = std::make_shared<ZorvDocNoteProvider>(node, spaceId);
    ZorvRichContentController *controller = open(provider);
    richContentType(*controller->richTextController(), QStringLiteral(" new"));
    // The clock has not moved since the typing, so no autosave has run and the save must fill the
    // cache itself.
    test::run(controller->saveNote());
    settle();
    // The save also removed the waiting autosave timer, so nothing fires later for text already
    // stored.
    EXPECT_EQ(clock.pendingCount(), 0);
    const auto stored = test::run(docs().queryNodeContent(node.uuid));
    ASSERT_TRUE(stored && stored->docNodeContent);
    EXPECT_TRUE(stored->docNodeContent->contains(QStringLiteral("old new")));
    EXPECT_FALSE(provider->isCache);

    // The same through closing: the save on dispose keeps the typing.
    auto second = std::make_shared<ZorvDocNoteProvider>(node, spaceId);
    ZorvRichContentController *closing = open(second);
    richContentType(*closing->richTextController(), QStringLiteral(" closed"));
    closing->onDispose();
    // The save begun by onDispose is not returned to the caller, so the test polls the stored row
    // until the text appears.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto row = test::run(docs().queryNodeContent(node.uuid));
        return row && row->docNodeContent && row->docNodeContent->contains(QStringLiteral("old new closed"));
    }));
}

// A refresh event reloads only the item it names.
TEST_F(RichContentControllerTest, ARefreshEventReloadsOnlyTheItemItNames) {
    const ZorvNote mine = storedNote(QStringLiteral("mine"), paragraphsJson({QStringLiteral("m")}));
    const ZorvNote other = storedNote(QStringLiteral("other"), paragraphsJson({QStringLiteral("o")}));
    ZorvRichContentController *mineController = open(noteProvider(mine));
    ZorvRichContentController *otherController = open(noteProvider(other));
    // Typing gives this controller an undo step and unsaved text, both of which a wrong reload
    // would lose.
    richContentType(*otherController->richTextController(), QStringLiteral("typed"));
    richtext::ZorvEditorBootstrap *otherInstance = otherController->richTextBootstrap();
    richtext::ZorvEditorBootstrap *mineInstance = mineController->richTextBootstrap();
    Json extra = Json::object();
    extra["refresh"] = true;
    test::run(EditServiceImpl::getInstance(spaceId).notifyDocUpdated(mine.uuid, extra));
    settle();
    // The bootstrap pointer serves as the mark of a reload: it stays the same while the editor is
    // kept and changes when the content is loaded anew.
    EXPECT_EQ(otherController->richTextBootstrap(), otherInstance);
    EXPECT_TRUE(otherController->canUndo());
    EXPECT_TRUE(otherController->richTextController()->toPlainText().contains(QStringLiteral("typed")));
    ASSERT_TRUE(test::waitUntil([&] { return mineController->richTextBootstrap() != mineInstance; }));
    // Without "refresh", nothing reloads.
    richtext::ZorvEditorBootstrap *reloaded = mineController->richTextBootstrap();
    test::run(EditServiceImpl::getInstance(spaceId).notifyDocUpdated(mine.uuid));
    settle();
    EXPECT_EQ(mineController->richTextBootstrap(), reloaded);
}

// Conversion takes the content as on screen, and afterwards the old controller writes
// nothing under the new type.
TEST_F(RichContentControllerTest, ConversionToAMindMapFlushesFirstAndThenWritesNothing) {
    QStringList toasts;
    RichContentControllerUi ui;
    ui.toast = [&](const QString &text, QWidget *) { toasts << text; };
    int confirmations = 0;
    // Answers yes at once and checks the wording. The strings are taken by value, so they live in
    // the coroutine's frame and not with the caller.
    ui.confirm = [&](QWidget *, QString title, QString text, QString cancel, QString confirm) -> QCoro::Task<bool> {
        ++confirmations;
        EXPECT_EQ(title, QStringLiteral("转换为思维导图"));
        EXPECT_EQ(text, QStringLiteral("将当前富文本笔记转换为思维导图？\n\n注意：转换后内容格式会发生变化，某些格式可能无法完全保留。"));
        EXPECT_EQ(cancel, QStringLiteral("取消"));
        EXPECT_EQ(confirm, QStringLiteral("转换"));
        co_return true;
    };
    setRichContentControllerUi(ui);
    const ZorvNote note = storedNote(QStringLiteral("转换"), documentJson({textBlock(QStringLiteral("h"), QStringLiteral("标题一"), richtext::BlockType::heading)}));
    auto provider = noteProvider(note);
    ZorvRichContentController *controller = open(provider);
    QWidget context;
    int typeChanges = 0;
    QObject::connect(controller, &ZorvRichContentController::noteTypeChanged, [&] { ++typeChanges; });
    // The clock is not moved after this, so the text is only in the editor when the conversion
    // starts. Finding it in the converted row shows that the conversion flushed it first.
    richContentType(*controller->richTextController(), QStringLiteral("刚输入"));
    test::run(controller->convertToMindMap(&context));
    settle();
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("转换成功")});
    EXPECT_EQ(typeChanges, 1);
    auto row = rowOf(note.uuid);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->noteType, QStringLiteral("mindmap"));
    EXPECT_TRUE(row->noteContent->contains(QStringLiteral("标题一刚输入")));
    // Kept for an exact comparison: any late write of rich text into this row would change it.
    const QString mindContent = *row->noteContent;

    // Typing, a timer and the save on close of the old controller write nothing.
    richContentType(*controller->richTextController(), QStringLiteral("more"));
    // Long enough for an autosave, if one had been started by the typing above.
    clock.advance(800);
    controller->onDispose();
    settle();
    row = rowOf(note.uuid);
    EXPECT_EQ(row->noteType, QStringLiteral("mindmap"));
    EXPECT_EQ(row->noteContent, mindContent);
    // The provider's copy in memory has to match the row as well, or a later save through it would
    // bring the old type back.
    EXPECT_EQ(provider->content->noteType, QStringLiteral("mindmap"));
    EXPECT_EQ(provider->content->noteContent, mindContent);
}

TEST_F(RichContentControllerTest, TitleAndTagsReachTheProvider) {
    ZorvNote tagged = storedNote(QStringLiteral(" 旧标题 "), paragraphsJson({QStringLiteral("x")}));
    tagged.tags = QStringLiteral("甲, 乙");
    // The tags are added after the note was stored, so the row is updated and read again to give
    // the provider what is really kept.
    test::run(notes().updateNote(tagged));
    const ZorvNote note = *rowOf(tagged.uuid);
    auto provider = noteProvider(note);
    ZorvRichContentController *controller = open(provider);
    // The picker starts from the note's tags, split at "," and not trimmed.
    ASSERT_TRUE(controller->tagPopupController());
    EXPECT_EQ(controller->tagPopupController()->selectTags, (QStringList{"甲", " 乙"}));
    EXPECT_EQ(controller->tagPopupController()->type, QStringLiteral("note"));
    EXPECT_EQ(controller->titleController()->text(), QStringLiteral("旧标题"));
    int updates = 0;
    QObject::connect(controller, &ZorvRichContentController::titleUpdated, [&] { ++updates; });
    test::run(controller->updateTitle(QStringLiteral("  新标题 ")));
    EXPECT_EQ(provider->info.title, QStringLiteral("新标题"));
    EXPECT_EQ(controller->noteTitle(), QStringLiteral("新标题"));
    // The signal is raised for tags as well as for the title: updateTags below brings the count to
    // 2.
    EXPECT_EQ(updates, 1);
    controller->setSelectedTags({QStringLiteral("a"), QStringLiteral("b")});
    // Not awaited here; settle() gives the write time to end before the provider is checked.
    controller->updateTags();
    settle();
    EXPECT_EQ(provider->info.tags, QStringLiteral("a,b"));
    EXPECT_EQ(updates, 2);

    // The title field keeps its state when it already shows the trimmed title.
    NoteTitleController *field = controller->titleController();
    controller->syncTitleController(QStringLiteral("新标题"));
    // The selection is the witness: setting the field's text again would move it, even to the same
    // text.
    field->setSelection(1, 2);
    controller->syncTitleController(QStringLiteral("  新标题  "));
    EXPECT_EQ(field->selectionStart(), 1);
    controller->syncTitleController(QStringLiteral("别的"));
    EXPECT_EQ(field->text(), QStringLiteral("别的"));
    // A title that differs replaces the text and puts the cursor at its end, position 2 for two
    // characters.
    EXPECT_EQ(field->selectionStart(), 2);
}
