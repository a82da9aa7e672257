/*
 * Builds and derives immutable block nodes for a rich text document: text, code, image, video,
 * file, divider, table, embed and callout. Each static create wraps its arguments in a shared
 * const node, and the methods that change something pass old and new values back through create
 * instead of altering the node. That way the text type check, the table nesting limit and the
 * object shape of embed data apply to derived nodes too. copy keeps the block id but rebuilds
 * nested inline nodes, cells and JSON, whereas withAttributes reuses them. Display helpers fall
 * back through several fields until one has text.
 */
#include "zorv_richtext/block_node.h"

#include "core/model/json_text.h"
#include "zorv_richtext/codec/document_decode_exception.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zorv::richtext {
namespace {

// Calls copy on each node, so the result holds new node objects; passing the list itself on would
// only share the existing ones. Order and count stay the same, and an empty list gives an empty
// list.
InlineList copyContent(const InlineList &content) {
    std::vector<InlinePtr> nodes;
    nodes.reserve(size_t(content.size()));
    for (const InlinePtr &node : content)
        nodes.push_back(node->copy());
    return InlineList(std::move(nodes));
}

// Recurses through each block's own copy, so a table inside a cell gets its rows and cells rebuilt
// as well. Ids are carried over, so a copy placed beside its source in one document would repeat
// them.
BlockVector copyBlocks(const BlockVector &blocks) {
    std::vector<BlockPtr> copies;
    copies.reserve(size_t(blocks.size()));
    for (const BlockPtr &block : blocks)
        copies.push_back(block->copy());
    return BlockVector(std::move(copies));
}

// Embed data is looked up by key later, so anything that is not a JSON object, such as an array, a
// string or null, is swapped for an empty object here. The pointer to const lets several nodes
// share one payload.
std::shared_ptr<const Json> objectData(Json data) {
    if (!data.is_object())
        data = Json::object();
    return std::make_shared<const Json>(std::move(data));
}

} // namespace

// ---- text ----

TextBlockNode::TextBlockNode(Key, QString id, BlockType type, InlineList content, BlockAttributes attributes)
    : BlockNode(std::move(id), type, std::move(attributes)), _content(std::move(content)) {}

std::shared_ptr<const TextBlockNode> TextBlockNode::create(QString id, BlockType type, InlineList content,
                                                           BlockAttributes attributes) {
    // Four block types share this class and are told apart only by their type value. Any other
    // type, for example BlockType::table, throws before a node exists.
    if (type != BlockType::paragraph && type != BlockType::heading && type != BlockType::quote &&
        type != BlockType::listItem)
        throw std::invalid_argument("a text block is a paragraph, heading, quote or list item, not " +
                                    name(type).toStdString());
    return std::make_shared<const TextBlockNode>(Key{}, std::move(id), type, std::move(content),
                                                 std::move(attributes));
}

std::shared_ptr<const TextBlockNode> TextBlockNode::paragraph(QString id, InlineList content,
                                                              BlockAttributes attributes) {
    return create(std::move(id), BlockType::paragraph, std::move(content), std::move(attributes));
}

// Keeps id, type and attributes. The type already passed the check in create when this node was
// built, so it cannot be rejected here.
std::shared_ptr<const TextBlockNode> TextBlockNode::withContent(InlineList content) const {
    return create(id(), type(), std::move(content), attributes());
}

// Only copy rebuilds the inline nodes. withAttributes below hands over the existing content, which
// is enough because the nodes are const.
BlockPtr TextBlockNode::copy() const { return create(id(), type(), copyContent(_content), attributes()); }
BlockPtr TextBlockNode::withAttributes(BlockAttributes a) const { return create(id(), type(), _content, std::move(a)); }

// ---- code ----

CodeBlockNode::CodeBlockNode(Key, QString id, BlockAttributes attributes, CodeBlockFields fields)
    : BlockNode(std::move(id), BlockType::code, std::move(attributes)), CodeBlockFields(std::move(fields)) {}

