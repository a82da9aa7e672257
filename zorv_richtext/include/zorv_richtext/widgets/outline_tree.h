#pragma once
// The heading outline beside the editor: a header with fold-all and unfold-all, one row
// per visible heading (indented by level, the active one marked), folding of sub-heading
// rows that is the outline's own (it never folds the document), and keyboard navigation.
// The panel binds the tree to an outline controller.
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QScrollArea;

namespace zorv::richtext {

// Leading inset of a row: 8 + 14 per level below the first, at most 5 steps.
double outlineRowLeadingInset(int level);
// Alpha of the level badge's chip: 32 for H1 down to 12 for H6.
int outlineBadgeAlpha(int level);
// Whether each item has a sub-heading inside its section; one sweep over the items.
std::vector<bool> outlineTreeCollapsible(const std::vector<OutlineItem> &items);
// The rows shown under the folded ids, each with its collapsed flag set to whether it is
// folded; one sweep over the items.
std::vector<OutlineItem> outlineVisibleItems(const std::vector<OutlineItem> &items, const QSet<QString> &folded);
// The block id of the nearest heading at or above the caret; none without a selection or
// above the first heading.
std::optional<QString> outlineActiveBlockId(const ZorvOutlineController &controller);

class OutlineRowsView;

class ZorvOutlineTree final : public QWidget {
public:
    static constexpr int rowHeight = 36;
    using EmptyBuilder = std::function<QWidget *(QWidget *parent)>;

    ZorvOutlineTree(EmptyBuilder emptyBuilder, EditorTheme theme = EditorTheme::light(), QWidget *parent = nullptr);
    ~ZorvOutlineTree() override;

    // A new list keeps only the folded ids that are still foldable headings.
    void setItems(std::vector<OutlineItem> items);
    void setActiveBlockId(std::optional<QString> blockId);
    void setDesktopWidth(double width);
    void setAutofocus(bool on) { _autofocus = on; }
    std::function<void(const OutlineItem &)> onSelect;

    const std::vector<OutlineItem> &items() const { return _items; }
    const std::vector<OutlineItem> &visibleItems() const { return _visible; }
    const std::optional<QString> &activeBlockId() const { return _activeBlockId; }
    bool isCollapsible(const OutlineItem &item) const;
    const QSet<QString> &treeCollapsedIds() const { return _folded; }
    int focusedIndex() const { return _focusedIndex; }

    void toggleTreeCollapse(const OutlineItem &item);
    void collapseAll();
    void expandAll();
    int clampFocusedIndex(int count, std::optional<int> candidate = std::nullopt) const;

    // Parts, for the host and tests.
    QAbstractButton *collapseAllButton() const;
    QAbstractButton *expandAllButton() const;
    QWidget *emptyView() const { return _emptyView; }
    QScrollArea *scrollArea() const { return _scroll; }
    QWidget *rowsView() const;
    // Row rectangles in the rows view's coordinates.
    QRect rowRect(int visibleIndex) const;
    std::optional<QRect> toggleRect(int visibleIndex) const;
    const EditorTheme &theme() const { return _theme; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class OutlineRowsView;
    void setFolded(QSet<QString> folded);
    void refresh();
    void applyWidth();

    EmptyBuilder _emptyBuilder;
    EditorTheme _theme;
    std::vector<OutlineItem> _items;
    std::vector<bool> _collapsible;
    QHash<QString, int> _indexById;
    std::vector<OutlineItem> _visible;
    std::optional<QString> _activeBlockId;
    QSet<QString> _folded;
    int _focusedIndex = 0;
    double _desktopWidth = 300;
    bool _autofocus = false;
    bool _shownOnce = false;
    QAbstractButton *_collapseAll = nullptr;
    QAbstractButton *_expandAll = nullptr;
    QScrollArea *_scroll = nullptr;
    OutlineRowsView *_rows = nullptr;
    QWidget *_emptyView = nullptr;
};

// The outline's title alone (icon and "大纲"), above another outline list.
class ZorvOutlineHeader final : public QWidget {
public:
    explicit ZorvOutlineHeader(EditorTheme theme = EditorTheme::light(), QWidget *parent = nullptr);
};

// Binds a tree to an outline controller: rebuilt on each of its notifications, the active
// heading worked out at each rebuild, a chosen row selected through the controller.
class ZorvOutlinePanel final : public QWidget {
public:
    ZorvOutlinePanel(ZorvOutlineController *controller, double width, ZorvOutlineTree::EmptyBuilder emptyBuilder,
                     EditorTheme theme = EditorTheme::light(), QWidget *parent = nullptr);
    ~ZorvOutlinePanel() override;

    void setController(ZorvOutlineController *controller);
    ZorvOutlineController *controller() const { return _controller; }
    // Rebuilds from the controller (the host calls it when it rebuilds, e.g. on a caret move).
    void rebuild();
    ZorvOutlineTree *tree() const { return _tree; }

private:
    void unsubscribe();
    ZorvOutlineController *_controller = nullptr;
    ChangeNotifier::ListenerId _listener = 0;
    ZorvOutlineTree *_tree = nullptr;
};

} // namespace zorv::richtext
