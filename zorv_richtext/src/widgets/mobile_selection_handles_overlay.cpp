/*
 * Draws and positions the touch selection UI over a container widget. rebuild() is the centre: it
 * reads the controller's selection, maps caret rectangles from global to container coordinates,
 * then moves, shows or hides the widgets, which are created on first need. A drag stores the
 * opposite end of the selection in _dragFixedPosition, and while that is set the selection toolbar
 * stays hidden. Toolbar sizes are unknown until a toolbar has been shown, so placement starts from
 * estimates and a post-frame measurement triggers another rebuild() when the size differs.
 */
#include "widgets/mobile_selection_handles_overlay.h"

#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace zorv::richtext {

namespace {

// A 36 × 36 touch target around a 12 px knob; it takes its presses and reports the drag.
class SelectionHandle final : public QWidget {
public:
    // The container is the Qt parent, while the overlay is held by reference, so a handle must not
    // outlive the overlay; the overlay's destructor deletes both handles for that reason.
    SelectionHandle(MobileSelectionHandlesOverlay &overlay, bool isStart, QColor colour, QWidget *parent)
        : QWidget(parent), _overlay(overlay), _isStart(isStart), _colour(colour) {
        setObjectName(isStart ? QStringLiteral("zorv-selection-handle-start")
                              : QStringLiteral("zorv-selection-handle-end"));
        setFixedSize(int(MobileSelectionHandlesOverlay::touchTarget), int(MobileSelectionHandlesOverlay::touchTarget));
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setColour(QColor colour) {
        _colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, MobileSelectionHandlesOverlay::knobBorder));
        painter.setBrush(_colour);
        // The knob sits in the middle of the larger touch area: with 36 and 12 it spans 12 to 24
        // on both axes, and the rest of the widget stays unpainted but still takes presses.
        const double r = MobileSelectionHandlesOverlay::knobDiameter / 2;
        painter.drawEllipse(QRectF(width() / 2.0 - r, height() / 2.0 - r, 2 * r, 2 * r));
    }
    void mousePressEvent(QMouseEvent *event) override {
        // Accepting the press keeps it from propagating to the parent widget and makes this handle
        // receive the moves and the release that follow.
        event->accept();
        _overlay.handlePanStart(_isStart);
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        event->accept();
        _overlay.handlePanUpdate(_isStart, event->globalPosition());
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        _overlay.handlePanEnd();
    }

private:
    MobileSelectionHandlesOverlay &_overlay;
    bool _isStart;
    QColor _colour;
};

// Ignores differences below half a pixel on both axes, so a settled toolbar size does not cause
// further rebuilds.
bool differs(const QSizeF &a, const QSizeF &b) {
    return std::abs(a.width() - b.width()) >= 0.5 || std::abs(a.height() - b.height()) >= 0.5;
}

} // namespace

MobileSelectionHandlesOverlay::MobileSelectionHandlesOverlay(ZorvRichTextEditor::Private &p, QWidget *container)
    : p(p), _container(container) {
    // Default source of the keyboard height, 0 while the input method is hidden. The field is
    // public, so a caller can replace it, and visibleBottom() treats an empty function as 0.
    keyboardInset = [] {
        const QInputMethod *method = QGuiApplication::inputMethod();
        return method && method->isVisible() ? method->keyboardRectangle().height() : 0.0;
    };
}

// The handles are children of the container, not of this object, so they are deleted here. The
// QPointers are null if the container went first, and deleting null does nothing.
MobileSelectionHandlesOverlay::~MobileSelectionHandlesOverlay() {
    delete _startHandle.data();
    delete _endHandle.data();
    delete _selectionToolbar.data();
    delete _caretToolbar.data();
}

void MobileSelectionHandlesOverlay::hideAll() {
    for (QWidget *widget : {_startHandle.data(), _endHandle.data(), _selectionToolbar.data(), _caretToolbar.data()})
        if (widget)
            widget->hide();
}

