// Image sizes from the header for GIF, JPEG, WebP, PNG and BMP, by a full decode otherwise,
// and errors (never a crash) for files that are neither.
#include "testsupport/test_support.h"
#include "zorv_ui/image_file_size.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::ui;

namespace {

// Builds a one-colour image of the given size. A failed save is recorded with EXPECT, since ASSERT
// cannot be used in a function that returns a value, so the caller still gets whatever bytes were
// written.
QByteArray encode(const QSize &size, const char *format, int quality = -1) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xFF3366CC));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
    return bytes;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit. Empty input gives 0, the complement of
// the starting value.
quint32 crc32Of(const QByteArray &data) {
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which
        // would disturb the upper 24 bits.
        crc ^= quint8(ch);
        // The mask 0 − (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Overwrites sizeof(T) bytes in place, without a range check. Callers name T because it fixes the
// field's width: 60000 as quint32 fills four bytes, as quint16 two.
template <typename T>
void putBig(QByteArray &bytes, int at, T value) {
    qToBigEndian<T>(value, bytes.data() + at);
}
template <typename T>
void putLittle(QByteArray &bytes, int at, T value) {
    qToLittleEndian<T>(value, bytes.data() + at);
}

// Files whose header claims a size far beyond what a full decode may allocate: only a
// reader that stops at the header can answer them.
QByteArray hugePng() {
    // A PNG has 8 signature bytes, then the chunk length at 8, the type IHDR at 12, the width at
    // 16 and the height at 20.
    QByteArray b = encode(QSize(37, 19), "PNG");
    putBig<quint32>(b, 16, 60000);
    putBig<quint32>(b, 20, 50000);
    // Has to come after both sizes are written, because the checksum covers them; a reader that
    // verifies it would refuse the file otherwise. 4 type bytes and 13 data bytes from 12 on end
    // at 29, where the checksum stands.
    putBig<quint32>(b, 29, crc32Of(b.mid(12, 17))); // IHDR type and data
    return b;
}

QByteArray hugeJpeg() {
    QByteArray b = encode(QSize(37, 19), "JPEG");
    // Finds the baseline frame header. Its marker and length take two bytes each and the precision
    // one, which puts the height at + 5 and the width at + 7.
    const int sof = int(b.indexOf(QByteArray("\xFF\xC0", 2)));
    EXPECT_GT(sof, 0);
    putBig<quint16>(b, sof + 5, 50000); // height, then width
    putBig<quint16>(b, sof + 7, 60000);
    return b;
}

// Writes the size in both places where a GIF holds one, so a reader gets the same answer from
// either. The fields are 16 bits wide, which limits a side to 65535.
QByteArray tinyGif(quint16 width, quint16 height) {
    QByteArray b = QByteArray::fromHex("474946383961010001008000" "00ffffff000000" "21f90401000000002c"
                                       "00000000010001000002024401003b");
    putLittle<quint16>(b, 6, width); // logical screen
    putLittle<quint16>(b, 8, height);
    putLittle<quint16>(b, 32, width); // the image
    putLittle<quint16>(b, 34, height);
    return b;
}

QByteArray hugeWebp() {
    QByteArray b = encode(QSize(37, 19), "WEBP", 80);
    // The trailing blank is part of the chunk name. This check and the next make sure that the
    // fixed offsets 26 and 28 really hold the sizes.
    EXPECT_EQ(b.mid(12, 4), QByteArray("VP8 ")) << "a lossy WebP";
    EXPECT_EQ(b.mid(23, 3), QByteArray::fromHex("9d012a"));
    // A lossy WebP keeps each side in 14 bits, at most 16383, with scaling in the two bits above.
    // 16000 fits and leaves those bits zero.
    putLittle<quint16>(b, 26, 16000);
    putLittle<quint16>(b, 28, 16000);
    return b;
}

QByteArray hugeBmp() {
    QByteArray b = encode(QSize(37, 19), "BMP");
    // The fields are signed, as a BMP may give a negative height for rows stored from the top.
    putLittle<qint32>(b, 18, 12000); // the BMP reader takes no more than this
    putLittle<qint32>(b, 22, 9000);
    return b;
}

// Keeps the chunk name IDAT and the 6 bytes after it, so the header is whole and the pixels are
// not.
QByteArray cutInsideData(const QByteArray &png) { return png.left(png.indexOf("IDAT") + 10); }

// A TIFF whose width and height tags are set to the given values.
QByteArray tiffWithSize(quint32 width, quint32 height) {
    QByteArray b = encode(QSize(41, 23), "TIFF");
    // The length 4 is given because the text ends in a zero byte. "II" marks little-endian order,
    // on which the reads below depend.
    EXPECT_EQ(b.left(4), QByteArray("II*\0", 4));
    const quint32 ifd = qFromLittleEndian<quint32>(b.constData() + 4);
    const quint16 entries = qFromLittleEndian<quint16>(b.constData() + ifd);
    for (int i = 0; i < entries; ++i) {
        // The directory starts with a two-byte count, followed by 12-byte entries: entry 0 lies at
        // ifd + 2, entry 1 at ifd + 14. Each holds the tag at 0, the type at 2 and the value at 8.
        const int at = int(ifd) + 2 + 12 * i;
        const quint16 tag = qFromLittleEndian<quint16>(b.constData() + at);
        const quint16 type = qFromLittleEndian<quint16>(b.constData() + at + 2);
        if (tag != 256 && tag != 257)
            continue;
        const quint32 value = tag == 256 ? width : height;
        // Type 3 is a 16-bit value, so the size is written in the width that the entry declares.
        // 40000 still fits.
        if (type == 3)
            putLittle<quint16>(b, at + 8, quint16(value));
        else
            putLittle<quint32>(b, at + 8, value);
    }
    return b;
}

// The directory and its files vanish with this object, so the paths are good only while it lives.
// Writing a name again replaces the content, and the file is closed before its path is returned.
struct Files {
    QTemporaryDir dir;
    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

} // namespace

TEST(ReadImageFileSize, TheFiveHeaderFormatsAreReadFromTheHeaderAlone) {
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("webp")) << "the WebP image plug-in is missing";
    Files files;
    struct Case {
        const char *what;
        QByteArray bytes;
        ImageSize size;
    };
    const std::vector<Case> cases = {
        {"GIF", tinyGif(1, 1), {1, 1}},
        {"GIF, huge", tinyGif(60000, 50000), {60000, 50000}},
        {"JPEG", encode(QSize(321, 123), "JPEG"), {321, 123}},
        {"JPEG, huge", hugeJpeg(), {60000, 50000}},
        {"WebP", encode(QSize(321, 123), "WEBP", 80), {321, 123}},
        {"WebP, huge", hugeWebp(), {16000, 16000}},
        {"PNG", encode(QSize(321, 123), "PNG"), {321, 123}},
        {"PNG, huge", hugePng(), {60000, 50000}},
        {"BMP", encode(QSize(321, 123), "BMP"), {321, 123}},
        {"BMP, huge", hugeBmp(), {12000, 9000}},
        // Cut inside the pixel data: still answered from the header.
        {"PNG, cut inside its data", cutInsideData(encode(QSize(300, 200), "PNG")), {300, 200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The name's extension says nothing: the content decides.
        const QString path = files.write(QStringLiteral("image.bin"), c.bytes);
        // Catching the error inside the loop reports it under the case's name and lets the
        // remaining cases run.
        try {
            EXPECT_EQ(test::run(readImageFileSize(path)), c.size);
        } catch (const ImageSizeError &e) {
            ADD_FAILURE() << e.what();
        }
        // QBuffer wants a non-const array; opened read-only, it leaves the case's bytes as they
        // are.
        QBuffer buffer(const_cast<QByteArray *>(&c.bytes));
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(readImageHeaderSize(&buffer), c.size);
    }
    EXPECT_EQ(imageHeaderFormats(), (QByteArrayList{"gif", "jpeg", "webp", "png", "bmp"}));
    // A full decode of the huge ones is refused by the allocation limit.
    EXPECT_TRUE(QImage::fromData(hugePng()).isNull());
    EXPECT_TRUE(QImage::fromData(tinyGif(60000, 50000)).isNull());
    EXPECT_TRUE(QImage::fromData(hugeBmp()).isNull());
}

TEST(ReadImageFileSize, OtherFormatsAreDecodedWholeWithinTheAllocationLimit) {
    Files files;
    // The limit is shared by the whole process, so it is noted here and compared at the end: a
    // read must leave it as it was, even after a refusal.
    const int limit = QImageReader::allocationLimit();
    const QByteArray tiff = tiffWithSize(41, 23);
    QBuffer buffer(const_cast<QByteArray *>(&tiff));
    buffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(readImageHeaderSize(&buffer)); // none of the five
    EXPECT_EQ(test::run(readImageFileSize(files.write(QStringLiteral("a.tiff"), tiff))), (ImageSize{41, 23}));
    // A TIFF claiming 40000 × 40000 would need gigabytes: refused, as an error.
    const QString huge = files.write(QStringLiteral("huge.tiff"), tiffWithSize(40000, 40000));
    EXPECT_THROW(test::run(readImageFileSize(huge)), ImageSizeError);
    EXPECT_EQ(QImageReader::allocationLimit(), limit);
}

TEST(ReadImageFileSize, TruncatedCorruptOrMissingFilesFailWithAnError) {
    Files files;
    QByteArray noise(4096, Qt::Uninitialized);
    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    QRandomGenerator random(20240508);
    for (char &ch : noise)
        ch = char(random.bounded(256));
    const QByteArray png = encode(QSize(300, 200), "PNG");
    const QByteArray jpeg = encode(QSize(300, 200), "JPEG");
    struct Case {
        const char *what;
        std::optional<QByteArray> bytes; // none: no file at all
    };
    // The cuts fall inside the size fields: 20 bytes of PNG hold the width but not the height, 8
    // bytes of GIF likewise, and 20 bytes of BMP stop halfway through the width.
    const std::vector<Case> cases = {
        {"PNG cut inside its header", png.left(20)},
        {"PNG signature alone", png.left(8)},
        {"JPEG cut before its frame header", jpeg.left(20)},
        {"GIF cut inside its header", tinyGif(10, 10).left(8)},
        {"BMP cut inside its header", encode(QSize(10, 10), "BMP").left(20)},
        {"random bytes", noise},
        {"text", QByteArray("not an image at all\n")},
        {"empty", QByteArray()},
        {"missing", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The other cases all write to "broken", so "none.png" never exists in the directory.
        const QString path = c.bytes ? files.write(QStringLiteral("broken"), *c.bytes) : files.dir.filePath("none.png");
        try {
            test::run(readImageFileSize(path));
            ADD_FAILURE() << "no error";
        } catch (const ImageSizeError &e) {
            // The message has to name the file. An exception of another type is not caught here
            // and fails the test.
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(path)) << e.what();
        }
    }
}
