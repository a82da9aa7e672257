/*
 * Builds a document tree from JSON text or an already parsed value. The public entry points narrow
 * down to decodeJson, which checks the root and turns exceptions into one decode error, while
 * documentFromJson fans out to blocks, comment threads and revisions. Reading is mostly forgiving:
 * list entries of the wrong kind are skipped and many unusable values get a default, but bad table
 * column keys or too deep nesting abort the decode. Blocks recurse through table cells, and a
 * per-thread depth counter bounds that recursion.
 */
#include "zorv_richtext/codec/rich_text_json_codec.h"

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

// Attribute reader: numbers truncated, anything else null.
std::optional<qint64> attrInt64(const Json &v) { return truncated(v); }
// Null stays distinct from 0, so an attribute that was not given remains unset instead of becoming
// a real zero.
std::optional<int> attrInt(const Json &v) {
    if (auto n = truncated(v))
        return toInt(*n);
    return std::nullopt;
}

// Block reader: numbers truncated, decimal strings parsed, anything else 0.
qint64 blockInt(const Json &v) {
    if (auto n = truncated(v))
        return *n;
    if (v.is_string()) {
        bool ok = false;
        // The whole string has to be an integer in range: "2048" gives 2048, while "12.5" or a
        // number too big for 64 bits gives 0.
        const qint64 n = text(v).toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    return 0;
}

// Document reader (version, spans): numbers truncated, anything else 1.
int documentInt(const Json &v) { return toInt(truncated(v).value_or(1)); }

// Comment and revision readers: numbers truncated, anything else 0.
int rangeInt(const Json &v) { return toInt(truncated(v).value_or(0)); }

// Numeric strings are refused here, unlike in blockDouble, so a font size of "12" in quotes is
// left unset.
std::optional<double> attrDouble(const Json &v) {
    if (v.is_number())
        return v.get<double>();
    return std::nullopt;
}

std::optional<double> blockDouble(const Json &v) { return codec::numberOrNumericString(v); }

using codec::positiveNumber;

// An explicit ratio wins over one computed from the size. Without it, width 1920 and height 1080
// give about 1.78; both must be positive, which also keeps zero out of the division.
std::optional<double> videoAspectRatio(const Json &json) {
    for (const char *key : {"aspectRatio", "ratio"})
        if (auto d = positiveNumber(at(json, key)))
            return d;
    auto width = positiveNumber(at(json, "width"));
    auto height = positiveNumber(at(json, "height"));
    if (width && height)
        return *width / *height;
    return std::nullopt;
}

QString asString(const Json &v) { return jsonValueText(v); }

// Keys are tried in the order given, so put the preferred name first. Trimming only decides
// whether a value counts as blank: " a " is returned with its spaces, and " " moves on to the next
// key.
QString firstString(const Json &json, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        QString value = jsonValueText(at(json, key));
        if (!value.trimmed().isEmpty())
            return value;
    }
    return {};
}

// Entries that are not strings are dropped without an error: ["a", 3, "b"] becomes a, b.
QStringList asStringList(const Json &v) {
    QStringList list;
    if (v.is_array())
        for (const Json &e : v)
            if (e.is_string())
                list << text(e);
    return list;
}

// Null tells the caller that no usable time was given; required times then fall back to a default
// Moment, and optional ones stay unset.
std::optional<Moment> asDateTime(const Json &v) {
    if (v.is_string())
        return Moment::tryParse(text(v));
    return std::nullopt;
}

// The result is an object in either case, so embed data and revision metadata never hold an array,
// a scalar or null.
Json objectCopy(const Json &v) { return v.is_object() ? detail::copyJson(v) : Json::object(); }

// Tables in cells are read recursively: a value nested past the model's limit is
// refused before it can exhaust the stack.
thread_local int tableReadDepth = 0;

// Scope guard that counts one table level for as long as it lives, so the count drops again on
// return and on exceptions alike.
struct TableReadLevel {
    TableReadLevel() {
        if (++tableReadDepth > kMaxTableNesting) {
            // The destructor does not run for an object whose constructor throws, so the increment
            // has to be undone here. Otherwise the count would stay too high and later documents
            // on this thread would be refused too early.
            --tableReadDepth;
            throw DocumentDecodeException(
                QStringLiteral("Tables are nested more than %1 deep.").arg(kMaxTableNesting));
        }
    }
    ~TableReadLevel() { --tableReadDepth; }
    // A copy would decrement a second time for a single increment.
    TableReadLevel(const TableReadLevel &) = delete;
    TableReadLevel &operator=(const TableReadLevel &) = delete;
};

