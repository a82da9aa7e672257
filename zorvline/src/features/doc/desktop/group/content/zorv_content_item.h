#pragma once
// What one tab of the content area carries: the page, its display title, the
// pane it was asked for, a search hit to jump to, and the builder of its editor.
#include "features/doc/desktop/group/content/open_position.h"
#include "features/doc/desktop/group/tree/search/doc_search_helper.h"
#include "zorvline_client/records/doc_records.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zorv {

namespace ui {
struct TabItem;
}

// "OpenPosition.left" / "OpenPosition.right".
QString openPositionText(OpenPosition position);

struct ZorvContentItem {
    QString id;
    QString title;
    ZorvDocNode data;
    std::optional<OpenPosition> openPosition;
    std::optional<SearchItem> searchItem;
    std::function<QWidget *(QWidget *context, ui::TabItem &tab)> builder;
};

} // namespace zorv
