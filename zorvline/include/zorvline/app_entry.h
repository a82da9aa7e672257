#pragma once
#include <QStringList>

namespace zorv::ui {
class AppHost;
}

namespace zorv {

// The App's entry point: the host calls it once its window and plug-ins are in
// place. It returns after the root view has been handed to the host.
void runApp(ui::AppHost &host, const QStringList &arguments);

// The screens, routes and start-up hooks that runApp installs, once per process (a benchmark
// of the first screen installs them without a host).
void installAppScreens();

// The font families of the first screen's texts as a new user sees it: the theme's, which is
// the application's font from runApp on. The host's start warm-up lays text out in them on a
// thread of its own, so that the fallback families the UI thread then looks up are read.
QList<QStringList> firstScreenFontFamilies();

// The host calls it when the process is told to end (a termination signal): the App runs its
// exit, as the tray's exit command does (pending writes first), and the application quits.
void quitApp();

} // namespace zorv
