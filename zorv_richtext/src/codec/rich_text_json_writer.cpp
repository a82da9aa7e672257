#include "zorv_richtext/codec/rich_text_json_codec.h"

#include <cmath>

namespace zorv::richtext {
namespace {

template <typename T>
void putOptional(Json &j, const char *key, const std::optional<T> &value) {
    if (value)
        j[key] = *value;
}

void putNonEmpty(Json &j, const char *key, const QString &value) {
    if (!value.isEmpty())
        j[key] = value;
}

void putTime(Json &j, const char *key, const std::optional<Moment> &value) {
    if (value)
        j[key] = timeToJson(*value);
}

Json stringArray(const QStringList &values) {
    Json a = Json::array();
    for (const QString &v : values)
        a.push_back(v);
    return a;
}

Json contentJson(const InlineList &content) {
    Json a = Json::array();
    for (const InlinePtr &node : content)
        a.push_back(toJson(*node));
    return a;
}

Json pathJson(const PositionPath &path) {
    Json a = Json::array();
    for (const PathSegment &s : path.segments()) {
        if (const QString *text = std::get_if<QString>(&s))
            a.push_back(*text);
        else
            a.push_back(std::get<qint64>(s));
    }
    return a;
}

template <typename Range>
Json rangeJson(const Range &a) {
    Json j = Json::object();
    j["blockId"] = a.blockId;
    j["blockIndex"] = a.blockIndex;
    j["path"] = pathJson(a.path);
    j["startOffset"] = a.startOffset;
    j["endOffset"] = a.endOffset;
    return j;
}

} // namespace

QString timeToJson(const Moment &time) { return time.toIso8601String(); }

Json toJson(const TextAttributes &a) {
    Json j = Json::object();
    putOptional(j, "color", a.color);
    putOptional(j, "background", a.background);
    putOptional(j, "bold", a.bold);
    putOptional(j, "italic", a.italic);
    putOptional(j, "fontSize", a.fontSize);
    putOptional(j, "fontFamily", a.fontFamily);
    putOptional(j, "underline", a.underline);
    putOptional(j, "lineThrough", a.lineThrough);
    putOptional(j, "remark", a.remark);
    putOptional(j, "url", a.url);
    if (!a.commentIds.isEmpty())
        j["commentIds"] = stringArray(a.commentIds);
    if (!a.revisionIds.isEmpty())
        j["revisionIds"] = stringArray(a.revisionIds);
    return j;
}

Json toJson(const BlockAttributes &a) {
    Json j = Json::object();
    putOptional(j, "level", a.level);
    putOptional(j, "indent", a.indent);
    putOptional(j, "alignment", a.alignment);
    putOptional(j, "listType", a.listType);
    putOptional(j, "checked", a.checked);
    putOptional(j, "quoted", a.quoted);
    putOptional(j, "childNote", a.childNote);
    putOptional(j, "anchor", a.anchor);
    return j;
}

Json toJson(const InlineNode &node) {
    Json j = Json::object();
    if (const TextRun *run = node.asTextRun()) {
        j["type"] = "text";
        j["text"] = run->text();
    } else {
        const InlineEmbed *embed = node.asEmbed();
        j["type"] = "embed";
        j["embedType"] = embed->embedType();
        if (embed->data().is_object() && !embed->data().empty())
            j["data"] = embed->data();
    }
    if (!node.attributes().isEmpty())
        j["attrs"] = toJson(node.attributes());
    return j;
}

Json toJson(const TableCellNode &cell) {
    Json j = Json::object();
    j["id"] = cell.id();
    Json blocks = Json::array();
    for (const BlockPtr &b : cell.blocks())
        blocks.push_back(toJson(*b));
    j["blocks"] = std::move(blocks);
    if (cell.rowSpan() != 1)
        j["rowSpan"] = cell.rowSpan();
    if (cell.columnSpan() != 1)
        j["columnSpan"] = cell.columnSpan();
    if (cell.isHeader())
        j["isHeader"] = true;
    putOptional(j, "backgroundColor", cell.backgroundColor());
    if (cell.covered())
        j["covered"] = true;
    putOptional(j, "alignment", cell.alignment());
    return j;
}

Json toJson(const TableModel &table) {
    Json j = Json::object();
    Json rows = Json::array();
    for (const TableRow &row : table.rows) {
        Json cells = Json::array();
        for (const TableCellPtr &cell : row)
            cells.push_back(toJson(*cell));
        rows.push_back(std::move(cells));
    }
    j["rows"] = std::move(rows);
    if (!table.columnAlignments.empty()) {
        Json m = Json::object();
        for (const auto &[column, alignment] : table.columnAlignments)
            m[std::to_string(column)] = alignment;
        j["columnAlignments"] = std::move(m);
    }
    if (!table.columnWidths.empty()) {
        Json m = Json::object();
        for (const auto &[column, width] : table.columnWidths)
            m[std::to_string(column)] = width;
        j["columnWidths"] = std::move(m);
    }
    return j;
}

Json toJson(const BlockNode &block) {
    Json j = Json::object();
    j["id"] = block.id();
    j["type"] = name(block.type());
    if (!block.attributes().isEmpty())
        j["attrs"] = toJson(block.attributes());
    if (auto text = block.as<TextBlockNode>()) {
        j["content"] = contentJson(text->content());
    } else if (auto code = block.as<CodeBlockNode>()) {
        j["code"] = code->code;
        putNonEmpty(j, "language", code->language);
    } else if (auto image = block.as<ImageBlockNode>()) {
        j["assetId"] = image->assetId;
        putNonEmpty(j, "file", image->file);
        j["width"] = image->width;
        j["height"] = image->height;
        putOptional(j, "showWidth", image->showWidth);
        putOptional(j, "showHeight", image->showHeight);
        putNonEmpty(j, "caption", image->caption);
        putNonEmpty(j, "altText", image->altText);
    } else if (auto table = block.as<TableBlockNode>()) {
        j["table"] = toJson(table->table());
    } else if (auto video = block.as<VideoBlockNode>()) {
        j["assetId"] = video->assetId;
        putNonEmpty(j, "playbackUrl", video->playbackUrl);
        putNonEmpty(j, "file", video->file);
        putNonEmpty(j, "coverUrl", video->coverUrl);
        putNonEmpty(j, "title", video->title);
        putNonEmpty(j, "description", video->description);
        if (video->aspectRatio && *video->aspectRatio > 0 && std::isfinite(*video->aspectRatio))
            j["aspectRatio"] = *video->aspectRatio;
        putOptional(j, "showWidth", video->showWidth);
        putOptional(j, "showHeight", video->showHeight);
        if (video->uploadStatus != FileUploadStatus::none)
            j["uploadStatus"] = name(video->uploadStatus);
        putNonEmpty(j, "uploadError", video->uploadError);
    } else if (auto embed = block.as<BlockEmbedNode>()) {
        j["embedType"] = embed->embedType();
        if (embed->data().is_object() && !embed->data().empty())
            j["data"] = embed->data();
        putNonEmpty(j, "fallbackText", embed->fallbackText());
    } else if (auto callout = block.as<CalloutBlockNode>()) {
        j["content"] = contentJson(callout->content());
        const QString variant = callout->normalizedVariant();
        if (variant != QLatin1String("info"))
            j["variant"] = variant;
        putNonEmpty(j, "title", callout->title().trimmed());
        putNonEmpty(j, "icon", callout->icon().trimmed());
    } else if (auto file = block.as<FileBlockNode>()) {
        j["assetId"] = file->assetId;
        putNonEmpty(j, "name", file->name);
        j["size"] = file->size;
        putNonEmpty(j, "mimeType", file->mimeType);
        putNonEmpty(j, "file", file->file);
        putNonEmpty(j, "downloadUrl", file->downloadUrl);
        if (file->uploadStatus != FileUploadStatus::none)
            j["uploadStatus"] = name(file->uploadStatus);
        putNonEmpty(j, "uploadError", file->uploadError);
    }
    return j;
}

Json toJson(const CommentAnchor &anchor) { return rangeJson(anchor); }
Json toJson(const RevisionRange &range) { return rangeJson(range); }

Json toJson(const CommentEntry &e) {
    Json j = Json::object();
    j["id"] = e.id;
    putOptional(j, "authorId", e.authorId);
    j["authorName"] = e.authorName;
    j["text"] = e.text;
    j["createdAt"] = timeToJson(e.createdAt);
    putTime(j, "updatedAt", e.updatedAt);
    return j;
}

Json toJson(const CommentThread &t) {
    Json j = Json::object();
    j["id"] = t.id;
    j["anchor"] = toJson(t.anchor);
    Json messages = Json::array();
    for (const CommentEntry &e : t.messages)
        messages.push_back(toJson(e));
    j["messages"] = std::move(messages);
    j["createdAt"] = timeToJson(t.createdAt);
    j["status"] = name(t.status);
    putTime(j, "updatedAt", t.updatedAt);
    putTime(j, "resolvedAt", t.resolvedAt);
    return j;
}

Json toJson(const RevisionChange &r) {
    Json j = Json::object();
    j["id"] = r.id;
    j["type"] = name(r.type);
    j["status"] = name(r.status);
    j["range"] = toJson(r.range);
    j["createdAt"] = timeToJson(r.createdAt);
    putOptional(j, "authorId", r.authorId);
    putOptional(j, "authorName", r.authorName);
    putTime(j, "acceptedAt", r.acceptedAt);
    putTime(j, "rejectedAt", r.rejectedAt);
    if (r.beforeAttrs && !r.beforeAttrs->isEmpty())
        j["beforeAttrs"] = toJson(*r.beforeAttrs);
    if (r.afterAttrs && !r.afterAttrs->isEmpty())
        j["afterAttrs"] = toJson(*r.afterAttrs);
    if (r.metadata.is_object() && !r.metadata.empty())
        j["metadata"] = r.metadata;
    return j;
}

Json toJson(const RichTextDocument &document) {
    Json j = Json::object();
    j["version"] = document.version();
    Json blocks = Json::array();
    document.forEachBlock([&](int, const BlockPtr &b) { blocks.push_back(toJson(*b)); });
    j["blocks"] = std::move(blocks);
    if (!document.comments().isEmpty()) {
        Json a = Json::array();
        for (const CommentThread &t : document.comments())
            a.push_back(toJson(t));
        j["comments"] = std::move(a);
    }
    if (!document.revisions().isEmpty()) {
        Json a = Json::array();
        for (const RevisionChange &r : document.revisions())
            a.push_back(toJson(r));
        j["revisions"] = std::move(a);
    }
    return j;
}

std::string RichTextJsonCodec::encodeUtf8(const RichTextDocument &document) {
    // Compact, raw UTF-8; a non-finite real (never produced by the model) prints as null.
    return toJson(document).dump(-1, ' ', false, Json::error_handler_t::replace);
}

QString RichTextJsonCodec::encode(const RichTextDocument &document) {
    return QString::fromStdString(encodeUtf8(document));
}

} // namespace zorv::richtext
