#pragma once
// The pixel size of an image read from its header, without decoding it: PNG, JPEG
// (with its EXIF orientation), GIF, WebP (lossy, lossless, extended) and BMP.
#include <QByteArray>
#include <QString>
#include <optional>

namespace zorv::richtext {

// Both at least 1.
struct ExternalImagePixelSize {
    qint64 width = 1;
    qint64 height = 1;

    friend bool operator==(const ExternalImagePixelSize &, const ExternalImagePixelSize &) = default;
};

// Nothing for absent, unrecognised or truncated data; never throws. Only the header
// fields are read: the JPEG walk jumps from segment to segment, the WebP walk from
// chunk to chunk.
std::optional<ExternalImagePixelSize> externalImagePixelSizeFromBytes(const QByteArray &bytes);
// The same for a file; reads only the bytes the walk visits, not the whole file.
std::optional<ExternalImagePixelSize> externalImagePixelSizeFromFile(const QString &path);

} // namespace zorv::richtext
