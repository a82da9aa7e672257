// The phone's drawboard sheets: one at a time in the process (a second request drops or waits),
// the keyboard hidden first, the header and the height limit, the panel icons, and the tool and
// shape sheets on a real board: marks, a choice that closes the sheet, the shape sheet after the
// tool sheet, inserts and the grids' columns and heights.
#include "note_editor_fixtures.h"

#include "testsupport/screenshot_run.h"
#include "kit/desktop/desktop_dialog.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_tool_sheets.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/drawboard/zorv_draw_content_view.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace zorv;
using namespace zorv::test::noteeditor;

namespace {

// Fixture for the sheet tests. One host window is the context for the sheets, and the helpers find
// sheets by searching its children. The open state belongs to the process, not to this window, so
// a sheet left behind by one test would change what the next test's requests do.
class DrawboardSheetsTest : public NoteEditorTest {
protected:
    void SetUp() override {
        NoteEditorTest::SetUp();
        // The size is part of the expectations: the height limit and the bottom edge are both
        // checked against 760.
        window.resize(390, 760);
        window.show();
    }
    // Closes leftovers after a failed ASSERT too, and does it before the base class tears down
    // what it set up.
    void TearDown() override {
        // No sheet outlives its test.
        for (auto *body : window.findChildren<MobileDrawboardSheetBody *>())
            if (body->isVisible())
                closeDesktopDialogOf(body);
        // The click starts the closing, and the process-wide flag may clear later, so wait for it
        // here.
        test::waitUntil([] { return !mobileDrawboardSheetIsOpen(); });
        NoteEditorTest::TearDown();
    }
    // The argument must really be a sheet body, because static_cast does not check it. It closes
    // by the header button, as a user does, so the request answers without a value.
    static void closeDesktopDialogOf(QWidget *w) { QTest::mouseClick(static_cast<MobileDrawboardSheetBody *>(w)->closeButton(), Qt::LeftButton); }
    // A closed body can stay a child of the window until it is deleted. Counting the visible ones
    // makes a size of 1 mean one sheet on screen.
    QList<MobileDrawboardSheetBody *> shownSheets() {
        QList<MobileDrawboardSheetBody *> shown;
        for (auto *body : window.findChildren<MobileDrawboardSheetBody *>())
            if (body->isVisible())
                shown << body;
        return shown;
    }
    // The cell of a label in the shown sheet.
    QWidget *cellOf(const QString &label) {
        for (MobileDrawboardSheetBody *body : shownSheets())
            for (QWidget *w : body->findChildren<QWidget *>(QStringLiteral("MobileDrawboardSheetCell")))
                if (w->accessibleName() == label)
                    return w;
        return nullptr;
    }
    QWidget window;
};

// The minimum height forces the content size, so a caller can choose content above or below the
// height limit.
QWidget *tallContent(int height) {
    auto *w = new QWidget;
    w->setMinimumHeight(height);
    return w;
}

} // namespace

