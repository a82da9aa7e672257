#include "zorv_draw/ui/right_inspector_panel.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/elements/widget_elements.h"
#include "zorv_draw/history/canvas_command.h"
#include "zorv_draw/ui/editor_actions.h"
#include "zorv_draw/ui/inspector_fields.h"
#include "zorv_draw/ui/inspector_utils.h"
#include "zorv_draw/ui/layer_row.h"
#include "zorv_draw/ui/mindmap_node_controls.h"
#include "zorv_draw/ui/panel_section.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <numbers>

namespace zorv::draw {

namespace {
QWidget *inspectorSwatchRow(QList<ColorSwatch *> &out, QWidget *parent, const std::function<void(Argb)> &onTap) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (const Argb c : RightInspectorPanel::commonColors()) {
        auto *s = new ColorSwatch(c, row);
        QObject::connect(s, &ColorSwatch::tapped, row, [onTap, c] { onTap(c); });
        layout->addWidget(s);
        out.append(s);
    }
    layout->addStretch(1);
    return row;
}

struct InspectorShapeValues {
    std::optional<Argb> fill;
    Argb stroke;
    double width;
    double opacity;
};

InspectorShapeValues inspectorShapeValues(const ElementPtr &e, const BrushSettings &brush) {
    InspectorShapeValues v{brush.fillColor, brush.color, 2, brush.opacity};
    auto read = [&](const PaintStyle &s, const std::optional<PaintStyle> &f) {
        v.fill = f ? std::optional<Argb>(f->color) : brush.fillColor;
        v.stroke = s.color;
        v.width = s.strokeWidth;
        v.opacity = s.opacity;
    };
    if (!e)
        return v;
    if (const auto *r = e->as<RectElement>())
        read(r->strokeStyle(), r->fillStyle());
    else if (const auto *el = e->as<EllipseElement>())
        read(el->strokeStyle(), el->fillStyle());
    else if (const auto *d = e->as<DrawioShapeElement>())
        read(d->strokeStyle(), d->fillStyle());
    return v;
}

std::optional<Argb> inspectorOwnFill(const ElementPtr &e) {
    if (!e)
        return std::nullopt;
    if (const auto *r = e->as<RectElement>())
        return r->fillStyle() ? std::optional<Argb>(r->fillStyle()->color) : std::nullopt;
    if (const auto *el = e->as<EllipseElement>())
        return el->fillStyle() ? std::optional<Argb>(el->fillStyle()->color) : std::nullopt;
    if (const auto *d = e->as<DrawioShapeElement>())
        return d->fillStyle() ? std::optional<Argb>(d->fillStyle()->color) : std::nullopt;
    return std::nullopt;
}

void inspectorUpdateTextStyle(CanvasController &c, const ElementPtr &e, TextStyleChanges changes) {
    if (e->as<TextElement>())
        c.updateTextElementStyle(e->id(), changes);
    else
        c.updateShapeLabelStyle(e->id(), changes);
}
} // namespace

const QList<Argb> &RightInspectorPanel::commonColors() {
    static const QList<Argb> colors{0xFFFFFFFF, 0xFFE6F1FB, 0xFFDFF4EE, 0xFFFFF6D6, 0xFFF7E6EE, 0xFF263442};
    return colors;
}

std::pair<qsizetype, qsizetype> RightInspectorPanel::reorderForDrop(qsizetype o, qsizetype n) {
    return n > o ? std::pair(o, n - 1) : std::pair(o, n);
}

