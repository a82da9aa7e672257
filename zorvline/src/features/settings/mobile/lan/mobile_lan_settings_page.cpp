/*
 * Shows the controller's LAN state in two swipeable tabs, one for joining a network and one for
 * hosting one. The widgets are made once, in the first build() that finds a tab controller; later
 * builds only write the controller's state into them, and just the client rows are made anew.
 * Input goes the other way: bound fields and button callbacks act on the controller, which the
 * callbacks hold through a guarded pointer. The current tab is kept both in the pager and in the
 * controller's tab index, and taps, swipes and build() bring the two together.
 */
#include "features/settings/mobile/lan/mobile_lan_settings_page.h"
#include "moc_mobile_lan_settings_page.cpp"

#include "core/route/routes.h"
#include "kit/settings/settings_controls.h"
#include "kit/settings/settings_tabs.h"
#include "features/settings/mobile/device/file_explorer/mobile_remote_file_explorer_page.h"
#include "features/settings/mobile/device/mobile_device_list_page.h"
#include "features/settings/mobile/lan/mobile_lan_settings_controller.h"
#include "parts/space/mobile_space_common.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_pager.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Wraps a block of controls in a padded card. The tab columns have a spacing of 0, so the bottom
// margin of 10 is what separates one card from the next. The object name identifies the card from
// outside.
QWidget *mobileLanCard(QWidget *child, const QString &name) {
    MobileSurfaceCard::Settings s;
    s.child = child;
    s.padding = QMarginsF(14, 14, 14, 14);
    s.margin = QMarginsF(0, 0, 0, 10);
    auto *card = new MobileSurfaceCard(s);
    card->setObjectName(name);
    return card;
}

// Puts a bold title over a quieter explanation at the end of the column. The labels get no parent
// here; the layout hands them to the widget it is installed on.
QWidget *mobileLanHeading(QVBoxLayout *column, const QString &title, const QString &line) {
    column->addWidget(new MobileKitText(title, MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1));
    column->addWidget(new MobileKitText(line, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 2));
    return nullptr;
}

// A small dot in the primary colour.
class MobileLanDot : public QWidget {
public:
    MobileLanDot() { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Read at paint time, so a changed palette shows with the next repaint.
        p.setBrush(MobileKitColors::of(this).primary);
        p.drawEllipse(rect());
    }
};

// The tab bar: two labels with icons over a marker under the current one.
class MobileLanTabs : public QWidget {
public:
    // Both pointers are kept without owning them. The buttons and the marker use them for as long
    // as the bar lives, so the tab controller and the pager must live as long as the bar does.
    MobileLanTabs(SettingsTabController *tabs, MobileSwipePager *pager) : _tabs(tabs) {
        setFixedHeight(44);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        const std::pair<const char16_t *, const char16_t *> items[] = {{u"log-in", u"加入局域网"}, {u"router", u"创建局域网"}};
        // The position in the array is the tab index: 0 joins, 1 hosts. It must agree with the
        // order in which buildOnce() adds the pages.
        for (int i = 0; i < 2; ++i) {
            DesktopButton *b = settingsButton({.kind = SettingsButtonKind::text, .icon = QString::fromUtf16(items[i].first),
                                               .label = QString::fromUtf16(items[i].second)},
                                              [tabs, pager, i] {
                                                  // A tap sets both holders of the current tab, the
                                                  // controller's index and the pager's page.
                                                  tabs->setIndex(i);
                                                  pager->setCurrentIndex(i);
                                              });
            b->setObjectName(QString::fromUtf16(items[i].second));
            // The marker shows the current tab; a focus fill on the first one read as a second marker.
            b->setFocusPolicy(Qt::NoFocus);
            // Equal stretch gives both labels half of the bar, which is what paintEvent() assumes
            // when it places the marker.
            row->addWidget(b, 1);
        }
        // A repaint for each position the pager reports lets the marker follow the finger during a
        // swipe and not jump at its end.
        connect(pager, &MobileSwipePager::positionChanged, this, [this](double) { update(); });
        _pager = pager;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // One tab is half the bar wide, and the marker covers the middle 60 % of a tab. With a bar
        // of 360 pixels and the pager halfway at 0.5, w is 180 and x is 90, so the marker starts
        // at 126 and is 108 wide. At position 1 it starts at 216.
        const double w = width() / 2.0;
        const double x = _pager ? _pager->position() * w : _tabs->index() * w;
        p.fillRect(QRectF(x + w * 0.2, height() - 3, w * 0.6, 3), MobileKitColors::of(this).primary);
    }

private:
    SettingsTabController *_tabs;
    MobileSwipePager *_pager = nullptr;
};

} // namespace

