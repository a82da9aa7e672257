/*
 * Fills a scrolling side panel with tool and shape tiles and keeps the tile of the canvas's active
 * tool highlighted. What sits under the search box lives in one content widget, which rebuild()
 * deletes and makes again: the foldable basic tools and the shape groups while the query is empty,
 * a flat result list otherwise. A tap on a tool goes through selectTool() to the controller and
 * then to refresh(), which changes highlights and leaves the tiles in place.
 */
#include "zorv_draw/ui/left_shape_panel.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/ui/palette_cross_fade.h"
#include "zorv_draw/ui/palette_subhead.h"
#include "zorv_draw/ui/panel_section.h"
#include "zorv_draw/ui/search_box.h"
#include "zorv_draw/ui/shape_palette_group.h"
#include "zorv_draw/ui/shape_tile.h"
#include "zorv_draw/ui/ui_icons.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <numbers>

namespace zorv::draw {

namespace {
// A square outline of 32 turned by a quarter of a half turn.
QPixmap basicRhombusIcon(const QColor &ink, qreal ratio) {
    const int side = 34;
    // The buffer is sized in device pixels and then told its ratio, so the drawing below stays in
    // logical units: at ratio 2 it holds 68 x 68 pixels and is still painted as 34 x 34.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(side / 2.0, side / 2.0);
    p.rotate(45);
    p.setPen(QPen(ink, 1.6));
    // The 32 is the diagonal, not the side: half a side is 16 / 1.414 = 11.31, so after the turn
    // the corners lie 16 from the centre, which leaves 1 on each side of the 34 box for the pen.
    const double half = 32 / 2.0 / std::numbers::sqrt2;
    p.drawRect(QRectF(-half, -half, 2 * half, 2 * half));
    return pixmap;
}
} // namespace

LeftShapePanel::LeftShapePanel(CanvasController *controller, std::function<void()> onStickyNote, QWidget *parent)
    : QScrollArea(parent), _controller(controller), _onStickyNote(std::move(onStickyNote)) {
    setObjectName(QStringLiteral("LeftShapePanel"));
    // Creates the body that widget() returns on the next line, so it has to run first.
    QVBoxLayout *column = setUpSidePanel(this, kWidth);
    QWidget *body = widget();
    _section = new PanelSection(QStringLiteral("图形"), QStringLiteral("管理"), {}, body);
    column->addWidget(_section);
    column->addStretch(1);
    _search = new SearchBox(_section);
    connect(_search, &QLineEdit::textChanged, this, &LeftShapePanel::setQuery);
    _section->addChild(_search);
    rebuild();
}

LeftShapePanel::~LeftShapePanel() = default;

// Empty without a controller or a current tool, which stays distinct from a tool whose id is an
// empty string.
std::optional<QString> LeftShapePanel::activeToolId() const {
    if (!_controller || !_controller->currentTool())
        return std::nullopt;
    return _controller->currentTool()->id();
}

void LeftShapePanel::selectTool(const QString &id) {
    if (_controller)
        _controller->setTool(id);
    // The highlight is read back from the controller rather than taken from id, so the tiles show
    // the tool that is really current.
    refresh();
}

// An unchanged text returns early and keeps the tiles. Otherwise the first letter swaps the
// palette for results, each further edit searches again, and clearing the text brings the palette
// back.
void LeftShapePanel::setQuery(const QString &query) {
    if (query == _query)
        return;
    const bool viewChanges = query.isEmpty() != _query.isEmpty();
    _query = query;
    if (viewChanges || !_query.isEmpty())
        rebuild();
}

QList<ShapeTile *> LeftShapePanel::basicTools() {
    const QColor ink = palette().color(QPalette::WindowText);
    const qreal ratio = devicePixelRatioF();
    const struct {
        const char *label;
        const char *toolId; // none: the sticky note
        const char *icon;
    } tools[] = {
        {"矩形", "rect", "square"},          {"圆形", "ellipse", "circle"},  {"菱形", "shape:rhombus", nullptr},
        {"箭头", "arrow", "arrow-right"},    {"便签", nullptr, "sticky-note"}, {"文本", "text", "type"},
    };
    QList<ShapeTile *> out;
    const std::optional<QString> active = activeToolId();
    for (const auto &t : tools) {
        const QPixmap icon =
            t.icon ? lucidePixmap(QString::fromLatin1(t.icon), ink, 26, ratio) : basicRhombusIcon(ink, ratio);
        const QString toolId = t.toolId ? QString::fromLatin1(t.toolId) : QString();
        std::function<void()> tap;
        if (t.toolId)
            tap = [this, toolId] { selectTool(toolId); };
        else
            tap = [this] {
                if (_onStickyNote)
                    _onStickyNote();
            };
        // The check on t.toolId keeps the sticky note unlit even if the active id were an empty
        // string, which would equal its empty toolId.
        auto *tile = new ShapeTile(QString::fromUtf8(t.label), icon, nullptr, t.toolId && active == toolId, tap);
        // refresh() reads this property to match a tile with the active tool.
        tile->setProperty("toolId", toolId);
        out.append(tile);
    }
    return out;
}

void LeftShapePanel::rebuild() {
    // Takes all widgets of the old view with it at once, so the pointers below must be reset
    // before anything reads them. For the same reason rebuild() must not be called from a handler
    // of a widget inside _content.
    delete _content;
    _basicSubhead = nullptr;
    _basicGrid = nullptr;
    _basicFade = nullptr;
    _basicTiles.clear();
    _groups.clear();
    _resultsSubhead = nullptr;
    _noResults = nullptr;
    _resultTiles.clear();
    _content = new QWidget(_section);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);
    const std::optional<QString> active = activeToolId();
    const auto onSelect = [this](const QString &id) { selectTool(id); };
    if (_query.isEmpty()) {
        _basicSubhead = new PaletteSubhead(
            QStringLiteral("基本工具"),
            [this] {
                // The flag belongs to the panel, not to the content widget, so a folded group is
                // still folded when a search ends and the palette is built again.
                _basicToolsExpanded = !_basicToolsExpanded;
                _basicSubhead->setExpanded(_basicToolsExpanded);
                _basicFade->setShown(_basicToolsExpanded);
            },
            _basicToolsExpanded, _content);
        column->addWidget(_basicSubhead);
        _basicTiles = basicTools();
        // The grid is made without a parent here; PaletteCrossFade adopts it in its constructor.
        _basicGrid = makeTileGrid(_basicTiles, nullptr);
        _basicFade = new PaletteCrossFade(_basicGrid, _basicToolsExpanded, _content);
        column->addWidget(_basicFade);
        const struct {
            const char *title;
            QList<DrawioShapePaletteEntry> entries;
        } groups[] = {
            {"基本形状", builtinShapesOfGroup(QStringLiteral("basic"))},
            {"基本符号", basicSymbolShapePalette()},
            {"流程图", flowchartShapePalette()},
            {"箭头", arrowShapePalette()},
            {"容器", builtinShapesOfGroup(QStringLiteral("container"))},
        };
        for (const auto &g : groups) {
            auto *group = new ShapePaletteGroup(QString::fromUtf8(g.title), g.entries, active, onSelect, _content);
            column->addWidget(group);
            _groups.append(group);
        }
    } else {
        const QList<DrawioShapePaletteEntry> matches = filteredShapeEntries(_query);
        // With no callback and no expanded state the heading is plain text, without an arrow.
        _resultsSubhead = new PaletteSubhead(QStringLiteral("搜索结果 (%1)").arg(matches.size()), {}, std::nullopt, _content);
        column->addWidget(_resultsSubhead);
        if (matches.isEmpty()) {
            _noResults = new QLabel(QStringLiteral("未找到匹配的图形"), _content);
            _noResults->setAlignment(Qt::AlignCenter);
            _noResults->setForegroundRole(QPalette::PlaceholderText);
            _noResults->setMinimumHeight(48);
            column->addWidget(_noResults);
        } else {
            for (const DrawioShapePaletteEntry &e : matches)
                _resultTiles.append(makeShapeTile(e, active, onSelect));
            column->addWidget(makeTileGrid(_resultTiles, _content));
        }
    }
    _section->addChild(_content);
}

void LeftShapePanel::changeEvent(QEvent *event) {
    QScrollArea::changeEvent(event);
    // The tool icons are drawn in the palette's ink.
    if (event->type() == QEvent::PaletteChange)
        rebuild();
}

// rebuild() fills either the basic tiles and groups or the results, so the joined list holds the
// tiles of the view on show.
QList<ShapeTile *> LeftShapePanel::allTiles() const {
    QList<ShapeTile *> out = _basicTiles;
    for (ShapePaletteGroup *g : _groups)
        out += g->tiles();
    out += _resultTiles;
    return out;
}

void LeftShapePanel::refresh() {
    const std::optional<QString> active = activeToolId();
    for (ShapeTile *t : allTiles()) {
        const QString id = t->property("toolId").toString();
        // Tiles that share an id light up together; one without an id is never selected.
        t->setSelected(!id.isEmpty() && active == id);
    }
}

} // namespace zorv::draw
