/*
 * Shows one space's key read-only: the controller takes fields out of the loaded space's key
 * configuration, and the view turns them into cards for the identifier, the masked secret and a QR
 * code. The route builder makes the pair, and every rebuild clears the body and fills it from the
 * controller's state, ending as "loading", "none" or "key". The lookup methods find cards by
 * object name instead of keeping pointers, so the names set while building and those searched for
 * must change together. Copy buttons go back to the controller through a guarded pointer and carry
 * the real text, not the bullets.
 */
#include "features/settings/mobile/space/key_detail/mobile_space_key_detail_page.h"
#include "moc_mobile_space_key_detail_page.cpp"

#include "core/space/space_config_service.h"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "features/note/ui/detail/dialog/share/share_qr_code.h"
#include "kit/settings/settings_controls.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_button.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

constexpr int kMobileKeyQrSide = 200;
constexpr int kMobileKeyQrMargin = 10;

// The card of the key page: radius 4, white (dark: the darkest grey) at 50 %, no elevation.
class MobileKeyInfoCard : public QWidget {
public:
    explicit MobileKeyInfoCard(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        // Decided at each paint from the surface colour's lightness, so a theme change shows at
        // the next repaint.
        const bool dark = MobileKitColors::of(this).surface.lightnessF() < 0.5;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(path, dark ? QColor(0x21, 0x21, 0x21, 128) : QColor(255, 255, 255, 128));
    }
};

// The code on its white panel (radius 8, inset 12).
class MobileKeyQrPanel : public QWidget {
public:
    explicit MobileKeyQrPanel(QImage image) : _image(std::move(image)) {
        setObjectName(QStringLiteral("MobileSpaceKeyQr"));
        // 200 + 24 = 224 pixels: the inset of 12 on both sides, which has to match the offset of
        // 12 in paintEvent.
        setFixedSize(kMobileKeyQrSide + 24, kMobileKeyQrSide + 24);
    }
    const QImage &image() const { return _image; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, Qt::white);
        // The code must keep hard module edges when it is scaled, so smoothing is off for the
        // image; the antialiasing set above still rounds the panel's corners.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // A null image leaves the white panel blank.
        if (!_image.isNull())
            p.drawImage(QRect(12, 12, kMobileKeyQrSide, kMobileKeyQrSide), _image);
    }

private:
    QImage _image;
};

} // namespace

MobileSpaceKeyDetailController::MobileSpaceKeyDetailController(std::optional<QString> id)
    : MobileSpaceLoadController(std::move(id), QStringLiteral("加载密钥详情失败: ")) {}

// Worked out anew at each call, nothing is cached. It is unset both when no space is loaded and
// when the space has no usable key configuration; build() tells the first from the second by
// testing isLoading() beforehand.
std::optional<Json> MobileSpaceKeyDetailController::getKeyConfig() const {
    return space ? mobileSpaceJsonObject(space->keyConfig) : std::nullopt;
}

std::optional<QString> MobileSpaceKeyDetailController::getSecretKey() const {
    const std::optional<Json> key = getKeyConfig();
    return key ? mobileSpaceJsonText(*key, "secretKey") : std::nullopt;
}

// An unset result does not tell why: the secret may never have been set, or the key store may have
// failed. secretUnread() separates the two.
std::optional<QString> MobileSpaceKeyDetailController::getSecret() const {
    const std::optional<Json> key = getKeyConfig();
    return key ? mobileSpaceJsonText(*key, "secret") : std::nullopt;
}

// Asks the service by the space's id and the field path "keyConfig.secret"; without a loaded space
// the answer is false.
bool MobileSpaceKeyDetailController::secretUnread() const {
    return space && SpaceConfigService::instance().secretUnread(space->uuidText(), QStringLiteral("keyConfig.secret"));
}

// The text is taken by value so that the coroutine frame owns it. Nothing is awaited here;
// co_return is what makes the function a coroutine.
QCoro::Task<> MobileSpaceKeyDetailController::copyToClipboard(QString text) {
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
    toast(QStringLiteral("已复制到剪贴板"));
    co_return;
}

MobileSpaceKeyDetailView::MobileSpaceKeyDetailView(MobileSpaceKeyDetailController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileSpaceKeyDetailView"));
    // The frame and this body are made once; build() replaces only what is inside the body's
    // layout.
    _body = new QWidget;
    auto *bodyBox = new QVBoxLayout(_body);
    bodyBox->setContentsMargins(0, 0, 0, 0);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(mobileSpacePageFrame(this, QStringLiteral("密钥详情"), _body));
}

