/*
 * Reads the pixel size of a PNG, JPEG, GIF, WebP or BMP image from its header fields, without
 * decoding the image. HeaderReader picks the format by signature and walks the bytes through an
 * accessor, which serves either a memory block or a file loaded in windows. The accessors check
 * each index and throw PastTheEnd, which readPixelSize turns into "no size", so damaged or cut-off
 * data ends the same way as an unknown format. The public functions differ only in the accessor
 * they set up.
 */
#include "zorv_richtext/input/external_image_pixel_size.h"

#include "input/image_header_bytes.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zorv::richtext {

namespace {

// A read past the end of the data; the walk that meets it gives no size.
struct PastTheEnd {};

// Image bytes held in memory.
class MemoryImageBytes {
public:
    // Keeps a pointer into the array and copies nothing, so the array must outlive this object and
    // stay unchanged.
    explicit MemoryImageBytes(const QByteArray &bytes)
        : _data(reinterpret_cast<const unsigned char *>(bytes.constData())), _size(bytes.size()) {}
    qint64 size() const { return _size; }
    unsigned char at(qint64 i) const {
        if (i < 0 || i >= _size)
            throw PastTheEnd{};
        return _data[i];
    }

private:
    const unsigned char *_data;
    qint64 _size;
};

// Image bytes read from a file on demand, a small window at a time, so that a walk that
// jumps over a segment never reads it.
class FileImageBytes {
public:
    static constexpr qint64 windowSize = 4096;

    // The size is taken once, here. If the file shrinks later, a window comes up short and load
    // reports the end of the data. The QFile is held by reference and has to stay open.
    explicit FileImageBytes(QFile &file) : _file(file), _size(file.size()) {}
    qint64 size() const { return _size; }
    // The window starts out empty, so the first access always loads. The method is const for the
    // sake of HeaderReader, which holds a const reference; the window members are mutable for that
    // reason.
    unsigned char at(qint64 i) const {
        if (i < 0 || i >= _size)
            throw PastTheEnd{};
        if (i < _windowStart || i >= _windowStart + qint64(_window.size()))
            load(i);
        return _window[size_t(i - _windowStart)];
    }
    qint64 bytesRead() const { return _bytesRead; }

private:
    void load(qint64 i) const {
        // Windows start at multiples of 4096 and the last one is cut at the end of the file: index
        // 10000 in a file of 10500 bytes loads 2308 bytes from offset 8192.
        const qint64 start = i - i % windowSize;
        const qint64 length = std::min(windowSize, _size - start);
        _window.resize(size_t(length));
        if (!_file.seek(start) || _file.read(reinterpret_cast<char *>(_window.data()), length) != length) {
            // An empty window matches no index, so a later access loads again instead of reading
            // bytes from a failed load.
            _window.clear();
            throw PastTheEnd{};
        }
        _windowStart = start;
        _bytesRead += length;
    }

    QFile &_file;
    qint64 _size;
    mutable std::vector<unsigned char> _window;
    mutable qint64 _windowStart = 0;
    mutable qint64 _bytesRead = 0;
};

std::optional<ExternalImagePixelSize> positivePixelSize(qint64 width, qint64 height) {
    if (width < 1 || height < 1)
        return std::nullopt;
    return ExternalImagePixelSize{width, height};
}

template <typename Bytes>
class HeaderReader {
public:
    explicit HeaderReader(const Bytes &bytes) : b(bytes) {}

    // Returns no size for an unknown signature, and also for a known one whose header is
    // malformed; no second format is tried. It can throw PastTheEnd, so call it through
    // readPixelSize.
    std::optional<ExternalImagePixelSize> pixelSize() const {
        if (b.size() == 0)
            return std::nullopt;
        if (startsWith({137, 80, 78, 71, 13, 10, 26, 10}))
            return pngPixelSize();
        if (startsWith({255, 216, 255}))
            return jpegPixelSize();
        if (asciiAt(0, "GIF87a") || asciiAt(0, "GIF89a"))
            return gifPixelSize();
        if (b.size() >= 12 && asciiAt(0, "RIFF") && asciiAt(8, "WEBP"))
            return webpPixelSize();
        if (asciiAt(0, "BM"))
            return bmpPixelSize();
        return std::nullopt;
    }

private:
    const Bytes &b;

