/*
 * Builds the two sheets a phone user picks drawboard tools and shapes from, and opens them in the
 * shared sheet frame. Each sheet describes its content as groups of cells, where a cell carries
 * its own tap action, and sheetGroupView turns a group into a title over a grid of cell widgets. A
 * tap closes the sheet first and then reaches the controller through a QPointer, so an action
 * whose controller has gone does nothing. The tool sheet rebuilds itself on canvas changes to keep
 * its mark on the active tool; the shape sheet has no such mark and is built once.
 */
#include "parts/editor/drawboard/mobile/mobile_drawboard_tool_sheets.h"
#include "moc_mobile_drawboard_tool_sheets.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/drawboard/zorv_draw_content_view.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/ui/shape_palettes.h"
#include "zorv_draw/ui/shape_preview_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

namespace {

constexpr int kCellGap = 8;

// One cell: the icon or shape picture above a one-line label.
class MobileDrawboardSheetCellView : public QWidget {
public:
    // The cell is moved in and not updated later, so a change of selection needs a new view, which
    // the tool sheet's rebuild supplies. shapeCell alters only the sizes in paintEvent, while the
    // choice of picture or icon rests on shapeKey.
    MobileDrawboardSheetCellView(MobileDrawboardSheetCell cell, bool shapeCell, QWidget *parent)
        : QWidget(parent), _cell(std::move(cell)), _shapeCell(shapeCell) {
        setObjectName(QStringLiteral("MobileDrawboardSheetCell"));
        setAccessibleName(_cell.label);
        setCursor(Qt::PointingHandCursor);
        setProperty("selected", _cell.selected);
    }
    const MobileDrawboardSheetCell &cell() const { return _cell; }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A release counts as a tap only inside the cell, so sliding off before letting go cancels
        // it. An empty tap is skipped, since calling an empty std::function throws.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _cell.tap)
            _cell.tap();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        const bool selected = _cell.selected;
        const QColor foreground = selected ? DesktopLayoutTokens::neutralTextColor(t) : DesktopLayoutTokens::neutralMutedColor(t);
        const double border = selected ? 1.2 : 1;
        p.setPen(QPen(selected ? DesktopLayoutTokens::primaryColor(t) : DesktopLayoutTokens::drawboardPanelBorderColor(t), border));
        p.setBrush(selected ? DesktopLayoutTokens::primarySoft(t) : DesktopLayoutTokens::neutralSurfaceColor(t));
        const double radius = _shapeCell ? 12 : 10;
        // Half the pen width is taken off each side because the stroke is centred on the path:
        // with 1.2 the rectangle moves in by 0.6 and the whole outline stays inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);
        const double iconSize = _shapeCell ? 22 : 20;
        QFont f = font();
        f.setPixelSize(scaledTextPixels(10));
        f.setWeight(QFont::DemiBold);
        const QFontMetricsF fm(f);
        const double block = iconSize + 4 + fm.height();
        const double top = (height() - block) / 2;
        const QRectF box((width() - iconSize) / 2, top, iconSize, iconSize);
        if (!_cell.shapeKey.isEmpty()) {
            // The 42 x 30 picture scaled into the box.
            const double h = iconSize * draw::ShapePreviewIcon::kHeight / draw::ShapePreviewIcon::kWidth;
            p.save();
            // Keeping the picture's proportions gives a height of 22 × 30 / 42, about 15.7, in a
            // shape cell, and the shift of half the remainder, about 3.1, centres it in the square
            // box. The save and restore around it keep the label below in widget coordinates.
            p.translate(box.left(), box.top() + (iconSize - h) / 2);
            draw::ShapePreviewIcon::paintShape(p, _cell.shapeKey, QSizeF(iconSize, h));
            p.restore();
        } else {
            LucideIconRenderer::paint(p, box, {_cell.icon, iconSize, foreground});
        }
        p.setFont(f);
        p.setPen(foreground);
        const QRectF label(4, box.bottom() + 4, width() - 8, fm.height());
        p.drawText(label, Qt::AlignHCenter | Qt::AlignVCenter, fm.elidedText(_cell.label, Qt::ElideRight, label.width()));
    }

private:
    MobileDrawboardSheetCell _cell;
    bool _shapeCell;
};

