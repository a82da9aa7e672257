#pragma once
// Picture checks, sizes and PNG re-encoding shared by the block editor and its hosts.
// Decoding goes through QImageReader with its allocation limit, so a picture too
// large to decode gives nothing instead of exhausting memory.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace zorv::editor {

struct ImageSize {
    int width = 0;
    int height = 0;
    bool operator==(const ImageSize &) const = default;
};

// Bytes or a file whose header no reader understands, or that do not decode.
class ImageReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when one of the header checks GIF, JPEG, WebP, PNG, BMP (in that order)
// recognises the data.
bool isValidImage(const QByteArray &bytes);
// The same check on the first bytes of a file; false for a missing file.
bool isValidImageFile(const QString &path);
// The file suffix of the format the header checks recognise ("gif", "jpg", "webp", "png",
// "bmp"), or none.
std::optional<QString> imageSuffix(const QByteArray &header);

// The size from the picture's header. Throws ImageReadError.
ImageSize readImageSize(const QByteArray &bytes);
// The size from the header, else from decoding the whole picture (on a worker).
// Throws ImageReadError when both fail.
QCoro::Task<ImageSize> readImageBytesSize(QByteArray bytes);
// The same for a file (read on a worker).
QCoro::Task<ImageSize> readImageFileSize(QString path);

struct ImageUtils {
    // The picture's first frame re-encoded as PNG at its own size (on a worker);
    // none when the encoder gives no data. Throws ImageReadError for bytes that
    // are no picture or do not decode.
    static QCoro::Task<std::optional<QByteArray>> toPng(QByteArray bytes);
    // The same, synchronously.
    static QByteArray pngOf(const QByteArray &bytes);
};

} // namespace zorv::editor
