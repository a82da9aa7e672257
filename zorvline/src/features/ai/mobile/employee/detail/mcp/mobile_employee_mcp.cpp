#include "features/ai/mobile/employee/detail/mcp/mobile_employee_mcp.h"
#include "moc_mobile_employee_mcp.cpp"

#include "core/route/routes.h"
#include "features/ai/ui/employee/employee_tab/employee_detail_style.h"
#include "features/ai/mobile/employee/detail/mobile_employee_info_controller.h"
#include "features/ai/mobile/employee/detail/skill/mobile_employee_skill.h"
#include "features/ai/mobile/employee/mobile_employee_parts.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

namespace mobile {

namespace me = mobile_employee;

EmployeeMcpController::EmployeeMcpController(MobileEmployeeInfoController *frame, QObject *parent)
    : zorv::EmployeeMcpController(nullptr, frame ? frame->employeeId : QString(), parent), _frame(frame) {
    QPointer<MobileEmployeeInfoController> owner(frame);
    proxyOverride = [owner]() { return owner ? owner->agentProxy : nullptr; };
}

void EmployeeMcpController::onInit(QWidget *, ui::MvcView *) {
    if (_frame)
        employeeId = _frame->employeeId;
}

void EmployeeMcpController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<zorv::EmployeeMcpController *>(previous);
    if (!old)
        return;
    servers = old->servers;
    loading = old->loading;
    if (!onToast)
        onToast = old->onToast;
}

std::pair<QString, QColor> EmployeeMcpController::transportChip(const QString &transport) {
    if (transport == u"stdio")
        return {QStringLiteral("STDIO"), QColor(0xFF009688)};
    if (transport == u"sse")
        return {QStringLiteral("SSE"), QColor(0xFFFF9800)};
    if (transport == u"http")
        return {QStringLiteral("HTTP"), QColor(0xFF2196F3)};
    return {transport.toUpper(), QColor(0xFF9E9E9E)};
}

// ---- tab

