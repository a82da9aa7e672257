// The picture block's widgets in a real editor view: the resize frame's handles, the bar with
// its menu and actions, the size dialog and the preview window.
#include "edit_widget_fixtures.h"
#include "picture_assets.h"

#include "zorv_editor/editor/block/image_block.h"
#include "zorv_editor/editor/block/table_block.h"
#include "zorv_editor/editor/crdt/ys_table.h"
#include "zorv_editor/widgets/block/image_views.h"
#include "zorv_ui/custom_menu_anchor.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/menu_item_button.h"
#include "zorv_editor/widgets/popup/hover_drop_down_menu.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/toggle_item.h"
#include "zorv_editor/widgets/image_size_dialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include "zorv_editor/zorv_assets_file_manager.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// The picture is block 1, between two texts, and is twice as wide as high; the tests count on
// both, as in 220 × 110 or 300 × 150. Its stored path differs from the file registered for "pic",
// so a result with the right file must have come from the id.
const char *const kPictureNote =
    R"J([{"type":"text","level":0,"text":"above"},{"type":"image","level":0,"id":"pic","file":"/elsewhere/old.png","width":200,"height":100,"showWidth":200,"showHeight":100},)J"
    R"J({"type":"text","level":0,"text":"below"}])J";

struct PictureFixture {
    PictureAssets assets;
    // Made in the constructor's body, once the assets have their pictures. Declared after
    // `assets`, it is destroyed first, so the view is gone before the assets it was given a
    // pointer to.
    std::unique_ptr<WidgetFixture> f;
    explicit PictureFixture(const char *note = kPictureNote, EditOptions options = {}) {
        // Two plain colours, so that one pixel is enough to tell which picture a preview or a
        // saved file came from.
        assets.add(QStringLiteral("pic"), Qt::red);
        assets.add(QStringLiteral("second"), Qt::blue);
        f = std::make_unique<WidgetFixture>(note, std::move(options), QSize(800, 600), QMarginsF(20, 20, 20, 20), EditTheme::light(),
                                            std::nullopt, &assets);
    }
    // Casts by reference: a block of another kind throws std::bad_cast here instead of handing a
    // null on to the test. The default index fits kPictureNote.
    ImageBlock &image(int i = 1) { return dynamic_cast<ImageBlock &>(*f->c().blockManager.blocks[std::size_t(i)]); }
    // Hidden widgets are found too, so the visibility check decides. Null means none is on screen,
    // which the tests use both to wait for a widget and to check that it is gone.
    template <class T> T *shown() {
        for (auto *w : f->view->viewport()->findChildren<T *>())
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Reads the size from the document's map and not from the block, so a test sees what a resize
    // has written and what undo takes back.
    double stored(int i, const char *key) { return f->tree().blockMap(i)->get(QString::fromLatin1(key)).toDouble(); }
};

// `from` is in the handle's own coordinates and `by` is the whole way. The drag goes in two moves,
// which the undo counts in the tests depend on: a drag of +20 moves to +10 and then to +20.
void drag(QWidget *handle, QPoint from, QPoint by) {
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        // As Qt delivers them: a move names no button of its own and has the held one in
        // `buttons`, while the release names the left button with none held any more.
        QMouseEvent event(type, QPointF(at), QPointF(handle->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        // sendEvent calls the handler directly, so the move has been handled when it returns and
        // the next one starts from its result.
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + by / 2, Qt::LeftButton);
    send(QEvent::MouseMove, from + by, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + by, Qt::NoButton);
}

} // namespace

TEST(ImageViews, HandleSignsMakeOutwardsPositive) {
    using H = DragResizeContainer::Handle;
    // Matched by index with `moves` below, so a new case needs its move at the same place in both
    // lists.
    const std::pair<H, QPointF> cases[] = {
        {H::topLeft, {5, 3}}, {H::right, {-4, 0}}, {H::left, {4, 0}}, {H::top, {0, 7}},
        {H::bottomRight, {-2, -6}}, {H::topRight, {2, 3}}, {H::bottomLeft, {-1, 1}},
    };
    // Edges drop the axis they do not resize and left and top turn the sign: the right handle
    // makes (-4, 9) into (-4, 0), the top one (1, -7) into (0, 7), and the top left corner (-5,
    // -3) into (5, 3).
    const QPointF moves[] = {{-5, -3}, {-4, 9}, {-4, 2}, {1, -7}, {-2, -6}, {2, -3}, {1, 1}};
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(DragResizeContainer::signedDelta(cases[i].first, moves[i]), cases[i].second) << int(cases[i].first);
}

TEST(ImageViews, TheRightHandleEnlargesAndTheBottomEdgeBelongsToTheEditor) {
    PictureFixture p;
    WidgetFixture &f = *p.f;
    // The frame need not be there after the first pump, so the view is pumped until it shows.
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        f.pump();
        return p.shown<DragResizeContainer>() != nullptr;
    }));
    auto *frame = p.shown<DragResizeContainer>();
    const ImageBlock &image = p.image();
    // The frame lies around the picture: its box with 4 on each side.
    EXPECT_EQ(frame->size(), QSize(208, 108));
    // This is the frame's left edge; the picture begins 4 further right, which is why the bar's
    // expected place in the next test adds 20 + 4.
    EXPECT_EQ(frame->x(), int(f.view->contentLeft() + 20));
    // A drag of +20 on the right handle: 220 × 110 in the document, one undo step.
    QWidget *right = frame->handle(DragResizeContainer::Handle::right);
    // The height follows the ratio: 200 + 20 = 220 wide gives 220 × 100 / 200 = 110 high, and the
    // frame adds 4 on each side, so 228 × 118.
    drag(right, QPoint(4, 50), QPoint(20, 0));
    f.pump();
    EXPECT_DOUBLE_EQ(p.stored(1, "showWidth"), 220);
    EXPECT_DOUBLE_EQ(p.stored(1, "showHeight"), 110);
    EXPECT_EQ(p.shown<DragResizeContainer>()->size(), QSize(228, 118));
    // The top edge never resizes; a drag far left stops at 16 a side.
    drag(p.shown<DragResizeContainer>()->handle(DragResizeContainer::Handle::top), QPoint(50, 4), QPoint(0, -30));
    EXPECT_DOUBLE_EQ(p.stored(1, "showWidth"), 220);
    // To the right is inwards for the left handle, so this asks for 400 less than the 220 there
    // are. At 2:1 the height is the first side to reach the limit, so it is the one checked.
    drag(p.shown<DragResizeContainer>()->handle(DragResizeContainer::Handle::left), QPoint(4, 50), QPoint(400, 0));
    f.pump();
    EXPECT_DOUBLE_EQ(p.stored(1, "showHeight"), 16);
    // Each size change is one undo step: two moves left, undone.
    f.c().undo();
    f.c().undo();
    f.pump();
    EXPECT_DOUBLE_EQ(p.stored(1, "showWidth"), 220);
    // What lies under a point of the viewport: the handles claim their bands, the picture and the
    // bottom band are the editor's.
    frame = p.shown<DragResizeContainer>();
    QWidget *vp = f.view->viewport();
    const QPoint origin = frame->pos();
    EXPECT_EQ(vp->childAt(origin + QPoint(frame->width() - 3, 50)), frame->handle(DragResizeContainer::Handle::right));
    EXPECT_EQ(vp->childAt(origin + QPoint(frame->width() - 3, frame->height() - 3)),
              frame->handle(DragResizeContainer::Handle::bottomRight));
    // childAt gives null where no child widget takes the point, so a press there goes to the
    // viewport itself although the frame's rectangle covers the place.
    EXPECT_EQ(vp->childAt(origin + QPoint(100, frame->height() - 3)), nullptr);
    EXPECT_EQ(vp->childAt(origin + QPoint(100, 50)), nullptr);
    (void)image;
}

