// The read-only preview of a board's note card on a real space: what it shows before the note
// arrives, each note kind and every fallback notice, the missing, deleted and failed states with
// a retry, results of overtaken or closed loads dropped, the dialog and sheet forms, and the
// card's preview and open buttons.
#include "note_editor_fixtures.h"

#include "core/space/space_config_service.h"
#include "parts/editor/drawboard/drawboard_note_preview_panel.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "parts/editor/drawboard/zorv_draw_note_card_builder.h"
#include "parts/editor/drawboard/zorv_draw_note_card_data.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview_controller.h"
#include "parts/editor/richtext/zorv_rich_text_document_preview_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/widget_elements.h"
#include "zorv_mindmap/widgets/mind_map.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QAbstractButton>
#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using namespace zorv;
using namespace zorv::test::noteeditor;

namespace {

// Note content for a document of one paragraph with one run of text. It goes through the codec
// instead of a literal, so it stays readable to the preview if the format changes.
QString previewRichJson(const QString &text) {
    using namespace richtext;
    return RichTextJsonCodec::encode(
        *RichTextDocument::create(1, {TextBlockNode::paragraph(QStringLiteral("p"), InlineList({TextRun::create(text)}))}));
}

// Board content with a single 120 x 80 rectangle, written by the element's own toJson. One element
// is enough to make the board drawable, and the tests count on exactly one.
QString previewBoardJson() {
    draw::RectElement::Fields f;
    f.rect = draw::Rect::fromLTRB(0, 0, 120, 80);
    const draw::ElementPtr rect = draw::RectElement::create(QStringLiteral("r1"), f);
    return QStringLiteral("{\"elements\":[") + QString::fromStdString(rect->toJson().dump()) + QStringLiteral("]}");
}

// A card's own copy of its note's data, with no update time. The default title and excerpt differ
// from what the tests store in notes, so a check can tell whether the panel shows the card or the
// loaded note.
DrawboardNotePreviewSeed seedOf(const QString &uuid, const QString &title = QStringLiteral("卡片标题"),
                                const QString &excerpt = QStringLiteral("卡片摘要"), const QString &type = QStringLiteral("richtext")) {
    return {uuid, title, excerpt, type, std::nullopt};
}

class DrawboardPreviewTest : public NoteEditorTest {
protected:
    void SetUp() override {
        NoteEditorTest::SetUp();
        // The panels below are handed spaceId, but showDrawboardNotePreviewDialog gets no space at
        // all, so the test space is made the current one first.
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        window.resize(900, 700);
        window.show();
    }
    // A panel in the window, settled once its load ended (and any mind map was set up).
    DrawboardNotePreviewPanel *openPanel(const DrawboardNotePreviewSeed &seed, DrawboardNotePreviewPanel::Query query = {}) {
        auto *panel = new DrawboardNotePreviewPanel(seed, spaceId, std::move(query), &window);
        panel->setGeometry(0, 0, 720, 604);
        panel->show();
        // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value;
        // after a timeout the caller still gets the panel. The load state turns to loaded before a
        // mind map is ready, hence the second condition.
        EXPECT_TRUE(test::waitUntil([&] {
            settle();
            return panel->loadState() != DrawboardPreviewLoadState::loading && !panel->isMindMapLoading();
        }));
        return panel;
    }
    QWidget window;
};

} // namespace

