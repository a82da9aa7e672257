/*
 * Keeps the texts of one note together with what is derived from them, and makes the canvas
 * preview from the derived board text on demand. Inputs enter through the constructor or
 * updateContent, go through drawboard_preview::derivedState and end up in the fields that the view
 * reads. A load needs attachView first; then schedulePreviewLoad or loadCanvasPreview leads to
 * ensurePreviewController, which tries once per source. _previewGeneration ties a queued load to
 * the state it was asked for, so that raising it cancels the load. onDispose detaches first and
 * releases on a later call, unless another view is still mounted.
 */
#include "parts/note_previews/drawboard_card_controller.h"
#include "moc_drawboard_card_controller.cpp"

#include "parts/editor/drawboard/zorv_line_drawboard_preview_controller.h"

#include <QTimer>

namespace zorv {

namespace {

// Returns a reference so that ensurePreviewController can raise the same counter that
// previewControllersMade reads.
int &drawboardPreviewsMade() {
    static int made = 0;
    return made;
}

// Equal texts; the same shared text is recognised without reading it.
bool drawboardSameText(const std::optional<QString> &a, const std::optional<QString> &b) {
    // A missing text and an empty one count as different here. Sizes are compared before contents,
    // so texts of unequal length are never read.
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->size() != b->size())
        return false;
    return a->constData() == b->constData() || *a == *b;
}

std::optional<qint64> drawboardMicros(const std::optional<Moment> &time) {
    return time ? std::optional<qint64>(time->microsecondsSinceEpoch()) : std::nullopt;
}

} // namespace

DrawboardCardController::DrawboardCardController(std::optional<QString> noteContent, std::optional<QString> noteUuid,
                                                 std::optional<QString> previewContent, std::optional<QString> spaceId,
                                                 std::optional<QString> textContent, QString title,
                                                 std::optional<Moment> updateTime, QObject *parent)
    : ui::MvcController(parent) {
    // The members must be filled first: the parameters are moved away here, and inputs() reads the
    // members.
    store(std::move(noteContent), std::move(noteUuid), std::move(previewContent), std::move(spaceId),
          std::move(textContent), std::move(title), updateTime);
    applyDerived(*drawboard_preview::derivedState(inputs()));
}

DrawboardCardController::~DrawboardCardController() {
    // Disposed explicitly because previewController() hands out the shared pointer, so another
    // holder may keep the object alive after this one goes.
    if (_previewController)
        _previewController->dispose();
}

int DrawboardCardController::previewControllersMade() { return drawboardPreviewsMade(); }

// The values are matched to the fields by position, and several share one type, so two swapped
// texts would still compile. updateContent builds its Inputs in the same order.
drawboard_preview::Inputs DrawboardCardController::inputs() const {
    return drawboard_preview::Inputs{_noteContent, _noteUuid, _previewContent, _spaceId,
                                     _textContent, _title,    drawboardMicros(_updateTime)};
}

void DrawboardCardController::store(std::optional<QString> noteContent, std::optional<QString> noteUuid,
                                    std::optional<QString> previewContent, std::optional<QString> spaceId,
                                    std::optional<QString> textContent, QString title,
                                    std::optional<Moment> updateTime) {
    _noteContent = std::move(noteContent);
    _noteUuid = std::move(noteUuid);
    _previewContent = std::move(previewContent);
    _spaceId = std::move(spaceId);
    _textContent = std::move(textContent);
    _title = std::move(title);
    _updateTime = updateTime;
}

void DrawboardCardController::applyDerived(const drawboard_preview::DerivedState &state) {
    _canvasPreviewContent = state.document.previewContent;
    _plainText = state.plainText;
    _previewUnavailable = state.document.previewUnavailable;
    _hasSafePreviewFallback = state.document.hasSafePreviewFallback;
}

