#pragma once
// The sync server of one space. A space without a server type gets a two-step set-up
// (server with its connection test, then the key) that stores the settings, packs the
// space's rows for upload, queues the upload and starts the sync client; a space with
// one shows its settings read-only, each value copyable. As in the wizard, a passed
// test holds only for the settings it tested: an edit or another type sets it back.
#include "core/space/space_config.h"
#include "features/settings/ui/space/create/connection_test_status.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopTextController;
class DesktopTextField;

class ServerConfigDialogController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit ServerConfigDialogController(QString spaceId);
    QString spaceId;
    std::optional<SpaceConfig> space;
    std::optional<QString> selectedServerType;
    ConnectionTestStatus connectionTestStatus = ConnectionTestStatus::idle;
    std::optional<QString> connectionTestMessage;
    bool isPublic = true;
    bool showSecret = false;
    // The space's encryption key could not be read when the dialog loaded it: this dialog
    // never had it, so it keeps it (an empty key input) and puts no new one over it.
    bool encryptionKeyUnread = false;
    int currentStep = 0;
    // Set when the dialog should close (the save's own close).
    std::function<void()> onClose;

    DesktopTextController *privateServerUrlController, *privateEmailController, *privatePasswordController;
    DesktopTextController *s3EndpointController, *s3AccessKeyController, *s3SecretKeyController, *s3BucketController,
        *s3RegionController;
    DesktopTextController *webdavUrlController, *webdavUsernameController, *webdavPasswordController;
    DesktopTextController *keyIdController, *secretController;

    bool isViewMode() const { return space && space->serverType.has_value(); }
    // Whether the space's secret member ("serverConfig.password", ...) was left out of the
    // loaded settings because the system's key store could not give it.
    bool secretUnread(const QString &member) const;
    // Why a password or key of the loaded settings is missing; none when all were read.
    std::optional<QString> keyNotice() const;
    // Said when a save would put a new encryption key over one that could not be read.
    static inline const QString kKeepUnreadKey = QStringLiteral(
        "无法读取已保存的加密密钥，不能用新密钥替换它（用它加密的数据将无法再读取）；请解锁系统密钥库后重新打开此窗口，或将密钥留空以沿用已保存的密钥");
    bool isOfficialLoggedIn() const;
    std::optional<QString> officialUserEmail() const;
    std::optional<QString> officialUserName() const;

    void onInit(QWidget *context, ui::MvcView *view) override;
    QCoro::Task<> loadSpace();
    void _loadExistingConfig();
    void _loadKeyConfig();
    void selectServerType(std::optional<QString> type);
    bool canSave() const;
    bool canGoToNextStep() const;
    bool canSaveKeyConfig() const;
    QCoro::Task<> testConnection();
    void goToNextStep();
    void goToPreviousStep();
    void generateKey();
    void importKeyFromInput(const QString &text);
    QString _buildServerConfigJson() const;
    // The key configuration to store: the new keyed one, or the space's own when public.
    std::optional<QString> saveKeyConfig() const;
    QCoro::Task<> saveConfig();
    QCoro::Task<> _packAndCreateSyncTask(SpaceConfig saved);
    void toast(const QString &text) const;
    int finishedConnectionTests() const { return _finishedTests; }

private:
    void settingsEdited();
    quint64 _generation = 0;
    int _finishedTests = 0;
    bool _saving = false;
};

class ServerConfigDialog : public ui::MvcView {
    Q_OBJECT
public:
    explicit ServerConfigDialog(ServerConfigDialogController *controller, QWidget *parent = nullptr);
    static QCoro::Task<> show(QWidget *context, QString spaceId);
    ServerConfigDialogController *serverController() const;
    QStringList texts() const;
    QWidget *part(const QString &name) const;
    DesktopTextField *field(const QString &name) const { return _fields.value(name); }
    DesktopButton *footerButton(const QString &label) const;
    QSize sizeHint() const override { return QSize(700, 600); }

protected:
    void build() override;

private:
    QWidget *serverStep();
    QWidget *keyStep();
    QWidget *readOnlyCard(const QString &type);
    void keepFields();
    void addField(QVBoxLayout *column, const QString &name, const QString &label, const QString &hint, const QString &icon);

    QHash<QString, DesktopTextField *> _fields;
    QWidget *_body = nullptr;
    QWidget *_content = nullptr;
    QWidget *_footer = nullptr;
    DesktopButton *_test = nullptr;
    QString _shape;
    // The form's scroll area and what it shows (mode, step, server type): a rebuild of the
    // same form (a connection test's state) keeps its offset.
    QPointer<QScrollArea> _scroll;
    QString _scrollForm;
};

} // namespace zorv
