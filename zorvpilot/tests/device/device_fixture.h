#pragma once
// Device-layer tests: two devices' agent databases and a recorder of broadcast values
// that drains the event loop instead of waiting for a fixed time.
#include "persistence/agent_store_fixture.h"
#include "testsupport/device_work_wait.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvpilot/device/data_sync_manager.h"
#include "zorvpilot/device/device_background_work.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/detached_writes.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QStringList>

namespace zorv::pilot::fakes {

template <typename T>
class Drained {
public:
    explicit Drained(Broadcast<T> &channel)
        : _values(std::make_shared<QList<T>>()),
          _subscription(channel.subscribe([values = _values](const T &value) { values->append(value); })) {}
    // Everything delivered once the queued deliveries (and the ones they queue) have run.
    QList<T> values() {
        for (int i = 0; i < 4; ++i)
            zorv::test::pump();
        return *_values;
    }
    // The values delivered since the last take.
    QList<T> take() {
        QList<T> all = values();
        _values->clear();
        return all;
    }
    bool waitForCount(qsizetype count) {
        return zorv::test::waitUntil([&] { return _values->size() >= count; });
    }

private:
    std::shared_ptr<QList<T>> _values;
    Subscription _subscription;
};

inline AiEmployeeEntity deviceEmployee(const QString &uuid, std::optional<QString> device,
                                       std::optional<QString> current) {
    AiEmployeeEntity e;
    e.uuid = uuid;
    e.name = QStringLiteral("员工 ") + uuid;
    e.deviceId = std::move(device);
    e.currentDeviceId = std::move(current);
    e.createTime = Moment::fromMillisecondsSinceEpoch(1);
    e.updateTime = Moment::fromMillisecondsSinceEpoch(2);
    return e;
}

} // namespace zorv::pilot::fakes
