#include "zorv_editor/editor/crdt/ys_tree.h"

#include "editor/crdt/ys_map_utils.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/editor/block/table_block.h"
#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/crdt/ys_table.h"
#include "zorv_editor/editor/edit_theme.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "crdt/structs/content.h"
#include "crdt/structs/item.h"
#include "crdt/utils/transaction.h"
#include "crdt/utils/undo_manager.h"
#include "crdt/utils/y_doc.h"
#include "crdt/utils/y_event.h"

#include "zorvline_shared/log_util.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <exception>
#include <stdexcept>
#include <typeinfo>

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

int YsBlock::length() const {
    if (blockType() != QLatin1String("table"))
        return getLength();
    const auto rows = map->get(QStringLiteral("rows")).as<crdt::YArray>();
    int sum = 0;
    for (std::int64_t r = 0; rows && r < rows->length; ++r) {
        const auto row = rows->get(r).as<crdt::YArray>();
        for (std::int64_t c = 0; row && c < row->length; ++c) {
            const auto cell = row->get(c).as<crdt::YMap>();
            const QString type = cell ? ys::blockType(*cell) : QString();
            sum += (ys::isTextType(type) ? ys::textLength(*cell) : type == QLatin1String("image") ? 1 : 0) + 1;
        }
    }
    return std::max(0, sum - 1);
}

int YsBlock::textLevel() const {
    const QString type = blockType();
    if (type == QLatin1String("title"))
        return ys::intValue(*map, QStringLiteral("level")).value_or(0);
    return ys::isTextType(type) ? 0 : -1;
}

QString YsBlock::plainText() const {
    const auto text = ys::text(*map);
    return text ? text->toString() : QString();
}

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
    tree->stamped(*this);
}

namespace {

YsBlock::Kind kindOf(const crdt::YMap &map) {
    QString type;
    if (map.doc) {
        const crdt::YValue *value = ys::peekValue(map, QLatin1String("type"));
        type = value && value->isString() ? value->toString() : QString();
    } else {
        type = ys::type(map);
    }
    using Kind = YsBlock::Kind;
    static const std::pair<QLatin1String, Kind> kinds[] = {
        {QLatin1String("text"), Kind::text},   {QLatin1String("quote"), Kind::quote}, {QLatin1String("title"), Kind::title},
        {QLatin1String("image"), Kind::image}, {QLatin1String("line"), Kind::line},   {QLatin1String("code"), Kind::code},
        {QLatin1String("table"), Kind::table}};
    for (const auto &[name, kind] : kinds)
        if (type == name)
            return kind;
    return Kind::other;
}

} // namespace

std::shared_ptr<ZorvBlock> YsBlock::buildView() {
    if (view)
        return view;
    try {
        return makeView();
    } catch (const std::exception &e) {
        // A view read while painting or moving the caret: the block shows as an empty paragraph.
        LogUtil::print(QStringLiteral("[YsTree] block view not built: ") + QString::fromUtf8(e.what()));
        view = std::make_shared<TextBlock>(tree->controller, ZovTextElement());
        return view;
    }
}

namespace {

bool isTextKind(const QString &type) {
    return type == QLatin1String("text") || type == QLatin1String("quote") || type == QLatin1String("title");
}

bool isOtherKnownKind(const QString &type) {
    return type == QLatin1String("image") || type == QLatin1String("line") || type == QLatin1String("code") ||
           type == QLatin1String("table");
}

QString typeOf(const crdt::YMap &map) {
    const crdt::YValue typeValue = map.get(QStringLiteral("type"));
    return typeValue.isString() ? typeValue.toString() : QString();
}

ZovTextElement textElementOf(const crdt::YMap &map, const QString &type) {
    ZovTextElement element;
    element.type = type;
    applyYMapToElement(map, element);
    return element;
}

// A block of no known kind reads as a paragraph of what a paragraph keeps of its map (its
// kind's name, attributes and text, once it has one); one whose map cannot be read so as an
// empty paragraph.
ZovTextElement unknownKindElement(const crdt::YMap &map) {
    ZovTextElement element;
    try {
        applyYMapToElement(map, element);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("[YsTree] block of no known kind not read: ") + QString::fromUtf8(e.what()));
        element = ZovTextElement();
    }
    element.calcLength();
    return element;
}

} // namespace

