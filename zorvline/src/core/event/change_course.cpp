#include "core/event/change_course.h"

#include "zorvline_shared/fire_and_forget.h"

namespace zorv {

void ChangeCourse::written(ZorvkeepDataType dataType, QList<Json> rows, DataChangeType changeType) const {
    if (rows.isEmpty())
        return;
    fireAndForget(_handOn(dataType, rows, changeType));
    announce(dataType, std::move(rows), changeType);
}

void ChangeCourse::announce(ZorvkeepDataType dataType, QList<Json> rows, DataChangeType changeType) const {
    if (rows.isEmpty())
        return;
    fireAndForget(_notifier.notifyChange(changeType, std::move(rows), dataType));
}

} // namespace zorv
