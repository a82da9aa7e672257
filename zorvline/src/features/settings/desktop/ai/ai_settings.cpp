#include "features/settings/desktop/ai/ai_settings.h"
#include "moc_ai_settings.cpp"

#include "features/ai/service/ai_platform_registry.h"
#include "features/settings/desktop/ai/ai_config_controller.h"
#include "features/settings/desktop/mcp/mcp_config_controllers.h"
#include "features/settings/desktop/mcp/mcp_config_views.h"
#include "kit/settings/settings_controls.h"
#include "kit/settings/settings_panel.h"
#include "kit/settings/settings_tabs.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zorv {

namespace {

SettingsColor aiSettingsDim(double alpha) {
    return [alpha](const DesktopTheme &t) { return colorAtAlpha(DesktopLayoutTokens::textColor(t), alpha); };
}

// A 48 × 48 tile of an opaque colour with a white icon.
class AISettingsTile : public QWidget {
public:
    AISettingsTile(QString icon, QColor color) : _icon(std::move(icon)), _color(color) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, _color);
        LucideIconRenderer::paint(p, QRectF(12, 12, 24, 24), LucideIconRequest{_icon, 24, QColor(Qt::white)});
    }

private:
    QString _icon;
    QColor _color;
};

QString aiSettingsSignature(const QList<AIConfigInfo> &configs, const QSet<QString> &testing) {
    QString s;
    for (const AIConfigInfo &c : configs) {
        s += c.uuid + u'|' + c.name + u'|' + c.model.value_or(QStringLiteral("\u0001")) + u'|' + c.baseUrl.value_or(QString()) + u'|' +
             QString::number(c.maxTokens.value_or(-1)) + u'|' + QString::number(int(c.providerType)) + u'|' +
             (c.isSelected ? u'1' : u'0') + (testing.contains(c.uuid) ? u'T' : u'-') + u'\n';
    }
    return s;
}

} // namespace

// ---- controller

AISettingsController::AISettingsController(QObject *parent)
    : ui::MvcContextController(parent), aiConfigController(new AIConfigController(this)),
      mcpConfigController(new MCPConfigController(this)) {}

void AISettingsController::onInit(QWidget *, ui::MvcView *) {
    // Every visit starts afresh; the tab views run the new controllers' start-up hooks.
    if (tabController)
        tabController->deleteLater();
    tabController = new SettingsTabController(2, this);
    if (aiConfigController)
        aiConfigController->deleteLater();
    if (mcpConfigController)
        mcpConfigController->deleteLater();
    aiConfigController = new AIConfigController(this);
    mcpConfigController = new MCPConfigController(this);
}

void AISettingsController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<AISettingsController *>(previous);
    if (!old || old == this)
        return;
    tabController = std::exchange(old->tabController, nullptr);
    aiConfigController = std::exchange(old->aiConfigController, nullptr);
    mcpConfigController = std::exchange(old->mcpConfigController, nullptr);
    for (QObject *o : {static_cast<QObject *>(tabController), static_cast<QObject *>(aiConfigController),
                       static_cast<QObject *>(mcpConfigController)})
        if (o)
            o->setParent(this);
}

// ---- card

QString AIConfigView::providerLabel(AIProviderType type) {
    switch (type) {
    case AIProviderType::openai:
        return QStringLiteral("OpenAI");
    case AIProviderType::anthropic:
        return QStringLiteral("Anthropic");
    case AIProviderType::ollama:
        return QStringLiteral("Ollama");
    case AIProviderType::deepseek:
        return QStringLiteral("DeepSeek");
    }
    return {};
}

QColor AIConfigView::providerColor(AIProviderType type) {
    switch (type) {
    case AIProviderType::openai:
        return QColor(0xFF10A37F);
    case AIProviderType::anthropic:
        return QColor(0xFFCC785C);
    case AIProviderType::ollama:
        return QColor(0xFF336791);
    case AIProviderType::deepseek:
        return QColor(0xFF4D6BFE);
    }
    return QColor(0xFF9E9E9E);
}

