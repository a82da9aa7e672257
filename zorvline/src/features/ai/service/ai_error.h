/*
 * Declares the error codes, their text lookups and an exception type that carries a technical and
 * a user-facing message. Code outside the class obtains an error through the factories, since the
 * constructor is private, and that is what ties making one to logging it.
 */
#pragma once
// A classified assistant error. Making one always leaves one error record.
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace zorv {

// The numeric values index the text table in the source file, so the order is part of the
// contract.
enum class AIErrorCode {
    configInvalid, providerNotSet, apiKeyMissing, apiKeyInvalid, networkError, timeout, rateLimitExceeded,
    serviceUnavailable, sessionNotFound, unknown
};

QString aiErrorCodeName(AIErrorCode code);      // "apiKeyMissing"
QString aiErrorCodeText(AIErrorCode code);      // "API_KEY_MISSING"
QString aiErrorTechnicalText(AIErrorCode code); // "API密钥缺失"
QString aiErrorUserText(AIErrorCode code);      // "API密钥未设置，请在设置中配置"

class AIError : public std::exception {
public:
    AIErrorCode code;
    QString message;
    QString userMessage;

    // Logs `message` with {"errorCode": ...} before returning.
    static AIError create(AIErrorCode code, std::exception_ptr error = nullptr,
                          const std::optional<QString> &stackTrace = std::nullopt,
                          const std::optional<QString> &technicalMessage = std::nullopt);
    static AIError fromException(std::exception_ptr error, const std::optional<QString> &stackTrace = std::nullopt);
    static AIErrorCode parseErrorCode(const QString &errorText);
    static bool defaultIsRetryable(const QString &errorText);

    QString toString() const;
    const char *what() const noexcept override { return _what.c_str(); }

private:
    AIError(AIErrorCode c, QString m);
    // Holds the text so that the pointer from what() stays valid while the error is unchanged.
    // Changing message later does not update it.
    std::string _what;
};

} // namespace zorv
