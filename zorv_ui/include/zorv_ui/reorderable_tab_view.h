#pragma once
// A tab strip above a stack of pages, one page per tab, like an editor's
// document tabs. Each tab's page is built once and kept until its tab is
// removed; pages change only through the controller (no swiping). The view
// tracks whether the focus is inside it and greys the indicator when not.
#include "zorv_ui/mvc_view.h"
#include "zorv_ui/reorderable_tab_bar.h"
#include "zorv_ui/reorderable_tab_controller.h"

#include <QColor>
#include <QStackedWidget>

namespace zorv::ui {

struct ReorderableTabViewSettings {
    // The indicator's colour while the view has the focus; the theme's primary when unset.
    std::optional<QColor> indicatorColor;
    // Places the strip (for example in a band with a background); the strip itself when unset.
    std::function<QWidget *(QWidget *context, ReorderableTabBar *tabBar)> tabBarBuilder;
    // Between the strip and the pages; none when unset.
    QWidget *divider = nullptr;
};

class ReorderableTabView : public MvcView {
    Q_OBJECT
public:
    // The indicator's colour while the view does not have the focus.
    static QColor unfocusedIndicatorColor() { return QColor(0xFF9E9E9E); }

    using Settings = ReorderableTabViewSettings;

    explicit ReorderableTabView(ReorderableTabController *controller, Settings settings = {},
                                QWidget *parent = nullptr);
    ~ReorderableTabView() override;

    ReorderableTabController *tabController() const;
    ReorderableTabBar *tabBar() const { return _bar; }
    QStackedWidget *pageView() const;
    // The page on screen, or none.
    QWidget *currentPage() const;
    // Runs the build now instead of at the next turn of the event loop.
    void buildNow();

protected:
    void build() override;
    void showEvent(QShowEvent *event) override;

private:
    class PageView;
    void attachPageController();
    void showPage(int page, int durationMs, const QEasingCurve &curve);

    Settings _settings;
    ReorderableTabBar *_bar;
    PageView *_pages;
    std::shared_ptr<PageController> _pageController;
    QMetaObject::Connection _pageConnection;
    QMetaObject::Connection _focusWatch;
    bool _laidOut = false;
    bool _shownOnce = false;
};

} // namespace zorv::ui
