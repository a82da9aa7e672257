#include "zorv_editor/editor/crdt/ys_tree.h"

#include "editor/crdt/ys_map_utils.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "crdt/structs/content.h"
#include "crdt/structs/item.h"
#include "crdt/utils/undo_manager.h"
#include "crdt/utils/y_doc.h"
#include "crdt/utils/y_event.h"

#include "zorvline_shared/log_util.h"

#include <algorithm>
#include <exception>

namespace zorv::editor {

QString toString(DeleteFlag flag) {
    switch (flag) {
    case DeleteFlag::ok:
        return QStringLiteral("DeleteFlag.ok");
    case DeleteFlag::skip:
        return QStringLiteral("DeleteFlag.skip");
    case DeleteFlag::clearBlock:
        return QStringLiteral("DeleteFlag.clearBlock");
    }
    return QString();
}

// YsBlock.

YsBlock::YsBlock(YsTree *tree, std::shared_ptr<crdt::YMap> map) : tree(tree), map(std::move(map)) {}

QString YsBlock::blockType() const { return ys::blockType(*map); }

bool YsBlock::isText() const { return ys::isTextType(blockType()); }

bool YsBlock::isTextYMap(const crdt::YMap &map) { return ys::isTextType(ys::type(map)); }

int YsBlock::getLength() const {
    const QString type = blockType();
    if (ys::isTextType(type))
        return ys::textLength(*map);
    if (type == QLatin1String("image") || type == QLatin1String("line"))
        return 1;
    if (type == QLatin1String("code"))
        return ys::codeLength(*map);
    return 0;
}

void YsBlock::buildBlock() {
    updateStamp = tree->updateCounter++;
    ZorvEditController *controller = tree->controller;
    const crdt::YValue typeValue = map->get(QStringLiteral("type"));
    const QString type = typeValue.isString() ? typeValue.toString() : QString();
    if (type == QLatin1String("text") || type == QLatin1String("quote") || type == QLatin1String("title")) {
        ZovTextElement element;
        element.type = type;
        applyYMapToElement(*map, element);
        if (type == QLatin1String("title")) {
            auto block = std::make_shared<TitleBlock>(controller, std::move(element));
            block->height = 50;
            view = block;
        } else {
            view = std::make_shared<TextBlock>(controller, std::move(element));
        }
        return;
    }
    if (type == QLatin1String("image") || type == QLatin1String("line") || type == QLatin1String("code") ||
        type == QLatin1String("table")) {
        view = createZorvBlock(controller, createZovElementFromYMap(*map));
        return;
    }
    // A block of no known kind shows as an empty paragraph.
    map->set(QStringLiteral("text"), crdt::YValue(std::make_shared<crdt::YText>()));
    view = std::make_shared<TextBlock>(controller, ZovTextElement());
}

void YsBlock::updateBlock() {
    updateStamp = tree->updateCounter++;
    if (!view)
        return;
    if (auto *text = dynamic_cast<TextBlock *>(view.get())) {
        applyYMapToElement(*map, text->textElement());
    } else if (auto *object = dynamic_cast<ObjectBlock *>(view.get())) {
        if (auto element = createZovElementFromYMap(*map))
            object->setElement(std::move(element));
    }
    view->needLayout = true;
}

// YsTree.

YsTree::YsTree(YsEditController *controller, std::shared_ptr<crdt::YDoc> doc) : doc(std::move(doc)), controller(controller) {}

YsTree::~YsTree() { detach(); }

void YsTree::detach() {
    if (blockArray) {
        blockArray->eventHandler = nullptr;
        blockArray->deepEventHandler = nullptr;
    }
    for (const auto &block : blocks) {
        block->map->deepEventHandler = nullptr;
        block->map->attachments.erase(this);
    }
    undoManager.reset();
}

void YsTree::init() {
    blockArray = doc->getArray(QStringLiteral("blocks"));
    if (blockArray->length == 0)
        blockArray->insert(0, {crdt::YValue(ys::createEmptyTextYMap())});
    undoManager = crdt::UndoManager::create(blockArray);
    isReady = true;
    buildBlocks();
    blockArray->eventHandler = [this](crdt::AbstractType &, const crdt::YEventArgs &) { buildBlocks(); };
    blockArray->deepEventHandler = [this](crdt::AbstractType &, const crdt::YDeepEventArgs &args) { recordCursor(args.events); };
}

void YsTree::transact(const std::function<void()> &function) {
    doc->transact([&](crdt::Transaction &) { function(); });
}

void YsTree::record() {
    if (undoManager)
        undoManager->stopCapturing();
}

std::shared_ptr<crdt::YMap> YsTree::blockMap(int index) const {
    if (!blockArray || index < 0 || index >= blockArray->length)
        return nullptr;
    return blockArray->get(index).as<crdt::YMap>();
}

int YsTree::blockCount() const { return blockArray ? int(blockArray->length) : 0; }

std::shared_ptr<YsBlock> YsTree::blockForMap(const std::shared_ptr<crdt::YMap> &map) {
    if (auto it = map->attachments.find(this); it != map->attachments.end()) {
        if (const auto *kept = std::any_cast<std::weak_ptr<YsBlock>>(&it->second))
            if (auto block = kept->lock())
                return block;
    }
    auto block = std::make_shared<YsBlock>(this, map);
    block->buildBlock();
    std::weak_ptr<YsBlock> weak = block;
    map->deepEventHandler = [this, weak](crdt::AbstractType &, const crdt::YDeepEventArgs &) {
        auto kept = weak.lock();
        if (!kept)
            return;
        kept->updateBlock();
        if (kept->view && kept->view->width > 0)
            controller->layoutCurrentBlock(*kept->view);
        controller->refreshCursorPosition();
        controller->updateWidgetState();
    };
    map->attachments[this] = weak;
    return block;
}

void YsTree::buildBlocks() {
    transact([this] {
        std::vector<std::shared_ptr<YsBlock>> list;
        list.reserve(std::size_t(std::max<std::int64_t>(blockArray->length, 0)));
        // Walks the array's items and keeps the blocks of unchanged runs by position, so
        // that inserting or deleting one block costs one new view, not a lookup per block.
        std::size_t j = 0;
        for (crdt::Item *item = blockArray->start; item; item = item->right) {
            if (item->deleted() || !item->countable() || item->content->kind != crdt::ContentKind::Type)
                continue;
            const auto &type = static_cast<crdt::ContentType *>(item->content.get())->type;
            auto *map = dynamic_cast<crdt::YMap *>(type.get());
            if (!map)
                continue;
            if (j < blocks.size() && blocks[j]->map.get() == map) {
                list.push_back(blocks[j++]);
                continue;
            }
            auto block = blockForMap(std::static_pointer_cast<crdt::YMap>(type));
            if (block->listIndex >= int(j) && block->listIndex < int(blocks.size()) && blocks[std::size_t(block->listIndex)] == block)
                j = std::size_t(block->listIndex) + 1;
            list.push_back(std::move(block));
        }
        blocks = std::move(list);
        BlockList views;
        views.reserve(blocks.size());
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            blocks[i]->listIndex = int(i);
            views.push_back(blocks[i]->view);
        }
        controller->setBlocks(std::move(views));
    });
    controller->addPostFrameCallback([this] { controller->relayoutVision(); });
}

