// The phone's drawboard page on a real board, with real touch events on the real widgets: a
// second finger cancels a stroke, a two-finger pan glides on, selection taps are counted only
// for a touch on an element that was already selected (and open the inspector), the text tool
// goes through the text dialog, the viewport applies the stored view, keeps the centre on a
// rotation and keeps an edited element visible, and the tool bar with its colour popup and the
// sheet of further tools.
#include "note_editor_fixtures.h"

#include "parts/editor/drawboard/mobile/mobile_drawboard_canvas_stage.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_inspector_sheet.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_text_editor_dialog.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_tool_sheets.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_toolbar.h"
#include "parts/editor/drawboard/mobile/zorv_mobile_draw_content_view.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/infinite_canvas/infinite_canvas_widget.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/tools/tool_manager.h"
#include "zorv_draw/ui/inspector_utils.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace zorv;
using namespace zorv::test::noteeditor;

namespace {

QString mobileBoardDocument(const QString &viewport) {
    return QStringLiteral(R"({"schemaVersion":"2.0",%1"elements":[
        {"id":"r","type":"rect","rect":{"left":-150,"top":-200,"right":-50,"bottom":-120},"label":"需求",
         "fillStyle":{"color":4294967295,"paintingStyle":"fill"}},
        {"id":"t","type":"text","position":{"x":20,"y":-200},"text":"已有文字 😀","maxWidth":200}]})")
        .arg(viewport);
}

class DrawboardMobileTest : public NoteEditorTest {
protected:
    void SetUp() override {
        NoteEditorTest::SetUp();
        touch.reset(QTest::createTouchDevice());
        window.resize(390, 760);
        window.show();
    }
    void TearDown() override {
        for (auto *body : window.findChildren<MobileDrawboardSheetBody *>())
            if (body->isVisible())
                QTest::mouseClick(body->closeButton(), Qt::LeftButton);
        for (auto *dialog : window.findChildren<MobileDrawboardTextEditorDialog *>())
            if (dialog->isVisible())
                QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        test::waitUntil([] { return !mobileDrawboardSheetIsOpen(); });
        page.reset();
        controller.reset();
        NoteEditorTest::TearDown();
    }
    void open(const QString &viewport = QStringLiteral(R"("viewport":{"scale":1,"centerX":0,"centerY":0},)")) {
        note = storedNote(QStringLiteral("手机白板"), mobileBoardDocument(viewport), QStringLiteral("drawboard"));
        controller = std::make_unique<ZorvDrawContentController>(std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId));
        page = std::make_unique<ZorvMobileDrawContentView>(controller.get(), &window);
        page->setGeometry(window.rect());
        page->show();
        page->mount();
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return controller->hasLoadedDocument() && stage() && page->viewport()->initialViewportApplied() &&
                   !page->viewport()->isViewportSyncScheduled();
        }));
    }
    MobileDrawboardCanvasStage *stage() { return page ? page->viewport()->stage() : nullptr; }
    QWidget *target() { return stage()->canvasWidget()->viewport(); }
    draw::CanvasController &canvas() { return *controller->canvasController(); }
    draw::InfiniteCanvasController &view() { return *controller->viewController(); }
    QPoint screenOf(QPointF world) { return view().worldToScreen(world).toPoint(); }
    QString toolId() { return canvas().currentTool() ? canvas().currentTool()->id() : QString(); }
    void touchTap(QPoint at, int travel = 0) {
        QTest::touchEvent(target(), touch.get()).press(0, at, target());
        if (travel)
            QTest::touchEvent(target(), touch.get()).move(0, at + QPoint(travel, 0), target());
        QTest::touchEvent(target(), touch.get()).release(0, at + QPoint(travel, 0), target());
        settle();
    }
    MobileDrawboardTextEditorDialog *shownDialog() {
        for (auto *dialog : window.findChildren<MobileDrawboardTextEditorDialog *>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    QList<MobileDrawboardSheetBody *> shownSheets() {
        QList<MobileDrawboardSheetBody *> shown;
        for (auto *body : window.findChildren<MobileDrawboardSheetBody *>())
            if (body->isVisible())
                shown << body;
        return shown;
    }

    std::unique_ptr<QPointingDevice> touch;
    QWidget window;
    ZorvNote note;
    std::unique_ptr<ZorvDrawContentController> controller;
    std::unique_ptr<ZorvMobileDrawContentView> page;
};

} // namespace

