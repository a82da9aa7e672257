// Loading, export, copy and paste of the controller.
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

#include "zorv_richtext/codec/json_auto_decode.h"
#include "zorv_richtext/codec/legacy_zov_json_codec.h"
#include "zorv_richtext/codec/markdown_codec.h"
#include "zorv_richtext/codec/plain_text_codec.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/commands/block_list_edit.h"
#include "zorv_richtext/commands/text_edit_commands.h"
#include "zorv_richtext/controller/zorv_clipboard_debug_log.h"

#include "codec/json_values.h"
#include "core/model/json_text.h"
#include "controller/controller_commands.h"
#include "controller/legacy_json_root.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

namespace zorv::richtext {

namespace {

// Stored documents at least this long (UTF-16 code units) have their parsed tree freed on a worker.
constexpr qsizetype kJsonAutoBackgroundFreeLength = 64 * 1024;

// Turns a stored exception into text for TryLoadJsonAutoResult::errorMessage. An exception_ptr
// does not reveal its type, so it is rethrown here and sorted by the handlers.
QString loadErrorMessage(const std::exception_ptr &error) {
    // Rethrowing a null pointer is undefined behaviour, so no error yields an empty string before
    // the try is reached.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const DocumentDecodeException &e) {
        // Handlers are tried from top to bottom, so the decoder's own message wins over the
        // general what() text, and anything not derived from std::exception ends in the last one.
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Used only for the debug record of a paste. Order and repeats are kept, so two paragraphs and an
// image give three names.
QString pastedBlockTypeNames(const std::vector<BlockPtr> &blocks) {
    QStringList names;
    for (const BlockPtr &block : blocks)
        names << name(block->type());
    return names.join(u',');
}

// The selection lies in the code text of one code block.
bool isSelectionWithinCodeBlock(const RichTextDocument &document, const std::optional<DocumentSelection> &selection) {
    if (!selection)
        return false;
    const DocumentPosition &start = selection->start();
    const DocumentPosition &end = selection->end();
    // Index, id and path must agree at both ends, and the path must be exactly the code path of
    // that block. A caret passes too, since its two ends are equal.
    if (start.blockIndex != end.blockIndex || start.blockId != end.blockId || !(start.path == end.path) ||
        !start.path.isBlockCode() || start.path != PositionPath::blockCode(start.blockId))
        return false;
    // The checks above look only at the selection. This one confirms that the document still has a
    // code block with that id at that index.
    auto code = blockCast<CodeBlockNode>(document.blockOrNull(start.blockIndex));
    return code && code->id() == start.blockId;
}

// Checks a position against the document as it is now, since a caller may have kept its selection
// while blocks were moved, removed or replaced.
bool isValidExternalImagePastePosition(const RichTextDocument &document, const DocumentPosition &position) {
    const BlockPtr block = document.blockOrNull(position.blockIndex);
    if (!block || block->id() != position.blockId)
        return false;
    const QString &id = position.blockId;
    // The path is compared with one freshly built from the block's id, so a path that names
    // another block fails even if the index and id are right. Each path kind is then accepted only
    // for block types that have such content.
    if (position.path == PositionPath::blockText(id))
        return block->as<TextBlockNode>() || block->as<CalloutBlockNode>();
    if (position.path == PositionPath::blockCode(id))
        return block->as<CodeBlockNode>() != nullptr;
    if (position.path.isTableCellText()) {
        auto table = block->as<TableBlockNode>();
        const std::optional<int> row = position.path.tableRowIndex();
        const std::optional<int> column = position.path.tableColumnIndex();
        if (!table || !row || !column || position.path != PositionPath::tableCellText(id, *row, *column))
            return false;
        // The path alone does not prove that the cell exists, because rows or columns may have
        // gone. In a 3 by 3 table, row 2 passes and row 3 fails.
        return *row >= 0 && *column >= 0 && *row < table->table().rows.size() && *column < table->table().columnCount();
    }
    if (position.path == PositionPath::blockObject(id))
        return block->as<FileBlockNode>() || block->as<BlockEmbedNode>() || block->as<VideoBlockNode>() ||
               block->as<DividerBlockNode>() || block->as<ImageBlockNode>();
    return false;
}

bool isValidExternalImagePasteSelection(const RichTextDocument &document, const std::optional<DocumentSelection> &s) {
    return s && isValidExternalImagePastePosition(document, s->base) &&
           isValidExternalImagePastePosition(document, s->extent);
}

// Decides whether images are inserted as whole blocks beside the target instead of being pasted at
// it. A cell does so even for a range, and a block object only when collapsed. A collapsed caret
// in code does so only if the caller named a selection other than the current one.
bool shouldInsertExternalImageBlocksDirectly(const DocumentSelection &target, bool scoped) {
    const PositionPath &path = target.extent.path;
    if (path.isTableCellText())
        return true;
    return target.isCollapsed() && (path.isBlockObject() || (path.isBlockCode() && scoped));
}

} // namespace

// ---- TryLoadJsonAutoResult and the small enumerations ----

QString name(JsonLoadFormat value) {
    return value == JsonLoadFormat::legacy ? QStringLiteral("legacy") : QStringLiteral("current");
}

QString toString(JsonLoadFormat value) { return QStringLiteral("JsonLoadFormat.") + name(value); }

QString TryLoadJsonAutoResult::errorMessage() const { return loadErrorMessage(_error); }

QString name(ExternalImagePasteStatus value) {
    switch (value) {
    case ExternalImagePasteStatus::emptyInput:
        return QStringLiteral("emptyInput");
    case ExternalImagePasteStatus::noInsertableImages:
        return QStringLiteral("noInsertableImages");
    case ExternalImagePasteStatus::permissionDenied:
        return QStringLiteral("permissionDenied");
    case ExternalImagePasteStatus::unchanged:
        return QStringLiteral("unchanged");
    case ExternalImagePasteStatus::inserted:
        return QStringLiteral("inserted");
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new status lacks a name.
    return {};
}

ExternalImagePasteResult ExternalImagePasteResult::fromChange(ChangeSet change) {
    ExternalImagePasteStatus status = ExternalImagePasteStatus::inserted;
    // Denial is tested first, because a refused change that altered nothing would otherwise be
    // reported as unchanged. The lookup needs an object, hence the check before value().
    if (change.metadata && change.metadata->is_object() && change.metadata->value("reason", "") == "permissionDenied")
        status = ExternalImagePasteStatus::permissionDenied;
    else if (!change.summary.hasChanges)
        status = ExternalImagePasteStatus::unchanged;
    return {status, std::move(change)};
}

// ---- export ----

DocumentExportSnapshot encodeDocumentSnapshot(const RichTextDocument &document) {
    DocumentExportSnapshot snapshot;
    snapshot.json = RichTextJsonCodec::encode(document);
    snapshot.markdown = MarkdownCodec::encode(document);
    snapshot.plainText = PlainTextCodec::encode(document);
    return snapshot;
}

// The document pointer is taken by value so that the coroutine's frame owns it while the task is
// suspended. A reference could outlive what it refers to.
QCoro::Task<DocumentExportSnapshot> buildDocumentExportSnapshot(DocumentPtr document, bool inBackground) {
    // Without the worker the three encodings run on the calling thread, and the coroutine finishes
    // without suspending.
    if (!inBackground)
        co_return encodeDocumentSnapshot(*document);
    // The worker gets an immutable, structurally shared version: edits made meanwhile
    // build new documents and never touch it.
    const DocumentPtr snapshot = document->asPersistentSnapshot();
    // Capturing the pointer by value keeps the snapshot alive until the worker is done, even if
    // the controller has replaced its document by then.
    auto work = [snapshot] { return encodeDocumentSnapshot(*snapshot); };
    auto future = QtConcurrent::run(QThreadPool::globalInstance(), work);
    DocumentExportSnapshot result = co_await future;
    co_return result;
}

// ---- loading ----

JsonAutoDecoded decodeRichTextJsonAuto(const QString &json) {
    // The tree is held by a shared pointer because the thread pool stores its task as a copyable
    // function, and a pointer can be handed over without copying the tree.
    auto parsed = std::make_shared<Json>();
    {
        // The parser reads through a view, so the bytes need a named owner during the call. The
        // inner block releases them before decoding starts.
        const QByteArray utf8 = json.toUtf8();
        *parsed = codec::parseSource(std::string_view(utf8.constData(), size_t(utf8.size())));
    }
    JsonAutoDecoded out;
    // The root decides the format once. The flag travels with the document so that tryLoadJsonAuto
    // can report which decoder was used.
    out.legacy = detail::isLegacyZovJsonRoot(*parsed);
    out.document = out.legacy ? LegacyZovJsonCodec::decodeJson(*parsed) : RichTextJsonCodec::decodeJson(*parsed);
    // Freeing the parsed tree of a large document takes a while of its own: a worker does it.
    if (json.size() >= kJsonAutoBackgroundFreeLength)
        QThreadPool::globalInstance()->start([parsed = std::move(parsed)]() mutable { parsed.reset(); });
    return out;
}

TryLoadJsonAutoResult ZorvRichTextController::tryLoadJsonAuto(const QString &json) {
    try {
        // Decoding completes before replaceDocument is called, so text that cannot be parsed or
        // decoded leaves the present document in place.
        const JsonAutoDecoded loaded = decodeRichTextJsonAuto(json);
        replaceDocument(loaded.document);
        return TryLoadJsonAutoResult::ok(loaded.legacy ? JsonLoadFormat::legacy : JsonLoadFormat::current);
    } catch (...) {
        // The exception is kept whole and turned into a message only when errorMessage is called.
        return TryLoadJsonAutoResult::failed(std::current_exception());
    }
}

// Nothing is caught here, unlike in tryLoadJsonAuto: an exception from decoding reaches the
// caller, and the document is not replaced.
void ZorvRichTextController::loadMarkdown(const QString &markdown) { replaceDocument(MarkdownCodec::decode(markdown)); }

QString ZorvRichTextController::toMarkdown() const { return MarkdownCodec::encode(*document()); }

QString ZorvRichTextController::toPlainText() const { return PlainTextCodec::encode(*document()); }

QCoro::Task<DocumentExportSnapshot> ZorvRichTextController::exportSnapshot(bool inBackground) const {
    return buildDocumentExportSnapshot(document(), inBackground);
}

// ---- copy ----

std::optional<ClipboardCopyPayload> ZorvRichTextController::copySelectionPayload(
    const std::optional<DocumentSelection> &selection) const {
    return _clipboardService->copyPayload(*document(), selection ? selection : this->selection());
}

std::optional<ClipboardCopyPayload> ZorvRichTextController::cutSelectionPayload() {
    // The payload must be taken before the deletion, which removes the content it is built from.
    // If there is nothing to copy, nothing is deleted.
    std::optional<ClipboardCopyPayload> payload = copySelectionPayload();
    if (payload)
        deleteSelection();
    return payload;
}

// ---- paste ----

void ZorvRichTextController::pasteText(const QString &text) {
    if (text.isEmpty())
        return;
    // Passing true permits the shortcut for plain text inside a code block. pasteMarkdown and
    // pasteHtml pass false, so their input always takes the ordinary route.
    pasteClipboard(_clipboardService->parse(text, ClipboardPasteFormat::auto_), true);
}

void ZorvRichTextController::pasteMarkdown(const QString &markdown) {
    if (markdown.isEmpty())
        return;
    pasteClipboard(_clipboardService->parse(markdown, ClipboardPasteFormat::markdown), false);
}

void ZorvRichTextController::pasteHtml(const QString &html) {
    if (html.isEmpty())
        return;
    pasteClipboard(_clipboardService->parse(html, ClipboardPasteFormat::html), false);
}

void ZorvRichTextController::pasteParsedClipboard(const ClipboardPaste &paste) { pasteClipboard(paste, true); }

// All clipboard pastes except external images end here. The content goes one of three ways: blocks
// become a PasteBlocksCommand, inline runs become typing steps, and plain text becomes either one
// step or a step per line.
void ZorvRichTextController::pasteClipboard(const ClipboardPaste &paste, bool allowCodeFastPath) {
    ZorvClipboardDebugLog::record("paste.request", [&] {
        Json fields = Json::object();
        fields["kind"] = paste.isBlocks ? "blocks" : paste.isRich ? "inline" : "plain";
        fields["blockCount"] = paste.blocks.size();
        fields["blockTypes"] = pastedBlockTypeNames(paste.blocks);
        fields["inlineRunCount"] = paste.inlineRuns.size();
        fields["text"] = ZorvClipboardDebugLog::text(paste.text());
        fields["selection"] = ZorvClipboardDebugLog::selection(selection());
        fields["allowCodeFastPath"] = allowCodeFastPath;
        return fields;
    });
    using Step = ClipboardTypingCommand::Step;
    // One command and one notification for the whole paste.
    runWithInputUpdate([&] {
        if (paste.isBlocks) {
            run(std::make_shared<PasteBlocksCommand>(paste.blocks, QStringLiteral("paste-") + nextBlockStamp()));
            return;
        }
        if (paste.isRich) {
            // The returns in this lambda leave only the lambda, so the closing debug record is
            // still written when there was nothing to paste.
            if (paste.inlineRuns.empty())
                return;
            std::vector<Step> steps;
            for (const InlinePtr &node : paste.inlineRuns) {
                // Empty text runs are dropped, while each embed becomes a step of its own that
                // keeps its place between the texts.
                if (const TextRun *textRun = node->asTextRun()) {
                    if (!textRun->text().isEmpty())
                        steps.push_back({Step::Kind::text, textRun->text(), textRun->attributes(), {}});
                } else if (const InlineEmbed *embed = node->asEmbed()) {
                    steps.push_back({Step::Kind::embed, embed->embedType(), {}, detail::copyJson(embed->data())});
                }
            }
            run(std::make_shared<ClipboardTypingCommand>(QStringLiteral("pasteInline"), std::move(steps), true));
            return;
        }
        const QString text = paste.text();
        if (text.isEmpty())
            return;
        // Inside code the text stays one step with its line breaks, since an Enter step is meant
        // for starting a new block. Auto-linking is off so that addresses in code stay plain text.
        if (allowCodeFastPath && isSelectionWithinCodeBlock(*document(), selection())) {
            std::vector<Step> steps{{Step::Kind::text, text, {}, {}}};
            run(std::make_shared<ClipboardTypingCommand>(QStringLiteral("pasteText"), std::move(steps), false));
            return;
        }
        const QStringList pieces = text.split(u'\n');
        std::vector<Step> steps;
        // For n pieces there are at most n texts and n - 1 Enters, so twice the number of pieces
        // is always enough.
        steps.reserve(size_t(pieces.size()) * 2);
        // A break becomes an Enter before each piece but the first, and empty pieces add no text.
        // "a", an empty line and "b" give text a, Enter, Enter, text b, so the empty line survives
        // as an empty block.
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                steps.push_back({Step::Kind::enter, QStringLiteral("paste-") + nextBlockStamp(), {}, {}});
            if (!pieces[i].isEmpty())
                steps.push_back({Step::Kind::text, pieces[i], {}, {}});
        }
        run(std::make_shared<ClipboardTypingCommand>(QStringLiteral("pasteText"), std::move(steps), true));
    });
    ZorvClipboardDebugLog::record("paste.done", [&] { return ZorvClipboardDebugLog::selection(selection()); });
}

ExternalImagePasteResult ZorvRichTextController::pasteExternalImages(
    const std::vector<ExternalImageBlockDescription> &images, std::optional<DocumentSelection> selection) {
    if (images.empty())
        return {ExternalImagePasteStatus::emptyInput, std::nullopt};
    const std::optional<ClipboardPaste> paste = _clipboardService->parseExternalImages(
        images, [this] { return QStringLiteral("external-image-") + nextBlockStamp(); });
    // This also guarantees a precondition of pasteExternalImageBlocks, which calls back() on the
    // blocks and so needs at least one.
    if (!paste || !paste->isBlocks || paste->blocks.empty())
        return {ExternalImagePasteStatus::noInsertableImages, std::nullopt};
    return ExternalImagePasteResult::fromChange(pasteExternalImageBlocks(paste->blocks, selection));
}

// Settles two selections first: target decides where and how the images go in, and scoped is set
// only if the command must run somewhere other than the current selection.
ChangeSet ZorvRichTextController::pasteExternalImageBlocks(std::vector<BlockPtr> blocks,
                                                           const std::optional<DocumentSelection> &given) {
    const RichTextDocument &current = *document();
    // A given selection that no longer fits the document is ignored and the current one is tried.
    // If neither fits, target stays empty and the images go to the end of the document.
    const bool givenValid = isValidExternalImagePasteSelection(current, given);
    std::optional<DocumentSelection> target;
    if (givenValid)
        target = given;
    else if (isValidExternalImagePasteSelection(current, selection()))
        target = selection();
    std::optional<DocumentSelection> scoped;
    if (givenValid && given != selection())
        scoped = given;

    if (target && !shouldInsertExternalImageBlocksDirectly(*target, scoped.has_value()))
        return run(std::make_shared<SelectionScopedCommand>(
            std::make_shared<PasteBlocksCommand>(std::move(blocks), QStringLiteral("paste-") + nextBlockStamp()),
            scoped));

    const int index = target ? blockInsertionIndexFor(target) : current.blockCount();
    // Index of the last new block, which ends up selected: three images inserted at 4 occupy 4 to
    // 6.
    const int last = index + int(blocks.size()) - 1;
    // Must be built before the blocks are moved into the command below, since back() on the
    // emptied vector would be invalid.
    const DocumentSelection after = objectSelection(blocks.back(), last);
    return run(std::make_shared<SelectionScopedCommand>(
        std::make_shared<InsertBlocksCommand>(index, std::move(blocks), after), scoped));
}

} // namespace zorv::richtext
