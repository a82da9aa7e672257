// Note cards over a real space: each kind's face, the edit-event paths that keep a
// card current, tags, the menu entries per kind, deleting only after confirmation,
// the note info with its size and UUID copy, and the picture thumbnail's sources.
#include "note_list_fixture.h"

#include "core/config/config_service.h"
#include "core/event/data_change_notifier.h"
#include "features/files/service/file/zorvline_path_utils.h"
#include "core/space/space_util.h"
#include "features/note/ui/card/desktop_note_colors.h"
#include "features/note/desktop/card/note_card.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/desktop/card/note_card_menu.h"
#include "features/note/desktop/card/note_card_slots.h"
#include "features/note/desktop/card/note_image_widget.h"
#include "features/links_tags/service/tag_service.h"
#include "parts/tags/tag_popup_controller.h"
#include "parts/tags/tag_popup_widget.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "zorv_ui/custom_menu_anchor.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_shared/json.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "parts/editor/widget/image_card.h"
#include "zorv_editor/zorv_assets_file_manager.h"

#include <QBuffer>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>

using namespace zorv;
using namespace zorv::notelisttest;

namespace {

// One card and its controller are alive at a time, on a window shared by the whole test. Each
// mount replaces the pair, so a pointer taken from an earlier card (a thumbnail, a button, the tag
// picker's controller) must not be used after the next mount.
class NoteCardTest : public NoteListTest {
protected:
    void TearDown() override {
        // The card was built on the controller's pointer, so the card goes first; the other order
        // would leave it holding a deleted controller for a moment. Both are null in tests that
        // never mount, and deleting null does nothing.
        delete card;
        delete controller;
        // The override is static and may hold a lambda that refers to a test's local variables. It
        // is cleared here and not at the end of that test, because a failed ASSERT returns early
        // and TearDown still runs.
        NoteImageController::setAssetPathForTests({});
        NoteListTest::TearDown();
    }
    // Shows the note in a fresh card and lets events run for 120 ms before returning it. Without a
    // search word the card has its ordinary face; any value, even an empty one, is passed on as a
    // search. Edit the note before mounting, or go through controller->note afterwards.
    NoteCard *mount(const ZorvNote &note, std::optional<QString> search = std::nullopt, bool selected = false) {
        delete card;
        delete controller;
        controller = new NoteCardController(note);
        // The callback only counts, so a test can tell a click on the card from a click on one of
        // its buttons.
        card = new NoteCard(controller, search, [this] { ++taps; }, selected, &win.window);
        card->setGeometry(0, 0, 300, 400);
        card->show();
        settle(120ms);
        return card;
    }
    // The note as the store has it now, not the controller's copy. The row must exist: the
    // optional is dereferenced unchecked.
    ZorvNote stored(const QString &uuid) { return *test::run(notes->queryNoteByUuid(uuid)); }
    // Flattens one menu level to its labels, with a dash for a divider, so that one list
    // comparison covers wording, order and the divider's place. Submenus are compared by passing
    // an entry's children.
    QStringList menuLabels(const QList<NoteCardMenuEntry> &entries) {
        QStringList out;
        for (const NoteCardMenuEntry &e : entries)
            out << (e.divider ? QStringLiteral("—") : e.label);
        return out;
    }
    // The first entry with this label, or null. The pointer leads into the list passed in, so that
    // list has to be kept in a variable while the entry is used; a temporary list would leave it
    // dangling.
    const NoteCardMenuEntry *entry(const QList<NoteCardMenuEntry> &entries, const QString &label) {
        for (const NoteCardMenuEntry &e : entries)
            if (e.label == label)
                return &e;
        return nullptr;
    }

    kit_test::KitWindow win{QSize(900, 700)};
    NoteCardController *controller = nullptr;
    NoteCard *card = nullptr;
    int taps = 0;
};

// A rich-text document with one picture and one video block.
QString noteCardMediaContent(const QString &imageUuid) {
    // The image block gets the given id in place of %1; the video block has a fixed id for which
    // these tests create no asset.
    return QStringLiteral(R"([{"type":"image","assetId":"%1"},)"
                          R"({"type":"video","id":"b2","assetId":"11111111-2222-3333-4444-555555555555"}])")
        .arg(imageUuid);
}

} // namespace

