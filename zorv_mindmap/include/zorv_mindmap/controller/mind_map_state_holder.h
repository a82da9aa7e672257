#pragma once
// The host's store of per-map view state (the scroll offsets), which the App
// implements over its configuration store.
#include <QCoro/QCoroTask>

#include <memory>

namespace zorv::mindmap {

class MindDocument;

class MindMapStateHolder {
public:
    virtual ~MindMapStateHolder();
    // Copies stored values into the document's scroll offsets.
    virtual QCoro::Task<> readState(std::shared_ptr<MindDocument> document) = 0;
    // Stores the document's current scroll offsets.
    virtual QCoro::Task<> writeState(std::shared_ptr<MindDocument> document) = 0;
};

} // namespace zorv::mindmap
