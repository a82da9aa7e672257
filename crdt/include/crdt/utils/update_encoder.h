/*
 * Splits an update into columns: each kind of field goes to its own encoder, so that similar
 * values sit together and collapse into runs. A column codes a value against the one before it, so
 * the order of calls on one column is part of the result. toArray() returns the outcome as one
 * byte array.
 */
#pragma once
#include "crdt/id.h"
#include "crdt/lib0/column_encoders.h"
#include "crdt/utils/struct_store.h"

#include <QByteArray>

namespace crdt {

class DSEncoderV2 {
public:
    virtual ~DSEncoderV2() = default;
    ByteArrayOutputStream restEncoder;

    void resetDsCurVal() { dsCurVal_ = 0; }
    void writeDsClock(std::int64_t clock);
    void writeDsLen(std::int64_t length);

private:
    std::int64_t dsCurVal_ = 0;
};

// The writer of update format version 2.
class UpdateEncoderV2 : public DSEncoderV2 {
public:
    void writeClient(std::int64_t client) { clientEncoder_.write(client); }
    void writeLeftId(const ID &id);
    void writeRightId(const ID &id);
    void writeInfo(std::uint8_t info) { infoEncoder_.write(info); }
    // Joins the text to one common string and records its length in a separate column, so no
    // separator is needed between strings.
    void writeString(QStringView s) { stringEncoder_.write(s); }
    void writeParentInfo(bool isYKey) { parentInfoEncoder_.write(isYKey ? 1 : 0); }
    void writeTypeRef(int ref) { typeRefEncoder_.write(ref); }
    void writeLength(std::int64_t length) { lengthEncoder_.write(length); }
    void writeKey(const QString &key);
    void writeAny(const YValue &value);
    void writeBuffer(const QByteArray &bytes);
    QByteArray toArray();

private:
    std::int64_t keyClock_ = 0;
    IntDiffOptRleEncoder keyClockEncoder_;
    UintOptRleEncoder clientEncoder_;
    // Stores steps rather than clocks: after 10, the values 12, 14 and 16 share a single run of
    // step 2.
    IntDiffOptRleEncoder leftClockEncoder_;
    IntDiffOptRleEncoder rightClockEncoder_;
    RleEncoder infoEncoder_;
    StringEncoder stringEncoder_;
    RleEncoder parentInfoEncoder_;
    UintOptRleEncoder typeRefEncoder_;
    UintOptRleEncoder lengthEncoder_;
};

namespace EncodingUtils {
void writeClientsStructs(UpdateEncoderV2 &encoder, const StructStore &store, const StateVector &stateMap);
void writeStructs(UpdateEncoderV2 &encoder, const StructList &structs, std::int64_t client, std::int64_t clock);
} // namespace EncodingUtils

} // namespace crdt
