#pragma once
// The process-wide keeper of mind-map view state (scroll offsets) handed to every note
// editor. Until view state is stored it keeps nothing: reads leave the document as it
// is and writes are dropped.
#include "zorv_mindmap/controller/mind_map_state_holder.h"

#include <memory>

namespace zorv {

class StoredMindMapStateHolder : public mindmap::MindMapStateHolder {
public:
    static std::shared_ptr<StoredMindMapStateHolder> instance();
    QCoro::Task<> readState(std::shared_ptr<mindmap::MindDocument> document) override;
    QCoro::Task<> writeState(std::shared_ptr<mindmap::MindDocument> document) override;
};

} // namespace zorv
