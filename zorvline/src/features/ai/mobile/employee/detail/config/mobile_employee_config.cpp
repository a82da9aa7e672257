#include "features/ai/mobile/employee/detail/config/mobile_employee_config.h"
#include "moc_mobile_employee_config.cpp"

#include "core/route/routes.h"
#include "core/space/space_util.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/employee/employee_tab/employee_detail_style.h"
#include "features/ai/ui/employee/employee_tab/info/config/employee_config_view.h"
#include "features/ai/mobile/employee/detail/mobile_employee_info_controller.h"
#include "features/ai/mobile/employee/mobile_employee_parts.h"
#include "features/ai/ui/model_selector/model_selector_controller.h"
#include "features/ai/ui/model_selector/model_selector_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv::mobile {

namespace me = mobile_employee;

EmployeeConfigController::EmployeeConfigController(MobileEmployeeInfoController *frame, QObject *parent)
    : zorv::EmployeeConfigController(frame ? frame->employeeId : QString(), parent), _frame(frame) {
    _simplifiedSelector = false;
}

void EmployeeConfigController::onInit(QWidget *, ui::MvcView *) {
    takeFrameRecord();
    QPointer<EmployeeConfigController> self(this);
    modelSelectorController()->onConfigChanged = [self](const AIProviderConfig &) {
        if (self)
            self->updateView();
    };
}

void EmployeeConfigController::onReplace(QWidget *context, ui::MvcController *previous) {
    zorv::EmployeeConfigController::onReplace(context, previous);
    takeFrameRecord();
}

void EmployeeConfigController::takeFrameRecord() {
    if (!_frame)
        return;
    employeeId = _frame->employeeId;
    employee = _frame->employee;
}

std::optional<pilot::AiEmployeeEntity> EmployeeConfigController::shownEmployee() const {
    return _frame ? _frame->employee : std::nullopt;
}

QCoro::Task<> EmployeeConfigController::saveField(QString field, QString value) {
    takeFrameRecord();
    auto saving = zorv::EmployeeConfigController::saveField(std::move(field), std::move(value));
    co_await std::move(saving);
}

QCoro::Task<> EmployeeConfigController::bindDevice(QString deviceId) {
    takeFrameRecord();
    auto binding = zorv::EmployeeConfigController::bindDevice(std::move(deviceId));
    co_await std::move(binding);
}

QCoro::Task<> EmployeeConfigController::openModelConfigPage(QWidget *context) {
    if (!context)
        co_return;
    QPointer<EmployeeConfigController> self(this);
    auto pushed = Routes::of(context).push(QStringLiteral("/mobile/ai/model-config"));
    co_await std::move(pushed);
    if (!self)
        co_return;
    fireAndForget(self->modelSelectorController()->loadConfigs());
    self->updateView();
}

// ---- view

