/*
 * Draws the settings page for joining a LAN or hosting one, a tab for each. build() creates the
 * widgets on its first run, then copies the controller's state into them on every run. Input goes
 * the other way: fields are bound to the controller's inputs, and buttons call its methods through
 * lanAction. Only the client and shared folder rows don't last, as each build throws them away and
 * makes them again. The getters near the end read back what the widgets hold, and answer empty or
 * false before the first build.
 */
#include "features/settings/desktop/lan/lan_settings_view.h"
#include "moc_lan_settings_view.cpp"
#include "kit/theme/text_scale.h"

#include "features/settings/ui/lan/lan_settings_controller.h"
#include "features/settings/ui/settings_pages.h"
#include "kit/settings/settings_item.h"
#include "kit/settings/settings_panel.h"
#include "kit/settings/settings_tabs.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Returns a function of the theme, not a fixed colour, so the colour can be worked out again for
// another theme. refreshClients uses this one for topic tags.
SettingsColor lanTertiary() {
    return [](const DesktopTheme &t) { return DesktopLayoutTokens::violetColor(t); };
}

// The same for tags that show a device id.
SettingsColor lanSecondary() {
    return [](const DesktopTheme &t) { return DesktopLayoutTokens::blueColor(t); };
}

// Wraps a tab's column in a scroll area that scrolls only vertically. The scroll area takes
// ownership of the padded widget and, through its layout, of the content.
QWidget *lanScroll(QWidget *content) {
    auto *scroll = new QScrollArea;
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    // Lets the padded widget follow the viewport's width. Without it the widget would stay at its
    // size hint and the cards wouldn't stretch with the window.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *padded = new QWidget;
    auto *box = new QVBoxLayout(padded);
    box->setContentsMargins(20, 16, 20, 24);
    box->setSpacing(14);
    box->addWidget(content);
    // Takes up the spare height, so a short tab stays at the top instead of having its cards
    // spread out.
    box->addStretch(1);
    scroll->setWidget(padded);
    return scroll;
}

QWidget *lanPanel(QWidget *child) {
    SettingsPanel::Settings s;
    s.child = child;
    s.inset = QMarginsF(18, 16, 18, 16);
    return new SettingsPanel(s);
}

// A bordered box in the accent colour: a dot, the status and the action at its right.
QWidget *lanBanner(DesktopText **status, DesktopButton *action) {
    // The box, dot and status text share one accent, and the box is that colour at low strength:
    // 0.08 and 0.35.
    auto *box = new SettingsTintBox(SettingsInk::primary(), 0.08, 0.35, 8);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(settingsIcon(QStringLiteral("circle"), 12, SettingsInk::primary()), 0, Qt::AlignVCenter);
    *status = settingsText(QString(), 13, 600, SettingsInk::primary(), 2);
    // The stretch of 1 gives the text the free width and so pushes the action to the right edge.
    // The text also went out through the status pointer, because build() rewrites it later.
    row->addWidget(*status, 1, Qt::AlignVCenter);
    row->addWidget(action);
    return box;
}

// Turns a call on the controller into a button callback. The callback holds a QPointer, so a press
// that comes after the controller is destroyed does nothing. The check is made at the press only:
// a coroutine started by run gets a plain pointer and no further guard from here.
template <class F>
std::function<void()> lanAction(LanSettingsController *c, F run) {
    QPointer<LanSettingsController> guard(c);
    return [guard, run] {
        if (guard)
            run(guard.data());
    };
}

} // namespace

