/*
 * Builds the MCP settings page and the dialog that edits its configuration, each as a view drawn
 * from its controller's state. The first build() makes the widgets; later builds push new texts
 * and busy states into them, while the detail rows and the save result are thrown away and made
 * again. Callbacks that need the controller hold it through a QPointer. The dialog's save is a
 * coroutine that either closes the dialog with the stored configuration, which show() hands back
 * to its caller, or leaves it open so that a message can be shown.
 */
#include "features/settings/desktop/mcp/mcp_config_views.h"
#include "moc_mcp_config_views.cpp"

#include "features/settings/desktop/mcp/mcp_config_controllers.h"
#include "kit/settings/settings_controls.h"
#include "kit/settings/settings_panel.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace zorv {

namespace {

// Holds the dialog constructed last. Being a QPointer, it turns null when that dialog is
// destroyed, so no destructor has to unregister it.
QPointer<MCPConfigDialog> &mcpConfigDialogCurrent() {
    static QPointer<MCPConfigDialog> dialog;
    return dialog;
}

// The running pill's dot.
class MCPStatusDot : public SettingsPainted {
public:
    // Keeps the flag's address, not its value, so a repaint shows the state of that moment. The
    // flag must stay alive as long as the dot can paint, and whoever changes it must see to an
    // update(), since the dot watches nothing.
    explicit MCPStatusDot(bool *running) : _running(running) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(*_running ? DesktopLayoutTokens::primaryColor(t) : DesktopLayoutTokens::faintColor(t));
        p.drawEllipse(QRectF(rect()));
    }

private:
    bool *_running;
};

// Saves and, once saved, closes the dialog with the configuration (a coroutine of its own:
// its arguments outlive the button's callback).
QCoro::Task<> mcpConfigDialogSave(QPointer<MCPConfigDialog> dialog, QPointer<MCPConfigDialogController> controller) {
    // The dialog can be destroyed while the save is awaited, so it is tested again afterwards; if
    // it is gone, the result is dropped. The controller is used for this one call and must be
    // alive on entry, which the save button checks.
    const std::optional<MCPConfig> saved = co_await controller->saveConfig();
    // A returned configuration means the save worked and travels to show() inside a QVariant.
    // Without one the dialog stays open and the message is marked for scrolling.
    if (saved && dialog)
        closeDesktopDialog(dialog, QVariant::fromValue(*saved));
    else if (dialog)
        dialog->revealSaveResult();
}

} // namespace

// ---- page

MCPConfigView::MCPConfigView(MCPConfigController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MCPConfigView"));
}

DesktopText *MCPConfigView::keyNotice() const { return _keyNotice; }

// Reads the texts back from the labels, not from the configuration, so it gives what the last
// syncDetails() laid out and is empty before the first build.
QStringList MCPConfigView::detailLines() const {
    QStringList out;
    for (DesktopText *t : _detailTexts)
        out << t->text();
    return out;
}

