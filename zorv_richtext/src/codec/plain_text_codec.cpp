/*
 * Flattens a rich text document into readable plain text, one chunk per top-level block with a
 * blank line between chunks. encode works out list numbers over the whole block list, then hands
 * each block and its number to renderBlock, which picks the output by block type. Text blocks keep
 * their words, with list markers added first and quote prefixes last, while media, embeds and
 * files shrink to bracketed labels. Nothing here changes the document or keeps state between
 * calls.
 */
#include "zorv_richtext/codec/plain_text_codec.h"

#include "codec/embed_text.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/ordered_list_numbers.h"

#include <QStringList>

namespace zorv::richtext {
namespace {

QString imageLabel(const ImageBlockNode &image) {
    return codec::firstNonEmpty({&image.caption, &image.altText, &image.file, &image.assetId});
}

QString videoLabel(const VideoBlockNode &video) {
    return codec::firstNonEmpty(
        {&video.title, &video.description, &video.playbackUrl, &video.file, &video.assetId});
}

QString checkMark(bool checked) { return checked ? QStringLiteral("[x]") : QStringLiteral("[ ]"); }

// Indent comes first, two spaces per level, then marker, checkbox and text: an ordered item at
// indent 1 with number 3 and checked true gives "  3. [x] text". A missing or unknown list type
// falls through to a plain "- " bullet.
QString renderListItem(const TextBlockNode &block, std::optional<int> number) {
    const BlockAttributes &a = block.attributes();
    const QString prefix = QStringLiteral("  ").repeated(qMax(0, a.indent.value_or(0)));
    const QString text = block.plainText();
    const QString listType = a.listType.value_or(QString());
    if (listType == QLatin1String("ordered")) {
        const QString marker = QString::number(number.value_or(1)) + u'.';
        // An unset checked means no checkbox at all, whereas false still prints "[ ]"; task items
        // below treat unset as false.
        if (!a.checked)
            return prefix + marker + u' ' + text;
        return prefix + marker + u' ' + checkMark(*a.checked) + u' ' + text;
    }
    if (listType == QLatin1String("task"))
        return prefix + QStringLiteral("- ") + checkMark(a.checked.value_or(false)) + u' ' + text;
    return prefix + QStringLiteral("- ") + text;
}

// Prefixes line by line, so "a\n\nb" becomes "> a\n>\n> b". Empty text still splits into one empty
// line and yields ">".
QString plainQuoteIfNeeded(const BlockNode &block, const QString &text) {
    const auto *textBlock = block.as<TextBlockNode>();
    if (!textBlock || !textBlock->isQuoted())
        return text;
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        line = line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + line;
    return lines.join(u'\n');
}

// A null block gives an empty string, which encode still adds as a part, so it shows up as extra
// blank lines.
QString renderBlock(const BlockPtr &block, std::optional<int> number) {
    if (!block)
        return {};
    switch (block->type()) {
    case BlockType::paragraph:
    case BlockType::heading:
    case BlockType::quote:
        return plainQuoteIfNeeded(*block, block->plainText());
    case BlockType::listItem:
        if (auto text = block->as<TextBlockNode>())
            return plainQuoteIfNeeded(*block, renderListItem(*text, number));
        return block->plainText();
    case BlockType::code:
        return block->plainText();
    case BlockType::image:
        if (auto image = block->as<ImageBlockNode>())
            return QStringLiteral("[image: ") + imageLabel(*image) + u']';
        return {};
    case BlockType::table: {
        const QString text = block->plainText();
        return text.isEmpty() ? QStringLiteral("[table]") : text;
    }
    case BlockType::divider:
        return QStringLiteral("---");
    case BlockType::video:
        if (auto video = block->as<VideoBlockNode>())
            return QStringLiteral("[video: ") + videoLabel(*video) + u']';
        return {};
    case BlockType::embed:
        if (auto embed = block->as<BlockEmbedNode>())
            return QStringLiteral("[embed:") + embed->normalizedEmbedType() + QStringLiteral(": ") +
                   embed->displayText() + u']';
        return {};
    case BlockType::callout:
        return block->plainText();
    case BlockType::file:
        if (auto file = block->as<FileBlockNode>())
            return QStringLiteral("[file: ") + file->displayName() + u']';
        return {};
    }
    return {};
}

} // namespace

QString PlainTextCodec::encode(const RichTextDocument &document) {
    const std::vector<BlockPtr> blocks = document.blocks();
    // Numbering needs the neighbouring blocks, which renderBlock never sees, so it is done here
    // once. Entries pair with blocks by index.
    const auto numbers = orderedListNumbersFor(blocks);
    QStringList parts;
    parts.reserve(qsizetype(blocks.size()));
    for (size_t i = 0; i < blocks.size(); ++i)
        parts << renderBlock(blocks[i], i < numbers.size() ? numbers[i] : std::nullopt);
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace zorv::richtext
