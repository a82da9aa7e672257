#pragma once
// The phone notes tab: the main page's 笔记 slot and the route "/mobile/note".
namespace zorv {

void installMobileNoteRoutes();

} // namespace zorv