// Sets up only the outer layout. The tabs need the controller's inputs and its tab controller, so
// they wait for build().
MobileLanSettingsPage::MobileLanSettingsPage(MobileLanSettingsController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileLanSettingsPage"));
    // buildOnce() reaches this layout through layout() and adds the page frame to it, so it has to
    // exist before the first build.
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

// Makes a page with a controller of its own, without using the context or the route state.
QWidget *MobileLanSettingsPage::buildRoute(QWidget *, const RouteState &) {
    auto *controller = new MobileLanSettingsController;
    auto *page = new MobileLanSettingsPage(controller);
    // The controller is made first because the page's constructor takes it. As a child of the page
    // it is then deleted together with it.
    controller->setParent(page);
    return page;
}

// Null when the view's controller is absent or of another type; build() checks for that before it
// touches a widget.
MobileLanSettingsController *MobileLanSettingsPage::lanController() const {
    return qobject_cast<MobileLanSettingsController *>(controller());
}

// Null for an index out of range, and for any index before the first build has filled the list.
QWidget *MobileLanSettingsPage::tab(int index) const { return _tabs.value(index); }

// Finds an input by its fixed name. An unknown name gives null, and so does a known one until the
// first build has made the fields.
DesktopTextField *MobileLanSettingsPage::field(const QString &name) const {
    if (name == u"hostIp")
        return _hostIp;
    if (name == u"joinPort")
        return _joinPort;
    if (name == u"topic")
        return _topic;
    if (name == u"lanKey")
        return _lanKey;
    if (name == u"hostPort")
        return _hostPort;
    return nullptr;
}

// Asks whether the banner would show if this page were shown, so the answer does not depend on the
// page being on screen. The null check covers calls before the first build, when there is no
// banner yet. The other getters below test their cards in the same way.
QString MobileLanSettingsPage::joinStatusShown() const {
    return _joinBanner && _joinBanner->isVisibleTo(this) ? _joinStatus->text() : QString();
}
QString MobileLanSettingsPage::hostStatusShown() const {
    return _hostBanner && _hostBanner->isVisibleTo(this) ? _hostStatus->text() : QString();
}
QString MobileLanSettingsPage::hostIpShown() const { return _ipCard && _ipCard->isVisibleTo(this) ? _ipText->text() : QString(); }
QString MobileLanSettingsPage::lanKeyShown() const { return _keyCard && _keyCard->isVisibleTo(this) ? _keyText->text() : QString(); }
QString MobileLanSettingsPage::clientsTitle() const {
    return _clientsCard && _clientsCard->isVisibleTo(this) ? _clientsTitle->text() : QString();
}

// Searches the card at any depth, since a client's text sits inside a row widget while the line
// for an empty list sits directly in the card. Both carry the same object name, so an empty client
// list gives one entry, the "暂无客户端连接" text, and not an empty list.
QStringList MobileLanSettingsPage::clientLines() const {
    QStringList out;
    if (_clientsCard)
        for (MobileKitText *t : _clientsCard->findChildren<MobileKitText *>(QStringLiteral("MobileLanClientLine")))
            out << t->text();
    return out;
}

// Builds the join form and, under it, the banner with the status and the leave button. Nothing
// here depends on the connection state: build() sets the labels, enables the inputs and shows or
// hides the banner afterwards.
QWidget *MobileLanSettingsPage::joinTab() {
    MobileLanSettingsController *c = lanController();
    // The button callbacks stay with the widgets, so they check this guard: once the controller is
    // gone a click does nothing.
    QPointer<MobileLanSettingsController> guard(c);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 24);
    column->setSpacing(0);
    auto *join = new QWidget;
    auto *joinColumn = new QVBoxLayout(join);
    joinColumn->setContentsMargins(0, 0, 0, 0);
    joinColumn->setSpacing(10);
    mobileLanHeading(joinColumn, QStringLiteral("加入局域网"), QStringLiteral("输入 Host IP 加入已有局域网"));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    _hostIp = settingsBoundField(c->hostIpInput, {.label = QStringLiteral("Host IP"), .prefixIcon = QStringLiteral("server")});
    _joinPort = settingsBoundField(c->joinPortInput, {.label = QStringLiteral("端口")});
    // Only a hint to the on-screen keyboard. It does not filter what a hardware keyboard or a
    // paste puts into the field, so the text may still be something other than a number.
    _joinPort->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    _joinPort->setFixedWidth(96);
    // The address takes the remaining width beside the port, whose width is fixed.
    row->addWidget(_hostIp, 1);
    row->addWidget(_joinPort);
    joinColumn->addLayout(row);
    _topic = settingsBoundField(c->topicInput, {.label = QStringLiteral("Topic（分组标识）"), .hint = QStringLiteral("相同 Topic 的客户端属于同一组")});
    joinColumn->addWidget(_topic);
    // The hub's key, typed masked; it goes to the secret store at the join.
    _lanKey = settingsBoundField(c->lanKeyInput, {.label = QStringLiteral("局域网密钥"), .prefixIcon = QStringLiteral("key-round")});
    // Changes only what is painted; the field's text stays the typed key, so the join gets the
    // real value.
    _lanKey->edit()->setEchoMode(QLineEdit::Password);
    _lanKey->setObjectName(QStringLiteral("MobileLanKeyInput"));
    joinColumn->addWidget(_lanKey);
    // A click handler cannot await, so the join coroutine is started and left to run. Its progress
    // comes back through the controller's state and build().
    _join = settingsButton({.kind = SettingsButtonKind::filled, .icon = QStringLiteral("log-in"), .label = QStringLiteral("加入")}, [guard] {
        if (guard)
            fireAndForget(guard->joinLan());
    });
    _join->setObjectName(QStringLiteral("MobileLanJoin"));
    _join->setFixedHeight(44);
    joinColumn->addWidget(_join);
    column->addWidget(mobileLanCard(join, QStringLiteral("MobileLanJoinCard")));

    auto *banner = new QWidget;
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    bannerRow->setSpacing(8);
    bannerRow->addWidget(new MobileLanDot);
    // Empty until build() writes the controller's status text into it.
    _joinStatus = new MobileKitText(QString(), MobileTextStyle::bodyMedium, true, MobileKitText::Role::onSurface, 1);
    bannerRow->addWidget(_joinStatus, 1);
    _leave = settingsButton({.kind = SettingsButtonKind::dangerOutlined, .icon = QStringLiteral("unlink"), .label = QStringLiteral("离开")},
                            [guard] {
                                if (guard)
                                    fireAndForget(guard->leaveLan());
                            });
    _leave->setObjectName(QStringLiteral("MobileLanLeave"));
    bannerRow->addWidget(_leave);
    _joinBanner = mobileLanCard(banner, QStringLiteral("MobileLanJoinBanner"));
    column->addWidget(_joinBanner);
    // Takes up the spare height so that the cards stay at the top, also while the banner is
    // hidden.
    column->addStretch(1);
    return mobileSpaceScrollArea(content);
}

