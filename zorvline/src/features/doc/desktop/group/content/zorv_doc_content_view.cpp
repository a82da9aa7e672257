/*
 * Wraps the two panes in a listener that catches title notifications coming up from the editors
 * and hands them to the content controller. The layout view is made once, and build() points it at
 * another layout controller when the content controller holds a different one.
 */
#include "features/doc/desktop/group/content/zorv_doc_content_view.h"
#include "moc_zorv_doc_content_view.cpp"

#include "features/doc/desktop/group/content/layout/zorv_doc_content_layout_controller.h"
#include "features/doc/desktop/group/content/layout/zorv_doc_content_layout_view.h"
#include "features/doc/desktop/group/content/zorv_doc_content_controller.h"
#include "features/doc/desktop/update_title_notification.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

ZorvDocContentView::ZorvDocContentView(ZorvDocContentController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ZorvDocContentView"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    QPointer<ZorvDocContentView> self(this);
    auto *listener = new UpdateTitleNotificationListener([self](const UpdateTitleNotification &n) {
        // The controller is looked up for each notification, so one that has replaced another
        // receives the later titles.
        if (self && self->controller())
            static_cast<ZorvDocContentController *>(self->controller())->onUpdateTitle(n);
        return false;
    });
    auto *inner = new QVBoxLayout(listener);
    inner->setContentsMargins(0, 0, 0, 0);
    _layoutView = new ZorvDocContentLayoutView(controller->layoutController, listener);
    inner->addWidget(_layoutView);
    box->addWidget(listener);
}

void ZorvDocContentView::build() {
    auto *c = static_cast<ZorvDocContentController *>(controller());
    // After onReplace() has taken over the old layout controller the two are equal, and the panes
    // stay untouched.
    if (c && _layoutView->controller() != c->layoutController)
        _layoutView->setController(c->layoutController);
}

} // namespace zorv
