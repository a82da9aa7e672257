/*
 * Shows the employee list on the phone, with its tiles and their actions, and the page that
 * creates an employee. The list makes its tiles in batches: build() makes as many as _wanted
 * allows, and scrolling near the end raises that number. A tap on a tile pushes the detail route,
 * while a long press and the more button open the same action sheet, which leads to a chat or a
 * confirmed delete. The create page starts with a spinner, loads devices and models through the
 * list's controller, then shows its form and closes itself after a successful creation. Code that
 * goes on after a wait tests a QPointer before it touches the page.
 */
#include "features/ai/mobile/employee/mobile_employee_list_page.h"
#include "moc_mobile_employee_list_page.cpp"

#include "core/route/routes.h"
#include "features/ai/service/ai_logger.h"
#include "core/space/space_util.h"
#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/mobile/employee/mobile_employee_parts.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_combo_box.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/dialog/mobile_dialog.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/session_manager.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

namespace me = mobile_employee;

namespace {

// The state is fixed at construction, so a change of state needs a new dot. The colours are looked
// up at each paint and follow the theme with the next repaint.
class StateDot : public QWidget {
public:
    explicit StateDot(bool online) : _online(online) { setFixedSize(7, 7); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const MobileKitColors c = MobileKitColors::of(this);
        p.setBrush(_online ? c.primary : c.outlineVariant);
        p.drawEllipse(rect());
    }

private:
    bool _online;
};

// A device whose name is missing or empty is shown by its id.
QString deviceLabel(const pilot::LanDeviceInfo &d) { return d.name && !d.name->isEmpty() ? *d.name : d.id; }

// A config named A with the model m reads "A (m)"; without a model the brackets stay, as "A ()".
QString configLabel(const AIConfigInfo &c) { return c.name + QStringLiteral(" (") + c.model.value_or(QString()) + u')'; }

} // namespace

// ---- tile

MobileEmployeeTile::MobileEmployeeTile(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("mobileEmployeeTile"));
    // Read from the member, because the parameter has been moved from in the initialiser list.
    const pilot::AiEmployeeEntity &e = _settings.employee;
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    QWidget *avatar = me::avatar(e.name, e.avatar, 38, 10);
    // The avatar gets its dot just for an online employee, whereas the line of state text further
    // down covers both cases. With an avatar 38 wide and high the dot is placed at 27, 27, in the
    // lower right corner.
    if (_settings.online) {
        QWidget *dot = me::onlineDot(avatar, QStringLiteral("mobileEmployeeOnlineDot"));
        dot->move(avatar->width() - 11, avatar->height() - 11);
    }
    h->addWidget(avatar, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    auto *name = new MobileKitText(e.name, MobileTextStyle::bodyMedium, true, MobileKitText::Role::onSurface);
    name->setObjectName(QStringLiteral("mobileEmployeeName"));
    top->addWidget(name, 1);
    texts->addLayout(top);
    auto *description = new MobileKitText(descriptionText(e), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 2);
    description->setObjectName(QStringLiteral("mobileEmployeeDescription"));
    texts->addWidget(description);
    auto *state = new QHBoxLayout;
    state->setSpacing(6);
    state->addWidget(new StateDot(_settings.online), 0, Qt::AlignVCenter);
    auto *stateText = new MobileKitText(_settings.online ? QStringLiteral("在线") : QStringLiteral("离线"), MobileTextStyle::caption, false,
                                        MobileKitText::Role::onSurfaceVariant);
    stateText->setObjectName(QStringLiteral("mobileEmployeeState"));
    state->addWidget(stateText, 1);
    texts->addLayout(state);
    h->addLayout(texts, 1);
    // The more button floats over the card's right end; the card itself passes every
    // press to the tile.
    h->addSpacing(44);
    // The right padding of 4 and the spacing of 44 above leave 48 beside the texts, which is the
    // width of the more button.
    auto *card = new MobileSurfaceCard({.child = row, .padding = QMarginsF(12, 10, 4, 10)});
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(card);
    std::function<void()> more = _settings.onMore;
    // The button is a child of the tile and not part of its layout, so resizeEvent has to place
    // it. Its handler has its own copy of the callback and doesn't reach into the tile.
    _more = new DesktopButton({.icon = QStringLiteral("ellipsis"), .tooltip = QStringLiteral("更多操作"),
                               .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                               .onPressed = [more] {
                                   if (more)
                                       more();
                               },
                               .iconSize = 20},
                              this);
    _more->setObjectName(QStringLiteral("mobileEmployeeMore"));
    _more->setFixedSize(48, 48);
    // Runs from press to release. If it fires first, the press counts as a long press and the
    // release that follows is no longer a tap.
    _hold = new QTimer(this);
    _hold->setSingleShot(true);
    _hold->setInterval(longPressMs);
    // _held is set before the callback, which may open a sheet that takes the release away from
    // this tile. The next press clears the flag in that case.
    connect(_hold, &QTimer::timeout, this, [this] {
        _held = true;
        if (_settings.onLongPress)
            _settings.onLongPress();
    });
    setCursor(Qt::PointingHandCursor);
}

