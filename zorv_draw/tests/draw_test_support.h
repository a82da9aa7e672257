/*
 * Keeps a canvas in memory, as a list of elements and a layer manager, so that commands and
 * document loads can run without a controller. One object plays the three target roles, and edits
 * and document reads share the same two members, so what a command changes is what a save then
 * sees. An applied viewport is just kept for tests to look at.
 */
#pragma once
// A small canvas target for commands and the document format, and JSON helpers.
#include "zorv_draw/history/canvas_command.h"
#include "zorv_draw/layers/layer_manager.h"
#include "zorv_draw/serialization/canvas_serializer.h"

#include <QStringList>

#include <algorithm>

namespace zorv::draw::test {

inline Json parse(const char *text) { return Json::parse(text); }
// The compact text of a JSON value, as the writer puts it.
inline std::string compact(const char *text) { return Json::parse(text).dump(); }

class TestCanvas : public CanvasCommandTarget, public CanvasDocumentTarget, public CanvasViewportTarget {
public:
    QList<ElementPtr> elements;
    LayerManager layers;
    std::optional<DocumentViewport> appliedViewport;

    void applyElementAdded(const ElementPtr &element, std::optional<qsizetype> position) override {
        // The clamp sends a position past the end to the end: 9 in a list of 3 inserts at 3.
        if (position)
            elements.insert(std::clamp<qsizetype>(*position, 0, elements.size()), element);
        else
            elements.append(element);
    }
    std::optional<qsizetype> applyElementRemoved(const QString &id) override {
        for (qsizetype i = 0; i < elements.size(); ++i) {
            if (elements[i]->id() == id) {
                elements.removeAt(i);
                // The index lets a caller put the element back in the same place through
                // applyElementAdded.
                return i;
            }
        }
        return std::nullopt;
    }
    void applyElementUpdated(const QString &id, const ElementPtr &element) override {
        for (ElementPtr &e : elements) {
            if (e->id() == id) {
                e = element;
                return;
            }
        }
    }
    LayerManager &layerManager() override { return layers; }

    QList<CanvasLayer> documentLayers() const override { return layers.layers(); }
    QList<ElementPtr> documentElements() const override { return elements; }
    void loadDocument(const QList<CanvasLayer> &newLayers, const QList<ElementPtr> &newElements) override {
        // An empty layer list leaves the old layers as they are, since first() needs an entry; the
        // elements are replaced in either case.
        if (!newLayers.isEmpty())
            layers.replaceLayers(newLayers, newLayers.first().id);
        elements = newElements;
    }
    CanvasDocumentTarget &canvasController() override { return *this; }
    void applyViewport(const DocumentViewport &viewport) override { appliedViewport = viewport; }

    QStringList ids() const {
        QStringList out;
        for (const ElementPtr &e : elements)
            out << e->id();
        return out;
    }
};

} // namespace zorv::draw::test
