/*
 * Offers one shared holder for mind-map view state whose read and write complete without touching
 * the document, logging a message on the first call of either.
 */
#include "widgets/editor/mindmap/stored_mind_map_state_holder.h"

#include "zorvline_shared/log_util.h"

namespace zorv {

namespace {
void storedMindMapStateSlot() {
    static bool logged = false;
    if (!logged) {
        logged = true;
        LogUtil::print(QStringLiteral("[StoredMindMapStateHolder] mind-map view state is not stored yet"));
    }
}
} // namespace

std::shared_ptr<StoredMindMapStateHolder> StoredMindMapStateHolder::instance() {
    // Created on the first call and shared by later ones.
    static const auto holder = std::make_shared<StoredMindMapStateHolder>();
    return holder;
}

QCoro::Task<> StoredMindMapStateHolder::readState(std::shared_ptr<mindmap::MindDocument>) {
    storedMindMapStateSlot();
    co_return;
}

QCoro::Task<> StoredMindMapStateHolder::writeState(std::shared_ptr<mindmap::MindDocument>) {
    storedMindMapStateSlot();
    co_return;
}

} // namespace zorv
