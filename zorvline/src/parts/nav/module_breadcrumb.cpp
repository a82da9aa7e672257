/*
 * Puts together a title bar breadcrumb as one row: the module's button, a muted slash and the
 * page's title inside a window drag area. The result has no parent, so the caller has to place it
 * in a layout or delete it.
 */
#include "parts/nav/module_breadcrumb.h"

#include "kit/app/window_drag_to_move_area.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "parts/nav/breadcrumb_menus.h"
#include "parts/nav/breadcrumb_navigation_button.h"

#include <QHBoxLayout>

namespace zorv {

QWidget *makeModuleBreadcrumb(const QString &module, std::function<void()> onTap, const QString &title) {
    auto text = [](const QString &t, bool strong) {
        // The lambda captures strong by value because the text keeps it as its style function
        // after this call has returned.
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
    // It takes the title bar's free width: the title is cut there, the rest moves the window.
    crumbs->setProperty("zorvExpand", true);
    crumbs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(crumbs);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    DesktopTextStyle moduleStyle;
    moduleStyle.size = 13;
    row->addWidget(new BreadcrumbNavigationButton(module, std::move(onTap), moduleStyle), 0, Qt::AlignVCenter);
    row->addWidget(text(QStringLiteral(" / "), false), 0, Qt::AlignVCenter);
    DesktopText *current = text(title, true);
    current->setObjectName(QStringLiteral("ModuleBreadcrumbTitle"));
    current->setMaxLines(1);
    // With the Ignored policy a long title does not push the row wider; its width comes from what
    // the layout has left.
    current->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *drag = new WindowDragToMoveArea(current);
    // The only item with a stretch factor, so the space left by the module button and the slash
    // goes to it.
    row->addWidget(drag, 1, Qt::AlignVCenter);
    return crumbs;
}

} // namespace zorv
