// The phone's inspector sheet on a real board: the header and sections per element kind, a
// confirmed tap that opens one sheet only under the select tool, paints and widths that mark
// the element's own and change it as one step, the actions on the whole selection, the lock
// of the shown element's layer, the sheet closing once nothing is selected, and the columns
// of the action row.
#include "note_editor_fixtures.h"

#include "kit/desktop/desktop_dialog.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_inspector_sheet.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_text_editor_dialog.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_tool_sheets.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/drawboard/zorv_draw_content_view.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/history/history_manager.h"
#include "zorv_draw/serialization/canvas_serializer.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/ui/inspector_fields.h"
#include "zorv_draw/ui/inspector_utils.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using namespace zorv;
using namespace zorv::test::noteeditor;

namespace {

// Drives the phone's inspector sheet with real mouse clicks on a stored note whose canvas is fully
// loaded. A tap signal opens the sheet, its cells edit the canvas through the controller, and the
// tests then read the canvas and the rebuilt sheet again. Sheets open, rebuild and close through
// the event loop, so checks come after settle or waitUntil. Widgets replaced by a rebuild can
// linger with a retired mark, and the lookups skip them. Whether a sheet is open is asked without
// naming a window, so each test has to leave none behind.
draw::ElementPtr inspectorElement(const char *json) { return draw::CanvasSerializer::elementFromJson(Json::parse(json)); }

// Holds one window, one drawboard note and its mounted view for each test, together with the
// lookups that find the inspector among the other sheets of the window.
class DrawboardInspectorTest : public NoteEditorTest {
protected:
    void SetUp() override {
        NoteEditorTest::SetUp();
        window.resize(390, 760);
        window.show();
        note = storedNote(QStringLiteral("白板"), QString(), QStringLiteral("drawboard"));
        controller = std::make_unique<ZorvDrawContentController>(std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId));
        view = std::make_unique<ui::MvcView>(controller.get());
        view->mount();
        // Waits for the document as well as the canvas: the tests put in their own elements right
        // afterwards, and a load finishing later could replace them. If the wait fails, gtest
        // skips the test body and goes on to TearDown.
        ASSERT_TRUE(test::waitUntil([&] { settle(); return controller->isCanvasReady() && controller->hasLoadedDocument(); }));
        controller->viewController()->setViewportSize(QSizeF(390, 600));
    }
    // Closes what a test left open before taking the board apart, so that no sheet still refers to
    // the controller. The view goes before the controller because it was built on a plain pointer
    // to it.
    void TearDown() override {
        for (auto *body : window.findChildren<MobileDrawboardSheetBody *>())
            if (body->isVisible())
                QTest::mouseClick(body->closeButton(), Qt::LeftButton);
        test::waitUntil([] { return !mobileDrawboardSheetIsOpen(); });
        view.reset();
        controller.reset();
        NoteEditorTest::TearDown();
    }
    draw::CanvasController &canvas() { return *controller->canvasController(); }
    // Tells the inspector from other drawboard sheets by the inspector body inside it, so an open
    // tool sheet gives nullptr here. Hidden sheets are passed over because a closed one may still
    // be a child of the window.
    MobileDrawboardSheetBody *shownSheet() {
        for (auto *body : window.findChildren<MobileDrawboardSheetBody *>())
            if (body->isVisible() && body->findChild<MobileInspectorBody *>())
                return body;
        return nullptr;
    }
    MobileInspectorBody *shownBody() {
        MobileDrawboardSheetBody *sheet = shownSheet();
        return sheet ? sheet->findChild<MobileInspectorBody *>() : nullptr;
    }
    // Needs an open inspector: shownSheet is used without a null check, so call it after
    // openedWith has succeeded.
    QString sheetTitle() { return shownSheet()->findChild<QLabel *>(QStringLiteral("MobileDrawboardSheetTitle"))->text(); }
    // The live cell of an object name (and label, for actions) in the shown sheet.
    QList<QWidget *> liveCells(const QString &name) {
        // Looks the cells up afresh on each call, and gives an empty list when no inspector is
        // open. Pointers from before an edit may belong to a retired row, so the tests ask again
        // rather than keep them.
        QList<QWidget *> cells;
        if (MobileInspectorBody *body = shownBody())
            for (QWidget *w : body->findChildren<QWidget *>(name))
                if (!w->property("retired").toBool())
                    cells << w;
        return cells;
    }
    // Finds an action by its label, which changes with the state: once the layer is locked, the
    // lock action is found under its unlock label and the old one gives nullptr.
    QWidget *action(const QString &label) {
        for (QWidget *w : liveCells(QStringLiteral("MobileInspectorAction")))
            if (w->accessibleName() == label)
                return w;
        return nullptr;
    }
    // A null widget fails the test, but the ASSERT leaves just this helper and the caller carries
    // on. Settling afterwards lets the sheet rebuild before the next lookup.
    void tap(QWidget *w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // Raises the signal and waits for the inspector body, since the sheet does not have to be
    // there when raise returns.
    bool openedWith(MobileDrawboardSelectionTapSignal &signal) {
        signal.raise();
        return test::waitUntil([&] { settle(); return shownBody() != nullptr; });
    }

    QWidget window;
    ZorvNote note;
    std::unique_ptr<ZorvDrawContentController> controller;
    std::unique_ptr<ui::MvcView> view;
};

} // namespace

