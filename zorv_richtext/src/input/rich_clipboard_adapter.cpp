/*
 * Reads the clipboard into one snapshot of texts and images, and writes copied content back to it.
 * Both directions prefer the rich clipboard and fall back to a basic one that holds plain text
 * only; when reading, an image reader can fill further gaps. The snapshot's methods then decide
 * which of the texts found is used. Exceptions derived from std::exception that a fallback can
 * make up for are caught here, so one failing source does not lose what the others delivered.
 */
#include "zorv_richtext/input/rich_clipboard_adapter.h"

#include "zorv_richtext/controller/zorv_clipboard_debug_log.h"
#include "zorv_richtext/input/clipboard_formats.h"

#include "core/text/white_space.h"

#include <QMimeData>

namespace zorv::richtext {

namespace {

// Presence is what counts, not content: an empty string that is present wins over later values.
std::optional<QString> firstPresentText(std::initializer_list<const std::optional<QString> *> values) {
    for (const std::optional<QString> *value : values)
        if (*value)
            return *value;
    return std::nullopt;
}

// White space is trimmed for the test only; text that passes is returned unchanged, with its outer
// spaces.
std::optional<QString> nonBlankClipboardText(const std::optional<QString> &value) {
    if (!value || detail::trimmedWhiteSpace(*value).isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

// Rich content can also arrive as plain text marked by a prefix. Without that prefix the plain
// text is ordinary and gives nothing here.
std::optional<QString> RichClipboardSnapshot::legacyZorvRichText() const {
    if (!plainText || !hasZorvClipboardPrefix(*plainText))
        return std::nullopt;
    return normalizeZorvClipboardPayload(*plainText);
}

std::optional<QString> RichClipboardSnapshot::zorvRichTextForPaste() const {
    if (zorvRichText)
        return normalizeZorvClipboardPayload(*zorvRichText);
    return legacyZorvRichText();
}

bool RichClipboardSnapshot::hasText() const {
    return zorvRichText || html || markdown || plainText || hasLegacyZorvPlainText();
}

// Goes from the richest form to the poorest. Prefixed plain text ranks above HTML, so a clipboard
// holding both yields the prefixed payload. It is labelled as plain text, the format it was found
// in, though its payload is already normalized. The dedicated format, in contrast, is returned as
// read.
std::optional<RichClipboardTextData> RichClipboardSnapshot::preferredText() const {
    if (zorvRichText)
        return RichClipboardTextData{clipboard_formats::zorvRichText(), *zorvRichText};
    if (std::optional<QString> legacy = legacyZorvRichText())
        return RichClipboardTextData{clipboard_formats::plainText(), *legacy};
    if (html)
        return RichClipboardTextData{clipboard_formats::html(), *html};
    if (markdown)
        return RichClipboardTextData{QStringLiteral("text/markdown"), *markdown};
    if (plainText)
        return RichClipboardTextData{clipboard_formats::plainText(), *plainText};
    return std::nullopt;
}

ExternalImageClipboardData RichClipboardSnapshot::toExternalImageClipboardData() const {
    return {plainText, html, markdown, images};
}

// Null arguments select the defaults. The default image reader is given the member _richClipboard,
// since the parameter may have been moved from by then; that member must therefore be initialized
// before _imageReader.
RichClipboardAdapter::RichClipboardAdapter(std::shared_ptr<ExternalImageClipboardReader> imageReader,
                                           std::shared_ptr<RichSystemClipboard> richClipboard,
                                           std::shared_ptr<BasicPlainTextClipboard> basicClipboard)
    : _richClipboard(richClipboard ? std::move(richClipboard) : RichSystemClipboard::system()),
      _basicClipboard(basicClipboard ? std::move(basicClipboard) : BasicPlainTextClipboard::system()),
      _imageReader(imageReader ? std::move(imageReader)
                               : std::make_shared<DefaultExternalImageClipboardReader>(_richClipboard)) {}

QCoro::Task<RichClipboardSnapshot> RichClipboardAdapter::read(bool includeExternalImages) {
    // The adapter may be gone when the image reader resumes: nothing below the await
    // touches a member.
    const std::shared_ptr<ExternalImageClipboardReader> imageReader = _imageReader;
    const std::shared_ptr<BasicPlainTextClipboard> basicClipboard = _basicClipboard;
    RichClipboardSnapshot snapshot;
    // All formats are copied into the snapshot before the await, so the item is not used after a
    // suspension. If there is no item, the fields stay empty for the fallbacks below.
    if (const QMimeData *item = _richClipboard->open()) {
        snapshot.zorvRichText = detail::readClipboardText(*item, {clipboard_formats::zorvRichText()});
        snapshot.html = detail::readClipboardText(*item, {clipboard_formats::html()});
        snapshot.markdown = detail::readClipboardText(*item, clipboard_formats::markdown());
        snapshot.plainText = detail::readClipboardText(*item, {clipboard_formats::plainText()});
    }
    ZorvClipboardDebugLog::record("read.rich", [&] { return ZorvClipboardDebugLog::text(snapshot.zorvRichText); });

    ExternalImageClipboardData images;
    if (includeExternalImages) {
        try {
            QCoro::Task<ExternalImageClipboardData> reading = imageReader->read();
            images = co_await std::move(reading);
        } catch (const std::exception &) {
            // A failing image reader costs only the images and its fallback texts; what was read
            // above is kept.
            images = {};
        }
    }

    std::optional<QString> basicText;
    if (!snapshot.plainText) {
        try {
            // Blank text is dropped so that it does not hide the image reader's text: if the basic
            // clipboard holds only spaces and the reader found "a.png", the snapshot gets "a.png".
            basicText = nonBlankClipboardText(basicClipboard->text());
        } catch (const std::exception &) {
            basicText.reset();
        }
    }

    // Earlier entries win, so the rich clipboard's own values are never replaced.
    snapshot.html = firstPresentText({&snapshot.html, &images.html});
    snapshot.markdown = firstPresentText({&snapshot.markdown, &images.markdown});
    snapshot.plainText = firstPresentText({&snapshot.plainText, &basicText, &images.plainText});
    snapshot.images = std::move(images.images);
    co_return snapshot;
}

// Offers the same content in three formats, so that a program that does not know the first can
// still paste the HTML or the plain text.
std::unique_ptr<QMimeData> RichClipboardAdapter::createCopyPayloadItem(const ClipboardCopyPayload &payload) {
    auto item = std::make_unique<QMimeData>();
    item->setData(clipboard_formats::zorvRichText(), payload.zorvRichText.toUtf8());
    item->setHtml(payload.html);
    item->setText(payload.plainText);
    return item;
}

// Tries the full payload, then plain text on the rich clipboard, then the basic clipboard. A
// result of true therefore means that at least the plain text was written, not that the rich
// formats were.
QCoro::Task<bool> RichClipboardAdapter::tryWriteCopyPayload(ClipboardCopyPayload payload) {
    bool written = false;
    try {
        written = _richClipboard->write(createCopyPayloadItem(payload));
    } catch (const std::exception &) {
        written = false;
    }
    ZorvClipboardDebugLog::record("write.rich", [&] { return written; });
    if (written)
        co_return true;
    co_return writePlainTextNow(payload.plainText);
}

QCoro::Task<> RichClipboardAdapter::writeCopyPayload(ClipboardCopyPayload payload) {
    // The success flag is dropped; a caller that has to know the outcome uses tryWriteCopyPayload.
    QCoro::Task<bool> writing = tryWriteCopyPayload(std::move(payload));
    co_await std::move(writing);
}

QCoro::Task<bool> RichClipboardAdapter::tryWritePlainText(QString text) { co_return writePlainTextNow(text); }

QCoro::Task<> RichClipboardAdapter::writePlainText(QString text) {
    QCoro::Task<bool> writing = tryWritePlainText(std::move(text));
    co_await std::move(writing);
}

bool RichClipboardAdapter::writePlainTextNow(const QString &text) {
    try {
        auto item = std::make_unique<QMimeData>();
        item->setText(text);
        // Both a false result and an exception lead on to the basic clipboard below, which is why
        // the handler is empty.
        if (_richClipboard->write(std::move(item)))
            return true;
    } catch (const std::exception &) {
    }
    ZorvClipboardDebugLog::record("write.basic", [&] { return ZorvClipboardDebugLog::text(text); });
    try {
        return _basicClipboard->setText(text);
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace zorv::richtext
