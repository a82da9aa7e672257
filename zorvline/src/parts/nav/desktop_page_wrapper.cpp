#include "parts/nav/desktop_page_wrapper.h"
#include "moc_desktop_page_wrapper.cpp"

#include "core/route/routes.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/slots/shell_view_slots.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/zorv_drawer.h"
#include "parts/nav/pinned_view.h"
#include "zorv_ui/split_layout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace zorv {

namespace {
// Until the status bar fills its slot: a plain 28 px row with the crumbs.
class StandInStatusBar : public QWidget {
public:
    explicit StandInStatusBar(const QStringList &titles) {
        setObjectName(QStringLiteral("StandInStatusBar"));
        setFixedHeight(28);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        _crumbs = new QLabel;
        _crumbs->setObjectName(QStringLiteral("StandInCrumbs"));
        QPalette pal = _crumbs->palette();
        pal.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()));
        _crumbs->setPalette(pal);
        setTitles(titles);
        row->addWidget(_crumbs);
        row->addStretch(1);
    }
    void setTitles(const QStringList &titles) { _crumbs->setText(titles.join(QStringLiteral("  /  "))); }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &c = currentDesktopTheme();
        QPainter p(this);
        QColor fill = DesktopLayoutTokens::neutralBackgroundColor(c);
        fill.setAlphaF(0.85);
        p.fillRect(rect(), fill);
        p.fillRect(QRectF(0, 0, width(), 1), DesktopLayoutTokens::neutralLineColor(c));
    }

private:
    QLabel *_crumbs = nullptr;
};

// The chat pane's place in the split: the chat view is made in it when the pane first opens.
// Closed (as every start of a new user finds it) the view sits beyond the window's edge, so
// nothing of it shows; made at once it was built, styled and laid out, read its sessions and
// made one, all while the first screen was being built.
class ChatPaneHost : public QWidget {
public:
    ChatPaneHost() { setObjectName(QStringLiteral("ChatPaneHost")); }
    QWidget *view() const { return _view; }
    void ensureView() {
        if (_view || !ShellViewSlots::aiChatView)
            return;
        _view = ShellViewSlots::aiChatView(this);
        if (!_view)
            return;
        _view->setParent(this);
        _view->setGeometry(rect());
        _view->show();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        if (_view)
            _view->setGeometry(rect());
    }

private:
    QPointer<QWidget> _view;
};

// The scrim under the open drawer; a tap on it closes the drawer.
class DrawerScrim : public QWidget {
public:
    std::function<void()> onTap;
    explicit DrawerScrim(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("DrawerScrim")); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 0x52)); }
    void mousePressEvent(QMouseEvent *e) override {
        e->accept();
        if (onTap)
            onTap();
    }
};

// The plain surface of the auth routes.
class AuthSurface : public QWidget {
public:
    AuthSurface() { setObjectName(QStringLiteral("AuthSurface")); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
    }
};

// Body and pinned view on top of each other, both filling the area under the title bar.
class PageBodyStack : public QWidget {
public:
    QWidget *base = nullptr;
    QWidget *top = nullptr;

protected:
    void resizeEvent(QResizeEvent *) override {
        if (base)
            base->setGeometry(rect());
        if (top)
            top->setGeometry(rect());
    }
};

DesktopPageWrapper::StatusBarSlot &slotStorage() {
    static DesktopPageWrapper::StatusBarSlot slot;
    return slot;
}
} // namespace

void DesktopPageWrapper::setStatusBarSlot(StatusBarSlot slot) { slotStorage() = std::move(slot); }

const DesktopPageWrapper::StatusBarSlot &DesktopPageWrapper::statusBarSlot() { return slotStorage(); }

DesktopPageWrapper *DesktopPageWrapper::of(QWidget *context) {
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *wrapper = qobject_cast<DesktopPageWrapper *>(w))
            return wrapper;
    }
    return nullptr;
}

DesktopPageWrapper *DesktopPageWrapper::replaceFrame(QWidget *page, DesktopPageWrapper *old, Settings settings) {
    QWidget *body = settings.body;
    // Taking the body out of the old frame hides it, which takes the focus from it.
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (!focused || !body || !body->isAncestorOf(focused))
        focused = nullptr;
    if (old && body) {
        body->setParent(nullptr); // kept: the new frame takes it
        page->layout()->removeWidget(old);
    }
    auto *wrapper = new DesktopPageWrapper(std::move(settings), page);
    page->layout()->addWidget(wrapper);
    if (body)
        body->show();
    delete old;
    if (focused) {
        if (page->isVisible())
            wrapper->show();
        focused->setFocus(Qt::OtherFocusReason);
    }
    return wrapper;
}

