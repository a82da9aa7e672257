#pragma once
// Work a device's services start without waiting for it (the registration, the device list and
// the employees' online states after a connect or a device event, marking remote employees
// offline): counted per device, so whoever ends a device can wait until it has settled.
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <type_traits>
#include <utility>

namespace zorv::pilot {

class DeviceBackgroundWork {
public:
    // Starts `work` without waiting for it; an escaped failure goes to the uncaught-error handler.
    static void start(const QString &deviceId, QCoro::Task<> work);
    // The same for a coroutine callable, kept until its task has ended.
    template <typename F>
        requires std::is_invocable_v<F>
    static void start(const QString &deviceId, F f) {
        startCallable(deviceId, std::function<QCoro::Task<>()>(std::move(f)));
    }
    // No work started through start() for the device is still running.
    static bool settled(const QString &deviceId);

private:
    static void startCallable(const QString &deviceId, std::function<QCoro::Task<>()> work);
};

} // namespace zorv::pilot
