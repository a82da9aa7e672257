/*
 * Holds a board's state and turns tool events and direct calls into changes of it. The state is
 * replaced as a whole through setState, which announces nothing, so a mutator calls notify once
 * its change is complete. Recorded edits go to the history as commands that are executed with this
 * controller; unrecorded ones go straight to the applyElement methods. Those methods swap the
 * element list, mark the spatial index used by hitTest as stale and notify. Layers, tools and
 * history live in managers of their own, and changes of history and layers are passed on as
 * changed().
 */
#include "zorv_draw/canvas/canvas_controller.h"

#include "zorv_draw/canvas/canvas_events.h"
#include "zorv_draw/canvas/image_loader_registry.h"
#include "zorv_draw/elements/element_renderer.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/history/history_manager.h"
#include "zorv_draw/layers/auto_layering.h"
#include "zorv_draw/layers/layer_manager.h"
#include "zorv_draw/tools/builtin_tools.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/tools/tool_manager.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace zorv::draw {

// The signals are connected before the first setTool, which already commits, clears the preview
// and notifies. Built-in tools are added only when the manager starts without tools.
CanvasController::CanvasController(QObject *parent)
    : QObject(parent), _tools(std::make_unique<ToolManager>()), _history(std::make_unique<HistoryManager>()),
      _layers(std::make_unique<LayerManager>()) {
    _imageLoaderRegistry = &ImageLoaderRegistry::instance();
    ElementRendererRegistry::ensureBuiltInsRegistered();
    if (_tools->tools().isEmpty())
        registerBuiltInCanvasTools(*_tools);
    connect(_history.get(), &HistoryManager::changed, this, &CanvasController::notify);
    // A layer change leaves the element list as it is, so the version is what makes the cached
    // order in orderedElements stale. It goes up before notify, because a listener may ask for the
    // order at once.
    connect(_layers.get(), &LayerManager::changed, this, [this] {
        ++_layerVersion;
        notify();
    });
    setTool(QStringLiteral("pen"));
}

CanvasController::~CanvasController() { dispose(); }

// Runs once; later calls, including the destructor's, return at the flag. The pending interaction
// is committed first, while the managers are still connected and notify still emits, so listeners
// can hear of that last change.
void CanvasController::dispose() {
    if (_disposed)
        return;
    commitCurrentInteraction();
    disconnect(_history.get(), nullptr, this, nullptr);
    disconnect(_layers.get(), nullptr, this, nullptr);
    _disposed = true;
}

void CanvasController::notify() {
    if (!_disposed)
        Q_EMIT changed();
}

// Neither notifies nor invalidates the spatial index: a caller that changes the elements must do
// both, with the invalidation first so that listeners do not query old positions.
void CanvasController::setState(CanvasState state) { _state = std::move(state); }

// Null selects the shared instance, so the pointer is non-null afterwards.
void CanvasController::setImageLoaderRegistry(ImageLoaderRegistry *registry) {
    _imageLoaderRegistry = registry ? registry : &ImageLoaderRegistry::instance();
}

// ---- read access ----

ElementPtr CanvasController::elementById(const QString &id) const {
    // A linear scan; with duplicate ids the first in the list wins, and an unknown id gives null.
    for (const ElementPtr &e : _state.elements) {
        if (e->id() == id)
            return e;
    }
    return nullptr;
}

// The result follows the list, not the drawing order, and selected ids that have no element are
// left out.
QList<ElementPtr> CanvasController::selectedElements() const {
    QList<ElementPtr> out;
    if (_state.selectedIds.isEmpty())
        return out;
    for (const ElementPtr &e : _state.elements) {
        if (_state.selectedIds.contains(e->id()))
            out.append(e);
    }
    return out;
}

CanvasTool *CanvasController::currentTool() const { return _tools->activeTool(); }
const BrushSettings &CanvasController::brushSettings() const { return _tools->brushSettings(); }
QList<CanvasLayer> CanvasController::layers() const { return _layers->layers(); }
QString CanvasController::activeLayerId() const { return _layers->activeLayerId(); }
bool CanvasController::isLayerVisible(const QString &layerId) const { return _layers->isLayerVisible(layerId); }
bool CanvasController::isLayerLocked(const QString &layerId) const { return _layers->isLayerLocked(layerId); }
qsizetype CanvasController::layerIndexOf(const QString &layerId) const { return _layers->layerIndexOf(layerId); }
bool CanvasController::canUndo() const { return _history->canUndo(); }
bool CanvasController::canRedo() const { return _history->canRedo(); }

