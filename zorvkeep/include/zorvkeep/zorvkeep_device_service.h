#pragma once
// Device records: this installation's record on the back end, a local cache of
// records, and the list of installations found in the devices folder.
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_device_info.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QStringList>

#include <memory>

namespace zorvkeep {

class ZorvkeepDeviceServiceImpl;

class ZorvkeepDeviceService {
public:
    virtual ~ZorvkeepDeviceService() = default;
    virtual ZorvkeepDeviceInfo getDeviceSystemInfo() const = 0;
    virtual QCoro::Task<bool> uploadDeviceInfo() = 0;
    virtual QCoro::Task<QStringList> queryDeviceIdList() = 0;

    // A new service with an empty map that loads the local cache at once.
    static std::unique_ptr<ZorvkeepDeviceServiceImpl> getInstance(const ZorvkeepConfig &config);
};

class ZorvkeepDeviceServiceImpl : public ZorvkeepDeviceService {
public:
    explicit ZorvkeepDeviceServiceImpl(ZorvkeepConfig config);
    void setConfig(ZorvkeepConfig config) { _config = std::move(config); }

    ZorvkeepDeviceInfo getDeviceSystemInfo() const override;
    QCoro::Task<bool> uploadDeviceInfo() override;
    // Ids in the order first seen; ids that are not safe folder names are left out.
    QCoro::Task<QStringList> queryDeviceIdList() override;

    const QMap<QString, ZorvkeepDeviceInfo> &deviceMap() const { return _devices; }

private:
    void loadDeviceInfoCache();
    void saveDeviceInfoCache();

    ZorvkeepConfig _config;
    QMap<QString, ZorvkeepDeviceInfo> _devices;
};

} // namespace zorvkeep
