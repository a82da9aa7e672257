#pragma once
// The tool palette at the left of the whiteboard editor, 244 wide and scrolling: six basic
// tools and five groups of shapes as live previews, or, while the search holds text, the
// matching shapes. A tap activates the tile's tool on the canvas controller. The panel does
// not listen to the controller: its host calls refresh() when the controller notifies, so
// that the highlighted tiles follow the active tool.
#include "zorv_draw/ui/shape_palettes.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

class QLabel;

namespace zorv::draw {

class CanvasController;
class PaletteCrossFade;
class PaletteSubhead;
class PanelSection;
class SearchBox;
class ShapePaletteGroup;
class ShapeTile;

class LeftShapePanel : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kWidth = 244;

    LeftShapePanel(CanvasController *controller, std::function<void()> onStickyNote, QWidget *parent = nullptr);
    ~LeftShapePanel() override;

    // The highlighted tiles follow the controller's active tool.
    void refresh();

    const QString &query() const { return _query; }
    bool basicToolsExpanded() const { return _basicToolsExpanded; }
    PanelSection *section() const { return _section; }
    SearchBox *searchBox() const { return _search; }
    // The palette view's parts; empty while search results are shown.
    PaletteSubhead *basicToolsSubhead() const { return _basicSubhead; }
    QList<ShapeTile *> basicToolTiles() const { return _basicTiles; }
    PaletteCrossFade *basicToolsCrossFade() const { return _basicFade; }
    QList<ShapePaletteGroup *> groups() const { return _groups; }
    // The search view's parts.
    PaletteSubhead *resultsSubhead() const { return _resultsSubhead; }
    QLabel *noResultsLabel() const { return _noResults; }
    QList<ShapeTile *> resultTiles() const { return _resultTiles; }
    // Every tile shown, of either view.
    QList<ShapeTile *> allTiles() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    std::optional<QString> activeToolId() const;
    void setQuery(const QString &query);
    void rebuild();
    void selectTool(const QString &id);
    QList<ShapeTile *> basicTools();

    QPointer<CanvasController> _controller;
    std::function<void()> _onStickyNote;
    QString _query;
    bool _basicToolsExpanded = true;
    PanelSection *_section = nullptr;
    SearchBox *_search = nullptr;
    QWidget *_content = nullptr;
    PaletteSubhead *_basicSubhead = nullptr;
    QWidget *_basicGrid = nullptr;
    PaletteCrossFade *_basicFade = nullptr;
    QList<ShapeTile *> _basicTiles;
    QList<ShapePaletteGroup *> _groups;
    PaletteSubhead *_resultsSubhead = nullptr;
    QLabel *_noResults = nullptr;
    QList<ShapeTile *> _resultTiles;
};

} // namespace zorv::draw
