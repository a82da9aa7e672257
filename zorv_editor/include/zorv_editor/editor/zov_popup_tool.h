#pragma once
// The slash menu of the block editor: typing "/" in a text block offers block actions
// (headings, lists, link, quote, formula, code, table, divider) filtered by what follows the
// slash. The tool keeps the shown actions and the highlight; a view presents the menu through
// `present` / `dismiss` (without one the tool still tracks the open state).
#include "zorv_editor/editor/cursor/cursor_position.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zorv::editor {

class YsEditController;

struct ToolAction {
    QStringList keyWords;
    std::function<void()> action;
    QString title;
    std::optional<QString> shortcutHint;

    // Title or a key word contains the query (lower-cased; an empty query matches all).
    bool containsKey(const QString &query) const;
    // Title or a key word begins with the query (lower-cased; an empty query begins none).
    bool beginsKey(const QString &query) const;
};

// The slash before the caret: the menu's anchor (view coordinates), the text from the slash
// to the caret (the slash included), and the caret positions before the slash and now.
struct IndexSelection {
    QRectF rect;
    QString text;
    CursorPosition start;
    CursorPosition end;
};

// What a view shows for an open menu.
struct ZovPopupToolMenu {
    QRectF anchor;
    std::vector<ToolAction> actions;
    int highlightedIndex = 0;
    double scrollOffset = 0;
};

class ZovPopupTool {
public:
    static constexpr double kWidth = 300;
    static constexpr double kItemHeight = 36;
    static constexpr double kMaxHeight = 240;

    explicit ZovPopupTool(YsEditController *controller);

    YsEditController *controller;
    // The view's menu: shown by present (again on every refresh), closed by dismiss.
    std::function<void(const ZovPopupToolMenu &)> present;
    std::function<void()> dismiss;

    bool isOpen() const { return _open; }
    const std::vector<ToolAction> &shownActions() const { return _shown; }
    int highlightedIndex() const { return _highlighted; }
    // The first level's initial scroll: 36 x index + 8, less 204 when beyond it.
    static double scrollOffsetFor(int highlightedIndex);

    std::vector<ToolAction> allActions();
    std::optional<IndexSelection> getSlashRange() const;
    std::optional<QRectF> getRangeSelectRect(const CursorPosition &start, const CursorPosition &end) const;

    void show(bool force = false);
    void hide();
    void toUp();
    void toDown();
    // Enter while the menu is open: runs the highlighted action and returns true only after Up
    // or Down moved the highlight, or while the filter begins the highlighted action's title or
    // a key word; otherwise closes the menu and returns false (the line breaks as usual).
    bool enter();
    // The view closed the menu (a press outside it).
    void onClosed();
    // Runs a shown action (a click on its row); the menu stays until its next refresh.
    void runAction(int index);

private:
    std::optional<CursorPosition> caretPosition() const;
    void deleteSlash();
    void addTitle(int level);
    void addItemType(const QString &itemType);
    void addLink();
    void addQuote();
    void addFormula();
    void addCode();
    void addTable();
    void addLine();

    bool _open = false;
    bool _moved = false;
    QString _filter;
    std::vector<ToolAction> _shown;
    int _highlighted = 0;
};

} // namespace zorv::editor