TEST_F(NoteCardTest, EachKindShowsItsFace) {
    struct Case {
        const char *name;
        // Empty for a note created without a kind; its footer still carries the rich-text label.
        QString type;
        std::optional<QString> search;
        bool previewWidget;    // a fixed-height preview box
        int previewHeight;     // when it is one
        bool previewText;      // the two-line text
        bool highlight;        // the keyword in the text
        QString typeLabel;
    };
    // Searching changes each kind differently: rich text swaps its two-line text for the
    // highlighted passage, a mind map keeps its preview and grows it from 120 to 180, and a
    // drawboard gives its preview up for the highlight.
    const std::vector<Case> cases = {
        {"rich text", QString(), std::nullopt, false, 0, true, false, QStringLiteral("图文笔记")},
        {"rich text searched", QStringLiteral("richtext"), QStringLiteral("needle"), false, 0, false, true,
         QStringLiteral("图文笔记")},
        {"mind map", QStringLiteral("mindmap"), std::nullopt, true, 120, false, false, QStringLiteral("思维导图")},
        {"mind map searched", QStringLiteral("mindmap"), QStringLiteral("needle"), true, 180, false, false,
         QStringLiteral("思维导图")},
        {"drawboard", QStringLiteral("drawboard"), std::nullopt, true, 120, false, false, QStringLiteral("画板")},
        {"drawboard searched", QStringLiteral("drawboard"), QStringLiteral("needle"), false, 0, false, true,
         QStringLiteral("画板")},
    };
    for (const Case &k : cases) {
        // A title of blanks only is shown as the unnamed-note text. The tag string is split at
        // commas, trimmed, and rid of empty and repeated names: "a, b,a,,#c" becomes a, b, #c. The
        // chips then put a # before the names that lack one.
        ZorvNote n = createNote(QStringLiteral("   "), Moment::local(2024, 5, 1, 9, 7), QStringLiteral("a, b,a,,#c"),
                                k.type);
        // The keyword starts at index 32 (31 digits and a space). With 20 characters kept before
        // it the passage begins at index 12, so the start is cut off and the highlighted text has
        // to open with dots.
        n.textContent = QStringLiteral("0123456789012345678901234567890 needle and more");
        n.previewContent = QStringLiteral("line one\n\nline two\nline three");
        n.updateTime.reset(); // the creation time stands in
        mount(n, k.search);
        EXPECT_EQ(card->titleText(), QStringLiteral("未命名笔记")) << k.name;
        EXPECT_EQ(card->isSearchMode(), k.search.has_value()) << k.name;
        EXPECT_EQ(card->tagButton() != nullptr, !k.search.has_value()) << k.name;
        QWidget *preview = card->previewWidget();
        if (k.previewWidget) {
            ASSERT_NE(preview, nullptr) << k.name;
            EXPECT_EQ(preview->height(), k.previewHeight) << k.name;
        } else if (k.previewText) {
            auto *text = qobject_cast<DesktopText *>(preview);
            ASSERT_NE(text, nullptr) << k.name;
            // The empty line is dropped and the rest is joined with U+2028, which breaks the line
            // without starting a new paragraph. All three lines stay in the text; the limit of two
            // applies only to what is displayed.
            EXPECT_EQ(text->text(), QStringLiteral("line one\u2028line two\u2028line three")) << k.name;
            EXPECT_EQ(text->maxLines(), 2) << k.name;
        } else {
            EXPECT_EQ(preview, nullptr) << k.name;
        }
        EXPECT_EQ(card->highlightWidget() != nullptr, k.highlight) << k.name;
        // A searched drawboard has a highlight too, but the leading dots are checked for rich text
        // only.
        if (auto *h = qobject_cast<DesktopText *>(card->highlightWidget()); h && k.type == QStringLiteral("richtext")) {
            EXPECT_TRUE(h->text().startsWith(QStringLiteral("..."))) << k.name; // 20 characters before the hit
        }
        EXPECT_EQ(card->chipTexts(), (QStringList{"#a", "#b", "#c"})) << k.name;
        // Date and time parts are printed without padding: 09:07 on 1 May reads "2024-5-1 9:7".
        EXPECT_EQ(card->footerDateText(), QStringLiteral("2024-5-1 9:7")) << k.name;
        EXPECT_EQ(card->footerTypeText(), k.typeLabel) << k.name;
        EXPECT_EQ(controller->tags(), (QStringList{"a", "b", "#c"})) << k.name;
        EXPECT_EQ(controller->previewTitle(), QStringLiteral("   ")) << k.name; // passed unchanged
    }
}

TEST_F(NoteCardTest, FooterDateTitleFallbackAndVideoHeights) {
    ZorvNote n;
    // Never stored and without any time, so neither the update time nor the creation time can fill
    // the footer.
    n.uuid = QStringLiteral("no-times");
    n.title = QString();
    mount(n);
    EXPECT_EQ(card->footerDateText(), QString());
    EXPECT_EQ(card->footerTypeText(), QStringLiteral("图文笔记"));
    // An empty title falls back to the kind's label here, while the title of blanks in the test
    // before is passed through as it is.
    EXPECT_EQ(controller->previewTitle(), QStringLiteral("图文笔记"));
    // Width, ratio, expected height. A ratio divides the width: 300 at 2.0 gives 150. The result
    // is held to 168, so 600 at 1.0 does not become 600 tall. A negative ratio is not used for the
    // division and gives 168 as well.
    const std::vector<std::tuple<double, std::optional<double>, double>> videos = {
        {320, std::nullopt, 168}, {160, std::nullopt, 112}, {300, 2.0, 150}, {300, -1.0, 168}, {600, 1.0, 168}};
    for (const auto &[width, ratio, height] : videos)
        EXPECT_DOUBLE_EQ(NoteCard::videoHeight(width, ratio), height) << width;
    EXPECT_EQ(NoteCard::chipText(QStringLiteral("#x")), QStringLiteral("#x"));
    EXPECT_EQ(NoteCard::chipText(QStringLiteral("x")), QStringLiteral("#x"));
}

