/*
 * Keeps the phone's root page running: a controller holds the current tab, the set of visited tabs
 * and the tabs' controllers, and the page turns that state into widgets. A tap on the bottom bar
 * goes through onTap to setIndex, which changes the state and calls updateView; build() then fills
 * the host of a newly visited tab and brings the stack and the bar in line. When a rebuilt route
 * brings a new controller, takeOver moves state and child controllers into it, so the built views
 * keep working. The drawer exists just while open, in a layer above the page, made for the tab
 * current at that moment.
 */
#include "shell/mobile/mobile_main_page.h"
#include "moc_mobile_main_page.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "core/version/app_version_service.h"
#include "shell/mobile/mobile_drawer.h"
#include "kit/slots/mobile_main_slots.h"
#include "kit/mobile/mobile_drawer_layer.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/container/background_container.h"
#include "kit/table/scheme_colors.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

namespace {

const char *const mainTabNames[] = {"笔记", "文档", "消息", "我的"};

// The text scale of the app theme.
double mobileMainTextScale() { return textScale(); }

// Null when the source is null or its object is not a QObject, so callers test the result before
// they reparent it.
QObject *mobileTabObject(MobileListTabSource *source) { return dynamic_cast<QObject *>(source); }

} // namespace

// ---- controller ----

MobileMainController::MobileMainController(bool import, QObject *parent)
    : ui::MvcContextController(parent), _import(import), _scaffoldKey(std::make_shared<MobileMainScaffoldKey>()) {}

MobileMainController::~MobileMainController() = default;

MobileNoteTabSource *MobileMainController::noteController() {
    // Without a factory, or when it returns null, nothing is stored and the next call tries again.
    if (!_note && mobileNoteControllerFactory)
        _note = mobileNoteControllerFactory(this);
    return _note;
}

MobileListTabSource *MobileMainController::docController() {
    if (!_doc && mobileDocControllerFactory)
        _doc = mobileDocControllerFactory(this);
    return _doc;
}

// Fills empty places only: a controller passed after one exists is ignored and keeps its parent.
// Since build() calls drawerController(), which asks for both tab controllers, this has to run
// before the first build.
void MobileMainController::adoptTabControllers(MobileNoteTabSource *notes, MobileListTabSource *docs) {
    if (!_note && notes) {
        _note = notes;
        if (QObject *o = mobileTabObject(notes); o && o->parent() != this)
            o->setParent(this);
    }
    if (!_doc && docs) {
        _doc = docs;
        if (QObject *o = mobileTabObject(docs); o && o->parent() != this)
            o->setParent(this);
    }
}

MobileDrawerController *MobileMainController::drawerController() {
    // The two sources are passed once, at construction, so this call also makes the documents
    // controller, even if that tab is never visited.
    if (!_drawer)
        _drawer = new MobileDrawerController(noteController(), docController(), this);
    return _drawer;
}

// Null until the tab's first visit, and also when the built view is no MvcView.
ui::MvcController *MobileMainController::messageController() const {
    auto *view = qobject_cast<ui::MvcView *>(_tabViews[2].data());
    return view ? view->controller() : nullptr;
}

ui::MvcController *MobileMainController::userController() const {
    auto *view = qobject_cast<ui::MvcView *>(_tabViews[3].data());
    return view ? view->controller() : nullptr;
}

void MobileMainController::setIndex(int index) {
    if (index < 0 || index >= tabCount)
        return;
    if (index != _currentTab) {
        // The index joins _builtTabs before updateView because build() makes views just for tabs
        // in that set. Going from 0 to 2 gives {0, 2} and returns here, so a first tap never
        // scrolls; a second tap on 2 matches neither branch below and does nothing.
        _currentTab = index;
        _builtTabs.insert(index);
        updateView();
        return;
    }
    if (index == 0) {
        if (MobileNoteTabSource *note = noteController())
            note->jumpToTop();
    } else if (index == 1) {
        if (MobileListTabSource *doc = docController())
            doc->jumpToTop();
    }
}

void MobileMainController::openDrawer() {
    if (MobileMainPage *page = _scaffoldKey->page; page && page->isVisible())
        page->openDrawer();
}

