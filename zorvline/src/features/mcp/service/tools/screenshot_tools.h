#pragma once
// The endpoint's screenshot tools: capture a registered view as a PNG (Base64 or a file),
// list the views, capture several into a folder. Files go only inside the application
// data folder.
#include <QString>

namespace zorv {

class McpServer;

void registerScreenshotTools(McpServer &server);

// The path a capture may write to: a relative one as it is (the screenshot service keeps
// it inside the application data folder), an absolute one only when its on-disk form, links
// resolved, lies inside that folder. Throws "截图路径不能离开应用数据目录: " otherwise.
QString screenshotToolPath(const QString &path);

} // namespace zorv
