/*
 * Counts words, characters, paragraphs, headings, images and inline embeds by walking the blocks
 * and feeding their text to one collector. The collector reads code points one at a time and
 * remembers between calls whether a word is open, so a word split over differently formatted runs
 * counts once. A word is counted when it ends, so the scope must be closed after each block or
 * cell and before the result is read. Whole documents and single blocks take the same path and
 * differ only in the block count they pass in.
 */
#include "zorv_richtext/controller/document_stats.h"

#include "zorv_richtext/block_node.h"

#include "codec/embed_text.h"
#include "controller/document_stats_collector.h"

namespace zorv::richtext {

namespace {

// ECMAScript "\s": white space and line terminators.
bool statsIsWhitespace(char32_t c) {
    return (c >= 9 && c <= 13) || c == 32 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Overlaps with the white space test in places such as 0x2000 to 0x200A. A zero width space
// (0x200B) is only a separator, so it ends a word yet counts as a non-whitespace character. The
// underscore is included, so "foo_bar" is two words.
bool statsIsWordSeparator(char32_t c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E) || (c >= 0x2000 && c <= 0x206F) || (c >= 0x2E00 && c <= 0x2E7F) ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE10 && c <= 0xFE1F) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
           (c >= 0xFF5B && c <= 0xFF65);
}

// Each of these counts as a word by itself. Kana and Hangul are not in the ranges, so an unbroken
// run of them counts as one word.
bool statsIsCjkIdeograph(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2B73F) || (c >= 0x2B740 && c <= 0x2B81F) ||
           (c >= 0x2B820 && c <= 0x2CEAF) || (c >= 0x2CEB0 && c <= 0x2EBEF) || (c >= 0x30000 && c <= 0x3134F);
}

bool statsIsAsciiAlphanumeric(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool statsIsPictograph(char32_t c) { return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF); }

// What an inline embed reads as when counted. Unlike the Markdown writer, an emoji has
// no "label" step.
QString statsEmbedDisplayText(const InlineEmbed &embed) {
    const QString &type = embed.embedType();
    const Json &data = embed.data();
    if (type == QLatin1String("mention")) {
        const QString label = codec::dataText(data, {"label", "id"});
        return label.isEmpty() ? QStringLiteral("@mention") : u'@' + label;
    }
    if (type == QLatin1String("formula")) {
        const QString text = codec::dataText(data, {"text", "latex", "value"});
        return text.isEmpty() ? QStringLiteral("[formula]") : text;
    }
    if (type == QLatin1String("emoji")) {
        const QString text = codec::dataText(data, {"emoji", "text", "value", "shortName"});
        return text.isEmpty() ? QStringLiteral("[emoji]") : text;
    }
    // The two results act differently in addText: an empty string leaves an open word open, while
    // U+FFFC ends it without being counted.
    return embed.normalizedEmbedType() == QLatin1String("formula") ? QString() : QString(QChar(0xFFFC));
}

} // namespace

namespace detail {

void DocumentStatsCollector::endWord() {
    if (_inWord) {
        ++words;
        _inWord = false;
    }
}

// Splits text into words without ending the last one, since the next run may continue it. "hi 世界"
// gives 3 words, 5 characters and 4 non-whitespace characters; "don't" gives 2 words because the
// apostrophe separates.
void DocumentStatsCollector::addText(QStringView text) {
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is joined so that it counts as one character and can match the ranges
        // above 0xFFFF. The bound is tested before the next unit is read.
        if (QChar::isHighSurrogate(c) && i + 1 < length && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (c == 0xFFFC) {
            endWord();
            continue;
        }
        ++characters;
        const bool whitespace = statsIsWhitespace(c);
        if (!whitespace)
            ++nonWhitespaceCharacters;
        if (whitespace || statsIsWordSeparator(c)) {
            endWord();
        } else if (statsIsCjkIdeograph(c)) {
            endWord();
            ++words;
        } else if (statsIsAsciiAlphanumeric(c)) {
            // Only marks the word as open; endWord does the counting. Adding to words here would
            // count every letter.
            _inWord = true;
        } else if (c < 0x80 || statsIsPictograph(c)) {
            // What is left below 0x80 is control characters. Like pictographs, they end a word and
            // count as characters but never as words.
            endWord();
        } else {
            // Other scripts and accented letters continue a word, so "café" stays whole.
            _inWord = true;
        }
    }
}

void DocumentStatsCollector::visitInlineContent(const InlineList &nodes) {
    for (const InlinePtr &node : nodes) {
        if (const TextRun *run = node->asTextRun()) {
            addText(run->text());
        } else if (const InlineEmbed *embed = node->asEmbed()) {
            ++inlineEmbeds;
            addText(statsEmbedDisplayText(*embed));
        }
    }
}

void DocumentStatsCollector::visitBlock(const BlockNode &block) {
    if (const auto *text = block.as<TextBlockNode>()) {
        // Text blocks of other types add their words and characters but raise neither of these two
        // counters.
        if (text->type() == BlockType::paragraph)
            ++paragraphs;
        else if (text->type() == BlockType::heading)
            ++headings;
        visitInlineContent(text->content());
    } else if (const auto *callout = block.as<CalloutBlockNode>()) {
        // Title and body are separate texts, so the scope is closed between them. Spaces around
        // the title are trimmed and not counted.
        addText(callout->title().trimmed());
        endTextScope();
        visitInlineContent(callout->content());
    } else if (const auto *table = block.as<TableBlockNode>()) {
        for (const TableRow &row : table->table().rows) {
            for (const TableCellPtr &cell : row) {
                // Cells hold blocks, so the walk recurses: paragraphs, headings and images inside
                // a table raise the same counters as top-level ones.
                for (const BlockPtr &child : cell->blocks())
                    visitBlock(*child);
                endTextScope();
            }
        }
    } else if (const auto *image = block.as<ImageBlockNode>()) {
        ++images;
        addText(image->caption);
    } else if (const auto *code = block.as<CodeBlockNode>()) {
        addText(code->code);
    } else if (const auto *file = block.as<FileBlockNode>()) {
        addText(file->displayName());
    }
    endTextScope();
}

DocumentStats DocumentStatsCollector::result(int blockCount) const {
    DocumentStats stats;
    stats.blockCount = blockCount;
    stats.paragraphCount = paragraphs;
    stats.headingCount = headings;
    stats.imageCount = images;
    stats.wordCount = words;
    stats.characterCount = characters;
    stats.nonWhitespaceCharacterCount = nonWhitespaceCharacters;
    stats.inlineEmbedCount = inlineEmbeds;
    stats.readingMinutes = DocumentStats::readingMinutesFor(words);
    return stats;
}

// The block count is 1 even for a table, so a table of four cells with one paragraph each reports
// 1 block and 4 paragraphs.
DocumentStats statsForBlock(const BlockNode &block) {
    DocumentStatsCollector collector;
    collector.visitBlock(block);
    return collector.result(1);
}

} // namespace detail

DocumentStats DocumentStats::fromDocument(const RichTextDocument &document) {
    detail::DocumentStatsCollector collector;
    document.forEachBlock([&collector](int, const BlockPtr &block) { collector.visitBlock(*block); });
    return collector.result(document.blockCount());
}

} // namespace zorv::richtext
