#pragma once
// Draws a mind-map card's preview: connectors, then nodes, with fixed palettes
// by depth and branch. It takes no input. The picture is kept and painted again
// only when the layout (content or size) or the colours change.
#include "parts/note_previews/mind_map_preview_data.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <memory>

class QPainter;

namespace zorv {

struct MindMapPreviewLayout;

class MindMapPreviewPainter {
public:
    MindMapPreviewPainter(std::shared_ptr<const MindMapPreviewLayout> layout, QColor rootBorderColor);
    void paint(QPainter &painter) const;
    bool shouldRepaint(const MindMapPreviewPainter &old) const;

    // The colour rules, for tests.
    static QColor colorFromInt(qint64 value);
    static QColor nodeFill(int depth, int branchIndex, bool isRoot, const MindMapPreviewNodeStyle &style);
    static QColor nodeTextColor(int depth, int branchIndex, bool isRoot, const MindMapPreviewNodeStyle &style);
    static QColor connectorColor(int branchIndex, const MindMapPreviewNodeStyle &style);
    static QColor contrastingTextColor(const QColor &fill);
    static double fontSize(int depth, bool isRoot, const MindMapPreviewNodeStyle &style, double scale);

private:
    std::shared_ptr<const MindMapPreviewLayout> _layout;
    QColor _rootBorderColor;
};

class MindMapPreviewRenderer : public QWidget {
    Q_OBJECT
public:
    explicit MindMapPreviewRenderer(MindMapPreviewData data, QWidget *parent = nullptr);
    const MindMapPreviewData &data() const { return _data; }
    // 280 by 120 for an extent that is unbounded, not a number or not positive.
    static QSizeF resolveArea(QSizeF available);
    // The layout for the current size.
    std::shared_ptr<const MindMapPreviewLayout> currentLayout() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MindMapPreviewData _data;
    QPixmap _picture;
    std::unique_ptr<MindMapPreviewPainter> _painted;
};

} // namespace zorv
