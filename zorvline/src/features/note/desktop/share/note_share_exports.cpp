// The shared page's rich-text exports: the PDF dialog and the image preview of the note
// exports, over the page's read-only document.
#include "features/note/desktop/share/note_share_controller.h"

#include "features/note/ui/detail/pdf/export_pdf_dialog.h"
#include "features/note/desktop/detail/png/rich_text_export_image_preview.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_richtext/widgets/zorv_rich_text_media_resolver.h"

#include <QPointer>

namespace zorv {

namespace {

QCoro::Task<std::optional<QString>> noteShareExportImage(NoteShareExportSlots::ImageResolver images,
                                                         std::shared_ptr<const richtext::ImageBlockNode> block) {
    if (!images || !block)
        co_return std::nullopt;
    std::optional<QString> source = co_await images(*block);
    co_return source;
}

std::vector<NoteExportBlock> noteShareExportBlocks(const std::shared_ptr<const richtext::RichTextDocument> &document) {
    std::vector<NoteExportBlock> blocks;
    if (document)
        for (const richtext::BlockPtr &block : document->blocks())
            blocks.emplace_back(block);
    return blocks;
}

QCoro::Task<> noteShareExportPdf(QWidget *context, std::shared_ptr<const richtext::RichTextDocument> document,
                                 QString fileName, QString title, NoteShareExportSlots::ImageResolver images) {
    ExportPdfImageResolver resolver = [images](std::shared_ptr<const richtext::ImageBlockNode> block) {
        return noteShareExportImage(images, std::move(block));
    };
    co_await showExportPdfDialog(context, noteShareExportBlocks(document), std::move(fileName), std::move(title),
                                 std::move(resolver));
}

QCoro::Task<> noteShareImagePreview(QWidget *context, std::shared_ptr<const richtext::RichTextDocument> document,
                                    QString title, std::shared_ptr<richtext::ZorvRichTextMediaResolver> media,
                                    NoteShareExportSlots::SavePng save) {
    // The preview hands the picture over as it closes; it is saved after that.
    auto png = std::make_shared<std::optional<QByteArray>>();
    RichTextExportImagePreview::OnSave onSave = [png](QByteArray bytes) { *png = std::move(bytes); };
    // Built before the await: g++ 12 destroys a conditional's temporary in an awaited call
    // twice, which released the note's title under the page.
    std::optional<QString> pictureTitle;
    if (!title.isEmpty())
        pictureTitle = title;
    std::vector<NoteExportBlock> blocks = noteShareExportBlocks(document);
    co_await RichTextExportImagePreview::show(std::move(blocks), context, onSave, std::move(media),
                                              std::move(pictureTitle));
    if (*png && save)
        co_await save(std::move(**png));
}

} // namespace

void installNoteShareExports() {
    NoteShareExportSlots &slots = NoteShareExportSlots::instance();
    slots.exportRichTextPdf = noteShareExportPdf;
    slots.showRichTextImagePreview = noteShareImagePreview;
}

} // namespace zorv
