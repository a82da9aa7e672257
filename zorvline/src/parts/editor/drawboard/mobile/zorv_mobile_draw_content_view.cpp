/*
 * Keeps the phone board's stage, tool bar, inspector and load error in step with the current
 * controller, and the canvas view in step with the widget's size. A controller change or a page
 * build goes through setController, which replaces the stage when the canvas differs; relayout
 * then places the children and asks for a viewport sync. The sync gathers its input in the pending
 * fields and runs from a zero timer, so several resizes in one pass of the event loop share one
 * run. That run sets the size first, then the stored view or the former centre, and last shifts
 * the edited element into sight.
 */
#include "parts/editor/drawboard/mobile/zorv_mobile_draw_content_view.h"
#include "moc_zorv_mobile_draw_content_view.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_canvas_stage.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_inspector_sheet.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_toolbar.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/drawboard/zorv_draw_content_view.h"
#include "parts/editor/provider/note_item_provider.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/infinite_canvas/infinite_canvas_widget.h"
#include "zorv_draw/serialization/canvas_serializer.h"
#include "zorv_draw/ui/editor_theme.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorvline_shared/json.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

namespace {

// NaN, infinite and negative lengths become 0. A height of 300 under a keyboard of 340 gives 0
// instead of -40, and scheduleViewportSync ignores such a size.
double viewportExtent(double v) { return std::isfinite(v) && v > 0 ? v : 0; }

} // namespace

// ---- the viewport ----

MobileDrawboardViewport::MobileDrawboardViewport(ZorvDrawContentController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller), _selectionTapSignal(new MobileDrawboardSelectionTapSignal(this)) {
    setObjectName(QStringLiteral("MobileDrawboardViewport"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _content = new QWidget;
    auto *scope = new draw::EditorThemeScope(DrawboardTokens::editorTheme(), _content, this);
    outer->addWidget(scope);
    _toolbar = new MobileDrawboardToolbar(controller, _content);
    _inspector = new MobileDrawboardInspectorSheet(controller, _selectionTapSignal, _content);
    _errorLabel = new QLabel(_content);
    _errorLabel->setObjectName(QStringLiteral("MobileDrawboardLoadError"));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    _errorLabel->hide();
    // Comes after the tool bar and the error label are made, because rebuildStage raises both.
    rebuildStage();
    // The stage takes its colours when built: a new brightness builds it again.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        // Controller and canvas are unchanged here, so without clearing the key rebuildStage would
        // return early and keep the old colours. The new stage has no geometry until relayout
        // runs.
        _stageCanvasKey = nullptr;
        rebuildStage();
        relayout();
    });
}

MobileDrawboardViewport::~MobileDrawboardViewport() = default;

void MobileDrawboardViewport::setController(ZorvDrawContentController *controller) {
    if (controller != _controller) {
        _controller = controller;
        // Size, centre and stored view were taken for the former canvas and must not reach the new
        // one. Resetting the scheduled flag lets the new controller start its own timer; one still
        // queued stops when its captured view is not the current one.
        clearPending();
        _initialViewportApplied = false;
        _viewportSyncScheduled = false;
    }
    // The same controller may have made its canvas only now.
    _toolbar->setController(controller);
    _inspector->setController(controller);
    rebuildStage();
}

// Leaves the applied and scheduled flags alone: setController and runViewportSync handle those
// themselves.
void MobileDrawboardViewport::clearPending() {
    _pendingViewportSize.reset();
    _pendingCenter.reset();
    _pendingSavedViewport.reset();
    _pendingInitialViewport = false;
    _pendingKeepEditingVisible = false;
    _pendingTopInset = 0;
}

void MobileDrawboardViewport::rebuildStage() {
    ZorvDrawContentController *c = _controller;
    QObject *canvas = c ? static_cast<QObject *>(c->canvasController()) : nullptr;
    // The canvas is compared as well as the controller, since a controller can be present before
    // its canvas. The key is a QPointer, so it turns null with a destroyed canvas and a new one at
    // the same address is not taken for it.
    if (_stage && _stage->controller() == c && canvas == _stageCanvasKey)
        return;
    // The old stage gives the canvas its own text tool back before the new one takes it.
    delete _stage;
    // The return below can leave the viewport without a stage, and relayout tests this pointer
    // before using it.
    _stage = nullptr;
    _stageCanvasKey = canvas;
    if (!c || !c->canvasController() || !c->viewController())
        return;
    // The stage keeps this callback, so a plain pointer would dangle if the signal were destroyed
    // before the stage.
    QPointer<MobileDrawboardSelectionTapSignal> signal = _selectionTapSignal;
    _stage = new MobileDrawboardCanvasStage(c, DrawboardTokens::canvasConfig(DrawboardFormFactor::mobile), [signal] {
        if (signal)
            signal->raise();
    }, _content);
    // A new child widget starts on top of its siblings and, under a parent already shown, stays
    // hidden until show is called.
    _stage->lower();
    _stage->show();
    _toolbar->raise();
    _errorLabel->raise();
}