// A change in the version service rebuilds the page, and build() then reads hasUpdate() for the
// bar's dot.
void MobileMainController::listenToVersion() { listen(&AppVersionService::instance(), updateViewCallback()); }

void MobileMainController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    listenToVersion();
    if (_import && !_importScheduled) {
        _importScheduled = true;
        // After the first frame, above the main page.
        QPointer<QWidget> where(view);
        // The view is the timer's context, so the call is dropped if the view dies first. With no
        // view the timer hangs on the controller, but then "where" is empty and nothing is pushed.
        QTimer::singleShot(0, view ? static_cast<QObject *>(view) : this, [where] {
            if (where)
                Routes::of(where).push(importPath);
        });
    }
}

void MobileMainController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcContextController::onDidUpdateWidget(context, oldController);
    auto *old = qobject_cast<MobileMainController *>(oldController);
    // Taking over from itself would end with its own pointers set to null.
    if (!old || old == this)
        return;
    takeOver(old);
    // The old controller's listeners were cleared in takeOver and are not carried over, so this
    // one registers its own.
    listenToVersion();
}

void MobileMainController::takeOver(MobileMainController *old) {
    // Sharing the same key object, not a copy, lets tab views that already hold it still reach the
    // page.
    _scaffoldKey = old->_scaffoldKey;
    _currentTab = old->_currentTab;
    _builtTabs = old->_builtTabs;
    _tabViews = old->_tabViews;
    // If either controller has scheduled the import page, it counts as done, so the rebuilt route
    // does not push it a second time.
    _importScheduled = _importScheduled || old->_importScheduled;
    // The child controllers move to this controller: the old one may go now.
    auto adopt = [this](QObject *child) {
        // Qt deletes children with their parent; left under the old controller, these would die
        // with it while the tab views still use them.
        if (child && child->parent() != this)
            child->setParent(this);
    };
    _note = old->_note;
    _doc = old->_doc;
    _drawer = old->_drawer;
    old->_note = nullptr;
    old->_doc = nullptr;
    old->_drawer = nullptr;
    adopt(mobileTabObject(_note));
    adopt(mobileTabObject(_doc));
    adopt(_drawer);
    old->clearListen();
    // The router leaves the replaced controller on the page: nothing refers to it any more.
    if (context && old->parent() == context.data())
        old->deleteLater();
}

// ---- bottom bar ----

const QList<MobileBottomNav::Item> &MobileBottomNav::items() {
    // An item's position is its tab index: onTap passes it to setIndex, and paintEvent ties the
    // update dot to position 3.
    static const QList<Item> list{
        {QStringLiteral("file-text"), QStringLiteral("笔记")},
        {QStringLiteral("folder"), QStringLiteral("文档")},
        {QStringLiteral("message-circle"), QStringLiteral("消息")},
        {QStringLiteral("user-round"), QStringLiteral("我的")},
    };
    return list;
}

MobileBottomNav::MobileBottomNav(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MobileBottomNav"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void MobileBottomNav::setState(int current, bool hasUpdate) {
    if (current == _current && hasUpdate == _hasUpdate)
        return;
    _current = current;
    _hasUpdate = hasUpdate;
    update();
}

// At text scale 1 the content needs 24 + 4 + 14 + 12 = 54, so itemHeight (56) wins and the bar is
// 72 high; at scale 1.5 it needs 61 and the bar grows to 77.
QSize MobileBottomNav::sizeHint() const {
    // 8 above and below the items; the bottom safe-area inset is 0 here.
    const int item = std::max(itemHeight, int(std::ceil(24 + 4 + 14 * mobileMainTextScale() + 12)));
    return QSize(320, item + 16);
}

// Both edges come from the same rounded formula, so one slot ends where the next begins and no
// rounding error adds up. At width 390 a slot is 93.5 wide and the edges fall at 8, 102, 195, 289
// and 382; taking 4 off each side leaves items 86, 85, 86 and 85 wide.
QRect MobileBottomNav::itemRect(int index) const {
    const int n = int(items().size());
    const double w = (width() - 16) / double(n);
    const int left = int(std::round(8 + index * w));
    const int right = int(std::round(8 + (index + 1) * w));
    return QRect(left + 4, 8, right - left - 8, height() - 16);
}