TEST_F(DrawboardInspectorTest, HeaderAndSectionsFollowTheElementKind) {
    const QString text = QStringLiteral("文字内容"), arrows = QStringLiteral("箭头"), act = QStringLiteral("操作");
    const QStringList paints = {QStringLiteral("填充颜色"), QStringLiteral("描边颜色"), QStringLiteral("描边宽度")};
    // The icon and title are checked through the label function, the sections through a body built
    // on the canvas.
    struct KindCase {
        const char *json;
        const char *icon;
        const char *title;
        QStringList sections;
    };
    // Sections come in a fixed order: text, paints, arrows, actions. Connectors differ: the line
    // and polyline have text and arrows, the curve arrows but no text, the arrow text but no arrow
    // choice. An unknown widgetType and an unknown type each get a general label and still offer
    // the actions.
    const QList<KindCase> cases = {
        {R"({"id":"k","type":"widget","widgetType":"zorvline_note_card","worldRect":{"left":0,"top":0,"right":80,"bottom":60}})",
         "file-text", "笔记卡片", {act}},
        {R"({"id":"k","type":"widget","widgetType":"mindmap_node","worldRect":{"left":0,"top":0,"right":80,"bottom":60}})",
         "git-branch", "思维导图节点", {act}},
        {R"({"id":"k","type":"widget","widgetType":"calendar","worldRect":{"left":0,"top":0,"right":80,"bottom":60}})",
         "layout-grid", "画布组件", {act}},
        {R"({"id":"k","type":"text","text":"标题 😀"})", "heading", "文字", {text, act}},
        {R"({"id":"k","type":"rect","rect":{"left":0,"top":0,"right":80,"bottom":60}})", "square", "矩形",
         QStringList{text} + paints + QStringList{act}},
        {R"({"id":"k","type":"polyline","points":[{"x":0,"y":0},{"x":50,"y":0},{"x":50,"y":50}]})", "activity", "折线",
         {text, arrows, act}},
        {R"({"id":"k","type":"path","points":[{"x":0,"y":0},{"x":9,"y":9}]})", "pen-line", "手绘", {act}},
        {R"({"id":"k","type":"line","start":{"x":0,"y":0},"end":{"x":90,"y":0}})", "circle-minus", "直线", {text, arrows, act}},
        {R"({"id":"k","type":"image","rect":{"left":0,"top":0,"right":80,"bottom":60}})", "image", "图片", {act}},
        {R"({"id":"k","type":"ellipse","rect":{"left":0,"top":0,"right":80,"bottom":60}})", "circle", "椭圆",
         QStringList{text} + paints + QStringList{act}},
        {R"({"id":"k","type":"drawioShape","shapeKey":"hexagon","rect":{"left":0,"top":0,"right":80,"bottom":60}})", "shapes",
         "图形", QStringList{text} + paints + QStringList{act}},
        {R"({"id":"k","type":"curve","start":{"x":0,"y":0},"end":{"x":90,"y":0},"control":{"x":45,"y":-30}})", "activity", "曲线",
         {arrows, act}},
        {R"({"id":"k","type":"arrow","start":{"x":0,"y":0},"end":{"x":90,"y":0}})", "arrow-right", "箭头", {text, act}},
        {R"({"id":"k","type":"hologram"})", "scan", "元素", {act}},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.json);
        const draw::ElementPtr element = inspectorElement(c.json);
        const auto [icon, title] = mobileDrawboardElementTypeLabel(element);
        EXPECT_EQ(icon, QString::fromUtf8(c.icon));
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        canvas().replaceElements({element});
        canvas().select(QStringLiteral("k"));
        // Built straight on the controller without a sheet around it, after the selection is made,
        // so what it shows comes from its constructor and not from a later update.
        MobileInspectorBody body(controller.get());
        EXPECT_EQ(body.sectionTitles(), c.sections);
        EXPECT_EQ(body.shownElementId(), QStringLiteral("k"));
    }
    // Nothing selected: nothing shown.
    canvas().deselectAll();
    MobileInspectorBody empty(controller.get());
    EXPECT_TRUE(empty.sectionTitles().isEmpty());

    // The action row: 2 columns below 360 wide or above scale 1.2 (three lines), else 4 (two).
    EXPECT_EQ(mobileDrawboardInspectorActionColumns(359, 1.0), 2);
    // 360 is the first width with four columns, so 359 and 360 pin the border from both sides. At
    // 360 a scale of 1.3 alone brings it back to two.
    EXPECT_EQ(mobileDrawboardInspectorActionColumns(360, 1.0), 4);
    EXPECT_EQ(mobileDrawboardInspectorActionColumns(360, 1.3), 2);
    canvas().replaceElements({inspectorElement(R"({"id":"k","type":"path","points":[{"x":0,"y":0},{"x":9,"y":9}]})")});
    MobileInspectorBody body(controller.get());
    auto *row = static_cast<MobileInspectorCellRow *>(body.buildActionRow(canvas().elementById(QStringLiteral("k"))));
    // Three rows of 56 with two gaps of 8 make 184. At 360 wide two rows and one gap make 120.
    // Three rows of two and two rows of four both fit when there are five or six actions.
    EXPECT_EQ(row->heightForWidth(359), 56 * 3 + 8 * 2);
    EXPECT_EQ(row->heightForWidth(360), 56 * 2 + 8);
    // The cells get their places when the row is laid out, so it needs a size and must be shown
    // before a geometry can be read.
    row->resize(360, row->heightForWidth(360));
    row->show();
    EXPECT_EQ(row->cells().value(1)->geometry(), QRect(92, 0, 84, 56)); // (360 − 24) / 4 wide, 8 apart
    // The scale is static, so the row picks it up without being rebuilt: the same 360 now needs
    // two columns and three rows again. It must go back to 1.0, or later tests would measure with
    // large text.
    ZorvDrawContentView::setTextScaleFactor(1.3);
    EXPECT_EQ(row->heightForWidth(360), 56 * 3 + 8 * 2);
    ZorvDrawContentView::setTextScaleFactor(1.0);
    delete row;
}