void MobileDrawboardViewport::resizeEvent(QResizeEvent *) { relayout(); }

void MobileDrawboardViewport::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), DesktopLayoutTokens::drawboardCanvasBackgroundColor(currentDesktopTheme()));
}

void MobileDrawboardViewport::relayout() {
    // The body shrinks while the on-screen keyboard shows.
    const double keyboard = drawboardKeyboardInset();
    const QSizeF size(viewportExtent(width()), viewportExtent(height() - keyboard));
    ZorvDrawContentController *c = _controller;
    if (c && !c->isDisposed())
        c->restorePendingViewportCenterAfterLayout(size);
    // The view's old size and centre are read here, before the stage gets its new geometry.
    scheduleViewportSync(size, keyboard > 0, 0);
    const QRect body(0, 0, int(size.width()), int(size.height()));
    if (_stage)
        _stage->setGeometry(body);
    // A body of 390 × 800 puts the bar at x 12, y 736, 366 wide. With a keyboard of 300 the body
    // is 500 high and the bar moves up to y 436.
    _toolbar->setGeometry(12, body.height() - 16 - MobileDrawboardToolbar::kHeight, std::max(0, body.width() - 24),
                          MobileDrawboardToolbar::kHeight);
    const bool failed = c && c->loadFailed();
    _errorLabel->setVisible(failed);
    if (failed) {
        // A board that could not be read takes no input: nothing drawn on it could be kept.
        _errorLabel->setText(c->loadErrorMessage().value_or(QString()));
        QPalette pal = _errorLabel->palette();
        pal.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()));
        _errorLabel->setPalette(pal);
        _errorLabel->setGeometry(body.adjusted(24, 0, -24, 0));
    }
    // Set on each layout pass, so stage and tool bar accept input again once the controller no
    // longer reports a failed load.
    if (_stage)
        _stage->setEnabled(!failed);
    _toolbar->setEnabled(!failed);
}

void MobileDrawboardViewport::scheduleViewportSync(QSizeF size, bool keyboardShown, double topInset) {
    ZorvDrawContentController *c = _controller;
    draw::InfiniteCanvasController *view = c ? c->viewController() : nullptr;
    if (!view || !(size.width() > 0) || !(size.height() > 0))
        return;
    const bool sizeChanged = size != view->viewportSize();
    // Stays true until a sync has handled the stored view, so a document that loads after the
    // first layout still gets it without a size change.
    const bool initialDue = !_initialViewportApplied && c->hasLoadedDocument();
    if (!sizeChanged && !initialDue)
        return;
    _pendingViewportSize = size;
    if (keyboardShown)
        _pendingKeepEditingVisible = true;
    _pendingTopInset = topInset;
    // The centre is taken while the view still has its old size. A view that never had a size has
    // no centre worth keeping.
    if (sizeChanged && view->hasViewportSize())
        _pendingCenter = view->visibleWorldRect().center();
    if (initialDue) {
        _pendingInitialViewport = true;
        // Reading the stored view parses the whole board, so one already waiting is reused.
        if (!_pendingSavedViewport)
            _pendingSavedViewport = readSavedViewport(c);
    }
    if (_viewportSyncScheduled)
        return;
    _viewportSyncScheduled = true;
    QPointer<MobileDrawboardViewport> self(this);
    QPointer<draw::InfiniteCanvasController> captured(view);
    QTimer::singleShot(0, this, [self, captured] {
        if (self)
            self->runViewportSync(captured);
    });
}