TEST_F(DrawboardMobileTest, ASecondFingerCancelsAStrokeAndATwoFingerPanGlidesOn) {
    open();
    controller->setCanvasTool(QStringLiteral("pen"));
    const int before = int(canvas().elements().size());
    QTest::touchEvent(target(), touch.get()).press(0, QPoint(100, 400), target());
    for (int i = 1; i <= 4; ++i)
        QTest::touchEvent(target(), touch.get()).move(0, QPoint(100 + 15 * i, 400 + 10 * i), target());
    ASSERT_TRUE(canvas().state().previewElement);
    QTest::touchEvent(target(), touch.get()).stationary(0).press(1, QPoint(260, 400), target());
    EXPECT_TRUE(stage()->isMultiTouchActive());
    EXPECT_FALSE(canvas().state().previewElement);
    EXPECT_EQ(stage()->tapCandidateCount(), 0);
    // Both fingers pan the view and lift while it moves: it glides on, 0.995 of each step.
    const QPointF start = view().transform().offset();
    for (int i = 1; i <= 6; ++i)
        QTest::touchEvent(target(), touch.get())
            .move(0, QPoint(160 + 12 * i, 440), target())
            .move(1, QPoint(260 + 12 * i, 400), target());
    EXPECT_NE(view().transform().offset(), start);
    QTest::touchEvent(target(), touch.get()).release(1, QPoint(332, 400), target()).stationary(0);
    QTest::touchEvent(target(), touch.get()).release(0, QPoint(232, 440), target());
    EXPECT_EQ(int(canvas().elements().size()), before) << "the stroke was cancelled";
    ASSERT_TRUE(stage()->isFlinging());
    const QPointF v = stage()->flingVelocity();
    EXPECT_GT(v.x(), 0.5);
    const QPointF at = view().transform().offset();
    stage()->handleFlingTick();
    EXPECT_EQ(view().transform().offset(), at + v);
    EXPECT_NEAR(stage()->flingVelocity().x(), v.x() * 0.995, 1e-9);
    // The view keeps moving by itself; a new finger stops it.
    const QPointF moving = view().transform().offset();
    ASSERT_TRUE(test::waitUntil([&] { return view().transform().offset() != moving; }));
    QTest::touchEvent(target(), touch.get()).press(0, QPoint(200, 300), target());
    EXPECT_FALSE(stage()->isFlinging());
    QTest::touchEvent(target(), touch.get()).release(0, QPoint(200, 300), target());

    // A two-finger touch that did not move the view leaves no glide.
    controller->setCanvasTool(QStringLiteral("select"));
    QTest::touchEvent(target(), touch.get()).press(0, QPoint(150, 500), target());
    QTest::touchEvent(target(), touch.get()).stationary(0).press(1, QPoint(250, 500), target());
    QTest::touchEvent(target(), touch.get()).release(1, QPoint(250, 500), target()).stationary(0);
    QTest::touchEvent(target(), touch.get()).release(0, QPoint(150, 500), target());
    EXPECT_FALSE(stage()->isFlinging());
    EXPECT_EQ(stage()->pointerCount(), 0);
}

