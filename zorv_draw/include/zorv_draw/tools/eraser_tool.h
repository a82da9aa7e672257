#pragma once
// Removes the topmost element under the pointer (10 world units) at once, one per event, and
// records the elements of one press-to-release gesture as one undo step.
#include "zorv_draw/tools/canvas_tool.h"

#include <QList>

#include <utility>

namespace zorv::draw {

class EraserTool final : public CanvasTool {
public:
    static constexpr double kTolerance = 10.0;

    QString id() const override { return QStringLiteral("eraser"); }
    QString name() const override { return QStringLiteral("Eraser"); }
    ToolResult handleEvent(const CanvasEvent &event, CanvasController &controller) override;
    // Records the erasures not yet recorded, as "Erase element" or "Erase N elements".
    void commitPendingChanges(CanvasController &controller) override;
    void onDeactivate(CanvasController &controller) override;
    // Pending erasures wait for the commit.
    void cancel(CanvasController &) override {}

    qsizetype pendingCount() const { return _erased.size(); }

private:
    void eraseAt(QPointF point, CanvasController &controller);

    // The removed elements with their places in the element list, in removal order.
    QList<std::pair<ElementPtr, qsizetype>> _erased;
};

} // namespace zorv::draw
