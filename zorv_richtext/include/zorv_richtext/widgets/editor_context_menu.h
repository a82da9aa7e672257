#pragma once
// The editor's right-click menu as data (items, dividers, the context they act on, the host's
// own entries merged after the built-in ones, running an item), and the two compact text
// toolbars of touch layouts: one over a selection, one at a caret.
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QAbstractButton;
class QAbstractScrollArea;

namespace zorv::richtext {

enum class ZorvEditorContextMenuDefaultAction {
    copy,
    cut,
    paste,
    delete_,
    selectAll,
    insertParagraph,
    insertHeading,
    insertQuote,
    insertCodeBlock,
    insertDivider,
    insertTable,
    insertImage,
    insertVideo,
    insertFile,
    insertFormula,
    insertCallout,
};

struct ZorvEditorContextMenuContext {
    std::optional<DocumentSelection> selection;
    bool canEdit = false;
};

struct ZorvEditorContextMenuItem {
    QString id;
    QString label;
    QString icon; // a Material icon name
    std::optional<QString> shortcut;
    std::optional<ZorvEditorContextMenuDefaultAction> defaultAction;
    std::function<QCoro::Task<>(const ZorvEditorContextMenuContext &)> action;
    bool enabled = true;
    bool visible = true;
    bool destructive = false;

    // Runs the action when enabled; a disabled item completes at once and runs nothing.
    QCoro::Task<> invoke(const ZorvEditorContextMenuContext &context) const;
};

struct ZorvEditorContextMenuDivider {
    friend bool operator==(const ZorvEditorContextMenuDivider &, const ZorvEditorContextMenuDivider &) = default;
};

using ZorvEditorContextMenuEntry = std::variant<ZorvEditorContextMenuItem, ZorvEditorContextMenuDivider>;

enum class ZorvEditorContextMenuDefaultItemsPolicy { include };

struct ZorvEditorContextMenuConfiguration {
    std::vector<ZorvEditorContextMenuEntry> entries;
    ZorvEditorContextMenuDefaultItemsPolicy defaultItems = ZorvEditorContextMenuDefaultItemsPolicy::include;

    // A new list: the defaults in their order, then the own entries.
    std::vector<ZorvEditorContextMenuEntry> resolveEntries(const std::vector<ZorvEditorContextMenuEntry> &defaults) const;
};

// Id, label, icon and shortcut hint of a built-in action.
struct ZorvEditorContextMenuDefaultInfo {
    QString id;
    QString label;
    QString icon;
    std::optional<QString> shortcut;
};
ZorvEditorContextMenuDefaultInfo contextMenuDefaultInfo(ZorvEditorContextMenuDefaultAction action);

// The built-in entries for a context in menu order, each running `run` with its action.
std::vector<ZorvEditorContextMenuEntry> buildDefaultContextMenuEntries(
    const ZorvEditorContextMenuContext &context,
    const std::function<QCoro::Task<>(ZorvEditorContextMenuDefaultAction, const ZorvEditorContextMenuContext &)> &run);

// A toolbar button's callback: plain, or giving a task whose failure is ignored.
using MobileToolbarCallback = std::function<std::optional<QCoro::Task<>>()>;

class MobileTextToolbar : public QWidget {
public:
    QAbstractButton *button(const QString &id) const;
    QStringList buttonIds() const;

protected:
    MobileTextToolbar(EditorTheme theme, QWidget *parent);
    void addButton(const QString &id, const QString &label, bool enabled, MobileToolbarCallback callback);
    void paintEvent(QPaintEvent *event) override;

private:
    void fitRowHeight();
    EditorTheme _theme;
    QWidget *_row = nullptr;
    QAbstractScrollArea *_scroll = nullptr;
};

class ZorvMobileSelectionToolbar final : public MobileTextToolbar {
public:
    struct Options {
        bool canEdit = false;
        bool canPaste = false;
        bool canSearch = false;
        MobileToolbarCallback onSelectAll, onCut, onCopy, onPaste, onSearch;
    };
    explicit ZorvMobileSelectionToolbar(Options options, EditorTheme theme = EditorTheme::light(),
                                        QWidget *parent = nullptr);
};

class ZorvMobileCaretToolbar final : public MobileTextToolbar {
public:
    struct Options {
        bool canEdit = false;
        bool canPaste = false;
        MobileToolbarCallback onSelect, onPaste, onSelectAll;
    };
    explicit ZorvMobileCaretToolbar(Options options, EditorTheme theme = EditorTheme::light(),
                                    QWidget *parent = nullptr);
};

} // namespace zorv::richtext