// Sets up just the empty outer layout; the content waits for the first build(). The layout has to
// stay a QVBoxLayout, since buildOnce() casts it to that type without a check.
LanSettingsView::LanSettingsView(LanSettingsController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("LanSettingsView"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
}

// An unchecked cast that holds because the constructor accepts no other controller type. The
// result can be null, which build() tests before it uses it.
LanSettingsController *LanSettingsView::lanController() const { return static_cast<LanSettingsController *>(controller()); }

// Creates the tab bar, the key notice and both pages, top to bottom. It must run once only, as a
// second run would add a second set of widgets to the same layout, and it needs a controller with
// a tabController.
void LanSettingsView::buildOnce() {
    LanSettingsController *c = lanController();
    auto *box = static_cast<QVBoxLayout *>(layout());
    auto *bar = new QWidget;
    auto *barBox = new QVBoxLayout(bar);
    barBox->setContentsMargins(20, 12, 20, 0);
    // A non-null _tabs is also the mark by which build() knows that the widgets exist. The order
    // of the entries matters: joining is index 0 and creating is index 1.
    _tabs = new SettingsTabs(c->tabController, {{QStringLiteral("加入局域网"), QStringLiteral("user")},
                                                {QStringLiteral("创建局域网"), QStringLiteral("router")}});
    _tabs->setObjectName(QStringLiteral("LanTabs"));
    barBox->addWidget(_tabs);
    box->addWidget(bar);
    // The notice within the page's margins, as the tabs and the cards are (a text's own margins
    // move nothing it paints).
    _keyNoticeBox = new QWidget;
    auto *noticeBox = new QVBoxLayout(_keyNoticeBox);
    noticeBox->setContentsMargins(20, 10, 20, 0);
    _keyNotice = settingsText(QString(), 13, 500, SettingsInk::error(), 0);
    _keyNotice->setObjectName(QStringLiteral("LanKeyStoreNotice"));
    noticeBox->addWidget(_keyNotice);
    // Hidden from the start so that no empty gap shows under the tabs; build() shows the box while
    // the controller has a notice.
    _keyNoticeBox->hide();
    box->addWidget(_keyNoticeBox);
    _pages = new QStackedWidget;
    // Pages go in the same order as the tabs, because build() passes the tab index straight to the
    // stack. A new tab needs its page at the same position.
    _pages->addWidget(lanScroll(buildJoinTab()));
    _pages->addWidget(lanScroll(buildCreateTab()));
    box->addWidget(_pages, 1);
}

// Stacks three parts: the join form, the banner with the leave button, and the shared folders. All
// are created whatever the connection state; build() later decides what is enabled or visible.
QWidget *LanSettingsView::buildJoinTab() {
    LanSettingsController *c = lanController();
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);

    auto *inner = new QWidget;
    auto *v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(settingsText(QStringLiteral("加入局域网"), 15, 600, SettingsInk::text()));
    v->addWidget(settingsText(QStringLiteral("输入 Host IP 加入已有局域网"), 12, 400, SettingsInk::muted(), 2));
    auto *address = new SettingsAdaptiveRow(300, 10);
    _hostIp = settingsBoundField(c->hostIpInput, {.label = QStringLiteral("Host IP"), .hint = QStringLiteral("192.168.1.10")});
    _hostIp->setObjectName(QStringLiteral("LanHostIp"));
    _joinPort = settingsBoundField(c->joinPortInput, {.label = QStringLiteral("端口")});
    _joinPort->setObjectName(QStringLiteral("LanJoinPort"));
    // A hint to on-screen keyboards and not a validator: other characters can still be typed or
    // pasted, so the text can't be taken for a number here.
    _joinPort->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    address->addWidget(_hostIp, 3);
    address->addWidget(_joinPort, 1);
    v->addWidget(address);
    _topic = settingsBoundField(c->topicInput, {.label = QStringLiteral("Topic（分组标识）"), .hint = QStringLiteral("相同 Topic 的客户端属于同一组")});
    _topic->setObjectName(QStringLiteral("LanTopic"));
    v->addWidget(_topic);
    _lanKey = settingsBoundField(c->lanKeyInput, {.label = QStringLiteral("局域网密钥"), .prefixIcon = QStringLiteral("key-round")});
    _lanKey->setObjectName(QStringLiteral("LanKeyInput"));
    // Masks the key on screen only; the field's text is still the real key.
    _lanKey->edit()->setEchoMode(QLineEdit::Password);
    v->addWidget(_lanKey);
    _join = settingsButton({.icon = QStringLiteral("user"), .label = QStringLiteral("加入")},
                           lanAction(c, [](LanSettingsController *x) { fireAndForget(x->joinLan()); }));
    _join->setObjectName(QStringLiteral("LanJoinButton"));
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(_join);
    v->addLayout(actions);
    col->addWidget(lanPanel(inner));

    _leave = settingsButton({.kind = SettingsButtonKind::dangerOutlined, .icon = QStringLiteral("unlink"), .label = QStringLiteral("离开")},
                            lanAction(c, [](LanSettingsController *x) { fireAndForget(x->leaveLan()); }));
    _leave->setObjectName(QStringLiteral("LanLeaveButton"));
    // The leave button must exist before this call, which puts it in the banner's row. The call
    // also fills _joinStatus, so that pointer is null until here.
    _joinBanner = lanBanner(&_joinStatus, _leave);
    _joinBanner->setObjectName(QStringLiteral("LanJoinBanner"));
    col->addWidget(_joinBanner);

    // What other devices may reach on this one: nothing until folders are added here.
    auto *shared = new QWidget;
    auto *sv = new QVBoxLayout(shared);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(10);
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(settingsText(QStringLiteral("共享文件夹"), 15, 600, SettingsInk::text()));
    titles->addWidget(settingsText(QStringLiteral("其他设备只能读写这里列出的文件夹"), 12, 400, SettingsInk::muted(), 2));
    head->addLayout(titles, 1);
    _addShared = settingsButton({.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("folder-plus"),
                                 .label = QStringLiteral("添加文件夹")},
                                lanAction(c, [](LanSettingsController *x) { fireAndForget(x->addSharedFolder()); }));
    _addShared->setObjectName(QStringLiteral("LanAddSharedFolder"));
    head->addWidget(_addShared, 0, Qt::AlignTop);
    sv->addLayout(head);
    // Holds nothing but the folder rows. refreshSharedFolders() empties and refills its layout,
    // and the getters search below this widget, so other content doesn't belong in it.
    _sharedList = new QWidget;
    _sharedBox = new QVBoxLayout(_sharedList);
    _sharedBox->setContentsMargins(0, 0, 0, 0);
    _sharedBox->setSpacing(6);
    sv->addWidget(_sharedList);
    auto *sharedPanel = lanPanel(shared);
    sharedPanel->setObjectName(QStringLiteral("LanSharedFolders"));
    col->addWidget(sharedPanel);
    return column;
}

