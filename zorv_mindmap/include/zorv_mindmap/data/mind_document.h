#pragma once
// The content of a mind-map note: a flat list of node records, each naming its
// parent by uuid, and the runtime tree built from them. The stored JSON has
// exactly "primaryRootId" and "nodes".
#include "zorv_mindmap/data/mind_node_info.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::mindmap {

class MindNode;
class MindStyle;
using MindNodePtr = std::shared_ptr<MindNode>;

class MindDocument {
public:
    MindDocument(std::optional<QString> docId = std::nullopt, std::optional<QString> noteId = std::nullopt);
    MindDocument(const MindDocument &) = default;
    MindDocument &operator=(const MindDocument &) = default;
    ~MindDocument();

    // A new map: one record whose content is the title, its uuid the primary root.
    static std::shared_ptr<MindDocument> createNew(const QString &title);

    std::optional<QString> docId;
    std::optional<QString> noteId;
    std::optional<QString> primaryRootId;
    // Every record, parents before their children.
    std::vector<MindNodeInfoPtr> nodes;
    // Read when present, never written: the editor keeps them in the configuration store.
    std::optional<double> xScrollOffset;
    std::optional<double> yScrollOffset;
    // The sizing and colour style; the shared MindLevelStyle unless a view gives another.
    const MindStyle *style;
    double verticalSpacing = 20;
    double horizontalSpacing = 50;
    // The runtime tree, in the order of `nodes`; empty until loadRoots.
    std::vector<MindNodePtr> roots;
    // Records that loadRoots could not reach from a root (missing parent, a cycle):
    // kept out of the tree and written back unchanged after it.
    std::vector<MindNodeInfoPtr> detachedInfos;

    // Reads a document map; a value of the wrong kind throws MindJsonTypeError.
    static std::shared_ptr<MindDocument> fromJson(const Json &map);
    // Reads stored content text (faster than parsing into Json first). Text that is
    // no JSON, or values of the wrong kind, throw MindJsonTypeError.
    static std::shared_ptr<MindDocument> fromJsonText(std::string_view text);
    // {"primaryRootId", "nodes"}.
    Json toJson() const;
    // The same as compact JSON text.
    std::string toJsonText() const;

    // Builds `roots` from `nodes`: each record under the record of its parent id
    // wherever that stands in the list, children in list order; records no root
    // reaches go to `detachedInfos`.
    void loadRoots();
};

} // namespace zorv::mindmap
