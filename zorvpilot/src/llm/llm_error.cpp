/*
 * Builds the errors of the LLM client and renders them as text. The named constructors fix which
 * kind, failure, status and body go together, so callers cannot mix them up. The private text is
 * made once, at construction, from the same toString() that callers can use.
 */
#include "zorvpilot/llm/llm_error.h"

namespace zorv::pilot {

LlmError::LlmError(Kind kind, HttpFailure failure, std::optional<int> statusCode, QString body, QString message,
                   QString inner)
    : _kind(kind), _failure(failure), _statusCode(statusCode), _responseBody(std::move(body)),
      _message(std::move(message)), _innerError(std::move(inner)) {
    // Must stay in the body: toString() reads the fields that the initialisers have just set.
    _what = toString().toStdString();
}

LlmError LlmError::authentication(int statusCode, QString responseBody, QString message) {
    return LlmError(Kind::Authentication, HttpFailure::BadResponse, statusCode, std::move(responseBody),
                    std::move(message), {});
}

// Has the same failure as authentication(); only the kind tells the two apart.
LlmError LlmError::badResponse(int statusCode, QString responseBody, QString message) {
    return LlmError(Kind::Http, HttpFailure::BadResponse, statusCode, std::move(responseBody), std::move(message), {});
}

// For a reply that arrived but cannot be used, such as one that is not JSON; hence no status and
// no transport failure.
LlmError LlmError::provider(QString message, QString responseBody) {
    return LlmError(Kind::Provider, HttpFailure::None, std::nullopt, std::move(responseBody), std::move(message), {});
}

// No response is at hand here, so status and body stay empty. The inner error is kept in its own
// field and does not show in toString().
LlmError LlmError::request(HttpFailure failure, QString message, QString innerError) {
    return LlmError(Kind::Http, failure, std::nullopt, {}, std::move(message), std::move(innerError));
}

QString LlmError::toString() const {
    switch (_kind) {
    case Kind::Authentication:
        return QStringLiteral("Authentication failed (HTTP %1): %2").arg(_statusCode.value_or(0)).arg(_message);
    case Kind::Provider:
        return QStringLiteral("Provider error: ") + _message;
    case Kind::Http:
        // Only a bad response carries a status: 500 with "overloaded" gives "HTTP 500:
        // overloaded", while a time-out shows its message alone.
        if (_failure == HttpFailure::BadResponse)
            return QStringLiteral("HTTP %1: %2").arg(_statusCode.value_or(0)).arg(_message);
        return _message;
    }
    // Reached only by a value outside the enumerators.
    return _message;
}

QString LlmError::kindName(Kind kind) {
    switch (kind) {
    case Kind::Authentication: return QStringLiteral("authentication");
    case Kind::Provider: return QStringLiteral("provider");
    case Kind::Http: return QStringLiteral("http");
    }
    return {};
}

QString LlmError::failureName(HttpFailure failure) {
    switch (failure) {
    case HttpFailure::None: return QStringLiteral("none");
    case HttpFailure::ConnectionTimeout: return QStringLiteral("connectionTimeout");
    case HttpFailure::SendTimeout: return QStringLiteral("sendTimeout");
    case HttpFailure::ReceiveTimeout: return QStringLiteral("receiveTimeout");
    case HttpFailure::BadCertificate: return QStringLiteral("badCertificate");
    case HttpFailure::BadResponse: return QStringLiteral("badResponse");
    case HttpFailure::Cancelled: return QStringLiteral("cancelled");
    case HttpFailure::ConnectionError: return QStringLiteral("connectionError");
    case HttpFailure::Unknown: return QStringLiteral("unknown");
    }
    return {};
}

} // namespace zorv::pilot
