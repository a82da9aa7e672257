/*
 * Turns Markdown into the JSON of a CRDT document plus a short text preview, both built from one
 * parsed element list.
 */
#include "service/ai_functions/function_markdown.h"

#include "service/file/web_assets_file_manager.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/entity/zov_text_element.h"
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
    QStringList texts;
    for (const auto &element : elements) {
        // The limit counts texts already collected, not elements visited: two pictures and an
        // empty paragraph at the front use up none of the six places.
        if (texts.size() >= 6)
            break;
        if (element->kind() != editor::ElementKind::text)
            continue;
        const QString text = element->getText();
        if (!text.isEmpty())
            texts.append(text);
    }
    stored.preview = texts.join(u'\n');
    co_return stored;
}

} // namespace zorv
