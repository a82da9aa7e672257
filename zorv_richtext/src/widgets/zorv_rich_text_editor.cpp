/*
 * Runs a block-based rich text editor as a scroll area that paints its own rows, tying a document
 * controller to text input, gestures, menus and toolbars. Private holds the settings and the
 * helper objects, and the public class forwards Qt events to them. Gestures and input change the
 * controller; its listener then drops stale layouts, updates the overlays and asks for a rebuild,
 * while work that needs fresh geometry waits in post-frame callbacks. The settings must hold a
 * controller before create() builds the helpers, and dispose() takes the whole arrangement apart
 * once, from the destructor.
 */
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include "widgets/blocks/object_block_renderers.h"
#include "widgets/code/code_block_renderer.h"
#include "widgets/default_block_renderers.h"
#include "widgets/editor_clipboard_actions.h"
#include "widgets/editor_context_menu_flow.h"
#include "widgets/editor_key_handler.h"
#include "widgets/editor_text_styles.h"
#include "widgets/external_image_drop.h"
#include "widgets/formula_editing.h"
#include "widgets/link_hover_controller.h"
#include "widgets/mobile_selection_handles_overlay.h"
#include "widgets/selection_gesture_overlay.h"
#include "widgets/slash_menu_placement.h"
#include "widgets/text_selection_surface.h"
#include "widgets/touch_toolbar_controller.h"
#include "widgets/row/editor_accessibility.h"
#include "widgets/row/editor_media_rows.h"
#include "widgets/row/row_chrome.h"
#include "widgets/media/media_block_renderers.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "widgets/formula/formula_views.h"
#include "widgets/table/table_block_render_node.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/input/qt_text_input_platform.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorv_richtext/widgets/editor_context_menu.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWindow>

