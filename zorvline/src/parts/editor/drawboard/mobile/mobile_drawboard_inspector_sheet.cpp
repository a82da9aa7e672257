/*
 * Turns a confirmed selection tap into a bottom sheet and turns taps inside the sheet into calls
 * on the canvas controller. The zero-size host widget checks the conditions, then a coroutine
 * shows the sheet and waits for its end, while a showing flag and a generation number keep an
 * older sheet from disturbing a newer one. The body reads the first selected element and builds
 * its rows from small self-painted tap views. Their actions hold a guarded pointer to the content
 * controller plus an element or layer id where one is needed, so they look up the present state
 * when tapped. The canvas then reports a change, and the body discards its widgets and builds them
 * again.
 */
#include "parts/editor/drawboard/mobile/mobile_drawboard_inspector_sheet.h"
#include "moc_mobile_drawboard_inspector_sheet.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_text_editor_dialog.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/drawboard/zorv_draw_content_view.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/path_element.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/elements/widget_elements.h"
#include "zorv_draw/layers/layer_manager.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/ui/inspector_fields.h"
#include "zorv_draw/ui/inspector_utils.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

namespace {

// Shared by columnsFor(), heightForWidth() and resizeEvent() of the cell row; all three must use
// the same gap, or the height the row asks for no longer matches where its cells are placed.
constexpr int kInspectorGap = 8;

// A view that runs its action on a left click released inside it.
class InspectorTapView : public QWidget {
public:
    InspectorTapView(std::function<void()> tap, QWidget *parent) : QWidget(parent), _tap(std::move(tap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Qt keeps sending mouse events to the pressed widget until the button is up, so a release
        // can arrive with a position outside it. The rect test lets the user cancel by sliding off
        // before letting go.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _tap) {
            // The action may rebuild the sheet and so delete this view: it runs from a copy.
            const std::function<void()> tap = _tap;
            tap();
        }
    }

private:
    std::function<void()> _tap;
};

// A small bold title in the faint text colour.
QLabel *inspectorSectionTitle(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // sectionTitles() finds the titles by this object name, so the two strings must stay equal.
    label->setObjectName(QStringLiteral("MobileInspectorSectionTitle"));
    QFont f = label->font();
    f.setPixelSize(scaledTextPixels(12));
    f.setBold(true);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralFaintColor(currentDesktopTheme()));
    label->setPalette(pal);
    return label;
}

