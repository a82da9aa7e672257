/*
 * Connects the global search, tag and link set views to the slots through which other features
 * open them, and registers the tag page's route. The slots are plain assignments, so a second run
 * replaces the handlers. Those that start a coroutine hand it to fireAndForget and return without
 * waiting for the view.
 */
#include "shell/global_views_startup.h"

#include "core/hooks/app_startup_hooks.h"
#include "features/search/desktop/global_search_view.h"
#include "features/links_tags/desktop/tags/tag_link_dialog.h"
#include "features/links_tags/desktop/tag_manage/tag_manage_page_desktop.h"
#include "features/task/desktop/task_view_slots.h"
#include "features/links_tags/desktop/zorv_link/zorv_link_set_detail_controller.h"
#include "features/links_tags/desktop/zorv_link/zorv_link_set_detail_view.h"
#include "features/links_tags/desktop/zorv_link/zorv_link_set_view.h"
#include "parts/editor/widget/note_view_slots.h"
#include "zorvline_shared/fire_and_forget.h"

namespace zorv {

void installGlobalViews() {
    TagManagePageDesktop::registerRoute();
    AppStartupHooks::instance().openGlobalSearch = [](QWidget *context) {
        fireAndForget(GlobalSearchView::show(context));
    };
    NoteViewSlots::instance().showGlobalSearch = [](QWidget *context, QString type, std::optional<Moment> date) {
        GlobalSearchView::ShowOptions options;
        // The type comes as a plain string, so this option is set even when the string is empty;
        // the task slot below can leave it unset.
        options.initialType = type;
        options.initialDate = date;
        fireAndForget(GlobalSearchView::show(context, options));
    };
    TaskViewSlots::showGlobalSearch = [](QWidget *context, std::optional<QString> type, std::optional<QDateTime> date,
                                         std::optional<QString> tag) {
        GlobalSearchView::ShowOptions options;
        options.initialType = std::move(type);
        // Converted through epoch milliseconds, which keeps the instant: one second after the
        // epoch passes as 1000.
        if (date)
            options.initialDate = Moment::fromMillisecondsSinceEpoch(date->toMSecsSinceEpoch());
        options.tag = std::move(tag);
        fireAndForget(GlobalSearchView::show(context, options));
    };
    NoteViewSlots::instance().showTagLinkDialog = [](QWidget *context, QString tag) {
        fireAndForget(TagLinkDialog::show(context, tag));
    };
    NoteViewSlots::instance().makeLinkSetDetailView = [](QWidget *parent, QString collectionId,
                                                         std::function<void()> onClose) -> QWidget * {
        // The view's constructor needs the controller, so the controller starts without a parent.
        // Once the view exists it becomes the owner, and deleting the view deletes the controller
        // too.
        auto *controller = new ZorvLinkSetDetailController(collectionId);
        auto *view = new ZorvLinkSetDetailView(controller, std::move(onClose), parent);
        controller->setParent(view);
        return view;
    };
    NoteViewSlots::instance().showLinkSetChooser = [](QWidget *context,
                                                      std::function<void(QString uuid, QString title)> chosen) {
        fireAndForget(ZorvLinkSetView::show(context, [chosen](ZorvLinkSet linkSet) {
            // The callback may be empty, and calling an empty std::function throws. A link set
            // without a title is passed on with an empty string.
            if (chosen)
                chosen(linkSet.uuid, linkSet.title.value_or(QString()));
        }));
    };
}

} // namespace zorv