// Rebuilds the rows from the controller's list instead of comparing old and new. Row pointers
// obtained earlier, such as those from removeSharedFolderButtons(), must not be kept across a
// build.
void LanSettingsView::refreshSharedFolders() {
    LanSettingsController *c = lanController();
    while (QLayoutItem *item = _sharedBox->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A widget given to deleteLater() stays a child until the event loop gets to it.
            // Hiding it takes it off the screen at once and lets the getters, which test
            // visibility, skip it.
            w->hide();
            w->deleteLater(); // its remove button may be the one being pressed
        }
        // takeAt() hands over the layout item but not its widget, so the two are freed separately.
        delete item;
    }
    // The placeholder has the same object name as a real row's text, so sharedFolderLines()
    // reports it as a line: an empty list can give one entry, not none.
    if (c->sharedFolders.isEmpty()) {
        auto *none = settingsText(QStringLiteral("未共享任何文件夹"), 12, 400, SettingsInk::muted());
        none->setObjectName(QStringLiteral("LanSharedFolderLine"));
        _sharedBox->addWidget(none);
        return;
    }
    for (const QString &folder : c->sharedFolders) {
        auto *line = new QWidget;
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(settingsIcon(QStringLiteral("folder"), 14, SettingsInk::muted()));
        auto *text = settingsText(folder, 12, 500, SettingsInk::text());
        text->setObjectName(QStringLiteral("LanSharedFolderLine"));
        row->addWidget(text, 1);
        // The folder is captured by value, since the button outlives this loop and the
        // controller's list may change before it is pressed. Removal goes by path, not by row
        // number, so a shifted list can't hit the wrong folder.
        auto *remove = settingsIconButton(QStringLiteral("x"), QStringLiteral("取消共享"),
                                          lanAction(c, [folder](LanSettingsController *x) { fireAndForget(x->removeSharedFolder(folder)); }), 14);
        remove->setObjectName(QStringLiteral("LanRemoveSharedFolder"));
        row->addWidget(remove);
        _sharedBox->addWidget(line);
    }
}

