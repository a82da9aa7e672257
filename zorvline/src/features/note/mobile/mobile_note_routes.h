#pragma once
// The phone notes tab: the main page's 笔记 slot, the route "/mobile/note" and the note detail
// "/mobile/note/detail/:noteId".
namespace zorv {

void installMobileNoteRoutes();

} // namespace zorv