TEST_F(NoteCardTest, PicturesAndTheFirstVideoOfRichTextOnly) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The asset service takes bytes, so the picture is encoded to PNG in memory. The buffer has to
    // be open for writing before the image is saved into it.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    ZorvWebAssetsFileManager assets(spaceId);
    const std::optional<editor::ZorvAssetsFile> asset = test::run(assets.createFile(QStringLiteral("图.png"), png));
    ASSERT_TRUE(asset.has_value());
    const QString image = asset->uuid;
    // All three kinds get the very same content with its image and video blocks, so a difference
    // on the card can come only from the note's kind.
    for (const QString &type : {QStringLiteral("richtext"), QStringLiteral("mindmap"), QStringLiteral("drawboard")}) {
        ZorvNote n = createNote(QStringLiteral("media"), std::nullopt, QString(), type, noteCardMediaContent(image));
        mount(n);
        const bool rich = type == QStringLiteral("richtext");
        // The list holds the image block's id alone; the video's id does not get into it.
        EXPECT_EQ(controller->imageUuids, rich ? QStringList{image} : QStringList()) << type.toStdString();
        EXPECT_EQ(card->imageRow() != nullptr, rich) << type.toStdString();
        EXPECT_EQ(card->videoPreview() != nullptr, rich) << type.toStdString();
        if (rich) {
            EXPECT_EQ(card->imageRow()->height(), 88);
            // The thumbnail loads after the card is shown, so the row can exist before its picture
            // does. The wait decides nothing by itself: the checks after it do, and they look the
            // thumbnail up again.
            waitFor([&] {
                auto *thumb = card->imageRow()->findChild<ImageCard *>();
                return thumb && thumb->shown() == ImageCardContent::file;
            });
            auto *thumb = card->imageRow()->findChild<ImageCard *>();
            ASSERT_NE(thumb, nullptr);
            EXPECT_EQ(thumb->shown(), ImageCardContent::file);
            EXPECT_FALSE(thumb->picture().isNull());
            // The picture is on the card's face once the card has painted it.
            QColor seen;
            waitFor([&] {
                const QImage face = card->grab().toImage();
                // mapTo answers in logical pixels, while the grabbed image is in device pixels. At
                // a ratio of 2 the logical centre (50, 40) has to be read at (100, 80); without
                // the factor the sample would miss the thumbnail's centre on a scaled screen.
                const QPoint centre = thumb->mapTo(card, thumb->rect().center()) * face.devicePixelRatio();
                seen = face.pixelColor(centre);
                // Both bounds are needed: a white background also has a blue value above 200, and
                // only the low red tells the picture from it.
                return seen.blue() > 200 && seen.red() < 60;
            });
            EXPECT_GT(seen.blue(), 200) << seen.name().toStdString();
            EXPECT_LT(seen.red(), 60) << seen.name().toStdString();
            // This mount deletes the card that thumb belongs to, so thumb must not be touched from
            // here on.
            mount(n, QStringLiteral("media")); // search mode: pictures stay, the video goes
            EXPECT_NE(card->imageRow(), nullptr);
            EXPECT_EQ(card->videoPreview(), nullptr);
        }
    }
}

// A list row carries no content, only its picture list: names joined by "," or a JSON array of
// names and picture blocks, each picture once, the names first.
TEST_F(NoteCardTest, AListRowShowsItsPictureList) {
    // Names are trimmed, and entries that are neither a name nor a picture block (1, {}, null) are
    // skipped. Text that opens like an array but does not parse gives an empty list; it is not
    // taken for a picture named "[broken".
    const std::vector<std::pair<QString, QStringList>> cases = {
        {QStringLiteral(" a, b,,a "), {"a", "b"}},
        {QStringLiteral(R"(["a", " b ", "a", ""])"), {"a", "b"}},
        {QStringLiteral(R"([{"type":"image","assetId":"p1"}, "a", {"type":"image","assetId":"p2"}])"),
         {"a", "p1", "p2"}},
        {QStringLiteral(R"(["p1", {"type":"image","assetId":"p1"}])"), {"p1"}},
        {QStringLiteral(R"([1, {}, null])"), {}},
        {QStringLiteral("[broken"), {}},
        {QString(), {}},
    };
    for (const auto &[images, expected] : cases) {
        ZorvNote row;
        row.uuid = QStringLiteral("row-not-stored"); // nothing stored replaces the row's list
        row.noteType = QStringLiteral("richtext");
        row.images = images;
        // No card is mounted, so the refresh is run by hand and awaited; the list can be checked
        // right after it, with no waiting.
        NoteCardController c(row);
        test::run(c.refresh());
        EXPECT_EQ(c.imageUuids, expected) << images.toStdString();
    }
}

