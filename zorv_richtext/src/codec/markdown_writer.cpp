#include "zorv_richtext/codec/markdown_codec.h"

#include "codec/embed_text.h"
#include "core/text/white_space.h"

#include "zorv_richtext/block_node.h"
#include "zorvline_shared/json.h"

#include <QRegularExpression>
#include <QStringList>

namespace zorv::richtext {
namespace {

// Besides the marks this writer makes, "~" (strike-through) and a "<" that would open a
// tag ("<u>" is underline here; others are HTML to other readers) are escaped, so that
// text holding them reads back as text.
QString escapeInline(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        const bool opensTag = c == u'<' && ((next.unicode() < 128 && next.isLetter()) || next == u'/' ||
                                            next == u'!' || next == u'?');
        if (c == u'\\' || c == u'`' || c == u'*' || c == u'_' || c == u'[' || c == u']' || c == u'~' || opensTag)
            out += u'\\';
        out += c;
    }
    return out;
}

QString escapeImageAlt(QString text) {
    return text.replace(QStringLiteral("\\"), QStringLiteral("\\\\")).replace(QStringLiteral("]"), QStringLiteral("\\]"));
}

QString escapeImageTitle(QString text) {
    return text.replace(QStringLiteral("\\"), QStringLiteral("\\\\")).replace(QStringLiteral("\""), QStringLiteral("\\\""));
}

QString escapeVideoMetaValue(QString text) {
    return text.replace(QStringLiteral("\\"), QStringLiteral("\\\\"))
        .replace(QStringLiteral(";"), QStringLiteral("\\;"))
        .replace(QStringLiteral("="), QStringLiteral("\\="));
}

// A link target that the line reader and CommonMark both read back whole: in angle
// brackets, with "\\", "<" and ">" escaped, when it holds blanks or parentheses.
QString linkDestination(const QString &url) {
    bool plain = true;
    for (QChar c : url)
        if (c.isSpace() || c == u'(' || c == u')' || c == u'<')
            plain = false;
    if (plain)
        return url;
    QString out = QStringLiteral("<");
    for (QChar c : url) {
        if (c == u'\\' || c == u'<' || c == u'>')
            out += u'\\';
        out += c;
    }
    return out + u'>';
}

QString markdownEncodeTextRun(const TextRun &run) {
    const TextAttributes &a = run.attributes();
    QString out = escapeInline(run.text());
    if (a.lineThrough.value_or(false))
        out = QStringLiteral("~~") + out + QStringLiteral("~~");
    if (a.bold.value_or(false))
        out = QStringLiteral("**") + out + QStringLiteral("**");
    if (a.italic.value_or(false))
        out = u'*' + out + u'*';
    if (a.underline.value_or(false))
        out = QStringLiteral("<u>") + out + QStringLiteral("</u>");
    if (a.url && !a.url->isEmpty())
        out = u'[' + out + QStringLiteral("](") + linkDestination(*a.url) + u')';
    return out;
}

using codec::dataText;
using codec::embedDisplayText;

QString markdownEncodeEmbed(const InlineEmbed &embed) {
    if (embed.embedType() == QLatin1String("image")) {
        const Json &data = embed.data();
        const QString source = dataText(data, {"assetId", "id"});
        const QString alt = dataText(data, {"altText", "text"});
        const QString caption = dataText(data, {"caption"});
        const QString title = caption.isEmpty() ? QString() : QStringLiteral(" \"") + escapeImageTitle(caption) + u'"';
        return QStringLiteral("![") + escapeImageAlt(alt) + QStringLiteral("](") + source + title + u')';
    }
    return escapeInline(embedDisplayText(embed));
}

// A backslash before a line's first character when the line would otherwise start a
// heading, list item, quote, fence, divider or underlined heading.
QString escapeLineStarts(const QString &text) {
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        qsizetype i = 0;
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        if (i >= line.size())
            continue;
        const QChar c = line[i];
        if (c == u'#' || c == u'-' || c == u'+' || c == u'>' || c == u'=' ||
            (c == u'~' && QStringView(line).mid(i).startsWith(u"~~~"))) {
            line.insert(i, u'\\');
        } else if (c >= u'0' && c <= u'9') {
            qsizetype j = i;
            while (j < line.size() && line[j] >= u'0' && line[j] <= u'9')
                ++j;
            if (j < line.size() && (line[j] == u'.' || line[j] == u')'))
                line.insert(j, u'\\');
        }
    }
    return lines.join(u'\n');
}