// Stacks the local address, the form for hosting, the banner with the stop button, the key row and
// the client list. The last three concern a running host and stay hidden by build() without one.
QWidget *LanSettingsView::buildCreateTab() {
    LanSettingsController *c = lanController();
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);

    // A plain QLabel, so that the address can be selected with mouse or keyboard. Its colour and
    // font therefore come from a style sheet set in build().
    _localIpValue = new QLabel;
    _localIpValue->setObjectName(QStringLiteral("LanLocalIpValue"));
    _localIpValue->setTextFormat(Qt::PlainText);
    _localIpValue->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    SettingsItem::Settings ipRow;
    ipRow.icon = QStringLiteral("network");
    ipRow.title = QStringLiteral("本机 IP");
    ipRow.trailing = _localIpValue;
    auto *ipItem = new SettingsItem(ipRow);
    // The item's own description label is kept as well, and build() writes the address to both it
    // and the value at the right.
    _localIp = ipItem->description();
    _localIpRow = ipItem;
    _localIpRow->setObjectName(QStringLiteral("LanLocalIpRow"));
    col->addWidget(_localIpRow);

    auto *inner = new QWidget;
    auto *v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(settingsText(QStringLiteral("创建局域网"), 15, 600, SettingsInk::text()));
    v->addWidget(settingsText(QStringLiteral("本机作为 Host，其他设备可连接"), 12, 400, SettingsInk::muted(), 2));
    auto *label = new QHBoxLayout;
    label->setSpacing(6);
    label->addWidget(settingsText(QStringLiteral("文件存储目录"), 13, 500, SettingsInk::text()));
    // Visible only while no storage folder is chosen.
    _required = settingsText(QStringLiteral("*必填"), 12, 500, SettingsInk::error());
    label->addWidget(_required);
    label->addStretch(1);
    v->addLayout(label);
    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(10);
    _folder = settingsText(QString(), 12, 400, SettingsInk::muted(), 2);
    _folder->setObjectName(QStringLiteral("LanFolder"));
    folderRow->addWidget(_folder, 1);
    _pick = settingsButton({.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("folder-open"), .label = QStringLiteral("选择")},
                           lanAction(c, [](LanSettingsController *x) { x->pickStorageDir(); }));
    _pick->setObjectName(QStringLiteral("LanPickFolder"));
    folderRow->addWidget(_pick);
    v->addLayout(folderRow);
    _hostPort = settingsBoundField(c->hostPortInput, {.label = QStringLiteral("端口")});
    _hostPort->setObjectName(QStringLiteral("LanHostPort"));
    _hostPort->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    v->addWidget(_hostPort);
    _create = settingsButton({.icon = QStringLiteral("router"), .label = QStringLiteral("创建")},
                             lanAction(c, [](LanSettingsController *x) { fireAndForget(x->createLan()); }));
    _create->setObjectName(QStringLiteral("LanCreateButton"));
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(_create);
    v->addLayout(actions);
    col->addWidget(lanPanel(inner));

    _stop = settingsButton({.kind = SettingsButtonKind::dangerOutlined, .icon = QStringLiteral("circle-stop"), .label = QStringLiteral("停止")},
                           lanAction(c, [](LanSettingsController *x) { fireAndForget(x->stopLan()); }));
    _stop->setObjectName(QStringLiteral("LanStopButton"));
    // As on the join tab, the button comes first and the call fills the status pointer.
    _hostBanner = lanBanner(&_hostStatus, _stop);
    _hostBanner->setObjectName(QStringLiteral("LanHostBanner"));
    col->addWidget(_hostBanner);

    // The running hub's key, masked until revealed; the joining devices need it.
    auto *keyBox = new QWidget;
    auto *keyLine = new QHBoxLayout(keyBox);
    keyLine->setContentsMargins(0, 0, 0, 0);
    keyLine->setSpacing(4);
    // Starts empty. build() writes the key here, masked or in full as the controller's reveal flag
    // says.
    _keyText = settingsText(QString(), 12, 600, SettingsInk::primary());
    _keyText->setObjectName(QStringLiteral("LanKeyText"));
    keyLine->addWidget(_keyText, 1);
    // The press only changes the controller. The icon and tooltip given here are for the masked
    // state, and build() swaps them when the key is shown.
    _reveal = settingsIconButton(QStringLiteral("eye"), QStringLiteral("显示密钥"),
                                 lanAction(c, [](LanSettingsController *x) { x->toggleHostLanKey(); }), 16);
    _reveal->setObjectName(QStringLiteral("LanKeyReveal"));
    // Copies through the controller and not from the label, whose text may be the masked form.
    _copy = settingsIconButton(QStringLiteral("copy"), QStringLiteral("复制"),
                               lanAction(c, [](LanSettingsController *x) { x->copyHostLanKey(); }), 16);
    _copy->setObjectName(QStringLiteral("LanKeyCopy"));
    keyLine->addWidget(_reveal);
    keyLine->addWidget(_copy);
    SettingsItem::Settings keyRow;
    keyRow.icon = QStringLiteral("key-round");
    keyRow.title = QStringLiteral("局域网密钥");
    keyRow.description = QStringLiteral("在要加入的设备上输入此密钥");
    keyRow.trailing = keyBox;
    keyRow.trailingMaxWidth = 420;
    _keyRow = new SettingsItem(keyRow);
    _keyRow->setObjectName(QStringLiteral("LanKeyRow"));
    col->addWidget(_keyRow);

    _clientList = new QWidget;
    _clientBox = new QVBoxLayout(_clientList);
    _clientBox->setContentsMargins(0, 0, 0, 0);
    _clientBox->setSpacing(6);
    SettingsItem::Settings clientsRow;
    clientsRow.icon = QStringLiteral("monitor");
    clientsRow.title = QStringLiteral("在线客户端 (0)");
    clientsRow.description = QStringLiteral("已连接到本局域网的设备");
    clientsRow.trailing = _clientList;
    clientsRow.trailingMaxWidth = 320;
    auto *clientsItem = new SettingsItem(clientsRow);
    // Kept because the count is part of the title: refreshClients() replaces the starting text
    // with its 0 on every build.
    _clientsTitle = clientsItem->title();
    _clientsRow = clientsItem;
    _clientsRow->setObjectName(QStringLiteral("LanClientsRow"));
    col->addWidget(_clientsRow);
    return column;
}

