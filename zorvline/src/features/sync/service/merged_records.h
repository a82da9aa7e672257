#pragma once
// Merged rows read into the records of their kind one by one: a row that does
// not convert or does not read as its record is left out and named, and the
// rest of its batch is still stored. The merge then fails with
// UnreadableRecordsError, which names the kind, once the good rows are in.
#include "core/entity/zorvkeep_data_type.h"
#include "features/sync/service/zorv_model_convert.h"
#include "zorvline_shared/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <stdexcept>
#include <utility>

namespace zorv {

// A merged row that did not read: its place in the merged rows, its uuid and why.
struct UnreadableRow {
    qsizetype index = 0;
    QString uuid;
    QString error;
};

// Rows of one or more kinds that were not stored because they do not read as their records.
class UnreadableRecordsError : public std::runtime_error {
public:
    struct Kind {
        QString kind; // the kind's wire name
        int count = 0;
        QString example;   // why the first of them did not read
        QStringList uuids; // theirs, where they have one
    };
    explicit UnreadableRecordsError(QList<Kind> kinds);
    const QList<Kind> &kinds() const { return _kinds; }
    // "2 条 docNodeContent 记录无法读取，未保存：<why>", kinds joined by "；".
    static QString describe(const QList<Kind> &kinds);

private:
    QList<Kind> _kinds;
};

// Unreadable rows counted by kind, in the order the kinds first failed.
class UnreadableRecordTally {
public:
    void add(const UnreadableRecordsError &error);
    bool isEmpty() const { return _kinds.isEmpty(); }
    QString describe() const { return UnreadableRecordsError::describe(_kinds); }
    // Throws what was counted as one error and starts again; nothing when nothing was.
    void throwIfAny();

private:
    QList<UnreadableRecordsError::Kind> _kinds;
};

namespace merged_records_detail {
QString uuidOf(const Json &row);
void logUnreadable(ZorvkeepDataType type, qsizetype index, const QString &error, const Json &row);
} // namespace merged_records_detail

// Each row converted for its kind (ZorvModelConvert) and read with `read`; the rows that do not
// convert or read are listed in `unreadable` (and logged), the others read in order.
template <class R, class Read>
QList<R> readMergedRows(ZorvkeepDataType type, const QList<Json> &rows, Read &&read,
                        QList<UnreadableRow> &unreadable) {
    QList<R> out;
    out.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QString error;
        if (const std::optional<Json> converted = ZorvModelConvert::convertRow(type, rows[i], &error)) {
            try {
                out.append(read(*converted));
                continue;
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
        }
        merged_records_detail::logUnreadable(type, i, error, rows[i]);
        unreadable.append(UnreadableRow{i, merged_records_detail::uuidOf(rows[i]), error});
    }
    return out;
}

// The places of the rows, for the merge's stored marks.
QList<qsizetype> indexesOf(const QList<UnreadableRow> &rows);

// Throws UnreadableRecordsError naming the kind when there are such rows.
void throwIfUnreadable(ZorvkeepDataType type, const QList<UnreadableRow> &rows);

} // namespace zorv
