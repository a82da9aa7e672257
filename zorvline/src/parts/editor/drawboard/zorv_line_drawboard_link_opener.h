#pragma once
// Opens the links of mind-map nodes on drawboards. Links come from stored documents, so
// they follow the mind-map editor's rule: http, https and mailto open at once, any other
// scheme only after the user agrees, an invalid link never.
#include "zorv_draw/mindmap/mindmap_link_opener.h"

#include <memory>

namespace zorv {

class ZorvLineDrawboardLinkOpener : public draw::MindmapLinkOpener {
public:
    // The one instance the drawboard editors share.
    static std::shared_ptr<ZorvLineDrawboardLinkOpener> shared();
    // True when the link was opened; a failure of any kind answers false.
    QCoro::Task<bool> open(QUrl uri) override;
};

} // namespace zorv