// Lowest container y that is neither past the container's end nor covered by the keyboard; none
// when no visible height is left. With a screen 800 high at y 0, a keyboard of 300 and a container
// 600 high starting at global y 100, the screen limit is 500, which maps to 400, and min(600, 400)
// gives 400.
std::optional<double> MobileSelectionHandlesOverlay::visibleBottom() const {
    if (!_container)
        return std::nullopt;
    double bottom = _container->height();
    if (const QScreen *screen = _container->screen()) {
        const double inset = keyboardInset ? keyboardInset() : 0.0;
        // QRect::bottom() is top + height - 1, so 1 is added to get the real lower edge.
        const double screenBottom = screen->geometry().bottom() + 1 - inset;
        bottom = std::min(bottom, _container->mapFromGlobal(QPointF(0, screenBottom)).y());
    }
    if (!std::isfinite(bottom) || bottom <= 0)
        return std::nullopt;
    return bottom;
}

std::optional<QPointF> MobileSelectionHandlesOverlay::selectionToolbarTopLeft(const QPointF &start, const QPointF &end,
                                                                              double containerWidth,
                                                                              double visibleBottom,
                                                                              std::optional<QSizeF> measured) {
    // Before the first measurement the width counts as 0, so the toolbar's left edge lands on the
    // selection's midpoint; the rebuild after measuring centres it.
    const double h = measured ? measured->height() : defaultToolbarHeight;
    const double w = measured ? measured->width() : 0;
    if (start.y() > visibleBottom || end.y() < 0)
        return std::nullopt;
    // Above the selection is preferred, then below, each with a 20 px distance. With height 56, a
    // start at y 100 gives top 24. A start at y 50 gives -26, so an end at y 70 is tried instead:
    // top 90, which needs a visible bottom of at least 146.
    const double above = start.y() - 20 - h;
    double top = 0;
    if (above >= 0 && start.y() - 20 <= visibleBottom) {
        top = above;
    } else if (const double below = end.y() + 20; below >= 0 && below + h <= visibleBottom) {
        top = below;
    } else if (visibleBottom - h >= 0) {
        // Neither side has room, as with a selection taller than the view, so the toolbar overlaps
        // the selection at the nearest visible place. The branch condition keeps the upper bound
        // from falling below 0, which std::clamp requires.
        top = std::clamp(above, 0.0, visibleBottom - h);
    } else {
        return std::nullopt;
    }
    // Centred on the two end points and kept inside the container. The inner max keeps the bounds
    // ordered when the toolbar is wider than the container; it then starts at 0.
    const double left = std::clamp((start.x() + end.x()) / 2 - w / 2, 0.0, std::max(containerWidth - w, 0.0));
    return QPointF(left, top);
}

std::optional<QPointF> MobileSelectionHandlesOverlay::caretToolbarTopLeft(const QRectF &caret, double containerWidth,
                                                                          double visibleBottom,
                                                                          std::optional<QSizeF> measured) {
    if (caret.bottom() < 0 || caret.top() > visibleBottom)
        return std::nullopt;
    // Unlike the selection toolbar, a caret toolbar too wide for the container is not shown at
    // all.
    if (measured && measured->width() > containerWidth)
        return std::nullopt;
    const double h = measured ? measured->height() : defaultToolbarHeight;
    const double w = measured ? measured->width() : std::min(containerWidth, caretToolbarMaxWidth);
    double top = 0;
    // Above the caret first, then below, with 8 px between. For height 56, a caret top of 100
    // gives top 36. A caret from 40 to 60 leaves only 32 above, so the toolbar goes to 68 if the
    // visible bottom is at least 124. There is no overlapping fallback.
    if (h <= caret.top() - 8)
        top = caret.top() - 8 - h;
    else if (h <= visibleBottom - caret.bottom() - 8)
        top = caret.bottom() + 8;
    else
        return std::nullopt;
    const double left = std::clamp((caret.left() + caret.right() - w) / 2, 0.0, std::max(containerWidth - w, 0.0));
    return QPointF(left, top);
}

