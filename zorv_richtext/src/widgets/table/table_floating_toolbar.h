#pragma once
// The floating table toolbar: insert buttons, merge or split, and the row, column, cell style,
// table and more menus, enabled and checked from the toolbar state of the range. Every choice
// becomes a table toolbar intent for the editor to perform.
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/table/table_toolbar_actions.h"
#include "zorv_richtext/widgets/editor_tokens.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;

namespace zorv::richtext {

class TableBlockNode;

struct TableFloatingToolbarSettings {
    std::shared_ptr<const TableBlockNode> table;
    int blockIndex = 0;
    TableCellRange range;
    std::function<void(const TableToolbarActionIntent &)> onAction;
    EditorTheme theme = EditorTheme::light();
    EditorTokens tokens = EditorTokens::desktop();
};

// The menu lists; each item's value is "table-action:<action>" with ":<colour>" for the
// background item.
std::vector<EditorPopupMenuEntry> tableToolbarRowItems(const TableToolbarState &state, bool includeSelection = false);
std::vector<EditorPopupMenuEntry> tableToolbarColumnItems(const TableToolbarState &state,
                                                          bool includeSelection = false);
std::vector<EditorPopupMenuEntry> tableToolbarCellItems(const TableToolbarState &state);
std::vector<EditorPopupMenuEntry> tableToolbarSelectionItems(const TableToolbarState &state);
std::vector<EditorPopupMenuEntry> tableToolbarTableItems(const TableToolbarState &state, bool includeSelectTable = true);
std::vector<EditorPopupMenuEntry> tableToolbarMoreItems(const TableToolbarState &state);
// The intent an item's value stands for; none for another value.
std::optional<TableToolbarActionIntent> tableToolbarIntentFor(const QString &value, int blockIndex,
                                                              const TableCellRange &range);

class TableFloatingToolbar final : public QWidget {
public:
    static constexpr int spacing = 2;
    explicit TableFloatingToolbar(TableFloatingToolbarSettings settings, QWidget *parent = nullptr);

    const TableToolbarState &state() const { return _state; }
    const TableFloatingToolbarSettings &settings() const { return _settings; }
    // The button or menu button with the label (its tooltip), in bar order.
    QAbstractButton *button(const QString &label) const;
    QStringList labels() const;
    // Opens the menu of a menu button below it; the route id, 0 without one.
    quint64 openMenu(const QString &label);
    void dispatch(TableToolbarAction action, std::optional<qint64> backgroundColor = std::nullopt) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Control {
        QWidget *widget = nullptr;
        QString label; // empty for a divider
        std::function<std::vector<EditorPopupMenuEntry>()> menu;
    };
    void addButton(TableToolbarAction action, const QString &label, const QString &icon, bool enabled);
    void addMenuButton(const QString &label, const QString &icon,
                       std::function<std::vector<EditorPopupMenuEntry>()> items);
    void addDivider();
    int placeControls(int width, bool apply);

    TableFloatingToolbarSettings _settings;
    TableToolbarState _state;
    std::vector<Control> _controls;
};

// The toolbar on its floating surface, keyed "table-floating-toolbar".
QWidget *buildTableFloatingToolbar(const TableFloatingToolbarSettings &settings);
// The toolbar inside a surface made by buildTableFloatingToolbar.
TableFloatingToolbar *tableFloatingToolbarOf(QWidget *surface);

} // namespace zorv::richtext
