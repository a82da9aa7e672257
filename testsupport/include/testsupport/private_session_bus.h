// A D-Bus session bus of a test's own (a dbus-daemon of its own, with no service to start), for
// the processes a test starts with DBUS_SESSION_BUS_ADDRESS set to `address`.
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace zorv::test {

class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;
    ~PrivateSessionBus() {
        _daemon.kill();
        _daemon.waitForFinished(10000);
    }

    // True once the daemon runs and told its address.
    bool start() {
        QFile config(_dir.filePath(QStringLiteral("session.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        config.close();
        _daemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"), QStringLiteral("--config-file=") + config.fileName()});
        if (!_daemon.waitForStarted(10000))
            return false;
        while (!_daemon.canReadLine() && _daemon.waitForReadyRead(10000)) {
        }
        address = QString::fromUtf8(_daemon.readLine()).trimmed();
        return !address.isEmpty();
    }

    // A folder that lives as long as the bus (a home for the processes on it).
    QString folder() const { return _dir.path(); }

    QString address;

private:
    QTemporaryDir _dir;
    QProcess _daemon;
};

} // namespace zorv::test
