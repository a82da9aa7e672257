#include "features/ai/ui/employee_list/employee_list_load.h"

#include "core/lifecycle/completion.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"

namespace zorv {

struct EmployeeListLoad::Read {
    Completion done;
    QList<pilot::AiEmployeeEntity> employees;
    std::exception_ptr error;
};

EmployeeListLoad::EmployeeListLoad() = default;
EmployeeListLoad::~EmployeeListLoad() = default;

QCoro::Task<QList<pilot::AiEmployeeEntity>> EmployeeListLoad::load(pilot::DeviceClient &client, bool fresh) {
    // The read is held here, not through this object: a list closed meanwhile frees it.
    std::shared_ptr<Read> read = _running;
    if (fresh || !read || !read->done.running) {
        read = std::make_shared<Read>();
        read->done.running = true;
        _running = read;
        ++_reads;
        try {
            pilot::EmployeeListOptions options;
            options.allDevices = true;
            options.withApiKeys = false;
            read->employees = co_await client.employeeManager().getEmployees(options);
        } catch (...) {
            read->error = std::current_exception();
        }
        read->done.finish();
    } else {
        co_await read->done.wait();
    }
    if (read->error)
        std::rethrow_exception(read->error);
    QList<pilot::AiEmployeeEntity> out = read->employees;
    co_return out;
}

} // namespace zorv
