#pragma once
// The about page ("关于"): the version, the update check and the maker's website.
// A check that could not reach an answer says so ("检查更新失败: " and why)
// instead of reporting the version as the latest.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>
#include <optional>

namespace zorv {

class DesktopButton;
class DesktopText;
struct AppVersion;

class AboutSettingsController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    static inline const QString versionText = QStringLiteral("v1.0.11.beta");
    static inline const QUrl officialWebsite = QUrl(QStringLiteral("https://zorvline.com"));

    using ui::MvcContextController::MvcContextController;

    bool checking = false;
    bool hasUpdate() const;
    std::optional<AppVersion> latestVersion() const;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    QCoro::Task<> checkUpdate();
    QCoro::Task<> openOfficialWebsite();

private:
    void onVersionUpdate() { updateView(); }
};

class AboutSettingsView : public ui::MvcView {
    Q_OBJECT
public:
    explicit AboutSettingsView(AboutSettingsController *controller, QWidget *parent = nullptr);
    DesktopButton *checkButton() const { return _check; }
    DesktopButton *websiteButton() const { return _website; }
    DesktopText *updateDescription() const { return _updateDescription; }
    QWidget *spinner() const { return _spinner; }
    QWidget *updateDot() const { return _dot; }

protected:
    void build() override;

private:
    QWidget *buildSettingItem(QWidget *trailing, DesktopText *description, const QString &title);
    DesktopButton *_check = nullptr;
    DesktopButton *_website = nullptr;
    DesktopText *_updateDescription = nullptr;
    QWidget *_spinner = nullptr;
    QWidget *_dot = nullptr;
};

} // namespace zorv