TEST_F(DrawboardMobileTest, ATouchOnAnAlreadySelectedElementIsASelectionTapThatOpensTheInspector) {
    open();
    controller->setCanvasTool(QStringLiteral("select"));
    MobileDrawboardSelectionTapSignal *signal = page->viewport()->selectionTapSignal();
    const QPoint rect = screenOf(QPointF(-100, -160));
    // The first tap selects the rectangle: it was not selected at the press.
    touchTap(rect);
    ASSERT_TRUE(canvas().state().selectedIds.contains(QStringLiteral("r")));
    EXPECT_EQ(signal->value(), 0);
    // A mouse click on it never counts. (Presses more than 8 apart: no double tap, which
    // would open the label's dialog.)
    QTest::mouseClick(target(), Qt::LeftButton, {}, rect + QPoint(25, 0));
    settle();
    EXPECT_EQ(signal->value(), 0);
    EXPECT_FALSE(shownDialog());
    // A touch that travels more than 18 pixels is no tap.
    const QPoint from = rect - QPoint(25, 0);
    QTest::touchEvent(target(), touch.get()).press(0, from, target());
    QTest::touchEvent(target(), touch.get()).move(0, from + QPoint(10, 0), target());
    QTest::touchEvent(target(), touch.get()).move(0, from + QPoint(19, 0), target());
    QTest::touchEvent(target(), touch.get()).release(0, from + QPoint(19, 0), target());
    settle();
    EXPECT_EQ(signal->value(), 0);
    // A touch tap on it now: counted once, and the inspector opens for the rectangle.
    const QPoint moved = screenOf(canvas().elementById(QStringLiteral("r"))->bounds().center()) + QPoint(0, 20);
    ASSERT_TRUE(canvas().state().selectedIds.contains(QStringLiteral("r")));
    QTest::touchEvent(target(), touch.get()).press(0, moved, target());
    EXPECT_EQ(stage()->tapCandidateCount(), 1);
    QTest::touchEvent(target(), touch.get()).release(0, moved, target());
    settle();
    EXPECT_EQ(signal->value(), 1);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return shownSheets().size() == 1; }));
    EXPECT_EQ(shownSheets().first()->findChild<QLabel *>(QStringLiteral("MobileDrawboardSheetTitle"))->text(), QStringLiteral("矩形"));
    EXPECT_FALSE(shownDialog()) << "the tap did not open the label editor";
    QTest::mouseClick(shownSheets().first()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !mobileDrawboardSheetIsOpen(); }));
    // Under another tool the tap is no selection tap.
    controller->setCanvasTool(QStringLiteral("pan"));
    canvas().select(QStringLiteral("r"));
    touchTap(moved - QPoint(0, 30));
    EXPECT_EQ(signal->value(), 1);
}

TEST_F(DrawboardMobileTest, TheTextToolWritesAndEditsTextsThroughTheDialog) {
    open();
    controller->setCanvasTool(QStringLiteral("text"));
    EXPECT_EQ(canvas().currentTool()->name(), QStringLiteral("Mobile text"));
    const int before = int(canvas().elements().size());
    const QPointF world(0, 150);
    // A tap on empty canvas opens "添加文字"; dismissed, nothing changes.
    touchTap(screenOf(world));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return shownDialog() != nullptr; }));
    EXPECT_TRUE(stage()->isTextDialogOpen());
    QTest::mouseClick(shownDialog()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !shownDialog() && !stage()->isTextDialogOpen(); }));
    EXPECT_EQ(int(canvas().elements().size()), before);
    // Confirmed: a selected text at the tapped point, the select tool active, one undo step.
    touchTap(screenOf(world));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return shownDialog() != nullptr; }));
    MobileDrawboardTextEditorDialog *dialog = shownDialog();
    EXPECT_EQ(dialog->fontSize(), 16);
    EXPECT_EQ(dialog->color(), canvas().brushSettings().color);
    dialog->textField()->setPlainText(QStringLiteral("新的想法 💡"));
    dialog->submit();
    ASSERT_TRUE(test::waitUntil([&] { settle(); return int(canvas().elements().size()) == before + 1; }));
    const auto created = draw::elementCast<draw::TextElement>(canvas().elements().last());
    ASSERT_TRUE(created);
    EXPECT_EQ(created->text(), QStringLiteral("新的想法 💡"));
    EXPECT_NEAR(created->position().x(), world.x(), 1);
    EXPECT_NEAR(created->position().y(), world.y(), 1);
    EXPECT_EQ(created->style().height, 1.2);
    EXPECT_EQ(canvas().state().selectedIds, QSet<QString>{created->id()});
    EXPECT_EQ(toolId(), QStringLiteral("select"));
    EXPECT_EQ(QUuid(created->id()).version(), QUuid::Random);
    // A touch that travels more than 18 pixels writes nothing.
    controller->setCanvasTool(QStringLiteral("text"));
    touchTap(screenOf(QPointF(-100, 250)), 25);
    settle();
    EXPECT_FALSE(shownDialog());
    // Tapping an existing text opens its dialog instead of the in-place editor.
    touchTap(screenOf(QPointF(40, -190)));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return shownDialog() != nullptr; }));
    EXPECT_FALSE(canvas().editingTextElementId());
    EXPECT_EQ(shownDialog()->textField()->toPlainText(), QStringLiteral("已有文字 😀"));
    shownDialog()->textField()->setPlainText(QStringLiteral("改过的文字"));
    shownDialog()->submit();
    ASSERT_TRUE(test::waitUntil([&] { settle(); return draw::textOf(canvas().elementById(QStringLiteral("t"))) == QStringLiteral("改过的文字"); }));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !stage()->isTextDialogOpen(); }));
    // The stage gone (its page shows no board now), the canvas has its own text tool again.
    page->viewport()->setController(nullptr);
    EXPECT_FALSE(stage());
    EXPECT_EQ(canvas().toolManager().tool(QStringLiteral("text"))->name(), QStringLiteral("Text"));
}

