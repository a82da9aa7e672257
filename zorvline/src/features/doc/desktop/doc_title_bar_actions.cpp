/*
 * Makes the search and settings buttons of a title bar and returns them both singly and as a ready
 * row with a gap between. Their actions go through slots filled elsewhere and look these up at the
 * click, so a slot may be set after the buttons are made. An update adds a dot and another tooltip
 * to the settings button.
 */
#include "features/doc/desktop/doc_title_bar_actions.h"

#include "core/hooks/app_startup_hooks.h"
#include "core/version/app_version_service.h"
#include "kit/app/sized_box.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/slots/desktop_shell_slots.h"
#include "zorvline_shared/log_util.h"

#include <QPainter>

namespace zorv {

namespace {
// The dot on the settings button while a newer version is available.
class DocSettingsBadge : public QWidget {
public:
    explicit DocSettingsBadge(QWidget *parent) : QWidget(parent) {
        setFixedSize(8, 8);
        // The dot lies over the settings button, so clicks and hovering must pass through to it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(currentDesktopTheme().error);
        p.drawEllipse(QRectF(1, 1, 6, 6));
    }
};
} // namespace

DocTitleBarActions makeDocTitleBarActions(QWidget *context, double iconSize, int gap) {
    // The buttons can outlive the context widget; the callbacks then find a null pointer and do
    // nothing.
    QPointer<QWidget> ctx(context);
    DocTitleBarActions out;
    DesktopButton::Settings search;
    search.icon = QStringLiteral("search");
    search.iconSize = iconSize;
    search.tooltip = QStringLiteral("全局搜索");
    search.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::titlebarIconButtonStyle(t); };
    search.onPressed = [ctx] {
        if (!ctx)
            return;
        if (auto &open = AppStartupHooks::instance().openGlobalSearch)
            open(ctx);
        else
            LogUtil::print(QStringLiteral("全局搜索: not available"));
    };
    out.search = new DesktopButton(search);
    out.search->setObjectName(QStringLiteral("DocGlobalSearchButton"));
    // Read once, so an update found later does not change buttons that already exist.
    const bool badge = AppVersionService::instance().hasUpdate();
    DesktopButton::Settings settings;
    settings.icon = QStringLiteral("settings");
    settings.iconSize = iconSize;
    settings.tooltip = badge ? QStringLiteral("有新版本可用") : QStringLiteral("设置");
    settings.style = search.style;
    settings.onPressed = [ctx] {
        if (!ctx)
            return;
        auto &slots = DesktopShellSlots::instance();
        if (DesktopShellSlots::check(bool(slots.showSettings), "showSettings"))
            slots.showSettings(ctx, QString());
    };
    out.settings = new DesktopButton(settings);
    out.settings->setObjectName(QStringLiteral("DocSettingsButton"));
    if (badge) {
        auto *dot = new DocSettingsBadge(out.settings);
        dot->setObjectName(QStringLiteral("DocSettingsUpdateBadge"));
        // Placed from the size hint, as the button has not been laid out yet. For a hint 30 wide
        // the 8 pixel dot starts at x 20 and leaves 2 pixels on the right.
        dot->move(out.settings->sizeHint().width() - 10, 2);
    }
    out.widgets = {out.search, SizedBox::gap(gap), out.settings};
    return out;
}

} // namespace zorv
