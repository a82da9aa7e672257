#pragma once
#include <QString>
#include <exception>
#include <stdexcept>

namespace zorv::richtext {

// A stored document that cannot be read. Carries the failure it wraps, if any.
class DocumentDecodeException : public std::runtime_error {
public:
    explicit DocumentDecodeException(const QString &message, std::exception_ptr cause = nullptr)
        : std::runtime_error(message.toStdString()), _message(message), _cause(std::move(cause)) {}

    const QString &message() const { return _message; }
    const std::exception_ptr &cause() const { return _cause; }
    // "DocumentDecodeException: " and the message.
    QString toString() const { return QStringLiteral("DocumentDecodeException: ") + _message; }

private:
    QString _message;
    std::exception_ptr _cause;
};

} // namespace zorv::richtext
