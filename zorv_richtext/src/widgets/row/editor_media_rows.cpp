// The editor view's side of media rows: the object toolbar's controller and host, the routes of
// inline video taps, the image description editor in reach, and the handlers rows get for a
// finished resize and an object toolbar action (the editor's own block actions unless the host
// set its handlers).
#include "widgets/block_actions.h"
#include "widgets/formula_editing.h"
#include "widgets/media/video_fullscreen_preview.h"
#include "widgets/object/object_block_toolbar_overlay_controller.h"
#include "widgets/object/object_block_toolbar_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/row/editor_media_rows.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/widgets/object_block_action.h"

#include <QLoggingCategory>

namespace zorv::richtext {

void startMediaRows(ZorvRichTextEditor::Private &p) {
    p.objectToolbar = std::make_shared<ObjectBlockToolbarOverlayController>();
    p.objectToolbarHost = new ObjectBlockToolbarOverlayHost(p.objectToolbar, &p.q);
}

void stopMediaRows(ZorvRichTextEditor::Private &p) {
    EditorPopupMenuDismissal::dismiss();
    delete p.objectToolbarHost;
    if (p.objectToolbar)
        p.objectToolbar->dispose();
}

void mediaRowsControllerReplaced(ZorvRichTextEditor::Private &p) {
    EditorPopupMenuDismissal::dismiss();
    if (p.objectToolbar)
        p.objectToolbar->hide();
}

void hideObjectToolbarOutsideSelection(ZorvRichTextEditor::Private &p, const std::optional<DocumentSelection> &selection) {
    if (!p.objectToolbar)
        return;
    const auto &request = p.objectToolbar->request();
    if (request && !selectionTouchesBlockIndex(selection, request->blockIndex))
        p.objectToolbar->hide();
}

void syncObjectToolbarAnchors(ZorvRichTextEditor::Private &p) {
    if (p.objectToolbar)
        p.objectToolbar->requestAnchorSync();
}

void fillMediaRowContext(const ZorvRichTextEditor::Private &p, const RowSettings &s, BlockRenderContext &context) {
    context.objectBlockToolbarOverlayController = p.objectToolbar.get();
    context.videoTapRoutes = const_cast<VideoResolverTapRoutes *>(&p.videoTapRoutes);
    auto *self = const_cast<ZorvRichTextEditor::Private *>(&p);
    // A host's handler stands in for the editor's own block actions.
    if (p.settings.onObjectBlockAction) {
        context.onObjectBlockAction = p.settings.onObjectBlockAction;
    } else {
        context.onObjectBlockAction = [self](const ObjectBlockActionIntent &intent) {
            handleObjectBlockAction(*self, intent);
        };
    }
    if (s.readOnly || !s.editable)
        return;
    if (p.settings.onMediaBlockResize) {
        context.onMediaBlockResize = p.settings.onMediaBlockResize;
    } else {
        context.onMediaBlockResize = [self](int blockIndex, double width, double height) {
            handleMediaBlockResize(*self, blockIndex, width, height);
        };
    }
    // The description editor is in reach while descriptions may be edited: the editor's
    // dialog, or the host's handler when it set one.
    if (!p.descriptionRequests) {
        auto handler = p.settings.onImageDescriptionRequested;
        auto *state = const_cast<ZorvRichTextEditor::Private *>(&p);
        QPointer<ZorvRichTextEditor> view(&state->q);
        state->descriptionRequests = std::make_shared<ImageDescriptionEditRequestController>(
            [handler, view, state](const ImageDescriptionEditTarget &target) {
                if (handler)
                    handler(target.blockIndex, target.blockId);
                else if (view && !state->disposed)
                    openImageDescriptionEditor(*state, target);
            });
    }
    context.imageDescriptionRequests = p.descriptionRequests;
}

void mediaRowSettingsChanged(ZorvRichTextEditor::Private &p) { p.descriptionRequests.reset(); }

ObjectBlockToolbarOverlayController &ZorvRichTextEditor::objectToolbarController() const { return *d->objectToolbar; }

ObjectBlockToolbarOverlayHost &ZorvRichTextEditor::objectToolbarHost() const { return *d->objectToolbarHost; }

VideoResolverTapRoutes &ZorvRichTextEditor::videoTapRoutes() const { return d->videoTapRoutes; }

bool ZorvRichTextEditor::openObjectToolbarMoreMenu() {
    if (!d->objectToolbarHost)
        return false;
    d->objectToolbarHost->flush();
    FloatingObjectBlockToolbar *toolbar = d->objectToolbarHost->toolbar();
    if (!toolbar || !toolbar->moreButton())
        return false;
    toolbar->openMoreMenu();
    return toolbar->isMenuOpen();
}

QWidget *ZorvRichTextEditor::createVideoPreviewPage(std::shared_ptr<const VideoBlockNode> block,
                                                    const EditorTheme &theme,
                                                    std::shared_ptr<ZorvRichTextMediaResolver> resolver,
                                                    QWidget *parent) {
    if (!block)
        return nullptr;
    auto shownTheme = std::make_shared<EditorTheme>(theme);
    EditorViewContext view;
    view.theme = shownTheme.get();
    BlockRenderContext context;
    context.block = block;
    context.mediaResolver = std::move(resolver);
    auto *page = new FullscreenVideoPreview(block, view, context, parent);
    // The connection holds the theme for as long as the page lives.
    QObject::connect(page, &QObject::destroyed, [shownTheme] {});
    return page;
}

} // namespace zorv::richtext
