#include "debug/screenshot/screenshot_redesign_auth.h"

#include "features/account/service/user_service.h"
#include "debug/screenshot/screenshot_mock_kit.h"
#include "core/screenshot/screenshot_registry.h"
#include "kit/icons/lucide_icon.h"

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

namespace zorv::mock {

namespace {

// The digit two of the step badge, drawn as text in the 14-px box of an icon.
QWidget *redesignDigitIcon(const QColor &colour) {
    TextStyle t;
    t.pixelSize = 12;
    t.weight = QFont::Bold;
    t.color = colour;
    t.alignment = Qt::AlignCenter;
    auto *digit = new Text(QStringLiteral("2"), t);
    digit->setFixedSize(14, 14);
    return digit;
}

QWidget *redesignHintBox(const Look &look, const QString &iconName, const QString &content) {
    const QColor container = look.role(&ColorScheme::primaryContainer);
    BoxStyle s;
    // The container colour is a soft tint already; its outline is the same tint, stronger.
    s.fill = container;
    s.border = withAlpha(container, std::min(1.0, double(container.alphaF()) * 3));
    s.radius(10);
    auto *hint = box(s);
    hint->setObjectName(QStringLiteral("HintBox"));
    auto *l = hint->row({12, 10, 12, 10}, 8);
    if (!iconName.isEmpty())
        l->addWidget(icon(iconName, 16, look.primary()), 0, Qt::AlignTop);
    TextStyle t;
    t.pixelSize = 12;
    t.maxLines = -1;
    t.lineHeight = 1.5;
    t.color = iconName.isEmpty() ? look.primary() : look.onSurface(0.8);
    l->addWidget(new Text(content, t), 1);
    return hint;
}

QWidget *redesignConsentBox(const Look &look) {
    BoxStyle s;
    s.fill = look.role(&ColorScheme::surfaceVariant);
    s.radius(10);
    auto *consent = box(s);
    consent->setObjectName(QStringLiteral("ConsentBox"));
    auto *l = consent->row({12, 10, 12, 10}, 8);
    l->addWidget(icon(QStringLiteral("circle-check"), 18, look.primary()), 0, Qt::AlignTop);
    const QString primary = look.primary().name();
    const QString doc = QStringLiteral("<span style=\"color:%1; font-weight:600;\">%2</span>");
    auto *label = new QLabel(QStringLiteral("我已阅读并同意 ") + doc.arg(primary, QStringLiteral("《隐私条款》")) +
                             QStringLiteral(" 和 ") + doc.arg(primary, QStringLiteral("《用户协议》")));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(13);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, look.onSurface(0.8));
    label->setPalette(p);
    l->addWidget(label, 1);
    return consent;
}

QWidget *redesignSmallLink(const Look &look, const QString &content, Qt::Alignment alignment, double size) {
    TextStyle t;
    t.pixelSize = size;
    t.weight = QFont::Medium;
    t.color = look.primary();
    t.alignment = alignment | Qt::AlignVCenter;
    return new Text(content, t);
}

void registerRedesign(const char *name, const char *description, double height, QWidget *(*build)(const Look &)) {
    ScreenshotRegistry::registerComponent(QString::fromUtf8(name),
                                          {QString::fromUtf8(description), 480, height, [build](QWidget *context) {
                                               // The page takes its theme from where it is placed.
                                               return build(Look::of(context));
                                           }});
}

using P = RedesignedAuthParts;

QWidget *redesignedLoginPage(const Look &look) {
    BoxStyle chipStyle;
    chipStyle.fill = look.role(&ColorScheme::secondaryContainer, 0.4);
    chipStyle.radius(8);
    auto *chip = box(chipStyle);
    chip->setObjectName(QStringLiteral("ServerChip"));
    auto *c = chip->row({8, 3, 8, 3}, 4);
    const QColor ink = look.role(&ColorScheme::onSecondaryContainer);
    c->addWidget(icon(QStringLiteral("server"), 14, ink));
    c->addWidget(text(QStringLiteral("官方服务器"), 12, ink, QFont::Medium));
    return P::_PageCard(
        look, QStringLiteral("登录 ZorvLine"), QStringLiteral("欢迎回来，请输入您的账户信息"), QStringLiteral("log-in"),
        std::nullopt,
        {P::_StatusBadge(look, QStringLiteral("安全连接"), kGreen, QStringLiteral("shield")),
         P::_StatusBadge(look, QStringLiteral("v2.4.1"), kBlue), chip},
        QList<QWidget *>{P::_MetaRow(look, QStringLiteral("globe"), P::accountServerHost()),
                         P::_MetaRow(look, QStringLiteral("shield-check"), QStringLiteral("端到端加密"))},
        {P::_buildInput(look, QStringLiteral("邮箱地址"), QStringLiteral("请输入您的邮箱地址"), QStringLiteral("mail")),
         P::_buildInput(look, QStringLiteral("密码"), QStringLiteral("请输入密码"), QStringLiteral("lock"), false, true),
         redesignSmallLink(look, QStringLiteral("忘记密码？"), Qt::AlignRight, 12),
         P::_buildButton(look, QStringLiteral("登  录")),
         P::_buildFooterLink(look, QStringLiteral("立即注册"), QStringLiteral("还没有账号？"))});
}

QWidget *redesignedVerifyPage(const Look &look) {
    return P::_PageCard(
        look, QStringLiteral("验证账号"), QStringLiteral("请输入邮箱中收到的验证码"), QStringLiteral("shield-check"),
        withAlpha(kBlue, 0.15),
        {P::_StatusBadge(look, QStringLiteral("已发送"), kGreen, QStringLiteral("circle-check")),
         P::_StatusBadge(look, QStringLiteral("有效期 10 分钟"), kOrange, QStringLiteral("timer"))},
        QList<QWidget *>{P::_MetaRow(look, QStringLiteral("mail"), QStringLiteral("已发送至 d***@example.com"))},
        {P::_buildInput(look, QStringLiteral("验证码"), QStringLiteral("请输入 6 位验证码"), QStringLiteral("key-round"), true),
         P::_buildButton(look, QStringLiteral("验证账号")),
         redesignSmallLink(look, QStringLiteral("没有收到验证码？重新发送 (58s)"), Qt::AlignHCenter, 13)});
}

QWidget *redesignedForgotPassPage(const Look &look) {
    return P::_PageCard(
        look, QStringLiteral("忘记密码"), QStringLiteral("请输入您的邮箱地址以接收重置链接"), QStringLiteral("rotate-ccw-key"),
        withAlpha(kOrange, 0.15),
        {P::_StatusBadge(look, QStringLiteral("密码重置"), kOrange, QStringLiteral("rotate-ccw")),
         P::_StatusBadge(look, QStringLiteral("安全验证"), kBlue, QStringLiteral("shield"))},
        std::nullopt,
        {P::_buildInput(look, QStringLiteral("邮箱地址"), QStringLiteral("请输入您注册时使用的邮箱"), QStringLiteral("mail")),
         P::_buildButton(look, QStringLiteral("发送重置链接")),
         P::_buildFooterLink(look, QStringLiteral("返回登录"), QStringLiteral("想起密码了？"))});
}

QWidget *redesignedResetPassPage(const Look &look) {
    return P::_PageCard(
        look, QStringLiteral("重置密码"), QStringLiteral("请输入验证码并设置新密码"), QStringLiteral("rotate-ccw-key"),
        withAlpha(kRed, 0.15),
        {P::_StatusBadge(look, QStringLiteral("步骤 2/2"), kBlue, QStringLiteral("#digit-two")),
         P::_StatusBadge(look, QStringLiteral("密码强度要求"), kOrange, QStringLiteral("info"))},
        std::nullopt,
        {P::_buildInput(look, QStringLiteral("验证码"), QStringLiteral("请输入邮箱中收到的验证码"), QStringLiteral("key-round"),
                        true),
         P::_buildInput(look, QStringLiteral("新密码"), QStringLiteral("请输入新的账户密码（至少 8 位）"), QStringLiteral("lock"),
                        false, true),
         redesignHintBox(look, QStringLiteral("list-checks"),
                         QStringLiteral("密码强度：中  |  至少 8 个字符，包含字母、数字和符号")),
         P::_buildButton(look, QStringLiteral("确认重置")),
         P::_buildFooterLink(look, QStringLiteral("返回登录"), QStringLiteral("想起密码了？"))});
}

QWidget *redesignedSignPage(const Look &look) {
    return P::_PageCard(
        look, QStringLiteral("创建账户"), QStringLiteral("加入 ZorvLine，开始高效管理任务"), QStringLiteral("user-plus"),
        withAlpha(kGreen, 0.15), {P::_StatusBadge(look, QStringLiteral("免费注册"), kGreen, QStringLiteral("medal"))},
        std::nullopt,
        {P::_buildInput(look, QStringLiteral("邮箱地址"), QStringLiteral("请输入您的邮箱地址"), QStringLiteral("mail")),
         P::_buildInput(look, QStringLiteral("密码"), QStringLiteral("请设置密码（至少 8 位）"), QStringLiteral("lock"), false,
                        true),
         redesignHintBox(look, QString(), QStringLiteral("密码应至少包含 8 个字符，建议使用字母、数字和符号的组合")),
         redesignConsentBox(look), P::_buildButton(look, QStringLiteral("创建账户")),
         P::_buildFooterLink(look, QStringLiteral("立即登录"), QStringLiteral("已有账户？"))});
}

} // namespace