// The text is trimmed before the test, so a description of nothing but spaces also gets the
// placeholder.
QString MobileEmployeeTile::descriptionText(const pilot::AiEmployeeEntity &employee) {
    const QString d = employee.description.value_or(QString()).trimmed();
    return d.isEmpty() ? QStringLiteral("暂无简介") : d;
}

// Keeps the button 2 from the top and right edges: in a tile 360 wide it starts at 310 and ends at
// 358. Raising it keeps it above the card, which fills the whole tile.
void MobileEmployeeTile::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _more->move(width() - 48 - 2, 2);
    _more->raise();
}

// Just the left button starts the long press timer, and clearing _held first keeps an earlier long
// press from swallowing this tap.
void MobileEmployeeTile::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        _held = false;
        _hold->start();
    }
    QWidget::mousePressEvent(event);
}

void MobileEmployeeTile::mouseReleaseEvent(QMouseEvent *event) {
    // Saved before the reset, because the test for a tap needs the state this press ended with.
    const bool wasHeld = _held;
    _hold->stop();
    _held = false;
    // A tap needs a release inside the tile before the timer has fired, so moving off the tile
    // before letting go cancels it.
    if (event->button() == Qt::LeftButton && !wasHeld && rect().contains(event->position().toPoint()) && _settings.onTap)
        _settings.onTap();
    QWidget::mouseReleaseEvent(event);
}

// ---- list page

MobileEmployeeListPage::MobileEmployeeListPage(MobileEmployeeListController *controller, bool embedded, QWidget *parent)
    : ui::MvcView(controller, parent), _embedded(embedded) {
    setObjectName(QStringLiteral("mobileEmployeeListPage"));
    QPointer<MobileEmployeeListPage> self(this);
    // A handler that the controller already has is kept, so a host can show the messages its own
    // way. The controller is used without a test here and must not be null.
    if (!controller->onToast)
        controller->onToast = [self](const QString &text) {
            if (self)
                showShellToast(self, text);
        };
    // build() swaps the content inside this holder, so the title bar around it survives rebuilds
    // and both the embedded and the standalone form share one build().
    _holder = new QWidget;
    auto *hv = new QVBoxLayout(_holder);
    hv->setContentsMargins(0, 0, 0, 0);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // The embedded form ends here, without title bar, page menu or create button. _create then
    // stays null, which is why resizeEvent() and build() test it.
    if (embedded) {
        box->addWidget(_holder);
        return;
    }
    auto *more = me::iconButton(QStringLiteral("ellipsis-vertical"), QStringLiteral("更多操作"), [self] {
        if (self)
            fireAndForget(self->showPageMenu());
    });
    more->setObjectName(QStringLiteral("mobileEmployeeListMore"));
    MobileSettingsScaffold::Settings s;
    s.title = QStringLiteral("员工管理");
    s.body = _holder;
    s.actions = {more};
    box->addWidget(new MobileSettingsScaffold(s));
    // Floats over the list as a direct child of the page, outside its layout; resizeEvent() gives
    // it its position.
    _create = new DesktopButton({.icon = QStringLiteral("plus"), .tooltip = QStringLiteral("创建员工"),
                                 .style = [](const DesktopTheme &t) {
                                     DesktopButtonStyle st = DesktopLayoutTokens::primaryButtonStyle(t);
                                     st.minimumSize = QSizeF(56, 56);
                                     st.radius = 16;
                                     return st;
                                 },
                                 .onPressed = [self] {
                                     if (self)
                                         fireAndForget(self->showCreateEmployeePage());
                                 },
                                 .iconSize = 24},
                                this);
    _create->setObjectName(QStringLiteral("mobileEmployeeCreate"));
    _create->setFixedSize(56, 56);
}