// Builds the hosting tab from top to bottom: this device's address, the form that starts the hub,
// its status with the stop button, its key and its clients. As in joinTab(), the widgets start
// without state. build() shows the last three cards only while the hub runs, and the address card
// only when an address is known.
QWidget *MobileLanSettingsPage::hostTab() {
    MobileLanSettingsController *c = lanController();
    QPointer<MobileLanSettingsController> guard(c);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 24);
    column->setSpacing(0);
    auto *ip = new QWidget;
    auto *ipRow = new QHBoxLayout(ip);
    ipRow->setContentsMargins(0, 0, 0, 0);
    ipRow->setSpacing(10);
    ipRow->addWidget(mobileAdaptiveIcon(QStringLiteral("globe"), MobileKitColors::of(nullptr).primary, 20));
    ipRow->addWidget(new MobileKitText(QStringLiteral("本机 IP"), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1));
    _ipText = new MobileKitText(QString(), MobileTextStyle::bodyMedium, true, MobileKitText::Role::primary, 1);
    _ipText->setAlignment(Qt::AlignRight);
    ipRow->addWidget(_ipText, 1);
    _ipCard = mobileLanCard(ip, QStringLiteral("MobileLanIpCard"));
    column->addWidget(_ipCard);

    auto *host = new QWidget;
    auto *hostColumn = new QVBoxLayout(host);
    hostColumn->setContentsMargins(0, 0, 0, 0);
    hostColumn->setSpacing(10);
    mobileLanHeading(hostColumn, QStringLiteral("创建局域网"), QStringLiteral("本机作为 Host，其他设备可连接"));
    _hostPort = settingsBoundField(c->hostPortInput, {.label = QStringLiteral("端口")});
    // A keyboard hint as for the join port, not a check of the text.
    _hostPort->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    hostColumn->addWidget(_hostPort);
    _create = settingsButton({.kind = SettingsButtonKind::filled, .icon = QStringLiteral("router"), .label = QStringLiteral("创建")}, [guard] {
        if (guard)
            fireAndForget(guard->createLan());
    });
    _create->setObjectName(QStringLiteral("MobileLanCreate"));
    _create->setFixedHeight(44);
    hostColumn->addWidget(_create);
    column->addWidget(mobileLanCard(host, QStringLiteral("MobileLanHostCard")));

    auto *banner = new QWidget;
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    bannerRow->setSpacing(8);
    bannerRow->addWidget(new MobileLanDot);
    _hostStatus = new MobileKitText(QString(), MobileTextStyle::bodyMedium, true, MobileKitText::Role::onSurface, 1);
    bannerRow->addWidget(_hostStatus, 1);
    _stop = settingsButton({.kind = SettingsButtonKind::dangerOutlined, .icon = QStringLiteral("circle-stop"), .label = QStringLiteral("停止")},
                           [guard] {
                               if (guard)
                                   fireAndForget(guard->stopLan());
                           });
    _stop->setObjectName(QStringLiteral("MobileLanStop"));
    bannerRow->addWidget(_stop);
    _hostBanner = mobileLanCard(banner, QStringLiteral("MobileLanHostBanner"));
    column->addWidget(_hostBanner);

    // The running hub's key, masked until revealed: the joining devices need it.
    auto *key = new QWidget;
    auto *keyColumn = new QVBoxLayout(key);
    keyColumn->setContentsMargins(0, 0, 0, 0);
    keyColumn->setSpacing(6);
    auto *keyHead = new QHBoxLayout;
    keyHead->setSpacing(8);
    keyHead->addWidget(mobileAdaptiveIcon(QStringLiteral("key-round"), MobileKitColors::of(nullptr).primary, 18));
    keyHead->addWidget(new MobileKitText(QStringLiteral("局域网密钥"), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1), 1);
    // Only toggles the controller's flag. The masking, the icon and the tooltip all follow from
    // that flag in build(), so the key text is not changed here.
    _reveal = settingsIconButton(QStringLiteral("eye"), QStringLiteral("显示密钥"), [guard] {
        if (guard)
            guard->toggleHostLanKey();
    });
    _reveal->setObjectName(QStringLiteral("MobileLanKeyReveal"));
    _copy = settingsIconButton(QStringLiteral("copy"), QStringLiteral("复制"), [guard] {
        if (guard)
            guard->copyHostLanKey();
    });
    _copy->setObjectName(QStringLiteral("MobileLanKeyCopy"));
    keyHead->addWidget(_reveal);
    keyHead->addWidget(_copy);
    keyColumn->addLayout(keyHead);
    keyColumn->addWidget(new MobileKitText(QStringLiteral("在要加入的设备上输入此密钥"), MobileTextStyle::bodySmall, false,
                                           MobileKitText::Role::onSurfaceVariant, 2));
    // Room for up to three lines, as a long key does not fit on one line of a phone.
    _keyText = new MobileKitText(QString(), MobileTextStyle::bodyMedium, true, MobileKitText::Role::primary, 3);
    _keyText->setObjectName(QStringLiteral("MobileLanKeyText"));
    keyColumn->addWidget(_keyText);
    _keyCard = mobileLanCard(key, QStringLiteral("MobileLanKeyCard"));
    column->addWidget(_keyCard);

    auto *clients = new QWidget;
    // Kept as a member because refreshClients() fills it. The title and the caption below must
    // stay its only fixed entries and come first, as the refresh removes everything from index 2
    // on.
    _clientsColumn = new QVBoxLayout(clients);
    _clientsColumn->setContentsMargins(0, 0, 0, 0);
    _clientsColumn->setSpacing(8);
    _clientsTitle = new MobileKitText(QString(), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1);
    _clientsColumn->addWidget(_clientsTitle);
    _clientsColumn->addWidget(new MobileKitText(QStringLiteral("已连接到本局域网的设备"), MobileTextStyle::bodySmall, false,
                                                MobileKitText::Role::onSurfaceVariant, 1));
    _clientsCard = mobileLanCard(clients, QStringLiteral("MobileLanClientsCard"));
    column->addWidget(_clientsCard);
    column->addStretch(1);
    return mobileSpaceScrollArea(content);
}

