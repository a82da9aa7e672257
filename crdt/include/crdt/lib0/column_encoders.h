/*
 * Each encoder takes one value per write call and keeps its current run in members between calls,
 * so the stream alone may lack the latest values. Call toArray for the result once the writing is
 * done.
 */
#pragma once
// Run-length coded columns of the update format.
#include "crdt/lib0/byte_array_output_stream.h"

#include <optional>

namespace crdt {

class AbstractStreamEncoder {
public:
    virtual ~AbstractStreamEncoder() = default;
    // Returns a reference to the stream's own buffer, so it must not be used after the encoder is
    // gone.
    virtual const std::vector<std::uint8_t> &toArray() { return stream.bytes(); }

protected:
    ByteArrayOutputStream stream;
};

class RleEncoder : public AbstractStreamEncoder {
public:
    void write(std::uint8_t v);

private:
    // Optional, so that "nothing written yet" differs from a written 0.
    std::optional<std::uint8_t> last_;
    std::uint64_t count_ = 0;
};

class UintOptRleEncoder : public AbstractStreamEncoder {
public:
    void write(std::int64_t v);
    const std::vector<std::uint8_t> &toArray() override;

private:
    void flush();
    std::int64_t last_ = 0;
    std::uint64_t count_ = 0;
};

class IntDiffOptRleEncoder : public AbstractStreamEncoder {
public:
    void write(std::int64_t v);
    const std::vector<std::uint8_t> &toArray() override;

private:
    void flush();
    std::int64_t last_ = 0;
    std::int64_t diff_ = 0;
    std::uint64_t count_ = 0;
};

class StringEncoder {
public:
    void write(QStringView s);
    std::vector<std::uint8_t> toArray();

private:
    QString sb_;
    UintOptRleEncoder lengthEncoder_;
};

} // namespace crdt
