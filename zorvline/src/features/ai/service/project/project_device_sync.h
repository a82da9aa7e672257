#pragma once
// The exchange of agent projects with the user's other devices: one project sent to every
// online device, a pull of the online devices' projects, and a delete that also reaches
// them, through the device client by default. Tests put recorders in their place.
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace zorv::pilot {
class DeviceClient;
}

namespace zorv {

struct ProjectDeviceSync {
    static std::function<QCoro::Task<>(pilot::DeviceClient &, QString uuid)> broadcastProjectToAllDevices;
    static std::function<QCoro::Task<>(pilot::DeviceClient &)> syncProjectsFromDevices;
    static std::function<QCoro::Task<>(pilot::DeviceClient &, QString uuid)> deleteProjectWithSync;
    static void reset();
    static void ensure();
};

} // namespace zorv
