#pragma once
// What the note card takes from screens built elsewhere: the mind-map and
// drawboard previews and the per-note actions of the card menu (copy, export,
// move, share, history, send). Each is a replaceable function; until its screen
// is installed the preview shows the card's text fallback and an action logs
// one line.
#include <QString>
#include <QWidget>

#include <functional>

namespace zorv {

class NoteCardController;

enum class NoteCardAction {
    copyAsText,
    copyAsRichText,
    copyAsMarkdown,
    exportAsPng,
    exportAsMarkdown,
    exportAsPdf,
    moveNoteToDocument,
    showShare,
    showHistory,
    sendToEmployee,
};

struct NoteCardSlots {
    using Preview = std::function<QWidget *(NoteCardController &card, double height)>;
    // A fixed-height preview of a mind-map note (120, or 180 in search mode).
    Preview mindMapPreview;
    // The 120-high canvas preview of a drawboard note.
    Preview drawboardPreview;
    // Releases what the drawboard preview of a card holds (the card leaves the list).
    std::function<void(NoteCardController &card)> releaseDrawboardPreview;
    std::function<void(QWidget *context, NoteCardController &card, NoteCardAction action)> runAction;

    // The installed functions; the defaults until a screen replaces them.
    static NoteCardSlots &instance();
    static QString actionName(NoteCardAction action);
};

} // namespace zorv
