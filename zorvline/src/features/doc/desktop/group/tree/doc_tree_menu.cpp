/*
 * Builds the document tree's row menus from lists of DocMenuEntry, in two forms. DocMenuButton
 * puts a trigger button and one row builder per entry into a CustomMenuAnchor; both work through
 * one CustomMenuController, which the trigger toggles and an enabled row closes before its action
 * runs. showDocContextMenu turns such entries into popup items, awaits the choice and maps the
 * returned text value back to an entry's action.
 */
#include "features/doc/desktop/group/tree/doc_tree_menu.h"
#include "moc_doc_tree_menu.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "zorv_ui/custom_menu_anchor.h"

#include <QHBoxLayout>

namespace zorv {

namespace {

QWidget *docTreeMenuRow(const DocMenuEntry &entry, double width, QPointer<ui::CustomMenuController> root) {
    if (entry.divider)
        return new DesktopMenuDivider;
    // Copied out because entry refers into a list local to the row builder, which is gone by the
    // time the row is clicked.
    auto action = entry.action;
    // Stays empty for a disabled entry, so its row gets no press handler.
    std::function<void()> pressed;
    if (entry.enabled)
        pressed = [root, action] {
            // The menu goes first: the action may open a dialog or rebuild the row.
            if (root)
                root->close();
            if (action)
                action();
        };
    DesktopButton *row = desktopMenuItem(entry.icon, entry.label, pressed, entry.danger, width);
    row->setObjectName(QStringLiteral("DocMenuRow"));
    row->setProperty("menuLabel", entry.label);
    return row;
}

} // namespace

DocMenuButton::DocMenuButton(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _controller(new ui::CustomMenuController(this)) {
    setObjectName(QStringLiteral("DocMenuButton"));
    setFixedSize(_settings.buttonSize.toSize());
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ui::CustomMenuAnchor::Settings s;
    s.controller = _controller;
    s.menuOffset = _settings.menuOffset;
    const double width = _settings.panelWidth;
    const bool popupStyle = _settings.popupPanelStyle;
    s.styleBuilder = [width, popupStyle](QWidget *, bool) {
        return popupStyle ? DesktopLayoutTokens::popupMenuPanelStyle(currentDesktopTheme(), width)
                          : desktopMenuPanelStyle(currentDesktopTheme(), width);
    };
    QPointer<ui::CustomMenuController> root(_controller);
    // The number of rows is fixed here, once, while the content of each row is read later. Without
    // an entries function the count is 0 and read is never called.
    const qsizetype count = _settings.entries ? _settings.entries().size() : 0;
    auto read = _settings.entries;
    for (qsizetype i = 0; i < count; ++i)
        s.items.append([read, i, root, width](QWidget *) -> QWidget * {
            // Each row reads the whole list again when it is built, so labels and actions match
            // the state at that moment. With a count of 3, a later list of 5 shows its first 3
            // entries, and a list of 2 leaves an empty widget in the third place.
            const QList<DocMenuEntry> now = read();
            return i < now.size() ? docTreeMenuRow(now[i], width, root) : new QWidget;
        });
    QPointer<DocMenuButton> self(this);
    const Settings b = _settings;
    s.builder = [self, b](QWidget *, ui::CustomMenuController *c) -> QWidget * {
        QPointer<ui::CustomMenuController> pc(c);
        DesktopButton::Settings bs;
        bs.icon = b.icon;
        bs.tooltip = b.tooltip;
        bs.iconSize = b.iconSize;
        const QSizeF size = b.buttonSize;
        auto colour = b.iconColor;
        bs.style = [size, colour, b](const DesktopTheme &t) {
            DesktopButtonStyle st = DesktopLayoutTokens::iconButtonStyle(t);
            st.fixedSize = size;
            st.minimumSize = size;
            st.padding = QMarginsF(b.padding, b.padding, b.padding, b.padding);
            // Half the height makes a square button round: 28 by 28 gives a radius of 14.
            st.radius = size.height() / 2;
            // Asked for on every style call, so iconColor may return a different colour over time.
            const QColor c = colour ? colour() : colorAtAlpha(DesktopLayoutTokens::neutralMutedColor(t), 0.72);
            st.iconColor = stateColorAll(c);
            st.foregroundColor = stateColorAll(c);
            return st;
        };
        bs.onPressed = [pc] { toggleAnchoredMenu(pc); };
        auto *button = new DesktopButton(std::move(bs));
        button->setObjectName(QStringLiteral("DocMenuTrigger"));
        // Records the trigger built last; button() is null until this builder has run.
        if (self)
            self->_button = button;
        return button;
    };
    layout->addWidget(new ui::CustomMenuAnchor(s, this));
}

DesktopButton *DocMenuButton::button() const { return _button; }

bool DocMenuButton::isOpen() const { return _controller->isOpen(); }

void DocMenuButton::toggle() { _controller->isOpen() ? _controller->close() : _controller->open(); }

// Gives one value per entry, dividers included, so indexes here match those in entries.
QStringList docContextMenuValues(const QList<DocMenuEntry> &entries) {
    QStringList out;
    for (const DocMenuEntry &e : entries)
        out.append(e.divider ? QString() : e.value);
    return out;
}

// Takes the entries by value because the coroutine still needs them after it suspends, when a
// caller's list may be gone.
QCoro::Task<> showDocContextMenu(QWidget *context, QPointF globalPos, QList<DocMenuEntry> entries, double dividerHeight) {
    QPointer<QWidget> guard(context);
    QList<DesktopPopupMenuEntry> items;
    const DesktopTheme theme = currentDesktopTheme();
    for (const DocMenuEntry &e : entries) {
        if (e.divider) {
            items.append(desktopPopupMenuDivider(dividerHeight));
            continue;
        }
        DesktopPopupMenuItemOptions o;
        o.context = theme;
        o.danger = e.danger;
        o.enabled = e.enabled;
        items.append(desktopPopupMenuItem(e.icon, e.label, e.value, o));
    }
    const DesktopMenuPosition where = DesktopMenuPosition::at(context, globalPos);
    const DesktopMenuConstraints constraints{180};
    const QVariant chosen = co_await showDesktopMenu(context, items, where, constraints);
    // A row that left the screen meanwhile does nothing.
    if (!guard || chosen.typeId() != QMetaType::QString)
        co_return;
    const QString value = chosen.toString();
    // The text value is the only link back to the entry, so values must be distinct within a menu:
    // if two entries with actions share one, the first one's action runs whichever was chosen.
    for (const DocMenuEntry &e : entries)
        if (!e.divider && e.value == value && e.action) {
            e.action();
            break;
        }
}

} // namespace zorv