RightInspectorPanel::RightInspectorPanel(CanvasController *controller, QWidget *parent)
    : QScrollArea(parent), _controller(controller) {
    setObjectName(QStringLiteral("RightInspectorPanel"));
    QVBoxLayout *column = setUpSidePanel(this, kWidth);
    QWidget *body = widget();

    // Layers.
    _layers = new PanelSection(QStringLiteral("图层"), QStringLiteral("新建"),
                               [this] {
                                   if (_controller)
                                       _controller->addLayer();
                               },
                               body);
    _layerList = new QWidget(_layers);
    auto *list = new QVBoxLayout(_layerList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    _layers->addChild(_layerList);
    column->addWidget(_layers);

    // Mind map and arrows, shown when they apply.
    _mindmap = new PanelSection(QStringLiteral("思维导图"), {}, {}, body);
    column->addWidget(_mindmap);
    _arrows = new PanelSection(QStringLiteral("箭头"), {}, {}, body);
    _arrowMode = new LineArrowModeControl(_arrows);
    connect(_arrowMode, &LineArrowModeControl::chosen, this, [this](LineArrowMode mode) {
        if (const ElementPtr e = inspected(); e && _controller)
            _controller->updateLineArrowStyle(e->id(), mode);
    });
    _arrows->addChild(_arrowMode);
    column->addWidget(_arrows);

    // Position and size.
    auto *position = new PanelSection(QStringLiteral("位置与尺寸"), {}, {}, body);
    auto *grid = new QWidget(position);
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(8);
    int cell = 0;
    for (const char *label : {"X", "Y", "宽", "高"}) {
        auto *f = new ReadoutField(QString::fromUtf8(label), std::nullopt, grid);
        f->setObjectName(QString::fromUtf8(label));
        gridLayout->addWidget(f, cell / 2, cell % 2);
        _readouts.append(f);
        ++cell;
    }
    position->addChild(grid);
    column->addWidget(position);

    auto makeSlider = [this](PanelSection *section, const QString &label, double min, double max, int decimals,
                             std::function<void(const ElementPtr &, double, bool)> apply) {
        auto *s = new SliderField(label, min, max, decimals, section);
        s->setObjectName(label);
        connect(s, &SliderField::changed, this, [this, apply](double v, bool dragging) { sliderChanged(v, dragging, apply); });
        connect(s, &SliderField::released, this, &RightInspectorPanel::endLive);
        section->addChild(s);
        _sliders.append(s);
        return s;
    };

    // Fill and stroke.
    auto *fill = new PanelSection(QStringLiteral("填充与描边"), {}, {}, body);
    auto *buttons = new QWidget(fill);
    auto *buttonRow = new QGridLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    _fillButton = new ColorButtonField(QStringLiteral("填充"), buttons);
    _strokeButton = new ColorButtonField(QStringLiteral("描边"), buttons);
    buttonRow->addWidget(_fillButton, 0, 0);
    buttonRow->addWidget(_strokeButton, 0, 1);
    connect(_fillButton, &ColorButtonField::tapped, this, [this] { showShapeColorPicker(this, inspected(), _controller, true); });
    connect(_strokeButton, &ColorButtonField::tapped, this,
            [this] { showShapeColorPicker(this, inspected(), _controller, false); });
    fill->addChild(buttons);
    makeSlider(fill, QStringLiteral("描边宽度"), 1, 20, 0, [this](const ElementPtr &e, double v, bool record) {
        ShapePaintChanges c;
        c.strokeWidth = v;
        c.record = record;
        _controller->updateShapePaint(e->id(), c);
    });
    fill->addChild(new FieldLabel(QStringLiteral("常用颜色"), fill));
    fill->addChild(inspectorSwatchRow(_strokeSwatches, fill, [this](Argb c) {
        if (!_controller)
            return;
        const ElementPtr e = inspected();
        if (isShapeKind(e)) {
            ShapePaintChanges changes;
            changes.strokeColor = c;
            _controller->updateShapePaint(e->id(), changes);
        } else {
            _controller->updateBrushSettings(_controller->brushSettings().copyWith(c));
        }
    }));
    column->addWidget(fill);

    // Text.
    auto *text = new PanelSection(QStringLiteral("文本"), {}, {}, body);
    _content = new TextReadout(text);
    connect(_content, &TextReadout::changed, this, [this](const QString &t) {
        const ElementPtr e = inspected();
        if (!e || !_controller)
            return;
        if (!_typing || _typing->first != e->id())
            _typing = std::pair(e->id(), e);
        _controller->updateTextContent(e->id(), t, false);
    });
    connect(_content, &TextReadout::committed, this, [this](const QString &t) {
        const ElementPtr e = inspected();
        if (!_controller || !e)
            return;
        _controller->updateTextContent(e->id(), t, true);
        // One step from the text before the first change to the committed one.
        if (_typing && _typing->first == e->id()) {
            const ElementPtr before = _typing->second;
            const ElementPtr after = _controller->elementById(e->id());
            _typing.reset();
            if (after && before && after != before && textOf(after) != textOf(before))
                _controller->recordCommand(std::make_shared<UpdateElementCommand>(before, after, QStringLiteral("Update element")));
        }
    });
    text->addChild(_content);
    makeSlider(text, QStringLiteral("字号"), 8, 48, 0, [this](const ElementPtr &e, double v, bool record) {
        TextStyleChanges c;
        c.fontSize = v;
        c.record = record;
        inspectorUpdateTextStyle(*_controller, e, c);
    });
    auto *colorRow = new QWidget(text);
    auto *colorLayout = new QHBoxLayout(colorRow);
    colorLayout->setContentsMargins(0, 0, 0, 0);
    colorLayout->addWidget(new FieldLabel(QStringLiteral("颜色"), colorRow));
    colorLayout->addStretch(1);
    _textColor = new TextSwatchButton(colorRow);
    connect(_textColor, &TextSwatchButton::tapped, this, [this] {
        if (const ElementPtr e = inspected())
            showTextColorPicker(this, e, _controller);
    });
    colorLayout->addWidget(_textColor);
    text->addChild(colorRow);
    text->addChild(new FieldLabel(QStringLiteral("常用颜色"), text));
    text->addChild(inspectorSwatchRow(_textSwatches, text, [this](Argb c) {
        if (!_controller)
            return;
        if (const ElementPtr e = inspected()) {
            TextStyleChanges changes;
            changes.color = c;
            inspectorUpdateTextStyle(*_controller, e, changes);
        } else {
            _controller->updateBrushSettings(_controller->brushSettings().copyWith(c));
        }
    }));
    text->addChild(new FieldLabel(QStringLiteral("字重"), text));
    _weight = new FontWeightDropdown(text);
    connect(_weight, &FontWeightDropdown::chosen, this, [this](int w) {
        if (const ElementPtr e = inspected(); e && _controller) {
            TextStyleChanges c;
            c.fontWeight = w;
            inspectorUpdateTextStyle(*_controller, e, c);
        }
    });
    text->addChild(_weight);
    text->addChild(new FieldLabel(QStringLiteral("对齐"), text));
    _align = new AlignmentControl(text);
    connect(_align, &AlignmentControl::chosen, this, [this](TextAlign a) {
        if (const ElementPtr e = inspected(); e && _controller) {
            TextStyleChanges c;
            c.textAlign = a;
            inspectorUpdateTextStyle(*_controller, e, c);
        }
    });
    text->addChild(_align);
    column->addWidget(text);

    // Rotation.
    auto *rotation = new PanelSection(QStringLiteral("旋转"), {}, {}, body);
    makeSlider(rotation, QStringLiteral("角度"), -180, 180, 0, [this](const ElementPtr &e, double v, bool record) {
        _controller->updateElementRotation(e->id(), v * std::numbers::pi / 180, record);
    });
    column->addWidget(rotation);

    // Appearance.
    auto *look = new PanelSection(QStringLiteral("外观"), {}, {}, body);
    makeSlider(look, QStringLiteral("圆角"), 0, 24, 0, [this](const ElementPtr &e, double v, bool record) {
        if (const auto r = elementCast<RectElement>(e)) {
            RectElement::Changes c;
            c.borderRadius = v;
            _controller->updateElement(e->id(), r->copyWith(c), record);
        }
    });
    makeSlider(look, QStringLiteral("透明度"), 0, 1, 2, [this](const ElementPtr &e, double v, bool record) {
        if (!isShapeKind(e)) {
            _controller->updateBrushSettings(_controller->brushSettings().copyWith(std::nullopt, std::nullopt, v));
            return;
        }
        const InspectorShapeValues s = inspectorShapeValues(e, _controller->brushSettings());
        ShapePaintChanges c;
        if (const std::optional<Argb> f = inspectorOwnFill(e))
            c.fillColor = *f;
        c.strokeColor = s.stroke;
        c.strokeWidth = s.width;
        c.opacity = v;
        c.record = record;
        _controller->updateShapePaint(e->id(), c);
    });
    column->addWidget(look);
    column->addStretch(1);

    if (_controller)
        connect(_controller, &CanvasController::changed, this, &RightInspectorPanel::rebuild);
    rebuild();
}

RightInspectorPanel::~RightInspectorPanel() = default;

void RightInspectorPanel::changeEvent(QEvent *event) {
    QScrollArea::changeEvent(event);
    // The layer rows' icons are drawn in the palette's ink.
    if (event->type() == QEvent::PaletteChange) {
        _layerSignature.clear();
        rebuild();
    }
}

ElementPtr RightInspectorPanel::inspected() const {
    if (!_controller)
        return nullptr;
    return firstOrNull(_controller->selectedElements()).value_or(nullptr);
}

ReadoutField *RightInspectorPanel::readout(const QString &label) const {
    for (ReadoutField *f : _readouts)
        if (f->objectName() == label)
            return f;
    return nullptr;
}

SliderField *RightInspectorPanel::slider(const QString &label) const {
    for (SliderField *s : _sliders)
        if (s->objectName() == label)
            return s;
    return nullptr;
}

void RightInspectorPanel::sliderChanged(double value, bool dragging,
                                        const std::function<void(const ElementPtr &, double, bool)> &apply) {
    if (!_controller)
        return;
    const ElementPtr e = inspected();
    if (!e) {
        // Only the opacity acts without an element: on the brush.
        apply(nullptr, value, false);
        return;
    }
    if (dragging) {
        beginLive(e);
        apply(e, value, false);
    } else {
        endLive();
        apply(e, value, true);
    }
}

void RightInspectorPanel::beginLive(const ElementPtr &e) {
    if (_live && _live->first == e->id())
        return;
    endLive();
    _live = std::pair(e->id(), e);
}

void RightInspectorPanel::endLive() {
    if (!_live || !_controller)
        return;
    const auto [id, before] = *_live;
    _live.reset();
    const ElementPtr after = _controller->elementById(id);
    // A drag that changed nothing records nothing.
    if (after && after != before)
        _controller->recordCommand(std::make_shared<UpdateElementCommand>(before, after, QStringLiteral("Update element")));
}

void RightInspectorPanel::rebuildLayers() {
    const QList<CanvasLayer> layers = _controller->layers();
    const QString active = _controller->activeLayerId();
    QString signature = active;
    for (const CanvasLayer &l : layers)
        signature += u'\n' + l.id + u'\t' + l.name + (l.isVisible ? u'v' : u'h');
    if (signature == _layerSignature)
        return;
    _layerSignature = signature;
    // The rows go after this turn: a row's own button or tap may be what changed the layers.
    for (LayerRow *row : std::as_const(_rows)) {
        row->hide();
        row->deleteLater();
    }
    _rows.clear();
    auto *list = static_cast<QVBoxLayout *>(_layerList->layout());
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const CanvasLayer &l = layers[i];
        auto *row = new LayerRow(l, int(i), l.id == active, layers.size() > 1, _layerList);
        const QString id = l.id;
        connect(row, &LayerRow::activateRequested, this, [this, id] { _controller->setActiveLayer(id); });
        connect(row, &LayerRow::toggleVisibilityRequested, this, [this, id] { _controller->toggleLayerVisibility(id); });
        connect(row, &LayerRow::deleteRequested, this, [this, id] {
            QMetaObject::invokeMethod(this, [this, id] { _controller->removeLayer(id); }, Qt::QueuedConnection);
        });
        connect(row, &LayerRow::handlePressed, this, [this, i](QPoint) { _dragRow = int(i); });
        connect(row, &LayerRow::handleReleased, this, [this, row](QPoint at) { dropLayer(row, at); });
        list->addWidget(row);
        _rows.append(row);
    }
}

