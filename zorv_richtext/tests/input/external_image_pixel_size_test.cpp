/*
 * Feeds image headers built in memory to the pixel size reader and checks that it returns the
 * right width and height, or none. Tables of named cases cover PNG, GIF, JPEG, WebP and BMP, with
 * sizes at the limits of their fields and headers that are cut or contradictory. Further tests try
 * each shorter prefix of a header and a long run of mutated inputs. The file variant reports how
 * many bytes it read, which shows that large files are left after a bounded part.
 */
#include "zorv_richtext/input/external_image_pixel_size.h"

#include "input/image_fixtures.h"
#include "input/image_header_bytes.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

using Size = std::optional<ExternalImagePixelSize>;

Size sized(qint64 width, qint64 height) { return ExternalImagePixelSize{width, height}; }

// An expected value of nullopt means that the bytes must give no size.
struct PixelCase {
    const char *name;
    QByteArray bytes;
    Size expected;
};

// Presence is compared first, and the sizes only when both exist, so a wrong nullopt is reported
// under the case's name and the loop continues.
void expectCases(const std::vector<PixelCase> &cases) {
    for (const PixelCase &c : cases) {
        const Size size = externalImagePixelSizeFromBytes(c.bytes);
        EXPECT_EQ(size.has_value(), c.expected.has_value()) << c.name;
        if (size && c.expected) {
            EXPECT_EQ(*size, *c.expected) << c.name << ": " << size->width << " x " << size->height;
        }
    }
}

} // namespace