// ---- tools and events ----

void CanvasController::setTool(const QString &id) {
    commitCurrentInteraction();
    clearPreview();
    if (id == u"pan" && !_state.selectedIds.isEmpty())
        setState(_state.copyWith({.selectedIds = QSet<QString>()}));
    _tools->setActiveTool(id, *this);
    notify();
}

// A preview result replaces the preview, and an element result is inserted through the history.
// Other results need nothing here, and neither does an element result that carries no element.
void CanvasController::dispatchCanvasEvent(const CanvasEvent &event) {
    const ToolResult result = _tools->dispatch(event, *this);
    if (const auto *preview = std::get_if<ToolResultPreview>(&result)) {
        setPreviewElement(preview->element);
    } else if (const auto *inserted = std::get_if<ToolResultElement>(&result)) {
        if (!inserted->element)
            return;
        ElementPtr element = inserted->element;
        // Text is inserted in the version fitted to its rendered size, so the recorded command
        // already holds that size. It then goes into editing instead of being selected, whatever
        // selectAfterInsert says.
        const auto text = elementCast<TextElement>(element);
        if (text)
            element = text->fitToRenderedText();
        const QString id = element->id();
        addElement(element, true);
        if (text) {
            beginTextEditing(id, true);
        } else if (inserted->selectAfterInsert) {
            // The selection survives the tool change, because setTool itself empties it only for
            // "pan".
            select(id);
            setTool(QStringLiteral("select"));
        }
    }
}

void CanvasController::setPreviewElement(const ElementPtr &element) {
    setState(_state.copyWith({.previewElement = element}));
    notify();
}

// Without a preview this returns early and notifies nobody, so repeated calls cost no repaint.
void CanvasController::clearPreview() {
    if (!_state.previewElement)
        return;
    _snapPreview.reset();
    setState(_state.copyWith({.previewElement = ElementPtr()}));
    notify();
}

// An empty optional is turned into cleared<Rect>() to remove the rectangle; a field left out of
// copyWith keeps its value.
void CanvasController::setSelectionRect(const std::optional<Rect> &rect) {
    setState(_state.copyWith({.selectionRect = rect ? Nullable<Rect>(rect) : cleared<Rect>()}));
    notify();
}

void CanvasController::setSnapPreview(const std::optional<SnapResult> &snap) {
    _snapPreview = snap;
    notify();
}

void CanvasController::commitCurrentInteraction() {
    // There may be no active tool, as when the constructor chooses the first one.
    if (CanvasTool *tool = _tools->activeTool())
        tool->commitPendingChanges(*this);
}

// Pending changes are committed before the tool is cancelled, so they are kept rather than thrown
// away.
void CanvasController::cancelCurrentInteraction() {
    commitCurrentInteraction();
    _tools->cancelActiveTool(*this);
    clearPreview();
}

// ---- selection and queries ----

void CanvasController::select(const QString &id) { setSelection({id}); }

void CanvasController::setSelection(const QSet<QString> &ids) {
    setState(_state.copyWith({.selectedIds = ids}));
    notify();
}

// Replaces the selection with the elements whose bounds overlap the rectangle, even when that
// leaves it empty. Hidden elements and hidden layers are skipped, locked layers are not. Merely
// touching is not enough: an element ending at x = 10 stays out of a rectangle starting at x = 10,
// since 10 <= 10 holds.
void CanvasController::selectInRect(const Rect &rect) {
    QSet<QString> ids;
    for (const ElementPtr &e : _state.elements) {
        if (!e->visible() || !_layers->isLayerVisible(e->layerId()))
            continue;
        const Rect b = e->bounds();
        // Strict on every side; a side that is not a number counts as overlapping.
        if (!(b.right <= rect.left) && !(b.left >= rect.right) && !(b.bottom <= rect.top) && !(b.top >= rect.bottom))
            ids.insert(e->id());
    }
    setSelection(ids);
}

void CanvasController::deselectAll() {
    if (_state.selectedIds.isEmpty())
        return;
    setState(_state.copyWith({.selectedIds = QSet<QString>()}));
    notify();
}