MobileEmployeeListController *MobileEmployeeListPage::listController() const {
    return qobject_cast<MobileEmployeeListController *>(controller());
}

// Sorted by vertical position in the window, so the order is the one on the screen, whatever order
// findChildren gives. Employees whose batch hasn't been made yet have no tile here.
QList<MobileEmployeeTile *> MobileEmployeeListPage::tiles() const {
    QList<MobileEmployeeTile *> out = findChildren<MobileEmployeeTile *>();
    std::sort(out.begin(), out.end(), [](QWidget *a, QWidget *b) { return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y(); });
    return out;
}

void MobileEmployeeListPage::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    if (_create) {
        // Keeps the button 16 from the right and bottom edges: a page of 360 by 700 puts it at
        // 288, 628.
        _create->move(width() - 56 - 16, height() - 56 - 16);
        _create->raise();
    }
}

// Deletes the former content and makes either the empty state or the list. _scroll, _column and
// _made describe the deleted content and are reset before new tiles are made. _wanted is left
// alone, so a rebuild brings back as many tiles as scrolling had already asked for.
void MobileEmployeeListPage::build() {
    MobileEmployeeListController *c = listController();
    delete _content;
    if (!c)
        return;
    const QList<pilot::AiEmployeeEntity> &employees = c->employees();
    QWidget *content = nullptr;
    _scroll = nullptr;
    _column = nullptr;
    _made = 0;
    if (employees.isEmpty()) {
        auto *empty = new MobileEmptyState({.icon = QStringLiteral("users-round"), .title = QStringLiteral("暂无员工"),
                                            .message = QStringLiteral("点击右下角 + 创建员工")});
        empty->setObjectName(QStringLiteral("mobileEmployeeEmpty"));
        auto *wrap = new QWidget;
        auto *v = new QVBoxLayout(wrap);
        v->setContentsMargins(16, 16, 16, 16);
        v->addStretch(1);
        v->addWidget(empty);
        v->addStretch(2);
        content = me::scrollBody(wrap);
    } else {
        auto *list = new QWidget;
        _column = new QVBoxLayout(list);
        // The bottom margin lets the last tile scroll clear of the create button: 56 for the
        // button, 16 below it and 16 between the two.
        _column->setContentsMargins(16, 8, 16, 88);
        _column->setSpacing(8);
        _column->addWidget(new MobileSectionLabel(QStringLiteral("员工列表")));
        // addTiles() inserts in front of the column's last item, so this stretch has to be there
        // before the first call. It also keeps a short list at the top.
        _column->addStretch(1);
        addTiles(_wanted);
        _scroll = me::scrollBody(list);
        // The connection ends with the scroll bar when the next build deletes the content, so
        // rebuilds don't pile up calls to onScrolled().
        connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { onScrolled(v); });
        content = _scroll;
    }
    _content = content;
    _holder->layout()->addWidget(content);
    if (_create)
        _create->raise();
}