    bool startsWith(std::initializer_list<unsigned char> signature) const {
        if (b.size() < qint64(signature.size()))
            return false;
        qint64 i = 0;
        for (unsigned char expected : signature)
            if (b.at(i++) != expected)
                return false;
        return true;
    }
    // False when the data is too short.
    bool asciiAt(qint64 offset, const char *ascii) const {
        const qint64 n = qint64(std::strlen(ascii));
        if (offset < 0 || offset + n > b.size())
            return false;
        for (qint64 i = 0; i < n; ++i)
            if (b.at(offset + i) != static_cast<unsigned char>(ascii[i]))
                return false;
        return true;
    }
    quint32 uint16LittleEndian(qint64 i) const { return quint32(b.at(i)) | quint32(b.at(i + 1)) << 8; }
    quint32 uint16BigEndian(qint64 i) const { return quint32(b.at(i)) << 8 | quint32(b.at(i + 1)); }
    quint32 uint16Endian(qint64 i, bool littleEndian) const {
        return littleEndian ? uint16LittleEndian(i) : uint16BigEndian(i);
    }
    quint32 uint24LittleEndian(qint64 i) const {
        return quint32(b.at(i)) | quint32(b.at(i + 1)) << 8 | quint32(b.at(i + 2)) << 16;
    }
    // The multi-byte readers are built from at(), so each byte is checked against the end of the
    // data and no alignment is needed.
    quint32 uint32LittleEndian(qint64 i) const { return uint16LittleEndian(i) | uint16LittleEndian(i + 2) << 16; }
    quint32 uint32BigEndian(qint64 i) const { return uint16BigEndian(i) << 16 | uint16BigEndian(i + 2); }
    quint32 uint32Endian(qint64 i, bool littleEndian) const {
        return littleEndian ? uint32LittleEndian(i) : uint32BigEndian(i);
    }
    qint32 int32LittleEndian(qint64 i) const { return qint32(uint32LittleEndian(i)); }

    std::optional<ExternalImagePixelSize> pngPixelSize() const {
        // IHDR must be the first chunk: 8 signature bytes and a 4-byte length put its name at 12,
        // its width at 16 and its height at 20. The height ends at 24, hence the minimum size.
        if (b.size() < 24 || !asciiAt(12, "IHDR"))
            return std::nullopt;
        return positivePixelSize(uint32BigEndian(16), uint32BigEndian(20));
    }

    std::optional<ExternalImagePixelSize> gifPixelSize() const {
        if (b.size() < 10)
            return std::nullopt;
        return positivePixelSize(uint16LittleEndian(6), uint16LittleEndian(8));
    }

    std::optional<ExternalImagePixelSize> bmpPixelSize() const {
        if (b.size() < 26)
            return std::nullopt;
        const quint32 headerSize = uint32LittleEndian(14);
        // The 12-byte header stores unsigned 16-bit sizes, while headers of 40 bytes and more
        // store signed 32-bit ones. Header sizes in between give no result.
        if (headerSize == 12)
            return positivePixelSize(uint16LittleEndian(18), uint16LittleEndian(20));
        // A negative height marks rows stored from the top down, so -600 means 600 pixels.
        // Widening to 64 bits first matters for the lowest 32-bit value, whose absolute value does
        // not fit 32 bits. A negative width is rejected by positivePixelSize.
        if (headerSize >= 40)
            return positivePixelSize(int32LittleEndian(18), std::llabs(qint64(int32LittleEndian(22))));
        return std::nullopt;
    }

    // The range 192 to 207 holds the frame headers, except for 196, 200 and 204, which mark other
    // segments and carry no size.
    static bool isStartOfFrame(unsigned marker) {
        return marker >= 192 && marker <= 207 && marker != 196 && marker != 200 && marker != 204;
    }

    // Real files reach their frame within a few hundred segments and have at most a few
    // fill bytes between them; a walk past either bound is over data that is no header
    // (a file of zeros would otherwise be read whole, a byte at a time).
    static constexpr qint64 maxJpegFillBytes = 64 * 1024;
    static constexpr int maxJpegSegments = 1024;