// Finds the topmost hit in three steps: the spatial index gives nearby elements, these are sorted
// bottom to top, and the exact shape test runs from the top down until one succeeds. Locked layers
// take part; the caller has to check the lock.
ElementPtr CanvasController::hitTest(QPointF point, double tolerance) {
    struct Candidate {
        qsizetype layer;
        qint64 z;
        qsizetype position;
        ElementPtr element;
    };
    std::vector<Candidate> candidates;
    const QList<CanvasLayer> layers = _layers->layers();
    // Gives the layer's place from the bottom, or -2 when it is hidden or unknown; the caller
    // drops negative values.
    auto layerPosition = [&layers](const QString &id) -> qsizetype {
        for (qsizetype i = 0; i < layers.size(); ++i) {
            if (layers[i].id == id)
                return layers[i].isVisible ? i : -2;
        }
        return -2;
    };
    _spatialIndex.queryPoint(_state.elements, point, tolerance, [&](const ElementPtr &e) {
        const qsizetype layer = layerPosition(e->layerId());
        if (layer >= 0)
            candidates.push_back({layer, e->zIndex(), qsizetype(candidates.size()), e});
        return true;
    });
    // Layer outranks z, and z outranks the order in which the index reported the elements. For
    // example, z 0 on layer 1 lies above z 9 on layer 0.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.layer != b.layer)
            return a.layer < b.layer;
        if (a.z != b.z)
            return a.z < b.z;
        return a.position < b.position;
    });
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        if (it->element->visible() && it->element->hitTest(point, tolerance))
            return it->element;
    }
    return nullptr;
}

// Returns the elements bottom to top by layer, z index and list position. The result is cached in
// two slots, one for visible elements and one for all, so switching between the two kinds of call
// does not discard either.
QList<ElementPtr> CanvasController::orderedElements(bool visibleOnly) const {
    const int slot = visibleOnly ? 1 : 0;
    const QList<ElementPtr> &elements = _state.elements;
    // The kept list shares its storage with the state's list, and a write to either would detach
    // it. Equal data pointers and sizes therefore mean the same elements, without comparing them
    // one by one.
    if (_orderedValid[slot] && _orderedFor[slot].constData() == elements.constData() &&
        _orderedFor[slot].size() == elements.size() && _orderedLayerVersion[slot] == _layerVersion)
        return _ordered[slot];
    const QList<CanvasLayer> layers = _layers->layers();
    QHash<QString, qsizetype> layerPositions;
    // Filled from the last layer to the first, so that with duplicate ids the first one wins, as
    // in hitTest.
    for (qsizetype i = layers.size() - 1; i >= 0; --i)
        layerPositions.insert(layers[i].id, i);
    struct Entry {
        qsizetype layer;
        qint64 z;
        qsizetype position;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(elements.size()));
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const CanvasElement &e = *elements[i];
        // An element on an unknown layer gets -1: it is left out of the visible order, and sorts
        // beneath the other layers in the full one.
        const qsizetype layer = layerPositions.value(e.layerId(), -1);
        if (visibleOnly && (!e.visible() || layer < 0 || !layers[layer].isVisible))
            continue;
        entries.push_back({layer, e.zIndex(), i});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.layer != b.layer)
            return a.layer < b.layer;
        if (a.z != b.z)
            return a.z < b.z;
        return a.position < b.position;
    });
    QList<ElementPtr> out;
    out.reserve(qsizetype(entries.size()));
    for (const Entry &entry : entries)
        out.append(elements[entry.position]);
    _orderedFor[slot] = elements;
    _ordered[slot] = out;
    _orderedLayerVersion[slot] = _layerVersion;
    _orderedValid[slot] = true;
    return out;
}

// ---- single elements ----

void CanvasController::addElement(const ElementPtr &element, bool bringToFront) {
    if (!element)
        return;
    // Layer and z order are settled before the command is made, so the command holds the element
    // as placed.
    const ElementPtr placed = AutoLayeringResolver::resolve(_layers->activeLayerId(), bringToFront, element, _state.elements);
    _history->execute(std::make_shared<AddElementCommand>(placed), *this);
}

// An unknown id does nothing. With record false the history is bypassed, so undo knows nothing of
// the removal.
void CanvasController::removeElement(const QString &id, bool record) {
    const ElementPtr current = elementById(id);
    if (!current)
        return;
    if (record)
        _history->execute(std::make_shared<RemoveElementCommand>(current), *this);
    else
        applyElementRemoved(id);
}

// The recorded command keeps both the old and the new version; the old one must be fetched before
// the change.
void CanvasController::updateElement(const QString &id, const ElementPtr &element, bool record) {
    const ElementPtr current = elementById(id);
    if (!current || !element)
        return;
    if (record)
        _history->execute(std::make_shared<UpdateElementCommand>(current, element, QStringLiteral("Update element")),
                          *this);
    else
        applyElementUpdated(id, element);
}