// Rebuilds the client rows and the count in the title. Unlike the folder rows these have no
// buttons, so they can be deleted on the spot and no stale row is left for clientLines() to find.
void LanSettingsView::refreshClients() {
    LanSettingsController *c = lanController();
    while (QLayoutItem *item = _clientBox->takeAt(0)) {
        delete item->widget(); // plain lines: no event of theirs is running
        delete item;
    }
    _clientsTitle->setText(QStringLiteral("在线客户端 (") + QString::number(c->clients.size()) + QStringLiteral(")"));
    // The placeholder shares its object name with the client rows, so clientLines() returns it as
    // one line when nobody is connected.
    if (c->clients.empty()) {
        auto *none = settingsText(QStringLiteral("暂无客户端连接"), 12, 400, SettingsInk::muted());
        none->setObjectName(QStringLiteral("LanClientLine"));
        _clientBox->addWidget(none);
        return;
    }
    for (const pilot::LanClient &client : c->clients) {
        auto *line = new QWidget;
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(settingsIcon(QStringLiteral("monitor"), 14, SettingsInk::muted()));
        // An empty name counts as missing, and the first eight characters of the id stand in:
        // "a1b2c3d4e5f6" shows as "a1b2c3d4". A shorter id is shown whole.
        const QString name = client.name && !client.name->isEmpty() ? *client.name : client.id.left(8);
        const QString ip = client.ip && !client.ip->isEmpty() ? *client.ip : QStringLiteral("...");
        auto *text = settingsText(name + QStringLiteral(" · ") + ip, 12, 500, SettingsInk::text());
        text->setObjectName(QStringLiteral("LanClientLine"));
        row->addWidget(text, 1);
        std::optional<QString> tag;
        SettingsColor colour;
        // At most one tag is shown per client. A non-empty topic wins over the device id, and the
        // colour tells which of the two it is. With neither, the row has no chip.
        if (client.topic && !client.topic->isEmpty()) {
            tag = client.topic;
            colour = lanTertiary();
        } else if (client.deviceId) {
            tag = client.deviceId;
            colour = lanSecondary();
        }
        if (tag) {
            auto *chip = new SettingsTintBox(colour, 0.12, 0.3, 6);
            auto *chipBox = new QHBoxLayout(chip);
            chipBox->setContentsMargins(6, 2, 6, 2);
            auto *chipText = settingsText(*tag, 11, 500, colour);
            chipText->setObjectName(QStringLiteral("LanClientTag"));
            // Keeps a long topic or id from squeezing out the client's name and address.
            chipText->setMaximumWidth(120);
            chipBox->addWidget(chipText);
            row->addWidget(chip);
        }
        _clientBox->addWidget(line);
    }
}

