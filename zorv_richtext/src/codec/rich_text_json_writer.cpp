/*
 * Turns a rich text document, or one record of it, into JSON. The write overloads each walk one
 * model type and call each other downwards, from document to blocks, from a table block to its
 * cells and from a cell to blocks again. tree() runs that walk with a TreeWriter for the toJson
 * functions, while encodeUtf8 and encodeBlockUtf8 run it with a TextWriter, so a field added to a
 * write overload reaches both outputs. Writer calls must nest, and inside an object a key call has
 * to come right before its value or container. Many fields are left out when unset, empty or at
 * their default, so a reader has to treat a missing key as that default.
 */
#include "zorv_richtext/codec/rich_text_json_codec.h"

#include "core/model/json_text.h"

#include <cmath>
#include <cstdio>

namespace zorv::richtext {
namespace {

// Every record is written once, through a writer that either builds a JSON value
// (toJson) or appends compact JSON text (encodeUtf8); both give the same key order.
// A writer has beginObject/endObject, beginArray/endArray, key(name) and value(v).

// Builds a JSON value.
class TreeWriter {
public:
    void beginObject() { open(Json::object()); }
    void beginArray() { open(Json::array()); }
    void endObject() { _stack.pop_back(); }
    void endArray() { _stack.pop_back(); }
    // Keeps just the pointer, which slot() reads when the value or container arrives, so the name
    // has to stay alive until then.
    void key(const char *name) { _key = name; }
    template <typename T>
    void value(const T &v) {
        slot() = v;
    }
    // Lone surrogates kept in their generalised form, so that dumping escapes them.
    void value(const QString &v) { slot() = detail::toJsonString(v); }
    void value(const Json &v) { slot() = detail::copyJson(v); }
    // Call this last, once the outermost container is closed, because it moves the root out of the
    // writer.
    Json take() { return std::move(_root); }

private:
    Json _root;
    // Points at the open containers, outermost first. The pointers stay good because only the
    // innermost container grows: a parent array gets its next element, and may move its elements,
    // after the child's pointer has been popped.
    std::vector<Json *> _stack;
    const char *_key = nullptr;

    // Gives the place where the next value goes: the root when nothing is open, the member named
    // by _key in an object, or a fresh null element at the end of an array. Writing the same key
    // twice in one object overwrites the first value.
    Json &slot() {
        if (_stack.empty())
            return _root;
        Json &top = *_stack.back();
        if (top.is_object())
            return top[_key];
        top.push_back(Json());
        return top.back();
    }
    // The slot is looked up before the push, while the parent is still on top of the stack;
    // afterwards the new container would be taken as its own parent.
    void open(Json container) {
        Json &s = slot();
        s = std::move(container);
        _stack.push_back(&s);
    }
};

// Appends compact JSON text, byte for byte what Json::dump gives for the same value
// (non-ASCII raw); a lone surrogate, which UTF-8 cannot hold, is written as its \u
// escape instead of being replaced.
class TextWriter {
public:
    // Holds a reference and appends to what is already there, so the string must outlive the
    // writer.
    explicit TextWriter(std::string &out) : _out(out) {}