TEST_F(DrawboardSheetsTest, OneSheetAtATimeWithTheKeyboardDownAndItsHeaderAndLimit) {
    // Nothing open: the wait ends at once.
    EXPECT_FALSE(mobileDrawboardSheetIsOpen());
    // No sheet will close later to wake this wait, so it has to finish by itself or the test stops
    // here.
    test::run(waitForMobileDrawboardSheetToClose());

    // Keyboard focus on this field plays the part of the open keyboard. The sheet has to take it
    // away before it shows.
    auto *field = new QLineEdit(&window);
    field->show();
    field->setFocus();
    window.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));

    // The outer optional is empty while a request is still pending. The inner one is its answer:
    // empty for a dropped or dismissed request, otherwise the value passed on closing. So a
    // dropped request reads as "answered, with nothing", and a waiting one as "not answered".
    std::vector<std::optional<std::optional<QVariant>>> answers(3);
    // The coroutine reads its captures through this closure, so the closure has to live until the
    // requests end. The parameters and the local builder stay in the coroutine's own frame across
    // the co_await.
    auto open = [&](int i, bool wait, int contentHeight) -> QCoro::Task<> {
        std::function<QWidget *(QWidget *)> build = [contentHeight](QWidget *) { return tallContent(contentHeight); };
        answers[size_t(i)] = co_await showMobileDrawboardSheet(build, &window, QStringLiteral("layout-grid"),
                                                               QStringLiteral("选择工具后 Sheet 自动收起"),
                                                               QStringLiteral("更多工具"), wait);
    };
    // The order matters: request 0 takes the single place, so 1 and 2 both meet an open sheet and
    // differ only in the wait flag.
    fireAndForget(open(0, false, 2000));
    fireAndForget(open(1, false, 100)); // dropped at once
    fireAndForget(open(2, true, 100));  // waits for the first
    ASSERT_TRUE(test::waitUntil([&] { settle(); return shownSheets().size() == 1; }));
    EXPECT_TRUE(mobileDrawboardSheetIsOpen());
    // Checks the outer optional first, since the next line dereferences it.
    ASSERT_TRUE(answers[1]);
    EXPECT_FALSE(*answers[1]);
    EXPECT_FALSE(answers[2]);
    EXPECT_FALSE(field->hasFocus()); // the keyboard went down first
    MobileDrawboardSheetBody *first = shownSheets().first();
    EXPECT_EQ(first->findChild<QLabel *>(QStringLiteral("MobileDrawboardSheetTitle"))->text(), QStringLiteral("更多工具"));
    EXPECT_EQ(first->findChild<QLabel *>(QStringLiteral("MobileDrawboardSheetSubtitle"))->text(),
              QStringLiteral("选择工具后 Sheet 自动收起"));
    EXPECT_EQ(first->closeButton()->toolTip(), QStringLiteral("关闭"));
    EXPECT_GE(first->closeButton()->width(), 44);
    EXPECT_GE(first->closeButton()->height(), 44);
    // Tall content: 0.82 of the window, against its bottom edge, content scrolling.
    EXPECT_EQ(first->height(), int(760 * kMobileDrawboardSheetHeightFactor));
    // Maps the point just below the sheet's last row into window coordinates; 760 means no gap
    // under the sheet.
    EXPECT_EQ(first->mapTo(&window, QPoint(0, first->height())).y(), 760);

    // Closed: the waiting request opens, as tall as its short content.
    QTest::mouseClick(first->closeButton(), Qt::LeftButton);
    // One visible sheet was true before the click as well, so the first answer has to be part of
    // the condition. Together they show that the second sheet replaced the first.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return answers[0].has_value() && shownSheets().size() == 1; }));
    EXPECT_FALSE(*answers[0]); // dismissed: no value
    MobileDrawboardSheetBody *second = shownSheets().first();
    EXPECT_LT(second->height(), 400);
    // This waiter starts while a sheet is open. It must still be pending after settle() and end
    // once that sheet closes.
    bool waited = false;
    auto waitTask = [&]() -> QCoro::Task<> {
        co_await waitForMobileDrawboardSheetToClose();
        waited = true;
    };
    fireAndForget(waitTask());
    settle();
    EXPECT_FALSE(waited);
    // Closing from a widget inside the sheet carries a value: the 7 travels to the pending request
    // and lands in answers[2].
    closeDesktopDialog(second->content(), 7);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return waited; }));
    ASSERT_TRUE(answers[2] && *answers[2]);
    EXPECT_EQ((*answers[2])->toInt(), 7);
    EXPECT_FALSE(mobileDrawboardSheetIsOpen());

    // A request that waits for a context that goes away opens nothing.
    fireAndForget(open(0, false, 100));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return shownSheets().size() == 1; }));
    // This widget is the context of the next request. It is deleted after the request starts
    // waiting and before the open sheet closes, so the request has to notice the loss when it
    // wakes.
    auto *gone = new QWidget(&window);
    bool goneDone = false;
    auto goneTask = [&]() -> QCoro::Task<> {
        std::function<QWidget *(QWidget *)> build = [](QWidget *) { return new QWidget; };
        const auto r = co_await showMobileDrawboardSheet(build, gone, QStringLiteral("shapes"), QString(), QStringLiteral("图元库"), true);
        EXPECT_FALSE(r);
        goneDone = true;
    };
    fireAndForget(goneTask());
    delete gone;
    QTest::mouseClick(shownSheets().first()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return goneDone; }));
    // Gives a sheet that opened by mistake time to appear before the check that there is none.
    settle();
    EXPECT_TRUE(shownSheets().isEmpty());
    EXPECT_FALSE(mobileDrawboardSheetIsOpen());

    // The panel icons.
    struct IconCase {
        DrawboardPanelIconType type;
        const char *name;
    };
    for (const IconCase &c : {IconCase{DrawboardPanelIconType::shapeLibrary, "layout-grid"},
                              IconCase{DrawboardPanelIconType::inspector, "sliders-horizontal"},
                              IconCase{DrawboardPanelIconType::panelLeftClose, "panel-left-close"},
                              IconCase{DrawboardPanelIconType::panelRightClose, "panel-right-close"}})
        EXPECT_EQ(DrawboardPanelIcon::iconName(c.type), QString::fromUtf8(c.name));
    DrawboardPanelIcon icon(DrawboardPanelIconType::inspector, 18, QColor(Qt::red));
    EXPECT_EQ(icon.sizeHint(), QSize(18, 18));
    // Starts from a fully transparent image, so red pixels can only come from the icon drawn in
    // the colour it was given.
    QImage painted(18, 18, QImage::Format_ARGB32);
    painted.fill(Qt::transparent);
    icon.render(&painted);
    EXPECT_GT(test::captureColourCount(painted, 0xFF0000), 0);
}

