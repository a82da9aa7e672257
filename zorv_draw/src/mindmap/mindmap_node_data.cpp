/*
 * Reads mind-map nodes out of widget elements, writes them back as JSON and assembles them into
 * trees. Reads go through a two-level cache, by element and by data map, under one mutex. Trees
 * are built in two stages: the element list is parsed into a flat board of nodes linked by
 * position, then an assembler walks the board from each root, once over the data children for
 * order and counts and once over the shown children for the nested nodes. Elements that are not
 * readable nodes are left out of the trees.
 */
#include "zorv_draw/mindmap/mindmap_node_data.h"

#include "zorv_draw/elements/widget_elements.h"

#include "../utils/json_access.h"

#include <QDebug>
#include <QMutex>
#include <QSet>

#include <algorithm>

namespace zorv::draw {

QString nameOf(MindmapNodeSide side) {
    switch (side) {
    case MindmapNodeSide::right:
        return QStringLiteral("right");
    case MindmapNodeSide::left:
        return QStringLiteral("left");
    case MindmapNodeSide::center:
        break;
    }
    return QStringLiteral("center");
}

namespace {

// An integer literal: optional sign, then decimal digits or hexadecimal digits after "0x";
// surrounding white space ignored.
std::optional<qint64> parseIntegerLiteral(const std::string &raw) {
    const QString s = QString::fromStdString(raw).trimmed();
    if (s.isEmpty())
        return std::nullopt;
    int i = 0;
    bool negative = false;
    if (s[0] == u'+' || s[0] == u'-') {
        negative = s[0] == u'-';
        ++i;
    }
    int base = 10;
    // At least one character must follow the prefix: a bare "0x" stays in base 10 and is refused
    // at its x.
    if (s.size() - i > 2 && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    const QStringView digits = QStringView(s).mid(i);
    if (digits.isEmpty())
        return std::nullopt;
    // QChar::isDigit also accepts decimal digits of other scripts, hence the ASCII limit. A second
    // sign or an inner blank is refused here too.
    for (QChar c : digits) {
        const bool ok = base == 16 ? (c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f')) : c.isDigit();
        if (!ok || c.unicode() > 0x7F)
            return std::nullopt;
    }
    bool ok = false;
    // A number too large for 64 bits fails here and makes the literal unreadable. Reading it as
    // unsigned admits hexadecimal values that use the top bit.
    const qulonglong magnitude = digits.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    const auto value = static_cast<qint64>(magnitude);
    return negative ? -value : value;
}

// A colour may be stored as a number or as a string holding an integer literal. Other types and
// other strings count as no colour instead of an error, so they do not make the whole node
// unreadable.
std::optional<Argb> parseOptionalIntColor(const Json &map, const char *key) {
    const Json *v = json::member(map, key);
    if (!v)
        return std::nullopt;
    if (v->is_number_integer())
        return json::colorOf(*v);
    if (v->is_string()) {
        // Keeps the low 32 bits: "-1" becomes 0xFFFFFFFF, and "0xFF112233" keeps its value.
        if (const auto parsed = parseIntegerLiteral(v->get_ref<const std::string &>()))
            return static_cast<Argb>(static_cast<quint64>(*parsed) & 0xFFFFFFFFu);
    }
    return std::nullopt;
}

Argb parseIntColor(const Json &map, const char *key, Argb fallback) {
    return parseOptionalIntColor(map, key).value_or(fallback);
}

std::optional<QString> parseOptionalString(const Json &map, const char *key) {
    const Json *v = json::member(map, key);
    if (!v || !v->is_string())
        return std::nullopt;
    const QString trimmed = json::qstring(*v).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Unlike the colour readers, this does not pass over a value of the wrong type but hands it to
// json::typeError. A missing key reads as 0.
qint64 strictInteger(const Json &map, const char *key) {
    const Json *v = json::member(map, key);
    if (!v)
        return 0;
    if (!v->is_number_integer())
        json::typeError(key, "an integer");
    return json::integerOf(*v);
}

Json colorJson(Argb c) { return Json(static_cast<qint64>(c)); }

} // namespace

// A JsonTypeError raised while reading leaves this method with no partial result;
// readMindmapNodeData catches it and treats the element as unreadable.
MindmapNodeData MindmapNodeData::fromWidgetData(const Json &map) {
    MindmapNodeData d;
    d.id = json::string(map, "id", QString());
    d.text = json::string(map, "text", QString());
    d.parentId = json::optString(map, "parentId");
    const std::optional<QString> side = json::optString(map, "side");
    // Any other name, "center" included, leaves the side the struct starts with.
    if (side == QStringLiteral("right"))
        d.side = MindmapNodeSide::right;
    else if (side == QStringLiteral("left"))
        d.side = MindmapNodeSide::left;
    d.isCollapsed = json::boolean(map, "collapsed", false);
    d.collapsedRight = json::boolean(map, "collapsedRight", false);
    d.collapsedLeft = json::boolean(map, "collapsedLeft", false);
    d.isRoot = json::boolean(map, "isRoot", false);
    d.order = strictInteger(map, "order");
    d.color = parseIntColor(map, "color", kMindmapChildColor);
    d.textColor = parseIntColor(map, "textColor", kMindmapChildTextColor);
    // These stay empty when absent, unlike color and textColor, which fall back to the child
    // defaults; a node without its own fill can thus be told from one that has it.
    d.fillColor = parseOptionalIntColor(map, "fillColor");
    d.borderColor = parseOptionalIntColor(map, "borderColor");
    d.fontColor = parseOptionalIntColor(map, "fontColor");
    d.themeId = json::optString(map, "themeId");
    d.todoEnabled = json::boolean(map, "todoEnabled", false);
    d.todoDone = json::boolean(map, "todoDone", false);
    d.linkUrl = parseOptionalString(map, "linkUrl");
    return d;
}

// Empty optionals are left out. The two side flags and the theme are written for a root only, so a
// node that is no longer a root loses them when it is stored.
Json MindmapNodeData::toWidgetData() const {
    // 18 is the number of keys put below when each optional one is present.
    Json j = json::objectWithRoom(18);
    json::put(j, "id", json::text(id));
    json::put(j, "text", json::text(text));
    if (parentId)
        json::put(j, "parentId", json::text(*parentId));
    json::put(j, "side", json::text(nameOf(side)));
    json::put(j, "collapsed", isCollapsed);
    if (isRoot) {
        json::put(j, "collapsedRight", collapsedRight);
        json::put(j, "collapsedLeft", collapsedLeft);
    }
    json::put(j, "isRoot", isRoot);
    json::put(j, "order", order);
    json::put(j, "color", colorJson(color));
    json::put(j, "textColor", colorJson(textColor));
    if (fillColor)
        json::put(j, "fillColor", colorJson(*fillColor));
    if (borderColor)
        json::put(j, "borderColor", colorJson(*borderColor));
    if (fontColor)
        json::put(j, "fontColor", colorJson(*fontColor));
    if (isRoot && themeId)
        json::put(j, "themeId", json::text(*themeId));
    if (todoEnabled)
        json::put(j, "todoEnabled", true);
    if (todoEnabled || todoDone)
        json::put(j, "todoDone", todoDone);
    if (linkUrl && !linkUrl->isEmpty())
        json::put(j, "linkUrl", json::text(*linkUrl));
    return j;
}

// The id is not among the changes applied, so the copy keeps it. A plain field is replaced only
// when its change is set; fields that may themselves be empty go through detail::applyNullable.
MindmapNodeData MindmapNodeData::copyWith(const Changes &c) const {
    MindmapNodeData d = *this;
    if (c.text)
        d.text = *c.text;
    detail::applyNullable(d.parentId, c.parentId);
    if (c.side)
        d.side = *c.side;
    if (c.isCollapsed)
        d.isCollapsed = *c.isCollapsed;
    if (c.collapsedRight)
        d.collapsedRight = *c.collapsedRight;
    if (c.collapsedLeft)
        d.collapsedLeft = *c.collapsedLeft;
    if (c.isRoot)
        d.isRoot = *c.isRoot;
    if (c.order)
        d.order = *c.order;
    if (c.color)
        d.color = *c.color;
    if (c.textColor)
        d.textColor = *c.textColor;
    detail::applyNullable(d.fillColor, c.fillColor);
    detail::applyNullable(d.borderColor, c.borderColor);
    detail::applyNullable(d.fontColor, c.fontColor);
    detail::applyNullable(d.themeId, c.themeId);
    if (c.todoEnabled)
        d.todoEnabled = *c.todoEnabled;
    if (c.todoDone)
        d.todoDone = *c.todoDone;
    detail::applyNullable(d.linkUrl, c.linkUrl);
    return d;
}

namespace {

// Ids whose unreadable map was logged already, so a board notifying many times a second logs
// each damaged element once.
bool firstWarningFor(const QString &id) {
    // The set lives as long as the process, so an id logged once stays silent even if its element
    // is repaired and damaged again. Test and insert share one lock, so two threads cannot both be
    // first.
    static QMutex mutex;
    static QSet<QString> warned;
    QMutexLocker lock(&mutex);
    if (warned.contains(id))
        return false;
    warned.insert(id);
    return true;
}

} // namespace

bool isMindmapNodeElement(const ElementPtr &element) {
    const auto *w = element ? element->as<CanvasWidgetElement>() : nullptr;
    return w && w->widgetType() == kMindmapNodeWidgetType;
}

namespace {

// Reads of unchanged elements come from here: an element's data map is shared between its
// copies and never changes, so its address (checked against a weak reference, so a freed and
// reused address is never mistaken) names one read. Bounded; UI thread only in practice.
struct MindmapReadCache {
    // Found by map: an element copied with the same map misses byElement but is answered here
    // without parsing. The weak reference keeps no deleted data alive.
    struct Entry {
        std::weak_ptr<const Json> map;
        std::optional<MindmapNodeData> data;
    };
    struct ElementEntry {
        std::weak_ptr<const CanvasElement> element;
        // Empty both for elements of another kind and for nodes that could not be read.
        std::optional<MindmapNodeData> data;
    };
    QMutex mutex;
    QHash<const Json *, Entry> entries;
    // In front: by element, which skips the kind test for elements read before.
    QHash<const CanvasElement *, ElementEntry> byElement;
};

MindmapReadCache &mindmapReadCache() {
    static MindmapReadCache cache;
    return cache;
}

// Applies to each table on its own; a full one is cleared whole and filled again by later reads.
constexpr qsizetype kReadCacheLimit = 100000;

} // namespace

// Tries the element table, then the map table, then parses. What the later steps find is
// remembered for the element, so the next call normally ends at the first lookup. An empty result
// means a null element, another kind of element or an unreadable map.
std::optional<MindmapNodeData> readMindmapNodeData(const ElementPtr &element) {
    if (!element)
        return std::nullopt;
    MindmapReadCache &cache = mindmapReadCache();
    {
        QMutexLocker lock(&cache.mutex);
        const auto it = cache.byElement.constFind(element.get());
        if (it != cache.byElement.cend() && it->element.lock() == element)
            return it->data;
    }
    // Takes the mutex itself, and QMutex is not recursive: calling this with the lock still held
    // would deadlock.
    auto remember = [&](const std::optional<MindmapNodeData> &data) {
        QMutexLocker lock(&cache.mutex);
        if (cache.byElement.size() >= kReadCacheLimit)
            cache.byElement.clear();
        cache.byElement.insert(element.get(), {element, data});
    };
    if (!isMindmapNodeElement(element)) {
        remember(std::nullopt);
        return std::nullopt;
    }
    const auto *w = static_cast<const CanvasWidgetElement *>(element.get());
    const std::shared_ptr<const Json> &map = w->fields().widgetData;
    {
        QMutexLocker lock(&cache.mutex);
        const auto it = cache.entries.constFind(map.get());
        if (it != cache.entries.cend() && it->map.lock() == map) {
            // Copied before unlocking, because another thread may then change the table and
            // invalidate the iterator.
            const std::optional<MindmapNodeData> data = it->data;
            lock.unlock();
            remember(data);
            return data;
        }
    }
    std::optional<MindmapNodeData> data;
    // Parsing runs without the lock. After a type error data stays empty and is cached below like
    // a good read, so a damaged map is not parsed again on each call.
    try {
        data = MindmapNodeData::fromWidgetData(*map);
    } catch (const JsonTypeError &error) {
        if (firstWarningFor(element->id()))
            qWarning().noquote() << "mind-map node" << element->id() << "is unreadable and left as stored:" << error.what();
    }
    {
        QMutexLocker lock(&cache.mutex);
        if (cache.entries.size() >= kReadCacheLimit)
            cache.entries.clear();
        cache.entries.insert(map.get(), {map, data});
    }
    remember(data);
    return data;
}

std::shared_ptr<const CanvasWidgetElement> mindmapNodeElementOf(const ElementPtr &element) {
    if (!element)
        return nullptr;
    // Data is only ever read from a widget element of the node type; an element read before
    // is answered without copying its data.
    std::optional<bool> readable;
    {
        MindmapReadCache &cache = mindmapReadCache();
        QMutexLocker lock(&cache.mutex);
        const auto it = cache.byElement.constFind(element.get());
        if (it != cache.byElement.cend() && it->element.lock() == element)
            readable = it->data.has_value();
    }
    // The block above has released its lock by now, which matters because readMindmapNodeData
    // takes the same mutex.
    if (!readable)
        readable = readMindmapNodeData(element).has_value();
    if (!*readable)
        return nullptr;
    // Data is only read from widget elements, so the cast holds; the result shares ownership with
    // the argument.
    return std::static_pointer_cast<const CanvasWidgetElement>(element);
}

// Pre-order: with children a and b under the root and a1 under a, the result is root, a, a1, b.
// The pointers lead into this tree and last only while it is neither changed nor moved.
std::vector<const MindmapTreeNode *> MindmapTree::visibleNodes() const {
    std::vector<const MindmapTreeNode *> out;
    out.reserve(static_cast<size_t>(nodesById.size()));
    std::vector<const MindmapTreeNode *> stack{&root};
    while (!stack.empty()) {
        const MindmapTreeNode *n = stack.back();
        stack.pop_back();
        out.push_back(n);
        // Pushed last to first, so that the first child is popped first.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(&*it);
    }
    return out;
}

// Searches the nested nodes only: an id hidden by a collapsed ancestor gives null even when
// nodesById holds it.
const MindmapTreeNode *MindmapTree::findVisible(const QString &id) const {
    std::vector<const MindmapTreeNode *> stack{&root};
    while (!stack.empty()) {
        const MindmapTreeNode *n = stack.back();
        stack.pop_back();
        if (n->data.id == id)
            return n;
        for (const MindmapTreeNode &c : n->children)
            stack.push_back(&c);
    }
    return nullptr;
}

namespace {

// A node of the flat board. Nodes refer to each other by position, not by pointer, so the list may
// grow while it is read.
struct ParsedMindmapNode {
    MindmapNodeData data;
    Rect rect;
    // The node's data children (sorted by order, ties in list order), or null.
    const std::vector<qsizetype> *children = nullptr;
    // One number per distinct data id, so that walks mark ids without hashing them.
    qsizetype dataIdIndex = 0;
};

// The children pointers in nodes lead into childrenOf. Moving the board leaves those lists in
// place, but a copied board would still point into its source, and growing childrenOf would leave
// the pointers dangling.
struct ParsedBoard {
    std::vector<ParsedMindmapNode> nodes;      // insertion order of first appearance
    std::vector<qsizetype> roots;
    // The children of each data id (by its number), whatever node of that id they are under.
    std::vector<std::vector<qsizetype>> childrenOf;
    qsizetype dataIdCount = 0;
};

// Works in an order that matters: read the elements into nodes, number the data ids, then link
// children to parents. Linking waits until the end because a child may come before its parent in
// the list.
ParsedBoard parseBoard(const QList<ElementPtr> &elements) {
    ParsedBoard b;
    QHash<QString, qsizetype> indexById; // into nodes, by element id
    indexById.reserve(elements.size());
    b.nodes.reserve(static_cast<size_t>(elements.size()));
    // Whether every node's data id is its element id (as the board writes them).
    bool idsMatch = true;
    for (const ElementPtr &e : elements) {
        std::optional<MindmapNodeData> data = readMindmapNodeData(e);
        if (!data)
            continue;
        idsMatch = idsMatch && data->id == e->id();
        const Rect rect = static_cast<const CanvasWidgetElement *>(e.get())->worldRect();
        const auto found = indexById.constFind(e->id());
        // An element id seen again replaces the data and rectangle but keeps its first place in
        // the list.
        if (found != indexById.cend()) {
            ParsedMindmapNode &n = b.nodes[static_cast<size_t>(*found)];
            n.data = std::move(*data);
            n.rect = rect;
        } else {
            indexById.insert(e->id(), static_cast<qsizetype>(b.nodes.size()));
            b.nodes.push_back({std::move(*data), rect});
        }
    }
    // Data ids numbered in order of first appearance; where they are the element ids, the
    // node's own place is that number and the element index answers them.
    QHash<QString, qsizetype> otherDataIds;
    const QHash<QString, qsizetype> &dataIds = idsMatch ? indexById : otherDataIds;
    if (idsMatch) {
        for (size_t i = 0; i < b.nodes.size(); ++i)
            b.nodes[i].dataIdIndex = static_cast<qsizetype>(i);
    } else {
        otherDataIds.reserve(static_cast<qsizetype>(b.nodes.size()));
        for (ParsedMindmapNode &n : b.nodes)
            n.dataIdIndex = otherDataIds.emplace(n.data.id, otherDataIds.size()).value();
    }
    b.dataIdCount = idsMatch ? static_cast<qsizetype>(b.nodes.size()) : otherDataIds.size();
    // A parent id that names no node leaves its children in no tree.
    b.childrenOf.resize(static_cast<size_t>(b.dataIdCount));
    for (size_t i = 0; i < b.nodes.size(); ++i) {
        const MindmapNodeData &d = b.nodes[i].data;
        // The root flag wins over a parent id: such a node starts its own tree and is not listed
        // under the parent. Nodes that only name each other, such as a under b and b under a, are
        // reached from no root and land in no tree.
        if (d.isRoot || !d.parentId) {
            b.roots.push_back(static_cast<qsizetype>(i));
            continue;
        }
        const auto parent = dataIds.constFind(*d.parentId);
        if (parent != dataIds.cend())
            b.childrenOf[static_cast<size_t>(*parent)].push_back(static_cast<qsizetype>(i));
    }
    for (auto &list : b.childrenOf) {
        std::stable_sort(list.begin(), list.end(), [&b](qsizetype x, qsizetype y) {
            return b.nodes[static_cast<size_t>(x)].data.order < b.nodes[static_cast<size_t>(y)].data.order;
        });
    }
    // Done last: the lists have their final size and order here, so the addresses taken stay good.
    for (ParsedMindmapNode &n : b.nodes) {
        const std::vector<qsizetype> &kids = b.childrenOf[static_cast<size_t>(n.dataIdIndex)];
        if (!kids.empty())
            n.children = &kids;
    }
    return b;
}

// The board must outlive the assembler. _visited and _shown are working memory reused from one
// build to the next, so builds on one assembler must not overlap.
class TreeAssembler {
public:
    explicit TreeAssembler(const ParsedBoard &board) : _b(board) {}

    // Without tables, only the visible tree and the node order are filled.
    MindmapTree build(qsizetype rootIndex, bool tables = true) {
        MindmapTree tree;
        // Records collapsed descendants too, while fillChildren adds only shown ones, so nodeOrder
        // can be longer than the visible tree.
        collect(tree, rootIndex, tables);
        const ParsedMindmapNode &root = node(rootIndex);
        tree.root.data = root.data;
        tree.root.rect = root.rect;
        // Reset for each tree, so that marks from an earlier root do not hide nodes in this one.
        _visited.assign(static_cast<size_t>(_b.dataIdCount), false);
        _visited[static_cast<size_t>(root.dataIdIndex)] = true;
        fillChildren(tree.root, rootIndex);
        return tree;
    }

private:
    const ParsedMindmapNode &node(qsizetype i) const { return _b.nodes[static_cast<size_t>(i)]; }
    static const std::vector<qsizetype> &childrenOf(const ParsedMindmapNode &n) {
        static const std::vector<qsizetype> none;
        return n.children ? *n.children : none;
    }

    // Pre-order over every data child; a node met twice (ids repeated across roots) is
    // recorded once.
    void collect(MindmapTree &tree, qsizetype rootIndex, bool tables) {
        std::vector<bool> recorded(static_cast<size_t>(_b.dataIdCount), false);
        // Position and depth of each node still to visit. With an explicit stack, deep data costs
        // no call stack here.
        std::vector<std::pair<qsizetype, int>> stack{{rootIndex, 0}};
        // The nodes in pre-order, each with the number of its children counted; the tree's
        // tables are filled once their size is known.
        std::vector<std::pair<qsizetype, qsizetype>> order;
        bool cut = false;
        while (!stack.empty()) {
            const auto [i, depth] = stack.back();
            stack.pop_back();
            const ParsedMindmapNode &n = node(i);
            if (recorded[static_cast<size_t>(n.dataIdIndex)])
                continue;
            recorded[static_cast<size_t>(n.dataIdIndex)] = true;
            // Below the deepest level a map may have (only damaged or hostile documents reach
            // it), nodes belong to no tree, so every walk over a tree stays bounded.
            const bool last = depth >= MindmapTreeBuilder::kMaxDepth;
            static const std::vector<qsizetype> none;
            const std::vector<qsizetype> &kids = last ? none : childrenOf(n);
            // A node at kMaxDepth is itself kept but recorded with no children; the map counts as
            // cut only if that node had some.
            cut = cut || (last && !childrenOf(n).empty());
            order.emplace_back(i, static_cast<qsizetype>(kids.size()));
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                stack.push_back({*it, depth + 1});
        }
        const auto size = static_cast<qsizetype>(order.size());
        tree.nodeOrder.reserve(size);
        if (tables) {
            tree.nodesById.reserve(size);
            tree.childCountById.reserve(size);
        }
        for (const auto &[i, kidCount] : order) {
            const MindmapNodeData &d = node(i).data;
            tree.nodeOrder.append(d.id);
            if (!tables)
                continue;
            tree.nodesById.insert(d.id, d);
            // Direct children, shown or not; the merge points of collapsed nodes rely on this.
            tree.childCountById.insert(d.id, static_cast<int>(kidCount));
            // Only flagged roots get side counts. Children on the left, right and left give left 2
            // and right 1.
            if (d.isRoot) {
                MindmapSideCounts counts;
                const std::vector<qsizetype> &kids = childrenOf(node(i));
                for (qsizetype k = 0; k < kidCount; ++k)
                    (isLeftSide(node(kids[static_cast<size_t>(k)]).data.side) ? counts.left : counts.right)++;
                tree.sideCountsById.insert(d.id, counts);
            }
        }
        // Testing cut first keeps maps within the limit out of the warned set. The prefix sets
        // this key apart from the plain element ids that readMindmapNodeData puts there.
        if (cut && firstWarningFor(QStringLiteral("depth:") + node(rootIndex).data.id))
            qWarning().noquote() << "mind map" << node(rootIndex).data.id << "is deeper than"
                                 << MindmapTreeBuilder::kMaxDepth << "levels; the nodes below are left out";
    }

    // Adds the shown children of n, then recurses into each. The depth limit matches the one in
    // collect and bounds the recursion.
    void fillChildren(MindmapTreeNode &n, qsizetype index) {
        const MindmapNodeData &d = n.data;
        if (n.depth >= MindmapTreeBuilder::kMaxDepth)
            return;
        // This node's shown children go on the shared stack, above those of its ancestors.
        const size_t start = _shown.size();
        for (qsizetype k : childrenOf(node(index))) {
            const ParsedMindmapNode &c = node(k);
            // A flagged root hides children by side through its two flags, and its isCollapsed is
            // not consulted; for other nodes isCollapsed hides them together.
            const bool shown =
                d.isRoot ? (isLeftSide(c.data.side) ? !d.collapsedLeft : !d.collapsedRight) : !d.isCollapsed;
            if (shown && !_visited[static_cast<size_t>(c.dataIdIndex)])
                _shown.push_back(k);
        }
        const size_t count = _shown.size() - start;
        n.children.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const ParsedMindmapNode &p = node(_shown[start + i]);
            _visited[static_cast<size_t>(p.dataIdIndex)] = true;
            MindmapTreeNode child;
            child.data = p.data;
            child.rect = p.rect;
            child.depth = n.depth + 1;
            // Sibling numbers count shown children only, and for a root they run across both
            // sides.
            child.siblingIndex = static_cast<int>(i);
            child.siblingCount = static_cast<int>(count);
            // A child of the tree's root starts a branch and deeper nodes inherit its number: what
            // lies under the third shown child has branchIndex 2.
            child.branchIndex = n.depth == 0 ? static_cast<int>(i) : n.branchIndex;
            n.children.push_back(std::move(child));
        }
        // A separate loop, because the references passed down point into n.children, which must
        // have stopped growing. Positions are read from _shown by index, since deeper calls push
        // onto it and may move its storage.
        for (size_t i = 0; i < count; ++i)
            fillChildren(n.children[i], _shown[start + i]);
        // Drops this node's entries, so the caller finds its own on top again.
        _shown.resize(start);
    }

    const ParsedBoard &_b;
    std::vector<bool> _visited;
    std::vector<qsizetype> _shown;
};

} // namespace

namespace {
std::vector<MindmapTree> buildTrees(const QList<ElementPtr> &elements, bool tables) {
    // The board lives only during this call. The trees hold copies of the node data, so they stay
    // valid afterwards; they come in the order of their roots on the board.
    const ParsedBoard board = parseBoard(elements);
    TreeAssembler assembler(board);
    std::vector<MindmapTree> trees;
    trees.reserve(board.roots.size());
    for (qsizetype r : board.roots)
        trees.push_back(assembler.build(r, tables));
    return trees;
}
} // namespace

std::vector<MindmapTree> MindmapTreeBuilder::buildAll(const QList<ElementPtr> &elements) {
    return buildTrees(elements, true);
}

// Leaves nodesById, childCountById and sideCountsById empty, which saves another copy of each
// node's data. Callers that need counts or hidden nodes must use buildAll.
std::vector<MindmapTree> MindmapTreeBuilder::buildAllForLayout(const QList<ElementPtr> &elements) {
    return buildTrees(elements, false);
}

// Builds the trees of the whole board and moves out the first whose root has this data id. The id
// of a node inside a tree is not matched and gives nothing.
std::optional<MindmapTree> MindmapTreeBuilder::build(const QList<ElementPtr> &elements, const QString &rootId) {
    for (MindmapTree &t : buildAll(elements)) {
        if (t.root.data.id == rootId)
            return std::move(t);
    }
    return std::nullopt;
}

} // namespace zorv::draw
