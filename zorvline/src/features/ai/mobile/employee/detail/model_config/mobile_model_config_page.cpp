/*
 * Draws the phone page for AI model configurations as one of two screens, picked by the
 * controller's isEditMode: a list of cards, or a form with a footer. build() throws away the
 * scaffold and makes it again from the controller's state, while the text fields, the scroll area
 * and its column of cards are parked under the hidden _keep and then moved into the new scaffold.
 * Press handlers reach the page and the controller through guarded pointers, and typed text is
 * written straight into the controller's members. Choosing a card closes the route with that
 * configuration as its result.
 */
#include "features/ai/mobile/employee/detail/model_config/mobile_model_config_page.h"
#include "moc_mobile_model_config_page.cpp"

#include "core/route/routes.h"
#include "features/ai/mobile/employee/detail/model_config/mobile_model_config_controller.h"
#include "features/ai/mobile/employee/mobile_employee_parts.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_combo_box.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/dialog/mobile_dialog.h"
#include "kit/layout/lazy_row_column.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QComboBox>
#include <QScrollArea>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

namespace me = mobile_employee;

namespace {

// A colour of 0 counts as unset and becomes an opaque grey. The value is read as ARGB, so a
// preset's colour must carry its alpha in the top byte: 0xFF336699 is opaque, while 0x00336699
// would be fully transparent.
QColor presetColor(const AIPlatformPreset &p) { return QColor::fromRgba(p.color ? p.color : 0xFF9E9E9E); }

MobileKitText *heading(const QString &text) {
    return new MobileKitText(text, MobileTextStyle::labelLarge, true, MobileKitText::Role::onSurfaceVariant);
}

// The style is a function of the theme, so the button starts from the theme's secondary style and
// changes only what differs. Without a colour, the text and icon keep the secondary style's own
// colours; an empty onPressed gives a button that has nothing to run.
DesktopButton *textButton(const QString &label, std::function<void()> onPressed, std::optional<QColor> color = std::nullopt,
                          const QString &icon = QString()) {
    auto *b = new DesktopButton({.icon = icon, .label = label,
                                 .style = [color](const DesktopTheme &t) {
                                     DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(t);
                                     if (color) {
                                         s.foregroundColor = stateColorAll(*color);
                                         s.iconColor = stateColorAll(*color);
                                     }
                                     s.minimumSize = QSizeF(0, 32);
                                     return s;
                                 },
                                 .onPressed = std::move(onPressed),
                                 .iconSize = 14,
                                 .iconGap = 4});
    return b;
}

// The platform's tag: its icon, name and "· " + description.
QWidget *presetTag(const AIPlatformPreset &p) {
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(mobileAdaptiveIcon(p.icon.isEmpty() ? QStringLiteral("bot") : p.icon, presetColor(p), 18));
    h->addWidget(new MobileKitText(p.name, MobileTextStyle::bodyMedium, true, MobileKitText::Role::onSurface));
    // Either the description or an empty stretch takes the spare width, so the icon and the name
    // stay at the left in both cases.
    if (!p.description.isEmpty())
        h->addWidget(new MobileKitText(QStringLiteral("· ") + p.description, MobileTextStyle::bodySmall, false,
                                       MobileKitText::Role::onSurfaceVariant),
                     1);
    else
        h->addStretch(1);
    auto *card = new MobileSurfaceCard({.child = row, .padding = QMarginsF(10, 8, 10, 8), .color = MobileKitColors::at(presetColor(p), 10),
                                        .borderColor = MobileKitColors::at(presetColor(p), 30)});
    card->setObjectName(QStringLiteral("modelConfigPresetTag"));
    return card;
}

} // namespace