std::unique_ptr<ZovElement> YsBlock::readElement() const {
    if (view)
        return view->element().clone();
    try {
        const QString type = typeOf(*map);
        if (isTextKind(type)) {
            auto element = std::make_unique<ZovTextElement>(textElementOf(*map, type));
            // As the text view keeps it (offsets counted, empty runs gone).
            element->calcLength();
            return element;
        }
        if (isOtherKnownKind(type))
            return createZovElementFromYMap(*map);
        // As its view shows it.
        return std::make_unique<ZovTextElement>(unknownKindElement(*map));
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("[YsTree] block not read: ") + QString::fromUtf8(e.what()));
    }
    return std::make_unique<ZovTextElement>();
}

std::shared_ptr<ZorvBlock> YsBlock::makeView(bool giveText) {
    if (view)
        return view;
    tree->observe(*this);
    ZorvEditController *controller = tree->controller;
    const QString type = typeOf(*map);
    if (isTextKind(type)) {
        ZovTextElement element = textElementOf(*map, type);
        if (type == QLatin1String("title"))
            view = std::make_shared<TitleBlock>(controller, std::move(element));
        else
            view = std::make_shared<TextBlock>(controller, std::move(element));
    } else if (isOtherKnownKind(type)) {
        view = createZorvBlock(controller, createZovElementFromYMap(*map));
    } else {
        // A block of no known kind shows as a paragraph, with an empty text to type into when
        // it has none.
        view = std::make_shared<TextBlock>(controller, unknownKindElement(*map));
        const auto giveEmptyText = [](YsBlock &block) {
            if (!ys::isTextType(ys::type(*block.map)) && !ys::text(*block.map))
                block.map->set(QStringLiteral("text"), crdt::YValue(std::make_shared<crdt::YText>()));
        };
        if (giveText) {
            giveEmptyText(*this);
        } else {
            std::weak_ptr<YsBlock> weak = weak_from_this();
            controller->addPostFrameCallback([weak, giveEmptyText] {
                if (const auto block = weak.lock())
                    giveEmptyText(*block);
            });
        }
    }
    return view;
}

namespace {

// Lines of `count` characters of about `advance` pixels each in `width` (at least one).
double estimatedLines(int count, double advance, double width) {
    if (!(width > 0) || count <= 0)
        return 1;
    return std::max(1.0, std::ceil(count * advance / width));
}

} // namespace

// The views' own metrics, without shaping any text: a line of body text is 1.5 font sizes high,
// a heading's 1.2 of its larger size; characters are taken as 0.8 font sizes wide (a mix of
// CJK at 1 and Latin at about 0.55).
double YsBlock::estimateHeight(double width) const { return estimateHeight(tree->controller->viewContext.theme, *map, kind_, width); }

double YsBlock::estimateHeight(const EditTheme &theme, const crdt::YMap &map, Kind &kind, double width) {
    const double base = theme.textStyle.fontSize.value_or(theme.fontSize);
    if (kind == Kind::unread)
        kind = kindOf(map);
    auto number = [&map](const char *key) {
        const crdt::YValue *v = map.doc ? ys::peekValue(map, QLatin1String(key)) : nullptr;
        if (!v)
            return 0.0;
        if (v->kind() == crdt::YValue::Kind::Int)
            return double(v->toInt());
        return v->kind() == crdt::YValue::Kind::Double ? v->toDouble() : 0.0;
    };
    auto typeLength = [&map](const char *key) {
        const crdt::AbstractType *type = map.doc ? ys::peekType(map, QLatin1String(key)) : nullptr;
        return type ? type->length : 0;
    };
    switch (kind) {
    case Kind::unread:
    case Kind::text:
    case Kind::quote:
    case Kind::title:
    case Kind::other: {
        static const double factors[] = {1.0, 2.0, 1.8, 1.6, 1.4, 1.2, 1.1};
        const int level = kind == Kind::title ? std::clamp(int(number("level")), 0, 6) : 0;
        const double size = base * factors[level];
        const bool quote = kind == Kind::quote;
        const double room = width - number("indent") * 32 - (quote ? 22 : 0) - 30;
        const double lines = estimatedLines(int(typeLength("text")), size * 0.8, room);
        return lines * size * (level > 0 ? 1.2 : 1.5) + (quote ? 20 : 0);
    }
    case Kind::line:
        return 10;
    case Kind::code: {
        // Lines are not counted (that would read the whole text): the characters spread over
        // lines of about 30.
        const double count = double(typeLength("code"));
        const double lines = std::max(1.0, std::ceil(count / 30));
        return lines * base * 1.2 + 40;
    }
    case Kind::image: {
        const double w = number("width");
        const double h = number("height");
        if (!(w > 0) || !(h > 0))
            return std::max(0.0, std::min(100.0, width - 8)) + 8;
        const double shown = number("showHeight");
        const double wanted = shown > 0 ? shown : h;
        const double fit = std::max(0.0, (width - 8) * h / w);
        return std::min(wanted, fit) + 8;
    }
    case Kind::table:
        return double(typeLength("rows")) * std::max(30.0, base * 1.5 + 16) + 32;
    }
    return base * 1.5;
}

