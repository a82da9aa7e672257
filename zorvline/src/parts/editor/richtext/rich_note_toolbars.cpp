/*
 * Makes the toolbars of a rich-text note from an editor bootstrap and gives them insert actions
 * that run the media pickers on the note's controller. Both builders first ask the bootstrap for
 * its toolbar controller and return null without one; otherwise they fill an action set and let
 * the bootstrap make the widget. The actions hold the note's controller weakly, and the host value
 * they carry tells the picker which kind of view asked.
 */
#include "parts/editor/richtext/rich_note_toolbars.h"

#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/editor/richtext/zorv_rich_text_media_insertion.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/default_desktop_toolbar.h"
#include "zorv_richtext/widgets/default_mobile_toolbar.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QPointer>

namespace zorv {

namespace {

// An insert action over the controller, for the host's kind of view.
richtext::ZorvDefaultToolbarInsertCallback richNoteInsert(ZorvRichContentController *controller, RichTextMediaHost host,
                                                          bool video) {
    // The action may run long after the toolbar was built. A QPointer turns null when the
    // controller is destroyed, where a raw pointer would dangle.
    QPointer<ZorvRichContentController> owner(controller);
    return [owner, host, video](richtext::ZorvDefaultDesktopToolbarActionContext context) -> QCoro::Task<> {
        if (!owner)
            co_return;
        if (video)
            co_await ZorvRichTextMediaInsertion::insertVideoFromPicker(context.context, owner, host);
        else
            co_await ZorvRichTextMediaInsertion::insertImageFromPicker(context.context, owner, host);
    };
}

} // namespace

richtext::ZorvDefaultDesktopToolbarActions richNoteDesktopToolbarActions(ZorvRichContentController *controller) {
    // Every unavailable entry is left out.
    richtext::ZorvDefaultDesktopToolbarActions actions;
    actions.onInsertImage = richNoteInsert(controller, RichTextMediaHost::desktop, false);
    actions.onInsertVideo = richNoteInsert(controller, RichTextMediaHost::desktop, true);
    // Read once, so it shows the state at the moment the actions are made. A null controller
    // counts as not picking.
    actions.isPickingImage = controller && ZorvRichTextMediaInsertion::isInsertingImage(controller);
    actions.imageUnavailablePolicy = richtext::ZorvDefaultDesktopToolbarUnavailablePolicy::hide;
    actions.videoUnavailablePolicy = richtext::ZorvDefaultDesktopToolbarUnavailablePolicy::hide;
    actions.fileUnavailablePolicy = richtext::ZorvDefaultDesktopToolbarUnavailablePolicy::hide;
    actions.embedUnavailablePolicy = richtext::ZorvDefaultDesktopToolbarUnavailablePolicy::hide;
    return actions;
}

QWidget *buildRichNoteDesktopToolbar(const richtext::ZorvEditorBootstrap &bootstrap, const richtext::EditorTheme &theme,
                                     ZorvRichContentController *controller) {
    if (!bootstrap.toolbarController())
        return nullptr;
    return bootstrap.buildDefaultDesktopToolbar(richNoteDesktopToolbarActions(controller),
                                                richtext::ZorvDefaultDesktopToolbarStyle::noteBar(), theme);
}

QWidget *buildRichNoteMobileToolbar(const richtext::ZorvEditorBootstrap &bootstrap, const richtext::EditorTheme &theme,
                                    ZorvRichContentController *controller) {
    if (!bootstrap.toolbarController())
        return nullptr;
    // The phone actions carry just the two insert callbacks; the picking state and the unavailable
    // policies are set for the desktop bar alone.
    richtext::ZorvDefaultMobileToolbarActions actions;
    actions.onInsertImage = richNoteInsert(controller, RichTextMediaHost::phone, false);
    actions.onInsertVideo = richNoteInsert(controller, RichTextMediaHost::phone, true);
    return bootstrap.buildDefaultMobileToolbar(actions, theme);
}

} // namespace zorv
