#pragma once
// What a phone page shows for an item that does not exist (deleted here or on another
// device, or named by an old link): the kit's empty state with a button that leads back.
#include "kit/mobile/mobile_settings_style.h"

#include <functional>

namespace zorv {

// Leaves the page: back to the page below it, else to the phone's main page.
void mobileLeaveMissingPage(QWidget *context);

// The empty state: the icon, the title, the message and the button; the button leaves the
// page when no action is given.
QWidget *mobileMissingItemBody(QWidget *context, const MobileIcon &icon, const QString &title, const QString &message,
                               const QString &button = QStringLiteral("返回"), std::function<void()> action = {});

} // namespace zorv
