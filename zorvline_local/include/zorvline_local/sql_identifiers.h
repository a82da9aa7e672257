#pragma once
// Names that go into a statement's text (columns, tables, sort keys) are
// taken only from fixed lists; anything else is refused.
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <stdexcept>

namespace zorv {

class SqlIdentifierError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The name itself when it is one of the allowed ones; else SqlIdentifierError.
inline const QString &checkedIdentifier(const QString &name, std::initializer_list<const char *> allowed) {
    for (const char *a : allowed)
        if (name == QLatin1String(a))
            return name;
    throw SqlIdentifierError("identifier not allowed here: " + name.toStdString());
}

// The same against a list built at run time.
inline const QString &checkedIdentifier(const QString &name, const QStringList &allowed) {
    if (allowed.contains(name))
        return name;
    throw SqlIdentifierError("identifier not allowed here: " + name.toStdString());
}

// `text` as a piece of a LIKE pattern that matches it literally: "%", "_" and
// "\" lose their meaning (use with ESCAPE '\'). Every keyword search uses it.
inline QString likeEscaped(const QString &text) {
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

// A LIKE pattern that matches `text` literally inside any text (use with ESCAPE '\').
inline QString likeContains(const QString &text) { return u'%' + likeEscaped(text) + u'%'; }

} // namespace zorv
