#include "features/account/mobile/mobile_auth_frame.h"

#include "core/route/routes.h"
#include "kit/theme/theme_service.h"
#include "features/account/ui/account_form.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

DesktopButton *mobileAuthIconButton(const QString &icon, std::function<void()> onPressed) {
    DesktopButton::Settings s;
    s.icon = icon;
    s.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
    s.onPressed = std::move(onPressed);
    return new DesktopButton(s);
}

// The switch's icon and tooltip for the stored brightness.
void mobileAuthApplyTheme(DesktopButton *button) {
    const bool dark = themeService().brightness.value_or(QString()) == u"dark";
    button->setIcon(dark ? QStringLiteral("sun") : QStringLiteral("moon"));
    button->setToolTip(dark ? QStringLiteral("切换到浅色模式") : QStringLiteral("切换到深色模式"));
}

} // namespace

QVBoxLayout *mobileAuthColumn(QWidget *owner) {
    auto *box = new QVBoxLayout(owner);
    box->setContentsMargins(24, 16, 24, 24);
    box->setSpacing(0);
    return box;
}

QWidget *mobileAuthHeader(const QString &icon, const QString &title, const QString &line) {
    auto *header = new QWidget;
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    MobileIconBox::Settings disc;
    disc.icon = icon;
    disc.size = 64;
    disc.iconSize = 32;
    column->addWidget(new MobileIconBox(disc), 0, Qt::AlignHCenter);
    auto *heading = new MobileKitText(title, MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    auto *sub = new MobileKitText(line, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 0);
    sub->setAlignment(Qt::AlignHCenter);
    column->addWidget(sub);
    return header;
}

DesktopButton *mobileAuthThemeSwitch() {
    auto *button = mobileAuthIconButton(QString(), [] {
        const bool dark = themeService().brightness.value_or(QString()) == u"dark";
        themeService().setBrightness(dark ? QStringLiteral("light") : QStringLiteral("dark"));
    });
    button->setObjectName(QStringLiteral("MobileAuthThemeSwitch"));
    mobileAuthApplyTheme(button);
    QPointer<DesktopButton> guard(button);
    const auto id = themeService().addListener([guard] {
        if (guard)
            mobileAuthApplyTheme(guard);
    });
    QObject::connect(button, &QObject::destroyed, [id] { themeService().removeListener(id); });
    return button;
}

void setMobileAuthFrame(QWidget *page, const MobileAuthFrameSettings &settings) {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("MobileAuthTitleBar"));
    bar->setFixedHeight(52);
    auto *line = new QHBoxLayout(bar);
    line->setContentsMargins(8, 0, 8, 0);
    line->setSpacing(4);
    QPointer<QWidget> self(page);
    QWidget *leading = nullptr;
    if (settings.leadingIcon.isEmpty()) {
        auto *back = mobileAuthIconButton(QStringLiteral("arrow-left"), [self] {
            if (self && Routes::of(self).canPop())
                Routes::of(self).pop();
        });
        back->setObjectName(QStringLiteral("MobileAuthBack"));
        leading = back;
    } else {
        auto *holder = new QWidget;
        holder->setFixedSize(36, 36);
        auto *box = new QHBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(mobileAdaptiveIcon(settings.leadingIcon, MobileKitColors::of(page).onSurface, 22), 0, Qt::AlignCenter);
        leading = holder;
    }
    line->addWidget(leading);
    auto *title = new MobileKitText(settings.title, MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1);
    title->setObjectName(QStringLiteral("MobileAuthTitle"));
    title->setAlignment(Qt::AlignHCenter);
    line->addWidget(title, 1);
    // The actions, or a spacer as wide as the leading place so that the title stays centred.
    auto *trailing = new QWidget;
    auto *actions = new QHBoxLayout(trailing);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(4);
    for (QWidget *a : settings.actions)
        actions->addWidget(a);
    trailing->setMinimumWidth(36);
    line->addWidget(trailing);

    auto *scroll = accountScrollArea();
    scroll->setWidget(settings.body);
    auto *frame = new QWidget;
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(scroll, 1);
    BackgroundContainer::Settings background;
    background.child = frame;
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new BackgroundContainer(background));
}

} // namespace zorv
