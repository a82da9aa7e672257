/*
 * Shows two mind maps frozen in the middle of work: one node dragged from one map towards the
 * other, and another node open for editing. The constructor fills the canvas through
 * mindmapDebugBoard, then creates the sync controller, the canvas widget and the mind map views.
 * The drag and the edit are staged in arrange, called from the event loop, because it needs the
 * widget's size and the laid-out node positions. A last deferred step types into the edit field
 * and releases the capture hold.
 */
#include "debug/whiteboard_mindmap_debug_page.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/desktop_theme_context.h"
#include "core/screenshot/auto_screenshot.h"
#include "kit/theme/debug_brightness.h"
#include "core/screenshot/screenshot_registry.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/history/history_manager.h"
#include "zorv_draw/infinite_canvas/infinite_canvas_widget.h"
#include "zorv_draw/mindmap/mindmap_actions.h"
#include "zorv_draw/mindmap/mindmap_sync_controller.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_draw/widgets/mindmap/mindmap_canvas_views.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

namespace zorv {

using namespace zorv::draw;

namespace {

// Fills in the fields the nodes here share; root flags, colours, to-do state and links are added
// by the caller where needed. A root passes nullopt as parent and center as side.
MindmapNodeData mindmapDebugNode(const QString &id, const QString &text, const std::optional<QString> &parent,
                                 MindmapNodeSide side, qint64 order) {
    MindmapNodeData d;
    d.id = id;
    d.text = text;
    d.parentId = parent;
    d.side = side;
    d.order = order;
    return d;
}

// Two maps: a "minimal" plan on the left and a "business" review on the right.
void mindmapDebugBoard(CanvasController &canvas) {
    QList<ElementPtr> elements;
    // The same 120 x 40 rectangle at the origin is a placeholder for each child; the relayout
    // calls below give the nodes their places. Only the roots get a meaningful position.
    auto add = [&](const MindmapNodeData &d) { elements.append(makeMindmapNodeElement(d, Rect::fromLTRB(0, 0, 120, 40))); };
    const auto R = MindmapNodeSide::right;
    const auto L = MindmapNodeSide::left;
    MindmapNodeData plan = mindmapDebugNode("plan", QStringLiteral("产品发布计划"), std::nullopt, MindmapNodeSide::center, 0);
    plan.isRoot = true;
    plan.color = kMindmapRootColor;
    plan.textColor = kMindmapRootTextColor;
    plan.themeId = QStringLiteral("minimal");
    // The left side is marked collapsed although it has three children, "p-l1" to "p-l3", so the
    // board covers that state too.
    plan.collapsedLeft = true;
    elements.append(makeMindmapNodeElement(plan, Rect::fromCenter({0, 0}, 160, 48)));
    add(mindmapDebugNode("p-design", QStringLiteral("设计评审"), QStringLiteral("plan"), R, 0));
    MindmapNodeData todo = mindmapDebugNode("p-todo", QStringLiteral("准备演示文稿"), QStringLiteral("p-design"), R, 0);
    todo.todoEnabled = true;
    todo.todoDone = true;
    add(todo);
    MindmapNodeData open = mindmapDebugNode("p-open", QStringLiteral("确认场地"), QStringLiteral("p-design"), R, 1);
    open.todoEnabled = true;
    add(open);
    MindmapNodeData link = mindmapDebugNode("p-link", QStringLiteral("发布说明 Release notes"), QStringLiteral("plan"), R, 1);
    // The link is plain display data for the node; nothing here opens it.
    link.linkUrl = QStringLiteral("example.org/release");
    add(link);
    add(mindmapDebugNode("p-edit", QStringLiteral("市场推广"), QStringLiteral("plan"), R, 2));
    add(mindmapDebugNode("p-l1", QStringLiteral("预算"), QStringLiteral("plan"), L, 0));
    add(mindmapDebugNode("p-l2", QStringLiteral("人员"), QStringLiteral("plan"), L, 1));
    add(mindmapDebugNode("p-l3", QStringLiteral("风险"), QStringLiteral("plan"), L, 2));

    MindmapNodeData review = mindmapDebugNode("review", QStringLiteral("季度复盘"), std::nullopt, MindmapNodeSide::center, 0);
    review.isRoot = true;
    review.color = kMindmapRootColor;
    review.textColor = kMindmapRootTextColor;
    review.themeId = QStringLiteral("business");
    // This root is centred at (900, 40), far to the right of the first one at the origin, which
    // leaves room for the branches of both maps between them.
    elements.append(makeMindmapNodeElement(review, Rect::fromCenter({900, 40}, 140, 48)));
    add(mindmapDebugNode("r-a", QStringLiteral("收入增长 😀"), QStringLiteral("review"), R, 0));
    add(mindmapDebugNode("r-a1", QStringLiteral("新客户"), QStringLiteral("r-a"), R, 0));
    add(mindmapDebugNode("r-a11", QStringLiteral("渠道"), QStringLiteral("r-a1"), R, 0));
    add(mindmapDebugNode("r-b", QStringLiteral("成本"), QStringLiteral("review"), R, 1));
    // The order runs on across the sides in this map, 0 and 1 on the right and 2 and 3 on the
    // left, whereas in "plan" the left side starts again at 0.
    add(mindmapDebugNode("r-c", QStringLiteral("团队"), QStringLiteral("review"), L, 2));
    add(mindmapDebugNode("r-d", QStringLiteral("下一步"), QStringLiteral("review"), L, 3));
    canvas.replaceElements(elements);
    // The actions are attached once the nodes are on the canvas, and relayout runs per root, as
    // each map is laid out from its own root id. arrange later fetches the actions from the canvas
    // again.
    MindmapActions *actions = MindmapActions::attach(&canvas);
    actions->relayout(QStringLiteral("plan"));
    actions->relayout(QStringLiteral("review"));
    // Cleared last, so that building and laying out the board leave no undo steps behind.
    canvas.history().clear();
}

class WhiteboardMindmapDebugPageWidget : public QWidget {
public:
    // Here the whole scene text is the brightness, such as "dark"; there is no zoom part as on the
    // plain whiteboard page.
    explicit WhiteboardMindmapDebugPageWidget(const QString &scene) : _brightness(scene) {
        setObjectName(QStringLiteral("WhiteboardMindmapDebugPage"));
        _canvas = new CanvasController(this);
        _view = new InfiniteCanvasController(_canvas, this);
        mindmapDebugBoard(*_canvas);
        _sync = new MindmapSyncController(_canvas, this);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        _widget = new InfiniteCanvasWidget(_view, configFor(currentDesktopTheme().isDark()), this);
        layout->addWidget(_widget);
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this,
                [this] { _widget->setConfig(configFor(currentDesktopTheme().isDark())); });
        _views = new MindmapCanvasViews(_widget);
        _canvas->setTool(QStringLiteral("select"));
        // Held from here until the last step of arrange, across two turns of the event loop.
        _hold = AutoScreenshotRunner::holdCapture();
        QPointer<WhiteboardMindmapDebugPageWidget> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->arrange();
        });
    }

