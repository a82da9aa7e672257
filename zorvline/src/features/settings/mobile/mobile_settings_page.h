#pragma once
// The phone settings page ("/mobile/settings"): the appearance in use (opening the theme sheet),
// reopening the last page at start, the language, the two sync intervals, the AI model
// configuration, the log viewer, the update check, the cache and the two policy pages. Its
// values live in the configuration store and the theme service, under the keys the desktop
// settings use too.
#include "core/version/app_version.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace zorv {

class MobileKitText;
class MobileSettingsRow;
class SettingsDropDown;
class SettingsSlider;
class SettingsSwitch;
struct MobileThemePreset;

class MobileSettingsController : public ui::MvcContextController {
    Q_OBJECT
public:
    static constexpr int minInterval = 5, maxInterval = 60;

    QString themeMode = QStringLiteral("auto");
    QString themePresetId = QStringLiteral("classic");
    double fontSize = 16;
    QString language = QStringLiteral("zh_CN");
    bool openLastPage = true;
    int realTimeInterval = 5;
    int scheduledInterval = 10;
    bool isCheckingUpdate = false;
    bool isClearingCache = false;

    const MobileThemePreset &currentThemePreset() const;
    bool hasUpdate() const;
    std::optional<AppVersion> latestVersion() const;

    // "深色", "浅色" or "跟随系统"; "紧凑", "标准", "舒展" or "大号"; "简体中文", "繁体中文" or "English".
    static QString themeModeLabel(const QString &mode);
    static QString fontSizeLabel(double size);
    static QString languageLabel(const QString &code);

    void onInitState(QWidget *context, ui::MvcView *view) override;

    // Reads every value again and refreshes; the theme sheet calls it after each change.
    void loadSettings();
    void updateOpenLastPage(bool value);
    // A choice without a value is ignored.
    void updateLanguage(const std::optional<QString> &code);
    // Stored only: the sync side reads it when it configures a space.
    void updateRealTimeInterval(int seconds);
    // Stored, and every space's periodic sync timer restarts with it.
    void updateScheduledInterval(int minutes);
    // One check at a time: the update dialog for a newer version, "已是最新版本", or the failure.
    QCoro::Task<> checkForUpdate();
    // The settings window's clear-cache (the program's own temporary folders), then a refresh.
    QCoro::Task<> clearCache();
    void navigateToAIConfig();
    QCoro::Task<> navigateToLogs();
    QCoro::Task<> openThemeSheet();

    // How the theme sheet opens (the phone theme sheet once it is there); tests stand in for it.
    using ThemeSheetOpener = std::function<QCoro::Task<>(QWidget *context, std::function<void()> onChanged)>;
    static ThemeSheetOpener &themeSheetOpener();

private:
    QPointer<ui::MvcView> _view;
};

class MobileSettingsPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileSettingsPage(MobileSettingsController *controller, QWidget *parent = nullptr);
    MobileSettingsController *settingsController() const;

    // A row by its title, and its parts (for the tests and captures).
    MobileSettingsRow *row(const QString &title) const;
    QString subtitle(const QString &title) const;
    SettingsSwitch *openLastPageSwitch() const { return _openLast; }
    SettingsDropDown *languageDropDown() const { return _language; }
    SettingsSlider *realTimeSlider() const { return _realTimeSlider; }
    SettingsSlider *scheduledSlider() const { return _scheduledSlider; }
    MobileKitText *realTimeNumber() const { return _realTimeNumber; }
    MobileKitText *scheduledNumber() const { return _scheduledNumber; }
    // "spinner", "badge" or "arrow": what the update row shows at its end.
    QString updateTrailing() const { return _updateTrailing; }

protected:
    void build() override;

private:
    void makePage();

    QList<MobileSettingsRow *> _rows;
    SettingsSwitch *_openLast = nullptr;
    SettingsDropDown *_language = nullptr;
    SettingsSlider *_realTimeSlider = nullptr, *_scheduledSlider = nullptr;
    MobileKitText *_realTimeNumber = nullptr, *_scheduledNumber = nullptr;
    QWidget *_updateEnd = nullptr;
    QString _updateTrailing;
    bool _made = false;
};

// One row: an icon box, a bold title over a grey subtitle (two lines at most), a trailing
// control; an action row runs its action on a tap anywhere.
class MobileSettingsRow : public QWidget {
    Q_OBJECT
public:
    MobileSettingsRow(const QString &icon, const QString &title, QWidget *trailing, std::function<void()> onTap,
                      QWidget *parent = nullptr);
    QString title() const { return _titleText; }
    MobileKitText *subtitleText() const { return _subtitle; }
    void setSubtitle(const QString &text);
    // The trailing place, emptied and refilled by the page.
    QWidget *trailingHost() const { return _trailing; }
    bool isAction() const { return bool(_onTap); }
    void tap();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _titleText;
    MobileKitText *_subtitle;
    QWidget *_trailing;
    std::function<void()> _onTap;
    bool _pressed = false;
};

// Registers the route "/mobile/settings".
void installMobileSettingsRoutes();

} // namespace zorv
