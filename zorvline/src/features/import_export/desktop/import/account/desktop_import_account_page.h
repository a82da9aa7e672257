#pragma once
// The dialog that adds a server account for data import or edits a saved one: the service
// type (official or private), the server address, the account name and the password,
// each checked for emptiness, then saved to the import account store.
#include "features/import_export/service/import/import_account.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zorv {

class DesktopButton;
class DesktopTextField;

class DesktopImportAccountController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit DesktopImportAccountController(std::optional<ImportAccount> account = std::nullopt, QObject *parent = nullptr);

    std::optional<ImportAccount> account;
    QString serverText;
    QString usernameText;
    QString passwordText;
    bool isOfficial = true;
    bool showPassword = false;
    bool isSaving = false;
    // An account was saved: the dialog is closing and saves no second time.
    bool saved = false;
    // Set by the page: moves the keyboard focus to a field (0 server, 1 user name, 2 password).
    std::function<void(int field)> focusField;

    QString title() const;
    QString saveButtonText() const;
    // The official server's address (the account store's default).
    static QString officialServer();
    // The record a save stores: the edited account's uuid and creation time (a new one: no uuid,
    // created now), the fields as given, last used now.
    static ImportAccount accountToSave(const std::optional<ImportAccount> &edited, const QString &server, const QString &username,
                                       const QString &password, bool isOfficial);

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void setServiceType(bool official);
    void togglePasswordVisibility();
    void cancel();
    QCoro::Task<> save();
};

class DesktopImportAccountPage : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double dialogWidth = 460;

    explicit DesktopImportAccountPage(DesktopImportAccountController *controller, QWidget *parent = nullptr);
    DesktopImportAccountController *accountController() const;
    DesktopTextField *serverField() const { return _server; }
    DesktopTextField *usernameField() const { return _username; }
    DesktopTextField *passwordField() const { return _password; }
    DesktopButton *saveButton() const { return _save; }
    DesktopButton *passwordToggle() const { return _toggle; }

    // True when an account was saved; none when the dialog closed another way.
    static QCoro::Task<std::optional<bool>> show(QWidget *context, std::optional<ImportAccount> account = std::nullopt);

protected:
    void build() override;

private:
    QWidget *_cards = nullptr;
    QWidget *_officialCard = nullptr;
    QWidget *_privateCard = nullptr;
    DesktopTextField *_server = nullptr;
    DesktopTextField *_username = nullptr;
    DesktopTextField *_password = nullptr;
    DesktopButton *_toggle = nullptr;
    DesktopButton *_cancel = nullptr;
    DesktopButton *_save = nullptr;
};

} // namespace zorv
