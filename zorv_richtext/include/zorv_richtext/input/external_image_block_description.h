#pragma once
// An external image ready to become an image block.
#include "zorv_richtext/input/external_image_input.h"
#include "zorv_richtext/input/external_image_pixel_size.h"

#include <optional>

namespace zorv::richtext {

struct ExternalImageBlockDescription {
    QString source; // a file path or an asset id
    QString name;
    QString altText;
    std::optional<qint64> width; // pixels
    std::optional<qint64> height;

    // Name and alternative text are the input's display name; the size is the pixel size's.
    static ExternalImageBlockDescription fromInput(const QString &source, const ExternalImageInput &input,
                                                   const std::optional<ExternalImagePixelSize> &pixelSize);

    friend bool operator==(const ExternalImageBlockDescription &, const ExternalImageBlockDescription &) = default;
};

} // namespace zorv::richtext
