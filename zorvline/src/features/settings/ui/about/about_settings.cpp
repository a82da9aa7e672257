/*
 * Builds the settings page with the logo, the version, an update check and the link to the
 * official website. The update state lives in AppVersionService, while the controller holds only
 * the flag for a running check. The first build() creates the widgets; later calls write the
 * current state into the ones it kept. A click starts a controller coroutine without waiting for
 * it, so the work after a suspension has to test that the controller still exists.
 */
#include "features/settings/ui/about/about_settings.h"
#include "moc_about_settings.cpp"

#include "core/version/app_version_service.h"
#include "kit/settings/settings_controls.h"
#include "kit/settings/settings_panel.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "parts/update/update_dialog.h"
#include "parts/nav/zorv_drawer.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// The red dot on the check button's top right corner while an update is known.
class AboutUpdateDot : public SettingsPainted {
public:
    AboutUpdateDot() {
        setFixedSize(8, 8);
        // Clicks on the dot reach the button underneath, so its corner stays pressable.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("AboutUpdateDot"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour is read at each paint, so a changed theme shows at the next repaint.
        p.setBrush(currentDesktopTheme().error);
        p.drawEllipse(QRectF(rect()));
    }
};

// The check button with room for the dot over its corner.
class AboutCheckButtonBox : public QWidget {
public:
    AboutCheckButtonBox(DesktopButton *button, QWidget *dot) : _button(button), _dot(dot) {
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(button);
        // The dot becomes a child of the box but stays out of the layout: it takes no space and
        // can lie over the button.
        dot->setParent(this);
        dot->raise();
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        // Qt lets the layout handle a resize before this handler runs, so the button's geometry is
        // already the new one. QRect::right() is left + width - 1, hence the + 1: a button at x 0,
        // 100 wide, has right() 99 and puts the 8 wide dot at 84, leaving 8 pixels free beside it.
        _dot->move(_button->geometry().right() - 8 - _dot->width() + 1, _button->geometry().top() + 6);
        _dot->raise();
    }

private:
    DesktopButton *_button;
    QWidget *_dot;
};

} // namespace

// Asked from the service each time, with no copy here that could go stale.
bool AboutSettingsController::hasUpdate() const { return AppVersionService::instance().hasUpdate(); }

std::optional<AppVersion> AboutSettingsController::latestVersion() const {
    return AppVersionService::instance().latestVersion();
}

void AboutSettingsController::onInit(QWidget *, ui::MvcView *) {
    // The service may notify after this controller is gone; the guarded pointer turns such a call
    // into a no-op.
    QPointer<AboutSettingsController> self(this);
    listen(&AppVersionService::instance(), [self] {
        if (self)
            self->onVersionUpdate();
    });
}

void AboutSettingsController::onReplace(QWidget *, ui::MvcController *previous) {
    if (auto *old = dynamic_cast<AboutSettingsController *>(previous))
        checking = old->checking;
}

