#pragma once
// The content area of a repository page: makes the tab items of opened pages
// and hands them to its layout controller; keeps tab titles in step with
// title changes.
#include "features/doc/desktop/group/content/zorv_content_item.h"
#include "zorv_ui/mvc_controller.h"

#include <functional>
#include <optional>

namespace zorv {

namespace ui {
class ReorderableTabController;
}

class ZorvDocContentLayoutController;
struct UpdateTitleNotification;

class ZorvDocContentController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit ZorvDocContentController(QObject *parent = nullptr);
    ~ZorvDocContentController() override;

    ZorvDocContentLayoutController *layoutController = nullptr;

    void openDocNode(const std::optional<ZorvDocNode> &node, std::optional<OpenPosition> position = std::nullopt,
                     std::optional<SearchItem> searchItem = std::nullopt);
    ZorvContentItem createContentItem(const ZorvDocNode &node, std::optional<OpenPosition> position,
                                      std::optional<SearchItem> searchItem) const;
    void onUpdateTitle(const UpdateTitleNotification &notification);
    void updateTabTitle(ui::ReorderableTabController *pane, const QString &tabId, const QString &title);
    std::optional<ZorvDocNode> findOpenDocNode(const QString &id) const;
    std::optional<ZorvDocNode> selectedDocNode() const;

    void onReplace(QWidget *context, ui::MvcController *previous) override;

    // The editor of a tab, by the page's type (shared by every content item).
    static QWidget *buildContentView(QWidget *context, ui::TabItem &tab);
    // Replaces the editors of every tab while set (tests and benchmarks).
    using ContentViewOverride = std::function<QWidget *(QWidget *context, ui::TabItem &tab)>;
    static ContentViewOverride &contentViewOverride();
    // Which editor a type opens: "rich", "mind", "draw" or "" (none), by the lower-cased type.
    static QString editorKindForType(const std::optional<QString> &docNodeType);
    // The tab icon of a type, by exact lower-cased match.
    static QString iconForType(const std::optional<QString> &docNodeType);
};

} // namespace zorv
