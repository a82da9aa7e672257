#pragma once
#include "crdt/id.h"

#include <cstdint>

namespace crdt {

class Item;
class UpdateEncoderV2;

// A run of units of one client with consecutive clocks: an Item or a GC placeholder.
class AbstractStruct {
public:
    enum class Kind : std::uint8_t { Item, GC };

    virtual ~AbstractStruct() = default;

    ID id;
    std::int64_t length;

    bool isItem() const { return kind_ == Kind::Item; }
    bool isGC() const { return kind_ == Kind::GC; }
    Item *asItem();
    bool deleted() const;
    // Absorbs the right neighbour when both can be one struct.
    bool mergeWith(AbstractStruct *right);
    void write(UpdateEncoderV2 &encoder, std::int64_t offset) const;

protected:
    AbstractStruct(Kind kind, ID id, std::int64_t length) : id(id), length(length), kind_(kind) {}

private:
    Kind kind_;
};

// Units whose item was dropped because its parent type was collected.
class GC final : public AbstractStruct {
public:
    GC(ID id, std::int64_t length) : AbstractStruct(Kind::GC, id, length) {}
    bool mergeWith(AbstractStruct *right);
    void write(UpdateEncoderV2 &encoder, std::int64_t offset) const;
};

} // namespace crdt
