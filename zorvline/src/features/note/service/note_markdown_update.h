#pragma once
// The rewrite of a rich-text note's content from Markdown that the assistant's update_note
// and the MCP tool of that name share, answering what the note store answered.
#include "zorvline_client/records/note_records.h"
#include "zorvline_client/records/protocol_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorv {

struct NoteMarkdownUpdate {
    enum class Outcome {
        updated,
        notFound,    // no live note of that id, before or after the conversion
        notRichText, // a mind map or drawboard: block-editor content would break it
        notWritten,  // the store refused the write (its answer in `response`)
    };
    Outcome outcome = Outcome::notFound;
    // The note as written; as found when it was not written; none when there was none.
    std::optional<ZorvNote> note;
    // The store's answer, when it was asked.
    std::optional<ZorvResponse> response;

    bool isUpdated() const { return outcome == Outcome::updated; }
    // The store's reason for a refused write.
    QString refusal() const;
};

// Replaces the content of the note with the Markdown (with `append`, the note's own Markdown
// followed by it on a new line): the block-editor JSON, the Markdown as its text and the
// preview. The note is read again once the Markdown is converted (its pictures may be
// fetched meanwhile): a note deleted or gone by then is not written back, and its title and
// tags as stored then are kept. The note service announces the write to open editors.
QCoro::Task<NoteMarkdownUpdate> updateNoteFromMarkdown(QString spaceId, QString noteId, QString markdown, bool append);

} // namespace zorv