void MobileBottomNav::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme s = schemeOf(this);
    p.fillRect(rect(), schemeColor(s.surface, 0.96));
    p.fillRect(QRect(0, 0, width(), 1), schemeColor(s.outlineVariant));
    QFont font = QApplication::font();
    // setPixelSize needs a value above 0, hence the lower bound of 1.
    font.setPixelSize(std::max(1, int(std::round(10 * mobileMainTextScale()))));
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    const QFontMetrics fm(font);
    for (int i = 0; i < int(items().size()); ++i) {
        const QRect r = itemRect(i);
        const bool selected = i == _current;
        const QColor fg = selected ? schemeColor(s.primary) : schemeColor(s.onSurfaceVariant);
        if (selected) {
            QPainterPath box;
            box.addRoundedRect(QRectF(r), 8, 8);
            p.fillPath(box, schemeColor(s.primaryContainer));
        }
        // Icon, a gap of 2 and the label are centred as one block. In an item 56 high starting at
        // 8, with a font height of 14, the block is 40 high, so the icon starts at 16 and the
        // label at 42.
        const int contentHeight = 24 + 2 + fm.height();
        const int top = r.top() + (r.height() - contentHeight) / 2;
        // QRect::center() names a whole pixel; the 0.5 puts the icon's middle on the middle of
        // that pixel.
        const QRectF icon(r.center().x() - 12 + 0.5, top, 24, 24);
        paintMobileIcon(p, icon, items()[i].icon, fg);
        // Drawn after the icon to lie on top of it, reaching 2 past its right edge and 1 above it.
        // It switches the pen off, so the label's pen has to be set after this block.
        if (i == 3 && _hasUpdate) {
            p.setPen(Qt::NoPen);
            p.setBrush(schemeColor(s.error));
            p.drawEllipse(QRectF(icon.right() - 6, icon.top() - 1, 8, 8));
        }
        p.setPen(fg);
        const QRect label(r.left(), top + 26, r.width(), fm.height());
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(items()[i].label, Qt::ElideRight, r.width()));
    }
}

void MobileBottomNav::mousePressEvent(QMouseEvent *event) {
    _pressed = -1;
    for (int i = 0; i < int(items().size()); ++i) {
        // Growing the item by its margins gives back the full slot, so the gaps between items
        // react too; just the 8 at each end of the bar belong to no item.
        if (itemRect(i).adjusted(-4, -8, 4, 8).contains(event->position().toPoint()))
            _pressed = i;
    }
}

void MobileBottomNav::mouseReleaseEvent(QMouseEvent *event) {
    // The press is used up whatever follows. A release outside the pressed slot does nothing, so
    // sliding off an item cancels the tap.
    const int pressed = std::exchange(_pressed, -1);
    if (pressed < 0 || !itemRect(pressed).adjusted(-4, -8, 4, 8).contains(event->position().toPoint()))
        return;
    if (onTap) {
        // The copy keeps the function alive during the call, even if the tap replaces onTap or
        // destroys the bar.
        const std::function<void(int)> tap = onTap;
        tap(pressed);
    }
}

// ---- page ----