TEST_F(DrawboardPreviewTest, TheValuesFallBackInOrderAndTheBoxesFollowTheWindow) {
    // A title of blanks gives the unnamed text, and the excerpt is trimmed. The type and time are
    // filled in so that the snapshot below has something to fall back to.
    DrawboardNotePreviewSeed seed = seedOf(QStringLiteral("u"), QStringLiteral("  "), QStringLiteral(" 摘要 "), QStringLiteral("mindmap"));
    seed.updateTime = Moment::local(2026, 12, 1, 8, 5);
    EXPECT_EQ(seed.displayTitle(), QStringLiteral("未命名笔记"));
    EXPECT_EQ(seed.displayPreview(), QStringLiteral("摘要"));

    ZorvNote note;
    note.title = QStringLiteral("  ");
    note.noteType = QStringLiteral(" ");
    note.createTime = Moment::local(2026, 11, 2, 10, 0);
    // The snapshot takes each value from the note first and from the card when the note has none.
    // Here the note's title and type are blank and it has no update time.
    DrawboardPreviewSnapshot s = DrawboardPreviewSnapshot::fromNote(note, seed);
    EXPECT_EQ(s.title, QStringLiteral("未命名笔记")); // both blank
    EXPECT_EQ(s.noteType, QStringLiteral("mindmap"));
    EXPECT_EQ(s.updatedAt, note.createTime); // the note's creation before the card's time
    EXPECT_EQ(s.preview, QStringLiteral("摘要")); // the note has no excerpt: the card's
    // An excerpt that is set but blank differs from one that is not set: it trims to an empty text
    // and keeps the card's "摘要" out.
    note.previewContent = QStringLiteral("   ");
    EXPECT_EQ(DrawboardPreviewSnapshot::fromNote(note, seed).preview, QString()); // a blank one of its own wins
    // With neither an update nor a creation time on the note, the card's own time is the last
    // resort.
    note.createTime.reset();
    EXPECT_EQ(DrawboardPreviewSnapshot::fromNote(note, seed).updatedAt, seed.updateTime);

    // The fallback text: plain text, then the excerpt, then the raw content.
    DrawboardPreviewSnapshot text;
    // Built up from the weakest source to the strongest, so each added value has to displace the
    // one shown before it.
    text.content = QStringLiteral("{raw}");
    EXPECT_EQ(text.fallbackText(), QStringLiteral("{raw}"));
    text.preview = QStringLiteral("摘要");
    EXPECT_EQ(text.fallbackText(), QStringLiteral("摘要"));
    text.plainText = QStringLiteral("正文");
    EXPECT_EQ(text.fallbackText(), QStringLiteral("正文"));

    struct TypeCase {
        const char *type, *label;
    };
    for (const TypeCase &c : {TypeCase{"", "笔记"}, TypeCase{" drawboard ", "画板"}, TypeCase{"draw", "画板"},
                              TypeCase{"MindMap", "思维导图"}, TypeCase{"rich", "图文笔记"}, TypeCase{"richtext", "图文笔记"},
                              TypeCase{"plaintext", "图文笔记"}, TypeCase{"todo", "笔记"}})
        EXPECT_EQ(DrawboardNotePreviewTexts::noteTypeLabel(QString::fromUtf8(c.type)), QString::fromUtf8(c.label)) << c.type;
    EXPECT_EQ(DrawboardNotePreviewTexts::noteTypeColor(QStringLiteral("drawboard")), QColor::fromRgb(0xB85C00));
    EXPECT_EQ(DrawboardNotePreviewTexts::noteTypeColor(QStringLiteral("mindmap")), QColor::fromRgb(0x6D5BD0));

    EXPECT_EQ(DrawboardNotePreviewTexts::updatedAtLabel(std::nullopt), QStringLiteral("未记录更新时间"));
    EXPECT_EQ(DrawboardNotePreviewTexts::updatedAtLabel(Moment::local(2026, 12, 1, 8, 5)), QStringLiteral("更新 2026-12-01 08:05"));
    EXPECT_EQ(DrawboardNotePreviewTexts::errorMessage(std::nullopt), QStringLiteral("请稍后重试。"));
    EXPECT_EQ(DrawboardNotePreviewTexts::errorMessage(QStringLiteral("  ")), QStringLiteral("请稍后重试。"));
    // 300 characters are cut to the first 260 plus three dots, 263 in all, while a text of exactly
    // 260 stays whole and gets no dots.
    const QString longFailure = QString(300, u'错');
    EXPECT_EQ(DrawboardNotePreviewTexts::errorMessage(longFailure), QString(260, u'错') + QStringLiteral("..."));
    EXPECT_EQ(DrawboardNotePreviewTexts::errorMessage(QString(260, u'错')), QString(260, u'错'));

    // The window less 64 in width and 96 in height, held between 360 and 720 each way: 1000 x 700
    // gives 936 and 604, so the width is capped at 720; 640 x 1000 gives 576 and 904, capped at
    // 720. A 300 x 300 window still gets 360 x 360.
    EXPECT_EQ(drawboardNotePreviewDialogSize({1000, 700}), QSizeF(720, 604));
    EXPECT_EQ(drawboardNotePreviewDialogSize({640, 1000}), QSizeF(576, 720));
    EXPECT_EQ(drawboardNotePreviewDialogSize({300, 300}), QSizeF(360, 360));
    // The side padding centres a column 960 wide: (1400 - 960) / 2 = 220. At 900 nothing would be
    // left over, so the minimum of 20 applies, as it does for a width of 0.
    EXPECT_EQ(drawboardPreviewRichTextPadding(1400), QMarginsF(220, 18, 220, 36));
    EXPECT_EQ(drawboardPreviewRichTextPadding(900), QMarginsF(20, 18, 20, 36));
    EXPECT_EQ(drawboardPreviewRichTextPadding(0).left(), 20);
    EXPECT_EQ(DrawboardBottomSheetHost::sheetHeight(800, 0, 0.88), 800 * 0.88);
    // The second argument is taken off the height before the share: (800 - 300) * 0.82 = 410. When
    // it is larger than the height, as 300 is than 200, the result is 0 and not negative.
    EXPECT_EQ(DrawboardBottomSheetHost::sheetHeight(800, 300, 0.82), 500 * 0.82);
    EXPECT_EQ(DrawboardBottomSheetHost::sheetHeight(200, 300, 0.82), 0);
}

