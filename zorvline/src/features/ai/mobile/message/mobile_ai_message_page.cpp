/*
 * Runs the phone's message tab: a controller keeps the session and employee list controllers, and
 * the page shows their lists side by side in a swipe pager. The pager's position drives how the
 * segment buttons are painted, so a drag fades them without further calls. A tap goes through
 * selectSegment(), which moves the pager and stores the index in the controller. The floating
 * button and the search look at the segment on screen, not at the stored one. Chats, menu entries
 * and the employee list are opened through pushMessageRoute().
 */
#include "features/ai/mobile/message/mobile_ai_message_page.h"
#include "moc_mobile_ai_message_page.cpp"
#include "kit/theme/text_scale.h"
#include "kit/theme/desktop_theme_context.h"

#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "kit/theme/color_scheme.h"
#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/mobile/employee/mobile_employee_list_page.h"
#include "features/ai/mobile/employee/mobile_employee_parts.h"
#include "features/ai/mobile/session_list/mobile_session_list_page.h"
#include "kit/slots/mobile_main_slots.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_pager.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_button.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zorv {

// ---- controller

MobileAiMessageController::MobileAiMessageController(int segment, mobile::SessionListController *sessions, QObject *parent)
    : ui::MvcController(parent), _sessions(sessions ? sessions : new mobile::SessionListController),
      _segment(segment >= 0 && segment < 2 ? segment : 0) {
    // A passed controller is reparented too, so its earlier parent no longer deletes it. An index
    // outside 0 and 1, such as -1 or 2, has already become 0 in the initialiser.
    _sessions->setParent(this);
}

MobileAiMessageController::~MobileAiMessageController() = default;

mobile::SessionListController *MobileAiMessageController::sessionListController() const { return _sessions; }

// The page's constructor and onInit() both call this, and whichever comes first creates the object
// that the other one gets.
MobileEmployeeListController *MobileAiMessageController::employeeListController() {
    // The member is a QPointer, so it reads as null again if the controller was deleted elsewhere,
    // and a new one is then made.
    if (!_employees) {
        _employees = new MobileEmployeeListController(nullptr, this);
        // The two segments' start-ups read the employees once.
        if (_sessions)
            _employees->setEmployeeListLoad(_sessions->employeeListLoad());
    }
    return _employees;
}

// Negative indexes also fall back to 0.
void MobileAiMessageController::switchTab(int index) { _segment = index >= 0 && index < 2 ? index : 0; }

void MobileAiMessageController::onInit(QWidget *, ui::MvcView *) {
    if (_sessions)
        _sessions->start();
    // The getter hands over the shared employee load when it creates the controller, so the load
    // is in place before start() runs.
    employeeListController()->start();
}

void MobileAiMessageController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<MobileAiMessageController *>(previous);
    // A controller of another class gives a null cast, and then nothing is taken over.
    if (!old || old == this)
        return;
    if (old->_sessions) {
        // The list controller being displaced is deleted only while it is still this object's
        // child; one that was reparented belongs to someone else.
        if (_sessions && _sessions != old->_sessions && _sessions->parent() == this)
            _sessions->deleteLater();
        _sessions = old->_sessions;
        // Without the new parent the adopted controller would be deleted along with `old`, as Qt
        // parents delete their children.
        _sessions->setParent(this);
    }
    if (old->_employees) {
        if (_employees && _employees != old->_employees && _employees->parent() == this)
            _employees->deleteLater();
        _employees = old->_employees;
        _employees->setParent(this);
    }
    _segment = old->_segment;
}

// ---- page

namespace {

// "消息" or "员工" with the bar under it; both follow the pager's position.
class MessageSegmentButton : public QWidget {
public:
    MessageSegmentButton(QString label, int index, MobileSwipePager *pager, std::function<void(int)> onTap)
        : _label(std::move(label)), _index(index), _pager(pager), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("mobileAiMessageSegment%1").arg(index));
        fit();
        setCursor(Qt::PointingHandCursor);
        // The label is measured again on a theme change because its pixel size depends on the text
        // scale, and the fixed width follows from it.
        QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
            fit();
            update();
        });
        QObject::connect(pager, &MobileSwipePager::positionChanged, this, [this] { update(); });
    }
    // 1 for the segment in place, 0 one page or more away.
    double emphasis() const { return std::clamp(1.0 - std::abs(_pager->position() - _index), 0.0, 1.0); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ColorScheme s = schemeOf(this);
        // With the pager halfway at 0.5, both buttons get t = 0.5: each text colour is midway
        // between the two, and each bar is 10 wide and half opaque. At position 1 the first button
        // has t = 0 and draws no bar.
        const double t = emphasis();
        const QColor from = schemeColor(s.onSurfaceVariant), to = schemeColor(s.onSurface);
        const QColor color = QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                                              from.blueF() + (to.blueF() - from.blueF()) * t);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(_font);
        p.setPen(color);
        p.drawText(QRectF(0, 0, width(), 40), Qt::AlignHCenter | Qt::AlignBottom, _label);
        const double w = 20 * t;
        if (w > 0) {
            QColor bar = schemeColor(s.primary);
            bar.setAlphaF(float(t));
            p.setPen(Qt::NoPen);
            p.setBrush(bar);
            // The bar runs from y = 43.5 to 46, below the 40-high text area and inside the
            // button's height of 48.
            p.drawRoundedRect(QRectF((width() - w) / 2, 40 + 6 - 2.5, w, 2.5), 1.25, 1.25);
        }
    }
    // The press has to be accepted: QWidget ignores it by default, and the release would then go
    // to the widget below.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A release outside the button cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap(_index);
    }