InlineList contentFromJson(const Json &v) {
    std::vector<InlinePtr> nodes;
    if (v.is_array()) {
        nodes.reserve(v.size());
        for (const Json &e : v)
            if (e.is_object())
                nodes.push_back(inlineFromJson(e));
    }
    return InlineList(std::move(nodes));
}

// Serves both the document's top level and table cells, which closes the loop from cell to block
// to nested table.
BlockVector blocksFromJson(const Json &v) {
    std::vector<BlockPtr> blocks;
    if (v.is_array()) {
        blocks.reserve(v.size());
        for (const Json &e : v)
            if (e.is_object())
                blocks.push_back(blockFromJson(e));
    }
    return BlockVector(std::move(blocks));
}

// Passes only objects to read, and a value that is not an array gives an empty list. Skipped
// entries leave no gap, so later items move up: [a, 5, b] yields two items.
template <typename T, typename Read>
SharedList<T> listFromJson(const Json &v, Read read) {
    std::vector<T> items;
    if (v.is_array())
        for (const Json &e : v)
            if (e.is_object())
                items.push_back(read(e));
    return SharedList<T>(std::move(items));
}

// JSON object keys are strings, so "2" has to be parsed to column 2. A key such as "x" throws,
// since there is no column to attach its value to.
int columnKey(const std::string &key) {
    bool ok = false;
    const int column = QString::fromStdString(key).toInt(&ok, 10);
    if (!ok)
        throw JsonFieldError("table column key \"" + key + "\" is not an integer");
    return column;
}

// Strings and numbers become segments and other entries are dropped: ["x", 2, null] gives two
// segments. If no array is present, the path points at the block's own text, which is why the
// block id is needed.
PositionPath revisionPath(const Json &v, const QString &blockId) {
    if (!v.is_array())
        return PositionPath::blockText(blockId);
    QList<PathSegment> segments;
    for (const Json &e : v) {
        if (e.is_string())
            segments << PathSegment(text(e));
        else if (auto n = truncated(e))
            segments << PathSegment(*n);
    }
    return PositionPath(std::move(segments));
}

// Differs from revisionPath in that no entry is dropped: null becomes the text "null" and other
// values their text form, so the path keeps as many segments as the array has entries.
PositionPath commentPath(const Json &v, const QString &blockId) {
    if (!v.is_array())
        return PositionPath::blockText(blockId);
    QList<PathSegment> segments;
    for (const Json &e : v) {
        if (auto n = truncated(e))
            segments << PathSegment(*n);
        else if (e.is_null())
            segments << PathSegment(QStringLiteral("null"));
        else
            segments << PathSegment(jsonValueText(e));
    }
    return PositionPath(std::move(segments));
}

// Comment anchors and revision ranges share these fields and differ only in how the path is read,
// so that part is passed in as a function.
template <typename Range>
Range rangeFromJson(const Json &json, PositionPath (*readPath)(const Json &, const QString &)) {
    Range r;
    r.blockId = strictString(json, "blockId", QString());
    r.blockIndex = rangeInt(at(json, "blockIndex"));
    // Must come after blockId is set, because the path fallback uses it.
    r.path = readPath(at(json, "path"), r.blockId);
    r.startOffset = rangeInt(at(json, "startOffset"));
    r.endOffset = rangeInt(at(json, "endOffset"));
    return r;
}

} // namespace

BlockAttributes blockAttributesFromJson(const Json &json) {
    BlockAttributes a;
    a.level = attrInt(at(json, "level"));
    // Clamped on reading, so the stored indent already lies within the schema's limits; an absent
    // one stays unset rather than 0.
    if (auto indent = attrInt(at(json, "indent")))
        a.indent = DocumentSchema::defaultSchema().clampIndent(*indent);
    a.alignment = strictString(json, "alignment");
    a.listType = strictString(json, "listType");
    a.checked = strictBool(json, "checked");
    // The key quoted takes precedence, and quote is consulted only when quoted is not a boolean.
    // With quoted false and quote true the result is false.
    if (const Json &quoted = at(json, "quoted"); quoted.is_boolean())
        a.quoted = quoted.get<bool>();
    else if (const Json &quote = at(json, "quote"); quote.is_boolean())
        a.quoted = quote.get<bool>();
    a.childNote = strictString(json, "childNote");
    a.anchor = strictString(json, "anchor");
    return a;
}

