/*
 * Turns one clipboard item into its text forms and a list of image inputs. read() opens the
 * clipboard and hands the item to readItem(), which first builds inputs from the file URIs. If one
 * of them is accepted, the image bytes are kept behind the files as a fallback; if none is, the
 * bytes take their place, and without bytes the rejected URIs are reported with their reasons.
 * Image locations found in the plain text come last. The results pass through one collector, which
 * drops repeats and keeps the order of first arrival.
 */
#include "zorv_richtext/input/external_image_clipboard_reader.h"

#include "zorv_richtext/input/clipboard_formats.h"

#include "core/text/white_space.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QSet>

namespace zorv::richtext {

namespace {

bool isBlankClipboardText(const QString &text) { return detail::trimmedWhiteSpace(text).isEmpty(); }

QString optionalKeyPart(const std::optional<QString> &value) { return value ? *value : QStringLiteral("null"); }

// The inputs of one read, each added once.
class InputCollector {
public:
    // The key is taken before the input is moved into the vector, since a moved-from input no
    // longer has its values. The first of two equal inputs stays, so the order of the add() calls
    // is the order of the result.
    void add(ExternalImageInput input) {
        if (_keys.contains(key(input)))
            return;
        _keys.insert(key(input));
        _inputs.push_back(std::move(input));
    }
    // Hands over the list but leaves the keys, so a collector serves one read: an input already
    // seen would still be dropped afterwards.
    std::vector<ExternalImageInput> take() { return std::move(_inputs); }

private:
    // The kind is part of the key, so one file given as a URI and as a path counts as two inputs.
    // A file URI spelled the same in the URI list and in the plain text has one key and is added
    // once.
    static QString key(const ExternalImageInput &input) {
        switch (input.kind) {
        case ExternalImageInputKind::fileUri:
            return QStringLiteral("uri:") + (input.uri ? input.uri->toString() : QStringLiteral("null"));
        case ExternalImageInputKind::filePath:
            return QStringLiteral("path:") + optionalKeyPart(input.location);
        case ExternalImageInputKind::memory:
            // The bytes are not compared; type, name and size stand for them. A nameless PNG of
            // 2048 bytes gives "memory:image/png:null:2048".
            return QStringLiteral("memory:") + optionalKeyPart(input.mimeType) + u':' + optionalKeyPart(input.fileName) +
                   u':' + (input.sizeBytes ? QString::number(*input.sizeBytes) : QStringLiteral("null"));
        }
        return {};
    }

