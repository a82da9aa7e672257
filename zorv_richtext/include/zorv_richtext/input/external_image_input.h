#pragma once
// Images that reach the editor from outside: a file path, a file URI or bytes held in
// memory, from the clipboard or a drop. Every input is validated when it is made; one
// that cannot become an image carries the reason, so that the editor can report it.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace zorv::richtext {

enum class ExternalImageInputKind { memory, filePath, fileUri };
enum class ExternalImageInputSource { clipboard, drop };

enum class ExternalImageInputRejectionReason {
    emptyData,
    missingFileLocation,
    directory,
    unsupportedImageType,
    unsupportedUriScheme,
    fileAccessFailed,
    fileNotFound,
    notAFile,
    writeFailed,
    unsupportedPlatform,
};

QString name(ExternalImageInputKind value);
QString name(ExternalImageInputSource value);
QString name(ExternalImageInputRejectionReason value);

// Why an input cannot be used; the detail is an English sentence that callers show.
struct ExternalImageInputRejection {
    ExternalImageInputRejectionReason reason = ExternalImageInputRejectionReason::unsupportedImageType;
    QString detail;

    friend bool operator==(const ExternalImageInputRejection &, const ExternalImageInputRejection &) = default;
};

struct ExternalImageInput {
    std::optional<QString> location; // kind filePath: the trimmed path
    std::optional<QUrl> uri;         // kind fileUri
    ExternalImageInputKind kind = ExternalImageInputKind::memory;
    ExternalImageInputSource source = ExternalImageInputSource::clipboard;
    std::optional<QByteArray> bytes;  // kind memory
    std::optional<QString> mimeType;  // normalised
    std::optional<QString> fileName;  // trimmed, never blank
    std::optional<qint64> sizeBytes;  // the byte count for kind memory
    std::optional<ExternalImageInputRejection> rejection;

    static ExternalImageInput filePath(const QString &path, ExternalImageInputSource source,
                                       const std::optional<QString> &fileName = std::nullopt,
                                       std::optional<qint64> sizeBytes = std::nullopt);
    static ExternalImageInput fileUri(const QUrl &uri, ExternalImageInputSource source,
                                      const std::optional<QString> &fileName = std::nullopt);
    // A URI with a scheme (not a Windows drive path) becomes fileUri, anything else filePath.
    static ExternalImageInput fileLocation(const QString &location, ExternalImageInputSource source,
                                           const std::optional<QString> &fileName = std::nullopt);
    static ExternalImageInput memory(const QByteArray &bytes, const std::optional<QString> &fileName,
                                     ExternalImageInputSource source,
                                     const std::optional<QString> &mimeType = std::nullopt);
    // A clipboard input that could not be read, rejected with fileAccessFailed.
    static ExternalImageInput rejected(ExternalImageInputKind kind, const QString &detail,
                                       const std::optional<QString> &mimeType = std::nullopt);

    bool isRejected() const { return rejection.has_value(); }
    // From the MIME type, the file name, the location, the URI's path, then the bytes.
    std::optional<QString> imageExtension() const;
};

// The image extension ("png", "jpg", "jpeg", "gif", "webp" or "bmp") told by each source.
std::optional<QString> externalImageExtensionFromBytes(const QByteArray &bytes);
std::optional<QString> externalImageExtensionFromFileName(const QString &name);
std::optional<QString> externalImageExtensionFromMimeType(const std::optional<QString> &mimeType);
bool isSupportedExternalImageFileName(const QString &name);
bool isSupportedExternalImageMimeType(const std::optional<QString> &mimeType);
// The part before ";", trimmed and lower-cased; nothing when that is empty.
std::optional<QString> normalizeExternalImageMimeType(const std::optional<QString> &mimeType);

bool isUsableExternalImageInput(const ExternalImageInput &input);
// The file stem of the file name, the location or the URI's last segment, else "Pasted image".
QString externalImageDisplayName(const ExternalImageInput &input);

namespace detail {
// The text after the last "/" or "\"; the whole text when there is none or it ends the text.
QString lastPathSegment(const QString &text);
// The percent-decoded segment; the segment itself when it is not valid percent-encoding.
QString decodePathSegment(const QString &segment);
// Cut at "?" and "#", the last segment, decoded, trimmed, without its extension.
std::optional<QString> fileStemFromName(const QString &name);
// A letter, a colon and a slash or backslash.
bool isWindowsDrivePath(const QString &text);
} // namespace detail

} // namespace zorv::richtext
