/*
 * Draws the side drawer and holds the account data its user card shows. The first show event
 * starts a single fetch, which fills the session user, then the server profile, and calls
 * updateView after each step. ZorvDrawerView::build() reads those fields through the controller
 * and recreates the logo, the shortcuts and the card from nothing, so it can run as often as
 * needed. Taps on the shortcuts and the card go through runAfterClose, which closes the drawer
 * first and acts on the parent widget after a delay.
 */
#include "parts/nav/zorv_drawer.h"
#include "moc_zorv_drawer.cpp"
#include "kit/theme/text_scale.h"

#include "core/config/config_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "features/account/service/user_service.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_divider.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/network_avatar.h"
#include "kit/slots/shell_view_slots.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorvline_client/client.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

ZorvDrawerController::ZorvDrawerController(QObject *parent) : ui::MvcContextController(parent) {
    // The default does nothing when no page wrapper encloses the widget. As a public function
    // object it can be replaced or emptied; runAfterClose tests it before the call.
    closeDrawer = [](QWidget *context) {
        if (DesktopPageWrapper *wrapper = DesktopPageWrapper::of(context))
            wrapper->closeDrawer();
    };
}

QString ZorvDrawerController::assetServerBase() {
    // userIcon() appends "user_" straight to this value, so a configured address has to end with
    // its own slash. A missing setting reads as an empty string.
    return configService().readConfig<QString>(kAssetServerBaseKey, QString()).value_or(QString());
}

std::shared_ptr<SessionManager> ZorvDrawerController::getSessionManager() const {
    return userCacheService().getCurrentSessionManager();
}

QString ZorvDrawerController::userName() const {
    // The server's nickname wins, but only when it is present and not empty; otherwise the
    // session's user name is used, and with neither the result is empty.
    if (serverUserInfo && serverUserInfo->nickname && !serverUserInfo->nickname->isEmpty())
        return *serverUserInfo->nickname;
    if (sessionUserInfo)
        return sessionUserInfo->userName;
    return {};
}

QString ZorvDrawerController::userIcon() const {
    // The session user is required even when a server profile is there, because the avatar path
    // contains the session user's id.
    if (!sessionUserInfo)
        return {};
    // For id 7 and avatar "a.png" the result is the base address followed by
    // "user_7/avatar/a.png". Without a server avatar the session's own image address is used as it
    // stands.
    if (serverUserInfo && serverUserInfo->avatar && !serverUserInfo->avatar->isEmpty())
        return assetServerBase() + QStringLiteral("user_") + QString::number(sessionUserInfo->id) + QStringLiteral("/avatar/") +
               *serverUserInfo->avatar;
    return sessionUserInfo->imageUrl.value_or(QString());
}

void ZorvDrawerController::fetchOnce() {
    if (_fetchStarted)
        return;
    // Set before the fetch starts, so a second showing during the fetch cannot start another.
    // Nothing resets it, so a failed fetch is not repeated by showing the drawer again.
    _fetchStarted = true;
    fireAndForget(fetchUserInfo());
}

QCoro::Task<> ZorvDrawerController::fetchUserInfo() {
    // The controller may be destroyed while the request is suspended. After the co_await, members
    // may only be touched once this pointer has been tested.
    QPointer<ZorvDrawerController> self(this);
    try {
        const std::shared_ptr<SessionManager> manager = getSessionManager();
        // With no session manager the user becomes nullopt, which isSignedIn() reports as signed
        // out. This happens before the network request so that the card can show the session's
        // name without waiting for the server.
        sessionUserInfo = manager ? manager->signedInUser() : std::nullopt;
        updateView();
        // The local shared pointer keeps the client alive across the suspension below.
        const std::shared_ptr<Client> client = userCacheService().getCurrentClient();
        if (client) {
            std::optional<ZorvUserInfo> info = co_await client->zorvUser.getUserInfo();
            if (self) {
                // An empty answer is stored too; userName() and userIcon() then fall back to the
                // session's values.
                serverUserInfo = info;
                updateView();
            }
        }
    } catch (...) {
        // Silent: the card keeps what the session gave it.
    }
    // Reached after success, after an exception and when there is no client, so fetchDone() means
    // that the attempt has ended, not that a profile arrived.
    if (self)
        _fetchDone = true;
}