namespace {

// The page's left edge: a drag from it to the right opens the drawer, as on a phone.
class MobileMainDrawerEdge : public QWidget {
public:
    // This hides QWidget::width() inside the class; the widget's real width needs the qualified
    // call.
    static constexpr int width = 20;
    static constexpr int openDistance = 24;
    explicit MobileMainDrawerEdge(std::function<void()> open, QWidget *parent) : QWidget(parent), _open(std::move(open)) {
        setObjectName(QStringLiteral("MobileMainDrawerEdge"));
        // The window's resize strip along its left side leaves this edge to the page.
        setProperty(ui::kClaimsWindowEdge, true);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override {
        // Another button clears the start, so only a left press can begin a drag. Global positions
        // keep the distance independent of where the strip lies.
        _start = e->button() == Qt::LeftButton ? std::optional<QPointF>(e->globalPosition()) : std::nullopt;
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        // Only movement to the right counts: pressed at x 5, the drag does nothing at 29 and opens
        // the drawer at 30. The start is cleared before the call, so one drag opens it once.
        if (_start && e->globalPosition().x() - _start->x() > openDistance) {
            _start.reset();
            if (_open) {
                const std::function<void()> open = _open;
                open();
            }
        }
    }
    void mouseReleaseEvent(QMouseEvent *) override { _start.reset(); }

private:
    std::function<void()> _open;
    std::optional<QPointF> _start;
};

} // namespace

MobileMainPage::MobileMainPage(MobileMainController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileMainPage"));
    // The controller must not be null here, though build() and openDrawer() tolerate a missing one
    // later.
    controller->_scaffoldKey->page = this;
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("MobileMainBody"));
    _body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *tabs = new QWidget;
    _stack = new QStackedLayout(tabs);
    _stack->setContentsMargins(0, 0, 0, 0);
    // All hosts are added at once and in order, so a stack index equals a tab index whichever tabs
    // have been visited.
    for (int i = 0; i < MobileMainController::tabCount; ++i) {
        // An empty box stands in for a tab until its first visit.
        _hosts[i] = new QWidget;
        _hosts[i]->setObjectName(QStringLiteral("MobileMainTab%1").arg(i));
        auto *box = new QVBoxLayout(_hosts[i]);
        box->setContentsMargins(0, 0, 0, 0);
        _stack->addWidget(_hosts[i]);
    }
    column->addWidget(tabs, 1);
    _nav = new MobileBottomNav;
    QPointer<MobileMainPage> self(this);
    // The controller is looked up at tap time, not captured, because a rebuilt route may have
    // replaced it.
    _nav->onTap = [self](int index) {
        if (self && self->mainController())
            self->mainController()->setIndex(index);
    };
    column->addWidget(_nav);
    BackgroundContainer::Settings background;
    background.child = _body;
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new BackgroundContainer(background));
    // The strip is in no layout: placeDrawer sets its geometry, and it must stay raised above the
    // page's content to receive the press.
    _edge = new MobileMainDrawerEdge([self] {
        if (self)
            self->openDrawer();
    }, this);
    _edge->raise();
}

MobileMainPage::~MobileMainPage() {
    // The tab views go before the controllers they show (the main controller owns those).
    delete _drawerLayer;
    _drawerLayer = nullptr;
    for (QWidget *&host : _hosts) {
        delete host;
        host = nullptr;
    }
}

MobileMainController *MobileMainPage::mainController() const { return qobject_cast<MobileMainController *>(controller()); }

QWidget *MobileMainPage::tabView(int index) const {
    MobileMainController *c = mainController();
    if (!c || index < 0 || index >= MobileMainController::tabCount)
        return nullptr;
    return c->_tabViews[index];
}

QWidget *MobileMainPage::tabHost(int index) const {
    return index >= 0 && index < MobileMainController::tabCount ? _hosts[index] : nullptr;
}

int MobileMainPage::shownTab() const { return _stack->currentIndex(); }

void MobileMainPage::build() {
    MobileMainController *c = mainController();
    if (!c)
        return;
    // After takeOver the controller holds the older key, so the page enters itself again in
    // whichever key is now in use.
    c->_scaffoldKey->page = this;
    // The drawer's controller from the first build: with it the documents tab's controller.
    c->drawerController();
    for (int i = 0; i < MobileMainController::tabCount; ++i) {
        // Skips tabs not yet visited, tabs whose view exists (also one inherited through takeOver)
        // and tabs marked below as having no view.
        if (!c->isTabInitialized(i) || c->_tabViews[i] || _hosts[i]->property("slotMissing").toBool())
            continue;
        QWidget *view = nullptr;
        switch (i) {
        case 0:
            if (mobileNoteTabBuilder && c->noteController())
                view = mobileNoteTabBuilder(c->noteController(), _hosts[i]);
            break;
        case 1:
            if (mobileDocTabBuilder && c->docController())
                view = mobileDocTabBuilder(c->docController(), _hosts[i]);
            break;
        case 2:
            if (mobileMessageTabBuilder)
                view = mobileMessageTabBuilder(_hosts[i]);
            break;
        default:
            if (mobileMeTabBuilder)
                view = mobileMeTabBuilder(_hosts[i]);
            break;
        }
        if (!view) {
            LogUtil::print(QStringLiteral("[MobileMainPage] the %1 tab has no view yet").arg(QString::fromUtf8(mainTabNames[i])));
            // The mark lives on the host, so later builds neither try this tab again nor repeat
            // the log line.
            _hosts[i]->setProperty("slotMissing", true);
            continue;
        }
        _hosts[i]->layout()->addWidget(view);
        c->_tabViews[i] = view;
    }
    _stack->setCurrentIndex(c->currentTab());
    _nav->setState(c->currentTab(), AppVersionService::instance().hasUpdate());
}

