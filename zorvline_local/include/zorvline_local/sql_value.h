#pragma once
// Values, rows and statements of the SQLite access layer.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace zorv {

// One SQLite value: NULL, INTEGER, REAL, TEXT or BLOB.
class SqlValue {
public:
    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(int v) : _v(std::int64_t(v)) {}
    SqlValue(long v) : _v(std::int64_t(v)) {}
    SqlValue(long long v) : _v(std::int64_t(v)) {}
    SqlValue(bool v) : _v(std::int64_t(v ? 1 : 0)) {} // flags are stored as 1 and 0
    SqlValue(double v) : _v(v) {}
    SqlValue(const QString &v) : _v(v) {}
    SqlValue(QString &&v) : _v(std::move(v)) {}
    SqlValue(const char *v) : _v(QString::fromUtf8(v)) {}
    SqlValue(const QByteArray &v) : _v(v) {}
    template <typename T>
    SqlValue(const std::optional<T> &v) {
        if (v)
            *this = SqlValue(*v);
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(_v); }
    bool isInt() const { return std::holds_alternative<std::int64_t>(_v); }
    bool isReal() const { return std::holds_alternative<double>(_v); }
    bool isText() const { return std::holds_alternative<QString>(_v); }
    bool isBlob() const { return std::holds_alternative<QByteArray>(_v); }

    // The integer, or nothing for NULL; a real is cut toward zero; other types throw SqlTypeError.
    std::optional<std::int64_t> toOptInt() const;
    std::int64_t toInt(std::int64_t ifNull = 0) const { return toOptInt().value_or(ifNull); }
    std::optional<double> toOptReal() const;
    // The text, or nothing for NULL; other types throw SqlTypeError.
    std::optional<QString> toOptText() const;
    QString toText() const { return toOptText().value_or(QString()); }
    QByteArray toBlob() const;

    const auto &variant() const { return _v; }
    friend bool operator==(const SqlValue &, const SqlValue &) = default;

private:
    std::variant<std::monostate, std::int64_t, double, QString, QByteArray> _v;
};

using SqlArgs = QList<SqlValue>;

// Builds an argument list. Use it instead of a braced list inside a co_await
// expression (the compiler cannot keep a braced list across a suspension).
template <typename... A>
SqlArgs sqlArgs(A &&...values) {
    SqlArgs out;
    out.reserve(sizeof...(A));
    (out.append(SqlValue(std::forward<A>(values))), ...);
    return out;
}

// "?,?,?": one bound-value mark per value, for a VALUES or an "IN (...)" list.
inline QString placeholders(qsizetype count) {
    QString out;
    out.reserve(count > 0 ? count * 2 : 0);
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            out += u',';
        out += u'?';
    }
    return out;
}

// One result row; the column names are shared by the rows of one result.
class SqlRow {
public:
    SqlRow() = default;
    SqlRow(std::shared_ptr<const QStringList> columns, QList<SqlValue> values)
        : _columns(std::move(columns)), _values(std::move(values)) {}

    const QStringList &columns() const;
    const QList<SqlValue> &values() const { return _values; }
    int size() const { return int(_values.size()); }
    bool contains(const QString &column) const { return indexOf(column) >= 0; }
    // NULL when the column is not in the row.
    SqlValue value(const QString &column) const;
    const SqlValue &at(int index) const { return _values.at(index); }
    void set(const QString &column, SqlValue value); // replaces or appends

private:
    int indexOf(const QString &column) const;
    std::shared_ptr<const QStringList> _columns;
    QList<SqlValue> _values;
};

using SqlRows = QList<SqlRow>;

struct SqlStatement {
    QString sql;
    SqlArgs args;
};

} // namespace zorv
