// A mind-map note's card in the real note sidebar while the note is open in the real mind-map
// editor: a node added and then undone leaves the card's thumbnail as well, at once and after
// the list reloads.
#include "note_list_fixture.h"

#include "parts/note_previews/mind_map_card.h"
#include "parts/note_previews/mind_map_card_controller.h"
#include "parts/note_previews/mind_map_preview_data.h"
#include "features/note/desktop/card/note_card.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/desktop/card/note_card_previews.h"
#include "features/note/desktop/card/note_card_slots.h"
#include "features/note/desktop/sidebar/note_sidebar_controller.h"
#include "features/note/desktop/sidebar/note_sidebar_view.h"
#include "parts/editor/mindmap/zorv_mind_content_controller.h"
#include "parts/editor/mindmap/zorv_mind_content_view.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/controller/mind_states.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_mindmap/data/mind_node.h"

using namespace zorv;
using namespace zorv::notelisttest;

namespace {

// A root with three children.
QString mindMapCardUndoMap() {
    mindmap::MindDocument document;
    auto add = [&](const QString &text, std::optional<QString> parent) {
        auto info = std::make_shared<mindmap::MindNodeInfo>();
        info->content = text;
        info->parentId = parent;
        document.nodes.push_back(info);
        return info->uuid;
    };
    const QString root = add(QStringLiteral("旅行计划 ✈"), std::nullopt);
    document.primaryRootId = root;
    add(QStringLiteral("机票"), root);
    add(QStringLiteral("酒店"), root);
    add(QStringLiteral("行程"), root);
    return QString::fromStdString(document.toJsonText());
}

class MindMapCardUndoTest : public NoteListTest {
protected:
    void SetUp() override {
        NoteListTest::SetUp();
        savedSlots = NoteCardSlots::instance();
        installNoteCardPreviews();
    }
    void TearDown() override {
        editorView.reset();
        editor.reset();
        delete view;
        delete sidebar;
        settle();
        NoteCardSlots::instance() = savedSlots;
        NoteListTest::TearDown();
    }
    // The node count of the thumbnail the note's card shows (-1 without one).
    int shownNodeCount(const QString &uuid) {
        for (NoteCard *card : view->cards()) {
            if (card->property("noteUuid").toString() != uuid)
                continue;
            auto *preview = qobject_cast<MindMapCard *>(card->previewWidget());
            return preview && preview->cardController() ? preview->cardController()->previewData().nodeCount() : -1;
        }
        return -1;
    }

    NoteCardSlots savedSlots;
    kit_test::KitWindow win{QSize(900, 700)};
    NoteSidebarController *sidebar = nullptr;
    NoteSidebarView *view = nullptr;
    std::unique_ptr<ZorvMindContentController> editor;
    std::unique_ptr<ZorvMindContentView> editorView;
};

} // namespace

TEST_F(MindMapCardUndoTest, ANodeAddedAndUndoneInTheEditorLeavesTheCard) {
    // As the editor stores a map: its JSON is also the preview, which list rows carry.
    ZorvNote stored;
    stored.title = QStringLiteral("旅行计划 ✈");
    stored.noteType = QStringLiteral("mindmap");
    stored.noteContent = mindMapCardUndoMap();
    stored.previewContent = stored.noteContent;
    const ZorvNote note = *test::run(notes->createNote(stored));
    sidebar = new NoteSidebarController;
    view = new NoteSidebarView(sidebar, &win.window);
    view->setGeometry(0, 0, 320, 640);
    view->show();
    waitFor([&] { return shownNodeCount(note.uuid) == 4; });
    ASSERT_EQ(shownNodeCount(note.uuid), 4);

    // The note open in the mind-map editor, beside the list.
    editor = std::make_unique<ZorvMindContentController>(std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId));
    editorView = std::make_unique<ZorvMindContentView>(editor.get(), &win.window);
    editorView->setGeometry(330, 0, 560, 640);
    editorView->show();
    waitFor([&] { return editor->mindMapController() != nullptr; });
    mindmap::DMindMapController *map = editor->mindMapController();
    ASSERT_TRUE(map);

    // A child of the root: the card shows it once the editor has written its cache.
    map->selectState().setSelectNode(map->root());
    map->addChild();
    map->closeEdit();
    waitFor([&] { return shownNodeCount(note.uuid) == 5; });
    ASSERT_EQ(shownNodeCount(note.uuid), 5);

    // Undone: the card no longer shows it.
    map->undo();
    ASSERT_EQ(map->root()->children.size(), 3u);
    waitFor([&] { return shownNodeCount(note.uuid) == 4; });
    EXPECT_EQ(shownNodeCount(note.uuid), 4);

    // A reload of the list (the row as stored, older than the editor's copy) keeps it so.
    test::run(sidebar->refresh());
    settle(120ms);
    EXPECT_EQ(shownNodeCount(note.uuid), 4);

    // Saved: the stored row and the card agree.
    test::run(editor->saveNote());
    waitFor([&] {
        const std::optional<ZorvNote> row = test::run(notes->queryNoteByUuid(note.uuid));
        return row && row->noteContent && !row->noteContent->isEmpty() &&
               MindMapCardController::parsePreviewSnapshot(row->noteContent, row->title, note.uuid, spaceId,
                                                           row->updateTime)
                       ->data.nodeCount() == 4 &&
               row->updateTime != note.updateTime;
    });
    test::run(sidebar->refresh());
    settle(120ms);
    EXPECT_EQ(shownNodeCount(note.uuid), 4);
}
