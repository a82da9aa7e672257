/*
 * Builds the media services of one editor and ends them together. The resolver, both external
 * stores and the action adapter share one file manager, and the resolver and the action adapter
 * also share one set of space folders, so they judge local paths alike.
 */
#include "parts/editor/richtext/zorv_line_rich_text_asset_adapter.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "core/space/space_util.h"
#include "parts/editor/richtext/zorv_line_media_space_folders.h"
#include "parts/editor/richtext/zorv_line_rich_text_external_image_store.h"
#include "parts/editor/richtext/zorv_line_rich_text_external_video_store.h"
#include "parts/editor/richtext/zorv_line_rich_text_media_action_adapter.h"
#include "parts/editor/richtext/zorv_line_rich_text_media_resolver.h"
#include "zorv_richtext/widgets/object_block_action.h"
#include "zorvline_shared/fire_and_forget.h"

namespace zorv {

ZorvLineRichTextAssetAdapter::ZorvLineRichTextAssetAdapter(Options options) {
    // Only an absent id falls back to the current space here; an empty one is kept as given.
    _spaceId = options.spaceId ? *options.spaceId : SpaceUtil::getCurrentSpaceId();
    _ownerToken = std::make_shared<int>(0);
    _fileManager = std::make_shared<ZorvWebAssetsFileManager>(_spaceId);
    // Folders passed in are used as they are; otherwise a read starts now and local files are
    // refused until it ends.
    _spaceFolders = options.spaceFolders ? options.spaceFolders : ZorvLineMediaSpaceFolders::load(_spaceId);
    ZorvLineRichTextMediaResolver::Options resolverOptions;
    resolverOptions.fileManager = _fileManager;
    resolverOptions.ownerToken = _ownerToken;
    resolverOptions.spaceId = _spaceId;
    resolverOptions.spaceFolders = _spaceFolders;
    _mediaResolver = std::make_shared<ZorvLineRichTextMediaResolver>(std::move(resolverOptions));
    _externalImageStore =
        std::make_shared<ZorvLineRichTextExternalImageStore>(_fileManager, std::move(options.externalImageInputEnabled));
    _externalVideoStore = std::make_shared<ZorvLineRichTextExternalVideoStore>(_fileManager);
    ZorvLineRichTextMediaActionAdapter::Options actionOptions;
    actionOptions.notify = std::move(options.notify);
    _mediaActionAdapter =
        std::make_shared<ZorvLineRichTextMediaActionAdapter>(_fileManager, _spaceFolders, std::move(actionOptions));
}

ZorvLineRichTextAssetAdapter::~ZorvLineRichTextAssetAdapter() { dispose(); }

std::function<void(const richtext::MediaResourceActionIntent &)>
ZorvLineRichTextAssetAdapter::mediaResourceActionHandler() const {
    // The handler holds the action adapter itself, not `this`, so it can still be called after
    // this object is destroyed.
    std::shared_ptr<ZorvLineRichTextMediaActionAdapter> actions = _mediaActionAdapter;
    return [actions](const richtext::MediaResourceActionIntent &intent) { fireAndForget(actions->handle(intent)); };
}

void ZorvLineRichTextAssetAdapter::dispose() {
    // Makes a second call harmless, which matters because the destructor calls dispose() again
    // after an explicit one.
    if (_disposed)
        return;
    _disposed = true;
    _mediaResolver->dispose();
    _externalImageStore->dispose();
    _externalVideoStore->dispose();
    _mediaActionAdapter->dispose();
}

} // namespace zorv