void YsTree::replaceYsBlock(int index, int count, const crdt::YValueList &maps) {
    transact([&] {
        if (count > 0)
            blockArray->deleteRange(index, count);
        if (!maps.empty())
            blockArray->insert(index, maps);
    });
}

void YsTree::insertYsBlocks(int index, const crdt::YValueList &maps) {
    if (!maps.empty())
        blockArray->insert(index, maps);
}

void YsTree::deleteYsBlocks(int index) { blockArray->deleteRange(index, 1); }

void YsTree::updateImageSize(const ZorvBlock &imageView, double width, double height) {
    const int index = controller->blockManager.indexOfBlock(imageView.top);
    if (index < 0 || index >= int(blocks.size()))
        return;
    const auto &map = blocks[std::size_t(index)]->map;
    map->set(QStringLiteral("showWidth"), width);
    map->set(QStringLiteral("showHeight"), height);
}

namespace {

// Positions an event's change delta moves the recorded offset by.
void walkOffset(crdt::YEvent &event, int &offset) {
    for (const auto &op : event.changes().delta) {
        if (op.retain) {
            offset = int(*op.retain);
        } else if (op.insert) {
            if (op.insert->isString())
                offset += int(op.insert->toString().size());
            else if (const auto *list = op.insert->list())
                offset += int(list->size());
            else
                offset += 1;
        }
    }
}

} // namespace

