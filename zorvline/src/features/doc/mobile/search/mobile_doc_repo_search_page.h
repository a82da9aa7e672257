#pragma once
// The phone search inside one repository ("/mobile/doc/repo/:docRepoId/search"): its documents
// whose title or text holds the keyword, newest first, narrowed by one tag and one local day
// chosen in a filter drawer from the right. With an empty keyword and a tag or a day set, the
// repository's documents passing them are listed. Every change searches at once and only the
// newest search's answer is shown. A hit opens its folder page with the document selected.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/doc_records.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>

#include <memory>
#include <optional>

class QVBoxLayout;
class QStackedLayout;

namespace zorv {

class DesktopTextController;
class DesktopTextField;
class DocServiceImpl;
class MobileDocTagChip;
class TagPopupController;
namespace search {
class DocSearchResult;
}

class MobileDocRepoSearchController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    MobileDocRepoSearchController(QString docRepoId, std::optional<QString> tag = std::nullopt,
                                  std::optional<QDate> date = std::nullopt, QObject *parent = nullptr);

    QString docRepoId;
    DocServiceImpl &docService();
    void setDocService(DocServiceImpl *service) { _docService = service; }
    DesktopTextController *keywordController() const { return _keyword; }
    QList<std::shared_ptr<search::DocSearchResult>> searchResults;
    bool hasError = false;
    std::optional<QString> tag;
    std::optional<QDate> date;
    TagPopupController *tagPopupController() const { return _tagPopup; }
    // The field the page shows; set by the page.
    QPointer<QWidget> focusTarget;
    // Searches that finished (tests wait for them).
    int completedSearches = 0;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    QCoro::Task<> performSearch();
    void updateTagFilter(const std::optional<QString> &tag);
    void updateDateFilter(const std::optional<QDate> &day);
    void clearDateFilter() { updateDateFilter(std::nullopt); }
    bool hasTagFilter() const { return tag && !tag->isEmpty(); }
    void removeFocus();
    // "可输入关键字以缩小范围" with a tag filter, else "请输入搜索关键词".
    QString placeholder() const;
    // A tap on a tag chip of the drawer: one tag at most, a tap on the chosen one clears it.
    void tapDrawerTag(const QString &tag);

protected:
    // The contents the keyword finds in the repository, newest first (tests hold or fail it).
    virtual QCoro::Task<QList<ZorvDocNodeContent>> queryContents(QString keyword);

private:
    DocServiceImpl *_docService = nullptr;
    DesktopTextController *_keyword;
    TagPopupController *_tagPopup;
    quint64 _generation = 0;
};

class MobileDocRepoSearchPage : public ui::MvcView {
    Q_OBJECT
public:
    MobileDocRepoSearchPage(MobileDocRepoSearchController *controller, bool replaceRoute, QWidget *parent = nullptr);
    MobileDocRepoSearchController *searchController() const;
    bool replaceRoute() const { return _replaceRoute; }

    // The parts, for tests and captures.
    DesktopTextField *searchField() const { return _field; }
    QWidget *clearButton() const { return _clear; }
    QWidget *cancelButton() const { return _cancel; }
    QWidget *filterButton() const { return _filter; }
    bool filterButtonTinted() const;
    // "error", "loading", "empty" or "results".
    QString resultState() const { return _state; }
    QList<QWidget *> resultCards() const { return _cards; }
    QWidget *retryButton() const { return _retry; }
    QWidget *filterDrawer() const { return _drawer; }
    QWidget *drawerDateButton() const { return _dateButton; }
    QWidget *drawerClearDateButton() const { return _clearDate; }
    QWidget *drawerClearTagButton() const { return _clearTag; }
    QList<MobileDocTagChip *> drawerTagChips() const { return _drawerChips; }
    // "loading", "empty" or "tags".
    QString drawerTagState() const { return _drawerTagState; }

    void openFilterDrawer();
    void closeFilterDrawer();
    QCoro::Task<> pickDate();
    // Closes the search (and the page below it when asked to) and opens the hit's folder page.
    void openResult(const std::shared_ptr<search::DocSearchResult> &hit);
    QCoro::Task<> showResultActionSheet(std::shared_ptr<search::DocSearchResult> hit);

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildResultCard(const std::shared_ptr<search::DocSearchResult> &hit);
    void syncDrawer();
    QCoro::Task<> initTagController();

    bool _replaceRoute;
    DesktopTextField *_field = nullptr;
    QWidget *_clear = nullptr;
    QWidget *_cancel = nullptr;
    QWidget *_filter = nullptr;
    QStackedLayout *_pages = nullptr;
    QWidget *_retry = nullptr;
    QVBoxLayout *_cardColumn = nullptr;
    QList<QWidget *> _cards;
    QList<std::shared_ptr<search::DocSearchResult>> _shown;
    QString _state;
    bool _clearing = false;
    QWidget *_drawer = nullptr;
    QWidget *_dateButton = nullptr;
    QWidget *_clearDate = nullptr;
    QWidget *_clearTag = nullptr;
    QWidget *_drawerTags = nullptr;
    QList<MobileDocTagChip *> _drawerChips;
    QString _drawerTagState;
    bool _tagsLoading = false;
};

// Installs the builder of "/mobile/doc/repo/:docRepoId/search".
void installMobileDocRepoSearchRoute();

} // namespace zorv