// The element's text on up to two lines, or the placeholder, and a pencil at the right end.
class MobileTextContentButton : public InspectorTapView {
public:
    // The text is trimmed for display, so text of blanks alone counts as empty and shows the
    // placeholder. The trimmed copy never goes back to the element: the tap action reads the
    // element afresh.
    MobileTextContentButton(QString text, std::function<void()> tap, QWidget *parent)
        : InspectorTapView(std::move(tap), parent), _text(text.trimmed()) {
        setObjectName(QStringLiteral("mobile-inspector-edit-text"));
        setAccessibleName(_text.isEmpty() ? QStringLiteral("点击添加文字内容") : _text);
        setMinimumHeight(52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // With the fixed vertical size policy this height is what a layout gives the button. For a
    // line height of 20, filled text asks for 2 * 20 + 24 = 64, while an empty one would need 20 +
    // 24 = 44 and is raised to 52.
    QSize sizeHint() const override { return QSize(200, std::max(52, textHeight() + 24)); }
    const QString &text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        p.setPen(QPen(DesktopLayoutTokens::drawboardPanelBorderColor(t), 1));
        p.setBrush(DesktopLayoutTokens::neutralSurfaceColor(t));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        // The right-hand 44 is the 14 margin, the 18 pencil and a gap of 12. At a width of 300 the
        // text runs from 14 to 256 and the pencil from 268 to 286.
        const QRectF textBox(14, 0, width() - 14 - 44, height());
        if (_text.isEmpty()) {
            p.setPen(DesktopLayoutTokens::neutralFaintColor(t));
            p.setFont(font());
            p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("点击添加文字内容"));
        } else {
            p.setPen(DesktopLayoutTokens::neutralTextColor(t));
            const QStringList lines = twoLines(textBox.width());
            QFont f = textFont();
            p.setFont(f);
            const QFontMetricsF fm(f);
            // Centres the lines really present, which may be one although the height is reserved
            // for two. In a height of 64 with lines of 20, two lines start at 12 and a single one
            // at 22.
            double y = (height() - lines.size() * fm.height()) / 2;
            for (const QString &line : lines) {
                p.drawText(QRectF(textBox.left(), y, textBox.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += fm.height();
            }
        }
        LucideIconRenderer::paint(p, QRectF(width() - 14 - 18, (height() - 18) / 2.0, 18, 18),
                                  {QStringLiteral("pencil"), 18, DesktopLayoutTokens::neutralMutedColor(t)});
    }

private:
    QFont textFont() const {
        QFont f = font();
        f.setWeight(QFont::Medium);
        return f;
    }
    // Filled text reserves two lines whatever its length: the wrapping depends on the width, which
    // sizeHint() doesn't know.
    int textHeight() const { return int(std::ceil(QFontMetricsF(textFont()).height() * (_text.isEmpty() ? 1 : 2))); }
    // At most two lines, the second cut with an ellipsis when more follows.
    QStringList twoLines(double width) const {
        // QTextLayout breaks a line at the line separator character but not at a newline. The
        // replacement is one character for one, so the positions the layout reports also fit
        // _text, from which the lines are cut below.
        QTextLayout layout(QString(_text).replace(u'\n', QChar::LineSeparator), textFont());
        layout.beginLayout();
        QStringList lines;
        while (lines.size() < 2) {
            QTextLine line = layout.createLine();
            // Text that is used up yields an invalid line, so short text leaves the list with
            // fewer than two entries.
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // Trimming removes the newline or the blanks at which the line was broken.
            lines << _text.mid(line.textStart(), line.textLength()).trimmed();
        }
        // Asks for a third line just to learn whether text is left over. It must come before
        // endLayout(), since lines can be created only between beginLayout() and endLayout().
        const bool more = layout.createLine().isValid();
        layout.endLayout();
        if (lines.size() == 2 && more) {
            const QFontMetricsF fm(textFont());
            // The second line usually fits the width by itself, and elidedText() would then return
            // it unchanged with no sign of the cut. The appended dots make the string longer, so
            // it is either shortened with an ellipsis or keeps the dots as the mark.
            lines[1] = fm.elidedText(lines[1] + QStringLiteral("…………"), Qt::ElideRight, width);
        }
        return lines;
    }
    QString _text;
};

// Matches zero alpha with black or white colour bits and nothing else; 0x00FF0000 is not matched,
// though it is just as invisible. The result decides whether a swatch gets its cross.
bool inspectorIsTransparent(draw::Argb colour) { return colour == 0x00000000u || colour == 0x00FFFFFFu; }

class MobileSwatch : public InspectorTapView {
public:
    MobileSwatch(draw::Argb colour, bool selected, std::function<void()> tap, QWidget *parent)
        : InspectorTapView(std::move(tap), parent), _colour(colour), _selected(selected) {
        setObjectName(QStringLiteral("MobileInspectorSwatch"));
        // The wrapping cell row takes its column width from the width of its first cell, so a
        // swatch needs its size before any layout has run.
        setFixedSize(44, 44);
        // The dynamic properties make the state readable from outside the class; painting uses the
        // fields. Both are set once, because a change of selection or colour replaces the swatch
        // by a new one.
        setProperty("argb", QVariant::fromValue<quint32>(colour));
        setProperty("selected", selected);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        const double border = _selected ? 2 : 1;
        p.setPen(QPen(_selected ? DesktopLayoutTokens::primaryColor(t) : DesktopLayoutTokens::drawboardPanelBorderColor(t), border));
        p.setBrush(QColor::fromRgba(_colour));
        // A pen is drawn centred on the path, so the rectangle is inset by half the pen width to
        // keep the outline inside the widget: 1 for the selected border of 2, 0.5 for the plain
        // one.
        p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 10, 10);
        if (inspectorIsTransparent(_colour))
            LucideIconRenderer::paint(p, QRectF(13, 13, 18, 18), {QStringLiteral("x"), 18, QColor::fromRgba(0xFFB8C2CC)});
    }

private:
    draw::Argb _colour;
    bool _selected;
};

class MobileStrokeOpt : public InspectorTapView {
public:
    MobileStrokeOpt(double width, bool selected, std::function<void()> tap, QWidget *parent)
        : InspectorTapView(std::move(tap), parent), _width(width), _selected(selected) {
        setObjectName(QStringLiteral("MobileInspectorStrokeOption"));
        setProperty("strokeWidth", width);
        setProperty("selected", selected);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        p.setPen(QPen(_selected ? DesktopLayoutTokens::primaryColor(t) : DesktopLayoutTokens::drawboardPanelBorderColor(t), 1));
        p.setBrush(_selected ? DesktopLayoutTokens::primarySoft(t) : DesktopLayoutTokens::neutralSurfaceColor(t));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(_selected ? DesktopLayoutTokens::primaryStrongColor(t) : DesktopLayoutTokens::neutralTextColor(t));
        // Previews the option at its real thickness: for a width of 6 in a cell 44 high, a bar of
        // 22 by 6 starts at y = 19. The radius of half the thickness gives it round ends.
        p.drawRoundedRect(QRectF((width() - 22) / 2.0, (height() - _width) / 2.0, 22, _width), _width / 2, _width / 2);
    }

private:
    double _width;
    bool _selected;
};

class MobileActionCell : public InspectorTapView {
public:
    MobileActionCell(QString icon, QString label, bool destructive, std::function<void()> tap, QWidget *parent)
        : InspectorTapView(std::move(tap), parent), _icon(std::move(icon)), _label(std::move(label)),
          _destructive(destructive) {
        setObjectName(QStringLiteral("MobileInspectorAction"));
        // Reads the members, not the parameters of the constructor: those were moved from in the
        // initialiser list.
        setAccessibleName(_label);
        setProperty("icon", _icon);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        QColor foreground = DesktopLayoutTokens::neutralMutedColor(t);
        QColor border = DesktopLayoutTokens::drawboardPanelBorderColor(t);
        QColor ground = DesktopLayoutTokens::neutralSurfaceColor(t);
        // One error colour serves at three strengths: full for icon and label, 0.3 for the border
        // and 0.06 for the ground, so the cell stands out without becoming a solid block.
        if (_destructive) {
            foreground = t.error;
            border = t.error;
            border.setAlphaF(0.3);
            ground = t.error;
            ground.setAlphaF(0.06);
        }
        p.setPen(QPen(border, 1));
        p.setBrush(ground);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        QFont f = font();
        f.setPixelSize(scaledTextPixels(11));
        f.setWeight(QFont::DemiBold);
        const QFontMetricsF fm(f);
        // Icon of 20, gap of 4 and one line of text are centred as one block. With a text height
        // of 14 in a cell 56 high the block is 38, so the icon starts at 9 and the label at 9 + 24
        // = 33.
        const double block = 20 + 4 + fm.height();
        const double top = (height() - block) / 2;
        LucideIconRenderer::paint(p, QRectF((width() - 20) / 2.0, top, 20, 20), {_icon, 20, foreground});
        p.setFont(f);
        p.setPen(foreground);
        const QRectF label(4, top + 24, width() - 8, fm.height());
        p.drawText(label, Qt::AlignCenter, fm.elidedText(_label, Qt::ElideRight, label.width()));
    }

private:
    QString _icon;
    QString _label;
    bool _destructive;
};

// The paint values of a rectangle, ellipse or stencil shape: fill (none without one), stroke
// colour and width.
struct InspectorPaint {
    // Stays false for an element that is none of the supported shapes; rebuild() then leaves out
    // the stroke sections as well as the fill section.
    bool fillable = false;
    std::optional<draw::Argb> fill;
    std::optional<draw::Argb> stroke;
    std::optional<double> strokeWidth;
};

// Works for shape types that offer fillStyle(), which may be empty, and strokeStyle(). On a failed
// cast it returns false before writing to out, so several types can be tried in turn on the same
// result.
template <class Shape>
bool readInspectorPaint(const draw::ElementPtr &element, InspectorPaint &out) {
    auto shape = std::dynamic_pointer_cast<const Shape>(element);
    if (!shape)
        return false;
    out.fillable = true;
    if (shape->fillStyle())
        out.fill = shape->fillStyle()->color;
    out.stroke = shape->strokeStyle().color;
    out.strokeWidth = shape->strokeStyle().strokeWidth;
    return true;
}

InspectorPaint inspectorPaintOf(const draw::ElementPtr &element) {
    InspectorPaint paint;
    // Used for its short circuit: the first type that matches fills paint and stops the chain. If
    // none matches, paint keeps its defaults with fillable false.
    readInspectorPaint<draw::RectElement>(element, paint) || readInspectorPaint<draw::DrawioShapeElement>(element, paint) ||
        readInspectorPaint<draw::EllipseElement>(element, paint);
    return paint;
}

// An element whose layer can't be found counts as unlocked.
bool inspectorLayerLocked(draw::CanvasController *canvas, const draw::ElementPtr &element) {
    const std::optional<draw::CanvasLayer> layer = canvas->layerManager().layerById(element->layerId());
    return layer && layer->isLocked;
}

} // namespace