void RightInspectorPanel::dropLayer(LayerRow *row, QPoint at) {
    if (!_dragRow || !_controller)
        return;
    const int from = *_dragRow;
    _dragRow.reset();
    // The slot: how many row middles lie above the drop point.
    _layerList->layout()->activate();
    const int y = row->mapTo(_layerList, at).y();
    qsizetype slot = 0;
    for (LayerRow *r : std::as_const(_rows))
        slot += r->geometry().center().y() < y ? 1 : 0;
    const auto [o, n] = reorderForDrop(from, slot);
    if (o != n)
        QMetaObject::invokeMethod(this, [this, o, n] { _controller->reorderLayer(o, n); }, Qt::QueuedConnection);
}

void RightInspectorPanel::rebuildMindmap(const ElementPtr &e) {
    const auto *node = e ? e->as<CanvasWidgetElement>() : nullptr;
    const bool isNode = node && node->widgetType() == u"mindmap_node";
    _mindmap->setVisible(isNode);
    // Built again when the node or its data change (the element object is new then).
    const QString key = isNode ? e->id() + QString::number(quintptr(e.get())) : QString();
    if (key == _mindmapKey)
        return;
    _mindmapKey = key;
    // The old controls go after this turn: one of them may be what changed the node.
    if (_mindmapSlot) {
        _mindmapSlot->hide();
        _mindmapSlot->deleteLater();
    }
    _mindmapSlot = nullptr;
    if (!isNode)
        return;
    _mindmapSlot = buildMindmapSection(*_controller, e, _mindmap);
    if (_mindmapSlot)
        _mindmap->addChild(_mindmapSlot);
}

