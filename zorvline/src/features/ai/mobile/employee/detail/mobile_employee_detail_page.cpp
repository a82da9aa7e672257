/*
 * Builds one employee's detail page from the controller's state. The constructor makes the four
 * tab views once, inside a stacked widget; build() throws away whatever surrounds that stack and
 * lays out a new header, summary card and tab bar, or a missing, error or progress body. Taps on
 * the tab bar and the retry button go to the controller, and the page reads its fields again on
 * the next build(). sendMessage() asks the controller for a session and then swaps the route stack
 * for the chat.
 */
#include "features/ai/mobile/employee/detail/mobile_employee_detail_page.h"
#include "moc_mobile_employee_detail_page.cpp"

#include "core/route/routes.h"
#include "features/ai/mobile/employee/detail/config/mobile_employee_config.h"
#include "features/ai/mobile/employee/detail/mcp/mobile_employee_mcp.h"
#include "features/ai/mobile/employee/detail/mobile_employee_info_controller.h"
#include "features/ai/mobile/employee/detail/permission/mobile_employee_permission_controller.h"
#include "features/ai/mobile/employee/detail/permission/mobile_employee_permission_view.h"
#include "features/ai/mobile/employee/detail/skill/mobile_employee_skill.h"
#include "features/ai/mobile/employee/mobile_employee_parts.h"
#include "kit/mobile/mobile_missing_item.h"
#include "kit/desktop/desktop_button.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

namespace me = mobile_employee;