// Built on the first call and kept, so the returned reference stays valid. A swatch is marked as
// selected on an exact match including alpha, so an element with another colour shows no mark in
// the row.
const QList<draw::Argb> &mobileDrawboardInspectorSwatches() {
    static const QList<draw::Argb> swatches = {0xFFFFFFFF, 0xFFE6F1FB, 0xFFDFF4EE, 0xFFFFF6D6, 0xFFF7E6EE, 0xFF263442};
    return swatches;
}

const QList<double> &mobileDrawboardInspectorStrokeWidths() {
    static const QList<double> widths = {1.5, 2.5, 4.0, 6.0};
    return widths;
}

// The limits themselves still give four columns: 360 at scale 1.2 yields 4, 359 at 1.0 yields 2,
// and 500 at 1.3 yields 2. Large text needs the wider cells even on a wide sheet.
int mobileDrawboardInspectorActionColumns(double availableWidth, double textScale) {
    return availableWidth < 360 || textScale > 1.2 ? 2 : 4;
}

// Widget elements are told apart by their widget type before the table is consulted; an unlisted
// widget type gets the general widget label. A null element and an unlisted element type share the
// same neutral label.
std::pair<QString, QString> mobileDrawboardElementTypeLabel(const draw::ElementPtr &element) {
    using P = std::pair<QString, QString>;
    if (!element)
        return P{QStringLiteral("scan"), QStringLiteral("元素")};
    if (const auto *widget = element->as<draw::CanvasWidgetElement>()) {
        if (widget->widgetType() == u"zorvline_note_card")
            return P{QStringLiteral("file-text"), QStringLiteral("笔记卡片")};
        if (widget->widgetType() == u"mindmap_node")
            return P{QStringLiteral("git-branch"), QStringLiteral("思维导图节点")};
        return P{QStringLiteral("layout-grid"), QStringLiteral("画布组件")};
    }
    // By the element's stored type.
    static const QHash<QString, P> kinds = {
        {QStringLiteral("text"), {QStringLiteral("heading"), QStringLiteral("文字")}},
        {QStringLiteral("rect"), {QStringLiteral("square"), QStringLiteral("矩形")}},
        {QStringLiteral("polyline"), {QStringLiteral("activity"), QStringLiteral("折线")}},
        {QStringLiteral("path"), {QStringLiteral("pen-line"), QStringLiteral("手绘")}},
        {QStringLiteral("line"), {QStringLiteral("circle-minus"), QStringLiteral("直线")}},
        {QStringLiteral("image"), {QStringLiteral("image"), QStringLiteral("图片")}},
        {QStringLiteral("ellipse"), {QStringLiteral("circle"), QStringLiteral("椭圆")}},
        {QStringLiteral("drawioShape"), {QStringLiteral("shapes"), QStringLiteral("图形")}},
        {QStringLiteral("curve"), {QStringLiteral("activity"), QStringLiteral("曲线")}},
        {QStringLiteral("arrow"), {QStringLiteral("arrow-right"), QStringLiteral("箭头")}},
    };
    const auto kind = kinds.constFind(element->type());
    if (kind != kinds.constEnd())
        return *kind;
    return P{QStringLiteral("scan"), QStringLiteral("元素")};
}

