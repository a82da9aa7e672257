#pragma once
// Stores a video file picked for a rich-text note as an asset of the note's space and
// describes the video block to insert; every problem is a failure value with a Chinese
// message.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorv {

class ZorvWebAssetsFileManager;

enum class ZorvLineRichTextVideoAssetFailureReason { canceled, readFailed, unsupportedType, writeFailed };

struct ZorvLineRichTextVideoAssetFailure {
    ZorvLineRichTextVideoAssetFailureReason reason = ZorvLineRichTextVideoAssetFailureReason::writeFailed;
    QString message;
};

struct ZorvLineRichTextVideoBlockDescription {
    QString assetId;
    QString file;        // the local asset path; may be empty
    QString playbackUrl; // a remote address; may be empty
    QString title;
    double aspectRatio = 16.0 / 9.0;
};

// Exactly one of the two is set.
struct ZorvLineRichTextVideoAssetResult {
    std::optional<ZorvLineRichTextVideoAssetFailure> failure;
    std::optional<ZorvLineRichTextVideoBlockDescription> description;
};

// A file chosen in the platform file picker.
struct ZorvLineRichTextPickedVideoFile {
    QString path;
    QString name;
    std::optional<QByteArray> bytes; // when the picker loaded them
};

class ZorvLineRichTextExternalVideoStore {
public:
    explicit ZorvLineRichTextExternalVideoStore(std::shared_ptr<ZorvWebAssetsFileManager> fileManager);

    QCoro::Task<ZorvLineRichTextVideoAssetResult> preparePlatformFile(ZorvLineRichTextPickedVideoFile file);
    // Never throws.
    QCoro::Task<ZorvLineRichTextVideoAssetResult> prepare(std::optional<QByteArray> bytes,
                                                          std::optional<QString> fileName,
                                                          std::optional<QString> path);
    void dispose() { *_disposed = true; }
    bool isDisposed() const { return *_disposed; }

private:
    std::shared_ptr<ZorvWebAssetsFileManager> _fileManager;
    std::shared_ptr<bool> _disposed = std::make_shared<bool>(false);
};

// mp4, mov, m4v, webm, avi, mkv.
const QStringList &zorvLineRichTextSupportedVideoExtensions();
std::optional<QString> zorvLineRichTextVideoMimeTypeFromExtension(const QString &extension);
std::optional<QString> zorvLineRichTextVideoExtensionFromMimeType(const std::optional<QString> &mimeType);
// Lower-cased, the part before ";", trimmed; none when blank.
std::optional<QString> normalizeZorvLineRichTextVideoMimeType(const std::optional<QString> &mimeType);

} // namespace zorv