namespace {

// The cell (row, column) of a table block's map that every change lies in, when there is one.
std::optional<std::pair<int, int>> ysTreeChangedCell(const crdt::YMap &map, const std::vector<std::shared_ptr<crdt::YEvent>> &events) {
    std::optional<std::pair<int, int>> cell;
    for (const auto &event : events) {
        if (!event || !event->target)
            return std::nullopt;
        const std::vector<crdt::PathStep> path = crdt::YEvent::getPathTo(&map, event->target.get());
        if (path.size() < 3)
            return std::nullopt;
        const auto *key = std::get_if<QString>(&path[0]);
        const auto *row = std::get_if<std::int64_t>(&path[1]);
        const auto *col = std::get_if<std::int64_t>(&path[2]);
        if (!key || *key != u"rows" || !row || !col)
            return std::nullopt;
        const std::pair<int, int> at{int(*row), int(*col)};
        if (cell && *cell != at)
            return std::nullopt;
        cell = at;
    }
    return cell;
}

} // namespace

void YsBlock::updateBlock(const std::vector<std::shared_ptr<crdt::YEvent>> &events) {
    if (auto *table = dynamic_cast<TableBlock *>(view.get())) {
        if (const auto cell = ysTreeChangedCell(*map, events)) {
            const auto cellMap = YsTable(*tree, map, -1).getCellMap(cell->first, cell->second);
            std::unique_ptr<ZovElement> element = cellMap ? createZovElementFromYMap(*cellMap) : nullptr;
            if (element && table->replaceCell(cell->first, cell->second, std::move(element))) {
                updateStamp = tree->updateCounter++;
                tree->stamped(*this);
                return;
            }
        }
    }
    updateBlock();
}

void YsBlock::updateBlock() {
    updateStamp = tree->updateCounter++;
    tree->stamped(*this);
    if (!view)
        return;
    if (auto *text = dynamic_cast<TextBlock *>(view.get())) {
        applyYMapToElement(*map, text->textElement());
    } else if (auto element = createZovElementFromYMap(*map)) {
        view->updateElement(element);
    }
    view->needLayout = true;
}

// YsBlockList.

const std::shared_ptr<YsBlock> &YsBlockList::operator[](std::size_t index) const {
    walkTo(index);
    std::shared_ptr<YsBlock> &block = made_[index];
    if (!block)
        block = tree_->makeListed(index);
    return block;
}

const std::shared_ptr<YsBlock> &YsBlockList::at(std::size_t index) const {
    if (index >= items_.size())
        throw std::out_of_range("YsBlockList::at");
    return (*this)[index];
}

int YsBlockList::stampAt(std::size_t index) const {
    walkTo(index);
    return made_[index] ? made_[index]->updateStamp : stamps_[index];
}

void YsBlockList::reserve(std::size_t count) {
    items_.reserve(count);
    ids_.reserve(count);
    stamps_.reserve(count);
    made_.reserve(count);
}

void YsBlockList::clear() {
    items_.clear();
    ids_.clear();
    stamps_.clear();
    made_.clear();
    pending_ = 0;
    walkNext_ = nullptr;
}

void YsBlockList::listLater(const crdt::Item *next, std::size_t count, int stamp) {
    // Room for every entry now, so that listing one never moves the others.
    reserve(items_.size() + count);
    walkNext_ = next;
    pending_ = count;
    stampNext_ = stamp;
}