void DesktopPageWrapper::setBreadcrumbs(QStringList titles, QVariant items) {
    _settings.breadcrumbTitles = std::move(titles);
    _settings.breadcrumbItems = std::move(items);
    if (auto *standIn = dynamic_cast<StandInStatusBar *>(_statusBar))
        standIn->setTitles(_settings.breadcrumbTitles);
    else if (_statusBar && statusBarSlot().updateBreadcrumbs)
        statusBarSlot().updateBreadcrumbs(_statusBar, _settings.breadcrumbTitles, _settings.breadcrumbItems);
}

void DesktopPageWrapper::disposeController(ui::MvcController *controller) {
    if (!controller)
        return;
    if (statusBarSlot().disposeController) {
        statusBarSlot().disposeController(controller);
        return;
    }
    controller->onDispose();
    delete controller;
}

void DesktopPageWrapper::attachController(ui::MvcController *given) {
    _ownsController = given == nullptr;
    if (given)
        _controller = given;
    else
        _controller = statusBarSlot().makeController ? statusBarSlot().makeController() : new ui::MvcController;
}

DesktopPageWrapper::DesktopPageWrapper(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("DesktopPageWrapper"));
    const QString location = _settings.location.value_or(Routes::of(parent).location());
    _isAuth = ZorvAppBar::isAuthPage(location);

    // Split controller first, from the remembered chat pane.
    _splitController = new ui::SplitLayoutController(this);
    _splitController->position = rememberedPanelWidth.value_or(0);
    _splitController->lastSize = rememberedRestoreWidth.value_or(0);
    attachController(_settings.statusBarController);
    _pinnedController = new PinnedViewController(this);
    connect(_pinnedController, &PinnedViewController::shownChanged, this, &DesktopPageWrapper::pinnedViewChanged);

    buildContent();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_isAuth) {
        auto *surface = new AuthSurface;
        auto *l = new QVBoxLayout(surface);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(_content);
        layout->addWidget(surface);
    } else {
        auto *column = new QWidget;
        auto *cl = new QVBoxLayout(column);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->setSpacing(0);
        cl->addWidget(_content, 1);
        _statusHost = new QWidget;
        auto *sl = new QVBoxLayout(_statusHost);
        sl->setContentsMargins(0, 0, 0, 0);
        const StatusBarSlot &slot = statusBarSlot();
        _statusBar = slot.makeStatusBar ? slot.makeStatusBar(_controller, _settings.breadcrumbTitles, _settings.breadcrumbItems)
                                        : new StandInStatusBar(_settings.breadcrumbTitles);
        sl->addWidget(_statusBar);
        cl->addWidget(_statusHost);
        BackgroundContainer::Settings bs;
        bs.child = column;
        bs.patterns = _settings.patterns;
        auto *background = new BackgroundContainer(bs);
        _background = background;
        layout->addWidget(background);
    }
    // The drawer lies over everything, closed until the sidebar button opens it.
    _scrim = new DrawerScrim(this);
    static_cast<DrawerScrim *>(_scrim)->onTap = [this] { closeDrawer(); };
    _scrim->hide();
}

DesktopPageWrapper::~DesktopPageWrapper() {
    // The pinned view's notifier first, then an owned controller; a given one stays alive.
    disconnect(_pinnedController, nullptr, this, nullptr);
    if (_ownsController && _controller) {
        ui::MvcController *owned = _controller;
        _controller = nullptr;
        disposeController(owned);
    }
}