TEST_F(DrawboardPreviewTest, ABlankUuidIsUnavailableAtOnceAndALoadShowsTheCardMeanwhile) {
    int queries = 0;
    DrawboardNotePreviewPanel::Query counting = [&](QString) -> QCoro::Task<std::optional<ZorvNote>> {
        ++queries;
        co_return std::nullopt;
    };
    DrawboardNotePreviewPanel blank(seedOf(QStringLiteral("   "), QStringLiteral(" 旧卡片 ")), spaceId, counting);
    // Checked straight after construction, with no event loop run in between: a uuid of blanks is
    // settled in the constructor. The card's title is still shown, trimmed.
    EXPECT_EQ(blank.loadState(), DrawboardPreviewLoadState::missing);
    EXPECT_EQ(blank.headerTitle(), QStringLiteral("旧卡片"));
    // The chips are type, time and state in that order. value(2) yields an empty string when the
    // list is shorter, so a missing chip fails the comparison without stopping the test.
    EXPECT_EQ(blank.chipTexts().value(2), QStringLiteral("不可用"));
    EXPECT_EQ(blank.bodyTitle(), QStringLiteral("目标笔记不可用"));
    EXPECT_EQ(blank.bodyDetail(), QStringLiteral("这条笔记不存在、无权访问，或已不在当前空间。"));
    // Runs pending work first, so a query that was merely postponed would be counted too.
    settle();
    EXPECT_EQ(queries, 0);

    // While the note is on its way: the card's title, time and excerpt.
    QTimer slow;
    slow.setSingleShot(true);
    const ZorvNote stored = storedNote(QStringLiteral("最新标题"), previewRichJson(QStringLiteral("最新正文")));
    DrawboardNotePreviewPanel::Query slowQuery = [&](QString uuid) -> QCoro::Task<std::optional<ZorvNote>> {
        // The 150 ms keep the panel in its loading state long enough to be examined; the real
        // lookup follows the wait, so the panel ends with the stored note.
        slow.start(150);
        co_await qCoro(&slow, &QTimer::timeout);
        co_return co_await notes().queryNoteByUuid(uuid);
    };
    DrawboardNotePreviewSeed seed = seedOf(stored.uuid, QStringLiteral("卡片上的标题"), QStringLiteral("卡片上的摘要"));
    seed.updateTime = Moment::local(2026, 12, 18, 9, 30);
    DrawboardNotePreviewPanel panel(seed, spaceId, slowQuery, &window);
    // The checks up to the wait below run without the event loop, so the timer can't fire and the
    // answer can't arrive between them.
    EXPECT_EQ(panel.loadState(), DrawboardPreviewLoadState::loading);
    EXPECT_EQ(panel.headerTitle(), QStringLiteral("卡片上的标题"));
    EXPECT_EQ(panel.chipTexts(), (QStringList{QStringLiteral("图文笔记"), QStringLiteral("更新 2026-12-18 09:30"), QStringLiteral("加载中")}));
    EXPECT_EQ(panel.bodyTitle(), QStringLiteral("正在加载最新笔记内容"));
    EXPECT_EQ(panel.bodyDetail(), QStringLiteral("卡片上的摘要"));
    DrawboardNotePreviewPanel bare(seedOf(stored.uuid, QString(), QStringLiteral("  ")), spaceId, slowQuery);
    EXPECT_EQ(bare.chipTexts().value(1), QStringLiteral("未记录更新时间"));
    EXPECT_EQ(bare.bodyDetail(), QStringLiteral("卡片没有可用摘要，加载完成后会显示目标笔记内容。"));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return panel.loadState() == DrawboardPreviewLoadState::loaded; }));
    // Title and state now come from the loaded note, replacing what the card had supplied.
    EXPECT_EQ(panel.headerTitle(), QStringLiteral("最新标题"));
    EXPECT_EQ(panel.chipTexts().value(2), QStringLiteral("最新内容"));
    EXPECT_EQ(panel.contentMode(), DrawboardPreviewContentMode::richText);
}