void YsBlockList::walkOn(std::size_t index) const {
    while (pending_ > 0 && items_.size() <= index) {
        const crdt::Item *item = walkNext_;
        while (item && !tree_->listable(*item))
            item = item->right;
        const std::size_t at = items_.size();
        --pending_;
        std::shared_ptr<YsBlock> own;
        if (item) {
            walkNext_ = item->right;
            items_.push_back(item);
            ids_.push_back(item->id);
        } else {
            // Fewer blocks than the array's length counts (it holds values that are not
            // blocks): the rest show as empty paragraphs until a change lists the note again.
            walkNext_ = nullptr;
            own = std::make_shared<YsBlock>(tree_, std::make_shared<crdt::YMap>());
            own->updateStamp = stampNext_;
            items_.push_back(nullptr);
            ids_.emplace_back();
        }
        stamps_.push_back(stampNext_++);
        made_.push_back(own);
        tree_->listedLate(at, item, std::move(own));
    }
    if (pending_ == 0)
        tree_->listedAllLate();
}

void YsBlockList::take(YsBlockList &from, std::size_t index) {
    items_.push_back(from.items_[index]);
    ids_.push_back(from.ids_[index]);
    stamps_.push_back(from.stamps_[index]);
    made_.push_back(std::move(from.made_[index]));
}

void YsBlockList::add(const crdt::Item *item, int stamp, std::shared_ptr<YsBlock> block) {
    items_.push_back(item);
    ids_.push_back(item->id);
    stamps_.push_back(stamp);
    made_.push_back(std::move(block));
}

// YsTree.

YsTree::YsTree(YsEditController *controller, std::shared_ptr<crdt::YDoc> doc) : doc(std::move(doc)), controller(controller) {}

YsTree::~YsTree() { detach(); }

void YsTree::detach() {
    if (blockArray) {
        blockArray->eventHandler = nullptr;
        blockArray->deepEventHandler = nullptr;
    }
    for (const auto &block : blocks.made_)
        if (block && block->map->attachments.erase(this))
            block->map->deepEventHandler = nullptr;
    lastStampedItem_ = nullptr;
    if (controller)
        controller->blockManager.setSourceMaker(nullptr);
    if (doc)
        doc->removeHandlers(this);
    undoManager.reset();
}

void YsTree::init() {
    blockArray = doc->getArray(QStringLiteral("blocks"));
    if (blockArray->length == 0)
        blockArray->insert(0, {crdt::YValue(ys::createEmptyTextYMap())});
    // Nobody undoes in a read-only editor: its changes (a viewer's new text) keep no undo
    // steps and no caret for them.
    if (controller->editable)
        attachUndo();
    isReady = true;
    controller->blockManager.setSourceMaker(this);
    buildBlocks(true);
    // What is not listed yet is listed, as it was before, when a transaction changed "blocks"
    // (before its observers, and before a deleted item can go).
    if (blocks.listedCount() < blocks.size())
        doc->onBeforeObserverCalls(this, [this](crdt::Transaction &transaction) {
            if (blocks.listedCount() == blocks.size() || !transaction.changed.contains(blockArray.get()))
                return;
            observedTransaction_ = &transaction;
            try {
                blocks.walkAll();
            } catch (...) {
                observedTransaction_ = nullptr;
                throw;
            }
            observedTransaction_ = nullptr;
        });
    blockArray->eventHandler = [this](crdt::AbstractType &, const crdt::YEventArgs &args) { onBlocksChanged(args.event.get()); };
}

void YsTree::attachUndo() {
    undoManager = crdt::UndoManager::create(blockArray);
    blockArray->deepEventHandler = [this](crdt::AbstractType &, const crdt::YDeepEventArgs &args) { recordCursor(args.events); };
}

bool YsTree::listable(const crdt::Item &item) const {
    if (!item.countable() || item.contentKind() != crdt::ContentKind::Type)
        return false;
    // While a transaction that changed "blocks" has not reached its observers the list is
    // the one before it: what it made is left out and what it deleted kept.
    const crdt::Transaction *changing = observedTransaction_;
    const bool sorted = changing != nullptr;
    if (!changing && doc->currentTransaction && doc->currentTransaction->changed.contains(blockArray.get()))
        changing = doc->currentTransaction;
    if (!changing)
        return !item.deleted();
    if (item.id.clock >= changing->beforeState.value(item.id.client, 0))
        return false;
    if (!item.deleted())
        return true;
    if (sorted)
        return changing->deleteSet.isDeleted(item.id);
    const auto *deleted = changing->deleteSet.clients.find(item.id.client);
    return deleted && std::any_of(deleted->begin(), deleted->end(), [&item](const crdt::DeleteItem &run) {
               return item.id.clock >= run.clock && item.id.clock < run.clock + run.length;
           });
}