// ---- cell rows ----

MobileInspectorCellRow::MobileInspectorCellRow(QList<QWidget *> cells, std::function<int(int)> columns, int cellHeight,
                                               QWidget *parent)
    : QWidget(parent), _cells(std::move(cells)), _columns(std::move(columns)), _cellHeight(cellHeight) {
    setObjectName(QStringLiteral("MobileInspectorCellRow"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The builders create cells without a parent; from here on the row owns them and they are
    // deleted with it.
    for (QWidget *cell : _cells)
        cell->setParent(this);
}

int MobileInspectorCellRow::columnsFor(int width) const {
    // The lower bound of 1 protects the divisions by the column count in heightForWidth() and
    // resizeEvent(), whatever the callback returns.
    if (_columns)
        return std::max(1, _columns(width));
    // Cells of their own width: as many as fit.
    const int cell = _cells.isEmpty() ? 1 : std::max(1, _cells.first()->width());
    // One gap is added to the width because the last cell in a line has none after it. With cells
    // of 44, a width of 320 gives 328 / 52 = 6 columns, while 356 gives 364 / 52 = 7 and so holds
    // the seven fill swatches on one line.
    return std::max(1, (width + kInspectorGap) / (cell + kInspectorGap));
}

int MobileInspectorCellRow::heightForWidth(int width) const {
    if (_cells.isEmpty())
        return 0;
    const int columns = columnsFor(width);
    // Rounds up to whole lines: 5 cells in 4 columns give (5 + 3) / 4 = 2 lines, and with cells 56
    // high the row needs 2 * 56 + 8 = 120.
    const int lines = (int(_cells.size()) + columns - 1) / columns;
    return lines * _cellHeight + (lines - 1) * kInspectorGap;
}

QSize MobileInspectorCellRow::sizeHint() const { return QSize(320, heightForWidth(width() > 0 ? width() : 320)); }

// The zero width lets the row be squeezed as narrow as the sheet, while the height still keeps
// every line of cells visible.
QSize MobileInspectorCellRow::minimumSizeHint() const { return QSize(0, heightForWidth(width() > 0 ? width() : 320)); }

void MobileInspectorCellRow::resizeEvent(QResizeEvent *) {
    const int columns = columnsFor(width());
    const bool equal = bool(_columns);
    // Kept as a fraction and rounded per cell, so rounding errors don't add up along the line. At
    // a width of 343 with 4 columns a cell is (343 - 24) / 4 = 79.75 wide, and the second starts
    // at 87.75, rounded to 88.
    const double cellWidth = equal ? (width() - kInspectorGap * (columns - 1)) / double(columns)
                                   : (_cells.isEmpty() ? 0 : _cells.first()->width());
    for (int i = 0; i < _cells.size(); ++i) {
        const int line = i / columns, col = i % columns;
        _cells[i]->setGeometry(QRectF(col * (cellWidth + kInspectorGap), line * (_cellHeight + kInspectorGap), cellWidth,
                                      _cellHeight)
                                   .toRect());
    }
    // A new width can change the number of lines. The parent layout is asked to measure again only
    // while the height is wrong, which keeps a settled row from causing further layout passes.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

// ---- the sheet's content ----

MobileInspectorBody::MobileInspectorBody(ZorvDrawContentController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("MobileInspectorBody"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    // Subscribes to the canvas present at construction and to no later one; the host closes the
    // sheet when the canvas changes. Without a controller or canvas the body stays empty.
    if (controller && controller->canvasController())
        connect(controller->canvasController(), &draw::CanvasController::changed, this, &MobileInspectorBody::onCanvasChanged);
    rebuild();
}

// Leaves the answer to the layout, margins of 16 on both sides included: at a width of 360 the
// rows are measured with 328, and their wrapping decides the height.
int MobileInspectorBody::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

QStringList MobileInspectorBody::sectionTitles() const {
    QStringList titles;
    // Widgets replaced by rebuild() remain children until their deferred deletion runs, so without
    // the test for the mark their titles would be listed next to the new ones.
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("MobileInspectorSectionTitle")))
        if (!label->property("retired").toBool())
            titles << label->text();
    return titles;
}

void MobileInspectorBody::onCanvasChanged() {
    draw::CanvasController *canvas = _controller ? _controller->canvasController() : nullptr;
    // A canvas or controller that has gone away is treated like an empty selection and closes the
    // sheet too.
    if (canvas && !canvas->state().selectedIds.isEmpty()) {
        rebuild();
        return;
    }
    // Nothing selected any more: the sheet asks to close.
    closeDesktopDialog(this);
}

// Replaces everything instead of updating single controls, so selection marks, the lock label and
// the set of sections always come from the same reading of the element.
void MobileInspectorBody::rebuild() {
    auto *column = static_cast<QVBoxLayout *>(layout());
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->setProperty("retired", true);
            w->hide();
            // The search reaches nested children as well; this matters because the section titles
            // sit inside a box and not directly in the column.
            for (QWidget *child : w->findChildren<QWidget *>())
                child->setProperty("retired", true);
            // A rebuild can start from the tap handler or signal of one of these very widgets, so
            // deletion waits for the event loop. Deleting at once would pull the object from under
            // its own running method.
            w->deleteLater();
        }
        // takeAt() hands over the layout item but not the widget, so the item is freed separately.
        // The stretch at the end is an item without a widget and needs nothing more.
        delete item;
    }
    // Cleared before the early return, so an empty selection also leaves an empty shown id.
    _shownId.clear();
    draw::CanvasController *canvas = _controller ? _controller->canvasController() : nullptr;
    const std::optional<draw::ElementPtr> first = canvas ? draw::firstOrNull(canvas->selectedElements()) : std::nullopt;
    if (!first || !*first) {
        updateGeometry();
        return;
    }
    const draw::ElementPtr element = *first;
    _shownId = element->id();
    const InspectorPaint paint = inspectorPaintOf(element);
    const std::optional<draw::LineArrowStyle> arrows = draw::lineArrowStyleOf(element);
    // The order of the calls is the order on the sheet. Controls arrive without a parent and are
    // adopted by the section's box, so removing the box in the next rebuild removes the title and
    // control with it.
    auto section = [&](const QString &title, QWidget *control) {
        auto *box = new QWidget(this);
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(8);
        inner->addWidget(inspectorSectionTitle(title, box));
        control->setParent(box);
        inner->addWidget(control);
        column->addWidget(box);
    };
    QPointer<ZorvDrawContentController> owner = _controller;
    QPointer<MobileInspectorBody> self(this);
    // The actions keep the id and not the element pointer, because the element may have been
    // replaced or removed by the time of the tap.
    const QString id = element->id();
    if (mobileDrawboardElementHasText(element)) {
        section(QStringLiteral("文字内容"), new MobileTextContentButton(draw::textOf(element), [self, owner, id] {
                    if (!self || !owner || !owner->canvasController())
                        return;
                    // Fetches the element at the time of the tap, so the editor starts from its
                    // present text; if it no longer exists, the tap does nothing.
                    if (const draw::ElementPtr current = owner->canvasController()->elementById(id))
                        fireAndForget(editMobileDrawboardElementText(self, owner, current));
                }, nullptr));
    }
    // An empty result means the element has no line ends to style, and the section is left out.
    if (arrows) {
        auto *control = new draw::LineArrowModeControl;
        control->setMode(arrows->mode());
        connect(control, &draw::LineArrowModeControl::chosen, this, [owner, id](draw::LineArrowMode mode) {
            if (owner && owner->canvasController())
                owner->canvasController()->updateLineArrowStyle(id, mode);
        });
        section(QStringLiteral("箭头"), control);
    }
    if (paint.fillable) {
        section(QStringLiteral("填充颜色"), buildSwatchRow(element, paint.fill, true));
        section(QStringLiteral("描边颜色"), buildSwatchRow(element, paint.stroke, false));
        section(QStringLiteral("描边宽度"), buildStrokeRow(element, paint.strokeWidth));
    }
    section(QStringLiteral("操作"), buildActionRow(element));
    column->addStretch(1);
    updateGeometry();
}

