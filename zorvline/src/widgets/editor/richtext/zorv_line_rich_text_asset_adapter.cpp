#include "widgets/editor/richtext/zorv_line_rich_text_asset_adapter.h"

#include "service/file/web_assets_file_manager.h"
#include "service/space/space_util.h"
#include "widgets/editor/richtext/zorv_line_media_space_folders.h"
#include "widgets/editor/richtext/zorv_line_rich_text_media_resolver.h"

namespace zorv {

ZorvLineRichTextAssetAdapter::ZorvLineRichTextAssetAdapter(Options options) {
    _spaceId = options.spaceId ? *options.spaceId : SpaceUtil::getCurrentSpaceId();
    _ownerToken = std::make_shared<int>(0);
    _fileManager = std::make_shared<ZorvWebAssetsFileManager>(_spaceId);
    std::shared_ptr<ZorvLineMediaSpaceFolders> folders =
        options.spaceFolders ? options.spaceFolders : ZorvLineMediaSpaceFolders::load(_spaceId);
    ZorvLineRichTextMediaResolver::Options resolverOptions;
    resolverOptions.fileManager = _fileManager;
    resolverOptions.ownerToken = _ownerToken;
    resolverOptions.spaceId = _spaceId;
    resolverOptions.spaceFolders = folders;
    _mediaResolver = std::make_shared<ZorvLineRichTextMediaResolver>(std::move(resolverOptions));
}

ZorvLineRichTextAssetAdapter::~ZorvLineRichTextAssetAdapter() { dispose(); }

void ZorvLineRichTextAssetAdapter::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    _mediaResolver->dispose();
}

} // namespace zorv