TEST(ImageViews, TheBarShowsOnlyWithTheCaretAndItsMenuCopiesOneItem) {
    EDITOR_TEST_ON_X_DISPLAY();
    PictureFixture p;
    WidgetFixture &f = *p.f;
    f.pump();
    // Checked after a pump, so the bar is missing because the caret is elsewhere and not because
    // the view has yet to be laid out.
    EXPECT_EQ(p.shown<ImageFloatBar>(), nullptr);
    f.c().updateCursor(f.position(1, 1), false, true);
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        f.pump();
        return p.shown<ImageFloatBar>() != nullptr;
    }));
    auto *bar = p.shown<ImageFloatBar>();
    EXPECT_EQ(bar->height(), 24);
    // The bar's lower edge on the picture's top, its right edge on the picture's right.
    const auto &block = p.image();
    // QRect::bottom() and right() name the last pixel inside, so 1 is added to get the edge that
    // is compared with the picture's.
    EXPECT_EQ(bar->geometry().bottom() + 1, int(block.top + 20 + 4));
    EXPECT_EQ(bar->geometry().right() + 1, int(f.view->contentLeft() + 20 + 4 + block.showWidth));
    // Resting on "more" opens nothing; a click opens its menu of five entries.
    QTest::mouseMove(bar->moreButton());
    // Lets the hover reach the button and act before the menu is checked to be still closed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->menu()->controller()->isOpen());
    QTest::mouseClick(bar->moreButton(), Qt::LeftButton);
    QList<ui::MenuItemButton *> entries;
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        QCoreApplication::processEvents();
        // The layer can be null until the menu opens, and its entries are looked up again on each
        // round, so the wait ends with the buttons of the open menu and with no older pointers.
        ui::SubmenuView *layer = bar->menu()->anchor()->menuLayer();
        entries = layer ? layer->panel()->findChildren<ui::MenuItemButton *>() : QList<ui::MenuItemButton *>();
        return bar->menu()->controller()->isOpen() && entries.size() == 5;
    }));
    QStringList labels;
    for (ui::MenuItemButton *entry : entries)
        labels << entry->settings().label;
    // The order counts too: the click below takes entry 0 as the one that copies.
    EXPECT_EQ(labels, imageMenuEntries());
    QTest::mouseClick(entries.at(0), Qt::LeftButton);
    EXPECT_TRUE(zorv::test::waitUntil([&] { return !bar->menu()->controller()->isOpen(); }));
    // The copy may reach the clipboard after the click has returned. The copyid attribute shows
    // that the HTML there is the editor's and not something put there by another program.
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
        return mime && mime->hasHtml() && mime->html().contains(QStringLiteral("copyid='"));
    }));
    // Fetched again because the clipboard owns the data and a pointer from before a change must
    // not be used.
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    // One item: HTML, plain text and the file found by id (not the stored path).
    EXPECT_TRUE(mime->html().startsWith(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"></meta></head><body copyid='")));
    EXPECT_TRUE(mime->html().contains(QStringLiteral("<img")));
    EXPECT_EQ(mime->urls(), QList<QUrl>{QUrl::fromLocalFile(p.assets.paths[QStringLiteral("pic")])});
    EXPECT_TRUE(mime->hasText());
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        auto *toast = f.view->viewport()->findChild<QLabel *>(QStringLiteral("ZorvEditToast"));
        return toast && toast->text() == QStringLiteral("复制成功！");
    }));
    // Pasted into the editor the picture comes back.
    f.c().updateCursor(f.position(2, 5), false, true);
    // The caret stands after the five letters of "below", so the pasted picture comes behind the
    // first one, which stays: two in total.
    zorv::test::run(f.c().pasteContent({}));
    f.pump();
    int pictures = 0;
    for (const auto &b : f.c().blockManager.blocks)
        pictures += b->blockType() == BlockType::image ? 1 : 0;
    EXPECT_EQ(pictures, 2);
}