TEST(ExternalImagePixelSize, PngGifAndEmptyData) {
    const QByteArray png = pngHeader(640, 480);
    // In a PNG, the signature (8 bytes), chunk length (4), chunk type (4), width (4) and height
    // (4) make 24 bytes, so 23 lose the last byte of the height. Offset 12 is the chunk type,
    // which must be IHDR. The width of 4,000,000,000 does not fit a signed 32-bit number and must
    // not turn negative. A GIF needs 10 bytes: 6 of signature and 2 for each side.
    expectCases({
        {"png", png, sized(640, 480)},
        {"png of 24 bytes", png.left(24), sized(640, 480)},
        {"png of 23 bytes", png.left(23), std::nullopt},
        {"png without IHDR", QByteArray(png).replace(12, 4, "IDAT"), std::nullopt},
        {"png of width 0", pngHeader(0, 480), std::nullopt},
        {"png of 4,000,000,000 wide", pngHeader(4000000000u, 2), sized(4000000000LL, 2)},
        {"gif", gifHeader(10, 20), sized(10, 20)},
        {"gif87a", QByteArray(gifHeader(3, 4)).replace(0, 6, "GIF87a"), sized(3, 4)},
        {"gif of width 0", gifHeader(0, 20), std::nullopt},
        {"gif of 9 bytes", gifHeader(10, 20).left(9), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
        {"unknown signature", QByteArray("hello world, not an image"), std::nullopt},
    });
}

TEST(ExternalImagePixelSize, JpegFrameAndExifOrientation) {
    // Orientations 5 to 8 include a quarter turn and swap the sides, so 3000 x 2000 becomes 2000 x
    // 3000; other values, or an entry of the wrong type or count, leave the frame's size alone. In
    // the fill case, mid(1) drops the frame's own 0xFF because the literal already supplies it.
    // Marker 0xC4 lies among the frame markers but holds Huffman tables; its length of 5 covers
    // the length field and three bytes.
    expectCases({
        {"no orientation", jpeg(3000, 2000), sized(3000, 2000)},
        {"orientation 1", jpeg(3000, 2000, exifSegment(1)), sized(3000, 2000)},
        {"orientation 3 keeps the size", jpeg(3000, 2000, exifSegment(3)), sized(3000, 2000)},
        {"orientation 6 swaps", jpeg(3000, 2000, exifSegment(6)), sized(2000, 3000)},
        {"orientation 8 swaps", jpeg(3000, 2000, exifSegment(8)), sized(2000, 3000)},
        {"orientation 5 swaps, big-endian TIFF", jpeg(3000, 2000, exifSegment(5, false)), sized(2000, 3000)},
        {"orientation 7, big-endian", jpeg(3000, 2000, exifSegment(7, false)), sized(2000, 3000)},
        {"orientation 9 is none", jpeg(3000, 2000, exifSegment(9)), sized(3000, 2000)},
        {"orientation of type long is none", jpeg(3000, 2000, exifSegment(6, true, 4)), sized(3000, 2000)},
        {"orientation with count 2 is none", jpeg(3000, 2000, exifSegment(6, true, 3, 2)), sized(3000, 2000)},
        {"first APP1 not EXIF, second with 8", jpeg(3000, 2000, nonExifApp1() + exifSegment(8)), sized(2000, 3000)},
        {"the first orientation wins", jpeg(3000, 2000, exifSegment(6) + exifSegment(1)), sized(2000, 3000)},
        {"progressive frame", ByteWriter().bytes({0xFF, 0xD8}).raw(jpegFrame(7, 9, 0xC2)), sized(7, 9)},
        {"fill bytes before a marker",
         ByteWriter().bytes({0xFF, 0xD8, 0xFF, 0xFF, 0xFF}).raw(jpegFrame(5, 6).mid(1)), sized(5, 6)},
        {"restart marker is skipped", ByteWriter().bytes({0xFF, 0xD8, 0xFF, 0xD0}).raw(jpegFrame(5, 6)), sized(5, 6)},
        {"DHT (196) is no frame",
         ByteWriter().bytes({0xFF, 0xD8, 0xFF, 0xC4}).u16be(5).bytes({0, 0, 0}).raw(jpegFrame(5, 6)), sized(5, 6)},
    });
}

TEST(ExternalImagePixelSize, JpegWithoutUsableFrame) {
    // The scan data begins here, so the walk has to end and must not find the valid frame behind
    // it.
    const QByteArray scanFirst = ByteWriter().bytes({0xFF, 0xD8}).raw(startOfScan()).raw(jpegFrame(4, 4));
    // The length of 6 includes its own two bytes and leaves four: the precision 8, the height
    // 0x0004 and only half of the width.
    const QByteArray shortFrame = ByteWriter().bytes({0xFF, 0xD8, 0xFF, 0xC0}).u16be(6).bytes({8, 0, 4, 0});
    // A length counts its own two bytes, so 1 is impossible. Stepping on by it could not be relied
    // on to reach a marker, hence no size despite the valid frame that follows.
    const QByteArray lengthOne = ByteWriter().bytes({0xFF, 0xD8, 0xFF, 0xE0}).u16be(1).raw(jpegFrame(4, 4));
    // The segment claims 400 bytes, of which 398 should follow the length field, but only 10 are
    // there.
    const QByteArray pastTheEnd = ByteWriter().bytes({0xFF, 0xD8, 0xFF, 0xE0}).u16be(400).zeros(10);
    const QByteArray endOfImage = ByteWriter().bytes({0xFF, 0xD8, 0xFF, 0xD9}).raw(jpegFrame(4, 4));
    expectCases({
        {"scan before frame", scanFirst, std::nullopt},
        {"frame shorter than 8 bytes", shortFrame, std::nullopt},
        {"segment length below 2", lengthOne, std::nullopt},
        {"segment past the end", pastTheEnd, std::nullopt},
        {"end of image first", endOfImage, std::nullopt},
        {"only the signature", QByteArray("\xFF\xD8\xFF", 3), std::nullopt},
        {"frame of height 0", jpeg(10, 0), std::nullopt},
    });
}

// The walk reads a bounded header: at most 64 KB of fill and junk in all and 1,024
// segments before the frame.
TEST(ExternalImagePixelSize, JpegWalkStopsAtItsBounds) {
    // A segment of length 2 is empty, so the gap starts exactly where the next marker is expected.
    // The fill decides whether the walk meets 0xFF padding or junk.
    auto withGap = [](qsizetype gap, char fill) {
        return ByteWriter().bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 2}).raw(QByteArray(gap, fill)).raw(jpegFrame(5, 6)).data();
    };
    // Each segment takes 4 bytes, so even 2,000 of them make only 8,000 bytes. It is therefore the
    // segment count that ends the walk, not the limit on skipped bytes.
    auto withSegments = [](int count) {
        ByteWriter w;
        w.bytes({0xFF, 0xD8});
        for (int k = 0; k < count; ++k)
            w.bytes({0xFF, 0xE0}).u16be(2);
        return w.raw(jpegFrame(5, 6)).data();
    };
    expectCases({
        {"60 KB of fill bytes", withGap(60 * 1024, char(0xFF)), sized(5, 6)},
        {"60 KB of junk", withGap(60 * 1024, char(0)), sized(5, 6)},
        {"70 KB of junk", withGap(70 * 1024, char(0)), std::nullopt},
        {"70 KB of fill bytes", withGap(70 * 1024, char(0xFF)), std::nullopt},
        {"1,000 segments", withSegments(1000), sized(5, 6)},
        {"2,000 segments", withSegments(2000), std::nullopt},
    });

    // A file of zeros after the signature is not read to its end.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zeros.jpg"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\xFF\xD8\xFF\xE0\x00\x02", 6));
        // Growing the file with resize fills it with zeros, so no marker follows the empty
        // segment. The enclosing block closes the file before it is read.
        ASSERT_TRUE(file.resize(qint64(64) * 1024 * 1024));
    }
    qint64 bytesRead = 0;
    EXPECT_EQ(detail::externalImagePixelSizeFromFile(path, &bytesRead), std::nullopt);
    // Leaves 8 KB above the 64 KB that the walk may skip.
    EXPECT_LE(bytesRead, 72 * 1024) << "read " << bytesRead << " bytes of 64 MB";
}

