#pragma once
// What carries one tag: the global search dialog opened on the notes with the
// tag as filter. A chosen record replaces the current location with its page.
#include "features/search/ui/global_search_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <variant>

namespace zorv {

class GlobalSearchView;

// The search engine under its own name for this dialog.
class TagLinkController : public GlobalSearchController {
    Q_OBJECT
public:
    using GlobalSearchController::GlobalSearchController;
};

// The record a chosen result hands on; none for what opens nothing.
using TagLinkRecord = std::variant<std::monostate, ZorvNote, ZorvDocNodeContent, search::TaskSummary, ZorvTaskNode, ZorvDocRepository>;

class TagLinkDialog : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double minBoxWidth = 680;

    explicit TagLinkDialog(TagLinkController *controller, QWidget *parent = nullptr);
    TagLinkController *linkController() const;
    GlobalSearchView *searchView() const { return _search; }

    std::function<void()> onClose;
    std::function<void(TagLinkRecord)> onOpenResult;

    // Opens the dialog on the notes that carry the tag; completes when it closed.
    static QCoro::Task<> show(QWidget *context, QString tag);
    // The same with a controller made by the caller (the dialog takes it).
    static QCoro::Task<> show(QWidget *context, TagLinkController *controller);

    // The record of a result: notes, document contents, task summaries and task items.
    static TagLinkRecord recordOf(const search::SearchResultPtr &result);
    // Replaces the current location with the record's page; nothing for what has none.
    static void openResult(QWidget *context, const TagLinkRecord &record);

private:
    GlobalSearchView *_search;
};

} // namespace zorv
