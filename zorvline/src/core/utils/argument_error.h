#pragma once
// The invalid-argument error of the services. With a parameter name the text
// reads "Invalid argument(s) (name): message"; without one it is the message.
#include <QString>
#include <stdexcept>

namespace zorv {

class ArgumentError : public std::invalid_argument {
public:
    explicit ArgumentError(const QString &message, const QString &name = {})
        : std::invalid_argument(compose(message, name).toStdString()), _message(message), _name(name) {}
    const QString &message() const { return _message; }
    const QString &name() const { return _name; }

private:
    static QString compose(const QString &message, const QString &name) {
        if (name.isEmpty())
            return message;
        return QStringLiteral("Invalid argument(s) (") + name + QStringLiteral("): ") + message;
    }
    QString _message;
    QString _name;
};

} // namespace zorv
