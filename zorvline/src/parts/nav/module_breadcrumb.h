#pragma once
// The title bar's breadcrumb of a page under a module (the task pages under "任务").
#include <QString>

#include <functional>

class QWidget;

namespace zorv {

// The module's crumb (a press runs onTap; resting on it opens the modules' hover menu), " / "
// and the page's title, which moves the window when dragged.
QWidget *makeModuleBreadcrumb(const QString &module, std::function<void()> onTap, const QString &title);

} // namespace zorv