// Goes on from _made, so repeated calls with a growing limit add just the tiles that are missing.
// With 20 made, a limit of 40 and 33 employees, it adds the indexes 20 to 32 and leaves _made at
// 33. It does nothing while the empty state is shown, as there is no column then.
void MobileEmployeeListPage::addTiles(int upTo) {
    MobileEmployeeListController *c = listController();
    if (!c || !_column)
        return;
    QPointer<MobileEmployeeListPage> self(this);
    const QList<pilot::AiEmployeeEntity> &employees = c->employees();
    const int end = std::min<int>(upTo, int(employees.size()));
    for (; _made < end; ++_made) {
        const pilot::AiEmployeeEntity &e = employees.at(_made);
        const QString uuid = e.uuid;
        // Captures a copy of the employee, since e refers into the controller's list, which may
        // change before the sheet is opened. The long press and the more button share this
        // handler.
        auto actions = [self, e] {
            if (self)
                fireAndForget(self->showEmployeeActions(e));
        };
        // The online state is read once, when the tile is made, so a later change shows up through
        // a rebuild.
        auto *tile = new MobileEmployeeTile({.employee = e,
                                             .online = c->isEmployeeOnline(uuid),
                                             .onTap = [self, uuid] {
                                                 if (!self)
                                                     return;
                                                 // The router and the path are passed as parameters
                                                 // and not captured. A coroutine keeps its parameters
                                                 // for as long as it runs, but captures live in the
                                                 // lambda object, which is gone once this statement
                                                 // ends.
                                                 fireAndForget([](Router *r, QString to) -> QCoro::Task<> {
                                                     auto pushed = r->push(to);
                                                     co_await std::move(pushed);
                                                 }(&Routes::of(self), QStringLiteral("/mobile/ai/employee/detail/") + uuid));
                                             },
                                             .onLongPress = actions,
                                             .onMore = actions});
        // Before the closing stretch.
        _column->insertWidget(_column->count() - 1, tile);
    }
}

// Adds the next batch once at most one viewport height is left to scroll. With a maximum of 2000
// and a viewport of 600 that starts at 1400. When each employee has a tile, it returns at once.
void MobileEmployeeListPage::onScrolled(int value) {
    MobileEmployeeListController *c = listController();
    QScrollBar *bar = _scroll ? _scroll->verticalScrollBar() : nullptr;
    if (!c || !bar || _made >= c->employees().size() || value < bar->maximum() - _scroll->viewport()->height())
        return;
    // May go past the number of employees, as addTiles() caps it. The raised value is kept for the
    // next build().
    _wanted = _made + tileBatch;
    addTiles(_wanted);
}

// The entry starts the sync as a task of its own, so it doesn't depend on this coroutine or on the
// page, just on the controller still being there when the entry is tapped.
QCoro::Task<> MobileEmployeeListPage::showPageMenu() {
    QPointer<MobileEmployeeListPage> self(this);
    QPointer<MobileEmployeeListController> c = listController();
    QList<MobileActionSheetItem> items{{.icon = QStringLiteral("refresh-cw"), .label = QStringLiteral("同步并刷新"),
                                        .subtitle = QStringLiteral("同步在线设备上的员工数据"), .onTap = [c] {
                                            if (c)
                                                fireAndForget(c->syncAndRefresh());
                                        }}};
    auto sheet = showMobileActionSheet(this, QStringLiteral("员工管理"), items);
    co_await std::move(sheet);
}

// The employee is taken by value because the sheet's handlers use it after the caller's copy may
// be gone. The delete entry leads to a confirmation and doesn't delete by itself.
QCoro::Task<> MobileEmployeeListPage::showEmployeeActions(pilot::AiEmployeeEntity employee) {
    QPointer<MobileEmployeeListPage> self(this);
    const QString uuid = employee.uuid;
    QList<MobileActionSheetItem> items{
        {.icon = QStringLiteral("message-circle"), .label = QStringLiteral("发送消息"), .subtitle = QStringLiteral("打开与该员工的会话"),
         .onTap = [self, uuid] {
             if (self)
                 fireAndForget(self->createSessionAndOpenChat(uuid));
         }},
        {.icon = QStringLiteral("trash-2"), .label = QStringLiteral("删除员工"), .subtitle = QStringLiteral("删除后不可撤销"),
         .onTap = [self, employee] {
             if (self)
                 fireAndForget(self->confirmDeleteEmployee(employee));
         },
         .destructive = true},
    };
    auto sheet = showMobileActionSheet(this, employee.name, items);
    co_await std::move(sheet);
}

