#pragma once
// The field-wise write the stores share: only the named columns of a record over its live row.
#include "zorvline_local/row_converter.h"

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <string>

namespace zorv::live_fields {

// The named columns of the record (and updateTime) over its live row, so that every other column
// keeps what is stored. The names come from callers: only the record's own columns are written,
// never its key, owner or deletion state; any other name is refused with std::invalid_argument.
template <class R>
SqlStatement update(const R &record, const QStringList &fields, const char *kind) {
    static const QStringList fixed{QStringLiteral("uuid"), QStringLiteral("userId"), QStringLiteral("deleted"),
                                   QStringLiteral("deleteBy"), QStringLiteral("deleteTime"), QStringLiteral("updateTime")};
    const QStringList columns = RowConverter<R>::columns();
    for (const QString &field : fields)
        if (!columns.contains(field) || fixed.contains(field))
            throw std::invalid_argument(std::string("not a writable ") + kind + " column: " + field.toStdString());
    RowMap written;
    for (const auto &[column, value] : RowConverter<R>::toRow(record))
        if (fields.contains(column) || column == u"updateTime")
            written.append({column, value});
    return updateStatement(RowConverter<R>::table(), written, QStringLiteral("uuid = ? AND userId = ? AND deleted = 0"),
                           sqlArgs(record.uuid, 0));
}

} // namespace zorv::live_fields