void MCPConfigView::build() {
    auto *c = static_cast<MCPConfigController *>(controller());
    if (!c)
        return;
    // Copied into the callbacks and colour functions below. They live as long as their widgets and
    // may run after the controller is gone, so each tests it first.
    QPointer<MCPConfigController> guard(c);
    // _edit doubles as the mark that the widgets exist. Later builds skip this branch and go
    // straight to the updates below it.
    if (!_edit) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        _edit = settingsButton({.kind = SettingsButtonKind::filled, .icon = QStringLiteral("edit"), .label = QStringLiteral("编辑配置")},
                               [this, guard] {
                                   if (guard)
                                       fireAndForget(guard->showMcpConfigDialog(this));
                               });
        column->addWidget(new SettingsSectionTitle(QStringLiteral("MCP 配置"), QStringLiteral("管理本机 MCP 服务地址、密钥与运行状态。"),
                                                   QStringLiteral("network"), _edit));
        _column = column;
        auto *inner = new QWidget;
        auto *body = new QVBoxLayout(inner);
        body->setContentsMargins(0, 0, 0, 0);
        body->setSpacing(14);
        auto *head = new QHBoxLayout;
        head->setSpacing(12);
        head->addWidget(new SettingsIconTile(QStringLiteral("network"), 40, 20, 8, SettingsInk::primary(), 0.14));
        // In a narrow page the status pill goes under the titles, which wrap rather than being cut.
        auto *titlesAndPill = new SettingsAdaptiveRow(240, 8);
        auto *titleBox = new QWidget;
        auto *titles = new QVBoxLayout(titleBox);
        titles->setContentsMargins(0, 0, 0, 0);
        titles->setSpacing(3);
        titles->addWidget(settingsText(QStringLiteral("MCP 服务器配置"), 14, 500, SettingsInk::text(), 2));
        _summary = settingsText(QString(), 12, 400, SettingsInk::muted(), 2);
        titles->addWidget(_summary);
        titlesAndPill->addWidget(titleBox, 1);
        head->addWidget(titlesAndPill, 1);
        // The colour comes from a function of the theme instead of being fixed here. It reads
        // isRunning when called, and a vanished controller counts as stopped.
        auto *pill = new SettingsTintBox([guard](const DesktopTheme &t) {
            return guard && guard->isRunning ? DesktopLayoutTokens::primaryColor(t) : DesktopLayoutTokens::faintColor(t);
        }, 0.1, 0.3, 11);
        auto *pillRow = new QHBoxLayout(pill);
        pillRow->setContentsMargins(10, 4, 10, 4);
        pillRow->setSpacing(6);
        _dot = new MCPStatusDot(&c->isRunning);
        pillRow->addWidget(_dot, 0, Qt::AlignVCenter);
        // While stopped, the label takes the muted colour where the pill and the dot take the
        // faint one.
        _status = settingsText(QString(), 12, 600, [guard](const DesktopTheme &t) {
            return guard && guard->isRunning ? DesktopLayoutTokens::primaryColor(t) : DesktopLayoutTokens::mutedColor(t);
        });
        pillRow->addWidget(_status);
        titlesAndPill->addWidget(pill, 0, Qt::AlignVCenter | Qt::AlignLeft);
        body->addLayout(head);
        // The box starts with an empty layout that syncDetails() fills and empties, so it has to
        // exist before the updates at the end of build().
        _details = new SettingsTintBox(SettingsInk::muted(), 0.06, 0.16, 8);
        new QVBoxLayout(_details);
        _details->layout()->setContentsMargins(14, 12, 14, 12);
        _details->layout()->setSpacing(8);
        body->addWidget(_details);
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        _action = settingsButton({.kind = SettingsButtonKind::filled, .icon = QStringLiteral("play"), .label = QStringLiteral("启动服务")},
                                 [guard] {
                                     if (!guard)
                                         return;
                                     // Start or stop is decided at the click from the controller's
                                     // current flag, not from the label, so one callback serves
                                     // both faces of the button.
                                     if (guard->isRunning)
                                         fireAndForget(guard->stopMcpServer());
                                     else
                                         fireAndForget(guard->startMcpServer());
                                 });
        actions->addWidget(_action);
        body->addLayout(actions);
        auto *panel = new SettingsPanel({.child = inner, .inset = QMarginsF(16, 16, 16, 16)});
        auto *scroll = new QScrollArea;
        makeTransparentScrollArea(scroll);
        makeThinScrollBars(scroll);
        scroll->setWidgetResizable(true);
        // A resizable scroll area stretches its widget to the viewport. The holder's trailing
        // stretch takes up the spare height, so the panel keeps its own height at the top of a
        // tall page.
        auto *holder = new QWidget;
        auto *holderBox = new QVBoxLayout(holder);
        holderBox->setContentsMargins(0, 0, 0, 0);
        holderBox->addWidget(panel);
        holderBox->addStretch(1);
        scroll->setWidget(holder);
        column->addWidget(scroll, 1);
    }
    // The notice follows the controller through three cases. A first notice "A" creates the label,
    // a change to "B" only replaces its text further down, and a cleared notice deletes it.
    if (c->keyNotice && !_keyNotice) {
        _keyNotice = settingsText(*c->keyNotice, 13, 500, SettingsInk::error(), 0);
        _keyNotice->setObjectName(QStringLiteral("MCPSettingsKeyStoreNotice"));
        // Index 0 is the section title, so 1 puts the notice between the title and the scroll
        // area, where it stays in view while the panel scrolls.
        _column->insertWidget(1, _keyNotice);
    } else if (!c->keyNotice && _keyNotice) {
        // Deleting the label also takes it out of the layout and clears the QPointer, so a later
        // notice enters the branch above and makes a new one.
        delete _keyNotice.data();
    }
    if (c->keyNotice && _keyNotice && _keyNotice->text() != *c->keyNotice)
        _keyNotice->setText(*c->keyNotice);
    _summary->setText(c->config ? c->config->summary() : QStringLiteral("未配置"));
    _status->setText(c->isRunning ? QStringLiteral("运行中") : QStringLiteral("已停止"));
    // The dot reads the flag through its pointer and gets no signal, so it needs this repaint to
    // follow a start or stop.
    _dot->update();
    syncDetails();
    if (c->isRunning) {
        // Both branches set label, icon and style, because the same button is reused; anything set
        // in only one of them would stick after the next switch.
        _action->setLabel(QStringLiteral("停止服务"));
        _action->setIcon(QStringLiteral("circle-stop"));
        _action->setStyleBuilder([](const DesktopTheme &t) { return settingsButtonStyle(t, SettingsButtonKind::outlined); });
    } else {
        _action->setLabel(QStringLiteral("启动服务"));
        _action->setIcon(QStringLiteral("play"));
        _action->setStyleBuilder([](const DesktopTheme &t) { return settingsButtonStyle(t, SettingsButtonKind::filled); });
    }
    setSettingsButtonBusy(_action, c->isLoading, 14);
    update();
}