void YsTree::recordCursor(const std::vector<std::shared_ptr<crdt::YEvent>> &events) {
    if (blocks.empty())
        return;
    int index = 0;
    for (int i = 1; i < int(blocks.size()); ++i)
        if (blocks[std::size_t(i)]->updateStamp > blocks[std::size_t(index)]->updateStamp)
            index = i;
    const auto &block = blocks[std::size_t(index)];
    const QString type = block->blockType();
    int offset = 0;
    if (ys::isTextType(type) || type == QLatin1String("code")) {
        for (const auto &event : events)
            walkOffset(*event, offset);
        undoCursor = YsCursor::create(*this, index, offset);
    } else if (type == QLatin1String("table")) {
        int row = 0;
        int column = 0;
        const auto rows = block->map->get(QStringLiteral("rows")).as<crdt::YArray>();
        for (const auto &event : events) {
            if (!rows)
                continue;
            const auto rowValues = rows->enumerateList();
            for (int r = 0; r < int(rowValues.size()); ++r) {
                const auto cells = rowValues[std::size_t(r)].as<crdt::YArray>();
                if (!cells)
                    continue;
                const auto cellValues = cells->enumerateList();
                for (int c = 0; c < int(cellValues.size()); ++c) {
                    const auto cell = cellValues[std::size_t(c)].as<crdt::YMap>();
                    if (!cell)
                        continue;
                    if (event->target == cell) {
                        row = r;
                        column = c;
                    } else if (event->target == cell->get(QStringLiteral("text")).type()) {
                        walkOffset(*event, offset);
                        row = r;
                        column = c;
                    }
                }
            }
        }
        undoCursor = YsCursor::createTableCursor(*this, index, row, column, offset);
    } else {
        undoCursor = YsCursor::create(*this, index, 0);
    }
}

void YsTree::undo() {
    if (!undoManager || !undoManager->canUndo())
        return;
    undoManager->undo();
    try {
        getEditCursorPosition(undoCursor);
        cursor = undoCursor;
        applyCursorToEditor();
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("[YsTree] undo caret: ") + QString::fromUtf8(e.what()));
    }
}

void YsTree::redo() {
    if (!undoManager || !undoManager->canRedo())
        return;
    undoManager->redo();
    try {
        getEditCursorPosition(undoCursor);
        cursor = undoCursor;
        applyCursorToEditor();
    } catch (...) {
    }
}

// Caret and selection, document to view.

std::optional<CursorPosition> YsTree::getEditCursorPosition(const std::optional<YsCursor> &c) const {
    if (!c)
        return std::nullopt;
    const auto index = c->getBlockIndex();
    if (!index)
        return std::nullopt;
    const BlockList &views = controller->blockManager.blocks;
    if (views.empty())
        return std::nullopt;
    if (*index >= int(views.size())) {
        // The caret's block was the last one and went: the end of the new last block.
        const auto &last = views.back();
        CursorPosition result = last->endCursorPosition();
        result.blockIndex = int(views.size()) - 1;
        return result;
    }
    const auto &view = views[std::size_t(std::max(*index, 0))];
    CursorPosition result = view->startCursorPosition();
    if (!view->isEmpty() && c->blockType != BlockType::table) {
        if (const auto offset = c->getTextOffset())
            result = view->getCursorPosition(TextPosition{*offset, TextAffinity::downstream});
    }
    result.blockIndex = std::max(*index, 0);
    return result;
}

void YsTree::applySelectionToEditor() {
    if (!isReady)
        return;
    if (!selection) {
        controller->selectState.clearSelect();
        return;
    }
    const auto s = getEditCursorPosition(selection->start);
    const auto e = getEditCursorPosition(selection->end);
    controller->selectState.setStart(s);
    controller->selectState.setEnd(e);
}

void YsTree::applyCursorToEditor() {
    if (!isReady)
        return;
    if (!cursor) {
        controller->cursorState.setCursorPosition(std::nullopt);
        return;
    }
    const auto p = getEditCursorPosition(cursor);
    if (!p)
        return;
    controller->ZorvEditController::updateCursor(*p, true, false);
    controller->addPostFrameCallback([c = controller] {
        if (c->viewContext.host)
            c->requestFocus();
    });
}

SelectIndex YsTree::getSelectBlockIndex() const {
    SelectIndex result;
    if (!selection) {
        const auto index = cursor ? cursor->getBlockIndex() : std::nullopt;
        result.startIndex = result.endIndex = index.value_or(-1);
        return result;
    }
    const auto start = selection->start ? selection->start->getBlockIndex() : std::nullopt;
    result.startIndex = start.value_or(-1);
    const auto end = selection->end ? selection->end->getBlockIndex() : std::nullopt;
    result.endIndex = end.value_or(result.startIndex);
    return result;
}

bool YsTree::isBlockEmpty(int index) const {
    const auto map = blockMap(index);
    return map && ys::isTextType(ys::blockType(*map)) && ys::textLength(*map) == 0;
}

} // namespace zorv::editor
