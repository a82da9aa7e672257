#pragma once
// The exchange of global skills with the user's other devices: a pull from the online
// devices and a send of all global skills to them, through the device client by default.
// Tests put recorders in their place.
#include <QCoro/QCoroTask>

#include <functional>

namespace zorv::pilot {
class DeviceClient;
}

namespace zorv {

struct GlobalSkillDeviceSync {
    static std::function<QCoro::Task<>(pilot::DeviceClient &)> syncSkillsFromDevices;
    static std::function<QCoro::Task<>(pilot::DeviceClient &)> broadcastGlobalSkillsToAllDevices;
    static void reset();
    static void ensure();
};

} // namespace zorv