private:
    static InfiniteCanvasConfig configFor(bool dark) {
        return InfiniteCanvasConfig::desktopEditor(dark ? 0xFF1B1D22 : 0xFFFBFCFD, dark);
    }

    void arrange() {
        // The brightness may have changed since the constructor ran, so the config is set again
        // before the picture is staged.
        _widget->setConfig(configFor(currentDesktopTheme().isDark()));
        _view->setViewportSize(_widget->viewport()->size());
        // A widget narrower than 700 shows the board at 0.3 so that more of both maps fits; a 1200
        // wide one uses 0.75. The centre (560, 40) lies between the two roots.
        _view->applyViewport(DocumentViewport{_widget->width() < 700 ? 0.3 : 0.75, 560.0, 40.0});
        MindmapActions *actions = MindmapActions::of(_canvas);
        // A drag under way: "成本" taken over the outer half of "确认场地", to become its child.
        const auto cost = _canvas->elementById(QStringLiteral("r-b"));
        // Both nodes are looked up by ids set in mindmapDebugBoard and used without a null check,
        // so an id renamed there must be renamed here. The positions are those after relayout.
        const QPointF from = cost->bounds().center();
        const QPointF to = _canvas->elementById(QStringLiteral("p-open"))->bounds().center() + QPointF(80, 0);
        MindmapDragSession &session = actions->dragSession();
        // The order follows a real drag: start at the node's centre, move the pointer, compute the
        // drop target for that position, derive the preview from the target, then give both to the
        // session.
        session.start({QStringLiteral("r-b")}, QStringLiteral("r-b"), {QStringLiteral("r-b")},
                      {{QStringLiteral("r-b"), from}}, from);
        session.updateWorld(to);
        const auto target = actions->computeDropTarget(QStringLiteral("r-b"), to, {QStringLiteral("r-b")});
        const auto preview = actions->computeDropPreview(QStringLiteral("r-b"), target, {QStringLiteral("r-b")});
        session.updateTarget(target, preview);
        // One node being edited.
        actions->beginEditing(QStringLiteral("p-edit"));
        QPointer<WhiteboardMindmapDebugPageWidget> self(this);
        // The field is looked up one event loop turn after editing began and may still be null, in
        // which case the text is left as it was. The hold is released either way.
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            if (auto *field = self->_views->editingLayer()->field())
                field->setText(QStringLiteral("市场推广与渠道"));
            self->_widget->viewport()->update();
            self->_hold.reset();
        });
    }

    DebugBrightness _brightness;
    CanvasController *_canvas = nullptr;
    InfiniteCanvasController *_view = nullptr;
    InfiniteCanvasWidget *_widget = nullptr;
    MindmapSyncController *_sync = nullptr;
    MindmapCanvasViews *_views = nullptr;
    // Dropped by the last step of arrange, or with the widget if that goes first.
    std::shared_ptr<void> _hold;
};

} // namespace

QWidget *WhiteboardMindmapDebugPage::makePage(const QString &scene) { return new WhiteboardMindmapDebugPageWidget(scene); }

void WhiteboardMindmapDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(sceneRoute);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return makePage(QString()); });
    // The scene parameter goes to the page unchanged, so "dark" after the route gives the dark
    // board.
    Routes::setBuilder(sceneRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return makePage(state.pathParameters.value(QStringLiteral("scene")));
    });
    ScreenshotRegistry::registerComponent(QStringLiteral("whiteboard-mindmap"),
                                          {QStringLiteral("白板思维导图"), 1200, 800,
                                           [](QWidget *) { return makePage(QString()); }});
}

} // namespace zorv