QString markdownEncodeInline(const InlineList &content) {
    QString out;
    for (const InlinePtr &node : content) {
        if (const TextRun *run = node->asTextRun())
            out += markdownEncodeTextRun(*run);
        else if (const InlineEmbed *embed = node->asEmbed())
            out += markdownEncodeEmbed(*embed);
    }
    return escapeLineStarts(out);
}

QString markdownQuoteIfNeeded(const BlockNode &block, const QString &text) {
    const auto *textBlock = block.as<TextBlockNode>();
    if (!textBlock || !textBlock->isQuoted())
        return text;
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        line = line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + line;
    return lines.join(u'\n');
}

QString markdownEncodeListItem(const TextBlockNode &block) {
    const BlockAttributes &a = block.attributes();
    QString out = QStringLiteral("  ").repeated(qMax(0, a.indent.value_or(0)));
    const QString listType = a.listType.value_or(QString());
    if (listType == QLatin1String("ordered")) {
        out += QStringLiteral("1. ");
        if (a.checked)
            out += *a.checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
    } else if (listType == QLatin1String("task")) {
        out += a.checked.value_or(false) ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ");
    } else {
        out += QStringLiteral("- ");
    }
    return out + markdownEncodeInline(block.content());
}

QString cellText(const TableRow &row, int column) {
    if (column >= row.size())
        return {};
    const TableCellPtr &cell = row[column];
    if (!cell || cell->covered())
        return {};
    return cell->plainText().replace(u'|', QStringLiteral("\\|"));
}

QString encodeTable(const TableModel &table) {
    if (table.rows.isEmpty())
        return {};
    const int n = table.columnCount();
    auto rowLine = [&](const TableRow &row) {
        QStringList cells;
        for (int c = 0; c < n; ++c)
            cells << cellText(row, c);
        return cells.join(QStringLiteral(" | "));
    };
    QStringList lines;
    lines << rowLine(table.rows[0]);
    QStringList alignments;
    for (int c = 0; c < n; ++c) {
        auto it = table.columnAlignments.find(c);
        const QString a = it == table.columnAlignments.end() ? QString() : it->second;
        alignments << (a == QLatin1String("center") ? QStringLiteral(":---:")
                       : a == QLatin1String("right") ? QStringLiteral("---:")
                       : a == QLatin1String("left")  ? QStringLiteral(":---")
                                                     : QStringLiteral("---"));
    }
    lines << alignments.join(QStringLiteral(" | "));
    for (int r = 1; r < table.rows.size(); ++r)
        lines << rowLine(table.rows[r]);
    return lines.join(u'\n');
}

QString markdownEncodeImage(const ImageBlockNode &image) {
    const QString source = codec::imageSource(image);
    const QString title =
        image.caption.isEmpty() ? QString() : QStringLiteral(" \"") + escapeImageTitle(image.caption) + u'"';
    return QStringLiteral("![") + escapeImageAlt(codec::imageAlt(image)) + QStringLiteral("](") + source + title + u')';
}

QString videoTitle(const VideoBlockNode &video, const QString &source) {
    QStringList pairs;
    auto add = [&](const char *key, const QString &value) {
        if (!value.isEmpty())
            pairs << QString::fromLatin1(key) + u'=' + escapeVideoMetaValue(value);
    };
    if (video.assetId != source || !video.playbackUrl.isEmpty() || !video.file.isEmpty())
        add("assetId", video.assetId);
    add("playbackUrl", video.playbackUrl);
    add("file", video.file);
    add("coverUrl", video.coverUrl);
    add("title", video.title);
    add("description", video.description);
    if (video.aspectRatio && *video.aspectRatio > 0)
        add("aspectRatio", QString::fromStdString(Json(*video.aspectRatio).dump()));
    if (video.uploadStatus != FileUploadStatus::none)
        add("uploadStatus", name(video.uploadStatus));
    add("uploadError", video.uploadError);
    return pairs.isEmpty() ? QString() : QStringLiteral("zorv-video; ") + pairs.join(QStringLiteral("; "));
}

QString markdownEncodeVideo(const VideoBlockNode &video) {
    const QString source = codec::videoSource(video);
    const QString title = videoTitle(video, source);
    if (title.isEmpty())
        return QStringLiteral("![video](") + source + u')';
    return QStringLiteral("![video](") + source + QStringLiteral(" \"") + escapeImageTitle(title) + QStringLiteral("\")");
}

// A fence longer than any backtick run in the code, so that code holding a fence
// stays one block.
QString codeFence(const QString &code) {
    int longest = 0;
    int run = 0;
    for (QChar c : code) {
        run = c == u'`' ? run + 1 : 0;
        longest = qMax(longest, run);
    }
    return QString(qMax(3, longest + 1), u'`');
}