void DrawboardCardController::updateContent(std::optional<QString> noteContent, std::optional<QString> noteUuid,
                                            std::optional<QString> previewContent, std::optional<QString> spaceId,
                                            std::optional<QString> textContent, QString title,
                                            std::optional<Moment> updateTime, bool allowLargeContentPreview) {
    // These comparisons must stay ahead of store(), which overwrites the members they read.
    const bool sameInputs = drawboardSameText(noteContent, _noteContent) && drawboardSameText(noteUuid, _noteUuid) &&
                            drawboardSameText(previewContent, _previewContent) &&
                            drawboardSameText(spaceId, _spaceId) && drawboardSameText(textContent, _textContent) &&
                            drawboardSameText(title, _title) &&
                            drawboardMicros(updateTime) == drawboardMicros(_updateTime);
    // The flag of the previous call counts too. After a call with true, a call with false and the
    // same inputs still runs through, so that the stored flag goes back to false; that second call
    // keeps the canvas if the derived state is also the same.
    if (sameInputs && !allowLargeContentPreview && !_allowLargeContentPreview) {
        // Unchanged inputs derive the same state: nothing is hashed or decoded again.
        return;
    }
    // The parameters are copied here, not moved, because they are compared again below and then
    // moved into store().
    const drawboard_preview::Inputs next{noteContent, noteUuid, previewContent, spaceId, textContent, title,
                                         drawboardMicros(updateTime)};
    const std::shared_ptr<const drawboard_preview::DerivedState> derived = drawboard_preview::derivedState(next);
    const drawboard_preview::DocumentState &doc = derived->document;
    // Decides whether the canvas must go. It looks at the derived board text and not at the raw
    // texts: a new title alone redraws the card but keeps the loaded canvas, while a new update
    // time drops it even if the board text is equal.
    const bool sourceChanged = !(drawboardSameText(noteUuid, _noteUuid) &&
                                 doc.previewContent == _canvasPreviewContent &&
                                 drawboardMicros(updateTime) == drawboardMicros(_updateTime) &&
                                 drawboardSameText(spaceId, _spaceId) && !allowLargeContentPreview &&
                                 doc.hasSafePreviewFallback == _hasSafePreviewFallback);
    const bool viewChanged = sourceChanged || !drawboardSameText(noteContent, _noteContent) ||
                             !drawboardSameText(noteUuid, _noteUuid) || title != _title ||
                             !drawboardSameText(previewContent, _previewContent) ||
                             !drawboardSameText(textContent, _textContent) || allowLargeContentPreview ||
                             derived->plainText != _plainText || doc.previewUnavailable != _previewUnavailable ||
                             doc.hasSafePreviewFallback != _hasSafePreviewFallback;
    store(std::move(noteContent), std::move(noteUuid), std::move(previewContent), std::move(spaceId),
          std::move(textContent), std::move(title), updateTime);
    _allowLargeContentPreview = allowLargeContentPreview;
    applyDerived(*derived);
    // Comes before updateView() so that the view does not rebuild with the canvas of the former
    // source. Disposing also clears the attempt flag, which lets the new source be loaded.
    if (sourceChanged)
        disposePreviewController();
    if (viewChanged)
        updateView();
}

void DrawboardCardController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    auto *old = qobject_cast<DrawboardCardController *>(oldController);
    if (!old || old == this) {
        ui::MvcController::onDidUpdateWidget(context, oldController);
        return;
    }
    // This controller takes over what the old one showed; its own inputs are applied
    // afterwards, so the old preview stays only when the note did not change.
    const auto mine = std::make_tuple(_noteContent, _noteUuid, _previewContent, _spaceId, _textContent, _title, _updateTime);
    // This controller's own canvas is disposed before the pointer is overwritten by the one taken
    // over.
    disposePreviewController();
    // With the old inputs in place, updateContent at the end compares this controller's own
    // inputs, saved in the tuple, against what the old one showed. Equal inputs return early there
    // and the canvas survives.
    store(old->_noteContent, old->_noteUuid, old->_previewContent, old->_spaceId, old->_textContent, old->_title,
          old->_updateTime);
    _canvasPreviewContent = old->_canvasPreviewContent;
    _plainText = old->_plainText;
    _previewUnavailable = old->_previewUnavailable;
    _hasSafePreviewFallback = old->_hasSafePreviewFallback;
    _previewController = std::move(old->_previewController);
    _previewLoadAttempted = old->_previewLoadAttempted;
    _previewGeneration = old->_previewGeneration;
    _allowLargeContentPreview = false;
    // No view counts as attached until attachView is called again, so a load cannot be scheduled
    // before that.
    _viewAttached = false;
    _isReleased = false;
    old->_previewController.reset();
    old->_previewLoadAttempted = false;
    old->_previewLoadScheduled = false;
    old->_viewAttached = false;
    old->_attachedView = nullptr;
    // The old controller is left released and without a canvas, so its later onDispose or
    // destructor cannot dispose the one handed over. Raising its generation makes its queued load
    // give up.
    old->_isReleased = true;
    ++old->_previewGeneration;
    ui::MvcController::onDidUpdateWidget(context, oldController);
    updateContent(std::get<0>(mine), std::get<1>(mine), std::get<2>(mine), std::get<3>(mine), std::get<4>(mine),
                  std::get<5>(mine), std::get<6>(mine), false);
}

void DrawboardCardController::onDispose() {
    // Another view of this controller that is still up keeps it attached (a card
    // rebuilt before its old view went).
    if (_attachedView && _attachedView->isMounted()) {
        ui::MvcController::onDispose();
        return;
    }
    // With a view attached, this call only detaches: the canvas and the attempt flag stay, so a
    // view that attaches again can show the canvas without a new load. A further call with no view
    // attached in between releases everything.
    if (_viewAttached) {
        _viewAttached = false;
        _previewLoadScheduled = false;
        _attachedView = nullptr;
        ++_previewGeneration;
    } else {
        releasePreviewResources();
    }
    ui::MvcController::onDispose();
}