MobileEmployeeDetailPage::MobileEmployeeDetailPage(MobileEmployeeInfoController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("mobileEmployeeDetailPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    QPointer<MobileEmployeeDetailPage> self(this);
    // A handler that is already set is kept. The controller holds this callback and may call it
    // after the page has gone, hence the guarded pointer.
    if (!controller->onToast)
        controller->onToast = [self](const QString &text) {
            if (self)
                showShellToast(self, text);
        };
    _tabs = new QStackedWidget(this);
    // The stack has no place in a layout until build() puts it into the body, so it stays hidden;
    // as a plain child it would otherwise appear over the page.
    _tabs->hide();
    _tabs->setObjectName(QStringLiteral("mobileEmployeeTabViews"));
    // The order must match tabLabel(): 0 configuration, 1 skills, 2 MCP, 3 permissions.
    // selectedTabIndex picks both the label in the bar and the page in this stack.
    _tabs->addWidget(new mobile::EmployeeConfigView(controller->configController));
    _tabs->addWidget(new mobile::EmployeeSkillView(controller->skillController));
    _tabs->addWidget(new mobile::EmployeeMcpView(controller->mcpController));
    _tabs->addWidget(new MobileEmployeePermissionView(controller->permissionController));
}

MobileEmployeeInfoController *MobileEmployeeDetailPage::infoController() const {
    return qobject_cast<MobileEmployeeInfoController *>(controller());
}

// Falls back to a general heading for as long as the controller holds no record.
QString MobileEmployeeDetailPage::title() const {
    MobileEmployeeInfoController *c = infoController();
    return c && c->employee ? c->employee->name : QStringLiteral("员工详情");
}

// Needs a loaded employee, as it dereferences the record unchecked; build() calls it in the branch
// where the record exists.
QWidget *MobileEmployeeDetailPage::summaryCard() {
    const pilot::AiEmployeeEntity &e = *infoController()->employee;
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(me::avatar(e.name, e.avatar, 44, 10), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = new MobileKitText(e.name, MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface);
    name->setObjectName(QStringLiteral("mobileSummaryName"));
    texts->addWidget(name);
    if (e.description && !e.description->isEmpty()) {
        auto *d = new MobileKitText(*e.description, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 2);
        d->setObjectName(QStringLiteral("mobileSummaryDescription"));
        texts->addWidget(d);
    }
    texts->addSpacing(8);
    // An absent id and an empty one both count as automatic assignment.
    const bool assigned = e.currentDeviceId && !e.currentDeviceId->isEmpty();
    auto *pill = new MobileStatusPill({.label = assigned ? QStringLiteral("已分配设备") : QStringLiteral("自动分配设备"),
                                       .icon = MobileIcon(QStringLiteral("monitor"))});
    pill->setObjectName(QStringLiteral("mobileSummaryDevice"));
    texts->addWidget(pill, 0, Qt::AlignLeft);
    h->addLayout(texts, 1);
    auto *card = new MobileSurfaceCard({.child = row, .padding = QMarginsF(14, 12, 14, 12)});
    card->setObjectName(QStringLiteral("mobileEmployeeSummaryCard"));
    // Maximum keeps the card from growing past its size hint, so spare height goes to the tabs.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return card;
}

void MobileEmployeeDetailPage::build() {
    MobileEmployeeInfoController *c = infoController();
    // The tab views keep their state across rebuilds.
    _tabs->hide();
    // The stack must leave the old content before the delete below, which would destroy the four
    // tab views along with their parent and leave _tabs dangling.
    _tabs->setParent(this);
    // On the first build the pointer is null and the delete does nothing. Later it takes the old
    // tab bar along, so the plain _tabBar pointer is cleared next.
    delete _content;
    _tabBar = nullptr;
    if (!c)
        return;
    QPointer<MobileEmployeeDetailPage> self(this);
    _send = me::iconButton(QStringLiteral("send"), QStringLiteral("发送消息"), [self] {
        if (self)
            fireAndForget(self->sendMessage());
    });
    _send->setObjectName(QStringLiteral("mobileEmployeeSend"));
    _send->setEnabled(c->sendFlag);
    QWidget *body = nullptr;
    // A held record wins over a failed load. If a reload finds no employee, employeeNotFound
    // becomes true but the earlier record stays, so the last branch still shows the card and tabs.
    if (!c->employee && c->employeeNotFound) {
        body = mobileMissingItemBody(this, QStringLiteral("user-x"), QStringLiteral("员工不存在"),
                                     QStringLiteral("这位 AI 员工可能已被删除，或链接已失效。"));
        _send->hide();
    } else if (!c->employee && c->loadError) {
        QPointer<MobileEmployeeInfoController> guard(c);
        body = mobileMissingItemBody(this, QStringLiteral("circle-x"), QStringLiteral("加载失败"), *c->loadError,
                                     QStringLiteral("重试"), [guard] {
                                         if (guard)
                                             fireAndForget(guard->refresh());
                                     });
        _send->hide();
    } else if (!c->employee) {
        // No record and no outcome yet means the first load is still running.
        body = me::progress();
    } else {
        body = new QWidget;
        auto *v = new QVBoxLayout(body);
        v->setContentsMargins(12, 10, 12, 0);
        v->setSpacing(8);
        v->addWidget(summaryCard());
        QStringList labels;
        for (int i = 0; i < MobileEmployeeInfoController::tabCount; ++i)
            labels << MobileEmployeeInfoController::tabLabel(i);
        QPointer<MobileEmployeeInfoController> guard(c);
        // The bar does not touch the stack itself. The controller checks and stores the index, and
        // the next build() applies it to both.
        _tabBar = new me::TabBar(labels, c->selectedTabIndex, [guard](int index) {
            if (guard)
                guard->switchInfoTab(index);
        });
        auto *barCard = new MobileSurfaceCard({.child = _tabBar, .padding = QMarginsF(4, 0, 4, 0)});
        barCard->setObjectName(QStringLiteral("mobileEmployeeTabCard"));
        barCard->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        v->addWidget(barCard);
        _tabs->setCurrentIndex(c->selectedTabIndex);
        v->addWidget(_tabs, 1);
        // Needed because the stack was hidden at the top of build(), and setParent() hides a
        // widget as well.
        _tabs->show();
    }
    MobileSettingsScaffold::Settings s;
    s.title = title();
    s.body = body;
    s.actions = {_send};
    auto *page = new MobileSettingsScaffold(s);
    _content = page;
    layout()->addWidget(page);
    // The summary labels are new and visible by default, so the compact rule has to be applied
    // again without waiting for a resize.
    fitSummary();
}

void MobileEmployeeDetailPage::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    fitSummary();
}

// At a height of 559 the description and device pill are hidden, at 560 they show. Either may be
// missing, when no record is loaded or the employee has no description, so the lookup result is
// checked.
void MobileEmployeeDetailPage::fitSummary() {
    const bool compact = height() < compactHeight;
    for (const char *name : {"mobileSummaryDescription", "mobileSummaryDevice"})
        if (QWidget *w = findChild<QWidget *>(QString::fromLatin1(name)))
            w->setVisible(!compact);
}

QCoro::Task<> MobileEmployeeDetailPage::sendMessage() {
    MobileEmployeeInfoController *c = infoController();
    if (!c || !c->sendFlag)
        co_return;
    QPointer<MobileEmployeeDetailPage> self(this);
    // Copied before the wait, because the controller may be gone afterwards; c is not used again
    // below.
    const QString employeeId = c->employeeId;
    auto creating = c->createSessionAndReturnId();
    const std::optional<QString> key = co_await std::move(creating);
    // A page that was hidden meanwhile is treated like a missing key: no navigation takes place.
    // The toast needs the page as its context, so a destroyed page ends silently.
    if (!self || !self->isVisible() || !key) {
        if (self)
            showShellToast(self, QStringLiteral("创建会话失败"));
        co_return;
    }
    Router &router = Routes::of(self);
    // Pops down to the root page, so that going back from the chat lands there. Popping can take
    // this page away, so the code after the loop works with locals alone.
    while (router.canPop())
        router.pop();
    // The values are passed as parameters because those are copied into the coroutine's frame.
    // Captures would live in the temporary lambda, which is gone once this statement ends, while
    // the push is still awaited.
    fireAndForget([](Router *r, QString location, QString id) -> QCoro::Task<> {
        auto pushed = r->push(location, id);
        co_await std::move(pushed);
    }(&router, QStringLiteral("/mobile/ai/chat/") + *key, employeeId));
}

} // namespace zorv
