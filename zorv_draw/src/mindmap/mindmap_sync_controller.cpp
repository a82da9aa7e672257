/*
 * Keeps the mind maps on a canvas in their computed layout. A change signal from the canvas or the
 * drag session leads to onCanvasChanged, which moves dragged nodes along with the drag or queues a
 * relayout once no drag is active. The need for one is judged first by a text signature of the
 * nodes, then by comparing their elements with the last set found in place, and last by a full
 * layout check. _isApplying is set while the controller writes to the canvas, so signals raised by
 * its own updates are ignored.
 */
#include "zorv_draw/mindmap/mindmap_sync_controller.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/mindmap/mindmap_actions.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

namespace zorv::draw {

namespace {

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
// Seventeen significant digits tell any two finite doubles apart, so even the smallest move of a
// root alters the signature.
QString exactNumber(double v) { return QString::number(v, 'g', 17); }

// Clears the flag when the scope ends, also when a step throws.
class ApplyingScope {
public:
    // Scopes must not be nested on one flag: the destructor writes false, not the earlier value,
    // so an inner scope would end the protection of the outer one.
    explicit ApplyingScope(bool &flag) : _flag(flag) { _flag = true; }
    ~ApplyingScope() { _flag = false; }

private:
    bool &_flag;
};

// The first widget element of each id on the board, for one pass.
class WidgetIndex {
public:
    explicit WidgetIndex(const CanvasController &canvas) {
        const QList<ElementPtr> &elements = canvas.state().elements;
        _first.reserve(elements.size());
        for (const ElementPtr &e : elements) {
            if (!_first.contains(e->id()))
                _first.insert(e->id(), e);
        }
    }
    std::shared_ptr<const CanvasWidgetElement> operator()(const QString &id) const {
        return mindmapNodeElementOf(_first.value(id));
    }

private:
    QHash<QString, ElementPtr> _first;
};

} // namespace

MindmapSyncController::MindmapSyncController(CanvasController *canvas, QObject *parent)
    : QObject(parent), _canvas(canvas), _actions(MindmapActions::attach(canvas)) {
    if (!_canvas || !_actions)
        return;
    connect(_canvas, &CanvasController::changed, this, &MindmapSyncController::onCanvasChanged);
    connect(&_actions->dragSession(), &MindmapDragSession::changed, this, &MindmapSyncController::onCanvasChanged);
}

MindmapSyncController::~MindmapSyncController() { dispose(); }

// The flag turns a second call, such as the one from the destructor, into a no-op and also stops a
// relayout already queued on the event loop. The session is disconnected first, while _actions can
// still reach it.
void MindmapSyncController::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    if (_actions)
        disconnect(&_actions->dragSession(), nullptr, this, nullptr);
    if (_canvas) {
        disconnect(_canvas, nullptr, this, nullptr);
        MindmapActions::detach(_canvas);
    }
    _actions.clear();
}

bool MindmapSyncController::dragActive() const { return _actions && _actions->dragSession().isActive(); }

namespace {

// One element's part of the signature; empty for elements that are no node.
QString signaturePartOf(const ElementPtr &e) {
    if (!isMindmapNodeElement(e))
        return QString();
    const std::optional<MindmapNodeData> d = readMindmapNodeData(e);
    if (!d)
        return e->id() + QStringLiteral(":unreadable");
    // Only a root contributes its centre. Moving a child leaves the signature alone and is noticed
    // by the element comparison in needsRelayout.
    QString centre = QStringLiteral(":");
    if (d->isRoot) {
        const QPointF c = static_cast<const CanvasWidgetElement *>(e.get())->worldRect().center();
        centre = exactNumber(c.x()) + u':' + exactNumber(c.y());
    }
    return QStringList{e->id(), d->id, d->text, d->parentId.value_or(QString()), nameOf(d->side), boolText(d->isRoot),
                       boolText(d->isCollapsed), boolText(d->collapsedLeft), boolText(d->collapsedRight),
                       QString::number(d->order), centre}
        .join(u':');
}

// Parts of elements seen before, by element (elements never change; a weak reference tells a
// reused address from the element it was).
struct SignatureParts {
    struct Entry {
        std::weak_ptr<const CanvasElement> element;
        QString part;
    };
    QHash<const CanvasElement *, Entry> entries;
};

SignatureParts &signatureParts() {
    static SignatureParts parts;
    return parts;
}

} // namespace