TEST(ImageViews, TheSizeDialogFollowsTheRatioAndRefusesWhatIsNoNumber) {
    QWidget parent;
    std::optional<std::pair<double, double>> applied;
    // The file has 1920 × 1080 pixels and the scale is 2.0, so its natural size is shown as 960 ×
    // 540. The current height of 168.75 appears rounded, as 169.
    QDialog *dialog = showImageSizeAdjustmentDialog(&parent, 1920, 1080, [&](double w, double h) { applied = {w, h}; }, 300, 168.75, 2.0);
    auto *width = dialog->findChild<QLineEdit *>(QStringLiteral("width"));
    auto *height = dialog->findChild<QLineEdit *>(QStringLiteral("height"));
    EXPECT_EQ(width->text(), QStringLiteral("300"));
    EXPECT_EQ(height->text(), QStringLiteral("169"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("naturalSize"))->text(), QStringLiteral("原始尺寸: 960 × 540"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("reset")), Qt::LeftButton);
    EXPECT_EQ(width->text(), QStringLiteral("960"));
    EXPECT_EQ(height->text(), QStringLiteral("540"));
    width->clear();
    // The height follows the typed width by the natural ratio: 480 × 540 / 960 = 270.
    QTest::keyClicks(width, QStringLiteral("480"));
    EXPECT_EQ(height->text(), QStringLiteral("270"));
    // Without the ratio kept, the other field stays.
    dialog->findChild<QCheckBox *>(QStringLiteral("keepRatio"))->setChecked(false);
    width->clear();
    QTest::keyClicks(width, QStringLiteral("100"));
    EXPECT_EQ(height->text(), QStringLiteral("270"));
    // An empty field is no number. Apply must then neither call the callback nor close the dialog,
    // which is used again below.
    height->clear();
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("apply")), Qt::LeftButton);
    EXPECT_FALSE(applied);
    auto *error = dialog->findChild<QLabel *>(QStringLiteral("error"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("请输入有效的数字"));
    QTest::keyClicks(height, QStringLiteral("50"));
    // Taken before the click, because an accepted size closes and deletes the dialog; the raw
    // pointer must not be used after that, while the QPointer turns null.
    QPointer<QDialog> alive(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("apply")), Qt::LeftButton);
    ASSERT_TRUE(applied);
    // 100 × 50 does not have the picture's ratio: with the box unticked both fields are passed on
    // as typed.
    EXPECT_EQ(*applied, std::make_pair(100.0, 50.0));
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return !alive;
    }));
}

