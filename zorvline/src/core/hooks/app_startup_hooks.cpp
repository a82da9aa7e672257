#include "core/hooks/app_startup_hooks.h"

namespace zorv {

AppStartupHooks &AppStartupHooks::instance() {
    static AppStartupHooks hooks;
    return hooks;
}

QStringList screenshotArguments(const QStringList &processArguments) {
    // ZORVLINE_SCREENSHOT is read by the runner itself (only when it is not empty); appending it
    // here as well would add its targets twice and turn the mode on for an empty value.
    QStringList out = processArguments;
    if (qEnvironmentVariableIsSet("ZORVLINE_SCREENSHOT_DIR"))
        out << QStringLiteral("--screenshot-dir=") + qEnvironmentVariable("ZORVLINE_SCREENSHOT_DIR");
    return out;
}

} // namespace zorv