QString markdownEncodeCallout(const CalloutBlockNode &callout) {
    QStringList lines;
    lines << QStringLiteral("**") + escapeInline(callout.effectiveIcon() + u' ' + callout.effectiveTitle()) +
                 QStringLiteral("**");
    const QString body = markdownEncodeInline(callout.content());
    if (!body.isEmpty())
        lines << body.split(u'\n');
    for (QString &line : lines)
        line = QStringLiteral("> ") + line;
    return lines.join(u'\n');
}

std::optional<QString> markdownEncodeBlock(const BlockNode &block) {
    switch (block.type()) {
    case BlockType::paragraph:
        if (auto text = block.as<TextBlockNode>()) {
            if (text->content().isEmpty()) {
                if (block.attributes().quoted.value_or(false))
                    return QStringLiteral(">");
                return std::nullopt;
            }
            return markdownQuoteIfNeeded(block, markdownEncodeInline(text->content()));
        }
        return std::nullopt;
    case BlockType::heading:
        if (auto text = block.as<TextBlockNode>()) {
            const int level = qBound(1, block.attributes().level.value_or(1), 6);
            return markdownQuoteIfNeeded(block, QString(level, u'#') + u' ' + markdownEncodeInline(text->content()));
        }
        return std::nullopt;
    case BlockType::quote:
        if (auto text = block.as<TextBlockNode>())
            return markdownQuoteIfNeeded(block, markdownEncodeInline(text->content()));
        return std::nullopt;
    case BlockType::listItem:
        if (auto text = block.as<TextBlockNode>())
            return markdownQuoteIfNeeded(block, markdownEncodeListItem(*text));
        return std::nullopt;
    case BlockType::code:
        if (auto code = block.as<CodeBlockNode>()) {
            const QString fence = codeFence(code->code);
            return fence + MarkdownCodec::normalizeMermaidCodeLanguage(code->language) + u'\n' + code->code + u'\n' +
                   fence;
        }
        return std::nullopt;
    case BlockType::image:
        if (auto image = block.as<ImageBlockNode>())
            return markdownEncodeImage(*image);
        return std::nullopt;
    case BlockType::table:
        if (auto table = block.as<TableBlockNode>())
            return encodeTable(table->table());
        return std::nullopt;
    case BlockType::divider:
        return QStringLiteral("---");
    case BlockType::video:
        if (auto video = block.as<VideoBlockNode>())
            return markdownEncodeVideo(*video);
        return std::nullopt;
    case BlockType::embed:
        if (auto embed = block.as<BlockEmbedNode>())
            return u'[' + escapeInline(embed->normalizedEmbedType()) + QStringLiteral(" embed: ") +
                   escapeInline(embed->displayText()) + u']';
        return std::nullopt;
    case BlockType::callout:
        if (auto callout = block.as<CalloutBlockNode>())
            return markdownEncodeCallout(*callout);
        return std::nullopt;
    case BlockType::file:
        if (auto file = block.as<FileBlockNode>())
            return u'[' + file->displayName() + QStringLiteral("](") + codec::fileHref(*file) + u')';
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QString MarkdownCodec::encode(const RichTextDocument &document) {
    QStringList parts;
    document.forEachBlock([&](int, const BlockPtr &block) {
        if (block)
            if (auto text = markdownEncodeBlock(*block))
                parts << *text;
    });
    return parts.join(QStringLiteral("\n\n"));
}

QString MarkdownCodec::firstInfoStringToken(const QString &info) {
    return detail::firstWord(detail::trimmedWhiteSpace(info));
}

QString MarkdownCodec::normalizeInfoStringToken(const QString &token) {
    QString t = detail::trimmedWhiteSpace(token).toLower();
    if (t.isEmpty())
        return {};
    static const QRegularExpression leadingBraces(QStringLiteral("^\\{+"));
    static const QRegularExpression trailingBraces(QStringLiteral("\\}+$"));
    static const QRegularExpression leadingDots(QStringLiteral("^\\.+"));
    t.remove(leadingBraces);
    t.remove(trailingBraces);
    t.remove(leadingDots);
    if (t.startsWith(QLatin1String("language-")))
        t = t.mid(9);
    return t;
}

bool MarkdownCodec::isMermaidCodeLanguage(const QString &language) {
    return normalizeInfoStringToken(firstInfoStringToken(language)) == QLatin1String("mermaid");
}

QString MarkdownCodec::normalizeMermaidCodeLanguage(const QString &language) {
    return isMermaidCodeLanguage(language) ? QStringLiteral("mermaid") : language;
}

} // namespace zorv::richtext
