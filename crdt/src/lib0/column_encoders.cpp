/*
 * Compresses columns of values by counting runs and writing a run's count only once the run is
 * over. The two Opt encoders hold their last run back until toArray, which flushes it and zeroes
 * the count so that a second call does not write that run again.
 */
#include "crdt/lib0/column_encoders.h"

namespace crdt {

void RleEncoder::write(std::uint8_t v) {
    if (last_ && *last_ == v) {
        ++count_;
        return;
    }
    // The count, less one, goes out ahead of the next value: 5, 5, 5, 8 gives 5, 2, 8.
    if (count_ > 0)
        stream.writeVarUint(count_ - 1);
    stream.write(v);
    count_ = 1;
    last_ = v;
}

void UintOptRleEncoder::write(std::int64_t v) {
    if (last_ == v) {
        ++count_;
        return;
    }
    flush();
    count_ = 1;
    last_ = v;
}

void UintOptRleEncoder::flush() {
    if (count_ == 0)
        return;
    if (count_ == 1) {
        stream.writeVarInt(last_);
    } else {
        // A negated value says that a count follows: 7, 7, 7 gives -7, then 1.
        stream.writeVarInt(-last_, last_ == 0);
        stream.writeVarUint(count_ - 2);
    }
}

const std::vector<std::uint8_t> &UintOptRleEncoder::toArray() {
    flush();
    count_ = 0;
    return stream.bytes();
}

void IntDiffOptRleEncoder::write(std::int64_t v) {
    if (diff_ == v - last_) {
        last_ = v;
        ++count_;
        return;
    }
    flush();
    count_ = 1;
    diff_ = v - last_;
    last_ = v;
}

void IntDiffOptRleEncoder::flush() {
    if (count_ == 0)
        return;
    std::int64_t b = count_ == 1 ? 0 : 1;
    // The lowest bit of the magnitude tells whether a count follows: three steps of +1 give 3,
    // then 1.
    std::int64_t coded = diff_ >= 0 ? 2 * diff_ + b : -(2 * -diff_ + b);
    stream.writeVarInt(coded);
    if (count_ > 1)
        stream.writeVarUint(count_ - 2);
}

const std::vector<std::uint8_t> &IntDiffOptRleEncoder::toArray() {
    flush();
    count_ = 0;
    return stream.bytes();
}

void StringEncoder::write(QStringView s) {
    sb_ += s;
    lengthEncoder_.write(s.size());
}

std::vector<std::uint8_t> StringEncoder::toArray() {
    ByteArrayOutputStream out;
    out.writeVarString(sb_);
    out.writeBytes(lengthEncoder_.toArray());
    return out.bytes();
}

} // namespace crdt