private:
    // The font at the text scale, and the width of the label in it.
    void fit() {
        _font = mobileKitFont(MobileTextStyle::titleMedium, true);
        _font.setPixelSize(scaledTextPixels(16));
        _font.setWeight(QFont::DemiBold);
        // The extra 8 leaves 4 pixels on either side of the centred label.
        setFixedSize(QFontMetrics(_font).horizontalAdvance(_label) + 8, 48);
    }
    QString _label;
    int _index;
    MobileSwipePager *_pager;
    std::function<void(int)> _onTap;
    QFont _font;
};

// The 52-high bar: surface at 96 % with a hairline below.
class MessageTopBar : public QWidget {
public:
    MessageTopBar() {
        setObjectName(QStringLiteral("mobileAiMessageTopBar"));
        setFixedHeight(52);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ColorScheme s = schemeOf(this);
        QPainter p(this);
        p.fillRect(rect(), schemeColor(s.surface, 0.96));
        p.fillRect(QRect(0, height() - 1, width(), 1), schemeColor(s.outlineVariant));
    }
};

// The round 48 × 48 button with the "plus" icon, flat.
class MessageFab : public QWidget {
public:
    MessageFab(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("mobileAiMessageFab"));
        setFixedSize(48, 48);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ColorScheme s = schemeOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(schemeColor(s.primary));
        p.drawEllipse(QRectF(rect()));
        // The 28-pixel icon is centred in the 48-pixel circle: (48 - 28) / 2 = 10.
        paintMobileIcon(p, QRectF(10, 10, 28, 28), MobileIcon(QStringLiteral("plus")), schemeColor(s.onPrimary));
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // The callback is copied because the tap may lead to this widget being deleted, which
            // would destroy _onTap while it is still running.
            const std::function<void()> tap = _onTap;
            if (tap)
                tap();
        }
    }

private:
    std::function<void()> _onTap;
};

void pushMessageRoute(QWidget *context, const QString &location, const QVariant &extra = QVariant()) {
    // Callers pass guarded pointers, so a null context means that the page has gone and nothing is
    // pushed.
    if (!context)
        return;
    // The lambda captures nothing and takes its data as parameters. A coroutine copies its
    // parameters into its own frame, while captures stay in the lambda object, which dies at the
    // end of this statement with the push still pending.
    fireAndForget([](Router *r, QString to, QVariant value) -> QCoro::Task<> {
        auto pushed = r->push(to, value);
        co_await std::move(pushed);
    }(&Routes::of(context), location, extra));
}

} // namespace