    // Walks from marker to marker and jumps over each segment by its length until a frame header
    // gives the size. An orientation is picked up on the way, so it counts only if its segment
    // comes before the frame.
    std::optional<ExternalImagePixelSize> jpegPixelSize() const {
        const qint64 n = b.size();
        // Skips the two bytes of the start marker, which the signature test has already matched.
        qint64 i = 2;
        qint64 fillLeft = maxJpegFillBytes;
        std::optional<int> orientation;
        for (int segments = 0; segments < maxJpegSegments; ++segments) {
            // Room for the marker's own 0xFF and its code besides the fill.
            const qint64 scanEnd = std::min(n, i + 2 + fillLeft);
            const qint64 scanStart = i;
            // Finds the next marker: first skips bytes that are not 255, then the run of 255s, so
            // that i lands on the marker code.
            while (i < scanEnd && b.at(i) != 255)
                ++i;
            while (i < scanEnd && b.at(i) == 255)
                ++i;
            // The fill budget is shared by the whole walk. For the bytes 0, 0, 255, 255, 224 the
            // position moves by 4 and 3 are charged, as one 255 belongs to the marker itself.
            fillLeft -= i - scanStart - 1;
            if (i >= scanEnd)
                return std::nullopt;
            const unsigned marker = b.at(i);
            // End of image or start of scan: compressed data follows, and no frame header was
            // found before it.
            if (marker == 217 || marker == 218)
                return std::nullopt;
            // These markers stand alone, with no length field, so only the code byte is skipped.
            if (marker == 1 || (marker >= 208 && marker <= 215) || marker == 216) {
                i += 1;
                continue;
            }
            if (i + 3 > n)
                return std::nullopt;
            const qint64 length = uint16BigEndian(i + 1);
            // The length counts its own two bytes but not the marker. With the code at 20 and a
            // length of 16, the segment ends at 37, where the next marker is expected. A length
            // below 2 is impossible and would let the walk stall or stay inside the length field.
            const qint64 segmentEnd = i + 1 + length;
            if (length < 2 || segmentEnd > n)
                return std::nullopt;
            // Other data, such as XMP, can use the same marker. The search goes on until one
            // segment yields an orientation, and later ones are then ignored.
            if (marker == 225 && !orientation)
                orientation = jpegExifOrientation(i + 3, segmentEnd);
            if (isStartOfFrame(marker)) {
                // The payload starts with one precision byte at i + 3, then height at i + 4 and
                // width at i + 6, so the segment has to reach i + 8.
                if (segmentEnd < i + 8)
                    return std::nullopt;
                return orientedJpegPixelSize(uint16BigEndian(i + 6), uint16BigEndian(i + 4), orientation);
            }
            i = segmentEnd;
        }
        return std::nullopt;
    }

    static std::optional<ExternalImagePixelSize> orientedJpegPixelSize(qint64 width, qint64 height,
                                                                       std::optional<int> orientation) {
        // Orientations 5 to 8 turn the picture by a quarter, so a 4000 by 3000 frame with
        // orientation 6 is shown as 3000 by 4000.
        if (orientation && *orientation >= 5 && *orientation <= 8)
            std::swap(width, height);
        return positivePixelSize(width, height);
    }