TEST(ImageViews, ASizeFromTheDialogReachesTheDocument) {
    PictureFixture p;
    WidgetFixture &f = *p.f;
    f.pump();
    // The dialog gets the block itself, so what it applies goes through the block into the
    // document, where the checks below read it.
    ImageActions::showSizeAdjustmentDialog(std::static_pointer_cast<ImageBlock>(f.c().blockManager.blocks[1]), f.view);
    auto *dialog = f.view->findChild<QDialog *>(QStringLiteral("ImageSizeAdjustmentDialog"));
    ASSERT_TRUE(dialog);
    auto *width = dialog->findChild<QLineEdit *>(QStringLiteral("width"));
    width->clear();
    QTest::keyClicks(width, QStringLiteral("300"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("apply")), Qt::LeftButton);
    f.pump();
    // Only the width was typed. The height came with it, 300 × 100 / 200 = 150, since the ratio is
    // kept unless the box is unticked.
    EXPECT_DOUBLE_EQ(p.stored(1, "showWidth"), 300);
    EXPECT_DOUBLE_EQ(p.stored(1, "showHeight"), 150);
}

TEST(ImageViews, ActionsFindTheFileByIdAndSaveReportsEachOutcome) {
    // The fixture registers files for "pic" and "second" but none for "gone", so the second
    // picture stands for one whose file cannot be found.
    PictureFixture p(R"J([{"type":"image","level":0,"id":"pic","file":"/elsewhere/old.png","width":200,"height":100},)J"
                     R"J({"type":"image","level":0,"id":"gone","file":"/elsewhere/gone.png","width":20,"height":10}])J");
    WidgetFixture &f = *p.f;
    f.pump();
    auto block = [&](int i) { return std::static_pointer_cast<ImageBlock>(f.c().blockManager.blocks[std::size_t(i)]); };
    // The newest toast (an older one may still wait for its deletion).
    auto toastText = [&] {
        const auto toasts = f.view->viewport()->findChildren<QLabel *>(QStringLiteral("ZorvEditToast"));
        return toasts.isEmpty() ? QString() : toasts.last()->text();
    };
    QTemporaryDir out;
    QString suggested;
    QString answer = out.filePath(QStringLiteral("saved.png"));
    const auto original = ImageActions::savePathPicker();
    ImageActions::savePathPicker() = [&](QWidget *, const QString &name, const QString &) {
        suggested = name;
        return answer;
    };
    zorv::test::run(ImageActions::saveImageToLocal(block(0), f.view));
    // The suggested name is taken from the file found by id; the stored path would have given
    // old.png.
    EXPECT_EQ(suggested, QStringLiteral("pic.png"));
    EXPECT_EQ(toastText(), QStringLiteral("图片已保存：") + answer);
    EXPECT_EQ(QImage(answer).pixelColor(3, 3), QColor(Qt::red));
    // An empty path from the picker means that the user cancelled.
    answer.clear();
    zorv::test::run(ImageActions::saveImageToLocal(block(0), f.view));
    EXPECT_EQ(toastText(), QStringLiteral("保存已取消"));
    // The folder does not exist, so writing fails. Only the beginning of the message is compared,
    // as the reason after it is not fixed here.
    answer = out.filePath(QStringLiteral("no/such/folder/x.png"));
    zorv::test::run(ImageActions::saveImageToLocal(block(0), f.view));
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("保存失败: "))) << toastText().toStdString();
    zorv::test::run(ImageActions::saveImageToLocal(block(1), f.view));
    EXPECT_EQ(toastText(), QStringLiteral("找不到图片文件"));
    ImageActions::savePathPicker() = original;
    // The information names the file found by id, never the stored path.
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return block(0)->imageElement().file == p.assets.paths[QStringLiteral("pic")];
    }));
    QWidget *info = ImageActions::showImageInfo(block(0), f.view);
    EXPECT_EQ(info->findChild<QLabel *>(QStringLiteral("imageInfoText"))->text(),
              QStringLiteral("文件名：") + p.assets.paths[QStringLiteral("pic")] + QStringLiteral("\n\n 尺寸：200 * 100"));
    info->close();
}