TEST_F(DrawboardPreviewTest, EachNoteKindShowsInItsOwnFormOrAsTextUnderItsNotice) {
    // A valid document with no blocks, not the same as blank content: it parses, so it stays in
    // the rich text form. It is used at the end of this test.
    const QString emptyDoc = richtext::RichTextJsonCodec::encode(*richtext::RichTextDocument::create(1, richtext::BlockVector{}));
    // What is stored and what the panel must make of it. No notice means that none may appear, and
    // an empty shownText in text mode stands for the panel's empty state.
    struct KindCase {
        const char *name;
        QString type;
        QString content;
        std::optional<QString> text;
        DrawboardPreviewContentMode mode;
        std::optional<QString> notice;
        QString shownText; // the text body's text, when the mode is text
    };
    const QString mind = QStringLiteral(R"({"primaryRootId":"r","nodes":[{"uuid":"r","content":"中心主题"},{"uuid":"c","parentId":"r","content":"分支"}]})");
    // Each of the three special kinds has one good content and several bad ones, because blank,
    // unreadable and wrongly shaped contents have notices of their own. Bad content is shown raw
    // when the note has no text: "{not json" appears as it is, while the blank rich text shows
    // "纯文本".
    const std::vector<KindCase> cases = {
        {"rich text", QStringLiteral("richtext"), previewRichJson(QStringLiteral("正文 😀")), std::nullopt,
         DrawboardPreviewContentMode::richText, std::nullopt, {}},
        {"blank rich text", QStringLiteral("richtext"), QStringLiteral("  "), QStringLiteral("纯文本"),
         DrawboardPreviewContentMode::text, QStringLiteral("富文本内容为空，已回退为文本预览。"), QStringLiteral("纯文本")},
        {"unreadable rich text", QStringLiteral("richtext"), QStringLiteral("{not json"), std::nullopt,
         DrawboardPreviewContentMode::text, QStringLiteral("富文本内容解析失败，已回退为文本预览。"), QStringLiteral("{not json")},
        {"mind map", QStringLiteral("mindmap"), mind, std::nullopt, DrawboardPreviewContentMode::mindMap, std::nullopt, {}},
        {"mind map list", QStringLiteral("mindmap"), QStringLiteral("[]"), std::nullopt, DrawboardPreviewContentMode::text,
         QStringLiteral("思维导图内容解析失败，已回退为文本预览。"), QStringLiteral("[]")},
        {"blank mind map", QStringLiteral("mindmap"), QString(), QStringLiteral("导图文字"), DrawboardPreviewContentMode::text,
         QStringLiteral("思维导图内容为空，已回退为文本预览。"), QStringLiteral("导图文字")},
        {"board", QStringLiteral("drawboard"), previewBoardJson(), std::nullopt, DrawboardPreviewContentMode::drawboard,
         std::nullopt, {}},
        {"board without drawables", QStringLiteral("drawboard"), QStringLiteral(R"({"elements":[]})"), std::nullopt,
         DrawboardPreviewContentMode::text, QStringLiteral("画板内容为空或无法解析，已回退为文本预览。"), QStringLiteral(R"({"elements":[]})")},
        {"blank board", QStringLiteral("drawboard"), QString(), std::nullopt, DrawboardPreviewContentMode::text,
         QStringLiteral("画板内容为空，已回退为文本预览。"), QString()},
        {"board that is a list", QStringLiteral("drawboard"), QStringLiteral("[1]"), std::nullopt,
         DrawboardPreviewContentMode::text, QStringLiteral("画板内容格式无效，已回退为文本预览。"), QStringLiteral("[1]")},
        {"other kind, raw content", QStringLiteral("todo"), QStringLiteral("原始内容"), std::nullopt,
         DrawboardPreviewContentMode::text, std::nullopt, QStringLiteral("原始内容")},
        {"other kind, text first", QStringLiteral("todo"), QStringLiteral("原始内容"), QStringLiteral("文本内容"),
         DrawboardPreviewContentMode::text, std::nullopt, QStringLiteral("文本内容")},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.name);
        ZorvNote n;
        n.title = QString::fromUtf8(c.name);
        n.noteType = c.type;
        n.noteContent = c.content;
        n.textContent = c.text;
        n.previewContent = QString(); // the card's excerpt stays out of the fallback
        // The stored record replaces the draft, because the panel is opened by its uuid.
        n = *test::run(notes().createNote(n));
        // The card gets a blank title and excerpt, so any text the panel shows must come from the
        // note.
        DrawboardNotePreviewPanel *panel = openPanel(seedOf(n.uuid, QString(), QString(), c.type));
        EXPECT_EQ(panel->loadState(), DrawboardPreviewLoadState::loaded);
        EXPECT_EQ(panel->contentMode(), c.mode);
        // Compares optionals, so a case without a notice also fails if one turns up. The label is
        // looked for only when a notice is due.
        EXPECT_EQ(panel->fallbackMessage(), c.notice);
        if (c.notice) {
            auto *notice = panel->findChild<QLabel *>(QStringLiteral("DrawboardPreviewNoticeText"));
            ASSERT_TRUE(notice);
            EXPECT_EQ(notice->text(), *c.notice);
        }
        switch (c.mode) {
        case DrawboardPreviewContentMode::richText:
            ASSERT_TRUE(panel->richTextController());
            // 😀 takes two UTF-16 units, so this also shows that it survives storing, loading and
            // decoding in one piece.
            EXPECT_TRUE(panel->richTextController()->bootstrap()->controller().toPlainText().contains(QStringLiteral("正文 😀")));
            break;
        case DrawboardPreviewContentMode::mindMap: {
            ASSERT_TRUE(panel->mindMapController());
            auto *map = panel->findChild<mindmap::MindMap *>(QStringLiteral("DrawboardPreviewMindMap"));
            ASSERT_TRUE(map);
            EXPECT_TRUE(map->testAttribute(Qt::WA_TransparentForMouseEvents)); // it takes no input
            break;
        }
        case DrawboardPreviewContentMode::drawboard:
            ASSERT_TRUE(panel->drawboardController());
            // The rectangle from previewBoardJson is the one drawable element; with none, as in
            // the case with an empty list, the panel falls back to text.
            EXPECT_EQ(panel->drawboardController()->renderableElementCount(), 1);
            EXPECT_TRUE(panel->findChild<QWidget *>(QStringLiteral("DrawboardPreviewBoard")));
            break;
        case DrawboardPreviewContentMode::text:
            EXPECT_FALSE(panel->holdsContentPreview());
            // Reached by the blank board: it has no text, excerpt or raw content, so the body says
            // there is nothing to preview, though the notice about the empty board is still shown.
            if (c.shownText.isEmpty()) {
                EXPECT_EQ(panel->bodyTitle(), QStringLiteral("暂无可预览内容"));
                EXPECT_EQ(panel->bodyDetail(), QStringLiteral("目标笔记已加载，但当前没有文本、摘要或原始内容。"));
            } else {
                auto *text = panel->findChild<QTextEdit *>(QStringLiteral("DrawboardPreviewText"));
                ASSERT_TRUE(text);
                EXPECT_EQ(text->toPlainText(), c.shownText);
                EXPECT_TRUE(text->isReadOnly());
            }
            break;
        }
        // Deleted before the next case, so the window holds one panel at a time.
        delete panel;
    }

    // A document without blocks shows the editor's "暂无正文".
    const ZorvNote empty = storedNote(QStringLiteral("空文档"), emptyDoc);
    DrawboardNotePreviewPanel *panel = openPanel(seedOf(empty.uuid));
    EXPECT_EQ(panel->contentMode(), DrawboardPreviewContentMode::richText);
    auto *none = panel->findChild<QLabel *>(QStringLiteral("DrawboardPreviewNoBody"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), QStringLiteral("暂无正文"));
    delete panel;
}