EmployeeConfigView::EmployeeConfigView(EmployeeConfigController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("mobileEmployeeConfigView"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
}

EmployeeConfigController *EmployeeConfigView::configController() const {
    return qobject_cast<EmployeeConfigController *>(controller());
}

void EmployeeConfigView::build() {
    EmployeeConfigController *c = configController();
    // A field being typed in keeps its typing across the rebuild (another writer's record, a save).
    const KeptInlineTyping keptName = keepInlineTyping(_name);
    const KeptInlineTyping keptDescription = keepInlineTyping(_description);
    const KeptInlineTyping keptPrompt = keepInlineTyping(_prompt);
    // The selector keeps its own state across rebuilds.
    if (_selectorView) {
        _selectorView->hide();
        _selectorView->setParent(this);
    }
    delete _content;
    if (!c)
        return;
    const std::optional<pilot::AiEmployeeEntity> shown = c->shownEmployee();
    if (!shown) {
        auto *t = new MobileKitText(QStringLiteral("加载中..."), MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurfaceVariant);
        t->setAlignment(Qt::AlignCenter);
        _content = t;
        layout()->addWidget(t);
        return;
    }
    const pilot::AiEmployeeEntity &e = *shown;
    QPointer<EmployeeConfigController> guard(c);
    auto label = [](const QString &text) {
        return new MobileKitText(text, MobileTextStyle::labelSmall, false, MobileKitText::Role::onSurfaceVariant);
    };

    auto *page = new QWidget;
    auto *pv = new QVBoxLayout(page);
    pv->setContentsMargins(0, 0, 0, 12);
    pv->setSpacing(10);

    // Basic information.
    auto *basic = new QWidget;
    auto *bv = new QVBoxLayout(basic);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(6);
    bv->addWidget(label(QStringLiteral("名称")));
    auto *name = employeeNameField(c, e.name, 14, 600);
    _name = name;
    bv->addWidget(name);
    bv->addWidget(label(QStringLiteral("描述")));
    auto *description = employeeDescriptionField(c, e.description, std::nullopt);
    _description = description;
    bv->addWidget(description);
    pv->addWidget(me::sectionCard(QStringLiteral("user-round"), QStringLiteral("基础信息"), basic));

    // Model.
    auto *model = new QWidget;
    auto *mv = new QVBoxLayout(model);
    mv->setContentsMargins(0, 0, 0, 0);
    mv->setSpacing(8);
    mv->addWidget(new MobileKitText(QStringLiteral("以下配置作为新会话的默认推荐值"), MobileTextStyle::bodySmall, false,
                                    MobileKitText::Role::onSurfaceVariant, 0));
    if (!_selectorView)
        _selectorView = new ModelSelectorView(c->modelSelectorController());
    mv->addWidget(_selectorView);
    _selectorView->show();
    QPointer<EmployeeConfigView> self(this);
    QWidget *manage = me::linkRow(QStringLiteral("sliders-horizontal"), QStringLiteral("管理AI配置"), [self, guard] {
        if (self && guard)
            fireAndForget(guard->openModelConfigPage(self));
    });
    manage->setObjectName(QStringLiteral("mobileManageModelConfigs"));
    mv->addWidget(manage);
    pv->addWidget(me::sectionCard(QStringLiteral("brain"), QStringLiteral("模型配置"), model));

    // System prompt.
    auto *prompt = employeePromptField(c, e.systemPrompt);
    _prompt = prompt;
    pv->addWidget(me::sectionCard(QStringLiteral("file-text"), QStringLiteral("系统提示词"), prompt));

    // Device.
    const MobileKitColors k = MobileKitColors::of(this);
    const QColor green(0xFF22C55E);
    auto *device = new QWidget;
    device->setObjectName(QStringLiteral("mobileDeviceSection"));
    auto *dv = new QVBoxLayout(device);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->setSpacing(8);
    auto open = [self] {
        if (self)
            self->showBindDeviceDialog();
    };
    const bool bound = e.currentDeviceId && !e.currentDeviceId->isEmpty();
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    if (bound) {
        first->addWidget(mobileAdaptiveIcon(QStringLiteral("monitor"), k.primary, 22));
        first->addWidget(new MobileKitText(QStringLiteral("已绑定设备"), MobileTextStyle::bodyMedium, true, MobileKitText::Role::onSurface), 1);
        auto *change = me::tonalButton(QString(), QStringLiteral("更换设备"), open);
        change->setObjectName(QStringLiteral("employeeBindDevice"));
        first->addWidget(change);
        dv->addLayout(first);
        const bool here = *e.currentDeviceId == SpaceUtil::getCurrentSpaceId();
        auto *second = new QHBoxLayout;
        second->setSpacing(8);
        second->addWidget(mobileAdaptiveIcon(here ? QStringLiteral("smartphone") : QStringLiteral("monitor"), here ? green : k.onSurfaceVariant, 18));
        second->addWidget(new MobileKitText(here ? QStringLiteral("本机设备") : QStringLiteral("远程设备"), MobileTextStyle::bodyMedium, false,
                                            MobileKitText::Role::onSurface));
        if (here)
            second->addWidget(me::tag(QStringLiteral("本机"), green));
        second->addStretch(1);
        auto *sub = new MobileKitText(c->getDeviceSubtitle(*e.currentDeviceId), MobileTextStyle::bodySmall, false,
                                      MobileKitText::Role::custom);
        sub->setColor(k.outlineVariant.darker(140));
        sub->setObjectName(QStringLiteral("mobileDeviceSubtitle"));
        second->addWidget(sub, 1);
        dv->addLayout(second);
    } else {
        first->addWidget(mobileAdaptiveIcon(QStringLiteral("monitor"), k.onSurfaceVariant, 22));
        first->addWidget(new MobileKitText(QStringLiteral("未绑定设备（本机直接使用）"), MobileTextStyle::bodyMedium, false,
                                           MobileKitText::Role::onSurfaceVariant, 2),
                         1);
        auto *bind = me::tonalButton(QString(), QStringLiteral("绑定设备"), open);
        bind->setObjectName(QStringLiteral("employeeBindDevice"));
        first->addWidget(bind);
        dv->addLayout(first);
    }
    pv->addWidget(me::sectionCard(QStringLiteral("monitor"), QStringLiteral("设备绑定"), device));
    pv->addStretch(1);

    QScrollArea *scroll = me::scrollBody(page);
    _content = scroll;
    layout()->addWidget(scroll);
    restoreInlineTyping(_name, keptName);
    restoreInlineTyping(_description, keptDescription);
    restoreInlineTyping(_prompt, keptPrompt);
}

void EmployeeConfigView::showBindDeviceDialog() {
    EmployeeConfigController *c = configController();
    if (!c)
        return;
    if (const std::optional<pilot::AiEmployeeEntity> shown = c->shownEmployee())
        showEmployeeBindDeviceDialog(this, c, *shown);
}

} // namespace zorv::mobile
