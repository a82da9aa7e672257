#pragma once
// The kit's icon button: an icon of the icon-button look with a tooltip and an action.
#include <QString>

#include <functional>

namespace zorv {

class DesktopButton;

// `primaryIcon` draws the icon in the primary colour.
DesktopButton *desktopIconButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed,
                                 double iconSize = 16, bool primaryIcon = false);

} // namespace zorv