ZorvlineLogo::ZorvlineLogo(QWidget *parent) : QWidget(parent), _image(kAsset) {
    setObjectName(QStringLiteral("ZorvlineLogo"));
    // A theme change needs only a repaint: paintEvent reads the colours anew and imageFor checks
    // whether its tinted copy still fits.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize ZorvlineLogo::sizeHint() const { return QSize(1025, 160); }

// Keeps the 1025 by 160 proportion and rounds up so that the height is not cut short: a width of
// 216 gives 33.7, hence 34.
int ZorvlineLogo::heightForWidth(int width) const { return int(std::ceil(width * 160.0 / 1025.0)); }

QImage ZorvlineLogo::imageFor(const QColor &background, const QColor &text) const {
    // The wordmark's own colour is a near-black: on a light background it stays.
    if (_image.isNull() || background.lightnessF() >= 0.5)
        return _image;
    // The copy is keyed by the text colour alone, since the background only decides whether to
    // tint at all. The null test covers the first call, when _tintedWith is still 0 and could
    // equal no real choice of colour.
    if (!_tinted.isNull() && _tintedWith == text.rgb())
        return _tinted;
    // ARGB32 stores colours not multiplied by alpha and one QRgb per pixel, which the direct row
    // access below relies on.
    QImage out = _image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Example: (30, 30, 30) has saturation 0 and value 0.12 and is recoloured; (200, 30,
            // 30) has saturation 0.85 and stays; white has value 1 and stays.
            const QColor c = QColor::fromRgba(row[x]);
            // Grey and dark: the lettering (not the coloured mark nor the white letter in it).
            if (qAlpha(row[x]) > 0 && c.hsvSaturationF() < 0.5 && c.valueF() < 0.5)
                row[x] = qRgba(text.red(), text.green(), text.blue(), qAlpha(row[x]));
        }
    }
    _tinted = out;
    _tintedWith = text.rgb();
    return _tinted;
}

void ZorvlineLogo::paintEvent(QPaintEvent *) {
    if (_image.isNull())
        return;
    const DesktopTheme &theme = currentDesktopTheme();
    // The background passed here is the colour ZorvDrawerView::paintEvent fills the drawer with,
    // so the light or dark decision matches what lies behind the logo.
    const QImage image = imageFor(DesktopLayoutTokens::neutralSurfaceRaisedColor(theme), DesktopLayoutTokens::textColor(theme));
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled down to fit, never up.
    QSizeF s = QSizeF(1025, 160).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // scaled() also enlarges, so a widget wider and taller than the banner is capped here at the
    // nominal size.
    if (s.width() > 1025)
        s = QSizeF(1025, 160);
    // Left-aligned, and centred vertically in whatever height remains.
    p.drawImage(QRectF(QPointF(0, (height() - s.height()) / 2), s), image);
}

namespace {
// The user card: a soft rounded surface that takes a tap.
class DrawerUserCard : public QWidget {
public:
    std::function<void()> onTap;
    DrawerUserCard() {
        setObjectName(QStringLiteral("DrawerUserCard"));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the card when the pointer enters or leaves; paintEvent picks the fill
        // by underMouse() and would otherwise show an old state.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &c = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the 1 px outline on pixel centres, so it stays crisp and is
        // not cut off at the widget's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(shape, underMouse() ? DesktopLayoutTokens::neutralSurfaceHoverColor(c) : DesktopLayoutTokens::neutralSurfaceSoftColor(c));
        p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(c), 1));
        p.drawPath(shape);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // The tap counts on release and only inside the card, so dragging off before letting go
        // cancels it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap)
            onTap();
    }
};

// Font and colours are read from the theme once, when the label is made; build() renews them by
// making new labels.
QLabel *drawerText(const QString &text, bool strong) {
    auto *label = new QLabel;
    const DesktopTheme &c = currentDesktopTheme();
    QFont f = label->font();
    f.setPixelSize(scaledTextPixels(strong ? 14 : 12));
    f.setWeight(strong ? QFont::Bold : QFont::Normal);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, strong ? DesktopLayoutTokens::neutralTextColor(c) : DesktopLayoutTokens::neutralMutedColor(c));
    label->setPalette(pal);
    // The text is cut to 170 px with the label's own font; the tooltip keeps it whole.
    label->setText(QFontMetrics(f).elidedText(text, Qt::ElideRight, 170));
    label->setToolTip(text);
    return label;
}
} // namespace

ZorvDrawerView::ZorvDrawerView(ZorvDrawerController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ZorvDrawerView"));
    setFixedWidth(kWidth);
    setAutoFillBackground(false);
}

// The static cast holds because the constructor accepts only a ZorvDrawerController.
ZorvDrawerController *ZorvDrawerView::drawerController() const { return static_cast<ZorvDrawerController *>(controller()); }

QString ZorvDrawerView::cardTitle() const {
    // A missing controller is treated like a signed-out user. The same test in cardSubtitle()
    // guards its access to sessionUserInfo.
    ZorvDrawerController *c = drawerController();
    return c && c->isSignedIn() ? c->userName() : QStringLiteral("未登录");
}

QString ZorvDrawerView::cardSubtitle() const {
    ZorvDrawerController *c = drawerController();
    return c && c->isSignedIn() ? c->sessionUserInfo->email : QStringLiteral("请先登录");
}

void ZorvDrawerView::runAfterClose(std::function<void(QWidget *context)> action) {
    ZorvDrawerController *c = drawerController();
    // The action gets the parent rather than the drawer where there is one, so it does not depend
    // on the drawer surviving its own closing.
    QPointer<QWidget> context = parentWidget() ? parentWidget() : this;
    if (c && c->closeDrawer)
        c->closeDrawer(this);
    // The context is also the timer's receiver: if it is destroyed during the delay, the action is
    // dropped.
    QTimer::singleShot(ZorvDrawerController::kActionDelayMs, context.data(), [context, action] {
        if (context)
            action(context);
    });
}