// Serves both colour rows; fill chooses which value a tap changes and whether the extra swatch for
// no fill is added.
QWidget *MobileInspectorBody::buildSwatchRow(const draw::ElementPtr &element, std::optional<draw::Argb> current, bool fill) {
    QPointer<ZorvDrawContentController> owner = _controller;
    const QString id = element->id();
    QList<QWidget *> cells;
    for (const draw::Argb colour : mobileDrawboardInspectorSwatches()) {
        cells << new MobileSwatch(colour, current && *current == colour, [owner, id, colour, fill] {
            if (!owner || !owner->canvasController())
                return;
            // The conditional expression yields the member itself, so exactly one of the two
            // colours is assigned and the other is left as constructed.
            draw::ShapePaintChanges changes;
            (fill ? changes.fillColor : changes.strokeColor) = colour;
            owner->canvasController()->updateShapePaint(id, changes);
        }, nullptr);
    }
    // The colour 0 is there for painting; the tap sends clearFill and no colour. It is marked when
    // the element has no fill style at all, so a fill style holding a transparent colour does not
    // mark it.
    if (fill)
        cells << new MobileSwatch(0x00000000u, !current, [owner, id] {
            if (!owner || !owner->canvasController())
                return;
            draw::ShapePaintChanges changes;
            changes.clearFill = true;
            owner->canvasController()->updateShapePaint(id, changes);
        }, nullptr);
    // Without a column callback the swatches keep their size and wrap. The cell height of 44 must
    // equal their fixed height.
    auto *row = new MobileInspectorCellRow(cells, nullptr, 44);
    row->setObjectName(fill ? QStringLiteral("MobileInspectorFillRow") : QStringLiteral("MobileInspectorStrokeColorRow"));
    return row;
}

