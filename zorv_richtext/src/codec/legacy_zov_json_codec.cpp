/*
 * Converts the block list of the older editor into a document. decode and decodeUtf8 end in
 * decodeJson, which hands each object in the list to decodeElement; that picks a block class from
 * the type and gathers attributes, text or table cells through the helpers. Table cells are
 * elements too, so tableModel calls back into decodeElement, with a per-thread depth counter as
 * the limit. Most values are read leniently, but a strict text field of the wrong type throws and
 * abandons the whole document.
 */
#include "zorv_richtext/codec/legacy_zov_json_codec.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"

#include <QScopeGuard>

#include "codec/json_values.h"
#include "core/model/json_text.h"
#include "zorv_richtext/document_schema.h"

namespace zorv::richtext {
namespace {

using codec::at;
using codec::strictBool;
using codec::strictString;
using codec::text;
using codec::toInt;
using codec::truncated;

// The element's own value when it has the key (even null), else the one in "attrs".
const Json &blockValue(const Json &element, const char *key) {
    // The key is checked first because operator[] on a const object requires it to exist. An
    // explicit null on the element therefore hides a value in "attrs".
    if (element.is_object() && element.contains(key))
        return element[key];
    return at(at(element, "attrs"), key);
}

QString legacyString(const Json &v) { return jsonValueText(v).trimmed(); }

// Text that is blank after trimming counts as unset.
std::optional<QString> nullableString(const Json &v) {
    QString s = legacyString(v);
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

// Only JSON numbers count: the string "640" gives 0 here, while asNullableInt would read it as
// 640.
qint64 asInt(const Json &v) { return truncated(v).value_or(0); }

// The number 3.9 is truncated to 3 and the string " 42 " gives 42, but the string "3.9" gives
// nothing because text is parsed as a whole base-10 integer.
std::optional<qint64> asNullableInt(const Json &v) {
    if (auto n = truncated(v))
        return n;
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = text(v).trimmed().toLongLong(&ok, 10);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// Clamps instead of wrapping, so 5000000000 becomes 2147483647.
std::optional<int> asNullableInt32(const Json &v) {
    if (auto n = asNullableInt(v))
        return toInt(*n);
    return std::nullopt;
}

// Nothing means "not stated", which callers keep apart from false. Any nonzero number is true, and
// text other than true, false, 1 or 0, such as "yes", counts as not stated.
std::optional<bool> asBool(const Json &v) {
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() != 0;
    if (v.is_string()) {
        const QString s = text(v).trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("1"))
            return true;
        if (s == QLatin1String("false") || s == QLatin1String("0"))
            return false;
    }
    return std::nullopt;
}

using codec::positiveNumber;
std::optional<double> asDouble(const Json &v) { return codec::numberOrNumericString(v); }

// The order of keys is their priority. Each key is looked up on the element and then in "attrs"
// before the next one is tried, and blank text is passed over: with "url" blank and "src" set to
// "a.mp4", the result is "a.mp4".
QString legacyFirstString(const Json &element, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const QString s = legacyString(blockValue(element, key));
        if (!s.isEmpty())
            return s;
    }
    return {};
}

// Forces a level into 1 to 6, with 1 for none. Callers that treat level 0 as "no heading" have to
// test for that first.
int headingLevel(std::optional<int> level) { return qBound(1, level.value_or(1), 6); }

// "itemType" wins over "listType" unless it is null or missing. A blank itemType also wins and
// then means no list type.
std::optional<QString> legacyListType(const Json &element) {
    const Json &itemType = blockValue(element, "itemType");
    const QString s = legacyString(itemType.is_null() ? blockValue(element, "listType") : itemType).toLower();
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

bool isListType(const std::optional<QString> &t) {
    static const QStringList names = {"li", "unordered", "bullet", "oli", "ordered", "numbered", "check", "task", "todo"};
    return t && names.contains(*t);
}

// The unordered names give nothing here, although isListType accepts them. Callers therefore test
// the raw name to recognise a list item; a "bullet" item ends up with no listType, which the HTML
// writer puts in a ul.
std::optional<QString> normalizedListType(const std::optional<QString> &t) {
    if (!t)
        return std::nullopt;
    if (*t == QLatin1String("oli") || *t == QLatin1String("ordered") || *t == QLatin1String("numbered"))
        return QStringLiteral("ordered");
    if (*t == QLatin1String("check") || *t == QLatin1String("task") || *t == QLatin1String("todo"))
        return QStringLiteral("task");
    return std::nullopt;
}

BlockAttributes blockAttributes(const Json &element, bool forceQuoted = false) {
    BlockAttributes a;
    a.listType = normalizedListType(legacyListType(element));
    a.checked = asBool(blockValue(element, "checked"));
    // A task item needs a definite state, so a missing one becomes unchecked.
    if (a.listType == QLatin1String("task") && !a.checked)
        a.checked = false;
    a.level = asNullableInt32(blockValue(element, "level"));
    // The indent stays 64-bit until the schema clamps it, so a huge value isn't cut to int
    // beforehand.
    if (auto indent = asNullableInt(blockValue(element, "indent")))
        a.indent = DocumentSchema::defaultSchema().clampIndent(*indent);
    a.alignment = nullableString(blockValue(element, "alignment"));
    if (forceQuoted) {
        a.quoted = true;
    } else {
        a.quoted = asBool(blockValue(element, "quoted"));
        // "quote" is only a substitute for a missing or unreadable "quoted": with quoted false and
        // quote true, the block is not quoted.
        if (!a.quoted)
            a.quoted = asBool(blockValue(element, "quote"));
    }
    a.childNote = nullableString(blockValue(element, "childNote"));
    a.anchor = nullableString(blockValue(element, "anchor"));
    return a;
}

// Colours and font size are lenient and drop a bad value, while the flags and the url throw on a
// wrong type. Keys are read from the object itself, not from "attrs".
TextAttributes textAttributes(const Json &object) {
    TextAttributes a;
    a.color = asNullableInt(at(object, "color"));
    a.background = asNullableInt(at(object, "background"));
    a.bold = strictBool(object, "bold");
    a.italic = strictBool(object, "italic");
    a.fontSize = asDouble(at(object, "fontSize"));
    a.underline = strictBool(object, "underline");
    a.lineThrough = strictBool(object, "lineThrough");
    a.remark = strictBool(object, "remark");
    a.url = strictString(object, "url");
    return a;
}

// Every field the child leaves unset takes the parent's value.
TextAttributes inheritFrom(TextAttributes child, const TextAttributes &parent) {
    // Tests whether a value is present, not whether it is true, so a child with bold set to false
    // stays plain inside a bold parent.
    auto fill = [](auto &mine, const auto &theirs) {
        if (!mine)
            mine = theirs;
    };
    fill(child.color, parent.color);
    fill(child.background, parent.background);
    fill(child.bold, parent.bold);
    fill(child.italic, parent.italic);
    fill(child.fontSize, parent.fontSize);
    fill(child.fontFamily, parent.fontFamily);
    fill(child.underline, parent.underline);
    fill(child.lineThrough, parent.lineThrough);
    fill(child.remark, parent.remark);
    fill(child.url, parent.url);
    if (child.commentIds.isEmpty())
        child.commentIds = parent.commentIds;
    if (child.revisionIds.isEmpty())
        child.revisionIds = parent.revisionIds;
    return child;
}

// Text is the default: an itemType other than formula or image is read as a plain run. Attributes
// are merged with the parent's before the choice, so embeds inherit them as runs do.
InlinePtr inlineNode(const Json &child, const TextAttributes &parent) {
    TextAttributes attrs = inheritFrom(textAttributes(child), parent);
    const std::optional<QString> itemType = strictString(child, "itemType");
    if (itemType == QLatin1String("formula"))
        return InlineEmbed::create(
            QStringLiteral("formula"),
            Json{{"text", detail::toJsonString(strictString(child, "text").value_or(QString()))}}, std::move(attrs));
    if (itemType == QLatin1String("image")) {
        Json data = Json::object();
        // Copied whatever their type, with null for a missing key, so an image child isn't refused
        // for a numeric id. The HTML writer looks under these same names for src and alt.
        data["id"] = detail::copyJson(at(child, "id"));
        data["text"] = detail::copyJson(at(child, "text"));
        return InlineEmbed::create(QStringLiteral("image"), std::move(data), std::move(attrs));
    }
    return TextRun::create(strictString(child, "text").value_or(QString()), std::move(attrs));
}

// The element's own text comes first, then its children, which inherit the element's attributes.
// Bold text "A" with a child "b" that has no bold key gives two bold runs.
InlineList textContent(const Json &element) {
    const TextAttributes attrs = textAttributes(element);
    std::vector<InlinePtr> nodes;
    const QString own = strictString(element, "text").value_or(QString());
    if (!own.isEmpty())
        nodes.push_back(TextRun::create(own, attrs));
    // "content" is consulted only when "children" is null or missing; an empty children array
    // still wins.
    const Json &children = at(element, "children").is_null() ? at(element, "content") : at(element, "children");
    if (children.is_array())
        for (const Json &child : children)
            if (child.is_object())
                nodes.push_back(inlineNode(child, attrs));
    return InlineList(std::move(nodes));
}

// Declared ahead because tableModel and decodeElement call each other.
BlockPtr decodeElement(const Json &element, const QString &id);

// Cells are elements, read recursively: nesting past the model's limit is refused
// before it can exhaust the stack.
thread_local int legacyTableDepth = 0;

TableModel tableModel(const Json &element, const QString &id) {
    // Checked before the counter goes up, so a refused table leaves the count as it was.
    if (legacyTableDepth >= kMaxTableNesting)
        throw DocumentDecodeException(QStringLiteral("Tables are nested more than %1 deep.").arg(kMaxTableNesting));
    ++legacyTableDepth;
    // Runs on every way out, including the exceptions thrown below; otherwise one failed document
    // would leave less depth for the next one on this thread.
    const auto leave = qScopeGuard([] { --legacyTableDepth; });
    TableModel table;
    if (const Json &alignments = at(element, "alignments"); alignments.is_object()) {
        for (auto it = alignments.begin(); it != alignments.end(); ++it) {
            bool ok = false;
            // JSON keys are text, so column 2 arrives as "2". A key that isn't an integer is
            // skipped, whereas a value that isn't a string is an error.
            const int column = QString::fromStdString(it.key()).trimmed().toInt(&ok, 10);
            if (!ok)
                continue;
            if (!it.value().is_string())
                throw JsonFieldError("column alignment \"" + it.key() + "\" must be a string");
            table.columnAlignments[column] = text(it.value());
        }
    }
    std::vector<TableRow> rows;
    if (const Json &r = at(element, "rows"); r.is_array()) {
        for (size_t ri = 0; ri < r.size(); ++ri) {
            if (!r[ri].is_array())
                continue;
            std::vector<TableCellPtr> cells;
            for (size_t ci = 0; ci < r[ri].size(); ++ci) {
                const Json &cellJson = r[ri][ci];
                if (!cellJson.is_object())
                    continue;
                TableCellNode::Fields f;
                // Uses the positions in the source, so skipped entries leave gaps but ids don't
                // collide. The second cell in the first row of "legacy-2" is "legacy-2-r0-c1", and
                // a table inside it extends that id further.
                f.id = QStringLiteral("%1-r%2-c%3").arg(id).arg(ri).arg(ci);
                // Each cell holds exactly one block, decoded from the cell object itself and
                // sharing the cell's id. A cell without a type becomes a paragraph.
                f.blocks = BlockVector{decodeElement(cellJson, f.id)};
                if (const Json &alignment = at(cellJson, "alignment");
                    alignment.is_string() && !alignment.get_ref<const std::string &>().empty())
                    f.alignment = text(alignment);
                cells.push_back(TableCellNode::create(std::move(f)));
            }
            rows.emplace_back(std::move(cells));
        }
    }
    table.rows = SharedList<TableRow>(std::move(rows));
    return table;
}

BlockPtr videoBlock(const Json &element, const QString &id, BlockAttributes attrs) {
    VideoBlockFields f;
    f.assetId = legacyFirstString(element, {"assetId", "id", "videoId", "asset"});
    f.playbackUrl = legacyFirstString(element, {"playbackUrl", "url", "src", "source", "videoUrl"});
    f.file = legacyFirstString(element, {"file", "localFile", "path"});
    f.coverUrl = legacyFirstString(element, {"coverUrl", "poster", "thumbnail", "cover"});
    f.title = legacyFirstString(element, {"title", "caption", "name"});
    f.description = legacyFirstString(element, {"description", "desc"});
    f.aspectRatio = positiveNumber(blockValue(element, "aspectRatio"));
    // A missing, unreadable or non-positive ratio is derived from the size: 1920 by 1080 gives
    // about 1.778. positiveNumber rules out a zero height, so the division is defined.
    if (!f.aspectRatio) {
        auto width = positiveNumber(blockValue(element, "width"));
        auto height = positiveNumber(blockValue(element, "height"));
        if (width && height)
            f.aspectRatio = *width / *height;
    }
    f.uploadStatus = parseFileUploadStatus(Json(legacyFirstString(element, {"uploadStatus", "status"}).toStdString()));
    f.uploadError = legacyFirstString(element, {"uploadError", "error"});
    return VideoBlockNode::create(id, std::move(f), std::move(attrs));
}

// Matches the type without regard to case or outer spaces, and reads it from the element only, not
// from "attrs". The order of tests within a branch matters, since one element may carry both a
// list type and a level.
BlockPtr decodeElement(const Json &element, const QString &id) {
    const QString type = legacyString(at(element, "type")).toLower();
    if (type == QLatin1String("title") || type == QLatin1String("heading")) {
        BlockAttributes a = blockAttributes(element);
        a.level = headingLevel(a.level);
        return TextBlockNode::create(id, BlockType::heading, textContent(element), a);
    }
    if (type == QLatin1String("quote")) {
        BlockAttributes a = blockAttributes(element, true);
        // A list item in a quote.
        if (isListType(legacyListType(element)))
            return TextBlockNode::create(id, BlockType::listItem, textContent(element), a);
        // List items were returned above, so a level counts here only for other quotes. Level 0 or
        // none gives a paragraph, and 9 gives a heading of level 6.
        if (a.level.value_or(0) > 0) {
            a.level = headingLevel(a.level);
            return TextBlockNode::create(id, BlockType::heading, textContent(element), a);
        }
        return TextBlockNode::paragraph(id, textContent(element), a);
    }
    if (type == QLatin1String("text") || type == QLatin1String("paragraph") || type == QLatin1String("listitem")) {
        BlockAttributes a = blockAttributes(element);
        // Tests whether checked is present, not its value: a paragraph with checked set to false
        // is still a list item.
        if (isListType(legacyListType(element)) || a.checked)
            return TextBlockNode::create(id, BlockType::listItem, textContent(element), a);
        if (a.level.value_or(0) > 0) {
            a.level = headingLevel(a.level);
            return TextBlockNode::create(id, BlockType::heading, textContent(element), a);
        }
        return TextBlockNode::paragraph(id, textContent(element), a);
    }
    if (type == QLatin1String("code")) {
        // The code is kept exactly as stored: its indentation and line breaks matter.
        return CodeBlockNode::create(id, {jsonValueText(blockValue(element, "code")),
                                          legacyString(blockValue(element, "language"))},
                                     blockAttributes(element));
    }
    if (type == QLatin1String("image")) {
        ImageBlockFields f;
        f.assetId = legacyFirstString(element, {"assetId", "id"});
        f.file = legacyFirstString(element, {"file", "src", "url"});
        f.width = asInt(blockValue(element, "width"));
        f.height = asInt(blockValue(element, "height"));
        f.showWidth = asDouble(blockValue(element, "showWidth"));
        f.showHeight = asDouble(blockValue(element, "showHeight"));
        return ImageBlockNode::create(id, std::move(f), blockAttributes(element));
    }
    if (type == QLatin1String("table"))
        return TableBlockNode::create(id, tableModel(element, id), blockAttributes(element));
    if (type == QLatin1String("line") || type == QLatin1String("divider"))
        return DividerBlockNode::create(id, blockAttributes(element));
    if (type == QLatin1String("video"))
        return videoBlock(element, id, blockAttributes(element));
    // An unknown or missing type falls back to a paragraph, which keeps the element's text.
    return TextBlockNode::paragraph(id, textContent(element), blockAttributes(element));
}

} // namespace

DocumentPtr LegacyZovJsonCodec::decodeUtf8(std::string_view source) { return decodeJson(codec::parseSource(source)); }

DocumentPtr LegacyZovJsonCodec::decodeJson(const Json &parsed) {
    try {
        const Json *list = nullptr;
        // Accepts either a bare array or an object with a "blocks" array. The list is only pointed
        // at, not copied, so parsed must stay alive during the loop.
        if (parsed.is_array())
            list = &parsed;
        else if (parsed.is_object() && at(parsed, "blocks").is_array())
            list = &parsed["blocks"];
        if (!list)
            throw DocumentDecodeException(QStringLiteral("Legacy Zov JSON must be a block list."));
        std::vector<BlockPtr> blocks;
        // Ids come from the position in the list: if entry 1 is not an object, the blocks are
        // "legacy-0" and "legacy-2".
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i].is_object())
                blocks.push_back(decodeElement((*list)[i], QStringLiteral("legacy-%1").arg(i)));
        return RichTextDocument::create(1, BlockVector(std::move(blocks)));
    } catch (const DocumentDecodeException &) {
        // This handler stands first so that specific messages, such as the one on table nesting,
        // reach the caller unchanged. Other exceptions are wrapped below with the original
        // attached as the cause.
        throw;
    } catch (const std::exception &) {
        throw DocumentDecodeException(QStringLiteral("Failed to inflate legacy document."), std::current_exception());
    }
}

DocumentPtr LegacyZovJsonCodec::decode(const QString &source) {
    // Held in a named local because the view below only points into its bytes.
    const QByteArray utf8 = source.toUtf8();
    return decodeUtf8(std::string_view(utf8.constData(), size_t(utf8.size())));
}

} // namespace zorv::richtext