QString RedesignedAuthParts::accountServerHost() {
    const QString host = QUrl(UserServiceImpl::apiServerUrl()).host();
    return host.isEmpty() ? UserServiceImpl::apiServerUrl() : host;
}

QWidget *RedesignedAuthParts::_StatusBadge(const Look &look, const QString &label, const QColor &colour,
                                           const QString &iconName) {
    BoxStyle s;
    s.fill = withAlpha(colour, 0.15);
    s.border = withAlpha(colour, 0.3);
    s.radius(10);
    auto *badge = box(s);
    badge->setObjectName(QStringLiteral("StatusBadge"));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *l = badge->row({8, 3, 10, 3}, 4);
    if (iconName == u"#digit-two")
        l->addWidget(redesignDigitIcon(look.primary()));
    else if (!iconName.isEmpty())
        l->addWidget(icon(iconName, 14, look.primary()));
    l->addWidget(text(label, 12, look.primary(), QFont::DemiBold));
    return badge;
}

QWidget *RedesignedAuthParts::_MetaRow(const Look &look, const QString &iconName, const QString &content) {
    auto *row = box({});
    row->setObjectName(QStringLiteral("MetaRow"));
    row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *l = row->row({}, 4);
    l->addWidget(icon(iconName, 14, look.secondary()));
    l->addWidget(text(content, 12, look.secondary()));
    return row;
}