QWidget *MobileSpaceKeyDetailView::buildRoute(QWidget *, const RouteState &state) {
    // Only a string counts as an id. A missing argument gives an invalid QVariant and a number has
    // another type, so both reach the controller as unset, while an empty string is passed on as
    // it is.
    const QVariant uuid = state.arguments.value(QStringLiteral("uuid"));
    auto *controller = new MobileSpaceKeyDetailController(
        uuid.typeId() == QMetaType::QString ? std::optional<QString>(uuid.toString()) : std::nullopt);
    auto *view = new MobileSpaceKeyDetailView(controller);
    // The controller is created without a parent; this ties its lifetime to the view.
    controller->setParent(view);
    return view;
}

MobileSpaceKeyDetailController *MobileSpaceKeyDetailView::keyController() const {
    return qobject_cast<MobileSpaceKeyDetailController *>(controller());
}

// The margin grows with the side, in whole pixels: 200 gives 10, 400 gives 20, and 30 gives 10 *
// 30 / 200 = 1. The multiplication has to come first, as 10 / 200 alone would be 0.
QImage MobileSpaceKeyDetailView::qrCodeImage(const QString &text, int side) {
    return lowCorrectionQrImage(text, side, kMobileKeyQrMargin * side / kMobileKeyQrSide);
}

// Reads the stored property and not the label's text, which has zero-width spaces in it. For a
// masked card this gives the bullets, not the secret; without the card or its text it gives a null
// string.
QString MobileSpaceKeyDetailView::shownText(const QString &label) const {
    if (auto *card = _body->findChild<QWidget *>(QStringLiteral("MobileSpaceKeyCard_") + label))
        if (auto *text = card->findChild<QLabel *>(QStringLiteral("MobileSpaceKeyText")))
            return text->property("plainText").toString();
    return QString();
}

// Null when the card is not there and also when it was built without a copy handler, as for a
// value that is not set.
QWidget *MobileSpaceKeyDetailView::copyButton(const QString &label) const {
    if (auto *card = _body->findChild<QWidget *>(QStringLiteral("MobileSpaceKeyCard_") + label))
        return card->findChild<QWidget *>(QStringLiteral("MobileSpaceKeyCopy"));
    return nullptr;
}

QWidget *MobileSpaceKeyDetailView::qrCard() const { return _body->findChild<QWidget *>(QStringLiteral("MobileSpaceKeyCard_二维码")); }

// MobileKeyQrPanel has no Q_OBJECT, so qobject_cast cannot be used. The static cast holds only as
// long as no other widget in the body takes this object name.
QImage MobileSpaceKeyDetailView::qrImage() const {
    if (auto *panel = _body->findChild<QWidget *>(QStringLiteral("MobileSpaceKeyQr")))
        return static_cast<MobileKeyQrPanel *>(panel)->image();
    return QImage();
}

// Builds one card: a row of icon, caption and optional copy button, then the text. An empty onCopy
// leaves the button out, and a null text leaves the text out.
QWidget *MobileSpaceKeyDetailView::infoCard(const QString &icon, const QString &label, const QString &text,
                                            std::function<void()> onCopy, bool masked) {
    const MobileKitColors colors = MobileKitColors::of(this);
    auto *card = new MobileKeyInfoCard;
    card->setObjectName(QStringLiteral("MobileSpaceKeyCard_") + label);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    MobileIconBox::Settings box;
    box.icon = icon;
    box.size = 40;
    box.iconSize = 24;
    box.backgroundColor = MobileKitColors::at(colors.primary, 15);
    row->addWidget(new MobileIconBox(box));
    auto *caption = new MobileKitText(label, MobileTextStyle::labelSmall, false, MobileKitText::Role::custom, 1);
    caption->setColor(MobileKitColors::at(colors.onSurface, 60));
    QFont captionFont = mobileKitFont(MobileTextStyle::labelSmall, false);
    captionFont.setPixelSize(scaledTextPixels(12));
    caption->setTextFont(captionFont);
    row->addWidget(caption, 1);
    if (onCopy) {
        DesktopButton *copy = settingsIconButton(QStringLiteral("copy"), label == u"二维码" ? QStringLiteral("复制密钥")
                                                                                          : QStringLiteral("复制"),
                                                 std::move(onCopy), 22);
        copy->setObjectName(QStringLiteral("MobileSpaceKeyCopy"));
        row->addWidget(copy);
    }
    column->addLayout(row);
    // Null and empty differ here: the QR card passes a null string and gets no label, leaving room
    // for its panel, while an empty but non-null text would still get one.
    if (!text.isNull()) {
        // One "•" per character (a surrogate pair is one character).
        const QString shown = masked ? QString(text.toUcs4().size(), QChar(0x2022)) : text;
        auto *value = new QLabel(shown);
        value->setObjectName(QStringLiteral("MobileSpaceKeyText"));
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont mono = richtext::fixedPitchFont(14);
        mono.setWeight(QFont::Medium);
        value->setFont(mono);
        QPalette pal = value->palette();
        pal.setColor(QPalette::WindowText, colors.onSurface);
        value->setPalette(pal);
        // A long unbroken key wraps anywhere: a zero-width space after each character.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Goes by code points, not by QChar, so that no break lands inside a surrogate pair. "ab"
        // becomes a, U+200B, b, U+200B.
        QString wrapped;
        for (const uint code : shown.toUcs4())
            wrapped += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1) + QChar(0x200B);
        value->setText(wrapped);
        value->setProperty("plainText", shown);
        column->addWidget(value);
    }
    return card;
}