namespace zorv::richtext {

// ---- focus handle ----

bool ZorvEditorFocusHandle::hasFocus() const { return _view && _view->hasFocus(); }

// The handle reaches the view through setView(). Until that has been called a request is dropped,
// not kept for later, which is why a handle is bound to the view before the controller receives
// it.
void ZorvEditorFocusHandle::requestFocus() {
    if (_view)
        _view->setFocus(Qt::OtherFocusReason);
}

// ---- lifecycle ----

ZorvRichTextEditor::Private::Private(ZorvRichTextEditor &view) : q(view) {}
// Defined here because the unique_ptr members need the complete helper types when they are
// destroyed.
ZorvRichTextEditor::Private::~Private() = default;

// Milliseconds for gesture timing. A clock in the settings wins, so a host can drive time itself;
// otherwise one monotonic timer, started on the first call and shared by all editors in the
// process, is read. Only differences between two readings mean something, and changes to the
// system's wall clock do not affect them.
qint64 ZorvRichTextEditor::Private::now() const {
    if (settings.clock)
        return settings.clock();
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// The host's handle wins when the settings carry one. Otherwise the editor makes its own on first
// use and returns that same object later, so comparing pointers with announcedFocusNode shows a
// real change. A host handle is not bound to the view here; callers do that with setView().
std::shared_ptr<ZorvEditorFocusHandle> ZorvRichTextEditor::Private::effectiveFocusNode() {
    if (settings.focusNode)
        return settings.focusNode;
    if (!ownedFocusNode) {
        ownedFocusNode = std::make_shared<ZorvEditorFocusHandle>(QStringLiteral("ZorvRichTextEditor"));
        ownedFocusNode->setView(&q);
    }
    return ownedFocusNode;
}

// Gives the caret in view coordinates, or nothing for a missing or ranged selection or when the
// registry has no rectangle for the position. Only the corner is mapped, as going from global to
// view coordinates is a shift that leaves the size alone.
std::optional<QRectF> ZorvRichTextEditor::Private::caretRectForClient() const {
    const std::optional<DocumentSelection> &selection = settings.controller->selection();
    if (!selection || !selection->isCollapsed())
        return std::nullopt;
    const std::optional<QRectF> global = registry.caretRectForPosition(selection->extent);
    if (!global)
        return std::nullopt;
    return QRectF(q.mapFromGlobal(global->topLeft()), global->size());
}

// Collects what the input method needs to place its candidate window. Like caretRectForClient(),
// it answers only for a collapsed selection whose position has geometry in the registry.
std::optional<EditorTextInputGeometry> ZorvRichTextEditor::Private::inputGeometry() const {
    const ZorvRichTextController &controller = *settings.controller;
    const std::optional<DocumentSelection> &selection = controller.selection();
    if (!selection || !selection->isCollapsed())
        return std::nullopt;
    const DocumentPosition &extent = selection->extent;
    // The composing range is passed on only when the composition is in the same block, at the same
    // index and on the same path as the caret, and is not empty. Offsets from another table cell
    // or block would mark unrelated text.
    std::optional<TextOffsetRange> composing;
    if (const std::optional<CompositionState> &c = controller.compositionState())
        if (c->blockId == extent.blockId && c->blockIndex == extent.blockIndex && c->path == extent.path &&
            !c->isEmpty())
            composing = TextOffsetRange{c->start, c->end};
    const std::optional<BlockTextInputGeometry> geometry = registry.textInputGeometryForPosition(extent, composing);
    if (!geometry)
        return std::nullopt;
    // Qt's input method wants the editable area in the view's coordinates.
    const QPointF viewOrigin = q.mapToGlobal(QPointF(0, 0));
    EditorTextInputGeometry out;
    out.size = geometry->size;
    // The shift comes after the block's own transform, so it acts on global points. With the
    // view's origin at global (100, 50), a block point that the transform sends to (130, 90) ends
    // at (30, 40) in the view.
    out.transform = geometry->transform * QTransform::fromTranslate(-viewOrigin.x(), -viewOrigin.y());
    out.caretRect = geometry->caretRect;
    out.composingRect = geometry->composingRect;
    out.globalCaretRect = geometry->globalCaretRect;
    return out;
}

// Builds the helpers and then connects the listeners. The helpers take a reference to this object
// and read its settings, so the settings must be filled in first. The order matters further down:
// the listeners call into these helpers without null checks.
void ZorvRichTextEditor::Private::create() {
    ZorvRichTextController &controller = *settings.controller;
    std::shared_ptr<TextInputPlatform> platform = settings.textInputPlatform;
    if (!platform)
        platform = std::make_shared<QtTextInputPlatform>(&q);
    EditorTextInputClient::Callbacks callbacks;
    callbacks.caretRect = [this] { return caretRectForClient(); };
    callbacks.geometry = [this] { return inputGeometry(); };
    callbacks.viewId = [this] { return q.resolveViewId(); };
    // The callback looks up keys when it runs, not when it is created, so it may be set up before
    // the key handler exists two steps later.
    callbacks.performSelector = [this](const QString &name) { keys->handlePlatformSelector(name); };
    inputClient = std::make_unique<EditorTextInputClient>(controller, std::move(platform), std::move(callbacks));
    keys = std::make_unique<EditorKeyHandler>(*this);
    clipboard = std::make_unique<EditorClipboardActions>(*this);
    drop = std::make_unique<ExternalImageDropTarget>(*this);
    contextMenu = std::make_unique<EditorContextMenuFlow>(*this);
    slashPlacement = std::make_unique<SlashMenuPlacement>(*this);
    linkHover = std::make_unique<LinkHoverController>(*this);
    formulaEditing = std::make_unique<FormulaEditing>(*this);
    touchToolbars = std::make_unique<TouchToolbarController>(*this);
    createGestures();
    registerTopWidgetExclusion();

    createTableToolbar();
    // Connected after the helpers are made, because handleControllerChanged() uses the context
    // menu, drop target, toolbars and input client directly.
    controllerListener = controller.addListener([this] { handleControllerChanged(); });
    scroll.onChanged = [this] {
        handleScroll();
        overlaysFollowScroll();
    };
    listenToFind();
    listenToSlashMenu();
    listenToOutline();
    // Follows the listeners, since both calls depend on whether the outline belongs to this
    // document. A selection that starts inside a collapsed section is opened up before the first
    // frame.
    syncFindControllerOutline();
    revealCurrentSelectionIfHidden();
    const std::shared_ptr<ZorvEditorFocusHandle> focus = effectiveFocusNode();
    focus->setView(&q);
    controller.setFocusNode(focus);
    // Recording the handle makes the next syncFocusListener() see no change, so it does not
    // announce the same handle again.
    announcedFocusNode = focus;
    startMediaRows(*this);
    syncSelectionToolbar();
    drop->sync();
    slashPlacement->scheduleSync();
}

// A context menu belongs to the spot where it was opened, so scrolling closes it. The slash menu
// belongs to the text and is placed again instead.
void ZorvRichTextEditor::Private::overlaysFollowScroll() {
    if (disposed)
        return;
    contextMenu->dismiss();
    slashPlacement->scheduleSync();
}

// Wires the gesture overlay to the editor. The configuration is moved into the overlay, so later
// changes must go through gestures->configuration(), as syncLinkActivation() does.
void ZorvRichTextEditor::Private::createGestures() {
    SelectionGestureOverlay::Configuration c;
    c.onSelectionChanged = [this](const DocumentSelection &selection) { q.handleSelectionChanged(selection); };
    c.shouldDeferTapSelection = [this](const DocumentPosition &position, const QPointF &global) {
        return shouldDeferInlineVideoResolverTapSelection(position, global);
    };
    c.shouldCommitTapSelection = [this](const DocumentPosition &position, const QPointF &global) {
        return shouldCommitInlineVideoResolverTapSelection(position, global);
    };
    c.shouldRequestFocusForTapSelection = [this](const DocumentPosition &position, const QPointF &global) {
        return shouldRequestFocusForTapSelection(position, global);
    };
    c.onMobileCaretToolbarRequested = [this](const DocumentPosition &position, const QPointF &) {
        touchToolbars->handleCaretToolbarRequested(position);
    };
    c.onDismissMobileCaretToolbar = [this] { touchToolbars->dismissCaretToolbar(); };
    c.onTapBeyondContent = [this](const QPointF &global) { return handleTapBeyondContent(global); };
    c.onContextMenuRequested = [this](const SelectionContextMenuRequest &request) {
        contextMenu->handleRequest(request);
    };
    c.probeLinkAt = [this](const QPointF &global) { return probeLinkAtGlobal(*this, global); };
    c.onLinkHover = [this](const std::optional<LinkProbeResult> &link) { linkHover->handleHover(link); };
    gestures = std::make_unique<SelectionGestureOverlay>(*this, std::move(c));
    // Has to come after the overlay is made, because it writes into the overlay's configuration.
    syncLinkActivation();
    mobileSelectionToolbarBuilder = [this](QWidget *parent) { return touchToolbars->buildSelectionToolbar(parent); };
    mobileCaretToolbarBuilder = [this](QWidget *parent) { return touchToolbars->buildCaretToolbar(parent); };
}

// Without a host handler the callback is left empty rather than set to a function that does
// nothing, so the overlay can tell that links cannot be opened. Runs again on each settings
// update, as the handler may come or go.
void ZorvRichTextEditor::Private::syncLinkActivation() {
    if (!settings.onOpenLink) {
        gestures->configuration().onLinkActivated = nullptr;
        return;
    }
    gestures->configuration().onLinkActivated = [this](const LinkProbeResult &link) { linkHover->openLink(link); };
}

void ZorvRichTextEditor::Private::listenToFind() {
    if (settings.findController)
        findListener = settings.findController->addListener([this] { handleFindControllerChanged(); });
}

// Binds the slash menu to this document. A menu that is open while the editor is read-only is
// closed before the listener is added, so that close does not come back through it.
void ZorvRichTextEditor::Private::listenToSlashMenu() {
    if (!settings.slashMenuController)
        return;
    settings.slashMenuController->attachEditor(*settings.controller);
    if (settings.readOnly && settings.slashMenuController->isOpen())
        settings.slashMenuController->close();
    slashListener = settings.slashMenuController->addListener([this] {
        if (disposed)
            return;
        slashPlacement->scheduleSync();
        markNeedsBuild();
    });
}

void ZorvRichTextEditor::Private::listenToOutline() {
    if (settings.outlineController)
        outlineListener = settings.outlineController->addListener([this] { handleOutlineControllerChanged(); });
}

// Each token must go back to the object that issued it, so this has to run while settings still
// holds the controllers that were listened to. updateSettings() moves the settings away first and
// therefore removes the listeners from the old objects itself.
void ZorvRichTextEditor::Private::unlistenAll() {
    settings.controller->removeListener(controllerListener);
    if (settings.findController)
        settings.findController->removeListener(findListener);
    if (settings.slashMenuController)
        settings.slashMenuController->removeListener(slashListener);
    if (settings.outlineController)
        settings.outlineController->removeListener(outlineListener);
}

// Takes the editor apart, with later calls returning at once. The flag is raised before anything
// else because closing menus and popups can call back into handlers, and those test it and leave.
void ZorvRichTextEditor::Private::dispose() {
    if (disposed)
        return;
    disposed = true;
    if (contextMenu)
        contextMenu->dismiss();
    if (slashPlacement)
        slashPlacement->removeOverlay(true);
    if (linkHover)
        linkHover->dismiss();
    if (formulaEditing)
        formulaEditing->close();
    // Listeners go before the focus handle is taken from the controller, so a notification raised
    // by that step cannot reach a half-dismantled editor.
    unlistenAll();
    scroll.onChanged = nullptr;
    if (settings.controller)
        settings.controller->setFocusNode(nullptr);
    if (inputClient)
        inputClient->detach();
    // A frame that is already due must not run once the rows are gone.
    frameTimer.stop();
    for (auto &[id, row] : rows)
        dropRow(row);
    rows.clear();
    disposeTableToolbar();
    disposeSelectionToolbar();
    if (mobileHandles)
        delete mobileHandles.data();
    stopMediaRows(*this);
    // Queued callbacks capture this object, so they are discarded and not run.
    measurementCallbacks.clear();
    postFrameCallbacks.clear();
    layoutCache.dispose();
    ownedFocusNode.reset();
    announcedFocusNode.reset();
}

// An outline controller may be working on a different document. Its collapsed sections matter here
// only when it holds the very same controller object, so the pointers are compared.
bool ZorvRichTextEditor::Private::outlineBoundToController() const {
    return settings.outlineController && settings.outlineController->editorController() == settings.controller;
}

// Passing null detaches the find controller from an outline that is absent or bound to another
// document.
void ZorvRichTextEditor::Private::syncFindControllerOutline() {
    if (settings.findController)
        settings.findController->attachOutlineController(outlineBoundToController() ? settings.outlineController
                                                                                      : nullptr);
}

// Opens collapsed sections that hide the selection. The result reports what the outline controller
// returned, and handleControllerChanged() uses it to decide whether the caret must be revealed
// afresh.
bool ZorvRichTextEditor::Private::revealCurrentSelectionIfHidden() {
    if (!outlineBoundToController())
        return false;
    const std::optional<DocumentSelection> &selection = settings.controller->selection();
    if (!selection)
        return false;
    return settings.outlineController->expandToRevealSelection(selection);
}

// Does nothing while the effective handle is the one last announced. On a change the view is bound
// first, so the controller receives a handle that can already focus it.
void ZorvRichTextEditor::Private::syncFocusListener() {
    const std::shared_ptr<ZorvEditorFocusHandle> focus = effectiveFocusNode();
    if (focus == announcedFocusNode)
        return;
    focus->setView(&q);
    settings.controller->setFocusNode(focus);
    announcedFocusNode = focus;
    // Put off until after the frame, because handleFocusChanged() attaches or detaches the input
    // client and asks for another build.
    addPostFrameCallback([this] { handleFocusChanged(); });
}

// Brings the input connection into line with focus. Only a focused, editable view is attached;
// losing focus or being read-only detaches it.
void ZorvRichTextEditor::Private::handleFocusChanged() {
    if (disposed)
        return;
    const bool focused = q.hasFocus();
    if (focused && !settings.readOnly)
        inputClient->attachAndShow();
    else
        inputClient->detach();
    if (!focused)
        mobileCaretToolbarPosition.reset();
    // The slash menu closes on a loss of focus only if the editor has had focus before. A menu
    // that the host opened before the first focus therefore stays open when this runs unfocused.
    if (focused)
        hadFocus = true;
    else if (hadFocus && settings.slashMenuController && settings.slashMenuController->isOpen())
        settings.slashMenuController->close();
    markNeedsBuild();
}

// Answers each notification of the document controller in two stages. Caches and overlays are
// updated at once; the input buffer and the caret reveal wait for the frame, when the rows have
// been laid out for the new content.
void ZorvRichTextEditor::Private::handleControllerChanged() {
    if (disposed)
        return;
    if (settings.readOnly && settings.slashMenuController && settings.slashMenuController->isOpen())
        settings.slashMenuController->close();
    contextMenu->dismiss();
    // Opening a section moves the rows, so the caret counts as not yet revealed even if its key is
    // the same as before. Clearing the key and the retry count lets the reveal start over.
    if (revealCurrentSelectionIfHidden()) {
        lastRevealedCaretKey.reset();
        caretRevealRetries = 0;
    }
    controllerNotified = true;
    const std::optional<QSet<QString>> &changed = settings.controller->lastChangedBlockIds();
    const std::optional<DocumentChangeSummary> &summary = settings.controller->lastChangeSummary();
    // Changes are merged only while the ids, the summary and the earlier pending changes are all
    // known. If one of them lacks, the pending value is emptied, and later notifications cannot
    // fill it here: after one change without a summary, a following one with a summary still
    // leaves it empty.
    if (changed && summary && pendingChanges)
        pendingChanges = DocumentChangeSummary::merge(*pendingChanges, *summary);
    else
        pendingChanges.reset();
    // No list of ids means that anything may have changed, so the measured extents of the whole
    // document are dropped. With a list, only the text layouts of the named blocks go, which keeps
    // typing in one paragraph cheap in a long document.
    if (!changed)
        extentCache.clear();
    else
        for (const QString &id : *changed)
            layoutCache.removeBlock(id);
    syncTableToolbarOverlayWithSelection();
    syncSelectionToolbar();
    drop->sync();
    touchToolbars->synchronizeCaretToolbar(true);
    syncMobileSelectionHandles();
    addPostFrameCallback([this] {
        // Attachment is tested when the callback runs, as focus may have moved between the
        // notification and the frame.
        if (inputClient->isAttached())
            inputClient->syncBuffer();
        afterControllerChangeReveal();
    });
    markNeedsBuild();
}

// Moving to a match can select text in a collapsed section, so the section is opened before the
// rebuild.
void ZorvRichTextEditor::Private::handleFindControllerChanged() {
    if (disposed)
        return;
    revealCurrentSelectionIfHidden();
    markNeedsBuild();
}

// Pending changes describe a step from the previously rendered state, so they are dropped with the
// caches. The counter gives each clearing its own number, which lets a render configuration be
// told from earlier ones.
void ZorvRichTextEditor::Private::clearRenderCaches() {
    pendingChanges.reset();
    extentCache.clear();
    layoutCache.clear();
    ++renderConfigurationGeneration;
}

// ---- RenderNodeHost ----

void ZorvRichTextEditor::Private::repaintBox(const RenderBox &box, const QRectF &localRect) {
    // Only the rectangle: the caret's blink repaints its line, not the rows.
    const std::optional<RenderBoxGeometry> geometry = box.renderBox();
    // A box that has no geometry at the moment has no area on screen to repaint.
    if (!geometry)
        return;
    const QRectF global = geometry->transform.mapRect(localRect);
    const QPointF origin = q.viewport()->mapToGlobal(QPointF(0, 0));
    // The rectangle is rounded outwards and then grown by one pixel for smoothed edges. With the
    // viewport at global x 100, a caret from 110.4 to 111.9 becomes 10.4 to 11.9, then 10 to 12,
    // and the repaint covers 9 to 13.
    q.viewport()->update(global.translated(-origin).toAlignedRect().adjusted(-1, -1, 1, 1));
}

// Asks for a frame as well, so the callback does not depend on some other change to bring one
// about.
void ZorvRichTextEditor::Private::addPostFrameCallback(std::function<void()> callback) {
    postFrameCallbacks.push_back(std::move(callback));
    scheduleFrame();
}

// ---- the view ----

ZorvRichTextEditor::ZorvRichTextEditor(ZorvRichTextEditorSettings settings, QWidget *parent)
    : QAbstractScrollArea(parent), d(std::make_unique<Private>(*this)) {
    // Checked before the settings are moved. A throw here leaves the constructor unfinished, so
    // the destructor and its dispose(), which need a controller, do not run.
    if (!settings.controller)
        throw std::invalid_argument("ZorvRichTextEditor needs a controller");
    d->settings = std::move(settings);
    setObjectName(QStringLiteral("ZorvRichTextEditor"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // An opaque ground covers the viewport: nothing behind it needs painting.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, editorGroundColor(d->settings).alpha() == 255);
    // Qt sends input method events only to widgets with this attribute. The viewport has it as
    // well as the view, and viewportEvent() passes what arrives there to the same handlers.
    viewport()->setAttribute(Qt::WA_InputMethodEnabled);
    // Focus requested on the viewport goes to the view, so hasFocus() on the view is the one state
    // that the rest of the code has to ask.
    viewport()->setFocusProxy(this);
    viewport()->setCursor(Qt::IBeamCursor);
    // Without tracking, Qt reports moves only while a button is held, and the hover branch in
    // viewportEvent() would not run.
    viewport()->setMouseTracking(true);
    installEditorAccessibility();
    setAccessibleName(d->settings.readOnly ? d->settings.accessibility.readOnlyLabel
                                           : d->settings.accessibility.label);
    setAccessibleDescription(d->settings.readOnly ? d->settings.accessibility.readOnlyHint
                                                  : d->settings.accessibility.hint);
    // A single shot with no delay fires when control returns to the event loop. Starting it again
    // before then restarts it, so several requests in one go lead to one frame.
    d->frameTimer.setSingleShot(true);
    d->frameTimer.setInterval(0);
    connect(&d->frameTimer, &QTimer::timeout, this, [this] { d->runFrame(true); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Set while the editor itself writes to the scroll bar; taking such a change for the
        // user's would feed the scroll position back into itself.
        if (d->syncingScrollBar)
            return;
        // The bar holds whole numbers while the scroll position is fractional. At 240.6 the bar
        // may report 240, a difference of 0.6 that is ignored; acting on it would cut off the
        // fraction. A step to 242 differs by 1.4 and scrolls.
        if (std::abs(value - d->scroll.pixels()) >= 1)
            userScrollTo(value);
    });
    if (d->settings.topWidget) {
        d->topWidget = d->settings.topWidget;
        // The viewport becomes the Qt parent and with it the owner. setParent() hides a widget, so
        // show() has to follow.
        d->topWidget->setParent(viewport());
        d->topWidget->show();
    }
    // Needs the settings and the viewport to be ready, and must come before setFocus(), whose
    // focus event uses the input client made here.
    d->create();
    if (d->settings.autofocus)
        setFocus(Qt::OtherFocusReason);
    d->scheduleFrame();
}

// Runs in the destructor's body, while the viewport and Private still exist, because the helpers
// refer to both during their clean-up.
ZorvRichTextEditor::~ZorvRichTextEditor() { d->dispose(); }

// Registers a renderer for each block type listed here. Paragraphs, headings, quotes and list
// items share one text renderer object, so it must not keep state that belongs to a single block.
void ZorvRichTextEditor::installDefaultRenderers(BlockRendererRegistry &registry) {
    installFormulaRenderers(registry);

    const BlockRendererPtr text = defaultTextBlockRenderer();
    for (BlockType type : {BlockType::paragraph, BlockType::heading, BlockType::quote, BlockType::listItem})
        registry.registerRenderer(type, text);
    registry.registerRenderer(BlockType::code, defaultCodeBlockRenderer());
    registry.registerRenderer(BlockType::image, defaultImageBlockRenderer());
    registry.registerRenderer(BlockType::table, defaultTableBlockRenderer());
    registry.registerRenderer(BlockType::divider, defaultDividerBlockRenderer());
    registry.registerRenderer(BlockType::video, defaultVideoBlockRenderer());
    registry.registerRenderer(BlockType::embed, defaultBlockEmbedRenderer());
    registry.registerRenderer(BlockType::callout, defaultCalloutBlockRenderer());
    registry.registerRenderer(BlockType::file, defaultFileBlockRenderer());
}

// The namespace is spelled out because the plain name would find this member function and call
// itself without end.
BlockRendererPtr ZorvRichTextEditor::defaultBlockFallback() { return richtext::defaultBlockFallback(); }

const ZorvRichTextEditorSettings &ZorvRichTextEditor::settings() const { return d->settings; }

// Can be dereferenced freely because the constructor and updateSettings() both refuse settings
// without a controller. Do not hold the reference across updateSettings(), which may put another
// controller in place.
ZorvRichTextController &ZorvRichTextEditor::controller() const { return *d->settings.controller; }

// Replaces the settings in one pass by comparing old and new and rebuilding only what depends on a
// difference. The controller check comes first, so a throw leaves the editor with its previous
// settings and listeners.
void ZorvRichTextEditor::updateSettings(ZorvRichTextEditorSettings next) {
    if (!next.controller)
        throw std::invalid_argument("ZorvRichTextEditor needs a controller");
    // From here until the new settings are moved in, d->settings is in a moved-from state. Code
    // between the two points must read old or next, and must not call helpers that look at the
    // settings.
    ZorvRichTextEditorSettings old = std::move(d->settings);
    Private &p = *d;
    const bool sameController = old.controller == next.controller;
    // Listeners move with the objects they listen to.
    old.controller->removeListener(p.controllerListener);
    if (old.findController)
        old.findController->removeListener(p.findListener);
    if (old.outlineController)
        old.outlineController->removeListener(p.outlineListener);
    if (old.slashMenuController)
        old.slashMenuController->removeListener(p.slashListener);
    p.settings = std::move(next);
    ZorvRichTextEditorSettings &now = p.settings;
    mediaRowSettingsChanged(p);
    // The cached request controller holds a copy of the earlier opener and exists only for an
    // editable view. Dropping it makes viewContext() build one from the new settings.
    p.formulaRequests.reset();
    if (!sameController)
        mediaRowsControllerReplaced(p);
    if (sameController) {
        // With the same document, caches are cleared only when something that affects how rows are
        // rendered has changed; clearing on each update would measure and lay out again for
        // nothing. Another controller brings other blocks, so that branch clears them in any case.
        if (!(old.textStyle == now.textStyle) || old.textColor != now.textColor ||
            old.blockRenderers != now.blockRenderers || old.mediaResolver != now.mediaResolver ||
            old.inlineEmbedRenderers != now.inlineEmbedRenderers || old.findController != now.findController ||
            old.slashMenuController != now.slashMenuController || !(old.theme == now.theme))
            p.clearRenderCaches();
    } else {
        // The old controller no longer holds the focus handle.
        old.controller->setFocusNode(nullptr);
        p.clearRenderCaches();
    }
    // Added again even when the controller is the same, since its listener was removed above.
    // Capturing p is enough, because Private stays the same object while its settings are
    // replaced.
    p.controllerListener = now.controller->addListener([&p] { p.handleControllerChanged(); });
    p.listenToFind();
    if (!(old.shortcutConfiguration.bindings.size() == now.shortcutConfiguration.bindings.size() &&
          old.shortcutConfiguration.disabledIntents == now.shortcutConfiguration.disabledIntents))
        p.shortcutManager.reset();
    // An overlay built for the previous slash menu controller is taken away before the new
    // controller is attached and the placement scheduled.
    if (old.slashMenuController != now.slashMenuController)
        p.slashPlacement->removeOverlay(true);
    p.listenToSlashMenu();
    p.slashPlacement->scheduleSync();
    if (now.readOnly)
        p.formulaEditing->close();
    if (old.readOnly != now.readOnly && now.readOnly && now.slashMenuController &&
        now.slashMenuController->isOpen())
        now.slashMenuController->close();
    p.listenToOutline();
    // A different outline has to be handed to the find controller and can also change which blocks
    // are visible. If only the find controller is different, handing it the outline is enough.
    if (old.outlineController != now.outlineController) {
        p.syncFindControllerOutline();
        p.handleOutlineControllerChanged();
    } else if (old.findController != now.findController) {
        p.syncFindControllerOutline();
    }
    if (!sameController) {
        // A new text input client speaks to the new controller.
        p.inputClient->detach();
        // The client is tied to one controller by reference, so it is built anew and not
        // redirected. The old one is detached first, so that it gives up the input connection
        // before its successor attaches.
        std::shared_ptr<TextInputPlatform> platform = now.textInputPlatform;
        if (!platform)
            platform = std::make_shared<QtTextInputPlatform>(this);
        EditorTextInputClient::Callbacks callbacks;
        callbacks.caretRect = [&p] { return p.caretRectForClient(); };
        callbacks.geometry = [&p] { return p.inputGeometry(); };
        callbacks.viewId = [this] { return resolveViewId(); };
        callbacks.performSelector = [&p](const QString &name) { p.keys->handlePlatformSelector(name); };
        p.inputClient =
            std::make_unique<EditorTextInputClient>(*now.controller, std::move(platform), std::move(callbacks));
        // No focus event comes from swapping controllers, so a view that already has focus must
        // attach the new client here.
        if (hasFocus() && !now.readOnly)
            p.inputClient->attachAndShow();
    }
    // A replacing controller gets the focus handle too, or it could not focus the view.
    if (p.effectiveFocusNode() != p.announcedFocusNode || !sameController) {
        const std::shared_ptr<ZorvEditorFocusHandle> focus = p.effectiveFocusNode();
        focus->setView(this);
        now.controller->setFocusNode(focus);
        p.announcedFocusNode = focus;
    }
    if (old.topWidget != now.topWidget) {
        if (p.topWidget && old.topWidget && !now.topWidget) {
            // The top view goes: content below it moves up by its height.
            const double oldExtent = p.topWidgetExtent;
            // Compared before the extent is set to zero. With a top widget 120 high, rows starting
            // at 120 and a scroll position of 500, the test 500 > 120.5 holds and a correction of
            // -120 is requested, so the same text stays in view at 380. Scrolled to 60, the rows
            // are simply allowed to move up.
            const bool needsCorrection = p.scroll.hasPixels() && p.scroll.pixels() > p.listContentTop + 0.5;
            p.topWidgetExtent = 0;
            if (needsCorrection && oldExtent > 0.5)
                p.scheduleTopWidgetAnchorCorrection(-oldExtent);
        }
        // Deletion waits for the event loop, because a signal from the top widget itself may have
        // led to this update and the widget would still be on the call stack.
        if (p.topWidget)
            p.topWidget->deleteLater();
        p.topWidget = now.topWidget;
        if (p.topWidget) {
            p.topWidget->setParent(viewport());
            p.topWidget->show();
        }
    }
    setAccessibleName(now.readOnly ? now.accessibility.readOnlyLabel : now.accessibility.label);
    setAccessibleDescription(now.readOnly ? now.accessibility.readOnlyHint : now.accessibility.hint);
    // Covers a switch to read-only with the same controller, where the client above was not
    // replaced and may still be attached.
    if (now.readOnly)
        p.inputClient->detach();
    p.syncTableToolbarOverlayWithSelection();
    p.syncSelectionToolbar();
    p.syncLinkActivation();
    p.linkHover->syncCard();
    p.touchToolbars->synchronizeCaretToolbar();
    // The touch toolbars are made again with the new rights.
    if ((old.readOnly != now.readOnly || !sameController) && p.mobileHandles)
        delete p.mobileHandles.data();
    p.syncMobileSelectionHandles();
    p.drop->sync();
    p.markNeedsBuild();
}

// Returns early for an equal theme, as clearing the caches makes all rows lay out again. The theme
// object is assigned in place, so pointers to it handed out by viewContext() see the new values.
void ZorvRichTextEditor::setTheme(const EditorTheme &theme) {
    if (d->settings.theme == theme)
        return;
    d->settings.theme = theme;
    d->linkHover->syncCard();
    d->clearRenderCaches();
    d->syncSelectionToolbar();
    d->markNeedsBuild();
}

BlockGeometryRegistry &ZorvRichTextEditor::geometryRegistry() const { return d->registry; }
SharedTextLayoutCache &ZorvRichTextEditor::layoutCache() const { return d->layoutCache; }
EditorTextInputClient &ZorvRichTextEditor::inputClient() const { return *d->inputClient; }

// Built on first use and dropped by updateSettings() when the shortcut configuration differs, so a
// reference to it should not be kept. The bindings are resolved for macOS on whichever platform
// this runs.
EditorShortcutManager &ZorvRichTextEditor::shortcutManager() const {
    if (!d->shortcutManager)
        d->shortcutManager = std::make_unique<EditorShortcutManager>(d->settings.shortcutConfiguration,
                                                                     EditorShortcutPlatform::macOS);
    return *d->shortcutManager;
}

std::shared_ptr<ZorvEditorFocusHandle> ZorvRichTextEditor::effectiveFocusNode() const {
    return d->effectiveFocusNode();
}

// Identifies the top-level window, not this widget. There is no answer while the view is hidden or
// before Qt has created the native window, when windowHandle() is null.
std::optional<qint64> ZorvRichTextEditor::resolveViewId() const {
    if (!isVisible())
        return std::nullopt;
    const QWindow *window = this->window()->windowHandle();
    if (!window)
        return std::nullopt;
    return qint64(window->winId());
}

namespace {

// One request controller per settings of an editor that is not read-only; taps open the
// editor's formula popup, or go to the host's opener when it set one.
std::shared_ptr<FormulaEditRequestController> formulaEditRequestsFor(ZorvRichTextEditor::Private &p) {
    // A read-only editor gets no controller, so its formulas have nothing to send edit requests
    // to.
    if (p.settings.readOnly)
        return nullptr;
    if (!p.formulaRequests) {
        // The closure may outlive the editor, as it is held through a shared pointer. It therefore
        // copies the host's opener and watches the view through a QPointer.
        auto opener = p.settings.onFormulaEditRequested;
        QPointer<ZorvRichTextEditor> view(&p.q);
        ZorvRichTextEditor::Private *state = &p;
        p.formulaRequests =
            std::make_shared<FormulaEditRequestController>([opener, view, state](const FormulaEditTarget &target) {
                // The host's opener takes precedence over the popup. In the other branch the view
                // is tested before state, and that order must stay: state belongs to the view, so
                // it can be read only once the view is known to exist.
                if (opener)
                    opener(target);
                else if (view && !state->disposed && state->formulaEditing)
                    state->formulaEditing->open(target);
            });
    }
    return p.formulaRequests;
}

// A left click that stayed within 18 of its press goes to the inline view under it (an
// inline formula raises its edit request); the caret is placed by the press all the same.
void tapInlineViewOnRelease(ZorvRichTextEditor::Private &p, const QMouseEvent &event) {
    // Taking the press out on any release means that one press yields at most one tap. A release
    // of another button, or one with buttons still held, uses it up without a tap.
    const std::optional<QPointF> press = std::exchange(p.inlineTapPress, std::nullopt);
    if (!press || event.button() != Qt::LeftButton || event.buttons() != Qt::NoButton)
        return;
    const QPointF global = event.globalPosition();
    // The straight-line distance counts. From (100, 100) to (112, 109) is 15 and still a tap; to
    // (120, 100) is 20 and counts as a drag.
    if (QLineF(*press, global).length() > 18)
        return;
    if (BlockRenderNode *node = p.rowNodeAt(global))
        if (const TextSelectionSurface *surface = textSurfaceOf(*rowContentNode(node)))
            surface->tapInlineView(global);
}

} // namespace

// The context borrows pointers to the theme, the layout cache and the view, so it must not be used
// after the editor is gone. Without a screen, screenWidth keeps its default.
EditorViewContext ZorvRichTextEditor::viewContext() const {
    EditorViewContext view;
    view.theme = &d->settings.theme;
    view.tokens = &EditorTokens::resolve(this);
    view.direction = layoutDirection();
    view.layoutCache = &d->layoutCache;
    view.view = this;
    view.formulaEditRequests = formulaEditRequestsFor(*d);
    if (const QScreen *screen = this->screen())
        view.screenWidth = screen->geometry().width();
    return view;
}

// ---- selection and text ----

void ZorvRichTextEditor::handleSelectionChanged(const std::optional<DocumentSelection> &selection) {
    // Set before the selection changes, because the controller may notify during setSelection()
    // and the reveal is queued from that notification. The user has just pointed at this place, so
    // the view should not scroll.
    d->suppressNextCaretReveal = true;
    // The caret leaves the composition only after it is committed or taken out.
    d->settings.controller->setSelection(d->inputClient->finishComposition(selection));
    // Sent at once instead of waiting for the post-frame sync, so that the next key or composition
    // works with the new caret.
    d->inputClient->syncBuffer();
}

bool ZorvRichTextEditor::isTextInputPath(const PositionPath &path) {
    return path.isBlockText() || path.isBlockCode() || path.isTableCellText();
}

// Finds the inline content that a position points into: the text of a text or callout block, or
// that of a table cell. Other paths and block types give nothing.
std::optional<InlineList> ZorvRichTextEditor::inlineNodesForPosition(const DocumentPosition &position) const {
    const DocumentPtr &document = d->settings.controller->document();
    const BlockPtr block = document->blockOrNull(position.blockIndex);
    // Index and id must agree. After a block is inserted above, an old position with index 2 may
    // meet a different block there, and the differing id stops it from reading the wrong text.
    if (!block || block->id() != position.blockId)
        return std::nullopt;
    if (position.path.isBlockText()) {
        if (const auto *text = block->as<TextBlockNode>())
            return text->content();
        if (const auto *callout = block->as<CalloutBlockNode>())
            return callout->content();
        return std::nullopt;
    }
    if (position.path.isTableCellText()) {
        const auto *table = block->as<TableBlockNode>();
        const std::optional<int> row = position.path.tableRowIndex();
        const std::optional<int> column = position.path.tableColumnIndex();
        if (!table || !row || !column)
            return std::nullopt;
        const TableCellPtr cell = table->table().cellAt(*row, *column);
        if (!cell)
            return std::nullopt;
        // The first text block in the cell stands for the cell's text; blocks after it are not
        // looked at.
        for (const BlockPtr &inner : cell->blocks())
            if (const auto *text = inner->as<TextBlockNode>())
                return text->content();
    }
    return std::nullopt;
}

// Flattens a block into the plain text that the input method sees. Code is returned as it is;
// other text is joined from its inline nodes, with one character for each embed.
std::optional<QString> ZorvRichTextEditor::textInputTextForPosition(const DocumentPosition &position) const {
    const DocumentPtr &document = d->settings.controller->document();
    const BlockPtr block = document->blockOrNull(position.blockIndex);
    if (!block || block->id() != position.blockId)
        return std::nullopt;
    if (position.path.isBlockCode())
        if (const auto *code = block->as<CodeBlockNode>())
            return code->code;
    const std::optional<InlineList> nodes = inlineNodesForPosition(position);
    if (!nodes)
        return std::nullopt;
    QString text;
    for (const InlinePtr &node : *nodes) {
        if (const TextRun *run = node->asTextRun()) {
            text += run->text();
        } else {
            QString type = node->asEmbed()->embedType().trimmed();
            if (type.isEmpty())
                type = QStringLiteral("custom");
            // An embed takes up exactly one offset. The nodes "a", formula, "b" give "a b" with
            // length 3. A formula counts as white space in nearbyTextRangeAtCaret(), while the
            // replacement character of other embeds, including those with an empty type, does not.
            text += type == u"formula" ? QChar(u' ') : QChar(QChar::ObjectReplacementCharacter);
        }
    }
    return text;
}

// Finds the word to select around a caret. The word at the caret is tried first, then the words at
// the nearest non-space characters on either side, the closer one first. Text that is empty or all
// spaces gives nothing.
std::optional<TextOffsetRange> ZorvRichTextEditor::nearbyTextRangeAtCaret(const DocumentPosition &position) const {
    const std::optional<QString> text = textInputTextForPosition(position);
    if (!text || text->isEmpty())
        return std::nullopt;
    const int length = int(text->size());
    // A position may be older than the text, so its offset is brought into range before it is used
    // as an index.
    const int caret = std::clamp(position.offset, 0, length);
    // Accepts a word range only if it is not empty, lies within the text and holds at least one
    // non-space character. The bounds are tested first because the loop reads the text with at();
    // a range made of spaces alone would select nothing visible.
    const auto meaningful = [&](int offset) -> std::optional<TextOffsetRange> {
        const std::optional<TextOffsetRange> range =
            d->registry.wordRangeAt(position.blockId, offset, position.path);
        if (!range || range->start >= range->end || range->start < 0 || range->end > length)
            return std::nullopt;
        for (int i = range->start; i < range->end; ++i)
            if (!text->at(i).isSpace())
                return range;
        return std::nullopt;
    };
    if (const auto range = meaningful(caret))
        return range;
    std::optional<int> left;
    for (int i = caret - 1; i >= 0; --i)
        if (!text->at(i).isSpace()) {
            left = i;
            break;
        }
    std::optional<int> right;
    for (int i = caret; i < length; ++i)
        if (!text->at(i).isSpace()) {
            right = i;
            break;
        }
    std::vector<int> order;
    if (left && right) {
        // Compares the spaces between the caret and each side; a tie goes to the left. In "ab
        // cd" with the caret at 4, the right is 1 away and the left 2, so "cd" comes first. With
        // the caret at 3 it is 2 against 1, and "ab" comes first.
        if (*right - caret < caret - *left - 1)
            order = {*right, *left};
        else
            order = {*left, *right};
    } else if (left) {
        order = {*left};
    } else if (right) {
        order = {*right};
    }
    for (int offset : order)
        if (const auto range = meaningful(offset))
            return range;
    return std::nullopt;
}

// Starts from empty attributes and copies only those that suit row text, so whatever is not named
// here is dropped. A heading without a level gets 1, while a level of 2 on any other format is
// left out.
BlockAttributes ZorvRichTextEditor::rowTextAttributesFor(const BlockAttributes &attributes, RowBlockFormat format) {
    BlockAttributes out;
    if (format == RowBlockFormat::heading)
        out.level = attributes.level.value_or(1);
    out.indent = attributes.indent;
    out.alignment = attributes.alignment;
    out.childNote = attributes.childNote;
    out.anchor = attributes.anchor;
    return out;
}

// Names the blocks at both ends of the selection, whose rows have to stay built. Being a set, it
// holds one id when the selection begins and ends in the same block.
QSet<QString> ZorvRichTextEditor::keepAliveBlockIds(const std::optional<DocumentSelection> &selection) {
    if (!selection)
        return {};
    return QSet<QString>{selection->base.blockId, selection->extent.blockId};
}

// ---- inspection ----

std::vector<ZorvRichTextEditor::BuiltRow> ZorvRichTextEditor::builtRows() const {
    std::vector<BuiltRow> out;
    for (const auto &[id, row] : d->rows)
        out.push_back({id, row.settings.blockIndex, row.top, row.height});
    // The rows are stored under their block ids, so document order has to be restored through the
    // block index.
    std::sort(out.begin(), out.end(), [](const BuiltRow &a, const BuiltRow &b) { return a.blockIndex < b.blockIndex; });
    return out;
}

QStringList ZorvRichTextEditor::rowCreations() const { return d->rowCreations; }
void ZorvRichTextEditor::clearRowCreations() { d->rowCreations.clear(); }
int ZorvRichTextEditor::listMarkerComputations() const { return d->markerComputations; }
int ZorvRichTextEditor::caretRevealAttempts() const { return d->caretRevealAttempts; }
int ZorvRichTextEditor::caretRevealRetries() const { return d->caretRevealRetries; }
std::optional<CaretKey> ZorvRichTextEditor::lastRevealedCaretKey() const { return d->lastRevealedCaretKey; }
int ZorvRichTextEditor::measuredBlockCount() const { return d->extentCache.measuredCount(); }
double ZorvRichTextEditor::averageMeasuredExtent() const { return d->extentCache.averageExtent(); }
double ZorvRichTextEditor::contentTop() const { return d->listContentTop; }

// Reports the caret state of a block's text surface. There is none when the row is not built, has
// no render node yet, or holds content without text.
std::optional<ZorvRichTextEditor::SurfaceProbe> ZorvRichTextEditor::surfaceProbe(const QString &blockId) const {
    const auto found = d->rows.find(blockId);
    if (found == d->rows.end() || !found->second.node)
        return std::nullopt;
    const TextSelectionSurface *surface = textSurfaceOf(*rowContentNode(found->second.node.get()));
    if (!surface)
        return std::nullopt;
    return SurfaceProbe{surface->caretOffset().has_value(), surface->isBlinking(), surface->hasBlinkTimer(),
                        surface->caretOpacity()};
}

// Passed to a static function, so the switch is not limited to this editor.
void ZorvRichTextEditor::setCaretBlinkEnabled(bool on) { TextSelectionSurface::setBlinkEnabled(on); }

// Advances the blink by one step without waiting for the timer, on the row that holds the moving
// end of the selection. Nothing happens when that row is not built.
void ZorvRichTextEditor::blinkCaretForTesting() {
    const std::optional<DocumentSelection> &selection = d->settings.controller->selection();
    if (!selection)
        return;
    const auto found = d->rows.find(selection->extent.blockId);
    if (found == d->rows.end() || !found->second.node)
        return;
    if (TextSelectionSurface *surface = textSurfaceOf(*rowContentNode(found->second.node.get())))
        surface->blinkTick();
}

// Unlike caretRectForClient(), this uses the viewport's coordinates and accepts a ranged
// selection, for which it gives the caret at the extent.
std::optional<QRectF> ZorvRichTextEditor::caretRectInViewport() const {
    const std::optional<DocumentSelection> &selection = d->settings.controller->selection();
    if (!selection)
        return std::nullopt;
    const std::optional<QRectF> global = d->registry.caretRectForPosition(selection->extent);
    if (!global)
        return std::nullopt;
    return QRectF(viewport()->mapFromGlobal(global->topLeft()), global->size());
}

// ---- events ----

QVariant ZorvRichTextEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
    return d->inputClient->inputMethodQuery(query);
}

void ZorvRichTextEditor::inputMethodEvent(QInputMethodEvent *event) {
    if (d->settings.readOnly) {
        event->ignore();
        return;
    }
    d->inputClient->inputMethodEvent(*event);
    event->accept();
}

// Offers the key in turn to the focused row control, to the editor's shortcuts and commands, and
// to plain text entry; what remains goes to the scroll area.
void ZorvRichTextEditor::keyPressEvent(QKeyEvent *event) {
    // A control inside a row that holds key focus sees keys first.
    if (d->dispatchRowKey(*event) || d->keys->handleKeyEvent(*event)) {
        event->accept();
        return;
    }
    // Typed text goes in as the platform's text input would put it.
    const QString text = event->text();
    // Control and Meta mark commands, but Alt is let through because it is used to type characters
    // on some keyboards. Surrogates are allowed by name since a character outside the basic plane,
    // such as an emoji, arrives as two halves that are not printable on their own. Enter, Tab and
    // Backspace carry control characters and fail the test.
    const bool printable = !text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
                           std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() || c.isSurrogate(); });
    if (printable && !d->settings.readOnly && d->settings.controller->canEdit()) {
        d->inputClient->insertKeyText(text);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Qt asks this before it delivers Tab. False means that focus did not move, so the key goes on to
// keyPressEvent(); a read-only editor lets Tab travel to the next widget as usual.
bool ZorvRichTextEditor::focusNextPrevChild(bool next) {
    // Tab belongs to the text (indent, table cells, code) while the editor is editable.
    if (!d->settings.readOnly)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

namespace {

// Sorts Qt's devices into the three kinds that the gestures tell apart. An event without a device,
// and unlisted types such as a touchpad, count as a mouse.
RowPointerDevice gestureDeviceOf(const QPointingDevice *device) {
    if (!device)
        return RowPointerDevice::mouse;
    switch (device->type()) {
    case QInputDevice::DeviceType::TouchScreen:
        return RowPointerDevice::touch;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
    case QInputDevice::DeviceType::Puck:
        return RowPointerDevice::stylus;
    default:
        return RowPointerDevice::mouse;
    }
}

RowPointerEvent gestureEventOf(const ZorvRichTextEditor::Private &p, const QMouseEvent &event,
                               RowPointerEvent::Kind kind) {
    RowPointerEvent out;
    out.kind = kind;
    // Mouse events carry the editor's current pointer id, which lets the gestures match a move or
    // release to its press.
    out.pointer = p.mousePointerId;
    out.device = gestureDeviceOf(event.pointingDevice());
    out.buttons = event.buttons();
    out.button = event.button();
    out.modifiers = event.modifiers();
    out.globalPosition = event.globalPosition();
    // Taken from now() and not from the event's timestamp, so a clock supplied in the settings
    // governs gesture timing too.
    out.timeMs = p.now();
    return out;
}

} // namespace

void ZorvRichTextEditor::mousePressEvent(QMouseEvent *event) {
    // The row under the pointer sees the press first; the selection gestures see every press
    // too (controls keep theirs out through selection exclusions).
    d->dispatchRowMouse(*event, RowPointerEvent::Kind::down);
    // Remembered only when the left button is the only one down. Pressing the right button as well
    // replaces it with nothing, so the later release does not tap an inline formula.
    d->inlineTapPress = event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton
                            ? std::optional<QPointF>(event->globalPosition())
                            : std::nullopt;
    // A press off the text may lead to no selection change, and it is there that
    // handleSelectionChanged() would finish the composition. Finishing it here, before the
    // gestures act, keeps half-entered text from lingering.
    if (event->button() == Qt::LeftButton && !d->registry.positionFromGlobalOffset(event->globalPosition()))
        d->inputClient->finishComposition();
    d->gestures->pointerDown(gestureEventOf(*d, *event, RowPointerEvent::Kind::down));
    event->accept();
}

void ZorvRichTextEditor::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    d->handleFocusChanged();
}

void ZorvRichTextEditor::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    d->handleFocusChanged();
}

void ZorvRichTextEditor::scrollContentsBy(int, int) {
    // The view paints every row itself at the scroll offset; nothing moves by pixels.
}

void ZorvRichTextEditor::showEvent(QShowEvent *event) {
    QAbstractScrollArea::showEvent(event);
    d->markNeedsLayout();
}

// Receives the viewport's events before the scroll area does; returning true ends their handling.
// Button presses are not picked out here, so they travel through the base class to
// mousePressEvent().
bool ZorvRichTextEditor::viewportEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // With no button held the move is a hover, reported to both the gestures and the rows.
        // Otherwise the gestures see the move first, so a selection drag continues even when a row
        // control takes the event.
        if (mouse->buttons() == Qt::NoButton) {
            d->gestures->pointerHover(mouse->globalPosition());
            d->dispatchRowHover(mouse->globalPosition());
        } else {
            d->gestures->pointerMove(gestureEventOf(*d, *mouse, RowPointerEvent::Kind::move));
            if (d->dispatchRowMouse(*mouse, RowPointerEvent::Kind::move)) {
                mouse->accept();
                return true;
            }
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Runs before the gestures learn of the release, and uses up the stored press even if a
        // row takes the event below.
        tapInlineViewOnRelease(*d, *mouse);
        // One of several buttons went up: the press goes on.
        d->gestures->pointerUp(gestureEventOf(*d, *mouse, mouse->buttons() == Qt::NoButton
                                                               ? RowPointerEvent::Kind::up
                                                               : RowPointerEvent::Kind::move));
        if (d->dispatchRowMouse(*mouse, RowPointerEvent::Kind::up)) {
            event->accept();
            return true;
        }
        break;
    }
    // Both hover states are cleared, or a link card or a row highlight could stay after the
    // pointer has left. The base class still gets the event.
    case QEvent::Leave:
        d->gestures->pointerExit();
        d->rowHoverExit();
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        return d->drop->dragMove(*static_cast<QDragMoveEvent *>(event));
    case QEvent::DragLeave:
        d->drop->dragLeave();
        return true;
    case QEvent::Drop:
        return d->drop->drop(*static_cast<QDropEvent *>(event));
    default:
        break;
    }
    if (event->type() == QEvent::InputMethod) {
        inputMethodEvent(static_cast<QInputMethodEvent *>(event));
        return true;
    }
    if (event->type() == QEvent::InputMethodQuery) {
        auto *query = static_cast<QInputMethodQueryEvent *>(event);
        const Qt::InputMethodQueries queries = query->queries();
        // Each query is one bit, and a request may combine several, so all 32 are tried and only
        // those asked for are answered. A request for ImCursorRectangle (2) and ImFont (4) is
        // answered at bits 1 and 2. The unsigned 1u keeps the shift to bit 31 well defined.
        for (int bit = 0; bit < 32; ++bit) {
            const auto q = Qt::InputMethodQuery(1u << bit);
            if (queries & q)
                query->setValue(q, inputMethodQuery(q));
        }
        query->accept();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace zorv::richtext
