#pragma once
// Touch layouts: two draggable handles at the ends of a non-empty selection, the selection
// toolbar beside them, and the caret toolbar the editor asks for after a second tap on the
// caret. Everything is placed in the viewport's coordinates; the toolbars' contents come
// from the editor through two builders.
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <functional>
#include <optional>

namespace zorv::richtext {

class MobileSelectionHandlesOverlay : public QObject {
public:
    static constexpr double knobDiameter = 12;
    static constexpr double knobBorder = 1.5;
    static constexpr double touchTarget = 36;
    static constexpr double defaultToolbarHeight = 56;
    static constexpr double caretToolbarMaxWidth = 168;

    using ToolbarBuilder = std::function<QWidget *(QWidget *parent)>;

    MobileSelectionHandlesOverlay(ZorvRichTextEditor::Private &p, QWidget *container);
    ~MobileSelectionHandlesOverlay() override;

    ToolbarBuilder selectionToolbarBuilder;
    ToolbarBuilder caretToolbarBuilder;
    // The height the software keyboard covers at the bottom of the screen.
    std::function<double()> keyboardInset;

    // Places handles and toolbars for the controller's selection now.
    void rebuild();

    // ---- handle drags (the handles call these; tests too) ----
    void handlePanStart(bool isStart);
    void handlePanUpdate(bool isStart, const QPointF &global);
    void handlePanEnd();

    // ---- placement, in container coordinates; none: no toolbar ----
    static std::optional<QPointF> selectionToolbarTopLeft(const QPointF &start, const QPointF &end,
                                                          double containerWidth, double visibleBottom,
                                                          std::optional<QSizeF> measured);
    static std::optional<QPointF> caretToolbarTopLeft(const QRectF &caret, double containerWidth,
                                                      double visibleBottom, std::optional<QSizeF> measured);
    std::optional<double> visibleBottom() const;

    // ---- inspection ----
    QWidget *startHandle() const { return _startHandle; }
    QWidget *endHandle() const { return _endHandle; }
    QWidget *selectionToolbar() const { return _selectionToolbar; }
    QWidget *caretToolbar() const { return _caretToolbar; }
    std::optional<QSizeF> measuredSelectionToolbarSize() const { return _selectionToolbarSize; }
    bool isDraggingHandle() const { return _dragFixedPosition.has_value(); }

private:
    void hideAll();
    void placeHandle(QWidget *handle, const QPointF &point, bool isStart);
    void buildSelectionToolbar(const QPointF &start, const QPointF &end);
    void buildCaretToolbar(const DocumentSelection &selection);
    void scheduleMeasure(bool caret);

    ZorvRichTextEditor::Private &p;
    QPointer<QWidget> _container;
    QPointer<QWidget> _startHandle;
    QPointer<QWidget> _endHandle;
    QPointer<QWidget> _selectionToolbar;
    QPointer<QWidget> _caretToolbar;
    std::optional<DocumentPosition> _dragFixedPosition;
    std::optional<QSizeF> _selectionToolbarSize;
    std::optional<QSizeF> _caretToolbarSize;
    bool _selectionMeasureScheduled = false;
    bool _caretMeasureScheduled = false;
};

} // namespace zorv::richtext
