#pragma once
// The phone's profile editor ("/mobile/user/editProfile": nickname and signature, validated on
// save; the fetched profile fills only fields the user has not typed into, one save at a time,
// and a refused save keeps the page open) and the first-start welcome page
// ("/mobile/user/welcome", which leads into the space creation wizard).
#include "features/account/desktop/desktop_user_welcome_view.h"
#include "features/account/desktop/modify_user_info_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QPlainTextEdit;

namespace zorv {

class AccountField;
class DesktopAuthPrimaryButton;
class DesktopButton;
class MobileKitText;

class MobileEditProfileController : public ModifyUserInfoController {
    Q_OBJECT
public:
    using ModifyUserInfoController::ModifyUserInfoController;
    // The account record the page edits for (the session's signed-in user).
    const std::optional<AccountRecord> &accountInfo() const { return account; }
    // Saves; true only when the server took the profile (then the sent record is the profile
    // and the nickname the account's name here).
    QCoro::Task<bool> saveUserInfo();
};

// The signature input: several lines, not limited while typing, with its error and counter.
class MobileProfileTextArea : public QWidget {
    Q_OBJECT
public:
    MobileProfileTextArea(QString hint, int maxLength, QWidget *parent = nullptr);
    QPlainTextEdit *edit() const { return _edit; }
    QString text() const;
    void bind(AccountTextRef text);
    void setValidator(AccountValidator validator) { _validator = std::move(validator); }
    bool validate();
    MobileKitText *errorText() const { return _error; }

Q_SIGNALS:
    void edited();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPlainTextEdit *_edit;
    MobileKitText *_error;
    AccountTextRef _text;
    AccountValidator _validator;
    bool _syncing = false;
};

class MobileEditProfilePage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileEditProfilePage(MobileEditProfileController *controller, QWidget *parent = nullptr);
    MobileEditProfileController *profileController() const;
    AccountField *nicknameField() const { return _nickname; }
    MobileProfileTextArea *signatureField() const { return _signature; }
    MobileKitText *nicknameCounter() const { return _nicknameCounter; }
    MobileKitText *signatureCounter() const { return _signatureCounter; }
    DesktopButton *saveButton() const { return _save; }
    // Saves and closes the page with true when the save succeeded.
    void pressSave();

protected:
    void build() override;

private:
    void updateCounters();
    AccountField *_nickname;
    MobileProfileTextArea *_signature;
    MobileKitText *_nicknameCounter;
    MobileKitText *_signatureCounter;
    DesktopButton *_save;
};

class MobileUserWelcomeController : public DesktopUserWelcomeController {
    Q_OBJECT
public:
    explicit MobileUserWelcomeController(QObject *parent = nullptr);
};

class MobileUserWelcomeView : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileUserWelcomeView(MobileUserWelcomeController *controller, QWidget *parent = nullptr);
    DesktopAuthPrimaryButton *createButton() const { return _create; }

protected:
    void build() override {}

private:
    DesktopAuthPrimaryButton *_create;
};

// The builders of the two routes.
void installMobileProfileRoutes();

} // namespace zorv