void YsTree::listedLate(std::size_t index, const crdt::Item *item, std::shared_ptr<YsBlock> own) {
    // An entry without an item: the next change lists the note by a walk.
    if (own)
        relistOnChange_ = true;
    if (controller->blockManager.revision() == viewsRevision_)
        controller->blockManager.listed(index, item, std::move(own));
}

void YsTree::listedAllLate() {
    if (controller->blockManager.revision() == viewsRevision_)
        controller->blockManager.listedAll();
    doc->removeHandlers(this);
}

void YsTree::stamped(const YsBlock &block) {
    lastStampedItem_ = block.map->item;
    lastStampedId_ = lastStampedItem_ ? lastStampedItem_->id : crdt::ID();
}

std::shared_ptr<crdt::YMap> YsTree::listedMap(std::size_t index) const {
    const crdt::Item *item = blocks.items_[index];
    const crdt::AbstractStruct *stored = nullptr;
    try {
        stored = doc->store.getItem(blocks.ids_[index]);
    } catch (const std::exception &) {
        return nullptr;
    }
    if (stored != item || stored->isGC() || item->deleted() || item->parent != blockArray.get() ||
        item->contentKind() != crdt::ContentKind::Type)
        return nullptr;
    const auto &type = static_cast<const crdt::ContentType *>(item->content.get())->type;
    // Block maps are YMaps themselves: the exact type is checked first, without a cast
    // walking the class tree.
    if (type && typeid(*type) == typeid(crdt::YMap))
        return std::static_pointer_cast<crdt::YMap>(type);
    return std::dynamic_pointer_cast<crdt::YMap>(type);
}

std::shared_ptr<YsBlock> YsTree::makeListed(std::size_t index) {
    std::shared_ptr<crdt::YMap> map = listedMap(index);
    std::shared_ptr<YsBlock> block;
    if (map) {
        block = blockForMap(std::move(map), false);
    } else {
        // An entry the list kept of an array it could not follow (a failed change), or a
        // shared type that is not a map: it shows as an empty paragraph of its own, and the
        // next change lists every block again.
        LogUtil::print(QStringLiteral("[YsTree] listed block %1 is not a block map of the document").arg(index));
        block = std::make_shared<YsBlock>(this, std::make_shared<crdt::YMap>());
        viewsRevision_ = 0;
    }
    block->updateStamp = blocks.stamps_[index];
    return block;
}

std::optional<std::size_t> YsTree::listedIndex(std::size_t index, const void *key) const {
    if (index < blocks.size() && blocks.items_[index] == key)
        return index;
    const auto found = std::find(blocks.items_.begin(), blocks.items_.end(), key);
    if (found == blocks.items_.end())
        return std::nullopt;
    return std::size_t(found - blocks.items_.begin());
}

std::shared_ptr<BlockSource> YsTree::sourceFor(std::size_t index, const void *key) {
    const auto at = listedIndex(index, key);
    if (!at)
        return nullptr;
    return blocks[*at];
}

double YsTree::estimateHeight(std::size_t index, const void *key, double width) {
    const auto at = listedIndex(index, key);
    if (!at)
        return 10;
    if (const auto &made = blocks.made_[*at])
        return made->estimateHeight(width);
    const std::shared_ptr<crdt::YMap> map = listedMap(*at);
    if (!map)
        return 10;
    YsBlock::Kind kind = YsBlock::Kind::unread;
    return YsBlock::estimateHeight(controller->viewContext.theme, *map, kind, width);
}

void YsTree::onBlocksChanged(crdt::YEvent *event) {
    if (!event || !applyBlockChanges(*event))
        buildBlocks();
}

