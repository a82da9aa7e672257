#pragma once
// The phone form that adds a server account for data import or edits a saved one
// ("/mobile/import/account/config", "?account=" + uuid to edit): the official or a private
// server, the e-mail and the password (kept as typed), saved to the import account store.
#include "features/import_export/service/import/import_account.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace zorv {

class DesktopButton;
class DesktopTextController;
class DesktopTextField;
struct RouteState;

class ImportAccountConfigController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit ImportAccountConfigController(std::optional<QString> accountUuid = std::nullopt, QObject *parent = nullptr);

    std::optional<QString> accountUuid;
    // The three inputs, owned by the controller (handed on to the one that replaces it).
    DesktopTextController *serverInput;
    DesktopTextController *emailInput;
    DesktopTextController *passwordInput;
    bool isOfficial = true;
    bool obscurePassword = true;
    bool isSaving = false;
    std::optional<ImportAccount> loadedAccount;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void setServerType(bool official);
    void togglePasswordVisibility();
    QCoro::Task<> save();
    void cancel();

private:
    QCoro::Task<> loadAccount();
};

class ImportAccountConfigPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit ImportAccountConfigPage(ImportAccountConfigController *controller, QWidget *parent = nullptr);
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    ImportAccountConfigController *form() const;

    DesktopTextField *serverField() const { return _server; }
    DesktopTextField *emailField() const { return _email; }
    DesktopTextField *passwordField() const { return _password; }
    DesktopButton *passwordToggle() const { return _toggle; }
    DesktopButton *saveButton() const { return _save; }
    DesktopButton *cancelButton() const { return _cancel; }
    QWidget *officialOption() const;
    QWidget *privateOption() const;
    bool isShowingSpinner() const;

protected:
    void build() override;

private:
    QWidget *serverOption(bool official);
    QWidget *_loading = nullptr;
    QWidget *_form = nullptr;
    QWidget *_options = nullptr;
    QWidget *_serverBlock = nullptr;
    DesktopTextField *_server = nullptr;
    DesktopTextField *_email = nullptr;
    DesktopTextField *_password = nullptr;
    DesktopButton *_toggle = nullptr;
    DesktopButton *_save = nullptr;
    DesktopButton *_cancel = nullptr;
};

} // namespace zorv
