/*
 * Builds the body shown for an item that is gone and gives its button a way out: the caller's
 * action, or leaving the page when there is none.
 */
#include "kit/mobile/mobile_missing_item.h"

#include "core/route/routes.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"

#include <QPointer>

namespace zorv {

void mobileLeaveMissingPage(QWidget *context) {
    Router &router = Routes::of(context);
    if (router.canPop())
        router.pop();
    else
        router.go(QStringLiteral("/mobile"));
}

QWidget *mobileMissingItemBody(QWidget *context, const MobileIcon &icon, const QString &title, const QString &message,
                               const QString &button, std::function<void()> action) {
    // The body can outlive `context`, so the default action holds a guarded pointer and does
    // nothing once that widget is destroyed.
    QPointer<QWidget> where(context);
    if (!action)
        action = [where] {
            if (where)
                mobileLeaveMissingPage(where);
        };
    auto *press = new DesktopButton({.label = button,
                                     .style = [](const DesktopTheme &t) {
                                         DesktopButtonStyle s = DesktopLayoutTokens::primaryButtonStyle(t);
                                         s.minimumSize = QSizeF(120, 40);
                                         return s;
                                     },
                                     .onPressed = std::move(action)});
    press->setObjectName(QStringLiteral("MobileMissingItemButton"));
    // Returned without a parent: the caller has to place it in a layout or give it one.
    auto *body = new MobileEmptyState({.icon = icon, .title = title, .message = message, .action = press});
    body->setObjectName(QStringLiteral("MobileMissingItem"));
    return body;
}

} // namespace zorv
