/*
 * Puts editor content on the system clipboard as HTML with plain text, as plain text alone or as
 * Markdown. The selection copies first cut the selection into element pieces and stop when there
 * are none; the whole-document copies read from the controller directly. The HTML copies also save
 * the elements through CopyService under a fresh id, and the same id is passed to the HTML
 * envelope, which ties the clipboard to the saved copy.
 */
#include "zorv_editor/editor/utils/copy_utils.h"

#include "zorv_editor/copy_service.h"
#include "zorv_editor/editor/zorv_edit_controller.h"
#include "zorv_editor/file_utils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

#include <stdexcept>

namespace zorv::editor {
namespace {

bool copySameBlock(const CursorPosition &a, const CursorPosition &b) {
    return a.block->blockType() == b.block->blockType() && a.block->top == b.block->top;
}

// Markdown needs a blank line between blocks, or adjacent paragraphs would run into one; plain
// text takes a single line break.
QString copyJoined(const ElementList &pieces, bool markdown) {
    QStringList parts;
    for (const auto &piece : pieces)
        parts << (markdown ? piece->getMarkDown() : piece->getText());
    return parts.join(markdown ? QStringLiteral("\n\n") : QStringLiteral("\n"));
}

} // namespace

// An empty list means there is nothing to copy: no selection, or one that lacks an end. Across
// blocks the pieces run in document order: for a selection from block 2 into block 5 they are the
// tail of 2, the whole of 3 and 4, and the head of 5, so four pieces.
ElementList CopyUtils::selectionPieces(const ZorvEditController &controller) {
    ElementList pieces;
    if (!controller.selectState.hasSelect())
        return pieces;
    const auto s = controller.selectState.realStart();
    const auto e = controller.selectState.realEnd();
    if (!s || !e)
        return pieces;
    if (copySameBlock(*s, *e)) {
        pieces.push_back(s->block->copyElement(*s->textPosition, *e->textPosition));
        return pieces;
    }
    const BlockManager &manager = controller.blockManager;
    pieces.push_back(s->block->copyElement(*s->textPosition, TextPosition{s->block->length()}));
    const int first = manager.indexOfBlockByBlock(*s->block);
    const int last = manager.indexOfBlockByBlock(*e->block);
    for (int i = first + 1; i < last && i < manager.count(); ++i)
        pieces.push_back(manager.blocks.elementAt(std::size_t(i)));
    pieces.push_back(e->block->copyElement(TextPosition{0}, *e->textPosition));
    return pieces;
}

QString CopyUtils::skeleton(const QString &copyId, const QString &fragments) {
    return CopyService::envelopeStart(copyId) + fragments + QStringLiteral("</body></html>");
}

// Without html the clipboard offers plain text alone. The check comes before the allocation, so
// the throw leaks nothing; QClipboard takes ownership of the QMimeData, which must not be deleted
// here.
void CopyUtils::writeClipboard(const std::optional<QString> &html, const QString &text) {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw std::runtime_error("no clipboard without a GUI application");
    auto *mime = new QMimeData;
    if (html)
        mime->setHtml(*html);
    mime->setText(text);
    QGuiApplication::clipboard()->setMimeData(mime);
}

QCoro::Task<> CopyUtils::copySelect(ZorvEditController &controller) {
    ElementList pieces = selectionPieces(controller);
    if (pieces.empty())
        co_return;
    CopyService &service = controller.copyService ? *controller.copyService : CopyService::instance();
    QString fragments;
    for (const auto &piece : pieces)
        fragments += piece->getHtml();
    const QString text = pieces.size() == 1 ? pieces.front()->getText() : copyJoined(pieces, false);
    const QString id = UuidUtils::v1();
    // Saving is awaited before the clipboard changes, so the id cannot be read from the clipboard
    // while its elements are still being stored. The HTML and text are gathered above because this
    // call moves the pieces away.
    co_await service.saveCopyCache(std::move(pieces), id);
    writeClipboard(skeleton(id, fragments), text);
}

QCoro::Task<> CopyUtils::copySelectText(ZorvEditController &controller) {
    const ElementList pieces = selectionPieces(controller);
    if (pieces.empty())
        co_return;
    writeClipboard(std::nullopt, copyJoined(pieces, false));
}

QCoro::Task<> CopyUtils::copySelectMarkdown(ZorvEditController &controller) {
    const ElementList pieces = selectionPieces(controller);
    if (pieces.empty())
        co_return;
    writeClipboard(std::nullopt, copyJoined(pieces, true));
}

QCoro::Task<> CopyUtils::copyAll(ZorvEditController &controller, bool textOnly) {
    const QString id = UuidUtils::v1();
    ElementList elements;
    QString html = CopyService::envelopeStart(id);
    QString text;
    // From the document for blocks without views: copying a long note builds no view.
    const BlockSlots &blocks = controller.blockManager.blocks;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::unique_ptr<ZovElement> element = blocks.elementAt(i);
        if (!textOnly)
            html += element->getHtml();
        text += u'\n' + element->getText();
        elements.push_back(std::move(element));
    }
    html += QStringLiteral("</body></html>");
    CopyService &service = controller.copyService ? *controller.copyService : CopyService::instance();
    co_await service.saveCopyCache(std::move(elements), id);
    writeClipboard(textOnly ? std::nullopt : std::optional<QString>(html), text);
}

QCoro::Task<> CopyUtils::copyMarkdown(ZorvEditController &controller) {
    writeClipboard(std::nullopt, controller.getMarkdown());
    co_return;
}

} // namespace zorv::editor
