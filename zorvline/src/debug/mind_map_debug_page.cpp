/*
 * Builds a small sample mind map in memory and shows it on a real canvas, both as a route and as a
 * screenshot component. The sample goes into a controller, the canvas draws from that controller,
 * and a delayed step then scrolls and selects through the same controller. That step has to wait
 * because the scroll offset is worked out from node positions and a viewport size that a layout
 * must produce first.
 */
#include "debug/mind_map_debug_page.h"
#include "core/screenshot/screenshot_wait.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "core/screenshot/screenshot_registry.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/controller/mind_states.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_mindmap/widgets/mind_map.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

using mindmap::MindDocument;
using mindmap::MindMap;
using mindmap::MindMapController;
using mindmap::MindNodeInfo;

// A record under a parent; answers its uuid.
QString mindDebugAdd(MindDocument &document, const QString &content, const std::optional<QString> &parent) {
    // The uuid is read back from the new record rather than set here; callers pass it on as the
    // parent of later records, so a parent has to be added before its children.
    auto info = std::make_shared<MindNodeInfo>();
    info->content = content;
    info->parentId = parent;
    document.nodes.push_back(info);
    return info->uuid;
}

// Flags are set through nodes.back(), which is the record just added, so they must follow their
// own add directly; another add in between would move them to the wrong node.
std::shared_ptr<MindDocument> mindDebugDocument() {
    auto document = std::make_shared<MindDocument>();
    const QString root = mindDebugAdd(*document, QStringLiteral("产品发布计划"), std::nullopt);
    document->primaryRootId = root;
    const QString goals = mindDebugAdd(*document, QStringLiteral("目标"), root);
    mindDebugAdd(*document, QStringLiteral("季度 OKR"), goals);
    const QString report = mindDebugAdd(*document, QStringLiteral("写周报"), goals);
    document->nodes.back()->isTodo = true;
    document->nodes.back()->isChecked = true;
    (void)report;
    const QString tasks = mindDebugAdd(*document, QStringLiteral("任务"), root);
    mindDebugAdd(*document, QStringLiteral("设计评审"), tasks);
    mindDebugAdd(*document, QStringLiteral("参考资料"), tasks);
    document->nodes.back()->link = QStringLiteral("https://example.com");
    document->nodes.back()->linkTitle = QStringLiteral("示例");
    const QString archive = mindDebugAdd(*document, QStringLiteral("归档"), tasks);
    // Collapsed although two children follow, so the sample also holds a folded branch.
    document->nodes.back()->expand = false;
    mindDebugAdd(*document, QStringLiteral("2023"), archive);
    mindDebugAdd(*document, QStringLiteral("2024"), archive);
    const QString risks = mindDebugAdd(*document, QStringLiteral("风险"), root);
    mindDebugAdd(*document, QStringLiteral("人手不足"), risks);
    return document;
}

class MindMapDebugPageWidget : public QWidget {
public:
    MindMapDebugPageWidget() {
        setObjectName(QStringLiteral("MindMapDebugPage"));
        _controller = new MindMapController(this);
        _controller->setContent(mindDebugDocument(), nullptr, true);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        _canvas = new MindMap(_controller, this);
        layout->addWidget(_canvas);
        // Once laid out: the map in view and the task branch selected with its toolbar.
        QPointer<MindMapDebugPageWidget> self(this);
        screenshotLater(std::chrono::milliseconds(100), this, [self] {
            if (!self)
                return;
            MindMapController *controller = self->_controller;
            const auto root = controller->root();
            const QSizeF viewport = controller->layoutState().viewportSize.value_or(QSizeF(1200, 800));
            // The root's rectangle at scroll zero gives the target offset: its left edge ends up
            // 80 from the viewport's left and its centre halfway down. With a viewport 800 high
            // and the root centred at y 500, the vertical offset is 500 - 400 = 100.
            const QRectF at0 = root->getStackRect(viewport, 0.0, 0.0, controller->scale);
            controller->scrollState().jumpTo(QPointF(at0.left() - 80, at0.center().y() - viewport.height() / 2));
            // Index 1 is the root's second branch, so the sample must keep at least two branches
            // under the root, with the tasks second.
            controller->selectState().setSelectNode(root->children[1]);
            controller->layout();
        });
    }

private:
    MindMapController *_controller;
    MindMap *_canvas;
};

} // namespace

// The widget has no parent; whoever asks for the page takes it over.
QWidget *MindMapDebugPage::makePage() { return new MindMapDebugPageWidget; }

void MindMapDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(route);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return makePage(); });
    ScreenshotRegistry::registerComponent(QStringLiteral("mind_map"), {QStringLiteral("思维导图画布"), 1200, 800,
                                                                       [](QWidget *) { return makePage(); }});
}

} // namespace zorv