TEST_F(NoteCardTest, EditEventsKeepTheCardCurrent) {
    ZorvNote n = createNote(QStringLiteral("stored"), Moment::local(2024, 1, 1), QStringLiteral("s"));
    mount(n);
    EditServiceImpl &edits = EditServiceImpl::getInstance(spaceId);
    // The key under which the cases below place an editor's copy of the note for the reload to
    // find.
    const QString cacheKey = QStringLiteral("note.cache.") + n.uuid;
    auto titleNow = [&] { return controller->note->title.value_or(QString()); };
    // A copy of whatever the card shows at the time of the call, with another title, tags and
    // update time. The id stays the same, so the copy still belongs to this note.
    auto snapshot = [&](const QString &title, std::optional<Moment> updated) {
        ZorvNote s = *controller->note;
        s.title = title;
        s.tags = QStringLiteral("x,y");
        s.updateTime = updated;
        return s;
    };
    // Stored behind the card's back (in the store itself: the note service would announce it),
    // so that a store read shows.
    ZorvNote changed = stored(n.uuid);
    changed.title = QStringLiteral("in the store");
    test::run(LocalZorvNoteService::getInstance(test::run(SpaceUtil::getDatabasePath(spaceId))).updateNote(changed));
    // Read back after the write, then given to the card as well, so that the copies made 60
    // seconds earlier or later are older or newer than both the stored row and the card.
    const Moment cardTime = *stored(n.uuid).updateTime;
    controller->note->updateTime = cardTime;

    struct Case {
        const char *what;
        std::function<void()> fire;
        QString title;
    };
    // The cases run in this order on one card and build on each other: the store already holds
    // another title, and a copy written to the cache stays there until a later case overwrites it.
    // Moving a case can change what the next one starts from.
    const std::vector<Case> cases = {
        {"another note's event", [&] { test::run(edits.notifyNoteUpdated(QStringLiteral("other"), Json{{"refresh", true}})); },
         QStringLiteral("stored")},
        {"the note in the event", [&] {
             // The event carries the whole note, so its title is shown although the store says
             // otherwise. Its time equals the card's: a copy need not be newer to be accepted this
             // way.
             const Json extra{{"note", snapshot(QStringLiteral("from the editor"), cardTime).toJson()}};
             test::run(edits.notifyNoteUpdated(n.uuid, extra));
         }, QStringLiteral("from the editor")},
        {"an older editor copy is passed over for the store", [&] {
             // This event has no note in it and only asks for a reload. The cached copy is 60
             // seconds behind the stored row, so the stored title is shown.
             configService().writeConfig<QString>(
                 cacheKey, QString::fromStdString(snapshot(QStringLiteral("old copy"), cardTime.addSeconds(-60)).toJson().dump()));
             test::run(edits.notifyNoteUpdated(n.uuid, Json{{"refresh", true}}));
         }, QStringLiteral("in the store")},
        {"a newer editor copy counts", [&] {
             // The same reload with a cached copy 60 seconds ahead of the stored row: now the
             // cached title is shown, as it may hold edits not yet saved.
             configService().writeConfig<QString>(
                 cacheKey, QString::fromStdString(snapshot(QStringLiteral("new copy"), cardTime.addSeconds(60)).toJson().dump()));
             test::run(edits.notifyNoteUpdated(n.uuid, Json{{"refresh", true}}));
         }, QStringLiteral("new copy")},
        {"a copy that is no JSON goes to the store", [&] {
             // Unreadable text must neither throw nor blank the card. The reload takes the stored
             // row, even though the card was showing a copy with a later time.
             configService().writeConfig<QString>(cacheKey, QStringLiteral("{not json"));
             test::run(edits.notifyNoteUpdated(n.uuid, Json{{"refresh", true}}));
         }, QStringLiteral("in the store")},
    };
    for (const Case &k : cases) {
        k.fire();
        waitFor([&] { return titleNow() == k.title; }, 1000ms);
        EXPECT_EQ(titleNow(), k.title) << k.what;
    }
    // The card's tag picker follows the applied copy.
    EXPECT_EQ(controller->tagPopupController()->selectTags, QStringList{QStringLiteral("s")});

    // Gone from the store: the card stays as it was.
    ZorvNote ghost = *controller->note;
    // With the cache emptied and the card's id changed to one without a row, the event matches the
    // card but a reload finds nothing in either place.
    configService().writeConfig<QString>(cacheKey, QString());
    controller->note->uuid = QStringLiteral("not-stored");
    // The handler is awaited directly, not sent through the edit service, so the reload has ended
    // when the title is checked.
    test::run(controller->onEditEvent(EditEvent(EditEventType::noteUpdated, QStringLiteral("not-stored"), spaceId,
                                                Json{{"refresh", true}})));
    EXPECT_EQ(titleNow(), QStringLiteral("in the store"));
}

TEST_F(NoteCardTest, TheNewestOfOverlappingReloadsWins) {
    ZorvNote n = createNote(QStringLiteral("stored"));
    mount(n);
    // The first event reads the store; the second brings the editor's note at once.
    ZorvNote newest = *controller->note;
    newest.title = QStringLiteral("newest");
    // Kept without awaiting it, so this reload is still open when the second event is handled.
    auto first = controller->onEditEvent(
        EditEvent(EditEventType::noteUpdated, n.uuid, spaceId, Json{{"refresh", true}}));
    const Json extra{{"note", newest.toJson()}};
    test::run(controller->onEditEvent(EditEvent(EditEventType::noteUpdated, n.uuid, spaceId, extra)));
    // Awaited last on purpose: the older reload ends after the newer one was applied, and its
    // result has to be dropped. If it were applied, the title would go back to "stored".
    test::run(std::move(first));
    settle();
    EXPECT_EQ(controller->note->title.value_or(QString()), QStringLiteral("newest"));
}

// An open editor sends its copy of the note with every save: the card shows its title, preview
// and pictures without reading the whole note on the window's thread, and of two copies in
// flight the later one stays.
TEST_F(NoteCardTest, AnEditorsCopyIsReadOffTheWindowsThread) {
    ZorvNote n = createNote(QStringLiteral("stored"), std::nullopt, QString(), QStringLiteral("richtext"),
                            noteCardMediaContent(QStringLiteral("first-picture")));
    mount(n);
    EXPECT_EQ(controller->imageUuids, QStringList{QStringLiteral("first-picture")});
    EditServiceImpl &edits = EditServiceImpl::getInstance(spaceId);
    // Builds an event with a long note: 2000 paragraphs and the picture as the very last block, so
    // the content has to be read to its end to find it. The update time is left as it is, so
    // copies made from the same state cannot be ranked by time.
    auto copyOf = [&](const QString &title, const QString &picture) {
        ZorvNote copy = *controller->note;
        copy.title = title;
        QString content = QStringLiteral("[");
        for (int i = 0; i < 2000; ++i)
            content += QStringLiteral(R"({"type":"paragraph","text":"第 %1 段"},)").arg(i);
        // Each paragraph ends with a comma, so the image block comes last and closes the array;
        // the text stays valid JSON.
        content += QStringLiteral(R"({"type":"image","assetId":"%1"}])").arg(picture);
        copy.noteContent = content;
        copy.textContent = QStringLiteral("\n\n  第一行  \n第二行\n");
        // Without a preview text the card has to make one from the plain text: blank lines go, the
        // lines are trimmed, and the two that remain are joined with U+2028.
        copy.previewContent.reset();
        return Json{{"note", copy.toJson()}};
    };
    // The counter is static and may already have counted reads of earlier tests or of the mount
    // above, so only the difference from this value means anything.
    const int before = NoteCardController::wholeNoteReadsOnUiThread();
    test::run(edits.notifyNoteUpdated(n.uuid, copyOf(QStringLiteral("from the editor"), QStringLiteral("p2"))));
    waitFor([&] {
        // Waits for pictures, title and preview together, as the preview widget is dereferenced
        // below.
        return controller->imageUuids == QStringList{QStringLiteral("p2")} &&
               card->titleText() == QStringLiteral("from the editor") && card->previewWidget();
    });
    EXPECT_EQ(controller->imageUuids, QStringList{QStringLiteral("p2")});
    EXPECT_EQ(card->titleText(), QStringLiteral("from the editor"));
    auto *preview = qobject_cast<DesktopText *>(card->previewWidget());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->text(), QStringLiteral("第一行\u2028第二行"));
    EXPECT_TRUE(controller->showsSentCopy());

    // Two copies in flight: the later one is what the card shows, whichever is read first.
    auto older = controller->onEditEvent(EditEvent(EditEventType::noteUpdated, n.uuid, spaceId,
                                                   copyOf(QStringLiteral("older"), QStringLiteral("p3"))));
    test::run(controller->onEditEvent(
        EditEvent(EditEventType::noteUpdated, n.uuid, spaceId, copyOf(QStringLiteral("later"), QStringLiteral("p4")))));
    // The earlier copy is awaited after the later one. Both carry the same update time, so only
    // the order of arrival can tell which one to keep.
    test::run(std::move(older));
    settle();
    EXPECT_EQ(controller->note->title.value_or(QString()), QStringLiteral("later"));
    EXPECT_EQ(controller->imageUuids, QStringList{QStringLiteral("p4")});
    // Covers all three events sent since the count was taken, the overtaken one included.
    EXPECT_EQ(NoteCardController::wholeNoteReadsOnUiThread(), before);
}