MobileAiMessagePage::MobileAiMessagePage(MobileAiMessageController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("mobileAiMessagePage"));
    // Callbacks hold this guarded pointer in place of `this` and do nothing once the page is
    // deleted.
    QPointer<MobileAiMessagePage> self(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The pager is made before the top bar because the segment buttons connect to it in their
    // constructors.
    _pager = new MobileSwipePager;
    _pager->setObjectName(QStringLiteral("mobileAiMessagePager"));
    auto *bar = new MessageTopBar;
    auto *row = new QHBoxLayout(bar);
    // The bottom margin of 1 keeps the buttons off the hairline that the bar paints in its last
    // pixel row.
    row->setContentsMargins(6, 0, 6, 1);
    row->setSpacing(0);
    const QColor title = schemeColor(schemeOf(parent).onSurface);
    // _drawer is read when the button is pressed, not when the lambda is made, so it is already
    // assigned by then.
    _drawer = mobile_employee::iconButton(QStringLiteral("menu"), QStringLiteral("菜单"), [self] {
        if (self)
            openMobileMainDrawer(self->_drawer);
    }, title);
    _drawer->setObjectName(QStringLiteral("mobileAiMessageDrawer"));
    row->addWidget(_drawer);
    row->addSpacing(8);
    const auto tap = [self](int index) {
        if (self)
            self->selectSegment(index);
    };
    _tab0 = new MessageSegmentButton(QStringLiteral("消息"), 0, _pager, tap);
    _tab1 = new MessageSegmentButton(QStringLiteral("员工"), 1, _pager, tap);
    row->addWidget(_tab0, 0, Qt::AlignVCenter);
    row->addSpacing(16);
    row->addWidget(_tab1, 0, Qt::AlignVCenter);
    row->addStretch(1);
    _search = mobile_employee::iconButton(QStringLiteral("search"), QStringLiteral("搜索"), [self] {
        if (self)
            self->openSearch();
    }, title);
    _search->setObjectName(QStringLiteral("mobileAiMessageSearch"));
    row->addWidget(_search);
    _menu = mobile_employee::iconButton(QStringLiteral("ellipsis-vertical"), QStringLiteral("菜单"), [self] {
        if (self)
            fireAndForget(self->showMenu());
    }, title);
    _menu->setObjectName(QStringLiteral("mobileAiMessageMenu"));
    row->addWidget(_menu);
    column->addWidget(bar);

    _sessionPage = new MobileSessionListPage(controller->sessionListController(), [self](const QString &id) {
        if (self)
            self->openSession(id);
    });
    _employeePage = new MobileEmployeeListPage(controller->employeeListController(), true);
    _pager->addPage(_sessionPage);
    _pager->addPage(_employeePage);
    // The stored segment is selected after both pages are added, so that index 1 already has its
    // page.
    _pager->setCurrentIndex(controller->rememberedSegment(), false);
    column->addWidget(_pager, 1);

    BackgroundContainer::Settings background;
    background.child = content;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new BackgroundContainer(background));

    // The button is a child of the page itself and in no layout; resizeEvent() places it, and
    // raise() keeps it above the content.
    _fab = new MessageFab([self] {
        if (self)
            self->onFabPressed();
    }, this);
    _fab->raise();
}

MobileAiMessageController *MobileAiMessagePage::messageController() const {
    return qobject_cast<MobileAiMessageController *>(controller());
}

int MobileAiMessagePage::shownSegment() const { return _pager->currentIndex(); }

void MobileAiMessagePage::selectSegment(int index) {
    _pager->setCurrentIndex(index, true);
    if (MobileAiMessageController *c = messageController())
        c->switchTab(index);
}

void MobileAiMessagePage::onFabPressed() {
    // The shown segment decides, so after a swipe the button still acts on the list the user sees.
    if (shownSegment() == 0) {
        pushMessageRoute(this, QStringLiteral("/mobile/ai/employee/list"));
        return;
    }
    fireAndForget(_employeePage->showCreateEmployeePage());
}

void MobileAiMessagePage::openSearch() {
    // Only the conversations segment passes a name to the search; from the employee segment the
    // search opens without one.
    NavigationHelper::navigateToSearch(this, shownSegment() == 0 ? std::optional<QString>(QStringLiteral("消息")) : std::nullopt);
}

QCoro::Task<> MobileAiMessagePage::showMenu() {
    QPointer<MobileAiMessagePage> self(this);
    // Each item's callback holds its own copy of the route and a guarded page pointer, so it needs
    // nothing from this function's frame when it runs.
    const auto row = [self](const char *icon, const char *label, const char *subtitle, const char *route) {
        const QString to = QString::fromUtf8(route);
        return MobileActionSheetItem{.icon = QString::fromUtf8(icon), .label = QString::fromUtf8(label),
                                     .subtitle = QString::fromUtf8(subtitle), .onTap = [self, to] { pushMessageRoute(self, to); }};
    };
    QList<MobileActionSheetItem> items{
        row("network", "局域网设置", "配置局域网连接与同步", "/mobile/lan"),
        row("monitor", "设备管理", "查看和管理已连接设备", "/mobile/devices"),
        row("layout-grid", "项目管理", "打开独立项目管理界面", "/mobile/project/list"),
        row("package", "技能管理", "打开独立技能管理界面", "/mobile/ai/skill/list"),
    };
    auto sheet = showMobileActionSheet(this, QStringLiteral("消息设置"), items);
    co_await std::move(sheet);
}

// A session id of "42" opens "/mobile/ai/chat/42".
void MobileAiMessagePage::openSession(const QString &sessionId) { pushMessageRoute(this, QStringLiteral("/mobile/ai/chat/") + sessionId); }

void MobileAiMessagePage::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    // Keeps the 48-pixel button 16 from the right and bottom edges: on a 360 × 640 page its corner
    // is at (296, 576).
    _fab->move(width() - 48 - 16, height() - 48 - 16);
    _fab->raise();
}

void installMobileAiMessageTab() {
    // Each call of the builder makes a fresh pair of controllers. The message controller owns the
    // session controller, and the page owns the message controller, so deleting the page frees
    // them all.
    mobileMessageTabBuilder = [](QWidget *parent) -> QWidget * {
        auto *controller = new MobileAiMessageController(0, new mobile::SessionListController);
        auto *page = new MobileAiMessagePage(controller, parent);
        controller->setParent(page);
        return page;
    };
}

} // namespace zorv
