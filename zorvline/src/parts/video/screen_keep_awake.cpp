/*
 * Counts the holders and keeps at most one screen saver inhibition on the session bus for them.
 * The first acquire sends an asynchronous Inhibit whose reply brings a cookie, and the last
 * release hands that cookie back. The state is one static object without a lock, so calls belong
 * on a single thread, the one whose event loop delivers the reply.
 */
#include "parts/video/screen_keep_awake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <optional>

namespace zorv {

namespace {

struct KeepAwakeState {
    int holders = 0;
    std::optional<uint> cookie;
    // True from sending Inhibit until its reply; keeps a new first holder from asking for a second
    // cookie meanwhile.
    bool requesting = false;
};

KeepAwakeState &keepAwakeState() {
    static KeepAwakeState state;
    return state;
}

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

void keepAwakeUninhibit(uint cookie) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService, QStringLiteral("UnInhibit"));
    call << cookie;
    bus.asyncCall(call);
}

void keepAwakeInhibit() {
    KeepAwakeState &state = keepAwakeState();
    if (state.cookie || state.requesting)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService, QStringLiteral("Inhibit"));
    call << QStringLiteral("zorvline") << QStringLiteral("正在播放视频");
    state.requesting = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher] {
        watcher->deleteLater();
        KeepAwakeState &s = keepAwakeState();
        s.requesting = false;
        QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError())
            return;
        // The count may have moved during the call: acquire, release, acquire goes 1, 0, 1 with
        // one request, and its cookie serves the new holder.
        if (s.holders > 0)
            s.cookie = reply.value();
        else
            keepAwakeUninhibit(reply.value()); // every holder left while the call was out
    });
}

} // namespace

void ScreenKeepAwake::acquire() {
    if (keepAwakeState().holders++ == 0)
        keepAwakeInhibit();
}

void ScreenKeepAwake::release() {
    KeepAwakeState &state = keepAwakeState();
    if (state.holders <= 0)
        return;
    // Without a cookie there is nothing to hand back; if a request is still out, its reply handler
    // ends the hold.
    if (--state.holders == 0 && state.cookie) {
        keepAwakeUninhibit(*state.cookie);
        state.cookie.reset();
    }
}

int ScreenKeepAwake::holders() { return keepAwakeState().holders; }

bool ScreenKeepAwake::isInhibited() { return keepAwakeState().cookie.has_value(); }

} // namespace zorv