QWidget *sheetGroupView(const MobileDrawboardSheetGroup &group, int columns, QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("MobileDrawboardSheetGroup"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new QLabel(group.title, box);
    title->setObjectName(QStringLiteral("MobileDrawboardSheetGroupTitle"));
    QFont f = title->font();
    f.setPixelSize(scaledTextPixels(11));
    f.setWeight(QFont::ExtraBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(DesktopLayoutTokens::neutralFaintColor(currentDesktopTheme()).name()));
    column->addWidget(title);
    column->addWidget(new MobileDrawboardCellGrid(group.cells, columns, box));
    return box;
}

// Closes the sheet that holds the view, then runs the action (after the frame when asked).
std::function<void()> closeSheetThen(QWidget *inSheet, std::function<void()> action, bool afterFrame) {
    // The sheet is held by QPointer because the returned action outlives this call and is kept by
    // a cell inside that very sheet; a sheet already gone is simply not closed, and the action
    // still runs.
    QPointer<QWidget> where(inSheet);
    return [where, action = std::move(action), afterFrame] {
        if (where)
            closeDesktopDialog(where);
        // qApp is the timer's context rather than the sheet, since a timer bound to a widget that
        // is deleted first would not fire. With 0 the action waits for the next pass of the event
        // loop, after the tap handler has returned.
        if (afterFrame)
            QTimer::singleShot(0, qApp, action);
        else
            action();
    };
}

} // namespace

// Either condition is enough for 4: 359 wide at scale 1 gives 4, 360 at scale 1.2 gives 6, and 360
// at 1.3 gives 4. Both limits themselves still belong to the 6-column case.
int mobileDrawboardToolGridColumns(double availableWidth, double textScale) {
    return availableWidth < 360 || textScale > 1.2 ? 4 : 6;
}

// At scale 1.5 this is 56 + 9 = 65; at 2 the sum of 74 is held to 72, and a scale below 1 stays at
// 56.
double mobileDrawboardSheetCellHeight(double textScale) { return std::clamp(56 + 18 * (textScale - 1), 56.0, 72.0); }

// ---- grid ----

