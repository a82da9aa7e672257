#pragma once
// The one object through which everything outside the model reads and changes one
// rich-text editor: the view, toolbars and panels, the satellite controllers, the
// platform text input client and the App's note editors. Every edit is an
// EditorCommand run by execute(); commands the permission does not allow are refused
// with a change set that says so; listeners hear of each user-visible update once
// (several commands inside one input update make one notification).
#include "zorv_richtext/change_set.h"
#include "zorv_richtext/command_executor.h"
#include "zorv_richtext/commands/block_commands.h"
#include "zorv_richtext/commands/block_type_commands.h"
#include "zorv_richtext/commands/media_block_commands.h"
#include "zorv_richtext/controller/clipboard_service.h"
#include "zorv_richtext/controller/composition_state.h"
#include "zorv_richtext/controller/document_export_snapshot.h"
#include "zorv_richtext/controller/external_image_paste_result.h"
#include "zorv_richtext/controller/try_load_json_auto_result.h"
#include "zorv_richtext/document_session.h"
#include "zorv_richtext/text_attributes.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::richtext {

class EditorFocusNode;

// "TextBlockInsertionDirection." and the value's name.
QString toString(TextBlockInsertionDirection value);

class ZorvRichTextController {
public:
    using ListenerId = quint64;
    using Listener = std::function<void()>;

    // Without a clipboard service a default one is made.
    explicit ZorvRichTextController(ZorvEditorPermission permission = ZorvEditorPermission::edit,
                                    std::shared_ptr<const ClipboardService> clipboardService = nullptr);
    ~ZorvRichTextController();
    ZorvRichTextController(const ZorvRichTextController &) = delete;
    ZorvRichTextController &operator=(const ZorvRichTextController &) = delete;

    // ---- commands and notifications ----

    // The only road by which a command changes the document or the selection.
    ChangeSet execute(const EditorCommandPtr &command);
    bool canExecute(const EditorCommand &command) const;
    bool canEdit() const { return _permission == ZorvEditorPermission::edit; }
    ZorvEditorPermission permission() const { return _permission; }
    // Notifies at once (also inside an input update) when the value changes.
    void setPermission(ZorvEditorPermission permission);

    const DocumentPtr &document() const { return _session.document(); }
    const std::optional<DocumentSelection> &selection() const { return _session.selection(); }
    // No history entry; allowed with either permission.
    void setSelection(std::optional<DocumentSelection> selection);
    const std::optional<CompositionState> &compositionState() const { return _compositionState; }
    // An empty state counts as none. A composition is one undo step: from the first
    // composing update to the state's end, edits are not recorded one by one; its end
    // records the change from the text before it, if any.
    void setCompositionState(std::optional<CompositionState> state);
    // Takes out the composing text the input method never committed and ends the
    // composition, as one notification; with either permission.
    void cancelComposition();

    // Everything the callback does reaches the listeners as one notification, at the end
    // of the outermost call, also when the callback throws.
    void runWithInputUpdate(const std::function<void()> &callback);
    // inComposingTextInput() holds while the callback runs; a composition starts here.
    // A command run outside an input update ends an open composition first.
    void runWithComposingTextInput(const std::function<void()> &callback);
    bool inComposingTextInput() const { return _inComposingTextInput; }

    bool canUndo() const;
    bool canRedo() const;
    bool undo();
    bool redo();
    // Works with either permission; clears the history and the composing state, so a load
    // cannot be undone and no composition spans it.
    void replaceDocument(const DocumentPtr &document);
    // Counts the replacements: edits keep it, a loaded document changes it.
    quint64 documentGeneration() const { return _documentGeneration; }
    // The document JSON of the current document (the stored note content).
    QString toJson() const;

    bool hasFocus() const;
    // False when the view has not assigned its focus node.
    bool requestFocus();
    void setFocusNode(const std::shared_ptr<EditorFocusNode> &focusNode) { _focusNode = focusNode; }

