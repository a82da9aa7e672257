#pragma once
// The shapes the left panel offers: the built-in procedural shapes and three stencil palettes
// (basic symbols, flowchart, arrows), and the panel's search over all of them.
#include <QList>
#include <QString>

namespace zorv::draw {

struct DrawioShapePaletteEntry {
    QString label;
    QString shapeKey;
    QString group;

    bool operator==(const DrawioShapePaletteEntry &) const = default;
};

// 17 entries in the groups "basic", "flowchart" and "container".
const QList<DrawioShapePaletteEntry> &builtinShapePalette();
// Built once, on first use.
const QList<DrawioShapePaletteEntry> &basicSymbolShapePalette();
const QList<DrawioShapePaletteEntry> &flowchartShapePalette();
const QList<DrawioShapePaletteEntry> &arrowShapePalette();
// Basic symbols, flowchart, arrows, then the built-in shapes: 115 entries.
const QList<DrawioShapePaletteEntry> &allStencilEntries();
// The entries whose label or key contains the query, case aside (the query not trimmed);
// none for an empty query.
QList<DrawioShapePaletteEntry> filteredShapeEntries(const QString &query);
// The built-in entries of one group, in order.
QList<DrawioShapePaletteEntry> builtinShapesOfGroup(const QString &group);

} // namespace zorv::draw
