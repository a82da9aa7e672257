#pragma once
// The e-mail authentication of an account server's auth module (endpoint
// "auth.email"): sign-in, account request and validation by a mailed code,
// password-reset request and reset. Every call answers none or false when it
// fails, whether the server refuses, answers something unreadable or cannot be
// reached (unless told to throw then); the failure is logged in one line that
// holds no password or key.
#include "zorvline_client/session_manager.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorv {

class ModuleCaller;

class EmailAuth {
public:
    // The module's endpoint that serves the e-mail calls.
    static inline const QString kEndpoint = QStringLiteral("email");

    explicit EmailAuth(ModuleCaller &auth) : _auth(auth) {}

    // A call that got no answer at all (no connection, a time-out: the ClientException's status
    // is 0) throws that exception instead of answering none, so that a caller can tell it from a
    // refusal.
    void throwWhenUnanswered(bool on) { _throwWhenUnanswered = on; }

    // Signs in with the e-mail and the password, both sent as given. On success the key the
    // server hands out and the account are registered with the session manager, which keeps
    // the key in its storage; the account is the answer.
    QCoro::Task<std::optional<AccountRecord>> authenticate(SessionManager &session, QString email, QString password);
    // Asks for a new account; true when the server mailed a verification code to the e-mail.
    QCoro::Task<bool> createAccountRequest(QString userName, QString email, QString password);
    // Validates the requested account with the mailed code; the new account, or none.
    QCoro::Task<std::optional<AccountRecord>> createAccount(QString email, QString verificationCode);
    // True when the server mailed a reset code to the e-mail.
    QCoro::Task<bool> startPasswordReset(QString email);
    // True when the account of the code now has the new password.
    QCoro::Task<bool> finishPasswordReset(QString verificationCode, QString newPassword);

private:
    // The JSON answer of a call, none when it failed (logged without secrets).
    QCoro::Task<std::optional<Json>> call(QString method, Json params);
    QCoro::Task<bool> callForYes(QString method, Json params);

    ModuleCaller &_auth;
    bool _throwWhenUnanswered = false;
};

} // namespace zorv
