#pragma once
// Fills the notes tab's task segment slots: the task list, the running-timer view and the
// create-task sheet.

namespace zorv {

void installMobileNoteTaskViews();

} // namespace zorv
