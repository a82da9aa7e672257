#pragma once
// Formulas in the editor: the source of a formula embed, the math view (or its fallback
// text), the inline formula (its size estimated before layout, drawn in its placeholder),
// the formula block card, and the edit requests both raise while the editor is not
// read-only.
#include "widgets/blocks/block_text_painting.h"
#include "widgets/object/object_block_toolbar.h"
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/math/math_typesetter.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorv_richtext/rendering/styled_text.h"
#include "zorv_richtext/widgets/formula_edit_request.h"
#include "zorv_richtext/widgets/block_render_context.h"
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorvline_shared/json_fwd.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::richtext {

class BlockEmbedNode;
class InlineEmbed;

// The trimmed fallback text when not blank, else the first non-blank of "text", "latex",
// "value", "formula" in the data, trimmed.
QString formulaSourceText(const Json &data, const QString &fallbackText = {});
// The inline formula's source, or "[formula]".
QString formulaDisplayText(const InlineEmbed &embed);
double inlineFormulaHeightFactor(const QString &source);
PlaceholderSize inlineFormulaPlaceholderSize(const QString &source, const TextStyleSpec &style);
QString inlineFormulaInstanceKey(const DocumentPosition &position);

// The typeset source in a style, or its fallback text (the source in monospace, the
// error colour) when it does not parse; "[formula]" for an empty source.
class FormulaMathView {
public:
    FormulaMathView(const QString &source, const TextStyleSpec &style, bool display, const EditorTheme &theme);
    QString key() const { return QStringLiteral("zorv-richtext-formula-math::") + _source; }
    bool isFallback() const { return !_formula; }
    const QString &fallbackText() const { return _fallbackText; }
    const QColor &color() const { return _color; }
    const QColor &fallbackColor() const { return _fallbackColor; }
    double fontSize() const { return _fontSize; }
    const MathFormulaPtr &formula() const { return _formula; }
    QSizeF size() const { return _size; }
    void paint(QPainter &painter, const QPointF &topLeft) const;

private:
    QString _source;
    MathFormulaPtr _formula;
    QString _fallbackText;
    QFont _fallbackFont;
    QColor _color;
    QColor _fallbackColor;
    double _fontSize = 14;
    QSizeF _size;
};

// The inline formula in its placeholder: the math scaled down to fit (never up), padded 6
// and 2, underlined while composing.
class InlineFormulaView final : public InlinePlaceholderView {
public:
    InlineFormulaView(QString source, TextStyleSpec style, PlaceholderSize size, DocumentPosition position,
                      bool composing, std::shared_ptr<FormulaEditRequestController> requests,
                      const EditorTheme &theme);
    QString key() const override { return _key; }
    void paint(QPainter &painter, const QRectF &box) const override;

    const QString &instanceKey() const { return _instanceKey; }
    const DocumentPosition &position() const { return _position; }
    const FormulaMathView &content() const { return _content; }
    PlaceholderSize size() const { return _size; }
    bool isComposing() const { return _composing; }
    // The scale of the content in a box of the placeholder's size (at most 1).
    double contentScale() const;
    QString semanticsLabel() const;
    QString semanticsValue() const;
    bool isButton() const { return bool(_requests); }
    // A tap released on the view: requests an edit when a controller is in scope. The
    // anchor is the view's global box, or a zero-size box at the tap without one.
    bool tap(const std::optional<QRectF> &globalBox, const QPointF &globalTap) const;
    bool tap(const QRectF &globalBox, const QPointF &globalPoint) const override {
        return tap(std::optional<QRectF>(globalBox), globalPoint);
    }

private:
    QString _source;
    TextStyleSpec _style;
    PlaceholderSize _size;
    DocumentPosition _position;
    bool _composing = false;
    std::shared_ptr<FormulaEditRequestController> _requests;
    FormulaMathView _content;
    QColor _underline;
    QString _instanceKey;
    QString _key;
};

// The span of an inline formula: a measured placeholder of the estimated size, in the
// middle of the line, that draws an InlineFormulaView.
InlineSpan formulaInlineSpanFor(const EditorViewContext &view, const InlineEmbed &embed, const TextStyleSpec &style,
                                bool composing, const DocumentPosition &position);

// The card of a formula block: the caption (the source) above the display-style math; while
// selected, the object toolbar (its more button) above the content at the end edge.
class FormulaBlockNode final : public BlockRenderNode {
public:
    FormulaBlockNode(const EditorViewContext &view, const BlockRenderContext &context);
    double layout(double width) override;
    void paint(QPainter &painter, const QRectF &clip) const override;
    bool pointerEvent(const RowPointerEvent &event) override;
    void wheelEvent(const RowWheelEvent &event) override;
    RowHover hover() const override;

    const QString &source() const { return _source; }
    QString caption() const;
    const FormulaMathView &math() const { return _math; }
    bool isSelected() const { return _selected; }
    bool isRequestable() const { return _editable && _requests; }
    QString semanticsLabel() const;
    QString semanticsValue() const;
    // In the node's coordinates after layout.
    QRectF cardRect() const { return _card; }
    QRectF captionRect() const { return _caption; }
    QRectF previewRect() const { return _preview; }
    double previewScrollOffset() const { return _scroll; }
    double previewScrollExtent() const;
    // The object toolbar while the card is selected and its menu has items.
    const std::optional<QRectF> &toolbarRect() const { return _toolbar; }
    const ObjectBlockToolbarSettings &toolbarSettings() const { return _settings; }
    // Opens the toolbar's more menu as a press on it does; false without the toolbar or a window.
    bool openToolbarMenu();

private:
    QString _blockId;
    QString _source;
    EditorTheme _theme;
    bool _selected = false;
    bool _editable = false;
    std::shared_ptr<FormulaEditRequestController> _requests;
    FormulaMathView _math;
    QFont _captionFont;
    QFont _chipFont;
    QRectF _card, _chip, _caption, _preview;
    double _scroll = 0;
    std::optional<int> _pressedPointer;
    ObjectBlockToolbarSettings _settings;
    std::optional<QRectF> _toolbar;
    ButtonPressTracker _toolbarPress;
    double _toolbarButtonSize = 36;
    double _toolbarIconSize = 18;
    QPointer<const QWidget> _view;
};

// A formula in the accessibility tree: its label and value as the views give them, whether
// it acts as a button (an edit can be requested), and where it is (global coordinates).
struct FormulaSemanticsNode {
    QString label;
    QString value;
    bool button = false;
    QRectF globalRect;
};
// The formulas a built row shows: a formula block's card, or the inline formulas of its text.
std::vector<FormulaSemanticsNode> formulaSemanticsOf(BlockRenderNode &row);

// The renderer of block embeds of type "formula" (wrapped as a selectable object block).
BlockRendererPtr defaultFormulaBlockRenderer();
// Installs the formula card as the content of formula embeds and the inline formula span.
void installFormulaRenderers(BlockRendererRegistry &registry);

} // namespace zorv::richtext