// Safe to repeat at any time in the same state: existing widgets are reused and only moved. A
// collapsed selection leads to the caret toolbar alone, a non-empty one to the handles and
// selection toolbar.
void MobileSelectionHandlesOverlay::rebuild() {
    const std::optional<DocumentSelection> &selection = p.settings.controller->selection();
    if (!selection || !_container || !_container->isVisible() || _container->width() <= 0) {
        hideAll();
        return;
    }
    if (selection->isCollapsed()) {
        for (QWidget *widget : {_startHandle.data(), _endHandle.data(), _selectionToolbar.data()})
            if (widget)
                widget->hide();
        buildCaretToolbar(*selection);
        return;
    }
    if (_caretToolbar)
        _caretToolbar->hide();
    const std::optional<QRectF> startCaret = p.registry.caretRectForPosition(selection->start());
    const std::optional<QRectF> endCaret = p.registry.caretRectForPosition(selection->end());
    // Both ends need a caret rectangle; if either has none, everything is hidden rather than
    // showing one handle alone.
    if (!startCaret || !endCaret) {
        hideAll();
        return;
    }
    // The top of the start caret and the bottom of the end caret are used, so the handles and the
    // toolbar lie outside the selected lines.
    const QPointF start = _container->mapFromGlobal(startCaret->topLeft());
    const QPointF end = _container->mapFromGlobal(endCaret->bottomLeft());
    // Requested before the toolbar exists, which works because the callback looks the toolbar up
    // when it runs. During a drag the toolbar is hidden, so there is nothing to measure.
    if (!_dragFixedPosition)
        scheduleMeasure(false);
    const QColor primary = p.settings.theme.primary;
    if (!_startHandle)
        _startHandle = new SelectionHandle(*this, true, primary, _container);
    if (!_endHandle)
        _endHandle = new SelectionHandle(*this, false, primary, _container);
    // Applied on each pass so that handles created under an earlier theme take the current colour.
    static_cast<SelectionHandle *>(_startHandle.data())->setColour(primary);
    static_cast<SelectionHandle *>(_endHandle.data())->setColour(primary);
    placeHandle(_startHandle, start, true);
    placeHandle(_endHandle, end, false);
    if (_dragFixedPosition) {
        if (_selectionToolbar)
            _selectionToolbar->hide();
    } else {
        buildSelectionToolbar(start, end);
    }
}

void MobileSelectionHandlesOverlay::placeHandle(QWidget *handle, const QPointF &point, bool isStart) {
    // The offset equals the knob's radius, so the knob touches the caret's end. A start point at y
    // 100 puts the centre at 94, the knob at 88 to 100 and the 36 px widget's top at 76.
    const QPointF centre(point.x(), point.y() + (isStart ? -6 : 6));
    handle->move(QPointF(centre.x() - touchTarget / 2, centre.y() - touchTarget / 2).toPoint());
    handle->show();
    handle->raise();
}

void MobileSelectionHandlesOverlay::buildSelectionToolbar(const QPointF &start, const QPointF &end) {
    const std::optional<double> bottom = visibleBottom();
    const std::optional<QPointF> at =
        bottom ? selectionToolbarTopLeft(start, end, _container->width(), *bottom, _selectionToolbarSize)
               : std::nullopt;
    if (!at) {
        if (_selectionToolbar)
            _selectionToolbar->hide();
        return;
    }
    // Built only once a place has been found. An empty builder or a null result leaves no toolbar,
    // and the next rebuild tries again.
    if (!_selectionToolbar && selectionToolbarBuilder) {
        _selectionToolbar = selectionToolbarBuilder(_container);
        if (_selectionToolbar) {
            _selectionToolbar->setObjectName(QStringLiteral("zorv-mobile-selection-toolbar"));
            _selectionToolbar->setMaximumWidth(_container->width());
            _selectionToolbar->adjustSize();
        }
    }
    if (!_selectionToolbar)
        return;
    _selectionToolbar->move(at->toPoint());
    _selectionToolbar->show();
    _selectionToolbar->raise();
}

void MobileSelectionHandlesOverlay::buildCaretToolbar(const DocumentSelection &selection) {
    const auto hide = [this] {
        if (_caretToolbar)
            _caretToolbar->hide();
    };
    // The request is tied to one position: once the caret is elsewhere, the toolbar hides even
    // though the request is still set.
    const std::optional<DocumentPosition> &wanted = p.mobileCaretToolbarPosition;
    if (!wanted || !(*wanted == selection.extent))
        return hide();
    const std::optional<QRectF> global = p.registry.caretRectForPosition(selection.extent);
    if (!global)
        return hide();
    const QRectF caret(_container->mapFromGlobal(global->topLeft()), _container->mapFromGlobal(global->bottomRight()));
    const std::optional<double> bottom = visibleBottom();
    if (!bottom || caret.bottom() < 0 || caret.top() > *bottom)
        return hide();
    scheduleMeasure(true);
    const std::optional<QPointF> at = caretToolbarTopLeft(caret, _container->width(), *bottom, _caretToolbarSize);
    if (!at)
        return hide();
    if (!_caretToolbar && caretToolbarBuilder) {
        _caretToolbar = caretToolbarBuilder(_container);
        if (_caretToolbar) {
            _caretToolbar->setObjectName(QStringLiteral("zorv-mobile-caret-toolbar"));
            _caretToolbar->adjustSize();
        }
    }
    if (!_caretToolbar)
        return;
    _caretToolbar->move(at->toPoint());
    _caretToolbar->show();
    _caretToolbar->raise();
}

