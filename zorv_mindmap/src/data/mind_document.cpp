/*
 * Reads and writes a mind map as a flat list of node records and builds the node trees from it.
 * Both JSON inputs, a parsed value and raw text, go through one reader template, so they accept
 * and reject the same documents. Reading only fills the records; loadRoots has to run afterwards
 * to link them by parent id into roots, and it sets aside what no root reaches.
 */
#include "zorv_mindmap/data/mind_document.h"

#include "data/mind_json.h"
#include "zorv_mindmap/data/mind_node.h"
#include "zorv_mindmap/style/mind_style.h"

#include "zorv_editor/file_utils.h"
#include "zorvline_shared/outside_simdjson.h"

#include <QHash>
#include <QSet>

namespace zorv::mindmap {

MindDocument::MindDocument(std::optional<QString> docId, std::optional<QString> noteId)
    : docId(std::move(docId)), noteId(std::move(noteId)), style(&MindLevelStyle::instance()) {}

MindDocument::~MindDocument() = default;

std::shared_ptr<MindDocument> MindDocument::createNew(const QString &title) {
    auto info = std::make_shared<MindNodeInfo>();
    info->content = title;
    auto document = std::make_shared<MindDocument>();
    // The uuid is copied before the record is moved into the list, since info is null after that.
    document->primaryRootId = info->uuid;
    document->nodes.push_back(std::move(info));
    return document;
}

namespace {

template <typename V>
std::shared_ptr<MindDocument> readMindDocument(const V &map) {
    using namespace detail;
    if (!map.isObject())
        throw MindJsonTypeError("mind map JSON: the document must be an object");
    auto document = std::make_shared<MindDocument>(readMindString(map.at("docId"), "docId"),
                                                   readMindString(map.at("noteId"), "noteId"));
    document->primaryRootId = readMindString(map.at("primaryRootId"), "primaryRootId");
    const V nodes = map.at("nodes");
    if (!nodes.isArray())
        throw MindJsonTypeError("mind map JSON: \"nodes\" must be a list");
    document->nodes.reserve(nodes.size());
    nodes.forEachItem([&](const V &item) { document->nodes.push_back(readMindNodeInfo(item)); });
    document->xScrollOffset = readMindReal(map.at("xScrollOffset"), "xScrollOffset");
    document->yScrollOffset = readMindReal(map.at("yScrollOffset"), "yScrollOffset");
    return document;
}

} // namespace

std::shared_ptr<MindDocument> MindDocument::fromJson(const Json &map) {
    return readMindDocument(detail::MindLibraryView(map));
}

std::shared_ptr<MindDocument> MindDocument::fromJsonText(std::string_view text) {
    // The parser owns the memory that the parsed elements point into, so it has to outlive root
    // and the view made from it.
    OutsideJsonParser parser;
    simdjson::dom::element root;
    if (const auto error = parser.parse(text).get(root); error != simdjson::SUCCESS)
        throw MindJsonTypeError(std::string("mind map JSON: not JSON text (") + simdjson::error_message(error) + ")");
    return readMindDocument(detail::MindSimdView(root));
}

// Writes only the primary root id and the nodes; the document ids and scroll offsets that the
// reader accepts are left out.
Json MindDocument::toJson() const {
    Json out = Json::object();
    out["primaryRootId"] = primaryRootId ? Json(*primaryRootId) : Json(nullptr);
    Json list = Json::array();
    for (const auto &info : nodes)
        list.push_back(info->toJson());
    out["nodes"] = std::move(list);
    return out;
}

std::string MindDocument::toJsonText() const {
    std::string out;
    // The reserved size is only an estimate that saves reallocations; longer text still fits.
    out.reserve(64 + nodes.size() * 560);
    out += "{\"primaryRootId\":";
    if (primaryRootId)
        detail::appendMindString(out, *primaryRootId);
    else
        out += "null";
    out += ",\"nodes\":[";
    bool first = true;
    for (const auto &info : nodes) {
        if (!first)
            out += ',';
        first = false;
        info->appendJson(out);
    }
    out += "]}";
    return out;
}

// Works by list position rather than by uuid, since uuids may repeat: find each record's parent,
// link the children, give repeated uuids new values, then walk down from the roots. It can be
// called again, as it starts with empty results, but it may change uuids and parent ids in the
// records themselves.
void MindDocument::loadRoots() {
    roots.clear();
    detachedInfos.clear();
    const qsizetype count = qsizetype(nodes.size());
    std::vector<MindNodePtr> made(size_t(count), nullptr);
    // The markers are negative, so that any value from 0 up is the position of a parent.
    constexpr qsizetype kRoot = -1;
    constexpr qsizetype kPending = -2;
    constexpr qsizetype kNone = -3;
    std::vector<qsizetype> parentOf(size_t(count), kNone);
    // The last record of each uuid seen so far: a child finds the nearest earlier
    // record of its parent's uuid, as a single pass in list order would.
    QHash<QString, qsizetype> latest;
    latest.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const MindNodeInfoPtr &info = nodes[size_t(i)];
        made[size_t(i)] = MindNode::create(info);
        if (!info->parentId) {
            parentOf[size_t(i)] = kRoot;
        } else {
            // The lookup comes before the record enters the map, so a record can't find itself.
            // For A, B under A, a second A, then C under A, B gets parent 0 and C gets parent 2.
            const auto it = latest.constFind(*info->parentId);
            parentOf[size_t(i)] = it != latest.cend() ? *it : kPending;
        }
        latest.insert(info->uuid, i);
    }
    // A record listed before its parent goes under the parent's last record.
    for (qsizetype i = 0; i < count; ++i) {
        if (parentOf[size_t(i)] != kPending)
            continue;
        const auto it = latest.constFind(*nodes[size_t(i)]->parentId);
        // A record that names itself as parent, or a parent that doesn't exist, is left without
        // one and ends up among the detached records.
        parentOf[size_t(i)] = it != latest.cend() && *it != i ? *it : kNone;
    }
    // Going through the list in order keeps siblings in the order of their records.
    for (qsizetype i = 0; i < count; ++i)
        if (parentOf[size_t(i)] >= 0)
            made[size_t(parentOf[size_t(i)])]->children.push_back(made[size_t(i)]);