EmployeeMcpView::EmployeeMcpView(EmployeeMcpController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("mobileEmployeeMcpView"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
}

EmployeeMcpController *EmployeeMcpView::mcpController() const { return qobject_cast<EmployeeMcpController *>(controller()); }

QCoro::Task<> EmployeeMcpView::navigateToMcpEdit(std::optional<pilot::AiEmployeeSkillEntity> server) {
    QVariantMap extra{{QStringLiteral("controller"), QVariant::fromValue<QObject *>(mcpController())}};
    if (server)
        extra.insert(QStringLiteral("server"), QVariant::fromValue(*server));
    auto pushed = Routes::of(this).push(QStringLiteral("/mobile/ai/employee/detail/mcp-edit"), extra);
    co_await std::move(pushed);
}

void EmployeeMcpView::build() {
    delete _content;
    EmployeeMcpController *c = mcpController();
    if (!c)
        return;
    QPointer<EmployeeMcpView> self(this);
    QPointer<EmployeeMcpController> guard(c);
    auto add = [self] {
        if (self)
            fireAndForget(self->navigateToMcpEdit(std::nullopt));
    };
    if (c->loading) {
        _content = me::progress();
    } else if (c->servers.isEmpty()) {
        _content = me::tabEmptyState(this, QStringLiteral("mobileMcp"), QStringLiteral("network"), QStringLiteral("暂无 MCP 服务"),
                                     QStringLiteral("添加 MCP 服务以连接外部工具"), QStringLiteral("添加 MCP 服务"), add);
    } else {
        const QColor blue(0xFF2196F3);
        QList<QWidget *> rows;
        for (const pilot::AiEmployeeSkillEntity &server : c->servers) {
            auto *texts = new QVBoxLayout;
            texts->setSpacing(3);
            auto *title = new QHBoxLayout;
            title->setSpacing(6);
            auto *name = new MobileKitText(server.name, MobileTextStyle::bodyMedium, true, MobileKitText::Role::onSurface);
            name->setObjectName(QStringLiteral("mobileMcpName"));
            title->addWidget(name, 1);
            const auto [chip, chipColor] = EmployeeMcpController::transportChip(zorv::EmployeeMcpController::transportOf(server));
            title->addWidget(me::tag(chip, chipColor), 0, Qt::AlignVCenter);
            texts->addLayout(title);
            const QString detail = zorv::EmployeeMcpController::detailText(server);
            if (!detail.isEmpty()) {
                auto *d = new MobileKitText(detail, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant);
                d->setFont(richtext::asFixedPitch(d->font()));
                d->setObjectName(QStringLiteral("mobileMcpDetail"));
                texts->addWidget(d);
            }
            if (server.description && !server.description->isEmpty())
                texts->addWidget(new MobileKitText(*server.description, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant));
            const QString id = server.uuid;
            rows << me::tabRow(this, {.name = QStringLiteral("mobileMcp"),
                                      .leading = new MobileIconBox({.icon = QStringLiteral("wrench"), .iconColor = blue, .size = 32, .iconSize = 16}),
                                      .texts = texts,
                                      .enabled = server.enabled == 1,
                                      .onEdit = [self, server] {
                                          if (self)
                                              fireAndForget(self->navigateToMcpEdit(server));
                                      },
                                      .onToggle = [guard, id](bool on) {
                                          if (guard)
                                              fireAndForget(guard->toggleMcpServer(id, on));
                                      },
                                      .onDelete = [guard, id] {
                                          if (guard)
                                              fireAndForget(guard->deleteMcpServer(id));
                                      }});
        }
        _content = me::tabList(QStringLiteral("mobileMcp"), QStringLiteral("MCP 服务"), QStringLiteral("添加服务"), add, rows);
    }
    layout()->addWidget(_content);
}

// ---- edit page

namespace {

struct TransportHint {
    QString icon, title, text;
};

TransportHint transportHint(const QString &transport) {
    if (transport == u"stdio")
        return {QStringLiteral("terminal"), QStringLiteral("Stdio (本地进程)"), QStringLiteral("通过启动本地子进程通信，适用于本地 MCP 服务器。")};
    if (transport == u"sse")
        return {QStringLiteral("activity"), QStringLiteral("SSE (Server-Sent Events)"),
                QStringLiteral("通过 HTTP SSE 长连接通信，适用于远程 MCP 服务器。")};
    if (transport == u"http")
        return {QStringLiteral("network"), QStringLiteral("HTTP (Streamable HTTP)"), QStringLiteral("通过 HTTP POST + SSE 接收响应，MCP 协议推荐方式。")};
    return {QStringLiteral("terminal"), QStringLiteral("Stdio (本地进程)"), QStringLiteral("通过启动本地子进程进行通信。")};
}

QWidget *transportHintBox(const QString &transport) {
    const TransportHint h = transportHint(transport);
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    const MobileKitColors k = MobileKitColors::of(nullptr);
    l->addWidget(mobileAdaptiveIcon(h.icon, k.primary, 18), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new MobileKitText(h.title, MobileTextStyle::labelLarge, true, MobileKitText::Role::primary));
    texts->addWidget(new MobileKitText(h.text, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 0));
    l->addLayout(texts, 1);
    auto *box = new MobileSurfaceCard({.child = row, .padding = QMarginsF(12, 10, 12, 10), .color = MobileKitColors::at(k.primary, 8),
                                       .borderColor = MobileKitColors::at(k.primary, 20)});
    box->setObjectName(QStringLiteral("mobileMcpTransportHint"));
    return box;
}

} // namespace

MobileMcpServerEditPage::MobileMcpServerEditPage(EmployeeMcpController *controller, std::optional<pilot::AiEmployeeSkillEntity> server,
                                                 QWidget *parent)
    : QWidget(parent), _controller(controller), _server(std::move(server)) {
    setObjectName(QStringLiteral("mobileMcpServerEditPage"));
    McpServerFormValues initial;
    if (_server)
        initial = McpServerForm::prefill(_server->name, _server->description, zorv::EmployeeMcpController::parseMcpConfig(_server->config));
    _transport = initial.transport.isEmpty() ? QStringLiteral("stdio") : initial.transport;
    auto field = [this](const QString &key, me::FormField::Settings s) {
        auto *f = new me::FormField(std::move(s));
        f->setObjectName(QStringLiteral("mcpField_") + key);
        _fields.insert(key, f);
        return f;
    };
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(16, 12, 16, 16);
    v->setSpacing(10);
    v->addWidget(me::introCard(QStringLiteral("network"), QStringLiteral("MCP 服务用于连接外部工具、文件系统或远程能力。")));
    v->addWidget(new MobileSectionLabel(QStringLiteral("基础信息")));
    auto *basic = new QWidget;
    auto *bv = new QVBoxLayout(basic);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(10);
    bv->addWidget(field(QStringLiteral("name"), {.label = QStringLiteral("服务名称"), .hint = QStringLiteral("输入 MCP 服务名称"),
                                                .icon = QStringLiteral("wrench"), .text = initial.name}));
    bv->addWidget(field(QStringLiteral("description"), {.label = QStringLiteral("描述"), .hint = QStringLiteral("输入描述（可选）"),
                                                       .icon = QStringLiteral("scroll-text"), .lines = 2, .text = initial.description}));
    v->addWidget(new MobileSurfaceCard({.child = basic, .padding = QMarginsF(14, 12, 14, 14)}));

    v->addWidget(new MobileSectionLabel(QStringLiteral("连接方式")));
    auto *way = new QWidget;
    auto *wv = new QVBoxLayout(way);
    wv->setContentsMargins(0, 0, 0, 0);
    wv->setSpacing(10);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(6);
    QPointer<MobileMcpServerEditPage> self(this);
    const QList<std::tuple<QString, QString, QString>> choices{{QStringLiteral("Stdio"), QStringLiteral("terminal"), QStringLiteral("stdio")},
                                                                {QStringLiteral("SSE"), QStringLiteral("activity"), QStringLiteral("sse")},
                                                                {QStringLiteral("HTTP"), QStringLiteral("network"), QStringLiteral("http")}};
    for (const auto &[label, icon, value] : choices) {
        const QString chosen = value;
        auto *b = new DesktopButton({.icon = icon, .label = label,
                                     .style = [self, chosen](const DesktopTheme &t) {
                                         const bool on = self && self->_transport == chosen;
                                         DesktopButtonStyle s = on ? DesktopLayoutTokens::primaryButtonStyle(t)
                                                                   : DesktopLayoutTokens::secondaryButtonStyle(t);
                                         s.minimumSize = QSizeF(0, 36);
                                         return s;
                                     },
                                     .onPressed = [self, chosen] {
                                         if (self)
                                             self->setTransport(chosen);
                                     },
                                     .iconSize = 16,
                                     .iconGap = 6});
        b->setObjectName(QStringLiteral("mcpTransport_") + value);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        _segments << b;
        segments->addWidget(b, 1);
    }
    wv->addLayout(segments);
    _hintHolder = new QWidget;
    auto *hh = new QVBoxLayout(_hintHolder);
    hh->setContentsMargins(0, 0, 0, 0);
    wv->addWidget(_hintHolder);
    v->addWidget(new MobileSurfaceCard({.child = way, .padding = QMarginsF(14, 12, 14, 14)}));

    v->addWidget(new MobileSectionLabel(QStringLiteral("参数")));
    auto *params = new QWidget;
    auto *pv = new QVBoxLayout(params);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(10);
    _stdio = new QWidget;
    auto *sv = new QVBoxLayout(_stdio);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(10);
    sv->addWidget(field(QStringLiteral("command"), {.label = QStringLiteral("启动命令"), .hint = QStringLiteral("例如: npx"),
                                                   .icon = QStringLiteral("terminal"), .text = initial.command}));
    sv->addWidget(field(QStringLiteral("arguments"), {.label = QStringLiteral("命令参数"),
                                                     .hint = QStringLiteral("-y @modelcontextprotocol/server-filesystem /path"),
                                                     .icon = QStringLiteral("code"), .help = QStringLiteral("空格分隔的参数列表"), .lines = 2,
                                                     .text = initial.arguments}));
    sv->addWidget(field(QStringLiteral("environment"), {.label = QStringLiteral("环境变量"), .hint = QStringLiteral("API_KEY=your-api-key"),
                                                       .icon = QStringLiteral("key-round"), .help = QStringLiteral("每行一个，格式: KEY=VALUE"),
                                                       .lines = 3, .text = initial.environment}));
    pv->addWidget(_stdio);
    _remote = new QWidget;
    auto *rv = new QVBoxLayout(_remote);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(10);
    rv->addWidget(field(QStringLiteral("url"), {.label = QStringLiteral("服务 URL"), .hint = QStringLiteral("http://localhost:3000/sse"),
                                               .icon = QStringLiteral("link"), .text = initial.url}));
    rv->addWidget(field(QStringLiteral("headers"), {.label = QStringLiteral("自定义请求头"), .hint = QStringLiteral("Authorization: Bearer your-token"),
                                                   .icon = QStringLiteral("network"), .help = QStringLiteral("每行一个，格式: Key: Value"),
                                                   .lines = 3, .text = initial.headers}));
    pv->addWidget(_remote);
    v->addWidget(new MobileSurfaceCard({.child = params, .padding = QMarginsF(14, 12, 14, 14)}));
    v->addStretch(1);

    _saveHolder = new QWidget;
    auto *sh = new QHBoxLayout(_saveHolder);
    sh->setContentsMargins(0, 0, 0, 0);
    showSaving();
    MobileSettingsScaffold::Settings s;
    s.title = isEdit() ? QStringLiteral("编辑 MCP 服务") : QStringLiteral("添加 MCP 服务");
    s.body = me::scrollBody(body);
    s.bottomBar = me::bottomBar(_saveHolder);
    auto *page = new MobileSettingsScaffold(s);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(page);
    showTransport();
}

void MobileMcpServerEditPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_focused)
        return;
    _focused = true;
    if (me::FormField *name = field(QStringLiteral("name")))
        name->focusEditor();
}

