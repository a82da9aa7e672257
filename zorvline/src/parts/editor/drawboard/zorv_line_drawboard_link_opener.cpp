/*
 * Passes a link, fully percent-encoded, to the mind-map editor's opener along with the active
 * window, and reduces the outcome to true or false.
 */
#include "parts/editor/drawboard/zorv_line_drawboard_link_opener.h"

#include "zorv_mindmap/widgets/mind_link_opener.h"

#include <QApplication>
#include <QWidget>

namespace zorv {

std::shared_ptr<ZorvLineDrawboardLinkOpener> ZorvLineDrawboardLinkOpener::shared() {
    static const auto instance = std::make_shared<ZorvLineDrawboardLinkOpener>();
    return instance;
}

QCoro::Task<bool> ZorvLineDrawboardLinkOpener::open(QUrl uri) {
    try {
        const QString text = uri.toString(QUrl::FullyEncoded);
        // Any result other than opened gives false.
        co_return mindmap::MindLinkOpener::open(text, QApplication::activeWindow()) ==
            mindmap::MindLinkOpener::Result::opened;
    } catch (...) {
        co_return false;
    }
}

} // namespace zorv
