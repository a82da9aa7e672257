/*
 * Implements the payloads an item can carry: plain values, text, nested types, subdocuments,
 * formats, embeds, binary data and deleted runs. Item drives them: it calls integrate once the
 * item is linked in, deleteContent when it is marked deleted, gc when it is collected, and write
 * when an update is encoded. Splitting and merging items relies on splice and mergeWith, which
 * must keep the unit count equal to the clocks the item covers. Nested types and subdocuments are
 * where these calls reach beyond the item, into child items or the transaction's subdocument
 * lists.
 */
#include "crdt/structs/content.h"

#include "crdt/errors.h"
#include "crdt/structs/item.h"
#include "crdt/types/abstract_type.h"
#include "crdt/types/y_array.h"
#include "crdt/types/y_map.h"
#include "crdt/types/y_text.h"
#include "crdt/utils/struct_store.h"
#include "crdt/utils/transaction.h"
#include "crdt/utils/update_encoder.h"
#include "crdt/utils/y_doc.h"
#include "crdt/utils/y_event.h"

#include <algorithm>

namespace crdt {

// Content that does not override this cannot be split, so Item::splitItem on such an item ends in
// this exception.
std::unique_ptr<IContentEx> IContentEx::splice(std::int64_t) { throw UnimplementedError(); }

// Documents, binary values and shared types get their own content class; any other kind is wrapped
// as a one-element ContentAny, so it takes one clock.
std::unique_ptr<IContentEx> contentForValue(const YValue &value) {
    switch (value.kind()) {
    case YValue::Kind::Doc:
        return std::make_unique<ContentDoc>(value.doc());
    case YValue::Kind::Binary:
        return std::make_unique<ContentBinary>(value);
    case YValue::Kind::Type:
        return std::make_unique<ContentType>(value.type());
    default:
        return std::make_unique<ContentAny>(YValueList{value});
    }
}

// ContentAny

std::unique_ptr<IContentEx> ContentAny::copy() const { return std::make_unique<ContentAny>(content); }

// Keeps the first offset values here and returns the rest: [a, b, c, d] at offset 1 leaves [a] and
// returns [b, c, d]. The tail is copied before resize, which would otherwise destroy it. The
// offset must lie within the content.
std::unique_ptr<IContentEx> ContentAny::splice(std::int64_t offset) {
    auto right = std::make_unique<ContentAny>(YValueList(content.begin() + offset, content.end()));
    content.resize(std::size_t(offset));
    return right;
}

// Appends the right side's values. The kind check must come before the static_cast, and a false
// return leaves both sides unchanged, which Item::mergeWith depends on.
bool ContentAny::mergeWith(IContentEx *right) {
    if (right->kind != ContentKind::Any)
        return false;
    auto &other = static_cast<ContentAny *>(right)->content;
    content.insert(content.end(), other.begin(), other.end());
    return true;
}

// A non-zero offset skips values from the front, so the written length is the remaining count: 5
// values at offset 2 write length 3 and then values 2 to 4.
void ContentAny::write(UpdateEncoderV2 &encoder, std::int64_t offset) const {
    encoder.writeLength(std::int64_t(content.size()) - offset);
    for (std::size_t i = std::size_t(offset); i < content.size(); ++i)
        encoder.writeAny(content[i]);
}

// ContentString

YValueList ContentString::getContent() const {
    YValueList out;
    out.reserve(std::size_t(str.size()));
    for (QChar c : str)
        out.emplace_back(QString(c));
    return out;
}

std::unique_ptr<IContentEx> ContentString::copy() const { return std::make_unique<ContentString>(str); }

// Offsets count UTF-16 units. If the cut falls inside a surrogate pair, both halves become U+FFFD
// instead of being removed, so the unit counts still add up: "a", high, low, "b" cut at 2 gives
// two strings of 2 units.
std::unique_ptr<IContentEx> ContentString::splice(std::int64_t offset) {
    auto right = std::make_unique<ContentString>(str.mid(offset));
    str.truncate(offset);
    // Never leave half of a surrogate pair on either side.
    if (!str.isEmpty() && str.back().isHighSurrogate()) {
        str.back() = QChar(0xFFFD);
        right->str.front() = QChar(0xFFFD);
    }
    return right;
}

bool ContentString::mergeWith(IContentEx *right) {
    if (right->kind != ContentKind::String)
        return false;
    str += static_cast<ContentString *>(right)->str;
    return true;
}

void ContentString::write(UpdateEncoderV2 &encoder, std::int64_t offset) const {
    encoder.writeString(QStringView(str).mid(offset));
}

// ContentType

YValueList ContentType::getContent() const { return {YValue(type)}; }

// The copy holds a new empty type, not the children; copyEmpty throws for types that do not
// override it.
std::unique_ptr<IContentEx> ContentType::copy() const { return std::make_unique<ContentType>(type->copyEmpty()); }

void ContentType::integrate(Transaction &transaction, Item *item) { type->integrate(transaction.doc, item); }

// Deletes the children along with the type, both the sequence and the current map entries. Each
// live child goes through deleteItem, so nested types are handled recursively.
void ContentType::deleteContent(Transaction &transaction) {
    auto handle = [&](Item *item) {
        if (!item->deleted()) {
            item->deleteItem(transaction);
        } else {
            // A child that was already deleted and whose clock is below the client's state before
            // this transaction is not deleted again; it is queued in mergeStructs instead. An
            // unknown client counts as state 0, so nothing of it is queued.
            auto *before = transaction.beforeState.find(item->id.client);
            if (item->id.clock < (before ? *before : 0))
                transaction.mergeStructs.push_back(item);
        }
    };
    for (Item *item = type->start; item; item = item->right)
        handle(item);
    for (auto &[key, item] : type->map)
        handle(item);
    // Observers of a type that is itself deleted have no use for its child changes, so its entry
    // is taken out after the loops above have added to it.
    transaction.changed.remove(type.get());
}

// Replaces the children with GC structs of the same id and length, which keeps the clock ranges
// covered. Children must already be deleted; a live one throws. The type's own item is preserved
// first, because keepCollectedItem copies fields from it.
void ContentType::gc(StructStore &store) {
    type->keepCollectedItem();
    auto collect = [&](Item *item) {
        if (!item->deleted())
            throw CrdtError("invalid operation.");
        // Nested content is collected before its item is replaced, while that item can still be
        // reached.
        item->content->gc(store);
        store.replaceStruct(item, new GC(item->id, item->length));
    };
    for (Item *item = type->start; item;) {
        // The neighbour is read before collect, since the item may not be used once it has been
        // replaced.
        Item *next = item->right;
        collect(item);
        item = next;
    }
    type->start = nullptr;
    // Remembered states hold raw pointers to the items just collected.
    type->clearPositionCache();
    for (auto &[key, entry] : type->map) {
        // The map holds just the last item of a key; older values are reached through left.
        for (Item *item = entry; item;) {
            Item *next = item->left;
            collect(item);
            item = next;
        }
    }
    type->map.clear();
}

// The number tells the reader which type to build: 0 array, 1 map, 2 text. Children are not
// written here, as they are items of their own.
void ContentType::write(UpdateEncoderV2 &encoder, std::int64_t) const {
    if (dynamic_cast<const YMap *>(type.get()))
        encoder.writeTypeRef(1);
    else if (dynamic_cast<const YText *>(type.get()))
        encoder.writeTypeRef(2);
    else if (dynamic_cast<const YArray *>(type.get()))
        encoder.writeTypeRef(0);
    else
        throw UnimplementedError();
}

// ContentDoc

ContentDoc::ContentDoc(std::shared_ptr<YDoc> d) : IContentEx(ContentKind::Doc), doc(std::move(d)) {
    docOptions = YDocOptions::withFreshGuid();
    if (doc && doc->docOptions.gc)
        docOptions.gc = false;
}

YValueList ContentDoc::getContent() const { return {YValue(doc)}; }

std::unique_ptr<IContentEx> ContentDoc::copy() const { return std::make_unique<ContentDoc>(doc); }

// The back link lets the subdocument find its place in the parent, and the transaction lists it as
// added.
void ContentDoc::integrate(Transaction &transaction, Item *item) {
    doc->item = item;
    transaction.subdocsAdded.push_back(doc);
}

// A subdocument added and deleted within one transaction cancels out: it leaves subdocsAdded and
// is not listed as removed.
void ContentDoc::deleteContent(Transaction &transaction) {
    auto &added = transaction.subdocsAdded;
    auto it = std::find(added.begin(), added.end(), doc);
    if (it != added.end())
        added.erase(it);
    else
        transaction.subdocsRemoved.push_back(doc);
}

void ContentDoc::write(UpdateEncoderV2 &encoder, std::int64_t) const {
    encoder.writeString(doc->docOptions.guid);
    zorv::Json options = {{"gc", docOptions.gc}, {"guid", docOptions.guid.toStdString()}, {"autoLoad", docOptions.autoLoad}};
    encoder.writeAny(YValue(options));
}

// ContentFormat, ContentEmbed, ContentBinary

std::unique_ptr<IContentEx> ContentFormat::copy() const { return std::make_unique<ContentFormat>(key, value); }

void ContentFormat::write(UpdateEncoderV2 &encoder, std::int64_t) const {
    encoder.writeKey(key);
    encoder.writeAny(value);
}

std::unique_ptr<IContentEx> ContentEmbed::copy() const { return std::make_unique<ContentEmbed>(embed); }

void ContentEmbed::write(UpdateEncoderV2 &encoder, std::int64_t) const { encoder.writeAny(embed); }

std::unique_ptr<IContentEx> ContentBinary::copy() const { return std::make_unique<ContentBinary>(content); }

void ContentBinary::write(UpdateEncoderV2 &encoder, std::int64_t) const { encoder.writeBuffer(content.bytes()); }

// ContentDeleted

std::unique_ptr<IContentEx> ContentDeleted::copy() const { return std::make_unique<ContentDeleted>(len); }

// A run of 5 cut at 2 keeps 2 here and returns a run of 3.
std::unique_ptr<IContentEx> ContentDeleted::splice(std::int64_t offset) {
    auto right = std::make_unique<ContentDeleted>(len - offset);
    len = offset;
    return right;
}

bool ContentDeleted::mergeWith(IContentEx *right) {
    if (right->kind != ContentKind::Deleted)
        return false;
    len += static_cast<ContentDeleted *>(right)->len;
    return true;
}

// Marks the item directly instead of calling deleteItem, and records its len clocks in the delete
// set. A later deleteItem on it returns at once.
void ContentDeleted::integrate(Transaction &transaction, Item *item) {
    transaction.deleteSet.add(item->id.client, item->id.clock, len);
    item->markDeleted();
}

void ContentDeleted::write(UpdateEncoderV2 &encoder, std::int64_t offset) const { encoder.writeLength(len - offset); }

} // namespace crdt
