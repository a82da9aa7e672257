#pragma once
// The one error type of the LLM client. Callers classify it two ways:
//   - kind(): an authentication error (HTTP 401 or 403), a provider error (the provider
//     answered, but with an error inside the reply or with a reply that cannot be read),
//     or an HTTP error (everything else about the request);
//   - httpFailure(): for the request errors, what went wrong on the wire; a bad response
//     carries the status code and the response body. Provider errors have none.
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace zorv::pilot {

class LlmError : public std::exception {
public:
    enum class Kind { Authentication, Provider, Http };
    enum class HttpFailure {
        None,              // not a request error (provider errors)
        ConnectionTimeout, // no connection within the time-out
        SendTimeout,       // the request did not go out within the time-out
        ReceiveTimeout,    // nothing came back for the length of the time-out
        BadCertificate,    // the server's certificate was refused
        BadResponse,       // an HTTP error status; statusCode() and responseBody() are set
        Cancelled,         // the cancel token stopped the request
        ConnectionError,   // refused, reset, closed early, host not found, ...
        Unknown,           // any other failure; innerError() holds the network layer's text
    };

    static LlmError authentication(int statusCode, QString responseBody, QString message);
    static LlmError badResponse(int statusCode, QString responseBody, QString message);
    static LlmError provider(QString message, QString responseBody = {});
    static LlmError request(HttpFailure failure, QString message, QString innerError = {});

    Kind kind() const { return _kind; }
    HttpFailure httpFailure() const { return _failure; }
    bool isRequestError() const { return _failure != HttpFailure::None; }
    bool isCancelled() const { return _failure == HttpFailure::Cancelled; }
    std::optional<int> statusCode() const { return _statusCode; }
    const QString &responseBody() const { return _responseBody; }
    const QString &message() const { return _message; }
    const QString &innerError() const { return _innerError; }

    // "HTTP 429: <message>", "Network error: ...", "Provider error: ...", ...
    QString toString() const;
    const char *what() const noexcept override { return _what.c_str(); }

    static QString kindName(Kind kind);
    static QString failureName(HttpFailure failure);

private:
    LlmError(Kind kind, HttpFailure failure, std::optional<int> statusCode, QString body, QString message, QString inner);

    Kind _kind;
    HttpFailure _failure;
    std::optional<int> _statusCode;
    QString _responseBody;
    QString _message;
    QString _innerError;
    std::string _what;
};

} // namespace zorv::pilot