void DesktopPageWrapper::buildContent() {
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("PageScaffold"));
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (_settings.appBar)
        column->addWidget(_settings.appBar);
    auto *stack = new PageBodyStack;
    stack->setObjectName(QStringLiteral("PageBodyStack"));
    _stack = stack;
    QWidget *body = _settings.body ? _settings.body : new QWidget;
    if (ShellViewSlots::aiChatView) {
        // The chat pane on the right; only its own divider and handle open, resize and close it.
        auto *pane = new ChatPaneHost;
        _chatPane = pane;
        ui::SplitLayout::Settings s;
        s.primary = pane;
        s.secondary = body;
        s.primarySize = rememberedPanelWidth.value_or(0);
        s.primaryMinSize = 400;
        s.secondaryMinSize = 400;
        s.primaryPosition = ui::PrimaryPosition::right;
        s.splitColor = DesktopLayoutTokens::splitLayoutDividerColor(currentDesktopTheme());
        s.drawer = false;
        s.keepRatio = false;
        // The handle at the window's right edge is the one way to open the panel: drawn so it
        // can be seen, and saying what it does.
        s.openHandleToolTip = QStringLiteral("拖动或点击打开 AI 助手");
        ui::SplitLayoutController *controller = _splitController;
        QPointer<ChatPaneHost> host(pane);
        s.onChanged = [controller, host] {
            rememberedPanelWidth = controller->position;
            rememberedRestoreWidth = controller->lastSize;
            if (host && controller->position > 0)
                host->ensureView();
        };
        _split = new ui::SplitLayout(_splitController, s, stack);
        stack->base = _split;
        // Open on the last page: the view is wanted at once.
        if (_splitController->position > 0)
            pane->ensureView();
    } else {
        body->setParent(stack);
        stack->base = body;
    }
    _pinnedView = new PinnedView(_pinnedController, stack);
    stack->top = _pinnedView;
    column->addWidget(stack, 1);
}

bool DesktopPageWrapper::isPinnedViewShown() const { return _pinnedController->hasBuilder(); }

void DesktopPageWrapper::showPinnedView(std::function<QWidget *(QWidget *parent)> builder) {
    _pinnedController->show(std::move(builder));
}

void DesktopPageWrapper::hidePinnedView() { _pinnedController->hide(); }

bool DesktopPageWrapper::isDrawerOpen() const { return _drawer && _drawer->isVisible() && _scrim->isVisible(); }

void DesktopPageWrapper::placeDrawer() {
    _scrim->setGeometry(rect());
    if (_drawer)
        _drawer->setGeometry(_drawer->x(), 0, ZorvDrawerView::kWidth, height());
}

void DesktopPageWrapper::openDrawer() {
    if (isDrawerOpen())
        return;
    // Made at its first opening: a page that is never opened builds no drawer (its logo, its
    // icons) before its first frame.
    if (!_drawer) {
        _drawer = new ZorvDrawerView(new ZorvDrawerController(this), this);
        _drawer->hide();
    }
    placeDrawer();
    _scrim->show();
    _scrim->raise();
    _drawer->move(-ZorvDrawerView::kWidth, 0);
    _drawer->show();
    _drawer->raise();
    auto *slide = new QPropertyAnimation(_drawer, "pos", _drawer);
    slide->setDuration(200);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setEndValue(QPoint(0, 0));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void DesktopPageWrapper::closeDrawer() {
    if (!_drawer || !_drawer->isVisible())
        return;
    _scrim->hide();
    QPointer<QWidget> drawer = _drawer;
    auto *slide = new QPropertyAnimation(_drawer, "pos", _drawer);
    slide->setDuration(200);
    slide->setEasingCurve(QEasingCurve::InCubic);
    slide->setEndValue(QPoint(-ZorvDrawerView::kWidth, 0));
    connect(slide, &QAbstractAnimation::finished, this, [drawer] {
        if (drawer)
            drawer->hide();
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void DesktopPageWrapper::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeDrawer();
}

void DesktopPageWrapper::setStatusBarController(ui::MvcController *controller) {
    if (controller == _settings.statusBarController)
        return;
    _settings.statusBarController = controller;
    QPointer<ui::MvcController> old = _controller;
    const bool oldOwned = _ownsController;
    attachController(controller);
    if (auto *view = qobject_cast<ui::MvcView *>(_statusBar)) {
        view->setController(_controller);
    } else if (_statusHost && _statusBar) {
        const StatusBarSlot &slot = statusBarSlot();
        QWidget *next = slot.makeStatusBar ? slot.makeStatusBar(_controller, _settings.breadcrumbTitles, _settings.breadcrumbItems)
                                           : new StandInStatusBar(_settings.breadcrumbTitles);
        delete _statusHost->layout()->replaceWidget(_statusBar, next); // the old bar's layout item
        _statusBar->deleteLater();
        _statusBar = next;
    }
    // An owned controller that was replaced goes after the current frame, never inside the update.
    if (oldOwned && old)
        QTimer::singleShot(0, [old] {
            if (old)
                DesktopPageWrapper::disposeController(old);
        });
}

} // namespace zorv
