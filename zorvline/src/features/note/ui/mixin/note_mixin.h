#pragma once
// The per-note actions that note cards offer (copy, export as PDF, Markdown or PNG, move
// into a document) and the read-only texts they show. Every action reads the note's
// stored content afresh into a temporary read-only editor and releases it when the action,
// and any dialog that renders from it, has ended. The card shows a note's unsaved draft,
// so an action saves the draft first (as the save button does) and then reads the stored
// note; the move deletes an original only while no newer draft of it is left. A host gives
// the one thing the actions need: its note.
//
// The dialogs and messages go through the rich-text note commands' ui functions
// (richContentControllerUi: toast, save dialog, PDF dialog, image preview), so that the
// card and the open editor export alike and tests replace them in one place.
#include "zorvline_client/records/note_records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zorv::richtext {
class ZorvRichTextController;
}

namespace zorv {

class NoteMixin {
public:
    virtual ~NoteMixin() = default;

    // The note the actions work on; none when the host has none.
    virtual std::optional<ZorvNote> mixinNote() const = 0;

    // ---- read-only texts
    // The title, or "未命名笔记" when it is absent.
    QString noteTitle() const;
    bool isRichTextNote() const;
    // The first non-blank of the text and the preview (trimmed), else the plain text of the
    // stored content, else "".
    QString noteReadableText() const;
    // The first non-blank of the preview and the text, else the plain text; at most six
    // non-empty trimmed lines.
    QString notePreviewText() const;
    QString getCreateTime() const;
    QString getUpdateTime() const;

    // ---- actions (the context is the view that asked; a toast after a wait needs it alive)
    QCoro::Task<> exportAsPdf(QWidget *context);
    QCoro::Task<> exportAsMarkdown(QWidget *context);
    QCoro::Task<> exportAsPng(QWidget *context);
    // The clipboard write is started and not awaited.
    void copyAsMarkdown(QWidget *context);
    void copyAsRichText(QWidget *context);
    void copyAsText(QWidget *context);
    // The text form of an internal note link is not fixed: nothing happens.
    void copyAsInternalLink() {}
    QCoro::Task<> moveNoteToDocument(QWidget *context);

    // Saves what the user sees of the note and has not saved (the note page's open editors,
    // pending cache writes, a cache no editor saved), as the save button does.
    static QCoro::Task<> saveUnsavedDraft(QString uuid, QString spaceId);
    // The note as the card shows it, for an action: the draft saved first (above), then the
    // note as stored now; the given note when it is not stored (or cannot be read).
    static QCoro::Task<std::optional<ZorvNote>> noteAsShown(std::optional<ZorvNote> note, QString spaceId);
    // The note's cache holds a draft other than the note (in what its editor writes).
    static bool hasDraftOtherThan(const ZorvNote &note);

    // ---- rules shared with the tests and the other note screens
    // "rich", "richtext" or "text" (any case), or a type containing "rich".
    static bool isRichTextNoteType(const std::optional<QString> &noteType);
    // The copy actions leave alone exactly "mindmap" and "mind".
    static bool isMindMapForCopy(const std::optional<QString> &noteType);
    // Export file names. A title that cannot name a file as it is has its separators and
    // control characters turned into "_"; an empty one (or only dots) takes the time stamp.
    static QString pdfFileName(const ZorvNote &note);
    static QString markdownFileName(const ZorvNote &note);
    static QString pngFileName(const ZorvNote &note);
    // The local time now as "yyyyMMdd_HHmmss".
    static QString timestampFileName();
    // "zorv-richtext-json:v1", a newline and {"type":"blocks","blocks":[...]}; "" without blocks.
    static QString richTextClipboardPayload(const richtext::ZorvRichTextController &editor);

    // Test seams: the clock of the time stamps (none: now); the loaded notes not yet released.
    static void setClockForTests(std::function<QDateTime()> clock);
    static int liveLoadedNoteCount();
};

// The actions over a note held by value: the card menu runs them on a copy of its note,
// so that an action outlives a card that leaves the list.
class StoredNoteActions : public NoteMixin {
public:
    explicit StoredNoteActions(std::optional<ZorvNote> note) : _note(std::move(note)) {}
    std::optional<ZorvNote> mixinNote() const override { return _note; }

private:
    std::optional<ZorvNote> _note;
};

} // namespace zorv
