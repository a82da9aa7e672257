// The tray icon: the "tray_manager" channel sets the icon and the menu and
// shows the menu; clicks go to the App's "tray_manager_events" channel.
// Where the desktop has no tray, setting the icon fails with "tray_unavailable".
#include "plugins/plugins.h"

#include <QAction>
#include <QCursor>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

namespace zorv::host {
namespace {

// Gives a null Json as the answer of the handlers that have nothing to report.
QCoro::Task<Json> done() { co_return Json(); }

// Takes the channel and the arguments by value, since the coroutine may still be waiting when
// sendEvent has returned and its locals are gone. The registry is a bare pointer and must outlive
// the call. An exception from the listener ends here: nobody awaits this task.
QCoro::Task<> deliver(PlatformRegistry *registry, QString channel, Json args) {
    try {
        co_await registry->invoke(channel, QStringLiteral("onEvent"), std::move(args));
    } catch (...) {
    }
}

void sendEvent(PlatformRegistry *registry, const QString &name, const QString &key = {}) {
    const QString channel = QStringLiteral("tray_manager_events");
    // An event with no listener is dropped, not queued for later.
    if (!registry || !registry->hasChannel(channel))
        return;
    Json args = Json::object();
    args["eventName"] = name.toStdString();
    // An item with the key "quit" sends both "eventName" and "key"; icon clicks, and items without
    // a key, send "eventName" alone.
    if (!key.isEmpty())
        args["key"] = key.toStdString();
    deliver(registry, channel, std::move(args));
}

// A monochrome mark for when the asset cannot be loaded.
QIcon fallbackIcon() {
    QPixmap pm(32, 32);
    // A new pixmap's pixels are undefined until filled, and the corners outside the rounded square
    // must stay clear.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 7, 7);
    QFont f;
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    // Text is drawn with the pen, which was switched off so that the square has no outline.
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("Z"));
    return QIcon(pm);
}

// Shared by the channel's handlers through a shared_ptr. Each pointer is null until its first set
// call and again after "destroy". The menu is not attached to the icon, so it opens only through
// "popUpContextMenu".
struct TrayState {
    std::unique_ptr<QSystemTrayIcon> icon;
    std::unique_ptr<QMenu> menu;
};

} // namespace

void TrayPlugin::registerWith(const PluginRegistrar &r) {
    auto state = std::make_shared<TrayState>();
    PlatformRegistry *registry = r.registry;
    MethodTable table;
    table
        .on(QStringLiteral("setIcon"),
            [state, registry](const Json &a) {
                // Checked before anything changes, so a refused call leaves the earlier icon and
                // menu as they were.
                if (!QSystemTrayIcon::isSystemTrayAvailable())
                    throw PlatformError(QStringLiteral("tray_unavailable"), QStringLiteral("The desktop has no system tray"));
                const QString path = a.value("path", QString());
                // A path that is empty or names no file gives a null icon, which the drawn mark
                // then replaces.
                QIcon icon = QFile::exists(path) ? QIcon(path) : QIcon();
                if (icon.isNull())
                    icon = fallbackIcon();
                icon.setIsMask(a.value("isTemplate", false));
                // Made once: later calls only swap the picture, so the click signal is connected
                // once and a click is not reported twice.
                if (!state->icon) {
                    state->icon = std::make_unique<QSystemTrayIcon>();
                    QObject::connect(state->icon.get(), &QSystemTrayIcon::activated,
                                     [registry](QSystemTrayIcon::ActivationReason reason) {
                                         // Other reasons, such as a middle click, send nothing.
                                         if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                                             sendEvent(registry, QStringLiteral("trayIconMouseDown"));
                                         else if (reason == QSystemTrayIcon::Context)
                                             sendEvent(registry, QStringLiteral("trayIconRightMouseDown"));
                                     });
                }
                state->icon->setIcon(icon);
                state->icon->show();
                return done();
            })
        .on(QStringLiteral("setContextMenu"),
            [state, registry](const Json &a) {
                // Each call builds a whole new menu; the old one goes, with its actions and their
                // connections.
                state->menu = std::make_unique<QMenu>();
                for (const auto &item : a.value("items", Json::array())) {
                    // Any type other than "separator" becomes an ordinary item.
                    if (item.value("type", "normal") == "separator") {
                        state->menu->addSeparator();
                        continue;
                    }
                    QAction *action = state->menu->addAction(item.value("label", QString()));
                    action->setEnabled(!item.value("disabled", false));
                    const QString key = item.value("key", QString());
                    QObject::connect(action, &QAction::triggered,
                                     [registry, key] { sendEvent(registry, QStringLiteral("trayMenuItemClick"), key); });
                }
                return done();
            })
        .on(QStringLiteral("popUpContextMenu"),
            [state](const Json &) {
                // popup() returns without waiting for a choice, so the call answers while the menu
                // is open.
                if (state->menu)
                    state->menu->popup(QCursor::pos());
                return done();
            })
        .on(QStringLiteral("destroy"), [state](const Json &) {
            // Works with either part unset, so a second call does nothing; a later "setIcon" makes
            // and connects a new icon.
            if (state->icon)
                state->icon->hide();
            state->icon.reset();
            state->menu.reset();
            return done();
        });
    r.registry->registerChannel(QStringLiteral("tray_manager"), table.handler(QStringLiteral("tray_manager")));
}

} // namespace zorv::host
