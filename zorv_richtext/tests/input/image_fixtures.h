/*
 * Builds small image files in memory, as raw bytes, for tests that need a known pixel size or
 * format. Everything goes through ByteWriter, whose calls chain and append in order; each format
 * function returns the finished chain as a QByteArray. The formats disagree on byte order, so the
 * choice of big- or little-endian helper is part of each layout. Some functions yield pieces to be
 * nested: EXIF segments go into jpeg(), and WebP data goes through webpChunk() and then riff().
 */
#pragma once
// Image headers built byte by byte for the pixel size, input and store tests.
#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <optional>

namespace zorv::richtext::test {

class ByteWriter {
public:
    // Keeps the low eight bits, so the wider helpers can shift without masking: u16be(0x1234)
    // appends 0x12 and then 0x34.
    ByteWriter &u8(int v) {
        _bytes.append(char(v & 0xFF));
        return *this;
    }
    ByteWriter &bytes(std::initializer_list<int> values) {
        for (int v : values)
            u8(v);
        return *this;
    }
    // Copies up to the first NUL and leaves it out, so zero bytes after a tag have to be added
    // with zeros().
    ByteWriter &ascii(const char *text) {
        _bytes.append(text);
        return *this;
    }
    ByteWriter &raw(const QByteArray &data) {
        _bytes.append(data);
        return *this;
    }
    ByteWriter &u16be(quint32 v) { return u8(int(v >> 8)).u8(int(v)); }
    ByteWriter &u16le(quint32 v) { return u8(int(v)).u8(int(v >> 8)); }
    ByteWriter &u16(quint32 v, bool littleEndian) { return littleEndian ? u16le(v) : u16be(v); }
    ByteWriter &u24le(quint32 v) { return u8(int(v)).u8(int(v >> 8)).u8(int(v >> 16)); }
    ByteWriter &u32be(quint32 v) { return u16be(v >> 16).u16be(v & 0xFFFF); }
    ByteWriter &u32le(quint32 v) { return u16le(v & 0xFFFF).u16le(v >> 16); }
    ByteWriter &u32(quint32 v, bool littleEndian) { return littleEndian ? u32le(v) : u32be(v); }
    ByteWriter &zeros(int n) {
        _bytes.append(QByteArray(n, '\0'));
        return *this;
    }
    const QByteArray &data() const { return _bytes; }
    // Lets a chain be returned directly from a function yielding QByteArray; the result stays
    // valid after the temporary writer is gone.
    operator QByteArray() const { return _bytes; }

private:
    QByteArray _bytes;
};

// The chunk length 13 covers the two four-byte sizes and the five bytes after them, not the chunk
// type or the checksum field.
inline QByteArray pngHeader(quint32 width, quint32 height) {
    return ByteWriter()
        .bytes({137, 80, 78, 71, 13, 10, 26, 10})
        .u32be(13)
        .ascii("IHDR")
        .u32be(width)
        .u32be(height)
        .bytes({8, 6, 0, 0, 0})
        .u32be(0);
}

inline QByteArray gifHeader(quint32 width, quint32 height) {
    return ByteWriter().ascii("GIF89a").u16le(width).u16le(height).bytes({0xF7, 0, 0});
}

// An APP1 segment with an EXIF directory holding only an orientation entry.
inline QByteArray exifSegment(int orientation, bool littleEndian = true, int type = 3, int count = 1) {
    ByteWriter body;
    body.ascii("Exif").zeros(2);
    // The offset 8 is counted from the byte-order mark, not from "Exif", and points just past this
    // eight-byte header.
    body.ascii(littleEndian ? "II" : "MM").u16(42, littleEndian).u32(8, littleEndian);
    body.u16(1, littleEndian);
    body.u16(274, littleEndian).u16(quint32(type), littleEndian).u32(quint32(count), littleEndian);
    // A two-byte value sits at the start of its four-byte field in either byte order, so the
    // padding comes after it.
    body.u16(quint32(orientation), littleEndian).zeros(2);
    body.u32(0, littleEndian);
    // The segment length is big-endian even when the body is not, and counts its own two bytes: a
    // 32-byte body gives 34.
    return ByteWriter().bytes({0xFF, 0xE1}).u16be(quint32(body.data().size() + 2)).raw(body);
}

// An APP1 segment that is not EXIF (XMP-like).
inline QByteArray nonExifApp1() {
    // The explicit length keeps the NUL inside the literal, where a C string would end.
    const QByteArray body("http://ns.adobe.com/xap/1.0/\0<x/>", 34);
    return ByteWriter().bytes({0xFF, 0xE1}).u16be(quint32(body.size() + 2)).raw(body);
}

// Height is stored before width. The length 17 is 8 fixed bytes, its own two included, plus 3 for
// each of 3 components.
inline QByteArray jpegFrame(quint32 width, quint32 height, int marker = 0xC0) {
    return ByteWriter()
        .bytes({0xFF, marker})
        .u16be(17)
        .u8(8)
        .u16be(height)
        .u16be(width)
        .u8(3)
        .bytes({1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
}

inline QByteArray startOfScan() { return ByteWriter().bytes({0xFF, 0xDA}).u16be(8).bytes({1, 1, 0, 0, 63, 0}); }

// SOI, the segments given, a frame, a scan and EOI.
inline QByteArray jpeg(quint32 width, quint32 height, const QByteArray &segmentsBeforeFrame = {}) {
    return ByteWriter()
        .bytes({0xFF, 0xD8})
        .raw(segmentsBeforeFrame)
        .raw(jpegFrame(width, height))
        .raw(startOfScan())
        .bytes({0x12, 0x34, 0xFF, 0xD9});
}

// The size field leaves out "RIFF" and itself but counts "WEBP", hence the 4 added.
inline QByteArray riff(const QByteArray &chunks) {
    return ByteWriter().ascii("RIFF").u32le(quint32(chunks.size() + 4)).ascii("WEBP").raw(chunks);
}

inline QByteArray webpChunk(const char *fourcc, const QByteArray &data) {
    ByteWriter chunk;
    chunk.ascii(fourcc).u32le(quint32(data.size())).raw(data);
    // Chunks are padded to an even length, but the size field keeps the unpadded one: the 5 bytes
    // of vp8lData() are declared as 5 and occupy 6.
    if (data.size() % 2 == 1)
        chunk.u8(0);
    return chunk;
}

inline QByteArray vp8Data(quint32 width, quint32 height) {
    return ByteWriter().bytes({0x30, 0x01, 0x00, 157, 1, 42}).u16le(width).u16le(height);
}

// Packs width and height, each less one, into 14 bits apiece, low bits first. For 4x3, w is 3 and
// h is 2, giving 0x2F, 0x03, 0x80, 0x00, 0x00. Both sizes must be at least 1, since zero would
// wrap.
inline QByteArray vp8lData(quint32 width, quint32 height) {
    const quint32 w = width - 1, h = height - 1;
    return ByteWriter().u8(0x2F).u8(int(w & 0xFF)).u8(int(((w >> 8) & 0x3F) | ((h & 0x03) << 6))).u8(int(h >> 2)).u8(
        int((h >> 10) & 0x0F));
}

// Sizes are stored less one in three bytes each, so neither may be zero.
inline QByteArray vp8xData(quint32 width, quint32 height) {
    return ByteWriter().u8(0x10).zeros(3).u24le(width - 1).u24le(height - 1);
}

// A BMP header: the 14-byte file header, then a DIB header of the given size.
inline QByteArray bmp(quint32 headerSize, qint32 width, qint32 height) {
    ByteWriter w;
    w.ascii("BM").u32le(0).u32le(0).u32le(14 + headerSize).u32le(headerSize);
    // The 12-byte header holds 16-bit sizes, the larger ones 32-bit. There, 16 bytes are written
    // before the padding, so a 40-byte header gets 24 zeros, and a negative height keeps its two's
    // complement bits.
    if (headerSize == 12)
        w.u16le(quint32(width)).u16le(quint32(height)).u16le(1).u16le(24);
    else
        w.u32le(quint32(width)).u32le(quint32(height)).u16le(1).u16le(24).zeros(int(headerSize) - 16);
    return w;
}

} // namespace zorv::richtext::test
