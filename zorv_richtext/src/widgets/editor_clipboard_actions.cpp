/*
 * Moves selections between the controller and the system clipboard as coroutines that suspend
 * while an adapter reads or writes. Writing goes through the shared adapter, while reading may use
 * one built over the view's own image reader; an override replaces both. Since the view can be
 * destroyed or its selection changed during a suspension, cut and paste check their state again
 * after each wait before they edit.
 */
#include "widgets/editor_clipboard_actions.h"

#include "widgets/external_image_drop.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/input/rich_clipboard_adapter.h"

#include <QPointer>

namespace zorv::richtext {

std::shared_ptr<RichClipboardAdapter> EditorClipboardActions::sharedAdapter() {
    // Created on first use and then shared by all views in the process.
    static const std::shared_ptr<RichClipboardAdapter> adapter = std::make_shared<RichClipboardAdapter>(
        std::make_shared<DefaultExternalImageClipboardReader>());
    return adapter;
}

std::shared_ptr<RichClipboardAdapter> EditorClipboardActions::readAdapter() const {
    if (adapterOverride)
        return adapterOverride;
    if (!p.settings.externalImageClipboardReader)
        return sharedAdapter();
    // Built for each read, so a reader replaced in the settings is used from the next paste on.
    return std::make_shared<RichClipboardAdapter>(p.settings.externalImageClipboardReader);
}

std::shared_ptr<RichClipboardAdapter> EditorClipboardActions::writeAdapter() const {
    return adapterOverride ? adapterOverride : sharedAdapter();
}

QCoro::Task<> EditorClipboardActions::handleCopy() {
    const std::optional<ClipboardCopyPayload> payload = p.settings.controller->copySelectionPayload();
    if (!payload)
        co_return;
    const std::shared_ptr<RichClipboardAdapter> adapter = writeAdapter();
    co_await adapter->tryWriteCopyPayload(*payload);
}

QCoro::Task<> EditorClipboardActions::handleCut() {
    // The first cut of a selection inside a collapsed section only shows it.
    if (p.revealCurrentSelectionIfHidden())
        co_return;
    ZorvRichTextController *controller = p.settings.controller;
    const std::optional<DocumentSelection> selection = controller->selection();
    if (!selection || selection->isCollapsed() || !controller->canEdit())
        co_return;
    const std::optional<ClipboardCopyPayload> payload = controller->copySelectionPayload(selection);
    if (!payload)
        co_return;
    // The pointer becomes null if the view is destroyed during the wait. After resuming it has to
    // be tested before state, which points into the view's private data.
    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    const std::shared_ptr<RichClipboardAdapter> adapter = writeAdapter();
    const bool written = co_await adapter->tryWriteCopyPayload(*payload);
    // The text leaves the note only once the clipboard holds it.
    if (!written || !view || state->disposed)
        co_return;
    // The user may have moved the selection during the write. Nothing is deleted then, and the cut
    // amounts to a copy.
    if (controller->selection() != selection)
        co_return;
    controller->deleteSelection(selection);
}

QCoro::Task<> EditorClipboardActions::handlePaste() {
    // The result is ignored: unlike a cut, a paste goes ahead even if the selection had to be
    // revealed first.
    p.revealCurrentSelectionIfHidden();
    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    const bool withImages = p.settings.externalImagesEnabled;
    const std::shared_ptr<RichClipboardAdapter> adapter = readAdapter();
    const RichClipboardSnapshot snapshot = co_await adapter->read(withImages);
    if (!view || state->disposed)
        co_return;
    ZorvRichTextController &controller = *state->settings.controller;
    if (const std::optional<QString> payload = snapshot.zorvRichTextForPaste()) {
        const ClipboardPaste parsed = controller.clipboardService().parse(*payload);
        // A private payload that parses to nothing does not end the paste; the other formats get
        // their turn.
        if (parsed.hasContent()) {
            controller.pasteParsedClipboard(parsed);
            co_return;
        }
    }
    if (withImages && !snapshot.images.empty()) {
        const std::shared_ptr<ExternalImageStore> store = state->drop->store();
        const std::vector<ExternalImageBlockDescription> images =
            co_await prepareExternalImages(store, snapshot.images);
        if (!view || state->disposed)
            co_return;
        // If no image could be prepared, the paste goes on with the text formats.
        if (!images.empty()) {
            state->drop->pasteExternalImages(images, std::nullopt);
            co_return;
        }
    }
    // Only the presence of a format decides here. HTML that is present is used even if Markdown or
    // plain text came along with it.
    if (snapshot.html)
        controller.pasteHtml(*snapshot.html);
    else if (snapshot.markdown)
        controller.pasteMarkdown(*snapshot.markdown);
    else if (snapshot.plainText)
        controller.pasteText(*snapshot.plainText);
}

// The text is taken by value so that the coroutine owns it while suspended.
QCoro::Task<> EditorClipboardActions::copyTextToClipboard(QString text) {
    const std::shared_ptr<RichClipboardAdapter> adapter = writeAdapter();
    co_await adapter->writePlainText(std::move(text));
}

} // namespace zorv::richtext