QWidget *RedesignedAuthParts::_PageCard(const Look &look, const QString &title, const QString &subtitle,
                                        const QString &headerIcon, std::optional<QColor> iconBackground,
                                        const QList<QWidget *> &badges,
                                        const std::optional<QList<QWidget *>> &metaEntries,
                                        const QList<QWidget *> &body) {
    auto *view = box({});
    view->setObjectName(QStringLiteral("RedesignPage"));
    BoxStyle cardStyle;
    cardStyle.fill = look.surface();
    cardStyle.border = look.outlineVariant();
    cardStyle.radius(16);
    auto *card = new Box(cardStyle);
    card->setObjectName(QStringLiteral("PageCard"));
    card->setMaximumWidth(480);
    auto *outer = view->row();
    outer->addWidget(card, 1, Qt::AlignLeft);
    // The card is 480 wide where there is room, narrower where there is not.
    outer->setAlignment(card, Qt::Alignment());

    auto *content = box({});
    auto *c = content->column({24, 24, 24, 24}, 16);
    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    const QColor tile = iconBackground.value_or(look.role(&ColorScheme::primaryContainer));
    header->addWidget(iconTile(headerIcon, 28, look.primary(), 56, tile, 12), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    TextStyle titleStyle;
    titleStyle.pixelSize = 22;
    titleStyle.weight = QFont::Bold;
    titleStyle.color = look.onSurface();
    titleStyle.maxLines = -1;
    titles->addWidget(new Text(title, titleStyle));
    TextStyle subtitleStyle;
    subtitleStyle.pixelSize = 12;
    subtitleStyle.color = look.secondary();
    subtitleStyle.maxLines = -1;
    titles->addWidget(new Text(subtitle, subtitleStyle));
    header->addLayout(titles, 1);
    c->addLayout(header);
    if (!badges.isEmpty()) {
        auto *row = box({});
        row->setObjectName(QStringLiteral("Badges"));
        auto *flow = new FlowLayout(row, 8, 8);
        for (QWidget *b : badges)
            flow->addWidget(b);
        c->addWidget(row);
    }
    if (metaEntries && !metaEntries->isEmpty()) {
        auto *row = box({});
        row->setObjectName(QStringLiteral("MetaEntries"));
        auto *flow = new FlowLayout(row, 16, 6);
        for (QWidget *m : *metaEntries)
            flow->addWidget(m);
        c->addWidget(row);
    }
    c->addWidget(line(look.outlineVariant()));
    for (QWidget *item : body)
        c->addWidget(item);
    stretch(c);
    card->column({1, 1, 1, 1})->addWidget(scrolling(content));
    return view;
}

QWidget *RedesignedAuthParts::_textField(const Look &look, const QString &hint, const QString &prefixIcon,
                                         double radius, bool centerText, bool obscure) {
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("MockTextField"));
    field->setPlaceholderText(hint);
    field->setAlignment(centerText ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    if (obscure)
        field->setEchoMode(QLineEdit::Password);
    QIcon glyph;
    for (const qreal ratio : {1.0, 2.0})
        glyph.addPixmap(LucideIconRenderer::pixmap({prefixIcon, 18, look.onSurfaceVariant(), std::nullopt, ratio}));
    field->addAction(glyph, QLineEdit::LeadingPosition);
    field->setFixedHeight(44);
    QFont f = field->font();
    f.setPixelSize(14);
    field->setFont(f);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid transparent; "
                                        "border-radius: %3px; padding: 0 10px; }"
                                        "QLineEdit:focus { border: 2px solid %4; }")
                             .arg(look.highest().name(QColor::HexArgb), look.onSurface().name(QColor::HexArgb))
                             .arg(radius)
                             .arg(look.primary().name(QColor::HexArgb)));
    QPalette p = field->palette();
    p.setColor(QPalette::PlaceholderText, look.onSurfaceVariant());
    field->setPalette(p);
    return field;
}