// Brings the widgets in line with the controller. It is written to run again and again: every
// value that depends on state is set in both directions, shown and hidden, enabled and disabled,
// so nothing is left over from the previous run.
void LanSettingsView::build() {
    LanSettingsController *c = lanController();
    if (!c || !c->tabController)
        return;
    // Must come before everything below, which uses the widget pointers without null checks.
    if (!_tabs)
        buildOnce();
    _pages->setCurrentIndex(c->tabController->index());

    // Only the disconnected state counts as idle. In any other one, connecting included, the form
    // is locked and the banner with the leave button is shown, so the inputs can't change under a
    // connection.
    const bool idle = c->connectionState == pilot::DeviceConnectionState::disconnected;
    _join->setLabel(LanSettingsControllerBase::joinButtonLabel(c->connectionState));
    for (QWidget *w : {static_cast<QWidget *>(_hostIp), static_cast<QWidget *>(_joinPort), static_cast<QWidget *>(_topic),
                       static_cast<QWidget *>(_lanKey), static_cast<QWidget *>(_join)})
        w->setEnabled(idle);
    _lanKey->edit()->setPlaceholderText(c->lanKeyPlaceholder());
    // Writes the text only when it differs. When the notice goes away the old text stays in the
    // label, and hiding the box is what removes it from view.
    if (c->keyNotice && _keyNotice->text() != *c->keyNotice)
        _keyNotice->setText(*c->keyNotice);
    _keyNoticeBox->setVisible(c->keyNotice.has_value());
    _joinStatus->setText(c->joinStatusText);
    _joinBanner->setVisible(!idle);

    _localIpRow->setVisible(!c->localIp.isEmpty());
    _localIp->setText(c->localIp);
    _localIpValue->setText(c->localIp);
    // The theme's colour is written into the style sheet as a fixed value, so it has to be set
    // again on each build to follow a theme change.
    _localIpValue->setStyleSheet(scaledTextCss(QStringLiteral("QLabel { color: %1; font-size: 13px; font-weight: 600; }")
                                     .arg(DesktopLayoutTokens::primaryColor(currentDesktopTheme()).name())));
    _required->setVisible(c->storageDir.isEmpty());
    _folder->setText(c->storageDir.isEmpty() ? QStringLiteral("请选择文件存储目录") : c->storageDir);
    // The builder captures just the flag and no pointer to the controller, so it can be called
    // later with another theme. The hint is drawn faint and a real path in the normal text colour.
    _folder->setStyleBuilder([empty = c->storageDir.isEmpty()](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = 12;
        s.color = empty ? DesktopLayoutTokens::faintColor(t) : DesktopLayoutTokens::textColor(t);
        return s;
    });
    // The folder and port can't be edited while the host runs; stopping it unlocks them at the
    // next build.
    _pick->setEnabled(!c->isHostRunning);
    _hostPort->setEnabled(!c->isHostRunning);
    _create->setLabel(c->isHostRunning ? QStringLiteral("已创建") : QStringLiteral("创建"));
    _create->setEnabled(c->canCreate());
    _hostStatus->setText(c->hostStatusText);
    _hostBanner->setVisible(c->isHostRunning);
    // Needs both conditions: a host can be running while the controller has no key to show.
    _keyRow->setVisible(c->isHostRunning && !c->hostLanKey.isEmpty());
    // Works on a copy, so the controller's key is untouched. Every character but the dash becomes
    // a bullet, which keeps the groups readable: "AB12-CD34" is shown as "••••-••••".
    QString masked = c->hostLanKey;
    if (!c->hostLanKeyRevealed)
        for (QChar &ch : masked)
            if (ch != u'-')
                ch = QChar(0x2022);
    _keyText->setText(masked);
    _reveal->setIcon(c->hostLanKeyRevealed ? QStringLiteral("eye-off") : QStringLiteral("eye"));
    _reveal->setToolTip(c->hostLanKeyRevealed ? QStringLiteral("隐藏密钥") : QStringLiteral("显示密钥"));
    _clientsRow->setVisible(c->isHostRunning);
    // Both lists are rebuilt on each build, whichever part of the state changed, so nothing tied
    // to a single row, such as focus, survives it.
    refreshClients();
    refreshSharedFolders();
}

