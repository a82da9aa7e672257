#pragma once
// Drop menus: cascading lists of items shown in a popup. Hovering an item that
// has children opens a further level beside it on the next turn of the event
// loop; level 0 attaches to an anchor rectangle in window coordinates.
//
// An item's action closes its popup first (hideDropMenu on the row context it
// receives), then does its work.
//
// Keys (the popup holds the keyboard and gives them to the menu): the arrows, Tab, Home/End and
// Page Up/Down move a highlight over the enabled rows of the deepest level the keyboard is in,
// starting from the row the pointer last entered; Right opens the highlighted row's level and
// goes into it, Left goes back out (mirrored right to left); Enter and Space run the highlighted
// row's action, or open its level when it has none, and with nothing highlighted highlight the
// first row. Escape closes the popup.
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/popup_stack.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

namespace zorv::ui {

class ToggleItem;

struct DropMenu {
    // Makes the row's content (a row of icon, gap and text, or a plain text); called each time the row is made.
    std::function<QWidget *()> child;
    // Shown right of the row's content (key hints); none when absent.
    std::function<QWidget *()> trailing;
    // Items of the level that opens when the row is hovered; an empty list opens an empty level.
    std::optional<QList<DropMenu>> children;
    // Disabled items never highlight, never run onTap and never open a level.
    bool enabled = true;
    // The row starts highlighted (the slash menu's current action).
    bool selected = false;
    std::function<void(QWidget *rowContext)> onTap;
    // This row's height; the menu's item height when absent.
    std::optional<double> height;
    // The width of the level this row opens; the menu's width when absent.
    std::optional<double> childrenWidth;

    // A row showing a plain text.
    static DropMenu text(const QString &label, std::function<void(QWidget *rowContext)> onTap = {});
};

// One drop menu with all its open levels; the content of its popup.
class DropMenuWidget : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QRectF anchorRect; // what level 0 attaches to, in window coordinates
        QList<DropMenu> items;
        double width = 200;      // of every level
        double itemHeight = 40;  // of every row
        std::optional<Alignment> alignment; // of level 0; bottom-left when absent
        std::optional<Alignment> fallbackAlignment; // of level 0; bottom-right when absent
        // Every level is at most this high and scrolls; at most the window's height in any case.
        std::optional<double> maxHeight;
        double initialScroll = 0; // level 0's first scroll offset
    };

    explicit DropMenuWidget(Settings settings, QWidget *parent = nullptr);
    ~DropMenuWidget() override;

    const Settings &settings() const { return _settings; }
    PopupStack *stack() const { return _stack; }

    // The open levels, level 0 first; the three lists always have the same length.
    int levelCount() const { return int(_levelMenus.size()); }
    const QList<DropMenu> &levelMenu(int level) const { return _levelMenus.at(level); }
    QRectF levelRect(int level) const { return _levelRects.at(level); }
    // The row (in the level above) whose item opened this level; none for level 0.
    std::optional<int> levelParent(int level) const { return _levelParents.at(level); }
    // The card of a level and its rows, as shown.
    QWidget *levelCard(int level) const;
    QList<ToggleItem *> rows(int level) const;
    // Whether the row is drawn highlighted.
    bool isHighlighted(int level, int row) const;
    // Where the keyboard stands: the level it moves in and its row there (-1: none yet).
    int keyLevel() const { return _keyLevel; }
    int keyRow() const { return _keyRow; }

    // Opens the child level of the row's item: deeper levels close at once, the
    // new level is added on the next turn (when the item is enabled and has children).
    void showChildrenMenu(int level, int row, QWidget *rowContext);

    // The scroll view of a level's rows.
    QScrollArea *levelScroll(int level) const;
    // The placement of one level's card.
    PopupPosition levelPosition(int level) const;
    // The width of a level's rows and the height of all its rows.
    double levelWidth(int level) const;
    double levelHeight(int level) const;

Q_SIGNALS:
    // The shown levels changed (a level was added or removed).
    void levelsChanged();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class LevelCard;
    void rebuild();
    void syncCards();
    QWidget *buildCard(int level);
    void tapRow(int level, int row, QWidget *rowContext);
    void hoverRow(int level, int row, QWidget *rowContext);
    // Puts the keyboard on a row; `shown` draws it highlighted (after a key, not a hover).
    void setKeyRow(int level, int row, bool shown);
    // Closes the levels below this one.
    void closeLevelsBelow(int level);
    // Opens the row's level at once and puts the keyboard on its first enabled row.
    void openLevelFromKeys(int level, int row);
    void repaintRows();

    Settings _settings;
    PopupStack *_stack;
    std::vector<QList<DropMenu>> _levelMenus;
    std::vector<QRectF> _levelRects;
    std::vector<std::optional<int>> _levelParents;
    QList<QPointer<QWidget>> _cards;
    quint64 _openRequest = 0;
    int _keyLevel = 0;
    int _keyRow = -1;
    bool _keyShown = false;
};

struct DropMenuOptions {
    bool modal = false;
    QPointF offset; // moves the anchor: (0, -48) lets the menu cover the row that opened it
};

struct CustomDropMenuOptions {
    Alignment alignment = Alignment::bottomLeft;
    std::optional<Alignment> fallbackAlignment; // taken when it overflows on fewer axes
    bool takeFocus = true;                      // a non-modal popup may leave the focus where it is
    std::optional<QRectF> anchor; // in window coordinates; when given, offset is ignored
    bool modal = false;
    QPointF offset;
};

// The caller's box in window coordinates, moved to the point `offset` inside it.
QRectF anchorOf(QWidget *context, const QPointF &offset = QPointF());

// The item height comes before the width (callers pass 40 or 48, then 180).
QCoro::Task<> showDropMenu(QWidget *context, QList<DropMenu> items, std::optional<Alignment> alignment,
                           double itemHeight, double width, DropMenuOptions options = {});
// At a rectangle in window coordinates (callers pass a zero-size one at the pointer), 200 wide, rows 40 high.
QCoro::Task<> showMouseDropMenu(QWidget *context, QRectF rect, QList<DropMenu> items);
// Shows what the builder makes (it receives the popup's own context) at exactly width × height; height first.
QCoro::Task<> showCustomDropMenu(std::function<QWidget *(QWidget *popupContext)> builder, QWidget *context,
                                 double height, double width, CustomDropMenuOptions options = {});

} // namespace zorv::ui