QWidget *RedesignedAuthParts::_buildInput(const Look &look, const QString &label, const QString &hint,
                                          const QString &prefixIcon, bool centerText, bool obscure) {
    auto *input = box({});
    input->setObjectName(QStringLiteral("Input"));
    auto *l = input->column({}, 8);
    l->addWidget(text(label, 14, look.onSurface(), QFont::DemiBold));
    l->addWidget(_textField(look, hint, prefixIcon, 10, centerText, obscure));
    return input;
}

QWidget *RedesignedAuthParts::_buildButton(const Look &look, const QString &label) {
    auto *holder = box({});
    BoxStyle s;
    s.fill = look.primary();
    s.radius(10);
    s.shadow = BoxShadow{look.role(&ColorScheme::shadow, 0.2), QPointF(0, 1), 3, 0};
    auto *button = new Box(s, holder);
    button->setObjectName(QStringLiteral("MockButton"));
    button->setFixedHeight(48);
    TextStyle t;
    t.pixelSize = 16;
    t.weight = QFont::Bold;
    t.color = look.onPrimary();
    t.alignment = Qt::AlignCenter;
    button->row()->addWidget(new Text(label, t));
    holder->column({0, 4, 0, 4})->addWidget(button);
    return holder;
}

QWidget *RedesignedAuthParts::_buildFooterLink(const Look &look, const QString &link, const QString &question) {
    auto *footer = box({});
    footer->setObjectName(QStringLiteral("FooterLink"));
    auto *l = footer->row({}, 2);
    stretch(l);
    l->addWidget(text(question, 13, look.secondary()));
    l->addWidget(text(link, 13, look.primary(), QFont::DemiBold));
    stretch(l);
    return footer;
}

} // namespace zorv::mock

namespace zorv {

void registerRedesignedAuthPages() {
    mock::registerRedesign("login_redesign", "登录页 - 任务详情设计风格", 780, mock::redesignedLoginPage);
    mock::registerRedesign("verify_redesign", "验证码页 - 任务详情设计风格", 720, mock::redesignedVerifyPage);
    mock::registerRedesign("forgot_pass_redesign", "忘记密码页 - 任务详情设计风格", 680, mock::redesignedForgotPassPage);
    mock::registerRedesign("reset_pass_redesign", "重置密码页 - 任务详情设计风格", 780, mock::redesignedResetPassPage);
    mock::registerRedesign("sign_redesign", "注册页 - 任务详情设计风格", 820, mock::redesignedSignPage);
}

} // namespace zorv
