#pragma once
#include "crdt/structs/abstract_struct.h"
#include "crdt/structs/content.h"

#include <QString>

#include <memory>
#include <optional>

namespace crdt {

class AbstractType;
class StructStore;
class Transaction;

// A run of units of one client inside a shared type's list (or one map key's chain).
class Item final : public AbstractStruct {
public:
    enum Info : std::uint8_t { Keep = 1, Countable = 2, Deleted = 4 };

    Item(std::unique_ptr<IContentEx> content, ID id, Item *left, OptionalID origin, AbstractType *parent,
         std::optional<QString> parentSub = std::nullopt, Item *right = nullptr, OptionalID rightOrigin = std::nullopt);
    static Item *create(ID id, Item *left, OptionalID origin, Item *right, OptionalID rightOrigin,
                        AbstractType *parent, std::optional<QString> parentSub, std::unique_ptr<IContentEx> content);

    Item *left = nullptr;
    Item *right = nullptr;
    std::uint8_t info = 0;
    OptionalID origin;
    OptionalID rightOrigin;
    AbstractType *parent = nullptr;
    std::optional<QString> parentSub;
    std::unique_ptr<IContentEx> content;
    OptionalID redone;

    bool deleted() const { return info & Deleted; }
    bool countable() const { return info & Countable; }
    bool keep() const { return info & Keep; }
    void setKeep(bool keep) { info = keep ? (info | Keep) : (info & ~Keep); }
    void markDeleted() { info |= Deleted; }
    ID lastId() const { return length == 1 ? id : ID{id.client, id.clock + length - 1}; }
    // The nearest live item to the left.
    Item *prev() const;
    // The kind of `content`, kept beside the links so that walks need not load the content.
    ContentKind contentKind() const { return kind_; }
    void setContent(std::unique_ptr<IContentEx> newContent);

    void integrate(Transaction &transaction);
    Item *splitItem(Transaction &transaction, std::int64_t diff);
    bool mergeWith(Item *right);
    // Deletes the item; nothing happens when it is already deleted.
    void deleteItem(Transaction &transaction);
    // Drops the content of a deleted item, keeping its length.
    void gc(StructStore &store);
    void write(UpdateEncoderV2 &encoder, std::int64_t offset) const;

private:
    ContentKind kind_;
};

inline Item *AbstractStruct::asItem() { return isItem() ? static_cast<Item *>(this) : nullptr; }

inline bool AbstractStruct::deleted() const {
    return isGC() || static_cast<const Item *>(this)->deleted();
}

} // namespace crdt