void MobileMainPage::openDrawer(bool animated) {
    MobileMainController *c = mainController();
    // One drawer at a time: a second call while a layer exists changes nothing.
    if (!c || _drawerLayer)
        return;
    auto *drawer = new MobileDrawer(c->currentTab(), c->drawerController());
    QPointer<MobileMainPage> self(this);
    drawer->closeDrawer = [self] {
        if (self)
            self->closeDrawer();
    };
    // The layer gets the same close function as the drawer, so both ways of closing end in
    // closeDrawer() below.
    auto *layer = new MobileDrawerLayer(drawer, MobileDrawerLayer::Edge::left, &MobileDrawer::widthFor, drawer->closeDrawer, this);
    layer->setObjectName(QStringLiteral("MobileMainDrawerLayer"));
    _drawerLayer = layer;
    // placeDrawer sizes the layer only on a resize, so a new layer needs its first geometry here.
    layer->setGeometry(rect());
    layer->show();
    layer->raise();
    layer->open(animated);
}

void MobileMainPage::closeDrawer() {
    if (!_drawerLayer)
        return;
    // The drawer's view goes with it: its controller stops listening to the tabs.
    MobileDrawerLayer *layer = std::exchange(_drawerLayer, nullptr);
    // The member is already null at this point, so a nested closeDrawer() returns at once and a
    // new drawer can be opened.
    layer->hide();
    // Disposed now, because deleteLater waits for the event loop and the drawer would go on
    // listening until then.
    if (auto *drawer = static_cast<MobileDrawer *>(layer->drawer()))
        drawer->dispose();
    // Deferred because the call may come from a handler of the layer or the drawer itself, which
    // must still return into a living object.
    layer->deleteLater();
}

bool MobileMainPage::isDrawerOpen() const { return _drawerLayer != nullptr; }

bool MobileMainPage::isDrawerSettled() const {
    return !_drawerLayer || _drawerLayer->isSettled();
}

MobileDrawer *MobileMainPage::drawer() const {
    // The cast holds because openDrawer() is the one place that sets the layer, and it puts a
    // MobileDrawer in it.
    return _drawerLayer ? static_cast<MobileDrawer *>(_drawerLayer->drawer()) : nullptr;
}

void MobileMainPage::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    placeDrawer();
}

void MobileMainPage::placeDrawer() {
    if (_drawerLayer)
        _drawerLayer->setGeometry(rect());
    // The edge leaves the bottom bar free.
    _edge->setGeometry(0, 0, MobileMainDrawerEdge::width, std::max(0, height() - _nav->sizeHint().height()));
    // The order matters: the strip goes above the content, then an open layer above the strip,
    // which would otherwise take presses meant for the drawer.
    _edge->raise();
    if (_drawerLayer)
        _drawerLayer->raise();
}

void installMobileMainRoutes() {
    Routes::setBuilder(QStringLiteral("/mobile"), [](QWidget *, const RouteState &state) -> QWidget * {
        // A missing "import" argument reads as false.
        auto *controller = new MobileMainController(state.arguments.value(QStringLiteral("import")).toBool());
        auto *page = new MobileMainPage(controller);
        // The page needs its controller at construction, so the parent can only be set afterwards.
        // From then on the controller dies with the page, and takeOver compares this parent when
        // it decides whether to delete a replaced controller.
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv
