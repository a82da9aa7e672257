/*
 * Builds the phone's settings screen and keeps it in step with the stored settings. The controller
 * loads theme and configuration values into its fields; a change made on the page comes back to
 * it, is put in the field, written to the configuration and followed by updateView(). The page
 * creates its widgets once, on the first build(), and later builds only copy controller fields
 * into them. Rows are found again by their title, so the titles serve as keys. Work that waits,
 * such as the update check, holds guarded pointers because the page and its controller can go away
 * meanwhile.
 */
#include "features/settings/mobile/mobile_settings_page.h"
#include "moc_mobile_settings_page.cpp"

#include "core/config/config_service.h"
#include "core/route/routes.h"
#include "core/version/app_version_service.h"
#include "kit/theme/theme_presets.h"
#include "kit/theme/theme_service.h"
#include "features/settings/ui/general/general_settings.h"
#include "features/settings/ui/privacy/privacy_settings.h"
#include "features/settings/ui/sync/sync_settings.h"
#include "kit/settings/settings_controls.h"
#include "kit/settings/settings_value_slider.h"
#include "features/settings/mobile/mobile_logs_view.h"
#include "features/settings/mobile/theme/mobile_theme_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/update/update_dialog.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

namespace {

// Used for both the builder lookup and the push in navigateToAIConfig(), so the route that is
// checked is the one that is opened.
const QString settingsModelConfigPath = QStringLiteral("/mobile/ai/model-config");

} // namespace

// ---- controller ----

const MobileThemePreset &MobileSettingsController::currentThemePreset() const {
    // Resolved from the id on each call, so a new id from loadSettings() takes effect without a
    // cached preset to refresh.
    return MobileThemePresets::resolve(themePresetId);
}

// Asked of the service each time instead of being copied into a field, so a build() after a check
// sees its result.
bool MobileSettingsController::hasUpdate() const { return AppVersionService::instance().hasUpdate(); }

std::optional<AppVersion> MobileSettingsController::latestVersion() const {
    return AppVersionService::instance().latestVersion();
}

QString MobileSettingsController::themeModeLabel(const QString &mode) {
    if (mode == QStringLiteral("dark"))
        return QStringLiteral("深色");
    if (mode == QStringLiteral("light"))
        return QStringLiteral("浅色");
    // Everything but the two exact names ends here, including the "auto" that loadSettings()
    // assigns and an empty string.
    return QStringLiteral("跟随系统");
}

QString MobileSettingsController::fontSizeLabel(double size) {
    // The upper bounds are inclusive and must stay in rising order: 14 gives the first label, 14.5
    // and 16 the second, 18 the third and 18.5 the last.
    if (size <= 14)
        return QStringLiteral("紧凑");
    if (size <= 16)
        return QStringLiteral("标准");
    if (size <= 18)
        return QStringLiteral("舒展");
    return QStringLiteral("大号");
}

QString MobileSettingsController::languageLabel(const QString &code) {
    if (code == QStringLiteral("zh_TW"))
        return QStringLiteral("繁体中文");
    if (code == QStringLiteral("en_US"))
        return QStringLiteral("English");
    // Covers "zh_CN" and also any code not handled above, so an unknown stored language still gets
    // a label.
    return QStringLiteral("简体中文");
}

MobileSettingsController::ThemeSheetOpener &MobileSettingsController::themeSheetOpener() {
    // Created on the first call and returned by reference, so a caller can put another opener in
    // its place; openThemeSheet() picks up whatever is set at that moment.
    static ThemeSheetOpener opener = [](QWidget *context, std::function<void()> onChanged) {
        return showMobileThemeSheet(context, std::move(onChanged));
    };
    return opener;
}

void MobileSettingsController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    // Kept as the context for toasts, dialogs and route pushes; the methods using it test it for
    // null first.
    _view = view;
    loadSettings();
}

void MobileSettingsController::loadSettings() {
    const ThemeServiceImpl &theme = themeService();
    const QString brightness = theme.brightness.value_or(QString());
    // Only "light" and "dark" are taken over. An unset brightness becomes an empty string above
    // and so ends as "auto", like any other value.
    themeMode = brightness == QStringLiteral("light") || brightness == QStringLiteral("dark") ? brightness : QStringLiteral("auto");
    themePresetId = configService().readConfig<QString>(ThemeKeys::mobileScheme, QStringLiteral("classic")).value_or(QStringLiteral("classic"));
    fontSize = theme.fontSize;
    language = configService().readConfig<QString>(GeneralSettingsController::languageKey, QStringLiteral("zh_CN")).value_or(QStringLiteral("zh_CN"));
    openLastPage = configService().readConfig<bool>(GeneralSettingsController::openLastPageKey, true).value_or(true);
    // Stored as qint64 and narrowed here; the update methods write the same type. The number is
    // not limited to the slider's range: one outside it stays in the field and in the texts, and
    // only the slider's position and label are clamped.
    realTimeInterval = int(configService().readConfig<qint64>(SyncSettingsController::kRealTimeIntervalKey, 5).value_or(5));
    scheduledInterval = int(configService().readConfig<qint64>(SyncSettingsController::kScheduledIntervalKey, 10).value_or(10));
    // One refresh after all fields are set, so the page does not show a mix of old and new values.
    updateView();
}

void MobileSettingsController::updateOpenLastPage(bool value) {
    // The field has to change before updateView(), because build() sets the switch from it and
    // would otherwise turn it back.
    openLastPage = value;
    configService().writeConfig<bool>(GeneralSettingsController::openLastPageKey, value);
    updateView();
}

void MobileSettingsController::updateLanguage(const std::optional<QString> &code) {
    // No code means no choice was made: the current language stays and nothing is written.
    if (!code)
        return;
    language = *code;
    configService().writeConfig<QString>(GeneralSettingsController::languageKey, *code);
    updateView();
}

void MobileSettingsController::updateRealTimeInterval(int seconds) {
    realTimeInterval = seconds;
    configService().writeConfig<qint64>(SyncSettingsController::kRealTimeIntervalKey, seconds);
    updateView();
}

void MobileSettingsController::updateScheduledInterval(int minutes) {
    scheduledInterval = minutes;
    configService().writeConfig<qint64>(SyncSettingsController::kScheduledIntervalKey, minutes);
    // Runs after the write, so a hook that reads the configuration finds the new interval. The
    // hook is optional and skipped when empty.
    if (const auto &restart = SyncSettingsController::restartSyncTimers())
        restart();
    updateView();
}

QCoro::Task<> MobileSettingsController::checkForUpdate() {
    // A second tap during a running check ends here, so two checks of this controller never
    // overlap.
    if (isCheckingUpdate)
        co_return;
    // The controller is a child of the page and can be destroyed during the wait. After the
    // co_await no member may be touched before this pointer has been tested.
    QPointer<MobileSettingsController> self(this);
    // Set before the refresh, so that build() swaps the arrow or badge for the progress ring.
    isCheckingUpdate = true;
    updateView();
    try {
        const VersionCheckResult result = co_await AppVersionService::instance().forceCheckUpdate();
        // Only while the page is still shown.
        if (self && _view && _view->isVisible()) {
            // The order of the cases matters: a failed check is reported as such before the
            // up-to-date message is considered, and the dialog is reached only when there is a
            // version to dereference.
            const std::optional<AppVersion> latest = latestVersion();
            if (result.failure)
                SettingsToast::show(_view, QStringLiteral("检查更新失败: ") + *result.failure);
            else if (!hasUpdate() || !latest)
                SettingsToast::show(_view, QStringLiteral("已是最新版本"));
            else
                fireAndForget(UpdateDialog::show(_view, *latest));
        }
    } catch (...) {
        // The check itself never fails; a later step that does is not shown.
    }
    // Reached after a normal end and after a caught exception alike, so the flag is cleared in
    // both cases and the row can be tapped again. The pointer is tested anew because the earlier
    // test sat inside the try block.
    if (!self)
        co_return;
    isCheckingUpdate = false;
    updateView();
}

QCoro::Task<> MobileSettingsController::clearCache() {
    if (isClearingCache)
        co_return;
    // As in checkForUpdate(), this tells after the wait whether the controller still exists.
    QPointer<MobileSettingsController> self(this);
    isClearingCache = true;
    updateView();
    // Lives in the coroutine's frame, so it stays alive until the awaited clearing has finished,
    // even if the page is closed.
    PrivacySettingsController privacy;
    co_await privacy.clearCache();
    if (!self)
        co_return;
    isClearingCache = false;
    updateView();
}

void MobileSettingsController::navigateToAIConfig() {
    // The phone model configuration page shows under its route once it is there.
    if (!Routes::builder(settingsModelConfigPath) || !*Routes::builder(settingsModelConfigPath)) {
        // Reached when the route has no entry or its entry holds an empty builder; the tap then
        // leaves only this log line instead of pushing a route without a page.
        LogUtil::print(QStringLiteral("[MobileSettings] no page for AI 模型配置 yet"));
        return;
    }
    if (_view)
        Routes::of(_view).push(settingsModelConfigPath);
}

QCoro::Task<> MobileSettingsController::navigateToLogs() {
    // Without a view there is no navigator to push on, so the call ends quietly.
    QPointer<QWidget> where = _view.data();
    if (!where)
        co_return;
    co_await MobileLogsView::push(where);
}

QCoro::Task<> MobileSettingsController::openThemeSheet() {
    QPointer<QWidget> where = _view.data();
    // A copy held in this frame: replacing the shared opener while the sheet is open does not
    // destroy the function object this call is using.
    const ThemeSheetOpener open = themeSheetOpener();
    if (!where || !open) {
        LogUtil::print(QStringLiteral("[MobileSettings] the theme sheet is not there yet"));
        co_return;
    }
    QPointer<MobileSettingsController> self(this);
    // The sheet keeps this callback and may call it after the controller is gone, hence the guard.
    // Reloading everything brings the scheme, brightness and font size into the two appearance
    // rows together.
    std::function<void()> onChanged = [self] {
        if (self)
            self->loadSettings();
    };
    co_await open(where, std::move(onChanged));
}

// ---- row ----

MobileSettingsRow::MobileSettingsRow(const QString &icon, const QString &title, QWidget *trailing,
                                     std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _titleText(title), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("MobileSettingsRow"));
    setProperty("title", title);
    // A row without an action keeps the normal cursor, and its mouse presses are left to QWidget.
    if (_onTap)
        setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    MobileIconBox::Settings box;
    box.icon = icon;
    box.size = 38;
    box.iconSize = 20;
    row->addWidget(new MobileIconBox(box), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleText = new MobileKitText(title, MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1);
    // With an ignored width hint a long title cannot force the row wider; it takes the space left
    // between the icon and the trailing part.
    titleText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(titleText);
    // Starts empty. makePage() fills in the fixed texts once, build() the ones that depend on
    // settings.
    _subtitle = new MobileKitText(QString(), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 2);
    _subtitle->setObjectName(QStringLiteral("MobileSettingsSubtitle"));
    texts->addWidget(_subtitle);
    row->addLayout(texts, 1);
    // The host exists even when no trailing widget is given, so its content can be exchanged later
    // without touching the row's layout.
    _trailing = new QWidget;
    _trailing->setObjectName(QStringLiteral("MobileSettingsTrailing"));
    auto *end = new QHBoxLayout(_trailing);
    end->setContentsMargins(0, 0, 0, 0);
    if (trailing)
        end->addWidget(trailing);
    row->addWidget(_trailing, 0, Qt::AlignVCenter);
}

void MobileSettingsRow::setSubtitle(const QString &text) { _subtitle->setText(text); }

void MobileSettingsRow::tap() {
    if (_onTap) {
        // Calls a copy, so the function being run survives if the action destroys this row.
        const std::function<void()> call = _onTap;
        call();
    }
}

