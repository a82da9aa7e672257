#include "features/ai/service/functions/function_markdown.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_utils.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/markdown/markdown.h"

#include "crdt/crdt.h"

namespace zorv {

QCoro::Task<StoredMarkdown> FunctionMarkdown::convert(QString markdown, QString spaceId) {
    ZorvWebAssetsFileManager assets(spaceId);
    auto parsing = editor::parseMarkdown(assets, markdown, QString(), editor::MarkdownImageSources::webAndAssets);
    const editor::ElementList elements = co_await std::move(parsing);
    StoredMarkdown stored;
    const std::shared_ptr<crdt::YDoc> doc = editor::elementsToYDoc(elements);
    stored.json = editor::yDocToJson(*doc);
    stored.preview = NoteUtils::previewOfNote(stored.json);
    co_return stored;
}

} // namespace zorv
