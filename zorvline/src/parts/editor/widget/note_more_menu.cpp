/*
 * Turns a list of menu entries into an anchored popup menu with nested sub-menus. The widget
 * registers one builder per entry; a builder reads the entry list again and makes either a plain
 * row or a row that anchors a further menu. Sub-menus are built by the same functions calling each
 * other. The root menu's controller is passed down through all levels, so choosing an action at
 * any depth closes the whole menu.
 */
#include "parts/editor/widget/note_more_menu.h"
#include "moc_note_more_menu.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/custom_menu_anchor.h"

#include <QHBoxLayout>

namespace zorv {

namespace {

// Declared ahead because noteMenuItem() and noteMenuItems() call each other.
QList<ui::CustomMenuAnchor::ItemBuilder> noteMenuItems(const QList<NoteMenuEntry> &entries, double width,
                                                       QPointer<ui::CustomMenuController> root);

QWidget *noteMenuRowContent(const NoteMenuEntry &entry) {
    const DesktopTheme &t = currentDesktopTheme();
    auto *content = new QWidget;
    // Mouse events pass through the icons and label to the button that holds them; otherwise the
    // content would lie between the pointer and the button.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QColor muted = entry.enabled ? DesktopLayoutTokens::neutralMutedColor(t) : DesktopPopupMenuColours::disabled;
    if (!entry.icon.isEmpty())
        row->addWidget(desktopMenuIcon(entry.icon, muted));
    auto *label = new DesktopMenuText(entry.label);
    label->setObjectName(QStringLiteral("NoteMenuLabel"));
    row->addWidget(label, 1);
    // This asks whether the optional is set, not whether it is true; the value itself is tested
    // inside.
    if (entry.checked) {
        if (*entry.checked) {
            row->addWidget(desktopMenuIcon(QStringLiteral("check"), muted));
        } else {
            // Takes the place of the check mark, so labels have the same room in checked and
            // unchecked rows.
            auto *blank = new QWidget;
            blank->setFixedSize(18, 18);
            row->addWidget(blank);
        }
    }
    if (entry.isSubmenu())
        row->addWidget(desktopMenuIcon(QStringLiteral("chevron-right"), muted));
    return content;
}

DesktopButton *noteMenuRow(const NoteMenuEntry &entry, double width, std::function<void()> onPressed) {
    DesktopButton::Settings s;
    s.content = noteMenuRowContent(entry);
    s.style = [width](const DesktopTheme &t) { return DesktopLayoutTokens::popupMenuItemStyle(t, width); };
    // A disabled entry gets no handler at all, so neither its action nor its sub-menu can be
    // reached by pressing it.
    if (entry.enabled)
        s.onPressed = std::move(onPressed);
    auto *b = new DesktopButton(std::move(s));
    b->setObjectName(QStringLiteral("NoteMenuRow"));
    b->setProperty("menuLabel", entry.label);
    return b;
}

QWidget *noteMenuItem(const NoteMenuEntry &entry, double width, QPointer<ui::CustomMenuController> root) {
    if (!entry.isSubmenu()) {
        // Copied because the handler outlives the entry reference.
        auto action = entry.action;
        return noteMenuRow(entry, width, [root, action] {
            // The menu goes first: the action may open a dialog or rebuild the view.
            if (root)
                root->close();
            if (action)
                action();
        });
    }
    // Each sub-menu has a controller of its own for opening and closing, while root still stands
    // for the outermost menu.
    auto *controller = new ui::CustomMenuController;
    ui::CustomMenuAnchor::Settings s;
    s.controller = controller;
    s.menuOffset = QPointF(7, 0);
    s.styleBuilder = [](QWidget *, bool) {
        return DesktopLayoutTokens::popupMenuPanelStyle(currentDesktopTheme(), NoteMoreMenu::submenuWidth);
    };
    s.items = noteMenuItems(entry.children, NoteMoreMenu::submenuWidth, root);
    // The builder may run after the caller's entry is gone, so it captures a full copy.
    const NoteMenuEntry copy = entry;
    s.builder = [copy, width](QWidget *, ui::CustomMenuController *c) -> QWidget * {
        QPointer<ui::CustomMenuController> pc(c);
        return noteMenuRow(copy, width, [pc] {
            if (pc)
                pc->isOpen() ? pc->close() : pc->open();
        });
    };
    auto *anchor = new ui::CustomMenuAnchor(s);
    // The controller was created without a parent; from here on it is deleted together with the
    // anchor.
    controller->setParent(anchor);
    return anchor;
}

QList<ui::CustomMenuAnchor::ItemBuilder> noteMenuItems(const QList<NoteMenuEntry> &entries, double width,
                                                       QPointer<ui::CustomMenuController> root) {
    QList<ui::CustomMenuAnchor::ItemBuilder> out;
    // Captures each entry by value, so the returned builders stay usable after the list has gone.
    for (const NoteMenuEntry &e : entries)
        out.append([e, width, root](QWidget *) -> QWidget * { return noteMenuItem(e, width, root); });
    return out;
}

} // namespace

// The entries function must be callable already here, since it is called once to count the rows.
NoteMoreMenu::NoteMoreMenu(Entries entries, QWidget *parent)
    : QWidget(parent), _entries(std::move(entries)), _controller(new ui::CustomMenuController(this)) {
    setObjectName(QStringLiteral("NoteMoreMenu"));
    setFixedSize(28, 28);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ui::CustomMenuAnchor::Settings s;
    s.controller = _controller;
    // -152 is 28 - 180, button width less panel width: counted from the button's left edge, it
    // brings both right edges into line.
    s.menuOffset = QPointF(-152, 4);
    s.styleBuilder = [](QWidget *, bool) {
        return DesktopLayoutTokens::popupMenuPanelStyle(currentDesktopTheme(), NoteMoreMenu::panelWidth);
    };
    QPointer<ui::CustomMenuController> root(_controller);
    const qsizetype count = _entries().size();
    for (qsizetype i = 0; i < count; ++i) {
        // Builders hold a copy of the function instead of this.
        Entries read = _entries;
        s.items.append([read, i, root](QWidget *) -> QWidget * {
            const QList<NoteMenuEntry> now = read();
            // The number of rows is fixed at construction. If three entries were counted and only
            // two are read later, the third builder returns a blank widget instead of reading past
            // the end.
            return i < now.size() ? noteMenuItem(now[i], panelWidth, root) : new QWidget;
        });
    }
    s.builder = [](QWidget *, ui::CustomMenuController *c) -> QWidget * {
        QPointer<ui::CustomMenuController> pc(c);
        DesktopButton::Settings b;
        b.icon = QStringLiteral("ellipsis-vertical");
        b.tooltip = QStringLiteral("更多");
        b.iconSize = 20;
        b.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
        b.onPressed = [pc] { toggleAnchoredMenu(pc); };
        auto *button = new DesktopButton(std::move(b));
        button->setObjectName(QStringLiteral("NoteMoreMenuButton"));
        return button;
    };
    layout->addWidget(new ui::CustomMenuAnchor(s, this));
}

} // namespace zorv