MobileDrawboardCellGrid::MobileDrawboardCellGrid(QList<MobileDrawboardSheetCell> cells, int columns, QWidget *parent)
    : QWidget(parent), _columns(columns) {
    setObjectName(QStringLiteral("MobileDrawboardCellGrid"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    for (MobileDrawboardSheetCell &cell : cells) {
        // A positive column count doubles as the mark of the shape sheet, so its media cells get
        // the larger radius and icon size too, although they show icons.
        const bool shapeCell = columns > 0;
        _cellViews << new MobileDrawboardSheetCellView(std::move(cell), shapeCell, this);
    }
}

int MobileDrawboardCellGrid::columnsFor(int width) const {
    return _columns > 0 ? _columns : mobileDrawboardToolGridColumns(width, ZorvDrawContentView::textScaleFactor());
}

int MobileDrawboardCellGrid::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    // Rounds the division up: 7 cells in 6 columns give (7 + 5) / 6 = 2 lines, which at scale 1
    // need 2 × 56 + 8 = 120. An empty grid gives 0 lines and height 0, where the gap term would
    // otherwise turn negative.
    const int lines = (int(_cellViews.size()) + columns - 1) / columns;
    const double cell = mobileDrawboardSheetCellHeight(ZorvDrawContentView::textScaleFactor());
    return lines <= 0 ? 0 : int(std::ceil(lines * cell + (lines - 1) * kCellGap));
}

QSize MobileDrawboardCellGrid::sizeHint() const { return QSize(360, heightForWidth(std::max(width(), 360))); }

void MobileDrawboardCellGrid::resizeEvent(QResizeEvent *) {
    const int columns = columnsFor(width());
    const double cellWidth = (width() - (columns - 1) * kCellGap) / double(columns);
    const double cellHeight = mobileDrawboardSheetCellHeight(ZorvDrawContentView::textScaleFactor());
    for (int i = 0; i < _cellViews.size(); ++i) {
        const int line = i / columns, col = i % columns;
        _cellViews[i]->setGeometry(QRectF(col * (cellWidth + kCellGap), line * (cellHeight + kCellGap), cellWidth, cellHeight)
                                       .toRect());
    }
    // A new width can change the column count and so the height needed. Telling the layout only on
    // a mismatch ends the cycle once the height fits.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

// ---- tool sheet ----

MobileDrawboardToolSheet::MobileDrawboardToolSheet(ZorvDrawContentController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("MobileDrawboardToolSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(16);
    if (controller && controller->canvasController())
        connect(controller->canvasController(), &draw::CanvasController::changed, this, [this] { rebuild(); });
    rebuild();
}

QList<MobileDrawboardSheetGroup> MobileDrawboardToolSheet::groups() {
    QString active;
    if (_controller && _controller->canvasController())
        if (draw::CanvasTool *tool = _controller->canvasController()->currentTool())
            active = tool->id();
    QPointer<ZorvDrawContentController> c = _controller;
    // active is captured by reference, which holds because this helper runs only before groups
    // returns. The stored tap gets copies of c and id instead, as it runs long afterwards.
    auto tool = [this, c, &active](const char *icon, const char *label, const QString &id) {
        return MobileDrawboardSheetCell{QString::fromUtf8(icon), QString(), QString::fromUtf8(label),
                                        closeSheetThen(this, [c, id] {
                                            if (c)
                                                c->setCanvasTool(id);
                                        }, false),
                                        active == id};
    };
    // Inserts are one-off actions rather than modes, so these cells are not marked as selected.
    // run receives a reference and is called only when the controller is still there.
    auto insert = [this, c](const char *icon, const char *label, std::function<void(ZorvDrawContentController &)> run,
                            bool afterFrame) {
        return MobileDrawboardSheetCell{QString::fromUtf8(icon), QString(), QString::fromUtf8(label),
                                        closeSheetThen(this, [c, run] {
                                            if (c)
                                                run(*c);
                                        }, afterFrame),
                                        false};
    };
    MobileDrawboardSheetGroup drawing{QStringLiteral("绘图"),
                                      {tool("pen-line", "画笔", QStringLiteral("pen")), tool("brush", "荧光笔", QStringLiteral("highlighter")),
                                       tool("slash", "直线", QStringLiteral("line")), tool("activity", "折线", QStringLiteral("polyline")),
                                       tool("arrow-right", "箭头", QStringLiteral("arrow")), tool("git-branch", "曲线", QStringLiteral("curve")),
                                       tool("unlink", "橡皮", QStringLiteral("eraser"))}};
    // "图元库": the shape sheet opens over the same window once this one has gone.
    QPointer<QWidget> self(this);
    MobileDrawboardSheetCell library{QStringLiteral("shapes"), QString(), QStringLiteral("图元库"),
                                     [self, c] {
                                         if (!self)
                                             return;
                                         // The window is looked up before closing, as the sheet
                                         // may be gone when the timer fires; the timer's action
                                         // then checks both the window and the controller again.
                                         QPointer<QWidget> window = self->window();
                                         closeDesktopDialog(self);
                                         QTimer::singleShot(0, qApp, [c, window] {
                                             if (c && window)
                                                 fireAndForget(showMobileDrawboardShapeSheet(window, c));
                                         });
                                     },
                                     false};
    // Of the two pickers here, only the one for note cards is put off until after the tap; the
    // image picker starts within it.
    MobileDrawboardSheetGroup shapes{
        QStringLiteral("形状与文本"),
        {library, tool("square", "矩形", QStringLiteral("rect")), tool("circle", "椭圆", QStringLiteral("ellipse")),
         tool("heading", "文字", QStringLiteral("text")),
         insert("scroll-text", "便签", [](ZorvDrawContentController &x) { x.insertStickyNote(); }, false),
         insert("git-branch", "思维导图", [](ZorvDrawContentController &x) { x.addMindmap(); }, false),
         insert("file-text", "笔记卡片", [](ZorvDrawContentController &x) { fireAndForget(x.insertNoteCardFromPicker()); }, true),
         insert("image", "图片", [](ZorvDrawContentController &x) { fireAndForget(x.insertImageFromPicker()); }, false)}};
    return {drawing, shapes};
}

QList<MobileDrawboardCellGrid *> MobileDrawboardToolSheet::grids() const { return findChildren<MobileDrawboardCellGrid *>(); }

void MobileDrawboardToolSheet::rebuild() {
    auto *column = static_cast<QVBoxLayout *>(layout());
    while (QLayoutItem *item = column->takeAt(0)) {
        // takeAt hands over the layout item but not its widget, so each is dealt with separately.
        // The widget goes by deleteLater because a change may come from a tap still running inside
        // one of its cells: the tap sets the tool and the canvas may answer with changed.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const MobileDrawboardSheetGroup &group : groups())
        column->addWidget(sheetGroupView(group, 0, this));
}

// ---- shape sheet ----

MobileDrawboardShapeSheet::MobileDrawboardShapeSheet(ZorvDrawContentController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("MobileDrawboardShapeSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(18);
    for (const MobileDrawboardSheetGroup &group : groups())
        column->addWidget(sheetGroupView(group, 4, this));
}

QList<MobileDrawboardSheetGroup> MobileDrawboardShapeSheet::groups() {
    QPointer<ZorvDrawContentController> c = _controller;
    auto stencil = [this, c](const draw::DrawioShapePaletteEntry &e) {
        const QString key = e.shapeKey;
        return MobileDrawboardSheetCell{QString(), key, e.label, closeSheetThen(this, [c, key] {
                                            if (c)
                                                c->insertShapeFromLibrary(key);
                                        }, false),
                                        false};
    };
    // Built-in shapes of the group come first and the extra palette after them. A key met twice
    // keeps its first entry, so with keys a, b from the first list and b, c from the second the
    // cells are a, b, c, and b keeps the built-in label.
    auto stencils = [&](const QString &group, const QList<draw::DrawioShapePaletteEntry> &more) {
        QList<MobileDrawboardSheetCell> cells;
        QSet<QString> seen;
        QList<draw::DrawioShapePaletteEntry> entries = draw::builtinShapesOfGroup(group);
        entries += more;
        for (const draw::DrawioShapePaletteEntry &e : entries) {
            if (seen.contains(e.shapeKey))
                continue;
            seen.insert(e.shapeKey);
            cells << stencil(e);
        }
        return cells;
    };
    auto insert = [this, c](const char *icon, const char *label, std::function<void(ZorvDrawContentController &)> run,
                            bool afterFrame) {
        return MobileDrawboardSheetCell{QString::fromUtf8(icon), QString(), QString::fromUtf8(label),
                                        closeSheetThen(this, [c, run] {
                                            if (c)
                                                run(*c);
                                        }, afterFrame),
                                        false};
    };
    QList<MobileDrawboardSheetCell> media = {
        insert("heading", "文字", [](ZorvDrawContentController &x) { x.setCanvasTool(QStringLiteral("text")); }, false),
        insert("scroll-text", "便签", [](ZorvDrawContentController &x) { x.insertStickyNote(); }, false),
        insert("image", "图片", [](ZorvDrawContentController &x) { fireAndForget(x.insertImageFromPicker()); }, false),
        insert("git-branch", "思维导图", [](ZorvDrawContentController &x) { x.addMindmap(); }, false),
        insert("file-text", "笔记卡片", [](ZorvDrawContentController &x) { fireAndForget(x.insertNoteCardFromPicker()); }, true)};
    for (const draw::DrawioShapePaletteEntry &e : draw::builtinShapesOfGroup(QStringLiteral("container")))
        media << stencil(e);
    return {{QStringLiteral("基础形状"), stencils(QStringLiteral("basic"), draw::basicSymbolShapePalette())},
            {QStringLiteral("流程图"), stencils(QStringLiteral("flowchart"), draw::flowchartShapePalette())},
            {QStringLiteral("文本与媒体"), media}};
}

QList<MobileDrawboardCellGrid *> MobileDrawboardShapeSheet::grids() const { return findChildren<MobileDrawboardCellGrid *>(); }

// ---- opening ----

QCoro::Task<> showMobileDrawboardToolSheet(QWidget *context, ZorvDrawContentController *controller) {
    // Taken before the first suspension, so a controller destroyed while the frame is opening
    // shows up as null; the sheet's constructor accepts that.
    QPointer<ZorvDrawContentController> c(controller);
    std::function<QWidget *(QWidget *)> build = [c](QWidget *) -> QWidget * { return new MobileDrawboardToolSheet(c); };
    co_await showMobileDrawboardSheet(build, context, QStringLiteral("layout-grid"), QStringLiteral("选择工具后 Sheet 自动收起"),
                                      QStringLiteral("更多工具"), false);
}

QCoro::Task<> showMobileDrawboardShapeSheet(QWidget *context, ZorvDrawContentController *controller) {
    QPointer<ZorvDrawContentController> c(controller);
    std::function<QWidget *(QWidget *)> build = [c](QWidget *) -> QWidget * { return new MobileDrawboardShapeSheet(c); };
    // The library cell of the tool sheet depends on the wait described in the header: it asks for
    // a close and calls here one event loop pass later, when the first sheet may still be closing.
    co_await showMobileDrawboardSheet(build, context, QStringLiteral("shapes"), QStringLiteral("点击插入到画布中心"),
                                      QStringLiteral("图元库"), true);
}

} // namespace zorv
