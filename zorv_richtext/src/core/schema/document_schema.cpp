/*
 * Brings blocks into one canonical form and makes sure a document holds at least one block.
 * Normalizing a document visits the pending indexes of a persistent list, or every block of a
 * plain one, and sends each block through attribute clean-up and then the rules for its node type,
 * with tables recursing into their cells. A block that is already canonical comes back as the same
 * pointer, and the callers detect changes by comparing pointers, so that identity must be kept.
 */
#include "zorv_richtext/document_schema.h"

#include "zorv_richtext/block_node.h"
#include "zorvline_shared/moment.h"

#include <atomic>
#include <cmath>

namespace zorv::richtext {
namespace {

// Shared by the whole process; the atomic increment gives concurrent callers different numbers.
std::atomic<qint64> freshIdCounter{0};

// Compares identity, not contents: an equal list held in another object counts as changed and
// leads to a new node.
bool sameList(const InlineList &a, const InlineList &b) { return a.isSameObject(b); }

// Copies by name, so listType, checked and quoted are dropped, and a newly added attribute is lost
// here until it is listed. The indent passes through unclamped.
BlockAttributes withoutListTodoAttrs(const BlockAttributes &a) {
    BlockAttributes r;
    r.level = a.level;
    r.indent = a.indent;
    r.alignment = a.alignment;
    r.childNote = a.childNote;
    r.anchor = a.anchor;
    return r;
}

// Zero, negative, infinite and NaN ratios all become nullopt; NaN fails the first comparison.
std::optional<double> normalizeAspectRatio(const std::optional<double> &ratio) {
    if (ratio && *ratio > 0 && std::isfinite(*ratio))
        return ratio;
    return std::nullopt;
}

// Empty strings, a missing ratio and the status none leave their key out altogether instead of
// storing a blank value.
Json videoEmbedData(const VideoBlockFields &v) {
    Json data = Json::object();
    auto put = [&](const char *key, const QString &value) {
        if (!value.isEmpty())
            data[key] = value;
    };
    put("assetId", v.assetId);
    put("playbackUrl", v.playbackUrl);
    put("file", v.file);
    put("coverUrl", v.coverUrl);
    put("title", v.title);
    put("description", v.description);
    if (v.aspectRatio)
        data["aspectRatio"] = *v.aspectRatio;
    if (v.uploadStatus != FileUploadStatus::none)
        data["uploadStatus"] = name(v.uploadStatus);
    put("uploadError", v.uploadError);
    return data;
}

// Two missing values are equal, and so are two NaNs, which == alone would report as different.
bool sameOptional(const std::optional<double> &a, const std::optional<double> &b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || *a == *b || (std::isnan(*a) && std::isnan(*b));
}

} // namespace

const DocumentSchema &DocumentSchema::defaultSchema() {
    static const DocumentSchema schema(8);
    return schema;
}

// The counter keeps two ids apart even when they are made within the same microsecond.
QString DocumentSchema::freshId() {
    const qint64 n = ++freshIdCounter;
    return QStringLiteral("schema-%1-%2").arg(Moment::nowUtc().microsecondsSinceEpoch()).arg(n);
}

// A plain bulleted item is represented by no list type at all, so "li" and "unordered" become
// nullopt. "oli" becomes "ordered" and "check" becomes "task"; unknown names pass through
// unchanged. Running it on its own result changes nothing.
std::optional<QString> DocumentSchema::canonicalListType(const std::optional<QString> &listType) {
    if (!listType)
        return listType;
    const QString &t = *listType;
    if (t == QLatin1String("li") || t == QLatin1String("unordered"))
        return std::nullopt;
    if (t == QLatin1String("oli") || t == QLatin1String("ordered"))
        return QStringLiteral("ordered");
    if (t == QLatin1String("check") || t == QLatin1String("task"))
        return QStringLiteral("task");
    return listType;
}

BlockAttributes DocumentSchema::normalizeAttributes(BlockType type, const BlockAttributes &a) const {
    // A missing indent becomes an explicit 0 and a negative one is raised to 0, so a block without
    // an indent counts as changed the first time.
    const int indent = std::clamp(a.indent.value_or(0), 0, _maxIndent);
    BlockAttributes r;
    switch (type) {
    case BlockType::paragraph:
    case BlockType::heading:
    case BlockType::quote:
    case BlockType::listItem:
        // Among these types a heading alone keeps its level, and one without a level gets 1.
        if (type == BlockType::heading)
            r.level = a.level ? a.level : std::optional<int>(1);
        r.indent = indent;
        r.alignment = a.alignment;
        if (type == BlockType::listItem) {
            // The name is made canonical before the test below, so an item typed "check" is also
            // recognised as a task and gets an explicit unchecked state.
            r.listType = canonicalListType(a.listType);
            r.checked = a.checked;
            if (r.listType == QStringLiteral("task") && !r.checked)
                r.checked = false;
        }
        // The flag carries the quote once normalizeBlock has turned the quote type into a
        // paragraph. On later passes the block is a paragraph, and its existing flag is copied.
        r.quoted = type == BlockType::quote ? std::optional<bool>(true) : a.quoted;
        r.childNote = a.childNote;
        r.anchor = a.anchor;
        return r;
    case BlockType::callout:
        r.indent = indent;
        r.alignment = a.alignment;
        r.childNote = a.childNote;
        r.anchor = a.anchor;
        return r;
    default:
        // The remaining types keep their indent as given, even when it is missing.
        return withoutListTodoAttrs(a);
    }
}

BlockPtr DocumentSchema::normalizeBlock(const BlockPtr &block) const {
    const BlockAttributes attrs = normalizeAttributes(block->type(), block->attributes());
    const bool sameAttrs = attrs == block->attributes();

    if (auto text = block->as<TextBlockNode>()) {
        // Quotes are stored as paragraphs; normalizeAttributes saw the original type and has
        // already set the quoted flag.
        const BlockType type = text->type() == BlockType::quote ? BlockType::paragraph : text->type();
        InlineList content = mergeAdjacentTextRuns(text->content());
        if (sameAttrs && type == text->type() && sameList(content, text->content()))
            return block;
        return TextBlockNode::create(text->id(), type, std::move(content), attrs);
    }
    // These nodes have no inline content to merge, so the attributes alone decide whether a copy
    // is needed.
    if (block->as<CodeBlockNode>() || block->as<ImageBlockNode>() || block->as<FileBlockNode>() ||
        block->as<DividerBlockNode>())
        return sameAttrs ? block : block->withAttributes(attrs);

    if (auto embed = block->as<BlockEmbedNode>()) {
        const QString embedType = embed->normalizedEmbedType();
        const QString fallback = embed->fallbackText().trimmed();
        if (sameAttrs && embedType == embed->embedType() && fallback == embed->fallbackText())
            return block;
        return BlockEmbedNode::create(embed->id(), embedType, embed->sharedData(), fallback, attrs);
    }
    if (auto callout = block->as<CalloutBlockNode>()) {
        const QString variant = callout->normalizedVariant();
        const QString title = callout->title().trimmed();
        const QString icon = callout->icon().trimmed();
        InlineList content = mergeAdjacentTextRuns(callout->content());
        if (sameAttrs && variant == callout->variant() && title == callout->title() && icon == callout->icon() &&
            sameList(content, callout->content()))
            return block;
        return CalloutBlockNode::create(callout->id(), std::move(content), variant, title, icon, attrs);
    }
    if (auto video = block->as<VideoBlockNode>()) {
        // f is an editable copy of the fields; the node itself stays as it was for the comparison
        // below.
        VideoBlockFields f = *video;
        for (QString *value : {&f.assetId, &f.playbackUrl, &f.file, &f.coverUrl, &f.title, &f.description,
                               &f.uploadError})
            *value = value->trimmed();
        f.aspectRatio = normalizeAspectRatio(video->aspectRatio);
        // Built before the choice so that hasSource and displayText judge the trimmed values; a
        // field of blanks is already empty by then.
        auto normalized = VideoBlockNode::create(video->id(), f, attrs);
        if (normalized->hasSource()) {
            const VideoBlockFields &o = *video;
            // uploadStatus is left out because nothing above alters it.
            const bool same = sameAttrs && f.assetId == o.assetId && f.playbackUrl == o.playbackUrl &&
                              f.file == o.file && f.coverUrl == o.coverUrl && f.title == o.title &&
                              f.description == o.description && f.uploadError == o.uploadError &&
                              sameOptional(f.aspectRatio, o.aspectRatio);
            return same ? block : BlockPtr(normalized);
        }
        // A video without a source turns into an embed with the same id and attributes. Its
        // remaining fields move into the embed's data, and the fallback text is never empty.
        QString fallback = normalized->displayText();
        if (fallback.isEmpty())
            fallback = QStringLiteral("Unsupported video");
        return BlockEmbedNode::create(video->id(), QStringLiteral("video"), videoEmbedData(f), fallback, attrs);
    }
    if (auto table = block->as<TableBlockNode>()) {
        bool rebuilt = false;
        std::vector<TableRow> rows;
        rows.reserve(size_t(table->table().rows.size()));
        for (const TableRow &row : table->table().rows) {
            std::vector<TableCellPtr> cells;
            cells.reserve(size_t(row.size()));
            for (const TableCellPtr &cell : row) {
                if (cell->blocks().isEmpty()) {
                    // An empty cell gets a paragraph so that each cell holds at least one block.
                    // Its id derives from the cell's, so cell "c1" gets "c1-p" and repeated runs
                    // give the same id.
                    cells.push_back(cell->withBlocks(BlockVector{TextBlockNode::paragraph(cell->id() + "-p")}));
                    rebuilt = true;
                    continue;
                }
                std::vector<BlockPtr> blocks;
                bool changed = false;
                for (const BlockPtr &inner : cell->blocks()) {
                    // The recursion also covers a table nested inside a cell.
                    blocks.push_back(normalizeBlock(inner));
                    changed = changed || blocks.back() != inner;
                }
                if (changed) {
                    cells.push_back(cell->withBlocks(BlockVector(std::move(blocks))));
                    rebuilt = true;
                } else {
                    // Untouched cells are shared with the old table, not copied.
                    cells.push_back(cell);
                }
            }
            rows.emplace_back(std::move(cells));
        }
        // The collected rows are dropped here when no cell was rebuilt, which keeps the original
        // pointer.
        if (!rebuilt && sameAttrs)
            return block;
        const TableModel &t = table->table();
        return TableBlockNode::create(table->id(),
                                      TableModel{SharedList<TableRow>(std::move(rows)), t.columnAlignments,
                                                 t.columnWidths},
                                      attrs);
    }
    return block;
}

DocumentPtr DocumentSchema::normalize(const DocumentPtr &document) const {
    // An empty document becomes one with a single empty paragraph, keeping its version, comments
    // and revisions.
    if (document->blockCount() == 0)
        return RichTextDocument::create(document->version(), BlockVector{TextBlockNode::paragraph(freshId())},
                                        document->comments(), document->revisions());

    if (const PersistentBlockListPtr &list = document->persistentBlocks()) {
        const IndexSet pending = list->pendingNormalizationIndexes();
        if (pending.empty()) {
            // Blocks only removed: nothing to normalise, the edits still fold into one version.
            PersistentBlockListPtr marked = list->markNormalized();
            return marked == list ? document : document->withBlocks(std::move(marked));
        }
        std::map<int, BlockPtr> normalized;
        for (int index : pending) {
            // An index outside the current list is skipped before at() is reached: pending 2 and 9
            // in a list of five blocks handles just 2.
            if (index < 0 || index >= list->length())
                continue;
            const BlockPtr &block = list->at(index);
            BlockPtr next = normalizeBlock(block);
            if (next != block)
                normalized.emplace(index, std::move(next));
        }
        // The replacements go in before the list is marked, so the mark is set on the list that
        // contains them. This also runs when no block needed replacing.
        return document->withBlocks(list->replaceMany(normalized)->markNormalized());
    }

    std::vector<BlockPtr> blocks;
    blocks.reserve(size_t(document->blockCount()));
    bool changed = false;
    for (const BlockPtr &block : document->plainBlocks()) {
        blocks.push_back(normalizeBlock(block));
        changed = changed || blocks.back() != block;
    }
    // Handing back the same document lets a caller see by pointer that nothing changed.
    if (!changed)
        return document;
    return document->withBlocks(std::move(blocks));
}

} // namespace zorv::richtext