    // Listeners are called in the order they were added.
    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);
    // Drops every listener.
    void dispose();

    // Called after each change of the document, at once (never deferred).
    std::function<void(const DocumentPtr &)> onChanged;
    std::function<void(const std::optional<DocumentSelection> &)> onSelectionChanged;

    // The update last announced: the blocks whose content changed (none before the first
    // announcement: lay out everything), its summary, and whether only the composing
    // range changed.
    const std::optional<QSet<QString>> &lastChangedBlockIds() const { return _lastChangedBlockIds; }
    const std::optional<DocumentChangeSummary> &lastChangeSummary() const { return _lastChangeSummary; }
    bool lastUpdateWasCompositionOnly() const { return _lastUpdateWasCompositionOnly; }

    const ClipboardService &clipboardService() const { return *_clipboardService; }

    // ---- editing operations ----

    struct InsertTextOptions {
        TextAttributes attributes;
        bool applyMarkdownShortcuts = true;
        bool applyAutoLinkUrls = true;
    };
    // Typing: the text, then a Markdown shortcut after a typed " ", "-" or backtick, and
    // links for web addresses the text completes.
    ChangeSet insertText(const QString &text, const InsertTextOptions &options);
    ChangeSet insertText(const QString &text) { return insertText(text, InsertTextOptions{}); }
    ChangeSet deleteBackward();
    ChangeSet deleteForward();
    ChangeSet deleteSelection(std::optional<DocumentSelection> selection = std::nullopt);
    ChangeSet enter(const QString &newBlockId);
    ChangeSet selectAll();
    ChangeSet formatText(const TextAttributes &attributes);
    ChangeSet setTextColorValue(qint64 color);
    ChangeSet setTextBackgroundValue(qint64 color);
    ChangeSet clearTextColor();
    ChangeSet clearTextBackground();
    ChangeSet clearStyle();
    ChangeSet setLink(const QString &url, std::optional<DocumentSelection> selection = std::nullopt);
    ChangeSet autoLinkUrls();
    ChangeSet toggleQuote();
    ChangeSet setBlockType(BlockType type, SetBlockTypeCommand::Options options = {});
    // A selection over a cell range aligns the cells; any other aligns the blocks.
    ChangeSet setAlignment(std::optional<QString> alignment, std::optional<DocumentSelection> selection = std::nullopt);
    ChangeSet indent();
    ChangeSet outdent();
    ChangeSet indentCodeBlock(bool outdent);
    ChangeSet toggleTodo();
    ChangeSet setTodoChecked(int blockIndex, bool checked);
    ChangeSet setCalloutVariant(const QString &variant, int blockIndex);
    ChangeSet setCodeLanguage(const QString &language, int blockIndex);
    // Without an id the paragraph gets "quick-text-" and a stamp.
    ChangeSet insertTextBlockAbove(std::optional<QString> blockId = std::nullopt);
    ChangeSet insertTextBlockBelow(std::optional<QString> blockId = std::nullopt);
    ChangeSet insertBlocks(std::vector<BlockPtr> blocks, int index, std::optional<DocumentSelection> selectionAfter);
    // The one block at the index replaced by the blocks (none: removed).
    ChangeSet replaceBlocks(std::vector<BlockPtr> blocks, int index, std::optional<DocumentSelection> selectionAfter);
    // An empty image block at the index, selected as an object.
    ChangeSet insertImage(const QString &blockId, int index);
    ChangeSet insertFile(const QString &blockId, int index);
    // At the current block insertion index unless an index is given.
    ChangeSet insertVideo(const QString &blockId, InsertVideoBlockCommand::Fields fields = {},
                          std::optional<int> index = std::nullopt);
    ChangeSet insertTable(int index, const QString &blockId);
    ChangeSet insertFormula();
    ChangeSet updateBlockFormula(const QString &blockId, const QString &source);
    ChangeSet updateInlineFormula(const DocumentPosition &position, const QString &source);
    ChangeSet updateImageBlock(int blockIndex, UpdateImageBlockCommand::Fields fields);
    ChangeSet updateVideoBlock(int blockIndex, UpdateVideoBlockCommand::Fields fields);
    ChangeSet updateFileBlock(int blockIndex, const QString &uploadError, FileUploadStatus uploadStatus);
    ChangeSet moveBlock(int fromIndex, int toIndex);
    ChangeSet moveBlockRange(int count, int fromIndex, int toIndex);
    ChangeSet moveCaretForward(bool expandSelection = false);
    ChangeSet moveCaretBackward(bool expandSelection = false);
    ChangeSet moveCaretByWord(bool forward, bool expandSelection = false);
    ChangeSet moveCaretToBlockBoundary(bool forward, bool expandSelection = false);
    ChangeSet moveCaretToDocumentBoundary(bool forward, bool expandSelection = false);
    ChangeSet moveCaretVertical(bool forward, bool expandSelection);
    ChangeSet moveTableCell(bool forward);
    ChangeSet moveTableCellVertical(bool forward);
    ChangeSet insertTableRow(int tableBlockIndex, int rowIndex);
    ChangeSet insertTableColumn(int tableBlockIndex, int columnIndex);
    ChangeSet mergeTableCells(int tableBlockIndex, int startRow, int startColumn, int endRow, int endColumn);
    ChangeSet splitTableCell(int tableBlockIndex, int row, int column);
    ChangeSet setTableCellBackground(std::optional<qint64> color, int tableBlockIndex, int row, int column);
    ChangeSet setTableCellHeader(int tableBlockIndex, int row, int column, bool isHeader);
    ChangeSet setTableColumnWidth(int tableBlockIndex, int columnIndex, double width);

    // Where new blocks go: after the caret's block for a caret in a table cell or after
    // an object, else at the caret's block; the end of the document without a selection.
    int currentBlockInsertionIndex() const { return blockInsertionIndexFor(selection()); }
    int blockInsertionIndexFor(const std::optional<DocumentSelection> &selection) const;

    // ---- loading and export ----

    // Stored JSON in either format (the older block editor's or the document JSON),
    // parsed once; never throws; a failure keeps the document.
    TryLoadJsonAutoResult tryLoadJsonAuto(const QString &json);
    void loadMarkdown(const QString &markdown);
    QString toMarkdown() const;
    QString toPlainText() const;
    QCoro::Task<DocumentExportSnapshot> exportSnapshot(bool inBackground) const;

    // ---- clipboard ----

    std::optional<ClipboardCopyPayload> copySelectionPayload(
        const std::optional<DocumentSelection> &selection = std::nullopt) const;
    // The payload of the selection, which is then deleted (refused without edit).
    std::optional<ClipboardCopyPayload> cutSelectionPayload();
    // Each paste is one undo step and one notification.
    void pasteText(const QString &text);
    void pasteMarkdown(const QString &markdown);
    void pasteHtml(const QString &html);
    void pasteParsedClipboard(const ClipboardPaste &paste);
    ExternalImagePasteResult pasteExternalImages(const std::vector<ExternalImageBlockDescription> &images,
                                                 std::optional<DocumentSelection> selection = std::nullopt);