std::shared_ptr<const CodeBlockNode> CodeBlockNode::create(QString id, CodeBlockFields fields,
                                                           BlockAttributes attributes) {
    return std::make_shared<const CodeBlockNode>(Key{}, std::move(id), std::move(attributes), std::move(fields));
}

// *this converts to its CodeBlockFields base here, so the fields travel as one struct and a field
// added to that struct is copied without touching this line. The other field-based blocks below
// rely on the same conversion.
BlockPtr CodeBlockNode::copy() const { return create(id(), *this, attributes()); }
BlockPtr CodeBlockNode::withAttributes(BlockAttributes a) const { return create(id(), *this, std::move(a)); }

// ---- image ----

ImageBlockNode::ImageBlockNode(Key, QString id, BlockAttributes attributes, ImageBlockFields fields)
    : BlockNode(std::move(id), BlockType::image, std::move(attributes)), ImageBlockFields(std::move(fields)) {}

std::shared_ptr<const ImageBlockNode> ImageBlockNode::create(QString id, ImageBlockFields fields,
                                                             BlockAttributes attributes) {
    return std::make_shared<const ImageBlockNode>(Key{}, std::move(id), std::move(attributes), std::move(fields));
}

// An unset member of Changes means "keep the current value". Fields not handled here carry over
// with the copied struct.
std::shared_ptr<const ImageBlockNode> ImageBlockNode::copyWith(const Changes &c) const {
    ImageBlockFields f = *this;
    if (c.caption) f.caption = *c.caption;
    if (c.altText) f.altText = *c.altText;
    if (c.showWidth) f.showWidth = c.showWidth;
    if (c.showHeight) f.showHeight = c.showHeight;
    // An empty optional already means "keep", so removing a size needs its own flag. The flags are
    // applied last and therefore win: showWidth 300 together with clearShowWidth leaves no width.
    if (c.clearShowWidth) f.showWidth.reset();
    if (c.clearShowHeight) f.showHeight.reset();
    return create(id(), std::move(f), c.attributes ? *c.attributes : attributes());
}

BlockPtr ImageBlockNode::copy() const { return create(id(), *this, attributes()); }
BlockPtr ImageBlockNode::withAttributes(BlockAttributes a) const { return create(id(), *this, std::move(a)); }

// ---- video ----

VideoBlockNode::VideoBlockNode(Key, QString id, BlockAttributes attributes, VideoBlockFields fields)
    : BlockNode(std::move(id), BlockType::video, std::move(attributes)), VideoBlockFields(std::move(fields)) {}

std::shared_ptr<const VideoBlockNode> VideoBlockNode::create(QString id, VideoBlockFields fields,
                                                             BlockAttributes attributes) {
    return std::make_shared<const VideoBlockNode>(Key{}, std::move(id), std::move(attributes), std::move(fields));
}

// Unlike the image version this can assign a new id, and it keeps the attributes as they are. The
// clear flags again override a size given in the same call.
std::shared_ptr<const VideoBlockNode> VideoBlockNode::copyWith(const Changes &c) const {
    VideoBlockFields f = *this;
    if (c.showWidth) f.showWidth = c.showWidth;
    if (c.showHeight) f.showHeight = c.showHeight;
    if (c.clearShowWidth) f.showWidth.reset();
    if (c.clearShowHeight) f.showHeight.reset();
    return create(c.id ? *c.id : id(), std::move(f), attributes());
}

// Text made only of whitespace counts as missing. The three fields are the ones
// effectivePlaybackUrl walks, so this is true exactly when that method returns text; change both
// together.
bool VideoBlockNode::hasSource() const {
    return !assetId.trimmed().isEmpty() || !playbackUrl.trimmed().isEmpty() || !file.trimmed().isEmpty();
}

