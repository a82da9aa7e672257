/*
 * Puts a tab bar above a stack of pages and keeps both in line with one controller. build() is the
 * central step: it hands the controller to the bar, attaches to its page controller, fills the
 * page cache and the stack, and lets the bar sync. Between builds, page requests arrive by signal
 * in showPage(), which switches or slides only to pages already built. Pages are found through the
 * cache by tab id, so their order in the stack has no meaning.
 */
#include "zorv_ui/reorderable_tab_view.h"

#include "zorv_ui/app_color.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace zorv::ui {

// The stack of pages. A page change can slide: the old and the new page are
// drawn side by side over the stack while the new one is already current.
class ReorderableTabView::PageView : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;

    void slideTo(QWidget *target, bool forward, int durationMs, const QEasingCurve &curve) {
        QWidget *from = currentWidget();
        // Without a visible, different page to leave there is nothing to slide, so the target is
        // simply made current.
        if (!from || from == target || !isVisible() || size().isEmpty()) {
            setCurrentWidget(target);
            return;
        }
        // A page that was not current may still have an older size, and its picture has to fit the
        // stack.
        target->resize(size());
        const QPixmap before = from->grab(), after = target->grab();
        setCurrentWidget(target);
        // A slide still running is dropped together with its animation, which is its child.
        delete _slide;
        _slide = new Slide(this, before, after, forward);
        _slide->setGeometry(rect());
        _slide->show();
        _slide->raise();
        auto *animation = new QVariantAnimation(_slide);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(durationMs);
        animation->setEasingCurve(curve);
        QPointer<Slide> slide = _slide;
        connect(animation, &QVariantAnimation::valueChanged, _slide, [slide](const QVariant &v) {
            slide->progress = v.toDouble();
            slide->update();
        });
        // The slide goes by deleteLater(), because the animation sending this signal is its child
        // and would otherwise be destroyed in the middle of the signal.
        connect(animation, &QVariantAnimation::finished, this, [this, slide] {
            if (slide)
                slide->deleteLater();
        });
        animation->start();
    }

private:
    class Slide : public QWidget {
    public:
        Slide(QWidget *parent, QPixmap before, QPixmap after, bool forward)
            : QWidget(parent), _before(std::move(before)), _after(std::move(after)), _forward(forward) {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        double progress = 0;

    protected:
        void paintEvent(QPaintEvent *) override {
            QPainter p(this);
            // At width 400 and progress 0.25 a forward slide draws the old page at -100 and the
            // new one at 300; backward they are at 100 and -300.
            const double shift = progress * width() * (_forward ? -1 : 1);
            const double enter = _forward ? width() : -width();
            p.drawPixmap(QPointF(shift, 0), _before);
            p.drawPixmap(QPointF(shift + enter, 0), _after);
        }

    private:
        QPixmap _before, _after;
        bool _forward;
    };
    QPointer<Slide> _slide;
};

ReorderableTabView::ReorderableTabView(ReorderableTabController *tabs, Settings settings, QWidget *parent)
    : MvcView(tabs, parent), _settings(std::move(settings)) {
    setFocusPolicy(Qt::ClickFocus);
    _bar = new ReorderableTabBar(tabs, this);
    _pages = new PageView(this);
    _pages->setObjectName(QStringLiteral("tabPages"));
    // The indicator follows the focus of the whole view.
    _focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        auto inside = [this](QWidget *w) { return w && (w == this || isAncestorOf(w)); };
        // Focus moving between widgets inside the view changes nothing. Crossing its border
        // matters, because build() picks the indicator colour by focus.
        if (inside(old) != inside(now) && controller())
            controller()->updateView();
    });
}

ReorderableTabView::~ReorderableTabView() {
    // The focus leaves the view as its QWidget part goes, after this part has gone.
    disconnect(_focusWatch);
    if (_pageController)
        _pageController->detach();
}

ReorderableTabController *ReorderableTabView::tabController() const {
    return static_cast<ReorderableTabController *>(controller());
}

QStackedWidget *ReorderableTabView::pageView() const { return _pages; }

QWidget *ReorderableTabView::currentPage() const { return _pages->count() ? _pages->currentWidget() : nullptr; }

void ReorderableTabView::showEvent(QShowEvent *event) {
    MvcView::showEvent(event);
    if (_shownOnce)
        return;
    _shownOnce = true;
    // Takes the focus when first shown, unless something in the window has it already.
    if (!window()->focusWidget())
        setFocus(Qt::OtherFocusReason);
}