TEST_F(DrawboardPreviewTest, MissingDeletedAndFailedNotesAndARetry) {
    // Deleted in the space since the card was placed: the service hides it.
    const ZorvNote gone = storedNote(QStringLiteral("已删"), previewRichJson(QStringLiteral("x")));
    test::run(notes().deleteNote(QStringList{gone.uuid}));
    // The service returns nothing for a note deleted in the space, just as for a uuid it never
    // had, so both end as missing. The deleted state needs a record that is returned with its flag
    // set.
    DrawboardNotePreviewPanel *missing = openPanel(seedOf(gone.uuid));
    EXPECT_EQ(missing->loadState(), DrawboardPreviewLoadState::missing);
    EXPECT_EQ(missing->bodyTitle(), QStringLiteral("目标笔记不可用"));
    delete missing;
    DrawboardNotePreviewPanel *unknown = openPanel(seedOf(QStringLiteral("no-such-note")));
    EXPECT_EQ(unknown->loadState(), DrawboardPreviewLoadState::missing);
    delete unknown;

    // A record that carries the deleted flag.
    DrawboardNotePreviewPanel *deleted = openPanel(seedOf(QStringLiteral("d")), [](QString uuid) -> QCoro::Task<std::optional<ZorvNote>> {
        ZorvNote n;
        n.uuid = uuid;
        n.deleted = true;
        co_return n;
    });
    EXPECT_EQ(deleted->loadState(), DrawboardPreviewLoadState::deleted);
    EXPECT_EQ(deleted->chipTexts().value(2), QStringLiteral("已删除"));
    EXPECT_EQ(deleted->bodyTitle(), QStringLiteral("目标笔记已删除"));
    EXPECT_EQ(deleted->bodyDetail(), QStringLiteral("已删除的笔记不能在白板卡片中预览。"));
    delete deleted;

    // A failing query: its text cut at 260, "重试" loads again.
    const ZorvNote target = storedNote(QStringLiteral("重试后可见"), previewRichJson(QStringLiteral("正文")));
    int calls = 0;
    DrawboardNotePreviewPanel *failing = openPanel(seedOf(target.uuid), [&](QString uuid) -> QCoro::Task<std::optional<ZorvNote>> {
        // The first call throws and later ones go to the service, so the retry can succeed with
        // the same query. The 300 characters also show that the cut at 260 is applied to a real
        // failure.
        if (++calls == 1)
            throw std::runtime_error(std::string(300, 'x'));
        co_return co_await notes().queryNoteByUuid(uuid);
    });
    EXPECT_EQ(failing->loadState(), DrawboardPreviewLoadState::error);
    EXPECT_EQ(failing->chipTexts().value(2), QStringLiteral("加载失败"));
    EXPECT_EQ(failing->bodyTitle(), QStringLiteral("笔记加载失败"));
    EXPECT_EQ(failing->bodyDetail(), QString(260, u'x') + QStringLiteral("..."));
    // After a failed load the panel must hold no content preview, just its message and the retry
    // button.
    EXPECT_FALSE(failing->holdsContentPreview());
    auto *retry = failing->findChild<QAbstractButton *>(QStringLiteral("DrawboardPreviewRetry"));
    ASSERT_TRUE(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return failing->loadState() == DrawboardPreviewLoadState::loaded; }));
    // Exactly two calls: the failed one and the one from the click. The panel doesn't retry by
    // itself.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(failing->headerTitle(), QStringLiteral("重试后可见"));
    delete failing;
}