TEST_F(NoteCardTest, TagsAreSavedAndAFailedSavePutsTheStoredOnesBack) {
    ZorvNote n = createNote(QStringLiteral("tagged"), std::nullopt, QStringLiteral("a,b"));
    mount(n);
    TagPopupController *tags = controller->tagPopupController();
    // An empty string clears the picker's selection. Nothing is saved until updateTags takes the
    // selection over into the note and the store.
    tags->setSelectTags(QString());
    test::run(controller->updateTags());
    // The placeholder tells an empty tag string from no value at all: clearing the tags must leave
    // an empty string on the card's note. For the stored row below either would do.
    EXPECT_EQ(controller->note->tags.value_or(QStringLiteral("<none>")), QString());
    EXPECT_EQ(stored(n.uuid).tags.value_or(QString()), QString());
    // The blank after the comma is not saved: "c, d" is stored as "c,d".
    tags->setSelectTags(QStringLiteral("c, d"));
    test::run(controller->updateTags());
    EXPECT_EQ(stored(n.uuid).tags.value_or(QString()), QStringLiteral("c,d"));

    // A note the store does not have: the save fails and the tags come back.
    ZorvNote lost = n;
    lost.uuid = QStringLiteral("99999999-9999-9999-9999-999999999999");
    lost.tags = QStringLiteral("keep");
    mount(lost);
    new ui::ToastOverlay(&win.window);
    controller->tagPopupController()->setSelectTags(QStringLiteral("keep,new"));
    // When the save fails, updateTags has to undo two things: the tags on the card's note and the
    // selection in the picker. With one of them left, card and picker would disagree.
    test::run(controller->updateTags());
    EXPECT_EQ(controller->note->tags.value_or(QString()), QStringLiteral("keep"));
    EXPECT_EQ(controller->tagPopupController()->selectTags, QStringList{QStringLiteral("keep")});
}

TEST_F(NoteCardTest, MenuEntriesFollowTheNoteKind) {
    // The two lists differ in one entry: only rich text offers the copy submenu.
    const QStringList rich{"编辑笔记", "历史版本", "复制", "导出", "详情", "分享笔记", "移动到文档", "发送到AI员工", "—", "删除笔记"};
    const QStringList other{"编辑笔记", "历史版本", "导出", "详情", "分享笔记", "移动到文档", "发送到AI员工", "—", "删除笔记"};
    struct Case {
        QString type;
        bool deleted;
        QStringList entries;
        QStringList exports;
        // Whether the history entry is enabled. A deleted note still has the entry, greyed out, so
        // the list of labels is the same.
        bool history;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("richtext"), false, rich, {"导出为图片", "导出为 Markdown", "导出为 PDF"}, true},
        {QString(), false, other, {"导出为图片"}, true}, // no type is no rich-text note
        {QStringLiteral("drawboard"), false, other, {"导出为图片"}, true},
        {QStringLiteral("mindmap"), true, other, {"导出为图片"}, false},
    };
    for (const Case &k : cases) {
        ZorvNote n;
        n.uuid = QStringLiteral("menu-note");
        // An empty type becomes no type. Such a note has the rich-text label on its card, but its
        // menu is that of the other kinds.
        n.noteType = k.type.isEmpty() ? std::nullopt : std::optional<QString>(k.type);
        n.deleted = k.deleted;
        NoteCardController c(n);
        const QList<NoteCardMenuEntry> entries = noteCardMenuEntries(&c);
        EXPECT_EQ(menuLabels(entries), k.entries) << k.type.toStdString();
        EXPECT_EQ(menuLabels(entry(entries, QStringLiteral("导出"))->children), k.exports);
        EXPECT_EQ(entry(entries, QStringLiteral("历史版本"))->enabled, k.history);
        EXPECT_TRUE(entry(entries, QStringLiteral("删除笔记"))->danger);
        // Null is expected for the kinds without a copy submenu, so its contents are checked only
        // where the entry exists.
        if (const NoteCardMenuEntry *copy = entry(entries, QStringLiteral("复制"))) {
            EXPECT_EQ(menuLabels(copy->children), (QStringList{"复制纯文本", "复制富文本", "复制 Markdown"}));
        }
    }
}

