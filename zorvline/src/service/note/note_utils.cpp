/*
 * Converts note content between Markdown and the editor's element JSON. One direction parses
 * Markdown into elements with a space's asset manager and serialises them; the other rebuilds each
 * element from JSON and joins their Markdown. Empty input gives no value in both directions.
 */
#include "service/note/note_utils.h"

#include "service/file/web_assets_file_manager.h"
#include "service/space/space_util.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/zov_element.h"
#include "zorv_editor/markdown/markdown.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

namespace zorv {

QString NoteUtils::elementsMarkdown(const Json &elements) {
    QString markdown;
    for (const Json &item : elements) {
        const std::unique_ptr<editor::ZovElement> element = editor::ZovElement::parseJson(item);
        const QString text = element->getMarkDown();
        if (!text.isEmpty())
            markdown += text;
        // An element without Markdown still adds a break, so gaps can widen inside the text; the
        // final trim clears only the two ends.
        markdown += QStringLiteral("\n\n");
    }
    return markdown.trimmed();
}

QCoro::Task<std::optional<QString>> NoteUtils::convertMarkdownToNote(QString markdown, std::optional<QString> spaceId) {
    if (markdown.isEmpty())
        co_return std::nullopt;
    // Without a given space, the one current at this moment is used.
    ZorvWebAssetsFileManager assets(spaceId.value_or(SpaceUtil::getCurrentSpaceId()));
    // Callers (the assistant, MCP tools) name no local file: only web pictures
    // and the space's own assets are taken in.
    const editor::ElementList elements =
        co_await editor::parseMarkdown(assets, markdown, QString(), editor::MarkdownImageSources::webAndAssets);
    co_return QString::fromStdString(editor::elementsToJson(elements));
}

QCoro::Task<std::optional<QString>> NoteUtils::convertNoteToMarkdown(QString json) {
    if (json.isEmpty())
        co_return std::nullopt;
    const Json parsed = parseOutsideJson(json);
    // JSON that is not an array gives an empty string, which callers can tell apart from the
    // missing value for empty input.
    if (!parsed.is_array())
        co_return QString();
    co_return elementsMarkdown(parsed);
}

} // namespace zorv
