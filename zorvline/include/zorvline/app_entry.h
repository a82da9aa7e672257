#pragma once
#include <QStringList>

namespace zorv::ui {
class AppHost;
}

namespace zorv {

// The App's entry point: the host calls it once its window and plug-ins are in
// place. It returns after the root view has been handed to the host.
void runApp(ui::AppHost &host, const QStringList &arguments);

} // namespace zorv
