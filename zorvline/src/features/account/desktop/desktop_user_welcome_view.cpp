/*
 * Builds the welcome page, whose one button leads to the creation route and, on success, to the
 * home route. The static route builder makes a controller and a view and ties their lifetimes
 * together. The button starts the controller's coroutine, which pushes the route and sleeps until
 * that route hands back a result. The widgets are set up once in the constructor, since nothing on
 * the page depends on changing controller state.
 */
#include "features/account/desktop/desktop_user_welcome_view.h"
#include "moc_desktop_user_welcome_view.cpp"

#include "core/route/routes.h"
#include "features/account/ui/account_form.h"
#include "features/account/desktop/user_pages.h"
#include "kit/desktop/desktop_auth.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/zorv_drawer.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

QCoro::Task<> DesktopUserWelcomeController::navigateToCreateSpace() {
    // The page may be closed while the pushed route is open, so after the await the members are
    // read through this guarded pointer.
    QPointer<DesktopUserWelcomeController> self(this);
    if (!context)
        co_return;
    QCoro::Task<QVariant> pushed = Routes::of(context).push(createRoute);
    const QVariant result = co_await std::move(pushed);
    // The type is checked as well as the value because QVariant converts freely: an int 1 gives
    // toBool() true but is not a Bool, so it stays here, as does an empty result.
    if (self && self->isActive && self->context && result.typeId() == QMetaType::Bool && result.toBool())
        Routes::of(self->context).go(self->homeRoute);
}

DesktopUserWelcomeView::DesktopUserWelcomeView(DesktopUserWelcomeController *controller, QWidget *parent)
    : MvcView(controller, parent) {
    setObjectName(QStringLiteral("DesktopUserWelcomeView"));
    auto *column = new QWidget;
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(new DesktopAuthHeader({QStringLiteral("欢迎使用 Zorvline"), QStringLiteral("开始您的学习工作创作之旅。"),
                                          QString(), accountLogo(), true}));
    box->addSpacing(24);
    auto *inner = new QWidget;
    auto *innerBox = new QVBoxLayout(inner);
    innerBox->setContentsMargins(0, 4, 0, 4);
    innerBox->setSpacing(8);
    auto *folder = new LucideIcon(QStringLiteral("folder"), 32);
    folder->setColorBuilder([] { return DesktopLayoutTokens::primaryColor(currentDesktopTheme()); });
    innerBox->addWidget(folder, 0, Qt::AlignHCenter);
    auto *heading = new DesktopText(QStringLiteral("创建您的工作空间"), [](const DesktopTheme &c) {
        DesktopTextStyle s = DesktopLayoutTokens::dialogTitleStyle(c);
        s.size = 16;
        return s;
    });
    heading->setAlignment(Qt::AlignHCenter);
    innerBox->addWidget(heading);
    DesktopText *text = accountNote(QStringLiteral("工作空间是您存储和管理所有内容的地方\n创建后即可开始使用"));
    text->setAlignment(Qt::AlignHCenter);
    innerBox->addWidget(text);
    box->addWidget(new DesktopAuthInfoBox(inner, QString(), true));
    box->addSpacing(24);
    // The press handler holds the controller weakly, so a press after the controller's deletion
    // does nothing.
    QPointer<DesktopUserWelcomeController> c(controller);
    _create = new DesktopAuthPrimaryButton({QStringLiteral("创建空间"),
                                            [c] {
                                                if (c)
                                                    fireAndForget(c->navigateToCreateSpace());
                                            },
                                            false, QStringLiteral("circle-plus")});
    _create->setObjectName(QStringLiteral("WelcomeCreateSpace"));
    box->addWidget(_create);

    setAccountFormPage(this, QStringLiteral("欢迎使用 Zorvline"), std::nullopt, false, column, 540);
}

QWidget *DesktopUserWelcomeView::buildRoute(QWidget *, const RouteState &) {
    auto *controller = new DesktopUserWelcomeController;
    auto *view = new DesktopUserWelcomeView(controller);
    // The controller must exist before the view, so it gets its parent afterwards; from then on
    // deleting the view deletes it too. The view itself is returned without a parent.
    controller->setParent(view);
    return view;
}

} // namespace zorv