// Used for inline runs and also for the before and after attributes of revisions, so a key added
// here takes effect in both.
TextAttributes textAttributesFromJson(const Json &json) {
    TextAttributes a;
    // Colors are read at 64 bits, since a value such as 4294967295 does not fit in an int.
    a.color = attrInt64(at(json, "color"));
    a.background = attrInt64(at(json, "background"));
    a.bold = strictBool(json, "bold");
    a.italic = strictBool(json, "italic");
    a.fontSize = attrDouble(at(json, "fontSize"));
    a.fontFamily = strictString(json, "fontFamily");
    a.underline = strictBool(json, "underline");
    a.lineThrough = strictBool(json, "lineThrough");
    a.remark = strictBool(json, "remark");
    a.url = strictString(json, "url");
    a.commentIds = asStringList(at(json, "commentIds"));
    a.revisionIds = asStringList(at(json, "revisionIds"));
    return a;
}

static TextAttributes inlineAttributes(const Json &json) {
    const Json &attrs = at(json, "attrs");
    return attrs.is_object() ? textAttributesFromJson(attrs) : TextAttributes{};
}

// Only the exact type "embed" makes an embed. Any other type, or none, is read as a text run, so
// its text survives. The is_string test has to come first because get_ref throws on a value of
// another type.
InlinePtr inlineFromJson(const Json &json) {
    const Json &type = at(json, "type");
    if (type.is_string() && type.get_ref<const std::string &>() == "embed") {
        return InlineEmbed::create(strictString(json, "embedType", QStringLiteral("unknown")),
                                   objectCopy(at(json, "data")), inlineAttributes(json));
    }
    return TextRun::create(strictString(json, "text", QString()), inlineAttributes(json));
}

TableCellPtr tableCellFromJson(const Json &json) {
    TableCellNode::Fields f;
    f.id = strictString(json, "id", QString());
    f.blocks = blocksFromJson(at(json, "blocks"));
    // A span that is missing or not a number becomes 1, but an explicit 0 is passed on as 0.
    f.rowSpan = documentInt(at(json, "rowSpan"));
    f.columnSpan = documentInt(at(json, "columnSpan"));
    f.isHeader = strictBool(json, "isHeader").value_or(false);
    f.backgroundColor = attrInt64(at(json, "backgroundColor"));
    f.covered = strictBool(json, "covered").value_or(false);
    // For a JSON string, Json's own empty() is false even when the string is "", so the test on
    // the std::string is the one that rejects it. The field then stays unset.
    if (const Json &alignment = at(json, "alignment"); alignment.is_string() && !alignment.empty() &&
                                                       !alignment.get_ref<const std::string &>().empty())
        f.alignment = text(alignment);
    return TableCellNode::create(std::move(f));
}

TableModel tableFromJson(const Json &json) {
    // Has to be the first statement and live to the end of the function: reading the rows below
    // may re-enter this function through a cell's blocks.
    const TableReadLevel level;
    TableModel table;
    std::vector<TableRow> rows;
    if (const Json &r = at(json, "rows"); r.is_array())
        for (const Json &row : r)
            if (row.is_array())
                rows.push_back(listFromJson<TableCellPtr>(row, tableCellFromJson));
    table.rows = SharedList<TableRow>(std::move(rows));
    if (const Json &m = at(json, "columnAlignments"); m.is_object()) {
        for (auto it = m.begin(); it != m.end(); ++it) {
            // Keys that spell the same number, such as "1" and "01", share one entry, and the one
            // visited last wins.
            const int column = columnKey(it.key());
            if (!it.value().is_string())
                throw JsonFieldError("column alignment \"" + it.key() + "\" must be a string");
            table.columnAlignments[column] = text(it.value());
        }
    }
    if (const Json &m = at(json, "columnWidths"); m.is_object()) {
        for (auto it = m.begin(); it != m.end(); ++it) {
            const int column = columnKey(it.key());
            // More lenient than the alignments above: a width that is not a number is stored as
            // 0.0 instead of throwing.
            table.columnWidths[column] = it.value().is_number() ? it.value().get<double>() : 0.0;
        }
    }
    return table;
}

