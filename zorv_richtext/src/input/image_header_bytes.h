#pragma once
// The file walk of the pixel size reader, with the number of bytes it read, for the
// store's tests: a size comes from the header alone, however large the file.
#include "zorv_richtext/input/external_image_pixel_size.h"

namespace zorv::richtext::detail {

std::optional<ExternalImagePixelSize> externalImagePixelSizeFromFile(const QString &path, qint64 *bytesRead);

} // namespace zorv::richtext::detail