TEST_F(DrawboardSheetsTest, TheToolAndShapeSheetsMarkTheToolCloseOnAChoiceAndInsert) {
    // The step from 4 to 6 columns lies exactly at 360. A text scale of 1.3 at that same width
    // falls back to 4, leaving more room for larger labels.
    EXPECT_EQ(mobileDrawboardToolGridColumns(359, 1.0), 4);
    EXPECT_EQ(mobileDrawboardToolGridColumns(360, 1.0), 6);
    EXPECT_EQ(mobileDrawboardToolGridColumns(360, 1.3), 4);
    // 56 is the floor, so a scale of 0.8 does not shrink the cell. Above it the height grows more
    // slowly than the text: 1.5 gives 65, not 84.
    EXPECT_EQ(mobileDrawboardSheetCellHeight(1.0), 56);
    EXPECT_EQ(mobileDrawboardSheetCellHeight(1.5), 65);
    EXPECT_EQ(mobileDrawboardSheetCellHeight(2.0), 72);
    EXPECT_EQ(mobileDrawboardSheetCellHeight(0.8), 56);

    ZorvNote note = storedNote(QStringLiteral("白板"), QString(), QStringLiteral("drawboard"));
    ZorvDrawContentController controller(std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId));
    ui::MvcView view(&controller);
    view.mount();
    // The canvas and the stored document become ready separately, and the steps below need both.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return controller.isCanvasReady() && controller.hasLoadedDocument(); }));
    controller.viewController()->setViewportSize(QSizeF(390, 600));
    // Chosen before the sheet opens, so that the mark has a known tool to follow.
    controller.setCanvasTool(QStringLiteral("pen"));

    // Two requests: one sheet; "画笔" marked.
    fireAndForget(showMobileDrawboardToolSheet(&window, &controller));
    fireAndForget(showMobileDrawboardToolSheet(&window, &controller));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return cellOf(QStringLiteral("画笔")) != nullptr; }));
    EXPECT_EQ(shownSheets().size(), 1);
    auto *toolSheet = window.findChild<MobileDrawboardToolSheet *>();
    ASSERT_TRUE(toolSheet);
    const QList<MobileDrawboardSheetGroup> groups = toolSheet->groups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].title, QStringLiteral("绘图"));
    EXPECT_EQ(groups[0].cells.size(), 7);
    EXPECT_EQ(groups[1].title, QStringLiteral("形状与文本"));
    EXPECT_EQ(groups[1].cells.size(), 8);
    // Collects marks over both groups and compares the whole list, so a second marked cell fails
    // as well as a wrong one.
    QStringList marked;
    for (const auto &g : groups)
        for (const auto &cell : g.cells)
            if (cell.selected)
                marked << cell.label;
    EXPECT_EQ(marked, QStringList{QStringLiteral("画笔")});
    // The drawing grid in a 358-wide content: 4 columns, 4 + 3 with the last cell at the column width.
    MobileDrawboardCellGrid *drawingGrid = toolSheet->grids().value(0);
    ASSERT_TRUE(drawingGrid);
    EXPECT_EQ(drawingGrid->columnsFor(359), 4);
    // Seven cells need two rows with 4 columns and with 6, so both widths give 56 + 8 + 56 = 120.
    EXPECT_EQ(drawingGrid->heightForWidth(359), 56 * 2 + 8);
    EXPECT_EQ(drawingGrid->heightForWidth(360), 56 * 2 + 8); // 6 + 1
    // "矩形": the sheet closes, the rectangle tool is active.
    QTest::mouseClick(cellOf(QStringLiteral("矩形")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !mobileDrawboardSheetIsOpen(); }));
    EXPECT_EQ(controller.canvasController()->currentTool()->id(), QStringLiteral("rect"));

    // "图元库": the tool sheet closes, then the shape sheet opens.
    fireAndForget(showMobileDrawboardToolSheet(&window, &controller));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return cellOf(QStringLiteral("图元库")) != nullptr; }));
    QTest::mouseClick(cellOf(QStringLiteral("图元库")), Qt::LeftButton);
    // Both kinds of sheet use the same body class, so a count of 1 could still be the tool sheet.
    // Looking for the shape sheet inside it tells them apart.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return shownSheets().size() == 1 && shownSheets().first()->findChild<MobileDrawboardShapeSheet *>();
    }));
    EXPECT_EQ(shownSheets().first()->findChild<QLabel *>(QStringLiteral("MobileDrawboardSheetTitle"))->text(), QStringLiteral("图元库"));
    auto *shapeSheet = shownSheets().first()->findChild<MobileDrawboardShapeSheet *>();
    const QList<MobileDrawboardSheetGroup> shapeGroups = shapeSheet->groups();
    ASSERT_EQ(shapeGroups.size(), 3);
    EXPECT_EQ(shapeGroups[0].title, QStringLiteral("基础形状"));
    EXPECT_EQ(shapeGroups[1].title, QStringLiteral("流程图"));
    EXPECT_EQ(shapeGroups[2].title, QStringLiteral("文本与媒体"));
    ASSERT_EQ(shapeGroups[2].cells.size(), 12);
    EXPECT_EQ(shapeGroups[2].cells[0].label, QStringLiteral("文字"));
    EXPECT_EQ(shapeGroups[2].cells[5].shapeKey, QStringLiteral("swimlane"));
    // The set is new for each group, so a key must be unique within its group but may occur in
    // both. The third group is left out of this check.
    for (const auto &g : shapeGroups.mid(0, 2)) {
        QSet<QString> keys;
        for (const auto &cell : g.cells) {
            EXPECT_FALSE(keys.contains(cell.shapeKey)) << cell.shapeKey.toStdString();
            keys.insert(cell.shapeKey);
        }
    }
    EXPECT_EQ(shapeGroups[0].cells[0].shapeKey, QStringLiteral("rhombus"));
    // Twelve cells in 4 columns make three rows with two gaps: 168 + 16 = 184.
    EXPECT_EQ(shapeSheet->grids().value(2)->heightForWidth(358), 56 * 3 + 8 * 2);
    // A stencil cell closes the sheet and puts the shape on the board.
    const int before = int(controller.canvasController()->elements().size());
    QTest::mouseClick(cellOf(QStringLiteral("六边形")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !mobileDrawboardSheetIsOpen(); }));
    ASSERT_EQ(int(controller.canvasController()->elements().size()), before + 1);
    // A new shape goes to the end of the list. The cast gives null for another element type, which
    // the ASSERT catches before the key is read.
    auto shape = std::dynamic_pointer_cast<const draw::DrawioShapeElement>(controller.canvasController()->elements().last());
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->shapeKey(), QStringLiteral("hexagon"));
}
