#pragma once
// Whiteboard mind-map nodes as canvas-painted embedded views: the node in its resolved style
// (fill, border, shadow, text with an optional to-do box and link button), taps that select,
// double taps that start editing, and the node fading while it is dragged.
#include "zorv_draw/mindmap/mindmap_actions.h"
#include "zorv_draw/mindmap/mindmap_link_opener.h"
#include "zorv_draw/widgets/widget_element_registry.h"

#include <QElapsedTimer>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>

namespace zorv::draw {

// Registers the node builder for "mindmap_node"; a given opener becomes the process's.
void registerMindmapModule(std::shared_ptr<MindmapLinkOpener> linkOpener = nullptr);

// The link as it is opened: trimmed, "https://" put in front of a link without a scheme;
// invalid when it is empty or does not parse.
QUrl mindmapLinkUrl(const QString &link);

// Strokes dashes of `dash` every `period` along the path, each cut at the path's end.
void strokeMindmapDashes(QPainter &painter, const QPainterPath &path, double dash, double period);

// Paints a node's box: shadow, fill, border (solid, or dashes of 8 every 13 along the outline).
void paintMindmapNodeFrame(QPainter &painter, const QRectF &box, const MindmapResolvedNodeStyle &style,
                           std::optional<double> borderWidth = std::nullopt, bool shadow = true);

// Where a node's content goes inside its box, for painting and for taps.
struct MindmapNodeContentLayout {
    std::optional<QRectF> todoBox;
    std::optional<QRectF> linkButton;
    QRectF text;
    QString label;        // as shown: "..." for an empty text, cut to two lines with an ellipsis
    int lines = 1;
    double scale = 1;     // the content shrinks, never grows, to fit the node
};
MindmapNodeContentLayout layoutMindmapNodeContent(const MindmapNodeData &data, const MindmapResolvedNodeStyle &style,
                                                  QSizeF size);

class MindmapNodeView final : public CanvasEmbeddedView {
public:
    static constexpr qint64 kDoubleTapMs = 300;
    static constexpr double kDoubleTapSlop = 18;
    static constexpr double kDraggedOpacity = 0.6;
    static constexpr int kTodoAnimationMs = 120;

    MindmapNodeView(const CanvasWidgetElement &element, const CanvasWidgetBuildContext &context);
    ~MindmapNodeView() override;

    void update(const CanvasWidgetElement &element, const CanvasWidgetBuildContext &context) override;
    void paint(QPainter &painter, QSizeF layoutSize) override;
    void pointerPress(int pointer, QPointF local) override;

    const MindmapNodeData &data() const { return _data; }
    MindmapResolvedNodeStyle style() const;
    bool isDragged() const;
    // How far the to-do box shows checked: 0 empty, 1 filled with its mark; a change of the
    // node's done flag turns it over 120 ms (the animation, while it runs).
    double todoCheckProgress() const { return _todoChecked; }
    QVariantAnimation *todoAnimation() const { return _todoTurn.get(); }
    // Taps are timed by this clock (milliseconds); tests give their own.
    static void setClock(std::function<qint64()> clock);

private:
    void bind();
    void unbind();
    void checkEditRequest();
    void openLink();
    void animateTodo(bool done);

    QString _id;
    MindmapNodeData _data;
    CanvasWidgetBuildContext _context;
    QSizeF _size;
    QPointer<MindmapActions> _actions;
    std::optional<quint64> _focusToken;
    std::optional<std::pair<qint64, QPointF>> _lastTap;
    bool _hasData = false;
    double _todoChecked = 0;
    std::unique_ptr<QObject> _listener; // owns the connections to the actions
    std::unique_ptr<QVariantAnimation> _todoTurn;
};

class MindmapNodeBuilder final : public WidgetElementBuilder {
public:
    std::unique_ptr<CanvasEmbeddedView> build(const CanvasWidgetElement &element,
                                              const CanvasWidgetBuildContext &context) override;
};

} // namespace zorv::draw
