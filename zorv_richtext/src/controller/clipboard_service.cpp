#include "zorv_richtext/controller/clipboard_service.h"

#include "zorv_richtext/codec/html_codec.h"
#include "zorv_richtext/codec/markdown_codec.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/commands/inline_editing.h"
#include "zorv_richtext/commands/table_cell_editing.h"
#include "zorv_richtext/commands/text_edit_commands.h"
#include "zorv_richtext/controller/zorv_clipboard_debug_log.h"
#include "zorv_richtext/input/external_image_input.h"

#include "core/model/json_text.h"
#include "core/text/white_space.h"

#include <algorithm>
#include <cstring>

namespace zorv::richtext {

namespace {

using detail::trimmedWhiteSpace;

const QString kPayloadPrefix = QString::fromLatin1(kZorvClipboardPrefix);
constexpr int kPrefixLength = 21;
constexpr QChar kByteOrderMark(0xFEFF);

// ---- plain text ----

QString firstNonBlankLabel(std::initializer_list<const QString *> values) {
    for (const QString *value : values) {
        const QString trimmed = trimmedWhiteSpace(*value);
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

QString clipboardInlinePlain(const std::vector<InlinePtr> &nodes) {
    QString text;
    for (const InlinePtr &node : nodes)
        text += ClipboardService::plainTextForInlineNode(*node);
    return text;
}

QString clipboardInlinePlain(const InlineList &nodes) {
    QString text;
    for (const InlinePtr &node : nodes)
        text += ClipboardService::plainTextForInlineNode(*node);
    return text;
}

const InlineList *inlineContentOf(const BlockNode &block) {
    if (auto text = block.as<TextBlockNode>())
        return &text->content();
    if (auto callout = block.as<CalloutBlockNode>())
        return &callout->content();
    return nullptr;
}

// ---- slicing ----

// The nodes covering [from, to): text runs cut to the range (dropped when nothing is
// left), other nodes whole; equal neighbouring runs joined.
std::vector<InlinePtr> sliceInline(const InlineList &nodes, int from, int to) {
    if (from >= to)
        return {};
    std::vector<InlinePtr> slice;
    int c = 0;
    for (const InlinePtr &node : nodes) {
        const int length = node->length();
        if (from < c + length && c < to) {
            if (const TextRun *run = node->asTextRun()) {
                const int cutStart = std::max(from - c, 0);
                const int cutEnd = to < c + length ? to - c : length;
                const QString text = run->text().mid(cutStart, cutEnd - cutStart);
                if (!text.isEmpty())
                    slice.push_back(text.size() == run->text().size() ? node : TextRun::create(text, run->attributes()));
            } else {
                slice.push_back(node);
            }
        }
        c += length;
        if (c >= to)
            break;
    }
    const InlineList merged = mergeAdjacentTextRuns(InlineList(std::move(slice)));
    return std::vector<InlinePtr>(merged.begin(), merged.end());
}

// ---- payload texts ----

std::string payloadStart(const char *type) {
    std::string out(kZorvClipboardPrefix);
    out += "\n{\"type\":\"";
    out += type;
    out += "\",\"";
    out += std::strcmp(type, "blocks") == 0 ? "blocks" : "runs";
    out += "\":[";
    return out;
}

void finishPayload(std::string &out, const QString &plain) {
    out += "],\"plain\":";
    detail::appendJsonString(out, plain);
    out += '}';
}

QString documentHtml(std::vector<BlockPtr> blocks) {
    return HtmlCodec::encode(*RichTextDocument::create(1, BlockVector(std::move(blocks))));
}

ClipboardCopyPayload blocksPayload(const std::vector<BlockPtr> &blocks, const QString &plain) {
    std::string out = payloadStart("blocks");
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0)
            out += ',';
        out += RichTextJsonCodec::encodeBlockUtf8(*blocks[i]);
    }
    finishPayload(out, plain);
    ZorvClipboardDebugLog::record("copy.blocks", [&] { return ZorvClipboardDebugLog::blocks(blocks); });
    return {QString::fromUtf8(out), documentHtml(blocks), plain};
}

ClipboardCopyPayload inlineSlicePayload(const InlineList &runs, int from, int to, const BlockNode *context) {
    const std::vector<InlinePtr> slice = sliceInline(runs, from, to);
    const QString plain = clipboardInlinePlain(slice);
    BlockPtr htmlBlock;
    if (auto text = context ? context->as<TextBlockNode>() : nullptr)
        htmlBlock = TextBlockNode::create(text->id(), text->type(), InlineList(slice), text->attributes());
    else
        htmlBlock = TextBlockNode::paragraph(context ? context->id() : QStringLiteral("clipboard-inline"),
                                             InlineList(slice));
    std::string out = payloadStart("inline");
    for (size_t i = 0; i < slice.size(); ++i) {
        if (i > 0)
            out += ',';
        detail::appendJsonText(out, toJson(*slice[i]));
    }
    finishPayload(out, plain);
    ZorvClipboardDebugLog::record("copy.inline", [&] { return ZorvClipboardDebugLog::text(plain); });
    return {QString::fromUtf8(out), documentHtml({htmlBlock}), plain};
}

ClipboardCopyPayload plainTextPayload(const QString &text) {
    InlineList runs;
    if (!text.isEmpty())
        runs = InlineList({TextRun::create(text)});
    return inlineSlicePayload(runs, 0, int(text.size()), nullptr);
}

// ---- the copy shapes ----

std::optional<ClipboardCopyPayload> copySameTableCell(const RichTextDocument &document,
                                                      const DocumentPosition &start, const DocumentPosition &end) {
    auto table = blockCast<TableBlockNode>(document.blockOrNull(start.blockIndex));
    const std::optional<int> row = start.path.tableRowIndex();
    const std::optional<int> column = start.path.tableColumnIndex();
    TableCellPtr cell = table && row && column ? table->table().cellAt(*row, *column) : nullptr;
    if (!cell)
        return plainTextPayload(QString());
    return inlineSlicePayload(cellTextBlock(*cell)->content(), start.offset, end.offset, nullptr);
}

std::optional<ClipboardCopyPayload> copySameBlock(const RichTextDocument &document, const DocumentPosition &start,
                                                  const DocumentPosition &end) {
    if (start.path.isTableCellText())
        return copySameTableCell(document, start, end);
    const BlockPtr block = document.blockOrNull(start.blockIndex);
    if (start.path.isBlockObject()) {
        if (!block)
            return std::nullopt;
        return blocksPayload({block}, ClipboardService::plainTextForBlock(*block));
    }
    if (const InlineList *content = block ? inlineContentOf(*block) : nullptr; content && start.path.isBlockText()) {
        if (block->type() == BlockType::listItem && block->as<TextBlockNode>() && start.offset == 0 &&
            end.offset == inlineNodesLength(*content))
            return blocksPayload({block}, ClipboardService::plainTextForBlock(*block));
        return inlineSlicePayload(*content, start.offset, end.offset, block.get());
    }
    if (auto code = blockCast<CodeBlockNode>(block); code && start.path.isBlockCode()) {
        const int length = int(code->code.size());
        const int from = std::clamp(start.offset, 0, length);
        const int to = std::clamp(end.offset, 0, length);
        const QString sliced = code->code.mid(from, std::max(0, to - from));
        return blocksPayload({CodeBlockNode::create(code->id(), {sliced, code->language}, code->attributes())},
                             sliced);
    }
    const QString text = block ? block->plainText() : QString();
    const int from = std::clamp(start.offset, 0, int(text.size()));
    const int to = std::clamp(end.offset, 0, int(text.size()));
    return plainTextPayload(text.mid(from, std::max(0, to - from)));
}

BlockPtr crossBlockSliceOf(const BlockPtr &block, bool isStart, bool isEnd, const DocumentPosition &start,
                           const DocumentPosition &end) {
    if (auto code = blockCast<CodeBlockNode>(block); code && (isStart || isEnd)) {
        const int length = int(code->code.size());
        const int from = isStart ? std::clamp(start.offset, 0, length) : 0;
        const int to = isEnd ? std::clamp(end.offset, 0, length) : length;
        const QString sliced = code->code.mid(from, std::max(0, to - from));
        if (sliced.isEmpty() && ((isStart && from >= length) || (isEnd && to == 0)))
            return nullptr;
        return CodeBlockNode::create(code->id(), {sliced, code->language}, code->attributes());
    }
    const InlineList *content = inlineContentOf(*block);
    if (!content)
        return block;
    if (!isStart && !isEnd)
        return block; // a copy of every node: the block as it is
    const int length = inlineNodesLength(*content);
    std::vector<InlinePtr> slice;
    if (isStart && isEnd) {
        slice = sliceInline(*content, start.offset, end.offset);
    } else if (isStart) {
        slice = sliceInline(*content, start.offset, length);
        if (slice.empty() && start.offset >= length)
            return nullptr;
    } else {
        slice = sliceInline(*content, 0, end.offset);
        if (slice.empty() && end.offset == 0)
            return nullptr;
    }
    if (auto text = block->as<TextBlockNode>())
        return TextBlockNode::create(text->id(), text->type(), InlineList(std::move(slice)), text->attributes());
    auto callout = block->as<CalloutBlockNode>();
    return CalloutBlockNode::create(callout->id(), InlineList(std::move(slice)), callout->variant(), QString(),
                                    callout->icon(), callout->attributes());
}

// Inline plain text at a boundary for a text block or callout on its text; the
// clipboard plain text of any other block.
QString boundaryText(const BlockNode &block, const DocumentPosition &position) {
    if (const InlineList *content = inlineContentOf(block); content && position.path.isBlockText())
        return clipboardInlinePlain(*content);
    return ClipboardService::plainTextForBlock(block);
}

QString crossBlockLineOf(const BlockNode &block, bool isStart, bool isEnd, const DocumentPosition &start,
                         const DocumentPosition &end) {
    const InlineList *content = inlineContentOf(block);
    if (isStart || isEnd) {
        const DocumentPosition &at = isStart ? start : end;
        if (content && at.path.isBlockText()) {
            const int length = inlineNodesLength(*content);
            return clipboardInlinePlain(sliceInline(*content, isStart ? start.offset : 0, isEnd ? end.offset : length));
        }
        const QString text = boundaryText(block, at);
        const int from = isStart ? std::clamp(start.offset, 0, int(text.size())) : 0;
        const int to = isEnd ? std::clamp(end.offset, 0, int(text.size())) : int(text.size());
        return text.mid(from, std::max(0, to - from));
    }
    return content ? clipboardInlinePlain(*content) : ClipboardService::plainTextForBlock(block);
}

ClipboardCopyPayload copyCrossBlock(const RichTextDocument &document, const DocumentPosition &start,
                                    const DocumentPosition &end) {
    std::vector<BlockPtr> blocks;
    QStringList lines;
    for (int index = start.blockIndex; index <= end.blockIndex; ++index) {
        const BlockPtr block = document.blockOrNull(index);
        if (!block)
            continue;
        const bool isStart = index == start.blockIndex;
        const bool isEnd = index == end.blockIndex;
        if (BlockPtr slice = crossBlockSliceOf(block, isStart, isEnd, start, end))
            blocks.push_back(std::move(slice));
        lines << crossBlockLineOf(*block, isStart, isEnd, start, end);
    }
    return blocksPayload(blocks, lines.join(u'\n'));
}

std::optional<ClipboardCopyPayload> copyTableCellRange(const RichTextDocument &document,
                                                       const TableCellRange &range) {
    auto source = blockCast<TableBlockNode>(document.blockOrNull(range.blockIndex));
    if (!source)
        return std::nullopt;
    const TableModel &table = source->table();

    QStringList rowTexts;
    for (int r = range.startRow; r <= range.endRow; ++r) {
        QStringList cells;
        for (int c = range.startColumn; c <= range.endColumn; ++c) {
            const TableCellPtr cell = table.cellAt(r, c);
            QStringList texts;
            if (cell)
                for (const BlockPtr &block : cell->blocks())
                    texts << block->plainText();
            cells << texts.join(u'\n');
        }
        rowTexts << cells.join(u'\t');
    }

    std::vector<TableRow> rows;
    for (int r = range.startRow; r <= range.endRow; ++r) {
        std::vector<TableCellPtr> cells;
        for (int c = range.startColumn; c <= range.endColumn; ++c) {
            const TableCellPtr cell = table.cellAt(r, c);
            TableCellNode::Fields f;
            if (cell) {
                f = cell->fields();
                f.rowSpan = std::clamp(cell->rowSpan(), 1, range.endRow - r + 1);
                f.columnSpan = std::clamp(cell->columnSpan(), 1, range.endColumn - c + 1);
            } else {
                f.id = QStringLiteral("%1-r%2-c%3").arg(source->id()).arg(r).arg(c);
            }
            cells.push_back(TableCellNode::create(std::move(f)));
        }
        rows.push_back(TableRow(std::move(cells)));
    }
    TableModel copied;
    copied.rows = SharedList<TableRow>(std::move(rows));
    for (const auto &[column, alignment] : table.columnAlignments)
        if (column >= range.startColumn && column <= range.endColumn)
            copied.columnAlignments.emplace(column - range.startColumn, alignment);
    for (const auto &[column, width] : table.columnWidths)
        if (column >= range.startColumn && column <= range.endColumn)
            copied.columnWidths.emplace(column - range.startColumn, width);
    BlockPtr block = TableBlockNode::create(source->id(), std::move(copied), source->attributes());
    return blocksPayload({block}, rowTexts.join(u'\n'));
}

// ---- the payload's text form ----

// 21 for the prefix alone, 22 or 23 with its line break, nothing otherwise.
std::optional<int> leadingPrefixLength(QStringView text) {
    if (!text.startsWith(kPayloadPrefix))
        return std::nullopt;
    if (text.size() == kPrefixLength)
        return kPrefixLength;
    const QChar next = text[kPrefixLength];
    if (next == u'\r' && text.size() > kPrefixLength + 1 && text[kPrefixLength + 1] == u'\n')
        return kPrefixLength + 2;
    if (next == u'\n' || next == u'\r')
        return kPrefixLength + 1;
    return std::nullopt;
}

qsizetype leadingByteOrderMarks(QStringView text, qsizetype from) {
    qsizetype i = from;
    while (i < text.size() && text[i] == kByteOrderMark)
        ++i;
    return i;
}

// The body of a normalised payload as a JSON object; nothing when it is not one.
std::optional<Json> decodePayloadBody(const QString &normalized) {
    const QStringView body = QStringView(normalized).mid(kPrefixLength + 1);
    try {
        Json parsed = detail::parseJsonText(detail::toJsonString(body));
        if (!parsed.is_object())
            return std::nullopt;
        return parsed;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

ClipboardPaste parsePayload(const QString &normalized) {
    const std::optional<Json> body = decodePayloadBody(normalized);
    if (!body) {
        ZorvClipboardDebugLog::record("parse.payloadFailed", [&] { return ZorvClipboardDebugLog::text(normalized); });
        return ClipboardPaste::plainPaste(QString());
    }
    std::optional<QString> plain;
    if (auto it = body->find("plain"); it != body->end() && it->is_string())
        plain = detail::fromJsonString(it->get_ref<const std::string &>());
    const auto typeIt = body->find("type");
    const std::string type = typeIt != body->end() && typeIt->is_string() ? typeIt->get<std::string>() : std::string();
    try {
        if (type == "inline") {
            if (auto runs = body->find("runs"); runs != body->end() && runs->is_array()) {
                std::vector<InlinePtr> nodes;
                for (const Json &element : *runs)
                    if (element.is_object())
                        nodes.push_back(inlineFromJson(element));
                if (nodes.empty() && plain)
                    return ClipboardPaste::plainPaste(plain);
                return ClipboardPaste::inlinePaste(std::move(nodes));
            }
        } else if (type == "blocks") {
            if (auto list = body->find("blocks"); list != body->end() && list->is_array()) {
                std::vector<BlockPtr> blocks;
                for (const Json &element : *list)
                    if (element.is_object())
                        blocks.push_back(blockFromJson(element));
                if (!blocks.empty())
                    return ClipboardPaste::blocksPaste(std::move(blocks));
            }
        }
    } catch (const std::exception &) {
        // An element that cannot be read: the payload's plain text stands in.
    }
    ZorvClipboardDebugLog::record("parse.payloadUnrecognised", [&] { return ZorvClipboardDebugLog::text(plain); });
    return ClipboardPaste::plainPaste(plain ? *plain : QString());
}

// The file stem of an image source: cut at "?" and "#", what follows the last "/" or
// "\", percent-decoded, trimmed, without its extension; nothing when blank.
std::optional<QString> externalImageFileStem(const QString &source) {
    QString text = source;
    if (const qsizetype q = text.indexOf(u'?'); q >= 0)
        text.truncate(q);
    if (const qsizetype h = text.indexOf(u'#'); h >= 0)
        text.truncate(h);
    const qsizetype separator = std::max(text.lastIndexOf(u'/'), text.lastIndexOf(u'\\'));
    QString stem = trimmedWhiteSpace(detail::decodePathSegment(text.mid(separator + 1)));
    if (stem.isEmpty())
        return std::nullopt;
    if (const qsizetype dot = stem.lastIndexOf(u'.'); dot > 0)
        stem = trimmedWhiteSpace(stem.left(dot));
    if (stem.isEmpty())
        return std::nullopt;
    return stem;
}

} // namespace

// ---- ClipboardPaste ----

ClipboardPaste ClipboardPaste::blocksPaste(std::vector<BlockPtr> blocks) {
    ClipboardPaste paste;
    paste.blocks = std::move(blocks);
    paste.isRich = true;
    paste.isBlocks = true;
    return paste;
}

ClipboardPaste ClipboardPaste::inlinePaste(std::vector<InlinePtr> runs) {
    ClipboardPaste paste;
    paste.inlineRuns = std::move(runs);
    paste.isRich = true;
    return paste;
}

ClipboardPaste ClipboardPaste::plainPaste(std::optional<QString> text) {
    ClipboardPaste paste;
    paste.plainText = std::move(text);
    return paste;
}

QString ClipboardPaste::text() const {
    if (isBlocks) {
        QStringList lines;
        for (const BlockPtr &block : blocks)
            lines << ClipboardService::plainTextForBlock(*block);
        return lines.join(u'\n');
    }
    if (isRich)
        return clipboardInlinePlain(inlineRuns);
    return plainText ? *plainText : QString();
}

bool ClipboardPaste::hasContent() const {
    if (isBlocks)
        return !blocks.empty();
    if (isRich)
        return !inlineRuns.empty();
    return !text().isEmpty();
}

// ---- ClipboardService ----

QString ClipboardService::plainTextForBlock(const BlockNode &block) {
    if (auto file = block.as<FileBlockNode>())
        return QStringLiteral("[file: ") + file->displayName() + u']';
    if (auto video = block.as<VideoBlockNode>()) {
        const QString text = trimmedWhiteSpace(video->displayText());
        return QStringLiteral("[video: ") + (text.isEmpty() ? QStringLiteral("video") : text) + u']';
    }
    if (block.as<DividerBlockNode>())
        return QStringLiteral("---");
    if (auto table = block.as<TableBlockNode>()) {
        const QString text = table->plainText();
        return text.isEmpty() ? QStringLiteral("[table]") : text;
    }
    if (auto embed = block.as<BlockEmbedNode>()) {
        if (embed->isFormula()) {
            const QString source = trimmedWhiteSpace(embed->formulaText());
            return source.isEmpty() ? QStringLiteral("[formula]") : source;
        }
        return QStringLiteral("[embed:") + embed->normalizedEmbedType() + QStringLiteral(": ") + embed->displayText() +
               u']';
    }
    if (auto image = block.as<ImageBlockNode>()) {
        const QString label = firstNonBlankLabel({&image->caption, &image->altText, &image->file, &image->assetId});
        return QStringLiteral("[image: ") + (label.isEmpty() ? QStringLiteral("image") : label) + u']';
    }
    return block.plainText();
}

QString ClipboardService::plainTextForInlineNode(const InlineNode &node) {
    if (const TextRun *run = node.asTextRun())
        return run->text();
    const InlineEmbed *embed = node.asEmbed();
    if (embed && embed->isFormula()) {
        const QString source = formulaSource(embed->data());
        return source.isEmpty() ? QStringLiteral("[formula]") : source;
    }
    return QString(QChar(0xFFFC));
}

std::optional<ClipboardCopyPayload> ClipboardService::copyPayload(
    const RichTextDocument &document, const std::optional<DocumentSelection> &selection) const {
    ZorvClipboardDebugLog::record("copy.request", [&] { return ZorvClipboardDebugLog::selection(selection); });
    if (!selection || selection->isCollapsed())
        return std::nullopt;
    if (auto range = TableCellRange::fromSelection(*selection); range && !range->isSingleCell())
        return copyTableCellRange(document, *range);
    const DocumentPosition &start = selection->start();
    const DocumentPosition &end = selection->end();
    if (start.blockIndex == end.blockIndex && start.path == end.path)
        return copySameBlock(document, start, end);
    return copyCrossBlock(document, start, end);
}

ClipboardPaste ClipboardService::parse(const QString &text, ClipboardPasteFormat format) const {
    ZorvClipboardDebugLog::record("parse.request", [&] { return ZorvClipboardDebugLog::text(text); });
    switch (format) {
    case ClipboardPasteFormat::html:
        if (std::optional<ClipboardPaste> paste = parseHtml(text))
            return *paste;
        return ClipboardPaste::plainPaste(text);
    case ClipboardPasteFormat::markdown:
        if (std::optional<ClipboardPaste> paste = parseMarkdown(text))
            return *paste;
        return ClipboardPaste::plainPaste(text);
    case ClipboardPasteFormat::plainText:
        return ClipboardPaste::plainPaste(text);
    case ClipboardPasteFormat::auto_:
        break;
    }
    if (hasZorvClipboardPrefix(text))
        return parsePayload(normalizeZorvClipboardPayload(text));
    return ClipboardPaste::plainPaste(text);
}

std::optional<ClipboardPaste> ClipboardService::parseHtml(const QString &html) const {
    const DocumentPtr document = HtmlCodec::decode(html);
    if (document->blockCount() == 0)
        return std::nullopt;
    return ClipboardPaste::blocksPaste(document->blocks());
}

std::optional<ClipboardPaste> ClipboardService::parseMarkdown(const QString &markdown) const {
    const DocumentPtr document = MarkdownCodec::decode(markdown);
    if (document->blockCount() == 0)
        return std::nullopt;
    return ClipboardPaste::blocksPaste(document->blocks());
}

std::optional<ClipboardPaste> ClipboardService::parseExternalImages(
    const std::vector<ExternalImageBlockDescription> &images, const std::function<QString()> &newBlockId) const {
    std::vector<BlockPtr> blocks;
    for (const ExternalImageBlockDescription &image : images) {
        const QString source = trimmedWhiteSpace(image.source);
        if (source.isEmpty())
            continue;
        const std::optional<QString> stem = externalImageFileStem(source);
        QString caption = firstNonBlankLabel({&image.name, &image.altText});
        if (caption.isEmpty())
            caption = stem ? *stem : QStringLiteral("Pasted image");
        const QString alt = trimmedWhiteSpace(image.altText);
        ImageBlockFields f;
        f.file = source;
        f.width = image.width && *image.width >= 1 ? *image.width : 0;
        f.height = image.height && *image.height >= 1 ? *image.height : 0;
        f.caption = caption;
        f.altText = alt.isEmpty() ? caption : alt;
        blocks.push_back(ImageBlockNode::create(newBlockId(), std::move(f)));
    }
    if (blocks.empty())
        return std::nullopt;
    return ClipboardPaste::blocksPaste(std::move(blocks));
}

QString normalizeZorvClipboardPayload(const QString &text) {
    const QStringView view(text);
    qsizetype start = leadingByteOrderMarks(view, 0);
    while (std::optional<int> length = leadingPrefixLength(view.mid(start)))
        start = leadingByteOrderMarks(view, start + *length);
    qsizetype end = view.size();
    while (end > start && view[end - 1] == QChar(0))
        --end;
    ZorvClipboardDebugLog::record("payload.normalize", [&] { return ZorvClipboardDebugLog::text(text); });
    return kPayloadPrefix + u'\n' + view.mid(start, end - start).toString();
}

bool hasZorvClipboardPrefix(const QString &text) {
    const QStringView view(text);
    return leadingPrefixLength(view.mid(leadingByteOrderMarks(view, 0))).has_value();
}

} // namespace zorv::richtext
