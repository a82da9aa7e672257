/*
 * Builds image inputs from paths, URIs and raw bytes and decides whether they can be images.
 * filePath(), fileUri() and memory() fill in an input and store the verdict of one shared
 * validation in its rejection, while fileLocation() picks between the first two from the text. The
 * same extension lookups serve this validation and the later questions about an input's extension
 * and usability. No file is opened here, so a path or URI is judged by its text alone, and an
 * accepted input may still name a file that does not exist.
 */
#include "zorv_richtext/input/external_image_input.h"

#include "core/text/white_space.h"

#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zorv::richtext {

namespace {

using detail::trimmedWhiteSpace;

bool isBlankImageText(const QString &text) { return trimmedWhiteSpace(text).isEmpty(); }

// Absent or blank gives nothing, anything else its trimmed text.
std::optional<QString> normalizeOptionalString(const std::optional<QString> &value) {
    if (!value)
        return std::nullopt;
    QString trimmed = trimmedWhiteSpace(*value);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Judged by the last character alone: "/pics/" counts as a directory, while "/pics" passes here
// and is left to the type check.
bool looksLikeDirectoryLocation(const QString &text) {
    return text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\'));
}

// The length is checked first, so the loop cannot read past the end. The cast matters where char
// is signed: a byte of 137 would otherwise compare as -119 and not match.
bool startsWithBytes(const QByteArray &bytes, std::initializer_list<unsigned char> signature, qsizetype at = 0) {
    if (bytes.size() < at + qsizetype(signature.size()))
        return false;
    qsizetype i = at;
    for (unsigned char b : signature)
        if (static_cast<unsigned char>(bytes[i++]) != b)
            return false;
    return true;
}

// Compares without the terminating zero and, like startsWithBytes(), checks the length before
// touching the data.
bool startsWithAscii(const QByteArray &bytes, const char *ascii, qsizetype at = 0) {
    const qsizetype n = qsizetype(std::strlen(ascii));
    return bytes.size() >= at + n && std::memcmp(bytes.constData() + at, ascii, size_t(n)) == 0;
}

ExternalImageInputRejection rejectionOf(ExternalImageInputRejectionReason reason, const char *detail) {
    return {reason, QString::fromLatin1(detail)};
}

// The first rule that applies decides; nothing when the candidate is an image.
std::optional<ExternalImageInputRejection> validateImageCandidate(const std::optional<QString> &nameToJudge,
                                                                  const std::optional<QString> &mimeType,
                                                                  std::optional<qint64> size,
                                                                  const std::optional<QByteArray> &bytes,
                                                                  const std::optional<QString> &location,
                                                                  bool emptyLocationIsError) {
    using R = ExternalImageInputRejectionReason;
    // Emptiness is tested before the type, so an empty PNG is reported as emptyData and not by its
    // format.
    if (bytes && bytes->isEmpty())
        return rejectionOf(R::emptyData, "Image bytes are empty.");
    // An unknown size passes; a given size of 0 or less does not.
    if (size && *size < 1)
        return rejectionOf(R::emptyData, "Image size is empty.");
    // memory() has no location and passes false here, which keeps its inputs from being rejected
    // for a missing one.
    if (emptyLocationIsError && (!location || isBlankImageText(*location)))
        return rejectionOf(R::missingFileLocation, "Image file location is empty.");
    if (location && looksLikeDirectoryLocation(*location))
        return rejectionOf(R::directory, "Image file location points to a directory.");
    // One sign is enough: the MIME type, the name, the location or the leading bytes. A file at
    // "/tmp/x1" with the given name "cat.png" is therefore accepted.
    const bool supported = isSupportedExternalImageMimeType(mimeType) ||
                           (nameToJudge && isSupportedExternalImageFileName(*nameToJudge)) ||
                           (location && isSupportedExternalImageFileName(*location)) ||
                           (bytes && externalImageExtensionFromBytes(*bytes));
    if (!supported)
        return rejectionOf(R::unsupportedImageType, "Image type is not supported.");
    return std::nullopt;
}

// The path stays percent-encoded so that escaped characters are not read as separators. In
// "a%23b.png" a decoded "#" would be cut off as a fragment, leaving "a" without an extension.
// fileStemFromName() decodes later, for display.
QString uriPath(const QUrl &uri) { return uri.path(QUrl::FullyEncoded); }

bool isFileScheme(const QUrl &uri) { return uri.scheme().toLower() == QLatin1String("file"); }

} // namespace

// There is no default case; a value outside the enumerators gives an empty string.
QString name(ExternalImageInputKind value) {
    switch (value) {
    case ExternalImageInputKind::memory:
        return QStringLiteral("memory");
    case ExternalImageInputKind::filePath:
        return QStringLiteral("filePath");
    case ExternalImageInputKind::fileUri:
        return QStringLiteral("fileUri");
    }
    return {};
}

// Whatever is not drop is named "clipboard", so a new source needs its own case here.
QString name(ExternalImageInputSource value) {
    return value == ExternalImageInputSource::drop ? QStringLiteral("drop") : QStringLiteral("clipboard");
}

QString name(ExternalImageInputRejectionReason value) {
    using R = ExternalImageInputRejectionReason;
    switch (value) {
    case R::emptyData:
        return QStringLiteral("emptyData");
    case R::missingFileLocation:
        return QStringLiteral("missingFileLocation");
    case R::directory:
        return QStringLiteral("directory");
    case R::unsupportedImageType:
        return QStringLiteral("unsupportedImageType");
    case R::unsupportedUriScheme:
        return QStringLiteral("unsupportedUriScheme");
    case R::fileAccessFailed:
        return QStringLiteral("fileAccessFailed");
    case R::fileNotFound:
        return QStringLiteral("fileNotFound");
    case R::notAFile:
        return QStringLiteral("notAFile");
    case R::writeFailed:
        return QStringLiteral("writeFailed");
    case R::unsupportedPlatform:
        return QStringLiteral("unsupportedPlatform");
    }
    return {};
}

namespace detail {

// Both separators count, whichever comes later: "C:\pics\a.png" gives "a.png". Text without a
// separator, or ending in one, is returned whole, so "pics/" stays "pics/" and the result is not
// always free of separators.
QString lastPathSegment(const QString &text) {
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    const qsizetype backslash = text.lastIndexOf(QLatin1Char('\\'));
    const qsizetype separator = std::max(slash, backslash);
    if (separator < 0 || separator == text.size() - 1)
        return text;
    return text.mid(separator + 1);
}

// Decodes all escapes or none. The bytes are gathered first and read as UTF-8 at the end, because
// one character can span several escapes, as "%C3%A9" does for "é".
QString decodePathSegment(const QString &segment) {
    if (!segment.contains(QLatin1Char('%')))
        return segment;
    QByteArray bytes;
    const QByteArray utf8 = segment.toUtf8();
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        // An escape needs two hex digits after the percent sign. In "100%.png" they are missing,
        // so the name is taken literally and returned unchanged.
        if (i + 2 >= utf8.size() || !std::isxdigit(static_cast<unsigned char>(utf8[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(utf8[i + 2])))
            return segment;
        bytes.append(char(QByteArray(utf8.constData() + i + 1, 2).toInt(nullptr, 16)));
        // Skips the two digits; the loop itself steps over the percent sign.
        i += 2;
    }
    // Stateless makes a character cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing the result in a QString is what runs the decoding, so hasError() is meaningful only
    // after this line.
    QString decoded = decoder.decode(bytes);
    return decoder.hasError() ? segment : decoded;
}

std::optional<QString> fileStemFromName(const QString &name) {
    if (isBlankImageText(name))
        return std::nullopt;
    // Query and fragment are cut and the segment is split off before decoding, so an escaped "?",
    // "#" or "/" stays part of the name. "pics/my%20cat.png?x=1" becomes "my%20cat.png", then "my
    // cat.png", then "my cat".
    QString text = name;
    if (const qsizetype q = text.indexOf(QLatin1Char('?')); q >= 0)
        text.truncate(q);
    if (const qsizetype h = text.indexOf(QLatin1Char('#')); h >= 0)
        text.truncate(h);
    QString stem = trimmedWhiteSpace(decodePathSegment(lastPathSegment(text)));
    if (stem.isEmpty())
        return std::nullopt;
    // A dot in first place does not start an extension, so ".png" keeps its whole name. Only the
    // last extension goes: "a.tar.png" gives "a.tar".
    if (const qsizetype dot = stem.lastIndexOf(QLatin1Char('.')); dot > 0)
        stem = trimmedWhiteSpace(stem.left(dot));
    if (stem.isEmpty())
        return std::nullopt;
    return stem;
}

// One ASCII letter, a colon and a separator are required, so "C:\a.png" matches and "C:a.png" does
// not. Callers ask this before trusting a parsed scheme, because a drive letter looks like one.
bool isWindowsDrivePath(const QString &text) {
    return text.size() >= 3 && text[0].unicode() < 128 && text[0].isLetter() && text[1] == QLatin1Char(':') &&
           (text[2] == QLatin1Char('/') || text[2] == QLatin1Char('\\'));
}

} // namespace detail

// Looks at the leading bytes only and does not check that the rest of the image can be decoded.
std::optional<QString> externalImageExtensionFromBytes(const QByteArray &bytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    if (startsWithBytes(bytes, {137, 80, 78, 71, 13, 10, 26, 10}))
        return QStringLiteral("png");
    if (startsWithBytes(bytes, {255, 216, 255}))
        return QStringLiteral("jpg");
    if (startsWithAscii(bytes, "GIF87a") || startsWithAscii(bytes, "GIF89a"))
        return QStringLiteral("gif");
    // RIFF is a container for other formats too, so the "WEBP" mark at offset 8 is also needed.
    // The four bytes between the two marks are not compared.
    if (bytes.size() >= 12 && startsWithAscii(bytes, "RIFF") && startsWithAscii(bytes, "WEBP", 8))
        return QStringLiteral("webp");
    if (startsWithAscii(bytes, "BM"))
        return QStringLiteral("bmp");
    return std::nullopt;
}

// Returns the extension in lower case as written, so "PHOTO.JPEG?x=1" gives "jpeg", whereas the
// lookups by MIME type and by bytes give "jpg" for the same format. The text is neither trimmed
// nor percent-decoded.
std::optional<QString> externalImageExtensionFromFileName(const QString &name) {
    if (isBlankImageText(name))
        return std::nullopt;
    QString text = name;
    if (const qsizetype q = text.indexOf(QLatin1Char('?')); q >= 0)
        text.truncate(q);
    if (const qsizetype h = text.indexOf(QLatin1Char('#')); h >= 0)
        text.truncate(h);
    const QString segment = detail::lastPathSegment(text);
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    // Refuses a name without a dot, one whose only dot comes first, such as ".png", and one that
    // ends in a dot.
    if (dot <= 0 || dot == segment.size() - 1)
        return std::nullopt;
    const QString extension = segment.mid(dot + 1).toLower();
    static const QStringList accepted{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")};
    if (!accepted.contains(extension))
        return std::nullopt;
    return extension;
}

// Drops parameters and case: "Image/PNG; q=1" becomes "image/png". A value with nothing before the
// semicolon gives nothing.
std::optional<QString> normalizeExternalImageMimeType(const std::optional<QString> &mimeType) {
    if (!mimeType || isBlankImageText(*mimeType))
        return std::nullopt;
    QString type = *mimeType;
    if (const qsizetype semicolon = type.indexOf(QLatin1Char(';')); semicolon >= 0)
        type.truncate(semicolon);
    type = trimmedWhiteSpace(type).toLower();
    if (type.isEmpty())
        return std::nullopt;
    return type;
}

// Several spellings lead to one extension, so callers need not know the aliases for jpg and bmp.
std::optional<QString> externalImageExtensionFromMimeType(const std::optional<QString> &mimeType) {
    const std::optional<QString> type = normalizeExternalImageMimeType(mimeType);
    if (!type)
        return std::nullopt;
    if (*type == QLatin1String("image/png"))
        return QStringLiteral("png");
    if (*type == QLatin1String("image/jpg") || *type == QLatin1String("image/jpeg"))
        return QStringLiteral("jpg");
    if (*type == QLatin1String("image/gif"))
        return QStringLiteral("gif");
    if (*type == QLatin1String("image/webp"))
        return QStringLiteral("webp");
    if (*type == QLatin1String("image/bmp") || *type == QLatin1String("image/x-bmp") ||
        *type == QLatin1String("image/x-ms-bmp"))
        return QStringLiteral("bmp");
    return std::nullopt;
}

bool isSupportedExternalImageFileName(const QString &name) {
    return externalImageExtensionFromFileName(name).has_value();
}

bool isSupportedExternalImageMimeType(const std::optional<QString> &mimeType) {
    return externalImageExtensionFromMimeType(mimeType).has_value();
}

ExternalImageInput ExternalImageInput::filePath(const QString &path, ExternalImageInputSource source,
                                                const std::optional<QString> &fileName,
                                                std::optional<qint64> sizeBytes) {
    ExternalImageInput input;
    input.kind = ExternalImageInputKind::filePath;
    input.source = source;
    // The location is set even when the trimmed path is empty, which is why it can be dereferenced
    // below. The validation then rejects an empty one as missingFileLocation.
    input.location = trimmedWhiteSpace(path);
    input.fileName = normalizeOptionalString(fileName);
    if (!input.fileName)
        input.fileName = normalizeOptionalString(detail::lastPathSegment(*input.location));
    // The size is the caller's claim and is not read from the file; without one the size check is
    // skipped.
    input.sizeBytes = sizeBytes;
    input.rejection = validateImageCandidate(input.fileName ? input.fileName : input.location, std::nullopt,
                                             sizeBytes, std::nullopt, input.location, true);
    return input;
}

// The name is filled in for other schemes too, so a rejected web URI can still be shown by name.
ExternalImageInput ExternalImageInput::fileUri(const QUrl &uri, ExternalImageInputSource source,
                                               const std::optional<QString> &fileName) {
    ExternalImageInput input;
    input.kind = ExternalImageInputKind::fileUri;
    input.source = source;
    input.uri = uri;
    input.fileName = normalizeOptionalString(fileName);
    if (!input.fileName)
        input.fileName = normalizeOptionalString(detail::lastPathSegment(uriPath(uri)));
    if (isFileScheme(uri)) {
        const QString path = uriPath(uri);
        // The path is passed as a location for validation only. The input's own location stays
        // unset, so users of this kind must read the uri field.
        input.rejection = validateImageCandidate(input.fileName ? input.fileName : std::optional<QString>(path),
                                                 std::nullopt, std::nullopt, std::nullopt, path, true);
    } else {
        input.rejection = rejectionOf(ExternalImageInputRejectionReason::unsupportedUriScheme,
                                    "Only file:// image URIs are supported.");
    }
    return input;
}

ExternalImageInput ExternalImageInput::fileLocation(const QString &location, ExternalImageInputSource source,
                                                    const std::optional<QString> &fileName) {
    const QString text = trimmedWhiteSpace(location);
    // Without this test "C:/a.png" would parse with the scheme "c" and be rejected as an
    // unsupported URI instead of being taken as a path.
    if (!detail::isWindowsDrivePath(text)) {
        const QUrl uri(text, QUrl::TolerantMode);
        if (uri.isValid() && !uri.scheme().isEmpty())
            return fileUri(uri, source, fileName);
    }
    // Text without a scheme, relative or absolute, is a path.
    return filePath(text, source, fileName);
}

// The size comes from the bytes, so the two agree. A supported MIME type is enough to escape
// rejection even if the bytes match no known signature; isUsableExternalImageInput() makes that
// stricter test.
ExternalImageInput ExternalImageInput::memory(const QByteArray &bytes, const std::optional<QString> &fileName,
                                              ExternalImageInputSource source,
                                              const std::optional<QString> &mimeType) {
    ExternalImageInput input;
    input.kind = ExternalImageInputKind::memory;
    input.source = source;
    input.mimeType = normalizeExternalImageMimeType(mimeType);
    input.fileName = normalizeOptionalString(fileName);
    input.bytes = bytes;
    input.sizeBytes = bytes.size();
    input.rejection = validateImageCandidate(input.fileName, input.mimeType, input.sizeBytes, input.bytes,
                                             std::nullopt, false);
    return input;
}

// For images that could not be read at all: there are no bytes and no size, the source is always
// the clipboard, and the given detail goes into the rejection.
ExternalImageInput ExternalImageInput::rejected(ExternalImageInputKind kind, const QString &detail,
                                                const std::optional<QString> &mimeType) {
    ExternalImageInput input;
    input.kind = kind;
    input.source = ExternalImageInputSource::clipboard;
    input.mimeType = normalizeExternalImageMimeType(mimeType);
    input.rejection = ExternalImageInputRejection{ExternalImageInputRejectionReason::fileAccessFailed, detail};
    return input;
}

// Declared information comes before content: bytes typed "image/png" and named "a.gif" give "png".
// The bytes are examined only when type, name, location and URI all give no answer.
std::optional<QString> ExternalImageInput::imageExtension() const {
    if (auto e = externalImageExtensionFromMimeType(mimeType))
        return e;
    if (fileName)
        if (auto e = externalImageExtensionFromFileName(*fileName))
            return e;
    if (location)
        if (auto e = externalImageExtensionFromFileName(*location))
            return e;
    if (uri)
        if (auto e = externalImageExtensionFromFileName(uriPath(*uri)))
            return e;
    if (bytes)
        return externalImageExtensionFromBytes(*bytes);
    return std::nullopt;
}

// Stricter than the absence of a rejection, and it repeats the checks on location and scheme, so
// an input whose fields were set without the factory functions is covered as well.
bool isUsableExternalImageInput(const ExternalImageInput &input) {
    if (input.isRejected())
        return false;
    switch (input.kind) {
    case ExternalImageInputKind::memory:
        // Only the content counts for memory. Plain text labelled "image/png" is not rejected by
        // memory() but is not usable here.
        return input.bytes && externalImageExtensionFromBytes(*input.bytes).has_value();
    case ExternalImageInputKind::fileUri:
        if (!input.uri || !isFileScheme(*input.uri))
            return false;
        break;
    case ExternalImageInputKind::filePath:
        if (!input.location || isBlankImageText(*input.location) || looksLikeDirectoryLocation(*input.location))
            return false;
        break;
    }
    return input.imageExtension().has_value();
}

// Takes the first source that yields a stem, in the order name, location, URI. For a URI ending in
// "my%20cat.png" the result is "my cat"; an input with none of the three, such as nameless pasted
// bytes, gets the fixed text.
QString externalImageDisplayName(const ExternalImageInput &input) {
    if (input.fileName)
        if (auto stem = detail::fileStemFromName(*input.fileName))
            return *stem;
    if (input.location)
        if (auto stem = detail::fileStemFromName(*input.location))
            return *stem;
    if (input.uri)
        if (auto stem = detail::fileStemFromName(detail::lastPathSegment(uriPath(*input.uri))))
            return *stem;
    return QStringLiteral("Pasted image");
}

} // namespace zorv::richtext