QWidget *MobileInspectorBody::buildStrokeRow(const draw::ElementPtr &element, std::optional<double> strokeWidth) {
    QPointer<ZorvDrawContentController> owner = _controller;
    const QString id = element->id();
    QList<QWidget *> cells;
    for (const double width : mobileDrawboardInspectorStrokeWidths()) {
        // Compared exactly: an element with a stroke of 2.0 marks none of the options, rather than
        // the nearest one.
        cells << new MobileStrokeOpt(width, strokeWidth && *strokeWidth == width, [owner, id, width] {
            if (!owner || !owner->canvasController())
                return;
            draw::ShapePaintChanges changes;
            changes.strokeWidth = width;
            owner->canvasController()->updateShapePaint(id, changes);
        }, nullptr);
    }
    const int count = int(cells.size());
    // The callback ignores the width, so all options share one line at any size: four of them in
    // 328 are (328 - 24) / 4 = 76 wide each.
    auto *row = new MobileInspectorCellRow(cells, [count](int) { return count; }, 44);
    row->setObjectName(QStringLiteral("MobileInspectorStrokeWidthRow"));
    return row;
}

// Copy, order and delete act on the whole selection, unlike the text, arrow and paint sections,
// which change just the element shown. The lock acts on the layer of that element and so on
// whatever else lies in it.
QWidget *MobileInspectorBody::buildActionRow(const draw::ElementPtr &element) {
    QPointer<ZorvDrawContentController> owner = _controller;
    draw::CanvasController *canvas = owner ? owner->canvasController() : nullptr;
    const bool locked = canvas && inspectorLayerLocked(canvas, element);
    const QString layerId = element->layerId();
    // Wraps an action so that the controller and its canvas are looked up at the tap; if either is
    // gone, the tap does nothing.
    auto run = [owner](std::function<void(draw::CanvasController &)> action) {
        return [owner, action = std::move(action)] {
            if (owner && owner->canvasController())
                action(*owner->canvasController());
        };
    };
    QList<QWidget *> cells = {
        new MobileActionCell(QStringLiteral("copy"), QStringLiteral("复制"), false,
                             run([](draw::CanvasController &c) { c.duplicateSelected(); }), nullptr),
        new MobileActionCell(QStringLiteral("arrow-up"), QStringLiteral("置顶"), false,
                             run([](draw::CanvasController &c) { c.bringSelectedToFront(); }), nullptr),
        new MobileActionCell(QStringLiteral("arrow-right"), QStringLiteral("置底"), false,
                             run([](draw::CanvasController &c) { c.sendSelectedToBack(); }), nullptr),
        new MobileActionCell(locked ? QStringLiteral("lock-open") : QStringLiteral("lock"),
                             locked ? QStringLiteral("解锁图层") : QStringLiteral("锁定图层"), false,
                             run([layerId](draw::CanvasController &c) { c.toggleLayerLock(layerId); }), nullptr),
        new MobileActionCell(QStringLiteral("trash-2"), QStringLiteral("删除"), true,
                             run([](draw::CanvasController &c) { c.removeSelected(); }), nullptr)};
    // The five actions take three lines in two columns, 3 * 56 + 2 * 8 = 184, and two lines in
    // four columns, 120. The text scale is read whenever the row is measured, not stored when it
    // is built.
    auto *row = new MobileInspectorCellRow(
        cells, [](int width) { return mobileDrawboardInspectorActionColumns(width, ZorvDrawContentView::textScaleFactor()); }, 56);
    row->setObjectName(QStringLiteral("MobileInspectorActionRow"));
    return row;
}

