/*
 * Holds one process-wide link opener in a static, starting with a do-nothing one whose open()
 * yields false.
 */
#include "zorv_draw/mindmap/mindmap_link_opener.h"

namespace zorv::draw {

namespace {

class NoopLinkOpener final : public MindmapLinkOpener {
public:
    QCoro::Task<bool> open(QUrl) override { co_return false; }
};

std::shared_ptr<MindmapLinkOpener> &currentLinkOpener() {
    static std::shared_ptr<MindmapLinkOpener> opener = std::make_shared<NoopLinkOpener>();
    return opener;
}

} // namespace

std::shared_ptr<MindmapLinkOpener> MindmapLinkOpenerHolder::current() { return currentLinkOpener(); }

// A null opener puts the do-nothing one back, so current() does not return null.
void MindmapLinkOpenerHolder::setCurrent(std::shared_ptr<MindmapLinkOpener> opener) {
    currentLinkOpener() = opener ? std::move(opener) : std::make_shared<NoopLinkOpener>();
}

} // namespace zorv::draw
