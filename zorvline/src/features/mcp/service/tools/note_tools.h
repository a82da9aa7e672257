#pragma once
// The endpoint's note and document tools. Each call works on the space that is
// current when it runs.
namespace zorv {

class McpServer;

// create_note, search_notes, delete_note, open_note, update_note.
void registerNoteTools(McpServer &server);
// create_document, open_document.
void registerDocumentTools(McpServer &server);

} // namespace zorv