// ---- the view ----

MobileDrawboardInspectorSheet::MobileDrawboardInspectorSheet(ZorvDrawContentController *controller,
                                                             MobileDrawboardSelectionTapSignal *signal, QWidget *parent)
    : QWidget(parent), _controller(controller),
      _canvasKey(controller ? static_cast<QObject *>(controller->canvasController()) : nullptr) {
    setObjectName(QStringLiteral("MobileDrawboardInspectorSheet"));
    // Its own place shows nothing and takes no input.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    setSelectionTapSignal(signal);
}

// The closing timer is bound to the sheet's card and not to this object, so an open sheet still
// closes after this widget is gone.
MobileDrawboardInspectorSheet::~MobileDrawboardInspectorSheet() {
    QObject::disconnect(_signalConnection);
    dismissOpenSheet();
}

void MobileDrawboardInspectorSheet::setSelectionTapSignal(MobileDrawboardSelectionTapSignal *signal) {
    // The test of the connection lets a signal be attached again if its earlier subscription is no
    // longer alive.
    if (signal == _signal && _signalConnection)
        return;
    QObject::disconnect(_signalConnection);
    _signal = signal;
    if (signal)
        _signalConnection = connect(signal, &MobileDrawboardSelectionTapSignal::changed, this,
                                    [this] { onSelectionTapConfirmed(); });
}