bool YsTree::applyBlockChanges(crdt::YEvent &event) {
    // The list must be the one of the transaction's start: not built during it, and the
    // block manager showing it.
    blocks.walkAll();
    if (event.transaction == lastBuildTransaction_.lock() || viewsRevision_ == 0 || relistOnChange_ ||
        controller->blockManager.revision() != viewsRevision_ || std::size_t(controller->blockManager.count()) != blocks.size())
        return false;
    const auto &delta = event.changes().delta;
    std::int64_t inserted = 0;
    std::int64_t deleted = 0;
    std::vector<std::shared_ptr<crdt::YMap>> maps;
    for (const auto &op : delta) {
        if (op.insert) {
            const auto *values = op.insert->list();
            if (!values)
                return false;
            for (const auto &value : *values) {
                auto map = value.as<crdt::YMap>();
                // A value that is not a block map, or one listed already: the walk sorts it out.
                if (!map || !map->item || map->attachments.count(this))
                    return false;
                maps.push_back(std::move(map));
            }
            inserted += std::int64_t(values->size());
        } else if (op.deleteCount) {
            deleted += *op.deleteCount;
        }
    }
    const std::size_t oldCount = blocks.size();
    if (std::int64_t(oldCount) != blockArray->length - inserted + deleted || std::int64_t(oldCount) < deleted)
        return false;
    // New blocks first, so that a failing build leaves the list as it was.
    std::vector<std::shared_ptr<YsBlock>> made;
    made.reserve(maps.size());
    try {
        transact([&] {
            // The views a change brings in are built now, so that one that cannot be built
            // fails the change.
            for (const auto &map : maps) {
                made.push_back(blockForMap(map));
                made.back()->makeView(true);
            }
        });
    } catch (...) {
        // The list no longer matches the array: the next change builds it by a walk.
        viewsRevision_ = 0;
        throw;
    }
    YsBlockList list(this);
    const std::size_t newCount = oldCount + std::size_t(inserted) - std::size_t(deleted);
    list.reserve(newCount);
    std::size_t old = 0;
    std::size_t next = 0;
    std::size_t first = std::size_t(-1);
    auto keep = [&](std::size_t count) {
        for (std::size_t end = std::min(old + count, oldCount); old < end; ++old)
            list.take(blocks, old);
    };
    for (const auto &op : delta) {
        if (op.retain) {
            keep(std::size_t(*op.retain));
            continue;
        }
        first = std::min(first, list.size());
        if (op.insert) {
            for (std::size_t i = 0; i < op.insert->list()->size(); ++i, ++next) {
                const int stamp = made[next]->updateStamp;
                list.add(maps[next]->item, stamp, std::move(made[next]));
            }
        } else if (op.deleteCount) {
            old += std::size_t(*op.deleteCount);
        }
    }
    const std::size_t keptAtEnd = oldCount - std::min(old, oldCount);
    keep(oldCount - old);
    blocks = std::move(list);
    // A change that left the list as it was (a block added and removed again) shows nothing new.
    if (first == std::size_t(-1))
        return true;
    updateViews(oldCount, first, keptAtEnd);
    controller->addPostFrameCallback([this] { controller->relayoutVision(); });
    return true;
}

void YsTree::updateViews(std::size_t oldCount, std::size_t first, std::size_t keptAtEnd) {
    BlockManager &manager = controller->blockManager;
    const std::size_t newCount = blocks.size();
    // A block not made yet is listed by its item; the manager asks for it when it reads it.
    auto slotOf = [this](std::size_t i) {
        BlockSlots::Slot slot;
        slot.key = blocks.items_[i];
        if (const auto &block = blocks.made_[i]) {
            slot.view = block->view;
            slot.source = block;
        }
        return slot;
    };
    if (viewsRevision_ != 0 && manager.revision() == viewsRevision_ && std::size_t(manager.count()) == oldCount) {
        std::vector<BlockSlots::Slot> slots;
        slots.reserve(newCount - first - keptAtEnd);
        for (std::size_t i = first; i < newCount - keptAtEnd; ++i)
            slots.push_back(slotOf(i));
        manager.replaceSlots(int(first), int(oldCount - first - keptAtEnd), std::move(slots));
    } else {
        // Entries not listed yet come to the column as they are.
        const std::size_t listed = blocks.listedCount();
        std::vector<BlockSlots::Slot> slots(newCount);
        for (std::size_t i = 0; i < listed; ++i)
            slots[i] = slotOf(i);
        if (listed < newCount)
            manager.setSlots(std::move(slots), listed);
        else
            manager.setSlots(std::move(slots));
    }
    viewsRevision_ = manager.revision();
}

