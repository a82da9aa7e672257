/*
 * Starts a LAN hub on loopback, joins two device clients to it and lets a test begin once each
 * sees the other online, with a window whose toast texts can be read back. The build goes hub,
 * clients, window, because joining needs the running hub's key and port, and teardown goes the
 * opposite way. The helpers for employees and projects write through the clients' managers, so
 * they need a finished SetUp. The manual clock stands apart from all this: the hub itself runs on
 * the system clock.
 */
#pragma once
// This device (the current space) and another one joined to a LAN hub on 127.0.0.1, each with its
// own agent database, employees on either, a clock the test moves by hand, and a window for the
// composer's views with a toast layer.
#include "../ai_fixture.h"

#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/project_manager.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QHostAddress>
#include <QLabel>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>

#include <map>

namespace zorv::test {

inline QString devicesText(const char *s) { return QString::fromUtf8(s); }

// Time moves only when the test says so; due timers fire in order of their due time.
class ComposerManualClock : public pilot::AgentClock {
public:
    Moment now() const override { return Moment::fromMillisecondsSinceEpoch(1'700'000'000'000 + _ms); }
    std::int64_t elapsedMicroseconds() const override { return _ms * 1000; }
    std::unique_ptr<pilot::AgentTimer> startTimer(std::chrono::milliseconds interval, bool repeating,
                                                  std::function<void()> onTimeout) override {
        // Ids are not reused, so a handle kept after its one-shot timer has fired cannot erase a
        // newer timer.
        const int id = ++_next;
        _timers[id] = Timer{_ms + interval.count(), repeating ? interval.count() : 0, std::move(onTimeout)};
        // Destroying the handle cancels the timer, so the caller has to keep it, and the clock
        // must outlive it.
        return std::make_unique<Handle>(this, id);
    }
    // With a repeating 100 ms timer started at 0, advance(250) fires at 100 and 200, ends at 250
    // and leaves the next due time at 300.
    void advance(std::chrono::milliseconds by) {
        const std::int64_t until = _ms + by.count();
        // The search starts afresh after every callback, since a callback may start or stop
        // timers. One started inside the step fires in the same call if it falls due by its end.
        while (true) {
            auto due = _timers.end();
            for (auto it = _timers.begin(); it != _timers.end(); ++it)
                if (it->second.due <= until && (due == _timers.end() || it->second.due < due->second.due))
                    due = it;
            if (due == _timers.end())
                break;
            // The clock stands at the due time while the callback runs, so a timer started there
            // counts from that moment and not from the end of the step.
            _ms = due->second.due;
            // Copied out because the entry may be gone before the call ends: a one-shot is erased
            // just below, and a repeating callback may stop its own timer.
            std::function<void()> fire = due->second.fire;
            if (due->second.period > 0)
                due->second.due += due->second.period;
            else
                _timers.erase(due);
            fire();
        }
        _ms = until;
    }
    int pending() const { return int(_timers.size()); }

private:
    struct Timer {
        std::int64_t due;
        // Zero marks a one-shot.
        std::int64_t period;
        std::function<void()> fire;
    };
    struct Handle : pilot::AgentTimer {
        Handle(ComposerManualClock *c, int id) : clock(c), id(id) {}
        ~Handle() override { stop(); }
        void stop() override { clock->_timers.erase(id); }
        ComposerManualClock *clock;
        int id;
    };
    std::int64_t _ms = 0;
    int _next = 0;
    std::map<int, Timer> _timers;
};

class ComposerDevicesTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        otherId = QStringLiteral("device-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        here = &join(spaceId, hereDir.path());
        other = &join(otherId, otherDir.path());
        // Each client keeps its own view of who is online, so both directions are awaited.
        ASSERT_TRUE(waitUntil([&] { return sees(*here, otherId) && sees(*other, spaceId); }));
        window = new QWidget;
        window->resize(1200, 800);
        auto *column = new QVBoxLayout(window);
        column->addStretch(1);
        new ui::ToastOverlay(window);
        window->show();
    }
    void TearDown() override {
        delete window;
        for (pilot::DeviceClient *c : {here, other})
            if (c)
                run(c->disconnect());
        run(hub->stop());
        AiTest::TearDown();
    }
    pilot::DeviceClient &join(const QString &id, const QString &dir) {
        // The client finds the hub's key under a name made from its own id, so the key is stored
        // before it connects.
        run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(id);
        run(client.initialize(pilot::DeviceClientConfig{dir, QStringLiteral("127.0.0.1"), int(hub->hostPort()),
                                                        QStringLiteral("作曲")}));
        run(client.connect());
        return client;
    }
    static bool sees(pilot::DeviceClient &client, const QString &id) {
        for (const pilot::LanDeviceInfo &d : run(client.getOnlineDevices()))
            if (d.id == id)
                return true;
        return false;
    }
    // An employee whose agent runs on `owner`, stored on both devices.
    pilot::AiEmployeeEntity employeeOn(pilot::DeviceClient &owner, const QString &name,
                                       std::function<void(pilot::AiEmployeeEntity &)> fill = {}) {
        pilot::AiEmployeeEntity e;
        e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        e.name = name;
        e.provider = QStringLiteral("openai");
        e.model = QStringLiteral("gpt-4o");
        e.apiKey = QStringLiteral("KEY-AGENT");
        e.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/v1");
        e.currentDeviceId = owner.deviceId();
        // Runs after the defaults and before both saves, so it can override any field and the two
        // databases still get the same employee.
        if (fill)
            fill(e);
        run(here->employeeManager().saveEmployee(e));
        run(other->employeeManager().saveEmployee(e));
        return e;
    }
    pilot::ProjectEntity project(const char *title, std::optional<QString> workPath = std::nullopt,
                                 std::optional<QString> description = std::nullopt) {
        pilot::ProjectEntity p;
        p.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        p.spaceId = spaceId;
        p.title = QString::fromUtf8(title);
        p.workPath = std::move(workPath);
        p.description = std::move(description);
        return run(here->projectManager().createProject(p));
    }
    QStringList toasts() const {
        QStringList out;
        // Only toasts that are labels are read; without an overlay the list is empty.
        if (auto *overlay = window->findChild<ui::ToastOverlay *>())
            for (QWidget *t : overlay->toasts())
                if (auto *label = qobject_cast<QLabel *>(t))
                    out << label->text();
        return out;
    }

    QTemporaryDir hubFiles, hereDir, otherDir;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    QString otherId;
    pilot::DeviceClient *here = nullptr;
    pilot::DeviceClient *other = nullptr;
    QWidget *window = nullptr;
};

} // namespace zorv::test
