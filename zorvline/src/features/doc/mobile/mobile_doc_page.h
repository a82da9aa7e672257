#pragma once
// The phone documents tab: the repositories of the current space, newest first, 20 a page with
// the next page loaded near the end of the list, narrowed by the tags chosen in the shell's
// drawer; the drawer also shows the document counts and the heat map of documents per day. A
// card opens its repository; the floating button creates one. Data-change and sync events of
// the document kinds reload the list after 500 ms.
#include "features/sync/service/sync_refresh_coordinator.h"
#include "kit/slots/mobile_main_slots.h"
#include "kit/mobile/mobile_list_paging.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/protocol_records.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QScrollArea;
class QScrollBar;
class QVBoxLayout;

namespace zorv {

class DocServiceImpl;
class MobileDocCard;
struct DocListCursor;

class MobileDocController : public DocSyncRefreshMixin<ui::MvcController>, public MobileListTabSource {
    Q_OBJECT
public:
    static constexpr int pageSize = kMobileListPageSize;
    static constexpr int loadMoreDistance = kMobileListLoadMoreDistance;

    explicit MobileDocController(QObject *parent = nullptr);
    ~MobileDocController() override;

    DocServiceImpl &docService();
    void setDocService(DocServiceImpl *service) { _docService = service; }

    QList<ZorvDocRepository> docRepoList;
    QStringList tags;
    QStringList selectTags;
    std::optional<QString> allTotalText, weekTotalText;
    MobileLoadMoreState loadMoreState;
    std::optional<int> savedScrollOffset;
    QMap<QDate, int> heartMap;
    std::optional<QDate> selectDate;
    // The list's scroll bar, set by the view.
    QPointer<QScrollBar> scrollController;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    QString syncRefreshSpaceId() const override;

    QCoro::Task<> refresh() override;
    QCoro::Task<> reload();
    QCoro::Task<> queryDocList();
    QCoro::Task<> fetchHeartMap();
    QCoro::Task<> loadMore();
    QCoro::Task<> syncAndRefresh();
    // Saves the offset, then loads the next page near the end (else clears the error flag).
    void onScrollUpdate();

    // ---- the drawer and the bottom bar
    ui::ChangeNotifier *changes() override { return this; }
    QStringList tagList() const override { return tags; }
    QStringList selectedTags() const override { return selectTags; }
    void toggleTag(const QString &tag) override;
    QMap<QDate, int> dayCounts() const override { return heartMap; }
    std::optional<QDate> selectedDate() const override { return selectDate; }
    void updateSelectDate(const QDate &day) override;
    QString allTotal() const override { return allTotalText.value_or(QString()); }
    QString weekTotal() const override { return weekTotalText.value_or(QString()); }
    void jumpToTop() override;

protected:
    // The service calls, for tests that make one fail or wait.
    virtual QCoro::Task<ZorvResponse> queryRepositoryPage(std::optional<DocListCursor> cursor,
                                                          std::optional<QStringList> tagNames);
    virtual QCoro::Task<QStringList> queryRepositoryTags();
    virtual QCoro::Task<ZorvResponse> queryDocCount();
    virtual QCoro::Task<ZorvResponse> queryDocHeartMap();

private:
    // The list's first page, then the heat map, then the view; a failure goes on to the caller.
    QCoro::Task<> loadListAndHeatMap(bool restoreScroll);
    QCoro::Task<> fetchTags();
    QCoro::Task<> fetchDocCount();
    QCoro::Task<> fetchDocList(bool reset);
    void restoreScrollPosition();

    DocServiceImpl *_docService = nullptr;
    // Each first-page load starts a generation; a page of an older one is dropped.
    quint64 _listGeneration = 0;
    quint64 _heartGeneration = 0;
};

class MobileDocPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileDocPage(MobileDocController *controller, QWidget *parent = nullptr);
    MobileDocController *docController() const;

    // Pushes the create-repository page; true after a repository was created.
    using CreatePagePusher = std::function<QCoro::Task<bool>(QWidget *context)>;
    static CreatePagePusher &createPagePusher();

    // The parts, for tests and captures.
    QWidget *menuButton() const { return _menu; }
    QWidget *searchButton() const { return _search; }
    QWidget *createButton() const { return _fab; }
    QScrollArea *scrollArea() const { return _scroll; }
    // "empty", "error" or "list".
    QString shownState() const;
    QList<MobileDocCard *> cards() const { return _cardOrder; }
    // The footer's text: "没有更多了", "loading" while a spinner shows, else empty.
    QString footerState() const;
    QWidget *retryButton() const;

    QCoro::Task<> showCreateDocDialog();

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildList();
    void placeFab();

    QWidget *_menu = nullptr;
    QWidget *_search = nullptr;
    QWidget *_fab = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_listBody = nullptr;
    MobilePagedListBody *_body = nullptr;
    QVBoxLayout *_cardColumn = nullptr;
    QHash<QString, MobileDocCard *> _cards;
    QList<MobileDocCard *> _cardOrder;
    bool _rebuilding = false;
};

} // namespace zorv