    // A uuid held by several records (a damaged or merged map) stays with the first; each
    // later one gets a new uuid, which the records attached to it now name. The next load
    // then attaches every record where this one did, whatever order a save writes.
    QSet<QString> seen;
    seen.reserve(count);
    std::vector<char> renamed(size_t(count), 0);
    for (qsizetype i = 0; i < count; ++i) {
        MindNodeInfo &info = *nodes[size_t(i)];
        if (!seen.contains(info.uuid)) {
            seen.insert(info.uuid);
            continue;
        }
        // Renaming has to wait until the links are made, because they were found through the old
        // uuids. In the example above, the second A gets a new uuid and the next loop writes it
        // into C.
        info.uuid = editor::UuidUtils::v1();
        renamed[size_t(i)] = 1;
    }
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype parent = parentOf[size_t(i)];
        if (parent >= 0 && renamed[size_t(parent)])
            nodes[size_t(i)]->parentId = nodes[size_t(parent)]->uuid;
    }

    // Only what a root reaches joins the tree; cycles and orphans stay aside.
    std::vector<char> reached(size_t(count), 0);
    QHash<const MindNode *, qsizetype> positionOf;
    positionOf.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        positionOf.insert(made[size_t(i)].get(), i);
    // An explicit stack in place of recursion keeps very deep maps from using up the call stack.
    // Parent and depth are set before a child is pushed, so they are ready when its own children
    // are handled.
    std::vector<MindNode *> stack;
    for (qsizetype i = 0; i < count; ++i) {
        if (parentOf[size_t(i)] != kRoot)
            continue;
        const MindNodePtr &root = made[size_t(i)];
        root->depth = 0;
        reached[size_t(i)] = 1;
        roots.push_back(root);
        stack.push_back(root.get());
        while (!stack.empty()) {
            MindNode *node = stack.back();
            stack.pop_back();
            const MindNodePtr self = node->shared_from_this();
            for (const MindNodePtr &child : node->children) {
                child->setParent(self);
                child->depth = node->depth + 1;
                reached[size_t(positionOf.value(child.get()))] = 1;
                stack.push_back(child.get());
            }
        }
    }
    for (qsizetype i = 0; i < count; ++i) {
        if (reached[size_t(i)])
            continue;
        detachedInfos.push_back(nodes[size_t(i)]);
        // Nodes in a cycle own each other through their child lists, and clearing these lets them
        // be freed. The records themselves are kept in detachedInfos.
        made[size_t(i)]->children.clear();
    }
}

} // namespace zorv::mindmap
