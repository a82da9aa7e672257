#pragma once
// The process-wide keeper of mind-map view state handed to every note editor: the
// scroll offsets of each document in the configuration store, under
// "mindmap.state.<docId>.<noteId>.xOffset" and ".yOffset" (an id that is none
// is written as null), so that a map opened again scrolls back to where it was.
#include "zorv_mindmap/controller/mind_map_state_holder.h"

#include <QString>

#include <memory>
#include <optional>

namespace zorv {

class StoredMindMapStateHolder : public mindmap::MindMapStateHolder {
public:
    static std::shared_ptr<StoredMindMapStateHolder> instance();
    // Present stored offsets replace the document's; absent ones leave them.
    QCoro::Task<> readState(std::shared_ptr<mindmap::MindDocument> document) override;
    // Writes both offsets (each may be none).
    QCoro::Task<> writeState(std::shared_ptr<mindmap::MindDocument> document) override;

    static QString stateKey(const std::optional<QString> &docId, const std::optional<QString> &noteId,
                            const QString &suffix);
};

} // namespace zorv
