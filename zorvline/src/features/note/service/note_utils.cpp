#include "features/note/service/note_utils.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "core/space/space_util.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/zov_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/markdown/markdown.h"
#include "zorv_richtext/codec/legacy_zov_json_codec.h"
#include "zorv_richtext/codec/markdown_codec.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

namespace zorv {

QString NoteUtils::elementsMarkdown(const Json &elements) {
    // Read as the block editor reads them (an element that is no object fails), written by
    // the notes' Markdown writer: literal text escaped, marks, quotes, list nesting and
    // numbers kept, so that the Markdown reads back as the note. Pictures by asset path.
    editor::ElementList list;
    for (const Json &item : elements) {
        std::unique_ptr<editor::ZovElement> element = editor::ZovElement::parseJson(item);
        if (element->kind() == editor::ElementKind::image) {
            auto &image = static_cast<editor::ZovImageElement &>(*element);
            image.id = QStringLiteral("assets/") + image.id;
            image.file.clear();
        }
        list.push_back(std::move(element));
    }
    const richtext::DocumentPtr document = richtext::LegacyZovJsonCodec::decodeUtf8(editor::elementsToJson(list));
    return richtext::MarkdownCodec::encode(*document).trimmed();
}

QCoro::Task<std::optional<QString>> NoteUtils::convertMarkdownToNote(QString markdown, std::optional<QString> spaceId) {
    if (markdown.isEmpty())
        co_return std::nullopt;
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
    if (!parsed.is_array())
        co_return QString();
    co_return elementsMarkdown(parsed);
}

QString NoteUtils::previewOfNote(const QString &json, int count) {
    const editor::ElementList elements = editor::parseElementsJson(json.toStdString());
    QStringList texts;
    for (const auto &element : elements) {
        if (texts.size() >= count)
            break;
        if (element->kind() != editor::ElementKind::text)
            continue;
        const QString text = static_cast<const editor::ZovTextElement &>(*element).getText();
        if (!text.isEmpty())
            texts << text;
    }
    return texts.join(u'\n');
}

} // namespace zorv
