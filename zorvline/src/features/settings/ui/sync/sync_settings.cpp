/*
 * Lets the user set two sync intervals, one in seconds and one in minutes, with a slider each. The
 * controller reads them from the config service at the start; a slider change goes back to it,
 * where it is stored, handed to a timer hook and shown through updateView(). The view creates its
 * widgets once and afterwards only writes new values into them. The hooks are static and so shared
 * by all controllers.
 */
#include "features/settings/ui/sync/sync_settings.h"
#include "moc_sync_settings.cpp"

#include "core/config/config_service.h"
#include "features/sync/service/sync_service.h"
#include "features/sync/service/zorvkeep_service.h"
#include "features/settings/ui/settings_pages.h"
#include "kit/settings/settings_item.h"
#include "kit/settings/settings_panel.h"
#include "kit/settings/settings_value_slider.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QVBoxLayout>

#include <cmath>

namespace zorv {

// The default restarts the message timers without waiting for the result. The reference lets other
// code replace the function or clear it; with an empty one the interval is still stored but no
// timer is restarted.
std::function<void(int)> &SyncSettingsController::restartMessageTimers() {
    static std::function<void(int)> f = [](int seconds) { fireAndForget(ZorvkeepServiceImpl::restartAllMessageTimers(seconds)); };
    return f;
}

std::function<void()> &SyncSettingsController::restartSyncTimers() {
    static std::function<void()> f = [] { fireAndForget(SyncServiceImpl::restartAllSyncTimers()); };
    return f;
}

void SyncSettingsController::onInit(QWidget *, ui::MvcView *) {
    // The fallback is given twice, once for readConfig() and once for an empty result, so the
    // field ends up as 5 seconds in either case. The stored qint64 is narrowed to int.
    realTimeInterval = int(configService().readConfig<qint64>(kRealTimeIntervalKey, 5).value_or(5));
    scheduledInterval = int(configService().readConfig<qint64>(kScheduledIntervalKey, 10).value_or(10));
}

// Carries both intervals over from a previous controller of the same type, so the new one goes on
// with the same values. Another type, null or this controller itself is ignored.
void SyncSettingsController::onReplace(QWidget *, ui::MvcController *previous) {
    if (auto *old = qobject_cast<SyncSettingsController *>(previous); old && old != this) {
        realTimeInterval = old->realTimeInterval;
        scheduledInterval = old->scheduledInterval;
    }
}

// Runs for each change the slider reports, so a drag can store the value and restart the timers
// several times.
void SyncSettingsController::updateRealTimeInterval(int seconds) {
    realTimeInterval = seconds;
    configService().writeConfig<qint64>(kRealTimeIntervalKey, seconds);
    if (restartMessageTimers())
        restartMessageTimers()(seconds);
    updateView();
}

void SyncSettingsController::updateScheduledInterval(int minutes) {
    scheduledInterval = minutes;
    // The value is stored before the restart because this hook, unlike the one for messages, takes
    // no argument: the new minutes are already in the config when it runs.
    configService().writeConfig<qint64>(kScheduledIntervalKey, minutes);
    if (restartSyncTimers())
        restartSyncTimers()();
    updateView();
}

SyncSettingsView::SyncSettingsView(SyncSettingsController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("SyncSettingsView"));
}

void SyncSettingsView::build() {
    auto *c = static_cast<SyncSettingsController *>(controller());
    if (!c)
        return;
    // While a thumb is dragged the slider only takes the new value, so the drag goes on.
    if (_realTime) {
        // Testing _realTime alone is enough, as both sliders are created in the same pass. The
        // value appears in two places, the label beside the slider and the slider's own label, and
        // both have to be updated.
        _realTime->valueLabel()->setText(QString::number(c->realTimeInterval) + QStringLiteral(" 秒"));
        _realTime->slider()->setLabel(QString::number(c->realTimeInterval) + QStringLiteral(" 秒"));
        _realTime->slider()->setValue(c->realTimeInterval);
        _scheduled->valueLabel()->setText(QString::number(c->scheduledInterval) + QStringLiteral(" 分钟"));
        _scheduled->slider()->setLabel(QString::number(c->scheduledInterval) + QStringLiteral(" 分钟"));
        _scheduled->slider()->setValue(c->scheduledInterval);
        return;
    }
    QPointer<SyncSettingsController> guard(c);
    // Makes one slider with the shared range and divisions; only the value, the unit and the
    // handler differ. `apply` is captured by value because onChanged outlives this call.
    auto slider = [&](int value, const QString &unit, std::function<void(int)> apply) {
        SettingsSlider::Settings s;
        s.value = value;
        s.min = SyncSettingsController::kMin;
        s.max = SyncSettingsController::kMax;
        s.divisions = SyncSettingsController::kDivisions;
        s.label = QString::number(value) + unit;
        // The slider reports a double, and the fraction is cut off, not rounded: 7.9 is applied as
        // 7.
        s.onChanged = [apply](double v) { apply(int(std::trunc(v))); };
        return new SettingsValueSlider(QString::number(value) + unit, s);
    };
    _realTime = slider(c->realTimeInterval, QStringLiteral(" 秒"), [guard](int v) {
        if (guard)
            guard->updateRealTimeInterval(v);
    });
    _realTime->setObjectName(QStringLiteral("SyncRealTimeSlider"));
    _scheduled = slider(c->scheduledInterval, QStringLiteral(" 分钟"), [guard](int v) {
        if (guard)
            guard->updateScheduledInterval(v);
    });
    _scheduled->setObjectName(QStringLiteral("SyncScheduledSlider"));
    SettingsItem::Settings first;
    first.icon = QStringLiteral("refresh-cw");
    first.title = QStringLiteral("实时同步间隔");
    first.description = QStringLiteral("设置实时同步的触发间隔。间隔越短，数据越及时，但后台工作更频繁。");
    first.trailing = _realTime;
    first.trailingMaxWidth = 300;
    // The accent is a function of the theme, not a fixed colour, so it can be worked out for
    // whichever theme is passed in.
    first.accentColor = [](const DesktopTheme &t) { return DesktopLayoutTokens::blueColor(t); };
    SettingsItem::Settings second;
    second.icon = QStringLiteral("clock");
    second.title = QStringLiteral("定时同步间隔");
    second.description = QStringLiteral("设置定时同步的时间间隔，适合在不打断操作的情况下保持数据更新。");
    second.trailing = _scheduled;
    second.trailingMaxWidth = 300;
    second.accentColor = [](const DesktopTheme &t) { return DesktopLayoutTokens::violetColor(t); };
    auto *section = new SettingsSection(
        new SettingsSectionTitle(QStringLiteral("同步节奏"), QStringLiteral("平衡实时性和后台资源占用。"), QStringLiteral("cloud-sync")),
        {new SettingsItem(first), new SettingsItem(second)});
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(section);
    box->addStretch(1);
    build();
}

// Registers the page as a pair of factories, so no controller or view is created yet. The cast in
// makeView relies on being given a controller that came from makeController.
void installSyncSettingsPage() {
    SettingsPageFactory page;
    page.makeController = [] { return new SyncSettingsController; };
    page.makeView = [](ui::MvcController *controller) -> QWidget * {
        return new SyncSettingsView(static_cast<SyncSettingsController *>(controller));
    };
    SettingsPages::registerPage(QStringLiteral("同步"), std::move(page));
}

} // namespace zorv
