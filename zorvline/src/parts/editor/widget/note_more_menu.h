#pragma once
// The "更多" menu of the note views: an "ellipsis-vertical" icon button that opens and
// closes a 180-wide panel at (−152, 4) from it; rows with an 18-pixel icon and a
// one-line label, sub-menus in 210-wide panels at (7, 0) marked with a chevron, and rows
// that may carry a trailing check mark.
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv::ui {
class CustomMenuController;
}

namespace zorv {

struct NoteMenuEntry {
    QString icon; // none inside sub-menus
    QString label;
    bool enabled = true;
    std::function<void()> action;
    QList<NoteMenuEntry> children; // a sub-menu when not empty
    // A trailing "check" when true, an 18-wide blank when false, nothing when unset.
    std::optional<bool> checked;

    bool isSubmenu() const { return !children.isEmpty(); }
};

class NoteMoreMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr double panelWidth = 180;
    static constexpr double submenuWidth = 210;

    using Entries = std::function<QList<NoteMenuEntry>()>;
    // The rows are read again each time the menu opens (their enabled state follows the
    // note); their number and sub-menus are those of the first reading.
    explicit NoteMoreMenu(Entries entries, QWidget *parent = nullptr);
    QList<NoteMenuEntry> entries() const { return _entries(); }
    ui::CustomMenuController *menuController() const { return _controller; }

private:
    Entries _entries;
    ui::CustomMenuController *_controller;
};

} // namespace zorv
