// The editing operations of the canvas controller on the selection, the copy buffer, the
// layers and the styles of single elements.
#include "zorv_draw/canvas/canvas_controller.h"

#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/elements/widget_elements.h"
#include "zorv_draw/history/history_manager.h"
#include "zorv_draw/layers/auto_layering.h"
#include "zorv_draw/layers/layer_manager.h"
#include "zorv_draw/utils/uuid_generator.h"

#include <QHash>

#include <exception>

namespace zorv::draw {

namespace {

// The element's kind among the box shapes, or null.
template <typename F>
ElementPtr canvasEditingWithShape(const ElementPtr &element, F &&change) {
    if (auto r = elementCast<RectElement>(element)) {
        RectElement::Changes c;
        static_cast<ShapeChanges &>(c) = change(r->strokeStyle(), r->fillStyle(), r->label());
        return r->copyWith(c);
    }
    if (auto e = elementCast<EllipseElement>(element))
        return e->copyWith(change(e->strokeStyle(), e->fillStyle(), e->label()));
    if (auto d = elementCast<DrawioShapeElement>(element)) {
        DrawioShapeElement::Changes c;
        static_cast<ShapeChanges &>(c) = change(d->strokeStyle(), d->fillStyle(), d->label());
        return d->copyWith(c);
    }
    return nullptr;
}

// A style built from the arguments where given, else from the current style: colour, size,
// weight, the current line height, and the family (an explicit none clears it).
TextStyle canvasEditingStyle(const TextStyle &current, const TextStyleChanges &changes) {
    TextStyle s;
    s.color = changes.color ? changes.color : current.color;
    s.fontSize = changes.fontSize ? changes.fontSize : current.fontSize;
    s.fontWeight = changes.fontWeight ? changes.fontWeight : current.fontWeight;
    s.height = current.height;
    s.fontFamily = changes.fontFamily ? *changes.fontFamily : current.fontFamily;
    return s;
}

const Json *canvasEditingFind(const Json &object, const char *key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool canvasEditingNonEmptyString(const Json *value) {
    return value && value->is_string() && !value->get_ref<const std::string &>().empty();
}

// The key children use for an embedded view: its view data "id", else its element id.
QString canvasEditingNodeKey(const CanvasWidgetElement &widget) {
    const Json *id = canvasEditingFind(widget.widgetData(), "id");
    if (canvasEditingNonEmptyString(id))
        return QString::fromStdString(id->get<std::string>());
    return widget.id();
}

// The selected elements by layer, in element-list order, the layers in the order they first
// occur; every unselected element goes to the callback.
struct CanvasEditingLayerGroups {
    QStringList order;
    QHash<QString, QList<ElementPtr>> groups;
};

template <typename F>
CanvasEditingLayerGroups canvasEditingGroupByLayer(const CanvasState &state, F &&unselected) {
    CanvasEditingLayerGroups out;
    for (const ElementPtr &e : state.elements) {
        if (!state.selectedIds.contains(e->id())) {
            unselected(e);
            continue;
        }
        if (!out.groups.contains(e->layerId()))
            out.order.append(e->layerId());
        out.groups[e->layerId()].append(e);
    }
    return out;
}

// An update to the z-index, unless the element is there already.
void canvasEditingRenumber(QList<CanvasCommandPtr> &commands, const ElementPtr &e, qint64 z, const QString &description) {
    if (e->zIndex() != z)
        commands.append(std::make_shared<UpdateElementCommand>(e, e->copyWithCommon({.zIndex = z}), description));
}

} // namespace

void CanvasController::executeBatch(QList<CanvasCommandPtr> commands, const QString &description) {
    if (commands.isEmpty())
        return;
    _history->execute(std::make_shared<BatchCommand>(std::move(commands), description), *this);
}

void CanvasController::removeSelected() {
    QList<CanvasCommandPtr> commands;
    for (const ElementPtr &e : selectedElements())
        commands.append(std::make_shared<RemoveElementCommand>(e));
    executeBatch(std::move(commands), QStringLiteral("Remove selection"));
}

void CanvasController::moveSelected(QPointF offset, bool record) {
    if (offset.isNull() || _state.selectedIds.isEmpty())
        return;
    QList<CanvasCommandPtr> commands;
    const QList<ElementPtr> selected = selectedElements();
    for (const ElementPtr &e : selected)
        commands.append(std::make_shared<UpdateElementCommand>(e, e->translate(offset), QStringLiteral("Move ") + e->type()));
    if (record) {
        executeBatch(std::move(commands), QStringLiteral("Move selection"));
        return;
    }
    for (const CanvasCommandPtr &c : commands) {
        const auto *update = static_cast<const UpdateElementCommand *>(c.get());
        applyElementUpdated(update->after()->id(), update->after());
    }
}

void CanvasController::sendSelectedToBack() {
    if (_state.selectedIds.isEmpty())
        return;
    QHash<QString, qint64> lowest;
    const CanvasEditingLayerGroups selected = canvasEditingGroupByLayer(_state, [&](const ElementPtr &e) {
        const auto it = lowest.find(e->layerId());
        if (it == lowest.end() || e->zIndex() < *it)
            lowest.insert(e->layerId(), e->zIndex());
    });
    QList<CanvasCommandPtr> commands;
    for (const QString &layer : selected.order) {
        const QList<ElementPtr> &group = selected.groups[layer];
        qint64 value = lowest.value(layer, 1) - group.size();
        for (const ElementPtr &e : group)
            canvasEditingRenumber(commands, e, value++, QStringLiteral("Send to back"));
    }
    executeBatch(std::move(commands), QStringLiteral("Send to back"));
}

void CanvasController::bringSelectedToFront() {
    if (_state.selectedIds.isEmpty())
        return;
    QHash<QString, qint64> highest;
    const CanvasEditingLayerGroups selected = canvasEditingGroupByLayer(_state, [&](const ElementPtr &e) {
        qint64 &top = highest[e->layerId()]; // counted from 0
        top = std::max(top, e->zIndex());
    });
    QList<CanvasCommandPtr> commands;
    for (const QString &layer : selected.order) {
        qint64 value = highest.value(layer, 0);
        for (const ElementPtr &e : selected.groups[layer])
            canvasEditingRenumber(commands, e, ++value, QStringLiteral("Bring to front"));
    }
    executeBatch(std::move(commands), QStringLiteral("Bring to front"));
}

void CanvasController::groupSelected() {
    if (_state.selectedIds.size() < 2)
        return;
    const QString group = UuidGenerator::create();
    QList<CanvasCommandPtr> commands;
    for (const ElementPtr &e : selectedElements())
        commands.append(std::make_shared<UpdateElementCommand>(e, e->copyWithCommon({.groupId = Nullable<QString>(group)}),
                                                               QStringLiteral("Group")));
    executeBatch(std::move(commands), QStringLiteral("Group elements"));
}

void CanvasController::ungroupSelected() {
    if (_state.selectedIds.isEmpty())
        return;
    QSet<QString> groups;
    for (const ElementPtr &e : selectedElements()) {
        if (e->groupId() && !e->groupId()->isEmpty())
            groups.insert(*e->groupId());
    }
    if (groups.isEmpty())
        return;
    QList<CanvasCommandPtr> commands;
    QSet<QString> members;
    for (const ElementPtr &e : _state.elements) {
        if (e->groupId() && groups.contains(*e->groupId())) {
            members.insert(e->id());
            commands.append(std::make_shared<UpdateElementCommand>(e, e->copyWithCommon({.groupId = cleared<QString>()}),
                                                                   QStringLiteral("Ungroup")));
        }
    }
    executeBatch(std::move(commands), QStringLiteral("Ungroup elements"));
    setSelection(members);
}

QList<ElementPtr> CanvasController::selectedElementsWithDescendants() const {
    const QList<ElementPtr> selected = selectedElements();
    if (selected.isEmpty())
        return {};
    QHash<QString, QList<ElementPtr>> children;
    for (const ElementPtr &e : _state.elements) {
        const auto *widget = e->as<CanvasWidgetElement>();
        if (!widget)
            continue;
        const Json *parent = canvasEditingFind(widget->widgetData(), "parentId");
        if (canvasEditingNonEmptyString(parent))
            children[QString::fromStdString(parent->get<std::string>())].append(e);
    }
    QList<ElementPtr> out;
    QSet<const CanvasElement *> taken;
    // Depth first without recursion: a deep or cyclic hierarchy stays within the stack.
    std::vector<ElementPtr> stack;
    for (const ElementPtr &root : selected) {
        stack.push_back(root);
        while (!stack.empty()) {
            const ElementPtr e = stack.back();
            stack.pop_back();
            if (taken.contains(e.get()))
                continue;
            taken.insert(e.get());
            out.append(e);
            if (const auto *widget = e->as<CanvasWidgetElement>()) {
                const QList<ElementPtr> kids = children.value(canvasEditingNodeKey(*widget));
                for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                    stack.push_back(*it);
            }
        }
    }
    return out;
}

void CanvasController::copySelected() {
    if (_state.selectedIds.isEmpty())
        return;
    QList<Json> buffer;
    for (const ElementPtr &e : selectedElementsWithDescendants())
        buffer.append(e->toJson());
    _clipboard = std::move(buffer);
    _clipboardSourceIds = _state.selectedIds;
}

void CanvasController::cutSelected() {
    if (_state.selectedIds.isEmpty())
        return;
    copySelected();
    removeSelected();
}

QList<ElementPtr> CanvasController::cloneSerialized(const QList<Json> &maps,
                                                    const std::optional<std::pair<QString, QString>> &pasteParent) const {
    // First pass: a new id per object; old element ids and view ids lead to it.
    QList<QString> newIds;
    QHash<QString, QString> recorded;
    for (const Json &map : maps) {
        const QString fresh = UuidGenerator::create();
        newIds.append(fresh);
        const Json *id = canvasEditingFind(map, "id");
        if (id && id->is_string())
            recorded.insert(QString::fromStdString(id->get<std::string>()), fresh);
        const Json *data = canvasEditingFind(map, "widgetData");
        if (data && data->is_object()) {
            const Json *viewId = canvasEditingFind(*data, "id");
            if (canvasEditingNonEmptyString(viewId))
                recorded.insert(QString::fromStdString(viewId->get<std::string>()), fresh);
        }
    }
    QList<ElementPtr> out;
    for (qsizetype i = 0; i < maps.size(); ++i) {
        Json copy = maps[i];
        if (!copy.is_object())
            continue;
        const Json *id = canvasEditingFind(copy, "id");
        // Each object keeps the id drawn for it, so two objects of one id never share a new one.
        const QString newId = id && id->is_string() ? newIds[i] : UuidGenerator::create();
        copy["id"] = newId.toStdString();
        auto data = copy.find("widgetData");
        if (data != copy.end() && data->is_object()) {
            Json view = *data;
            if (view.contains("id") && view["id"].is_string())
                view["id"] = newId.toStdString();
            const Json *parent = canvasEditingFind(view, "parentId");
            const QString parentText = parent && parent->is_string() ? QString::fromStdString(parent->get<std::string>()) : QString();
            const bool hierarchy = view.contains("id") && view["id"].is_string() &&
                                   (view.contains("parentId") || view.contains("isRoot") || view.contains("side"));
            if (parent && parent->is_string() && recorded.contains(parentText)) {
                view["parentId"] = recorded.value(parentText).toStdString();
            } else if (hierarchy) {
                if (!pasteParent) {
                    view.erase("parentId");
                    view["isRoot"] = true;
                    view["side"] = "center";
                } else {
                    view["parentId"] = pasteParent->first.toStdString();
                    view["isRoot"] = false;
                    view["side"] = pasteParent->second.toStdString();
                    view.erase("themeId");
                    view.erase("collapsedRight");
                    view.erase("collapsedLeft");
                }
            }
            *data = std::move(view);
        }
        try {
            if (ElementPtr e = CanvasSerializer::elementFromJson(copy))
                out.append(e);
        } catch (const std::exception &) {
            // An object the reader refuses is left out of the paste.
        }
    }
    return out;
}

void CanvasController::addClones(const QList<ElementPtr> &clones, const QString &description) {
    QList<CanvasCommandPtr> commands;
    QSet<QString> ids;
    for (const ElementPtr &clone : clones) {
        const ElementPtr placed = AutoLayeringResolver::resolve(_layers->activeLayerId(), false, clone, _state.elements);
        commands.append(std::make_shared<AddElementCommand>(placed));
        ids.insert(placed->id());
    }
    if (commands.isEmpty())
        return;
    executeBatch(std::move(commands), description);
    setSelection(ids);
}

void CanvasController::duplicateSelected() {
    if (_state.selectedIds.isEmpty())
        return;
    QList<Json> maps;
    for (const ElementPtr &e : selectedElementsWithDescendants())
        maps.append(e->toJson());
    QList<ElementPtr> clones;
    for (const ElementPtr &clone : cloneSerialized(maps, std::nullopt))
        clones.append(clone->translate({20, 20}));
    addClones(clones, QStringLiteral("Duplicate selection"));
}

void CanvasController::paste() {
    if (_clipboard.isEmpty())
        return;
    std::optional<std::pair<QString, QString>> parent;
    if (_state.selectedIds.size() == 1 && _state.selectedIds != _clipboardSourceIds) {
        const ElementPtr only = elementById(*_state.selectedIds.begin());
        if (const auto *widget = only ? only->as<CanvasWidgetElement>() : nullptr) {
            const Json *side = canvasEditingFind(widget->widgetData(), "side");
            const bool left = side && side->is_string() && side->get_ref<const std::string &>() == "left";
            parent = std::make_pair(canvasEditingNodeKey(*widget), left ? QStringLiteral("left") : QStringLiteral("right"));
        }
    }
    QList<ElementPtr> clones;
    for (const ElementPtr &clone : cloneSerialized(_clipboard, parent))
        clones.append(clone->translate({20, 20}));
    addClones(clones, QStringLiteral("Paste"));
}

// ---- layers ----

void CanvasController::addLayer() {
    CanvasLayer layer;
    layer.id = UuidGenerator::create();
    layer.name = QStringLiteral("Layer %1").arg(_layers->layers().size() + 1);
    _history->execute(std::make_shared<AddLayerCommand>(layer, _layers->activeLayerId()), *this);
}

void CanvasController::removeLayer(const QString &layerId) {
    const QList<CanvasLayer> all = _layers->layers();
    const qsizetype index = _layers->layerIndexOf(layerId);
    if (all.size() <= 1 || index < 0)
        return;
    QList<ElementPtr> onLayer;
    for (const ElementPtr &e : _state.elements) {
        if (e->layerId() == layerId)
            onLayer.append(e);
    }
    _history->execute(
        std::make_shared<RemoveLayerCommand>(all[index], index, _layers->activeLayerId() == layerId, onLayer), *this);
}

void CanvasController::reorderLayer(qsizetype fromIndex, qsizetype toIndex) {
    _history->execute(std::make_shared<ReorderLayerCommand>(fromIndex, toIndex), *this);
}

void CanvasController::toggleLayerVisibility(const QString &layerId) {
    const std::optional<CanvasLayer> layer = _layers->layerById(layerId);
    if (!layer)
        return;
    _history->execute(std::make_shared<UpdateLayerCommand>(*layer, layer->copyWith(!layer->isVisible, std::nullopt),
                                                           layer->isVisible ? QStringLiteral("Hide layer")
                                                                            : QStringLiteral("Show layer")),
                      *this);
}

void CanvasController::toggleLayerLock(const QString &layerId) {
    const std::optional<CanvasLayer> layer = _layers->layerById(layerId);
    if (!layer)
        return;
    _history->execute(std::make_shared<UpdateLayerCommand>(*layer, layer->copyWith(std::nullopt, !layer->isLocked),
                                                           layer->isLocked ? QStringLiteral("Unlock layer")
                                                                           : QStringLiteral("Lock layer")),
                      *this);
}

void CanvasController::setActiveLayer(const QString &layerId) { _layers->setActiveLayer(layerId); }

// ---- styles ----

void CanvasController::updateShapePaint(const QString &id, const ShapePaintChanges &changes) {
    const ElementPtr current = elementById(id);
    if (!current)
        return;
    const ElementPtr next = canvasEditingWithShape(
        current, [&](const PaintStyle &stroke, const std::optional<PaintStyle> &fill, const ShapeLabel &) {
            ShapeChanges c;
            if (changes.clearFill) {
                c.fillStyle = cleared<PaintStyle>();
            } else if (changes.fillColor) {
                PaintStyle f = fill.value_or(PaintStyle{});
                f.color = *changes.fillColor;
                if (changes.opacity)
                    f.opacity = *changes.opacity;
                f.paintingStyle = PaintingStyle::fill;
                f.strokeWidth = 0;
                c.fillStyle = Nullable<PaintStyle>(f);
            } else if (changes.opacity && fill) {
                // Only an opacity: a fill there is changes; a shape without one stays unfilled.
                PaintStyle f = *fill;
                f.opacity = *changes.opacity;
                f.paintingStyle = PaintingStyle::fill;
                f.strokeWidth = 0;
                c.fillStyle = Nullable<PaintStyle>(f);
            }
            PaintStyle s = stroke;
            if (changes.strokeColor)
                s.color = *changes.strokeColor;
            if (changes.opacity)
                s.opacity = *changes.opacity;
            if (changes.strokeWidth)
                s.strokeWidth = *changes.strokeWidth;
            c.strokeStyle = s;
            return c;
        });
    if (next)
        updateElement(id, next, changes.record);
}

void CanvasController::updateLineArrowStyle(const QString &id, LineArrowMode mode) {
    const ElementPtr current = elementById(id);
    if (!current)
        return;
    auto apply = [&](const auto &connector) -> ElementPtr {
        const LineArrowStyle now = connector->arrowStyle();
        const LineArrowStyle next = now.withMode(mode);
        if (next.start == now.start && next.end == now.end && next.headSize == now.headSize)
            return nullptr;
        return connector->copyWith({.arrowStyle = next});
    };
    ElementPtr next;
    if (auto line = elementCast<LineElement>(current))
        next = apply(line);
    else if (auto polyline = elementCast<PolylineElement>(current))
        next = apply(polyline);
    else if (auto curve = elementCast<CurveElement>(current))
        next = apply(curve);
    if (next)
        updateElement(id, next, true);
}

void CanvasController::updateShapeLabelStyle(const QString &id, const TextStyleChanges &changes) {
    const ElementPtr current = elementById(id);
    if (!current)
        return;
    ElementPtr next = canvasEditingWithShape(
        current, [&](const PaintStyle &, const std::optional<PaintStyle> &, const ShapeLabel &label) {
            ShapeChanges c;
            c.labelStyle = canvasEditingStyle(label.labelStyle, changes);
            if (changes.textAlign)
                c.labelAlign = *changes.textAlign;
            return c;
        });
    if (!next) {
        if (auto line = elementCast<LineElement>(current))
            next = line->copyWith({.labelStyle = canvasEditingStyle(line->label().labelStyle, changes)});
        else if (auto polyline = elementCast<PolylineElement>(current))
            next = polyline->copyWith({.labelStyle = canvasEditingStyle(polyline->label().labelStyle, changes)});
        else if (auto arrow = elementCast<ArrowElement>(current))
            next = arrow->copyWith({.labelStyle = canvasEditingStyle(arrow->label().labelStyle, changes)});
    }
    if (next)
        updateElement(id, next, changes.record);
}

void CanvasController::updateTextElementStyle(const QString &id, const TextStyleChanges &changes) {
    const auto text = elementCast<TextElement>(elementById(id));
    if (!text)
        return;
    TextElement::Changes c;
    c.style = canvasEditingStyle(text->style(), changes);
    if (changes.textAlign)
        c.textAlign = *changes.textAlign;
    std::shared_ptr<const TextElement> next = text->copyWith(c);
    if (text->hasContentSizedBox() || (_editingTextElementId == id && _fitEditingText))
        next = next->fitToRenderedText();
    updateElement(id, next, changes.record);
}

void CanvasController::updateElementRotation(const QString &id, double angle, bool record) {
    const ElementPtr current = elementById(id);
    ElementPtr next;
    if (auto t = elementCast<TextElement>(current))
        next = t->copyWith({.rotation = angle});
    else if (auto i = elementCast<ImageElement>(current))
        next = i->copyWith({.rotation = angle});
    else if (current)
        next = canvasEditingWithShape(current, [&](const PaintStyle &, const std::optional<PaintStyle> &, const ShapeLabel &) {
            ShapeChanges c;
            c.rotation = angle;
            return c;
        });
    if (next)
        updateElement(id, next, record);
}

ElementPtr CanvasController::withLabel(const ElementPtr &element, const std::optional<QString> &label) const {
    const Nullable<QString> value = label ? Nullable<QString>(*label) : cleared<QString>();
    if (auto line = elementCast<LineElement>(element))
        return line->copyWith({.label = value});
    if (auto polyline = elementCast<PolylineElement>(element))
        return polyline->copyWith({.label = value});
    if (auto arrow = elementCast<ArrowElement>(element))
        return arrow->copyWith({.label = value});
    return canvasEditingWithShape(element, [&](const PaintStyle &, const std::optional<PaintStyle> &, const ShapeLabel &) {
        ShapeChanges c;
        c.label = value;
        return c;
    });
}

void CanvasController::updateTextContent(const QString &id, const QString &text, bool record) {
    const ElementPtr current = elementById(id);
    if (!current)
        return;
    if (auto t = elementCast<TextElement>(current)) {
        if (t->text() == text)
            return;
        std::shared_ptr<const TextElement> next = t->copyWith({.text = text});
        if (t->hasContentSizedBox())
            next = next->fitToRenderedText();
        updateElement(id, next, record);
        return;
    }
    const std::optional<QString> label = text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text);
    const ElementPtr next = withLabel(current, label);
    if (next && next->toJson().dump() != current->toJson().dump())
        updateElement(id, next, record);
}

} // namespace zorv::draw