// Returns the first non-blank value, trimmed. With playbackUrl "  " and file "a.mp4" the result is
// "a.mp4". The asset id comes last, so the result can be an id instead of a URL.
QString VideoBlockNode::effectivePlaybackUrl() const {
    for (const QString *value : {&playbackUrl, &file, &assetId}) {
        const QString t = value->trimmed();
        if (!t.isEmpty())
            return t;
    }
    return {};
}

// Title, then description, then the playback source. The result is empty only when all of them are
// blank.
QString VideoBlockNode::displayText() const {
    const QString t = title.trimmed();
    if (!t.isEmpty())
        return t;
    const QString d = description.trimmed();
    if (!d.isEmpty())
        return d;
    return effectivePlaybackUrl();
}

double VideoBlockNode::effectiveAspectRatio() const {
    // The comparison with 0 also drops NaN, and isfinite drops infinity, so callers can divide by
    // the result. A missing, zero or negative ratio gives 16:9, about 1.78.
    if (aspectRatio && *aspectRatio > 0 && std::isfinite(*aspectRatio))
        return *aspectRatio;
    return 16.0 / 9.0;
}

BlockPtr VideoBlockNode::copy() const { return create(id(), *this, attributes()); }
BlockPtr VideoBlockNode::withAttributes(BlockAttributes a) const { return create(id(), *this, std::move(a)); }

// ---- file ----

FileBlockNode::FileBlockNode(Key, QString id, BlockAttributes attributes, FileBlockFields fields)
    : BlockNode(std::move(id), BlockType::file, std::move(attributes)), FileBlockFields(std::move(fields)) {}

std::shared_ptr<const FileBlockNode> FileBlockNode::create(QString id, FileBlockFields fields,
                                                           BlockAttributes attributes) {
    return std::make_shared<const FileBlockNode>(Key{}, std::move(id), std::move(attributes), std::move(fields));
}

// Covers upload progress: status, error text and attributes can change while the id stays. Holders
// of the earlier node keep seeing the earlier status.
std::shared_ptr<const FileBlockNode> FileBlockNode::copyWith(const Changes &c) const {
    FileBlockFields f = *this;
    if (c.uploadStatus) f.uploadStatus = *c.uploadStatus;
    if (c.uploadError) f.uploadError = *c.uploadError;
    return create(id(), std::move(f), c.attributes ? *c.attributes : attributes());
}

// Takes the first non-empty value as it stands, without trimming. file is the last resort and is
// returned even when it is empty.
QString FileBlockNode::displayName() const {
    for (const QString *value : {&name, &assetId, &downloadUrl})
        if (!value->isEmpty())
            return *value;
    return file;
}

BlockPtr FileBlockNode::copy() const { return create(id(), *this, attributes()); }
BlockPtr FileBlockNode::withAttributes(BlockAttributes a) const { return create(id(), *this, std::move(a)); }

// ---- divider ----

DividerBlockNode::DividerBlockNode(Key, QString id, BlockAttributes attributes)
    : BlockNode(std::move(id), BlockType::divider, std::move(attributes)) {}

std::shared_ptr<const DividerBlockNode> DividerBlockNode::create(QString id, BlockAttributes attributes) {
    return std::make_shared<const DividerBlockNode>(Key{}, std::move(id), std::move(attributes));
}

BlockPtr DividerBlockNode::copy() const { return create(id(), attributes()); }
BlockPtr DividerBlockNode::withAttributes(BlockAttributes a) const { return create(id(), std::move(a)); }

// ---- table ----

TableBlockNode::TableBlockNode(Key, QString id, BlockAttributes attributes, TableModel table, int nesting)
    : BlockNode(std::move(id), BlockType::table, std::move(attributes)), _table(std::move(table)), _nesting(nesting) {}