// Without a view argument the controller counts as attached, but an earlier view pointer is kept.
// After a release the call does nothing.
void DrawboardCardController::attachView(ui::MvcView *view) {
    if (_isReleased)
        return;
    _viewAttached = true;
    if (view)
        _attachedView = view;
}

// Does not ask whether a view is attached; schedulePreviewLoad and loadCanvasPreview check that
// themselves.
bool DrawboardCardController::canLoadCanvasPreview() const {
    return !_isReleased && !_previewController && !_canvasPreviewContent.isEmpty() && !_previewLoadAttempted;
}

void DrawboardCardController::schedulePreviewLoad() {
    if (!_viewAttached || !canLoadCanvasPreview() || _previewLoadScheduled)
        return;
    _previewLoadScheduled = true;
    // The number is captured now and compared when the timer fires. If a load is queued at
    // generation 3 and the source then changes, the generation is 4 and the callback returns.
    const int generation = _previewGeneration;
    QPointer<DrawboardCardController> self(this);
    // After the frame that shows the card.
    QTimer::singleShot(0, this, [self, generation] {
        // A stale callback leaves _previewLoadScheduled alone, since the flag may by then belong
        // to a newer request.
        if (!self || self->_previewGeneration != generation)
            return;
        self->_previewLoadScheduled = false;
        if (!self->_isReleased && self->_viewAttached)
            self->ensurePreviewController();
    });
}

std::shared_ptr<ZorvLineDrawboardPreviewController> DrawboardCardController::ensurePreviewController() {
    if (_previewController)
        return _previewController;
    if (_canvasPreviewContent.isEmpty() || _previewLoadAttempted || _isReleased)
        return nullptr;
    // Set before the attempt, so a failed or empty board is not tried again at the next rebuild.
    // disposePreviewController clears it.
    _previewLoadAttempted = true;
    try {
        // Counted before construction, so attempts that fail or throw are included.
        ++drawboardPreviewsMade();
        auto controller = std::make_shared<ZorvLineDrawboardPreviewController>(_canvasPreviewContent);
        if (controller->failed()) {
            controller->dispose();
            _previewUnavailable = true;
        } else if (controller->renderableElementCount() == 0) {
            // A board without drawable elements is not an error: the canvas is dropped, but the
            // preview is not marked unavailable.
            controller->dispose();
            _previewUnavailable = false;
        } else {
            _previewController = std::move(controller);
        }
    } catch (...) {
        _previewUnavailable = true;
    }
    // Runs after a failed attempt as well, because the flags that the fallback reads may have
    // changed.
    rebuildUnlessReleased();
    return _previewController;
}

void DrawboardCardController::rebuildUnlessReleased() {
    if (!_isReleased)
        updateView();
}

bool DrawboardCardController::loadCanvasPreview() {
    if (_isReleased || !_viewAttached)
        return false;
    ensurePreviewController();
    // Empty board text or a finished attempt without a canvas also gives true, which tells the
    // caller to stop asking. The false above means that no view is attached or that the controller
    // is released.
    return _previewController ? true : !canLoadCanvasPreview();
}

size_t DrawboardCardController::previewKey() const {
    // The has_value flags keep a missing text apart from an empty one, and a missing time apart
    // from time 0. Title and plain text are left out, so changing them alone does not change the
    // key.
    return qHashMulti(0, _noteUuid.value_or(QString()), _noteUuid.has_value(), _canvasPreviewContent,
                      drawboardMicros(_updateTime).value_or(0), _updateTime.has_value(), _spaceId.value_or(QString()),
                      _spaceId.has_value(), false);
}

// Returns to the state before any load: queued callbacks become stale and a new attempt is
// allowed. It does not ask for a redraw, which is left to the caller.
void DrawboardCardController::disposePreviewController() {
    ++_previewGeneration;
    if (_previewController)
        _previewController->dispose();
    _previewController.reset();
    _previewLoadAttempted = false;
    _previewLoadScheduled = false;
}

// Later calls return at once. Within this class a released controller becomes usable again only by
// taking over another one in onDidUpdateWidget.
void DrawboardCardController::releasePreviewResources() {
    if (_isReleased)
        return;
    _isReleased = true;
    _viewAttached = false;
    _attachedView = nullptr;
    disposePreviewController();
}

bool DrawboardCardController::hasSafePreviewFallbackFor(const drawboard_preview::Inputs &inputs) {
    return drawboard_preview::derivedState(inputs)->document.hasSafePreviewFallback;
}

// Returned by value, so the text outlives the shared state that is held just for this expression.
QString DrawboardCardController::resolveCachedPreviewContent(const drawboard_preview::Inputs &inputs) {
    return drawboard_preview::derivedState(inputs)->document.previewContent;
}

QString DrawboardCardController::resolveCachedPlainText(const drawboard_preview::Inputs &inputs) {
    return drawboard_preview::derivedState(inputs)->plainText;
}

} // namespace zorv
