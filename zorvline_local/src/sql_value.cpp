/*
 * Converts a stored SQL value to the C++ type a caller asks for and finds values in a row by
 * column name. In the toOpt methods NULL reads as nullopt and a value of the wrong kind throws
 * SqlTypeError; toBlob gives empty bytes for both instead.
 */
#include "zorvline_local/sql_value.h"
#include "zorvline_local/sqlite_database.h"

#include <cmath>

namespace zorv {

std::optional<std::int64_t> SqlValue::toOptInt() const {
    if (isNull())
        return std::nullopt;
    if (auto *i = std::get_if<std::int64_t>(&_v))
        return *i;
    if (auto *d = std::get_if<double>(&_v)) {
        // Cuts toward zero: 3.9 gives 3 and -3.9 gives -3. NaN and the infinities go on to the
        // throw below.
        if (std::isfinite(*d))
            return std::int64_t(std::trunc(*d));
        throw SqlTypeError("a real number that is not finite is no integer");
    }
    throw SqlTypeError("the value is not a number");
}

std::optional<double> SqlValue::toOptReal() const {
    if (isNull())
        return std::nullopt;
    if (auto *i = std::get_if<std::int64_t>(&_v))
        return double(*i);
    if (auto *d = std::get_if<double>(&_v))
        return *d;
    throw SqlTypeError("the value is not a number");
}

std::optional<QString> SqlValue::toOptText() const {
    if (isNull())
        return std::nullopt;
    if (auto *s = std::get_if<QString>(&_v))
        return *s;
    throw SqlTypeError("the value is not a text");
}

QByteArray SqlValue::toBlob() const {
    if (auto *b = std::get_if<QByteArray>(&_v))
        return *b;
    if (auto *s = std::get_if<QString>(&_v))
        return s->toUtf8();
    return {};
}

const QStringList &SqlRow::columns() const {
    static const QStringList empty;
    return _columns ? *_columns : empty;
}

int SqlRow::indexOf(const QString &column) const {
    if (!_columns)
        return -1;
    return int(_columns->indexOf(column));
}

SqlValue SqlRow::value(const QString &column) const {
    const int i = indexOf(column);
    // An unknown column reads as NULL, so a misspelt name raises no error here.
    return i < 0 ? SqlValue() : _values.at(i);
}

void SqlRow::set(const QString &column, SqlValue value) {
    const int i = indexOf(column);
    if (i >= 0) {
        _values[i] = std::move(value);
        return;
    }
    // The rows of one result share a single column list, so a new column goes into a copy.
    // Appended in place, it would appear in the other rows, which have no value at that index.
    auto columns = std::make_shared<QStringList>(this->columns());
    columns->append(column);
    _columns = std::move(columns);
    _values.append(std::move(value));
}

} // namespace zorv