std::shared_ptr<const TableBlockNode> TableBlockNode::create(QString id, TableModel table,
                                                             BlockAttributes attributes) {
    // Finds the deepest nesting among the cells. Each cell already carries its own depth, so no
    // walk into the inner tables is needed. Cell pointers must not be null.
    int inner = 0;
    for (const TableRow &row : table.rows)
        for (const TableCellPtr &cell : row)
            inner = std::max(inner, cell->tableNesting());
    // inner counts the levels below this table, hence >= and not >. If the limit were 3, cells
    // holding tables nested 2 deep would give this table a nesting of 3, while inner 3 would
    // throw.
    if (inner >= kMaxTableNesting)
        throw DocumentDecodeException(
            QStringLiteral("Tables are nested more than %1 deep.").arg(kMaxTableNesting));
    return std::make_shared<const TableBlockNode>(Key{}, std::move(id), std::move(attributes), std::move(table),
                                                  inner + 1);
}

// Rebuilds rows and cells from the inside out, then goes through create, which works out the
// nesting again. Column alignments and widths are plain values and are passed along.
BlockPtr TableBlockNode::copy() const {
    std::vector<TableRow> rows;
    rows.reserve(size_t(_table.rows.size()));
    for (const TableRow &row : _table.rows) {
        std::vector<TableCellPtr> cells;
        cells.reserve(size_t(row.size()));
        for (const TableCellPtr &cell : row)
            cells.push_back(cell->copy());
        rows.emplace_back(std::move(cells));
    }
    return create(id(), TableModel{SharedList<TableRow>(std::move(rows)), _table.columnAlignments, _table.columnWidths},
                  attributes());
}

BlockPtr TableBlockNode::withAttributes(BlockAttributes a) const { return create(id(), _table, std::move(a)); }

// Works out the cell's nesting once and stores it for TableBlockNode::create. Looking at the
// direct blocks is enough, since a table block knows its own depth. A cell without a table gets 0,
// and null entries are skipped in this scan.
TableCellPtr TableCellNode::create(Fields fields) {
    int nesting = 0;
    for (const BlockPtr &block : fields.blocks)
        if (block && block->type() == BlockType::table)
            if (auto table = block->as<TableBlockNode>())
                nesting = std::max(nesting, table->nesting());
    return std::make_shared<const TableCellNode>(Key{}, std::move(fields), nesting);
}

// Replaces the blocks in a copy of the fields, so id, spans and the other cell settings survive.
// Going through create matters because new blocks can change the nesting.
TableCellPtr TableCellNode::withBlocks(BlockVector blocks) const {
    Fields f = _f;
    f.blocks = std::move(blocks);
    return create(std::move(f));
}

TableCellPtr TableCellNode::copy() const { return withBlocks(copyBlocks(_f.blocks)); }

QString TableCellNode::plainText() const {
    QStringList parts;
    for (const BlockPtr &block : _f.blocks)
        parts << block->plainText();
    return parts.join(u'\n');
}

// Rows may differ in length, so the widest one decides: rows of 2, 3 and 1 cells give 3, and no
// rows give 0. Column spans are not added in.
int TableModel::columnCount() const {
    int count = 0;
    for (const TableRow &row : rows)
        count = std::max(count, row.size());
    return count;
}

TableCellPtr TableModel::cellAt(int row, int column) const {
    // The row bounds are tested before rows[row] is read, and the column is checked against that
    // row's own length. In a ragged table a position below columnCount can therefore still give
    // nullptr, which callers must handle.
    if (row < 0 || column < 0 || row >= rows.size() || column >= rows[row].size())
        return nullptr;
    return rows[row][column];
}