TEST(ExternalImagePixelSize, WebpChunks) {
    // The lossy format keeps a scale in the top two bits of each side, so 0xC000 | 320 must read
    // as 320. The lossless one stores each side minus one in 14 bits: 16383 stands for 16384. A
    // VP8X chunk of 8 bytes is too short for its 10-byte content, and the walk moves on to the
    // next chunk. Chunks are padded to even length, so the 5 bytes of ICCP occupy 6; without that
    // step the next chunk's name would be read one byte off.
    expectCases({
        {"lossy", riff(webpChunk("VP8 ", vp8Data(320, 240))), sized(320, 240)},
        {"lossy keeps 14 bits", riff(webpChunk("VP8 ", vp8Data(0xC000 | 320, 0x4000 | 240))), sized(320, 240)},
        {"lossless", riff(webpChunk("VP8L", vp8lData(1000, 700))), sized(1000, 700)},
        {"lossless at the 14-bit maximum", riff(webpChunk("VP8L", vp8lData(16384, 16384))), sized(16384, 16384)},
        {"extended", riff(webpChunk("VP8X", vp8xData(5000, 3))), sized(5000, 3)},
        {"short VP8X, then lossy",
         riff(webpChunk("VP8X", QByteArray(8, '\0')) + webpChunk("VP8 ", vp8Data(33, 44))), sized(33, 44)},
        {"odd chunk skipped with its padding",
         riff(webpChunk("ICCP", QByteArray(5, 'x')) + webpChunk("VP8L", vp8lData(9, 8))), sized(9, 8)},
        {"lossless without its signature byte",
         riff(webpChunk("VP8L", QByteArray(vp8lData(9, 8)).replace(0, 1, "\x2E"))), std::nullopt},
        {"lossy without start code", riff(webpChunk("VP8 ", QByteArray(10, '\0'))), std::nullopt},
        {"chunk past the end", riff(ByteWriter().ascii("VP8 ").u32le(100).raw(vp8Data(3, 3))), std::nullopt},
        {"11 bytes", riff({}).left(11), std::nullopt},
    });
}

TEST(ExternalImagePixelSize, BmpHeaders) {
    // A negative height marks rows stored from the top and counts by its absolute value, while a
    // negative width is invalid. Negating -2147483648 overflows 32 bits, so the height has to be
    // widened first to give 2147483648. The 12-byte header has unsigned 16-bit sides, hence 65535
    // and not -1. File header (14), header size (4), width (4) and height (4) make 26 bytes, so 25
    // cut the height.
    expectCases({
        {"info header", bmp(40, 800, 600), sized(800, 600)},
        {"top-down rows", bmp(40, 800, -600), sized(800, 600)},
        {"negative width", bmp(40, -800, 600), std::nullopt},
        {"OS/2 64-byte header", bmp(64, 12, 34), sized(12, 34)},
        {"V5 header", bmp(124, 12, 34), sized(12, 34)},
        {"core header of 12 bytes", bmp(12, 65535, 2), sized(65535, 2)},
        {"16-byte header", bmp(16, 12, 34), std::nullopt},
        {"25 bytes", bmp(40, 800, 600).left(25), std::nullopt},
        {"height of -2147483648", bmp(40, 3, std::numeric_limits<qint32>::min()), sized(3, 2147483648LL)},
    });
}