    void beginObject() { open('{'); }
    void beginArray() { open('['); }
    void endObject() { close('}'); }
    void endArray() { close(']'); }
    // The comma belongs to the key, not to its value: separate() runs first, and _afterKey then
    // makes the value's own separate() call write nothing between the colon and the value.
    void key(const char *name) {
        separate();
        _out += '"';
        _out += name; // keys are plain ASCII names
        _out += "\":";
        _afterKey = true;
    }
    void value(const QString &v) {
        separate();
        string(v);
    }
    // Needed for literals such as "text": without it a char pointer would convert to bool and come
    // out as true. Nothing is escaped, so it suits fixed names that hold no quotes, backslashes or
    // control characters.
    void value(const char *v) {
        separate();
        _out += '"';
        _out += v;
        _out += '"';
    }
    void value(bool v) {
        separate();
        _out += v ? "true" : "false";
    }
    void value(int v) { integer(v); }
    void value(qint64 v) { integer(v); }
    // Number formatting is left to Json so that both writers give the same digits; NaN and
    // infinity come out as null.
    void value(double v) {
        separate();
        _out += Json(v).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    void value(const Json &v) {
        separate();
        detail::appendJsonText(_out, v);
    }

private:
    std::string &_out;
    std::vector<bool> _first; // per open container: nothing written yet
    bool _afterKey = false;

    // Writes a comma before every item of a container but the first. For {"a":1,"b":2}, key a
    // finds the flag true and clears it, value 1 just uses up _afterKey, and key b finds the flag
    // false and puts the comma.
    void separate() {
        if (_afterKey) {
            _afterKey = false;
            return;
        }
        if (!_first.empty()) {
            if (!_first.back())
                _out += ',';
            _first.back() = false;
        }
    }
    // The separator is settled before the push, so it counts for the parent. In [[],[]] the second
    // inner array sees the outer flag already false and gets its comma.
    void open(char c) {
        separate();
        _out += c;
        _first.push_back(true);
    }
    void close(char c) {
        _first.pop_back();
        _out += c;
    }
    template <typename T>
    void integer(T v) {
        separate();
        // The longest 64-bit value, -9223372036854775808, takes 20 characters plus the terminating
        // null, so 24 bytes are enough and snprintf does not cut it short.
        char buffer[24];
        const int n = std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(v));
        _out.append(buffer, size_t(n));
    }
    void string(const QString &v) { detail::appendJsonString(_out, v); }
};

// Tests whether a value is present, not what it is: bold set to false is written as "bold":false,
// while an unset bold gives no key. The two differ for a reader.
template <typename W, typename T>
void putOptional(W &w, const char *key, const std::optional<T> &value) {
    if (value) {
        w.key(key);
        w.value(*value);
    }
}

// Unlike putOptional, an empty string and a missing one look the same in the output.
template <typename W>
void putNonEmpty(W &w, const char *key, const QString &value) {
    if (!value.isEmpty()) {
        w.key(key);
        w.value(value);
    }
}

template <typename W, typename T>
void put(W &w, const char *key, const T &value) {
    w.key(key);
    w.value(value);
}

template <typename W>
void putTime(W &w, const char *key, const std::optional<Moment> &value) {
    if (value)
        put(w, key, timeToJson(*value));
}

template <typename W>
void writeStrings(W &w, const char *key, const QStringList &values) {
    w.key(key);
    w.beginArray();
    for (const QString &v : values)
        w.value(v);
    w.endArray();
}

template <typename W>
void write(W &w, const TextAttributes &a) {
    w.beginObject();
    putOptional(w, "color", a.color);
    putOptional(w, "background", a.background);
    putOptional(w, "bold", a.bold);
    putOptional(w, "italic", a.italic);
    putOptional(w, "fontSize", a.fontSize);
    putOptional(w, "fontFamily", a.fontFamily);
    putOptional(w, "underline", a.underline);
    putOptional(w, "lineThrough", a.lineThrough);
    putOptional(w, "remark", a.remark);
    putOptional(w, "url", a.url);
    if (!a.commentIds.isEmpty())
        writeStrings(w, "commentIds", a.commentIds);
    if (!a.revisionIds.isEmpty())
        writeStrings(w, "revisionIds", a.revisionIds);
    w.endObject();
}

template <typename W>
void write(W &w, const BlockAttributes &a) {
    w.beginObject();
    putOptional(w, "level", a.level);
    putOptional(w, "indent", a.indent);
    putOptional(w, "alignment", a.alignment);
    putOptional(w, "listType", a.listType);
    putOptional(w, "checked", a.checked);
    putOptional(w, "quoted", a.quoted);
    putOptional(w, "childNote", a.childNote);
    putOptional(w, "anchor", a.anchor);
    w.endObject();
}

// A node that is not a text run is taken to be an embed, so a further kind of inline node would
// need its own branch here.
template <typename W>
void write(W &w, const InlineNode &node) {
    w.beginObject();
    if (const TextRun *run = node.asTextRun()) {
        put(w, "type", "text");
        put(w, "text", run->text());
    } else {
        const InlineEmbed *embed = node.asEmbed();
        put(w, "type", "embed");
        put(w, "embedType", embed->embedType());
        // Data that is null, a scalar, an array or an empty object gives no key.
        if (embed->data().is_object() && !embed->data().empty())
            put(w, "data", embed->data());
    }
    if (!node.attributes().isEmpty()) {
        w.key("attrs");
        write(w, node.attributes());
    }
    w.endObject();
}

template <typename W>
void writeContent(W &w, const InlineList &content) {
    w.key("content");
    w.beginArray();
    for (const InlinePtr &node : content)
        write(w, *node);
    w.endArray();
}

// Declared ahead because the two sides recurse into each other: a cell writes its blocks, and a
// table block writes its cells.
template <typename W>
void write(W &w, const BlockNode &block);

template <typename W>
void write(W &w, const TableCellNode &cell) {
    w.beginObject();
    put(w, "id", cell.id());
    w.key("blocks");
    w.beginArray();
    for (const BlockPtr &b : cell.blocks())
        write(w, *b);
    w.endArray();
    // Spans of 1 and false flags are defaults and stay out. A header cell two columns wide
    // therefore gets "columnSpan":2 and "isHeader":true, but no rowSpan.
    if (cell.rowSpan() != 1)
        put(w, "rowSpan", cell.rowSpan());
    if (cell.columnSpan() != 1)
        put(w, "columnSpan", cell.columnSpan());
    if (cell.isHeader())
        put(w, "isHeader", true);
    putOptional(w, "backgroundColor", cell.backgroundColor());
    if (cell.covered())
        put(w, "covered", true);
    putOptional(w, "alignment", cell.alignment());
    w.endObject();
}

template <typename W>
void write(W &w, const TableModel &table) {
    w.beginObject();
    w.key("rows");
    w.beginArray();
    for (const TableRow &row : table.rows) {
        w.beginArray();
        for (const TableCellPtr &cell : row)
            write(w, *cell);
        w.endArray();
    }
    w.endArray();
    if (!table.columnAlignments.empty()) {
        w.key("columnAlignments");
        w.beginObject();
        // JSON object keys are strings, so column 2 becomes "2". The temporary from to_string
        // lives until the whole put call ends, which covers the time TreeWriter holds the pointer.
        for (const auto &[column, alignment] : table.columnAlignments)
            put(w, std::to_string(column).c_str(), alignment);
        w.endObject();
    }
    if (!table.columnWidths.empty()) {
        w.key("columnWidths");
        w.beginObject();
        for (const auto &[column, width] : table.columnWidths)
            put(w, std::to_string(column).c_str(), width);
        w.endObject();
    }
    w.endObject();
}

// Id, type and attributes come first for every block, then the fields of its kind. A kind with no
// branch below, such as a divider, ends after those shared fields without any error, so a new
// block type has to be added here.
template <typename W>
void write(W &w, const BlockNode &block) {
    w.beginObject();
    put(w, "id", block.id());
    put(w, "type", name(block.type()));
    if (!block.attributes().isEmpty()) {
        w.key("attrs");
        write(w, block.attributes());
    }
    if (auto text = block.as<TextBlockNode>()) {
        writeContent(w, text->content());
    } else if (auto code = block.as<CodeBlockNode>()) {
        put(w, "code", code->code);
        putNonEmpty(w, "language", code->language);
    } else if (auto image = block.as<ImageBlockNode>()) {
        put(w, "assetId", image->assetId);
        putNonEmpty(w, "file", image->file);
        put(w, "width", image->width);
        put(w, "height", image->height);
        putOptional(w, "showWidth", image->showWidth);
        putOptional(w, "showHeight", image->showHeight);
        putNonEmpty(w, "caption", image->caption);
        putNonEmpty(w, "altText", image->altText);
    } else if (auto table = block.as<TableBlockNode>()) {
        w.key("table");
        write(w, table->table());
    } else if (auto video = block.as<VideoBlockNode>()) {
        put(w, "assetId", video->assetId);
        putNonEmpty(w, "playbackUrl", video->playbackUrl);
        putNonEmpty(w, "file", video->file);
        putNonEmpty(w, "coverUrl", video->coverUrl);
        putNonEmpty(w, "title", video->title);
        putNonEmpty(w, "description", video->description);
        // A ratio of 0, a negative one, NaN or infinity is dropped; infinity would otherwise end
        // up as null in the JSON.
        if (video->aspectRatio && *video->aspectRatio > 0 && std::isfinite(*video->aspectRatio))
            put(w, "aspectRatio", *video->aspectRatio);
        putOptional(w, "showWidth", video->showWidth);
        putOptional(w, "showHeight", video->showHeight);
        if (video->uploadStatus != FileUploadStatus::none)
            put(w, "uploadStatus", name(video->uploadStatus));
        putNonEmpty(w, "uploadError", video->uploadError);
    } else if (auto embed = block.as<BlockEmbedNode>()) {
        put(w, "embedType", embed->embedType());
        if (embed->data().is_object() && !embed->data().empty())
            put(w, "data", embed->data());
        putNonEmpty(w, "fallbackText", embed->fallbackText());
    } else if (auto callout = block.as<CalloutBlockNode>()) {
        writeContent(w, callout->content());
        // The variant is compared after normalising, and "info" is the default that a missing key
        // stands for.
        const QString variant = callout->normalizedVariant();
        if (variant != QLatin1String("info"))
            put(w, "variant", variant);
        // Trimming happens before the empty test, so a title of just spaces leaves no key.
        putNonEmpty(w, "title", callout->title().trimmed());
        putNonEmpty(w, "icon", callout->icon().trimmed());
    } else if (auto file = block.as<FileBlockNode>()) {
        put(w, "assetId", file->assetId);
        putNonEmpty(w, "name", file->name);
        put(w, "size", file->size);
        putNonEmpty(w, "mimeType", file->mimeType);
        putNonEmpty(w, "file", file->file);
        putNonEmpty(w, "downloadUrl", file->downloadUrl);
        if (file->uploadStatus != FileUploadStatus::none)
            put(w, "uploadStatus", name(file->uploadStatus));
        putNonEmpty(w, "uploadError", file->uploadError);
    }
    w.endObject();
}

// Text segments stay JSON strings and index segments stay numbers, which lets a reader tell "0"
// from 0.
template <typename W>
void write(W &w, const PositionPath &path) {
    w.beginArray();
    for (const PathSegment &s : path.segments()) {
        if (const QString *text = std::get_if<QString>(&s))
            w.value(*text);
        else
            w.value(std::get<qint64>(s));
    }
    w.endArray();
}

// Serves comment anchors and revision ranges alike; it relies on both types having the same field
// names, so renaming a field in one of them stops this from compiling.
template <typename W, typename Range>
void writeRange(W &w, const Range &a) {
    w.beginObject();
    put(w, "blockId", a.blockId);
    put(w, "blockIndex", a.blockIndex);
    w.key("path");
    write(w, a.path);
    put(w, "startOffset", a.startOffset);
    put(w, "endOffset", a.endOffset);
    w.endObject();
}

template <typename W>
void write(W &w, const CommentAnchor &anchor) { writeRange(w, anchor); }
template <typename W>
void write(W &w, const RevisionRange &range) { writeRange(w, range); }

template <typename W>
void write(W &w, const CommentEntry &e) {
    w.beginObject();
    put(w, "id", e.id);
    putOptional(w, "authorId", e.authorId);
    put(w, "authorName", e.authorName);
    put(w, "text", e.text);
    put(w, "createdAt", timeToJson(e.createdAt));
    putTime(w, "updatedAt", e.updatedAt);
    w.endObject();
}

template <typename W>
void write(W &w, const CommentThread &t) {
    w.beginObject();
    put(w, "id", t.id);
    w.key("anchor");
    write(w, t.anchor);
    w.key("messages");
    w.beginArray();
    for (const CommentEntry &e : t.messages)
        write(w, e);
    w.endArray();
    put(w, "createdAt", timeToJson(t.createdAt));
    put(w, "status", name(t.status));
    putTime(w, "updatedAt", t.updatedAt);
    putTime(w, "resolvedAt", t.resolvedAt);
    w.endObject();
}

template <typename W>
void write(W &w, const RevisionChange &r) {
    w.beginObject();
    put(w, "id", r.id);
    put(w, "type", name(r.type));
    put(w, "status", name(r.status));
    w.key("range");
    write(w, r.range);
    put(w, "createdAt", timeToJson(r.createdAt));
    putOptional(w, "authorId", r.authorId);
    putOptional(w, "authorName", r.authorName);
    putTime(w, "acceptedAt", r.acceptedAt);
    putTime(w, "rejectedAt", r.rejectedAt);
    // An unset snapshot and an empty one are both left out, so the output does not tell them
    // apart.
    if (r.beforeAttrs && !r.beforeAttrs->isEmpty()) {
        w.key("beforeAttrs");
        write(w, *r.beforeAttrs);
    }
    if (r.afterAttrs && !r.afterAttrs->isEmpty()) {
        w.key("afterAttrs");
        write(w, *r.afterAttrs);
    }
    if (r.metadata.is_object() && !r.metadata.empty())
        put(w, "metadata", r.metadata);
    w.endObject();
}

// Version and blocks are written even for a document without blocks, which gives "blocks":[];
// comments and revisions appear when there are some.
template <typename W>
void write(W &w, const RichTextDocument &document) {
    w.beginObject();
    put(w, "version", document.version());
    w.key("blocks");
    w.beginArray();
    document.forEachBlock([&](int, const BlockPtr &b) { write(w, *b); });
    w.endArray();
    if (!document.comments().isEmpty()) {
        w.key("comments");
        w.beginArray();
        for (const CommentThread &t : document.comments())
            write(w, t);
        w.endArray();
    }
    if (!document.revisions().isEmpty()) {
        w.key("revisions");
        w.beginArray();
        for (const RevisionChange &r : document.revisions())
            write(w, r);
        w.endArray();
    }
    w.endObject();
}

template <typename T>
Json tree(const T &record) {
    TreeWriter w;
    write(w, record);
    return w.take();
}

} // namespace

QString timeToJson(const Moment &time) { return time.toIso8601String(); }

Json toJson(const TextAttributes &a) { return tree(a); }
Json toJson(const BlockAttributes &a) { return tree(a); }
Json toJson(const InlineNode &node) { return tree(node); }
Json toJson(const TableCellNode &cell) { return tree(cell); }
Json toJson(const TableModel &table) { return tree(table); }
Json toJson(const BlockNode &block) { return tree(block); }
Json toJson(const CommentAnchor &anchor) { return tree(anchor); }
Json toJson(const RevisionRange &range) { return tree(range); }
Json toJson(const CommentEntry &e) { return tree(e); }
Json toJson(const CommentThread &t) { return tree(t); }
Json toJson(const RevisionChange &r) { return tree(r); }
Json toJson(const RichTextDocument &document) { return tree(document); }

std::string RichTextJsonCodec::encodeUtf8(const RichTextDocument &document) {
    std::string out;
    // An estimate that saves regrowing the string, not a limit: 10 blocks reserve 1664 bytes, and
    // longer text still fits by growing. qMax keeps a negative count from turning into a huge
    // size_t.
    out.reserve(size_t(qMax(0, document.blockCount())) * 160 + 64);
    TextWriter w(out);
    write(w, document);
    return out;
}

// Gives the same bytes the block has inside the "blocks" array of encodeUtf8, since both go
// through the same write overload.
std::string RichTextJsonCodec::encodeBlockUtf8(const BlockNode &block) {
    std::string out;
    TextWriter w(out);
    write(w, block);
    return out;
}

// Lone surrogates survive the trip through UTF-8, because the text already holds them as plain
// ASCII escapes.
QString RichTextJsonCodec::encode(const RichTextDocument &document) {
    return QString::fromStdString(encodeUtf8(document));
}

} // namespace zorv::richtext