TEST_F(DrawboardInspectorTest, AConfirmedTapOpensOneSheetThatEditsTheBoardAndClosesWhenNothingIsSelected) {
    // The order matters: r comes before e on the board, and the selection below names them the
    // other way round. The stroke is opaque black and 3 wide, both absent from the sheet's
    // choices, so at first nothing is marked in those rows.
    canvas().replaceElements(
        {inspectorElement(R"({"id":"r","type":"rect","rect":{"left":0,"top":0,"right":120,"bottom":80},
                              "strokeStyle":{"color":4278190080,"strokeWidth":3},"label":"需求 ✍️"})"),
         inspectorElement(R"({"id":"e","type":"ellipse","rect":{"left":200,"top":0,"right":300,"bottom":80},
                              "fillStyle":{"color":4294964950,"paintingStyle":"fill"}})"),
         inspectorElement(R"({"id":"p","type":"polyline","points":[{"x":0,"y":200},{"x":60,"y":200},{"x":60,"y":260}]})")});
    MobileDrawboardSelectionTapSignal signal;
    // Made on the heap because the end of the test deletes it while its sheet is open.
    auto *inspector = new MobileDrawboardInspectorSheet(controller.get(), &signal, &window);

    // Not under the select tool, or with nothing selected: nothing opens.
    controller->setCanvasTool(QStringLiteral("pen"));
    canvas().select(QStringLiteral("r"));
    signal.raise();
    settle();
    EXPECT_FALSE(inspector->isShowing());
    EXPECT_FALSE(shownSheet());
    controller->setCanvasTool(QStringLiteral("select"));
    // The tool is right now and the selection is missing, so each of the two conditions is tested
    // alone.
    canvas().deselectAll();
    signal.raise();
    settle();
    EXPECT_FALSE(shownSheet());

    // Another drawboard sheet open: the inspector does not open and its flag is reset.
    canvas().select(QStringLiteral("r"));
    // The task would not finish until the sheet is closed, so it is started without waiting for
    // its result and the test watches for the widget instead.
    fireAndForget(showMobileDrawboardToolSheet(&window, controller.get()));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return window.findChild<MobileDrawboardToolSheet *>() != nullptr; }));
    signal.raise();
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !inspector->isShowing(); }));
    // The tool sheet is still open at this point, but it holds no inspector body, so the lookup
    // finds nothing.
    EXPECT_FALSE(shownSheet());
    for (auto *body : window.findChildren<MobileDrawboardSheetBody *>())
        if (body->isVisible())
            QTest::mouseClick(body->closeButton(), Qt::LeftButton);
    // The inspector can open only after the other sheet is really gone; a click on its close
    // button merely starts that.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !mobileDrawboardSheetIsOpen(); }));

    // Several selected: the first in the board's order is shown; a second tap opens nothing more.
    canvas().setSelection({QStringLiteral("e"), QStringLiteral("r")});
    ASSERT_TRUE(openedWith(signal));
    EXPECT_TRUE(inspector->isShowing());
    // The inspector's own pointer and the sheet found in the window must be the same, so no second
    // sheet is hiding behind it.
    EXPECT_EQ(inspector->openSheet(), shownSheet());
    EXPECT_EQ(sheetTitle(), QStringLiteral("矩形"));
    EXPECT_EQ(shownSheet()->findChild<QLabel *>(QStringLiteral("MobileDrawboardSheetSubtitle"))->text(), QStringLiteral("已选中"));
    signal.raise();
    settle();
    // Counts visible sheets of any kind, since shownSheet stops at the first match and would not
    // notice a second one.
    int shown = 0;
    for (auto *body : window.findChildren<MobileDrawboardSheetBody *>())
        shown += body->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    auto *textButton = liveCells(QStringLiteral("mobile-inspector-edit-text")).value(0);
    ASSERT_TRUE(textButton);
    EXPECT_EQ(textButton->accessibleName(), QStringLiteral("需求 ✍️"));

    // The rectangle has no fill: the transparent swatch is marked; white fills it as one step.
    auto marked = [&](const QString &row) {
        // Collects the value of each marked cell in a row that is still live: the argb property
        // for a colour swatch, strokeWidth for a width cell. An empty list means that the
        // element's value matches none of the choices.
        QList<QVariant> values;
        if (MobileInspectorBody *body = shownBody())
            for (QWidget *rowView : body->findChildren<QWidget *>(row))
                if (!rowView->property("retired").toBool())
                    for (QWidget *cell : rowView->findChildren<QWidget *>())
                        if (cell->property("selected").toBool())
                            values << (cell->property("argb").isValid() ? cell->property("argb") : cell->property("strokeWidth"));
        return values;
    };
    // A missing fill is shown as the swatch with argb 0, so an element without a fillStyle still
    // has one cell marked.
    EXPECT_EQ(marked(QStringLiteral("MobileInspectorFillRow")), QList<QVariant>{QVariant::fromValue<quint32>(0)});
    EXPECT_TRUE(marked(QStringLiteral("MobileInspectorStrokeColorRow")).isEmpty()); // black is no swatch
    EXPECT_TRUE(marked(QStringLiteral("MobileInspectorStrokeWidthRow")).isEmpty()); // 3 is no width
    // Taken just before the tap, so the comparison below shows that a single tap adds exactly one
    // undo step.
    const int steps = int(canvas().history().undoList().size());
    // Cells are picked by position: 0 is white and 6 is transparent in the fill row, and 5 is the
    // dark 0xFF263442 in the stroke row. Adding or reordering swatches moves these numbers.
    tap(liveCells(QStringLiteral("MobileInspectorFillRow")).value(0)->findChildren<QWidget *>().value(0));
    // The element is fetched again by its id after each edit, so the checks read what the canvas
    // holds now and not an earlier object.
    auto rect = draw::elementCast<draw::RectElement>(canvas().elementById(QStringLiteral("r")));
    ASSERT_TRUE(rect && rect->fillStyle());
    EXPECT_EQ(rect->fillStyle()->color, 0xFFFFFFFFu);
    EXPECT_EQ(int(canvas().history().undoList().size()), steps + 1);
    // The sheet followed the canvas: white is marked now.
    EXPECT_EQ(marked(QStringLiteral("MobileInspectorFillRow")), QList<QVariant>{QVariant::fromValue<quint32>(0xFFFFFFFF)});
    // A stroke width of 4 and a stroke colour.
    for (QWidget *opt : liveCells(QStringLiteral("MobileInspectorStrokeWidthRow")).value(0)->findChildren<QWidget *>())
        if (opt->property("strokeWidth").toDouble() == 4.0) {
            // Leave the loop right after the tap: the sheet rebuilds while the tap settles, so the
            // rest of the list may be cells of the old row.
            tap(opt);
            break;
        }
    rect = draw::elementCast<draw::RectElement>(canvas().elementById(QStringLiteral("r")));
    EXPECT_EQ(rect->strokeStyle().strokeWidth, 4.0);
    EXPECT_EQ(marked(QStringLiteral("MobileInspectorStrokeWidthRow")), QList<QVariant>{4.0});
    tap(liveCells(QStringLiteral("MobileInspectorStrokeColorRow")).value(0)->findChildren<QWidget *>().value(5));
    rect = draw::elementCast<draw::RectElement>(canvas().elementById(QStringLiteral("r")));
    EXPECT_EQ(rect->strokeStyle().color, 0xFF263442u);
    // The transparent swatch clears the fill again.
    tap(liveCells(QStringLiteral("MobileInspectorFillRow")).value(0)->findChildren<QWidget *>().value(6));
    rect = draw::elementCast<draw::RectElement>(canvas().elementById(QStringLiteral("r")));
    EXPECT_FALSE(rect->fillStyle());

    // The header keeps the kind it opened with while the sections follow the first selected.
    canvas().select(QStringLiteral("p"));
    settle();
    // The open sheet is not replaced when the selection changes: a polyline is shown under the
    // rectangle's title, while the sections below are the polyline's.
    EXPECT_EQ(sheetTitle(), QStringLiteral("矩形"));
    EXPECT_EQ(shownBody()->sectionTitles(), (QStringList{QStringLiteral("文字内容"), QStringLiteral("箭头"), QStringLiteral("操作")}));
    auto *arrows = shownBody()->findChild<draw::LineArrowModeControl *>();
    ASSERT_TRUE(arrows);
    // The third option stands for arrows at both ends, as the mode read back from the canvas
    // confirms.
    arrows->options().value(2)->click();
    settle();
    auto polyline = draw::elementCast<draw::PolylineElement>(canvas().elementById(QStringLiteral("p")));
    ASSERT_TRUE(polyline);
    EXPECT_EQ(polyline->arrowStyle().mode(), draw::LineArrowMode::both);

    // The lock acts on the shown element's layer and tells its state.
    tap(action(QStringLiteral("锁定图层")));
    // The polyline object dates from before the lock, which does not matter here because just its
    // layer id is used.
    EXPECT_TRUE(canvas().isLayerLocked(polyline->layerId()));
    ASSERT_TRUE(action(QStringLiteral("解锁图层")));
    EXPECT_EQ(action(QStringLiteral("解锁图层"))->property("icon").toString(), QStringLiteral("lock-open"));
    tap(action(QStringLiteral("解锁图层")));
    EXPECT_FALSE(canvas().isLayerLocked(polyline->layerId()));

    // Duplicate acts on the whole selection; delete removes it and the sheet closes by itself.
    canvas().setSelection({QStringLiteral("r"), QStringLiteral("e")});
    // Lets the sheet follow the new selection first, so the tap hits an action that belongs to it.
    settle();
    tap(action(QStringLiteral("复制")));
    // Three elements and two copies make five. Deleting the two that are selected then leaves
    // three, and the polyline, which was not among them, can be selected again below.
    EXPECT_EQ(canvas().elements().size(), 5);
    const int selectedNow = int(canvas().state().selectedIds.size());
    EXPECT_EQ(selectedNow, 2);
    tap(action(QStringLiteral("删除")));
    EXPECT_EQ(canvas().elements().size(), 3);
    // Nobody presses the close button here: the empty selection has to end the sheet, and both the
    // inspector's flag and the general open state must clear.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !inspector->isShowing() && !mobileDrawboardSheetIsOpen(); }));
    EXPECT_FALSE(shownSheet());

    // Opened again, then the inspector goes: its sheet is removed after the frame.
    canvas().select(QStringLiteral("p"));
    ASSERT_TRUE(openedWith(signal));
    delete inspector;
    // The sheet belongs to the window and not to the inspector alone, so it can still be there
    // when delete returns; the wait allows for its later removal.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !mobileDrawboardSheetIsOpen() && !shownSheet(); }));
}

