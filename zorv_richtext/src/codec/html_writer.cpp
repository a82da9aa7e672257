/*
 * Turns a document's blocks into HTML, one string per block, joined by newlines. encode walks the
 * blocks, encodeBlock picks a writer by block type, and the writers for text call encodeInline for
 * their runs and embeds. Beside the visible markup, metadata puts the block's own data as escaped
 * JSON into data-zorv attributes on one element of each top-level block. The helpers share no
 * state and build strings from the inside out: attr and element paste their arguments in
 * unchanged, so text has to go through escapeHtml before it reaches them.
 */
#include "zorv_richtext/codec/html_codec.h"

#include "codec/embed_text.h"
#include "core/model/json_text.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"

#include <QStringList>
#include <cmath>

namespace zorv::richtext {
namespace {

using codec::dataText;

// Works in a single pass over the source, so the ampersand of an entity it has just written is not
// escaped again. The double quote is covered because attr delimits values with it; a single quote
// passes through unchanged.
QString escapeHtml(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

QString compactJson(const Json &json) { return QString::fromStdString(detail::jsonText(json)); }

// Integral values without a fraction, others in their shortest exact form; nothing
// for values that are not finite.
std::optional<QString> formatDimension(double value) {
    // Must come first: the cast below is undefined for infinity or NaN, and Json would write them
    // as null.
    if (!std::isfinite(value))
        return std::nullopt;
    // 640.0 becomes "640", where Json would give "640.0"; 12.5 goes on to the Json path. The 1e15
    // bound keeps the cast well inside the 64-bit range.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::fromStdString(Json(value).dump());
}

// Starts with its own space, so results can be chained directly after a tag name or another
// attribute. The value is not escaped here.
QString attr(const char *name, const QString &value) {
    return u' ' + QLatin1String(name) + QStringLiteral("=\"") + value + u'"';
}

// Padded to two digits, so 10 gives "0A"; without the padding the colour string would have the
// wrong length.
QString hexByte(int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); }

// Alpha sits in the top byte. 0xFF1A2B3C is opaque and gives "#1A2B3C"; 0x80FF0000 has alpha 128,
// and 128 / 255 gives "rgba(255, 0, 0, 0.502)".
QString formatCssColor(qint64 argb) {
    const int a = int((argb >> 24) & 0xFF), r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF),
              b = int(argb & 0xFF);
    if (a == 255)
        return u'#' + hexByte(r) + hexByte(g) + hexByte(b);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(r).arg(g).arg(b).arg(QString::number(a / 255.0, 'f', 3));
}

// Splits the block's JSON over three attributes: the type goes into the format tag, the attributes
// into data-zorv-attrs, and what remains into data-zorv-content. The id is dropped and not written
// anywhere here.
QString metadata(const BlockNode &block) {
    Json content = toJson(block);
    content.erase("id");
    content.erase("type");
    content.erase("attrs");
    return attr("data-zorv-format", QStringLiteral("zorv-richtext:v1:") + name(block.type())) +
           attr("data-zorv-content", escapeHtml(compactJson(content))) +
           attr("data-zorv-attrs", escapeHtml(compactJson(toJson(block.attributes()))));
}

// Wraps from the inside out, so strong ends up innermost and the colour span outermost. A bold
// "a\r\n<b" becomes <strong>a<br>&lt;b</strong>.
QString encodeTextRun(const TextRun &run) {
    QString text = run.text();
    // The pair has to be replaced before the lone carriage return, or "\r\n" would end up as two
    // line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    // Escaping comes before the <br> tags go in; the other way round the tags themselves would be
    // escaped and shown as text.
    QString out = escapeHtml(text).replace(u'\n', QStringLiteral("<br>"));
    const TextAttributes &a = run.attributes();
    if (a.bold.value_or(false))
        out = QStringLiteral("<strong>") + out + QStringLiteral("</strong>");
    if (a.italic.value_or(false))
        out = QStringLiteral("<em>") + out + QStringLiteral("</em>");
    if (a.lineThrough.value_or(false))
        out = QStringLiteral("<s>") + out + QStringLiteral("</s>");
    if (a.underline.value_or(false))
        out = QStringLiteral("<u>") + out + QStringLiteral("</u>");
    if (a.url && !a.url->isEmpty())
        out = QStringLiteral("<a") + attr("href", escapeHtml(*a.url)) + u'>' + out + QStringLiteral("</a>");
    if (a.color)
        out = QStringLiteral("<span") + attr("style", QStringLiteral("color: ") + formatCssColor(*a.color)) + u'>' +
              out + QStringLiteral("</span>");
    return out;
}

// Accepts a number or a numeric string, so 320 and " 320 " both give 320. Missing, unreadable,
// zero and negative values give nothing. The text "inf" can still get through here and is dropped
// by formatDimension.
std::optional<double> embedDimension(const Json &data, const char *key) {
    auto it = data.find(key);
    if (it == data.end())
        return std::nullopt;
    std::optional<double> d;
    if (it->is_number())
        d = it->get<double>();
    else if (it->is_string()) {
        bool ok = false;
        const double v = QString::fromStdString(it->get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            d = v;
    }
    if (d && *d > 0)
        return d;
    return std::nullopt;
}

// Only image embeds become a tag; other types are reduced to their escaped display text. The img
// element has no closing tag, which is why it is assembled by hand and not through element.
QString encodeEmbed(const InlineEmbed &embed) {
    if (embed.embedType() != QLatin1String("image"))
        return escapeHtml(codec::embedDisplayText(embed));
    const Json &data = embed.data();
    QString out = QStringLiteral("<img") + attr("src", escapeHtml(dataText(data, {"assetId", "id"}))) +
                  attr("alt", escapeHtml(dataText(data, {"altText", "text"})));
    if (data.is_object()) {
        for (const char *key : {"width", "height"})
            if (auto d = embedDimension(data, key))
                if (auto text = formatDimension(*d))
                    out += attr(key, *text);
    }
    const QString caption = dataText(data, {"caption"});
    if (!caption.isEmpty())
        out += attr("title", escapeHtml(caption)) + attr("data-caption", escapeHtml(caption));
    return out + u'>';
}

// The order of the nodes is kept. The pointers are dereferenced without a check, so the list must
// not hold null; a node that is neither a run nor an embed adds nothing.
QString encodeInline(const InlineList &content) {
    QString out;
    for (const InlinePtr &node : content) {
        if (const TextRun *run = node->asTextRun())
            out += encodeTextRun(*run);
        else if (const InlineEmbed *embed = node->asEmbed())
            out += encodeEmbed(*embed);
    }
    return out;
}

// Attributes must be empty or begin with a space, and content must already be HTML. With empty
// content it still writes the closing tag, as encodeVideo needs.
QString element(const char *tag, const QString &attributes, const QString &content) {
    return u'<' + QLatin1String(tag) + attributes + u'>' + content + QStringLiteral("</") + QLatin1String(tag) + u'>';
}

QString checkbox(bool checked) {
    return QStringLiteral("<input type=\"checkbox\"") + (checked ? QStringLiteral(" checked") : QString()) +
           QStringLiteral(" disabled> ");
}

// Blocks are encoded one at a time, so each item is wrapped in a list of its own, with the
// metadata on the li. A task item gets a checkbox even when checked is unset; an ordered item gets
// one only when checked has a value, true or false; other items get none.
QString encodeListItem(const TextBlockNode &block) {
    const BlockAttributes &a = block.attributes();
    const QString listType = a.listType.value_or(QString());
    const QString content = encodeInline(block.content());
    if (listType == QLatin1String("task"))
        return element("ul", {}, element("li", metadata(block), checkbox(a.checked.value_or(false)) + content));
    if (listType == QLatin1String("ordered"))
        return element("ol", {}, element("li", metadata(block), (a.checked ? checkbox(*a.checked) : QString()) + content));
    return element("ul", {}, element("li", metadata(block), content));
}

// Blocks inside a cell lose their own element and metadata: text blocks give just their inline
// HTML, others their escaped plain text.
QString cellContent(const TableCellNode &cell) {
    QString out;
    for (const BlockPtr &block : cell.blocks()) {
        if (auto text = block->as<TextBlockNode>())
            out += encodeInline(text->content());
        else
            out += escapeHtml(block->plainText());
    }
    return out;
}

QString encodeTable(const TableBlockNode &block) {
    QString rows;
    for (const TableRow &row : block.table().rows) {
        QString cells;
        for (const TableCellPtr &cell : row) {
            // A covered cell's place is already taken by the span of another cell, so writing it
            // would push the rest of the row aside. A two-column row whose first cell spans both
            // gives one td with colspan="2". A row with no cells left still gets its tr, which
            // rowspan counts on.
            if (!cell || cell->covered())
                continue;
            QString attributes;
            if (cell->rowSpan() > 1)
                attributes += attr("rowspan", QString::number(cell->rowSpan()));
            if (cell->columnSpan() > 1)
                attributes += attr("colspan", QString::number(cell->columnSpan()));
            // Cell alignment is free text, unlike the fixed words encodeImage lets through, so it
            // is escaped.
            if (cell->alignment())
                attributes += attr("style", QStringLiteral("text-align: ") + escapeHtml(*cell->alignment()));
            cells += element(cell->isHeader() ? "th" : "td", attributes, cellContent(*cell));
        }
        rows += element("tr", {}, cells);
    }
    return element("table", metadata(block), rows);
}

QString encodeImage(const ImageBlockNode &image) {
    const QString source = codec::imageSource(image);
    const QString alt = codec::imageAlt(image);
    QString img = QStringLiteral("<img") + metadata(image) + attr("src", escapeHtml(source)) + attr("alt", escapeHtml(alt));
    // The size chosen for display wins over the intrinsic one. With showWidth 320.5 and width 1200
    // the tag gets width="320.5" and, further down, data-width="1200"; without showWidth both say
    // 1200.
    auto dimension = [&](const char *key, const std::optional<double> &shown, qint64 intrinsic) {
        std::optional<QString> text;
        if (shown)
            text = formatDimension(*shown);
        else if (intrinsic >= 1)
            text = QString::number(intrinsic);
        if (text)
            img += attr(key, *text);
    };
    dimension("width", image.showWidth, image.width);
    dimension("height", image.showHeight, image.height);
    if (image.width > 0)
        img += attr("data-width", QString::number(image.width));
    if (image.height > 0)
        img += attr("data-height", QString::number(image.height));
    img += u'>';

    // Trimmed and lowercased before the comparison, so " Center " counts as center. Since only
    // three fixed words reach the style, the value needs no escaping there.
    const QString alignment = image.attributes().alignment.value_or(QString()).trimmed().toLower();
    const bool aligned = alignment == QLatin1String("left") || alignment == QLatin1String("center") ||
                         alignment == QLatin1String("right");
    const QString figureStyle = aligned ? attr("style", QStringLiteral("text-align: ") + alignment) : QString();
    // A caption or a recognised alignment calls for a figure around the image; without either the
    // bare img is returned. The metadata stays on the img in each case.
    if (!image.caption.isEmpty())
        return element("figure", figureStyle, img + element("figcaption", {}, escapeHtml(image.caption)));
    if (aligned)
        return element("figure", figureStyle, img);
    return img;
}

// Escapes the value itself, so callers pass raw text; escaping it beforehand would do it twice. An
// empty value leaves the attribute out altogether.
void optionalAttr(QString &out, const char *name, const QString &value) {
    if (!value.isEmpty())
        out += attr(name, escapeHtml(value));
}

QString encodeVideo(const VideoBlockNode &video) {
    const QString source = codec::videoSource(video);
    QString a = metadata(video) + attr("src", escapeHtml(source)) + attr("data-zorv-block", QStringLiteral("video"));
    optionalAttr(a, "data-asset-id", video.assetId);
    optionalAttr(a, "data-playback-url", video.playbackUrl);
    optionalAttr(a, "data-file", video.file);
    optionalAttr(a, "poster", video.coverUrl);
    optionalAttr(a, "title", video.title);
    optionalAttr(a, "data-title", video.title);
    optionalAttr(a, "data-description", video.description);
    // The ratio is written only when it is above zero and finite; formatDimension filters out
    // infinity.
    if (video.aspectRatio && *video.aspectRatio > 0)
        if (auto text = formatDimension(*video.aspectRatio))
            a += attr("data-aspect-ratio", *text);
    if (video.uploadStatus != FileUploadStatus::none)
        a += attr("data-upload-status", name(video.uploadStatus));
    optionalAttr(a, "data-upload-error", video.uploadError);
    return element("video", a, {});
}

QString encodeFile(const FileBlockNode &file) {
    const QString href = codec::fileHref(file);
    QString a = metadata(file) + attr("href", escapeHtml(href)) + attr("data-zorv-block", QStringLiteral("file"));
    optionalAttr(a, "data-asset-id", file.assetId);
    // A size of zero or below leaves the attribute out, so a reader can't tell an empty file from
    // an unknown size by data-size alone.
    if (file.size > 0)
        a += attr("data-size", QString::number(file.size));
    optionalAttr(a, "data-mime-type", file.mimeType);
    optionalAttr(a, "data-file", file.file);
    if (file.uploadStatus != FileUploadStatus::none)
        a += attr("data-upload-status", name(file.uploadStatus));
    optionalAttr(a, "data-upload-error", file.uploadError);
    return element("a", a, escapeHtml(file.displayName()));
}

// The title is plain text and is escaped, while the body is inline content that encodeInline has
// already turned into HTML. The two marker attributes are literals and so bring their own leading
// space.
QString encodeCallout(const CalloutBlockNode &callout) {
    const QString a = metadata(callout) + attr("class", QStringLiteral("zorv-callout")) +
                      attr("data-zorv-block", QStringLiteral("callout")) +
                      attr("data-callout-variant", callout.normalizedVariant()) +
                      attr("data-callout-icon", escapeHtml(callout.effectiveIcon()));
    return element("aside", a,
                   element("div", QStringLiteral(" data-callout-title"), escapeHtml(callout.effectiveTitle())) +
                       element("div", QStringLiteral(" data-callout-body"), encodeInline(callout.content())));
}

QString encodeBlockEmbed(const BlockEmbedNode &embed) {
    QString a = metadata(embed) + attr("data-zorv-block", QStringLiteral("embed")) +
                attr("data-embed-type", escapeHtml(embed.normalizedEmbedType()));
    // An empty object, or data that is not an object, gets no data-embed-data attribute.
    if (embed.data().is_object() && !embed.data().empty())
        a += attr("data-embed-data", escapeHtml(compactJson(embed.data())));
    return element("div", a, escapeHtml(embed.displayText()));
}

// Wraps finished HTML, so the metadata stays on the inner element: a quoted paragraph is a plain
// blockquote around a p with metadata. A block of type quote instead carries its metadata on the
// blockquote.
QString quoteIfNeeded(const BlockNode &block, const QString &html) {
    return block.attributes().quoted.value_or(false) ? element("blockquote", {}, html) : html;
}

// The block type picks the case and as<> then confirms the node class. If the two disagree, the
// case breaks out and the block yields an empty string.
QString encodeBlock(const BlockNode &block) {
    switch (block.type()) {
    case BlockType::paragraph:
        if (auto text = block.as<TextBlockNode>())
            return quoteIfNeeded(block, element("p", metadata(block), encodeInline(text->content())));
        break;
    case BlockType::heading:
        if (auto text = block.as<TextBlockNode>()) {
            // Level 9 gives h6, while 0 or no level gives h1. The byte array is a named local
            // because element reads the tag through its raw pointer.
            const QByteArray tag = "h" + QByteArray::number(qBound(1, block.attributes().level.value_or(1), 6));
            return quoteIfNeeded(block, element(tag.constData(), metadata(block), encodeInline(text->content())));
        }
        break;
    case BlockType::quote:
        if (auto text = block.as<TextBlockNode>())
            return element("blockquote", metadata(block), element("p", {}, encodeInline(text->content())));
        break;
    case BlockType::listItem:
        if (auto text = block.as<TextBlockNode>())
            return quoteIfNeeded(block, encodeListItem(*text));
        break;
    case BlockType::code:
        if (auto code = block.as<CodeBlockNode>()) {
            const QString cls =
                code->language.isEmpty() ? QString() : attr("class", QStringLiteral("language-") + escapeHtml(code->language));
            // Line breaks stay as they are, since pre displays them; no <br> is inserted as in
            // encodeTextRun.
            return element("pre", metadata(block), element("code", cls, escapeHtml(code->code)));
        }
        break;
    case BlockType::image:
        if (auto image = block.as<ImageBlockNode>())
            return encodeImage(*image);
        break;
    case BlockType::table:
        if (auto table = block.as<TableBlockNode>())
            return encodeTable(*table);
        break;
    case BlockType::divider:
        return QStringLiteral("<hr") + metadata(block) + u'>';
    case BlockType::video:
        if (auto video = block.as<VideoBlockNode>())
            return encodeVideo(*video);
        break;
    case BlockType::embed:
        if (auto embed = block.as<BlockEmbedNode>())
            return encodeBlockEmbed(*embed);
        break;
    case BlockType::callout:
        if (auto callout = block.as<CalloutBlockNode>())
            return encodeCallout(*callout);
        break;
    case BlockType::file:
        if (auto file = block.as<FileBlockNode>())
            return encodeFile(*file);
        break;
    }
    return {};
}

} // namespace

QString HtmlCodec::encode(const RichTextDocument &document) {
    QStringList parts;
    // Null blocks are skipped, but a block that encodes to an empty string still takes a place in
    // the list and so leaves an empty line.
    document.forEachBlock([&](int, const BlockPtr &block) {
        if (block)
            parts << encodeBlock(*block);
    });
    return parts.join(u'\n');
}

QString HtmlCodec::encodeBlocks(const std::vector<BlockPtr> &blocks) {
    // The temporary document lives until the end of this statement, long enough for encode to
    // return its own string.
    return encode(*RichTextDocument::create(1, BlockVector(blocks)));
}

} // namespace zorv::richtext