// The type is settled first because it decides how the id is read and which fields matter.
// Attributes are read the same way for each type, and a missing attrs object gives default
// attributes.
BlockPtr blockFromJson(const Json &json) {
    const BlockType type = parseBlockType(at(json, "type"));
    // Video ids go through the looser text conversion, as the asset id and upload error of a video
    // do further down.
    const QString id = type == BlockType::video ? asString(at(json, "id")) : strictString(json, "id", QString());
    const Json &attrsJson = at(json, "attrs");
    BlockAttributes attrs = attrsJson.is_object() ? blockAttributesFromJson(attrsJson) : BlockAttributes{};

    switch (type) {
    case BlockType::paragraph:
    case BlockType::heading:
    case BlockType::listItem:
        return TextBlockNode::create(id, type, contentFromJson(at(json, "content")), std::move(attrs));
    // Quotes do not stay a type of their own: they become paragraphs with the quoted attribute set
    // on top of whatever attrs held.
    case BlockType::quote: {
        BlockAttributes quoted;
        quoted.quoted = true;
        return TextBlockNode::paragraph(id, contentFromJson(at(json, "content")), attrs.mergeWith(quoted));
    }
    case BlockType::code:
        return CodeBlockNode::create(
            id, {strictString(json, "code", QString()), strictString(json, "language", QString())}, std::move(attrs));
    case BlockType::image: {
        ImageBlockFields f;
        f.assetId = strictString(json, "assetId", QString());
        f.file = strictString(json, "file", QString());
        f.width = blockInt(at(json, "width"));
        f.height = blockInt(at(json, "height"));
        f.showWidth = blockDouble(at(json, "showWidth"));
        f.showHeight = blockDouble(at(json, "showHeight"));
        f.caption = strictString(json, "caption", QString());
        // The older-style key alt is read only when altText is null. An empty altText is not null,
        // so it is used and alt is ignored.
        f.altText = strictString(json, at(json, "altText").is_null() ? "alt" : "altText", QString());
        return ImageBlockNode::create(id, std::move(f), std::move(attrs));
    }
    case BlockType::table: {
        const Json &t = at(json, "table");
        // A table block without a table object is kept as a block with an empty model.
        return TableBlockNode::create(id, t.is_object() ? tableFromJson(t) : TableModel{}, std::move(attrs));
    }
    case BlockType::divider:
        return DividerBlockNode::create(id, std::move(attrs));
    case BlockType::video: {
        VideoBlockFields f;
        f.assetId = asString(at(json, "assetId"));
        // Several spellings are accepted per field, the first non-blank one winning: a blank
        // playbackUrl gives way to url, then src.
        f.playbackUrl = firstString(json, {"playbackUrl", "url", "src"});
        f.file = firstString(json, {"file", "localFile"});
        f.coverUrl = firstString(json, {"coverUrl", "poster", "thumbnail", "cover"});
        f.title = firstString(json, {"title", "caption"});
        f.description = firstString(json, {"description", "desc"});
        f.aspectRatio = videoAspectRatio(json);
        f.showWidth = blockDouble(at(json, "showWidth"));
        f.showHeight = blockDouble(at(json, "showHeight"));
        f.uploadStatus = parseFileUploadStatus(at(json, "uploadStatus"));
        f.uploadError = asString(at(json, "uploadError"));
        return VideoBlockNode::create(id, std::move(f), std::move(attrs));
    }
    case BlockType::embed:
        // The fallback type is "custom" here, whereas inline embeds fall back to "unknown".
        return BlockEmbedNode::create(id, strictString(json, "embedType", QStringLiteral("custom")),
                                      objectCopy(at(json, "data")), strictString(json, "fallbackText", QString()),
                                      std::move(attrs));
    case BlockType::callout:
        return CalloutBlockNode::create(id, contentFromJson(at(json, "content")),
                                        CalloutBlockNode::normalizeVariant(jsonValueText(at(json, "variant"))),
                                        strictString(json, "title", QString()).trimmed(),
                                        strictString(json, "icon", QString()).trimmed(), std::move(attrs));
    case BlockType::file: {
        FileBlockFields f;
        f.assetId = strictString(json, "assetId", QString());
        f.name = strictString(json, "name", QString());
        // Accepts a number or a decimal string, so "2048" is read as 2048; anything unusable gives
        // 0.
        f.size = blockInt(at(json, "size"));
        f.mimeType = strictString(json, "mimeType", QString());
        f.file = strictString(json, "file", QString());
        f.downloadUrl = strictString(json, "downloadUrl", QString());
        f.uploadStatus = parseFileUploadStatus(at(json, "uploadStatus"));
        f.uploadError = strictString(json, "uploadError", QString());
        return FileBlockNode::create(id, std::move(f), std::move(attrs));
    }
    }
    // Reached when the type matches none of the cases. The block becomes a paragraph, which keeps
    // its id, content and attributes.
    return TextBlockNode::paragraph(id, contentFromJson(at(json, "content")), std::move(attrs));
}

CommentAnchor commentAnchorFromJson(const Json &json) { return rangeFromJson<CommentAnchor>(json, commentPath); }
RevisionRange revisionRangeFromJson(const Json &json) { return rangeFromJson<RevisionRange>(json, revisionPath); }

