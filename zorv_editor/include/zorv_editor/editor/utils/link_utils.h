#pragma once
// The link card over a hovered link: where it stands, and its three actions.
#include "zorv_editor/editor/block/zorv_block.h"
#include "zorv_editor/editor/utils/popup_utils.h"

#include <QRectF>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace zorv::editor {

class YsEditController;
class ZorvEditController;

// How a link's address may be opened.
enum class LinkOpening {
    open,   // http, https and mailto: at once
    ask,    // any other scheme: after the user agreed
    refuse, // empty, unparsable or without a scheme: nothing happens
};

struct LinkUtils {
    static constexpr double kCardWidth = 150;
    static constexpr double kCardHeight = 30;
    static inline const QString kCardKey = QStringLiteral("linkCard");

    // The card (none or one) over the link under the hover position; its child is the URL.
    static std::vector<PopupPositionWidget> buildLinkFloatWidgets(const ZorvEditController &controller);
    // The caret rectangle at the link's start, in the content view's coordinates, 2 lower.
    static std::optional<QRectF> getHoverLinkStartCursorRect(const ZorvEditController &controller, const BlockLink &link);
    // The link under the hover position.
    static std::optional<BlockLink> hoverLink(const ZorvEditController &controller);

    static LinkOpening classify(const QString &url);
    // "打开": opens the hovered link by its scheme's rule.
    static void openHoverLink(ZorvEditController &controller);
    // "复制": the hovered link's address on the clipboard as plain text.
    static void copyHoverLink(ZorvEditController &controller);
    // "编辑": the "编辑链接" dialog; its "确定" writes the text and the address into the
    // document as one undo step.
    static void editHoverLink(YsEditController &controller);
    // Opens an address by the rule above (through the host).
    static void openLink(ZorvEditController &controller, const QString &url);
};

} // namespace zorv::editor
