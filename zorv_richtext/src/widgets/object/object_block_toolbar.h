#pragma once
// The object toolbar's more menu: its items by block kind and editability, and the dispatch
// of a chosen item to the block action, media action or description handler.
#include "widgets/popup/editor_popup_menu_kit.h"
#include "zorv_richtext/widgets/object_block_action.h"

#include <functional>
#include <optional>
#include <vector>

namespace zorv::richtext {

struct ObjectBlockToolbarSettings {
    int blockIndex = 0;
    int blockCount = 0;
    bool editable = false;
    bool isImage = false;
    bool isVideo = false;
    std::optional<QString> alignment;
    bool isMedia = false;
    std::function<void(const ObjectBlockActionIntent &)> onObjectAction;
    std::function<void(MediaResourceAction)> onMediaResourceAction;
    std::function<void()> onEditImageDescription;
    std::function<void()> onPreviewMedia;

    // Whether the more button shows.
    bool hasMoreMenu() const { return editable || (isMedia && onMediaResourceAction); }
};

// The menu items; each item's value names its choice ("action:<n>[:value]", "media:<n>",
// "editImageDescription").
std::vector<EditorPopupMenuEntry> objectMoreMenuEntries(const ObjectBlockToolbarSettings &settings);
// Runs the choice named by an item's value; unknown values do nothing.
void dispatchObjectMenuSelection(const ObjectBlockToolbarSettings &settings, const QString &value);

} // namespace zorv::richtext