TEST_F(DrawboardMobileTest, TheViewportAppliesTheStoredViewKeepsTheCentreAndKeepsTheEditedElementVisible) {
    // Where an edited element's screen rectangle is moved in a 390 x 400 body, top inset 40.
    struct ShiftCase {
        const char *name;
        QRectF rect;
        double top;
        QPointF shift;
    };
    for (const ShiftCase &c : {
             ShiftCase{"inside", {100, 100, 80, 40}, 40, {0, 0}},
             ShiftCase{"off the right and bottom", {350, 380, 80, 40}, 40, {378 - 430, 388 - 420}},
             ShiftCase{"off the left, above the inset", {-30, 10, 80, 40}, 40, {42, 30}},
             ShiftCase{"wider than the screen less 24", {-50, 100, 367, 40}, 40, {0, 0}},
             ShiftCase{"taller than the room: to the top limit", {100, 200, 80, 360}, 40, {0, -160}},
             ShiftCase{"an inset below 12 counts 12", {100, 0, 80, 40}, 0, {0, 12}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MobileDrawboardViewport::keepVisibleShift(c.rect, QSizeF(390, 400), c.top), c.shift);
    }

    // The stored view is applied once the board has loaded.
    open(QStringLiteral(R"("viewport":{"scale":2,"centerX":100,"centerY":50},)"));
    EXPECT_DOUBLE_EQ(view().transform().scale(), 2);
    const QPointF centre = view().screenToWorld(QPointF(195, 380));
    EXPECT_NEAR(centre.x(), 100, 0.5);
    EXPECT_NEAR(centre.y(), 50, 0.5);
    // Rotated: the world point at the centre stays there.
    page->resize(760, 390);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return view().viewportSize() == QSizeF(760, 390); }));
    settle();
    const QPointF rotated = view().screenToWorld(QPointF(380, 195));
    EXPECT_NEAR(rotated.x(), 100, 0.5);
    EXPECT_NEAR(rotated.y(), 50, 0.5);

    // The keyboard up while a text is edited in place: the text comes fully into view. (The
    // stage hands in-place edits to the text dialog, except while a dialog is open: here the
    // one of a new text.)
    view().applyViewport(draw::DocumentViewport{1.0, -300.0, 300.0});
    controller->setCanvasTool(QStringLiteral("text"));
    touchTap(QPoint(100, 100));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return shownDialog() != nullptr; }));
    canvas().beginTextEditing(QStringLiteral("t"));
    ASSERT_EQ(canvas().editingTextElementId(), std::optional<QString>(QStringLiteral("t")));
    // The keyboard takes 40 of the height: the body shrinks, and the sync keeps the text visible.
    page->resize(760, 350);
    page->viewport()->scheduleViewportSync(QSizeF(760, 350), true, 40);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !page->viewport()->isViewportSyncScheduled(); }));
    const draw::Rect b = canvas().elementById(QStringLiteral("t"))->bounds();
    const QPointF topLeft = view().worldToScreen(QPointF(b.left, b.top));
    const QPointF bottomRight = view().worldToScreen(QPointF(b.right, b.bottom));
    EXPECT_GE(topLeft.x(), 12 - 0.5);
    EXPECT_LE(bottomRight.x(), 748 + 0.5);
    EXPECT_GE(topLeft.y(), 40 - 0.5);
    EXPECT_LE(bottomRight.y(), 338 + 0.5);
    EXPECT_EQ(view().viewportSize(), QSizeF(760, 350));
}