TEST_F(NoteCardTest, MoreButtonOpensTheMenuBelowItAndClosesIt) {
    ZorvNote n = createNote(QStringLiteral("menu"));
    mount(n);
    // The card's buttons show while the pointer is over it, so the pointer is moved there first;
    // the wait lets the opacity reach its full 1.0.
    win.moveTo(card);
    settle(250ms);
    EXPECT_TRUE(card->isHovering());
    EXPECT_DOUBLE_EQ(card->buttonsOpacity(), 1.0);
    win.click(card->moreButton());
    settle(100ms);
    ASSERT_TRUE(card->menu()->isOpen());
    EXPECT_EQ(taps, 0); // the button is no click on the card
    // The button's rectangle in the card's coordinates. QRect's right() and bottom() are the last
    // pixels inside, hence the + 1 below to reach the real edges.
    const QRect more(card->moreButton()->mapTo(card, QPoint(0, 0)), card->moreButton()->size());
    const QPoint anchorAt = card->menu()->anchor()->geometry().topLeft();
    // The menu is 180 wide and lines up with the button's right edge: with a button at x 260 and
    // 24 wide, right() is 283, the edge 284 and the anchor's x 104.
    EXPECT_EQ(anchorAt.x(), more.right() + 1 - 180);
    // The anchor starts one pixel above the point 4 below the button: with a button at y 8 and 24
    // high the edge is 32, the menu's gap ends at 36 and the anchor's y is 35.
    EXPECT_EQ(anchorAt.y() + 1, more.bottom() + 1 + 4);
    // With the menu open the same button has to close it; the click must not close and reopen it.
    win.click(card->moreButton());
    settle(100ms);
    EXPECT_FALSE(card->menu()->isOpen());
    // A click on the card opens its note and then runs onTap.
    win.clickAt(card->mapTo(&win.window, QPoint(40, card->height() - 30)));
    EXPECT_EQ(taps, 1);
}

TEST_F(NoteCardTest, DeletionWaitsForConfirmDelete) {
    ZorvNote n = createNote(QStringLiteral("doomed"));
    mount(n);
    // Cancelling comes first because it must leave the note in place; confirming removes it, so it
    // can only be the last round.
    for (const bool confirm : {false, true}) {
        // The task ends when the dialog is answered. It is held here and awaited after the click;
        // awaiting it now would wait for an answer that cannot come.
        auto running = showNoteDeleteConfirmation(card, controller);
        settle(100ms);
        auto *dialog = kit_test::shownInPopups<DesktopConfirmDialog>(win.window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->confirmButton()->settings().label, QStringLiteral("确认删除"));
        // The cast gives both branches of the conditional the common type QWidget *.
        win.click(confirm ? static_cast<QWidget *>(dialog->confirmButton()) : dialog->cancelButton());
        test::run(std::move(running));
        // For a cancelled dialog the row is still there and the condition holds at once (true !=
        // false); for a confirmed one it holds when the row is gone (false != true).
        waitFor([&] { return test::run(notes->queryNoteByUuid(n.uuid)).has_value() != confirm; }, 1500ms);
        EXPECT_EQ(test::run(notes->queryNoteByUuid(n.uuid)).has_value(), !confirm) << confirm;
    }
}

TEST_F(NoteCardTest, NoteInfoShowsSizeAndCopiesTheUuid) {
    // The size is the number of UTF-16 units divided by 1024, not the number of encoded bytes:
    // 1000 Chinese characters give 1000 / 1024 = 0.98, where their 3000 UTF-8 bytes would give
    // 2.93. No content counts as zero.
    const std::vector<std::pair<std::optional<QString>, QString>> sizes = {
        {QString(2048, u'x'), QStringLiteral("2.00kb")}, {std::nullopt, QStringLiteral("0.00kb")},
        {QString(1000, u'字'), QStringLiteral("0.98kb")}};
    for (const auto &[content, text] : sizes)
        EXPECT_EQ(noteInfoSizeText(content), text);

    ZorvNote n = createNote(QStringLiteral("信息"), Moment::local(2024, 5, 1, 9, 7), QString(), QString(),
                            QString(2048, u'x'));
    n.noteContent.reset(); // as list rows come: the dialog reads the stored content
    mount(n);
    // Made before the dialog, so that the lookup of the window's overlay further down finds one.
    // The window is its parent and deletes it.
    new ui::ToastOverlay(&win.window);
    auto running = showNoteInfoDialog(card, controller);
    settle(150ms);
    auto *dialog = kit_test::shownInPopups<DesktopDialogFrame>(win.window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("NoteInfoDialog"));
    QStringList lines;
    for (DesktopText *t : dialog->findChildren<DesktopText *>())
        lines << t->text();
    EXPECT_TRUE(lines.contains(QStringLiteral("笔记名称：信息")));
    EXPECT_TRUE(lines.contains(QStringLiteral("笔记大小：2.00kb")));
    EXPECT_TRUE(lines.contains(QStringLiteral("笔记创建时间：2024-5-1 9:7")));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("NoteInfoUuid"))->text(), n.uuid);
    // The clipboard outlives a test, so it is emptied first; otherwise a UUID left there could
    // pass the check below.
    QApplication::clipboard()->clear();
    win.click(dialog->findChild<DesktopButton *>(QStringLiteral("NoteInfoCopyUuid")));
    settle();
    EXPECT_EQ(QApplication::clipboard()->text(), n.uuid);
    QStringList toasts;
    for (QWidget *w : ui::ToastOverlay::of(&win.window)->toasts())
        if (auto *l = qobject_cast<QLabel *>(w))
            toasts << l->text();
    EXPECT_TRUE(toasts.contains(QStringLiteral("UUID已复制")));
    // The dialog's task ends once it is closed, so this click has to come before the task is
    // awaited.
    win.click(dialog->findChild<DesktopButton *>(QStringLiteral("NoteInfoOk")));
    test::run(std::move(running));
}

