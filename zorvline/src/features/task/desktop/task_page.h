#pragma once
// The task list page ("/task"): search, status options, tag and day filters, three
// figures and a heat map of the last year beside the table or the cards of the
// current page. It is the view of the remembered TaskController.
#include "parts/nav/desktop_page_wrapper.h" // held by QPointer
#include "kit/table/page_table_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

class QAbstractScrollArea;
class QTimer;

namespace zorv {

class DesktopButton;
class DesktopPageWrapper;
class DesktopSidebarSearchField;
class DesktopText;
class TaskCard;
class TaskController;
class TaskRadioOption;
class TaskSegmentedButton;
class TaskTabBar;
class TaskWrap;
class ZorvPageTable;
struct RouteState;
struct ZorvTableHeader;

namespace ui {
class HeatMap;
}

class TaskPage : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 1400;
    static constexpr int kSidebarThreshold = 900;
    static constexpr int kSidebarWidth = 320;
    static constexpr int kSidebarGap = 16;
    // Below this body width the page's own module tabs go (the title bar has them) and the
    // view switcher shows icons only.
    static constexpr int kCompactThreshold = 640;
    // Below this body height the table view scrolls: its header, rows and page bar keep room.
    static constexpr int kTableViewMinHeight = 400;

    explicit TaskPage(TaskController *controller, QWidget *parent = nullptr);
    ~TaskPage() override;

    TaskController *taskController() const;
    DesktopPageWrapper *wrapper() const;

    // ---- layout for a body width.
    static double sideMargin(double width);
    static bool isWide(double width) { return width >= kSidebarThreshold; }
    static bool isCompact(double width) { return width < kCompactThreshold; }

    // ---- parts, for tests and captures.
    QWidget *body() const { return _body; }
    QWidget *sidebar() const { return _sidebar; }
    QWidget *topSection() const { return _top; }
    QWidget *secondRow() const { return _second; }
    DesktopSidebarSearchField *searchField() const { return _search; }
    DesktopButton *deleteSelectedButton() const { return _deleteSelected; }
    DesktopButton *createButton() const { return _create; }
    DesktopButton *syncButton() const { return _sync; }
    DesktopButton *statisticButton() const { return _statistic; }
    TaskTabBar *moduleTabs() const { return _moduleTabs; }
    QList<TaskRadioOption *> statusOptions() const { return _statusOptions; }
    TaskSegmentedButton *viewSwitcher() const { return _viewSwitcher; }
    QStringList statisticTexts() const;
    ui::HeatMap *heatMap() const { return _heatMap; }
    QList<QWidget *> tagChips() const;
    ZorvPageTable *table() const { return _table; }
    QWidget *cardScroll() const { return _cardScroll; }
    QList<TaskCard *> cards() const;
    // The slots of the card view, in order (a card, a busy indicator or the empty text).
    QList<QWidget *> cardSlots() const { return _cardSlots; }

    // ---- the table (columns and their cells).
    QList<ZorvTableHeader> buildTableColumns();
    static QString buildTaskTooltip(const Json &row);
    static QString taskRowName(const Json &row);
    // The row's difficulty as the table shows it: the integer part, 1 when missing.
    static int rowDifficulty(const Json &row);
    QCoro::Task<> showRenameDialog(QWidget *context, ZorvPageRow row);
    QCoro::Task<> showTaskNodeListPopup(QWidget *context, ZorvPageRow row);
    QCoro::Task<> showDifficultyPopup(QWidget *context, int rowIndex);
    // The row action menu's entries (value, label, enabled) at this moment.
    struct ActionEntry {
        QString value, icon, label;
        bool enabled = true;
        bool danger = false;
    };
    static QList<ActionEntry> itemActionEntries(const Json &row);
    void runItemAction(const QString &value, ZorvPageRow row);
    // The row's "ellipsis-vertical" button opening its action menu.
    QWidget *buildItemActionMenu(ZorvPageRow row);

    // The page state the module tabs carry: "search" and "date" when set.
    QVariantMap moduleTabState() const;
    void selectModuleTab(int index);
    void setStatusValue(const QString &value);
    QString statusValue() const;

    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    static void registerRoutes();

protected:
    void build() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeBody();
    QWidget *makeTopSection();
    QWidget *makeSecondRow();
    QWidget *makeSidebar();
    void relayout();
    void syncSidebar();
    void syncTopSection();
    void syncCards();
    void placeCardHeader(bool inList);
    void openCreateDialog();

    QPointer<DesktopPageWrapper> _wrapper;
    QString _frameSignature;
    quint64 _versionListener = 0;
    QWidget *_body = nullptr;
    QWidget *_content = nullptr;
    QAbstractScrollArea *_bodyScroll = nullptr;
    QWidget *_sidebar = nullptr;
    QWidget *_top = nullptr;
    QWidget *_second = nullptr;
    DesktopSidebarSearchField *_search = nullptr;
    DesktopButton *_deleteSelected = nullptr;
    DesktopButton *_create = nullptr;
    DesktopButton *_sync = nullptr;
    DesktopButton *_statistic = nullptr;
    TaskTabBar *_moduleTabs = nullptr;
    QWidget *_statusBox = nullptr;
    QList<TaskRadioOption *> _statusOptions;
    TaskSegmentedButton *_viewSwitcher = nullptr;
    QList<DesktopText *> _statValues;
    ui::HeatMap *_heatMap = nullptr;
    TaskWrap *_tags = nullptr;
    QStringList _shownTags;
    QStringList _shownSelectTags;
    ZorvPageTable *_table = nullptr;
    QWidget *_cardScroll = nullptr;
    QWidget *_cardList = nullptr;
    QList<QWidget *> _cardSlots;
    bool _cardsLoading = false;
    // The remembered card scroll offset, brought back once the list has its full height (no
    // load running, the built cards laid out); until then what the bar shows, clamped while
    // the list is built anew or set by the page itself, is not taken as the user's.
    std::optional<int> _cardScrollRestore;
    QTimer *_cardScrollTimer = nullptr; // applies it after the list's layout
    void holdCardScroll();
    void applyCardScrollRestore();
    int _cardsGeneration = -1;
    quint64 _pageListener = 0;
    std::weak_ptr<const void> _pageAlive;
};

} // namespace zorv
