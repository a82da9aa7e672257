#pragma once
// Collects every image candidate on the clipboard: file URIs, image bytes, URIs of other
// schemes and image paths written as lines of plain text; rejected ones included, so
// that the editor can say why they were not pasted.
#include "zorv_richtext/input/external_image_input.h"
#include "zorv_richtext/input/system_clipboard.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace zorv::richtext {

struct ExternalImageClipboardData {
    // Never blank when present.
    std::optional<QString> plainText;
    std::optional<QString> html;
    std::optional<QString> markdown;
    std::vector<ExternalImageInput> images;
};

class ExternalImageClipboardReader {
public:
    virtual ~ExternalImageClipboardReader() = default;
    virtual QCoro::Task<ExternalImageClipboardData> read() = 0;
};

// The clipboard holds one item (a QMimeData); each URI of its "text/uri-list" counts as
// one file candidate, and its image formats are read as bytes.
class DefaultExternalImageClipboardReader : public ExternalImageClipboardReader {
public:
    explicit DefaultExternalImageClipboardReader(std::shared_ptr<RichSystemClipboard> clipboard = nullptr);

    QCoro::Task<ExternalImageClipboardData> read() override;
    // The same over one item, at once.
    static ExternalImageClipboardData readItem(const QMimeData &item);

private:
    std::shared_ptr<RichSystemClipboard> _clipboard;
};

namespace detail {
// Text of a clipboard value given as bytes: UTF-8, malformed sequences as U+FFFD.
QString decodeClipboardString(const QByteArray &bytes);
// The value of the first of the formats the item offers, kept when not blank.
std::optional<QString> readClipboardText(const QMimeData &item, const QStringList &formats);
// The lines of plain text that name an image location (paths, file URIs, addresses
// ending in an image extension), unquoted and trimmed.
QStringList imageLocationsFromPlainText(const QString &text);
} // namespace detail

} // namespace zorv::richtext