// Makes the whole page once. build() calls it while _pager is still null, and only after it has
// found a tab controller, which is used here without a further check.
void MobileLanSettingsPage::buildOnce() {
    MobileLanSettingsController *c = lanController();
    _pager = new MobileSwipePager;
    // The operands are evaluated from left to right, so the join tab gets index 0 and the host tab
    // index 1, matching the buttons in MobileLanTabs.
    _tabs << joinTab() << hostTab();
    for (QWidget *t : _tabs)
        _pager->addPage(t);
    SettingsTabController *tabs = c->tabController;
    // Carries a finished swipe to the controller. With the tab controller as the receiver, the
    // connection ends when either side is deleted. The opposite direction, from the controller to
    // the pager, is in build().
    connect(_pager, &MobileSwipePager::currentChanged, tabs, [tabs](int index) { tabs->setIndex(index); });
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new MobileLanTabs(tabs, _pager));
    // The notice within the page's margins (a text's own margins move nothing it paints).
    _keyNoticeBox = new QWidget;
    auto *noticeBox = new QVBoxLayout(_keyNoticeBox);
    noticeBox->setContentsMargins(16, 8, 16, 0);
    _keyNotice = new MobileKitText(QString(), MobileTextStyle::bodySmall, false, MobileKitText::Role::error, 0);
    _keyNotice->setObjectName(QStringLiteral("MobileLanKeyStoreNotice"));
    noticeBox->addWidget(_keyNotice);
    // Hidden until a build finds a notice, so that the box and its margins take no space above the
    // tabs.
    _keyNoticeBox->hide();
    column->addWidget(_keyNoticeBox);
    // The pager takes all the height that the tab bar and the notice leave.
    column->addWidget(_pager, 1);
    _frame = mobileSpacePageFrame(this, QStringLiteral("局域网"), body);
    layout()->addWidget(_frame);
}

