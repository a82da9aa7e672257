#pragma once
// What the note card takes from screens built elsewhere: the mind-map and
// drawboard previews and the per-note actions of the card menu (copy, export,
// move, share, history, send). Each is a replaceable function; until its screen
// is installed the preview shows the card's text fallback and an action logs
// one line.
#include <QString>
#include <QWidget>

#include <functional>
#include <map>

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
    // One screen's own action: run instead of runAction, so that screens installed
    // separately (the share dialog, the history dialog, ...) each fill only their entry.
    using Action = std::function<void(QWidget *context, NoteCardController &card)>;
    std::map<NoteCardAction, Action> actions;
    static void setAction(NoteCardAction action, Action run);
    // The action's own function when set, else runAction.
    static void run(QWidget *context, NoteCardController &card, NoteCardAction action);

    // The installed functions; the defaults until a screen replaces them.
    static NoteCardSlots &instance();
    static QString actionName(NoteCardAction action);
};

} // namespace zorv
