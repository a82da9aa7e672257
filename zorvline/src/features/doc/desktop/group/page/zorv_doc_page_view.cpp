/*
 * Lays out the tree view and the content view in a split, wrapped in a listener that passes title
 * changes to the page controller. The widgets are all made once in the constructor, and later
 * changes reach them through their own controllers.
 */
#include "features/doc/desktop/group/page/zorv_doc_page_view.h"
#include "moc_zorv_doc_page_view.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "features/doc/desktop/group/content/zorv_doc_content_controller.h"
#include "features/doc/desktop/group/content/zorv_doc_content_view.h"
#include "features/doc/desktop/group/page/zorv_doc_page_controller.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_view.h"
#include "features/doc/desktop/update_title_notification.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorv_ui/split_layout.h"

#include <QVBoxLayout>

namespace zorv {

ZorvDocPageView::ZorvDocPageView(ZorvDocPageController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ZorvDocPageView"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    QPointer<ZorvDocPageView> self(this);
    // It has to enclose the split, so that notifications sent from widgets in either pane pass
    // through it.
    auto *listener = new UpdateTitleNotificationListener([self](const UpdateTitleNotification &n) {
        if (self && self->pageController())
            self->pageController()->onUpdateTitle(n);
        return true;
    });
    auto *inner = new QVBoxLayout(listener);
    inner->setContentsMargins(0, 0, 0, 0);
    box->addWidget(listener);

    _treeView = new ZorvDocTreeView(controller->treeController);
    _contentView = new ZorvDocContentView(controller->contentController);

    ui::SplitLayout::Settings s;
    s.primary = _treeView;
    s.secondary = _contentView;
    s.primaryPosition = ui::PrimaryPosition::left;
    // A split controller with no size yet, position and lastSize both 0, starts at 320. Otherwise
    // its position is kept: 400 stays 400, and a tree closed earlier, with position 0 and lastSize
    // 400, stays closed when the view is made again.
    s.primarySize = controller->splitLayoutController->lastSize > 0 || controller->splitLayoutController->position > 0
                        ? controller->splitLayoutController->position
                        : 320;
    s.primaryMinSize = 320;
    s.splitColor = DesktopLayoutTokens::splitLayoutDividerColor(currentDesktopTheme());
    _split = new ui::SplitLayout(controller->splitLayoutController, s, listener);
    _split->setObjectName(QStringLiteral("DocPageSplit"));
    inner->addWidget(_split);
}

ZorvDocPageView::~ZorvDocPageView() = default;

ui::SplitLayout *ZorvDocPageView::split() const { return _split; }

ZorvDocTreeView *ZorvDocPageView::treeView() const { return _treeView; }

// The cast holds because the constructor accepts no other controller type.
ZorvDocPageController *ZorvDocPageView::pageController() const {
    return static_cast<ZorvDocPageController *>(controller());
}

// Empty on purpose of the structure above: an update of the page controller must not recreate the
// panes.
void ZorvDocPageView::build() {}

} // namespace zorv
