#pragma once
// Hands the screenshot runner and the screenshot service to start-up: fills
// their slots of AppStartupHooks.
class QWidget;

namespace zorv {

void installScreenshotStartupHooks();

// The root view's first build: registers the screenshot components, then gives the
// screenshot service the root navigator.
void registerScreenshotScreens();

} // namespace zorv
