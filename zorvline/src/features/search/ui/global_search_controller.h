#pragma once
// The engine behind the global search dialog and the tag link dialog: one type
// of record of the current space at a time, by keyword, one tag and one day.
// Every change of keyword, type, mode, tag or day asks for a search; one runs at a
// time, changes made meanwhile are searched together once it ends, and only the
// answer of the newest one is applied, so a slow older answer never lands last.
#include "features/search/ui/search_result.h"
#include "kit/desktop/desktop_sidebar_controls.h" // the keyword controller, held by QPointer
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorv {

class DesktopTextController;
class DocServiceImpl;
class NoteServiceImpl;
class SyncRefreshCoordinator;
class TagPopupController;
class TaskServiceImpl;

class GlobalSearchController : public ui::MvcController {
    Q_OBJECT
public:
    GlobalSearchController(std::optional<QString> tag, std::optional<QString> initialType,
                           std::optional<Moment> initialDate = std::nullopt, QObject *parent = nullptr);
    ~GlobalSearchController() override;

    static inline const QString taskMode = QStringLiteral("task");
    static inline const QString taskNodeMode = QStringLiteral("taskNode");
    // The tag picker kind of a type label: "note", "doc" or "task".
    static QString mapType(const QString &typeLabel);

    // Bound to the current space at first use, then fixed for the controller's life.
    NoteServiceImpl &noteService();
    DocServiceImpl &docService();
    TaskServiceImpl &taskService();

    DesktopTextController *keywordController() const;
    QList<search::SearchResultPtr> results;
    QString selectedType = search::SearchTypeLabel::note;
    const QStringList searchTypes{search::SearchTypeLabel::note, search::SearchTypeLabel::doc, search::SearchTypeLabel::task};
    QString taskSearchMode = taskMode;
    bool hasError = false;
    std::optional<QString> tag;
    std::optional<Moment> dateFilter;
    TagPopupController *tagPopupController() const { return _tagPopupController; }

    // The first view to start runs the start steps, the last one to go the end steps:
    // a dialog and the search view inside it may both be views of one controller.
    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;

    // Queues a full data sync of the current space.
    virtual QCoro::Task<> syncAll();
    QCoro::Task<> performSearch();
    void onSearchKeywordChanged(const QString &text);
    void clearSearchKeyword();
    void selectType(const QString &type);
    bool isTypeSelected(const QString &type) const { return type == selectedType; }
    void setTaskSearchMode(const QString &mode);
    void updateTagFilter(const std::optional<QString> &tagName);
    void updateDateFilter(const std::optional<Moment> &date);
    void clearDateFilter() { updateDateFilter(std::nullopt); }

    // The trimmed keyword.
    QString keyword() const;
    // The tag filter list: the one tag when it is not empty, else none.
    QStringList tagFilters() const;
    // The day of the day filter as "yyyy-MM-dd" (local), empty without one.
    QString dayText() const;
    // Searches started and applied, for the dialog's pill and the tests.
    quint64 searchesStarted() const { return _searchGeneration; }
    bool hasPendingSearch() const { return _pending > 0 || _searchQueued; }
    // The trimmed keyword the shown results were found for (the field may be ahead of it
    // while a search runs).
    const QString &resultsKeyword() const { return _resultsKeyword; }
    // What the shown results were searched for (type, mode, keyword, tag and day): a view keeps
    // its scroll position and keyboard card when new results answer the same query (another
    // device's, MCP's or the assistant's change searched again).
    const QString &resultsQuery() const { return _resultsQuery; }

    // Empty while the result's record is stored; else the message for a result deleted since
    // it was found ("该笔记已被删除", ...), and the search runs again. A failed look-up says
    // nothing (the page it opens reports it).
    QCoro::Task<QString> deletedNotice(search::SearchResultPtr result);

    // The note to hand to an AI employee: the search answers only the first 4096 characters
    // of a note's texts, so the whole note is read by its id (the search's record when that fails).
    QCoro::Task<ZorvNote> wholeNote(ZorvNote found);

protected:
    // A controller that replaces `old` on the same view takes over everything it holds: the
    // services, the keyword field, results, type, mode, error, filters, tag picker, views.
    void takeOver(GlobalSearchController &old);
    // The four service queries; a test may stand in for them.
    virtual QCoro::Task<QList<ZorvNote>> queryNotes(QString keyword, QStringList tags, QString day);
    virtual QCoro::Task<QList<ZorvDocNodeContent>> queryDocs(QString keyword, QStringList tags, QString day);
    virtual QCoro::Task<QList<ZorvTask>> queryTasks(QString keyword, QStringList tags, QString day);
    virtual QCoro::Task<QList<ZorvTaskNode>> queryTaskNodes(QString keyword, QString day);
    // Releases the keyword field when the last view goes.
    virtual void disposeKeywordController();

private:
    // The results of one search; none for a type that searches nothing.
    QCoro::Task<std::optional<QList<search::SearchResultPtr>>> runQuery(QString type, QString mode, QString keyword,
                                                                QStringList tags, QString day);
    void startSearch();
    // An announced change of what the selected type shows searches again within the debounce.
    void followChanges();
    QString queryText() const;

    QPointer<DesktopTextController> _keywordController;
    TagPopupController *_tagPopupController;
    NoteServiceImpl *_noteService = nullptr;
    DocServiceImpl *_docService = nullptr;
    TaskServiceImpl *_taskService = nullptr;
    QString _resultsKeyword;
    QString _resultsQuery;
    std::unique_ptr<SyncRefreshCoordinator> _changes;
    quint64 _searchGeneration = 0;
    int _pending = 0;
    bool _searchQueued = false; // a search asked for while one runs
    int _views = 0;
};

} // namespace zorv
