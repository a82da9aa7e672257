#pragma once
// A Markdown file imported into a note and the note exported again, as the program does
// it: the import's elements stored on the note's document, loaded by the rich-text
// editor and written by its Markdown writer.
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/markdown/markdown.h"

#include "crdt/utils/y_doc.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

namespace zorv::editor::fixtures {

// Pictures that are not stored are left out, as the import leaves out those it cannot store.
inline QString noteMarkdownAfterImport(const QString &markdown) {
    ElementList elements = markdownElements(markdown, MarkdownImageSources::userFile);
    std::erase_if(elements, [](const std::unique_ptr<ZovElement> &e) { return e->kind() == ElementKind::image; });
    const std::shared_ptr<crdt::YDoc> doc = elementsToYDoc(elements);
    const QString json = QString::fromStdString(elementsToJson(yDocToZovElements(*doc)));
    richtext::ZorvRichTextController controller(richtext::ZorvEditorPermission::read);
    QString out;
    if (controller.tryLoadJsonAuto(json).succeeded())
        out = controller.toMarkdown();
    controller.dispose();
    return out;
}

} // namespace zorv::editor::fixtures
