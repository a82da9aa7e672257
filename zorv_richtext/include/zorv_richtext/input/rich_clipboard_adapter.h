#pragma once
// Connects the editor to the system clipboard. A copy puts one item on the clipboard
// with the editor's payload ("application/x-zorv-richtext"), HTML ("text/html") and plain
// text ("text/plain"), falling back to plain text alone. A paste reads everything the
// editor can use in one go; choosing what to paste is the view's.
#include "zorv_richtext/controller/clipboard_service.h"
#include "zorv_richtext/input/external_image_clipboard_reader.h"
#include "zorv_richtext/input/system_clipboard.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace zorv::richtext {

struct RichClipboardTextData {
    QString preferredFormat;
    QString text;

    friend bool operator==(const RichClipboardTextData &, const RichClipboardTextData &) = default;
};

// Every text is absent or not blank (kept as read, not trimmed).
struct RichClipboardSnapshot {
    std::optional<QString> zorvRichText;
    std::optional<QString> html;
    std::optional<QString> markdown;
    std::optional<QString> plainText;
    std::vector<ExternalImageInput> images;

    bool hasZorvRichText() const { return zorvRichText.has_value(); }
    bool hasHtml() const { return html.has_value(); }
    bool hasMarkdown() const { return markdown.has_value(); }
    bool hasPlainText() const { return plainText.has_value(); }
    // A plain text that carries the payload prefix, normalised.
    std::optional<QString> legacyZorvRichText() const;
    bool hasLegacyZorvPlainText() const { return legacyZorvRichText().has_value(); }
    // The payload format's value normalised, else the legacy plain-text payload.
    std::optional<QString> zorvRichTextForPaste() const;
    bool hasText() const;
    bool hasImages() const { return !images.empty(); }
    bool isEmpty() const { return !hasText() && !hasImages(); }
    // The payload, the legacy payload, HTML, Markdown, then plain text.
    std::optional<RichClipboardTextData> preferredText() const;
    ExternalImageClipboardData toExternalImageClipboardData() const;
};

class RichClipboardAdapter {
public:
    // Null arguments stand for the system clipboards and the default image reader over
    // the rich clipboard.
    explicit RichClipboardAdapter(std::shared_ptr<ExternalImageClipboardReader> imageReader = nullptr,
                                  std::shared_ptr<RichSystemClipboard> richClipboard = nullptr,
                                  std::shared_ptr<BasicPlainTextClipboard> basicClipboard = nullptr);

    // Never fails: what cannot be read is absent.
    QCoro::Task<RichClipboardSnapshot> read(bool includeExternalImages = true);
    // Whether anything was written: the whole item, else the plain text alone.
    QCoro::Task<bool> tryWriteCopyPayload(ClipboardCopyPayload payload);
    QCoro::Task<> writeCopyPayload(ClipboardCopyPayload payload);
    QCoro::Task<bool> tryWritePlainText(QString text);
    QCoro::Task<> writePlainText(QString text);
    // The item a copy writes: payload, HTML and plain text, in that order.
    static std::unique_ptr<QMimeData> createCopyPayloadItem(const ClipboardCopyPayload &payload);

    const std::shared_ptr<ExternalImageClipboardReader> &imageReader() const { return _imageReader; }

private:
    bool writePlainTextNow(const QString &text);

    std::shared_ptr<RichSystemClipboard> _richClipboard;
    std::shared_ptr<BasicPlainTextClipboard> _basicClipboard;
    std::shared_ptr<ExternalImageClipboardReader> _imageReader;
};

} // namespace zorv::richtext
