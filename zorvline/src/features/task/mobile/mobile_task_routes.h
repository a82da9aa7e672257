#pragma once
// The phone task pages' routes: the task detail, its progress log and its timer page; the
// detail's edit page is pushed as a page.
namespace zorv {

// "/mobile/task/detail/:taskId", ".../progress" and ".../timer".
void installMobileTaskRoutes();

} // namespace zorv