void MobileSettingsRow::paintEvent(QPaintEvent *) {
    // The row draws nothing of its own except the rounded highlight while it is held down.
    if (!_pressed)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, MobileKitColors::at(MobileKitColors::of(this).onSurface, 6));
}

void MobileSettingsRow::mousePressEvent(QMouseEvent *event) {
    // QWidget ignores such a press, so it travels on to the parent. A left press on a row with an
    // action is kept here, which also brings the matching release to this row.
    if (!_onTap || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    _pressed = true;
    update();
}

void MobileSettingsRow::mouseReleaseEvent(QMouseEvent *event) {
    // Reads and clears the flag in one step; a release without a press recorded here is passed on
    // and triggers no tap.
    if (!std::exchange(_pressed, false))
        return QWidget::mouseReleaseEvent(event);
    // Must come before tap(), since the action may lead to this row being destroyed; nothing
    // touches the row after it.
    update();
    // Letting go outside the row cancels the tap, while the highlight is removed either way.
    if (rect().contains(event->position().toPoint()))
        tap();
}

// ---- page ----

MobileSettingsPage::MobileSettingsPage(MobileSettingsController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileSettingsPage"));
    // Only an empty layout for now; makePage() adds the whole content to it on the first build().
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

MobileSettingsController *MobileSettingsPage::settingsController() const {
    // Gives null for a controller of another type, in which case build() does nothing.
    return qobject_cast<MobileSettingsController *>(controller());
}

MobileSettingsRow *MobileSettingsPage::row(const QString &title) const {
    // The first match wins, so two rows must not share a title. A title without a row gives null,
    // and the calls in makePage() and build() dereference the result directly: a renamed title has
    // to be changed there as well.
    for (MobileSettingsRow *r : _rows)
        if (r->title() == title)
            return r;
    return nullptr;
}

QString MobileSettingsPage::subtitle(const QString &title) const {
    MobileSettingsRow *r = row(title);
    return r ? r->subtitleText()->text() : QString();
}

namespace {

QWidget *settingsChevron(const QWidget *context) {
    // The colour is read when the icon is made and passed in as a plain value.
    return mobileAdaptiveIcon(QStringLiteral("chevron-right"), MobileKitColors::of(context).onSurfaceVariant, 18);
}

// A card of rows, a small gap between them.
QWidget *settingsCard(const QList<QWidget *> &rows) {
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (QWidget *r : rows)
        column->addWidget(r);
    MobileSurfaceCard::Settings card;
    card.child = body;
    card.padding = QMarginsF(4, 4, 4, 4);
    return new MobileSurfaceCard(std::move(card));
}

} // namespace

void MobileSettingsPage::makePage() {
    MobileSettingsController *c = settingsController();
    QPointer<MobileSettingsController> owner(c);
    // Turns an action on the controller into a tap handler that does nothing once the controller
    // is gone.
    auto run = [owner](auto action) {
        return [owner, action] {
            if (owner)
                action(owner.data());
        };
    };

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(8);
    auto section = [column](const QString &label, const QList<QWidget *> &rows) {
        column->addSpacing(4);
        column->addWidget(new MobileSectionLabel(label));
        column->addWidget(settingsCard(rows));
    };
    // Every row goes through here, because row() searches only this list; a row created directly
    // could not be found by build().
    auto add = [this](const QString &icon, const QString &title, QWidget *trailing, std::function<void()> onTap) {
        auto *r = new MobileSettingsRow(icon, title, trailing, std::move(onTap));
        _rows << r;
        return r;
    };

    // Both appearance rows open the same sheet, which is why they share one handler.
    const auto sheet = run([](MobileSettingsController *s) { fireAndForget(s->openThemeSheet()); });
    section(QStringLiteral("外观"), {add(QStringLiteral("palette"), QStringLiteral("配色主题"), settingsChevron(this), sheet),
                                     add(QStringLiteral("heading"), QStringLiteral("主题大小"), settingsChevron(this), sheet)});

    _openLast = new SettingsSwitch(c->openLastPage);
    // Listens to clicked and not toggled: setChecked() in build() emits toggled but not clicked,
    // so a refresh does not write the setting back.
    connect(_openLast, &QAbstractButton::clicked, this, [owner](bool checked) {
        if (owner)
            owner->updateOpenLastPage(checked);
    });
    QPointer<SettingsSwitch> openLast(_openLast);
    auto *openLastRow = add(QStringLiteral("external-link"), QStringLiteral("启动时打开上次页面"), _openLast, [owner, openLast] {
        // The switch shows the stored value: a tap on the row stores its opposite.
        if (owner && openLast)
            owner->updateOpenLastPage(!owner->openLastPage);
    });
    SettingsDropDown::Settings languages;
    for (const auto &[label, code] : GeneralSettingsController::languageChoices())
        languages.entries << SettingsDropDown::Entry{label, code, QString()};
    languages.value = c->language;
    languages.height = 34;
    languages.onChanged = [owner](const QVariant &v) {
        // An invalid or null value becomes an empty optional, which updateLanguage() ignores.
        if (owner)
            owner->updateLanguage(v.isValid() && !v.isNull() ? std::optional<QString>(v.toString()) : std::nullopt);
    };
    _language = new SettingsDropDown(std::move(languages));
    _language->setFixedWidth(120);
    // The empty action leaves the language row itself untappable; only the drop-down in it reacts.
    section(QStringLiteral("通用"), {openLastRow, add(QStringLiteral("network"), QStringLiteral("语言"), _language, {})});

    // The interval rows: the row, then the number and the slider under it.
    auto intervalBlock = [&](const QString &icon, const QString &title, int value, SettingsSlider *&slider,
                             MobileKitText *&number, std::function<void(MobileSettingsController *, int)> update) {
        // Besides returning the block, this stores the slider and the number through the reference
        // parameters, so build() can update them later.
        auto *block = new QWidget;
        auto *blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 4);
        blockColumn->setSpacing(0);
        blockColumn->addWidget(add(icon, title, nullptr, {}));
        auto *line = new QHBoxLayout;
        // The left margin lines the number up with the row's title: 12 margin + 38 icon box + 12
        // spacing = 62. It has to follow any change of those sizes in MobileSettingsRow.
        line->setContentsMargins(62, 0, 12, 0);
        line->setSpacing(12);
        number = new MobileKitText(QString::number(value), MobileTextStyle::bodyMedium, true, MobileKitText::Role::primary, 1);
        number->setMinimumWidth(24);
        line->addWidget(number, 0, Qt::AlignVCenter);
        SettingsSlider::Settings s;
        s.min = MobileSettingsController::minInterval;
        s.max = MobileSettingsController::maxInterval;
        // One division per whole unit: a range from 1 to 5, for example, would have 4 divisions,
        // stopping at 1, 2, 3, 4 and 5.
        s.divisions = MobileSettingsController::maxInterval - MobileSettingsController::minInterval;
        s.value = std::clamp(value, MobileSettingsController::minInterval, MobileSettingsController::maxInterval);
        s.label = QString::number(int(s.value));
        // Runs long after makePage() has returned, so the owner and the update function are
        // captured by value; the enclosing helper captures by reference and is used only within
        // this method.
        s.onChanged = [owner, update](double v) {
            if (owner)
                update(owner.data(), int(v));
        };
        slider = new SettingsSlider(std::move(s));
        slider->setMinimumWidth(120);
        line->addWidget(slider, 1);
        blockColumn->addLayout(line);
        return block;
    };
    section(QStringLiteral("同步"),
            {intervalBlock(QStringLiteral("refresh-cw"), QStringLiteral("实时同步间隔"), c->realTimeInterval, _realTimeSlider,
                           _realTimeNumber, [](MobileSettingsController *s, int v) { s->updateRealTimeInterval(v); }),
             intervalBlock(QStringLiteral("clock"), QStringLiteral("定时同步间隔"), c->scheduledInterval, _scheduledSlider,
                           _scheduledNumber, [](MobileSettingsController *s, int v) { s->updateScheduledInterval(v); })});

    section(QStringLiteral("AI"), {add(QStringLiteral("sparkles"), QStringLiteral("AI 模型配置"), settingsChevron(this),
                                       run([](MobileSettingsController *s) { s->navigateToAIConfig(); }))});
    section(QStringLiteral("日志"), {add(QStringLiteral("file-text"), QStringLiteral("系统日志"), settingsChevron(this),
                                       run([](MobileSettingsController *s) { fireAndForget(s->navigateToLogs()); }))});
    // Left empty here; build() puts in the arrow, the badge or the ring.
    _updateEnd = new QWidget;
    auto *updateEndRow = new QHBoxLayout(_updateEnd);
    updateEndRow->setContentsMargins(0, 0, 0, 0);
    section(QStringLiteral("关于"), {add(QStringLiteral("download"), QStringLiteral("检查更新"), _updateEnd,
                                       run([](MobileSettingsController *s) { fireAndForget(s->checkForUpdate()); }))});
    section(QStringLiteral("隐私"), {add(QStringLiteral("trash-2"), QStringLiteral("清除缓存"), settingsChevron(this),
                                       run([](MobileSettingsController *s) { fireAndForget(s->clearCache()); }))});
    // These two rows need a widget to find the navigator, so they guard the page instead of the
    // controller.
    QPointer<MobileSettingsPage> self(this);
    section(QStringLiteral("法律信息"),
            {add(QStringLiteral("shield-check"), QStringLiteral("隐私政策"), settingsChevron(this),
                 [self] {
                     // Above this page, so that its back arrow returns here.
                     if (self)
                         Routes::of(self).push(QStringLiteral("/mobile/privacy"));
                 }),
             add(QStringLiteral("file-text"), QStringLiteral("用户协议"), settingsChevron(this), [self] {
                 if (self)
                     Routes::of(self).push(QStringLiteral("/mobile/terms"));
             })});
    // Takes up spare height on a tall screen, so the cards stay together at the top.
    column->addStretch(1);

    // The fixed texts of the rows.
    row(QStringLiteral("启动时打开上次页面"))->setSubtitle(QStringLiteral("应用启动后恢复最近查看的页面"));
    // The lookups work only after the sections above have added their rows.
    row(QStringLiteral("AI 模型配置"))->setSubtitle(QStringLiteral("管理平台、模型和默认参数"));
    row(QStringLiteral("系统日志"))->setSubtitle(QStringLiteral("查看应用运行日志"));
    row(QStringLiteral("清除缓存"))->setSubtitle(QStringLiteral("清除应用缓存数据"));
    row(QStringLiteral("隐私政策"))->setSubtitle(QStringLiteral("查看隐私政策"));
    row(QStringLiteral("用户协议"))->setSubtitle(QStringLiteral("查看用户协议"));

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("MobileSettingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, which is needed because the horizontal scroll
    // bar is switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    scroll->setWidget(content);
    MobileSettingsScaffold::Settings frame;
    frame.title = QStringLiteral("设置");
    frame.subtitle = QStringLiteral("通用、同步、AI 与日志");
    frame.body = scroll;
    BackgroundContainer::Settings background;
    background.child = new MobileSettingsScaffold(std::move(frame));
    layout()->addWidget(new BackgroundContainer(background));
}

void MobileSettingsPage::build() {
    MobileSettingsController *c = settingsController();
    if (!c)
        return;
    // The widgets have to exist before the lines below, which use the rows, sliders and switch
    // without null checks.
    if (!_made) {
        _made = true;
        makePage();
    }
    // The page is made once; each refresh brings its values up to date (a slider being
    // dragged stays the same widget).
    row(QStringLiteral("配色主题"))
        ->setSubtitle(c->currentThemePreset().name + QStringLiteral(" · ") + MobileSettingsController::themeModeLabel(c->themeMode));
    row(QStringLiteral("主题大小"))
        ->setSubtitle(MobileSettingsController::fontSizeLabel(c->fontSize) + QStringLiteral(" · ") +
                      QString::number(qRound(c->fontSize)) + QStringLiteral(" px"));
    if (_openLast->isChecked() != c->openLastPage)
        _openLast->setChecked(c->openLastPage);
    row(QStringLiteral("语言"))->setSubtitle(MobileSettingsController::languageLabel(c->language));
    _language->setValue(c->language);
    row(QStringLiteral("实时同步间隔"))->setSubtitle(QString::number(c->realTimeInterval) + QStringLiteral(" 秒"));
    row(QStringLiteral("定时同步间隔"))->setSubtitle(QString::number(c->scheduledInterval) + QStringLiteral(" 分钟"));
    auto syncSlider = [](SettingsSlider *slider, MobileKitText *number, int value) {
        number->setText(QString::number(value));
        // The number text shows the value as stored, while the slider and its label stay within
        // the range. A value above the maximum is thus shown in full with the slider standing at
        // its end.
        const int held = std::clamp(value, MobileSettingsController::minInterval, MobileSettingsController::maxInterval);
        slider->setLabel(QString::number(held));
        // During a drag the slider leads: each change comes back here through updateView(), and
        // setting the value then would interfere with the user's movement. Otherwise it is set
        // only when its whole number differs.
        if (!slider->isDragging() && int(slider->value()) != held)
            slider->setValue(held);
    };
    syncSlider(_realTimeSlider, _realTimeNumber, c->realTimeInterval);
    syncSlider(_scheduledSlider, _scheduledNumber, c->scheduledInterval);
    row(QStringLiteral("检查更新"))->setSubtitle(c->hasUpdate() ? QStringLiteral("发现新版本") : QStringLiteral("当前已是最新版本"));

    // A running check takes precedence over a known update, so the ring replaces the badge until
    // the check ends.
    const QString trailing = c->isCheckingUpdate ? QStringLiteral("spinner")
                             : c->hasUpdate()    ? QStringLiteral("badge")
                                                 : QStringLiteral("arrow");
    // Exchanged only when the kind changes, so the many refreshes in between keep the same widget.
    if (trailing != _updateTrailing) {
        _updateTrailing = trailing;
        // takeAt() hands over the layout item but does not delete its widget, so both are deleted
        // here. It returns null once the layout is empty, which ends the loop.
        while (QLayoutItem *old = _updateEnd->layout()->takeAt(0)) {
            delete old->widget();
            delete old;
        }
        QWidget *end = nullptr;
        if (trailing == QStringLiteral("spinner")) {
            end = new ComposerProgressRing(20, 16);
        } else if (trailing == QStringLiteral("badge")) {
            MobileStatusPill::Settings pill;
            pill.label = QStringLiteral("新版本");
            pill.color = MobileKitColors::of(this).error;
            end = new MobileStatusPill(std::move(pill));
        } else {
            end = settingsChevron(this);
        }
        _updateEnd->layout()->addWidget(end);
    }
    // The host remembers in a property whether it shows the ring. An unset property reads as
    // false, which matches the chevron placed by makePage(), so the first build() changes nothing
    // here.
    QWidget *cacheEnd = row(QStringLiteral("清除缓存"))->trailingHost();
    const bool clearing = c->isClearingCache;
    if (cacheEnd->property("clearing").toBool() != clearing) {
        cacheEnd->setProperty("clearing", clearing);
        while (QLayoutItem *old = cacheEnd->layout()->takeAt(0)) {
            delete old->widget();
            delete old;
        }
        cacheEnd->layout()->addWidget(clearing ? static_cast<QWidget *>(new ComposerProgressRing(20, 16)) : settingsChevron(this));
    }
}

void installMobileSettingsRoutes() {
    Routes::setBuilder(QStringLiteral("/mobile/settings"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new MobileSettingsController;
        auto *page = new MobileSettingsPage(controller);
        // The page needs the controller at construction, so the parent is set afterwards. From
        // then on the controller is deleted with the page, and the guarded pointers in handlers
        // and waiting coroutines become null.
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv
