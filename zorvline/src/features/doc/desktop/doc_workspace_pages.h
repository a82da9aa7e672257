#pragma once
// Puts the document workspace's pages into the router: "/doc", "/doc/list",
// "/doc/repo/:docRepoId" and "/doc/group/:docGroupId".
namespace zorv {

void installDocWorkspacePages();

} // namespace zorv