// Tabs separate cells and newlines separate rows: the rows [a, b] and [c] give "a\tb\nc". A cell
// with several blocks brings newlines of its own.
QString TableModel::plainText() const {
    QStringList lines;
    for (const TableRow &row : rows) {
        QStringList cells;
        for (const TableCellPtr &cell : row)
            cells << cell->plainText();
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n');
}

// ---- embed ----

BlockEmbedNode::BlockEmbedNode(Key, QString id, BlockAttributes attributes, QString embedType,
                               std::shared_ptr<const Json> data, QString fallbackText)
    : BlockNode(std::move(id), BlockType::embed, std::move(attributes)), _embedType(std::move(embedType)),
      _data(std::move(data)), _fallbackText(std::move(fallbackText)) {}

std::shared_ptr<const BlockEmbedNode> BlockEmbedNode::create(QString id, QString embedType, Json data,
                                                             QString fallbackText, BlockAttributes attributes) {
    // objectData yields a pointer, so this call lands in the overload below and not in this one
    // again.
    return create(std::move(id), std::move(embedType), objectData(std::move(data)), std::move(fallbackText),
                  std::move(attributes));
}

std::shared_ptr<const BlockEmbedNode> BlockEmbedNode::create(QString id, QString embedType,
                                                             std::shared_ptr<const Json> data, QString fallbackText,
                                                             BlockAttributes attributes) {
    // Keeps a valid payload shared with the caller and substitutes an empty object for null or for
    // other JSON kinds. _data is thus never null, which the methods below depend on when they
    // dereference it.
    if (!data || !data->is_object())
        data = objectData(Json::object());
    return std::make_shared<const BlockEmbedNode>(Key{}, std::move(id), std::move(attributes), std::move(embedType),
                                                  std::move(data), std::move(fallbackText));
}

// A blank type reads as "custom". Case is kept, so " formula " counts as a formula but "Formula"
// does not.
QString BlockEmbedNode::normalizedEmbedType() const {
    const QString t = _embedType.trimmed();
    return t.isEmpty() ? QStringLiteral("custom") : t;
}

bool BlockEmbedNode::isFormula() const { return normalizedEmbedType() == QLatin1String("formula"); }

// A non-blank fallback text takes precedence over the source held in the data.
QString BlockEmbedNode::formulaText() const {
    const QString fallback = _fallbackText.trimmed();
    return fallback.isEmpty() ? formulaSource(*_data) : fallback;
}

std::shared_ptr<const BlockEmbedNode> BlockEmbedNode::copyWith(Json data, QString fallbackText) const {
    return create(id(), _embedType, std::move(data), std::move(fallbackText), attributes());
}

std::shared_ptr<const BlockEmbedNode> BlockEmbedNode::copyWithFormulaText(const QString &source) const {
    // Since formulaText prefers the fallback, a non-blank one has to follow the new source or the
    // old formula would still show. A blank fallback stays as it is, and the text is then read
    // from the data.
    const QString fallback = _fallbackText.trimmed().isEmpty() ? _fallbackText : source.trimmed();
    return copyWith(formulaDataWithText(*_data, source), fallback);
}

// Order of preference: fallback text, formula source, a descriptive key in the data, and at last
// the embed type, so the result is never empty.
QString BlockEmbedNode::displayText() const {
    const QString fallback = _fallbackText.trimmed();
    if (!fallback.isEmpty())
        return fallback;
    if (isFormula()) {
        const QString source = formulaSource(*_data);
        if (!source.isEmpty())
            return source;
    }
    // Only string values count, so a numeric title is passed over. For {"title": " ", "label":
    // "Demo"} the blank title is skipped and "Demo" is returned.
    for (const char *key : {"title", "label", "name", "url"}) {
        auto it = _data->find(key);
        if (it != _data->end() && it->is_string()) {
            const QString text = QString::fromStdString(it->get<std::string>()).trimmed();
            if (!text.isEmpty())
                return text;
        }
    }
    return normalizedEmbedType();
}

// Duplicates the JSON, while withAttributes below passes the same payload pointer to the new node.
BlockPtr BlockEmbedNode::copy() const {
    return create(id(), _embedType, detail::copyJson(*_data), _fallbackText, attributes());
}
BlockPtr BlockEmbedNode::withAttributes(BlockAttributes a) const {
    return create(id(), _embedType, _data, _fallbackText, std::move(a));
}

// ---- callout ----

CalloutBlockNode::CalloutBlockNode(Key, QString id, BlockAttributes attributes, InlineList content, QString variant,
                                   QString title, QString icon)
    : BlockNode(std::move(id), BlockType::callout, std::move(attributes)), _content(std::move(content)),
      _variant(std::move(variant)), _title(std::move(title)), _icon(std::move(icon)) {}

std::shared_ptr<const CalloutBlockNode> CalloutBlockNode::create(QString id, InlineList content, QString variant,
                                                                 QString title, QString icon,
                                                                 BlockAttributes attributes) {
    return std::make_shared<const CalloutBlockNode>(Key{}, std::move(id), std::move(attributes), std::move(content),
                                                    std::move(variant), std::move(title), std::move(icon));
}

// Trims and ignores case: " Warning " becomes "warning". Unknown or empty values become "info", so
// the default title and icon lookups have a result for every input.
QString CalloutBlockNode::normalizeVariant(const QString &value) {
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("info") || v == QLatin1String("success") || v == QLatin1String("warning") ||
        v == QLatin1String("danger"))
        return v;
    return QStringLiteral("info");
}