// Makes the detail rows anew from the configuration. It relies on build() having checked the
// controller and created _details. The result is one row without a configuration, two for host and
// port, or three when a key is set or could not be read.
void MCPConfigView::syncDetails() {
    auto *c = static_cast<MCPConfigController *>(controller());
    QLayout *box = _details->layout();
    // takeAt() hands the item over, so it is deleted here. The row widget is not owned by its item
    // and goes through deleteLater(), which destroys it once control is back in the event loop.
    while (QLayoutItem *item = box->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The old labels are about to be destroyed, so their raw pointers must leave the list now;
    // otherwise detailLines() would report old rows and later read deleted objects.
    _detailTexts.clear();
    auto addRow = [&](const QString &icon, const QString &text) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(settingsIcon(icon, 16, SettingsInk::muted()));
        DesktopText *t = settingsText(text, 13, 400, SettingsInk::text());
        _detailTexts << t;
        line->addWidget(t, 1);
        box->addWidget(row);
    };
    // Returning here means an unreadable key gets no row of its own without a configuration; the
    // notice under the section title still tells of it.
    if (!c->config) {
        addRow(QStringLiteral("info"), QStringLiteral("使用默认配置: localhost:9898"));
        return;
    }
    addRow(QStringLiteral("network"), QStringLiteral("主机: ") + c->config->host);
    addRow(QStringLiteral("router"), QStringLiteral("端口: ") + QString::number(c->config->port));
    // The mask is a fixed string, so not even the key's length shows. A key that is present wins
    // over the notice; with neither, the row is left out.
    if (c->config->key && !c->config->key->isEmpty())
        addRow(QStringLiteral("key-round"), QStringLiteral("密钥: ") + QStringLiteral("••••••••"));
    else if (c->keyNotice)
        addRow(QStringLiteral("key-round"), QStringLiteral("密钥: 无法读取"));
}

// ---- dialog

MCPConfigDialog::MCPConfigDialog(MCPConfigDialogController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MCPConfigDialog"));
    mcpConfigDialogCurrent() = this;
}

MCPConfigDialog *MCPConfigDialog::current() { return mcpConfigDialogCurrent(); }

// The cast is unchecked and rests on the constructor taking no other kind of controller. The
// result can be null, which build() tests.
MCPConfigDialogController *MCPConfigDialog::dialogController() const {
    return static_cast<MCPConfigDialogController *>(controller());
}

