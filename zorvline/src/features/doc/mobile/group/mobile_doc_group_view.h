#pragma once
// The phone folder page ("/mobile/doc/group/:docGroupId"): a tree pane with the repository's
// folders and the active folder's document tree, and a content pane with the opened document in
// the phone rich-text or mind-map editor. The tree pane starts at the full width and closes when
// a document opens; the toggle button, the title and the empty state bring it back.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorv_ui/change_notifier.h"
#include "zorvline_client/records/doc_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

namespace zorv {

namespace ui {
class SplitLayout;
class SplitLayoutController;
} // namespace ui
class DesktopButton;
class DocGroupTabController;
class DocServiceImpl;
class MobileDocTreeController;
class MobileDocTreeView;
class MobileKitText;
class ZorvMindContentController;
class ZorvRichContentController;

class MobileDocGroupController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    MobileDocGroupController(QString docGroupId, std::optional<QString> docNodeId = std::nullopt, QObject *parent = nullptr);
    ~MobileDocGroupController() override;

    QString docGroupId;
    std::optional<QString> docNodeId;
    DocServiceImpl &docService();
    void setDocService(DocServiceImpl *service) { _docService = service; }
    DocGroupTabController *groupTabController() const { return _groupTab; }
    MobileDocTreeController *docTreeController() const { return _tree; }
    ui::SplitLayoutController *splitLayoutController() const { return _split; }
    // The editor controller of the opened document (rich text or mind map), if any.
    ui::MvcController *contentController() const { return _content; }
    ZorvRichContentController *richController() const;
    ZorvMindContentController *mindController() const;
    std::optional<ZorvDocNode> currentDocNode;
    bool isDocTreeVisible = true;
    // The last width of the tree pane in this run of the program.
    static std::optional<double> &lastDocTreePaneWidth();

    std::optional<ZorvDocGroup> activeGroup() const;
    QString activeGroupId() const;
    QString currentDocNodeType() const;
    bool isRichContent() const;
    bool isMindMapContent() const;
    bool isEditing() const;
    bool canUndo() const;
    bool canRedo() const;
    bool isCache() const;
    QString currentDocNodeTitle() const;
    // The folder's title, "文档文件夹" when it has none.
    QString folderTitle() const;
    // Once loaded, the folder's id led to no repository (the folder is gone, or an old link).
    bool isGroupMissing() const;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    void toggleDocTree();
    QCoro::Task<> openDocNode(std::optional<ZorvDocNode> node);
    QCoro::Task<> queryAndOpenDocNode(QString uuid);
    QCoro::Task<> saveNote();
    QCoro::Task<> switchDocGroup(ZorvDocGroup group);
    QCoro::Task<> refresh();
    void undo();
    void redo();
    void onSplitLayoutChanged();

private:
    void observeContent(ui::MvcController *content);
    void wireGroupTab();
    void wireTree();

    DocServiceImpl *_docService = nullptr;
    DocGroupTabController *_groupTab = nullptr;
    MobileDocTreeController *_tree = nullptr;
    ui::SplitLayoutController *_split = nullptr;
    QPointer<ui::MvcController> _content;
    QPointer<ui::MvcController> _observed;
    ui::ChangeNotifier::ListenerId _observedId = 0;
};

class MobileDocGroupView : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileDocGroupView(MobileDocGroupController *controller, QWidget *parent = nullptr);
    MobileDocGroupController *groupController() const;

    // The parts, for tests and captures.
    QWidget *toggleButton() const { return _toggle; }
    MobileKitText *titleText() const { return _title; }
    QWidget *searchButton() const { return _search; }
    DesktopButton *undoButton() const { return _undo; }
    DesktopButton *redoButton() const { return _redo; }
    QWidget *moreButton() const { return _more; }
    MobileDocTreeView *treeView() const { return _treeView; }
    QWidget *emptyState() const { return _empty; }
    // Shown in place of the panes when the folder does not exist.
    QWidget *missingState() const { return _missing; }
    // The editor view shown in the content pane, if any.
    QWidget *contentView() const { return _contentView; }
    ui::SplitLayout *splitLayout() const { return _splitLayout; }

    QCoro::Task<> showGroupSheet(ZorvDocGroup group);
    QCoro::Task<> showDocumentSheet();
    QCoro::Task<> deleteGroup(ZorvDocGroup group);
    void onMenu(const QString &key);

protected:
    void build() override;

private:
    void syncContent();

    QWidget *_toggle = nullptr;
    MobileKitText *_title = nullptr;
    QWidget *_search = nullptr;
    DesktopButton *_undo = nullptr;
    DesktopButton *_redo = nullptr;
    QWidget *_more = nullptr;
    QWidget *_divider = nullptr;
    MobileDocTreeView *_treeView = nullptr;
    QWidget *_contentHost = nullptr;
    QWidget *_empty = nullptr;
    QWidget *_missing = nullptr;
    QPointer<QWidget> _contentView;
    QPointer<ui::MvcController> _shownContent;
    ui::SplitLayout *_splitLayout = nullptr;
};

// Installs the builder of "/mobile/doc/group/:docGroupId".
void installMobileDocGroupRoute();

} // namespace zorv