void ReorderableTabView::attachPageController() {
    ReorderableTabController *c = tabController();
    // A scope that is already set is left alone; only an empty one becomes this view.
    if (c->focusScopeNode && !c->focusScopeNode->scope)
        c->focusScopeNode->scope = this;
    if (_pageController == c->pageController)
        return;
    // The old page controller has to be disconnected first, or its requests would still turn pages
    // here.
    if (_pageController) {
        disconnect(_pageConnection);
        _pageController->detach();
    }
    _pageController = c->pageController;
    _pageController->attach();
    _pageConnection = connect(_pageController.get(), &PageController::pageRequested, this,
                              [this](int page, int ms, const QEasingCurve &curve) { showPage(page, ms, curve); });
}

void ReorderableTabView::showPage(int page, int durationMs, const QEasingCurve &curve) {
    ReorderableTabController *c = tabController();
    if (!c || page < 0 || page >= c->tabs.size())
        return;
    QWidget *widget = c->pageCache.value(c->tabs[page]->id);
    if (!widget || _pages->indexOf(widget) < 0)
        return; // built at the next build, which shows it
    if (durationMs > 0) {
        // Stays -1 when the shown page belongs to no tab any more, which then counts as a forward
        // slide. Going from tab 2 to tab 0, 2 < 0 is false and the pages move backward.
        int currentTab = -1;
        for (int i = 0; i < c->tabs.size(); ++i)
            if (c->pageCache.value(c->tabs[i]->id) == _pages->currentWidget())
                currentTab = i;
        _pages->slideTo(widget, currentTab < page, durationMs, curve);
    } else if (_pages->currentWidget() != widget) {
        _pages->setCurrentWidget(widget);
    }
}

void ReorderableTabView::buildNow() {
    if (isMounted())
        build();
}

void ReorderableTabView::build() {
    ReorderableTabController *c = tabController();
    if (!c)
        return; // deleted before the view
    if (!_laidOut) {
        _laidOut = true;
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The builder may wrap the bar in a widget of its own; if it returns null, the bar is
        // placed directly.
        QWidget *placed = _settings.tabBarBuilder ? _settings.tabBarBuilder(this, _bar) : _bar;
        column->addWidget(placed ? placed : _bar);
        if (_settings.divider)
            column->addWidget(_settings.divider);
        column->addWidget(_pages, 1);
    }
    _bar->setController(c);
    attachPageController();

    // Every tab's page, built once; the tab list does not change during this walk.
    const QList<TabItemPtr> tabs = c->tabs;
    QSet<QWidget *> live;
    live.reserve(tabs.size());
    for (const TabItemPtr &tab : tabs) {
        QPointer<QWidget> &page = c->pageCache[tab->id];
        // Null for a new id, and also when the page was destroyed elsewhere, so it is then built
        // again. A builder that returns nothing gets a blank page, so the stack still has a widget
        // for the tab.
        if (!page) {
            QWidget *built = tab->itemBuilder ? tab->itemBuilder(this, *tab) : nullptr;
            page = built ? built : new QWidget;
            page->setObjectName(tab->id);
        }
        if (_pages->indexOf(page) < 0)
            _pages->addWidget(page);
        live.insert(page);
    }
    // Pages no longer cached (their tab was removed, or a new controller took over) go.
    for (int i = _pages->count() - 1; i >= 0; --i) {
        QWidget *page = _pages->widget(i);
        if (!live.contains(page)) {
            // removeWidget() only takes the page out of the stack, so deleting it is a separate
            // step. The loop runs backwards because a removal shifts the pages after it.
            _pages->removeWidget(page);
            page->deleteLater();
        }
    }
    // Catches up with requests that showPage() had to skip because the page was not built.
    const int page = _pageController->page();
    if (page >= 0 && page < tabs.size()) {
        QWidget *shown = c->pageCache.value(tabs[page]->id);
        if (shown && _pages->currentWidget() != shown)
            _pages->setCurrentWidget(shown);
    }

    _bar->setIndicatorColor(c->hasFocus() ? _settings.indicatorColor.value_or(appColor().primary())
                                          : unfocusedIndicatorColor());
    _bar->sync();
}

} // namespace zorv::ui