// Queues one size check per toolbar kind; the flag drops repeated requests until the callback has
// run. The measured size is kept, so later placements start from it instead of the estimates.
void MobileSelectionHandlesOverlay::scheduleMeasure(bool caret) {
    bool &scheduled = caret ? _caretMeasureScheduled : _selectionMeasureScheduled;
    if (scheduled)
        return;
    scheduled = true;
    ZorvRichTextEditor::Private *state = &p;
    QPointer<MobileSelectionHandlesOverlay> self(this);
    p.addPostFrameCallback([self, state, caret] {
        // The overlay may be deleted before the callback runs, so self is tested first and state
        // is read only if the overlay still exists.
        if (!self || state->disposed)
            return;
        (caret ? self->_caretMeasureScheduled : self->_selectionMeasureScheduled) = false;
        QWidget *toolbar = caret ? self->_caretToolbar.data() : self->_selectionToolbar.data();
        if (!toolbar || !toolbar->isVisible())
            return;
        std::optional<QSizeF> &stored = caret ? self->_caretToolbarSize : self->_selectionToolbarSize;
        const QSizeF size = toolbar->size();
        // The size is stored before rebuild(), which queues another measurement. That one finds an
        // equal size and stops, so the cycle ends once the toolbar's size is stable.
        if (!stored || differs(*stored, size)) {
            stored = size;
            self->rebuild();
        }
    });
}

void MobileSelectionHandlesOverlay::handlePanStart(bool isStart) {
    const std::optional<DocumentSelection> &selection = p.settings.controller->selection();
    if (!selection || selection->isCollapsed())
        return;
    // The end opposite the pressed handle stays fixed for the whole drag. Setting it also marks
    // the drag as active, so the rebuild() below hides the toolbar.
    _dragFixedPosition = isStart ? selection->end() : selection->start();
    rebuild();
}

void MobileSelectionHandlesOverlay::handlePanUpdate(bool isStart, const QPointF &global) {
    if (!_dragFixedPosition)
        return;
    // Where the pointer maps to no document position, the last selection is kept and the drag goes
    // on.
    const std::optional<DocumentPosition> position = p.registry.positionFromGlobalOffset(global);
    if (!position)
        return;
    p.settings.controller->setSelection(isStart ? DocumentSelection{*position, *_dragFixedPosition}
                                                : DocumentSelection{*_dragFixedPosition, *position});
}

void MobileSelectionHandlesOverlay::handlePanEnd() {
    // Must be cleared before rebuild(), which would otherwise still see a drag and keep the
    // toolbar hidden.
    _dragFixedPosition.reset();
    rebuild();
}

// ---- the editor's side ----

void ZorvRichTextEditor::Private::syncMobileSelectionHandles() {
    if (disposed)
        return;
    if (!useMobileSelectionUi()) {
        if (mobileHandles)
            delete mobileHandles.data();
        return;
    }
    if (!mobileHandles) {
        mobileHandles = new MobileSelectionHandlesOverlay(*this, q.viewport());
        mobileHandles->setParent(&q);
        mobileHandles->selectionToolbarBuilder = mobileSelectionToolbarBuilder;
        mobileHandles->caretToolbarBuilder = mobileCaretToolbarBuilder;
    }
    QPointer<MobileSelectionHandlesOverlay> handles = mobileHandles;
    // Placement waits for the post-frame callback instead of running at once; the QPointer covers
    // an overlay deleted in between.
    addPostFrameCallback([handles] {
        if (handles)
            handles->rebuild();
    });
}

} // namespace zorv::richtext
