#pragma once
// The phone page of the drawboard editor: the canvas stage filling the screen, the floating
// tool bar near the bottom and the inspector sheet. The viewport keeps the view's size and
// centre right when the screen changes size (keyboard, rotation), applies the stored view once
// the board has loaded, and keeps an element whose text is edited clear of the screen's edges.
#include "zorv_draw/serialization/canvas_document.h"
#include "zorv_ui/mvc_view.h"

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QLabel;

namespace zorv::draw {
class InfiniteCanvasController;
}

namespace zorv {

class MobileDrawboardCanvasStage;
class MobileDrawboardInspectorSheet;
class MobileDrawboardSelectionTapSignal;
class MobileDrawboardToolbar;
class ZorvDrawContentController;

class MobileDrawboardViewport : public QWidget {
    Q_OBJECT
public:
    static constexpr double kEditMargin = 12;

    explicit MobileDrawboardViewport(ZorvDrawContentController *controller, QWidget *parent = nullptr);
    ~MobileDrawboardViewport() override;
    // Another controller: a new stage, and every pending value and flag cleared.
    void setController(ZorvDrawContentController *controller);
    ZorvDrawContentController *controller() const { return _controller; }

    MobileDrawboardCanvasStage *stage() const { return _stage; }
    MobileDrawboardToolbar *toolbar() const { return _toolbar; }
    MobileDrawboardInspectorSheet *inspector() const { return _inspector; }
    MobileDrawboardSelectionTapSignal *selectionTapSignal() const { return _selectionTapSignal; }
    QLabel *loadErrorLabel() const { return _errorLabel; }

    // Lays the page out for its size (the controller asks after every change it shows).
    void relayout();
    // A sync after the frame, when the size changed or the stored view is still to be applied.
    void scheduleViewportSync(QSizeF size, bool keyboardShown, double topInset);
    bool isViewportSyncScheduled() const { return _viewportSyncScheduled; }
    bool initialViewportApplied() const { return _initialViewportApplied; }

    // The pan that brings a screen rectangle 12 inside the edges and below the top inset.
    static QPointF keepVisibleShift(const QRectF &rect, QSizeF size, double topInset);
    // The stored board's view; none for blank text, text that is no board, or any failure.
    static std::optional<draw::DocumentViewport> readSavedViewport(const ZorvDrawContentController *controller);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildStage();
    void runViewportSync(QPointer<draw::InfiniteCanvasController> captured);
    void keepEditingElementVisible(QSizeF size, double topInset);
    void clearPending();

    QPointer<ZorvDrawContentController> _controller;
    MobileDrawboardSelectionTapSignal *_selectionTapSignal;
    QWidget *_content = nullptr;
    MobileDrawboardCanvasStage *_stage = nullptr;
    MobileDrawboardToolbar *_toolbar = nullptr;
    MobileDrawboardInspectorSheet *_inspector = nullptr;
    QLabel *_errorLabel = nullptr;
    QPointer<QObject> _stageCanvasKey;

    bool _initialViewportApplied = false;
    bool _viewportSyncScheduled = false;
    std::optional<QSizeF> _pendingViewportSize;
    std::optional<QPointF> _pendingCenter;
    std::optional<draw::DocumentViewport> _pendingSavedViewport;
    bool _pendingInitialViewport = false;
    bool _pendingKeepEditingVisible = false;
    double _pendingTopInset = 0;
};

// The phone note detail's view of a drawboard content controller.
class ZorvMobileDrawContentView : public ui::MvcView {
    Q_OBJECT
public:
    explicit ZorvMobileDrawContentView(ZorvDrawContentController *controller, QWidget *parent = nullptr);
    ZorvDrawContentController *drawController() const;
    MobileDrawboardViewport *viewport() const { return _viewport; }

protected:
    void build() override;

private:
    MobileDrawboardViewport *_viewport = nullptr;
};

} // namespace zorv