    QSet<QString> _keys;
    std::vector<ExternalImageInput> _inputs;
};

QList<QUrl> uriList(const QMimeData &item) {
    return item.hasFormat(clipboard_formats::fileUri()) ? item.urls() : QList<QUrl>();
}

bool isFileUri(const QUrl &uri) { return uri.scheme().toLower() == QLatin1String("file"); }

// The image bytes of the first image format the item offers. An image the application
// itself put on the clipboard (a QImage) is offered as PNG.
std::optional<ExternalImageInput> readMemoryImageInput(const QMimeData &item) {
    // The order of images() is the order of preference. The first format on offer settles the
    // result, even when memory() marks its bytes as rejected.
    for (const QString &format : clipboard_formats::images()) {
        if (!item.hasFormat(format))
            continue;
        return ExternalImageInput::memory(item.data(format), std::nullopt, ExternalImageInputSource::clipboard,
                                          format);
    }
    // A null image, or a buffer or encoder failure, gives a rejected input rather than nothing, so
    // the caller can tell an unreadable image from an absent one.
    if (item.hasImage()) {
        const QImage image = qvariant_cast<QImage>(item.imageData());
        QByteArray png;
        QBuffer buffer(&png);
        if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            return ExternalImageInput::rejected(ExternalImageInputKind::memory,
                                                QStringLiteral("Failed to read clipboard image bytes."),
                                                QStringLiteral("image/png"));
        return ExternalImageInput::memory(png, std::nullopt, ExternalImageInputSource::clipboard,
                                          QStringLiteral("image/png"));
    }
    return std::nullopt;
}

// URIs of schemes other than "file": from the URI list, else from a plain text that is
// one URI; each is rejected as unsupported.
std::vector<ExternalImageInput> readUnsupportedUriInputs(const QMimeData &item) {
    std::vector<ExternalImageInput> inputs;
    // An offered URI list is final: the plain text is not consulted, even if the list holds no
    // unsupported URI.
    if (item.hasFormat(clipboard_formats::fileUri())) {
        for (const QUrl &uri : item.urls())
            if (uri.isValid() && !uri.scheme().isEmpty() && !isFileUri(uri))
                inputs.push_back(ExternalImageInput::fileUri(uri, ExternalImageInputSource::clipboard));
        return inputs;
    }
    if (!item.hasFormat(clipboard_formats::plainText()))
        return inputs;
    const QString text = detail::trimmedWhiteSpace(item.text());
    // "C:/a.png" would parse as a URI with the scheme "c", so drive paths have to leave before the
    // parsing.
    if (text.isEmpty() || detail::isWindowsDrivePath(text))
        return inputs;
    // Strict parsing refuses spaces, so an ordinary sentence is not taken for a URI.
    const QUrl uri(text, QUrl::StrictMode);
    if (uri.isValid() && !uri.scheme().isEmpty() && !isFileUri(uri))
        inputs.push_back(ExternalImageInput::fileUri(uri, ExternalImageInputSource::clipboard));
    return inputs;
}

// A file input and the same image's bytes: the bytes are named after the file, so that
// the view can fall back to them when the file cannot be prepared.
ExternalImageInput memoryFallbackForFileInput(const ExternalImageInput &fileInput,
                                              const ExternalImageInput &memoryInput) {
    const QString fileName = fileInput.fileName ? detail::trimmedWhiteSpace(*fileInput.fileName) : QString();
    const QString memoryName = memoryInput.fileName ? detail::trimmedWhiteSpace(*memoryInput.fileName) : QString();
    // Without bytes, without a file name or with the same name already in place there is nothing
    // to rename.
    if (!memoryInput.bytes || fileName.isEmpty() || fileName == memoryName)
        return memoryInput;
    return ExternalImageInput::memory(*memoryInput.bytes, fileName, memoryInput.source, memoryInput.mimeType);
}

QString normalizeLocation(const QString &line) {
    QString text = detail::trimmedWhiteSpace(line);
    // Removes one pair of matching quotes, as around "C:\my pics\a.png". The size check keeps a
    // lone quote character from matching itself as both ends.
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
        text = detail::trimmedWhiteSpace(QStringView(text).mid(1, text.size() - 2));
    return text;
}

// Absolute paths and file URIs pass without an image extension, so a line like "/tmp/notes" goes
// on to fileLocation() and is listed with a rejection. Other text, such as "cat.png" or a web URI,
// has to end in a known extension.
bool looksLikeImageLocation(const QString &line) {
    bool local = false;
    const QUrl uri(line, QUrl::TolerantMode);
    if (!uri.isValid() || uri.scheme().isEmpty() || detail::isWindowsDrivePath(line)) {
        if (detail::isWindowsDrivePath(line) || line.startsWith(QLatin1Char('/')))
            return true;
        local = line.startsWith(QLatin1Char('\\'));
    } else {
        local = isFileUri(uri);
    }
    return local || externalImageExtensionFromFileName(line).has_value();
}

} // namespace

namespace detail {

QString decodeClipboardString(const QByteArray &bytes) { return QString::fromUtf8(bytes); }

// The first offered format decides. If its text is blank the result is nothing, and later formats
// are not tried. Text that is not blank is returned untrimmed.
std::optional<QString> readClipboardText(const QMimeData &item, const QStringList &formats) {
    for (const QString &format : formats) {
        if (!item.hasFormat(format))
            continue;
        QString value;
        if (format == clipboard_formats::plainText())
            value = item.text();
        else if (format == clipboard_formats::html())
            value = item.html();
        else
            value = decodeClipboardString(item.data(format));
        if (isBlankClipboardText(value))
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

QStringList imageLocationsFromPlainText(const QString &text) {
    QStringList locations;
    const QString trimmed = trimmedWhiteSpace(text);
    if (trimmed.isEmpty())
        return locations;
    // A run of line break characters counts as one break, so CRLF line ends and empty lines
    // produce no empty entries in between.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    for (const QString &line : trimmed.split(lineBreaks)) {
        const QString location = normalizeLocation(line);
        if (!location.isEmpty() && looksLikeImageLocation(location))
            locations << location;
    }
    return locations;
}

} // namespace detail

// A null clipboard selects the system one.
DefaultExternalImageClipboardReader::DefaultExternalImageClipboardReader(std::shared_ptr<RichSystemClipboard> clipboard)
    : _clipboard(clipboard ? std::move(clipboard) : RichSystemClipboard::system()) {}

QCoro::Task<ExternalImageClipboardData> DefaultExternalImageClipboardReader::read() {
    // The item is borrowed and not deleted here. Nothing suspends between open() and readItem(),
    // so no event loop work can come between them while the raw pointer is in use.
    const QMimeData *item = _clipboard->open();
    if (!item)
        co_return ExternalImageClipboardData{};
    co_return readItem(*item);
}

ExternalImageClipboardData DefaultExternalImageClipboardReader::readItem(const QMimeData &item) {
    ExternalImageClipboardData data;
    data.plainText = detail::readClipboardText(item, {clipboard_formats::plainText()});
    data.html = detail::readClipboardText(item, {clipboard_formats::html()});
    data.markdown = detail::readClipboardText(item, clipboard_formats::markdown());

    InputCollector inputs;
    std::vector<ExternalImageInput> fileInputs;
    for (const QUrl &uri : uriList(item))
        if (isFileUri(uri))
            fileInputs.push_back(ExternalImageInput::fileUri(uri, ExternalImageInputSource::clipboard));
    const auto accepted = std::find_if(fileInputs.begin(), fileInputs.end(),
                                       [](const ExternalImageInput &input) { return !input.isRejected(); });
    if (accepted == fileInputs.end()) {
        // Any memory result, even a rejected one, replaces the rejected file inputs. They are
        // listed only when the item offers no image at all.
        if (std::optional<ExternalImageInput> memory = readMemoryImageInput(item)) {
            inputs.add(std::move(*memory));
        } else {
            for (ExternalImageInput &input : fileInputs)
                inputs.add(std::move(input));
            for (ExternalImageInput &input : readUnsupportedUriInputs(item))
                inputs.add(std::move(input));
        }
    } else {
        // Copied before the loop below moves the elements out, because "accepted" points into that
        // same vector.
        const ExternalImageInput firstAccepted = *accepted;
        for (ExternalImageInput &input : fileInputs)
            inputs.add(std::move(input));
        // Unreadable or unsupported bytes are dropped here, since an accepted file already stands
        // for the image. The fallback is added after the files, so they keep precedence.
        if (std::optional<ExternalImageInput> memory = readMemoryImageInput(item); memory && !memory->isRejected())
            inputs.add(memoryFallbackForFileInput(firstAccepted, *memory));
    }

    // Runs in both cases above. Locations already collected under the same key are skipped by the
    // collector.
    if (data.plainText)
        for (const QString &location : detail::imageLocationsFromPlainText(*data.plainText))
            inputs.add(ExternalImageInput::fileLocation(location, ExternalImageInputSource::clipboard));
    data.images = inputs.take();
    return data;
}

} // namespace zorv::richtext