AIConfigCard::AIConfigCard(AIConfigController *controller, AIConfigInfo config, QWidget *context, QWidget *parent)
    : QWidget(parent), _config(std::move(config)) {
    setObjectName(_config.uuid);
    QPointer<AIConfigController> guard(controller);
    QPointer<QWidget> where(context);
    const AIPlatformPreset preset = AIPlatformRegistry::matchPresetOrCustom(_config);
    if (preset.isCustom) {
        _tileColor = AIConfigView::providerColor(_config.providerType);
        _label = AIConfigView::providerLabel(_config.providerType);
    } else {
        _tileColor = QColor::fromRgba(preset.color);
        _label = preset.name;
    }
    const bool current = _config.isSelected;
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    const AIConfigInfo info = _config;
    _editArea = new SettingsTapArea([guard, where, info] {
        if (guard && where)
            fireAndForget(guard->showEditDialog(where, info));
    });
    _editArea->setObjectName(QStringLiteral("AIConfigCardEdit"));
    auto *upper = new QHBoxLayout(_editArea);
    upper->setContentsMargins(0, 0, 0, 0);
    upper->setSpacing(16);
    upper->addWidget(new AISettingsTile(preset.icon, _tileColor), 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    DesktopText *name = settingsText(_config.name, 16, 500, current ? SettingsInk::primary() : SettingsInk::text());
    _lines << name;
    lines->addWidget(name);
    auto addLine = [&](const QString &icon, const QString &text) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(settingsIcon(icon, 16, aiSettingsDim(0.6)));
        DesktopText *t = settingsText(text, 12, 400, aiSettingsDim(0.6));
        _lines << t;
        row->addWidget(t, 1);
        lines->addLayout(row);
    };
    addLine(QStringLiteral("brain"), _label + QStringLiteral(" - ") + (_config.model ? *_config.model : QStringLiteral("未指定模型")));
    if (_config.maxTokens)
        addLine(QStringLiteral("activity"), QStringLiteral("MaxTokens: ") + QString::number(*_config.maxTokens));
    if (_config.baseUrl)
        addLine(QStringLiteral("link"), *_config.baseUrl);
    upper->addLayout(lines, 1);
    if (current) {
        auto *badge = new SettingsTintBox(SettingsInk::primary(), 0.1, 0, 4);
        auto *b = new QHBoxLayout(badge);
        b->setContentsMargins(8, 2, 8, 2);
        b->addWidget(settingsText(QStringLiteral("当前"), 12, 500, SettingsInk::primary()));
        _badge = badge;
        upper->addWidget(badge, 0, Qt::AlignTop);
    }
    upper->addWidget(settingsIcon(QStringLiteral("chevron-right"), 18, aiSettingsDim(0.4)), 0, Qt::AlignVCenter);
    column->addWidget(_editArea);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    _test = settingsButton({.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("arrow-up-down"), .label = QStringLiteral("测试连接"),
                            .iconSize = 18, .compact = true, .radius = 6},
                           [guard, info] {
                               if (guard)
                                   fireAndForget(guard->testAIConfig(info));
                           });
    _current = settingsButton({.kind = SettingsButtonKind::filled, .icon = QStringLiteral("circle-check"),
                               .label = current ? QStringLiteral("当前使用") : QStringLiteral("设为当前"), .iconSize = 18, .compact = true,
                               .radius = 6},
                              [guard, info] {
                                  if (guard)
                                      fireAndForget(guard->selectAIConfig(info));
                              });
    _current->setEnabled(!current);
    _delete = settingsButton({.kind = SettingsButtonKind::dangerOutlined, .icon = QStringLiteral("trash-2"), .label = QStringLiteral("删除"),
                              .iconSize = 18, .compact = true, .radius = 6},
                             [guard, where, info] {
                                 if (guard && where)
                                     fireAndForget(guard->confirmDelete(where, info));
                             });
    _delete->setEnabled(!current);
    for (DesktopButton *b : {_test, _current, _delete}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumWidth(0);
        buttons->addWidget(b, 1);
    }
    column->addLayout(buttons);
    _panel = new SettingsPanel({.child = inner, .inset = QMarginsF(16, 16, 16, 16), .highlighted = current});
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_panel);
    setTesting(guard && guard->testingIds.contains(_config.uuid));
}

void AIConfigCard::setTesting(bool testing) {
    if (testing) {
        _test->setLabel(QStringLiteral("测试中..."));
        setSettingsButtonBusy(_test, true, 14);
    } else {
        setSettingsButtonBusy(_test, false);
        _test->setLabel(QStringLiteral("测试连接"));
        _test->setEnabled(true);
    }
}

QStringList AIConfigCard::lineTexts() const {
    QStringList out;
    for (DesktopText *t : _lines)
        out << t->text();
    return out;
}

// ---- list

AIConfigView::AIConfigView(AIConfigController *controller, QWidget *pageContext, QWidget *parent)
    : ui::MvcView(controller, parent), _pageContext(pageContext) {
    setObjectName(QStringLiteral("AIConfigView"));
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
}