void MobileSpaceKeyDetailView::build() {
    MobileSpaceKeyDetailController *c = keyController();
    if (!c)
        return;
    QPointer<MobileSpaceKeyDetailController> guard(c);
    const MobileKitColors colors = MobileKitColors::of(this);
    QLayout *box = _body->layout();
    // Without this each rebuild would add its content below the previous one.
    mobileSpaceClearLayout(box);
    // Must be tested before the key: until the space is loaded getKeyConfig() is unset too, and
    // the page would claim that no key is configured.
    if (c->isLoading()) {
        _state = QStringLiteral("loading");
        box->addWidget(mobileSpaceLoadingText());
        return;
    }
    if (!c->getKeyConfig()) {
        _state = QStringLiteral("none");
        auto *none = new QWidget;
        auto *column = new QVBoxLayout(none);
        column->setSpacing(16);
        column->addStretch(1);
        column->addWidget(mobileAdaptiveIcon(QStringLiteral("key-round"), MobileKitColors::at(colors.onSurface, 30), 40), 0,
                          Qt::AlignHCenter);
        auto *text = new MobileKitText(QStringLiteral("未配置密钥"), MobileTextStyle::bodyMedium, false, MobileKitText::Role::custom, 1);
        text->setColor(MobileKitColors::at(colors.onSurface, 60));
        text->setAlignment(Qt::AlignHCenter);
        text->setObjectName(QStringLiteral("MobileSpaceKeyNone"));
        column->addWidget(text);
        column->addStretch(1);
        box->addWidget(none);
        return;
    }
    _state = QStringLiteral("key");
    const std::optional<QString> keyId = c->getSecretKey();
    const std::optional<QString> secret = c->getSecret();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    // Makes a copy handler that owns its text and checks the controller at the time of the click,
    // so a late click does nothing.
    auto copier = [guard](QString text) -> std::function<void()> {
        return [guard, text] {
            if (guard)
                fireAndForget(guard->copyToClipboard(text));
        };
    };
    // A missing identifier shows the placeholder without a copy button, so the placeholder cannot
    // be copied as if it were a key.
    column->addWidget(infoCard(QStringLiteral("key-round"), QStringLiteral("密钥标识"), keyId.value_or(QStringLiteral("未设置")),
                               keyId ? copier(*keyId) : std::function<void()>(), false));
    // A secret the key store could not give is not shown as none.
    const bool unread = !secret && c->secretUnread();
    if (unread) {
        auto *notice = new MobileKitText(SpaceConfigServiceImpl::kKeyStoreProblem, MobileTextStyle::bodySmall, false,
                                         MobileKitText::Role::error, 0);
        notice->setObjectName(QStringLiteral("MobileSpaceKeyStoreNotice"));
        column->addWidget(notice);
    }
    // The "cannot be read" text is shown unmasked, as bullets would hide the message. The copy
    // button exists only with a real secret.
    column->addWidget(infoCard(QStringLiteral("lock"), QStringLiteral("密钥"),
                               secret.value_or(unread ? QStringLiteral("无法读取") : QStringLiteral("未设置")),
                               secret ? copier(*secret) : std::function<void()>(), !unread));
    // The code is drawn from the real secret, so without one there is no QR card and qrCard()
    // gives null.
    if (secret) {
        QWidget *qr = infoCard(QStringLiteral("qr-code"), QStringLiteral("二维码"), QString(), copier(*secret), false);
        auto *panel = new MobileKeyQrPanel(qrCodeImage(*secret, kMobileKeyQrSide));
        qr->layout()->addItem(new QSpacerItem(0, 8));
        // infoCard() gives each card a QVBoxLayout, which this cast relies on; QLayout's own
        // addWidget takes no alignment.
        static_cast<QVBoxLayout *>(qr->layout())->addWidget(panel, 0, Qt::AlignHCenter);
        column->addWidget(qr);
    }
    column->addStretch(1);
    box->addWidget(mobileSpaceScrollArea(content));
}

} // namespace zorv