QString MCPConfigDialog::saveMessageText() const { return _result ? _result->text() : QString(); }

void MCPConfigDialog::revealSaveResult() {
    // The result box of this save comes with the next build.
    _revealResult = true;
}

// Suspends until the dialog closes. With a configuration the controller is made for editing,
// otherwise for creating, in which case `keyUnread` has no effect.
QCoro::Task<std::optional<MCPConfig>> MCPConfigDialog::show(QWidget *context, std::optional<MCPConfig> config, bool keyUnread,
                                                           std::function<QCoro::Task<std::optional<QString>>(MCPConfig)> store) {
    MCPConfigDialogController *controller =
        config ? MCPConfigDialogController::edit(*config, keyUnread) : MCPConfigDialogController::create();
    // Has to be in place before the dialog appears, since the save button can be pressed from then
    // on.
    controller->store = std::move(store);
    QPointer<MCPConfigDialogController> guard(controller);
    // The view becomes the controller's parent, so closing and destroying the dialog destroys the
    // controller too and nothing has to be deleted here.
    std::function<QWidget *()> build = [controller]() -> QWidget * {
        auto *view = new MCPConfigDialog(controller);
        controller->setParent(view);
        return view;
    };
    const QVariant closedWith = co_await showDesktopDialog(context, build, true);
    // The closing value tells the outcomes apart: a save closes with an MCPConfig, while the
    // cancel button passes none and so ends in nullopt.
    if (closedWith.canConvert<MCPConfig>())
        co_return closedWith.value<MCPConfig>();
    co_return std::nullopt;
}

