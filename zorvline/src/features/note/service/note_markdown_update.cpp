/*
 * Rewrites a note's content from Markdown with two reads and one write. The first read decides
 * whether the note may be rewritten and, for an append, supplies the text to build on. The second
 * supplies the row that is changed and stored, so fields edited during the awaited conversion are
 * not carried back to older values.
 */
#include "features/note/service/note_markdown_update.h"

#include "features/note/service/note_service.h"
#include "features/note/service/note_utils.h"
#include "zorvline_client/note_kind.h"

namespace zorv {

// The response is also set after a successful write, so isUpdated tells success from refusal, not
// an empty text here.
QString NoteMarkdownUpdate::refusal() const {
    if (!response)
        return QString();
    return response->message.value_or(response->toString());
}

QCoro::Task<NoteMarkdownUpdate> updateNoteFromMarkdown(QString spaceId, QString noteId, QString markdown, bool append) {
    NoteMarkdownUpdate out;
    NoteServiceImpl &service = NoteServiceImpl::getInstance(spaceId);
    std::optional<ZorvNote> found = co_await service.queryNoteByUuid(noteId);
    if (!found)
        co_return out;
    out.note = found;
    if (noteKindOf(found->noteType) != NoteKind::RichText) {
        out.outcome = NoteMarkdownUpdate::Outcome::notRichText;
        co_return out;
    }
    if (append) {
        QString before;
        if (found->noteContent && !found->noteContent->isEmpty()) {
            const std::optional<QString> old = co_await NoteUtils::convertNoteToMarkdown(*found->noteContent);
            before = old.value_or(QString());
        }
        if (before.isEmpty())
            before = found->textContent.value_or(QString());
        // Existing "A" and new "B" give "A\nB"; an empty note gets just "B", with no leading line
        // break.
        if (!before.isEmpty())
            markdown = before + u'\n' + markdown;
    }
    const std::optional<QString> converted = co_await NoteUtils::convertMarkdownToNote(markdown, spaceId);
    const QString json = converted.value_or(QStringLiteral("[]"));

    std::optional<ZorvNote> current = co_await service.queryNoteByUuid(noteId);
    if (!current) {
        out.note.reset();
        co_return out; // deleted or gone while the Markdown was converted
    }
    // Checked again because the row read after the conversion need not have the type the first one
    // had.
    if (noteKindOf(current->noteType) != NoteKind::RichText) {
        out.note = current;
        out.outcome = NoteMarkdownUpdate::Outcome::notRichText;
        co_return out;
    }
    ZorvNote note = std::move(*current);
    note.noteContent = json;
    note.textContent = markdown;
    note.previewContent = NoteUtils::previewOfNote(json);
    note.updateTime = Moment::now();
    ZorvResponse answer = co_await service.updateNote(note);
    out.note = note;
    out.outcome = answer.isSuccess() ? NoteMarkdownUpdate::Outcome::updated : NoteMarkdownUpdate::Outcome::notWritten;
    out.response = std::move(answer);
    co_return out;
}

} // namespace zorv
