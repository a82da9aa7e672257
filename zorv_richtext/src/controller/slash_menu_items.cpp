// The default slash menu items and the replacements of the trigger block they make.
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/commands/inline_editing.h"
#include "zorv_richtext/commands/table_cell_editing.h"
#include "zorv_richtext/controller/slash_menu_registry.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

namespace zorv::richtext {

namespace {

// What a builder hands back: the blocks that take the place of the single trigger block, in
// document order, and the selection that goes with them. The selection's block index has to count
// a block placed in front, since it refers to the document after the replacement.
struct SlashReplacement {
    std::vector<BlockPtr> blocks;
    std::optional<DocumentSelection> selection;
};

using SlashReplacementBuilder =
    std::function<SlashReplacement(const TextBlockNode &block, int start, int end, const InlineList &content)>;

// The trigger block without "/" and the filter word, turned into blocks by the builder
// and put in its place as one change.
void slashReplaceTriggerBlockWithBlocks(ZorvRichTextController &controller, const SlashMenuContext &context,
                                        const SlashReplacementBuilder &builder) {
    // The block is looked up by index alone, without comparing ids, so the trigger has to describe
    // the current document. SlashMenuController::activate provides for that by detecting it again
    // just before the action runs. If the index no longer leads to a text block, nothing changes.
    const int index = context.trigger.blockIndex;
    const auto block = blockCast<TextBlockNode>(controller.document()->blockOrNull(index));
    if (!block)
        return;
    const int length = inlineNodesLength(block->content());
    // The order of the two clamps matters: end uses start as its lower bound, so the range can be
    // empty but never reversed. With length 6, slash 3 and caret 9, the range is 3 to 6.
    const int start = std::clamp(context.trigger.slashOffset, 0, length);
    const int end = std::clamp(context.trigger.caretOffset, start, length);
    // Covers the slash and the filter word: "ab /he" with range 3 to 6 leaves "ab ".
    const InlineList content = deleteInline(block->content(), start, end);
    // The builder gets both views of the edit: content for those that keep the remaining text
    // together, start and end for those that split the original text around the trigger.
    SlashReplacement replacement = builder(*block, start, end, content);
    controller.replaceBlocks(std::move(replacement.blocks), index, std::move(replacement.selection));
}

void slashReplaceTriggerBlock(
    ZorvRichTextController &controller, const SlashMenuContext &context,
    const std::function<BlockPtr(const TextBlockNode &, const InlineList &)> &blockBuilder,
    const std::function<DocumentSelection(const BlockPtr &, int blockIndex, int offset)> &selectionBuilder) {
    // The case with exactly one result block, which stays at the trigger's index. Both builders
    // run before this call returns, so capturing the arguments by reference is fine.
    slashReplaceTriggerBlockWithBlocks(
        controller, context, [&](const TextBlockNode &block, int, int, const InlineList &content) {
            BlockPtr replaced = blockBuilder(block, content);
            // The caret goes back to where the slash stood, limited to what is left after the
            // deletion. For "ab /he" that is offset 3, the end of "ab ".
            const int offset = std::clamp(context.trigger.slashOffset, 0, inlineNodesLength(content));
            // Built before replaced is moved into the result, because the selection builder reads
            // the block.
            DocumentSelection selection = selectionBuilder(replaced, context.trigger.blockIndex, offset);
            return SlashReplacement{{std::move(replaced)}, std::move(selection)};
        });
}

DocumentSelection slashTextCaret(const BlockPtr &block, int blockIndex, int offset) {
    return DocumentSelection::collapsed(DocumentPosition::text(block->id(), blockIndex, offset));
}

// The counterpart of slashTextCaret for blocks that have become code: the position has to be a
// code position, since such a block is addressed by its code string and not by inline content.
DocumentSelection slashCodeCaret(const BlockPtr &block, int blockIndex, int offset) {
    return DocumentSelection::collapsed(DocumentPosition::code(block->id(), blockIndex, offset));
}

void slashReplaceTriggerWithTextBlock(ZorvRichTextController &controller, const SlashMenuContext &context,
                                      BlockType type, BlockAttributes attributes) {
    // The given attributes replace the old ones instead of being merged with them. A quoted list
    // item turned into a heading keeps its id and remaining text, but not its list type or quoted
    // flag.
    slashReplaceTriggerBlock(
        controller, context,
        [&](const TextBlockNode &block, const InlineList &content) -> BlockPtr {
            return TextBlockNode::create(block.id(), type, content, attributes);
        },
        slashTextCaret);
}

// Unlike the heading and list items, this keeps the block's type and attributes and adds the
// quoted flag, so a level 2 heading stays a level 2 heading inside the quote.
void slashReplaceTriggerWithQuotedBlock(ZorvRichTextController &controller, const SlashMenuContext &context) {
    slashReplaceTriggerBlock(
        controller, context,
        [](const TextBlockNode &block, const InlineList &content) -> BlockPtr {
            // A block of type quote becomes a paragraph, so the quoting is carried by the flag
            // alone.
            const BlockType type = block.type() == BlockType::quote ? BlockType::paragraph : block.type();
            BlockAttributes attributes = block.attributes();
            attributes.quoted = true;
            return TextBlockNode::create(block.id(), type, content, attributes);
        },
        slashTextCaret);
}

// Text before the trigger stays in the trigger block; text after it goes to a new block
// after the object.
void slashReplaceTriggerWithObjectBlock(
    ZorvRichTextController &controller, const SlashMenuContext &context,
    const std::function<BlockPtr(const TextBlockNode &block, bool textBefore)> &objectBuilder,
    const std::function<DocumentSelection(const BlockPtr &, int blockIndex)> &selectionBuilder) {
    // In "ab /he cd" with slash 3 and caret 6 this makes three blocks: "ab ", the object and "
    // cd". A trigger that is the whole text of its block makes just the object, with no empty text
    // blocks around it.
    slashReplaceTriggerBlockWithBlocks(
        controller, context, [&](const TextBlockNode &block, int start, int end, const InlineList &) {
            // Split from the block's own content and not from the shortened one, because start and
            // end count units of the text that still holds the trigger.
            const InlineList before = splitInline(block.content(), start).before;
            const InlineList after = splitInline(block.content(), end).after;
            // This one flag settles whether a text block goes in front, which id the object may
            // take and at which index it ends up, so the three always agree.
            const bool textBefore = inlineNodesLength(before) > 0;
            SlashReplacement replacement;
            if (textBefore)
                replacement.blocks.push_back(
                    TextBlockNode::create(block.id(), block.type(), before, block.attributes()));
            BlockPtr object = objectBuilder(block, textBefore);
            replacement.blocks.push_back(object);
            // The tail keeps the type and attributes of the trigger block but needs a generated
            // id, because the old id may already be used by the text in front or by the object.
            if (inlineNodesLength(after) > 0)
                replacement.blocks.push_back(TextBlockNode::create(context.generateId(block.id() + "-after"),
                                                                   block.type(), after, block.attributes()));
            // With text in front the object moves down by one: a trigger in block 4 puts it at
            // index 5, otherwise at 4.
            const int objectIndex = context.trigger.blockIndex + (textBefore ? 1 : 0);
            replacement.selection = selectionBuilder(object, objectIndex);
            return replacement;
        });
}

// The ends differ, 0 and 1, so the selection covers the object and is not collapsed. The menu's
// detectTrigger therefore finds no trigger in it.
DocumentSelection slashObjectSelection(const BlockPtr &block, int blockIndex) {
    return DocumentSelection{DocumentPosition::object(block->id(), blockIndex, 0),
                             DocumentPosition::object(block->id(), blockIndex, 1)};
}

// Without text before the trigger the object takes the trigger block's id; with text
// there, that text keeps the id and the object gets a new one.
QString slashObjectId(const SlashMenuContext &context, const TextBlockNode &block, bool textBefore) {
    return textBefore ? context.generateId(QStringLiteral("block")) : block.id();
}

// Builds three rows of three cells, each with a paragraph of its own, so that every cell holds a
// text block a caret can go to. The caller chooses the table id; cell and paragraph ids are
// derived from it.
std::shared_ptr<const TableBlockNode> slashCreateTable(const QString &tableId,
                                                       const std::function<QString(const QString &)> &generateId) {
    std::vector<TableRow> rows;
    for (int r = 0; r < 3; ++r) {
        std::vector<TableCellPtr> cells;
        for (int c = 0; c < 3; ++c) {
            // Row and column go into the id prefix: row 1, column 2 gives prefixes that end in
            // "-cell-1-2" and "-p-1-2". The generator adds its own suffix after that.
            const QString place = QString::number(r) + u'-' + QString::number(c);
            TableCellNode::Fields fields;
            fields.id = generateId(tableId + QStringLiteral("-cell-") + place);
            fields.blocks = BlockVector({TextBlockNode::paragraph(generateId(tableId + QStringLiteral("-p-") + place))});
            cells.push_back(TableCellNode::create(std::move(fields)));
        }
        rows.push_back(TableRow(std::move(cells)));
    }
    TableModel table;
    table.rows = SharedList<TableRow>(std::move(rows));
    return TableBlockNode::create(tableId, std::move(table));
}

// id and icon pass through QLatin1String, so they have to be Latin-1 literals. Text in Chinese
// belongs in the QString parameters.
SlashMenuItem slashItem(const char *id, const QString &title, const QString &subtitle, const char *icon,
                        QStringList keywords,
                        std::function<void(ZorvRichTextController &, const SlashMenuContext &)> action) {
    SlashMenuItem item;
    item.id = QLatin1String(id);
    item.title = title;
    item.subtitle = subtitle;
    item.iconName = QLatin1String(icon);
    item.keywords = std::move(keywords);
    item.action = std::move(action);
    return item;
}

SlashMenuItem slashHeadingItem(const QString &subtitle, const char *id, QStringList keywords, int level,
                               const QString &title) {
    // The action runs long after this function has returned, so level is captured by value.
    return slashItem(id, title, subtitle, "title", std::move(keywords),
                     [level](ZorvRichTextController &controller, const SlashMenuContext &context) {
                         BlockAttributes attributes;
                         // The level is the one attribute set here; the rest keep their defaults,
                         // whatever the trigger block had.
                         attributes.level = level;
                         slashReplaceTriggerWithTextBlock(controller, context, BlockType::heading, attributes);
                     });
}

} // namespace

// Builds a new list on each call, in the order the items are pushed. The stored actions refer to
// no local of this function and get the controller and context when they run, so the items may
// outlive the call and be copied freely.
std::vector<SlashMenuItem> defaultSlashMenuItems() {
    std::vector<SlashMenuItem> items;
    // The level 1 item has the id "heading"; "h1" is just one of its keywords. Levels 2 to 6 use
    // "h2" to "h6" as ids, so a lookup by id has to treat the first level differently.
    items.push_back(slashHeadingItem(QStringLiteral("大号章节标题"), "heading",
                                     {QStringLiteral("h1"), QStringLiteral("title"), QStringLiteral("标题"),
                                      QStringLiteral("大标题"), QStringLiteral("一级标题")},
                                     1, QStringLiteral("标题")));
    items.push_back(slashHeadingItem(QStringLiteral("中号章节标题"), "h2",
                                     {QStringLiteral("h2"), QStringLiteral("subtitle"), QStringLiteral("副标题"),
                                      QStringLiteral("二级标题")},
                                     2, QStringLiteral("标题 2")));
    items.push_back(slashHeadingItem(QStringLiteral("小号章节标题"), "h3",
                                     {QStringLiteral("h3"), QStringLiteral("三级标题")}, 3, QStringLiteral("标题 3")));
    items.push_back(slashHeadingItem(QStringLiteral("次级章节标题"), "h4",
                                     {QStringLiteral("h4"), QStringLiteral("四级标题")}, 4, QStringLiteral("标题 4")));
    items.push_back(slashHeadingItem(QStringLiteral("细分章节标题"), "h5",
                                     {QStringLiteral("h5"), QStringLiteral("五级标题")}, 5, QStringLiteral("标题 5")));
    items.push_back(slashHeadingItem(QStringLiteral("最小章节标题"), "h6",
                                     {QStringLiteral("h6"), QStringLiteral("六级标题")}, 6, QStringLiteral("标题 6")));
    items.push_back(slashItem("list", QStringLiteral("无序列表"), QStringLiteral("项目符号列表"), "list",
                              {QStringLiteral("bullet"), QStringLiteral("unordered"), QStringLiteral("列表"),
                               QStringLiteral("无序列表"), QStringLiteral("项目符号")},
                              [](ZorvRichTextController &controller, const SlashMenuContext &context) {
                                  BlockAttributes attributes;
                                  // Both list items create BlockType::listItem; listType is what
                                  // separates them, "bullet" here and "task" for the to-do item.
                                  attributes.listType = QStringLiteral("bullet");
                                  slashReplaceTriggerWithTextBlock(controller, context, BlockType::listItem,
                                                                   attributes);
                              }));
    items.push_back(slashItem("todo", QStringLiteral("待办"), QStringLiteral("可勾选任务"), "check_box",
                              {QStringLiteral("task"), QStringLiteral("checkbox"), QStringLiteral("待办"),
                               QStringLiteral("任务"), QStringLiteral("复选框")},
                              [](ZorvRichTextController &controller, const SlashMenuContext &context) {
                                  BlockAttributes attributes;
                                  attributes.listType = QStringLiteral("task");
                                  // The attributes start fresh, so the task begins unchecked even
                                  // when the trigger block was a checked one.
                                  attributes.checked = false;
                                  slashReplaceTriggerWithTextBlock(controller, context, BlockType::listItem,
                                                                   attributes);
                              }));
    items.push_back(slashItem("quote", QStringLiteral("引用"), QStringLiteral("引用内容块"), "format_quote",
                              {QStringLiteral("blockquote"), QStringLiteral("引用"), QStringLiteral("引言")},
                              slashReplaceTriggerWithQuotedBlock));
    items.push_back(slashItem(
        "code", QStringLiteral("代码块"), QStringLiteral("预格式化代码"), "code",
        {QStringLiteral("pre"), QStringLiteral("代码"), QStringLiteral("代码块")},
        [](ZorvRichTextController &controller, const SlashMenuContext &context) {
            slashReplaceTriggerBlock(
                controller, context,
                [](const TextBlockNode &block, const InlineList &content) -> BlockPtr {
                    // A code block holds a plain string, so links, styles and other inline
                    // structure of the remaining content are reduced to their text. The block id
                    // stays the same.
                    return CodeBlockNode::create(block.id(), CodeBlockFields{inlinePlainText(content), QString()});
                },
                slashCodeCaret);
        }));
    items.push_back(slashItem(
        "mermaid", QStringLiteral("Mermaid 图"), QStringLiteral("流程图 / 甘特图 / 思维导图"), "account_tree",
        {QStringLiteral("diagram"), QStringLiteral("flowchart"), QStringLiteral("gantt"), QStringLiteral("mindmap"),
         QStringLiteral("图"), QStringLiteral("流程图"), QStringLiteral("甘特"), QStringLiteral("思维导图")},
        [](ZorvRichTextController &controller, const SlashMenuContext &context) {
            // Static storage lets both lambdas below use the string without a capture and keeps it
            // alive after the action returns.
            static const QString code = QStringLiteral("flowchart TD\n  A[开始] --> B[结束]");
            slashReplaceTriggerBlock(
                controller, context,
                [](const TextBlockNode &block, const InlineList &) -> BlockPtr {
                    // The remaining content is not used: the template becomes the whole text of
                    // the block, in place of whatever stood around the trigger.
                    return CodeBlockNode::create(block.id(), CodeBlockFields{code, QStringLiteral("mermaid")});
                },
                [](const BlockPtr &block, int blockIndex, int) {
                    // The offset handed in refers to the old text, so it is ignored and the caret
                    // goes to the end of the template.
                    return slashCodeCaret(block, blockIndex, int(code.size()));
                });
        }));
    items.push_back(slashItem(
        "table", QStringLiteral("表格"), QStringLiteral("3 × 3 表格"), "table_chart",
        {QStringLiteral("grid"), QStringLiteral("表格")},
        [](ZorvRichTextController &controller, const SlashMenuContext &context) {
            // Made up front because both builders below need the same id. The table uses it with
            // or without text before the trigger, whereas image and video take over the trigger
            // block's id when no text comes before.
            const QString tableId = context.generateId(QStringLiteral("table"));
            // The selection leads into the table's first cell instead of covering the object, so
            // typing can go on there. It finds the table by tableId, which is why its builder
            // ignores the block it is given.
            slashReplaceTriggerWithObjectBlock(
                controller, context,
                [&](const TextBlockNode &, bool) -> BlockPtr { return slashCreateTable(tableId, context.generateId); },
                [&](const BlockPtr &, int blockIndex) { return cellSelection(tableId, blockIndex, 0, 0, 0); });
        }));
    items.push_back(slashItem(
        "image", QStringLiteral("图片"), QStringLiteral("图片占位"), "image",
        {QStringLiteral("media"), QStringLiteral("picture"), QStringLiteral("图片"), QStringLiteral("图像")},
        [](ZorvRichTextController &controller, const SlashMenuContext &context) {
            slashReplaceTriggerWithObjectBlock(
                controller, context,
                [&](const TextBlockNode &block, bool textBefore) -> BlockPtr {
                    ImageBlockFields fields;
                    // The asset id and the block id are separate: this one is generated on each
                    // use, while slashObjectId may reuse the trigger block's id.
                    fields.assetId = context.generateId(QStringLiteral("image"));
                    return ImageBlockNode::create(slashObjectId(context, block, textBefore), std::move(fields));
                },
                slashObjectSelection);
        }));
    items.push_back(slashItem(
        "video", QStringLiteral("视频"), QStringLiteral("视频占位"), "video",
        {QStringLiteral("media"), QStringLiteral("movie"), QStringLiteral("play"), QStringLiteral("视频")},
        [](ZorvRichTextController &controller, const SlashMenuContext &context) {
            // Takes the same path as the image item, including the choice of block id and the
            // selection of the whole object, but also presets a title and a shape.
            slashReplaceTriggerWithObjectBlock(
                controller, context,
                [&](const TextBlockNode &block, bool textBefore) -> BlockPtr {
                    VideoBlockFields fields;
                    fields.assetId = context.generateId(QStringLiteral("video"));
                    fields.title = QStringLiteral("视频");
                    // Written with floating-point operands to get about 1.78; 16 / 9 in integers
                    // would give 1.
                    fields.aspectRatio = 16.0 / 9.0;
                    return VideoBlockNode::create(slashObjectId(context, block, textBefore), std::move(fields));
                },
                slashObjectSelection);
        }));
    return items;
}

} // namespace zorv::richtext
