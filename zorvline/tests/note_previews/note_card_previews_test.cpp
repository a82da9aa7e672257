// The note card's preview slots filled with the drawboard and mind-map previews: a
// drawboard note's card shows its board after the first frame and releases it when
// the card lets go; a mind-map note's card shows the map's thumbnail.
#include "../note_list/note_list_fixture.h"

#include "parts/note_previews/drawboard_card.h"
#include "parts/note_previews/drawboard_card_controller.h"
#include "parts/note_previews/mind_map_card.h"
#include "parts/note_previews/mind_map_card_controller.h"
#include "parts/note_previews/mind_map_preview_renderer.h"
#include "features/note/desktop/card/note_card.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/desktop/card/note_card_previews.h"
#include "features/note/desktop/card/note_card_slots.h"

#include <QCoreApplication>

using namespace zorv;
using namespace zorv::notelisttest;

namespace {

class NoteCardPreviewsTest : public NoteListTest {
protected:
    void SetUp() override {
        NoteListTest::SetUp();
        saved = NoteCardSlots::instance();
        installNoteCardPreviews();
    }
    void TearDown() override {
        delete card;
        delete controller;
        NoteCardSlots::instance() = saved;
        NoteListTest::TearDown();
    }
    void mount(const ZorvNote &note, std::optional<QString> search = std::nullopt) {
        controller = new NoteCardController(note);
        card = new NoteCard(controller, search, [] {}, false, &win.window);
        card->setGeometry(0, 0, 300, 420);
        card->show();
        settle(200ms);
    }
    NoteCardSlots saved;
    kit_test::KitWindow win{QSize(900, 700)};
    NoteCardController *controller = nullptr;
    NoteCard *card = nullptr;
};

TEST_F(NoteCardPreviewsTest, DrawboardCardShowsItsBoardAndReleasesIt) {
    const QString board = QStringLiteral(
        R"({"elements":[{"id":"r","type":"rect","rect":{"left":0,"top":0,"right":120,"bottom":80}},{"id":"t","type":"text","text":"白板文字","position":{"x":10,"y":100}}]})");
    ZorvNote n = createNote(QStringLiteral("我的画板"), std::nullopt, {}, QStringLiteral("drawboard"), board);
    mount(n);
    auto *preview = qobject_cast<DrawboardCard *>(card->previewWidget());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->height(), 120);
    DrawboardCardController *drawboard = noteCardDrawboardController(*controller);
    ASSERT_TRUE(drawboard);
    waitFor([&] { return preview->canvasPreview() != nullptr; });
    EXPECT_TRUE(preview->canvasPreview());
    EXPECT_EQ(drawboard->plainText(), QStringLiteral("白板文字"));
    EXPECT_TRUE(controller->hasDrawboardPreview());
    // The card leaves the list: the preview is released and a later build makes a new one.
    QPointer<DrawboardCardController> released = drawboard;
    controller->disposeDrawboardPreview();
    EXPECT_TRUE(released && released->isReleased());
    EXPECT_FALSE(released->previewController());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(released.isNull());
    EXPECT_FALSE(noteCardDrawboardController(*controller));
}

// A card made from a row of the note list (after a restart or an import), which carries no
// content, reads the stored board and shows it, not "暂无白板内容".
TEST_F(NoteCardPreviewsTest, ADrawboardCardOfAListRowShowsTheStoredBoard) {
    const QString board = QStringLiteral(R"({"elements":[{"id":"r","type":"rect","rect":{"left":0,"top":0,"right":120,"bottom":80}}]})");
    const ZorvNote stored = createNote(QStringLiteral("画板"), std::nullopt, {}, QStringLiteral("drawboard"), board);
    const QList<ZorvNote> rows = test::run(notes->queryNoteList(QString(), {}, QString(), std::nullopt));
    ASSERT_EQ(rows.size(), 1);
    ASSERT_FALSE(rows.first().noteContent) << "list rows come without content";
    mount(rows.first());
    auto *preview = qobject_cast<DrawboardCard *>(card->previewWidget());
    ASSERT_TRUE(preview);
    waitFor([&] {
        preview = qobject_cast<DrawboardCard *>(card->previewWidget());
        return preview && preview->canvasPreview() != nullptr;
    });
    ASSERT_TRUE(preview && preview->canvasPreview());
    EXPECT_FALSE(card->findChild<DrawboardCardFallback *>());
    DrawboardCardController *drawboard = noteCardDrawboardController(*controller);
    ASSERT_TRUE(drawboard);
    EXPECT_FALSE(drawboard->previewUnavailable());

    // The sidebar hands the card a fresh row of the same version: the board read stays.
    controller->note = rows.first();
    EXPECT_EQ(controller->drawboardContent(), board);
    EXPECT_EQ(stored.uuid, rows.first().uuid);
}

TEST_F(NoteCardPreviewsTest, MindMapCardShowsTheMapAt120And180InSearch) {
    const QString map = QStringLiteral(
        R"({"docId":"d","nodes":[{"uuid":"r","content":"中心"},{"uuid":"a","parentId":"r","content":"分支"}]})");
    ZorvNote n = createNote(QString(), std::nullopt, {}, QStringLiteral("mindmap"), map);
    mount(n);
    auto *preview = qobject_cast<MindMapCard *>(card->previewWidget());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->height(), 120);
    MindMapCardController *mind = noteCardMindMapController(*controller);
    ASSERT_TRUE(mind);
    EXPECT_EQ(mind->previewData().title, QStringLiteral("中心"));
    EXPECT_EQ(mind->previewData().nodeCount(), 2);
    ASSERT_TRUE(preview->renderer());
    delete card;
    card = nullptr;
    delete controller;
    controller = nullptr;
    mount(n, QStringLiteral("中心"));
    auto *searchPreview = qobject_cast<MindMapCard *>(card->previewWidget());
    ASSERT_TRUE(searchPreview);
    EXPECT_EQ(searchPreview->height(), 180);
}

} // namespace
