// The host executable: the application, the main window, the native plug-ins,
// then the App's entry point.
#include "main_window.h"
#include "start_warm_up.h"
#include "termination_signals.h"
#include "zorv_ui/toolkit_application.h"
#include "zorvline/app_entry.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/platform_registry.h"
#include "zorvline_shared/process_memory.h"

#include <QGuiApplication>
#include <QObject>
#include <QTimer>

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    zorv::ui::ToolkitApplication app(argc, argv);
    // Fonts and TLS are read on a thread of their own while the window is built.
    zorv::host::StartWarmUp warmUp(zorv::firstScreenFontFamilies());
    QCoreApplication::setApplicationName(QStringLiteral("zorvline"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZORVLINE_VERSION));
    // Closing the last window (no tray holds the program) quits through the App's exit below,
    // which writes the editors' pending work before the loop stops.
    app.setQuitOnLastWindowClosed(false);

    auto &registry = zorv::PlatformRegistry::instance();
    zorv::host::MainWindow window;
    auto *host = window.awakeFromNib(registry);

    // A logout, `kill` or Ctrl+C quits through the App's exit, as the tray's exit command does.
    zorv::host::TerminationSignals termination([] { zorv::quitApp(); });
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, [] { zorv::quitApp(); });

    // Once the loop runs, the App takes over.
    const QStringList arguments = app.arguments();
    QTimer::singleShot(0, &window, [host, arguments] { zorv::runApp(*host, arguments); });
    const int result = app.exec();
    // Objects let go of on the way out (network managers and their threads) go before the application.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
