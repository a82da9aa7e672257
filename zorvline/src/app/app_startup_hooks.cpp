/*
 * Holds the process-wide hooks object and turns two screenshot environment variables into
 * command-line arguments.
 */
#include "app/app_startup_hooks.h"

namespace zorv {

AppStartupHooks &AppStartupHooks::instance() {
    static AppStartupHooks hooks;
    return hooks;
}

QStringList screenshotArguments(const QStringList &processArguments) {
    QStringList out = processArguments;
    // The value "a.png" appends "--screenshot=a.png"; a variable set but empty still appends the
    // bare prefix.
    if (qEnvironmentVariableIsSet("ZORVLINE_SCREENSHOT"))
        out << QStringLiteral("--screenshot=") + qEnvironmentVariable("ZORVLINE_SCREENSHOT");
    if (qEnvironmentVariableIsSet("ZORVLINE_SCREENSHOT_DIR"))
        out << QStringLiteral("--screenshot-dir=") + qEnvironmentVariable("ZORVLINE_SCREENSHOT_DIR");
    return out;
}

} // namespace zorv