TEST(ImageViews, ThePreviewPagesThroughThePicturesByIdAndEscapeCloses) {
    PictureFixture p(R"J([{"type":"image","level":0,"id":"pic","file":"","width":200,"height":100},)J"
                     R"J({"type":"image","level":0,"id":"second","file":"/elsewhere/x.png","width":200,"height":100},)J"
                     R"J({"type":"table","level":0,"rows":[[{"type":"text","level":0,"text":"a"},)J"
                     R"J({"type":"image","level":0,"id":"pic","file":"","width":200,"height":100}]]}])J");
    WidgetFixture &f = *p.f;
    f.pump();
    // Opened from block 1, so the window starts at index 1 of the pictures in document order. A
    // QPointer, because Escape deletes the window at the end.
    QPointer<QWidget> window = ImageActions::previewImage(std::static_pointer_cast<ImageBlock>(f.c().blockManager.blocks[1]));
    auto *preview = qobject_cast<ImagePreviewWindow *>(window.data());
    ASSERT_TRUE(preview);
    // The two picture blocks and the table's picture cell.
    EXPECT_EQ(preview->count(), 3);
    EXPECT_EQ(preview->index(), 1);
    // The picture is loaded after the window opens; shown() is null until then, and reading a
    // pixel of it would tell nothing.
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return !preview->shown().isNull();
    }));
    EXPECT_EQ(preview->shown().pixelColor(2, 2), QColor(Qt::blue));
    QTest::keyClick(preview, Qt::Key_Left);
    EXPECT_EQ(preview->index(), 0);
    // Counts on shown() being null again until the new picture has loaded. If the blue one were
    // still there, the wait would end at once and the check for red would fail.
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return !preview->shown().isNull();
    }));
    EXPECT_EQ(preview->shown().pixelColor(2, 2), QColor(Qt::red));
    // At the first picture Left does nothing, and below the third Right from index 0 stays at 2:
    // the pages do not wrap around.
    QTest::keyClick(preview, Qt::Key_Left);
    EXPECT_EQ(preview->index(), 0);
    QTest::keyClick(preview, Qt::Key_Right);
    QTest::keyClick(preview, Qt::Key_Right);
    QTest::keyClick(preview, Qt::Key_Right);
    EXPECT_EQ(preview->index(), 2);
    QTest::keyClick(preview, Qt::Key_Escape);
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return !window;
    }));
}