QString CalloutBlockNode::defaultTitleFor(const QString &variant) {
    const QString v = normalizeVariant(variant);
    if (v == QLatin1String("success")) return QStringLiteral("Success");
    if (v == QLatin1String("warning")) return QStringLiteral("Warning");
    if (v == QLatin1String("danger")) return QStringLiteral("Danger");
    return QStringLiteral("Info");
}

// Normalizes first, so a raw stored variant may be passed; whatever matches none of the three
// tests gets the info icon. The trailing U+FE0F asks for the emoji form of characters that also
// have a plain text form.
QString CalloutBlockNode::defaultIconFor(const QString &variant) {
    const QString v = normalizeVariant(variant);
    if (v == QLatin1String("success")) return QString::fromUtf16(u"\u2705");
    if (v == QLatin1String("warning")) return QString::fromUtf16(u"\u26A0\uFE0F");
    if (v == QLatin1String("danger")) return QString::fromUtf16(u"\u26D4");
    return QString::fromUtf16(u"\u2139\uFE0F");
}

// The default is worked out on reading and not stored, so a callout without a title of its own
// shows a matching one after copyWith changes its variant. effectiveIcon works the same way.
QString CalloutBlockNode::effectiveTitle() const {
    const QString t = _title.trimmed();
    return t.isEmpty() ? defaultTitleFor(_variant) : t;
}

QString CalloutBlockNode::effectiveIcon() const {
    const QString i = _icon.trimmed();
    return i.isEmpty() ? defaultIconFor(_variant) : i;
}

// The raw title and icon are passed on, not their effective values; storing those would pin the
// defaults of the old variant.
std::shared_ptr<const CalloutBlockNode> CalloutBlockNode::copyWith(std::optional<InlineList> content,
                                                                   std::optional<QString> variant) const {
    return create(id(), content ? *content : _content, variant ? *variant : _variant, _title, _icon, attributes());
}

// Uses only a title that was actually set, so the default "Info" never leaks into the text. The
// newline appears only when title and body are both present.
QString CalloutBlockNode::plainText() const {
    const QString body = inlinePlainText(_content);
    const QString title = _title.trimmed();
    if (title.isEmpty())
        return body;
    if (body.isEmpty())
        return title;
    return title + u'\n' + body;
}

BlockPtr CalloutBlockNode::copy() const {
    return create(id(), copyContent(_content), _variant, _title, _icon, attributes());
}
BlockPtr CalloutBlockNode::withAttributes(BlockAttributes a) const {
    return create(id(), _content, _variant, _title, _icon, std::move(a));
}

} // namespace zorv::richtext
