/*
 * Answers questions about a note by asking its provider anew on each call, and keeps the title
 * field's text and selection in step. Without a provider the getters return an empty string, no
 * value or false, so their callers need no null check. A title reaches the field through
 * syncTitleController, which trims it and calls setText, and that announces the change.
 */
#include "parts/editor/base/zorv_note_controller.h"

#include "parts/editor/base/note_title_controller.h"
#include "parts/editor/provider/note_item_provider.h"

#include <algorithm>

namespace zorv {

void NoteTitleController::setText(const QString &text) {
    _text = text;
    // Both ends move to the end of the new text, so an old selection can't point past a shorter
    // one.
    _selectionStart = _selectionEnd = int(text.size());
    Q_EMIT changed();
}

void NoteTitleController::setSelection(int start, int end) {
    const int size = int(_text.size());
    // For a text of 5, (-1, 9) becomes 0 and 5. The two are not put in order.
    _selectionStart = std::clamp(start, 0, size);
    _selectionEnd = std::clamp(end, 0, size);
    Q_EMIT changed();
}

QString zorvNoteTitleDisplayText(const std::optional<QString> &title) {
    if (!title)
        return QString();
    const QString trimmed = title->trimmed();
    return trimmed.isEmpty() ? QStringLiteral("未命名") : trimmed;
}

ZorvNoteController::~ZorvNoteController() = default;

QString ZorvNoteController::noteId() const {
    const NoteItemProvider *provider = noteProvider();
    return provider && provider->hasInfo() ? provider->infoUuid() : QString();
}

QString ZorvNoteController::noteTitle() const {
    const NoteItemProvider *provider = noteProvider();
    return provider ? provider->noteTitle() : QString();
}

std::optional<QString> ZorvNoteController::noteContent() const {
    const NoteItemProvider *provider = noteProvider();
    return provider ? provider->storedContent() : std::nullopt;
}

bool ZorvNoteController::isCache() const {
    const NoteItemProvider *provider = noteProvider();
    return provider && provider->isCache;
}

std::optional<Moment> ZorvNoteController::createTime() const {
    const NoteItemProvider *provider = noteProvider();
    return provider ? provider->infoCreateTime() : std::nullopt;
}

std::optional<Moment> ZorvNoteController::updateTime() const {
    const NoteItemProvider *provider = noteProvider();
    return provider ? provider->infoUpdateTime() : std::nullopt;
}

void ZorvNoteController::syncTitleController(const QString &title) {
    NoteTitleController *field = titleController();
    if (!field)
        return;
    const QString trimmed = title.trimmed();
    // setText would move the cursor to the end and emit changed again, even for equal text.
    if (field->text() == trimmed)
        return;
    field->setText(trimmed);
}

} // namespace zorv