QString MindmapSyncController::layoutSignature(const CanvasController &canvas) {
    SignatureParts &cache = signatureParts();
    const QList<ElementPtr> &elements = canvas.state().elements;
    // Entries of dropped elements stay behind, so the size is bounded: with 500 elements the cache
    // is emptied once it holds more than 12000 entries. This has to come before the fill loop,
    // because the later lookups are dereferenced without a test.
    if (cache.entries.size() > 4 * elements.size() + 10000)
        cache.entries.clear();
    for (const ElementPtr &e : elements) {
        const auto it = cache.entries.constFind(e.get());
        if (it == cache.entries.cend() || it->element.lock() != e)
            cache.entries.insert(e.get(), {e, signaturePartOf(e)});
    }
    // Sorted as pointers into the cache, which no insert changes any more, and joined once.
    std::vector<const QString *> parts;
    parts.reserve(static_cast<size_t>(elements.size()));
    qsizetype length = 0;
    for (const ElementPtr &e : elements) {
        const QString &part = cache.entries.constFind(e.get())->part;
        if (!part.isEmpty()) {
            parts.push_back(&part);
            length += part.size() + 1;
        }
    }
    // Sorting makes the signature independent of the order of the elements on the board.
    std::sort(parts.begin(), parts.end(), [](const QString *a, const QString *b) { return *a < *b; });
    QString out;
    out.reserve(length);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += u'|';
        out += *parts[i];
    }
    return out;
}

// Lays out the trees without writing anything and compares the result with the board: a node with
// a rectangle must be visible at exactly that place, and a node the layout left out must be
// hidden. Ids without a widget are skipped.
bool MindmapSyncController::hasLayoutMismatch(const CanvasController &canvas) {
    const WidgetIndex widgetById(canvas);
    for (const MindmapTree &tree : MindmapTreeBuilder::buildAllForLayout(canvas.state().elements)) {
        const MindmapLayoutResult layout = MindmapLayoutEngine::layout(tree);
        for (const auto &[id, rect] : layout.rects) {
            const auto w = widgetById(id);
            if (w && (w->worldRect() != rect || !w->visible()))
                return true;
        }
        for (const QString &id : tree.nodeOrder) {
            if (layout.contains(id))
                continue;
            const auto w = widgetById(id);
            if (w && w->visible())
                return true;
        }
    }
    return false;
}

void MindmapSyncController::onCanvasChanged() {
    if (_isApplying || _disposed || !_canvas)
        return;
    // A listener's exception may not pass through the event loop: report it and go on.
    try {
        pinDraggedNodes();
        scheduleRelayoutIfNeeded();
    } catch (const std::exception &error) {
        qWarning().noquote() << "mind-map sync failed:" << error.what();
    }
}

namespace {

// Whether two node elements give every layout the same input.
bool sameLayoutInput(const ElementPtr &a, const ElementPtr &b) {
    if (a == b)
        return true;
    // The signature leaves out visibility and the place of a child, so both are compared here.
    if (a->id() != b->id() || a->visible() != b->visible() || a->bounds() != b->bounds())
        return false;
    const std::optional<MindmapNodeData> x = readMindmapNodeData(a);
    const std::optional<MindmapNodeData> y = readMindmapNodeData(b);
    if (!x || !y)
        return x.has_value() == y.has_value();
    return x->id == y->id && x->text == y->text && x->parentId == y->parentId && x->side == y->side &&
           x->isRoot == y->isRoot && x->isCollapsed == y->isCollapsed && x->collapsedLeft == y->collapsedLeft &&
           x->collapsedRight == y->collapsedRight && x->order == y->order;
}

QList<ElementPtr> nodeElementsOf(const CanvasController &canvas) {
    QList<ElementPtr> out;
    for (const ElementPtr &e : canvas.state().elements) {
        if (isMindmapNodeElement(e))
            out.append(e);
    }
    return out;
}

} // namespace