void CanvasController::applyElementAdded(const ElementPtr &element, std::optional<qsizetype> position) {
    if (!element)
        return;
    QList<ElementPtr> list = _state.elements;
    // The position is clamped: in a list of three, 7 appends and -2 inserts at the front.
    if (position)
        list.insert(std::clamp<qsizetype>(*position, 0, list.size()), element);
    else
        list.append(element);
    // The preview goes in the same step, so a finished element is not shown together with its own
    // preview.
    setState(_state.copyWith({.elements = std::move(list), .previewElement = ElementPtr()}));
    _spatialIndex.invalidate();
    notify();
}

// Returns the index the element had, which applyElementAdded accepts to put it back in the same
// place; an unknown id gives nullopt and no notification. The selection and a snap preview
// pointing at the element are cleaned up too.
std::optional<qsizetype> CanvasController::applyElementRemoved(const QString &id) {
    std::optional<qsizetype> position;
    for (qsizetype i = 0; i < _state.elements.size(); ++i) {
        if (_state.elements[i]->id() == id) {
            position = i;
            break;
        }
    }
    if (!position)
        return std::nullopt;
    QSet<QString> selection = _state.selectedIds;
    selection.remove(id);
    if (_snapPreview && _snapPreview->point.elementId == id)
        _snapPreview.reset();
    setState(_state.copyWith(
        {.elements = ElementManager::remove(_state.elements, id), .previewElement = ElementPtr(), .selectedIds = selection}));
    _spatialIndex.invalidate();
    notify();
    return position;
}

void CanvasController::applyElementUpdated(const QString &id, const ElementPtr &element) {
    applyElementUpdatedInternal(id, element, true);
}

// Connectors are adjusted after the replacement, so they are worked out from a list that already
// holds the new version. With notifyListeners false the caller has to notify; the index is
// invalidated either way.
void CanvasController::applyElementUpdatedInternal(const QString &id, const ElementPtr &element, bool notifyListeners) {
    if (!element || !elementById(id))
        return;
    QList<ElementPtr> list = ElementManager::update(_state.elements, id, element);
    list = updateBoundConnectors(list, element);
    setState(_state.copyWith({.elements = std::move(list)}));
    _spatialIndex.invalidate();
    if (notifyListeners)
        notify();
}

// Unlike execute, record is not given the board, so the change itself must be applied separately.
void CanvasController::recordCommand(const CanvasCommandPtr &command) {
    if (command)
        _history->record(command);
}

// Pending work is committed first, so the history steps back from a finished state, not from the
// middle of a gesture.
void CanvasController::undo() {
    cancelCurrentInteraction();
    _history->undo(*this);
}

void CanvasController::redo() {
    cancelCurrentInteraction();
    _history->redo(*this);
}

// ---- content ----

void CanvasController::loadDocument(const QList<CanvasLayer> &layers, const QList<ElementPtr> &elements) {
    // An empty layer list keeps the present layers; otherwise the first one becomes active.
    if (!layers.isEmpty())
        _layers->replaceLayers(layers, layers.first().id);
    replaceElements(elements);
}

// Open text and label edits are dropped without being committed, because their elements may be
// gone. Null entries are skipped. The history is cleared, as its commands refer to the former
// content.
void CanvasController::replaceElements(const QList<ElementPtr> &elements) {
    _editingTextElementId.reset();
    _textBeforeEdit.reset();
    _fitEditingText = false;
    _editingShapeLabelElementId.reset();
    _labelBeforeEdit.reset();
    _snapPreview.reset();
    QList<ElementPtr> list;
    list.reserve(elements.size());
    for (const ElementPtr &e : elements) {
        if (e)
            list.append(e);
    }
    setState(_state.copyWith({.elements = std::move(list),
                              .previewElement = ElementPtr(),
                              .selectionRect = cleared<Rect>(),
                              .selectedIds = QSet<QString>()}));
    _spatialIndex.invalidate();
    _history->clear();
    notify();
}

// Elements are written in list order, hidden ones included; that order decides ties in drawing, so
// it has to be kept. Selection and preview are not written.
Json CanvasController::toJson() const {
    Json layers = Json::array();
    for (const CanvasLayer &layer : _layers->layers())
        layers.push_back(layer.toJson());
    Json elements = Json::array();
    for (const ElementPtr &e : _state.elements)
        elements.push_back(e->toJson());
    return Json{{"version", "0.1.0"}, {"layers", std::move(layers)}, {"elements", std::move(elements)}};
}

void CanvasController::updateBrushSettings(const BrushSettings &settings) {
    _tools->updateBrushSettings(settings);
    notify();
}

} // namespace zorv::draw