QCoro::Task<> MobileEmployeeListPage::confirmDeleteEmployee(pilot::AiEmployeeEntity employee) {
    QPointer<MobileEmployeeListPage> self(this);
    auto asking = MobileDialog::showConfirm(this, QStringLiteral("删除员工"),
                                            QStringLiteral("确定要删除员工「") + employee.name + QStringLiteral("」吗？此操作不可撤销。"),
                                            QStringLiteral("删除"));
    const std::optional<bool> sure = co_await std::move(asking);
    // Deleting needs an explicit yes. An empty answer, a no or a page that has gone in the
    // meantime ends here.
    if (!self || !sure || !*sure)
        co_return;
    // The controller is asked for after the wait, so the delete goes to the one the view has now
    // and not to one from before the dialog.
    if (MobileEmployeeListController *c = self->listController())
        fireAndForget(c->deleteEmployee(employee.uuid));
}

// Fetches or creates the session first and navigates afterwards, so a failure leaves the user on
// this page with a toast. A standalone list is replaced by the chat; an embedded one stays beneath
// it.
QCoro::Task<> MobileEmployeeListPage::createSessionAndOpenChat(QString employeeId) {
    QPointer<MobileEmployeeListPage> self(this);
    try {
        const QString spaceId = SpaceUtil::getCurrentSpaceId();
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
        // Thrown to reach the catch below, which turns this and failures of the session call into
        // the same kind of toast.
        if (!client.isInitialized())
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        auto getting = client.sessionManager().getOrCreateSession(employeeId);
        const pilot::AiEmployeeSessionEntity session = co_await std::move(getting);
        // If the page was hidden or closed while the session was being fetched, no chat is opened
        // on top of what the user went to.
        if (!self || !self->isVisible())
            co_return;
        // Fetched before the pop, which may take this page away; what follows uses the router and
        // copied values instead of self.
        Router &router = Routes::of(self);
        // An embedded list is part of another page, and a pop would close that host instead.
        if (!self->_embedded && router.canPop())
            router.pop();
        // Takes its values as parameters for the same reason as the tap handler in addTiles():
        // they have to outlive this statement.
        fireAndForget([](Router *r, QString to, QString id) -> QCoro::Task<> {
            auto pushed = r->push(to, id);
            co_await std::move(pushed);
        }(&router, QStringLiteral("/mobile/ai/chat/") + session.employeeId, employeeId));
    } catch (...) {
        if (self)
            showShellToast(self, QStringLiteral("创建会话失败: ") + AILogger::errorText(std::current_exception()));
    }
}

// Hands the list's own controller to the create route as a QObject pointer, the form in which a
// QVariant can carry it.
QCoro::Task<> MobileEmployeeListPage::showCreateEmployeePage() {
    QVariant extra = QVariant::fromValue<QObject *>(listController());
    auto pushed = Routes::of(this).push(QStringLiteral("/mobile/ai/employee/create"), extra);
    co_await std::move(pushed);
}

// ---- create page

