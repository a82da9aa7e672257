#pragma once
// Puts the document workspace's dialogs into the shell's slots: the menu bar's
// "新建文档仓库" and the image chooser of the note views.
namespace zorv {

void installDocWorkspaceDialogs();

} // namespace zorv