void YsTree::transact(const std::function<void()> &function) {
    doc->transact([&](crdt::Transaction &) { function(); });
    // Carets and selections placed while the transaction ran are placed again on the views the
    // transaction's observers brought up to date.
    if (!doc->currentTransaction && (selectionApplyPending_ || cursorApplyPending_)) {
        const bool selection = selectionApplyPending_;
        const bool caret = cursorApplyPending_;
        selectionApplyPending_ = cursorApplyPending_ = false;
        if (selection)
            applySelectionToEditor();
        if (caret)
            applyCursorToEditor();
    }
}

void YsTree::record() {
    // An editor made editable after it was opened read-only undoes from its first edit on.
    if (!undoManager && isReady && controller->editable)
        attachUndo();
    if (undoManager)
        undoManager->stopCapturing();
}

std::shared_ptr<crdt::YMap> YsTree::blockMap(int index) const {
    if (!blockArray || index < 0 || index >= blockArray->length)
        return nullptr;
    return blockArray->get(index).as<crdt::YMap>();
}

int YsTree::blockCount() const { return blockArray ? int(blockArray->length) : 0; }

std::shared_ptr<YsBlock> YsTree::blockForMap(std::shared_ptr<crdt::YMap> map, bool stamp) {
    if (observedAny_) {
        if (auto it = map->attachments.find(this); it != map->attachments.end()) {
            if (const auto *kept = std::any_cast<std::weak_ptr<YsBlock>>(&it->second))
                if (auto block = kept->lock())
                    return block;
        }
    }
    auto block = std::make_shared<YsBlock>(this, std::move(map));
    if (stamp)
        block->buildBlock();
    return block;
}

void YsTree::observe(YsBlock &block) {
    const std::shared_ptr<crdt::YMap> &map = block.map;
    std::weak_ptr<YsBlock> weak = block.weak_from_this();
    map->deepEventHandler = [this, weak](crdt::AbstractType &, const crdt::YDeepEventArgs &args) {
        auto kept = weak.lock();
        if (!kept)
            return;
        kept->updateBlock(args.events);
        if (kept->view && kept->view->width > 0)
            controller->layoutCurrentBlock(*kept->view);
        controller->refreshCursorPosition();
        controller->updateWidgetState();
    };
    map->attachments[this] = weak;
    observedAny_ = true;
}

