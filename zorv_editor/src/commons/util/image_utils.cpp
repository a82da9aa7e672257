/*
 * Recognises picture formats by their first bytes, finds picture sizes and converts pictures to
 * PNG. A size is first asked from the header, which is cheap, and the whole picture is decoded
 * only where that fails and the caller allows it. The coroutines move file reading, full decoding
 * and PNG encoding to a worker. The readers share one device, so its position has to be back at
 * the start before each new attempt.
 */
#include "zorv_editor/image_utils.h"

#include "zorvline_shared/on_worker.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cstring>
#include <functional>

namespace zorv::editor {
namespace {

// The size test comes first so that memcmp never reads past the end: "WEBP" at 8 needs at least 12
// bytes.
bool imageStartsWith(const QByteArray &bytes, const char *magic, qsizetype length, qsizetype at = 0) {
    return bytes.size() >= at + length && std::memcmp(bytes.constData() + at, magic, size_t(length)) == 0;
}

// The caller makes sure that four bytes exist from at onwards. Reading them as unsigned stops
// values above 127 from spreading their sign: the bytes 40, 0, 0, 0 give 40.
quint32 littleEndian32(const QByteArray &bytes, qsizetype at) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

bool isGif(const QByteArray &b) { return imageStartsWith(b, "GIF87a", 6) || imageStartsWith(b, "GIF89a", 6); }
bool isJpeg(const QByteArray &b) { return imageStartsWith(b, "\xFF\xD8\xFF", 3); }
// Bytes 4 to 7 hold the RIFF size, which differs from file to file, so they are skipped.
bool isWebp(const QByteArray &b) { return imageStartsWith(b, "RIFF", 4) && imageStartsWith(b, "WEBP", 4, 8); }
bool isPng(const QByteArray &b) { return imageStartsWith(b, "\x89PNG\r\n\x1A\n", 8); }
// "BM" and an information header of one of the known sizes: two letters alone
// would take any text that begins with them.
bool isBmp(const QByteArray &b) {
    // The 18 bytes are the 14-byte file header plus the four-byte size field read below.
    if (!imageStartsWith(b, "BM", 2) || b.size() < 18)
        return false;
    const quint32 header = littleEndian32(b, 14);
    return header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 ||
           header == 124;
}

// The reader's format for bytes the header checks know.
QByteArray formatOf(const QByteArray &head) {
    if (isGif(head))
        return "gif";
    if (isJpeg(head))
        return "jpeg";
    if (isWebp(head))
        return "webp";
    if (isPng(head))
        return "png";
    if (isBmp(head))
        return "bmp";
    // An empty format makes QImageReader detect the format from the content.
    return {};
}

} // namespace

std::optional<QString> imageSuffix(const QByteArray &header) {
    const QByteArray format = formatOf(header);
    if (format.isEmpty())
        return std::nullopt;
    return format == "jpeg" ? QStringLiteral("jpg") : QString::fromLatin1(format);
}

namespace {

// Size from the header only; invalid when no reader understands it.
QSize headerSize(QIODevice *device, const QByteArray &head) {
    // The format is only a hint from the first bytes. An invalid result can also mean that the
    // format's reader cannot tell the size without decoding, which is why imageSizeOf has a second
    // step.
    QImageReader reader(device, formatOf(head));
    QSize size = reader.size();
    if (!size.isValid() && !reader.format().isEmpty()) {
        // A wrong guess: let the reader look at the content itself.
        device->seek(0);
        QImageReader guessing(device);
        size = guessing.size();
    }
    return size;
}

QSize decodedSize(QIODevice *device) {
    // An earlier header attempt may have moved the position, and decoding has to start at the
    // first byte.
    device->seek(0);
    QImageReader reader(device);
    const QImage image = reader.read();
    if (image.isNull())
        throw ImageReadError((QStringLiteral("picture cannot be decoded: ") + reader.errorString()).toStdString());
    return image.size();
}

QSize imageSizeOf(QIODevice *device, const QByteArray &head) {
    const QSize size = headerSize(device, head);
    return size.isValid() ? size : decodedSize(device);
}

} // namespace

// Checks signatures only, so true does not mean that the picture can be decoded.
bool isValidImage(const QByteArray &bytes) {
    return isGif(bytes) || isJpeg(bytes) || isWebp(bytes) || isPng(bytes) || isBmp(bytes);
}

bool isValidImageFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // 32 bytes are enough, since the longest check, the one for BMP, looks at 18. A shorter file
    // simply gives fewer bytes.
    return isValidImage(file.read(32));
}

// Never decodes the picture, so it throws for a format whose size the header does not give.
// readImageBytesSize is the variant that goes on to decode.
ImageSize readImageSize(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = headerSize(&buffer, bytes.left(32));
    if (!size.isValid())
        throw ImageReadError("unknown picture format");
    return {size.width(), size.height()};
}

QCoro::Task<ImageSize> readImageBytesSize(QByteArray bytes) {
    // The header attempt runs directly, without a worker. The handler stays empty because co_await
    // is not allowed inside a catch block, so the slower path follows after it.
    try {
        co_return readImageSize(bytes);
    } catch (const ImageReadError &) {
    }
    std::function<ImageSize()> decode = [bytes] {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const QSize size = decodedSize(&buffer);
        return ImageSize{size.width(), size.height()};
    };
    const ImageSize size = co_await zorv::onWorker(decode);
    co_return size;
}

QCoro::Task<ImageSize> readImageFileSize(QString path) {
    std::function<ImageSize()> read = [path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw ImageReadError((QStringLiteral("cannot open picture: ") + path).toStdString());
        // peek leaves the file position at 0, so the reader still sees the whole picture.
        const QByteArray head = file.peek(32);
        const QSize size = imageSizeOf(&file, head);
        return ImageSize{size.width(), size.height()};
    };
    const ImageSize size = co_await zorv::onWorker(read);
    co_return size;
}

QByteArray ImageUtils::pngOf(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = headerSize(&buffer, bytes.left(32));
    if (!size.isValid())
        throw ImageReadError("unknown picture format");
    // headerSize has read from the buffer, so it is rewound before decoding.
    buffer.seek(0);
    QImageReader reader(&buffer);
    // This is the size the header reported, so a raster picture keeps its dimensions.
    reader.setScaledSize(size);
    const QImage image = reader.read();
    if (image.isNull())
        throw ImageReadError((QStringLiteral("picture cannot be decoded: ") + reader.errorString()).toStdString());
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to take it from. A failed write
    // gives an empty array, while undecodable input throws.
    QImageWriter writer(&out, "png");
    if (!writer.write(image))
        return {};
    return png;
}

QCoro::Task<std::optional<QByteArray>> ImageUtils::toPng(QByteArray bytes) {
    std::function<QByteArray()> encode = [bytes] { return pngOf(bytes); };
    const QByteArray png = co_await zorv::onWorker(encode);
    // Only an encoding failure ends up as none here; pngOf reports unreadable input by throwing.
    if (png.isEmpty())
        co_return std::nullopt;
    co_return png;
}

} // namespace zorv::editor