QCoro::Task<> AboutSettingsController::checkUpdate() {
    // A second call during a running check ends here. Nothing suspends between this test and
    // setting the flag, so two clicks in a row can't both pass.
    if (checking)
        co_return;
    QPointer<AboutSettingsController> self(this);
    checking = true;
    updateView();
    std::exception_ptr failure;
    try {
        const VersionCheckResult result = co_await AppVersionService::instance().forceCheckUpdate();
        // The controller may have been destroyed during the wait. Its members, context included,
        // must not be touched then, and there is no flag left to reset.
        if (!self)
            co_return;
        // The result only tells of failure; whether there is an update is read from the service,
        // the same source the dot uses. An update without a known version shows neither dialog nor
        // toast.
        AppVersionService &versions = AppVersionService::instance();
        if (result.failure) {
            SettingsToast::show(context, QStringLiteral("检查更新失败: ") + *result.failure);
        } else if (versions.hasUpdate() && versions.latestVersion()) {
            // A copy in the coroutine frame, so it stays valid and unchanged while the dialog is
            // awaited. The checking flag also stays set for that time.
            const AppVersion version = *versions.latestVersion();
            QWidget *where = context;
            if (where) {
                auto showing = UpdateDialog::show(where, version);
                co_await std::move(showing);
            }
        } else if (!versions.hasUpdate()) {
            SettingsToast::show(context, QStringLiteral("已是最新版本"));
        }
    } catch (...) {
        // Kept instead of leaving at once, so that the flag is cleared after a failure too;
        // otherwise the button would stay disabled. The exception then goes on to the caller.
        failure = std::current_exception();
    }
    if (self) {
        self->checking = false;
        self->updateView();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AboutSettingsController::openOfficialWebsite() {
    const QUrl url = officialWebsite;
    // A missing opener counts as not opened. Either way the failure is only logged, and the user
    // sees no message.
    const bool opened = settingsUrlOpener() && settingsUrlOpener()(url);
    if (!opened)
        LogUtil::print(QStringLiteral("无法打开官网: ") + url.toString());
    // Makes this function a coroutine although it awaits nothing; the Task return type depends on
    // it.
    co_return;
}

AboutSettingsView::AboutSettingsView(AboutSettingsController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("AboutSettingsView"));
}

// Lays the title over the description on the left and the control on the right, in a 2 to 1 share.
// The widgets passed in get their parents from the layouts, so each call needs its own; callers
// may keep the pointers for later updates.
QWidget *AboutSettingsView::buildSettingItem(QWidget *trailing, DesktopText *description, const QString &title) {
    // In a narrow page the control goes under the description.
    auto *inner = new SettingsAdaptiveRow(320, 12);
    auto *texts = new QWidget;
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(settingsText(title, 15, 500, SettingsInk::text()));
    column->addWidget(description);
    inner->addWidget(texts, 2);
    auto *endBox = new QWidget;
    auto *end = new QHBoxLayout(endBox);
    end->setContentsMargins(0, 0, 0, 0);
    // Takes the spare width and so pushes the control to the right edge.
    end->addStretch(1);
    end->addWidget(trailing);
    inner->addWidget(endBox, 1);
    return new SettingsPanel({.child = inner, .inset = QMarginsF(16, 16, 16, 16)});
}

void AboutSettingsView::build() {
    auto *c = static_cast<AboutSettingsController *>(controller());
    if (!c)
        return;
    const bool hasUpdate = c->hasUpdate();
    const std::optional<AppVersion> latest = c->latestVersion();
    // With versionCode "2.1.0" this gives "发现新版本 2.1.0"; if no version is known, only the prefix
    // is shown.
    const QString description =
        hasUpdate ? QStringLiteral("发现新版本 ") + (latest ? latest->versionCode : QString()) : QStringLiteral("检查是否有新版本");
    // A set _check means the page already exists. Only the changing parts are refreshed then,
    // because a widget can't take a second top layout.
    if (_check) {
        _updateDescription->setText(description);
        _spinner->setVisible(c->checking);
        _check->setEnabled(!c->checking);
        _dot->setVisible(hasUpdate);
        return;
    }
    // A function of the theme instead of a fixed colour, so the shade can be worked out for
    // whichever theme is passed in.
    SettingsColor dim = [](const DesktopTheme &t) { return colorAtAlpha(DesktopLayoutTokens::textColor(t), 0.6); };
    QPointer<AboutSettingsController> guard(c);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    auto *logo = new ZorvlineLogo;
    logo->setFixedWidth(200);
    auto *logoRow = new QHBoxLayout;
    // The column's spacing of 24 follows this row, so a bottom margin of 8 gives 32 below the
    // logo, as much as above it.
    logoRow->setContentsMargins(0, 32, 0, 32 - 24);
    logoRow->addStretch(1);
    logoRow->addWidget(logo);
    logoRow->addStretch(1);
    column->addLayout(logoRow);

    column->addWidget(buildSettingItem(settingsText(AboutSettingsController::versionText, 16, 600, SettingsInk::text()),
                                       settingsText(QStringLiteral("当前版本号"), 12, 400, dim), QStringLiteral("版本")));

    _updateDescription = settingsText(description, 12, 400, dim, 2);
    _spinner = settingsSpinner(16);
    _spinner->setVisible(c->checking);
    _check = settingsButton({.kind = SettingsButtonKind::outlined, .label = QStringLiteral("检查更新")}, [guard] {
        if (guard)
            fireAndForget(guard->checkUpdate());
    });
    // The flag may already be set when the page is first built, so the button starts from it too.
    _check->setEnabled(!c->checking);
    _dot = new AboutUpdateDot;
    _dot->setVisible(hasUpdate);
    auto *checkControls = new QWidget;
    auto *checkRow = new QHBoxLayout(checkControls);
    checkRow->setContentsMargins(0, 0, 0, 0);
    checkRow->setSpacing(8);
    checkRow->addWidget(_spinner, 0, Qt::AlignVCenter);
    checkRow->addWidget(new AboutCheckButtonBox(_check, _dot));
    column->addWidget(buildSettingItem(checkControls, _updateDescription, QStringLiteral("检查更新")));

    _website = settingsButton({.kind = SettingsButtonKind::outlined, .label = QStringLiteral("访问官网")}, [guard] {
        if (guard)
            fireAndForget(guard->openOfficialWebsite());
    });
    column->addWidget(buildSettingItem(_website, settingsText(QStringLiteral("访问 Zorvline 官网了解更多"), 12, 400, dim),
                                       QStringLiteral("官方网站")));
    // Takes the leftover height, which keeps the items together at the top of a tall page.
    column->addStretch(1);
}

} // namespace zorv