    // Takes the segment's payload from s up to, but not including, e. The 14 bytes required are
    // the 6-byte Exif prefix and the 8-byte TIFF header; offsets inside the TIFF data count from
    // t, not from s. A value outside 1 to 8 gives no orientation, which leaves the frame size as
    // stored.
    std::optional<int> jpegExifOrientation(qint64 s, qint64 e) const {
        if (e - s < 14 || !asciiAt(s, "Exif") || b.at(s + 4) != 0 || b.at(s + 5) != 0)
            return std::nullopt;
        const qint64 t = s + 6;
        if (t + 8 > e)
            return std::nullopt;
        const std::optional<bool> littleEndian = tiffLittleEndian(t);
        if (!littleEndian || uint16Endian(t + 2, *littleEndian) != 42)
            return std::nullopt;
        const qint64 firstDirectory = uint32Endian(t + 4, *littleEndian);
        // Since t is s + 6, this limit keeps d + 2 within e, so the entry count is read from
        // inside the segment.
        if (firstDirectory > e - s - 8)
            return std::nullopt;
        const qint64 d = t + firstDirectory;
        const qint64 count = uint16Endian(d, *littleEndian);
        // Each entry takes 12 bytes. Checking the count first keeps the loop below inside the
        // segment: with 30 bytes after the count, at most 2 entries are accepted.
        if (count > (e - d - 2) / 12)
            return std::nullopt;
        for (qint64 k = 0; k < count; ++k) {
            const qint64 entry = d + 2 + 12 * k;
            if (uint16Endian(entry, *littleEndian) != 274)
                continue;
            // Tag 274 is the orientation, and it must be a single 16-bit value (type 3, count 1).
            // Such a value sits directly in the entry at offset 8.
            if (uint16Endian(entry + 2, *littleEndian) != 3 || uint32Endian(entry + 4, *littleEndian) != 1)
                return std::nullopt;
            const quint32 value = uint16Endian(entry + 8, *littleEndian);
            if (value >= 1 && value <= 8)
                return int(value);
            return std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<bool> tiffLittleEndian(qint64 t) const {
        if (asciiAt(t, "II"))
            return true;
        if (asciiAt(t, "MM"))
            return false;
        return std::nullopt;
    }

    std::optional<ExternalImagePixelSize> webpPixelSize() const {
        const qint64 n = b.size();
        // The first chunk follows the 12 bytes of RIFF, file size and WEBP. Each chunk has a
        // 4-byte name, a 4-byte length and its data.
        qint64 cursor = 12;
        while (cursor + 8 <= n) {
            const qint64 size = uint32LittleEndian(cursor + 4);
            const qint64 data = cursor + 8;
            const qint64 dataEnd = data + size;
            if (dataEnd > n)
                return std::nullopt;
            std::optional<ExternalImagePixelSize> found;
            if (asciiAt(cursor, "VP8X"))
                found = size >= 10 ? positivePixelSize(qint64(uint24LittleEndian(data + 4)) + 1,
                                                       qint64(uint24LittleEndian(data + 7)) + 1)
                                   : std::nullopt;
            else if (asciiAt(cursor, "VP8L"))
                found = webpLosslessPixelSize(data, size);
            else if (asciiAt(cursor, "VP8 "))
                found = webpLossyPixelSize(data, size);
            if (found)
                return found;
            // Chunk data is padded to an even length, and the length field leaves the padding out:
            // 5 bytes of data take up 6. A chunk that gave no size is passed over in the same way.
            cursor = dataEnd + (size % 2 == 1 ? 1 : 0);
        }
        return std::nullopt;
    }

    std::optional<ExternalImagePixelSize> webpLosslessPixelSize(qint64 data, qint64 size) const {
        if (size < 5 || b.at(data) != 0x2F)
            return std::nullopt;
        // Width and height minus one are packed as 14 bits each, lowest bits first. With b1 =
        // 0xFF, b2 = 0xC1, b3 = 0x3F and b4 = 0 the width is 0x1FF + 1 = 512 and the height is 3 +
        // 252 + 1 = 256.
        const quint32 b1 = b.at(data + 1), b2 = b.at(data + 2), b3 = b.at(data + 3), b4 = b.at(data + 4);
        const qint64 width = qint64(b1 | (b2 & 0x3F) << 8) + 1;
        const qint64 height = qint64((b2 >> 6) | b3 << 2 | (b4 & 0x0F) << 10) + 1;
        return positivePixelSize(width, height);
    }

    std::optional<ExternalImagePixelSize> webpLossyPixelSize(qint64 data, qint64 size) const {
        if (size < 10 || b.at(data + 3) != 157 || b.at(data + 4) != 1 || b.at(data + 5) != 42)
            return std::nullopt;
        // Only the low 14 bits are the size; the mask drops the two scaling bits above them.
        return positivePixelSize(uint16LittleEndian(data + 6) & 0x3FFF, uint16LittleEndian(data + 8) & 0x3FFF);
    }
};

template <typename Bytes>
std::optional<ExternalImagePixelSize> readPixelSize(const Bytes &bytes) {
    try {
        return HeaderReader<Bytes>(bytes).pixelSize();
    } catch (const PastTheEnd &) {
        return std::nullopt;
    }
}

} // namespace

std::optional<ExternalImagePixelSize> externalImagePixelSizeFromBytes(const QByteArray &bytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    return readPixelSize(MemoryImageBytes(bytes));
}

std::optional<ExternalImagePixelSize> externalImagePixelSizeFromFile(const QString &path) {
    return detail::externalImagePixelSizeFromFile(path, nullptr);
}

std::optional<ExternalImagePixelSize> detail::externalImagePixelSizeFromFile(const QString &path,
                                                                             qint64 *bytesRead) {
    // Set before the early return, so a file that cannot be opened or is empty reports zero bytes
    // read.
    if (bytesRead)
        *bytesRead = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return std::nullopt;
    const FileImageBytes bytes(file);
    std::optional<ExternalImagePixelSize> size = readPixelSize(bytes);
    if (bytesRead)
        *bytesRead = bytes.bytesRead();
    return size;
}

} // namespace zorv::richtext
