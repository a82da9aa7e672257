// Picture header checks, sizes from headers and from decoding, and PNG re-encoding.
#include "editor_asset_fixtures.h"
#include "testsupport/test_support.h"
#include "zorv_editor/image_utils.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstring>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::editor;
using namespace zorv::editor::fixtures;

namespace {

quint32 imageTestCrc32(const QByteArray &bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(QByteArray &bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

// A PNG whose header claims a huge size: the header reads, decoding gives nothing.
QByteArray hugePngHeader() {
    QByteArray png = pictureBytes("PNG", QSize(1, 1));
    // IHDR: its type at 12, width and height at 16..23, its CRC at 29.
    putBigEndian(png, 16, 200000);
    putBigEndian(png, 20, 200000);
    putBigEndian(png, 29, imageTestCrc32(png.mid(12, 17)));
    return png;
}

} // namespace

TEST(ImageUtils, HeaderChecksKnowTheFivePictureFormatsOnly) {
    for (const char *format : {"GIF", "JPG", "WEBP", "PNG", "BMP"}) {
        SCOPED_TRACE(format);
        const bool gif = std::strcmp(format, "GIF") == 0;
        const QByteArray bytes = gif ? gifBytes() : pictureBytes(format, QSize(7, 3));
        const ImageSize size = gif ? ImageSize{1, 1} : ImageSize{7, 3};
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_TRUE(isValidImage(bytes));
        EXPECT_EQ(readImageSize(bytes), size);
        EXPECT_EQ(test::run(readImageBytesSize(bytes)), size);
    }
    const QByteArray notPictures[] = {
        QByteArray(),
        QByteArray("plain text, not a picture"),
        QByteArray("BMW 320i service notes: oil changed"), // "BM" and no bitmap header
        QByteArray("RIFF....WAVEfmt "),
        QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>"),
        QByteArray("\x89PNG", 4),
        QByteArray("GIF8"),
        pictureBytes("PPM"),
    };
    for (const QByteArray &bytes : notPictures) {
        EXPECT_FALSE(isValidImage(bytes)) << bytes.left(20).toStdString();
    }
    EXPECT_THROW(readImageSize(QByteArray("plain text")), ImageReadError);
    EXPECT_THROW(test::run(readImageBytesSize(QByteArray("plain text"))), ImageReadError);
}

TEST(ImageUtils, FilesAreCheckedAndMeasuredFromTheirHeaders) {
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("照片 1.jpg"));
    ASSERT_TRUE(writeFileBytes(jpeg, pictureBytes("JPG", QSize(12, 9))));
    EXPECT_TRUE(isValidImageFile(jpeg));
    EXPECT_EQ(test::run(readImageFileSize(jpeg)), (ImageSize{12, 9}));
    const QString text = dir.filePath(QStringLiteral("notes.png"));
    ASSERT_TRUE(writeFileBytes(text, "not a picture"));
    EXPECT_FALSE(isValidImageFile(text));
    EXPECT_FALSE(isValidImageFile(dir.filePath(QStringLiteral("missing.png"))));
    EXPECT_THROW(test::run(readImageFileSize(text)), ImageReadError);
    EXPECT_THROW(test::run(readImageFileSize(dir.filePath(QStringLiteral("missing.png")))), ImageReadError);
    // A picture of a format the header checks do not name is still measured.
    const QString ppm = dir.filePath(QStringLiteral("p.ppm"));
    ASSERT_TRUE(writeFileBytes(ppm, pictureBytes("PPM", QSize(4, 6))));
    EXPECT_EQ(test::run(readImageFileSize(ppm)), (ImageSize{4, 6}));
}

TEST(ImageUtils, PngReencodingKeepsTheSizeAndRefusesWhatDoesNotDecode) {
    const std::optional<QByteArray> png = test::run(ImageUtils::toPng(pictureBytes("JPG", QSize(9, 4))));
    ASSERT_TRUE(png);
    QBuffer buffer;
    buffer.setData(*png);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_EQ(reader.size(), QSize(9, 4));
    EXPECT_THROW(test::run(ImageUtils::toPng(QByteArray("no picture"))), ImageReadError);
    EXPECT_THROW(test::run(ImageUtils::toPng(pictureBytes("PNG").left(60))), ImageReadError);
    // A header claiming 200000 x 200000 pixels: its size reads, but the decoder's
    // allocation limit refuses it, so nothing is decoded and the wait ends.
    const QByteArray huge = hugePngHeader();
    EXPECT_TRUE(isValidImage(huge));
    EXPECT_EQ(readImageSize(huge), (ImageSize{200000, 200000}));
    EXPECT_THROW(test::run(ImageUtils::toPng(huge)), ImageReadError);
}
