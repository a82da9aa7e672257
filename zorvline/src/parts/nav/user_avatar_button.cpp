/*
 * Shows the account button and swaps its content between a fixed icon and the user's avatar. A
 * listener on the user cache service calls sync, which compares the address with the last one and
 * rebuilds the avatar only on a change.
 */
#include "parts/nav/user_avatar_button.h"
#include "moc_user_avatar_button.cpp"

#include "features/account/service/user_service.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "parts/nav/network_avatar.h"
#include "kit/slots/shell_view_slots.h"
#include "zorvline_client/session_manager.h"

#include <QHBoxLayout>
#include <QPointer>

namespace zorv {

UserAvatarButton::UserAvatarButton(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UserAvatarButton"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    DesktopButton::Settings s;
    s.tooltip = QStringLiteral("账户");
    s.style = [](const DesktopTheme &c) { return DesktopLayoutTokens::titlebarIconButtonStyle(c); };
    QPointer<UserAvatarButton> self(this);
    s.onPressed = [self] {
        if (self)
            ShellViewSlots::open(ShellViewSlots::userPopupShow, "UserPopupView", self);
    };
    s.icon = QStringLiteral("user-round");
    s.iconSize = 20;
    _button = new DesktopButton(s);
    _button->setObjectName(QStringLiteral("user-avatar-button"));
    row->addWidget(_button);
    _listener = userCacheService().addListener([self] {
        if (self)
            self->sync();
    });
    // The first state is read here, without waiting for a notification.
    sync();
}

// Uses the id from addListener, so the service does not keep a callback for a destroyed button.
UserAvatarButton::~UserAvatarButton() { userCacheService().removeListener(_listener); }

void UserAvatarButton::sync() {
    QString url;
    const std::shared_ptr<SessionManager> manager = userCacheService().getCurrentSessionManager();
    if (manager && manager->signedInUser())
        url = manager->signedInUser()->imageUrl.value_or(QString());
    // Both addresses start out empty, so _synced lets the first call through; later calls with an
    // unchanged address keep the existing avatar widget.
    if (_synced && url == _url)
        return;
    _synced = true;
    _url = url;
    // A signed-in user without an address keeps the icon, not an empty circle.
    _button->setContent(url.isEmpty() ? nullptr : new NetworkAvatar(url, 20, 20, 16));
}

} // namespace zorv