me::FormField *MobileMcpServerEditPage::field(const QString &name) const { return _fields.value(name); }

McpServerFormValues MobileMcpServerEditPage::values() const {
    McpServerFormValues v;
    v.name = field(QStringLiteral("name"))->text();
    v.description = field(QStringLiteral("description"))->text();
    v.transport = _transport;
    v.command = field(QStringLiteral("command"))->text();
    v.arguments = field(QStringLiteral("arguments"))->text();
    v.environment = field(QStringLiteral("environment"))->text();
    v.url = field(QStringLiteral("url"))->text();
    v.headers = field(QStringLiteral("headers"))->text();
    return v;
}

void MobileMcpServerEditPage::setTransport(const QString &transport) {
    _transport = transport;
    showTransport();
}

void MobileMcpServerEditPage::showTransport() {
    const bool stdio = _transport != u"sse" && _transport != u"http";
    _stdio->setVisible(stdio);
    _remote->setVisible(!stdio);
    if (QLineEdit *url = field(QStringLiteral("url"))->lineEdit())
        url->setPlaceholderText(_transport == u"http" ? QStringLiteral("http://localhost:3000/mcp") : QStringLiteral("http://localhost:3000/sse"));
    delete _hint;
    _hint = transportHintBox(_transport);
    _hintHolder->layout()->addWidget(_hint);
    for (DesktopButton *b : _segments)
        b->update();
}

