#pragma once
// The pixel size of an image file: read from the header alone for GIF, JPEG,
// WebP, PNG and BMP (tried in that order), otherwise by decoding the whole
// file, which keeps the image reader's allocation limit.
#include <QByteArrayList>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

class QIODevice;

namespace zorv::ui {

struct ImageSize {
    int width = 0;
    int height = 0;
    bool operator==(const ImageSize &) const = default;
};

// The file cannot be read or decoded.
class ImageSizeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The formats whose header gives the size, in the order they are tried.
QByteArrayList imageHeaderFormats();
// The size from the header of one of those formats; none when none of them knows the data.
// Reads from the device's start; its position afterwards is unspecified.
std::optional<ImageSize> readImageHeaderSize(QIODevice *device);
// Runs on a worker thread. Throws ImageSizeError when the file cannot be opened or decoded.
QCoro::Task<ImageSize> readImageFileSize(QString path);

} // namespace zorv::ui
