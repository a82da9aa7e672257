#include "widgets/nav/module_breadcrumb.h"

#include "widgets/app/window_drag_to_move_area.h"
#include "widgets/desktop/desktop_layout_tokens.h"
#include "widgets/desktop/desktop_text.h"
#include "widgets/nav/breadcrumb_menus.h"
#include "widgets/nav/breadcrumb_navigation_button.h"

#include <QHBoxLayout>

namespace zorv {

QWidget *makeModuleBreadcrumb(const QString &module, std::function<void()> onTap, const QString &title) {
    auto text = [](const QString &t, bool strong) {
        return new DesktopText(t, [strong](const DesktopTheme &c) {
            DesktopTextStyle s;
            s.size = 13;
            s.weight = strong ? 600 : 400;
            s.color = strong ? DesktopLayoutTokens::neutralTextColor(c) : DesktopLayoutTokens::neutralMutedColor(c);
            return s;
        });
    };
    auto *crumbs = new QWidget;
    crumbs->setObjectName(QStringLiteral("ModuleBreadcrumb"));
    auto *row = new QHBoxLayout(crumbs);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    DesktopTextStyle moduleStyle;
    moduleStyle.size = 13;
    row->addWidget(new BreadcrumbNavigationButton(module, std::move(onTap), moduleStyle));
    row->addWidget(text(QStringLiteral(" / "), false));
    DesktopText *current = text(title, true);
    current->setObjectName(QStringLiteral("ModuleBreadcrumbTitle"));
    current->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(new WindowDragToMoveArea(current), 1);
    return crumbs;
}

} // namespace zorv