CommentEntry commentEntryFromJson(const Json &json) {
    CommentEntry e;
    e.id = strictString(json, "id", QString());
    e.authorId = strictString(json, "authorId");
    e.authorName = strictString(json, "authorName", QString());
    e.text = strictString(json, "text", QString());
    // A creation time is required, so an unreadable one becomes a default Moment, while updatedAt
    // can stay unset.
    e.createdAt = asDateTime(at(json, "createdAt")).value_or(Moment());
    e.updatedAt = asDateTime(at(json, "updatedAt"));
    return e;
}

CommentThread commentThreadFromJson(const Json &json) {
    CommentThread t;
    t.id = strictString(json, "id", QString());
    const Json &anchor = at(json, "anchor");
    // Without an anchor object an empty one is read instead, so the same fallbacks apply: block
    // index 0, both offsets 0 and a path to the block's text.
    t.anchor = anchor.is_object() ? commentAnchorFromJson(anchor) : commentAnchorFromJson(Json::object());
    if (const Json &m = at(json, "messages"); m.is_array())
        for (const Json &e : m)
            if (e.is_object())
                t.messages << commentEntryFromJson(e);
    t.createdAt = asDateTime(at(json, "createdAt")).value_or(Moment());
    t.status = parseCommentThreadStatus(at(json, "status"));
    t.updatedAt = asDateTime(at(json, "updatedAt"));
    t.resolvedAt = asDateTime(at(json, "resolvedAt"));
    return t;
}

RevisionChange revisionFromJson(const Json &json) {
    RevisionChange r;
    r.id = strictString(json, "id", QString());
    r.type = parseRevisionChangeType(at(json, "type"));
    r.status = parseRevisionChangeStatus(at(json, "status"));
    const Json &range = at(json, "range");
    // The two arms differ in value category, so the conditional makes a temporary copy of range;
    // it lives until the call has finished.
    r.range = revisionRangeFromJson(range.is_object() ? range : Json::object());
    r.createdAt = asDateTime(at(json, "createdAt")).value_or(Moment());
    r.authorId = strictString(json, "authorId");
    r.authorName = strictString(json, "authorName");
    r.acceptedAt = asDateTime(at(json, "acceptedAt"));
    r.rejectedAt = asDateTime(at(json, "rejectedAt"));
    // Set only when an object is present, so a revision without recorded attributes can be told
    // apart from one whose attributes are empty.
    if (const Json &before = at(json, "beforeAttrs"); before.is_object())
        r.beforeAttrs = textAttributesFromJson(before);
    if (const Json &after = at(json, "afterAttrs"); after.is_object())
        r.afterAttrs = textAttributesFromJson(after);
    r.metadata = objectCopy(at(json, "metadata"));
    return r;
}

// The order in which these arguments are evaluated is not fixed by the language, so no reader here
// may rely on another having run before it.
DocumentPtr documentFromJson(const Json &json) {
    return RichTextDocument::create(documentInt(at(json, "version")), blocksFromJson(at(json, "blocks")),
                                    listFromJson<CommentThread>(at(json, "comments"), commentThreadFromJson),
                                    listFromJson<RevisionChange>(at(json, "revisions"), revisionFromJson));
}

DocumentPtr RichTextJsonCodec::decodeUtf8(std::string_view source) {
    // Every failure, of the parse included, leaves as this reader's own error.
    return decodeJson(codec::parseSource(source));
}

// The root must be an object; an array or scalar is refused before any field is read.
DocumentPtr RichTextJsonCodec::decodeJson(const Json &parsed) {
    try {
        if (!parsed.is_object())
            throw DocumentDecodeException(QStringLiteral("Rich text JSON must be an object."));
        return documentFromJson(parsed);
    } catch (const DocumentDecodeException &) {
        // Rethrown untouched so that specific messages, such as the one about table nesting, reach
        // the caller instead of the general text below.
        throw;
    } catch (const std::exception &) {
        // Other standard exceptions get this general message, with the original attached as the
        // cause for diagnosis.
        throw DocumentDecodeException(QStringLiteral("Failed to inflate document from JSON."),
                                      std::current_exception());
    }
}

DocumentPtr RichTextJsonCodec::decode(const QString &source) {
    // Kept in a named variable because the view passed on does not own its bytes and needs them
    // alive until decoding ends. The explicit size means that an embedded null character does not
    // cut the input short.
    const QByteArray utf8 = source.toUtf8();
    return decodeUtf8(std::string_view(utf8.constData(), size_t(utf8.size())));
}

} // namespace zorv::richtext