void MobileMcpServerEditPage::showSaving() {
    delete _save;
    QPointer<MobileMcpServerEditPage> self(this);
    _save = me::filledButton(isEdit() ? QStringLiteral("保存") : QStringLiteral("添加"), [self] {
        if (self)
            fireAndForget(self->save());
    }, _saving);
    _save->setObjectName(QStringLiteral("mobileMcpSave"));
    _saveHolder->layout()->addWidget(_save);
}

QCoro::Task<> MobileMcpServerEditPage::save() {
    if (_saving)
        co_return;
    const McpServerForm::Checked checked = McpServerForm::check(values());
    if (checked.error) {
        showShellToast(this, *checked.error);
        co_return;
    }
    QPointer<MobileMcpServerEditPage> self(this);
    _saving = true;
    showSaving();
    try {
        if (!_controller)
            throw std::runtime_error("MCP 列表已关闭");
        if (_server) {
            auto updating = _controller->updateMcpServer(_server->uuid, checked.input);
            co_await std::move(updating);
        } else {
            auto adding = _controller->addMcpServer(checked.input);
            co_await std::move(adding);
        }
        if (self && Routes::of(self).canPop()) {
            Routes::of(self).pop();
            co_return;
        }
    } catch (const std::exception &e) {
        if (self)
            showShellToast(self, QStringLiteral("保存失败: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    _saving = false;
    showSaving();
}

} // namespace mobile
} // namespace zorv
