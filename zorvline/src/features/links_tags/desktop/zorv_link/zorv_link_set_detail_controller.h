#pragma once
// One collection's items with tabs by kind and a search, both applied in
// memory over the whole list (the reload never searches, so the counts and the
// duplicate test see every item). Each reload also looks up every item's
// target once; the cards take those records instead of asking again.
#include "features/search/ui/search_result.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/link_records.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class DesktopTextController;
class SyncRefreshCoordinator;
class ZorvLinkServiceImpl;

// What a link points at, as the last reload found it.
struct ZorvLinkTarget {
    enum class Kind { missing, note, doc, task, taskNode };
    Kind kind = Kind::missing;
    std::optional<ZorvNote> note;
    std::optional<ZorvDocNodeContent> doc;
    std::optional<ZorvTask> task;
    std::optional<ZorvTaskNode> taskNode; // a "task" link whose target is a task item
};

class ZorvLinkSetDetailController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit ZorvLinkSetDetailController(QString linkSetId, QObject *parent = nullptr);
    ~ZorvLinkSetDetailController() override;

    const QString &linkSetId() const { return _linkSetId; }
    // The space shown; the current space when empty.
    QString spaceId;
    QString effectiveSpaceId() const;
    ZorvLinkServiceImpl &linkService();
    DesktopTextController *searchController() const { return _search; }
    std::optional<QString> type; // none: all kinds
    std::optional<ZorvLinkSet> linkSet;
    QList<ZorvLink> allLinks;   // the collection's items
    QList<ZorvLink> shownLinks; // after the type and the search
    // The card identity of a link: type, "_" and target (its own uuid without one).
    static QString cardKey(const ZorvLink &link);
    // The target found for a link by the last reload; none before.
    std::optional<ZorvLinkTarget> targetOf(const ZorvLink &link) const;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    QCoro::Task<> refresh();
    // The collection and its items read again without the spinner: what sync, MCP or another
    // window changed (an item, its note, document or task) shows within the list's debounce.
    QCoro::Task<> reloadAfterChange();
    QCoro::Task<> fetchLinkList();
    int noteCount() const;
    int docCount() const;
    int taskCount() const;
    void setType(std::optional<QString> value);
    void onSearchChanged();

    // Adds an item for a search result; "该链接已存在" for one already there.
    QCoro::Task<> addLinkFromSearch(search::SearchResultPtr result);
    // Links a note or task just created in a quick dialog.
    QCoro::Task<> addCreatedNote(ZorvNote note);
    QCoro::Task<> addCreatedTask(ZorvTask task);
    // Deletes an item (after the page asked).
    QCoro::Task<> removeLink(ZorvLink link);

    // What a link points at in the current space: a deleted record counts as missing, and a
    // "task" target that no task has is read as a task item.
    static QCoro::Task<ZorvLinkTarget> lookUpTarget(ZorvLink link, QString spaceId);

    // Loads started, for tests.
    quint64 loadsStarted() const { return _generation; }
    bool isFetching() const { return _fetching > 0; }
    // The toasts shown, for tests; the toast goes to the window's overlay.
    QStringList toasts;

protected:
    // The target lookups; a test may stand in for them.
    virtual QCoro::Task<ZorvLinkTarget> lookUp(ZorvLink link);

private:
    void listenForChanges();
    void applyFilters();
    QCoro::Task<> filterDeletedContent(QList<ZorvLink> links);
    // Keeps the collection's stored counters equal to its items.
    QCoro::Task<> syncCounters();
    // Stores a new item, reloads, then toasts `stored` (or `failed` and the error).
    QCoro::Task<> storeLink(ZorvLink link, QString stored, QString failed);
    void toast(const QString &text);

    QString _linkSetId;
    std::unique_ptr<SyncRefreshCoordinator> _changes;
    ZorvLinkServiceImpl *_service = nullptr;
    DesktopTextController *_search;
    QHash<QString, ZorvLinkTarget> _targets;
    quint64 _generation = 0;
    int _fetching = 0;
};

} // namespace zorv