private:
    ChangeSet run(EditorCommandPtr command) { return execute(std::move(command)); }
    ChangeSet executePermitted(const EditorCommandPtr &command);
    void beginComposingEdit();
    void closeComposingEdit();
    ChangeSet permissionDeniedChange(const EditorCommand &command) const;
    void announce(bool compositionOnly, bool documentChanged);
    void flushInputUpdateNotification();
    void clearInputUpdateState();
    void notifyListeners();
    void takeSummary(const DocumentChangeSummary &summary);
    void afterHistoryJump(const DocumentPtr &before, const std::optional<DocumentSelection> &selectionBefore);
    QString nextBlockStamp();
    void pasteClipboard(const ClipboardPaste &paste, bool allowCodeFastPath);
    ChangeSet pasteExternalImageBlocks(std::vector<BlockPtr> blocks, const std::optional<DocumentSelection> &selection);

    DocumentSession _session;
    CommandExecutor _executor{_session};
    std::shared_ptr<const ClipboardService> _clipboardService;
    ZorvEditorPermission _permission;
    std::weak_ptr<EditorFocusNode> _focusNode;
    std::optional<CompositionState> _compositionState;
    // The text before the open composition, which its one undo step goes back to.
    struct ComposingEdit {
        DocumentPtr before;
        std::optional<DocumentSelection> selectionBefore;
    };
    std::optional<ComposingEdit> _composingEdit;

    std::optional<QSet<QString>> _lastChangedBlockIds;
    std::optional<DocumentChangeSummary> _lastChangeSummary;
    bool _lastUpdateWasCompositionOnly = false;

    int _inputUpdateDepth = 0;
    bool _pendingNotification = false;
    std::optional<QSet<QString>> _pendingBlockIds;
    std::optional<DocumentChangeSummary> _pendingSummary;
    bool _pendingNonCompositionChange = false;
    bool _inComposingTextInput = false;
    quint64 _documentGeneration = 0;

    int _blockIdCounter = 0;
    ListenerId _nextListenerId = 1;
    std::vector<std::pair<ListenerId, std::shared_ptr<Listener>>> _listeners;
};

} // namespace zorv::richtext
