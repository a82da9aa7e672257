#pragma once
// The phone's about page ("/mobile/about": the version, a manual update check leading to the
// update dialog, the maker's website) and its two text pages, the privacy policy
// ("/mobile/privacy") and the user agreement ("/mobile/terms").
#include "core/version/app_version_service.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace zorv {

class MobileKitText;

class MobileAboutController : public ui::MvcContextController {
    Q_OBJECT
public:
    using ui::MvcContextController::MvcContextController;
    bool isCheckingUpdate = false;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    bool hasUpdate() const { return AppVersionService::instance().hasUpdate(); }
    std::optional<AppVersion> latestVersion() const { return AppVersionService::instance().latestVersion(); }
    // One check at a time; a check that could not reach an answer says so ("检查更新失败: ").
    QCoro::Task<> checkUpdate();
    QCoro::Task<> showUpdateSheet();
    QCoro::Task<> openOfficialWebsite();
};

class MobileAboutPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileAboutPage(MobileAboutController *controller, QWidget *parent = nullptr);
    QWidget *versionText() const { return _version; }
    QWidget *updateDot() const { return _dot; }
    QWidget *checkButton() const { return _check; }
    QWidget *websiteCard() const { return _website; }

protected:
    void build() override;

private:
    QWidget *_version = nullptr;
    QWidget *_dot = nullptr;
    QWidget *_check = nullptr;
    QWidget *_website = nullptr;
};

// The policy pages keep no state of their own.
class MobilePrivacyController : public ui::MvcContextController {
    Q_OBJECT
public:
    using ui::MvcContextController::MvcContextController;
};
class MobileTermsController : public ui::MvcContextController {
    Q_OBJECT
public:
    using ui::MvcContextController::MvcContextController;
};

// One section of a policy text: a title over its body; list items each on a line of their own.
struct MobilePolicySection {
    QString title;
    QString body;
    QStringList items;
};
QList<MobilePolicySection> mobilePrivacySections();
QList<MobilePolicySection> mobileTermsSections();

class MobilePolicyPage : public ui::MvcView {
    Q_OBJECT
public:
    MobilePolicyPage(ui::MvcController *controller, QString title, QList<MobilePolicySection> sections,
                     QWidget *parent = nullptr);

protected:
    // The text is made once: nothing follows the controller.
    void build() override {}
};

class MobilePrivacyPage : public MobilePolicyPage {
    Q_OBJECT
public:
    explicit MobilePrivacyPage(MobilePrivacyController *controller, QWidget *parent = nullptr);
};
class MobileTermsPage : public MobilePolicyPage {
    Q_OBJECT
public:
    explicit MobileTermsPage(MobileTermsController *controller, QWidget *parent = nullptr);
};

// The builders of the three routes.
void installMobileAboutRoutes();

} // namespace zorv