// Creates the four text fields once for the life of the page; the forms borrow them. Nothing is
// laid out here: the visible content comes from build().
MobileModelConfigPage::MobileModelConfigPage(MobileModelConfigController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("mobileModelConfigPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    QPointer<MobileModelConfigPage> self(this);
    // A handler that was set before the page was made is kept. The default one checks the page
    // first, because the controller may call it after the page has been destroyed.
    if (!controller->onToast)
        controller->onToast = [self](const QString &text) {
            if (self)
                showShellToast(self, text);
        };
    // The parking place for widgets that must outlive a rebuild. It is hidden, so whatever sits
    // under it is not on screen, and it is a child of the page, so parked widgets are freed with
    // the page.
    _keep = new QWidget(this);
    _keep->hide();
    QPointer<MobileModelConfigController> c(controller);
    // Ties a field to one string member of the controller through a pointer to member. A change
    // only stores the text and asks for no rebuild, so typing does not replace the form under the
    // cursor. Capturing the raw field is fine because it is the sender of the signal and so exists
    // whenever the handler runs.
    auto bind = [this, c](me::FormField *f, QString MobileModelConfigController::*member, bool clearButton) {
        f->setParent(_keep);
        connect(f, &me::FormField::textChanged, this, [c, member, f, clearButton](const QString &text) {
            if (!c)
                return;
            (c.data()->*member) = text;
            // The button is looked up on each change because it does not exist yet when bind runs;
            // it is added to the key and address fields at the end of the constructor.
            if (clearButton)
                if (QWidget *clear = f->findChild<QWidget *>(QStringLiteral("modelConfigClear")))
                    clear->setVisible(!text.isEmpty());
        });
    };
    _name = new me::FormField({.label = QStringLiteral("配置名称"), .hint = QStringLiteral("自动生成，可修改"), .icon = QStringLiteral("tag")});
    _name->setObjectName(QStringLiteral("modelConfigName"));
    bind(_name, &MobileModelConfigController::nameField, false);
    _apiKey = new me::FormField({.label = QStringLiteral("API 密钥"), .hint = QStringLiteral("请输入 API 密钥"), .icon = QStringLiteral("key-round"),
                                 .password = true});
    _apiKey->setObjectName(QStringLiteral("modelConfigApiKey"));
    bind(_apiKey, &MobileModelConfigController::apiKeyField, true);
    _baseUrl = new me::FormField({.label = QStringLiteral("API地址"), .hint = QStringLiteral("预设地址，可修改"), .icon = QStringLiteral("link")});
    _baseUrl->setObjectName(QStringLiteral("modelConfigBaseUrl"));
    bind(_baseUrl, &MobileModelConfigController::baseUrlField, true);
    _model = new me::FormField({.label = QStringLiteral("模型"), .hint = QStringLiteral("输入模型名称"), .icon = QStringLiteral("bot")});
    _model->setObjectName(QStringLiteral("modelConfigModel"));
    bind(_model, &MobileModelConfigController::modelField, false);
    // Each field's clear button, shown while it holds text.
    for (me::FormField *f : {_apiKey, _baseUrl}) {
        QPointer<me::FormField> field(f);
        auto *clear = me::iconButton(QStringLiteral("x"), QStringLiteral("清除"), [field] {
            if (field)
                field->setText(QString());
        });
        clear->setObjectName(QStringLiteral("modelConfigClear"));
        // The fields start empty, so there is nothing to clear. From here on, the bound handler
        // and syncField decide whether the button shows.
        clear->hide();
        f->setTrailing(clear);
    }
}

// Gives null when the view has no controller or one of another class, which is why build() and the
// card handlers test the result.
MobileModelConfigController *MobileModelConfigPage::configController() const {
    return qobject_cast<MobileModelConfigController *>(controller());
}

// Outside edit mode this is the list's title. Inside it, editingConfig decides: set means an
// existing configuration is being edited, empty means a new one is being created.
QString MobileModelConfigPage::title() const {
    MobileModelConfigController *c = configController();
    if (!c || !c->isEditMode)
        return QStringLiteral("模型配置");
    return c->editingConfig ? QStringLiteral("编辑配置") : QStringLiteral("新建配置");
}

// Gives an empty list while the form or the empty state is up, because the scroll area is then
// parked under a hidden parent. isVisibleTo looks at the widgets between the scroll area and the
// page, so the answer does not depend on the page itself being shown.
QList<QWidget *> MobileModelConfigPage::cards() const {
    if (!_column || !_listScroll || !_listScroll->isVisibleTo(this))
        return {};
    return _column->placedRows();
}

// The column's keys are the uuids that buildList handed over, so they follow the order of the
// configuration list. The visibility test keeps the keys of a parked list from being reported.
QStringList MobileModelConfigPage::listedConfigUuids() const {
    if (!_column || !_listScroll || !_listScroll->isVisibleTo(this))
        return {};
    return _column->keys();
}

int MobileModelConfigPage::madeCards() const { return _column ? _column->made() : 0; }

// Searches the snapshot taken by the last buildList, not the controller's current list. An empty
// result means the configuration was no longer listed at that rebuild, and a card's handler then
// does nothing.
std::optional<AIConfigInfo> MobileModelConfigPage::listedConfig(const QString &uuid) const {
    for (const AIConfigInfo &config : _listed)
        if (config.uuid == uuid)
            return config;
    return std::nullopt;
}

// Takes the scroll area out of the old scaffold so that it survives the deletion in build().
// Before the first non-empty list there is no scroll area and nothing to do.
void MobileModelConfigPage::keepList() {
    if (!_listScroll)
        return;
    _listScroll->hide();
    _listScroll->setParent(_keep);
}

// Parks all four fields, whichever of them the last form used. A form then takes back those it
// needs through syncField, and the others stay hidden; this is how the key field disappears for a
// platform that needs no key.
void MobileModelConfigPage::keepFields() {
    for (me::FormField *f : {_name, _apiKey, _baseUrl, _model}) {
        f->hide();
        f->setParent(_keep);
    }
}

// Brings a parked field up to date with the controller and makes it visible again. The
// controller's member is the source here, while the handler made by bind carries changes the other
// way.
void MobileModelConfigPage::syncField(me::FormField *field, const QString &text) {
    // Setting an equal text again could move the cursor and raise a needless change, so only a
    // real difference is written, for instance after a preset has filled in a new address.
    if (field->text() != text)
        field->setText(text);
    if (QWidget *clear = field->findChild<QWidget *>(QStringLiteral("modelConfigClear")))
        clear->setVisible(!text.isEmpty());
    // Undoes the explicit hide() from keepFields. A widget hidden that way stays hidden when it is
    // put into a new visible parent.
    field->show();
}

// Rebuilds the page from the controller's state. The order matters: fields and list are parked
// first, because deleting the old content destroys every widget still inside it, and only then are
// they placed into the new one.
void MobileModelConfigPage::build() {
    keepFields();
    keepList();
    delete _content;
    MobileModelConfigController *c = configController();
    if (!c)
        return;
    QPointer<MobileModelConfigPage> self(this);
    QPointer<MobileModelConfigController> guard(c);
    MobileSettingsScaffold::Settings s;
    s.title = title();
    if (c->isEditMode) {
        // In the form, back leaves edit mode and returns to the list; the route itself stays open.
        s.onBack = [guard] {
            if (guard)
                guard->cancelEdit();
        };
        // While configurations load, only the body gives way to the progress indicator; the title,
        // the back action and the footer are built as usual.
        s.body = c->isLoadingConfigs ? me::progress() : buildForm();
        s.bottomBar = buildFooter();
    } else {
        // On the list, back closes the route, but only if there is one beneath it to return to.
        s.onBack = [self] {
            if (self && Routes::of(self).canPop())
                Routes::of(self).pop();
        };
        auto *plus = me::iconButton(QStringLiteral("plus"), QStringLiteral("新建配置"), [guard] {
            if (guard)
                guard->enterCreateMode();
        });
        plus->setObjectName(QStringLiteral("modelConfigNew"));
        s.actions = {plus};
        s.body = c->isLoadingConfigs ? me::progress() : buildList();
    }
    auto *page = new MobileSettingsScaffold(s);
    _content = page;
    layout()->addWidget(page);
}

// Returns either the empty state or the kept scroll area with its rows brought up to date. The
// result is put into the new scaffold by build().
QWidget *MobileModelConfigPage::buildList() {
    MobileModelConfigController *c = configController();
    QPointer<MobileModelConfigController> guard(c);
    // The snapshot must be taken before setRows, because the row callbacks read _listed by index.
    // It also keeps rows and keys consistent if the controller's list changes before the next
    // rebuild.
    _listed = c->configList;
    if (c->configList.isEmpty()) {
        // The column outlives this screen, so its old rows are dropped here; otherwise it would go
        // on holding cards of configurations that are no longer listed.
        if (_column)
            _column->clear();
        auto *list = new QWidget;
        auto *v = new QVBoxLayout(list);
        v->setContentsMargins(16, 12, 16, 16);
        auto *button = me::filledButton(QStringLiteral("新建配置"), [guard] {
            if (guard)
                guard->enterCreateMode();
        });
        button->setObjectName(QStringLiteral("modelConfigEmptyNew"));
        auto *empty = new MobileEmptyState({.icon = QStringLiteral("bot"), .title = QStringLiteral("暂无模型配置"), .action = button});
        empty->setObjectName(QStringLiteral("modelConfigEmpty"));
        // The spare height is split 1 to 2, which puts the message a little above the middle: with
        // 300 pixels free, 100 go above it and 200 below.
        v->addStretch(1);
        v->addWidget(empty);
        v->addStretch(2);
        return list;
    }
    // Made at the first non-empty list and reused by later rebuilds, so cards whose signature is
    // unchanged need not be built again.
    if (!_listScroll) {
        auto *list = new QWidget;
        auto *v = new QVBoxLayout(list);
        v->setContentsMargins(16, 12, 16, 16);
        v->setSpacing(0);
        _column = new LazyRowColumn({.gap = 10});
        _column->setObjectName(QStringLiteral("modelConfigCards"));
        v->addWidget(_column);
        v->addStretch(1);
        _listScroll = me::scrollBody(list);
        _listScroll->setObjectName(QStringLiteral("modelConfigList"));
    }
    QStringList uuids;
    uuids.reserve(_listed.size());
    for (const AIConfigInfo &config : _listed)
        uuids << config.uuid;
    // The uuids identify the rows and the signatures tell whether a row's card is still good. Both
    // callbacks take an index into _listed, so uuids and _listed must have the same length and
    // order. With configurations A, B, C, index 1 makes and signs the card of B.
    _column->setRows(std::move(uuids), {.make = [this](int index) { return buildCard(_listed.at(index)); },
                                        .signature = [this](int index) { return cardSignature(_listed.at(index)); }});
    // keepList hid the scroll area explicitly, so it would stay invisible in the new scaffold
    // without this call.
    _listScroll->show();
    return _listScroll;
}

// Everything a card shows: a change of any of it makes the card anew.
QString MobileModelConfigPage::cardSignature(const AIConfigInfo &config) const {
    const MobileModelConfigController *c = configController();
    // Theme colours are part of the signature because a card bakes them into its badge, border and
    // delete button; a theme change therefore yields a different signature.
    const MobileKitColors k = MobileKitColors::of(this);
    const QStringList shown{config.name,
                            aiProviderTypeName(config.providerType),
                            config.baseUrl.value_or(QString()),
                            config.model.value_or(QString()),
                            QString::number(c && c->currentConfigUuid && *c->currentConfigUuid == config.uuid),
                            QString::number(c && c->isTestingConfig(config.uuid)),
                            QString::number(k.primary.rgba()),
                            QString::number(k.error.rgba())};
    // The separator is a control character that names and addresses do not normally contain, so
    // neighbouring parts cannot run together: "ab" and "c" differ from "a" and "bc". A field left
    // out of the signature does not renew the card, yet its handlers still see the new value,
    // since they look the configuration up by uuid.
    return shown.join(QChar(0x1f));
}

// Called by the column when it needs the row's card. The reference points into _listed, which the
// next rebuild replaces, so handlers keep a copy of the uuid instead of the reference.
QWidget *MobileModelConfigPage::buildCard(const AIConfigInfo &config) {
    MobileModelConfigController *c = configController();
    QPointer<MobileModelConfigPage> self(this);
    // A kept card acts on the configuration as listed now.
    const QString uuid = config.uuid;
    // Turns an action on a page and a configuration into a plain press handler. The lookup happens
    // at the press: if a configuration was renamed after the card was made, the action gets the
    // new data, and if it has left the list, nothing happens.
    auto act = [self, uuid](const std::function<void(MobileModelConfigPage *, const AIConfigInfo &)> &action) {
        return [self, uuid, action] {
            if (!self)
                return;
            if (const std::optional<AIConfigInfo> listed = self->listedConfig(uuid))
                action(self, *listed);
        };
    };
    const MobileKitColors k = MobileKitColors::of(this);
    const bool current = c->currentConfigUuid && *c->currentConfigUuid == config.uuid;
    const AIPlatformPreset platform = AIPlatformRegistry::matchPresetOrCustom(config);
    QColor color = presetColor(platform);
    QString platformName = platform.name;
    // A configuration that fits no preset has no platform name of its own, so the name and colour
    // come from its provider type. The icon is still the custom platform's, or the bot icon if
    // that is empty.
    if (platform.isCustom) {
        const auto [label, providerColor] = MobileModelConfigController::providerLabel(config.providerType);
        platformName = label;
        color = providerColor;
    }
    auto *inner = new QWidget;
    auto *v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto *top = new QWidget;
    auto *th = new QHBoxLayout(top);
    th->setContentsMargins(0, 0, 0, 0);
    th->setSpacing(10);
    th->addWidget(new MobileIconBox({.icon = platform.icon.isEmpty() ? QStringLiteral("bot") : platform.icon, .iconColor = color, .size = 36,
                                     .iconSize = 20}),
                  0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    auto *name = new MobileKitText(config.name, MobileTextStyle::bodyMedium, true, MobileKitText::Role::onSurface);
    name->setObjectName(QStringLiteral("modelConfigCardName"));
    nameRow->addWidget(name, 1);
    if (current) {
        QWidget *badge = me::tag(QStringLiteral("当前"), k.primary, 11);
        badge->setObjectName(QStringLiteral("modelConfigCurrent"));
        nameRow->addWidget(badge, 0, Qt::AlignVCenter);
    }
    texts->addLayout(nameRow);
    // A missing model and an empty one are shown alike, as not specified.
    const QString model = config.model && !config.model->isEmpty() ? *config.model : QStringLiteral("未指定模型");
    auto *sub = new MobileKitText(platformName + QStringLiteral(" · ") + model, MobileTextStyle::bodySmall, false,
                                  MobileKitText::Role::onSurfaceVariant);
    sub->setObjectName(QStringLiteral("modelConfigCardSubtitle"));
    texts->addWidget(sub);
    th->addLayout(texts, 1);
    // Lets presses on the texts and the icon fall through to the tappable card around them. This
    // has to come after the layouts are attached to top: widgets in a loose layout get their
    // parent only then, and findChildren would miss them before.
    for (QWidget *w : top->findChildren<QWidget *>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An invisible card that covers the upper part alone, so tapping there opens the form while
    // the buttons below keep their own presses.
    auto *topCard = new MobileSurfaceCard({.child = top, .onTap = act([](MobileModelConfigPage *page, const AIConfigInfo &listed) {
                                               if (MobileModelConfigController *m = page->configController())
                                                   m->enterEditMode(listed);
                                           }),
                                           .color = QColor(Qt::transparent), .borderColor = QColor(Qt::transparent)});
    topCard->setObjectName(QStringLiteral("modelConfigCardTop"));
    v->addWidget(topCard);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(6);
    // The current configuration is already the chosen one, so its card has no choose button and
    // carries the badge instead.
    if (!current) {
        auto *pick = textButton(QStringLiteral("选择"), act([](MobileModelConfigPage *page, const AIConfigInfo &listed) { page->choose(listed); }));
        pick->setObjectName(QStringLiteral("modelConfigChoose"));
        actions->addWidget(pick);
    }
    const bool testing = c->isTestingConfig(config.uuid);
    // While this configuration is being tested the button gets an empty handler, so a second press
    // cannot start another test. The testing state is part of the card's signature, so the card is
    // made anew when the test starts and ends.
    DesktopButton *test = textButton(testing ? QStringLiteral("测试中") : QStringLiteral("测试"),
                                     testing ? std::function<void()>() : act([](MobileModelConfigPage *page, const AIConfigInfo &listed) {
                                         if (MobileModelConfigController *m = page->configController())
                                             fireAndForget(m->testConfig(listed));
                                     }));
    if (testing)
        test->setContent(nullptr);
    test->setObjectName(QStringLiteral("modelConfigTest"));
    actions->addWidget(test);
    if (testing)
        actions->addWidget(new ComposerProgressRing(16, 12));
    auto *edit = textButton(QStringLiteral("编辑"), act([](MobileModelConfigPage *page, const AIConfigInfo &listed) {
        if (MobileModelConfigController *m = page->configController())
            m->enterEditMode(listed);
    }));
    edit->setObjectName(QStringLiteral("modelConfigEdit"));
    actions->addWidget(edit);
    actions->addStretch(1);
    auto *remove = textButton(QStringLiteral("删除"), act([](MobileModelConfigPage *page, const AIConfigInfo &listed) {
        fireAndForget(page->confirmDelete(listed));
    }), k.error);
    remove->setObjectName(QStringLiteral("modelConfigDelete"));
    actions->addWidget(remove);
    v->addLayout(actions);
    auto *card = new MobileSurfaceCard({.child = inner, .padding = QMarginsF(8, 8, 12, 10),
                                        .borderColor = current ? std::optional<QColor>(k.primary) : std::nullopt});
    card->setObjectName(QStringLiteral("modelConfigCard"));
    card->setProperty("configUuid", config.uuid);
    return card;
}

// Hands the configuration to whoever opened the route, as the route's result, and closes the page.
// With no route beneath it, the choice has no effect.
void MobileModelConfigPage::choose(const AIConfigInfo &config) {
    if (Routes::of(this).canPop())
        Routes::of(this).pop(QVariant::fromValue(config));
}

// Takes the configuration by value because the coroutine goes on after its caller has returned;
// the handler's local copy is gone by the time the dialog is answered.
QCoro::Task<> MobileModelConfigPage::confirmDelete(AIConfigInfo config) {
    QPointer<MobileModelConfigPage> self(this);
    auto asking = MobileDialog::showConfirm(this, QStringLiteral("确认删除"),
                                            QStringLiteral("确定要删除配置\"") + config.name + QStringLiteral("\"吗？"), QStringLiteral("删除"));
    const std::optional<bool> sure = co_await std::move(asking);
    // The page may be destroyed while the dialog is open, so it is tested before it is used again.
    // A dialog closed without an answer gives an empty result and counts as no.
    if (!self || !sure || !*sure)
        co_return;
    // The controller is fetched after the wait rather than before it, so no pointer is carried
    // across the suspension.
    if (MobileModelConfigController *c = self->configController()) {
        auto deleting = c->deleteConfig(config);
        co_await std::move(deleting);
    }
}

// Stacks the platform choice, the form of the chosen platform and the last result. Until a
// platform is chosen the middle part is missing, and this test is also what allows the two form
// builders to dereference selectedPlatform.
QWidget *MobileModelConfigPage::buildForm() {
    MobileModelConfigController *c = configController();
    auto *form = new QWidget;
    auto *v = new QVBoxLayout(form);
    v->setContentsMargins(16, 12, 16, 16);
    v->setSpacing(12);
    v->addWidget(buildPlatformSection());
    if (c->selectedPlatform)
        v->addWidget(c->selectedPlatform->isCustom ? buildCustomForm() : buildPresetForm());
    if (c->resultMessage) {
        const MobileKitColors k = MobileKitColors::of(this);
        // A message without a success flag is shown as an error.
        const bool ok = c->resultSuccess.value_or(false);
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        h->addWidget(mobileAdaptiveIcon(ok ? QStringLiteral("circle-check") : QStringLiteral("triangle-alert"), ok ? k.primary : k.error, 18), 0,
                     Qt::AlignTop);
        auto *text = new MobileKitText(*c->resultMessage, MobileTextStyle::bodyMedium, false,
                                       ok ? MobileKitText::Role::primary : MobileKitText::Role::error, 0);
        text->setObjectName(QStringLiteral("modelConfigResult"));
        h->addWidget(text, 1);
        auto *panel = new MobileSurfaceCard({.child = row, .padding = QMarginsF(12, 10, 12, 10),
                                             .color = MobileKitColors::at(ok ? k.primary : k.error, 8),
                                             .borderColor = MobileKitColors::at(ok ? k.primary : k.error, 30)});
        panel->setObjectName(QStringLiteral("modelConfigResultPanel"));
        v->addWidget(panel);
    }
    v->addStretch(1);
    return me::scrollBody(form);
}

QWidget *MobileModelConfigPage::buildPlatformSection() {
    MobileModelConfigController *c = configController();
    QPointer<MobileModelConfigController> guard(c);
    auto *section = new QWidget;
    auto *v = new QVBoxLayout(section);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(new MobileSectionLabel(QStringLiteral("选择平台")));
    // Makes one platform card. The raw controller pointer is used only while the card is being
    // built; the tap handler, which runs later, holds the guarded one.
    auto chip = [guard, c, this](const AIPlatformPreset &p) {
        const bool on = c->selectedPlatform && *c->selectedPlatform == p;
        const QColor color = presetColor(p);
        auto *inner = new QWidget;
        auto *h = new QHBoxLayout(inner);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        h->addWidget(mobileAdaptiveIcon(p.icon.isEmpty() ? QStringLiteral("bot") : p.icon, color, 18), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(new MobileKitText(p.name, MobileTextStyle::labelLarge, true, MobileKitText::Role::onSurface));
        if (!p.isCustom && !p.description.isEmpty())
            texts->addWidget(new MobileKitText(p.description, MobileTextStyle::caption, false, MobileKitText::Role::onSurfaceVariant));
        h->addLayout(texts, 1);
        if (on)
            h->addWidget(mobileAdaptiveIcon(QStringLiteral("check"), color, 16), 0, Qt::AlignTop);
        // The same rule as on the configuration cards: the texts must already belong to inner, or
        // they would be missed and swallow the tap.
        for (QWidget *w : inner->findChildren<QWidget *>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The parameter refers to an element of a list that is gone once the section is built, so
        // the tap handler keeps its own copy.
        const AIPlatformPreset preset = p;
        auto *card = new MobileSurfaceCard({.child = inner, .onTap = [guard, preset] {
                                                if (guard)
                                                    guard->selectPlatform(preset);
                                            },
                                            .padding = QMarginsF(10, 8, 8, 8),
                                            .color = on ? std::optional<QColor>(MobileKitColors::at(color, 12)) : std::nullopt,
                                            .borderColor = on ? std::optional<QColor>(color) : std::nullopt});
        card->setObjectName(QStringLiteral("modelConfigPlatform_") + p.id);
        card->setProperty("selected", on);
        // Ignoring the card's preferred width keeps a long name or description from widening its
        // column at the expense of the other one.
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        Q_UNUSED(this);
        return card;
    };
    auto grid = [&](const QList<AIPlatformPreset> &presets) {
        auto *holder = new QWidget;
        auto *g = new QGridLayout(holder);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(8);
        // Fills two columns row by row. With five presets, the one at index 3 goes to row 1,
        // column 1, and the one at index 4 to row 2, column 0, with an empty cell beside it.
        for (int i = 0; i < presets.size(); ++i)
            g->addWidget(chip(presets[i]), i / 2, i % 2);
        return holder;
    };
    v->addWidget(grid(AIPlatformRegistry::getRecommended()));
    const QList<AIPlatformPreset> more = AIPlatformRegistry::getMore();
    auto *toggle = textButton(QStringLiteral("更多平台 (%1个)").arg(more.size()), [guard] {
        if (guard)
            guard->toggleMorePlatforms();
    }, std::nullopt, c->showMorePlatforms ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"));
    toggle->setObjectName(QStringLiteral("modelConfigMorePlatforms"));
    v->addWidget(toggle, 0, Qt::AlignLeft);
    // The further platforms are built only while unfolded; the toggle changes the controller's
    // flag, and the next build() adds or drops the grid.
    if (c->showMorePlatforms)
        v->addWidget(grid(more));
    v->addWidget(chip(AIPlatformRegistry::custom()));
    return section;
}

// Used by both forms, which share the one key field. The hint is set on each call because the
// field still carries the one from the form shown before; an empty hint falls back to the general
// text.
QWidget *MobileModelConfigPage::buildApiKeyField(const QString &hint) {
    MobileModelConfigController *c = configController();
    QPointer<MobileModelConfigController> guard(c);
    _apiKey->setHint(hint.isEmpty() ? QStringLiteral("请输入 API 密钥") : hint);
    _apiKey->setPassword(!c->showApiKey);
    syncField(_apiKey, c->apiKeyField);
    auto *holder = new QWidget;
    auto *h = new QHBoxLayout(holder);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    h->addWidget(_apiKey, 1);
    // The icon shows the present state, the tooltip what a press will do: with the key visible,
    // the lock is open and the tooltip says hide.
    auto *lock = me::iconButton(c->showApiKey ? QStringLiteral("lock-open") : QStringLiteral("lock"),
                                c->showApiKey ? QStringLiteral("隐藏") : QStringLiteral("显示"), [guard] {
                                    if (guard)
                                        guard->toggleApiKeyVisibility();
                                });
    lock->setObjectName(QStringLiteral("modelConfigKeyVisibility"));
    h->addWidget(lock, 0, Qt::AlignBottom);
    return holder;
}

// Has two shapes: free text in the shared model field, or a list of the preset's models. The
// controller's isCustomModel picks one, and each shape offers a way to the other.
QWidget *MobileModelConfigPage::buildModelSelector() {
    MobileModelConfigController *c = configController();
    QPointer<MobileModelConfigController> guard(c);
    auto *holder = new QWidget;
    auto *v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    if (c->isCustomModel) {
        _model->setLabel(QStringLiteral("模型"));
        _model->setHint(QStringLiteral("输入模型名称"));
        syncField(_model, c->modelField);
        v->addWidget(_model);
        auto *back = textButton(QStringLiteral("从列表选择"), [guard] {
            if (guard)
                guard->chooseModelFromList();
        });
        back->setObjectName(QStringLiteral("modelConfigFromList"));
        v->addWidget(back, 0, Qt::AlignLeft);
        return holder;
    }
    v->addWidget(heading(QStringLiteral("模型")));
    auto *box = new QComboBox;
    box->setObjectName(QStringLiteral("modelConfigModelList"));
    box->setPlaceholderText(QStringLiteral("选择模型"));
    box->setMinimumHeight(40);
    makeKitComboBox(box);
    const QStringList models = c->selectedPlatform ? c->selectedPlatform->models : QStringList();
    for (const QString &m : models)
        box->addItem(m, m);
    // The last entry is not a model. Its data is a marker that the handler compares against, so
    // the visible label can change without affecting the choice.
    box->addItem(QStringLiteral("自定义输入..."), QString::fromLatin1(MobileModelConfigController::kCustomModel));
    // With models a, b, c and the field holding "b", index 1 is selected. A model that is not in
    // the list, or an empty field, gives -1, which selects nothing and shows the placeholder.
    box->setCurrentIndex(int(models.indexOf(c->modelField)));
    // activated fires for a choice made by the user and not for setCurrentIndex, so filling the
    // box above does not write back to the controller.
    QObject::connect(box, &QComboBox::activated, box, [guard, box](int index) {
        if (!guard)
            return;
        const QString value = box->itemData(index).toString();
        if (value == QLatin1String(MobileModelConfigController::kCustomModel))
            guard->enableCustomModel();
        else
            guard->selectModel(value);
    });
    v->addWidget(box);
    return holder;
}

QWidget *MobileModelConfigPage::buildReasoningEffortSelector() {
    MobileModelConfigController *c = configController();
    QPointer<MobileModelConfigController> guard(c);
    auto *holder = new QWidget;
    auto *v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(heading(QStringLiteral("思考程度")));
    auto *box = new QComboBox;
    box->setObjectName(QStringLiteral("modelConfigReasoning"));
    box->setPlaceholderText(QStringLiteral("默认（不设置）"));
    box->setMinimumHeight(40);
    makeKitComboBox(box);
    // Stays 0, the entry for not set, if the controller's value matches none of the choices.
    int at = 0;
    const auto choices = MobileModelConfigController::reasoningEffortChoices();
    for (int i = 0; i < choices.size(); ++i) {
        // The entry for not set carries an invalid QVariant instead of an empty string. The
        // handler below relies on that to turn it back into an empty optional, so none and a text
        // remain distinct.
        box->addItem(choices[i].second, choices[i].first ? QVariant(*choices[i].first) : QVariant());
        if (choices[i].first == c->selectedReasoningEffort)
            at = i;
    }
    box->setCurrentIndex(at);
    QObject::connect(box, &QComboBox::activated, box, [guard, box](int index) {
        if (!guard)
            return;
        const QVariant value = box->itemData(index);
        guard->selectReasoningEffort(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    });
    v->addWidget(box);
    return holder;
}

// Needs selectedPlatform to be set, which buildForm checks. The reference to it is used only
// during the build; the handlers capture the guard or copies.
QWidget *MobileModelConfigPage::buildPresetForm() {
    MobileModelConfigController *c = configController();
    QPointer<MobileModelConfigController> guard(c);
    const AIPlatformPreset &p = *c->selectedPlatform;
    auto *form = new QWidget;
    auto *v = new QVBoxLayout(form);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(presetTag(p));
    if (p.topUpUrl) {
        // Copied for the handler, since the controller may hold another platform by the time the
        // link is pressed.
        const QString url = *p.topUpUrl;
        auto *link = textButton(QStringLiteral("前往充值"), [url] { QDesktopServices::openUrl(QUrl(url)); },
                                MobileKitColors::of(this).primary, QStringLiteral("external-link"));
        link->setObjectName(QStringLiteral("modelConfigTopUp"));
        v->addWidget(link, 0, Qt::AlignLeft);
    }
    // Without this call the key field simply stays parked and hidden, although the controller
    // keeps the text that was typed into it.
    if (p.requiresApiKey)
        v->addWidget(buildApiKeyField(p.apiKeyHint));
    auto *toggle = textButton(QStringLiteral("高级设置"), [guard] {
        if (guard)
            guard->toggleAdvanced();
    }, std::nullopt, c->showAdvanced ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"));
    toggle->setObjectName(QStringLiteral("modelConfigAdvanced"));
    v->addWidget(toggle, 0, Qt::AlignLeft);
    // Folding removes the fields from view only. Their values live in the controller, so unfolding
    // shows them again through syncField.
    if (c->showAdvanced) {
        // Labels and hints are set again because the custom form writes its own into the same
        // widgets; without this, the asterisk of a required field would linger after switching to
        // a preset.
        _name->setLabel(QStringLiteral("配置名称"));
        _name->setHint(QStringLiteral("自动生成，可修改"));
        syncField(_name, c->nameField);
        v->addWidget(_name);
        v->addWidget(buildModelSelector());
        _baseUrl->setLabel(QStringLiteral("API地址"));
        _baseUrl->setHint(QStringLiteral("预设地址，可修改"));
        syncField(_baseUrl, c->baseUrlField);
        v->addWidget(_baseUrl);
        v->addWidget(buildReasoningEffortSelector());
    }
    return me::sectionCard(QStringLiteral("sliders-horizontal"), QStringLiteral("平台配置"), form);
}

// Like the preset form, it depends on buildForm having checked selectedPlatform. It has no fold:
// name, address, model and reasoning effort are shown at once, because a custom platform has no
// preset values to fall back on.
QWidget *MobileModelConfigPage::buildCustomForm() {
    MobileModelConfigController *c = configController();
    QPointer<MobileModelConfigController> guard(c);
    const AIPlatformPreset &p = *c->selectedPlatform;
    auto *form = new QWidget;
    auto *v = new QVBoxLayout(form);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(presetTag(AIPlatformRegistry::custom()));
    _name->setLabel(QStringLiteral("配置名称 *"));
    _name->setHint(QStringLiteral("如: 我的自定义配置"));
    syncField(_name, c->nameField);
    v->addWidget(_name);
    v->addWidget(heading(QStringLiteral("接口协议")));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const auto &[type, label] : MobileModelConfigController::protocolChoices()) {
        // The highlighted chip follows the provider type of the selected platform. Pressing
        // another chip makes the controller select a new custom platform of that type, and the
        // next build moves the highlight.
        const bool on = p.providerType == type;
        const AIProviderType chosen = type;
        auto *chip = new DesktopButton({.label = label,
                                        .style = [on](const DesktopTheme &t) {
                                            DesktopButtonStyle s = on ? DesktopLayoutTokens::primaryButtonStyle(t)
                                                                      : DesktopLayoutTokens::secondaryButtonStyle(t);
                                            s.minimumSize = QSizeF(0, 32);
                                            return s;
                                        },
                                        .onPressed = [guard, chosen] {
                                            if (guard)
                                                guard->selectProtocol(chosen);
                                        }});
        chip->setObjectName(QStringLiteral("modelConfigProtocol_") + aiProviderTypeName(type));
        chip->setProperty("selected", on);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    v->addLayout(chips);
    // For Ollama the key field is left out and the address hint shows the usual local server; the
    // other protocols get the key field and a sample web address.
    const bool ollama = p.providerType == AIProviderType::ollama;
    if (!ollama)
        v->addWidget(buildApiKeyField(QStringLiteral("输入 API Key")));
    _baseUrl->setLabel(QStringLiteral("API地址 *"));
    _baseUrl->setHint(QStringLiteral("如: ") + (ollama ? MobileModelConfigController::localOllamaAddress() : QStringLiteral("https://api.example.com/v1")));
    syncField(_baseUrl, c->baseUrlField);
    v->addWidget(_baseUrl);
    _model->setLabel(QStringLiteral("模型名称 *"));
    _model->setHint(QStringLiteral("如: gpt-4o, claude-3-5-sonnet"));
    syncField(_model, c->modelField);
    v->addWidget(_model);
    v->addWidget(buildReasoningEffortSelector());
    return me::sectionCard(QStringLiteral("settings"), QStringLiteral("自定义配置"), form);
}

// The bar is made anew with each build of the form, so its labels and handlers reflect the testing
// and saving flags at that moment.
QWidget *MobileModelConfigPage::buildFooter() {
    MobileModelConfigController *c = configController();
    QPointer<MobileModelConfigController> guard(c);
    auto *bar = new QWidget;
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(16, 8, 16, 12);
    h->setSpacing(10);
    // During a form test the handler is empty, so a second press starts nothing. Each button looks
    // at its own flag: a running test does not hold back saving, nor a running save the test.
    auto *test = new DesktopButton({.label = c->isTestingForm ? QStringLiteral("测试中...") : QStringLiteral("测试连接"),
                                    .style = [](const DesktopTheme &t) {
                                        DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(t);
                                        s.minimumSize = QSizeF(0, 44);
                                        return s;
                                    },
                                    .onPressed = c->isTestingForm ? std::function<void()>() : [guard] {
                                        if (guard)
                                            fireAndForget(guard->testConnection());
                                    }});
    test->setObjectName(QStringLiteral("modelConfigTestForm"));
    test->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    h->addWidget(test, 1);
    auto *save = me::filledButton(QStringLiteral("保存"), [guard] {
        if (guard)
            fireAndForget(guard->saveConfig());
    }, c->isSaving);
    save->setObjectName(QStringLiteral("modelConfigSave"));
    h->addWidget(save, 1);
    bar->setObjectName(QStringLiteral("modelConfigFooter"));
    return bar;
}

// Registers the page's builder under its path; it has to run before that route is first opened.
// Each opening makes a new page with its own controller, so no form state carries over from the
// last visit.
void installMobileModelConfigRoute() {
    Routes::setBuilder(QStringLiteral("/mobile/ai/model-config"), [](QWidget *, const RouteState &state) -> QWidget * {
        std::optional<QString> current;
        const QVariant given = state.arguments.value(QStringLiteral("currentConfigUuid"));
        // A missing or null argument leaves the optional empty, and then no card is marked as
        // current. Converting it regardless would give an empty string, which is a set value and
        // not the same as none.
        if (given.isValid() && !given.isNull())
            current = given.toString();
        auto *controller = new MobileModelConfigController(current);
        auto *page = new MobileModelConfigPage(controller);
        // The page needs the controller in its constructor, so the controller is made first
        // without a parent and handed to the page afterwards. From then on it is destroyed along
        // with the page.
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv
