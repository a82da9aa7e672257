#pragma once
// How node links leave the app: one process-wide opener, installed by the host. The opener
// answers true when the link was opened.
#include <QCoro/QCoroTask>
#include <QUrl>

#include <memory>

namespace zorv::draw {

class MindmapLinkOpener {
public:
    virtual ~MindmapLinkOpener() = default;
    virtual QCoro::Task<bool> open(QUrl uri) = 0;
};

class MindmapLinkOpenerHolder {
public:
    // Until a host installs one, an opener that opens nothing and answers false.
    static std::shared_ptr<MindmapLinkOpener> current();
    static void setCurrent(std::shared_ptr<MindmapLinkOpener> opener);
};

} // namespace zorv::draw
