#pragma once
// Puts the task workspace's pages into the router ("/task", "/task/detail/:taskId") and fills the shell's
// slots of the task create and edit dialogs.
namespace zorv {

void installTaskWorkspacePages();

} // namespace zorv
