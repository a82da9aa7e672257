#pragma once
// The employees of all of the user's devices as the lists show them: read without their API
// keys (nothing is decrypted), and read once for every caller that asks while a read runs.
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <exception>
#include <memory>

namespace zorv::pilot {
class DeviceClient;
}

namespace zorv {

class Completion;

class EmployeeListLoad {
public:
    EmployeeListLoad();
    ~EmployeeListLoad();
    EmployeeListLoad(const EmployeeListLoad &) = delete;
    EmployeeListLoad &operator=(const EmployeeListLoad &) = delete;

    // Joins the read in flight, else starts one. `fresh` never joins: a caller that has just
    // changed employees itself reads after its change. Throws what the read threw.
    QCoro::Task<QList<pilot::AiEmployeeEntity>> load(pilot::DeviceClient &client, bool fresh = false);
    // Reads started (joins not counted).
    int reads() const { return _reads; }

private:
    struct Read;
    std::shared_ptr<Read> _running;
    int _reads = 0;
};

} // namespace zorv
