#include "zorv_draw/ui/shape_palette_group.h"

#include "zorv_draw/tools/shape_tool.h"
#include "zorv_draw/ui/palette_cross_fade.h"
#include "zorv_draw/ui/palette_subhead.h"
#include "zorv_draw/ui/shape_preview_icon.h"
#include "zorv_draw/ui/shape_tile.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace zorv::draw {

namespace {
constexpr int kPaletteTileWidth = 100;
constexpr int kPaletteGap = 8;
} // namespace

QWidget *makeTileGrid(const QList<ShapeTile *> &tiles, QWidget *parent) {
    auto *grid = new QWidget(parent);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(kPaletteGap);
    layout->setVerticalSpacing(kPaletteGap);
    const int height = int(std::round(kPaletteTileWidth / ShapeTile::kAspect));
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        tiles[i]->setFixedSize(kPaletteTileWidth, height);
        layout->addWidget(tiles[i], int(i / 2), int(i % 2));
    }
    layout->setColumnStretch(2, 1);
    return grid;
}

ShapeTile *makeShapeTile(const DrawioShapePaletteEntry &entry, const std::optional<QString> &activeToolId,
                         std::function<void(const QString &)> onSelectTool, QWidget *parent) {
    const QString toolId = ShapeTool::idFor(entry.shapeKey);
    auto *tile = new ShapeTile(entry.label, QPixmap(), new ShapePreviewIcon(entry.shapeKey), activeToolId == toolId,
                               [onSelectTool, toolId] {
                                   if (onSelectTool)
                                       onSelectTool(toolId);
                               },
                               parent);
    tile->setProperty("toolId", toolId);
    return tile;
}

ShapePaletteGroup::ShapePaletteGroup(const QString &title, QList<DrawioShapePaletteEntry> entries,
                                     const std::optional<QString> &activeToolId,
                                     std::function<void(const QString &)> onSelectTool, QWidget *parent)
    : QWidget(parent), _entries(std::move(entries)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    _subhead = new PaletteSubhead(title, [this] { setExpanded(!_expanded); }, true, this);
    column->addWidget(_subhead);
    for (const DrawioShapePaletteEntry &e : std::as_const(_entries))
        _tiles.append(makeShapeTile(e, activeToolId, onSelectTool));
    _grid = makeTileGrid(_tiles, nullptr);
    _fade = new PaletteCrossFade(_grid, true, this);
    column->addWidget(_fade);
}

void ShapePaletteGroup::setExpanded(bool expanded) {
    _expanded = expanded;
    _subhead->setExpanded(expanded);
    _fade->setShown(expanded);
}

void ShapePaletteGroup::setActiveToolId(const std::optional<QString> &id) {
    for (ShapeTile *t : std::as_const(_tiles))
        t->setSelected(id && t->property("toolId").toString() == *id);
}

} // namespace zorv::draw
