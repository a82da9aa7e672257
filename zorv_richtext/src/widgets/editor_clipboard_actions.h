#pragma once
// The editor view's clipboard entry points: copy, cut and paste of the current selection,
// and plain text for other parts of the view. The order of the steps and which clipboard
// format wins on paste are decided here; encoding, parsing and the edit commands are the
// controller's.
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zorv::richtext {

class RichClipboardAdapter;

class EditorClipboardActions {
public:
    explicit EditorClipboardActions(ZorvRichTextEditor::Private &p) : p(p) {}

    QCoro::Task<> handleCopy();
    // Writes first and deletes the selection only once the clipboard holds it.
    QCoro::Task<> handleCut();
    // The private payload, then images, HTML, Markdown and plain text: the first that gives
    // something is pasted.
    QCoro::Task<> handlePaste();
    QCoro::Task<> copyTextToClipboard(QString text);

    // The adapter paste reads through: the shared one, or one over the view's image reader.
    std::shared_ptr<RichClipboardAdapter> readAdapter() const;
    // The adapter copy, cut and plain text write through.
    std::shared_ptr<RichClipboardAdapter> writeAdapter() const;
    static std::shared_ptr<RichClipboardAdapter> sharedAdapter();

    // Tests put a stand-in clipboard behind both.
    std::shared_ptr<RichClipboardAdapter> adapterOverride;

private:
    ZorvRichTextEditor::Private &p;
};

} // namespace zorv::richtext
