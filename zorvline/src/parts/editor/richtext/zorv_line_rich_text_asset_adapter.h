#pragma once
// The App's media services of one rich-text editor instance in one space: the media
// resolver, the external image and video stores and the media action handler, sharing one
// asset file manager. Every host of a rich-text editor makes one and disposes it with the
// editor.
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::richtext {
struct MediaResourceActionIntent;
}

namespace zorv {

class ZorvWebAssetsFileManager;
class ZorvLineRichTextMediaResolver;
class ZorvLineRichTextExternalImageStore;
class ZorvLineRichTextExternalVideoStore;
class ZorvLineRichTextMediaActionAdapter;
class ZorvLineMediaSpaceFolders;

class ZorvLineRichTextAssetAdapter {
public:
    struct Options {
        std::optional<QString> spaceId; // none: the current space
        // Whether the editor accepts external images now; none: always.
        std::function<bool()> externalImageInputEnabled;
        // Test seams: the folders local files must lie in (none: read for the space).
        std::shared_ptr<ZorvLineMediaSpaceFolders> spaceFolders;
        // Shows the media actions' toasts; none: the App's toast overlay.
        std::function<void(const QString &)> notify;
    };

    explicit ZorvLineRichTextAssetAdapter(Options options = {});
    ~ZorvLineRichTextAssetAdapter();
    ZorvLineRichTextAssetAdapter(const ZorvLineRichTextAssetAdapter &) = delete;
    ZorvLineRichTextAssetAdapter &operator=(const ZorvLineRichTextAssetAdapter &) = delete;

    const QString &spaceId() const { return _spaceId; }
    const std::shared_ptr<const void> &ownerToken() const { return _ownerToken; }
    const std::shared_ptr<ZorvWebAssetsFileManager> &fileManager() const { return _fileManager; }
    const std::shared_ptr<ZorvLineMediaSpaceFolders> &spaceFolders() const { return _spaceFolders; }
    const std::shared_ptr<ZorvLineRichTextMediaResolver> &mediaResolver() const { return _mediaResolver; }
    const std::shared_ptr<ZorvLineRichTextExternalImageStore> &externalImageStore() const { return _externalImageStore; }
    const std::shared_ptr<ZorvLineRichTextExternalVideoStore> &externalVideoStore() const { return _externalVideoStore; }
    const std::shared_ptr<ZorvLineRichTextMediaActionAdapter> &mediaActionAdapter() const { return _mediaActionAdapter; }
    // The action adapter's handle, started without waiting (the editor does not wait for it).
    std::function<void(const richtext::MediaResourceActionIntent &)> mediaResourceActionHandler() const;

    // Once: the resolver, the image store, the video store, then the action adapter.
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    QString _spaceId;
    std::shared_ptr<const void> _ownerToken;
    std::shared_ptr<ZorvWebAssetsFileManager> _fileManager;
    std::shared_ptr<ZorvLineMediaSpaceFolders> _spaceFolders;
    std::shared_ptr<ZorvLineRichTextMediaResolver> _mediaResolver;
    std::shared_ptr<ZorvLineRichTextExternalImageStore> _externalImageStore;
    std::shared_ptr<ZorvLineRichTextExternalVideoStore> _externalVideoStore;
    std::shared_ptr<ZorvLineRichTextMediaActionAdapter> _mediaActionAdapter;
    bool _disposed = false;
};

} // namespace zorv