// Makes the client rows anew from the controller's list at each build, without comparing them with
// the old ones. The title and the caption at indexes 0 and 1 stay.
void MobileLanSettingsPage::refreshClients() {
    MobileLanSettingsController *c = lanController();
    // Plain lines, none of whose events is running: gone at once, so that a line of the last
    // list is never drawn, nor counted, beside the new ones until the event loop comes round.
    while (_clientsColumn->count() > 2) {
        // Taking an item out of the layout leaves its widget a child of the card, so the widget
        // and the item are deleted separately. With two clients the column holds 4 entries, and
        // index 2 is taken twice, as the later rows move up.
        QLayoutItem *item = _clientsColumn->takeAt(2);
        delete item->widget();
        delete item;
    }
    _clientsTitle->setText(QStringLiteral("在线客户端 (") + QString::number(c->clients.size()) + u')');
    // The placeholder takes the place of the rows, so the next refresh removes it like any row.
    if (c->clients.empty()) {
        auto *none = new MobileKitText(QStringLiteral("暂无客户端连接"), MobileTextStyle::bodySmall, false,
                                       MobileKitText::Role::onSurfaceVariant, 1);
        none->setObjectName(QStringLiteral("MobileLanClientLine"));
        _clientsColumn->addWidget(none);
        return;
    }
    for (const pilot::LanClient &client : c->clients) {
        auto *line = new QWidget;
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(mobileAdaptiveIcon(QStringLiteral("monitor"), MobileKitColors::of(this).onSurfaceVariant, 16));
        // A client without a name is shown by the first 8 characters of its id, and a shorter id
        // is shown whole. A missing or empty address becomes "...", so "laptop" without one reads
        // "laptop · ...".
        const QString name = client.name && !client.name->isEmpty() ? *client.name : client.id.left(8);
        const QString ip = client.ip && !client.ip->isEmpty() ? *client.ip : QStringLiteral("...");
        auto *text = new MobileKitText(name + QStringLiteral(" · ") + ip, MobileTextStyle::bodySmall, false,
                                       MobileKitText::Role::onSurface, 1);
        text->setObjectName(QStringLiteral("MobileLanClientLine"));
        row->addWidget(text, 1);
        // The topic comes first, because it tells which group the client belongs to. The device id
        // stands in only when there is no topic or an empty one, and with neither the row has no
        // pill.
        std::optional<QString> tag;
        if (client.topic && !client.topic->isEmpty())
            tag = client.topic;
        else if (client.deviceId)
            tag = client.deviceId;
        if (tag) {
            MobileStatusPill::Settings pill;
            pill.label = *tag;
            auto *p = new MobileStatusPill(pill);
            // Keeps a long topic or device id from taking the width of the name and the address.
            p->setMaximumWidth(120);
            row->addWidget(p);
        }
        _clientsColumn->addWidget(line);
    }
}

