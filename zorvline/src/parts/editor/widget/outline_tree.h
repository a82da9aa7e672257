#pragma once
// The block-editor outline on screen: the title row, a divider and the scrolling list
// of the visible entries of an OutlineController, one row per entry.
#include "parts/editor/widget/outline_controller.h"
#include "zorv_ui/mvc_view.h"

class QScrollArea;
class QVBoxLayout;

namespace zorv {

// One entry: a row 30 high with the heading's indent, its arrow (or a gap for a leaf)
// and its text; the tooltip names the level ("H2").
class OutlineItemWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 30;
    static constexpr double indentPerDepth = 16;

    OutlineItemWidget(OutlineTreeNodePtr entry, OutlineController *controller, QWidget *parent = nullptr);
    const OutlineTreeNodePtr &entry() const { return _entry; }
    // Where the arrow is drawn (empty for a leaf).
    QRectF arrowRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    OutlineTreeNodePtr _entry;
    QPointer<OutlineController> _controller;
};

class OutlineTree : public ui::MvcView {
    Q_OBJECT
public:
    explicit OutlineTree(OutlineController *controller, QWidget *parent = nullptr);
    OutlineController *outlineController() const;
    // The rows as last built, top to bottom.
    QList<OutlineItemWidget *> rows() const;

protected:
    void build() override;

private:
    QScrollArea *_scroll = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    bool _restoringScroll = false;
};

} // namespace zorv