void YsTree::buildBlocks(bool later) {
    doc->transact([this, later](crdt::Transaction &transaction) {
        lastBuildTransaction_ = transaction.shared_from_this();
        blocks.walkAll();
        const std::size_t oldCount = blocks.size();
        const std::size_t expected = std::size_t(std::max<std::int64_t>(blockArray->length, 0));
        if (later && oldCount == 0) {
            // Opening: nothing is read yet; the first frame lists what it shows.
            blocks.listLater(blockArray->start, expected, updateCounter);
            updateCounter += int(expected);
            lastStampedItem_ = nullptr;
            updateViews(0, 0, 0);
            return;
        }
        relistOnChange_ = false;
        YsBlockList list(this);
        list.reserve(expected);
        // Walks the array's items, reading no block map (a block is made when first read).
        // The lists keep the order of the items they share, so an item of the last build is
        // at the next unused place of it or further on (the ones between went): unchanged
        // runs cost one look at their items, and inserting or deleting one block one entry.
        std::size_t j = 0;
        std::size_t keptInPlace = 0;
        // Where each listed block came from, to put the old list back when a build fails.
        constexpr std::size_t kNew = std::size_t(-1);
        std::vector<std::size_t> from;
        from.reserve(expected);
        std::unordered_map<const crdt::Item *, std::size_t> oldIndex;
        bool oldIndexMade = false;
        try {
            for (const crdt::Item *item = blockArray->start; item; item = item->right) {
                if (item->deleted() || !item->countable() || item->contentKind() != crdt::ContentKind::Type)
                    continue;
                if (j < oldCount && blocks.items_[j] == item && blocks.ids_[j] == item->id) {
                    if (keptInPlace == list.size())
                        ++keptInPlace;
                    from.push_back(j);
                    list.take(blocks, j++);
                    continue;
                }
                std::size_t old = kNew;
                // Items of the last build further on (the ones between went), found
                // through an index made at the first such item.
                if (j < oldCount) {
                    if (!oldIndexMade) {
                        oldIndexMade = true;
                        for (std::size_t k = j; k < oldCount; ++k)
                            oldIndex.emplace(blocks.items_[k], k);
                    }
                    if (const auto found = oldIndex.find(item);
                        found != oldIndex.end() && found->second >= j && blocks.ids_[found->second] == item->id) {
                        old = found->second;
                        j = old + 1;
                    }
                }
                if (old == kNew) {
                    lastStampedItem_ = item;
                    lastStampedId_ = item->id;
                    list.add(item, updateCounter++, nullptr);
                } else {
                    list.take(blocks, old);
                }
                from.push_back(old);
            }
        } catch (...) {
            for (std::size_t i = 0; i < list.size(); ++i)
                if (from[i] != kNew)
                    blocks.made_[from[i]] = std::move(list.made_[i]);
            viewsRevision_ = 0;
            throw;
        }
        // The block views change only between the unchanged start and the unchanged end.
        const std::size_t newCount = list.size();
        const std::size_t limit = std::min(oldCount, newCount) - keptInPlace;
        std::size_t keptAtEnd = 0;
        while (keptAtEnd < limit && blocks.items_[oldCount - 1 - keptAtEnd] == list.items_[newCount - 1 - keptAtEnd] &&
               blocks.ids_[oldCount - 1 - keptAtEnd] == list.ids_[newCount - 1 - keptAtEnd])
            ++keptAtEnd;
        blocks = std::move(list);
        updateViews(oldCount, keptInPlace, keptAtEnd);
    });
    controller->relayoutVisionAfterFrame();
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
    blocks.walkAll();
    if (blocks.empty())
        return;
    // The block with the greatest stamp: the one stamped last, when it is still listed.
    int index = -1;
    if (lastStampedItem_) {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (blocks.itemAt(i) == lastStampedItem_ && blocks.idAt(i) == lastStampedId_) {
                if (blocks.stampAt(i) == updateCounter - 1)
                    index = int(i);
                break;
            }
        }
    }
    if (index < 0) {
        index = 0;
        for (int i = 1; i < int(blocks.size()); ++i)
            if (blocks.stampAt(std::size_t(i)) > blocks.stampAt(std::size_t(index)))
                index = i;
    }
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
        // The cell of each event from its path ("rows", row, column[, "text"]), not a walk
        // over every cell of the table.
        for (const auto &event : events) {
            if (!event || !event->target)
                continue;
            const std::vector<crdt::PathStep> path = crdt::YEvent::getPathTo(block->map.get(), event->target.get());
            if (path.size() < 3 || path.size() > 4)
                continue;
            const auto *key = std::get_if<QString>(&path[0]);
            const auto *r = std::get_if<std::int64_t>(&path[1]);
            const auto *c = std::get_if<std::int64_t>(&path[2]);
            if (!key || *key != u"rows" || !r || !c)
                continue;
            if (path.size() == 4) {
                const auto *field = std::get_if<QString>(&path[3]);
                if (!field || *field != u"text")
                    continue;
                walkOffset(*event, offset);
            }
            row = int(*r);
            column = int(*c);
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
    const BlockSlots &views = controller->blockManager.blocks;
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
    if (const auto *table = dynamic_cast<const TableBlock *>(view.get()); table && c->blockType == BlockType::table) {
        // A cell place becomes the table's flat offset; an empty table gives its start. Inside a
        // transaction the cells may not have taken its changes yet: the caret is placed again
        // once it ends (transact).
        if (const TableBaseCell *cell = table->cellAt(c->getTableRowIndex().value_or(0), c->getTableColIndex().value_or(0))) {
            const int inCell = std::clamp(c->getTextOffset().value_or(0), 0, cell->block().length());
            result = view->getCursorPosition(TextPosition{cell->offset + inCell, TextAffinity::downstream});
        }
    } else if (!view->isEmpty() && c->blockType != BlockType::table) {
        if (const auto offset = c->getTextOffset())
            result = view->getCursorPosition(TextPosition{*offset, TextAffinity::downstream});
    }
    result.blockIndex = std::max(*index, 0);
    return result;
}

void YsTree::applySelectionToEditor() {
    if (!isReady)
        return;
    if (doc->currentTransaction)
        selectionApplyPending_ = true;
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
    if (doc->currentTransaction)
        cursorApplyPending_ = true;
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