void MobileDrawboardInspectorSheet::setController(ZorvDrawContentController *controller) {
    QObject *canvas = controller ? static_cast<QObject *>(controller->canvasController()) : nullptr;
    // Both are compared, since the same controller may have been given another canvas. An open
    // body still listens to the old canvas, which is why the sheet is closed and not updated.
    if (controller == _controller && canvas == _canvasKey)
        return;
    _controller = controller;
    _canvasKey = canvas;
    if (_showing)
        dismissOpenSheet();
}

void MobileDrawboardInspectorSheet::onSelectionTapConfirmed() {
    ZorvDrawContentController *c = _controller;
    // A tap while a sheet is open is dropped, so at most one sheet is shown by this widget at a
    // time.
    if (_showing || !c || !c->isCanvasReady() || c->isDisposed())
        return;
    draw::CanvasController *canvas = c->canvasController();
    if (!canvas || !canvas->currentTool() || canvas->currentTool()->id() != u"select")
        return;
    if (drawboardKeyboardInset() > 0 || canvas->state().selectedIds.isEmpty())
        return;
    fireAndForget(showSheet(QPointer<MobileDrawboardInspectorSheet>(this)));
}

// Static and given a guarded pointer, because this widget may be destroyed while the coroutine
// waits for the sheet. QCoro starts a task at once, so the flag below is set before the caller
// goes on and a second tap is refused.
QCoro::Task<> MobileDrawboardInspectorSheet::showSheet(QPointer<MobileDrawboardInspectorSheet> self) {
    self->_showing = true;
    const int generation = ++self->_sheetGeneration;
    QPointer<ZorvDrawContentController> controller = self->_controller;
    draw::CanvasController *canvas = controller ? controller->canvasController() : nullptr;
    const std::optional<draw::ElementPtr> first = canvas ? draw::firstOrNull(canvas->selectedElements()) : std::nullopt;
    if (!first || !*first) {
        self->_showing = false;
        co_return;
    }
    // Read once at opening: a later change of selection rebuilds the body, while the icon and
    // title passed here stay.
    const auto [icon, title] = mobileDrawboardElementTypeLabel(*first);
    std::function<QWidget *(QWidget *)> build = [self, controller, generation](QWidget *sheet) -> QWidget * {
        // Remembers the card for a later dismissal, unless this showing has already been dismissed
        // or a card is already recorded.
        if (self && self->_sheetGeneration == generation && !self->_route)
            self->_route = sheet;
        return new MobileInspectorBody(controller);
    };
    // Resets the state only for the showing it belongs to. If sheet 1 is dismissed, the number
    // becomes 2, and a new sheet raises it to 3; when sheet 1 finally ends, 1 differs from 3 and
    // the new sheet keeps its flag and card.
    auto settle = [self, generation] {
        if (self && self->_sheetGeneration == generation) {
            self->_route = nullptr;
            self->_showing = false;
        }
    };
    try {
        co_await showMobileDrawboardSheet(build, self, icon, QStringLiteral("已选中"), title, false);
    } catch (...) {
        // Without this a failed showing would leave the flag set, and every later tap would be
        // refused.
        settle();
        throw;
    }
    settle();
}

void MobileDrawboardInspectorSheet::dismissOpenSheet() {
    if (!_showing)
        return;
    // The state is cleared at once, before the card really closes, so a new sheet can be opened
    // straight away. Raising the number makes the ending of the old showing skip its own reset.
    ++_sheetGeneration;
    _showing = false;
    QPointer<QWidget> route = _route;
    _route = nullptr;
    if (!route)
        return;
    // Closing waits for the next turn of the event loop, outside the setter or destructor that
    // asked for it. With the card as context the timer is dropped if the card is destroyed first,
    // and a card already hidden is left alone.
    QTimer::singleShot(0, route, [route] {
        if (route && route->isVisible())
            closeDesktopDialog(route);
    });
}

} // namespace zorv