MobileEmployeeCreatePage::MobileEmployeeCreatePage(MobileEmployeeListController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("mobileEmployeeCreatePage"));
    _body = new QWidget;
    auto *bv = new QVBoxLayout(_body);
    bv->setContentsMargins(0, 0, 0, 0);
    // The spinner and the form share _body, and showState() shows one or the other depending on
    // _loading.
    _spinner = me::progress();
    bv->addWidget(_spinner);

    // The form exists from the start, so that typing before the lists arrive is kept.
    auto *form = new QWidget;
    auto *v = new QVBoxLayout(form);
    v->setContentsMargins(16, 12, 16, 16);
    v->setSpacing(10);
    v->addWidget(me::introCard(QStringLiteral("users-round"), QStringLiteral("创建一个新的 AI 员工，并选择部署设备和默认模型。")));
    v->addWidget(new MobileSectionLabel(QStringLiteral("基础信息")));
    auto *basic = new QWidget;
    auto *basicV = new QVBoxLayout(basic);
    basicV->setContentsMargins(0, 0, 0, 0);
    basicV->setSpacing(10);
    _name = new me::FormField({.label = QStringLiteral("名称"), .hint = QStringLiteral("输入员工名称"), .icon = QStringLiteral("user-round")});
    _name->setObjectName(QStringLiteral("mobileCreateName"));
    basicV->addWidget(_name);
    _description = new me::FormField({.label = QStringLiteral("描述"), .hint = QStringLiteral("输入员工描述（可选）"),
                                      .icon = QStringLiteral("scroll-text"), .lines = 3});
    _description->setObjectName(QStringLiteral("mobileCreateDescription"));
    basicV->addWidget(_description);
    v->addWidget(new MobileSurfaceCard({.child = basic, .padding = QMarginsF(14, 12, 14, 14)}));
    v->addWidget(new MobileSectionLabel(QStringLiteral("运行配置")));
    auto *run = new QWidget;
    auto *rv = new QVBoxLayout(run);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(6);
    auto label = [rv](const QString &text, const QString &icon) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(mobileAdaptiveIcon(icon, MobileKitColors::of(nullptr).onSurfaceVariant, 16));
        row->addWidget(new MobileKitText(text, MobileTextStyle::labelLarge, true, MobileKitText::Role::onSurfaceVariant), 1);
        rv->addLayout(row);
    };
    label(QStringLiteral("分配设备"), QStringLiteral("monitor"));
    _devices = new QComboBox;
    _devices->setObjectName(QStringLiteral("mobileCreateDevice"));
    _devices->setPlaceholderText(QStringLiteral("选择要部署的设备"));
    _devices->setMinimumHeight(40);
    makeKitComboBox(_devices);
    rv->addWidget(_devices);
    rv->addSpacing(6);
    label(QStringLiteral("AI 模型"), QStringLiteral("bot"));
    _models = new QComboBox;
    _models->setObjectName(QStringLiteral("mobileCreateModel"));
    _models->setPlaceholderText(QStringLiteral("选择 AI 模型"));
    _models->setMinimumHeight(40);
    makeKitComboBox(_models);
    rv->addWidget(_models);
    v->addWidget(new MobileSurfaceCard({.child = run, .padding = QMarginsF(14, 12, 14, 14)}));
    v->addStretch(1);
    _form = me::scrollBody(form);
    _form->hide();
    bv->addWidget(_form);
    // activated comes from a choice by the user and not from setCurrentIndex() or clear(), so
    // refilling the box in showState() doesn't overwrite the choice. The first entry has no data,
    // which gives an empty id and stands for automatic assignment.
    connect(_devices, &QComboBox::activated, this, [this](int index) {
        const QVariant id = _devices->itemData(index);
        chosenDeviceId = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
    });
    connect(_models, &QComboBox::activated, this, [this](int index) {
        // The data is an index into aiConfigs(): row 1 holds 0 and picks the first config. It is
        // compared with the present size because the list may have become shorter since the box
        // was filled. Row 0 has no data and clears the choice, which means the default model.
        const QVariant at = _models->itemData(index);
        if (_controller && at.isValid() && at.toInt() < _controller->aiConfigs().size())
            chosenConfig = _controller->aiConfigs().at(at.toInt());
        else
            chosenConfig.reset();
    });

    // Keeps the place in the bottom bar while showButton() deletes and remakes the button; it must
    // exist before that first call.
    _buttonHolder = new QWidget;
    auto *bh = new QHBoxLayout(_buttonHolder);
    bh->setContentsMargins(0, 0, 0, 0);
    showButton();
    MobileSettingsScaffold::Settings s;
    s.title = QStringLiteral("创建员工");
    s.body = _body;
    s.bottomBar = me::bottomBar(_buttonHolder);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new MobileSettingsScaffold(s));
    _name->focusEditor();
    // Comes last because it may run through to showState() without a pause, for instance with no
    // controller, and that needs the spinner, the form and the button holder in place.
    fireAndForget(loadResources());
}

// Remakes the button from _creating and _loading, so it has to be called after either changes.
// Pointers to the former button are invalid afterwards.
void MobileEmployeeCreatePage::showButton() {
    delete _create;
    QPointer<MobileEmployeeCreatePage> self(this);
    _create = me::filledButton(QStringLiteral("创建"), [self] {
        if (self)
            fireAndForget(self->createEmployee());
    }, _creating);
    _create->setObjectName(QStringLiteral("mobileCreateSubmit"));
    // While the lists load, the button is visible but has no handler, so a press does nothing.
    if (_loading)
        _create->setOnPressed({});
    _buttonHolder->layout()->addWidget(_create);
}

