/*
 * Builds the repository page once, in the constructor: a title listener fills the view, and a
 * split layout inside it holds the tree and the content. The tree widget comes from a slot that
 * must be filled before the page is constructed, with a plain coloured ground used otherwise.
 * Title changes go from the listener to the page controller, and the sidebar's starting width
 * comes from the controller's split state.
 */
#include "view/desktop/doc/group/page/zorv_doc_page_view.h"

#include "theme/desktop_theme_context.h"
#include "view/desktop/doc/group/content/zorv_doc_content_controller.h"
#include "view/desktop/doc/group/content/zorv_doc_content_view.h"
#include "view/desktop/doc/group/page/desktop_doc_colors.h"
#include "view/desktop/doc/group/page/zorv_doc_page_controller.h"
#include "view/desktop/doc/update_title_notification.h"
#include "widgets/desktop/desktop_layout_tokens.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/log_util.h"

#include <QPainter>
#include <QVBoxLayout>

namespace zorv {

namespace {
// The sidebar's ground while no tree view is there.
class DocTreeSidebarGround : public QWidget {
public:
    DocTreeSidebarGround() {
        // The colour is looked up on each paint, so a repaint is all that a theme change needs.
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), DesktopDocColors::surfaceMix());
    }
};
} // namespace

ZorvDocPageView::TreeViewSlot &ZorvDocPageView::treeViewSlot() {
    static TreeViewSlot slot;
    return slot;
}

ZorvDocPageView::ZorvDocPageView(ZorvDocPageController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ZorvDocPageView"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    QPointer<ZorvDocPageView> self(this);
    auto *listener = new UpdateTitleNotificationListener([self](const UpdateTitleNotification &n) {
        // Both the view and its controller are checked, as either may be gone when a notification
        // arrives.
        if (self && self->pageController())
            self->pageController()->onUpdateTitle(n);
        // True stops the notification here, even when there was no controller to take it.
        return true;
    });
    auto *inner = new QVBoxLayout(listener);
    inner->setContentsMargins(0, 0, 0, 0);
    box->addWidget(listener);

    if (const TreeViewSlot &slot = treeViewSlot())
        _treeView = slot(controller->treeController, nullptr);
    // Covers an unset slot as well as one that returned null, so the split gets a primary widget
    // either way.
    if (!_treeView) {
        LogUtil::print(QStringLiteral("document tree view: not available"));
        _treeView = new DocTreeSidebarGround;
    }
    _treeView->setObjectName(QStringLiteral("DocTreeSidebar"));
    _contentView = new ZorvDocContentView(controller->contentController);

    ui::SplitLayout::Settings s;
    s.primary = _treeView;
    s.secondary = _contentView;
    s.primaryPosition = ui::PrimaryPosition::left;
    // A split that has been used before keeps its position, even 0: lastSize 350 with position 0
    // leaves the sidebar closed. Only when both are 0, as on first use, does the sidebar start at
    // 320.
    s.primarySize = controller->splitLayoutController->lastSize > 0 || controller->splitLayoutController->position > 0
                        ? controller->splitLayoutController->position
                        : 320;
    s.primaryMinSize = 320;
    s.splitColor = DesktopLayoutTokens::splitLayoutDividerColor(currentDesktopTheme());
    // The listener is the parent, which puts both the tree and the content inside it.
    _split = new ui::SplitLayout(controller->splitLayoutController, s, listener);
    _split->setObjectName(QStringLiteral("DocPageSplit"));
    inner->addWidget(_split);
}

ZorvDocPageView::~ZorvDocPageView() = default;

ui::SplitLayout *ZorvDocPageView::split() const { return _split; }

ZorvDocPageController *ZorvDocPageView::pageController() const {
    // The cast holds because the constructor accepts no other controller type.
    return static_cast<ZorvDocPageController *>(controller());
}

// Left empty because the constructor has already made the widgets.
void ZorvDocPageView::build() {}

} // namespace zorv
