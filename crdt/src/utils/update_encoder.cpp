/*
 * Encodes structs and delete ranges into the binary update format. Struct fields are spread over
 * separate column encoders, so that similar values lie together, while other data goes to
 * restEncoder; toArray joins the columns at the end. writeClientsStructs picks what a given state
 * vector lacks and passes it to writeStructs client by client.
 */
#include "crdt/utils/update_encoder.h"

#include "crdt/structs/item.h"
#include "crdt/y_value.h"

#include <algorithm>
#include <stdexcept>

namespace crdt {

// Clocks are stored as the distance from the end of the previous range, so ranges must come in
// ascending order, with writeDsLen after each writeDsClock. From a current value of 0, ranges 5 to
// 7 and 10 to 11 are written as 5, 2, 2, 1.
void DSEncoderV2::writeDsClock(std::int64_t clock) {
    restEncoder.writeVarUint(std::uint64_t(clock - dsCurVal_));
    dsCurVal_ = clock;
}

void DSEncoderV2::writeDsLen(std::int64_t length) {
    // The length is stored less one, so zero would wrap to a huge unsigned value.
    if (length < 1)
        throw std::invalid_argument("Invalid delete range length");
    restEncoder.writeVarUint(std::uint64_t(length - 1));
    dsCurVal_ += length;
}

void UpdateEncoderV2::writeLeftId(const ID &id) {
    clientEncoder_.write(id.client);
    leftClockEncoder_.write(id.clock);
}

void UpdateEncoderV2::writeRightId(const ID &id) {
    clientEncoder_.write(id.client);
    rightClockEncoder_.write(id.clock);
}

void UpdateEncoderV2::writeKey(const QString &key) {
    keyClockEncoder_.write(keyClock_++);
    stringEncoder_.write(key);
}

void UpdateEncoderV2::writeAny(const YValue &value) { restEncoder.writeAny(value); }

void UpdateEncoderV2::writeBuffer(const QByteArray &bytes) {
    restEncoder.writeVarUint(std::uint64_t(bytes.size()));
    restEncoder.writeBuffer(bytes, bytes.size());
}

QByteArray UpdateEncoderV2::toArray() {
    ByteArrayOutputStream out;
    out.write(0);
    // The order of the columns is part of the format and must match the reader. Each column
    // carries its length; the rest comes last without one and runs to the end.
    out.writeVarUint8Array(keyClockEncoder_.toArray());
    out.writeVarUint8Array(clientEncoder_.toArray());
    out.writeVarUint8Array(leftClockEncoder_.toArray());
    out.writeVarUint8Array(rightClockEncoder_.toArray());
    out.writeVarUint8Array(infoEncoder_.toArray());
    out.writeVarUint8Array(stringEncoder_.toArray());
    out.writeVarUint8Array(parentInfoEncoder_.toArray());
    out.writeVarUint8Array(typeRefEncoder_.toArray());
    out.writeVarUint8Array(lengthEncoder_.toArray());
    out.writeBytes(restEncoder.bytes());
    return out.toByteArray();
}

namespace EncodingUtils {

void writeStructs(UpdateEncoderV2 &encoder, const StructList &structs, std::int64_t client, std::int64_t clock) {
    std::size_t startIndex = StructStore::findIndexSS(structs, clock);
    encoder.restEncoder.writeVarUint(structs.size() - startIndex);
    encoder.writeClient(client);
    encoder.restEncoder.writeVarUint(std::uint64_t(clock));
    const auto *first = structs[startIndex];
    // The clock may fall inside the first struct: for clock 7 and a struct at 5, the offset is 2
    // and only the remainder is written. Later structs are written whole.
    first->write(encoder, clock - first->id.clock);
    for (std::size_t i = startIndex + 1; i < structs.size(); ++i)
        structs[i]->write(encoder, 0);
}

void writeClientsStructs(UpdateEncoderV2 &encoder, const StructStore &store, const StateVector &stateMap) {
    StateVector sm;
    // Clients that are up to date are left out, so each clock kept lies inside the store's list
    // and findIndexSS will not throw. With a store at 10 for client 1 and 4 for client 2, and a
    // state map holding only 7 for client 1, the result is 7 for client 1 and 0 for client 2.
    for (const auto &[client, clock] : stateMap)
        if (clock < store.getState(client))
            sm.set(client, clock);
    for (const auto &[client, clock] : store.getStateVector())
        if (!stateMap.contains(client))
            sm.set(client, 0);
    encoder.restEncoder.writeVarUint(sm.size());
    std::vector<std::pair<std::int64_t, std::int64_t>> ordered(sm.begin(), sm.end());
    // Sorting by descending client makes the output independent of the map's iteration order.
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[client, clock] : ordered)
        writeStructs(encoder, *store.clients.find(client), client, clock);
}

} // namespace EncodingUtils

} // namespace crdt
