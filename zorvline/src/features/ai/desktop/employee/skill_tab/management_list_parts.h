#pragma once
// What the AI team page's management lists (the skills and projects tabs) share: texts, the
// header's icon buttons and two-line title, the search field over the list, and the
// transparent scroll areas of the list and the detail.
#include "kit/desktop/desktop_sidebar_controls.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <functional>

class QObject;
class QScrollArea;
class QWidget;

namespace zorv::ui {
class SplitLayoutController;
}

namespace zorv {

class DesktopButton;
class DesktopText;
struct DesktopTheme;

namespace management_list {

DesktopText *text(const QString &text, double size, int weight, std::function<QColor(const DesktopTheme &)> color, int lines = 1);
// A 16 px icon button of the list's header, filled when primary.
DesktopButton *iconButton(const QString &icon, const QString &tooltip, bool primary, std::function<void()> onPressed);
// The list's title over its subtitle, both cut to the width.
QWidget *titleBlock(const QString &title, const QString &subtitle);
// `content` in a frameless transparent scroll area with thin bars that resizes it; without a
// horizontal bar when `verticalOnly`.
QScrollArea *scrollArea(QWidget *content, bool verticalOnly);

// The tab's page: the list (300 wide, at least 260) left of the detail (at least 360).
QWidget *split(ui::SplitLayoutController *controller, QWidget *list, QWidget *detail, const QString &name);

// The page's controller of a tab, made on first use as the page's child.
template <class Tab>
Tab *tabControllerOf(QObject &page) {
    auto *tab = page.findChild<Tab *>(QString(), Qt::FindDirectChildrenOnly);
    return tab ? tab : new Tab({}, &page);
}

// The search field over a list: what is typed becomes the controller's search text and
// keyword; the clear button empties the field and the controller's search.
template <class Controller>
DesktopSidebarSearchField *searchField(Controller *controller, DesktopTextController *search, const QString &hint) {
    QPointer<Controller> c(controller);
    DesktopSidebarSearchField::Settings field;
    field.controller = search;
    field.hint = hint;
    field.neutral = true;
    field.onChanged = [c](const QString &text) {
        if (c) {
            c->setSearchText(text);
            c->setSearchKeyword(text);
        }
    };
    field.onClear = [c, search] {
        if (search)
            search->clear();
        if (c)
            c->clearSearch();
    };
    return new DesktopSidebarSearchField(field);
}

} // namespace management_list

} // namespace zorv