void RightInspectorPanel::rebuild() {
    if (!_controller)
        return;
    CanvasController &c = *_controller;
    const ElementPtr e = inspected();
    rebuildLayers();
    rebuildMindmap(e);

    const std::optional<LineArrowStyle> arrows = lineArrowStyleOf(e);
    _arrows->setVisible(arrows.has_value());
    if (arrows)
        _arrowMode->setMode(arrows->mode());

    // The box is read from the element itself, not from an optional that g++ 12 takes for unset
    // on the path where it is set.
    if (e) {
        const Rect b = e->bounds();
        _readouts[0]->setValue(b.left);
        _readouts[1]->setValue(b.top);
        _readouts[2]->setValue(b.right - b.left);
        _readouts[3]->setValue(b.bottom - b.top);
    } else {
        for (ReadoutField *readout : std::as_const(_readouts))
            readout->setValue(std::nullopt);
    }

    const bool shape = isShapeKind(e);
    const InspectorShapeValues s = inspectorShapeValues(shape ? e : nullptr, c.brushSettings());
    _fillButton->setEnabled(shape);
    _fillButton->setColor(s.fill);
    _strokeButton->setEnabled(shape);
    _strokeButton->setColor(s.stroke);
    slider(QStringLiteral("描边宽度"))->setValue(s.width);
    slider(QStringLiteral("描边宽度"))->setEnabled(shape);
    for (ColorSwatch *sw : std::as_const(_strokeSwatches))
        sw->setSelected(sw->color() == s.stroke);

    _content->setElement(e);
    const std::optional<TextStyle> style = textStyleOf(e);
    slider(QStringLiteral("字号"))->setValue(style && style->fontSize ? *style->fontSize : 14);
    slider(QStringLiteral("字号"))->setEnabled(e != nullptr);
    // The element's own text colour, else the brush's (a swatch is marked for an own colour only).
    const bool ownTextColor = style && style->color;
    const Argb shownTextColor = ownTextColor ? *style->color : Argb(c.brushSettings().color);
    _textColor->setColor(shownTextColor);
    _textColor->setEnabled(e != nullptr);
    for (ColorSwatch *sw : std::as_const(_textSwatches))
        sw->setSelected(ownTextColor && sw->color() == shownTextColor);
    _weight->setElement(e);
    _align->setElement(e);
    _align->setEnabled(e != nullptr);

    slider(QStringLiteral("角度"))->setValue(rotationDegreesOf(e));
    slider(QStringLiteral("角度"))->setEnabled(isRotatableKind(e));
    const auto rect = elementCast<RectElement>(e);
    slider(QStringLiteral("圆角"))->setValue(rect ? rect->borderRadius() : 7);
    slider(QStringLiteral("圆角"))->setEnabled(rect != nullptr);
    slider(QStringLiteral("透明度"))->setValue(s.opacity);
}

} // namespace zorv::draw
