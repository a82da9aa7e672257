#pragma once
// The state of a reorderable tab view: the tabs in display order, the selected
// one, each tab's page (built once, kept until its tab is removed), the drag
// of a tab to a new place, and the sideways scrolling of the strip.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/scroll_controller.h"

#include <QEasingCurve>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSizeF>

#include <any>
#include <functional>
#include <memory>
#include <optional>

namespace zorv::ui {

// One tab. Tabs are compared by identity (the shared pointer), pages are kept by id.
struct TabItem {
    QString id;
    // Measures the tab's width; an owner that changes it clears `width`.
    std::optional<QString> title;
    // What the tab shows in the strip (title, icon, close button); a label of the title when unset.
    std::function<QWidget *(QWidget *context, TabItem &tab)> titleBuilder;
    // The tab's page.
    std::function<QWidget *(QWidget *context, TabItem &tab)> itemBuilder;
    // What the tab stands for.
    std::any data;
    // The measured width, cached.
    std::optional<double> width;

    // 12 logical pixels, bold, no letter spacing.
    static QFont titleStyle();
    // Lays out the title without a width limit: width min(text width + 54, 280) (cached),
    // height text height + 16.
    QSizeF measureTitleSize();
    QWidget *buildTitleWidget(QWidget *context);

    template <typename T>
    const T *dataAs() const {
        return std::any_cast<T>(&data);
    }
};
using TabItemPtr = std::shared_ptr<TabItem>;

// Which page of the page view is shown.
class PageController : public QObject {
    Q_OBJECT
public:
    explicit PageController(int initialPage = 0, QObject *parent = nullptr);
    int page() const { return _page; }
    // True while a page view shows the pages.
    bool hasClients() const { return _clients > 0; }
    void attach() { ++_clients; }
    void detach() { _clients = _clients > 0 ? _clients - 1 : 0; }
    void jumpToPage(int page);
    void animateToPage(int page, int durationMs, const QEasingCurve &curve);

Q_SIGNALS:
    // durationMs 0: at once.
    void pageRequested(int page, int durationMs, const QEasingCurve &curve);

private:
    int _page;
    int _clients = 0;
};

// Where the focus of a whole tab view is tracked.
struct FocusScopeNode {
    QPointer<QWidget> scope;
    // The focused widget is the scope or lies inside it.
    bool hasFocus() const;
};

class ReorderableTabController : public MvcController {
    Q_OBJECT
public:
    // Selects the first tab of a non-empty list.
    explicit ReorderableTabController(QList<TabItemPtr> tabs = {}, QObject *parent = nullptr);
    ~ReorderableTabController() override;

    static constexpr double maxTabWidth = 280;
    static constexpr double tabWidthPadding = 54;
    static constexpr int slideMs = 200;
    static constexpr int scrollToCenterMs = 300;

    QList<TabItemPtr> tabs;
    TabItemPtr selected;
    QHash<QString, QPointer<QWidget>> pageCache;
    std::function<void(int index)> onSelectChanged;
    bool isDragging = false;
    TabItemPtr dragItem;
    int dragStartIndex = 0;
    double dragStartX = 0, dragX = 0;
    double dragStartLeft = 0, dragLeft = 0;
    std::shared_ptr<ScrollController> scrollController = std::make_shared<ScrollController>();
    std::shared_ptr<PageController> pageController;
    QSizeF barSize;
    std::shared_ptr<FocusScopeNode> focusScopeNode = std::make_shared<FocusScopeNode>();

    // 0 when nothing is selected; −1 when the selected tab is not in the list.
    int selectedIndex() const;
    // 0 when no tab is dragged; −1 when the dragged tab is not in the list.
    int dragItemIndex() const;
    bool hasFocus() const { return focusScopeNode->hasFocus(); }

    void addTab(TabItemPtr tab);
    void removeTab(const TabItemPtr &tab);
    void setSelectTab(const QString &id);
    void handleTabTap(const TabItemPtr &tab);
    void handleReorder(int from, int to);
    TabItemPtr getItem(const QString &id) const;
    double getTabWidth(int index) const;
    double calculateTotalWidth() const;
    double getIndicatorPosition() const;
    double getIndicatorWidth() const;
    void scrollToCenter(int index);

    // Dragging a tab sideways (desktop only): the pointer's global x at each step.
    void dragStart(int index, double globalX);
    void dragUpdate(double globalX);
    void calculateDragItemPosition();
    void dragEnd();

    void onInitState(QWidget *context, MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, MvcController *oldController) override;

private:
    double tabLeft(int index) const;
    void selectAt(int index);
};

} // namespace zorv::ui
