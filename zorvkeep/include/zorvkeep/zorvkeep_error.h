#pragma once
// Failures of the engine. Every one carries the text that callers log or show.
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace zorvkeep {

class ZorvkeepError : public std::runtime_error {
public:
    explicit ZorvkeepError(const QString &message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};

// A bad argument or a malformed input (lengths, formats, names).
class ArgumentError : public ZorvkeepError {
public:
    using ZorvkeepError::ZorvkeepError;
};

// A failure of the local file system; `path` names the file concerned.
class FileSystemError : public ZorvkeepError {
public:
    FileSystemError(const QString &message, const QString &path)
        : ZorvkeepError(path.isEmpty() ? message : message + QStringLiteral(", path = '") + path + u'\''),
          _path(path), _plain(message) {}
    const QString &path() const { return _path; }
    const QString &plainMessage() const { return _plain; }

private:
    QString _path;
    QString _plain;
};

// Input that would grow past the size allowed for it.
class DataTooLargeError : public ZorvkeepError {
public:
    using ZorvkeepError::ZorvkeepError;
};

// An HTTP answer outside the success codes; `statusCode` is the response status (0: no answer).
class HttpError : public ZorvkeepError {
public:
    HttpError(const QString &message, int statusCode) : ZorvkeepError(message), _status(statusCode) {}
    int statusCode() const { return _status; }

private:
    int _status;
};

// A failure answered by an S3-compatible server.
class S3Error : public HttpError {
public:
    S3Error(const QString &code, const QString &s3Message, int statusCode)
        : HttpError(QStringLiteral("S3 error ") + code + QStringLiteral(": ") + s3Message, statusCode), _code(code),
          _s3Message(s3Message) {}
    const QString &code() const { return _code; }
    const QString &s3Message() const { return _s3Message; }

private:
    QString _code;
    QString _s3Message;
};

// The text of any error, as the engine writes it after "失败: ".
QString errorText(std::exception_ptr error);
QString errorText(const std::exception &error);
// The response status of an HTTP failure, if the error is one.
std::optional<int> httpStatusOf(std::exception_ptr error);

} // namespace zorvkeep
