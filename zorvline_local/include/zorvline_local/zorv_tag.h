#pragma once
// A tag row of the space database; its JSON form is its row form.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace zorv {

class SqlRow;

class ZorvTagFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ZorvTag {
    explicit ZorvTag(QString name);

    QString uuid; // new random version-4 uuid by default
    QString name;
    std::optional<QString> color;
    std::optional<QString> icon;
    std::optional<QString> description;
    std::optional<QString> parentId;
    std::int64_t sortOrder = 0;
    std::int64_t useCount = 0;
    bool deleted = false;
    std::optional<QString> deleteBy;
    std::optional<Moment> deleteTime;
    std::optional<QString> createBy;
    std::optional<Moment> createTime;
    std::optional<QString> updateBy;
    std::optional<Moment> updateTime;

    // All fifteen keys, nulls included; times in milliseconds, deleted 1 or 0.
    Json toMap() const;
    Json toJson() const { return toMap(); }
    // Missing uuid or name, or a value of another type, throws ZorvTagFormatError.
    static ZorvTag fromMap(const Json &map);
    static ZorvTag fromRow(const SqlRow &row);

    friend bool operator==(const ZorvTag &, const ZorvTag &) = default;
};

struct TagStatistics {
    QString name;
    std::int64_t taskCount = 0;
    std::int64_t noteCount = 0;
};

struct TagOperationResult {
    std::int64_t affectedCount = 0;
    QStringList affectedTables;
    QString toString() const;
};

} // namespace zorv