QList<AIConfigCard *> AIConfigView::cards() const { return _body ? _body->findChildren<AIConfigCard *>() : QList<AIConfigCard *>(); }

AIConfigCard *AIConfigView::card(const QString &uuid) const {
    for (AIConfigCard *c : cards())
        if (c->config().uuid == uuid)
            return c;
    return nullptr;
}

void AIConfigView::build() {
    auto *c = static_cast<AIConfigController *>(controller());
    if (!c)
        return;
    const QString state = c->loading && c->configs.isEmpty() ? QStringLiteral("loading")
                          : c->configs.isEmpty()             ? QStringLiteral("empty")
                                                             : QStringLiteral("list");
    const QString signature = aiSettingsSignature(c->configs, c->testingIds);
    if (_body && state == _state && signature == aiSettingsSignature(_shown, _shownTesting) && c->keyNotice == _shownNotice)
        return;
    _state = state;
    _shownNotice = c->keyNotice;
    _shown = c->configs;
    _shownTesting = c->testingIds;
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    _body = new QWidget;
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    layout()->addWidget(_body);
    _subtitle = nullptr;
    _create = nullptr;
    if (state == u"loading") {
        column->addStretch(1);
        column->addWidget(settingsSpinner(28), 0, Qt::AlignCenter);
        column->addStretch(1);
        return;
    }
    QPointer<AIConfigController> guard(c);
    QPointer<QWidget> where(_pageContext);
    auto newButton = [guard, where] {
        return settingsButton({.kind = SettingsButtonKind::filled, .icon = QStringLiteral("plus"), .label = QStringLiteral("新建配置"), .iconSize = 18},
                              [guard, where] {
                                  if (guard && where)
                                      fireAndForget(guard->showCreateDialog(where));
                              });
    };
    const bool empty = state == u"empty";
    QWidget *trailing = empty ? nullptr : (_create = newButton());
    auto *title = new SettingsSectionTitle(
        QStringLiteral("AI 配置"),
        empty ? QStringLiteral("为桌面端创建一个可用的模型配置。")
              : QString::number(c->configs.size()) + QStringLiteral(" 个模型配置，可测试连接并设为当前使用。"),
        QStringLiteral("sparkles"), trailing);
    _subtitle = title->subtitle();
    column->addWidget(title);
    if (c->keyNotice && !empty) {
        DesktopText *notice = settingsText(*c->keyNotice, 13, 500, SettingsInk::error(), 0);
        notice->setObjectName(QStringLiteral("AISettingsKeyStoreNotice"));
        column->addWidget(notice);
    }
    if (empty) {
        _create = newButton();
        column->addWidget(new SettingsEmptyState(QStringLiteral("bot"), QStringLiteral("暂无 AI 配置"),
                                                 QStringLiteral("创建配置后，可在会话和员工默认模型中直接选择。"), _create),
                          1);
        return;
    }
    auto *scroll = new QScrollArea;
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    auto *cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(12);
    for (const AIConfigInfo &info : c->configs)
        cards->addWidget(new AIConfigCard(c, info, _pageContext));
    cards->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

// ---- page

AISettingsView::AISettingsView(AISettingsController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("AISettingsView"));
}

void AISettingsView::build() {
    auto *c = static_cast<AISettingsController *>(controller());
    if (!c || !c->tabController || _tabs)
        return;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _tabs = new SettingsTabs(c->tabController, {{QStringLiteral("AI配置"), QStringLiteral("sparkles")},
                                                 {QStringLiteral("MCP配置"), QStringLiteral("network")}});
    column->addWidget(_tabs);
    _stackHost = new QWidget;
    auto *stack = new QStackedLayout(_stackHost);
    auto pad = [](QWidget *page) {
        auto *holder = new QWidget;
        auto *box = new QVBoxLayout(holder);
        box->setContentsMargins(24, 20, 24, 28);
        box->addWidget(page);
        return holder;
    };
    _configView = new AIConfigView(c->aiConfigController, this);
    _mcpView = new MCPConfigView(c->mcpConfigController);
    stack->addWidget(pad(_configView));
    stack->addWidget(pad(_mcpView));
    stack->setCurrentIndex(c->tabController->index());
    connect(c->tabController, &SettingsTabController::indexChanged, stack, &QStackedLayout::setCurrentIndex);
    column->addWidget(_stackHost, 1);
}

} // namespace zorv