void ZorvDrawerView::showEvent(QShowEvent *event) {
    ui::MvcView::showEvent(event);
    // The profile is fetched when the drawer is first shown, not when the page is built.
    if (ZorvDrawerController *c = drawerController())
        c->fetchOnce();
}

void ZorvDrawerView::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.fillRect(rect(), DesktopLayoutTokens::neutralSurfaceRaisedColor(c));
    p.fillRect(QRectF(width() - 1, 0, 1, height()), DesktopLayoutTokens::neutralLineColor(c));
}

void ZorvDrawerView::build() {
    // Deleting the old root also deletes its buttons and card, so _items has to be emptied with
    // it. On the first build the pointer is null and the delete does nothing.
    delete _built;
    _items.clear();
    ZorvDrawerController *controller = drawerController();
    auto *root = new QWidget(this);
    _built = root;
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);

    auto *header = new QWidget;
    auto *hl = new QVBoxLayout(header);
    hl->setContentsMargins(16, 0, 16, 0);
    auto *logoBox = new QWidget;
    auto *ll = new QVBoxLayout(logoBox);
    ll->setContentsMargins(16, 8, 16, 16);
    auto *logo = new ZorvlineLogo;
    // The 64 px are the side margins of header and logo box, 16 each on both sides: 280 - 64 = 216
    // wide, so 34 high.
    logo->setFixedHeight(logo->heightForWidth(kWidth - 64));
    ll->addWidget(logo);
    hl->addWidget(logoBox);
    hl->addWidget(new DesktopDivider);
    column->addWidget(header);

    auto *group = new QWidget;
    auto *gl = new QVBoxLayout(group);
    gl->setContentsMargins(12, 12, 12, 0);
    gl->setSpacing(2);
    QPointer<ZorvDrawerView> self(this);
    const struct {
        const char *label, *icon, *key;
    } items[] = {{"笔记", "file-text", "note"}, {"任务", "list-checks", "task"}, {"文档", "folder", "doc"}, {"标签", "tag", "tag"}};
    for (const auto &item : items) {
        DesktopButton::Settings s;
        s.icon = QString::fromLatin1(item.icon);
        s.label = QString::fromUtf8(item.label);
        s.iconSize = 18;
        s.iconGap = 10;
        s.style = [](const DesktopTheme &c) {
            // 256 px wide: the drawer's 280 less the group's margins of 12 on each side.
            DesktopButtonStyle st = DesktopLayoutTokens::popupMenuItemStyle(c, kWidth - 24, false, 38);
            st.textStyle.size = 14;
            return st;
        };
        const QString key = QString::fromLatin1(item.key);
        // The deferred action captures only the key, not the view, so it still works if the drawer
        // is gone by then. A new entry needs its own branch below, as an unknown key opens the tag
        // page.
        s.onPressed = [self, key] {
            if (!self)
                return;
            self->runAfterClose([key](QWidget *context) {
                if (key == u"note")
                    NavigationHelper::navigateToNote(context);
                else if (key == u"task")
                    NavigationHelper::navigateToTask(context);
                else if (key == u"doc")
                    NavigationHelper::navigateToDoc(context);
                else
                    ShellViewSlots::open(ShellViewSlots::tagManagePageShow, "TagManagePageDesktop", context);
            });
        };
        auto *button = new DesktopButton(s);
        button->setObjectName(QStringLiteral("drawer-item-") + key);
        _items.append(button);
        gl->addWidget(button);
    }
    column->addWidget(group);
    column->addStretch(1);

    auto *cardBox = new QWidget;
    auto *cl = new QVBoxLayout(cardBox);
    cl->setContentsMargins(16, 0, 16, 0);
    auto *card = new DrawerUserCard;
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    // Taken once per build and captured by the tap handler, so a tap does what the card displays:
    // profile when it shows a user, login otherwise.
    const bool signedIn = controller && controller->isSignedIn();
    // The image when there is one (the placeholder while loading or when it fails).
    NetworkAvatar *avatar = new NetworkAvatar(signedIn && controller->hasAvatar() ? controller->userIcon() : QString(), 36, 40, 20);
    avatar->setObjectName(QStringLiteral("DrawerAvatar"));
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = drawerText(cardTitle(), true);
    title->setObjectName(QStringLiteral("DrawerCardTitle"));
    QLabel *subtitle = drawerText(cardSubtitle(), false);
    subtitle->setObjectName(QStringLiteral("DrawerCardSubtitle"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    card->onTap = [self, signedIn] {
        if (!self)
            return;
        self->runAfterClose([signedIn](QWidget *context) {
            if (signedIn)
                ShellViewSlots::open(ShellViewSlots::userInfoDialogShow, "UserInfoDialog", context);
            else
                [[maybe_unused]] auto pushed = Routes::of(context).push(QStringLiteral("/login"));
        });
    };
    _card = card;
    cl->addWidget(card);
    column->addWidget(cardBox);

    // A widget can hold only one layout, so the outer one is made on the first build and reused by
    // later ones.
    auto *outer = qobject_cast<QVBoxLayout *>(layout());
    if (!outer) {
        outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
    }
    outer->addWidget(root);
}

} // namespace zorv