// Records state as well as answering. The first call adopts the current signature, so only a
// mismatch can ask for a layout then. With an unchanged signature the nodes are compared pairwise
// with _laidOutNodes, and the costly layout check runs only if they differ. A changed signature
// skips all that and returns true.
bool MindmapSyncController::needsRelayout() {
    const QString current = layoutSignature(*_canvas);
    if (!_layoutSignature)
        _layoutSignature = current;
    bool mismatch = false;
    if (current == *_layoutSignature) {
        const QList<ElementPtr> nodes = nodeElementsOf(*_canvas);
        bool same = !_laidOutNodes.isEmpty() && nodes.size() == _laidOutNodes.size();
        for (qsizetype i = 0; same && i < nodes.size(); ++i)
            same = sameLayoutInput(nodes[i], _laidOutNodes[i]);
        if (!same) {
            mismatch = hasLayoutMismatch(*_canvas);
            // Nodes are remembered only once they are found in place; an empty list makes the next
            // call check again.
            _laidOutNodes = mismatch ? QList<ElementPtr>() : nodes;
        }
    }
    if (current == *_layoutSignature && !mismatch)
        return false;
    _layoutSignature = current;
    _laidOutNodes.clear();
    return true;
}

void MindmapSyncController::scheduleRelayoutIfNeeded() {
    if (dragActive())
        return;
    // Asked even while a relayout is pending, so that the stored signature follows the latest
    // change. The flag below merges a burst of changes into one timer.
    if (!needsRelayout())
        return;
    if (_relayoutScheduled)
        return;
    _relayoutScheduled = true;
    QTimer::singleShot(0, this, [this] {
        _relayoutScheduled = false;
        // Things may have changed since the timer was set. A run dropped because of a drag is not
        // lost: _laidOutNodes was cleared, so the next check compares the real layout although the
        // signature is already stored.
        if (_isApplying || dragActive() || _disposed || !_canvas)
            return;
        try {
            relayoutAllMindmaps();
            // Taken anew because signals from the relayout's own updates were ignored and did not
            // reach needsRelayout.
            _layoutSignature = layoutSignature(*_canvas);
            Q_EMIT relayoutApplied();
        } catch (const std::exception &error) {
            qWarning().noquote() << "mind-map relayout failed:" << error.what();
        }
    });
}

void MindmapSyncController::relayoutAllMindmaps() {
    if (!_canvas)
        return;
    const std::vector<MindmapTree> trees = MindmapTreeBuilder::buildAll(_canvas->state().elements);
    if (trees.empty())
        return;
    ApplyingScope applying(_isApplying);
    for (const MindmapTree &tree : trees) {
        // Updates replace elements: the index is taken per map, and an element is replaced once.
        const WidgetIndex widgetById(*_canvas);
        // The root's centre as it is now (an earlier map's update does not move it).
        const MindmapLayoutResult layout = MindmapLayoutEngine::layout(tree);
        for (const auto &[id, rect] : layout.rects) {
            const auto w = widgetById(id);
            if (w && (w->worldRect() != rect || !w->visible()))
                _canvas->applyElementUpdated(id, w->copyWith({.worldRect = rect, .visible = true}));
        }
        for (const QString &id : tree.nodeOrder) {
            if (layout.contains(id))
                continue;
            const auto w = widgetById(id);
            if (w && w->visible())
                _canvas->applyElementUpdated(id, w->copyWith({.visible = false}));
        }
    }
}

// Places each moving node at its origin plus the whole drag offset, not relative to its present
// place, so repeated calls do not add up. With a start of (100, 100), a current point of (130, 90)
// and an origin of (200, 50), the node is centred at (230, 40). Its size is kept, and a node
// without an origin or widget is skipped.
void MindmapSyncController::pinDraggedNodes() {
    if (!dragActive())
        return;
    const MindmapDragSession &session = _actions->dragSession();
    const QPointF offset = session.currentWorld() - session.startWorld();
    const QStringList moving = session.movingNodeIds();
    if (moving.isEmpty())
        return;
    ApplyingScope applying(_isApplying);
    const WidgetIndex widgetById(*_canvas);
    for (const QString &id : moving) {
        const std::optional<QPointF> origin = session.originOf(id);
        const auto w = widgetById(id);
        if (!origin || !w)
            continue;
        const Rect rect = Rect::fromCenter(*origin + offset, w->worldRect().width(), w->worldRect().height());
        if (rect != w->worldRect())
            _canvas->applyElementUpdated(id, w->copyWith({.worldRect = rect}));
    }
}

} // namespace zorv::draw
