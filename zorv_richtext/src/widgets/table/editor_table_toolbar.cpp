// The editor view's side of the table toolbar: the overlay controller and its host made with
// the view, the request of the selection's table range, and the toolbar's actions and column
// widths performed on the controller.
#include "widgets/block_actions.h"
#include "widgets/table/table_cell_selection.h"
#include "widgets/table/table_floating_toolbar.h"
#include "widgets/table/table_floating_toolbar_overlay_controller.h"
#include "widgets/table/table_floating_toolbar_overlay_host.h"
#include "widgets/table/table_toolbar_actions.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

namespace zorv::richtext {

// The host is built on a reference to the controller, so the controller has to be made first.
void ZorvRichTextEditor::Private::createTableToolbar() {
    tableToolbarOverlay = std::make_shared<TableFloatingToolbarOverlayController>();
    tableToolbarHost = std::make_shared<TableFloatingToolbarOverlayHost>(*tableToolbarOverlay, &q);
}

// Hides while the host still exists, then frees the host before the controller it refers to. The
// null controller makes a later syncTableToolbarOverlayWithSelection() return at once.
void ZorvRichTextEditor::Private::disposeTableToolbar() {
    if (tableToolbarOverlay)
        tableToolbarOverlay->hide();
    tableToolbarHost.reset();
    tableToolbarOverlay.reset();
}

void ZorvRichTextEditor::Private::syncTableToolbarOverlayWithSelection() {
    if (disposed || !tableToolbarOverlay)
        return;
    const EditorTheme theme = settings.theme;
    const EditorTokens tokens = EditorTokens::resolve(&q);
    // The builder may run later than this call: it copies theme and tokens, but reads the
    // controller and the document through the editor when it runs.
    Private *self = this;
    const auto builder = [self, theme, tokens](const TableBlockNode &table, int blockIndex,
                                               const TableCellRange &range) -> QWidget * {
        TableFloatingToolbarSettings toolbar;
        // Looked up again by index, and compared by id below. If a paragraph inserted above moved
        // the table from index 3 to 4, block 3 is no longer this table and no toolbar is built.
        toolbar.table = blockCast<TableBlockNode>(self->settings.controller->document()->blockOrNull(blockIndex));
        if (!toolbar.table || toolbar.table->id() != table.id())
            return nullptr;
        toolbar.blockIndex = blockIndex;
        toolbar.range = range;
        toolbar.onAction = [self](const TableToolbarActionIntent &intent) { self->handleTableToolbarAction(intent); };
        toolbar.theme = theme;
        toolbar.tokens = tokens;
        return buildTableFloatingToolbar(toolbar);
    };
    // No request means the selection calls for no table toolbar, and one still showing is hidden.
    std::optional<TableFloatingToolbarOverlayRequest> request =
        tableToolbarRequestForSelection(*settings.controller, settings.readOnly, *tableToolbarOverlay, builder);
    if (!request)
        tableToolbarOverlay->hide();
    else
        tableToolbarOverlay->show(*std::move(request));
}

void ZorvRichTextEditor::Private::handleTableToolbarAction(const TableToolbarActionIntent &intent) {
    if (disposed)
        return;
    // The whole table goes through the editor's block deletion.
    richtext::handleTableToolbarAction(*settings.controller, settings.readOnly, intent,
                                       [this](int blockIndex) { deleteBlock(*this, blockIndex); });
}

void ZorvRichTextEditor::Private::handleTableColumnResize(int blockIndex, int columnIndex, double width) {
    if (disposed)
        return;
    // The qualified name is needed: inside the class the plain name finds this member, which hides
    // the free function of the same name.
    richtext::handleTableColumnResize(*settings.controller, settings.readOnly, blockIndex, columnIndex, width);
}

} // namespace zorv::richtext
