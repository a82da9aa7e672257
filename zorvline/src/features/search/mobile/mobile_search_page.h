#pragma once
// The phone global search ("/mobile/search"): notes, documents, tasks or task items of the current
// space by keyword, one tag and one day, and a filter drawer from the right (date, one tag and,
// for tasks, the search mode). The engine is the desktop search's controller: every change
// starts a search at once and only the newest one's answer is shown. A hit opens its phone page.
#include "features/search/ui/global_search_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopTextField;
class MobileDrawerLayer;
class MobileKitText;
class MobileSearchFilterController;
class MobileSearchFilterDrawer;
class TagPopupController;

class MobileSearchController : public GlobalSearchController, public ui::MvcMixin {
    Q_OBJECT
public:
    // The route's arguments: "keyword" (trimmed into the field), "tag", "type" (one of the three
    // labels, else notes) and "date".
    MobileSearchController(std::optional<QString> keyword = std::nullopt, std::optional<QString> tag = std::nullopt,
                           std::optional<QString> type = std::nullopt, std::optional<QDate> date = std::nullopt,
                           QObject *parent = nullptr);

    const QStringList &types() const { return searchTypes; }
    bool hasTagFilter() const { return tag && !tag->isEmpty(); }
    bool hasDateFilter() const { return dateFilter.has_value(); }
    std::optional<QDate> date() const;
    // The day filter is a local day.
    void updateDateFilter(const std::optional<QDate> &day);
    // Takes the focus off the search field.
    void removeFocus();
    // "可输入关键字以缩小范围" with a tag filter, else "请输入搜索关键词".
    QString placeholder() const;
    // The filter strip's line, empty while no date is set.
    QString filterLine() const;

    // The phone page of a hit: notes and tasks through the navigation helper, a document in its
    // group page; a task item of no task and a document of no group open nothing.
    static void openResult(QWidget *context, const search::SearchResultPtr &result);

    void onReplace(QWidget *context, ui::MvcController *previous) override;

    // The field the page shows; set by the page.
    QPointer<QWidget> focusTarget;

protected:
    // The phone page only reads: no sync is started.
    QCoro::Task<> syncAll() override;
};

// The tag load the drawer tracks: it may end after the drawer's controller was replaced.
class MobileSearchTagLoad : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool done = false;
    void finish() {
        done = true;
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();
};

class MobileSearchFilterController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit MobileSearchFilterController(MobileSearchController *searchController, QObject *parent = nullptr);

    QPointer<MobileSearchController> searchController;
    TagPopupController *tagController() const { return _tagController; }
    const std::shared_ptr<MobileSearchTagLoad> &tagLoadFuture() const { return _tagLoad; }
    const std::optional<QString> &tagLoadType() const { return _tagLoadType; }

    // "doc" for documents, "task" for tasks, else "note".
    QString currentTagType() const;
    bool hasTagFilter() const { return searchController && searchController->hasTagFilter(); }
    bool hasDateFilter() const { return searchController && searchController->hasDateFilter(); }

    // Loads the tag list of the searched kind; a tracked load of that kind is not repeated
    // unless forced. Answers the tracked load.
    std::shared_ptr<MobileSearchTagLoad> initTagsIfNeeded(bool force = false);
    // One tag at most: a tap on the selected tag clears the filter; while one is selected a tap
    // on another leaves the first.
    void selectTag(const QString &tag);
    void clearTagFilter();
    void updateDateFilter(const std::optional<QDate> &day);
    void clearDateFilter() { updateDateFilter(std::nullopt); }
    void setTaskSearchMode(const QString &mode);

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

private:
    void syncSelectedTags();
    void watch(const std::shared_ptr<MobileSearchTagLoad> &load, const QString &kind);

    TagPopupController *_tagController;
    std::shared_ptr<MobileSearchTagLoad> _tagLoad;
    std::optional<QString> _tagLoadType;
};

class MobileSearchResultCard;

class MobileSearchPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileSearchPage(MobileSearchController *controller, QWidget *parent = nullptr);
    ~MobileSearchPage() override;
    MobileSearchController *searchController() const;

    // The platform date picker (the day dialog); tests stand in for it.
    using DatePicker = std::function<QCoro::Task<std::optional<QDate>>(QWidget *context, QDate initial, QDate first, QDate last)>;
    static DatePicker &datePicker();

    // The parts, for the tests and captures.
    DesktopTextField *searchField() const { return _field; }
    QWidget *clearButton() const { return _clear; }
    QWidget *cancelButton() const { return _cancel; }
    QList<QWidget *> typeTabs() const { return _tabs; }
    QWidget *filterButton() const { return _filter; }
    bool filterButtonTinted() const;
    QWidget *filterStrip() const { return _strip; }
    QString filterStripText() const;
    // "error", "loading", "empty" or "results".
    QString resultState() const { return _state; }
    QList<MobileSearchResultCard *> resultCards() const { return _cards; }
    QWidget *retryButton() const { return _retry; }

    MobileSearchFilterController *filterController() const { return _filterController; }
    // Without the slide, at once (captures).
    void openFilterDrawer(bool animated = true);
    void closeFilterDrawer();
    MobileSearchFilterDrawer *filterDrawer() const;
    // The drawer has slid fully in (or there is none).
    bool isFilterDrawerSettled() const;

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildSearchBar();
    QWidget *buildTypeBar();
    QWidget *buildResultArea();
    void syncResults();

    DesktopTextField *_field = nullptr;
    QWidget *_clear = nullptr;
    QWidget *_cancel = nullptr;
    QList<QWidget *> _tabs;
    QWidget *_filter = nullptr;
    QWidget *_strip = nullptr;
    MobileKitText *_stripText = nullptr;
    QStackedLayout *_pages = nullptr;
    QWidget *_retry = nullptr;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_cardColumn = nullptr;
    QList<MobileSearchResultCard *> _cards;
    QList<search::SearchResultPtr> _shown;
    QString _shownKeyword;
    QString _state;
    bool _clearing = false;
    MobileSearchFilterController *_filterController = nullptr;
    MobileDrawerLayer *_drawerLayer = nullptr;
};

// One hit: kind icon, name with the type chip, time (with completion for tasks), the "more"
// button, a mind-map preview or the description, and the tag chips.
class MobileSearchResultCard : public QWidget {
    Q_OBJECT
public:
    MobileSearchResultCard(search::SearchResultPtr result, MobileSearchPage *page, QWidget *parent = nullptr);
    const search::SearchResultPtr &result() const { return _result; }
    // The preview data of a mind-map note or document ("{}" without one), none for other kinds.
    static std::optional<QString> mindMapPreviewData(const search::SearchResult &result);
    QWidget *moreButton() const { return _more; }
    QWidget *preview() const { return _preview; }
    QWidget *descriptionBox() const { return _description; }
    QString descriptionText() const;
    QList<QWidget *> tagChips() const { return _tagChips; }
    // The "more" menu's entries for this hit.
    QStringList menuEntries() const;
    // Runs one of them: "打开详情", "复制标题", "发送到AI员工".
    void runMenuEntry(const QString &entry);
    QCoro::Task<> openMenu();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    search::SearchResultPtr _result;
    QPointer<MobileSearchPage> _page;
    QWidget *_more = nullptr;
    QWidget *_preview = nullptr;
    QWidget *_description = nullptr;
    QList<QWidget *> _tagChips;
    bool _pressed = false;
};

class MobileSearchFilterDrawer : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileSearchFilterDrawer(MobileSearchFilterController *controller, QWidget *parent = nullptr);
    MobileSearchFilterController *filterController() const;
    std::function<void()> onClose;
    std::function<void()> onPickDate;

    QWidget *dateButton() const { return _date; }
    QString dateText() const { return _dateText; }
    QWidget *clearDateButton() const { return _clearDate; }
    QWidget *clearTagButton() const { return _clearTag; }
    QWidget *chip(const QString &tag) const;
    QStringList chipTexts() const;
    bool showsSpinner() const { return _spinner; }
    bool showsNoTags() const { return _noTags; }
    QList<QWidget *> modeChoices() const { return _modes; }

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_date = nullptr;
    QString _dateText;
    QWidget *_clearDate = nullptr;
    QWidget *_clearTag = nullptr;
    QList<QPair<QString, QWidget *>> _chips;
    QList<QWidget *> _modes;
    bool _spinner = false;
    bool _noTags = false;
};

// Registers the route "/mobile/search".
void installMobileSearchRoutes();

} // namespace zorv