// Every prefix of a header cut before its size fields gives no size.
TEST(ExternalImagePixelSize, TruncatedHeadersGiveNone) {
    const std::vector<std::pair<const char *, QByteArray>> images{
        {"png", pngHeader(64, 32)},
        {"jpeg with EXIF", jpeg(64, 32, exifSegment(6))},
        {"gif", gifHeader(64, 32)},
        {"webp", riff(webpChunk("VP8X", vp8xData(64, 32)))},
        {"bmp", bmp(40, 64, 32)},
    };
    for (const auto &[name, bytes] : images) {
        ASSERT_TRUE(externalImagePixelSizeFromBytes(bytes)) << name;
        int firstSized = -1;
        // Finds the shortest prefix that gives a size, which for the PNG is 24 bytes. The loop
        // runs to the full length, so longer cuts are exercised too.
        for (int n = 0; n <= bytes.size(); ++n)
            if (externalImagePixelSizeFromBytes(bytes.left(n)) && firstSized < 0)
                firstSized = n;
        // Zero would mean that empty data had given a size.
        ASSERT_GT(firstSized, 0) << name;
        for (int n = 0; n < firstSized; ++n)
            EXPECT_FALSE(externalImagePixelSizeFromBytes(bytes.left(n))) << name << " cut to " << n;
    }
}

// Random bytes, random bytes behind each signature and single-byte mutations of real
// headers: a size or none, never a crash or a read past the data.
TEST(ExternalImagePixelSize, TwentyThousandRandomInputs) {
    // The fixed seed produces the same inputs on each run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    const std::vector<QByteArray> seeds{
        pngHeader(64, 32), jpeg(64, 32, exifSegment(6) + nonExifApp1()), gifHeader(64, 32),
        riff(webpChunk("ICCP", "abc") + webpChunk("VP8 ", vp8Data(5, 5))), bmp(40, 64, 32),
    };
    int sizes = 0;
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes;
        // The shapes take turns: 0 is up to 63 random bytes, 1 a header with one byte overwritten,
        // 2 a header with one to seven overwritten, and 3 the same as 2 but also cut. The upper
        // bound of bounded() is exclusive.
        const int shape = i % 4;
        if (shape == 0) {
            bytes.resize(random.bounded(0, 64));
            for (char &b : bytes)
                b = char(random.bounded(256));
        } else {
            bytes = seeds[size_t(random.bounded(int(seeds.size())))];
            const int mutations = shape == 1 ? 1 : random.bounded(1, 8);
            for (int m = 0; m < mutations && !bytes.isEmpty(); ++m)
                bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
            // The + 1 makes the full length possible, so the result ranges from empty to uncut.
            if (shape == 3)
                bytes.truncate(random.bounded(int(bytes.size()) + 1));
        }
        const Size size = externalImagePixelSizeFromBytes(bytes);
        if (size) {
            ++sizes;
            // A side of zero must be reported as no size, never as a size of 0.
            EXPECT_GE(size->width, 1);
            EXPECT_GE(size->height, 1);
        }
    }
    // Guards against a reader that returns none for everything, which would pass the checks in the
    // loop.
    EXPECT_GT(sizes, 1000); // mutations of headers mostly still read
}

TEST(ExternalImagePixelSize, FileReadsOnlyTheHeader) {
    QTemporaryDir dir;
    // A 20 MB JPEG whose frame follows a 60 KB APP segment: the walk jumps over it and
    // stops at the frame; the entropy-coded data after it is never read.
    const QString path = dir.filePath(QStringLiteral("large.jpg"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ByteWriter head;
        head.bytes({0xFF, 0xD8}).raw(exifSegment(6));
        // The length 60000 is made of its own two bytes and 59998 zeros.
        head.bytes({0xFF, 0xE2}).u16be(60000).zeros(59998);
        head.raw(jpegFrame(6000, 4000)).raw(startOfScan());
        file.write(head);
        ASSERT_TRUE(file.resize(20 * 1024 * 1024));
    }
    qint64 bytesRead = 0;
    const Size size = detail::externalImagePixelSizeFromFile(path, &bytesRead);
    ASSERT_TRUE(size);
    // The frame says 6000 x 4000, and orientation 6 from the first segment swaps the sides.
    EXPECT_EQ(*size, (ExternalImagePixelSize{4000, 6000}));
    // The limit is far below the 60 KB segment, so reading through the segment instead of seeking
    // past it would fail here.
    EXPECT_LE(bytesRead, 16 * 1024) << "read " << bytesRead << " bytes of 20 MB";
    EXPECT_EQ(externalImagePixelSizeFromFile(dir.filePath(QStringLiteral("missing.jpg"))), std::nullopt);

    const QString truncated = dir.filePath(QStringLiteral("cut.png"));
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Twenty bytes end right after the width, so the height is missing entirely.
    cut.write(pngHeader(10, 10).left(20));
    // Closing writes out the buffered bytes; otherwise the reader could find an empty file and the
    // check would prove nothing about a cut header.
    cut.close();
    EXPECT_EQ(externalImagePixelSizeFromFile(truncated), std::nullopt);
}
