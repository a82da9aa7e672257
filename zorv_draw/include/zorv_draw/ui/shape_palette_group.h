#pragma once
// A titled group of shape tiles in two columns, collapsed and expanded by its heading (the
// tiles cross-fade with an empty box over 200 ms).
#include "zorv_draw/ui/shape_palettes.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace zorv::draw {

class PaletteCrossFade;
class PaletteSubhead;
class ShapeTile;

class ShapePaletteGroup : public QWidget {
    Q_OBJECT
public:
    ShapePaletteGroup(const QString &title, QList<DrawioShapePaletteEntry> entries, const std::optional<QString> &activeToolId,
                      std::function<void(const QString &)> onSelectTool, QWidget *parent = nullptr);

    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);
    void setActiveToolId(const std::optional<QString> &id);
    PaletteSubhead *subhead() const { return _subhead; }
    QList<ShapeTile *> tiles() const { return _tiles; }
    QWidget *grid() const { return _grid; }
    PaletteCrossFade *crossFade() const { return _fade; }

private:
    QList<DrawioShapePaletteEntry> _entries;
    bool _expanded = true;
    PaletteSubhead *_subhead = nullptr;
    QWidget *_grid = nullptr;
    PaletteCrossFade *_fade = nullptr;
    QList<ShapeTile *> _tiles;
};

// Two columns of fixed tiles for a panel 244 wide.
QWidget *makeTileGrid(const QList<ShapeTile *> &tiles, QWidget *parent);
// A tile of a shape: its preview and label, selected for "shape:" + key.
ShapeTile *makeShapeTile(const DrawioShapePaletteEntry &entry, const std::optional<QString> &activeToolId,
                         std::function<void(const QString &)> onSelectTool, QWidget *parent = nullptr);

} // namespace zorv::draw
