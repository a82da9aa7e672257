#pragma once
// The App's media resolver of one rich-text editor: decides where the media of an image,
// video or file block comes from (an address, a data URI, a local file inside the space, or
// a space asset fetched first), shows status placeholders with fixed texts, and hands
// playable videos to the video preview provider. One fetch per asset id, shared by every
// block and rebuild; after dispose nothing resolves and late fetches are dropped.
#include "parts/editor/richtext/zorv_line_rich_text_video_preview_provider.h"
#include "zorv_richtext/widgets/zorv_rich_text_media_resolver.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::editor {
struct ZorvAssetsFile;
}
namespace zorv::richtext {
class ImageBlockNode;
class FileBlockNode;
} // namespace zorv::richtext

namespace zorv {

class ZorvWebAssetsFileManager;
class ZorvLineMediaSpaceFolders;

// What a fetch of an asset gave.
struct ZorvLineRichTextResolvedAssetSource {
    QString source;                        // the local path or URL to show
    std::shared_ptr<const void> ownerToken; // of the resolver that fetched it
    QString requestKey;                    // the asset id that was requested
};

enum class ZorvLineRichTextResolvedAssetKind { image, video };

class ZorvLineRichTextMediaResolver : public richtext::ZorvRichTextMediaResolver {
public:
    using DownloadFile = std::function<QCoro::Task<std::optional<editor::ZorvAssetsFile>>(QString assetId)>;
    struct Options {
        std::shared_ptr<ZorvWebAssetsFileManager> fileManager; // none: one for spaceId
        std::shared_ptr<const void> ownerToken;                // none: a fresh one
        QString spaceId;                                       // empty: the current space
        std::shared_ptr<ZorvLineMediaSpaceFolders> spaceFolders; // none: read for the space
        ZorvLineRichTextVideoPreviewProviderFactory videoPreviewFactory; // none: the process-wide one
        DownloadFile downloadFile; // none: the file manager's downloadFile
    };

    explicit ZorvLineRichTextMediaResolver(Options options = {});
    ~ZorvLineRichTextMediaResolver() override;

    // Nothing once disposed and for blocks that are no image, video or file block.
    std::unique_ptr<richtext::BlockRenderNode> resolve(const richtext::EditorViewContext &view,
                                                       const richtext::BlockNode &block,
                                                       richtext::ZorvRichTextVideoMediaResolveEntry entry) override;
    // A video shown by another host under its own entry label (a note card: "card-video").
    std::unique_ptr<richtext::BlockRenderNode> resolveVideo(const richtext::EditorViewContext &view,
                                                            const richtext::VideoBlockNode &block, const QString &entry);
    std::unique_ptr<richtext::BlockRenderNode> videoPlaceholder(const richtext::EditorViewContext &view,
                                                                const richtext::VideoBlockNode &block,
                                                                const QString &message) const;

    // Once: drops every fetch and ends every playback of the editor.
    void dispose();
    bool isDisposed() const;

    const std::shared_ptr<const void> &ownerToken() const;
    const std::shared_ptr<ZorvWebAssetsFileManager> &fileManager() const;
    const std::shared_ptr<ZorvLineMediaSpaceFolders> &spaceFolders() const;
    int requestCount(ZorvLineRichTextResolvedAssetKind kind) const;
    // A fetch result is shown only when it is this resolver's, for this asset id, has a
    // source, and the resolver is not disposed.
    bool acceptsResolvedAsset(const std::optional<ZorvLineRichTextResolvedAssetSource> &result,
                              const QString &assetId) const;

    // Whether a local path may be shown or played: an existing file inside the space's folders.
    bool allowsLocalFile(const QString &path) const;

    // "inline-video" or "preview-dialog".
    static QString entryLabel(richtext::ZorvRichTextVideoMediaResolveEntry entry);

private:
    friend class ZorvLineRichTextMediaResolverRules;
    struct State;
    std::shared_ptr<State> _state;
};

namespace richtext_assets {
// The labels of placeholders and previews.
QString imageFallbackLabel(const richtext::ImageBlockNode &block, const QString &defaultText);
QString videoTitle(const richtext::VideoBlockNode &block);
QString videoSubtitle(const richtext::VideoBlockNode &block);
QString videoSourceLabel(const richtext::VideoBlockNode &block, const QString &source);
} // namespace richtext_assets

} // namespace zorv
