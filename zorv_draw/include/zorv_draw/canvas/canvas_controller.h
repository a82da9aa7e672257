#pragma once
// The single owner of one whiteboard's model: its elements, layers, selection, the element a
// tool is drawing, the open text or label edit, the undo history and the active tool. Every
// change goes through one of its operations; views listen to changed(), which is emitted
// synchronously after each change (and after every change of the history and the layers).
#include "zorv_draw/canvas/canvas_board.h"
#include "zorv_draw/canvas/canvas_state.h"
#include "zorv_draw/canvas/spatial_index.h"
#include "zorv_draw/elements/line_arrow.h"
#include "zorv_draw/elements/snap_binding.h"
#include "zorv_draw/history/canvas_command.h"
#include "zorv_draw/routing/connector_routing_options.h"
#include "zorv_draw/serialization/canvas_serializer.h"
#include "zorv_draw/snap/snap_resolver.h"
#include "zorv_draw/tools/brush_settings.h"

#include <QObject>

#include <memory>
#include <optional>

namespace zorv::draw {

class CanvasTool;
class HistoryManager;
class ImageLoaderRegistry;
class TextElement;
class ToolManager;
struct CanvasEvent;

// The optional arguments of updateShapePaint.
struct ShapePaintChanges {
    std::optional<Argb> strokeColor;
    std::optional<Argb> fillColor;
    bool clearFill = false;
    std::optional<double> strokeWidth;
    std::optional<double> opacity;
    // Off while a slider is dragged: the drag is recorded once when it ends.
    bool record = true;
};

// The optional arguments of updateShapeLabelStyle and updateTextElementStyle. An absent font
// family keeps the current one; an explicit empty one clears it.
struct TextStyleChanges {
    std::optional<Argb> color;
    Nullable<QString> fontFamily;
    std::optional<double> fontSize;
    std::optional<int> fontWeight;
    std::optional<TextAlign> textAlign;
    bool record = true;
};

class CanvasController : public QObject,
                         public CanvasCommandTarget,
                         public CanvasDocumentTarget,
                         public CanvasBoard {
    Q_OBJECT
public:
    static constexpr int kSpatialIndexThreshold = 200;

    // Builds the collaborators and registers the built-in tools, then activates "pen".
    explicit CanvasController(QObject *parent = nullptr);
    ~CanvasController() override;

    // ---- read access ----
    const CanvasState &state() const { return _state; }
    QList<ElementPtr> elements() const override { return _state.elements; }
    // The first element with the id, or null.
    ElementPtr elementById(const QString &id) const;
    // In element-list order.
    QList<ElementPtr> selectedElements() const;
    CanvasTool *currentTool() const;
    const BrushSettings &brushSettings() const;
    QList<CanvasLayer> layers() const;
    QString activeLayerId() const;
    bool isLayerVisible(const QString &layerId) const override;
    bool isLayerLocked(const QString &layerId) const override;
    // −1 for an id that names no layer.
    qsizetype layerIndexOf(const QString &layerId) const;
    bool canUndo() const;
    bool canRedo() const;

    ToolManager &toolManager() { return *_tools; }
    HistoryManager &history() { return *_history; }
    LayerManager &layerManager() override { return *_layers; }
    const SnapResolver &snapResolver() const { return _snapResolver; }
    const ConnectorRoutingOptions &routingOptions() const { return _routingOptions; }
    ImageLoaderRegistry &imageLoaderRegistry() const { return *_imageLoaderRegistry; }
    // Tests give a controller a registry of its own; the default is the process's.
    void setImageLoaderRegistry(ImageLoaderRegistry *registry);

    const std::optional<QString> &editingTextElementId() const { return _editingTextElementId; }
    const std::optional<QString> &editingShapeLabelElementId() const { return _editingShapeLabelElementId; }
    const std::optional<SnapResult> &snapPreview() const { return _snapPreview; }
    // The copy buffer: element objects, and the ids selected when it was filled.
    const QList<Json> &clipboard() const { return _clipboard; }
    const QSet<QString> &clipboardSourceIds() const { return _clipboardSourceIds; }

    // ---- tools and events ----
    // Commits the interaction, clears the preview ("pan" also empties the selection), activates
    // the tool and notifies, also when the id names no tool.
    void setTool(const QString &id);
    // The active tool handles the event and the controller applies its result.
    void dispatchCanvasEvent(const CanvasEvent &event);
    void setPreviewElement(const ElementPtr &element);
    // Only when a preview is shown: preview and snap preview cleared.
    void clearPreview();
    void setSelectionRect(const std::optional<Rect> &rect);
    void setSnapPreview(const std::optional<SnapResult> &snap);
    void commitCurrentInteraction();
    void cancelCurrentInteraction();

    // ---- selection and queries ----
    void select(const QString &id);
    void setSelection(const QSet<QString> &ids);
    // Selects what the rectangle overlaps (touching edges do not count), on visible layers.
    void selectInRect(const Rect &rect);
    void deselectAll();
    // The topmost visible element on a visible layer that the point hits; null when none.
    ElementPtr hitTest(QPointF point, double tolerance = CanvasElement::kDefaultTolerance);
    // Layer position, then z-index, then list position, each ascending: the first is painted
    // first. visibleOnly keeps visible elements on existing, visible layers.
    QList<ElementPtr> orderedElements(bool visibleOnly = false) const;

    // ---- single elements ----
    // On the active layer (in front with bringToFront), as one AddElementCommand.
    void addElement(const ElementPtr &element, bool bringToFront = false);
    void removeElement(const QString &id, bool record = true);
    void updateElement(const QString &id, const ElementPtr &element, bool record = true);
    void applyElementAdded(const ElementPtr &element, std::optional<qsizetype> position = std::nullopt) override;
    std::optional<qsizetype> applyElementRemoved(const QString &id) override;
    void applyElementUpdated(const QString &id, const ElementPtr &element) override;
    // Pushes a command whose change is already applied.
    void recordCommand(const CanvasCommandPtr &command);
    // Both cancel the current interaction first.
    void undo();
    void redo();

    // ---- content ----
    void loadDocument(const QList<CanvasLayer> &layers, const QList<ElementPtr> &elements) override;
    // Drops an open edit unrecorded, clears selection, preview and history.
    void replaceElements(const QList<ElementPtr> &elements);
    QList<CanvasLayer> documentLayers() const override { return layers(); }
    QList<ElementPtr> documentElements() const override { return _state.elements; }
    // A compact snapshot: {"version": "0.1.0", "layers", "elements"}.
    Json toJson() const;
    // Commits the interaction and stops listening to the history and the layers. The
    // destructor calls it.
    void dispose();

    // ---- editing operations on the selection ----
    void removeSelected();
    void moveSelected(QPointF offset, bool record = true);
    void sendSelectedToBack();
    void bringSelectedToFront();
    void groupSelected();
    void ungroupSelected();
    void duplicateSelected();
    void copySelected();
    void cutSelected();
    void paste();
    // The selected elements followed by their embedded-view descendants, parents first.
    QList<ElementPtr> selectedElementsWithDescendants() const;

    // ---- layers ----
    void addLayer();
    void removeLayer(const QString &layerId);
    void reorderLayer(qsizetype fromIndex, qsizetype toIndex);
    void toggleLayerVisibility(const QString &layerId);
    void toggleLayerLock(const QString &layerId);
    void setActiveLayer(const QString &layerId);

    // ---- styles of single elements ----
    void updateShapePaint(const QString &id, const ShapePaintChanges &changes);
    void updateLineArrowStyle(const QString &id, LineArrowMode mode);
    void updateShapeLabelStyle(const QString &id, const TextStyleChanges &changes);
    void updateTextElementStyle(const QString &id, const TextStyleChanges &changes);
    void updateElementRotation(const QString &id, double angle, bool record = true);
    void updateTextContent(const QString &id, const QString &text, bool record = true);
    void updateBrushSettings(const BrushSettings &settings);

    // ---- in-place text and label edits ----
    void beginTextEditing(const QString &id, bool fitToContent = false);
    void updateEditingText(const QString &text);
    // Replaces the edited text element (its box dragged by hand) and stops fitting it.
    void updateEditingTextBounds(const std::shared_ptr<const TextElement> &element);
    void endTextEditing(bool removeIfEmpty = true, const std::optional<QString> &text = std::nullopt);
    void cancelTextEditing();
    void beginShapeLabelEditing(const QString &id);
    void updateEditingShapeLabel(const QString &text, bool clearWhenEmpty = true);
    void endShapeLabelEditing(const std::optional<QString> &text = std::nullopt);
    void cancelShapeLabelEditing();
    // The orthogonal route of a connector between two ends, among the given elements or the
    // current ones.
    QList<QPointF> routeConnector(const QString &connectorId, QPointF start, const std::optional<SnapBinding> &startBinding,
                                  QPointF end, const std::optional<SnapBinding> &endBinding,
                                  const QList<ElementPtr> *elementsOverride = nullptr,
                                  const QList<QPointF> &previousRoute = {}) const;

Q_SIGNALS:
    void changed();

private:
    void notify();
    void setState(CanvasState state);
    void applyElementUpdatedInternal(const QString &id, const ElementPtr &element, bool notifyListeners);
    // The connectors bound to the changed element moved with it; the same list when none is.
    QList<ElementPtr> updateBoundConnectors(const QList<ElementPtr> &elements, const ElementPtr &changed) const;
    std::optional<QPointF> resolveBinding(const std::optional<SnapBinding> &binding, const ElementPtr &changed) const;
    void executeBatch(QList<CanvasCommandPtr> commands, const QString &description);
    QList<ElementPtr> cloneSerialized(const QList<Json> &maps, const std::optional<std::pair<QString, QString>> &pasteParent) const;
    void addClones(const QList<ElementPtr> &clones, const QString &description);
    ElementPtr withLabel(const ElementPtr &element, const std::optional<QString> &label) const;
    void registerBuiltInTools();

    CanvasState _state;
    std::unique_ptr<ToolManager> _tools;
    std::unique_ptr<HistoryManager> _history;
    std::unique_ptr<LayerManager> _layers;
    SpatialIndex _spatialIndex{kSpatialIndexThreshold};
    SnapResolver _snapResolver;
    ConnectorRoutingOptions _routingOptions;
    ImageLoaderRegistry *_imageLoaderRegistry = nullptr;

    std::optional<QString> _editingTextElementId;
    std::shared_ptr<const TextElement> _textBeforeEdit;
    bool _fitEditingText = false;
    std::optional<QString> _editingShapeLabelElementId;
    ElementPtr _labelBeforeEdit;
    std::optional<SnapResult> _snapPreview;
    QList<Json> _clipboard;
    QSet<QString> _clipboardSourceIds;
    bool _disposed = false;

    // The drawing order of the current list and layers, kept until either changes.
    mutable QList<ElementPtr> _orderedFor[2];
    mutable QList<ElementPtr> _ordered[2];
    mutable quint64 _orderedLayerVersion[2] = {0, 0};
    mutable bool _orderedValid[2] = {false, false};
    quint64 _layerVersion = 1;
};

} // namespace zorv::draw
