#pragma once
// Debug pages of the screenshot mode over a fixture space (sync tasks of every
// status, to-do tasks and a running countdown): "/debug/status-bar" (the bar
// under a page), "/debug/status-bar/sync-popup" and "/debug/status-bar/todo-popup"
// (the bar with its popup open) and "/debug/update-dialog".
#include <QCoro/QCoroTask>
#include <QWidget>

namespace zorv {

class ConfigService;

class StatusBarDebugPages {
public:
    static inline const QString statusBarRoute = QStringLiteral("/debug/status-bar");
    static inline const QString syncPopupRoute = QStringLiteral("/debug/status-bar/sync-popup");
    static inline const QString todoPopupRoute = QStringLiteral("/debug/status-bar/todo-popup");
    static inline const QString updateDialogRoute = QStringLiteral("/debug/update-dialog");
    // Adds the routes and their pages (screenshot mode only).
    static void registerRoutes();
    enum class Popup { none, sync, todo };
    static QWidget *makeStatusBarPage(Popup popup);
    static QWidget *makeUpdateDialogPage();
    // Makes the fixture (once per process): a space in a temporary folder that only this
    // process knows, and a configuration store in memory holding its countdown. Nothing of
    // the user's is touched: not the space list, the current space nor any stored key.
    static QCoro::Task<> ensureFixtureSpace();
    // The fixture's space id (empty until it is made) and its store.
    static QString fixtureSpaceId();
    static ConfigService &fixtureConfig();
};

} // namespace zorv
