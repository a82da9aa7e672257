/*
 * Implements rich text as a linked list in which strings and embeds take up positions, while
 * format items are zero-width markers that switch an attribute from there on. An
 * ItemTextListPosition walks the list and carries the neighbours, the index and the attributes in
 * force, and the editing methods insert or delete at that position. Opening markers are paired
 * with closing ones that restore the earlier values. Edits made before the text has a document are
 * queued in pending and replayed in order on integration.
 */
#include "crdt/types/y_text.h"

#include "crdt/errors.h"
#include "crdt/structs/item.h"
#include "crdt/utils/transaction.h"
#include "crdt/utils/y_doc.h"
#include "crdt/utils/y_event.h"
#include "types/position_cache.h"

namespace crdt {

namespace {

bool isFormat(const Item *item) { return item->contentKind() == ContentKind::Format; }
// Valid only after isFormat() has confirmed the kind, because the cast is unchecked.
const ContentFormat &formatOf(const Item *item) { return *static_cast<const ContentFormat *>(item->content.get()); }
bool isStringOrEmbed(const Item *item) {
    auto kind = item->contentKind();
    return kind == ContentKind::String || kind == ContentKind::Embed;
}

} // namespace

// A null value ends an attribute, so it is removed rather than stored; the map holds just the
// attributes in force.
void updateCurrentAttributes(AttributeMap &attributes, const ContentFormat &format) {
    if (format.value.isNull())
        attributes.remove(format.key);
    else
        attributes.set(format.key, format.value);
}

// ItemTextListPosition

void ItemTextListPosition::forward() {
    if (!right)
        throw CrdtError("unexpected");
    // Deleted items are stepped over without touching the index or the attributes. Callers rely on
    // this when they delete an item and then move past it.
    if (!right->deleted()) {
        if (isFormat(right))
            updateCurrentAttributes(currentAttributes, formatOf(right));
        else
            index += right->length;
    }
    left = right;
    right = right->right;
}

// Advances by count units and returns the number of items passed, deleted ones and markers
// included. It stops as soon as count reaches zero, so markers sitting exactly at the target
// remain to the right. If the list ends first, the index stays short of the target.
std::size_t ItemTextListPosition::findNextPosition(Transaction &transaction, std::int64_t count) {
    std::size_t passed = 0;
    while (right && count > 0) {
        ++passed;
        if (!right->deleted()) {
            if (isFormat(right)) {
                updateCurrentAttributes(currentAttributes, formatOf(right));
            } else {
                // The split shortens right to exactly count units. With count 3 and an item of
                // length 10, right keeps 3, the index grows by 3 and count drops to 0.
                if (count < right->length)
                    transaction.doc->store.getItemCleanStart(transaction, ID{right->id.client, right->id.clock + count});
                index += right->length;
                count -= right->length;
            }
        }
        left = right;
        right = right->right;
    }
    return passed;
}

// Moves past deleted items and markers that already set a wanted value, so that insertAttributes()
// finds those attributes in force and adds no duplicate markers. The first live content or
// differing marker stops it.
void ItemTextListPosition::minimizeAttributeChanges(const AttributeMap &attributes) {
    while (right) {
        if (right->deleted() ||
            (isFormat(right) && equalAttrs(attributes.value(formatOf(right).key), formatOf(right).value)))
            forward();
        else
            break;
    }
}

// Inserts a marker for each attribute whose value in force differs, and returns the values to
// restore afterwards. With size at 1 and 2 wanted, it inserts size 2 and returns size 1.
AttributeMap ItemTextListPosition::insertAttributes(Transaction &transaction, YText &parent,
                                                    const AttributeMap &attributes) {
    AttributeMap negatedAttributes;
    for (const auto &[key, value] : attributes) {
        YValue currentValue = currentAttributes.value(key);
        if (equalAttrs(currentValue, value))
            continue;
        negatedAttributes.set(key, currentValue);
        // insertItemAt() does not move the position. Making the new item right and stepping over
        // it updates left and currentAttributes together.
        right = parent.insertItemAt(transaction, *this, std::make_unique<ContentFormat>(key, value));
        forward();
    }
    return negatedAttributes;
}

// Closes a formatted range by restoring the values recorded when it was opened. Markers already
// following that restore the same value are reused: they are passed and dropped from the list, and
// only the remainder gets new markers.
void ItemTextListPosition::insertNegatedAttributes(Transaction &transaction, YText &parent,
                                                   AttributeMap &negatedAttributes) {
    while (right) {
        if (right->deleted()) {
            forward();
            continue;
        }
        if (isFormat(right)) {
            const auto &format = formatOf(right);
            auto *negated = negatedAttributes.find(format.key);
            if (negated && equalAttrs(*negated, format.value)) {
                negatedAttributes.remove(format.key);
                forward();
                continue;
            }
        }
        break;
    }
    for (const auto &[key, value] : AttributeMap(negatedAttributes)) {
        right = parent.insertItemAt(transaction, *this, std::make_unique<ContentFormat>(key, value));
        forward();
    }
}

// YText

YText::YText(const QString &initial) {
    // No document exists yet at this point, so the text is queued in pending.
    if (!initial.isEmpty())
        insert(0, initial);
}

void YText::integrate(YDoc *d, Item *i) {
    AbstractType::integrate(d, i);
    // The queue is taken out before it runs. Each operation calls its public method again, which
    // now finds doc set and edits the list instead of queueing.
    auto operations = std::move(pending);
    pending.clear();
    for (auto &operation : operations)
        operation();
}

std::shared_ptr<AbstractType> YText::copyEmpty() const { return std::make_shared<YText>(); }

// Links a new item between the position's neighbours and returns it. The position itself is left
// unchanged, so the caller must set right to the result and call forward().
Item *YText::insertItemAt(Transaction &transaction, ItemTextListPosition &position, std::unique_ptr<IContentEx> content) {
    YDoc *d = transaction.doc;
    Item *left = position.left;
    Item *right = position.right;
    auto *item = Item::create(ID{d->clientId, d->store.getState(d->clientId)}, left,
                              left ? OptionalID(left->lastId()) : std::nullopt, right,
                              right ? OptionalID(right->id) : std::nullopt, this, std::nullopt, std::move(content));
    // Built before the integration, with the index the new item will start at.
    ExpectedChange change(*this, item, position.index);
    try {
        item->integrate(transaction);
    } catch (...) {
        // After a failed integration the cached positions may no longer match the list.
        clearPositionCache();
        throw;
    }
    return item;
}

ItemTextListPosition YText::findPosition(Transaction &transaction, std::int64_t index) {
    // Start from the nearest remembered state below the index: a walk from the first item
    // would pass it in that very state.
    PositionCache::Start from;
    if (auto *cache = positionCache(); cache && index > 0)
        from = cache->before(index);
    // A cached start supplies the attributes in force there; without them the markers further left
    // would be missed. The remaining walk covers only the distance from the cached index.
    ItemTextListPosition position = from.item
                                        ? ItemTextListPosition(from.item->left, from.item, from.index, *from.attributes)
                                        : ItemTextListPosition(nullptr, start, 0, AttributeMap());
    std::size_t passed = position.findNextPosition(transaction, index - position.index);
    // The last item passed ends at the index; the state before it is worth keeping after a
    // long walk.
    if (passed > kRememberAfterItems && position.index == index && position.left)
        ensurePositionCache().remember(position.left, position.index - position.left->length,
                                       position.currentAttributes);
    return position;
}

void YText::insertText(Transaction &transaction, ItemTextListPosition &position, const YValue &content,
                       AttributeMap attributes) {
    // Attributes in force but not asked for are requested as null, so the new content does not
    // inherit them. Plain text placed inside a bold run thus gets a marker ending bold before it
    // and one restoring bold after it.
    for (const auto &[key, value] : position.currentAttributes)
        if (!attributes.contains(key))
            attributes.set(key, YValue());
    position.minimizeAttributeChanges(attributes);
    AttributeMap negatedAttributes = position.insertAttributes(transaction, *this, attributes);
    std::unique_ptr<IContentEx> itemContent;
    if (content.isString())
        itemContent = std::make_unique<ContentString>(content.toString());
    else
        itemContent = std::make_unique<ContentEmbed>(content);
    // The order matters: opening markers, then the content, then the closing markers, with the
    // position moving past each.
    position.right = insertItemAt(transaction, position, std::move(itemContent));
    position.forward();
    position.insertNegatedAttributes(transaction, *this, negatedAttributes);
}

// Applies attributes to the next length units. Markers for the same keys inside the range are
// deleted, because they would override the new value partway through.
void YText::formatText(Transaction &transaction, ItemTextListPosition &position, std::int64_t length,
                       AttributeMap attributes) {
    position.minimizeAttributeChanges(attributes);
    AttributeMap negatedAttributes = position.insertAttributes(transaction, *this, attributes);
    while (length > 0 && position.right) {
        Item *right = position.right;
        if (!right->deleted()) {
            if (isFormat(right)) {
                const auto &format = formatOf(right);
                if (auto *attr = attributes.find(format.key)) {
                    // The value restored after the range must be the one the deleted marker would
                    // have left in force. Setting size 2 over a range containing a size 3 marker
                    // removes that marker and restores 3 at the end. If the marker already had the
                    // wanted value, nothing needs restoring.
                    if (equalAttrs(*attr, format.value))
                        negatedAttributes.remove(format.key);
                    else
                        negatedAttributes.set(format.key, format.value);
                    ExpectedChange change(*this, right, position.index);
                    right->deleteItem(transaction);
                }
            } else if (isStringOrEmbed(right)) {
                // Cuts the item so that formatting stops inside it: with length 4 and an item of
                // 10, right keeps 4 units and length reaches 0.
                if (length < right->length)
                    transaction.doc->store.getItemCleanStart(transaction, ID{right->id.client, right->id.clock + length});
                length -= right->length;
            }
        }
        position.forward();
    }
    if (length > 0) {
        // Formatting past the end pads the text with newlines.
        QString newlines(length - 1, QLatin1Char('\n'));
        if (!newlines.isEmpty()) {
            position.right = insertItemAt(transaction, position, std::make_unique<ContentString>(newlines));
            position.forward();
        }
    }
    position.insertNegatedAttributes(transaction, *this, negatedAttributes);
}

ItemTextListPosition &YText::deleteText(Transaction &transaction, ItemTextListPosition &position, std::int64_t length) {
    // Both are saved before the walk, because the cleanup compares the attributes at the start of
    // the gap with those at its end.
    AttributeMap startAttributes = position.currentAttributes;
    Item *startItem = position.right;
    while (length > 0 && position.right) {
        Item *right = position.right;
        if (!right->deleted()) {
            auto kind = right->contentKind();
            if (kind == ContentKind::String || kind == ContentKind::Embed || kind == ContentKind::Type) {
                if (length < right->length)
                    transaction.doc->store.getItemCleanStart(transaction, ID{right->id.client, right->id.clock + length});
                length -= right->length;
                // forward() does not count deleted units, so deleting leaves position.index where
                // it is and the next item is expected at the same index.
                ExpectedChange change(*this, right, position.index);
                right->deleteItem(transaction);
            }
        }
        position.forward();
    }
    // With the content gone, markers in the gap may have nothing left to act on. A null startItem
    // means deletion began at the end of the list.
    if (startItem)
        cleanupFormattingGap(transaction, startItem, position.right, startAttributes, position.currentAttributes);
    return position;
}

// Deletes markers between start and end that no longer have an effect and returns how many.
// endAttributes is taken by value, so extending it here leaves the caller's position unchanged.
int YText::cleanupFormattingGap(Transaction &transaction, Item *start, Item *end, const AttributeMap &startAttributes,
                                AttributeMap endAttributes) {
    // Markers up to the next string or embed belong to the gap as well, so their effect is
    // included in the final attributes.
    while (end && !isStringOrEmbed(end)) {
        if (!end->deleted() && isFormat(end))
            updateCurrentAttributes(endAttributes, formatOf(end));
        end = end->right;
    }
    int cleanups = 0;
    while (start && start != end) {
        if (!start->deleted() && isFormat(start)) {
            const auto &format = formatOf(start);
            YValue endValue = endAttributes.value(format.key);
            YValue startValue = startAttributes.value(format.key);
            // A marker is dropped if a later one overrides it or if its value was already in force
            // at the start. With size 1 before the gap and markers 2 then 1 inside, the 2 differs
            // from the final value and the 1 repeats the starting value, so both go.
            if (!equalAttrs(endValue, format.value) || equalAttrs(startValue, format.value)) {
                start->deleteItem(transaction);
                ++cleanups;
            }
        }
        start = start->right;
    }
    return cleanups;
}

void YText::insert(std::int64_t index, const QString &text, std::optional<AttributeMap> attributes) {
    if (text.isEmpty())
        return;
    if (!doc) {
        // The arguments are captured by copy because the call runs later, at integration; the
        // index then refers to the text as left by the operations queued before it.
        pending.push_back([this, index, text, attributes] { insert(index, text, attributes); });
        return;
    }
    doc->transact([&](Transaction &transaction) {
        auto position = findPosition(transaction, index);
        // Leaving attributes out inherits the formatting at the position, while passing an empty
        // map inserts unformatted text.
        AttributeMap attrs = attributes ? *attributes : position.currentAttributes;
        insertText(transaction, position, YValue(text), std::move(attrs));
    });
}

void YText::insertEmbed(std::int64_t index, const YValue &embed, std::optional<AttributeMap> attributes) {
    if (!doc) {
        pending.push_back([this, index, embed, attributes] { insertEmbed(index, embed, attributes); });
        return;
    }
    doc->transact([&](Transaction &transaction) {
        auto position = findPosition(transaction, index);
        // Unlike insert(), an embed without attributes does not inherit the surrounding
        // formatting.
        insertText(transaction, position, embed, attributes ? *attributes : AttributeMap());
    });
}

void YText::format(std::int64_t index, std::int64_t length, const AttributeMap &attributes) {
    if (length == 0)
        return;
    if (!doc) {
        pending.push_back([this, index, length, attributes] { format(index, length, attributes); });
        return;
    }
    doc->transact([&](Transaction &transaction) {
        auto position = findPosition(transaction, index);
        // Nothing follows the position, so there is nothing to format and no padding is added.
        if (!position.right)
            return;
        formatText(transaction, position, length, attributes);
    });
}

void YText::deleteRange(std::int64_t index, std::int64_t length) {
    if (length == 0)
        return;
    if (!doc) {
        pending.push_back([this, index, length] { deleteRange(index, length); });
        return;
    }
    doc->transact([&](Transaction &transaction) {
        auto position = findPosition(transaction, index);
        deleteText(transaction, position, length);
    });
}

void YText::applyDelta(const std::vector<Delta> &delta) {
    if (!doc) {
        pending.push_back([this, delta] { applyDelta(delta); });
        return;
    }
    doc->transact([&](Transaction &transaction) {
        // One position is carried through all operations, so each starts where the previous one
        // stopped. Retain 3, delete 2, insert x removes units 3 and 4 and puts x at index 3.
        ItemTextListPosition position(nullptr, start, 0, AttributeMap());
        for (const auto &op : delta) {
            AttributeMap attrs = op.attributes ? *op.attributes : AttributeMap();
            if (op.insert) {
                if (op.insert->isString()) {
                    if (!op.insert->toString().isEmpty())
                        insertText(transaction, position, *op.insert, std::move(attrs));
                } else {
                    insertText(transaction, position, *op.insert, std::move(attrs));
                }
            } else if (op.retain) {
                // A retain without attributes passes an empty map, which makes formatText() simply
                // advance.
                formatText(transaction, position, *op.retain, std::move(attrs));
            } else if (op.deleteCount) {
                deleteText(transaction, position, *op.deleteCount);
            }
        }
    });
}

// Turns the list into insert operations, one for each run of text with the same attributes and one
// for each embed. The result is empty while there is no document.
std::vector<Delta> YText::toDelta() {
    std::vector<Delta> ops;
    if (!doc)
        return ops;
    doc->transact(
        [&](Transaction &) {
            AttributeMap currentAttributes;
            QString str;
            auto packStr = [&] {
                if (str.isEmpty())
                    return;
                ops.push_back(Delta::makeInsert(
                    YValue(str), currentAttributes.empty() ? std::nullopt : std::optional<AttributeMap>(currentAttributes)));
                str.clear();
            };
            for (Item *n = start; n; n = n->right) {
                if (n->deleted())
                    continue;
                switch (n->contentKind()) {
                case ContentKind::String:
                    str += static_cast<ContentString *>(n->content.get())->str;
                    break;
                case ContentKind::Embed:
                    packStr();
                    ops.push_back(Delta::makeInsert(
                        static_cast<ContentEmbed *>(n->content.get())->embed,
                        currentAttributes.empty() ? std::nullopt : std::optional<AttributeMap>(currentAttributes)));
                    break;
                case ContentKind::Format:
                    // The buffered text was written under the old attributes, so it has to be
                    // emitted before they change.
                    packStr();
                    updateCurrentAttributes(currentAttributes, formatOf(n));
                    break;
                default:
                    break;
                }
            }
            // The last run has no marker or embed after it to flush it.
            packStr();
        },
        Origin("splitSnapshotAffectedStructs"));
    return ops;
}

QString YText::toString() const {
    QString out;
    // Embeds are left out although they take up positions, so offsets in this string can differ
    // from indexes in the type.
    for (Item *n = start; n; n = n->right)
        if (!n->deleted() && n->countable() && n->contentKind() == ContentKind::String)
            out += static_cast<ContentString *>(n->content.get())->str;
    return out;
}

void YText::callObserver(Transaction &transaction, const KeySet &) {
    auto self = shared_from_this();
    callTypeObservers(this, transaction, std::make_shared<YTextEvent>(self, transaction.shared_from_this()));
}

} // namespace crdt
