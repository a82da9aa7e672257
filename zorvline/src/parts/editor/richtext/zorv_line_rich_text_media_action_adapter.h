#pragma once
// The actions of the more-actions menu of image and video blocks: reveal the media file in
// the file manager, copy its path, copy the picture itself. The file is found from the
// block (fetching the space asset when needed) and must lie inside the space's folders;
// the outcome is told in a short toast. Nothing fails towards the editor.
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::richtext {
struct MediaResourceActionIntent;
}

namespace zorv {

class ZorvWebAssetsFileManager;
class ZorvLineMediaSpaceFolders;

enum class ZorvLineMediaDesktopPlatform { windows, macos, linux };

class ZorvLineRichTextMediaActionAdapter {
public:
    struct Options {
        std::optional<ZorvLineMediaDesktopPlatform> platform; // none: the one the program runs on
        // Shows a toast; none: the App's toast overlay.
        std::function<void(const QString &)> notify;
    };

    ZorvLineRichTextMediaActionAdapter(std::shared_ptr<ZorvWebAssetsFileManager> fileManager,
                                       std::shared_ptr<ZorvLineMediaSpaceFolders> spaceFolders);
    ZorvLineRichTextMediaActionAdapter(std::shared_ptr<ZorvWebAssetsFileManager> fileManager,
                                       std::shared_ptr<ZorvLineMediaSpaceFolders> spaceFolders, Options options);
    ~ZorvLineRichTextMediaActionAdapter();

    QCoro::Task<> handle(richtext::MediaResourceActionIntent intent);
    // The local path of the block's media file inside the space's folders, or none.
    QCoro::Task<std::optional<QString>> resolveLocalPath(richtext::MediaResourceActionIntent intent);
    QCoro::Task<bool> copyImage(QString path);
    // Linux: ShowItems of the session bus's file manager with the file's URI, waited for; on
    // an error the parent folder is opened with xdg-open.
    QCoro::Task<bool> revealInFileManager(QString path);
    void dispose() { *_disposed = true; }
    bool isDisposed() const { return *_disposed; }

    static ZorvLineMediaDesktopPlatform currentPlatform();

private:
    // Not disposed, and an existing file inside the space's folders.
    QCoro::Task<bool> usableFile(QString path);
    struct Shared;
    std::shared_ptr<Shared> _shared;
    std::shared_ptr<bool> _disposed = std::make_shared<bool>(false);
};

namespace richtext_assets {
// A text as a local path: Windows-looking paths and scheme-less texts as they are, a file
// URI's path; none for other schemes or blank text.
std::optional<QString> localPathFromSource(const QString &text);
// A text as an asset id: none for paths, "data:" texts and texts with a scheme.
std::optional<QString> assetIdFromSource(const QString &text);
bool looksLikeWindowsPath(const QString &text);
// The clipboard MIME type of an image MIME type; none for types the clipboard does not take.
std::optional<QString> clipboardFormatForMimeType(const QString &mimeType);
} // namespace richtext_assets

} // namespace zorv
