/*
 * Works out what one transaction did to a shared type: a path to the type, a list of insert,
 * delete and retain operations, and a table of changed keys. Nearly all of it rests on two tests:
 * adds compares an item's clock with the state before the transaction, and deletes consults its
 * delete set. For sequences, collectChanges first tries the position-based collectArrayChanges and
 * walks the whole list if that gives up. YTextEvent::delta has its own walk, which also tracks
 * formatting. Both results are computed on the first call and kept, so they describe the list as
 * it stood then.
 */
#include "crdt/utils/y_event.h"

#include "crdt/errors.h"
#include "crdt/structs/item.h"
#include "crdt/types/abstract_type.h"
#include "crdt/utils/transaction.h"
#include "crdt/types/y_array.h"
#include "crdt/utils/y_doc.h"
#include "types/position_cache.h"

#include <algorithm>
#include <utility>

namespace crdt {

zorv::Json Delta::toJson() const {
    zorv::Json out = zorv::Json::object();
    if (insert)
        out["insert"] = insert->toJson();
    else if (deleteCount)
        out["delete"] = *deleteCount;
    else if (retain)
        out["retain"] = *retain;
    if (attributes)
        out["attributes"] = attributesToJson(*attributes);
    return out;
}

zorv::Json deltaToJson(const std::vector<Delta> &delta) {
    auto out = zorv::Json::array();
    for (const auto &op : delta)
        out.push_back(op.toJson());
    return out;
}

zorv::Json YTextChangeAttributes::toMap() const {
    return {{"type", int(type)}, {"user", user.toJson()}, {"state", nullptr}};
}

YEvent::YEvent(std::shared_ptr<AbstractType> target, std::shared_ptr<Transaction> transaction)
    : target(target), currentTarget(target), transaction(std::move(transaction)) {}

std::vector<PathStep> YEvent::path() const { return getPathTo(currentTarget.get(), target.get()); }

// Climbs from child through the items that hold each type, then reverses the steps so they read
// from the outside in. A text under key "t" of a map that is the second live item of an array
// gives 1, "t". The climb ends at parent or at a type that has no item.
std::vector<PathStep> YEvent::getPathTo(const AbstractType *parent, const AbstractType *child) {
    std::vector<PathStep> path;
    while (child->item && child != parent) {
        const Item *owner = child->item;
        if (owner->parentSub && !owner->parentSub->isEmpty()) {
            path.emplace_back(*owner->parentSub);
        } else {
            std::int64_t i = 0;
            for (Item *c = owner->parent->start; c && c != owner; c = c->right)
                if (!c->deleted())
                    ++i;
            path.emplace_back(i);
        }
        child = owner->parent;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// Also true for an item that the same transaction added and then deleted, so callers interested in
// older content pair it with adds.
bool YEvent::deletes(const Item *item) const { return transaction->deleteSet.isDeleted(item->id); }

bool YEvent::adds(const Item *item) const {
    auto *before = transaction->beforeState.find(item->id.client);
    // A client with no entry in the earlier state had contributed nothing yet, so all its items
    // are new. With an entry of 5, clock 4 is old and clock 5 is new.
    return !(before && item->id.clock < *before);
}

// Returns false when the caller must walk the list instead. Each such return comes before the
// first write to result, and has to, because the walk then fills the same object.
bool YEvent::collectArrayChanges(ChangesCollection &result) {
    // The items this transaction added to or deleted from an array, placed by their
    // positions, give the same delta as a walk over the whole list, unless there are so
    // many of them that the walk is cheaper.
    if (!dynamic_cast<const YArray *>(target.get()))
        return false;
    AbstractType *parent = target.get();
    StructStore &store = transaction->doc->store;
    // Both scans below draw on this one allowance. For an empty array it is 64, so the 65th struct
    // visited makes the method give up.
    std::size_t budget = std::size_t(std::max<std::int64_t>(parent->length, 0)) + 64;
    struct Change {
        Item *item;
        std::int64_t before;
        bool live;
    };
    std::vector<Change> changes;
    auto consider = [&](AbstractStruct *s, bool added) {
        Item *item = s->asItem();
        if (!item || item->parent != parent || item->parentSub)
            return;
        // As the walk counts them: added by the item's first unit, deleted by this transaction.
        if (added ? item->deleted() : (!item->deleted() || !deletes(item) || adds(item)))
            return;
        // An item both added and deleted by this transaction passes neither test, so it leaves no
        // trace in the delta. The position is filled in later.
        changes.push_back({item, 0, added});
    };
    for (auto &[client, structs] : store.clients) {
        if (structs.empty())
            continue;
        const std::int64_t before = transaction->beforeState.value(client, 0);
        const AbstractStruct *last = structs.back();
        // A last struct at clock 7 with length 3 ends at 10, so an earlier state of 10 already
        // covers this client. Skipping it also keeps the lookup below from asking for a clock past
        // the end.
        if (last->id.clock + last->length <= before)
            continue;
        for (std::size_t i = StructStore::findIndexSS(structs, before); i < structs.size(); ++i) {
            if (budget-- == 0)
                return false;
            // The lookup may land on a struct that begins before the old state and runs across it.
            // With a state of 6, an item at clock 4 of length 4 counts as old, just as adds would
            // judge it.
            if (structs[i]->id.clock >= before)
                consider(structs[i], true);
        }
    }
    for (const auto &[client, ranges] : transaction->deleteSet.clients) {
        StructList *structs = store.structsOf(client);
        if (!structs || structs->empty())
            continue;
        for (const auto &range : ranges) {
            for (std::size_t i = StructStore::findIndexSS(*structs, range.clock);
                 i < structs->size() && (*structs)[i]->id.clock < range.clock + range.length; ++i) {
                if (budget-- == 0)
                    return false;
                consider((*structs)[i], false);
            }
        }
    }
    for (auto &change : changes) {
        const auto before = positionsBefore(change.item, budget);
        if (!before)
            return false;
        change.before = *before;
    }
    // By position; a deleted item has no positions, so it comes before the added one at
    // its place, and deleted ones at one place form one delete whatever their order.
    std::stable_sort(changes.begin(), changes.end(), [](const Change &a, const Change &b) {
        return a.before != b.before ? a.before < b.before : (!a.live && b.live);
    });
    // Counts how far the delta has come in the array as it is now: inserts move it on, deletes do
    // not. If a, b, c becomes a, c, x, the deletion of b sits at 1 and x at 2, which gives retain
    // 1, delete 1, retain 1, insert x.
    std::int64_t at = 0;
    for (const auto &change : changes) {
        if (change.before > at)
            result.delta.push_back(Delta::makeRetain(change.before - at));
        // The previous operation can be extended only if no retain came between. The pointer is
        // taken after the retain is pushed, since a push may move the vector's storage.
        Delta *last = result.delta.empty() || change.before > at ? nullptr : &result.delta.back();
        if (change.live) {
            auto content = change.item->content->getContent();
            if (last && last->insert) {
                YValueList merged = *last->insert->list();
                merged.insert(merged.end(), content.begin(), content.end());
                *last = Delta::makeInsert(YValue::list(std::move(merged)));
            } else {
                result.delta.push_back(Delta::makeInsert(YValue::list(std::move(content))));
            }
            result.added.insert(change.item);
            at = change.before + change.item->length;
        } else {
            if (last && last->deleteCount)
                *last = Delta::makeDelete(*last->deleteCount + change.item->length);
            else
                result.delta.push_back(Delta::makeDelete(change.item->length));
            result.deleted.insert(change.item);
            at = change.before;
        }
    }
    return true;
}

const ChangesCollection &YEvent::collectChanges() {
    if (changes_)
        return *changes_;
    changes_ = std::make_unique<ChangesCollection>();
    auto &result = *changes_;
    KeySet keys = transaction->changed[target.get()];
    if (keys.sequence && !collectArrayChanges(result)) {
        enum class Op { none, insert, remove, retain };
        Op op = Op::none;
        YValueList inserted;
        std::int64_t count = 0;
        auto push = [&] {
            if (op == Op::insert)
                result.delta.push_back(Delta::makeInsert(YValue::list(std::move(inserted))));
            else if (op == Op::remove)
                result.delta.push_back(Delta::makeDelete(count));
            else if (op == Op::retain)
                result.delta.push_back(Delta::makeRetain(count));
            inserted = YValueList();
            count = 0;
        };
        auto start = [&](Op next) {
            // Neighbouring items with the same fate share one operation: kept items of length 2
            // and 3 become retain 5.
            if (op != next) {
                push();
                op = next;
            }
        };
        for (Item *item = target->start; item; item = item->right) {
            if (item->deleted()) {
                // Items deleted before this transaction, or added and deleted within it, are
                // passed over without ending the current run.
                if (deletes(item) && !adds(item)) {
                    start(Op::remove);
                    count += item->length;
                    result.deleted.insert(item);
                }
            } else if (adds(item)) {
                start(Op::insert);
                auto content = item->content->getContent();
                inserted.insert(inserted.end(), content.begin(), content.end());
                result.added.insert(item);
            } else {
                start(Op::retain);
                count += item->length;
            }
        }
        // A trailing retain says nothing.
        if (op != Op::retain)
            push();
    }
    for (const auto &key : keys.keys) {
        auto *entry = target->map.find(key);
        if (!entry)
            throw std::logic_error("type error.");
        Item *item = *entry;
        auto lastValue = [](Item *i) {
            auto content = i->content->getContent();
            return content.empty() ? YValue() : content.back();
        };
        if (adds(item)) {
            Item *prev = item->left;
            // Skips values written earlier in the same transaction to reach the one that stood
            // before it. If 1 is overwritten by 2 and then 3, prev ends at 1 and the change is an
            // update whose old value is 1.
            while (prev && adds(prev))
                prev = prev->left;
            if (deletes(item)) {
                // A key written and deleted again within the transaction is a removal only if an
                // older value went with it; otherwise nothing is recorded.
                if (prev && deletes(prev))
                    result.keys.set(key, ChangeKey{ChangeKey::Action::remove, lastValue(prev)});
            } else if (prev && deletes(prev)) {
                result.keys.set(key, ChangeKey{ChangeKey::Action::update, lastValue(prev)});
            } else {
                result.keys.set(key, ChangeKey{ChangeKey::Action::add, YValue()});
            }
        } else if (deletes(item)) {
            result.keys.set(key, ChangeKey{ChangeKey::Action::remove, lastValue(item)});
        }
    }
    return result;
}

// Runs inside a transaction because the walk deletes formatting items it finds redundant. A target
// without a document gets an empty list, which is kept like any other result.
const std::vector<Delta> &YTextEvent::delta() {
    if (delta_)
        return *delta_;
    delta_.emplace();
    YDoc *doc = target->doc;
    if (!doc)
        return *delta_;
    auto &ops = *delta_;
    doc->transact([&](Transaction &tr) {
        enum class Action { none, insert, remove, retain };
        // These three maps follow formatting along the walk: what is in effect now, what was in
        // effect before the transaction, and the difference that a retain must carry.
        AttributeMap currentAttributes;
        AttributeMap oldAttributes;
        AttributeMap attributes;
        Action action = Action::none;
        QString insertText;
        std::optional<YValue> insertEmbed;
        std::int64_t retain = 0;
        std::int64_t deleteLen = 0;
        // Ends the pending operation. The attribute maps are left alone because formatting stays
        // in effect for the text that follows.
        auto addOp = [&] {
            switch (action) {
            case Action::none:
                return;
            case Action::remove:
                ops.push_back(Delta::makeDelete(deleteLen));
                deleteLen = 0;
                break;
            case Action::insert:
                ops.push_back(Delta::makeInsert(
                    insertEmbed ? *insertEmbed : YValue(insertText),
                    currentAttributes.empty() ? std::nullopt : std::optional<AttributeMap>(currentAttributes)));
                insertText.clear();
                insertEmbed.reset();
                break;
            case Action::retain:
                ops.push_back(Delta::makeRetain(
                    retain, attributes.empty() ? std::nullopt : std::optional<AttributeMap>(attributes)));
                retain = 0;
                break;
            }
            action = Action::none;
        };
        for (Item *item = target->start; item; item = item->right) {
            auto kind = item->content->kind;
            if (kind == ContentKind::String || kind == ContentKind::Embed) {
                std::int64_t len = kind == ContentKind::String ? item->length : 1;
                if (!adds(item)) {
                    if (deletes(item)) {
                        if (action != Action::remove) {
                            addOp();
                            action = Action::remove;
                        }
                        deleteLen += len;
                    } else if (!item->deleted()) {
                        if (action != Action::retain) {
                            addOp();
                            action = Action::retain;
                        }
                        retain += len;
                    }
                } else if (!deletes(item)) {
                    if (kind == ContentKind::String) {
                        if (action != Action::insert) {
                            addOp();
                            action = Action::insert;
                        }
                        insertText += static_cast<ContentString *>(item->content.get())->str;
                    } else {
                        // Each embed becomes an operation of its own: the first call writes what
                        // was pending, the second writes the embed before any text can join it.
                        addOp();
                        action = Action::insert;
                        insertEmbed = static_cast<ContentEmbed *>(item->content.get())->embed;
                        addOp();
                    }
                }
            } else if (kind == ContentKind::Format) {
                const auto &format = *static_cast<ContentFormat *>(item->content.get());
                const QString &key = format.key;
                const YValue &value = format.value;
                if (!adds(item)) {
                    if (deletes(item)) {
                        oldAttributes.set(key, value);
                        YValue current = currentAttributes.value(key);
                        if (!equalAttrs(current, value)) {
                            if (action == Action::retain)
                                addOp();
                            attributes.set(key, current);
                        }
                    } else if (!item->deleted()) {
                        oldAttributes.set(key, value);
                        if (auto *attr = attributes.find(key)) {
                            if (equalAttrs(*attr, value)) {
                                item->deleteItem(tr);
                            } else {
                                if (action == Action::retain)
                                    addOp();
                                if (value.isNull())
                                    attributes.set(key, YValue());
                                else
                                    attributes.remove(key);
                            }
                        }
                    }
                } else if (!deletes(item)) {
                    if (equalAttrs(currentAttributes.value(key), value)) {
                        item->deleteItem(tr);
                    } else {
                        if (action == Action::retain)
                            addOp();
                        // Making the first two letters of plain "hello" bold puts a bold marker
                        // before them and a null marker after. The first records bold, giving
                        // retain 2 with bold; the second matches the old value and drops the
                        // record, so the last three letters form a plain retain, which is trimmed
                        // at the end.
                        if (equalAttrs(value, oldAttributes.value(key)))
                            attributes.remove(key);
                        else
                            attributes.set(key, value);
                    }
                }
                // Tested afresh because the branches above may have deleted the marker, and a
                // deleted marker must not alter the formatting.
                if (!item->deleted()) {
                    // A pending insert takes its attributes when it is written, so it has to go
                    // out before they change.
                    if (action == Action::insert)
                        addOp();
                    updateCurrentAttributes(currentAttributes, format);
                }
            }
        }
        addOp();
        while (!ops.empty() && ops.back().retain && !ops.back().attributes)
            ops.pop_back();
    });
    return ops;
}

} // namespace crdt