TEST_F(DrawboardMobileTest, ABoardWithoutAStoredScaleOpensAtTheDefaultView) {
    open(QStringLiteral(R"("viewport":{"centerX":500,"centerY":500},)"));
    EXPECT_DOUBLE_EQ(view().transform().scale(), 1);
    EXPECT_FALSE(MobileDrawboardViewport::readSavedViewport(controller.get())->scale);
}

TEST_F(DrawboardMobileTest, TheToolBarMarksItsToolAndOpensTheColourPopupAndTheSheetOfFurtherTools) {
    // On an overlay 300 wide the popup is 276 wide, 12 from the left; for a button 40 from the
    // top its top is 0.
    EXPECT_EQ(MobileDrawboardToolbar::colorPopupGeometry(QSizeF(300, 700), QRectF(20, 40, 44, 44)), QRectF(12, 0, 276, 52));
    EXPECT_EQ(MobileDrawboardToolbar::colorPopupGeometry(QSizeF(1000, 700), QRectF(478, 600, 44, 44)), QRectF(332, 540, 336, 52));

    open();
    MobileDrawboardToolbar *bar = page->viewport()->toolbar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->geometry(), QRect(12, 760 - 16 - 48, 390 - 24, 48));
    QStringList labels;
    for (MobileToolbarButton *b : bar->toolButtons())
        labels << b->label();
    EXPECT_EQ(labels, (QStringList{"选择", "拖动画布", "画笔", "文字", "荧光笔", "直线", "橡皮"}));
    for (QWidget *w : {static_cast<QWidget *>(bar->colorButton()), static_cast<QWidget *>(bar->moreButton())})
        EXPECT_GE(w->width(), 44);
    EXPECT_EQ(bar->colorButton()->toolTip(), QStringLiteral("颜色"));
    EXPECT_EQ(bar->moreButton()->toolTip(), QStringLiteral("更多工具"));
    auto frameSelected = [&](const QString &label) {
        QWidget *frame = bar->findChild<QWidget *>(QStringLiteral("mobile-toolbar-selection-") + label);
        return frame && frame->property("selected").toBool();
    };

    // The colour button opens and closes the popup.
    QTest::mouseClick(bar->colorButton(), Qt::LeftButton);
    ASSERT_TRUE(bar->colorPopup());
    EXPECT_TRUE(frameSelected(QStringLiteral("颜色")));
    QTest::mouseClick(bar->colorButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(bar->colorPopup());
    // "画笔" while it shows: the popup closes, the pen is active and marked.
    QTest::mouseClick(bar->colorButton(), Qt::LeftButton);
    ASSERT_TRUE(bar->colorPopup());
    QTest::mouseClick(bar->toolButton(QStringLiteral("画笔")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(bar->colorPopup());
    EXPECT_EQ(toolId(), QStringLiteral("pen"));
    EXPECT_TRUE(frameSelected(QStringLiteral("画笔")));
    EXPECT_FALSE(frameSelected(QStringLiteral("选择")));

    // A listed colour: the brush takes it and its fill the same at 12 %; exactly it is marked.
    QTest::mouseClick(bar->colorButton(), Qt::LeftButton);
    ASSERT_TRUE(bar->colorPopup());
    QWidget *red = bar->colorPopup()->findChild<QWidget *>(QStringLiteral("mobile-toolbar-swatch-%1").arg(0xFFEF4444u));
    ASSERT_TRUE(red);
    EXPECT_EQ(red->accessibleName(), QStringLiteral("选择绘图颜色"));
    QTest::mouseClick(red, Qt::LeftButton);
    settle();
    EXPECT_FALSE(bar->colorPopup());
    EXPECT_EQ(canvas().brushSettings().color, 0xFFEF4444u);
    ASSERT_TRUE(canvas().brushSettings().fillColor);
    EXPECT_EQ(*canvas().brushSettings().fillColor, 0x1FEF4444u);
    auto markedSwatches = [&] {
        QList<quint32> marked;
        for (QWidget *w : bar->colorPopup()->findChildren<QWidget *>())
            if (w->objectName().startsWith(QStringLiteral("mobile-toolbar-swatch-")) && w->property("selected").toBool())
                marked << w->property("argb").value<quint32>();
        return marked;
    };
    bar->showColorPopup();
    ASSERT_TRUE(bar->colorPopup());
    EXPECT_EQ(markedSwatches(), QList<quint32>{0xFFEF4444u});
    // A colour from outside the list marks none; the open popup follows the brush.
    bar->applyDrawingColor(0xFF123456);
    bar->showColorPopup();
    EXPECT_TRUE(markedSwatches().isEmpty());
    canvas().updateBrushSettings(canvas().brushSettings().copyWith(0xFF22C55E));
    settle();
    ASSERT_TRUE(bar->colorPopup());
    EXPECT_EQ(markedSwatches(), QList<quint32>{0xFF22C55Eu});
    // A press on the board closes it (and still reaches the board).
    QTest::mouseClick(target(), Qt::LeftButton, {}, QPoint(200, 200));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !bar->colorPopup(); }));

    // A tool the bar does not offer: no tool button is marked.
    controller->setCanvasTool(QStringLiteral("rect"));
    settle();
    for (MobileToolbarButton *b : bar->toolButtons())
        EXPECT_FALSE(b->isSelected()) << b->label().toStdString();

    // The more button opens the tool sheet once; pressed again while it shows, nothing more.
    QTest::mouseClick(bar->moreButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return shownSheets().size() == 1; }));
    EXPECT_TRUE(bar->isMoreSheetOpen());
    EXPECT_TRUE(frameSelected(QStringLiteral("更多工具")));
    bar->moreButton()->click();
    settle();
    EXPECT_EQ(shownSheets().size(), 1);
    QTest::mouseClick(shownSheets().first()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !mobileDrawboardSheetIsOpen() && !bar->isMoreSheetOpen(); }));

    // A sheet belongs to its page: the page gone, its sheet goes too.
    QTest::mouseClick(bar->moreButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return shownSheets().size() == 1; }));
    page.reset();
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !mobileDrawboardSheetIsOpen() && shownSheets().isEmpty(); }));
}

TEST_F(DrawboardMobileTest, ABoardThatCannotBeReadShowsItsMessageOverAPageThatTakesNoInput) {
    note = storedNote(QStringLiteral("坏白板"), QStringLiteral(R"({"schemaVersion":"9.0","elements":[]})"), QStringLiteral("drawboard"));
    controller = std::make_unique<ZorvDrawContentController>(std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId));
    page = std::make_unique<ZorvMobileDrawContentView>(controller.get(), &window);
    page->setGeometry(window.rect());
    page->show();
    page->mount();
    ASSERT_TRUE(test::waitUntil([&] { settle(); return controller->loadFailed(); }));
    settle();
    QLabel *message = page->viewport()->loadErrorLabel();
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), controller->loadErrorMessage().value_or(QString()));
    EXPECT_FALSE(message->text().isEmpty());
    ASSERT_TRUE(stage());
    EXPECT_FALSE(stage()->isEnabled());
    EXPECT_FALSE(page->viewport()->toolbar()->isEnabled());
}