// Switches between spinner and form and refills both boxes from the controller. The rows are made
// anew, so the earlier choice is found again by device id and config uuid; without a match the
// first row, automatic or default, is selected.
void MobileEmployeeCreatePage::showState() {
    _spinner->setVisible(_loading);
    _form->setVisible(!_loading);
    if (!_loading && _controller) {
        _devices->clear();
        _devices->addItem(QStringLiteral("自动分配"));
        int deviceAt = 0;
        for (const pilot::LanDeviceInfo &d : _controller->onlineDevices()) {
            _devices->addItem(deviceLabel(d), d.id);
            // The row just added is the last one, so its index is the count less one.
            if (chosenDeviceId && d.id == *chosenDeviceId)
                deviceAt = _devices->count() - 1;
        }
        _devices->setCurrentIndex(deviceAt);
        _models->clear();
        _models->addItem(QStringLiteral("使用默认模型"));
        int modelAt = 0;
        const QList<AIConfigInfo> &configs = _controller->aiConfigs();
        for (int i = 0; i < configs.size(); ++i) {
            _models->addItem(configLabel(configs[i]), i);
            // Row 0 is the default entry, which shifts the configs by one: the config at index 1
            // sits in row 2.
            if (chosenConfig && configs[i].uuid == chosenConfig->uuid)
                modelAt = i + 1;
        }
        _models->setCurrentIndex(modelAt);
        // Leaves the cursor alone if the user is already in the name field.
        if (!_name->editor()->hasFocus())
            _name->focusEditor();
    }
    showButton();
}

// Loads the lists, sets the preselected device and model, then lets showState() show them. The
// choices have to be set before that call, because it selects the rows from them.
QCoro::Task<> MobileEmployeeCreatePage::loadResources() {
    QPointer<MobileEmployeeCreatePage> self(this);
    if (_controller) {
        auto loading = _controller->loadCreateEmployeeResources();
        co_await std::move(loading);
    }
    if (!self)
        co_return;
    _loading = false;
    chosenDeviceId.reset();
    if (_controller) {
        const QString here = SpaceUtil::getCurrentSpaceId();
        // Preselects the online device whose id equals the current space id. If none does, the
        // choice stays empty and the box shows automatic assignment.
        for (const pilot::LanDeviceInfo &d : _controller->onlineDevices())
            if (d.id == here)
                chosenDeviceId = here;
        const QList<AIConfigInfo> &configs = _controller->aiConfigs();
        chosenConfig.reset();
        // The first config marked as selected wins, then the first in the list. With no configs
        // the choice stays empty, which means the default model.
        for (const AIConfigInfo &c : configs)
            if (c.isSelected) {
                chosenConfig = c;
                break;
            }
        if (!chosenConfig && !configs.isEmpty())
            chosenConfig = configs.first();
    }
    showState();
}

// Creates the employee and closes the page. After a pop it returns with _creating still true, so
// the closing page can't submit twice; in the other cases the button is made usable again.
QCoro::Task<> MobileEmployeeCreatePage::createEmployee() {
    // The button is not the sole guard: a call during loading or during a running creation ends
    // here as well.
    if (_loading || _creating)
        co_return;
    const QString name = _name->text().trimmed();
    if (name.isEmpty()) {
        showShellToast(this, QStringLiteral("请输入员工名称"));
        co_return;
    }
    QPointer<MobileEmployeeCreatePage> self(this);
    _creating = true;
    showButton();
    // The exception is kept until the button has been restored and is then thrown on, so the error
    // still reaches the task that runs this coroutine.
    std::exception_ptr failure;
    try {
        if (_controller) {
            auto creating = _controller->createEmployee(chosenDeviceId, _description->text().trimmed(), chosenConfig, name);
            co_await std::move(creating);
        }
        if (self && Routes::of(self).canPop()) {
            Routes::of(self).pop();
            co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Also reached without a failure, when there is no page to go back to; the form then stays
    // open and can be submitted again.
    if (self) {
        _creating = false;
        showButton();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zorv