void MobileDrawboardViewport::runViewportSync(QPointer<draw::InfiniteCanvasController> captured) {
    // Cleared before any return, or no later sync could be scheduled.
    _viewportSyncScheduled = false;
    ZorvDrawContentController *c = _controller;
    if (!c || !captured || c->viewController() != captured)
        return;
    const std::optional<QSizeF> size = _pendingViewportSize;
    const std::optional<QPointF> centre = _pendingCenter;
    const std::optional<draw::DocumentViewport> saved = _pendingSavedViewport;
    const bool initial = _pendingInitialViewport;
    const bool keepVisible = _pendingKeepEditingVisible;
    const double topInset = _pendingTopInset;
    // The values were copied above and are cleared before the view is touched, so that values set
    // by a nested relayout would survive this run.
    clearPending();
    if (!size || !(size->width() > 0) || !(size->height() > 0))
        return;
    captured->setViewportSize(*size);
    // The stored view takes precedence over the former centre. The flag is set even when nothing
    // was stored, which ends the search for this controller.
    if (initial) {
        _initialViewportApplied = true;
        if (saved && !saved->isEmpty())
            captured->applyViewport(*saved);
    } else if (centre) {
        captured->centerOnWorld(*centre);
    }
    if (keepVisible)
        keepEditingElementVisible(*size, topInset);
}

// Works on the two axes separately. For a size of 400 × 600 and no inset the limits are 12 to 388
// across and 12 to 588 down: a rectangle from x 380 to 430 and y 300 to 650 is shifted by (-42,
// -62).
QPointF MobileDrawboardViewport::keepVisibleShift(const QRectF &rect, QSizeF size, double topInset) {
    const double m = kEditMargin;
    const double bottomLimit = std::max(m, size.height() - m);
    // std::clamp needs its lower bound not above its upper one; bottomLimit is at least the margin
    // even for a tiny size.
    const double topLimit = std::clamp(topInset, m, bottomLimit);
    const double rightLimit = std::max(m, size.width() - m);
    double dx = 0;
    // Too wide to fit between the margins: the horizontal position is left as it is.
    if (rect.width() > rightLimit - m)
        dx = 0;
    else if (rect.left() < m)
        dx = m - rect.left();
    else if (rect.right() > rightLimit)
        dx = rightLimit - rect.right();
    double dy = 0;
    if (rect.height() <= bottomLimit - topLimit && rect.top() >= topLimit)
        dy = rect.bottom() > bottomLimit ? bottomLimit - rect.bottom() : 0;
    else
        dy = topLimit - rect.top();
    return QPointF(dx, dy);
}

void MobileDrawboardViewport::keepEditingElementVisible(QSizeF size, double topInset) {
    ZorvDrawContentController *c = _controller;
    draw::CanvasController *canvas = c ? c->canvasController() : nullptr;
    draw::InfiniteCanvasController *view = c ? c->viewController() : nullptr;
    if (!canvas || !view)
        return;
    // An edited text element comes before an edited shape label; for a label, the bounds of its
    // whole shape are used.
    const std::optional<QString> id =
        canvas->editingTextElementId() ? canvas->editingTextElementId() : canvas->editingShapeLabelElementId();
    const draw::ElementPtr element = id ? canvas->elementById(*id) : nullptr;
    if (!element)
        return;
    const draw::Rect b = element->bounds();
    const QRectF screen(view->worldToScreen(QPointF(b.left, b.top)), view->worldToScreen(QPointF(b.right, b.bottom)));
    view->pan(keepVisibleShift(screen.normalized(), size, topInset));
}

std::optional<draw::DocumentViewport> MobileDrawboardViewport::readSavedViewport(const ZorvDrawContentController *controller) {
    if (!controller || !controller->provider())
        return std::nullopt;
    try {
        const std::optional<QString> text = controller->provider()->storedContent();
        if (!text || text->trimmed().isEmpty())
            return std::nullopt;
        // Must stay a named local: the string_view points into its bytes, and its length counts
        // bytes, not QString units.
        const QByteArray utf8 = text->toUtf8();
        const Json map = draw::CanvasSerializer::decodeText(std::string_view(utf8.constData(), size_t(utf8.size())));
        if (!map.is_object())
            return std::nullopt;
        return draw::CanvasSerializer::fromJson(map).viewport;
    } catch (...) {
        return std::nullopt;
    }
}

// ---- the page ----

ZorvMobileDrawContentView::ZorvMobileDrawContentView(ZorvDrawContentController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ZorvMobileDrawContentView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _viewport = new MobileDrawboardViewport(controller, this);
    layout->addWidget(_viewport);
}

ZorvDrawContentController *ZorvMobileDrawContentView::drawController() const {
    return qobject_cast<ZorvDrawContentController *>(controller());
}

void ZorvMobileDrawContentView::build() {
    // Runs on each build, even for the same controller, and before relayout so that a newly built
    // stage receives its geometry.
    _viewport->setController(drawController());
    _viewport->relayout();
}

} // namespace zorv