// isVisibleTo(this) ignores whether the view itself is on screen but counts hidden parents in
// between. A stacked widget hides its other pages, so this is empty while the create tab is in
// front, even when connected.
QString LanSettingsView::joinStatusShown() const { return _joinStatus && _joinBanner->isVisibleTo(this) ? _joinStatus->text() : QString(); }
QString LanSettingsView::hostStatusShown() const { return _hostStatus && _hostBanner->isVisibleTo(this) ? _hostStatus->text() : QString(); }
// Doesn't test visibility, and with no folder chosen it returns the prompt text, not an empty
// string.
QString LanSettingsView::folderShown() const { return _folder ? _folder->text() : QString(); }
bool LanSettingsView::requiredShown() const { return _required && _required->isVisibleTo(this); }
QString LanSettingsView::keyShown() const { return _keyText && _keyRow->isVisibleTo(this) ? _keyText->text() : QString(); }
QString LanSettingsView::clientsTitle() const { return _clientsTitle ? _clientsTitle->text() : QString(); }

// Gives the folder texts a user could see. The visibility test drops rows that wait for deletion,
// and it also gives an empty list while the join tab isn't the current page.
QStringList LanSettingsView::sharedFolderLines() const {
    QStringList out;
    if (!_sharedList)
        return out;
    for (DesktopText *t : _sharedList->findChildren<DesktopText *>(QStringLiteral("LanSharedFolderLine")))
        if (t->isVisibleTo(this))
            out << t->text();
    return out;
}

// Filters as sharedFolderLines() does. With no folders shared the list is empty, because the
// placeholder has no button.
QList<DesktopButton *> LanSettingsView::removeSharedFolderButtons() const {
    QList<DesktopButton *> out;
    if (_sharedList)
        for (DesktopButton *b : _sharedList->findChildren<DesktopButton *>(QStringLiteral("LanRemoveSharedFolder")))
            if (b->isVisibleTo(this))
                out << b;
    return out;
}

QStringList LanSettingsView::clientLines() const {
    QStringList out;
    if (!_clientList)
        return out;
    for (DesktopText *t : _clientList->findChildren<DesktopText *>(QStringLiteral("LanClientLine"))) {
        QString line = t->text();
        // The text's parent is its row widget, so the search finds that client's own chip, nested
        // one level down in the tint box. Searching from the list would find the first client's
        // tag for everyone.
        if (auto *tag = t->parentWidget()->findChild<DesktopText *>(QStringLiteral("LanClientTag")))
            line += QStringLiteral(" [") + tag->text() + QStringLiteral("]");
        out << line;
    }
    return out;
}

// Registers how to make the page, without creating anything yet. The name is the key it is
// registered under.
void installLanSettingsPage() {
    SettingsPageFactory page;
    page.makeController = [] { return new LanSettingsController; };
    page.makeView = [](ui::MvcController *controller) -> QWidget * {
        // The cast relies on makeController above, which creates this very type; the two lambdas
        // have to be changed together.
        return new LanSettingsView(static_cast<LanSettingsController *>(controller));
    };
    SettingsPages::registerPage(QStringLiteral("局域网"), std::move(page));
}

} // namespace zorv
