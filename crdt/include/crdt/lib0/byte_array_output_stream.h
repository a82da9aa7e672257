#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace crdt {

class YValue;

// A growable byte buffer with the variable-length integer and string writers of the update format.
class ByteArrayOutputStream {
public:
    void write(std::uint32_t byte) {
        ensureCapacity(buf_.size() + 1);
        buf_.push_back(std::uint8_t(byte));
    }
    void writeBytes(const QByteArray &bytes) { writeBuffer(bytes, bytes.size()); }
    void writeBytes(const std::vector<std::uint8_t> &bytes);
    void writeBuffer(const QByteArray &bytes, std::int64_t length);
    void writeVarUint(std::uint64_t n);
    void writeVarInt(std::int64_t n, bool treatZeroAsNegative = false);
    // The same signed form from a sign and a magnitude: the whole unsigned range fits.
    void writeVarIntMagnitude(std::uint64_t magnitude, bool negative);
    void writeVarString(QStringView s);
    void writeVarUint8Array(const std::vector<std::uint8_t> &bytes);
    void writeAny(const YValue &value);

    std::size_t size() const { return buf_.size(); }
    const std::vector<std::uint8_t> &bytes() const { return buf_; }
    QByteArray toByteArray() const { return QByteArray(reinterpret_cast<const char *>(buf_.data()), qsizetype(buf_.size())); }
    QString toString() const;

private:
    void ensureCapacity(std::size_t needed) {
        if (needed > buf_.capacity())
            buf_.reserve(buf_.capacity() == 0 ? std::max<std::size_t>(32, needed) : needed * 2);
    }
    std::vector<std::uint8_t> buf_;
};

} // namespace crdt