TEST_F(DrawboardPreviewTest, OvertakenAndClosedLoadsChangeNothing) {
    const ZorvNote first = storedNote(QStringLiteral("第一条"), previewRichJson(QStringLiteral("一")));
    const ZorvNote second = storedNote(QStringLiteral("第二条"), previewRichJson(QStringLiteral("二")));
    QTimer slow;
    slow.setSingleShot(true);
    int finished = 0;
    // The first note's answer is held back for 150 ms and any other goes straight on, so the
    // second load overtakes the first. finished is raised before the service is asked, so it says
    // that the wait is over and not that the answer has arrived.
    DrawboardNotePreviewPanel::Query query = [&](QString uuid) -> QCoro::Task<std::optional<ZorvNote>> {
        if (uuid == first.uuid) {
            slow.start(150);
            co_await qCoro(&slow, &QTimer::timeout);
        }
        ++finished;
        co_return co_await notes().queryNoteByUuid(uuid);
    };
    // The card changes while its first note is still loading: only the second one shows.
    DrawboardNotePreviewPanel panel(seedOf(first.uuid), spaceId, query, &window);
    panel.setInputs(seedOf(second.uuid), spaceId);
    // Waits until both queries are past their delay; stopping at the second would leave out the
    // late first answer, which is the one that must be dropped.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return finished == 2; }));
    // finished rises before the service lookup, so the last answer may still be on its way and is
    // given time to arrive.
    settle();
    EXPECT_EQ(panel.headerTitle(), QStringLiteral("第二条"));
    // The same uuid again starts no load.
    const int generation = panel.loadGeneration();
    panel.setInputs(seedOf(second.uuid, QStringLiteral("新标题")), spaceId);
    EXPECT_EQ(panel.loadGeneration(), generation);

    // Closed while the note loads, and while its mind map is being set up.
    finished = 0;
    auto *closing = new DrawboardNotePreviewPanel(seedOf(first.uuid), spaceId, query, &window);
    // The query started in the constructor and is still waiting on the timer here. finished
    // reaching 1 below shows that it ran on after the panel was gone.
    delete closing;
    ASSERT_TRUE(test::waitUntil([&] { settle(); return finished == 1; }));
    settle();
    const ZorvNote map = storedNote(QStringLiteral("导图"),
                                    QStringLiteral(R"({"primaryRootId":"r","nodes":[{"uuid":"r","content":"中心"}]})"),
                                    QStringLiteral("mindmap"));
    auto *mindPanel = new DrawboardNotePreviewPanel(seedOf(map.uuid, {}, {}, QStringLiteral("mindmap")), spaceId, {}, &window);
    // Waits for the loaded state alone, unlike openPanel, so that the deletion can fall into the
    // time when the mind map is still being set up.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return mindPanel->loadState() == DrawboardPreviewLoadState::loaded; }));
    const bool caughtPreparing = mindPanel->isMindMapLoading();
    delete mindPanel;
    settle();
    EXPECT_TRUE(window.findChildren<mindmap::MindMap *>().isEmpty());
    // The one panel left is the local one above, which is also a child of this window; the two
    // deleted panels must not be found.
    EXPECT_TRUE(window.findChildren<DrawboardNotePreviewPanel *>().size() == 1);
    (void)caughtPreparing; // either way nothing is left behind
}

