#pragma once
// The property editor at the right of the whiteboard: the layers, then the first selected
// element's arrows, position and size, fill and stroke, text, rotation and appearance (the
// brush where no shape is inspected). It reads the controller afresh at every notification;
// every edit is a controller operation. A slider drag applies live without history and is
// one undo step when it ends; typed content is one step when committed.
#include "zorv_draw/elements/canvas_element.h"
#include "zorv_draw/elements/element_values.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

namespace zorv::draw {

class AlignmentControl;
class CanvasController;
class ColorButtonField;
class ColorSwatch;
class FontWeightDropdown;
class LayerRow;
class LineArrowModeControl;
class PanelSection;
class ReadoutField;
class SliderField;
class TextReadout;
class TextSwatchButton;

class RightInspectorPanel : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kWidth = 292;

    // White, pale blue, pale green, pale yellow, pale pink, slate.
    static const QList<Argb> &commonColors();
    // The drop of the layer at oldIndex into the slot before row newSlot (counted before the
    // row leaves its place) as the reorder it asks for.
    static std::pair<qsizetype, qsizetype> reorderForDrop(qsizetype oldIndex, qsizetype newSlot);

    explicit RightInspectorPanel(CanvasController *controller, QWidget *parent = nullptr);
    ~RightInspectorPanel() override;

    // Reads the controller afresh; called at every notification.
    void rebuild();
    // The first selected element, in element order.
    ElementPtr inspected() const;

    // The sections and fields, for hosts and tests.
    PanelSection *layersSection() const { return _layers; }
    PanelSection *mindmapSection() const { return _mindmap; }
    PanelSection *arrowSection() const { return _arrows; }
    QList<LayerRow *> layerRows() const { return _rows; }
    LineArrowModeControl *arrowMode() const { return _arrowMode; }
    ReadoutField *readout(const QString &label) const;
    ColorButtonField *fillButton() const { return _fillButton; }
    ColorButtonField *strokeButton() const { return _strokeButton; }
    SliderField *slider(const QString &label) const;
    QList<ColorSwatch *> strokeSwatches() const { return _strokeSwatches; }
    QList<ColorSwatch *> textSwatches() const { return _textSwatches; }
    TextReadout *content() const { return _content; }
    TextSwatchButton *textColorButton() const { return _textColor; }
    FontWeightDropdown *fontWeight() const { return _weight; }
    AlignmentControl *alignment() const { return _align; }
    // The mind-map section's content: the node controls of the inspected node.
    QWidget *mindmapSlot() const { return _mindmapSlot; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuildLayers();
    void rebuildMindmap(const ElementPtr &e);
    // A slider change: live (no history) while dragged, one step otherwise.
    void sliderChanged(double value, bool dragging, const std::function<void(const ElementPtr &, double, bool)> &apply);
    void beginLive(const ElementPtr &e);
    void endLive();
    void dropLayer(LayerRow *row, QPoint at);

    QPointer<CanvasController> _controller;
    PanelSection *_layers = nullptr;
    QWidget *_layerList = nullptr;
    QList<LayerRow *> _rows;
    QString _layerSignature;
    PanelSection *_mindmap = nullptr;
    QWidget *_mindmapSlot = nullptr;
    QString _mindmapKey;
    PanelSection *_arrows = nullptr;
    LineArrowModeControl *_arrowMode = nullptr;
    QList<ReadoutField *> _readouts;
    ColorButtonField *_fillButton = nullptr;
    ColorButtonField *_strokeButton = nullptr;
    QList<SliderField *> _sliders;
    QList<ColorSwatch *> _strokeSwatches;
    TextReadout *_content = nullptr;
    TextSwatchButton *_textColor = nullptr;
    QList<ColorSwatch *> _textSwatches;
    FontWeightDropdown *_weight = nullptr;
    AlignmentControl *_align = nullptr;

    // The element as it was when a drag or typing began.
    std::optional<std::pair<QString, ElementPtr>> _live;
    std::optional<std::pair<QString, ElementPtr>> _typing;
    std::optional<int> _dragRow;
};

} // namespace zorv::draw
