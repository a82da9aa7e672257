#pragma once
// The layout of a space database at schema version 32: 50 tables and the
// index definitions that the creation step makes.
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <string>

namespace zorv {

class SqlExecutor;

struct AllSchemas {
    // The 50 "CREATE TABLE" statements in creation order.
    static const QStringList &allCreateSqls();
    static const QStringList &tableNames();
    static QString createSql(const QString &table);
    // The nine tables of the AI employee group and the 48 index statements that only upgrades make.
    static const QStringList &aiEmployeeTables();
    static const QStringList &aiEmployeeIndexSqls();
};

struct IndexDef {
    const char *name;
    const char *table;
    const char *columns; // one column, or several separated by ", "

    QString createIfNotExistsSql() const {
        return QStringLiteral("CREATE INDEX IF NOT EXISTS ") + QLatin1String(name) + QStringLiteral(" ON ") +
               QLatin1String(table) + u'(' + QLatin1String(columns) + u')';
    }
};

struct IndexDefinitions {
    // The 81 plain indexes of a new file, in creation order.
    static const QList<IndexDef> &allIndexes();
    static IndexDef byName(const char *name);
    // Variadic, so that it can be called inside a co_await expression.
    template <typename... N>
    static QList<IndexDef> byNames(N... names) {
        return QList<IndexDef>{byName(names)...};
    }

    // Never throws: "already exists" is dropped silently, any other failure is one console line.
    static QCoro::Task<> createIndexes(SqlExecutor &db, QList<IndexDef> defs);
    static QCoro::Task<> createIndex(SqlExecutor &db, IndexDef def);
};

} // namespace zorv