TEST_F(NoteCardTest, ReplacingKeepsPreviewsAndOnlyTheLiveDrawboardPreview) {
    ZorvNote n;
    n.uuid = QStringLiteral("board");
    n.noteType = QStringLiteral("drawboard");
    int released = 0;
    NoteCardSlots &slots = NoteCardSlots::instance();
    // The slots are shared by the whole process and the replacement refers to a local counter, so
    // the saved one must be put back before this function ends.
    const auto saved = slots.releaseDrawboardPreview;
    slots.releaseDrawboardPreview = [&](NoteCardController &) { ++released; };
    {
        // Both controllers live in an inner block: they are destroyed while the counting slot is
        // still installed, before it is replaced again.
        NoteCardController old(n), fresh(n);
        old.markDrawboardPreview();
        old.getOrCreateImageController(QStringLiteral("img"));
        // The new controller takes over the drawboard mark and the image controllers of the one it
        // replaces, so that a rebuilt card does not load its previews afresh. The mark moves and
        // is not shared, which keeps the preview from being released twice.
        fresh.onReplace(nullptr, &old);
        EXPECT_TRUE(fresh.hasDrawboardPreview());
        EXPECT_FALSE(old.hasDrawboardPreview());
        EXPECT_EQ(fresh.imageControllerCount(), 1);
        old.disposeDrawboardPreview();
        EXPECT_EQ(released, 0); // dropping the old one releases nothing it no longer shows
        // The note stops being a drawboard: the next refresh releases the preview.
        fresh.note->noteType = QStringLiteral("richtext");
        test::run(fresh.refresh());
        // Exactly one release over the whole exchange, made by the controller that held the mark
        // last.
        EXPECT_EQ(released, 1);
        EXPECT_FALSE(fresh.hasDrawboardPreview());
    }
    slots.releaseDrawboardPreview = saved;
}

TEST_F(NoteCardTest, ImageWidgetReadsOnlyFilesOfTheSpaceAssetFolders) {
    const QString assets = spaceDir.path() + QStringLiteral("/assets");
    QDir().mkpath(assets);
    QImage red(12, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString inside = assets + QStringLiteral("/pic.png");
    ASSERT_TRUE(red.save(inside));
    // A folder outside the space with the same picture in it, so a refusal is due to the place and
    // not to the file's contents. It is deleted when the test ends.
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + QStringLiteral("/pic.png");
    ASSERT_TRUE(red.save(outside));
    const QString uuid = QStringLiteral("0a1b2c3d-0000-4000-8000-0123456789ab");
    std::optional<QString> assetFile;
    // Stands in for the asset lookup: it knows one UUID and answers with whatever the current case
    // has put in assetFile. The argument is taken by value because a coroutine may go on after its
    // caller's string is gone.
    NoteImageController::setAssetPathForTests([&](QString asked) -> QCoro::Task<std::optional<QString>> {
        co_return asked == uuid ? assetFile : std::nullopt;
    });
    struct Case {
        const char *what;
        QString source;
        std::optional<QString> assetFile;
        bool ready;
    };
    // The folder rule applies to the file that is finally read, however it was named: a UUID whose
    // lookup gives a path elsewhere is refused like that path itself. The climbing path begins
    // with the asset folder's own text, so comparing beginnings would not be enough to refuse it.
    const std::vector<Case> cases = {
        {"a file of the asset folder", inside, std::nullopt, true},
        {"its printed folder form", QStringLiteral("Directory: '") + inside + u'\'', std::nullopt, true},
        {"a file elsewhere", outside, std::nullopt, false},
        {"a path that climbs out", assets + QStringLiteral("/../../") + QFileInfo(outside).absoluteFilePath(), std::nullopt, false},
        {"an asset UUID with its file", QStringLiteral("zorv://") + uuid, inside, true},
        {"an asset UUID without a file", QStringLiteral("zorv://") + uuid, std::nullopt, false},
        {"an asset UUID whose row points elsewhere", uuid, outside, false},
        {"nothing", QString(), std::nullopt, false},
    };
    for (const Case &k : cases) {
        assetFile = k.assetFile;
        auto *c = new NoteImageController(k.source);
        auto *w = new NoteImageWidget(c, 80, 80, Qt::KeepAspectRatioByExpanding, &win.window);
        // The widget becomes the controller's owner, so deleting the widget at the end of each
        // round removes both.
        c->setParent(w);
        w->show();
        // Counts refused and failed loads as well as good ones; waiting for isReady would run into
        // the time limit in each case that expects no picture.
        waitFor([&] { return c->finishedLoads > 0; }, 2000ms);
        settle();
        EXPECT_EQ(c->isReady, k.ready) << k.what;
        EXPECT_EQ(w->showsImage(), k.ready) << k.what;
        delete w;
    }
    EXPECT_EQ(NoteImageController::normalizePath(QStringLiteral("Directory: '/a/b'")), QStringLiteral("/a/b"));
    // The wrapping is taken off only when it is complete. Without the closing quote the text stays
    // as it is.
    EXPECT_EQ(NoteImageController::normalizePath(QStringLiteral("Directory: '/a/b")), QStringLiteral("Directory: '/a/b"));
    // Every UUID in the text is returned, in order and in its own spelling: the upper-case form is
    // neither lowered nor dropped as a repeat.
    EXPECT_EQ(NoteImageController::getImageUuid(QStringLiteral("x ") + uuid + QStringLiteral(" y ") + uuid.toUpper()),
              (QStringList{uuid, uuid.toUpper()}));
}

TEST_F(NoteCardTest, ColoursComeFromTheDesktopTokens) {
    // The expected colours are worked out from the current theme and not written out, so the check
    // holds under whichever theme is active.
    EXPECT_EQ(DesktopNoteColors::line(), DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), 0.12));
    EXPECT_EQ(DesktopNoteColors::surfaceMix(), DesktopLayoutTokens::neutralSurfaceMixColor(currentDesktopTheme(), 0.96));
}