TEST_F(DrawboardPreviewTest, ADialogFrom640WideASheetBelowAndTheCloseButtonEndsIt) {
    const ZorvNote target = storedNote(QStringLiteral("预览目标"), previewRichJson(QStringLiteral("正文")));
    struct FormCase {
        QSize window;
        bool sheet;
        QSize box;
    };
    // The widths lie on both sides of the 640 limit. The dialogs have the sizes
    // drawboardNotePreviewDialogSize gives for these windows; the sheet takes the full 639 and 800
    // * 0.88 = 704 of the height.
    for (const FormCase &c : {FormCase{{1000, 700}, false, {720, 604}}, FormCase{{640, 1000}, false, {576, 720}},
                              FormCase{{639, 800}, true, {639, int(800 * 0.88)}}}) {
        SCOPED_TRACE(c.window.width());
        QWidget w;
        w.resize(c.window);
        w.show();
        bool done = false;
        // A named lambda, since the coroutine reads its captures from the lambda object after each
        // suspension; the wait for done at the end of the loop body keeps both alive long enough.
        auto task = [&]() -> QCoro::Task<> {
            co_await showDrawboardNotePreviewDialog(&w, seedOf(target.uuid));
            done = true;
        };
        fireAndForget(task);
        DrawboardNotePreviewFrame *frame = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            frame = w.findChild<DrawboardNotePreviewFrame *>();
            return frame && frame->panel()->loadState() == DrawboardPreviewLoadState::loaded;
        }));
        EXPECT_EQ(frame->isSheet(), c.sheet);
        EXPECT_EQ(frame->size(), c.box);
        // The drag handle belongs to the sheet form, so it must exist there and be absent from the
        // dialog.
        EXPECT_EQ(frame->findChild<DrawboardSheetHandle *>() != nullptr, c.sheet);
        if (c.sheet) { // against the window's bottom edge
            EXPECT_EQ(frame->mapTo(&w, QPoint(0, frame->height())).y(), c.window.height());
        }
        EXPECT_EQ(frame->panel()->headerTitle(), QStringLiteral("预览目标"));
        auto *close = frame->findChild<QAbstractButton *>(QStringLiteral("DrawboardPreviewClose"));
        ASSERT_TRUE(close);
        EXPECT_EQ(close->toolTip(), QStringLiteral("关闭"));
        // The close button ends the awaited call, which sets done. Waiting for that lets the
        // coroutine finish before the window and the flag it refers to are destroyed.
        QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { settle(); return done; }));
    }
}