TEST(ImageViews, APictureCellHasItsFrameAndBarOnlyWithTheCaretInItAndResizesIntoItsCell) {
    PictureFixture p(R"J([{"type":"text","level":0,"text":"above"},{"type":"table","level":0,"rows":[)J"
                     R"J([{"type":"text","level":0,"text":"名称"},{"type":"image","level":0,"id":"pic","file":"","width":200,"height":100}],)J"
                     R"J([{"type":"text","level":0,"text":"second"},{"type":"text","level":0,"text":"第四"}]]}])J");
    WidgetFixture &f = *p.f;
    f.pump();
    auto &table = dynamic_cast<TableBlock &>(*f.c().blockManager.blocks.at(1));
    // The picture is in row 0, column 1. The pointer is kept through the whole test, which is why
    // the drag below also checks that the cell is still the same object.
    auto *cell = dynamic_cast<ImageTableCell *>(&table.cellAt(0, 1)->block());
    ASSERT_NE(cell, nullptr);
    // Reads the cell's own map from the document afresh on each call. -1 stands for a missing map
    // and cannot be mistaken for a size.
    auto cellStored = [&](const char *key) {
        const auto map = YsTable(f.tree(), f.tree().blockMap(1), 1).getCellMap(0, 1);
        return map ? map->get(QString::fromLatin1(key)).toDouble() : -1.0;
    };
    // The caret elsewhere: the picture cell shows neither.
    EXPECT_EQ(p.shown<DragResizeContainer>(), nullptr);
    EXPECT_EQ(p.shown<ImageFloatBar>(), nullptr);

    // The caret after the picture: the frame around it where the cell stands, the bar above.
    f.c().updateCursor(f.position(1, cell->offset + 1), false, true);
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        f.pump();
        return p.shown<DragResizeContainer>() && p.shown<ImageFloatBar>();
    }));
    auto *frame = p.shown<DragResizeContainer>();
    // The same sum as for a picture block, with the cell's place in the table added: column and
    // padding less the sideways scroll, row and the cell's offset in it less the scroll of the
    // page.
    const QPoint cellAt(int(f.view->contentLeft() + 20 + table.columnLeft(1) - table.horizontalOffset() + TableBlock::kCellPadding),
                        int(table.top + 20 - f.c().scrollOffset() + table.getRowTop(0) + table.getCellRowTopOffset(0, 1)));
    // (The views stand on whole pixels: within 1 of the cell's fractional place.)
    auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 2; };
    EXPECT_TRUE(near(frame->pos(), cellAt)) << frame->x() << "," << frame->y();
    EXPECT_TRUE(near(QPoint(frame->width(), frame->height()), QPoint(int(cell->showWidth + 8), int(cell->showHeight + 8))));
    auto *bar = p.shown<ImageFloatBar>();
    EXPECT_TRUE(near(QPoint(bar->geometry().right() + 1, bar->geometry().bottom() + 1),
                     QPoint(int(cellAt.x() + 4 + cell->showWidth), cellAt.y() + 4)));

    // A drag of +20 on the right handle: the cell's map takes the size, one undo step, and the
    // cell stays the one the frame resizes, so a second drag goes on from there.
    const double w0 = cell->showWidth, h0 = cell->showHeight;
    drag(frame->handle(DragResizeContainer::Handle::right), QPoint(4, 20), QPoint(20, 0));
    f.pump();
    EXPECT_DOUBLE_EQ(cellStored("showWidth"), w0 + 20);
    EXPECT_DOUBLE_EQ(cellStored("showHeight"), h0 + 10);
    // `cell` and `frame` are used again below, so the resize must not have replaced either of
    // them.
    EXPECT_EQ(&table.cellAt(0, 1)->block(), cell);
    EXPECT_EQ(p.shown<DragResizeContainer>(), frame);
    EXPECT_DOUBLE_EQ(cell->showWidth, w0 + 20);
    // 20 from the drag and 4 on each side make w0 + 28; the height grew by half as much, so h0 +
    // 10 + 8.
    EXPECT_TRUE(near(QPoint(frame->width(), frame->height()), QPoint(int(w0 + 28), int(h0 + 18))));
    drag(frame->handle(DragResizeContainer::Handle::right), QPoint(4, 20), QPoint(10, 0));
    f.pump();
    EXPECT_DOUBLE_EQ(cellStored("showWidth"), w0 + 30);
    // Each move of the drag is one step: two undone.
    f.c().undo();
    f.c().undo();
    f.pump();
    EXPECT_DOUBLE_EQ(cellStored("showWidth"), w0 + 20);

    // The size dialog of the cell's bar writes into the cell too.
    ImageActions::showSizeAdjustmentDialog(cell->shared_from_this(), f.view);
    auto *dialog = f.view->findChild<QDialog *>(QStringLiteral("ImageSizeAdjustmentDialog"));
    ASSERT_TRUE(dialog);
    auto *width = dialog->findChild<QLineEdit *>(QStringLiteral("width"));
    width->clear();
    QTest::keyClicks(width, QStringLiteral("120"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("apply")), Qt::LeftButton);
    f.pump();
    EXPECT_DOUBLE_EQ(cellStored("showWidth"), 120);
    EXPECT_DOUBLE_EQ(cellStored("showHeight"), 60);

    // The caret in a text cell: both go.
    f.c().updateCursor(f.position(1, table.cellAt(1, 0)->offset + 1), false, true);
    EXPECT_TRUE(zorv::test::waitUntil([&] {
        f.pump();
        return !p.shown<DragResizeContainer>() && !p.shown<ImageFloatBar>();
    }));
}
