#pragma once
// The edit dialog of the profile: nickname and signature, validated when
// saved. The fetched profile fills only the fields the user has not typed
// into, and one save runs at a time.
#include "features/account/ui/account_form.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/common_records.h"
#include "zorvline_client/session_manager.h"

#include <QCoro/QCoroTask>

namespace zorv {

class AccountButtonRow;

class ModifyUserInfoController : public ui::MvcContextController {
    Q_OBJECT
public:
    static constexpr int kNicknameMax = 20;
    static constexpr int kSignatureMax = 100;

    using MvcContextController::MvcContextController;

    std::optional<AccountRecord> account;
    std::optional<ZorvUserInfo> profile;
    AccountTextRef nickname = makeAccountText();
    AccountTextRef signature = makeAccountText();
    // The form's validation (set by the view); true when every field is valid.
    std::function<bool()> validateForm;
    bool saving() const { return _saving; }

    void onInitState(QWidget *context, ui::MvcView *view) override;
    QCoro::Task<> fetchUserInfo();
    static std::optional<QString> validateNickname(const std::optional<QString> &value);
    static std::optional<QString> validateBio(const std::optional<QString> &value);
    // True when the profile was saved.
    QCoro::Task<bool> saveUserInfo();

private:
    bool _saving = false;
};

class ModifyUserInfoPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit ModifyUserInfoPage(ModifyUserInfoController *controller, QWidget *parent = nullptr);
    ModifyUserInfoController *modifyController() const;
    AccountField *nicknameField() const { return _nickname; }
    AccountTextArea *signatureField() const { return _signature; }
    AccountButtonRow *buttons() const { return _buttons; }
    // Saves and closes with true when the save succeeded.
    void pressSave();

protected:
    void build() override;

private:
    AccountField *_nickname;
    AccountTextArea *_signature;
    AccountButtonRow *_buttons;
};

} // namespace zorv
