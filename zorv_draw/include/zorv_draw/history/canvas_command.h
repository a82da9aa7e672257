#pragma once
// Undoable changes of a board. A command holds whole element and layer values and applies
// itself to a command target (the canvas controller).
#include "zorv_draw/elements/canvas_element.h"
#include "zorv_draw/layers/canvas_layer.h"

#include <QList>

#include <memory>
#include <optional>

namespace zorv::draw {

class LayerManager;

// What commands call on the canvas: apply without recording, and the layer manager.
class CanvasCommandTarget {
public:
    virtual ~CanvasCommandTarget() = default;
    // Inserts the element at the list position (clamped), or appends it without one.
    virtual void applyElementAdded(const ElementPtr &element, std::optional<qsizetype> position = std::nullopt) = 0;
    // Removes the element with the id; answers the list position it had, none when no
    // element has the id.
    virtual std::optional<qsizetype> applyElementRemoved(const QString &id) = 0;
    virtual void applyElementUpdated(const QString &id, const ElementPtr &element) = 0;
    virtual LayerManager &layerManager() = 0;
};

class CanvasCommand {
public:
    virtual ~CanvasCommand() = default;
    virtual void execute(CanvasCommandTarget &target) = 0;
    virtual void undo(CanvasCommandTarget &target) = 0;
    virtual QString description() const = 0;
};

using CanvasCommandPtr = std::shared_ptr<CanvasCommand>;

class AddElementCommand final : public CanvasCommand {
public:
    explicit AddElementCommand(ElementPtr element) : _element(std::move(element)) {}
    const ElementPtr &element() const { return _element; }
    void execute(CanvasCommandTarget &target) override;
    void undo(CanvasCommandTarget &target) override;
    QString description() const override { return QStringLiteral("Add ") + _element->type(); }

private:
    ElementPtr _element;
};

// Undo puts the element back at the list position it had, so it paints in the same
// place among elements of equal z-index. The position is taken when the command
// executes; a command recorded after the removal was applied can be given it.
class RemoveElementCommand final : public CanvasCommand {
public:
    explicit RemoveElementCommand(ElementPtr element, std::optional<qsizetype> position = std::nullopt)
        : _element(std::move(element)), _position(position) {}
    const ElementPtr &element() const { return _element; }
    std::optional<qsizetype> position() const { return _position; }
    void execute(CanvasCommandTarget &target) override;
    void undo(CanvasCommandTarget &target) override;
    QString description() const override { return QStringLiteral("Remove ") + _element->type(); }

private:
    ElementPtr _element;
    std::optional<qsizetype> _position;
};

class UpdateElementCommand final : public CanvasCommand {
public:
    UpdateElementCommand(ElementPtr before, ElementPtr after, QString description)
        : _before(std::move(before)), _after(std::move(after)), _description(std::move(description)) {}
    const ElementPtr &before() const { return _before; }
    const ElementPtr &after() const { return _after; }
    void execute(CanvasCommandTarget &target) override;
    void undo(CanvasCommandTarget &target) override;
    QString description() const override { return _description; }

private:
    ElementPtr _before;
    ElementPtr _after;
    QString _description;
};

// One undo step of several commands: executed in order, undone in reverse.
class BatchCommand final : public CanvasCommand {
public:
    BatchCommand(QList<CanvasCommandPtr> commands, QString description)
        : _commands(std::move(commands)), _description(std::move(description)) {}
    const QList<CanvasCommandPtr> &commands() const { return _commands; }
    void execute(CanvasCommandTarget &target) override;
    void undo(CanvasCommandTarget &target) override;
    QString description() const override { return _description; }

private:
    QList<CanvasCommandPtr> _commands;
    QString _description;
};

class AddLayerCommand final : public CanvasCommand {
public:
    AddLayerCommand(CanvasLayer layer, QString previousActiveLayerId)
        : _layer(std::move(layer)), _previousActiveLayerId(std::move(previousActiveLayerId)) {}
    void execute(CanvasCommandTarget &target) override;
    void undo(CanvasCommandTarget &target) override;
    QString description() const override;

private:
    CanvasLayer _layer;
    QString _previousActiveLayerId;
};

// Removes the layer with its elements; undo restores the layer at its index and the
// elements at the list positions they had.
class RemoveLayerCommand final : public CanvasCommand {
public:
    RemoveLayerCommand(CanvasLayer layer, qsizetype index, bool wasActive, QList<ElementPtr> elements)
        : _layer(std::move(layer)), _index(index), _wasActive(wasActive), _elements(std::move(elements)) {}
    const QList<ElementPtr> &elements() const { return _elements; }
    void execute(CanvasCommandTarget &target) override;
    void undo(CanvasCommandTarget &target) override;
    QString description() const override;

private:
    CanvasLayer _layer;
    qsizetype _index;
    bool _wasActive;
    QList<ElementPtr> _elements; // in element-list order
    // Each element's position when it was removed, in removal order.
    QList<std::optional<qsizetype>> _positions;
};

class ReorderLayerCommand final : public CanvasCommand {
public:
    ReorderLayerCommand(qsizetype fromIndex, qsizetype toIndex) : _from(fromIndex), _to(toIndex) {}
    void execute(CanvasCommandTarget &target) override;
    void undo(CanvasCommandTarget &target) override;
    QString description() const override { return QStringLiteral("Reorder layer"); }

private:
    qsizetype _from;
    qsizetype _to;
};

class UpdateLayerCommand final : public CanvasCommand {
public:
    UpdateLayerCommand(CanvasLayer before, CanvasLayer after, QString description)
        : _before(std::move(before)), _after(std::move(after)), _description(std::move(description)) {}
    void execute(CanvasCommandTarget &target) override;
    void undo(CanvasCommandTarget &target) override;
    QString description() const override { return _description; }

private:
    CanvasLayer _before;
    CanvasLayer _after;
    QString _description;
};

} // namespace zorv::draw
