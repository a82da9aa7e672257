/*
 * Builds a fixed verification form and registers it as a screenshot component. Registration only
 * stores the builder; the widgets come into being when it is called with a context, from which
 * Look takes the colours. The form is one column filled from top to bottom, so the order of the
 * calls on the layout is the order on the screen. No signal is connected and the sample text is
 * constant, so the builder's result depends on the context alone.
 */
#include "debug/screenshot/screenshot_verify_page.h"

#include "debug/screenshot/screenshot_mock_kit.h"
#include "debug/screenshot/screenshot_redesign_auth.h"
#include "core/screenshot/screenshot_registry.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace zorv::mock {
namespace {


QWidget *verifyPageBuild(QWidget *context) {
    const Look look = Look::of(context);
    BoxStyle s;
    s.fill = look.surface();
    s.radius(12);
    auto *card = box(s);
    card->setObjectName(QStringLiteral("VerifyPageDesktop"));
    auto *l = card->column({40, 40, 40, 40}, 0);
    l->addWidget(iconTile(QStringLiteral("shield-check"), 48, look.primary(), 80,
                          look.role(&ColorScheme::primaryContainer), 16),
                 0, Qt::AlignLeft);
    l->addSpacing(24);
    l->addWidget(text(QStringLiteral("验证账号"), 32, look.onSurface(), QFont::Bold));
    l->addSpacing(8);
    TextStyle subtitle;
    subtitle.pixelSize = 16;
    subtitle.color = look.onSurface(0.6);
    subtitle.maxLines = -1;
    l->addWidget(new Text(QStringLiteral("请输入邮箱中收到的验证码以完成验证"), subtitle));
    l->addSpacing(32);
    l->addWidget(text(QStringLiteral("验证码"), 14, look.onSurface(), QFont::DemiBold));
    l->addSpacing(8);
    // The helper hands back a plain QWidget, so the code that fills in the sample has to find out
    // whether it is a line edit. If it is not, the field is still added, just without the sample
    // code and the fixed height.
    QWidget *field = RedesignedAuthParts::_textField(look, QStringLiteral("请输入邮箱中收到的验证码"),
                                                     QStringLiteral("key-round"), 12, true, false);
    if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        // Only a hint to input methods such as on-screen keyboards; it does not validate or filter
        // the text.
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        edit->setText(QStringLiteral("482916"));
        edit->setFixedHeight(52);
    }
    l->addWidget(field);
    l->addSpacing(28);

    auto *verify = new QPushButton(QStringLiteral("验证账号"));
    verify->setObjectName(QStringLiteral("VerifyButton"));
    verify->setFixedHeight(52);
    verify->setCursor(Qt::PointingHandCursor);
    // The colours are written into the style sheet as #AARRGGBB text, which keeps their alpha.
    // They are fixed at build time: another theme needs a newly built form.
    verify->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; "
                                         "font-size: 18px; font-weight: bold; }")
                              .arg(look.primary().name(QColor::HexArgb), look.onPrimary().name(QColor::HexArgb)));
    l->addWidget(verify);
    l->addSpacing(12);
    auto *resend = new QPushButton(QStringLiteral("没有收到验证码？重新发送"));
    resend->setObjectName(QStringLiteral("ResendButton"));
    resend->setFlat(true);
    resend->setCursor(Qt::PointingHandCursor);
    resend->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; "
                                         "font-size: 14px; padding: 8px 12px; }")
                              .arg(look.primary().name(QColor::HexArgb)));
    l->addWidget(resend, 0, Qt::AlignHCenter);
    stretch(l);
    return card;
}

} // namespace
} // namespace zorv::mock

namespace zorv {

void ScreenshotVerifyPage::registerComponent() {
    ScreenshotRegistry::registerComponent(QStringLiteral("verify_page_desktop"),
                                          {QStringLiteral("桌面端验证码页面 - 验证账号表单"), 500, 650, _buildVerifyPage});
}

QWidget *ScreenshotVerifyPage::_buildVerifyPage(QWidget *context) { return mock::verifyPageBuild(context); }

} // namespace zorv