TEST_F(DrawboardInspectorTest, TheTextButtonOpensTheTextDialogAndAnotherControllerClosesTheSheet) {
    // Two blanks are text in the document but count as empty on the button, which must then show
    // its hint instead of a blank label.
    canvas().replaceElements({inspectorElement(R"({"id":"t","type":"text","text":"  "})")});
    MobileDrawboardSelectionTapSignal first, second;
    // Declared after both signals, so it is destroyed before them and cannot outlive one it
    // listens to.
    MobileDrawboardInspectorSheet inspector(controller.get(), &first, &window);
    controller->setCanvasTool(QStringLiteral("select"));
    canvas().select(QStringLiteral("t"));
    // The signal moved: the old one opens nothing, the new one does.
    inspector.setSelectionTapSignal(&second);
    // The old signal is raised first, under the right tool and with a selection, so nothing but
    // the lost connection can keep the sheet closed.
    first.raise();
    settle();
    EXPECT_FALSE(inspector.isShowing());
    ASSERT_TRUE(openedWith(second));
    EXPECT_EQ(sheetTitle(), QStringLiteral("文字"));
    auto *textButton = liveCells(QStringLiteral("mobile-inspector-edit-text")).value(0);
    ASSERT_TRUE(textButton);
    EXPECT_EQ(textButton->accessibleName(), QStringLiteral("点击添加文字内容")); // blank after trimming
    tap(textButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return window.findChild<MobileDrawboardTextEditorDialog *>() != nullptr; }));
    auto *dialog = window.findChild<MobileDrawboardTextEditorDialog *>();
    dialog->textField()->setPlainText(QStringLiteral("周五前完成"));
    dialog->submit();
    // The dialog's text reaches the canvas some time after submit, so the element is fetched again
    // on each turn of the wait.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return draw::textOf(canvas().elementById(QStringLiteral("t"))) == QStringLiteral("周五前完成"); }));
    // The sheet behind the dialog has to follow as well. During its rebuild there may be no live
    // button for a moment, so a null one means wait on and not fail.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        auto *button = liveCells(QStringLiteral("mobile-inspector-edit-text")).value(0);
        return button && button->accessibleName() == QStringLiteral("周五前完成");
    }));

    // Given another controller while open: the sheet is removed without a result.
    ZorvNote other = storedNote(QStringLiteral("另一个白板"), QString(), QStringLiteral("drawboard"));
    // The second board gets its own provider and a mounted view, and the wait lets its canvas
    // become ready before the inspector is pointed at it.
    ZorvDrawContentController otherController(std::make_shared<ZorvNoteProvider>(other, std::nullopt, spaceId));
    ui::MvcView otherView(&otherController);
    otherView.mount();
    ASSERT_TRUE(test::waitUntil([&] { settle(); return otherController.isCanvasReady(); }));
    inspector.setController(&otherController);
    // The flag clears at once in setController, while the sheet widget goes later, which is why
    // the next check has to wait and this one must not.
    EXPECT_FALSE(inspector.isShowing());
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !mobileDrawboardSheetIsOpen() && !shownSheet(); }));
}
