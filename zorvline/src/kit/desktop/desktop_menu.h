#pragma once
// The desktop menus, in both forms:
// - position menus: a menu opened at a point (a secondary click on a row),
//   answering the chosen entry's value: showDesktopMenu with desktopPopupMenuItem entries;
// - anchored menus: a panel opening from a button (ui::CustomMenuAnchor) holding
//   rows that run callbacks: desktopMenuPanelStyle, desktopMenuItem,
//   desktopMenuItemStyle, DesktopMenuText and DesktopMenuDivider.
//
//   auto where = DesktopMenuPosition::at(this, event->globalPosition());
//   QVariant chosen = co_await showDesktopMenu(this, {desktopPopupMenuItem("pencil", "重命名", 1),
//                                                     desktopPopupMenuItem("trash-2", "删除", 2, {.danger = true})}, where);
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_control_style.h"
#include "kit/desktop/desktop_divider.h"
#include "kit/desktop/desktop_text.h"
#include "zorv_ui/custom_menu_anchor.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <limits>
#include <optional>

namespace zorv {

class DesktopButton;
class LucideIcon;

// A rectangle given by the distances of its edges from the overlay's left, top, right and bottom edges.
struct DesktopMenuPosition {
    double left = 0, top = 0, right = 0, bottom = 0;
    // A zero-size rectangle at a point on the screen, relative to the context window's popup layer.
    static DesktopMenuPosition at(QWidget *context, const QPointF &globalPos);
};

struct DesktopMenuConstraints {
    double minWidth = 180;
    double maxWidth = std::numeric_limits<double>::infinity();
    // The height of each entry; none: DesktopPopupMenuEntry::height.
    std::optional<double> rowHeight;
};

// Fixed colours of entries built without a context.
struct DesktopPopupMenuColours {
    static inline const QColor text = QColor(0xFF17202B);
    static inline const QColor icon = QColor(0xFF637083);
    static inline const QColor disabled = QColor(0xFF98A2B3);
};

struct DesktopPopupMenuEntry {
    static constexpr double height = 36;
    QString icon; // a Lucide name
    QString label;
    QVariant value;
    std::optional<DesktopTheme> context;
    bool danger = false;
    bool enabled = true;
    // A divider of this height instead of an entry when above 0.
    double dividerHeight = 0;
    // Colours of an enabled entry that win over the danger and default ones.
    std::optional<QColor> textColour;
    std::optional<QColor> iconColour;
    bool isDivider() const { return dividerHeight > 0; }

    // Disabled, else the danger colour (none without a context: the menu's default), else the text colour.
    std::optional<QColor> textColor() const;
    // Disabled, else the danger colour, else the icon colour; none without a context for a danger entry.
    std::optional<QColor> iconColor() const;
};

struct DesktopPopupMenuItemOptions {
    std::optional<DesktopTheme> context;
    bool danger = false;
    bool enabled = true;
};

DesktopPopupMenuEntry desktopPopupMenuItem(const QString &icon, const QString &label, const QVariant &value,
                                           const DesktopPopupMenuItemOptions &options = {});
// A thin line between entries of a position menu, in a row of the height.
DesktopPopupMenuEntry desktopPopupMenuDivider(double height = 16);

// The card of an open position menu. One row is highlighted at most: the one the pointer is on,
// or the one the keys moved to (the arrows, Tab, Home/End, Page Up/Down over the enabled rows);
// Enter and Space choose it, and highlight the first entry while none is.
class DesktopPopupMenuCard : public QWidget {
    Q_OBJECT
public:
    explicit DesktopPopupMenuCard(QList<DesktopPopupMenuEntry> entries, DesktopMenuConstraints constraints,
                                  QWidget *parent = nullptr);
    const QList<DesktopPopupMenuEntry> &entries() const { return _entries; }
    QList<QWidget *> rows() const { return _rows; }
    QSize sizeHint() const override;
    static constexpr double verticalPadding = 8;
    // The highlighted row, -1 when none.
    int currentRow() const { return _current; }
    void setCurrentRow(int row);
    // A key of the open menu; whether the menu took it.
    bool handleKey(QKeyEvent *event);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<DesktopPopupMenuEntry> _entries;
    DesktopMenuConstraints _constraints;
    QList<QWidget *> _rows;
    int _current = -1;
};

// Opens a position menu in the context window's popup layer, placed against the position
// and kept inside the layer. Answers the chosen entry's value, an invalid value when dismissed.
QCoro::Task<QVariant> showDesktopMenu(QWidget *context, QList<DesktopPopupMenuEntry> entries,
                                      DesktopMenuPosition position, DesktopMenuConstraints constraints = {});
// Where a menu of that size goes for the position in a layer of that size.
QPointF desktopMenuTopLeft(const DesktopMenuPosition &position, const QSizeF &menu, const QSizeF &layer);

// A row of an anchored menu: popupMenuItemStyle rows (width − 12) × 36; disabled without a callback.
DesktopButton *desktopMenuItem(const QString &icon, const QString &label, std::function<void()> onPressed,
                               bool danger = false, double width = 180);
DesktopButtonStyle desktopMenuItemStyle(const DesktopTheme &context, bool danger = false, double width = 180);
ui::MenuStyle desktopMenuPanelStyle(const DesktopTheme &context, double width = 180);
// Opens the anchored menu of a trigger's press, taking the keyboard into it (the press left the
// keyboard where it was), or closes it when it is open.
void toggleAnchoredMenu(ui::CustomMenuController *controller);
// Opens a submenu's controller when the pointer enters the row it is installed on.
void openSubmenuOnHover(QWidget *row, ui::CustomMenuController *controller);
// Gives a menu row the keyboard when the pointer enters it.
void focusMenuRowOnHover(QWidget *row);
// The icon of a menu row, 18 × 18; without a colour the ambient icon colour.
LucideIcon *desktopMenuIcon(const QString &icon, std::optional<QColor> color = std::nullopt);
// The label of a menu row: one line cut with an ellipsis, in the row's text style.
class DesktopMenuText : public DesktopText {
    Q_OBJECT
public:
    explicit DesktopMenuText(const QString &label, QWidget *parent = nullptr);
};

// A divider 9 high with a 1-pixel line in `line`, indented 10 at both ends.
class DesktopMenuDivider : public DesktopDivider {
    Q_OBJECT
public:
    explicit DesktopMenuDivider(QWidget *parent = nullptr);
};

} // namespace zorv
