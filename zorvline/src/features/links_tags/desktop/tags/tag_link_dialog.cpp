/*
 * Wraps the global search view in a dialog for one tag and turns a chosen result into navigation.
 * The search view's callbacks pass through the dialog's own onClose and onOpenResult, which show()
 * fills in before the dialog is displayed. A result is first reduced to a record variant by
 * recordOf(), and openResult() then picks the route from the alternative that the variant holds.
 */
#include "features/links_tags/desktop/tags/tag_link_dialog.h"
#include "moc_tag_link_dialog.cpp"

#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "features/search/desktop/global_search_view.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

TagLinkDialog::TagLinkDialog(TagLinkController *controller, QWidget *parent)
    : ui::MvcView(controller, parent), _search(new GlobalSearchView(controller)) {
    setObjectName(QStringLiteral("TagLinkDialog"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_search);
    // Both lambdas look up the dialog's callbacks when they run, not here, so show() can assign
    // them after construction and an unset one is skipped.
    _search->onClose = [this] {
        if (onClose)
            onClose();
    };
    _search->onOpenResult = [this](search::SearchResultPtr result) {
        if (onOpenResult)
            onOpenResult(recordOf(result));
    };
}

TagLinkController *TagLinkDialog::linkController() const { return static_cast<TagLinkController *>(controller()); }

QCoro::Task<> TagLinkDialog::show(QWidget *context, QString tag) {
    co_await show(context, new TagLinkController(tag, search::SearchTypeLabel::note));
}

QCoro::Task<> TagLinkDialog::show(QWidget *context, TagLinkController *controller) {
    auto *dialog = new TagLinkDialog(controller);
    // The controller has to exist before the dialog, so ownership is settled only now: it is
    // destroyed together with the dialog.
    controller->setParent(dialog);
    QPointer<TagLinkDialog> self(dialog);
    QPointer<QWidget> opener(context);
    dialog->onClose = [self] {
        if (self)
            closeDesktopDialog(self);
    };
    // The opener may be destroyed while the dialog is up; the current route's context then takes
    // its place. The record arrives by value, so it stays usable after the dialog has been closed.
    dialog->onOpenResult = [self, opener](TagLinkRecord record) {
        if (self)
            closeDesktopDialog(self);
        openResult(opener ? opener.data() : Routes::currentContext(), record);
    };
    co_await GlobalSearchView::showInDialog(context, dialog, QMargins(32, 24, 32, 24));
}

// A null result or a type not tested here gives the empty alternative, for which openResult() has
// no branch.
TagLinkRecord TagLinkDialog::recordOf(const search::SearchResultPtr &result) {
    if (!result)
        return std::monostate();
    if (auto *n = dynamic_cast<const search::NoteSearchResult *>(result.get()))
        return n->note();
    if (auto *d = dynamic_cast<const search::DocSearchResult *>(result.get()))
        return d->docContent();
    if (auto *t = dynamic_cast<const search::TaskSearchResult *>(result.get()))
        return t->data();
    if (auto *i = dynamic_cast<const search::TaskNodeSearchResult *>(result.get()))
        return i->taskNode();
    return std::monostate();
}

void TagLinkDialog::openResult(QWidget *context, const TagLinkRecord &record) {
    Router &router = context ? Routes::of(context) : Routes::webRouter();
    if (auto *note = std::get_if<ZorvNote>(&record)) {
        router.go(QStringLiteral("/note/detail/") + note->uuid);
    } else if (auto *repo = std::get_if<ZorvDocRepository>(&record)) {
        router.go(QStringLiteral("/doc/repo/") + repo->uuid);
    } else if (auto *task = std::get_if<search::TaskSummary>(&record)) {
        if (!task->uuid.isEmpty())
            router.go(QStringLiteral("/task/detail/") + task->uuid);
    } else if (auto *doc = std::get_if<ZorvDocNodeContent>(&record)) {
        // As the search dialog opens it: the group's page with the node selected.
        if (doc->docGroupId && !doc->docGroupId->isEmpty())
            fireAndForget(NavigationHelper::navigateToDocGroup(context, *doc->docGroupId, doc->docNodeId));
    } else if (auto *item = std::get_if<ZorvTaskNode>(&record)) {
        // An item opens inside its task: taskId "t1" with uuid "n1" goes to "/task/detail/t1" with
        // taskNodeId "n1". Without a task id nothing opens.
        if (item->taskId && !item->taskId->isEmpty())
            router.go(QStringLiteral("/task/detail/") + *item->taskId,
                      QVariantMap{{QStringLiteral("taskNodeId"), item->uuid}});
    }
}

} // namespace zorv