// Brings all widgets in line with the controller. It may run any number of times, so it must only
// set state and not add widgets, apart from the first pass and the client rows.
void MobileLanSettingsPage::build() {
    MobileLanSettingsController *c = lanController();
    // Without a tab controller nothing is built, and the page stays blank until a later build
    // finds one.
    if (!c || !c->tabController)
        return;
    if (!_pager)
        buildOnce();
    // Follows an index that was changed in the controller. The comparison leaves the pager alone
    // when both already agree, as after a swipe.
    if (_pager->currentIndex() != c->tabController->index())
        _pager->setCurrentIndex(c->tabController->index(), false);
    // Any state other than disconnected counts as busy, connecting included. The form is then
    // locked, and the banner with its leave button is up, so an attempt that is still running can
    // be left too.
    const bool idle = c->connectionState == pilot::DeviceConnectionState::disconnected;
    // The button's label changes with the state while it is disabled, so it also tells what is
    // going on.
    _join->setLabel(LanSettingsControllerBase::joinButtonLabel(c->connectionState));
    for (QWidget *w : {static_cast<QWidget *>(_hostIp), static_cast<QWidget *>(_joinPort), static_cast<QWidget *>(_topic),
                       static_cast<QWidget *>(_lanKey), static_cast<QWidget *>(_join)})
        w->setEnabled(idle);
    _lanKey->edit()->setPlaceholderText(c->lanKeyPlaceholder());
    // The text is set only when it differs. When the notice goes away the old text stays in the
    // label, but the box around it is hidden.
    if (c->keyNotice && _keyNotice->text() != *c->keyNotice)
        _keyNotice->setText(*c->keyNotice);
    _keyNoticeBox->setVisible(c->keyNotice.has_value());
    _joinStatus->setText(c->joinStatusText);
    _joinBanner->setVisible(!idle);

    // An empty address means that none is known, and the whole card goes instead of showing a
    // blank value.
    _ipCard->setVisible(!c->localIp.isEmpty());
    _ipText->setText(c->localIp);
    // The port cannot be changed under a running hub. It has to be stopped before the field and
    // the create button work again.
    _hostPort->setEnabled(!c->isHostRunning);
    _create->setLabel(c->isHostRunning ? QStringLiteral("已创建") : QStringLiteral("创建"));
    _create->setEnabled(!c->isHostRunning);
    _hostStatus->setText(c->hostStatusText);
    _hostBanner->setVisible(c->isHostRunning);
    // Needs both a running hub and a key, so there is never an empty key card.
    _keyCard->setVisible(c->isHostRunning && !c->hostLanKey.isEmpty());
    // Works on a copy, so the controller keeps the real key for copying. Until it is revealed,
    // each character except the dashes becomes a bullet: a key "ab-cd" would show as "••-••". The
    // grouping and the length stay visible.
    QString masked = c->hostLanKey;
    if (!c->hostLanKeyRevealed)
        for (QChar &ch : masked)
            if (ch != u'-')
                ch = QChar(0x2022);
    _keyText->setText(masked);
    // The icon and the tooltip name what a click will do next, not the present state.
    _reveal->setIcon(c->hostLanKeyRevealed ? QStringLiteral("eye-off") : QStringLiteral("eye"));
    _reveal->setToolTip(c->hostLanKeyRevealed ? QStringLiteral("隐藏密钥") : QStringLiteral("显示密钥"));
    _clientsCard->setVisible(c->isHostRunning);
    // Runs even while the card is hidden, so the rows are current when it is shown.
    refreshClients();
}

// Hands over the builder functions only and makes no page. It has to run before one of these paths
// is opened.
void installMobileLanAndDeviceRoutes() {
    Routes::setBuilder(QStringLiteral("/mobile/lan"), &MobileLanSettingsPage::buildRoute);
    Routes::setBuilder(QStringLiteral("/mobile/devices"), &MobileDeviceListPage::buildRoute);
    Routes::setBuilder(QStringLiteral("/mobile/devices/file-explorer"), &MobileRemoteFileExplorerPage::buildRoute);
}

} // namespace zorv