// A tag deleted on another device and not read again yet (its row merged as the sync receiver
// merges it, before any re-read of the popup) is not brought back by a click or by Enter/Space
// on its stale row in the card's picker: nothing is written, the note keeps its tags, the row
// goes and a toast says so. Another tag's row still toggles and saves; Escape closes the picker.
TEST_F(NoteCardTest, AStaleRowOfATagDeletedElsewhereNeverBringsItBack) {
    // A second note brings the other tags into the space, so the picker can list tags that the
    // card's own note does not have.
    createNote(QStringLiteral("other"), std::nullopt, QStringLiteral("b,gone 😀,去了"));
    ZorvNote n = createNote(QStringLiteral("tagged"), std::nullopt, QStringLiteral("a"));
    mount(n);
    new ui::ToastOverlay(&win.window);
    TagServiceImpl &tagService = TagService::get(spaceId);
    // Looks a tag up by name among those the service lists. Deleted tags are not listed, so an
    // empty result means deleted or never created.
    auto liveTag = [&](const QString &name) -> std::optional<ZorvTag> {
        for (const ZorvTag &t : test::run(tagService.queryAllTags()))
            if (t.name == name)
                return t;
        return std::nullopt;
    };
    auto toastSays = [&](const QString &text) {
        for (QWidget *w : ui::ToastOverlay::of(&win.window)->toasts())
            if (auto *l = qobject_cast<QLabel *>(w); l && l->text() == text)
                return true;
        return false;
    };
    // The popup can be shown before its rows are there, so both are awaited. The two notes have
    // four tags, a, b and the two deleted below; on the last opening two are left, which still
    // meets the bound. The result is null if no popup appears, so callers check it.
    auto openPicker = [&]() -> TagPopupWidget * {
        win.click(card->tagButton());
        TagPopupWidget *popup = nullptr;
        waitFor([&] {
            popup = kit_test::shownInPopups<TagPopupWidget>(win.window);
            return popup && popup->tagRows().size() >= 2;
        });
        return popup;
    };
    // The popup may be gone by the time of the call; the QPointer is then null and the answer is
    // no row.
    auto rowOf = [](const QPointer<TagPopupWidget> &popup, const QString &name) -> QWidget * {
        if (!popup)
            return nullptr;
        for (QWidget *r : popup->tagRows())
            if (r->property("tagName").toString() == name)
                return r;
        return nullptr;
    };
    struct Case {
        QString tag;
        std::optional<Qt::Key> key; // none: a click
    };
    const std::vector<Case> cases = {{QStringLiteral("gone 😀"), std::nullopt}, {QStringLiteral("去了"), Qt::Key_Space}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.tag.toStdString());
        QPointer<TagPopupWidget> popup = openPicker();
        ASSERT_TRUE(popup);
        // A QPointer as well, because the picker removes this row later in the round and a plain
        // pointer would dangle.
        QPointer<QWidget> row = rowOf(popup, k.tag);
        ASSERT_TRUE(row);
        std::optional<ZorvTag> gone = liveTag(k.tag);
        ASSERT_TRUE(gone);
        // Half a minute ahead, so the deletion is later than the time the tag was created with a
        // moment ago.
        const Moment later = Moment::now().addSeconds(30);
        gone->deleted = true;
        gone->deleteTime = later;
        gone->updateTime = later;
        test::run(tagService.mergeRows({gone->toJson()}));
        ASSERT_FALSE(liveTag(k.tag));
        // The row has to outlive the merge. If the picker had already read the tags again, there
        // would be nothing outdated left to click.
        ASSERT_TRUE(row);
        if (k.key) {
            // The focus is set as the Tab key would set it, so the row is in the state in which a
            // keyboard user presses the key.
            row->setFocus(Qt::TabFocusReason);
            QTest::keyClick(row, *k.key);
        } else {
            win.click(row);
        }
        waitFor([&] { return toastSays(QStringLiteral("标签已被删除：") + k.tag) && !rowOf(popup, k.tag); });
        EXPECT_TRUE(toastSays(QStringLiteral("标签已被删除：") + k.tag));
        EXPECT_FALSE(rowOf(popup, k.tag));
        // The checks that follow look for something that must not happen, so a late write gets
        // time to arrive before them.
        settle();
        EXPECT_FALSE(liveTag(k.tag)) << "the tag is live again";
        EXPECT_EQ(stored(n.uuid).tags.value_or(QString()), QStringLiteral("a"));
        EXPECT_FALSE(controller->tagPopupController()->isSelected(k.tag));
        ASSERT_TRUE(popup) << "the picker stays open";
        // The focused row may just have been removed, leaving no focus widget; the key then goes
        // to the popup itself.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : popup, Qt::Key_Escape);
        waitFor([&] { return !kit_test::shownInPopups<TagPopupWidget>(win.window); });
        ASSERT_FALSE(kit_test::shownInPopups<TagPopupWidget>(win.window));
    }

    // A live tag's row, by Enter: on and saved as a field of the note.
    QPointer<TagPopupWidget> popup = openPicker();
    ASSERT_TRUE(popup);
    QWidget *b = rowOf(popup, QStringLiteral("b"));
    ASSERT_TRUE(b);
    b->setFocus(Qt::TabFocusReason);
    QTest::keyClick(b, Qt::Key_Return);
    // The key press only starts the save, so the stored row is polled. The new tag is added after
    // the one already there: "a" becomes "a,b".
    waitFor([&] { return stored(n.uuid).tags.value_or(QString()) == QStringLiteral("a,b"); });
    EXPECT_EQ(stored(n.uuid).tags.value_or(QString()), QStringLiteral("a,b"));
    EXPECT_TRUE(liveTag(QStringLiteral("b")));
}