// Makes the parts that stay for the dialog's life. It runs from build() while _host is still null
// and expects the controller to be there.
void MCPConfigDialog::buildOnce() {
    MCPConfigDialogController *c = dialogController();
    QPointer<MCPConfigDialogController> guard(c);
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    auto *address = new QHBoxLayout;
    address->setSpacing(12);
    // The fields are given the controller's own text controllers, so build() never writes into
    // them and a rebuild leaves typing alone.
    _host = settingsBoundField(c->hostController, {.label = QStringLiteral("主机"), .hint = QStringLiteral("localhost")});
    _port = settingsBoundField(c->portController, {.label = QStringLiteral("端口"), .hint = QStringLiteral("9898")});
    _port->setFixedWidth(100);
    // This guides input methods such as on-screen keyboards; it does not validate what a hardware
    // keyboard types.
    _port->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    address->addWidget(_host, 1);
    address->addWidget(_port);
    column->addLayout(address);
    auto *keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    // A key the store could not give is kept by an empty field, and the field says so.
    _key = settingsBoundField(c->keyController, {.label = QStringLiteral("密钥（可选）"),
                                                 .hint = c->keyUnread ? QStringLiteral("无法读取已保存的密钥，留空则沿用")
                                                                      : QStringLiteral("请输入密钥")});
    _generate = settingsIconButton(QStringLiteral("refresh-cw"), QStringLiteral("生成随机密钥"), [guard] {
        if (guard)
            guard->generateRandomKey();
    }, 18);
    keyRow->addWidget(_key, 1);
    keyRow->addWidget(_generate, 0, Qt::AlignBottom);
    column->addLayout(keyRow);

    auto *box = new SettingsTintBox(SettingsInk::muted(), 0.06, 0.16, 8);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(14, 12, 14, 12);
    boxColumn->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(settingsIcon(QStringLiteral("info"), 16, SettingsInk::primary()));
    head->addWidget(settingsText(QStringLiteral("配置示例"), 13, 700, SettingsInk::text()), 1);
    _copy = settingsButton({.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("copy"), .label = QStringLiteral("复制配置"),
                            .iconSize = 14, .compact = true},
                           [guard] {
                               if (guard)
                                   guard->copyConfig();
                           });
    head->addWidget(_copy);
    boxColumn->addLayout(head);
    boxColumn->addWidget(settingsText(QStringLiteral("此配置用于客户端连接。客户端配置示例："), 12, 400, SettingsInk::muted(), 0));
    // Monospace, line by line, as the client takes it.
    _configText = new QLabel;
    _configText->setObjectName(QStringLiteral("MCPConfigText"));
    _configText->setTextFormat(Qt::PlainText);
    // Without wrapping, the configuration keeps its line structure, and a long line scrolls
    // sideways in the area below.
    _configText->setWordWrap(false);
    _configText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _configText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _configText->setFont(richtext::fixedPitchFont(12));
    auto *codeScroll = new QScrollArea;
    makeTransparentScrollArea(codeScroll);
    makeThinScrollBars(codeScroll);
    codeScroll->setWidget(_configText);
    codeScroll->setWidgetResizable(true);
    codeScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Tab stop that shows nothing: the text is copied with the button above it.
    codeScroll->setFocusPolicy(Qt::NoFocus);
    // Room for nine lines plus 8 pixels, as there is no vertical scroll bar here: with a line
    // spacing of 15 that is 9 * 15 + 8 = 143.
    codeScroll->setMinimumHeight(_configText->fontMetrics().lineSpacing() * 9 + 8);
    boxColumn->addWidget(codeScroll);
    column->addWidget(box);
    // An empty holder reserves the place under the example, so build() can swap the result box
    // without knowing its index in the form.
    _resultHolder = new QWidget;
    new QVBoxLayout(_resultHolder);
    _resultHolder->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_resultHolder);
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    _scroll = scroll;
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(form);

    _cancel = settingsButton({.kind = SettingsButtonKind::outlined, .label = QStringLiteral("取消")}, [this] { closeDesktopDialog(this); });
    // The save coroutine may outlast the dialog, so it gets a QPointer where the cancel button can
    // do with `this`.
    QPointer<MCPConfigDialog> self(this);
    _save = settingsButton({.kind = SettingsButtonKind::filled, .icon = QStringLiteral("save"), .label = QStringLiteral("保存")}, [self, guard] {
        if (guard)
            fireAndForget(mcpConfigDialogSave(self, guard));
    });
    DesktopDialogFrameSettings f;
    f.title = QStringLiteral("MCP 配置");
    f.content = scroll;
    f.actions = {_cancel, _save};
    // The same 550 by 520 as sizeHint() in the header; change them together.
    f.width = 550;
    f.height = 520;
    // The form has margins of its own, and padding here would add to them.
    f.contentPadding = QMarginsF(0, 0, 0, 0);
    auto *frame = new DesktopDialogFrame(f);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
}

void MCPConfigDialog::build() {
    MCPConfigDialogController *c = dialogController();
    if (!c)
        return;
    if (!_host)
        buildOnce();
    _configText->setText(c->getConfigJson());
    _configText->adjustSize();
    QLayout *holder = _resultHolder->layout();
    while (QLayoutItem *item = holder->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The old label lives on until its deleteLater() is served, so the QPointer does not clear by
    // itself yet. Without this line saveMessageText() could still return the previous message.
    _result = nullptr;
    if (c->saveMessage) {
        // A message with no success value counts as a failure and gets the error colour and the
        // triangle.
        const bool ok = c->saveSuccess.value_or(false);
        SettingsColor color = ok ? SettingsInk::primary() : SettingsInk::error();
        auto *box = new SettingsTintBox(color, 0.08, 0.3, 8);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(8);
        row->addWidget(settingsIcon(ok ? QStringLiteral("circle-check") : QStringLiteral("triangle-alert"), 18, color));
        _result = settingsText(*c->saveMessage, 13, 500, color, 0);
        row->addWidget(_result, 1);
        holder->addWidget(box);
        // Reads and clears the flag in one step, so the form scrolls once per save and later
        // rebuilds with the same message leave the scroll position alone.
        if (std::exchange(_revealResult, false))
            scrollSettingsWidgetIntoSight(_scroll, box);
    }
    // The cancel button is off while a save runs, so it cannot close the dialog before the outcome
    // is known, and comes back with the build after it.
    _cancel->setEnabled(!c->isSaving);
    setSettingsButtonBusy(_save, c->isSaving, 14);
}

} // namespace zorv
