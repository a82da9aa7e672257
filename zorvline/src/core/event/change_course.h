#pragma once
// The order every change of a space takes in the note, task and task-record
// services: the store's write is awaited first; then the rows as the store left
// them are handed on to the sync facade and announced once, as a data change of
// the write's type. Neither of the last two is awaited, so a write returns as
// soon as the store has committed, and a failing hand-off cannot undo it.
#include "core/event/data_change_notifier.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace zorv {

class ChangeCourse {
public:
    // The service's own hand-off (its sendToZorvkeep), with the change type of the write.
    using HandOn = std::function<QCoro::Task<>(ZorvkeepDataType, QList<Json>, DataChangeType)>;

    ChangeCourse(DataChangeNotifier &notifier, HandOn handOn)
        : _notifier(notifier), _handOn(std::move(handOn)) {}

    // After the store's write: hand on, then announce with the change type. The hand-off
    // only hands on: this is the write's one announcement. Nothing for no rows.
    void written(ZorvkeepDataType dataType, QList<Json> rows,
                 DataChangeType changeType = DataChangeType::update) const;
    // The data change alone (the services' onUpdateRows: an update); nothing for no rows.
    void announce(ZorvkeepDataType dataType, QList<Json> rows,
                  DataChangeType changeType = DataChangeType::update) const;

    // Hand-offs and announcements started and not yet ended, over every service (tests
    // wait for none before they look at what a write handed on).
    static int running();

private:
    DataChangeNotifier &_notifier;
    HandOn _handOn;
};

} // namespace zorv
