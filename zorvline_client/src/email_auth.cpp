/*
 * Runs the email sign-in, account and password calls against the authentication module and turns
 * their failures into plain results. The public methods build the parameters and go through
 * `call`, or through `callForYes` when the answer is a boolean. An empty optional or false covers
 * both a refusal and a failed call. The exception is a call without an HTTP answer: when
 * `_throwWhenUnanswered` is set, it is passed on to the caller. Only `authenticate` touches the
 * session.
 */
#include "zorvline_client/email_auth.h"

#include "zorvline_client/client.h"
#include "zorvline_client/record_fields.h"
#include "zorvline_shared/log_util.h"

namespace zorv {

// An empty result means that the call failed; an answer of JSON null comes back as a filled
// optional holding null. The callers that expect an account therefore test for both.
QCoro::Task<std::optional<Json>> EmailAuth::call(QString method, Json params) {
    try {
        Json answer = co_await _auth.callForJson(kEndpoint, method, std::move(params));
        co_return answer;
    } catch (const ClientException &e) {
        // The client has logged it, with the sent secrets blanked out.
        if (_throwWhenUnanswered && e.statusCode() == 0)
            throw;
    } catch (const std::exception &e) {
        LogUtil::warn(QStringLiteral("[EmailAuth] %1 failed: %2").arg(method, QString::fromUtf8(e.what())));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> EmailAuth::callForYes(QString method, Json params) {
    const std::optional<Json> answer = co_await call(method, std::move(params));
    if (!answer)
        co_return false;
    // Checked first because `get<bool>` throws on another type; a text such as "true" counts as
    // no.
    if (!answer->is_boolean()) {
        LogUtil::warn(QStringLiteral("[EmailAuth] %1: the answer is no yes or no").arg(method));
        co_return false;
    }
    co_return answer->get<bool>();
}

QCoro::Task<std::optional<AccountRecord>> EmailAuth::authenticate(SessionManager &session, QString email,
                                                                  QString password) {
    Json params = Json::object();
    params["email"] = email;
    params["password"] = password;
    const std::optional<Json> answer = co_await call(QStringLiteral("authenticate"), std::move(params));
    if (!answer || answer->is_null())
        co_return std::nullopt;
    QString key;
    AccountRecord user;
    try {
        // On an answer that is not an object, `find` gives the end iterator, so it can run before
        // the type test in the next line.
        const auto keyIt = answer->find("key");
        if (!answer->is_object() || keyIt == answer->end() || !keyIt->is_string() ||
            keyIt->get_ref<const std::string &>().empty())
            throw RecordTypeError("the answer holds no key");
        key = keyIt->get<QString>();
        const auto userIt = answer->find("user");
        if (userIt == answer->end())
            throw RecordTypeError("the answer holds no account");
        // Throws when a field has the wrong type or "id" is missing. Key and account are both read
        // before the session is touched, so an incomplete answer leaves the session as it was.
        user = AccountRecord::fromJson(*userIt);
    } catch (const std::exception &e) {
        // The message names what is missing, never the key itself.
        LogUtil::warn(QStringLiteral("[EmailAuth] authenticate: the answer is incomplete: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    try {
        // Awaited before the account is returned, so a caller that gets an account finds the
        // session already holding the key.
        co_await session.registerSignedInUser(key, user);
    } catch (const std::exception &e) {
        // A key that cannot be kept leaves no half sign-in behind.
        LogUtil::warn(QStringLiteral("[EmailAuth] authenticate: the session could not be kept: ") +
                      QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    co_return user;
}

QCoro::Task<bool> EmailAuth::createAccountRequest(QString userName, QString email, QString password) {
    Json params = Json::object();
    params["userName"] = userName;
    params["email"] = email;
    // The client blanks values by parameter name, so "password", "newPassword" and
    // "verificationCode" have to match its list; under another name the value would no longer be
    // blanked in messages.
    params["password"] = password;
    const bool yes = co_await callForYes(QStringLiteral("createAccountRequest"), std::move(params));
    co_return yes;
}

// Returns the new account but neither receives a key nor changes the session; signing in takes a
// separate `authenticate`.
QCoro::Task<std::optional<AccountRecord>> EmailAuth::createAccount(QString email, QString verificationCode) {
    Json params = Json::object();
    params["email"] = email;
    params["verificationCode"] = verificationCode;
    const std::optional<Json> answer = co_await call(QStringLiteral("createAccount"), std::move(params));
    if (!answer || answer->is_null())
        co_return std::nullopt;
    try {
        co_return AccountRecord::fromJson(*answer);
    } catch (const std::exception &e) {
        LogUtil::warn(QStringLiteral("[EmailAuth] createAccount: the account is unreadable: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> EmailAuth::startPasswordReset(QString email) {
    Json params = Json::object();
    params["email"] = email;
    const bool yes = co_await callForYes(QStringLiteral("startPasswordReset"), std::move(params));
    co_return yes;
}

// Sends no email address: the code and the new password are all the server is given.
QCoro::Task<bool> EmailAuth::finishPasswordReset(QString verificationCode, QString newPassword) {
    Json params = Json::object();
    params["verificationCode"] = verificationCode;
    params["newPassword"] = newPassword;
    const bool yes = co_await callForYes(QStringLiteral("finishPasswordReset"), std::move(params));
    co_return yes;
}

} // namespace zorv
