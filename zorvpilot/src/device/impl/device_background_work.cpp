/*
 * Counts, per device, the background coroutines still running, so that other code can ask whether
 * a device has any left. Work arrives as a task or as a callable and is wrapped in a coroutine
 * that holds a guard. The guard raises the device's count and lowers it when the coroutine ends.
 */
#include "zorvpilot/device/device_background_work.h"

#include "zorvline_shared/fire_and_forget.h"

#include <map>
#include <utility>

namespace zorv::pilot {
namespace {

// Per device, the work still running. Everything here runs on the application's thread.
std::map<QString, int> &backgroundWorkRunning() {
    static auto *running = new std::map<QString, int>; // never freed: work may end during the exit
    return *running;
}

struct BackgroundWorkRunning {
    explicit BackgroundWorkRunning(QString id) : deviceId(std::move(id)) { ++backgroundWorkRunning()[deviceId]; }
    ~BackgroundWorkRunning() {
        auto &running = backgroundWorkRunning();
        const auto it = running.find(deviceId);
        // Two works count 2, then 1; the last one brings 0 and erases the entry, whose absence is
        // what settled() tests.
        if (it != running.end() && --it->second <= 0)
            running.erase(it);
    }
    BackgroundWorkRunning(const BackgroundWorkRunning &) = delete;
    BackgroundWorkRunning &operator=(const BackgroundWorkRunning &) = delete;
    QString deviceId;
};

QCoro::Task<> runCounted(QString deviceId, QCoro::Task<> work) {
    // The guard lives in the coroutine frame, so work that throws is counted down too.
    const BackgroundWorkRunning running(std::move(deviceId));
    co_await std::move(work);
}

// The callable stays a parameter of this coroutine because a lambda's captures must outlive the
// coroutine it started.
QCoro::Task<> runCountedCallable(QString deviceId, std::function<QCoro::Task<>()> work) {
    const BackgroundWorkRunning running(std::move(deviceId));
    co_await work();
}

} // namespace

void DeviceBackgroundWork::startCallable(const QString &deviceId, std::function<QCoro::Task<>()> work) {
    fireAndForget(runCountedCallable(deviceId, std::move(work)));
}

void DeviceBackgroundWork::start(const QString &deviceId, QCoro::Task<> work) {
    fireAndForget(runCounted(deviceId, std::move(work)));
}

bool DeviceBackgroundWork::settled(const QString &deviceId) {
    const auto &running = backgroundWorkRunning();
    return running.find(deviceId) == running.end();
}

} // namespace zorv::pilot
