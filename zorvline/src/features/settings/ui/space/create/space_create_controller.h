#pragma once
// The state and rules of the space creation wizard, shared by its page and its
// dialog: four steps (folder, server, server settings, key), a storage connection
// test, the key generator and the creation itself. Nothing is stored before
// createSpace. A test's success holds only for the settings it tested: an edit of
// a server input, the S3 flavour or the server type sets the status back to idle,
// and an answer that comes after such an edit is dropped. A space that was stored
// once keeps its uuid, so a retry after a later failure never adds it twice.
#include "core/space/space_config.h"
#include "features/settings/ui/space/create/connection_test_status.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zorv {

class DesktopTextController;

class SpaceCreateController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    static inline const QString kUnnamedSpace = QStringLiteral("未命名空间");
    static inline const QString kSpacesFolder = QStringLiteral("zorvline_spaces");

    ~SpaceCreateController() override;

    int currentStep = 0;
    std::optional<QString> storagePath;
    std::optional<QString> spaceName;
    std::optional<QString> selectedServerType;
    std::optional<QString> serverConfigJson;
    std::optional<QString> keyConfigJson;
    QString s3SubType = QStringLiteral("s3");
    bool isPublic = true;
    ConnectionTestStatus connectionTestStatus = ConnectionTestStatus::idle;
    std::optional<QString> connectionTestMessage;

    DesktopTextController *nameController;
    DesktopTextController *officialEmailController;
    DesktopTextController *officialPasswordController;
    DesktopTextController *privateServerUrlController;
    DesktopTextController *privateEmailController;
    DesktopTextController *privatePasswordController;
    DesktopTextController *s3EndpointController;
    DesktopTextController *s3AccessKeyController;
    DesktopTextController *s3SecretKeyController;
    DesktopTextController *s3BucketController;
    DesktopTextController *s3RegionController;
    DesktopTextController *webdavUrlController;
    DesktopTextController *webdavUsernameController;
    DesktopTextController *webdavPasswordController;
    DesktopTextController *keyIdController;
    DesktopTextController *secretController;

    // The directory picker (a QFileDialog); tests put their own. An empty text: cancelled.
    static std::function<QString(QWidget *parent)> &folderPicker();

    void onInit(QWidget *context, ui::MvcView *view) override;

    QCoro::Task<> selectFolder();
    QCoro::Task<> regenerateFolder();
    void selectServerType(std::optional<QString> type);
    // The S3 form's flavour selector; a change counts as an edit of the server settings.
    void setS3SubType(const QString &subType);

    bool canGoToNextStep() const;
    bool canGoToStep3() const;
    bool canGoToStep4() const;
    bool isOfficialLoggedIn() const;
    std::optional<QString> officialUserEmail() const;
    std::optional<QString> officialUserName() const;
    // What the primary button of the current step does when pressed; false: it is disabled.
    bool primaryEnabled() const;
    void pressPrimary();

    void goToNextStep();
    void goToPreviousStep();
    void saveServerConfig();
    QCoro::Task<> testConnection();
    void generateKey();
    void importKeyFromInput(const QString &text);
    void saveKeyConfig();
    QCoro::Task<> createSpace();

    // The uuid the space is created under, the same for every attempt of this wizard.
    const QString &newSpaceUuid() const { return _newUuid; }
    bool isCreating() const { return _creating; }
    // Connection tests that have ended, their answer applied or dropped.
    int finishedConnectionTests() const { return _finishedTests; }

protected:
    SpaceCreateController();
    // The differences between the page and the dialog.
    virtual void openSignIn() = 0;
    // "email" and "password" of the "official" configuration.
    virtual std::pair<QString, QString> officialCredentials() const = 0;
    // After the space is stored: the page makes it current, the dialog starts its sync.
    virtual QCoro::Task<> afterStored(SpaceConfig config) = 0;
    virtual void closeWithTrue() = 0;
    void takeOver(SpaceCreateController *previous);
    void toast(const QString &text) const;

private:
    QCoro::Task<> autoGenerateFolder();
    void serverSettingsEdited();
    void connectInputs();

    QString _newUuid;
    bool _stored = false;   // the configuration is in the space store
    bool _creating = false; // a createSpace runs
    quint64 _settingsGeneration = 0;
    int _finishedTests = 0;
};

// The page at "/desktop/space/create": "official" without sign-in pushes "/login";
// the new space becomes the current one; the route closes with true.
class DesktopSpaceCreateController : public SpaceCreateController {
    Q_OBJECT
public:
    DesktopSpaceCreateController() = default;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

protected:
    void openSignIn() override;
    std::pair<QString, QString> officialCredentials() const override;
    QCoro::Task<> afterStored(SpaceConfig config) override;
    void closeWithTrue() override;
};

// The modal dialog of the settings window: "official" without sign-in opens the
// sign-in dialog; the new space is announced and synced, the current space stays.
class CreateSpaceDialogController : public SpaceCreateController {
    Q_OBJECT
public:
    CreateSpaceDialogController() = default;
    // Called with true when the space was created (the dialog closes on it).
    std::function<void(bool)> onClose;
    // The new space's upgrade steps and full sync, not waited for; only with a server type.
    static void _triggerSync(SpaceConfig config);

protected:
    void openSignIn() override;
    std::pair<QString, QString> officialCredentials() const override;
    QCoro::Task<> afterStored(SpaceConfig config) override;
    void closeWithTrue() override;
};

} // namespace zorv