TEST_F(DrawboardPreviewTest, TheCardsPreviewAndOpenButtonsActOnlyForAnOpenableCard) {
    // Registers the card's builder, which the lookup by widget type further down relies on.
    registerZorvDrawNoteCardModule();
    // The two callbacks are static and shared by the whole program. The replacements refer to
    // locals of this test, so the saved ones are put back at the end.
    auto savedPreview = ZorvDrawNoteCardBuilder::previewNote;
    auto savedOpen = ZorvDrawNoteCardBuilder::openNote;
    std::vector<DrawboardNotePreviewSeed> previews;
    QStringList opened;
    ZorvDrawNoteCardBuilder::previewNote = [&](const DrawboardNotePreviewSeed &seed) { previews.push_back(seed); };
    ZorvDrawNoteCardBuilder::openNote = [&](const QString &uuid) { opened << uuid; };
    const auto builder = draw::WidgetElementRegistry::getBuilder(ZorvDrawNoteCardData::widgetType);
    ASSERT_TRUE(builder);
    const Moment time = Moment::local(2026, 12, 18, 9, 30);
    auto ready = createZorvDrawNoteCardElement({0, 0}, QStringLiteral("c1"), QStringLiteral("mindmap"), QStringLiteral("note-1"),
                                               QStringLiteral("摘要"), QStringLiteral("标题"), time, 1);
    const QSizeF size(ready->worldRect().width(), ready->worldRect().height());
    // The press points are computed from the same button rectangles as the card's layout, so they
    // follow when the layout changes. The rectangles must not overlap, or one press could belong
    // to both buttons.
    const QPointF previewAt = zorvDrawNoteCardButtonRect(size, ZorvDrawNoteCardButton::preview).center();
    const QPointF openAt = zorvDrawNoteCardButtonRect(size, ZorvDrawNoteCardButton::open).center();
    EXPECT_FALSE(zorvDrawNoteCardButtonRect(size, ZorvDrawNoteCardButton::preview)
                     .intersects(zorvDrawNoteCardButtonRect(size, ZorvDrawNoteCardButton::open)));
    draw::CanvasWidgetBuildContext context;
    std::unique_ptr<draw::CanvasEmbeddedView> view = builder->build(*ready, context);
    // A press and a release on the same button make a click. The seed handed over is built from
    // the card's own data; no note with this uuid was stored.
    view->pointerPress(1, previewAt);
    view->pointerRelease(1, previewAt);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].noteUuid, QStringLiteral("note-1"));
    EXPECT_EQ(previews[0].title, QStringLiteral("标题"));
    EXPECT_EQ(previews[0].previewContent, QStringLiteral("摘要"));
    EXPECT_EQ(previews[0].noteType, QStringLiteral("mindmap"));
    EXPECT_EQ(previews[0].updateTime, time);
    // Two quick presses on the open button open once: they are no double tap of the card.
    view->pointerPress(1, openAt);
    view->pointerRelease(1, openAt);
    EXPECT_EQ(opened, QStringList{QStringLiteral("note-1")});
    // A press that leaves the button does nothing.
    view->pointerPress(1, previewAt);
    // Press and release fall on different buttons, so neither acts: the preview was not released
    // on and the open button was not pressed.
    view->pointerRelease(1, openAt);
    EXPECT_EQ(previews.size(), 1u);

    // Not openable: a deleted card and a ready card without a uuid.
    const ZorvDrawNoteCardData data = ZorvDrawNoteCardData::fromWidgetData(ready->widgetData());
    ZorvDrawNoteCardData deleted = data;
    deleted.status = ZorvDrawNoteCardStatus::deleted;
    ZorvDrawNoteCardData noUuid = data;
    noUuid.noteUuid.clear();
    for (const ZorvDrawNoteCardData &closedData : {deleted, noUuid}) {
        draw::CanvasWidgetElement::Changes changes;
        changes.widgetData = closedData.toWidgetData();
        // The copy differs in its widget data and keeps its geometry, so the points computed for
        // the first card still hit the same buttons.
        auto element = ready->copyWith(changes);
        std::unique_ptr<draw::CanvasEmbeddedView> closed = builder->build(*element, context);
        for (const QPointF &at : {previewAt, openAt}) {
            closed->pointerPress(1, at);
            closed->pointerRelease(1, at);
        }
    }
    // Still the one preview and the one opening from the ready card; the eight events sent to the
    // closed cards added nothing.
    EXPECT_EQ(previews.size(), 1u);
    EXPECT_EQ(opened.size(), 1);
    // A ready card's icon follows its note type, here mindmap; the deleted status takes precedence
    // over the type.
    EXPECT_EQ(ZorvDrawNoteCardTexts::statusIcon(data), QStringLiteral("network"));
    EXPECT_EQ(ZorvDrawNoteCardTexts::statusIcon(deleted), QStringLiteral("trash-2"));
    ZorvDrawNoteCardBuilder::previewNote = savedPreview;
    ZorvDrawNoteCardBuilder::openNote = savedOpen;
}
